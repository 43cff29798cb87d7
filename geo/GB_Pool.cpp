#include "geo/GB_Pool.h"

#include "sys/SYS_AddressRange.h"
#include "util/UT_Budget.h"

#include "util/UT_ArrayBlock.h"
#include "util/UT_PtrArray.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define GB_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GB_POOL_ASAN 1
#endif
#endif

#ifdef GB_POOL_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define GB_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define GB_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define GB_POISON(p, n) ((void)(p), (void)(n))
#define GB_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

const size_t theSlabBytes = size_t(64) << 10;
// Slabs are cut from superblocks of 4 MiB, which is what is taken from and
// given back to the general heap: a heap block per 64 KiB slab would make
// the heap map and unmap memory at every turn.
const unsigned theSlabsPerSuper = 64;
const size_t theSuperBytes = theSlabBytes * theSlabsPerSuper;
// Sizes: multiples of 16 up to 512 bytes, then of 128 up to the largest.
const size_t theGrain = 16;
const int theSmallClasses = 32;
const size_t theLargeGrain = 128;
const int theClasses = theSmallClasses + int((theGBpoolMaxSlot - 512) / theLargeGrain);
// Under the sanitizer every slot is followed by a poisoned gap, so that an
// overrun into the next slot is reported.
#ifdef GB_POOL_ASAN
const size_t theGap = 16;
#else
const size_t theGap = 0;
#endif
// Empty superblocks kept for reuse (up to 1 GiB), as the general heap keeps
// freed memory: a detail rebuilt every frame then reuses memory whose pages
// are already mapped, where fresh memory costs a page fault per page.
// GBpoolTrim gives them back.
const size_t theSpareMax = 256;
// The header of a value block of GBpoolResize.
const size_t theHeader = 16;

struct Slot {
    Slot *next;
};

struct Super;

// The 64 KiB slab: this header, then slots of one size. The public part
// (the side arrays and what finds a slot's index) comes first, at the
// slab's boundary.
struct Slab {
    GB_SlabHead head;
    Slab *prev;
    Slab *next;
    Super *super;
    Slot *free;     // slots given back
    char *bump;     // the first never used slot
    char *end;      // the end of the last whole slot
    uint32_t live;  // slots out of the slab (in use or in a thread's cache)
    uint32_t cls;
    bool listed;    // on its size's list of slabs with room
};
const size_t theSlabHeader = (sizeof(Slab) + theGrain - 1) / theGrain * theGrain;

// A superblock and its unused slabs.
struct Super {
    char *base;
    Super *prev = nullptr;
    Super *next = nullptr;
    unsigned freeCount = 0;
    unsigned short freeSlabs[theSlabsPerSuper];
    bool listed = false;
};

constexpr size_t slotBytes(int cls)
{
    return cls < theSmallClasses ? size_t(cls + 1) * theGrain
                                 : 512 + size_t(cls - theSmallClasses + 1) * theLargeGrain;
}
size_t strideBytes(int cls) { return slotBytes(cls) + theGap; }
int classOf(size_t bytes)
{
    if (bytes <= 512)
        return int((bytes ? bytes - 1 : 0) / theGrain);
    return theSmallClasses + int((bytes - 513) / theLargeGrain);
}
// Slots a thread takes from the slabs at once (about 16 KiB, 8 to 64
// slots), and the most it keeps.
constexpr unsigned batchBySize(int cls)
{
    const size_t n = (size_t(16) << 10) / slotBytes(cls);
    return unsigned(n < 8 ? 8 : n > 64 ? 64 : n);
}
// Worked out once: a division at every free costs more than the rest of
// the free.
struct BatchTable {
    unsigned n[theClasses];
    constexpr BatchTable() : n()
    {
        for (int c = 0; c < theClasses; c++)
            n[c] = batchBySize(c);
    }
};
constexpr BatchTable theBatches;
unsigned batchOf(int cls) { return theBatches.n[cls]; }
// The stride of every size, for the same reason.
struct StrideTable {
    size_t n[theClasses];
    constexpr StrideTable() : n()
    {
        for (int c = 0; c < theClasses; c++)
            n[c] = slotBytes(c) + theGap;
    }
};
constexpr StrideTable theStrides;
Slab *slabOf(const void *p)
{
    return reinterpret_cast<Slab *>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(theSlabBytes - 1));
}

