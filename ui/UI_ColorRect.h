// A rectangle filled with the RGB colour that a value of three components
// holds; the colour read last stays the look's background.
#pragma once

#include "ui/UI_Look.h"

class UI_Value;

class UI_ColorRect : public UI_Rectangle
{
public:
    using UI_Rectangle::UI_Rectangle;
    const char *className() const override { return "UI_ColorRect"; }
    // The value is not owned.
    void setValue(UI_Value *value) override { myValue = value; }
    UI_Value *getValue() const { return myValue; }
    // A non-null extra is a value that stands in for the look's own.
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;

private:
    UI_Value *myValue = nullptr;
};

// A band 10 pixels thick across the middle of the rectangle (upright when
// vertical), in a bevel border, on the standard background.
class UI_Band : public UI_Look
{
public:
    explicit UI_Band(int vertical = 0) : myVertical(vertical) {}
    const char *className() const override { return "UI_Band"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    int isVertical() const { return myVertical; }

private:
    int myVertical;
};

// Forgets the band colour taken from the resources.
void UIresetBandState();
