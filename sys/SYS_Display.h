// Platform layer: the X server. Connections, screen metrics, GLX pixel
// formats and contexts, native windows, input events, cursors, display
// modes and a wake-up descriptor for threads that wait on a connection.
//
// Two connections are used by the program: the input thread owns one for
// its windows and events, the main thread one for GL. Xlib is put into
// thread-safe mode before the first connection is opened.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

typedef unsigned long SYS_WindowId;
typedef unsigned long SYS_CursorId;
typedef void *SYS_GLContext;
struct SYS_Display;

// Opens a connection to the server named by DISPLAY; null when there is
// none. The first call puts Xlib into thread-safe mode.
SYS_Display *SYSopenDisplay();
void SYScloseDisplay(SYS_Display *d);
int SYSdisplayFd(SYS_Display *d);
void SYSflushDisplay(SYS_Display *d);
void SYSsyncDisplay(SYS_Display *d);

struct SYS_ScreenInfo
{
    int depth;
    int width, height;     // pixels
    int widthMM, heightMM; // physical size
    int workX, workY, workWidth, workHeight;
};
int SYSgetScreenInfo(SYS_Display *d, SYS_ScreenInfo *out);

// Pixel formats: one record per GLX frame-buffer configuration that can be
// drawn with GL, numbered from 1.
struct SYS_PixelFormat
{
    int id;
    int colorBits;
    int alphaBits;
    int depthBits;
    int rgba;
    int doubleBuffer;
    int overlay;  // overlay or underlay planes (never on Mesa)
    int bitmap;   // can draw into an off-screen pixmap
    int window;   // can draw into a window
    int generic;  // software renderer
    unsigned long visualId;
};
int SYSlistPixelFormats(SYS_Display *d, std::vector<SYS_PixelFormat> &out);
// The one format of that id (as SYSlistPixelFormats lists it): 1, or 0
// when there is none. A server may offer hundreds of formats, each
// attribute a call: asking for one reads its attributes alone.
int SYSgetPixelFormat(SYS_Display *d, int id, SYS_PixelFormat &out);
// Starts reading the display's pixel formats on a thread of their own:
// the first read loads the GL driver, which takes long, and the caller
// goes on meanwhile. Whoever asks for the formats first waits for it. The
// thread is detached: a process that quits before it is done leaves no
// thread to join.
void SYSprefetchPixelFormats(SYS_Display *d);
// Waits for the prefetch thread to end (nothing when none was started or
// it was waited for already). Closing the display does it too.
void SYSendPrefetch(SYS_Display *d);
// The server's own choice for a request, or 0.
int SYSchoosePixelFormat(SYS_Display *d, int rgba, int doubleBuffer,
                         int bitmap, int colorBits, int alpha, int depth);
// A compatibility-profile context for a format (null on failure); it shares
// display lists with share when that is given.
SYS_GLContext SYScreateGLContext(SYS_Display *d, int formatId,
                                 SYS_GLContext share);
void SYSdestroyGLContext(SYS_Display *d, SYS_GLContext c);
// Binds c to the window on this thread; a null context releases. 1 on
// success.
int SYSmakeCurrent(SYS_Display *d, SYS_WindowId w, SYS_GLContext c);
SYS_GLContext SYSgetCurrentContext();
SYS_WindowId SYSgetCurrentDrawable();
void SYSswapBuffers(SYS_Display *d, SYS_WindowId w);
void *SYSgetGLProcAddress(const char *name);
// Copies every attribute group of one context into another.
int SYScopyContext(SYS_Display *d, SYS_GLContext from, SYS_GLContext to);

// GLX pixel buffers: off-screen drawables of their own size that a GL
// context can be made current on (SYSmakeCurrent with the buffer's id).
typedef unsigned long SYS_PbufferId;
// The server's GLX extension string for the display's screen, or null.
const char *SYSglxExtensions(SYS_Display *d);
// 1 when the display speaks GLX 1.3 or later (frame-buffer configurations
// and pixel buffers are core there).
int SYShasGLX13(SYS_Display *d);
// Chooses an RGBA, single-buffered format with at least the given bits
// that can draw into pixel buffers (drawToPbuffer not 0) or not: 1 and
// *formatId (a format of SYSlistPixelFormats) when one is found, 0 when
// none is, -1 when the query itself failed.
int SYSchoosePbufferFormat(SYS_Display *d, int colorBits, int alphaBits,
                           int depthBits, int drawToPbuffer, int *formatId);
