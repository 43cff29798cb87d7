// The tick of the check and radio looks: one display list of the concave
// tick in the unit square, placed and sized by the matrices at each draw.
#include "tests/render/RE_TestContext.h"
#include "ui/UI_CheckLooks.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The tick's outline in the unit square, in drawing order.
const float theTick[11][2] = {{0, 0.5f},    {0.2f, 0.4f}, {0.3f, 0.2f},
                              {0.35f, 0},   {0.55f, 0.5f}, {0.8f, 0.8f},
                              {1, 1},       {0.75f, 0.9f}, {0.5f, 0.75f},
                              {0.35f, 0.5f}, {0.2f, 0.7f}};

// Even-odd inside test and distance to the outline of the tick placed at
// (x, y) with the given size.
bool insideTick(float px, float py, float x, float y, float size)
{
    bool in = false;
    for (int i = 0, j = 10; i < 11; j = i++)
    {
        float xi = x + theTick[i][0] * size, yi = y + theTick[i][1] * size;
        float xj = x + theTick[j][0] * size, yj = y + theTick[j][1] * size;
        if ((yi > py) != (yj > py) &&
            px < (xj - xi) * (py - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

float outlineDistance(float px, float py, float x, float y, float size)
{
    float best = 1e30f;
    for (int i = 0, j = 10; i < 11; j = i++)
    {
        float ax = x + theTick[j][0] * size, ay = y + theTick[j][1] * size;
        float bx = x + theTick[i][0] * size, by = y + theTick[i][1] * size;
        float ex = bx - ax, ey = by - ay;
        float t = ((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey);
        t = std::max(0.0f, std::min(1.0f, t));
        best = std::min(best, std::hypot(px - ax - t * ex, py - ay - t * ey));
    }
    return best;
}

class UI_CheckMarkTest : public kvtest::RenderContextTest
{
protected:
    // Every pixel of the 100 x 100 window farther than 1.5 pixels from the
    // tick's outline is white inside the tick and black outside.
    void expectTickAt(float x, float y, float size)
    {
        std::vector<unsigned char> buf(100 * 100 * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 100, 100, GL_RGBA, GL_UNSIGNED_BYTE, buf.data());
        int wrong = 0, inside = 0;
        for (int py = 0; py < 100; py++)
            for (int px = 0; px < 100; px++)
            {
                float cx = px + 0.5f, cy = py + 0.5f;
                if (outlineDistance(cx, cy, x, y, size) < 1.5f)
                    continue;
                bool in = insideTick(cx, cy, x, y, size);
                inside += in;
                int v = buf[size_t(py * 100 + px) * 4];
                if (in ? v < 250 : v > 5)
                    wrong++;
            }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(wrong, 0) << "tick at " << x << ", " << y << " size " << size;
    }
};

} // namespace

TEST_F(UI_CheckMarkTest, OneListDrawnWhereAndAsLargeAsAsked)
{
    UI_CheckMark &mark = UI_CheckMark::getInstance();
    GLfloat before[16], after[16];
    struct Case
    {
        float x, y, size;
    } cases[] = {{10, 10, 60}, {50, 20, 30}, {5, 60, 35}};
    unsigned list = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.size);
        glClear(GL_COLOR_BUFFER_BIT);
        theRender->setColorRGB(1, 1, 1, 1);
        glGetFloatv(GL_MODELVIEW_MATRIX, before);
        mark.draw(theRender, c.x, c.y, c.size);
        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        // The list is made at the first draw and serves every later one.
        ASSERT_TRUE(mark.isBuilt());
        EXPECT_NE(mark.getList(), 0u);
        if (!list)
            list = mark.getList();
        EXPECT_EQ(mark.getList(), list);
        EXPECT_TRUE(std::equal(before, before + 16, after)) << "matrices kept";
        expectTickAt(c.x, c.y, c.size);
    }
}
