// The box generator: the closed box with and without shared corners and
// its texture layouts, the divided lattice with its bars, and the bounds
// on what synth parameters can ask for.

#include "gu/GU_Detail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "gu/GU_PrimPoly.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

namespace {

int thePollsLeft = 0;
void
interruptLater(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && --thePollsLeft <= 0)
        me->interrupt(0);
}

class GU_DetailBoxTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        UT_Interrupt *intr = UTgetInterrupt();
        intr->setCallback(nullptr);
        intr->setEnabled(0, 0);
    }
};

GEO_PrimPoly *
poly(const GU_Detail &d, unsigned i)
{
    return dynamic_cast<GEO_PrimPoly *>(d.primitive(i));
}

// Runs the numpy reference over the case lines; its records by line.
bool
reference(const std::string &cases, std::istringstream &records)
{
    kvtest::ScratchDir dir;
    if (!kvtest::writeFile(dir.file("in.txt"), cases))
        return false;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                           "/tests/gu/generators_ref.py' '" + dir.file("in.txt") + "' '" +
                           dir.file("out.txt") + "'") != 0)
        return false;
    std::string out;
    if (!kvtest::readFile(dir.file("out.txt"), out))
        return false;
    records.str(out);
    return true;
}

// The corner positions of a box from (-1, -2, -3) to (4, 5, 6) by the
// letters A to H.
UT_Vector3
corner(char letter)
{
    static const std::map<char, UT_Vector3> corners = {
        {'A', {-1, -2, -3}}, {'B', {4, -2, -3}}, {'C', {4, -2, 6}}, {'D', {-1, -2, 6}},
        {'E', {-1, 5, -3}},  {'F', {4, 5, -3}},  {'G', {4, 5, 6}},  {'H', {-1, 5, 6}},
    };
    return corners.at(letter);
}

const char *const theFaceCorners[6] = {"BFEA", "CGFB", "DHGC", "AEHD", "CBAD", "FGHE"};

TEST_F(GU_DetailBoxTest, ClosedBoxFacesCornersAndPoints)
{
    struct Case {
        int consolidate, texture;
        unsigned points;
        bool uv;
    } cases[] = {
        {0, 1, 24, true},  {1, 0, 8, false}, {0, 0, 24, false},
        // Shared corners take texture coordinates too: they live on the
        // face vertices, and the mode alone decides whether "uv" is made.
        {1, 1, 8, true}, {1, 2, 8, true}, {0, 7, 24, false}, {0, 2, 24, true},
    };
    // Outward directions of the faces in the order they are made.
    const UT_Vector3 outward[6] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1},
                                   {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE("consolidate " + std::to_string(c.consolidate) + " texture " +
                     std::to_string(c.texture));
        GU_Detail d;
        GEO_Primitive *first = d.box(-1, 4, -2, 5, -3, 6, 0, 0, 0, 1, c.consolidate, c.texture,
                                     UTgetInterrupt());
        ASSERT_EQ(d.numPrimitives(), 6u);
        EXPECT_EQ(first, d.primitive(0));
        EXPECT_EQ(d.numPoints(), c.points);
        EXPECT_EQ(d.findTextureAttribute(GEO_VERTEX_DICT) >= 0, c.uv);
        EXPECT_LT(d.findTextureAttribute(GEO_POINT_DICT), 0);
        std::map<const GEO_Point *, int> uses;
        for (unsigned f = 0; f < 6; f++) {
            GEO_PrimPoly *p = poly(d, f);
            ASSERT_TRUE(p);
            ASSERT_EQ(p->getVertexCount(), 4);
            EXPECT_TRUE(p->isClosed());
            for (unsigned v = 0; v < 4; v++) {
                const GEO_Point *pt = p->getVertex(v).getPt();
                uses[pt]++;
                const UT_Vector4 &pos = pt->getPos();
                UT_Vector3 want = corner(theFaceCorners[f][v]);
                EXPECT_EQ(UT_Vector3(pos.x(), pos.y(), pos.z()), want) << f << "/" << v;
                EXPECT_EQ(pos.w(), 1.0f);
                // Without sharing, point 4f + v belongs to face f, vertex v.
                if (!c.consolidate) {
                    EXPECT_EQ(pt, d.point(4 * f + v));
                }
            }
            // The faces run clockwise from outside: the detail's normal
            // (left-handed) points out of the box.
            UT_Vector3 n = p->computeNormal();
            EXPECT_NEAR(n.dot(outward[f]), 1.0f, 1e-6f) << "face " << f;
        }
        EXPECT_EQ(uses.size(), c.points);
        for (auto &u : uses)
            EXPECT_EQ(u.second, c.consolidate ? 3 : 1);
        if (c.consolidate) {
            // Shared corners come in the order A to H.
            for (unsigned i = 0; i < 8; i++) {
                const UT_Vector4 &pos = d.point(i)->getPos();
                EXPECT_EQ(UT_Vector3(pos.x(), pos.y(), pos.z()), corner(char('A' + i)));
            }
        }
    }
}

