#pragma once
// A slot of the live-value grid, or for the gear button a grid-line crossing (the top-left
// corner of the slot with that index): column first (0 = left), row second (0 = top).
#include <cstdint>

struct KVDataGridPosition {
    std::int32_t column = 0;
    std::int32_t row = 0;
    friend bool operator==(const KVDataGridPosition&, const KVDataGridPosition&) = default;
};

// Corner codes of a cell's rounded and concave corner lists.
enum KVDataCorner : int {
    kDataCornerTopLeft = 1,
    kDataCornerTopRight = 2,
    kDataCornerBottomRight = 3,
    kDataCornerBottomLeft = 4,
};
