/*
 * Presses, moves and the loss of focus run through trackPointer as phases 3, 2 and 1. It turns the
 * event into a local point, drops an exact repeat, and has publishPointer scale the pair and write
 * it to the bound value. The last point and phase are shared state: relative motion is measured
 * from them, and pointerValue, which answers without publishing, can update them too.
 */
#include "ui/UI_DragArea.h"

#include "ui/UI_Event.h"
#include "ui/UI_Value.h"

UI_DragArea::UI_DragArea(UI_Look *look, float width, float height)
    : UI_Feel(look, width, height)
{
}

void UI_DragArea::localPointer(const UI_Event *event, int *x, int *y)
{
    updatePixelRect();
    int px = event->state.x, py = event->state.y;
    windowToLocal(px, py);
    if (areaFlags & UI_DRAGAREA_CLAMP)
    {
        // The upper limit is applied before zero, so an area of width 0, whose limit is -1, still
        // gives 0. A width of 200 holds x to 0..199.
        const int hx = getWidth() - 1, hy = getHeight() - 1;
        px = px > hx ? hx : px;
        py = py > hy ? hy : py;
        px = px < 0 ? 0 : px;
        py = py < 0 ? 0 : py;
    }
    *x = px;
    *y = py;
}

void UI_DragArea::pairFor(int x, int y, int phase, float *px, float *py)
{
    const bool pixels = (areaFlags & UI_DRAGAREA_PIXELS) != 0;
    // An area without pixels reports pixels rather than divide by zero.
    const float W = getWidth() > 0 ? float(getWidth()) : 1.0f;
    const float H = getHeight() > 0 ? float(getHeight()) : 1.0f;
    auto scaled = [&](int v, float size) {
        return pixels ? float(v) : float(v) / size;
    };
    // In relative mode a press gives (0, 0), as it starts a new motion. A later move from x 10 to
    // 14 in an area 200 wide gives 4 / 200 = 0.02.
    if (phase == 3 || !(areaFlags & UI_DRAGAREA_RELATIVE))
    {
        *px = scaled(x, W);
        *py = scaled(y, H);
        if (phase == 3)
        {
            startX = *px;
            startY = *py;
            if (areaFlags & UI_DRAGAREA_RELATIVE)
                *px = *py = 0;
        }
        return;
    }
    *px = scaled(x - lastX, W);
    *py = scaled(y - lastY, H);
}

void UI_DragArea::trackPointer(const UI_Event *event, int phase)
{
    int x, y;
    localPointer(event, &x, &y);
    if (x == lastX && y == lastY && phase == lastPhase)
        return;
    // Publishing comes before the new point is stored because pairFor subtracts the old one; the
    // other order would make relative motion zero.
    publishPointer(x, y, phase, event->state);
    lastX = x;
    lastY = y;
    lastPhase = phase;
    // The pair a query kept belongs to an earlier event.
    keptValid = false;
}

void UI_DragArea::publishPointer(int x, int y, int phase,
                                 const UI_DeviceState &state)
{
    UI_Value *v = getValue();
    if (!v)
        return;
    float xy[2];
    pairFor(x, y, phase, &xy[0], &xy[1]);
    v->setValues(xy, 2);
    v->changed(this, phase, &state);
}

void UI_DragArea::pointerValue(const UI_Event *event, int phase, float *x,
                               float *y)
{
    int px, py;
    localPointer(event, &px, &py);
    if (!keptValid || !(px == lastX && py == lastY && phase == lastPhase))
    {
        pairFor(px, py, phase, &keptX, &keptY);
        lastX = px;
        lastY = py;
        lastPhase = phase;
        keptValid = true;
    }
    *x = keptX;
    *y = keptY;
}

void UI_DragArea::beginPress(UI_Event *event)
{
    setFocus(this, 1);
    trackPointer(event, 3);
}

void UI_DragArea::dragMoved(UI_Event *event) { trackPointer(event, 2); }

void UI_DragArea::dragEntered(UI_Event *event)
{
    if (getFocus() != this)
        beginPress(event);
}

void UI_DragArea::loseFocus(UI_Event *event)
{
    setFocus(this, 0);
    trackPointer(event, 1);
}
