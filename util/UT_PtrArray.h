// Growable array of pointers. The array owns only its block of slots, never
// the objects the pointers point to. Small arrays grow 4 slots at a time,
// larger ones (127 slots and more) 127 at a time, and from 254 slots on by
// half their capacity, so that appends stay linear however long the array.
#pragma once

#include <cstring>

class UT_PtrArray {
public:
    typedef int (*Compare)(const void *, const void *);
    typedef int (*FindFn)(void *entry, void *data);

    // A zero-filled block of capacity slots (no block for 0), count 0.
    explicit UT_PtrArray(unsigned capacity = 0);
    // Capacity and count equal the source's count; entries copied.
    UT_PtrArray(const UT_PtrArray &src);
    ~UT_PtrArray();

    unsigned count() const { return myCount; }
    unsigned capacity() const { return myCapacity; }
    void **data() { return myEntries; }
    void *const *data() const { return myEntries; }
    // Plain access to an entry below the count.
    void *&operator[](unsigned i) { return myEntries[i]; }
    void *operator[](unsigned i) const { return myEntries[i]; }

    // Sets the capacity; 0 frees the block. New slots are null. Returns 1,
    // or 0 when the array cannot grow that far (unchanged).
    int resize(unsigned capacity);

    // Each returns the index of the new entry, or -1 when the array cannot
    // grow.
    int append(void *value)
    {
        // Room left: the slot past the count is written in place.
        if (myCount < myCapacity) {
            myEntries[myCount] = value;
            return int(myCount++);
        }
        return insertAt(value, myCount);
    }
    // The slots past the count, capacity() - count() of them (null), for a
    // writer that fills the first n in order and then counts them in
    // (countIn): the entries are written once, where they stay.
    void **spareSlots() { return myEntries + myCount; }
    void countIn(unsigned n) { myCount += n; }
    int appendUnique(void *value, int unique);
    int insertAt(void *value, unsigned index);
    // Opens one (or n) null slots at index; later entries move up.
    int insertEmpty(unsigned index);
    int insertEmpty(unsigned index, unsigned n);

    // Appends other's entries; returns the new count (-1 when the array
    // cannot grow).
    int concat(const UT_PtrArray &other);

    // index must be below the count. Returns index.
    int removeIndex(unsigned index);
    // Returns the former index of the first entry equal to value, or -1.
    int findAndRemove(void *value);
    // Takes the last entry out and returns it; null when empty. The freed
    // slot is cleared, as removeIndex does.
    void *removeLast()
    {
        if (!myCount)
            return nullptr;
        void *v = myEntries[--myCount];
        myEntries[myCount] = nullptr;
        return v;
    }
    // Takes the n last entries out (n at most the count), their slots
    // cleared as removeLast clears one.
    void removeLastEntries(unsigned n)
    {
        myCount -= n;
        if (n)
            std::memset(static_cast<void *>(myEntries + myCount), 0, n * sizeof(void *));
    }
    // Sets the count to 0; the block stays.
    void clear();
    // Drops the null entries and shrinks the capacity to the new count,
    // or keeps the block (keepBlock: a list emptied and filled again every
    // cook then makes no heap call).
    void removeNulls(bool keepBlock = false);

    int move(unsigned src, unsigned dst, unsigned n);
    void cycle(int n);

    // First index at or after start holding value, or -1.
    int find(void *value, unsigned start = 0) const;
    // First index for which fn(entry, data) is non-zero, or the count.
    int findIf(FindFn fn, void *data) const;

    void sort(Compare compare);
    // compare gets a pointer to key and a pointer to an entry; -1 when
    // not found.
    int bsearch(void *key, Compare compare) const;

    UT_PtrArray &operator=(const UT_PtrArray &other);
    // Exchanges the blocks of the two arrays, entries and capacity.
    void swap(UT_PtrArray &other)
    {
        void **e = myEntries;
        myEntries = other.myEntries;
        other.myEntries = e;
        unsigned c = myCapacity;
        myCapacity = other.myCapacity;
        other.myCapacity = c;
        c = myCount;
        myCount = other.myCount;
        other.myCount = c;
    }
    int operator==(const UT_PtrArray &other) const;
    int isEqual(const UT_PtrArray &other, Compare compare) const;

    // Auto-extending access: the capacity becomes index + 64 (or half as
    // much again as a block of 254 slots or more holds, when that is
    // larger) when index is not below it, and the count index + 1 when
    // index is not below it.
    void *&operator()(unsigned index);

private:
    void **myEntries;
    unsigned myCapacity;
    unsigned myCount;
};
