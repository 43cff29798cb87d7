/*
 * Turns pointer movement along one axis into a float and that float back into a thumb position.
 * The state both directions share is the position: pixels of travel counted from the end of the
 * smaller bound, even when the range runs backwards. Bounds are held in slider space, after any
 * transform, so values are converted on the way in and out. A press or drag goes through
 * UI_ThumbDrag, which has moveThumb set the position before publishThumb derives the value from
 * it. Because the position is in pixels, each change of size has to place it again from the value.
 */
#include "ui/UI_Slider.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Look.h"
#include "ui/UI_Value.h"
#include "util/UT_Rand.h"

#include <cmath>

namespace {

// Feel flag: only the thumb needs drawing (the pointer entered or left a
// thumb that highlights).
const uint32_t theThumbOnly = 0x8;

// The shift by one lets the scale start at zero: value 0 sits at 0 and value 99 at about 4.6.
// Values of -1 and below have no finite logarithm.
float logToValue(void *, float x) { return std::exp(x) - 1.0f; }
float logFromValue(void *, float x) { return std::log(x + 1.0f); }

} // namespace

UI_Slider::UI_Slider(UI_Look *look, float width, float height,
                     bool horizontal)
    : UI_HelpFeel(look, width, height, UI_LAYOUT_HORIZONTAL, 0, 0),
      myHorizontal(horizontal)
{
}

UI_Slider::~UI_Slider()
{
    if (myThumbSizeValue)
        myThumbSizeValue->removeDependent(this);
    setRangeValue(nullptr);
}

int UI_Slider::getTrackLength()
{
    updatePixelRect();
    return (myHorizontal ? getWidth() : getHeight()) - 2 * myEndMargin;
}

int UI_Slider::getThumbLength()
{
    // Rounds to the nearest pixel: a track of 196 at fraction 0.05 gives 9.8, so a thumb of 10.
    return int(getTrackLength() * myThumbFraction + 0.5f);
}

int UI_Slider::getTravel()
{
    // Uses the same rounding as getThumbLength, so thumb and travel add up to the track: 196
    // splits into 10 and 186.
    int L = getTrackLength();
    return int16_t(L - int(L * myThumbFraction + 0.5f));
}

float UI_Slider::positionFromValue()
{
    UI_Value *value = getValue();
    float v = value ? value->getFloat() : 0;
    if (myFromValue)
        v = myFromValue(myTransformData, v);
    // The fraction is measured from the smaller bound in either direction: 2.5 on a range of 10 to
    // 0 gives 0.25. The reversal is applied only where pixels are drawn or hit, in draw and
    // moveThumb. Equal bounds give 0.
    float f = 0;
    if (myMinimum < myMaximum)
        f = (v - myMinimum) / (myMaximum - myMinimum);
    else if (myMaximum < myMinimum)
        f = (v - myMaximum) / (myMinimum - myMaximum);
    // A value that is not a number (or an infinite range) gives no
    // fraction; it is held at 0 like one below the range, so the position
    // stays a number the thumb's pixel start can be taken from.
    f = f > 0 ? (f > 1 ? 1 : f) : 0;
    return f * getTravel();
}

void UI_Slider::storePosition() { myPosition = positionFromValue(); }

