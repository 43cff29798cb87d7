/*
 * Resizes and filters pictures in two passes: each source row is filtered horizontally into a ring
 * of float rows, and an output row is the weighted sum of the ring rows its vertical filter
 * covers. Source rows are fetched through a callback when first needed, so only the ring is held
 * and not the whole picture. The row window serves filters that step through a raster while
 * overwriting it. The raster methods at the end choose between resampling into a new buffer, into
 * the existing pixels or in place, and also provide a zoom by plain pixel repetition.
 */
#include "img/IMG_Resampler.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "img/IMG_File.h"
#include "img/IMG_Raster.h"
#include "math/UT_FilterKernel.h"
#include "util/UT_MemoryPool.h"

namespace {

// Types 4 and 8 both take four bytes, as unsigned integers and as floats; every other type but 2
// counts as bytes.
int elementBytes(int type)
{
    return type == 2 ? 2 : (type == 4 || type == 8) ? 4 : 1;
}

// Models not listed count as two channels.
int modelChannels(int model)
{
    switch (model) {
    case 0:
    case 2: return 3;
    case 1:
    case 3: return 4;
    case 4: return 1;
    }
    return 2;
}

// The width of an axis in source pixels: reduction widens the filter,
// enlargement keeps it; a kernel without width covers one destination
// pixel.
float effectiveWidth(const UT_FilterKernel *k, float width, float scale)
{
    if (!k || k->getSupport() < 0.001f)
        return scale;
    // A width of 2 with a row reduced from 400 to 100 pixels (scale 0.25) covers 8 source pixels,
    // so each of them still contributes. Enlarging to 800 keeps 2.
    return scale < 1.0f ? width / scale : width;
}

// The 256 byte values scaled to 0..1 once.
const float *byteTable()
{
    static const struct Table {
        float v[256];
        Table()
        {
            for (int i = 0; i < 256; i++)
                v[i] = float(i) * 0.003921569f;
        }
    } table;
    // The table is filled on the first call and is only read afterwards.
    return table.v;
}

// acc += row * w, four values at a time so that the compiler can keep them
// in one vector register (the buffers never overlap).
void addScaled(float *__restrict acc, const float *__restrict row, float w,
               size_t n)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        acc[i] += row[i] * w;
        acc[i + 1] += row[i + 1] * w;
        acc[i + 2] += row[i + 2] * w;
        acc[i + 3] += row[i + 3] * w;
    }
    // Takes the up to three values left over; rows of four channels leave none.
    for (; i < n; i++)
        acc[i] += row[i] * w;
}

// The rows of the ring: the vertical filter's width in source pixels,
// rounded up, plus one, never more than the source has (plus one).
int ringRows(float effectiveV, int sourceHeight)
{
    // A window 2.5 rows wide can touch 4 rows depending on where it falls, hence the extra row
    // after rounding up.
    double rows = std::ceil(double(effectiveV)) + 1.0;
    // Written as a negated test so that NaN and infinity are capped too; a destination of height 0
    // makes the scale 0 and the filter width infinite.
    if (!(rows <= double(sourceHeight) + 1.0))
        rows = double(sourceHeight) + 1.0;
    return rows < 1.0 ? 1 : int(rows);
}

// A filter width left at zero takes the kernel's support, or one pixel.
float filterWidth(const UT_FilterKernel *k, float width)
{
    if (width >= 0.001f)
        return width;
    const float s = k ? k->getSupport() : 0.0f;
    return s == 0.0f ? 1.0f : s;
}

} // namespace

