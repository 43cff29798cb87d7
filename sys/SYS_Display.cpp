/*
 * Wraps an Xlib connection, its GLX configurations and its interned atoms behind handles that
 * callers pass back in. Requests go out through that connection, and SYSnextEvent turns what comes
 * back into a flat SYS_InputEvent. Pixel format ids are 1-based positions in a list read once per
 * display, so an id belongs to the display that listed it. The error handler, the error trap and
 * the saved screen mode are process-wide and shared by all connections. A picture window has a
 * connection and a thread of its own, and that thread must be joined before anything it uses is
 * freed.
 */
#include "sys/SYS_Display.h"
#include "sys/SYS_Tablet.h"

#include <algorithm>
#include <atomic>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <condition_variable>
#include <errno.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

// The end of a prefetch thread. The thread runs detached, so that a
// process that ends before it is done (an early quit, an exit from a
// start-up error) leaves no thread unjoined; whoever needs the formats or
// closes the display waits here for it. The thread holds its own share:
// it still signals after the display has stopped waiting.
struct SYS_PrefetchEnd
{
    // Guards done. The waiter tests done under this lock, so a signal given before the wait begins
    // is not missed.
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};

// One connection and what was learnt about it. openDisplay creates it and SYScloseDisplay frees
// it; the handles kept here are valid only in between.
struct SYS_Display
{
    Display *dpy;
    Atom wmProtocols, wmDelete, quitAtom, netWmState, netWmStateAbove,
        clipboard, utf8, targets, netWorkArea;
    // In the order glXGetFBConfigs gave them; entry i has format id i + 1. readConfigs fills the
    // list once and nothing changes it afterwards, so ids stay stable.
    std::vector<GLXFBConfig> configs;
    // Set as soon as the read begins, under configsLock. A server that offers no configuration is
    // therefore not asked again and the list stays empty.
    int configsRead;
    // The frame-buffer configurations are read once, by whichever thread
    // asks first; a prefetch thread reads them early.
    std::mutex configsLock;
    // The prefetch thread's end, shared with the thread (null when none
    // was started or it was waited for).
    std::shared_ptr<SYS_PrefetchEnd> prefetch;
};

// The RandR size index in use before the program first changed it, -1
// while it never did (process-wide, so that any connection can restore).
static int theSavedMode = -1;

// XInitThreads has to come before the other Xlib calls. The handler must be installed once only: a
// second XSetErrorHandler would return sysXError itself as the previous handler, and it would then
// call itself without end.
static std::once_flag theThreadsOnce;

// Xlib's own error handler ends the program. Requests still in flight for
// a window that has just been destroyed (the input thread and the drawing
// thread both talk to the server) come back as BadWindow or BadDrawable:
// nothing is left to act on, so they are dropped. Every other error still
// goes to the handler that was there before.
static XErrorHandler thePreviousErrorHandler = nullptr;

// A request that may fail on the server (a pixel buffer too large, a
// context that cannot share) is bracketed by a trap: while the trap is set
// for a connection, that connection's errors are counted, not fatal.
static std::atomic<Display *> theTrappedDisplay{nullptr};
// Counts the errors of the trapped connection; ErrorTrap sets it back to zero as it starts.
static std::atomic<int> theTrappedErrors{0};
// Held by an ErrorTrap for its whole life, so one connection at a time is trapped. The mutex is
// not recursive: code that runs under a trap must not create another one in the same thread.
static std::mutex theTrapLock;

// The trap is tested first, so a BadWindow on the trapped connection is counted, while on any
// other connection it is dropped. Xlib ignores the value returned here.
static int sysXError(Display *dpy, XErrorEvent *e)
{
    if (dpy == theTrappedDisplay.load())
    {
        theTrappedErrors++;
        return 0;
    }
    if (e->error_code == BadWindow || e->error_code == BadDrawable)
        return 0;
    return thePreviousErrorHandler ? thePreviousErrorHandler(dpy, e) : 0;
}

// A connection to the server named by DISPLAY. The pens are looked for
// on connections that take input; a connection that only shows a picture
// spares the server the round trips.
static SYS_Display *openDisplay(bool findPens)
{
    std::call_once(theThreadsOnce, []() {
        XInitThreads();
        thePreviousErrorHandler = XSetErrorHandler(sysXError);
    });
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return nullptr;
    SYS_Display *d = new SYS_Display();
    d->dpy = dpy;
    // Every atom in one request: one round trip instead of one each.
    static const char *const theNames[] = {
        "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_KELVO_QUIT",
        "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "CLIPBOARD",
        "UTF8_STRING", "TARGETS", "_NET_WORKAREA"};
    // The two arrays run in parallel: the atom of name k is stored through pointer k. The
    // assertion below catches a different count but not a different order, so a new atom must go
    // in at the same place in both.
    Atom *const atoms[] = {&d->wmProtocols, &d->wmDelete, &d->quitAtom,
                           &d->netWmState, &d->netWmStateAbove, &d->clipboard,
                           &d->utf8, &d->targets, &d->netWorkArea};
    static_assert(std::size(theNames) == std::size(atoms), "one atom per name");
    Atom got[std::size(theNames)] = {};
    // False creates the names that do not exist yet, so the atoms are usable even when no window
    // manager has interned them.
    XInternAtoms(dpy, const_cast<char **>(theNames), int(std::size(theNames)),
                 False, got);
    for (size_t i = 0; i < std::size(atoms); i++)
        *atoms[i] = got[i];
    d->configsRead = 0;
    if (findPens)
        SYStabletFindPens(dpy);
    return d;
}

SYS_Display *SYSopenDisplay()
{
    return openDisplay(true);
}

void SYScloseDisplay(SYS_Display *d)
{
    if (!d)
        return;
    // The prefetch thread may still be inside glXGetFBConfigs on this connection, and it writes to
    // d. Closing or deleting before it is done would pull both away from under it.
    SYSendPrefetch(d);
    XCloseDisplay(d->dpy);
    delete d;
}

// For a caller's own poll. Xlib may already have read events into its queue, so a quiet descriptor
// does not prove that none is waiting; SYSwaitForInput asks XPending first for that reason.
int SYSdisplayFd(SYS_Display *d) { return d ? ConnectionNumber(d->dpy) : -1; }
void SYSflushDisplay(SYS_Display *d) { if (d) XFlush(d->dpy); }
// XFlush only sends the buffered requests; XSync also waits until the server has handled them.
// False keeps the events that are queued.
void SYSsyncDisplay(SYS_Display *d) { if (d) XSync(d->dpy, False); }

// Starts with the whole screen as the work area and replaces it only when the window manager's
// property holds a complete rectangle with a positive size. Returns 0 only for a null argument.
int SYSgetScreenInfo(SYS_Display *d, SYS_ScreenInfo *out)
{
    if (!d || !out)
        return 0;
    Display *dpy = d->dpy;
    int s = DefaultScreen(dpy);
    out->depth = DefaultDepth(dpy, s);
    out->width = DisplayWidth(dpy, s);
    out->height = DisplayHeight(dpy, s);
    out->widthMM = DisplayWidthMM(dpy, s);
    out->heightMM = DisplayHeightMM(dpy, s);
    out->workX = 0;
    out->workY = 0;
    out->workWidth = out->width;
    out->workHeight = out->height;
    // The desktop's work area when a window manager publishes one.
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    // The length is in 32-bit units, so 4 reads one rectangle: x, y, width, height. A property
    // that does not exist also answers Success, with no items, which the test of n turns down.
    if (XGetWindowProperty(dpy, RootWindow(dpy, s), d->netWorkArea, 0, 4,
                           False, XA_CARDINAL, &type, &format, &n, &after,
                           &data) == Success &&
        data && format == 32 && n >= 4)
    {
        // Xlib hands out format 32 items as an array of long, which is 8 bytes an item on 64-bit
        // Linux, so they must not be read as int.
        long *v = reinterpret_cast<long *>(data);
        if (v[2] > 0 && v[3] > 0)
        {
            out->workX = int(v[0]);
            out->workY = int(v[1]);
            out->workWidth = int(v[2]);
            out->workHeight = int(v[3]);
        }
    }
    if (data)
        XFree(data);
    return 1;
}

// Holds the lock for the whole read: a caller that arrives while the prefetch thread is reading
// waits until the list is complete. After this returns, callers use configs without the lock,
// which works because the list is not written again.
static void readConfigs(SYS_Display *d)
{
    std::lock_guard<std::mutex> hold(d->configsLock);
    if (d->configsRead)
        return;
    d->configsRead = 1;
    int n = 0;
    GLXFBConfig *c = glXGetFBConfigs(d->dpy, DefaultScreen(d->dpy), &n);
    for (int i = 0; c && i < n; i++)
        d->configs.push_back(c[i]);
    // Frees the array only; the configuration handles copied out of it stay usable while the
    // connection is open.
    if (c)
        XFree(c);
}

// Does nothing while an earlier prefetch has not been waited for. The prefetch member has no lock
// of its own, so this and SYSendPrefetch must not run at the same time for one display.
void SYSprefetchPixelFormats(SYS_Display *d)
{
    if (!d || d->prefetch)
        return;
    try
    {
        std::shared_ptr<SYS_PrefetchEnd> end = std::make_shared<SYS_PrefetchEnd>();
        // The shared end is captured by value and so outlives the display if need be. d is a bare
        // pointer, valid because SYScloseDisplay waits for done before it deletes.
        std::thread([d, end]() {
            readConfigs(d);
            // The last use of d is over by now; from here on the thread touches only the shared
            // end.
            std::lock_guard<std::mutex> hold(end->lock);
            end->done = true;
            end->changed.notify_all();
        }).detach();
        // Stored once the thread is running. If starting it throws, prefetch stays null and
        // SYSendPrefetch has nothing to wait for.
        d->prefetch = std::move(end);
    }
    catch (const std::system_error &)
    {
        // Without a thread the formats are read when first asked for.
    }
}

