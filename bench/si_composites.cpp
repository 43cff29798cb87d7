// The composite widgets in bulk beside GTK 3 in the same program under the
// same private X server (Mesa's llvmpipe draws ours): 500 composites in one
// window, a hundred each of labelled sliders (caption, field and slider),
// labelled fields, menu buttons, scroll bars (slider between two step
// buttons) and list choosers (rows beside a scroll bar), one to a cell of a
// 20-column grid, each bound to a value of its own.
//   - building and the first layout (every part made, sized from its looks
//     and fonts and placed) and the first drawing;
//   - a full redraw of the laid out window.
// The yardstick is GTK 3 with the same shapes in a window of the same size:
// a box of GtkLabel, GtkEntry and GtkScale; a box of GtkLabel and GtkEntry;
// a GtkComboBoxText; a GtkScrollbar; a GtkTreeView in a GtkScrolledWindow
// (a full redraw is the window drawn into a cairo image of the same size).
#include "bench/bench_ui_scene.h"
#include "si/SI_Chooser.h"
#include "si/SI_Install.h"
#include "si/SI_LabeledField.h"
#include "si/SI_MenuButton.h"
#include "si/SI_ScrollBar.h"
#include "si/SI_Slider.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_Vector.h"
#include "ui/UI_Value.h"
#include "ui/UI_WidgetFactory.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const int theComposites = 500;
const int theKinds = 5;
const int theColumns = 20;
const int theCellW = 50, theCellH = 28;
const int theWindowW = theColumns * theCellW;
const int theWindowH = (theComposites / theColumns) * theCellH;
const int theMenuEntries = 8;
const int theChooserRows = 2;

BenchUiScene &scene()
{
    static BenchUiScene s(theWindowW, theWindowH); // its X server ends at exit
    return s;
}

// The entries of a menu button's pop-up and of a chooser's rows.
class EntryMenu : public UI_MenuValue
{
public:
    int getEntryCount() const override { return theMenuEntries; }
    const char *getEntryLabel(int i) const override
    {
        static const char *const labels[theMenuEntries] = {
            "linear", "ease in", "ease out", "cubic",
            "constant", "bezier", "spline", "step"};
        return i >= 0 && i < theMenuEntries ? labels[i] : nullptr;
    }
};

// Composite i of kind i % 5, placed in its cell and bound to its values.
struct CompositeWindow
{
    std::unique_ptr<UI_Feel> top;
    std::vector<std::unique_ptr<UI_Value>> values;
    std::vector<std::unique_ptr<EntryMenu>> menus;
    std::vector<std::unique_ptr<SI_ChooserListValue>> lists;
    std::vector<std::unique_ptr<UI_Feel>> composites;

    explicit CompositeWindow(RE_OGLRender *r)
    {
        static const bool installed = (SIinstall(), true);
        (void)installed;
        const float ppu = float(UIpixelsPerUnit(r));
        const float w = float(theCellW - 4) / ppu;
        const float h = float(theCellH - 4) / ppu;
        top.reset(new BenchGadgetTop(theWindowW / ppu, theWindowH / ppu));
        for (int i = 0; i < theComposites; i++)
        {
            UI_Feel *g = nullptr;
            UI_Value *bound = nullptr;
            switch (i % theKinds)
            {
            case 0:
                values.emplace_back(new UI_Value(float(i % 100) / 100.0f));
                bound = values.back().get();
                g = new SI_Slider("gain", nullptr, bound, w, 0, 1,
                                  UI_LAYOUT_HORIZONTAL, 0.3f, 0.3f);
                break;
            case 1:
                values.emplace_back(new UI_Value(float(i % 100) / 100.0f));
                bound = values.back().get();
                g = new SI_InputField("size", w, h, 0.3f);
                break;
            case 2:
                menus.emplace_back(new EntryMenu);
                g = new SI_MenuButton("mode", menus.back().get(), 51);
                break;
            case 3:
                values.emplace_back(new UI_ScrollValue(0.01f, 0.1f, 0, 1));
                static_cast<UI_ScrollValue *>(values.back().get())
                    ->setPageFraction(0.25f, nullptr);
                bound = values.back().get();
                g = new SI_ScrollBar(w, h, 1);
                break;
            default:
                menus.emplace_back(new EntryMenu);
                lists.emplace_back(new SI_ChooserListValue);
                lists.back()->setMenu(menus.back().get());
                bound = lists.back().get();
                g = new SI_Chooser(theChooserRows, nullptr);
                break;
            }
            g->setSize(w, h);
            g->setPosition(float((i % theColumns) * theCellW + 2) / ppu,
                           float((i / theColumns) * theCellH + 2) / ppu);
            if (bound)
                g->setValue(bound);
            top->appendChild(g);
            composites.emplace_back(g);
        }
    }
    ~CompositeWindow()
    {
        for (auto &g : composites)
        {
            g->setValue(nullptr);
            top->removeChild(g.get());
        }
    }
};

