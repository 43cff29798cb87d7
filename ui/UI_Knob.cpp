/*
 * Draws a knob as a dial, a ribbed wheel or a pair of supplied looks, and turns pointer drags into
 * changes of the bound value. The feel passes its value and range to the look it creates, and the
 * look converts the value to a fraction of the range and then to an angle or a wheel phase. A drag
 * needs its press first: that step stores the start value and clears the travel from which later
 * steps compute the value.
 */
#include "ui/UI_Knob.h"

#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"

#include <algorithm>
#include <cmath>

namespace {

const float theKnobPi = 3.14159265358979f;

void knobVertex(RE_OGLRender *r, float x, float y)
{
    r->getVertexSink()->vertex2f(x, y);
}

void knobBar(RE_OGLRender *r, float x0, float y0, float x1, float y1)
{
    r->beginPolygon(0);
    knobVertex(r, x0, y0);
    knobVertex(r, x1, y0);
    knobVertex(r, x1, y1);
    knobVertex(r, x0, y1);
    r->endPolygon();
}

} // namespace

// --- UI_KnobLook

UI_KnobLook::UI_KnobLook(int knobStyle)
    : myValue(nullptr), myMin(0), myMax(1), myBase(nullptr),
      myPointer(nullptr), myBody(UT_Color::RGB, 0.4f, 0.46f, 0.65f),
      myPointerColor(UT_Color::RGB, 0.95f, 0.95f, 0.0f),
      myTick(UT_Color::RGB, 0, 0, 0), myStyle(knobStyle)
{
    setBorderStyle(1);
}

void UI_KnobLook::getPreferredSize(RE_OGLRender *, float *width,
                                   float *height)
{
    *width = 0.2f;
    *height = 0.2f;
}

void UI_KnobLook::setRange(float min, float max)
{
    myMin = min;
    myMax = max;
}

void UI_KnobLook::setBodyColor(float r, float g, float b)
{
    myBody = UT_Color(UT_Color::RGB, r, g, b);
}

void UI_KnobLook::setPointerColor(float r, float g, float b)
{
    myPointerColor = UT_Color(UT_Color::RGB, r, g, b);
}

void UI_KnobLook::setTickColor(float r, float g, float b)
{
    myTick = UT_Color(UT_Color::RGB, r, g, b);
}

void UI_KnobLook::setKnobLooks(UI_Look *base, UI_Look *pointer)
{
    myBase = base;
    myPointer = pointer;
}

float UI_KnobLook::fraction(float value) const
{
    // An empty range gives 0 instead of dividing by zero. Values outside the range give results
    // below 0 or above 1, which the callers must cope with.
    return myMax == myMin ? 0.0f : (value - myMin) / (myMax - myMin);
}

float UI_KnobLook::pointerAngle(float value) const
{
    // Degrees, with 0 along +x: the minimum gives -135, the middle -270 (straight up when y points
    // up) and the maximum -405, the same direction as -45. The 90 degrees at the bottom stay
    // unused.
    return myMax == myMin ? 0.0f : -135.0f - 270.0f * fraction(value);
}

void UI_KnobLook::render(RE_OGLRender *r, int x, int y, int w, int h,
                         void *extra)
{
    if (!r || w <= 0 || h <= 0)
        return;
    // A value passed in extra takes precedence over the stored one; with neither, the knob is
    // drawn for the value 0.
    UI_Value *v = extra ? static_cast<UI_Value *>(extra) : myValue;
    const float value = v ? v->getFloat() : 0.0f;
    switch (myStyle)
    {
    case UI_KNOB_DIAL:
        drawDial(r, x, y, w, h, value);
        break;
    case UI_KNOB_HWHEEL:
    case UI_KNOB_VWHEEL:
        drawWheel(r, x, y, w, h, value, myStyle == UI_KNOB_VWHEEL);
        break;
    case UI_KNOB_LOOKS:
        if (myBase)
        {
            myBase->state = state;
            myBase->render(r, x, y, w, h, v);
        }
        if (myPointer)
        {
            r->pushViewport();
            r->pushMatrix(0);
            r->intersectScissor(x, x + w - 1, y, y + h - 1);
            r->setShading(0);
            // The origin moves to the centre before the rotation, and the pointer look is then
            // drawn from minus half its size, so it turns about its own middle. The pushed matrix
            // and viewport keep the rotation and scissor away from later drawing.
            r->translate(float(x) + float(w) / 2, float(y) + float(h) / 2, 0);
            r->rotate(std::fmod(pointerAngle(value), 360.0f), 'z');
            myPointer->state = state;
            myPointer->render(r, -w / 2, -h / 2, w, h, v);
            r->popMatrix(0);
            r->popViewport();
        }
        break;
    default:
        break;
    }
}

