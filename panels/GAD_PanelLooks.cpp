/*
 * Draws the slider bar, its thumb, the LED bar and the swirl into the pixel rectangle passed to
 * render. The slider and LED looks compute in coordinates along and across the bar, so one set of
 * sums serves both directions, and fillSpan turns them back into x and y. The swirl places its
 * points with rimPoint, as fractions of a turn. Bound values are read afresh at each render; a
 * missing one counts as 0, or leaves out the swirl's pointer.
 */
#include "panels/GAD_PanelLooks.h"

#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "ui/UI_Value.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float theTwoPi = 6.28318530717958647692f;
constexpr float theLookSize = 0.2f;

UT_Color rgb(float r, float g, float b) { return UT_Color(UT_Color::RGB, r, g, b); }

// Fills the pixels [a0, a1) along and [c0, c1) across, along being x for
// a horizontal look.
void fillSpan(RE_OGLRender *r, int horizontal, int a0, int a1, int c0, int c1)
{
    // An empty span must stop here: fillRect gets the last pixel as its far corner, so [5, 5)
    // would become the corners 5 and 4.
    if (a1 <= a0 || c1 <= c0)
        return;
    if (horizontal)
        r->fillRect(short(a0), short(c0), short(a1 - 1), short(c1 - 1));
    else
        r->fillRect(short(c0), short(a0), short(c1 - 1), short(a1 - 1));
}

// A point of the swirl's rim, fraction f of a clockwise turn from the right.
void rimPoint(float cx, float cy, float radius, float f, float &x, float &y)
{
    // Negated because y grows upward, where a positive angle turns anticlockwise. Fraction 0.25
    // gives -90 degrees, the point straight below the centre.
    const float a = -theTwoPi * f;
    x = cx + radius * std::cos(a);
    y = cy + radius * std::sin(a);
}

} // namespace

// --- the slider bar

GAD_SliderLook::GAD_SliderLook(int horizontal)
    : UI_Rectangle(rgb(0.4f, 0.46f, 0.65f)), myHorizontal(horizontal),
      myRuler(rgb(0, 0, 0))
{
    setBorderStyle(UI_BORDER_LINE);
}

void GAD_SliderLook::getPreferredSize(RE_OGLRender *, float *width,
                                      float *height)
{
    *width = *height = theLookSize;
}

void GAD_SliderLook::setRulerColor(float r, float g, float b)
{
    myRuler = rgb(r, g, b);
}

void GAD_SliderLook::render(RE_OGLRender *r, int x, int y, int w, int h,
                            void *extra)
{
    if (w <= 0 || h <= 0 || !r)
        return;
    if (has(UI_LOOK_BACKGROUND))
        UI_Rectangle::render(r, x, y, w, h, extra);
    const int along0 = myHorizontal ? x : y;
    const int across0 = myHorizontal ? y : x;
    // L and T are offsets of the last pixel, not sizes: a bar 101 pixels long has L = 100 and its
    // centre line runs from offset 5 to 95.
    const int L = (myHorizontal ? w : h) - 1;
    const int T = (myHorizontal ? h : w) - 1;
    // The centre line covers the two pixels c and c + 1 across.
    const int c = across0 + T / 2;
    r->setColor(myRuler);
    fillSpan(r, myHorizontal, along0 + int(0.05f * L),
             along0 + int(0.95f * L) + 1, c, c + 2);
    const int gap = int(0.1f * T);
    for (int k = 0; k <= 12; k++)
    {
        const bool major = k % 3 == 0;
        const int at = along0 + int(L * (0.05f + float(k) / 12.0f * 0.9f));
        // With T = 20 the gap is 2 and the reach 6 or 4, so a major stroke is 4 pixels long on
        // each side and a minor one 2. On a bar so thin that reach equals gap, fillSpan drops the
        // stroke.
        const int reach = int((major ? 0.3f : 0.2f) * T);
        const int width = major ? 2 : 1;
        // One stroke on each side, gap pixels away from the centre line.
        fillSpan(r, myHorizontal, at, at + width, c + 2 + gap, c + 2 + reach);
        fillSpan(r, myHorizontal, at, at + width, c - reach, c - gap);
    }
}

// --- the slider thumb