// The link of a free slot is read and written with the slot's first bytes
// unpoisoned for just that moment.
Slot *nextOf(Slot *s)
{
    GB_UNPOISON(s, sizeof(Slot));
    Slot *n = s->next;
    GB_POISON(s, sizeof(Slot));
    return n;
}
void setNext(Slot *s, Slot *n)
{
    GB_UNPOISON(s, sizeof(Slot));
    s->next = n;
    GB_POISON(s, sizeof(Slot));
}

// The magic multiplier that turns a slot's offset past the first slot
// into its index: exact for offsets below 64 KiB and strides below it.
constexpr uint32_t magicOf(size_t stride)
{
    return uint32_t(((uint64_t(1) << 32) + stride - 1) / stride);
}

// Side arrays come from the general heap, counted against the budget.
size_t sideArrayBytes(int cls, int which)
{
    return (theSlabBytes - theSlabHeader) / strideBytes(cls) * theGBpoolSideBytes[which];
}

struct Central {
    std::mutex lock;
    // The pool's range: superblocks given back to the system, whose
    // address space is taken again first, and the first never used one.
    char *freeChunks[size_t(1) << 13];
    unsigned freeChunkCount = 0;
    size_t nextChunk = 0;

    // The address space of a new superblock, with memory; null when the
    // range is full or memory is short.
    char *takeChunk()
    {
        char *p;
        if (freeChunkCount)
            p = freeChunks[--freeChunkCount];
        else if (theGBpoolRangeBytes && nextChunk + theSuperBytes <= theGBpoolRangeBytes)
            p = reinterpret_cast<char *>(theGBpoolRangeBase + nextChunk);
        else
            return nullptr;
        if (!SYScommitAddressRange(p, theSuperBytes)) {
            if (p != reinterpret_cast<char *>(theGBpoolRangeBase + nextChunk))
                freeChunks[freeChunkCount++] = p;
            return nullptr;
        }
        if (p == reinterpret_cast<char *>(theGBpoolRangeBase + nextChunk))
            nextChunk += theSuperBytes;
        // Superblocks past the first are backed by huge pages: a detail
        // of a million elements walked in order crosses a small page
        // every hundred elements, and each crossing costs a miss of the
        // address cache and stops the processor's own prefetch. The first
        // keeps small pages, so that a program with little geometry holds
        // only the pages it touched.
        if (p != reinterpret_cast<char *>(theGBpoolRangeBase))
            SYSadviseHugePages(p, theSuperBytes);
        return p;
    }
    void freeSuper(Super *u)
    {
        GB_UNPOISON(u->base, theSuperBytes);
        SYSdecommitAddressRange(u->base, theSuperBytes);
        freeChunks[freeChunkCount++] = u->base;
        delete u;
    }

    Slab *room[theClasses] = {};  // slabs with free or never used slots
    // One side array of each class and kind kept from a dropped slab for
    // the next slab that needs one: a slab emptied and made again every
    // frame (a detail rebuilt at a slab's edge) then makes no heap call.
    std::atomic<void *> spareSide[theClasses][2] = {};
    Super *supers = nullptr;      // superblocks with unused slabs
    Super *spare = nullptr;       // empty superblocks, linked through next
    size_t spareCount = 0;
    size_t slabs = 0;
    size_t liveSlots = 0;

    void link(Slab *s)
    {
        s->prev = nullptr;
        s->next = room[s->cls];
        if (s->next)
            s->next->prev = s;
        room[s->cls] = s;
        s->listed = true;
    }
    void unlink(Slab *s)
    {
        if (s->prev)
            s->prev->next = s->next;
        else
            room[s->cls] = s->next;
        if (s->next)
            s->next->prev = s->prev;
        s->prev = s->next = nullptr;
        s->listed = false;
    }
    void linkSuper(Super *u)
    {
        u->prev = nullptr;
        u->next = supers;
        if (supers)
            supers->prev = u;
        supers = u;
        u->listed = true;
    }
    void unlinkSuper(Super *u)
    {
        if (u->prev)
            u->prev->next = u->next;
        else
            supers = u->next;
        if (u->next)
            u->next->prev = u->prev;
        u->prev = u->next = nullptr;
        u->listed = false;
    }

