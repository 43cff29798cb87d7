#include "si/SI_ScrollBar.h"

#include "si/SI_Look.h"
#include "si/SI_Parts.h"
#include "ui/UI_ButtonStrip.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_Slider.h"
#include "ui/UI_StepButton.h"

namespace {

const float theDefaultThickness = 0.1f;
const float theMargin = 0.01f;

} // namespace

SI_ScrollBar::SI_ScrollBar(float width, float height, int horizontal)
    : UI_Feel(nullptr, width, height, UI_LAYOUT_FREE, 0, 0),
      mySizeWatch([this](UI_Event *) { updateEnabled(); }),
      myFlagBits(horizontal ? uint32_t(SI_SCROLLBAR_HORIZONTAL) : 0u)
{
}

SI_ScrollBar::~SI_ScrollBar()
{
    mySizeWatch.watch(nullptr);
    for (UI_Feel *part : {static_cast<UI_Feel *>(mySlider.get()),
                          static_cast<UI_Feel *>(myStrip.get())})
        if (part && hasDependent(part))
            removeChild(part);
    if (myStrip)
    {
        myStrip->removeChild(mySecond.get());
        myStrip->removeChild(myFirst.get());
    }
}

void SI_ScrollBar::appendParts()
{
    if (isHorizontal())
    {
        appendChild(myStrip.get());
        appendChild(mySlider.get());
    }
    else
    {
        appendChild(mySlider.get());
        appendChild(myStrip.get());
    }
}

void SI_ScrollBar::build(RE_OGLRender *)
{
    const bool horizontal = isHorizontal();
    setLayoutType(horizontal ? UI_LAYOUT_HORIZONTAL : UI_LAYOUT_VERTICAL);
    float t = horizontal ? getUnitHeight() : getUnitWidth();
    if (t <= 0)
        t = theDefaultThickness;
    // The pieces are sized by the margin the bar takes on every layout
    // (0.01 while shown). The margin set so far is the constructor's 0:
    // sized by it, the buttons and the slider would overrun a bar of
    // thickness t by twice the margin once the layout applies it.
    const float m = isHidden() ? 0 : theMargin;
    const float b = t - 2 * m;
    const float along = horizontal ? getUnitWidth() : getUnitHeight();
    const float length = along - 2 * t - 2 * m - getSpacing();

    myStrip.reset(new UI_ButtonStrip(UI_STRIP_PLAIN,
                                     horizontal ? UI_LAYOUT_HORIZONTAL
                                                : UI_LAYOUT_VERTICAL,
                                     0, 0));
    mySlider.reset(horizontal
                       ? new UI_Slider(SIgetLook(10, nullptr), length, b, true)
                       : new UI_Slider(SIgetLook(10, nullptr), b, length, false));
    mySlider->thumbLook = SIgetLook(5, nullptr);
    mySlider->setEndMargin(0);
    myFirst.reset(new UI_StepButton(SIgetLook(horizontal ? 22 : 19, nullptr),
                                    UI_STEP_UP, t, t));
    mySecond.reset(new UI_StepButton(SIgetLook(horizontal ? 21 : 20, nullptr),
                                     UI_STEP_DOWN, t, t));
    myStrip->appendChild(mySecond.get());
    myStrip->appendChild(myFirst.get());
    setLook(SIgetLook(7, nullptr));
    if (horizontal)
    {
        mySlider->setRange(0.0f, 1.0f);
        mySlider->setStretch(1, getStretchY());
    }
    else
    {
        mySlider->setRange(1.0f, 0.0f);
        mySlider->setStretch(getStretchX(), 1);
    }
    if (!isHidden())
        appendParts();
    if (getValue())
        connect();
}

