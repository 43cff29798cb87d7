// Resampling filters: the table of named filters, shared reference-counted
// kernels built once per type, and the per-sample weight records that a
// resampler builds from a kernel.
#pragma once

enum {
    UT_FILTER_POINT = 0,
    UT_FILTER_BOX = 1,
    UT_FILTER_GAUSS = 2,
    UT_FILTER_BARTLETT = 3,
    UT_FILTER_SINC = 4,
    UT_FILTER_CATROM = 5,
    UT_FILTER_HANNING = 6,
    UT_FILTER_BLACKMAN = 7,
    UT_FILTER_COUNT = 8
};

// The type of the first filter whose name agrees with text over its match
// length; Box (1) when none does.
int UTgetFilterType(const char *text);
// Name and label of a type, or null for an unknown type.
const char *UTgetFilterName(int type);
const char *UTgetFilterLabel(int type);

class UT_FilterKernel;
typedef double (*UT_FilterWeightFunc)(const UT_FilterKernel *k, float a,
                                      float b);

class UT_FilterKernel {
public:
    UT_FilterKernel(int type, int n);
    ~UT_FilterKernel();

    UT_FilterKernel(const UT_FilterKernel &) = delete;
    UT_FilterKernel &operator=(const UT_FilterKernel &) = delete;

    // The share of the kernel between the normalised positions a and b.
    double weight(float a, float b) const { return weightFunc(this, a, b); }
    // The cumulative kernel: 0 at -1, 0.5 at 0, 1 at 1 (table kernels).
    double cumulative(float x) const;

    int getType() const { return type; }
    int getSize() const { return size; }
    float getSupport() const { return support; }
    float getScale() const { return scale; }
    const float *getTable() const { return table; }
    int getReferences() const { return references; }

private:
    friend UT_FilterKernel *UTgetFilterKernel(int type);
    friend void UTreleaseFilterKernel(UT_FilterKernel *k);

    float *table;
    int size;
    int references;
    float scale;
    float support;
    UT_FilterWeightFunc weightFunc;
    int type;
};

// The shared kernel of a type, built on first use (N = 1024), with one more
// reference. A type outside 0..7 gives the Box kernel. Null only when the
// kernel could not be allocated.
UT_FilterKernel *UTgetFilterKernel(int type);
// Drops one reference; the last one frees the kernel. Null is ignored.
void UTreleaseFilterKernel(UT_FilterKernel *k);
// The Gaussian exponent (0 until the first kernel is built).
float UTgetGaussExponent();

class UT_FilterWeights {
public:
    UT_FilterWeights();
    ~UT_FilterWeights();

    UT_FilterWeights(const UT_FilterWeights &) = delete;
    UT_FilterWeights &operator=(const UT_FilterWeights &) = delete;

    // Fills the weights of one output sample centred at center with the
    // given radius, over source indices lowLimit .. highLimit - 1. With trim
    // the zero weights at both ends are dropped.
    void build(const UT_FilterKernel *k, float center, float radius,
               int lowLimit, int highLimit, int trim);

    const float *getWeights() const { return weights; }
    int getFirst() const { return first; }
    int getLast() const { return last; }
    int getCount() const { return count; }

private:
    float *weights;
    int first;
    int last;
    int count;
    int capacity;
};
