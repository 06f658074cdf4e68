/*
 * Identifies one elevation tile by its set and x/y numbers, and turns a position inside it into
 * the byte offset of a stored sample. A position past the tile's edge is first carried into the
 * neighbour by fixTileAfterTileIndexChange; sampleByteOffset refuses one still outside.
 */
#include "framework/elevation/KVElevationTile.h"

#include <cmath>
#include <cstdio>

#include "framework/elevation/KVElevationTileSet.h"

KVElevationTile::KVElevationTile(std::shared_ptr<const KVElevationTileSet> tileSet, int32_t tileX, int32_t tileY)
    : x_(tileX), y_(tileY), tileSet_(std::move(tileSet)) {}

bool KVElevationTile::isEqualToTile(const KVElevationTile& other) const {
    if (this == &other) return true;
    // A tile without a set counts as set -1, so two such tiles with equal numbers are equal. The
    // position inside the tile is not compared.
    const int32_t a = tileSet_ ? tileSet_->tileSetId() : -1;
    const int32_t b = other.tileSet_ ? other.tileSet_->tileSetId() : -1;
    return x_ == other.x_ && y_ == other.y_ && a == b;
}

std::string KVElevationTile::downloadURL(const std::string& baseUrl) const {
    std::string base = baseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/" + (tileSet_ ? tileSet_->name() : std::string()) + "/" + std::to_string(x_) + "/" +
           std::to_string(y_);
}

void KVElevationTile::fixTileAfterTileIndexChange() {
    if (!tileSet_) return;
    const float w = static_cast<float>(tileSet_->tileWidth());
    const float h = static_cast<float>(tileSet_->tileHeight());
    // With a width of 100, index 100.4 becomes 0.4 in tile x + 1. Each axis moves by one tile at
    // most.
    if (tileIndexX_ >= w) {
        x_ += 1;
        tileIndexX_ -= w;
    }
    if (tileIndexY_ >= h) {
        y_ += 1;
        tileIndexY_ -= h;
    }
}

std::size_t KVElevationTile::sampleByteOffset() const {
    const int32_t w = tileSet_->tileWidth(), h = tileSet_->tileHeight();
    const int32_t ix = static_cast<int32_t>(tileIndexX_);
    const int32_t iy = static_cast<int32_t>(tileIndexY_);
    if (ix < 0 || ix >= w || iy < 0 || iy >= h) return kNoSample;
    // Index y counts northward from the tile's southern edge in both hemispheres, and the
    // stored rows run north to south, so one rule serves every tile.
    const int32_t row = h - iy - 1;
    // Samples take two bytes. With w = 4, h = 3, ix = 1 and iy = 0, the row is 2 and the offset 2
    // * (2 * 4 + 1) = 18.
    return static_cast<std::size_t>(2 * (row * w + ix));
}

std::string KVElevationTile::description() const {
    char buf[256];
    std::snprintf(buf, sizeof buf, "KVElevationTile: %s@%d,%d - %.2f,%.2f",
                  tileSet_ ? tileSet_->name().c_str() : "", x_, y_, tileIndexX_, tileIndexY_);
    return buf;
}
