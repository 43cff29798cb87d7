// What the toolkit's gadget benchmarks share: a private X server with the
// application render drawing into one window, GTK 3 opened on the same
// server when it is at hand, a top feel that draws at the window's origin,
// a window routing the queue's records by a native window number, the
// synthetic pointer records of the event rows, and the bare Xlib loop that
// is their yardstick.
#pragma once

#include "bench/bench_xvfb.h"
#include "io/VFS_Install.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "ui/UI_Event.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Object.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Window.h"
#include "util/UT_Env.h"

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#if KV_HAVE_GTK3
#include <gtk/gtk.h>
#endif

// The server, the render and its window of w by h pixels; the resources
// and colours of the source tree.
struct BenchUiScene
{
    BenchXvfb x;
    RE_OGLRender *render = nullptr;
    RE_Window *window = nullptr;
    bool gtk = false;
    BenchUiScene(int w, int h)
    {
        if (!x.ok())
            return;
        UTsetEnv("KELVO_PATH",
                 KV_SOURCE_DIR "/data/config;" KV_SOURCE_DIR "/data");
        VFSinstall();
        render = new RE_OGLRender(nullptr);
        render->makeAppRender();
        RE_WindowInfo info;
        window = new RE_Window(render->getServer(), info);
        window->setGeometry(0, 0, w, h);
        window->open();
        render->setContext(window, 1);
        render->applyViewport(0, short(w - 1), 0, short(h - 1));
        render->ortho2D(0, float(w), 0, float(h));
        UI_Object::setGlobals(nullptr, nullptr, render);
#if KV_HAVE_GTK3
        gtk = gtk_init_check(nullptr, nullptr);
#endif
    }
};

// The top of a gadget window: it draws at the origin of the current
// window, as a native window's feel does once its context is current.
class BenchGadgetTop : public UI_Feel
{
public:
    BenchGadgetTop(float w, float h) : UI_Feel(nullptr, w, h) {}
    int beginDrawing(RE_OGLRender *, int *x, int *y) override
    {
        *x = 0;
        *y = 0;
        return 1;
    }
};

// A window whose native part is a number: the queue gives it the records
// naming that number, it routes them to the feel under the pointer.
class BenchNumberWindow : public UI_Window
{
public:
    static const UI_NativeWindow theNative = 77;
    BenchNumberWindow() { setNative(theNative); }
    void handleEvent(UI_Event *e) override
    {
        seen++;
        UI_Window::handleEvent(e);
    }
    long long seen = 0;
};

// One synthetic pointer record: a press, a motion with the button held or
// a release, at a window pixel (rows counted upward, as the toolkit's
// pointer positions are).
struct BenchPointerRecord
{
    enum Kind
    {
        PRESS,
        DRAG,
        RELEASE
    } kind;
    int x, y;
};

// Press at (x0, y), `steps` motions of dx pixels each, release at the last.
inline void
benchPressDragRelease(std::vector<BenchPointerRecord> &out, int x0, int y0,
                      int dx, int dy, int steps)
{
    out.push_back({BenchPointerRecord::PRESS, x0, y0});
    for (int k = 1; k <= steps; k++)
        out.push_back({BenchPointerRecord::DRAG, x0 + k * dx, y0 + k * dy});
    out.push_back({BenchPointerRecord::RELEASE, x0 + steps * dx,
                   y0 + steps * dy});
}

// The records through our queue: distributed as the input thread's ring
// would hand them over (rows counted down from the top of a window
// windowH pixels high, which the window turns upward again), one delivery
// pass each.
inline void
benchDeliver(UI_Queue &queue, const std::vector<BenchPointerRecord> &records,
             int windowH)
{
    for (const BenchPointerRecord &r : records)
    {
        UI_DeviceState s;
        s.window = BenchNumberWindow::theNative;
        s.x = int16_t(r.x);
        s.y = int16_t(windowH - r.y);
        s.buttons = r.kind == BenchPointerRecord::RELEASE ? 0 : 1;
        queue.distributeEvent(r.kind == BenchPointerRecord::DRAG ? UI_MOTION
                                                                 : UI_BUTTON,
                              &s);
        queue.deliverPass();
    }
}

struct BenchRect
{
    int x, y, w, h;
};

