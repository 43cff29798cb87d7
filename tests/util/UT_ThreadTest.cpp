#include "util/UT_Thread.h"
#include "util/UT_ThreadSet.h"

#include "sys/SYS_Thread.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include "tests/support/KvTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

void
sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// One slot per slice: how often the slice was handed out, and by which
// thread.
struct Slice
{
    std::atomic<int> hits;
    std::thread::id who;
};

void
countSlice(void *data)
{
    Slice *s = static_cast<Slice *>(data);
    s->who = std::this_thread::get_id();
    s->hits.fetch_add(1);
}

TEST(UT_ThreadTest, SetEveryWorkerFillsItsOwnSliceOncePerRound)
{
    for (int count : {1, 2, 4, 7})
    {
        SCOPED_TRACE(count);
        std::vector<Slice> slices(static_cast<size_t>(count));
        UT_ThreadSet set(count, 0);
        ASSERT_EQ(set.getCount(), count);
        set.setJob(countSlice);
        set.setData(slices.data(), sizeof(Slice));
        const int rounds = 200;
        for (int r = 0; r < rounds; r++)
        {
            set.startAll();
            EXPECT_EQ(set.wait(1), 0);
            // Every slice was filled exactly once in this round.
            for (int i = 0; i < count; i++)
                ASSERT_EQ(slices[static_cast<size_t>(i)].hits.load(), r + 1)
                    << "slice " << i << " round " << r;
        }
        for (int i = 0; i < count; i++)
            EXPECT_NE(slices[static_cast<size_t>(i)].who,
                      std::this_thread::get_id());
        EXPECT_EQ(set.wait(0), 1); // the workers stay for the next job
    }
}

struct Stamp
{
    std::atomic<long> address{0};
};

Stamp theStamps[4];

void
recordAddress(void *data)
{
    // Which worker got which address.
    for (int i = 0; i < 4; i++)
    {
        long expect = 0;
        if (theStamps[i].address.compare_exchange_strong(
                expect, reinterpret_cast<long>(data)))
            break;
    }
}

TEST(UT_ThreadTest, SetSlicesAreTheBaseAndItsStrideMultiplesOncePerWorker)
{
    // The addresses themselves, with the stride of the example: 100 bytes.
    for (auto &s : theStamps)
        s.address = 0;
    static char block[400];
    UT_ThreadSet byIndex(4, 0);
    // Give each worker a distinct job in turn, so that the address each
    // index receives is known.
    byIndex.setJob(recordAddress);
    byIndex.setData(block, 100);
    byIndex.startAll();
    byIndex.wait(1);
    std::vector<long> seen;
    for (auto &s : theStamps)
        seen.push_back(s.address.load());
    std::sort(seen.begin(), seen.end());
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(seen[static_cast<size_t>(k)],
                  reinterpret_cast<long>(block) + 100 * k);

    EXPECT_EQ(byIndex.getThread(-1), nullptr);
    EXPECT_EQ(byIndex.getThread(4), nullptr);
}

TEST(UT_ThreadTest, SetOneInlineWorkerRunsTheJobInsideStartAll)
{
    Slice slice;
    slice.hits = 0;
    UT_ThreadSet set(1, 1);
    set.setJob(countSlice);
    set.setData(&slice, 0);
    set.startAll();
    EXPECT_EQ(slice.hits.load(), 1);
    EXPECT_EQ(slice.who, std::this_thread::get_id());
    EXPECT_EQ(set.wait(0), 0);
    EXPECT_EQ(set.wait(1), 0);
}

TEST(UT_ThreadTest, SetWithoutAJobNothingStartsAndDefaultCountIsTheProcessors)
{
    UT_ThreadSet set(-1, 0);
    EXPECT_EQ(set.getCount(), UTgetNumProcessors());
    EXPECT_GE(UTgetNumProcessors(), 1);
    EXPECT_EQ(UTgetNumProcessors(0), UTgetNumProcessors());
    EXPECT_EQ(UTgetNumProcessors(1), 0);
    set.startAll();
    EXPECT_EQ(set.wait(0), 0); // no worker was ever started
}

TEST(UT_ThreadTest, SetDestroyingSetsWhileJobsRunNeverDeadlocks)
{
    static std::atomic<int> done;
    done = 0;
    auto job = [](void *) {
        sleepMs(1);
        done.fetch_add(1);
    };
    for (int round = 0; round < 50; round++)
    {
        UT_ThreadSet set(3, 0);
        set.setJob(job);
        set.startAll();
        // Destroyed at once: each worker ends after its job.
    }
    EXPECT_EQ(done.load(), 150);
}

