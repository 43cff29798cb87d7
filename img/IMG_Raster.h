// The image of the image library: a rectangle of 8-bit or 16-bit RGBA
// pixels with an active region, a work rectangle, a channel mask, a band
// record and the open reader of an incremental load. Row 0 is the bottom
// line of the picture, column 0 the left; pixels are premultiplied.
#pragma once

#include "img/IMG_SimdLevel.h"
#include "math/UT_Pixel.h"
#include "math/UT_Raster.h"

class IMG_RasterIO;
class IMG_RasterHSVA;
struct VFS_Access;
class UT_FFT2D;
class UT_Interrupt;
class UT_ThreadSet;

// Compositing operation codes. IMG_COMP_CLIP added to a code clears the
// destination outside the composited rectangle afterwards.
enum IMG_CompositeOp {
    IMG_COMP_OVER = 0,
    IMG_COMP_UNDER = 1,
    IMG_COMP_ATOP = 2,
    IMG_COMP_DEST_IN = 3,
    IMG_COMP_DEST_OUT = 5,
    IMG_COMP_ADD = 7,
    IMG_COMP_SUBTRACT = 8,
    IMG_COMP_DEST_OUT_TRUNC = 11,
    IMG_COMP_REPLACE = 12,
    IMG_COMP_READ_BACK = 13,
    IMG_COMP_DISSOLVE = 14,
    IMG_COMP_FIELD_MERGE = 15,
    IMG_COMP_DIFFERENCE = 16,
    IMG_COMP_EMBOSS = 17,
    IMG_COMP_MULTIPLY = 18,
    IMG_COMP_KEEP_LOWER_ALPHA = 19,
    IMG_COMP_KEEP_HIGHER_ALPHA = 20,
    IMG_COMP_CLIP = 0x100,
    IMG_COMP_IN = 260,
    IMG_COMP_OUT = 262,
    IMG_COMP_MINUS = 265,
    IMG_COMP_MULTIPLY_CLIP = 266
};

// Filter type codes of applyFilter.
enum IMG_FilterType {
    IMG_FILTER_NONE = 0,
    IMG_FILTER_BRIGHT = 1,
    IMG_FILTER_GAMMA = 2,
    IMG_FILTER_POSTERIZE = 3,
    IMG_FILTER_MONO = 4,
    IMG_FILTER_BLUR = 5,
    IMG_FILTER_FIELD_SKIP_LAST = 6,
    IMG_FILTER_FIELD_LAST = 7,
    IMG_FILTER_SWAP = 8,
    IMG_FILTER_SHARPEN = 9,
    IMG_FILTER_EDGES = 10,
    IMG_FILTER_CHROMAKEY = 11,
    IMG_FILTER_GRADIENT = 12
};

// Work of one blur worker: a band of rows or of columns.
class IMG_Raster;
struct IMG_BlurJob {
    IMG_Raster *raster;
    void *first;
    int x, y, w, h;
};

// Settings of one composite: the dissolve factor and the emboss light
// record (eleven floats: direction xyz, three spare values, ambient,
// diffuse, specular, shiny, bump scale).
struct IMG_CompositeParams {
    float fade = 0;
    float light[11] = {1, 1, 1, 1, 1, 1, 0.03f, 1.7f, 0.8f, 15.0f, 5.0f};
    // Polled while compositing (a cook's interrupt); null: unpolled.
    UT_Interrupt *interrupt = nullptr;
};

// What a composite derives from its settings (IMG_Composite.cpp).
struct IMG_CompositeState;

// Settings of the 3x3 filters: the scalar a pixel stands for (selector)
// and the output style of edges (0..7).
struct IMG_EdgeStyle {
    int selector = 7;
    int style = 0;
};

// The chroma key: colours are (hue 0..32767, saturation 0..32767,
// luminance 0..65535); softness likewise (hue, saturation, luminance).
struct IMG_ChromaKey {
    int low[3] = {0, 0, 0};
    int high[3] = {32767, 32767, 65535};
    int softness[3] = {0, 0, 0};
    int generateAlpha = 0;
};

// Settings of applyFilter beyond its type and value.
struct IMG_FilterParams {
    IMG_EdgeStyle edge;
    IMG_ChromaKey key;
    // Polled while filtering (a cook's interrupt); null: unpolled.
    UT_Interrupt *interrupt = nullptr;
};

