#include "render/RE_Server.h"
#include "render/RE_Cursor.h"
#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "render/RE_PortTimer.h"
#include "render/RE_Window.h"
#include "util/UT_Diagnostic.h"
#include "sys/SYS_Dialog.h"
#include "util/UT_Env.h"
#include "util/UT_Exit.h"
#include "util/UT_NumberString.h"

#include <GL/gl.h>
#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned theSwapCount = 0;
// The context every RGBA context shares its objects with: the main context
// of the first RGBA visual set up, which owns it (a context of its own
// would cost a second context creation before the first window draws).
static SYS_GLContext theSharedContext = nullptr;
static SYS_Display *theSharedDisplay = nullptr;
static const RE_Visual *theSharedOwner = nullptr;
static unsigned theSharedGeneration = 0;

unsigned RE_Server::getSwapCount() { return theSwapCount; }

RE_Server::RE_Server()
    : myDisplay(nullptr), myRedirectSource(0), myRedirectTarget(0),
      myDepth(0), myWorkWidth(0), myWorkHeight(0), myWidthMM(0),
      myHeightMM(0), myScreenWidth(0), myScreenHeight(0), myRedirectActive(0)
{
}

RE_Server::~RE_Server()
{
    RE_Cursor::forgetServer(this);
    if (myDisplay)
    {
        REdeleteSharedContext(myDisplay);
        SYScloseDisplay(myDisplay);
        myDisplay = nullptr;
    }
}

static int envInt(const char *name, int def)
{
    const char *v = UTgetEnv(name);
    return v ? UTleadingInt(v) : def;
}

int RE_Server::init()
{
    if (!myDisplay)
        myDisplay = SYSopenDisplay();
    if (!myDisplay)
        return 0;
    SYS_ScreenInfo info;
    if (!SYSgetScreenInfo(myDisplay, &info))
        return 0;
    myDepth = info.depth;
    int rect[4];
    REgetWorkArea(rect);
    int ww = rect[2] - rect[0], wh = rect[3] - rect[1];
    if (ww <= 0 || wh <= 0)
    {
        ww = info.workWidth;
        wh = info.workHeight;
    }
    myWorkWidth = envInt("RE_OVERRIDE_XRES", ww);
    myWorkHeight = envInt("RE_OVERRIDE_YRES", wh);
    myWidthMM = envInt("RE_OVERRIDE_WIDTH", info.widthMM);
    myHeightMM = envInt("RE_OVERRIDE_HEIGHT", info.heightMM);
    myScreenWidth = info.width;
    myScreenHeight = info.height;
    return myWorkWidth > 0;
}

void RE_Server::flush()
{
    RE_TextBatch::flushPending();
    if (SYSgetCurrentContext())
        glFlush();
}

int RE_Server::makeCurrent(SYS_WindowId drawable, SYS_GLContext context)
{
    // Another context has its own current colour.
    REforgetCurrentColor();
    return SYSmakeCurrent(myDisplay, drawable, context);
}

void RE_Server::copyContext(SYS_WindowId drawable, SYS_GLContext source,
                            SYS_GLContext destination)
{
    REforgetCurrentColor();
    if (!drawable)
    {
        SYSmakeCurrent(myDisplay, 0, nullptr);
        return;
    }
    if (SYSgetCurrentContext() == destination)
        SYSmakeCurrent(myDisplay, 0, nullptr);
    if (SYScopyContext(myDisplay, source, destination))
        SYSmakeCurrent(myDisplay, drawable, destination);
}

void RE_Server::swapBuffers(RE_Window *w)
{
    if (!w)
        return;
    RE_PortTimer t("swapbuffers", int(++theSwapCount));
    // Mesa offers no overlay layer: every swap is of the main plane.
    SYSswapBuffers(myDisplay, w->getNativeWindow());
}

SYS_WindowId RE_Server::getCurrentDC() const { return SYSgetCurrentDrawable(); }

// A full-screen mode lasts only while the program runs: the exit path puts
// the start-up mode back.
static void restoreModeAtExit(void *)
{
    SYS_Display *d = SYSopenDisplay();
    if (d)
    {
        SYSsetDisplayMode(d, 0, 0);
        SYScloseDisplay(d);
    }
}

