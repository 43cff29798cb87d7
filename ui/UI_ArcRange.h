// An annular sector inside the gadget's rectangle whose start and end
// angles and inner and outer radii are dragged with the pointer, or which
// is turned as a whole. The bound value holds [start, end, inner, outer]
// (or only the two angles).
#pragma once

#include "ui/UI_Feel.h"

#include <stdint.h>

// The parts a drag of the arc changes.
enum UI_ArcPart : uint8_t
{
    UI_ARC_NONE = 0,
    UI_ARC_START = 0x1,
    UI_ARC_END = 0x2,
    UI_ARC_ROTATE = 0x3,
    UI_ARC_INNER = 0x4,
    UI_ARC_OUTER = 0x8
};

class UI_ArcRange : public UI_Feel
{
public:
    UI_ArcRange(UI_Value *value, UI_Look *look, float width = -1,
                float height = -1);

    const char *className() const override { return "UI_ArcRange"; }
    void valueChanged(int reason) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;

    void setAngles(float a0, float a1);
    void setArcRange(float a0, float a1, float r0, float r1);
    void getArcRange(float *start, float *end, float *inner,
                     float *outer) const;
    void publishArc(int data, const UI_DeviceState *state);

    // The stored form of two angles: each in [0, 360) to 0.1 degree, the
    // start below the end, the end in (0, 360]. Answers 0 (and leaves the
    // outputs) for angles that are not finite.
    static int normaliseAngles(float a0, float a1, float *start, float *end);
    // The part a press at a pointer angle and radius picks.
    static int pickPart(float angle, float radius, float start, float end,
                        float inner, float outer, int hasRadii);
    // The angle (degrees) of (x, y), 0 near the origin.
    static float polarAngle(float x, float y);

    UI_Look *arcLook = nullptr;
    uint8_t hasRadii = 1;
    int getDragMode() const { return dragMode; }
    float getPointerAngle() const { return pointerAngle; }
    float getPointerRadius() const { return pointerRadius; }

private:
    void pointerToPolar(const UI_Event *event);
    void beginArcDrag(const UI_Event *event);
    void dragArc(const UI_Event *event, int phase);
    void drawParts(RE_OGLRender *r, float start, float end, float inner,
                   float outer, int highlight);

    float startAngle = 220, innerRadius = 0.5f;
    float endAngle = 245, outerRadius = 1.0f;
    float pointerAngle = 0, pointerRadius = 0;
    float prevAngle = 0, prevRadius = 0;
    uint8_t dragMode = UI_ARC_NONE;
};
