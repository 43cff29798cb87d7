// A rotary control: dragging in any direction with a button held changes a
// float value (right and up raise it; a third of the screen width changes
// it by the range), the pointer wrapping at the screen edges. Its look is a
// dial, a horizontal or vertical thumbwheel, or a base look under a turned
// pointer look.
#pragma once

#include "ui/UI_HelpFeel.h"
#include "ui/UI_Look.h"

#include <memory>

enum UI_KnobStyle
{
    UI_KNOB_DIAL = 0,
    UI_KNOB_HWHEEL = 1,
    UI_KNOB_VWHEEL = 2,
    UI_KNOB_LOOKS = 3
};

class UI_KnobLook : public UI_Look
{
public:
    explicit UI_KnobLook(int knobStyle);
    const char *className() const override { return "UI_KnobLook"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    // extra: a value that stands in for the bound one.
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    void setValue(UI_Value *v) override { myValue = v; }

    void setRange(float min, float max);
    void setBodyColor(float r, float g, float b);
    void setPointerColor(float r, float g, float b);
    void setTickColor(float r, float g, float b);
    void setKnobLooks(UI_Look *base, UI_Look *pointer);
    int getKnobStyle() const { return myStyle; }
    // The dial pointer's angle in degrees for a value: -135 at the
    // minimum, -405 at the maximum; 0 for an empty range.
    float pointerAngle(float value) const;

private:
    float fraction(float value) const;
    void drawDial(RE_OGLRender *r, int x, int y, int w, int h, float v);
    void drawWheel(RE_OGLRender *r, int x, int y, int w, int h, float v,
                   bool vertical);

    UI_Value *myValue;
    float myMin, myMax;
    UI_Look *myBase, *myPointer;
    UT_Color myBody, myPointerColor, myTick;
    int myStyle;
};

class UI_Knob : public UI_HelpFeel
{
public:
    UI_Knob(int knobStyle, float width, float height);
    ~UI_Knob() override;

    const char *className() const override { return "UI_Knob"; }
    void defaultSize(RE_OGLRender *r) override;
    void valueChanged(int data) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;

    void setRange(float min, float max);
    void setBodyColor(float r, float g, float b);
    void setPointerColor(float r, float g, float b);
    void setTickColor(float r, float g, float b);
    void setKnobLooks(UI_Look *base, UI_Look *pointer);
    UI_KnobLook *getKnobLook() const { return myLook.get(); }
    float getScale() const { return myScale; }

    // Phase 1 start, 0 drag, 2 end; answers 1 when the value changed.
    int track(const UI_Event *event, int phase);

private:
    void movePointer(int x, int y);

    int myPressX, myPressY;
    int myLastX, myLastY;
    int myTravelX, myTravelY;
    float myStartValue;
    float myScale;
    std::unique_ptr<UI_KnobLook> myLook;
};
