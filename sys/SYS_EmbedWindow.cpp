/*
 * Opens an X connection for each embedded window, creates a child that covers the given parent,
 * and draws on it with one graphics context. Creation subscribes to events of both the child and
 * the parent, and SYSembedWindowEvents turns them into a size update and a redraw answer. The note
 * window builds on these functions: a thread waits on the X connection and a wake-up descriptor,
 * and paints when the event handling asks for it. Closing a note has to stop that thread before
 * the connection goes away.
 */
#include "sys/SYS_EmbedWindow.h"

#include "sys/SYS_Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <string.h>
#include <atomic>
#include <string>
#include <thread>

struct SYS_EmbedWindow {
    Display *dpy = nullptr;
    Window window = 0;
    GC gc = nullptr;
    int width = 1, height = 1;
};

SYS_EmbedWindow *SYScreateEmbedWindow(unsigned long parent)
{
    if (!parent)
        return nullptr;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return nullptr;
    XWindowAttributes pa;
    // A parent that does not exist (or is gone) answers with an error;
    // Xlib's default handler would end the process.
    XErrorHandler old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    // This call waits for the server's reply, so an error for a bad parent arrives while the quiet
    // handler is still installed. The handler is shared by the whole process and is put back at
    // once.
    Status ok = XGetWindowAttributes(dpy, Window(parent), &pa);
    XSetErrorHandler(old);
    if (!ok) {
        XCloseDisplay(dpy);
        return nullptr;
    }
    auto *w = new SYS_EmbedWindow;
    w->dpy = dpy;
    // X refuses windows with a zero side, so each side is at least 1.
    w->width = pa.width > 0 ? pa.width : 1;
    w->height = pa.height > 0 ? pa.height : 1;
    int screen = DefaultScreen(dpy);
    w->window = XCreateSimpleWindow(dpy, Window(parent), 0, 0,
                                    unsigned(w->width), unsigned(w->height), 0,
                                    BlackPixel(dpy, screen),
                                    WhitePixel(dpy, screen));
    // XEmbed: version 0, mapped.
    Atom info = XInternAtom(dpy, "_XEMBED_INFO", False);
    // Xlib takes format 32 property data as an array of long, even where long has 64 bits.
    long data[2] = {0, 1};
    XChangeProperty(dpy, w->window, info, info, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(data), 2);
    XSelectInput(dpy, w->window, ExposureMask | StructureNotifyMask);
    XSelectInput(dpy, Window(parent), StructureNotifyMask);
    w->gc = XCreateGC(dpy, w->window, 0, nullptr);
    XSetForeground(dpy, w->gc, BlackPixel(dpy, screen));
    XSetBackground(dpy, w->gc, WhitePixel(dpy, screen));
    XMapWindow(dpy, w->window);
    // Waits until the server has handled the requests, so the window exists there before its id is
    // handed out.
    XSync(dpy, False);
    return w;
}

void SYSdestroyEmbedWindow(SYS_EmbedWindow *w)
{
    if (!w)
        return;
    if (w->gc)
        XFreeGC(w->dpy, w->gc);
    if (w->window)
        XDestroyWindow(w->dpy, w->window);
    // The server handles the frees first; the connection must outlive them, and w must outlive its
    // last use of dpy.
    XSync(w->dpy, False);
    XCloseDisplay(w->dpy);
    delete w;
}

unsigned long SYSembedWindowId(const SYS_EmbedWindow *w)
{
    return w ? w->window : 0;
}

void SYSembedWindowSize(SYS_EmbedWindow *w, int *width, int *height)
{
    if (width)
        *width = w ? w->width : 0;
    if (height)
        *height = w ? w->height : 0;
}

int SYSembedWindowEvents(SYS_EmbedWindow *w)
{
    if (!w)
        return 0;
    int redraw = 0;
    // XPending also flushes queued requests, so a resize issued in this loop goes out without a
    // separate flush.
    while (XPending(w->dpy)) {
        XEvent e;
        XNextEvent(w->dpy, &e);
        // A count above 0 means that more exposures of the same series follow; only the last asks
        // for a redraw.
        if (e.type == Expose && e.xexpose.count == 0) {
            redraw = 1;
        } else if (e.type == ConfigureNotify) {
            // The size changes only on the child's own event. If the host grows from 400 to 500
            // wide, the parent's event requests the resize and width stays 400 until the child's
            // event reports 500.
            if (e.xconfigure.window == w->window) {
                w->width = e.xconfigure.width;
                w->height = e.xconfigure.height;
            } else {
                // The host resized: follow it.
                XResizeWindow(w->dpy, w->window, unsigned(e.xconfigure.width),
                              unsigned(e.xconfigure.height));
            }
            redraw = 1;
        }
    }
    return redraw;
}

