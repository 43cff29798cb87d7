// The value gadgets in bulk, each row beside a yardstick in the same
// program under the same private X server (Mesa's llvmpipe draws ours):
//   - 500 gadgets (sliders, number fields and text displays) in one window:
//     building and the first layout, and a full redraw; GTK 3 doing the
//     same for 500 GtkScale/GtkEntry/GtkTextView widgets (a full redraw is
//     the window drawn into a cairo image of the same size);
//   - 10^5 press/drag/release records through the queue, the window's
//     routing, the hit test and the slider handlers; a minimal Xlib loop
//     putting back and reading the same records with a hit test over a flat
//     list of the same rectangles;
//   - 10^5 lines appended to a text display already holding its 2000;
//     a GtkTextBuffer kept at 2000 lines. Counted: our heap calls per line.
#include "bench/bench_alloc_counter.h"
#include "bench/bench_ui_scene.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Slider.h"
#include "ui/UI_TextDisplay.h"
#include "ui/UI_Value.h"
#include "ui/UI_WidgetFactory.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const int theGadgets = 500;
const int theColumns = 25;
const int theCellW = 40, theCellH = 35;
const int theWindowW = theColumns * theCellW;
const int theWindowH = (theGadgets / theColumns) * theCellH;

BenchUiScene &scene()
{
    static BenchUiScene s(theWindowW, theWindowH); // its X server ends at exit
    return s;
}

// Every third gadget a slider, a float field and a two-row text display,
// one to a cell of a 25-column grid, each bound to a value of its own.
struct GadgetWindow
{
    std::unique_ptr<UI_Feel> top;
    std::vector<std::unique_ptr<UI_Value>> values;
    std::vector<std::unique_ptr<UI_Feel>> gadgets;

    explicit GadgetWindow(RE_OGLRender *r)
    {
        const float ppu = float(UIpixelsPerUnit(r));
        const float w = float(theCellW - 4) / ppu;
        const float h = float(theCellH - 8) / ppu;
        top.reset(new BenchGadgetTop(theWindowW / ppu, theWindowH / ppu));
        UI_Feel *into = top.get();
        for (int i = 0; i < theGadgets; i++)
        {
            values.emplace_back(new UI_Value(float(i % 100) / 100.0f));
            UI_Feel *g = nullptr;
            switch (i % 3)
            {
            case 0:
            {
                auto *s = new UI_Slider(UIgetLook(4, nullptr), w, h, true);
                s->thumbLook = UIgetLook(5, nullptr);
                g = s;
                break;
            }
            case 1:
            {
                auto *f = new UI_InputField(UIgetLook(4, nullptr), w, h);
                f->setFieldType(UI_INPUT_FLOAT);
                g = f;
                break;
            }
            default:
            {
                auto *t = new UI_TextDisplay(UIgetLook(18, nullptr), w, 2,
                                             nullptr);
                t->addLine("text", 0);
                t->addLine("display", 1);
                g = t;
                break;
            }
            }
            g->setPosition(float((i % theColumns) * theCellW + 2) / ppu,
                           float((i / theColumns) * theCellH + 4) / ppu);
            if (!dynamic_cast<UI_TextDisplay *>(g))
                g->setValue(values.back().get());
            into->appendChild(g);
            gadgets.emplace_back(g);
        }
    }
    ~GadgetWindow()
    {
        for (auto &g : gadgets)
            top->removeChild(g.get());
    }
};

// Building the 500 gadgets and their first layout (every size computed
// from the looks and fonts, every pixel rectangle placed).
void BM_Gadgets500_FirstLayout(benchmark::State &state)
{
    benchFirstLayout<GadgetWindow>(state, scene().render);
}
BENCHMARK(BM_Gadgets500_FirstLayout)->Unit(benchmark::kMillisecond);

// A full redraw of the laid out window, finished on the GPU side.
void BM_Gadgets500_FullRedraw(benchmark::State &state)
{
    BenchUiScene &s = scene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    GadgetWindow win(s.render);
    benchFullRedraw(state, s.render, win);
}
BENCHMARK(BM_Gadgets500_FullRedraw)->Unit(benchmark::kMillisecond);

