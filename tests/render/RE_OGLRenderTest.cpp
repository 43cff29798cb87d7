#include "render/RE_OGLRender.h"
#include "render/RE_PaneGL.h"
#include "render/RE_VertexSink.h"
#include "render/RE_Window.h"
#include "tests/support/KvTestSupport.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvXvfb.h"
#include "util/UT_Color.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

namespace {

// One X server, one render and one 100 by 100 window for the whole program.
class RE_OGLRenderTest : public kvtest::RenderContextTest
{
protected:
    // Pixels of the back buffer (rows bottom first), RGB.
    std::vector<unsigned char> readBack()
    {
        glFinish();
        std::vector<unsigned char> px(100 * 100 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 100, 100, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 2);
        return px;
    }
    static int lit(const std::vector<unsigned char> &px, int x, int y)
    {
        return px[size_t(y * 100 + x) * 3] > 127;
    }
    static int countLit(const std::vector<unsigned char> &px)
    {
        int n = 0;
        for (int y = 0; y < 100; y++)
            for (int x = 0; x < 100; x++)
                n += lit(px, x, y);
        return n;
    }

};

TEST_F(RE_OGLRenderTest, FillRectCoversExactlyItsPixels)
{
    theRender->setColor(UT_Color(UT_Color::RGB, 1, 1, 1));
    theRender->fillRect(0, 0, 9, 9);
    std::vector<unsigned char> px = readBack();
    EXPECT_EQ(countLit(px), 100);
    EXPECT_TRUE(lit(px, 0, 0));
    EXPECT_TRUE(lit(px, 9, 9));
    EXPECT_FALSE(lit(px, 10, 9));
    EXPECT_FALSE(lit(px, 9, 10));
}

// The renderer gives every primitive's vertices the colour it last set.
// A primitive drawn after the current colour changed by another road
// (colours of vertices, a display list, popped attributes) must still take
// the colour the GL holds, not the renderer's older one.
TEST_F(RE_OGLRenderTest, PrimitivesTakeTheCurrentColourWhateverSetIt)
{
    const UT_Color red(UT_Color::RGB, 1, 0, 0);
    const UT_Color green(UT_Color::RGB, 0, 1, 0);
    const float greenRGBA[4] = {0, 1, 0, 1};
    struct Case {
        const char *name;
        void (*changeColour)(RE_OGLRender *r, const UT_Color &red,
                             const UT_Color &green, const float *greenRGBA);
        // The colour the rectangle drawn after is to have.
        int wantGreen;
    } cases[] = {
        {"set by the renderer",
         [](RE_OGLRender *r, const UT_Color &, const UT_Color &g, const float *) {
             r->setColor(g);
         },
         1},
        {"a vertex's colour",
         [](RE_OGLRender *r, const UT_Color &, const UT_Color &, const float *g) {
             r->beginLine();
             r->getVertexSink()->color4fv(g);
             r->getVertexSink()->vertex2f(50.5f, 50.5f);
             r->getVertexSink()->vertex2f(60.5f, 50.5f);
             r->endLine();
         },
         1},
        {"a display list that sets one",
         [](RE_OGLRender *r, const UT_Color &, const UT_Color &g, const float *) {
             const unsigned list = r->newList();
             r->setColor(g);
             r->endList();
             r->callList(list);
             r->deleteList(list);
         },
         1},
        {"a display list compiled, not called",
         [](RE_OGLRender *r, const UT_Color &, const UT_Color &g, const float *) {
             const unsigned list = r->newList();
             r->setColor(g);
             r->fillRect(50, 50, 59, 59);
             r->endList();
             r->deleteList(list);
         },
         0},
        {"attributes popped",
         [](RE_OGLRender *r, const UT_Color &, const UT_Color &g, const float *) {
             REpushWindowState();
             r->setColor(g);
             REpopWindowState();
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        theRender->setColor(red);
        theRender->fillRect(0, 0, 9, 9);
        c.changeColour(theRender, red, green, greenRGBA);
        theRender->fillRect(20, 20, 29, 29);
        std::vector<unsigned char> px = pixel(25, 25);
        EXPECT_EQ(px[0], c.wantGreen ? 0 : 255);
        EXPECT_EQ(px[1], c.wantGreen ? 255 : 0);
        // The list compiled draws nothing.
        EXPECT_EQ(pixel(55, 55)[1], 0);
    }
}

TEST_F(RE_OGLRenderTest, RectOutlineHitsTheBorderPixels)
{
    theRender->setColor(UT_Color(UT_Color::RGB, 1, 1, 1));
    theRender->drawRectOutline(0, 0, 9, 9);
    std::vector<unsigned char> px = readBack();
    EXPECT_TRUE(lit(px, 0, 5));
    EXPECT_TRUE(lit(px, 9, 5));
    EXPECT_TRUE(lit(px, 5, 0));
    EXPECT_TRUE(lit(px, 5, 9));
    EXPECT_FALSE(lit(px, 5, 5));
    EXPECT_FALSE(lit(px, 10, 5));
    EXPECT_EQ(countLit(px), 36);
}

TEST_F(RE_OGLRenderTest, ConcavePolygonIsTessellated)
{
    theRender->setColor(UT_Color(UT_Color::RGB, 1, 1, 1));
    // An L: 50 by 20 foot and a 20 by 30 upright, closed with a repeat.
    const float pts[][2] = {{10, 10}, {60, 10}, {60, 30}, {30, 30},
                            {30, 60}, {10, 60}, {10, 10}};
    theRender->beginPolygon(1);
    RE_VertexSink *sink = theRender->getVertexSink();
    EXPECT_EQ(sink, REgetRecordingSink());
    for (const auto &p : pts)
        sink->vertex2fv(p);
    EXPECT_EQ(REgetTessellator()->getVertexCount(), 7);
    theRender->endPolygon();
    EXPECT_EQ(theRender->getVertexSink(), REgetImmediateSink());
    std::vector<unsigned char> px = readBack();
    EXPECT_EQ(countLit(px), 50 * 20 + 20 * 30);
    EXPECT_TRUE(lit(px, 20, 50));
    EXPECT_FALSE(lit(px, 50, 50)); // the notch of the L
}

TEST_F(RE_OGLRenderTest, DegenerateAndTriangleOutlines)
{
    theRender->setColor(UT_Color(UT_Color::RGB, 1, 1, 1));
    theRender->beginPolygon(1);
    for (int x = 0; x < 5; x++)
        theRender->getVertexSink()->vertex2f(float(x * 10), 0);
    theRender->endPolygon();
    EXPECT_EQ(countLit(readBack()), 0);
    theRender->beginPolygon(1);
    theRender->getVertexSink()->vertex2f(0, 0);
    theRender->getVertexSink()->vertex2f(20, 0);
    theRender->getVertexSink()->vertex2f(0, 20);
    theRender->endPolygon();
    EXPECT_EQ(REgetTessellator()->getCommandCount(), 0); // no GLU for 3
    EXPECT_NEAR(countLit(readBack()), 200, 20);
}

TEST_F(RE_OGLRenderTest, StateCacheMatchesGLAfterAScript)
{
    theRender->setDepthTest(1);
    theRender->setDepthFunc(3);
    theRender->disableColorWrite();
    theRender->enableColorWrite();
    theRender->disableDepthWrite();
    theRender->setBlending(1);
    theRender->setAlphaTest(1);
    theRender->setMatrixMode(2);
    theRender->setDrawBuffer(2);
    theRender->setPolygonOffset(1.5f, 2.0f);
    theRender->enablePolygonOffsetFill(1);
    theRender->setMatrixMode(1);
    theRender->setDepthFunc(9); // unknown: "less"

    GLint v;
    EXPECT_EQ(theRender->getDepthTest(), glIsEnabled(GL_DEPTH_TEST));
    glGetIntegerv(GL_DEPTH_FUNC, &v);
    EXPECT_EQ(v, GL_LESS);
    EXPECT_EQ(theRender->getDepthFunc(), 1);
    glGetIntegerv(GL_MATRIX_MODE, &v);
    EXPECT_EQ(v, theRender->getCachedMatrixModeEnum());
    glGetIntegerv(GL_DRAW_BUFFER, &v);
    EXPECT_EQ(v, GL_BACK);
    EXPECT_EQ(theRender->getDrawBuffer(), 2);
    GLboolean b;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &b);
    EXPECT_EQ(theRender->isDepthWrite(), b ? 1 : 0);
    EXPECT_EQ(theRender->getBlending(), glIsEnabled(GL_BLEND));
    EXPECT_EQ(theRender->getAlphaTest(), glIsEnabled(GL_ALPHA_TEST));
    float f = 0, u = 0;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &f);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &u);
    float cf, cu;
    theRender->getPolygonOffset(&cf, &cu);
    EXPECT_EQ(cf, f);
    EXPECT_EQ(cu, u);

