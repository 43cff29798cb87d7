/*
 * Turns pointer positions near a feel's border into a cursor and into changes of its size or
 * place. findFeelAt picks the cursor for the zone, and beginLocate and endLocate push and pop it.
 * A press calls resizeDrag with phase 3, which notes in myBits what is held; phase 2 for moves and
 * phase 1 for lost focus then apply the pointer's way since myLastX and myLastY. Pointer distances
 * are in pixels, sizes and positions in units. The pass-through feel shares none of this state.
 */
#include "ui/UI_Resizer.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Event.h"
#include "ui/UI_Split.h"

namespace {

const uint16_t theResizerMoveButton = 2;

} // namespace

int UIresizerEdgeZone(int marginPixels)
{
    // A margin of 0 counts as 4 and gives a zone of 14 pixels; a margin of 6 gives 16.
    return (marginPixels ? marginPixels : 4) + 10;
}

const char *UIresizerZone(int dx, int dy, int w, int h, int e, int allowH,
                          int allowV)
{
    // With w 100 and e 14 the sides are dx 0 to 13 and 86 to 99. Without allowH this stays 0, so a
    // corner then counts as a plain top or bottom edge.
    int side = allowH && (dx < e || dx >= w - e);
    if (!allowV)
        return side ? "arrowLeftRight" : nullptr;
    if (dy >= e && dy < h - e)
        return side ? "arrowLeftRight" : nullptr;
    if (side)
    {
        // y grows upwards: the bottom-left and top-right corners lie on a
        // rising diagonal.
        int left = dx < e, bottom = dy < e;
        return left == bottom ? "diagonalRight" : "diagonalLeft";
    }
    return "arrowUpDown";
}

// --- resizer -------------------------------------------------------------------

UI_Resizer::UI_Resizer()
    : UI_Feel(nullptr, -1, -1, UI_LAYOUT_FREE, 0, 0), myCursor(nullptr),
      myLastX(0), myLastY(0), myBits(UI_RESIZE_IN_PARENT)
{
}

void UI_Resizer::setStretch(int horizontal, int vertical)
{
    myBits = (horizontal & 1) ? (myBits | UI_RESIZE_ALLOW_H)
                              : (myBits & ~UI_RESIZE_ALLOW_H);
    myBits = (vertical & 1) ? (myBits | UI_RESIZE_ALLOW_V)
                            : (myBits & ~UI_RESIZE_ALLOW_V);
}

int UI_Resizer::edgeZone()
{
    return UIresizerEdgeZone(UIroundPixels(
        getMargin() * float(UIpixelsPerUnit(getRenderer()))));
}

UI_Feel *UI_Resizer::findFeelAt(UI_Event *event)
{
    if (!isOpen() || !isEnabled())
        return nullptr;
    UI_Feel *hit = UI_Feel::findFeelAt(event);
    if (hit != this)
        return hit;
    if (!(myBits & (UI_RESIZE_ALLOW_H | UI_RESIZE_ALLOW_V)))
        return nullptr;
    int dx = event->state.x - getX(), dy = event->state.y - getY();
    const char *zone =
        UIresizerZone(dx, dy, getWidth(), getHeight(), edgeZone(),
                      (myBits & UI_RESIZE_ALLOW_H) != 0,
                      (myBits & UI_RESIZE_ALLOW_V) != 0);
    if (!zone)
        return nullptr;
    // Kept for beginLocate, which pushes it. A point outside the edge zones has already returned
    // null, so the resizer does not take it.
    myCursor = UIfindCursor(zone);
    return this;
}

void UI_Resizer::beginLocate(UI_Event *event)
{
    if (myCursor)
        pushCursor(myCursor);
    UI_Feel::beginLocate(event);
}

void UI_Resizer::endLocate(UI_Event *event)
{
    if (myCursor)
    {
        popCursor();
        myCursor = nullptr;
    }
    UI_Feel::endLocate(event);
}

void UI_Resizer::beginPress(UI_Event *event)
{
    UI_Feel *focus = getFocus();
    // The focus stays where it is when this feel or one of its ancestors holds it.
    if (!focus || (focus != this && !isDescendantOf(focus)))
        setFocus(this, 1);
    myFlags.set(UI_FEEL_ARMED, 1);
    resizeDrag(event, 3);
}

void UI_Resizer::dragMoved(UI_Event *event) { resizeDrag(event, 2); }

void UI_Resizer::dragEntered(UI_Event *event)
{
    // With the focus already here a drag may be running, which a second press would restart.
    if (getFocus() != this)
        beginPress(event);
}

void UI_Resizer::loseFocus(UI_Event *event)
{
    myFlags.set(UI_FEEL_ARMED, 0);
    resizeDrag(event, 1);
    if (getFocus() == this)
        setFocus(this, 0);
}

float UI_Resizer::resizeAxis(int pointer, int &last, int pixels,
                             int minimum, bool nearEdge, float ppu,
                             float &position)
{
    // The near edge (left or bottom) moves the position with it; neither
    // edge goes past the natural size.
    int d = pointer - last;
    if (nearEdge)
    {
        // The shift is cut so that the far edge stays put: 100 pixels with minimum 80 and d 30 get
        // d 20, size 80 and a position 20 pixels further on.
        if (pixels - d < minimum)
            d = pixels - minimum;
        pixels -= d;
        position += float(d) / ppu;
    }
    else
        pixels = pixels + d < minimum ? minimum : pixels + d;
    // Taken over even when the minimum stopped the edge, so turning back takes effect at once.
    last = pointer;
    return float(pixels) / ppu;
}

