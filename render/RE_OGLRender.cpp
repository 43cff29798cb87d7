/*
 * Wraps GL 1.x drawing state for a set of windows. Fields mirror the switches, masks and boxes of
 * the current context, so many setters can return before a GL call that would change nothing;
 * readState refills the mirror from GL and therefore runs after a change of context. Text kept in
 * the RE_TextBatch is drawn late, so methods that alter how it would look flush it first. Windows,
 * colours, line widths and patterns are saved in small fixed arrays with depth counters. The
 * colour calls also record what they sent, which lets colorVertices repeat it inside a primitive.
 */
#include "render/RE_OGLRender.h"
#include "render/RE_Cursor.h"
#include "render/RE_LightState.h"
#include "render/RE_OGLFont.h"
#include "render/RE_OverlayWindow.h"
#include "render/RE_PortTimer.h"
#include "render/RE_VertexSink.h"
#include "render/RE_Window.h"
#include "sys/SYS_Dialog.h"
#include "util/UT_Color.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_Exit.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <cmath>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The newest render becomes the current one in its constructor, but the application render only
// through makeAppRender. The destructor clears whichever of the two still points to it.
static RE_OGLRender *theCurrentRender = nullptr;
static RE_OGLRender *theAppRender = nullptr;
// Stands at 1.0 until readVersion runs in the first window setup; until then versionAtLeast11
// answers 0 and polygon offset is left alone.
static int theGLMajor = 1, theGLMinor = 0;
static int theFirstWindowSetup = 1;
// A negative upper bound means GL has not been asked yet; see getMaxLineWidth.
static float theLineWidthRange[2] = {-1, -1};
// Indexed by stipple pattern 1 to 6; 0 marks a pattern whose list is not compiled yet.
static unsigned thePolygonStippleLists[7] = {0, 0, 0, 0, 0, 0, 0};
// How many names the pick calls have put on GL's name stack since beginPick; setPickName chooses
// between pushing and replacing by it.
static int thePickDepth = 0;
// Counts state changes that really went to GL through the counted setters. Calls such as
// glBlendFunc and glFogf are not counted.
static unsigned long theStateCalls = 0;

// A null and an empty display name get the same text, as both mean that none was given.
std::string REserverFailureText(const char *display)
{
    std::string text = "Server initialization failed. Sorry.\n";
    if (!display || !*display)
        text += "No X display: DISPLAY is not set.";
    else
        text += std::string("Cannot open the X display \"") + display +
                "\" named by DISPLAY.";
    text += "\nThe player needs an X server on DISPLAY: run it from a "
            "desktop session, or give one, for example\n"
            "    DISPLAY=:0 make play\n";
    return text;
}

RE_OGLRender *REgetAppRender() { return theAppRender; }
RE_OGLRender *REgetCurrentRender() { return theCurrentRender; }
unsigned long RE_OGLRender::getStateCallCount() { return theStateCalls; }
void RE_OGLRender::resetStateCallCount() { theStateCalls = 0; }
int RE_OGLRender::getGLMajor() { return theGLMajor; }
int RE_OGLRender::getGLMinor() { return theGLMinor; }

static int versionAtLeast11()
{
    // Polygon offset entered core GL with 1.1. A major version above 1 is enough by itself: 2.0
    // passes although its minor number is 0.
    return theGLMajor > 1 || (theGLMajor == 1 && theGLMinor >= 1);
}

// The variable is read at the first call and the answer kept, so a later change of the environment
// has no effect. Text that is no number gives 0 from atof and so a scale of 1.
double REgetUIScale()
{
    static double theScale = -1;
    if (theScale < 0)
    {
        const char *v = UTgetEnv("KELVO_UI_SCALE");
        double s = v ? atof(v) : 0.0;
        // "inf" or "nan" is no decimal scale: as if unset.
        theScale = s > 0 && std::isfinite(s) ? s : 1.0;
    }
    return theScale;
}

// The factor turns millimetres into inches, and each density is rounded to a whole number. 1920
// pixels on 508 mm (20 inches) give 96; with a height that gives no less and a scale of 1, the
// answer is int(96 * 0.7) = 67. An unknown size in millimetres counts as 96, and the smaller of
// the two densities is used.
int REcomputePixelsPerUnit(int wPixels, int hPixels, int wMM, int hMM,
                           double uiScale)
{
    double ppiX = wMM > 0 ? double(int(wPixels / (wMM * 0.03937007874015748) +
                                       0.5))
                          : 96.0;
    double ppiY = hMM > 0 ? double(int(hPixels / (hMM * 0.03937007874015748) +
                                       0.5))
                          : 96.0;
    double ppi = ppiX < ppiY ? ppiX : ppiY;
    // The render keeps the answer in 16 bits: a scale that would pass it
    // (or not fit an int at all) answers the largest it holds.
    const double ppu = ppi * uiScale * 0.7;
    // Compared as a double before the conversion, because converting a double beyond int's range
    // is undefined.
    return ppu < 32767 ? int(ppu) : 32767;
}

// Two fields start at -1 for "not known": myExtensionBits until loadExtensions runs, myMatrixMode
// until the mode is first set or read. KELVO_DISPLAYLIST_OFF counts by being present, whatever its
// value.
RE_OGLRender::RE_OGLRender(void *pluginBlock)
    : myServer(nullptr), myCurrentWindow(nullptr), myWindowDepth(0),
      myOverlayWindow(nullptr), myBufferMode(1), myDrawPlane(0),
      myOverlayPlane(2), myRGBA(1), myScreenWidth(0), myScreenHeight(0),
      myPrevScreenWidth(0), myPrevScreenHeight(0), myPixelsPerUnit(0),
      myColorMaterial(0), myFog(0), myDepthTest(0), myDither(1),
      myLightingEnabled(0), myScissorTest(0), myTexture2D(0), myBlending(0),
      myAlphaTest(0), myLineSmooth(0), myOffsetPoint(0), myOffsetLine(0),
      myOffsetFill(0), myDrawBuffer(2), myMatrixMode(-1), myDepthFunc(1),
      myColorWrite(1), myDepthWrite(1), myOffsetFactor(0), myOffsetUnits(0),
      myViewportValid(0), myScissorValid(0), myMaxClipPlanes(6),
      myExtensionBits(-1), myFlags(0), myLastError(0), myColorDepth(0),
      myLineWidthDepth(0), myLineStippleDepth(0), myPolygonStippleDepth(0),
      myProjectionDepth(0), mySmoothAllowed(0), mySmoothRequested(0),
      mySmoothActive(0), myCompileDepth(0), myCompiling(0),
      myListsOff(UTgetEnv("KELVO_DISPLAYLIST_OFF") ? 1 : 0),
      myPickTag(nullptr), myPixelZoom(1), myDrawPixelsFormat(GL_RGBA),
      mySavedCapacity(0), mySavedW(0), mySavedH(0), myFillQuadric(nullptr),
      myLineQuadric(nullptr), mySink(nullptr), myFogNear(1), myFogFar(100),
      myPlaneTop(0), myOverlayShown(0), myOverlayCurrent(0), myOverlayX(0),
      myOverlayY(0), myOverlayW(0), myOverlayH(0), myFont(nullptr),
      myDefaultFont(nullptr)
{
    memset(myWindowStack, 0, sizeof(myWindowStack));
    memset(myViewport, 0, sizeof(myViewport));
    memset(myScissor, 0, sizeof(myScissor));
    memset(myColors, 0, sizeof(myColors));
    // The bottom colour is opaque black; index -1 means that no colour map index has been looked
    // up for it.
    myColors[0].a = 65535;
    myColors[0].index = -1;
    // With every level filled, a pop to one that was never pushed still gives solid lines one
    // pixel wide.
    for (int i = 0; i < 7; i++)
    {
        myLineWidths[i] = 1.0f;
        myLineStipples[i] = 0xFFFF;
    }
    memset(myPolygonStipples, 0, sizeof(myPolygonStipples));
    memset(myProjections, 0, sizeof(myProjections));
    memset(myPen, 0, sizeof(myPen));
    memset(myTextPos, 0, sizeof(myTextPos));
    memset(myPick, 0, sizeof(myPick));
    memset(myPlanes, 0, sizeof(myPlanes));
    myPlanes[0] = 4; // the normal planes, with the save-state bit

    REsetPluginBlock(pluginBlock);
    theCurrentRender = this;

    myServer = new RE_Server();
    if (!myServer->init())
    {
        // Shown once: the message box of this platform is standard error.
        const std::string why = REserverFailureText(UTgetEnv("DISPLAY"));
        SYSshowMessage(nullptr, "ERROR", why.c_str());
        // Through the exit callbacks, so the console passes the message on
        // to the real standard error before the process ends.
        UTexit(1);
    }
    myFillQuadric = gluNewQuadric();
    myLineQuadric = gluNewQuadric();
    gluQuadricDrawStyle(static_cast<GLUquadric *>(myFillQuadric), GLU_FILL);
    gluQuadricDrawStyle(static_cast<GLUquadric *>(myLineQuadric), GLU_LINE);
    REgetFontCache();

    myPrevScreenWidth = short(myServer->getWorkAreaWidth());
    myPrevScreenHeight = short(myServer->getWorkAreaHeight());
    myScreenWidth.store(myPrevScreenWidth, std::memory_order_release);
    myScreenHeight.store(myPrevScreenHeight, std::memory_order_release);
    myPixelsPerUnit = short(REcomputePixelsPerUnit(
        myServer->getWorkAreaWidth(), myServer->getWorkAreaHeight(),
        myServer->getWidthMM(), myServer->getHeightMM(), REgetUIScale()));

    REgetTessellator();
    mySink = REgetImmediateSink();
}

