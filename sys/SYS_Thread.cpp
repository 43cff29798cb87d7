#include "sys/SYS_Thread.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

// The calling thread's id, asked of the system once per thread: the
// program runtime checks its thread before every batch it runs, thousands
// of times a cook. The one thread of a forked child is a thread of its
// own, so the child forgets the id it inherited.
thread_local long theThreadId = 0;

void forgetThreadId()
{
    theThreadId = 0;
}

} // namespace

long
SYSgetThreadId()
{
    static const int forkHook = pthread_atfork(nullptr, nullptr, forgetThreadId);
    (void)forkHook;
    if (!theThreadId)
        theThreadId = static_cast<long>(syscall(SYS_gettid));
    return theThreadId;
}

int
SYSsetThreadPriority(long tid, int level)
{
    // Niceness of the thread, from the idle level up to time-critical.
    static const int theNice[] = {19, 10, 5, 0, -5, -10, -20};
    if (tid <= 0 || level < SYS_PRIORITY_IDLE ||
        level > SYS_PRIORITY_TIME_CRITICAL)
    {
        errno = EINVAL;
        return -1;
    }
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), theNice[level]);
}

int
SYSgetProcessorCount()
{
    // The affinity mask, so that a process confined to a few processors
    // (taskset, a container's cpuset) does not start a worker for each
    // processor of the machine.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        return n < 1 ? 1 : n;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : static_cast<int>(n);
}

int
SYSgetProcessorVendor(char vendor[13])
{
    vendor[0] = '\0';
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return 0;
    memcpy(vendor, &b, 4);
    memcpy(vendor + 4, &d, 4);
    memcpy(vendor + 8, &c, 4);
    vendor[12] = '\0';
    return 1;
#else
    return 0;
#endif
}

int
SYSprocessorHasSSE()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 25)) ? 1 : 0;
#else
    return 0;
#endif
}

// std::atomic<int> is a plain int in memory, which is what the futex
// calls compare and sleep on.
static_assert(sizeof(std::atomic<int>) == sizeof(int),
              "an atomic int must be laid out as an int");

void
SYSsleepOnWord(std::atomic<int> *word, int expected, int timeoutMs)
{
    struct timespec limit;
    struct timespec *until = nullptr;
    if (timeoutMs >= 0)
    {
        limit.tv_sec = timeoutMs / 1000;
        limit.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
        until = &limit;
    }
    // EAGAIN (the word changed), EINTR and ETIMEDOUT all mean: look again.
    syscall(SYS_futex, reinterpret_cast<int *>(word), FUTEX_WAIT_PRIVATE,
            expected, until, nullptr, 0);
}

void
SYSwakeWord(std::atomic<int> *word, int count)
{
    syscall(SYS_futex, reinterpret_cast<int *>(word), FUTEX_WAKE_PRIVATE,
            count < 1 ? INT_MAX : count, nullptr, nullptr, 0);
}
