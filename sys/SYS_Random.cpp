/*
 * Gets random bytes by a system call, or from the device file when that call fails, and builds a
 * hash key from them. When both sources fail, the key is chained together from clocks, the process
 * id and addresses, so SYSrandomHashKey has no failure to report.
 */
#include "sys/SYS_Random.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

namespace {

bool fromGetrandom(unsigned char *out, size_t count)
{
    size_t got = 0;
    while (got < count) {
        // A call may deliver fewer bytes than asked, so each round asks for the rest: 10 of 16
        // leaves 6, to go at out + 10.
        const ssize_t n = getrandom(out + got, count - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

bool fromUrandom(unsigned char *out, size_t count)
{
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t got = 0;
    while (got < count) {
        const ssize_t n = read(fd, out + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    return got == count;
}

// The finaliser of splitmix64: spreads every input bit over the result.
uint64_t mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

uint64_t clockNs(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

} // namespace

bool SYSrandomBytes(void *out, size_t count)
{
    unsigned char *p = static_cast<unsigned char *>(out);
    // The second source starts again at p, overwriting what a failed first one left.
    return fromGetrandom(p, count) || fromUrandom(p, count);
}

void SYSrandomHashKey(uint64_t key[2])
{
    if (SYSrandomBytes(key, 2 * sizeof(uint64_t)))
        return;
    // Only its address is used, as input to the mix.
    int local = 0;
    uint64_t s = mix(clockNs(CLOCK_REALTIME));
    s = mix(s ^ clockNs(CLOCK_MONOTONIC));
    s = mix(s ^ uint64_t(getpid()));
    s = mix(s ^ uint64_t(reinterpret_cast<uintptr_t>(&local)));
    key[0] = s;
    key[1] = mix(s ^ uint64_t(reinterpret_cast<uintptr_t>(&SYSrandomHashKey)) ^
                 clockNs(CLOCK_PROCESS_CPUTIME_ID));
}
