#include "util/UT_Winamp.h"

#include "sys/SYS_MediaRemote.h"
#include "sys/SYS_Process.h"

#include <climits>
#include <cmath>
#include <ostream>

UT_Winamp *UTgetWinamp()
{
    static UT_Winamp *theWinamp = new UT_Winamp;
    return theWinamp;
}

int UT_Winamp::play()
{
    return SYSmediaPlay() == 0 ? 0 : -1;
}

int UT_Winamp::pause()
{
    return SYSmediaPause() == 0 ? 0 : -1;
}

int UT_Winamp::stop()
{
    return SYSmediaStop() == 0 ? 0 : -1;
}

int UT_Winamp::getStatus()
{
    int s = SYSmediaStatus();
    return s < 0 ? 0 : s;
}

void UT_Winamp::setPlaying(int on)
{
    switch (getStatus()) {
    case 1:
        if (!on)
            pause();
        break;
    case 3:
        if (on)
            play();
        break;
    default:
        play();
        if (!on)
            pause();
        break;
    }
}

int UT_Winamp::getPosition(float *seconds)
{
    long long us = 0;
    if (SYSmediaPosition(&us) != 0) {
        if (seconds)
            *seconds = -1.0f;
        return -1;
    }
    long long ms = us / 1000;
    if (seconds)
        *seconds = float(double(ms) * 0.001);
    return 0;
}

int UT_Winamp::setPosition(float seconds)
{
    // The whole milliseconds, truncated. A position past what a count of
    // milliseconds holds (a time far off the end, or not a number) would
    // make the conversion undefined: it seeks to the nearest end instead,
    // and a position that is not a number to the start.
    const float ms = seconds * 1000.0f;
    long long whole = 0;
    if (ms >= float(INT_MAX))
        whole = INT_MAX;
    else if (ms <= float(INT_MIN))
        whole = INT_MIN;
    else if (!std::isnan(ms))
        whole = (long long)ms;
    return SYSmediaSetPosition(whole * 1000) == 0 ? 0 : -1;
}

int UTupdateMemoryStatistics()
{
    return 0;
}

int64_t UTgetMemoryInUse()
{
    const int64_t bytes = SYSgetResidentBytes();
    return bytes > 0 ? bytes : 0;
}

int UTgetMemoryAvailable()
{
    return 0;
}

void UTprintMemoryUsage(std::ostream &os)
{
    os << "Memory:  " << UTgetMemoryInUse() << " bytes" << std::endl;
}
