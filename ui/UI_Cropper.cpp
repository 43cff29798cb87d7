/*
 * Keeps a box as a normalised origin and size, and converts between that, range units and whole
 * pixels of a source resolution. Pointer events run through edit(), which works in gadget pixels,
 * stores the result with setNormalized() and sends it out with publish(). Changes to the bound or
 * side values come back through valueChanged(), offsetChanged() and sizePixelsChanged(), which
 * store the box and publish the other forms. A phase number goes with each edit: 3 for the press,
 * 2 for a drag, 1 for the end. The grid look at the end of the code draws whole-number lines and a
 * point marker.
 */
#include "ui/UI_Cropper.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Event.h"
#include "ui/UI_Value.h"
#include "ui/UI_ValueFollow.h"

#include <climits>
#include <cmath>

namespace {

// Normalised values are kept to the nearest ten-thousandth (halves up).
float cropStep(double v) { return float(std::floor(v * 10000 + 0.5) / 10000); }

float cropClamp01(float v)
{
    if (!(v >= 0)) // also NaN
        return 0;
    return v > 1 ? 1 : v;
}

// A box's pixel positions while it is edited. They are held within
// 2^52 (exact in a double, and sums of a few never leave a long long): a
// paste box takes any finite value, one far outside the area included.
const long long theHeldPixels = 1LL << 52;

// Rounds halves up, with NaN giving 0. The limits are tested before the cast, since converting a
// double outside the integer's range is undefined.
long long boxPixels(double v)
{
    if (!(v == v))
        return 0;
    const double r = std::floor(v + 0.5);
    if (r >= double(theHeldPixels))
        return theHeldPixels;
    if (r <= -double(theHeldPixels))
        return -theHeldPixels;
    return (long long)r;
}

// A position held at the limit stands for one beyond it.
bool pixelsHeld(long long p) { return p >= theHeldPixels || p <= -theHeldPixels; }

int intPixels(long long p)
{
    return p > INT_MAX ? INT_MAX : (p < INT_MIN ? INT_MIN : int(p));
}

// Keeps [a, b] inside [0, limit] (b never below a).
void cropClampSpan(long long &a, long long &b, long long limit)
{
    // The start is settled first because the end is compared with it. With a limit of 100, [-5,
    // 120] becomes [0, 100] and [130, 140] becomes the empty [100, 100].
    a = a < 0 ? 0 : (a > limit ? limit : a);
    b = b < a ? a : (b > limit ? limit : b);
}

} // namespace

UI_Cropper::UI_Cropper(UI_Look *look, float width, float height)
    : UI_Feel(look, width, height)
{
}

// The side values are let go through the same setters that took them up.
UI_Cropper::~UI_Cropper()
{
    setOffsetPixelsValue(nullptr);
    setSizePixelsValue(nullptr);
    setResolutionValue(nullptr);
    setSizeValue(nullptr);
}

