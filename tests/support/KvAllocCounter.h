// Counting heap calls, for tests that show a warm path allocates nothing.
// A test program that includes this header links the counter, which
// replaces the C library's malloc, calloc and realloc for the whole program
// with forwarders that count while allocationCounting is set. Sanitizer
// builds own those functions: there nothing is replaced and
// KV_NO_MALLOC_COUNT is defined, so the tests skip.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define KV_NO_MALLOC_COUNT 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_NO_MALLOC_COUNT 1
#endif

namespace kvtest {

// Volatile: the compiler takes malloc for a function that reads no
// program state, and would otherwise drop a store around it.
extern volatile bool allocationCounting;
extern volatile long allocationCount;
// The largest single request counted since it was last set to 0 (a reader
// that sizes a buffer by what a file claims shows here).
extern volatile unsigned long allocationLargest;
// Set: only the calls of threads that called countThisThread(true) count
// (a warm cook is measured while device threads of the nodes run on).
extern volatile bool allocationThreadOnly;
void countThisThread(bool on);
// Whether the counter sees heap calls at all: one malloc while counting is
// counted once (the counting state is left off and the count at 0).
bool allocationCounterWorks();

// The heap calls of this thread while run() runs (other threads' calls
// not counted); 0 where nothing is counted (KV_NO_MALLOC_COUNT), run()
// running all the same.
template <class Run>
long threadHeapCalls(Run &&run)
{
#ifdef KV_NO_MALLOC_COUNT
    run();
    return 0;
#else
    allocationCount = 0;
    allocationThreadOnly = true;
    countThisThread(true);
    allocationCounting = true;
    run();
    allocationCounting = false;
    countThisThread(false);
    allocationThreadOnly = false;
    return allocationCount;
#endif
}

} // namespace kvtest