    // Re-reading everything from GL gives the same cache.
    int before[6] = {theRender->getDepthTest(), theRender->getDepthFunc(),
                     theRender->isDepthWrite(), theRender->getBlending(),
                     theRender->getDrawBuffer(), theRender->getMatrixMode()};
    theRender->readState();
    int after[6] = {theRender->getDepthTest(), theRender->getDepthFunc(),
                    theRender->isDepthWrite(), theRender->getBlending(),
                    theRender->getDrawBuffer(), theRender->getMatrixMode()};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(before[i], after[i]) << i;

    theRender->setDepthTest(0);
    theRender->enableDepthWrite();
    theRender->setBlending(0);
    theRender->setAlphaTest(0);
    theRender->enablePolygonOffsetFill(0);
    theRender->setDrawBuffer(3);
}

TEST_F(RE_OGLRenderTest, NoDitherPairsKeepTheAttributeStackBalanced)
{
    // Each push is undone by its pop, with or without keeping dithering:
    // an attribute group pushed before the pair is still there after it.
    for (int keep : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "keep " << keep);
        while (glGetError() != GL_NO_ERROR) {
        }
        glEnable(GL_DITHER);
        glPushAttrib(GL_ENABLE_BIT);
        GLint outer = 0, inside = 0, after = 0;
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &outer);
        theRender->pushNoDither(keep);
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &inside);
        EXPECT_EQ(inside, outer + 1);
        EXPECT_EQ(glIsEnabled(GL_DITHER), keep ? GL_TRUE : GL_FALSE);
        theRender->popNoDither();
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &after);
        EXPECT_EQ(after, outer);
        EXPECT_EQ(glIsEnabled(GL_DITHER), GL_TRUE);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glPopAttrib();
    }
}

