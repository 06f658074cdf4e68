/*
 * Sorts a row into one of four places by comparing its index with both ends of the section.
 */
#include "app/styling/Tables.h"

int Tables::cellTypeForRowWithNumberOfRows(int row, int numberOfRows) {
    // Row 0 of 1 is also the last row, so this test has to come before the bottom one.
    if (row == 0) return numberOfRows == 1 ? CellTypeTopBottom : CellTypeTop;
    return row == numberOfRows - 1 ? CellTypeBottom : CellTypeMiddle;
}
