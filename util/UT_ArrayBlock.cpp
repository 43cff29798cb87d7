/*
 * Works on blocks the caller owns: the data pointer, capacity and count come in by reference, and
 * no state is kept between calls. setCapacity is the one function here that resizes or frees such
 * a block; openSlots, assign and concat grow through it and must use the pointer as it stands
 * afterwards, since the block may have moved. The rest rearrange or search entries in place,
 * except duplicate, which hands back a new block. Elements are handled as raw bytes, so no
 * constructor, destructor or assignment operator runs.
 */
#include "util/UT_ArrayBlock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

inline char *bytes(void *p) { return static_cast<char *>(p); }
inline const char *bytes(const void *p) { return static_cast<const char *>(p); }

// Byte size of n elements, or 0 when it does not fit.
inline bool blockBytes(uint64_t n, size_t elemSize, size_t &out)
{
    // Dividing SIZE_MAX avoids a product that could itself wrap; the zero test comes first because
    // it guards that division. On failure out stays unset.
    if (elemSize == 0 || n > UT_ArrayBlock::MAX_COUNT ||
        n > SIZE_MAX / elemSize)
        return false;
    out = size_t(n) * elemSize;
    return true;
}

} // namespace

int
UT_ArrayBlock::setCapacity(void *&data, unsigned &capacity, unsigned &count,
                           uint64_t newCapacity, size_t elemSize)
{
    if (newCapacity == capacity)
        return 1;
    if (newCapacity == 0) {
        std::free(data);
        data = nullptr;
        capacity = 0;
        count = 0;
        return 1;
    }
    size_t newBytes;
    if (!blockBytes(newCapacity, elemSize, newBytes))
        return 0;
    void *p;
    if (!data) {
        p = std::calloc(size_t(newCapacity), elemSize);
        if (!p)
            return 0;
    } else {
        // The result goes into p first: a failed realloc leaves the old block valid, and data must
        // still point to it.
        p = std::realloc(data, newBytes);
        if (!p)
            return 0;
        // realloc leaves added bytes undefined, so the part past the old capacity is zeroed here.
        if (newCapacity > capacity)
            std::memset(bytes(p) + size_t(capacity) * elemSize, 0,
                        newBytes - size_t(capacity) * elemSize);
    }
    data = p;
    capacity = unsigned(newCapacity);
    if (count > capacity)
        count = capacity;
    return 1;
}

int
UT_ArrayBlock::openSlots(void *&data, unsigned &capacity, unsigned &count,
                         uint64_t index, uint64_t n, uint64_t growTo,
                         size_t elemSize)
{
    // With count 3, opening 2 slots at index 1 gives count 5, while opening 2 at index 5 gives 7
    // and also brings slots 3 and 4 into use.
    uint64_t newCount = index < count ? uint64_t(count) + n : index + n;
    if (newCount > MAX_COUNT)
        return -1;
    if (growTo) {
        if (growTo > MAX_COUNT)
            growTo = MAX_COUNT;
        // A request that is too small is raised to what the insertion needs, so the writes below
        // stay inside the block.
        if (growTo < newCount)
            growTo = newCount;
        if (growTo > capacity &&
            !setCapacity(data, capacity, count, growTo, elemSize))
            return -1;
    } else if (newCount > capacity) {
        // The caller's growth rule left too little room; never write past
        // the block.
        if (!setCapacity(data, capacity, count, newCount, elemSize))
            return -1;
    }
    // Taken only after any growth, because realloc may have moved the block.
    char *base = bytes(data);
    if (index < count) {
        if (n) {
            // The ranges overlap when n is less than the number of entries moved, hence memmove.
            // The old copies left in the gap are then zeroed.
            std::memmove(base + size_t(index + n) * elemSize,
                         base + size_t(index) * elemSize,
                         size_t(count - index) * elemSize);
            std::memset(base + size_t(index) * elemSize, 0,
                        size_t(n) * elemSize);
        }
    } else if (newCount > count) {
        std::memset(base + size_t(count) * elemSize, 0,
                    size_t(newCount - count) * elemSize);
    }
    count = unsigned(newCount);
    return int(index);
}

void
UT_ArrayBlock::removeAt(void *data, unsigned &count, unsigned index,
                        size_t elemSize)
{
    if (index >= count)
        return;
    char *base = bytes(data);
    // Removing index 1 of 5 moves three entries down and zeroes slot 4. The capacity stays as it
    // is.
    std::memmove(base + size_t(index) * elemSize,
                 base + size_t(index + 1) * elemSize,
                 size_t(count - index - 1) * elemSize);
    --count;
    std::memset(base + size_t(count) * elemSize, 0, elemSize);
}

