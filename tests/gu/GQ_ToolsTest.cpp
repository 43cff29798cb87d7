// Tools over the quad-edge structure: cusping, crease weights, boundary and
// edge-depth groups.

#include "gu/poly/GQ_Detail.h"

#include "GQ_TestMeshes.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/ray/GU_RayTree.h"
#include "util/UT_IntArray.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <tuple>

using namespace gqtest;

namespace {

// Points used by at least one primitive.
std::set<GEO_Point *>
usedPoints(const GU_Detail &d)
{
    std::set<GEO_Point *> s;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        for (int v = 0; v < d.primitive(i)->getVertexCount(); v++)
            s.insert(d.primitive(i)->getVertex(unsigned(v)).getPt());
    return s;
}

std::vector<int>
groupNumbers(GB_PointGroup *g, const GU_Detail &d)
{
    std::vector<int> out;
    for (unsigned i = 0; i < d.numPoints(); i++)
        if (g->contains(d.point(i)))
            out.push_back(int(i));
    return out;
}

} // namespace

TEST(GQ_CuspTest, CubeCornersSplitPerFace)
{
    struct Case {
        float angle;
        unsigned points;
    } cases[] = {{30, 24}, {100, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        GU_Detail d;
        cube(d);
        {
            GQ_Detail gq(&d, nullptr, 1e-6f);
            gq.cusp(c.angle);
            checkStructure(gq);
            for (int i = 0; i < gq.edgeSlots(); i++)
                if (GQ_QuarterEdge *e = gq.edge(i)) {
                    EXPECT_FALSE(e->flags() & GQ_EDGE_CUSP);
                }
            EXPECT_EQ(euler(gq), c.points == 24 ? 6 * 1 : 2);
        }
        EXPECT_EQ(d.numPoints(), c.points);
        EXPECT_EQ(usedPoints(d).size(), c.points);
        if (c.points == 24) {
            // No two quads share a point; positions are kept.
            std::set<GEO_Point *> seen;
            for (unsigned i = 0; i < d.numPrimitives(); i++)
                for (int v = 0; v < 4; v++) {
                    GEO_Point *pt = d.primitive(i)->getVertex(unsigned(v)).getPt();
                    EXPECT_TRUE(seen.insert(pt).second);
                    const UT_Vector4 &pos = pt->getPos();
                    EXPECT_TRUE((pos.x() == 0 || pos.x() == 1) && (pos.y() == 0 || pos.y() == 1));
                }
        }
    }
}

TEST(GQ_CuspTest, OpenAndFoldedGrids)
{
    // A flat grid: boundary points have counter 1 and stay whole.
    {
        GU_Detail d;
        grid(d, 2);
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.cusp(30);
        EXPECT_EQ(d.numPoints(), 9u);
    }
    // Two quads folded at a right angle along their shared side: the two
    // ends of the fold are on the boundary and have one sharp edge (counter
    // 2), so they split in two; nothing else does.
    {
        GU_Detail d;
        auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}});
        poly(d, p, {0, 1, 2, 3});
        poly(d, p, {1, 4, 5, 2});
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.cusp(30);
        checkStructure(gq);
        EXPECT_EQ(d.numPoints(), 8u);
        EXPECT_EQ(euler(gq), 2);
        // The polygons no longer share a point.
        std::set<GEO_Point *> a, b;
        for (int v = 0; v < 4; v++) {
            a.insert(d.primitive(0)->getVertex(unsigned(v)).getPt());
            b.insert(d.primitive(1)->getVertex(unsigned(v)).getPt());
        }
        for (GEO_Point *pt : a)
            EXPECT_EQ(b.count(pt), 0u);
    }
    // A 2x2 grid folded at a right angle along its middle column: the
    // three points of the fold (two on the boundary, counter 1 + 1, and the
    // middle one with two sharp edges) split in two. The quads on one side
    // still share their two fold points with each other, none with the
    // other side.
    {
        GU_Detail d;
        grid(d, 2);
        for (int r = 0; r <= 2; r++)
            d.point(unsigned(r * 3 + 2))->getPos() = UT_Vector4(1, float(r), 1, 1);
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.cusp(30);
        checkStructure(gq);
        EXPECT_EQ(d.numPoints(), 12u);
        auto pointsOf = [&d](unsigned prim) {
            std::set<GEO_Point *> s;
            for (int v = 0; v < 4; v++)
                s.insert(d.primitive(prim)->getVertex(unsigned(v)).getPt());
            return s;
        };
        auto shared = [&](unsigned p, unsigned q) {
            const std::set<GEO_Point *> a = pointsOf(p), b = pointsOf(q);
            size_t n = 0;
            for (GEO_Point *pt : a)
                n += b.count(pt);
            return n;
        };
        // Quads 0 and 2 are the flat side, 1 and 3 the folded side.
        EXPECT_EQ(shared(0, 2), 2u);
        EXPECT_EQ(shared(1, 3), 2u);
        for (unsigned p : {0u, 2u})
            for (unsigned q : {1u, 3u}) {
                SCOPED_TRACE(p * 10 + q);
                EXPECT_EQ(shared(p, q), 0u);
            }
    }
}