// A pixel buffer of that format and size, or 0. Errors the server
// reports for the request (a size it cannot hold) answer 0.
SYS_PbufferId SYScreatePbuffer(SYS_Display *d, int formatId, int width,
                               int height);
void SYSdestroyPbuffer(SYS_Display *d, SYS_PbufferId b);
// 1 when the context current on this thread was made current through
// this connection (contexts share lists only within one connection).
int SYScurrentContextIsOn(SYS_Display *d);
// Like SYScreateGLContext, but an error the server reports for the
// request (a share context it cannot share with) answers null too.
SYS_GLContext SYScreateGLContextChecked(SYS_Display *d, int formatId,
                                        SYS_GLContext share);

// Windows.
struct SYS_WindowRequest
{
    unsigned long visualId; // 0: the default visual
    int x, y, width, height;
    SYS_WindowId parent;    // 0: a top-level window
    SYS_WindowId owner;     // a top-level window that owns this one, or 0
    const char *title;
    const char *iconName;   // shown where the window manager shows icons, or null
    int framed;             // decorated by the window manager
    int popup;              // no decoration
    int overrideRedirect;   // placed by the program alone (overlays)
    int visible;
    int noFocus;            // the window manager gives it no focus when mapped
};
SYS_WindowId SYScreateWindow(SYS_Display *d, const SYS_WindowRequest &r);
void SYSdestroyWindow(SYS_Display *d, SYS_WindowId w);
void SYSactivateWindow(SYS_Display *d, SYS_WindowId w);
void SYSshowWindow(SYS_Display *d, SYS_WindowId w, int show);
void SYSmoveWindow(SYS_Display *d, SYS_WindowId w, int x, int y);
void SYSresizeWindow(SYS_Display *d, SYS_WindowId w, int width, int height);
// The smallest and largest sizes the user may give a top-level window by
// dragging its frame (what the window manager reads from its size hints);
// a size of 0 sets no limit.
void SYSsetWindowSizeLimits(SYS_Display *d, SYS_WindowId w, int minWidth,
                            int minHeight, int maxWidth, int maxHeight);
void SYSsetWindowTitle(SYS_Display *d, SYS_WindowId w, const char *title);
void SYSsetWindowIconName(SYS_Display *d, SYS_WindowId w, const char *name);
void SYSreparentWindow(SYS_Display *d, SYS_WindowId w, SYS_WindowId parent,
                       int x, int y);
void SYSraiseWindow(SYS_Display *d, SYS_WindowId w);
void SYSlowerWindow(SYS_Display *d, SYS_WindowId w);
void SYSsetAlwaysOnTop(SYS_Display *d, SYS_WindowId w, int on);
// Position of the window in its parent (or the screen for top-level ones)
// and its size. 1 on success.
int SYSgetWindowGeometry(SYS_Display *d, SYS_WindowId w, int *x, int *y,
                         int *width, int *height);
int SYStranslatePoint(SYS_Display *d, SYS_WindowId from, SYS_WindowId to,
                      int x, int y, int *outX, int *outY);
SYS_WindowId SYSwindowAtPoint(SYS_Display *d, int rootX, int rootY);
// Pointer in the window's client coordinates and in screen coordinates.
int SYSqueryPointer(SYS_Display *d, SYS_WindowId w, int *x, int *y,
                    int *rootX, int *rootY);
void SYSwarpPointer(SYS_Display *d, int rootX, int rootY);
void SYSgrabPointer(SYS_Display *d, SYS_WindowId w, int grab);
// Left Alt, right Alt, left Ctrl, right Ctrl, left Shift, right Shift.
void SYSqueryModifierKeys(SYS_Display *d, int down[6]);
void SYSsetDetectableAutoRepeat(SYS_Display *d);

// Cursors: a 32-bit-wide monochrome image (rows top first, leftmost pixel
// in the most significant bit of the first byte).
SYS_CursorId SYScreateBitmapCursor(SYS_Display *d, const unsigned char *bits,
                                   int size, int hotX, int hotY);
