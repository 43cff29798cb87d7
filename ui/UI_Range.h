// A span [low, high] inside limits [minimum, maximum], edited with one
// horizontal gadget: grabbing near either end moves that end, grabbing the
// middle of the bar moves the whole span, grabbing the middle above the
// bar widens or narrows the span about its centre. Values snap to a
// resolution and the span never gets narrower than a twentieth of the
// limits. The span is bound to a two-float value; the limits can follow a
// second one.
#pragma once

#include "ui/UI_Feel.h"

#include <stdint.h>

class RE_OGLFont;

// What a press grabbed.
enum UI_RangeMode
{
    UI_RANGE_IDLE = 0,
    UI_RANGE_LOW = 1,
    UI_RANGE_HIGH = 2,
    UI_RANGE_MOVE = 4,
    UI_RANGE_SPREAD = 8
};

// Options of a range.
enum UI_RangeOption
{
    UI_RANGE_GROW_LIMITS = 1, // the limits grow to contain the span
    UI_RANGE_NO_WRITE_BACK = 2 // a clamped value is not written back
};

class UI_Range : public UI_Feel
{
public:
    UI_Range(UI_Look *look, float width, float height, float minimum,
             float maximum, int resolution, int further);
    ~UI_Range() override;

    const char *className() const override { return "UI_Range"; }
    void handleEvent(UI_Event *event) override;
    void defaultSize(RE_OGLRender *r) override;
    void valueChanged(int reason) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;
    void objectDeleted(UI_Object *gone) override;

    void setLimits(float minimum, float maximum);
    void setSpan(float low, float high);
    void setLooks(UI_Look *highMark, UI_Look *lowMark, UI_Look *end,
                  UI_Look *scale, UI_Look *spread, UI_Look *move);
    void setOption(int option);
    void setLimitsValue(UI_Value *v);
    void setResolution(int resolution)
    {
        myResolution = resolution > 0 ? resolution : 1;
    }
    void setFont(RE_OGLFont *font) { myFont = font; }
    // The further word: the count of decimals the range's numbers are
    // shown with (its ruler reads it).
    void setFurther(int further) { myFurther = further; }

    float getMinimum() const { return myMinimum; }
    float getMaximum() const { return myMaximum; }
    float getLow() const { return myLow; }
    float getHigh() const { return myHigh; }
    int getMode() const { return myMode; }
    int getResolution() const { return myResolution; }
    int getFurther() const { return myFurther; }
    UI_Look *getHighMarkLook() const { return myHighMarkLook; }
    UI_Look *getLowMarkLook() const { return myLowMarkLook; }
    UI_Look *getEndLook() const { return myEndLook; }
    UI_Look *getScaleLook() const { return myScaleLook; }
    UI_Look *getSpreadLook() const { return mySpreadLook; }
    UI_Look *getMoveLook() const { return myMoveLook; }
    // The smallest span: a twentieth of the limits, at the resolution.
    float minimumGap() const;

private:
    void limitsChanged(UI_Event *event);
    int applySpanRule();
    void announce(int phase, const UI_Event *event);
    float snap(float v) const;
    int scaleBorder() const;
    int pixelOf(float v, int W) const;
    static int pixelOf(float v, float minimum, float maximum, int W);
    int barHeight();
    int localX(const UI_Event *event);
    int localY(const UI_Event *event);
    int trackEnd(const UI_Event *event, int phase);
    void dragWith(UI_Event *event, int phase);

    float myMinimum, myMaximum;
    float myLow, myHigh;
    UI_Look *myEndLook = nullptr;
    UI_Look *myScaleLook = nullptr;
    UI_Look *mySpreadLook = nullptr;
    UI_Look *myMoveLook = nullptr;
    UI_Look *myHighMarkLook = nullptr;
    UI_Look *myLowMarkLook = nullptr;
    RE_OGLFont *myFont = nullptr;
    UI_Value *myLimitsValue = nullptr;
    float myDragOffset = 0;
    int myLastPhase = 0;
    int myLastX = 0;
    int myMode = UI_RANGE_IDLE;
    int myOptions = 0;
    int myResolution;
    int myFurther;
};