// A bumpy triangulated height field, where sharp edges end inside the
// surface, cross, and meet the boundary. Around every original point the
// triangles fall into runs joined by smooth shared edges (worked out here
// from the triangles alone, in double precision): after cusping, two
// triangle corners at that point use the same point exactly when they are
// in the same run, and every point keeps its position.
TEST(GQ_CuspTest, CornersShareAPointExactlyWithinASmoothRun)
{
    const int n = 6;
    GU_Detail d;
    std::vector<UT_Vector3> pos;
    for (int r = 0; r <= n; r++)
        for (int c = 0; c <= n; c++)
            pos.push_back(UT_Vector3(float(c), float(r), 0.45f * float((r * 7 + c * 13) % 5)));
    auto p = addPoints(d, pos);
    std::vector<std::array<int, 3>> tris;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            const int a = r * (n + 1) + c, b = a + 1, e = a + n + 2, f = a + n + 1;
            if ((r + c) % 2) {
                tris.push_back({a, b, e});
                tris.push_back({a, e, f});
            } else {
                tris.push_back({a, b, f});
                tris.push_back({b, e, f});
            }
        }
    for (const auto &t : tris)
        poly(d, p, {t[0], t[1], t[2]});

    // Unit normals and the runs: union-find over the corners (triangle,
    // slot), joined across every smooth shared edge.
    const double c30 = std::cos(30.0 * 3.14159265358979323846 / 180.0);
    std::vector<std::array<double, 3>> nrm;
    for (const auto &t : tris) {
        double u[3], v[3];
        for (int k = 0; k < 3; k++) {
            u[k] = double(pos[size_t(t[1])][k]) - double(pos[size_t(t[0])][k]);
            v[k] = double(pos[size_t(t[2])][k]) - double(pos[size_t(t[0])][k]);
        }
        std::array<double, 3> m = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                   u[0] * v[1] - u[1] * v[0]};
        const double l = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        nrm.push_back({m[0] / l, m[1] / l, m[2] / l});
    }
    std::vector<int> root(tris.size() * 3);
    for (size_t i = 0; i < root.size(); i++)
        root[i] = int(i);
    std::function<int(int)> find = [&](int x) {
        return root[size_t(x)] == x ? x : root[size_t(x)] = find(root[size_t(x)]);
    };
    auto slotOf = [&](size_t t, int pt) {
        for (int k = 0; k < 3; k++)
            if (tris[t][size_t(k)] == pt)
                return int(t * 3) + k;
        return -1;
    };
    int sharp = 0;
    for (size_t s = 0; s < tris.size(); s++)
        for (size_t t = s + 1; t < tris.size(); t++) {
            std::vector<int> common;
            for (int a : tris[s])
                if (slotOf(t, a) >= 0)
                    common.push_back(a);
            if (common.size() != 2)
                continue;
            const double dt =
                nrm[s][0] * nrm[t][0] + nrm[s][1] * nrm[t][1] + nrm[s][2] * nrm[t][2];
            ASSERT_GT(std::fabs(dt - c30), 1e-3) << "an edge too close to the angle";
            if (dt < c30) {
                sharp++;
                continue;
            }
            for (int a : common)
                root[size_t(find(slotOf(s, a)))] = find(slotOf(t, a));
        }
    ASSERT_GT(sharp, 10);
    ASSERT_LT(sharp, int(tris.size() * 3 / 2) - 10);
    std::set<int> runs;
    for (size_t i = 0; i < root.size(); i++)
        runs.insert(find(int(i)));
    ASSERT_GT(runs.size(), pos.size() + 10) << "few points to split";

    {
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.cusp(30);
        checkStructure(gq);
    }
    EXPECT_EQ(d.numPoints(), runs.size());
    for (size_t s = 0; s < root.size(); s++) {
        GEO_Point *ps = d.primitive(unsigned(s / 3))->getVertex(unsigned(s % 3)).getPt();
        const UT_Vector3 &want = pos[size_t(tris[s / 3][s % 3])];
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(ps->getPos()[k], want[k]) << s;
        for (size_t t = s + 1; t < root.size(); t++) {
            if (tris[s / 3][s % 3] != tris[t / 3][t % 3])
                continue;
            GEO_Point *pt = d.primitive(unsigned(t / 3))->getVertex(unsigned(t % 3)).getPt();
            EXPECT_EQ(ps == pt, find(int(s)) == find(int(t))) << s << " " << t;
        }
    }
}

// The new points of a split copy the whole point: position with its
// weight and every attribute value.
TEST(GQ_CuspTest, SplitPointsCopyPositionAndValues)
{
    GU_Detail d;
    cube(d);
    float zero = 0;
    int off = d.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
    std::map<std::tuple<float, float, float>, float> valueAt;
    for (unsigned i = 0; i < d.numPoints(); i++) {
        GEO_Point *pt = d.point(i);
        pt->getData().floatAt(off)[0] = 10.0f * float(i + 1);
        pt->getPos().w() = float(i + 2);
        const UT_Vector4 &p = pt->getPos();
        valueAt[{p.x(), p.y(), p.z()}] = float(i);
    }
    {
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.cusp(30);
    }
    ASSERT_EQ(d.numPoints(), 24u);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        SCOPED_TRACE(i);
        GEO_Point *pt = d.point(i);
        const UT_Vector4 &p = pt->getPos();
        auto it = valueAt.find({p.x(), p.y(), p.z()});
        ASSERT_NE(it, valueAt.end());
        EXPECT_EQ(pt->getData().floatAt(off)[0], 10.0f * (it->second + 1));
        EXPECT_EQ(p.w(), it->second + 2);
    }
}

