// Layout of a large tree of nested vertical and horizontal containers: the
// cost of sizing every feel from its children and placing them, as a
// dialog's first layout or a relayout after a resize does. Beside it, when
// GTK 3 is at hand, the size negotiation of a box tree of the same shape.
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"

#ifdef KV_HAVE_GTK3
#include "bench/bench_xvfb.h"
#include <gtk/gtk.h>
#endif

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// Containers alternate vertical and horizontal; each holds `fan` children;
// leaves are 2 by 1 units. Depth 4 and fan 10 make 11,111 feels.
UI_Feel *buildTree(int depth, int fan, int level, std::vector<UI_Feel *> &all)
{
    UI_Feel *f;
    if (level == depth)
        f = new UI_Feel(nullptr, 2, 1);
    else
    {
        f = new UI_Feel(nullptr, -1, -1,
                        level % 2 ? UI_LAYOUT_HORIZONTAL : UI_LAYOUT_VERTICAL,
                        0.1f, 0.05f);
        for (int i = 0; i < fan; i++)
            f->appendChild(buildTree(depth, fan, level + 1, all));
    }
    all.push_back(f);
    return f;
}

void BM_LayoutTree(benchmark::State &state)
{
    UI_Manager manager(nullptr, nullptr); // lays out without a display
    manager.setOffscreenPixelsPerUnit(40);
    std::vector<UI_Feel *> all;
    UI_Feel *root = buildTree(4, 10, 0, all);
    for (auto _ : state)
    {
        root->setLayoutValid(0);
        for (UI_Feel *f : all)
            f->flags().set(UI_FEEL_NATURAL_VALID, 0);
        root->layout(nullptr);
        benchmark::DoNotOptimize(root->getUnitWidth());
    }
    state.counters["feels"] = double(all.size());
    state.counters["width_px"] = root->getUnitWidth() * 40;
    state.counters["height_px"] = root->getUnitHeight() * 40;
    root->destroy();
    UIresetFeelState();
}
BENCHMARK(BM_LayoutTree)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_GTK3
// The GTK tree has the shape of buildTree's at 40 pixels per unit: leaves
// of 80 by 40 pixels, boxes with a 4-pixel border and 2-pixel spacing,
// vertical at even levels. Widgets are listed children first.
GtkWidget *buildGtkTree(int depth, int fan, int level,
                        std::vector<GtkWidget *> &all)
{
    GtkWidget *w;
    if (level == depth)
    {
        w = gtk_drawing_area_new();
        gtk_widget_set_size_request(w, 80, 40);
    }
    else
    {
        w = gtk_box_new(level % 2 ? GTK_ORIENTATION_HORIZONTAL
                                  : GTK_ORIENTATION_VERTICAL,
                        2);
        gtk_container_set_border_width(GTK_CONTAINER(w), 4);
        for (int i = 0; i < fan; i++)
            gtk_box_pack_start(GTK_BOX(w),
                               buildGtkTree(depth, fan, level + 1, all),
                               FALSE, FALSE, 0);
    }
    all.push_back(w);
    return w;
}

// GTK needs a display; the X server lives until the program ends.
bool gtkReady()
{
    static BenchXvfb x;
    static bool ok = x.ok() && gtk_init_check(nullptr, nullptr);
    return ok;
}

// Every widget's size is renegotiated (a resize queued on each, outside
// the timing); the timed part is the size request of the top box and the
// allocation of the whole tree, as a toplevel's relayout does.
void BM_GtkBoxTree(benchmark::State &state)
{
    if (!gtkReady())
    {
        state.SkipWithError("no X server or GTK display");
        return;
    }
    std::vector<GtkWidget *> all;
    GtkWidget *root = buildGtkTree(4, 10, 0, all);
    // A toplevel that is never shown: GTK negotiates sizes only inside a
    // widget hierarchy, and boxes place only visible children.
    GtkWidget *window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window), root);
    gtk_widget_show_all(root);
    GtkRequisition natural = {0, 0};
    for (auto _ : state)
    {
        state.PauseTiming();
        for (GtkWidget *w : all)
            gtk_widget_queue_resize(w);
        state.ResumeTiming();
        gtk_widget_get_preferred_size(root, nullptr, &natural);
        GtkAllocation a = {0, 0, natural.width, natural.height};
        gtk_widget_size_allocate(root, &a);
        benchmark::DoNotOptimize(natural.width);
    }
    state.counters["feels"] = double(all.size());
    state.counters["width_px"] = natural.width;
    state.counters["height_px"] = natural.height;
    gtk_widget_destroy(window);
}
BENCHMARK(BM_GtkBoxTree)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
