// Plane cuts and the bricker over the quad-edge structure.

#include "gu/poly/GQ_Detail.h"

#include "GQ_TestMeshes.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace gqtest;

namespace {

// Area of a planar polygon by the cross-product sum.
double
polyArea(const GEO_Primitive *p)
{
    double x = 0, y = 0, z = 0;
    int n = p->getVertexCount();
    for (int i = 0; i < n; i++) {
        const UT_Vector4 &a = p->getVertex(unsigned(i)).getPos();
        const UT_Vector4 &b = p->getVertex(unsigned((i + 1) % n)).getPos();
        x += double(a.y()) * b.z() - double(a.z()) * b.y();
        y += double(a.z()) * b.x() - double(a.x()) * b.z();
        z += double(a.x()) * b.y() - double(a.y()) * b.x();
    }
    return 0.5 * std::sqrt(x * x + y * y + z * z);
}

int
members(const GU_Detail &d, const GB_PrimitiveGroup *g)
{
    int n = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        n += g->contains(d.primitive(i));
    return n;
}

} // namespace

TEST(GQ_CutTest, CubeCutAndClipped)
{
    GU_Detail d;
    cube(d);
    {
        GQ_Detail gq(&d, nullptr, -1.0f);
        GB_PrimitiveGroup *above = d.primitiveGroups().newGroup("above");
        GB_PrimitiveGroup *below = d.primitiveGroups().newGroup("below");
        EXPECT_EQ(gq.cutByPlane(UT_Vector3(0, 2, 0), -0.5f, 1, 1, above, below), 1);
        checkStructure(gq);
        EXPECT_EQ(d.numPoints(), 12u);
        EXPECT_EQ(d.numPrimitives(), 10u);
        EXPECT_EQ(members(d, above), 5);
        EXPECT_EQ(members(d, below), 5);
        EXPECT_EQ(gq.isClosedManifold(), 1);
        EXPECT_EQ(euler(gq), 2);
        double total = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            total += polyArea(d.primitive(i));
        EXPECT_NEAR(total, 6.0, 1e-6);
    }
    GU_Detail c;
    cube(c);
    GQ_Detail gq(&c, nullptr, -1.0f);
    gq.clipByPlane(UT_Vector3(0, 1, 0), -0.5f, 0);
    checkStructure(gq);
    ASSERT_EQ(c.numPrimitives(), 5u);
    double area = 0;
    for (unsigned i = 0; i < c.numPrimitives(); i++) {
        area += polyArea(c.primitive(i));
        for (int v = 0; v < c.primitive(i)->getVertexCount(); v++)
            EXPECT_GE(c.primitive(i)->getVertex(unsigned(v)).getPos().y(), 0.5f - 1e-6f);
    }
    EXPECT_NEAR(area, 3.0, 1e-6);
    EXPECT_EQ(c.primitiveGroups().find("_abovePlane"), nullptr);
}

TEST(GQ_CutTest, PlanesThroughPoints)
{
    // Along a row of existing points: nothing to split.
    {
        GU_Detail d;
        grid(d, 2);
        GQ_Detail gq(&d, nullptr, -1.0f);
        GB_PrimitiveGroup *above = d.primitiveGroups().newGroup("above");
        GB_PrimitiveGroup *below = d.primitiveGroups().newGroup("below");
        gq.cutByPlane(UT_Vector3(1, 0, 0), -1.0f + 4e-6f, 0, 1, above, below);
        EXPECT_EQ(d.numPoints(), 9u);
        EXPECT_EQ(d.numPrimitives(), 4u);
        EXPECT_EQ(members(d, above), 2);
        EXPECT_EQ(members(d, below), 2);
    }
    // Through two opposite corners: the quad splits along its diagonal.
    {
        GU_Detail d;
        grid(d, 1);
        GQ_Detail gq(&d, nullptr, -1.0f);
        gq.cutByPlane(UT_Vector3(1, -1, 0), 0.0f, 1, 0, nullptr, nullptr);
        checkStructure(gq);
        EXPECT_EQ(d.numPoints(), 4u);
        ASSERT_EQ(d.numPrimitives(), 2u);
        EXPECT_EQ(d.primitive(0)->getVertexCount(), 3);
        EXPECT_EQ(d.primitive(1)->getVertexCount(), 3);
    }
}

