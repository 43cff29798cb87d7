#include "render/RE_OverlayWindow.h"
#include "render/RE_OGLFont.h"
#include "render/RE_OGLPBuffer.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "sys/SYS_Display.h"
#include "math/UT_Raster.h"
#include "util/UT_Env.h"

#include <GL/gl.h>
#include <stdlib.h>
#include <string.h>

const RE_WindowInfo &REgetOverlayWindowInfo()
{
    static RE_WindowInfo *theInfo = nullptr;
    if (!theInfo)
    {
        theInfo = new RE_WindowInfo();
        theInfo->framed = 0;
        theInfo->sizable = 0;
        theInfo->windowType = 2;
        theInfo->visualType = 3;
        theInfo->alwaysOnTop = 1;
    }
    return *theInfo;
}

RE_OverlayWindow::RE_OverlayWindow(RE_OGLRender *render, RE_Server *server,
                                   const RE_WindowInfo &info)
    : RE_Window(server, info), myRender(render), myTarget(nullptr), myX(0),
      myY(0), myMapped(0)
{
}

RE_OverlayWindow::~RE_OverlayWindow() { close(); }

void RE_OverlayWindow::hide()
{
    if (myWindow)
        SYSshowWindow(myServer->getDisplay(), myWindow, 0);
}

void RE_OverlayWindow::show()
{
    if (myWindow)
        SYSshowWindow(myServer->getDisplay(), myWindow, 1);
}

void RE_OverlayWindow::showOver(RE_Window *target, int x, int y, int w, int h)
{
    myTarget = target;
    int tl = 0, tt = 0, th = 0;
    if (target)
    {
        int tw;
        target->getGeometry(&tl, &tt, &tw, &th);
        if (target->getParentWindow())
        {
            tl += target->getParentWindow()->getX();
            tt += target->getParentWindow()->getY();
        }
    }
    myX = short(x);
    myY = short(y);
    int left = tl + (target ? target->getBorder(0) : 0) + x;
    int top = tt + th - (target ? target->getBorder(0) : 0) - y - h;
    setRect(left, top, left + w, top + h);
    if (!myWindow)
        // Made at the region's size: a GL drawable first made current at
        // another size may keep that size for the first picture.
        open();
    else
    {
        SYSmoveWindow(myServer->getDisplay(), myWindow, left, top);
        SYSresizeWindow(myServer->getDisplay(), myWindow, w, h);
    }
    if (target)
        myServer->setRedirect(myWindow, target->getNativeWindow());
    if (myWindow)
    {
        show();
        // The window is shown and sized on the server before the menu is
        // drawn into it: drawing that reaches an unmapped window is lost.
        SYSsyncDisplay(myServer->getDisplay());
    }
    myServer->flush();
}

void RE_OverlayWindow::hideOver()
{
    myServer->clearRedirect(myWindow);
    if (myWindow && myRender)
        SYSmoveWindow(myServer->getDisplay(), myWindow,
                      myRender->getWorkWidth(), myRender->getWorkHeight());
    hide();
}

int RE_OverlayWindow::windowProc(const SYS_InputEvent &e)
{
    // The overlay asks the window manager for nothing, so nothing but
    // showOver moves or sizes it. The input thread reads the notice of a
    // placement after the next one was made (the help box the overlay
    // showed before a menu): taken, it would size the overlay back, and the
    // menu would be drawn into the help box's viewport, cut to its last
    // rows.
    if (e.kind == SYS_EV_CONFIGURE)
        return 0;
    return RE_Window::windowProc(e);
}

int RE_OverlayWindow::makeCurrent(int usePlanes, int map)
{
    int ok = RE_Window::makeCurrent(0, 0);
    if (ok && myTarget && usePlanes && map && myRender)
    {
        // The render's caches still describe the context that was current
        // before: the mapping reads and sets this window's own.
        myRender->readState();
        myRender->pushViewport();
        myRender->pushMatrix(1);
        myRender->applyViewport(0, short(getWidth() - 1), 0,
                                short(getHeight() - 1));
        myRender->ortho2D(myX, float(myX + getWidth()), myY,
                          float(myY + getHeight()));
        myMapped = 1;
        myServer->flush();
    }
    return ok;
}

