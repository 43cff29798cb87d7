// A two-bar level meter: each bar is eight segments, the first five green
// and the last three red, each segment a factor of 2 (6 dB) of level, so
// that a level of 1.0 lights five. Drawn in a unit square over the plain
// rectangle look: black rails above, between and below the bars and black
// separators around every segment; the left bar below the right one. A
// segment is lit fully below the bar's value, partly (0.3 .. 1.0) where
// the value ends within it, and dimly (0.2) beyond.
#pragma once

#include "ui/UI_Look.h"

class UI_SegmentMeter : public UI_Rectangle
{
public:
    enum { SEGMENTS = 8, GREEN_SEGMENTS = 5 };

    using UI_Rectangle::UI_Rectangle;
    const char *className() const override { return "UI_SegmentMeter"; }

    // The bar value of a level: (log2(level) + 5) / 8 above 0.001, else 0.
    static float barValue(float level);
    // The brightness of segment i (0 .. 7) of a bar of that value (clamped
    // to 0 .. 1).
    static float segmentBrightness(float value, int i);

    // 1 when either bar moved by more than 0.00001.
    int setLevels(float left, float right);
    float getLeft() const { return myLeft; }
    float getRight() const { return myRight; }

    // 3.0 by 0.4 units.
    void getPreferredSize(RE_OGLRender *r, float *width, float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h, void *extra) override;

private:
    float myLeft = 0.0f;
    float myRight = 0.0f;
};
