// Worker threads that run one job after another.
//
// The owner hands a worker a job function and a data pointer; the worker
// runs the job and goes back to waiting for the next one. UT_SystemThread
// is a real thread; UT_InlineThread runs the job on the caller's thread.
// Threads are stopped cooperatively: a stop request ends a worker once its
// current job has returned, never in the middle of one. POSIX threads have
// no safe forced end or pause: a thread killed or frozen mid-job may hold
// a lock or leave half-written data that every other thread then meets.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

typedef void (*UT_ThreadFunc)(void *data);

// The completion of a round of jobs handed to several workers at once: the
// owner sets the count to the number of jobs, each worker counts one down
// once its job has returned and it is idle again, and the owner waits for
// the count to reach zero, spinning a little before it sleeps (a round of
// short jobs then costs no sleep and no wake-up on either side).
class UT_ThreadCountdown
{
public:
    UT_ThreadCountdown() : myCount(0), myWorkers(0) {}
    UT_ThreadCountdown(const UT_ThreadCountdown &) = delete;
    UT_ThreadCountdown &operator=(const UT_ThreadCountdown &) = delete;

    void reset(int count)
    {
        myWorkers = count;
        myCount.store(count);
    }
    int count() const { return myCount.load(); }
    // One job done; the last one wakes a sleeping owner.
    void arrive();
    // Returns 1 once the count is zero or below, 0 when it is not after
    // the spin and one sleep of at most timeoutMs (a job that never
    // reports back cannot hold the owner for longer).
    int wait(int timeoutMs);

private:
    std::atomic<int> myCount;
    int myWorkers; // the count of the last reset: how many threads run
    std::mutex myMutex;
    std::condition_variable myEvent;
};

// Where idle workers sleep once their spin is over. Whatever gives a
// sleeping worker a reason to run (a job, a stop, a resume) is changed
// first and announced with wakeAll after; a worker about to sleep calls
// prepare before its last look for a reason, then sleep with the ticket.
// A wake that comes between the two makes the sleep return at once, so
// none is lost. The workers of a set share one: a round of jobs then wakes
// every sleeping worker with one call, and costs no call at all while the
// workers are still spinning.
class UT_ThreadWake
{
public:
    UT_ThreadWake() : myWord(0), mySleepers(0) {}
    UT_ThreadWake(const UT_ThreadWake &) = delete;
    UT_ThreadWake &operator=(const UT_ThreadWake &) = delete;

    // Counts the caller among the sleepers; returns its ticket.
    int prepare()
    {
        mySleepers.fetch_add(1);
        return myWord.load();
    }
    // Sleeps unless a wake came after prepare (timeoutMs below 0: no
    // limit), then no longer counts the caller.
    void sleep(int ticket, int timeoutMs);
    // No longer counts the caller, without sleeping.
    void cancel() { mySleepers.fetch_sub(1); }
    // Ends every sleep begun before the call.
    void wakeAll();
    int sleepers() const { return mySleepers.load(); }

private:
    std::atomic<int> myWord;
    std::atomic<int> mySleepers;
};

// Thread states and modes.
enum
{
    UT_THREAD_IDLE = 0,
    UT_THREAD_BUSY = 1
};
enum
{
    UT_THREAD_ONCE = 0,     // run one job, then end
    UT_THREAD_REUSABLE = 1, // wait for the next job
    UT_THREAD_SPIN = 2      // reusable; the polling wait spins
};

class UT_Thread
{
public:
    UT_Thread();
    virtual ~UT_Thread();

    UT_Thread(const UT_Thread &) = delete;
    UT_Thread &operator=(const UT_Thread &) = delete;

    // Runs job(data) (on the worker, or at once for the inline form).
    virtual void start(UT_ThreadFunc job, void *data) = 0;
    // Called on the worker before its first job.
    virtual void threadStarted() {}
    virtual void setIdle() { setState(UT_THREAD_IDLE); }
    virtual int getState() const { return myState.load(); }
    virtual int getMode() const { return myMode.load(); }
    // Returns once the state is the wanted one, or at once when no thread
    // can change it any more.
    virtual void waitForState(int state);
    virtual void setMode(int mode) { myMode.store(mode); }
    // Ends the worker once it is idle (or after its current job). An idle
    // worker's mode becomes UT_THREAD_ONCE: a later start runs one job.
    virtual void terminate() = 0;
    // 0 .. 100 (clamped): 0 idle, up to 20 lowest, 40 below normal, 60
    // normal, 80 above normal, 99 highest, 100 time-critical.
    virtual int setPriority(int priority) = 0;
    virtual int suspend() = 0;
    virtual int resume() = 0;
    // With block set, waits for the worker to end; reaps an ended worker.
    // 1 while a worker exists, else 0.
    virtual int wait(int block) = 0;
    virtual int isRunning() { return wait(0); }
    virtual void setState(int state) { myState.store(state); }

