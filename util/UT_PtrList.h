// List of pointers with a cursor for walking it from the end towards the
// front while entries are removed. The list owns only its block of slots.
#pragma once

class UT_PtrList {
public:
    typedef int (*Compare)(const void *, const void *);

    UT_PtrList();
    virtual ~UT_PtrList();

    UT_PtrList(const UT_PtrList &) = delete;
    UT_PtrList &operator=(const UT_PtrList &) = delete;

    unsigned count() const { return myCount; }
    unsigned capacity() const { return myCapacity; }
    void *operator[](unsigned i) const { return myEntries[i]; }

    // Stores p after the last entry (the block growing to count + 64 when
    // full); returns its index, or -1 when the list cannot grow.
    int append(void *p);
    // Stores p at index, later entries moving up; nothing for a negative
    // index. A cursor above index moves up with its entry.
    void insert(void *p, int index);
    // Removes the first entry equal to p; returns its former index or -1.
    // A cursor above the removed slot moves down with its entry.
    int remove(void *p);
    // Removes entry i and returns it; 0 when i is not below the count.
    void *removeIndex(unsigned i);
    // Removes entries first .. last (last cut to count - 1).
    void removeRange(int first, int last);
    // Zeroes the used slots; the count becomes 0.
    void clear();
    // Index of the first entry equal to p, or -1 (also for a null p).
    int find(void *p) const;

    // Puts the cursor on entry count - 1 - n (clears it when n is not below
    // the count).
    void startReverseTraverse(unsigned n = 0);
    // Returns the entry under the cursor and moves the cursor one slot
    // down; 0 when the cursor is cleared or before the first slot.
    void *traverseNext();

    // Auto-extending access: the block grows to i + 64 when i is not below
    // the capacity (a negative i counts as 0); the count becomes at least
    // i + 1. When the list cannot grow, a scratch slot is returned.
    void *&slot(unsigned i);
    // Grows the block to capacity (never shrinks).
    void grow(int capacity);

    void sort(Compare compare);
    // compare receives key first and a pointer to an entry second.
    int bsearch(Compare compare, const void *key) const;

private:
    int growTo(unsigned long long capacity);

    void **myEntries;
    // Index of the slot under the cursor; -1 when cleared or before the
    // first slot. Kept as an index so that growing the block cannot leave
    // it dangling.
    long myCursor;
    unsigned myCapacity;
    unsigned myCount;
};