void SYSendPrefetch(SYS_Display *d)
{
    if (!d || !d->prefetch)
        return;
    // Moving the share out leaves prefetch null, so a second call returns at once. The local share
    // keeps the lock alive until this function has let go of it.
    std::shared_ptr<SYS_PrefetchEnd> end = std::move(d->prefetch);
    std::unique_lock<std::mutex> hold(end->lock);
    // The test of done covers both a thread that finished before the wait and a wake-up without a
    // signal.
    end->changed.wait(hold, [&] { return end->done; });
}

// v starts at 0, so an attribute the query cannot deliver reads as 0, which describeConfig takes
// as absent or off.
static int attr(SYS_Display *d, GLXFBConfig c, int a)
{
    int v = 0;
    glXGetFBConfigAttrib(d->dpy, c, a, &v);
    return v;
}

// The description of configuration i (0-based) of the display.
static SYS_PixelFormat describeConfig(SYS_Display *d, size_t i)
{
    // There is no range check here: the callers have run readConfigs and keep i below
    // configs.size().
    GLXFBConfig c = d->configs[i];
    SYS_PixelFormat f;
    memset(&f, 0, sizeof(f));
    // Ids start at 1 so that 0 can mean that there is no format.
    f.id = int(i) + 1;
    int render = attr(d, c, GLX_RENDER_TYPE);
    int drawable = attr(d, c, GLX_DRAWABLE_TYPE);
    int visual = attr(d, c, GLX_VISUAL_ID);
    f.rgba = (render & GLX_RGBA_BIT) != 0;
    // Alpha is left out and reported on its own: channels of 8, 8 and 8 give 24 whether or not
    // there are alpha bits. A colour index configuration has no channels, so its buffer size is
    // taken instead.
    f.colorBits = attr(d, c, GLX_RED_SIZE) + attr(d, c, GLX_GREEN_SIZE) +
                  attr(d, c, GLX_BLUE_SIZE);
    if (!f.rgba)
        f.colorBits = attr(d, c, GLX_BUFFER_SIZE);
    f.alphaBits = attr(d, c, GLX_ALPHA_SIZE);
    f.depthBits = attr(d, c, GLX_DEPTH_SIZE);
    f.doubleBuffer = attr(d, c, GLX_DOUBLEBUFFER) != 0;
    f.overlay = attr(d, c, GLX_LEVEL) != 0;
    // A window is created with an X visual, so a configuration without one (id 0) cannot serve a
    // window, whatever its drawable bits say.
    f.window = (drawable & GLX_WINDOW_BIT) && visual != 0;
    f.bitmap = (drawable & GLX_PIXMAP_BIT) && f.rgba;
    f.generic = attr(d, c, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG;
    f.visualId = static_cast<unsigned long>(visual);
    return f;
}

// Replaces what out held. The entry at position k has id k + 1, and the answer is the number of
// entries, 0 for a null display.
int SYSlistPixelFormats(SYS_Display *d, std::vector<SYS_PixelFormat> &out)
{
    out.clear();
    if (!d)
        return 0;
    readConfigs(d);
    for (size_t i = 0; i < d->configs.size(); i++)
        out.push_back(describeConfig(d, i));
    return int(out.size());
}

int SYSgetPixelFormat(SYS_Display *d, int id, SYS_PixelFormat &out)
{
    if (!d)
        return 0;
    readConfigs(d);
    // With 40 configurations the ids 1 to 40 are valid; 0 and 41 answer 0 and leave out as it was.
    // The sign is tested before the cast, since a negative id would become a huge size_t.
    if (id < 1 || size_t(id) > d->configs.size())
        return 0;
    out = describeConfig(d, size_t(id - 1));
    return 1;
}

// Lets GLX choose, then finds the chosen configuration in the display's own list to turn it into
// an id. Answers 0 when nothing matches.
int SYSchoosePixelFormat(SYS_Display *d, int rgba, int dbl, int bitmap,
                         int colorBits, int alpha, int depth)
{
    if (!d)
        return 0;
    readConfigs(d);
    // GLX takes a minimum for each channel: 24 colour bits ask for 8 each, 16 ask for 5. Without a
    // count 1 is asked for, because a minimum of 0 makes GLX prefer the smallest channels and any
    // other value the largest.
    int bits = colorBits > 0 ? colorBits / 3 : 1;
    int a[] = {GLX_RENDER_TYPE, rgba ? GLX_RGBA_BIT : GLX_COLOR_INDEX_BIT,
               GLX_DRAWABLE_TYPE, bitmap ? GLX_PIXMAP_BIT : GLX_WINDOW_BIT,
               GLX_DOUBLEBUFFER, dbl ? True : False,
               GLX_RED_SIZE, rgba ? bits : 0,
               GLX_GREEN_SIZE, rgba ? bits : 0,
               GLX_BLUE_SIZE, rgba ? bits : 0,
               GLX_ALPHA_SIZE, alpha ? 8 : 0,
               GLX_DEPTH_SIZE, depth,
               None};
    int n = 0;
    GLXFBConfig *c = glXChooseFBConfig(d->dpy, DefaultScreen(d->dpy), a, &n);
    int id = 0;
    // GLX sorts its answer best first, so only the first entry is looked up.
    if (c && n > 0)
        for (size_t i = 0; i < d->configs.size(); i++)
            if (d->configs[i] == c[0])
            {
                id = int(i) + 1;
                break;
            }
    if (c)
        XFree(c);
    return id;
}

// share may be null; the new context then shares no objects. The True asks for direct rendering,
// which GLX may still refuse in favour of an indirect context. A refusal by the server goes to the
// process-wide error handler; SYScreateGLContextChecked catches it instead.
SYS_GLContext SYScreateGLContext(SYS_Display *d, int formatId,
                                 SYS_GLContext share)
{
    if (!d)
        return nullptr;
    readConfigs(d);
    if (formatId < 1 || size_t(formatId) > d->configs.size())
        return nullptr;
    GLXFBConfig c = d->configs[size_t(formatId - 1)];
    GLXContext ctx = glXCreateNewContext(d->dpy, c, GLX_RGBA_TYPE,
                                         static_cast<GLXContext>(share), True);
    return ctx;
}

void SYSdestroyGLContext(SYS_Display *d, SYS_GLContext c)
{
    if (d && c)
        glXDestroyContext(d->dpy, static_cast<GLXContext>(c));
}

int SYSmakeCurrent(SYS_Display *d, SYS_WindowId w, SYS_GLContext c)
{
    if (!d)
        return 0;
    // GLX releases the current context only when drawable and context are both null, and refuses a
    // mix of the two, so w is ignored here.
    if (!c)
        return glXMakeCurrent(d->dpy, None, nullptr) ? 1 : 0;
    return glXMakeCurrent(d->dpy, w, static_cast<GLXContext>(c)) ? 1 : 0;
}

SYS_GLContext SYSgetCurrentContext() { return glXGetCurrentContext(); }
SYS_WindowId SYSgetCurrentDrawable() { return glXGetCurrentDrawable(); }

void SYSswapBuffers(SYS_Display *d, SYS_WindowId w)
{
    if (d && w)
        glXSwapBuffers(d->dpy, w);
}

// GLX can return a non-null pointer for a function the driver does not support. The pointer alone
// is therefore no proof; the version or the extension string has to say that the function exists.
void *SYSgetGLProcAddress(const char *name)
{
    return reinterpret_cast<void *>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte *>(name)));
}

// Copies all attribute groups. The answer 1 means the request was made, not that the server
// accepted it. GLX does not allow the target context to be current in any thread.
int SYScopyContext(SYS_Display *d, SYS_GLContext from, SYS_GLContext to)
{
    if (!d || !from || !to)
        return 0;
    glXCopyContext(d->dpy, static_cast<GLXContext>(from),
                   static_cast<GLXContext>(to), GL_ALL_ATTRIB_BITS);
    return 1;
}

namespace {

// Sets the error trap for one connection while it lives; errors() syncs
// first so that the answers of every request made so far are in.
class ErrorTrap
{
public:
    // The lock is the first member and is taken before the body runs, so another thread's trap has
    // ended before the counter is reset here.
    explicit ErrorTrap(Display *dpy) : myHold(theTrapLock), myDpy(dpy)
    {
        // Errors of earlier requests must come in before the trap is set, or they would be blamed
        // on the call it brackets.
        XSync(dpy, False);
        theTrappedErrors = 0;
        theTrappedDisplay = dpy;
    }
    ~ErrorTrap()
    {
        // Errors still under way must arrive while the trap is set; afterwards they would reach
        // the ordinary handler, which may end the program. The lock is released only after this
        // body.
        XSync(myDpy, False);
        theTrappedDisplay = nullptr;
    }
    int errors()
    {
        XSync(myDpy, False);
        return theTrappedErrors.load();
    }

private:
    std::lock_guard<std::mutex> myHold;
    Display *myDpy;
};

} // namespace

