#pragma once
// A row's address in a table or an item's in a collection: section, then row.
#include <compare>
#include <string>

namespace ui {

struct IndexPath {
    int section = 0;
    int row = 0;
    static IndexPath forRow(int row, int section) { return {section, row}; }
    int item() const { return row; }
    auto operator<=>(const IndexPath&) const = default;
    std::string describe() const { return "[" + std::to_string(section) + "," + std::to_string(row) + "]"; }
};

}  // namespace ui
