/*
 * Puts counting forwarders in front of glibc's allocator for the whole program. malloc, calloc and
 * realloc ask counts() first, book the request with count() if it agrees, then pass it on; free
 * only forwards. The globals are the switches and results that a test sets and reads around the
 * code it measures.
 */
#include "tests/support/KvAllocCounter.h"

#include <cstddef>
#include <cstdlib>

namespace kvtest {

volatile bool allocationCounting = false;
volatile long allocationCount = 0;
volatile unsigned long allocationLargest = 0;
volatile bool allocationThreadOnly = false;

namespace {
// Plain data of the program itself: reading it allocates nothing.
thread_local bool theCountedThread = false;
} // namespace

void countThisThread(bool on) { theCountedThread = on; }

bool allocationCounterWorks()
{
    allocationCount = 0;
    allocationCounting = true;
    // The volatile pointer keeps the compiler from removing the unused malloc and free pair, which
    // would leave the count at 0.
    void *volatile probe = std::malloc(16);
    std::free(probe);
    allocationCounting = false;
    const bool works = allocationCount == 1;
    allocationCount = 0;
    return works;
}

[[maybe_unused]] static inline bool counts()
{
    return allocationCounting && (!allocationThreadOnly || theCountedThread);
}

// Counts one heap call of size bytes.
[[maybe_unused]] static inline void count(size_t size)
{
    allocationCount++;
    if (size > allocationLargest)
        allocationLargest = size;
}

} // namespace kvtest

#ifndef KV_NO_MALLOC_COUNT
extern "C" {
// glibc's own entry points; calling malloc from the replacement would recurse without end.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void __libc_free(void *p);

void *
malloc(size_t size)
{
    if (kvtest::counts())
        kvtest::count(size);
    return __libc_malloc(size);
}

void *
calloc(size_t count, size_t size)
{
    if (kvtest::counts())
        kvtest::count(count * size);
    return __libc_calloc(count, size);
}

void *
realloc(void *p, size_t size)
{
    if (kvtest::counts())
        kvtest::count(size);
    return __libc_realloc(p, size);
}

void
free(void *p)
{
    __libc_free(p);
}
}
#endif
