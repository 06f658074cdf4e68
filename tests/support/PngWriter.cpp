/*
 * Draws filled rectangles and small bitmap text into an RGB pixel buffer and turns the buffer into
 * a PNG held in a string. Text is painted as rectangles and rectangles pixel by pixel, with
 * anything outside the picture dropped, so a drawing may run over the edges. Encoding only reads
 * the pixels: it deflates them with zlib and wraps the result in checksummed chunks.
 */
#include "PngWriter.h"

#include <zlib.h>

#include <algorithm>

namespace testsupport {

namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Rows of five pixels, most significant bit on the left.
const std::uint8_t* glyph(char c) {
    static const std::uint8_t digits[10][kGlyphHeight] = {
        {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}, {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e},
        {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}, {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e},
        {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}, {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e},
        {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}, {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
        {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}, {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}};
    static const std::uint8_t slash[kGlyphHeight] = {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10};
    static const std::uint8_t dash[kGlyphHeight] = {0x00, 0x00, 0x00, 0x1f, 0x00, 0x00, 0x00};
    if (c >= '0' && c <= '9') return digits[c - '0'];
    if (c == '/') return slash;
    if (c == '-') return dash;
    // A character without a glyph draws nothing but still takes up its cell in drawText.
    return nullptr;
}

// Most significant byte first, as PNG stores its integers: 300 becomes 00 00 01 2c.
void putBigEndian(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// The length counts the data alone, while the CRC covers the type and the data. Exactly four bytes
// of `type` are read.
void chunk(std::string& out, const char* type, const std::string& data) {
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    putBigEndian(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

RgbImage::RgbImage(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {
    fillRect(0, 0, w, h, r, g, b);
}

void RgbImage::set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    // Rows lie top to bottom without padding, three bytes a pixel: in a picture 10 wide, (2, 1)
    // starts at byte (1 * 10 + 2) * 3 = 36.
    std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    p[0] = r, p[1] = g, p[2] = b;
}

void RgbImage::fillRect(int x, int y, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (int j = std::max(0, y); j < std::min(height, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(width, x + w); ++i) set(i, j, r, g, b);
}

int RgbImage::textWidth(const std::string& text, int scale) {
    // The gap after the last character is not counted: three characters at scale 2 take 3 * 6 * 2
    // - 2 = 34 pixels.
    return text.empty() ? 0 : static_cast<int>(text.size()) * (kGlyphWidth + 1) * scale - scale;
}

void RgbImage::drawText(const std::string& text, int x, int y, int scale, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (char c : text) {
        if (const std::uint8_t* rows = glyph(c)) {
            // The mask moves from 0x10 for the left column to 0x01 for the right one; each set bit
            // becomes a square of `scale` pixels.
            for (int row = 0; row < kGlyphHeight; ++row)
                for (int col = 0; col < kGlyphWidth; ++col)
                    if (rows[row] & (0x10 >> col)) fillRect(x + col * scale, y + row * scale, scale, scale, r, g, b);
        }
        x += (kGlyphWidth + 1) * scale;
    }
}

std::string encodePng(const RgbImage& image) {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(image.height) * (image.width * 3 + 1));
    for (int y = 0; y < image.height; ++y) {
        raw += '\0';  // no filter
        raw.append(reinterpret_cast<const char*>(&image.pixels[static_cast<std::size_t>(y) * image.width * 3]),
                   static_cast<std::size_t>(image.width) * 3);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string deflated(size, '\0');
    // `size` goes in as the room available and comes back as the bytes used, hence the resize
    // after it.
    compress(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    deflated.resize(size);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian(header, static_cast<std::uint32_t>(image.width));
    putBigEndian(header, static_cast<std::uint32_t>(image.height));
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", deflated);
    chunk(png, "IEND", "");
    return png;
}

}  // namespace testsupport
