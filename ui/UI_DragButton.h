// A handle that moves an ancestor gadget when dragged (a title bar, a
// movable panel) or, with a bound value, reports the drag as numbers:
// (-1, 0, 0) at the press, (1, dx, dy) for each step and (0, 0, 0) for a
// click that never moved.
#pragma once

#include "ui/UI_HelpFeel.h"

#include <stdint.h>

enum UI_DragButtonFlag : uint8_t
{
    UI_DRAG_CLAMP = 0x1, // keep the moved gadget inside its frame
    UI_DRAG_MOVED = 0x2  // moved during this press
};

class UI_DragButton : public UI_HelpFeel
{
public:
    UI_DragButton(UI_Look *look, float width = -1, float height = -1);

    const char *className() const override { return "UI_DragButton"; }
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;

    void setClamp(int on);
    void track(const UI_Event *event, int final);
    void moveTarget(int dx, int dy, int moved, int final);
    void report(int a, int b, int c, const UI_Event *event, int moving);

    void setLevels(int target, int frame)
    {
        targetLevel = int16_t(target);
        frameLevel = int16_t(frame);
    }
    uint8_t getDragFlags() const { return dragFlags; }

private:
    UI_Feel *ancestor(int levels);

    int lastX = 0, lastY = 0;
    uint8_t dragFlags = 0;
    int16_t targetLevel = 1;
    int16_t frameLevel = 2;
};
