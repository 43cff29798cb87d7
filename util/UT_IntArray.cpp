/*
 * Stores ints in one block and leaves growing, shifting and sorting to the UT_ArrayBlock routines,
 * which are told the element size ES. Methods that may reallocate pass the block through a local
 * void pointer, along with capacity and count, and store it back afterwards. The count stays
 * within the capacity, and slots past the count are expected to hold 0, which operator() relies on
 * when it extends the array.
 */
#include "UT_IntArray.h"

#include "UT_ArrayBlock.h"

#include <cstdint>
#include <cstdlib>

namespace {
const size_t ES = sizeof(int);
}

UT_IntArray::UT_IntArray(unsigned capacity, unsigned count)
    : myEntries(nullptr), myCapacity(0), myCount(0)
{
    resize(capacity);
    // Clipped to the capacity really obtained: capacity 4 with count 9 gives 4 elements, and a
    // capacity still at 0 gives none.
    myCount = count < myCapacity ? count : myCapacity;
}

UT_IntArray::UT_IntArray(const UT_IntArray &src)
    : myEntries(nullptr), myCapacity(0), myCount(0)
{
    void *p = UT_ArrayBlock::duplicate(src.myEntries, src.myCount, ES);
    if (p) {
        myEntries = static_cast<int *>(p);
        // The copy is sized to the source's count, so spare capacity is not carried over; without
        // a block the array stays empty.
        myCapacity = myCount = src.myCount;
    }
}

UT_IntArray::~UT_IntArray()
{
    std::free(myEntries);
}

int
UT_IntArray::resize(unsigned capacity)
{
    void *p = myEntries;
    int r = UT_ArrayBlock::setCapacity(p, myCapacity, myCount, capacity, ES);
    myEntries = static_cast<int *>(p);
    return r;
}

int
UT_IntArray::append(int value)
{
    return insertAt(value, myCount);
}

int
UT_IntArray::insertAt(int value, unsigned index)
{
    int i = insertEmpty(index);
    if (i >= 0)
        myEntries[i] = value;
    return i;
}

int
UT_IntArray::insertEmpty(unsigned index)
{
    // Computed in 64 bits so that an index near the unsigned limit cannot wrap to a small size;
    // stays 0 when the slot fits. With count and capacity 5, index 2 gives 10 and index 12 gives
    // 17.
    uint64_t growTo = 0;
    if (index <= myCount) {
        if (myCount >= myCapacity)
            growTo = uint64_t(myCapacity) + 5;
    } else if (index >= myCapacity) {
        growTo = uint64_t(index) + 5;
    }
    void *p = myEntries;
    int r = UT_ArrayBlock::openSlots(p, myCapacity, myCount, index, 1, growTo, ES);
    myEntries = static_cast<int *>(p);
    return r;
}

int
UT_IntArray::insertEmpty(unsigned index, unsigned n)
{
    // An index equal to the count takes the second branch here, which grows even on an exact fit:
    // capacity 10, count 9, index 9 and n 1 give 14.
    uint64_t growTo = 0;
    if (index < myCount) {
        if (uint64_t(myCount) + n > myCapacity)
            growTo = uint64_t(myCapacity) + n + 4;
    } else if (uint64_t(index) + n >= myCapacity) {
        growTo = uint64_t(index) + n + 4;
    }
    void *p = myEntries;
    int r = UT_ArrayBlock::openSlots(p, myCapacity, myCount, index, n, growTo, ES);
    myEntries = static_cast<int *>(p);
    return r;
}

int
UT_IntArray::concat(const UT_IntArray &other)
{
    void *p = myEntries;
    int r = UT_ArrayBlock::concat(p, myCapacity, myCount, other.myEntries,
                                  other.myCount, ES);
    myEntries = static_cast<int *>(p);
    return r;
}

int
UT_IntArray::removeIndex(unsigned index)
{
    UT_ArrayBlock::removeAt(myEntries, myCount, index, ES);
    return int(index);
}

int
UT_IntArray::findAndRemove(int value)
{
    int i = find(value, 0);
    if (i >= 0)
        removeIndex(unsigned(i));
    return i;
}

int
UT_IntArray::move(unsigned src, unsigned dst, unsigned n)
{
    return UT_ArrayBlock::move(myEntries, myCapacity, myCount, src, dst, n, ES);
}

void
UT_IntArray::cycle(int n)
{
    UT_ArrayBlock::cycle(myEntries, myCount, n, ES);
}

int
UT_IntArray::find(int value, unsigned start) const
{
    for (unsigned i = start; i < myCount; ++i)
        if (myEntries[i] == value)
            return int(i);
    return -1;
}

int
UT_IntArray::findIf(FindFn fn, void *data) const
{
    unsigned i = 0;
    for (; i < myCount; ++i)
        if (fn(&myEntries[i], data))
            break;
    // Equals the count when nothing matched, unlike find, which answers -1.
    return int(i);
}

void
UT_IntArray::sort(Compare compare)
{
    UT_ArrayBlock::sort(myEntries, myCount, ES, compare);
}

int
UT_IntArray::bsearch(int key, Compare compare) const
{
    return UT_ArrayBlock::bsearch(myEntries, myCount, ES, &key, compare);
}

void
UT_IntArray::fill(int value)
{
    for (unsigned i = 0; i < myCount; ++i)
        myEntries[i] = value;
}

UT_IntArray &
UT_IntArray::operator=(const UT_IntArray &other)
{
    if (&other != this) {
        void *p = myEntries;
        UT_ArrayBlock::assign(p, myCapacity, myCount, other.myEntries,
                              other.myCount, ES);
        myEntries = static_cast<int *>(p);
    }
    return *this;
}

int
UT_IntArray::operator==(const UT_IntArray &other) const
{
    if (&other == this)
        return 1;
    if (myCount != other.myCount)
        return 0;
    for (unsigned i = 0; i < myCount; ++i)
        if (myEntries[i] != other.myEntries[i])
            return 0;
    return 1;
}

int
UT_IntArray::isEqual(const UT_IntArray &other, Compare compare) const
{
    if (&other == this)
        return 1;
    if (myCount != other.myCount)
        return 0;
    for (unsigned i = 0; i < myCount; ++i)
        if (compare(&myEntries[i], &other.myEntries[i]) != 0)
            return 0;
    return 1;
}

int &
UT_IntArray::operator()(unsigned index)
{
    // The limit is tested before resize so that index + 1 cannot wrap to 0. Growth may move the
    // block, which ends references handed out earlier.
    if (index >= myCapacity &&
        (index >= UT_ArrayBlock::MAX_COUNT || !resize(index + 1))) {
        // The array cannot hold this index: hand out a slot of no array.
        static thread_local int scratch;
        // Failed accesses on this thread share the slot, so an earlier write is wiped first.
        scratch = 0;
        return scratch;
    }
    if (index >= myCount)
        myCount = index + 1; // the slots in between are 0 already
    return myEntries[index];
}

void
UT_IntArray::clear()
{
    // Zeroed before the count drops, because operator() can later bring these slots back without
    // writing them. The capacity is kept.
    for (unsigned i = 0; i < myCount; ++i)
        myEntries[i] = 0;
    myCount = 0;
}
