/*
 * Turns a position into a grid tile and a fractional sample position inside it. The clamped
 * degrees are scaled to tile units; the whole part numbers the tile and the rest, times the tile's
 * sample count, gives the index. Each tile is built with a pointer back to its set, obtained
 * through weak_from_this.
 */
#include "framework/elevation/KVElevationTileSet.h"

#include <cmath>
#include <cstdio>

#include "framework/elevation/KVElevationTile.h"
#include "platform/Geo.h"

std::shared_ptr<KVElevationTileSet> KVElevationTileSet::srtm3() {
    return std::make_shared<KVElevationTileSet>(0, "srtm3", 3.0f, 1, 40, 40);
}

KVElevationTileSet::KVElevationTileSet(int32_t tileSetId, std::string name, float resolution, int32_t accuracy,
                                       int32_t tileWidth, int32_t tileHeight)
    : tileSetId_(tileSetId),
      name_(std::move(name)),
      resolution_(resolution),
      accuracy_(accuracy),
      tileWidth_(tileWidth),
      tileHeight_(tileHeight) {}

KVElevationTile KVElevationTileSet::tileForLatitudeAndLongitude(double latitude, double longitude) const {
    KVElevationTile tile(weak_from_this().lock(), 0, 0);  // a set not held in a shared_ptr reads no data
    // Tiles per degree: with srtm3's values, 3600 / 3 / 40 = 30, so a tile spans 1/30 of a degree.
    const float kx = 3600.0f / resolution_ / static_cast<float>(tileWidth_);
    const float ky = 3600.0f / resolution_ / static_cast<float>(tileHeight_);
    const float cx = kx * static_cast<float>(platform::geo::clampedLongitude(longitude));
    const float cy = ky * static_cast<float>(platform::geo::clampedLatitude(latitude));
    // Floor, not a cast, keeps indices non-negative west and south of zero: cx = -0.3 gives tile
    // -1 and index 0.7 * 40 = 28.
    const float fx = std::floor(cx), fy = std::floor(cy);
    tile.setX(static_cast<int32_t>(fx));
    tile.setY(static_cast<int32_t>(fy));
    tile.setTileIndexX((cx - fx) * static_cast<float>(tileWidth_));
    tile.setTileIndexY((cy - fy) * static_cast<float>(tileHeight_));
    return tile;
}

std::string KVElevationTileSet::description() const {
    char buf[256];
    std::snprintf(buf, sizeof buf, "KVElevationTileSet: %s (%.2f.%d) tileSize:%d,%d", name_.c_str(), resolution_,
                  accuracy_, tileWidth_, tileHeight_);
    return buf;
}
