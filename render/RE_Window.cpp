#include "render/RE_Window.h"
#include "render/RE_Cursor.h"
#include "render/RE_OGLPBuffer.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "input/UT_MinimizeNotifier.h"
#include "sys/SYS_Dialog.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Exit.h"
#include "util/UT_NumberString.h"
#include "util/UT_String.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <vector>
#include <cmath>
#include <ctype.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static RE_WindowThread *theWindowThread = nullptr;
// The program's main window: set and cleared on the main thread, read by
// the input thread's window procedure too.
static std::atomic<RE_Window *> theMainWindow{nullptr};
// The plug-in block: set at start-up, read by the input thread too, which
// follows the host window it names.
static std::atomic<void *> thePluginBlock{nullptr};

namespace {
// The open ordinary top-level windows, oldest first.
std::mutex theTopLevelLock;
std::vector<RE_Window *> &topLevelWindows()
{
    static std::vector<RE_Window *> theWindows;
    return theWindows;
}
} // namespace

void REsetWindowThread(RE_WindowThread *t) { theWindowThread = t; }
RE_WindowThread *REgetWindowThread() { return theWindowThread; }
void REsetPluginBlock(void *block) { thePluginBlock = block; }
void *REgetPluginBlock() { return thePluginBlock; }

static char *dupOrNull(const char *t)
{
    if (!t)
        return nullptr;
    size_t n = strlen(t);
    char *c = static_cast<char *>(malloc(n + 1));
    if (c)
        memcpy(c, t, n + 1);
    return c;
}

RE_WindowInfo::RE_WindowInfo()
    : title(nullptr), secondName(nullptr), visualType(3), framed(1),
      sizable(1), offScreen(0), alpha(1), child(0), alwaysOnTop(0),
      noFocus(0), reserved1(1), reserved2(1), windowType(0), reserved3(0)
{
}

RE_WindowInfo::RE_WindowInfo(const RE_WindowInfo &o)
    : title(nullptr), secondName(nullptr)
{
    *this = o;
}

RE_WindowInfo::~RE_WindowInfo()
{
    free(title);
    free(secondName);
}

RE_WindowInfo &RE_WindowInfo::operator=(const RE_WindowInfo &o)
{
    if (this == &o)
        return *this;
    setTitle(o.title);
    setSecondName(o.secondName);
    visualType = o.visualType;
    framed = o.framed;
    sizable = o.sizable;
    offScreen = o.offScreen;
    alpha = o.alpha;
    child = o.child;
    alwaysOnTop = o.alwaysOnTop;
    noFocus = o.noFocus;
    reserved1 = o.reserved1;
    reserved2 = o.reserved2;
    windowType = o.windowType;
    reserved3 = o.reserved3;
    return *this;
}

void RE_WindowInfo::setTitle(const char *t)
{
    char *c = dupOrNull(t);
    free(title);
    title = c;
}

void RE_WindowInfo::setSecondName(const char *t)
{
    char *c = dupOrNull(t);
    free(secondName);
    secondName = c;
}

// Plug-in block ----------------------------------------------------------------

static uint32_t blockWord(int offset)
{
    uint32_t v = 0;
    if (void *block = thePluginBlock.load())
        memcpy(&v, static_cast<char *>(block) + offset, 4);
    return v;
}

SYS_WindowId REgetPluginHostWindow() { return blockWord(0); }

void REsetPluginPlayerWindow(SYS_WindowId w)
{
    void *block = thePluginBlock.load();
    if (!block)
        return;
    uint32_t v = uint32_t(w);
    memcpy(static_cast<char *>(block) + 4, &v, 4);
}

SYS_WindowId REgetMainWindowHandle()
{
    RE_Window *mainWin = theMainWindow.load();
    return mainWin ? mainWin->getNativeWindow() : 0;
}

// A hexadecimal digit's value; 0 for any other character.
static int hexDigit(int c)
{
    const int v = UThexDigitValue(c);
    return v < 0 ? 0 : v;
}

