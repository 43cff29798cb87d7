// Growable array of fixed-size records stored by value, contiguously.
//
// Records are relocated bitwise (memmove, realloc), never through their copy
// constructors or assignment, so a record type must survive being moved that
// way. The array never runs the records' destructors: an owner whose records
// need destroying destroys them before the array goes. Records that come into
// use without being written (past-the-end inserts, auto-extending access,
// the counted constructor) are zero-filled and, for types with a non-trivial
// default constructor, default-constructed in place.
//
// Block is where the records live: a class with a static
// setCapacity(void *&data, unsigned &capacity, unsigned &count,
// uint64_t newCapacity, size_t elemSize) of UT_ArrayBlock's meaning (records
// kept bitwise up to the smaller capacity, new slots zero-filled, the count
// cut when shrinking, 0 frees the block; 1 on success, 0 unchanged). The
// heap block is the default; the geometry library keeps vertex records in
// its pool.
#pragma once

#include "util/UT_ArrayBlock.h"

#include <cstring>
#include <new>
#include <type_traits>

template <typename T, typename Block = UT_ArrayBlock>
class UT_ValArrayBase {
public:
    // A zero-filled block of capacity records (no block for 0), count 0.
    explicit UT_ValArrayBase(unsigned capacity = 0)
        : myEntries(nullptr), myCapacity(0), myCount(0)
    {
        setCapacity(capacity);
    }
    // As above; the count becomes the smaller of count and capacity and
    // those records are default-constructed.
    UT_ValArrayBase(unsigned capacity, unsigned count)
        : UT_ValArrayBase(capacity)
    {
        unsigned n = count < myCapacity ? count : myCapacity;
        construct(0, n);
        myCount = n;
    }
    ~UT_ValArrayBase() { setCapacity(0); }

    UT_ValArrayBase(const UT_ValArrayBase &) = delete;
    UT_ValArrayBase &operator=(const UT_ValArrayBase &) = delete;

    unsigned count() const { return myCount; }
    unsigned capacity() const { return myCapacity; }
    T *data() { return myEntries; }
    const T *data() const { return myEntries; }
    T &operator[](unsigned i) { return myEntries[i]; }
    const T &operator[](unsigned i) const { return myEntries[i]; }

    // Sets the capacity (0 frees the block; the count is cut when
    // shrinking). Returns 1, or 0 when the array cannot grow (unchanged).
    int resize(unsigned capacity)
    {
        return setCapacity(capacity);
    }

    // Opens a record at index. Below the count the records from index up
    // move one place up (the capacity growing by 5 when full); otherwise the
    // array is resized to index + 5 when index is not below the capacity and
    // the count becomes index + 1; a large array grows at least by half
    // (UT_ArrayBlock::grown). Returns index, or -1 when the array cannot
    // grow.
    int insertEmpty(unsigned index)
    {
        const int64_t growTo = UT_ArrayBlock::insertGrowth(index, myCount, myCapacity);
        if (growTo < 0 || (growTo && !setCapacity(uint64_t(growTo))))
            return -1;
        const unsigned oldCount = myCount;
        void *p = myEntries;
        // The block has room now: the shared block operation only moves and
        // clears records.
        int r = UT_ArrayBlock::openSlots(p, myCapacity, myCount, index, 1, 0, sizeof(T));
        if (r >= 0) {
            if (index < oldCount)
                construct(index, index + 1);
            else
                construct(oldCount, index + 1);
        }
        return r;
    }

    // Copies value into a new record after the last one; returns its index
    // or -1.
    int append(const T &value)
    {
        int i = insertEmpty(myCount);
        if (i >= 0)
            myEntries[i] = value;
        return i;
    }

    // Removes the record at index (below the count; others are ignored)
    // without destroying it; later records move down. Returns index.
    int removeIndex(unsigned index)
    {
        UT_ArrayBlock::removeAt(myEntries, myCount, index, sizeof(T));
        return int(index);
    }

    // Auto-extending access: the array is resized to index + 1 (no slack;
    // a large array to its geometric step when that is larger) when index
    // is not below the capacity, and the count becomes index + 1 when index
    // is not below it. When the array cannot grow, a scratch record that
    // belongs to no array is returned.
    T &operator()(unsigned index)
    {
        if (index >= myCapacity &&
            (index >= UT_ArrayBlock::MAX_COUNT ||
             !setCapacity(UT_ArrayBlock::extendedTo(uint64_t(index) + 1, myCapacity))))
            return scratch();
        if (index >= myCount) {
            construct(myCount, index + 1);
            myCount = index + 1;
        }
        return myEntries[index];
    }

    // Drops the records from n on and keeps the block, so that a list
    // emptied and filled again allocates nothing (records are never
    // destroyed, see above).
    void truncate(unsigned n)
    {
        if (n < myCount)
            myCount = n;
    }

    // Rotates the records n places towards higher indices.
    void cycle(int n) { UT_ArrayBlock::cycle(myEntries, myCount, n, sizeof(T)); }

private:
    int setCapacity(uint64_t capacity)
    {
        void *p = myEntries;
        int r = Block::setCapacity(p, myCapacity, myCount, capacity, sizeof(T));
        myEntries = static_cast<T *>(p);
        return r;
    }

    // Default-constructs records [from, to) over zero-filled bytes.
    void construct(unsigned from, unsigned to)
    {
        for (unsigned i = from; i < to; ++i) {
            std::memset(static_cast<void *>(myEntries + i), 0, sizeof(T));
            if (!std::is_trivially_default_constructible<T>::value)
                new (static_cast<void *>(myEntries + i)) T;
        }
    }

    // The record handed out for an index no array can hold. Per-thread
    // state, not scratch: it is reset at every hand-out, so no later
    // access sees what an earlier caller wrote into it.
    static T &scratch()
    {
        static thread_local T s;
        s = T();
        return s;
    }

    T *myEntries;
    unsigned myCapacity;
    unsigned myCount;
};

// The heap-backed array.
template <typename T>
class UT_ValArray : public UT_ValArrayBase<T> {
public:
    explicit UT_ValArray(unsigned capacity = 0) : UT_ValArrayBase<T>(capacity) {}
    UT_ValArray(unsigned capacity, unsigned count)
        : UT_ValArrayBase<T>(capacity, count)
    {
    }
    virtual ~UT_ValArray() = default;
};