// The order matters: kept text is drawn while a context can still be current, then the context is
// released before the overlay window, the visuals and the shared context go. The server is deleted
// last because its display is needed to delete the shared context.
RE_OGLRender::~RE_OGLRender()
{
    RE_TextBatch::flushPending();
    if (myServer)
        myServer->makeCurrent(0, nullptr);
    myCurrentWindow = nullptr;
    if (myOverlayWindow)
    {
        myOverlayWindow->close();
        delete myOverlayWindow;
        myOverlayWindow = nullptr;
    }
    if (theCurrentRender == this)
        theCurrentRender = nullptr;
    if (theAppRender == this)
        theAppRender = nullptr;
    for (RE_Visual *v : myVisuals)
        delete v;
    myVisuals.clear();
    if (myServer)
        REdeleteSharedContext(myServer->getDisplay());
    gluDeleteQuadric(static_cast<GLUquadric *>(myFillQuadric));
    gluDeleteQuadric(static_cast<GLUquadric *>(myLineQuadric));
    delete myServer;
    myServer = nullptr;
}

// Clearing both fonts makes the next putString look its font up again.
void RE_OGLRender::makeAppRender()
{
    theAppRender = this;
    myFont = nullptr;
    myDefaultFont = nullptr;
}

void RE_OGLRender::makeCurrentRender() { theCurrentRender = this; }

// Context and windows ---------------------------------------------------------

void RE_OGLRender::setDrawPlaneFromWindow()
{
    // Needs a current window, whose planes decide the form of colours: drawing in plane 0 uses
    // RGBA, drawing in the overlay plane uses colour map indices.
    RE_TextBatch::flushPending();
    RE_Window *w = myCurrentWindow;
    myBufferMode = short(w->getBufferMode());
    if (w->getOverlayPlanes())
    {
        myDrawPlane = myOverlayPlane;
        // An overlay window draws to the back buffer, mode 2, whatever was selected before.
        if (myDrawBuffer != 2)
        {
            glDrawBuffer(GL_BACK);
            theStateCalls++;
            myDrawBuffer = 2;
        }
    }
    else
        myDrawPlane = 0;
    myRGBA = myDrawPlane == 0;
}

// Kept text is flushed first because it belongs to the context being left. Setting the same window
// again does nothing unless force is given, which makes it current anew and rereads its state.
void RE_OGLRender::setContext(RE_Window *w, int force)
{
    RE_TextBatch::flushPending();
    RE_PortTimer t("setContext");
    if (w == myCurrentWindow && !force)
        return;
    if (myCurrentWindow)
        myCurrentWindow->release();
    // Sends off pending commands when moving from one window to another. The old window was just
    // released, so a context is checked for: glFlush needs one.
    if (myCurrentWindow && w)
    {
        RE_PortTimer f("flush");
        if (SYSgetCurrentContext())
            glFlush();
    }
    myCurrentWindow = w;
    // With no window the buffer mode becomes 0, which makes setDrawBuffer and swapBuffers do
    // nothing.
    if (!w)
    {
        myServer->makeCurrent(0, nullptr);
        myBufferMode = 0;
        myDrawPlane = 0;
        return;
    }
    // The second argument maps a full-screen overlay onto the window it
    // covers, so that drawing at that window's coordinates lands on the
    // same screen pixels; other windows ignore it.
    w->makeCurrent(1, 1);
    // Without a context there is nothing to read, and the mirror stays as it was.
    if (!SYSgetCurrentContext())
        return;
    setDrawPlaneFromWindow();
    readState();
}

void RE_OGLRender::pushContext(RE_Window *w)
{
    if (myWindowDepth < 5)
        myWindowStack[myWindowDepth++] = myCurrentWindow;
    setContext(w, 0);
}

void RE_OGLRender::pushContextById(SYS_WindowId id)
{
    // An id of no registered window gives null: the current window is still saved and the context
    // released, so the matching popContext returns to it.
    pushContext(findWindow(id));
}

void RE_OGLRender::popContext()
{
    if (myWindowDepth > 0)
        myWindowDepth--;
    setContext(myWindowStack[myWindowDepth], 0);
}

void RE_OGLRender::setContextById(SYS_WindowId id, int force)
{
    RE_Window *w = findWindow(id);
    // Unlike pushContextById, an unknown id leaves the current window in place.
    if (w)
        setContext(w, force);
}

void RE_OGLRender::registerWindow(RE_Window *w)
{
    std::lock_guard<std::mutex> g(myWindowsLock);
    // Registering a window a second time changes nothing, so one erase in unregisterWindow removes
    // it fully.
    for (RE_Window *x : myWindows)
        if (x == w)
            return;
    myWindows.push_back(w);
}

void RE_OGLRender::unregisterWindow(RE_Window *w)
{
    std::lock_guard<std::mutex> g(myWindowsLock);
    for (auto it = myWindows.begin(); it != myWindows.end(); ++it)
        if (*it == w)
        {
            myWindows.erase(it);
            break;
        }
    // popContext would otherwise make a window current that is gone; a null slot makes it release
    // the context instead.
    for (int i = 0; i < 5; i++)
        if (myWindowStack[i] == w)
            myWindowStack[i] = nullptr;
}

// The search of findWindow under the list's lock. Code that already holds myWindowsLock must use
// findWindow, since a std::mutex may not be locked twice by one thread.
RE_Window *RE_OGLRender::findWindowLocked(SYS_WindowId id) const
{
    std::lock_guard<std::mutex> g(myWindowsLock);
    for (RE_Window *w : myWindows)
        if (w->isHandle(id))
            return w;
    return nullptr;
}

// The window's procedure runs with myWindowsLock held, so unregisterWindow on another thread waits
// until it returns. The procedure itself must not call methods that take this lock, such as
// registerWindow or workAreaChanged. Answers 0 when no window has the id.
int RE_OGLRender::callWindowProc(SYS_WindowId id,
                                 const SYS_InputEvent &e) const
{
    std::lock_guard<std::mutex> g(myWindowsLock);
    for (RE_Window *w : myWindows)
        if (w->isHandle(id))
        {
            w->windowProc(e);
            return 1;
        }
    return 0;
}

RE_Window *RE_OGLRender::findWindow(SYS_WindowId id) const
{
    for (RE_Window *w : myWindows)
        if (w->isHandle(id))
            return w;
    return nullptr;
}

static void readVersion()
{
    const char *v = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    int ma = 0, mi = 0;
    // Reads the leading numbers and ignores the rest: "3.1 vendor text" gives 3 and 1. A missing
    // or unreadable version counts as 1.0.
    if (v && sscanf(v, "%d.%d", &ma, &mi) == 2)
    {
        theGLMajor = ma;
        theGLMinor = mi;
    }
    else
    {
        theGLMajor = 1;
        theGLMinor = 0;
    }
}

void RE_OGLRender::initContextState()
{
    // Brings the current context to a known state by plain GL calls that bypass the mirror; the
    // readState at the end brings the mirror into line with them.
    RE_TextBatch::flushPending();
    if (!SYSgetCurrentContext())
        return;
    // Done once in the process. The extensions must be loaded before initTextureSupport runs.
    if (theFirstWindowSetup)
    {
        theFirstWindowSetup = 0;
        readVersion();
        myDrawPixelsFormat = GL_RGBA;
        loadExtensions();
        initTextureSupport();
    }
    glDrawBuffer(GL_FRONT_AND_BACK);
    // Makes GL bring normals back to unit length after the modelview matrix, so that scaled
    // objects keep their lighting.
    glEnable(GL_NORMALIZE);
    glHint(GL_POINT_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glHint(GL_FOG_HINT, GL_FASTEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_INDEX_LOGIC_OP);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_SCISSOR_TEST);
    // Returns at once when this render has its extensions. A second render, for which the block
    // above is skipped, loads its own here.
    loadExtensions();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    myMatrixMode = GL_MODELVIEW;
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glPixelTransferf(GL_RED_SCALE, 1);
    glPixelTransferf(GL_GREEN_SCALE, 1);
    glPixelTransferf(GL_BLUE_SCALE, 1);
    glPixelTransferf(GL_ALPHA_SCALE, 1);
    glPixelTransferf(GL_RED_BIAS, 0);
    glPixelTransferf(GL_GREEN_BIAS, 0);
    glPixelTransferf(GL_BLUE_BIAS, 0);
    glPixelTransferf(GL_ALPHA_BIAS, 0);
    // Zero here means rows as long as the image, no skipped rows or pixels and the machine's own
    // byte order.
    GLenum packs[] = {GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST,
                      GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                      GL_PACK_SKIP_PIXELS, GL_UNPACK_SWAP_BYTES,
                      GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH,
                      GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};
    for (GLenum p : packs)
        glPixelStorei(p, 0);
    // Rows begin at even bytes: a row of 5 one-byte texels takes 6. Pixel data passed to GL must
    // be padded so, or its caller must set another alignment.
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    readState();
}

// The place of a row is its bit number in myExtensionBits and its slot in myExtensionProcs, so
// rows must not be moved. Row 0 is a placeholder that the loop in loadExtensions skips.
static const struct
{
    const char *name;
    const char *entry;
} theExtensions[22] = {
    {nullptr, nullptr},
    {"GL_EXT_abgr", nullptr},
    {"GL_EXT_blend_color", "glBlendColorEXT"},
    {"GL_EXT_blend_logic_op", nullptr},
    {"GL_EXT_blend_minmax", "glBlendEquationEXT"},
    {"GL_EXT_blend_subtract", nullptr},
    {"GL_EXT_convolution", "glConvolutionFilter1DEXT"},
    {"GL_EXT_copy_texture", "glCopyTexImage1DEXT"},
    {"GL_EXT_histogram", "glHistogramEXT"},
    {"GL_EXT_packed_pixels", nullptr},
    {"GL_EXT_polygon_offset", "glPolygonOffsetEXT"},
    {"GL_EXT_subtexture", "glTexSubImage1DEXT"},
    {"GL_EXT_texture", nullptr},
    {"GL_EXT_texture3D", "glTexImage3DEXT"},
    {"GL_EXT_texture_object", "glGenTexturesEXT"},
    {"GL_EXT_vertex_array", "glArrayElementEXT"},
    {"GL_SGI_color_matrix", nullptr},
    {"GL_SGI_color_table", "glColorTableSGI"},
    {"GL_SGIS_detail_texture", "glDetailTexFuncSGIS"},
    {"GL_SGIS_texture_border_clamp", nullptr},
    {"GL_SGIS_texture_select", nullptr},
    {"", "glPolygonOffset"},
};

