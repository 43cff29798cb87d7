// The toolkit without a display, as the interface fuzz targets use it: an
// event queue, a manager that draws nowhere, messages silenced and ten
// pixels to the unit off screen. Made once per process and kept.
#pragma once

#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Feel.h"
#include "util/UT_Diagnostic.h"

#include <ostream>

struct FuzzUIWorld
{
    FuzzUIWorld() : queue(4096), manager(&queue, nullptr)
    {
        static std::ostream silence(nullptr); // a stream without a buffer
        UTsetErrorStream(&silence);
        UIsetOffscreenPixelsPerUnit(10);
    }
    UI_Queue queue;
    UI_Manager manager;
};
