// The arranging and pointing gadgets in bulk, each row beside a yardstick
// in the same program under the same private X server (Mesa's llvmpipe
// draws ours):
//   - 500 gadgets in one window: nested split parents around a 2-D slider,
//     a cropper and a scroll region of 500 children (2-D sliders,
//     croppers, angle jacks and plain looks, 50 rows showing): building
//     and the first layout, and a full redraw; GTK 3 doing the same with
//     GtkPaned, GtkScrolledWindow and GtkDrawingArea of the same shape (a
//     full redraw is the window drawn into a cairo image of the same size);
//   - 10^5 press/drag/release records on a split bar, a 2-D slider and the
//     2-D sliders inside a scroll region of 500 rows, through the queue,
//     the window's routing, the hit test and the handlers; a minimal Xlib
//     loop putting back and reading the same records with a hit test over
//     a flat list of the same rectangles;
//   - scrolling a region of 10^4 labelled rows by one line and drawing it;
//     a GtkScrolledWindow over 10^4 GtkLabels moved by one line and drawn.
#include "bench/bench_alloc_counter.h"
#include "bench/bench_ui_scene.h"
#include "ui/UI_AngleJack.h"
#include "ui/UI_Cropper.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_ScrollRegion.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_Slider2D.h"
#include "ui/UI_Split.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"
#include "ui/UI_WidgetFactory.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const int theWindowW = 1000, theWindowH = 700;
const int theRows = 500;      // children of the dialog's scroll region
const int theRowH = 14;       // pixels: 50 rows show in 700
const int theLeftW = 400;     // the outer split's first pane

BenchUiScene &scene()
{
    static BenchUiScene s(theWindowW, theWindowH); // its X server ends at exit
    return s;
}

// The dialog: a horizontal split parent whose first pane is a vertical
// split parent over a 2-D slider and a cropper, and whose second is a
// scroll region of 500 rows, one gadget a row in turn a 2-D slider, a
// cropper, an angle jack and a plain bevelled look.
struct ArrangeDialog
{
    std::unique_ptr<UI_Feel> top;
    std::vector<std::unique_ptr<UI_Value>> values;
    std::vector<std::unique_ptr<UI_Feel>> feels; // children before parents
    UI_ScrollRegion *region = nullptr;
    std::unique_ptr<UI_ScrollValue> h, v;

    explicit ArrangeDialog(RE_OGLRender *r)
    {
        const float ppu = float(UIpixelsPerUnit(r));
        top.reset(new BenchGadgetTop(theWindowW / ppu, theWindowH / ppu));
        auto *outer = new UI_SplitParent(nullptr, theWindowW / ppu,
                                         theWindowH / ppu);
        outer->setLayoutType(UI_LAYOUT_HORIZONTAL);
        outer->setMargins(0, 6 / ppu);
        auto *inner = new UI_SplitParent(nullptr, theLeftW / ppu,
                                         theWindowH / ppu);
        inner->setLayoutType(UI_LAYOUT_VERTICAL);
        inner->setMargins(0, 6 / ppu);
        auto *pad = slider2D(theLeftW / ppu, 340 / ppu);
        auto *crop = cropper(theLeftW / ppu, 340 / ppu);
        inner->appendChild(pad);
        inner->appendChild(crop);
        region = new UI_ScrollRegion((theWindowW - theLeftW - 6) / ppu,
                                     theWindowH / ppu, UI_LAYOUT_VERTICAL);
        h.reset(new UI_ScrollValue(0.01f, 0.1f, 0, 1));
        v.reset(new UI_ScrollValue(0.01f, 0.1f, 0, 1));
        region->setHValue(h.get());
        region->setVValue(v.get());
        const float rw = 560 / ppu, rh = theRowH / ppu;
        for (int i = 0; i < theRows; i++)
        {
            UI_Feel *g;
            switch (i % 4)
            {
            case 0:
                g = slider2D(rw, rh);
                break;
            case 1:
                g = cropper(rw, rh);
                break;
            case 2:
            {
                // A dial is as high as it is wide.
                auto *j = new UI_AngleJack(UIgetLook(4, nullptr), rh, rh);
                values.emplace_back(new UI_Value(float(i % 360)));
                j->setValue(values.back().get());
                g = j;
                break;
            }
            default:
                g = new UI_Feel(UIgetLook(4, nullptr), rw, rh);
                break;
            }
            region->appendChild(g);
            feels.emplace_back(g);
        }
        outer->appendChild(inner);
        outer->appendChild(region);
        top->appendChild(outer);
        feels.emplace_back(pad);
        feels.emplace_back(crop);
        feels.emplace_back(inner);
        feels.emplace_back(region);
        feels.emplace_back(outer);
    }
    ~ArrangeDialog()
    {
        top->doClose();
        for (auto &f : feels)
            if (UI_Feel *p = f->getParentFeel())
                p->removeChild(f.get());
    }
    UI_Slider2D *slider2D(float w, float h)
    {
        auto *s = new UI_Slider2D(UIgetLook(4, nullptr), w, h);
        s->thumbLook = UIgetLook(6, nullptr);
        s->setRange(0, 1, 0, 1);
        const float at[2] = {0.5f, 0.5f};
        values.emplace_back(new UI_Value(at, 2));
        s->setValue(values.back().get());
        return s;
    }
    UI_Cropper *cropper(float w, float h)
    {
        auto *c = new UI_Cropper(UIgetLook(4, nullptr), w, h);
        const float box[4] = {0.25f, 0.25f, 0.5f, 0.5f};
        values.emplace_back(new UI_Value(box, 4));
        c->setValue(values.back().get());
        return c;
    }
};

