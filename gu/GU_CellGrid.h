// A small rectangular grid of one-byte cell states: runs of equal cells
// along a row, and a scanline seed fill that gives a whole 4-connected
// region of empty (zero) cells one value. The trimmed-surface tessellation
// marks its parameter cells with it (0 open, 1 crossed by a trim curve,
// 2 inside, 3 outside).
#pragma once

#include <cstddef>
#include <vector>

class GU_CellGrid {
public:
    // width x height cells, all 0. Negative sizes count as 0; the caller
    // bounds the size before asking (the cells are width x height bytes).
    GU_CellGrid(int width, int height);
    ~GU_CellGrid();
    GU_CellGrid(const GU_CellGrid &) = delete;
    GU_CellGrid &operator=(const GU_CellGrid &) = delete;

    int getWidth() const { return myWidth; }
    int getHeight() const { return myHeight; }
    // The cell (row, col); 0 outside the grid.
    char get(int row, int col) const
    {
        return inside(row, col) ? myCells[size_t(row) * size_t(myWidth) + size_t(col)] : 0;
    }
    void set(int row, int col, char value)
    {
        if (inside(row, col))
            myCells[size_t(row) * size_t(myWidth) + size_t(col)] = value;
    }

    // The number of consecutive cells of the row from col on (towards
    // higher columns) equal to cell (row, col), itself included: at least
    // 1, at most width - col; 0 outside the grid.
    int runLength(int row, int col) const;
    // Sets every empty cell of the 4-connected region of empty cells that
    // holds (row, col) to value. Nothing happens for value 0, a cell
    // outside the grid or a cell that is not empty. The work stack is
    // asked of the memory budget as it grows (a region of many runs may
    // hold many more spans than it has cells in a row): answers 0 when the
    // budget refused it, the fill then ending with part of the region (or
    // none of it) filled and the rest still empty; 1 otherwise.
    int fill(int row, int col, char value);

private:
    bool inside(int row, int col) const
    {
        return row >= 0 && row < myHeight && col >= 0 && col < myWidth;
    }

    int myWidth;
    int myHeight;
    std::vector<char> myCells;
};
