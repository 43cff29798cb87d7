// Native render windows with their GL contexts. Native windows are made,
// destroyed and activated on the input thread when one runs (through the
// window-request hook below), else directly; everything else runs on the
// main thread.
#pragma once

#include "sys/SYS_Display.h"
#include "sys/SYS_EmbedWindow.h"

#include <atomic>
#include <memory>
#include <mutex>

class RE_Server;
class RE_Visual;
class RE_OGLRender;

class RE_WindowInfo
{
public:
    RE_WindowInfo();
    RE_WindowInfo(const RE_WindowInfo &o);
    ~RE_WindowInfo();
    RE_WindowInfo &operator=(const RE_WindowInfo &o);

    void setTitle(const char *t);
    void setSecondName(const char *t);
    const char *getTitle() const { return title; }

    char *title;
    char *secondName;
    int visualType;
    int framed;
    int sizable;
    int offScreen;
    int alpha;
    int child;
    int alwaysOnTop;
    // Shown without taking the keyboard from the window that has it.
    int noFocus;
    int reserved1;
    int reserved2;
    int windowType; // 0 normal, 1 overlay layer, 2 full-screen overlay
    int reserved3;
};

// The thread that owns native windows; null while none runs.
class RE_WindowThread
{
public:
    virtual ~RE_WindowThread() {}
    // Creates the window on the owning thread and waits for its id (0 when
    // the creation failed).
    virtual SYS_WindowId requestCreate(const SYS_WindowRequest &r) = 0;
    virtual void requestDestroy(SYS_WindowId w) = 0;
    virtual void requestActivate(SYS_WindowId w) = 0;
    // Runs a small job on the owning thread without waiting.
    virtual SYS_Display *getDisplay() = 0;
};
void REsetWindowThread(RE_WindowThread *t);
RE_WindowThread *REgetWindowThread();

class RE_OGLPBuffer;

class RE_Window
{
public:
    RE_Window(RE_Server *server, const RE_WindowInfo &info);
    virtual ~RE_Window();
    RE_Window(const RE_Window &) = delete;
    RE_Window &operator=(const RE_Window &) = delete;

    virtual void setMaxSize(int w, int h);
    virtual void setMinSize(int w, int h);
    // The title and the second name (the icon name the window manager
    // shows), kept in the description and given to an open native window.
    virtual void setNames(const char *title, const char *secondName);
    virtual void setVisual(RE_Visual *v) { myVisual = v; }
    virtual void setTitle(const char *text);
    virtual void setIcon(const char *) {}
    virtual void setParent(RE_Window *parent);
    virtual void setPosition(int x, int y, int flag = 0);
    virtual void setSize(int w, int h, int flag = 0);
    virtual void updateSize(int w, int h);
    virtual void setGeometry(int x, int y, int w, int h);
    virtual int getX() const;
    virtual int getY() const;
    virtual int getWidth() const;
    virtual int getHeight() const;
    virtual void lower();
    virtual void raise();
    // Brings the window to the top of the stack without giving it the
    // keyboard.
    void restack();
    // Maps the window again (after it was hidden) and raises it.
    void show();
    virtual int makeCurrent(int usePlanes, int ignored);
    // The pixel buffer all off-screen windows draw into (null while none
    // exists), and the number of off-screen windows that use it.
    static RE_OGLPBuffer *getOffScreenBuffer();
    static int getOffScreenWindowCount();
    // Off-screen windows give the drawing context back (the one current
    // before their pixel buffer was made current); others do nothing.
    virtual void release();
    virtual int setSwapOverlay(int on);
    virtual void getGeometry(int *x, int *y, int *w, int *h);
    virtual SYS_WindowId open();
    virtual void close();
    virtual void setAlwaysOnTop(int on);
    virtual int nearestIndex(unsigned r, unsigned g, unsigned b);
    virtual int getColorMapEntry(int index, unsigned short *r,
                                 unsigned short *g, unsigned short *b);
    virtual int setColorMapEntry(int index, int r, int g, int b);
    virtual SYS_WindowId getDC() const { return myWindow; }
    virtual SYS_WindowId getLayerDC() const { return myWindow; }
    virtual SYS_WindowId getBitmapDC() const { return 0; }
    virtual int isOverlayWindow() const { return myInfo.windowType == 2; }
    virtual int makeCurrentDC(SYS_WindowId dc, SYS_GLContext ctx);
    // Binds the native window with its context (the overlay plane's with
    // usePlanes), off-screen or not.
    int makeWindowCurrent(int usePlanes, int ignored);

