#include "ui/UI_ScrollRegion.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_ScrollValue2D.h"

#include <algorithm>
#include <math.h>

namespace {

// The size a region without content or size of its own takes.
const float theRegionFallbackSize = 0.2f;

float scrollClamp01(float f)
{
    // A value that is not a number scrolls to the start.
    if (!(f >= 0))
        return 0;
    return f > 1 ? 1 : f;
}

} // namespace

UI_ScrollRegion::UI_ScrollRegion(float width, float height, int layoutType)
    : UI_Feel(nullptr, width, height, layoutType, 0, 0), myH(nullptr),
      myV(nullptr), myContentW(0), myContentH(0), myHFraction(0),
      myVFraction(0), myMinChildW(theUnsetSize), myMinChildH(theUnsetSize)
{
}

UI_ScrollRegion::~UI_ScrollRegion()
{
    if (myH)
        myH->removeDependent(this);
    if (myV)
        myV->removeDependent(this);
}

void UI_ScrollRegion::setHValue(UI_ScrollValue *v)
{
    if (myH)
        myH->removeDependent(this);
    myH = v;
    if (v)
        v->addDependent(this);
    applyAxis(1, 4);
}

void UI_ScrollRegion::setVValue(UI_ScrollValue *v)
{
    if (myV)
        myV->removeDependent(this);
    myV = v;
    if (v)
        v->addDependent(this);
    applyAxis(0, 4);
}

float UI_ScrollRegion::getHOffset() const
{
    return (myContentW - getUnitWidth()) * myHFraction;
}

float UI_ScrollRegion::getVOffset() const
{
    return (myContentH - getUnitHeight()) * (1 - myVFraction);
}

void UI_ScrollRegion::scrollBy(float dx, float dy)
{
    for (int i = 0; i < getChildCount(); i++)
    {
        UI_Feel *c = getChild(i);
        c->setPosition(c->getUnitX() + dx, c->getUnitY() + dy);
    }
    updateVisibility();
}

void UI_ScrollRegion::scrollByFraction(float fx, float fy)
{
    scrollBy(-(myContentW - getUnitWidth()) * fx,
             (myContentH - getUnitHeight()) * fy);
}

void UI_ScrollRegion::setValue(UI_Value *v)
{
    // The components of a pair the region leaves are not its any more.
    if (UI_ScrollValue2D *pair = dynamic_cast<UI_ScrollValue2D *>(getValue()))
    {
        if (myH == pair->getXScroll())
            myH = nullptr;
        if (myV == pair->getYScroll())
            myV = nullptr;
    }
    UI_Feel::setValue(v);
}

void UI_ScrollRegion::valueChanged(int reason)
{
    if (reason != 4)
    {
        UI_Feel::valueChanged(reason);
        return;
    }
    UI_ScrollValue2D *pair = dynamic_cast<UI_ScrollValue2D *>(getValue());
    if (!pair)
        return;
    // The pair's components scroll the region; their changes reach it
    // through the pair.
    if (myH)
        myH->removeDependent(this);
    if (myV)
        myV->removeDependent(this);
    myH = pair->getXScroll();
    myV = pair->getYScroll();
    applyAxis(0, 4);
    applyAxis(1, 4);
}

void UI_ScrollRegion::handleEvent(UI_Event *event)
{
    if (event->type == UI_VALUE_CHANGE)
    {
        // A change of the bound pair names the component that made it as
        // its source.
        UI_Object *which = event->value;
        if (which && which == getValue())
        {
            which = event->source;
            // A pair written directly sets its components and announces
            // them with itself as the source, so they tell everyone but the
            // pair, and the region (which hears only the pair) would never
            // learn of it: its view would stay put while the bars showed
            // the new place. Both axes follow the pair's own announcement
            // here instead. Reason 4 goes on to the base, which takes the
            // pair's components anew and applies them.
            if (!(which && (which == myH || which == myV)) &&
                event->data != 4 &&
                dynamic_cast<UI_ScrollValue2D *>(getValue()))
            {
                applyAxis(0, event->data);
                applyAxis(1, event->data);
                return;
            }
        }
        if (which && (which == myH || which == myV))
        {
            applyAxis(which == myH, event->data);
            return;
        }
    }
    UI_Feel::handleEvent(event);
}

void UI_ScrollRegion::objectDeleted(UI_Object *gone)
{
    // Only addresses are compared: an object announcing its end is no
    // longer of its own type. A pair that goes has already told the region
    // to forget the components it made; components it was given outlive it.
    if (gone == myH)
        myH = nullptr;
    if (gone == myV)
        myV = nullptr;
    UI_Feel::objectDeleted(gone);
}

