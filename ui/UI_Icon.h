// Picture looks: UI_Icon (one or two vector icons of the program's icon
// library scaled into the gadget), UI_IconText (an icon before a text),
// UI_Image2 (one or two image files) and UI_Image (a zoomable, pannable
// view of one raster).
//
// The icon library is a pair of archive files: "Icons.index" lists pairs
// of an icon name and the byte size of its data, and "Icons.data" holds
// the icons' BINICON data back to back in the index's order.
#pragma once

#include "img/IMG_Raster.h"
#include "ui/UI_Look.h"
#include "ui/UI_Text.h"

#include <iosfwd>
#include <memory>
#include <stdint.h>
#include <string>

class UI_IconDraw;

class UI_Icon : public UI_Look
{
public:
    UI_Icon(const char *name, int borderStyle);
    UI_Icon(const char *offName, const char *onName, int borderStyle);
    ~UI_Icon() override;

    const char *className() const override { return "UI_Icon"; }
    // The preferred size is the base look's: an icon has no size of its
    // own and takes the one its gadget is given.
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;

    UI_IconDraw *getOffIcon() const { return myOff; }
    UI_IconDraw *getOnIcon() const { return myOn; }

    // The icon of that name from the cache or the library; null (and a
    // message on the standard error stream) when there is none.
    static UI_IconDraw *getIcon(const char *name);

    // Reads an index: pairs of a name and a byte size until the stream
    // fails. Each name is entered with the sum of the sizes before it; a
    // negative size, or one that would take the total past dataSize, ends
    // the index. Answers the total of the sizes.
    static int64_t readIconIndex(std::istream &in, int64_t dataSize,
                                 void (*enter)(const char *name,
                                               int64_t offset, void *data),
                                 void *data);

    // Forgets the library and the cache (the next request loads again).
    static void resetLibrary();
    // The number of times the library was loaded (tests).
    static int getLibraryLoadCount();

private:
    UI_IconDraw *myOff;
    UI_IconDraw *myOn;
};

class UI_IconText : public UI_Text
{
public:
    UI_IconText(const char *iconName, const char *text, int borderStyle,
                int justify);

    const char *className() const override { return "UI_IconText"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;

    UI_Icon &getIconLook() { return myIcon; }

private:
    UI_Icon myIcon;
};

class UI_Image2 : public UI_Look
{
public:
    UI_Image2(const char *name1, const char *name2, int borderStyle);
    ~UI_Image2() override;

    const char *className() const override { return "UI_Image2"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;

    // The raster drawn for the state at a size: the chosen file's raster
    // (loaded on first use; a cleared raster of that size when the file
    // cannot be read), resampled when its size differs.
    const IMG_Raster *rasterFor(int width, int height);

private:
    std::string myNames[2];
    bool myHasName[2];
    std::unique_ptr<IMG_Raster> myRasters[2];
    std::unique_ptr<IMG_Raster> myScaled;
};

class UI_Image : public UI_Look
{
public:
    UI_Image();
    UI_Image(short width, short height, int borderStyle);
    UI_Image(const char *file, int borderStyle, int loadMode, int quality);
    ~UI_Image() override;

    const char *className() const override { return "UI_Image"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    // Draws the raster's active region with the render's pixel zoom.
    virtual void drawRegion(RE_OGLRender *r, int x, int y, int w, int h);
    // Draws the raster's pixels from a pixel offset.
    virtual void drawRaw(RE_OGLRender *r, int x, int y, int w, int h,
                         int offsetX, int offsetY);

    IMG_Raster &getRaster() { return myRaster; }
    void setSize(short width, short height);
    // The 4-byte pixel under a window position (clamped into the raster),
    // or null when the raster has no pixels.
    unsigned char *getPixelAt(int x, int y);
    void setRegionOrigin(short x, short y);
    void moveRegion(short dx, short dy);
    void getRegionOrigin(short *x, short *y) const;
    void setRegionFraction(float fx, float fy);
    void getRegionFraction(float *fx, float *fy) const;
    void getRegionSize(short *w, short *h) const;
    void getRegionSizeFraction(float *fx, float *fy) const;
    void setZoom(int zoom);
    int getZoom() const { return myZoom; }
    void getCentre(int *x, int *y) const
    {
        *x = myCentreX;
        *y = myCentreY;
    }

private:
    void computeCentre();

    IMG_Raster myRaster;
    int myZoom;
    short mySavedW, mySavedH;
    int myOriginX, myOriginY;
    int myCentreX, myCentreY;
};
