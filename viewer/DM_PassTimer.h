// Brackets one piece of drawing with a performance event when the monitor
// records draws (its flags 0 and 7 both set).
#pragma once

#include "util/UT_PerfMonitor.h"

class DM_PassTimer {
public:
    DM_PassTimer(const char *name, const char *label, int count)
    {
        UT_PerfMonitor *perf = UTgetPerfMonitor();
        if ((perf->getFlags() & 0x81) != 0x81)
            return;
        myPerf = perf;
        perf->startEvent("port", name, label, count);
    }
    ~DM_PassTimer()
    {
        if (myPerf)
            myPerf->stopEvent(1);
    }
    DM_PassTimer(const DM_PassTimer &) = delete;
    DM_PassTimer &operator=(const DM_PassTimer &) = delete;

private:
    UT_PerfMonitor *myPerf = nullptr;
};