void UI_KnobLook::drawDial(RE_OGLRender *r, int x, int y, int w, int h,
                           float value)
{
    if (has(UI_LOOK_BACKGROUND))
    {
        UI_Rectangle back(getBackground());
        back.setBorderStyle(getBorderStyle());
        back.state.setBits(isEnabled() ? 0x1 : 0);
        back.render(r, x, y, w, h, nullptr);
    }
    const int b = getBorderSize();
    const float xi = float(x + b), yi = float(y + b);
    const float wi = float(w - 2 * b), hi = float(h - 2 * b);
    if (wi <= 0 || hi <= 0)
        return;
    const float rad = std::min(wi, hi) / 2.0f;
    const float cx = xi + wi / 2.0f, cy = yi + hi / 2.0f;
    const float d = 0.7f * rad;
    // The tick lines and bars go first and reach past the body; the disk painted next hides their
    // middles, so only the ends show around the rim.
    r->setColor(myTick);
    r->move2(cx - d, cy - d);
    r->draw2(cx + d, cy + d);
    r->move2(cx + d, cy - d);
    r->draw2(cx - d, cy + d);
    knobBar(r, cx - 2, cy - 0.9f * rad, cx + 2, cy + 0.9f * rad);
    knobBar(r, cx - 0.9f * rad, cy - 2, cx + 0.9f * rad, cy + 2);
    r->setColor(myBody);
    r->disk(cx, cy, d);
    r->setColor(myTick);
    r->disk(cx, cy, 0.49f * rad);
    r->circle(cx, cy, 0.49f * rad);
    r->circle(cx, cy, d);
    const float a = pointerAngle(value) * theKnobPi / 180.0f;
    // The pointer ends at 0.63 of the body radius, inside the inner disk, whose radius is 0.7 of
    // it (0.49 / 0.7).
    const float outer = 0.63f * d, inner = 0.35f * d;
    const float pts[4][2] = {
        {cx + outer * std::cos(a - 0.1f), cy + outer * std::sin(a - 0.1f)},
        {cx + inner * std::cos(a - 0.1f), cy + inner * std::sin(a - 0.1f)},
        {cx + inner * std::cos(a + 0.1f), cy + inner * std::sin(a + 0.1f)},
        {cx + outer * std::cos(a + 0.1f), cy + outer * std::sin(a + 0.1f)}};
    r->setColor(myPointerColor);
    r->beginPolygon(0);
    for (const auto &p : pts)
        knobVertex(r, p[0], p[1]);
    r->endPolygon();
    r->beginClosedLine();
    for (const auto &p : pts)
        knobVertex(r, p[0], p[1]);
    r->endClosedLine();
}