TEST(GQ_CutTest, ConcavePolygonGivesThreePieces)
{
    GU_Detail d;
    auto p = addPoints(d, {{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {2, 2, 0},
                           {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}});
    poly(d, p, {0, 1, 2, 3, 4, 5, 6, 7});
    GQ_Detail gq(&d, nullptr, -1.0f);
    GB_PrimitiveGroup *above = d.primitiveGroups().newGroup("above");
    GB_PrimitiveGroup *below = d.primitiveGroups().newGroup("below");
    gq.cutByPlane(UT_Vector3(0, 1, 0), -1.5f, 0, 1, above, below);
    checkStructure(gq);
    ASSERT_EQ(d.numPrimitives(), 3u);
    EXPECT_EQ(d.numPoints(), 12u);
    std::vector<double> areas;
    for (unsigned i = 0; i < 3; i++)
        areas.push_back(polyArea(d.primitive(i)));
    std::sort(areas.begin(), areas.end());
    EXPECT_NEAR(areas[0], 0.5, 1e-6);
    EXPECT_NEAR(areas[1], 0.5, 1e-6);
    EXPECT_NEAR(areas[2], 4.0, 1e-6);
    EXPECT_EQ(members(d, above), 2);
    EXPECT_EQ(members(d, below), 1);
}

TEST(GQ_CutTest, ClassifyingUncutPolygons)
{
    struct Case {
        const char *name;
        float offset;
        int above, below;
    } cases[] = {
        {"plane below everything", 5.0f, 1, 0},
        {"plane above everything", -5.0f, 0, 1},
        {"polygon in the plane", 0.0f, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        grid(d, 1);
        GQ_Detail gq(&d, nullptr, -1.0f);
        GB_PrimitiveGroup *above = d.primitiveGroups().newGroup("above");
        GB_PrimitiveGroup *below = d.primitiveGroups().newGroup("below");
        gq.cutByPlane(UT_Vector3(0, 0, 1), c.offset, 0, 1, above, below);
        EXPECT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(members(d, above), c.above);
        EXPECT_EQ(members(d, below), c.below);
    }
}

// The operation under which the interrupt is raised, and how many of its
// polls pass first (opening a nested operation polls once).
struct CutRaise {
    const char *label = nullptr;
    int skip = 0;
};
CutRaise &cutRaise()
{
    static CutRaise r;
    return r;
}

void cutRaiseAt(UT_Interrupt *me, int code, const char *)
{
    const char *active = me->getActiveLabel();
    CutRaise &r = cutRaise();
    if (code == UT_INTERRUPT_POLL && r.label && active && std::string(active) == r.label &&
        r.skip-- == 0)
        me->interrupt(0);
}

// A user's interrupt ends the cut: what was split stays split, the cut
// answers 0 and a clip deletes nothing. An edge pass that cannot open
// counts as a pass that found nothing to cut.
TEST(GQ_CutTest, AnInterruptEndsTheCut)
{
    struct Case {
        const char *name;
        CutRaise raise;
        int result;
        unsigned points; // the cube's 8, and 4 crossing points once split
    } cases[] = {
        {"edge pass does not open", {"Splitting Edges", 0}, 1, 8},
        {"edge pass interrupted", {"Splitting Edges", 1}, 0, 8},
        {"face pass interrupted", {"Creasing Primitives", 0}, 0, 12},
    };
    for (const Case &c : cases) {
        for (int clip : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (clip ? ", clip" : ", cut"));
            GU_Detail d;
            cube(d);
            UT_Interrupt own;
            own.setEnabled(1, 0);
            own.setCallback(cutRaiseAt);
            cutRaise() = c.raise;
            {
                GQ_Detail gq(&d, nullptr, -1.0f, &own);
                if (clip) {
                    gq.clipByPlane(UT_Vector3(0, 1, 0), -0.5f, 0);
                } else {
                    GB_PrimitiveGroup *above = d.primitiveGroups().newGroup("above");
                    GB_PrimitiveGroup *below = d.primitiveGroups().newGroup("below");
                    EXPECT_EQ(gq.cutByPlane(UT_Vector3(0, 1, 0), -0.5f, 0, 1, above, below),
                              c.result);
                }
                checkStructure(gq);
            }
            cutRaise() = CutRaise();
            EXPECT_EQ(d.numPoints(), c.points);
            EXPECT_EQ(d.numPrimitives(), 6u);
            EXPECT_EQ(d.primitiveGroups().find("_belowPlane"), nullptr);
        }
    }
}

TEST(GQ_CutTest, Bricker)
{
    struct Case {
        float size;
        unsigned prims;
        int result;
    } cases[] = {{0.5f, 24, 0},
                 {2.0f, 6, 0},
                 {0.0f, 6, 0},
                 // A size from a synth that would need a million planes per
                 // family: refused (-1) before any cut, where an unbounded
                 // run would cut for hours and fill memory with pieces.
                 {1e-6f, 6, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        GU_Detail d;
        cube(d);
        GQ_Detail gq(&d, nullptr, -1.0f);
        EXPECT_EQ(gq.bricker(c.size, c.size, c.size, 0, 0, 0, 0, 0, 0), c.result);
        EXPECT_EQ(d.numPrimitives(), c.prims);
        checkStructure(gq);
        double area = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            area += polyArea(d.primitive(i));
        EXPECT_NEAR(area, 6.0, 1e-5);
    }
}

// Where the planes of one family lie on the unit cube: the first at xmin +
// size + offset, then every size while below xmax; only the X family cuts
// here (the other sizes exceed the cube). Positions worked by hand from
// that rule: size 0.4, offset 0.1 cuts at 0.5 and 0.9, so the four faces
// along x become three pieces each (14 polygons) and the points' x values
// are 0, 0.5, 0.9 and 1; size 0.3, offset 0.1 cuts at 0.4 and 0.7 and stops
// before 1.0.
TEST(GQ_CutTest, BrickerPlanesStartOneSizePastTheOffsetCorner)
{
    struct Case {
        float size, offset;
        unsigned prims;
        std::vector<float> xs;
    } cases[] = {{0.4f, 0.1f, 14, {0, 0.5f, 0.9f, 1}}, {0.3f, 0.1f, 14, {0, 0.4f, 0.7f, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        GU_Detail d;
        cube(d);
        GQ_Detail gq(&d, nullptr, -1.0f);
        EXPECT_EQ(gq.bricker(c.size, 2, 2, c.offset, 0, 0, 0, 0, 0), 0);
        EXPECT_EQ(d.numPrimitives(), c.prims);
        checkStructure(gq);
        std::set<float> seen;
        for (unsigned i = 0; i < d.numPoints(); i++)
            seen.insert(std::round(d.point(i)->getPos().x() * 1e4f) / 1e4f);
        std::set<float> want;
        for (float x : c.xs)
            want.insert(std::round(x * 1e4f) / 1e4f);
        EXPECT_EQ(seen, want);
    }
}

namespace {

// A piece of a cut: its side, area and distinct corners.
struct CutPiece {
    int side;
    double area;
    std::vector<UT_Vector3> pts;
};

// A square [x0, x1] x [y0, y1] at z = 0 with square holes, bridged into one
// polygon.
std::vector<std::vector<UT_Vector3>>
holedPlate(GU_Detail &d, float x0, float y0, float x1, float y1,
           const std::vector<std::array<float, 4>> &holes)
{
    std::vector<std::vector<UT_Vector3>> loops;
    auto add = [&](float a0, float b0, float a1, float b1) {
        std::vector<UT_Vector3> l{{a0, b0, 0}, {a1, b0, 0}, {a1, b1, 0}, {a0, b1, 0}};
        poly(d, addPoints(d, l), {0, 1, 2, 3});
        loops.push_back(l);
    };
    add(x0, y0, x1, y1);
    for (const auto &h : holes)
        add(h[0], h[1], h[2], h[3]);
    d.buildBridges(0.001f, 0.02f, 0, nullptr, UTgetInterrupt());
    return loops;
}

// No two sides of the polygon that share no point meet (bridges included).
bool
crossesItself(const GEO_Primitive *p)
{
    int n = p->getVertexCount();
    UT_Vector3 nrm = p->computeNormal();
    int drop = std::fabs(nrm.x()) >= std::fabs(nrm.y()) && std::fabs(nrm.x()) >= std::fabs(nrm.z())
                   ? 0
                   : (std::fabs(nrm.y()) >= std::fabs(nrm.z()) ? 1 : 2);
    int a0 = (drop + 1) % 3, a1 = (drop + 2) % 3;
    auto P = [&](int i) { return p->getVertex(unsigned((i + n) % n)).getPt(); };
    auto orient = [&](const GEO_Point *a, const GEO_Point *b, const GEO_Point *c) {
        double v = (double(b->getPos()(a0)) - a->getPos()(a0)) * (double(c->getPos()(a1)) - a->getPos()(a1)) -
                   (double(b->getPos()(a1)) - a->getPos()(a1)) * (double(c->getPos()(a0)) - a->getPos()(a0));
        return v > 1e-9 ? 1 : (v < -1e-9 ? -1 : 0);
    };
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            const GEO_Point *a = P(i), *b = P(i + 1), *c = P(j), *e = P(j + 1);
            if (a == c || a == e || b == c || b == e)
                continue;
            if (orient(a, b, c) * orient(a, b, e) < 0 && orient(c, e, a) * orient(c, e, b) < 0)
                return true;
        }
    return false;
}

// The corners of the box [x0, x1] x [y0, y1] at z = 0, counter-clockwise.
std::vector<UT_Vector3>
box(float x0, float y0, float x1, float y1)
{
    return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
}

// One polygon through the corners in order, a position met again being the
// same point: holes joined to the outline by bridges walked there and back.
// The outline and the holes (loops) are what the reference cuts.
std::vector<std::vector<UT_Vector3>>
bridgedPolygon(GU_Detail &d, const std::vector<UT_Vector3> &corners,
               std::vector<std::vector<UT_Vector3>> loops)
{
    std::vector<UT_Vector3> distinct;
    std::vector<int> order;
    for (const UT_Vector3 &c : corners) {
        size_t i = 0;
        while (i < distinct.size() && (distinct[i] - c).length() > 1e-6f)
            i++;
        if (i == distinct.size())
            distinct.push_back(c);
        order.push_back(int(i));
    }
    poly(d, addPoints(d, distinct), order);
    return loops;
}

// The total area of the detail's polygons, none of which may cross itself.
double
uncrossedArea(const GU_Detail &d)
{
    double area = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        area += polyArea(d.primitive(i));
        EXPECT_FALSE(crossesItself(d.primitive(i))) << "polygon " << i;
    }
    return area;
}

// A bridged polygon's corners in order and the loops the reference cuts
// (the outline first).
using Corners = std::vector<UT_Vector3>;
struct Shape {
    Corners corners;
    std::vector<Corners> loops;
};

// The plate [0, 8] x [0, 4] with the hole [5, 7] x [lo, hi] bridged to
// the hole [1, 3]^2, and that one to the outline.
Shape
nestedHoles(float lo = 1.25f, float hi = 2.75f)
{
    return {{{0, 0, 0}, {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}, {5, lo, 0}, {5, hi, 0},
             {7, hi, 0}, {7, lo, 0}, {5, lo, 0}, {3, 1, 0}, {1, 1, 0}, {0, 0, 0}, {8, 0, 0},
             {8, 4, 0}, {0, 4, 0}},
            {box(0, 0, 8, 4), box(1, 1, 3, 3), box(5, lo, 7, hi)}};
}

// The topology the pieces of a cut keep: every face's loop walks its
// polygon's vertices in order; every primal quarter-edge with a left face
// lies on that face's loop (but a bridge's sym, which bounds the slit between
// the bridge and its partner); a point's ring leaves only that point; every
// bridge of a loop has its partner (the bridge whose sym's onext it is) in
// the same loop, between the same two points, and the face on both sides;
// a face is marked bridged exactly when its loop holds a bridge.
void
checkCutTopology(GQ_Detail &gq)
{
    checkStructure(gq);
    if (::testing::Test::HasFatalFailure())
        return;
    std::map<const GQ_FaceRecord *, std::set<const GQ_QuarterEdge *>> loops;
    for (int i = 0; i < gq.faceSlots(); i++) {
        GQ_FaceRecord *f = gq.face(i);
        if (!f)
            continue;
        SCOPED_TRACE("face " + std::to_string(i));
        std::vector<GQ_QuarterEdge *> loop;
        GQ_QuarterEdge *e = f->firstEdge;
        do {
            loop.push_back(e);
            loops[f].insert(e);
            e = e->lnext();
        } while (e != f->firstEdge);
        const size_t n = loop.size();
        ASSERT_EQ(f->poly->getVertexCount(), int(n));
        bool walks = false;
        for (size_t r = 0; r < n && !walks; r++) {
            walks = true;
            for (size_t k = 0; k < n && walks; k++)
                walks = f->poly->getVertex(unsigned((k + r) % n)).getPt() == loop[k]->org()->point;
        }
        EXPECT_TRUE(walks) << "the loop does not walk the polygon's vertices";
        bool bridged = false;
        for (GQ_QuarterEdge *q : loop) {
            if (!q->isBridge())
                continue;
            bridged = true;
            GQ_QuarterEdge *partner = q->sym()->onext();
            EXPECT_TRUE(partner->isBridge());
            EXPECT_EQ(partner->sym()->onext(), q);
            EXPECT_EQ(std::count(loop.begin(), loop.end(), partner), 1);
            EXPECT_EQ(partner->org(), q->dest());
            EXPECT_EQ(partner->dest(), q->org());
            EXPECT_EQ(q->rightFace(), f);
        }
        EXPECT_EQ((f->flags & GQ_BRIDGE) != 0, bridged);
    }
    for (int i = 0; i < gq.edgeSlots(); i++) {
        GQ_QuarterEdge *e = gq.edge(i);
        if (!e)
            continue;
        for (GQ_QuarterEdge *q : {e, e->sym()}) {
            SCOPED_TRACE("edge " + std::to_string(i) + " rotation " +
                         std::to_string(q->rotation()));
            // A bridge's sym bounds the slit beside it, not a loop.
            if (q->leftFace() && !(q->isBridge() && loops[q->leftFace()].count(q->sym()))) {
                EXPECT_EQ(loops[q->leftFace()].count(q), 1u);
            }
            GQ_QuarterEdge *r = q->onext();
            for (; r != q; r = r->onext())
                EXPECT_EQ(r->org(), q->org());
        }
    }
}

} // namespace

// Pieces of cuts against shapely's intersections of the same polygons with
// the two half-planes: sides, areas and corner positions.
TEST(GQ_CutTest, PiecesMatchShapely)
{
    struct Case {
        const char *name;
        UT_Vector3 n;
        float d;
        std::function<std::vector<std::vector<std::vector<UT_Vector3>>>(GU_Detail &)> make;
        int bridged;      // pieces expected to keep a bridged hole
        int crossing = 0; // pieces whose bridge draws over a side
    };
    auto cubeLoops = [](GU_Detail &d) {
        cube(d);
        std::vector<std::vector<std::vector<UT_Vector3>>> out;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            std::vector<UT_Vector3> l;
            for (int v = 0; v < 4; v++) {
                const UT_Vector4 &q = d.primitive(i)->getVertex(unsigned(v)).getPos();
                l.push_back(UT_Vector3(q.x(), q.y(), q.z()));
            }
            out.push_back({l});
        }
        return out;
    };
    // Holes bridged by hand: the polygon's corners in order and the loops
    // the reference cuts (the outline first).
    auto bridged = [](Shape shape) {
        return [shape](GU_Detail &d) {
            return std::vector<std::vector<std::vector<UT_Vector3>>>{
                bridgedPolygon(d, shape.corners, shape.loops)};
        };
    };
    // The plate [0, 8] x [0, 4] and the hole [1, 3]^2 joined at (1, 1) to
    // the outline's corner (0, 0).
    const Shape oneHole = {{{0, 0, 0}, {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}, {1, 1, 0},
                            {0, 0, 0}, {8, 0, 0}, {8, 4, 0}, {0, 4, 0}},
                           {box(0, 0, 8, 4), box(1, 1, 3, 3)}};
    // The same polygon with its vertices starting on the hole.
    const Shape holeFirst = {{{1, 3, 0}, {3, 3, 0}, {3, 1, 0}, {1, 1, 0}, {0, 0, 0}, {8, 0, 0},
                              {8, 4, 0}, {0, 4, 0}, {0, 0, 0}, {1, 1, 0}},
                             oneHole.loops};
    // The bridge from (4, 0) on the outline's lower side, the hole after
    // that point along the outline or before it.
    const Shape holeBeyond = {{{0, 0, 0}, {4, 0, 0}, {5, 1, 0}, {5, 3, 0}, {7, 3, 0}, {7, 1, 0},
                               {5, 1, 0}, {4, 0, 0}, {8, 0, 0}, {8, 4, 0}, {0, 4, 0}},
                              {box(0, 0, 8, 4), box(5, 1, 7, 3)}};
    const Shape holeBefore = {{{0, 0, 0}, {4, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {3, 3, 0},
                               {3, 1, 0}, {4, 0, 0}, {8, 0, 0}, {8, 4, 0}, {0, 4, 0}},
                              {box(0, 0, 8, 4), box(1, 1, 3, 3)}};
    // Two holes, each bridged to the outline.
    const Shape twoHoles = {{{0, 0, 0}, {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}, {1, 1, 0},
                             {0, 0, 0}, {8, 0, 0}, {7, 1.5f, 0}, {5, 1.5f, 0}, {5, 2.5f, 0},
                             {7, 2.5f, 0}, {7, 1.5f, 0}, {8, 0, 0}, {8, 4, 0}, {0, 4, 0}},
                            {box(0, 0, 8, 4), box(1, 1, 3, 3), box(5, 1.5f, 7, 2.5f)}};
    const Shape nested = nestedHoles();
    // The hole [2, 4] x [1, 3] bridged from (0, 2) to (2, 2), and the
    // small hole [1.2, 1.6] x [0.5, 1.5] from (1.4, 0) below it: cut at
    // x = 1, the first bridge goes to the piece on the right, where the
    // small hole stands between the cut's lower end and (2, 2).
    const Shape screened = {
        {{0, 0, 0}, {1.4f, 0, 0}, {1.4f, 0.5f, 0}, {1.2f, 0.5f, 0}, {1.2f, 1.5f, 0},
         {1.6f, 1.5f, 0}, {1.6f, 0.5f, 0}, {1.4f, 0.5f, 0}, {1.4f, 0, 0}, {8, 0, 0}, {8, 4, 0},
         {0, 4, 0}, {0, 2, 0}, {2, 2, 0}, {2, 3, 0}, {4, 3, 0}, {4, 1, 0}, {2, 1, 0}, {2, 2, 0},
         {0, 2, 0}},
        {{{0, 0, 0}, {1.4f, 0, 0}, {8, 0, 0}, {8, 4, 0}, {0, 4, 0}, {0, 2, 0}},
         {{1.2f, 0.5f, 0}, {1.4f, 0.5f, 0}, {1.6f, 0.5f, 0}, {1.6f, 1.5f, 0}, {1.2f, 1.5f, 0}},
         {{2, 1, 0}, {4, 1, 0}, {4, 3, 0}, {2, 3, 0}, {2, 2, 0}}}};
    // A cup-shaped hole whose mouth opens to the right, bridged from (8, 2)
    // through the mouth to (2, 2) on its inner wall.
    const Shape cup = {{{0, 0, 0}, {8, 0, 0}, {8, 2, 0}, {2, 2, 0}, {2, 1.5f, 0}, {5, 1.5f, 0},
                        {5, 0.5f, 0}, {1, 0.5f, 0}, {1, 3.5f, 0}, {5, 3.5f, 0}, {5, 2.5f, 0},
                        {2, 2.5f, 0}, {2, 2, 0}, {8, 2, 0}, {8, 4, 0}, {0, 4, 0}},
                       {{{0, 0, 0}, {8, 0, 0}, {8, 2, 0}, {8, 4, 0}, {0, 4, 0}},
                        {{1, 0.5f, 0}, {5, 0.5f, 0}, {5, 1.5f, 0}, {2, 1.5f, 0}, {2, 2, 0},
                         {2, 2.5f, 0}, {5, 2.5f, 0}, {5, 3.5f, 0}, {1, 3.5f, 0}}}};
    auto plate = [](std::vector<std::array<float, 4>> holes) {
        return [holes](GU_Detail &d) {
            return std::vector<std::vector<std::vector<UT_Vector3>>>{
                holedPlate(d, 0, 0, 8, 4, holes)};
        };
    };
    // The plate [0, 4]^2 with the hole [1, 3]^2, bridged by the hole
    // bridger.
    auto squarePlate = [](GU_Detail &d) {
        return std::vector<std::vector<std::vector<UT_Vector3>>>{
            holedPlate(d, 0, 0, 4, 4, {{{1, 1, 3, 3}}})};
    };
    // A polygon without holes through the corners in order.
    auto simple = [](Corners corners) {
        return [corners](GU_Detail &d) {
            return std::vector<std::vector<std::vector<UT_Vector3>>>{
                bridgedPolygon(d, corners, {corners})};
        };
    };
    // A square with a notch down to its reflex corner (2, 2).
    const Corners notched = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 2, 0}, {0, 4, 0}};
    // A T: the bar [0, 4] x [0, 2] and the stem [1, 3] x [2, 4] on it.
    const Corners tee = {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {3, 2, 0},
                         {3, 4, 0}, {1, 4, 0}, {1, 2, 0}, {0, 2, 0}};
    // A step: [0, 3] x [0, 2] and [0, 1] x [2, 4], the side from (3, 2) to
    // (1, 2) between them.
    const Corners step = {{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {1, 2, 0}, {1, 4, 0}, {0, 4, 0}};
    const UT_Vector3 diagonal(0.70710678f, 0.70710678f, 0);
    // The notched square with the hole [0.5, 1.5]^2 bridged to the notch's
    // corner.
    const Shape notchedHole = {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 2, 0}, {1.5f, 1.5f, 0},
                                {1.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 1.5f, 0},
                                {1.5f, 1.5f, 0}, {2, 2, 0}, {0, 4, 0}},
                               {notched, box(0.5f, 0.5f, 1.5f, 1.5f)}};
    const std::vector<Case> cases = {
        {"cube at y = 0.5", {0, 1, 0}, -0.5f, cubeLoops, 0},
        {"cube, oblique plane", {0.267261f, 0.534522f, 0.801784f}, -0.9f, cubeLoops, 0},
        {"hole crossed", {1, 0, 0}, -2.2f, plate({{{1, 1, 3, 3}}}), 0},
        {"bridge crossed, hole missed", {1, 0, 0}, -0.5f, plate({{{1, 1, 3, 3}}}), 1},
        {"bridge along the cut direction", {0, 1, 0}, -3.5f, plate({{{1, 1, 3, 3}}}), 1},
        {"hole and bridge missed", {1, 0, 0}, -5.5f, plate({{{1, 1, 3, 3}}}), 1},
        {"one hole of two crossed", {-1, 0, 0}, 2.2f, plate({{{1, 1, 3, 3}}, {{5, 1, 7, 3}}}), 1},
        {"oblique through both holes", {0.0995037f, 0.995037f, 0}, -2.38809f,
         plate({{{1, 1, 3, 3}}, {{5, 1.5f, 7, 2.5f}}}), 0},

        // Bridges laid by hand: the hole [1, 3]^2 joined at (1, 1) to the
        // outline's corner (0, 0).
        {"one hole: hole crossed", {1, 0, 0}, -2.2f, bridged(oneHole), 0},
        {"one hole: bridge crossed, hole missed", {1, 0, 0}, -0.5f, bridged(oneHole), 1},
        {"one hole: bridge crossed along the cut direction", {0, -1, 0}, 0.5f,
         bridged(oneHole), 1},
        {"one hole: hole and bridge missed", {1, 0, 0}, -5.5f, bridged(oneHole), 1},
        {"starting on the hole: bridge crossed, hole missed", {1, 0, 0}, -0.5f,
         bridged(holeFirst), 1},
        {"starting on the hole: hole crossed", {1, 0, 0}, -2.2f, bridged(holeFirst), 0},
        {"one hole: through the bridge's hole end, along the bridge",
         {0.70710678f, -0.70710678f, 0}, 0, bridged(oneHole), 0},
        // The bridge from (4, 0) on the outline's lower side: the plane
        // x = 4 runs through that end, the hole beyond it or before it.
        {"through the bridge's outline end, hole beyond", {1, 0, 0}, -4, bridged(holeBeyond), 1},
        {"through the bridge's outline end, hole beyond, plane turned", {-1, 0, 0}, 4,
         bridged(holeBeyond), 1},
        {"through the bridge's outline end, hole before", {1, 0, 0}, -4, bridged(holeBefore), 1},
        // Two holes, each bridged to the outline.
        {"two holes: the first crossed", {1, 0, 0}, -2.2f, bridged(twoHoles), 1},
        {"two holes: the second's bridge crossed", {1, 0, 0}, -7.8f, bridged(twoHoles), 1},
        {"two holes: both crossed", {0, 1, 0}, -2, bridged(twoHoles), 0},
        {"two holes: both missed", {1, 0, 0}, -4, bridged(twoHoles), 2},
        // The second hole bridged to the first, the first to the outline.
        {"nested: the bridge between the holes crossed", {1, 0, 0}, -4, bridged(nested), 2},
        {"nested: the outer hole crossed", {1, 0, 0}, -2, bridged(nested), 1},
        {"nested: the inner hole crossed", {1, 0, 0}, -6, bridged(nested), 1},
        {"nested: the outline's bridge crossed", {1, 0, 0}, -0.5f, bridged(nested), 1},
        // The moved bridge cannot stay at the cut's lower end (the small
        // hole is in the way) and goes on to its upper end.
        {"a hole in the way of the moved bridge", {1, 0, 0}, -1, bridged(screened), 1},
        // Seen from (2, 2) only the mouth is open, and no point of the
        // piece on the left lies in its sight: the bridge stays at the
        // cut's end, drawing over the cup's wall, with the hole in the
        // piece and nothing lost.
        {"no point the hole can reach", {1, 0, 0}, -6.5f, bridged(cup), 1, 1},

        // The plane touches the polygon at a point or runs along a side:
        // the touching point divides the pieces, or nothing there does.
        {"reflex corner on the plane", {0, 1, 0}, -2, simple(notched), 0},
        {"reflex corner on the plane, plane turned", {0, -1, 0}, 2, simple(notched), 0},
        {"reflex corner on the plane holding a bridge", {0, 1, 0}, -2, bridged(notchedHole), 1},
        {"reflex corner on the plane holding a bridge, plane turned", {0, -1, 0}, 2,
         bridged(notchedHole), 1},
        {"a side in the plane, the polygon on one side", {0, 1, 0}, -2, simple(tee), 0},
        {"a side in the plane, the polygon on one side, plane turned", {0, -1, 0}, 2,
         simple(tee), 0},
        {"a side in the plane, the polygon on both sides", {0, 1, 0}, -2, simple(step), 0},
        {"a side in the plane, the polygon on both sides, plane turned", {0, -1, 0}, 2,
         simple(step), 0},
        // A hole's corner on the plane: the piece beyond it holds the hole,
        // joined to its outline at that corner.
        {"plate touched at the hole's corner (1, 1)", diagonal, -1.41421356f, squarePlate, 1},
        {"plate touched at the hole's corner (3, 3)", diagonal, -4.24264069f, squarePlate, 1},
        {"one hole: touched at the bridge's hole end", diagonal, -1.41421356f,
         bridged(oneHole), 1},
        {"one hole: touched at the hole's far corner", diagonal, -4.24264069f,
         bridged(oneHole), 1},
    };
    // One reference run for every case.
    std::ostringstream in;
    in.precision(9);
    for (const Case &c : cases) {
        GU_Detail d;
        cutRefPlane(in, c.n, c.d);
        for (const auto &loops : c.make(d))
            cutRefPolygon(in, loops);
    }
    std::string out;
    ASSERT_TRUE(runCutReference(in.str(), out));
    std::vector<std::vector<CutPiece>> refs(cases.size());
    std::istringstream rs(out);
    std::string word;
    while (rs >> word) {
        CutPiece pc;
        size_t index = 0;
        int count = 0;
        rs >> index >> pc.side >> pc.area >> count;
        // Corners the reference places apart by less than the comparison's
        // tolerance (a touching corner met from both sides) are one.
        for (int k = 0; k < count; k++) {
            float x, y, z;
            rs >> x >> y >> z;
            const UT_Vector3 u(x, y, z);
            if (std::none_of(pc.pts.begin(), pc.pts.end(),
                             [&u](const UT_Vector3 &w) { return (w - u).length() < 1e-5f; }))
                pc.pts.push_back(u);
        }
        ASSERT_LT(index, refs.size());
        refs[index].push_back(pc);
    }

    for (size_t ci = 0; ci < cases.size(); ci++) {
        const Case &c = cases[ci];
        const std::vector<CutPiece> &ref = refs[ci];
        SCOPED_TRACE(c.name);
        GU_Detail d;
        c.make(d);
        GQ_Detail gq(&d, nullptr, -1.0f);
        GB_PrimitiveGroup *above = d.primitiveGroups().newGroup("above");
        GB_PrimitiveGroup *below = d.primitiveGroups().newGroup("below");
        ASSERT_EQ(gq.cutByPlane(c.n, c.d, 0, 1, above, below), 1);
        checkCutTopology(gq);
        EXPECT_EQ(d.numPrimitives(), ref.size());
        if (d.numPrimitives() != ref.size())
            continue;
        int bridged = 0, crossing = 0;
        std::vector<char> used(ref.size(), 0);
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *p = d.primitive(i);
            SCOPED_TRACE(i);
            EXPECT_NE(above->contains(p), below->contains(p));
            crossing += crossesItself(p);
            CutPiece got{above->contains(p) ? 1 : -1, polyArea(p), {}};
            // Corners the piece's outline runs straight through (where two
            // cut edges meet at a corner the plane touches) may be missing
            // from the reference's.
            std::vector<char> straight;
            const int nv = p->getVertexCount();
            auto at = [p, nv](int v) {
                const UT_Vector4 &q = p->getVertex(unsigned((v + nv) % nv)).getPos();
                return UT_Vector3(q.x(), q.y(), q.z());
            };
            for (int v = 0; v < nv; v++) {
                const UT_Vector3 u = at(v), in = u - at(v - 1), out = at(v + 1) - u;
                const bool through = cross(in, out).length() < 1e-5f && dot(in, out) > 0;
                size_t seen = 0;
                while (seen < got.pts.size() && (got.pts[seen] - u).length() >= 1e-5f)
                    seen++;
                if (seen == got.pts.size()) {
                    got.pts.push_back(u);
                    straight.push_back(through);
                } else if (!through) {
                    straight[seen] = 0;
                }
            }
            bridged += int(got.pts.size()) < p->getVertexCount();
            bool matched = false;
            for (size_t r = 0; r < ref.size() && !matched; r++) {
                const CutPiece &e = ref[r];
                if (used[r] || e.side != got.side || e.pts.size() > got.pts.size() ||
                    std::fabs(e.area - got.area) > 1e-5)
                    continue;
                auto near = [](const std::vector<UT_Vector3> &pts, const UT_Vector3 &u) {
                    for (const UT_Vector3 &w : pts)
                        if ((w - u).length() < 1e-5f)
                            return true;
                    return false;
                };
                bool all = true;
                for (const UT_Vector3 &w : e.pts)
                    all &= near(got.pts, w);
                for (size_t g = 0; g < got.pts.size(); g++)
                    all &= straight[g] || near(e.pts, got.pts[g]);
                if (all) {
                    used[r] = 1;
                    matched = true;
                }
            }
            EXPECT_TRUE(matched) << "side " << got.side << " area " << got.area << " corners "
                                 << got.pts.size();
        }
        EXPECT_EQ(bridged, c.bridged);
        EXPECT_EQ(crossing, c.crossing);
    }
}