int REparsePluginColor(const char *text, float rgb[3])
{
    if (!text)
        return 0;
    // The block's text is at most 256 characters; it is split into
    // arguments as a command line is (quotes and escapes honoured).
    char buf[257];
    strncpy(buf, text, 256);
    buf[256] = 0;
    UT_String line(buf, 1);
    char *words[5];
    const int n = line.parseArgs(words, 5);
    if (n < 0)
        return 0;
    if (n == 1 && strlen(words[0]) >= 7 && words[0][0] == '#')
    {
        // "#" and the hexadecimal digit pairs of red, green and blue; a
        // character that is no digit counts as 0.
        for (int i = 0; i < 3; i++)
            rgb[i] = hexDigit(words[0][1 + i * 2]) * 16 / 255.0f +
                     hexDigit(words[0][2 + i * 2]) / 255.0f;
        return 1;
    }
    if (n == 3)
    {
        // A value out of float range ("1e999", "nan") counts as 0: the
        // text comes from a web page, and a colour that is no number
        // would reach every clear and every panel colour.
        for (int i = 0; i < 3; i++)
        {
            const float c = float(atof(words[i])) / 255.0f;
            rgb[i] = std::isfinite(c) ? c : 0.0f;
        }
        return 1;
    }
    return 0;
}

int REgetPluginBgColor(float rgb[3])
{
    static int parsed = 0, have = 0;
    static float color[3] = {0, 0, 0};
    void *block = thePluginBlock.load();
    if (!block)
        return 0;
    if (!parsed)
    {
        parsed = 1;
        char text[257];
        memcpy(text, static_cast<char *>(block) + 8, 256);
        text[256] = 0;
        have = REparsePluginColor(text, color);
        if (!have)
            color[0] = color[1] = color[2] = 0;
    }
    for (int i = 0; i < 3; i++)
        rgb[i] = color[i];
    return have;
}

void REgetWorkArea(int rect[4])
{
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    SYS_Display *d = nullptr;
    RE_OGLRender *r = REgetAppRender();
    if (!r)
        r = REgetCurrentRender();
    if (r && r->getServer())
        d = r->getServer()->getDisplay();
    if (!d)
        return;
    SYS_WindowId host = REgetPluginHostWindow();
    int x, y, w, h;
    if (host && SYSgetWindowGeometry(d, host, &x, &y, &w, &h))
    {
        // The page sizes the host window, up to the 65535 pixels a side
        // the display allows; the renderer keeps screen and window sizes
        // in 16 signed bits, so a larger host is a work area of the largest
        // size it holds, not a negative one.
        rect[2] = std::min(w, int(SHRT_MAX));
        rect[3] = std::min(h, int(SHRT_MAX));
        return;
    }
    SYS_ScreenInfo info;
    if (SYSgetScreenInfo(d, &info))
    {
        rect[0] = info.workX;
        rect[1] = info.workY;
        rect[2] = info.workX + info.workWidth;
        rect[3] = info.workY + info.workHeight;
    }
}

// Windows -------------------------------------------------------------------------

// X window managers draw the frame outside the client window, so the
// frame borders of a framed window are those of the decoration the
// program itself asks for: none.
RE_Window::RE_Window(RE_Server *server, const RE_WindowInfo &info)
    : myInfo(info), myVisual(nullptr), myWindow(0), myWindow2(0),
      myOverlayPlanes(0), myParent(nullptr), myServer(server),
      mySwapOverlay(0), myCursor(0), myExStyle(0), myOpenedOnce(0)
{
    memset(myBorders, 0, sizeof(myBorders));
    memset(myRect, 0, sizeof(myRect));
    myMinTrack[0] = myMinTrack[1] = 0;
    myMaxTrack[0] = myMaxTrack[1] = 0;
    if (info.framed && !info.offScreen && !REgetPluginBlock())
    {
        myMinTrack[0] = myBorders[0] + myBorders[2];
        myMinTrack[1] = myBorders[1] + myBorders[3];
        RE_OGLRender *r = REgetAppRender();
        if (r)
        {
            myMaxTrack[0] = r->getWorkWidth();
            myMaxTrack[1] = r->getWorkHeight();
        }
    }
}

RE_Window::~RE_Window() { close(); }

void RE_Window::setRect(int left, int top, int right, int bottom)
{
    std::lock_guard<std::mutex> hold(myRectLock);
    myRect[0] = left;
    myRect[1] = top;
    myRect[2] = right;
    myRect[3] = bottom;
}

