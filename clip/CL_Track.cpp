/*
 * Holds one named run of float samples and answers for its value at any position, including before
 * the first sample and past the last. A range read goes through evaluate, which cuts the range
 * into a left, an inside and a right part and has evaluateRegion fill each; single positions go
 * through evaluateSingle, which passes outside ones to extendValue. Samples sit at indices 0 to
 * length - 1, and the clip, when there is one, sets the length on reset and copy. The name is
 * stored sanitised, and the values derived from it are worked out again after each change. Steps
 * that may change the sample storage are followed by countHeld.
 */
#include "clip/CL_Track.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "clip/CL_Clip.h"

namespace {

// The replacement of every byte in a stored name: itself when it is
// alphanumeric or one of "-_:/", '_' otherwise.
struct clNameTable
{
    char map[256];
    clNameTable()
    {
        // The loop variable is an int from 0 to 255, the range std::isalnum accepts. Lookups must
        // cast to uint8_t first, since a plain char may be negative.
        for (int c = 0; c < 256; c++)
            map[c] = (std::isalnum(c) || c == '-' || c == '_' || c == ':' ||
                      c == '/')
                         ? char(c)
                         : '_';
    }
};

const clNameTable &clGetNameTable()
{
    static const clNameTable table;
    return table;
}

// floor(x) as a 64-bit index; NaN counts as 0 and huge values are held
// where they still fit.
int64_t clFloorIndex(double x)
{
    // Only NaN differs from itself. It has to leave before the cast at the end, which is undefined
    // for NaN and for values that don't fit.
    if (!(x == x))
        return 0;
    x = std::floor(x);
    // 4.0e15 is below 2^53, so a double still holds each whole number up to it exactly.
    if (x > 4.0e15)
        return int64_t(4.0e15);
    if (x < -4.0e15)
        return int64_t(-4.0e15);
    return int64_t(x);
}

int64_t clPositiveMod(int64_t i, int64_t n)
{
    // The remainder takes the sign of i: with n = 5, i = -1 gives -1, which becomes 4.
    int64_t j = i % n;
    return j < 0 ? j + n : j;
}

// The value of the data at fractional index x under the cycle rule (n >= 2).
float clCycleValue(const float *d, int n, double x)
{
    int64_t i = clFloorIndex(x);
    float f = float(x - double(i));
    int64_t j = clPositiveMod(i, n);
    // The last sample blends into the first, so the period is n, not n - 1. With n = 4, x = 3.5
    // and x = -0.5 both give half of d[3] plus half of d[0].
    int64_t k = j + 1 > n - 1 ? 0 : j + 1;
    return (1.0f - f) * d[j] + f * d[k];
}

// The same under the mirror rule (n >= 2): period 2(n-1).
float clMirrorValue(const float *d, int n, double x)
{
    int64_t last = n - 1;
    // The end samples aren't repeated at the turns: with n = 4 the period is 6 and positions 0 to
    // 5 read samples 0, 1, 2, 3, 2, 1.
    int64_t p = 2 * last;
    int64_t i = clFloorIndex(x);
    float f = float(x - double(i));
    int64_t j = clPositiveMod(i, p);
    int64_t k = j + 1 > p - 1 ? 0 : j + 1;
    // Both neighbours are folded back separately. For n = 4 and x = 4.5, j = 4 becomes 2 and k = 5
    // becomes 1.
    if (j >= last)
        j = p - j;
    if (k >= last)
        k = p - k;
    return (1.0f - f) * d[j] + f * d[k];
}

} // namespace

// A byte sum modulo 256 that ignores order: "ab" and "ba" both give 195. Different sums prove two
// names different, but equal sums don't prove them equal.
uint8_t CLnameHash(const char *name)
{
    uint8_t sum = 0;
    if (name)
        for (const char *p = name; *p; p++)
            sum = uint8_t(sum + uint8_t(*p));
    return sum;
}

void CLnameBase(const char *name, int &baseLength, uint8_t &baseSum)
{
    baseLength = 0;
    baseSum = 0;
    if (!name)
        return;
    int len = int(std::strlen(name));
    int base = len;
    // Strips the trailing digits only: "arm12" has base length 3, "a1b" keeps all 3 bytes, and
    // "123" has an empty base with sum 0.
    while (base > 0 && std::isdigit(uint8_t(name[base - 1])))
        base--;
    baseLength = base;
    for (int i = 0; i < base; i++)
        baseSum = uint8_t(baseSum + uint8_t(name[i]));
}

