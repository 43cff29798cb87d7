#include "gu/GU_CellGrid.h"

#include "util/UT_Budget.h"

#include <cstdint>

namespace {

// A span of the fill's work stack: columns x0 .. x1 of row y, and the rows
// next to it still to scan (bit 1: y - 1, bit 2: y + 1).
struct GU_FillSpan {
    int x0, x1, y, directions;
};

const int theScanUp = 1;
const int theScanDown = 2;
// The spans the work stack has room for at first.
const size_t theFirstRoom = 10;

} // namespace

GU_CellGrid::GU_CellGrid(int width, int height)
    : myWidth(width > 0 && height > 0 ? width : 0),
      myHeight(width > 0 && height > 0 ? height : 0),
      myCells(size_t(myWidth) * size_t(myHeight), 0)
{
}

GU_CellGrid::~GU_CellGrid() {}

int GU_CellGrid::runLength(int row, int col) const
{
    if (!inside(row, col))
        return 0;
    const char *r = &myCells[size_t(row) * size_t(myWidth)];
    const char v = r[col];
    int c = col + 1;
    while (c < myWidth && r[c] == v)
        c++;
    return c - col;
}

int GU_CellGrid::fill(int row, int col, char value)
{
    if (value == 0 || !inside(row, col) || get(row, col) != 0)
        return 1;
    std::vector<GU_FillSpan> stack;
    // The stack's bytes count against the memory budget while the fill
    // runs; each growth is asked first. Its room doubles when full rather
    // than growing by a few spans: a synth's grid may leave millions of
    // spans waiting, which a small fixed growth would copy over and over.
    UT_HeldBytes held;
    bool refused = false;
    auto push = [&](const GU_FillSpan &span) {
        if (refused)
            return;
        if (stack.size() == stack.capacity()) {
            const size_t room = stack.capacity() ? 2 * stack.capacity() : theFirstRoom;
            const size_t grows = (room - stack.capacity()) * sizeof(GU_FillSpan);
            if (!UT_MemoryBudget::allows(double(grows))) {
                refused = true;
                return;
            }
            stack.reserve(room);
            held.set(int64_t(stack.capacity() * sizeof(GU_FillSpan)));
        }
        stack.push_back(span);
    };
    push({col, col, row, theScanUp | theScanDown});
    // Pushes the scans of columns a .. b on the rows above and below, in
    // the directions wanted.
    auto pushAround = [&push](int a, int b, int y, int wanted) {
        if (wanted & theScanUp)
            push({a, b, y - 1, theScanUp});
        if (wanted & theScanDown)
            push({a, b, y + 1, theScanDown});
    };
    while (!stack.empty() && !refused) {
        const GU_FillSpan span = stack.back();
        stack.pop_back();
        const int x0 = span.x0, x1 = span.x1, y = span.y, d = span.directions;
        if (y < 0 || y >= myHeight || x0 < 0 || x1 >= myWidth)
            continue;
        char *r = &myCells[size_t(y) * size_t(myWidth)];
        int s, c;
        if (r[x0] != 0) {
            // No extension to the left: the first empty cell of the span.
            c = x0 + 1;
            while (c <= x1 && r[c] != 0)
                c++;
            if (c > x1)
                continue;
            s = c;
        } else {
            s = x0;
            while (s > 0 && r[s - 1] == 0)
                s--;
            if (s < x0)
                // Beyond the parent span: scanned where the span does not.
                pushAround(s, x0 - 1, y, ~d);
            c = x0;
        }
        for (;;) {
            while (c < myWidth && r[c] == 0)
                c++;
            for (int k = s; k < c; k++)
                r[k] = value;
            pushAround(s, c - 1, y, d);
            if (c - 1 > x1)
                pushAround(x1 + 1, c - 1, y, ~d);
            while (c <= x1 && r[c] != 0)
                c++;
            if (c > x1)
                break;
            s = c;
        }
    }
    return refused ? 0 : 1;
}