void RE_Window::getRect(int rect[4]) const
{
    std::lock_guard<std::mutex> hold(myRectLock);
    memcpy(rect, myRect, sizeof(myRect));
}

int RE_Window::getX() const
{
    int r[4];
    getRect(r);
    return r[0];
}

int RE_Window::getY() const
{
    int r[4];
    getRect(r);
    return r[1];
}

int RE_Window::getWidth() const
{
    int r[4];
    getRect(r);
    return r[2] - r[0];
}

int RE_Window::getHeight() const
{
    int r[4];
    getRect(r);
    return r[3] - r[1];
}

int RE_Window::getBufferMode() const
{
    if (myOverlayPlanes || !myVisual)
        return 4;
    int type = myVisual->getType();
    if (myInfo.windowType == 1 || myInfo.windowType == 2)
        return type & ~2; // single-buffered whatever the visual
    return type;
}

static SYS_Display *windowDisplay(RE_Server *s)
{
    RE_WindowThread *t = REgetWindowThread();
    if (t && t->getDisplay())
        return t->getDisplay();
    return s ? s->getDisplay() : nullptr;
}

void RE_Window::setMaxSize(int w, int h)
{
    myMaxTrack[0] = w + myBorders[0] + myBorders[2];
    myMaxTrack[1] = h + myBorders[1] + myBorders[3];
    applyTrackSizes();
}

void RE_Window::setMinSize(int w, int h)
{
    myMinTrack[0] = w + myBorders[0] + myBorders[2];
    myMinTrack[1] = h + myBorders[1] + myBorders[3];
    applyTrackSizes();
}

// The window manager limits the sizes a user drags the frame to; the
// track sizes include the frame, the limits are of the client window.
void RE_Window::applyTrackSizes()
{
    if (!myWindow)
        return;
    const int bw = myBorders[0] + myBorders[2], bh = myBorders[1] + myBorders[3];
    SYSsetWindowSizeLimits(windowDisplay(myServer), myWindow,
                           std::max(myMinTrack[0] - bw, 0),
                           std::max(myMinTrack[1] - bh, 0),
                           std::max(myMaxTrack[0] - bw, 0),
                           std::max(myMaxTrack[1] - bh, 0));
}

void RE_Window::setTitle(const char *text)
{
    myInfo.setTitle(text);
    if (myWindow)
        SYSsetWindowTitle(myServer->getDisplay(), myWindow, text);
}

void RE_Window::setNames(const char *title, const char *secondName)
{
    setTitle(title);
    myInfo.setSecondName(secondName);
    if (myWindow)
        SYSsetWindowIconName(myServer->getDisplay(), myWindow, secondName);
}

void RE_Window::setParent(RE_Window *parent)
{
    myParent = parent;
    myInfo.child = parent != nullptr;
    if (myWindow)
    {
        SYSreparentWindow(myServer->getDisplay(), myWindow,
                          parent ? parent->getNativeWindow() : 0, 0, 0);
        myOnRoot = parent == nullptr;
    }
}

void RE_Window::setPosition(int x, int y, int)
{
    int rect[4];
    getRect(rect);
    int w = rect[2] - rect[0], h = rect[3] - rect[1];
    if (this != theMainWindow && !myWindow)
    {
        RE_OGLRender *r = REgetAppRender();
        int ww = r ? r->getWorkWidth() : 0, wh = r ? r->getWorkHeight() : 0;
        if (ww > 0 && x + w - myBorders[0] > ww)
            x = ww - w + myBorders[0];
        if (wh > 0 && y + h - myBorders[1] > wh)
            y = wh - h + myBorders[1];
        if (x < myBorders[0])
            x = myBorders[0];
        if (y < myBorders[1])
            y = myBorders[1];
    }
    const int left = x - myBorders[0], top = y - myBorders[1];
    setRect(left, top, left + w, top + h);
    if (myWindow)
    {
        SYSmoveWindow(myServer->getDisplay(), myWindow, left, top);
        updateRect();
    }
}