TEST_F(GU_DetailBoxTest, TextureLayouts)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    std::istringstream ref;
    ASSERT_TRUE(reference("boxuv\n", ref));
    GU_Detail atlas;
    atlas.box(0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, UTgetInterrupt());
    int off = atlas.findTextureAttribute(GEO_VERTEX_DICT);
    ASSERT_GE(off, 0);
    int n = 0;
    std::string tag;
    int cs, face, vtx;
    float u, v;
    while (ref >> tag >> cs >> face >> vtx >> u >> v) {
        const float *uv = poly(atlas, unsigned(face))->getVertex(unsigned(vtx)).getData().floatAt(off);
        EXPECT_EQ(uv[0], u) << face << "/" << vtx;
        EXPECT_EQ(uv[1], v) << face << "/" << vtx;
        EXPECT_EQ(uv[2], 0.0f);
        n++;
    }
    EXPECT_EQ(n, 24);
    // The atlas constants are the floats nearest a third and two thirds.
    EXPECT_EQ(poly(atlas, 2)->getVertex(0).getData().floatAt(off)[0], 0.6666667f);
    EXPECT_EQ(poly(atlas, 1)->getVertex(3).getData().floatAt(off)[0], 0.6666667f);

    // "face": every face the whole unit square.
    {
        GU_Detail d;
        d.box(0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 2, UTgetInterrupt());
        int o = d.findTextureAttribute(GEO_VERTEX_DICT);
        ASSERT_GE(o, 0);
        const float want[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (unsigned f = 0; f < 6; f++)
            for (unsigned k = 0; k < 4; k++) {
                const float *uv = poly(d, f)->getVertex(k).getData().floatAt(o);
                EXPECT_EQ(uv[0], want[k][0]);
                EXPECT_EQ(uv[1], want[k][1]);
            }
    }
}

// Counts of lattice polylines by vertex count.
std::map<int, int>
linesByLength(const GU_Detail &d, unsigned from)
{
    std::map<int, int> m;
    for (unsigned i = from; i < d.numPrimitives(); i++)
        m[poly(d, i)->getVertexCount()]++;
    return m;
}

TEST_F(GU_DetailBoxTest, LatticeCounts)
{
    struct Case {
        int xd, yd, zd, bars;
        unsigned points, prims;
        std::map<int, int> lengths;
    } cases[] = {
        {1, 1, 1, 0, 8, 12, {{2, 12}}},
        {1, 1, 1, 1, 8, 16, {{2, 16}}},
        {2, 3, 4, 0, 60, 47, {{3, 20}, {4, 15}, {5, 12}}},
        {2, 3, 4, 1, 60, 47 + 96, {{2, 96}, {3, 20}, {4, 15}, {5, 12}}},
        {3, 3, 3, 0, 64, 48, {{4, 48}}},
        {3, 3, 3, 1, 64, 48 + 108, {{2, 108}, {4, 48}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.xd) + "," + std::to_string(c.yd) + "," +
                     std::to_string(c.zd) + " bars " + std::to_string(c.bars));
        GU_Detail d;
        GEO_Primitive *first = d.box(0, 1, 0, 1, 0, 1, c.xd, c.yd, c.zd, c.bars, 1, 1,
                                     UTgetInterrupt());
        EXPECT_EQ(d.numPoints(), c.points);
        ASSERT_EQ(d.numPrimitives(), c.prims);
        EXPECT_EQ(first, d.primitive(0));
        EXPECT_EQ(linesByLength(d, 0), c.lengths);
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            EXPECT_FALSE(poly(d, i)->isClosed());
        // The lattice has no texture, whatever the texture mode.
        EXPECT_LT(d.findTextureAttribute(GEO_VERTEX_DICT), 0);
    }
}

