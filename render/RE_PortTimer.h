// Brackets one drawing-port operation (a flush, a copy between buffers, a
// swap) with a "port" event of the performance monitor, when there is one.
#pragma once

#include "util/UT_PerfMonitor.h"

class RE_PortTimer
{
public:
    explicit RE_PortTimer(const char *name, int value = 0)
    {
        UT_PerfMonitor *pm = UTgetPerfMonitor();
        myRecord = pm ? pm->startEvent("port", name, nullptr, value) : -1;
    }
    ~RE_PortTimer()
    {
        if (myRecord >= 0)
            UTgetPerfMonitor()->stopEvent(myRecord);
    }
    RE_PortTimer(const RE_PortTimer &) = delete;
    RE_PortTimer &operator=(const RE_PortTimer &) = delete;

private:
    int myRecord;
};