namespace {

// The structure being cusped: the first poll that finds a marked edge (in
// the edge pass, once edges have been classified) answers interrupted.
GQ_Detail *theCuspWatch = nullptr;
bool theCuspInterrupted = false;

void
interruptCusping(UT_Interrupt *me, int code, const char *)
{
    if (code != UT_INTERRUPT_POLL || !theCuspWatch || theCuspInterrupted)
        return;
    for (int i = 0; i < theCuspWatch->edgeSlots(); i++)
        if (GQ_QuarterEdge *e = theCuspWatch->edge(i); e && (e->flags() & GQ_EDGE_CUSP)) {
            theCuspInterrupted = true;
            me->interrupt(0);
            return;
        }
}

} // namespace

// An interrupt from the user during the edge pass stops the passes: the
// cube's corners have their counters already, yet no point is split, no
// edge keeps its mark, and the operation is closed again.
TEST(GQ_CuspTest, InterruptSplitsNothingAndLeavesNoMarks)
{
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(interruptCusping);
    theCuspInterrupted = false;
    GU_Detail d;
    // The grid's points first, then the cube, then the grid's quads: the
    // cube's edges come first in the edge pass, its corners last among the
    // points.
    std::vector<UT_Vector3> pos;
    for (int r = 0; r <= 20; r++)
        for (int c = 0; c <= 20; c++)
            pos.push_back(UT_Vector3(5.0f * float(c), 5.0f * float(r), 0));
    auto g = addPoints(d, pos);
    cube(d, 200, 201);
    for (int r = 0; r < 20; r++)
        for (int c = 0; c < 20; c++) {
            int a = r * 21 + c;
            poly(d, g, {a, a + 1, a + 22, a + 21});
        }
    const unsigned points = d.numPoints();
    {
        GQ_Detail gq(&d, nullptr, 1e-6f, &own);
        ASSERT_TRUE(own.opStart("Cooking"));
        theCuspWatch = &gq;
        gq.cusp(30);
        theCuspWatch = nullptr;
        EXPECT_EQ(own.getDepth(), 1);
        own.opEnd();
        for (int i = 0; i < gq.edgeSlots(); i++)
            if (GQ_QuarterEdge *e = gq.edge(i)) {
                EXPECT_FALSE(e->flags() & GQ_EDGE_CUSP);
                EXPECT_FALSE(e->sym()->flags() & GQ_EDGE_CUSP);
            }
        checkStructure(gq);
        ASSERT_GT(gq.edgeSlots(), 256);
    }
    EXPECT_TRUE(theCuspInterrupted);
    EXPECT_EQ(d.numPoints(), points);
    EXPECT_EQ(usedPoints(d).size(), size_t(points));
}

TEST(GQ_CuspTest, CuspGroupLeavesGeometry)
{
    GU_Detail d;
    cube(d);
    auto p = addPoints(d, {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}, {7, 0, 0}, {7, 1, 0}});
    poly(d, p, {0, 1, 2, 3});
    poly(d, p, {1, 4, 5, 2});
    struct Case {
        float angle;
        int members;
    } cases[] = {{30, 6}, {100, 0}, {0, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("cusped");
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.createCuspGroup(c.angle, g);
        int n = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            n += g->contains(d.primitive(i));
        EXPECT_EQ(n, c.members);
        EXPECT_EQ(d.numPoints(), 14u);
        d.destroyPrimitiveGroup(g);
    }
}

