// A full redraw of a window of 500 labels (filled, bordered boxes with a
// text each), drawn through the feel tree as a window's redraw does.
#include "bench/bench_xvfb.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "ui/UI_Feel.h"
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
        UTsetEnv("KELVO_PATH", KV_SOURCE_DIR "/data");
        render = new RE_OGLRender(nullptr);
        render->makeAppRender();
        RE_WindowInfo info;
        window = new RE_Window(render->getServer(), info);
        window->setGeometry(0, 0, 1000, 700);
        window->open();
        render->setContext(window, 1);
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

void BM_RedrawLabels(benchmark::State &state)
{
    LabelScene &s = labelScene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    const float ppu = float(UIpixelsPerUnit(s.render));
    const float w = 40 / ppu, h = 28 / ppu;
    UI_Feel top(nullptr, 1000 / ppu, 700 / ppu);
    std::vector<std::unique_ptr<UI_Label>> looks;
    std::vector<std::unique_ptr<UI_Feel>> labels;
    for (int i = 0; i < 500; i++)
    {
        std::string text = "L" + std::to_string(i);
        looks.emplace_back(new UI_Label(UT_Color(UT_Color::RGB, 0, 0, 0),
                                        text.c_str(), 0));
        looks.back()->setBackground(UT_Color(UT_Color::RGB, 0.6f, 0.6f, 0.6f));
        looks.back()->setBorderStyle(UI_BORDER_LINE);
        labels.emplace_back(new UI_Feel(looks.back().get(), w, h));
        labels.back()->setPosition(float(i % 25) * w, float(i / 25) * h);
        top.appendChild(labels.back().get());
    }
    top.doOpen();
    top.draw(s.render, 0, 0); // load the font
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        top.draw(s.render, 0, 0);
        glFinish();
    }
    for (auto &l : labels)
        top.removeChild(l.get());
}
BENCHMARK(BM_RedrawLabels)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