std::string CLsanitizeName(const char *name)
{
    std::string out;
    if (!name)
        return out;
    const clNameTable &table = clGetNameTable();
    out.reserve(std::strlen(name));
    // One byte in gives one byte out, so the length is kept: "left arm.1" becomes "left_arm_1".
    for (const char *p = name; *p; p++)
        out.push_back(table.map[uint8_t(*p)]);
    return out;
}

CL_Track::CL_Track(CL_Clip *clip, const char *name)
    : myClip(nullptr), myBaseLength(0), mySuffix(0), myBaseSum(0),
      myNameHash(0), myHashStale(true), mySuffixStale(true),
      myLeft(CL_EXTEND_HOLD), myRight(CL_EXTEND_HOLD), myDefault(0.0f)
{
    reset(clip, name);
}

// Starts as an empty-named track sized by the clip, then takes the source's samples, name and
// extend settings through copyFrom.
CL_Track::CL_Track(CL_Clip *clip, const CL_Track &source)
    : CL_Track(clip, nullptr)
{
    copyFrom(source, 1, 1);
}

CL_Track::~CL_Track() = default;

void CL_Track::reset(CL_Clip *clip, const char *name, bool zero, bool keepStorage)
{
    // The clip must be set first, because the sample count comes from it. The name goes through
    // assignName, so a reset doesn't call namesChanged on the clip.
    myClip = clip;
    assignName(name);
    const size_t n = size_t(clip ? clip->getTrackLength() : 0);
    // Storage of the same size is reused as it is (a cook that rebuilds a
    // clip of unchanged length allocates nothing); storage of another size
    // is given back, so that a recycled track never holds more than its
    // clip's length against the memory budget.
    if (mySamples.capacity() != n && !(keepStorage && mySamples.capacity() >= n))
        std::vector<float>().swap(mySamples);
    // With zero false and an unchanged size the old samples stay in place, and the caller must
    // overwrite them. A change of size zeroes the whole run.
    if (zero || mySamples.size() != n)
        mySamples.assign(n, 0.0f);
    countHeld();
    myLeft = myRight = CL_EXTEND_HOLD;
    myDefault = 0.0f;
}

// The track stays in its own clip; only the contents are taken over.
CL_Track &CL_Track::operator=(const CL_Track &source)
{
    if (&source != this)
        copyFrom(source, 1, 1);
    return *this;
}

// The extend rules and default value are copied even when both flags are 0. In a clip the clip's
// length wins: a 10-sample source copied to a clip of length 6 gives its first 6 samples.
void CL_Track::copyFrom(const CL_Track &source, int copyData, int copyName)
{
    myLeft = source.myLeft;
    myRight = source.myRight;
    myDefault = source.myDefault;
    if (copyData && &source != this)
    {
        size_t n = myClip ? size_t(myClip->getTrackLength())
                          : source.mySamples.size();
        mySamples.resize(n);
        countHeld();
        size_t m = std::min(n, source.mySamples.size());
        std::copy(source.mySamples.begin(), source.mySamples.begin() + m,
                  mySamples.begin());
    }
    if (copyName && &source != this)
        setName(source.myName.c_str());
}

void CL_Track::setName(const char *name)
{
    assignName(name);
    // The clip's index of its tracks' names no longer holds.
    if (myClip)
        myClip->namesChanged();
}

void CL_Track::assignName(const char *name)
{
    // std::less gives a total order even for pointers into unrelated storage, which a bare <
    // doesn't promise.
    const std::less<const char *> before;
    // The range includes the terminator, so a pointer to the empty end of the name counts too.
    // Without this test, the clear below would destroy the text being read.
    if (name && !before(name, myName.data()) &&
        before(name, myName.data() + myName.size() + 1))
    {
        // The name is (part of) this track's own: sanitise a copy.
        assignName(std::string(name).c_str());
        return;
    }
    // Sanitised in place, so that a recycled track keeps its string's
    // storage.
    myName.clear();
    if (name)
    {
        const clNameTable &table = clGetNameTable();
        for (const char *p = name; *p; p++)
            myName.push_back(table.map[uint8_t(*p)]);
    }
    int baseLength;
    uint8_t baseSum;
    CLnameBase(myName.c_str(), baseLength, baseSum);
    myBaseLength = baseLength;
    myBaseSum = baseSum;
    // Both cached values depend on the name, so they are dropped together; the getters rebuild
    // them on demand.
    myHashStale = true;
    mySuffixStale = true;
}