const char *SYSglxExtensions(SYS_Display *d)
{
    if (!d)
        return nullptr;
    return glXQueryExtensionsString(d->dpy, DefaultScreen(d->dpy));
}

// Frame-buffer configurations and pbuffers belong to GLX 1.3. Versions 1.4 and 2.0 pass as well,
// 1.2 does not.
int SYShasGLX13(SYS_Display *d)
{
    int major = 0, minor = 0;
    if (!d || !glXQueryVersion(d->dpy, &major, &minor))
        return 0;
    return major > 1 || (major == 1 && minor >= 3);
}

// Three answers: -1 without a display or with a GLX older than 1.3, 0 when no configuration
// matches, 1 when one does. *formatId is written only with the answer 1, and formatId may be null.
int SYSchoosePbufferFormat(SYS_Display *d, int colorBits, int alphaBits,
                           int depthBits, int drawToPbuffer, int *formatId)
{
    if (!d || !SYShasGLX13(d))
        return -1;
    readConfigs(d);
    // 24 becomes 8 for each channel. Unlike in SYSchoosePixelFormat, no count means no minimum at
    // all.
    const int bits = colorBits > 0 ? colorBits / 3 : 0;
    int a[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT,
               GLX_DRAWABLE_TYPE, drawToPbuffer ? GLX_PBUFFER_BIT : 0,
               GLX_RED_SIZE, bits,
               GLX_GREEN_SIZE, bits,
               GLX_BLUE_SIZE, bits,
               GLX_ALPHA_SIZE, alphaBits > 0 ? alphaBits : 0,
               GLX_DEPTH_SIZE, depthBits > 0 ? depthBits : 0,
               GLX_DOUBLEBUFFER, False,
               None};
    int n = 0;
    GLXFBConfig *c = glXChooseFBConfig(d->dpy, DefaultScreen(d->dpy), a, &n);
    // The server orders its answer best first. Mesa's software renderer
    // copies a buffer's pixels through an image of the configuration's
    // visual, which fails for a visual shallower than the buffer's pixels
    // (an alpha channel on a 24-bit visual): a configuration whose visual
    // holds all its bits is preferred, the first one otherwise.
    int id = 0, fallback = 0;
    // Takes the candidates in the server's order and stops at the first whose visual is deep
    // enough. A 32-bit buffer on a 24-bit visual only becomes the fallback; a 32-bit buffer on a
    // 32-bit visual is taken at once.
    for (int k = 0; c && k < n && !id; k++)
    {
        int listed = 0;
        for (size_t i = 0; i < d->configs.size() && !listed; i++)
            if (d->configs[i] == c[k])
                listed = int(i) + 1;
        // A candidate outside the display's own list has no id that could be handed out.
        if (!listed)
            continue;
        if (!fallback)
            fallback = listed;
        int visualDepth = 0;
        if (XVisualInfo *vi = glXGetVisualFromFBConfig(d->dpy, c[k]))
        {
            visualDepth = vi->depth;
            XFree(vi);
        }
        // A configuration without a visual counts as fitting, as it has no visual that could be
        // too shallow.
        if (visualDepth == 0 || visualDepth >= attr(d, c[k], GLX_BUFFER_SIZE))
            id = listed;
    }
    if (!id)
        id = fallback;
    if (c)
        XFree(c);
    if (!id)
        return 0;
    if (formatId)
        *formatId = id;
    return 1;
}

// Answers 0 for every failure: a null display, an empty size, an unknown format id, or a refusal
// by the server.
SYS_PbufferId SYScreatePbuffer(SYS_Display *d, int formatId, int width,
                               int height)
{
    if (!d || width <= 0 || height <= 0)
        return 0;
    readConfigs(d);
    if (formatId < 1 || size_t(formatId) > d->configs.size())
        return 0;
    // Preserved contents ask the server to keep the pixels when it runs short of memory. Turning
    // the largest-pbuffer option off makes a request that is too big fail, rather than yield a
    // smaller buffer the caller would not know about.
    const int a[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height,
                     GLX_PRESERVED_CONTENTS, True, GLX_LARGEST_PBUFFER, False,
                     None};
    ErrorTrap trap(d->dpy);
    GLXPbuffer b =
        glXCreatePbuffer(d->dpy, d->configs[size_t(formatId - 1)], a);
    // The id is handed out before the server has judged the request, so b alone does not show
    // success; the sync in errors() does. The destroy call runs with the trap still set, so an
    // error of its own is caught too.
    if (trap.errors())
    {
        if (b)
            glXDestroyPbuffer(d->dpy, b);
        return 0;
    }
    return b;
}

void SYSdestroyPbuffer(SYS_Display *d, SYS_PbufferId b)
{
    if (d && b)
        glXDestroyPbuffer(d->dpy, b);
}

int SYScurrentContextIsOn(SYS_Display *d)
{
    // The connection is compared as well, because a context can be current that was made through
    // another display of this process.
    return d && glXGetCurrentContext() && glXGetCurrentDisplay() == d->dpy;
}

SYS_GLContext SYScreateGLContextChecked(SYS_Display *d, int formatId,
                                        SYS_GLContext share)
{
    if (!d)
        return nullptr;
    // Set around SYScreateGLContext, which therefore must not use a trap itself: the trap's lock
    // cannot be taken twice by one thread.
    ErrorTrap trap(d->dpy);
    SYS_GLContext c = SYScreateGLContext(d, formatId, share);
    if (trap.errors())
    {
        SYSdestroyGLContext(d, c);
        return nullptr;
    }
    return c;
}

// A request without a parent makes a top-level window under the root; only such a window gets the
// pen selection, the close protocol and the hints for the window manager. The id is returned
// before the server has confirmed the window, so a refusal shows up later through the error
// handler.
SYS_WindowId SYScreateWindow(SYS_Display *d, const SYS_WindowRequest &r)
{
    if (!d)
        return 0;
    Display *dpy = d->dpy;
    int s = DefaultScreen(dpy);
    Window parent = r.parent ? r.parent : RootWindow(dpy, s);
    Visual *visual = DefaultVisual(dpy, s);
    int depth = DefaultDepth(dpy, s);
    // A window for GL drawing needs the visual of its configuration, and the depth must be that
    // visual's. An id the server does not know leaves the default visual and depth in place.
    if (r.visualId)
    {
        XVisualInfo tmpl;
        tmpl.visualid = r.visualId;
        int n = 0;
        XVisualInfo *vi = XGetVisualInfo(dpy, VisualIDMask, &tmpl, &n);
        if (vi && n > 0)
        {
            visual = vi[0].visual;
            depth = vi[0].depth;
        }
        if (vi)
            XFree(vi);
    }
    XSetWindowAttributes wa;
    memset(&wa, 0, sizeof(wa));
    // A window whose visual differs from its parent's needs a colormap for that visual and a
    // border pixel of its own. Inheriting either one from the parent would make the server refuse
    // the window with BadMatch.
    wa.colormap = XCreateColormap(dpy, RootWindow(dpy, s), visual, AllocNone);
    // With no background the server does not clear exposed parts, so they do not flash before they
    // are drawn.
    wa.background_pixmap = None;
    wa.border_pixel = 0;
    wa.override_redirect = r.overrideRedirect ? True : False;
    wa.event_mask = PointerMotionMask | ButtonPressMask | ButtonReleaseMask |
                    KeyPressMask | KeyReleaseMask | EnterWindowMask |
                    LeaveWindowMask | StructureNotifyMask | ExposureMask |
                    FocusChangeMask;
    // The server refuses a width or height of 0 with BadValue, so the smallest window is 1 by 1.
    int w = r.width > 0 ? r.width : 1;
    int h = r.height > 0 ? r.height : 1;
    Window win = XCreateWindow(
        dpy, parent, r.x, r.y, unsigned(w), unsigned(h), 0, depth,
        InputOutput, visual,
        CWColormap | CWBorderPixel | CWEventMask | CWOverrideRedirect |
            CWBackPixmap,
        &wa);
    if (!win)
        return 0;
    if (!r.parent)
    {
        SYStabletSelectWindow(dpy, win);
        // With this protocol registered, the frame's close button arrives as a message, which
        // SYSnextEvent reports as SYS_EV_CLOSE. Without it the window manager may simply cut the
        // connection.
        XSetWMProtocols(dpy, win, &d->wmDelete, 1);
        if (r.owner)
            XSetTransientForHint(dpy, win, r.owner);
        XSizeHints hints;
        memset(&hints, 0, sizeof(hints));
        // Marks place and size as the user's choice, which window managers tend to respect over
        // their own placement.
        hints.flags = USPosition | USSize;
        hints.x = r.x;
        hints.y = r.y;
        hints.width = w;
        hints.height = h;
        XSetWMNormalHints(dpy, win, &hints);
        if (r.noFocus)
        {
            // A user time of 0 asks the window manager not to focus the
            // window as it maps it.
            Atom userTime = XInternAtom(dpy, "_NET_WM_USER_TIME", False);
            // Xlib takes format 32 data as an array of long whatever the width of long, here and
            // for the decoration hints below.
            long zero = 0;
            XChangeProperty(dpy, win, userTime, XA_CARDINAL, 32,
                            PropModeReplace,
                            reinterpret_cast<unsigned char *>(&zero), 1);
        }
        if (r.popup)
        {
            // Ask the window manager for no decoration.
            Atom motif = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
            long mh[5] = {2, 0, 0, 0, 0};
            XChangeProperty(dpy, win, motif, motif, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(mh), 5);
        }
    }
    if (r.title)
        XStoreName(dpy, win, r.title);
    if (r.iconName)
        XSetIconName(dpy, win, r.iconName);
    // Mapped after all the properties are set, since the window manager reads them when the window
    // is mapped.
    if (r.visible)
        XMapWindow(dpy, win);
    XFlush(dpy);
    return win;
}