void BM_Arrange500_FirstLayout(benchmark::State &state)
{
    benchFirstLayout<ArrangeDialog>(state, scene().render);
}
BENCHMARK(BM_Arrange500_FirstLayout)->Unit(benchmark::kMillisecond);

void BM_Arrange500_FullRedraw(benchmark::State &state)
{
    BenchUiScene &s = scene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    ArrangeDialog d(s.render);
    benchFullRedraw(state, s.render, d);
    int open = 0;
    d.top->doOpen();
    for (int i = 0; i < d.region->getChildCount(); i++)
        open += d.region->getChild(i)->isOpen();
    state.counters["rows_shown"] = open;
}
BENCHMARK(BM_Arrange500_FullRedraw)->Unit(benchmark::kMillisecond);

#if KV_HAVE_GTK3
// A drawing area drawn as a bevelled box with a marker, as the pads and
// croppers draw.
gboolean drawPad(GtkWidget *w, cairo_t *cr, gpointer)
{
    const int W = gtk_widget_get_allocated_width(w);
    const int H = gtk_widget_get_allocated_height(w);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_rectangle(cr, 0, 0, W, H);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
    cairo_rectangle(cr, 0.5, 0.5, W - 1, H - 1);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.9, 0.6, 0.1);
    cairo_rectangle(cr, W / 4, H / 4, W / 2, H / 2);
    cairo_stroke(cr);
    return FALSE;
}

GtkWidget *padArea(int w, int h)
{
    GtkWidget *a = gtk_drawing_area_new();
    gtk_widget_set_size_request(a, w, h);
    g_signal_connect(a, "draw", G_CALLBACK(drawPad), nullptr);
    return a;
}

struct GtkArrange
{
    GtkWidget *window = nullptr;
    GtkWidget *scrolled = nullptr;
    GtkArrange()
    {
        window = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), theWindowW,
                                    theWindowH);
        GtkWidget *outer = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
        GtkWidget *inner = gtk_paned_new(GTK_ORIENTATION_VERTICAL);
        gtk_paned_pack1(GTK_PANED(inner), padArea(theLeftW, 340), TRUE,
                        FALSE);
        gtk_paned_pack2(GTK_PANED(inner), padArea(theLeftW, 340), TRUE,
                        FALSE);
        scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_widget_set_size_request(scrolled, theWindowW - theLeftW - 6,
                                    theWindowH);
        GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        for (int i = 0; i < theRows; i++)
            gtk_box_pack_start(GTK_BOX(box), padArea(560, theRowH), FALSE,
                               FALSE, 0);
        gtk_container_add(GTK_CONTAINER(scrolled), box);
        gtk_paned_pack1(GTK_PANED(outer), inner, TRUE, FALSE);
        gtk_paned_pack2(GTK_PANED(outer), scrolled, TRUE, FALSE);
        gtk_container_add(GTK_CONTAINER(window), outer);
        benchGtkShow(window, theWindowW, theWindowH);
    }
    ~GtkArrange() { gtk_widget_destroy(window); }
};

