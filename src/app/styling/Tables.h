#pragma once
// Where a row stands in its section, which picks the grouped-table cell images.
class Tables {
public:
    enum CellType { CellTypeTop = 0, CellTypeMiddle = 1, CellTypeBottom = 2, CellTypeTopBottom = 3 };
    static int cellTypeForRowWithNumberOfRows(int row, int numberOfRows);
};