// Works out, without allocating anything, an upper bound on what a resampler with these arguments
// will hold. It repeats the constructor's arithmetic, so a buffer or size changed there has to be
// changed here as well.
unsigned long long IMG_Resampler::heldBytes(
    int sourceWidth, int sourceHeight, int destinationWidth,
    int destinationHeight, int horizontalFilter, float horizontalWidth,
    int verticalFilter, float verticalWidth, int sourceType, int model)
{
    const unsigned long long sw = sourceWidth > 0 ? sourceWidth : 0;
    const unsigned long long sh = sourceHeight > 0 ? sourceHeight : 0;
    const unsigned long long dw = destinationWidth > 0 ? destinationWidth : 0;
    const unsigned long long dh =
        destinationHeight > 0 ? destinationHeight : 0;
    // The products are formed in 64 bits, so large sizes do not overflow before they are compared
    // with a budget.
    const unsigned long long channels = (unsigned long long)modelChannels(model);
    UT_FilterKernel *hk = UTgetFilterKernel(horizontalFilter);
    UT_FilterKernel *vk = UTgetFilterKernel(verticalFilter);
    const float hScale = sw > 0 ? float(dw) / float(sw) : 1.0f;
    const float vScale = sh > 0 ? float(dh) / float(sh) : 1.0f;
    const float effH =
        effectiveWidth(hk, filterWidth(hk, horizontalWidth), hScale);
    const float effV =
        effectiveWidth(vk, filterWidth(vk, verticalWidth), vScale);
    UTreleaseFilterKernel(hk);
    UTreleaseFilterKernel(vk);
    const unsigned long long rows =
        (unsigned long long)ringRows(effV, int(sh));
    // Each column's horizontal weights cover at most the filter's width
    // (plus the pixels it touches at either end), and never more than the
    // source row.
    const double reach = std::ceil(double(effH)) + 2.0;
    // The negated comparison also sends a NaN reach to the full source width.
    const unsigned long long perColumn =
        !(reach < double(sw)) ? sw : (unsigned long long)reach;
    // The terms are the raw and float source rows, the column tables with their weights, the ring
    // plus accumulator, and the tags. For 1000x1000 to 100x100 in four byte channels with filter
    // width 2, the ring has 21 rows, and the terms are 20000 + 10000 + 35200 + 84 bytes.
    return sw * channels * ((unsigned long long)elementBytes(sourceType) +
                            sizeof(float)) +
           dw * (3 * sizeof(int) + perColumn * sizeof(float)) +
           (rows + 1) * channels * dw * sizeof(float) + rows * sizeof(int);
}

// Prepares everything that does not depend on the output row: scales, horizontal weights for each
// column, and empty buffers. Negative sizes count as 0. No source row is fetched until getRow.
IMG_Resampler::IMG_Resampler(int sourceWidth, int sourceHeight,
                             int destinationWidth, int destinationHeight,
                             RowSource source, int horizontalFilter,
                             float horizontalWidth, int verticalFilter,
                             float verticalWidth, int sourceType,
                             int destinationType, int model)
    : mySourceWidth(sourceWidth > 0 ? sourceWidth : 0),
      mySourceHeight(sourceHeight > 0 ? sourceHeight : 0),
      myDestWidth(destinationWidth > 0 ? destinationWidth : 0),
      myDestHeight(destinationHeight > 0 ? destinationHeight : 0),
      mySource(source), myCacheRows(1), myVerticalHalfWidth(0.5f),
      myHScale(1.0f), myVScale(1.0f), myEffectiveH(1.0f), myEffectiveV(1.0f),
      mySourceType(sourceType), myDestType(destinationType),
      myChannels(modelChannels(model)), myVerticalKernel(0),
      myVWeights(new UT_FilterWeights)
{
    UT_FilterKernel *hk = UTgetFilterKernel(horizontalFilter);
    myVerticalKernel = UTgetFilterKernel(verticalFilter);
    horizontalWidth = filterWidth(hk, horizontalWidth);
    verticalWidth = filterWidth(myVerticalKernel, verticalWidth);
    mySourceRow.assign(size_t(mySourceWidth) * myChannels *
                           elementBytes(sourceType),
                       0);
    // An empty source keeps the scale of 1, which avoids a division by zero.
    if (mySourceWidth > 0)
        myHScale = float(myDestWidth) / float(mySourceWidth);
    if (mySourceHeight > 0)
        myVScale = float(myDestHeight) / float(mySourceHeight);
    myEffectiveH = effectiveWidth(hk, horizontalWidth, myHScale);
    myEffectiveV = effectiveWidth(myVerticalKernel, verticalWidth, myVScale);
    myVerticalHalfWidth = myEffectiveV * 0.5f;
    myCacheRows = ringRows(myEffectiveV, mySourceHeight);

    myHFirst.resize(size_t(myDestWidth));
    myHCount.resize(size_t(myDestWidth));
    myHOffset.resize(size_t(myDestWidth));
    UT_FilterWeights w;
    for (int i = 0; i < myDestWidth; i++) {
        // The centre of destination pixel i in source pixels: when 100 pixels become 50 the scale
        // is 0.5, so pixel 0 is centred at 1.0 and pixel 1 at 3.0.
        w.build(hk, (float(i) + 0.5f) / myHScale, myEffectiveH * 0.5f, 0,
                mySourceWidth, 1);
        myHFirst[size_t(i)] = w.getFirst();
        myHCount[size_t(i)] = w.getCount() > 0 ? w.getCount() : 0;
        // The weights of all columns lie end to end in one array. This is where column i begins,
        // so it must be taken before its weights are appended.
        myHOffset[size_t(i)] = int(myHWeights.size());
        for (int k = 0; k < myHCount[size_t(i)]; k++)
            myHWeights.push_back(w.getWeights()[k]);
    }
    // The horizontal kernel is finished with once the weights exist. The vertical one is used by
    // each getRow and is released in the destructor.
    UTreleaseFilterKernel(hk);

    const size_t destFloats = size_t(myChannels) * size_t(myDestWidth);
    myCache.assign(size_t(myCacheRows) * destFloats, 0.0f);
    // No source row has number -1, so each slot counts as empty until it is first filled.
    myTags.assign(size_t(myCacheRows), -1);
    myAccumulator.assign(destFloats, 0.0f);
    myFloatRow.assign(size_t(myChannels) * size_t(mySourceWidth), 0.0f);
}

