// The performance monitor's log redrawn while it holds 1500 lines (the
// window's limit): only the rows that fit are drawn, each over its timing
// bar, on a log of the window's usual size. Beside it, plain GL drawing the
// same rows (bands, bars, outlines, inner spans and the text through GLX's
// glyph lists of the server's "fixed" font). The counter rows is the number
// of rows one redraw draws, allocs the heap calls of one warm redraw.
// BM_PerfLogBuildRows is the log's own share of a redraw: placing the
// rows, bars and texts, without the drawing.
#include "bench/bench_alloc_counter.h"
#include "bench/bench_window.h"
#include "bench/bench_xvfb.h"

#include "app/opui/OPUI_LogGadget.h"
#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "util/UT_PerfMonitor.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const int theW = 740, theH = 580, theLines = 1500;

UT_PerfEvent timedEvent(double startMs, double endMs)
{
    UT_PerfEvent e;
    const long s = long(std::llround(startMs * 1000.0));
    const long t = long(std::llround(endMs * 1000.0));
    e.setStart(s / 1000000, s % 1000000);
    e.setEnd(t / 1000000, t % 1000000);
    return e;
}

struct Scene {
    BenchXvfb x;
    RE_OGLRender *render = nullptr;
    RE_Window *window = nullptr;
    UI_Queue queue{256};
    std::unique_ptr<OPUI_LogGadget> log;
    UI_Value h{0.0f}, v{1.0f};

    Scene()
    {
        if (!x.ok())
            return;
        benchOpenWindow(render, window, theW, theH);
        render->applyViewport(0, theW - 1, 0, theH - 1);
        render->ortho2D(0, theW, 0, theH);
        UI_Object::setGlobals(nullptr, &queue, render);
        log.reset(new OPUI_LogGadget());
        log->setMaxLines(theLines);
        log->setScrollValues(&h, &v);
        // A frame's report as the monitor writes it: cooks and draws with
        // their bars, every sixteenth line a frame's text line.
        char text[128];
        for (int i = 0; i < theLines; i++) {
            const double start = 2.0 * i, end = start + 0.5 + (i % 7) * 0.3;
            if (i % 16 == 15) {
                std::snprintf(text, sizeof(text), "   End Frame %6d:  %7.3f ms", i / 16,
                              end - start);
                log->addLine(text, nullptr, 0);
                continue;
            }
            UT_PerfEvent e = timedEvent(start, end);
            if (i % 3 == 0)
                e.addChildSpan(float(start + 0.1), float(start + 0.3));
            std::snprintf(text, sizeof(text), "%7.3f ms  %4d port  background (persp%d)",
                          end - start, i % 700, i % 4);
            log->addLine(text, &e, 0);
        }
        log->home();
    }
};

Scene &scene()
{
    static Scene s; // its X server ends at exit
    return s;
}

void BM_PerfLogRedraw(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render) {
        state.SkipWithError("no X server");
        return;
    }
    OPUI_LogLook &look = s.log->look();
    look.render(s.render, 0, 0, theW, theH, nullptr); // loads the font
    glFinish();
    const long long before = kvbench::allocations().load();
    for (auto _ : state) {
        look.render(s.render, 0, 0, theW, theH, nullptr);
        glFinish();
    }
    state.counters["allocs"] = benchmark::Counter(
        double(kvbench::allocations().load() - before) / double(state.iterations()));
    // The rows one redraw drew: the text records of the same drawing.
    RE_OGLFont *f = s.render->findFont("Courier", 9.0f);
    std::vector<OPUI_LogPrim> prims;
    look.buildPrims(0, 0, theW, theH, f ? f->getStringWidth(" ") : 7,
                    f ? f->getHeight() : 12, prims);
    int rows = 0;
    for (const OPUI_LogPrim &p : prims)
        rows += p.kind == OPUI_LogPrim::TEXT;
    state.counters["rows"] = rows;
    state.counters["lines"] = s.log->getLineCount();
}
BENCHMARK(BM_PerfLogRedraw)->Unit(benchmark::kMicrosecond);

void BM_PerfLogBuildRows(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render) {
        state.SkipWithError("no X server");
        return;
    }
    RE_OGLFont *f = s.render->findFont("Courier", 9.0f);
    const int cw = f ? f->getStringWidth(" ") : 7, lh = f ? f->getHeight() : 12;
    std::vector<OPUI_LogPrim> prims;
    s.log->look().buildPrims(0, 0, theW, theH, cw, lh, prims);
    for (auto _ : state) {
        s.log->look().buildPrims(0, 0, theW, theH, cw, lh, prims);
        benchmark::DoNotOptimize(prims.data());
    }
    state.counters["prims"] = double(prims.size());
}
BENCHMARK(BM_PerfLogBuildRows)->Unit(benchmark::kMicrosecond);

// The same rows, bars and texts in plain GL calls, from the same lines.
void BM_PlainGlLogRows(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render) {
        state.SkipWithError("no X server");
        return;
    }
    Display *dpy = XOpenDisplay(nullptr);
    XFontStruct *font = dpy ? XLoadQueryFont(dpy, "fixed") : nullptr;
    if (!font) {
        state.SkipWithError("no fixed font");
        if (dpy)
            XCloseDisplay(dpy);
        return;
    }
    GLuint base = glGenLists(256);
    glXUseXFont(font->fid, 0, 256, GLint(base));
    const int lh = font->ascent + font->descent;
    const OPUI_LogGadget &log = *s.log;
    const float scale = s.log->getScale(), offset = s.log->getOffset();
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        glColor3f(0.75f, 0.75f, 0.75f);
        glRecti(0, 0, theW, theH);
        int bottom = 1;
        for (int i = log.getLineCount() - 1; i >= 0 && bottom < theH - 1;
             --i, bottom += lh, rows++) {
            const UT_PerfEvent *e = log.getEvent(i);
            if (!e) {
                glColor3f(0.4f, 0.4f, 0.4f);
                glRecti(0, bottom, theW, bottom + lh);
            } else {
                const float a = std::round(theW * float(e->getStartMs()) * scale + offset);
                const float b = std::round(theW * float(e->getEndMs()) * scale + offset);
                glColor3f(0, 1, 0);
                glRectf(a, float(bottom), b, float(bottom + lh));
                glColor3f(0.4f, 0.4f, 0.4f);
                glBegin(GL_LINE_LOOP);
                glVertex2f(a, float(bottom));
                glVertex2f(b, float(bottom));
                glVertex2f(b, float(bottom + lh));
                glVertex2f(a, float(bottom + lh));
                glEnd();
                glColor3f(0.5f, 0.5f, 0.5f);
                for (int k = 0; k < e->getChildSpanCount(); k++) {
                    float c = 0, d = 0;
                    e->getChildSpan(k, &c, &d);
                    glRectf(std::round(theW * c * scale + offset), float(bottom),
                            std::round(theW * d * scale + offset), float(bottom + lh));
                }
            }
            glColor3f(0, 0, 0);
            glRasterPos2i(2, bottom + font->descent);
            const char *text = log.getLine(i);
            glListBase(base);
            glCallLists(GLsizei(std::strlen(text)), GL_UNSIGNED_BYTE, text);
        }
        glFinish();
    }
    glListBase(0);
    glDeleteLists(base, 256);
    XFreeFont(dpy, font);
    XCloseDisplay(dpy);
    state.counters["rows"] = rows;
}
BENCHMARK(BM_PlainGlLogRows)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
