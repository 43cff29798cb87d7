#include "sys/SYS_Thread.h"

#include <errno.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

long
SYSgetThreadId()
{
    return static_cast<long>(syscall(SYS_gettid));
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
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : static_cast<int>(n);
}
