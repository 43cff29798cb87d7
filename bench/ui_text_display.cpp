// Redrawing a text display that holds long lines (a synth's log line can be
// any length): 20 visible lines of 1 KB or 1 MB, at the start of the lines
// and scrolled into them. Beside it, the floor for the same picture: the
// render drawing only the glyphs the box shows, one string a line, with no
// display around it. No public library draws a scrolled text view with
// these rules.
#include "bench/bench_window.h"
#include "bench/bench_xvfb.h"
#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_TextDisplay.h"
#include "util/UT_Color.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

const int theLines = 20;

struct Scene : BenchPixelScene
{
    std::unique_ptr<UI_Manager> manager;
    Scene()
    {
        if (!render)
            return;
        manager.reset(new UI_Manager(nullptr, nullptr));
        manager->setOffscreenPixelsPerUnit(10);
    }
};

Scene &scene()
{
    static Scene s; // its X server ends at exit
    return s;
}

std::string makeLine(size_t bytes)
{
    std::string s;
    s.reserve(bytes);
    while (s.size() < bytes)
        s.push_back(s.size() % 7 == 6 ? ' ' : char('a' + s.size() % 26));
    return s;
}

// The display's look: white text and no fill.
class TextOnlyLook : public UI_Look
{
public:
    TextOnlyLook() { setForeground(UT_Color(UT_Color::RGB, 1, 1, 1)); }
    void render(RE_OGLRender *, int, int, int, int, void *) override {}
};

// range(0): bytes a line; range(1): pixels scrolled right.
void BM_TextDisplayRedraw(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    RE_OGLFont *f = s.render->findFont("Helvetica", 10);
    TextOnlyLook look;
    UI_TextDisplay t(&look, 60, theLines, nullptr);
    t.setSize(60, float(theLines * f->getHeight() + 4) / 10);
    t.setFont(f);
    const std::string line = makeLine(size_t(state.range(0)));
    for (int i = 0; i < theLines; i++)
        t.addLine(line.c_str(), i == theLines - 1);
    t.doOpen();
    t.scrollTo(int(state.range(1)), 0, 0);
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        t.draw(s.render, 10, 10);
        glFinish();
    }
    t.doClose();
    state.SetBytesProcessed(state.iterations() * state.range(0) * theLines);
}
BENCHMARK(BM_TextDisplayRedraw)
    ->Args({1 << 10, 0})
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 30000})
    ->Unit(benchmark::kMillisecond);

// The floor: each line's glyphs that fit the 600 pixels, drawn in place.
void BM_VisibleGlyphsOnly(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    RE_OGLFont *f = s.render->findFont("Helvetica", 10);
    const std::string line = makeLine(size_t(state.range(0)));
    size_t n = 0;
    for (int w = 0; n < line.size() && w <= 600; n++)
        w += f->getCharWidth(line[n]);
    const std::string shown = line.substr(0, n);
    s.render->setFont(f);
    s.render->setColor(UT_Color(UT_Color::RGB, 1, 1, 1));
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < theLines; i++)
        {
            s.render->setTextPosition(15, short(10 + i * f->getHeight()));
            s.render->putString(shown.c_str());
        }
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * theLines);
}
BENCHMARK(BM_VisibleGlyphsOnly)
    ->Args({1 << 10, 0})
    ->Args({1 << 20, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
