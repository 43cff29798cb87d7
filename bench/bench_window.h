// The render and window of the display benchmarks: the program's render,
// made the application's, and one window of the size given on the private
// X server (bench_xvfb.h), made current; data is found under the source
// tree (the program defines KV_SOURCE_DIR).
#pragma once

#include "bench/bench_xvfb.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "util/UT_Env.h"

inline void benchOpenWindow(RE_OGLRender *&render, RE_Window *&window, int width, int height)
{
    UTsetEnv("KELVO_PATH", KV_SOURCE_DIR "/data");
    render = new RE_OGLRender(nullptr);
    render->makeAppRender();
    RE_WindowInfo info;
    window = new RE_Window(render->getServer(), info);
    window->setGeometry(0, 0, width, height);
    window->open();
    render->setContext(window, 1);
}

// A private X server and one 640 x 480 window drawn in pixels, (0, 0) at
// its lower left: the scene of the text benchmarks.
struct BenchPixelScene
{
    BenchXvfb x;
    RE_OGLRender *render = nullptr;
    RE_Window *window = nullptr;
    BenchPixelScene()
    {
        if (!x.ok())
            return;
        benchOpenWindow(render, window, 640, 480);
        render->applyViewport(0, 639, 0, 479);
        render->ortho2D(0, 640, 0, 480);
    }
};
