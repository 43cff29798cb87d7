// Edits a 3-D direction by dragging: horizontal motion turns the azimuth,
// vertical motion the elevation. The bound value is a Cartesian 3-vector;
// the jack keeps it in a vector whose components present it as radius,
// azimuth and elevation (degrees), and draws a small sketch of the unit
// sphere with the direction.
#pragma once

#include "ui/UI_Feel.h"
#include "ui/UI_Vector.h"

class UI_PolarJack : public UI_Feel
{
public:
    UI_PolarJack(UI_Look *look, float width = -1, float height = -1,
                 UI_Value *value = nullptr);
    ~UI_PolarJack() override;

    const char *className() const override { return "UI_PolarJack"; }
    void defaultSize(RE_OGLRender *r) override;
    void valueChanged(int reason) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;

    void getPolar(float *r, float *azimuth, float *elevation) const;
    void getCartesian(float *x, float *y, float *z) const;
    void setCartesian(float x, float y, float z);
    void setPolar(float r, float azimuth, float elevation,
                  const UI_Event *event);

    // In place, on arrays of at least three elements: (x, y, z) to
    // (radius, azimuth, elevation) in degrees and back (the latter to the
    // nearest thousandth). The elevation's sine is held to [-1, 1].
    static void cartesianToPolar(float *v, int n);
    static void polarToCartesian(float *v, int n);

    UI_Vector &getVector() { return polarVector; }

private:
    void vectorChanged(UI_Event *event);
    void copyComponents();
    void copyToValue(int data, const UI_DeviceState *state);
    void drag(const UI_Event *event);

    UI_Vector polarVector;
    float radius = 1, azimuth = 0, elevation = 0;
    float startAzimuth = 0, startElevation = 0;
    int pressX = 0, pressY = 0;
};
