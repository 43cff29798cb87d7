/*
 * Manages the pixel storage, active region and work rectangle of an RGBA raster, and its
 * conversion to and from hue, saturation and value. UT_Raster holds the pixels, in myRaster8 at
 * depth 0 and in myRaster16 otherwise, and pixel access adds the region's origin to the caller's
 * coordinates. Whatever changes the raster's size must put the region back to the full picture, or
 * the origin could point outside the new buffer. For colour adjustment, an IMG_RasterHSVA is built
 * from a raster, changed in place by adjust and written back with setFromHSVA.
 */
#include "img/IMG_Raster.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "img/IMG_RasterIO.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_MemoryPool.h"

// Sets only the fields this class adds, leaving size, depth and pixels to UT_Raster. It overwrites
// myReader without deleting it, so a raster that may hold an open reader must delete it first, as
// renew does.
void IMG_Raster::initFields()
{
    myLinesBelow = myLinesAbove = 0;
    myCompositeOp = 0;
    myPixelFn[0] = myPixelFn[1] = myPixelFn[2] = myPixelFn[3] = 0;
    setOperation(IMG_COMP_OVER);
    myChannelMask = 15;
    myRegionX = myRegionY = myRegionW = myRegionH = 0;
    myWorkX = myWorkY = myWorkW = myWorkH = 0;
    myReader = 0;
}

// An empty work rectangle goes with the full region, so a work rectangle set before a resize has
// to be set again.
void IMG_Raster::resetRegion()
{
    myRegionX = myRegionY = 0;
    myRegionW = (unsigned short)myWidth;
    myRegionH = (unsigned short)myHeight;
    myWorkX = myWorkY = myWorkW = myWorkH = 0;
}

IMG_Raster::IMG_Raster()
{
    initFields();
}

IMG_Raster::IMG_Raster(short width, short height)
{
    initFields();
    UT_Raster::size(width, height);
    resetRegion();
}

IMG_Raster::IMG_Raster(short width, short height, int depth)
{
    initFields();
    setDepth(depth);
    UT_Raster::size(width, height);
    resetRegion();
}

// The depth is taken over before copying, so copyFrom finds equal depths and copies the bytes
// unconverted.
IMG_Raster::IMG_Raster(const IMG_Raster &src) : UT_Raster()
{
    initFields();
    setDepth(src.getDepth());
    copyFrom(src);
}

IMG_Raster::~IMG_Raster()
{
    delete myReader;
    myReader = 0;
}

UT_RGBA *IMG_Raster::getPixel(short x, short y) const
{
    if (!myRaster8)
        return 0;
    return myRaster8 + ((ptrdiff_t(myRegionY) + y) * myWidth + myRegionX + x);
}

UT_RGBA16 *IMG_Raster::getPixel16(short x, short y) const
{
    if (!myRaster16)
        return 0;
    return myRaster16 +
           ((ptrdiff_t(myRegionY) + y) * myWidth + myRegionX + x);
}

void *IMG_Raster::getPixelAddress(short x, short y) const
{
    if (myDepth == 0)
        return getPixel(x, y);
    return getPixel16(x, y);
}

void IMG_Raster::setSize(short width, short height, void *pixels)
{
    UT_Raster::size(width, height, pixels);
    resetRegion();
}

// Only the count changes; the pixels stay allocated, and renew counts them again through
// countHeld.
void IMG_Raster::keepUncounted()
{
    myHeld.set(0);
}

void IMG_Raster::renew(bool zero)
{
    delete myReader;
    initFields();
    // Must follow initFields, which leaves the region with no width or height.
    resetRegion();
    myByteOrder = 0;
    countHeld();
    if (zero && getPixels())
        std::memset(getPixels(), 0,
                    pixelCount() * size_t(getBytesPerPixel()));
}

// Keeps the region's size and moves its origin as far as the raster allows. In a raster 100 wide
// with a region 40 wide, asking for x = 80 gives 60.
void IMG_Raster::setRegionOrigin(short x, short y)
{
    int nx = x < 0 ? 0 : x;
    if (nx + myRegionW > myWidth)
        nx = myWidth - myRegionW;
    int ny = y < 0 ? 0 : y;
    if (ny + myRegionH > myHeight)
        ny = myHeight - myRegionH;
    myRegionX = (unsigned short)(nx < 0 ? 0 : nx);
    myRegionY = (unsigned short)(ny < 0 ? 0 : ny);
}

