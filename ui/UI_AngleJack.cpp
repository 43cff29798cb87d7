/*
 * Turns the pointer's direction from the centre of a square feel into an angle in degrees and
 * keeps that angle in step with a bound value. Pointer input goes through angleFromPointer, which
 * updates the shown angle, and then applyAngle, which writes it to the value and announces the
 * change. The other way round, valueChanged reads the value into the shown angle. The limits come
 * from setRange or from a followed range value and are stored already mapped to angles.
 */
#include "ui/UI_AngleJack.h"

#include "ui/UI_Event.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Look.h"
#include "ui/UI_ShapeLooks.h"
#include "ui/UI_Value.h"
#include "ui/UI_ValueFollow.h"

#include <cmath>

namespace {

// Feel flag: the jack asked for a redraw (hover highlight).
const uint32_t theJackNeedsRedraw = 0x8;

} // namespace

UI_AngleJack::UI_AngleJack(UI_Look *look, float width, float height)
    : UI_Feel(look, width, height)
{
}

UI_AngleJack::~UI_AngleJack()
{
    // Must name the same method as setRangeValue does, since that is the interest being given up.
    UIfollowValue(this, rangeValue, nullptr,
                  static_cast<UI_EventMethod>(&UI_AngleJack::rangeChanged));
}

// Limits already stored are not mapped again, so the maps have to be set before setRange. Only the
// data pointer is kept: what it points to must live as long as the maps are in use.
void UI_AngleJack::setMaps(Map f, Map to, void *data)
{
    filter = f;
    toAngle = to;
    mapData = data;
}

float UI_AngleJack::pointerAngle(float dx, float dy, float stored, int snap,
                                 float lo, float hi, Map filter, void *data)
{
    float a;
    // The centre has no direction, so the stored angle stands there.
    if (dx == 0 && dy == 0)
        a = stored;
    else
    {
        a = float(std::atan2(double(dy), double(dx)) * (180.0 / M_PI));
        if (a < 0)
            a += 360;
        if (a > 360)
            a -= 360;
    }
    if (filter)
        a = filter(data, a);
    // Rounds to thousandths of a degree, 12.34567 to 12.346, so that tinier differences do not
    // count as a new angle.
    a = float(std::floor(double(a) * 1000 + 0.5) * 0.001);
    if (a < lo)
        a = lo;
    if (a > hi)
        a = hi;
    if (snap)
    {
        // Half a step is added away from zero and the remainder cut off: 43.2 gives 45.7, then 45;
        // -43.2 gives -45.
        float s = a > 0 ? 2.5f : (a < 0 ? -2.5f : 0.0f);
        a = (a + s) - std::fmod(a + s, 5.0f);
    }
    // A filter may yield NaN, which passes through the comparisons above; the stored angle is kept
    // then.
    return std::isfinite(a) ? a : stored;
}

// Moves v by the shorter way round to the direction of to, keeping its full turns: from 350 to 10
// gives 370, from 730 to 350 gives 710.
float UI_AngleJack::turnTowards(float v, float to)
{
    float w = std::fmod(v, 360.0f);
    if (w < 0)
        w += 360;
    float d = to - w;
    if (d < -180)
        d += 360;
    else if (d > 180)
        d -= 360;
    return v + d;
}

// Answers 1 only when the angle changed. Without an event the offset stays zero, so the stored
// angle is itself filtered, limited and snapped. Holding Ctrl turns the snapping off.
int UI_AngleJack::angleFromPointer(const UI_Event *event)
{
    const int snap = !event || !(event->state.modifiers & UI_MOD_CTRL);
    float dx = 0, dy = 0;
    if (event)
    {
        int x = event->state.x, y = event->state.y;
        windowToLocal(x, y);
        dx = x - getWidth() / 2.0f;
        dy = y - getHeight() / 2.0f;
    }
    float a = pointerAngle(dx, dy, angle, snap, minAngle, maxAngle, filter,
                           mapData);
    if (a == angle)
        return 0;
    angle = a;
    return 1;
}

void UI_AngleJack::applyAngle(int phase, const UI_Event *event)
{
    UI_Value *v = getValue();
    if (!v)
        return;
    v->setValue(turnTowards(v->getFloat(), angle));
    v->changed(this, phase, event ? &event->state : nullptr);
}

void UI_AngleJack::readRange()
{
    if (!rangeValue)
        return;
    float r[2] = {0, 0};
    rangeValue->getValues(r, 2);
    // Equal ends, also the zeros set above if nothing was filled in, leave the previous limits
    // standing.
    if (r[0] == r[1])
        return;
    minAngle = toAngle ? toAngle(mapData, r[0]) : r[0];
    maxAngle = toAngle ? toAngle(mapData, r[1]) : r[1];
}

void UI_AngleJack::rangeChanged(UI_Event *) { readRange(); }

void UI_AngleJack::setRangeValue(UI_Value *range)
{
    UIfollowValue(this, rangeValue, range,
                  static_cast<UI_EventMethod>(&UI_AngleJack::rangeChanged));
    // The limits come from the new range value when there is one; the
    // shown angle is read again from the bound value either way.
    readRange();
    if (getValue())
        valueChanged(1);
}

