#pragma once
// One map tile of the offline download: column x (growing east), row y (growing south) and
// zoom level of the slippy-map numbering, with the address it is fetched from. The numbering
// and the 64-bit key of the offline tile database live here too.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/TileLoader.h"

class KVMapTile {
public:
    // The projection's edges: latitudes beyond are taken as on them.
    static constexpr double kMaxLatitude = 85.0511;

    KVMapTile(std::int32_t x, std::int32_t y, std::int32_t zoom) : x_(x), y_(y), zoom_(zoom) {}
    static std::shared_ptr<KVMapTile> mapTileWithXYAndZoom(std::int32_t x, std::int32_t y, std::int32_t zoom) {
        return std::make_shared<KVMapTile>(x, y, zoom);
    }

    std::int32_t x() const { return x_; }
    std::int32_t y() const { return y_; }
    std::int32_t zoom() const { return zoom_; }
    const std::string& tileUrl() const { return tileUrl_; }
    void setTileUrl(std::string url) { tileUrl_ = std::move(url); }
    // As the tile loader and tile sources number it.
    platform::TileKey tileKey() const { return {zoom_, x_, y_}; }
    // "MapTile: (x,y)@zoom".
    std::string description() const;

    // The tile that holds a longitude or latitude at a zoom level: floored, within 0 .. 2^z - 1.
    static std::int32_t columnForLongitude(double longitude, std::int32_t zoom);
    static std::int32_t rowForLatitude(double latitude, std::int32_t zoom);
    // The database key: zoom in the top 8 bits, then 28 bits of x, then 28 bits of y.
    static std::int64_t keyFor(std::int32_t x, std::int32_t y, std::int32_t zoom);
    std::int64_t key() const { return keyFor(x_, y_, zoom_); }

private:
    std::int32_t x_, y_, zoom_;
    std::string tileUrl_;
};
