// Joining coplanar holes to their outlines by bridges.

#include "gu/GU_Detail.h"

#include "GQ_TestMeshes.h"
#include "GuPollWatch.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/poly/GU_HoleInfo.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include <pthread.h>

using namespace gqtest;

namespace {

// A square loop in the plane z (counter-clockwise seen from +z unless cw).
std::vector<GEO_Point *>
square(GU_Detail &d, float x0, float y0, float x1, float y1, float z = 0, bool cw = false)
{
    auto p = addPoints(d, {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}});
    poly(d, p, cw ? std::vector<int>{0, 3, 2, 1} : std::vector<int>{0, 1, 2, 3});
    return p;
}

// The signed area of a polygon's outline projected on xy (bridges run both
// ways and cancel).
double
xyArea(const GEO_Primitive *p)
{
    double a = 0;
    int n = p->getVertexCount();
    for (int i = 0; i < n; i++) {
        const UT_Vector4 &u = p->getVertex(unsigned(i)).getPos();
        const UT_Vector4 &v = p->getVertex(unsigned((i + 1) % n)).getPos();
        a += double(u.x()) * v.y() - double(v.x()) * u.y();
    }
    return 0.5 * a;
}

} // namespace

TEST(GU_HoleBridgeTest, SquareHoleBecomesOneOutline)
{
    GU_Detail d;
    auto o = square(d, 0, 0, 4, 4);
    auto h = square(d, 1, 1, 3, 3);
    float one = 1, zero = 0;
    int off = d.addAttribute("v", 4, GB_ATTRIB_FLOAT, &zero, GEO_VERTEX_DICT);
    ASSERT_GE(off, 0);
    // Vertex values tell the copies apart: outline 10..13, hole 20..23.
    for (int k = 0; k < 4; k++) {
        d.primitive(0)->getVertex(unsigned(k)).getData().floatAt(off)[0] = 10 + float(k);
        d.primitive(1)->getVertex(unsigned(k)).getData().floatAt(off)[0] = 20 + float(k);
    }
    (void)one;
    EXPECT_EQ(d.buildBridges(0.001f, 0.02f, 0, nullptr, UTgetInterrupt()), 0);
    ASSERT_EQ(d.numPrimitives(), 1u);
    const GEO_Primitive *p = d.primitive(0);
    // Up to the outline's bridge vertex (its last, the first of the equally
    // close pairs searched from the end), the hole backwards from its
    // closest vertex and that vertex again, the bridge vertex again.
    std::vector<GEO_Point *> want{o[0], o[1], o[2], o[3], h[3], h[2], h[1], h[0], h[3], o[3]};
    std::vector<float> values{10, 11, 12, 13, 23, 22, 21, 20, 23, 13};
    ASSERT_EQ(p->getVertexCount(), int(want.size()));
    for (size_t k = 0; k < want.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p->getVertex(unsigned(k)).getPt(), want[k]);
        EXPECT_EQ(p->getVertex(unsigned(k)).getData().floatAt(off)[0], values[k]);
    }
    EXPECT_NEAR(std::fabs(xyArea(p)), 12.0, 1e-9);
    EXPECT_EQ(d.numPoints(), 8u);
}

