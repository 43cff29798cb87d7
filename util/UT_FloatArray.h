// Growable array of 32-bit floats; grows 5 slots at a time. Entries compare
// equal when neither is less than or greater than the other, so a NaN
// equals everything.
#pragma once

class UT_FloatArray {
public:
    typedef int (*Compare)(const void *, const void *);
    typedef int (*FindFn)(float *entry, void *data);

    explicit UT_FloatArray(unsigned capacity = 0, unsigned count = 0);
    UT_FloatArray(const UT_FloatArray &src);
    ~UT_FloatArray();

    unsigned count() const { return myCount; }
    unsigned capacity() const { return myCapacity; }
    float *data() { return myEntries; }
    const float *data() const { return myEntries; }
    float &operator[](unsigned i) { return myEntries[i]; }
    float operator[](unsigned i) const { return myEntries[i]; }

    // The operations below behave as those of UT_PtrArray, with the growth
    // of this array: capacity + 5 when full, index + 5 for an insert past
    // the capacity, capacity + n + 4 (or index + n + 4 past the end) for a
    // block of n. New and opened slots are 0. Operations that grow return
    // -1 (resize 0) when the array cannot grow, leaving it unchanged.
    int resize(unsigned capacity);

    int append(float value);
    int insertAt(float value, unsigned index);
    int insertEmpty(unsigned index);
    int insertEmpty(unsigned index, unsigned n);
    int concat(const UT_FloatArray &other);

    int removeIndex(unsigned index);
    int findAndRemove(float value);

    int move(unsigned src, unsigned dst, unsigned n);
    void cycle(int n);

    int find(float value, unsigned start = 0) const;
    int findIf(FindFn fn, void *data) const;

    void sort(Compare compare);
    // Sorts with values closer than 1e-5 counting as equal.
    void sortAscending();
    int bsearch(float key, Compare compare) const;

    void fill(float value);

    // Auto-extending access: the capacity becomes exactly index + 1 when
    // index is not below it, and the count index + 1 when index is not
    // below it (the slots in between are 0).
    float &operator()(unsigned index);
    // Sets the count to 0; the block stays.
    void clear();

    UT_FloatArray &operator=(const UT_FloatArray &other);
    int operator==(const UT_FloatArray &other) const;
    int isEqual(const UT_FloatArray &other, Compare compare) const;

private:
    float *myEntries;
    unsigned myCapacity;
    unsigned myCount;
};