    // The system level (SYS_PRIORITY_...) of a priority 0 .. 100 (clamped).
    static int priorityLevel(int priority);

protected:
    std::atomic<int> myState;
    std::atomic<int> myMode;
    UT_ThreadFunc myJob;
    void *myData;
};

// A real worker thread.
class UT_SystemThread : public UT_Thread
{
public:
    explicit UT_SystemThread(int mode = UT_THREAD_REUSABLE);
    // Stops the worker (after its current job) and waits for it.
    ~UT_SystemThread() override;

    // Waits for the previous job to finish, then hands the worker the new
    // one, starting the worker when there is none.
    void start(UT_ThreadFunc job, void *data) override;
    void waitForState(int state) override;
    void terminate() override;
    int setPriority(int priority) override;
    // A suspended worker takes no new job until it is resumed; the job it
    // is running is not interrupted.
    int suspend() override;
    int resume() override;
    int wait(int block) override;
    int isRunning() override;
    void setState(int state) override;

    int isSuspended() const;

    // start without the wake-up: a set hands a round of jobs to all its
    // workers this way, then wakes them all at once through their shared
    // UT_ThreadWake. With wake set it is start.
    void handOver(UT_ThreadFunc job, void *data, bool wake);

    // start for a job that runs until its owner tells it to stop (a
    // reader, a device loop), which the caller's thread could never return
    // from: when no thread can be made the job does not run at all and 0
    // is returned (start runs it on the caller's thread then); 1 once a
    // worker has it.
    int startOnThread(UT_ThreadFunc job, void *data);

    // For the workers of a set, before the first job: the countdown this
    // worker counts down after each job (or null), the wake it sleeps on
    // (null: its own) and how many threads spin for the set's work (the
    // workers and their owner).
    void share(UT_ThreadCountdown *countdown, UT_ThreadWake *wake,
               int threads)
    {
        myCountdown = countdown;
        myWake = wake ? wake : &myOwnWake;
        myThreads = threads;
    }

private:
    // handOver; without a thread to be had the job runs on the caller's
    // thread when inlineWithoutThread is set, else not at all. 1 when the
    // job ran or a worker has it, 0 when it did not run.
    int hand(UT_ThreadFunc job, void *data, bool wake,
             bool inlineWithoutThread);
    void body();
    // Waits for the next job (true) or for the end of the loop (false).
    bool nextJob(UT_ThreadFunc &job, void *&data);
    // Reaps a worker whose body has ended; call with myMutex not held.
    void reap();

    mutable std::mutex myMutex;
    std::condition_variable myEvent;
    std::thread myThread;
    std::atomic<bool> myHaveThread;
    bool myFinished;     // the body has left its loop
    bool myExited;       // the body has returned
    std::atomic<bool> myStop; // the body leaves at its next wait
    bool mySuspended;
    int myLevel;         // requested SYS_PRIORITY_ level, -1 for none
    long myTid;          // the worker's system id, 0 until it runs
    UT_ThreadCountdown *myCountdown;
    UT_ThreadWake myOwnWake;
    UT_ThreadWake *myWake; // where the idle worker sleeps
    int myThreads;         // threads that spin for this worker's work
};

// Runs each job on the caller's thread.
class UT_InlineThread : public UT_Thread
{
public:
    UT_InlineThread();

    void start(UT_ThreadFunc job, void *data) override;
    void terminate() override {}
    int setPriority(int) override { return 0; }
    int suspend() override { return 0; }
    int resume() override { return 0; }
    int wait(int) override { return 0; }
};

// Number of processors, read once.
int UTgetNumProcessors();
// 0 for a non-zero argument; otherwise the number of processors, read anew.
int UTgetNumProcessors(int argument);

// Starts function(argument) on a new detached thread. Returns a positive
// handle, or -1 when no thread could be made. The stack size is ignored.
long UTbeginThread(UT_ThreadFunc function, unsigned stackSize,
                   void *argument);

// The system's id of the calling thread: a thread that must stay the only
// one to use something compares it with the id of the first user.
long UTgetThreadId();

// Processor kind and features: kind 0 for an Intel processor, else 3;
// bit 0 of features for the streaming SIMD extensions. KELVO_DISABLE_CPUID
// skips the vendor query, KELVO_DISABLE_XMMX the feature test.
void UTgetProcessorFeatures(int *kind, int *features);
