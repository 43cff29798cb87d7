// The allocator of the geometry's many small blocks: points, primitives and
// attribute value blocks. A detail makes and destroys them by the million,
// one at a time, and the general heap spends more time on that than the
// geometry code itself.
//
// Blocks of up to theGBpoolMaxSlot bytes are slots of a few fixed sizes
// (multiples of 16 up to 512 bytes, of 128 above) carved out of 64 KiB
// slabs, which are cut from 4 MiB superblocks. Every thread keeps a short
// list of free slots of each size, refilled from and returned to the shared
// slabs in batches under one lock, so a slot is taken or given back without
// a lock most of the time, and a slot freed on one thread may be reused on
// another. Never used slots reach a thread as a run of one slab, which is
// handed out in address order without being written first. A slab whose slots have all come back returns to its superblock,
// and a superblock whose slabs have all come back is kept for the next
// detail (up to 1 GiB of them) or freed. Larger blocks come from the general heap.
//
// Under the address sanitizer freed slots are poisoned (and every slot has
// a poisoned gap after it), so a use after free or an overrun of a pooled
// block is still reported.
//
// A slot is also named by a 31-bit reference (GBpoolRefOf), its place in
// the pool's range of addresses, half the size of a pointer: a vertex
// refers to its point so. And a slab keeps, beside its slots, what few of
// them carry (GBpoolSideArray): elements keep their group words and
// values there, so that an element without any pays nothing for them.
#pragma once

#include <atomic>
#include <cstdint>

#include <cstddef>

// A block of at least bytes bytes, 16-byte aligned, or null when memory is
// out. It is given back with GBpoolFree and the same byte count.
void *GBpoolAlloc(size_t bytes) noexcept;
void GBpoolFree(void *p, size_t bytes) noexcept;

// Value blocks that do not know their own size: the byte count is kept in
// front of the block. GBpoolResize keeps the first bytes (the smaller of
// the old and the new size); with a null p it allocates, with 0 bytes it
// frees and answers null. On failure it answers null and p is untouched.
void *GBpoolResize(void *p, size_t bytes) noexcept;
void GBpoolRelease(void *p) noexcept;
// The bytes a block of GBpoolResize may hold without moving.
size_t GBpoolCapacity(const void *p) noexcept;

// Record arrays (UT_ValArrayBase) kept in pool blocks: the capacity change
// of UT_ArrayBlock (records kept bitwise up to the smaller capacity, new
// slots zero-filled, the count cut when shrinking, 0 frees the block), with
// the block given back to the pool by its byte count.
struct GB_PoolBlock {
    static int setCapacity(void *&data, unsigned &capacity, unsigned &count,
                           uint64_t newCapacity, size_t elemSize);
};

struct GB_PoolStats {
    size_t slabs;      // slabs holding slots in use or cached by a thread
    size_t spareSupers; // empty superblocks kept for reuse
    size_t liveSlots;  // slots handed out (not counting thread caches)
};

// Counts over every thread.
GB_PoolStats GBpoolStats();
// Gives the calling thread's cached slots back to their slabs, so that the
// slabs left empty return to their superblocks, and frees the empty
// superblocks.
void GBpoolTrim();

// The largest block served from slots.
const size_t theGBpoolMaxSlot = 4096;

// Slots of a block of bytes bytes one slab holds: the size of the block of
// elements a builder takes at once (0 for blocks larger than a slot).
unsigned GBpoolSlotsPerSlab(size_t bytes) noexcept;

// Elements built by the thousand: while a scope lives on a thread, a slot
// size whose cached slots run out takes the never used slots of a whole
// slab at once (up to expect of them, at least the usual batch) instead of
// a batch of a few dozen, so that a reader that knows its counts builds
// its elements in blocks, one after another in memory, with one visit to
// the shared slabs per block. What the scope took and did not hand out
// goes back to its slabs when the scope ends. Scopes nest; the inner
// one's count holds while it lives.
class GB_PoolBuildScope {
public:
    explicit GB_PoolBuildScope(unsigned expect) noexcept;
    ~GB_PoolBuildScope();
    GB_PoolBuildScope(const GB_PoolBuildScope &) = delete;
    GB_PoolBuildScope &operator=(const GB_PoolBuildScope &) = delete;

private:
    unsigned myOuter;
};

// Elements destroyed by the thousand: while a scope lives on a thread,
// freed slots are gathered by slab, and each slab's slots go back to it
// at once when the frees move on to another slab of their size (or the
// scope ends); a slab whose every slot comes back so is dropped whole,
// without its slots being linked. Slots freed side by side (elements
// destroyed in the order they were built, or its reverse) are gathered as
// a run, and not written at all unless their slab keeps them. A detail built in blocks is so torn down
// in blocks. A few slots of one slab go to the thread's cache as ever.
// Scopes nest.
class GB_PoolTeardownScope {
public:
    GB_PoolTeardownScope() noexcept;
    ~GB_PoolTeardownScope();
    GB_PoolTeardownScope(const GB_PoolTeardownScope &) = delete;
    GB_PoolTeardownScope &operator=(const GB_PoolTeardownScope &) = delete;
};