// "busy", "interruptable" or "iris"; 0 for other names.
SYS_CursorId SYSsystemCursor(SYS_Display *d, const char *name);
void SYSfreeCursor(SYS_Display *d, SYS_CursorId c);
void SYSsetWindowCursor(SYS_Display *d, SYS_WindowId w, SYS_CursorId c);

// Display modes (resolutions) through the RandR extension.
struct SYS_DisplayMode
{
    int width, height, depth;
};
int SYSlistDisplayModes(SYS_Display *d, std::vector<SYS_DisplayMode> &out);
// The monitors of the screen as the RandR extension lists its active
// ones, in screen pixels: the primary one first, then the others from left
// to right and top to bottom. Answers the count; 0 when the server has no
// RandR 1.5 monitors.
struct SYS_MonitorRect
{
    int x, y, width, height;
};
int SYSlistMonitors(SYS_Display *d, std::vector<SYS_MonitorRect> &out);
// Changes the screen size; 0 with both sizes restores the start-up mode.
// Answers 1 on success, 0 when the server cannot change it.
int SYSsetDisplayMode(SYS_Display *d, int width, int height);

// Events.
enum
{
    SYS_EV_NONE = 0,
    SYS_EV_MOTION,
    SYS_EV_BUTTON_DOWN,
    SYS_EV_BUTTON_UP,
    SYS_EV_KEY_DOWN,
    SYS_EV_KEY_UP,
    SYS_EV_ENTER,
    SYS_EV_LEAVE,
    SYS_EV_CONFIGURE,
    SYS_EV_EXPOSE,
    SYS_EV_CLOSE,          // the window manager asks to close
    SYS_EV_QUIT_MESSAGE,   // the embedding host asks the player to quit
    SYS_EV_CLIENT,         // another client message
    SYS_EV_SELECTION_REQUEST,
    SYS_EV_SELECTION_CLEAR,
    SYS_EV_SELECTION_NOTIFY, // a requested conversion of a selection came
    SYS_EV_WORKAREA,       // the desktop's work area changed
    SYS_EV_MAP,            // shown again (restored from an icon)
    SYS_EV_UNMAP,          // hidden (iconified)
    SYS_EV_TABLET,         // a pen packet was queued (SYS_Tablet.h)
    SYS_EV_OTHER
};

// Keys that the toolkit names, as the layer reports them.
enum
{
    SYS_KEY_NONE = 0,
    SYS_KEY_CHAR,   // a key producing a character (see text)
    SYS_KEY_SHIFT_L, SYS_KEY_SHIFT_R, SYS_KEY_CTRL_L, SYS_KEY_CTRL_R,
    SYS_KEY_ALT_L, SYS_KEY_ALT_R,
    SYS_KEY_LEFT, SYS_KEY_UP, SYS_KEY_RIGHT, SYS_KEY_DOWN,
    SYS_KEY_F1, // F1 .. F12 follow
    SYS_KEY_F12 = SYS_KEY_F1 + 11,
    SYS_KEY_ESCAPE, SYS_KEY_TAB, SYS_KEY_RETURN, SYS_KEY_SPACE,
    SYS_KEY_BACKSPACE, SYS_KEY_DELETE, SYS_KEY_INSERT, SYS_KEY_HOME,
    SYS_KEY_END, SYS_KEY_PAGE_UP, SYS_KEY_PAGE_DOWN, SYS_KEY_CAPS_LOCK,
    SYS_KEY_NUM_LOCK, SYS_KEY_SCROLL_LOCK, SYS_KEY_PAUSE, SYS_KEY_CANCEL,
    SYS_KEY_KP0, // keypad 0 .. 9 follow
    SYS_KEY_KP9 = SYS_KEY_KP0 + 9,
    SYS_KEY_KP_POINT, SYS_KEY_KP_MINUS, SYS_KEY_KP_SLASH, SYS_KEY_KP_STAR,
    SYS_KEY_OTHER
};

