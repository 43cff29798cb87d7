// Finding a program's window on a test X server by its title.
#pragma once

#include <X11/Xlib.h>

#include <cstring>

namespace kvtest {

// The first viewable window titled title at or below w, or 0.
inline Window findMappedWindow(Display *d, Window w, const char *title)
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
            found = findMappedWindow(d, children[i], title);
        if (children)
            XFree(children);
    }
    return found;
}

} // namespace kvtest