// Building the 500 composites, their first layout and their first drawing
// (which makes the fonts' lists and the menu buttons' labels), finished on
// the GPU side; the closing untimed.
void BM_Composites500_BuildLayoutDraw(benchmark::State &state)
{
    RE_OGLRender *r = scene().render;
    if (!r)
    {
        state.SkipWithError("no X server");
        return;
    }
    for (auto _ : state)
    {
        std::unique_ptr<CompositeWindow> d(new CompositeWindow(r));
        d->top->layout(r);
        d->top->doOpen();
        glClear(GL_COLOR_BUFFER_BIT);
        d->top->draw(r, 0, 0);
        glFinish();
        state.PauseTiming();
        d->top->doClose();
        d.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Composites500_BuildLayoutDraw)->Unit(benchmark::kMillisecond);

// Building and the first layout alone, as the gadget benchmarks count it.
void BM_Composites500_FirstLayout(benchmark::State &state)
{
    benchFirstLayout<CompositeWindow>(state, scene().render);
}
BENCHMARK(BM_Composites500_FirstLayout)->Unit(benchmark::kMillisecond);

// A full redraw of the laid out window, finished on the GPU side. The
// counters tell how many composites got a size of their own (a part
// collapsed to nothing would draw less than its kind).
void BM_Composites500_FullRedraw(benchmark::State &state)
{
    BenchUiScene &s = scene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    CompositeWindow win(s.render);
    benchFullRedraw(state, s.render, win);
    int sized = 0;
    for (auto &g : win.composites)
        sized += g->getWidth() > 0 && g->getHeight() > 0;
    state.counters["sized"] = double(sized);
    state.counters["window_w"] = double(win.top->getWidth());
    state.counters["window_h"] = double(win.top->getHeight());
}
BENCHMARK(BM_Composites500_FullRedraw)->Unit(benchmark::kMillisecond);

// The floor under any full redraw of the window: clearing it and waiting
// for the GPU side, nothing drawn.
void BM_EmptyFrame(benchmark::State &state)
{
    if (!scene().render)
    {
        state.SkipWithError("no X server");
        return;
    }
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
    }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

#if KV_HAVE_GTK3
// A caption before the given widget in a row.
GtkWidget *gtkLabelled(const char *caption, GtkWidget *w)
{
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(caption), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), w, TRUE, TRUE, 0);
    return box;
}

GtkWidget *gtkEntry(double v)
{
    GtkWidget *e = gtk_entry_new();
    char buf[32];
    snprintf(buf, sizeof(buf), "%g", v);
    gtk_entry_set_text(GTK_ENTRY(e), buf);
    gtk_entry_set_width_chars(GTK_ENTRY(e), 3);
    return e;
}

