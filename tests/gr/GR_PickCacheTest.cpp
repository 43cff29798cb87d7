// Culling of the pick drawing: while the render picks, the drawing layer
// leaves out what lies outside the narrowed view volume, with or without
// the tree of primitive bounds. The hit records must be word for word
// those of the same pick drawing sent whole to GL's selection (the
// reference runs the same drawing with the render not flagged as picking,
// under the projection matrix the pick loaded).
#include "gr/GR_PickCache.h"
#include "tests/gr/GR_DrawFixture.h"

#include <cmath>

namespace {

const int thePickWords = 4096;

class GR_PickCacheTest : public grtest::DrawTest {
protected:
    void SetUp() override
    {
        grtest::DrawTest::SetUp();
        if (IsSkipped())
            return;
        dopt.wordA = 3;
        dopt.pickMask = GR_PICK_PRIMS;
    }

    // An n × n grid of triangle pairs over [0, size]² at z = 0, each
    // triangle with its own points (so that edges name distinct points).
    void grid(int n, float size)
    {
        const float step = size / float(n);
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++) {
                const float x = c * step, y = r * step;
                polygon(gdp, {x, y, x + step, y, x + step, y + step});
                polygon(gdp, {x, y, x + step, y + step, x, y + step});
            }
    }

    // The camera: 0 the fixture's 2D projection over the pane, 1 a
    // perspective camera above the grid tilted so that part of the grid
    // lies behind the eye.
    void camera(int kind)
    {
        if (kind == 0) {
            theRender->ortho2D(0, 100, 0, 100);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            return;
        }
        theRender->frustum(-1, 1, -1, 1, 1, 500);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(-60, 1, 0, 0);
        glTranslatef(-50, -20, -30);
    }

    // The records of one pick of box (x, y, size) drawn by the layer.
    std::vector<unsigned> culledPick(int kind, int x, int y, int size, int shaded,
                                     GR_PickCache *cache)
    {
        theRender->applyViewport(0, 99, 0, 99);
        theRender->beginPick(nullptr, thePickWords, short(x), short(y), short(size),
                             short(size));
        camera(kind);
        dr.pick(&gdp, theRender, 1.0f, &dopt, shaded, cache);
        std::vector<unsigned> out(thePickWords);
        const int hits = theRender->endPickRecords(out.data(), thePickWords);
        return records(out, hits);
    }