uint8_t CL_Track::getNameHash() const
{
    if (myHashStale)
    {
        myNameHash = CLnameHash(myName.c_str());
        myHashStale = false;
    }
    return myNameHash;
}

// Reads the digits after the base as a number: "arm012" gives 12. A name without trailing digits
// gives 0, the same as "arm0".
int CL_Track::getSuffix() const
{
    if (mySuffixStale)
    {
        // Names have no length limit: a digit run past CL_SUFFIX_MAX reads
        // as CL_SUFFIX_MAX.
        int value = 0;
        size_t i = size_t(myBaseLength);
        if (i < myName.size() && std::isdigit(uint8_t(myName[i])))
            for (; i < myName.size(); i++) {
                const int digit = myName[i] - '0';
                // The limit is tested before multiplying, so value * 10 + digit can't overflow.
                value = value > (CL_SUFFIX_MAX - digit) / 10 ? CL_SUFFIX_MAX
                                                             : value * 10 + digit;
            }
        mySuffix = value;
        mySuffixStale = false;
    }
    return mySuffix;
}

void CL_Track::getExtend(int &left, int &right) const
{
    left = myLeft;
    right = myRight;
}

int CL_Track::clearExtend()
{
    myLeft = myRight = CL_EXTEND_HOLD;
    myDefault = 0.0f;
    return 0;
}

const char *CL_Track::getExtendName(int code)
{
    switch (code)
    {
    case CL_EXTEND_HOLD: return "hold";
    case CL_EXTEND_SLOPE: return "slope";
    case CL_EXTEND_CYCLE: return "cycle";
    case CL_EXTEND_MIRROR: return "mirror";
    case CL_EXTEND_DEFAULT: return "default";
    default: return "unknown";
    }
}

// Needs at least one sample and a position outside the data; evaluateSingle sees to both. An
// unknown rule acts as hold.
float CL_Track::extendValue(float x, int rule) const
{
    const float *d = mySamples.data();
    int n = getLength();
    int last = n - 1;
    bool left = x < 0.0f;
    switch (rule)
    {
    case CL_EXTEND_HOLD:
        return left ? d[0] : d[last];
    case CL_EXTEND_SLOPE:
        if (last < 1)
            return d[0];
        // Runs on along the line through the two end samples. For samples 2, 5, position -2 gives
        // 2 + 3 * -2 = -4 and position 3 gives 5 + 3 * 2 = 11.
        return left ? d[0] + (d[1] - d[0]) * x
                    : d[last] + (d[last] - d[last - 1]) * (x - float(last));
    case CL_EXTEND_CYCLE:
        return last < 1 ? d[0] : clCycleValue(d, n, x);
    case CL_EXTEND_MIRROR:
        return last < 1 ? d[0] : clMirrorValue(d, n, x);
    case CL_EXTEND_DEFAULT:
        return myDefault;
    default:
        return left ? d[0] : d[last];
    }
}

float CL_Track::evaluateSingle(float x) const
{
    int n = getLength();
    // An empty track reads 0 even under the default rule.
    if (n < 1)
        return 0.0f;
    int last = n - 1;
    if (x >= 0.0f && x <= float(last))
        return CL_Track::insideValue(mySamples.data(), n, x);
    // NaN fails the range test above and is caught here, so extendValue gets only positions below
    // 0 or past the last sample.
    if (!(x == x))
        return mySamples[0];
    return extendValue(x, x < 0.0f ? myLeft : myRight);
}