// Limits the size to the raster first, then pulls the origin back if the region would stick out.
// With width 100 and origin 60, a new width of 60 moves the origin to 40.
void IMG_Raster::setRegionSize(short w, short h)
{
    int nw = w < 0 ? 0 : w;
    if (nw > myWidth)
        nw = myWidth;
    int nh = h < 0 ? 0 : h;
    if (nh > myHeight)
        nh = myHeight;
    myRegionW = (unsigned short)nw;
    myRegionH = (unsigned short)nh;
    if (myRegionX + nw > myWidth)
        myRegionX = (unsigned short)(myWidth - nw);
    if (myRegionY + nh > myHeight)
        myRegionY = (unsigned short)(myHeight - nh);
}

// One bit a channel: red 1, green 2, blue 4, alpha 8. Red and alpha together give 9, and 15
// selects all four.
void IMG_Raster::setChannelMask(int red, int green, int blue, int alpha)
{
    myChannelMask = (short)((red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0) |
                            (alpha ? 8 : 0));
}

// Stored unclipped, in raster coordinates; getWorkRegion does the clipping when the rectangle is
// read.
void IMG_Raster::setWorkRect(short x, short y, short w, short h)
{
    myWorkX = x;
    myWorkY = y;
    myWorkW = w;
    myWorkH = h;
}

// Takes over the source's size, band record and pixels but keeps this raster's own depth,
// converting pixel by pixel where the depths differ. The channel mask, operation and work
// rectangle are not copied, and the region becomes the whole raster.
void IMG_Raster::copyFrom(const IMG_Raster &src)
{
    if (&src == this)
        return;
    myLinesBelow = src.myLinesBelow;
    myLinesAbove = src.myLinesAbove;
    // Every pixel is written below when the source has pixels; a source
    // without them leaves the zero-filled buffer.
    if (src.getPixels())
        UT_Raster::sizeToOverwrite(src.myWidth, src.myHeight);
    else
        UT_Raster::size(src.myWidth, src.myHeight);
    resetRegion();
    const size_t n = size_t(myWidth > 0 ? myWidth : 0) *
                     size_t(myHeight > 0 ? myHeight : 0);
    if (!getPixels() || !src.getPixels() || n == 0)
        return;
    if (myDepth == src.myDepth) {
        std::memcpy(getPixels(), src.getPixels(), n * getBytesPerPixel());
    } else if (myDepth == 0) {
        for (size_t i = 0; i < n; i++)
            myRaster8[i] = src.myRaster16[i];
    } else {
        for (size_t i = 0; i < n; i++)
            myRaster16[i] = src.myRaster8[i];
    }
}

// Cuts an 8-bit raster down to a rectangle given in raster coordinates, not region ones, reusing
// its own block. Rasters of other depths, and rectangles entirely outside the picture, leave
// everything unchanged.
void IMG_Raster::crop(short x, short y, short w, short h)
{
    if (myDepth != 0 || !myRaster8)
        return;
    int cx = x, cy = y, cw = w, ch = h;
    // A negative start shortens the rectangle by the part that lies outside: x = -3 with w = 10
    // becomes x = 0 with w = 7.
    if (cx < 0) {
        cw += cx;
        if (cw < 1)
            return;
        cx = 0;
    }
    if (cy < 0) {
        ch += cy;
        if (ch < 1)
            return;
        cy = 0;
    }
    if (cx >= myWidth || cy >= myHeight)
        return;
    if (cw > myWidth - cx)
        cw = myWidth - cx;
    if (ch > myHeight - cy)
        ch = myHeight - cy;
    if (cw >= myWidth && ch >= myHeight)
        return;
    // A rectangle of no width or height leaves an empty raster; a negative
    // one would size the buffer below nothing, so it keeps the raster.
    if (cw < 0 || ch < 0)
        return;
    UT_RGBA *base = myRaster8;
    // Rows are packed from the first upwards. Each destination lies at or before its source, so no
    // row is overwritten before it has been moved; memmove covers overlap within a row.
    if (cw < myWidth) {
        for (int r = 0; r < ch; r++)
            std::memmove(base + size_t(r) * cw,
                         base + (size_t(cy) + r) * myWidth + cx,
                         size_t(cw) * 4);
    } else {
        std::memmove(base, base + size_t(cy) * myWidth,
                     size_t(ch) * myWidth * 4);
    }
    // An empty result keeps its block: a resize to no bytes may free it.
    void *shrunk = cw > 0 && ch > 0 ? UTpoolRealloc(base, size_t(cw) * ch * 4) : nullptr;
    // If the block cannot be shrunk, the old one stays in use, already holding the packed rows.
    if (shrunk)
        myRaster8 = static_cast<UT_RGBA *>(shrunk);
    myWidth = (short)cw;
    myHeight = (short)ch;
    countHeld();
    resetRegion();
}

