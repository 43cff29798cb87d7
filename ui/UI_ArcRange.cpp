/*
 * Turns pointer positions into changes of an annular sector, draws it and keeps it in step with a
 * bound value. A press converts the pointer to an angle and a radius and picks the part to change;
 * moves and the release then change that part, publish the arc and ask for a redraw. New angles
 * from the value, the owner or a drag go through normaliseAngles, so drawing and picking can count
 * on a finite start below its end.
 */
#include "ui/UI_ArcRange.h"

#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "ui/UI_Event.h"
#include "ui/UI_Look.h"
#include "ui/UI_Value.h"
#include "util/UT_Rand.h"

#include <cmath>

namespace {

const double theDegreesPerRadian = 57.29577951308232;

float arcClamp01(float v)
{
    if (!(v >= 0)) // also NaN
        return 0;
    return v > 1 ? 1 : v;
}

// Whether the angle, or it plus or minus a turn, lies in [lo, hi].
bool arcAngleIn(float a, float lo, float hi)
{
    // One turn each way is enough for angles from polarAngle, which lie in [-180, 180], because
    // bands built from stored angles stay within 540 degrees of zero. A pointer at -130 is found
    // between 220 and 235 as 230.
    for (float t : {a, a + 360.0f, a - 360.0f})
        if (t >= lo && t <= hi)
            return true;
    return false;
}

} // namespace

UI_ArcRange::UI_ArcRange(UI_Value *value, UI_Look *look, float width,
                         float height)
    : UI_Feel(look, width, height)
{
    setValue(value);
}

float UI_ArcRange::polarAngle(float x, float y)
{
    if (std::fabs(x) < 1e-7f && std::fabs(y) < 1e-7f)
        return 0;
    return float(std::atan2(double(y), double(x)) * theDegreesPerRadian);
}

int UI_ArcRange::normaliseAngles(float a0, float a1, float *start,
                                 float *end)
{
    if (!std::isfinite(a0) || !std::isfinite(a1))
        return 0;
    auto wrap = [](float a) {
        // A remainder first: adding turns one by one would never end for
        // a huge angle.
        double w = std::fmod(double(a), 360.0);
        if (w < 0)
            w += 360;
        w = UTround(float(w * 10)) * 0.1;
        // Rounding to tenths can carry a value just under a full turn up to 360, which must become
        // 0 for the comparisons below.
        return float(w >= 360 ? w - 360 : w);
    };
    a0 = wrap(a0);
    a1 = wrap(a1);
    // An arc that crosses zero gets its start moved back a turn: 350 and 20 become -10 and 20. An
    // end of 0 is written as 360 instead, so 200 and 0 become 200 and 360. Equal angles give a
    // full turn: 90 and 90 become -270 and 90. A stored pair put through again comes out the same.
    if (a0 < a1)
    {
        *start = a0;
        *end = a1;
    }
    else if (a1 == 0)
    {
        *start = a0;
        *end = a1 + 360;
    }
    else
    {
        *start = a0 - 360;
        *end = a1;
    }
    return 1;
}

void UI_ArcRange::setAngles(float a0, float a1)
{
    // The answer can be ignored: angles that are not finite leave the members as they were.
    normaliseAngles(a0, a1, &startAngle, &endAngle);
}

void UI_ArcRange::setArcRange(float a0, float a1, float r0, float r1)
{
    if (hasRadii)
    {
        innerRadius = arcClamp01(r0);
        outerRadius = arcClamp01(r1);
    }
    setAngles(a0, a1);
}

void UI_ArcRange::getArcRange(float *start, float *end, float *inner,
                              float *outer) const
{
    if (start)
        *start = startAngle;
    if (end)
        *end = endAngle;
    if (inner)
        *inner = innerRadius;
    if (outer)
        *outer = outerRadius;
}

// During a drag, data is the phase: 3 for the press, 2 for a move, 1 for the release.
void UI_ArcRange::publishArc(int data, const UI_DeviceState *state)
{
    UI_Value *v = getValue();
    if (!v)
        return;
    const float arc[4] = {startAngle, endAngle, innerRadius, outerRadius};
    v->setValues(arc, hasRadii ? 4 : 2);
    v->changed(this, data, state);
}