void RE_Server::setDisplayMode(int width, int height, int depth)
{
    static int theCallbackAdded = 0;
    int ok;
    if (width >= 1 && height >= 1 && depth >= 1)
    {
        ok = SYSsetDisplayMode(myDisplay, width, height);
        if (ok && !theCallbackAdded)
        {
            theCallbackAdded = 1;
            UTaddExitCallback(restoreModeAtExit, nullptr);
        }
    }
    else
        ok = SYSsetDisplayMode(myDisplay, 0, 0);
    if (!ok && width >= 1 && height >= 1)
        UTprintError("Warning: the display mode %dx%d cannot be set on "
                     "this display.\n",
                     width, height);
    SYS_ScreenInfo info;
    if (SYSgetScreenInfo(myDisplay, &info))
    {
        myScreenWidth = info.width;
        myScreenHeight = info.height;
    }
}

std::vector<SYS_DisplayMode>
REkeepDisplayModes(const std::vector<SYS_DisplayMode> &modes)
{
    std::vector<SYS_DisplayMode> kept;
    for (const SYS_DisplayMode &m : modes)
    {
        if (m.depth < 24)
            continue;
        bool dup = false;
        for (const SYS_DisplayMode &k : kept)
            if (k.width == m.width && k.height == m.height &&
                k.depth == m.depth)
                dup = true;
        if (!dup)
            kept.push_back(m);
    }
    std::sort(kept.begin(), kept.end(),
              [](const SYS_DisplayMode &a, const SYS_DisplayMode &b)
              {
                  if (a.width != b.width) return a.width < b.width;
                  if (a.height != b.height) return a.height < b.height;
                  return a.depth < b.depth;
              });
    return kept;
}

int RE_Server::listDisplayModes(int **widths, int **heights, int **depths)
{
    std::vector<SYS_DisplayMode> modes;
    SYSlistDisplayModes(myDisplay, modes);
    const std::vector<SYS_DisplayMode> kept = REkeepDisplayModes(modes);
    int n = int(kept.size());
    if (widths) *widths = nullptr;
    if (heights) *heights = nullptr;
    if (depths) *depths = nullptr;
    if (n == 0)
        return 0;
    int *w = static_cast<int *>(malloc(sizeof(int) * size_t(n)));
    int *h = static_cast<int *>(malloc(sizeof(int) * size_t(n)));
    int *d = static_cast<int *>(malloc(sizeof(int) * size_t(n)));
    if (!w || !h || !d)
    {
        free(w);
        free(h);
        free(d);
        return 0;
    }
    for (int i = 0; i < n; i++)
    {
        w[i] = kept[size_t(i)].width;
        h[i] = kept[size_t(i)].height;
        d[i] = kept[size_t(i)].depth;
    }
    if (widths) *widths = w; else free(w);
    if (heights) *heights = h; else free(h);
    if (depths) *depths = d; else free(d);
    return n;
}

int RE_Server::isWindowAt(SYS_WindowId w, int x, int y)
{
    SYS_WindowId at = SYSwindowAtPoint(myDisplay, x, myWorkHeight - y);
    return at == w;
}

void RE_Server::setRedirect(SYS_WindowId source, SYS_WindowId target)
{
    std::lock_guard<std::mutex> lock(myRedirectLock);
    myRedirectSource = source;
    myRedirectTarget = target;
    myRedirectActive = 1;
}

void RE_Server::clearRedirect(SYS_WindowId source)
{
    std::lock_guard<std::mutex> lock(myRedirectLock);
    if (source == myRedirectSource)
    {
        myRedirectSource = 0;
        myRedirectTarget = 0;
        myRedirectActive = 0;
    }
}

int RE_Server::redirectMessage(SYS_InputEvent *e) const
{
    SYS_WindowId source, target;
    {
        std::lock_guard<std::mutex> lock(myRedirectLock);
        source = myRedirectSource;
        target = myRedirectTarget;
    }
    if (!e || !source || !target || e->window != source)
        return 0;
    // The pointer crossing into or out of the overlay is a crossing of the
    // window beneath too: the overlay stands for it, and a crossing of its
    // own would take the pointer away from the window (an open menu drawn
    // in the overlay closed as the pointer entered it). Every button goes
    // over, the wheel among them: X reports a wheel notch as a press of
    // button 4 or 5 of the window under the pointer, and one taken as the
    // overlay's would make the overlay the window keys and clicks go to.
    if (e->kind != SYS_EV_MOTION && e->kind != SYS_EV_BUTTON_DOWN &&
        e->kind != SYS_EV_BUTTON_UP && e->kind != SYS_EV_ENTER &&
        e->kind != SYS_EV_LEAVE)
        return 0;
    int x, y;
    if (SYStranslatePoint(myDisplay, source, target, e->x, e->y, &x, &y))
    {
        e->x = int(int16_t(x));
        e->y = int(int16_t(y));
    }
    e->window = target;
    return 0;
}

