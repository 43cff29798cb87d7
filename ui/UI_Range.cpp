/*
 * Lets the pointer edit a span: beginPress picks a mode from the thirds of the drawn span,
 * trackEnd or dragWith turns pixels into numbers, and announce writes the bound value with a
 * phase, 3 for the press, 2 for an armed drag, 1 when the focus is lost. Changes from outside come
 * in through valueChanged and limitsChanged, which fit span and limits together. Equal limits mean
 * limits not known yet: presses are then ignored and the span is not drawn. draw divides the span
 * as beginPress does, so the two must change together.
 */
#include "ui/UI_Range.h"

#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Look.h"
#include "ui/UI_Value.h"
#include "util/UT_Rand.h"

#include <algorithm>
#include <cmath>

namespace {
// Bit of a part look's state: the part is the one being dragged.
const uint32_t thePartOn = 0x4;
} // namespace

// A resolution of 0 or less becomes 1 because snap and minimumGap divide by it. The span starts as
// wide as the limits.
UI_Range::UI_Range(UI_Look *look, float width, float height, float minimum,
                   float maximum, int resolution, int further)
    : UI_Feel(look, width, height), myMinimum(minimum), myMaximum(maximum),
      myLow(minimum), myHigh(maximum),
      myResolution(resolution > 0 ? resolution : 1), myFurther(further)
{
}

// Passing null takes the range off the limits value's lists, which would otherwise keep a pointer
// to a destroyed object.
UI_Range::~UI_Range() { setLimitsValue(nullptr); }

void UI_Range::handleEvent(UI_Event *event)
{
    // The range depends on its limits value only to hear of its deletion;
    // its interest applies the changes.
    if (event->type == UI_VALUE_CHANGE && myLimitsValue &&
        event->value == myLimitsValue)
        return;
    UI_Feel::handleEvent(event);
}

void UI_Range::objectDeleted(UI_Object *gone)
{
    if (gone == myLimitsValue)
        myLimitsValue = nullptr;
    UI_Feel::objectDeleted(gone);
}

void UI_Range::defaultSize(RE_OGLRender *)
{
    float w = getUnitWidth(), h = getUnitHeight();
    if (w <= 0 || h <= 0)
        setSize(w > 0 ? w : 1.0f, h > 0 ? h : 0.3f);
}

float UI_Range::snap(float v) const
{
    return float(UTround(v * myResolution) / myResolution);
}

float UI_Range::minimumGap() const
{
    // Limits 0 to 10 at resolution 10 give 10 * 0.05 * 10 = 5 steps, a gap of 0.5.
    return float(UTround((myMaximum - myMinimum) * 0.05f * myResolution) /
                 myResolution);
}

void UI_Range::setLimits(float minimum, float maximum)
{
    myMinimum = minimum;
    myMaximum = maximum;
    if (myMinimum == myMaximum)
        return; // not known yet: the span is kept
    if (myLow < myMinimum)
        myLow = myMinimum;
    if (myHigh > myMaximum)
        myHigh = myMaximum;
}

// Puts the span in order and inside the limits (or the limits around
// it); answers whether an end moved.
int UI_Range::applySpanRule()
{
    // A swap counts as a move too: 8, 2 becomes 2, 8 and answers 1, which lets valueChanged write
    // the ordered pair back.
    const float low = myLow, high = myHigh;
    if (myLow > myHigh)
        std::swap(myLow, myHigh);
    if (myOptions & UI_RANGE_GROW_LIMITS)
    {
        if (myLow < myMinimum || myHigh > myMaximum)
        {
            // A span of 2 to 15 turns limits 0 to 10 into 0 to 15; the ends stay, so growing alone
            // answers 0.
            myMinimum = std::min(myMinimum, myLow);
            myMaximum = std::max(myMaximum, myHigh);
            if (myLimitsValue)
            {
                float limits[2] = {myMinimum, myMaximum};
                myLimitsValue->setValues(limits, 2);
                myLimitsValue->changed(this, 1, nullptr);
            }
        }
    }
    // Equal limits are limits not known yet (a limits value not filled
    // in): clamping to them would collapse the bound span to a point and
    // write that back. Growing them loses nothing and still happens.
    else if (myMinimum != myMaximum)
    {
        if (myLow < myMinimum)
            myLow = myMinimum;
        if (myHigh > myMaximum)
            myHigh = myMaximum;
    }
    return myLow != low || myHigh != high;
}