    // The same pick drawing sent whole to GL's selection.
    std::vector<unsigned> wholePick(int kind, int x, int y, int size, int shaded)
    {
        theRender->applyViewport(0, 99, 0, 99);
        theRender->beginPick(nullptr, 1, short(x), short(y), short(size), short(size));
        camera(kind);
        float projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        theRender->endPickRecords(nullptr, 0);
        std::vector<GLuint> buffer(thePickWords);
        glSelectBuffer(thePickWords, buffer.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        EXPECT_FALSE(GRpickCulls(theRender));
        dr.pick(&gdp, theRender, 1.0f, &dopt, shaded, nullptr);
        const int hits = glRenderMode(GL_RENDER);
        return records(std::vector<unsigned>(buffer.begin(), buffer.end()), hits);
    }

    static std::vector<unsigned> records(const std::vector<unsigned> &buffer, int hits)
    {
        EXPECT_GE(hits, 0) << "selection buffer overflow";
        std::vector<unsigned> out;
        size_t at = 0;
        for (int h = 0; h < hits; h++) {
            const size_t words = 3 + buffer[at];
            out.insert(out.end(), buffer.begin() + long(at), buffer.begin() + long(at + words));
            at += words;
        }
        return out;
    }

    GU_Detail gdp;
    GR_DetailRender dr;
};

TEST_F(GR_PickCacheTest, CulledPicksKeepEveryHitRecord)
{
    grid(24, 100);
    struct Case {
        const char *what;
        int camera, x, y, size;
        unsigned mask;
    } cases[] = {
        {"one triangle inside", 0, 10, 10, 1, GR_PICK_PRIMS},
        {"a box over a grid corner", 0, 24, 24, 4, GR_PICK_PRIMS},
        {"the largest box", 0, 50, 50, 14, GR_PICK_PRIMS},
        {"edges along cell borders", 0, 37, 37, 3, GR_PICK_EDGES},
        {"points and faces", 0, 62, 41, 7, GR_PICK_POINTS | GR_PICK_FACES},
        {"beside the grid", 0, 99, 99, 1, GR_PICK_PRIMS},
        {"perspective, near the eye", 1, 50, 10, 7, GR_PICK_PRIMS},
        {"perspective, far away", 1, 50, 55, 5, GR_PICK_PRIMS | GR_PICK_EDGES},
        {"perspective, box at the pane's edge", 1, 0, 0, 13, GR_PICK_PRIMS},
    };
    dopt.setDecoration(GR_A_POINT_MARKERS, 2);
    GR_PickCache cache;
    for (const Case &c : cases) {
        dopt.pickMask = c.mask;
        for (int shaded = 0; shaded < 2; shaded++) {
            SCOPED_TRACE(std::string(c.what) + (shaded ? ", shaded" : ", wireframe"));
            const std::vector<unsigned> want = wholePick(c.camera, c.x, c.y, c.size, shaded);
            EXPECT_EQ(culledPick(c.camera, c.x, c.y, c.size, shaded, nullptr), want);
            EXPECT_EQ(culledPick(c.camera, c.x, c.y, c.size, shaded, &cache), want);
            if (std::string(c.what) != "beside the grid") {
                EXPECT_FALSE(want.empty()) << "the case should hit something";
            }
        }
    }
    // One tree served every pick of the unchanged detail.
    EXPECT_EQ(cache.buildCount(), 1);
    expectBalanced();
}

TEST_F(GR_PickCacheTest, TheTreeFollowsTheDetail)
{
    grid(4, 100);
    GR_PickCache cache;
    // A pick where the grid has nothing yet (x beyond 100 after the move).
    auto pickAt = [&](int x) { return culledPick(0, x, 50, 3, 1, &cache); };
    EXPECT_FALSE(pickAt(40).empty());
    EXPECT_EQ(cache.buildCount(), 1);
    // Moving every point right by 50 without telling the cache: the
    // owner's invalidate is what makes the tree follow.
    for (unsigned i = 0; i < gdp.numPoints(); i++) {
        UT_Vector4 p = gdp.point(i)->getPos();
        p.x() += 50;
        gdp.point(i)->setPos(p);
    }
    cache.invalidate();
    EXPECT_EQ(pickAt(20), std::vector<unsigned>());
    EXPECT_EQ(pickAt(95), wholePick(0, 95, 50, 3, 1));
    EXPECT_EQ(cache.buildCount(), 2);
    // A new primitive changes the counts: rebuilt without being told.
    polygon(gdp, {10, 45, 14, 45, 14, 55});
    EXPECT_EQ(pickAt(11), wholePick(0, 11, 50, 3, 1));
    EXPECT_FALSE(pickAt(11).empty());
    EXPECT_EQ(cache.buildCount(), 3);
}

TEST_F(GR_PickCacheTest, ThinningAndNormalLinesTurnCullingOff)
{
    // Both draw what the vertex bounds do not cover or count what is left
    // out: the records must still be GL's.
    grid(8, 100);
    GR_PickCache cache;
    struct Case {
        const char *what;
        unsigned stride, count;
        int normals;
    } cases[] = {
        {"every second primitive", 2, 1, 0},
        {"normal lines picked", 1, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dopt.cullStride = c.stride;
        dopt.cullCount = c.count;
        dopt.pickMask = GR_PICK_PRIMS | GR_PICK_PRIM_NORMALS;
        dopt.normalScale = 30.0f;
        dopt.setDecoration(GR_A_PRIM_NORMALS, c.normals);
        for (int x : {3, 30, 77})
            EXPECT_EQ(culledPick(0, x, 60, 5, 1, &cache), wholePick(0, x, 60, 5, 1));
    }
}

TEST_F(GR_PickCacheTest, VolumePlanesClassifyPointsAndBoxes)
{
    // The volume of glOrtho(-1, 1, -1, 1, -1, 1) is the unit cube.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GR_PickVolume v(identity);
    struct Case {
        float x, y, z;
        unsigned code;
    } points[] = {
        {0, 0, 0, 0},       {1, 1, 1, 0},        {1.01f, 0, 0, 0x2},
        {-2, 0, 0, 0x1},    {0, 3, -3, 0x8 | 0x10}, {0, 0, 1.00001f, 0},
    };
    for (const Case &c : points) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        EXPECT_EQ(v.outcode(c.x, c.y, c.z), c.code);
    }
    const float lo[3] = {0.5f, 0.5f, 0.5f}, hi[3] = {2, 2, 2};
    EXPECT_FALSE(v.boxOutside(lo, hi));
    EXPECT_FALSE(v.boxInside(lo, hi));
    const float lo2[3] = {1.5f, -5, -5}, hi2[3] = {2, 5, 5};
    EXPECT_TRUE(v.boxOutside(lo2, hi2));
    const float lo3[3] = {-0.5f, -0.5f, -0.5f}, hi3[3] = {0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(v.boxInside(lo3, hi3));
}

} // namespace