IMG_Resampler::~IMG_Resampler()
{
    UTreleaseFilterKernel(myVerticalKernel);
}

// Brings the raw row to floats, with the integer types scaled to 0..1, so that filterRow needs to
// know only one format.
void IMG_Resampler::convertRow()
{
    const size_t n = size_t(myChannels) * size_t(mySourceWidth);
    float *out = myFloatRow.data();
    const unsigned char *raw = mySourceRow.data();
    switch (mySourceType) {
    case 2: {
        for (size_t i = 0; i < n; i++) {
            uint16_t v;
            // Copied through a variable because the row is a plain byte buffer that is not typed
            // as 16-bit values.
            std::memcpy(&v, raw + 2 * i, 2);
            out[i] = float(v) * 1.5259022e-5f;
        }
        break;
    }
    case 4: {
        for (size_t i = 0; i < n; i++) {
            uint32_t v;
            std::memcpy(&v, raw + 4 * i, 4);
            out[i] = float(v) * 2.3283064e-10f;
        }
        break;
    }
    case 8:
        // Float rows are taken as they are, without scaling or limits.
        std::memcpy(out, raw, n * 4);
        break;
    default: {
        const float *table = byteTable();
        for (size_t i = 0; i < n; i++)
            out[i] = table[raw[i]];
        break;
    }
    }
}

// Turns the float source row into one destination-wide row for the ring. A column without weights
// comes out as 0.
void IMG_Resampler::filterRow(float *slot) const
{
    const int c = myChannels;
    const float *src = myFloatRow.data();
    const float *weights = myHWeights.data();
    for (int i = 0; i < myDestWidth; i++) {
        const int first = myHFirst[size_t(i)];
        const int count = myHCount[size_t(i)];
        const float *w = weights + myHOffset[size_t(i)];
        float *out = slot + size_t(i) * c;
        // The same sum as in the general branch, but one pass over the pixels serves all four
        // channels.
        if (c == 4) {
            float a0 = 0, a1 = 0, a2 = 0, a3 = 0;
            const float *p = src + size_t(first) * 4;
            for (int k = 0; k < count; k++, p += 4) {
                a0 += w[k] * p[0];
                a1 += w[k] * p[1];
                a2 += w[k] * p[2];
                a3 += w[k] * p[3];
            }
            out[0] = a0;
            out[1] = a1;
            out[2] = a2;
            out[3] = a3;
        } else {
            for (int ch = 0; ch < c; ch++) {
                float a = 0;
                for (int k = 0; k < count; k++)
                    a += w[k] * src[size_t(first + k) * c + ch];
                out[ch] = a;
            }
        }
    }
}

