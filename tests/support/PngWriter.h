#pragma once
// Writes small PNG pictures for stand-in servers: 8-bit RGB, unfiltered rows, deflated with
// zlib. Enough for generated test images; nothing reads them but image decoders.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // rows of r, g, b

    RgbImage(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void fillRect(int x, int y, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    // Digits, '/' and '-' in a 5 x 7 pixel font, each pixel `scale` wide; others leave a gap.
    void drawText(const std::string& text, int x, int y, int scale, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    static int textWidth(const std::string& text, int scale);
};

std::string encodePng(const RgbImage& image);

}  // namespace testsupport
