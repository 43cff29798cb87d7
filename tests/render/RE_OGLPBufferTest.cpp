// Off-screen pixel buffers on the private X server: the extension token
// test, drawing into a buffer and reading it back, and the context
// switching that brackets drawing into one.
#include "render/RE_OGLPBuffer.h"
#include "render/RE_Server.h"
#include "render/RE_Window.h"
#include "tests/render/RE_TestContext.h"

#include <memory>
#include <stdlib.h>
#include <string>

namespace {

class RE_OGLPBufferTest : public kvtest::RenderContextTest
{
protected:
    void SetUp() override
    {
        kvtest::RenderContextTest::SetUp();
        if (IsSkipped())
            return;
        myWindowContext = SYSgetCurrentContext();
        myWindowDrawable = SYSgetCurrentDrawable();
        ASSERT_NE(myWindowContext, nullptr);
    }
    void TearDown() override
    {
        if (theX->ok())
            SYSmakeCurrent(display(), myWindowDrawable, myWindowContext);
        kvtest::RenderContextTest::TearDown();
    }
    static SYS_Display *display()
    {
        return theRender->getServer()->getDisplay();
    }
    // The first space-separated token of text that satisfies pick.
    template <typename Pick>
    static std::string firstToken(const char *text, Pick pick)
    {
        std::string all = text ? text : "";
        size_t at = 0;
        while (at < all.size())
        {
            size_t end = all.find(' ', at);
            if (end == std::string::npos)
                end = all.size();
            std::string t = all.substr(at, end - at);
            if (!t.empty() && pick(t))
                return t;
            at = end + 1;
        }
        return std::string();
    }

    SYS_GLContext myWindowContext = nullptr;
    SYS_WindowId myWindowDrawable = 0;
};

TEST(RE_ExtensionTokenTest, OnlyWholeTokensCount)
{
    struct Case
    {
        const char *extensions;
        const char *name;
        bool found;
    };
    const Case cases[] = {
        // The longer token does not count, the second one does.
        {"WGL_ARB_pbuffers WGL_ARB_pbuffer", "WGL_ARB_pbuffer", true},
        {"WGL_ARB_pbuffer_float", "WGL_ARB_pbuffer", false},
        {"XWGL_ARB_pbuffer WGL_ARB_pbuffer_float", "WGL_ARB_pbuffer", false},
        {"GLX_SGIX_pbuffer", "GLX_SGIX_pbuffer", true},
        {"A GLX_SGIX_pbuffer B", "GLX_SGIX_pbuffer", true},
        {"A B GLX_SGIX_pbuffer ", "GLX_SGIX_pbuffer", true},
        {"WGL_ARB_pbuffer WGL_ARB_pixel_format", "WGL_ARB_pbuffer WGL_ARB",
         false},
        {"WGL_ARB_pbuffer", "", false},
        {"WGL_ARB_pbuffer", nullptr, false},
        {nullptr, "WGL_ARB_pbuffer", false},
        {"", "WGL_ARB_pbuffer", false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.extensions ? c.extensions : "(null)") +
                     " / " + (c.name ? c.name : "(null)"));
        EXPECT_EQ(REhasExtensionToken(c.extensions, c.name), c.found);
    }
}

TEST_F(RE_OGLPBufferTest, GLXStringFirstThenGLExtensions)
{
    const char *glx = SYSglxExtensions(display());
    ASSERT_NE(glx, nullptr);
    const std::string inGLX = firstToken(glx, [](const std::string &) {
        return true;
    });
    ASSERT_FALSE(inGLX.empty());
    // A GL extension that the GLX string does not name.
    const char *gl = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    const std::string onlyGL = firstToken(gl, [glx](const std::string &t) {
        return !REhasExtensionToken(glx, t.c_str());
    });
    ASSERT_FALSE(onlyGL.empty());
    EXPECT_TRUE(REhasGLXExtension(inGLX.c_str()));
    EXPECT_TRUE(REhasGLXExtension(onlyGL.c_str()));
    EXPECT_FALSE(REhasGLXExtension("GLX_KV_no_such_extension"));
    EXPECT_FALSE(REhasGLXExtension((inGLX + " " + onlyGL).c_str()));
}