void RE_OGLRender::loadExtensions()
{
    if (myExtensionBits != -1)
        return;
    // Set before the text is read, so that a context without extension text is not asked again.
    myExtensionBits = 0;
    myExtensionProcs.clear();
    const char *ext = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    if (!ext || !*ext)
        return;
    myExtensionProcs.assign(22, nullptr);
    for (int bit = 1; bit <= 21; bit++)
    {
        if (!strstr(ext, theExtensions[bit].name) || !theExtensions[bit].entry)
            continue;
        void *p = SYSgetGLProcAddress(theExtensions[bit].entry);
        if (!p)
            continue;
        // Pointer and bit are set together: a set bit promises that getExtensionProc answers a
        // non-null address.
        myExtensionProcs[size_t(bit)] = p;
        myExtensionBits |= 1 << bit;
    }
}

void *RE_OGLRender::getExtensionProc(int bit) const
{
    // The table is empty before loadExtensions and when GL gave no text, so every bit answers null
    // then.
    if (bit < 0 || size_t(bit) >= myExtensionProcs.size())
        return nullptr;
    return myExtensionProcs[size_t(bit)];
}

int RE_OGLRender::getScreenWidth() const
{
    return myServer ? myServer->getScreenWidth() : 0;
}

int RE_OGLRender::getScreenHeight() const
{
    return myServer ? myServer->getScreenHeight() : 0;
}

void RE_OGLRender::refreshScreenSize()
{
    if (!myServer)
        return;
    publishScreenSize(short(myServer->getWorkAreaWidth()),
                      short(myServer->getWorkAreaHeight()));
}

void RE_OGLRender::publishScreenSize(short w, short h)
{
    short oldW = myScreenWidth.load(std::memory_order_relaxed);
    short oldH = myScreenHeight.load(std::memory_order_relaxed);
    // An unchanged size returns early, which keeps the previous size at the last one that
    // differed.
    if (w == oldW && h == oldH)
        return;
    myPrevScreenWidth = oldW;
    myPrevScreenHeight = oldH;
    // The release stores let a thread that reads the size with acquire order also see the work
    // done before it was published. Width and height are two separate stores.
    myScreenWidth.store(w, std::memory_order_release);
    myScreenHeight.store(h, std::memory_order_release);
}

// Windows that filled the old work area follow the new one; the others are only cut down when they
// no longer fit. A work area of the same size ends the call early.
void RE_OGLRender::workAreaChanged()
{
    if (!myServer || !myServer->init())
        return;
    const short oldW = myScreenWidth.load(std::memory_order_relaxed);
    const short oldH = myScreenHeight.load(std::memory_order_relaxed);
    const short newW = short(myServer->getWorkAreaWidth());
    const short newH = short(myServer->getWorkAreaHeight());
    if (oldW == newW && oldH == newH)
        return;
    // Embedded in a page the main window fills the host window, the work
    // area: it follows the host's new size whichever way it goes.
    const SYS_WindowId hostedMain =
        REgetPluginHostWindow() ? REgetMainWindowHandle() : 0;
    {
        std::lock_guard<std::mutex> g(myWindowsLock);
        for (RE_Window *w : myWindows)
        {
            if (hostedMain && w->isHandle(hostedMain))
            {
                w->setMaxSize(newW, newH);
                w->setSize(newW, newH);
                continue;
            }
            // A limit equal to the old work area in either direction marks a window that was
            // allowed the whole of it. Its new limit is the work area less the borders: 1280 with
            // borders 0 and 2 of 4 each gives 1272.
            if (w->getMaxTrack(0) == oldW || w->getMaxTrack(1) == oldH)
                w->setMaxSize(newW - w->getBorder(0) - w->getBorder(2),
                              newH - w->getBorder(1) - w->getBorder(3));
            // Each direction is cut on its own and a window is not enlarged here: 1500 by 600
            // under a limit of 1272 by 900 becomes 1272 by 600.
            int cw = w->getWidth(), ch = w->getHeight();
            if (w->getNativeWindow() &&
                (cw > w->getMaxTrack(0) || ch > w->getMaxTrack(1)))
                w->setSize(cw > w->getMaxTrack(0) ? w->getMaxTrack(0) : cw,
                           ch > w->getMaxTrack(1) ? w->getMaxTrack(1) : ch);
        }
    }
    // The new size is published last: whoever sees it (another thread)
    // sees the windows that follow it already changed.
    refreshScreenSize();
}

int RE_OGLRender::getWindowType() const
{
    return myCurrentWindow ? myCurrentWindow->getInfo().windowType : 0;
}

void RE_OGLRender::clearDepth()
{
    RE_TextBatch::flushPending();
    // glClear obeys the depth mask and the scissor box: while depth writes are off, the buffer
    // keeps its contents.
    glClear(GL_DEPTH_BUFFER_BIT);
}

void RE_OGLRender::flush(int finish)
{
    RE_TextBatch::flushPending();
    RE_PortTimer t("flush");
    // glFinish waits until all drawing is done; glFlush merely sends it on its way.
    if (finish)
        glFinish();
    else
        glFlush();
}

void RE_OGLRender::swapBuffers()
{
    RE_PortTimer t("swawpbuffers");
    // Modes 2 and 3 are the ones with a back buffer. After a swap its contents are undefined,
    // which the window is told so that its next drawing can start afresh.
    if (myCurrentWindow && (myBufferMode == 2 || myBufferMode == 3))
    {
        myServer->swapBuffers(myCurrentWindow);
        myCurrentWindow->setBackUndefined(1);
    }
}

int RE_OGLRender::isBackUndefined() const
{
    return myCurrentWindow && myCurrentWindow->isBackUndefined();
}

void RE_OGLRender::setBackUndefined(int on)
{
    if (myCurrentWindow)
        myCurrentWindow->setBackUndefined(on);
}

// Makes the visual on first demand and keeps it until the render is destroyed, so callers must not
// delete the answer. It also brings myRGBA into line with the draw plane.
RE_Visual *RE_OGLRender::getVisual(int type)
{
    myRGBA = myDrawPlane == 0;
    for (RE_Visual *v : myVisuals)
        if (v->isType(type))
            return v;
    RE_Visual *v = new RE_Visual(type);
    myVisuals.push_back(v);
    return v;
}

int RE_OGLRender::hasVisual(int type) const
{
    for (const RE_Visual *v : myVisuals)
        if (v->isType(type))
            return 1;
    return 0;
}

// The answer is 3 whatever the window type; types 5 and 6 only decide which visuals are made
// beforehand.
int RE_OGLRender::resolveVisualType(int windowType)
{
    if (windowType == 5)
        getVisual(2);
    else if (windowType == 6)
    {
        // The colour-index visual serves until the RGBA visual has built
        // its colour cube (when its first window is set up).
        if (!getVisual(3)->hasColorCube())
            getVisual(2);
    }
    return 3;
}

void RE_OGLRender::setDisplayMode(int w, int h, int depth)
{
    if (myServer)
        myServer->setDisplayMode(w, h, depth);
}

int RE_OGLRender::listDisplayModes(int **w, int **h, int **d)
{
    return myServer ? myServer->listDisplayModes(w, h, d) : 0;
}

void RE_OGLRender::deleteSharedContext() { REdeleteSharedContext(nullptr); }

// State reading ---------------------------------------------------------------

static int depthFuncIndex(GLint f)
{
    // The place in this table is the code setDepthFunc takes: GL_LEQUAL is 3. A value not found
    // answers 1, GL_LESS, which is GL's own default.
    static const GLint funcs[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,
                                   GL_LEQUAL,  GL_GREATER,  GL_NOTEQUAL,
                                   GL_GEQUAL,  GL_ALWAYS};
    for (int i = 0; i < 8; i++)
        if (funcs[i] == f)
            return i;
    return 1;
}

// Without this the setters would trust the state of another context: with depth testing on in the
// old window, setDepthTest(1) would make no call in a new one where it is off.
void RE_OGLRender::readState()
{
    RE_PortTimer t("getstate");
    if (!SYSgetCurrentContext())
        return;
    // These two boxes are not read here but at their next use, by queryViewport and getScissor.
    myViewportValid = 0;
    myScissorValid = 0;
    // Each context has its own texture matrix: set again at the next use.
    myTextureShareS = myTextureShareT = -1.0f;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &myMaxClipPlanes);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    myMatrixMode = mode;
    GLint db = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &db);
    // The codes are 1 front, 2 back and 3 both; any other buffer counts as 2.
    myDrawBuffer = db == GL_FRONT ? 1 : db == GL_BACK ? 2
                   : db == GL_FRONT_AND_BACK ? 3 : 2;
    readColorWrite();
    readDepthWrite();
    GLint df = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &df);
    myDepthFunc = depthFuncIndex(df);
    myColorMaterial = glIsEnabled(GL_COLOR_MATERIAL);
    myFog = glIsEnabled(GL_FOG);
    myDepthTest = glIsEnabled(GL_DEPTH_TEST);
    myDither = glIsEnabled(GL_DITHER);
    myLightingEnabled = glIsEnabled(GL_LIGHTING);
    myScissorTest = glIsEnabled(GL_SCISSOR_TEST);
    myTexture2D = glIsEnabled(GL_TEXTURE_2D);
    myBlending = glIsEnabled(GL_BLEND);
    myAlphaTest = glIsEnabled(GL_ALPHA_TEST);
    myLineSmooth = glIsEnabled(GL_LINE_SMOOTH);
    // GL 1.0 does not know these names and would raise an error, so the fields are zeroed instead.
    if (versionAtLeast11())
    {
        myOffsetPoint = glIsEnabled(GL_POLYGON_OFFSET_POINT);
        myOffsetLine = glIsEnabled(GL_POLYGON_OFFSET_LINE);
        myOffsetFill = glIsEnabled(GL_POLYGON_OFFSET_FILL);
        readPolygonOffset();
    }
    else
    {
        myOffsetPoint = myOffsetLine = myOffsetFill = 0;
        myOffsetFactor = myOffsetUnits = 0;
    }
}

// Cached state ----------------------------------------------------------------