    Super *newSuper()
    {
        Super *u = spare;
        if (u) {
            spare = u->next;
            spareCount--;
        } else {
            u = new (std::nothrow) Super;
            if (!u)
                return nullptr;
#ifdef GB_POOL_ASAN
            // A full superblock leaves the list; its slabs' headers, in
            // the pool's range the leak checker does not read, then hold
            // its only pointers. Trimming frees it.
            __lsan_ignore_object(u);
#endif
            u->base = takeChunk();
            if (!u->base) {
                delete u;
                return nullptr;
            }
        }
        // Slabs are handed out from the start of the superblock.
        u->freeCount = theSlabsPerSuper;
        for (unsigned i = 0; i < theSlabsPerSuper; i++)
            u->freeSlabs[i] = static_cast<unsigned short>(theSlabsPerSuper - 1 - i);
        linkSuper(u);
        return u;
    }

    Slab *newSlab(int cls)
    {
        Super *u = supers;
        if (!u && !(u = newSuper()))
            return nullptr;
        unsigned idx = u->freeSlabs[--u->freeCount];
        if (!u->freeCount)
            unlinkSuper(u);
        Slab *s = reinterpret_cast<Slab *>(u->base + size_t(idx) * theSlabBytes);
        GB_UNPOISON(s, theSlabHeader);
        char *first = reinterpret_cast<char *>(s) + theSlabHeader;
        const size_t stride = strideBytes(cls);
        const size_t n = (theSlabBytes - theSlabHeader) / stride;
        s->head.side[0].store(nullptr, std::memory_order_relaxed);
        s->head.side[1].store(nullptr, std::memory_order_relaxed);
        s->head.first = uint32_t(theSlabHeader);
        s->head.magic = magicOf(stride);
        s->super = u;
        s->free = nullptr;
        s->bump = first;
        s->end = first + n * stride;
        s->live = 0;
        s->cls = uint32_t(cls);
        // Nothing in a fresh slab may be touched until it is handed out.
        GB_POISON(first, theSlabBytes - theSlabHeader);
        slabs++;
        UT_MemoryBudget::add(int64_t(theSlabBytes));
        link(s);
        return s;
    }

    void dropSlab(Slab *s)
    {
        if (s->listed)
            unlink(s);
        slabs--;
        UT_MemoryBudget::add(-int64_t(theSlabBytes));
        // The side arrays go with the slab: every slot is back, and a slot
        // leaves its records as they were made.
        for (int w = 0; w < 2; w++)
            if (void *a = s->head.side[w].exchange(nullptr, std::memory_order_relaxed)) {
                void *none = nullptr;
                if (!spareSide[s->cls][w].compare_exchange_strong(none, a,
                                                                  std::memory_order_acq_rel))
                    std::free(a);
                UT_MemoryBudget::add(-int64_t(sideArrayBytes(int(s->cls), w)));
            }
        Super *u = s->super;
        GB_POISON(s, theSlabBytes);
        u->freeSlabs[u->freeCount++] =
            static_cast<unsigned short>((reinterpret_cast<char *>(s) - u->base) / theSlabBytes);
        if (u->freeCount == 1)
            linkSuper(u);
        if (u->freeCount < theSlabsPerSuper)
            return;
        unlinkSuper(u);
        if (spareCount < theSpareMax) {
            u->next = spare;
            spare = u;
            spareCount++;
            return;
        }
        freeSuper(u);
    }

    // Takes up to n slots of a class: slots given back, linked, and after
    // them at most one run of never used slots of a slab, [*runBegin,
    // *runEnd), which are not touched here (the caller hands them out in
    // address order, so that elements made one after another lie one
    // after another in memory, and the first write into a slot is the
    // caller's). The count taken in *got.
    Slot *take(int cls, unsigned n, unsigned *got, char **runBegin, char **runEnd)
    {
        return take(cls, n, n, got, runBegin, runEnd);
    }
    // The same taking at most linkedMax slots given back.
    Slot *take(int cls, unsigned n, unsigned linkedMax, unsigned *got, char **runBegin,
               char **runEnd)
    {
        std::lock_guard<std::mutex> g(lock);
        Slot *head = nullptr;
        Slot *tail = nullptr;
        auto add = [&](Slot *x) {
            setNext(x, nullptr);
            if (tail)
                setNext(tail, x);
            else
                head = x;
            tail = x;
        };
        *runBegin = *runEnd = nullptr;
        unsigned k = 0;
        const size_t stride = strideBytes(cls);
        while (k < n) {
            Slab *s = room[cls];
            if (!s && !(s = newSlab(cls)))
                break;
            while (k < n && k < linkedMax && s->free) {
                Slot *x = s->free;
                s->free = nextOf(x);
                add(x);
                s->live++;
                k++;
            }
            bool ran = false;
            if (k < n && s->bump < s->end) {
                const size_t room = size_t(s->end - s->bump) / stride;
                const unsigned m = unsigned(room < n - k ? room : n - k);
                *runBegin = s->bump;
                s->bump += m * stride;
                *runEnd = s->bump;
                s->live += m;
                k += m;
                ran = true;
            }
            if (!s->free && s->bump >= s->end)
                unlink(s);
            // A slab left with room stopped the taking: the run is taken,
            // or as many given back slots as may be.
            if (ran || s->listed)
                break;
        }
        liveSlots += k;
        *got = k;
        return head;
    }

