// Unit circles, half circles and discs: what reaches GL (read back through
// GL's feedback mode) and the display list made once per shape.
#include "gr/GR_Install.h"
#include "gr/GR_Render.h"
#include "gr/GR_UnitCircle.h"
#include "tests/render/RE_TestContext.h"
#include "util/UT_Env.h"

#include <array>
#include <cmath>
#include <functional>

namespace {

class GR_UnitCircleTest : public kvtest::RenderContextTest {
protected:
    void SetUp() override
    {
        kvtest::RenderContextTest::SetUp();
        if (IsSkipped())
            return;
        GRresetUnitCircleLists();
        theRender->ortho(-2, 2, -2, 2, -2, 2);
    }

    struct Fed {
        int segments = 0;        // line segments
        int polygons = 0;        // polygons
        int polygonVertices = 0; // vertices of the last polygon
        std::vector<float> xy;   // window x, y of every vertex in order
    };
    // Runs draw in feedback mode and reads what GL drew.
    static Fed feedback(const std::function<void()> &draw)
    {
        std::vector<float> buf(100000);
        glFeedbackBuffer(GLsizei(buf.size()), GL_3D, buf.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        const int n = glRenderMode(GL_RENDER);
        Fed f;
        for (int i = 0; i < n;) {
            const int token = int(buf[size_t(i++)]);
            if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                f.segments++;
                for (int v = 0; v < 2; v++, i += 3) {
                    f.xy.push_back(buf[size_t(i)]);
                    f.xy.push_back(buf[size_t(i + 1)]);
                }
            } else if (token == GL_POLYGON_TOKEN) {
                const int count = int(buf[size_t(i++)]);
                f.polygons++;
                f.polygonVertices = count;
                i += 3 * count;
            } else {
                break;
            }
        }
        return f;
    }
};

TEST_F(GR_UnitCircleTest, PointCountsFollowTheLevelOfDetail)
{
    struct Case {
        float lod;
        int points;
    };
    const Case cases[] = {{0.5f, 10}, {2.7f, 30}, {5.99f, 60}, {6.0f, 120},
                          {40.0f, 120}, {-1.0f, 10}, {1.0f, 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lod);
        EXPECT_EQ(GRcirclePointCount(c.lod), c.points);
        // A closed outline: as many segments as points.
        Fed outline = feedback([&] { GRdrawCircleXY(theRender, c.lod); });
        EXPECT_EQ(outline.segments, c.points);
        Fed front = feedback([&] { GRdrawDiscXY(theRender, c.lod); });
        // One polygon of n points, or (as Mesa reports it) its n - 2
        // fan triangles.
        const int points = front.polygons == 1 ? front.polygonVertices
                                               : front.polygons + 2;
        EXPECT_EQ(points, c.points);
    }
}

TEST_F(GR_UnitCircleTest, HalfCircleRunsFromZeroToPi)
{
    Fed half = feedback([&] { GRdrawHalfCircleXY(theRender, 0.5f); });
    // Nine arcs and the closing diameter.
    ASSERT_EQ(half.segments, 10);
    // Window x = (x + 2) / 4 x 100: (1, 0) at (75, 50), (-1, 0) at (25, 50).
    EXPECT_NEAR(half.xy[0], 75.0f, 0.01f);
    EXPECT_NEAR(half.xy[1], 50.0f, 0.01f);
    const size_t lastStart = size_t(8 * 4);
    EXPECT_NEAR(half.xy[lastStart + 2], 25.0f, 0.01f);
    EXPECT_NEAR(half.xy[lastStart + 3], 50.0f, 0.01f);
    // The full circle's last point is at 324 degrees.
    Fed full = feedback([&] { GRdrawCircleXY(theRender, 0.5f); });
    ASSERT_EQ(full.segments, 10);
    const float a = 324.0f * float(M_PI) / 180.0f;
    EXPECT_NEAR(full.xy[9 * 4], (std::cos(a) + 2) / 4 * 100, 0.01f);
    EXPECT_NEAR(full.xy[9 * 4 + 1], (std::sin(a) + 2) / 4 * 100, 0.01f);
}

// Every named shape puts its points in its own plane: point k at angle t
// is (cos t, sin t, 0) in XY, (0, sin t, cos t) in YZ and (sin t, 0, cos t)
// in ZX, t stepping by 2 pi / n round a full circle and pi / (n - 1) over a
// half one; a disc gives every vertex the plane's normal. The points are
// read back from GL as window x, y and depth and turned into model space
// (x = w / 25 - 2 and z = 2 - 4 depth under this ortho view), so a swapped
// axis or a sine for a cosine shows. A disc's normal is GL's current one
// after the immediate drawing.
TEST_F(GR_UnitCircleTest, ShapesLieInTheirPlanesWithThePlaneNormal)
{
    typedef void (*Draw)(GR_Render *, float);
    struct Case {
        const char *name;
        Draw draw;
        int plane, half, filled;
    } cases[] = {
        {"CircleXY", GRdrawCircleXY, 0, 0, 0},
        {"CircleYZ", GRdrawCircleYZ, 1, 0, 0},
        {"CircleZX", GRdrawCircleZX, 2, 0, 0},
        {"HalfCircleXY", GRdrawHalfCircleXY, 0, 1, 0},
        {"HalfCircleYZ", GRdrawHalfCircleYZ, 1, 1, 0},
        {"HalfCircleZX", GRdrawHalfCircleZX, 2, 1, 0},
        {"DiscXY", GRdrawDiscXY, 0, 0, 1},
        {"DiscYZ", GRdrawDiscYZ, 1, 0, 1},
        {"DiscZX", GRdrawDiscZX, 2, 0, 1},
    };
    const float normals[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    GR_Render calls(theRender);
    theRender->setDisplayListsOff(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = 10;
        const double step = c.half ? M_PI / (n - 1) : 2 * M_PI / n;
        if (c.filled) {
            glNormal3f(0.3f, 0.3f, 0.3f);
            c.draw(&calls, 0.5f);
            float now[4] = {};
            glGetFloatv(GL_CURRENT_NORMAL, now);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(now[k], normals[c.plane][k], 1e-6);
            continue;
        }
        std::vector<float> buf(4096);
        glFeedbackBuffer(GLsizei(buf.size()), GL_3D, buf.data());
        glRenderMode(GL_FEEDBACK);
        c.draw(&calls, 0.5f);
        const int used = glRenderMode(GL_RENDER);
        // The first vertex of each segment, in model space.
        std::vector<std::array<double, 3>> points;
        for (int i = 0; i < used;) {
            const int token = int(buf[size_t(i++)]);
            if (token != GL_LINE_TOKEN && token != GL_LINE_RESET_TOKEN)
                break;
            points.push_back({buf[size_t(i)] / 25.0 - 2,
                              buf[size_t(i + 1)] / 25.0 - 2,
                              2 - 4.0 * buf[size_t(i + 2)]});
            i += 6;
        }
        ASSERT_EQ(points.size(), size_t(n));
        for (int k = 0; k < n; k++) {
            SCOPED_TRACE(k);
            const double t = k * step, co = std::cos(t), si = std::sin(t);
            const double want[3][3] = {
                {co, si, 0}, {0, si, co}, {si, 0, co}};
            for (int a = 0; a < 3; a++)
                EXPECT_NEAR(points[size_t(k)][size_t(a)], want[c.plane][a],
                            1e-3);
        }
    }
    theRender->setDisplayListsOff(0);
}

TEST_F(GR_UnitCircleTest, EachShapeIsCompiledOnce)
{
    GRdrawCircleXY(theRender, 0.5f);
    EXPECT_EQ(GRgetUnitCircleListCount(), 1);
    GRdrawCircleXY(theRender, 0.7f); // the same level index
    EXPECT_EQ(GRgetUnitCircleListCount(), 1);
    GRdrawCircleXY(theRender, 2.5f);
    GRdrawCircleYZ(theRender, 0.5f);
    GRdrawHalfCircleXY(theRender, 0.5f);
    GRdrawDiscXY(theRender, 0.5f);
    EXPECT_EQ(GRgetUnitCircleListCount(), 5);
    // Inside another list the vertices go into that list.
    const unsigned outer = theRender->newList();
    GRdrawDiscZX(theRender, 0.5f);
    theRender->endList();
    EXPECT_EQ(GRgetUnitCircleListCount(), 5);
    Fed called = feedback([&] { theRender->callList(outer); });
    const int points = called.polygons == 1 ? called.polygonVertices
                                            : called.polygons + 2;
    EXPECT_EQ(points, 10);
    theRender->deleteList(outer);
    // A drawn list draws what the immediate shape does.
    Fed listed = feedback([&] { GRdrawCircleXY(theRender, 2.5f); });
    EXPECT_EQ(listed.segments, 30);
}

// With the render's display lists off every shape is drawn immediately,
// no list is made, and colours are de-duplicated as while compiling.
TEST_F(GR_UnitCircleTest, ListsOffDrawsImmediately)
{
    GR_Render calls(theRender);
    EXPECT_EQ(calls.skipRepeatedColors(), 0);
    theRender->setDisplayListsOff(1);
    EXPECT_EQ(calls.skipRepeatedColors(), 1);
    for (int i = 0; i < 2; i++) {
        Fed drawn = feedback([&] { GRdrawCircleXY(theRender, 2.5f); });
        EXPECT_EQ(drawn.segments, 30);
    }
    EXPECT_EQ(GRgetUnitCircleListCount(), 0);
    theRender->setDisplayListsOff(0);
    GRdrawCircleXY(theRender, 2.5f);
    EXPECT_EQ(GRgetUnitCircleListCount(), 1);
}

// A render made while KELVO_DISPLAYLIST_OFF is set has its lists off.
class GR_UnitCircleListsOffTest : public kvtest::RenderContextTest {
protected:
    static void SetUpTestSuite()
    {
        UTsetEnv("KELVO_DISPLAYLIST_OFF", "1");
        openWindow(100);
        UTunsetEnv("KELVO_DISPLAYLIST_OFF");
    }
};

TEST_F(GR_UnitCircleListsOffTest, TheEnvironmentSwitchesListsOff)
{
    GRresetUnitCircleLists();
    EXPECT_EQ(theRender->areDisplayListsOff(), 1);
    GRdrawDiscYZ(theRender, 0.5f);
    EXPECT_EQ(GRgetUnitCircleListCount(), 0);
}

TEST_F(GR_UnitCircleTest, TransformsArePushedForTheCaller)
{
    GLint before = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &before);
    GRapplyTransform(theRender, 1, 0, 0, 0, 0, float(M_PI / 2), 0.5f, 0.5f,
                     0.5f, 1);
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, before + 2);
    // The unit x point: scaled to 0.5, turned 90 degrees about z to
    // (0, 0.5), moved to (1, 0.5): window (75, 62.5).
    std::vector<float> buf(16);
    glFeedbackBuffer(16, GL_3D, buf.data());
    glRenderMode(GL_FEEDBACK);
    glBegin(GL_POINTS);
    glVertex3f(1, 0, 0);
    glEnd();
    ASSERT_GT(glRenderMode(GL_RENDER), 0);
    EXPECT_NEAR(buf[1], 75.0f, 0.01f);
    EXPECT_NEAR(buf[2], 62.5f, 0.01f);
    theRender->popMatrix(0);
    theRender->popMatrix(0);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, before);
}