TEST_F(RE_OGLRenderTest, RedundantStateCallsMakeNoGLCall)
{
    theRender->setDepthTest(1);
    theRender->setDepthFunc(2);
    theRender->setMatrixMode(2);
    theRender->disableDepthWrite();
    RE_OGLRender::resetStateCallCount();
    for (int i = 0; i < 100; i++)
    {
        theRender->setDepthTest(1);
        theRender->setDepthFunc(2);
        theRender->setMatrixMode(2);
        theRender->disableDepthWrite();
        theRender->setDrawBuffer(theRender->getDrawBuffer());
    }
    EXPECT_EQ(RE_OGLRender::getStateCallCount(), 0u);
    theRender->setDepthTest(0);
    EXPECT_EQ(RE_OGLRender::getStateCallCount(), 1u);
    theRender->setDepthFunc(1);
    theRender->setMatrixMode(1);
    theRender->enableDepthWrite();
}

TEST_F(RE_OGLRenderTest, BlendFuncMapsBothWays)
{
    theRender->setBlendFunc(8, 7);
    GLint s, d;
    glGetIntegerv(GL_BLEND_SRC, &s);
    glGetIntegerv(GL_BLEND_DST, &d);
    EXPECT_EQ(s, GL_ONE);
    EXPECT_EQ(d, GL_ZERO);
    int rs, rd;
    theRender->getBlendFunc(&rs, &rd);
    EXPECT_EQ(rs, 8);
    EXPECT_EQ(rd, 7);
    theRender->setBlendFunc(3, 4);
    theRender->getBlendFunc(&rs, &rd);
    EXPECT_EQ(rs, 3);
    EXPECT_EQ(rd, 4);
}

TEST_F(RE_OGLRenderTest, ScissorOutsideViewportDrawsNothing)
{
    theRender->setScissor(200, 300, 200, 300);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    theRender->setColor(UT_Color(UT_Color::RGB, 1, 1, 1));
    theRender->fillRect(0, 0, 99, 99);
    EXPECT_EQ(countLit(readBack()), 0);
    theRender->disableScissor();
    // With the test off, intersecting narrows the viewport box.
    theRender->intersectScissor(10, 19, -5, 9);
    int x1, x2, y1, y2;
    theRender->getScissor(&x1, &x2, &y1, &y2);
    EXPECT_EQ(x1, 10);
    EXPECT_EQ(x2, 19);
    EXPECT_EQ(y1, 0);
    EXPECT_EQ(y2, 9);
    theRender->fillRect(0, 0, 99, 99);
    EXPECT_EQ(countLit(readBack()), 100);
    theRender->disableScissor();
    // Off, the box is the viewport of the moment, not one asked for before.
    for (const int w : {60, 40}) {
        theRender->applyViewport(5, short(5 + w - 1), 0, 49);
        theRender->getScissor(&x1, &x2, &y1, &y2);
        EXPECT_EQ(x2 - x1 + 1, w);
        EXPECT_EQ(y2 - y1 + 1, 50);
    }
}

// A pane's clear inside the clip already set: its colour fills only the
// overlap of the pane and the clip, its depth is cleared for what the pane
// draws next, and the GL is left as it was, so that the pane's lines that
// follow (in a display list, colours between their vertices, as the origin
// axes are drawn) keep their colours.
TEST_F(RE_OGLRenderTest, ClearPaneFillsItsBoxAndLeavesTheStateAlone)
{
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    theRender->setDepthTest(0);
    glEnable(GL_SCISSOR_TEST);
    glScissor(10, 10, 80, 80);
    // The depth drawn into before the clear is gone after it.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    theRender->setColor(UT_Color(UT_Color::RGB, 0, 0, 1));
    glBegin(GL_QUADS);
    glVertex3f(0, 0, 0.9f);
    glVertex3f(100, 0, 0.9f);
    glVertex3f(100, 100, 0.9f);
    glVertex3f(0, 100, 0.9f);
    glEnd();
    glDepthFunc(GL_LESS);
    REclearPane(0, 0, 50, 100, 1, 0, 0);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 10);
    EXPECT_EQ(box[2], 80);
    std::vector<unsigned char> px = readBack();
    struct Case {
        int x, y, red;
    } cases[] = {{10, 10, 1}, {49, 89, 1}, {30, 50, 1}, {50, 50, 0},
                 {9, 50, 0},  {30, 9, 0},  {30, 90, 0}, {80, 80, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const unsigned char *p = &px[size_t(c.y * 100 + c.x) * 3];
        EXPECT_EQ(p[0], c.red ? 255 : 0);
        EXPECT_EQ(p[2], c.red ? 0 : 255);
    }
    // Lines in a list with their own colours, deeper than the quad drawn
    // before the clear: they show only where the clear took its depth away.
    glDisable(GL_SCISSOR_TEST);
    const unsigned list = theRender->newList();
    theRender->beginLines();
    theRender->setColor(UT_Color(UT_Color::RGB, 0, 1, 0));
    theRender->getVertexSink()->vertex3f(20.5f, 30.5f, 0.5f);
    theRender->getVertexSink()->vertex3f(40.5f, 30.5f, 0.5f);
    theRender->setColor(UT_Color(UT_Color::RGB, 1, 1, 0));
    theRender->getVertexSink()->vertex3f(20.5f, 60.5f, 0.5f);
    theRender->getVertexSink()->vertex3f(40.5f, 60.5f, 0.5f);
    theRender->endLines();
    theRender->endList();
    theRender->callList(list);
    theRender->deleteList(list);
    EXPECT_EQ(pixel(30, 30), (std::vector<unsigned char>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(30, 60), (std::vector<unsigned char>{255, 255, 0, 255}));
    // A pane over the whole window, without a clip.
    REclearPane(0, 0, 100, 100, 0, 1, 0);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    px = readBack();
    int green = 0;
    for (size_t i = 0; i < px.size(); i += 3)
        green += px[i] == 0 && px[i + 1] == 255 && px[i + 2] == 0;
    EXPECT_EQ(green, 100 * 100);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
    theRender->readState();
}

TEST_F(RE_OGLRenderTest, LineStyleStackFallsBackToSolid)
{
    GLint p;
    // Seven pushes fill the stack of saved patterns.
    for (int i = 0; i < 7; i++)
        theRender->pushLineStyle(1 + i % 3);
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &p);
    EXPECT_EQ(p, 0xFF00); // seventh push: style 1
    theRender->pushLineStyle(2); // full: solid, nothing saved
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &p);
    EXPECT_EQ(p, 0xFFFF);
    theRender->popLineStyle();
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &p);
    EXPECT_EQ(p, 0xCCCC); // what the seventh push saved: the sixth's style
    theRender->popLineStyle();
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &p);
    EXPECT_EQ(p, 0xF0F0);
    for (int i = 0; i < 8; i++)
        theRender->popLineStyle();
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &p);
    EXPECT_EQ(p, 0xFFFF);
    glDisable(GL_LINE_STIPPLE);
}

