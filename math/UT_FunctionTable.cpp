/*
 * Samples a function at evenly spaced points of 0..1 into an array the table owns. Both
 * constructors clamp the count, allocate, then run the matching fill, which may be called again to
 * overwrite the samples. The byte swaps share one template and no state with the table.
 */
#include "math/UT_FunctionTable.h"

#include <cstdlib>
#include <cstring>

namespace {

const int theMinCount = 10;

float *allocSamples(int count)
{
    // count + 2 floats: samples 0..count and one spare entry, left zeroed
    // so nothing ever reads an unset float.
    return static_cast<float *>(std::calloc(size_t(count) + 2, sizeof(float)));
}

} // namespace

UT_FunctionTable::UT_FunctionTable(float p, int n, Function2 f)
    : samples(0), param(p), count(n < theMinCount ? theMinCount : n),
      countF(float(count))
{
    samples = allocSamples(count);
    if (f)
        fill(f);
}

UT_FunctionTable::UT_FunctionTable(int n, Function1 f)
    : samples(0), param(1.0f), count(n < theMinCount ? theMinCount : n),
      countF(float(count))
{
    samples = allocSamples(count);
    if (f)
        fill(f);
}

UT_FunctionTable::~UT_FunctionTable() { std::free(samples); }

void UT_FunctionTable::fill(Function2 f)
{
    // After a failed allocation this returns quietly, and the sample pointer stays null.
    if (!samples || !f)
        return;
    // With count 10 the step is 0.1 and entries 0 to 10 are written; entry 11 stays zero.
    const float step = 1.0f / float(count);
    for (int i = count; i >= 0; i--)
        samples[i] = f(param, float(i) * step);
}

void UT_FunctionTable::fill(Function1 f)
{
    if (!samples || !f)
        return;
    const float step = 1.0f / float(count);
    for (int i = count; i >= 0; i--)
        samples[i] = f(float(i) * step);
}

namespace {

template <int W> void swapElements(void *data, int n)
{
    unsigned char *p = static_cast<unsigned char *>(data);
    for (int i = 0; i < n; i++, p += W) {
        // Mirrored bytes trade places: for W = 4, 0 with 3, then 1 with 2. Going on to W would
        // swap them back.
        for (int j = 0; j < W / 2; j++) {
            unsigned char t = p[j];
            p[j] = p[W - 1 - j];
            p[W - 1 - j] = t;
        }
    }
}

} // namespace

void UTswapBytes(unsigned short *data, int n) { swapElements<2>(data, n); }
void UTswapBytes(unsigned int *data, int n) { swapElements<4>(data, n); }
void UTswapBytes(float *data, int n) { swapElements<4>(data, n); }
void UTswapBytes(unsigned long long *data, int n) { swapElements<8>(data, n); }
void UTswapBytes(double *data, int n) { swapElements<8>(data, n); }