void RE_Window::setSize(int w, int h, int)
{
    if (w < 0 || h < 0)
        return;
    if (myWindow)
        SYSresizeWindow(myServer->getDisplay(), myWindow,
                        w + myBorders[0] + myBorders[2],
                        h + myBorders[1] + myBorders[3]);
    updateSize(w, h);
    // An off-screen window drawn into now needs the shared buffer to hold
    // its new size at once.
    if (myInfo.offScreen && myWindow)
    {
        RE_OGLRender *r = REgetCurrentRender();
        if (r && r->getCurrentWindow() == this)
            makeCurrent(1, 0);
    }
}

void RE_Window::updateSize(int w, int h)
{
    if (w < 0 || h < 0)
        return;
    std::lock_guard<std::mutex> hold(myRectLock);
    myRect[2] = myRect[0] + myBorders[0] + myBorders[2] + w;
    myRect[3] = myRect[1] + myBorders[1] + myBorders[3] + h;
}

void RE_Window::setGeometry(int x, int y, int w, int h)
{
    if (w > 0 && h > 0)
    {
        setSize(w, h);
        setPosition(x, y);
    }
}

void RE_Window::lower()
{
    if (myWindow)
        SYSlowerWindow(myServer->getDisplay(), myWindow);
}

void RE_Window::raise()
{
    if (!myWindow)
        return;
    if (!myInfo.offScreen)
        SYSactivateWindow(myServer->getDisplay(), myWindow);
    SYSraiseWindow(myServer->getDisplay(), myWindow);
    keepTopmostAbove();
}

void RE_Window::restack()
{
    if (myWindow && !myInfo.offScreen)
    {
        SYSraiseWindow(myServer->getDisplay(), myWindow);
        keepTopmostAbove();
    }
}

int RE_Window::isOrdinaryTopLevel() const
{
    return !myParent && !myInfo.offScreen && myInfo.windowType != 2 &&
           (myInfo.framed || myInfo.sizable);
}

// A desktop's window manager keeps the windows that ask to stay on top
// above the others; without one (or before it acts) the server puts every
// window mapped or raised later over them, so that a console opened before
// the main window would lie hidden behind it. They are raised again after
// each such window, in the order they opened; after a window on top itself
// only those that opened after it. The program's other windows belong to
// its main window, as owned windows do: a main window on top stays under
// them, so that its dialogs still show over it. Pop-ups (menus, overlays)
// stay above them all.
void RE_Window::keepTopmostAbove()
{
    if (!myListedTopLevel)
        return;
    RE_Window *const mainWin = theMainWindow.load();
    const bool topmostMain = this == mainWin && myInfo.alwaysOnTop;
    std::vector<RE_Window *> above;
    {
        std::lock_guard<std::mutex> g(theTopLevelLock);
        const std::vector<RE_Window *> &open = topLevelWindows();
        // Above a main window on top: first the ordinary windows, then
        // those on top, each in the order they opened.
        if (topmostMain)
            for (RE_Window *w : open)
                if (w != this && w->myWindow && !w->myInfo.alwaysOnTop)
                    above.push_back(w);
        bool after = !myInfo.alwaysOnTop || topmostMain;
        for (RE_Window *w : open)
        {
            if (w == this)
                after = true;
            else if (after && w != mainWin && w->myInfo.alwaysOnTop && w->myWindow)
                above.push_back(w);
        }
    }
    for (RE_Window *w : above)
        SYSraiseWindow(w->myServer->getDisplay(), w->myWindow);
}

void RE_Window::show()
{
    if (!myWindow || myInfo.offScreen)
        return;
    SYSshowWindow(myServer->getDisplay(), myWindow, 1);
    raise();
}

namespace {

// The one pixel buffer that every off-screen window draws into, as large
// as the largest of them asked for so far, and the windows using it. Main
// thread only.
struct OffScreenState
{
    std::unique_ptr<RE_OGLPBuffer> buffer;
    int width = 0, height = 0;
    std::vector<RE_Window *> windows;
    int loadFailures = 0;
};

OffScreenState &offScreen()
{
    static OffScreenState theState;
    return theState;
}

} // namespace

RE_OGLPBuffer *RE_Window::getOffScreenBuffer()
{
    return offScreen().buffer.get();
}

int RE_Window::getOffScreenWindowCount()
{
    return int(offScreen().windows.size());
}