void BM_GtkArrange500_FirstLayout(benchmark::State &state)
{
    benchGtkFirstLayout<GtkArrange>(state, scene().gtk);
}
BENCHMARK(BM_GtkArrange500_FirstLayout)->Unit(benchmark::kMillisecond);

void BM_GtkArrange500_FullRedraw(benchmark::State &state)
{
    benchGtkFullRedraw<GtkArrange>(state, scene().gtk);
}
BENCHMARK(BM_GtkArrange500_FullRedraw)->Unit(benchmark::kMillisecond);
#endif

// --- events

const int theRecords = 100000;
// The event window: a stack of two panes with a split bar between them,
// a 2-D slider, and a scroll region of 500 rows of 2-D sliders.
const int theStackX = 10, theStackW = 200, thePaneH = 200, theBarH = 8;
const int thePadX = 230, thePadW = 200, thePadH = 200;
const int theRegionX = 450, theRegionW = 300, theRegionH = 700;

struct EventWindow
{
    BenchNumberWindow win;
    UI_Feel stack;
    UI_Feel first, second;
    UI_Split bar;
    UI_ScrollRegion region;
    UI_ScrollValue h, v;
    std::vector<std::unique_ptr<UI_Value>> values;
    std::vector<std::unique_ptr<UI_Slider2D>> pads;

    explicit EventWindow(float ppu)
        : stack(nullptr, -1, -1, UI_LAYOUT_VERTICAL),
          first(nullptr, theStackW / ppu, thePaneH / ppu),
          second(nullptr, theStackW / ppu, thePaneH / ppu),
          bar(nullptr, theStackW / ppu, theBarH / ppu),
          region(theRegionW / ppu, theRegionH / ppu, UI_LAYOUT_VERTICAL),
          h(0.01f, 0.1f, 0, 1), v(0.01f, 0.1f, 0, 1)
    {
        win.setSize(theWindowW / ppu, theWindowH / ppu);
        stack.setPosition(theStackX / ppu, 0);
        stack.appendChild(&first);
        stack.appendChild(&bar);
        stack.appendChild(&second);
        win.appendChild(&stack);
        pad(thePadW / ppu, thePadH / ppu);
        pads.back()->setPosition(thePadX / ppu, 0);
        win.appendChild(pads.back().get());
        region.setPosition(theRegionX / ppu, 0);
        region.setHValue(&h);
        region.setVValue(&v);
        for (int i = 0; i < theRows; i++)
        {
            pad((theRegionW - 20) / ppu, theRowH / ppu);
            region.appendChild(pads.back().get());
        }
        win.appendChild(&region);
    }
    ~EventWindow()
    {
        win.doClose();
        for (size_t i = 1; i < pads.size(); i++)
            region.removeChild(pads[i].get());
        win.removeChild(pads[0].get());
        stack.removeChild(&first);
        stack.removeChild(&bar);
        stack.removeChild(&second);
        win.removeChild(&stack);
        win.removeChild(&region);
    }
    void pad(float w, float h)
    {
        pads.emplace_back(new UI_Slider2D(nullptr, w, h));
        pads.back()->setRange(0, 1, 0, 1);
        const float at[2] = {0.5f, 0.5f};
        values.emplace_back(new UI_Value(at, 2));
        pads.back()->setValue(values.back().get());
    }
};