void UI_Range::setSpan(float low, float high)
{
    myLow = low;
    myHigh = high;
    applySpanRule();
}

void UI_Range::setLooks(UI_Look *highMark, UI_Look *lowMark, UI_Look *end,
                        UI_Look *scale, UI_Look *spread, UI_Look *move)
{
    myHighMarkLook = highMark;
    myLowMarkLook = lowMark;
    myEndLook = end;
    myScaleLook = scale;
    mySpreadLook = spread;
    myMoveLook = move;
}

void UI_Range::setOption(int option)
{
    // The options exclude each other: both bits together, or an unknown number, count as none.
    myOptions = (option == UI_RANGE_GROW_LIMITS ||
                 option == UI_RANGE_NO_WRITE_BACK)
                    ? option
                    : 0;
}

void UI_Range::limitsChanged(UI_Event *)
{
    if (!myLimitsValue)
        return;
    float limits[2] = {0, 0};
    myLimitsValue->getValues(limits, 2);
    setLimits(limits[0], limits[1]);
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_Range::setLimitsValue(UI_Value *v)
{
    if (myLimitsValue)
    {
        myLimitsValue->removeInterest(this);
        myLimitsValue->removeDependent(this);
    }
    myLimitsValue = v;
    if (!v)
        return;
    v->addDependent(this);
    v->addInterest(this,
                   static_cast<UI_EventMethod>(&UI_Range::limitsChanged));
    limitsChanged(nullptr);
}

void UI_Range::valueChanged(int)
{
    UI_Value *v = getValue();
    if (!v)
        return;
    float span[2] = {myLow, myHigh};
    v->getValues(span, 2);
    myLow = span[0];
    myHigh = span[1];
    // Without write-back the range shows the clamped span while the value keeps its own numbers.
    if (applySpanRule() && !(myOptions & UI_RANGE_NO_WRITE_BACK))
    {
        float back[2] = {myLow, myHigh};
        v->setValues(back, 2);
    }
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_Range::announce(int phase, const UI_Event *event)
{
    if (UI_Value *v = getValue())
    {
        float span[2] = {myLow, myHigh};
        v->setValues(span, 2);
        v->changed(this, phase, event ? &event->state : nullptr);
    }
    // Remembering the phase lets trackEnd and dragWith drop repeats yet still report a release
    // that moved nothing, since its phase 1 differs from the drag's 2.
    myLastPhase = phase;
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

int UI_Range::scaleBorder() const
{
    return myScaleLook ? myScaleLook->getBorderSize() : 0;
}

int UI_Range::pixelOf(float v, int W) const
{
    return pixelOf(v, myMinimum, myMaximum, W);
}

int UI_Range::pixelOf(float v, float minimum, float maximum, int W)
{
    if (maximum == minimum)
        return 0;
    return int(std::lround((v - minimum) / (maximum - minimum) * W));
}

int UI_Range::barHeight()
{
    updatePixelRect();
    const int H = getHeight();
    RE_OGLFont *font = myFont;
    if (!font)
        if (RE_OGLRender *r = getRenderer())
            font = r->getDefaultFont();
    // The bar leaves room for a line of text but stays between a quarter and half of the height: H
    // 40 with a 30 pixel font leaves 9 and gets 10.
    int h = H - (font ? font->getHeight() : 0) - 1;
    return std::max(H / 4, std::min(h, H / 2));
}

int UI_Range::localX(const UI_Event *event)
{
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    return x;
}

int UI_Range::localY(const UI_Event *event)
{
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    return y;
}

void UI_Range::beginPress(UI_Event *event)
{
    if (myMinimum == myMaximum)
        return;
    UI_Feel::beginPress(event);
    myFlags.set(UI_FEEL_INSIDE, 0);
    myFlags.set(UI_FEEL_ARMED, 1);
    updatePixelRect();
    const int b = scaleBorder();
    const int W = getWidth() - 2 * b;
    const int lo = pixelOf(myLow, W), hi = pixelOf(myHigh, W);
    // With lo 10 and hi 40 a third is 10: x below 20 takes the low end, 30 and up the high end, 20
    // to 29 the middle. When lo equals hi, a third is 0 and no middle is left.
    const int third = (hi - lo + 2) / 3;
    const int x = localX(event) - b;
    if (x < lo + third)
        myMode = UI_RANGE_LOW;
    else if (x > lo + 2 * third - 1)
        myMode = UI_RANGE_HIGH;
    else
        myMode = localY(event) <= barHeight() + 1 ? UI_RANGE_MOVE
                                                  : UI_RANGE_SPREAD;
    // A press on an end moves it to the pointer and announces at once; for the middle modes this
    // does nothing, and the drag starts from myLastX.
    trackEnd(event, 3);
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    myLastX = x;
    myDragOffset = 0;
}

// Moves the grabbed end after the pointer; 0 for the other modes.
int UI_Range::trackEnd(const UI_Event *event, int phase)
{
    if (myMode != UI_RANGE_LOW && myMode != UI_RANGE_HIGH)
        return 0;
    updatePixelRect();
    const int b = scaleBorder();
    const int W = getWidth() - 2 * b;
    // The position is absolute, so an end does not drift from the pointer: 50 of 200 pixels in
    // limits 0 to 10 give 2.5.
    float v = myMinimum + float(localX(event) - b) *
                              (myMaximum - myMinimum) / float(W > 0 ? W : 1);
    v = std::max(myMinimum, std::min(myMaximum, v));
    v = snap(v);
    const float g = minimumGap();
    if (myMode == UI_RANGE_LOW)
    {
        if (v != myLow || phase != myLastPhase)
        {
            // The end stops one gap before the other: with high at 6 and a gap of 0.5, low gets no
            // further than 5.5.
            myLow = std::min(v, myHigh - g);
            announce(phase, event);
        }
    }
    else if (v != myHigh || phase != myLastPhase)
    {
        myHigh = std::max(v, myLow + g);
        announce(phase, event);
    }
    return 1;
}

void UI_Range::dragWith(UI_Event *event, int phase)
{
    if (myMinimum == myMaximum || trackEnd(event, phase))
        return;
    updatePixelRect();
    const int b = scaleBorder();
    const int W = getWidth() - 2 * b;
    const int x = localX(event) - b;
    // Small steps add up here until the snapped span moves: in limits 0 to 10 over 200 pixels, one
    // pixel is 0.05, far less than a step at resolution 1.
    myDragOffset += float(x - myLastX) * (myMaximum - myMinimum) /
                    float(W > 0 ? W : 1);
    float low = myLow, high = myHigh;
    if (myMode == UI_RANGE_MOVE)
    {
        // Limiting the offset instead of the ends keeps the width: span 2 to 5 in limits 0 to 10
        // with offset 7 gets offset 5 and lands on 7 to 10.
        if (myLow + myDragOffset < myMinimum)
            myDragOffset = myMinimum - myLow;
        if (myHigh + myDragOffset > myMaximum)
            myDragOffset = myMaximum - myHigh;
        // At resolution 1 an offset of exactly a half can round the two ends to different sides,
        // as with -0.5 and 2.5, and change the width; the nudge takes both off the tie.
        if (myDragOffset == 0.5f)
            myDragOffset = 0.500001f;
        else if (myDragOffset == -0.5f)
            myDragOffset = -0.500001f;
        low = snap(myLow + myDragOffset);
        high = snap(myHigh + myDragOffset);
    }
    else if (myMode == UI_RANGE_SPREAD)
    {
        const float g = minimumGap();
        high = myHigh + myDragOffset;
        low = myLow - myDragOffset;
        if (high - low < g)
        {
            myDragOffset = 0;
            // Too narrow a span becomes one gap wide about the old centre: 4 to 6 with a gap of
            // 0.5 gives 4.75 to 5.25 before snapping.
            high = (myLow + myHigh + g) / 2;
            low = (myLow + myHigh - g) / 2;
        }
        low = snap(low);
        high = snap(high);
    }
    // Tested before the clamp below, so a spread pushed against the limits uses up its offset too
    // and answers at once when the pointer turns back.
    if (low != myLow || high != myHigh)
        myDragOffset = 0;
    low = std::max(low, myMinimum);
    high = std::min(high, myMaximum);
    if (low != myLow || high != myHigh || phase != myLastPhase)
    {
        myLow = low;
        myHigh = high;
        announce(phase, event);
    }
    myLastX = x;
}

void UI_Range::dragMoved(UI_Event *event)
{
    dragWith(event, myFlags.isSet(UI_FEEL_ARMED) ? 2 : 1);
}

void UI_Range::loseFocus(UI_Event *event)
{
    // Disarmed first, with the mode still set: the last pointer position is applied as phase 1,
    // and only then does the mode go idle.
    myFlags.set(UI_FEEL_ARMED, 0);
    dragWith(event, 1);
    if (getFocus() == this)
        setFocus(this, 0);
    myMode = UI_RANGE_IDLE;
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_Range::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen())
        return;
    if (r)
        r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY),
                       myFlags.isSet(UI_FEEL_OVERLAY),
                       myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
    updatePixelRect();
    const int Wp = getWidth(), H = getHeight();
    if (UI_Look *look = getLook())
    {
        UI_Flags state = myFlags;
        state.set(UI_FEEL_ARMED, 0);
        if (myMinimum == myMaximum)
            state.set(UI_FEEL_ENABLED, 0);
        look->state = state;
        look->render(r, x, y, Wp, H, nullptr);
    }
    if (myScaleLook)
    {
        myScaleLook->state = myFlags;
        myScaleLook->render(r, x, y + 1, Wp, H - 2, nullptr);
    }
    if (myMinimum != myMaximum)
    {
        const int b = scaleBorder();
        const int W = Wp - 2 * b;
        // Ends and limits are drawn in order, whichever way they were given.
        const float low = std::min(myLow, myHigh);
        const float high = std::max(myLow, myHigh);
        const float minimum = std::min(myMinimum, myMaximum);
        const float maximum = std::max(myMinimum, myMaximum);
        const int lo = x + b + pixelOf(low, minimum, maximum, W);
        const int hi = x + b + pixelOf(high, minimum, maximum, W);
        const int third = std::max(1, (hi - lo + 2) / 3);
        const int bar = barHeight();
        const int centre = y + 1 + bar / 2;
        // Half the side of a mark, which must fit both outer thirds and the bar: lo 10, hi 40 and
        // bar 20 give 10, 11 and 20, so s is 5.
        const int s = std::min({third, hi - (lo + 2 * third - 1), bar}) / 2;
        auto part = [&](UI_Look *look, int on, int px, int py, int pw,
                        int ph) {
            if (!look || pw <= 0 || ph <= 0)
                return;
            UI_Flags state = myFlags;
            state.set(thePartOn, on);
            look->state = state;
            look->render(r, px, py, pw, ph, nullptr);
        };
        const int stem = std::min(2 * std::max(bar / 8, 1), s);
        part(myEndLook, myMode == UI_RANGE_LOW, lo + s, centre - stem / 2,
             lo + third - (lo + s), stem);
        part(myEndLook, myMode == UI_RANGE_HIGH, lo + 2 * third,
             centre - stem / 2, hi - s - (lo + 2 * third), stem);
        // The marks lie inside the span: one from the low end, one up to
        // the high end.
        part(myLowMarkLook, myMode == UI_RANGE_LOW, lo, centre - s, 2 * s,
             2 * s);
        part(myHighMarkLook, myMode == UI_RANGE_HIGH, hi - 2 * s,
             centre - s, 2 * s, 2 * s);
        part(myMoveLook, myMode == UI_RANGE_MOVE, lo + third, y + 1, third,
             bar);
        part(mySpreadLook, myMode == UI_RANGE_SPREAD, lo + third,
             y + 1 + bar, third, H - 2 - bar);
    }
    if (r)
        r->popOverlay();
}