// The common case of 8-bit RGBA rows: bytes are scaled while they are
// filtered, without a float copy of the row.
void IMG_Resampler::filterByteRow(float *slot) const
{
    // Valid only for four channels of bytes, which getRow checks before it calls this. It reads
    // mySourceRow directly, so myFloatRow keeps older contents.
    const float *table = byteTable();
    const unsigned char *src = mySourceRow.data();
    const float *weights = myHWeights.data();
    for (int i = 0; i < myDestWidth; i++) {
        const int count = myHCount[size_t(i)];
        const float *w = weights + myHOffset[size_t(i)];
        const unsigned char *p = src + size_t(myHFirst[size_t(i)]) * 4;
        float a0 = 0, a1 = 0, a2 = 0, a3 = 0;
        for (int k = 0; k < count; k++, p += 4) {
            a0 += w[k] * table[p[0]];
            a1 += w[k] * table[p[1]];
            a2 += w[k] * table[p[2]];
            a3 += w[k] * table[p[3]];
        }
        float *out = slot + size_t(i) * 4;
        out[0] = a0;
        out[1] = a1;
        out[2] = a2;
        out[3] = a3;
    }
}

// Builds output row y and returns 0, with out untouched, if the source refuses a row. Rows are
// best asked for in rising order: neighbouring output rows then find most of their source rows in
// the ring, while jumping back fetches them again.
int IMG_Resampler::getRow(int y, void *out, void *context)
{
    const size_t n = size_t(myChannels) * size_t(myDestWidth);
    float *acc = myAccumulator.data();
    std::fill(myAccumulator.begin(), myAccumulator.end(), 0.0f);
    // The vertical weights are built for each row here, centred like the horizontal ones and
    // limited to the rows the source has.
    myVWeights->build(myVerticalKernel, (float(y) + 0.5f) / myVScale,
                      myVerticalHalfWidth, 0, mySourceHeight, 1);
    const int first = myVWeights->getFirst();
    const int count = myVWeights->getCount();
    for (int k = 0; k < count; k++) {
        const int r = first + k;
        // Source row r always goes to the same slot: with 9 slots, row 12 goes to slot 3 and
        // replaces row 3. Consecutive rows no more numerous than the slots never collide.
        const int slotIndex = r % myCacheRows;
        float *slot = myCache.data() + size_t(slotIndex) * n;
        if (myTags[size_t(slotIndex)] != r) {
            // A refusal leaves slot and tag as they were, so the slot still truly holds the row
            // its tag names.
            if (!mySource(context, mySourceRow.data(), r))
                return 0;
            if (mySourceType == 1 && myChannels == 4) {
                filterByteRow(slot);
            } else {
                convertRow();
                filterRow(slot);
            }
            // Set only once the slot is filled; marking it earlier would pass off a half-made row
            // as finished.
            myTags[size_t(slotIndex)] = r;
        }
        const float w = myVWeights->getWeights()[k];
        // Added as soon as the slot is ready, so the sum does not depend on the slot surviving the
        // next fetch.
        addScaled(acc, slot, w, n);
    }
    switch (myDestType) {
    case 2: {
        uint16_t *o = static_cast<uint16_t *>(out);
        for (size_t i = 0; i < n; i++) {
            const float v = acc[i] * 65535.0f + 0.5f;
            // Filter sums can fall outside 0..1, so both ends are clamped before the conversion;
            // the negated test turns NaN into 0 as well.
            o[i] = !(v > 0.0f) ? 0 : v >= 65535.0f ? 65535 : uint16_t(int(v));
        }
        break;
    }
    case 4: {
        uint32_t *o = static_cast<uint32_t *>(out);
        for (size_t i = 0; i < n; i++) {
            float v = acc[i];
            if (!(v > 0.0f))
                v = 0.0f;
            // 1.0 is handled apart because 4294967296 does not fit in 32 bits.
            if (v >= 1.0f)
                o[i] = 4294967295u;
            else
                o[i] = uint32_t(double(v) * 4294967296.0);
        }
        break;
    }
    case 8:
        // Float output is not clamped and keeps values below 0 and above 1.
        std::memcpy(out, acc, n * sizeof(float));
        break;
    default: {
        unsigned char *o = static_cast<unsigned char *>(out);
        for (size_t i = 0; i < n; i++) {
            // Adding 0.5 rounds to the nearest value: 0.5 gives 128.0 and is stored as 128, while
            // 1.1 gives 281 and is held at 255.
            const float v = acc[i] * 255.0f + 0.5f;
            o[i] = !(v > 0.0f) ? 0 : v >= 255.0f ? 255 : (unsigned char)int(v);
        }
        break;
    }
    }
    return 1;
}

