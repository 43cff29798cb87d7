#include "ui/UI_Split.h"

#include "ui/UI_LabeledLooks.h"

#include "render/RE_Cursor.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"
#include "ui/UI_Window.h"

#include <math.h>
#include <vector>

namespace {

// The smallest size a sibling keeps, in UI units.
const float theSplitMinSibling = 0.02f;
// Size differences below this are rounding.
const float theSplitSizeSlack = 0.001f;

// Alt among the event's modifiers.
const uint16_t theSplitAltModifier = 1;

// Pixels in UI units: the quotient itself, not a product with the
// reciprocal (which can be a unit in the last place off).
float splitUnits(int pixels)
{
    return float(pixels) / float(UIpixelsPerUnit(UI_Object::getRenderer()));
}

int splitPixels(float units)
{
    return UIroundPixels(units * float(UIpixelsPerUnit(UI_Object::getRenderer())));
}

// The pointer of an event in a feel's own pixels.
void splitLocalPoint(UI_Feel *f, const UI_Event *event, int &x, int &y)
{
    x = event->state.x;
    y = event->state.y;
    f->windowToLocal(x, y);
}

// Takes the window's grab unless the feel or an ancestor holds it.
void splitTakeFocus(UI_Feel *f)
{
    UI_Feel *focus = f->getFocus();
    if (!focus || (focus != f && !f->isDescendantOf(focus)))
        f->setFocus(f, 1);
}

void splitGiveFocusBack(UI_Feel *f)
{
    if (f->getFocus() == f)
        f->setFocus(f, 0);
}

} // namespace

RE_Cursor *UIfindCursor(const char *name)
{
    RE_OGLRender *r = UI_Object::getRenderer();
    return r ? r->getCursor(name) : RE_Cursor::find(name, nullptr);
}

// --- split bar ---------------------------------------------------------------

UI_Split::UI_Split(UI_Look *look, float width, float height)
    : UI_Feel(look, width, height, UI_LAYOUT_FREE, 0, 0), myLastX(-1),
      myLastY(-1)
{
}

int UI_Split::isVertical() const
{
    UI_Feel *p = getParentFeel();
    return p && (p->getLayoutType() & UI_LAYOUT_VERTICAL);
}

int UI_Split::getSiblings(UI_Feel **previous, UI_Feel **next)
{
    UI_Feel *p = getParentFeel();
    if (!p)
        return 0;
    UI_Feel *before = nullptr, *after = nullptr;
    int n = p->getChildCount();
    for (int i = 0; i < n; i++)
    {
        UI_Feel *c = p->getChild(i);
        if (!c)
            break;
        if (c != this)
            continue;
        if (i > 0)
            before = p->getChild(i - 1);
        if (i + 1 < n)
            after = p->getChild(i + 1);
        break;
    }
    if (!before || !after)
    {
        // Reported on every drag step while the bar has no pair.
        UI_Manager::errorMessage(nullptr, UI_MESSAGE_ERROR,
                                 "%s: Siblings not found.", className());
        return 0;
    }
    if (previous)
        *previous = before;
    if (next)
        *next = after;
    return 1;
}

float UI_Split::getFraction()
{
    UI_Feel *a = nullptr, *b = nullptr;
    if (!getParentFeel() || !getSiblings(&a, &b))
        return 0;
    int v = isVertical();
    float sa = v ? a->getUnitHeight() : a->getUnitWidth();
    float sb = v ? b->getUnitHeight() : b->getUnitWidth();
    if (sa + sb < 0.0001f)
        return 0;
    return sa / (sa + sb);
}

void UI_Split::setFraction(float f)
{
    UI_Feel *a = nullptr, *b = nullptr;
    if (!getParentFeel() || !getSiblings(&a, &b))
        return;
    f = f < 0 ? 0 : (f > 1 ? 1 : f);
    int v = isVertical();
    float sa = v ? a->getUnitHeight() : a->getUnitWidth();
    float sb = v ? b->getUnitHeight() : b->getUnitWidth();
    float t = (sa + sb) * f;
    float d = v ? sa - t : t - sa;
    moveBy(v, splitPixels(d));
}

