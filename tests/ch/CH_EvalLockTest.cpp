#include "ch/CH_EvalLock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A thread that holds the lock takes it again without waiting (an
// expression reading another channel), and lets it go only at the last
// release: another thread then gets its turn.
TEST(CH_EvalLockTest, NestsOnItsThreadAndExcludesOthers)
{
    CH_EvalLock lock;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; i++) {
            lock.lock();
            lock.lock();
            const long seen = counter;
            lock.unlock();
            counter = seen + 1;  // still held: the outer turn
            lock.unlock();
        }
    };
    std::thread other(work);
    work();
    other.join();
    EXPECT_EQ(counter, 40000);
}

} // namespace
