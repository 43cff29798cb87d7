#include "si/SI_ScrollRegion.h"

#include "ui/UI_ScrollValue.h"
#include "ui/UI_Vector.h"

#include <algorithm>

namespace {

const float theBarRoom = 0.11f;  // a bar and the gap beside it
const float theBarWidth = 0.1f;

UI_ScrollValue *scrollOf(UI_Value *v)
{
    return dynamic_cast<UI_ScrollValue *>(v);
}

} // namespace

// --- inner area ------------------------------------------------------------

SI_ScrollArea::SI_ScrollArea(float width, float height, int layoutCode)
    : UI_Feel(nullptr, width, height, layoutCode),
      myHWatch([this](UI_Event *) { scrolled(); },
               [this]() { myH = nullptr; }),
      myVWatch([this](UI_Event *) { scrolled(); },
               [this]() { myV = nullptr; })
{
    setOwnSize(width, height);
}

void SI_ScrollArea::setOwnSize(float w, float h)
{
    myOwnW = w > 0 ? w : 0;
    myOwnH = h > 0 ? h : 0;
}

SI_ScrollArea::~SI_ScrollArea() = default;

void SI_ScrollArea::setHorizontalValue(UI_ScrollValue *v)
{
    myH = v;
    myHWatch.watch(v);
    // A new value places the content and sizes its bar's thumb now: the
    // layout that would have done so may be long past.
    applyShift();
}

void SI_ScrollArea::setVerticalValue(UI_ScrollValue *v)
{
    myV = v;
    myVWatch.watch(v);
    applyShift();
}

void SI_ScrollArea::getNaturalSize(RE_OGLRender *r, float *w, float *h)
{
    UI_Feel::getNaturalSize(r, w, h);
    // A stretching layout forgets the size before it asks: the own size
    // stands then, never the content's.
    if (getUnitWidth() > 0)
        *w = getUnitWidth();
    else if (myOwnW > 0)
        *w = myOwnW;
    if (getUnitHeight() > 0)
        *h = getUnitHeight();
    else if (myOwnH > 0)
        *h = myOwnH;
}

void SI_ScrollArea::scrolled()
{
    applyShift();
    // Drawn where it is, as every other redraw of a part of a window: a
    // plain redraw of a part leaves a double-buffered window's front alone.
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void SI_ScrollArea::layout(RE_OGLRender *r)
{
    // The layout grows a feel to hold its children; the area keeps its
    // size and scrolls them instead.
    const float keepW = getUnitWidth() > 0 ? getUnitWidth() : myOwnW;
    const float keepH = getUnitHeight() > 0 ? getUnitHeight() : myOwnH;
    UI_Feel::layout(r);
    if (keepW > 0 && keepH > 0 &&
        (getUnitWidth() != keepW || getUnitHeight() != keepH))
        setSize(keepW, keepH);
    // The content as laid out (the shift of the last layout taken off).
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < getChildCount(); i++)
    {
        UI_Feel *c = getChild(i);
        const float cx = c->getUnitX() - myShiftX;
        const float cy = c->getUnitY() - myShiftY;
        if (i == 0)
        {
            x0 = cx;
            y0 = cy;
            x1 = cx + c->getUnitWidth();
            y1 = cy + c->getUnitHeight();
            continue;
        }
        x0 = std::min(x0, cx);
        y0 = std::min(y0, cy);
        x1 = std::max(x1, cx + c->getUnitWidth());
        y1 = std::max(y1, cy + c->getUnitHeight());
    }
    myContentW = x1 - x0 + 2 * getMargin();
    myContentH = y1 - y0 + 2 * getMargin();
    applyShift();
}

void SI_ScrollArea::applyShift()
{
    const float w = getUnitWidth(), h = getUnitHeight();
    const float overW = std::max(0.0f, myContentW - w);
    const float overH = std::max(0.0f, myContentH - h);
    auto fraction = [](UI_ScrollValue *v) {
        if (!v)
            return 0.0f;
        const float span = v->rangeMax - v->rangeMin;
        return span > 0 ? (v->getFloat() - v->rangeMin) / span : 0.0f;
    };
    // The layout leaves the content at the area's left and bottom. The
    // horizontal value moves it left; the vertical one runs down from the
    // content's top (0, its bar's top) to its foot (1).
    const float shiftX = -fraction(myH) * overW;
    const float shiftY = myV ? -(1.0f - fraction(myV)) * overH : 0.0f;
    for (int i = 0; i < getChildCount(); i++)
    {
        UI_Feel *c = getChild(i);
        c->setPosition(c->getUnitX() - myShiftX + shiftX,
                       c->getUnitY() - myShiftY + shiftY);
    }
    myShiftX = shiftX;
    myShiftY = shiftY;
    if (myH && myContentW > 0)
        myH->setPageFraction(std::min(1.0f, w / myContentW), this);
    if (myV && myContentH > 0)
        myV->setPageFraction(std::min(1.0f, h / myContentH), this);
}

// --- the region ------------------------------------------------------------

SI_ScrollRegion::SI_ScrollRegion(int flags, float width, float height)
    : UI_HelpFeel(nullptr, width, height, flags), myScrollFlags(flags)
{
}

SI_ScrollRegion::~SI_ScrollRegion()
{
    // The parts go first, each out of whatever holds it.
    for (UI_Feel *f : {static_cast<UI_Feel *>(myVBar.get()),
                       static_cast<UI_Feel *>(myHBar.get()),
                       static_cast<UI_Feel *>(myRegion.get()), myRow.get()})
        if (f && f->getParentFeel())
            f->getParentFeel()->UI_Feel::removeChild(f);
    myVBar.reset();
    myHBar.reset();
    myRow.reset();
    myRegion.reset();
}

