// The pool of large image buffers. Freed blocks of at least the minimum
// pooled size are kept and handed out again to later requests of a similar
// size instead of going back to the system; smaller requests go straight to
// the C library. One pool per process, created on first use; a pool object
// has no lock of its own, and the process's pool is used through the
// UTpool* calls below, which take turns, so cooks on any thread share it.
//
// Environment: UT_MAXFREE (kept free blocks, default 1), UT_MINSIZE
// (default 40000 bytes), UT_PCTEXCESS (default 0.1), UT_LOGFILE (a trace of
// every pool call), UT_MEMORY_DEBUG.
#pragma once

#include <cstddef>
#include <cstdio>

class UT_PtrList;

class UT_MemoryPool {
public:
    UT_MemoryPool();
    ~UT_MemoryPool();

    UT_MemoryPool(const UT_MemoryPool &) = delete;
    UT_MemoryPool &operator=(const UT_MemoryPool &) = delete;

    void *allocate(size_t size);
    void *reallocate(void *ptr, size_t size);
    void free(void *ptr);

    // Writes every block record to the log stream.
    void dumpLog();

    // Counters for inspection.
    int getFreeCount() const { return myFreeCount; }
    int getBlockCount() const;

private:
    struct Block;
    void readSettings();
    Block *findBlock(const void *ptr) const;

    UT_PtrList *myBlocks;
    int myFreeCount;
    bool mySettingsRead;
    short myMaxFree;
    size_t myMinSize;
    double myExcess;
    FILE *myLog;
};

UT_MemoryPool *UTgetMemoryPool();

void *UTpoolMalloc(size_t size);
void *UTpoolRealloc(void *ptr, size_t size);
void UTpoolFree(void *ptr);
