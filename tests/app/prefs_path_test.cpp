// What stands at the --prefs path, and what the program does to it and to the
// run: only a damaged regular file is moved aside (and said so, even with
// --quiet); everything else stops the run with status 2 and is left exactly
// as it was, and nothing outside the save's own folder is ever touched.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "engine/save/pref_store.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(FAMILYDAY_TEST_DATA_DIR) / "headless";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string garbage() {
    std::string bytes;
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 37 + 11) % 256);
    return bytes;
}

// A save as a player's game leaves it.
void writeSave(const fs::path& p, int coins) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    const std::string sql =
        "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
        "INSERT INTO prefs VALUES('Coins', " +
        std::to_string(coins) + ");";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Everything under a folder, links not followed: type, mode, owner, bytes or
// link target. Two equal snapshots mean nothing was changed.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> seen;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        std::string what = std::to_string(st.st_mode) + " uid " + std::to_string(st.st_uid) + " ";
        if (S_ISREG(st.st_mode)) what += readFile(it->path());
        if (S_ISLNK(st.st_mode)) what += fs::read_symlink(it->path()).string();
        seen[fs::relative(it->path(), root).string()] = what;
    }
    return seen;
}

int coinsIn(const fs::path& save) {
    return engine::PrefStore::open(save.string())->getInt("Coins", -1);
}

// Root may write any file; the program must still leave read-only saves
// alone, so the read-only cases hold for root and for other users alike.
const bool kRoot = ::geteuid() == 0;

enum class Fate {
    LeftAsItIs,  // the run stops with status 2; not a byte changes anywhere
    MovedAside,  // prefs.sqlite.corrupt-1 holds the old bytes; the run plays on a fresh save
    PlayedOn,    // the run plays on it; nothing is moved aside
};

struct Layout {
    fs::path saves;      // the folder of the --prefs path
    fs::path prefs;      // saves/prefs.sqlite
    fs::path elsewhere;  // files a link may point at; never to change
};

struct PathCase {
    const char* name;
    std::function<void(const Layout&)> make;
    Fate fate;
    const char* message;    // in stderr ("" for none)
    const char* args = "";  // {prefs} stands for the --prefs path
    bool needsRoot = false;
    int coinsAfter = 5;  // for runs that play: what the save holds afterwards
};

