// Catmull-Clark subdivision of the quad-edge structure, checked against a
// numpy reference written from the subdivision rules.

#include "gu/poly/GQ_Detail.h"

#include "GQ_TestMeshes.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <sstream>
#include <string>

using namespace gqtest;

namespace {

using Vec = std::array<double, 3>;

// Interrupts at the given poll.
int thePolls = 0;
void
sdInterrupt(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && --thePolls <= 0)
        me->interrupt(0);
}

// A square pyramid: the base (0, 1, 2, 3) and four triangles to the apex
// 4, counter-clockwise seen from outside.
void
pyramid(GU_Detail &d)
{
    auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}});
    poly(d, p, {0, 3, 2, 1});
    poly(d, p, {0, 1, 4});
    poly(d, p, {1, 2, 4});
    poly(d, p, {2, 3, 4});
    poly(d, p, {3, 0, 4});
}

struct Crease {
    int a, b;
    float w;
};

// Sorted positions of the used points and sorted face centroids.
void
summary(const GU_Detail &d, std::vector<Vec> &pts, std::vector<Vec> &cents)
{
    std::set<const GEO_Point *> used;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        Vec c{0, 0, 0};
        for (int v = 0; v < p->getVertexCount(); v++) {
            const GEO_Point *pt = p->getVertex(unsigned(v)).getPt();
            used.insert(pt);
            for (int k = 0; k < 3; k++)
                c[size_t(k)] += pt->getPos()(k) / double(p->getVertexCount());
        }
        cents.push_back(c);
    }
    for (const GEO_Point *pt : used)
        pts.push_back({pt->getPos().x(), pt->getPos().y(), pt->getPos().z()});
    std::sort(pts.begin(), pts.end());
    std::sort(cents.begin(), cents.end());
}

// Subdivides d with the creases and compares with the reference.
void
compareWithReference(GU_Detail &d, const std::vector<Crease> &creases, int passes)
{
    std::ostringstream in;
    in.precision(9);
    in << passes << "\n" << d.numPoints() << " " << d.numPrimitives() << " " << creases.size() << "\n";
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        in << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        in << p->getVertexCount();
        for (int v = 0; v < p->getVertexCount(); v++)
            in << " " << p->getVertex(unsigned(v)).getPt()->getNum();
        in << "\n";
    }
    for (const Crease &c : creases)
        in << c.a << " " << c.b << " " << c.w << "\n";

    std::vector<GEO_Point *> pts;
    for (unsigned i = 0; i < d.numPoints(); i++)
        pts.push_back(d.point(i));
    {
        GQ_Detail gq(&d, nullptr, 1e-6f);
        for (const Crease &c : creases)
            gq.setCreaseWeight(pts[size_t(c.a)], pts[size_t(c.b)], c.w);
        GQ_SubdivideParms parms;
        parms.iterations = passes;
        EXPECT_EQ(gq.subdivide(parms, nullptr), passes);
        checkStructure(gq);
    }

    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/gu/subdivide_ref.py' '" + dir.file("in.txt") + "' '" +
                                 dir.file("out.txt") + "'"),
              0);
    std::string out;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), out));
    std::istringstream ref(out);
    size_t np = 0, nc = 0;
    ref >> np >> nc;
    std::vector<Vec> gotPts, gotCents;
    summary(d, gotPts, gotCents);
    ASSERT_EQ(gotPts.size(), np);
    ASSERT_EQ(gotCents.size(), nc);
    auto same = [&](const std::vector<Vec> &got) {
        for (const Vec &g : got) {
            Vec r;
            ref >> r[0] >> r[1] >> r[2];
            for (size_t k = 0; k < 3; k++)
                ASSERT_NEAR(g[k], r[k], 2e-5) << "component " << k;
        }
    };
    same(gotPts);
    same(gotCents);
}

} // namespace

