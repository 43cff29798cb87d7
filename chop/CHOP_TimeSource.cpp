/*
 * Keeps one process-wide pointer to the clock functions in use, which starts at the system's own
 * table and returns to it on null.
 */
#include "chop/CHOP_TimeSource.h"

#include "sys/SYS_Time.h"
#include "util/UT_Clock.h"

namespace {

int systemTimeOfDay(struct timeval *tv) { return UTgetTimeOfDay(tv); }

const CHOP_TimeSource theSystemSource = {SYSgetCalendarTime, SYSgetProcessMs, systemTimeOfDay};
const CHOP_TimeSource *theSource = &theSystemSource;

} // namespace

const CHOP_TimeSource &CHOPgetTimeSource() { return *theSource; }

void CHOPuseTimeSource(const CHOP_TimeSource *source)
{
    theSource = source ? source : &theSystemSource;
}
