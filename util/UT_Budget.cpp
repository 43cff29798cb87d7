#include "util/UT_Budget.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <sys/time.h>

#include "sys/SYS_Process.h"
#include "sys/SYS_Time.h"

namespace {

struct MemoryBudgetState {
    std::atomic<int64_t> held{0};
    std::atomic<int64_t> limit{0};
    std::atomic<int64_t> peak{0};
};

MemoryBudgetState &memoryState()
{
    static MemoryBudgetState state;
    return state;
}

double nowSeconds()
{
    struct timeval tv;
    SYSgetMonotonicTime(&tv);
    return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6;
}

// Bytes in kilobytes below 10 MB (so that small budgets read right), in
// megabytes above; rounded up.
std::string megabytes(double bytes)
{
    char text[64];
    if (bytes < 10.0 * 1048576.0)
        std::snprintf(text, sizeof(text), "%.0f kB",
                      std::ceil(std::max(0.0, bytes) / 1024.0));
    else
        std::snprintf(text, sizeof(text), "%.0f MB",
                      std::ceil(bytes / 1048576.0));
    return text;
}

} // namespace

int64_t UT_MemoryBudget::defaultLimit()
{
    // Below 1 GiB, so that the process with its own data stays under it.
    // The machine's memory is read once: asking the system costs a call
    // into the kernel, and sweeps ask for the limit at every layer.
    const int64_t most = int64_t(512) << 20;
    static const int64_t physical = SYSphysicalMemory();
    return physical > 0 ? std::min(most, physical / 4) : most;
}

void UT_MemoryBudget::setLimit(int64_t bytes)
{
    memoryState().limit = bytes > 0 ? bytes : 0;
}

int64_t UT_MemoryBudget::getLimit()
{
    const int64_t limit = memoryState().limit;
    return limit > 0 ? limit : defaultLimit();
}

int64_t UT_MemoryBudget::getHeld() { return memoryState().held; }

int64_t UT_MemoryBudget::getPeakHeld() { return memoryState().peak; }

void UT_MemoryBudget::resetPeakHeld() { memoryState().peak = getHeld(); }

void UT_MemoryBudget::add(int64_t delta)
{
    MemoryBudgetState &s = memoryState();
    const int64_t now = s.held += delta;
    int64_t peak = s.peak;
    while (now > peak && !s.peak.compare_exchange_weak(peak, now))
    {
    }
}

bool UT_MemoryBudget::allows(double bytes, double released)
{
    if (!std::isfinite(bytes) || bytes < 0)
        return false;
    const double held = double(getHeld()) - std::max(0.0, released);
    return std::max(0.0, held) + bytes <= double(getLimit());
}

std::string UT_MemoryBudget::sizeText(double bytes) { return megabytes(bytes); }

std::string UT_MemoryBudget::refusal(double bytes)
{
    if (bytes <= 0.0)
        return "The data held passed the synth's memory budget of " +
               megabytes(double(getLimit())) + " (" +
               megabytes(double(getHeld())) + " held).";
    return "Not enough memory budget: " +
           (std::isfinite(bytes) ? megabytes(bytes) : std::string("too much")) +
           " more would pass the synth's memory budget of " +
           megabytes(double(getLimit())) + " (" +
           megabytes(double(getHeld())) + " held).";
}

void UT_FrameBudget::start(double time)
{
    myFrames.fetch_add(1, std::memory_order_relaxed);
    store(myEvaluations, int64_t(0));
    store(mySinceClock, int64_t(0));
    store(mySpent, 0.0);
    store(myExceeded, false);
    store(myMemoryStopped, false);
    myTime = time;
    myFrameStart = nowSeconds();
    if (load(myCookDepth) > 0)
        store(myCookStart, myFrameStart);
}