// The same records for both: in turn a drag of the split bar 3 pixels a
// step three steps up (then down, so that it stays), a drag across the
// 2-D slider and one across the next shown row of the scroll region.
// Rows are counted upward from the window's bottom; the stack's bar lies
// between its two panes, the region's top row at its top.
std::vector<BenchPointerRecord> arrangeRecords()
{
    std::vector<BenchPointerRecord> out;
    const int barY = thePaneH + theBarH / 2;
    for (int k = 0; int(out.size()) < theRecords; k++)
    {
        switch (k % 3)
        {
        case 0:
            benchPressDragRelease(out, theStackX + 12, barY, 0,
                                  (k / 3) % 2 ? -3 : 3, 3);
            break;
        case 1:
            benchPressDragRelease(out, thePadX + 40, 60 + k % 80, 30, 10, 3);
            break;
        default:
        {
            const int row = (k / 3) % 50;
            const int y = theRegionH - row * theRowH - theRowH / 2;
            benchPressDragRelease(out, theRegionX + 20, y, 50, 0, 3);
            break;
        }
        }
    }
    out.resize(size_t(theRecords));
    // The cut may end inside a drag: end it with its release.
    out.back().kind = BenchPointerRecord::RELEASE;
    return out;
}

void BM_ArrangeDrags_Ours(benchmark::State &state)
{
    UI_Queue queue(4096);
    UI_Manager manager(&queue, nullptr);
    manager.setOffscreenPixelsPerUnit(70);
    UI_Object::setGlobals(&manager, &queue, nullptr);
    long long allocs = 0, moved = 0;
    {
        EventWindow w(70.0f);
        w.win.layout(nullptr);
        w.win.doOpen();
        queue.processEvents(0); // the region's deferred update
        queue.addListener(&w.win);
        const std::vector<BenchPointerRecord> records = arrangeRecords();
        // The first drag moves the bar up, the next one of it back.
        const float barY0 = w.first.getUnitHeight();
        benchDeliver(queue, std::vector<BenchPointerRecord>(
                                records.begin(), records.begin() + 5),
                     theWindowH);
        state.counters["bar_moved_px"] =
            (barY0 - w.first.getUnitHeight()) * 70.0f;
        for (auto _ : state)
        {
            const long long before = kvbench::allocations().load();
            benchDeliver(queue, records, theWindowH);
            allocs += kvbench::allocations().load() - before;
        }
        for (auto &v : w.values)
        {
            float at[2];
            v->getValues(at, 2);
            moved += at[0] != 0.5f || at[1] != 0.5f;
        }
        state.counters["window_records"] =
            double(w.win.seen) / double(state.iterations());
        queue.removeListener(&w.win);
    }
    state.SetItemsProcessed(state.iterations() * theRecords);
    state.counters["pads_moved"] = double(moved);
    state.counters["allocs/record"] =
        double(allocs) / double(state.iterations() * theRecords);
    UI_Object::setGlobals(nullptr, nullptr, scene().render);
}
BENCHMARK(BM_ArrangeDrags_Ours)->Unit(benchmark::kMillisecond);

void BM_ArrangeDrags_XlibLoop(benchmark::State &state)
{
    if (!scene().render)
    {
        state.SkipWithError("no X server");
        return;
    }
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
    {
        state.SkipWithError("no display");
        return;
    }
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0,
                                   theWindowW, theWindowH, 0, 0, 0);
    // The same rectangles, flat: the panes and the bar, the pad, the 50
    // rows shown and the region behind them.
    std::vector<BenchRect> rects = {
        {theStackX, thePaneH + theBarH, theStackW, thePaneH},
        {theStackX, thePaneH, theStackW, theBarH},
        {theStackX, 0, theStackW, thePaneH},
        {thePadX, 0, thePadW, thePadH}};
    for (int row = 0; row < 50; row++)
        rects.push_back({theRegionX, theRegionH - (row + 1) * theRowH,
                         theRegionW - 20, theRowH});
    rects.push_back({theRegionX, 0, theRegionW, theRegionH});
    std::vector<float> values(rects.size(), 0.5f);
    const std::vector<BenchPointerRecord> records = arrangeRecords();
    long long hovered = 0;
    for (auto _ : state)
        hovered += benchXlibLoop(dpy, w, rects, records, values);
    benchmark::DoNotOptimize(hovered);
    state.SetItemsProcessed(state.iterations() * theRecords);
    XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
}
BENCHMARK(BM_ArrangeDrags_XlibLoop)->Unit(benchmark::kMillisecond);

