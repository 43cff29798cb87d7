// Small drawing styles of the control-panel gadgets: the bar and thumb of
// the default slider, the LED bar and the turning swirl of the beat
// display. Each prefers 0.2 by 0.2 UI units and draws into the rectangle it
// is given; its box (fill and border, as a plain rectangle look draws them)
// is drawn when the look's background option is on.
#pragma once

#include "ui/UI_Look.h"

class UI_Value;

// The bar of a slider without a bar picture: a ruler of a centre line and
// 13 ticks along the bar's long axis.
class GAD_SliderLook : public UI_Rectangle
{
public:
    explicit GAD_SliderLook(int horizontal);
    const char *className() const override { return "GAD_SliderLook"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    void setRulerColor(float r, float g, float b);

private:
    int myHorizontal;
    UT_Color myRuler;
};

// The thumb of a slider without a thumb picture: a box with a stripe across
// the slider's axis in its middle.
class GAD_SliderThumbLook : public UI_Rectangle
{
public:
    explicit GAD_SliderThumbLook(int horizontal);
    const char *className() const override { return "GAD_SliderThumbLook"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    void setStripeColor(float r, float g, float b);

private:
    int myHorizontal;
    UT_Color myStripe;
};

// A row (or column) of count LEDs of which the one at the bound value,
// rounded, is lit.
class GAD_LedBar : public UI_Look
{
public:
    GAD_LedBar(int count, UI_Value *value, int horizontal);
    const char *className() const override { return "GAD_LedBar"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    void setValue(UI_Value *v) override { myValue = v; }

    // The LED lit by a value: trunc(value + 0.5) when that is a valid LED
    // of count, else -1.
    static int litLed(float value, int count);
    // The far edge of LED i along a bar of length pixels from start.
    static int ledEnd(int i, int count, int start, int length);

private:
    int myCount;
    UI_Value *myValue;
    int myHorizontal;
};

// A disc whose grey ramp turns with one value, with an optional pointer
// triangle at another.
class GAD_Swirl : public UI_Rectangle
{
public:
    GAD_Swirl(UI_Value *turn, UI_Value *pointer);
    const char *className() const override { return "GAD_Swirl"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;

    UI_Value *getTurnValue() const { return myTurn; }
    UI_Value *getPointerValue() const { return myPointer; }

private:
    UI_Value *myTurn;
    UI_Value *myPointer;
};
