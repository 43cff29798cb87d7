// An invisible pad that turns presses and drags over its rectangle into a
// two-element value: the pointer position, absolute or as the motion since
// the previous event, in pixels or as a fraction of the area's size.
#pragma once

#include "ui/UI_Feel.h"

#include <stdint.h>

enum UI_DragAreaFlag : uint32_t
{
    UI_DRAGAREA_CLAMP = 0x1,    // the pointer is held to the area
    UI_DRAGAREA_PIXELS = 0x2,   // pixels instead of fractions
    UI_DRAGAREA_RELATIVE = 0x4  // the motion since the previous event
};

class UI_DragArea : public UI_Feel
{
public:
    UI_DragArea(UI_Look *look, float width = -1, float height = -1);

    const char *className() const override { return "UI_DragArea"; }
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void dragEntered(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;

    virtual void trackPointer(const UI_Event *event, int phase);
    virtual void publishPointer(int x, int y, int phase,
                                const UI_DeviceState &state);
    // The pair an event gives, without publishing it.
    virtual void pointerValue(const UI_Event *event, int phase, float *x,
                              float *y);

    void setAreaFlags(uint32_t flags) { areaFlags = flags; }
    uint32_t getAreaFlags() const { return areaFlags; }

private:
    void localPointer(const UI_Event *event, int *x, int *y);
    void pairFor(int x, int y, int phase, float *px, float *py);

    int lastPhase = 0;
    float startX = 0, startY = 0;
    int lastX = -1, lastY = -1;
    uint32_t areaFlags = UI_DRAGAREA_CLAMP;
    // The pair of the last query, valid until the next published event.
    float keptX = 0, keptY = 0;
    bool keptValid = false;
};