// --- scrolling

const int theLabels = 10000;
const int theLabelH = 16;

// A region of 10^4 labelled rows, 44 showing, moved down by one line and
// drawn (alternately up, so that it stays near the top).
void BM_ScrollRegion10k_OneLine(benchmark::State &state)
{
    BenchUiScene &s = scene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    UI_Queue queue(4096);
    UI_Manager manager(&queue, s.render);
    UI_Object::setGlobals(&manager, &queue, s.render);
    const float ppu = float(UIpixelsPerUnit(s.render));
    {
        BenchGadgetTop top(theWindowW / ppu, theWindowH / ppu);
        UI_ScrollRegion region(400 / ppu, theWindowH / ppu,
                               UI_LAYOUT_VERTICAL);
        // One line of the content per step.
        const float line =
            1.0f / float(theLabels - theWindowH / theLabelH);
        UI_ScrollValue v(line, 10 * line, 0, 1), h(0.01f, 0.1f, 0, 1);
        region.setHValue(&h);
        region.setVValue(&v);
        std::vector<std::unique_ptr<UI_Text>> looks;
        std::vector<std::unique_ptr<UI_Feel>> rows;
        for (int i = 0; i < theLabels; i++)
        {
            looks.emplace_back(
                new UI_Text(("row " + std::to_string(i)).c_str(), 4));
            rows.emplace_back(
                new UI_Feel(looks.back().get(), 380 / ppu, theLabelH / ppu));
            region.appendChild(rows.back().get());
        }
        top.appendChild(&region);
        top.layout(s.render);
        top.doOpen();
        queue.processEvents(0);
        top.draw(s.render, 0, 0);
        glFinish();
        int step = 0;
        for (auto _ : state)
        {
            v.setValue(step++ % 2 ? 0.0f : line);
            v.changed(nullptr, 1);
            queue.processEvents(0);
            glClear(GL_COLOR_BUFFER_BIT);
            top.draw(s.render, 0, 0);
            glFinish();
        }
        state.counters["fraction"] = region.getVFraction();
        top.doClose();
        for (auto &r : rows)
            region.removeChild(r.get());
        top.removeChild(&region);
    }
    UI_Object::setGlobals(nullptr, nullptr, s.render);
}
BENCHMARK(BM_ScrollRegion10k_OneLine)->Unit(benchmark::kMillisecond);

#if KV_HAVE_GTK3
void BM_GtkScrolledWindow10k_OneLine(benchmark::State &state)
{
    if (!scene().gtk)
    {
        state.SkipWithError("no GTK display");
        return;
    }
    GtkWidget *window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 400, theWindowH);
    GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    for (int i = 0; i < theLabels; i++)
    {
        GtkWidget *l = gtk_label_new(("row " + std::to_string(i)).c_str());
        gtk_widget_set_size_request(l, 380, theLabelH);
        gtk_box_pack_start(GTK_BOX(box), l, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(scrolled), box);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    benchGtkShow(window, 400, theWindowH);
    GtkAllocation a = {0, 0, 400, theWindowH};
    GtkAdjustment *adj =
        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    const double line = double(theLabelH);
    cairo_surface_t *surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, theWindowH);
    benchGtkDraw(window, surface);
    int step = 0;
    for (auto _ : state)
    {
        // The frame after the move: the allocation the move asked for,
        // then the drawing.
        gtk_adjustment_set_value(adj, step++ % 2 ? 0.0 : line);
        gtk_widget_size_allocate(window, &a);
        benchGtkDraw(window, surface);
    }
    state.counters["offset_px"] = gtk_adjustment_get_value(adj);
    state.counters["upper_px"] = gtk_adjustment_get_upper(adj);
    cairo_surface_destroy(surface);
    gtk_widget_destroy(window);
}
BENCHMARK(BM_GtkScrolledWindow10k_OneLine)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