TEST(GQ_SubdivideTest, MatchesTheReference)
{
    struct Case {
        const char *name;
        int mesh; // 0 cube, 1 open 3 x 3 grid, 2 square pyramid
        std::vector<Crease> creases;
        int passes;
    } cases[] = {
        {"cube", 0, {}, 1},
        {"cube twice", 0, {}, 2},
        {"grid", 1, {}, 1},
        {"grid twice", 1, {}, 2},
        {"weight 1", 0, {{0, 1, 1}}, 2},
        {"weight 2 along a line", 0, {{0, 1, 2}, {1, 2, 2}, {2, 3, 2}, {3, 0, 2}}, 2},
        {"weight 2 alone", 0, {{4, 5, 2}}, 2},
        {"0.5 with 1", 0, {{0, 1, 0.5f}, {1, 2, 1}}, 2},
        {"grid crease", 1, {{5, 6, 3}, {6, 10, 1.5f}}, 2},
        // A negative weight counts as smooth: blended as it stands it would
        // put the edge point past the two face points (-3 gives
        // 1.0 (F1 + F2) - 0.5 (A + B)), and a synth's huge negative weight
        // would send the point out of every finite range.
        {"negative weight is smooth", 0, {{0, 1, -3}, {1, 2, -1e30f}}, 2},
        // Triangles beside a quad: face points of three corners, three
        // quads a triangle, and an apex of four edges.
        {"pyramid", 2, {}, 2},
        // Three creased edges of 0.6 at the apex: c = 3, so the apex keeps
        // 0.6 of its place and moves 0.4 by the smooth rule.
        {"pyramid corner 0.6", 2, {{4, 0, 0.6f}, {4, 1, 0.6f}, {4, 2, 0.6f}}, 2},
    };
    // Vertex values are carried through every pass beside the points:
    // with them or without, the points must land on the reference's.
    for (bool vertexValues : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (vertexValues ? ", vertex values" : ""));
            GU_Detail d;
            if (c.mesh == 0)
                cube(d);
            else if (c.mesh == 1)
                grid(d, 3);
            else
                pyramid(d);
            if (vertexValues) {
                float zero[2] = {0, 0};
                d.addAttribute("uv", 8, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT);
            }
            compareWithReference(d, c.creases, c.passes);
        }
}