void UT_FrameBudget::beginCook(double time)
{
    if (myCookDepth.fetch_add(1, std::memory_order_relaxed) > 0)
        return;
    const double now = nowSeconds();
    // A frame is over once twice its time budget (and at least a second)
    // has passed since it started.
    const double frameLength = std::max(1.0, 2.0 * mySecondsLimit);
    if (myFrameStart < 0.0 || time != myTime ||
        now - myFrameStart > frameLength)
        start(time);
    store(myCookStart, now);
}

void UT_FrameBudget::endCook() { endCook(true); }

void UT_FrameBudget::endCookIfCharged(int64_t evaluations, int64_t stops)
{
    endCook(load(myEvaluations) != evaluations || load(myStops) != stops);
}

void UT_FrameBudget::endCook(bool countSeconds)
{
    int depth = load(myCookDepth);
    while (depth > 0 &&
           !myCookDepth.compare_exchange_weak(depth, depth - 1,
                                              std::memory_order_relaxed))
    {
    }
    if (depth == 1 && countSeconds)
        store(mySpent, load(mySpent) + (nowSeconds() - load(myCookStart)));
}

bool UT_FrameBudget::poll()
{
    if (load(myCookDepth) <= 0)
        return true;
    const bool exceeded = load(myExceeded);
    if (!exceeded) {
        const int polls = load(myPollsSinceClock) + 1;
        if (polls < thePollStride) {
            store(myPollsSinceClock, polls);
            return true;
        }
    }
    store(myPollsSinceClock, 0);
    if (!exceeded && checkClock()) {
        // The data held is looked at as often as the clock: a loop that
        // builds past the synth's memory budget stops while it builds, not
        // after its cook has taken all the memory it wanted.
        if (UT_MemoryBudget::getHeld() <= UT_MemoryBudget::getLimit())
            return true;
        store(myMemoryStopped, true);
    }
    myStops.fetch_add(1, std::memory_order_relaxed);
    return false;
}

bool UT_FrameBudget::checkClock()
{
    store(mySinceClock, int64_t(0));
    if (load(myExceeded))
        return false;
    if (mySecondsLimit <= 0.0)
        return true;
    // Loops check every few polls: the clock of the last timer tick is read
    // for them (a few memory reads in place of the counter read and its
    // scaling). It is never ahead of the fine clock and less than a tick
    // behind it: past the limit by its reading, the seconds are spent;
    // further than two ticks below it, they are not. Only in between (near
    // the end of a frame's seconds, or under a limit shorter than a tick)
    // does the fine clock decide, so the answer is the fine clock's.
    static const double unsure = 2.0 * SYSgetCoarseMonotonicResolution();
    double spent = load(mySpent);
    if (load(myCookDepth) > 0) {
        spent += SYSgetCoarseMonotonicSeconds() - load(myCookStart);
        if (spent <= mySecondsLimit && spent + unsure > mySecondsLimit)
            spent = spentSeconds();
    }
    return spent > mySecondsLimit ? refuse() : true;
}

double UT_FrameBudget::spentSeconds() const
{
    double spent = load(mySpent);
    if (load(myCookDepth) > 0)
        spent += nowSeconds() - load(myCookStart);
    return spent;
}

std::string UT_FrameBudget::refusal() const
{
    if (isMemoryStopped())
        return UT_MemoryBudget::refusal(0.0);
    char text[160];
    if (myEvaluationLimit > 0 && mySecondsLimit > 0.0)
        std::snprintf(text, sizeof(text),
                      "Stopped: the frame's cooks used up their budget of "
                      "%lld evaluations or %g seconds.",
                      (long long)myEvaluationLimit, mySecondsLimit);
    else if (myEvaluationLimit > 0)
        std::snprintf(text, sizeof(text),
                      "Stopped: the frame's cooks used up their budget of "
                      "%lld evaluations.",
                      (long long)myEvaluationLimit);
    else
        std::snprintf(text, sizeof(text),
                      "Stopped: the frame's cooks used up their budget of "
                      "%g seconds.",
                      mySecondsLimit);
    return text;
}