void RE_OverlayWindow::release()
{
    if (myMapped && myRender)
    {
        myRender->popMatrix(1);
        myRender->popViewport();
        myMapped = 0;
        myServer->flush();
    }
}

// Draw planes of the render ----------------------------------------------------------

int RE_OGLRender::isOverlaySupported()
{
    // Layer planes do not exist on this platform's GL; the variable is
    // still read so that the choice of formats follows it.
    static int theSupported = -1;
    if (theSupported < 0)
        theSupported = UTgetEnv("KELVO_OVERLAY_SUPPORTED") != nullptr;
    return theSupported;
}

int RE_OGLRender::setOverlayPlanes(int on)
{
    on = on ? 1 : 0;
    int before = myDrawPlane != 0;
    if (before == on || !myCurrentWindow)
        return before;
    myCurrentWindow->setOverlayPlanes(on);
    setContext(myCurrentWindow, 1);
    myDrawPlane = on ? myOverlayPlane : 0;
    myRGBA = myDrawPlane == 0;
    return before;
}

int RE_OGLRender::setSwapOverlay(int on)
{
    if (myCurrentWindow && isOverlaySupported())
        return myCurrentWindow->setSwapOverlay(on);
    return 0;
}

int RE_OGLRender::pushOverlay(int full, int overlay, int saveState)
{
    // Drawing nested deeper than the stack is refused, never fatal: the
    // caller leaves that drawing out (a synth's nesting of pop-ups must not
    // end the player).
    if (myPlaneTop >= MAX_PLANE_DEPTH || myPlanesRefused > 0)
    {
        myPlanesRefused++;
        return 0;
    }
    uint8_t prev = myPlanes[myPlaneTop];
    int pFull = prev & 1, pOver = (prev & 2) != 0;
    full = full ? 1 : 0;
    overlay = overlay ? 1 : 0;
    int changes = pFull != full || pOver != overlay;
    if (changes)
    {
        if (full && overlay)
        {
            if (myOverlayShown && !myOverlayCurrent && myOverlayWindow)
            {
                setContext(myOverlayWindow, 0);
                myOverlayCurrent = 1;
            }
        }
        else if (!((prev & 3) == 3))
        {
            int want = overlay ? myOverlayPlane : 0;
            if (myDrawPlane != want && myCurrentWindow)
            {
                myCurrentWindow->setOverlayPlanes(overlay);
                setContext(myCurrentWindow, 1);
                myDrawPlane = short(want);
                myRGBA = myDrawPlane == 0;
            }
        }
        else if (myOverlayCurrent && myOverlayWindow)
        {
            setContext(myOverlayWindow->getTarget(), 0);
            myOverlayCurrent = 0;
        }
    }
    if (saveState && pFull == full)
    {
        pushMatrix(1);
        pushViewport();
    }
    myPlanes[++myPlaneTop] =
        uint8_t((full ? 1 : 0) | (overlay ? 2 : 0) | (saveState ? 4 : 0));
    return 1;
}

void RE_OGLRender::popOverlay()
{
    if (myPlanesRefused > 0)
    {
        myPlanesRefused--;
        return;
    }
    if (myPlaneTop <= 0)
        abort();
    uint8_t e = myPlanes[myPlaneTop--];
    uint8_t p = myPlanes[myPlaneTop];
    if ((e & 1) == (p & 1))
    {
        if (e & 4)
        {
            popMatrix(1);
            popViewport();
        }
        if ((e & 2) == (p & 2))
            return;
    }
    if ((p & 3) == 3)
    {
        if (myOverlayShown && myOverlayWindow)
        {
            setContext(myOverlayWindow, 0);
            myOverlayCurrent = 1;
        }
    }
    else if ((e & 3) == 3)
    {
        if (myOverlayCurrent && myOverlayWindow)
        {
            setContext(myOverlayWindow->getTarget(), 0);
            myOverlayCurrent = 0;
        }
    }
    else
    {
        int overlay = (p & 2) != 0;
        int want = overlay ? myOverlayPlane : 0;
        if (myDrawPlane != want && myCurrentWindow)
        {
            myCurrentWindow->setOverlayPlanes(overlay);
            setContext(myCurrentWindow, 1);
            myDrawPlane = short(want);
            myRGBA = myDrawPlane == 0;
        }
    }
}