// The rotations are multiplied on the right about X, then Y, then Z, so a
// vertex turns about Z first: p' = T + Rx(rx) Ry(ry) Rz(rz) S p, with the
// right-handed rotation matrices written out here. Three unequal angles
// make every other order give other points.
TEST_F(GR_UnitCircleTest, TransformTurnsAboutZThenYThenX)
{
    const double rx = 0.3, ry = 0.5, rz = 0.7;
    const double tr[3] = {0.1, 0.2, 0.3}, sc[3] = {0.5, 0.75, 1.0};
    typedef std::array<double, 3> V;
    auto aboutX = [](double a, V v) {
        return V{v[0], std::cos(a) * v[1] - std::sin(a) * v[2],
                 std::sin(a) * v[1] + std::cos(a) * v[2]};
    };
    auto aboutY = [](double a, V v) {
        return V{std::cos(a) * v[0] + std::sin(a) * v[2], v[1],
                 -std::sin(a) * v[0] + std::cos(a) * v[2]};
    };
    auto aboutZ = [](double a, V v) {
        return V{std::cos(a) * v[0] - std::sin(a) * v[1],
                 std::sin(a) * v[0] + std::cos(a) * v[1], v[2]};
    };
    GRapplyTransform(theRender, float(tr[0]), float(tr[1]), float(tr[2]),
                     float(rx), float(ry), float(rz), float(sc[0]),
                     float(sc[1]), float(sc[2]), 0);
    const V inputs[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const V &in : inputs) {
        SCOPED_TRACE(in[0] + 2 * in[1] + 4 * in[2]);
        V p{in[0] * sc[0], in[1] * sc[1], in[2] * sc[2]};
        p = aboutX(rx, aboutY(ry, aboutZ(rz, p)));
        std::vector<float> buf(16);
        glFeedbackBuffer(16, GL_3D, buf.data());
        glRenderMode(GL_FEEDBACK);
        glBegin(GL_POINTS);
        glVertex3f(float(in[0]), float(in[1]), float(in[2]));
        glEnd();
        ASSERT_GT(glRenderMode(GL_RENDER), 0);
        // Window x, y and depth back to model space under this ortho view.
        EXPECT_NEAR(buf[1] / 25.0 - 2, p[0] + tr[0], 1e-4);
        EXPECT_NEAR(buf[2] / 25.0 - 2, p[1] + tr[1], 1e-4);
        EXPECT_NEAR(2 - 4.0 * buf[3], p[2] + tr[2], 1e-4);
    }
    theRender->popMatrix(0);
}

} // namespace
