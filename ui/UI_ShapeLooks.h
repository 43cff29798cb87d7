// Small drawing looks: an angle dial, a bevelled arrow, a colour ramp, a
// hue wheel, the input field's under-bar, a folder-tab title and a
// floating text. None does more than draw.
#pragma once

#include "ui/UI_Look.h"
#include "ui/UI_Text.h"

class UI_Value;

// The swept sector of a value's angle (degrees), a zero line and a pointer
// line; at most two turns are shown.
class UI_Angle : public UI_Look
{
public:
    UI_Angle() = default;
    explicit UI_Angle(const UT_Color &background) : UI_Look(background) {}
    const char *className() const override { return "UI_Angle"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    // A non-null extra is a value that stands in for the look's own.
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    void setValue(UI_Value *value) override { myValue = value; }
    UI_Value *getValue() const { return myValue; }

    // The angle shown for a value's angle: beyond two turns it is folded
    // back into the second turn (800 shows as 440).
    static float shownAngle(float a);

private:
    UI_Value *myValue = nullptr;
};

// A filled triangle pointing at an angle (degrees counter-clockwise from
// +x: 0 right, 90 up, 180 left, 270 down), its size a fraction of the
// smaller side.
class UI_BevelArrow : public UI_Look
{
public:
    UI_BevelArrow(const UT_Color &background, const UT_Color &foreground,
                  float angle, float fraction);
    const char *className() const override { return "UI_BevelArrow"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    // A non-null extra points to a float angle that stands in for the
    // look's own.
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    // The arrow takes its locate colour while the pointer is inside.
    int showsPointerInside() const override { return 1; }

    float angle;
    float fraction;
};

// A ramp from the background colour to the foreground colour: smooth in an
// RGB window for RGB colours, else one line per pixel stepped in the start
// colour's space.
class UI_RampRect : public UI_Look
{
public:
    UI_RampRect(const UT_Color &from, const UT_Color &to, int borderStyle);
    const char *className() const override { return "UI_RampRect"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;

    // Whether render steps (1) or shades smoothly (0) in a buffer mode.
    int isStepped(RE_OGLRender *r) const;
};

// A hue wheel of 32 wedges; the hue at an angle equals the angle.
class UI_HueCircle : public UI_Rectangle
{
public:
    UI_HueCircle();
    const char *className() const override { return "UI_HueCircle"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
};

// The under-bar of an input field: a flat bracket along the bottom edge,
// doubled while the field is being edited.
class UI_InputLook : public UI_Look
{
public:
    UI_InputLook(const UT_Color &background, const UT_Color &foreground);
    const char *className() const override { return "UI_InputLook"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    int getBorderSize() const override { return 1; }
    // The whole rectangle when the look fills its background.
    int getOpaqueFill(int x, int y, int w, int h, int rect[4]) const override;
};

// A folder-tab title: background, a thin frame and the text.
class UI_FolderText : public UI_Text
{
public:
    UI_FolderText(const char *text, const UT_Color &background);
    const char *className() const override { return "UI_FolderText"; }
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
};

// While on, its text to the right of the gadget above a leader line.
class UI_FloaterText : public UI_Text
{
public:
    explicit UI_FloaterText(const char *text);
    const char *className() const override { return "UI_FloaterText"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
};