void UI_Slider::valueChanged(int)
{
    // Compares positions, not values, so a change that leaves the thumb where it is asks for no
    // redraw.
    float p = positionFromValue();
    if (p != myPosition)
    {
        myPosition = p;
        if (isOpen())
            requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
}

void UI_Slider::scaleGeometry(float sx, float sy, float dx, float dy)
{
    // The base class has to take the new size first, since the travel used for the position is
    // read from it.
    UI_HelpFeel::scaleGeometry(sx, sy, dx, dy);
    storePosition();
}

void UI_Slider::setSize(float w, float h)
{
    UI_HelpFeel::setSize(w, h);
    storePosition();
}

void UI_Slider::layout(RE_OGLRender *r)
{
    UI_HelpFeel::layout(r);
    storePosition();
}

void UI_Slider::defaultSize(RE_OGLRender *)
{
    float w = getUnitWidth(), h = getUnitHeight();
    if (w <= 0 || h <= 0)
        setSize(w > 0 ? w : 0.05f, h > 0 ? h : 0.05f);
}

void UI_Slider::applyRange(float lo, float hi)
{
    // An empty range is ignored and the former one stays. The bounds are converted with the
    // transform in force now, and setLogScale and setTransform do not convert stored bounds again,
    // so a transform has to be set before its range. With the log scale, 0 to 99 is stored as 0 to
    // about 4.6.
    if (lo == hi)
        return;
    if (myFromValue)
    {
        lo = myFromValue(myTransformData, lo);
        hi = myFromValue(myTransformData, hi);
    }
    if (lo == myMinimum && hi == myMaximum)
        return;
    myMinimum = lo;
    myMaximum = hi;
    if (getValue())
        valueChanged(1);
}

void UI_Slider::setRange(float lo, float hi) { applyRange(lo, hi); }

void UI_Slider::rangeChanged(UI_Event *)
{
    if (!myRangeValue)
        return;
    // Should both entries stay 0, applyRange sees equal bounds and keeps the present range.
    float r[2] = {0, 0};
    myRangeValue->getValues(r, 2);
    applyRange(r[0], r[1]);
}

void UI_Slider::setRangeValue(UI_Value *v)
{
    // The slider also depends on the range value, to hear of its deletion.
    if (myRangeValue)
    {
        myRangeValue->removeInterest(this);
        myRangeValue->removeDependent(this);
    }
    myRangeValue = v;
    if (!v)
        return;
    v->addDependent(this);
    v->addInterest(this,
                   static_cast<UI_EventMethod>(&UI_Slider::rangeChanged));
    // Reads the range at once instead of waiting for the first change. Passing null returns
    // earlier and leaves the last range in force.
    rangeChanged(nullptr);
}

void UI_Slider::setLogScale(int on)
{
    // Shares its fields with setTransform, so either call replaces the other's mapping, and
    // switching the log scale off also drops a custom one.
    myToValue = on ? logToValue : nullptr;
    myFromValue = on ? logFromValue : nullptr;
    myTransformData = nullptr;
}

void UI_Slider::setTransform(Transform toValue, Transform fromValue,
                             void *data)
{
    myToValue = toValue;
    myFromValue = fromValue;
    myTransformData = data;
}

void UI_Slider::setThumbSize(float fraction)
{
    // Keeps the thumb at least three pixels long: on a track of 196 the fraction cannot fall below
    // about 0.015. The upper limit is applied last, because on a track shorter than three pixels
    // the lowest fraction exceeds 1.
    int L = getTrackLength();
    float lowest = L > 0 ? 3.0f / L : 0.0f;
    if (fraction < lowest)
        fraction = lowest;
    if (fraction > 1.0f)
        fraction = 1.0f;
    myThumbFraction = fraction;
    // A new thumb length changes the travel, so the old pixel position no longer fits. It is taken
    // from the value, or without one just held within the new travel.
    if (getValue())
        storePosition();
    else if (myPosition > getTravel())
        myPosition = getTravel();
}

void UI_Slider::setThumbSizeValue(UI_Value *v)
{
    if (myThumbSizeValue)
        myThumbSizeValue->removeDependent(this);
    myThumbSizeValue = v;
    if (!v)
        return;
    v->addDependent(this);
    setThumbSize(v->getFloat());
}

void UI_Slider::setEndMargin(float units)
{
    myEndMargin = int16_t(UTround(UIpixelsPerUnit(getRenderer()) * units));
}

float UI_Slider::getPrecision(float lo, float hi, int16_t pixels)
{
    float span = std::fabs(hi - lo);
    if (span == 0)
        return 1.0f;
    // Finds a power of ten that tells neighbouring pixels apart: 186 pixels over a span of 1 step
    // through 10 and 100 to 1000, so three decimals. Over a span of 1000 the ratio is below 1 and
    // whole numbers are enough.
    float ratio = pixels / span;
    if (ratio <= 1)
        return 1.0f;
    float s = 10.0f;
    while (s < ratio)
        s *= 10.0f;
    return s;
}

void UI_Slider::objectDeleted(UI_Object *gone)
{
    // Forgets the pointer so that the destructor and later setters do not unregister from a
    // deleted object.
    if (gone == myThumbSizeValue)
        myThumbSizeValue = nullptr;
    if (gone == myRangeValue)
        myRangeValue = nullptr;
    UI_HelpFeel::objectDeleted(gone);
}

void UI_Slider::handleEvent(UI_Event *event)
{
    if (event->type == UI_VALUE_CHANGE && myThumbSizeValue &&
        event->value == myThumbSizeValue)
    {
        setThumbSize(myThumbSizeValue->getFloat());
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
        return;
    }
    // The range value's changes come through the interest.
    if (event->type == UI_VALUE_CHANGE && myRangeValue &&
        event->value == myRangeValue)
        return;
    UI_HelpFeel::handleEvent(event);
}

// Moves the thumb after the pointer; answers whether the position changed.
int UI_Slider::moveThumb(UI_Event *event, int isPress)
{
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    float p = float((myHorizontal ? x : y) - myEndMargin);
    const int R = getTravel();
    const int T = getThumbLength();
    // The thumb's start as seen on screen, mirrored for a reversed range so that it can be
    // compared with the pointer.
    float c = myMinimum <= myMaximum ? myPosition : R - myPosition;
    float n;
    if (isPress)
    {
        // A press on the thumb leaves it in place, and one beside it centres the thumb on the
        // pointer: at 100 with a thumb of 10 it starts at 95. Fine mode never jumps.
        n = c;
        if (dragMode == 0 && (p < c || p >= c + T))
            n = p - T / 2;
    }
    else
    {
        float d = p - myLastPointer;
        if (dragMode == 1)
            d *= 0.1f;
        if (d == 0)
            return 0;
        n = c + d;
    }
    // Only absolute mode is held within the travel; in fine mode the position serves as a measure
    // of movement.
    if (dragMode == 0)
        n = n < 0 ? 0 : (n > R ? R : n);
    if (myMaximum < myMinimum)
        n = R - n;
    myReferencePosition = isPress ? n : myPosition;
    myLastPointer = p;
    if (n != myPosition)
    {
        myPosition = n;
        return 1;
    }
    // A press reports success even without movement, so that the value is still written and the
    // gadget redrawn.
    return isPress;
}

int UI_Slider::publishThumb(int reason, UI_Event *event)
{
    UI_Value *value = getValue();
    if (!value)
        return 0;
    const int R = getTravel();
    const float span = std::fabs(myMaximum - myMinimum);
    float v;
    if (dragMode == 1)
        v = value->getFloat() +
            (R ? span * (myPosition - myReferencePosition) / R : 0);
    else
    {
        // Position 62 of 186 on a range of 0 to 1 gives 0.3333, which the scale of 1000 rounds to
        // 0.333. Fine mode gets one decimal more.
        float f = R ? myPosition / R : 0;
        v = (myMinimum < myMaximum ? myMinimum : myMaximum) + f * span;
    }
    float s = getPrecision(myMinimum, myMaximum, int16_t(R));
    if (dragMode == 1)
        s *= 10;
    // A span too small for a float scale of one pixel (the scale overflows)
    // leaves the value as computed: it already holds every decimal a float
    // can, and rounding with an infinite scale would make it undefined.
    if (std::isfinite(s))
        v = float(UTround(s * v) / s);
    if (reason == 2 && v == value->getFloat())
        return 0;
    // Rounding is done in slider space, before the transform, so on a log scale the written value
    // need not be a round number: 2.31 becomes about 9.07.
    if (myToValue)
        v = myToValue(myTransformData, v);
    value->setValue(v);
    value->changed(this, reason, event ? &event->state : nullptr);
    return 1;
}

void UIthumbPointerInside(UI_Feel *f, UI_Flags &flags, UI_Look *thumb,
                          uint32_t thumbOnly, int inside)
{
    flags.set(UI_FEEL_INSIDE, inside);
    UI_Look *track = f->getLook();
    if (track && (track->getOptions() & UI_LOOK_LOCATE_BG))
        f->requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    else if (thumb && (thumb->getOptions() & UI_LOOK_LOCATE_BG))
    {
        // Marked before the request, so the draw it leads to skips the track. That draw clears the
        // mark again.
        flags.set(thumbOnly, 1);
        f->requestRedraw(UI_REDRAW_NOW, 1);
    }
}

void UI_Slider::pointerInside(int inside)
{
    UIthumbPointerInside(this, myFlags, thumbLook, theThumbOnly, inside);
}

void UI_Slider::beginLocate(UI_Event *event)
{
    UI_HelpFeel::beginLocate(event);
    pointerInside(1);
}

void UI_Slider::endLocate(UI_Event *event)
{
    UI_HelpFeel::endLocate(event);
    pointerInside(0);
}

void UI_Slider::beginPress(UI_Event *event)
{
    // The help feel's press handling takes the pointer focus unless an
    // ancestor holds it.
    UI_HelpFeel::beginPress(event);
    myReferencePosition = myPosition;
    UI_ThumbDrag::press(*this, event);
}

void UI_Slider::dragMoved(UI_Event *event) { UI_ThumbDrag::drag(*this, event); }

void UI_Slider::loseFocus(UI_Event *event)
{
    UI_ThumbDrag::release(*this, event);
}

void UI_Slider::draw(RE_OGLRender *r, int x, int y)
{
    if (isOpen())
    {
        if (r)
            r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY),
                           myFlags.isSet(UI_FEEL_OVERLAY),
                           myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
        updatePixelRect();
        const int W = getWidth(), H = getHeight();
        UI_Look *track = getLook();
        if (track && !myFlags.isSet(theThumbOnly))
        {
            // Works on a copy, so the track does not look pressed while the thumb does. In fine
            // mode no thumb is drawn and the track shows the armed state instead.
            UI_Flags state = myFlags;
            if (dragMode != 1)
                state.set(UI_FEEL_ARMED, 0);
            track->state = state;
            track->render(r, x, y, W, H, nullptr);
        }
        if (thumbLook && dragMode != 1)
        {
            thumbLook->state = myFlags;
            const int R = getTravel();
            const int T = getThumbLength();
            int start = int(myPosition + 0.5f);
            if (myMaximum <= myMinimum)
                start = R - start;
            // Centres the thumb across the track: a height of 20 with margins of 2 leaves 16, and
            // a breadth of 0.5 gives a thickness of 8 with 4 free on each side.
            const int across = (myHorizontal ? H : W) - 2 * myEndMargin;
            const int thick = int(across * myThumbBreadth);
            if (myHorizontal)
                thumbLook->render(r, x + myEndMargin + start,
                                  y + myEndMargin + (across - thick) / 2, T,
                                  thick, nullptr);
            else
                thumbLook->render(r, x + myEndMargin + (across - thick) / 2,
                                  y + myEndMargin + start, thick, T, nullptr);
        }
        if (r)
            r->popOverlay();
    }
    // The help feel draws what lies over the slider (its help popup); the
    // track is drawn above with the slider's own state, so the help feel
    // does not draw it again over the thumb.
    UI_Look *track = getLook();
    setLook(nullptr);
    UI_HelpFeel::draw(r, x, y);
    setLook(track);
    myFlags.set(theThumbOnly, 0);
}

void UI_Slider::doOpen()
{
    // A leftover thumb-only mark would make the first draw after opening leave out the track.
    myFlags.set(theThumbOnly, 0);
    UI_HelpFeel::doOpen();
}

void UI_Slider::doClose()
{
    myFlags.set(theThumbOnly, 0);
    UI_HelpFeel::doClose();
}
