#pragma once
// Pictures in memory (RGBA, top row first), written as PNG files, and the
// contact sheet of a played day: small pictures in a grid, each with a label
// in the face the window's texts use (DejaVu Sans).
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace engine::window {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, top row first

    Picture() = default;
    Picture(int w, int h, glm::u8vec4 fill = {0, 0, 0, 255});
    glm::u8vec4 at(int x, int y) const;
    void set(int x, int y, glm::u8vec4 c);
    // Colour averaged over a rectangle (clipped to the picture), 0..1.
    glm::vec4 average(int x0, int y0, int x1, int y1) const;
};

// Throws std::runtime_error naming the file and why it could not be written.
void writePng(const Picture& picture, const std::filesystem::path& file);

// Resampled to w by h (each target pixel the average of the source pixels it covers).
Picture scaled(const Picture& picture, int w, int h);
// Copies `src` into `dst` with its top left corner at (x, y), clipped.
void paste(Picture& dst, const Picture& src, int x, int y);
void fillRect(Picture& p, int x0, int y0, int x1, int y1, glm::u8vec4 c);

// Text (UTF-8) in DejaVu Sans, `pixels` high from (x, y) as its top left,
// blended over what is there. Returns the width drawn. Nothing is drawn,
// and the width is 0, where the font file is not installed.
int drawLabel(Picture& p, int x, int y, std::string_view text, int pixels, glm::u8vec4 color);
int labelWidth(std::string_view text, int pixels);
// Whether labels can be drawn here (the font file was found).
bool labelsDrawn();

struct SheetEntry {
    Picture picture;
    std::string label;
    glm::u8vec4 labelColor{255, 255, 255, 255};
};
// A grid of `columns` cells of cellWidth x cellHeight, each picture scaled
// to fit above its label.
Picture contactSheet(const std::vector<SheetEntry>& entries, int columns, int cellWidth,
                     int cellHeight);

}  // namespace engine::window
