/*
 * Keeps the sliding sample buffer and moves data through it for the derived filters. process
 * slides old samples out, appends a block and calls doOp before counting the block in myFill;
 * shift calls doShiftOp first and then takes from the front without touching myFill. load replaces
 * the whole state and ends in loadExtra. mySize must equal the length of myBuffer, and myInputCopy
 * is either empty, meaning no copy is kept, or of that same length.
 */
#include "clip/CL_Filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>

#include "io/UT_IMemStream.h"
#include "util/UT_Endian.h"

namespace {

int readInt(std::istream &is, int binary, int &value)
{
    if (binary) {
        int32_t v = 0;
        if (!UTread(is, &v, 1))
            return 0;
        value = v;
        return 1;
    }
    // Read wide so that a number outside the 32-bit range is refused rather than cut down.
    long long v = 0;
    if (!(is >> v) || v < -(1LL << 31) || v >= (1LL << 31))
        return 0;
    value = (int)v;
    return 1;
}

} // namespace

int CLreadFilterFloat(std::istream &is, int binary, float &value)
{
    if (binary) {
        float v = 0;
        if (!UTread(is, &v, 1))
            return 0;
        value = v;
        return 1;
    }
    return (is >> value) ? 1 : 0;
}

CL_Filter::CL_Filter(int size, int history)
    : mySize(std::max(0, size)), myHistory(history),
      myBuffer((size_t)std::max(0, size), 0.0f)
{
}

CL_Filter::CL_Filter(std::istream &is, int binary)
{
    // Only the base fields can be read at this point: during base construction loadExtra resolves
    // to the base version. A derived class with extra fields has to call load from its own
    // constructor.
    myLoaded = CL_Filter::load(is, binary);
}

CL_Filter::~CL_Filter() = default;

void CL_Filter::reset(float value)
{
    std::fill(myBuffer.begin(), myBuffer.end(), value);
    std::fill(myInputCopy.begin(), myInputCopy.end(), value);
    myFill = 0;
}

int CL_Filter::getStep() const { return std::max(1, mySize - myHistory); }

int CL_Filter::load(std::istream &is, int binary)
{
    int size = 0, history = 0, fill = 0, hasCopy = 0;
    if (!readInt(is, binary, size) || !readInt(is, binary, history) ||
        !readInt(is, binary, fill) || !readInt(is, binary, hasCopy))
        return 0;
    // Each sample takes four bytes in the binary form and at least one
    // character and a separator in text.
    const long long left = UTstreamBytesLeft(is);
    // Worked out in 64 bits because size is not yet checked. Three text samples need at least 5
    // characters, as in "1 2 3"; size 0 gives -1, which passes even with nothing left.
    const long long need = binary ? 4LL * size : 2LL * size - 1;
    if (size < 0 || size > MAX_LOADED_SIZE || left < 0 || need > left ||
        history < 0 || history > size || fill < 0 || fill > size)
        return 0;
    // The samples go to a local buffer first, so a short read returns before any member has
    // changed.
    std::vector<float> buffer((size_t)size);
    if (binary) {
        if (size > 0 && !UTread(is, buffer.data(), size))
            return 0;
    } else {
        for (float &v : buffer)
            if (!(is >> v))
                return 0;
    }
    myBuffer.swap(buffer);
    mySize = size;
    myHistory = history;
    myFill = fill;
    // The form holds only a flag for the input copy, not its samples, so the copy starts out equal
    // to the buffer.
    if (hasCopy)
        myInputCopy = myBuffer;
    else
        myInputCopy.clear();
    return loadExtra(is, binary);
}

void CL_Filter::process(int n, const float *in, float *out)
{
    const int s = getStep();
    if (s < 1 || n < 1 || mySize < 1)
        return;
    const bool copy = !myInputCopy.empty();
    for (int done = 0; done < n;) {
        const int k = std::min(n - done, std::min(s, mySize));
        // Only as many samples leave as the block needs. With size 8, history 2 and 10 inputs, the
        // first block puts 6 samples at 0; the second has k = 4, drops 6 - 4 = 2, keeps 4 and
        // writes at 4 to 7.
        const int drop = myFill - (mySize - k);
        if (drop > 0) {
            // The oldest samples leave: the rest move to the front.
            std::memmove(myBuffer.data(), myBuffer.data() + drop,
                         sizeof(float) * (size_t)(myFill - drop));
            if (copy)
                std::memmove(myInputCopy.data(), myInputCopy.data() + drop,
                             sizeof(float) * (size_t)(myFill - drop));
            myFill -= drop;
        }
        std::memcpy(myBuffer.data() + myFill, in + done, sizeof(float) * (size_t)k);
        if (copy)
            std::memcpy(myInputCopy.data() + myFill, in + done,
                        sizeof(float) * (size_t)k);
        // myFill must still exclude the new block here, since doOp uses it as the index of the
        // first new sample.
        doOp(k, out ? out + done : nullptr);
        myFill += k;
        done += k;
    }
}

int CL_Filter::shift(int n, const float *in, int count, float *out, int take)
{
    const int r = doShiftOp(n, in, count);
    if (take && count > 0) {
        // Clamped after doShiftOp, which may have changed the buffer's size. With size 4 and count
        // 6, out gets 4 samples and two zeros.
        const int c = std::min(count, mySize);
        if (out && c > 0)
            std::memcpy(out, myBuffer.data(), sizeof(float) * (size_t)c);
        if (c > 0 && c < mySize)
            std::memmove(myBuffer.data(), myBuffer.data() + c,
                         sizeof(float) * (size_t)(mySize - c));
        std::fill(myBuffer.end() - c, myBuffer.end(), 0.0f);
        if (out && count > c)
            std::fill(out + c, out + count, 0.0f);
    }
    return r;
}

void CL_Filter::resize(int newSize, int keep)
{
    newSize = std::max(0, newSize);
    // An unchanged size clears nothing, even without keep; reset does that.
    if (newSize == mySize)
        return;
    if (!keep) {
        myBuffer.assign((size_t)newSize, 0.0f);
        if (!myInputCopy.empty())
            myInputCopy.assign((size_t)newSize, 0.0f);
        myFill = 0;
    } else {
        myFill = std::min(myFill, newSize);
        myBuffer.resize((size_t)newSize);
        std::fill(myBuffer.begin() + myFill, myBuffer.end(), 0.0f);
        if (!myInputCopy.empty()) {
            myInputCopy.resize((size_t)newSize);
            std::fill(myInputCopy.begin() + myFill, myInputCopy.end(), 0.0f);
        }
    }
    mySize = newSize;
}

void CL_Filter::enableInputCopy()
{
    // On a filter of size 0 the copy stays empty and so remains switched off.
    if (myInputCopy.empty())
        myInputCopy = myBuffer;
}