void SYSdestroyWindow(SYS_Display *d, SYS_WindowId w)
{
    if (d && w)
    {
        XDestroyWindow(d->dpy, w);
        XFlush(d->dpy);
    }
}

void SYSactivateWindow(SYS_Display *d, SYS_WindowId w)
{
    if (!d || !w)
        return;
    // Another client (the desktop, the user's tools) can unmap the window
    // between the question and the request: the server then refuses the
    // focus with BadMatch, which must not end the program.
    ErrorTrap trap(d->dpy);
    XWindowAttributes wa;
    if (XGetWindowAttributes(d->dpy, w, &wa) && wa.map_state == IsViewable)
        XSetInputFocus(d->dpy, w, RevertToParent, CurrentTime);
}

void SYSshowWindow(SYS_Display *d, SYS_WindowId w, int show)
{
    if (!d || !w)
        return;
    if (show)
        XMapRaised(d->dpy, w);
    else
        XUnmapWindow(d->dpy, w);
    XFlush(d->dpy);
}

void SYSmoveWindow(SYS_Display *d, SYS_WindowId w, int x, int y)
{
    if (d && w)
    {
        XMoveWindow(d->dpy, w, x, y);
        XFlush(d->dpy);
    }
}

void SYSresizeWindow(SYS_Display *d, SYS_WindowId w, int width, int height)
{
    // An empty or negative size is ignored; the server would refuse a zero with BadValue, and a
    // negative one would turn into a huge unsigned number.
    if (d && w && width > 0 && height > 0)
    {
        XResizeWindow(d->dpy, w, unsigned(width), unsigned(height));
        XFlush(d->dpy);
    }
}

void SYSsetWindowSizeLimits(SYS_Display *d, SYS_WindowId w, int minWidth,
                            int minHeight, int maxWidth, int maxHeight)
{
    if (!d || !w)
        return;
    // The other hints (the place and size asked at creation) are kept.
    XSizeHints hints;
    memset(&hints, 0, sizeof(hints));
    long supplied = 0;
    if (!XGetWMNormalHints(d->dpy, w, &hints, &supplied))
        memset(&hints, 0, sizeof(hints));
    // Both limits are cleared first, so one that is no longer asked for goes away. A minimum of
    // 200 by 0 is set as 200 by 1. A maximum needs both numbers: 800 by 0 sets none.
    hints.flags &= ~(PMinSize | PMaxSize);
    if (minWidth > 0 || minHeight > 0)
    {
        hints.flags |= PMinSize;
        hints.min_width = std::max(minWidth, 1);
        hints.min_height = std::max(minHeight, 1);
    }
    if (maxWidth > 0 && maxHeight > 0)
    {
        hints.flags |= PMaxSize;
        hints.max_width = maxWidth;
        hints.max_height = maxHeight;
    }
    XSetWMNormalHints(d->dpy, w, &hints);
    // Waited for, not only sent: the window manager (another client) reads
    // the limits when the user next drags the frame, and a client that
    // reads them at once must find them set.
    XSync(d->dpy, False);
}

void SYSsetWindowTitle(SYS_Display *d, SYS_WindowId w, const char *title)
{
    if (d && w)
    {
        XStoreName(d->dpy, w, title ? title : "");
        XFlush(d->dpy);
    }
}

void SYSsetWindowIconName(SYS_Display *d, SYS_WindowId w, const char *name)
{
    if (d && w)
    {
        XSetIconName(d->dpy, w, name ? name : "");
        XFlush(d->dpy);
    }
}

void SYSreparentWindow(SYS_Display *d, SYS_WindowId w, SYS_WindowId parent,
                       int x, int y)
{
    if (!d || !w)
        return;
    // Without a new parent the window goes back to the root and becomes a top-level window again.
    if (!parent)
        parent = DefaultRootWindow(d->dpy);
    XReparentWindow(d->dpy, w, parent, x, y);
    XFlush(d->dpy);
}

void SYSraiseWindow(SYS_Display *d, SYS_WindowId w)
{
    if (d && w)
    {
        XRaiseWindow(d->dpy, w);
        XFlush(d->dpy);
    }
}

void SYSlowerWindow(SYS_Display *d, SYS_WindowId w)
{
    if (d && w)
    {
        XLowerWindow(d->dpy, w);
        XFlush(d->dpy);
    }
}

void SYSsetAlwaysOnTop(SYS_Display *d, SYS_WindowId w, int on)
{
    if (!d || !w)
        return;
    Display *dpy = d->dpy;
    XEvent e;
    memset(&e, 0, sizeof(e));
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = d->netWmState;
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0; // _NET_WM_STATE_ADD / REMOVE
    e.xclient.data.l[1] = long(d->netWmStateAbove);
    e.xclient.data.l[3] = 1;
    // Sent to the root window with the substructure masks, because that is where a window manager
    // listens for state changes of windows already on the screen.
    XSendEvent(dpy, DefaultRootWindow(dpy), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // Without a window manager the property itself records the state.
    if (on)
        XChangeProperty(dpy, w, d->netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(&d->netWmStateAbove),
                        1);
    else
        XDeleteProperty(dpy, w, d->netWmState);
    XFlush(dpy);
}

// x and y are relative to the parent: for a window inside a manager's frame they give its place in
// the frame. The place on the screen comes from SYStranslatePoint. Each output may be null, and
// none is written when the answer is 0.
int SYSgetWindowGeometry(SYS_Display *d, SYS_WindowId w, int *x, int *y,
                         int *width, int *height)
{
    if (!d || !w)
        return 0;
    Window root;
    int gx, gy;
    unsigned gw, gh, border, depth;
    if (!XGetGeometry(d->dpy, w, &root, &gx, &gy, &gw, &gh, &border, &depth))
        return 0;
    if (x) *x = gx;
    if (y) *y = gy;
    if (width) *width = int(gw);
    if (height) *height = int(gh);
    return 1;
}

// 0 stands for the root window on either side. Translating 0, 0 from a window to 0 therefore gives
// the place of its top left corner on the screen.
int SYStranslatePoint(SYS_Display *d, SYS_WindowId from, SYS_WindowId to,
                      int x, int y, int *outX, int *outY)
{
    if (!d)
        return 0;
    Window child;
    int ox = x, oy = y;
    if (!from)
        from = DefaultRootWindow(d->dpy);
    if (!to)
        to = DefaultRootWindow(d->dpy);
    if (!XTranslateCoordinates(d->dpy, from, to, x, y, &ox, &oy, &child))
        return 0;
    if (outX) *outX = ox;
    if (outY) *outY = oy;
    return 1;
}

// Each round asks which child of cur holds the point and steps into it, until there is none. The
// point is always given in root coordinates, so nothing has to be added up on the way. Over the
// bare desktop cur is still the root and the answer is 0. A window that vanishes during the
// descent also ends it with 0.
SYS_WindowId SYSwindowAtPoint(SYS_Display *d, int rootX, int rootY)
{
    if (!d)
        return 0;
    Window root = DefaultRootWindow(d->dpy);
    Window cur = root, child = 0;
    int x = rootX, y = rootY;
    // Descend to the deepest window holding the point.
    for (;;)
    {
        int ox, oy;
        if (!XTranslateCoordinates(d->dpy, root, cur, rootX, rootY, &ox, &oy,
                                   &child))
            return 0;
        if (!child)
            break;
        cur = child;
        (void)x;
        (void)y;
    }
    return cur == root ? 0 : cur;
}

int SYSqueryPointer(SYS_Display *d, SYS_WindowId w, int *x, int *y,
                    int *rootX, int *rootY)
{
    if (!d)
        return 0;
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!w)
        w = DefaultRootWindow(d->dpy);
    // Also fails when the pointer is on another screen than w; the outputs then keep their old
    // values.
    if (!XQueryPointer(d->dpy, w, &root, &child, &rx, &ry, &wx, &wy, &mask))
        return 0;
    if (x) *x = wx;
    if (y) *y = wy;
    if (rootX) *rootX = rx;
    if (rootY) *rootY = ry;
    return 1;
}

void SYSwarpPointer(SYS_Display *d, int rootX, int rootY)
{
    if (!d)
        return;
    // With None as the source window the pointer moves no matter where it is now.
    XWarpPointer(d->dpy, None, DefaultRootWindow(d->dpy), 0, 0, 0, 0, rootX,
                 rootY);
    XFlush(d->dpy);
}