// The yardstick: Xlib's own queue (each record put back and read again), a
// hit test over a flat list of rectangles for every record, and a value
// written from the pointer's place across the rectangle pressed. Answers
// the records that hit a rectangle.
inline long long
benchXlibLoop(Display *dpy, Window w, const std::vector<BenchRect> &rects,
              const std::vector<BenchPointerRecord> &records,
              std::vector<float> &values)
{
    auto hit = [&](int x, int y) {
        for (size_t k = 0; k < rects.size(); k++)
        {
            const BenchRect &r = rects[k];
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
                return int(k);
        }
        return -1;
    };
    long long hovered = 0;
    int pressed = -1;
    for (const BenchPointerRecord &r : records)
    {
        XEvent e = {};
        e.xany.display = dpy;
        e.xany.window = w;
        if (r.kind == BenchPointerRecord::DRAG)
        {
            e.type = MotionNotify;
            e.xmotion.x = r.x;
            e.xmotion.y = r.y;
            e.xmotion.state = Button1Mask;
        }
        else
        {
            e.type = r.kind == BenchPointerRecord::PRESS ? ButtonPress
                                                         : ButtonRelease;
            e.xbutton.x = r.x;
            e.xbutton.y = r.y;
            e.xbutton.button = Button1;
        }
        XPutBackEvent(dpy, &e);
        XEvent got;
        XNextEvent(dpy, &got);
        const int gx = got.type == MotionNotify ? got.xmotion.x : got.xbutton.x;
        const int gy = got.type == MotionNotify ? got.xmotion.y : got.xbutton.y;
        const int under = hit(gx, gy);
        if (got.type == ButtonPress)
            pressed = under;
        hovered += under >= 0;
        if (pressed >= 0)
        {
            const BenchRect &rc = rects[size_t(pressed)];
            values[size_t(pressed)] = std::min(
                1.0f, std::max(0.0f, float(gx - rc.x) / float(rc.w)));
        }
        if (got.type == ButtonRelease)
            pressed = -1;
    }
    return hovered;
}

// Building a dialog (a class with a `top` feel, made from the render) and
// its first layout and opening, per iteration; the closing untimed.
template <typename Dialog>
void
benchFirstLayout(benchmark::State &state, RE_OGLRender *render)
{
    if (!render)
    {
        state.SkipWithError("no X server");
        return;
    }
    for (auto _ : state)
    {
        std::unique_ptr<Dialog> d(new Dialog(render));
        d->top->layout(render);
        d->top->doOpen();
        benchmark::DoNotOptimize(d->top->getWidth());
        state.PauseTiming();
        d->top->doClose();
        d.reset();
        state.ResumeTiming();
    }
}

// A full redraw of a laid out dialog, finished on the GPU side (one
// drawing before, which builds the fonts' lists).
template <typename Dialog>
void
benchFullRedraw(benchmark::State &state, RE_OGLRender *render, Dialog &d)
{
    d.top->layout(render);
    d.top->doOpen();
    d.top->draw(render, 0, 0);
    glFinish();
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        d.top->draw(render, 0, 0);
        glFinish();
    }
    d.top->doClose();
}

#if KV_HAVE_GTK3
// Shows a GTK window and gives it its first layout: preferred sizes, then
// an allocation of at least w by h.
inline void
benchGtkShow(GtkWidget *window, int w, int h)
{
    gtk_widget_show_all(window);
    GtkRequisition min, nat;
    gtk_widget_get_preferred_size(window, &min, &nat);
    GtkAllocation a = {0, 0, std::max(nat.width, w), std::max(nat.height, h)};
    gtk_widget_size_allocate(window, &a);
}

// A GTK window drawn into a cairo image.
inline void
benchGtkDraw(GtkWidget *window, cairo_surface_t *surface)
{
    cairo_t *cr = cairo_create(surface);
    gtk_widget_draw(window, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

// Building a GTK window (a class with a `window` widget) and its first
// layout, per iteration; the destruction untimed.
template <typename Widgets>
void
benchGtkFirstLayout(benchmark::State &state, bool gtk)
{
    if (!gtk)
    {
        state.SkipWithError("no GTK display");
        return;
    }
    for (auto _ : state)
    {
        std::unique_ptr<Widgets> g(new Widgets());
        benchmark::DoNotOptimize(g->window);
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
}

// A full redraw of a GTK window into a cairo image of its allocated size.
template <typename Widgets>
void
benchGtkFullRedraw(benchmark::State &state, bool gtk)
{
    if (!gtk)
    {
        state.SkipWithError("no GTK display");
        return;
    }
    Widgets g;
    GtkAllocation a;
    gtk_widget_get_allocation(g.window, &a);
    cairo_surface_t *surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
    for (auto _ : state)
        benchGtkDraw(g.window, surface);
    cairo_surface_destroy(surface);
}
#endif