int UI_Cropper::roundPixels(double v)
{
    if (!(v == v))
        return 0;
    double r = std::floor(v + 0.5);
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

// Each axis is judged alone, so a bad x pair does not stop a good y pair. The size is kept above
// zero because setCrop() divides by it. The normalised box is untouched, so its numbers in range
// units move with the range.
void UI_Cropper::setRange(float x1, float x2, float y1, float y2)
{
    auto axis = [](float a, float b, float &lo, float &size) {
        if (!std::isfinite(a) || !std::isfinite(b))
            return;
        float s = std::fabs(b - a);
        if (!std::isfinite(s))
            return;
        lo = a < b ? a : b;
        size = s == 0 ? 1 : s;
    };
    axis(x1, x2, xMin, xSize);
    axis(y1, y2, yMin, ySize);
}

void UI_Cropper::getRange(float *x1, float *x2, float *y1, float *y2) const
{
    if (x1)
        *x1 = xMin;
    if (x2)
        *x2 = xMin + xSize;
    if (y1)
        *y1 = yMin;
    if (y2)
        *y2 = yMin + ySize;
}

// In corner mode a and b are the far corner and are first turned into a size. On a range of 0 to
// 200, x = 50 and a = 150 give a size of 100, stored as 0.25 and 0.5.
void UI_Cropper::setCrop(float x, float y, float a, float b)
{
    if (cornerMode)
    {
        a -= x;
        b -= y;
    }
    setNormalized((x - xMin) / xSize, (y - yMin) / ySize, a / xSize,
                  b / ySize);
}

void UI_Cropper::setNormalized(float x, float y, float w, float h)
{
    // Numbers that are not finite keep what was there.
    x = std::isfinite(x) ? x : nx;
    y = std::isfinite(y) ? y : ny;
    w = std::isfinite(w) ? w : nw;
    h = std::isfinite(h) ? h : nh;
    // The origin is held first because the size is cut to the room left after it: x = 0.75 with w
    // = 0.5 gives w = 0.25. An origin below 0 moves to 0 and the size is not reduced by that
    // shift.
    if (clamped())
    {
        x = cropClamp01(x);
        y = cropClamp01(y);
        // A negative size (a far edge before the origin, which no drag
        // makes) is an empty box, not one reaching back out of the range.
        w = w < 0 ? 0 : (x + w > 1 ? 1 - x : w);
        h = h < 0 ? 0 : (y + h > 1 ? 1 - y : h);
    }
    nx = x;
    ny = y;
    nw = w;
    nh = h;
}

void UI_Cropper::getCrop(float *x, float *y, float *w, float *h) const
{
    if (x)
        *x = xSize * nx + xMin;
    if (y)
        *y = ySize * ny + yMin;
    if (w)
        *w = xSize * nw;
    if (h)
        *h = ySize * nh;
}

void UI_Cropper::getNormalized(float *x, float *y, float *w, float *h) const
{
    if (x)
        *x = nx;
    if (y)
        *y = ny;
    if (w)
        *w = nw;
    if (h)
        *h = nh;
}

void UI_Cropper::setOffsetPixelsValue(UI_Value *v)
{
    UIfollowValue(this, offsetPixelsValue, v,
                  static_cast<UI_EventMethod>(&UI_Cropper::offsetChanged));
}

void UI_Cropper::setSizePixelsValue(UI_Value *v)
{
    UIfollowValue(
        this, sizePixelsValue, v,
        static_cast<UI_EventMethod>(&UI_Cropper::sizePixelsChanged));
}

void UI_Cropper::setResolutionValue(UI_Value *v)
{
    UIfollowValue(this, resolutionValue, v,
                  static_cast<UI_EventMethod>(&UI_Cropper::otherChanged));
}

void UI_Cropper::setSizeValue(UI_Value *v)
{
    UIfollowValue(this, sizeValue, v,
                  static_cast<UI_EventMethod>(&UI_Cropper::otherChanged));
}

// Removing the interest first keeps repeated calls from registering twice. With off set, the
// resolution is still read for pixel conversions; only its changes are no longer followed.
void UI_Cropper::followResolution(int off)
{
    if (!resolutionValue)
        return;
    resolutionValue->removeInterest(this);
    if (!off)
        resolutionValue->addInterest(
            this, static_cast<UI_EventMethod>(&UI_Cropper::otherChanged));
}

// A deleted value must leave its slot at once, since publish() and the change handlers use any
// slot that is not null.
void UI_Cropper::objectDeleted(UI_Object *gone)
{
    for (UI_Value **slot : {&resolutionValue, &sizePixelsValue,
                            &offsetPixelsValue, &sizeValue})
        if (gone == *slot)
            *slot = nullptr;
    UI_Feel::objectDeleted(gone);
}

void UI_Cropper::handleEvent(UI_Event *event)
{
    // The side values' changes come through the interests.
    if (event->type == UI_VALUE_CHANGE && event->value &&
        (event->value == resolutionValue ||
         event->value == sizePixelsValue ||
         event->value == offsetPixelsValue || event->value == sizeValue))
        return;
    UI_Feel::handleEvent(event);
}

// Returns 0 and leaves *a and *b alone when there is no value, so callers that go on regardless
// preset them to 0.
int UI_Cropper::readPixels(UI_Value *v, int *a, int *b) const
{
    if (!v)
        return 0;
    float f[2] = {0, 0};
    v->getValues(f, 2);
    *a = roundPixels(f[0]);
    *b = roundPixels(f[1]);
    return 1;
}

// Sends the stored box out: floats selects the bound value and the size value, pixels the offset
// and size in pixels. The pixel values need a resolution and are skipped without one.
void UI_Cropper::publish(int floats, int pixels, int phase,
                         const UI_DeviceState *state)
{
    float x, y, w, h;
    getCrop(&x, &y, &w, &h);
    float second[2] = {w, h};
    if (cornerMode)
    {
        // An origin of (10, 20) with a size of (30, 40) is published as the far corner (40, 60).
        second[0] = x + w;
        second[1] = y + h;
    }
    UI_Value *value = getValue();
    if (floats && value)
    {
        // Both values are stored before either is announced, so whoever reacts to the first
        // announcement reads the new origin together with the new size.
        if (sizeValue)
        {
            const float origin[2] = {x, y};
            value->setValues(origin, 2);
            sizeValue->setValues(second, 2);
            sizeValue->changed(this, phase, state);
        }
        else
        {
            const float all[4] = {x, y, second[0], second[1]};
            value->setValues(all, 4);
        }
        value->changed(this, phase, state);
    }
    if (pixels && resolutionValue)
    {
        float res[2] = {0, 0};
        resolutionValue->getValues(res, 2);
        if (offsetPixelsValue)
        {
            const int o[2] = {roundPixels(double(res[0]) * x),
                              roundPixels(double(res[1]) * y)};
            offsetPixelsValue->setValues(o, 2);
            offsetPixelsValue->changed(this, phase, state);
        }
        if (sizePixelsValue)
        {
            // The pixel size is a width and height in corner mode too.
            const int s[2] = {roundPixels(double(res[0]) * w),
                              roundPixels(double(res[1]) * h)};
            sizePixelsValue->setValues(s, 2);
            sizePixelsValue->changed(this, phase, state);
        }
    }
}

// Reads the box back from the bound value, or origin and size from two values when there is a size
// value. Only the pixel values are published, so the bound value is not rewritten in answer to its
// own change.
void UI_Cropper::valueChanged(int reason)
{
    UI_Value *value = getValue();
    if (reason == 4 && cropLook)
        cropLook->setValue(value);
    if (value)
    {
        float f[4] = {0, 0, 0, 0};
        if (sizeValue)
        {
            value->getValues(f, 2);
            sizeValue->getValues(f + 2, 2);
        }
        else
            value->getValues(f, 4);
        setCrop(f[0], f[1], f[2], f[3]);
        publish(0, 1, reason, nullptr);
    }
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_Cropper::otherChanged(UI_Event *event)
{
    valueChanged(event ? event->data : 1);
}

// Turns an offset in pixels into the normalised origin and leaves the box's size as it is.
void UI_Cropper::offsetChanged(UI_Event *event)
{
    int ox, oy, rx = 0, ry = 0, sx = 0, sy = 0;
    if (!readPixels(offsetPixelsValue, &ox, &oy))
        return;
    readPixels(resolutionValue, &rx, &ry);
    readPixels(sizePixelsValue, &sx, &sy);
    const int wasX = ox, wasY = oy;
    if (clamped())
    {
        // A crop wider than its source would be pushed to a negative
        // offset, which the first step has just ruled out: it stays at 0.
        auto hold = [](int &o, int size, int res) {
            if (o < 0)
                o = 0;
            // With a resolution of 100 and a size of 30, an offset of 90 is pulled back to 70. The
            // sum is taken in double because two large ints could overflow.
            if (double(o) + size > double(res))
                o = res - size > 0 ? res - size : 0;
        };
        hold(ox, sx, rx);
        hold(oy, sy, ry);
    }
    float x = rx >= 1 ? float(double(ox) / rx) : 0.0f;
    float y = ry >= 1 ? float(double(oy) / ry) : 0.0f;
    const UI_DeviceState *state = event ? &event->state : nullptr;
    const int phase = event ? event->data : 1;
    // An offset that already agrees with the stored origin is not stored or published again. A
    // corrected offset that comes back here as a change passes both tests unchanged, which ends
    // the exchange.
    if (std::fabs(x - nx) > 0.00001f || std::fabs(y - ny) > 0.00001f)
        storePixelEdit(x, y, nw, nh, phase, state);
    writeBack(offsetPixelsValue, ox != wasX || oy != wasY, ox, oy, phase,
              state);
}

// Publishes the range-unit values only, so the pixel value whose change led here is not
// overwritten by a rounded copy of itself.
void UI_Cropper::storePixelEdit(float x, float y, float w, float h,
                                int phase, const UI_DeviceState *state)
{
    setNormalized(x, y, w, h);
    publish(1, 0, phase, state);
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_Cropper::writeBack(UI_Value *v, bool corrected, int a, int b,
                           int phase, const UI_DeviceState *state)
{
    if (!corrected)
        return;
    const int back[2] = {a, b};
    v->setValues(back, 2);
    v->changed(this, phase, state);
}

// Turns a size in pixels into the normalised size at the same origin. A size below 1 means the
// whole resolution, so 0 on a 640 pixel source becomes 640; if the resolution is below 1 too, the
// size is 1.
void UI_Cropper::sizePixelsChanged(UI_Event *event)
{
    int sx, sy, rx = 0, ry = 0;
    if (!readPixels(sizePixelsValue, &sx, &sy))
        return;
    readPixels(resolutionValue, &rx, &ry);
    const int wasX = sx, wasY = sy;
    auto hold = [](int &s, int res) {
        if (s < 1)
            s = res;
        if (s < 1)
            s = 1;
    };
    hold(sx, rx);
    hold(sy, ry);
    const UI_DeviceState *state = event ? &event->state : nullptr;
    const int phase = event ? event->data : 1;
    // An axis without a resolution has nothing to divide by and keeps its normalised size.
    float w = rx >= 1 ? float(double(sx) / rx) : nw;
    float h = ry >= 1 ? float(double(sy) / ry) : nh;
    storePixelEdit(nx, ny, w, h, phase, state);
    writeBack(sizePixelsValue, sx != wasX || sy != wasY, sx, sy, phase,
              state);
}

// For x1 = 10 and w = 30 the dividing lines are 20 and 30: x up to 20 is left, 21 to 29 is the
// middle, 30 and beyond is right. Points outside the box fall in the outer zones as well. Two bits
// together make a corner, and the middle of both axes means a move. The sums are long long so that
// a far-off box cannot overflow them.
int UI_Cropper::zoneAt(int x, int y, int x1, int y1, int w, int h)
{
    const long long xa = (long long)x1 + w / 3, xb = (long long)x1 + 2LL * w / 3;
    const long long ya = (long long)y1 + h / 3, yb = (long long)y1 + 2LL * h / 3;
    int m = 0;
    if (x <= xa)
        m |= UI_CROP_LEFT;
    else if (x >= xb)
        m |= UI_CROP_RIGHT;
    if (y <= ya)
        m |= UI_CROP_BOTTOM;
    else if (y >= yb)
        m |= UI_CROP_TOP;
    return m ? m : UI_CROP_MOVE;
}

// Gives the pointer relative to the area inside the border, and that area's size. When clamped,
// the pointer may equal W or H, so that an edge can be dragged to the very end of the range.
void UI_Cropper::innerPointer(const UI_Event *event, int *x, int *y, int *W,
                              int *H)
{
    updatePixelRect();
    const int b = getLook() ? getLook()->getBorderSize() : 0;
    *W = getWidth() - 2 * b;
    *H = getHeight() - 2 * b;
    *W = *W < 0 ? 0 : *W;
    *H = *H < 0 ? 0 : *H;
    int px = event->state.x, py = event->state.y;
    windowToLocal(px, py);
    px -= b;
    py -= b;
    if (clamped())
    {
        px = px < 0 ? 0 : (px > *W ? *W : px);
        py = py < 0 ? 0 : (py > *H ? *H : py);
    }
    *x = px;
    *y = py;
}

// Applies one pointer position to the box. Phase 3 chooses the mode that the later phases reuse. A
// press in the middle moves nothing by itself, as the last position is set to the pointer, but a
// press in an outer zone brings that edge to the pointer at once.
void UI_Cropper::edit(const UI_Event *event, int phase)
{
    int px, py, W, H;
    innerPointer(event, &px, &py, &W, &H);
    pointerX = px;
    pointerY = py;
    long long x1 = boxPixels(double(W) * nx), y1 = boxPixels(double(H) * ny);
    // The size is rounded on its own instead of rounding the far edge, so the pixel width does not
    // vary with the origin while the box moves.
    long long x2 = x1 + boxPixels(double(W) * nw);
    long long y2 = y1 + boxPixels(double(H) * nh);
    if (phase == 3)
    {
        mode = paster ? uint8_t(UI_CROP_MOVE)
                      : uint8_t(zoneAt(px, py, intPixels(x1), intPixels(y1),
                                       intPixels(x2 - x1), intPixels(y2 - y1)));
        lastX = px;
        lastY = py;
    }
    const long long ox1 = x1, ox2 = x2, oy1 = y1, oy2 = y2;
    if (mode & UI_CROP_MOVE)
    {
        const long long dx = (long long)px - lastX, dy = (long long)py - lastY;
        x1 += dx;
        x2 += dx;
        y1 += dy;
        y2 += dy;
        if (clamped())
        {
            // The box keeps its size inside the area.
            auto keep = [](long long &a, long long &b, long long limit) {
                // With a limit of 100, [-5, 20] slides to [0, 25] and [90, 110] to [80, 100]. A
                // box longer than the area cannot keep its size: [-10, 110] ends as [0, 100].
                if (a < 0)
                {
                    b -= a;
                    a = 0;
                }
                if (b > limit)
                {
                    a -= b - limit;
                    b = limit;
                }
                a = a < 0 ? 0 : a;
            };
            keep(x1, x2, W);
            keep(y1, y2, H);
        }
    }
    // When clamped, a dragged edge stops at the opposite one, leaving an empty box. Otherwise it
    // may cross over, which makes the size negative.
    if (mode & UI_CROP_LEFT)
        x1 = clamped() && px > x2 ? x2 : px;
    if (mode & UI_CROP_RIGHT)
        x2 = clamped() && px < x1 ? x1 : px;
    if (mode & UI_CROP_BOTTOM)
        y1 = clamped() && py > y2 ? y2 : py;
    if (mode & UI_CROP_TOP)
        y2 = clamped() && py < y1 ? y1 : py;
    if (clamped())
    {
        cropClampSpan(x1, x2, W);
        cropClampSpan(y1, y2, H);
    }
    lastX = px;
    lastY = py;
    // The box's components are its origin and its size: a move changes
    // the origin and leaves the size, an edge changes the size (and the
    // origin when it is the left or bottom one).
    const bool changedX = x1 != ox1, changedW = x2 - x1 != ox2 - ox1;
    const bool changedY = y1 != oy1, changedH = y2 - y1 != oy2 - oy1;
    const bool any = changedX || changedW || changedY || changedH;
    // The last phase publishes even without a change, so that listeners learn that the edit has
    // ended.
    if (!any && phase != 1)
        return;
    // Only the changed components are normalised again, so that a size of
    // no whole number of pixels keeps its value through a move (an axis
    // without inner pixels keeps its numbers). A box whose pixels were held at the limit (a paste box at an offset
    // beyond 2^52 pixels) cannot be placed by its pixels: its origin and
    // size move by what the pointer moved instead.
    float x = nx, y = ny, w = nw, h = nh;
    // A position of 100 in 300 pixels is stored as 0.3333. A held position adds only the pointer's
    // travel, divided by the size, to the old number.
    auto origin = [](float n, long long o, long long now, int size) {
        return pixelsHeld(o) ? float(n + double(now - o) / size)
                             : cropStep(double(now) / size);
    };
    auto extent = [](float n, long long o1, long long o2, long long a,
                     long long b, int size) {
        return pixelsHeld(o1) || pixelsHeld(o2 - o1)
                   ? float(n + double((b - a) - (o2 - o1)) / size)
                   : cropStep(double(b - a) / size);
    };
    if (W >= 1)
    {
        if (changedX)
            x = origin(nx, ox1, x1, W);
        if (changedW)
            w = extent(nw, ox1, ox2, x1, x2, W);
    }
    if (H >= 1)
    {
        if (changedY)
            y = origin(ny, oy1, y1, H);
        if (changedH)
            h = extent(nh, oy1, oy2, y1, y2, H);
    }
    setNormalized(x, y, w, h);
    publish(1, 1, phase, &event->state);
    requestRedraw(UI_REDRAW_NOW, 1);
}

void UI_Cropper::beginPress(UI_Event *event)
{
    UI_Feel::beginPress(event);
    myFlags.set(UI_FEEL_ARMED, 1);
    edit(event, 3);
}

void UI_Cropper::dragMoved(UI_Event *event)
{
    if (getFocus() != this)
        return;
    int px, py, W, H;
    innerPointer(event, &px, &py, &W, &H);
    // The comparison uses the held pointer, so when clamped, movement wholly beyond the border
    // causes no edit.
    if (px == pointerX && py == pointerY)
        return;
    edit(event, 2);
}

// The final edit must run before the mode is cleared, because edit() uses the mode to know which
// edges follow the pointer.
void UI_Cropper::loseFocus(UI_Event *event)
{
    myFlags.set(UI_FEEL_ARMED, 0);
    edit(event, 1);
    mode = UI_CROP_NONE;
    if (getFocus() == this)
        setFocus(this, 0);
}

// The cropper's look is drawn first and the box over it, either by cropLook or by the lines below.
// The overlay and viewport pushed here are popped in reverse order at the end.
void UI_Cropper::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen())
        return;
    updatePixelRect();
    const int pw = getWidth(), ph = getHeight();
    if (r)
    {
        r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY),
                       myFlags.isSet(UI_FEEL_OVERLAY),
                       myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
        r->pushViewport();
        r->intersectScissor(x, x + pw - 1, y, y + ph - 1);
    }
    if (UI_Look *look = getLook())
    {
        // The armed flag is cleared in a copy, so the look behind does not appear pressed during a
        // drag while cropLook still receives the real flags.
        UI_Flags state = myFlags;
        state.set(UI_FEEL_ARMED, 0);
        look->state = state;
        look->render(r, x, y, pw, ph, nullptr);
    }
    if (cropLook)
    {
        cropLook->state = myFlags;
        cropLook->render(r, x, y, pw, ph, nullptr);
    }
    else if (r)
    {
        const int b = getLook() ? getLook()->getBorderSize() : 0;
        const int W = pw - 2 * b, H = ph - 2 * b;
        // The box in window pixels, whole, cut by the scissor at the
        // gadget: a paste form partly outside keeps its true outline,
        // diagonals and thirds. Far-off numbers are held within a margin
        // that the scissor cuts anyway, to keep the coordinates sane.
        auto place = [](int origin, int inner, float f, int lo, int hi) {
            const double margin = 1 << 20;
            double p = origin + double(inner) * f;
            // Zero inner pixels times an infinite nx + nw gives NaN. It is caught first because it
            // would pass through both limit comparisons below.
            if (!(p == p))
                p = lo;
            p = p < lo - margin ? lo - margin : (p > hi + margin ? hi + margin : p);
            return float(p);
        };
        const int lx = x + b, ly = y + b;
        const float bx1 = place(lx, W, nx, x, x + pw - 1);
        const float bx2 = place(lx, W, nx + nw, x, x + pw - 1);
        const float by1 = place(ly, H, ny, y, y + ph - 1);
        const float by2 = place(ly, H, ny + nh, y, y + ph - 1);
        r->setColorRGB(1, 1, 0);
        r->drawRectOutlineF(bx1, by1, bx2, by2);
        r->pushLineStyle(2);
        r->setColorRGB(0, 1, 0);
        if (paster)
        {
            r->move2(bx1, by1);
            r->draw2(bx2, by2);
            r->move2(bx1, by2);
            r->draw2(bx2, by1);
        }
        else
            for (int i = 1; i <= 2; i++)
            {
                // Edges at 30 and 90 give lines at 50 and 70, the same thirds that zoneAt() uses
                // to choose a drag.
                const float tx = bx1 + (bx2 - bx1) * i / 3.0f;
                const float ty = by1 + (by2 - by1) * i / 3.0f;
                r->move2(tx, by1);
                r->draw2(tx, by2);
                r->move2(bx1, ty);
                r->draw2(bx2, ty);
            }
        r->popLineStyle();
    }
    if (r)
    {
        r->popViewport();
        r->popOverlay();
    }
}

