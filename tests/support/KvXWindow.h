// Finding a program's window on a test X server by its title.
#pragma once

#include "tests/support/KvSlowBuild.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest {

namespace detail {

inline int ignoreXError(Display *, XErrorEvent *) { return 0; }

inline int theGrabErrors = 0;
inline int countGrabError(Display *, XErrorEvent *)
{
    ++theGrabErrors;
    return 0;
}

inline Window findMappedWindowBelow(Display *d, Window w, const char *title)
{
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool same = !std::strcmp(name, title);
        XFree(name);
        XWindowAttributes a;
        if (same && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; i++)
            found = findMappedWindowBelow(d, children[i], title);
        if (children)
            XFree(children);
    }
    return found;
}

} // namespace detail

// The first viewable window titled title at or below w, or 0. A window
// the program under test takes down while the tree is walked (a splash, a
// menu) is passed over: the errors of asking about it are ignored instead
// of ending the test program, as Xlib's default handler does (a slow build
// leaves more time between listing a window and asking about it).
inline Window findMappedWindow(Display *d, Window w, const char *title)
{
    XSync(d, False);
    int (*previous)(Display *, XErrorEvent *) = XSetErrorHandler(detail::ignoreXError);
    const Window found = detail::findMappedWindowBelow(d, w, title);
    XSync(d, False);
    XSetErrorHandler(previous);
    return found;
}

// The pixels of the rectangle (px, py, width, height) of a window (the root
// window for the screen) as RGB rows from the top. False, and rgb empty, when
// they cannot be read (the window is gone or unmapped, the rectangle leaves
// it): the X error of such a read is taken here instead of ending the test
// program.
inline bool grabPixels(Display *d, Window w, int px, int py, int width, int height,
                       std::vector<unsigned char> &rgb)
{
    rgb.clear();
    if (width <= 0 || height <= 0)
        return false;
    XSync(d, False);
    const int before = detail::theGrabErrors;
    int (*previous)(Display *, XErrorEvent *) = XSetErrorHandler(detail::countGrabError);
    XImage *image = XGetImage(d, w, px, py, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    XSync(d, False);
    XSetErrorHandler(previous);
    if (!image || detail::theGrabErrors != before) {
        if (image)
            XDestroyImage(image);
        return false;
    }
    rgb.resize(size_t(width) * size_t(height) * 3);
    unsigned char *c = rgb.data();
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++, c += 3) {
            const unsigned long p = XGetPixel(image, x, y);
            c[0] = (unsigned char)((p & image->red_mask) >> 16);
            c[1] = (unsigned char)((p & image->green_mask) >> 8);
            c[2] = (unsigned char)(p & image->blue_mask);
        }
    XDestroyImage(image);
    return true;
}

// How many X errors the grabs of this program have taken so far.
inline int grabErrors() { return detail::theGrabErrors; }

// Waits (at most ms of a plain build) until the player's start-up splash
// is gone: a window of its own titled "Kelvo" that lies over the main
// window while the first synth loads, so that a grab of the main window
// shows the splash. False when it stayed.
inline bool waitSplashGone(Display *d, int ms = 20000)
{
    return waitUntil([&]() { return !findMappedWindow(d, DefaultRootWindow(d), "Kelvo"); },
                     ms, 40);
}

// The top-level windows made on a display while it is watched: each one's
// id, its name once seen, and whether it was mapped and destroyed. The
// watch has a connection of its own that listens to the root window's
// structure events; read() takes in what happened so far without waiting.
class TopLevelWatch {
public:
    struct Record {
        Window id = 0;
        std::string name;
        bool mapped = false;
        bool destroyed = false;
    };

    explicit TopLevelWatch(const std::string &display)
        : myD(XOpenDisplay(display.c_str()))
    {
        if (myD) {
            XSelectInput(myD, DefaultRootWindow(myD), SubstructureNotifyMask);
            XSync(myD, False);
        }
    }
    ~TopLevelWatch()
    {
        if (myD)
            XCloseDisplay(myD);
    }
    TopLevelWatch(const TopLevelWatch &) = delete;
    TopLevelWatch &operator=(const TopLevelWatch &) = delete;

    bool ok() const { return myD != nullptr; }

    void read()
    {
        if (!myD)
            return;
        // A window may be gone before its event is read here: asking for
        // its name then fails, and that is no fault of the watch.
        int (*previous)(Display *, XErrorEvent *) = XSetErrorHandler(ignoreError);
        // Everything the server did before this call is in.
        XSync(myD, False);
        while (XPending(myD)) {
            XEvent e;
            XNextEvent(myD, &e);
            switch (e.type) {
            case CreateNotify: {
                Record r;
                r.id = e.xcreatewindow.window;
                myRecords.push_back(r);
                XSelectInput(myD, r.id, PropertyChangeMask);
                fetchName(myRecords.back());
                break;
            }
            case MapNotify:
                if (Record *r = find(e.xmap.window)) {
                    r->mapped = true;
                    fetchName(*r);
                }
                break;
            case PropertyNotify:
                if (e.xproperty.atom == XA_WM_NAME)
                    if (Record *r = find(e.xproperty.window))
                        fetchName(*r);
                break;
            case DestroyNotify:
                if (Record *r = find(e.xdestroywindow.window))
                    r->destroyed = true;
                break;
            default:
                break;
            }
        }
        XSync(myD, False);
        XSetErrorHandler(previous);
    }

    // The windows that carried the title, in the order they were made.
    std::vector<Record> titled(const char *title) const
    {
        std::vector<Record> out;
        for (const Record &r : myRecords)
            if (r.name == title)
                out.push_back(r);
        return out;
    }

    // Every window seen, one line each, for a failure message.
    std::string history() const
    {
        std::string out;
        for (const Record &r : myRecords) {
            char line[64];
            snprintf(line, sizeof(line), "0x%lx", static_cast<unsigned long>(r.id));
            out += std::string(line) + " \"" + r.name + "\"" +
                   (r.mapped ? " mapped" : "") +
                   (r.destroyed ? " destroyed" : "") + "\n";
        }
        return out;
    }

private:
    static int ignoreError(Display *, XErrorEvent *) { return 0; }

    Record *find(Window w)
    {
        for (Record &r : myRecords)
            if (r.id == w)
                return &r;
        return nullptr;
    }

    // A name once seen stays: a window being destroyed has none.
    void fetchName(Record &r)
    {
        char *name = nullptr;
        if (XFetchName(myD, r.id, &name) && name)
            r.name = name;
        if (name)
            XFree(name);
    }

    Display *myD;
    std::vector<Record> myRecords;
};

} // namespace kvtest