void RE_Window::release()
{
    if (!myInfo.offScreen)
        return;
    if (RE_OGLPBuffer *b = offScreen().buffer.get())
        b->restoreCurrent();
}

int RE_Window::makeCurrent(int usePlanes, int ignored)
{
    if (!myInfo.offScreen || !myWindow || !myVisual)
        return makeWindowCurrent(usePlanes, ignored);
    OffScreenState &s = offScreen();
    if (std::find(s.windows.begin(), s.windows.end(), this) ==
        s.windows.end())
        s.windows.push_back(this);
    // The size asked for: the hidden native window may not have taken it
    // yet (it is made and resized by the window thread).
    int rect[4];
    getRect(rect);
    const int w = std::max({rect[2] - rect[0] - myBorders[0] - myBorders[2],
                            getWidth(), 1});
    const int h = std::max({rect[3] - rect[1] - myBorders[1] - myBorders[3],
                            getHeight(), 1});
    // The size grows before the buffer is made, so that a buffer that
    // cannot be made is not tried again (and reported again) every frame.
    if (s.width < w || s.height < h)
    {
        if (RE_OGLPBuffer::loadExtensions())
        {
            if (s.buffer)
                s.buffer->restoreCurrent();
            s.buffer.reset();
            s.width = std::max(s.width, w);
            s.height = std::max(s.height, h);
            const SYS_WindowId drawable = SYSgetCurrentDrawable();
            const SYS_GLContext context = SYSgetCurrentContext();
            // The buffer's context shares lists and textures with the
            // windows' contexts: this hidden window's is current while it
            // is made, then the one that was current before.
            makeWindowCurrent(0, 0);
            std::unique_ptr<RE_OGLPBuffer> b(new RE_OGLPBuffer());
            const int made =
                b->create(s.width, s.height, 24, 8, 24, 1) && b->isValid();
            myServer->makeCurrent(drawable, context);
            if (made)
            {
                s.buffer = std::move(b);
                s.buffer->makeCurrent();
                // A new context starts from GL's defaults.
                if (RE_OGLRender *r = REgetCurrentRender())
                    r->initContextState();
                return 1;
            }
            SYSshowMessage(nullptr, "Kelvo Error",
                           "Offscreen PBuffer Creation Failure");
        }
        else if (++s.loadFailures == 5)
        {
            SYSshowMessage(nullptr, "Kelvo Error",
                           "Offscreen PBuffer Initialization Failure");
        }
    }
    if (s.buffer)
    {
        s.buffer->makeCurrent();
        return 1;
    }
    // Without a pixel buffer the hidden window itself is drawn into.
    return makeWindowCurrent(usePlanes, ignored);
}

int RE_Window::makeWindowCurrent(int usePlanes, int)
{
    if (!myWindow || !myVisual)
        return 0;
    int overlay = usePlanes && (myOverlayPlanes || myInfo.windowType == 1);
    SYS_GLContext main = myVisual->getMainContext();
    SYS_GLContext ctx = overlay ? myVisual->getLayerContext() : main;
    if (main && !overlay) {
        if (!myOwnContext) {
            if (myVisual->takeMainContext(this))
                myOwnContext = main;
            else
                myOwnContext = SYScreateGLContext(myServer->getDisplay(),
                                                  myVisual->getFormat(), main);
        }
        if (myOwnContext)
            ctx = myOwnContext;
    } else if (main && ctx == main && myVisual->isMainContextTaken()) {
        // The layer context is the main one, which a window draws with:
        // the layer is drawn with a context of its own, as it always was
        // with a context apart from the window's.
        if (!myLayerContext)
            myLayerContext = SYScreateGLContext(myServer->getDisplay(),
                                                myVisual->getFormat(), main);
        if (myLayerContext)
            ctx = myLayerContext;
    }
    int ok = myServer->makeCurrent(myWindow, ctx);
    if (ok && overlay)
    {
        RE_OGLRender *r = REgetCurrentRender();
        if (r)
        {
            r->applyViewport(0, short(getWidth() - 1), 0,
                             short(getHeight() - 1));
            r->ortho2D(0, float(getWidth()), 0, float(getHeight()));
        }
    }
    return ok;
}