TEST(GQ_CreaseTest, WeightsFromFacesAndAttributes)
{
    // Raising to the larger of two weights.
    {
        GU_Detail d;
        grid(d, 1);
        GQ_Detail gq(&d, nullptr, 1e-6f);
        auto *q = static_cast<GEO_PrimPoly *>(d.primitive(0));
        gq.creaseFace(q, 2);
        gq.creaseFace(q, 1);
        EXPECT_EQ(gq.getCreaseWeight(d.point(0), d.point(1)), 2);
        EXPECT_EQ(gq.getCreaseWeight(d.point(1), d.point(0)), 2);
        EXPECT_EQ(gq.getCreaseWeight(d.point(2), d.point(0)), 2);
        EXPECT_EQ(gq.getCreaseWeight(d.point(0), d.point(3)), 0); // diagonal: no edge
        // A non-finite weight (from an untrusted attribute) is taken as no
        // crease: stored as is it would be copied into every edge the
        // subdivision splits from it and written back into the output's
        // vertex attributes.
        gq.setCreaseWeight(d.point(0), d.point(1), std::numeric_limits<float>::infinity());
        EXPECT_EQ(gq.getCreaseWeight(d.point(0), d.point(1)), 0);
    }
    // Vertex weights 1, 2, 3, 4 give the sides (3, 0), (0, 1), (1, 2),
    // (2, 3) the weights 4, 1, 2, 3; stored back they round-trip.
    {
        GU_Detail d;
        float zero = 0;
        int vo = d.addAttribute("creaseweight", 4, GB_ATTRIB_FLOAT, &zero, GEO_VERTEX_DICT);
        auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
        GEO_PrimPoly *q = poly(d, p, {0, 1, 2, 3});
        for (int v = 0; v < 4; v++)
            *q->getVertex(unsigned(v)).getData().floatAt(vo) = float(v + 1);
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.creaseFromAttributes(q, -1, -1);
        EXPECT_EQ(gq.getCreaseWeight(p[3], p[0]), 4);
        EXPECT_EQ(gq.getCreaseWeight(p[0], p[1]), 1);
        EXPECT_EQ(gq.getCreaseWeight(p[1], p[2]), 2);
        EXPECT_EQ(gq.getCreaseWeight(p[2], p[3]), 3);
        for (int v = 0; v < 4; v++)
            *q->getVertex(unsigned(v)).getData().floatAt(vo) = 0;
        gq.storeCreaseWeights();
        EXPECT_EQ(*q->getVertex(3).getData().floatAt(vo), 4);
        EXPECT_EQ(*q->getVertex(0).getData().floatAt(vo), 1);
    }
    // An open polyline over a mesh creases only its sides that are edges.
    {
        GU_Detail d;
        auto p = grid(d, 2);
        GQ_Detail gq(&d, nullptr, 1e-6f);
        GU_Detail other;
        auto o = addPoints(other, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, 0, 0}});
        // Points 0, 1, 4 of the crease detail address the mesh's 0, 1, 4.
        GEO_PrimPoly *line = poly(other, o, {0, 1, 4}, false);
        gq.creaseFace(line, 3);
        EXPECT_EQ(gq.getCreaseWeight(p[0], p[1]), 3);
        EXPECT_EQ(gq.getCreaseWeight(p[1], p[4]), 3);
        int creased = 0;
        for (float w : gq.creaseWeights())
            creased += w != 0;
        EXPECT_EQ(creased, 2);
    }
    // The primitive value: given by offset it wins over a vertex attribute;
    // searched for, it serves only when the detail has no vertex one.
    {
        struct Case {
            const char *what;
            bool vertexAttribute, passPrimOffset;
            float want;
        } cases[] = {
            {"primitive only, searched", false, false, 2.5f},
            {"primitive offset given", true, true, 2.5f},
            {"both searched: vertex first", true, false, 7.0f},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            GU_Detail d;
            float zero = 0;
            int po = d.addAttribute("creaseweight", 4, GB_ATTRIB_FLOAT, &zero, GEO_PRIMITIVE_DICT);
            int vo = c.vertexAttribute
                         ? d.addAttribute("creaseweight", 4, GB_ATTRIB_FLOAT, &zero, GEO_VERTEX_DICT)
                         : -1;
            auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
            GEO_PrimPoly *q = poly(d, p, {0, 1, 2, 3});
            *q->getData().floatAt(po) = 2.5f;
            if (vo >= 0)
                for (int v = 0; v < 4; v++)
                    *q->getVertex(unsigned(v)).getData().floatAt(vo) = 7;
            GQ_Detail gq(&d, nullptr, 1e-6f);
            gq.creaseFromAttributes(q, -1, c.passPrimOffset ? po : -1);
            for (int s = 0; s < 4; s++)
                EXPECT_EQ(gq.getCreaseWeight(p[size_t(s)], p[size_t((s + 1) % 4)]), c.want) << s;
        }
    }
    // Neither attribute: nothing changes.
    {
        GU_Detail d;
        grid(d, 1);
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.creaseFromAttributes(static_cast<GEO_PrimPoly *>(d.primitive(0)), -1, -1);
        for (float w : gq.creaseWeights())
            EXPECT_EQ(w, 0);
    }
}