    // Gives back n slots of slab s: those linked from head to tail (none
    // when head is null) and the run [runBegin, runEnd) of slots side by
    // side, which are not linked yet. The slab goes whole when they are all
    // it had out, and then no slot is written; a run that ends at the
    // slab's first never used slot joins the never used ones, unwritten
    // too.
    void giveGathered(Slab *s, Slot *head, Slot *tail, char *runBegin, char *runEnd, unsigned n)
    {
        std::lock_guard<std::mutex> g(lock);
        liveSlots -= n;
        if (s->live == n) {
            dropSlab(s);
            return;
        }
        if (head) {
            setNext(tail, s->free);
            s->free = head;
        }
        if (runBegin != runEnd) {
            if (s->bump == runEnd) {
                s->bump = runBegin;
            } else {
                const size_t stride = strideBytes(int(s->cls));
                for (char *p = runBegin; p < runEnd; p += stride) {
                    Slot *x = reinterpret_cast<Slot *>(p);
                    setNext(x, s->free);
                    s->free = x;
                }
            }
        }
        s->live -= n;
        if (!s->listed)
            link(s);
    }

    // Gives back never used slots [begin, end) of one slab, taken as a
    // run: the slab's first never used slot moves back when the run was
    // its last one handed out.
    void giveRun(int cls, char *begin, char *end)
    {
        const size_t stride = strideBytes(cls);
        const unsigned n = unsigned(size_t(end - begin) / stride);
        if (!n)
            return;
        Slab *s = slabOf(begin);
        std::lock_guard<std::mutex> g(lock);
        liveSlots -= n;
        if (s->live == n) {
            dropSlab(s);
            return;
        }
        if (s->bump == end) {
            s->bump = begin;
        } else {
            for (char *p = begin; p < end; p += stride) {
                Slot *x = reinterpret_cast<Slot *>(p);
                setNext(x, s->free);
                s->free = x;
            }
        }
        s->live -= n;
        if (!s->listed)
            link(s);
    }

    // Gives back the first n slots of a linked list of at least n, and
    // answers the rest of the list.
    Slot *give(Slot *head, unsigned n)
    {
        std::lock_guard<std::mutex> g(lock);
        for (unsigned i = 0; i < n; i++) {
            Slot *x = head;
            head = nextOf(x);
            Slab *s = slabOf(x);
            setNext(x, s->free);
            s->free = x;
            if (--s->live == 0)
                dropSlab(s);
            else if (!s->listed)
                link(s);
        }
        liveSlots -= n;
        return head;
    }
};

// The slabs outlive every thread's cache: they are never destroyed.
Central &central()
{
    static Central *c = new Central;
    return *c;
}

// A thread's free slots. Plain data, so that reaching it costs nothing; the
// first refill also arms the flusher that gives the slots back when the
// thread ends.
struct Cache {
    Slot *head[theClasses];
    unsigned count[theClasses];
    // A run of never used slots of one slab, handed out after the linked
    // ones.
    char *run[theClasses];
    char *runEnd[theClasses];
    bool armed;
    // The count a build scope expects (0: none), and the sizes whose runs
    // were refilled while it lived.
    unsigned build;
    uint64_t builtClasses;
    // Inside a teardown scope: the slots freed lately of one slab per size
    // (gatherCount in all), as a run of slots side by side, [gatherRun,
    // gatherRunEnd), which are not written, and the others linked from
    // head to tail. Elements built in blocks are destroyed in (reverse)
    // order, so most often every slot of a slab is in the run, and the
    // slab goes back whole without a write into its slots.
    unsigned teardown;
    Slab *gatherSlab[theClasses];
    Slot *gatherHead[theClasses];
    Slot *gatherTail[theClasses];
    char *gatherRun[theClasses];
    char *gatherRunEnd[theClasses];
    unsigned gatherCount[theClasses];
};
static_assert(theClasses <= 64, "a bit per size");
thread_local Cache tCache;

