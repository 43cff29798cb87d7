// Containers that change how the pointer reaches their area: the resizer,
// whose edges and corners the user drags to resize it and which the middle
// button moves as a whole, and the pass-through feel, whose empty area lets
// events fall to what lies beneath.
#pragma once

#include "ui/UI_Feel.h"

class RE_Cursor;

// Bits of the resizer's own flag word.
enum UI_ResizerBit : uint32_t
{
    UI_RESIZE_WIDTH = 0x1,     // the width follows the drag
    UI_RESIZE_HEIGHT = 0x2,    // the height follows the drag
    UI_RESIZE_LEFT = 0x4,      // the left edge moves (x moves too)
    UI_RESIZE_BOTTOM = 0x8,    // the bottom edge moves (y moves too)
    UI_RESIZE_ALLOW_H = 0x10,  // horizontal resizing allowed
    UI_RESIZE_ALLOW_V = 0x20,  // vertical resizing allowed
    UI_RESIZE_IN_PARENT = 0x40 // kept inside the parent
};
static_assert(UI_RESIZE_ALLOW_H == 0x10 && UI_RESIZE_IN_PARENT == 0x40,
              "resizer bits keep their stored values");

// The edge zone of a resizer with a margin of m pixels (4 when 0).
int UIresizerEdgeZone(int marginPixels);

// Where a local point (dx, dy) falls on a w by h resizer with edge zone e
// and the allowed directions: the cursor name for its zone, or null when
// the resizer does not take the point itself.
const char *UIresizerZone(int dx, int dy, int w, int h, int e, int allowH,
                          int allowV);

class UI_Resizer : public UI_Feel
{
public:
    UI_Resizer();

    const char *className() const override { return "UI_Resizer"; }

    // Sets which directions may be resized; the stretch stays as it was.
    void setStretch(int horizontal, int vertical) override;
    UI_Feel *findFeelAt(UI_Event *event) override;
    void beginLocate(UI_Event *event) override;
    void endLocate(UI_Event *event) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void dragEntered(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;

    uint32_t getResizeBits() const { return myBits; }
    void setResizeBits(uint32_t bits) { myBits = bits; }
    RE_Cursor *getResizeCursor() const { return myCursor; }

private:
    int edgeZone();
    void resizeDrag(UI_Event *event, int phase);
    // One axis of an edge drag: the new size in units.
    static float resizeAxis(int pointer, int &last, int pixels, int minimum,
                            bool nearEdge, float ppu, float &position);

    RE_Cursor *myCursor;
    int myLastX, myLastY;
    uint32_t myBits;
};

class UI_PassThroughFeel : public UI_Feel
{
public:
    UI_PassThroughFeel(UI_Look *look = nullptr, float width = -1,
                       float height = -1);

    // Only the children are hit; the empty area answers nothing.
    UI_Feel *findFeelAt(UI_Event *event) override;
};