void UI_AngleJack::setRange(float lo, float hi)
{
    // Equal limits are not stored; the shown angle is read again from the
    // bound value either way. Infinite limits leave that side unlimited.
    if (lo != hi)
    {
        minAngle = toAngle ? toAngle(mapData, lo) : lo;
        maxAngle = toAngle ? toAngle(mapData, hi) : hi;
    }
    if (getValue())
        valueChanged(1);
}

void UI_AngleJack::objectDeleted(UI_Object *gone)
{
    // Cleared before the base class runs, so that neither readRange nor the destructor uses a
    // deleted value.
    if (gone == rangeValue)
        rangeValue = nullptr;
    UI_Feel::objectDeleted(gone);
}

void UI_AngleJack::handleEvent(UI_Event *event)
{
    // The range value's changes come through the interest.
    if (event->type == UI_VALUE_CHANGE && rangeValue &&
        event->value == rangeValue)
        return;
    UI_Feel::handleEvent(event);
}

void UI_AngleJack::defaultSize(RE_OGLRender *)
{
    float w = getUnitWidth(), h = getUnitHeight();
    // Written as a negation so that NaN counts as missing too. With neither side set the jack
    // becomes 0.2 by 0.2; with one set, the other copies it.
    if (!(w > 0))
        w = h > 0 ? h : 0.2f;
    if (!(h > 0))
        h = w;
    if (w != getUnitWidth() || h != getUnitHeight())
        setSize(w, h);
}

void UI_AngleJack::layout(RE_OGLRender *r)
{
    UI_Feel::layout(r);
    float side = std::fmax(getUnitWidth(), getUnitHeight());
    if (side != getUnitWidth() || side != getUnitHeight())
        setSize(side, side);
}

void UI_AngleJack::valueChanged(int)
{
    UI_Value *v = getValue();
    if (!v)
        return;
    float a = v->getFloat();
    if (toAngle)
        a = toAngle(mapData, a);
    // The angle is taken as the value gives it, neither wrapped nor held to the limits.
    if (a != angle && std::isfinite(a))
    {
        angle = a;
        if (isOpen())
            requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
}

void UI_AngleJack::beginLocate(UI_Event *event)
{
    UI_Feel::beginLocate(event);
    myFlags.set(UI_FEEL_INSIDE, 1);
    if (getLook() && (getLook()->getOptions() & UI_LOOK_LOCATE_BG))
    {
        // Set before the request, because draw clears the flag and an immediate redraw could
        // otherwise come first.
        myFlags.set(theJackNeedsRedraw, 1);
        requestRedraw(UI_REDRAW_NOW, 1);
    }
}

void UI_AngleJack::endLocate(UI_Event *event)
{
    UI_Feel::endLocate(event);
    myFlags.set(UI_FEEL_INSIDE, 0);
    if (getLook() && (getLook()->getOptions() & UI_LOOK_LOCATE_BG))
    {
        myFlags.set(theJackNeedsRedraw, 1);
        requestRedraw(UI_REDRAW_NOW, 1);
    }
}

void UI_AngleJack::beginPress(UI_Event *event)
{
    UI_Feel::beginPress(event);
    myFlags.set(UI_FEEL_INSIDE, 0);
    myFlags.set(UI_FEEL_ARMED, 1);
    angleFromPointer(event);
    // Sent even if the angle did not change, so that each press announces phase 3; a drag
    // announces phase 2 only on a change.
    applyAngle(3, event);
    requestRedraw(UI_REDRAW_NOW, 1);
}

void UI_AngleJack::dragMoved(UI_Event *event)
{
    if (angleFromPointer(event))
    {
        applyAngle(2, event);
        requestRedraw(UI_REDRAW_NOW, 1);
    }
}

void UI_AngleJack::loseFocus(UI_Event *event)
{
    myFlags.set(UI_FEEL_ARMED, 0);
    myFlags.set(UI_FEEL_INSIDE, 1);
    // Only a button event supplies a pointer position here; for other events the last angle is
    // announced as final, with phase 1.
    if (event->type == UI_BUTTON)
        angleFromPointer(event);
    applyAngle(1, event);
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    if (getFocus() == this)
        setFocus(this, 0);
}

void UI_AngleJack::doOpen()
{
    UI_Feel::doOpen();
    myFlags.set(theJackNeedsRedraw, 0);
}

void UI_AngleJack::doClose()
{
    UI_Feel::doClose();
    myFlags.set(theJackNeedsRedraw, 0);
}

void UI_AngleJack::draw(RE_OGLRender *r, int x, int y)
{
    // A dial look draws the jack's shown angle (which the range and the
    // mapping may make differ from the value); other looks draw as for
    // any feel.
    UI_Angle *dial = dynamic_cast<UI_Angle *>(getLook());
    if (!dial || !isOpen())
    {
        UI_Feel::draw(r, x, y);
        myFlags.set(theJackNeedsRedraw, 0);
        return;
    }
    if (r)
        r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY),
                       myFlags.isSet(UI_FEEL_OVERLAY),
                       myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
    updatePixelRect();
    // A temporary value carries the shown angle to the dial, leaving the bound value untouched.
    UI_Value shown(angle);
    dial->state = myFlags;
    dial->render(r, x, y, getWidth(), getHeight(), &shown);
    if (r)
        r->popOverlay();
    myFlags.set(theJackNeedsRedraw, 0);
}