void SYSgrabPointer(SYS_Display *d, SYS_WindowId w, int grab)
{
    if (!d)
        return;
    // False as owner_events reports all pointer events relative to w, even over other windows of
    // this program, so a drag keeps one coordinate system. Asking for a grab without a window
    // releases the current one.
    if (grab && w)
        XGrabPointer(d->dpy, w, False,
                     PointerMotionMask | ButtonPressMask | ButtonReleaseMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    else
        XUngrabPointer(d->dpy, CurrentTime);
}

// The order of down is Alt, Control, Shift, each left before right. All six are cleared first, so
// a null display reports no key held.
void SYSqueryModifierKeys(SYS_Display *d, int down[6])
{
    for (int i = 0; i < 6; i++)
        down[i] = 0;
    if (!d)
        return;
    char keys[32];
    // Asks the server for the keys held at this moment, which can be ahead of the state carried by
    // events still in the queue.
    XQueryKeymap(d->dpy, keys);
    KeySym syms[6] = {XK_Alt_L, XK_Alt_R, XK_Control_L, XK_Control_R,
                      XK_Shift_L, XK_Shift_R};
    for (int i = 0; i < 6; i++)
    {
        KeyCode kc = XKeysymToKeycode(d->dpy, syms[i]);
        // The map has one bit for each keycode, lowest bit first: keycode 50 is bit 2 of byte 6. A
        // key the keyboard lacks has keycode 0 and stays reported as up.
        if (kc)
            down[i] = (keys[kc / 8] >> (kc % 8)) & 1;
    }
}

// A held key then sends repeated presses without releases in between, so a release event means
// that the key really went up.
void SYSsetDetectableAutoRepeat(SYS_Display *d)
{
    if (d)
        XkbSetDetectableAutoRepeat(d->dpy, True, nullptr);
}

SYS_CursorId SYScreateBitmapCursor(SYS_Display *d, const unsigned char *bits,
                                   int size, int hotX, int hotY)
{
    // bits must hold size rows of whole bytes, with the leftmost pixel in the highest bit of each
    // byte.
    if (!d || !bits || size <= 0 || size > 64)
        return 0;
    Display *dpy = d->dpy;
    Window root = DefaultRootWindow(dpy);
    // A row is filled up to whole bytes: a size of 20 needs 3 bytes a row and 60 bytes in all.
    int rowBytes = (size + 7) / 8;
    // Xlib bitmaps put the leftmost pixel in the least significant bit.
    std::vector<unsigned char> src(size_t(rowBytes * size));
    for (size_t i = 0; i < src.size(); i++)
    {
        // Mirrors the byte: 0x80 becomes 0x01 and 0xC0 becomes 0x03.
        unsigned char b = bits[i], r = 0;
        for (int k = 0; k < 8; k++)
            if (b & (0x80 >> k))
                r |= (1 << k);
        src[i] = r;
    }
    Pixmap p = XCreateBitmapFromData(dpy, root,
                                     reinterpret_cast<char *>(src.data()),
                                     unsigned(size), unsigned(size));
    // The mask repeats the shape, so set pixels are drawn in the foreground colour, white, and
    // clear ones are transparent.
    Pixmap m = XCreateBitmapFromData(dpy, root,
                                     reinterpret_cast<char *>(src.data()),
                                     unsigned(size), unsigned(size));
    XColor white, black;
    memset(&white, 0, sizeof(white));
    memset(&black, 0, sizeof(black));
    white.red = white.green = white.blue = 0xFFFF;
    white.flags = black.flags = DoRed | DoGreen | DoBlue;
    Cursor c = XCreatePixmapCursor(dpy, p, m, &white, &black,
                                   unsigned(hotX), unsigned(hotY));
    // The cursor does not need the pixmaps once it has been created, so they can go at once.
    XFreePixmap(dpy, p);
    XFreePixmap(dpy, m);
    XFlush(dpy);
    return c;
}

// A name not listed here answers 0. SYSsetWindowCursor takes 0 as a wish to drop the window's own
// cursor, and the parent's cursor then shows.
SYS_CursorId SYSsystemCursor(SYS_Display *d, const char *name)
{
    if (!d || !name)
        return 0;
    unsigned shape;
    if (!strcmp(name, "busy"))
        shape = XC_watch;
    else if (!strcmp(name, "interruptable"))
        shape = XC_exchange;
    else if (!strcmp(name, "iris"))
        shape = XC_left_ptr;
    else
        return 0;
    return XCreateFontCursor(d->dpy, shape);
}

void SYSfreeCursor(SYS_Display *d, SYS_CursorId c)
{
    if (d && c)
        XFreeCursor(d->dpy, c);
}

void SYSsetWindowCursor(SYS_Display *d, SYS_WindowId w, SYS_CursorId c)
{
    if (!d || !w)
        return;
    if (c)
        XDefineCursor(d->dpy, w, c);
    else
        XUndefineCursor(d->dpy, w);
    XFlush(d->dpy);
}

// Lists the sizes RandR offers, all with the screen's current depth. The width and height of an
// entry are what SYSsetDisplayMode looks for. Without RandR the list is empty.
int SYSlistDisplayModes(SYS_Display *d, std::vector<SYS_DisplayMode> &out)
{
    out.clear();
    if (!d)
        return 0;
    int ev, er;
    if (!XRRQueryExtension(d->dpy, &ev, &er))
        return 0;
    int n = 0;
    XRRScreenSize *sizes = XRRSizes(d->dpy, DefaultScreen(d->dpy), &n);
    int depth = DefaultDepth(d->dpy, DefaultScreen(d->dpy));
    for (int i = 0; sizes && i < n; i++)
        out.push_back(SYS_DisplayMode{sizes[i].width, sizes[i].height, depth});
    return int(out.size());
}

int SYSlistMonitors(SYS_Display *d, std::vector<SYS_MonitorRect> &out)
{
    out.clear();
    if (!d)
        return 0;
    int ev, er, major = 0, minor = 0;
    // Monitor queries came with RandR 1.5; an older server gets the answer 0 and an empty list.
    if (!XRRQueryExtension(d->dpy, &ev, &er) ||
        !XRRQueryVersion(d->dpy, &major, &minor) ||
        (major < 1 || (major == 1 && minor < 5)))
        return 0;
    int n = 0;
    XRRMonitorInfo *m =
        XRRGetMonitors(d->dpy, DefaultRootWindow(d->dpy), True, &n);
    // The primary monitor first (the main window's), then the others from
    // left to right and top to bottom: the server's own order follows when
    // they were made, not where they are.
    std::vector<std::pair<int, SYS_MonitorRect>> found;
    // The first member of the pair is the sort rank, 0 for the primary monitor and 1 for the rest.
    // With the primary at x 1920 and others at 0 and 3840, the result is 1920, 0, 3840. Monitors
    // without an area are left out.
    for (int i = 0; m && i < n; i++)
        if (m[i].width > 0 && m[i].height > 0)
            found.push_back({m[i].primary ? 0 : 1,
                             SYS_MonitorRect{m[i].x, m[i].y, m[i].width,
                                             m[i].height}});
    std::stable_sort(found.begin(), found.end(),
                     [](const std::pair<int, SYS_MonitorRect> &a,
                        const std::pair<int, SYS_MonitorRect> &b) {
                         if (a.first != b.first)
                             return a.first < b.first;
                         if (a.second.x != b.second.x)
                             return a.second.x < b.second.x;
                         return a.second.y < b.second.y;
                     });
    for (const auto &f : found)
        out.push_back(f.second);
    if (m)
        XRRFreeMonitors(m);
    return int(out.size());
}

// Looks for an exact match of width and height among the RandR sizes. If neither is positive, the
// mode saved before the first change is restored. Answers 0 when nothing matches or nothing was
// saved.
int SYSsetDisplayMode(SYS_Display *d, int width, int height)
{
    if (!d)
        return 0;
    int ev, er;
    if (!XRRQueryExtension(d->dpy, &ev, &er))
        return 0;
    Display *dpy = d->dpy;
    Window root = DefaultRootWindow(dpy);
    XRRScreenConfiguration *conf = XRRGetScreenInfo(dpy, root);
    if (!conf)
        return 0;
    Rotation rot;
    int current = XRRConfigCurrentConfiguration(conf, &rot);
    int n = 0;
    XRRScreenSize *sizes = XRRConfigSizes(conf, &n);
    int want = -1;
    if (width <= 0 && height <= 0)
        want = theSavedMode;
    else
        for (int i = 0; i < n; i++)
            if (sizes[i].width == width && sizes[i].height == height)
                want = i;
    int ok = 0;
    // A mode that is already in use counts as success without a request to the server, which
    // spares the screen a needless switch.
    if (want >= 0 && want != current)
    {
        // Only the first change saves the mode. A later one would store a mode the program had set
        // itself, and the user's own would be lost.
        if (theSavedMode < 0)
            theSavedMode = current;
        ok = XRRSetScreenConfig(dpy, conf, root, want, rot, CurrentTime) ==
             Success;
    }
    else if (want >= 0)
        ok = 1;
    XRRFreeScreenConfigInfo(conf);
    XSync(dpy, False);
    return ok;
}

// Turns a keysym into a SYS_KEY code and, for character keys, the character in *letter, which is 0
// otherwise. Letters are folded to upper case, so XK_a and XK_A both give 'A'.
static int keyOf(KeySym ks, int *letter)
{
    *letter = 0;
    if (ks >= XK_a && ks <= XK_z)
    {
        *letter = int('A' + (ks - XK_a));
        return SYS_KEY_CHAR;
    }
    if (ks >= XK_A && ks <= XK_Z)
    {
        *letter = int(ks);
        return SYS_KEY_CHAR;
    }
    if (ks >= XK_0 && ks <= XK_9)
    {
        *letter = int(ks);
        return SYS_KEY_CHAR;
    }
    // Relies on consecutive codes: F5 becomes SYS_KEY_F1 + 4. The keypad digits below work the
    // same way from SYS_KEY_KP0.
    if (ks >= XK_F1 && ks <= XK_F12)
        return SYS_KEY_F1 + int(ks - XK_F1);
    if (ks >= XK_KP_0 && ks <= XK_KP_9)
        return SYS_KEY_KP0 + int(ks - XK_KP_0);
    switch (ks)
    {
    case XK_Shift_L: return SYS_KEY_SHIFT_L;
    case XK_Shift_R: return SYS_KEY_SHIFT_R;
    case XK_Control_L: return SYS_KEY_CTRL_L;
    case XK_Control_R: return SYS_KEY_CTRL_R;
    case XK_Alt_L: case XK_Meta_L: return SYS_KEY_ALT_L;
    case XK_Alt_R: case XK_Meta_R: case XK_ISO_Level3_Shift:
        return SYS_KEY_ALT_R;
    case XK_Left: case XK_KP_Left: return SYS_KEY_LEFT;
    case XK_Up: case XK_KP_Up: return SYS_KEY_UP;
    case XK_Right: case XK_KP_Right: return SYS_KEY_RIGHT;
    case XK_Down: case XK_KP_Down: return SYS_KEY_DOWN;
    case XK_Escape: return SYS_KEY_ESCAPE;
    case XK_Tab: case XK_ISO_Left_Tab: return SYS_KEY_TAB;
    case XK_Return: case XK_KP_Enter: return SYS_KEY_RETURN;
    // Must be matched before the range of printable characters further down, which begins with the
    // space and would report it as SYS_KEY_CHAR.
    case XK_space: return SYS_KEY_SPACE;
    case XK_BackSpace: return SYS_KEY_BACKSPACE;
    case XK_Delete: case XK_KP_Delete: return SYS_KEY_DELETE;
    case XK_Insert: case XK_KP_Insert: return SYS_KEY_INSERT;
    case XK_Home: case XK_KP_Home: return SYS_KEY_HOME;
    case XK_End: case XK_KP_End: return SYS_KEY_END;
    case XK_Prior: case XK_KP_Prior: return SYS_KEY_PAGE_UP;
    case XK_Next: case XK_KP_Next: return SYS_KEY_PAGE_DOWN;
    case XK_Caps_Lock: return SYS_KEY_CAPS_LOCK;
    case XK_Num_Lock: return SYS_KEY_NUM_LOCK;
    case XK_Scroll_Lock: return SYS_KEY_SCROLL_LOCK;
    case XK_Pause: return SYS_KEY_PAUSE;
    case XK_Break: case XK_Cancel: return SYS_KEY_CANCEL;
    case XK_KP_Decimal: return SYS_KEY_KP_POINT;
    case XK_KP_Subtract: return SYS_KEY_KP_MINUS;
    case XK_KP_Divide: return SYS_KEY_KP_SLASH;
    case XK_KP_Multiply: return SYS_KEY_KP_STAR;
    case XK_period: *letter = '.'; return SYS_KEY_CHAR;
    case XK_comma: *letter = ','; return SYS_KEY_CHAR;
    }
    // Keysyms in this range equal their ASCII codes, so the value itself is the character.
    if (ks >= 0x20 && ks < 0x7F)
    {
        *letter = int(ks);
        return SYS_KEY_CHAR;
    }
    return SYS_KEY_OTHER;
}

// Packs the modifiers into bits of its own: Shift with Control gives 5, Mod1 adds 8. Mouse
// buttons, Caps Lock and the other modifiers are dropped.
static unsigned stateOf(unsigned s)
{
    unsigned r = 0;
    if (s & ShiftMask) r |= 1;
    if (s & ControlMask) r |= 4;
    if (s & Mod1Mask) r |= 8;
    return r;
}

// XPending also sends the buffered requests and picks up what has arrived, but does not wait.
int SYSpendingEvents(SYS_Display *d) { return d ? XPending(d->dpy) : 0; }

// Blocks when nothing is queued, so a caller that must not wait asks SYSpendingEvents first. It
// answers 1 for an event it does not translate too; such an event has the kind SYS_EV_OTHER.
// Fields that a kind does not set are 0.
int SYSnextEvent(SYS_Display *d, SYS_InputEvent *out)
{
    if (!d || !out)
        return 0;
    XEvent e;
    XNextEvent(d->dpy, &e);
    memset(out, 0, sizeof(*out));
    // The cases below replace this where another field of the event names the window it is about.
    out->window = e.xany.window;
    switch (e.type)
    {
    case GenericEvent:
        out->kind = SYStabletHandleEvent(d->dpy, &e.xcookie) ? SYS_EV_TABLET
                                                              : SYS_EV_OTHER;
        break;
    case MotionNotify:
        out->kind = SYS_EV_MOTION;
        out->x = e.xmotion.x;
        out->y = e.xmotion.y;
        out->rootX = e.xmotion.x_root;
        out->rootY = e.xmotion.y_root;
        out->state = stateOf(e.xmotion.state);
        out->time = e.xmotion.time;
        break;
    case ButtonPress:
    case ButtonRelease:
        out->kind = e.type == ButtonPress ? SYS_EV_BUTTON_DOWN : SYS_EV_BUTTON_UP;
        out->x = e.xbutton.x;
        out->y = e.xbutton.y;
        out->rootX = e.xbutton.x_root;
        out->rootY = e.xbutton.y_root;
        out->button = int(e.xbutton.button);
        out->state = stateOf(e.xbutton.state);
        out->time = e.xbutton.time;
        break;
    case KeyPress:
    case KeyRelease:
    {
        out->kind = e.type == KeyPress ? SYS_EV_KEY_DOWN : SYS_EV_KEY_UP;
        out->x = e.xkey.x;
        out->y = e.xkey.y;
        out->state = stateOf(e.xkey.state);
        out->time = e.xkey.time;
        // Index 0 ignores Shift, so on a US keyboard Shift with 1 gives the key '1' while text
        // holds "!".
        KeySym base = XLookupKeysym(&e.xkey, 0);
        out->key = keyOf(base, &out->letter);
        KeySym ks;
        // The character without Ctrl folding, so that the caller decides.
        XKeyEvent plain = e.xkey;
        plain.state &= ~unsigned(ControlMask);
        // One byte is held back for the closing zero. XLookupString delivers Latin-1, not UTF-8.
        out->textLength = XLookupString(&plain, out->text,
                                        int(sizeof(out->text)) - 1, &ks,
                                        nullptr);
        if (out->textLength < 0)
            out->textLength = 0;
        out->text[out->textLength] = 0;
        break;
    }
    case EnterNotify:
    case LeaveNotify:
        out->kind = e.type == EnterNotify ? SYS_EV_ENTER : SYS_EV_LEAVE;
        out->x = e.xcrossing.x;
        out->y = e.xcrossing.y;
        out->rootX = e.xcrossing.x_root;
        out->rootY = e.xcrossing.y_root;
        out->state = stateOf(e.xcrossing.state);
        break;
    case ConfigureNotify:
    {
        out->kind = SYS_EV_CONFIGURE;
        out->window = e.xconfigure.window;
        out->x = e.xconfigure.x;
        out->y = e.xconfigure.y;
        out->width = e.xconfigure.width;
        out->height = e.xconfigure.height;
        // The place on the screen: a window manager's own event gives it;
        // the server's gives the place in the parent, which for a window
        // the manager framed is the frame. A window destroyed meanwhile
        // keeps the place the event gave.
        out->rootX = out->x;
        out->rootY = out->y;
        Window child;
        int sx, sy;
        if (!e.xconfigure.send_event &&
            XTranslateCoordinates(d->dpy, e.xconfigure.window,
                                  DefaultRootWindow(d->dpy), 0, 0, &sx, &sy,
                                  &child))
        {
            out->rootX = sx;
            out->rootY = sy;
        }
        break;
    }
    case Expose:
        // count is the number of Expose events still to follow for the same change, so only the
        // last one asks for a repaint. The width and height are those of that last piece alone.
        out->kind = e.xexpose.count == 0 ? SYS_EV_EXPOSE : SYS_EV_OTHER;
        out->width = e.xexpose.width;
        out->height = e.xexpose.height;
        break;
    case ClientMessage:
        // One message type carries several protocols; only the delete atom in the first value
        // means that the window should close.
        if (e.xclient.message_type == d->wmProtocols &&
            Atom(e.xclient.data.l[0]) == d->wmDelete)
            out->kind = SYS_EV_CLOSE;
        else if (e.xclient.message_type == d->quitAtom)
            out->kind = SYS_EV_QUIT_MESSAGE;
        else
            out->kind = SYS_EV_CLIENT;
        // Copied for every client message. For a quit message the first two values are the a and b
        // given to SYSsendQuitMessage.
        for (int i = 0; i < 5; i++)
            out->data[i] = e.xclient.data.l[i];
        break;
    case SelectionRequest:
        out->kind = SYS_EV_SELECTION_REQUEST;
        out->window = e.xselectionrequest.owner;
        // These fields are kept because SYSanswerSelectionRequest needs them to address its reply.
        out->requestor = e.xselectionrequest.requestor;
        out->selection = e.xselectionrequest.selection;
        out->target = e.xselectionrequest.target;
        out->property = e.xselectionrequest.property;
        out->time = e.xselectionrequest.time;
        break;
    case SelectionClear:
        out->kind = SYS_EV_SELECTION_CLEAR;
        break;
    case SelectionNotify:
        out->kind = SYS_EV_SELECTION_NOTIFY;
        out->window = e.xselection.requestor;
        // 0 when the owner could not supply the text; otherwise the property SYSreadClipboardText
        // will find it in.
        out->property = e.xselection.property;
        break;
    case PropertyNotify:
        // The root window's properties change for many reasons, and only the work area matters
        // here. These events come after SYSwatchWorkArea has asked for them.
        out->kind = e.xproperty.atom == d->netWorkArea &&
                            e.xproperty.window == DefaultRootWindow(d->dpy)
                        ? SYS_EV_WORKAREA
                        : SYS_EV_OTHER;
        break;
    case MapNotify:
        out->kind = SYS_EV_MAP;
        out->window = e.xmap.window;
        break;
    case UnmapNotify:
        out->kind = SYS_EV_UNMAP;
        out->window = e.xunmap.window;
        break;
    default:
        out->kind = SYS_EV_OTHER;
        break;
    }
    return 1;
}

// Waits for the connection, the wake descriptor or the time-out, and answers a mask of what is
// ready. 0 means time-out, an interrupted wait or a null display. A negative wakeFd is left out,
// and a negative timeoutMs waits without limit.
int SYSwaitForInput(SYS_Display *d, int wakeFd, int timeoutMs)
{
    if (!d)
        return 0;
    // Events already in Xlib's queue do not make the descriptor readable, so poll would sleep on
    // them. A wake-up that is due as well is not reported now, but its descriptor stays readable
    // for a later call.
    if (XPending(d->dpy))
        return SYS_WAIT_DISPLAY;
    struct pollfd p[2];
    int n = 0;
    p[n].fd = ConnectionNumber(d->dpy);
    p[n].events = POLLIN;
    p[n].revents = 0;
    n++;
    if (wakeFd >= 0)
    {
        p[n].fd = wakeFd;
        p[n].events = POLLIN;
        p[n].revents = 0;
        n++;
    }
    if (poll(p, nfds_t(n), timeoutMs) <= 0)
        return 0;
    int found = 0;
    // Any flag counts, also a hang-up or an error, so that a broken connection does not go
    // unnoticed.
    if (p[0].revents)
        found |= SYS_WAIT_DISPLAY;
    if (n > 1 && p[1].revents)
        found |= SYS_WAIT_WAKE;
    return found;
}

void SYSsendQuitMessage(SYS_Display *d, SYS_WindowId w, long a, long b)
{
    if (!d || !w)
        return;
    XEvent e;
    memset(&e, 0, sizeof(e));
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = d->quitAtom;
    e.xclient.format = 32;
    e.xclient.data.l[0] = a;
    e.xclient.data.l[1] = b;
    // With an empty event mask the server delivers the message to the client that created w, so a
    // message sent on one connection reaches the event loop of another.
    XSendEvent(d->dpy, w, False, NoEventMask, &e);
    XFlush(d->dpy);
}

void SYSownClipboard(SYS_Display *d, SYS_WindowId w)
{
    if (!d || !w)
        return;
    // Owning the selection transfers no text yet. Other programs ask for it later, and
    // SYSanswerSelectionRequest supplies it for each request.
    XSetSelectionOwner(d->dpy, d->clipboard, w, CurrentTime);
    XFlush(d->dpy);
}

void SYSanswerSelectionRequest(SYS_Display *d, const SYS_InputEvent &e,
                               const char *text, int length)
{
    if (!d)
        return;
    Display *dpy = d->dpy;
    XEvent reply;
    memset(&reply, 0, sizeof(reply));
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = e.requestor;
    reply.xselection.selection = e.selection;
    reply.xselection.target = e.target;
    reply.xselection.time = e.time;
    // Stays None unless data is written below, which tells the requestor that the conversion was
    // refused.
    reply.xselection.property = None;
    // Older clients leave the property empty; the convention between X clients is to use the
    // target's name then.
    Atom prop = e.property ? e.property : e.target;
    if (e.target == d->targets)
    {
        // This target asks which forms are on offer. The list must match the targets answered in
        // the branch below.
        Atom list[3] = {d->targets, d->utf8, XA_STRING};
        XChangeProperty(dpy, e.requestor, prop, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(list), 3);
        reply.xselection.property = prop;
    }
    else if ((e.target == d->utf8 || e.target == XA_STRING) && text)
    {
        XChangeProperty(dpy, e.requestor, prop, e.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(text),
                        length);
        reply.xselection.property = prop;
    }
    // Sent even after a refusal, because the requestor is waiting for an answer.
    XSendEvent(dpy, e.requestor, False, NoEventMask, &reply);
    XFlush(dpy);
}

void SYSwatchWorkArea(SYS_Display *d)
{
    if (!d)
        return;
    // XSelectInput replaces this connection's event mask for the root window, so anything else
    // wanted from the root has to be added to this call.
    XSelectInput(d->dpy, DefaultRootWindow(d->dpy), PropertyChangeMask);
    XFlush(d->dpy);
}

void SYSwatchWindowSize(SYS_Display *d, SYS_WindowId w)
{
    if (!d || !w)
        return;
    // The window may have gone by now; the trap takes the BadWindow. The call replaces this
    // connection's whole mask for w, so on a window that SYScreateWindow made through the same
    // display, its input events would stop.
    ErrorTrap trap(d->dpy);
    XSelectInput(d->dpy, Window(w), StructureNotifyMask);
}

SYS_WindowId SYSgetClipboardOwner(SYS_Display *d)
{
    return d ? XGetSelectionOwner(d->dpy, d->clipboard) : 0;
}

// Only asks. The answer arrives as SYS_EV_SELECTION_NOTIFY, and SYSreadClipboardText then reads
// the same property of the same window.
void SYSrequestClipboard(SYS_Display *d, SYS_WindowId w)
{
    if (!d || !w)
        return;
    Atom prop = XInternAtom(d->dpy, "_KELVO_CLIPBOARD", False);
    XConvertSelection(d->dpy, d->clipboard, d->utf8, prop, w, CurrentTime);
    XFlush(d->dpy);
}

int SYSreadClipboardText(SYS_Display *d, SYS_WindowId w, std::string &out,
                         long maxBytes)
{
    out.clear();
    if (!d || !w)
        return 0;
    Atom prop = XInternAtom(d->dpy, "_KELVO_CLIPBOARD", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    // Text from another program: read no more than asked for.
    if (XGetWindowProperty(d->dpy, w, prop, 0, (maxBytes + 3) / 4, True,
                           AnyPropertyType, &type, &format, &n, &after,
                           &data) != Success)
        return 0;
    int ok = 0;
    // Other types are turned down. An owner that sends a long text in pieces announces it with
    // another type and format, so that text is not read here.
    if (data && format == 8 && (type == d->utf8 || type == XA_STRING))
    {
        out.assign(reinterpret_cast<char *>(data), n);
        // The property is read in units of 4 bytes: a limit of 10 asks for 3 units and may bring
        // 12 bytes, of which the last 2 are cut off here.
        if (long(out.size()) > maxBytes)
            out.resize(size_t(maxBytes));
        ok = 1;
    }
    if (data)
        XFree(data);
    return ok;
}

// Non-blocking, so neither signalling nor clearing can hold up a thread.
int SYScreateWakeup() { return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

void SYSsignalWakeup(int fd)
{
    if (fd < 0)
        return;
    // An eventfd takes 8-byte numbers and adds them up, so several signals before a clear make one
    // wake-up.
    uint64_t one = 1;
    ssize_t r = write(fd, &one, sizeof(one));
    (void)r;
}

void SYSclearWakeup(int fd)
{
    if (fd < 0)
        return;
    // One read sets the whole count back to 0. If it was 0 already, the read fails and changes
    // nothing.
    uint64_t v;
    ssize_t r = read(fd, &v, sizeof(v));
    (void)r;
}

void SYSdestroyWakeup(int fd)
{
    if (fd >= 0)
        close(fd);
}

// Fills rgb with the top row first, three bytes a pixel and no padding: in an image 10 wide,
// column 2 of row 1 starts at (10 + 2) * 3 = 36. Red is taken from bits 16 to 23, green from 8 to
// 15 and blue from 0 to 7 of each pixel.
static int grabImage(SYS_Display *d, Window w, int x, int y, int width, int height,
                     std::vector<unsigned char> &rgb)
{
    // The server refuses a window that is not viewable and an area that reaches beyond the screen.
    XImage *img = XGetImage(d->dpy, w, x, y, unsigned(width), unsigned(height), AllPlanes,
                            ZPixmap);
    if (!img)
        return 0;
    rgb.resize(size_t(width) * size_t(height) * 3);
    for (int row = 0; row < height; row++)
        for (int col = 0; col < width; col++)
        {
            unsigned long p = XGetPixel(img, col, row);
            size_t o = (size_t(row) * size_t(width) + size_t(col)) * 3;
            rgb[o] = static_cast<unsigned char>((p >> 16) & 0xFF);
            rgb[o + 1] = static_cast<unsigned char>((p >> 8) & 0xFF);
            rgb[o + 2] = static_cast<unsigned char>(p & 0xFF);
        }
    XDestroyImage(img);
    return 1;
}

int SYSgrabWindowImage(SYS_Display *d, SYS_WindowId w, int width, int height,
                       std::vector<unsigned char> &rgb)
{
    if (!d || !w || width <= 0 || height <= 0)
        return 0;
    return grabImage(d, w, 0, 0, width, height, rgb);
}

int SYSgrabScreenOverWindow(SYS_Display *d, SYS_WindowId w, int width, int height,
                            std::vector<unsigned char> &rgb)
{
    if (!d || !w || width <= 0 || height <= 0)
        return 0;
    // Reads from the root window at the place of w, so other windows lying over it are in the
    // picture too.
    const Window root = DefaultRootWindow(d->dpy);
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(d->dpy, w, root, 0, 0, &x, &y, &child))
        return 0;
    const int screenW = DisplayWidth(d->dpy, DefaultScreen(d->dpy));
    const int screenH = DisplayHeight(d->dpy, DefaultScreen(d->dpy));
    // Nothing is clipped: on a screen 1920 wide, a width of 100 at x 1850 would end at 1950, and
    // the answer is 0.
    if (x < 0 || y < 0 || x + width > screenW || y + height > screenH)
        return 0;
    return grabImage(d, root, x, y, width, height, rgb);
}

#include <X11/extensions/XTest.h>

// Also answers 0 for a null display, so the callers need no test of their own.
static int haveXTest(SYS_Display *d)
{
    int ev, er, ma, mi;
    return d && XTestQueryExtension(d->dpy, &ev, &er, &ma, &mi);
}

int SYSfakeKey(SYS_Display *d, const char *keysym, int down)
{
    if (!haveXTest(d) || !keysym)
        return 0;
    KeySym ks = XStringToKeysym(keysym);
    if (ks == NoSymbol)
        return 0;
    // Finds the physical key only. "A" and "a" press the same key, so a capital needs a faked
    // Shift around it. A keysym that is on no key answers 0.
    KeyCode kc = XKeysymToKeycode(d->dpy, ks);
    if (!kc)
        return 0;
    XTestFakeKeyEvent(d->dpy, kc, down ? True : False, CurrentTime);
    XFlush(d->dpy);
    return 1;
}

int SYSfakeButton(SYS_Display *d, int button, int down)
{
    if (!haveXTest(d))
        return 0;
    XTestFakeButtonEvent(d->dpy, unsigned(button), down ? True : False,
                         CurrentTime);
    XFlush(d->dpy);
    return 1;
}

int SYSfakeMotion(SYS_Display *d, int rootX, int rootY)
{
    if (!haveXTest(d))
        return 0;
    // -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(d->dpy, -1, rootX, rootY, CurrentTime);
    XFlush(d->dpy);
    return 1;
}

// --- picture windows

struct SYS_PictureWindow
{
    // From the start of the thread until it is joined, the connection is used by that thread
    // alone. Other threads read only w and paints.
    SYS_Display *d = nullptr;
    SYS_WindowId w = 0;
    XImage *image = nullptr;
    GC gc = nullptr;
    int wake = -1;
    // Atomic because SYSpictureWindowPaints reads it while the thread is painting.
    std::atomic<int> paints{0};
    std::thread thread;
};

namespace {

// The lowest set bit's shift and the width of a channel mask.
void maskShift(unsigned long mask, int &shift, int &bits)
{
    // A mask of 0xFF0000 gives shift 16 and 8 bits, 0x07E0 gives shift 5 and 6 bits. An empty mask
    // gives 0 and 0; the first loop has to test for it or it would never end.
    shift = 0;
    bits = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

unsigned long scaleChannel(unsigned char v, int shift, int bits)
{
    if (bits <= 0)
        return 0;
    // Narrow channels keep the top bits: 255 in 5 bits is 31, which at shift 11 gives 0xF800.
    // Wider channels are filled with zeros below: 255 in 10 bits is 1020.
    unsigned long c = bits >= 8 ? (unsigned long)v << (bits - 8)
                                : (unsigned long)v >> (8 - bits);
    return c << shift;
}

// Draws the picture at its own size from the top left corner, without scaling; the window cuts off
// what does not fit. The count goes up after the flush, so a new count means the request has been
// sent.
void paintPicture(SYS_PictureWindow *p)
{
    XPutImage(p->d->dpy, p->w, p->gc, p->image, 0, 0, 0, 0,
              p->image->width, p->image->height);
    XFlush(p->d->dpy);
    p->paints.fetch_add(1);
}

void pictureLoop(SYS_PictureWindow *p)
{
    for (;;) {
        int got = SYSwaitForInput(p->d, p->wake, -1);
        // The only way out of the loop. Events that were pending first are drained below, and the
        // next wait then sees the wake-up.
        if (got & SYS_WAIT_WAKE)
            return;
        int expose = 0;
        while (XPending(p->d->dpy)) {
            XEvent e;
            XNextEvent(p->d->dpy, &e);
            // Several exposed pieces of one change: one paint, after the
            // last of them.
            if (e.type == Expose && e.xexpose.count == 0)
                expose = 1;
        }
        if (expose)
            paintPicture(p);
    }
}

} // namespace

// rows holds 24-bit pixels in the order blue, green, red, bottom row first, each row padded to a
// multiple of 4 bytes. The pixels are converted before the return, so rows is not needed
// afterwards. A step that fails gives back what the earlier ones made and answers null.
SYS_PictureWindow *SYSshowPictureWindow(int x, int y, int width, int height,
                                        const char *title,
                                        const unsigned char *rows,
                                        int pictureWidth, int pictureHeight)
{
    if (!rows || pictureWidth <= 0 || pictureHeight <= 0 || width <= 0 ||
        height <= 0 || pictureWidth > 16384 || pictureHeight > 16384)
        return nullptr;
    // The picture takes no input: its connection looks for no pens.
    SYS_Display *d = openDisplay(false);
    if (!d)
        return nullptr;
    Display *dpy = d->dpy;
    const int screen = DefaultScreen(dpy);
    Visual *visual = DefaultVisual(dpy, screen);
    const int depth = DefaultDepth(dpy, screen);
    // Channel bits packed into a pixel make a colour only on a TrueColor visual; elsewhere the
    // pixel can be an index into a colour table.
    if (visual->c_class != TrueColor || depth < 15) {
        SYScloseDisplay(d);
        return nullptr;
    }
    // The picture in the server's pixel layout, top row first.
    XImage *image = XCreateImage(dpy, visual, unsigned(depth), ZPixmap, 0,
                                 nullptr, unsigned(pictureWidth),
                                 unsigned(pictureHeight), 32, 0);
    if (!image) {
        SYScloseDisplay(d);
        return nullptr;
    }
    // Allocated with malloc because XDestroyImage frees the pixels together with the image.
    image->data = static_cast<char *>(
        malloc(size_t(image->bytes_per_line) * size_t(pictureHeight)));
    if (!image->data) {
        XDestroyImage(image);
        SYScloseDisplay(d);
        return nullptr;
    }
    int rs, rb, gs, gb, bs, bb;
    maskShift(visual->red_mask, rs, rb);
    maskShift(visual->green_mask, gs, gb);
    maskShift(visual->blue_mask, bs, bb);
    // 5 pixels take 15 bytes, and the next row starts at byte 16.
    const size_t stride = (size_t(pictureWidth) * 3 + 3) & ~size_t(3);
    for (int row = 0; row < pictureHeight; ++row) {
        // Turns the picture over: with 100 rows, row 0 of the image comes from stored row 99.
        const unsigned char *src =
            rows + size_t(pictureHeight - 1 - row) * stride;
        for (int col = 0; col < pictureWidth; ++col, src += 3)
            XPutPixel(image, col, row,
                      scaleChannel(src[2], rs, rb) |
                          scaleChannel(src[1], gs, gb) |
                          scaleChannel(src[0], bs, bb));
    }

    SYS_WindowRequest r = {};
    r.x = x;
    r.y = y;
    r.width = width;
    r.height = height;
    r.title = title ? title : "";
    r.popup = 1;
    // Keeps the window manager out, so it adds no frame and does not move the window.
    r.overrideRedirect = 1;
    r.visible = 0;
    SYS_WindowId w = SYScreateWindow(d, r);
    if (!w) {
        XDestroyImage(image);
        SYScloseDisplay(d);
        return nullptr;
    }
    auto *p = new SYS_PictureWindow();
    p->d = d;
    p->w = w;
    p->image = image;
    p->gc = XCreateGC(dpy, w, 0, nullptr);
    p->wake = SYScreateWakeup();
    // The Expose this causes waits in the connection's queue until the thread reads it, so it does
    // not matter that the thread starts later.
    XMapRaised(dpy, w);
    XFlush(dpy);
    // The first Expose paints it; the thread owns the connection now.
    p->thread = std::thread(pictureLoop, p);
    return p;
}

SYS_WindowId SYSpictureWindowId(const SYS_PictureWindow *w)
{
    return w ? w->w : 0;
}

int SYSpictureWindowPaints(const SYS_PictureWindow *w)
{
    return w ? w->paints.load() : 0;
}

// The order counts. The thread is woken and joined first, since it uses everything released here;
// then the server's objects go while the connection is still open. The wake descriptor must
// outlast the thread that polls it.
void SYSclosePictureWindow(SYS_PictureWindow *p)
{
    if (!p)
        return;
    SYSsignalWakeup(p->wake);
    if (p->thread.joinable())
        p->thread.join();
    XFreeGC(p->d->dpy, p->gc);
    XDestroyImage(p->image);
    SYSdestroyWindow(p->d, p->w);
    SYSsyncDisplay(p->d);
    SYScloseDisplay(p->d);
    SYSdestroyWakeup(p->wake);
    delete p;
}
