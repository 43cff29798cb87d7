// The cell grid: runs along rows, and the scanline seed fill against
// scikit-image's flood fill (tests/gu/cellgrid_ref.py) on shaped and random
// grids.
#include "gu/GU_CellGrid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"

namespace {

// A grid from rows of characters: '.' empty, a digit that value.
void load(GU_CellGrid &g, const std::vector<std::string> &rows)
{
    // Row and column come straight from the string indices, and load never sizes the grid, so the
    // caller must have made it as wide and tall as the strings.
    for (int r = 0; r < int(rows.size()); r++)
        for (int c = 0; c < int(rows[size_t(r)].size()); c++) {
            const char ch = rows[size_t(r)][size_t(c)];
            // Subtracting '0' stores the digit's value: '2' becomes 2, not its character code.
            g.set(r, c, ch == '.' ? 0 : char(ch - '0'));
        }
}

// Undoes load for the values 0 to 9. The newline after each row makes a wrong width or height show
// up as a difference too.
std::string dump(const GU_CellGrid &g)
{
    std::string s;
    for (int r = 0; r < g.getHeight(); r++) {
        for (int c = 0; c < g.getWidth(); c++)
            s += g.get(r, c) ? char('0' + g.get(r, c)) : '.';
        s += "\n";
    }
    return s;
}

TEST(GU_CellGridTest, FillsOnlyTheSeedsFourConnectedRegion)
{
    struct Case {
        const char *name;
        std::vector<std::string> rows;
        int row, col;
        char value;
        std::vector<std::string> want;
    } cases[] = {
        {"value 0 changes nothing", {"...", "...", "..."}, 1, 1, 0,
         {"...", "...", "..."}},
        {"seed on a full cell", {"...", ".1.", "..."}, 1, 1, 2,
         {"...", ".1.", "..."}},
        {"seed outside", {"..", ".."}, 2, 0, 2, {"..", ".."}},
        {"corners do not join", {"..1..", "..1..", "111..", ".....", "....."},
         0, 0, 2, {"221..", "221..", "111..", ".....", "....."}},
        {"around a closed box: down, across and up the other side",
         {".1111.", ".1..1.", ".1..1.", ".1111.", "......"}, 0, 0, 3,
         {"311113", "31..13", "31..13", "311113", "333333"}},
        {"a U opening upwards, seeded in one arm",
         {"1.11.1", "1.11.1", "1....1", "111111"}, 0, 1, 2,
         {"121121", "121121", "122221", "111111"}},
        {"around an obstacle: down, across and up again",
         {".1.", ".1.", "..."}, 0, 0, 2, {"212", "212", "222"}},
        {"bounded by the grid's edges", {"....", "....", "...."}, 1, 2, 4,
         {"4444", "4444", "4444"}},
        {"a spiral",
         {"......", "11111.", ".....1", ".111.1", ".1...1", ".11111"}, 4, 2,
         5, {"......", "11111.", "555551", "511151", "515551", "511111"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor takes the width first, while set, get and fill take the row first. The
        // first string gives the width, so a case needs at least one row and rows of equal length.
        GU_CellGrid g(int(c.rows[0].size()), int(c.rows.size()));
        load(g, c.rows);
        g.fill(c.row, c.col, c.value);
        std::string want;
        for (const std::string &r : c.want)
            want += r + "\n";
        EXPECT_EQ(dump(g), want);
    }
}

TEST(GU_CellGridTest, RunLengths)
{
    GU_CellGrid g(6, 2);
    load(g, {"112222", "......"});
    // The run is counted rightwards from the given cell, not over the whole stretch it lies in:
    // columns 0 and 1 both hold 1, yet column 1 answers 1.
    EXPECT_EQ(g.runLength(0, 0), 2);
    EXPECT_EQ(g.runLength(0, 1), 1);
    EXPECT_EQ(g.runLength(0, 2), 4);
    EXPECT_EQ(g.runLength(0, 5), 1);
    // Empty cells form runs as well: columns 3, 4 and 5 give 3.
    EXPECT_EQ(g.runLength(1, 3), 3);
    // Row 2 and column 6 each lie one past the end, where the answer is 0.
    EXPECT_EQ(g.runLength(2, 0), 0);
    EXPECT_EQ(g.runLength(0, 6), 0);
    // A negative width counts as 0, and a fill on such a grid has to return without a cell to
    // start from.
    GU_CellGrid none(-3, 4);
    EXPECT_EQ(none.getWidth(), 0);
    none.fill(0, 0, 1);
}

// A comb: row 0 open, below it teeth one column wide between walls. The
// fill of row 0 leaves a span for every tooth on its stack before it goes
// down any: thousands of spans for a grid of three rows.
TEST(GU_CellGridTest, TheWorkStackAsksTheMemoryBudget)
{
    // With 2001 teeth w is 4001: the even columns 0 to 4000 are teeth and the odd ones between
    // them walls.
    const int teeth = 2001, w = 2 * teeth - 1, h = 3;
    auto comb = [&](GU_CellGrid &g) {
        for (int r = 1; r < h; r++)
            for (int c = 1; c < w; c += 2)
                g.set(r, c, 1);
    };
    // The limit is shared by the whole process, so it is set back to 0 however the test is left;
    // otherwise the last case's single byte would bind later tests.
    struct MemoryLimitGuard {
        ~MemoryLimitGuard() { UT_MemoryBudget::setLimit(0); }
    } guard;
    const int64_t start = UT_MemoryBudget::getHeld();
    struct Case {
        const char *name;
        // At four 4-byte ints a span, 1024 bytes hold at most 64 spans, far fewer than the 2001
        // teeth.
        int64_t room;  // bytes the budget has left
        int answer;
        bool seedFilled, allFilled;
    } cases[] = {
        {"room enough", int64_t(64) << 20, 1, true, true},
        {"room for a few spans", 1024, 0, true, false},
        {"no room", 1, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_CellGrid g(w, h);
        comb(g);
        // The limit is a total, so whatever was held before the test is added to the case's room.
        UT_MemoryBudget::setLimit(start + c.room);
        // Without the reset, the first case's peak of at least 32016 bytes would be measured
        // against the 1024 of the next.
        UT_MemoryBudget::resetPeakHeld();
        EXPECT_EQ(g.fill(0, 0, 2), c.answer);
        const int64_t peak = UT_MemoryBudget::getPeakHeld() - start;
        EXPECT_LE(peak, c.room);
        // A span for each tooth (the row below; four ints each) was held
        // at once.
        if (c.allFilled) {
            EXPECT_GE(peak, int64_t(teeth * 4 * sizeof(int)));
        }
        // The grid is still alive here, so this shows that fill gives back all it took, also when
        // it was refused.
        EXPECT_EQ(UT_MemoryBudget::getHeld(), start);
        // Filled cells take the value; the walls keep theirs and the cells
        // the fill did not reach stay empty.
        int open = 0;
        for (int r = 0; r < h; r++)
            for (int col = 0; col < w; col++) {
                const char v = g.get(r, col);
                const bool wall = r > 0 && col % 2 == 1;
                EXPECT_EQ(v, wall ? 1 : v) << r << "," << col;
                if (!wall) {
                    EXPECT_TRUE(v == 0 || v == 2) << r << "," << col;
                    open += v == 0;
                }
            }
        EXPECT_EQ(g.get(0, 0) == 2, c.seedFilled);
        EXPECT_EQ(open == 0, c.allFilled);
        if (c.seedFilled) {
            // The seed's whole row is one span, so it is filled from end to end even when the fill
            // stops early.
            EXPECT_EQ(g.runLength(0, 0), w);
        }
    }
}

// Random grids (about a third of the cells full) filled from random seeds
// equal scikit-image's 4-connected flood fill.
TEST(GU_CellGridTest, RandomGridsMatchAFloodFill)
{
    // A fixed start gives the same 60 grids on each run, so the k in a failure's trace names a
    // grid that can be made again.
    unsigned state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so bits 16 to 30 are used, giving 0 to
        // 32767.
        return (state >> 16) & 0x7fff;
    };
    struct Grid {
        int w, h, row, col;
        char value;
        std::vector<char> cells;
    };
    // The grids are kept so that one run of the script can answer for all of them.
    std::vector<Grid> grids;
    std::ostringstream in;
    for (int k = 0; k < 60; k++) {
        Grid gd;
        gd.w = 1 + int(next() % 40);
        gd.h = 1 + int(next() % 30);
        gd.row = int(next() % unsigned(gd.h));
        gd.col = int(next() % unsigned(gd.w));
        // The value is 1 to 3 and full cells hold 1 or 2, so a fill may use the value of its own
        // walls.
        gd.value = char(1 + next() % 3);
        in << "grid " << gd.w << " " << gd.h << " " << gd.row << " " << gd.col
           << " " << int(gd.value) << "\n";
        for (int r = 0; r < gd.h; r++) {
            for (int c = 0; c < gd.w; c++) {
                // A full cell takes two draws and an empty one a single draw, so changing any draw
                // changes all that follow.
                const char v = next() % 3 == 0 ? char(1 + next() % 2) : 0;
                gd.cells.push_back(v);
                in << int(v) << (c + 1 < gd.w ? " " : "\n");
            }
        }
        grids.push_back(gd);
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("grids.txt"), in.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/cellgrid_ref.py' '" +
                                     dir.file("grids.txt") + "'",
                                 &out),
              0);
    std::istringstream lines(out);
    for (size_t k = 0; k < grids.size(); k++) {
        SCOPED_TRACE(k);
        const Grid &gd = grids[k];
        GU_CellGrid g(gd.w, gd.h);
        for (int r = 0; r < gd.h; r++)
            for (int c = 0; c < gd.w; c++)
                g.set(r, c, gd.cells[size_t(r * gd.w + c)]);
        g.fill(gd.row, gd.col, gd.value);
        std::string line;
        // The script's lines are matched to the grids by order alone, one line for each grid with
        // its cells row by row.
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream want(line);
        for (int r = 0; r < gd.h; r++)
            for (int c = 0; c < gd.w; c++) {
                // If the line runs out of numbers v stays -1, which no cell holds, so short output
                // fails instead of passing as empty cells.
                int v = -1;
                want >> v;
                ASSERT_EQ(int(g.get(r, c)), v) << r << " " << c;
            }
    }
}

} // namespace