void RE_OGLRender::showFullOverlay(short x, short y, short w, short h)
{
    if (!myOverlayWindow)
        createOverlayWindow();
    RE_Window *target = myCurrentWindow;
    if (target == myOverlayWindow)
        target = myOverlayWindow->getTarget();
    if (!(myOverlayShown && myOverlayX == x && myOverlayY == y &&
          myOverlayW == w && myOverlayH == h))
    {
        myOverlayShown = 1;
        myOverlayWindow->showOver(target, x, y, w, h);
        myOverlayX = x;
        myOverlayY = y;
        myOverlayW = w;
        myOverlayH = h;
    }
    if (!myOverlayCurrent)
    {
        setContext(myOverlayWindow, 0);
        myOverlayCurrent = 1;
    }
}

void RE_OGLRender::saveBackground(short x, short y, short w, short h)
{
    RE_TextBatch::flushPending();
    uint8_t top = myPlanes[myPlaneTop];
    if ((top & 3) == 3)
    {
        showFullOverlay(x, y, w, h);
        return;
    }
    if (myDrawPlane != 0 || w <= 0 || h <= 0)
        return;
    size_t need = size_t(w) * size_t(h) * 4;
    if (mySavedCapacity < need)
    {
        mySaved.resize(need);
        mySavedCapacity = need;
    }
    mySavedW = w;
    mySavedH = h;
    if (!SYSgetCurrentContext())
        return;
    // The pixels come from the buffer being drawn into: while a window is
    // drawn into its back buffer alone (and copied to the front after),
    // the front still shows the picture before this drawing began.
    const int fromBack = (myBufferMode & 2) && myDrawBuffer == 2 &&
                         !isBackUndefined();
    GLint align = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &align);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(fromBack ? GL_BACK : GL_FRONT);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, mySaved.data());
    glPixelStorei(GL_PACK_ALIGNMENT, align);
}

// The raster position at (x, y) of the window's pixels, also where that
// point lies left of or below the window: a position set outside the
// viewport is invalid and draws nothing, so it is set at the nearest point
// inside and moved from there, which keeps it valid and lets the drawing
// be cut at the window's edges. In the full overlay the viewport starts at
// the overlay's origin in the covered window's coordinates. A point on the
// viewport's left or bottom edge can still come out a rounding error
// outside it (the overlay's projection starts at its origin, not at 0):
// then the position is set at that pixel's centre and moved back by half
// a pixel.
void RE_OGLRender::placeRasterAt(short x, short y)
{
    GLint view[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, view);
    if (myOverlayCurrent)
    {
        view[0] += myOverlayX;
        view[1] += myOverlayY;
    }
    const int inX = x < view[0] ? view[0] : x;
    const int inY = y < view[1] ? view[1] : y;
    float moveX = float(x - inX), moveY = float(y - inY);
    glRasterPos2i(inX, inY);
    GLboolean valid = GL_TRUE;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (!valid)
    {
        glRasterPos2f(float(inX) + 0.5f, float(inY) + 0.5f);
        moveX -= 0.5f;
        moveY -= 0.5f;
    }
    if (moveX != 0.0f || moveY != 0.0f)
        glBitmap(0, 0, 0.0f, 0.0f, moveX, moveY, nullptr);
}