void RE_OGLRender::setEnable(int &cache, unsigned cap, int on)
{
    // The cache must be the mirror field of the same capability. The value is made 0 or 1 first,
    // because it is compared with the cache and then stored there.
    RE_TextBatch::flushPending();
    on = on ? 1 : 0;
    if (cache == on)
        return;
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
    theStateCalls++;
    cache = on;
}

// Answers the earlier setting so that a caller can put it back.
int RE_OGLRender::setDepthTest(int on, int clear)
{
    RE_TextBatch::flushPending();
    int prev = myDepthTest;
    on = on ? 1 : 0;
    // Cleared when the test was on or is being turned on; with it off before and after, the depth
    // buffer is not in use and the clear is spared.
    if (clear && (prev || on))
        glClear(GL_DEPTH_BUFFER_BIT);
    setEnable(myDepthTest, GL_DEPTH_TEST, on);
    return prev;
}

void RE_OGLRender::setDepthFunc(int f)
{
    RE_TextBatch::flushPending();
    static const GLenum funcs[8] = {GL_NEVER,  GL_LESS,    GL_EQUAL,
                                    GL_LEQUAL, GL_GREATER, GL_NOTEQUAL,
                                    GL_GEQUAL, GL_ALWAYS};
    // A code outside 0 to 7 acts as GL_LESS.
    if (f < 0 || f > 7)
        f = 1;
    if (f == myDepthFunc)
        return;
    glDepthFunc(funcs[f]);
    theStateCalls++;
    myDepthFunc = f;
}

void RE_OGLRender::enableColorWrite()
{
    RE_TextBatch::flushPending();
    if (myColorWrite)
        return;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    theStateCalls++;
    myColorWrite = 1;
}

void RE_OGLRender::disableColorWrite()
{
    RE_TextBatch::flushPending();
    if (!myColorWrite)
        return;
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    theStateCalls++;
    myColorWrite = 0;
}

void RE_OGLRender::readColorWrite()
{
    GLboolean m[4] = {1, 1, 1, 1};
    glGetBooleanv(GL_COLOR_WRITEMASK, m);
    // One flag stands for four channels: it is 0 only when all are masked, the state
    // disableColorWrite leaves.
    myColorWrite = m[0] || m[1] || m[2] || m[3];
}

void RE_OGLRender::enableDepthWrite()
{
    RE_TextBatch::flushPending();
    if (myDepthWrite)
        return;
    glDepthMask(GL_TRUE);
    theStateCalls++;
    myDepthWrite = 1;
}

void RE_OGLRender::disableDepthWrite()
{
    RE_TextBatch::flushPending();
    if (!myDepthWrite)
        return;
    glDepthMask(GL_FALSE);
    theStateCalls++;
    myDepthWrite = 0;
}

void RE_OGLRender::readDepthWrite()
{
    GLboolean m = 1;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &m);
    myDepthWrite = m ? 1 : 0;
}

// The colour buffer group saved here also holds blending, the alpha test, the colour mask and the
// draw buffer, and popNoDither brings all of them back. It rereads only dithering, so the other
// settings must be left alone between push and pop.
void RE_OGLRender::pushNoDither(int keep)
{
    RE_TextBatch::flushPending();
    // Keeping dithering still pushes (an empty group), so that the pop that
    // ends the pair takes only what this push put on the stack.
    glPushAttrib(keep ? 0 : GL_COLOR_BUFFER_BIT);
    if (keep)
        return;
    glDisable(GL_DITHER);
    myDither = 0;
}

void RE_OGLRender::popNoDither()
{
    RE_TextBatch::flushPending();
    glPopAttrib();
    // Read back from GL, since either form of the push may have come before.
    myDither = glIsEnabled(GL_DITHER);
}

static GLenum drawBufferEnum(int mode)
{
    switch (mode)
    {
    case 1: return GL_FRONT;
    case 2: return GL_BACK;
    case 3: return GL_FRONT_AND_BACK;
    }
    return 0;
}

// Without the double-buffer bit in myBufferMode there is nothing to choose: it answers 3 and makes
// no call. The answer can be passed back later to restore the buffer, which in that case does
// nothing either.
int RE_OGLRender::setDrawBuffer(int mode)
{
    RE_TextBatch::flushPending();
    if (!(myBufferMode & 2))
        return 3;
    int prev = myDrawBuffer;
    if (mode != myDrawBuffer && mode >= 1 && mode <= 3)
    {
        glDrawBuffer(drawBufferEnum(mode));
        theStateCalls++;
        myDrawBuffer = mode;
    }
    return prev;
}

// Calls GL whatever the mirror or the buffer mode says, then records the mode.
void RE_OGLRender::forceDrawBuffer(int mode)
{
    RE_TextBatch::flushPending();
    glDrawBuffer(drawBufferEnum(mode));
    theStateCalls++;
    myDrawBuffer = mode;
}

// Bit 2 of myFlags mirrors face culling. Among the other bits, 4 is set from beginPick to endPick,
// and 8 says that blending is claimed by setBlending or by line smoothing.
void RE_OGLRender::setBackfaceCulling(int on)
{
    RE_TextBatch::flushPending();
    int cur = (myFlags & 2) ? 1 : 0;
    on = on ? 1 : 0;
    if (cur == on)
        return;
    if (on)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    theStateCalls++;
    myFlags = on ? (myFlags | 2) : (myFlags & ~2);
}

void RE_OGLRender::setPolygonOffset(float factor, float units)
{
    RE_TextBatch::flushPending();
    if (factor == myOffsetFactor && units == myOffsetUnits)
        return;
    // Without polygon offset the values stay 0, the same answer readPolygonOffset gives.
    if (!versionAtLeast11())
    {
        myOffsetFactor = myOffsetUnits = 0;
        return;
    }
    glPolygonOffset(factor, units);
    theStateCalls++;
    myOffsetFactor = factor;
    myOffsetUnits = units;
}

void RE_OGLRender::enablePolygonOffsetFill(int on)
{
    if (!versionAtLeast11())
        return;
    setEnable(myOffsetFill, GL_POLYGON_OFFSET_FILL, on);
}

void RE_OGLRender::readPolygonOffset()
{
    if (!versionAtLeast11())
    {
        myOffsetFactor = myOffsetUnits = 0;
        return;
    }
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &myOffsetFactor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &myOffsetUnits);
}

void RE_OGLRender::setBlending(int on)
{
    // While the lock is set, the render's blending calls leave GL's blending as it is.
    if (myBlendLocked)
        return;
    setEnable(myBlending, GL_BLEND, on);
    // Bit 8 claims blending for the caller: until setBlending(0), setTransparency neither enables
    // nor disables it.
    myFlags = on ? (myFlags | 8) : (myFlags & ~8);
}

// The place in each table is the blend code: source 3 with destination 4 is the usual mix by
// alpha. GL_ONE is missing from the source table and GL_ZERO from the destination table; a code
// past the end stands for them.
static const GLenum theBlendSrc[8] = {
    GL_ZERO, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
    GL_SRC_ALPHA_SATURATE};
static const GLenum theBlendDst[7] = {
    GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};

void RE_OGLRender::setBlendFunc(int src, int dst)
{
    RE_TextBatch::flushPending();
    if (myBlendLocked)
        return;
    // Codes 8 and 7, just past the tables, give GL_ONE and GL_ZERO: the source replaces what is
    // there.
    GLenum s = (src >= 0 && src < 8) ? theBlendSrc[src] : GL_ONE;
    GLenum d = (dst >= 0 && dst < 7) ? theBlendDst[dst] : GL_ZERO;
    glBlendFunc(s, d);
}

void RE_OGLRender::getBlendFunc(int *src, int *dst)
{
    GLint s = GL_ONE, d = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC, &s);
    glGetIntegerv(GL_BLEND_DST, &d);
    // These starting values stay when a factor is in no table. They are the codes setBlendFunc
    // turns back into GL_ONE and GL_ZERO, so that pair survives a round trip.
    int rs = 8, rd = 7;
    for (int i = 0; i < 8; i++)
        if (GLint(theBlendSrc[i]) == s)
            rs = i;
    for (int i = 0; i < 7; i++)
        if (GLint(theBlendDst[i]) == d)
            rd = i;
    if (src)
        *src = rs;
    if (dst)
        *dst = rd;
}

void RE_OGLRender::setTransparency(int transparent, int setDepthWrite)
{
    RE_TextBatch::flushPending();
    // Depth writing is set even when the blending below is left alone. A transparent surface that
    // wrote depth would hide what is drawn behind it later.
    if (setDepthWrite)
    {
        if (transparent)
            disableDepthWrite();
        else
            enableDepthWrite();
    }
    // Returns when the caller has claimed blending through bit 8 or it is locked.
    if ((myFlags & 8) || myBlendLocked)
        return;
    if (transparent)
    {
        setEnable(myBlending, GL_BLEND, 1);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    else
        setEnable(myBlending, GL_BLEND, 0);
}

void RE_OGLRender::setAlphaTest(int on)
{
    RE_TextBatch::flushPending();
    if (on)
    {
        setEnable(myAlphaTest, GL_ALPHA_TEST, 1);
        // Drops fragments whose alpha is 0 and keeps all others, however faint.
        glAlphaFunc(GL_GREATER, 0);
    }
    else
    {
        glAlphaFunc(GL_ALWAYS, 0);
        setEnable(myAlphaTest, GL_ALPHA_TEST, 0);
    }
}

void RE_OGLRender::setDepthFog(int on)
{
    RE_TextBatch::flushPending();
    if (!on)
    {
        setEnable(myFog, GL_FOG, 0);
        return;
    }
    setEnable(myFog, GL_FOG, 1);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    // The range is the near and far distance of the last frustum or perspective call, or 1 to 100
    // before either was made.
    glFogf(GL_FOG_START, myFogNear);
    glFogf(GL_FOG_END, myFogFar);
    if (myRGBA)
    {
        // A dark grey, 50/255 in each channel.
        float c[4] = {0.19607843f, 0.19607843f, 0.19607843f, 1.0f};
        glFogfv(GL_FOG_COLOR, c);
    }
    else if (myCurrentWindow)
    {
        // 12800 is 50 * 256, the same grey in 16 bits. GL adds the fog index, weighted by the
        // share of fog, to a fragment's own index, so what is given is a difference from the
        // current colour's index and not an index itself.
        int idx = myCurrentWindow->nearestIndex(12800, 12800, 12800) -
                  getColorIndex() - 1;
        glFogi(GL_FOG_INDEX, idx);
    }
}

void RE_OGLRender::setFogParams(int mode, float density, float start,
                                float end, const float rgb[3], float alpha)
{
    RE_TextBatch::flushPending();
    // Mode 0 changes nothing, and does not turn fog off either: that is fogOff. 1 is linear, 2
    // exponential and any other mode squared exponential.
    if (mode == 0)
        return;
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, mode == 1 ? GL_LINEAR : mode == 2 ? GL_EXP : GL_EXP2);
    glFogf(GL_FOG_DENSITY, density);
    glFogf(GL_FOG_START, start);
    // An end before the start is raised to the start. A null rgb, below, gives black.
    glFogf(GL_FOG_END, end < start ? start : end);
    float c[4] = {rgb ? rgb[0] : 0, rgb ? rgb[1] : 0, rgb ? rgb[2] : 0, alpha};
    glFogfv(GL_FOG_COLOR, c);
}

