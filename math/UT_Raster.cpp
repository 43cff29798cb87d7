/*
 * Keeps one image's pixels in a pool block of 4-byte or 8-byte RGBA pixels, the depth deciding
 * which of two typed pointers is in use. Both sizing calls go through resize, which frees the old
 * block unless it is handed back, installs the new one and recounts the bytes held. Width and
 * height are stored even when allocation fails, so a null buffer can go with a non-zero size, and
 * the pixel loops run only after a pointer test. Changing depth converts the pixels, in place when
 * narrowing.
 */
#include "math/UT_Raster.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "util/UT_Color.h"
#include "math/UT_FunctionTable.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_MemoryPool.h"

const UT_RGBA UT_ZERO_PIXEL = {0, 0, 0, 0};
const UT_RGBA UT_FULL_PIXEL = {0xFF, 0xFF, 0xFF, 0xFF};

namespace {

// bytes = pixels * perPixel, or 0 when that does not fit in size_t.
size_t bufferBytes(size_t pixels, size_t perPixel)
{
    // Dividing first keeps the test itself from overflowing. With a 32-bit size_t, 32767 x 32767
    // pixels of 8 bytes need 8589410312 bytes, above 4294967295, so the result is 0.
    if (pixels > SIZE_MAX / perPixel)
        return 0;
    return pixels * perPixel;
}

} // namespace

UT_Raster::UT_Raster()
    : myRaster16(0), myRaster8(0), myUnused(0), myDepth(0), myByteOrder(0),
      myWidth(0), myHeight(0)
{
}

UT_Raster::~UT_Raster()
{
    UTpoolFree(myRaster8);
    UTpoolFree(myRaster16);
}

size_t UT_Raster::pixelCount() const
{
    return size_t(myWidth) * size_t(myHeight);
}

void UT_Raster::countHeld()
{
    // Recomputed from the current state, and widened to 64 bits before the multiplication so that
    // a large raster does not overflow int.
    myHeld.set(getPixels() ? int64_t(pixelCount()) * getBytesPerPixel() : 0);
}

void *UT_Raster::getPixels() const
{
    return myDepth == 1 ? static_cast<void *>(myRaster16)
                        : static_cast<void *>(myRaster8);
}

void UT_Raster::reportAllocFailure(long long pixels)
{
    UTprintError("%s: %s\n", "UT_Raster",
                 std::strerror(errno));
    UTprintError("UT_Raster: Memory alloc failure. (%lld pixels)\n",
                 pixels);
}

void UT_Raster::size(short width, short height, void *pixels)
{
    resize(width, height, pixels, true);
}

void UT_Raster::sizeToOverwrite(short width, short height)
{
    resize(width, height, nullptr, false);
}

void UT_Raster::resize(short width, short height, void *pixels, bool zeroFill)
{
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    if (width == myWidth && height == myHeight && !pixels)
        return;

    void *old = getPixels();
    // A caller may pass the block already in use, for instance with new dimensions; it must then
    // not be freed.
    if (old != pixels)
        UTpoolFree(old);
    myRaster8 = 0;
    myRaster16 = 0;
    myWidth = width;
    myHeight = height;

    const size_t count = pixelCount();
    void *buffer = pixels;
    if (!buffer && count >= 1) {
        const size_t bytes = bufferBytes(count, size_t(getBytesPerPixel()));
        buffer = bytes ? UTpoolMalloc(bytes) : 0;
        if (buffer && zeroFill)
            std::memset(buffer, 0, bytes);
    }
    if (myDepth == 1)
        myRaster16 = static_cast<UT_RGBA16 *>(buffer);
    else
        myRaster8 = static_cast<UT_RGBA *>(buffer);
    countHeld();
    if (count > 0 && !buffer)
        reportAllocFailure((long long)count);
}

void UT_Raster::clear(const UT_RGBA &pixel)
{
    const size_t n = pixelCount();
    if (myDepth == 1) {
        if (!myRaster16)
            return;
        UT_RGBA16 wide;
        wide = pixel;
        for (size_t i = 0; i < n; i++)
            myRaster16[i] = wide;
    } else {
        if (!myRaster8)
            return;
        for (size_t i = 0; i < n; i++)
            myRaster8[i] = pixel;
    }
}

void UT_Raster::clear(const UT_RGBA16 &pixel)
{
    const size_t n = pixelCount();
    if (myDepth == 1) {
        if (!myRaster16)
            return;
        for (size_t i = 0; i < n; i++)
            myRaster16[i] = pixel;
    } else {
        if (!myRaster8)
            return;
        UT_RGBA narrow;
        narrow = pixel;
        for (size_t i = 0; i < n; i++)
            myRaster8[i] = narrow;
    }
}

