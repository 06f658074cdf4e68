/*
 * Turns longitudes and latitudes into tile numbers of the Web Mercator grid and packs a tile's
 * numbers into one integer key. Both conversions first make the coordinate a fraction of the map's
 * side, which tileIndex scales to the zoom level. keyFor checks no ranges: bits beyond a field's
 * width are masked off.
 */
#include "app/map/offline/KVMapTile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr std::int32_t kMaxTileZoom = 30;  // 2^30 tiles a side still fit a 32-bit column
constexpr std::uint64_t kCoordinateMask = (std::uint64_t{1} << 28) - 1;
constexpr std::uint64_t kZoomMask = 0xff;

// Floored and kept on the map: 0 .. 2^z - 1 (NaN lands on 0).
std::int32_t tileIndex(double fraction, std::int32_t zoom) {
    const std::int32_t z = std::clamp(zoom, 0, kMaxTileZoom);
    const double n = std::exp2(z);
    const double index = std::floor(fraction * n);
    if (!(index >= 0)) return 0;
    // Longitude 0 at zoom 12 gives 0.5 * 4096 = 2048; longitude 180 gives 4096, one past the last
    // column, and is kept at 4095.
    return static_cast<std::int32_t>(std::min(index, n - 1));
}

}  // namespace

std::string KVMapTile::description() const {
    return "MapTile: (" + std::to_string(x_) + "," + std::to_string(y_) + ")@" + std::to_string(zoom_);
}

std::int32_t KVMapTile::columnForLongitude(double longitude, std::int32_t zoom) {
    return tileIndex((longitude + 180.0) / 360.0, zoom);
}

std::int32_t KVMapTile::rowForLatitude(double latitude, std::int32_t zoom) {
    const double phi = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    return tileIndex((1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / std::numbers::pi) / 2.0, zoom);
}

std::int64_t KVMapTile::keyFor(std::int32_t x, std::int32_t y, std::int32_t zoom) {
    // 28 bits hold the columns and rows up to zoom 28. Tile (1,2) at zoom 3 becomes 3 * 2^56 +
    // 2^28 + 2.
    const std::uint64_t key = ((static_cast<std::uint64_t>(zoom) & kZoomMask) << 56) |
                              ((static_cast<std::uint64_t>(x) & kCoordinateMask) << 28) |
                              (static_cast<std::uint64_t>(y) & kCoordinateMask);
    return static_cast<std::int64_t>(key);  // SQLite keeps the bits of a signed 64-bit integer
}
