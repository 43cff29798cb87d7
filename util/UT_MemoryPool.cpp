/*
 * Hands out buffers from a list of block records, each with a malloc'ed block, its size and an
 * in-use flag. A request of at least the minimum size first looks for a suitable free block;
 * failing that, it adds a record or frees the oldest free block and takes over its record. Giving
 * back a recorded block only marks it free, while pointers without a record go to the C library.
 * The first allocate, reallocate or free reads the environment, and the UTpool* functions hold one
 * mutex for the whole call.
 */
#include "util/UT_MemoryPool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "util/UT_Diagnostic.h"
#include "util/UT_PtrList.h"
#include "sys/SYS_Env.h"
#include "sys/SYS_File.h"

struct UT_MemoryPool::Block {
    short inUse;
    size_t size;
    void *block;
    // Counts the allocations that found no suitable block while this one was free; the block with
    // the highest count is given up first. Handing a block out again doesn't reset it.
    int age;
};

namespace {

unsigned long long addr(const void *p)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

UT_MemoryPool::UT_MemoryPool()
    : myBlocks(new UT_PtrList), myFreeCount(0), mySettingsRead(false),
      myMaxFree(1), myMinSize(40000), myExcess(0.1), myLog(0)
{
}

UT_MemoryPool::~UT_MemoryPool()
{
    // Frees the blocks still in use too, so no pooled pointer may be used after this.
    for (unsigned i = 0; i < myBlocks->count(); i++) {
        Block *b = static_cast<Block *>((*myBlocks)[i]);
        std::free(b->block);
        delete b;
    }
    delete myBlocks;
    if (myLog)
        std::fclose(myLog);
}

void UT_MemoryPool::readSettings()
{
    if (mySettingsRead)
        return;
    mySettingsRead = true;
    if (SYSgetEnv("UT_MEMORY_DEBUG"))
        UTprintError("ut_memory: Turning on mallopt debug\n");
    if (const char *v = SYSgetEnv("UT_MAXFREE")) {
        long n = std::strtol(v, 0, 10);
        // Clamped to the range of short: 40000 becomes 32767, and a negative value becomes 0.
        myMaxFree = short(n < 0 ? 0 : (n > 32767 ? 32767 : n));
    }
    if (const char *v = SYSgetEnv("UT_MINSIZE")) {
        long long n = std::strtoll(v, 0, 10);
        myMinSize = n < 0 ? 0 : size_t(n);
    }
    // The setting is the percentage of a block that may go unused: 90 gives 0.1, so a block may be
    // ten times the request; 50 gives 0.5, so at most twice.
    if (const char *v = SYSgetEnv("UT_PCTEXCESS"))
        myExcess = 1.0 - std::atof(v) * 0.01;
    if (const char *v = SYSgetEnv("UT_LOGFILE")) {
        myLog = SYSdataFileStdio(
            SYSopenDataFile(v, SYS_DATA_WRITE | SYS_DATA_ANY_KIND),
            SYS_DATA_WRITE);
        if (myLog) {
            std::setvbuf(myLog, 0, _IONBF, 0);
            std::fprintf(myLog, "maxFree=%d, minSize=%d, pctExcess=%f\n",
                         int(myMaxFree), int(myMinSize), myExcess);
        }
    }
}

int UT_MemoryPool::getBlockCount() const { return int(myBlocks->count()); }

UT_MemoryPool::Block *UT_MemoryPool::findBlock(const void *ptr) const
{
    for (unsigned i = 0; i < myBlocks->count(); i++) {
        Block *b = static_cast<Block *>((*myBlocks)[i]);
        if (b->block == ptr)
            return b;
    }
    return 0;
}

void *UT_MemoryPool::allocate(size_t size)
{
    readSettings();
    if (size < myMinSize) {
        void *p = std::malloc(size);
        if (myLog)
            std::fprintf(myLog, "Direct allocation for %llu bytes %llxx\n",
                         (unsigned long long)size, addr(p));
        return p;
    }

    // A free block at least as large as the request and at most
    // 1 / excess times larger: an exact fit wins, else the largest.
    Block *chosen = 0;
    for (unsigned i = 0; i < myBlocks->count(); i++) {
        Block *b = static_cast<Block *>((*myBlocks)[i]);
        // With myExcess at 0.1, a request for 50000 bytes accepts blocks of 50000 to 500000 bytes.
        if (b->inUse || b->size < size || double(b->size) * myExcess > double(size))
            continue;
        // The unsigned subtraction wraps for larger blocks. With a 64-bit size_t and a request of
        // 50000, a block of 60000 gives 2^64 - 10000 and one of 90000 gives 2^64 - 40000, so 90000
        // wins; an exact fit gives 0 and beats both.
        if (!chosen || size_t(size - b->size) < size_t(size - chosen->size))
            chosen = b;
    }
    if (chosen) {
        chosen->inUse = 1;
        myFreeCount--;
        if (myLog)
            std::fprintf(myLog, "Reuse %llx: wanted %llu, got %llu\n",
                         addr(chosen->block), (unsigned long long)size,
                         (unsigned long long)chosen->size);
        return chosen->block;
    }

    Block *oldest = 0;
    int freeCount = 0;
    for (unsigned i = 0; i < myBlocks->count(); i++) {
        Block *b = static_cast<Block *>((*myBlocks)[i]);
        if (b->inUse)
            continue;
        b->age++;
        freeCount++;
        if (!oldest || b->age > oldest->age)
            oldest = b;
    }
    Block *rec;
    // The limit is applied here, not in free. With myMaxFree at 1 and one unsuitable free block,
    // that block is replaced; with none free, a record is added even at a limit of 0.
    if (!oldest || freeCount < myMaxFree) {
        rec = new Block;
        rec->block = 0;
        myBlocks->append(rec);
        if (myLog)
            std::fprintf(myLog, "Allocate fresh block: size %llu\n",
                         (unsigned long long)size);
    } else {
        rec = oldest;
        if (myLog)
            std::fprintf(myLog, "Release block %llx: size %llu\n",
                         addr(rec->block), (unsigned long long)rec->size);
        // Freed before the new malloc, so that its memory can serve the new request.
        std::free(rec->block);
        rec->block = 0;
        myFreeCount--;
    }
    rec->block = std::malloc(size);
    rec->size = rec->block ? size : 0;
    // A failed allocation leaves a free, empty record that nothing matches.
    rec->inUse = rec->block ? 1 : 0;
    rec->age = 0;
    if (!rec->block)
        myFreeCount++;
    if (myLog)
        std::fprintf(myLog, "New malloc: %llx %llu bytes\n", addr(rec->block),
                     (unsigned long long)size);
    return rec->block;
}

void UT_MemoryPool::free(void *ptr)
{
    readSettings();
    if (!ptr)
        return;
    // Null has been turned away by now: a record whose allocation failed holds a null block and
    // would match it.
    Block *b = findBlock(ptr);
    if (b && b->inUse) {
        b->inUse = 0;
        myFreeCount++;
        if (myLog)
            std::fprintf(myLog, "Got back %llxx, %llu bytes\n", addr(ptr),
                         (unsigned long long)b->size);
        return;
    }
    if (b) {
        // Freeing a block twice: it is already in the pool.
        return;
    }
    if (myLog)
        std::fprintf(myLog, "Free unknown ptr: %llxx\n", addr(ptr));
    // The std:: is needed, as plain free would call this method again.
    std::free(ptr);
}

void *UT_MemoryPool::reallocate(void *ptr, size_t size)
{
    readSettings();
    // Taken before any reallocation so the log never touches a freed
    // pointer.
    const unsigned long long old = addr(ptr);
    Block *b = ptr ? findBlock(ptr) : 0;
    if (b && !b->inUse) {
        // A block already given back: resizing it would hand the same
        // memory out twice.
        return 0;
    }
    // A null ptr comes here too, so a buffer made this way gets no record whatever its size, and
    // freeing it goes to the C library.
    if (!b) {
        void *p = std::realloc(ptr, size);
        if (myLog)
            std::fprintf(myLog, "Realloc unknown ptr: %llx to %llx, %llu bytes\n",
                         old, addr(p), (unsigned long long)size);
        return p;
    }
    if (b->size >= size) {
        if (myLog)
            std::fprintf(myLog, "Ignore realloc of %llx %llu bytes to %llu bytes\n",
                         addr(ptr), (unsigned long long)b->size,
                         (unsigned long long)size);
        return ptr;
    }
    const size_t oldSize = b->size;
    // The old block is still marked in use, so allocate can neither hand it out nor free it before
    // the copy.
    void *p = allocate(size);
    if (!p)
        return 0; // the old block stays valid and handed out, as realloc
    std::memcpy(p, ptr, oldSize);
    free(ptr);
    if (myLog)
        std::fprintf(myLog, "Move %llx to %llx, %llu bytes to %llu bytes\n",
                     old, addr(p), (unsigned long long)oldSize,
                     (unsigned long long)size);
    return p;
}

void UT_MemoryPool::dumpLog()
{
    if (!myLog)
        return;
    std::fputs("--------------------\n", myLog);
    for (unsigned i = 0; i < myBlocks->count(); i++) {
        Block *b = static_cast<Block *>((*myBlocks)[i]);
        std::fprintf(myLog, "%llx %llu %d %d\n", addr(b->block),
                     (unsigned long long)b->size, int(b->inUse), b->age);
    }
}

// Takes no lock: methods called through this pointer don't take turns with the UTpool* calls.
UT_MemoryPool *UTgetMemoryPool()
{
    // Never destroyed: the process ends without static destructors.
    static UT_MemoryPool *thePool = new UT_MemoryPool;
    return thePool;
}

namespace {
// The process's pool serves cooks on any thread: its calls take turns.
std::mutex &poolLock()
{
    // This mutex isn't recursive, so the locking belongs in the three calls below and not in the
    // methods: reallocate itself calls allocate and free.
    static std::mutex lock;
    return lock;
}
} // namespace

void *UTpoolMalloc(size_t size)
{
    std::lock_guard<std::mutex> hold(poolLock());
    return UTgetMemoryPool()->allocate(size);
}

void *UTpoolRealloc(void *ptr, size_t size)
{
    std::lock_guard<std::mutex> hold(poolLock());
    return UTgetMemoryPool()->reallocate(ptr, size);
}

void UTpoolFree(void *ptr)
{
    std::lock_guard<std::mutex> hold(poolLock());
    UTgetMemoryPool()->free(ptr);
}