TEST(GU_HoleBridgeTest, NestingCases)
{
    struct Case {
        const char *name;
        // Loops after the outline [0, 10]^2: x0 y0 x1 y1 z and the winding.
        std::vector<std::array<float, 5>> loops;
        bool cw;
        // Expected vertex counts of the primitives left, in list order.
        std::vector<int> counts;
        double area; // sum of the absolute areas left
    };
    const std::vector<Case> cases = {
        {"hole in another plane", {{2, 2, 4, 4, 0.5f}}, false, {4, 4}, 104},
        {"hole within the plane tolerance", {{2, 2, 4, 4, 0.0005f}}, false, {10}, 96},
        {"hole winding the other way", {{2, 2, 4, 4, 0}}, true, {10}, 96},
        {"hole crossing the outline", {{8, 8, 12, 12, 0}}, false, {4, 4}, 116},
        {"two holes", {{1, 1, 2, 2, 0}, {6, 6, 9, 8, 0}}, false, {16}, 93},
        {"island inside a hole", {{2, 2, 8, 8, 0}, {4, 4, 6, 6, 0}}, false, {10, 4}, 68},
        {"island with a hole of its own",
         {{2, 2, 8, 8, 0}, {4, 4, 6, 6, 0}, {4.5f, 4.5f, 5.5f, 5.5f, 0}},
         false,
         {10, 10},
         67},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        square(d, 0, 0, 10, 10);
        for (const auto &l : c.loops)
            square(d, l[0], l[1], l[2], l[3], l[4], c.cw);
        d.buildBridges(0.001f, 0.02f, 0, nullptr, UTgetInterrupt());
        ASSERT_EQ(d.numPrimitives(), c.counts.size());
        double area = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            EXPECT_EQ(d.primitive(i)->getVertexCount(), c.counts[i]) << i;
            area += std::fabs(xyArea(d.primitive(i)));
        }
        EXPECT_NEAR(area, c.area, 1e-6);
        // A point ends at most one bridge: no point is used three times.
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            std::map<const GEO_Point *, int> uses;
            for (int v = 0; v < d.primitive(i)->getVertexCount(); v++)
                EXPECT_LE(++uses[d.primitive(i)->getVertex(unsigned(v)).getPt()], 2);
        }
    }
}

TEST(GU_HoleBridgeTest, TiltedHoleAndGroupAndDegenerateFaces)
{
    // A hole tilted by 5 degrees about x is no hole at an angle tolerance
    // of 1 degree, and one at 10 degrees.
    for (float angle : {1.0f, 10.0f}) {
        SCOPED_TRACE(angle);
        GU_Detail d;
        square(d, 0, 0, 10, 10);
        float c = std::cos(5 * 3.14159265f / 180), s = std::sin(5 * 3.14159265f / 180);
        // Tilted about the line y = 5 so that the hole stays near the plane.
        auto p = addPoints(d, {{3, 5 - 2 * c, -2 * s}, {6, 5 - 2 * c, -2 * s},
                               {6, 5 + 2 * c, 2 * s}, {3, 5 + 2 * c, 2 * s}});
        poly(d, p, {0, 1, 2, 3});
        d.buildBridges(0.5f, angle, 0, nullptr, UTgetInterrupt());
        EXPECT_EQ(d.numPrimitives(), angle < 5 ? 2u : 1u);
    }
    // Outside the group nothing is a hole; a face that collapses to two
    // points is deleted.
    GU_Detail d;
    square(d, 0, 0, 10, 10);
    square(d, 2, 2, 4, 4);
    auto q = addPoints(d, {{5, 5, 0}, {6, 6, 0}});
    poly(d, q, {0, 1, 1, 0, 0});
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("g");
    g->add(d.primitive(0));
    g->add(d.primitive(2));
    d.buildBridges(0.001f, 0.02f, 0, g, UTgetInterrupt());
    ASSERT_EQ(d.numPrimitives(), 2u);
    EXPECT_EQ(d.primitive(0)->getVertexCount(), 4);
    EXPECT_EQ(d.primitive(1)->getVertexCount(), 4);
    EXPECT_EQ(d.numPoints(), 8u);
}

TEST(GU_HoleBridgeTest, SnapFlattensOutlines)
{
    GU_Detail d;
    auto o = square(d, 0, 0, 4, 4);
    square(d, 1, 1, 3, 3, 0.0004f);
    o[2]->getPos() = UT_Vector4(4, 4, 0.0008f, 1);
    d.buildBridges(0.01f, 1, 1, nullptr, UTgetInterrupt());
    ASSERT_EQ(d.numPrimitives(), 1u);
    const GEO_Primitive *p = d.primitive(0);
    UT_Vector3 n = p->computeNormal();
    n.normalize();
    const UT_Vector4 &a = p->getVertex(0).getPos();
    for (int v = 0; v < p->getVertexCount(); v++) {
        const UT_Vector4 &b = p->getVertex(unsigned(v)).getPos();
        EXPECT_NEAR(n.x() * (b.x() - a.x()) + n.y() * (b.y() - a.y()) + n.z() * (b.z() - a.z()),
                    0, 1e-6)
            << v;
    }
}

