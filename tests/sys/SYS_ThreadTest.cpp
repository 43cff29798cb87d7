#include "sys/SYS_Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Every thread has its own id, the system's, also when it asks again and
// in the one thread of a forked child, which inherits the parent's memory.
TEST(SYS_ThreadTest, ThreadIdIsTheSystemsForEveryThread)
{
    const long mine = SYSgetThreadId();
    EXPECT_EQ(mine, static_cast<long>(syscall(SYS_gettid)));
    EXPECT_EQ(SYSgetThreadId(), mine);
    long other = 0, otherTold = 0;
    std::thread t([&] {
        other = SYSgetThreadId();
        otherTold = static_cast<long>(syscall(SYS_gettid));
    });
    t.join();
    EXPECT_EQ(other, otherTold);
    EXPECT_NE(other, mine);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(SYSgetThreadId() == static_cast<long>(getpid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child reads its parent's thread id";
}

} // namespace