void CL_Track::evaluateRegion(float a, float b, int region, float *out,
                              int count) const
{
    // region: 0 left, 1 inside, 2 right.
    const float *d = mySamples.data();
    int n = getLength();
    int last = n - 1;
    // -1 stands for inside the data, where no extend rule applies.
    int rule = region == 1 ? -1 : (region == 0 ? myLeft : myRight);
    // One value is taken at the middle; the step below would divide by zero.
    if (count == 1)
    {
        out[0] = evaluateSingle((a + b) * 0.5f);
        return;
    }
    double step = (double(b) - double(a)) / double(count - 1);
    if (rule == CL_EXTEND_HOLD || (rule != -1 && rule != CL_EXTEND_SLOPE &&
                                   rule != CL_EXTEND_CYCLE &&
                                   rule != CL_EXTEND_MIRROR &&
                                   rule != CL_EXTEND_DEFAULT))
    {
        std::fill(out, out + count, region == 0 ? d[0] : d[last]);
        return;
    }
    if (rule == CL_EXTEND_DEFAULT)
    {
        std::fill(out, out + count, myDefault);
        return;
    }
    // The code below reads d[1] or uses the period 2 * last, which would be 0 for a single sample.
    if (n < 2)
    {
        std::fill(out, out + count, d[0]);
        return;
    }
    double fa = std::floor(double(a));
    // Steps of one sample from a whole index copy samples without blending. Slope is left out
    // because its values lie beyond the stored ones.
    bool unit = std::fabs(step - 1.0) <= 1e-5 && double(a) - fa >= -1e-5 &&
                double(a) - fa <= 1e-5 && rule != CL_EXTEND_SLOPE;
    if (unit)
    {
        int64_t m = clFloorIndex(fa);
        if (rule == -1)
        {
            for (int k = 0; k < count; k++)
            {
                // The step may be off by up to 1e-5, so on a very long run m + k can pass the last
                // index; the clamp keeps the read inside.
                int64_t i = std::min<int64_t>(std::max<int64_t>(m + k, 0),
                                              last);
                out[k] = d[i];
            }
        }
        else if (rule == CL_EXTEND_CYCLE)
        {
            // The modulo is taken once and the index then wraps by hand. With n = 4 and m = -6 the
            // reads start at d[2], d[3], d[0].
            int64_t j = clPositiveMod(m, n);
            for (int k = 0; k < count; k++)
            {
                out[k] = d[j];
                if (++j == n)
                    j = 0;
            }
        }
        else
        {
            int64_t p = 2 * int64_t(last);
            int64_t j = clPositiveMod(m, p);
            for (int k = 0; k < count; k++)
            {
                out[k] = d[j >= last ? p - j : j];
                if (++j == p)
                    j = 0;
            }
        }
        return;
    }
    if (rule == -1)
    {
        // Inside the data every position lies in [0, last]: truncation is
        // the floor, and the loop stays free of calls.
        const int64_t lastIndex = last;
        for (int k = 0; k < count; k++)
        {
            // Computed from k each time rather than summed, so rounding errors don't build up
            // along the run.
            double x = double(a) + double(k) * step;
            // NaN and positions before the data read the first sample,
            // positions at or past the last (however far) the last one.
            x = x > 0.0 ? x : 0.0;
            if (x >= double(lastIndex))
            {
                out[k] = d[lastIndex];
                continue;
            }
            // Here x is below the last index, so i + 1 is still a valid sample.
            int64_t i = int64_t(x);
            float f = float(x - double(i));
            out[k] = (1.0f - f) * d[i] + f * d[i + 1];
        }
        return;
    }
    for (int k = 0; k < count; k++)
    {
        double x = double(a) + double(k) * step;
        switch (rule)
        {
        case -1:
            out[k] = CL_Track::insideValue(d, n, x);
            break;
        case CL_EXTEND_SLOPE:
            out[k] = region == 0
                         ? d[0] + (d[1] - d[0]) * float(x)
                         : d[last] + (d[last] - d[last - 1]) *
                                         float(x - double(last));
            break;
        case CL_EXTEND_CYCLE:
            out[k] = clCycleValue(d, n, x);
            break;
        // Only mirror gets here: hold, default and unknown rules have returned above.
        default:
            out[k] = clMirrorValue(d, n, x);
            break;
        }
    }
}