void SI_ScrollRegion::destroy()
{
    // What dialogs put inside goes with the region.
    if (myRegion)
        for (int i = myRegion->getChildCount() - 1; i >= 0; i--)
            if (i < myRegion->getChildCount())
                myRegion->getChild(i)->destroy();
    delete this;
}

int SI_ScrollRegion::wantsVerticalBar() const
{
    return myScrollFlags == 0 || (myScrollFlags & UI_LAYOUT_VERTICAL);
}

int SI_ScrollRegion::wantsHorizontalBar() const
{
    return myScrollFlags == 0 || (myScrollFlags & UI_LAYOUT_HORIZONTAL);
}

SI_ScrollArea *SI_ScrollRegion::getRegion()
{
    if (!myRegion)
    {
        float w = getUnitWidth(), h = getUnitHeight();
        if (wantsVerticalBar() && w > 0)
            w -= theBarRoom;
        if (wantsHorizontalBar() && h > 0)
            h -= theBarRoom;
        myRegion.reset(new SI_ScrollArea(w, h, getLayoutType()));
        myRegion->setMargins(getMargin(), getSpacing());
        setMargins(0, 0.01f);
        if (UI_Look *look = getLook())
        {
            myRegion->setLook(look);
            setLook(nullptr);
        }
        bindParts();
    }
    return myRegion.get();
}

int SI_ScrollRegion::appendOwn(UI_Feel *c) { return UI_HelpFeel::appendChild(c); }

int SI_ScrollRegion::appendChild(UI_Feel *c)
{
    return getRegion()->appendChild(c);
}

int SI_ScrollRegion::removeChild(UI_Feel *c)
{
    if (c && c->getParentFeel() == this)
        return UI_HelpFeel::removeChild(c);
    return myRegion ? myRegion->removeChild(c) : 0;
}

void SI_ScrollRegion::bindParts()
{
    // A bar takes its value's range and page size itself.
    if (myVBar)
        myVBar->setValue(myV);
    if (myHBar)
        myHBar->setValue(myH);
    if (myRegion)
    {
        myRegion->setVerticalValue(myV);
        myRegion->setHorizontalValue(myH);
    }
}

void SI_ScrollRegion::valueChanged(int reason)
{
    UI_Value *v = getValue();
    if (reason != 4 || !v)
        return;
    UI_Vector *pair = dynamic_cast<UI_Vector *>(v);
    if (pair && pair->getComponentCount() >= 2)
    {
        myH = scrollOf(pair->getComponent(0));
        myV = scrollOf(pair->getComponent(1));
    }
    else
        myH = myV = nullptr;
    bindParts();
    UI_HelpFeel::setValue(nullptr);
}

void SI_ScrollRegion::doOpen()
{
    if (!myH && !myV)
    {
        myOwnH.reset(new UI_ScrollValue(0.01f, 0.1f, 0, 1));
        myOwnV.reset(new UI_ScrollValue(0.01f, 0.1f, 0, 1));
        myOwnPair.reset(new UI_Vector(2, myOwnH.get(), myOwnV.get()));
        setValue(myOwnPair.get());
    }
    UI_HelpFeel::doOpen();
}

void SI_ScrollRegion::layout(RE_OGLRender *r)
{
    if (!myVBar && !myHBar && (wantsVerticalBar() || wantsHorizontalBar()))
    {
        SI_ScrollArea *region = getRegion();
        // The inner area follows the region's own size.
        float w = getUnitWidth(), h = getUnitHeight();
        if (w > 0 || h > 0)
        {
            if (wantsVerticalBar() && w > 0)
                w -= theBarRoom;
            if (wantsHorizontalBar() && h > 0)
                h -= theBarRoom;
            region->setSize(w, h);
            region->setOwnSize(w, h);
        }
        if (wantsVerticalBar())
        {
            myVBar.reset(new SI_ScrollBar(theBarWidth,
                                          region->getUnitHeight(), 0));
            myVBar->setStretch(0, getStretchY());
        }
        if (wantsHorizontalBar())
        {
            myHBar.reset(new SI_ScrollBar(region->getUnitWidth(),
                                          theBarWidth, 1));
            myHBar->setStretch(getStretchX(), 0);
        }
        bindParts();
        if (myVBar && myHBar)
        {
            setLayoutType(UI_LAYOUT_VERTICAL | UI_LAYOUT_UNIFORM);
            myRow.reset(new UI_Feel(nullptr, -1, -1,
                                    UI_LAYOUT_HORIZONTAL | UI_LAYOUT_UNIFORM));
            myRow->setStretch(getStretchX(), getStretchY());
            myRow->appendChild(myVBar.get());
            myRow->appendChild(region);
            appendOwn(myRow.get());
            appendOwn(myHBar.get());
        }
        else if (myVBar)
        {
            setLayoutType(UI_LAYOUT_HORIZONTAL | UI_LAYOUT_UNIFORM);
            appendOwn(region);
            appendOwn(myVBar.get());
        }
        else
        {
            setLayoutType(UI_LAYOUT_VERTICAL | UI_LAYOUT_UNIFORM);
            appendOwn(region);
            appendOwn(myHBar.get());
        }
        region->setPerLine(getPerLine());
        region->setStretch(getStretchX(), getStretchY());
    }
    UI_HelpFeel::layout(r);
}
