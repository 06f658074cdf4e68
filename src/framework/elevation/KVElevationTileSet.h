#pragma once
// One digital elevation model served in square tiles: samples `resolution` arc-seconds apart,
// tileWidth x tileHeight samples per tile.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Value.h"

class KVElevationTile;

class KVElevationTileSet : public std::enable_shared_from_this<KVElevationTileSet> {
public:
    // The one set in use: id 0, "srtm3", 3 arc-seconds, accuracy 1, 40 x 40 samples.
    static std::shared_ptr<KVElevationTileSet> srtm3();

    KVElevationTileSet(int32_t tileSetId, std::string name, float resolution, int32_t accuracy, int32_t tileWidth,
                       int32_t tileHeight);

    int32_t tileSetId() const { return tileSetId_; }
    const std::string& name() const { return name_; }
    float resolution() const { return resolution_; }
    int32_t accuracy() const { return accuracy_; }
    int32_t tileWidth() const { return tileWidth_; }
    int32_t tileHeight() const { return tileHeight_; }
    const platform::Value& availableForRegion() const { return availableForRegion_; }  // null

    // Bytes of one complete tile: width x height signed 16-bit samples.
    std::size_t tileByteSize() const { return static_cast<std::size_t>(tileWidth_) * tileHeight_ * 2; }

    // The tile under a position and the fractional sample position inside it (computed in
    // single precision, as the stored tiles were cut).
    KVElevationTile tileForLatitudeAndLongitude(double latitude, double longitude) const;

    // "KVElevationTileSet: srtm3 (3.00.1) tileSize:40,40"
    std::string description() const;

private:
    int32_t tileSetId_;
    std::string name_;
    float resolution_;
    int32_t accuracy_;
    int32_t tileWidth_;
    int32_t tileHeight_;
    platform::Value availableForRegion_;
};