// Pixel formats ---------------------------------------------------------------

const std::vector<SYS_PixelFormat> &REgetPixelFormats(SYS_Display *d,
                                                      int bitmaps)
{
    static std::vector<SYS_PixelFormat> windows, bitmapTable;
    static int read = 0;
    if (!read && d)
    {
        read = 1;
        SYSlistPixelFormats(d, windows);
        bitmapTable = windows;
    }
    return bitmaps ? bitmapTable : windows;
}

SYS_PixelFormat REpixelFormat(SYS_Display *d, int id)
{
    SYS_PixelFormat f;
    memset(&f, 0, sizeof(f));
    SYSgetPixelFormat(d, id, f);
    return f;
}

static int formatMatches(const SYS_PixelFormat &f, int rgba, int dbl,
                         int bitmap, int bits, int overlaySupported)
{
    if (f.rgba != (rgba ? 1 : 0))
        return 0;
    if (!bitmap && f.doubleBuffer != (dbl ? 1 : 0))
        return 0;
    if (bitmap ? !f.bitmap : !f.window)
        return 0;
    if (overlaySupported && !bitmap && !f.overlay)
        return 0;
    if (bits && f.colorBits != bits)
        return 0;
    return 1;
}

// Whether any window format of the table has overlay planes. X servers
// with Mesa offer none: there the overlay requirement cannot be met by any
// format and asking for it would leave every window without one.
static int overlayPlanesOffered(const std::vector<SYS_PixelFormat> &table)
{
    for (const SYS_PixelFormat &f : table)
        if (f.window && f.overlay)
            return 1;
    return 0;
}

int REchoosePixelFormatFrom(const std::vector<SYS_PixelFormat> &table,
                            int serverChoice, int rgba, int dbl, int bitmap,
                            int colorBits, int overlaySupported, int soft,
                            int hard, int *hardMessage)
{
    if (hardMessage)
        *hardMessage = 0;
    if (overlaySupported && !overlayPlanesOffered(table))
        overlaySupported = 0;
    if (!soft && !hard && serverChoice > 0)
        for (const SYS_PixelFormat &f : table)
            if (f.id == serverChoice &&
                formatMatches(f, rgba, dbl, bitmap, colorBits,
                              overlaySupported))
                return f.id;
    for (const SYS_PixelFormat &f : table)
        if (formatMatches(f, rgba, dbl, bitmap, colorBits, overlaySupported) &&
            f.generic == (soft ? 1 : 0))
            return f.id;
    if (soft)
        return 0;
    if (hard && hardMessage)
        *hardMessage = 1;
    for (const SYS_PixelFormat &f : table)
        if (formatMatches(f, rgba, dbl, bitmap, colorBits, overlaySupported) &&
            f.generic)
            return f.id;
    return 0;
}

int REchoosePixelFormat(SYS_Display *d, int rgba, int dbl, int bitmap,
                        int colorBits, int alpha)
{
    static int theHardMessageShown = 0;
    int soft = UTgetEnv("KELVO_SOFTWAREOPENGL_ONLY") != nullptr;
    int hard = UTgetEnv("KELVO_HARDWAREOPENGL_ONLY") != nullptr;
    int overlay = RE_OGLRender::isOverlaySupported();
    int choice = 0;
    // 24 depth bits: a GLX depth size is a least size, and the servers
    // here offer no deeper buffer than 24, so asking for 32 would find none.
    if (!soft && !hard)
        choice = SYSchoosePixelFormat(d, rgba, dbl, bitmap, colorBits, alpha,
                                      24);
    // The server's choice, when it matches, is the answer the table would
    // give first: the table (every attribute of every format) is read
    // only when it does not. Overlay planes are asked for only when some
    // format of the whole table has them, which the one format cannot tell.
    if (choice > 0 && !overlay)
    {
        const std::vector<SYS_PixelFormat> one = {REpixelFormat(d, choice)};
        if (REchoosePixelFormatFrom(one, choice, rgba, dbl, bitmap, colorBits, overlay, 0, 0,
                                    nullptr) == choice)
            return choice;
    }
    const std::vector<SYS_PixelFormat> &table = REgetPixelFormats(d, bitmap);
    int msg = 0;
    int id = REchoosePixelFormatFrom(table, choice, rgba, dbl, bitmap,
                                     colorBits, overlay, soft, hard, &msg);
    if (msg && !theHardMessageShown)
    {
        theHardMessageShown = 1;
        SYSshowMessage(nullptr, "Kelvo",
                       "Your graphis card supports accelerated OpenGL\n"
                       "graphics formats, but none could be found that\n"
                       "match the requirements of Kelvo. Kelvo\n"
                       "will try to find an unaccelerated format that\n"
                       "meets the requirements.");
    }
    return id;
}

