#include "engine/window/picture.h"

#include <fmt/format.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace engine::window {

Picture::Picture(int w, int h, glm::u8vec4 fill)
    : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4) {
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = fill.r;
        rgba[i + 1] = fill.g;
        rgba[i + 2] = fill.b;
        rgba[i + 3] = fill.a;
    }
}

glm::u8vec4 Picture::at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

void Picture::set(int x, int y, glm::u8vec4 c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    rgba[i] = c.r;
    rgba[i + 1] = c.g;
    rgba[i + 2] = c.b;
    rgba[i + 3] = c.a;
}

glm::vec4 Picture::average(int x0, int y0, int x1, int y1) const {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, 0, width);
    y0 = std::clamp(y0, 0, height);
    y1 = std::clamp(y1, 0, height);
    glm::dvec4 sum{0};
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) sum += glm::dvec4(at(x, y));
    return n ? glm::vec4(sum / (255.0 * n)) : glm::vec4(0);
}

void writePng(const Picture& picture, const std::filesystem::path& file) {
    if (picture.width <= 0 || picture.height <= 0)
        throw std::runtime_error("cannot write an empty picture");
    std::vector<unsigned char> bytes;
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<unsigned char>*>(context);
        out->insert(out->end(), static_cast<unsigned char*>(data),
                    static_cast<unsigned char*>(data) + size);
    };
    if (!stbi_write_png_to_func(append, &bytes, picture.width, picture.height, 4,
                                picture.rgba.data(), picture.width * 4))
        throw std::runtime_error(fmt::format("cannot encode the picture {} as PNG", file.string()));
    const std::filesystem::path parent = file.parent_path();
    std::error_code ec;
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
        throw std::runtime_error(
            fmt::format("cannot write the picture {}: the folder {} does not exist", file.string(),
                        parent.string()));
    if (std::filesystem::is_directory(file, ec))
        throw std::runtime_error(
            fmt::format("cannot write the picture {}: it is a folder", file.string()));
    // Written beside it and renamed over it, so that a failed write leaves
    // whatever stood there, never a cut picture.
    const std::filesystem::path temp =
        file.parent_path() / fmt::format(".{}.tmp-{}", file.filename().string(), ::getpid());
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    if (out) out.close();
    const int why = errno;
    if (!out) {
        std::filesystem::remove(temp, ec);
        throw std::runtime_error(
            fmt::format("cannot write the picture {}: {}", file.string(), std::strerror(why)));
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw std::runtime_error(
            fmt::format("cannot write the picture {}: {}", file.string(), ec.message()));
    }
}

Picture scaled(const Picture& src, int w, int h) {
    Picture out(w, h);
    for (int y = 0; y < h; ++y) {
        const int sy0 = y * src.height / h, sy1 = std::max(sy0 + 1, (y + 1) * src.height / h);
        for (int x = 0; x < w; ++x) {
            const int sx0 = x * src.width / w, sx1 = std::max(sx0 + 1, (x + 1) * src.width / w);
            out.set(x, y, glm::u8vec4(glm::round(src.average(sx0, sy0, sx1, sy1) * 255.0f)));
        }
    }
    return out;
}

void paste(Picture& dst, const Picture& src, int x, int y) {
    for (int sy = 0; sy < src.height; ++sy)
        for (int sx = 0; sx < src.width; ++sx) dst.set(x + sx, y + sy, src.at(sx, sy));
}

void fillRect(Picture& p, int x0, int y0, int x1, int y1, glm::u8vec4 c) {
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) p.set(x, y, c);
}

namespace {

// Five columns by seven rows; each row's bits from the left (0x10) to the right (0x01).
struct Glyph {
    char c;
    std::array<uint8_t, 7> rows;
};

constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
};
constexpr std::array<uint8_t, 7> kBox{0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};

const std::array<uint8_t, 7>& glyphRows(char c) {
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kGlyphs)
        if (g.c == up) return g.rows;
    return kBox;
}

}  // namespace

int labelWidth(std::string_view text, int scale) {
    return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * scale - scale;
}

int drawLabel(Picture& p, int x, int y, std::string_view text, int scale, glm::u8vec4 color) {
    int cx = x;
    for (char c : text) {
        const auto& rows = glyphRows(c);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (rows[row] & (0x10 >> col))
                    fillRect(p, cx + col * scale, y + row * scale, cx + (col + 1) * scale,
                             y + (row + 1) * scale, color);
        cx += 6 * scale;
    }
    return labelWidth(text, scale);
}

Picture contactSheet(const std::vector<SheetEntry>& entries, int columns, int cellWidth,
                     int cellHeight) {
    columns = std::max(1, columns);
    const int rows = static_cast<int>((entries.size() + columns - 1) / columns);
    constexpr int kMargin = 8, kLabelScale = 2, kLabelHeight = 7 * kLabelScale + 8;
    Picture sheet(columns * cellWidth + kMargin, std::max(1, rows) * cellHeight + kMargin,
                  {24, 24, 28, 255});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int cx = static_cast<int>(i % columns) * cellWidth + kMargin;
        const int cy = static_cast<int>(i / columns) * cellHeight + kMargin;
        const int w = cellWidth - kMargin, h = cellHeight - kMargin - kLabelHeight;
        const SheetEntry& e = entries[i];
        if (e.picture.width > 0 && e.picture.height > 0 && w > 0 && h > 0) {
            // Keep the picture's shape inside the cell.
            const float s = std::min(static_cast<float>(w) / e.picture.width,
                                     static_cast<float>(h) / e.picture.height);
            const int pw = std::max(1, static_cast<int>(e.picture.width * s));
            const int ph = std::max(1, static_cast<int>(e.picture.height * s));
            paste(sheet, scaled(e.picture, pw, ph), cx + (w - pw) / 2, cy);
        }
        drawLabel(sheet, cx, cy + h + 4, e.label, kLabelScale, e.labelColor);
    }
    return sheet;
}

}  // namespace engine::window