struct SYS_InputEvent
{
    int kind;
    SYS_WindowId window;
    int x, y;          // client coordinates; configure: the place in the parent
    int rootX, rootY;  // screen coordinates; configure: the place on the screen
    int width, height; // configure
    int button;        // 1 left, 2 middle, 3 right
    unsigned state;    // modifier bits: 1 Shift, 4 Ctrl, 8 Alt
    int key;           // SYS_KEY_*
    int letter;        // for character keys: the unshifted key's ASCII
    char text[8];      // the character the key produces (may be empty)
    int textLength;
    long data[5];      // client message words
    unsigned long time;
    unsigned long selection, target, property, requestor;
};
int SYSpendingEvents(SYS_Display *d);
// Takes the next event (blocking). 1 when one was taken.
int SYSnextEvent(SYS_Display *d, SYS_InputEvent *out);
// What SYSwaitForInput found: bits, 0 when the timeout passed.
enum SYS_WaitResult
{
    SYS_WAIT_DISPLAY = 1, // events are queued or the connection is readable
    SYS_WAIT_WAKE = 2     // the wake-up descriptor was signalled
};
// Waits until the connection or the wake-up descriptor is readable, or
// the timeout (ms, -1 for none) passes. Events already queued answer at
// once without looking at the wake-up descriptor.
int SYSwaitForInput(SYS_Display *d, int wakeFd, int timeoutMs);
// Sends the quit message that an embedding host sends to the player.
void SYSsendQuitMessage(SYS_Display *d, SYS_WindowId w, long a, long b);

// Clipboard text through the CLIPBOARD selection.
void SYSownClipboard(SYS_Display *d, SYS_WindowId w);
void SYSanswerSelectionRequest(SYS_Display *d, const SYS_InputEvent &e,
                               const char *text, int length);

// Reports changes of the desktop's work area to this connection as
// SYS_EV_WORKAREA events.
void SYSwatchWorkArea(SYS_Display *d);
// Reports size changes of another program's window (the page hosting an
// embedded player) to this connection as SYS_EV_CONFIGURE events for it.
// A window that is gone is ignored.
void SYSwatchWindowSize(SYS_Display *d, SYS_WindowId w);

// The window that owns the CLIPBOARD selection (0 when none).
SYS_WindowId SYSgetClipboardOwner(SYS_Display *d);
// Asks the owner for the CLIPBOARD text, delivered to window w; a
// SYS_EV_SELECTION_NOTIFY event follows.
void SYSrequestClipboard(SYS_Display *d, SYS_WindowId w);
// Reads the text a conversion left on window w (at most maxBytes) and
// deletes it. 1 when there was text.
int SYSreadClipboardText(SYS_Display *d, SYS_WindowId w, std::string &out,
                         long maxBytes);

// A wake-up descriptor (an eventfd).
int SYScreateWakeup();
void SYSsignalWakeup(int fd);
void SYSclearWakeup(int fd);
void SYSdestroyWakeup(int fd);

// Reads back a window's pixels through the X server (RGB bytes, rows top
// first). 1 on success.
int SYSgrabWindowImage(SYS_Display *d, SYS_WindowId w, int width, int height,
                       std::vector<unsigned char> &rgb);
// The same area of the screen as it shows over the window, windows lying
// above it (pop-ups in an overlay window) included; 0 when the area is not
// wholly on the screen.
int SYSgrabScreenOverWindow(SYS_Display *d, SYS_WindowId w, int width, int height,
                            std::vector<unsigned char> &rgb);

// A window placed by the program alone (no frame, never moved by a window
// manager) that shows a picture at its top left and paints it again
// whenever the server exposes it. It has a connection and a thread of its
// own, so it stays painted while the program is busy. rows holds the
// picture as 24-bit blue, green, red pixels, each row padded to a multiple
// of 4 bytes, the bottom row first; it is copied. Null when no display or
// window could be had, or for a picture without pixels.
struct SYS_PictureWindow;
SYS_PictureWindow *SYSshowPictureWindow(int x, int y, int width, int height,
                                        const char *title,
                                        const unsigned char *rows,
                                        int pictureWidth, int pictureHeight);
SYS_WindowId SYSpictureWindowId(const SYS_PictureWindow *w);
// How many times the picture was painted (tests).
int SYSpictureWindowPaints(const SYS_PictureWindow *w);
// Ends the thread and destroys the window (null does nothing).
void SYSclosePictureWindow(SYS_PictureWindow *w);

// Synthetic input through the XTest extension (for tests of the input
// layer). Keys are named as X key symbols ("c", "Control_L", "F1").
// Answer 0 when the server lacks the extension or the key is unknown.
int SYSfakeKey(SYS_Display *d, const char *keysym, int down);
int SYSfakeButton(SYS_Display *d, int button, int down);
int SYSfakeMotion(SYS_Display *d, int rootX, int rootY);