GAD_SliderThumbLook::GAD_SliderThumbLook(int horizontal)
    : UI_Rectangle(rgb(0, 0, 0)), myHorizontal(horizontal),
      myStripe(rgb(0.95f, 0.95f, 0))
{
    setBorderStyle(UI_BORDER_NONE);
}

void GAD_SliderThumbLook::getPreferredSize(RE_OGLRender *, float *width,
                                           float *height)
{
    *width = *height = theLookSize;
}

void GAD_SliderThumbLook::setStripeColor(float r, float g, float b)
{
    myStripe = rgb(r, g, b);
}

void GAD_SliderThumbLook::render(RE_OGLRender *r, int x, int y, int w, int h,
                                 void *extra)
{
    if (w <= 0 || h <= 0 || !r)
        return;
    const int E = myHorizontal ? w : h; // extent along the slider
    const int A = myHorizontal ? h : w; // extent across it
    // Both margins are cut to whole pixels: a 20 by 20 thumb gets a = 7 and b = 2, so its stripe
    // is 6 pixels along the slider and 16 across.
    const int a = int(0.36f * E);
    const int b = int(0.1f * A);
    const int along0 = myHorizontal ? x : y;
    const int across0 = myHorizontal ? y : x;
    if (has(UI_LOOK_BACKGROUND) && A - 2 * b > 0)
    {
        if (myHorizontal)
            UI_Rectangle::render(r, x, y + b, w, h - 2 * b, extra);
        else
            UI_Rectangle::render(r, x + b, y, w - 2 * b, h, extra);
    }
    // Drawn after the box, which would otherwise cover it, and also when the background option is
    // off.
    r->setColor(myStripe);
    fillSpan(r, myHorizontal, along0 + a, along0 + E - a, across0 + b,
             across0 + A - b);
}

// --- the LED bar

GAD_LedBar::GAD_LedBar(int count, UI_Value *value, int horizontal)
    : myCount(count), myValue(value), myHorizontal(horizontal)
{
}

void GAD_LedBar::getPreferredSize(RE_OGLRender *, float *width, float *height)
{
    *width = *height = theLookSize;
}

int GAD_LedBar::litLed(float value, int count)
{
    // The test below is negated as a whole so that NaN, which fails both comparisons, is turned
    // away before the cast to int.
    const float v = value + 0.5f;
    // Compared as floats first: a huge or non-finite value lights nothing.
    if (!(v > -1.0f && v < float(count)))
        return -1;
    // The cast cuts toward zero. With 4 LEDs, 2.6 becomes 3.1 and lights LED 3, while -0.8 becomes
    // -0.3 and still lights LED 0.
    const int lit = int(v);
    return lit >= 0 && lit < count ? lit : -1;
}

int GAD_LedBar::ledEnd(int i, int count, int start, int length)
{
    // Each edge comes from the whole length, so rounding does not add up: three LEDs over 10
    // pixels from 0 end at 3, 6 and 10. An i of -1 gives start, which render uses for the first
    // separator.
    return int(std::floor(double(i + 1) / count * length + start));
}

void GAD_LedBar::render(RE_OGLRender *r, int x, int y, int w, int h, void *)
{
    // A count of 0 must stop here, as the separator loop would still run once and ledEnd would
    // divide by it.
    if (w <= 0 || h <= 0 || myCount < 1 || !r)
        return;
    const int lit = litLed(myValue ? myValue->getFloat() : 0.0f, myCount);
    const int start = myHorizontal ? x : y;
    const int length = myHorizontal ? w : h;
    const int across0 = myHorizontal ? y : x;
    const int thick = myHorizontal ? h : w;
    // Each LED starts where the one before ended, so they meet without gaps. With more LEDs than
    // pixels some spans are empty and fillSpan skips them.
    int from = start;
    for (int i = 0; i < myCount; i++)
    {
        const int to = ledEnd(i, myCount, start, length);
        if (i == lit)
            r->setColorRGB(0.1f, 0.7f, 0.1f);
        else
            r->setColorRGB(0.1f, 0.2f, 0.1f);
        fillSpan(r, myHorizontal, from, to, across0, across0 + thick);
        from = to;
    }
    // The separators come after all the fills, since each lies on the first pixel of the next LED
    // and would be painted over.
    r->setColorRGB(0, 0, 0);
    for (int k = 0; k <= myCount; k++)
    {
        // The last separator falls on the far edge, which the outline draws.
        const int at = std::min(ledEnd(k - 1, myCount, start, length),
                                start + length - 1);
        fillSpan(r, myHorizontal, at, at + 1, across0, across0 + thick);
    }
    r->drawRectOutline(short(x), short(y), short(x + w - 1), short(y + h - 1));
}