TEST(GQ_CreaseTest, CreaseCurvesFollowChains)
{
    struct Case {
        const char *name;
        float inner, outer;
        int curves;
    } cases[] = {
        {"one loop", 1, 1, 1},
        {"two weights", 1, 2, 2},
        {"zero", 1e-6f, 1e-6f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        auto p = grid(d, 2);
        GQ_Detail gq(&d, nullptr, 1e-6f);
        // The border loop of the 2 x 2 grid: its bottom row one weight, the
        // rest another.
        int loop[] = {0, 1, 2, 5, 8, 7, 6, 3};
        for (int i = 0; i < 8; i++)
            gq.setCreaseWeight(p[size_t(loop[i])], p[size_t(loop[(i + 1) % 8])],
                               i < 2 ? c.inner : c.outer);
        unsigned before = d.numPrimitives();
        GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("curves");
        gq.makeCreaseCurves(g);
        EXPECT_EQ(int(d.numPrimitives() - before), c.curves);
        int po = d.findAttribute("creaseweight", 4, GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT);
        ASSERT_GE(po, 0);
        int points = 0;
        for (unsigned i = before; i < d.numPrimitives(); i++) {
            auto *curve = static_cast<GEO_PrimPoly *>(d.primitive(i));
            EXPECT_FALSE(curve->isClosed());
            EXPECT_TRUE(g->contains(curve));
            points += curve->getVertexCount();
            // Consecutive points of a curve are joined by an edge.
            for (int v = 0; v + 1 < curve->getVertexCount(); v++)
                EXPECT_TRUE(gq.findEdgeBetween(curve->getVertex(unsigned(v)).getPt(),
                                               curve->getVertex(unsigned(v + 1)).getPt()));
        }
        // A loop closes on its first point; two chains share their ends.
        if (c.curves) {
            EXPECT_EQ(points, c.curves == 1 ? 9 : 10);
        }
    }
}

TEST(GQ_BoundaryTest, GridBoundaries)
{
    GU_Detail d;
    auto p = grid(d, 3);
    GQ_Detail gq(&d, nullptr, 1e-6f);
    GB_PrimitiveGroup *polys = d.primitiveGroups().newGroup("bp");
    gq.boundaryPolygonGroup(polys);
    int n = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        n += polys->contains(d.primitive(i));
    EXPECT_EQ(n, 8);
    EXPECT_FALSE(polys->contains(d.primitive(4)));

    GB_PointGroup *pts = d.pointGroups().newGroup("bpts");
    UT_IntArray ends;
    gq.boundaryPointGroup(pts, &ends);
    ASSERT_EQ(ends.count(), 1u);
    EXPECT_EQ(ends[0], 11);
    // The 12 border points in walking order: consecutive ones are joined by
    // a boundary edge, and the walk closes.
    std::vector<GEO_Point *> order;
    for (unsigned i = 0; i < d.numPoints(); i++)
        if (pts->contains(d.point(i)))
            order.push_back(d.point(i));
    EXPECT_EQ(order.size(), 12u);
    ASSERT_TRUE(pts->entryList());
    std::vector<GEO_Point *> walk;
    for (GB_GroupEntry *e = pts->entryList()->first(); e; e = GB_GroupEntryList::following(e))
        walk.push_back(static_cast<GEO_Point *>(e->element()));
    ASSERT_EQ(walk.size(), 12u);
    for (size_t i = 0; i < 12; i++) {
        GQ_QuarterEdge *e = gq.findEdgeBetween(walk[i], walk[(i + 1) % 12]);
        ASSERT_TRUE(e) << i;
        EXPECT_TRUE(GQisBoundary(e));
    }
}

TEST(GQ_BoundaryTest, LoopsAndClosedShapes)
{
    struct Case {
        const char *name;
        int build; // 0 cube, 1 two grids, 2 grid with a hole
        std::vector<int> ends;
    } cases[] = {
        {"closed cube", 0, {}},
        {"two grids", 1, {3, 7}},
        {"grid with a hole", 2, {11, 15}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        if (c.build == 0) {
            cube(d);
        } else if (c.build == 1) {
            grid(d, 1);
            auto p = addPoints(d, {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}});
            poly(d, p, {0, 1, 2, 3});
        } else {
            grid(d, 3);
            d.deletePrimitive(4u, 0);
        }
        GQ_Detail gq(&d, nullptr, 1e-6f);
        GB_PointGroup *pts = d.pointGroups().newGroup("b");
        UT_IntArray ends;
        ends.append(99);
        gq.boundaryPointGroup(pts, &ends);
        std::vector<int> got(ends.data(), ends.data() + ends.count());
        EXPECT_EQ(got, c.ends);
        GB_PrimitiveGroup *polys = d.primitiveGroups().newGroup("bp");
        gq.boundaryPolygonGroup(polys);
        int n = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            n += polys->contains(d.primitive(i));
        EXPECT_EQ(n, c.build == 0 ? 0 : int(d.numPrimitives()));
    }
}

// The points within depth edges of a point, or of any point of a group of
// seeds (worked by hand on the 4 x 4 points of a 3 x 3 grid, numbered by
// rows): a single seed is grown alike by both forms.
TEST(GQ_BoundaryTest, EdgeDepth)
{
    struct Case {
        std::vector<int> seeds;
        int depth;
        std::vector<int> members;
    } cases[] = {
        {{5}, 0, {5}},
        {{5}, 1, {1, 4, 5, 6, 9}},
        {{0}, 2, {0, 1, 2, 4, 5, 8}},
        {{0, 15}, 1, {0, 1, 4, 11, 14, 15}},
        {{5, 10}, 1, {1, 4, 5, 6, 9, 10, 11, 14}},
        {{0, 3}, 0, {0, 3}},
        {{}, 3, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.seeds.size() << " seeds, depth " << c.depth);
        GU_Detail d;
        auto p = grid(d, 3);
        GQ_Detail gq(&d, nullptr, 1e-6f);
        GB_PointGroup *seeds = d.pointGroups().newGroup("seeds");
        for (int s : c.seeds)
            seeds->add(p[size_t(s)]);
        GB_PointGroup *g = d.pointGroups().newGroup("depth");
        gq.groupNeighbourPoints(*seeds, c.depth, g);
        EXPECT_EQ(groupNumbers(g, d), c.members);
        if (c.seeds.size() == 1) {
            GB_PointGroup *one = d.pointGroups().newGroup("one");
            gq.groupNeighbourPoints(p[size_t(c.seeds[0])], c.depth, one);
            EXPECT_EQ(groupNumbers(one, d), c.members);
        }
    }
    // A point no polygon uses adds nothing.
    GU_Detail d;
    grid(d, 1);
    GEO_Point *lone = d.appendPoint();
    GQ_Detail gq(&d, nullptr, 1e-6f);
    GB_PointGroup *g = d.pointGroups().newGroup("depth");
    gq.groupNeighbourPoints(lone, 3, g);
    EXPECT_TRUE(groupNumbers(g, d).empty());
}

namespace {

std::vector<int>
vertexCounts(const GU_Detail &d)
{
    std::vector<int> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        out.push_back(d.primitive(i)->getVertexCount());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(GQ_RewriteTest, RemoveSharedEdges)
{
    struct Case {
        const char *name;
        int build; // 0 2x2 grid, 1 cube, 2 3x3 grid with a hole
        std::vector<int> counts;
    } cases[] = {
        {"grid", 0, {8}},
        {"cube", 1, {}},
        {"hole", 2, {4, 12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        if (c.build == 0)
            grid(d, 2);
        else if (c.build == 1)
            cube(d);
        else {
            grid(d, 3);
            d.deletePrimitive(4u, 0);
        }
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.removeSharedEdges();
        EXPECT_EQ(vertexCounts(d), c.counts);
        EXPECT_EQ(gq.faceCount(), int(c.counts.size()));
        if (c.build == 0) {
            // The border points only, each once.
            std::set<GEO_Point *> pts;
            for (int v = 0; v < 8; v++)
                pts.insert(d.primitive(0)->getVertex(unsigned(v)).getPt());
            EXPECT_EQ(pts.size(), 8u);
            EXPECT_EQ(d.numPoints(), 8u);
        }
        EXPECT_EQ(d.primitiveGroups().find("_keepPoly"), nullptr);
        EXPECT_EQ(d.primitiveGroups().find("_deletePoly"), nullptr);
    }
}

// A rewrite deletes the polygons an earlier inside query's ray tree was
// built over: the next query must see the new mesh (a kept tree would read
// deleted primitives).
TEST(GQ_RewriteTest, InsideQueriesAfterARewriteSeeTheNewMesh)
{
    struct Case {
        const char *name;
        bool dual;
    } cases[] = {
        // A closed cube has no boundary loop: nothing is left.
        {"shared edges removed", false},
        // The octahedron of face centres (|x| + |y| + |z| <= 1) leaves out
        // the cube's corner region.
        {"dual", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        cube(d, -1, 1);
        GQ_Detail gq(&d, nullptr, 1e-6f);
        const UT_Vector3 nearCorner(0.8f, 0.8f, 0.8f);
        ASSERT_EQ(gq.insideOf(nearCorner, nullptr), GU_RAY_INSIDE);
        if (c.dual)
            gq.dual();
        else
            gq.removeSharedEdges();
        EXPECT_EQ(gq.insideOf(nearCorner, nullptr), GU_RAY_OUTSIDE);
    }
}

TEST(GQ_RewriteTest, DualOfCubeIsOctahedron)
{
    GU_Detail d;
    cube(d, -1, 1);
    GQ_Detail gq(&d, nullptr, 1e-6f);
    gq.dual();
    checkStructure(gq);
    EXPECT_EQ(vertexCounts(d), std::vector<int>(8, 3));
    ASSERT_EQ(d.numPoints(), 6u);
    // The face centres: the unit points on the axes.
    for (unsigned i = 0; i < 6; i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        EXPECT_FLOAT_EQ(std::fabs(p.x()) + std::fabs(p.y()) + std::fabs(p.z()), 1.0f);
        EXPECT_FLOAT_EQ(p.x() * p.x() + p.y() * p.y() + p.z() * p.z(), 1.0f);
    }
    EXPECT_EQ(gq.edgeCount(), 12);
    EXPECT_EQ(gq.isClosedManifold(), 1);

    // An open grid: only its inner points have three or more faces.
    GU_Detail g;
    grid(g, 3);
    GQ_Detail gg(&g, nullptr, 1e-6f);
    gg.dual();
    EXPECT_EQ(vertexCounts(g), std::vector<int>(4, 4));
}

TEST(GQ_RewriteTest, SmoothingCutsCorners)
{
    GU_Detail d;
    cube(d);
    GQ_Detail gq(&d, nullptr, 1e-6f);
    gq.smooth(1.0f, 0.5f, 1);
    checkStructure(gq);
    std::vector<int> counts = vertexCounts(d);
    ASSERT_EQ(counts.size(), 26u);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 3), 8);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 4), 18);
    EXPECT_EQ(gq.isClosedManifold(), 1);
    EXPECT_EQ(euler(gq), 2);
    // Doo-Sabin weights on a unit quad: 9/16, 3/16, 1/16, 3/16 take every
    // corner a quarter of the side inwards, so the first face's corners lie
    // at 0.25 and 0.75.
    const GEO_Primitive *face = d.primitive(0);
    for (int v = 0; v < 4; v++) {
        const UT_Vector4 &p = face->getVertex(unsigned(v)).getPos();
        EXPECT_NEAR(p.z(), 0.0f, 1e-6f);
        EXPECT_TRUE(std::fabs(p.x() - 0.25f) < 1e-6f || std::fabs(p.x() - 0.75f) < 1e-6f);
        EXPECT_TRUE(std::fabs(p.y() - 0.25f) < 1e-6f || std::fabs(p.y() - 0.75f) < 1e-6f);
    }
    // Every point is used, and a second pass keeps the mesh closed.
    EXPECT_EQ(usedPoints(d).size(), d.numPoints());
    gq.smooth(1.0f, 0.5f, 1);
    checkStructure(gq);
    EXPECT_EQ(gq.isClosedManifold(), 1);
    EXPECT_EQ(euler(gq), 2);
}

// The new faces average the values of the faces they come from (corner
// faces the faces around the corner, edge faces the two beside the edge),
// and the corners are affine mixes of the old corners: values equal
// everywhere stay as they were, vector attributes as well as plain floats.
TEST(GQ_RewriteTest, SmoothingKeepsEqualValues)
{
    GU_Detail d;
    const float zero[3] = {0, 0, 0};
    const int pf = d.addAttribute("pf", 4, GB_ATTRIB_FLOAT, zero, GEO_PRIMITIVE_DICT);
    const int pv = d.addAttribute("pv", 12, GB_ATTRIB_VECTOR, zero, GEO_PRIMITIVE_DICT);
    const int nv = d.addAttribute("nv", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
    ASSERT_GE(pf, 0);
    ASSERT_GE(pv, 0);
    ASSERT_GE(nv, 0);
    cube(d);
    const float v[3] = {0, 0.5f, 1};
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        *d.primitive(i)->getData().floatAt(pf) = 2;
        for (int c = 0; c < 3; c++)
            d.primitive(i)->getData().floatAt(pv)[c] = v[c];
    }
    for (unsigned i = 0; i < d.numPoints(); i++)
        for (int c = 0; c < 3; c++)
            d.point(i)->getData().floatAt(nv)[c] = v[c];
    {
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.smooth(1.0f, 0.5f, 1);
    }
    ASSERT_EQ(d.numPrimitives(), 26u);
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        SCOPED_TRACE(testing::Message() << "primitive " << i);
        const GB_AttributeData &a = d.primitive(i)->getData();
        EXPECT_NEAR(*a.floatAt(pf), 2, 1e-5);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(a.floatAt(pv)[c], v[c], 1e-5) << c;
    }
    for (unsigned i = 0; i < d.numPoints(); i++) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(d.point(i)->getData().floatAt(nv)[c], v[c], 1e-5) << c;
    }
}