int
UT_ArrayBlock::move(void *data, unsigned capacity, unsigned &count,
                    unsigned src, unsigned dst, unsigned n, size_t elemSize)
{
    if (src == dst || n == 0)
        return 0;
    // The ends are summed in 64 bits, so a large src or dst cannot wrap and pass the capacity
    // test.
    uint64_t srcEnd = uint64_t(src) + n;
    uint64_t dstEnd = uint64_t(dst) + n;
    if (srcEnd > capacity || dstEnd > capacity)
        return -1;
    char *base = bytes(data);
    std::memmove(base + size_t(dst) * elemSize, base + size_t(src) * elemSize,
                 size_t(n) * elemSize);
    unsigned oldCount = count;
    // The count follows the block when it ends at or past the old count, or when it was the tail
    // and moves down. With count 10, moving 3 entries from 7 to 2 makes the count 5, and slots 5
    // to 9 are cleared.
    if (dstEnd >= oldCount || (srcEnd == oldCount && dst < src))
        count = unsigned(dstEnd);
    if (count < oldCount) {
        // The tail the block left behind is no longer in use.
        std::memset(base + size_t(count) * elemSize, 0,
                    size_t(oldCount - count) * elemSize);
    } else if (dst > oldCount) {
        // Slots between the old count and the block come into use unwritten.
        uint64_t gapEnd = dst;
        uint64_t gapStart = oldCount;
        // Do not clear source entries that were moved out from there.
        if (src < dst && srcEnd > gapStart)
            gapStart = std::min<uint64_t>(srcEnd, gapEnd);
        if (gapEnd > gapStart)
            std::memset(base + size_t(gapStart) * elemSize, 0,
                        size_t(gapEnd - gapStart) * elemSize);
    }
    return 0;
}

void
UT_ArrayBlock::cycle(void *data, unsigned count, int n, size_t elemSize)
{
    if (count == 0 || n == 0)
        return;
    // Both operands are widened to signed 64 bits; with an unsigned count a negative n would be
    // converted to a huge value. For count 5 and n -1, k becomes 4, which moves each entry one
    // place down.
    long long k = (long long)n % (long long)count;
    if (k < 0)
        k += count;
    if (k == 0)
        return;
    char *base = bytes(data);
    // Entry i goes to (i + k) mod count: the last k entries come first.
    std::rotate(base, base + size_t(count - k) * elemSize,
                base + size_t(count) * elemSize);
}

void
UT_ArrayBlock::sort(void *data, unsigned count, size_t elemSize,
                    int (*compare)(const void *, const void *))
{
    // qsort promises no order among entries that compare equal.
    if (count > 1 && data && compare)
        std::qsort(data, count, elemSize, compare);
}

int
UT_ArrayBlock::bsearch(const void *data, unsigned count, size_t elemSize,
                       const void *key,
                       int (*compare)(const void *, const void *))
{
    // The entries must already be in the order compare defines. Among equal entries any one may be
    // the hit.
    if (count == 0 || !data || !compare)
        return -1;
    const void *hit = std::bsearch(key, data, count, elemSize, compare);
    if (!hit)
        return -1;
    return int((bytes(hit) - bytes(data)) / ptrdiff_t(elemSize));
}

int
UT_ArrayBlock::assign(void *&data, unsigned &capacity, unsigned &count,
                      const void *srcData, unsigned srcCount, size_t elemSize)
{
    if (srcData == data)
        return 1;
    if (capacity < srcCount &&
        !setCapacity(data, capacity, count, srcCount, elemSize))
        return 0;
    if (srcCount)
        std::memcpy(data, srcData, size_t(srcCount) * elemSize);
    // A longer target keeps its entries past srcCount: copying 3 entries over 5 leaves the last
    // two and a count of 5.
    if (count < srcCount)
        count = srcCount;
    return 1;
}

int
UT_ArrayBlock::concat(void *&data, unsigned &capacity, unsigned &count,
                      const void *srcData, unsigned srcCount, size_t elemSize)
{
    if (uint64_t(count) + srcCount > MAX_COUNT)
        return -1;
    bool self = srcData == data;
    // An exact fit grows too: capacity 8, count 5 and 3 new entries lead to capacity 11.
    if (capacity - count <= srcCount) {
        uint64_t target = uint64_t(capacity) + srcCount;
        if (target > MAX_COUNT)
            target = MAX_COUNT;
        if (!setCapacity(data, capacity, count, target, elemSize))
            return -1;
    }
    // When an array is appended to itself, the growth above may have released the block srcData
    // pointed to.
    if (self)
        srcData = data;
    if (srcCount)
        std::memmove(bytes(data) + size_t(count) * elemSize, srcData,
                     size_t(srcCount) * elemSize);
    count += srcCount;
    return int(count);
}

void *
UT_ArrayBlock::duplicate(const void *srcData, unsigned n, size_t elemSize)
{
    if (n == 0 || !srcData)
        return nullptr;
    void *p = std::calloc(n, elemSize);
    if (p)
        std::memcpy(p, srcData, size_t(n) * elemSize);
    return p;
}
