#include "math/UT_Ramp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <sstream>
#include <string>
#include <new>

#include "math/UT_Raster.h"
#include "util/UT_FileUtil.h"
#include "util/UT_ReadLine.h"

namespace {

// The key count is stored in 16 bits.
const int theMaxKeys = 32767;
// A ramp file of the most keys takes well under this.
const size_t theMaxRampFileBytes = size_t(16) << 20;
const double theTwoPi = 6.28318530717958647692;

// Positions outside 0..1 wrap; 1 itself stays 1 so the last stretch can
// reach the first key's colour. NaN is taken as 0.
float wrapPosition(float position)
{
    if (position != position)
        return 0.0f;
    return position - std::floor(position * 0.9999f);
}

// The wrap of the pixel lookups: 1 or more loses its integer part, a
// negative value has the integer part of (value - 1) subtracted.
float wrapPixelPosition(float position)
{
    if (position != position || std::isinf(position))
        return 0.0f;
    if (position >= 1.0f)
        return position - std::trunc(position);
    if (position < 0.0f)
        return position - std::trunc(position - 1.0f);
    return position;
}

float clampPosition(float p)
{
    if (!(p > 0.0f))
        return 0.0f;
    return p > 1.0f ? 1.0f : p;
}

// Premultiplies by alpha and scales to 0..top with rounding; out-of-range
// colours are limited to the channel range rather than wrapping.
void quantise(const float in[4], double top, unsigned out[4])
{
    float c[4] = {in[0], in[1], in[2], in[3]};
    if (c[3] == 0.0f) {
        c[0] = c[1] = c[2] = 0.0f;
    } else if (c[3] > 0.0f && c[3] < 1.0f) {
        c[0] *= c[3];
        c[1] *= c[3];
        c[2] *= c[3];
    }
    for (int i = 0; i < 4; i++) {
        double q = double(c[i]) * top + 0.5;
        if (!(q > 0.0))
            q = 0.0;
        if (q > top)
            q = top;
        out[i] = unsigned(q);
    }
}

void toPixel8(const float rgba[4], UT_RGBA *out)
{
    unsigned q[4];
    quantise(rgba, 255.0, q);
    out->r = static_cast<unsigned char>(q[0]);
    out->g = static_cast<unsigned char>(q[1]);
    out->b = static_cast<unsigned char>(q[2]);
    out->a = static_cast<unsigned char>(q[3]);
}

void toPixel16(const float rgba[4], UT_RGBA16 *out)
{
    unsigned q[4];
    quantise(rgba, 65535.0, q);
    out->r = static_cast<unsigned short>(q[0]);
    out->g = static_cast<unsigned short>(q[1]);
    out->b = static_cast<unsigned short>(q[2]);
    out->a = static_cast<unsigned short>(q[3]);
}

// The first of keys from .. to - 1 whose position is not below f (to when
// none): the keys are in order, so it is found by halving, and a lookup of
// a ramp of many keys costs a few steps rather than one per key (a raster
// fill looks up every pixel). NaN is below nothing: the answer is from.
int firstKeyNotBefore(const UT_RampKey *keys, int from, int to, float f)
{
    int lo = from, hi = to;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (keys[mid].pos < f)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool startsWith(const char *line, const char *word)
{
    return std::strncmp(line, word, std::strlen(word)) == 0;
}

} // namespace

UT_Ramp::UT_Ramp() : myCount(0), myKeys(0), myCurrent(0), myCapacity(0) {}

UT_Ramp::UT_Ramp(const UT_Ramp &other)
    : myCount(0), myKeys(0), myCurrent(0), myCapacity(0)
{
    *this = other;
}

UT_Ramp::~UT_Ramp() { std::free(myKeys); }

UT_Ramp &UT_Ramp::operator=(const UT_Ramp &other)
{
    if (this == &other)
        return *this;
    clear();
    if (other.myCount > 0) {
        myKeys = static_cast<UT_RampKey *>(
            std::malloc(size_t(other.myCount) * sizeof(UT_RampKey)));
        if (!myKeys)
            return *this;
        std::memcpy(myKeys, other.myKeys,
                    size_t(other.myCount) * sizeof(UT_RampKey));
        myCount = other.myCount;
        myCapacity = other.myCount;
        if (other.myCurrent)
            myCurrent = myKeys + (other.myCurrent - other.myKeys);
    }
    return *this;
}

void UT_Ramp::clear()
{
    std::free(myKeys);
    myKeys = 0;
    myCount = 0;
    myCurrent = 0;
    myCapacity = 0;
}

void UT_Ramp::addKey(float position, const float rgba[4])
{
    if (myCount >= theMaxKeys)
        return;
    position = clampPosition(position);
    // After every key whose position is not greater: the keys are in
    // order, so the place is found by halving.
    int lo = 0, hi = myCount;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (myKeys[mid].pos <= position)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int at = lo;
    if (myCount == myCapacity) {
        // The array grows by half its size, so that a long run of
        // additions (a ramp file) moves the keys only a few times.
        int capacity = myCapacity < 4 ? 4 : myCapacity + myCapacity / 2;
        if (capacity > theMaxKeys)
            capacity = theMaxKeys;
        UT_RampKey *grown = static_cast<UT_RampKey *>(
            std::realloc(myKeys, size_t(capacity) * sizeof(UT_RampKey)));
        if (!grown)
            return;
        myKeys = grown;
        myCapacity = capacity;
    }
    std::memmove(myKeys + at + 1, myKeys + at,
                 size_t(myCount - at) * sizeof(UT_RampKey));
    myCount++;
    myKeys[at].pos = position;
    for (int i = 0; i < 4; i++)
        myKeys[at].rgba[i] = rgba[i];
    myCurrent = myKeys + at;
}

void UT_Ramp::addKey(float position, const UT_RampColor &colour)
{
    const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    addKey(position, rgba);
}

void UT_Ramp::insertKey(float position)
{
    float rgba[4];
    lookup(position, rgba, 1);
    addKey(position, rgba);
}

void UT_Ramp::moveKey(UT_RampKey *key, float position)
{
    if (!key || myCount < 2 || key == myKeys || !(position > 0.0f))
        return;
    // Only keys of this ramp are moved.
    if (key < myKeys || key >= myKeys + myCount)
        return;
    // Positions stay within 0..1, the last key's too: a key beyond 1 would
    // make the stretch after it run backwards towards the first key.
    if (position > 1.0f)
        position = 1.0f;
    const int last = myCount - 1;
    const int i = int(key - myKeys);
    const bool wasCurrent = myCurrent == key;
    UT_RampKey moved = *key;
    int to = i;

    if (position >= myKeys[i - 1].pos &&
        (i == last || position <= myKeys[i + 1].pos)) {
        key->pos = position;
        return;
    }
    if (i < last && position > myKeys[i + 1].pos) {
        position += 0.0001f;
        if (position > 1.0f)
            position = 1.0f;
        while (to < last && myKeys[to + 1].pos < position) {
            myKeys[to] = myKeys[to + 1];
            to++;
        }
    } else {
        while (to > 1 && myKeys[to - 1].pos > position) {
            myKeys[to] = myKeys[to - 1];
            to--;
        }
    }
    moved.pos = position;
    myKeys[to] = moved;
    if (wasCurrent)
        myCurrent = myKeys + to;
    else if (myCurrent && myCurrent >= myKeys + (to < i ? to : i) &&
             myCurrent <= myKeys + (to < i ? i : to))
        // A key shifted by one place keeps being the current key: the
        // pointer left on its old slot would select another key under the
        // editor without a choice of the user's.
        myCurrent += to < i ? 1 : -1;
}

int UT_Ramp::removeKey(UT_RampKey *key)
{
    if (!key)
        return 0;
    for (int i = 1; i < myCount; i++) {
        if (myKeys + i != key)
            continue;
        std::memmove(myKeys + i, myKeys + i + 1,
                     size_t(myCount - i - 1) * sizeof(UT_RampKey));
        myCount--;
        if (myCount == 0) {
            clear();
            return 1;
        }
        // The key now at the removed key's index becomes current; removing
        // the last key leaves no key at that index, and a pointer past the
        // keys would be read by the editors as a key, so the new last key
        // is selected instead.
        myCurrent = myKeys + (i < myCount ? i : myCount - 1);
        return 1;
    }
    return 0;
}

int UT_Ramp::removeKeyAt(float position)
{
    return removeKey(getNearestKey(position));
}

UT_RampKey *UT_Ramp::getNearestKey(float position) const
{
    if (myCount <= 0)
        return 0;
    if (myCount == 1)
        return myKeys;
    const float f = wrapPosition(position);
    int i = 1;
    while (i < myCount && !(myKeys[i].pos > f))
        i++;
    if (i >= myCount)
        i = myCount - 1;
    if (f - myKeys[i - 1].pos < myKeys[i].pos - f)
        return myKeys + i - 1;
    return myKeys + i;
}

UT_RampKey *UT_Ramp::getCurrentKey() const
{
    return myCurrent ? myCurrent : myKeys;
}

void UT_Ramp::setCurrentKey(UT_RampKey *key)
{
    if (key)
        myCurrent = key;
}

void UT_Ramp::setKeyColor(UT_RampKey *key, const float rgba[4])
{
    if (!key)
        return;
    for (int i = 0; i < 4; i++)
        key->rgba[i] = rgba[i];
}

void UT_Ramp::lookupNearest(float f, float rgba[4]) const
{
    const UT_RampKey *k = myKeys;
    if (myCount > 1) {
        int i = firstKeyNotBefore(myKeys, 1, myCount, f);
        if (i >= myCount)
            i = myCount - 1;
        k = (f - myKeys[i - 1].pos < myKeys[i].pos - f) ? myKeys + i - 1
                                                        : myKeys + i;
    }
    for (int c = 0; c < 4; c++)
        rgba[c] = k->rgba[c];
}

void UT_Ramp::lookupLinear(float f, float rgba[4]) const
{
    const int k = firstKeyNotBefore(myKeys, 0, myCount, f);
    const UT_RampKey *lower, *upper;
    float p0, p1;
    if (k < myCount) {
        lower = myKeys + (k > 0 ? k - 1 : 0);
        upper = myKeys + k;
        p0 = lower->pos;
        p1 = upper->pos;
    } else {
        lower = myKeys + myCount - 1;
        upper = myKeys;
        p0 = lower->pos;
        p1 = 1.0f;
    }
    if (upper != lower && p0 != p1) {
        const float t = (f - p0) / (p1 - p0);
        for (int c = 0; c < 4; c++)
            rgba[c] = (1.0f - t) * lower->rgba[c] + t * upper->rgba[c];
    } else {
        for (int c = 0; c < 4; c++)
            rgba[c] = lower->rgba[c];
    }
}

void UT_Ramp::lookup(float position, float rgba[4], int interpolate) const
{
    if (myCount <= 0) {
        rgba[0] = rgba[1] = rgba[2] = 0.0f;
        rgba[3] = 1.0f;
        return;
    }
    const float f = wrapPosition(position);
    if (interpolate)
        lookupLinear(f, rgba);
    else
        lookupNearest(f, rgba);
}

UT_RampColor UT_Ramp::lookup(float position, int interpolate) const
{
    float rgba[4];
    lookup(position, rgba, interpolate);
    UT_RampColor c = {rgba[0], rgba[1], rgba[2], rgba[3]};
    return c;
}

namespace {

void average(const UT_Ramp &ramp, float from, float to, float rgba[4],
             int samples, int interpolate)
{
    // At least one sample, so the mean is always defined.
    if (samples < 1)
        samples = 1;
    double sum[4] = {0, 0, 0, 0};
    const float step = (to - from) / float(samples);
    for (int i = 0; i < samples; i++) {
        float c[4];
        ramp.lookup(from + float(i) * step, c, interpolate);
        for (int j = 0; j < 4; j++)
            sum[j] += c[j];
    }
    for (int j = 0; j < 4; j++)
        rgba[j] = float(sum[j] / samples);
}

} // namespace

void UT_Ramp::lookupAverage(float from, float to, float rgba[4],
                            int samples) const
{
    average(*this, from, to, rgba, samples, 1);
}

void UT_Ramp::lookupAverageNearest(float from, float to, float rgba[4],
                                   int samples) const
{
    average(*this, from, to, rgba, samples, 0);
}

void UT_Ramp::buildTable(float *table, int n, int interpolate) const
{
    if (!table || myCount <= 0 || n < 2)
        return;
    for (int i = 0; i < n; i++)
        lookup(float(i) / float(n - 1), table + 4 * size_t(i), interpolate);
}

void UT_Ramp::tableEntry(int n, int i, int interpolate, UT_RGBA *out8,
                         UT_RGBA16 *out16) const
{
    float c[4];
    // A table of one entry takes the colour at 0.
    lookup(n > 1 ? float(i) / float(n - 1) : 0.0f, c, interpolate);
    if (out8)
        toPixel8(c, out8);
    if (out16)
        toPixel16(c, out16);
}

UT_RGBA *UT_Ramp::buildTable8(int n, int interpolate) const
{
    if (n < 1)
        return 0;
    UT_RGBA *table = new (std::nothrow) UT_RGBA[size_t(n)];
    if (!table)
        return 0;
    for (int i = 0; i < n; i++)
        tableEntry(n, i, interpolate, table + i, nullptr);
    return table;
}

UT_RGBA16 *UT_Ramp::buildTable16(int n, int interpolate) const
{
    if (n < 1)
        return 0;
    UT_RGBA16 *table = new (std::nothrow) UT_RGBA16[size_t(n)];
    if (!table)
        return 0;
    for (int i = 0; i < n; i++)
        tableEntry(n, i, interpolate, nullptr, table + i);
    return table;
}

void UT_Ramp::lookupPixel8(float position, int interpolate, UT_RGBA *out) const
{
    float c[4];
    lookup(wrapPixelPosition(position), c, interpolate);
    toPixel8(c, out);
}

void UT_Ramp::lookupPixel16(float position, int interpolate,
                            UT_RGBA16 *out) const
{
    float c[4];
    lookup(wrapPixelPosition(position), c, interpolate);
    toPixel16(c, out);
}

float UT_Ramp::unitPhase(float phase)
{
    if (phase < 0.0f)
        return phase + std::ceil(-phase);
    if (phase > 1.0f)
        return phase - std::floor(phase);
    return phase;
}

void UT_Ramp::fillRaster(UT_Raster *raster, int type, int interpolate,
                         float centreX, float centreY, float phase,
                         float repeat, int rowsBefore, int rowsAfter) const
{
    if (!raster || !raster->getPixels())
        return;
    const int width = raster->getXres();
    const int height = raster->getYres();
    if (width <= 0 || height <= 0)
        return;
    const bool deep = raster->getDepth() == 1;
    UT_RGBA *p8 = raster->getRaster();
    UT_RGBA16 *p16 = raster->getRaster16();
    const size_t w = size_t(width);

    if (type == FILL_HORIZONTAL) {
        // The first row is the table; the others copy it.
        if (deep) {
            for (int x = 0; x < width; x++)
                tableEntry(width, x, interpolate, nullptr, p16 + x);
            for (int y = 1; y < height; y++)
                std::memcpy(p16 + size_t(y) * w, p16, w * sizeof(UT_RGBA16));
        } else {
            for (int x = 0; x < width; x++)
                tableEntry(width, x, interpolate, p8 + x, nullptr);
            for (int y = 1; y < height; y++)
                std::memcpy(p8 + size_t(y) * w, p8, w * sizeof(UT_RGBA));
        }
        return;
    }
    if (type < FILL_HORIZONTAL || type > FILL_RADIAL)
        return;

    // The raster may be a band of a taller image: rows are counted in the
    // whole image.
    const long long full = (long long)height + rowsBefore + rowsAfter;
    if (full <= 0 || full > 0x7fffffffLL || rowsBefore < 0 ||
        (long long)rowsBefore + height > full)
        return;
    const int fullHeight = int(full);

    if (type == FILL_VERTICAL) {
        // Each row takes the table entry of its row of the whole image.
        for (int y = 0; y < height; y++) {
            if (deep) {
                UT_RGBA16 px;
                tableEntry(fullHeight, y + rowsBefore, interpolate, nullptr, &px);
                std::fill(p16 + size_t(y) * w, p16 + size_t(y + 1) * w, px);
            } else {
                UT_RGBA px;
                tableEntry(fullHeight, y + rowsBefore, interpolate, &px, nullptr);
                std::fill(p8 + size_t(y) * w, p8 + size_t(y + 1) * w, px);
            }
        }
        return;
    }

    const double cx = (double(centreX) + 0.5) * width;
    const double cy = (double(centreY) + 0.5) * fullHeight;
    double scale = 0.0;
    // The angular fill brings its phase into 0..1 first; the radial fill
    // subtracts the phase as given.
    if (type == FILL_CIRCULAR) {
        phase = unitPhase(phase);
    } else {
        const int big = fullHeight > width ? fullHeight : width;
        scale = std::fabs(double(big) * repeat * 0.5);
        if (scale == 0.0) {
            // No radius: the colour at 1 itself (the last key's when
            // nearest), not the pixel lookup's wrap of 1 to 0.
            UT_RGBA px8;
            UT_RGBA16 px16;
            tableEntry(2, 1, interpolate, &px8, &px16);
            if (deep)
                std::fill(p16, p16 + w * size_t(height), px16);
            else
                std::fill(p8, p8 + w * size_t(height), px8);
            return;
        }
    }
    for (int y = 0; y < height; y++) {
        const double dy = double(y + rowsBefore) - cy + 0.5;
        for (int x = 0; x < width; x++) {
            const double dx = double(x) - cx + 0.5;
            float pos;
            if (type == FILL_CIRCULAR) {
                double angle = std::atan2(dy, dx);
                if (angle < 0.0)
                    angle += theTwoPi;
                pos = float(angle / theTwoPi * repeat - phase);
            } else {
                pos = float(std::sqrt(dx * dx + dy * dy) / scale - phase);
            }
            const size_t at = size_t(y) * w + size_t(x);
            if (deep)
                lookupPixel16(pos, interpolate, p16 + at);
            else
                lookupPixel8(pos, interpolate, p8 + at);
        }
    }
}

int UT_Ramp::load(std::istream &is)
{
    clear();
    static const int theLineSize = 8192;
    char *line = static_cast<char *>(std::malloc(theLineSize));
    if (!line)
        return 0;
    int ok = 0;
    if (UTreadLine(is, line, theLineSize) && startsWith(line, "POINTS")) {
        ok = 1;
        int expected = 1;
        float lastPos = 0.0f;
        while (UTreadLine(is, line, theLineSize)) {
            if (startsWith(line, "POLYS")) {
                while (UTreadLine(is, line, theLineSize) &&
                       !startsWith(line, "END")) {
                }
                break;
            }
            if (char *hash = std::strchr(line, '#'))
                *hash = '\0';
            int number;
            float pos, ignore1, ignore2;
            float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            int got = std::sscanf(line, "%d: %g %g %g c(%g, %g, %g, %g)",
                                  &number, &pos, &ignore1, &ignore2, &c[0],
                                  &c[1], &c[2], &c[3]);
            if (got != 8) {
                c[3] = 0.0f;
                got = std::sscanf(line, "%d: %g %g %g c(%g, %g, %g)", &number,
                                  &pos, &ignore1, &ignore2, &c[0], &c[1],
                                  &c[2]);
                if (got != 7) {
                    ok = 0;
                    break;
                }
            }
            // Points are numbered from 1 in order, start at 0 and never go
            // back; NaN positions fail these tests too.
            if (number != expected || (expected == 1 && pos != 0.0f) ||
                !(pos >= lastPos) || myCount >= theMaxKeys) {
                ok = 0;
                break;
            }
            addKey(pos, c);
            lastPos = pos;
            expected++;
        }
        if (ok && lastPos > 1.0f)
            ok = 0;
    }
    std::free(line);
    return ok;
}

int UT_Ramp::loadFile(const char *path)
{
    if (!path)
        return 0;
    std::string text;
    if (UTreadDataFile(path, theMaxRampFileBytes, text) != UT_DATA_FILE_OK)
        return 0;
    std::istringstream in(text);
    return load(in);
}