TEST_F(GU_DetailBoxTest, LatticeLinesAndBarsJoinTheRightPoints)
{
    // Built after two points already in the detail: the lattice counts
    // from its own first point.
    GU_Detail d;
    d.appendPoint();
    d.appendPoint();
    const int xd = 2, yd = 3, zd = 4, ny = yd + 1, nz = zd + 1;
    d.box(0, 2, 0, 3, 0, 4, xd, yd, zd, 1, 0, 0, UTgetInterrupt());
    auto p = [&](int i, int j, int k) { return d.point(unsigned(2 + (i * ny + j) * nz + k)); };
    unsigned prim = 0;
    auto expectLine = [&](std::initializer_list<std::tuple<int, int, int>> pts) {
        GEO_PrimPoly *l = poly(d, prim++);
        ASSERT_EQ(size_t(l->getVertexCount()), pts.size());
        unsigned v = 0;
        for (auto &t : pts)
            EXPECT_EQ(l->getVertex(v++).getPt(),
                      p(std::get<0>(t), std::get<1>(t), std::get<2>(t)))
                << "primitive " << prim - 1 << " vertex " << v - 1;
    };
    // The first x-line, the last x-line, then the first y- and z-lines.
    expectLine({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    prim = 19;
    expectLine({{0, 3, 4}, {1, 3, 4}, {2, 3, 4}});
    expectLine({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}});
    prim = 35;
    expectLine({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}});
    // The four diagonals of cell (0, 0, 0), then of cell (0, 0, 1).
    prim = 47;
    expectLine({{0, 0, 0}, {1, 1, 1}});
    expectLine({{0, 0, 1}, {1, 1, 0}});
    expectLine({{1, 0, 1}, {0, 1, 0}});
    expectLine({{1, 0, 0}, {0, 1, 1}});
    expectLine({{0, 0, 1}, {1, 1, 2}});
    // Every grid point lies on one line of each axis.
    std::map<const GEO_Point *, int> uses;
    for (unsigned i = 0; i < 47; i++)
        for (int v = 0; v < poly(d, i)->getVertexCount(); v++)
            uses[poly(d, i)->getVertex(unsigned(v)).getPt()]++;
    EXPECT_EQ(uses.size(), 60u);
    for (auto &u : uses)
        EXPECT_EQ(u.second, 3);
}

TEST_F(GU_DetailBoxTest, LatticePositionsMatchTheReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        float xmin, xmax, ymin, ymax, zmin, zmax;
        int xd, yd, zd;
    } cases[] = {
        {-0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 3, 3, 3},
        {-1.3f, 2.7f, 0.1f, 0.1f, 5.0f, -2.0f, 7, 2, 3},   // flat in y, reversed in z
        {0.0f, 1.0f, -3.0f, 11.0f, 0.25f, 0.75f, 1, 6, 9},
    };
    std::ostringstream in;
    in.precision(9);
    for (const Case &c : cases)
        in << "lattice " << c.xmin << " " << c.xmax << " " << c.ymin << " " << c.ymax << " "
           << c.zmin << " " << c.zmax << " " << c.xd << " " << c.yd << " " << c.zd << "\n";
    std::istringstream ref;
    ASSERT_TRUE(reference(in.str(), ref));
    GU_Detail details[3];
    for (int i = 0; i < 3; i++) {
        const Case &c = cases[i];
        details[i].box(c.xmin, c.xmax, c.ymin, c.ymax, c.zmin, c.zmax, c.xd, c.yd, c.zd, 0, 0, 0,
                       UTgetInterrupt());
    }
    std::string tag;
    int cs, n, compared = 0;
    float x, y, z;
    while (ref >> tag >> cs >> n >> x >> y >> z) {
        const UT_Vector4 &pos = details[cs].point(unsigned(n))->getPos();
        EXPECT_EQ(pos.x(), x) << cs << ":" << n;
        EXPECT_EQ(pos.y(), y) << cs << ":" << n;
        EXPECT_EQ(pos.z(), z) << cs << ":" << n;
        EXPECT_EQ(pos.w(), 1.0f);
        compared++;
    }
    EXPECT_EQ(compared, 64 + 8 * 3 * 4 + 2 * 7 * 10);
}

