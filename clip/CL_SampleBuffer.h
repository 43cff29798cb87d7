// A history of float samples that arrive in pieces, kept for the channel
// operators that delay, record or analyse a stream. Four modes: a ring that
// overwrites, an array that grows, a ring that adds onto what it holds,
// and a sliding window that keeps the newest samples at its front.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

enum CL_SampleBufferMode : int {
    CL_SAMPLES_RING = 0,     // ring, new values overwrite
    CL_SAMPLES_GROW = 1,     // array growing by whole growth steps
    CL_SAMPLES_RING_ADD = 2, // ring, new values add onto the stored ones
    CL_SAMPLES_WINDOW = 3    // sliding window, oldest samples dropped
};
static_assert(CL_SAMPLES_WINDOW == 3, "sample buffer modes keep their saved values");

// The most slots a buffer may hold (grown, resized or loaded). Counts come
// from saved files and from synths: taken as given, a count near the int
// limit would allocate gigabytes before a single slot is read.
constexpr int64_t CL_SAMPLE_BUFFER_MAX = int64_t(1) << 26;

class CL_SampleBuffer {
public:
    CL_SampleBuffer(int mode, int capacity);
    virtual ~CL_SampleBuffer();

    // Adds n values; 0 when a growing buffer could not grow (nothing
    // stored).
    int append(int n, const float *values);
    // Empties the history; the slots keep their values.
    int reset();
    void setMode(int mode);
    // Resizes to c slots keeping the newest samples; 0 (and an error line)
    // when c is out of reach, the buffer then unchanged.
    int setCapacity(int c, int zeroFill);

    int getMode() const { return myMode; }
    int getCapacity() const { return myCapacity; }
    int getGrowthStep() const { return myGrowthStep; }
    int getHeadIndex() const { return myHead; }
    int getStart() const { return myStart; }
    int getTotal() const { return myTotal; }
    int getCount() const;
    int getLastAppendCount() const { return myLastCount; }
    // The index of the sample before the newest, ring-wise.
    float getHead() const;
    float getSlot(int i) const { return mySamples[(size_t)i]; }
    // Linear interpolation between slots, the slot after the last being
    // slot 0 (the index held within 0 .. capacity).
    float evaluate(float x) const;
    int getSamples(int n, float *out) const;

    // The seven integer fields then the slots. load answers 1, or 0 on a
    // bad or truncated form (the buffer then unchanged).
    int load(std::istream &is, int binary);
    void save(std::ostream &os, int binary) const;

private:
    int myMode;
    int myCapacity;
    int myGrowthStep;
    int myHead = -1;
    int myStart = 0;
    int myLastCount = 0;
    int myTotal = 0;
    std::vector<float> mySamples;
};
