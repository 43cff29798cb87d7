/*
 * Implements the growable number array as a typed shell over UT_ArrayBlock, which works on untyped
 * blocks and element sizes. Methods that may move the block pass a void copy of myEntries and
 * store it back afterwards, so pointers and references to entries do not outlive growth. Slots
 * from the count up to the capacity must stay 0, because the count can be raised over them without
 * clearing.
 */
#include "util/UT_NumArray.h"

#include "util/UT_ArrayBlock.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Integers are equal when they are the same number; floats when neither is
// less than or greater than the other, so a NaN equals everything.
inline bool sameValue(int a, int b) { return a == b; }
// Comparisons with a NaN are false both ways, so both negations hold. A find for NaN thus stops at
// the first entry it looks at.
inline bool sameValue(float a, float b) { return !(a < b) && !(a > b); }

} // namespace


template <typename T>
UT_NumArray<T>::UT_NumArray(unsigned capacity, unsigned count)
    : myEntries(nullptr), myCapacity(0), myCount(0)
{
    resize(capacity);
    // Limiting by the capacity actually obtained also covers a failed resize: capacity 8 with
    // count 12 gives 8 entries, and no block gives 0.
    myCount = count < myCapacity ? count : myCapacity;
}

template <typename T>
UT_NumArray<T>::UT_NumArray(const UT_NumArray &src)
    : myEntries(nullptr), myCapacity(0), myCount(0)
{
    // Only the counted entries are copied, so the copy's capacity is the source's count. Without a
    // block the new array stays empty.
    void *p = UT_ArrayBlock::duplicate(src.myEntries, src.myCount, sizeof(T));
    if (p) {
        myEntries = static_cast<T *>(p);
        myCapacity = myCount = src.myCount;
    }
}

template <typename T>
UT_NumArray<T>::~UT_NumArray()
{
    std::free(myEntries);
}

template <typename T>
int
UT_NumArray<T>::resize(unsigned capacity)
{
    void *p = myEntries;
    int r = UT_ArrayBlock::setCapacity(p, myCapacity, myCount, capacity, sizeof(T));
    myEntries = static_cast<T *>(p);
    return r;
}

template <typename T>
int
UT_NumArray<T>::append(T value)
{
    return insertAt(value, myCount);
}

// value is passed by copy, so an entry of this same array can be given even when growth moves the
// block.
template <typename T>
int
UT_NumArray<T>::insertAt(T value, unsigned index)
{
    int i = insertEmpty(index);
    if (i >= 0)
        myEntries[i] = value;
    return i;
}

template <typename T>
int
UT_NumArray<T>::insertEmpty(unsigned index)
{
    const int64_t growTo = UT_ArrayBlock::insertGrowth(index, myCount, myCapacity);
    // A negative answer means the array cannot grow; it must be caught before the cast turns it
    // into a huge capacity.
    if (growTo < 0)
        return -1;
    void *p = myEntries;
    int r = UT_ArrayBlock::openSlots(p, myCapacity, myCount, index, 1, uint64_t(growTo),
                                     sizeof(T));
    myEntries = static_cast<T *>(p);
    return r;
}

template <typename T>
int
UT_NumArray<T>::insertEmpty(unsigned index, unsigned n)
{
    // Zero asks for no growth. With capacity 10 and count 9, three slots at index 2 need 12, so 10
    // + 3 + 4 = 17 is requested; at index 12 the request is 12 + 3 + 4 = 19. The 64-bit sums
    // cannot wrap.
    uint64_t growTo = 0;
    if (index < myCount) {
        if (uint64_t(myCount) + n > myCapacity)
            growTo = UT_ArrayBlock::grown(uint64_t(myCapacity) + n + 4, myCapacity);
    } else if (uint64_t(index) + n >= myCapacity) {
        growTo = UT_ArrayBlock::grown(uint64_t(index) + n + 4, myCapacity);
    }
    void *p = myEntries;
    int r = UT_ArrayBlock::openSlots(p, myCapacity, myCount, index, n, growTo, sizeof(T));
    myEntries = static_cast<T *>(p);
    return r;
}

template <typename T>
int
UT_NumArray<T>::concat(const UT_NumArray &other)
{
    void *p = myEntries;
    int r = UT_ArrayBlock::concat(p, myCapacity, myCount, other.myEntries,
                                  other.myCount, sizeof(T));
    myEntries = static_cast<T *>(p);
    return r;
}

