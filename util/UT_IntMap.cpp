/*
 * Keeps separately allocated key/value pairs behind the untyped pointers of a UT_PtrArray, in
 * ascending key order without duplicates. The set method keeps that order as it inserts, and the
 * binary search in indexOf, which get and remove go through, depends on it.
 */
#include "util/UT_IntMap.h"

#include <new>

namespace {
struct IntMapEntry {
    int key;
    void *value;
};

inline IntMapEntry *
entryAt(const UT_PtrArray &a, unsigned i)
{
    return static_cast<IntMapEntry *>(a[i]);
}
} // namespace

UT_IntMap::UT_IntMap() {}

UT_IntMap::~UT_IntMap()
{
    for (unsigned i = 0; i < myEntries.count(); ++i)
        delete entryAt(myEntries, i);
}

int
UT_IntMap::keyAt(int index) const
{
    return entryAt(myEntries, unsigned(index))->key;
}

void *
UT_IntMap::valueAt(int index) const
{
    return entryAt(myEntries, unsigned(index))->value;
}

void
UT_IntMap::set(int key, void *value)
{
    // Ends at the last entry with a smaller key, or at -1, so i + 1 is the insertion point. With
    // keys 2, 5 and 9, setting 7 stops at i = 1 and inserts at 2.
    int i = int(myEntries.count()) - 1;
    for (; i >= 0; --i) {
        IntMapEntry *e = entryAt(myEntries, unsigned(i));
        if (e->key == key) {
            e->value = value;
            return;
        }
        if (e->key < key)
            break;
    }
    IntMapEntry *e = new (std::nothrow) IntMapEntry;
    if (!e)
        return;
    e->key = key;
    e->value = value;
    // A negative result means the array did not take the entry, so it is still owned here.
    if (myEntries.insertAt(e, unsigned(i + 1)) < 0)
        delete e;
}

int
UT_IntMap::indexOf(int key) const
{
    int lo = 0, hi = int(myEntries.count()) - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int k = entryAt(myEntries, unsigned(mid))->key;
        if (k == key)
            return mid;
        if (k < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

void *
UT_IntMap::get(int key) const
{
    int i = indexOf(key);
    return i < 0 ? 0 : entryAt(myEntries, unsigned(i))->value;
}

void
UT_IntMap::remove(int key)
{
    int i = indexOf(key);
    if (i < 0)
        return;
    delete entryAt(myEntries, unsigned(i));
    myEntries.removeIndex(unsigned(i));
}