// IMG_RowWindow

IMG_RowWindow::IMG_RowWindow(int kept, int count, const void *first,
                             const void *last, int rowBytes, int stride)
    : myKept(kept < 0 ? 0 : kept), myCount(count), myRowBytes(rowBytes),
      myStride(stride), myFirst(static_cast<const unsigned char *>(first)),
      myLastIndex(0), myCurrentIndex(0)
{
    // The window always has room for the kept rows and the current one.
    if (myCount < myKept + 1)
        myCount = myKept + 1;
    // If the last row lies before the first, or the stride is not positive, the window stays on a
    // single row.
    if (stride > 0 && last >= first)
        myLastIndex = long((static_cast<const unsigned char *>(last) -
                            myFirst) /
                           stride);
    // Before the first row there is nothing to keep, so that row is repeated: all the copies start
    // as row 0.
    for (int i = 0; i <= myKept; i++) {
        std::unique_ptr<unsigned char[]> copy(
            new unsigned char[size_t(rowBytes > 0 ? rowBytes : 0)]);
        if (rowBytes > 0)
            std::memcpy(copy.get(), myFirst, size_t(rowBytes));
        myCopies.push_back(std::move(copy));
    }
    // Rows ahead are held only as indexes into the caller's pixels, held at the last row near the
    // end.
    for (int i = myKept + 1; i < myCount; i++) {
        long index = i - myKept;
        if (index > myLastIndex)
            index = myLastIndex;
        myAhead.push_back(index);
    }
}

IMG_RowWindow::~IMG_RowWindow() = default;

// Steps down one row. With one kept row and three in all, over rows 0 to 3, the window shows 0 0
// 1, then 0 1 2, then 1 2 3, then 2 3 3.
void IMG_RowWindow::advance()
{
    // The oldest buffer is reused for the new current row, so nothing is allocated. Pointers
    // obtained from getRow before this call therefore no longer match their index and must be
    // fetched again.
    std::unique_ptr<unsigned char[]> recycled = std::move(myCopies[0]);
    for (int i = 0; i < myKept; i++)
        myCopies[size_t(i)] = std::move(myCopies[size_t(i) + 1]);
    if (myCurrentIndex < myLastIndex)
        myCurrentIndex++;
    // The row is copied on becoming current, so the caller may overwrite it and the rows before
    // it, but must leave the rows ahead unchanged until the window reaches them.
    if (myRowBytes > 0)
        std::memcpy(recycled.get(), myFirst + myCurrentIndex * myStride,
                    size_t(myRowBytes));
    myCopies[size_t(myKept)] = std::move(recycled);
    if (!myAhead.empty()) {
        const long lastAhead = myAhead.back();
        for (size_t i = 0; i + 1 < myAhead.size(); i++)
            myAhead[i] = myAhead[i + 1];
        myAhead.back() =
            lastAhead < myLastIndex ? lastAhead + 1 : myLastIndex;
    }
}

const void *IMG_RowWindow::getRow(int index) const
{
    if (index < 0 || index >= myCount)
        return 0;
    // Indexes up to myKept are private copies, oldest first, with the current row at myKept.
    // Higher ones point straight into the caller's pixels.
    if (index <= myKept)
        return myCopies[size_t(index)].get();
    return myFirst + myAhead[size_t(index - myKept - 1)] * myStride;
}

// Raster resizing