// Visual objects -------------------------------------------------------------

SYS_GLContext REgetSharedContext() { return theSharedContext; }

unsigned REgetSharedContextGeneration() { return theSharedGeneration; }

void REdeleteSharedContext(SYS_Display *d)
{
    // A visual's own main context goes with the visual.
    if (theSharedContext && !theSharedOwner && (d == theSharedDisplay || !d))
        SYSdestroyGLContext(theSharedDisplay, theSharedContext);
    if (!d || d == theSharedDisplay)
    {
        theSharedContext = nullptr;
        theSharedDisplay = nullptr;
        theSharedOwner = nullptr;
    }
}

RE_Visual::RE_Visual(int type)
    : myType(type), myMainCount(256), myOverlayCount(16), myOverlayBase(0),
      myMainContext(nullptr), myLayerContext(nullptr),
      myBitmapContext(nullptr), myDisplay(nullptr), myFormat(0),
      myMapsBuilt(0)
{
    myCube[0] = 3;
    myCube[1] = 1;
    myCube[2] = 0;
    buildColorMaps();
}

RE_Visual::~RE_Visual()
{
    if (theSharedOwner == this)
    {
        theSharedContext = nullptr;
        theSharedDisplay = nullptr;
        theSharedOwner = nullptr;
    }
    if (myDisplay)
    {
        if (myLayerContext && myLayerContext != myMainContext)
            SYSdestroyGLContext(myDisplay, myLayerContext);
        if (myMainContext)
            SYSdestroyGLContext(myDisplay, myMainContext);
        if (myBitmapContext)
            SYSdestroyGLContext(myDisplay, myBitmapContext);
    }
}

SYS_GLContext RE_Visual::getBitmapContext() { return myBitmapContext; }

void RE_Visual::flush()
{
    RE_TextBatch::flushPending();
    if (SYSgetCurrentContext())
        glFlush();
}

// The first eight entries of the built-in colour table; the rest is a
// 6x6x6 colour cube followed by a grey ramp.
static void builtinColor(int i, unsigned short *r, unsigned short *g,
                         unsigned short *b)
{
    if (i < 8)
    {
        *r = (i & 1) ? 65535 : 0;
        *g = (i & 2) ? 65535 : 0;
        *b = (i & 4) ? 65535 : 0;
        return;
    }
    int k = i - 8;
    if (k < 216)
    {
        *r = static_cast<unsigned short>((k / 36) * 13107);
        *g = static_cast<unsigned short>(((k / 6) % 6) * 13107);
        *b = static_cast<unsigned short>((k % 6) * 13107);
        return;
    }
    k -= 216;
    unsigned short v = static_cast<unsigned short>(k * 65535 / 31);
    *r = *g = *b = v;
}

void RE_Visual::buildColorMaps()
{
    for (int i = 0; i < 256; i++)
        builtinColor(i, &myMainMap[0][i], &myMainMap[1][i], &myMainMap[2][i]);
    for (int i = 0; i < 16; i++)
    {
        int level = i == 15 ? 255 : i * 16;
        unsigned short v = static_cast<unsigned short>(level << 8 | level);
        myOverlayMap[0][i] = myOverlayMap[1][i] = myOverlayMap[2][i] = v;
        myGreyRamp[i] = static_cast<unsigned short>((i * 255) / 15);
    }
}

int RE_Visual::chooseWindowFormat(SYS_Display *d, const RE_WindowInfo &info,
                                  unsigned long *visualId)
{
    // Mesa has no colour-index formats: the overlay window draws in RGBA.
    int rgba = isRGBA() || info.windowType == 2;
    int dbl = (myType & 2) && info.windowType != 1 && info.windowType != 2;
    int fmt = REchoosePixelFormat(d, rgba, dbl, 0, 0, info.alpha);
    if (visualId)
        *visualId = fmt ? REpixelFormat(d, fmt).visualId : 0;
    return fmt;
}

