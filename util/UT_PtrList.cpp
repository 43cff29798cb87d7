/*
 * Keeps pointers in one heap block whose slots past the count stay null. Growing, removing and
 * clearing all uphold that rule, so insert and slot can raise the count over a gap without filling
 * it. growTo replaces the block, so a reference obtained from slot is good only until the next
 * growth. The cursor is an index that insertion and removal adjust, which lets a caller remove the
 * entry traverseNext just returned and go on walking.
 */
#include "util/UT_PtrList.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Largest capacity: every index fits in a signed int.
const unsigned long long MAX_SLOTS = 0x7fffffffull;
} // namespace

UT_PtrList::UT_PtrList()
    : myEntries(nullptr), myCursor(-1), myCapacity(0), myCount(0)
{
}

UT_PtrList::~UT_PtrList()
{
    delete[] myEntries;
}

int
UT_PtrList::growTo(unsigned long long capacity)
{
    if (capacity <= myCapacity)
        return 1;
    if (capacity > MAX_SLOTS)
        return 0;
    // The old block is kept until the new one exists, so a failed allocation leaves the list
    // unchanged.
    void **block = new (std::nothrow) void *[size_t(capacity)];
    if (!block)
        return 0;
    // An empty list may have no block yet, and memcpy must not be given a null source.
    if (myCount)
        std::memcpy(block, myEntries, myCount * sizeof(void *));
    std::memset(block + myCount, 0, size_t(capacity - myCount) * sizeof(void *));
    delete[] myEntries;
    myEntries = block;
    myCapacity = unsigned(capacity);
    return 1;
}

int
UT_PtrList::append(void *p)
{
    if (myCount >= myCapacity && !growTo(myCount + 64ull))
        return -1;
    myEntries[myCount] = p;
    return int(myCount++);
}

void
UT_PtrList::insert(void *p, int index)
{
    if (index < 0)
        return;
    unsigned long long i = unsigned(index);
    // The highest slot written is the larger of index and count.
    unsigned long long top = i > myCount ? i : myCount;
    // With 64 entries in 64 slots, an insert at 10 makes top 64 and grows to 128, since the last
    // entry moves to slot 64.
    if (top >= myCapacity && !growTo(top + 64))
        return;
    if (i < myCount) {
        std::memmove(myEntries + i + 1, myEntries + i,
                     size_t(myCount - i) * sizeof(void *));
        ++myCount;
        // A cursor exactly on index is not moved and so lands on the new entry.
        if (myCursor > long(i))
            ++myCursor;
    } else {
        myCount = unsigned(i + 1);
    }
    myEntries[i] = p;
}

int
UT_PtrList::remove(void *p)
{
    int i = find(p);
    if (i >= 0)
        removeIndex(unsigned(i));
    return i;
}

void *
UT_PtrList::removeIndex(unsigned i)
{
    if (i >= myCount)
        return nullptr;
    void *p = myEntries[i];
    std::memmove(myEntries + i, myEntries + i + 1,
                 (myCount - i - 1) * sizeof(void *));
    myEntries[--myCount] = nullptr;
    if (myCursor > long(i))
        --myCursor;
    return p;
}

void
UT_PtrList::removeRange(int first, int last)
{
    if (first < 0)
        first = 0;
    if (first > last || unsigned(first) >= myCount)
        return;
    if (unsigned(last) >= myCount)
        last = int(myCount) - 1;
    unsigned n = unsigned(last - first + 1);
    // With 10 entries, removing 2 to 4 moves entries 5 to 9 down to slots 2 to 6 and clears 7 to
    // 9.
    std::memmove(myEntries + first, myEntries + last + 1,
                 (myCount - unsigned(last) - 1) * sizeof(void *));
    std::memset(myEntries + myCount - n, 0, n * sizeof(void *));
    myCount -= n;
    // In that case a cursor on 8 goes to 5, while one on 3, 4 or 5 goes to 2.
    if (myCursor > long(last) + 1)
        myCursor -= long(n);
    else if (myCursor > long(first))
        myCursor = first;
}

void
UT_PtrList::clear()
{
    if (myCount)
        std::memset(myEntries, 0, myCount * sizeof(void *));
    myCount = 0;
}

int
UT_PtrList::find(void *p) const
{
    if (!p)
        return -1;
    for (unsigned i = 0; i < myCount; ++i)
        if (myEntries[i] == p)
            return int(i);
    return -1;
}

void
UT_PtrList::startReverseTraverse(unsigned n)
{
    myCursor = n < myCount ? long(myCount) - 1 - long(n) : -1;
}

void *
UT_PtrList::traverseNext()
{
    // The cursor may have been left on a slot that no longer exists.
    if (myCursor < 0 || unsigned(myCursor) >= myCapacity)
        return nullptr;
    // A cursor past the count but inside the block reads a null slot, so null does not always mean
    // the walk is over.
    return myEntries[myCursor--];
}

void *&
UT_PtrList::slot(unsigned i)
{
    if (int(i) < 0)
        i = 0;
    if (i >= myCapacity && !growTo(i + 64ull)) {
        // The list cannot hold this index: hand out a slot of no list.
        // Per-thread state, not scratch: it is emptied at every hand-out,
        // so no later access sees what an earlier caller wrote into it.
        static thread_local void *scratch;
        scratch = nullptr;
        return scratch;
    }
    if (i >= myCount)
        myCount = i + 1;
    return myEntries[i];
}

void
UT_PtrList::grow(int capacity)
{
    if (capacity > 0)
        growTo(unsigned(capacity));
}

void
UT_PtrList::sort(Compare compare)
{
    if (myCount > 1 && compare)
        std::qsort(myEntries, myCount, sizeof(void *), compare);
}

int
UT_PtrList::bsearch(Compare compare, const void *key) const
{
    // Entries must already be in the order compare gives; among equal entries, any one may be
    // found.
    if (!myCount || !compare)
        return -1;
    const void *hit =
        std::bsearch(key, myEntries, myCount, sizeof(void *), compare);
    if (!hit)
        return -1;
    return int(static_cast<void *const *>(hit) - myEntries);
}
