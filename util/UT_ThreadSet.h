// A set of workers that runs one job over consecutive slices of a block.
#pragma once

#include "util/UT_Thread.h"

class UT_ThreadSet
{
public:
    // count below 1 means one worker per processor; a count of 1 with
    // inlineWhenSingle set runs jobs on the caller's thread.
    UT_ThreadSet(int count, int inlineWhenSingle);
    // Stops and deletes the workers, last to first.
    ~UT_ThreadSet();

    UT_ThreadSet(const UT_ThreadSet &) = delete;
    UT_ThreadSet &operator=(const UT_ThreadSet &) = delete;

    // What startAll runs: job(base + k * stride) on the worker at index
    // count - 1 - k.
    void setJob(UT_ThreadFunc job) { myJob = job; }
    void setData(void *base, long stride)
    {
        myBase = static_cast<char *>(base);
        myStride = stride;
    }

    // Starts the job on every worker, last index first. Nothing without a
    // job.
    void startAll();

    // With block set, waits until every worker is idle and returns 0;
    // without, 1 when any worker thread still exists, else 0.
    int wait(int block);

    void setModeAll(int mode);

    // The worker at i, null outside 0 .. count - 1.
    UT_Thread *getThread(int i) const;
    int getCount() const { return myCount; }

private:
    int myCount;
    int myCounted;  // system workers, which count the countdown down
    UT_ThreadCountdown myCountdown;
    UT_ThreadWake myWake; // where the idle system workers sleep
    UT_Thread **myThreads;
    UT_ThreadFunc myJob;
    char *myBase;
    long myStride;
};