int RE_Window::setSwapOverlay(int on)
{
    int prev = mySwapOverlay;
    mySwapOverlay = on;
    return prev;
}

void RE_Window::getGeometry(int *x, int *y, int *w, int *h)
{
    int rect[4];
    if (!myWindow || !readNativeRect(rect))
        getRect(rect);
    if (x) *x = rect[0] + myBorders[0];
    if (y) *y = rect[1] + myBorders[1];
    if (w) *w = rect[2] - rect[0] - myBorders[0] - myBorders[2];
    if (h) *h = rect[3] - rect[1] - myBorders[1] - myBorders[3];
}

int RE_Window::readNativeRect(int rect[4]) const
{
    int x, y, w, h;
    if (!SYSgetWindowGeometry(myServer->getDisplay(), myWindow, &x, &y, &w,
                              &h))
        return 0;
    if (myOnRoot)
    {
        // The server gives a window's place in its parent, which for a
        // window a desktop's manager framed is the frame: a top-level
        // window's place is asked on the screen.
        int sx, sy;
        if (SYStranslatePoint(myServer->getDisplay(), myWindow, 0, 0, 0, &sx,
                              &sy))
        {
            x = sx;
            y = sy;
        }
    }
    else if (myParent)
        y += myParent->getBorder(1);
    rect[0] = x;
    rect[1] = y;
    rect[2] = x + w;
    rect[3] = y + h;
    return 1;
}

void RE_Window::updateRect()
{
    int rect[4];
    if (myWindow && readNativeRect(rect))
        setRect(rect[0], rect[1], rect[2], rect[3]);
}

void RE_Window::configuredPlace(const SYS_InputEvent &e, int *x, int *y) const
{
    *x = myOnRoot ? e.rootX : e.x;
    *y = myOnRoot ? e.rootY : e.y + (myParent ? myParent->getBorder(1) : 0);
}

SYS_WindowId RE_Window::open()
{
    if (myWindow)
        return myWindow;
    RE_OGLRender *render = REgetAppRender();
    if (!render)
        render = REgetCurrentRender();
    if (!myVisual && render)
        myVisual = render->getVisual(myInfo.visualType);
    SYS_Display *gl = myServer->getDisplay();
    SYS_WindowRequest req;
    memset(&req, 0, sizeof(req));
    unsigned long visualId = 0;
    if (myVisual)
        myVisual->chooseWindowFormat(gl, myInfo, &visualId);
    req.visualId = visualId;
    req.title = myInfo.title;
    req.iconName = myInfo.secondName;
    req.framed = myInfo.framed;
    req.popup = !myInfo.framed && !myInfo.sizable;
    req.overrideRedirect = myInfo.windowType == 2;
    req.noFocus = myInfo.noFocus;
    SYS_WindowId host = REgetPluginHostWindow();
    // A window that asks for no focus as it maps (the console) shows
    // beside the program's windows: it never becomes the main window (the
    // owner of the windows opened after it), even when it opens first.
    const int canBeMain = !myInfo.noFocus;
    // A hosted player lives inside the host's window: the main window is
    // its child, and every later window without a parent of its own the
    // main window's (the full-screen overlay the host's).
    if (myParent)
        req.parent = myParent->getNativeWindow();
    else if (RE_Window *mainWin = theMainWindow.load();
             mainWin && myInfo.windowType != 2)
    {
        if (host)
            req.parent = mainWin->getNativeWindow();
        else
            req.owner = mainWin->getNativeWindow();
    }
    else if (host)
        req.parent = host;
    if (req.parent)
        memset(myBorders, 0, sizeof(myBorders));
    if (myInfo.offScreen)
        setRect(0, 0, 1, 1);
    int rect[4];
    getRect(rect);
    req.x = rect[0];
    req.y = rect[1];
    req.width = rect[2] - rect[0];
    req.height = rect[3] - rect[1];
    if (req.width <= 0)
        req.width = 1;
    if (req.height <= 0)
        req.height = 1;
    // Every window but an off-screen one is seen as it opens: a framed one
    // is shown, a pop-up (borderless, unsizable) is made visible, a child
    // shows inside its parent. Only the off-screen window, drawn into a
    // pixel buffer, stays hidden.
    req.visible = !myInfo.offScreen;
    RE_WindowThread *t = REgetWindowThread();
    SYS_WindowId w = t ? t->requestCreate(req) : SYScreateWindow(gl, req);
    if (!w)
        return 0;
    myWindow = myWindow2 = w;
    myOnRoot = !req.parent;
    SYSsyncDisplay(gl);
    showCursor();
    if (!myInfo.offScreen)
    {
        applyTrackSizes();
        if (myInfo.alwaysOnTop)
            setAlwaysOnTop(myInfo.alwaysOnTop);
        updateRect();
        if (!theMainWindow && req.parent == host && !req.popup && canBeMain)
        {
            theMainWindow = this;
            REsetPluginPlayerWindow(w);
        }
    }
    if (render)
        render->registerWindow(this);
    if (myVisual && !myVisual->setup(myServer, w, myInfo))
        reportNoFormat();
    if (render)
    {
        render->pushContext(this);
        render->initContextState();
        // Where overlay planes are supported, the context the overlay
        // plane draws with starts from the same state as the window's.
        if (myInfo.windowType != 2 && !myInfo.offScreen &&
            RE_OGLRender::isOverlaySupported())
        {
            myOverlayPlanes = !myOverlayPlanes;
            render->setContext(this, 1);
            render->initContextState();
            myOverlayPlanes = !myOverlayPlanes;
        }
        render->setContext(this, 1);
        render->popContext();
    }
    if (!req.parent && isOrdinaryTopLevel())
    {
        {
            std::lock_guard<std::mutex> g(theTopLevelLock);
            topLevelWindows().push_back(this);
        }
        myListedTopLevel = 1;
        if (req.visible)
            keepTopmostAbove();
    }
    return w;
}