// Translates the work rectangle into region coordinates and clips it to the region. With the
// region at x = 10 and a work rectangle at x = 4, 20 wide, the result starts at 0 and is 14 wide.
// Without overlap the width or height comes out zero or negative, so callers must test for that
// before looping.
void IMG_Raster::getWorkRegion(short *x, short *y, short *w, short *h) const
{
    int wx = myWorkX - myRegionX;
    int wy = myWorkY - myRegionY;
    int ww = myWorkW;
    int wh = myWorkH;
    if (wx < 0) {
        ww += wx;
        wx = 0;
    }
    if (wy < 0) {
        wh += wy;
        wy = 0;
    }
    if (wx + ww > myRegionW)
        ww = myRegionW - wx;
    if (wy + wh > myRegionH)
        wh = myRegionH - wy;
    *x = (short)wx;
    *y = (short)wy;
    *w = (short)ww;
    *h = (short)wh;
}

// Resizes this raster to the source's size at its current depth. Each pixel passes through an
// 8-bit UT_RGBA, also when the target is 16-bit.
void IMG_Raster::setFromHSVA(const IMG_RasterHSVA &src)
{
    setSize(src.getWidth(), src.getHeight());
    const UT_HSVA16 *in = src.getPixels();
    const size_t n = size_t(myWidth > 0 ? myWidth : 0) *
                     size_t(myHeight > 0 ? myHeight : 0);
    if (!in || !getPixels())
        return;
    for (size_t i = 0; i < n; i++) {
        UT_RGBA c;
        in[i].getRGBA(c);
        if (myDepth == 0)
            myRaster8[i] = c;
        else
            myRaster16[i] = c;
    }
}

// IMG_RasterHSVA

IMG_RasterHSVA::IMG_RasterHSVA() : myPixels(0), myWidth(0), myHeight(0) {}

IMG_RasterHSVA::IMG_RasterHSVA(const IMG_Raster &src)
    : myPixels(0), myWidth(0), myHeight(0)
{
    size(src.getXres(), src.getYres());
    if (!myPixels)
        return;
    const bool deep = src.getDepth() == 1;
    // The pixels are read relative to the source's active region while the
    // size is the whole raster's: with a region away from the origin the
    // last columns and rows lie past the source's pixels and stay zero. A
    // source without pixels (its buffer could not be had) gives zero pixels
    // too, not the new buffer's leftover bytes.
    const int inX = src.getXres() - src.getRegionX();
    const int inY = src.getYres() - src.getRegionY();
    for (int y = 0; y < myHeight; y++)
        for (int x = 0; x < myWidth; x++) {
            UT_HSVA16 &out = myPixels[size_t(y) * myWidth + x];
            out = UT_HSVA16{0, 0, 0, 0};
            // For a source 100 wide whose region starts at 30, inX is 70: column 70 here would
            // read source column 100, one past the row.
            if (x >= inX || y >= inY)
                continue;
            if (deep) {
                const UT_RGBA16 *p = src.getPixel16((short)x, (short)y);
                if (p)
                    out.setFromRGBA(*p);
            } else {
                const UT_RGBA *p = src.getPixel((short)x, (short)y);
                if (p)
                    out.setFromRGBA(*p);
            }
        }
}

IMG_RasterHSVA::~IMG_RasterHSVA()
{
    size(0, 0);
}

