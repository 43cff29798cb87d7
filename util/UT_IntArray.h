// Growable array of 32-bit integers; grows 5 slots at a time.
#pragma once

class UT_IntArray {
public:
    typedef int (*Compare)(const void *, const void *);
    typedef int (*FindFn)(int *entry, void *data);

    // A zero-filled block of capacity slots; count is the smaller of count
    // and capacity (those entries are 0).
    explicit UT_IntArray(unsigned capacity = 0, unsigned count = 0);
    UT_IntArray(const UT_IntArray &src);
    ~UT_IntArray();

    unsigned count() const { return myCount; }
    unsigned capacity() const { return myCapacity; }
    int *data() { return myEntries; }
    const int *data() const { return myEntries; }
    int &operator[](unsigned i) { return myEntries[i]; }
    int operator[](unsigned i) const { return myEntries[i]; }

    // The operations below behave as those of UT_PtrArray, with the growth
    // of this array: capacity + 5 when full, index + 5 for an insert past
    // the capacity, capacity + n + 4 (or index + n + 4 past the end) for a
    // block of n. New and opened slots are 0. Operations that grow return
    // -1 (resize 0) when the array cannot grow, leaving it unchanged.
    int resize(unsigned capacity);

    int append(int value);
    int insertAt(int value, unsigned index);
    int insertEmpty(unsigned index);
    int insertEmpty(unsigned index, unsigned n);
    int concat(const UT_IntArray &other);

    int removeIndex(unsigned index);
    int findAndRemove(int value);

    int move(unsigned src, unsigned dst, unsigned n);
    void cycle(int n);

    int find(int value, unsigned start = 0) const;
    // fn receives a pointer to the entry.
    int findIf(FindFn fn, void *data) const;

    void sort(Compare compare);
    int bsearch(int key, Compare compare) const;

    // Sets every entry below the count to value.
    void fill(int value);

    // Auto-extending access: the capacity becomes exactly index + 1 when
    // index is not below it, and the count index + 1 when index is not
    // below it (the slots in between are 0).
    int &operator()(unsigned index);
    // Sets the count to 0; the block stays.
    void clear();

    UT_IntArray &operator=(const UT_IntArray &other);
    int operator==(const UT_IntArray &other) const;
    int isEqual(const UT_IntArray &other, Compare compare) const;

private:
    int *myEntries;
    unsigned myCapacity;
    unsigned myCount;
};
