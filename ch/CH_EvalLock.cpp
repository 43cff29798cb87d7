#include "ch/CH_EvalLock.h"

#include <thread>

namespace {

// A mark per thread: its address tells the threads apart.
thread_local char theThreadMark;

} // namespace

void
CH_EvalLock::lock()
{
    const void *me = &theThreadMark;
    if (myOwner.load(std::memory_order_relaxed) == me) {
        ++myDepth;
        return;
    }
    // A few tries before giving the processor away: an evaluation is
    // usually short.
    for (int tries = 0; myTaken.exchange(true, std::memory_order_acquire);
         ++tries) {
        if (tries >= 64)
            std::this_thread::yield();
    }
    myOwner.store(me, std::memory_order_relaxed);
    myDepth = 1;
}

void
CH_EvalLock::unlock()
{
    if (--myDepth > 0)
        return;
    myOwner.store(nullptr, std::memory_order_relaxed);
    myTaken.store(false, std::memory_order_release);
}

CH_EvalLock &
CHevalLock()
{
    static CH_EvalLock theLock;
    return theLock;
}