TEST_F(RE_OGLPBufferTest, QuadDrawnInBufferReadsBack)
{
    ASSERT_TRUE(RE_OGLPBuffer::loadExtensions());
    RE_OGLPBuffer b;
    ASSERT_NE(b.create(64, 32, 24, 8, 24, 1), 0);
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(b.getAlphaBits(), 8);
    b.makeCurrent();
    ASSERT_EQ(SYSgetCurrentContext(), b.getContext());
    glViewport(0, 0, 64, 32);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 32, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 0, 0, 1);
    glBegin(GL_QUADS);
    glVertex2f(8, 4);
    glVertex2f(40, 4);
    glVertex2f(40, 20);
    glVertex2f(8, 20);
    glEnd();
    glFinish();
    std::vector<unsigned char> px(64 * 32 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, 64, 32, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int red = 0, blue = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++)
        {
            const unsigned char *p = &px[size_t(y * 64 + x) * 4];
            const bool inside = x >= 8 && x < 40 && y >= 4 && y < 20;
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            if (inside)
                ASSERT_TRUE(p[0] == 255 && p[1] == 0 && p[2] == 0);
            else
                ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 255);
            (inside ? red : blue)++;
        }
    EXPECT_EQ(red, 32 * 16);
    b.restoreCurrent();
    EXPECT_EQ(SYSgetCurrentContext(), myWindowContext);
    EXPECT_EQ(SYSgetCurrentDrawable(), myWindowDrawable);
    b.destroy();
    EXPECT_FALSE(b.isValid());
    EXPECT_EQ(b.getWidth(), 0);
    EXPECT_EQ(SYSgetCurrentContext(), myWindowContext);
}

TEST_F(RE_OGLPBufferTest, SharedListsReachTheBuffer)
{
    // A display list made in the window's context draws in the buffer.
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glColor4f(0, 1, 0, 1);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glEndList();
    RE_OGLPBuffer b;
    ASSERT_NE(b.create(16, 16, 24, 8, 24, 1), 0);
    b.makeCurrent();
    glViewport(0, 0, 16, 16);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(glIsList(list), GL_TRUE);
    glCallList(list);
    glFinish();
    unsigned char p[4] = {0, 0, 0, 0};
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(p[1], 255);
    b.restoreCurrent();
    glDeleteLists(list, 1);
}

TEST_F(RE_OGLPBufferTest, NestedMakeCurrentRestoresTheFirstContext)
{
    RE_OGLPBuffer a, b;
    ASSERT_NE(a.create(8, 8, 24, 8, 24, 1), 0);
    ASSERT_NE(b.create(8, 8, 24, 8, 24, 1), 0);
    // The same buffer twice, then another buffer in between.
    a.makeCurrent();
    a.makeCurrent();
    EXPECT_EQ(SYSgetCurrentContext(), a.getContext());
    a.restoreCurrent();
    EXPECT_EQ(SYSgetCurrentContext(), myWindowContext);
    EXPECT_EQ(SYSgetCurrentDrawable(), myWindowDrawable);
    // A restore with nothing saved changes nothing.
    a.restoreCurrent();
    EXPECT_EQ(SYSgetCurrentContext(), myWindowContext);

    a.makeCurrent();
    b.makeCurrent();
    EXPECT_EQ(SYSgetCurrentContext(), b.getContext());
    b.restoreCurrent();
    EXPECT_EQ(SYSgetCurrentContext(), a.getContext());
    a.restoreCurrent();
    EXPECT_EQ(SYSgetCurrentContext(), myWindowContext);
}

TEST_F(RE_OGLPBufferTest, FailuresLeaveTheBufferNotValid)
{
    {
        // Never created: destroy only clears, makeCurrent does nothing.
        RE_OGLPBuffer b;
        b.destroy();
        b.makeCurrent();
        EXPECT_FALSE(b.isValid());
        EXPECT_EQ(SYSgetCurrentContext(), myWindowContext);
    }
    {
        // Without a current drawable nothing is made.
        ASSERT_EQ(SYSmakeCurrent(display(), 0, nullptr), 1);
        RE_OGLPBuffer b;
        EXPECT_EQ(b.create(8, 8, 24, 8, 24, 1), 0);
        EXPECT_FALSE(b.isValid());
        EXPECT_EQ(b.getContext(), nullptr);
        SYSmakeCurrent(display(), myWindowDrawable, myWindowContext);
    }
    {
        // A size the server cannot hold is an answer, not a fatal error.
        RE_OGLPBuffer b;
        EXPECT_EQ(b.create(1 << 20, 1 << 20, 24, 8, 24, 1), 0);
        EXPECT_FALSE(b.isValid());
        EXPECT_EQ(SYSgetCurrentContext(), myWindowContext);
    }
}

