// The render and window of the display benchmarks: the program's render,
// made the application's, and one window of the size given on the private
// X server (bench_xvfb.h), made current; data is found under the source
// tree (the program defines KV_SOURCE_DIR).
#pragma once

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