namespace {

// What the row callbacks receive as their context: the raster to read and the length of one row in
// bytes.
struct RasterRows {
    const IMG_Raster *raster;
    size_t bytes;
};

// Row y of the raster's active region. A row of an offset region that
// would reach past the end of the pixels is refused (the resampling stops
// there) rather than read.
int readRasterRow(void *context, void *row, int y)
{
    const RasterRows *r = static_cast<const RasterRows *>(context);
    const unsigned char *p =
        static_cast<const unsigned char *>(r->raster->getPixelAddress(0, (short)y));
    const unsigned char *base = static_cast<const unsigned char *>(r->raster->getPixels());
    if (!p || !base)
        return 0;
    const size_t total = size_t(r->raster->getXres()) * size_t(r->raster->getYres()) *
                         size_t(r->raster->getBytesPerPixel());
    // The order matters: p must not lie before base, nor the offset exceed the total, or the
    // unsigned subtractions would wrap. In a 48-byte raster, a 16-byte row at offset 36 is refused
    // because only 12 bytes remain.
    if (p < base || size_t(p - base) > total || total - size_t(p - base) < r->bytes)
        return 0;
    std::memcpy(row, p, r->bytes);
    return 1;
}

// Row y of the whole raster, as an in-place filter writes it back: the
// active region plays no part, so that each row is read from the place it
// is written to.
int readOwnRow(void *context, void *row, int y)
{
    const RasterRows *r = static_cast<const RasterRows *>(context);
    const unsigned char *base = static_cast<const unsigned char *>(r->raster->getPixels());
    if (!base || y < 0 || y >= r->raster->getYres())
        return 0;
    std::memcpy(row, base + size_t(y) * r->bytes, r->bytes);
    return 1;
}

} // namespace

// Writes width x height pixels of four channels into the caller's buffer, at 8 bytes per pixel for
// depth 1 and otherwise 4. The source may have the other depth, since the resampler converts on
// the way.
void IMG_Raster::resampleInto(const IMG_Raster *src, short width,
                              short height, void *pixels, int depth,
                              int horizontalFilter, float horizontalWidth,
                              int verticalFilter,
                              float verticalWidth) const
{
    if (!src || !pixels || width < 1 || height < 1 || src->getXres() < 1 ||
        src->getYres() < 1 || !src->getPixels())
        return;
    IMG_Resampler resampler(src->getXres(), src->getYres(), width, height,
                            readRasterRow, horizontalFilter, horizontalWidth,
                            verticalFilter, verticalWidth,
                            src->getDepth() == 1 ? 2 : 1, depth == 1 ? 2 : 1,
                            1);
    RasterRows rows = {src, size_t(src->getXres()) * src->getBytesPerPixel()};
    const size_t stride = size_t(width) * (depth == 1 ? 8 : 4);
    unsigned char *out = static_cast<unsigned char *>(pixels);
    // If a row is refused, it and the rows after it keep what the buffer held before; resize()
    // clears a new buffer for that reason.
    for (int y = 0; y < height; y++)
        if (!resampler.getRow(y, out + size_t(y) * stride, &rows))
            return;
}

// Resamples src, which may be this raster itself, to the new size while keeping this raster's
// depth. When it returns 0, the pixels and the size are unchanged.
int IMG_Raster::resize(const IMG_Raster *src, short width, short height,
                       int horizontalFilter, float horizontalWidth,
                       int verticalFilter, float verticalWidth)
{
    if (!src || width < 1 || height < 1)
        return 0;
    // The resampler's ring of filtered rows is held to the budget of the
    // pictures a reader holds: a steep reduction of a tall raster to a wide
    // one (sizes a synth names) would hold gigabytes of rows. Such a resize
    // is refused and the raster left as it was.
    if (IMG_Resampler::heldBytes(src->getXres(), src->getYres(), width,
                                 height, horizontalFilter, horizontalWidth,
                                 verticalFilter, verticalWidth,
                                 src->getDepth() == 1 ? 2 : 1,
                                 1) > IMGgetReadBudget()) {
        reportAllocFailure((long long)width * height);
        return 0;
    }
    // The existing pixels can be written directly only if they fit and are not also the source;
    // otherwise output rows would overwrite source rows that are still to be read.
    const bool reuse = src != this && myWidth == width && myHeight == height &&
                       getPixels();
    void *buffer = 0;
    if (reuse) {
        buffer = getPixels();
    } else {
        const size_t bytes =
            size_t(width) * size_t(height) * size_t(getBytesPerPixel());
        buffer = UTpoolMalloc(bytes);
        if (!buffer) {
            reportAllocFailure((long long)width * height);
            return 0;
        }
        std::memset(buffer, 0, bytes);
    }
    resampleInto(src, width, height, buffer, myDepth, horizontalFilter,
                 horizontalWidth, verticalFilter, verticalWidth);
    // The new buffer is handed over only after resampling, because src may be this raster and its
    // old pixels are needed until then.
    if (!reuse)
        setSize(width, height, buffer);
    return 1;
}

