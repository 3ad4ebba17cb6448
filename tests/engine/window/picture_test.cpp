// Pictures in memory, their PNG files and the day's contact sheet.
#include "engine/window/picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using engine::window::Picture;

constexpr glm::u8vec4 kWhite{255, 255, 255, 255};

// The font pixels of one glyph drawn at scale 1 from (0, 0), as rows of '#' and '.'.
std::string glyph(const Picture& p, int x0) {
    std::string out;
    for (int y = 0; y < 7; ++y) {
        for (int x = x0; x < x0 + 5; ++x) out += p.at(x, y) == kWhite ? '#' : '.';
        out += '\n';
    }
    return out;
}

TEST(Picture, LabelsDrawTheirGlyphsSideBySideInUpperCase) {
    Picture p(40, 8);
    EXPECT_EQ(engine::window::drawLabel(p, 0, 0, "l1", 1, kWhite), 11);
    EXPECT_EQ(glyph(p, 0), "#....\n#....\n#....\n#....\n#....\n#....\n#####\n");
    EXPECT_EQ(glyph(p, 6), "..#..\n.##..\n..#..\n..#..\n..#..\n..#..\n.###.\n");
    // A character without a glyph is a box, never skipped: the label keeps its length.
    Picture q(10, 8);
    engine::window::drawLabel(q, 0, 0, "~", 1, kWhite);
    EXPECT_EQ(glyph(q, 0), "#####\n#...#\n#...#\n#...#\n#...#\n#...#\n#####\n");
    EXPECT_EQ(engine::window::labelWidth("level-06 won", 2), 12 * 12 - 2);
}

TEST(Picture, ScaledAveragesAndTheSheetPlacesEachPictureAboveItsLabel) {
    Picture checker(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            checker.set(x, y, (x + y) % 2 ? kWhite : glm::u8vec4{0, 0, 0, 255});
    const Picture half = engine::window::scaled(checker, 2, 2);
    EXPECT_NEAR(half.at(0, 0).r, 128, 1);

    Picture red(160, 90, {255, 0, 0, 255}), blue(160, 90, {0, 0, 255, 255});
    const Picture sheet = engine::window::contactSheet(
        {{red, "level-00 halfway"}, {blue, "level-00 won"}, {red, "level-01 halfway"}}, 2, 200,
        150);
    EXPECT_EQ(sheet.width, 2 * 200 + 8);
    EXPECT_EQ(sheet.height, 2 * 150 + 8);
    EXPECT_EQ(sheet.at(8 + 10, 8 + 10), (glm::u8vec4{255, 0, 0, 255}));
    EXPECT_EQ(sheet.at(208 + 10, 8 + 10), (glm::u8vec4{0, 0, 255, 255}));
    EXPECT_EQ(sheet.at(8 + 10, 158 + 10), (glm::u8vec4{255, 0, 0, 255}));
    // Something of the label under the first picture is drawn in white.
    bool labelled = false;
    for (int y = 110; y < 158 && !labelled; ++y)
        for (int x = 8; x < 200 && !labelled; ++x) labelled = sheet.at(x, y) == kWhite;
    EXPECT_TRUE(labelled);
}

TEST(Picture, PngFilesAreWrittenOrTheErrorSaysWhy) {
    const fs::path dir =
        fs::temp_directory_path() / ("familyday_picture_" + std::to_string(::getpid()));
    fs::create_directories(dir / "folder.png");
    Picture p(8, 4, {10, 20, 30, 255});
    engine::window::writePng(p, dir / "ok.png");
    std::ifstream in(dir / "ok.png", std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    struct Case {
        fs::path file;
        const char* says;
    };
    for (const Case& c : {Case{dir / "missing" / "x.png", "does not exist"},
                          Case{dir / "folder.png", "is a folder"}}) {
        try {
            engine::window::writePng(p, c.file);
            ADD_FAILURE() << c.file;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.file.string()), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(engine::window::writePng(Picture(), dir / "empty.png"), std::runtime_error);
    fs::remove_all(dir);
}

}  // namespace
