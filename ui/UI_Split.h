// Dividers: the split bar, a thin child between two siblings of a stacking
// parent whose drag moves the boundary between them, and the split parent,
// a two-child container with a bar in the gap that keeps its position as a
// fraction of the container, can swap its children from a grip and turn its
// arrangement by 90 degrees with an Alt-click.
#pragma once

#include "ui/UI_Feel.h"
#include "util/UT_Color.h"

#include <climits>
#include <memory>

class RE_Cursor;

// The named cursor of the render the toolkit draws with (a cursor object
// that loads its file on first use without a render).
RE_Cursor *UIfindCursor(const char *name);

class UI_Split : public UI_Feel
{
public:
    UI_Split(UI_Look *look = nullptr, float width = -1, float height = -1);

    const char *className() const override { return "UI_Split"; }

    // The siblings before and after the bar in the parent's list; 1 when
    // both exist. Otherwise an error is reported (a bar without a parent
    // answers 0 silently).
    int getSiblings(UI_Feel **previous, UI_Feel **next);
    // The previous sibling's share of the two sizes along the axis.
    float getFraction();
    void setFraction(float f);
    // Moves the boundary by whole pixels (up or right for positive ones).
    void moveBy(int vertical, int pixels);

    UI_Feel *findFeelAt(UI_Event *event) override;
    // A bar shorter than its grip zones answers beside its rectangle.
    int hitsOutsideRect() const override { return 1; }
    void beginLocate(UI_Event *event) override;
    void endLocate(UI_Event *event) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void dragEntered(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;

    int getLastX() const { return myLastX; }
    int getLastY() const { return myLastY; }

private:
    // The parent stacks its children from top to bottom.
    int isVertical() const;
    void dragTo(UI_Event *event, int phase);

    int myLastX, myLastY;
};

// Bits of the split parent's own flag word.
enum UI_SplitParentBit : uint32_t
{
    UI_SPLIT_BAND_SHOWN = 0x1,   // a band is on the screen
    UI_SPLIT_STEP_PENDING = 0x2, // a drag step waits to be drawn
    UI_SPLIT_ALT_FLIPS = 0x4,    // Alt-click turns the arrangement
    UI_SPLIT_GRIP = 0x8,         // the bar shows a grip that swaps
    UI_SPLIT_DRAGGABLE = 0x10,   // the bar reacts to the pointer
    UI_SPLIT_OVER_GRIP = 0x20,   // the pointer is over the grip
    UI_SPLIT_BAR_COLOR = 0x40,   // the bar has its own colour
    UI_SPLIT_OVERLAY_BAND = 0x80 // the band is drawn in the overlay, not XOR
};
static_assert(UI_SPLIT_DRAGGABLE == 0x10 && UI_SPLIT_OVERLAY_BAND == 0x80,
              "split parent bits keep their stored values");

// What the split parent's notify value announces.
enum UI_SplitAction
{
    UI_SPLIT_FLIPPED = 0,
    UI_SPLIT_SWAPPED = 1,
    UI_SPLIT_MOVED = 2
};

class UI_SplitParent : public UI_Feel
{
public:
    // A bar position not yet known.
    static constexpr int theUnset = INT_MIN;

    UI_SplitParent(UI_Look *look = nullptr, float width = -1,
                   float height = -1);
    ~UI_SplitParent() override;

    const char *className() const override { return "UI_SplitParent"; }

    // which: 0 Alt flips, 1 grip, 2 draggable.
    void setSplitFlag(int which, int on);
    int getSplitFlag(int which) const;
    uint32_t getSplitBits() const { return myBits; }
    // 1: the band is drawn in the full-screen overlay (the default); 0: it
    // is XORed into the window.
    void setBandByRedraw(int on);
    void setNotifyValue(UI_Value *v);
    void setBarColor(const UT_Color &c);
    float getFraction() const { return myFraction; }
    // Taken only strictly between 0 and 1.
    void setFraction(float f);
    void resetSplit();
    int getChildren(UI_Feel **first, UI_Feel **second, int computeMinima);

    int getSplitPos() const { return mySplitPos; }
    int getDrawnPos() const { return myDrawnPos; }
    int getPressMode() const { return myPressMode; }
    int getMinFirst() const { return myMinFirst; }
    int getMinSecond() const { return myMinSecond; }
    const UT_Color *getBandColor() const { return myBandColor.get(); }

    int appendChild(UI_Feel *c) override;
    int removeChild(UI_Feel *c) override;
    void layout(RE_OGLRender *r) override;
    UI_Feel *findFeelAt(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;
    // A drag step drawn in place moves the band alone; any other drawing
    // (the window's, or a pass that took this one over) draws the panes too.
    void redrawInPlace() override;
    void doClose() override;
    void objectDeleted(UI_Object *gone) override;
    void beginLocate(UI_Event *event) override;
    void endLocate(UI_Event *event) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void dragLeft(UI_Event *event) override;
    void dragEntered(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;

    // Turns every open, enabled split parent of the subtree (this one
    // included) between vertical and horizontal.
    void flipOrientation();
    void swapChildren();

private:
    int isVertical() const { return getLayoutType() & UI_LAYOUT_VERTICAL; }
    // The container's pixel length along the axis.
    int axisLength();
    void limits(int *lo, int *hi);
    void dragBar(UI_Event *event, int phase);
    // Shows the band of the latest drag step.
    void showStep();
    void announce(int action, int data);
    const UT_Color &bandColor();
    void drawBand(RE_OGLRender *r, int x, int y, int pos);
    // The band's rectangle at a bar position: x, y, width, height.
    void bandArea(int x, int y, int pos, short area[4]);
    // Takes the band shown in the overlay off the screen.
    void eraseOverlayBand(RE_OGLRender *r, int x, int y);
    // Takes a band shown in the overlay off the screen now (closing or
    // going away in the middle of a drag).
    void takeOverlayBandOff();
    // The look, the children and the bar.
    void drawContainer(RE_OGLRender *r, int x, int y);
    void drawBar(RE_OGLRender *r, int x, int y);
    void flipOnce();

    UT_Color myBarColor;
    std::unique_ptr<UT_Color> myBandColor;
    float myFraction;
    UI_Value *myNotifyValue;
    int myMinFirst, myMinSecond;
    int mySplitPos, myPressPos, myDrawnPos, myLastCoord;
    int myPressMode;
    bool myMinimaKnown;
    uint32_t myBits;
    // Where the band on the screen lies (the bar position it was drawn
    // at): a queued drawing comes after the drag step has moved on.
    int myShownPos;
    // Set while the feel asks for a drawing of the band alone.
    bool myBandOnly;
    // Set while the container draws itself in place (redrawInPlace).
    bool myDrawingInPlace = false;
};
