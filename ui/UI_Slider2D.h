// A pad with a rectangular thumb dragged in two dimensions: the bound value
// holds the point (x, y). The axis ranges may come from a four-float range
// value and the thumb's size from two page-fraction values, which makes the
// pad a two-dimensional scroll bar over a UI_ScrollValue2D.
#pragma once

#include "ui/UI_Feel.h"

#include <stdint.h>

class UI_Slider2D : public UI_Feel
{
    friend struct UI_ThumbDrag;

public:
    // Conversion between the slider's axis space and the value's.
    typedef float (*Transform)(void *data, float v);

    UI_Slider2D(UI_Look *look, float width, float height);
    ~UI_Slider2D() override;

    const char *className() const override { return "UI_Slider2D"; }
    void handleEvent(UI_Event *event) override;
    void objectDeleted(UI_Object *gone) override;
    void defaultSize(RE_OGLRender *r) override;
    void valueChanged(int reason) override;
    void beginLocate(UI_Event *event) override;
    void endLocate(UI_Event *event) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void dragLeft(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;
    void doOpen() override;
    void doClose() override;

    // Axis ranges; an axis whose ends are equal or not finite is left as it
    // was.
    void setRange(float x0, float x1, float y0, float y1);
    void getRange(float *x0, float *x1, float *y0, float *y1) const;
    void setRangeValue(UI_Value *v);
    // Thumb size as fractions of the inner size: at least 2 pixels, at
    // most the whole pad.
    void setThumbSize(float w, float h);
    void setKnobValues(UI_Value *h, UI_Value *v);
    void setInset(float units);
    void setTransforms(Transform toX, Transform fromX, Transform toY,
                       Transform fromY, void *data);

    float getThumbWidth() const { return thumbWidth; }
    float getThumbHeight() const { return thumbHeight; }
    int getThumbX() const { return thumbX; }
    int getThumbY() const { return thumbY; }
    int getInset() const { return inset; }
    // Inner size, thumb size and travel in pixels from the current size.
    void getGeometry(int *iw, int *ih, int *tw, int *th, int *travelX,
                     int *travelY);

    UI_Look *thumbLook = nullptr; // set by the owner, not owned

private:
    void rangeChanged(UI_Event *event);
    void thumbFromValue(int *tx, int *ty);
    int moveThumb(UI_Event *event, int jump);
    void publishThumb(int phase, UI_Event *event);
    void pointerInside(int inside);

    UI_Value *hKnobValue = nullptr;
    UI_Value *vKnobValue = nullptr;
    float xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    float thumbWidth = 0.05f, thumbHeight = 0.05f;
    // Thumb position within its travel, from the end of the smaller value.
    int thumbX = 0, thumbY = 0;
    UI_Value *rangeValue = nullptr;
    Transform toValueX = nullptr, toValueY = nullptr;
    Transform fromValueX = nullptr, fromValueY = nullptr;
    void *transformData = nullptr;
    int inset = 1;
    int dragX = 0, dragY = 0;
    int savedThumbX = 0, savedThumbY = 0;
};