// The six built-in stipples, each row one byte repeated across it, the rows
// cycling through a short list; the stack keeps seven patterns above the
// unstippled bottom, and a push beyond them replaces the top.
TEST_F(RE_OGLRenderTest, PolygonStippleStackHoldsSevenPatterns)
{
    const std::vector<std::vector<unsigned char>> cycles = {
        {0x11, 0x88, 0x22, 0x44},
        {0x55, 0xAA},
        {0xEE, 0x77, 0xDD, 0xBB},
        {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
        {0x00, 0x40, 0x00, 0x10, 0x00, 0x04, 0x00, 0x01},
        {0x80, 0x00, 0x20, 0x00, 0x08, 0x00, 0x02, 0x00}};
    auto expectPattern = [&](int number) {
        SCOPED_TRACE(number);
        GLubyte bits[128];
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetPolygonStipple(bits);
        glPixelStorei(GL_PACK_ALIGNMENT, 2);
        const std::vector<unsigned char> &c = cycles[size_t(number - 1)];
        for (int row = 0; row < 32; row++)
            for (int k = 0; k < 4; k++)
                ASSERT_EQ(bits[row * 4 + k], c[size_t(row) % c.size()])
                    << "row " << row;
    };
    const int pushed[7] = {1, 2, 3, 4, 5, 6, 1};
    for (int i = 0; i < 7; i++)
    {
        theRender->pushPolygonStipple(pushed[i]);
        expectPattern(pushed[i]);
    }
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_STIPPLE));
    theRender->pushPolygonStipple(3); // full: replaces the seventh
    expectPattern(3);
    const int afterPop[6] = {6, 5, 4, 3, 2, 1};
    for (int want : afterPop)
    {
        theRender->popPolygonStipple();
        expectPattern(want);
        EXPECT_TRUE(glIsEnabled(GL_POLYGON_STIPPLE));
    }
    theRender->popPolygonStipple();
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE));
    theRender->popPolygonStipple(); // below the bottom: stays off
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE));
}

// Antialiased lines need the window layer's permission, a request and a
// width the GL smooths; each change of the three switches GL_LINE_SMOOTH,
// blending and the line hint together.
TEST_F(RE_OGLRenderTest, LineSmoothingNeedsPermissionARequestAndASmoothWidth)
{
    auto expectSmooth = [](bool on) {
        EXPECT_EQ(glIsEnabled(GL_LINE_SMOOTH), on ? GL_TRUE : GL_FALSE);
        EXPECT_EQ(glIsEnabled(GL_BLEND), on ? GL_TRUE : GL_FALSE);
        GLint hint = 0, src = 0, dst = 0;
        glGetIntegerv(GL_LINE_SMOOTH_HINT, &hint);
        EXPECT_EQ(hint, on ? GL_NICEST : GL_FASTEST);
        if (on)
        {
            glGetIntegerv(GL_BLEND_SRC, &src);
            glGetIntegerv(GL_BLEND_DST, &dst);
            EXPECT_EQ(src, GL_SRC_ALPHA);
            EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
        }
    };
    GLfloat range[2] = {0, 0};
    glGetFloatv(GL_SMOOTH_LINE_WIDTH_RANGE, range);
    theRender->setLineSmoothing(1); // asked for, not allowed
    theRender->pushLineWidth(1);
    {
        SCOPED_TRACE("requested only");
        expectSmooth(false);
    }
    theRender->setLineSmoothingAllowed(1);
    theRender->reapplyLineSmoothing();
    {
        SCOPED_TRACE("allowed and requested");
        expectSmooth(true);
    }
    theRender->pushLineWidth(range[1] + 1);
    {
        SCOPED_TRACE("wider than the smooth range");
        expectSmooth(false);
    }
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, range[1] + 1);
    theRender->popLineWidth();
    {
        SCOPED_TRACE("back to a smooth width");
        expectSmooth(true);
    }
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 1);
    theRender->setLineSmoothing(0);
    {
        SCOPED_TRACE("request withdrawn");
        expectSmooth(false);
    }
    theRender->popLineWidth();
    theRender->setLineSmoothingAllowed(0);
}