void UI_Resizer::resizeDrag(UI_Event *event, int phase)
{
    int ex = event->state.x, ey = event->state.y;
    RE_OGLRender *r = getRenderer();
    float s = float(UIpixelsPerUnit(r));
    if (phase == 3)
    {
        // Drops the edges of the last drag but keeps the allowed directions and
        // UI_RESIZE_IN_PARENT.
        myBits &= ~(UI_RESIZE_WIDTH | UI_RESIZE_HEIGHT | UI_RESIZE_LEFT |
                    UI_RESIZE_BOTTOM);
        if (event->state.buttons == theResizerMoveButton)
        {
            // These two bits without the width and height bits stand for a move of the whole feel,
            // which the drag phases test for.
            myBits |= UI_RESIZE_LEFT | UI_RESIZE_BOTTOM;
            myLastX = ex;
            myLastY = ey;
            // Swapping the top cursor keeps the depth of the stack, so the one pop in endLocate
            // still fits.
            popCursor();
            pushCursor(UIfindCursor("arrowAll"));
            return;
        }
        int lx = ex, ly = ey;
        windowToLocal(lx, ly);
        // The smallest size is the content's natural one: measured with
        // the own size unset, then the size is put back.
        float w0 = getUnitWidth(), h0 = getUnitHeight(), nw, nh;
        int wasIn = myFlags.isSet(UI_FEEL_IN_LAYOUT);
        myFlags.set(UI_FEEL_IN_LAYOUT, 1);
        setLayoutValid(0);
        myFlags.set(UI_FEEL_NATURAL_VALID, 0);
        setSize(0, 0);
        getNaturalSize(r, &nw, &nh);
        setSize(w0, h0);
        // Measuring was done with no size set, so the layout must run again for the real one.
        // resizeAxis later takes the natural pixel size as its minimum.
        setLayoutValid(0);
        layout(r);
        myFlags.set(UI_FEEL_IN_LAYOUT, wasIn);
        int e = edgeZone(), w = getWidth(), h = getHeight();
        if ((myBits & UI_RESIZE_ALLOW_H) && (lx < e || lx >= w - e))
        {
            myBits |= UI_RESIZE_WIDTH;
            myLastX = ex;
            if (lx < e)
                myBits |= UI_RESIZE_LEFT;
        }
        if ((myBits & UI_RESIZE_ALLOW_V) && (ly < e || ly >= h - e))
        {
            myBits |= UI_RESIZE_HEIGHT;
            myLastY = ey;
            if (ly < e)
                myBits |= UI_RESIZE_BOTTOM;
        }
        return;
    }
    if (phase != 2 && phase != 1)
        return;
    UI_Feel *p = getParentFeel();
    float x = getUnitX(), y = getUnitY(), w = getUnitWidth(),
          h = getUnitHeight();
    int keepIn = (myBits & UI_RESIZE_IN_PARENT) && p;
    if (!(myBits & (UI_RESIZE_WIDTH | UI_RESIZE_HEIGHT)))
    {
        if (!(myBits & (UI_RESIZE_LEFT | UI_RESIZE_BOTTOM)))
            return; // a press that took no edge
        x += float(ex - myLastX) / s;
        y += float(ey - myLastY) / s;
        if (keepIn)
        {
            // The upper bound is applied first and 0 last: a feel 12 wide in a parent 10 wide gets
            // -2, then 0, and rests at the parent's origin.
            float maxX = p->getUnitWidth() - w, maxY = p->getUnitHeight() - h;
            x = x > maxX ? maxX : x;
            y = y > maxY ? maxY : y;
            x = x < 0 ? 0 : x;
            y = y < 0 ? 0 : y;
        }
        setPosition(x, y);
        myLastX = ex;
        myLastY = ey;
    }
    else
    {
        if (myBits & UI_RESIZE_WIDTH)
            w = resizeAxis(ex, myLastX, getWidth(), getNaturalPixelWidth(),
                           (myBits & UI_RESIZE_LEFT) != 0, s, x);
        if (myBits & UI_RESIZE_HEIGHT)
            h = resizeAxis(ey, myLastY, getHeight(), getNaturalPixelHeight(),
                           (myBits & UI_RESIZE_BOTTOM) != 0, s, y);
        if (keepIn)
        {
            if (w > p->getUnitWidth() - x)
                w = p->getUnitWidth() - x;
            if (h > p->getUnitHeight() - y)
                h = p->getUnitHeight() - y;
            // What sticks out is cut off the size, so the far edge stays: x -3 and w 20 become 0
            // and 17.
            if (x < 0)
            {
                w += x;
                x = 0;
            }
            if (y < 0)
            {
                h += y;
                y = 0;
            }
        }
        if (myBits & (UI_RESIZE_LEFT | UI_RESIZE_BOTTOM))
            setPosition(x, y);
        setSize(w, h);
    }
    setLayoutValid(0);
    if (p)
    {
        p->layout(r);
        if (isOpen())
            p->requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
    else
        layout(r);
}

// --- pass-through feel ------------------------------------------------------------

UI_PassThroughFeel::UI_PassThroughFeel(UI_Look *look, float width,
                                       float height)
    : UI_Feel(look, width, height, UI_LAYOUT_FREE, 0, 0)
{
}

UI_Feel *UI_PassThroughFeel::findFeelAt(UI_Event *event)
{
    // The base search must run first, since it is what finds a child; only a hit on this feel
    // itself is turned into null.
    UI_Feel *hit = UI_Feel::findFeelAt(event);
    return hit == this ? nullptr : hit;
}
