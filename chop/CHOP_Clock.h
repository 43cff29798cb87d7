// The Clock operator: the date and time as one-sample channels (from the
// wall clock, the program's running time counted from the start of 2000,
// or an input's channels), as whole units or fractions of their ranges,
// with the moon's phase and, for a latitude and longitude, the sun's phase
// through the day, sunrise, sunset and the sun's declination.
#pragma once

#include <ctime>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetClockTemplates();

// Sunrise and sunset in local hours and the sun's declination in degrees
// at local noon of the day of local (its year, month and day), at latitude and
// longitude in degrees (north and east positive) and zone hours east of
// UTC. At latitudes and dates without a sunrise the sun stays up (sunset
// 24 hours after sunrise) or down (sunset at sunrise).
void SUNcomputeRiseSet(double latitude, double longitude, double zone, const struct tm &local,
                       double &sunrise, double &sunset, double &declination);
// The calendar time of Jan 1 2000, 00:00:00 local time (kept after the
// first call).
time_t SUNgetYear2000Time();
// The calendar time of Jan 1, 00:00:00 local time, of the year years after
// 2000.
time_t SUNgetYearStart(int years);
// The moon's phase at calendar time t: 0 new, 0.5 full, in [0, 1).
double SUNgetMoonPhase(long long t);

class CHOP_Clock : public CHOP_Node {
public:
    CHOP_Clock(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;

private:
    // Whole seconds and the fraction of the time to show; 0 (with an error
    // added) when the input's time is not a representable date.
    int getTime(OP_Context &ctx, long long &seconds, double &fraction);
    void addChannel(int parm, double value);

    int myBase = -1;
};