TEST(GQ_SubdivideTest, CountsAndFixedPoints)
{
    // Zero passes change nothing.
    {
        GU_Detail d;
        cube(d);
        GQ_Detail gq(&d, nullptr, 1e-6f);
        GQ_SubdivideParms parms;
        parms.iterations = 0;
        EXPECT_EQ(gq.subdivide(parms, nullptr), 0);
        EXPECT_EQ(d.numPrimitives(), 6u);
        EXPECT_EQ(d.numPoints(), 8u);
        EXPECT_EQ(d.point(6)->getPos().x(), 1.0f);
    }
    // One pass on a cube: 24 quads on 26 points; the corners move inward by
    // the smooth rule with n = 3.
    {
        GU_Detail d;
        cube(d);
        GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("mine");
        g->add(d.primitive(0));
        GQ_Detail gq(&d, nullptr, 1e-6f);
        GQ_SubdivideParms parms;
        EXPECT_EQ(gq.subdivide(parms, nullptr), 1);
        EXPECT_EQ(d.numPrimitives(), 24u);
        EXPECT_EQ(d.numPoints(), 26u);
        EXPECT_EQ(gq.isClosedManifold(), 1);
        EXPECT_EQ(euler(gq), 2);
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            EXPECT_EQ(d.primitive(i)->getVertexCount(), 4);
        // The first face's four quads keep its group.
        int n = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            n += g->contains(d.primitive(i));
        EXPECT_EQ(n, 4);
        // Corner (0, 0, 0): its three neighbours sum to 1 on every axis, and
        // so do its three face points; (0 + (1 + 1) / 3) / 3 = 2/9.
        bool found = false;
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            if (p.x() < 0.3f && p.y() < 0.3f && p.z() < 0.3f) {
                EXPECT_NEAR(p.x(), 2.0 / 9, 1e-6);
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
    // An open grid keeps its corners; its border points follow the crease
    // rule (6 V + two neighbours) / 8.
    {
        GU_Detail d;
        auto p = grid(d, 3);
        GQ_Detail gq(&d, nullptr, 1e-6f);
        GQ_SubdivideParms parms;
        gq.subdivide(parms, nullptr);
        EXPECT_EQ(p[0]->getPos().x(), 0.0f);
        EXPECT_EQ(p[0]->getPos().y(), 0.0f);
        EXPECT_FLOAT_EQ(p[1]->getPos().x(), 1.0f);
        EXPECT_FLOAT_EQ(p[1]->getPos().y(), 0.0f);
        EXPECT_EQ(d.numPrimitives(), 36u);
    }
}

// Every polygon made from a face joins each group of that face, internal
// groups included (a caller's working group keeps its polygons); the input
// polygons go and no working group of the subdivision is left behind.
TEST(GQ_SubdivideTest, NewPolygonsJoinEveryGroupOfTheirFace)
{
    GU_Detail d;
    cube(d);
    GB_PrimitiveGroupList &groups = d.primitiveGroups();
    GB_PrimitiveGroup *named = groups.newGroup("mine");
    GB_PrimitiveGroup *internal = groups.newGroup("__callers", 1);
    named->add(d.primitive(0));
    internal->add(d.primitive(0));
    internal->add(d.primitive(5));
    GQ_Detail gq(&d, nullptr, 1e-6f);
    GQ_SubdivideParms parms;
    ASSERT_EQ(gq.subdivide(parms, nullptr), 1);
    ASSERT_EQ(d.numPrimitives(), 24u);
    int inNamed = 0, inInternal = 0, groupCount = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        inNamed += named->contains(d.primitive(i));
        inInternal += internal->contains(d.primitive(i));
    }
    for (GB_Group *g = groups.head(); g; g = GB_GroupList::following(g))
        groupCount++;
    EXPECT_EQ(inNamed, 4);
    EXPECT_EQ(inInternal, 8);
    EXPECT_EQ(groupCount, 2);
}

TEST(GQ_SubdivideTest, VertexValuesKeepSeams)
{
    // Two quads side by side; the vertex value "uv" jumps across the shared
    // side (a seam): 0 on the left quad, 10 on the right one, plus the x
    // coordinate of the corner.
    GU_Detail d;
    float zero[3] = {0, 0, 0};
    int off = d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT);
    auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}});
    GEO_PrimPoly *a = poly(d, p, {0, 1, 4, 3});
    GEO_PrimPoly *b = poly(d, p, {1, 2, 5, 4});
    for (GEO_PrimPoly *q : {a, b})
        for (int v = 0; v < 4; v++)
            q->getVertex(unsigned(v)).getData().floatAt(off)[0] =
                (q == b ? 10.0f : 0.0f) + q->getVertex(unsigned(v)).getPos().x();
    GQ_Detail gq(&d, nullptr, 1e-6f);
    GQ_SubdivideParms parms;
    gq.subdivide(parms, nullptr);
    ASSERT_EQ(d.numPrimitives(), 8u);
    // Every vertex value is its face's offset plus the original x of the
    // corner it came from: corners keep theirs, edge points average the
    // two ends on the same face, face points the four corners.
    int checked = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *q = d.primitive(i);
        float lo = 1e9f;
        for (int v = 0; v < 4; v++)
            lo = std::min(lo, q->getVertex(unsigned(v)).getData().floatAt(off)[0]);
        float base = lo >= 10 ? 10.0f : 0.0f;
        // The quad's x extent in the original grid: the left quad's pieces
        // lie in [0, 1], the right one's in [1, 2].
        for (int v = 0; v < 4; v++) {
            float uv = q->getVertex(unsigned(v)).getData().floatAt(off)[0] - base;
            EXPECT_GE(uv, base > 0 ? 1.0f - 1e-5f : -1e-5f);
            EXPECT_LE(uv, base > 0 ? 2.0f + 1e-5f : 1.0f + 1e-5f);
            checked++;
        }
    }
    EXPECT_EQ(checked, 32);
    // The points on the shared side carry both values: 1 on the left, 11
    // on the right.
    int seam = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *q = d.primitive(i);
        for (int v = 0; v < 4; v++) {
            float uv = q->getVertex(unsigned(v)).getData().floatAt(off)[0];
            if (std::fabs(uv - 1.0f) < 1e-5f || std::fabs(uv - 11.0f) < 1e-5f)
                seam++;
        }
    }
    // 3 points on the seam (two old, one edge point), each in two quads on
    // either side.
    EXPECT_EQ(seam, 8);
}

TEST(GQ_SubdivideTest, InterruptLeavesTheInputAsItWas)
{
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(sdInterrupt);
    // Stopping at every poll in turn: a stopped subdivision makes no pass
    // and leaves the cube's polygons and points where they were; one that
    // goes through makes both passes.
    bool sawStopped = false, sawDone = false;
    for (int polls = 1; polls < 500 && !sawDone; polls++) {
        SCOPED_TRACE(polls);
        GU_Detail d;
        cube(d);
        std::vector<UT_Vector4> before;
        for (unsigned i = 0; i < d.numPoints(); i++)
            before.push_back(d.point(i)->getPos());
        thePolls = polls;
        int depth = -1;
        intr->opStart("subdivide", 0, 0, &depth);
        int passes;
        {
            GQ_Detail gq(&d, nullptr, 1e-6f, intr);
            GQ_SubdivideParms parms;
            parms.iterations = 2;
            passes = gq.subdivide(parms, nullptr);
        }
        // The poll that interrupts is the last one counted down.
        const bool stopped = thePolls <= 0;
        intr->opEnd(depth);
        if (stopped) {
            sawStopped = true;
            EXPECT_EQ(passes, 0);
            EXPECT_EQ(d.numPrimitives(), 6u);
            ASSERT_EQ(d.numPoints(), 8u);
            for (unsigned i = 0; i < 8; i++)
                for (int k = 0; k < 4; k++)
                    EXPECT_EQ(d.point(i)->getPos()(k), before[i](k));
        } else {
            sawDone = true;
            EXPECT_EQ(passes, 2);
            EXPECT_EQ(d.numPrimitives(), 96u);
        }
    }
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
    EXPECT_TRUE(sawStopped);
    EXPECT_TRUE(sawDone);
}

