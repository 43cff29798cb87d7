#include "sys/SYS_AddressRange.h"

#include <cstdint>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

void *
SYSreserveAddressRange(size_t bytes, size_t align)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    if (!bytes || !align || (align & (align - 1)) || align % page || bytes % page ||
        bytes > SIZE_MAX - align)
        return nullptr;
    // More than asked, so that an aligned start lies in it; the ends past
    // the aligned range are given back.
    const size_t span = bytes + align;
    void *p = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = (a + align - 1) & ~uintptr_t(align - 1);
    if (start > a)
        munmap(p, start - a);
    const uintptr_t end = start + bytes;
    if (a + span > end)
        munmap(reinterpret_cast<void *>(end), a + span - end);
    return reinterpret_cast<void *>(start);
}

bool
SYScommitAddressRange(void *p, size_t bytes)
{
    // The piece's pages stay the range's: a failure leaves it reserved as
    // it was. Pages given back before read as zero again.
    return mprotect(p, bytes, PROT_READ | PROT_WRITE) == 0;
}

void
SYSadviseHugePages(void *p, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

void
SYSdecommitAddressRange(void *p, size_t bytes)
{
    madvise(p, bytes, MADV_DONTNEED);
    mprotect(p, bytes, PROT_NONE);
}

size_t
SYSaddressSpaceLimit()
{
    struct rlimit r;
    if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY ||
        r.rlim_cur > SIZE_MAX)
        return SIZE_MAX;
    return size_t(r.rlim_cur);
}