void RE_Window::NoteCloser::operator()(SYS_NoteWindow *n) const
{
    SYScloseNoteWindow(n);
}

void RE_Window::reportNoFormat()
{
    const char *title = myInfo.title && *myInfo.title ? myInfo.title : "Kelvo";
    const char *text = "The display offers no OpenGL pixel format that suits "
                       "this window:\nKelvo cannot draw it.";
    UTprintError("%s: %s\n", title, text);
    if (!myInfo.offScreen && !myNote)
        myNote.reset(SYSshowNoteWindow(myWindow, text));
}

void RE_Window::takeMainFrom(const RE_Window *old)
{
    if (!old || theMainWindow != old || !myWindow)
        return;
    theMainWindow = this;
    REsetPluginPlayerWindow(myWindow);
}

void RE_Window::close()
{
    RE_OGLRender *render = REgetAppRender();
    if (!render)
        render = REgetCurrentRender();
    if (render)
    {
        render->unregisterWindow(this);
        if (render->getCurrentWindow() == this)
            render->setContext(nullptr);
    }
    if (theMainWindow == this)
    {
        theMainWindow = nullptr;
        REsetPluginPlayerWindow(0);
    }
    if (myListedTopLevel)
    {
        std::lock_guard<std::mutex> g(theTopLevelLock);
        std::vector<RE_Window *> &open = topLevelWindows();
        open.erase(std::remove(open.begin(), open.end(), this), open.end());
        myListedTopLevel = 0;
    }
    // The note is a child of the native window: it goes first.
    myNote.reset();
    if (!myWindow)
        return;
    RE_WindowThread *t = REgetWindowThread();
    RE_Window *mainWin = theMainWindow.load();
    if (mainWin && mainWin != this)
    {
        if (t)
            t->requestActivate(mainWin->getNativeWindow());
        else
            SYSactivateWindow(myServer->getDisplay(),
                              mainWin->getNativeWindow());
    }
    // A buffer made current over this window must not return to it.
    if (RE_OGLPBuffer *b = offScreen().buffer.get())
        if (myWindow && b->getSavedDrawable() == myWindow)
            b->forgetSaved();
    if (myInfo.offScreen)
    {
        // The last off-screen window takes the shared pixel buffer with it.
        OffScreenState &s = offScreen();
        auto at = std::find(s.windows.begin(), s.windows.end(), this);
        if (at != s.windows.end())
        {
            s.windows.erase(at);
            if (s.windows.empty())
            {
                if (s.buffer)
                    s.buffer->destroy();
                s.buffer.reset();
                s.width = s.height = 0;
            }
        }
    }
    if (SYSgetCurrentDrawable() == myWindow ||
        (myOwnContext && SYSgetCurrentContext() == myOwnContext) ||
        (myLayerContext && SYSgetCurrentContext() == myLayerContext))
        myServer->makeCurrent(0, nullptr);
    if (myLayerContext) {
        SYSdestroyGLContext(myServer->getDisplay(), myLayerContext);
        myLayerContext = nullptr;
    }
    if (myOwnContext) {
        // The visual's main context outlives the window that took it.
        if (myVisual && myOwnContext == myVisual->getMainContext())
            myVisual->releaseMainContext(this);
        else
            SYSdestroyGLContext(myServer->getDisplay(), myOwnContext);
        myOwnContext = nullptr;
    }
    if (t)
        t->requestDestroy(myWindow);
    else
        SYSdestroyWindow(myServer->getDisplay(), myWindow);
    myWindow = myWindow2 = 0;
    myOnRoot = 0;
}