// Every new or moved point is an affine mix of old ones (weights summing to
// 1), so a value equal on every point stays that value: vector attributes
// as well as plain floats.
TEST(GQ_SubdivideTest, EqualValuesStayEqual)
{
    GU_Detail d;
    const float zero[3] = {0, 0, 0};
    const int f = d.addAttribute("f", 4, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    const int n = d.addAttribute("n", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
    ASSERT_GE(f, 0);
    ASSERT_GE(n, 0);
    cube(d);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        *d.point(i)->getData().floatAt(f) = 3;
        d.point(i)->getData().floatAt(n)[0] = 0;
        d.point(i)->getData().floatAt(n)[1] = 0.5f;
        d.point(i)->getData().floatAt(n)[2] = 1;
    }
    {
        GQ_Detail gq(&d, nullptr, 1e-6f);
        GQ_SubdivideParms parms;
        ASSERT_EQ(gq.subdivide(parms, nullptr), 1);
    }
    ASSERT_EQ(d.numPoints(), 26u);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        SCOPED_TRACE(i);
        const GB_AttributeData &v = d.point(i)->getData();
        EXPECT_NEAR(*v.floatAt(f), 3, 1e-5);
        EXPECT_NEAR(v.floatAt(n)[0], 0, 1e-5);
        EXPECT_NEAR(v.floatAt(n)[1], 0.5, 1e-5);
        EXPECT_NEAR(v.floatAt(n)[2], 1, 1e-5);
    }
}

// Two unit quads side by side, each vertex carrying (offset + x, y) of its
// corner, the offset 0 on the left quad and 10 on the right (a seam on the
// shared side). Here every point stays on the even lattice of its pass:
// corners (n = 2) stay, border points follow the crease rule between two
// evenly spaced neighbours, the shared side is smooth with face points at
// x = 0.5 and 1.5 beside it. Vertex values are never moved: corners keep
// theirs, edge points take the mean of the edge's two ends on that face,
// face points the mean of the face's corners. So each vertex's value minus
// its face's offset is its point's (x, y) exactly, pass after pass, and
// the two sides of the seam keep their own offsets.
TEST(GQ_SubdivideTest, VertexValuesFollowTheCornersOfTheirFace)
{
    for (int passes : {1, 2}) {
        SCOPED_TRACE(passes);
        GU_Detail d;
        float zero[2] = {0, 0};
        int off = d.addAttribute("uv", 8, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT);
        auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}});
        GEO_PrimPoly *a = poly(d, p, {0, 1, 4, 3});
        GEO_PrimPoly *b = poly(d, p, {1, 2, 5, 4});
        for (GEO_PrimPoly *q : {a, b})
            for (int v = 0; v < 4; v++) {
                float *uv = q->getVertex(unsigned(v)).getData().floatAt(off);
                const UT_Vector4 &pos = q->getVertex(unsigned(v)).getPos();
                uv[0] = (q == b ? 10.0f : 0.0f) + pos.x();
                uv[1] = pos.y();
            }
        GQ_Detail gq(&d, nullptr, 1e-6f);
        GQ_SubdivideParms parms;
        parms.iterations = passes;
        ASSERT_EQ(gq.subdivide(parms, nullptr), passes);
        ASSERT_EQ(d.numPrimitives(), passes == 1 ? 8u : 32u);
        int left = 0, right = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *q = d.primitive(i);
            ASSERT_EQ(q->getVertexCount(), 4);
            // A quad of the right half lies at x >= 1.
            double cx = 0;
            for (int v = 0; v < 4; v++)
                cx += q->getVertex(unsigned(v)).getPos().x() / 4.0;
            const float offset = cx > 1 ? 10.0f : 0.0f;
            (cx > 1 ? right : left)++;
            for (int v = 0; v < 4; v++) {
                SCOPED_TRACE(testing::Message() << "quad " << i << " vertex " << v);
                const UT_Vector4 &pos = q->getVertex(unsigned(v)).getPos();
                const float *uv = q->getVertex(unsigned(v)).getData().floatAt(off);
                EXPECT_NEAR(uv[0] - offset, pos.x(), 1e-5);
                EXPECT_NEAR(uv[1], pos.y(), 1e-5);
            }
        }
        EXPECT_EQ(left, right);
    }
}