// An outline with a grid of holes weighs its vertices against every hole
// left for each hole it takes: the search polls as it goes, and a stop
// keeps the holes taken so far in the outline and the others as faces.
TEST(GU_HoleBridgeTest, ManyHolesPollAndStopCleanly)
{
    const int side = 14, holes = side * side;
    auto build = [&](GU_Detail &d) {
        square(d, 0, 0, float(side) + 2, float(side) + 2);
        for (int i = 0; i < side; i++)
            for (int j = 0; j < side; j++)
                square(d, 1.0f + float(i), 1.0f + float(j), 1.5f + float(i), 1.5f + float(j));
    };
    auto run = [&](GU_Detail &d, int stopAt) {
        return gutest::pollsOf(stopAt, [&](UT_Interrupt *intr) {
            d.buildBridges(0.001f, 0.02f, 0, nullptr, intr);
        });
    };
    GU_Detail whole;
    build(whole);
    const int total = run(whole, 0);
    ASSERT_EQ(whole.numPrimitives(), 1u);
    // Every hole taken: each outline vertex of the search is one sixteenth
    // of a poll, and the outline grows by six vertices a hole.
    EXPECT_EQ(whole.primitive(0)->getVertexCount(), 4 + 6 * holes);
    EXPECT_GE(total, holes * (3 * holes) / 16);

    GU_Detail part;
    build(part);
    run(part, total / 2);
    const int left = int(part.numPrimitives()) - 1;
    EXPECT_GT(left, 0);
    EXPECT_LT(left, holes);
    // Nothing lost: the taken holes are in the outline, the rest stand.
    // Deleted with the taken ones, the holes not reached would be missing
    // from the result, and the outline would show no hole there.
    const GEO_Primitive *outline = nullptr;
    for (unsigned i = 0; i < part.numPrimitives(); i++)
        if (part.primitive(i)->getVertexCount() > 4)
            outline = part.primitive(i);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->getVertexCount(), 4 + 6 * (holes - left));
}

// Thousands of faces nested one inside the next: the tree is built by a
// descent that does not nest calls, so even a small stack holds it.
TEST(GU_HoleBridgeTest, DeepNestingNeedsNoDeepStack)
{
    const int depth = 3000;
    struct Run {
        GU_Detail d;
        int primitives = -1;
    } run;
    for (int k = depth; k >= 1; k--)
        square(run.d, -float(k), -float(k), float(k), float(k));
    auto body = [](void *arg) -> void * {
        Run &r = *static_cast<Run *>(arg);
        r.d.buildBridges(0.001f, 0.02f, 0, nullptr, nullptr);
        r.primitives = int(r.d.numPrimitives());
        return nullptr;
    };
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // Far less than the nesting would take at one call a level.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 128 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, body, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // Outlines and holes alternate: every outline takes the hole inside it.
    EXPECT_EQ(run.primitives, depth / 2);
}

