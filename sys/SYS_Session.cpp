#include "sys/SYS_Session.h"

#include <pwd.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<unsigned> theChangeDirCount{0};
}

int
SYSchangeDir(const char *path)
{
    if (!path || !*path)
        return -1;
    // Counted even when it fails: a failed change may have happened half
    // way on some systems, and a spare count costs only a new lookup.
    theChangeDirCount.fetch_add(1, std::memory_order_relaxed);
    return chdir(path) == 0 ? 0 : -1;
}

unsigned
SYSgetChangeDirCount()
{
    return theChangeDirCount.load(std::memory_order_relaxed);
}

int
SYSisInteractiveInput()
{
    return isatty(0) ? 1 : 0;
}

int
SYSgetPasswdHome(char *buf, size_t size)
{
    if (!buf || size == 0)
        return -1;
    struct passwd pw;
    struct passwd *result = 0;
    char scratch[4096];
    if (getpwuid_r(getuid(), &pw, scratch, sizeof(scratch), &result) != 0 ||
        !result || !result->pw_dir || !*result->pw_dir)
        return -1;
    size_t n = strlen(result->pw_dir);
    if (n + 1 > size)
        return -1;
    memcpy(buf, result->pw_dir, n + 1);
    return 0;
}

long long
SYSgetProcessorTimeMs()
{
    struct timespec ts;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0)
        return (long long)clock() * 1000 / CLOCKS_PER_SEC;
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}
