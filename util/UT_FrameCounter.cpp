#include "util/UT_FrameCounter.h"

#include "util/UT_Env.h"
#include "util/UT_Thread.h"
#include "util/UT_NumberString.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

typedef std::chrono::steady_clock Clock;

struct FrameCounter
{
    // Open scopes: the innermost phase is the one that runs.
    static const int MAX_DEPTH = 64;
    UT_FramePhase phases[MAX_DEPTH];
    int depth = 0;
    Clock::time_point since;        // start of the running stretch
    double spent[2] = {0.0, 0.0};   // ms of cooking and drawing this period
    long stepped = 0, drawn = 0;    // frames this period
    long step = 0, drawnStep = -1;  // the last step, the last drawn step
    bool firstDrawn = false;
    Clock::time_point periodStart = Clock::now();
    // The thread that counts: the first to use the counter (the main
    // thread); cooks and draws of other threads are left out.
    const long owner = UTgetThreadId();
};

FrameCounter &counter()
{
    static FrameCounter c;
    return c;
}

int readEnabled()
{
    const char *v = UTgetEnv("KELVO_FRAME_COUNTER");
    return v && UTleadingInt(v) != 0 ? 1 : 0;
}

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Writes and restarts the period once a second has passed.
void reportIfDue(FrameCounter &c, Clock::time_point now)
{
    const double period = msBetween(c.periodStart, now);
    if (period < 1000.0)
        return;
    const double seconds = period / 1000.0;
    const long frames = c.drawn > 0 ? c.drawn : c.stepped;
    const double per = frames > 0 ? 1.0 / double(frames) : 0.0;
    std::fprintf(stderr,
                 "frame counter: %.1f drawn/s, %.1f stepped/s; per frame "
                 "cook %.2f ms, draw %.2f ms (cook %.1f ms, draw %.1f ms in "
                 "%.2f s)\n",
                 double(c.drawn) / seconds, double(c.stepped) / seconds,
                 c.spent[UT_FRAME_COOK] * per, c.spent[UT_FRAME_DRAW] * per,
                 c.spent[UT_FRAME_COOK], c.spent[UT_FRAME_DRAW], seconds);
    c.spent[0] = c.spent[1] = 0.0;
    c.stepped = c.drawn = 0;
    c.periodStart = now;
}

} // namespace

int UTframeCounterEnabled()
{
    static const int enabled = readEnabled();
    return enabled;
}

UT_FrameScope::UT_FrameScope(UT_FramePhase phase, int wholeWindow)
    : myActive(UTframeCounterEnabled() != 0), myWholeWindow(wholeWindow != 0)
{
    if (!myActive)
        return;
    FrameCounter &c = counter();
    if (c.depth >= FrameCounter::MAX_DEPTH ||
        UTgetThreadId() != c.owner) {
        myActive = false;
        return;
    }
    const Clock::time_point now = Clock::now();
    if (c.depth > 0)
        c.spent[c.phases[c.depth - 1]] += msBetween(c.since, now);
    c.phases[c.depth++] = phase;
    c.since = now;
}

UT_FrameScope::~UT_FrameScope()
{
    if (!myActive)
        return;
    FrameCounter &c = counter();
    const Clock::time_point now = Clock::now();
    const UT_FramePhase phase = c.phases[--c.depth];
    c.spent[phase] += msBetween(c.since, now);
    c.since = now;
    if (myWholeWindow && !c.firstDrawn) {
        c.firstDrawn = true;
        std::fprintf(stderr, "frame counter: first frame drawn\n");
    }
    if (c.depth > 0 || phase != UT_FRAME_DRAW)
        return;
    // The outermost drawing ended: the frame of the last step is drawn.
    if (c.drawnStep != c.step) {
        c.drawnStep = c.step;
        c.drawn++;
    }
    reportIfDue(c, now);
}

void UTframeStepped()
{
    if (!UTframeCounterEnabled())
        return;
    FrameCounter &c = counter();
    if (UTgetThreadId() != c.owner)
        return;
    c.step++;
    c.stepped++;
    reportIfDue(c, Clock::now());
}