template <typename T>
int
UT_NumArray<T>::removeIndex(unsigned index)
{
    UT_ArrayBlock::removeAt(myEntries, myCount, index, sizeof(T));
    return int(index);
}

// Removes only the first match and returns the index it had, or -1; later equal entries stay.
template <typename T>
int
UT_NumArray<T>::findAndRemove(T value)
{
    int i = find(value, 0);
    if (i >= 0)
        removeIndex(unsigned(i));
    return i;
}

template <typename T>
int
UT_NumArray<T>::move(unsigned src, unsigned dst, unsigned n)
{
    return UT_ArrayBlock::move(myEntries, myCapacity, myCount, src, dst, n, sizeof(T));
}

template <typename T>
void
UT_NumArray<T>::cycle(int n)
{
    UT_ArrayBlock::cycle(myEntries, myCount, n, sizeof(T));
}

template <typename T>
int
UT_NumArray<T>::find(T value, unsigned start) const
{
    for (unsigned i = start; i < myCount; ++i)
        if (sameValue(myEntries[i], value))
            return int(i);
    return -1;
}

// When nothing matches, the result is the count, not -1 as from find.
template <typename T>
int
UT_NumArray<T>::findIf(FindFn fn, void *data) const
{
    unsigned i = 0;
    for (; i < myCount; ++i)
        if (fn(&myEntries[i], data))
            break;
    return int(i);
}

template <typename T>
void
UT_NumArray<T>::sort(Compare compare)
{
    UT_ArrayBlock::sort(myEntries, myCount, sizeof(T), compare);
}

template <typename T>
int
UT_NumArray<T>::bsearch(T key, Compare compare) const
{
    return UT_ArrayBlock::bsearch(myEntries, myCount, sizeof(T), &key, compare);
}

// Stops at the count because the spare slots beyond it must remain 0.
template <typename T>
void
UT_NumArray<T>::fill(T value)
{
    for (unsigned i = 0; i < myCount; ++i)
        myEntries[i] = value;
}

template <typename T>
UT_NumArray<T> &
UT_NumArray<T>::operator=(const UT_NumArray &other)
{
    if (&other != this) {
        void *p = myEntries;
        UT_ArrayBlock::assign(p, myCapacity, myCount, other.myEntries,
                              other.myCount, sizeof(T));
        myEntries = static_cast<T *>(p);
    }
    return *this;
}

// Capacities do not matter, only counts and entries.
template <typename T>
int
UT_NumArray<T>::operator==(const UT_NumArray &other) const
{
    if (&other == this)
        return 1;
    if (myCount != other.myCount)
        return 0;
    for (unsigned i = 0; i < myCount; ++i)
        if (!sameValue(myEntries[i], other.myEntries[i]))
            return 0;
    return 1;
}

template <typename T>
int
UT_NumArray<T>::isEqual(const UT_NumArray &other, Compare compare) const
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

// Access at index 7 with count 3 raises the count to 8. The reference is valid only until the
// block next moves.
template <typename T>
T &
UT_NumArray<T>::operator()(unsigned index)
{
    // index + 1, or the geometric step of a large array when that is larger.
    if (index >= myCapacity &&
        (index >= UT_ArrayBlock::MAX_COUNT ||
         !resize(UT_ArrayBlock::extendedTo(uint64_t(index) + 1, myCapacity)))) {
        // The array cannot hold this index: hand out a slot of no array.
        // Per-thread state, not scratch: it is emptied at every hand-out,
        // so no later access sees what an earlier caller wrote into it.
        static thread_local T scratch;
        scratch = 0;
        return scratch;
    }
    if (index >= myCount)
        myCount = index + 1; // the slots in between are 0 already
    return myEntries[index];
}

template <typename T>
void
UT_NumArray<T>::clear()
{
    // Zeroing the used entries restores the rule for spare slots, so entries added later by
    // raising the count read 0.
    for (unsigned i = 0; i < myCount; ++i)
        myEntries[i] = 0;
    myCount = 0;
}

// The bodies are visible only here, so another element type needs its own line to link.
template class UT_NumArray<int>;
template class UT_NumArray<float>;
