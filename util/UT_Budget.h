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
// budget. The budget travels with the cook request (and with the interrupt
// the request's loops poll): two requests with budgets of their own cook
// side by side, each stopped by its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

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
    // A size as the refusals write it: kilobytes below 10 MB, megabytes
    // above, rounded up.
    static std::string sizeText(double bytes);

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

// The counters are relaxed atomics: the one thread that cooks a request
// begins and ends its cooks, while any thread working for that cook may
// charge and poll. Counts from two threads at once may lose an increment
// (a charge is a load and a store, as cheap as a plain add); a stop is
// never lost.
class UT_FrameBudget {
public:
    enum : int64_t { DEFAULT_EVALUATIONS = 20000000 };
    static constexpr double DEFAULT_SECONDS = 2.0 * KV_SLOW_BUILD_FACTOR;

    UT_FrameBudget() = default;
    UT_FrameBudget(const UT_FrameBudget &) = delete;
    UT_FrameBudget &operator=(const UT_FrameBudget &) = delete;

    // Limits of 0 are no limit.
    void setLimits(int64_t evaluations, double seconds)
    {
        myEvaluationLimit = evaluations;
        mySecondsLimit = seconds;
    }
    int64_t getEvaluationLimit() const { return myEvaluationLimit; }
    double getSecondsLimit() const { return mySecondsLimit; }

    // Whether a cook charged to this budget runs (work outside cooks is
    // not a frame's).
    bool isCooking() const { return load(myCookDepth) > 0; }

    // A new frame at time: nothing spent.
    void start(double time);
    // How many frames were started: what counts once a frame compares it.
    int64_t getFrame() const { return load(myFrames); }
    // The outermost cook of a frame begins and ends: the seconds counted
    // are those spent inside cooks. A cook at another time than the
    // frame's, or long after the frame started (a paused player cooking
    // on an edit), begins a new frame.
    void beginCook(double time);
    void endCook();
    // Ends a cook whose seconds count only when it charged the budget
    // something: evaluations other than those given, or refused polls
    // other than the stops given, both read just after its beginCook.
    // Drawing counts as a cook so that the work a draw builds (splits,
    // tessellations) is bounded, but drawing alone spends none of the
    // frame's seconds.
    void endCookIfCharged(int64_t evaluations, int64_t stops);

    // Counts n evaluations; false once the frame's evaluations or seconds
    // are used up (and from then on until the next frame).
    bool charge(int64_t n = 1)
    {
        if (load(myExceeded))
            return false;
        const int64_t evaluations = load(myEvaluations) + n;
        const int64_t sinceClock = load(mySinceClock) + n;
        store(myEvaluations, evaluations);
        store(mySinceClock, sinceClock);
        if (myEvaluationLimit > 0 && evaluations > myEvaluationLimit)
            return refuse();
        if (sinceClock >= theClockStride)
            return checkClock();
        return true;
    }
    // Whether n more evaluations would fit what is left of the frame (a
    // cook that knows its work asks before it allocates anything).
    bool fits(double n) const
    {
        return !load(myExceeded) &&
               (myEvaluationLimit <= 0 ||
                double(load(myEvaluations)) + n <= double(myEvaluationLimit));
    }
    // A poll from a loop inside a cook (every interrupt poll comes here):
    // counts nothing as an evaluation, reads the clock and the data held
    // every few polls and answers false once the frame's budget is used up
    // or the data held passes the memory budget, so that any loop a
    // synth's numbers size stops within the frame's seconds and the
    // synth's memory. Polls outside a cook answer true.
    bool poll();
    // Polls refused so far: a cook compares the figure before and after to
    // learn whether the budget stopped one of its loops.
    int64_t getStops() const { return load(myStops); }
    // Checks the clock now; false when the budget is used up.
    bool checkClock();
    bool isExceeded() const { return load(myExceeded); }
    // Seconds the frame's cooks have spent so far, the running one's too.
    double spentSeconds() const;
    // Whether the stop came from the data held passing the memory budget
    // rather than from the frame's time or evaluations.
    bool isMemoryStopped() const { return load(myMemoryStopped) && !load(myExceeded); }
    int64_t getEvaluations() const { return load(myEvaluations); }
    // The error text of a node the budget stopped: the memory budget's
    // when a poll stopped it for the data held.
    std::string refusal() const;

private:
    enum : int64_t { theClockStride = 4096, thePollStride = 4 };
    template <typename T>
    static T load(const std::atomic<T> &a)
    {
        return a.load(std::memory_order_relaxed);
    }
    template <typename T>
    static void store(std::atomic<T> &a, T v)
    {
        a.store(v, std::memory_order_relaxed);
    }
    void endCook(bool countSeconds);
    bool refuse()
    {
        store(myExceeded, true);
        return false;
    }

    // Set between frames by the budget's owner.
    int64_t myEvaluationLimit = DEFAULT_EVALUATIONS;
    double mySecondsLimit = DEFAULT_SECONDS;
    std::atomic<int64_t> myEvaluations{0};
    std::atomic<int64_t> mySinceClock{0};
    std::atomic<double> mySpent{0.0};
    std::atomic<double> myCookStart{0.0};
    double myTime = 0.0;
    double myFrameStart = -1.0;
    std::atomic<int64_t> myStops{0};
    std::atomic<int64_t> myFrames{0};
    std::atomic<int> myPollsSinceClock{0};
    std::atomic<int> myCookDepth{0};
    std::atomic<bool> myExceeded{false};
    // A poll of this frame stopped a loop for the data held.
    std::atomic<bool> myMemoryStopped{false};
};