// The new polygons' primitive values average the polygons they come from:
// a shrunken face keeps its own, an edge polygon takes the mean of the two
// faces along its edge, a corner polygon the mean of the faces around its
// point. On a unit cube every point after one pass lies on exactly one of
// the cube's face planes (the corners move within their face), so the
// faces a new polygon comes from are the planes its points lie on. Face
// values are powers of two, so each subset has its own mean.
TEST(GQ_RewriteTest, SmoothingAveragesThePolygonsAroundEachNewFace)
{
    GU_Detail d;
    const float zero = 0;
    const int pf = d.addAttribute("pf", 4, GB_ATTRIB_FLOAT, &zero, GEO_PRIMITIVE_DICT);
    ASSERT_GE(pf, 0);
    cube(d);
    // The value of each face plane, keyed by axis * 2 + (coordinate 1).
    std::map<int, float> planeValue;
    auto planeOf = [](const GEO_Primitive *prim) {
        for (int axis = 0; axis < 3; axis++) {
            const float c = prim->getVertex(0).getPos()(axis);
            bool flat = true;
            for (int v = 1; v < prim->getVertexCount(); v++)
                flat = flat && prim->getVertex(unsigned(v)).getPos()(axis) == c;
            if (flat)
                return axis * 2 + (c > 0.5f ? 1 : 0);
        }
        return -1;
    };
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const float value = float(1 << i);
        *d.primitive(i)->getData().floatAt(pf) = value;
        planeValue[planeOf(d.primitive(i))] = value;
    }
    ASSERT_EQ(planeValue.size(), 6u);
    {
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.smooth(1.0f, 0.5f, 1);
    }
    ASSERT_EQ(d.numPrimitives(), 26u);
    std::map<size_t, int> bySources;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        SCOPED_TRACE(testing::Message() << "primitive " << i);
        const GEO_Primitive *prim = d.primitive(i);
        std::set<int> planes;
        for (int v = 0; v < prim->getVertexCount(); v++) {
            const UT_Vector4 &p = prim->getVertex(unsigned(v)).getPos();
            int on = 0;
            for (int axis = 0; axis < 3; axis++)
                for (int side = 0; side < 2; side++)
                    if (std::fabs(p(axis) - float(side)) < 1e-5f) {
                        planes.insert(axis * 2 + side);
                        on++;
                    }
            EXPECT_EQ(on, 1) << "vertex " << v;
        }
        float sum = 0;
        for (int k : planes)
            sum += planeValue[k];
        bySources[planes.size()]++;
        EXPECT_NEAR(*prim->getData().floatAt(pf), sum / float(planes.size()), 1e-5f);
    }
    // 6 shrunken faces, 12 edge polygons, 8 corner polygons.
    EXPECT_EQ(bySources, (std::map<size_t, int>{{1, 6}, {2, 12}, {3, 8}}));
}

