// A private X server, a render and one window shared by the tests of one
// program, for the tests that draw and read the pixels back.
#pragma once

#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "tests/support/KvXvfb.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <vector>

namespace kvtest {

// Starts a private X server, the program's render and one window of the
// size given; x->ok() tells whether it worked.
inline void openRenderWindow(XvfbServer *&x, RE_OGLRender *&render,
                             RE_Window *&window, int width, int height,
                             const char *title)
{
    x = new XvfbServer();
    if (!x->ok())
        return;
    render = new RE_OGLRender(nullptr);
    render->makeAppRender();
    RE_WindowInfo info;
    info.setTitle(title);
    window = new RE_Window(render->getServer(), info);
    window->setGeometry(10, 10, width, height);
    window->open();
}

inline void closeRenderWindow(XvfbServer *&x, RE_OGLRender *&render,
                              RE_Window *&window)
{
    delete window;
    window = nullptr;
    delete render;
    render = nullptr;
    delete x;
    x = nullptr;
}

class RenderContextTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { openWindow(100); }
    // The server, the render and a size x size window (a suite that wants
    // another size calls this from its own SetUpTestSuite).
    static void openWindow(int size)
    {
        openRenderWindow(theX, theRender, theWindow, size, size, "render test");
    }
    static void TearDownTestSuite()
    {
        closeRenderWindow(theX, theRender, theWindow);
    }
    void SetUp() override
    {
        if (!theX->ok())
            GTEST_SKIP() << theX->why();
        ASSERT_NE(theWindow->getNativeWindow(), 0u);
        theRender->setContext(theWindow, 1);
        theRender->applyViewport(0, 99, 0, 99);
        theRender->ortho2D(0, 100, 0, 100);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        RE_OGLRender::resetMaterialState();
    }
    void TearDown() override
    {
        if (theX->ok())
        {
            RE_OGLRender::resetMaterialState();
            theRender->removeAllLights();
            theRender->setLighting(0);
            theRender->bindTexture(0);
        }
    }

    // The back buffer's RGBA pixel at (x, y).
    static std::vector<unsigned char> pixel(int x, int y)
    {
        glFinish();
        std::vector<unsigned char> px(4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 2);
        return px;
    }
    // The back buffer's RGBA pixels of the w x h square at the origin,
    // bottom row first.
    static std::vector<unsigned char> pixels(int w, int h)
    {
        glFinish();
        std::vector<unsigned char> all(size_t(w) * size_t(h) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 2);
        return all;
    }
    // Size of level 0 of the bound 2-D texture.
    static void boundSize(int &w, int &h)
    {
        GLint gw = 0, gh = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &gw);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &gh);
        w = gw;
        h = gh;
    }

    static XvfbServer *theX;
    static RE_OGLRender *theRender;
    static RE_Window *theWindow;
};

inline XvfbServer *RenderContextTest::theX = nullptr;
inline RE_OGLRender *RenderContextTest::theRender = nullptr;
inline RE_Window *RenderContextTest::theWindow = nullptr;

} // namespace kvtest