void SI_ScrollBar::layout(RE_OGLRender *r)
{
    // A shown bar with an unset size takes its default size first, in the
    // orientation's layout: the parts are cut to it, and the feel's own
    // layout would otherwise size the bar from parts cut to nothing.
    if (!isHidden() && SIsizeUnset(this))
    {
        if (!mySlider)
            setLayoutType(isHorizontal() ? UI_LAYOUT_HORIZONTAL : UI_LAYOUT_VERTICAL);
        defaultSize(r);
    }
    if (!mySlider)
        build(r);
    if (!flags().isSet(UI_FEEL_LAYOUT_VALID))
    {
        setMargins(isHidden() ? 0 : theMargin, 0);
        if (isHorizontal())
            myStrip->setStretch(0, getStretchY());
        else
            myStrip->setStretch(getStretchX(), 0);
    }
    UI_Feel::layout(r);
}

void SI_ScrollBar::defaultSize(RE_OGLRender *r)
{
    if (isHidden())
    {
        UI_Feel::defaultSize(r);
        return;
    }
    const bool horizontal = (getLayoutType() & UI_LAYOUT_HORIZONTAL) != 0 &&
                            !(getLayoutType() & UI_LAYOUT_VERTICAL);
    float w = getUnitWidth(), h = getUnitHeight();
    if (h <= 0)
        h = horizontal ? 0.1f : 0.4f;
    if (w <= 0)
        w = horizontal ? 0.4f : 0.1f;
    setSize(w, h);
}

void SI_ScrollBar::connect()
{
    auto *v = dynamic_cast<UI_ScrollValue *>(getValue());
    if (!v || !mySlider)
        return;
    mySizeWatch.watch(&v->pageValue);
    mySlider->setThumbSizeValue(&v->pageValue);
    mySlider->setValue(v);
    myFirst->setValue(v);
    mySecond->setValue(v);
    // The slider also takes the value's range now: a range the value had
    // before the bar was bound was announced to nobody, and the slider's
    // own 0 to 1 would put the thumb of a value outside it at an end.
    rangeChanged();
    updateEnabled();
}

void SI_ScrollBar::rangeChanged()
{
    auto *v = dynamic_cast<UI_ScrollValue *>(getValue());
    if (!v || !mySlider)
        return;
    float lo = 0, hi = 1;
    v->getRange(&lo, &hi);
    if (isHorizontal())
        mySlider->setRange(lo, hi);
    else
        mySlider->setRange(hi, lo);
}

void SI_ScrollBar::valueChanged(int reason)
{
    if (reason == 4 && getValue() && mySlider)
        connect();
    else if (reason == 5)
        rangeChanged();
    UI_Feel::valueChanged(reason);
}

void SI_ScrollBar::updateEnabled()
{
    UI_Value *size = mySizeWatch.get();
    if (!size)
        return;
    const int on = size->getFloat() < 1.0f;
    if (on == isEnabled())
        return;
    enable(on);
    if (isAutoHide())
        setHidden(!on);
    else if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void SI_ScrollBar::setHidden(int hidden)
{
    const bool h = hidden != 0;
    if (h == isHidden())
        return;
    myFlagBits = h ? (myFlagBits | SI_SCROLLBAR_HIDDEN)
                   : (myFlagBits & ~SI_SCROLLBAR_HIDDEN);
    // A bar not laid out yet has no parts to take away or put back, but
    // still gives up its room (or is enabled) as a built one would.
    if (h)
    {
        if (mySlider)
        {
            removeChild(mySlider.get());
            removeChild(myStrip.get());
        }
        if (isOpen())
            relayout();
        else
            setSize(0, 0);
    }
    else
    {
        if (mySlider)
            appendParts();
        enable(1);
        if (isOpen())
            relayout();
    }
}

void SI_ScrollBar::setAutoHide(int on)
{
    const bool was = isAutoHide();
    myFlagBits = on ? (myFlagBits | SI_SCROLLBAR_AUTOHIDE)
                    : (myFlagBits & ~SI_SCROLLBAR_AUTOHIDE);
    if (was != (on != 0) && isEnabled() == int(was))
        setHidden(on);
}
