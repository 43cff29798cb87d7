#include "util/UT_ThreadSet.h"

#include <stdint.h>
#include <stdlib.h>

UT_ThreadSet::UT_ThreadSet(int count, int inlineWhenSingle)
    : myCount(count < 1 ? UTgetNumProcessors() : count), myCounted(0),
      myThreads(nullptr),
      myJob(nullptr), myBase(nullptr), myStride(0)
{
    myThreads = static_cast<UT_Thread **>(
        calloc(static_cast<size_t>(myCount), sizeof(UT_Thread *)));
    if (!myThreads)
    {
        myCount = 0;
        return;
    }
    if (myCount == 1 && inlineWhenSingle)
    {
        myThreads[0] = new UT_InlineThread;
        return;
    }
    for (int i = myCount - 1; i >= 0; i--)
    {
        UT_SystemThread *thread = new UT_SystemThread(UT_THREAD_REUSABLE);
        thread->share(&myCountdown, &myWake, myCount + 1);
        myThreads[i] = thread;
    }
    myCounted = myCount;
}

UT_ThreadSet::~UT_ThreadSet()
{
    for (int i = myCount - 1; i >= 0; i--)
        delete myThreads[i];
    free(myThreads);
}

void
UT_ThreadSet::startAll()
{
    if (!myJob)
        return;
    // Plain address arithmetic: the base may be null and the slices are
    // only handed on, never touched here.
    uintptr_t data = reinterpret_cast<uintptr_t>(myBase);
    myCountdown.reset(myCounted);
    // Every system worker gets its job first; one wake-up then reaches all
    // that sleep (and costs nothing while they still spin from the last
    // round). The inline worker runs its job right here.
    for (int i = myCount - 1; i >= 0; i--)
    {
        void *slice = reinterpret_cast<void *>(data);
        if (myCounted)
            static_cast<UT_SystemThread *>(myThreads[i])
                ->handOver(myJob, slice, false);
        else
            myThreads[i]->start(myJob, slice);
        data += static_cast<uintptr_t>(myStride);
    }
    if (myCounted)
        myWake.wakeAll();
}

int
UT_ThreadSet::wait(int block)
{
    if (block)
    {
        // The countdown wakes the owner once for the whole round; the
        // look at every worker after it settles what the countdown cannot
        // see (a worker that ended or a job handed over outside a round).
        myCountdown.wait(100);
        for (int i = myCount - 1; i >= 0; i--)
            myThreads[i]->waitForState(UT_THREAD_IDLE);
        return 0;
    }
    int any = 0;
    for (int i = myCount - 1; i >= 0; i--)
        if (myThreads[i]->wait(0))
            any = 1;
    return any;
}

void
UT_ThreadSet::setModeAll(int mode)
{
    for (int i = 0; i < myCount; i++)
        myThreads[i]->setMode(mode);
}

UT_Thread *
UT_ThreadSet::getThread(int i) const
{
    if (i < 0 || i >= myCount)
        return nullptr;
    return myThreads[i];
}
