#include "math/UT_Raster.h"
#include "render/RE_OGLRender.h"
#include "render/RE_OverlayWindow.h"
#include "render/RE_VertexSink.h"
#include "render/RE_Window.h"
#include "tests/support/KvXvfb.h"
#include "render/RE_Cursor.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Color.h"
#include "util/UT_Env.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class RE_OverlayWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        theX = new kvtest::XvfbServer();
        if (!theX->ok())
            return;
        theRender = new RE_OGLRender(nullptr);
        theRender->makeAppRender();
        RE_WindowInfo info;
        theWindow = new RE_Window(theRender->getServer(), info);
        theWindow->setGeometry(100, 100, 100, 100);
        theWindow->open();
        theRender->createOverlayWindow();
    }
    static void TearDownTestSuite()
    {
        delete theWindow;
        delete theRender;
        delete theX;
    }
    void SetUp() override
    {
        if (!theX->ok())
            GTEST_SKIP() << theX->why();
        theRender->setContext(theWindow, 1);
        theRender->applyViewport(0, 99, 0, 99);
        theRender->ortho2D(0, 100, 0, 100);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
    }
    static GLint depth(GLenum q)
    {
        GLint v = 0;
        glGetIntegerv(q, &v);
        return v;
    }
    int frontLit(int x, int y)
    {
        unsigned char px[4];
        glFinish();
        glReadBuffer(GL_FRONT);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glPixelStorei(GL_PACK_ALIGNMENT, 2);
        return px[0] > 127;
    }

    static kvtest::XvfbServer *theX;
    static RE_OGLRender *theRender;
    static RE_Window *theWindow;
};

kvtest::XvfbServer *RE_OverlayWindowTest::theX = nullptr;
RE_OGLRender *RE_OverlayWindowTest::theRender = nullptr;
RE_Window *RE_OverlayWindowTest::theWindow = nullptr;

TEST_F(RE_OverlayWindowTest, SavingPlaneStateRestoresViewportAndMatrices)
{
    GLint mv = depth(GL_MODELVIEW_STACK_DEPTH);
    GLint at = depth(GL_ATTRIB_STACK_DEPTH);
    theRender->pushOverlay(0, 0, 1);
    EXPECT_EQ(theRender->getPlaneDepth(), 1);
    EXPECT_EQ(depth(GL_MODELVIEW_STACK_DEPTH), mv + 1);
    EXPECT_EQ(depth(GL_ATTRIB_STACK_DEPTH), at + 1);
    theRender->applyViewport(10, 19, 10, 19);
    theRender->popOverlay();
    EXPECT_EQ(depth(GL_MODELVIEW_STACK_DEPTH), mv);
    EXPECT_EQ(depth(GL_ATTRIB_STACK_DEPTH), at);
    int x1, x2, y1, y2;
    theRender->queryViewport(&x1, &x2, &y1, &y2);
    EXPECT_EQ(x2, 99); // re-read from GL after the pop

    // Changing to the full overlay saves nothing.
    theRender->pushOverlay(1, 1, 1);
    EXPECT_EQ(depth(GL_MODELVIEW_STACK_DEPTH), mv);
    theRender->popOverlay();
    EXPECT_EQ(theRender->getPlaneDepth(), 0);
    EXPECT_EQ(theRender->getCurrentWindow(), theWindow);
}

// Drawing nested deeper than the plane stack is refused, never fatal: the
// pushes past the top answer 0 and change nothing, their pops only take
// the refusals back, and the stack and GL's come back to where they were.
// Aborting there would let a synth's nesting of pop-ups end the player.
TEST_F(RE_OverlayWindowTest, PushesPastTheTopAreRefusedAndStayPaired)
{
    GLint mv = depth(GL_MODELVIEW_STACK_DEPTH);
    const int pushes = 300;
    int accepted = 0;
    for (int i = 0; i < pushes; i++)
        accepted += theRender->pushOverlay(0, 0, i == 0);
    EXPECT_EQ(accepted, int(RE_OGLRender::MAX_PLANE_DEPTH));
    EXPECT_EQ(theRender->getPlaneDepth(), int(RE_OGLRender::MAX_PLANE_DEPTH));
    // A refused push in between leaves the stack as it is.
    theRender->popOverlay();
    EXPECT_EQ(theRender->getPlaneDepth(), int(RE_OGLRender::MAX_PLANE_DEPTH));
    for (int i = 1; i < pushes; i++)
        theRender->popOverlay();
    EXPECT_EQ(theRender->getPlaneDepth(), 0);
    EXPECT_EQ(depth(GL_MODELVIEW_STACK_DEPTH), mv);
    // The stack works as before afterwards.
    EXPECT_EQ(theRender->pushOverlay(0, 0, 1), 1);
    EXPECT_EQ(depth(GL_MODELVIEW_STACK_DEPTH), mv + 1);
    theRender->popOverlay();
    EXPECT_EQ(theRender->getPlaneDepth(), 0);
}

