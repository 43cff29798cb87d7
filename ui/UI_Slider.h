// The one-dimensional slider: a track drawn by the feel's look and a thumb
// drawn by a second look, moved with the pointer along the width or the
// height. It edits the float of the bound value between a minimum and a
// maximum (optionally on a logarithmic scale) and rounds what it writes to
// what one pixel of travel can show.
#pragma once

#include "ui/UI_HelpFeel.h"

#include <stdint.h>

// The pointer entered (inside 1) or left a gadget with a track and a
// thumb: the pointer-inside bit follows, and the part that highlights is
// redrawn (the whole gadget when its track look does, else only the thumb,
// marked with the gadget's thumb-only bit).
void UIthumbPointerInside(UI_Feel *f, UI_Flags &flags, UI_Look *thumb,
                          uint32_t thumbOnly, int inside);

class UI_Slider : public UI_HelpFeel
{
public:
    // Transform between slider space and the value.
    typedef float (*Transform)(void *data, float v);

    UI_Slider(UI_Look *look, float width, float height, bool horizontal);
    ~UI_Slider() override;

    const char *className() const override { return "UI_Slider"; }
    void handleEvent(UI_Event *event) override;
    void objectDeleted(UI_Object *gone) override;
    void scaleGeometry(float sx, float sy, float dx, float dy) override;
    void setSize(float w, float h) override;
    void layout(RE_OGLRender *r) override;
    void defaultSize(RE_OGLRender *r) override;
    void valueChanged(int reason) override;
    void beginLocate(UI_Event *event) override;
    void endLocate(UI_Event *event) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void dragLeft(UI_Event *) override {}
    void loseFocus(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;
    void doOpen() override;
    void doClose() override;

    void setRange(float lo, float hi);
    void setRangeValue(UI_Value *v);
    void setLogScale(int on);
    // A mapping of the owner's between values and slider positions
    // (toValue after a drag, fromValue before drawing); nulls for none.
    void setTransform(Transform toValue, Transform fromValue, void *data);
    void setThumbSize(float fraction);
    void setThumbSizeValue(UI_Value *v);
    void setThumbBreadth(float fraction) { myThumbBreadth = fraction; }
    void setEndMargin(float units);
    // The rounding scale for a span and a travel in pixels.
    static float getPrecision(float lo, float hi, int16_t pixels);

    float getMinimum() const { return myMinimum; }
    float getMaximum() const { return myMaximum; }
    float getPosition() const { return myPosition; }
    float getThumbSize() const { return myThumbFraction; }
    int getEndMargin() const { return myEndMargin; }
    // Thumb length and travel in pixels from the current size.
    int getTrackLength();
    int getThumbLength();
    int getTravel();

    UI_Look *thumbLook = nullptr; // set by the owner, not owned
    int dragMode = 0;             // 0 absolute, 1 fine

private:
    // The pointer entered or left: the highlighted part is redrawn.
    void pointerInside(int inside);
    void rangeChanged(UI_Event *event);
    void applyRange(float lo, float hi);
    void storePosition();
    float positionFromValue();
    int track(UI_Event *event, int isPress);
    int valueFromPosition(int reason, UI_Event *event);

    float myMinimum = 0;
    float myMaximum = 1;
    bool myHorizontal;
    UI_Value *myThumbSizeValue = nullptr;
    UI_Value *myRangeValue = nullptr;
    Transform myToValue = nullptr;
    Transform myFromValue = nullptr;
    void *myTransformData = nullptr;
    float myPosition = 0;
    float myLastPointer = 0;
    float myReferencePosition = 0;
    int16_t myEndMargin = 2;
    float myThumbFraction = 0.05f;
    float myThumbBreadth = 1.0f;
};
