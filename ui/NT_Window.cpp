#include "ui/NT_Window.h"

#include <algorithm>
#include <vector>

#include "render/RE_Cursor.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "render/RE_Window.h"
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "util/UT_FrameCounter.h"

#include <typeinfo>

namespace {

// Open main windows of this binding.
int theNTOpenMainWindows = 0;
// Windows inside their drawing bracket (main thread only).
int theNTDrawingWindows = 0;
// The top-level windows whose native window is open, oldest first.
std::vector<NT_Window *> &openNativeWindows()
{
    static std::vector<NT_Window *> theWindows;
    return theWindows;
}

// Feels whose size follows their content: the layout fixes the window's
// size, and the native window is not sized by the user's frame.
const uint32_t theFixedSizeFlags =
    UI_FEEL_WIDTH_FOLLOWS | UI_FEEL_HEIGHT_FOLLOWS;

// Stores a record that the window procedure made in the input thread's
// ring, naming the native window.
void queueWindowRecord(int type, SYS_WindowId window, int x, int y)
{
    UI_GeneratorThread *t =
        dynamic_cast<UI_GeneratorThread *>(REgetWindowThread());
    if (!t)
        return;
    UI_DeviceState s;
    s.window = window;
    s.x = int16_t(x);
    s.y = int16_t(y);
    t->queueWindowEvent(type, s);
}

} // namespace

void NTresetWindowState()
{
    theNTOpenMainWindows = 0;
    theNTDrawingWindows = 0;
}

int NT_Window::getOpenMainCount() { return theNTOpenMainWindows; }

int NT_Window::isDrawInProgress() { return theNTDrawingWindows > 0; }

// --- the render window and its procedure

NT_RenderWindow::NT_RenderWindow(RE_Server *server, const RE_WindowInfo &info)
    : RE_Window(server, info)
{
}

// Closed here, while the procedure is still this class's: closing takes
// the window out of the registry, so the input thread no longer calls it.
NT_RenderWindow::~NT_RenderWindow() { close(); }

int NT_RenderWindow::takeMove(int *x, int *y)
{
    if (!myMoved.exchange(0))
        return 0;
    *x = myMoveX;
    *y = myMoveY;
    return 1;
}

int NT_RenderWindow::windowProc(const SYS_InputEvent &e)
{
    switch (e.kind)
    {
    case SYS_EV_EXPOSE:
        queueWindowRecord(UI_REDRAW, e.window, 0, 0);
        break;
    case SYS_EV_CONFIGURE:
    {
        int x, y;
        configuredPlace(e, &x, &y);
        int sized = e.width != mySeen[2] || e.height != mySeen[3];
        int moved = x != mySeen[0] || y != mySeen[1];
        mySeen[0] = x;
        mySeen[1] = y;
        mySeen[2] = e.width;
        mySeen[3] = e.height;
        if (sized)
            queueWindowRecord(UI_RESIZE, e.window, e.width, e.height);
        if (sized || moved)
        {
            if (!getParentWindow())
            {
                myMoveX = x + getBorder(0);
                myMoveY = y + getBorder(1);
                myMoved = 1;
            }
            queueWindowRecord(UI_FOCUS_OFF, e.window, 0, 0);
        }
        break;
    }
    default:
        break;
    }
    return RE_Window::windowProc(e);
}

// --- the window

NT_Window::NT_Window(const char *title)
    : myTitle(title ? title : ""), myDrawDepth(0), myOuterWindow(nullptr),
      myCountedMain(false)
{
}

NT_Window::NT_Window(const RE_WindowInfo &info)
    : myInfo(info), myTitle(info.title ? info.title : ""), myDrawDepth(0),
      myOuterWindow(nullptr), myCountedMain(false)
{
    // The description's tenth word (the first reserved one, set by
    // default) turns the y of input records upward.
    setYUp(info.reserved1 != 0);
}

NT_Window::~NT_Window()
{
    // A window that goes inside its drawing bracket draws no more.
    if (myDrawDepth > 0)
        theNTDrawingWindows--;
    flags().set(UI_FEEL_MAIN_WINDOW, 0);
    doClose();
    closeNative();
}

void NT_Window::closeNative()
{
    if (myCountedMain)
    {
        theNTOpenMainWindows--;
        myCountedMain = false;
    }
    auto &open = openNativeWindows();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    if (!myWindow)
        return;
    UI_Manager::removeListener(this);
    if (UI_Queue *q = getQueue())
        q->purgeWindow(getNativeWindow());
    myWindow->close();
    myWindow.reset();
    setNative(0);
}

NT_Window *NT_Window::parentWindow()
{
    return dynamic_cast<NT_Window *>(topWindow());
}