void CL_Track::evaluate(float start, float end, float *out, int n) const
{
    if (n < 1)
        return;
    int len = getLength();
    if (len < 1)
    {
        std::fill(out, out + n, 0.0f);
        return;
    }
    if (n == 1)
    {
        out[0] = evaluateSingle((start + end) * 0.5f);
        return;
    }
    float last = float(len - 1);
    // Output slots per source index, with both ends counted: -1 to 4 spans 6 indices, so n = 9
    // gives 1.5.
    double scale = double(n) / (double(end) - double(start) + 1.0);
    double carry = 0.0;
    struct Region
    {
        float a, b;
        int kind;
    } regions[3];
    int count = 0;
    if (start < 0.0f)
        regions[count++] = {start, std::min(end, -1.0f), 0};
    if (start <= last && end >= 0.0f)
        regions[count++] = {std::max(start, 0.0f), std::min(end, last), 1};
    if (end > last)
        regions[count++] = {std::max(start, last + 1.0f), end, 2};
    // Written as a negated test so that NaN is caught along with zero and negative scales.
    if (!(scale > 0.0) || !std::isfinite(scale))
    {
        // An empty or reversed range: every value at the range's middle.
        std::fill(out, out + n, evaluateSingle((start + end) * 0.5f));
        return;
    }
    int written = 0;
    for (int r = 0; r < count; r++)
    {
        const Region &g = regions[r];
        double exact = (double(g.b) - double(g.a) + 1.0) * scale;
        // The rounding remainder passes to the next part so that the counts add up to n. For a
        // track of 4 samples read from -1 to 4 into 9 slots, the exact shares 1.5, 6, 1.5 become
        // 2, 6, 1, starting at slots 0, 2 and 8.
        double want = std::floor(exact + carry + 0.5);
        carry = exact + carry - want;
        double firstD = std::floor((double(g.a) - double(start)) * scale + 0.5);
        if (want < 1.0)
            continue;
        // Start and count are both held to n, so no part writes past the end of out.
        int first = int(std::min(std::max(firstD, 0.0), double(n)));
        int c = int(std::min(want, double(n - first)));
        if (c < 1)
            continue;
        evaluateRegion(g.a, g.b, g.kind, out + first, c);
        written = std::max(written, first + c);
    }
    // Rounding may leave the last slots unassigned: they take the end value.
    for (int i = written; i < n; i++)
        out[i] = evaluateSingle(end);
}

void CL_Track::fillFirst(float *out, int n) const
{
    // A negative n writes nothing, and an empty track fills with 0.
    std::fill(out, out + std::max(n, 0), getLength() ? mySamples[0] : 0.0f);
}

void CL_Track::fillLast(float *out, int n) const
{
    std::fill(out, out + std::max(n, 0),
              getLength() ? mySamples.back() : 0.0f);
}

void CL_Track::fillDefault(float *out, int n) const
{
    std::fill(out, out + std::max(n, 0), myDefault);
}

// Sets what added slots hold: fill 1 repeats the last sample, 2 or more the first, otherwise 0.
// Samples 1, 2, 3 grown to 5 with fill 1 become 1, 2, 3, 3, 3. An empty track grows with zeros
// whatever fill is.
void CL_Track::setLength(int length, int fill, bool keepStorage)
{
    if (length < 0)
        length = 0;
    size_t old = mySamples.size();
    float value = 0.0f;
    if (old > 0 && fill == 1)
        value = mySamples.back();
    else if (old > 0 && fill >= 2)
        value = mySamples.front();
    mySamples.resize(size_t(length), value);
    // A track cut to less than half its storage gives the rest back (a
    // track grown a sample at a time never holds more than twice its
    // samples, so it is not copied again and again).
    if (!keepStorage && mySamples.capacity() > 2 * mySamples.size())
        mySamples.shrink_to_fit();
    // Comes last because shrink_to_fit is only a request, so the capacity is known only
    // afterwards.
    countHeld();
}

// Raises the capacity only; the length and samples stay as they are.
void CL_Track::reserve(int length)
{
    if (length > 0 && mySamples.capacity() < size_t(length)) {
        mySamples.reserve(size_t(length));
        countHeld();
    }
}

void CL_Track::constant(float value)
{
    std::fill(mySamples.begin(), mySamples.end(), value);
}

void CL_Track::getRange(float &minValue, float &maxValue) const
{
    if (mySamples.empty())
    {
        minValue = maxValue = 0.0f;
        return;
    }
    minValue = maxValue = mySamples[0];
    for (float v : mySamples)
    {
        if (v < minValue)
            minValue = v;
        if (v > maxValue)
            maxValue = v;
    }
}

int CL_Track::isAnimated() const
{
    if (mySamples.empty())
        return 0;
    float first = mySamples[0];
    for (float v : mySamples)
        if (v != first)
            return 1;
    // All samples equal first by now. The track still counts as animated when a default value used
    // outside the data differs from them.
    if ((myLeft == CL_EXTEND_DEFAULT || myRight == CL_EXTEND_DEFAULT) &&
        myDefault != first)
        return 1;
    return 0;
}