int RE_Visual::setup(RE_Server *server, SYS_WindowId window,
                     const RE_WindowInfo &info)
{
    (void)window;
    SYS_Display *d = server ? server->getDisplay() : nullptr;
    if (!d)
        return 0;
    if (!myMainContext)
    {
        myDisplay = d;
        unsigned long vid;
        myFormat = chooseWindowFormat(d, info, &vid);
        if (!myFormat)
            return 0;
        int rgba = isRGBA() || info.windowType == 2;
        myMainContext = SYScreateGLContext(
            d, myFormat, rgba ? theSharedContext : nullptr);
        if (!theSharedContext && rgba && myMainContext)
        {
            theSharedContext = myMainContext;
            theSharedDisplay = d;
            theSharedOwner = this;
            theSharedGeneration++;
        }
        // Overlay layers do not exist on this platform: the layer context
        // is the main one.
        myLayerContext = myMainContext;
        if (!myMapsBuilt)
        {
            buildColorMaps();
            myMapsBuilt = 1;
        }
    }
    return myMainContext != nullptr;
}

int RE_Visual::takeMainContext(const void *window)
{
    if (!myMainContext)
        return 0;
    if (!myMainTaken)
    {
        myMainTaken = 1;
        myMainTaker = window;
    }
    return myMainTaker == window;
}

void RE_Visual::releaseMainContext(const void *window)
{
    if (myMainTaker == window)
        myMainTaker = nullptr;
}

int RE_Visual::nearestIndex(int overlay, unsigned r, unsigned g,
                            unsigned b) const
{
    if (overlay)
    {
        int lum = int((76 * (r >> 8) + 151 * (g >> 8) + 29 * (b >> 8)) >> 8);
        int best = 0, bestDist = 1 << 30;
        for (int i = 0; i < 16; i++)
        {
            int dd = lum - int(myGreyRamp[i]);
            if (dd < 0)
                dd = -dd;
            if (dd < bestDist)
            {
                bestDist = dd;
                best = i;
                if (dd == 0)
                    break;
            }
        }
        return best + myOverlayBase;
    }
    // Main planes: the nearest entry of the main map on 8-bit components.
    int best = 0;
    long bestDist = 195075 + 1;
    for (int i = 0; i < myMainCount; i++)
    {
        long dr = long(r >> 8) - long(myMainMap[0][i] >> 8);
        long dg = long(g >> 8) - long(myMainMap[1][i] >> 8);
        long db = long(b >> 8) - long(myMainMap[2][i] >> 8);
        long dist = dr * dr + dg * dg + db * db;
        if (dist < bestDist)
        {
            bestDist = dist;
            best = i;
            if (dist <= 432)
                break;
        }
    }
    return best;
}

void RE_Visual::getColorMapEntry(int overlay, int index, unsigned short *r,
                                 unsigned short *g, unsigned short *b) const
{
    unsigned short rr = 0, gg = 0, bb = 0;
    if (overlay)
    {
        int k = index - myOverlayBase;
        if (k >= 0 && k < myOverlayCount)
        {
            rr = myOverlayMap[0][k];
            gg = myOverlayMap[1][k];
            bb = myOverlayMap[2][k];
        }
    }
    else if (index >= 0 && index < myMainCount)
    {
        rr = myMainMap[0][index];
        gg = myMainMap[1][index];
        bb = myMainMap[2][index];
    }
    else if (index >= 0 && index < 256)
        builtinColor(index, &rr, &gg, &bb);
    if (r) *r = rr;
    if (g) *g = gg;
    if (b) *b = bb;
}

void RE_MonitorList::refresh()
{
    SYS_Display *d = SYSopenDisplay();
    if (!d)
        return;
    // The monitors found now follow the records already listed: each
    // monitor RandR knows; without them the whole screen is one.
    std::vector<SYS_MonitorRect> rects;
    SYSlistMonitors(d, rects);
    long handle = 1;
    for (const SYS_MonitorRect &m : rects)
        add(m.x, m.x + m.width, m.y, m.y + m.height, handle++);
    SYS_ScreenInfo info;
    if (rects.empty() && SYSgetScreenInfo(d, &info))
        add(0, info.width, 0, info.height, 1);
    SYScloseDisplay(d);
}

void RE_MonitorList::add(int left, int right, int top, int bottom,
                         long handle)
{
    myRecords.push_back(RE_MonitorRecord{left, right, top, bottom, handle});
}

RE_MonitorList *REgetMonitors()
{
    static RE_MonitorList *theList = nullptr;
    if (!theList)
    {
        theList = new RE_MonitorList();
        theList->refresh();
    }
    return theList;
}