// --- the swirl

GAD_Swirl::GAD_Swirl(UI_Value *turn, UI_Value *pointer)
    : UI_Rectangle(rgb(0.7f, 0.7f, 0.7f)), myTurn(turn), myPointer(pointer)
{
    setBorderStyle(UI_BORDER_LINE);
}

void GAD_Swirl::getPreferredSize(RE_OGLRender *, float *width, float *height)
{
    *width = *height = theLookSize;
}

void GAD_Swirl::render(RE_OGLRender *r, int x, int y, int w, int h,
                       void *extra)
{
    if (w <= 0 || h <= 0 || !r)
        return;
    if (has(UI_LOOK_BACKGROUND))
        UI_Rectangle::render(r, x, y, w, h, extra);
    const float radius = 0.4f * float(std::min(w, h));
    const float cx = x + w * 0.5f, cy = y + h * 0.5f;
    // rimPoint counts from the right, so a quarter turn is taken off to make value 0 point
    // straight up.
    const float t = (myTurn ? myTurn->getFloat() : 0.0f) - 0.25f;
    RE_VertexSink *sink = r->getVertexSink();

    // A grey ramp around the disc that turns with the value.
    const int wasSmooth = r->isSmoothShading();
    r->setShading(1);
    r->beginTriangles();
    for (int i = 0; i < 16; i++)
    {
        // Neighbouring wedges share a rim point and its grey, so the ramp can jump only at t,
        // where the last wedge meets the first.
        const float f0 = t + i / 16.0f, f1 = t + (i + 1) / 16.0f;
        float x0, y0, x1, y1;
        rimPoint(cx, cy, radius, f0, x0, y0);
        rimPoint(cx, cy, radius, f1, x1, y1);
        const float g0[3] = {f0, f0, f0}, g1[3] = {f1, f1, f1};
        const float mid[3] = {0.3f, 0.3f, 0.3f};
        sink->color3fv(g0);
        sink->vertex2f(x0, y0);
        sink->color3fv(g1);
        sink->vertex2f(x1, y1);
        sink->color3fv(mid);
        sink->vertex2f(cx, cy);
    }
    r->endTriangles();
    r->setShading(wasSmooth ? 1 : 0);

    r->setLineSmoothing(1);
    r->setColorRGB(0.3f, 0.3f, 0.3f);
    float rx, ry;
    // This spoke lies on the ramp's seam and so marks the turn itself.
    rimPoint(cx, cy, radius, t, rx, ry);
    r->move2(rx, ry);
    r->draw2(cx, cy);
    r->circle(cx, cy, radius);
    r->setLineSmoothing(0);

    // The pointer below sets no colour of its own and takes this black too.
    r->setColorRGB(0, 0, 0);
    const float arm = radius - 1;
    r->move2(cx - arm, cy);
    r->draw2(cx + arm, cy);
    r->move2(cx, cy - arm);
    r->draw2(cx, cy + arm);

    if (myPointer)
    {
        // The tip lies on the rim and the base at 0.7 of the radius, 0.025 of a turn (9 degrees)
        // to either side.
        const float p = myPointer->getFloat() - 0.25f;
        float pts[3][2];
        rimPoint(cx, cy, radius, p, pts[0][0], pts[0][1]);
        rimPoint(cx, cy, 0.7f * radius, p - 0.025f, pts[1][0], pts[1][1]);
        rimPoint(cx, cy, 0.7f * radius, p + 0.025f, pts[2][0], pts[2][1]);
        r->beginTriangles();
        for (const auto &q : pts)
            sink->vertex2f(q[0], q[1]);
        r->endTriangles();
        r->setLineSmoothing(1);
        r->beginClosedLine();
        for (const auto &q : pts)
            sink->vertex2f(q[0], q[1]);
        r->endClosedLine();
        r->setLineSmoothing(0);
    }
}