void UI_KnobLook::drawWheel(RE_OGLRender *r, int x, int y, int w, int h,
                            float value, bool vertical)
{
    // Worked along "u" (x, or y for the upright wheel) and across "v".
    const int along = vertical ? h : w;
    const int across = vertical ? w : h;
    const int u0 = vertical ? y : x, v0 = vertical ? x : y;
    // Takes bounds along and across the wheel and swaps them into x and y for the upright one, so
    // the drawing below is written once for both directions.
    auto rect = [&](float a0, float a1, float b0, float b1, bool fill) {
        float px0 = vertical ? b0 : a0, px1 = vertical ? b1 : a1;
        float py0 = vertical ? a0 : b0, py1 = vertical ? a1 : b1;
        if (fill)
            knobBar(r, px0, py0, px1, py1);
        else
            r->drawRectOutlineF(px0, py0, px1, py1);
    };
    const float twoPi = 2 * theKnobPi;
    const float a = twoPi * fraction(value);
    const float s = twoPi / 30.0f;
    // The ribs are 12 degrees apart, so only the remainder within one rib matters for their
    // positions. fmod keeps the sign of a negative angle, hence the correction into 0 to s.
    float p = std::fmod(a, s);
    if (p < 0)
        p += s;
    const float L = float(along - 1);
    float previous = 0;
    for (int i = 0; i <= 15; i++)
    {
        const float theta = float(i) * s - p;
        // The shade is taken half a rib (6 degrees) back, at the middle of the band: dark near
        // both ends of the wheel and brightest halfway.
        float g = std::sin(theta - theKnobPi / 30.0f);
        g = std::min(std::max(g * g, 0.0f), 1.0f);
        // Projects the rib's angle onto the wheel's length: 0 degrees lands at L, 90 at L / 2 and
        // 180 at 0. The first band therefore covers nearly the whole wheel, and the following ones
        // paint over it from the far end back, so the order of the loop matters.
        float e = L * (std::cos(theta) + 1.0f) / 2.0f;
        e = std::min(std::max(e, 0.0f), L);
        // Each band starts one pixel past the previous edge, the first one
        // pixel in from the wheel's start.
        const float from = previous + 1;
        r->setColorRGB(g, g, g);
        rect(float(u0) + from, float(u0) + e, float(v0 + 1),
             float(v0 + across - 2), true);
        r->setColorRGB(0, 0, 0);
        rect(float(u0) + from, float(u0) + e, float(v0 + 1),
             float(v0 + across - 2), false);
        previous = e;
    }
    // The mark sits mid-wheel at both ends of the range (270 degrees) and is on the hidden side
    // from a quarter to three quarters of it. At fraction 0.2 the angle is 72 + 270 = 342 degrees,
    // close to the far end.
    float m = std::fmod(a + 1.5f * theKnobPi, twoPi);
    if (m < 0)
        m += twoPi;
    if (m > theKnobPi && m < twoPi)
    {
        const float c = float(u0) + L * (std::cos(m) + 1.0f) / 2.0f;
        r->setColorRGB(0, 0, 0);
        rect(c - 2, c + 2, float(v0 + 1), float(v0 + across - 2), true);
    }
}

// --- UI_Knob

UI_Knob::UI_Knob(int knobStyle, float width, float height)
    : UI_HelpFeel(nullptr, width, height), myPressX(0), myPressY(0),
      myLastX(0), myLastY(0), myTravelX(0), myTravelY(0), myStartValue(0),
      myScale(1.0f)
{
    // A negative style creates no look; the colour and look setters then do nothing, while
    // setRange still sets the drag scale.
    if (knobStyle >= 0)
    {
        myLook.reset(new UI_KnobLook(knobStyle));
        setLook(myLook.get());
    }
}

UI_Knob::~UI_Knob()
{
    // Detaches the look before the member that owns it is destroyed, so the base class is not left
    // pointing at it.
    setLook(nullptr);
}

void UI_Knob::defaultSize(RE_OGLRender *)
{
    // A missing side copies the other, and 0.2 is used when both are missing: width 0 and height
    // 0.3 give 0.3 by 0.3.
    float w = getUnitWidth(), h = getUnitHeight();
    if (w <= 0)
        w = h > 0 ? h : 0.2f;
    if (h <= 0)
        h = w;
    setSize(w, h);
}

