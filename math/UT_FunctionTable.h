// Functions of one variable sampled once over 0..1, so that hot code reads
// or interpolates samples instead of calling the function; and in-place
// byte-order reversal of arrays of 2-, 4- and 8-byte elements.
#pragma once

class UT_FunctionTable {
public:
    typedef float (*Function1)(float x);
    typedef float (*Function2)(float param, float x);

    // count below 10 becomes 10. A null function leaves the samples unset
    // until fill is called.
    UT_FunctionTable(float param, int count, Function2 f);
    UT_FunctionTable(int count, Function1 f);
    ~UT_FunctionTable();

    UT_FunctionTable(const UT_FunctionTable &) = delete;
    UT_FunctionTable &operator=(const UT_FunctionTable &) = delete;

    void fill(Function2 f);
    void fill(Function1 f);

    // Samples 0..count; sample i is the function at i / count. Null only
    // when the sample array could not be allocated.
    const float *getSamples() const { return samples; }
    float getParam() const { return param; }
    int getCount() const { return count; }
    float getCountF() const { return countF; }

private:
    float *samples;
    float param;
    int count;
    float countF;
};

// Reverse the bytes of each of n consecutive elements in place.
void UTswapBytes(unsigned short *data, int n);
void UTswapBytes(unsigned int *data, int n);
void UTswapBytes(float *data, int n);
void UTswapBytes(unsigned long long *data, int n);
void UTswapBytes(double *data, int n);
