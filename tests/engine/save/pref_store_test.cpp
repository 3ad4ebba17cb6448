/*
 * These tests drive a store of named 32-bit integers kept in an SQLite file, through its public
 * calls, and then check the result from outside. Helpers build or read files over plain SQLite
 * connections and raw bytes, so the store's own view is compared with what another program would
 * find. The fixture gives each test a fresh folder, and parameterized suites run one test body
 * over tables of damaged, foreign and merely unusual files. Later tests use forked children, a
 * second connection's locks and moved files to show when a write is durable. A store has to be
 * destroyed before its path is opened again, since one save admits one session.
 */
#include "engine/save/pref_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::PrefCommitError;
using engine::PrefStore;
using engine::PrefStoreError;
using Entries = std::vector<std::pair<std::string, int32_t>>;

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Returns an empty string for a missing or unreadable file as well as for an empty one. A caller
// that compares two results should first make sure that the expected one is not empty.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces whatever the file held. It creates the file even when bytes is empty, which the
// EmptyFile case relies on.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs SQL through a plain SQLite connection, to build files the store did not write.
// keepLog leaves a WAL database's log unmerged, as after a crash.
void runSql(const std::string& path, const std::string& sql, bool keepLog = false) {
    // The SQL may hold several statements; sqlite3_exec runs them in turn and stops at the first
    // error. The ASSERT on opening leaves only this helper, not the test that called it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK) << path;
    // Normally the last connection to close merges the log into the database and deletes the -wal
    // file. This setting turns that off for this connection, so the log is still there afterwards.
    if (keepLog) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "") << "\n  in: " << sql;
    // sqlite3_exec allocates the error text only on failure. Freeing null does nothing, so the
    // success path needs no check.
    sqlite3_free(error);
    sqlite3_close(db);
}

// Returns -1 when the file cannot be opened or the table is missing, so an existing but empty
// table (0) can be told from no table. A table name cannot be bound as a parameter and is pasted
// into the SQL, so pass plain names only.
int64_t countRows(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    int64_t n = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        std::string sql = "SELECT count(*) FROM " + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            n = sqlite3_column_int64(stmt, 0);
        }
        sqlite3_finalize(stmt);
    }
    // SQLite usually hands out a handle even when opening fails, and that handle must be closed
    // too. This is why the close stands outside the if.
    sqlite3_close(db);
    return n;
}

// Every test gets its own folder under the system temp folder.
class PrefStoreTest : public ::testing::Test {
protected:
    // The process id keeps test programs running side by side apart, and the counter separates the
    // tests within one process. The counter is static because GoogleTest builds a new fixture
    // object for every test. Removing the folder first clears what an earlier process with the
    // same id may have left.
    void SetUp() override {
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("familyday-prefs-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The error_code overload reports a failed removal instead of throwing, so cleaning up
        // cannot fail a test that has passed.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Only builds the path; nothing is created. Names may contain folders, as in
    // "profiles/slot-1/prefs.sqlite".
    std::string file(const std::string& name = "prefs.sqlite") const {
        return (dir_ / name).string();
    }

    fs::path dir_;
};

TEST_F(PrefStoreTest, MissingKeysReadAsFallbackAndDeletedKeysGoMissing) {
    auto store = PrefStore::open(":memory:");
    EXPECT_EQ(store->path(), ":memory:");
    EXPECT_FALSE(store->recoveryMessage());

    EXPECT_EQ(store->getInt("coins"), 0);
    // The fallback is given back but not stored: the key is still missing on the next line.
    EXPECT_EQ(store->getInt("coins", 7), 7);
    EXPECT_FALSE(store->hasKey("coins"));

    // A stored zero is a value, not a missing key.
    store->setInt("coins", 0);
    EXPECT_TRUE(store->hasKey("coins"));
    EXPECT_EQ(store->getInt("coins", 7), 0);

    store->setInt("coins", 12);
    EXPECT_EQ(store->getInt("coins", 7), 12);

    store->deleteKey("coins");
    EXPECT_FALSE(store->hasKey("coins"));
    EXPECT_EQ(store->getInt("coins", 7), 7);
    store->deleteKey("coins");  // deleting a missing key is harmless

    // Written as b, c, a on purpose: entries() must return them sorted by key, not in the order of
    // writing.
    store->setInt("b", 2);
    store->setInt("c", 3);
    store->setInt("a", 1);
    EXPECT_EQ(store->entries(), (Entries{{"a", 1}, {"b", 2}, {"c", 3}}));
    store->deleteAll();
    EXPECT_TRUE(store->entries().empty());
    EXPECT_FALSE(store->hasKey("a"));
}

TEST_F(PrefStoreTest, WritesAndDeletesPersistAcrossReopen) {
    // Parent folders that do not exist yet are created.
    const std::string path = file("profiles/slot-1/prefs.sqlite");
    // The explicit length of 10 (3 letters, the NUL, 6 letters) is needed, because building the
    // string from the literal alone would stop at the NUL and give "nul".
    const std::string nulInside("nul\0inside", 10);
    // Would end a quoted SQL string and drop the table if keys were pasted into statements. It has
    // to come back as an ordinary key.
    const std::string injection = "it's \"quoted\"'); DROP TABLE prefs; --";
    // Compared directly with entries(), so it must stay in byte order: the empty key first, a
    // prefix before its longer form ("extreme.min" before "extreme.min+1"), and the key starting
    // with byte 0xC3 after "zero". In that last key the letters b and e are written as \x62\x65,
    // since a plain "be" would be read as more hex digits of \xBC.
    const Entries kept = {
        {"", 42},
        {"deaths", -1},
        {"extreme.max", kMax},
        {"extreme.min", kMin},
        {"extreme.min+1", kMin + 1},
        {injection, 7},
        {"mission.1.done", 1},
        {nulInside, 9},
        {"overwritten", 2},
        {"zero", 0},
        {"\xC3\xBC\x62\x65r", 3},
    };
    {
        auto store = PrefStore::open(path);
        EXPECT_FALSE(store->recoveryMessage());
        store->setInt("overwritten", 1);
        store->setInt("deleted", 5);
        // The loop below then writes 42 under "". If a null view and an empty string were
        // different keys, the reopened store would hold one entry too many.
        store->setInt(std::string_view{}, 41);  // null data pointer: still the empty key
        for (const auto& [key, value] : kept) store->setInt(key, value);
        store->deleteKey("deleted");
        store->flush();
    }
    {
        auto store = PrefStore::open(path);
        EXPECT_FALSE(store->recoveryMessage());
        EXPECT_EQ(store->entries(), kept);
        EXPECT_EQ(store->getInt(nulInside), 9);
        // Had the key been cut at its NUL, the 9 would be found here.
        EXPECT_EQ(store->getInt("nul"), 0);
        // Counts the rows over a second connection while the store is open, so a key written twice
        // must have replaced its row rather than added one.
        EXPECT_EQ(countRows(path, "prefs"), static_cast<int64_t>(kept.size()));
        store->deleteAll();
    }
    EXPECT_TRUE(PrefStore::open(path)->entries().empty());
}

// The child writes, tells the parent it is done and is killed at once, without
// closing the store: only what was committed inside setInt can survive.
TEST_F(PrefStoreTest, WritesSurviveSigkillRightAfterTheyReturn) {
    const std::string path = file();
    {
        // This store is closed before the fork, because an open SQLite connection must not be
        // carried into a child process.
        auto store = PrefStore::open(path);
        store->setInt("old", 1);
        store->setInt("gone", 2);
    }
    constexpr int kWrites = 20;

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        try {
            auto store = PrefStore::open(path);
            store->setInt("old", 3);
            store->deleteKey("gone");
            // The values run from 1 to 19001 and are never 0. Zero is what getInt returns for a
            // missing key, so a lost write cannot pass for a kept one.
            for (int i = 0; i < kWrites; ++i) store->setInt("k" + std::to_string(i), i * 1000 + 1);
            const char done = 'd';
            if (write(pipeFds[1], &done, 1) == 1) {
                // pause() returns after a handled signal, hence the loop. The child must not leave
                // this block, or the store's destructor would run and could commit what setInt had
                // not.
                for (;;) pause();
            }
        } catch (...) {
        }
        // Reached only when the child failed. _exit ends it without running the rest of the test
        // program or flushing the stdio buffers copied from the parent.
        _exit(1);
    }
    // The parent has to drop its own write end. Otherwise a child that dies without writing would
    // leave the read below waiting forever instead of returning 0.
    close(pipeFds[1]);
    char signal = 0;
    const ssize_t got = read(pipeFds[0], &signal, 1);
    // Sent whatever the read gave. A child that has already exited keeps its process id until
    // waitpid, so the signal cannot hit another process. The asserts come after waitpid so that a
    // failure leaves no child behind.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    ASSERT_EQ(got, 1) << "the child failed before its last write";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    auto store = PrefStore::open(path);
    EXPECT_FALSE(store->recoveryMessage());
    EXPECT_EQ(store->getInt("old"), 3);
    EXPECT_FALSE(store->hasKey("gone"));
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(store->getInt("k" + std::to_string(i)), i * 1000 + 1) << "k" << i;
    }
    // "old" plus k0 to k19 makes 21 entries; "gone" must not be among them.
    EXPECT_EQ(store->entries().size(), 1u + kWrites);
}