// An open face has no inside: the tree leaves it out, so it is nobody's
// hole and holds none. Counted as a hole (as any face type would be), it
// would be spliced into its outline along a closing edge it does not have
// and deleted, and a hole lying within that chord would be taken as an
// island of it and stay filled.
TEST(GU_HoleBridgeTest, OpenFacesAreNeitherHolesNorOutlines)
{
    struct Case {
        const char *what;
        bool withInnerHole; // a closed square inside the open face's chord
        std::vector<int> counts;
    } cases[] = {
        {"open face inside an outline", false, {4, 4}},
        {"hole inside an open face inside an outline", true, {10, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        square(d, 0, 0, 10, 10);
        auto u = addPoints(d, {{2, 2, 0}, {8, 2, 0}, {8, 8, 0}, {2, 8, 0}});
        poly(d, u, {0, 1, 2, 3}, false);
        if (c.withInnerHole)
            square(d, 4, 4, 6, 6);
        d.buildBridges(0.001f, 0.02f, 0, nullptr, UTgetInterrupt());
        ASSERT_EQ(d.numPrimitives(), c.counts.size());
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(d.primitive(i)->getVertexCount(), c.counts[i]);
        }
        // The outline took the closed square; the open face is still
        // there, still open.
        EXPECT_FALSE(static_cast<const GEO_Face *>(d.primitive(1))->isClosed());
    }
}

// Only faces that are degenerate leave the tree building. A closed linear
// Bezier curve of two vertices is a valid curve (its two segments run
// there and back): it takes part in no nesting (coplanarity asks for three
// vertices on both faces) and stays in the detail; a closed polygon of two
// vertices is degenerate and is deleted.
TEST(GU_HoleBridgeTest, TwoVertexFacesNestWithNothing)
{
    struct Case {
        const char *what;
        bool curve;
        unsigned left;
    } cases[] = {{"closed two-vertex linear curve stays", true, 2},
                 {"closed two-vertex polygon goes", false, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        square(d, 0, 0, 10, 10);
        auto p = addPoints(d, {{3, 3, 0}, {6, 4, 0}});
        if (c.curve) {
            GU_PrimBezierCurve *b = GU_PrimBezierCurve::build(&d, 2, 2, 1, 0);
            ASSERT_NE(b, nullptr);
            ASSERT_FALSE(b->isDegenerate());
            b->getVertex(0).setPt(p[0]);
            b->getVertex(1).setPt(p[1]);
        } else {
            poly(d, p, {0, 1});
        }
        d.buildBridges(0.001f, 0.02f, 0, nullptr, UTgetInterrupt());
        ASSERT_EQ(d.numPrimitives(), c.left);
        EXPECT_EQ(d.primitive(0)->getVertexCount(), 4);
        if (c.curve) {
            EXPECT_EQ(d.primitive(1)->getTypeId(), unsigned(GEOPRIMBEZCURVE));
            EXPECT_EQ(d.primitive(1)->getVertexCount(), 2);
        }
    }
}

// The tree of four nested squares (outline, hole, island, island's hole)
// marks every other depth a hole, whatever the windings, and a child is
// flipped when its normal agrees with its parent's, the parent's counted
// reversed when the parent is flipped itself. Worked by hand for each
// winding: with the outline counter-clockwise, a hole of the same winding
// is flipped; an island of the same winding as that flipped hole is not.
TEST(GU_HoleBridgeTest, HoleTreeMarksDepthsAndOrientation)
{
    struct Case {
        bool cw[4];      // windings of outline, hole, island, island's hole
        bool flipped[4]; // wanted flipped flags, same order
    } cases[] = {
        {{false, false, false, false}, {false, true, false, true}},
        {{false, true, false, true}, {false, false, false, false}},
        {{false, true, true, false}, {false, false, true, true}},
        {{false, false, true, true}, {false, true, true, false}},
        // Seen from below: the same agreements, the same flags.
        {{true, true, true, true}, {false, true, false, true}},
    };
    const float box[4][2] = {{0, 10}, {2, 8}, {4, 6}, {4.5f, 5.5f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cw[0] << c.cw[1] << c.cw[2] << c.cw[3]);
        GU_Detail d;
        // Listed innermost first: the tree does not depend on list order.
        for (int k = 3; k >= 0; k--)
            square(d, box[k][0], box[k][0], box[k][1], box[k][1], 0, c.cw[k]);
        std::vector<const GEO_Primitive *> prims;
        for (int k = 3; k >= 0; k--)
            prims.push_back(d.primitive(unsigned(k)));
        GU_HoleInfo info;
        ASSERT_EQ(info.build(d, 0.001f, 0.02f, nullptr, nullptr), 0);
        info.markHoleOrientation();
        const std::vector<GU_HoleFace> &faces = info.faces();
        ASSERT_EQ(faces.size(), 4u);
        std::vector<int> at(4, -1);
        for (size_t f = 0; f < faces.size(); f++)
            for (int k = 0; k < 4; k++)
                if (faces[f].poly == prims[size_t(k)])
                    at[size_t(k)] = int(f);
        for (int k = 0; k < 4; k++) {
            SCOPED_TRACE(::testing::Message() << "depth " << k);
            ASSERT_GE(at[size_t(k)], 0);
            const GU_HoleFace &f = faces[size_t(at[size_t(k)])];
            EXPECT_EQ(f.hole, k % 2 == 1);
            EXPECT_EQ(f.flipped, c.flipped[k]);
            if (k < 3)
                EXPECT_EQ(f.children, std::vector<int>{at[size_t(k + 1)]});
            else
                EXPECT_TRUE(f.children.empty());
        }
    }
}