void UI_Knob::valueChanged(int)
{
    if (myLook)
        myLook->setValue(getValue());
    if (isOpen())
        requestRedraw(UI_REDRAW_NOW, 1);
}

void UI_Knob::setRange(float min, float max)
{
    if (myLook)
        myLook->setRange(min, max);
    myScale = max - min;
}

void UI_Knob::setBodyColor(float r, float g, float b)
{
    if (myLook)
        myLook->setBodyColor(r, g, b);
}

void UI_Knob::setPointerColor(float r, float g, float b)
{
    if (myLook)
        myLook->setPointerColor(r, g, b);
}

void UI_Knob::setTickColor(float r, float g, float b)
{
    if (myLook)
        myLook->setTickColor(r, g, b);
}

void UI_Knob::setKnobLooks(UI_Look *base, UI_Look *pointer)
{
    if (myLook)
        myLook->setKnobLooks(base, pointer);
}

void UI_Knob::movePointer(int x, int y)
{
    UI_DeviceState s;
    // The current state is read first so that only the position changes. The device's y runs
    // opposite to the y used here, hence the subtraction.
    UI_Manager::getDeviceState(s, 0);
    s.x = int16_t(x);
    s.y = int16_t(UIscreenHeight(getRenderer()) - y);
    UI_Manager::setDeviceState(&s, 1);
    myLastX = x;
    myLastY = y;
}

// Phase 1 starts a drag, 0 continues it and 2 ends it. Returns 1 only when the value was changed.
int UI_Knob::track(const UI_Event *event, int phase)
{
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    localToGlobal(&x, &y, 1);
    const int W = UIscreenWidth(getRenderer());
    UI_Value *v = getValue();
    if (phase == 1)
    {
        myPressX = myLastX = x;
        myPressY = myLastY = y;
        myTravelX = myTravelY = 0;
        myStartValue = v ? v->getFloat() : 0.0f;
        return 0;
    }
    if (phase == 2)
    {
        // On release the pointer goes back to where it was pressed. The event's own position is
        // dropped, so this step adds no travel.
        x = myPressX;
        y = myPressY;
        movePointer(x, y);
    }
    else if (x <= 0)
    {
        // The pointer goes on from the other edge; moving it makes the
        // new place the last one, so the step adds no travel.
        movePointer(W - 2, y);
        x = W - 2;
    }
    else if (x >= W - 1)
    {
        movePointer(1, y);
        x = 1;
    }
    myTravelX += x - myLastX;
    myTravelY += y - myLastY;
    myLastX = x;
    myLastY = y;
    if (!v || W <= 0)
        return 0;
    // A third of the screen's width covers the whole range, and both axes add up. With W 1920 and
    // a range of 0 to 10, 64 pixels give 192 / 1920 * 10 = 1. Starting from the pressed value each
    // time keeps rounding from building up.
    const long long steps = (long long)(myTravelX + myTravelY) * 3;
    const float value = myStartValue + float(double(steps) / W) * myScale;
    if (value == v->getFloat())
        return 0;
    v->setValue(value);
    v->changed(this, 1, &event->state);
    return 1;
}

void UI_Knob::beginPress(UI_Event *event)
{
    myFlags.set(UI_FEEL_INSIDE, 0);
    myFlags.set(UI_FEEL_ARMED, 1);
    track(event, 1);
    requestRedraw(UI_REDRAW_NOW, 1);
    UI_HelpFeel::beginPress(event);
}

void UI_Knob::dragMoved(UI_Event *event)
{
    if (track(event, 0))
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_Knob::loseFocus(UI_Event *event)
{
    myFlags.set(UI_FEEL_ARMED, 0);
    myFlags.set(UI_FEEL_INSIDE, 1);
    // Only a button event ends the drag through track; when the focus goes for another reason, the
    // pointer stays where it is.
    if (event->type == UI_BUTTON)
        track(event, 2);
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    if (getFocus() == this)
        setFocus(this, 0);
}