// ---------------------------------------------------------------------------

struct Log
{
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(const std::string &s)
    {
        std::lock_guard<std::mutex> g(mutex);
        lines.push_back(s);
    }
};

struct SlowJob
{
    Log *log;
    std::atomic<bool> *gate;
    std::string name;
};

void
slowJob(void *data)
{
    SlowJob *j = static_cast<SlowJob *>(data);
    j->log->add(j->name + " begin");
    while (j->gate && !j->gate->load())
        sleepMs(1);
    j->log->add(j->name + " end");
}

TEST(UT_SystemThreadTest, StartWaitsForThePreviousJobToFinish)
{
    Log log;
    std::atomic<bool> gate(false);
    SlowJob first{&log, &gate, "first"};
    SlowJob second{&log, nullptr, "second"};
    UT_SystemThread t(UT_THREAD_REUSABLE);
    t.start(slowJob, &first);
    std::thread opener([&] {
        sleepMs(30);
        gate = true;
    });
    t.start(slowJob, &second); // blocks until the first job has ended
    t.waitForState(UT_THREAD_IDLE);
    opener.join();
    std::vector<std::string> expect = {"first begin", "first end",
                                       "second begin", "second end"};
    EXPECT_EQ(log.lines, expect);
    EXPECT_EQ(t.getState(), UT_THREAD_IDLE);
    EXPECT_EQ(t.isRunning(), 1);
}

TEST(UT_SystemThreadTest, ModeOnceEndsAfterEachJobAndStartMakesANewThread)
{
    static std::atomic<int> runs;
    runs = 0;
    auto job = [](void *) { runs.fetch_add(1); };
    UT_SystemThread t(UT_THREAD_ONCE);
    for (int i = 0; i < 100; i++)
    {
        // Started again right after the previous job: the job must never be
        // handed to a thread that is on its way out.
        t.start(job, nullptr);
    }
    EXPECT_EQ(t.wait(1), 0);
    EXPECT_EQ(runs.load(), 100);
    EXPECT_EQ(t.isRunning(), 0);
    EXPECT_EQ(t.getState(), UT_THREAD_IDLE);
}

TEST(UT_SystemThreadTest, StopsAndWaitsEndInsteadOfHanging)
{
    static std::atomic<int> ran;
    ran = 0;
    auto job = [](void *) {
        sleepMs(20);
        ran.fetch_add(1);
    };
    {
        // An idle reusable worker never ends by itself: a blocking wait
        // returns instead of hanging, and terminate ends it.
        UT_SystemThread t(UT_THREAD_REUSABLE);
        t.start(job, nullptr);
        t.waitForState(UT_THREAD_IDLE);
        EXPECT_EQ(t.wait(1), 1);
        t.terminate();
        for (int i = 0; i < 1000 && t.wait(0); i++)
            sleepMs(1);
        EXPECT_EQ(t.isRunning(), 0);
        // Terminating an idle worker sets its mode to run-once: a thread
        // started on it again runs its one job and ends by itself.
        EXPECT_EQ(t.getMode(), UT_THREAD_ONCE);
        t.start(job, nullptr);
        EXPECT_EQ(t.wait(1), 0);
        EXPECT_EQ(ran.load(), 2);
        EXPECT_EQ(t.isRunning(), 0);
    }
    {
        // Destroyed while busy: the running job completes first.
        auto *t = new UT_SystemThread(UT_THREAD_SPIN);
        t->start(job, nullptr);
        delete t;
        EXPECT_EQ(ran.load(), 3);
    }
    {
        // Terminated while busy: it ends after its job. A forced end in
        // the middle of the job could leave a lock held or the job's data
        // half written, so terminate waits for the job to return.
        UT_SystemThread t(UT_THREAD_REUSABLE);
        t.start(job, nullptr);
        t.terminate();
        EXPECT_EQ(t.wait(1), 0);
        EXPECT_EQ(ran.load(), 4);
    }
}

