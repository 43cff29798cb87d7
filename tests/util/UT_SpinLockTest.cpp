#include "util/UT_SpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

void
sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits for flag to become true, giving up after about the given number of
// 1 ms naps (a bound on a hang, not a measure of speed).
bool
waitFor(const std::atomic<bool> &flag, int naps)
{
    for (int i = 0; i < naps && !flag.load(); ++i)
        sleepMs(1);
    return flag.load();
}

// Runs threads that each do rounds of lock / non-atomic increment /
// unlock; the total shows whether any two were inside at once.
long
hammer(int threads, int rounds, const std::function<void()> &lock,
       const std::function<void()> &unlock)
{
    long counter = 0;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&]() {
            for (int i = 0; i < rounds; ++i)
            {
                lock();
                long v = counter;
                if ((i & 15) == 0)
                    std::this_thread::yield(); // widen the window
                counter = v + 1;
                unlock();
            }
        });
    for (std::thread &th : pool)
        th.join();
    return counter;
}

} // namespace

TEST(UT_SpinLockTest, EveryLockFormExcludesOtherThreads)
{
    UT_SpinLock yielding(UT_SpinLock::YIELD);
    EXPECT_EQ(4L * 20000,
              hammer(4, 20000, [&] { yielding.lock(); },
                     [&] { yielding.unlock(); }));
    EXPECT_EQ(0, yielding.isLocked());

    UT_SpinLock sleeping(UT_SpinLock::SLEEP);
    EXPECT_EQ(3L * 100, hammer(3, 100, [&] { sleeping.lock(); },
                               [&] { sleeping.unlock(); }));

    UT_LockWord word(0);
    EXPECT_EQ(4L * 20000, hammer(4, 20000, [&] { UTlockWord(&word); },
                                 [&] { UTunlockWord(&word); }));
    EXPECT_EQ(0, word.load());
    EXPECT_EQ(4L * 5000, hammer(4, 5000, [&] { UTlockWordPolite(&word); },
                                [&] { UTunlockWord(&word); }));
    EXPECT_EQ(4L * 5000, hammer(4, 5000,
                                [&] {
                                    while (!UTlockWordTries(&word, 3))
                                        std::this_thread::yield();
                                },
                                [&] { UTunlockWord(&word); }));
}

TEST(UT_SpinLockTest, PlainWordOperations)
{
    UT_LockWord word(1);
    UTinitLockWord(&word);
    EXPECT_EQ(0, word.load());

    // n <= 0 gives 0 at once and leaves a free word alone.
    EXPECT_EQ(0, UTlockWordTries(&word, 0));
    EXPECT_EQ(0, word.load());

    EXPECT_EQ(1, UTlockWordTries(&word, 1));
    EXPECT_EQ(1, word.load());
    EXPECT_EQ(0, UTlockWordTries(&word, 3));
    EXPECT_EQ(0, UTtryLockWord(&word));
    EXPECT_EQ(1, word.load());

    UTunlockWord(&word);
    EXPECT_EQ(1, UTtryLockWord(&word));
    EXPECT_EQ(0, UTtryLockWord(&word));
}

TEST(UT_SpinLockTest, HeldLockKeepsWaiterUntilUnlock)
{
    const int modes[] = {UT_SpinLock::SLEEP, UT_SpinLock::YIELD};
    for (int mode : modes)
    {
        UT_SpinLock lock(mode);
        lock.lock();
        std::atomic<bool> entered(false);
        std::thread waiter([&] {
            lock.lock();
            entered = true;
            lock.unlock();
        });
        sleepMs(50);
        EXPECT_FALSE(entered.load()) << "mode " << mode;
        lock.unlock();
        EXPECT_TRUE(waitFor(entered, 5000)) << "mode " << mode;
        waiter.join();
        EXPECT_EQ(0, lock.isLocked());
    }

    // Any thread may unlock: no owner is checked.
    UT_SpinLock lock(UT_SpinLock::YIELD);
    lock.lock();
    std::thread other([&] { lock.unlock(); });
    other.join();
    EXPECT_EQ(0, lock.isLocked());
}

TEST(UT_SpinLockTest, WakeupModeWaitsForAnotherThreadsUnlock)
{
    UT_SpinLock wake(UT_SpinLock::WAKEUP);
    EXPECT_EQ(UT_SpinLock::WAKEUP, wake.getMode());

    // An unlock before anybody waits is not remembered.
    wake.unlock();

    for (int round = 0; round < 3; ++round)
    {
        std::atomic<bool> woke(false);
        std::thread waiter([&] {
            wake.lock();
            woke = true;
        });
        // The waiter has taken the word once it shows locked (a loaded
        // machine may start the thread late: an unlock before it waits
        // would not be remembered); it then stays asleep.
        for (int ms = 0; ms < 5000 && !wake.isLocked(); ms++)
            sleepMs(1);
        sleepMs(40);
        EXPECT_FALSE(woke.load()) << "round " << round;
        EXPECT_EQ(1, wake.isLocked());
        wake.unlock();
        bool ok = waitFor(woke, 5000);
        EXPECT_TRUE(ok) << "round " << round;
        if (!ok)
            wake.unlock();
        waiter.join();
        // The waiter returns with the word free.
        EXPECT_EQ(0, wake.isLocked());
    }
}
