// The shared body of the growable arrays of numbers (UT_IntArray and
// UT_FloatArray). Entries live in one malloc'd block whose slots between the
// count and the capacity are always 0. The two instantiations differ only in
// what counts as an equal entry (see UT_FloatArray.h).
#pragma once

template <typename T>
class UT_NumArray {
public:
    typedef int (*Compare)(const void *, const void *);
    typedef int (*FindFn)(T *entry, void *data);

    // A zero-filled block of capacity slots; count is the smaller of count
    // and capacity (those entries are 0).
    explicit UT_NumArray(unsigned capacity = 0, unsigned count = 0);
    UT_NumArray(const UT_NumArray &src);
    ~UT_NumArray();

    unsigned count() const { return myCount; }
    unsigned capacity() const { return myCapacity; }
    T *data() { return myEntries; }
    const T *data() const { return myEntries; }
    T &operator[](unsigned i) { return myEntries[i]; }
    T operator[](unsigned i) const { return myEntries[i]; }

    // The operations below behave as those of UT_PtrArray, with the growth
    // of this array: capacity + 5 when full, index + 5 for an insert past
    // the capacity, capacity + n + 4 (or index + n + 4 past the end) for a
    // block of n, and from UT_ArrayBlock::GEOMETRIC_FROM slots on at least
    // half the capacity more. New and opened slots are 0. Operations that grow return
    // -1 (resize 0) when the array cannot grow, leaving it unchanged.
    int resize(unsigned capacity);

    int append(T value);
    int insertAt(T value, unsigned index);
    int insertEmpty(unsigned index);
    int insertEmpty(unsigned index, unsigned n);
    int concat(const UT_NumArray &other);

    int removeIndex(unsigned index);
    int findAndRemove(T value);

    int move(unsigned src, unsigned dst, unsigned n);
    void cycle(int n);

    int find(T value, unsigned start = 0) const;
    // fn receives a pointer to the entry.
    int findIf(FindFn fn, void *data) const;

    void sort(Compare compare);
    int bsearch(T key, Compare compare) const;

    // Sets every entry below the count to value.
    void fill(T value);

    // Auto-extending access: the capacity becomes exactly index + 1 when
    // index is not below it, and the count index + 1 when index is not
    // below it (the slots in between are 0).
    T &operator()(unsigned index);
    // Sets the count to 0; the block stays.
    void clear();

    UT_NumArray &operator=(const UT_NumArray &other);
    int operator==(const UT_NumArray &other) const;
    int isEqual(const UT_NumArray &other, Compare compare) const;

protected:
    T *myEntries;
    unsigned myCapacity;
    unsigned myCount;
};