TEST_F(PrefStoreTest, ObserverSeesEachChangeAfterItIsStored) {
    auto store = PrefStore::open(":memory:");
    // The defaulted comparison lets whole event lists be compared, which checks order and number
    // as well as content.
    struct Event {
        std::string key;
        std::optional<int32_t> value;
        bool storedWhenCalled;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
    store->setObserver([&](std::string_view key, std::optional<int32_t> value) {
        // The fallback ~value differs from value in every bit (for 1 it is -2), so a missing key
        // can never look stored. For a deletion, reported as nullopt, the key must already be
        // gone. Both checks read the store from inside its own callback, so that has to keep
        // working.
        const bool stored = value ? store->getInt(key, ~*value) == *value : !store->hasKey(key);
        events.push_back({std::string(key), value, stored});
    });

    store->setInt("a", 1);
    store->setInt("a", 1);  // unchanged: nothing written, nothing reported
    store->setInt("a", 2);
    store->setInt("b", 3);
    store->deleteKey("missing");
    store->deleteKey("a");
    store->setInt("c", 4);
    store->deleteAll();
    store->deleteAll();
    // deleteAll reports one deletion for each key it removes, here b and then c. The second
    // deleteAll finds nothing and adds no event, just like deleting "missing".
    EXPECT_EQ(events, (std::vector<Event>{{"a", 1, true},
                                          {"a", 2, true},
                                          {"b", 3, true},
                                          {"a", std::nullopt, true},
                                          {"c", 4, true},
                                          {"b", std::nullopt, true},
                                          {"c", std::nullopt, true}}));

    // Setting replaces; an observer may even remove itself while it runs.
    int replacementCalls = 0;
    // The new observer takes itself off during its first call, so the write of 6 reaches nobody.
    // The event list staying at 7 shows that the first observer was dropped when this one was set.
    store->setObserver([&](std::string_view, std::optional<int32_t>) {
        ++replacementCalls;
        store->setObserver(nullptr);
    });
    store->setInt("d", 5);
    store->setInt("d", 6);
    EXPECT_EQ(replacementCalls, 1);
    EXPECT_EQ(events.size(), 7u);
}

// ---- Files the store did not write -------------------------------------------------

struct FileCase {
    // Also becomes the last part of the test's name, so it must be unique within its table and
    // made of letters and digits only.
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* mentions;  // what the recovery message must say about the cause
};
// GoogleTest finds this by argument type and prints the case's name. Without it, a parameter would
// be shown as raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

// Ends with a semicolon so that further statements can be appended. SQLite allows NULL in a TEXT
// PRIMARY KEY that is not also NOT NULL, which is what makes the NullKey case possible.
const char* kGoodSchema = "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL);";

void makeDamagedPage(const std::string& path) {
    // The recursive query counts from 1 to 2000 and makes a row of each number, enough to spread
    // the table over many pages.
    runSql(path,
           std::string(kGoodSchema) +
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
               " INSERT INTO prefs SELECT 'progress.mission.' || i, i FROM n;");
    // Opening for both reading and writing keeps the existing content; opening for writing alone
    // would empty the file. The header at the start stays intact, so this is still recognized as
    // an SQLite file and the damage shows only when the overwritten page is read.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(3 * 4096);  // a page in the middle of the table
    const std::string junk(4096, '\xAB');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

const FileCase kDamagedFiles[] = {
    {"GarbageBytes",
     [](const std::string& p) {
         // The bytes start 11, 48, 85 and so on, which is not the header text every SQLite file
         // begins with, so SQLite refuses the file as a whole.
         std::string bytes;
         for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 37 + 11) % 256);
         writeBytes(p, bytes);
     },
     "not a database"},
    {"DamagedPage", makeDamagedPage, "malformed"},
    {"TextValue",
     [](const std::string& p) {
         // A column declared INTEGER still stores text that cannot be turned into a number. The
         // sound row 'ok' shows that one bad value condemns the whole file: nothing of it is
         // carried into the fresh store.
         runSql(p,
                std::string(kGoodSchema) + "INSERT INTO prefs VALUES('ok', 1), ('coins', 'lots');");
     },
     "key 'coins' holds the text 'lots', expected an integer in the 32-bit range"},
    {"ValueAboveInt32",
     [](const std::string& p) {
         // One above kMax. Cut down to 32 bits it would silently become -2147483648, so it has to
         // be caught while still 64 bits wide.
         runSql(p, std::string(kGoodSchema) + "INSERT INTO prefs VALUES('coins', 2147483648);");
     },
     "key 'coins' holds the integer 2147483648"},
    {"ValueBelowInt32",
     [](const std::string& p) {
         // One below kMin; cut down to 32 bits it would turn into 2147483647. The accepted files
         // below include exactly kMin, which marks the other side of this limit.
         runSql(p, std::string(kGoodSchema) + "INSERT INTO prefs VALUES('coins', -2147483649);");
     },
     "key 'coins' holds the integer -2147483649"},
    {"RealValue",
     [](const std::string& p) {
         // An INTEGER column converts a real number only when nothing is lost: 1.0 would be stored
         // as 1, while 1.5 stays a real.
         runSql(p, std::string(kGoodSchema) + "INSERT INTO prefs VALUES('coins', 1.5);");
     },
     "key 'coins' holds the real number 1.5"},
    {"NullKey",
     [](const std::string& p) {
         runSql(p, std::string(kGoodSchema) + "INSERT INTO prefs VALUES(NULL, 1);");
     },
     "a key is stored as NULL"},
};

