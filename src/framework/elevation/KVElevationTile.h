#pragma once
// A tile of a tile set: column x counted eastward from longitude 0, row y counted northward
// from the equator (negative west and south), and a sample position inside it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class KVElevationTileSet;

class KVElevationTile {
public:
    KVElevationTile() = default;
    KVElevationTile(std::shared_ptr<const KVElevationTileSet> tileSet, int32_t tileX, int32_t tileY);

    int32_t x() const { return x_; }
    int32_t y() const { return y_; }
    void setX(int32_t v) { x_ = v; }
    void setY(int32_t v) { y_ = v; }
    float tileIndexX() const { return tileIndexX_; }
    float tileIndexY() const { return tileIndexY_; }
    void setTileIndexX(float v) { tileIndexX_ = v; }
    void setTileIndexY(float v) { tileIndexY_ = v; }
    const std::shared_ptr<const KVElevationTileSet>& tileSet() const { return tileSet_; }

    // Same x, y and tile set id (the sample position does not matter).
    bool isEqualToTile(const KVElevationTile& other) const;

    // The relay's address of this tile below baseUrl: "<base>/<set name>/<x>/<y>".
    std::string downloadURL(const std::string& baseUrl) const;

    // An index at or beyond the width (height) moves to the first column (row) of the next
    // tile east (north).
    void fixTileAfterTileIndexChange();

    // Byte offset of the sample at the whole indices of this tile in the stored tile, whose
    // rows run from north to south: row = height - 1 - index y, in both hemispheres.
    // kNoSample when the indices lie outside the tile.
    std::size_t sampleByteOffset() const;
    static constexpr std::size_t kNoSample = static_cast<std::size_t>(-1);

    // "KVElevationTile: srtm3@491,1446 - 7.00,12.60"
    std::string description() const;

private:
    int32_t x_ = 0;
    int32_t y_ = 0;
    float tileIndexX_ = 0;
    float tileIndexY_ = 0;
    std::shared_ptr<const KVElevationTileSet> tileSet_;
};