TEST_F(RE_OGLRenderTest, PickNarrowsTheProjection)
{
    theRender->applyViewport(0, 99, 0, 99);
    theRender->beginPick(nullptr, 64, 40, 40, 10, 10);
    theRender->ortho2D(0, 100, 0, 100);
    float m[16];
    theRender->getMatrixByMode(2, m);
    int hits = theRender->endPick(nullptr);
    EXPECT_EQ(hits, 0);
    // The box covers window pixels 40 to 49 of a 100-pixel viewport: the
    // window x 40 to 50 of ortho2D(0, 100), as a pick matrix gives it.
    // The box is scaled by the viewport's width in pixels, not by the
    // index of its last pixel (99): that would shift every box by up to a
    // pixel and put the box of the last column wholly outside the view,
    // so nothing drawn there could be picked.
    float l = 40.0f, r = 50.0f;
    // glOrtho: m[0] = 2 / (r - l), m[12] = -(r + l) / (r - l)
    EXPECT_NEAR(m[0], 2 / (r - l), 1e-4);
    EXPECT_NEAR(m[12], -(r + l) / (r - l), 1e-4);
    EXPECT_NEAR(m[5], 2 / (r - l), 1e-4);
}

TEST_F(RE_OGLRenderTest, DrawPixelsClipsRowsBelowTheViewport)
{
    std::vector<unsigned char> img(20 * 20 * 4, 255);
    theRender->drawPixels(5, -10, 20, 20, img.data(), 20);
    std::vector<unsigned char> px = readBack();
    EXPECT_EQ(countLit(px), 20 * 10);
    EXPECT_TRUE(lit(px, 5, 0));
    EXPECT_FALSE(lit(px, 5, 10));
}