class PrefStoreDamagedFile : public PrefStoreTest,
                             public ::testing::WithParamInterface<FileCase> {};

TEST_P(PrefStoreDamagedFile, IsMovedAsideUntouchedAndAFreshStoreTakesItsPlace) {
    const std::string path = file();
    GetParam().make(path);
    const std::string original = readBytes(path);
    // Guards the byte comparisons below. If the file had not been made, two empty strings would
    // match and prove nothing.
    ASSERT_FALSE(original.empty());

    // Declared outside the macro, because ASSERT_NO_THROW runs its statement in a block of its own
    // and a store declared there would be gone at once.
    std::unique_ptr<PrefStore> store;
    ASSERT_NO_THROW(store = PrefStore::open(path));
    ASSERT_TRUE(store->recoveryMessage());
    const std::string& message = *store->recoveryMessage();
    EXPECT_NE(message.find("'" + path + "'"), std::string::npos) << message;
    EXPECT_NE(message.find("'" + path + ".corrupt-1'"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().mentions), std::string::npos) << message;
    EXPECT_EQ(readBytes(path + ".corrupt-1"), original);

    EXPECT_TRUE(store->entries().empty());
    store->setInt("after", 1);
    // Lets go of the save before it is opened again. The second open must then report no recovery,
    // since the file at the path is now a sound one, and must not number another copy.
    store.reset();
    store = PrefStore::open(path);
    EXPECT_FALSE(store->recoveryMessage());
    EXPECT_EQ(store->entries(), (Entries{{"after", 1}}));
    EXPECT_EQ(readBytes(path + ".corrupt-1"), original);
    EXPECT_FALSE(fs::exists(path + ".corrupt-2"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefStoreDamagedFile, ::testing::ValuesIn(kDamagedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Sound SQLite databases that are not a save (another program's, given by
// mistake) are no business of ours: the open fails and they stay as they are.
const FileCase kOtherDatabases[] = {
    {"NoPrefsTable", [](const std::string& p) { runSql(p, "CREATE TABLE scores(x);"); },
     "no 'prefs' table (tables: scores)"},
    {"WrongColumn",
     [](const std::string& p) {
         // The key column is right and only the second column has another name, so finding a table
         // called prefs is not enough to take the file for a save.
         runSql(p, "CREATE TABLE prefs(key TEXT PRIMARY KEY, amount INTEGER);");
     },
     "expected (key TEXT PRIMARY KEY, value INTEGER)"},
    {"ValueDeclaredText",
     [](const std::string& p) {
         // Only the declared type differs here. The message is expected to quote the columns it
         // found, hence "value TEXT".
         runSql(p, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value TEXT);");
     },
     "value TEXT"},
    {"KeyNotPrimary",
     [](const std::string& p) { runSql(p, "CREATE TABLE prefs(key TEXT, value INTEGER);"); },
     "expected (key TEXT PRIMARY KEY"},
};

class PrefStoreOtherDatabase : public PrefStoreTest,
                               public ::testing::WithParamInterface<FileCase> {};

TEST_P(PrefStoreOtherDatabase, IsRefusedAndLeftAsItIs) {
    const std::string path = file();
    GetParam().make(path);
    const std::string original = readBytes(path);
    // A try block is used instead of EXPECT_THROW because the text of the message is checked too.
    // ADD_FAILURE reports the case where nothing is thrown.
    try {
        PrefStore::open(path);
        ADD_FAILURE() << "expected PrefStoreError";
    } catch (const PrefStoreError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("'" + path + "' is an SQLite database but not a save"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(GetParam().mentions), std::string::npos) << message;
    }
    // Comparing the bytes shows that even a refused open writes nothing into a database that
    // belongs to someone else.
    EXPECT_EQ(readBytes(path), original);
    EXPECT_FALSE(fs::exists(path + ".corrupt-1"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefStoreOtherDatabase, ::testing::ValuesIn(kOtherDatabases),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that must not recover (QA) fails on the damaged file and keeps it in place.
TEST_F(PrefStoreTest, DamagedFileIsKeptInPlaceWhenRecoveryIsRefused) {
    // Uses the damaged page rather than garbage: the file has a valid header, so the damage must
    // be found in the content before the open can refuse.
    const std::string path = file();
    makeDamagedPage(path);
    const std::string original = readBytes(path);
    try {
        PrefStore::open(path, PrefStore::OnDamage::Refuse);
        ADD_FAILURE() << "expected PrefStoreError";
    } catch (const PrefStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("'" + path + "' is damaged"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(readBytes(path), original);
    EXPECT_FALSE(fs::exists(path + ".corrupt-1"));
    // The same file is still recovered by an ordinary open.
    EXPECT_TRUE(PrefStore::open(path)->recoveryMessage());
    EXPECT_EQ(readBytes(path + ".corrupt-1"), original);
}

// Files that look unusual but are fine must not be thrown away.
struct AcceptedCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    // Must be listed in key order, because it is compared with entries() as it stands.
    Entries expected;
};
void PrintTo(const AcceptedCase& c, std::ostream* os) {
    *os << c.name;
}

// A file of zero length is a valid, empty SQLite database, so it becomes a new save. That differs
// from the NoPrefsTable case above, where a table of something else is present and the open is
// refused.
const AcceptedCase kAcceptedFiles[] = {
    {"EmptyFile", [](const std::string& p) { writeBytes(p, ""); }, {}},
    {"HandWrittenLowercaseSchema",
     [](const std::string& p) {
         // SQLite keeps the schema text as it was typed, so recognizing the columns must not
         // depend on upper or lower case, nor on value being NOT NULL. The value -2147483648 is
         // the lowest one still in range.
         runSql(p,
                "create table prefs(key text primary key, value integer);"
                "insert into prefs values('coins', 5), ('lives', -2147483648);");
     },
     {{"coins", 5}, {"lives", kMin}}},
    {"ExtraTableBesidePrefs",
     [](const std::string& p) {
         runSql(p, std::string(kGoodSchema) +
                       "CREATE TABLE notes(x); INSERT INTO prefs VALUES('coins', 5);");
     },
     {{"coins", 5}}},
};

class PrefStoreAcceptedFile : public PrefStoreTest,
                              public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(PrefStoreAcceptedFile, OpensWithItsValues) {
    const std::string path = file();
    GetParam().make(path);
    auto store = PrefStore::open(path);
    // The text after << is evaluated only when the check fails, which is exactly when there is a
    // message, so the optional is never dereferenced while empty.
    EXPECT_FALSE(store->recoveryMessage()) << *store->recoveryMessage();
    EXPECT_EQ(store->entries(), GetParam().expected);
    EXPECT_FALSE(fs::exists(path + ".corrupt-1"));
    // Reading the values is not enough: the write and the reopening show that the accepted file
    // can be used as a save, even the one that began with no table.
    store->setInt("written", 1);
    store.reset();
    EXPECT_EQ(PrefStore::open(path)->getInt("written"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefStoreAcceptedFile, ::testing::ValuesIn(kAcceptedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefStoreTest, EachDamagedFileTakesTheFirstFreeNumber) {
    const std::string path = file();
    // Each call overwrites the fresh save left by the previous one. The store is closed when the
    // lambda returns, so the next round can open the path again.
    auto damageAndOpen = [&](const std::string& junk) {
        writeBytes(path, junk);
        auto store = PrefStore::open(path);
        EXPECT_TRUE(store->recoveryMessage());
    };
    damageAndOpen(std::string(600, 'a'));
    damageAndOpen(std::string(600, 'b'));
    EXPECT_EQ(readBytes(path + ".corrupt-1"), std::string(600, 'a'));
    EXPECT_EQ(readBytes(path + ".corrupt-2"), std::string(600, 'b'));

    // With number 1 free and 2 taken, the third file must get 1. Counting on from the highest
    // number would have made it 3.
    fs::remove(path + ".corrupt-1");
    damageAndOpen(std::string(600, 'c'));
    EXPECT_EQ(readBytes(path + ".corrupt-1"), std::string(600, 'c'));
    EXPECT_EQ(readBytes(path + ".corrupt-2"), std::string(600, 'b'));
    EXPECT_FALSE(fs::exists(path + ".corrupt-3"));
}

// A damaged WAL database keeps part of its data in the log. The log must go
// along with it, and must not be replayed into the fresh store.
TEST_F(PrefStoreTest, DamagedFileTakesItsUnmergedLogAlong) {
    const std::string path = file();
    // WAL mode is switched on before the table is made, so the table and its three rows are
    // written to the log. The text 'lots' is what makes the store treat the file as damaged.
    runSql(path,
           "PRAGMA journal_mode=WAL;" + std::string(kGoodSchema) +
               "INSERT INTO prefs VALUES('a', 1), ('b', 2), ('coins', 'lots');",
           /*keepLog=*/true);
    ASSERT_TRUE(fs::exists(path + "-wal"));
    const std::string log = readBytes(path + "-wal");

    auto store = PrefStore::open(path);
    ASSERT_TRUE(store->recoveryMessage());
    EXPECT_NE(store->recoveryMessage()->find("-wal"), std::string::npos)
        << *store->recoveryMessage();
    EXPECT_EQ(readBytes(path + ".corrupt-1-wal"), log);
    EXPECT_TRUE(store->entries().empty());
    store.reset();

    // SQLite looks for a log under the database's own name plus "-wal", so all three rows can be
    // read only if the log was renamed to match. The 0 on the next line shows a fresh table
    // without rows; a missing table would give -1.
    EXPECT_EQ(countRows(path + ".corrupt-1", "prefs"), 3);
    EXPECT_EQ(countRows(path, "prefs"), 0);
}

TEST_F(PrefStoreTest, OpenThrowsNamingThePathWhenNoStoreCanBeCreated) {
    // A plain file standing where the first case needs a folder, so creating that folder has to
    // fail.
    writeBytes(file("not-a-folder"), "x");
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {file("not-a-folder/prefs.sqlite"), "cannot create folder"},
        // A folder name: no folder is made for it, nor above it.
        {file("saves/prefs/"), "names a folder"},
        {file("saves/.."), "names a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            PrefStore::open(c.path);
            ADD_FAILURE() << "expected PrefStoreError";
        } catch (const PrefStoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Refusing a path must leave no trace: "saves" would exist if the parent folders had been
        // created before the name was checked.
        EXPECT_FALSE(fs::exists(dir_ / "saves"));
    }
}

// A path is a file name, whatever SQLite would make of it otherwise.
TEST_F(PrefStoreTest, PathsAreFileNamesNeverSqliteUris) {
    EXPECT_THROW(PrefStore::open(""), PrefStoreError);  // SQLite: a private temporary file

    {
        // Puts the working folder back when the block ends, even if the open throws; later tests
        // would otherwise run inside a deleted folder. It is declared before the store, so the
        // store is destroyed first, while its relative path still means the same file.
        struct InFolder {
            fs::path before = fs::current_path();
            ~InFolder() { fs::current_path(before); }
        } inFolder;
        fs::current_path(dir_);
        // Read as a URI this would mean prefs.sqlite opened read-only, and the write below would
        // fail. Taken as a file name, the question mark and all the rest belong to the name.
        auto store = PrefStore::open("file:prefs.sqlite?mode=ro");
        store->setInt("coins", 5);
    }
    EXPECT_TRUE(fs::is_regular_file(dir_ / "file:prefs.sqlite?mode=ro"));
    EXPECT_FALSE(fs::exists(dir_ / "prefs.sqlite"));
    EXPECT_EQ(PrefStore::open((dir_ / "file:prefs.sqlite?mode=ro").string())->getInt("coins"), 5);
}

// Another process holding the file is not damage: the file must stay where it is.
TEST_F(PrefStoreTest, LockedFileIsReportedNotMovedAside) {
    const std::string path = file();
    runSql(path, std::string(kGoodSchema) + "INSERT INTO prefs VALUES('coins', 5);");
    const std::string original = readBytes(path);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // An exclusive transaction keeps readers out as well in the default journal mode, so the store
    // cannot even look at the content. Being unable to read must not be mistaken for damage.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        PrefStore::open(path);
        ADD_FAILURE() << "expected PrefStoreError";
    } catch (const PrefStoreError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_FALSE(fs::exists(path + ".corrupt-1"));
    EXPECT_EQ(readBytes(path), original);
    EXPECT_EQ(PrefStore::open(path)->getInt("coins"), 5);
}

TEST_F(PrefStoreTest, FailedWriteThrowsAndLeavesTheStoreAsItWas) {
    const std::string path = file();
    auto store = PrefStore::open(path);
    store->setInt("coins", 5);
    int observed = 0;
    store->setObserver([&](std::string_view, std::optional<int32_t>) { ++observed; });

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // Takes only the write lock. The store can still read the file, but its write cannot be
    // committed.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        // With no commit mode given, the write is committed inside setInt, so the error comes from
        // this very call.
        store->setInt("coins", 6);
        ADD_FAILURE() << "expected PrefStoreError";
    } catch (const PrefStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("'coins'"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // The value in memory must not run ahead of the file, and the observer must not hear of a
    // change that did not happen. After the lock is released the same store works again, unlike a
    // store committing behind, which stays failed.
    EXPECT_EQ(store->getInt("coins"), 5);
    EXPECT_EQ(observed, 0);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    store->setInt("coins", 6);
    EXPECT_EQ(observed, 1);
    store.reset();
    EXPECT_EQ(PrefStore::open(path)->getInt("coins"), 6);
}

// ---- Writes committed by the writer thread, frame by frame ------------------------

using Commit = PrefStore::Commit;

// What another program reading the file sees: only what is durable.
Entries onDisk(const std::string& path) {
    // Comes back empty when the file cannot be opened or has no prefs table, as well as when there
    // are no rows.
    Entries found;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs ORDER BY key", -1, &stmt,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                // SQLite may reuse the text's memory at the next step, so it is copied into the
                // string here. It is read up to the first NUL, which suits the plain keys of the
                // tests below.
                found.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                   sqlite3_column_int(stmt, 1));
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return found;
}

// Waits (a bounded while) until the store counts `frames` batches durable.
bool durableBy(const PrefStore& store, uint64_t frames) {
    // Up to 5000 sleeps of at least one millisecond, so a stuck writer fails the test after some
    // seconds instead of hanging it. The count is read once more on return, in case it was reached
    // during the last sleep.
    for (int i = 0; i < 5000 && store.framesDurable() < frames; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return store.framesDurable() >= frames;
}

TEST_F(PrefStoreTest, AFramesWritesAreReadAtOnceAndOnDiskOnceCountedDurable) {
    const std::string path = file();
    auto store = PrefStore::open(path, PrefStore::OnDamage::MoveAside, Commit::Behind);
    store->setInt("old", 1);
    // The flush hands over the open frame as a batch of its own and waits for it, so both counts
    // stand at 1 without any endFrame.
    store->flush();
    EXPECT_EQ(store->framesHanded(), 1u);
    EXPECT_EQ(store->framesDurable(), 1u);

    // Frame 2.
    store->setInt("coins", 5);
    store->deleteKey("old");
    EXPECT_EQ(store->getInt("coins"), 5);
    EXPECT_FALSE(store->hasKey("old"));
    EXPECT_EQ(onDisk(path), (Entries{{"old", 1}})) << "a frame's writes wait for its end";
    store->endFrame();
    EXPECT_EQ(store->framesHanded(), 2u);
    // Frame 3.
    store->setInt("coins", 6);
    store->endFrame();
    // A frame that writes nothing hands nothing.
    store->endFrame();
    EXPECT_EQ(store->framesHanded(), 3u);
    // What the count says durable is on disk, whole, at every moment.
    const uint64_t durable = store->framesDurable();
    const Entries now = onDisk(path);
    // With a count of 2 the file may already hold frame 3, so both states are accepted. With a
    // count of 1 nothing is checked, as any of the three frames may be the latest on disk.
    if (durable >= 3) {
        EXPECT_EQ(now, (Entries{{"coins", 6}}));
    } else if (durable == 2) {
        EXPECT_TRUE(now == (Entries{{"coins", 5}}) || now == (Entries{{"coins", 6}}))
            << ::testing::PrintToString(now);
    }
    ASSERT_TRUE(durableBy(*store, 3)) << "the writer never caught up";
    EXPECT_EQ(onDisk(path), (Entries{{"coins", 6}}));

    // A save point the game marks hands the writes so far over at once, as a
    // batch of their own, before the frame ends.
    store->setInt("level", 4);
    // The count rises to 4 and the write becomes durable although endFrame is not called again.
    store->savePoint();
    EXPECT_EQ(store->framesHanded(), 4u);
    ASSERT_TRUE(durableBy(*store, 4));
    EXPECT_EQ(onDisk(path), (Entries{{"coins", 6}, {"level", 4}}));
}

// A disk that stalls holds the game back after a bounded number of frames
// instead of letting their writes pile up in memory.
TEST_F(PrefStoreTest, TheGameWaitsOnlyOnceManyFramesAreNotDurable) {
    const std::string path = file();
    auto store = PrefStore::open(path, PrefStore::OnDamage::MoveAside, Commit::Behind);
    store->setInt("frame", 0);
    store->flush();
    // Another connection holds the write lock for a while: the writer waits
    // for it (its busy timeout is longer), the game goes on.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    // Three times the limit, so that the loop outruns a writer blocked for 300 ms and has to meet
    // the limit.
    constexpr int kFrames = 3 * static_cast<int>(PrefStore::kMaxFramesBehind);
    uint64_t mostBehind = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        store->setInt("frame", frame);
        store->endFrame();
        mostBehind = std::max(mostBehind, store->framesHanded() - store->framesDurable());
    }
    // The thread still uses the other connection, so it must be finished before that connection is
    // closed.
    release.join();
    sqlite3_close(other);
    // The two checks belong together: the upper one shows that the backlog is bounded, the lower
    // one that frames really are committed behind the game's back.
    EXPECT_LE(mostBehind, PrefStore::kMaxFramesBehind);
    EXPECT_GT(mostBehind, 1u) << "the game waited for the disk on every frame";
    store->flush();
    EXPECT_EQ(onDisk(path), (Entries{{"frame", kFrames}}));
}

// Whatever the mix of writes and frame ends, the file ends up as the cache
// says, once flushed and once the store is gone.
TEST_F(PrefStoreTest, BatchesKeepTheOrderOfTheirWrites) {
    struct Case {
        const char* name;
        const char* steps;  // s<key><digit>: set, d<key>: delete, *: delete all, |: end of frame
        Entries expected;
    };
    // For example, "sa1|sb2||sa3|db" sets a to 1, then b to 2, ends a frame with no writes, sets a
    // to 3, and deletes b in a frame that is never ended. That leaves only a = 3. In "dasa2" the
    // later set must win over the delete in the same frame.
    const Case cases[] = {
        {.name = "set then delete in one frame", .steps = "sa1da|", .expected = {}},
        {.name = "delete then set in one frame", .steps = "sa1|dasa2|", .expected = {{"a", 2}}},
        {.name = "delete all among sets", .steps = "sa1sb2*sc3", .expected = {{"c", 3}}},
        {.name = "across frames", .steps = "sa1|sb2||sa3|db", .expected = {{"a", 3}}},
        {.name = "never a frame end", .steps = "sa1sa2sb3", .expected = {{"a", 2}, {"b", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(std::string(c.name) + ".sqlite");
        {
            auto store = PrefStore::open(path, PrefStore::OnDamage::MoveAside, Commit::Behind);
            // Each step moves p on to its last character and the loop then goes past it: "sa1"
            // reads the key a and the digit '1' - '0' = 1. Do not use s as a key after d, because
            // the check for s runs on the character p has reached by then.
            for (const char* p = c.steps; *p; ++p) {
                if (*p == '|') store->endFrame();
                if (*p == '*') store->deleteAll();
                if (*p == 'd') store->deleteKey(std::string(1, *++p));
                if (*p == 's') {
                    const std::string key(1, *++p);
                    store->setInt(key, *++p - '0');
                }
            }
            EXPECT_EQ(store->entries(), c.expected);
        }  // gone without a flush: leaving commits what is left
        // Checked after the store is gone, so this also covers writes whose frame was never ended.
        EXPECT_EQ(onDisk(path), c.expected);
    }
}

TEST_F(PrefStoreTest, AFailedFrameCommitStopsTheStoreNamingItsWrites) {
    const std::string path = file();
    auto store = PrefStore::open(path, PrefStore::OnDamage::MoveAside, Commit::Behind);
    store->setInt("coins", 5);
    store->flush();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // The lock is held until both loops of checks are over, so the writer's commit has to give up
    // rather than succeed late.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->setInt("coins", 6);
    store->setInt("lives", 3);
    store->setInt("coins", 7);           // a key written twice
    EXPECT_NO_THROW(store->endFrame());  // hands the frame over, waits for nothing
    EXPECT_EQ(store->getInt("coins"), 7);
    // Only flush waits for the writer, so the failure of the frame handed over above surfaces
    // here. The keys come once each, in the order of their first write.
    try {
        store->flush();
        ADD_FAILURE() << "expected PrefCommitError";
    } catch (const PrefCommitError& e) {
        EXPECT_EQ(e.keys, (std::vector<std::string>{"coins", "lives"}));
    }
    // There is nothing new to hand over in these frames, yet endFrame must throw again. A game
    // that ignores the first error is thus not left playing on with writes that are lost.
    for (int attempt = 0; attempt < 2; ++attempt) {  // and stays failed
        try {
            store->endFrame();
            ADD_FAILURE() << "expected PrefStoreError";
        } catch (const PrefStoreError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            // Each key once, though the frame wrote one twice.
            EXPECT_EQ(message.find("'coins', 'lives', 'coins'"), std::string::npos) << message;
            EXPECT_NE(message.find("keys 'coins', 'lives'"), std::string::npos) << message;
            EXPECT_NE(message.find("locked"), std::string::npos) << message;
        }
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The lock is gone by now, so a commit at this point could succeed. The 5 on disk shows that
    // destroying a failed store does not slip the failed frame in afterwards.
    store.reset();
    EXPECT_EQ(onDisk(path), (Entries{{"coins", 5}}));
}

// The child writes frame after frame, each frame's number under its own key
// and under "last", and tells the parent after each frame how many frames it
// has handed over and how many the store counts durable. Killed at a random
// moment, it must have kept every frame counted durable, each frame whole
// (one transaction), nothing beyond what it made, and the file must be sound.
TEST_F(PrefStoreTest, EveryFrameCountedDurableSurvivesSigkill) {
    constexpr int kKills = 200;
    // Printed with every failure below, so the same series of delays can be drawn again.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // From 0 to 15 milliseconds, so that some kills can fall before the file exists and others in
    // the middle of many frames.
    std::uniform_int_distribution<int> delayUs(0, 15000);
    // Sent as raw bytes, which works because both ends are the same program. At 8 bytes a report
    // is far below the size up to which a pipe write is atomic, so a kill cannot leave half of
    // one.
    struct Report {
        int32_t handed;
        int32_t durable;
    };
    // The loop variable hides the function kill, which is why the call below is written ::kill.
    for (int kill = 0; kill < kKills; ++kill) {
        const std::string path = file("kill-" + std::to_string(kill) + ".sqlite");
        SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(kill));
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            try {
                auto store = PrefStore::open(path, PrefStore::OnDamage::Refuse, Commit::Behind);
                // Has no end of its own: the child runs until it is killed. The parent reads only
                // afterwards, so the reports wait in the pipe, and a full pipe would merely hold
                // the child up until the signal comes.
                for (int32_t frame = 1;; ++frame) {
                    store->setInt("frame." + std::to_string(frame), frame);
                    store->setInt("last", frame);
                    store->endFrame();
                    const Report r{static_cast<int32_t>(store->framesHanded()),
                                   static_cast<int32_t>(store->framesDurable())};
                    if (write(pipeFds[1], &r, sizeof r) != sizeof r) break;
                }
            } catch (...) {
            }
            _exit(1);
        }
        // Without this the reading loop below would never see the end of the pipe, even after the
        // child's death.
        close(pipeFds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        Report reported{0, 0};
        // Runs through all the reports and keeps the last one. It stays at zero for both counts
        // when the child was killed before its first report.
        for (Report r{}; read(pipeFds[0], &r, sizeof r) == sizeof r;) reported = r;
        close(pipeFds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // The kill came before the file was made, which is fine only if no frame had been reported
        // as handed over.
        if (!fs::exists(path)) {
            ASSERT_EQ(reported.handed, 0);
            continue;
        }

        std::unique_ptr<PrefStore> store;
        // With Refuse a damaged file makes the open throw. Moving it aside would hide the damage
        // behind an empty store.
        ASSERT_NO_THROW(store = PrefStore::open(path, PrefStore::OnDamage::Refuse));
        const int32_t last = store->getInt("last");
        EXPECT_GE(last, reported.durable) << "frame " << reported.durable << " was not kept";
        // The child may have handed one more frame than it could report.
        EXPECT_LE(last, reported.handed + 1);
        // Each frame adds one key of its own and rewrites the shared "last", so frames 1 to 3
        // leave 3 + 1 = 4 entries. With no frame kept there is no "last" either, hence 0.
        EXPECT_EQ(store->entries().size(), last ? static_cast<std::size_t>(last) + 1 : 0u)
            << "a frame was kept in part";
        for (int32_t frame = 1; frame <= last; ++frame) {
            // The fallback -1 can never equal a frame number, so a gap in the series is reported.
            ASSERT_EQ(store->getInt("frame." + std::to_string(frame), -1), frame) << frame;
        }
        // Closed before its files are deleted. Removing a log file that does not exist is not an
        // error, so all three names can be tried.
        store.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
    }
}

// ---- Default location --------------------------------------------------------------

// Puts XDG_DATA_HOME and HOME back as they were.
class PrefStoreDefaultPath : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt and an empty one as an empty string, because
            // the tests treat them as separate inputs and each must be restored as it was.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) set(name.c_str(), value);
    }
    // Null means removing the variable, not setting it to nothing. The last argument of setenv
    // makes it replace an existing value.
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(PrefStoreDefaultPath, UsesXdgDataHomeWhenAbsoluteElseHome) {
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    // A trailing slash must not be doubled in the result. An empty or relative XDG_DATA_HOME
    // counts as unset, so the path is built from HOME instead of depending on the working folder.
    const Case cases[] = {
        {"/data/xdg", "/data/xdg/familyday/dev/prefs.sqlite"},
        {"/data/xdg/", "/data/xdg/familyday/dev/prefs.sqlite"},
        {std::nullopt, "/home/player/.local/share/familyday/dev/prefs.sqlite"},
        {"", "/home/player/.local/share/familyday/dev/prefs.sqlite"},
        {"relative/xdg", "/home/player/.local/share/familyday/dev/prefs.sqlite"},
    };
    set("HOME", "/home/player");
    for (const Case& c : cases) {
        set("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(engine::defaultPrefsPath("dev"), c.expected)
            << "XDG_DATA_HOME=" << c.xdg.value_or("(unset)");
    }
}

TEST_F(PrefStoreDefaultPath, RejectsBuildNamesThatAreNotOneFolder) {
    // The name becomes exactly one folder in the path, as "dev" does above. An empty name would
    // drop that level, ".." would climb out of it, and a slash would add levels or start a new
    // path.
    for (std::string_view name : {"", ".", "..", "a/b", "/abs"}) {
        EXPECT_THROW(engine::defaultPrefsPath(name), std::invalid_argument) << name;
    }
}

}  // namespace

// ---- One session per save, and a save that moves under the game ----------------------

TEST_F(PrefStoreTest, ASecondStoreOnTheSaveIsRefusedNamingWhoHoldsIt) {
    const std::string path = file();
    auto first = PrefStore::open(path, PrefStore::OnDamage::MoveAside, Commit::Behind);
    first->setInt("coins", 5);
    first->flush();
    // The second spelling has an extra "." folder in it. It must be refused too, so the check has
    // to go by the file and not by the text of its path.
    for (const std::string& way : {path, (dir_ / "." / "prefs.sqlite").string()}) {
        try {
            PrefStore::open(way);
            ADD_FAILURE() << "expected PrefStoreError for " << way;
        } catch (const PrefStoreError& e) {
            // Both stores live in this process, so the holder named is the test's own process id.
            // The guard therefore has to work within one process as well as between two.
            EXPECT_NE(std::string(e.what()).find("the save is in use by another familyday (pid " +
                                                 std::to_string(::getpid()) + ")"),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(onDisk(path), (Entries{{"coins", 5}}));
    // Destroying the store ends its hold on the save, and the same path opens again.
    first.reset();
    EXPECT_EQ(PrefStore::open(path)->getInt("coins"), 5);
}

TEST_F(PrefStoreTest, ASaveRemovedOrMovedAwayIsWrittenBackWholeAtItsPath) {
    struct Case {
        const char* what;
        Commit commit;
        bool folderRemoved;  // else the file is renamed
    };
    // Both ways of losing the file are tried with both commit modes, since each mode reaches the
    // disk by another route.
    const Case cases[] = {{"folder removed, behind", Commit::Behind, true},
                          {"file renamed, behind", Commit::Behind, false},
                          {"folder removed, each write", Commit::EachWrite, true},
                          {"file renamed, each write", Commit::EachWrite, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir_ / "saves";
        // Clears what the previous case left. Its store was destroyed at the end of that round, so
        // nothing is holding these files.
        fs::remove_all(folder);
        fs::remove_all(dir_ / "moved");
        const std::string path = (folder / "prefs.sqlite").string();
        const std::string moved = (dir_ / "moved").string();
        auto store = PrefStore::open(path, PrefStore::OnDamage::MoveAside, c.commit);
        store->setInt("coins", 5);
        store->flush();
        // On POSIX systems an open file stays usable after it is deleted or renamed, so writes
        // could go on succeeding without anything appearing at the path. The store has to notice
        // this by itself.
        if (c.folderRemoved)
            fs::remove_all(folder);
        else
            fs::rename(path, moved);
        // Only "lives" is written after the loss, yet "coins" must be back on disk as well: the
        // whole content is written again, not just the latest change.
        store->setInt("lives", 3);
        ASSERT_NO_THROW(store->endFrame());
        ASSERT_NO_THROW(store->flush());
        const std::optional<std::string> notice = store->takeWriteBackNotice();
        ASSERT_TRUE(notice);
        EXPECT_NE(notice->find(c.folderRemoved ? "was removed" : "was moved away"),
                  std::string::npos)
            << *notice;
        // Taking the notice clears it, so a caller that asks regularly reports each write-back
        // once.
        EXPECT_FALSE(store->takeWriteBackNotice());
        // On disk at the path while the game still runs, and on after it.
        EXPECT_EQ(onDisk(path), (Entries{{"coins", 5}, {"lives", 3}}));
        // Shows that the store has moved over to the new file and does not merely copy to it once.
        store->setInt("cash", 1);
        store->flush();
        store.reset();
        EXPECT_EQ(onDisk(path), (Entries{{"cash", 1}, {"coins", 5}, {"lives", 3}}));
        if (!c.folderRemoved) {
            // The moved copy opens whole as it was when it moved.
            EXPECT_EQ(onDisk(moved), (Entries{{"coins", 5}}));
        }
        // No working copy named after this process may stay behind beside the finished save.
        EXPECT_FALSE(fs::exists(path + ".restore-" + std::to_string(::getpid())));
    }
}

TEST_F(PrefStoreTest, AnotherFileAtTheSavesPathIsNeverWrittenOver) {
    const std::string path = file();
    auto store = PrefStore::open(path, PrefStore::OnDamage::MoveAside, Commit::Behind);
    store->setInt("coins", 5);
    store->flush();
    fs::rename(path, file("old"));
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the store tries to write.
    std::ofstream(path) << "the player's own file";
    store->setInt("coins", 6);
    try {
        // The writer runs on its own, so the failure may come from either call; both are inside
        // the try.
        store->endFrame();
        store->flush();
        ADD_FAILURE() << "expected PrefCommitError";
    } catch (const PrefCommitError& e) {
        EXPECT_EQ(e.keys, std::vector<std::string>{"coins"});
        EXPECT_NE(e.reason.find("another file stands at its path"), std::string::npos) << e.reason;
    }
    // Read only after the store is destroyed, so that its last attempt to save is covered too.
    store.reset();
    EXPECT_EQ(readBytes(path), "the player's own file");
}