// A buffer passed in becomes this object's own and is later released with std::free, so it must
// come from malloc. Without one, an unchanged size keeps the present pixels, and a new size gets
// uninitialised memory. A failed allocation leaves the size at 0 x 0.
void IMG_RasterHSVA::size(short width, short height, void *pixels)
{
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    const short oldW = myWidth < 0 ? 0 : myWidth;
    const short oldH = myHeight < 0 ? 0 : myHeight;
    if (width == oldW && height == oldH && !pixels)
        return;
    if (myPixels != pixels)
        std::free(myPixels);
    myPixels = 0;
    myWidth = width;
    myHeight = height;
    const size_t n = size_t(width) * size_t(height);
    if (n > 0) {
        if (pixels) {
            myPixels = static_cast<UT_HSVA16 *>(pixels);
        } else {
            myPixels = static_cast<UT_HSVA16 *>(std::malloc(n * 8));
            if (!myPixels) {
                UTprintError("%s: %s\n", "IMG_RasterHSVA",
                             std::strerror(errno));
                UTprintError("IMG_RasterHSVA: Memory alloc failure (%d "
                             "pixels)\n",
                             int(n));
                myWidth = myHeight = 0;
            }
        }
    }
}

UT_HSVA16 *IMG_RasterHSVA::getPixel(short x, short y) const
{
    if (!myPixels || x < 0 || x >= myWidth || y < 0 || y >= myHeight)
        return 0;
    return myPixels + (size_t(y) * myWidth + x);
}

// Gives up the buffer without freeing it; a caller who wants to keep the pixels must fetch the
// pointer with getPixels beforehand and free it later.
void IMG_RasterHSVA::detach()
{
    myPixels = 0;
    myWidth = myHeight = 0;
}

// Shifts hue by degrees and maps saturation and value linearly onto the given low to high ranges,
// in fixed point with 14 fractional bits. For satLow 0.5 and satHigh 1, a stored saturation of 0
// becomes 16383 and 32767 becomes 32764.
void IMG_RasterHSVA::adjust(float hueShift, float satLow, float satHigh,
                            float valueLow, float valueHigh)
{
    const int satOffset = int(satLow * 536821760.0f);
    const int satScale = int((satHigh - satLow) * 16383);
    const int valueOffset = int(valueLow * 1073659904.0f);
    const int valueScale = int((valueHigh - valueLow) * 16383);
    float h = hueShift * 0.0027777778f;
    // Reduces the shift to a fraction of a turn from 0 up to 1; -90 degrees is -0.25 and becomes
    // 0.75.
    if (h < 0)
        h = std::ceil(-h) + h;
    if (h >= 1)
        h = h - std::floor(h);
    const int hueStep = int(h * 32767);
    // Full ranges give offset 0 and scale 16383. That is slightly less than 1.0 (16384), so these
    // channels are skipped to stay exact.
    const bool doSat = satOffset != 0 || satScale != 16383;
    const bool doValue = valueOffset != 0 || valueScale != 16383;
    if (hueStep == 0 && !doSat && !doValue)
        return;
    if (!myPixels)
        return;
    const size_t n = size_t(myWidth) * size_t(myHeight);
    for (size_t i = 0; i < n; i++) {
        UT_HSVA16 &p = myPixels[i];
        if (hueStep != 0) {
            int hue = p.h + hueStep;
            // Wraps into 1..32767: 40000 becomes 7233, while 32767 itself stays as it is.
            if (hue > 32767)
                hue -= 32767 * ((hue - 1) / 32767);
            else if (hue < 0)
                hue += 32767 * ((32766 - hue) / 32767);
            p.h = (unsigned short)hue;
        }
        if (doSat) {
            // The product is formed in 64 bits because scale and offset together can exceed an
            // int; 8192 is half a unit and rounds the shift to nearest.
            long long s = ((long long)p.s * satScale + satOffset + 8192) >> 14;
            p.s = (unsigned short)(s < 0 ? 0 : s > 32767 ? 32767 : s);
        }
        if (doValue) {
            long long v =
                ((long long)p.v * valueScale + valueOffset + 8192) >> 14;
            p.v = (unsigned short)(v < 0 ? 0 : v > 65535 ? 65535 : v);
        }
    }
}
