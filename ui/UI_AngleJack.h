// A square dial that edits an angle in degrees: the angle follows the
// pointer's direction from the centre, snaps to 5 degrees unless Ctrl is
// held, may be limited to a range, and changes the bound float by the
// shortest turn so that crossing 0/360 keeps the value continuous.
#pragma once

#include "ui/UI_Feel.h"

class UI_AngleJack : public UI_Feel
{
public:
    // Optional mappings supplied by the owner.
    typedef float (*Map)(void *data, float v);

    UI_AngleJack(UI_Look *look, float width = -1, float height = -1);
    ~UI_AngleJack() override;

    const char *className() const override { return "UI_AngleJack"; }
    void objectDeleted(UI_Object *gone) override;
    void handleEvent(UI_Event *event) override;
    void defaultSize(RE_OGLRender *r) override;
    void layout(RE_OGLRender *r) override;
    void valueChanged(int reason) override;
    void beginLocate(UI_Event *event) override;
    void endLocate(UI_Event *event) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void doOpen() override;
    void doClose() override;
    void draw(RE_OGLRender *r, int x, int y) override;

    void setRangeValue(UI_Value *range);
    void setRange(float lo, float hi);
    void setMaps(Map filter, Map toAngle, void *data);
    // Computes the pointer angle into angle; 1 when it changed.
    int angleFromPointer(const UI_Event *event);

    // The pointer angle for an offset (dx, dy) from the centre: degrees in
    // [0, 360] to the nearest thousandth, limited to [lo, hi], and with
    // snap the nearest multiple of 5 (halves away from zero). A zero offset
    // keeps the stored angle. The filter, when given, maps the raw angle.
    static float pointerAngle(float dx, float dy, float stored, int snap,
                              float lo, float hi, Map filter = nullptr,
                              void *data = nullptr);
    // The value after turning v towards angle by the shortest way.
    static float turnTowards(float v, float angle);

    float getAngle() const { return angle; }
    float getMinAngle() const { return minAngle; }
    float getMaxAngle() const { return maxAngle; }

private:
    void rangeChanged(UI_Event *event);
    void readRange();
    void applyAngle(int phase, const UI_Event *event);

    float minAngle = 0;
    float maxAngle = 360;
    UI_Value *rangeValue = nullptr;
    Map filter = nullptr;
    Map toAngle = nullptr;
    void *mapData = nullptr;
    float angle = 0;
};