void IMG_Raster::resize(short width, short height, int filter)
{
    // At an unchanged size, filters 0 and 1 are treated as having no effect; from 2 on the picture
    // is filtered in place.
    if (width == myWidth && height == myHeight && filter < 2)
        return;
    if (width == myWidth && height == myHeight) {
        resampleInPlace(filter, 0.0f, filter, 0.0f);
        return;
    }
    resize(this, width, height, filter, 0.0f, filter, 0.0f);
}

// Filters at unchanged size without a second picture buffer. It depends on the ring: once row y is
// written, later output rows must find the original of row y there, since fetching it again would
// give filtered pixels.
void IMG_Raster::resampleInPlace(int horizontalFilter, float horizontalWidth,
                                 int verticalFilter, float verticalWidth)
{
    if (myWidth < 1 || myHeight < 1 || !getPixels())
        return;
    const int type = myDepth == 1 ? 2 : 1;
    IMG_Resampler resampler(myWidth, myHeight, myWidth, myHeight,
                            readOwnRow, horizontalFilter, horizontalWidth,
                            verticalFilter, verticalWidth, type, type, 1);
    RasterRows rows = {this, size_t(myWidth) * getBytesPerPixel()};
    unsigned char *base = static_cast<unsigned char *>(getPixels());
    for (int y = 0; y < myHeight; y++)
        if (!resampler.getRow(y, base + size_t(y) * rows.bytes, &rows))
            return;
}

// Enlarges or reduces a rectangle of src by repeating or dropping pixels, without filtering. The
// result has depth 0 whatever this raster was before, and bad arguments leave it unchanged.
void IMG_Raster::zoom(const IMG_Raster *src, short x, short y, short w,
                      short h, short newWidth, short newHeight)
{
    if (!src || src == this || !src->getRaster() || newWidth < 1 ||
        newHeight < 1)
        return;
    const int sw = src->getXres(), sh = src->getYres();
    // The rectangle must lie inside the source.
    if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > sw || y + h > sh)
        return;
    const size_t bytes = size_t(newWidth) * size_t(newHeight) * 4;
    UT_RGBA *out = static_cast<UT_RGBA *>(UTpoolMalloc(bytes));
    if (!out) {
        reportAllocFailure((long long)newWidth * newHeight);
        return;
    }
    const UT_RGBA *in = src->getRaster();
    int rowSum = 0;
    // The running sums replace a multiplication for each pixel. Both factors are shorts, so a sum
    // stays below 32768 * 32768 and fits in an int.
    for (int r = 0; r < newHeight; r++, rowSum += h) {
        // rowSum / newHeight stays below h, so the row lies inside the rectangle. With h = 3 and
        // newHeight = 6 the rows read are 0, 0, 1, 1, 2, 2.
        const int sy = y + rowSum / newHeight;
        int colSum = 0;
        for (int c = 0; c < newWidth; c++, colSum += w)
            out[size_t(r) * newWidth + c] =
                in[size_t(sy) * sw + x + colSum / newWidth];
    }
    // The old pixels go only after the new ones are complete, so a failed allocation costs
    // nothing. Both pointers are cleared because the freed block could have been held by either.
    UTpoolFree(getPixels());
    myRaster8 = 0;
    myRaster16 = 0;
    if (myDepth != 0)
        myDepth = 0;
    myRaster8 = out;
    myWidth = newWidth;
    myHeight = newHeight;
    countHeld();
    // The former region was set for the old size.
    resetRegion();
}
