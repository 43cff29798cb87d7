// The toolkit without a display, as the interface fuzz targets use it: an
// event queue, a manager that draws nowhere, messages silenced and ten
// pixels to the unit off screen. Made once per process and kept.
#pragma once

#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Feel.h"

#include <iostream>

struct FuzzUIWorld
{
    FuzzUIWorld() : queue(4096), manager(&queue, nullptr)
    {
        std::cerr.rdbuf(nullptr); // the library's notes go nowhere
        manager.setOffscreenPixelsPerUnit(10);
    }
    UI_Queue queue;
    UI_Manager manager;
};