void UI_Split::moveBy(int vertical, int pixels)
{
    UI_Feel *prev = nullptr, *next = nullptr;
    if (!getSiblings(&prev, &next))
        return;
    RE_OGLRender *r = getRenderer();
    float d = splitUnits(pixels);
    auto clearAxisStretch = [vertical](UI_Feel *f) {
        if (vertical)
            f->setStretch(f->getStretchX(), 0);
        else
            f->setStretch(0, f->getStretchY());
    };
    for (UI_Feel *f : {prev, next})
    {
        f->flags().set(UI_FEEL_NATURAL_VALID, 0);
        clearAxisStretch(f);
    }
    float a = vertical ? prev->getUnitHeight() : prev->getUnitWidth();
    float b = vertical ? next->getUnitHeight() : next->getUnitWidth();
    float wantA, wantB;
    if (vertical)
    {
        if (a - d <= theSplitMinSibling)
            d = a - theSplitMinSibling;
        if (b + d <= theSplitMinSibling)
            d = theSplitMinSibling - b;
        wantA = a - d;
        wantB = b + d;
        prev->setSize(prev->getUnitWidth(), wantA);
        next->setSize(next->getUnitWidth(), wantB);
    }
    else
    {
        if (a + d <= theSplitMinSibling)
            d = theSplitMinSibling - a;
        if (b - d <= theSplitMinSibling)
            d = b - theSplitMinSibling;
        wantA = a + d;
        wantB = b - d;
        prev->setSize(wantA, prev->getUnitHeight());
        next->setSize(wantB, next->getUnitHeight());
    }
    prev->layout(r);
    next->layout(r);

    // A sibling that refused its size is made up for by the other.
    auto axisSize = [vertical](UI_Feel *f) {
        return vertical ? f->getUnitHeight() : f->getUnitWidth();
    };
    float diff = axisSize(prev) + axisSize(next) - (a + b);
    if (fabsf(diff) > theSplitSizeSlack)
    {
        UI_Feel *adjust = axisSize(next) == wantB ? next : prev;
        float s = axisSize(adjust) - diff;
        if (vertical)
            adjust->setSize(adjust->getUnitWidth(), s);
        else
            adjust->setSize(s, adjust->getUnitHeight());
        adjust->layout(r);
    }

    // The far edges stay where they were: the bar and the sibling on the
    // moving side follow the boundary.
    float shift = vertical ? axisSize(next) - b : axisSize(prev) - a;
    int shifted = fabsf(shift) > theSplitSizeSlack;
    if (shifted)
    {
        if (vertical)
        {
            prev->setPosition(prev->getUnitX(), prev->getUnitY() + shift);
            setPosition(getUnitX(), getUnitY() + shift);
        }
        else
        {
            next->setPosition(next->getUnitX() + shift, next->getUnitY());
            setPosition(getUnitX() + shift, getUnitY());
        }
    }
    clearAxisStretch(prev);
    clearAxisStretch(next);
    if (shifted)
        getParentFeel()->requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

UI_Feel *UI_Split::findFeelAt(UI_Event *event)
{
    if (!isOpen() || !isEnabled() || !getParentFeel())
        return nullptr;
    int dx = event->state.x - getX(), dy = event->state.y - getY();
    int w = getWidth(), h = getHeight();
    if (isVertical())
    {
        if (dy < 0 || dy >= h)
            return nullptr;
        if ((dx >= h && dx <= 2 * h) || (dx >= w - 2 * h && dx <= w - h))
            return this;
        return nullptr;
    }
    if (dx < 0 || dx >= w)
        return nullptr;
    if ((dy >= w && dy <= 2 * w) || (dy >= h - 2 * w && dy <= h - w))
        return this;
    return nullptr;
}

void UI_Split::beginLocate(UI_Event *event)
{
    UI_Feel::beginLocate(event);
    pushCursor(UIfindCursor("cross"));
}

void UI_Split::endLocate(UI_Event *event)
{
    popCursor();
    UI_Feel::endLocate(event);
}

void UI_Split::beginPress(UI_Event *event)
{
    splitTakeFocus(this);
    myFlags.set(UI_FEEL_ARMED, 1);
    dragTo(event, 3);
}

void UI_Split::dragMoved(UI_Event *event) { dragTo(event, 2); }

void UI_Split::dragEntered(UI_Event *event)
{
    if (getFocus() != this)
        beginPress(event);
}

void UI_Split::loseFocus(UI_Event *event)
{
    myFlags.set(UI_FEEL_ARMED, 0);
    dragTo(event, 1);
    splitGiveFocusBack(this);
}

void UI_Split::dragTo(UI_Event *event, int phase)
{
    if (phase < 1 || phase > 3)
        return;
    UI_Feel *p = getParentFeel();
    int x = event->state.x, y = event->state.y;
    if (p)
        p->windowToLocal(x, y);
    if (phase == 3)
    {
        myLastX = x;
        myLastY = y;
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
        return;
    }
    if (!p)
        return;
    int v = isVertical();
    int delta = v ? y - myLastY : x - myLastX;
    if (delta)
        moveBy(v, delta);
    myLastX = x;
    myLastY = y;
    if (phase == 1)
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

// --- split parent ------------------------------------------------------------

UI_SplitParent::UI_SplitParent(UI_Look *look, float width, float height)
    : UI_Feel(look, width, height, UI_LAYOUT_FREE, 0, 0), myFraction(0),
      myNotifyValue(nullptr), myMinFirst(0), myMinSecond(0),
      mySplitPos(theUnset), myPressPos(theUnset), myDrawnPos(theUnset),
      myLastCoord(theUnset), myPressMode(0), myMinimaKnown(false),
      myBits(UI_SPLIT_DRAGGABLE | UI_SPLIT_OVERLAY_BAND),
      myShownPos(theUnset), myBandOnly(false)
{
}

UI_SplitParent::~UI_SplitParent()
{
    // Destroyed in the middle of a drag (a script deleting its pane), the
    // band would otherwise stay on the screen.
    takeOverlayBandOff();
    if (myNotifyValue)
        myNotifyValue->removeDependent(this);
}

void UI_SplitParent::setSplitFlag(int which, int on)
{
    uint32_t bit = which == 0   ? uint32_t(UI_SPLIT_ALT_FLIPS)
                   : which == 1 ? uint32_t(UI_SPLIT_GRIP)
                   : which == 2 ? uint32_t(UI_SPLIT_DRAGGABLE)
                                : 0u;
    myBits = on ? (myBits | bit) : (myBits & ~bit);
}

int UI_SplitParent::getSplitFlag(int which) const
{
    uint32_t bit = which == 0   ? uint32_t(UI_SPLIT_ALT_FLIPS)
                   : which == 1 ? uint32_t(UI_SPLIT_GRIP)
                   : which == 2 ? uint32_t(UI_SPLIT_DRAGGABLE)
                                : 0u;
    return (myBits & bit) != 0;
}

void UI_SplitParent::setBandByRedraw(int on)
{
    myBits = on ? (myBits | UI_SPLIT_OVERLAY_BAND)
                : (myBits & ~UI_SPLIT_OVERLAY_BAND);
}

void UI_SplitParent::setNotifyValue(UI_Value *v)
{
    if (myNotifyValue)
        myNotifyValue->removeDependent(this);
    myNotifyValue = v;
    // As a dependent the container hears of the value's deletion.
    if (v)
        v->addDependent(this);
}

void UI_SplitParent::objectDeleted(UI_Object *gone)
{
    UI_Feel::objectDeleted(gone);
    if (gone == myNotifyValue)
        myNotifyValue = nullptr;
}

void UI_SplitParent::setBarColor(const UT_Color &c)
{
    myBarColor = c;
    myBits |= UI_SPLIT_BAR_COLOR;
}

void UI_SplitParent::setFraction(float f)
{
    if (!(f > 0 && f < 1))
        return;
    myFraction = f;
    setLayoutValid(0);
    layout(getRenderer());
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_SplitParent::resetSplit()
{
    mySplitPos = myPressPos = myDrawnPos = myLastCoord = theUnset;
    myMinFirst = myMinSecond = 0;
    myMinimaKnown = false;
    myBits &= ~UI_SPLIT_STEP_PENDING;
    myFraction = 0;
}

int UI_SplitParent::appendChild(UI_Feel *c)
{
    myMinimaKnown = false;
    return UI_Feel::appendChild(c);
}

int UI_SplitParent::removeChild(UI_Feel *c)
{
    myMinimaKnown = false;
    return UI_Feel::removeChild(c);
}

int UI_SplitParent::getChildren(UI_Feel **first, UI_Feel **second,
                                int computeMinima)
{
    UI_Feel *a = getChildCount() > 0 ? getChild(0) : nullptr;
    UI_Feel *b = getChildCount() > 1 ? getChild(1) : nullptr;
    if (first)
        *first = a;
    if (second)
        *second = b;
    // The minima are measured once, before the container gives the
    // children sizes of its own (after that a child's natural size would be
    // the size it was given); a change of children or axis measures again.
    if (computeMinima && !myMinimaKnown)
    {
        {
            RE_OGLRender *r = getRenderer();
            float w, h;
            if (a)
            {
                a->getNaturalSize(r, &w, &h);
                myMinFirst = splitPixels(isVertical() ? h : w);
            }
            if (b)
            {
                b->getNaturalSize(r, &w, &h);
                myMinSecond = splitPixels(isVertical() ? h : w);
            }
            myMinimaKnown = a && b;
        }
    }
    return a && b;
}

int UI_SplitParent::axisLength()
{
    return isVertical() ? getHeight() : getWidth();
}

void UI_SplitParent::limits(int *lo, int *hi)
{
    int m = splitPixels(getMargin()), s = splitPixels(getSpacing());
    int len = axisLength();
    if (isVertical())
    {
        *lo = myMinSecond + m;
        *hi = len - myMinFirst - s - m;
    }
    else
    {
        *lo = myMinFirst + m;
        *hi = len - myMinSecond - s - m;
    }
}

void UI_SplitParent::layout(RE_OGLRender *r)
{
    if (myFlags.isSet(UI_FEEL_LAYOUT_VALID))
        return;
    UI_Feel *a = nullptr, *b = nullptr;
    int both = getChildren(&a, &b, 1);
    if (!(both && myFraction != 0))
    {
        UI_Feel::layout(r);
        if (myFraction == 0)
        {
            // The first layout tells where the bar is.
            if (isVertical())
                myFraction = b && getUnitHeight() > 0
                                 ? (b->getUnitHeight() + getMargin()) /
                                       getUnitHeight()
                                 : 0;
            else
                myFraction = a && getUnitWidth() > 0
                                 ? (a->getUnitWidth() + getMargin()) /
                                       getUnitWidth()
                                 : 0;
        }
        return;
    }
    int lo, hi;
    limits(&lo, &hi);
    int len = axisLength();
    // The fraction comes from the children's sizes, which a dialog file may
    // make huge: the position is kept within the limits before it becomes a
    // whole number, and a fraction that is no number at all gives the low one.
    const float want = float(len) * myFraction;
    if (!(want >= float(lo)))
        mySplitPos = lo;
    else if (want >= float(hi))
        mySplitPos = hi - 1;
    else
        mySplitPos = int(want);
    float ppu = float(UIpixelsPerUnit(r));
    float m = getMargin(), s = getSpacing();
    float p = float(mySplitPos) / ppu - m;
    // A container too small for both minima still gives no negative size.
    auto atLeast0 = [](float v) { return v < 0 ? 0.0f : v; };
    int sx[2] = {a->getStretchX(), b->getStretchX()};
    int sy[2] = {a->getStretchY(), b->getStretchY()};
    UI_Feel *kids[2] = {a, b};
    for (int i = 0; i < 2; i++)
    {
        if (isVertical())
            kids[i]->setStretch(sx[i], 0);
        else
            kids[i]->setStretch(0, sy[i]);
        kids[i]->flags().set(UI_FEEL_NATURAL_VALID, 0);
    }
    if (isVertical())
    {
        a->setSize(a->getUnitWidth(),
                   atLeast0(getUnitHeight() - p - s - 2 * m));
        b->setSize(b->getUnitWidth(), atLeast0(p));
    }
    else
    {
        a->setSize(atLeast0(p), a->getUnitHeight());
        b->setSize(atLeast0(getUnitWidth() - p - s - 2 * m),
                   b->getUnitHeight());
    }
    UI_Feel::layout(r);
    for (int i = 0; i < 2; i++)
    {
        kids[i]->flags().set(UI_FEEL_NATURAL_VALID, 0);
        kids[i]->setStretch(sx[i], sy[i]);
    }
}

UI_Feel *UI_SplitParent::findFeelAt(UI_Event *event)
{
    if (!isOpen() || !isEnabled())
        return nullptr;
    UI_Feel *hit = UI_Feel::findFeelAt(event);
    if (hit != this)
        return hit;
    // In the gap: over the grip when the point along the bar lies in the
    // middle three bar thicknesses.
    myBits &= ~UI_SPLIT_OVER_GRIP;
    if (myBits & UI_SPLIT_GRIP)
    {
        int along = isVertical() ? event->state.x - getX()
                                 : event->state.y - getY();
        int len = isVertical() ? getWidth() : getHeight();
        int s = splitPixels(getSpacing());
        int t = (3 * s) / 2;
        if (along >= len / 2 - t && along <= len / 2 - t + 3 * s)
            myBits |= UI_SPLIT_OVER_GRIP;
    }
    return this;
}

void UI_SplitParent::beginLocate(UI_Event *event)
{
    UI_Feel::beginLocate(event);
    if (myBits & UI_SPLIT_DRAGGABLE)
        pushCursor(UIfindCursor(isVertical() ? "arrowUpDown"
                                             : "arrowLeftRight"));
}

void UI_SplitParent::endLocate(UI_Event *event)
{
    if (myBits & UI_SPLIT_DRAGGABLE)
        popCursor();
    UI_Feel::endLocate(event);
}

void UI_SplitParent::beginPress(UI_Event *event)
{
    splitTakeFocus(this);
    if (!(myBits & UI_SPLIT_DRAGGABLE))
        return;
    myFlags.set(UI_FEEL_ARMED, 1);
    if ((myBits & UI_SPLIT_ALT_FLIPS) &&
        (event->state.modifiers & theSplitAltModifier))
    {
        myPressMode = 2;
        myFlags.set(UI_FEEL_GRAB_LOOKUP, 1);
        requestRedraw(UI_REDRAW_NOW, 1);
    }
    else if ((myBits & UI_SPLIT_GRIP) && (myBits & UI_SPLIT_OVER_GRIP))
    {
        myPressMode = 3;
        myFlags.set(UI_FEEL_GRAB_LOOKUP, 1);
        requestRedraw(UI_REDRAW_NOW, 1);
    }
    else
    {
        myPressMode = 1;
        dragBar(event, 3);
    }
}

void UI_SplitParent::dragMoved(UI_Event *event)
{
    if ((myBits & UI_SPLIT_DRAGGABLE) && myPressMode == 1)
        dragBar(event, 2);
}

void UI_SplitParent::dragLeft(UI_Event *)
{
    myFlags.set(UI_FEEL_ARMED, 0);
    requestRedraw(UI_REDRAW_NOW, 1);
}

void UI_SplitParent::dragEntered(UI_Event *)
{
    myFlags.set(UI_FEEL_ARMED, 1);
    requestRedraw(UI_REDRAW_NOW, 1);
}

void UI_SplitParent::loseFocus(UI_Event *event)
{
    myFlags.set(UI_FEEL_GRAB_LOOKUP, 0);
    if (myBits & UI_SPLIT_DRAGGABLE)
    {
        if (myPressMode == 1)
        {
            myFlags.set(UI_FEEL_ARMED, 0);
            dragBar(event, 1);
        }
        else if (myFlags.isSet(UI_FEEL_ARMED))
        {
            // Released over the container: the pending swap or flip.
            myFlags.set(UI_FEEL_ARMED, 0);
            int mode = myPressMode;
            myPressMode = 0;
            if (mode == 3)
                swapChildren();
            else
                flipOrientation();
        }
    }
    myPressMode = 0;
    splitGiveFocusBack(this);
}

void UI_SplitParent::announce(int action, int data)
{
    if (!myNotifyValue)
        return;
    myNotifyValue->setValue(action);
    myNotifyValue->changed(this, data);
}

void UI_SplitParent::dragBar(UI_Event *event, int phase)
{
    UI_Feel *a = nullptr, *b = nullptr;
    if (!getChildren(&a, &b, 0) || !(myBits & UI_SPLIT_DRAGGABLE))
        return;
    int x, y;
    splitLocalPoint(this, event, x, y);
    int coord = isVertical() ? y : x;
    int m = splitPixels(getMargin());
    int len = axisLength();
    if (phase == 3)
    {
        myLastCoord = coord;
        mySplitPos = m + (isVertical() ? b->getHeight() : a->getWidth());
        // A container of no length keeps its fraction.
        if (len > 0)
            myFraction = float(mySplitPos) / float(len);
        myBits |= UI_SPLIT_STEP_PENDING;
        myPressPos = myDrawnPos = mySplitPos;
        // The press shows its band at once in either band mode.
        myBandOnly = true;
        requestRedraw(UI_REDRAW_NOW, 1);
        myBandOnly = false;
        return;
    }
    mySplitPos += coord - myLastCoord;
    myLastCoord = coord;
    int lo, hi;
    limits(&lo, &hi);
    if (mySplitPos < lo)
        mySplitPos = lo;
    else if (mySplitPos >= hi)
        mySplitPos = hi - 1;
    if (phase != 1)
        myBits |= UI_SPLIT_STEP_PENDING;
    else
        myBits &= ~UI_SPLIT_STEP_PENDING;
    if (phase == 1 && mySplitPos != myPressPos)
    {
        if (len > 0)
            myFraction = float(mySplitPos) / float(len);
        setLayoutValid(0);
        layout(getRenderer());
        if (isOpen())
            requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
    else if (phase == 1)
        requestRedraw(myBits & UI_SPLIT_OVERLAY_BAND ? UI_REDRAW_QUEUE_INPLACE
                                                     : UI_REDRAW_NOW,
                      1);
    else if (mySplitPos != myDrawnPos)
        showStep();
    announce(UI_SPLIT_MOVED, phase);
    myDrawnPos = mySplitPos;
}

void UI_SplitParent::showStep()
{
    if (myBits & UI_SPLIT_OVERLAY_BAND)
    {
        // The band moves in the overlay at the next pass: fast motion
        // costs one drawing, and the panes below are not drawn again.
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
        return;
    }
    myBandOnly = true;
    requestRedraw(UI_REDRAW_NOW, 1);
    myBandOnly = false;
}

const UT_Color &UI_SplitParent::bandColor()
{
    if (!myBandColor)
    {
        myBandColor.reset(new UT_Color(UT_Color::RGB, 1, 1, 1));
        if (!(myBits & UI_SPLIT_OVERLAY_BAND))
        {
            // XOR with the standard colour 1 inverted where it is dark
            // shows against the background.
            float c[3];
            UI_Looks::getColor(1).getRGB(&c[0], &c[1], &c[2]);
            for (float &v : c)
                v = v >= 0.85f ? v : 1 - v;
            *myBandColor = UT_Color(UT_Color::RGB, c[0], c[1], c[2]);
        }
    }
    return *myBandColor;
}

void UI_SplitParent::drawBand(RE_OGLRender *r, int x, int y, int pos)
{
    if (!r || pos == theUnset)
        return;
    int s = splitPixels(getSpacing());
    int w = getWidth(), h = getHeight();
    int xor_ = !(myBits & UI_SPLIT_OVERLAY_BAND);
    r->setColor(bandColor(), 1.0f);
    if (xor_)
    {
        r->enableLogicOp();
        r->setLogicXor();
    }
    if (isVertical())
        r->fillRect(short(x), short(y + pos), short(x + w),
                    short(y + pos + s - 1));
    else
        r->fillRect(short(x + pos), short(y), short(x + pos + s - 1),
                    short(y + h));
    if (xor_)
        r->disableLogicOp();
}

void UI_SplitParent::drawBar(RE_OGLRender *r, int x, int y)
{
    UI_Feel *a = nullptr, *b = nullptr;
    if (!getChildren(&a, &b, 0))
        return;
    int s = splitPixels(getSpacing());
    if (s <= 0)
        return;
    // The split-bar look: a thin line along the bar, or with the grip a
    // raised block three bar thicknesses long in its middle.
    UI_SplitBar bar(3, (myBits & UI_SPLIT_GRIP) != 0);
    if (myBits & UI_SPLIT_BAR_COLOR)
        bar.setBackground(myBarColor);
    bar.state = myFlags;
    if (isVertical())
        bar.render(r, x, y + b->getY() + b->getHeight(), getWidth(), s,
                   nullptr);
    else
        bar.render(r, x + a->getX() + a->getWidth(), y, s, getHeight(),
                   nullptr);
}

void UI_SplitParent::bandArea(int x, int y, int pos, short area[4])
{
    const int s = splitPixels(getSpacing());
    if (isVertical())
    {
        area[0] = short(x);
        area[1] = short(y + pos);
        area[2] = short(getWidth());
        area[3] = short(s);
    }
    else
    {
        area[0] = short(x + pos);
        area[1] = short(y);
        area[2] = short(s);
        area[3] = short(getHeight());
    }
}

void UI_SplitParent::eraseOverlayBand(RE_OGLRender *r, int x, int y)
{
    if (!(myBits & UI_SPLIT_BAND_SHOWN))
        return;
    myBits &= ~UI_SPLIT_BAND_SHOWN;
    if (!r || myShownPos == theUnset)
        return;
    short a[4];
    bandArea(x, y, myShownPos, a);
    r->eraseOverlayArea(a[0], a[1], a[2], a[3]);
}

void UI_SplitParent::drawContainer(RE_OGLRender *r, int x, int y)
{
    if (r && !getLook())
    {
        // Without a look of its own the container paints its background,
        // which takes off a band drawn before.
        r->setColor(UI_Looks::getColor(1), 1.0f);
        r->fillRect(short(x), short(y), short(x + getWidth() - 1),
                    short(y + getHeight() - 1));
    }
    if (myPressMode != 2 && myPressMode != 3)
        UI_Feel::draw(r, x, y);
    drawBar(r, x, y);
}

void UI_SplitParent::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen())
        return;
    updatePixelRect();
    int pending = (myBits & UI_SPLIT_STEP_PENDING) != 0;
    if (myBits & UI_SPLIT_OVERLAY_BAND)
    {
        // The band lives in the full-screen overlay over the bar's place:
        // a drag step moves it there, and a drag under way keeps it there
        // through any other drawing; once the drag is over the next
        // drawing takes it away.
        const bool dragging = myPressMode == 1 && mySplitPos != theUnset &&
                              (pending || myFlags.isSet(UI_FEEL_ARMED));
        if (r && ((myBits & UI_SPLIT_BAND_SHOWN) || dragging))
        {
            const int save = myFlags.isSet(UI_FEEL_SAVE_BACKGROUND);
            r->pushOverlay(1, 1, save);
            if (myBits & UI_SPLIT_BAND_SHOWN)
            {
                eraseOverlayBand(r, x, y);
                r->popOverlay();
                r->pushOverlay(1, 1, save);
            }
            if (dragging)
            {
                short a[4];
                bandArea(x, y, mySplitPos, a);
                r->saveBackground(a[0], a[1], a[2], a[3]);
                drawBand(r, x, y, mySplitPos);
                myShownPos = mySplitPos;
                myBits |= UI_SPLIT_BAND_SHOWN;
            }
            r->popOverlay();
        }
        // Only the container's own in-place drawing of a step leaves the
        // panes as they are on the screen: a drawing of the whole window
        // starts from an empty back buffer and draws them too.
        if (!pending || !myDrawingInPlace)
            drawContainer(r, x, y);
        myBits &= ~UI_SPLIT_STEP_PENDING;
        return;
    }
    if (myBandOnly && pending)
    {
        // One drag step: the old band is drawn again, which takes it off,
        // and the new one is drawn.
        if (myBits & UI_SPLIT_BAND_SHOWN)
            drawBand(r, x, y, myDrawnPos);
        drawBand(r, x, y, mySplitPos);
        myBits |= UI_SPLIT_BAND_SHOWN;
        myBits &= ~UI_SPLIT_STEP_PENDING;
        return;
    }
    // Any other drawing paints the container afresh, so no band is left
    // from before; a drag still under way shows its band on top.
    myBits &= ~UI_SPLIT_BAND_SHOWN;
    drawContainer(r, x, y);
    if (myPressMode == 1 && (pending || myFlags.isSet(UI_FEEL_ARMED)) &&
        mySplitPos != theUnset)
    {
        drawBand(r, x, y, mySplitPos);
        myBits |= UI_SPLIT_BAND_SHOWN;
    }
    myBits &= ~UI_SPLIT_STEP_PENDING;
}

void UI_SplitParent::takeOverlayBandOff()
{
    if (!(myBits & UI_SPLIT_OVERLAY_BAND) || !(myBits & UI_SPLIT_BAND_SHOWN))
        return;
    RE_OGLRender *r = getRenderer();
    int x = 0, y = 0;
    if (r && beginDrawing(r, &x, &y))
    {
        r->pushOverlay(1, 1, myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
        eraseOverlayBand(r, x, y);
        r->popOverlay();
        endDrawing(r);
    }
}

void UI_SplitParent::redrawInPlace()
{
    myDrawingInPlace = true;
    UI_Feel::redrawInPlace();
    myDrawingInPlace = false;
}

void UI_SplitParent::doClose()
{
    // A band left in the overlay would stay on the screen.
    takeOverlayBandOff();
    myBits &= ~(UI_SPLIT_BAND_SHOWN | UI_SPLIT_STEP_PENDING);
    myPressMode = 0;
    UI_Feel::doClose();
}

void UI_SplitParent::flipOnce()
{
    int code = getLayoutType();
    if (code & UI_LAYOUT_VERTICAL)
        code = (code & ~UI_LAYOUT_VERTICAL) | UI_LAYOUT_HORIZONTAL;
    else if (code & UI_LAYOUT_HORIZONTAL)
        code = (code & ~UI_LAYOUT_HORIZONTAL) | UI_LAYOUT_VERTICAL;
    setLayoutType(code);
    // The minima were measured along the old axis.
    myMinFirst = myMinSecond = 0;
    myMinimaKnown = false;
    myFlags.set(UI_FEEL_NATURAL_VALID, 0);
}

void UI_SplitParent::flipOrientation()
{
    // Every split parent of the subtree turns once, outermost first; the
    // layouts run after all turned. The notify value hears of the flip
    // after the walk through each child's subtree.
    std::vector<UI_SplitParent *> turned;
    auto visit = [&](UI_Feel *root) {
        std::vector<UI_Feel *> todo{root};
        while (!todo.empty())
        {
            UI_Feel *f = todo.back();
            todo.pop_back();
            if (!f->isOpen() || !f->isEnabled())
                continue;
            if (UI_SplitParent *sp = dynamic_cast<UI_SplitParent *>(f))
            {
                sp->flipOnce();
                turned.push_back(sp);
            }
            for (int i = f->getChildCount() - 1; i >= 0; i--)
                todo.push_back(f->getChild(i));
        }
    };
    if (isOpen() && isEnabled())
    {
        flipOnce();
        turned.push_back(this);
        for (int i = 0; i < getChildCount(); i++)
        {
            visit(getChild(i));
            announce(UI_SPLIT_FLIPPED, 1);
        }
    }
    for (UI_SplitParent *sp : turned)
        sp->setLayoutValid(0);
    layout(getRenderer());
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_SplitParent::swapChildren()
{
    UI_Feel *a = nullptr, *b = nullptr;
    if (!getChildren(&a, &b, 0))
        return;
    moveChildToFirst(b);
    std::swap(myMinFirst, myMinSecond);
    setLayoutValid(0);
    layout(getRenderer());
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    announce(UI_SPLIT_SWAPPED, 1);
}
