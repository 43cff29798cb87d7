// The budgets that bound what one synth's content may take from the
// process, whatever road it comes by.
//
// Memory: every clip track, image plane and geometry that nodes hold counts
// its bytes here (UT_HeldBytes). One limit, set when a synth is loaded,
// bounds the sum: a node asks before it allocates (UT_MemoryBudget::allows)
// and is refused with an error when the bytes would pass the limit.
//
// Time: one frame's cooks share one budget of evaluations (expressions,
// per-sample programs, noise harmonics) and of seconds spent cooking. A
// node counts its work as it goes (UT_FrameBudget::charge) and stops with
// an error once the frame's budget is used up; the next frame starts a new
// budget.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

class UT_MemoryBudget {
public:
    // The limit a synth gets when none is set: a quarter of the machine's
    // physical memory, at most 512 MiB.
    static int64_t defaultLimit();
    // Values below 1 restore the default.
    static void setLimit(int64_t bytes);
    static int64_t getLimit();
    // Bytes held by node data now, and the most held at once since the
    // last reset of the peak.
    static int64_t getHeld();
    static int64_t getPeakHeld();
    static void resetPeakHeld();
    // Whether bytes more may be allocated once released bytes of the ones
    // held now are given back (the node's own data it replaces).
    static bool allows(double bytes, double released = 0.0);
    // The error text of a refusal of bytes.
    static std::string refusal(double bytes);

    // Counts delta bytes more (or fewer) held. For allocators that count
    // whole blocks of many holders (slabs, large blocks) as they take and
    // give them back; a single holder counts through UT_HeldBytes.
    static void add(int64_t delta);
};

// The bytes one holder (a track, an image plane, a detail) counts against
// the memory budget; the holder sets its size after every change, and the
// bytes are given back when it goes. A copy starts at 0 (its holder counts
// its own).
class UT_HeldBytes {
public:
    UT_HeldBytes() = default;
    UT_HeldBytes(const UT_HeldBytes &) {}
    UT_HeldBytes &operator=(const UT_HeldBytes &) { return *this; }
    ~UT_HeldBytes() { set(0); }
    void set(int64_t bytes)
    {
        if (bytes != myBytes) {
            UT_MemoryBudget::add(bytes - myBytes);
            myBytes = bytes;
        }
    }
    int64_t get() const { return myBytes; }

private:
    int64_t myBytes = 0;
};

// Builds with sanitizers run the same work several times slower; the build
// gives them the factor (KV_SLOW_BUILD_FACTOR) by which a frame's seconds
// grow there, so that a cook that fits a frame of a plain build still fits.
#ifndef KV_SLOW_BUILD_FACTOR
#define KV_SLOW_BUILD_FACTOR 1
#endif

class UT_FrameBudget {
public:
    enum : int64_t { DEFAULT_EVALUATIONS = 20000000 };
    static constexpr double DEFAULT_SECONDS = 2.0 * KV_SLOW_BUILD_FACTOR;

    // Limits of 0 are no limit.
    void setLimits(int64_t evaluations, double seconds)
    {
        myEvaluationLimit = evaluations;
        mySecondsLimit = seconds;
    }
    int64_t getEvaluationLimit() const { return myEvaluationLimit; }
    double getSecondsLimit() const { return mySecondsLimit; }

    // The budget of the current channel manager (null when none, and on
    // any thread but the one that made it current: cooks on other threads
    // are not charged to it): the manager makes its own current with
    // itself.
    static UT_FrameBudget *getCurrent();
    static void setCurrent(UT_FrameBudget *budget);
    // The current budget while a cook runs (null otherwise: work outside
    // cooks is not a frame's).
    static UT_FrameBudget *getCooking()
    {
        UT_FrameBudget *b = getCurrent();
        return b && b->myCookDepth > 0 ? b : nullptr;
    }

    // A new frame at time: nothing spent.
    void start(double time);
    // The outermost cook of a frame begins and ends: the seconds counted
    // are those spent inside cooks. A cook at another time than the
    // frame's, or long after the frame started (a paused player cooking
    // on an edit), begins a new frame.
    void beginCook(double time);
    void endCook();

    // Counts n evaluations; false once the frame's evaluations or seconds
    // are used up (and from then on until the next frame).
    bool charge(int64_t n = 1)
    {
        if (myExceeded)
            return false;
        myEvaluations += n;
        mySinceClock += n;
        if (myEvaluationLimit > 0 && myEvaluations > myEvaluationLimit)
            return refuse();
        if (mySinceClock >= theClockStride)
            return checkClock();
        return true;
    }
    // Whether n more evaluations would fit what is left of the frame (a
    // cook that knows its work asks before it allocates anything).
    bool fits(double n) const
    {
        return !myExceeded &&
               (myEvaluationLimit <= 0 || double(myEvaluations) + n <= double(myEvaluationLimit));
    }
    // A poll from a loop inside a cook (every interrupt poll comes here):
    // counts nothing as an evaluation, reads the clock every few polls and
    // answers false once the frame's budget is used up, so that any loop
    // a synth's numbers size stops within the frame's seconds. Polls from
    // another thread than the cooking one answer true.
    bool poll();
    // Polls refused so far: a cook compares the figure before and after to
    // learn whether the budget stopped one of its loops.
    int64_t getStops() const { return myStops; }
    // Checks the clock now; false when the budget is used up.
    bool checkClock();
    bool isExceeded() const { return myExceeded; }
    int64_t getEvaluations() const { return myEvaluations; }
    // The error text of a node the budget stopped.
    std::string refusal() const;

private:
    enum : int64_t { theClockStride = 4096, thePollStride = 4 };
    bool refuse()
    {
        myExceeded = true;
        return false;
    }

    int64_t myEvaluationLimit = DEFAULT_EVALUATIONS;
    double mySecondsLimit = DEFAULT_SECONDS;
    int64_t myEvaluations = 0;
    int64_t mySinceClock = 0;
    double mySpent = 0.0;
    double myCookStart = 0.0;
    double myTime = 0.0;
    double myFrameStart = -1.0;
    int64_t myStops = 0;
    int myPollsSinceClock = 0;
    int myCookDepth = 0;
    std::thread::id myCookThread;
    bool myExceeded = false;
};