TEST(GQ_RewriteTest, SmoothingKeepsOpenBorders)
{
    GU_Detail d;
    auto p = grid(d, 2);
    std::vector<UT_Vector4> before;
    for (GEO_Point *pt : p)
        before.push_back(pt->getPos());
    GQ_Detail gq(&d, nullptr, 1e-6f);
    gq.smooth(1.0f, 0.5f, 1);
    checkStructure(gq);
    // The 8 border points stay where they were; only the centre is split
    // (into one corner per quad). The first corner keeps the centre's own
    // point and the other three are copies, so 9 + 3 points: a fresh copy
    // for every corner would leave the centre's point in the detail used by
    // nothing (a stray point in the output) and its record without a ring.
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
        EXPECT_EQ(p[size_t(i)]->getPos().x(), before[size_t(i)].x());
        EXPECT_EQ(p[size_t(i)]->getPos().y(), before[size_t(i)].y());
    }
    EXPECT_EQ(d.numPoints(), 12u);
    // 4 shrunken quads, one centre quad and 4 edge faces along the inner
    // edges (triangles: their outer ends are border points).
    std::vector<int> counts = vertexCounts(d);
    EXPECT_EQ(counts, (std::vector<int>{3, 3, 3, 3, 4, 4, 4, 4, 4}));
}