// The grid ----------------------------------------------------------------

UI_Tile::UI_Tile(UI_Value *v) : value(v)
{
    setFlag(UI_LOOK_BACKGROUND, 1);
    setFlag(UI_LOOK_BORDERS, 1);
    setBorderStyle(0);
}

void UI_Tile::getPreferredSize(RE_OGLRender *, float *width, float *height)
{
    *width = 0.2f;
    *height = 0.2f;
}

void UI_Tile::gridLines(float lo, float hi, int inner, std::vector<int> &out)
{
    out.clear();
    const double span = double(hi) - double(lo);
    if (!(span > 0) || !std::isfinite(span) || inner < 1)
        return;
    const double first = std::ceil(double(lo)), last = std::floor(double(hi));
    // Maps lo to pixel 0 and hi to the last pixel, inner - 1. A range of 0 to 4 over 101 pixels
    // gives lines at 0, 25, 50, 75 and 100.
    auto at = [&](double v) { return int((v - lo) * (inner - 1) / span); };
    if (last - first > inner)
    {
        // More whole numbers than pixels: the lines are less than a pixel
        // apart, so they cover every pixel from the first line's to the
        // last one's. Those pixels are the grid, one line each, and a
        // range of any width costs no more than the grid is wide.
        for (int p = at(first), e = at(last); p <= e; p++)
            out.push_back(p);
        return;
    }
    // A range that holds no whole number, such as 0.2 to 0.8, has first = 1 and last = 0 and gives
    // no lines. The half keeps the last line in.
    for (double v = first; v <= last + 0.5; v += 1)
        out.push_back(at(v));
}