    void updateRect();
    // Where a configure event of the window puts the rectangle's top-left
    // corner: on the screen for a window made on the screen's root (a
    // desktop's frame around it moves it on the screen while its place in
    // the frame stays), else in its native parent (another render window,
    // or the host's window, which is the screen of a hosted player).
    void configuredPlace(const SYS_InputEvent &e, int *x, int *y) const;
    // A window made to replace old (a new visual for the same window)
    // becomes the main window when old was it.
    void takeMainFrom(const RE_Window *old);
    const RE_WindowInfo &getInfo() const { return myInfo; }
    RE_WindowInfo &getInfo() { return myInfo; }
    RE_Visual *getVisual() const { return myVisual; }
    SYS_WindowId getNativeWindow() const { return myWindow; }
    int isHandle(SYS_WindowId w) const
    {
        return w && (w == myWindow || w == myWindow2);
    }
    int getOverlayPlanes() const { return myOverlayPlanes; }
    void setOverlayPlanes(int on) { myOverlayPlanes = on; }
    RE_Window *getParentWindow() const { return myParent; }
    int getBorder(int i) const { return myBorders[i]; }
    int getSwapOverlay() const { return mySwapOverlay; }
    // Set by a swap: the back buffer's content is undefined since. Cleared
    // once the back buffer holds the whole window's picture again.
    int isBackUndefined() const { return myBackUndefined; }
    void setBackUndefined(int on) { myBackUndefined = on; }
    SYS_CursorId getCursor() const { return myCursor; }
    // The cursor shown over the window (0: its own none, which shows the
    // arrow on the screen, the enclosing window's cursor in a child).
    void setCursor(SYS_CursorId c);
    int getMinTrack(int i) const { return myMinTrack[i]; }
    int getMaxTrack(int i) const { return myMaxTrack[i]; }
    // The note shown in the window when it got no GL format, else null.
    const SYS_NoteWindow *getNote() const { return myNote.get(); }
    // The buffer mode of the window: 4 while its overlay planes are
    // selected or it has no visual, else its visual's type.
    int getBufferMode() const;

    // The window procedure: what the input thread does with a platform
    // event for this window before input translation. Answers 1 when the
    // event was used up here. A toolkit puts its own procedure in front by
    // overriding it and passing every event on to this one.
    virtual int windowProc(const SYS_InputEvent &e);

protected:
    // The window's rectangle (left, top, right, bottom). The input thread
    // stores it from configure events while the main thread reads and
    // moves it, so it is read and written whole, under its lock.
    void setRect(int left, int top, int right, int bottom);
    void getRect(int rect[4]) const;

    RE_WindowInfo myInfo;
    RE_Visual *myVisual;
    SYS_WindowId myWindow;
    SYS_WindowId myWindow2;
    int myOverlayPlanes;
    RE_Window *myParent;
    short myBorders[4];
    RE_Server *myServer;
    int mySwapOverlay;
    int myBackUndefined = 0;
    int myMinTrack[2];
    int myMaxTrack[2];
    SYS_CursorId myCursor;
    long myExStyle;
    int myOpenedOnce;
    // The window's own GL context, sharing lists and textures with its
    // visual's (the first window's is the visual's main context): the
    // software renderer keeps a context's front buffer for one window only,
    // so windows that took turns with one context lost their front content
    // to the other's drawing.
    SYS_GLContext myOwnContext = nullptr;
    // The context the window's layer is drawn with once a window draws
    // with the visual's main context (which is the layer context too).
    SYS_GLContext myLayerContext = nullptr;

private:
    // Defines the shown cursor on the native window (see setCursor).
    void showCursor();

    // The native window's rectangle as the rectangle keeps it (see
    // updateRect); 0 when the server gives none.
    int readNativeRect(int rect[4]) const;

    // Says on the error stream, and in the window itself unless it is off
    // the screen, that it cannot be drawn: no GL format suits it.
    void reportNoFormat();

    struct NoteCloser
    {
        void operator()(SYS_NoteWindow *n) const;
    };
    // The note covering a window that got no GL format.
    std::unique_ptr<SYS_NoteWindow, NoteCloser> myNote;

    // An ordinary top-level window: framed or sizable, not an off-screen,
    // pop-up or overlay window and not inside another.
    int isOrdinaryTopLevel() const;
    // Raises the open windows that stay on top above this one, which the
    // server has just mapped or raised over them.
    void keepTopmostAbove();
    // Hands the minimum and maximum track sizes to the open native window.
    void applyTrackSizes();

    mutable std::mutex myRectLock;
    int myRect[4]; // left, top, right, bottom
    // 1 while the window is in the list of open ordinary top-level windows.
    int myListedTopLevel = 0;
    // 1 while the native window is a window of the screen's root, not
    // inside another native window. Set on the main thread, read by the
    // input thread's window procedure.
    std::atomic<int> myOnRoot{0};
};

SYS_WindowId REgetMainWindowHandle();
SYS_WindowId REgetPluginHostWindow();
void REsetPluginPlayerWindow(SYS_WindowId w);
int REgetPluginBgColor(float rgb[3]);
// Parses a colour text of the plug-in block (a pure function): "#RRGGBB"
// or three decimal numbers. 1 when it gave a colour.
int REparsePluginColor(const char *text, float rgb[3]);
// The plug-in block given to the render (null when not embedded).
void REsetPluginBlock(void *block);
void *REgetPluginBlock();