// Corner weights away from the Doo-Sabin pair: u_k = (b cos(2 pi k / n) +
// 0.75) / n (plus 0.25 at k = 0), w_k = |u_k|^a, normalised. The expected
// corners come from a numpy transcription of that rule, applied to each
// original face's corners in polygon order (w_k = w_{n-k}, so the start and
// direction of the walk do not matter).
TEST(GQ_RewriteTest, SmoothingCornerWeightsFollowExponentAndBlend)
{
    using Corners = std::vector<std::array<float, 3>>;
    struct Case {
        const char *name;
        float a, b;
        std::vector<Corners> faces;
    } cases[] = {
        {"tetrahedron", 2.0f, 0.3f,
         {{{0.2272727f, 0.1363636f, 0.0f}, {0.5909091f, 1.2272727f, 0.0f},
           {1.6818182f, 0.1363636f, 0.0f}},
          {{0.2454545f, 0.0363636f, 0.1636364f}, {1.7f, 0.0363636f, 0.1636364f},
           {0.7545455f, 0.3272727f, 1.4727273f}},
          {{1.7454545f, 0.1727273f, 0.1636364f}, {0.6545455f, 1.2636364f, 0.1636364f},
           {0.8f, 0.4636364f, 1.4727273f}},
          {{0.1090909f, 0.1727273f, 0.1636364f}, {0.6181818f, 0.4636364f, 1.4727273f},
           {0.4727273f, 1.2636364f, 0.1636364f}}}},
        {"cube", 1.5f, 0.2f,
         {{{0.2386954f, 0.2386954f, 0.0f}, {0.2386954f, 0.7613046f, 0.0f},
           {0.7613046f, 0.7613046f, 0.0f}, {0.7613046f, 0.2386954f, 0.0f}},
          {{0.2386954f, 0.2386954f, 1.0f}, {0.7613046f, 0.2386954f, 1.0f},
           {0.7613046f, 0.7613046f, 1.0f}, {0.2386954f, 0.7613046f, 1.0f}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        if (std::string(c.name) == "cube")
            cube(d);
        else {
            auto p = addPoints(d, {{0, 0, 0}, {2, 0, 0}, {0.5f, 1.5f, 0}, {0.7f, 0.4f, 1.8f}});
            poly(d, p, {0, 2, 1});
            poly(d, p, {0, 1, 3});
            poly(d, p, {1, 2, 3});
            poly(d, p, {0, 3, 2});
        }
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.smooth(c.a, c.b, 1);
        for (size_t f = 0; f < c.faces.size(); f++) {
            const GEO_Primitive *prim = d.primitive(unsigned(f));
            ASSERT_EQ(prim->getVertexCount(), int(c.faces[f].size()));
            for (size_t v = 0; v < c.faces[f].size(); v++) {
                SCOPED_TRACE(testing::Message() << "face " << f << " corner " << v);
                const UT_Vector4 &p = prim->getVertex(unsigned(v)).getPos();
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(p(k), c.faces[f][v][size_t(k)], 1e-5f) << k;
            }
        }
    }
}

// Each iteration ends with a = (1 - b) a + b: two iterations equal one
// iteration followed by one with the updated exponent (and differ from two
// with the same exponent, so the check can tell).
TEST(GQ_RewriteTest, SmoothingUpdatesExponentBetweenIterations)
{
    const float a = 3.0f, b = 0.25f;
    auto run = [b](std::vector<std::pair<float, int>> passes) {
        GU_Detail d;
        auto p = addPoints(d, {{0, 0, 0}, {2, 0, 0}, {0.5f, 1.5f, 0}, {0.7f, 0.4f, 1.8f}});
        poly(d, p, {0, 2, 1});
        poly(d, p, {0, 1, 3});
        poly(d, p, {1, 2, 3});
        poly(d, p, {0, 3, 2});
        GQ_Detail gq(&d, nullptr, 1e-6f);
        for (auto &pass : passes)
            gq.smooth(pass.first, b, pass.second);
        std::vector<UT_Vector4> out;
        for (unsigned i = 0; i < d.numPoints(); i++)
            out.push_back(d.point(i)->getPos());
        return out;
    };
    const std::vector<UT_Vector4> twice = run({{a, 2}});
    const std::vector<UT_Vector4> stepped = run({{a, 1}, {(1 - b) * a + b, 1}});
    const std::vector<UT_Vector4> same = run({{a, 1}, {a, 1}});
    ASSERT_EQ(twice.size(), stepped.size());
    ASSERT_EQ(twice.size(), same.size());
    float apart = 0;
    for (size_t i = 0; i < twice.size(); i++) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(twice[i](k), stepped[i](k), 1e-5f) << k;
            apart = std::max(apart, std::fabs(twice[i](k) - same[i](k)));
        }
    }
    EXPECT_GT(apart, 1e-3f);
}

// The boundary-loop polygons take the primitive values of a polygon of
// their patch; the dual polygons start from the attribute defaults (they
// carry nothing from the mesh).
TEST(GQ_RewriteTest, RewrittenPolygonsValues)
{
    struct Case {
        const char *name;
        bool dual;
        float expected;
    } cases[] = {
        {"shared edges removed", false, 5.0f},
        {"dual", true, -1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        const float def = -1.0f;
        const int pf = d.addAttribute("pf", 4, GB_ATTRIB_FLOAT, &def, GEO_PRIMITIVE_DICT);
        ASSERT_GE(pf, 0);
        if (c.dual)
            cube(d);
        else
            grid(d, 2);
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            *d.primitive(i)->getData().floatAt(pf) = 5.0f;
        GQ_Detail gq(&d, nullptr, 1e-6f);
        if (c.dual)
            gq.dual();
        else
            gq.removeSharedEdges();
        ASSERT_GT(d.numPrimitives(), 0u);
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            EXPECT_EQ(*d.primitive(i)->getData().floatAt(pf), c.expected) << i;
    }
}
