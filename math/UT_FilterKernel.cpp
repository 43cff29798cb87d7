#include "math/UT_FilterKernel.h"
#include "util/UT_Env.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct FilterRow {
    const char *name;
    const char *label;
    int matchLength;
    int type;
};

// Searched in this order; the type numbers are stored in files.
const FilterRow theFilters[] = {
    {"box", "Box", 2, UT_FILTER_BOX},
    {"gauss", "Gaussian", 1, UT_FILTER_GAUSS},
    {"point", "Point", 1, UT_FILTER_POINT},
    {"sinc", "Sinc", 1, UT_FILTER_SINC},
    {"bartlett", "Bartlett", 2, UT_FILTER_BARTLETT},
    {"blackman", "Blackman", 2, UT_FILTER_BLACKMAN},
    {"catrom", "Catmull-Rom", 2, UT_FILTER_CATROM},
    {"hanning", "Hanning", 3, UT_FILTER_HANNING},
    {0, 0, 0, 0},
};

const FilterRow *findRow(int type)
{
    for (const FilterRow *row = theFilters; row->name; row++) {
        if (row->type == type)
            return row;
    }
    return 0;
}

const double thePi = 3.14159265358979323846;

UT_FilterKernel *theKernels[UT_FILTER_COUNT] = {0};
float theGaussExponent = 0.0f;

void setGaussExponent()
{
    if (theGaussExponent == 0.0f) {
        const char *text = UTgetEnv("KELVO_GAUSS_EXP");
        if (text)
            theGaussExponent = float(std::atof(text));
    }
    // Also catches NaN, which would poison the whole table.
    if (!(theGaussExponent <= -4.0f))
        theGaussExponent = -9.0f;
}

double kernelValue(int type, double x)
{
    switch (type) {
    case UT_FILTER_GAUSS:
        return std::exp(double(theGaussExponent) * x * x);
    case UT_FILTER_BARTLETT:
        return 1.0 - x;
    case UT_FILTER_SINC: {
        if (x == 0.0)
            return 1.0;
        double a = 4.0 * thePi * x;
        return std::sin(a) / a;
    }
    case UT_FILTER_CATROM: {
        double t = 2.0 * x;
        if (t < 1.0)
            return ((3.0 * t - 5.0) * t * t + 2.0) * 0.5;
        if (t < 2.0)
            return (((5.0 - t) * t - 8.0) * t + 4.0) * 0.5;
        return 0.0;
    }
    case UT_FILTER_HANNING:
        return (std::cos(thePi * x) + 1.0) * 0.5;
    case UT_FILTER_BLACKMAN:
        return 0.42 + 0.5 * std::cos(thePi * x) + 0.05 * std::cos(2 * thePi * x);
    default:
        return 0.0;
    }
}

double pointWeight(const UT_FilterKernel *, float a, float b)
{
    float ab = a * b;
    if (ab < 0.0f)
        return 1.0;
    if (ab == 0.0f)
        return a != 0.0f ? 1.0 : 0.0;
    return 0.0;
}

double boxWeight(const UT_FilterKernel *, float a, float b)
{
    double lo = a < b ? a : b;
    double hi = a < b ? b : a;
    if (lo < -0.5)
        lo = -0.5;
    if (hi > 0.5)
        hi = 0.5;
    double w = hi - lo;
    return w > 0.0 ? w : 0.0;
}

double tableWeight(const UT_FilterKernel *k, float a, float b)
{
    return k->cumulative(b) - k->cumulative(a);
}

} // namespace

int UTgetFilterType(const char *text)
{
    if (!text)
        return UT_FILTER_BOX;
    for (const FilterRow *row = theFilters; row->name; row++) {
        // strncmp stops at the text's end, so a shorter text never matches.
        if (std::strncmp(row->name, text, size_t(row->matchLength)) == 0)
            return row->type;
    }
    return UT_FILTER_BOX;
}

const char *UTgetFilterName(int type)
{
    const FilterRow *row = findRow(type);
    return row ? row->name : 0;
}

const char *UTgetFilterLabel(int type)
{
    const FilterRow *row = findRow(type);
    return row ? row->label : 0;
}

float UTgetGaussExponent() { return theGaussExponent; }

UT_FilterKernel::UT_FilterKernel(int t, int n)
    : table(0), size(n < 2 ? 2 : n), references(0), scale(float(size)),
      support(2.0f), weightFunc(tableWeight), type(t)
{
    setGaussExponent();
    // An unknown type number gives the default filter.
    if (type < 0 || type >= UT_FILTER_COUNT)
        type = UT_FILTER_BOX;
    if (type == UT_FILTER_POINT) {
        support = 0.0f;
        weightFunc = pointWeight;
        return;
    }
    if (type == UT_FILTER_BOX) {
        support = 1.0f;
        weightFunc = boxWeight;
        return;
    }

    table = static_cast<float *>(std::malloc((size_t(size) + 1) * sizeof(float)));
    if (!table) {
        // Without a table the kernel falls back to the box weights.
        support = 1.0f;
        weightFunc = boxWeight;
        return;
    }
    // Tail sums of the kernel sampled from the centre (x = 0) to the edge of
    // the support (x = 1), scaled so that each half carries 0.5.
    double sum = 0.0;
    double *tail = new (std::nothrow) double[size_t(size)];
    for (int j = size - 1; j >= 0; j--) {
        sum += kernelValue(type, double(j) / double(size - 1));
        if (tail)
            tail[j] = sum;
        else
            table[j] = float(sum);
    }
    double norm = 0.5 / (tail ? tail[0] : double(table[0]));
    for (int j = 0; j < size; j++)
        table[j] = float((tail ? tail[j] : double(table[j])) * norm);
    table[size] = table[size - 1];
    delete[] tail;
}