// One step of a slider drag as a frame sees it: the pointer moved along
// the track (the slider's drag handler writes the value) and the slider
// drawn again, finished on the GPU side.
void BM_SliderDragStep(benchmark::State &state)
{
    BenchUiScene &s = scene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    GadgetWindow win(s.render);
    win.top->layout(s.render);
    win.top->doOpen();
    auto *slider = static_cast<UI_Slider *>(win.gadgets[0].get());
    UI_Event press;
    press.type = UI_BUTTON;
    press.state.buttons = 1;
    press.state.x = int16_t(slider->getX() + 5);
    press.state.y = int16_t(slider->getY() + slider->getHeight() / 2);
    slider->beginPress(&press);
    UI_Event drag = press;
    drag.type = UI_MOTION;
    int step = 0;
    for (auto _ : state)
    {
        drag.state.x = int16_t(slider->getX() + 5 + (step++ % 25));
        slider->dragMoved(&drag);
        slider->draw(s.render, slider->getX(), slider->getY());
        glFinish();
    }
    slider->loseFocus(&drag);
    win.top->doClose();
}
BENCHMARK(BM_SliderDragStep)->Unit(benchmark::kMicrosecond);

#if KV_HAVE_GTK3
struct GtkGadgets
{
    GtkWidget *window = nullptr;
    GtkWidget *grid = nullptr;
    GtkGadgets()
    {
        window = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), theWindowW,
                                    theWindowH);
        grid = gtk_grid_new();
        for (int i = 0; i < theGadgets; i++)
        {
            GtkWidget *w = nullptr;
            switch (i % 3)
            {
            case 0:
                w = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0,
                                             1, 0.01);
                gtk_range_set_value(GTK_RANGE(w), (i % 100) / 100.0);
                break;
            case 1:
            {
                w = gtk_entry_new();
                char buf[32];
                snprintf(buf, sizeof(buf), "%g", (i % 100) / 100.0);
                gtk_entry_set_text(GTK_ENTRY(w), buf);
                gtk_entry_set_width_chars(GTK_ENTRY(w), 4);
                break;
            }
            default:
            {
                w = gtk_text_view_new();
                GtkTextBuffer *b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
                gtk_text_buffer_set_text(b, "text\ndisplay", -1);
                break;
            }
            }
            gtk_widget_set_size_request(w, theCellW - 4, theCellH - 8);
            gtk_grid_attach(GTK_GRID(grid), w, i % theColumns,
                            i / theColumns, 1, 1);
        }
        gtk_container_add(GTK_CONTAINER(window), grid);
        benchGtkShow(window, theWindowW, theWindowH);
    }
    ~GtkGadgets() { gtk_widget_destroy(window); }
};

void BM_Gtk500_FirstLayout(benchmark::State &state)
{
    benchGtkFirstLayout<GtkGadgets>(state, scene().gtk);
}
BENCHMARK(BM_Gtk500_FirstLayout)->Unit(benchmark::kMillisecond);

void BM_Gtk500_FullRedraw(benchmark::State &state)
{
    benchGtkFullRedraw<GtkGadgets>(state, scene().gtk);
}
BENCHMARK(BM_Gtk500_FullRedraw)->Unit(benchmark::kMillisecond);
#endif

// --- events

const int theRecords = 100000;

// The window-pixel centre of the cell of gadget i (rows counted upward,
// as the toolkit's pointer positions are).
void cellCentre(int i, int *x, int *y)
{
    *x = (i % theColumns) * theCellW + theCellW / 2;
    *y = (i / theColumns) * theCellH + theCellH / 2;
}

// 10^5 records: press, drag 11 pixels right, release, each on the next
// slider of the window (the sliders of the 500 gadgets, only sliders so
// that every press drags a value).
std::vector<BenchPointerRecord> sliderRecords()
{
    std::vector<BenchPointerRecord> out;
    for (int r = 0, i = 0; r < theRecords; r += 3, i++)
    {
        int x, y;
        cellCentre(i % theGadgets, &x, &y);
        benchPressDragRelease(out, x - 6, y, 11, 0, 1);
    }
    return out;
}

void BM_PressDragRelease_Ours(benchmark::State &state)
{
    UI_Queue queue(4096);
    UI_Manager manager(&queue, nullptr);
    manager.setOffscreenPixelsPerUnit(70);
    UI_Object::setGlobals(&manager, &queue, nullptr);
    BenchNumberWindow win;
    const float ppu = 70.0f;
    win.setSize(theWindowW / ppu, theWindowH / ppu);
    std::vector<std::unique_ptr<UI_Value>> values;
    std::vector<std::unique_ptr<UI_Slider>> sliders;
    for (int i = 0; i < theGadgets; i++)
    {
        values.emplace_back(new UI_Value(0.5f));
        sliders.emplace_back(new UI_Slider(nullptr, float(theCellW - 4) / ppu,
                                           float(theCellH - 8) / ppu, true));
        sliders.back()->setPosition(
            float((i % theColumns) * theCellW + 2) / ppu,
            float((i / theColumns) * theCellH + 4) / ppu);
        sliders.back()->setValue(values.back().get());
        win.appendChild(sliders.back().get());
    }
    win.doOpen();
    queue.addListener(&win);
    const std::vector<BenchPointerRecord> records = sliderRecords();
    long long hits = 0, allocs = 0;
    for (auto _ : state)
    {
        const long long before = kvbench::allocations().load();
        benchDeliver(queue, records, theWindowH);
        allocs += kvbench::allocations().load() - before;
    }
    for (auto &v : values)
        hits += v->getFloat() != 0.5f;
    state.SetItemsProcessed(state.iterations() * int64_t(records.size()));
    // Every slider pressed at least once moved its value.
    state.counters["sliders_moved"] = double(hits);
    state.counters["window_records"] =
        double(win.seen) / double(state.iterations());
    state.counters["allocs/record"] =
        double(allocs) / double(state.iterations() * int64_t(records.size()));
    queue.removeListener(&win);
    win.doClose();
    for (auto &s : sliders)
        win.removeChild(s.get());
    UI_Object::setGlobals(nullptr, nullptr, scene().render);
}
BENCHMARK(BM_PressDragRelease_Ours)->Unit(benchmark::kMillisecond);

