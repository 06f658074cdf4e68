#pragma once
// Tile bodies and temporary caches for the elevation tests.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "support/TempFolder.h"

namespace tiles {

constexpr int kSize = 40;
constexpr int16_t kVoid = -32768;

// A relay tile: rows north to south, big-endian; sample(ix, iy) with iy counted northward.
inline std::string body(const std::function<int16_t(int ix, int iy)>& sample) {
    std::string b(kSize * kSize * 2, '\0');
    for (int iy = 0; iy < kSize; ++iy)
        for (int ix = 0; ix < kSize; ++ix) {
            const int row = kSize - 1 - iy;
            const auto v = static_cast<uint16_t>(sample(ix, iy));
            b[2 * (row * kSize + ix)] = static_cast<char>(v >> 8);
            b[2 * (row * kSize + ix) + 1] = static_cast<char>(v & 0xff);
        }
    return b;
}

inline std::string constant(int16_t v) {
    return body([v](int, int) { return v; });
}

// A folder removed with the object.
struct TempDir {
    testsupport::TempFolder folder{"fw-elevation"};
    std::filesystem::path path = folder.path();
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// The centre of a tile of the 3-arc-second set, in degrees.
inline double centre(int tile) { return (tile + 0.5) / 30.0; }

}  // namespace tiles