void UI_Tile::render(RE_OGLRender *r, int x, int y, int w, int h, void *extra)
{
    UI_Rectangle::render(r, x, y, w, h, extra);
    if (!r || w <= 0 || h <= 0)
        return;
    const int b = getBorderSize();
    const int iw = w - 2 * b, ih = h - 2 * b;
    setTextColor(r, 0.3f);
    std::vector<int> lines;
    gridLines(xMin, xMax, iw, lines);
    for (int p : lines)
    {
        // The half puts the line on the pixel's centre.
        r->move2(float(x + b + p) + 0.5f, float(y + b));
        r->draw2(float(x + b + p) + 0.5f, float(y + b + ih));
    }
    gridLines(yMin, yMax, ih, lines);
    for (int p : lines)
    {
        r->move2(float(x + b), float(y + b + p) + 0.5f);
        r->draw2(float(x + b + iw), float(y + b + p) + 0.5f);
    }
    if (value)
    {
        float pt[2] = {0, 0};
        value->getValues(pt, 2);
        // A NaN coordinate fails these tests too, and the strict range tests keep the divisions
        // below from dividing by zero.
        if (xMin <= pt[0] && pt[0] <= xMax && yMin <= pt[1] &&
            pt[1] <= yMax && xMax > xMin && yMax > yMin)
        {
            const float px = x + b + (pt[0] - xMin) * (iw - 1) / (xMax - xMin);
            const float py = y + b + (pt[1] - yMin) * (ih - 1) / (yMax - yMin);
            r->pushLineStyle(2);
            r->setColorRGB(0.2f, 0.2f, 0.2f);
            // The marker runs from the left edge to the point and then to the bottom edge, so it
            // shows both coordinates.
            r->move2(float(x + b), py);
            r->draw2(px, py);
            r->draw2(px, float(y + b));
            r->popLineStyle();
        }
    }
}
