/*
 * Maps levels to a logarithmic bar value and paints two bars as rows of segments. The numbers
 * given to setLevels are used by render as bar values directly, so a raw level goes through
 * barValue first. All drawing is laid out in the unit square, and fillUnit rounds it to pixels.
 */
#include "ui/UI_SegmentMeter.h"

#include "render/RE_OGLRender.h"
#include "util/UT_Color.h"

#include <cmath>

namespace {

// A rectangle of the unit square (u across, v up) on the gadget's pixels.
void fillUnit(RE_OGLRender *r, int x, int y, int w, int h, float u0, float v0, float u1,
              float v1)
{
    // Far edges are rounded like near ones and then pulled back a pixel, since fillRect includes
    // both corners. Rectangles sharing an edge thus neither overlap nor leave a gap.
    const int x0 = x + int(std::lround(u0 * float(w)));
    const int x1 = x + int(std::lround(u1 * float(w))) - 1;
    const int y0 = y + int(std::lround(v0 * float(h)));
    const int y1 = y + int(std::lround(v1 * float(h))) - 1;
    // A thin strip can round to nothing: the first separator at w = 60 is 0.375 pixels wide and is
    // skipped.
    if (x1 < x0 || y1 < y0)
        return;
    r->fillRect(short(x0), short(y0), short(x1), short(y1));
}

const float theSegment = 1.0f / float(UI_SegmentMeter::SEGMENTS);

} // namespace

float UI_SegmentMeter::barValue(float level)
{
    // Level 1 gives 5 / 8 = 0.625 and level 8 gives 1. Levels between 0.001 and 1/32 come out
    // negative, which segmentBrightness clamps to 0.
    return level > 0.001f ? (std::log2(level) + 5.0f) / 8.0f : 0.0f;
}

float UI_SegmentMeter::segmentBrightness(float value, int i)
{
    const float v = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    // For 0.7, n is 5 and f is 0.6: segments 0 to 4 are full, segment 5 gets 0.72 and the rest
    // 0.2. At 1.0, n is 8, so all segments are full.
    const int n = int(v * float(SEGMENTS));
    const float f = (v - float(n) / float(SEGMENTS)) * float(SEGMENTS);
    if (i < n)
        return 1.0f;
    if (i == n)
        return f < 0.001f ? 0.2f : f * 0.7f + 0.3f;
    return 0.2f;
}

int UI_SegmentMeter::setLevels(float left, float right)
{
    const int moved = std::fabs(left - myLeft) > 0.00001f || std::fabs(right - myRight) > 0.00001f;
    myLeft = left;
    myRight = right;
    return moved;
}

void UI_SegmentMeter::getPreferredSize(RE_OGLRender *, float *width, float *height)
{
    *width = 3.0f;
    *height = 0.4f;
}

void UI_SegmentMeter::render(RE_OGLRender *r, int x, int y, int w, int h, void *extra)
{
    if (w <= 0 || h <= 0 || !r)
        return;
    UI_Rectangle::render(r, x, y, w, h, extra);
    r->setColor(UT_Color(UT_Color::RGB, 0.0f, 0.0f, 0.0f));
    fillUnit(r, x, y, w, h, 0.0f, 0.0f, 1.0f, 0.1f);
    fillUnit(r, x, y, w, h, 0.0f, 0.45f, 1.0f, 0.55f);
    fillUnit(r, x, y, w, h, 0.0f, 0.9f, 1.0f, 1.0f);
    for (int i = 0; i < SEGMENTS; i++) {
        fillUnit(r, x, y, w, h, float(i) * theSegment, 0.1f, (float(i) + 0.05f) * theSegment,
                 0.9f);
        fillUnit(r, x, y, w, h, (float(i) + 0.95f) * theSegment, 0.1f,
                 float(i + 1) * theSegment, 0.9f);
    }
    // With a height of 0.35 the bars cover 0.1 to 0.45 and 0.55 to 0.9, exactly between the rails.
    const struct {
        float value, v0;
    } bars[] = {{myLeft, 0.1f}, {myRight, 0.55f}};
    for (const auto &bar : bars)
        for (int i = 0; i < SEGMENTS; i++) {
            const float b = segmentBrightness(bar.value, i);
            r->setColor(i < GREEN_SEGMENTS ? UT_Color(UT_Color::RGB, 0.0f, b, 0.0f)
                                           : UT_Color(UT_Color::RGB, b, 0.0f, 0.0f));
            fillUnit(r, x, y, w, h, (float(i) + 0.05f) * theSegment, bar.v0,
                     (float(i) + 0.95f) * theSegment, bar.v0 + 0.35f);
        }
}