UT_FilterKernel::~UT_FilterKernel() { std::free(table); }

double UT_FilterKernel::cumulative(float x) const
{
    if (!table)
        return boxWeight(this, -0.5f, x);
    const bool negative = x <= 0.0f;
    const double ax = negative ? -double(x) : double(x);
    const double pos = ax * double(scale);
    double g;
    // The test is written so that NaN takes the end entry.
    if (!(pos < double(size))) {
        g = table[size];
    } else {
        const int i = int(pos);
        const double f = pos - i;
        g = (1.0 - f) * table[i] + f * table[i + 1];
    }
    return negative ? g : 1.0 - g;
}

UT_FilterKernel *UTgetFilterKernel(int type)
{
    // An unknown type (read from a file or a parameter) is a box: used as
    // an index it would read past the kernel table.
    if (type < 0 || type >= UT_FILTER_COUNT)
        type = UT_FILTER_BOX;
    if (!theKernels[type])
        theKernels[type] = new (std::nothrow) UT_FilterKernel(type, 1024);
    UT_FilterKernel *k = theKernels[type];
    if (k)
        k->references++;
    return k;
}

void UTreleaseFilterKernel(UT_FilterKernel *k)
{
    if (!k)
        return;
    if (--k->references > 0)
        return;
    for (UT_FilterKernel *&slot : theKernels) {
        if (slot == k)
            slot = 0;
    }
    delete k;
}

UT_FilterWeights::UT_FilterWeights()
    : weights(0), first(1), last(0), count(-1), capacity(0)
{
}

UT_FilterWeights::~UT_FilterWeights() { std::free(weights); }

void UT_FilterWeights::build(const UT_FilterKernel *k, float center,
                             float radius, int lowLimit, int highLimit,
                             int trim)
{
    // The window in source indices, clamped to the valid range in double
    // precision so that huge or NaN inputs cannot overflow the conversion.
    double lo = std::floor(double(center) - double(radius));
    double hi = std::floor(double(center) + double(radius));
    if (!(lo >= lowLimit))
        lo = lowLimit;
    if (!(hi <= double(highLimit) - 1.0))
        hi = double(highLimit) - 1.0;
    if (lo > double(highLimit))
        lo = double(highLimit);
    if (hi < double(lowLimit) - 1.0)
        hi = double(lowLimit) - 1.0;
    if (!k || hi < lo || !(radius >= 0.0f)) {
        first = int(lo);
        last = first - 1;
        count = 0;
        return;
    }
    first = int(lo);
    last = int(hi);

    const int need = last - first + 2;
    if (need > capacity) {
        float *grown = static_cast<float *>(
            std::realloc(weights, size_t(need) * sizeof(float)));
        if (!grown) {
            last = first - 1;
            count = 0;
            return;
        }
        weights = grown;
        capacity = need;
    }

    const double toUnit = radius > 0.0f ? 0.5 / double(radius) : 0.0;
    float left = -0.5f;
    int stored = 0;
    const int end = last;
    bool started = false;
    for (int s = first; s <= end; s++) {
        float right = radius > 0.0f
                          ? float((double(s) + 1.0 - center) * toUnit)
                          : 0.5f;
        if (!(right < 0.5f))
            right = 0.5f;
        const float w = float(k->weight(left, right));
        left = right;
        if (trim) {
            if (w == 0.0f) {
                if (!started) {
                    first++;
                    continue;
                }
                last = s - 1;
                break;
            }
            started = true;
        }
        weights[stored++] = w;
    }
    if (trim && !started) {
        // Every weight was zero: nothing is stored.
        last = first - 1;
        count = 0;
        return;
    }
    count = last - first + 1;

    double sum = 0.0;
    for (int i = 0; i < count; i++)
        sum += weights[i];
    if (sum != 0.0 && std::isfinite(sum)) {
        const double inv = 1.0 / sum;
        for (int i = 0; i < count; i++)
            weights[i] = float(weights[i] * inv);
    } else {
        // The kernel has no weight inside the clamped window: share equally
        // so the weights still sum to 1 (divided by a zero sum they would
        // all be not-a-number, and so would every filtered value).
        for (int i = 0; i < count; i++)
            weights[i] = 1.0f / float(count);
    }
}