TEST_F(GU_DetailBoxTest, DivisionsSelectTheForm)
{
    // Any division of 0 or below gives the closed box; a flat extent still
    // builds.
    const int divs[][3] = {{0, 5, 5}, {5, -1, 5}, {5, 5, 0}};
    for (auto &dv : divs) {
        GU_Detail d;
        d.box(0, 1, 0, 1, 0, 1, dv[0], dv[1], dv[2], 1, 0, 0, UTgetInterrupt());
        EXPECT_EQ(d.numPrimitives(), 6u);
        EXPECT_EQ(d.numPoints(), 24u);
    }
    GU_Detail flat;
    flat.box(2, 2, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, UTgetInterrupt());
    EXPECT_EQ(flat.numPrimitives(), 6u);
    GU_Detail flatLattice;
    flatLattice.box(2, 2, 0, 1, 0, 1, 2, 1, 1, 0, 0, 0, UTgetInterrupt());
    EXPECT_EQ(flatLattice.numPoints(), 12u);
    EXPECT_EQ(flatLattice.point(11)->getPos().x(), 2.0f);
}

TEST_F(GU_DetailBoxTest, HugeDivisionsBuildNothing)
{
    // Division counts come from synths: a lattice beyond the bound is
    // refused before anything is allocated, overflowing counts included.
    const int divs[][3] = {{100000, 100000, 100000},
                           {0x7fffffff, 1, 1},
                           {0x7fffffff, 0x7fffffff, 0x7fffffff},
                           {65536, 65536, 1},
                           {256, 256, 256}};
    for (auto &dv : divs) {
        GU_Detail d;
        EXPECT_EQ(d.box(0, 1, 0, 1, 0, 1, dv[0], dv[1], dv[2], 1, 0, 0, UTgetInterrupt()), nullptr);
        EXPECT_EQ(d.numPoints(), 0u);
        EXPECT_EQ(d.numPrimitives(), 0u);
    }
}

TEST_F(GU_DetailBoxTest, InterruptedLatticeKeepsWhatWasBuilt)
{
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(interruptLater);
    // Points poll at the start of every k-row (11 x 11 of them): stopping
    // at the 30th poll leaves some points and no lines or bars.
    thePollsLeft = 30;
    GU_Detail d;
    EXPECT_EQ(d.box(0, 1, 0, 1, 0, 1, 10, 10, 10, 1, 0, 0, UTgetInterrupt()), nullptr);
    intr->setCallback(nullptr);
    // The 30th poll, before the 30th row: 29 rows of 11 points.
    EXPECT_EQ(d.numPoints(), 29u * 11u);
    EXPECT_EQ(d.numPrimitives(), 0u);

    // Stopped among the lines: the lines made stay, on valid points; no bars.
    intr->setCallback(interruptLater);
    thePollsLeft = 121 + 40;
    GU_Detail e;
    EXPECT_NE(e.box(0, 1, 0, 1, 0, 1, 10, 10, 10, 1, 0, 0, UTgetInterrupt()), nullptr);
    intr->setCallback(nullptr);
    EXPECT_EQ(e.numPoints(), 1331u);
    // Each x-line is made before its vertices and polls before its first:
    // the 40th line poll leaves 39 whole lines and the 40th without a
    // vertex.
    ASSERT_EQ(e.numPrimitives(), 40u);
    for (unsigned i = 0; i < e.numPrimitives(); i++) {
        EXPECT_EQ(poly(e, i)->getVertexCount(), i < 39 ? 11 : 0) << i;
        for (int v = 0; v < poly(e, i)->getVertexCount(); v++)
            EXPECT_NE(poly(e, i)->getVertex(unsigned(v)).getPt(), nullptr);
    }

    // Interrupted before the lattice starts: its scope does not open and
    // nothing is made; the scope is closed all the same.
    intr->setCallback(nullptr);
    ASSERT_TRUE(intr->opStart("outer"));
    intr->interrupt(0);
    GU_Detail f;
    EXPECT_EQ(f.box(0, 1, 0, 1, 0, 1, 2, 2, 2, 1, 0, 0, UTgetInterrupt()), nullptr);
    EXPECT_EQ(f.numPoints(), 0u);
    EXPECT_EQ(f.numPrimitives(), 0u);
    EXPECT_EQ(intr->getDepth(), 1);
    intr->opEnd();
}

} // namespace
