// A toolkit pointer event of a type at pixels (x, y) with the buttons
// held, as feels' press, drag and release handlers receive it.
#pragma once

#include "ui/UI_Event.h"

#include <cstdint>

inline UI_Event UItestPointer(int type, int x, int y, int buttons = 0)
{
    UI_Event e;
    e.type = type;
    e.state.x = int16_t(x);
    e.state.y = int16_t(y);
    e.state.buttons = uint16_t(buttons);
    return e;
}