int NTwindowScreenBottom(UI_Feel *window)
{
    if (dynamic_cast<NT_Window *>(window))
        return window->getY();
    return UIscreenHeight(window->getRenderer()) - window->getHeight() -
           window->getY();
}

void NT_Window::originInParent(int *x, int *y)
{
    *x = getX();
    *y = getY();
    UI_Window *top = topWindow();
    for (UI_Feel *f = getParentFeel(); f && f != top; f = f->getParentFeel())
    {
        *x += f->getX();
        *y += f->getY();
    }
}

void NT_Window::nativeTopLeft(int *x, int *y)
{
    NT_Window *p = parentWindow();
    if (p && p->getRenderWindow())
    {
        originInParent(x, y);
        *y = p->getHeight() - (*y + getHeight());
        return;
    }
    *x = getX();
    *y = UIscreenHeight(getRenderer()) - (getY() + getHeight());
}

std::unique_ptr<NT_RenderWindow>
NT_Window::makeRenderWindow(const RE_WindowInfo &base)
{
    RE_OGLRender *r = getRenderer();
    RE_WindowInfo info(base);
    info.setTitle(myTitle.c_str());
    info.setSecondName(*getIconName() ? getIconName() : nullptr);
    // The overlay type draws into the overlay layer of its window.
    info.windowType = getType() == UI_WINDOW_OVERLAY_TYPE ? 1 : 0;
    std::unique_ptr<NT_RenderWindow> w(
        new NT_RenderWindow(r->getServer(), info));
    NT_Window *p = parentWindow();
    if (p && p->getRenderWindow())
        w->setParent(p->getRenderWindow());
    updatePixelRect();
    int fixed = flags().isSet(theFixedSizeFlags);
    if (getWidth() > 0 && getHeight() > 0)
    {
        w->setSize(getWidth(), getHeight());
        noteNativeSizeAsked(getWidth(), getHeight());
        if (fixed)
        {
            w->setMinSize(getWidth(), getHeight());
            w->setMaxSize(getWidth(), getHeight());
        }
    }
    int x, y;
    nativeTopLeft(&x, &y);
    w->setPosition(x, y);
    if (!p && !fixed && getMinimumWidth() > 0 && getMinimumHeight() > 0)
    {
        float ppu = float(UIpixelsPerUnit(r));
        w->setMinSize(UIroundPixels(getMinimumWidth() * ppu),
                      UIroundPixels(getMinimumHeight() * ppu));
    }
    return w;
}

void NT_Window::doOpen()
{
    RE_OGLRender *r = getRenderer();
    bool opened = false;
    if (!myWindow && r && r->getServer())
    {
        std::unique_ptr<NT_RenderWindow> w = makeRenderWindow(myInfo);
        UI_NativeWindow id = w->open();
        if (!id)
            UI_Manager::errorMessage(getManager(), UI_MESSAGE_ERROR,
                                     "%s::doOpen(\"%s\") failed.\n",
                                     className(), myTitle.c_str());
        else
        {
            myWindow = std::move(w);
            setNative(id);
            if (!parentWindow())
                openNativeWindows().push_back(this);
            int wantW = getWidth(), wantH = getHeight();
            updateFromNative();
            UI_Manager::addListener(this);
            if (flags().isSet(UI_FEEL_MAIN_WINDOW) && !myCountedMain)
            {
                theNTOpenMainWindows++;
                myCountedMain = true;
            }
            if ((getWidth() != wantW || getHeight() != wantH) &&
                flags().isSet(theFixedSizeFlags))
            {
                setLayoutValid(0);
                layout(r);
                updateFromNative();
            }
            opened = true;
        }
    }
    UI_Window::doOpen();
    // The whole window is owed once it is open: opening clears the count
    // of redraws owed, so the request is counted after it. Feels that
    // asked to be drawn alone before then see the window's redraw coming
    // and wait for it instead of drawing twice.
    if (opened)
        requestRedraw(UI_REDRAW_QUEUE);
}

void NT_Window::doClose()
{
    if (!isOpen() || flags().isSet(UI_FEEL_MAIN_WINDOW))
        return;
    UI_Window::doClose();
    closeNative();
}

void NT_Window::handleEvent(UI_Event *event)
{
    int x, y;
    if (myWindow && myWindow->takeMove(&x, &y))
        setPixelRect(x, UIscreenHeight(getRenderer()) - (y + getHeight()),
                     getWidth(), getHeight());
    UI_Window::handleEvent(event);
}

void NT_Window::setTitle(const char *title)
{
    myTitle = title ? title : "";
    if (myWindow)
        myWindow->setTitle(myTitle.c_str());
}

