#include "clip/CL_SampleBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <new>

#include "util/UT_Endian.h"

namespace {

int sbClampCapacity(int c) { return c < 0 ? 0 : c; }

// Bytes after the read position (0 when the stream cannot tell).
std::streamoff sbBytesLeft(std::istream &is)
{
    const std::streampos here = is.tellg();
    if (here < 0)
        return 0;
    is.seekg(0, std::ios::end);
    const std::streampos end = is.tellg();
    is.seekg(here);
    return end < here ? 0 : (std::streamoff)(end - here);
}

} // namespace

CL_SampleBuffer::CL_SampleBuffer(int mode, int capacity)
    : myMode(mode), myCapacity(sbClampCapacity(capacity)),
      myGrowthStep(sbClampCapacity(capacity)),
      mySamples((size_t)sbClampCapacity(capacity), 0.0f)
{
}

CL_SampleBuffer::~CL_SampleBuffer() = default;

int CL_SampleBuffer::append(int n, const float *values)
{
    // An empty append stores nothing but is still an append: it begins
    // where the next value would go and is the last append.
    if (n < 0 || (n > 0 && !values))
        return 1;
    switch (myMode) {
    case CL_SAMPLES_GROW: {
        if ((int64_t)myHead + n >= myCapacity) {
            // The fewest whole steps that take the capacity past head + n
            // (counted, not stepped: a step of 1 and a large n would loop).
            const int64_t step = std::max(1, myGrowthStep);
            const int64_t need = (int64_t)myHead + n - myCapacity;
            const int64_t c = myCapacity + (need / step + 1) * step;
            if (c > CL_SAMPLE_BUFFER_MAX || !setCapacity((int)c, 0))
                return 0;
        }
        myStart = myHead + 1;
        myHead += n;
        if (n > 0)
            std::memcpy(&mySamples[(size_t)myStart], values, sizeof(float) * (size_t)n);
        break;
    }
    case CL_SAMPLES_WINDOW: {
        if (myCapacity == 0 || n == 0)
            break;
        if (n >= myCapacity) {
            // Only the newest capacity values can stay.
            std::memcpy(mySamples.data(), values + (n - myCapacity),
                        sizeof(float) * (size_t)myCapacity);
            myStart = myCapacity;
            myHead = myCapacity - 1;
            break;
        }
        if (myStart + n > myCapacity) {
            const int e = myStart + n - myCapacity;
            std::memmove(mySamples.data(), mySamples.data() + e,
                         sizeof(float) * (size_t)(myStart - e));
            myStart -= e;
            myHead -= e;
        }
        std::memcpy(&mySamples[(size_t)myStart], values, sizeof(float) * (size_t)n);
        myHead += n;
        myStart += n;
        break;
    }
    default: { // the two rings
        if (myCapacity == 0)
            break;
        myStart = myHead + 1;
        if (myStart >= myCapacity)
            myStart = 0;
        // Less the capacity as often as the values wrapped (more than one
        // turn only for more values than the ring holds).
        int64_t head = (int64_t)myHead + n;
        if (head >= myCapacity)
            head %= myCapacity;
        myHead = (int)head;
        int at = myStart;
        const bool add = myMode == CL_SAMPLES_RING_ADD;
        for (int i = 0; i < n; i++) {
            if (add)
                mySamples[(size_t)at] += values[i];
            else
                mySamples[(size_t)at] = values[i];
            if (++at == myCapacity)
                at = 0;
        }
        break;
    }
    }
    myLastCount = n;
    myTotal = (int)std::min<int64_t>((int64_t)myTotal + n, INT32_MAX);
    return 1;
}

int CL_SampleBuffer::reset()
{
    myStart = 0;
    myHead = -1;
    myLastCount = 0;
    myTotal = 0;
    return 0;
}

void CL_SampleBuffer::setMode(int mode)
{
    if (mode == CL_SAMPLES_GROW)
        setCapacity(myGrowthStep, 0);
    myMode = mode;
}

