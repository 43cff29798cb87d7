#include "UT_FloatArray.h"

#include "UT_ArrayBlock.h"

#include <cstdint>
#include <cstdlib>

namespace {

const size_t ES = sizeof(float);

// Neither less nor greater: a NaN equals everything.
inline bool same(float a, float b) { return !(a < b) && !(a > b); }

int
compareAscending(const void *a, const void *b)
{
    double x = *static_cast<const float *>(a);
    double y = *static_cast<const float *>(b);
    double d = x - y;
    // Closer than the tolerance (or a NaN involved) counts as equal.
    if (!(d <= -double(1e-5f) || d >= double(1e-5f)))
        return 0;
    return x > y ? 1 : -1;
}

} // namespace

UT_FloatArray::UT_FloatArray(unsigned capacity, unsigned count)
    : myEntries(nullptr), myCapacity(0), myCount(0)
{
    resize(capacity);
    myCount = count < myCapacity ? count : myCapacity;
}

UT_FloatArray::UT_FloatArray(const UT_FloatArray &src)
    : myEntries(nullptr), myCapacity(0), myCount(0)
{
    void *p = UT_ArrayBlock::duplicate(src.myEntries, src.myCount, ES);
    if (p) {
        myEntries = static_cast<float *>(p);
        myCapacity = myCount = src.myCount;
    }
}

UT_FloatArray::~UT_FloatArray()
{
    std::free(myEntries);
}

int
UT_FloatArray::resize(unsigned capacity)
{
    void *p = myEntries;
    int r = UT_ArrayBlock::setCapacity(p, myCapacity, myCount, capacity, ES);
    myEntries = static_cast<float *>(p);
    return r;
}

int
UT_FloatArray::append(float value)
{
    return insertAt(value, myCount);
}

int
UT_FloatArray::insertAt(float value, unsigned index)
{
    int i = insertEmpty(index);
    if (i >= 0)
        myEntries[i] = value;
    return i;
}

int
UT_FloatArray::insertEmpty(unsigned index)
{
    uint64_t growTo = 0;
    if (index <= myCount) {
        if (myCount >= myCapacity)
            growTo = uint64_t(myCapacity) + 5;
    } else if (index >= myCapacity) {
        growTo = uint64_t(index) + 5;
    }
    void *p = myEntries;
    int r = UT_ArrayBlock::openSlots(p, myCapacity, myCount, index, 1, growTo, ES);
    myEntries = static_cast<float *>(p);
    return r;
}

int
UT_FloatArray::insertEmpty(unsigned index, unsigned n)
{
    uint64_t growTo = 0;
    if (index < myCount) {
        if (uint64_t(myCount) + n > myCapacity)
            growTo = uint64_t(myCapacity) + n + 4;
    } else if (uint64_t(index) + n >= myCapacity) {
        growTo = uint64_t(index) + n + 4;
    }
    void *p = myEntries;
    int r = UT_ArrayBlock::openSlots(p, myCapacity, myCount, index, n, growTo, ES);
    myEntries = static_cast<float *>(p);
    return r;
}

int
UT_FloatArray::concat(const UT_FloatArray &other)
{
    void *p = myEntries;
    int r = UT_ArrayBlock::concat(p, myCapacity, myCount, other.myEntries,
                                  other.myCount, ES);
    myEntries = static_cast<float *>(p);
    return r;
}

int
UT_FloatArray::removeIndex(unsigned index)
{
    UT_ArrayBlock::removeAt(myEntries, myCount, index, ES);
    return int(index);
}

int
UT_FloatArray::findAndRemove(float value)
{
    int i = find(value, 0);
    if (i >= 0)
        removeIndex(unsigned(i));
    return i;
}

int
UT_FloatArray::move(unsigned src, unsigned dst, unsigned n)
{
    return UT_ArrayBlock::move(myEntries, myCapacity, myCount, src, dst, n, ES);
}

void
UT_FloatArray::cycle(int n)
{
    UT_ArrayBlock::cycle(myEntries, myCount, n, ES);
}

int
UT_FloatArray::find(float value, unsigned start) const
{
    for (unsigned i = start; i < myCount; ++i)
        if (same(myEntries[i], value))
            return int(i);
    return -1;
}

int
UT_FloatArray::findIf(FindFn fn, void *data) const
{
    unsigned i = 0;
    for (; i < myCount; ++i)
        if (fn(&myEntries[i], data))
            break;
    return int(i);
}

void
UT_FloatArray::sort(Compare compare)
{
    UT_ArrayBlock::sort(myEntries, myCount, ES, compare);
}

void
UT_FloatArray::sortAscending()
{
    UT_ArrayBlock::sort(myEntries, myCount, ES, compareAscending);
}

int
UT_FloatArray::bsearch(float key, Compare compare) const
{
    return UT_ArrayBlock::bsearch(myEntries, myCount, ES, &key, compare);
}

void
UT_FloatArray::fill(float value)
{
    for (unsigned i = 0; i < myCount; ++i)
        myEntries[i] = value;
}

UT_FloatArray &
UT_FloatArray::operator=(const UT_FloatArray &other)
{
    if (&other != this) {
        void *p = myEntries;
        UT_ArrayBlock::assign(p, myCapacity, myCount, other.myEntries,
                              other.myCount, ES);
        myEntries = static_cast<float *>(p);
    }
    return *this;
}

int
UT_FloatArray::operator==(const UT_FloatArray &other) const
{
    if (&other == this)
        return 1;
    if (myCount != other.myCount)
        return 0;
    for (unsigned i = 0; i < myCount; ++i)
        if (!same(myEntries[i], other.myEntries[i]))
            return 0;
    return 1;
}

int
UT_FloatArray::isEqual(const UT_FloatArray &other, Compare compare) const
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

float &
UT_FloatArray::operator()(unsigned index)
{
    if (index >= myCapacity &&
        (index >= UT_ArrayBlock::MAX_COUNT || !resize(index + 1))) {
        // The array cannot hold this index: hand out a slot of no array.
        static thread_local float scratch;
        scratch = 0;
        return scratch;
    }
    if (index >= myCount)
        myCount = index + 1; // the slots in between are 0 already
    return myEntries[index];
}

void
UT_FloatArray::clear()
{
    for (unsigned i = 0; i < myCount; ++i)
        myEntries[i] = 0;
    myCount = 0;
}
