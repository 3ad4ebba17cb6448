// Pictures in memory, their PNG files and the day's contact sheet.
#include "engine/window/picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using engine::window::Picture;

constexpr glm::u8vec4 kWhite{255, 255, 255, 255};

// Where anything was drawn over a background of `under`: the smallest
// rectangle holding every pixel that differs from it, as {x0, y0, x1, y1}
// (x1, y1 past the last); all -1 when nothing was.
glm::ivec4 inked(const Picture& p, glm::u8vec4 under) {
    glm::ivec4 box{-1, -1, -1, -1};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y) != under)
                box = box.x < 0 ? glm::ivec4{x, y, x + 1, y + 1}
                                : glm::ivec4{std::min(box.x, x), std::min(box.y, y),
                                             std::max(box.z, x + 1), std::max(box.w, y + 1)};
    return box;
}

// Labels are set in the window's face: as high as asked, as wide as said,
// where asked, in their own case, blended over what is under them.
TEST(Picture, LabelsAreSetInTheWindowsFaceWhereAndAsLargeAsAsked) {
    if (!engine::window::labelsDrawn()) GTEST_SKIP() << "DejaVuSans.ttf is not installed here";
    struct Case {
        const char* text;
        int pixels;
    };
    for (const Case c : {Case{"level-06 won", 16}, Case{"Hg", 30}, Case{"Wäsche ×3", 12}}) {
        SCOPED_TRACE(c.text);
        Picture p(400, 60, {0, 0, 0, 255});
        const int width = engine::window::drawLabel(p, 20, 10, c.text, c.pixels, kWhite);
        EXPECT_EQ(width, engine::window::labelWidth(c.text, c.pixels));
        const glm::ivec4 box = inked(p, {0, 0, 0, 255});
        ASSERT_GE(box.x, 0) << "nothing of the label is drawn";
        EXPECT_GE(box.x, 20);
        EXPECT_LE(box.z, 20 + width + 1);
        EXPECT_GT(box.z - box.x, width * 3 / 4);
        EXPECT_GE(box.y, 10);
        EXPECT_LE(box.w, 10 + c.pixels + 1);
        EXPECT_GT(box.w - box.y, c.pixels / 2);
    }
    // Lower case stays lower case; a longer text is wider.
    Picture lower(100, 30), upper(100, 30);
    engine::window::drawLabel(lower, 0, 0, "won", 20, kWhite);
    engine::window::drawLabel(upper, 0, 0, "WON", 20, kWhite);
    EXPECT_NE(lower.rgba, upper.rgba);
    EXPECT_LT(engine::window::labelWidth("won", 20), engine::window::labelWidth("won again", 20));
    // Edges are blended: a red label over blue leaves purple at its rims, the blue around it.
    Picture blended(60, 30, {0, 0, 255, 255});
    engine::window::drawLabel(blended, 2, 2, "O", 24, {255, 0, 0, 255});
    bool mixed = false;
    for (std::size_t i = 0; i < blended.rgba.size() && !mixed; i += 4)
        mixed = blended.rgba[i] > 20 && blended.rgba[i] < 235 && blended.rgba[i + 2] > 20;
    EXPECT_TRUE(mixed);
    EXPECT_EQ(blended.at(59, 29), (glm::u8vec4{0, 0, 255, 255}));
    EXPECT_EQ(engine::window::labelWidth("", 20), 0);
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
    if (!engine::window::labelsDrawn()) return;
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