void RE_OGLRender::fogOff()
{
    RE_TextBatch::flushPending();
    glDisable(GL_FOG);
}

void RE_OGLRender::enableColorMaterial()
{
    RE_TextBatch::flushPending();
    // Chosen before the switch goes on: once enabled, the current colour is copied into the
    // selected material values at once, and an earlier choice would overwrite the wrong ones.
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    setEnable(myColorMaterial, GL_COLOR_MATERIAL, 1);
}

void RE_OGLRender::disableColorMaterial()
{
    setEnable(myColorMaterial, GL_COLOR_MATERIAL, 0);
}

void RE_OGLRender::enableMultisample()
{
    RE_TextBatch::flushPending();
    glEnable(GL_MULTISAMPLE);
}
void RE_OGLRender::disableMultisample()
{
    RE_TextBatch::flushPending();
    glDisable(GL_MULTISAMPLE);
}
void RE_OGLRender::enableLogicOp()
{
    RE_TextBatch::flushPending();
    glEnable(GL_COLOR_LOGIC_OP);
}
void RE_OGLRender::disableLogicOp()
{
    RE_TextBatch::flushPending();
    glDisable(GL_COLOR_LOGIC_OP);
}
void RE_OGLRender::setLogicInvert()
{
    RE_TextBatch::flushPending();
    // Inversion ignores the drawn colour: drawing the same shape twice restores the pixels.
    glLogicOp(GL_INVERT);
}
void RE_OGLRender::setLogicXor()
{
    RE_TextBatch::flushPending();
    // Drawing the same shape twice in the same colour restores the pixels, as with inversion, but
    // the colour matters here.
    glLogicOp(GL_XOR);
}

void RE_OGLRender::setShading(int mode)
{
    // Besides the codes 0 to 2 a GL shade model may be passed directly.
    if (mode == 0)
        glShadeModel(GL_FLAT);
    else if (mode == 1 || mode == 2)
        glShadeModel(GL_SMOOTH);
    else
        glShadeModel(GLenum(mode));
}

int RE_OGLRender::isSmoothShading()
{
    GLint m = 0;
    glGetIntegerv(GL_SHADE_MODEL, &m);
    return m == GL_SMOOTH;
}

// Matrices, viewport, scissor -------------------------------------------------

void RE_OGLRender::setMatrixMode(int mode)
{
    RE_TextBatch::flushPending();
    // Code 2 is the projection and 3 the texture matrix; any other code means modelview.
    GLenum m = mode == 2 ? GL_PROJECTION : mode == 3 ? GL_TEXTURE
                                                     : GL_MODELVIEW;
    if (myMatrixMode == int(m))
        return;
    glMatrixMode(m);
    theStateCalls++;
    myMatrixMode = int(m);
}

int RE_OGLRender::getMatrixMode() const
{
    if (myMatrixMode == GL_PROJECTION)
        return 2;
    if (myMatrixMode == GL_TEXTURE)
        return 3;
    // A mode not yet known, -1, also counts as modelview.
    return 1;
}

void RE_OGLRender::loadMatrix(const float m[16])
{
    RE_TextBatch::flushPending();
    glLoadMatrixf(m);
}
void RE_OGLRender::multMatrix(const float m[16])
{
    RE_TextBatch::flushPending();
    glMultMatrixf(m);
}
void RE_OGLRender::loadIdentity()
{
    RE_TextBatch::flushPending();
    glLoadIdentity();
}

void RE_OGLRender::getMatrix(float m[16]) { getMatrixByMode(getMatrixMode(), m); }

void RE_OGLRender::getMatrixByMode(int mode, float m[16])
{
    GLenum q = mode == 2 ? GL_PROJECTION_MATRIX
               : mode == 3 ? GL_TEXTURE_MATRIX : GL_MODELVIEW_MATRIX;
    // Sixteen values in GL's column order, so a translation stands in m[12] to m[14].
    glGetFloatv(q, m);
}

void RE_OGLRender::translate(float x, float y, float z)
{
    // The kept quads are already in window pixels and do not move with the matrix, so no flush is
    // needed. Only the remembered object origin is out of date.
    if (myTextBatch)
        myTextBatch->forgetPlacement();
    glTranslatef(x, y, z);
}
void RE_OGLRender::scale(float x, float y, float z)
{
    RE_TextBatch::flushPending();
    glScalef(x, y, z);
}

void RE_OGLRender::rotate(float degrees, char axis)
{
    RE_TextBatch::flushPending();
    glRotatef(degrees, axis == 'x' ? 1.0f : 0.0f, axis == 'y' ? 1.0f : 0.0f,
              axis == 'z' ? 1.0f : 0.0f);
}

void RE_OGLRender::pushMatrix(int alsoProjection)
{
    glPushMatrix();
    // The projection is saved in an array of our own, because GL promises a projection stack only
    // two deep. It is not saved while a list compiles: glGetFloatv runs at once and would read the
    // matrix of compile time, not that of the later call.
    if (alsoProjection && !isPicking() && !myCompiling)
    {
        if (myProjectionDepth < 32)
            glGetFloatv(GL_PROJECTION_MATRIX,
                        myProjections[myProjectionDepth]);
        // Counts past 32 too, so that as many pops lead back to the saved entries.
        myProjectionDepth++;
    }
}

void RE_OGLRender::loadProjection(const float m[16])
{
    RE_TextBatch::flushPending();
    // The mode is switched by plain GL calls and put back, so myMatrixMode stays true without an
    // update. If it was unknown, modelview is chosen and recorded. The projection methods below do
    // the same.
    int prev = myMatrixMode;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m);
    glMatrixMode(GLenum(prev == -1 ? GL_MODELVIEW : prev));
    if (prev == -1)
        myMatrixMode = GL_MODELVIEW;
}

void RE_OGLRender::popMatrix(int alsoProjection)
{
    if (myTextBatch)
        myTextBatch->forgetPlacement();
    if (alsoProjection && !isPicking())
    {
        // pushMatrix saved no projection while compiling, so the depth must not be counted down
        // either.
        if (myCompiling)
        {
            glPopMatrix();
            return;
        }
        if (myProjectionDepth > 0)
            myProjectionDepth--;
        // The save stack holds 32 entries; deeper saves were not stored.
        if (myProjectionDepth < 32)
            loadProjection(myProjections[myProjectionDepth]);
    }
    glPopMatrix();
}

// Shrinks the bounds to the part that falls in the pick box, so that the box fills the whole view
// and only what touches it gives hits. With a viewport of pixels 0 to 99, bounds 0 to 200 and a
// pick box from 10 to 20, the new bounds are 20 and 40.
void RE_OGLRender::narrowPick(float &l, float &r, float &b, float &t)
{
    int vx0, vx1, vy0, vy1;
    queryViewport(&vx0, &vx1, &vy0, &vy1);
    // The window spans the viewport's whole pixels: x1 is its last pixel.
    float dx = float(vx1 - vx0 + 1), dy = float(vy1 - vy0 + 1);
    // An empty viewport leaves the bounds as they are and avoids a division by zero.
    if (dx == 0 || dy == 0)
        return;
    float L = l, R = r, B = b, T = t;
    l = L + (R - L) * (myPick[0] - vx0) / dx;
    r = L + (R - L) * (myPick[1] - vx0) / dx;
    b = B + (T - B) * (myPick[2] - vy0) / dy;
    t = B + (T - B) * (myPick[3] - vy0) / dy;
}

void RE_OGLRender::ortho2D(float l, float r, float b, float t)
{
    RE_TextBatch::flushPending();
    // Narrowing happens as the projection is set, so beginPick must come before this call.
    if (isPicking())
        narrowPick(l, r, b, t);
    int prev = myMatrixMode;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(l, r, b, t);
    glMatrixMode(GLenum(prev == -1 ? GL_MODELVIEW : prev));
    if (prev == -1)
        myMatrixMode = GL_MODELVIEW;
}

void RE_OGLRender::ortho(float l, float r, float b, float t, float n, float f)
{
    RE_TextBatch::flushPending();
    if (isPicking())
        narrowPick(l, r, b, t);
    int prev = myMatrixMode;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(l, r, b, t, n, f);
    glMatrixMode(GLenum(prev == -1 ? GL_MODELVIEW : prev));
    if (prev == -1)
        myMatrixMode = GL_MODELVIEW;
}

void RE_OGLRender::frustum(float l, float r, float b, float t, float n,
                           float f)
{
    RE_TextBatch::flushPending();
    if (isPicking())
        narrowPick(l, r, b, t);
    // Kept for setDepthFog, whose fog then runs from the near plane to the far one.
    myFogNear = n;
    myFogFar = f;
    int prev = myMatrixMode;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(l, r, b, t, n, f);
    glMatrixMode(GLenum(prev == -1 ? GL_MODELVIEW : prev));
    if (prev == -1)
        myMatrixMode = GL_MODELVIEW;
}