void NT_Window::setIconName(const char *name)
{
    UI_Window::setIconName(name);
    if (myWindow)
        myWindow->setNames(myTitle.c_str(), getIconName());
}

void NT_Window::raise()
{
    if (myWindow)
        myWindow->raise();
}

void NT_Window::setAlwaysOnTop(int on)
{
    myInfo.alwaysOnTop = on ? 1 : 0;
    if (myWindow)
        myWindow->setAlwaysOnTop(myInfo.alwaysOnTop);
}

void NT_Window::raiseOthersAbove()
{
    // A copy: raising runs no code that opens or closes windows, but the
    // list must not be walked while it could change.
    const std::vector<NT_Window *> open = openNativeWindows();
    for (NT_Window *w : open)
        if (w != this && w->isOpen() && w->myWindow)
            w->myWindow->restack();
}

void NT_Window::lower()
{
    if (myWindow)
        myWindow->lower();
}

void NT_Window::makeCurrent()
{
    if (RE_OGLRender *r = getRenderer())
        r->setContext(myWindow.get(), 1);
}

void NT_Window::forgetCurrent()
{
    RE_OGLRender *r = getRenderer();
    if (r && myWindow && r->getCurrentWindow() == myWindow.get())
        r->setContext(nullptr);
}

void NT_Window::setFollowPointer(int on) { UIsetPointerLock(!on); }

void NT_Window::setFollowPointer(int on, int) { setFollowPointer(on); }

void NT_Window::showCursor(RE_Cursor *c)
{
    if (myWindow)
        myWindow->setCursor(c ? c->getHandle() : 0);
}

void NT_Window::placeNative()
{
    updatePixelRect();
    if (!myWindow || !isOpen() || getWidth() <= 0 || getHeight() <= 0)
        return;
    int x, y;
    nativeTopLeft(&x, &y);
    int cw = 0, ch = 0;
    myWindow->getGeometry(nullptr, nullptr, &cw, &ch);
    if (cw == getWidth() && ch == getHeight())
        myWindow->setPosition(x, y);
    else
    {
        // A window whose size follows its content keeps the user from
        // sizing it at its new size as at the old.
        if (!parentWindow() && flags().isSet(theFixedSizeFlags))
        {
            myWindow->setMinSize(getWidth(), getHeight());
            myWindow->setMaxSize(getWidth(), getHeight());
        }
        myWindow->setGeometry(x, y, getWidth(), getHeight());
        noteNativeSizeAsked(getWidth(), getHeight());
        if (!parentWindow() && !flags().isSet(theFixedSizeFlags))
        {
            int wa[4];
            REgetWorkArea(wa);
            myWindow->setMaxSize(wa[2] - wa[0], wa[3] - wa[1]);
        }
    }
    setWindowFlag(UI_WINDOW_PLACEMENT_PENDING, 0);
}

int NT_Window::getNativePosition(int *x, int *y)
{
    if (!myWindow)
        return 0;
    myWindow->getGeometry(x, y, nullptr, nullptr);
    return 1;
}

int NT_Window::getNativeSize(int *w, int *h)
{
    if (!myWindow)
        return 0;
    myWindow->getGeometry(nullptr, nullptr, w, h);
    return 1;
}

void NT_Window::updateFromNative()
{
    if (!myWindow)
        return;
    int x, y, w, h;
    myWindow->getGeometry(&x, &y, &w, &h);
    if (myWindow->getParentWindow())
        setPixelRect(getX(), getY(), w, h);
    else
        setPixelRect(x, UIscreenHeight(getRenderer()) - (y + h), w, h);
}

void NT_Window::setType(int type)
{
    RE_OGLRender *r = getRenderer();
    if (!myWindow || !r || !r->getServer())
    {
        UI_Window::setType(type);
        return;
    }
    UI_Window::setType(type);
    RE_WindowInfo info(myWindow->getInfo());
    info.visualType = r->resolveVisualType(type);
    std::unique_ptr<NT_RenderWindow> fresh = makeRenderWindow(info);
    UI_NativeWindow id = fresh->open();
    if (!id)
    {
        UI_Manager::errorMessage(getManager(), UI_MESSAGE_ERROR,
                                 "%s::doOpen(\"%s\") failed.\n", className(),
                                 myTitle.c_str());
        return;
    }
    // The children hang on the new native window before the old one goes.
    for (UI_Window *c : getChildWindows())
        if (NT_Window *nc = dynamic_cast<NT_Window *>(c))
            if (nc->myWindow)
            {
                nc->myWindow->setParent(fresh.get());
                nc->placeNative();
            }
    fresh->takeMainFrom(myWindow.get());
    UI_NativeWindow old = getNativeWindow();
    myWindow->close();
    if (UI_Queue *q = getQueue())
        q->purgeWindow(old);
    myWindow = std::move(fresh);
    setNative(id);
    makeCurrent();
    for (UI_Window *c : getChildWindows())
        c->setType(type);
    requestRedraw(UI_REDRAW_QUEUE);
}