void UI_ScrollRegion::applyAxis(int horizontal, int reason)
{
    UI_ScrollValue *v = horizontal ? myH : myV;
    float f = 0;
    if (v)
    {
        float raw = v->getFloat();
        f = scrollClamp01(raw);
        // Written back quietly: the bars redraw from the value itself.
        if (f != raw)
            v->setValue(f);
    }
    float &current = horizontal ? myHFraction : myVFraction;
    if (f != current)
    {
        if (horizontal)
            scrollBy(-(myContentW - getUnitWidth()) * (f - current), 0);
        else
            scrollBy(0, (myContentH - getUnitHeight()) * (f - current));
        current = f;
        if (isOpen())
            requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
    if (reason == 4)
        updateScrollBars();
}

void UI_ScrollRegion::updateScrollBars()
{
    const float ppu = float(UIpixelsPerUnit(getRenderer()));
    float w = getUnitWidth(), h = getUnitHeight();
    float steps[2][3]; // step, page, knob; vertical then horizontal
    for (int axis = 0; axis < 2; axis++)
    {
        bool vertical = axis == 0;
        float content = vertical ? myContentH : myContentW;
        // Each axis measures against its own view size: an unset height
        // takes the content height before the vertical bar is set (and the
        // width likewise), so no bar is set from a negative view.
        float &view = vertical ? h : w;
        if (view <= 0)
            view = content;
        int minChild = vertical ? myMinChildH : myMinChildW;
        float step = 0, page = 0, knob = 1;
        if (content > 0)
        {
            float d = content - view;
            knob = view / content;
            // Content no larger than the view has nothing to scroll: step
            // and page stay 0 (content exactly the view's size would
            // otherwise divide by zero and hand the bars infinite steps).
            if (d > 0)
            {
                step = (float(minChild) / ppu + getSpacing()) / d;
                page = view / d;
                step = std::min(step, page);
            }
        }
        if (knob > 1)
            knob = 1;
        if (step < 0)
            step = page = 0;
        steps[axis][0] = step;
        steps[axis][1] = page;
        steps[axis][2] = knob;
    }
    if (myV)
    {
        myV->setSteps(steps[0][0], steps[0][1]);
        myV->setPageFraction(steps[0][2], this);
    }
    if (myH)
    {
        myH->setSteps(steps[1][0], steps[1][1]);
        myH->setPageFraction(steps[1][2], this);
    }
}

int UI_ScrollRegion::marginPixels()
{
    return UIroundPixels(getMargin() *
                         float(UIpixelsPerUnit(getRenderer())));
}

void UI_ScrollRegion::updateVisibility()
{
    if (!isOpen())
        return;
    const int m = marginPixels();
    const int W = getWidth(), H = getHeight();
    for (int i = 0; i < getChildCount(); i++)
    {
        UI_Feel *c = getChild(i);
        c->updatePixelRect();
        // Pixel rectangles in 64 bits: content may reach far beyond the
        // 16-bit range.
        long long x0 = c->getX(), y0 = c->getY();
        long long x1 = x0 + c->getWidth() - 1, y1 = y0 + c->getHeight() - 1;
        bool shows = x1 >= m && x0 <= W - m && y1 >= m && y0 <= H - m;
        if (shows && !c->isOpen())
            c->setOpen(1);
        else if (!shows && c->isOpen())
            c->setOpen(0);
    }
}

void UI_ScrollRegion::setSizeQuietly(float w, float h)
{
    int was = myFlags.isSet(UI_FEEL_IN_LAYOUT);
    myFlags.set(UI_FEEL_IN_LAYOUT, 1);
    setSize(w, h);
    myFlags.set(UI_FEEL_IN_LAYOUT, was);
}

void UI_ScrollRegion::reseatChildren()
{
    // Setting a position marks the child's pixel rectangle stale.
    for (int i = 0; i < getChildCount(); i++)
    {
        UI_Feel *c = getChild(i);
        c->setPosition(c->getUnitX(), c->getUnitY());
    }
}

void UI_ScrollRegion::layout(RE_OGLRender *r)
{
    if (myFlags.isSet(UI_FEEL_LAYOUT_VALID))
        return;
    const int code = getLayoutType();
    const float w0 = getUnitWidth(), h0 = getUnitHeight();
    float w = w0, h = h0;
    if (code == UI_LAYOUT_FREE)
        w = h = 0;
    else if ((code & UI_LAYOUT_VERTICAL) && !getStretchX())
        w = 0;
    else if ((code & UI_LAYOUT_HORIZONTAL) && !getStretchY())
        h = 0;
    setSizeQuietly(w, h);
    invalidatePixels();
    UI_Feel::layout(r);
    myContentW = getUnitWidth();
    myContentH = getUnitHeight();
    setSizeQuietly(w0, h0);
    myMinChildW = myMinChildH = theUnsetSize;

    float minX = 0, minY = 0, maxX = w0, maxY = h0;
    for (int i = 0; i < getChildCount(); i++)
    {
        UI_Feel *c = getChild(i);
        minX = std::min(minX, c->getUnitX());
        minY = std::min(minY, c->getUnitY());
        maxX = std::max(maxX, c->getUnitX() + c->getUnitWidth());
        maxY = std::max(maxY, c->getUnitY() + c->getUnitHeight());
        myMinChildW = std::min(myMinChildW, c->getWidth());
        myMinChildH = std::min(myMinChildH, c->getHeight());
    }
    if (code == UI_LAYOUT_FREE)
    {
        myContentW = maxX - minX;
        myContentH = maxY - minY;
    }
    float vw = w0, vh = h0;
    if ((code & UI_LAYOUT_VERTICAL) && vw <= 0 && getStretchX())
        vw = myContentW;
    if ((code & UI_LAYOUT_HORIZONTAL) && vh <= 0 && getStretchY())
        vh = myContentH;
    // An unset view takes the content's size, at most the screen's.
    const float ppu = float(UIpixelsPerUnit(r));
    if (vw <= 0 && !getStretchX())
        vw = std::min(myContentW, float(UIscreenWidth(r)) / ppu);
    if (vh <= 0 && !getStretchY())
        vh = std::min(myContentH, float(UIscreenHeight(r)) / ppu);
    if (vw <= 0)
        vw = theRegionFallbackSize;
    if (vh <= 0)
        vh = theRegionFallbackSize;
    setSizeQuietly(vw, vh);

    if (code != UI_LAYOUT_FREE)
    {
        float xOff = -(myContentW - vw) * myHFraction;
        float yOff = (myContentH - vh) * (myVFraction - 1);
        for (int i = 0; i < getChildCount(); i++)
        {
            UI_Feel *c = getChild(i);
            c->setPosition(c->getUnitX() + xOff, c->getUnitY() + yOff);
        }
    }
    else
    {
        if (myH)
            myHFraction =
                myContentW <= vw ? 0 : -minX / (myContentW - vw);
        if (myV)
            myVFraction =
                myContentH <= vh ? 0 : minY / (myContentH - vh) + 1;
        reseatChildren();
    }
    updateVisibility();
    if (!myFlags.isSet(UI_FEEL_SCROLL_UPDATE_PENDING))
    {
        UI_Event e(UI_APP_SPECIFIC, this,
                   static_cast<UI_EventMethod>(
                       &UI_ScrollRegion::deferredUpdate),
                   this);
        sendEvent(&e, 0);
        myFlags.set(UI_FEEL_SCROLL_UPDATE_PENDING, 1);
    }
    myFlags.set(UI_FEEL_LAYOUT_VALID, 1);
}

void UI_ScrollRegion::deferredUpdate(UI_Event *)
{
    // The update stays pending until it has run: a layout it sets off
    // meanwhile queues no second one.
    updateScrollBars();
    if (myH && myH->getFloat() != myHFraction)
    {
        myH->setValue(myHFraction);
        myH->changed(this, 1);
    }
    if (myV && myV->getFloat() != myVFraction)
    {
        myV->setValue(myVFraction);
        myV->changed(this, 1);
    }
    myFlags.set(UI_FEEL_SCROLL_UPDATE_PENDING, 0);
}

int UI_ScrollRegion::removeChild(UI_Feel *c)
{
    // The base keeps its bookkeeping on the content's size.
    const float w0 = getUnitWidth(), h0 = getUnitHeight();
    setSizeQuietly(myContentW, myContentH);
    int removed = UI_Feel::removeChild(c);
    myContentW = getUnitWidth();
    myContentH = getUnitHeight();
    setSizeQuietly(w0, h0);
    if (removed && getManager())
    {
        updateScrollBars();
        if (isOpen())
        {
            reseatChildren();
            updateVisibility();
        }
    }
    return removed;
}

void UI_ScrollRegion::doOpen()
{
    // Only the children that show are opened.
    setOpenFlag(1);
    reseatChildren();
    updateVisibility();
}

void UI_ScrollRegion::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen())
        return;
    updatePixelRect();
    const int m = marginPixels(), W = getWidth(), H = getHeight();
    if (r)
    {
        r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY),
                       myFlags.isSet(UI_FEEL_OVERLAY),
                       myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
        r->pushViewport();
    }
    if (UI_Look *look = getLook())
    {
        look->state = myFlags;
        look->render(r, x, y, W, H, nullptr);
    }
    if (r)
        r->intersectScissor(x + m, x + W - m - 1, y + m, y + H - m - 1);
    UI_Feel::draw(r, x, y);
    if (r)
    {
        r->popViewport();
        r->popOverlay();
    }
}

int UI_ScrollRegion::beginDrawing(RE_OGLRender *r, int *x, int *y)
{
    if (!UI_Feel::beginDrawing(r, x, y))
        return 0;
    if (r)
    {
        const int m = marginPixels();
        r->pushViewport();
        r->intersectScissor(*x + m, *x + getWidth() - m - 1, *y + m,
                            *y + getHeight() - m - 1);
    }
    return 1;
}

void UI_ScrollRegion::endDrawing(RE_OGLRender *r)
{
    if (r)
        r->popViewport();
    UI_Feel::endDrawing(r);
}