void RE_OGLRender::perspective(float fovy, float aspect, float n, float f)
{
    RE_TextBatch::flushPending();
    myFogNear = n;
    myFogFar = f;
    int prev = myMatrixMode;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovy, aspect, n, f);
    glMatrixMode(GLenum(prev == -1 ? GL_MODELVIEW : prev));
    if (prev == -1)
        myMatrixMode = GL_MODELVIEW;
}

void RE_OGLRender::applyViewport(short x1, short x2, short y1, short y2)
{
    RE_TextBatch::flushPending();
    // Both ends are inside the viewport, and the arguments come as x1, x2, y1, y2: 0 to 639 is 640
    // pixels wide.
    int w = x2 - x1 + 1, h = y2 - y1 + 1;
    if (!(myViewportValid && myViewport[0] == x1 && myViewport[1] == y1 &&
          myViewport[2] == w && myViewport[3] == h))
    {
        glViewport(x1, y1, w < 0 ? 0 : w, h < 0 ? 0 : h);
        theStateCalls++;
        myViewport[0] = x1;
        myViewport[1] = y1;
        myViewport[2] = w;
        myViewport[3] = h;
        myViewportValid = 1;
    }
    // A new viewport ends scissoring; a caller that needs a box sets it afterwards.
    disableScissor();
}

void RE_OGLRender::queryViewport(int *x1, int *x2, int *y1, int *y2)
{
    // GL is asked only when the mirror is out of date, as after readState or popViewport. The
    // outputs are first and last pixels, and a null pointer is skipped.
    if (!myViewportValid)
    {
        glGetIntegerv(GL_VIEWPORT, myViewport);
        myViewportValid = 1;
    }
    if (x1) *x1 = myViewport[0];
    if (x2) *x2 = myViewport[0] + myViewport[2] - 1;
    if (y1) *y1 = myViewport[1];
    if (y2) *y2 = myViewport[1] + myViewport[3] - 1;
}

void RE_OGLRender::pushViewport()
{
    RE_TextBatch::flushPending();
    glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT);
}

void RE_OGLRender::popViewport()
{
    RE_TextBatch::flushPending();
    glPopAttrib();
    // The boxes brought back by GL are unknown here, so they are read at the next use. The scissor
    // switch was saved with its box and is reread at once.
    myViewportValid = 0;
    myScissorValid = 0;
    myScissorTest = glIsEnabled(GL_SCISSOR_TEST);
}

void RE_OGLRender::setScissor(int x1, int x2, int y1, int y2)
{
    RE_TextBatch::flushPending();
    int vx1, vx2, vy1, vy2;
    // The box is cut to the viewport: in one of 0 to 99, the range 50 to 150 becomes 50 to 99, 50
    // pixels wide.
    queryViewport(&vx1, &vx2, &vy1, &vy2);
    if (x1 < vx1) x1 = vx1;
    if (x2 > vx2) x2 = vx2;
    if (y1 < vy1) y1 = vy1;
    if (y2 > vy2) y2 = vy2;
    if (x1 > x2 || y1 > y2)
    {
        // A box wholly outside the viewport becomes empty, so nothing is drawn rather than
        // everything. The mirror is marked stale, and getScissor reads the box from GL.
        glScissor(0, 0, 0, 0);
        myScissorValid = 0;
    }
    else
    {
        glScissor(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
        myScissor[0] = x1;
        myScissor[1] = y1;
        myScissor[2] = x2 - x1 + 1;
        myScissor[3] = y2 - y1 + 1;
        myScissorValid = 1;
    }
    // GL itself is asked, so a switch changed past the mirror is noticed.
    if (!glIsEnabled(GL_SCISSOR_TEST))
    {
        glEnable(GL_SCISSOR_TEST);
        theStateCalls++;
    }
    myScissorTest = 1;
}

void RE_OGLRender::getScissor(int *x1, int *x2, int *y1, int *y2)
{
    if (!myScissorValid)
    {
        if (!glIsEnabled(GL_SCISSOR_TEST))
        {
            // Without scissoring the box is the viewport, whatever it is
            // now: not kept, so that a later viewport is answered.
            queryViewport(x1, x2, y1, y2);
            return;
        }
        glGetIntegerv(GL_SCISSOR_BOX, myScissor);
        myScissorValid = 1;
    }
    if (x1) *x1 = myScissor[0];
    if (x2) *x2 = myScissor[0] + myScissor[2] - 1;
    if (y1) *y1 = myScissor[1];
    if (y2) *y2 = myScissor[1] + myScissor[3] - 1;
}

void RE_OGLRender::intersectScissor(int x1, int x2, int y1, int y2)
{
    int a, b, c, d;
    // Takes the larger lower ends and the smaller upper ends, so the box can only shrink: 0 to 50
    // met with 30 to 80 gives 30 to 50. Without scissoring it starts from the viewport.
    getScissor(&a, &b, &c, &d);
    setScissor(x1 > a ? x1 : a, x2 < b ? x2 : b, y1 > c ? y1 : c,
               y2 < d ? y2 : d);
}

void RE_OGLRender::disableScissor()
{
    RE_TextBatch::flushPending();
    if (glIsEnabled(GL_SCISSOR_TEST))
    {
        glDisable(GL_SCISSOR_TEST);
        theStateCalls++;
        myScissorValid = 0;
    }
    myScissorTest = 0;
}

// Window depths 0 and 1 lie on the near and far planes, so the two points span the line of sight
// through (x, y). y counts upward from the bottom, as in GL. Answers -1, with the outputs
// untouched, when the matrices cannot be inverted.
int RE_OGLRender::unproject(short x, short y, float *nearXYZ, float *farXYZ)
{
    RE_TextBatch::flushPending();
    GLdouble mv[16], pr[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    GLdouble a[3], b[3];
    if (!gluUnProject(x, y, 0, mv, pr, vp, &a[0], &a[1], &a[2]) ||
        !gluUnProject(x, y, 1, mv, pr, vp, &b[0], &b[1], &b[2]))
        return -1;
    for (int i = 0; i < 3; i++)
    {
        if (nearXYZ) nearXYZ[i] = float(a[i]);
        if (farXYZ) farXYZ[i] = float(b[i]);
    }
    return 0;
}

int RE_OGLRender::unprojectWith(short x, short y, int vx1, int vx2, int vy1,
                                int vy2, const float mv[16],
                                const float pr[16], float *nearXYZ,
                                float *farXYZ)
{
    // As unproject, but from the caller's matrices and viewport ends instead of GL's; GLU takes
    // doubles, hence the copies.
    RE_TextBatch::flushPending();
    GLdouble m[16], p[16];
    for (int i = 0; i < 16; i++)
    {
        m[i] = mv[i];
        p[i] = pr[i];
    }
    GLint vp[4] = {vx1, vy1, vx2 - vx1 + 1, vy2 - vy1 + 1};
    GLdouble a[3], b[3];
    if (!gluUnProject(x, y, 0, m, p, vp, &a[0], &a[1], &a[2]) ||
        !gluUnProject(x, y, 1, m, p, vp, &b[0], &b[1], &b[2]))
        return -1;
    for (int i = 0; i < 3; i++)
    {
        if (nearXYZ) nearXYZ[i] = float(a[i]);
        if (farXYZ) farXYZ[i] = float(b[i]);
    }
    return 0;
}

int RE_OGLRender::project(float x, float y, float z, short *wx, short *wy)
{
    RE_TextBatch::flushPending();
    GLdouble mv[16], pr[16], ox, oy, oz;
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    if (!gluProject(x, y, z, mv, pr, vp, &ox, &oy, &oz))
        return -1;
    // The cast drops the fraction: 10.9 becomes 10. Both outputs are left alone when gluProject
    // fails, as for a point whose projected w is 0.
    if (wx) *wx = short(ox);
    if (wy) *wy = short(oy);
    return 0;
}

int RE_OGLRender::projectWith(float x, float y, float z, int vx1, int vx2,
                              int vy1, int vy2, const float mv[16],
                              const float pr[16], short *wx, short *wy)
{
    RE_TextBatch::flushPending();
    GLdouble m[16], p[16], ox, oy, oz;
    for (int i = 0; i < 16; i++)
    {
        m[i] = mv[i];
        p[i] = pr[i];
    }
    // The viewport comes as first and last pixels, both inside, and GLU wants sizes: hence the +
    // 1.
    GLint vp[4] = {vx1, vy1, vx2 - vx1 + 1, vy2 - vy1 + 1};
    if (!gluProject(x, y, z, m, p, vp, &ox, &oy, &oz))
        return -1;
    if (wx) *wx = short(ox);
    if (wy) *wy = short(oy);
    return 0;
}

// Colours and line attributes -------------------------------------------------

static unsigned short toShort(float v)
{
    // The negated test sends NaN to 0 along with negative values; from 1 upward the answer is
    // 65535. In between it rounds: 0.5 gives 32768.
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 65535;
    return static_cast<unsigned short>(v * 65535 + 0.5f);
}

// The current colour of the bound context as the renderer's colour calls
// last set it, in the form it was given, while nothing else changed it.
//
// Every primitive the renderer begins gives its vertices this colour. The
// GL otherwise draws a batch of primitives with one constant colour when
// the colour was set before the batch's first vertex, and with a colour
// per vertex once a colour is set while vertices wait: the software
// rasteriser builds and compiles its shaders anew for each of the two
// forms. With a colour in every primitive each state of the interface
// compiles once, and the pixels are the same (the vertices carry the
// current colour either way).
namespace {
// form tells which array holds the colour and which GL call repeats it: f for FLOATS, s for the
// other two. With NONE the colour is unknown and colorVertices sends nothing.
struct KnownColor
{
    enum Form { NONE, FLOATS, SHORTS4, SHORTS3 };
    Form form = NONE;
    float f[4] = {0, 0, 0, 0};
    unsigned short s[4] = {0, 0, 0, 0};
};
// One per thread, as the current GL context is a thread's own.
thread_local KnownColor theKnownColor;
// While a display list compiles, the colour the list itself set last: its
// primitives are drawn, when the list is called, after that call.
thread_local KnownColor theListColor;

void knowFloats(float r, float g, float b, float a, bool compiling)
{
    KnownColor &k = compiling ? theListColor : theKnownColor;
    k.form = KnownColor::FLOATS;
    k.f[0] = r;
    k.f[1] = g;
    k.f[2] = b;
    k.f[3] = a;
}

void knowShorts(unsigned short r, unsigned short g, unsigned short b,
                unsigned short a, bool withAlpha, bool compiling)
{
    KnownColor &k = compiling ? theListColor : theKnownColor;
    k.form = withAlpha ? KnownColor::SHORTS4 : KnownColor::SHORTS3;
    k.s[0] = r;
    k.s[1] = g;
    k.s[2] = b;
    k.s[3] = a;
}
} // namespace

// Needed wherever GL's colour may change without the colour calls here, as by a called list or a
// switch of context; otherwise colorVertices would bring back an old colour.
void REforgetCurrentColor()
{
    theKnownColor.form = KnownColor::NONE;
    theListColor.form = KnownColor::NONE;
}

void RE_OGLRender::colorVertices()
{
    // In a display list being compiled only a colour the list set itself
    // is known: the list's primitives are drawn after it when it is called.
    const KnownColor &k = myCompiling ? theListColor : theKnownColor;
    // Drawing by colour map index has no RGBA colour to repeat.
    if (!myRGBA)
        return;
    switch (k.form) {
    case KnownColor::FLOATS:
        glColor4f(k.f[0], k.f[1], k.f[2], k.f[3]);
        break;
    case KnownColor::SHORTS4:
        glColor4us(k.s[0], k.s[1], k.s[2], k.s[3]);
        break;
    case KnownColor::SHORTS3:
        glColor3us(k.s[0], k.s[1], k.s[2]);
        break;
    case KnownColor::NONE:
        break;
    }
}

void RE_OGLRender::applyColorEntry()
{
    RE_TextBatch::flushPending();
    // Sends the top entry of the colour stack to GL again; popColor relies on it after stepping
    // down.
    ColorEntry &e = myColors[myColorDepth];
    if (myRGBA)
    {
        glColor4us(e.r, e.g, e.b, e.a);
        knowShorts(e.r, e.g, e.b, e.a, true, myCompiling);
    }
    else
        glIndexs(short(getColorIndex()));
}

void RE_OGLRender::setColorRGB(float r, float g, float b, float alpha)
{
    ColorEntry &e = myColors[myColorDepth];
    // The entry keeps 16 bits a channel for later restoring, while GL gets the floats as they were
    // given.
    e.r = toShort(r);
    e.g = toShort(g);
    e.b = toShort(b);
    e.a = toShort(alpha);
    // The nearest colour map index is not searched for now; getColorIndex does that when one is
    // needed.
    e.index = -1;
    if (myRGBA)
    {
        glColor4f(r, g, b, alpha);
        knowFloats(r, g, b, alpha, myCompiling);
    }
    else
        glIndexs(short(getColorIndex()));
}

void RE_OGLRender::setColor(const UT_Color &c, float alpha)
{
    float r, g, b;
    c.getRGB(&r, &g, &b);
    setColorRGB(r, g, b, alpha);
}

void RE_OGLRender::setColorIndex(int index)
{
    ColorEntry &e = myColors[myColorDepth];
    // The map's colour is stored with the index, so the same call works in an RGBA window, where
    // the index is drawn as that colour.
    if (myCurrentWindow)
        myCurrentWindow->getColorMapEntry(index, &e.r, &e.g, &e.b);
    e.a = 65535;
    e.index = short(index);
    if (!myRGBA)
        glIndexs(short(index));
    else
    {
        glColor3us(e.r, e.g, e.b);
        knowShorts(e.r, e.g, e.b, 65535, false, myCompiling);
    }
}

void RE_OGLRender::setAlpha(float a)
{
    // Index drawing has no alpha, so the entry is not touched there.
    if (!myRGBA)
        return;
    ColorEntry &e = myColors[myColorDepth];
    e.a = toShort(a);
    // The colour is sent again from the 16-bit entry, since GL takes alpha only together with it.
    glColor4us(e.r, e.g, e.b, e.a);
    knowShorts(e.r, e.g, e.b, e.a, true, myCompiling);
}

void RE_OGLRender::getColor(UT_Color &c) const
{
    const ColorEntry &e = myColors[myColorDepth];
    c = UT_Color(UT_Color::RGB, e.r / 65535.0f, e.g / 65535.0f,
                 e.b / 65535.0f);
}

int RE_OGLRender::getColorIndex()
{
    ColorEntry &e = myColors[myColorDepth];
    // The search runs once for a colour and its answer stays in the entry until a colour call
    // resets it. Without a window the index is 0.
    if (e.index < 0)
        e.index = short(myCurrentWindow
                            ? myCurrentWindow->nearestIndex(e.r, e.g, e.b)
                            : 0);
    return e.index;
}

void RE_OGLRender::pushColor()
{
    // The new entry is not a copy of the one below and GL's colour does not change: the caller
    // sets a colour after the push.
    if (myColorDepth < 32)
        myColorDepth++;
}

void RE_OGLRender::popColor()
{
    if (myColorDepth > 0)
        myColorDepth--;
    // The entry is sent only when a context can take it; the depth has changed either way.
    if (SYSgetCurrentContext())
        applyColorEntry();
}

static unsigned short stylePattern(int style)
{
    // With a repeat factor of 1 these give dashes and gaps of 8, 4 and 2 pixels; any other style
    // is solid.
    switch (style)
    {
    case 1: return 0xFF00;
    case 2: return 0xF0F0;
    case 3: return 0xCCCC;
    }
    return 0xFFFF;
}

void RE_OGLRender::pushLineStyle(int style)
{
    RE_TextBatch::flushPending();
    unsigned short pattern = 0xFFFF;
    if (myLineStippleDepth < 7)
    {
        GLint cur = 0xFFFF;
        // The pattern is asked of GL, so one set through setLineStipple is saved as well.
        glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &cur);
        myLineStipples[myLineStippleDepth] = static_cast<unsigned short>(cur);
        myLineStippleDepth++;
        pattern = stylePattern(style);
    }
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, pattern);
}

