// Text drawing (10,000 glyphs a frame) with the render's bitmap fonts,
// beside GLX's own glyph lists made from the server's "fixed" font; and
// the GL state cache against plain GL calls.
#include "bench/bench_window.h"
#include "bench/bench_xvfb.h"
#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "util/UT_Color.h"
#include "util/UT_Env.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <benchmark/benchmark.h>
#include <string>

namespace {

using Scene = BenchPixelScene;

// Built on the first call and shared by the benchmarks here, so GL state that one of them leaves
// behind is there for the next.
Scene &scene()
{
    static Scene s; // its X server ends at exit
    return s;
}

// Filled once with 100 characters: '!' is 33, i = 89 reaches 'z' (122), and i = 90 starts again at
// '!'. The range holds no spaces or control characters.
const std::string &line()
{
    static std::string s;
    if (s.empty())
        for (int i = 0; i < 100; i++)
            s.push_back(char('!' + i % 90));
    return s;
}

void BM_BitmapFontText(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    RE_OGLFont *f = s.render->findFont("Helvetica", 10);
    s.render->setFont(f);
    s.render->setColor(UT_Color(UT_Color::RGB, 1, 1, 1));
    s.render->putString("warm"); // load the font and build its lists
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        // A hundred rows of 100 characters make the 10,000 glyphs counted below. Rows start 4
        // apart, from 0 to 396, the same positions as in BM_GlxFontText.
        for (int i = 0; i < 100; i++)
        {
            s.render->setTextPosition(0, short(i * 4));
            s.render->putString(line().c_str());
        }
        // Waits until the drawing is complete, so the time covers the rendering and not just the
        // issuing of commands.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_BitmapFontText)->Unit(benchmark::kMillisecond);

void BM_GlxFontText(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    Display *dpy = XOpenDisplay(nullptr);
    XFontStruct *font = XLoadQueryFont(dpy, "fixed");
    if (!font)
    {
        state.SkipWithError("no fixed font");
        return;
    }
    GLuint base = glGenLists(256);
    glXUseXFont(font->fid, 0, 256, GLint(base));
    glColor3f(1, 1, 1);
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < 100; i++)
        {
            glRasterPos2i(0, i * 4);
            // glCallLists adds this base to each byte: 'A' (65) calls list base + 65, which
            // glXUseXFont made from glyph 65. Each list also advances the raster position, so one
            // glRasterPos2i serves the whole row.
            glListBase(base);
            glCallLists(GLsizei(line().size()), GL_UNSIGNED_BYTE,
                        line().c_str());
        }
        glFinish();
    }
    glListBase(0);
    glDeleteLists(base, 256);
    XFreeFont(dpy, font);
    XCloseDisplay(dpy);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_GlxFontText)->Unit(benchmark::kMillisecond);

void BM_CachedRedundantState(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    RE_OGLRender *r = s.render;
    // These values are set before the counter is reset, so the loop only repeats what is already
    // in place and the counter shows how many calls a repeat costs.
    r->setDepthTest(1);
    r->setDepthFunc(3);
    r->setBlending(1);
    r->setMatrixMode(1);
    RE_OGLRender::resetStateCallCount();
    for (auto _ : state)
    {
        r->setDepthTest(1);
        r->setDepthFunc(3);
        r->setBlending(1);
        r->setMatrixMode(1);
    }
    state.counters["GL calls/iteration"] =
        double(RE_OGLRender::getStateCallCount()) / double(state.iterations());
    r->setDepthTest(0);
    r->setBlending(0);
}
BENCHMARK(BM_CachedRedundantState);

void BM_PlainGLState(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render)
    {
        state.SkipWithError("no X server");
        return;
    }
    for (auto _ : state)
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_BLEND);
        glMatrixMode(GL_MODELVIEW);
    }
    state.counters["GL calls/iteration"] = 4;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // The plain calls above changed GL without going through the render, so its view of the state
    // is refreshed before another benchmark uses it.
    s.render->readState();
}
BENCHMARK(BM_PlainGLState);

} // namespace

BENCHMARK_MAIN();
