#include "si/SI_ScrollRegion.h"

#include "ui/UI_Event.h"
#include "ui/UI_ScrollRegion.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_ScrollValue2D.h"

namespace {

const float theBarRoom = 0.11f;  // a bar and the gap beside it
const float theBarWidth = 0.1f;

} // namespace

// --- the region ------------------------------------------------------------

SI_ScrollRegion::SI_ScrollRegion(int flags, float width, float height)
    : UI_HelpFeel(nullptr, width, height, flags), myScrollFlags(flags)
{
}

SI_ScrollRegion::~SI_ScrollRegion()
{
    takeValues(nullptr, nullptr);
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

// The vertical bit asks for a vertical bar only, the horizontal bit for a
// horizontal one only, neither for both; the other bits of the layout code
// ("!", "%", ">") are the inner area's.
int SI_ScrollRegion::wantsVerticalBar() const
{
    return !(myScrollFlags & UI_LAYOUT_HORIZONTAL) ||
           (myScrollFlags & UI_LAYOUT_VERTICAL);
}

int SI_ScrollRegion::wantsHorizontalBar() const
{
    return !(myScrollFlags & UI_LAYOUT_VERTICAL) ||
           (myScrollFlags & UI_LAYOUT_HORIZONTAL);
}

UI_ScrollRegion *SI_ScrollRegion::getRegion()
{
    if (!myRegion)
    {
        float w = getUnitWidth(), h = getUnitHeight();
        if (wantsVerticalBar() && w > 0)
            w -= theBarRoom;
        if (wantsHorizontalBar() && h > 0)
            h -= theBarRoom;
        myRegion.reset(new UI_ScrollRegion(w, h, getLayoutType()));
        // A stretching layout measures the region from this size, so the
        // content scrolls instead of growing it.
        myRegion->setLeastSize(w, h);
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
    // The help popup is attached to the feel whose help shows, which
    // draws and removes it as its own child: put in the scrolled content,
    // it was neither drawn nor taken away again.
    if (c && c == UI_HelpFeel::getPopupFeel())
        return UI_HelpFeel::appendChild(c);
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
        myRegion->setVValue(myV);
        myRegion->setHValue(myH);
    }
}

void SI_ScrollRegion::valueChanged(int reason)
{
    UI_Value *v = getValue();
    if (reason != 4 || !v)
        return;
    // Only a two-dimensional scroll value scrolls the region.
    auto *pair = dynamic_cast<UI_ScrollValue2D *>(v);
    takeValues(pair ? pair->getXScroll() : nullptr,
               pair ? pair->getYScroll() : nullptr);
    bindParts();
    UI_HelpFeel::setValue(nullptr);
}

void SI_ScrollRegion::takeValues(UI_ScrollValue *h, UI_ScrollValue *v)
{
    // The region keeps the components, not the pair: it listens to them
    // so that one deleted (with its pair or alone) is never used again.
    watchPair(myH, myV, h, v);
    myH = h;
    myV = v;
}

void SI_ScrollRegion::handleEvent(UI_Event *event)
{
    // The scroll values' changes are the bars' and the inner area's to
    // show; the region listens to them only to hear of their deletion.
    if (event->type == UI_VALUE_CHANGE && event->value &&
        (event->value == myH || event->value == myV) && !getValue())
        return;
    UI_HelpFeel::handleEvent(event);
}

void SI_ScrollRegion::objectDeleted(UI_Object *gone)
{
    if (gone && gone == myH)
        myH = nullptr;
    if (gone && gone == myV)
        myV = nullptr;
    UI_HelpFeel::objectDeleted(gone);
}

void SI_ScrollRegion::doOpen()
{
    if (!myH && !myV)
    {
        myOwnPair.reset(new UI_ScrollValue2D());
        setValue(myOwnPair.get());
    }
    UI_HelpFeel::doOpen();
}

void SI_ScrollRegion::layout(RE_OGLRender *r)
{
    if (!myVBar && !myHBar && (wantsVerticalBar() || wantsHorizontalBar()))
    {
        UI_ScrollRegion *region = getRegion();
        // The inner area follows the region's own size.
        float w = getUnitWidth(), h = getUnitHeight();
        if (w > 0 || h > 0)
        {
            if (wantsVerticalBar() && w > 0)
                w -= theBarRoom;
            if (wantsHorizontalBar() && h > 0)
                h -= theBarRoom;
            region->setSize(w, h);
            region->setLeastSize(w, h);
        }
        if (wantsVerticalBar())
        {
            myVBar.reset(new SI_ScrollBar(theBarWidth,
                                          region->getUnitHeight(), 0));
            myVBar->setLayoutType(UI_LAYOUT_VERTICAL | UI_LAYOUT_UNIFORM);
            myVBar->setStretch(0, getStretchY());
        }
        if (wantsHorizontalBar())
        {
            myHBar.reset(new SI_ScrollBar(region->getUnitWidth(),
                                          theBarWidth, 1));
            myHBar->setLayoutType(UI_LAYOUT_HORIZONTAL | UI_LAYOUT_UNIFORM);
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