TEST_F(RE_OverlayWindowTest, SavedBackgroundComesBack)
{
    theRender->setDrawBuffer(1);
    theRender->setColor(UT_Color(UT_Color::RGB, 1, 0, 0));
    theRender->fillRect(0, 0, 99, 49);
    glFinish();
    theRender->saveBackground(0, 0, 100, 50);
    EXPECT_EQ(theRender->getSavedBackgroundCapacity(), 20000u);
    theRender->saveBackground(0, 0, 10, 10);
    EXPECT_EQ(theRender->getSavedBackgroundCapacity(), 20000u);
    theRender->saveBackground(20, 20, 10, 10);
    // A popup covers the area, then goes away.
    theRender->setColor(UT_Color(UT_Color::RGB, 0, 0, 0));
    theRender->fillRect(20, 20, 29, 29);
    EXPECT_FALSE(frontLit(25, 25));
    theRender->eraseOverlayArea(20, 20, 10, 10);
    EXPECT_TRUE(frontLit(25, 25));
    theRender->setDrawBuffer(3);
}

// A pop-up that reaches past the window's left and bottom edges: what it
// covered inside the window comes back when it goes. The pixels are put
// back from a raster position inside the window, moved out from there: a
// position set outside the window is invalid in GL and would draw nothing,
// leaving the pop-up's picture behind.
TEST_F(RE_OverlayWindowTest, ABackgroundSavedPastTheEdgesComesBack)
{
    theRender->setDrawBuffer(1);
    theRender->setColor(UT_Color(UT_Color::RGB, 1, 0, 0));
    theRender->fillRect(0, 0, 99, 99);
    glFinish();
    struct Corner {
        const char *name;
        short x, y;
    } corners[] = {{"left", -20, 40}, {"bottom", 40, -20},
                   {"bottom left", -15, -15}};
    for (const Corner &c : corners) {
        SCOPED_TRACE(c.name);
        theRender->saveBackground(c.x, c.y, 40, 30);
        theRender->setColor(UT_Color(UT_Color::RGB, 0, 0, 0));
        theRender->fillRect(c.x, c.y, short(c.x + 39), short(c.y + 29));
        const int ix = c.x < 0 ? 2 : c.x + 2, iy = c.y < 0 ? 2 : c.y + 2;
        EXPECT_FALSE(frontLit(ix, iy));
        theRender->eraseOverlayArea(c.x, c.y, 40, 30);
        EXPECT_TRUE(frontLit(ix, iy));
        EXPECT_TRUE(frontLit(c.x + 38, c.y + 28));
    }
    theRender->setDrawBuffer(3);
}

// The one overlay serves the last pop-up shown: erasing another region
// leaves it up, erasing its own takes it down. Taking it down on any erase
// would lose a pop-up on screen: a help balloon shown over one region and
// then a menu shown over another move the one overlay to the menu, and the
// balloon's closing erase of its own region would hide the open menu.
TEST_F(RE_OverlayWindowTest, ErasingAnotherRegionLeavesTheOverlayUp)
{
    theRender->pushOverlay(1, 1, 0);
    theRender->saveBackground(10, 20, 30, 15);
    ASSERT_TRUE(theRender->isFullOverlayShown());
    theRender->eraseOverlayArea(50, 50, 10, 10);
    EXPECT_TRUE(theRender->isFullOverlayShown());
    theRender->eraseOverlayArea(10, 20, 30, 15);
    EXPECT_FALSE(theRender->isFullOverlayShown());
    theRender->popOverlay();
    EXPECT_EQ(theRender->getCurrentWindow(), theWindow);
}