const PathCase kCases[] = {
    {.name = "Nothing", .make = [](const Layout&) {}, .fate = Fate::PlayedOn, .message = ""},
    {.name = "EmptyFile",
     .make = [](const Layout& l) { writeFile(l.prefs, ""); },
     .fate = Fate::PlayedOn,
     .message = ""},
    {.name = "GoodSave",
     .make = [](const Layout& l) { writeSave(l.prefs, 3); },
     .fate = Fate::PlayedOn,
     .message = ""},
    {.name = "DamagedFile",
     .make = [](const Layout& l) { writeFile(l.prefs, garbage()); },
     .fate = Fate::MovedAside,
     .message = "is damaged (cannot read it: file is not a database"},
    {.name = "DamagedFileStrict",
     .make = [](const Layout& l) { writeFile(l.prefs, garbage()); },
     .fate = Fate::LeftAsItIs,
     .message = "is damaged (cannot read it: file is not a database",
     .args = " --strict-prefs"},
    // A FIFO stands in for a device such as /dev/null: opening one to read
    // would even block.
    {.name = "Fifo",
     .make = [](const Layout& l) { ASSERT_EQ(::mkfifo(l.prefs.c_str(), 0644), 0); },
     .fate = Fate::LeftAsItIs,
     .message = "is a named pipe (FIFO), not a save file; it was left as it is"},
    {.name = "Folder",
     .make =
         [](const Layout& l) {
             fs::create_directory(l.prefs);
             writeFile(l.prefs / "inside.txt", "mine");
         },
     .fate = Fate::LeftAsItIs,
     .message = "is a folder, not a save file"},
    {.name = "ReadOnlyFile",
     .make =
         [](const Layout& l) {
             writeSave(l.prefs, 3);
             fs::permissions(
                 l.prefs, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
     .fate = Fate::LeftAsItIs,
     .message = "is read-only (mode 0444); it was left as it is and nothing was written"},
    {.name = "FileInReadOnlyFolder",
     .make =
         [](const Layout& l) {
             writeSave(l.prefs, 3);
             fs::permissions(l.saves, fs::perms::owner_read | fs::perms::owner_exec |
                                          fs::perms::group_read | fs::perms::group_exec);
         },
     .fate = Fate::LeftAsItIs,
     .message = "is in the read-only folder"},
    {.name = "FileOfAnotherUser",
     .make =
         [](const Layout& l) {
             writeSave(l.prefs, 3);
             ASSERT_EQ(::chown(l.prefs.c_str(), 65534, 65534), 0);
         },
     .fate = Fate::LeftAsItIs,
     .message = "belongs to another user (uid 65534",
     .needsRoot = true},
    {.name = "LinkToDamagedFile",
     .make =
         [](const Layout& l) {
             writeFile(l.elsewhere / "damaged.sqlite", garbage());
             fs::create_symlink(l.elsewhere / "damaged.sqlite", l.prefs);
         },
     .fate = Fate::LeftAsItIs,
     .message = "which is damaged (cannot read it: file is not a database"},
    // What a link to a device such as /dev/null meets: something that is not
    // a file (a FIFO here, so that the test stays in its own folder).
    {.name = "LinkToFifo",
     .make =
         [](const Layout& l) {
             ASSERT_EQ(::mkfifo((l.elsewhere / "pipe").c_str(), 0644), 0);
             fs::create_symlink(l.elsewhere / "pipe", l.prefs);
         },
     .fate = Fate::LeftAsItIs,
     .message = "which is a named pipe (FIFO)"},
    {.name = "LinkToNothing",
     .make = [](const Layout& l) { fs::create_symlink(l.elsewhere / "none.sqlite", l.prefs); },
     .fate = Fate::LeftAsItIs,
     .message = "where nothing usable stands"},
    {.name = "LinkToGoodSave",
     .make =
         [](const Layout& l) {
             fs::create_directory(l.saves / "kept");
             writeSave(l.saves / "kept" / "prefs.sqlite", 3);
             fs::create_symlink("kept/prefs.sqlite", l.prefs);
         },
     .fate = Fate::PlayedOn,
     .message = ""},
    {.name = "AnotherProgramsDatabase",
     .make =
         [](const Layout& l) {
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(l.prefs.c_str(), &db), SQLITE_OK);
             sqlite3_exec(db, "CREATE TABLE bookmarks(url TEXT)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
     .fate = Fate::LeftAsItIs,
     .message = "is an SQLite database but not a save (it has no 'prefs' table"},
    // The trace replaces the file at its path: never the save it goes with.
    {.name = "TraceOnTheSave",
     .make = [](const Layout& l) { writeSave(l.prefs, 3); },
     .fate = Fate::LeftAsItIs,
     .message = "is the save (",
     .args = " --trace {prefs}"},
    {.name = "TraceOnTheSaveThroughALink",
     .make =
         [](const Layout& l) {
             writeSave(l.prefs, 3);
             fs::create_symlink(l.prefs, l.prefs.string() + ".jsonl");
         },
     .fate = Fate::LeftAsItIs,
     .message = "is the save (",
     .args = " --trace {prefs}.jsonl"},
    {.name = "TraceOnTheSavesLog",
     .make = [](const Layout& l) { writeSave(l.prefs, 3); },
     .fate = Fate::LeftAsItIs,
     .message = "is a log file of the save",
     .args = " --trace {prefs}-wal"},
};

class PrefsPath : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("familyday_prefs_path_" + std::to_string(::getpid()));
        cleanUp();
    }
    void TearDown() override { cleanUp(); }
    void cleanUp() {
        std::error_code ec;
        if (fs::exists(root_ / "saves", ec))
            fs::permissions(root_ / "saves", fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }

    struct Outcome {
        int exit = -1;
        std::string out, err;
    };
    Outcome run(const Layout& l, std::string args) {
        for (std::size_t at; (at = args.find("{prefs}")) != std::string::npos;)
            args.replace(at, 7, "'" + l.prefs.string() + "'");
        const fs::path out = root_ / "stdout", err = root_ / "stderr";
        // Standard input: an empty file beside the tree the cases compare.
        const fs::path in = root_.string() + "-no-input";
        std::ofstream{in};
        const std::string cmd =
            std::string("'") + FAMILYDAY_APP_PATH + "' run --build test --content '" +
            kData.string() + "' --script '" + (kData / "scripts" / "save_coins.txt").string() +
            "' --quiet --no-analytics --prefs '" + l.prefs.string() + "'" + args + " >'" +
            out.string() + "' 2>'" + err.string() + "' <'" + in.string() + "'";
        const int status = std::system(cmd.c_str());
        Outcome o{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
        fs::remove(out);
        fs::remove(err);
        fs::remove(in);
        return o;
    }

    fs::path root_;
};

TEST_F(PrefsPath, OnlyADamagedFileIsMovedAsideAndNothingElseIsTouched) {
    for (const PathCase& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !kRoot) continue;  // only root can give a file to another user
        cleanUp();
        const Layout l{root_ / "saves", root_ / "saves" / "prefs.sqlite", root_ / "elsewhere"};
        fs::create_directories(l.saves);
        fs::create_directories(l.elsewhere);
        c.make(l);
        const auto before = snapshot(root_);
        const auto elsewhereBefore = snapshot(l.elsewhere);
        const std::string original =
            fs::is_regular_file(fs::symlink_status(l.prefs)) ? readFile(l.prefs) : "";

        const Outcome o = run(l, c.args);
        EXPECT_EQ(o.out, "");  // --quiet
        if (*c.message) {
            EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        }
        EXPECT_EQ(snapshot(l.elsewhere), elsewhereBefore);

        switch (c.fate) {
            case Fate::LeftAsItIs:
                EXPECT_EQ(o.exit, 2) << o.err;
                EXPECT_EQ(o.err.rfind("error: ", 0), 0u) << o.err;
                EXPECT_NE(o.err.find("'" + l.prefs.string() + "'"), std::string::npos) << o.err;
                EXPECT_EQ(snapshot(root_), before);
                break;
            case Fate::MovedAside:
                EXPECT_EQ(o.exit, 0) << o.err;
                EXPECT_NE(o.err.find("warning: prefs store '" + l.prefs.string() + "'"),
                          std::string::npos)
                    << o.err;
                EXPECT_NE(o.err.find("moved it to '" + l.prefs.string() + ".corrupt-1'"),
                          std::string::npos)
                    << o.err;
                EXPECT_EQ(readFile(l.saves / "prefs.sqlite.corrupt-1"), original);
                EXPECT_EQ(coinsIn(l.prefs), c.coinsAfter);
                break;
            case Fate::PlayedOn:
                EXPECT_EQ(o.exit, 0) << o.err;
                EXPECT_EQ(o.err, "");
                EXPECT_FALSE(fs::exists(l.saves / "prefs.sqlite.corrupt-1"));
                EXPECT_EQ(coinsIn(l.prefs), c.coinsAfter);
                break;
        }
    }
}

// A link stays a link: the save it points at is the one played on.
TEST_F(PrefsPath, ALinkToAGoodSaveIsPlayedOnWhereItPoints) {
    cleanUp();
    const Layout l{root_ / "saves", root_ / "saves" / "prefs.sqlite", root_ / "elsewhere"};
    fs::create_directories(l.saves / "kept");
    writeSave(l.saves / "kept" / "prefs.sqlite", 3);
    fs::create_symlink("kept/prefs.sqlite", l.prefs);
    ASSERT_EQ(run(l, "").exit, 0);
    EXPECT_TRUE(fs::is_symlink(l.prefs));
    EXPECT_EQ(coinsIn(l.saves / "kept" / "prefs.sqlite"), 5);
}

}  // namespace