// One row of a composite: count pixels, destination and source advancing
// together, under the state of the composite.
typedef void (*IMG_PixelFn)(void *dst, void *src, int count,
                            const IMG_CompositeState *state);

// Work of one compositing worker: a band of rows.
struct IMG_CompositeJob {
    char *dst;
    char *src;
    short width;
    short rows;
    IMG_PixelFn fn;
    const IMG_CompositeState *state;
    long dstStride;
    long srcStride;
};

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
    // A raster kept unused to serve again later: its pixels stop counting
    // against the memory budget until renew.
    void keepUncounted();
    // Back to what a new raster of this size and depth is (band,
    // operation, channel mask, region, work rectangle, byte order), its
    // pixels counted against the memory budget again; they are zeroed
    // when zero is set, else left as they are for a caller that writes
    // every one.
    void renew(bool zero);
    void setRegionOrigin(short x, short y);
    void setRegionSize(short w, short h);
    void setChannelMask(int red, int green, int blue, int alpha);
    int getChannelMask() const { return myChannelMask; }

    void copyFrom(const IMG_Raster &src);
    void crop(short x, short y, short w, short h);
    void getWorkRegion(short *x, short *y, short *w, short *h) const;
    void setWorkRect(short x, short y, short w, short h);
    // The work rectangle as stored (raster coordinates).
    void getWorkRect(int *x, int *y, int *w, int *h) const
    {
        *x = myWorkX;
        *y = myWorkY;
        *w = myWorkW;
        *h = myWorkH;
    }
    void setFromHSVA(const IMG_RasterHSVA &src);

    short getRegionX() const { return myRegionX; }
    short getRegionY() const { return myRegionY; }
    short getRegionW() const { return myRegionW; }
    short getRegionH() const { return myRegionH; }
    int getCompositeOp() const { return myCompositeOp; }
    void setCompositeOp(int op) { setOperation(op); }

    // Compositing (IMG_Composite.cpp). setOperation stores the code and
    // picks the pixel functions of the four depth pairs; a code without
    // pixel functions leaves none, and composite then refuses to run.
    void setOperation(int code);
    // True when the current operation can composite.
    bool hasOperation() const { return myPixelFn[0] != 0; }
    // Composites src's active region at (x, y) of this raster's region;
    // dissolve and emboss read their settings from params.
    void composite(const IMG_Raster *src, short x, short y,
                   const IMG_CompositeParams &params = IMG_CompositeParams());
    // Clears every pixel outside the work rectangle.
    void clearOutside();
    // The image worker threads: one per processor, or one running in the
    // calling thread when ZORB_THREAD_NOIMG is set when they are made.
    static UT_ThreadSet *getThreadSet();
    // Runs job on every image worker, worker k getting the record at
    // records + k * stride, and waits for all; callers on several
    // threads take turns.
    static void runOnWorkers(void (*job)(void *), void *records, long stride);
    // Drops the worker threads, so the next use reads the environment
    // again (tests only).
    static void resetCompositeStateForTest();

    // Band record: image lines below and above this raster's rows.
    unsigned short getLinesBelow() const { return myLinesBelow; }
    unsigned short getLinesAbove() const { return myLinesAbove; }
    void setBand(int below, int above)
    {
        myLinesBelow = (unsigned short)below;
        myLinesAbove = (unsigned short)above;
    }

    // Filters (IMG_Filter.cpp), their settings passed with each call. The
    // filters below poll the interrupt they are given (a cook's); with
    // none (null) they run unpolled.
    void edgeDetect(float t, const IMG_EdgeStyle &edge = IMG_EdgeStyle(),
                    UT_Interrupt *interrupt = nullptr);
    void sharpen(float amount, UT_Interrupt *interrupt = nullptr);
    void gradient(float s, const IMG_EdgeStyle &edge = IMG_EdgeStyle(),
                  UT_Interrupt *interrupt = nullptr);
    // The recursive blur of the work rectangle; its row kernels run at
    // level (the same pixels at every level).
    void blur(float amount, IMG_SimdLevel level = IMGgetSimdLevel(),
              UT_Interrupt *interrupt = nullptr);
    void scaleRGBA(const float r[2], const float g[2], const float b[2],
                   const float a[2], short x, short y, short w, short h,
                   UT_Interrupt *interrupt = nullptr);

    // Filter application (IMG_FilterApply.cpp).
    void applyFilter(int type, float value, short x, short y, short w,
                     short h,
                     const IMG_FilterParams &params = IMG_FilterParams());
    void convolve(const IMG_Raster *kernel, float scale, float offset,
                  UT_Interrupt *interrupt = nullptr);
    // The integer convolution by a kw x kh kernel, its sums shifted right
    // by shift; its row kernels run at level (the same pixels at every
    // level).
    void convolveKernel(const int *kernel, int kw, int kh, int shift,
                        const char *label, int keepEnergy,
                        IMG_SimdLevel level = IMGgetSimdLevel(),
                        UT_Interrupt *interrupt = nullptr);
    // Each masked channel padded with zeros to N x N (N of
    // getSpectrumSize), two channels at a time as the real and imaginary
    // parts, transformed forward, every coefficient times its gain (N x N
    // in the layout of UTfft2D: zero frequency at row and column N/2 - 1),
    // transformed back and rounded into the channel. Nothing happens when
    // N would exceed 4096. The transform is the caller's kept one when
    // given (so that filtering frame after frame at one size allocates
    // once), else one made for the call. Interrupt scope "Filtering".
    void filterSpectrum(const float *gains,
                        UT_Interrupt *interrupt = nullptr,
                        UT_FFT2D *transform = nullptr);
    // The padded transform size filterSpectrum uses (0 when too large). A
    // 4096-square transform already holds 128 MB of complex values; the
    // largest raster side (32767) would pad to 32768 and ask for 8 GB.
    int getSpectrumSize() const;

    // Resampling (IMG_Resample.cpp). resize from a source answers 1 once
    // this raster holds the resampled image, 0 when the resize is refused
    // (no size, a resampler past the read budget, no memory) and the raster
    // is left as it was.
    int resize(const IMG_Raster *src, short width, short height,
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

    // Files (IMG_RasterIO.cpp), opened with the caller's access; the forms
    // without one are for the program's own files and open as trusted.
    // Reading and writing poll the interrupt given (a cook's, or the
    // process's where the caller has no cook; null: unpolled).
    int load(const VFS_Access &access, const char *name, int mode,
             int filter, short maxSize, UT_Interrupt *interrupt = nullptr);
    int load(const char *name, int mode, int filter, short maxSize,
             UT_Interrupt *interrupt = nullptr);
    static int getFileResolution(const VFS_Access &access, const char *name,
                                 short *width, short *height);
    static int getFileResolution(const char *name, short *width,
                                 short *height);
    int save(const VFS_Access &access, const char *name,
             UT_Interrupt *interrupt = nullptr);
    int save(const char *name, UT_Interrupt *interrupt = nullptr);
    IMG_RasterIO *beginSave(const char *name, int totalLines);
    IMG_RasterIO *saveRows(IMG_RasterIO *io);
    int saveBands(const char *name, int totalLines, void *data,
                  int (*render)(IMG_Raster *band, void *data, int firstLine,
                                int totalLines),
                  int overlap, UT_Interrupt *interrupt = nullptr);
    // One band of an image: the file resampled to (columnsLeft + bandWidth
    // + columnsRight) x (linesBelow + bandHeight + linesAbove), the window
    // of bandWidth x bandHeight from column columnsLeft and line linesBelow,
    // its first rowsPresent rows taken as read already. The open file is
    // kept in the raster between bands of one image, and the next band
    // reads on from where the last stopped.
    int loadBand(const VFS_Access &access, const char *name, short bandWidth,
                 short bandHeight, int, int filter, short linesBelow,
                 short linesAbove, short columnsLeft, short columnsRight,
                 short rowsPresent, UT_Interrupt *interrupt = nullptr);
    int loadBand(const char *name, short bandWidth, short bandHeight, int,
                 int filter, short linesBelow, short linesAbove,
                 short columnsLeft, short columnsRight, short rowsPresent,
                 UT_Interrupt *interrupt = nullptr);

private:
    void initFields();
    void resetRegion();

    unsigned short myLinesBelow;
    unsigned short myLinesAbove;
    int myCompositeOp;
    IMG_PixelFn myPixelFn[4];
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
