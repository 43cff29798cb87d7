// Raw block operations shared by the growable arrays: capacity changes,
// opening and closing gaps, rotation, block moves, sorting and searching
// over fixed-size elements kept contiguously in one C-heap block.
//
// Every operation keeps the slots between the count and the capacity
// zero-filled, so that slots which enter the count without being written
// (inserts past the end, auto-extending access) always read as zero.
// Sizes are computed in 64 bits and checked against MAX_COUNT before
// anything is allocated; a block that cannot grow is left as it was and
// the operation reports failure.
#pragma once

#include <cstddef>
#include <cstdint>

class UT_ArrayBlock {
public:
    // Largest count and capacity: every index fits in a signed int. The
    // operations return indices as int with -1 for failure, so an entry at
    // 2^31 or above would come back negative and read as a failure.
    static constexpr unsigned MAX_COUNT = 0x7fffffffu;

    // Sets the capacity: equal does nothing, 0 frees the block and zeroes
    // all three fields, growing zero-fills the new slots, shrinking below
    // the count cuts the count. Returns 1, or 0 (no change) when the
    // capacity is too large or the memory cannot be had.
    static int setCapacity(void *&data, unsigned &capacity, unsigned &count,
                           uint64_t newCapacity, size_t elemSize);

    // Capacities from which every array grows geometrically.
    static constexpr uint64_t GEOMETRIC_FROM = 254;

    // The capacity an array of capacity slots grows to when its own rule
    // asks for step: step, or, once the block holds GEOMETRIC_FROM slots
    // or more, at least half as many again as it holds. The arrays' small
    // steps keep small arrays tight; the geometric floor makes a long run
    // of appends move a large block a logarithmic number of times instead
    // of once every few appends (which made such a run quadratic).
    static uint64_t grown(uint64_t step, uint64_t capacity)
    {
        const uint64_t geometric = capacity >= GEOMETRIC_FROM ? capacity + capacity / 2 : 0;
        return step > geometric ? step : geometric;
    }

    // The capacity auto-extending access to index grows an array of
    // capacity slots to, when the array's own rule asks for want: the
    // geometric step of grown when that is larger, so that writing index
    // after index past the end stays linear; clamped to MAX_COUNT.
    static unsigned extendedTo(uint64_t want, uint64_t capacity)
    {
        const uint64_t to = grown(want, capacity);
        return unsigned(to > MAX_COUNT ? MAX_COUNT : to);
    }

    // The capacity an insertion of one entry at index grows an array to
    // first: below the count a full array grows by 5, past the capacity it
    // grows to index + 5 (each at least the geometric step of grown,
    // clamped to MAX_COUNT); 0 when there is room, -1 when the count would
    // pass MAX_COUNT.
    static int64_t insertGrowth(unsigned index, unsigned count, unsigned capacity)
    {
        const uint64_t need = index < count ? uint64_t(count) + 1 : uint64_t(index) + 1;
        if (need > MAX_COUNT)
            return -1;
        uint64_t growTo = 0;
        if (index < count) {
            if (count >= capacity)
                growTo = grown(uint64_t(capacity) + 5, capacity);
        } else if (index >= capacity) {
            growTo = grown(uint64_t(index) + 5, capacity);
        }
        return int64_t(growTo > MAX_COUNT ? MAX_COUNT : growTo);
    }

    // Opens n slots at index. growTo, when not 0, is the capacity to grow
    // to first (clamped to MAX_COUNT). Below the count the entries from
    // index up move n places up; otherwise the count becomes index + n.
    // The opened slots are zero-filled. Returns index, or -1 (no change).
    static int openSlots(void *&data, unsigned &capacity, unsigned &count,
                         uint64_t index, uint64_t n, uint64_t growTo,
                         size_t elemSize);

    // Removes the entry at index (below count): later entries move down and
    // the freed last slot is zeroed.
    static void removeAt(void *data, unsigned &count, unsigned index,
                         size_t elemSize);

    // Moves n entries from src to dst (see UT_PtrArray::move).
    static int move(void *data, unsigned capacity, unsigned &count,
                    unsigned src, unsigned dst, unsigned n, size_t elemSize);

    // Rotates the count entries n places towards higher indices.
    static void cycle(void *data, unsigned count, int n, size_t elemSize);

    static void sort(void *data, unsigned count, size_t elemSize,
                     int (*compare)(const void *, const void *));
    static int bsearch(const void *data, unsigned count, size_t elemSize,
                       const void *key,
                       int (*compare)(const void *, const void *));

    // Copies src's count entries over the first entries of the target,
    // growing the capacity to src's count when smaller; the count becomes
    // the larger of the two. Returns 1, or 0 when the block cannot grow.
    static int assign(void *&data, unsigned &capacity, unsigned &count,
                      const void *srcData, unsigned srcCount,
                      size_t elemSize);

    // Appends n entries from src (see UT_PtrArray::concat). Returns the new
    // count, or -1 when the block cannot grow.
    static int concat(void *&data, unsigned &capacity, unsigned &count,
                      const void *srcData, unsigned srcCount,
                      size_t elemSize);

    // A zero-filled copy block of n elements (null for 0 or on failure).
    static void *duplicate(const void *srcData, unsigned n, size_t elemSize);
};
