/*
 * Edits a pair of floats with one thumb that moves in both directions. The thumb is kept in whole
 * pixels from the smaller bound of each axis; thumbFromValue derives it from the bound value, and
 * moveThumb followed by publishThumb carries it back. getGeometry supplies the inner size, thumb
 * size and travel to all of these, so drawing, hit testing and values agree on the same pixels.
 * Bounds are stored in slider space, after the optional transforms, and a reversed axis is
 * mirrored only when drawing or following the pointer. Up to two further values can drive the
 * thumb size and another the range.
 */
#include "ui/UI_Slider2D.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Event.h"
#include "ui/UI_Look.h"
#include "ui/UI_ScrollValue2D.h"
#include "ui/UI_Slider.h"
#include "ui/UI_Value.h"
#include "ui/UI_ValueFollow.h"
#include "util/UT_Rand.h"

#include <cmath>
#include <cstring>

namespace {

// Feel flag: only the thumb needs drawing.
const uint32_t thePadThumbOnly = 0x8;

// The fraction of v along a range (either direction), within [0, 1].
float padRangeFraction(float v, float lo, float hi)
{
    float f;
    // Both directions measure from the smaller bound, so 2.5 gives 0.25 on 0 to 10 and on 10 to 0
    // alike.
    if (hi > lo)
        f = (v - lo) / (hi - lo);
    else if (hi < lo)
        f = (v - hi) / (lo - hi);
    else
        f = lo;
    if (!(f >= 0)) // also NaN
        return 0;
    return f > 1 ? 1 : f;
}

// The smallest power of ten not below travel / span: 1 for an empty range,
// and 0 (no rounding) for a pad without travel, where every power of ten
// would do and rounding to 1 would publish a value outside the range (a
// full-size thumb on 0.25..0.75 sits at 0.25, not at 0).
double padAxisResolution(int travel, float lo, float hi)
{
    // The subtraction is done in double because two large float bounds of opposite sign could
    // overflow a float.
    double span = std::fabs(double(hi) - double(lo));
    if (!(span > 0) || !std::isfinite(span))
        return 1;
    if (travel <= 0)
        return 0;
    double ratio = travel / span;
    if (!(ratio > 0) || !std::isfinite(ratio))
        return 1;
    // Searches upwards and then downwards, so wide ranges are rounded more coarsely than to whole
    // numbers. 40 pixels over a span of 1 give 100, two decimals; over a span of 1000 the ratio is
    // 0.04 and the result 0.1, which rounds to tens.
    double r = 1;
    while (r < ratio)
        r *= 10;
    while (r / 10 >= ratio)
        r /= 10;
    return r;
}

float padAxisValue(int pos, int travel, float a, float b)
{
    float lo = a < b ? a : b, hi = a < b ? b : a;
    float f = travel > 0 ? float(pos) / float(travel) : 0.0f;
    double v = double(lo) + (double(hi) - double(lo)) * f;
    double r = padAxisResolution(travel, a, b);
    if (r == 0)
        return float(v);
    // UTround takes the scaled coordinate as a float: a thumb at 7 of 40
    // pixels (0.175 x 100 = 17.5) rounds up to 0.18.
    double rounded = UTround(float(v * r)) / r;
    // If scaling overflowed, the unrounded coordinate is used in place of an infinite or undefined
    // one.
    return float(std::isfinite(rounded) ? rounded : v);
}

int padClamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

UI_Slider2D::UI_Slider2D(UI_Look *look, float width, float height)
    : UI_Feel(look, width, height)
{
}

UI_Slider2D::~UI_Slider2D()
{
    if (hKnobValue)
        hKnobValue->removeDependent(this);
    // One value may serve both axes; it was registered once by setKnobValues and is removed once.
    if (vKnobValue && vKnobValue != hKnobValue)
        vKnobValue->removeDependent(this);
    hKnobValue = vKnobValue = nullptr;
    // Only the interest goes: the pad is not placed again while it goes.
    UIfollowValue(this, rangeValue, nullptr,
                  static_cast<UI_EventMethod>(&UI_Slider2D::rangeChanged));
}

void UI_Slider2D::getGeometry(int *iw, int *ih, int *tw, int *th, int *tx,
                              int *ty)
{
    // Brings the pixel size up to date before it is read. Callers pass null for results they do
    // not need.
    updatePixelRect();
    int w = getWidth() - 2 * inset, h = getHeight() - 2 * inset;
    if (w < 0)
        w = 0;
    if (h < 0)
        h = 0;
    // The fractions apply to the size inside the insets: an inner width of 200 with fraction 0.25
    // gives a thumb of 50 and a travel of 150.
    int kw = int(w * thumbWidth + 0.5f), kh = int(h * thumbHeight + 0.5f);
    if (iw)
        *iw = w;
    if (ih)
        *ih = h;
    if (tw)
        *tw = kw;
    if (th)
        *th = kh;
    if (tx)
        *tx = w - kw > 0 ? w - kw : 0;
    if (ty)
        *ty = h - kh > 0 ? h - kh : 0;
}

void UI_Slider2D::setTransforms(Transform toX, Transform fromX, Transform toY,
                                Transform fromY, void *data)
{
    // The stored bounds are not converted again here, so the transforms have to be in place before
    // setRange.
    toValueX = toX;
    fromValueX = fromX;
    toValueY = toY;
    fromValueY = fromY;
    transformData = data;
}

void UI_Slider2D::setRange(float x0, float x1, float y0, float y1)
{
    // Each axis is taken on its own: unusable bounds on one leave its old range in force while the
    // other still changes.
    auto axis = [&](float a, float b, Transform from, float &lo, float &hi) {
        if (a == b || !std::isfinite(a) || !std::isfinite(b))
            return;
        if (from)
        {
            a = from(transformData, a);
            b = from(transformData, b);
        }
        // Tested again because a transform can make good bounds unusable, for example a logarithm
        // of 0, or map both to the same number.
        if (a == b || !std::isfinite(a) || !std::isfinite(b))
            return;
        if (a != lo || b != hi)
        {
            lo = a;
            hi = b;
        }
    };
    axis(x0, x1, fromValueX, xMin, xMax);
    axis(y0, y1, fromValueY, yMin, yMax);
    // The thumb is placed from the value again even when the range stays:
    // a range value that announces itself unchanged resyncs the pad.
    if (getValue())
        valueChanged(1);
}

void UI_Slider2D::getRange(float *x0, float *x1, float *y0, float *y1) const
{
    // Undoes the conversion made by setRange, so callers get the bounds in the value's own space.
    // Null pointers are skipped.
    auto out = [this](float *p, float v, Transform to) {
        if (p)
            *p = to ? to(transformData, v) : v;
    };
    out(x0, xMin, toValueX);
    out(x1, xMax, toValueX);
    out(y0, yMin, toValueY);
    out(y1, yMax, toValueY);
}

void UI_Slider2D::rangeChanged(UI_Event *)
{
    // The current range in the value's space, as setRange takes it.
    float r[4];
    getRange(&r[0], &r[1], &r[2], &r[3]);
    // The array already holds the current range, so entries that are not filled in keep their
    // present bounds.
    if (rangeValue)
        rangeValue->getValues(r, 4);
    setRange(r[0], r[1], r[2], r[3]);
}

void UI_Slider2D::setRangeValue(UI_Value *v)
{
    UIfollowValue(this, rangeValue, v,
                  static_cast<UI_EventMethod>(&UI_Slider2D::rangeChanged));
    // The new value's range, or the current one without a value: either
    // way the thumb is placed from the bound value again.
    rangeChanged(nullptr);
}

void UI_Slider2D::setThumbSize(float w, float h)
{
    int iw, ih;
    getGeometry(&iw, &ih, nullptr, nullptr, nullptr, nullptr);
    auto limit = [](float f, int inner) {
        // At least two pixels stay visible: an inner width of 100 sets the lowest fraction to
        // 0.02. With a single inner pixel the lowest would be 2, so the cap at 1 has to come last.
        float lowest = inner >= 1 ? 2.0f / inner : 0.0f;
        if (!(f >= lowest)) // also NaN
            f = lowest;
        return f > 1.0f ? 1.0f : f;
    };
    thumbWidth = limit(w, iw);
    thumbHeight = limit(h, ih);
    // The travel has changed with the thumb size, so the old pixels may lie outside it. No redraw
    // is requested here; that is left to the caller.
    if (getValue())
        thumbFromValue(&thumbX, &thumbY);
    else
    {
        int tx, ty;
        getGeometry(nullptr, nullptr, nullptr, nullptr, &tx, &ty);
        thumbX = padClamp(thumbX, 0, tx);
        thumbY = padClamp(thumbY, 0, ty);
    }
}

void UI_Slider2D::setKnobValues(UI_Value *h, UI_Value *v)
{
    // Registers each distinct value once, even if it drives both axes. Comparing with both old
    // values means that swapping the two axes neither removes nor adds a registration.
    UI_Value *old[2] = {hKnobValue, vKnobValue};
    hKnobValue = h;
    vKnobValue = v;
    for (UI_Value *o : old)
        if (o && o != h && o != v)
            o->removeDependent(this);
    if (h && h != old[0] && h != old[1])
        h->addDependent(this);
    if (v && v != h && v != old[0] && v != old[1])
        v->addDependent(this);
    // An axis without a value keeps its present fraction.
    setThumbSize(h ? h->getFloat() : thumbWidth,
                 v ? v->getFloat() : thumbHeight);
}

void UI_Slider2D::setInset(float units)
{
    double p = UTround(units * float(UIpixelsPerUnit(getRenderer())));
    // A result that is not positive, or is a million pixels or more, falls back to no inset, which
    // also keeps the conversion to int in range.
    inset = p > 0 && p < 1e6 ? int(p) : 0;
}

void UI_Slider2D::defaultSize(RE_OGLRender *)
{
    float w = getUnitWidth(), h = getUnitHeight();
    // A missing side is chosen to make a strip along the other: a height above 1 gets a width of
    // 0.2. With both missing the width becomes 3 first, and then the height 0.2.
    if (!(w > 0))
        w = h > 1 ? 0.2f : 3.0f;
    if (!(h > 0))
        h = w > 1 ? 0.2f : 3.0f;
    if (w != getUnitWidth() || h != getUnitHeight())
        setSize(w, h);
}

void UI_Slider2D::thumbFromValue(int *px, int *py)
{
    // A coordinate that the value does not supply counts as 0 before the transform.
    float v[2] = {0, 0};
    if (UI_Value *value = getValue())
        value->getValues(v, 2);
    if (fromValueX)
        v[0] = fromValueX(transformData, v[0]);
    if (fromValueY)
        v[1] = fromValueY(transformData, v[1]);
    // Positions are rounded to the nearest pixel: a travel of 150 at fraction 0.25 gives 37.5 and
    // so 38. The result is not yet mirrored for a reversed range.
    int tx, ty;
    getGeometry(nullptr, nullptr, nullptr, nullptr, &tx, &ty);
    *px = int(tx * padRangeFraction(v[0], xMin, xMax) + 0.5f);
    *py = int(ty * padRangeFraction(v[1], yMin, yMax) + 0.5f);
}

void UI_Slider2D::valueChanged(int reason)
{
    UI_Value *value = getValue();
    // The cast depends on the exact class name, so a class reporting another name is treated as a
    // plain value. Each page value becomes the thumb size of its axis, and an axis without a
    // scroll keeps the size it has.
    if (reason == 4 && value &&
        std::strcmp(value->className(), "UI_ScrollValue2D") == 0)
    {
        UI_ScrollValue2D *s = static_cast<UI_ScrollValue2D *>(value);
        setKnobValues(s->getXScroll() ? &s->getXScroll()->pageValue : nullptr,
                      s->getYScroll() ? &s->getYScroll()->pageValue
                                      : nullptr);
    }
    int x, y;
    thumbFromValue(&x, &y);
    // Compares whole pixels, so a change too small to move the thumb causes no redraw.
    if (x != thumbX || y != thumbY)
    {
        thumbX = x;
        thumbY = y;
        if (isOpen())
            requestRedraw(UI_REDRAW_NOW, 1);
    }
}

void UI_Slider2D::handleEvent(UI_Event *event)
{
    if (event->type == UI_VALUE_CHANGE && event->value &&
        (event->value == hKnobValue || event->value == vKnobValue))
    {
        // Either value's change reads both sizes again, as setThumbSize takes them together.
        setThumbSize(hKnobValue ? hKnobValue->getFloat() : thumbWidth,
                     vKnobValue ? vKnobValue->getFloat() : thumbHeight);
        if (isOpen())
            requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
        return;
    }
    // The range value's changes come through the interest.
    if (event->type == UI_VALUE_CHANGE && rangeValue &&
        event->value == rangeValue)
        return;
    UI_Feel::handleEvent(event);
}

void UI_Slider2D::objectDeleted(UI_Object *gone)
{
    // Separate tests, because the same object may fill more than one of these roles.
    if (gone == hKnobValue)
        hKnobValue = nullptr;
    if (gone == vKnobValue)
        vKnobValue = nullptr;
    if (gone == rangeValue)
        rangeValue = nullptr;
    UI_Feel::objectDeleted(gone);
}

int UI_Slider2D::moveThumb(UI_Event *event, int jump)
{
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    x -= inset;
    y -= inset;
    int tw, th, travelX, travelY;
    getGeometry(nullptr, nullptr, &tw, &th, &travelX, &travelY);
    // Stored pixels count from the smaller bound; these are the thumb's pixels on screen, mirrored
    // on a reversed axis, as the pointer sees them.
    int cx = xMin > xMax ? travelX - thumbX : thumbX;
    int cy = yMin > yMax ? travelY - thumbY : thumbY;
    int nx = cx, ny = cy;
    if (jump)
    {
        // The axes jump independently: a press left of the thumb but level with it moves it
        // sideways only. At 100 with a thumb 20 wide, it starts at 90.
        if (x < cx || x >= cx + tw)
            nx = x - tw / 2;
        if (y < cy || y >= cy + th)
            ny = y - th / 2;
    }
    else
    {
        if (x == dragX && y == dragY)
            return 0;
        nx = cx + (x - dragX);
        ny = cy + (y - dragY);
    }
    // The pointer is remembered unclamped while the thumb is clamped below. After overshooting an
    // edge, the thumb therefore starts back as soon as the pointer reverses, without first making
    // up the overshoot.
    dragX = x;
    dragY = y;
    nx = padClamp(nx, 0, travelX);
    ny = padClamp(ny, 0, travelY);
    // Mirrors back to the stored direction, undoing the flip made above.
    if (xMin > xMax)
        nx = travelX - nx;
    if (yMin > yMax)
        ny = travelY - ny;
    int moved = nx != thumbX || ny != thumbY;
    thumbX = nx;
    thumbY = ny;
    // A press counts as a change even when the thumb stays, so the value is written and announced.
    return moved || jump;
}

void UI_Slider2D::publishThumb(int phase, UI_Event *event)
{
    UI_Value *value = getValue();
    if (!value)
        return;
    int travelX, travelY;
    getGeometry(nullptr, nullptr, nullptr, nullptr, &travelX, &travelY);
    float xy[2] = {padAxisValue(thumbX, travelX, xMin, xMax),
                   padAxisValue(thumbY, travelY, yMin, yMax)};
    // Only a drag can end here. A press and a release write and announce the pair even if it is
    // unchanged.
    if (phase == 2)
    {
        float now[2] = {0, 0};
        value->getValues(now, 2);
        if (now[0] == xy[0] && now[1] == xy[1])
            return;
    }
    // The transforms come after the rounding, so it is the slider-space coordinate that is round.
    if (toValueX)
        xy[0] = toValueX(transformData, xy[0]);
    if (toValueY)
        xy[1] = toValueY(transformData, xy[1]);
    // Both coordinates are set together before the single announcement, so a listener never sees
    // one new and one old.
    value->setValues(xy, 2);
    value->changed(this, phase, event ? &event->state : nullptr);
}

void UI_Slider2D::pointerInside(int inside)
{
    UIthumbPointerInside(this, myFlags, thumbLook, thePadThumbOnly, inside);
}

void UI_Slider2D::beginLocate(UI_Event *event)
{
    UI_Feel::beginLocate(event);
    pointerInside(1);
}

void UI_Slider2D::endLocate(UI_Event *event)
{
    UI_Feel::endLocate(event);
    pointerInside(0);
}

void UI_Slider2D::beginPress(UI_Event *event)
{
    UI_Feel::beginPress(event);
    // Saved before the press can move the thumb, since dragLeft goes back to this place.
    savedThumbX = thumbX;
    savedThumbY = thumbY;
    UI_ThumbDrag::press(*this, event);
}

void UI_Slider2D::dragMoved(UI_Event *event)
{
    UI_ThumbDrag::drag(*this, event);
}

void UI_Slider2D::dragLeft(UI_Event *event)
{
    // With the focus held, the drag goes on outside the pad. Otherwise the press is given up: the
    // thumb returns to where it was, and the value worked out from those pixels is announced as a
    // drag.
    if (getFocus() == this)
        return;
    myFlags.set(UI_FEEL_ARMED, 0);
    thumbX = savedThumbX;
    thumbY = savedThumbY;
    requestRedraw(UI_REDRAW_NOW, 1);
    publishThumb(2, event);
}

void UI_Slider2D::loseFocus(UI_Event *event)
{
    UI_ThumbDrag::release(*this, event);
}

void UI_Slider2D::draw(RE_OGLRender *r, int x, int y)
{
    if (isOpen())
    {
        if (r)
            r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY),
                           myFlags.isSet(UI_FEEL_OVERLAY),
                           myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
        updatePixelRect();
        UI_Look *look = getLook();
        if (look && !myFlags.isSet(thePadThumbOnly))
        {
            // The armed state is cleared in a copy only, so the background does not look pressed
            // while the thumb, which gets the full flags, still can.
            UI_Flags state = myFlags;
            state.set(UI_FEEL_ARMED, 0);
            look->state = state;
            look->render(r, x, y, getWidth(), getHeight(), nullptr);
        }
        if (thumbLook)
        {
            int tw, th, travelX, travelY;
            getGeometry(nullptr, nullptr, &tw, &th, &travelX, &travelY);
            int tx = xMin >= xMax ? travelX - thumbX : thumbX;
            int ty = yMin >= yMax ? travelY - thumbY : thumbY;
            thumbLook->state = myFlags;
            thumbLook->render(r, x + inset + tx, y + inset + ty, tw, th,
                              nullptr);
        }
        if (r)
            r->popOverlay();
    }
    // The mark lasts for one draw and is cleared even if the pad is closed, so the next draw
    // includes the background again.
    myFlags.set(thePadThumbOnly, 0);
}

void UI_Slider2D::doOpen()
{
    // Opening starts with a full draw; a mark left from before would leave the background out.
    myFlags.set(thePadThumbOnly, 0);
    UI_Feel::doOpen();
}

void UI_Slider2D::doClose()
{
    myFlags.set(thePadThumbOnly, 0);
    UI_Feel::doClose();
}
