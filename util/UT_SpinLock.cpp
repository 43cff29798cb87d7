#include "util/UT_SpinLock.h"

#include "sys/SYS_Time.h"

namespace {

inline int32_t
exchange(UT_LockWord *word)
{
    return word->exchange(1, std::memory_order_acquire);
}

inline void
cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

UT_SpinLock::UT_SpinLock(int mode)
    : myMode(mode), myWord(new UT_LockWord(0))
{
}

UT_SpinLock::~UT_SpinLock()
{
    delete myWord;
}

void
UT_SpinLock::lock()
{
    int pause = myMode == SLEEP ? 10 : 0;
    while (exchange(myWord) != 0)
        SYSsleepMs(pause);

    if (myMode == WAKEUP)
    {
        // The word is now marked as ours; the next time it can be taken,
        // some other thread has called unlock(): that is the wake-up.
        while (exchange(myWord) != 0)
            SYSsleepMs(10);
        myWord->store(0, std::memory_order_release);
    }
}

void
UT_SpinLock::unlock()
{
    myWord->store(0, std::memory_order_release);
}

int
UT_SpinLock::isLocked() const
{
    return myWord->load(std::memory_order_relaxed) ? 1 : 0;
}

void
UTlockWord(UT_LockWord *word)
{
    while (exchange(word) != 0)
        cpuRelax();
}

int
UTtryLockWord(UT_LockWord *word)
{
    return exchange(word) == 0 ? 1 : 0;
}

int
UTlockWordTries(UT_LockWord *word, int n)
{
    for (int i = 0; i < n; ++i)
    {
        if (exchange(word) == 0)
            return 1;
        cpuRelax();
    }
    return 0;
}

void
UTlockWordPolite(UT_LockWord *word)
{
    for (int i = 0; i < 500; ++i)
    {
        if (exchange(word) == 0)
            return;
        cpuRelax();
    }
    if (exchange(word) == 0)
        return;
    for (;;)
    {
        SYSsleepMs(1);
        if (exchange(word) == 0)
            return;
    }
}

void
UTunlockWord(UT_LockWord *word)
{
    word->store(0, std::memory_order_release);
}

void
UTinitLockWord(UT_LockWord *word)
{
    word->store(0, std::memory_order_release);
}
