/*
 * Turns drags into a direction and keeps three forms of it in step: the Cartesian vector, its
 * polar components, and the bound value. The plain fields radius, azimuth and elevation are a
 * cache of the components for dragging and drawing, so a change of the vector must be followed by
 * copyComponents. Changes from a drag enter through setPolar, those from the bound value through
 * valueChanged, and others made to the vector through vectorChanged. The source given with each
 * announcement keeps a change from echoing back.
 */
#include "ui/UI_PolarJack.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Event.h"
#include "ui/UI_Look.h"
#include "util/UT_Rand.h"

#include <cmath>

namespace {

// Degrees in one radian.
const double theJackRadians = 57.29577951308232;

float jackElevation(float e)
{
    if (!(e >= -90)) // also NaN
        return -90;
    return e > 90 ? 90 : e;
}

} // namespace

// Azimuth is measured from +x towards +z and elevation from the x-z plane towards +y: (0, 0, 1)
// becomes (1, 90, 0). On the y axis the azimuth has no meaning and is set to 0, so (0, 2, 0)
// becomes (2, 0, 90).
void UI_PolarJack::cartesianToPolar(float *v, int n)
{
    if (n < 3)
        return;
    const double x = v[0], y = v[1], z = v[2];
    const double r = std::sqrt(x * x + y * y + z * z);
    double az = 0, el = 0;
    if (!(std::fabs(z) < 1e-7 && std::fabs(x) < 1e-7))
        az = std::atan2(z, x) * theJackRadians;
    if (!(std::fabs(r) < 1e-7))
    {
        // Rounding can put |y / r| a little above 1: asin would give NaN.
        double s = y / r;
        s = s > 1 ? 1 : (s < -1 ? -1 : s);
        if (std::isnan(s)) // infinite parts
            s = 0;
        el = std::asin(s) * theJackRadians;
    }
    v[0] = float(r);
    v[1] = float(az);
    v[2] = float(el);
}

void UI_PolarJack::polarToCartesian(float *v, int n)
{
    if (n < 3)
        return;
    const double r = v[0], az = v[1] / theJackRadians,
                 el = v[2] / theJackRadians;
    const double xyz[3] = {r * std::cos(el) * std::cos(az),
                           r * std::sin(el),
                           r * std::cos(el) * std::sin(az)};
    // Radius 1 at azimuth 45 and elevation 0 gives 0.70711, scaled to 707.11 and rounded to 707,
    // hence 0.707.
    for (int i = 0; i < 3; i++)
        v[i] = float(UTround(float(xyz[i] * 1000)) * 0.001);
}

UI_PolarJack::UI_PolarJack(UI_Look *look, float width, float height,
                           UI_Value *value)
    : UI_Feel(look, width, height), polarVector(3, UI_Vector::KIND_FLOAT)
{
    // The converters must be in place before the first push, which fills the components with
    // radius 1 and both angles 0.
    polarVector.setFloatConverters(&UI_PolarJack::cartesianToPolar,
                                   &UI_PolarJack::polarToCartesian);
    const float east[3] = {1, 0, 0};
    polarVector.setValues(east, 3);
    polarVector.pushToComponents(1, nullptr);
    copyComponents();
    // Joined after the starting direction is set, so that setting it up does not count as a
    // change.
    polarVector.addInterest(
        this, static_cast<UI_EventMethod>(&UI_PolarJack::vectorChanged));
    if (value)
        setValue(value);
}

UI_PolarJack::~UI_PolarJack() { polarVector.removeInterest(this); }

void UI_PolarJack::copyComponents()
{
    radius = polarVector.getComponent(0)->getFloat();
    azimuth = polarVector.getComponent(1)->getFloat();
    elevation = polarVector.getComponent(2)->getFloat();
}

// Reads the components, not the cached fields, because draw wraps and clamps those in place.
void UI_PolarJack::getPolar(float *r, float *az, float *el) const
{
    if (r)
        *r = polarVector.getComponent(0)->getFloat();
    if (az)
        *az = polarVector.getComponent(1)->getFloat();
    if (el)
        *el = polarVector.getComponent(2)->getFloat();
}