// --- drawing

int NT_Window::beginDrawing(RE_OGLRender *r, int *x, int *y)
{
    if (!myWindow || !r)
        return 0;
    if (myDrawDepth++ == 0)
    {
        theNTDrawingWindows++;
        myOuterWindow = r->getCurrentWindow();
        r->setContext(myWindow.get(), 1);
        r->pushViewport();
        r->pushMatrix(1);
        r->applyViewport(0, short(getWidth() - 1), 0, short(getHeight() - 1));
        r->ortho2D(0, float(getWidth()), 0, float(getHeight()));
    }
    *x = 0;
    *y = 0;
    return 1;
}

void NT_Window::endDrawing(RE_OGLRender *r)
{
    if (myDrawDepth <= 0 || --myDrawDepth > 0)
        return;
    theNTDrawingWindows--;
    if (!r)
        return;
    r->flush(0);
    r->popMatrix(1);
    r->popViewport();
    // The window drawn around this one gets its context back; with none,
    // this window stays current for whoever reads its pixels next.
    if (myOuterWindow && myOuterWindow != myWindow.get())
        r->setContext(myOuterWindow, 1);
    myOuterWindow = nullptr;
}

// Drawn inside its own context or not, the window draws as a feel does.
int NT_Window::drawsPlainly() const { return typeid(*this) == typeid(NT_Window); }

void NT_Window::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen())
        return;
    if (myDrawDepth == 0 && parentWindow())
    {
        int ox = 0, oy = 0;
        if (!beginDrawing(r, &ox, &oy))
            return;
        UI_Window::draw(r, ox, oy);
        endDrawing(r);
        return;
    }
    UI_Window::draw(r, x, y);
}

int NT_Window::beginPick(RE_OGLRender *r, unsigned *buffer, int words, int x,
                         int y, int side)
{
    if (!myWindow || !r)
        return 0;
    r->beginPick(buffer, words, short(x), short(y), short(side), short(side));
    r->ortho2D(0, float(getWidth()), 0, float(getHeight()));
    return 1;
}

int NT_Window::endPick(RE_OGLRender *r, unsigned *buffer)
{
    return r && r->isPicking() ? r->endPick(buffer) : 0;
}

void NT_Window::redrawNow()
{
    if (getWindowFlags() & UI_WINDOW_PLACEMENT_PENDING)
    {
        setWindowFlag(UI_WINDOW_REDRAW_OWED, 1);
        return;
    }
    RE_OGLRender *r = getRenderer();
    if (!isOpen() || !myWindow || !r)
        return;
    UT_FrameScope frameDraw(UT_FRAME_DRAW, 1);
    // A size given to the window (its placement) leaves the layout to be
    // redone as well as a native size change does. The layout runs before
    // drawing begins: laying out may itself use the renderer.
    int w = getWidth(), h = getHeight();
    updateFromNative();
    if (w != getWidth() || h != getHeight() ||
        !flags().isSet(UI_FEEL_LAYOUT_VALID))
    {
        setLayoutValid(0);
        layout(r);
    }
    int x = 0, y = 0;
    if (!beginDrawing(r, &x, &y))
        return;
    // A window that draws into both buffers is drawn into the back one
    // and copied to the front once: every pixel is filled once instead of
    // twice, and the screen never shows a picture half drawn. What is
    // drawn over the window (a help popup, an open menu) saves and puts
    // back its pixels in the buffer drawn into (RE_OGLRender::
    // saveBackground), so the copy carries nothing stale. A swap is not
    // used for it even where swaps copy the back buffer: the front buffer
    // read back afterwards (readFrontBuffer, copyToBack) would still hold
    // what the last copy put there under Mesa's software driver.
    const int both = (r->getBufferMode() & 2) && r->getDrawBuffer() == 3;
    if (both)
        r->setDrawBuffer(2);
    // The strings of the whole window go to the render together.
    r->beginTextBatch();
    draw(r, x, y);
    r->endTextBatch();
    if (both)
    {
        r->copyToFront(short(x), short(y), short(getWidth()),
                       short(getHeight()));
        r->setDrawBuffer(3);
    }
    // Drawn whole: both buffers are in step again after a swap.
    if (r->getDrawBuffer() == 3)
        r->setBackUndefined(0);
    endDrawing(r);
    // Start-up work that waited for the first frame may run now.
    if (UI_Queue *q = getQueue())
        q->firstFrameDrawn();
}
