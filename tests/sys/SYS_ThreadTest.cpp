#include "sys/SYS_Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <thread>

namespace {

// A thread confined to one processor (as taskset or a cpuset confines a
// process) is told of one, so thread sets are not sized for the machine.
TEST(SYS_ThreadTest, ProcessorCountFollowsTheAffinity)
{
    EXPECT_GE(SYSgetProcessorCount(), 1);
    int confined = 0;
    std::thread t([&confined] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &set);
        if (pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0)
            confined = SYSgetProcessorCount();
        else
            confined = -1;
    });
    t.join();
    if (confined < 0)
        GTEST_SKIP() << "affinity cannot be set here";
    EXPECT_EQ(confined, 1);
}

} // namespace