void flush(Cache &c, int cls, unsigned keep)
{
    const unsigned n = c.count[cls];
    if (n <= keep)
        return;
    // The most recently freed slots go; the walk that gives them back
    // finds where the kept ones start.
    c.head[cls] = central().give(c.head[cls], n - keep);
    c.count[cls] = keep;
}

// Gives back the gathered slots of one size: to their slab at once, or a
// few of them to the thread's cache.
void giveGathered(Cache &c, int cls)
{
    const unsigned n = c.gatherCount[cls];
    if (!n)
        return;
    Slot *head = c.gatherHead[cls];
    Slot *tail = c.gatherTail[cls];
    char *run = c.gatherRun[cls];
    char *runEnd = c.gatherRunEnd[cls];
    Slab *s = c.gatherSlab[cls];
    c.gatherCount[cls] = 0;
    c.gatherHead[cls] = c.gatherTail[cls] = nullptr;
    c.gatherRun[cls] = c.gatherRunEnd[cls] = nullptr;
    c.gatherSlab[cls] = nullptr;
    const unsigned batch = batchOf(cls);
    if (n < 16) {
        // The run is linked in front of the others.
        const size_t stride = strideBytes(cls);
        for (char *p = run; p < runEnd; p += stride) {
            Slot *x = reinterpret_cast<Slot *>(p);
            setNext(x, head);
            if (!head)
                tail = x;
            head = x;
        }
        setNext(tail, c.head[cls]);
        c.head[cls] = head;
        c.count[cls] += n;
        if (c.count[cls] > 4 * batch)
            flush(c, cls, 3 * batch);
        return;
    }
    central().giveGathered(s, head, tail, run, runEnd, n);
}

void flushAll(Cache &c)
{
    for (int i = 0; i < theClasses; i++) {
        giveGathered(c, i);
        if (c.run[i] != c.runEnd[i])
            central().giveRun(i, c.run[i], c.runEnd[i]);
        c.run[i] = c.runEnd[i] = nullptr;
        flush(c, i, 0);
    }
}

struct Flusher {
    ~Flusher() { flushAll(tCache); }
};
thread_local Flusher tFlusher;

// Touching the flusher registers its destructor for this thread.
__attribute__((noinline)) void arm(Cache &c)
{
    c.armed = true;
    (void)&tFlusher;
}

// Takes a slot of the refilled cache (the list and the run were empty);
// null when memory is out.
__attribute__((noinline)) Slot *refill(Cache &c, int cls)
{
    if (!c.armed)
        arm(c);
    unsigned got = 0;
    char *run, *runEnd;
    const unsigned batch = batchOf(cls);
    unsigned want = batch;
    if (c.build > batch) {
        // A whole slab's room at most: the run comes from one slab.
        const unsigned slab = unsigned((theSlabBytes - theSlabHeader) / strideBytes(cls));
        want = c.build < slab ? c.build : slab;
        c.builtClasses |= uint64_t(1) << cls;
    }
    Slot *head = central().take(cls, want, batch, &got, &run, &runEnd);
    c.run[cls] = run;
    c.runEnd[cls] = runEnd;
    if (head) {
        unsigned listed = got - unsigned(size_t(runEnd - run) / strideBytes(cls));
        c.head[cls] = nextOf(head);
        c.count[cls] = listed - 1;
        return head;
    }
    if (run == runEnd)
        return nullptr;
    c.run[cls] = run + strideBytes(cls);
    return reinterpret_cast<Slot *>(run);
}

// A slot freed inside a teardown scope that does not extend its slab's run
// downwards: it starts the gathering of another slab, extends the run
// upwards, or is linked.
__attribute__((noinline)) void gatherFreed(Cache &c, int cls, char *x)
{
    Slab *slab = slabOf(x);
    const size_t stride = theStrides.n[cls];
    if (slab != c.gatherSlab[cls]) {
        giveGathered(c, cls);
        c.gatherSlab[cls] = slab;
        c.gatherRun[cls] = x;
        c.gatherRunEnd[cls] = x + stride;
        c.gatherCount[cls] = 1;
        return;
    }
    c.gatherCount[cls]++;
    if (x == c.gatherRunEnd[cls]) {
        c.gatherRunEnd[cls] = x + stride;
        return;
    }
    Slot *s = reinterpret_cast<Slot *>(x);
    if (!c.gatherHead[cls])
        c.gatherTail[cls] = s;
    setNext(s, c.gatherHead[cls]);
    c.gatherHead[cls] = s;
}