// Suspending takes effect between jobs: a thread frozen in the middle of
// one could hold a lock every other thread waits for.
TEST(UT_SystemThreadTest, SuspendedWorkerTakesNoNewJobUntilResumed)
{
    static std::atomic<int> ran;
    ran = 0;
    auto job = [](void *) { ran.fetch_add(1); };
    UT_SystemThread t(UT_THREAD_REUSABLE);
    t.start(job, nullptr);
    t.waitForState(UT_THREAD_IDLE);
    EXPECT_EQ(t.suspend(), 1);
    EXPECT_EQ(t.isSuspended(), 1);
    t.start(job, nullptr);
    sleepMs(30);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(t.resume(), 1);
    t.waitForState(UT_THREAD_IDLE);
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(t.isSuspended(), 0);
}

TEST(UT_SystemThreadTest, WaitsReturnAtOnceWithoutAThread)
{
    UT_SystemThread t(UT_THREAD_REUSABLE);
    t.waitForState(UT_THREAD_BUSY);
    EXPECT_EQ(t.wait(1), 0);
    EXPECT_EQ(t.isRunning(), 0);
    t.terminate();
    EXPECT_EQ(t.setPriority(50), 1);
}

// What a loop job saw: the thread it ran on and whether it was told to
// stop.
struct Loop
{
    std::atomic<int> stop{0};
    std::atomic<int> turns{0};
    std::atomic<long> thread{0};
};

void
loopUntilStopped(void *data)
{
    Loop &l = *static_cast<Loop *>(data);
    l.thread = UTgetThreadId();
    while (!l.stop.load())
    {
        l.turns.fetch_add(1);
        sleepMs(1);
    }
}

