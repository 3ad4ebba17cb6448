/*
 * Holds RGBA pictures in memory, 8 bits a channel with rows packed from the top, and averages,
 * scales, pastes, labels and saves them. Picture::set drops points outside the picture, which
 * paste relies on, while at() checks nothing, so its callers stay in range themselves. Labels
 * share one LabelFont, loaded at first use; without it drawLabel draws nothing and returns 0.
 * contactSheet joins these parts: for each entry it scales the picture, pastes it and draws the
 * label beneath. writePng reports its failures by throwing.
 */
#include "engine/window/picture.h"

#include <fmt/format.h>
#include <stb_image_write.h>
#include <stb_truetype.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "engine/headless/output_guard.h"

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

// The caller must keep x and y inside the picture: average clamps its range first, and drawLabel
// tests each pixel.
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

// The range is half open: x1 and y1 are left out. Channels are averaged separately and come back
// as 0 to 1, so reds of 0 and 255 give 0.5. A range that is empty after clamping gives zero in
// every channel, alpha included.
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

// The PNG is encoded in memory before the disk is touched, so an encoding failure leaves the file
// as it was.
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
    // An empty parent means the current folder and needs no check. With `ec` passed, is_directory
    // returns false on an error instead of throwing its own exception.
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
        throw std::runtime_error(
            fmt::format("cannot write the picture {}: the folder {} does not exist", file.string(),
                        parent.string()));
    if (std::filesystem::is_directory(file, ec))
        throw std::runtime_error(
            fmt::format("cannot write the picture {}: it is a folder", file.string()));
    // Whole or not at all: a failed write leaves whatever stood there, never
    // a cut picture.
    if (std::optional<std::string> why = headless::writeWholeFile(
            file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        throw std::runtime_error(
            fmt::format("cannot write the picture {}: {}", file.string(), *why));
}

// Each target pixel is the average of the block of source pixels it covers. From width 10 to 4 the
// blocks are 0-2, 2-5, 5-7 and 7-10, ends excluded, so no source pixel is skipped or counted
// twice.
Picture scaled(const Picture& src, int w, int h) {
    Picture out(w, h);
    for (int y = 0; y < h; ++y) {
        const int sy0 = y * src.height / h, sy1 = std::max(sy0 + 1, (y + 1) * src.height / h);
        for (int x = 0; x < w; ++x) {
            // When enlarging, both ends can fall on the same pixel; the max keeps the block one
            // pixel wide, so source pixels are repeated. From width 2 to 4, x = 0 would otherwise
            // cover 0 to 0.
            const int sx0 = x * src.width / w, sx1 = std::max(sx0 + 1, (x + 1) * src.width / w);
            // Converting to bytes cuts off fractions, so the value is rounded first.
            out.set(x, y, glm::u8vec4(glm::round(src.average(sx0, sy0, sx1, sy1) * 255.0f)));
        }
    }
    return out;
}

// Pixels replace what was there, alpha included, without blending. x and y may be negative.
void paste(Picture& dst, const Picture& src, int x, int y) {
    for (int sy = 0; sy < src.height; ++sy)
        for (int sx = 0; sx < src.width; ++sx) dst.set(x + sx, y + sy, src.at(sx, sy));
}

// x1 and y1 are excluded. Clipping the loop bounds keeps a rectangle far larger than the picture
// from costing more than the picture itself.
void fillRect(Picture& p, int x0, int y0, int x1, int y1, glm::u8vec4 c) {
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) p.set(x, y, c);
}

namespace {

// DejaVu Sans through stb_truetype, the face the window's texts use, read
// once per process. Without the file (fonts-dejavu-core not installed) a
// label is not drawn; the pictures themselves still are.
class LabelFont {
public:
    static const LabelFont& get() {
        static const LabelFont font;
        return font;
    }
    bool ready() const { return ready_; }

    // Calls `glyph(codepoint, x)` for each character at its pen position
    // (pixels from the label's left) and returns the label's width.
    template <class F>
    float walk(std::string_view text, float pixels, F&& glyph) const {
        const float scale = stbtt_ScaleForPixelHeight(&info_, pixels);
        float x = 0;
        int previous = 0;
        for (std::size_t i = 0; i < text.size();) {
            const int c = nextCodepoint(text, i);
            // Kerning moves the pen before the glyph is reported, and `previous` is 0 only until
            // there is a pair to kern. The pen stays a float, so rounding does not add up along
            // the label.
            if (previous) x += scale * stbtt_GetCodepointKernAdvance(&info_, previous, c);
            glyph(c, x);
            int advance = 0, bearing = 0;
            stbtt_GetCodepointHMetrics(&info_, c, &advance, &bearing);
            x += scale * advance;
            previous = c;
        }
        return x;
    }
    const stbtt_fontinfo& info() const { return info_; }
    // The baseline's distance below a label's top.
    float ascent(float pixels) const { return ascent_ * stbtt_ScaleForPixelHeight(&info_, pixels); }

private:
    // A missing or unreadable file leaves `data_` empty, and so `ready_` false, as does building
    // without FAMILYDAY_FONT_FILE.
    LabelFont() {
#ifdef FAMILYDAY_FONT_FILE
        std::ifstream in(FAMILYDAY_FONT_FILE, std::ios::binary);
        data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const auto* bytes = reinterpret_cast<const unsigned char*>(data_.data());
        ready_ =
            !data_.empty() && stbtt_InitFont(&info_, bytes, stbtt_GetFontOffsetForIndex(bytes, 0));
        if (ready_) {
            int descent = 0, gap = 0;
            stbtt_GetFontVMetrics(&info_, &ascent_, &descent, &gap);
        }
#endif
    }