void UI_ArcRange::valueChanged(int reason)
{
    UI_Value *v = getValue();
    if (reason == 4 && arcLook)
        arcLook->setValue(v);
    if (v)
    {
        float arc[4] = {startAngle, endAngle, innerRadius, outerRadius};
        v->getValues(arc, hasRadii ? 4 : 2);
        if (hasRadii)
        {
            innerRadius = arcClamp01(arc[2]);
            outerRadius = arcClamp01(arc[3]);
        }
        setAngles(arc[0], arc[1]);
    }
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_ArcRange::pointerToPolar(const UI_Event *event)
{
    updatePixelRect();
    const int b = getLook() ? getLook()->getBorderSize() : 0;
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    const int w = getWidth() - 2 * b, h = getHeight() - 2 * b;
    const float px = float(x - b - w / 2), py = float(y - b - h / 2);
    const float half = float(w > h ? w : h) * 0.5f;
    float r = std::sqrt(px * px + py * py);
    // A pad without pixels puts every pointer outside the circle.
    r = half > 0 ? r / half : 1.0f;
    r = r > 1 ? 1 : r;
    // Tenths are also the step of setAngles, so turning the arc by differences of pointer angles
    // does not build up an error.
    pointerAngle = float(UTround(polarAngle(px, py) * 10) * 0.1);
    pointerRadius = float(UTround(r * 100) * 0.01);
}

int UI_ArcRange::pickPart(float angle, float radius, float start, float end,
                          float inner, float outer, int radii)
{
    // A quarter of the sweep at each end belongs to that edge, as does the outside up to the point
    // opposite the arc's middle. For 220 to 245, angles from 238.75 to 412.5 pick the end and 52.5
    // to 226.25 the start. The middle goes by radius: for 0.5 to 1, up to 0.625 picks the inner
    // edge and from 0.875 the outer. Between them, or without radii, the whole arc turns.
    const float qa = (end - start) * 0.25f, qr = (outer - inner) * 0.25f;
    const float mid = (start + end) * 0.5f;
    if (arcAngleIn(angle, end - qa, mid + 180))
        return UI_ARC_END;
    if (arcAngleIn(angle, mid - 180, start + qa))
        return UI_ARC_START;
    if (radii)
    {
        if (radius <= inner + qr)
            return UI_ARC_INNER;
        if (outer - qr <= radius)
            return UI_ARC_OUTER;
    }
    return UI_ARC_ROTATE;
}

void UI_ArcRange::beginArcDrag(const UI_Event *event)
{
    pointerToPolar(event);
    // The part is chosen once per press, so a drag keeps its edge even when the pointer crosses
    // another part's band.
    dragMode = uint8_t(pickPart(pointerAngle, pointerRadius, startAngle,
                                endAngle, innerRadius, outerRadius,
                                hasRadii));
    prevAngle = pointerAngle;
    prevRadius = pointerRadius;
}

void UI_ArcRange::dragArc(const UI_Event *event, int phase)
{
    pointerToPolar(event);
    const float dA = pointerAngle - prevAngle;
    const float dR = pointerRadius - prevRadius;
    if (phase == 2)
    {
        // A move that leaves the held part's own coordinate unchanged publishes nothing; the press
        // and the release skip this test.
        const bool angular = dragMode >= UI_ARC_START && dragMode <= 3;
        if ((angular && dA == 0) || (!angular && dR == 0))
            return;
    }
    switch (dragMode)
    {
    case UI_ARC_START:
        setAngles(pointerAngle, endAngle);
        break;
    case UI_ARC_END:
        setAngles(startAngle, pointerAngle);
        break;
    case UI_ARC_ROTATE:
        // The jump at 180 cancels out: from 179 to -179 the difference is -358, and 220 - 358 =
        // -138 wraps to 222, the same as a turn by 2.
        setAngles(startAngle + dA, endAngle + dA);
        break;
    case UI_ARC_INNER:
        // An edge dragged past the other stops 0.01 short of it: with the outer radius at 0.8 and
        // the pointer at 0.9, the inner becomes 0.79.
        innerRadius = outerRadius > pointerRadius ? pointerRadius
                                                  : outerRadius - 0.01f;
        break;
    case UI_ARC_OUTER:
        outerRadius = pointerRadius > innerRadius ? pointerRadius
                                                  : innerRadius + 0.01f;
        break;
    default:
        break;
    }
    prevAngle = pointerAngle;
    prevRadius = pointerRadius;
    publishArc(phase, &event->state);
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_ArcRange::beginPress(UI_Event *event)
{
    myFlags.set(UI_FEEL_ARMED, 1);
    beginArcDrag(event);
    // The press is already a drag step, so a press in the start or end band moves that edge to the
    // pointer at once.
    dragArc(event, 3);
    setFocus(this, 1);
}

void UI_ArcRange::dragMoved(UI_Event *event)
{
    if (getFocus() == this)
        dragArc(event, 2);
}

void UI_ArcRange::loseFocus(UI_Event *event)
{
    if (getFocus() != this)
        return;
    // Disarmed before the last step, so that the redraw it asks for shows no part as held.
    myFlags.set(UI_FEEL_ARMED, 0);
    dragArc(event, 1);
    setFocus(this, 0);
}

void UI_ArcRange::drawParts(RE_OGLRender *r, float start, float end,
                            float inner, float outer, int highlight)
{
    auto colour = [&](int part) {
        // The part codes work as bits: UI_ARC_ROTATE is 0x3, so turning the arc lights both
        // straight edges and neither curve.
        const float c = highlight && (dragMode & part) ? 1.0f : 0.0f;
        r->setColorRGB(c, c, c);
    };
    auto tenths = [](float a) {
        double t = std::trunc(double(a) * 10);
        return short(t > 32767 ? 32767 : (t < -32768 ? -32768 : t));
    };
    colour(UI_ARC_INNER);
    r->arc(0, 0, inner, tenths(start), tenths(end));
    colour(UI_ARC_OUTER);
    r->arc(0, 0, outer, tenths(start), tenths(end));
    const int parts[2] = {UI_ARC_START, UI_ARC_END};
    const float angles[2] = {start, end};
    for (int i = 0; i < 2; i++)
    {
        const double a = angles[i] / theDegreesPerRadian;
        colour(parts[i]);
        r->beginLine();
        r->getVertexSink()->vertex2f(float(inner * std::cos(a)),
                                     float(inner * std::sin(a)));
        r->getVertexSink()->vertex2f(float(outer * std::cos(a)),
                                     float(outer * std::sin(a)));
        r->endLine();
    }
}

void UI_ArcRange::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen() || !r)
        return;
    updatePixelRect();
    r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY),
                   myFlags.isSet(UI_FEEL_OVERLAY),
                   myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
    if (UI_Look *look = getLook())
    {
        UI_Flags state = myFlags;
        state.set(UI_FEEL_ARMED, 0);
        look->state = state;
        look->render(r, x, y, getWidth(), getHeight(), nullptr);
    }
    if (arcLook)
    {
        arcLook->state = myFlags;
        arcLook->render(r, x, y, getWidth(), getHeight(), nullptr);
        r->popOverlay();
        return;
    }
    const int b = getLook() ? getLook()->getBorderSize() : 0;
    const int w = getWidth() - 2 * b, h = getHeight() - 2 * b;
    const int R = int(((w < h ? w : h) - 1) * 0.5f);
    const float inner = float(int(R * innerRadius + 0.5f));
    const float outer = float(int(R * outerRadius + 0.5f));
    r->pushMatrix(1);
    r->translate(x + b + w * 0.5f, y + b + h * 0.5f, 0);
    float end = endAngle;
    // A full turn would put both ends at the same angle, so the drawn end stops a tenth of a
    // degree short; endAngle keeps its value.
    if (end - startAngle == 360)
        end -= 0.1f;
    // A held part shows white, in its grab boundary too.
    const int held = myFlags.isSet(UI_FEEL_ARMED);
    r->pushLineWidth(2);
    drawParts(r, startAngle, end, inner, outer, held);
    r->popLineWidth();
    if (hasRadii)
    {
        // These quarters must match those in pickPart, or the lines would no longer show where a
        // press changes part.
        const float qa = (endAngle - startAngle) * 0.25f;
        const float qr = (outerRadius - innerRadius) * 0.25f;
        r->pushLineStyle(3);
        drawParts(r, startAngle + qa, endAngle - qa,
                  float(int(R * (innerRadius + qr) + 0.5f)),
                  float(int(R * (outerRadius - qr) + 0.5f)), held);
        r->popLineStyle();
    }
    r->popMatrix(1);
    r->popOverlay();
}
