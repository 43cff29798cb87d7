// Looks for small charts and bars in panels: a bar chart of an integer
// array that always includes zero, a labelled scale with evenly spaced
// ticks, a colour-ramp strip with its alpha and key markers, and a bar
// split into up to three proportional, counted segments.
#pragma once

#include "ui/UI_Look.h"
#include "ui/UI_Text.h"

#include <stdint.h>
#include <vector>

class RE_OGLFont;
class UI_Value;
class UT_Ramp;

// A bar chart of the elements of a value: bar i spans i .. i + 1 across
// and 0 .. element i up, over a range that always includes 0. Values from
// a dialog are not trusted: an array longer than the look can hold in its
// budget, or a non-finite element, is refused with a warning and only the
// frame is drawn; more elements than pixel columns are drawn one column
// each (the column's highest and lowest element).
class UI_Histogram : public UI_Rectangle
{
public:
    UI_Histogram();
    const char *className() const override { return "UI_Histogram"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    void setValue(UI_Value *value) override { myValue = value; }
    UI_Value *getValue() const { return myValue; }

    // The range drawn: the smallest and largest element with 0 put in;
    // 0 .. 1 without a value, with no usable elements or when all are 0.
    void range(float *low, float *high);

    // The most elements a histogram reads. The elements are copied at every
    // draw; an array of many millions from a dialog would make every redraw
    // of the panel allocate and walk it.
    static const int theMaxElements = 1 << 20;

private:
    // Reads the value's elements; 0 (with one warning per look) when they
    // are refused.
    int readElements();

    UI_Value *myValue = nullptr; // not owned
    UT_Color myBarColor;
    std::vector<int> myElements;
    uint8_t myWarned = 0;
};

// A scale: an axis line with tickCount ticks from low to high, each
// labelled with a fixed number of decimals.
class UI_Axis : public UI_Look
{
public:
    UI_Axis(const UT_Color &foreground, short tickCount, short decimals,
            int labelSide);
    const char *className() const override { return "UI_Axis"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    void setValue(UI_Value *value) override { myValue = value; }
    void setFont(RE_OGLFont *font) override { myFont = font; }
    RE_OGLFont *getFont() override;
    // Half the wider of the end labels, so that they fit the rectangle.
    int getBorderSize() const override;

    void setRange(float low, float high)
    {
        myLow = low;
        myHigh = high;
    }
    // UI units, kept as whole pixels.
    void setMargins(float x, float y);
    short getTickCount() const { return myTickCount; }
    short getDecimals() const { return myDecimals; }

    // The label of a number: decimals >= 1 digits after the point, else
    // the nearest whole number.
    static void formatLabel(char *buf, int size, float v, int decimals);
    // The value of tick i of intervals, rounded to the shown decimals.
    static double tickValue(int i, int intervals, float low, float high,
                            int decimals);
    // The range shown: the value's first two numbers when there is one.
    void shownRange(float *low, float *high) const;

private:
    int labelWidth(float v) const;

    UI_Value *myValue = nullptr; // not owned
    float myLow = 0;
    float myHigh = 0;
    int32_t myLabelSide;
    int16_t myMarginX = 0;
    int16_t myMarginY = 0;
    int16_t myTickCount;
    int16_t myDecimals;
    RE_OGLFont *myFont = nullptr;
};

// A colour ramp as a strip: the colours along the long side, their alpha
// as a grey beside them, and a small marker at every key (the current one
// inverted).
class UI_Ramp : public UI_Look
{
public:
    UI_Ramp(UT_Ramp *ramp, int borderStyle);
    const char *className() const override { return "UI_Ramp"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    // A pointer value holding the ramp; read at every draw.
    void setValue(UI_Value *value) override;
    void setRamp(UT_Ramp *ramp) { myRamp = ramp; }
    UT_Ramp *getRamp() const;

    void drawStrip(RE_OGLRender *r, int x, int y, int w, int h);
    // The centre of a key's marker along a strip of length pixels inside
    // a border of b pixels, held so that the marker stays on the look.
    static int markerCentre(float position, int length, int b);

    // The most samples one strip takes; a longer strip draws each sample
    // a few pixels wide. A strip's size comes from the layout, which a
    // dialog script sets, so the samples are bounded before they are
    // allocated; no screen shows a strip this long.
    static const int theMaxSamples = 8192;

private:
    UT_Ramp *myRamp;               // not owned
    UI_Value *myRampValue = nullptr; // not owned
    // RGBA, grown (never shrunk) to the longest strip; one per look, since
    // a buffer shared by every look would be static scratch that two
    // windows drawing at once overwrite.
    std::vector<float> mySamples;
};

// A bar split into the counts of up to three values (before, inside and
// after an overlap), each segment as wide as its share of the total and
// labelled with its count.
class UI_Overlap : public UI_Label
{
public:
    UI_Overlap();
    const char *className() const override { return "UI_Overlap"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    void setValues(UI_Value *left, UI_Value *overlap, UI_Value *right,
                   UI_Value *total);

    struct Segment
    {
        int x, w;
        int64_t count;
        int justify;
    };
    // The segments of a bar at x, w wide, from the counts; answers how
    // many (at most 3).
    static int segments(int64_t left, int64_t overlap, int64_t right,
                        int64_t total, int x, int w, Segment out[3]);

private:
    UI_Value *myLeft = nullptr; // none of the values is owned
    UI_Value *myOverlap = nullptr;
    UI_Value *myRight = nullptr;
    UI_Value *myTotal = nullptr;
    UT_Color myColors[4]; // bar, left, overlap, right
};