void RE_Window::setAlwaysOnTop(int on)
{
    if (on == -1)
        on = !myInfo.alwaysOnTop;
    myInfo.alwaysOnTop = on ? 1 : 0;
    if (myWindow)
        SYSsetAlwaysOnTop(windowDisplay(myServer), myWindow, myInfo.alwaysOnTop);
    // Put on top at once, as a window manager does, but under the windows
    // kept above it (see keepTopmostAbove).
    if (myWindow && on && myListedTopLevel)
    {
        SYSraiseWindow(myServer->getDisplay(), myWindow);
        keepTopmostAbove();
    }
}

int RE_Window::nearestIndex(unsigned r, unsigned g, unsigned b)
{
    if (!myVisual)
        return 0;
    return myVisual->nearestIndex(myOverlayPlanes || myInfo.windowType == 1,
                                  r, g, b);
}

int RE_Window::getColorMapEntry(int index, unsigned short *r,
                                unsigned short *g, unsigned short *b)
{
    if (!myVisual)
        return 0;
    myVisual->getColorMapEntry(myOverlayPlanes || myInfo.windowType == 1,
                               index, r, g, b);
    return 1;
}

int RE_Window::setColorMapEntry(int index, int r, int g, int b)
{
    if (!myVisual)
        return 0;
    myVisual->setColorMapEntry(myOverlayPlanes || myInfo.windowType == 1,
                               index, r, g, b);
    return 1;
}

int RE_Window::makeCurrentDC(SYS_WindowId dc, SYS_GLContext ctx)
{
    return myServer->makeCurrent(dc, ctx);
}

void RE_Window::setCursor(SYS_CursorId c)
{
    myCursor = c;
    showCursor();
}

void RE_Window::showCursor()
{
    if (!myWindow || myInfo.offScreen)
        return;
    // Without a cursor of its own (none set, or one that could not be
    // loaded) a window on the screen shows the arrow; a child window shows
    // the cursor of the window it lies in.
    SYS_CursorId shown = myCursor;
    if (!shown && myOnRoot)
        shown = RE_Cursor::arrowHandle(myServer);
    SYSsetWindowCursor(windowDisplay(myServer), myWindow, shown);
}

int RE_Window::windowProc(const SYS_InputEvent &e)
{
    switch (e.kind)
    {
    case SYS_EV_CONFIGURE:
    {
        int x, y;
        configuredPlace(e, &x, &y);
        setRect(x, y, x + e.width, y + e.height);
        return 0;
    }
    case SYS_EV_QUIT_MESSAGE:
        if (e.data[0] == 0x1234 && e.data[1] == 0x5678)
            UTexit(0);
        return 1;
    case SYS_EV_MAP:
    case SYS_EV_UNMAP:
        // The main window's minimised state for those who follow it.
        if (this == theMainWindow)
            UTgetMinimizeNotifier()->setState(e.kind == SYS_EV_UNMAP ? 1 : 0);
        return 0;
    case SYS_EV_EXPOSE:
        return 0;
    case SYS_EV_CLOSE:
        return 0; // closing belongs to the UI layer
    }
    return 0;
}
