/*
 * Draws icons from a shared library, and images from raster files, inside bordered rectangles. The
 * first request for an icon reads the library's index and data into one process-wide object; an
 * icon is parsed from those bytes when first asked for and then stays cached there, so the looks
 * hold plain pointers to it. The image looks own their rasters instead: one loads up to two files
 * when first drawn and scales them to fit, the other shows a movable region of one raster at a
 * whole-number zoom. The render methods do nothing for a null renderer or an empty rectangle, and
 * inset their contents by the border size.
 */
#include "ui/UI_Icon.h"

#include "cmd/CMD_Manager.h"
#include "io/VFS_Open.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "ui/UI_Feel.h"
#include "ui/UI_IconDraw.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <map>
#include <sstream>

namespace {

// The icon data are read whole: the program's library is small, and a
// larger file is taken only up to this size.
const int64_t theIconDataLimit = int64_t(32) << 20;
// Names in the index are at most this long; a longer word ends it.
const size_t theIconNameLimit = 1023;

// UNUSABLE is kept apart from NOT_LOADED so that a failed load is not tried again at every icon
// request; only resetLibrary leads back to NOT_LOADED.
enum class IconLibraryState
{
    NOT_LOADED,
    LOADED,
    UNUSABLE
};

struct IconLibrary
{
    IconLibraryState state = IconLibraryState::NOT_LOADED;
    // Byte offset of each icon in data, keyed by its full name with the extension. Sizes are not
    // kept.
    std::map<std::string, int64_t> index;
    std::string data;
    // Owns the parsed icons. The key is the requested name after variable expansion but before
    // ".bicon" is added, so "arrow" and "arrow.bicon" get an entry and an object each.
    std::map<std::string, std::unique_ptr<UI_IconDraw>> cache;
    // Number of load attempts, failed ones included; it survives resetLibrary.
    int loads = 0;
};

IconLibrary &iconLibrary()
{
    // Built at the first call, so an icon may be asked for while other static objects are still
    // being constructed.
    static IconLibrary theLibrary;
    return theLibrary;
}

void enterIndexName(const char *name, int64_t offset, void *data)
{
    // The index is a symbol table: a name entered again takes its new
    // offset, so the last entry of a name holds.
    static_cast<IconLibrary *>(data)->index[name] = offset;
}

void loadIconLibrary(IconLibrary &lib)
{
    lib.loads++;
    // Set before any reading, so that each way out leaves the library marked as failed unless the
    // last check is passed.
    lib.state = IconLibraryState::UNUSABLE;
    // The data come before the index because the index is checked against the number of data bytes
    // actually held.
    std::unique_ptr<std::istream> data =
        vfsOpenRead("Icons.data", VFS_Purpose::CONFIG,
                    VFS_Access::trusted());
    if (data)
    {
        char buf[8192];
        while (int64_t(lib.data.size()) < theIconDataLimit)
        {
            // The last read usually comes up short and sets the stream's fail state, yet gcount
            // still tells how many bytes arrived. They are appended, and the next read yields 0
            // and ends the loop.
            data->read(buf, sizeof(buf));
            std::streamsize got = data->gcount();
            if (got <= 0)
                break;
            // Only what still fits under the limit is taken from the chunk, so the data end
            // exactly at the limit for a larger file.
            lib.data.append(buf, size_t(std::min<int64_t>(
                                     got, theIconDataLimit -
                                              int64_t(lib.data.size()))));
        }
    }
    std::unique_ptr<std::istream> index =
        vfsOpenRead("Icons.index", VFS_Purpose::CONFIG,
                    VFS_Access::trusted());
    if (!index)
        return;
    int64_t total = UI_Icon::readIconIndex(*index, int64_t(lib.data.size()),
                                           enterIndexName, &lib);
    // A total of 0 means that no entry covers any data byte: the index was empty, broken at its
    // first entry, or the data could not be read.
    if (total >= 1 && data)
        lib.state = IconLibraryState::LOADED;
}

bool endsWith(const std::string &s, const char *tail)
{
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Narrows the scissor box to (x1, y1)-(x2, y2), inclusive, in the pixels
// a look draws in. In the full-screen overlay the drawing keeps the covered
// window's coordinates but the scissor box counts the overlay's own pixels:
// the region's origin comes off the rectangle there. A look with the
// full-overlay bit is not moved by the screen's size: the overlay window
// covers only the region it saved, at the region's origin.
void clipToRect(RE_OGLRender *r, int x1, int y1, int x2, int y2)
{
    const RE_Window *current = r->getCurrentWindow();
    if (current && current->isOverlayWindow() &&
        (r->getBufferMode() == 4 || !RE_OGLRender::isOverlaySupported()))
    {
        // With an overlay origin of (200, 100), the rectangle (210, 120)-(230, 140) becomes (10,
        // 20)-(30, 40).
        short ox = 0, oy = 0;
        r->getFullOverlayOrigin(&ox, &oy);
        x1 -= ox;
        x2 -= ox;
        y1 -= oy;
        y2 -= oy;
    }
    // The scissor call takes both x values first and then both y values, unlike this function's
    // own parameters. It intersects with the box in force, so callers bracket it with pushViewport
    // and popViewport.
    r->intersectScissor(x1, x2, y1, y2);
}

// Answers null so that getIcon can return the call directly. A miss is not cached: the message
// appears again at each request for the name.
UI_IconDraw *iconMissing(const std::string &name)
{
    std::fprintf(stderr, "Couldn't find icon: %s\n", name.c_str());
    return nullptr;
}

} // namespace

// Reads pairs of a name and a size; an icon's offset is the sum of the sizes before it. With 150
// data bytes, "a 100 b 50" enters a at 0 and b at 100 and answers 150. Any malformed or oversized
// entry stops the reading, but the entries before it stay entered. The answer is the number of
// data bytes they cover.
int64_t UI_Icon::readIconIndex(std::istream &in, int64_t dataSize,
                               void (*enter)(const char *, int64_t, void *),
                               void *data)
{
    int64_t offset = 0;
    std::string name;
    for (;;)
    {
        // One word, bounded.
        name.clear();
        // An int, so that EOF stays distinct from every character value.
        int c;
        while ((c = in.get()) != EOF && std::isspace(c))
            ;
        while (c != EOF && !std::isspace(c))
        {
            if (name.size() >= theIconNameLimit)
                return offset;
            name.push_back(char(c));
            c = in.get();
        }
        if (name.empty())
            return offset;
        long long size = 0;
        if (!(in >> size))
            return offset;
        // Sizes from the file are checked: a negative one, or one that
        // runs past the data, ends the index.
        if (size < 0 || size > dataSize - offset)
            return offset;
        enter(name.c_str(), offset, data);
        offset += size;
    }
}

// Answers a pointer owned by the library's cache, or null for a null request or an unknown icon.
// Callers must not delete it, and it ends with resetLibrary.
UI_IconDraw *UI_Icon::getIcon(const char *request)
{
    if (!request)
        return nullptr;
    std::string name = request;
    // Variables are expanded before the cache lookup, so the cache follows the current value: when
    // a variable changes, the same request leads to another icon.
    if (name.find('$') != std::string::npos)
    {
        UT_String s(request);
        s.expandVariables();
        name = s.buffer() ? s.buffer() : "";
    }
    IconLibrary &lib = iconLibrary();
    auto cached = lib.cache.find(name);
    if (cached != lib.cache.end())
        return cached->second.get();
    if (lib.state == IconLibraryState::NOT_LOADED)
        loadIconLibrary(lib);
    // Names ending in ".icon" are refused even when the index lists them.
    if (lib.state != IconLibraryState::LOADED || endsWith(name, ".icon"))
        return iconMissing(name);
    // Only a name without any dot gets the extension: "arrow" is looked up as "arrow.bicon", while
    // "arrow.x" is looked up as it stands.
    std::string key = name;
    if (key.find('.') == std::string::npos)
        key += ".bicon";
    auto at = lib.index.find(key);
    if (at == lib.index.end())
        return iconMissing(name);
    // The index keeps no sizes, so the stream starts at the icon's first byte and runs on to the
    // end of the whole library, through the icons that follow.
    std::istringstream in(lib.data.substr(size_t(at->second)));
    std::unique_ptr<UI_IconDraw> icon(new UI_IconDraw(name.c_str(), in));
    UI_IconDraw *result = icon.get();
    lib.cache[name] = std::move(icon);
    return result;
}

// Deletes all cached icons and lets the next uncached request load the files again. Looks made
// earlier still hold their old pointers, so they must not be drawn after this.
void UI_Icon::resetLibrary()
{
    IconLibrary &lib = iconLibrary();
    int loads = lib.loads;
    lib = IconLibrary();
    lib.loads = loads;
}

int UI_Icon::getLibraryLoadCount() { return iconLibrary().loads; }

// --- UI_Icon

UI_Icon::UI_Icon(const char *name, int borderStyle)
    : myOff(getIcon(name)), myOn(nullptr)
{
    setBorderStyle(borderStyle);
}

UI_Icon::UI_Icon(const char *offName, const char *onName, int borderStyle)
    : myOff(offName ? getIcon(offName) : nullptr),
      myOn(onName ? getIcon(onName) : nullptr)
{
    setBorderStyle(borderStyle);
}

UI_Icon::~UI_Icon() = default;

void UI_Icon::render(RE_OGLRender *r, int x, int y, int w, int h, void *)
{
    if (!r || w <= 0 || h <= 0)
        return;
    // The whole rectangle takes the plain background: the state shows in
    // the border and in the icon's own colours, not in the fill.
    if (has(UI_LOOK_BACKGROUND))
    {
        r->setColor(getBackground(), 1.0f);
        r->fillRect(short(x), short(y), short(x + w - 1), short(y + h - 1));
    }
    const int b = getBorderSize();
    const int x1 = x + b, y1 = y + b;
    const int x2 = x + w - b - 1, y2 = y + h - b - 1;
    // Without a second icon the armed state keeps showing the first.
    UI_IconDraw *icon = (isArmed() && myOn) ? myOn : myOff;
    if (icon && x2 >= x1 && y2 >= y1)
    {
        // The icon square 0..101 spans the inner rectangle: coordinate 0
        // lies on the first pixel's outer edge and 101 on the last's.
        const float sx = float(x2 - x1 + 1) / 101.0f;
        const float sy = float(y2 - y1 + 1) / 101.0f;
        r->pushViewport();
        // The clip is set in pixels, before the matrix below changes the units to those of the
        // icon square.
        clipToRect(r, x1, y1, x2, y2);
        r->pushMatrix(0);
        r->translate(float(x1), float(y1), 0);
        r->scale(sx, sy, 1);
        // Works on a copy: the pointer-inside bit is hidden from the icon only, and the look's own
        // state stays as it was for the border.
        uint32_t bits = state.bits();
        if (!has(UI_LOOK_LOCATE_BG))
            bits &= ~uint32_t(0x100);
        icon->draw(r, bits);
        r->popMatrix(0);
        r->popViewport();
    }
    drawBorder(r, x, y, w, h);
}

// --- UI_IconText

UI_IconText::UI_IconText(const char *iconName, const char *text,
                         int borderStyle, int justify)
    : UI_Text(text, justify), myIcon(iconName, 0)
{
    setBorderStyle(borderStyle);
    setMargins(0.04f, 0.02f);
}

void UI_IconText::getPreferredSize(RE_OGLRender *r, float *width,
                                   float *height)
{
    float tw = 0, th = 0;
    UI_Text::getPreferredSize(r, &tw, &th);
    // Both borders, turned from pixels into layout units. The icon is a square as high as the
    // text, hence the text height within the width: a text of 1.0 by 0.25 with e = 0.04 asks for
    // 1.29 by 0.29.
    const float e = 2.0f * float(getBorderSize()) / float(UIpixelsPerUnit(r));
    *width = tw + th + e;
    *height = th + e;
}

void UI_IconText::render(RE_OGLRender *r, int x, int y, int w, int h,
                         void *extra)
{
    if (!r || w <= 0 || h <= 0)
        return;
    const int b = getBorderSize();
    // The frame is a plain rectangle of the look's colours, state and
    // border style: of the look's options it takes only the lighting
    // under the pointer.
    UI_Rectangle frame(getBackground(), getForeground());
    frame.setBorderStyle(getBorderStyle());
    frame.setFlag(UI_LOOK_LOCATE_BG, has(UI_LOOK_LOCATE_BG));
    frame.state = state;
    frame.render(r, x, y, w, h, nullptr);

    const int my = getMarginY();
    // Side of the icon square. For w = 100, h = 24, border 2 and margin 1 it is 18: the icon
    // starts at 3, the text at 21 with a width of 77, which ends at 98, right at the border. In a
    // very low gadget s can be 0 or less; the icon is then left out and the text starts where it
    // would have been.
    const int s = h - 2 * b - 2 * my;
    // The frame has already filled the background, and the icon has to lie on that fill. The state
    // is handed on at each drawing because myIcon gets no events of its own here.
    myIcon.setFlag(UI_LOOK_BACKGROUND, 0);
    myIcon.state = state;
    if (s > 0)
        myIcon.render(r, x + b + my, y + b + my, s, s, nullptr);

    const int tx = x + b + my + std::max(s, 0);
    const int tw = w - 2 * b - my - std::max(s, 0);
    // Without the pointer-inside bit the text part draws only its words,
    // in the look's text colour: the contrast with the frame's fill.
    const uint32_t saved = state.bits();
    state.set(0x100, 0);
    UI_Text::render(r, tx, y + b, tw, h - 2 * b, extra);
    state.setBits(saved);

    if (!isEnabled() && r->getBufferMode() == 4)
    {
        setFillColor(r, 0.3f);
        r->pushPolygonStipple(2);
        r->fillRect(short(x + b + my), short(y + b), short(x + w - b - 2),
                    short(y + h - b - 1));
        r->popPolygonStipple();
    }
}

// --- UI_Image2

UI_Image2::UI_Image2(const char *name1, const char *name2, int borderStyle)
{
    const char *names[2] = {name1, name2};
    for (int i = 0; i < 2; i++)
    {
        // Tells a name that was not given from an empty one. The files are not touched here;
        // rasterFor reads each when it is first drawn.
        myHasName[i] = names[i] != nullptr;
        if (names[i])
            myNames[i] = names[i];
    }
    setBorderStyle(borderStyle);
}

UI_Image2::~UI_Image2() = default;

// Answers the raster for the current state at exactly the given size, or null when the size is
// empty or does not fit the short values rasters use. The pointer belongs to this look, and a
// scaled result holds only until the next call, since both images share myScaled.
const IMG_Raster *UI_Image2::rasterFor(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    const int which = (isArmed() && myHasName[1]) ? 1 : 0;
    // A reference to the slot, so that the load below fills it and happens once per image.
    std::unique_ptr<IMG_Raster> &raster = myRasters[which];
    if (!raster)
    {
        raster.reset(new IMG_Raster());
        if (!myHasName[which] ||
            !raster->load(CMDdataAccess(), myNames[which].c_str(), 2, 0, 0,
                          UTgetInterrupt()) ||
            raster->getXres() <= 0 || raster->getYres() <= 0)
        {
            // A file that cannot be read draws as a cleared raster of the
            // size asked for.
            raster.reset(new IMG_Raster(short(width), short(height)));
            raster->clear(UT_RGBA{0, 0, 0, 0});
        }
    }
    if (raster->getXres() == width && raster->getYres() == height)
        return raster.get();
    if (!myScaled)
        myScaled.reset(new IMG_Raster());
    // Scaled from the loaded raster, not from an earlier scaled one, so repeated size changes do
    // not add up their losses.
    myScaled->resize(raster.get(), short(width), short(height), 0, 1.0f, 0,
                     1.0f);
    return myScaled.get();
}

void UI_Image2::getPreferredSize(RE_OGLRender *r, float *width,
                                 float *height)
{
    const float ppu = float(UIpixelsPerUnit(r));
    float w = 0.5f, h = 0.5f;
    short fw = 0, fh = 0;
    // The first image alone sets the size. A raster already in memory spares opening the file;
    // otherwise only the file's resolution is read, not its pixels.
    if (myRasters[0] && myRasters[0]->getXres() > 0)
    {
        fw = myRasters[0]->getXres();
        fh = myRasters[0]->getYres();
    }
    else if (myHasName[0])
        IMG_Raster::getFileResolution(CMDdataAccess(), myNames[0].c_str(),
                                      &fw, &fh);
    if (fw > 0 && fh > 0)
    {
        w = float(fw) / ppu;
        h = float(fh) / ppu;
    }
    const float e = 2.0f * float(getBorderSize()) / ppu;
    *width = w + e;
    *height = h + e;
}

void UI_Image2::render(RE_OGLRender *r, int x, int y, int w, int h, void *)
{
    if (!r || w <= 0 || h <= 0)
        return;
    const int b = getBorderSize();
    // When the borders leave no room the size is 0 or less, the answer is null and only the border
    // is drawn.
    const IMG_Raster *raster = rasterFor(w - 2 * b, h - 2 * b);
    drawBorder(r, x, y, w, h);
    if (raster)
        r->drawRaster(short(x + b), short(y + b), raster->getXres(),
                      raster->getYres(), *raster);
}

// --- UI_Image

UI_Image::UI_Image()
    : myZoom(1), mySavedW(0), mySavedH(0), myOriginX(0), myOriginY(0),
      myCentreX(0), myCentreY(0)
{
    computeCentre();
}

UI_Image::UI_Image(short width, short height, int borderStyle)
    : myRaster(width, height), myZoom(1), mySavedW(0), mySavedH(0),
      myOriginX(0), myOriginY(0), myCentreX(0), myCentreY(0)
{
    setBorderStyle(borderStyle);
    computeCentre();
}

UI_Image::UI_Image(const char *file, int borderStyle, int loadMode,
                   int quality)
    : myZoom(1), mySavedW(0), mySavedH(0), myOriginX(0), myOriginY(0),
      myCentreX(0), myCentreY(0)
{
    setBorderStyle(borderStyle);
    // Load mode 0 keeps the raster's own size, which an empty raster does
    // not have: the file would load as nothing. It is read at the file's
    // size instead (mode 2), so the look factory's images show.
    if (file)
        myRaster.load(CMDdataAccess(), file, loadMode == 0 ? 2 : loadMode,
                      quality, 0, UTgetInterrupt());
    computeCentre();
}

UI_Image::~UI_Image() = default;

// Keeps the middle of the region, in raster pixels, as the point that setZoom zooms in on. It has
// to be called after each change of the region or the raster.
void UI_Image::computeCentre()
{
    myCentreX = myRaster.getRegionX() + myRaster.getRegionW() / 2;
    myCentreY = myRaster.getRegionY() + myRaster.getRegionH() / 2;
}

void UI_Image::setSize(short width, short height)
{
    myRaster.setSize(width, height);
    computeCentre();
}

// Maps a point, counted from the gadget's corner, to the raster pixel shown there, using the
// origin the last render stored. With origin 10, zoom 4 and region start 20, x = 31 gives column
// 20 + 21 / 4 = 25. Points outside are clamped to the raster's edge, so null means only that there
// are no pixels. The pointer leads into the raster itself.
unsigned char *UI_Image::getPixelAt(int x, int y)
{
    const int w = myRaster.getXres(), h = myRaster.getYres();
    unsigned char *pixels = static_cast<unsigned char *>(myRaster.getPixels());
    if (!pixels || w <= 0 || h <= 0)
        return nullptr;
    int col = myRaster.getRegionX() + (x - myOriginX) / myZoom;
    int row = myRaster.getRegionY() + (y - myOriginY) / myZoom;
    col = std::max(0, std::min(col, w - 1));
    row = std::max(0, std::min(row, h - 1));
    return pixels + (size_t(row) * size_t(w) + size_t(col)) * 4;
}

void UI_Image::setRegionOrigin(short x, short y)
{
    myRaster.setRegionOrigin(x, y);
    computeCentre();
}

void UI_Image::moveRegion(short dx, short dy)
{
    setRegionOrigin(short(myRaster.getRegionX() + dx),
                    short(myRaster.getRegionY() + dy));
}

void UI_Image::getRegionOrigin(short *x, short *y) const
{
    *x = myRaster.getRegionX();
    *y = myRaster.getRegionY();
}

void UI_Image::setRegionFraction(float fx, float fy)
{
    // The fraction counts the region's free travel, not the raster's width: a region 100 wide in a
    // raster of 400 can move by 300, so 0.5 puts its origin at 150.
    const int freeX = myRaster.getXres() - myRaster.getRegionW();
    const int freeY = myRaster.getYres() - myRaster.getRegionH();
    setRegionOrigin(short(std::lround(freeX * fx)),
                    short(std::lround(freeY * fy)));
}

void UI_Image::getRegionFraction(float *fx, float *fy) const
{
    // A region as large as the raster has no travel; the fraction is 0 then instead of a division
    // by zero.
    const int freeX = myRaster.getXres() - myRaster.getRegionW();
    const int freeY = myRaster.getYres() - myRaster.getRegionH();
    *fx = freeX ? float(myRaster.getRegionX()) / float(freeX) : 0.0f;
    *fy = freeY ? float(myRaster.getRegionY()) / float(freeY) : 0.0f;
}

void UI_Image::getRegionSize(short *w, short *h) const
{
    *w = myRaster.getRegionW();
    *h = myRaster.getRegionH();
}

void UI_Image::getRegionSizeFraction(float *fx, float *fy) const
{
    const int w = myRaster.getXres(), h = myRaster.getYres();
    *fx = w ? float(myRaster.getRegionW()) / float(w) : 0.0f;
    *fy = h ? float(myRaster.getRegionH()) / float(h) : 0.0f;
}

void UI_Image::setZoom(int z)
{
    // The highest zoom is a tenth of the raster's shorter side, at least 1: a 640 by 480 raster
    // stops at 48, where a region of full size has shrunk to 13 by 10 pixels.
    int limit = std::min<int>(myRaster.getXres(), myRaster.getYres()) / 10;
    if (limit < 1)
        limit = 1;
    z = std::max(1, std::min(z, limit));
    if (z == myZoom)
        return;
    // The region's size at zoom 1 is remembered and each zoom divides that size, not the current
    // one. A width of 100 goes to 33 at zoom 3 and returns to 100, where multiplying back would
    // give 99.
    if (myZoom == 1)
    {
        mySavedW = myRaster.getRegionW();
        mySavedH = myRaster.getRegionH();
    }
    const int oldW = myRaster.getRegionW(), oldH = myRaster.getRegionH();
    const int newW = mySavedW / z, newH = mySavedH / z;
    int ox, oy;
    // Zooming in centres on the stored middle; zooming out grows the region evenly around its
    // present place. A region of 100 at 0 goes to 50 at 25 for zoom 2, and back to 25 + (50 - 100)
    // / 2 = 0.
    if (z > myZoom)
    {
        ox = myCentreX - newW / 2;
        oy = myCentreY - newH / 2;
    }
    else
    {
        ox = myRaster.getRegionX() + (oldW - newW) / 2;
        oy = myRaster.getRegionY() + (oldH - newH) / 2;
    }
    myRaster.setRegionSize(short(newW), short(newH));
    myRaster.setRegionOrigin(short(ox), short(oy));
    myZoom = z;
    computeCentre();
}

void UI_Image::getPreferredSize(RE_OGLRender *r, float *width, float *height)
{
    const float ppu = float(UIpixelsPerUnit(r));
    float w = 1.0f, h = 0.75f;
    if (myRaster.getXres() > 0 && myRaster.getYres() > 0)
    {
        // The whole raster counts here, whatever the region and the zoom are.
        w = float(myRaster.getXres()) / ppu;
        h = float(myRaster.getYres()) / ppu;
    }
    const float e = 2.0f * float(getBorderSize()) / ppu;
    *width = w + e;
    *height = h + e;
}

void UI_Image::drawRegion(RE_OGLRender *r, int x, int y, int w, int h)
{
    drawRaw(r, x, y, w, h, myRaster.getRegionX(), myRaster.getRegionY());
}

void UI_Image::drawRaw(RE_OGLRender *r, int x, int y, int w, int h,
                       int offsetX, int offsetY)
{
    const unsigned char *pixels =
        static_cast<const unsigned char *>(myRaster.getPixels());
    const int rw = myRaster.getXres(), rh = myRaster.getYres();
    // An offset outside the raster draws nothing, as does a raster whose depth is 1; the address
    // below counts four bytes per pixel.
    if (!pixels || offsetX < 0 || offsetY < 0 || offsetX >= rw ||
        offsetY >= rh || myRaster.getDepth() == 1)
        return;
    // w and h count raster pixels, not screen pixels, and are cut so that no row or column past
    // the raster's end is read. The full raster width goes along as the row length, so that a part
    // of each row can be drawn.
    const int cols = std::min(w, rw - offsetX);
    const int rows = std::min(h, rh - offsetY);
    r->drawPixels(short(x), short(y), short(cols), short(rows),
                  pixels + (size_t(offsetY) * size_t(rw) + size_t(offsetX)) *
                               4,
                  short(rw));
}

void UI_Image::render(RE_OGLRender *r, int x, int y, int w, int h, void *)
{
    if (!r || w <= 0 || h <= 0)
        return;
    const int b = getBorderSize();
    const int W = w - 2 * b, H = h - 2 * b;
    // The region's size on the screen. With W = 100, a region 30 wide at zoom 2 takes 60 pixels
    // and starts at ox = 20; one wider than W starts at 0 and is cut to W.
    const int imageW = myRaster.getRegionW() * myZoom;
    const int imageH = myRaster.getRegionH() * myZoom;
    const int ox = std::max(0, (W - imageW) / 2);
    const int oy = std::max(0, (H - imageH) / 2);
    const int visW = std::min(W, imageW), visH = std::min(H, imageH);
    // Only the bands around the image are filled, since the image itself covers the rest.
    if (has(UI_LOOK_BACKGROUND) && (visW < W || visH < H))
    {
        setFillColor(r, 0.3f);
        const int l = x + b, bt = y + b;
        if (oy > 0)
            r->fillRect(short(l), short(bt), short(l + W - 1),
                        short(bt + oy - 1));
        if (ox > 0)
            r->fillRect(short(l), short(bt), short(l + ox - 1),
                        short(bt + H - 1));
        if (ox + visW < W)
            r->fillRect(short(l + ox + visW), short(bt), short(l + W - 1),
                        short(bt + H - 1));
        if (oy + visH < H)
            r->fillRect(short(l), short(bt + oy + visH), short(l + W - 1),
                        short(bt + H - 1));
    }
    if (myRaster.getPixels() && visW > 0 && visH > 0)
    {
        // Kept for getPixelAt, relative to the gadget's corner: x and y are left out.
        myOriginX = b + ox;
        myOriginY = b + oy;
        // Whole raster pixels that cover the visible part; of a zoomed
        // pixel cut by its edge only what lies inside is kept, so the image
        // never spills over its border or out of its gadget.
        const int px = x + b + ox, py = y + b + oy;
        // Rounded up, so a partly visible raster pixel is drawn too: 100 visible pixels at zoom 3
        // need 34 columns, which cover 102, and the clip takes off the last 2.
        const int cols = (visW + myZoom - 1) / myZoom;
        const int rows = (visH + myZoom - 1) / myZoom;
        const bool cut = cols * myZoom != visW || rows * myZoom != visH;
        if (cut)
        {
            r->pushViewport();
            clipToRect(r, px, py, px + visW - 1, py + visH - 1);
        }
        r->setPixelZoom(short(myZoom));
        drawRegion(r, px, py, cols, rows);
        // The zoom is renderer state; left in place it would enlarge the pixels drawn by whatever
        // comes next.
        r->setPixelZoom(1);
        if (cut)
            r->popViewport();
        // A disabled image is dimmed with stipple 2 whether or not it is armed; stipple 1 marks an
        // armed one, and only if the look has the shifted flag.
        const bool dim = !isEnabled();
        if (dim || (isArmed() && has(UI_LOOK_SHIFTED)))
        {
            r->setColorRGB(0, 0, 0);
            r->pushPolygonStipple(dim ? 2 : 1);
            r->fillRect(short(x + b + ox), short(y + b + oy),
                        short(x + b + ox + visW - 1),
                        short(y + b + oy + visH - 1));
            r->popPolygonStipple();
        }
    }
    drawBorder(r, x, y, w, h);
}