    // UTF-8, one character from `i` on; a broken sequence reads as U+FFFD.
    static int nextCodepoint(std::string_view s, std::size_t& i) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
        const unsigned char lead = byte(i++);
        if (lead < 0x80) return lead;
        // The number of bytes that follow the lead byte; -1 marks a continuation byte standing
        // where a character should start.
        const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (extra < 0) return 0xFFFD;
        // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for one, two or three further
        // bytes. For C3 A9, 0xC3 gives 3, and 3 << 6 | 0x29 is 0xE9, "é".
        int c = lead & (0x3F >> extra);
        for (int k = 0; k < extra; ++k) {
            // The byte that breaks the sequence is not consumed, so it is read next as a lead of
            // its own.
            if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
            c = (c << 6) | (byte(i++) & 0x3F);
        }
        return c;
    }

    // stb_truetype keeps a pointer to these bytes in `info_` and does not copy them, so they must
    // stay unchanged as long as the font is used.
    std::string data_;
    stbtt_fontinfo info_{};
    int ascent_ = 0;
    bool ready_ = false;
};

}  // namespace

bool labelsDrawn() {
    return LabelFont::get().ready();
}

// Takes the same walk as drawLabel, so it gives the width that drawLabel returns for the same text
// and size.
int labelWidth(std::string_view text, int pixels) {
    const LabelFont& font = LabelFont::get();
    if (!font.ready() || text.empty()) return 0;
    return static_cast<int>(
        std::ceil(font.walk(text, static_cast<float>(pixels), [](int, float) {})));
}

// x and y are the label's top left corner. The width returned is the full one, even where pixels
// fell outside the picture.
int drawLabel(Picture& p, int x, int y, std::string_view text, int pixels, glm::u8vec4 color) {
    const LabelFont& font = LabelFont::get();
    if (!font.ready() || text.empty()) return 0;
    const float px = static_cast<float>(pixels);
    const float scale = stbtt_ScaleForPixelHeight(&font.info(), px);
    const int baseline = y + static_cast<int>(std::round(font.ascent(px)));
    std::vector<unsigned char> coverage;
    const float width = font.walk(text, px, [&](int c, float pen) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The box is relative to the pen on the baseline with y pointing down, so y0 is negative
        // for the part above the baseline.
        stbtt_GetCodepointBitmapBox(&font.info(), c, scale, scale, &x0, &y0, &x1, &y1);
        const int w = x1 - x0, h = y1 - y0;
        // A space has an empty box; walk still advances the pen past it.
        if (w <= 0 || h <= 0) return;
        coverage.assign(static_cast<std::size_t>(w) * h, 0);
        stbtt_MakeCodepointBitmap(&font.info(), coverage.data(), w, h, w, scale, scale, c);
        const int left = x + static_cast<int>(std::round(pen)) + x0, top = baseline + y0;
        for (int gy = 0; gy < h; ++gy)
            for (int gx = 0; gx < w; ++gx) {
                // Coverage times the colour's own alpha: 128 and 128 give 64.
                const int a = coverage[static_cast<std::size_t>(gy) * w + gx] * color.a / 255;
                const int px_ = left + gx, py = top + gy;
                if (a == 0 || px_ < 0 || py < 0 || px_ >= p.width || py >= p.height) continue;
                // Over what is there, by the glyph's coverage.
                const glm::ivec4 under(p.at(px_, py));
                const glm::ivec4 over(color.r, color.g, color.b, 255);
                // Done in ints because the products overflow a byte; the 127 rounds to nearest.
                // White over black at a = 64 gives 64. `over` has alpha 255, so an opaque ground
                // stays opaque.
                p.set(px_, py, glm::u8vec4((over * a + under * (255 - a) + 127) / 255));
            }
    });
    return static_cast<int>(std::ceil(width));
}

Picture contactSheet(const std::vector<SheetEntry>& entries, int columns, int cellWidth,
                     int cellHeight) {
    columns = std::max(1, columns);
    // Rounds up: 7 entries in 3 columns take (7 + 2) / 3 = 3 rows.
    const int rows = static_cast<int>((entries.size() + columns - 1) / columns);
    constexpr int kMargin = 8, kLabelPixels = 16, kLabelHeight = kLabelPixels + 6;
    Picture sheet(columns * cellWidth + kMargin, std::max(1, rows) * cellHeight + kMargin,
                  {24, 24, 28, 255});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int cx = static_cast<int>(i % columns) * cellWidth + kMargin;
        const int cy = static_cast<int>(i / columns) * cellHeight + kMargin;
        // The margin lies at each cell's left and top, and the sheet adds one more at its right
        // and bottom. A 200 by 150 cell leaves 192 by 120 for the picture, above a 22 pixel strip
        // for the label.
        const int w = cellWidth - kMargin, h = cellHeight - kMargin - kLabelHeight;
        const SheetEntry& e = entries[i];
        if (e.picture.width > 0 && e.picture.height > 0 && w > 0 && h > 0) {
            // Keep the picture's shape inside the cell.
            const float s = std::min(static_cast<float>(w) / e.picture.width,
                                     static_cast<float>(h) / e.picture.height);
            // A 384 by 216 picture in 192 by 120 takes the smaller scale, 0.5, and becomes 192 by
            // 108. The max keeps a very thin picture at least one pixel wide.
            const int pw = std::max(1, static_cast<int>(e.picture.width * s));
            const int ph = std::max(1, static_cast<int>(e.picture.height * s));
            paste(sheet, scaled(e.picture, pw, ph), cx + (w - pw) / 2, cy);
        }
        // Outside the test above, so an entry with an empty picture still shows its label.
        drawLabel(sheet, cx, cy + h + 3, e.label, kLabelPixels, e.labelColor);
    }
    return sheet;
}

}  // namespace engine::window