void RE_OGLRender::popLineStyle()
{
    RE_TextBatch::flushPending();
    if (myLineStippleDepth > 0)
        myLineStippleDepth--;
    // Stippling stays enabled: a restored pattern of 0xFFFF draws solid lines all the same.
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, myLineStipples[myLineStippleDepth]);
}

void RE_OGLRender::setLineStipple(unsigned short pattern)
{
    RE_TextBatch::flushPending();
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, pattern);
}

float RE_OGLRender::getMaxLineWidth()
{
    // Asked once in the process and kept for all renders. This is the widest line GL can draw
    // smoothed.
    if (theLineWidthRange[1] < 0)
        glGetFloatv(GL_SMOOTH_LINE_WIDTH_RANGE, theLineWidthRange);
    return theLineWidthRange[1];
}

// Smoothing is on only when it is allowed, requested and possible at width w. mySmoothActive
// remembers the outcome, so that GL is touched on a change and not at every new width.
void RE_OGLRender::applyLineSmoothing(float w)
{
    RE_TextBatch::flushPending();
    if (mySmoothAllowed && mySmoothRequested && w <= getMaxLineWidth())
    {
        if (!mySmoothActive)
        {
            setEnable(myLineSmooth, GL_LINE_SMOOTH, 1);
            if (!myBlendLocked)
            {
                setEnable(myBlending, GL_BLEND, 1);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            }
            // Smooth edges need blending, and bit 8 keeps setTransparency from turning it off
            // under them.
            myFlags |= 8;
            glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
            mySmoothActive = 1;
        }
    }
    else if (mySmoothActive)
    {
        glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
        // The steps above are undone in turn, blending again only when it is not locked.
        if (!myBlendLocked)
            setEnable(myBlending, GL_BLEND, 0);
        setEnable(myLineSmooth, GL_LINE_SMOOTH, 0);
        myFlags &= ~8;
        mySmoothActive = 0;
    }
}

void RE_OGLRender::pushLineWidth(float w)
{
    RE_TextBatch::flushPending();
    // Slot 0 keeps the width 1 of the constructor, so the last pop returns to it.
    if (myLineWidthDepth < 6)
    {
        myLineWidthDepth++;
        myLineWidths[myLineWidthDepth] = w;
    }
    applyLineSmoothing(myLineWidths[myLineWidthDepth]);
    glLineWidth(w);
}

void RE_OGLRender::popLineWidth()
{
    RE_TextBatch::flushPending();
    if (myLineWidthDepth > 0)
        myLineWidthDepth--;
    applyLineSmoothing(myLineWidths[myLineWidthDepth]);
    glLineWidth(myLineWidths[myLineWidthDepth]);
}

void RE_OGLRender::setLineSmoothing(int mask)
{
    // Any of the three low bits asks for smoothing; mySmoothAllowed still has to agree.
    mySmoothRequested = short((mask & 7) != 0);
    applyLineSmoothing(myLineWidths[myLineWidthDepth]);
}

void RE_OGLRender::reapplyLineSmoothing()
{
    applyLineSmoothing(myLineWidths[myLineWidthDepth]);
}