void UI_PolarJack::getCartesian(float *x, float *y, float *z) const
{
    float v[3] = {0, 0, 0};
    polarVector.getValues(v, 3);
    if (x)
        *x = v[0];
    if (y)
        *y = v[1];
    if (z)
        *z = v[2];
}

void UI_PolarJack::copyToValue(int data, const UI_DeviceState *state)
{
    UI_Value *v = getValue();
    if (!v)
        return;
    float xyz[3];
    polarVector.getValues(xyz, 3);
    v->setValues(xyz, 3);
    v->changed(this, data, state);
}

void UI_PolarJack::setCartesian(float x, float y, float z)
{
    const float xyz[3] = {x, y, z};
    polarVector.setValues(xyz, 3);
    // Announced for the bound value: the components and the vector's
    // listeners hear it, and vectorChanged copies it into the bound value
    // and tells that value's listeners.
    polarVector.changed(getValue(), 1, nullptr);
    copyComponents();
    // Stored directly as well, without a second announcement, so the bound value holds the new
    // vector on return.
    if (UI_Value *v = getValue())
        v->setValues(xyz, 3);
}

void UI_PolarJack::setPolar(float r, float az, float el,
                            const UI_Event *event)
{
    const float parts[3] = {r, az, el};
    for (int i = 0; i < 3; i++)
        polarVector.getComponent(i)->setValue(parts[i]);
    // Listeners can tell a change during a drag (2) from a settled one (1).
    const int data = myFlags.isSet(UI_FEEL_ARMED) ? 2 : 1;
    const UI_DeviceState *state = event ? &event->state : nullptr;
    // The radius announces the change: its dependents hear it, and so does
    // the vector, which then tells vectorChanged. The vector takes the new
    // direction at once for the bound value.
    polarVector.getComponent(0)->changed(this, data, state);
    // The pull must come before copyToValue, which reads the vector and not the components.
    polarVector.pullFromComponents();
    copyComponents();
    copyToValue(data, state);
    if (isOpen())
        requestRedraw(UI_REDRAW_NOW, 1);
}

