#include "util/UT_Thread.h"

#include "sys/SYS_Thread.h"
#include "util/UT_Env.h"

#include <chrono>
#include <stdio.h>
#include <string.h>
#include <system_error>

namespace {

void
sleepMs(int ms)
{
    if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// How often a waiting owner looks again whether the worker still exists,
// should a wake-up ever be missed.
const std::chrono::milliseconds RECHECK(100);

// How long a wait spins before it sleeps: longer than the gap between
// rounds of work handed out in a loop (a worker that fell asleep between
// two rounds makes the next one wait for its wake-up, which in turn makes
// the round longer), short enough that an idle set soon stops using
// processors.
const std::chrono::microseconds SPIN_TIME(50);

// How long a spin pauses the processor before it yields instead: about
// what a worker that is running takes to notice a job and report back.
// Spinning without yielding any longer holds a processor that another
// thread may need: on a loaded machine the threads that have work then
// wait behind our spinners, and rounds take ten times as long.
const std::chrono::microseconds PAUSE_TIME(2);

inline void
pauseProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until done() holds (true) or the spin time is over (false);
// threads is how many threads spin for the same work. The spin pauses the
// processor at first (no system call, the change is seen within a fraction
// of a microsecond), then yields each turn so that threads with work run
// first. When the spinning threads take more than half the processors,
// any other work on the machine (the system's own threads, other
// programs) soon displaces one of them, and a displaced worker holds up
// the whole round: such a spin yields from the start. The clock is read
// every few turns.
template <typename Done>
bool
spinFor(Done done, int threads)
{
    bool yield = 2 * threads > UTgetNumProcessors();
    const auto start = std::chrono::steady_clock::now();
    for (int turn = 1;; ++turn)
    {
        if (done())
            return true;
        if (yield)
            std::this_thread::yield();
        else
            pauseProcessor();
        if ((turn & 3) == 0)
        {
            const auto spent = std::chrono::steady_clock::now() - start;
            if (spent >= SPIN_TIME)
                return false;
            if (spent >= PAUSE_TIME)
                yield = true;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// UT_ThreadCountdown

void
UT_ThreadCountdown::arrive()
{
    if (myCount.fetch_sub(1) != 1)
        return;
    // Taking the lock orders this wake-up after an owner's last look at
    // the count, so that an owner about to sleep is woken.
    {
        std::lock_guard<std::mutex> guard(myMutex);
    }
    myEvent.notify_all();
}

int
UT_ThreadCountdown::wait(int timeoutMs)
{
    if (spinFor([this] { return myCount.load() <= 0; }, myWorkers + 1))
        return 1;
    std::unique_lock<std::mutex> lock(myMutex);
    return myEvent.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return myCount.load() <= 0; })
               ? 1
               : 0;
}

// ---------------------------------------------------------------------------
// UT_ThreadWake

void
UT_ThreadWake::sleep(int ticket, int timeoutMs)
{
    SYSsleepOnWord(&myWord, ticket, timeoutMs);
    mySleepers.fetch_sub(1);
}

void
UT_ThreadWake::wakeAll()
{
    // The sleeper counts itself before it reads the word, the waker moves
    // the word before it reads the count: at least one of the two sees the
    // other, so a sleeper is either woken here or does not sleep.
    myWord.fetch_add(1);
    if (mySleepers.load() > 0)
        SYSwakeWord(&myWord, 0);
}

// ---------------------------------------------------------------------------
// UT_Thread

UT_Thread::UT_Thread()
    : myState(UT_THREAD_IDLE), myMode(UT_THREAD_ONCE), myJob(nullptr),
      myData(nullptr)
{
}

UT_Thread::~UT_Thread() = default;

void
UT_Thread::waitForState(int state)
{
    if (getState() == state)
        return;
    if (getMode() == UT_THREAD_SPIN)
    {
        // Spin, looking every million turns whether anything can still
        // change the state.
        long turns = 0;
        while (getState() != state)
        {
            if (++turns >= 1000000)
            {
                turns = 0;
                if (!isRunning())
                    return;
            }
        }
        return;
    }
    while (getState() != state && isRunning())
        sleepMs(1);
}

int
UT_Thread::priorityLevel(int priority)
{
    static const struct
    {
        int bound;
        int level;
    } theRows[] = {
        {0, SYS_PRIORITY_IDLE},          {20, SYS_PRIORITY_LOWEST},
        {40, SYS_PRIORITY_BELOW_NORMAL}, {60, SYS_PRIORITY_NORMAL},
        {80, SYS_PRIORITY_ABOVE_NORMAL}, {99, SYS_PRIORITY_HIGHEST},
        {100, SYS_PRIORITY_TIME_CRITICAL}};
    if (priority < 0)
        priority = 0;
    if (priority > 100)
        priority = 100;
    for (const auto &row : theRows)
        if (row.bound >= priority)
            return row.level;
    return SYS_PRIORITY_TIME_CRITICAL;
}

// ---------------------------------------------------------------------------
// UT_SystemThread

UT_SystemThread::UT_SystemThread(int mode)
    : myHaveThread(false), myFinished(false), myExited(false), myStop(false),
      mySuspended(false), myLevel(-1), myTid(0), myCountdown(nullptr),
      myWake(&myOwnWake), myThreads(2)
{
    myMode.store(mode);
}

UT_SystemThread::~UT_SystemThread()
{
    {
        std::lock_guard<std::mutex> guard(myMutex);
        myStop = true;
        mySuspended = false;
    }
    myEvent.notify_all();
    myWake->wakeAll();
    if (myHaveThread.load())
    {
        // Returns once the running job (if any) has returned.
        myThread.join();
        myHaveThread.store(false);
    }
}

void
UT_SystemThread::body()
{
    {
        std::lock_guard<std::mutex> guard(myMutex);
        myTid = SYSgetThreadId();
        if (myLevel >= 0)
            SYSsetThreadPriority(myTid, myLevel);
    }
    threadStarted();
    bool ran = false;
    for (;;)
    {
        UT_ThreadFunc job;
        void *data;
        if (!nextJob(job, data))
            break;
        if (job)
            job(data);
        {
            std::lock_guard<std::mutex> guard(myMutex);
            if (myStop || myMode.load() == UT_THREAD_ONCE)
            {
                myFinished = true;
                ran = true;
                break;
            }
        }
        setState(UT_THREAD_IDLE);
        if (myCountdown)
            myCountdown->arrive();
    }
    setIdle();
    if (ran && myCountdown)
        myCountdown->arrive();
    {
        std::lock_guard<std::mutex> guard(myMutex);
        myExited = true;
    }
    myEvent.notify_all();
}

bool
UT_SystemThread::nextJob(UT_ThreadFunc &job, void *&data)
{
    // Under the mutex: 1 with the job handed over, 0 to leave on a stop,
    // -1 while there is neither.
    auto take = [&] {
        std::lock_guard<std::mutex> guard(myMutex);
        if (myStop.load() && myState.load() != UT_THREAD_BUSY)
        {
            myFinished = true;
            return 0;
        }
        if (myState.load() == UT_THREAD_BUSY && !mySuspended)
        {
            job = myJob;
            data = myData;
            return 1;
        }
        return -1;
    };
    for (;;)
    {
        // A short spin for the next job before sleeping: a job handed over
        // soon after the last one finds the worker awake.
        spinFor(
            [this] {
                return myState.load() == UT_THREAD_BUSY || myStop.load();
            },
            myThreads);
        int taken = take();
        if (taken >= 0)
            return taken != 0;
        // The last look comes after prepare: a reason to run that arrives
        // from here on either shows in it or ends the sleep.
        int ticket = myWake->prepare();
        taken = take();
        if (taken >= 0)
        {
            myWake->cancel();
            return taken != 0;
        }
        myWake->sleep(ticket, -1);
    }
}

void
UT_SystemThread::reap()
{
    if (!myHaveThread.load())
        return;
    {
        std::lock_guard<std::mutex> guard(myMutex);
        if (!myFinished)
            return;
    }
    // The body has left its loop; what remains of it is short.
    myThread.join();
    myHaveThread.store(false);
}

void
UT_SystemThread::start(UT_ThreadFunc job, void *data)
{
    hand(job, data, true, true);
}

void
UT_SystemThread::handOver(UT_ThreadFunc job, void *data, bool wake)
{
    hand(job, data, wake, true);
}

int
UT_SystemThread::startOnThread(UT_ThreadFunc job, void *data)
{
    return hand(job, data, true, false);
}

int
UT_SystemThread::hand(UT_ThreadFunc job, void *data, bool wake,
                      bool inlineWithoutThread)
{
    reap();
    if (myHaveThread.load())
    {
        waitForState(UT_THREAD_IDLE);
        bool handed = false;
        {
            std::lock_guard<std::mutex> guard(myMutex);
            if (!myFinished)
            {
                myJob = job;
                myData = data;
                myState.store(UT_THREAD_BUSY);
                handed = true;
            }
        }
        if (handed)
        {
            myEvent.notify_all();
            if (wake)
                myWake->wakeAll();
            return 1;
        }
        // The worker ended meanwhile (a job run in mode 0): start anew.
        reap();
    }
    {
        std::lock_guard<std::mutex> guard(myMutex);
        myJob = job;
        myData = data;
        myState.store(UT_THREAD_BUSY);
        myFinished = false;
        myExited = false;
        myStop = false;
        myTid = 0;
    }
    try
    {
        myThread = std::thread(&UT_SystemThread::body, this);
        myHaveThread.store(true);
    }
    catch (const std::system_error &)
    {
        // No thread to be had: the job still runs, on the caller's thread,
        // unless it is one that would never return there.
        if (job && inlineWithoutThread)
            job(data);
        setState(UT_THREAD_IDLE);
        if (myCountdown)
            myCountdown->arrive();
        return inlineWithoutThread ? 1 : 0;
    }
    return 1;
}

void
UT_SystemThread::waitForState(int state)
{
    if (!myHaveThread.load() || myState.load() == state)
        return;
    std::unique_lock<std::mutex> lock(myMutex);
    while (myState.load() != state && !myExited)
        myEvent.wait_for(lock, RECHECK);
}

void
UT_SystemThread::setState(int state)
{
    {
        std::lock_guard<std::mutex> guard(myMutex);
        myState.store(state);
    }
    myEvent.notify_all();
    if (state == UT_THREAD_BUSY)
        myWake->wakeAll();
}

void
UT_SystemThread::terminate()
{
    if (!myHaveThread.load())
        return;
    {
        std::lock_guard<std::mutex> guard(myMutex);
        // An idle worker is told to run no more jobs: the job is cleared
        // and the mode becomes run-once, so that a thread started on this
        // object again ends after its one job. A job handed over already
        // still runs.
        if (myState.load() == UT_THREAD_IDLE)
        {
            myJob = nullptr;
            myMode.store(UT_THREAD_ONCE);
        }
        myStop = true;
        mySuspended = false;
    }
    myEvent.notify_all();
    myWake->wakeAll();
    // An idle worker leaves at once; a busy one after its job.
    {
        std::unique_lock<std::mutex> lock(myMutex);
        myEvent.wait_for(lock, std::chrono::milliseconds(2),
                         [this] { return myExited; });
        if (!myExited)
            return;
    }
    myThread.join();
    myHaveThread.store(false);
}

int
UT_SystemThread::setPriority(int priority)
{
    int level = priorityLevel(priority);
    if (myHaveThread.load())
    {
        std::lock_guard<std::mutex> guard(myMutex);
        myLevel = level;
        if (myTid > 0)
            SYSsetThreadPriority(myTid, level);
    }
    return 1;
}

int
UT_SystemThread::suspend()
{
    if (myHaveThread.load())
    {
        std::lock_guard<std::mutex> guard(myMutex);
        mySuspended = true;
    }
    return 1;
}

int
UT_SystemThread::resume()
{
    {
        std::lock_guard<std::mutex> guard(myMutex);
        if (!mySuspended)
            return 1;
        mySuspended = false;
    }
    myEvent.notify_all();
    myWake->wakeAll();
    return 1;
}

int
UT_SystemThread::isSuspended() const
{
    std::lock_guard<std::mutex> guard(myMutex);
    return mySuspended ? 1 : 0;
}

int
UT_SystemThread::wait(int block)
{
    if (!myHaveThread.load())
        return 0;
    if (block)
    {
        // A reusable worker waiting for work never ends by itself: waiting
        // for its end would never return, so the call returns instead.
        std::unique_lock<std::mutex> lock(myMutex);
        auto endless = [this] {
            return !myStop && !myFinished && !mySuspended &&
                   myMode.load() != UT_THREAD_ONCE &&
                   myState.load() == UT_THREAD_IDLE;
        };
        while (!myExited && !endless())
            myEvent.wait_for(lock, RECHECK);
        if (!myExited)
            return 1;
    }
    else
    {
        std::lock_guard<std::mutex> guard(myMutex);
        if (!myExited)
            return 1;
    }
    myThread.join();
    myHaveThread.store(false);
    return 0;
}

int
UT_SystemThread::isRunning()
{
    return myHaveThread.load() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// UT_InlineThread

UT_InlineThread::UT_InlineThread()
{
    myState.store(UT_THREAD_IDLE);
    myMode.store(UT_THREAD_REUSABLE);
}

void
UT_InlineThread::start(UT_ThreadFunc job, void *data)
{
    myJob = job;
    myData = data;
    setState(UT_THREAD_BUSY);
    if (job)
        job(data);
    setState(UT_THREAD_IDLE);
}

// ---------------------------------------------------------------------------
// Free functions

int
UTgetNumProcessors()
{
    static const int theCount = SYSgetProcessorCount();
    return theCount;
}

int
UTgetNumProcessors(int argument)
{
    return argument ? 0 : SYSgetProcessorCount();
}

long
UTbeginThread(UT_ThreadFunc function, unsigned, void *argument)
{
    static std::atomic<long> theNext(1);
    if (!function)
        return -1;
    try
    {
        std::thread(function, argument).detach();
    }
    catch (const std::system_error &)
    {
        return -1;
    }
    return theNext.fetch_add(1);
}

long
UTgetThreadId()
{
    return SYSgetThreadId();
}

void
UTgetProcessorFeatures(int *kind, int *features)
{
    int k = 3;
    int f = 0;
    char vendor[13];
    if (!UTgetEnv("KELVO_DISABLE_CPUID") && SYSgetProcessorVendor(vendor) &&
        strcmp(vendor, "GenuineIntel") == 0)
        k = 0;
    // Every x86 system this builds for runs the streaming SIMD extensions,
    // so the processor's flag is the whole test.
    if (!UTgetEnv("KELVO_DISABLE_XMMX") && SYSprocessorHasSSE())
        f |= 1;
    if (kind)
        *kind = k;
    if (features)
        *features = f;
}
