#include "util/UT_PtrArray.h"

#include "util/UT_ArrayBlock.h"

#include <cstdint>
#include <cstdlib>

namespace {

const size_t ES = sizeof(void *);

// The capacity an array of capacity slots grows to when it needs n
// slots: n + 4 below 127, else n + 127, so that a handful of inputs or
// children stays tight; and once the block is large, the geometric step
// of UT_ArrayBlock::grown.
inline uint64_t grownFrom(uint64_t n, uint64_t capacity)
{
    return UT_ArrayBlock::grown(n < 127 ? n + 4 : n + 127, capacity);
}

} // namespace

UT_PtrArray::UT_PtrArray(unsigned capacity)
    : myEntries(nullptr), myCapacity(0), myCount(0)
{
    resize(capacity);
}

UT_PtrArray::UT_PtrArray(const UT_PtrArray &src)
    : myEntries(nullptr), myCapacity(0), myCount(0)
{
    void *p = UT_ArrayBlock::duplicate(src.myEntries, src.myCount, ES);
    if (p) {
        myEntries = static_cast<void **>(p);
        myCapacity = myCount = src.myCount;
    }
}

UT_PtrArray::~UT_PtrArray()
{
    std::free(myEntries);
}

int
UT_PtrArray::resize(unsigned capacity)
{
    void *p = myEntries;
    int r = UT_ArrayBlock::setCapacity(p, myCapacity, myCount, capacity, ES);
    myEntries = static_cast<void **>(p);
    return r;
}

int
UT_PtrArray::appendUnique(void *value, int unique)
{
    if (unique) {
        int i = find(value, 0);
        if (i >= 0)
            return i;
    }
    return append(value);
}

int
UT_PtrArray::insertAt(void *value, unsigned index)
{
    int i = insertEmpty(index);
    if (i >= 0)
        myEntries[i] = value;
    return i;
}

int
UT_PtrArray::insertEmpty(unsigned index)
{
    uint64_t growTo = 0;
    if (index <= myCount) {
        if (myCount >= myCapacity)
            growTo = grownFrom(myCapacity, myCapacity);
    } else if (index >= myCapacity) {
        growTo = grownFrom(index, myCapacity);
    }
    void *p = myEntries;
    int r = UT_ArrayBlock::openSlots(p, myCapacity, myCount, index, 1, growTo, ES);
    myEntries = static_cast<void **>(p);
    return r;
}

int
UT_PtrArray::insertEmpty(unsigned index, unsigned n)
{
    uint64_t growTo = 0;
    if (index < myCount) {
        uint64_t need = uint64_t(myCount) + n;
        if (need > myCapacity)
            growTo = grownFrom(need, myCapacity);
    } else {
        uint64_t end = uint64_t(index) + n;
        if (end >= myCapacity)
            growTo = grownFrom(end, myCapacity);
    }
    void *p = myEntries;
    int r = UT_ArrayBlock::openSlots(p, myCapacity, myCount, index, n, growTo, ES);
    myEntries = static_cast<void **>(p);
    return r;
}

int
UT_PtrArray::concat(const UT_PtrArray &other)
{
    void *p = myEntries;
    int r = UT_ArrayBlock::concat(p, myCapacity, myCount, other.myEntries,
                                  other.myCount, ES);
    myEntries = static_cast<void **>(p);
    return r;
}

int
UT_PtrArray::removeIndex(unsigned index)
{
    UT_ArrayBlock::removeAt(myEntries, myCount, index, ES);
    return int(index);
}

int
UT_PtrArray::findAndRemove(void *value)
{
    int i = find(value, 0);
    if (i >= 0)
        removeIndex(unsigned(i));
    return i;
}

void
UT_PtrArray::clear()
{
    for (unsigned i = 0; i < myCount; ++i)
        myEntries[i] = nullptr;
    myCount = 0;
}

void
UT_PtrArray::removeNulls(bool keepBlock)
{
    unsigned n = 0;
    for (unsigned i = 0; i < myCount; ++i)
        if (myEntries[i])
            myEntries[n++] = myEntries[i];
    for (unsigned i = n; i < myCount; ++i)
        myEntries[i] = nullptr;
    myCount = n;
    // Shrinking never fails to leave a usable block.
    if (!keepBlock)
        resize(n);
}

int
UT_PtrArray::move(unsigned src, unsigned dst, unsigned n)
{
    return UT_ArrayBlock::move(myEntries, myCapacity, myCount, src, dst, n, ES);
}

void
UT_PtrArray::cycle(int n)
{
    UT_ArrayBlock::cycle(myEntries, myCount, n, ES);
}

int
UT_PtrArray::find(void *value, unsigned start) const
{
    for (unsigned i = start; i < myCount; ++i)
        if (myEntries[i] == value)
            return int(i);
    return -1;
}

int
UT_PtrArray::findIf(FindFn fn, void *data) const
{
    unsigned i = 0;
    for (; i < myCount; ++i)
        if (fn(myEntries[i], data))
            break;
    return int(i);
}

void
UT_PtrArray::sort(Compare compare)
{
    UT_ArrayBlock::sort(myEntries, myCount, ES, compare);
}

int
UT_PtrArray::bsearch(void *key, Compare compare) const
{
    return UT_ArrayBlock::bsearch(myEntries, myCount, ES, &key, compare);
}

UT_PtrArray &
UT_PtrArray::operator=(const UT_PtrArray &other)
{
    if (&other != this) {
        void *p = myEntries;
        UT_ArrayBlock::assign(p, myCapacity, myCount, other.myEntries,
                              other.myCount, ES);
        myEntries = static_cast<void **>(p);
    }
    return *this;
}

int
UT_PtrArray::operator==(const UT_PtrArray &other) const
{
    if (&other == this)
        return 1;
    if (myCount != other.myCount)
        return 0;
    for (unsigned i = 0; i < myCount; ++i)
        if (myEntries[i] != other.myEntries[i])
            return 0;
    return 1;
}

int
UT_PtrArray::isEqual(const UT_PtrArray &other, Compare compare) const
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

void *&
UT_PtrArray::operator()(unsigned index)
{
    if (index >= myCapacity) {
        // index + 64, or the geometric step when that is larger.
        const unsigned want = UT_ArrayBlock::extendedTo(uint64_t(index) + 64, myCapacity);
        if (index >= UT_ArrayBlock::MAX_COUNT || !resize(want)) {
            // The array cannot hold this index: hand out a slot of no array.
            // A reference must be returned and no failure can be; a write
            // through it then lands in this slot, not past the block.
            // Per-thread state, not scratch: it is emptied at every
            // hand-out, so no later access sees what an earlier caller
            // wrote into it.
            static thread_local void *scratch;
            scratch = nullptr;
            return scratch;
        }
    }
    if (index >= myCount)
        myCount = index + 1; // the slots in between are null already
    return myEntries[index];
}