void SYSembedClear(SYS_EmbedWindow *w)
{
    if (w)
        XClearWindow(w->dpy, w->window);
}

void SYSembedLine(SYS_EmbedWindow *w, int x0, int y0, int x1, int y1)
{
    if (w)
        XDrawLine(w->dpy, w->window, w->gc, x0, y0, x1, y1);
}

void SYSembedFill(SYS_EmbedWindow *w, int x, int y, int width, int height)
{
    if (w && width > 0 && height > 0)
        XFillRectangle(w->dpy, w->window, w->gc, x, y, unsigned(width),
                       unsigned(height));
}

void SYSembedText(SYS_EmbedWindow *w, int x, int y, int width, int height,
                  const char *text)
{
    if (!w || !text)
        return;
    XFontStruct *font = XQueryFont(w->dpy, XGContextFromGC(w->gc));
    int ascent = font ? font->ascent : 10;
    int line = font ? font->ascent + font->descent : 13;
    // One record, with its per-character sizes and properties (a count of
    // 0 frees the record alone).
    if (font)
        XFreeFontInfo(nullptr, font, 1);
    if (line <= 0)
        line = 13;
    int yy = y + ascent;
    const char *p = text;
    while (*p && yy <= y + height) {
        const char *nl = strchr(p, '\n');
        size_t n = nl ? size_t(nl - p) : strlen(p);
        if (n)
            XDrawString(w->dpy, w->window, w->gc, x, yy, p, int(n));
        (void)width;
        yy += line;
        if (!nl)
            break;
        p = nl + 1;
    }
}

void SYSembedFlush(SYS_EmbedWindow *w)
{
    if (w)
        XFlush(w->dpy);
}

struct SYS_NoteWindow {
    SYS_EmbedWindow *window = nullptr;
    std::string text;
    // Becomes readable when SYScloseNoteWindow wants the thread to end.
    int wake = -1;
    // Atomic because the thread counts while other threads may read.
    std::atomic<int> paints{0};
    std::thread thread;
};

namespace {

void paintNote(SYS_NoteWindow *n)
{
    int w, h;
    SYSembedWindowSize(n->window, &w, &h);
    SYSembedClear(n->window);
    SYSembedText(n->window, 8, 8, w - 16, h - 16, n->text.c_str());
    SYSembedFlush(n->window);
    n->paints.fetch_add(1);
}

void noteLoop(SYS_NoteWindow *n)
{
    pollfd fds[2] = {{ConnectionNumber(n->window->dpy), POLLIN, 0},
                     {n->wake, POLLIN, 0}};
    for (;;) {
        // Events Xlib has read already do not make the socket readable.
        if (!XPending(n->window->dpy) && poll(fds, 2, -1) < 0)
            continue;
        // Checked before the events, so a closing note is not painted again.
        if (fds[1].revents & POLLIN)
            return;
        if (SYSembedWindowEvents(n->window))
            paintNote(n);
    }
}

} // namespace

SYS_NoteWindow *SYSshowNoteWindow(unsigned long parent, const char *text)
{
    SYS_EmbedWindow *w = SYScreateEmbedWindow(parent);
    if (!w)
        return nullptr;
    auto *n = new SYS_NoteWindow;
    n->window = w;
    n->text = text ? text : "";
    n->wake = SYScreateWakeup();
    // No thread runs yet, so the window can be destroyed here directly.
    if (n->wake < 0) {
        SYSdestroyEmbedWindow(w);
        delete n;
        return nullptr;
    }
    // The first Expose paints it; the thread owns the connection now.
    n->thread = std::thread(noteLoop, n);
    return n;
}

unsigned long SYSnoteWindowId(const SYS_NoteWindow *n)
{
    return n ? SYSembedWindowId(n->window) : 0;
}

int SYSnoteWindowPaints(const SYS_NoteWindow *n)
{
    return n ? n->paints.load() : 0;
}

void SYScloseNoteWindow(SYS_NoteWindow *n)
{
    if (!n)
        return;
    // The order matters: signal, join, then destroy, because the thread uses the connection, the
    // descriptor and n until it returns.
    SYSsignalWakeup(n->wake);
    if (n->thread.joinable())
        n->thread.join();
    SYSdestroyEmbedWindow(n->window);
    SYSdestroyWakeup(n->wake);
    delete n;
}