// Blocks larger than a slot come from the general heap. The geometry's
// memory counts against the memory budget by whole blocks: these one by
// one, slots by the slab they are cut from.
void *bigAlloc(size_t bytes) noexcept
{
    void *p = std::malloc(bytes);
    if (p)
        UT_MemoryBudget::add(int64_t(bytes));
    return p;
}

void bigFree(void *p, size_t bytes) noexcept
{
    std::free(p);
    UT_MemoryBudget::add(-int64_t(bytes));
}

} // namespace

void *
GBpoolAlloc(size_t bytes) noexcept
{
    if (bytes > theGBpoolMaxSlot)
        return bigAlloc(bytes);
    const int cls = classOf(bytes);
    Cache &c = tCache;
    Slot *s = c.head[cls];
    if (s) {
        c.head[cls] = nextOf(s);
        c.count[cls]--;
    } else if (c.run[cls] != c.runEnd[cls]) {
        s = reinterpret_cast<Slot *>(c.run[cls]);
        const size_t stride = strideBytes(cls);
        c.run[cls] += stride;
        // Slots of a run are handed out in address order and their memory
        // is first written by the caller: it is asked for, for writing, a
        // few slots early (past the run's end the request is dropped).
        __builtin_prefetch(c.run[cls] + 6 * stride, 1);
        __builtin_prefetch(c.run[cls] + 6 * stride + 64, 1);
    } else if (!(s = refill(c, cls))) {
        return nullptr;
    }
    GB_UNPOISON(s, slotBytes(cls));
    return s;
}

void
GBpoolFree(void *p, size_t bytes) noexcept
{
    if (!p)
        return;
    if (bytes > theGBpoolMaxSlot) {
        bigFree(p, bytes);
        return;
    }
    const int cls = classOf(bytes);
    Cache &c = tCache;
    Slot *s = static_cast<Slot *>(p);
    GB_POISON(s, slotBytes(cls));
    if (c.teardown) {
        // Most often the slot just below the run of its slab (a detail
        // destroys its elements last first): it joins the run unwritten.
        char *x = static_cast<char *>(p);
        if (x + theStrides.n[cls] == c.gatherRun[cls] && slabOf(x) == c.gatherSlab[cls]) {
            c.gatherRun[cls] = x;
            c.gatherCount[cls]++;
            return;
        }
        gatherFreed(c, cls, x);
        return;
    }
    // A thread that only frees keeps slots too, and gives them back when it
    // ends.
    if (!c.armed)
        arm(c);
    setNext(s, c.head[cls]);
    c.head[cls] = s;
    const unsigned batch = batchOf(cls);
    if (++c.count[cls] > 4 * batch)
        flush(c, cls, 3 * batch);
}

unsigned
GBpoolSlotsPerSlab(size_t bytes) noexcept
{
    if (bytes > theGBpoolMaxSlot)
        return 0;
    return unsigned((theSlabBytes - theSlabHeader) / strideBytes(classOf(bytes)));
}

GB_PoolBuildScope::GB_PoolBuildScope(unsigned expect) noexcept : myOuter(tCache.build)
{
    tCache.build = expect;
}

GB_PoolBuildScope::~GB_PoolBuildScope()
{
    Cache &c = tCache;
    c.build = myOuter;
    if (myOuter)
        return;
    // The rest of every run taken whole goes back to its slab: a slab the
    // build did not fill is not held by this thread's cache.
    for (uint64_t m = c.builtClasses; m; m &= m - 1) {
        const int cls = __builtin_ctzll(m);
        if (c.run[cls] != c.runEnd[cls])
            central().giveRun(cls, c.run[cls], c.runEnd[cls]);
        c.run[cls] = c.runEnd[cls] = nullptr;
    }
    c.builtClasses = 0;
}

GB_PoolTeardownScope::GB_PoolTeardownScope() noexcept
{
    Cache &c = tCache;
    if (!c.armed)
        arm(c);
    c.teardown++;
}

GB_PoolTeardownScope::~GB_PoolTeardownScope()
{
    Cache &c = tCache;
    if (--c.teardown)
        return;
    for (int i = 0; i < theClasses; i++)
        giveGathered(c, i);
}

namespace {

// A value block: a 16-byte header holding the bytes the block may hold and
// the bytes last asked for, then the values.
struct BlockHeader {
    size_t capacity;
    size_t size;
};
static_assert(sizeof(BlockHeader) <= theHeader, "header too large");

BlockHeader &headerOf(const void *block)
{
    return *reinterpret_cast<BlockHeader *>(const_cast<char *>(static_cast<const char *>(block)) -
                                            theHeader);
}

} // namespace