TEST_F(RE_OGLPBufferTest, BufferWhoseSharingFailsIsNotValid)
{
    // A context of another X server is current: the buffer's context
    // cannot share its lists. On GLX the sharing is fixed when the context
    // is made, and a buffer made without it would draw the windows'
    // pictures without their display lists and textures (a wrong picture
    // reported as a success), so such a buffer is not made and is not
    // valid, where a buffer whose later list sharing failed would stay
    // valid with the answer 0.
    SYS_Display *other = nullptr;
    SYS_PbufferId otherBuffer = 0;
    SYS_GLContext otherContext = nullptr;
    {
        kvtest::XvfbServer second;
        if (!second.ok())
            GTEST_SKIP() << second.why();
        other = SYSopenDisplay();
        setenv("DISPLAY", theX->display().c_str(), 1);
        ASSERT_NE(other, nullptr);
        int format = 0;
        ASSERT_EQ(SYSchoosePbufferFormat(other, 24, 8, 24, 1, &format), 1);
        otherBuffer = SYScreatePbuffer(other, format, 8, 8);
        otherContext = SYScreateGLContext(other, format, nullptr);
        ASSERT_NE(otherBuffer, 0u);
        ASSERT_NE(otherContext, nullptr);
        ASSERT_EQ(SYSmakeCurrent(other, otherBuffer, otherContext), 1);

        RE_OGLPBuffer b;
        EXPECT_EQ(b.create(8, 8, 24, 8, 24, 1), 0);
        EXPECT_FALSE(b.isValid());
        EXPECT_EQ(b.getContext(), nullptr);
        b.makeCurrent();
        EXPECT_EQ(SYSgetCurrentContext(), otherContext);
        // Without sharing the same buffer is made.
        EXPECT_NE(b.create(8, 8, 24, 8, 24, 0), 0);
        EXPECT_TRUE(b.isValid());
        b.destroy();

        SYSmakeCurrent(other, 0, nullptr);
        SYSdestroyGLContext(other, otherContext);
        SYSdestroyPbuffer(other, otherBuffer);
        SYScloseDisplay(other);
    }
    SYSmakeCurrent(display(), myWindowDrawable, myWindowContext);
    EXPECT_EQ(SYSgetCurrentContext(), myWindowContext);
}

TEST_F(RE_OGLPBufferTest, OffScreenWindowsDrawIntoOneSharedBuffer)
{
    auto offScreenWindow = [](int w, int h) {
        RE_WindowInfo info;
        info.setTitle("off-screen");
        info.offScreen = 1;
        auto *win = new RE_Window(theRender->getServer(), info);
        win->open();
        win->setSize(w, h);
        return std::unique_ptr<RE_Window>(win);
    };
    std::unique_ptr<RE_Window> a = offScreenWindow(64, 48);
    std::unique_ptr<RE_Window> b = offScreenWindow(32, 80);
    ASSERT_NE(a->getNativeWindow(), 0u);
    theRender->setContext(a.get(), 1);
    RE_OGLPBuffer *buffer = RE_Window::getOffScreenBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(SYSgetCurrentContext(), buffer->getContext());
    EXPECT_GE(buffer->getWidth(), 64);
    EXPECT_GE(buffer->getHeight(), 48);
    // The window's picture is drawn whole into the buffer.
    theRender->applyViewport(0, 63, 0, 47);
    theRender->ortho2D(0, 64, 0, 48);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    unsigned char p[4] = {0, 0, 0, 0};
    glReadPixels(60, 44, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[0], 0);

    // A window drawn into that grows makes the buffer grow at once.
    a->setSize(96, 40);
    buffer = RE_Window::getOffScreenBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_GE(buffer->getWidth(), 96);
    EXPECT_EQ(SYSgetCurrentContext(), buffer->getContext());

    // A taller window makes the buffer grow to hold both.
    theRender->setContext(b.get(), 1);
    buffer = RE_Window::getOffScreenBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->getWidth(), 96);
    EXPECT_GE(buffer->getHeight(), 80);
    EXPECT_EQ(SYSgetCurrentContext(), buffer->getContext());
    EXPECT_EQ(RE_Window::getOffScreenWindowCount(), 2);

    // Leaving it gives the drawing context back.
    theRender->setContext(theWindow, 1);
    EXPECT_EQ(SYSgetCurrentContext(), myWindowContext);
    b.reset();
    EXPECT_NE(RE_Window::getOffScreenBuffer(), nullptr);
    a.reset();
    EXPECT_EQ(RE_Window::getOffScreenBuffer(), nullptr);
    EXPECT_EQ(RE_Window::getOffScreenWindowCount(), 0);
    EXPECT_EQ(SYSgetCurrentContext(), myWindowContext);
}

} // namespace