struct GtkComposites
{
    GtkWidget *window = nullptr;
    GtkComposites()
    {
        window = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), theWindowW,
                                    theWindowH);
        GtkWidget *grid = gtk_grid_new();
        EntryMenu names;
        for (int i = 0; i < theComposites; i++)
        {
            const double v = (i % 100) / 100.0;
            GtkWidget *w = nullptr;
            switch (i % theKinds)
            {
            case 0:
            {
                GtkWidget *scale = gtk_scale_new_with_range(
                    GTK_ORIENTATION_HORIZONTAL, 0, 1, 0.01);
                gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
                gtk_range_set_value(GTK_RANGE(scale), v);
                w = gtkLabelled("gain", gtkEntry(v));
                gtk_box_pack_start(GTK_BOX(w), scale, TRUE, TRUE, 0);
                break;
            }
            case 1:
                w = gtkLabelled("size", gtkEntry(v));
                break;
            case 2:
                w = gtk_combo_box_text_new();
                for (int k = 0; k < theMenuEntries; k++)
                    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w),
                                                   names.getEntryLabel(k));
                gtk_combo_box_set_active(GTK_COMBO_BOX(w), 0);
                break;
            case 3:
            {
                GtkAdjustment *a = gtk_adjustment_new(v * 0.75, 0, 1, 0.01,
                                                      0.1, 0.25);
                w = gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, a);
                break;
            }
            default:
            {
                GtkListStore *store = gtk_list_store_new(1, G_TYPE_STRING);
                for (int k = 0; k < theMenuEntries; k++)
                {
                    GtkTreeIter it;
                    gtk_list_store_append(store, &it);
                    gtk_list_store_set(store, &it, 0, names.getEntryLabel(k),
                                       -1);
                }
                GtkWidget *view =
                    gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
                g_object_unref(store);
                gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
                gtk_tree_view_append_column(
                    GTK_TREE_VIEW(view),
                    gtk_tree_view_column_new_with_attributes(
                        "", gtk_cell_renderer_text_new(), "text", 0,
                        nullptr));
                w = gtk_scrolled_window_new(nullptr, nullptr);
                gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w),
                                               GTK_POLICY_NEVER,
                                               GTK_POLICY_ALWAYS);
                gtk_container_add(GTK_CONTAINER(w), view);
                break;
            }
            }
            gtk_widget_set_size_request(w, theCellW - 4, theCellH - 4);
            gtk_grid_attach(GTK_GRID(grid), w, i % theColumns,
                            i / theColumns, 1, 1);
        }
        gtk_container_add(GTK_CONTAINER(window), grid);
        benchGtkShow(window, theWindowW, theWindowH);
    }
    ~GtkComposites() { gtk_widget_destroy(window); }
};

// Building, the first layout and the first drawing into a cairo image.
void BM_Gtk500_BuildLayoutDraw(benchmark::State &state)
{
    if (!scene().gtk)
    {
        state.SkipWithError("no GTK display");
        return;
    }
    cairo_surface_t *surface = nullptr;
    for (auto _ : state)
    {
        std::unique_ptr<GtkComposites> g(new GtkComposites());
        if (!surface)
        {
            GtkAllocation a;
            gtk_widget_get_allocation(g->window, &a);
            surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width,
                                                 a.height);
        }
        benchGtkDraw(g->window, surface);
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
    if (surface)
        cairo_surface_destroy(surface);
}
BENCHMARK(BM_Gtk500_BuildLayoutDraw)->Unit(benchmark::kMillisecond);

void BM_Gtk500_FirstLayout(benchmark::State &state)
{
    benchGtkFirstLayout<GtkComposites>(state, scene().gtk);
}
BENCHMARK(BM_Gtk500_FirstLayout)->Unit(benchmark::kMillisecond);

// The counters tell the allocated size: GTK's natural sizes may make the
// window larger than ours.
void BM_Gtk500_FullRedraw(benchmark::State &state)
{
    benchGtkFullRedraw<GtkComposites>(state, scene().gtk);
    if (!scene().gtk)
        return;
    GtkComposites g;
    GtkAllocation a;
    gtk_widget_get_allocation(g.window, &a);
    state.counters["window_w"] = double(a.width);
    state.counters["window_h"] = double(a.height);
}
BENCHMARK(BM_Gtk500_FullRedraw)->Unit(benchmark::kMillisecond);

// The same window drawn into an image of our window's size: what lies
// beyond it is clipped, as a window of that size would show it.
void BM_Gtk500_FullRedraw_OurSize(benchmark::State &state)
{
    if (!scene().gtk)
    {
        state.SkipWithError("no GTK display");
        return;
    }
    GtkComposites g;
    cairo_surface_t *surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, theWindowW, theWindowH);
    for (auto _ : state)
        benchGtkDraw(g.window, surface);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_Gtk500_FullRedraw_OurSize)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