void UI_PolarJack::vectorChanged(UI_Event *event)
{
    copyComponents();
    copyToValue(event ? event->data : 1, event ? &event->state : nullptr);
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

// A missing side takes the length of the other: (-1, 2) becomes 2 by 2, and with neither given the
// jack is 0.5 by 0.5.
void UI_PolarJack::defaultSize(RE_OGLRender *)
{
    float w = getUnitWidth(), h = getUnitHeight();
    if (!(w > 0))
        w = h > 0 ? h : 0.5f;
    if (!(h > 0))
        h = w;
    if (w != getUnitWidth() || h != getUnitHeight())
        setSize(w, h);
}

void UI_PolarJack::valueChanged(int reason)
{
    UI_Value *v = getValue();
    // A value is not read when it is attached, only on later changes.
    if (reason == 4 || !v)
        return;
    float xyz[3] = {0, 0, 0};
    v->getValues(xyz, 3);
    polarVector.setValues(xyz, 3);
    // The jack is the source, so its own interest does not hand the change
    // back to the bound value; the components and the vector's other
    // listeners hear it.
    polarVector.changed(this, 1, nullptr);
    copyComponents();
    if (isOpen())
        requestRedraw(UI_REDRAW_NOW, 1);
}

void UI_PolarJack::beginPress(UI_Event *event)
{
    UI_Feel::beginPress(event);
    myFlags.set(UI_FEEL_INSIDE, 0);
    myFlags.set(UI_FEEL_ARMED, 1);
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    pressX = x;
    pressY = y;
    // The drag is measured from these starting angles, not from the previous move, so rounding
    // does not add up along the way.
    startAzimuth = azimuth;
    startElevation = jackElevation(elevation);
    requestRedraw(UI_REDRAW_NOW, 1);
}

void UI_PolarJack::drag(const UI_Event *event)
{
    updatePixelRect();
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    // A jack without pixels turns as if it were one pixel wide.
    const float W = getWidth() > 0 ? float(getWidth()) : 1.0f;
    const float H = getHeight() > 0 ? float(getHeight()) : 1.0f;
    float az = startAzimuth, el = startElevation;
    // The first 9 pixels do nothing, and 10 are then taken off, so the turn starts from zero
    // without a jump. With a width of 100, 20 pixels to the left count as 10 and add 36 degrees.
    if (std::abs(pressX - x) > 9)
    {
        x += x < pressX ? 10 : -10;
        az = (pressX - x) / W * 360 + startAzimuth;
    }
    if (std::abs(pressY - y) > 9)
    {
        y += y < pressY ? 10 : -10;
        // The full height covers 180 degrees: at a height of 100, moving y up by 20 adds 18.
        el = (y - pressY) / H * 180 + startElevation;
    }
    // Applies only while armed; on release the value goes out even if unchanged.
    if (az == azimuth && el == elevation && myFlags.isSet(UI_FEEL_ARMED))
        return;
    // Azimuth wraps into 0 to 360, so -30 becomes 330, while elevation stops at its limits.
    az = std::fmod(az, 360.0f);
    if (az < 0)
        az += 360;
    setPolar(radius, az, jackElevation(el), event);
}

void UI_PolarJack::dragMoved(UI_Event *event) { drag(event); }

void UI_PolarJack::loseFocus(UI_Event *event)
{
    // Disarmed before the last drag, so that setPolar announces the final direction with 1 instead
    // of 2.
    myFlags.set(UI_FEEL_ARMED, 0);
    drag(event);
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    if (getFocus() == this)
        setFocus(this, 0);
}

void UI_PolarJack::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen() || !r)
        return;
    updatePixelRect();
    const int W = getWidth(), H = getHeight();
    r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY),
                   myFlags.isSet(UI_FEEL_OVERLAY),
                   myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
    if (UI_Look *look = getLook())
    {
        look->state = myFlags;
        look->render(r, x, y, W, H, nullptr);
    }
    if (W > 0 && H > 0)
    {
        r->pushViewport();
        r->pushMatrix(1);
        r->intersectScissor(x, x + W - 1, y, y + H - 1);
        // The clip is read back and set again after applyViewport, so the intersected area stays
        // in force whatever that call does to it.
        int s[4];
        r->getScissor(&s[0], &s[1], &s[2], &s[3]);
        r->applyViewport(short(x), short(x + W - 1), short(y),
                         short(y + H - 1));
        r->setScissor(s[0], s[1], s[2], s[3]);
        // Brings the cached angle into range for drawing: -90 becomes 270, and NaN becomes 0.
        azimuth = std::fmod(azimuth, 360.0f);
        if (!(azimuth >= 0))
            azimuth = azimuth < 0 ? azimuth + 360 : 0;
        elevation = jackElevation(elevation);
        const double az = azimuth / theJackRadians,
                     el = elevation / theJackRadians;
        // The same formula as polarToCartesian with a radius of 1, so the sketch shows the
        // direction and not the length.
        const float d[3] = {float(std::cos(el) * std::cos(az)),
                            float(std::sin(el)),
                            float(std::cos(el) * std::sin(az))};
        r->frustum(-1, 1, -1, 1, 2.5f, 4.5f);
        // Puts the centre of the unit sphere midway between the near plane at 2.5 and the far
        // plane at 4.5, so the sphere just fits.
        r->translate(0, 0, -3.5f);
        r->setShading(1);
        r->setColorIndex(55);
        r->setDepthFog(1);
        r->move3(0, 0, 0);
        r->draw3(d[0], d[1], d[2]);
        // Draws the circle in which a plane across the axis cuts the unit sphere: at 0.6 from the
        // centre its radius is 0.8. The fmax keeps rounding from giving the root a negative
        // number.
        auto latitude = [&](char axis, float shift, float along) {
            r->pushMatrix(1);
            r->rotate(90, axis);
            r->translate(0, 0, shift);
            r->circle(0, 0, std::sqrt(std::fmax(0.0f, 1 - along * along)));
            r->popMatrix(1);
        };
        // The shift is negated because a quarter turn about x carries +z to -y; the turn about y
        // carries +z to +x.
        latitude('x', -d[1], d[1]);
        latitude('y', d[0], d[0]);
        r->setDepthFog(0);
        if (myFlags.isSet(UI_FEEL_ARMED))
            r->setColorRGB(1, 0, 0);
        else
            r->setColorRGB(1, 1, 0);
        r->translate(d[0], d[1], d[2]);
        r->disk(0, 0, 0.07f);
        r->popMatrix(1);
        r->popViewport();
    }
    r->popOverlay();
}