void CL_Track::shift(int n)
{
    int len = getLength();
    if (len == 0 || n == 0)
        return;
    // Sample i moves to (i + n) modulo the length: 1, 2, 3, 4, 5 shifted by 2 becomes 4, 5, 1, 2,
    // 3. A negative n shifts the other way.
    int k = int(clPositiveMod(n, len));
    std::rotate(mySamples.begin(), mySamples.begin() + (len - k),
                mySamples.end());
}

void CL_Track::reverse()
{
    std::reverse(mySamples.begin(), mySamples.end());
}

void CL_Track::absolute()
{
    absolute(0, getLength() - 1);
}

void CL_Track::absolute(int first, int last)
{
    // The bounds are clamped, so an empty track or a reversed range leaves the samples alone.
    first = std::max(first, 0);
    last = std::min(last, getLength() - 1);
    for (int i = first; i <= last; i++)
        if (mySamples[size_t(i)] < 0)
            mySamples[size_t(i)] = -mySamples[size_t(i)];
}

// Maps the range onto -1 to 1: 2, 4, 6 has middle 4 and half range 2 and becomes -1, 0, 1. A
// nearly flat track is only centred on 0, which avoids dividing by almost nothing.
void CL_Track::normalize()
{
    float lo, hi;
    getRange(lo, hi);
    float mid = (hi + lo) * 0.5f;
    float half = (hi - lo) * 0.5f;
    bool flat = half >= -1e-5f && half <= 1e-5f;
    for (float &v : mySamples)
        v = flat ? v - mid : (v - mid) / half;
}

void CL_Track::unwrap(float halfPeriod)
{
    for (size_t i = 1; i < mySamples.size(); i++)
    {
        // The previous sample is already adjusted, so a correction carries forward. With
        // halfPeriod 180, 170 followed by -170 differs by -340, and the second becomes 190.
        float prev = mySamples[i - 1];
        float diff = mySamples[i] - prev;
        if (diff > halfPeriod)
            mySamples[i] = prev + diff - 2.0f * halfPeriod;
        else if (diff < -halfPeriod)
            mySamples[i] = prev + diff + 2.0f * halfPeriod;
    }
}

int64_t CL_Track::getMemoryUsage() const
{
    // Counts samples in use, not reserved capacity, so reserve doesn't change the result.
    return 45 + int64_t(myName.size()) + 4 * int64_t(mySamples.size());
}

std::string CL_Track::printInfo(float time, const char *prefix,
                                const char *suffix) const
{
    float lo, hi;
    getRange(lo, hi);
    float rate = myClip ? myClip->getRate() : 1.0f;
    float start = myClip ? myClip->getStart() : 0.0f;
    // Converts time to a sample index: at rate 24 and start 10, time 1.5 reads index 26. Without a
    // clip, time is the index itself.
    float value = evaluateSingle(time * rate - start);
    char left = char(std::toupper(uint8_t(getLeftExtendName()[0])));
    char right = char(std::toupper(uint8_t(getRightExtendName()[0])));
    // The first call only measures. The format and arguments must match those of the second call,
    // or the line is cut or padded.
    int size = std::snprintf(nullptr, 0,
                             "%s %-20s %c,%c       %8.2f to %8.2f (%8.2f) %s",
                             prefix ? prefix : "", myName.c_str(), left, right,
                             double(lo), double(hi), double(value),
                             suffix ? suffix : "");
    std::string line(size_t(std::max(size, 0)) + 1, '\0');
    std::snprintf(&line[0], line.size(),
                  "%s %-20s %c,%c       %8.2f to %8.2f (%8.2f) %s",
                  prefix ? prefix : "", myName.c_str(), left, right,
                  double(lo), double(hi), double(value),
                  suffix ? suffix : "");
    // Drops the terminator's byte; a failed measurement leaves an empty line.
    line.resize(size_t(std::max(size, 0)));
    return line;
}

// With completely set, each sample must lie in the range; otherwise one is enough. The bounds are
// inclusive and may come in either order. An empty track gives 1 in the first case and 0 in the
// second.
int CL_Track::isWithinRange(float lo, float hi, int completely) const
{
    if (lo > hi)
        std::swap(lo, hi);
    for (float v : mySamples) {
        const bool inside = v >= lo && v <= hi;
        if (completely && !inside)
            return 0;
        if (!completely && inside)
            return 1;
    }
    return completely ? 1 : 0;
}
