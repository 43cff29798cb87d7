// The pixel buffer under every image: 8-bit or 16-bit RGBA pixels taken
// from the memory pool. The pixels held count against the memory budget.
#pragma once

#include <cstddef>

#include "math/UT_Pixel.h"
#include "util/UT_Budget.h"

class UT_Color;

// Two process-wide pixel constants: all bytes 0 and all bytes 0xFF.
extern const UT_RGBA UT_ZERO_PIXEL;
extern const UT_RGBA UT_FULL_PIXEL;

class UT_Raster {
public:
    UT_Raster();
    virtual ~UT_Raster();

    UT_Raster(const UT_Raster &) = delete;
    UT_Raster &operator=(const UT_Raster &) = delete;

    // Resizes; pixels (owned from now on) becomes the buffer of the current
    // depth, or a zero-filled pool block when null. Same size and no pixels:
    // nothing happens.
    void size(short width, short height, void *pixels = 0);
    // The same for a caller that writes every pixel at once (a copy): a new
    // buffer is not zero-filled first.
    void sizeToOverwrite(short width, short height);

    UT_RGBA *getRaster() const { return myRaster8; }
    UT_RGBA16 *getRaster16() const { return myRaster16; }
    void *getPixels() const;
    int getBytesPerPixel() const { return myDepth == 1 ? 8 : 4; }
    int getDepth() const { return myDepth; }
    int getByteOrder() const { return myByteOrder; }
    short getXres() const { return myWidth; }
    short getYres() const { return myHeight; }

    void clear(const UT_RGBA &pixel);
    void clear(const UT_RGBA16 &pixel);
    void clear(const UT_Color &colour, float alpha);

    // Replace the buffer pointer of the current depth (the old one is not
    // freed); a buffer of the wrong depth is refused with a message.
    void setNewRaster(UT_RGBA *pixels);
    void setNewRaster(UT_RGBA16 *pixels);

    // 0: 8-bit, 1: 16-bit. Converts the pixels.
    void setDepth(int depth);

    void swapByteOrder();
    void setByteOrder(int order);

    // Bytes of pixels a raster of width x height holds at depth (0: 8-bit,
    // 1: 16-bit), and the bytes this raster counts against the memory
    // budget.
    static double pixelBytes(double width, double height, int depth)
    {
        return width * height * (depth == 1 ? 8.0 : 4.0);
    }
    int64_t getHeldBytes() const { return myHeld.get(); }

protected:
    void reportAllocFailure(long long pixels);
    size_t pixelCount() const;
    // Counts the pixels held against the memory budget (after every change
    // of the buffer, size or depth).
    void countHeld();
    void resize(short width, short height, void *pixels, bool zeroFill);

    UT_RGBA16 *myRaster16;
    UT_RGBA *myRaster8;
    int myUnused;
    int myDepth;
    int myByteOrder;
    short myWidth;
    short myHeight;
    UT_HeldBytes myHeld;
};