// Clipping steps over rows and pixels of the draw-pixels format as GL
// reads them: 3 bytes a pixel in RGB, each row starting at the unpack
// alignment (2 since the window was set up). Each image pixel has its own
// red level, so a wrong step shows as the wrong pixel at the viewport edge.
TEST_F(RE_OGLRenderTest, DrawPixelsClipsImagesOfEitherFormat)
{
    GLint align = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    ASSERT_EQ(align, 2);
    const int w = 21, h = 20;
    auto red = [](int col, int row) { return 20 + 8 * row + 3 * col; };
    struct Case {
        const char *name;
        int mode, pixel;
        short x, y;
    };
    const Case cases[] = {
        {"RGBA below", 1, 4, 5, -10},
        {"RGBA left", 1, 4, -3, 50},
        {"RGB below", 2, 3, 5, -10},
        {"RGB left", 2, 3, -3, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t stride = (size_t(w) * size_t(c.pixel) + 1) / 2 * 2;
        std::vector<unsigned char> img(stride * h, 0);
        for (int row = 0; row < h; row++)
            for (int col = 0; col < w; col++) {
                unsigned char *p = img.data() + size_t(row) * stride + size_t(col * c.pixel);
                p[0] = static_cast<unsigned char>(red(col, row));
                p[1] = 255;
                if (c.pixel == 4)
                    p[3] = 255;
            }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        theRender->setDrawPixelsMode(c.mode);
        theRender->drawPixels(c.x, c.y, w, h, img.data(), w);
        theRender->setDrawPixelsMode(1);
        std::vector<unsigned char> px = readBack();
        // Window pixel (x, y) shows image pixel (x - c.x, y - c.y).
        for (int y : {0, 9, 50, 69})
            for (int x : {0, 5, 17}) {
                const int col = x - c.x, row = y - c.y;
                const bool inside = col >= 0 && col < w && row >= 0 && row < h;
                SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
                EXPECT_EQ(int(px[size_t(y * 100 + x) * 3]), inside ? red(col, row) : 0);
                EXPECT_EQ(int(px[size_t(y * 100 + x) * 3 + 1]), inside ? 255 : 0);
            }
    }
}

// An opaque RGBA image whose rows have their own red level and whose columns
// have their own green level: 100 + step * row and 100 + step * column.
std::vector<unsigned char> levelImage(int w, int h, int step)
{
    std::vector<unsigned char> img(size_t(w * h * 4));
    for (int row = 0; row < h; row++)
        for (int col = 0; col < w; col++) {
            unsigned char *p = img.data() + size_t(row * w + col) * 4;
            p[0] = static_cast<unsigned char>(100 + step * row);
            p[1] = static_cast<unsigned char>(100 + step * col);
            p[2] = 0;
            p[3] = 255;
        }
    return img;
}

// A zoomed image cut at the viewport drops whole image rows and columns
// and starts where its first kept one falls. Each image row has its own
// red level, each column its own green level.
//
// A row length of 0 is the image's own width. Taken literally (a GL row
// length of 0, and rows of 0 pixels to step over) a clipped image would
// show its first rows in place of the kept ones, each row sheared by the
// dropped columns; so rows are stepped and read at the width given.
TEST_F(RE_OGLRenderTest, DrawPixelsClipsZoomedImagesByWholePixels)
{
    const int w = 10, h = 10;
    const std::vector<unsigned char> img = levelImage(w, h, 10);
    struct Probe {
        int x, y, row, col; // window pixel and the image pixel it shows (-1: none)
    };
    struct Case {
        const char *name;
        short zoom, x, y, rowLength;
        std::vector<Probe> probes;
    };
    // Zoom 2. Below: from y = -5 the first 3 rows (ceil(5 / 2)) go and the
    // image starts at 0 + (3 - 2.5) * 2 = 1 with row 3. Left likewise.
    // Top: from y = 90 floor(9 / 2) + 1 = 5 rows remain.
    // Row length 0 at zoom 1 from (-3, -4): window (0, 0) shows row 4,
    // column 3, and the kept 7 by 6 pixels end at (6, 5).
    const Case cases[] = {
        {"below", 2, 20, -5, w, {{20, 0, -1, -1}, {20, 1, 3, 0}, {21, 2, 3, 0}, {20, 3, 4, 0},
                                 {20, 14, 9, 0}, {20, 15, -1, -1}}},
        {"left", 2, -5, 20, w, {{0, 20, -1, -1}, {1, 20, 0, 3}, {3, 21, 0, 4}, {14, 20, 0, 9},
                                {15, 20, -1, -1}}},
        {"top", 2, 20, 90, w, {{20, 90, 0, 0}, {20, 99, 4, 0}}},
        {"row length 0", 1, -3, -4, 0, {{0, 0, 4, 3}, {6, 0, 4, 9}, {0, 5, 9, 3}, {6, 5, 9, 9},
                                        {7, 0, -1, -1}, {0, 6, -1, -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        theRender->setPixelZoom(c.zoom);
        glClear(GL_COLOR_BUFFER_BIT);
        theRender->drawPixels(c.x, c.y, w, h, img.data(), c.rowLength);
        std::vector<unsigned char> px = readBack();
        for (const Probe &p : c.probes) {
            SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
            const unsigned char *got = &px[size_t(p.y * 100 + p.x) * 3];
            EXPECT_EQ(int(got[0]), p.row < 0 ? 0 : 100 + 10 * p.row);
            EXPECT_EQ(int(got[1]), p.col < 0 ? 0 : 100 + 10 * p.col);
        }
    }
    theRender->setPixelZoom(1);
    EXPECT_EQ(theRender->getPixelZoom(), 1);
    theRender->setPixelZoom(0);
    EXPECT_EQ(theRender->getPixelZoom(), 1);
}

// An image starting on the viewport's top row (or last column) keeps that
// one row (column), as one a row lower keeps two. Cutting only images
// that start below the top row would leave an image starting on it whole,
// drawn its full height above the viewport over whatever the window shows
// there (another pane), while one row lower it keeps two rows. Viewport 10..89 by 15..84 inside the
// window; each image row has its own red level, each column its own green.
TEST_F(RE_OGLRenderTest, DrawPixelsFromTheViewportsTopRowStaysInside)
{
    const int w = 5, h = 4;
    const std::vector<unsigned char> img = levelImage(w, h, 30);
    struct Probe {
        int x, y, row, col; // window pixel and the image pixel it shows (-1: none)
    };
    struct Case {
        const char *name;
        short zoom, x, y;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"on the top row", 1, 30, 84, {{30, 84, 0, 0}, {34, 84, 0, 4}, {30, 85, -1, -1}, {30, 87, -1, -1}}},
        {"a row lower", 1, 30, 83, {{30, 83, 0, 0}, {30, 84, 1, 0}, {30, 85, -1, -1}}},
        // Zoomed, the one row kept is two pixels tall, as every kept row is.
        {"on the top row, zoom 2", 2, 30, 84, {{30, 84, 0, 0}, {30, 85, 0, 0}, {30, 86, -1, -1}}},
        {"on the last column", 1, 89, 40, {{89, 40, 0, 0}, {89, 43, 3, 0}, {90, 40, -1, -1}, {92, 40, -1, -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        theRender->applyViewport(10, 89, 15, 84);
        theRender->ortho2D(10, 90, 15, 85);
        glClear(GL_COLOR_BUFFER_BIT);
        theRender->setPixelZoom(c.zoom);
        theRender->drawPixels(c.x, c.y, w, h, img.data(), w);
        theRender->setPixelZoom(1);
        std::vector<unsigned char> px = readBack();
        for (const Probe &p : c.probes) {
            SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
            const unsigned char *got = &px[size_t(p.y * 100 + p.x) * 3];
            EXPECT_EQ(int(got[0]), p.row < 0 ? 0 : 100 + 30 * p.row);
            EXPECT_EQ(int(got[1]), p.col < 0 ? 0 : 100 + 30 * p.col);
        }
    }
}

// Angles in tenths of a degree, counter-clockwise from the positive x
// axis: a pie from a2 to a1. A span beyond a full turn is brought back by
// whole turns (7300 tenths draw 100).
TEST_F(RE_OGLRenderTest, PiesRunCounterClockwiseFromTheSecondAngle)
{
    struct Probe {
        int x, y, lit;
    };
    struct Case {
        const char *name;
        short a1, a2;
        std::vector<Probe> probes;
    };
    // Centre (50, 50), radius 40.
    const Case cases[] = {
        {"first quadrant", 900, 0, {{70, 70, 1}, {30, 70, 0}, {70, 30, 0}, {30, 30, 0}}},
        {"second quadrant", 1800, 900, {{30, 70, 1}, {70, 70, 0}, {30, 30, 0}}},
        // 10 degrees above the x axis: (85, 53) lies at about 4.9 degrees,
        // (85, 60) at about 16 degrees.
        {"span of 7300 tenths", 7300, 0, {{85, 53, 1}, {85, 60, 0}, {70, 70, 0}}},
    };
    theRender->setColor(UT_Color(UT_Color::RGB, 1, 1, 1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        theRender->pie(50, 50, 40, c.a1, c.a2);
        std::vector<unsigned char> px = readBack();
        for (const Probe &p : c.probes) {
            SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
            EXPECT_EQ(lit(px, p.x, p.y), p.lit);
        }
    }
}

// Circles and arcs are outlines of radius r only: their points at 45
// degrees, r = 40 from (50, 50), lie at (50 +- 28.3, 50 +- 28.3); the
// inside stays dark. A quarter arc with a1 = 900, a2 = 0 runs from the
// positive x axis to the positive y axis: only its first-quadrant point.
TEST_F(RE_OGLRenderTest, CirclesAndArcsAreOutlinesAtTheirRadius)
{
    // Any lit pixel within one pixel of (x, y).
    auto near = [](const std::vector<unsigned char> &px, int x, int y) {
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                if (lit(px, x + dx, y + dy))
                    return 1;
        return 0;
    };
    struct Case {
        const char *name;
        bool arc;
        int q1, q2, q3, q4; // lit near the 45, 135, 225 and 315 degree points
    };
    const Case cases[] = {
        {"circle", false, 1, 1, 1, 1},
        {"quarter arc", true, 1, 0, 0, 0},
    };
    theRender->setColor(UT_Color(UT_Color::RGB, 1, 1, 1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        if (c.arc)
            theRender->arc(50, 50, 40, 900, 0);
        else
            theRender->circle(50, 50, 40);
        std::vector<unsigned char> px = readBack();
        EXPECT_EQ(near(px, 78, 78), c.q1);
        EXPECT_EQ(near(px, 21, 78), c.q2);
        EXPECT_EQ(near(px, 21, 21), c.q3);
        EXPECT_EQ(near(px, 78, 21), c.q4);
        EXPECT_EQ(near(px, 50, 50) + near(px, 65, 65) + near(px, 35, 35), 0);
    }
}

TEST_F(RE_OGLRenderTest, ImageScaledFitsPansAndZoomsIntoItsRectangle)
{
    // A 4 by 2 image, blue-green-red bytes, each pixel its own red level:
    // 40 + 40 * column + 20 * row.
    auto image = [] {
        std::vector<unsigned char> bgr;
        for (int row = 0; row < 2; row++)
            for (int col = 0; col < 4; col++) {
                bgr.push_back(0);
                bgr.push_back(0);
                bgr.push_back(static_cast<unsigned char>(40 + 40 * col + 20 * row));
            }
        return bgr;
    };
    auto red = [](int col, int row) { return 40 + 40 * col + 20 * row; };
    struct Probe {
        int x, y, red; // window pixel, the red expected (0: nothing drawn)
    };
    struct Case {
        const char *name;
        float panX, panY, zoom;
        std::vector<Probe> probes;
    };
    // The destination is 40 by 20 pixels at (10, 20): the base zoom is 10
    // pixels per image pixel each way.
    const Case cases[] = {
        {"fit", 0, 0, 1,
         {{15, 25, red(0, 0)}, {45, 25, red(3, 0)}, {15, 35, red(0, 1)}, {45, 35, red(3, 1)},
          {5, 25, 0}, {55, 25, 0}, {15, 45, 0}}},
        // The corner at half the width: two columns fit, the rest dropped;
        // at half the height one row.
        {"pan x", 0.5f, 0, 1, {{25, 25, 0}, {35, 25, red(0, 0)}, {45, 35, red(1, 1)}, {55, 25, 0}}},
        {"pan y", 0, 0.5f, 1, {{15, 25, 0}, {15, 35, red(0, 0)}, {45, 35, red(3, 0)}, {15, 45, 0}}},
        // Twice as large (20 pixels an image pixel): half a column and half
        // a row lie before the rectangle, so the first column and row are
        // skipped and the two columns of the second row that fit start at
        // the corner.
        {"zoom", 0, 0, 2, {{15, 25, red(1, 1)}, {45, 35, red(2, 1)}, {55, 25, 0}, {15, 45, 0}}},
        // Three quarters of the width to the left: three columns lie before
        // the rectangle and are skipped, the last one shows at its left
        // edge; its count of 1 rounds up to 2, the second one a copy.
        {"one column left", -0.75f, 0, 1,
         {{15, 25, red(3, 0)}, {15, 35, red(3, 1)}, {25, 25, red(3, 0)}, {35, 25, 0}, {5, 25, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        std::vector<unsigned char> bgr = image();
        theRender->drawImageScaled(10, 20, 40, 20, 4, 2, bgr.data(), c.panX, c.panY, c.zoom,
                                   c.zoom);
        std::vector<unsigned char> px = readBack();
        for (const Probe &p : c.probes) {
            SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
            EXPECT_NEAR(int(px[size_t(p.y * 100 + p.x) * 3]), p.red, 1);
        }
        if (c.zoom == 2) {
            // The kept columns were moved to the start of every row.
            EXPECT_EQ(int(bgr[2]), red(1, 0));
            EXPECT_EQ(int(bgr[5]), red(2, 0));
        }
    }
    // An odd width with nothing skipped: 3 columns fit, and the even count
    // is kept by rounding down to 2. Rounding up to 4 would read a fourth
    // pixel from every row at a row length of 3, which on the last row lies
    // past the end of the caller's image (and draws past the rectangle).
    {
        std::vector<unsigned char> odd;
        for (int row = 0; row < 2; row++)
            for (int col = 0; col < 3; col++) {
                odd.push_back(0);
                odd.push_back(0);
                odd.push_back(static_cast<unsigned char>(red(col, row)));
            }
        glClear(GL_COLOR_BUFFER_BIT);
        // 30 by 20 at (10, 20): 10 pixels an image pixel each way.
        theRender->drawImageScaled(10, 20, 30, 20, 3, 2, odd.data(), 0, 0, 1, 1);
        std::vector<unsigned char> px = readBack();
        const Probe probes[] = {{15, 25, red(0, 0)}, {25, 35, red(1, 1)}, {35, 25, 0},
                                {35, 35, 0},         {45, 25, 0}};
        for (const Probe &p : probes) {
            SCOPED_TRACE(testing::Message() << "odd width at " << p.x << "," << p.y);
            EXPECT_NEAR(int(px[size_t(p.y * 100 + p.x) * 3]), p.red, 1);
        }
    }
    // Pans and zooms from a movie's settings that place the image nowhere
    // (not numbers, infinite, or far beyond the rectangle) draw nothing and
    // leave the caller's buffer as it was, whatever counts they imply.
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        struct Far {
            const char *name;
            float panX, panY, zoomX, zoomY;
        };
        const Far far[] = {
            {"pan not a number", nan, 0, 1, 1},  {"zoom not a number", 0, 0, nan, 1},
            {"infinite zoom", 0, 0, inf, 1},     {"far left", -1e30f, 0, 1, 1},
            {"far below", 0, -3e9f, 1, 1},       {"far right", 1e30f, 0, 1, 1},
            {"zero zoom", 0, 0, 0, 1},           {"negative zoom", 0, 0, 1, -2},
        };
        for (const Far &c : far) {
            SCOPED_TRACE(c.name);
            glClear(GL_COLOR_BUFFER_BIT);
            std::vector<unsigned char> bgr = image();
            theRender->drawImageScaled(10, 20, 40, 20, 4, 2, bgr.data(), c.panX, c.panY, c.zoomX,
                                       c.zoomY);
            EXPECT_TRUE(bgr == image());
            const std::vector<unsigned char> px = readBack();
            EXPECT_EQ(std::count(px.begin(), px.end(), 0), std::ptrdiff_t(px.size()));
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
    }
    // The zoom is reset to 1: an image drawn next is clipped at zoom 1
    // (10 rows of 20 below the viewport dropped, 10 drawn from y = 0).
    theRender->setPixelZoom(2);
    std::vector<unsigned char> bgr = image();
    theRender->drawImageScaled(10, 20, 40, 20, 4, 2, bgr.data(), 0, 0, 1, 1);
    EXPECT_EQ(theRender->getPixelZoom(), 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<unsigned char> img(20 * 20 * 4, 255);
    theRender->drawPixels(5, -10, 20, 20, img.data(), 20);
    std::vector<unsigned char> px = readBack();
    EXPECT_TRUE(lit(px, 5, 0));
    EXPECT_TRUE(lit(px, 5, 9));
    EXPECT_FALSE(lit(px, 5, 10));
}

TEST_F(RE_OGLRenderTest, ScreenshotArtifact)
{
    theRender->setColor(UT_Color(UT_Color::RGB, 1, 0.5f, 0));
    theRender->fillRect(0, 0, 9, 9);
    theRender->setColor(UT_Color(UT_Color::RGB, 0, 1, 0));
    theRender->disk(70, 70, 20);
    theRender->setColor(UT_Color(UT_Color::RGB, 1, 1, 1));
    theRender->arc(70, 70, 25, 900, 0);
    std::vector<unsigned char> px = readBack();
    // PNG rows go top first.
    std::vector<unsigned char> top(px.size());
    for (int y = 0; y < 100; y++)
        std::copy(px.begin() + (99 - y) * 300, px.begin() + (100 - y) * 300,
                  top.begin() + y * 300);
    std::string path = kvtest::buildDir() + "/render_window.png";
    EXPECT_TRUE(kvtest::writePng(path, 100, 100, top));
    EXPECT_TRUE(lit(px, 70, 70) == 0); // green: red channel off
    EXPECT_GT(px[size_t(70 * 100 + 70) * 3 + 1], 200);
}

// The set-up after a window opens: normalising on, scissoring and blending
// off, both matrices identity with modelview current, pixel rows aligned
// to 2 both ways; the shade model is not part of it and stays as GL has
// it (smooth), so colours given per vertex still blend.
TEST_F(RE_OGLRenderTest, ContextSetUpLeavesTheShadeModelAlone)
{
    glShadeModel(GL_SMOOTH);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    theRender->initContextState();
    EXPECT_EQ(theRender->isSmoothShading(), 1);
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(theRender->getMatrixMode(), 1);
    GLint pack = 0, unpack = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    EXPECT_EQ(pack, 2);
    EXPECT_EQ(unpack, 2);
    float m[16];
    theRender->getMatrixByMode(2, m);
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[12], 0.0f);
}

TEST_F(RE_OGLRenderTest, NoContextGivesNoError)
{
    theRender->setContext(nullptr);
    EXPECT_EQ(theRender->getGLError(), 0);
    EXPECT_EQ(theRender->getBufferMode(), 0);
}

TEST(RE_PixelsPerUnitTest, ScaleAndPhysicalSize)
{
    // 1024 pixels over 271 mm is 96 pixels per inch.
    EXPECT_EQ(REcomputePixelsPerUnit(1024, 768, 271, 203, 1.0), 67);
    EXPECT_EQ(REcomputePixelsPerUnit(1024, 768, 271, 203, 1.5), 100);
    // The answer is kept in 16 bits: a scale past it answers the largest
    // value those hold, never a wrapped (negative) or undefined one.
    const struct {
        double scale;
        int ppu;
    } cases[] = {{487.0, 32726}, {488.0, 32767}, {1e12, 32767}, {HUGE_VAL, 32767}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(REcomputePixelsPerUnit(1024, 768, 271, 203, c.scale), c.ppu);
    }
}

} // namespace