size_t
GBpoolCapacity(const void *p) noexcept
{
    return p ? headerOf(p).capacity : 0;
}

void *
GBpoolResize(void *p, size_t bytes) noexcept
{
    if (!bytes) {
        GBpoolRelease(p);
        return nullptr;
    }
    if (bytes > (size_t(1) << 40))
        return nullptr;
    const size_t cap = p ? headerOf(p).capacity : 0;
    // A block keeps its place when the new size fits and uses at least
    // half of it.
    if (p && bytes <= cap && bytes * 2 >= cap) {
        headerOf(p).size = bytes;
        GB_UNPOISON(p, bytes);
        if (bytes < cap)
            GB_POISON(static_cast<char *>(p) + bytes, cap - bytes);
        return p;
    }
    const size_t want = bytes + theHeader;
    size_t newCap;
    char *h;
    if (want <= theGBpoolMaxSlot) {
        newCap = slotBytes(classOf(want)) - theHeader;
        h = static_cast<char *>(GBpoolAlloc(want));
    } else {
        newCap = bytes;
        h = static_cast<char *>(bigAlloc(want));
    }
    if (!h)
        return nullptr;
    char *q = h + theHeader;
    BlockHeader *bh = reinterpret_cast<BlockHeader *>(h);
    bh->capacity = newCap;
    bh->size = bytes;
    // Only the bytes asked for may be used.
    if (newCap > bytes)
        GB_POISON(q + bytes, newCap - bytes);
    if (p) {
        const size_t old = headerOf(p).size;
        std::memcpy(q, p, old < bytes ? old : bytes);
        GBpoolRelease(p);
    }
    return q;
}

void
GBpoolRelease(void *p) noexcept
{
    if (!p)
        return;
    char *h = static_cast<char *>(p) - theHeader;
    const size_t want = headerOf(p).capacity + theHeader;
    if (want <= theGBpoolMaxSlot)
        GBpoolFree(h, want);
    else
        bigFree(h, want);
}

namespace {

// Set once the thread's kept lists are gone: lists freed after that (by a
// detail destroyed with the program's statics) are freed, not kept.
thread_local bool tKeptListsGone = false;

// The list blocks a thread keeps; freed with the thread.
struct KeptLists {
    static const int theSlots = 4;
    UT_PtrArray blocks[theSlots];
    size_t bytes = 0;

    ~KeptLists() { tKeptListsGone = true; }

    static size_t bytesOf(const UT_PtrArray &a) { return size_t(a.capacity()) * sizeof(void *); }
    void release(int i)
    {
        bytes -= bytesOf(blocks[i]);
        blocks[i].resize(0);
    }
};
thread_local KeptLists tKeptLists;

} // namespace

void
GBkeepListBlock(UT_PtrArray &list) noexcept
{
    if (list.count() || list.capacity() < theGBkeptListMin)
        return;
    const size_t size = KeptLists::bytesOf(list);
    if (size > theGBkeptListBytes || tKeptListsGone)
        return;
    KeptLists &k = tKeptLists;
    // Room is made by giving up smaller blocks, smallest first.
    for (;;) {
        int empty = -1, smallest = -1;
        for (int i = 0; i < KeptLists::theSlots; i++) {
            const unsigned c = k.blocks[i].capacity();
            if (!c)
                empty = i;
            else if (smallest < 0 || c < k.blocks[smallest].capacity())
                smallest = i;
        }
        if (empty >= 0 && k.bytes + size <= theGBkeptListBytes) {
            k.blocks[empty].swap(list);
            k.bytes += size;
            return;
        }
        if (smallest < 0 || k.blocks[smallest].capacity() >= list.capacity())
            return;
        k.release(smallest);
    }
}

void
GBreuseListBlock(UT_PtrArray &list, unsigned need) noexcept
{
    if (list.count() || list.capacity() >= need || tKeptListsGone)
        return;
    KeptLists &k = tKeptLists;
    int best = -1;
    for (int i = 0; i < KeptLists::theSlots; i++) {
        // A block more than twice as large as needed stays for a bigger
        // list.
        const unsigned c = k.blocks[i].capacity();
        if (c >= need && c / 2 <= need && (best < 0 || c < k.blocks[best].capacity()))
            best = i;
    }
    if (best < 0)
        return;
    k.bytes -= KeptLists::bytesOf(k.blocks[best]);
    k.blocks[best].swap(list);
    // The list's own smaller block is not worth keeping.
    k.blocks[best].resize(0);
}