static unsigned stippleList(int pattern)
{
    RE_TextBatch::flushPending();
    // The first number of a row says how many of the following bytes form its repeating cycle.
    static const unsigned char cycles[7][9] = {
        {0},
        {4, 0x11, 0x88, 0x22, 0x44},
        {2, 0x55, 0xAA},
        {4, 0xEE, 0x77, 0xDD, 0xBB},
        {8, 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
        {8, 0x00, 0x40, 0x00, 0x10, 0x00, 0x04, 0x00, 0x01},
        {8, 0x80, 0x00, 0x20, 0x00, 0x08, 0x00, 0x02, 0x00}};
    if (pattern < 1 || pattern > 6)
        pattern = 2; // an unknown pattern draws as the 50% pattern
    if (!thePolygonStippleLists[pattern])
    {
        GLubyte bits[128];
        int n = cycles[pattern][0];
        // GL wants 32 rows of 32 bits. A row repeats its byte four times, and the rows run through
        // the cycle: with a cycle of 4, row 5 takes the second byte.
        for (int row = 0; row < 32; row++)
            for (int k = 0; k < 4; k++)
                bits[row * 4 + k] = cycles[pattern][1 + row % n];
        // Compiled at the first use of the pattern and kept for the process, so that later uses
        // cost one list call.
        unsigned list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        glPolygonStipple(bits);
        glEndList();
        thePolygonStippleLists[pattern] = list;
    }
    return thePolygonStippleLists[pattern];
}

void RE_OGLRender::pushPolygonStipple(int pattern)
{
    RE_TextBatch::flushPending();
    if (myPolygonStippleDepth < 7)
        myPolygonStippleDepth++;
    unsigned list = stippleList(pattern);
    glEnable(GL_POLYGON_STIPPLE);
    glCallList(list);
    // The list is remembered so that popPolygonStipple can call it again when it comes back to
    // this level.
    myPolygonStipples[myPolygonStippleDepth] =
        static_cast<unsigned short>(list);
}

void RE_OGLRender::popPolygonStipple()
{
    RE_TextBatch::flushPending();
    if (myPolygonStippleDepth > 0)
        myPolygonStippleDepth--;
    // Level 0 means no stipple, so the last pop turns it off.
    if (myPolygonStippleDepth == 0)
        glDisable(GL_POLYGON_STIPPLE);
    else
        glCallList(myPolygonStipples[myPolygonStippleDepth]);
}

// Selection -------------------------------------------------------------------

void RE_OGLRender::beginPick(void *tag, int bufferWords, short x, short y,
                             short w, short h)
{
    RE_TextBatch::flushPending();
    myPickTag = tag;
    // The box is kept as its two ends in each direction, the form narrowPick reads. A projection
    // set from now on by ortho2D, ortho or frustum is narrowed to it.
    myPick[0] = x;
    myPick[1] = float(x + w);
    myPick[2] = y;
    myPick[3] = float(y + h);
    myFlags |= 4;
    if (bufferWords < 1)
        bufferWords = 1;
    // GL keeps this address and writes there until selection ends, so the vector must not be
    // resized before then. glSelectBuffer also has to come before GL_SELECT mode.
    mySelectBuffer.assign(size_t(bufferWords), 0);
    glSelectBuffer(bufferWords, mySelectBuffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    thePickDepth = 0;
}

void RE_OGLRender::setPickName(unsigned name)
{
    RE_TextBatch::flushPending();
    // GL refuses to replace a name on an empty stack, so the first one is pushed.
    if (thePickDepth > 0)
        glLoadName(name);
    else
    {
        glPushName(name);
        thePickDepth++;
    }
}

void RE_OGLRender::pushPickName(unsigned name)
{
    RE_TextBatch::flushPending();
    // Names pushed this way nest, and a hit reports the whole stack; popPickName takes one off.
    glPushName(name);
    thePickDepth++;
}

void RE_OGLRender::popPickName()
{
    RE_TextBatch::flushPending();
    glPopName();
    if (thePickDepth > 0)
        thePickDepth--;
}

int RE_OGLRender::endPick(unsigned *out)
{
    RE_TextBatch::flushPending();
    myFlags &= ~4;
    // Leaving selection mode gives the number of hits, or a negative number when the buffer was
    // too small; then nothing is copied to out.
    int hits = glRenderMode(GL_RENDER);
    if (hits > 0 && out)
    {
        size_t src = 0, dst = 0;
        for (int h = 0; h < hits && src < mySelectBuffer.size(); h++)
        {
            // A GL hit record is a count of names, two depths and then the names. The depths are
            // skipped: 2, z0, z1, 5, 9 is written as 2, 5, 9. out must have room for all records,
            // as no size is passed.
            unsigned n = mySelectBuffer[src];
            out[dst++] = n;
            src += 3;
            for (unsigned k = 0; k < n && src < mySelectBuffer.size(); k++)
                out[dst++] = mySelectBuffer[src++];
        }
    }
    // Only now may the storage go, since GL no longer writes into it.
    mySelectBuffer.clear();
    mySelectBuffer.shrink_to_fit();
    return hits;
}

int RE_OGLRender::endPickRecords(unsigned *out, int words)
{
    RE_TextBatch::flushPending();
    myFlags &= ~4;
    int hits = glRenderMode(GL_RENDER);
    if (out && words > 0)
    {
        // Unlike endPick, the records are copied as GL wrote them, depths included, up to the
        // smaller of the two sizes. This happens even when the hit count is negative.
        size_t n = std::min(mySelectBuffer.size(), size_t(words));
        std::copy(mySelectBuffer.begin(), mySelectBuffer.begin() + long(n), out);
    }
    mySelectBuffer.clear();
    mySelectBuffer.shrink_to_fit();
    return hits;
}

// Display lists ---------------------------------------------------------------

unsigned RE_OGLRender::newList()
{
    // The caller gets the list number while the list is still open: drawing goes into it until
    // endList.
    RE_TextBatch::flushPending();
    unsigned list = glGenLists(1);
    return newListId(list);
}

unsigned RE_OGLRender::newListId(unsigned list)
{
    // Text kept so far must be drawn before glNewList, or it would be recorded in the list instead
    // of shown.
    RE_TextBatch::flushPending();
    myCompiling = 1;
    // The list may be called under any colour, so none is known in it until it sets one itself.
    theListColor.form = KnownColor::NONE;
    glNewList(list, GL_COMPILE);
    myCompileDepth++;
    return list;
}

void RE_OGLRender::endList()
{
    RE_TextBatch::flushPending();
    glEndList();
    if (myCompileDepth > 0)
        myCompileDepth--;
    // Must be cleared before the fonts are rebuilt below, as they make their textures outside any
    // list.
    myCompiling = 0;
    theListColor.form = KnownColor::NONE;
    // Fonts that drew straight into the list get their glyph textures now
    // that none is compiling.
    REgetFontCache()->rebuildLists(this);
}

void RE_OGLRender::callList(unsigned list)
{
    RE_TextBatch::flushPending();
    glCallList(list);
    // The list may have set a colour, so the recorded one can no longer be trusted.
    REforgetCurrentColor();
}
void RE_OGLRender::deleteList(unsigned list)
{
    RE_TextBatch::flushPending();
    glDeleteLists(list, 1);
}
unsigned RE_OGLRender::genLists(int n)
{
    RE_TextBatch::flushPending();
    return glGenLists(n);
}
void RE_OGLRender::deleteLists(unsigned first, int n)
{
    RE_TextBatch::flushPending();
    glDeleteLists(first, n);
}

// GL errors -------------------------------------------------------------------

int RE_OGLRender::getGLError()
{
    if (!SYSgetCurrentContext())
    {
        // Without a current context GL reports INVALID_OPERATION (or
        // nothing); neither is an error of our drawing.
        myLastError = 0;
        return 0;
    }
    // glGetError also removes the error it answers, so it is kept for printGLError.
    myLastError = int(glGetError());
    return myLastError;
}

void RE_OGLRender::clearGLErrors()
{
    // The bound ends the loop even if GL goes on reporting errors.
    for (int i = 0; i < 64 && getGLError(); i++)
        ;
}

void RE_OGLRender::printGLError(const char *label)
{
    RE_TextBatch::flushPending();
    // Prints the error last fetched, so getGLError has to run first. GLU answers null for a code
    // it does not know.
    const char *text = reinterpret_cast<const char *>(
        gluErrorString(GLenum(myLastError)));
    if (!text)
        text = "unknown error";
    if (label && *label)
        UTprintError("%s: %s\n", label, text);
    else
        UTprintError("%s\n", text);
}

void RE_OGLRender::reportGLErrors(const char *label)
{
    getGLError();
    for (int i = 0; i < 64 && myLastError; i++)
    {
        printGLError(label);
        // Fetches the next waiting error; when none is left or the context is gone, 0 ends the
        // loop.
        myLastError = SYSgetCurrentContext() ? int(glGetError()) : 0;
    }
}

// Fonts and cursors -------------------------------------------------------------

RE_OGLFont *RE_OGLRender::findFont(const char *face, float points)
{
    return REgetFontCache()->findFont(face, points);
}

void RE_OGLRender::setDefaultFontName(const char *face, float points)
{
    REgetFontCache()->setDefault(face, points);
}

// A null font is allowed: the next putString then takes the default one.
void RE_OGLRender::setFont(RE_OGLFont *f) { myFont = f; }

RE_OGLFont *RE_OGLRender::getDefaultFont()
{
    // Looked up once and kept until makeAppRender clears it.
    if (!myDefaultFont)
        myDefaultFont = findFont("Helvetica", 11.0f);
    return myDefaultFont;
}

void RE_OGLRender::putString(const char *text)
{
    // The default font found here also becomes the current one.
    if (!myFont)
        myFont = getDefaultFont();
    if (myFont)
        myFont->putString(this, text);
}

void RE_OGLRender::beginTextBatch()
{
    // The batch is made at first use and kept for later ones; begin and end may nest.
    if (!myTextBatch)
        myTextBatch = std::make_unique<RE_TextBatch>();
    myTextBatch->begin();
}

void RE_OGLRender::endTextBatch()
{
    // Without an earlier beginTextBatch there is no batch and nothing to end.
    if (myTextBatch)
        myTextBatch->end();
}

void RE_OGLRender::putChar(char c)
{
    // The character is passed on as a text of one byte, so a zero byte gives an empty text.
    char s[2] = {c, 0};
    putString(s);
}

void RE_OGLRender::setTextPosition3f(float x, float y, float z)
{
    // Only stored here; no GL call is made, so the position is the same in every context.
    myTextPos[0] = x;
    myTextPos[1] = y;
    myTextPos[2] = z;
}

void RE_OGLRender::getTextPosition(float *x, float *y, float *z) const
{
    if (x) *x = myTextPos[0];
    if (y) *y = myTextPos[1];
    if (z) *z = myTextPos[2];
}

// Moves along x alone, the direction in which text advances.
void RE_OGLRender::moveTextPosition(float dx) { myTextPos[0] += dx; }

RE_Cursor *RE_OGLRender::getCursor(const char *name)
{
    return RE_Cursor::find(name, myServer);
}

int RE_OGLRender::setCursorsHidden(int hidden)
{
    return RE_Cursor::setHidden(hidden);
}
