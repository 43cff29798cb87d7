#include "util/UT_FloatArray.h"

#include "util/UT_ArrayBlock.h"

namespace {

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

void
UT_FloatArray::sortAscending()
{
    UT_ArrayBlock::sort(myEntries, myCount, sizeof(float), compareAscending);
}