uintptr_t theGBpoolRangeBase = 0;
uintptr_t theGBpoolRangeBytes = 0;
uintptr_t theGBpoolRangeOutside = ~uintptr_t(0);

namespace {

// The range is reserved before any other code of the program runs (and so
// before a second thread could read it): from then on it never changes.
// A system that allows less address space gets a smaller range, and a
// process held to a limit of address space reserves at most a quarter of
// it, so that the libraries, the heap and the stacks keep the rest.
__attribute__((constructor(101))) void reserveRange()
{
    const size_t limit = SYSaddressSpaceLimit();
    size_t first = size_t(1) << 35;
    while (first > (size_t(1) << 28) && first > limit / 4)
        first /= 2;
    for (size_t bytes = first; bytes >= (size_t(1) << 28); bytes /= 2) {
        if (void *p = SYSreserveAddressRange(bytes, theSuperBytes)) {
            theGBpoolRangeBase = reinterpret_cast<uintptr_t>(p);
            theGBpoolRangeBytes = bytes;
            theGBpoolRangeOutside = ~uintptr_t(bytes - 1) | 15;
            return;
        }
    }
}

} // namespace

void *
GBpoolSideRecord(const void *slot, GB_PoolSide which) noexcept
{
    Slab *s = const_cast<Slab *>(reinterpret_cast<const Slab *>(GBpoolSlabOf(slot)));
    std::atomic<void *> &side = s->head.side[which];
    char *a = static_cast<char *>(side.load(std::memory_order_acquire));
    if (!a) {
        // Slots of one slab may be in use on several threads: the first to
        // make the array keeps it.
        const size_t bytes = sideArrayBytes(int(s->cls), which);
        void *made = central().spareSide[s->cls][which].exchange(nullptr,
                                                                 std::memory_order_acq_rel);
        if (made)
            std::memset(made, 0, bytes);
        else
            made = std::calloc(1, bytes);
        if (!made)
            return nullptr;
        void *expected = nullptr;
        if (side.compare_exchange_strong(expected, made, std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
#ifdef GB_POOL_ASAN
            // Its only pointer lives in the slab, in the pool's range,
            // which the leak checker does not read; the slab frees it.
            __lsan_ignore_object(made);
#endif
            UT_MemoryBudget::add(int64_t(bytes));
            a = static_cast<char *>(made);
        } else {
            std::free(made);
            a = static_cast<char *>(expected);
        }
    }
    return a + GBpoolSlotIndex(slot, &s->head) * theGBpoolSideBytes[which];
}

GB_PoolStats
GBpoolStats()
{
    Central &c = central();
    std::lock_guard<std::mutex> g(c.lock);
    return GB_PoolStats{c.slabs, c.spareCount, c.liveSlots};
}

void
GBpoolTrim()
{
    flushAll(tCache);
    for (int i = 0; i < KeptLists::theSlots; i++)
        tKeptLists.release(i);
    Central &c = central();
    std::lock_guard<std::mutex> g(c.lock);
    while (Super *u = c.spare) {
        c.spare = u->next;
        c.spareCount--;
        c.freeSuper(u);
    }
}

int
GB_PoolBlock::setCapacity(void *&data, unsigned &capacity, unsigned &count,
                          uint64_t newCapacity, size_t elemSize)
{
    if (newCapacity == capacity)
        return 1;
    if (newCapacity == 0) {
        GBpoolFree(data, size_t(capacity) * elemSize);
        data = nullptr;
        capacity = count = 0;
        return 1;
    }
    if (newCapacity > UT_ArrayBlock::MAX_COUNT || newCapacity > SIZE_MAX / elemSize)
        return 0;
    char *p = static_cast<char *>(GBpoolAlloc(size_t(newCapacity) * elemSize));
    if (!p)
        return 0;
    const size_t keep = size_t(newCapacity < capacity ? newCapacity : capacity);
    if (keep)
        std::memcpy(p, data, keep * elemSize);
    // Slots past the old records read as zero.
    std::memset(p + keep * elemSize, 0, (size_t(newCapacity) - keep) * elemSize);
    GBpoolFree(data, size_t(capacity) * elemSize);
    data = p;
    capacity = unsigned(newCapacity);
    if (count > capacity)
        count = capacity;
    return 1;
}
