// A full redraw of a window of 500 labels (filled, bordered boxes with a
// text each), drawn through the feel tree as a window's redraw does (with
// every string drawn at once, and with the strings kept and drawn
// together); and
// the same redraw reached through queued requests that coalesce into one,
// with the heap calls each request costs counted.
#include "bench/bench_alloc_counter.h"
#include "bench/bench_window.h"
#include "bench/bench_xvfb.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Text.h"
#include "util/UT_Env.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct LabelScene
{
    BenchXvfb x;
    RE_OGLRender *render = nullptr;
    RE_Window *window = nullptr;
    LabelScene()
    {
        if (!x.ok())
            return;
        benchOpenWindow(render, window, 1000, 700);
        render->applyViewport(0, 999, 0, 699);
        render->ortho2D(0, 1000, 0, 700);
        UI_Object::setGlobals(nullptr, nullptr, render);
    }
};

LabelScene &labelScene()
{
    static LabelScene s; // its X server ends at exit
    return s;
}

// The top of the label window: it draws at the origin of the current
// window, as a native window's feel does once its context is current.
class LabelTop : public UI_Feel
{
public:
    LabelTop(float w, float h) : UI_Feel(nullptr, w, h) {}
    int beginDrawing(RE_OGLRender *, int *x, int *y) override
    {
        *x = 0;
        *y = 0;
        return 1;
    }
    void draw(RE_OGLRender *r, int x, int y) override
    {
        draws++;
        UI_Feel::draw(r, x, y);
    }
    long long draws = 0;
};

// 500 labels of 40 by 28 pixels in rows of 25, each with its text, fill
// and border.
struct LabelWindow
{
    std::unique_ptr<LabelTop> top;
    std::vector<std::unique_ptr<UI_Label>> looks;
    std::vector<std::unique_ptr<UI_Feel>> labels;

    explicit LabelWindow(RE_OGLRender *r)
    {
        const float ppu = float(UIpixelsPerUnit(r));
        const float w = 40 / ppu, h = 28 / ppu;
        top.reset(new LabelTop(1000 / ppu, 700 / ppu));
        for (int i = 0; i < 500; i++)
        {
            std::string text = "L" + std::to_string(i);
            looks.emplace_back(new UI_Label(UT_Color(UT_Color::RGB, 0, 0, 0),
                                            text.c_str(), 0));
            looks.back()->setBackground(
                UT_Color(UT_Color::RGB, 0.6f, 0.6f, 0.6f));
            looks.back()->setBorderStyle(UI_BORDER_LINE);
            labels.emplace_back(new UI_Feel(looks.back().get(), w, h));
            labels.back()->setPosition(float(i % 25) * w, float(i / 25) * h);
            top->appendChild(labels.back().get());
        }
        top->doOpen();
        top->draw(r, 0, 0); // load the font
    }
    ~LabelWindow()
    {
        for (auto &l : labels)
            top->removeChild(l.get());
    }
};

// The label window redrawn whole every iteration; with batched the
// strings are kept and drawn together, as a native window's redraw draws
// them (the render's text batch).
void redrawLabels(benchmark::State &state, bool batched)
{
    LabelScene &s = labelScene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    LabelWindow win(s.render);
    long long allocs = 0;
    for (auto _ : state)
    {
        long long before = kvbench::allocations().load();
        glClear(GL_COLOR_BUFFER_BIT);
        if (batched)
            s.render->beginTextBatch();
        win.top->draw(s.render, 0, 0);
        if (batched)
            s.render->endTextBatch();
        glFinish();
        allocs += kvbench::allocations().load() - before;
    }
    state.counters["allocs/redraw"] =
        double(allocs) / double(state.iterations());
}

void BM_RedrawLabels(benchmark::State &state) { redrawLabels(state, false); }
BENCHMARK(BM_RedrawLabels)->Unit(benchmark::kMillisecond);

void BM_RedrawLabelsBatched(benchmark::State &state)
{
    redrawLabels(state, true);
}
BENCHMARK(BM_RedrawLabelsBatched)->Unit(benchmark::kMillisecond);

// Every label asks for a redraw of its window four times; the queue's
// records coalesce on the window's count of pending redraws, so one pass
// of the queue draws the window once. Counted: heap calls per request
// (the queuing, the delivery of every record and the one redraw).
void BM_CoalescedRedrawRequests(benchmark::State &state)
{
    LabelScene &s = labelScene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    UI_Queue queue(0);
    UI_Object::setGlobals(nullptr, &queue, s.render);
    LabelWindow win(s.render);
    const int perLabel = 4;
    long long allocs = 0, requests = 0, leftOver = 0;
    win.top->draws = 0;
    for (auto _ : state)
    {
        long long before = kvbench::allocations().load();
        for (int k = 0; k < perLabel; k++)
            for (auto &l : win.labels)
                l->requestRedraw(UI_REDRAW_WINDOW, 1);
        queue.deliverPass();
        glFinish();
        allocs += kvbench::allocations().load() - before;
        requests += perLabel * (long long)win.labels.size();
        leftOver += win.top->getPendingRedraws() + queue.getUnread();
    }
    state.counters["requests"] = double(perLabel * win.labels.size());
    state.counters["allocs/request"] = double(allocs) / double(requests);
    // Nonzero when a request was lost or not delivered.
    state.counters["left_over"] = double(leftOver);
    // 1 when the requests of a round coalesced into one redraw.
    state.counters["draws/round"] =
        double(win.top->draws) / double(state.iterations());
    UI_Object::setGlobals(nullptr, nullptr, s.render);
}
BENCHMARK(BM_CoalescedRedrawRequests)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