int CL_SampleBuffer::setCapacity(int c, int zeroFill)
{
    if (c == myCapacity)
        return 1;
    if (c < 0 || c > CL_SAMPLE_BUFFER_MAX) {
        std::cerr << "Error allocating " << c << "\n";
        return 0;
    }
    std::vector<float> slots;
    try {
        slots.assign((size_t)c, 0.0f);
    } catch (const std::bad_alloc &) {
        std::cerr << "Error allocating " << c << "\n";
        return 0;
    }
    const int held = std::min(myHead + 1, myCapacity);
    const int keep = std::min(held, c);
    const int from = held > c ? held - c : 0;
    if (keep > 0)
        std::memcpy(slots.data(), mySamples.data() + from, sizeof(float) * (size_t)keep);
    if (!zeroFill)
        for (int i = keep; i < c && i < myCapacity; i++)
            slots[(size_t)i] = mySamples[(size_t)i];
    mySamples.swap(slots);
    myCapacity = c;
    if (myHead > c - 1)
        myHead = c - 1;
    if (myStart > c)
        myStart = c;
    return 1;
}

int CL_SampleBuffer::getCount() const
{
    return myMode == CL_SAMPLES_GROW ? myTotal : std::min(myTotal, myCapacity);
}

float CL_SampleBuffer::getHead() const
{
    int h = myHead - 1;
    if (h < 0)
        h += myCapacity;
    return (float)h;
}

float CL_SampleBuffer::evaluate(float x) const
{
    if (myCapacity == 0)
        return 0.0f;
    if (!(x >= 0.0f)) // below 0 or not a number
        x = 0.0f;
    // Past the last slot the ring goes on into slot 0: between the last
    // slot and the capacity the value moves towards slot 0, which it is at
    // the capacity (and beyond, where the index is held).
    if (x > (float)myCapacity)
        x = (float)myCapacity;
    int i = (int)std::floor(x);
    float f = x - (float)i;
    if (i >= myCapacity) {
        i = myCapacity - 1;
        f = 1.0f;
    }
    const int j = i + 1 >= myCapacity ? 0 : i + 1;
    return (1 - f) * mySamples[(size_t)i] + f * mySamples[(size_t)j];
}

int CL_SampleBuffer::getSamples(int n, float *out) const
{
    const int m = std::max(0, std::min({n, myLastCount, myCapacity}));
    if (m > 0)
        std::memcpy(out, mySamples.data(), sizeof(float) * (size_t)m);
    return m;
}

int CL_SampleBuffer::load(std::istream &is, int binary)
{
    int32_t v[7];
    for (int32_t &x : v) {
        if (binary ? !UTread(is, &x, 1) : !(is >> x))
            return 0;
    }
    const int32_t mode = v[0], cap = v[1], step = v[2], head = v[3],
                  start = v[4], last = v[5], total = v[6];
    if (mode < 0 || mode > CL_SAMPLES_WINDOW || cap < 0 ||
        cap > CL_SAMPLE_BUFFER_MAX || step < 0 || head < -1 || head >= std::max(cap, 1) ||
        (cap == 0 && head != -1) || start < 0 || start > cap || last < 0 || total < 0)
        return 0;
    // Every slot takes at least 4 bytes binary, 2 as text.
    if ((std::streamoff)cap > sbBytesLeft(is) / (binary ? 4 : 2))
        return 0;
    std::vector<float> slots((size_t)cap, 0.0f);
    if (binary) {
        if (cap > 0 && !UTread(is, slots.data(), cap))
            return 0;
    } else {
        for (float &f : slots)
            if (!(is >> f))
                return 0;
    }
    myMode = mode;
    myCapacity = cap;
    myGrowthStep = step;
    myHead = head;
    myStart = start;
    myLastCount = last;
    myTotal = total;
    mySamples.swap(slots);
    return 1;
}

void CL_SampleBuffer::save(std::ostream &os, int binary) const
{
    const int32_t v[7] = {myMode, myCapacity, myGrowthStep, myHead,
                          myStart, myLastCount, myTotal};
    if (binary) {
        UTwrite(os, v, 7);
        if (myCapacity > 0)
            UTwrite(os, mySamples.data(), myCapacity);
        return;
    }
    for (int32_t x : v)
        os << x << " ";
    for (float f : mySamples)
        os << f << " ";
}
