// Small map from integers to untyped pointers, kept sorted by key.
//
// Insertion scans from the largest key down, which suits maps that are
// mostly filled in ascending order; lookups use a binary search. The map
// owns its entries, never the values.
#pragma once

#include "util/UT_PtrArray.h"

class UT_IntMap {
public:
    UT_IntMap();
    ~UT_IntMap();

    int entries() const { return int(myEntries.count()); }
    // Key and value of the entry at index (0 <= index < entries()).
    int keyAt(int index) const;
    void *valueAt(int index) const;

    // Sets the value of key, adding an entry when it is missing.
    void set(int key, void *value);
    // The value of key, or null when absent.
    void *get(int key) const;
    // Index of key's entry, or -1.
    int indexOf(int key) const;
    // Removes key's entry; nothing when absent.
    void remove(int key);

private:
    UT_IntMap(const UT_IntMap &);
    UT_IntMap &operator=(const UT_IntMap &);

    UT_PtrArray myEntries;
};