void UT_Raster::clear(const UT_Color &colour, float alpha)
{
    float rgb[3];
    colour.getRGB(&rgb[0], &rgb[1], &rgb[2]);
    // Channels are limited to a byte so odd colours cannot wrap around.
    auto quantise = [](float x) -> unsigned char {
        // Adding 0.5 rounds to nearest: 0.5 becomes 128.0 and is stored as 128. The negated test
        // that follows also sends NaN to 0, so it never reaches the int conversion.
        const float q = x * 255.0f + 0.5f;
        if (!(q > 0.0f))
            return 0;
        return q >= 255.0f ? 255 : static_cast<unsigned char>(int(q));
    };
    UT_RGBA pixel;
    // Colour is stored multiplied by alpha: red 1 at alpha 0.5 is stored as 128. At 16-bit depth
    // the fill is widened from these bytes, so its steps are no finer.
    pixel.r = quantise(rgb[0] * alpha);
    pixel.g = quantise(rgb[1] * alpha);
    pixel.b = quantise(rgb[2] * alpha);
    pixel.a = quantise(alpha);
    clear(pixel);
}

void UT_Raster::setNewRaster(UT_RGBA *pixels)
{
    if (myDepth == 1) {
        UTprintError("ERROR:UT_Raster: setNewRaster with wrong depth (8)\n");
        return;
    }
    // The size stays as it was, so the buffer must hold width x height pixels. The destructor
    // hands it to UTpoolFree, so it must be a pool block.
    myRaster8 = pixels;
    countHeld();
}

void UT_Raster::setNewRaster(UT_RGBA16 *pixels)
{
    if (myDepth != 1) {
        UTprintError("ERROR:UT_Raster: setNewRaster with wrong depth (16)\n");
        return;
    }
    myRaster16 = pixels;
    countHeld();
}

void UT_Raster::setDepth(int depth)
{
    depth = depth ? 1 : 0;
    if (depth == myDepth)
        return;
    const size_t n = pixelCount();
    if (depth == 1) {
        if (myRaster8 && n > 0) {
            const size_t bytes = bufferBytes(n, 8);
            UT_RGBA16 *wide =
                static_cast<UT_RGBA16 *>(bytes ? UTpoolMalloc(bytes) : 0);
            if (!wide) {
                // The 8-bit pixels are kept rather than lost.
                reportAllocFailure((long long)n);
                return;
            }
            for (size_t i = 0; i < n; i++)
                wide[i] = myRaster8[i];
            UTpoolFree(myRaster8);
            myRaster8 = 0;
            myRaster16 = wide;
        }
        // With no pixels held, only the depth changes, and the next resize allocates for it.
        myDepth = 1;
        countHeld();
        return;
    }

    if (myRaster16 && n > 0) {
        // Narrowed from the front: pixel i is written to bytes 4i..4i+3,
        // never beyond the 8-byte pixel i being read.
        UT_RGBA16 *src = myRaster16;
        unsigned char *dst = reinterpret_cast<unsigned char *>(src);
        for (size_t i = 0; i < n; i++) {
            // The pixel is copied out whole before its narrow form is written, because for pixel 0
            // the two overlap (bytes 0..7 and 0..3). Pixel 3 is read from bytes 24..31 and written
            // to 12..15.
            UT_RGBA16 p;
            std::memcpy(&p, &src[i], sizeof(p));
            UT_RGBA q;
            q = p;
            std::memcpy(dst + 4 * i, &q, sizeof(q));
        }
        void *shrunk = UTpoolRealloc(src, n * 4);
        // If shrinking fails, the larger block stays in use; its first 4n bytes already hold the
        // narrowed pixels.
        myRaster8 = static_cast<UT_RGBA *>(shrunk ? shrunk : src);
        myRaster16 = 0;
    }
    myDepth = 0;
    countHeld();
}

void UT_Raster::swapByteOrder()
{
    const size_t n = pixelCount();
    if (n > size_t(INT32_MAX))
        return;
    if (myRaster8)
        UTswapBytes(reinterpret_cast<unsigned int *>(myRaster8), int(n));
    if (myRaster16)
        UTswapBytes(reinterpret_cast<unsigned long long *>(myRaster16),
                    int(n));
}

void UT_Raster::setByteOrder(int order)
{
    // Pixels are swapped only on a change, so setting the same order twice does not swap them
    // twice.
    if (order == myByteOrder)
        return;
    swapByteOrder();
    myByteOrder = order;
}