void RE_OGLRender::eraseOverlayArea(short x, short y, short w, short h)
{
    RE_TextBatch::flushPending();
    uint8_t top = myPlanes[myPlaneTop];
    if ((top & 3) == 3)
    {
        // The one overlay serves the pop-up that showed it last: erasing
        // another region (a pop-up it no longer shows) leaves it up.
        if (myOverlayShown && myOverlayWindow && myOverlayX == x &&
            myOverlayY == y && myOverlayW == w && myOverlayH == h)
        {
            myOverlayShown = 0;
            myOverlayWindow->hideOver();
            glClear(GL_COLOR_BUFFER_BIT);
            myServer->flush();
        }
        return;
    }
    if (myDrawPlane != 0)
    {
        ColorEntry &e = myColors[myColorDepth];
        if (myCurrentWindow)
            myCurrentWindow->getColorMapEntry(0, &e.r, &e.g, &e.b);
        e.a = 65535;
        e.index = 0;
        if (!myRGBA)
            glIndexs(0);
        else
            glColor3us(e.r, e.g, e.b);
        REforgetCurrentColor();
        glRects(x, y, short(x + w), short(y + h));
        return;
    }
    if (mySavedCapacity == 0 || w <= 0 || h <= 0 ||
        size_t(w) * size_t(h) * 4 > mySavedCapacity)
        return;
    // Put back in both buffers: the back one keeps the window's whole
    // picture, and a later copy of any part of it to the front must not
    // bring the covering pixels back.
    int prev = myDrawBuffer;
    if (myBufferMode & 2)
        forceDrawBuffer(3);
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DITHER);
    GLint align = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    placeRasterAt(x, y);
    glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, mySaved.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, align);
    glPopAttrib();
    myDither = glIsEnabled(GL_DITHER);
    if (myBufferMode & 2)
        forceDrawBuffer(prev);
}

void RE_OGLRender::readFrontBuffer(short x, short y, short w, short h,
                                   UT_Raster &r)
{
    RE_TextBatch::flushPending();
    uint8_t top = myPlanes[myPlaneTop];
    if ((top & 3) == 3)
    {
        showFullOverlay(x, y, w, h);
        return;
    }
    if (myDrawPlane != 0 || r.getXres() != w || r.getYres() != h ||
        r.getDepth() == 1)
        return;
    GLint align = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &align);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_FRONT);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, r.getPixels());
    glPixelStorei(GL_PACK_ALIGNMENT, align);
}

int RE_OGLRender::readDrawnPixels(short x, short y, short w, short h,
                                  void *rgba)
{
    RE_TextBatch::flushPending();
    if (!rgba || w <= 0 || h <= 0)
        return 0;
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    GLboolean doubled = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubled);
    // The shared pixel buffer of the off-screen windows has one buffer,
    // which nothing on screen covers.
    const RE_OGLPBuffer *pixels = RE_Window::getOffScreenBuffer();
    const int offScreen = myCurrentWindow && myCurrentWindow->getInfo().offScreen &&
                          pixels && SYSgetCurrentContext() == pixels->getContext();
    if (fbo == 0 && !doubled && !offScreen)
        return 0;
    // Errors left by earlier calls are not this read's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {
    }
    GLint align = 4;
    GLint readBuffer = GL_BACK;
    glGetIntegerv(GL_PACK_ALIGNMENT, &align);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(fbo ? GL_COLOR_ATTACHMENT0 : doubled ? GL_BACK : GL_FRONT);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glReadBuffer(GLenum(readBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, align);
    return glGetError() == GL_NO_ERROR;
}

void RE_OGLRender::hideFullOverlay()
{
    RE_TextBatch::flushPending();
    if (!myOverlayShown || !myOverlayWindow)
        return;
    myOverlayWindow->hide();
    if (SYSgetCurrentContext())
        glClear(GL_COLOR_BUFFER_BIT);
    myServer->flush();
    myOverlayShown = 0;
}

void RE_OGLRender::getFullOverlayOrigin(short *x, short *y) const
{
    if (x) *x = myOverlayX;
    if (y) *y = myOverlayY;
}

void RE_OGLRender::createOverlayWindow()
{
    if (myOverlayWindow)
        return;
    myOverlayWindow =
        new RE_OverlayWindow(this, myServer, REgetOverlayWindowInfo());
    myOverlayWindow->setVisual(getVisual(4));
    myOverlayWindow->updateSize(myScreenWidth, myScreenHeight);
}