TEST(GQ_CutTest, BrickingAPlateWithAHole)
{
    // Unit bricks over [0, 8] x [0, 4] with the hole [1, 3]^2 at an offset
    // of 0.5: every brick meets a side of the hole or none.
    GU_Detail d;
    holedPlate(d, 0, 0, 8, 4, {{{1.25f, 1.25f, 2.75f, 2.75f}}});
    GQ_Detail gq(&d, nullptr, -1.0f);
    EXPECT_EQ(gq.bricker(1, 1, 1, 0, 0, 0, 0, 0, 0), 0);
    checkStructure(gq);
    // 32 unit cells less the 4 the hole covers in part: every cell is a
    // piece, the four about the hole lose a corner square.
    EXPECT_EQ(d.numPrimitives(), 32u);
    EXPECT_NEAR(uncrossedArea(d), 32 - 2.25, 1e-5);
}

TEST(GQ_CutTest, BrickingNestedHoles)
{
    // Unit bricks at an offset of -0.5 over the plate with a hole bridged
    // to a hole: planes cross the outline's bridge, the first hole, the
    // bridge between the holes and the second hole. The pieces' areas are
    // shapely's intersections of the plate with the 45 cells (two cells lie
    // inside the holes). With the second hole at [1.5, 2.5] the planes
    // y = 1.5 and y = 2.5 run along its sides: the pieces beside it are
    // C-shaped before those cuts.
    struct Case {
        const char *name;
        float lo, hi;
        std::map<double, int> areas; // piece area: count
    };
    const std::vector<Case> cases = {
        {"second hole between the planes", 1.25f, 2.75f,
         {{0.25, 4}, {0.5, 26}, {0.75, 6}, {0.875, 4}, {1.0, 3}}},
        {"second hole's sides on the planes", 1.5f, 2.5f,
         {{0.25, 4}, {0.5, 26}, {0.75, 4}, {1.0, 9}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        const Shape shape = nestedHoles(c.lo, c.hi);
        bridgedPolygon(d, shape.corners, shape.loops);
        GQ_Detail gq(&d, nullptr, -1.0f);
        EXPECT_EQ(gq.bricker(1, 1, 1, -0.5f, -0.5f, 0, 0, 0, 0), 0);
        checkCutTopology(gq);
        double total = 0;
        std::map<double, int> expected = c.areas, got;
        for (const auto &a : expected)
            total += a.first * a.second;
        EXPECT_NEAR(uncrossedArea(d), total, 1e-5);
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            got[std::round(polyArea(d.primitive(i)) * 1000) / 1000]++;
        EXPECT_EQ(got, expected);
    }
}

TEST(GQ_CutTest, BridgeSearchesStopWithTheFramesBudget)
{
    // A plate [0, 2n] x [0, 4] with n unit holes at y in [2, 3], each
    // bridged from its own point of the bottom side: the plane y = 1
    // crosses every bridge and misses every hole, so every bridge moves
    // and searches its piece for a new end, a work that grows with the
    // bridges times the sides squared. A budget that runs out stops the
    // searches part way; the pieces still close, their loops still walk
    // their polygons, and no area is lost (the plate less the holes).
    const int n = 60;
    Corners corners{{0, 0, 0}};
    for (int i = 0; i < n; i++) {
        const float a = 2.0f * i + 0.5f;
        corners.insert(corners.end(), {{a + 0.5f, 0, 0}, {a, 2, 0}, {a, 3, 0}, {a + 1, 3, 0},
                                       {a + 1, 2, 0}, {a, 2, 0}, {a + 0.5f, 0, 0}});
    }
    corners.insert(corners.end(), {{2.0f * n, 0, 0}, {2.0f * n, 4, 0}, {0, 4, 0}});
    struct Case {
        const char *name;
        int64_t evaluations; // 0: no limit
        bool exceeded;
    } cases[] = {
        {"no limit", 0, false},
        {"used up at the first search", 1, true},
        {"used up part way", 1000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        bridgedPolygon(d, corners, {});
        UT_FrameBudget budget;
        budget.setLimits(c.evaluations, 0);
        budget.beginCook(0);
        UT_Interrupt intr;
        intr.setBudget(&budget);
        {
            GQ_Detail gq(&d, nullptr, -1.0f, &intr);
            gq.cutByPlane(UT_Vector3(0, 1, 0), -1.0f, 0, 0, nullptr, nullptr);
            checkCutTopology(gq);
        }
        EXPECT_EQ(budget.isExceeded(), c.exceeded);
        budget.endCook();
        // The strip below the plane and the plate above it with the holes.
        ASSERT_EQ(d.numPrimitives(), 2u);
        double total = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            total += polyArea(d.primitive(i));
        EXPECT_NEAR(total, 2.0 * n * 4 - n, 1e-3);
    }
}

TEST(GQ_CutTest, CrossingPointsMixFloatValuesAndKeepOthers)
{
    // A unit square cut at x = 0.25: each crossing point takes 0.75 of one
    // end's float and vector values and 0.25 of the other's; an integer
    // keeps the value of one end, unmixed.
    GU_Detail d;
    auto pts = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    poly(d, pts, {0, 1, 2, 3});
    float zero = 0;
    float vzero[3] = {0, 0, 0};
    int izero = 0;
    const int fo = d.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
    const int vo = d.addAttribute("dir", 12, GB_ATTRIB_VECTOR, vzero, GEO_POINT_DICT);
    const int io = d.addAttribute("id", 4, GB_ATTRIB_INT, &izero, GEO_POINT_DICT);
    ASSERT_GE(fo, 0);
    ASSERT_GE(vo, 0);
    ASSERT_GE(io, 0);
    auto fval = [](const UT_Vector4 &p) { return 4 * p.x() + 100 * p.y(); };
    for (unsigned i = 0; i < 4; i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        d.point(i)->getData().floatAt(fo)[0] = fval(p);
        for (int c = 0; c < 3; c++)
            d.point(i)->getData().floatAt(vo)[c] = float(c + 1) * 8 * p.x();
        d.point(i)->getData().intAt(io)[0] = p.x() > 0.5f ? 1000 : 7;
    }
    {
        GQ_Detail gq(&d, nullptr, -1.0f);
        ASSERT_EQ(gq.cutByPlane(UT_Vector3(1, 0, 0), -0.25f, 0, 0, nullptr, nullptr), 1);
        checkStructure(gq);
    }
    ASSERT_EQ(d.numPoints(), 6u);
    ASSERT_EQ(d.numPrimitives(), 2u);
    for (unsigned i = 4; i < 6; i++) {
        SCOPED_TRACE(i);
        const GEO_Point *p = d.point(i);
        EXPECT_NEAR(p->getPos().x(), 0.25f, 1e-6);
        EXPECT_NEAR(p->getData().floatAt(fo)[0], fval(p->getPos()), 1e-5);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(p->getData().floatAt(vo)[c], float(c + 1) * 2, 1e-5);
        const int id = p->getData().intAt(io)[0];
        EXPECT_TRUE(id == 7 || id == 1000) << id;
    }
}
