/*
 * A press records the pointer position, and track turns later positions into steps from it. With a
 * bound value the steps go out through report; without one, moveTarget shifts the ancestor chosen
 * by targetLevel, held inside the one at frameLevel when clamping is on. UI_DRAG_MOVED, cleared at
 * each press, tells a drag from a click and lifts the threshold.
 */
#include "ui/UI_DragButton.h"

#include "ui/UI_Event.h"
#include "ui/UI_Value.h"

#include <cstdlib>

namespace {

// Motion below this many pixels in both directions is not yet a drag.
const int theDragThreshold = 4;

} // namespace

UI_DragButton::UI_DragButton(UI_Look *look, float width, float height)
    : UI_HelpFeel(look, width, height)
{
}

void UI_DragButton::setClamp(int on)
{
    dragFlags = on ? (dragFlags | UI_DRAG_CLAMP) : (dragFlags & ~UI_DRAG_CLAMP);
}

// Level 1 is the parent, 2 the parent's parent. Level 0 or below gives null, not the button
// itself, and so does a level past the root, so callers must test the result.
UI_Feel *UI_DragButton::ancestor(int levels)
{
    UI_Feel *f = this;
    for (int i = 0; i < levels && f; i++)
        f = f->getParentFeel();
    return levels > 0 ? f : nullptr;
}

void UI_DragButton::report(int a, int b, int c, const UI_Event *event,
                           int moving)
{
    UI_Value *v = getValue();
    if (!v)
        return;
    const int abc[3] = {a, b, c};
    v->setValues(abc, 3);
    v->notifyInterests(this, moving ? 2 : 1, event ? &event->state : nullptr);
}

void UI_DragButton::beginPress(UI_Event *event)
{
    UI_HelpFeel::beginPress(event);
    lastX = event->state.x;
    lastY = event->state.y;
    dragFlags &= ~UI_DRAG_MOVED;
    myFlags.set(UI_FEEL_ARMED, 1);
    requestRedraw(UI_REDRAW_NOW, 1);
    if (UI_Value *v = getValue())
    {
        const int press[3] = {-1, 0, 0};
        v->setValues(press, 3);
        v->changed(this, 3, &event->state);
    }
}

void UI_DragButton::dragMoved(UI_Event *event) { track(event, 0); }

void UI_DragButton::loseFocus(UI_Event *event)
{
    if (getFocus() == this)
        setFocus(this, 0);
    myFlags.set(UI_FEEL_ARMED, 0);
    // This must come before the click test, since the release itself may be the first motion past
    // the threshold and set UI_DRAG_MOVED.
    track(event, 1);
    if (getValue() && !(dragFlags & UI_DRAG_MOVED))
        report(0, 0, 0, event, 0);
}

void UI_DragButton::track(const UI_Event *event, int final)
{
    const int dx = event->state.x - lastX, dy = event->state.y - lastY;
    const bool moved = (dragFlags & UI_DRAG_MOVED) != 0;
    // The threshold holds only until the first move: (3, -3) is ignored and (4, 0) counts, but
    // afterwards a single pixel is enough. Ignored motion leaves lastX and lastY alone, so the
    // first step carries the whole distance from the press.
    const bool counts =
        moved ? (dx || dy)
              : (std::abs(dx) >= theDragThreshold ||
                 std::abs(dy) >= theDragThreshold);
    if (!counts && !final)
        return;
    if (!getValue())
        moveTarget(dx, dy, counts, final);
    else if (counts || (final && moved))
    {
        dragFlags |= UI_DRAG_MOVED;
        report(1, dx, dy, event, !final);
        if (final)
            requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
    if (counts || final)
    {
        lastX = event->state.x;
        lastY = event->state.y;
    }
}

void UI_DragButton::moveTarget(int dx, int dy, int moved, int final)
{
    UI_Feel *target = ancestor(targetLevel);
    UI_Feel *frame = ancestor(frameLevel);
    if (!target)
    {
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
        return;
    }
    const float ppu = float(UIpixelsPerUnit(getRenderer()));
    float x = target->getUnitX() + dx / ppu;
    float y = target->getUnitY() + dy / ppu;
    const bool clamped = frame && (dragFlags & UI_DRAG_CLAMP);
    if (clamped)
    {
        // A frame 10 units wide and a target 4 wide keep x in 0..6. If the target is wider than
        // the frame the limit is negative, and the later test against 0 wins.
        float hiX = frame->getUnitWidth() - target->getUnitWidth();
        float hiY = frame->getUnitHeight() - target->getUnitHeight();
        x = x > hiX ? hiX : x;
        y = y > hiY ? hiY : y;
        x = x < 0 ? 0 : x;
        y = y < 0 ? 0 : y;
    }
    if (moved && (x != target->getUnitX() || y != target->getUnitY()))
    {
        target->setPosition(x, y);
        dragFlags |= UI_DRAG_MOVED;
        if (frame)
        {
            if (!clamped)
                frame->setLayoutValid(0);
            frame->requestRedraw(UI_REDRAW_QUEUE, 1);
        }
        return;
    }
    if (final)
        (frame ? frame : target)->requestRedraw(UI_REDRAW_QUEUE, 1);
}
