#include "ui/UI_HitIndex.h"

#include "ui/UI_Event.h"
#include "ui/UI_Feel.h"

#include <algorithm>
#include <climits>
#include <cmath>

void UI_HitIndex::build(UI_Feel &parent)
{
    const int n = parent.getChildCount();
    myRects.assign(size_t(n), Rect{0, 0, 0, 0});
    myAlways.clear();
    long long bx0 = LLONG_MAX, by0 = LLONG_MAX, bx1 = LLONG_MIN,
              by1 = LLONG_MIN;
    int indexed = 0;
    for (int i = 0; i < n; i++)
    {
        UI_Feel *c = parent.getChild(i);
        if (c->hitsOutsideRect())
        {
            myAlways.push_back(i);
            continue;
        }
        const int w = c->getWidth(), h = c->getHeight();
        // An empty rectangle holds no point: the child is never asked.
        if (w <= 0 || h <= 0)
            continue;
        Rect &r = myRects[size_t(i)];
        r.x0 = c->getX();
        r.y0 = c->getY();
        r.x1 = int(std::min<long long>(INT_MAX, (long long)r.x0 + w));
        r.y1 = int(std::min<long long>(INT_MAX, (long long)r.y0 + h));
        bx0 = std::min<long long>(bx0, r.x0);
        by0 = std::min<long long>(by0, r.y0);
        bx1 = std::max<long long>(bx1, r.x1);
        by1 = std::max<long long>(by1, r.y1);
        indexed++;
    }
    myCols = myRows = 0;
    myCellStart.assign(1, 0);
    myCellChildren.clear();
    if (indexed > 0)
    {
        // About one cell per child over the children's bounds.
        const int side = std::max(1, int(std::ceil(std::sqrt(double(indexed)))));
        const long long bw = bx1 - bx0, bh = by1 - by0;
        const long long cw = std::max(1LL, (bw + side - 1) / side);
        const long long ch = std::max(1LL, (bh + side - 1) / side);
        myX0 = int(bx0);
        myY0 = int(by0);
        myCellW = int(std::min<long long>(INT_MAX, cw));
        myCellH = int(std::min<long long>(INT_MAX, ch));
        myCols = int((bw + cw - 1) / cw);
        myRows = int((bh + ch - 1) / ch);
        const int cells = myCols * myRows;
        // A child over many cells (a background behind the others) is
        // asked at every point instead of being listed in each cell.
        const long long maxSpan = std::max(4, cells / 8);
        myCellCount.assign(size_t(cells), 0);
        for (int pass = 0; pass < 2; pass++)
        {
            for (int i = 0; i < n; i++)
            {
                const Rect &r = myRects[size_t(i)];
                if (r.x1 <= r.x0)
                    continue;
                const int cx0 = int((r.x0 - bx0) / cw);
                const int cy0 = int((r.y0 - by0) / ch);
                const int cx1 = int((r.x1 - 1 - bx0) / cw);
                const int cy1 = int((r.y1 - 1 - by0) / ch);
                if ((long long)(cx1 - cx0 + 1) * (cy1 - cy0 + 1) > maxSpan)
                {
                    if (pass == 0)
                        myAlways.push_back(i);
                    continue;
                }
                for (int cy = cy0; cy <= cy1; cy++)
                    for (int cx = cx0; cx <= cx1; cx++)
                    {
                        const size_t cell = size_t(cy * myCols + cx);
                        if (pass == 0)
                            myCellCount[cell]++;
                        else
                            myCellChildren[size_t(
                                myCellStart[cell + 1]++)] = i;
                    }
            }
            if (pass == 0)
            {
                // Offsets; the second pass advances each cell's start by
                // one per child, then the starts are moved back.
                myCellStart.assign(size_t(cells) + 2, 0);
                for (int k = 0; k < cells; k++)
                    myCellStart[size_t(k) + 2] =
                        myCellStart[size_t(k) + 1] + myCellCount[size_t(k)];
                myCellChildren.assign(size_t(myCellStart[size_t(cells) + 1]),
                                      0);
            }
        }
        myCellStart.pop_back();
        // Children over many cells joined the list in any order.
        std::sort(myAlways.begin(), myAlways.end());
    }
    myChildCount = n;
    // Rectangles made while reading them counted as changes: the grid
    // holds for the count as it is now.
    myStamp = UI_Object::getTreeStamp();
}

UI_Feel *UI_HitIndex::find(UI_Feel &parent, UI_Event *event)
{
    if (myChildCount != parent.getChildCount() ||
        myStamp != UI_Object::getTreeStamp())
        build(parent);
    const int x = event->state.x, y = event->state.y;
    int from = 0, to = 0;
    if (myCols > 0 && x >= myX0 && y >= myY0)
    {
        const long long cx = ((long long)x - myX0) / myCellW;
        const long long cy = ((long long)y - myY0) / myCellH;
        if (cx < myCols && cy < myRows)
        {
            const size_t cell = size_t(cy * myCols + cx);
            from = myCellStart[cell];
            to = myCellStart[cell + 1];
        }
    }
    // The cell's children and those asked everywhere, merged in child
    // order.
    size_t a = 0;
    while (a < myAlways.size() || from < to)
    {
        int i;
        if (from < to &&
            (a >= myAlways.size() || myCellChildren[size_t(from)] < myAlways[a]))
        {
            i = myCellChildren[size_t(from++)];
            const Rect &r = myRects[size_t(i)];
            if (x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1)
                continue;
        }
        else
            i = myAlways[a++];
        if (i >= parent.getChildCount())
            break;
        if (UI_Feel *f = parent.getChild(i)->findFeelAt(event))
            return f;
    }
    return nullptr;
}