TEST(UT_SystemThreadTest, StartOnThreadRunsALoopOnItsWorkerUntilTheOwnerStopsIt)
{
    UT_SystemThread t(UT_THREAD_ONCE);
    for (int round = 0; round < 3; round++)
    {
        SCOPED_TRACE(round);
        // The call returns while the loop runs: it is not the caller's.
        Loop l;
        ASSERT_EQ(t.startOnThread(loopUntilStopped, &l), 1);
        for (int i = 0; i < 5000 && l.turns.load() < 3; i++)
            sleepMs(1);
        EXPECT_GE(l.turns.load(), 3);
        EXPECT_NE(l.thread.load(), 0);
        EXPECT_NE(l.thread.load(), UTgetThreadId());
        EXPECT_EQ(t.isRunning(), 1);
        l.stop = 1;
        EXPECT_EQ(t.wait(1), 0);
        EXPECT_EQ(t.isRunning(), 0);
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define UT_THREAD_TEST_SANITIZED 1
#endif
#endif
#else
#define UT_THREAD_TEST_SANITIZED 1
#endif

TEST(UT_SystemThreadTest, WithoutAThreadStartOnThreadRunsNothingAndStartRunsInline)
{
#ifdef UT_THREAD_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers map their own memory for every thread";
#else
    // In a program of its own whose address space has no room left for a
    // thread's stack: a loop started on the caller's thread would never
    // return, so startOnThread refuses it; a plain job still runs.
    kvtest::inFreshProgram([] {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        ASSERT_GT(pages, 0);
        const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (1u << 20);
        struct rlimit limit = {room, room};
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
        UT_SystemThread t(UT_THREAD_ONCE);
        Loop l;
        const int started = t.startOnThread(loopUntilStopped, &l);
        // Ends a loop that got a thread after all.
        l.stop = 1;
        t.wait(1);
        EXPECT_EQ(started, 0);
        EXPECT_EQ(l.thread.load(), 0) << "the loop ran";
        t.start(loopUntilStopped, &l);
        EXPECT_EQ(l.thread.load(), UTgetThreadId());
    });
#endif
}

TEST(UT_ThreadTest, PriorityRowsClampAndPickTheFirstBoundNotBelow)
{
    const struct
    {
        int priority;
        int level;
    } cases[] = {
        {-5, SYS_PRIORITY_IDLE},          {0, SYS_PRIORITY_IDLE},
        {1, SYS_PRIORITY_LOWEST},         {20, SYS_PRIORITY_LOWEST},
        {21, SYS_PRIORITY_BELOW_NORMAL},  {40, SYS_PRIORITY_BELOW_NORMAL},
        {45, SYS_PRIORITY_NORMAL},        {60, SYS_PRIORITY_NORMAL},
        {61, SYS_PRIORITY_ABOVE_NORMAL},  {80, SYS_PRIORITY_ABOVE_NORMAL},
        {81, SYS_PRIORITY_HIGHEST},       {99, SYS_PRIORITY_HIGHEST},
        {100, SYS_PRIORITY_TIME_CRITICAL}, {150, SYS_PRIORITY_TIME_CRITICAL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UT_Thread::priorityLevel(c.priority), c.level)
            << c.priority;
}

TEST(UT_ThreadTest, LoweredPriorityReachesTheWorker)
{
    static std::atomic<long> tid;
    tid = 0;
    auto job = [](void *) { tid = SYSgetThreadId(); };
    UT_SystemThread t(UT_THREAD_REUSABLE);
    t.start(job, nullptr);
    t.waitForState(UT_THREAD_IDLE);
    EXPECT_EQ(t.setPriority(0), 1);
    std::ifstream in("/proc/self/task/" + std::to_string(tid.load()) +
                     "/stat");
    std::string stat;
    std::getline(in, stat);
    ASSERT_FALSE(stat.empty());
    // Field 19 (after the command in parentheses) is the nice value.
    std::string rest = stat.substr(stat.rfind(')') + 2);
    std::vector<std::string> fields;
    size_t pos = 0;
    while (pos != std::string::npos)
    {
        size_t next = rest.find(' ', pos);
        fields.push_back(rest.substr(pos, next - pos));
        pos = next == std::string::npos ? next : next + 1;
    }
    ASSERT_GT(fields.size(), 16u);
    EXPECT_EQ(fields[16], "19");
}

TEST(UT_InlineThreadTest, RunsOnTheCallerAndAnswersTheFixedValues)
{
    Slice slice;
    slice.hits = 0;
    UT_InlineThread t;
    EXPECT_EQ(t.getMode(), UT_THREAD_REUSABLE);
    t.start(countSlice, &slice);
    EXPECT_EQ(slice.hits.load(), 1);
    EXPECT_EQ(slice.who, std::this_thread::get_id());
    EXPECT_EQ(t.getState(), UT_THREAD_IDLE);
    EXPECT_EQ(t.wait(1), 0);
    EXPECT_EQ(t.setPriority(50), 0);
    EXPECT_EQ(t.suspend(), 0);
    EXPECT_EQ(t.resume(), 0);
    // Nothing can change an inline worker's state: the waits return.
    t.waitForState(UT_THREAD_BUSY);
    t.setMode(UT_THREAD_SPIN);
    t.waitForState(UT_THREAD_BUSY);
}

// A worker driven from outside, for the base's polling wait.
class PolledThread : public UT_Thread
{
public:
    std::atomic<int> alive{1};
    void start(UT_ThreadFunc, void *) override {}
    void terminate() override {}
    int setPriority(int) override { return 0; }
    int suspend() override { return 0; }
    int resume() override { return 0; }
    int wait(int) override { return alive.load(); }
};

TEST(UT_ThreadTest, PollingWaitSeesChangesAndGivesUpWhenNothingRuns)
{
    for (int mode : {UT_THREAD_REUSABLE, UT_THREAD_SPIN})
    {
        SCOPED_TRACE(mode);
        PolledThread t;
        t.setMode(mode);
        std::thread other([&] {
            sleepMs(20);
            t.setState(UT_THREAD_BUSY);
        });
        t.waitForState(UT_THREAD_BUSY);
        EXPECT_EQ(t.getState(), UT_THREAD_BUSY);
        other.join();
        // Waiting for idle while the worker stops existing: the wait ends.
        std::thread ender([&] {
            sleepMs(20);
            t.alive = 0;
        });
        auto t0 = std::chrono::steady_clock::now();
        t.waitForState(UT_THREAD_IDLE);
        ender.join();
        EXPECT_LT(std::chrono::steady_clock::now() - t0,
                  std::chrono::seconds(5));
        EXPECT_EQ(t.getState(), UT_THREAD_BUSY);
    }
}

TEST(UT_ThreadTest, BeginThreadRunsTheFunction)
{
    static std::atomic<int> ran;
    ran = 0;
    long h = UTbeginThread([](void *p) { static_cast<std::atomic<int> *>(p)->store(7); },
                           0, &ran);
    EXPECT_GT(h, 0);
    for (int i = 0; i < 2000 && ran.load() != 7; i++)
        sleepMs(1);
    EXPECT_EQ(ran.load(), 7);
    EXPECT_EQ(UTbeginThread(nullptr, 0, nullptr), -1);
}

TEST(UT_ThreadTest, ProcessorFeaturesFollowTheSwitches)
{
    int kind = -1, features = -1;
    UTsetEnv("KELVO_DISABLE_CPUID", "1");
    UTsetEnv("KELVO_DISABLE_XMMX", "1");
    UTgetProcessorFeatures(&kind, &features);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(features, 0);
    UTunsetEnv("KELVO_DISABLE_CPUID");
    UTunsetEnv("KELVO_DISABLE_XMMX");
    UTgetProcessorFeatures(&kind, &features);
#if defined(__x86_64__)
    EXPECT_EQ(features, 1); // every 64-bit x86 processor has the extensions
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    bool intel = false;
    while (std::getline(in, line))
        if (line.rfind("vendor_id", 0) == 0)
        {
            intel = line.find("GenuineIntel") != std::string::npos;
            break;
        }
    EXPECT_EQ(kind, intel ? 0 : 3);
#else
    EXPECT_EQ(kind, 3);
#endif
}

} // namespace

namespace {

std::atomic<int> theSlowDone{0};

void
slowSlice(void *)
{
    // Longer than the spin of a waiting owner: the owner sleeps.
    sleepMs(30);
    theSlowDone.fetch_add(1);
}

} // namespace

// The countdown a set's owner waits on: it spins, then sleeps until the
// last job reports, or gives up after its timeout.
TEST(UT_ThreadTest, CountdownWakesTheOwnerOnceTheLastJobReports)
{
    UT_ThreadCountdown countdown;
    EXPECT_EQ(countdown.wait(1), 1);  // nothing pending
    countdown.reset(2);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(countdown.wait(20), 0);  // nobody reports: the timeout
    EXPECT_GE(std::chrono::steady_clock::now() - t0,
              std::chrono::milliseconds(15));
    countdown.arrive();
    EXPECT_EQ(countdown.count(), 1);
    std::thread last([&countdown] {
        sleepMs(30);
        countdown.arrive();
    });
    EXPECT_EQ(countdown.wait(10000), 1);
    EXPECT_EQ(countdown.count(), 0);
    last.join();

    // Jobs longer than the spin: the owner sleeps and is woken by the
    // countdown with every job done and every worker idle.
    theSlowDone.store(0);
    UT_ThreadSet set(4, 0);
    static char slices[4];
    set.setJob(slowSlice);
    set.setData(slices, 1);
    for (int round = 1; round <= 3; round++)
    {
        set.startAll();
        EXPECT_EQ(set.wait(1), 0);
        EXPECT_EQ(theSlowDone.load(), 4 * round);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(set.getThread(i)->getState(), UT_THREAD_IDLE);
    }
}

namespace {

// Process processor time (all threads), in milliseconds.
double
handOffCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A slice of the stress rounds: how often it ran, and for how long its job
// keeps the worker (microseconds), so that rounds mix jobs that end while
// the others still spin with jobs that outlast the spin.
struct HandOffSlice
{
    std::atomic<int> hits{0};
    std::atomic<int> busyUs{0};
};

void
handOffJob(void *data)
{
    HandOffSlice *s = static_cast<HandOffSlice *>(data);
    int us = s->busyUs.load();
    if (us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    s->hits.fetch_add(1);
}

} // namespace

// Many rounds at every count, with pauses between some rounds long enough
// that the workers fall asleep, jobs of mixed length, and sets that run one
// job per thread: every slice runs exactly once per round and every round
// comes back.
TEST(UT_ThreadTest, SetStressEveryRoundRunsEachSliceOnce)
{
    const struct
    {
        int count;
        int rounds;
        int gapEvery;   // a pause after every gapEvery-th round (0: none)
        int longEvery;  // a 300 us job in every longEvery-th slice (0: none)
        int mode;
    } cases[] = {
        {1, 2000, 0, 0, UT_THREAD_REUSABLE},
        {2, 2000, 0, 0, UT_THREAD_REUSABLE},
        {3, 1000, 37, 0, UT_THREAD_REUSABLE},
        {5, 500, 0, 3, UT_THREAD_REUSABLE},
        {8, 2000, 0, 0, UT_THREAD_REUSABLE},
        {8, 200, 7, 5, UT_THREAD_REUSABLE},
        {12, 500, 23, 0, UT_THREAD_REUSABLE},
        {4, 100, 0, 0, UT_THREAD_ONCE},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "count " << c.count << " mode " << c.mode);
        std::vector<HandOffSlice> slices(static_cast<size_t>(c.count));
        UT_ThreadSet set(c.count, 0);
        set.setModeAll(c.mode);
        set.setJob(handOffJob);
        set.setData(slices.data(), sizeof(HandOffSlice));
        for (int r = 0; r < c.rounds; r++)
        {
            for (int i = 0; i < c.count; i++)
                slices[size_t(i)].busyUs =
                    c.longEvery && (r + i) % c.longEvery == 0 ? 300 : 0;
            set.startAll();
            ASSERT_EQ(set.wait(1), 0);
            for (int i = 0; i < c.count; i++)
                ASSERT_EQ(slices[size_t(i)].hits.load(), r + 1)
                    << "slice " << i << " round " << r;
            if (c.gapEvery && r % c.gapEvery == 0)
                sleepMs(2);
        }
    }
}

// Workers that went to sleep are all woken for the next round, and one
// worker started on its own wakes the others only to let them sleep again:
// they run nothing.
TEST(UT_ThreadTest, SetSleepingWorkersWakeForARoundAndIdleOnesUseNoProcessor)
{
    const int count = 6;
    std::vector<HandOffSlice> slices(static_cast<size_t>(count));
    UT_ThreadSet set(count, 0);
    set.setJob(handOffJob);
    set.setData(slices.data(), sizeof(HandOffSlice));
    for (int r = 1; r <= 3; r++)
    {
        // Far beyond the spin: every worker sleeps.
        sleepMs(20);
        const auto t0 = std::chrono::steady_clock::now();
        set.startAll();
        ASSERT_EQ(set.wait(1), 0);
        // A lost wake-up shows as the owner's sleep of 100 ms and more.
        EXPECT_LT(std::chrono::steady_clock::now() - t0,
                  std::chrono::milliseconds(90));
        for (int i = 0; i < count; i++)
            ASSERT_EQ(slices[size_t(i)].hits.load(), r) << "slice " << i;
    }

    sleepMs(20);
    UT_Thread *one = set.getThread(2);
    HandOffSlice alone;
    one->start(handOffJob, &alone);
    one->waitForState(UT_THREAD_IDLE);
    EXPECT_EQ(alone.hits.load(), 1);
    for (int i = 0; i < count; i++)
        EXPECT_EQ(slices[size_t(i)].hits.load(), 3) << "slice " << i;

    // Idle beyond the spin, the workers sleep: the process uses next to no
    // processor time while it waits (spinning would use a processor per
    // worker, 6 x 200 ms here).
    sleepMs(20);
    const double cpu0 = handOffCpuMs();
    sleepMs(200);
    EXPECT_LT(handOffCpuMs() - cpu0, 50.0);

    // Suspended while asleep: the round's job waits for the resume. The
    // worker at index 0 has the last slice.
    UT_SystemThread *worker = static_cast<UT_SystemThread *>(set.getThread(0));
    worker->suspend();
    set.startAll();
    sleepMs(20);
    EXPECT_EQ(slices[size_t(count - 1)].hits.load(), 3);
    worker->resume();
    ASSERT_EQ(set.wait(1), 0);
    for (int i = 0; i < count; i++)
        EXPECT_EQ(slices[size_t(i)].hits.load(), 4) << "slice " << i;
    // Destroyed while every worker sleeps: each is woken to end.
    sleepMs(20);
}

// The wake protocol alone: a wake between prepare and sleep ends the sleep
// at once, and a wake reaches every sleeper.
TEST(UT_ThreadTest, WakeBetweenPrepareAndSleepIsNotLost)
{
    UT_ThreadWake wake;
    int ticket = wake.prepare();
    EXPECT_EQ(wake.sleepers(), 1);
    wake.wakeAll();
    const auto t0 = std::chrono::steady_clock::now();
    wake.sleep(ticket, 5000);
    EXPECT_LT(std::chrono::steady_clock::now() - t0,
              std::chrono::milliseconds(1000));
    EXPECT_EQ(wake.sleepers(), 0);

    std::atomic<bool> go(false);
    std::atomic<int> woke(0);
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 3; i++)
        sleepers.emplace_back([&] {
            while (!go.load())
            {
                int t = wake.prepare();
                if (go.load())
                {
                    wake.cancel();
                    break;
                }
                wake.sleep(t, -1);
            }
            woke.fetch_add(1);
        });
    while (wake.sleepers() < 3)
        std::this_thread::yield();
    go = true;
    wake.wakeAll();
    for (auto &t : sleepers)
        t.join();
    EXPECT_EQ(woke.load(), 3);
    EXPECT_EQ(wake.sleepers(), 0);
}