// Big element lists outlive their details. A detail that goes gives the
// block of each of its emptied lists of at least theGBkeptListMin slots to
// its thread, which keeps up to four of them and theGBkeptListBytes in all,
// and a reader that knows its counts takes one back instead of fresh
// memory: the heap gives blocks this large back to the system when they
// are freed, and fresh memory costs a page fault per page.
class UT_PtrArray;
const unsigned theGBkeptListMin = 1u << 17;
const size_t theGBkeptListBytes = size_t(64) << 20;
// Takes the block of an empty list of at least theGBkeptListMin slots,
// leaving the list without a block, when the thread has room for it.
void GBkeepListBlock(UT_PtrArray &list) noexcept;
// An empty list with fewer than need slots gets the smallest kept block
// that holds need slots and not more than twice that, when there is one.
void GBreuseListBlock(UT_PtrArray &list, unsigned need) noexcept;

// -- References ---------------------------------------------------------
// Every superblock lies in one range of address space reserved when the
// program starts (32 GiB, or less when the system allows no more), which
// takes memory only where superblocks are: a slot's reference is its
// offset in the range in 16-byte steps, which is never 0 (the range starts
// with a slab's header). Reference 0 is null, and the top bit is left to
// the holder. Both values are set before the program's code runs and
// never change.
extern uintptr_t theGBpoolRangeBase;
extern uintptr_t theGBpoolRangeBytes;
// The bits an offset in the range may not have: those at and above the
// range's size (a power of two) and the four below 16.
extern uintptr_t theGBpoolRangeOutside;

// The reference of a slot (its first byte), or 0 for null and for any
// address that is not 16-byte aligned in the range (a block of the general
// heap, the stack): those need a pointer.
inline uint32_t GBpoolRefOf(const void *p) noexcept
{
    const uintptr_t d = reinterpret_cast<uintptr_t>(p) - theGBpoolRangeBase;
    return (d & theGBpoolRangeOutside) ? 0u : uint32_t(d >> 4);
}

// The slot of a reference of GBpoolRefOf (null for 0).
inline void *GBpoolDeref(uint32_t ref) noexcept
{
    return ref ? reinterpret_cast<void *>(theGBpoolRangeBase + (uintptr_t(ref) << 4)) : nullptr;
}

// -- What a slab keeps beside its slots ----------------------------------
// The first bytes of every slab, at its 64 KiB boundary: its side arrays,
// made on first use, with one record per slot (the slot's index worked out
// from its offset by a multiplication), and what finds a slot's index.
struct GB_SlabHead {
    std::atomic<void *> side[2];
    uint32_t first;  // offset of the first slot in the slab
    uint32_t magic;  // index = ((offset - first) * magic) >> 32
};
// The side arrays: records of 16 bytes (an element's group words and
// values) and of 8 (one pointer a library above hangs on an element).
enum GB_PoolSide : int { GB_SIDE_EXTRAS = 0, GB_SIDE_EXTENSION = 1 };
const size_t theGBpoolSideBytes[2] = {16, 8};

inline const GB_SlabHead *GBpoolSlabOf(const void *slot) noexcept
{
    return reinterpret_cast<const GB_SlabHead *>(reinterpret_cast<uintptr_t>(slot) &
                                                 ~uintptr_t((size_t(64) << 10) - 1));
}
// The index of a slot (given by its reference being non-zero) in its slab.
inline size_t GBpoolSlotIndex(const void *slot, const GB_SlabHead *head) noexcept
{
    const uint32_t off = uint32_t(reinterpret_cast<uintptr_t>(slot) & 0xFFFF) - head->first;
    return size_t((uint64_t(off) * head->magic) >> 32);
}
// The record of the slot in the side array of that kind, or null when its
// slab has no such array.
inline void *GBpoolFindSideRecord(const void *slot, GB_PoolSide which) noexcept
{
    const GB_SlabHead *head = GBpoolSlabOf(slot);
    char *a = static_cast<char *>(head->side[which].load(std::memory_order_acquire));
    return a ? a + GBpoolSlotIndex(slot, head) * theGBpoolSideBytes[which] : nullptr;
}
// The record of a slot whose side array of that kind is known to be there
// (its element's flags say it has a record in it): the array was made
// before the flag was set, by the thread that set it or one that the
// caller has synchronised with, so the pointer is read as a plain value.
inline void *GBpoolKnownSideRecord(const void *slot, GB_PoolSide which) noexcept
{
    const GB_SlabHead *head = GBpoolSlabOf(slot);
    char *a = static_cast<char *>(head->side[which].load(std::memory_order_relaxed));
    return a + GBpoolSlotIndex(slot, head) * theGBpoolSideBytes[which];
}
// Asks for the memory of the slot's record in the side array of that kind
// a little before it is read, from the slot's address alone: the slot
// itself need not have arrived, so a walk over many elements asks for
// their records as early as for the elements. Nothing for an address
// outside the pool or a slab without such an array.
inline void GBpoolAskSideRecord(const void *slot, GB_PoolSide which) noexcept
{
    if (!GBpoolRefOf(slot))
        return;
    const GB_SlabHead *head = GBpoolSlabOf(slot);
    if (const char *a = static_cast<const char *>(head->side[which].load(std::memory_order_relaxed)))
        __builtin_prefetch(a + GBpoolSlotIndex(slot, head) * theGBpoolSideBytes[which]);
}
// The record of the slot in the side array of that kind, the array made
// (zero-filled) when it is missing; null when memory is out. The slot is a
// slot of the pool (GBpoolRefOf non-zero) in use. Records of a slot that is
// given back must be left as they were made (zero): the array goes with
// its slab.
void *GBpoolSideRecord(const void *slot, GB_PoolSide which) noexcept;
