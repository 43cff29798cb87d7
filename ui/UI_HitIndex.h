// The children of a container under a point, found through a grid over
// their pixel rectangles: a lookup tests only the children whose
// rectangle covers the point's cell (and those that may answer outside
// their rectangle), in child order, so that the first child that answers
// is the one a walk over all children finds. The grid is made again when
// the trees' change count (UI_Object::getTreeStamp) moved since it was
// made; open and enabled states are asked at every lookup.
#pragma once

#include <stdint.h>
#include <vector>

class UI_Feel;
class UI_Event;

class UI_HitIndex
{
public:
    // Below this many children the container walks them all.
    static const int theMinChildren = 16;

    // The first child whose findFeelAt answers for the event's position
    // (in the container's own pixels), that answer; null when none does.
    UI_Feel *find(UI_Feel &parent, UI_Event *event);

private:
    struct Rect
    {
        int x0, y0, x1, y1; // half-open: [x0, x1) x [y0, y1)
    };
    void build(UI_Feel &parent);

    std::vector<Rect> myRects;           // one per child, child order
    std::vector<int> myAlways;           // children asked at any point
    std::vector<int> myCellStart;        // myCols * myRows + 1 offsets
    std::vector<int> myCellChildren;     // ascending child numbers per cell
    std::vector<int> myCellCount;        // build scratch, kept for reuse
    int myX0 = 0, myY0 = 0, myCellW = 1, myCellH = 1;
    int myCols = 0, myRows = 0;
    int myChildCount = -1;
    uint64_t myStamp = 0;
};