TEST_F(RE_OverlayWindowTest, FullOverlayShowsOverTheRegionAndRedirects)
{
    RE_OverlayWindow *ov = theRender->getOverlayWindow();
    ASSERT_NE(ov, nullptr);
    theRender->pushOverlay(1, 1, 0);
    theRender->saveBackground(10, 20, 30, 15);
    ASSERT_NE(ov->getNativeWindow(), 0u);
    EXPECT_EQ(theRender->getCurrentWindow(), ov);
    EXPECT_EQ(ov->getTarget(), theWindow);
    RE_Server *s = theRender->getServer();
    EXPECT_EQ(s->getRedirectTarget(), theWindow->getNativeWindow());
    short x, y;
    theRender->getFullOverlayOrigin(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    // Over the window at (100, 100), 100 by 100 pixels without borders: x
    // counts from its left, y upwards from its bottom, so the region's
    // screen top is 100 + 100 - 20 - 15.
    EXPECT_EQ(ov->getX(), 110);
    EXPECT_EQ(ov->getY(), 165);
    EXPECT_EQ(ov->getWidth(), 30);
    EXPECT_EQ(ov->getHeight(), 15);
    int left = ov->getX();
    theRender->saveBackground(10, 20, 30, 15); // same region: not moved
    EXPECT_EQ(ov->getX(), left);

    // Moves and the three buttons on the overlay go to the window beneath;
    // keys do not. Two more go there too, as the window beneath is the one
    // the pointer is over for the user: the overlay's own crossings (taken
    // as its own, the pointer would leave the window beneath and an open
    // menu drawn in the overlay would close as the pointer entered it) and
    // the wheel, which X reports as buttons 4 and 5 of the window under the
    // pointer (taken as the overlay's, it would make the overlay the window
    // that keys and clicks go to).
    const struct
    {
        int kind;
        int button;
        bool beneath;
    } kinds[] = {{SYS_EV_BUTTON_DOWN, 1, true}, {SYS_EV_BUTTON_UP, 3, true},
                 {SYS_EV_MOTION, 0, true},      {SYS_EV_ENTER, 0, true},
                 {SYS_EV_LEAVE, 0, true},       {SYS_EV_BUTTON_DOWN, 4, true},
                 {SYS_EV_KEY_DOWN, 0, false}};
    for (const auto &k : kinds)
    {
        SCOPED_TRACE(testing::Message() << k.kind << " button " << k.button);
        SYS_InputEvent e = {};
        e.kind = k.kind;
        e.button = k.button;
        e.window = ov->getNativeWindow();
        e.x = 1;
        e.y = 1;
        s->redirectMessage(&e);
        EXPECT_EQ(e.window, k.beneath ? theWindow->getNativeWindow()
                                      : ov->getNativeWindow());
    }

    theRender->eraseOverlayArea(10, 20, 30, 15);
    EXPECT_EQ(s->getRedirectTarget(), 0u);
    theRender->popOverlay();
    EXPECT_EQ(theRender->getCurrentWindow(), theWindow);
}

// Pixels drawn into the full overlay at its region's origin, as a pop-up
// puts back the window's picture under it there, land on the overlay's
// first pixel for every region. The overlay's projection starts at the
// region's origin, so that point can round a hair outside the viewport:
// drawn from an invalid raster position the pixels were lost and the
// overlay showed black. The regions are ones where that rounding happens
// (the first is the drag ladder of a field in the player) and one where it
// does not.
TEST_F(RE_OverlayWindowTest, PixelsDrawnAtTheFullOverlaysOriginShow)
{
    const struct
    {
        short x, y, w, h;
    } regions[] = {{780, 767, 109, 175}, {57, 10, 100, 50},
                   {94, 0, 100, 40},     {50, 5, 100, 50}};
    for (const auto &c : regions)
    {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.w
                                        << " " << c.h);
        theRender->pushOverlay(1, 1, 0);
        theRender->saveBackground(c.x, c.y, c.w, c.h);
        ASSERT_EQ(theRender->getCurrentWindow(), theRender->getOverlayWindow());
        UT_Raster picture;
        picture.size(c.w, c.h);
        unsigned char *p = static_cast<unsigned char *>(picture.getPixels());
        for (int i = 0; i < c.w * c.h; i++)
        {
            p[i * 4] = 40;
            p[i * 4 + 1] = 200;
            p[i * 4 + 2] = 90;
            p[i * 4 + 3] = 255;
        }
        theRender->drawRaster(c.x, c.y, c.w, c.h, picture);
        glFinish();
        // The overlay's own pixels, counted from its lower left corner.
        const int at[][2] = {{0, 0}, {c.w - 1, c.h - 1}, {c.w / 2, c.h / 2}};
        for (const auto &a : at)
        {
            unsigned char px[4] = {0, 0, 0, 0};
            glReadBuffer(GL_FRONT);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(a[0], a[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            EXPECT_EQ(px[0], 40) << a[0] << " " << a[1];
            EXPECT_EQ(px[1], 200) << a[0] << " " << a[1];
            EXPECT_EQ(px[2], 90) << a[0] << " " << a[1];
        }
        theRender->eraseOverlayArea(c.x, c.y, c.w, c.h);
        theRender->popOverlay();
        EXPECT_EQ(theRender->getCurrentWindow(), theWindow);
    }
}

// The overlay shown over one region and then over another keeps the
// second one's size when the configure notice of the first arrives late
// (the input thread reads it after the second placement): a menu opened
// after a help box was once drawn at the help box's size, cut to its last
// rows.
TEST_F(RE_OverlayWindowTest, ALateNoticeOfAnEarlierPlacementLeavesTheOverlaysSize)
{
    RE_OverlayWindow *ov = theRender->getOverlayWindow();
    ASSERT_NE(ov, nullptr);
    theRender->pushOverlay(1, 1, 0);
    theRender->saveBackground(10, 20, 30, 15);
    SYS_InputEvent help = {};
    help.kind = SYS_EV_CONFIGURE;
    help.window = ov->getNativeWindow();
    help.x = help.rootX = ov->getX();
    help.y = help.rootY = ov->getY();
    help.width = ov->getWidth();
    help.height = ov->getHeight();
    EXPECT_EQ(help.width, 30);
    EXPECT_EQ(help.height, 15);
    theRender->eraseOverlayArea(10, 20, 30, 15);
    theRender->saveBackground(5, 5, 60, 40);
    ASSERT_TRUE(theRender->isFullOverlayShown());
    const int left = ov->getX(), top = ov->getY();
    EXPECT_EQ(theRender->callWindowProc(ov->getNativeWindow(), help), 1);
    EXPECT_EQ(ov->getWidth(), 60);
    EXPECT_EQ(ov->getHeight(), 40);
    EXPECT_EQ(ov->getX(), left);
    EXPECT_EQ(ov->getY(), top);
    theRender->eraseOverlayArea(5, 5, 60, 40);
    theRender->popOverlay();
    EXPECT_EQ(theRender->getCurrentWindow(), theWindow);
}

TEST_F(RE_OverlayWindowTest, RecordingSinkAndTessellator)
{
    RE_Tessellator *t = REgetTessellator();
    theRender->beginPolygon(1);
    RE_VertexSink *s = theRender->getVertexSink();
    short c[3] = {32767, 0, 16383};
    s->color3sv(c);
    float tex[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    s->texCoord4fv(tex);
    s->vertex2s(0, 0);
    s->vertex2s(10, 0);
    s->vertex2s(10, 10);
    s->vertex2s(0, 10);
    s->vertex2s(0, 0);
    EXPECT_EQ(t->getVertexCount(), 5);
    EXPECT_FLOAT_EQ(t->getVertex(0).color[0], 1.0f);
    EXPECT_EQ(t->getVertex(0).colorCount, 3);
    EXPECT_EQ(t->getVertex(0).texCount, 2);
    EXPECT_EQ(t->getVertex(1).colorCount, 0);
    // The closing repeat of the first vertex is not handed to GLU.
    EXPECT_EQ(t->drawPolygon(), 4);
    theRender->endPolygon();
    EXPECT_EQ(theRender->getFlags() & 1, 0);
}

TEST_F(RE_OverlayWindowTest, PixelTransfersAndModes)
{
    testing::internal::CaptureStderr();
    theRender->setDrawPixelsMode(0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Warning, GL_ABGR_EXT not supported -- images will look bad\n");
    EXPECT_EQ(theRender->getDrawPixelsMode(), 1);
    theRender->setDrawPixelsMode(2);
    EXPECT_EQ(theRender->getDrawPixelsMode(), 2);
    theRender->setDrawPixelsMode(1);

    // Back buffer to front buffer.
    theRender->setDrawBuffer(2);
    theRender->setColor(UT_Color(UT_Color::RGB, 1, 1, 1));
    theRender->fillRect(0, 0, 9, 9);
    glFinish();
    EXPECT_FALSE(frontLit(5, 5));
    theRender->copyToFront(-5, -5, 20, 20);
    EXPECT_TRUE(frontLit(5, 5));
    EXPECT_EQ(theRender->getDrawBuffer(), 2);
    theRender->setDrawBuffer(3);

    UT_Raster r;
    r.size(10, 10);
    theRender->readFrontBuffer(0, 0, 10, 10, r);
    const unsigned char *p = static_cast<const unsigned char *>(r.getPixels());
    EXPECT_GT(p[0], 127);
}

// A copy whose corner lies so far left or below that nothing of it is
// left draws nothing and leaves no GL error behind (a negative size is one).
TEST_F(RE_OverlayWindowTest, CopiesCutToNothingLeaveNoError)
{
    theRender->setDrawBuffer(2);
    while (glGetError() != GL_NO_ERROR) {
    }
    const struct
    {
        short x, y, w, h;
    } cases[] = {{-30, 0, 20, 20}, {0, -30, 20, 20}, {-20, -20, 20, 20}, {5, 5, -4, 3}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.w << " " << c.h);
        theRender->copyToFront(c.x, c.y, c.w, c.h);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        theRender->copyToBack(c.x, c.y, c.w, c.h);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    theRender->setDrawBuffer(3);
}

// In the overlay planes an image goes row by row through the colour
// indices. A zoomed image is as tall as its rows times the zoom there
// too: each row starts where the one below it ends, so that no row is
// drawn over by the next.
TEST_F(RE_OverlayWindowTest, ZoomedIndexRowsStackWithoutOverlap)
{
    theRender->setOverlayPlanes(1);
    theRender->applyViewport(0, 99, 0, 99);
    theRender->ortho2D(0, 100, 0, 100);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Index 0 draws black over the white background.
    std::vector<unsigned char> image(4 * 3 * 4, 0);
    for (short zoom : {1, 2, 3})
    {
        SCOPED_TRACE(zoom);
        glClear(GL_COLOR_BUFFER_BIT);
        theRender->setPixelZoom(zoom);
        theRender->drawPixels(10, 20, 4, 3, image.data(), 4);
        theRender->setPixelZoom(1);
        glFinish();
        int rows = 0;
        for (int y = 0; y < 100; y++)
        {
            unsigned char px[4] = {0, 0, 0, 0};
            glReadBuffer(GL_BACK);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(11, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            glPixelStorei(GL_PACK_ALIGNMENT, 2);
            if (px[0] < 128)
            {
                EXPECT_GE(y, 20);
                rows++;
            }
        }
        EXPECT_EQ(rows, 3 * zoom);
    }
    glClearColor(0, 0, 0, 1);
    theRender->setOverlayPlanes(0);
}

TEST_F(RE_OverlayWindowTest, SystemAndFileCursors)
{
    RE_Cursor *busy = theRender->getCursor("busy");
    EXPECT_EQ(theRender->getCursor("busy"), busy);
    EXPECT_NE(busy->getHandle(), 0u);
    EXPECT_FALSE(busy->isOwned());

    kvtest::ScratchDir dir;
    std::string words;
    for (int i = 0; i < 16; i++)
        words += "ffff ";
    ASSERT_TRUE(kvtest::writeFile(dir.file("block.cursor"), "16 0 0\n" + words));
    UTsetEnv("KELVO_PATH", dir.path().c_str());
    RE_Cursor *block = theRender->getCursor("block");
    SYS_CursorId h = block->getHandle();
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(block->isOwned());
    EXPECT_EQ(block->getHotX(), 8);
    EXPECT_EQ(block->getHotY(), 23);
    theWindow->setCursor(h);
    EXPECT_EQ(theWindow->getCursor(), h);
    theWindow->setCursor(0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(theRender->getCursor("missing")->getHandle(), 0u);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Unable to find file missing.cursor \n\r");
    UTunsetEnv("KELVO_PATH");
    block->release();
    EXPECT_FALSE(block->isOwned());
}

} // namespace