// The yardstick over a flat list of the 500 rectangles.
void BM_PressDragRelease_XlibLoop(benchmark::State &state)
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
    std::vector<BenchRect> rects;
    std::vector<float> values(theGadgets, 0.5f);
    for (int i = 0; i < theGadgets; i++)
        rects.push_back({(i % theColumns) * theCellW + 2,
                         (i / theColumns) * theCellH + 4, theCellW - 4,
                         theCellH - 8});
    const std::vector<BenchPointerRecord> records = sliderRecords();
    long long moved = 0, hovered = 0;
    for (auto _ : state)
        hovered += benchXlibLoop(dpy, w, rects, records, values);
    for (float v : values)
        moved += v != 0.5f;
    benchmark::DoNotOptimize(hovered);
    state.SetItemsProcessed(state.iterations() * int64_t(records.size()));
    state.counters["sliders_moved"] = double(moved);
    XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
}
BENCHMARK(BM_PressDragRelease_XlibLoop)->Unit(benchmark::kMillisecond);

// --- text

const int theAppended = 100000;

// A log line of about 40 characters: beyond any short-string buffer.
void logLine(char *buf, size_t n, int i)
{
    snprintf(buf, n, "frame %7d: value %.6f state running", i,
             double(i % 1000) / 1000.0);
}

void BM_TextDisplayAppend_Ours(benchmark::State &state)
{
    BenchUiScene &s = scene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    UI_TextDisplay text(UIgetLook(18, nullptr), 4.0f, 10, nullptr);
    text.setMaxLines(2000);
    char buf[96];
    for (int i = 0; i < 2000; i++)
    {
        logLine(buf, sizeof(buf), i);
        text.addLine(buf, 1);
    }
    long long allocs = 0;
    for (auto _ : state)
    {
        const long long before = kvbench::allocations().load();
        for (int i = 0; i < theAppended; i++)
        {
            logLine(buf, sizeof(buf), i);
            text.addLine(buf, 1);
        }
        allocs += kvbench::allocations().load() - before;
    }
    state.SetItemsProcessed(state.iterations() * theAppended);
    state.counters["lines"] = double(text.getLineCount());
    state.counters["allocs/line"] =
        double(allocs) / double(state.iterations() * theAppended);
}
BENCHMARK(BM_TextDisplayAppend_Ours)->Unit(benchmark::kMillisecond);

#if KV_HAVE_GTK3
void BM_TextDisplayAppend_GtkTextBuffer(benchmark::State &state)
{
    if (!scene().gtk)
    {
        state.SkipWithError("no GTK display");
        return;
    }
    GtkTextBuffer *b = gtk_text_buffer_new(nullptr);
    char buf[96];
    auto append = [&](int i) {
        logLine(buf, sizeof(buf), i);
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(b, &end);
        if (gtk_text_buffer_get_char_count(b) > 0)
            gtk_text_buffer_insert(b, &end, "\n", 1);
        gtk_text_buffer_insert(b, &end, buf, -1);
        if (gtk_text_buffer_get_line_count(b) > 2000)
        {
            GtkTextIter first, second;
            gtk_text_buffer_get_start_iter(b, &first);
            gtk_text_buffer_get_iter_at_line(b, &second, 1);
            gtk_text_buffer_delete(b, &first, &second);
        }
    };
    for (int i = 0; i < 2000; i++)
        append(i);
    for (auto _ : state)
        for (int i = 0; i < theAppended; i++)
            append(i);
    state.SetItemsProcessed(state.iterations() * theAppended);
    state.counters["lines"] = double(gtk_text_buffer_get_line_count(b));
    g_object_unref(b);
}
BENCHMARK(BM_TextDisplayAppend_GtkTextBuffer)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
