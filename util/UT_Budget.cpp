#include "util/UT_Budget.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <sys/time.h>
#include <thread>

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

namespace {
UT_FrameBudget *theCurrentFrameBudget = nullptr;
// The thread that made the budget current: the frame's cooks run there. A
// cook on another thread is not charged to it (the budget counts one
// thread's cooks), so that cooks on two threads never share its counters.
std::thread::id theCurrentFrameBudgetThread;
}

UT_FrameBudget *UT_FrameBudget::getCurrent()
{
    return std::this_thread::get_id() == theCurrentFrameBudgetThread
               ? theCurrentFrameBudget
               : nullptr;
}

void UT_FrameBudget::setCurrent(UT_FrameBudget *budget)
{
    theCurrentFrameBudget = budget;
    theCurrentFrameBudgetThread = std::this_thread::get_id();
}

void UT_FrameBudget::start(double time)
{
    myEvaluations = 0;
    mySinceClock = 0;
    mySpent = 0.0;
    myExceeded = false;
    myTime = time;
    myFrameStart = nowSeconds();
    if (myCookDepth > 0)
        myCookStart = myFrameStart;
}

void UT_FrameBudget::beginCook(double time)
{
    if (myCookDepth++ > 0)
        return;
    myCookThread = std::this_thread::get_id();
    const double now = nowSeconds();
    // A frame is over once twice its time budget (and at least a second)
    // has passed since it started.
    const double frameLength = std::max(1.0, 2.0 * mySecondsLimit);
    if (myFrameStart < 0.0 || time != myTime ||
        now - myFrameStart > frameLength)
        start(time);
    myCookStart = now;
}

void UT_FrameBudget::endCook()
{
    if (myCookDepth > 0 && --myCookDepth == 0)
        mySpent += nowSeconds() - myCookStart;
}

bool UT_FrameBudget::poll()
{
    if (myCookDepth <= 0 || std::this_thread::get_id() != myCookThread)
        return true;
    if (!myExceeded && ++myPollsSinceClock < thePollStride)
        return true;
    myPollsSinceClock = 0;
    if (!myExceeded && checkClock())
        return true;
    myStops++;
    return false;
}

bool UT_FrameBudget::checkClock()
{
    mySinceClock = 0;
    if (myExceeded)
        return false;
    if (mySecondsLimit <= 0.0)
        return true;
    double spent = mySpent;
    if (myCookDepth > 0)
        spent += nowSeconds() - myCookStart;
    return spent > mySecondsLimit ? refuse() : true;
}

std::string UT_FrameBudget::refusal() const
{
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
