// The image of the image library: a rectangle of 8-bit or 16-bit RGBA
// pixels with an active region, a work rectangle, a channel mask, a band
// record and the open reader of an incremental load. Row 0 is the bottom
// line of the picture, column 0 the left; pixels are premultiplied.
#pragma once

#include "math/UT_Pixel.h"
#include "math/UT_Raster.h"

class IMG_RasterIO;
class IMG_RasterHSVA;

class IMG_Raster : public UT_Raster {
public:
    IMG_Raster();
    IMG_Raster(short width, short height);
    IMG_Raster(short width, short height, int depth);
    IMG_Raster(const IMG_Raster &src);
    ~IMG_Raster() override;

    IMG_Raster &operator=(const IMG_Raster &) = delete;

    // Address of a pixel of the active region; no bounds check. Null when
    // the raster has no buffer of that depth.
    virtual UT_RGBA *getPixel(short x, short y) const;
    virtual UT_RGBA16 *getPixel16(short x, short y) const;
    virtual void *getPixelAddress(short x, short y) const;

    void setSize(short width, short height, void *pixels = 0);
    void setRegionOrigin(short x, short y);
    void setRegionSize(short w, short h);
    void setChannelMask(int red, int green, int blue, int alpha);
    int getChannelMask() const { return myChannelMask; }

    void copyFrom(const IMG_Raster &src);
    void crop(short x, short y, short w, short h);
    void getWorkRegion(short *x, short *y, short *w, short *h) const;
    void setWorkRect(short x, short y, short w, short h);
    void setFromHSVA(const IMG_RasterHSVA &src);

    short getRegionX() const { return myRegionX; }
    short getRegionY() const { return myRegionY; }
    short getRegionW() const { return myRegionW; }
    short getRegionH() const { return myRegionH; }
    int getCompositeOp() const { return myCompositeOp; }
    void setCompositeOp(int op) { myCompositeOp = op; }

    // Band record: image lines below and above this raster's rows.
    unsigned short getLinesBelow() const { return myLinesBelow; }
    unsigned short getLinesAbove() const { return myLinesAbove; }
    void setBand(int below, int above)
    {
        myLinesBelow = (unsigned short)below;
        myLinesAbove = (unsigned short)above;
    }

    // Resampling (IMG_Resample.cpp).
    void resize(const IMG_Raster *src, short width, short height,
                int horizontalFilter, float horizontalWidth,
                int verticalFilter, float verticalWidth);
    void resize(short width, short height, int filter);
    void resampleInto(const IMG_Raster *src, short width, short height,
                      void *pixels, int depth, int horizontalFilter,
                      float horizontalWidth, int verticalFilter,
                      float verticalWidth) const;
    void resampleInPlace(int horizontalFilter, float horizontalWidth,
                         int verticalFilter, float verticalWidth);
    void zoom(const IMG_Raster *src, short x, short y, short w, short h,
              short newWidth, short newHeight);

    // Files (IMG_RasterIO.cpp).
    int load(const char *name, int mode, int filter, short maxSize);
    static int getFileResolution(const char *name, short *width,
                                 short *height);
    int save(const char *name);
    IMG_RasterIO *beginSave(const char *name, int totalLines);
    IMG_RasterIO *saveRows(IMG_RasterIO *io);
    int saveBands(const char *name, int totalLines, void *data,
                  int (*render)(IMG_Raster *band, void *data, int firstLine,
                                int totalLines),
                  int overlap);
    int loadBand(const char *name, short bandWidth, short bandHeight, int,
                 int filter, short linesBelow, short linesAbove,
                 short columnsLeft, short columnsRight, short rowsPresent);

private:
    void initFields();
    void resetRegion();

    unsigned short myLinesBelow;
    unsigned short myLinesAbove;
    int myCompositeOp;
    short myChannelMask;
    unsigned short myRegionX, myRegionY, myRegionW, myRegionH;
    short myWorkX, myWorkY, myWorkW, myWorkH;
    IMG_RasterIO *myReader;
};

// Hue, saturation, value and alpha pixels converted from an IMG_Raster.
class IMG_RasterHSVA {
public:
    IMG_RasterHSVA();
    explicit IMG_RasterHSVA(const IMG_Raster &src);
    virtual ~IMG_RasterHSVA();

    IMG_RasterHSVA(const IMG_RasterHSVA &) = delete;
    IMG_RasterHSVA &operator=(const IMG_RasterHSVA &) = delete;

    void size(short width, short height, void *pixels = 0);
    UT_HSVA16 *getPixel(short x, short y) const;
    UT_HSVA16 *getPixels() const { return myPixels; }
    short getWidth() const { return myWidth; }
    short getHeight() const { return myHeight; }
    void detach();
    void adjust(float hueShift, float satLow, float satHigh, float valueLow,
                float valueHigh);

private:
    UT_HSVA16 *myPixels;
    short myWidth;
    short myHeight;
};
