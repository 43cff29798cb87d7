#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/ray/GU_RayIntersect.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "geo/GEO_TransformPrim.h"
#include "geo/GB_Attribute.h"
#include "gu/GU_ConvertParms.h"
#include "tests/gu/GuPollWatch.h"
#include "tests/gu/GuThreadErrors.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

GU_PrimPoly *polyOf(GU_Detail &d, std::initializer_list<UT_Vector3> pts, bool closed)
{
    auto *p = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, int(pts.size()), !closed, 1));
    int i = 0;
    for (const UT_Vector3 &v : pts)
        p->getVertex(unsigned(i++)).getPt()->setPos(UT_Vector4(v.x(), v.y(), v.z(), 1));
    return p;
}

UT_Vector3 pos(const GEO_Primitive *p, int i)
{
    const UT_Vector4 &v = p->getVertex(unsigned(i)).getPos();
    return UT_Vector3(v.x(), v.y(), v.z());
}

void expectNear(const UT_Vector3 &a, const UT_Vector3 &b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.z(), b.z(), tol);
}

UT_Vector3 lerp(const UT_Vector3 &a, const UT_Vector3 &b, float t)
{
    return UT_Vector3(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
                      a.z() + (b.z() - a.z()) * t);
}

} // namespace

TEST(GU_PrimPolyTest, BuildSizesOpensAndAppendsPoints)
{
    GU_Detail d;
    GEO_PrimPoly *empty = GU_PrimPoly::build(&d, 0, 0, 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getVertexCount(), 0);
    EXPECT_EQ(d.numPoints(), 0u);
    GEO_PrimPoly *open = GU_PrimPoly::build(&d, 3, 1, 1);
    EXPECT_FALSE(open->isClosed());
    EXPECT_EQ(d.numPoints(), 3u);
    GEO_PrimPoly *shared = GU_PrimPoly::build(&d, 4, 0, 0);
    EXPECT_TRUE(shared->isClosed());
    EXPECT_EQ(shared->getVertex(3).getPt(), nullptr);
    EXPECT_EQ(d.numPoints(), 3u);
    EXPECT_EQ(GU_PrimPoly::build(nullptr, 3, 0, 1), nullptr);
}

TEST(GU_PrimPolyTest, NoticesDirtyOnlyTheCachesTheirMaskNames)
{
    GU_Detail d;
    GU_PrimPoly *p = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true);
    GU_CacheRequest req;
    p->buildDisplayCache(req);
    p->buildRayCache();
    p->buildPolyRayCache();
    ASSERT_NE(p->getDisplayCache(), nullptr);
    // A display notice leaves the ray cache valid: it answers without a
    // new tree.
    p->notifyTranslate(1, UT_Vector3(1, 0, 0));
    EXPECT_NE(p->getDisplayCache(), nullptr);
    // The intersector is asked first and the cache read after it: the ask
    // builds the cache again when the detail keeps caches, so reading both
    // in one comparison would compare a freed tree's address, in whichever
    // order the compiler evaluates them.
    int created = 5;
    GU_RayIntersect *answer = p->getRayIntersector(&created);
    EXPECT_EQ(answer, p->getRayCache());
    EXPECT_NE(answer, nullptr);
    EXPECT_EQ(created, 0);
    p->notify(1);
    EXPECT_EQ(p->getDisplayCache(), nullptr);
    p->buildDisplayCache(req);
    p->notifyPoint(2, nullptr);
    EXPECT_NE(p->getDisplayCache(), nullptr);
    p->freeCaches();
    EXPECT_EQ(p->getDisplayCache(), nullptr);
}

// The distance queries go through the polygon's second ray cache: a clean
// cache is kept and answers every later query until it is marked dirty or
// freed, so a point moved without a notice is not seen by it; a detail that
// keeps no caches gives every query a tree of its own. Distances worked by
// hand: from (2, 1) the polyline (0,0)-(1,0)-(2,0) is nearest at its end
// (distance 1, u 2); once (2, 0) moves to (2, 2) the second edge is
// nearest at s = 0.6, (1.6, 1.2) (distance sqrt(0.2), u 1.6).
TEST(GU_PrimPolyTest, DistanceQueriesReuseACleanCache)
{
    const float oldDist = 1, oldU = 2, newDist = std::sqrt(0.2f), newU = 1.6f;
    struct Case {
        const char *name;
        bool keepCaches;
        int refresh; // after the move: 0 nothing, 1 a point notice, 2 freeCaches
        float dist, u;
    } cases[] = {
        {"kept, no notice", true, 0, oldDist, oldU},
        {"kept, point notice", true, 1, newDist, newU},
        {"kept, freed", true, 2, newDist, newU},
        {"no caches", false, 0, newDist, newU},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        if (!c.keepCaches)
            d.setCacheFlags(0);
        GU_PrimPoly *p = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false);
        float dist = -1, u = -1;
        ASSERT_EQ(p->minimumDistanceToPoint(UT_Vector3(2, 1, 0), 10, &dist, &u, nullptr, 1), 1);
        EXPECT_NEAR(dist, oldDist, 1e-6f);
        EXPECT_NEAR(u, oldU, 1e-6f);
        EXPECT_EQ(p->getPolyRayCache() != nullptr, c.keepCaches);
        GEO_Point *moved = p->getVertex(2).getPt();
        moved->setPos(UT_Vector4(2, 2, 0, 1));
        if (c.refresh == 1)
            d.notifyPoint(GU_CACHE_RAY, moved);
        else if (c.refresh == 2)
            p->freeCaches();
        ASSERT_EQ(p->minimumDistanceToPoint(UT_Vector3(2, 1, 0), 10, &dist, &u, nullptr, 1), 1);
        EXPECT_NEAR(dist, c.dist, 1e-6f);
        EXPECT_NEAR(u, c.u, 1e-6f);
        // The tree handed out is the cached one, the same on every ask.
        int created = 5;
        GU_RayIntersect *t = p->getPolyRayIntersector(&created);
        EXPECT_EQ(created, c.keepCaches ? 0 : 1);
        if (c.keepCaches)
            EXPECT_EQ(t, p->getPolyRayCache());
        else
            delete t;
    }
}

// Every vertex adds the polygon's unit normal into its point's vector,
// on top of what the point held; a point that several vertices share takes
// it once per vertex. Normals worked by hand from the face's Newell rule:
// an outline that runs counter-clockwise seen from a side has its normal
// pointing away from that side.
TEST(GU_PrimPolyTest, AccumulateNormalAddsTheUnitNormalOncePerVertex)
{
    const float s3 = 1 / std::sqrt(3.0f);
    struct Case {
        const char *what;
        std::vector<UT_Vector3> points;
        std::vector<int> vertices; // point of each vertex
        UT_Vector3 normal;
    };
    std::vector<Case> cases = {
        {"triangle on x + y + z = 1", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2}, {-s3, -s3, -s3}},
        {"clockwise quad at z = 2",
         {{0, 0, 2}, {0, 3, 2}, {2, 3, 2}, {2, 0, 2}},
         {0, 1, 2, 3},
         {0, 0, 1}},
        {"pentagon on y = 0",
         {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0.5f, 0, 1.5f}, {0, 0, 1}},
         {0, 1, 2, 3, 4},
         {0, 1, 0}},
        // A triangle and a spur back to its first point, which two vertices
        // share: the spur encloses nothing, the normal is the triangle's.
        {"shared point", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 1, 0}}, {0, 1, 2, 0, 3}, {0, 0, -1}},
        // Some 3e10 across: the sums' squares pass the largest float, yet
        // the face's normal is still the unit -z.
        {"triangle 3e10 across", {{0, 0, 0}, {3e10f, 0, 0}, {0, 3e10f, 0}}, {0, 1, 2}, {0, 0, -1}},
    };
    // Past the small-polygon path: a counter-clockwise 20-gon at z = -1.
    Case big{"20-gon", {}, {}, {0, 0, -1}};
    for (int i = 0; i < 20; i++) {
        const float a = float(i) * 2 * float(M_PI) / 20;
        big.points.push_back({std::cos(a), std::sin(a), -1});
        big.vertices.push_back(i);
    }
    cases.push_back(big);

    const float start[3] = {0.25f, -0.5f, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        const int off = d.addAttribute("N", 12, GB_ATTRIB_FLOAT, start, GEO_POINT_DICT);
        ASSERT_GE(off, 0);
        std::vector<GEO_Point *> pts;
        for (const UT_Vector3 &v : c.points) {
            pts.push_back(d.appendPoint());
            pts.back()->setPos(UT_Vector4(v.x(), v.y(), v.z(), 1));
        }
        auto *p = static_cast<GU_PrimPoly *>(
            GU_PrimPoly::build(&d, int(c.vertices.size()), 0, 0));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < c.vertices.size(); i++)
            p->getVertex(unsigned(i)).setPt(pts[size_t(c.vertices[i])]);
        p->accumulateNormal(off);
        for (size_t k = 0; k < pts.size(); k++) {
            SCOPED_TRACE(k);
            const float uses =
                float(std::count(c.vertices.begin(), c.vertices.end(), int(k)));
            const float *n = pts[k]->getData().floatAt(off);
            expectNear(UT_Vector3(n[0], n[1], n[2]),
                       UT_Vector3(start[0] + uses * c.normal.x(), start[1] + uses * c.normal.y(),
                                  start[2] + uses * c.normal.z()));
        }
    }
}

TEST(GU_PrimPolyTest, ConvertToFaceAsPolygonOpensOrCopies)
{
    GU_Detail d;
    GU_PrimPoly *closed = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true);
    auto *o = dynamic_cast<GEO_PrimPoly *>(closed->convertToFace(GEOPRIMPOLY, 2, 1, 0));
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->isClosed());
    ASSERT_EQ(o->getVertexCount(), 4);
    EXPECT_NE(o->getVertex(3).getPt(), o->getVertex(0).getPt());
    expectNear(pos(o, 3), pos(o, 0));
    EXPECT_EQ(closed->convertToFace(GEOPRIMPOLY, 1, 1, 0), nullptr);

    GU_PrimPoly *open = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false);
    auto *same = dynamic_cast<GEO_PrimPoly *>(open->convertToFace(GEOPRIMPOLY, 4, 1, 0));
    ASSERT_NE(same, nullptr);
    EXPECT_NE(same, open);
    EXPECT_FALSE(same->isClosed());
    EXPECT_EQ(same->getVertexCount(), 3);
    auto *shut = dynamic_cast<GEO_PrimPoly *>(open->convertToFace(GEOPRIMPOLY, 4, 0, 0));
    ASSERT_NE(shut, nullptr);
    EXPECT_TRUE(shut->isClosed());
}

TEST(GU_PrimPolyTest, ConvertToFaceAsBezierElevatesEveryEdge)
{
    GU_Detail d;
    // A float point attribute follows the elevation.
    float zero = 0;
    int off = d.addAttribute("f", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
    GU_PrimPoly *p = polyOf(d, {{0, 0, 0}, {3, 0, 0}, {3, 6, 0}}, false);
    for (int i = 0; i < 3; i++)
        *p->getVertex(unsigned(i)).getPt()->getData().floatAt(off) = float(3 * i);
    struct Case {
        int type;
        int open;
        int vertices;
        bool closed;
    } cases[] = {{GEOPRIMBEZCURVE, 1, 7, false},
                 {GEOPRIMBEZCURVE, 0, 6, true},
                 {GEOPRIMNURBCURVE, 1, 7, false},
                 {GEOPRIMNURBCURVE, 0, 6, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type * 10 + c.open);
        auto *curve = dynamic_cast<GEO_Curve *>(p->convertToFace(c.type, 4, c.open, 0));
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->getTypeId(), unsigned(c.type));
        EXPECT_EQ(curve->getOrder(), 4);
        ASSERT_EQ(curve->getVertexCount(), c.vertices);
        EXPECT_EQ(curve->isClosed() != 0, c.closed);
        for (int s = 0; s < 2; s++) {
            UT_Vector3 a = pos(p, s), b = pos(p, s + 1);
            float fa = float(3 * s), fb = float(3 * s + 3);
            for (int k = 0; k < 3; k++) {
                SCOPED_TRACE(s * 3 + k);
                expectNear(pos(curve, s * 3 + k), lerp(a, b, float(k) / 3));
                const GEO_Point *cp = curve->getVertex(unsigned(s * 3 + k)).getPt();
                EXPECT_NE(cp, p->getVertex(unsigned(s)).getPt());
                EXPECT_NEAR(*cp->getData().floatAt(off), fa + (fb - fa) * float(k) / 3, 1e-5);
            }
        }
        if (c.open)
            expectNear(pos(curve, 6), pos(p, 2));
        // The NURB form has every inner knot order - 1 times, so each edge
        // is one straight segment: the curve at a breakpoint is the corner.
        if (c.type == GEOPRIMNURBCURVE) {
            std::vector<float> breaks;
            curve->getBasis()->getBreakpoints(breaks);
            ASSERT_GE(breaks.size(), 3u);
            UT_Vector4 at;
            curve->evaluateAt(breaks[1], at);
            expectNear(UT_Vector3(at.x(), at.y(), at.z()), pos(p, 1));
            curve->evaluateAt(0.5f * (breaks[0] + breaks[1]), at);
            expectNear(UT_Vector3(at.x(), at.y(), at.z()), lerp(pos(p, 0), pos(p, 1), 0.5f));
        }
    }
    EXPECT_EQ(p->convertToFace(GEOPRIMNURBCURVE + 0x100, 4, 1, 0), nullptr);
}

TEST(GU_PrimPolyTest, ConvertToBezierCurveSmoothOrTracingTheEdges)
{
    GU_Detail d;
    GU_PrimPoly *p =
        polyOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 3, 1}}, false);
    // Five vertices do not make a cubic Bezier curve.
    EXPECT_EQ(p->convertToBezierCurve(4, 0), nullptr);
    auto *c = dynamic_cast<GEO_PrimBezierCurve *>(p->convertToBezierCurve(4, 1));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getOrder(), 4);
    ASSERT_EQ(c->getVertexCount(), 13);
    for (int s = 0; s < 4; s++)
        for (int k = 0; k <= 3; k++) {
            SCOPED_TRACE(s * 3 + k);
            expectNear(pos(c, s * 3 + k), lerp(pos(p, s), pos(p, s + 1), float(k) / 3));
        }
    // The domain is [0, 1].
    const std::vector<float> &br = c->getBasis()->knots();
    EXPECT_FLOAT_EQ(br.front(), 0.0f);
    EXPECT_FLOAT_EQ(br.back(), 1.0f);
    // Smooth: a cubic on a four-vertex open polygon keeps the vertices as
    // control points; a larger order is capped by the vertex count.
    GU_PrimPoly *q = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}}, false);
    auto *s = dynamic_cast<GEO_PrimBezierCurve *>(q->convertToBezierCurve(8, 0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getOrder(), 4);
    ASSERT_EQ(s->getVertexCount(), 4);
    expectNear(pos(s, 2), pos(q, 2));
}

TEST(GU_PrimPolyTest, ConvertToNURBCurveCapsTheOrder)
{
    GU_Detail d;
    struct Case {
        bool closed;
        int linear, order;
    } cases[] = {{false, 0, 5}, {true, 0, 6}, {false, 1, 8}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.order);
        GU_PrimPoly *p =
            polyOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 3, 1}}, k.closed);
        auto *c = dynamic_cast<GEO_Curve *>(p->convertToNURBCurve(8, k.linear));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getTypeId(), unsigned(GEOPRIMNURBCURVE));
        EXPECT_EQ(c->getOrder(), k.order);
        float a, b;
        c->getDomain(a, b);
        EXPECT_FLOAT_EQ(a, 0.0f);
        EXPECT_FLOAT_EQ(b, 1.0f);
        if (k.linear) {
            // Raised from order 2: still the polygon's edges.
            UT_Vector4 at;
            c->evaluate(at, 0.5f, 0, 0, 0);
            expectNear(UT_Vector3(at.x(), at.y(), at.z()), pos(p, 2));
        } else {
            EXPECT_EQ(c->getVertexCount(), 5);
            expectNear(pos(c, 3), pos(p, 3));
        }
    }
}

// An order past the largest a basis takes (11) is not lowered to it: the
// curve builder refuses it, the conversion gives nothing and convert leaves
// the polygon where it was. Only the vertex count lowers the order.
TEST(GU_PrimPolyTest, ConvertToCurveRefusesAnOrderNoBasisTakes)
{
    GU_Detail d;
    auto *p = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 20, 1, 1));
    for (int i = 0; i < 20; i++)
        p->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4(float(i), float(i % 3), 0.0f, 1.0f));
    const unsigned points = d.numPoints();
    EXPECT_EQ(p->convertToNURBCurve(15, 0), nullptr);
    EXPECT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(d.numPoints(), points);
    GU_ConvertParms parms;
    parms.toType = GEOPRIMNURBCURVE;
    parms.orderU = 15;
    parms.linear = 0;
    EXPECT_EQ(p->convert(parms, nullptr), nullptr);
    ASSERT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(d.primitive(0), p);
    // The largest order itself converts.
    auto *c = dynamic_cast<GEO_Curve *>(p->convertToNURBCurve(11, 0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getOrder(), 11);
}

TEST(GU_PrimPolyTest, ConvertToCircleSitsOnTheBarycentre)
{
    // Worked by hand. The centre is the mean of the vertices; X runs from
    // it to the point at parameter 0, Y to the point at parameter n / 4
    // (3 / 4 of the triangle's first edge: (3, 0, 0)), both as they are;
    // only Z, their cross product, is made unit.
    const float r17 = 1.0f / std::sqrt(17.0f);
    struct Case {
        const char *name;
        std::vector<UT_Vector3> pts;
        UT_Vector3 centre, x, y, z;
    } cases[] = {
        {"square",
         {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
         {0, 0, 0},
         {1, 0, 0},
         {0, 1, 0},
         {0, 0, 1}},
        {"triangle",
         {{0, 0, 0}, {4, 0, 0}, {0, 4, 1}},
         {4.0f / 3, 4.0f / 3, 1.0f / 3},
         {-4.0f / 3, -4.0f / 3, -1.0f / 3},
         {5.0f / 3, -4.0f / 3, -1.0f / 3},
         {0, -r17, 4 * r17}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail d;
        const float zero = 0;
        int pOff = d.addAttribute("pv", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
        int vOff = d.addAttribute("vv", 4, GB_ATTRIB_FLOAT, &zero, GEO_VERTEX_DICT);
        int rOff = d.addAttribute("rv", 4, GB_ATTRIB_FLOAT, &zero, GEO_PRIMITIVE_DICT);
        auto *p = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, int(k.pts.size()), 0, 1));
        for (unsigned i = 0; i < k.pts.size(); i++) {
            GEO_Vertex &v = p->getVertex(i);
            v.getPt()->setPos(UT_Vector4(k.pts[i].x(), k.pts[i].y(), k.pts[i].z(), 1));
            *v.getPt()->getData().floatAt(pOff) = float(10 + i);
            *v.getData().floatAt(vOff) = float(20 + i);
        }
        *p->getData().floatAt(rOff) = 7;
        GU_ConvertParms parms;
        auto *c = dynamic_cast<GEO_PrimCircle *>(p->convertToCircle(parms));
        ASSERT_NE(c, nullptr);
        expectNear(c->centre(), k.centre);
        expectNear(c->getXAxis(), k.x);
        expectNear(c->getYAxis(), k.y);
        expectNear(c->getZAxis(), k.z);
        // The circle takes the polygon's values, its centre point vertex
        // 0's point values and its vertex vertex 0's values.
        EXPECT_EQ(*c->getData().floatAt(rOff), 7.0f);
        EXPECT_EQ(*c->getVertex(0).getPt()->getData().floatAt(pOff), 10.0f);
        EXPECT_EQ(*c->getVertex(0).getData().floatAt(vOff), 20.0f);
        EXPECT_EQ(d.numPrimitives(), 2u);
    }
}

TEST(GU_PrimPolyTest, ConvertRemovesOrQueuesTheSourceOnlyOnSuccess)
{
    GU_ConvertParms parms;
    {
        GU_Detail d;
        GU_PrimPoly *p = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
        parms.toType = GEOPRIMPOLY;
        EXPECT_EQ(p->convertNew(parms), nullptr);
        EXPECT_EQ(p->convert(parms, nullptr), nullptr);
        EXPECT_EQ(d.numPrimitives(), 1u);
        // A boundary patch as a new primitive: the polygon stays.
        parms.toType = GEOPRIMMESH;
        GEO_Primitive *patch = p->convertNew(parms);
        ASSERT_NE(patch, nullptr);
        EXPECT_EQ(patch->getTypeId(), unsigned(GEOPRIMMESH));
        EXPECT_EQ(d.numPrimitives(), 2u);
        d.deletePrimitive(patch, 1);
        ASSERT_EQ(d.numPrimitives(), 1u);
        parms.toType = GEOPRIMCIRCLE;
        GEO_Primitive *c = p->convert(parms, nullptr);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.primitive(0), c);
        // The polygon's own points went with it; the circle's centre stays.
        EXPECT_EQ(d.numPoints(), 1u);
    }
    {
        GU_Detail d;
        GU_PrimPoly *p = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true);
        GB_PrimitiveGroup *mine = d.primitiveGroups().newGroup("mine", 0);
        mine->add(p);
        GB_PrimitiveGroup *del = d.primitiveGroups().newGroup("del", 1);
        GB_PointGroup *used = d.pointGroups().newGroup("used", 1);
        parms.toType = GEOPRIMBEZCURVE;
        parms.orderU = 2;
        parms.keepGroups = 1;
        parms.deletePrimGroup = del;
        GEO_Primitive *c = p->convert(parms, used);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(d.numPrimitives(), 2u);
        EXPECT_TRUE(del->contains(p));
        EXPECT_TRUE(mine->contains(c));
        EXPECT_EQ(used->entries(), 3);
    }
}

// -- Ray intersection ---------------------------------------------------------

#include "util/UT_BitArray.h"

#include <random>

namespace {

UT_Vector3 operator*(double s, const UT_Vector3 &a)
{
    return UT_Vector3(float(s * a.x()), float(s * a.y()), float(s * a.z()));
}

// Moller-Trumbore in double: the distance along the ray and the smallest
// barycentric coordinate (negative outside the triangle).
struct MtHit {
    bool parallel = true;
    double t = 0;
    double margin = -1;
};

MtHit mollerTrumbore(const UT_Vector3 &o, const UT_Vector3 &dir, const UT_Vector3 &p0,
                     const UT_Vector3 &p1, const UT_Vector3 &p2)
{
    MtHit h;
    double e1[3], e2[3], d[3], s[3];
    for (int k = 0; k < 3; k++) {
        e1[k] = double(p1[k]) - p0[k];
        e2[k] = double(p2[k]) - p0[k];
        d[k] = dir[k];
        s[k] = double(o[k]) - p0[k];
    }
    auto cr = [](const double *a, const double *b, double *out) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    auto dt = [](const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    double pv[3], qv[3];
    cr(d, e2, pv);
    double det = dt(e1, pv);
    if (std::fabs(det) < 1e-12)
        return h;
    h.parallel = false;
    double inv = 1.0 / det;
    double u = dt(s, pv) * inv;
    cr(s, e1, qv);
    double v = dt(d, qv) * inv;
    h.t = dt(e2, qv) * inv;
    h.margin = std::min(std::min(u, v), 1.0 - u - v);
    return h;
}

} // namespace

TEST(GU_PrimPolyTest, RayHitsMatchMollerTrumboreAwayFromEdges)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> U(-1.0f, 1.0f);
    auto rnd = [&]() { return UT_Vector3(U(rng), U(rng), U(rng)); };
    int compared[3] = {0, 0, 0}, hits[3] = {0, 0, 0};
    for (int trial = 0; trial < 6000; trial++) {
        int kind = trial % 3; // triangle, planar convex quad, planar convex pentagon
        GU_Detail d;
        std::vector<UT_Vector3> pts;
        if (kind == 0) {
            pts = {rnd(), rnd(), rnd()};
        } else {
            // A convex outline on an ellipse in a random plane.
            UT_Vector3 c = rnd(), ax = rnd(), ay = rnd();
            int n = kind == 1 ? 4 : 5;
            std::vector<float> ang;
            for (int i = 0; i < n; i++)
                ang.push_back(float(i) * 6.2831853f / float(n) + 0.4f * U(rng));
            for (float a : ang)
                pts.push_back(c + double(std::cos(a)) * ax + double(std::sin(a)) * ay);
        }
        auto *p = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, int(pts.size()), 0, 1));
        for (size_t i = 0; i < pts.size(); i++)
            p->getVertex(unsigned(i)).getPt()->setPos(
                UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1));
        UT_Vector3 o = 3.0 * rnd(), target = 0.5 * rnd() + pts[0];
        UT_Vector3 dir = target - o;
        // The reference: a fan of triangles from vertex 0.
        bool refHit = false, nearEdge = false;
        double refT = 0;
        for (size_t i = 1; i + 1 < pts.size(); i++) {
            MtHit h = mollerTrumbore(o, dir, pts[0], pts[i], pts[i + 1]);
            if (h.parallel) {
                nearEdge = true;
                break;
            }
            if (std::fabs(h.margin) < 1e-3) {
                nearEdge = true;
                break;
            }
            if (h.margin > 0 && h.t > 1e-3) {
                refHit = true;
                refT = h.t;
            }
        }
        if (nearEdge)
            continue;
        compared[kind]++;
        float t = -1;
        UT_Vector3 hp, hn;
        int got = p->intersectRay(o, dir, 1e6f, 0, &t, &hp, &hn);
        SCOPED_TRACE(trial);
        ASSERT_EQ(got != 0, refHit);
        if (!refHit)
            continue;
        hits[kind]++;
        EXPECT_NEAR(t, refT, 1e-4 * std::max(1.0, refT));
        UT_Vector3 expect = o + double(t) * dir;
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(hp[k], expect[k], 1e-5);
        // The normal is perpendicular to the plane.
        EXPECT_NEAR(std::fabs(hn.dot(pts[1] - pts[0])), 0.0, 1e-4);
        EXPECT_NEAR(hn.length(), 1.0, 1e-5);
        // Beyond tmax it misses.
        EXPECT_EQ(p->intersectRay(o, dir, t * 0.999f, 0, nullptr, nullptr, nullptr), 0);
    }
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_GT(compared[k], 1500);
        EXPECT_GT(hits[k], 100);
    }
}

TEST(GU_PrimPolyTest, RayAgainstAPentagonAndItsVertices)
{
    GU_Detail d;
    // A pentagon in the plane z = 2.
    GU_PrimPoly *p =
        polyOf(d, {{0, 0, 2}, {2, 0, 2}, {3, 1, 2}, {1, 3, 2}, {-1, 1, 2}}, true);
    struct Case {
        const char *what;
        UT_Vector3 o, dir;
        float tmax;
        int hit;
        float t;
    } cases[] = {
        {"straight down through the middle", {1, 1, 5}, {0, 0, -1}, 10, 1, 3},
        {"slanted", {0, 0, 4}, {0.5f, 0.5f, -1}, 10, 1, 2},
        {"beyond tmax", {1, 1, 5}, {0, 0, -1}, 2.5f, 0, 0},
        {"exactly at tmax", {1, 1, 5}, {0, 0, -1}, 3, 0, 0},
        {"behind the origin", {1, 1, 0}, {0, 0, -1}, 10, 0, 0},
        {"outside", {4, 4, 5}, {0, 0, -1}, 10, 0, 0},
        {"through vertex 1", {2, 0, 5}, {0, 0, -1}, 10, 0, 0},
        {"through vertex 3", {1, 3, 5}, {0, 0, -1}, 10, 0, 0},
        {"parallel to the plane", {1, 1, 2.5f}, {1, 0, 0}, 10, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        float t = -7;
        UT_Vector3 pos, nml;
        EXPECT_EQ(p->intersectRay(c.o, c.dir, c.tmax, 0, &t, &pos, &nml), c.hit);
        if (c.hit) {
            EXPECT_FLOAT_EQ(t, c.t);
            EXPECT_FLOAT_EQ(pos.z(), 2.0f);
            EXPECT_FLOAT_EQ(std::fabs(nml.z()), 1.0f);
        } else {
            EXPECT_EQ(t, -7.0f);
        }
    }
    // Polygons without an area (zero normal) miss rather than divide by
    // zero.
    GU_PrimPoly *flatTri = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, true);
    GU_PrimPoly *flatPent =
        polyOf(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, true);
    GU_PrimPoly *dot = polyOf(d, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, true);
    for (GU_PrimPoly *q : {flatTri, flatPent, dot})
        EXPECT_EQ(q->intersectRay({1, 0, 1}, {0, 0, -1}, 10, 0, nullptr, nullptr, nullptr), 0);
    // Fewer than three vertices never hit.
    GU_PrimPoly *line = polyOf(d, {{0, 0, 0}, {1, 0, 0}}, true);
    EXPECT_EQ(line->intersectRay({0.5f, 0, 1}, {0, 0, -1}, 10, 0, nullptr, nullptr, nullptr), 0);
}

TEST(GU_PrimPolyTest, RayAgainstAConcavePolygonCountsCrossingsInItsPlane)
{
    // A comb of nine vertices in the plane y = 1, hit by rays along -y: the
    // crossings are counted in x and z, and several rays pass the x of a
    // vertex (a peak, a notch, a corner of the top) without hitting it.
    // Inside or outside as shapely's Polygon.contains gives it; a hit on a
    // vertex itself is no hit at all.
    GU_Detail d;
    const float xz[9][2] = {{0, 0}, {6, 0}, {6, 4}, {5, 4}, {4, 1},
                            {3, 4}, {2, 1}, {1, 4}, {0, 4}};
    auto *comb = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 9, 0, 1));
    for (int i = 0; i < 9; i++)
        comb->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(xz[i][0], 1, xz[i][1], 1));
    const struct {
        float x, z;
        int hit;
    } cases[] = {
        {3, 3.5f, 1}, {4, 0.5f, 1}, {4, 2, 0},    {2, 1.5f, 0}, {2, 0.5f, 1},
        {0.5f, 3.9f, 1}, {1.5f, 3, 0}, {1.5f, 2, 1}, {5, 3, 1},  {5, 4.5f, 0},
        {3, 4.5f, 0}, {4.5f, 3, 0}, {7, 2, 0},    {3, -1, 0},
        {4, 1, 0}, {3, 4, 0}, // on vertices
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.z));
        float t = -7;
        UT_Vector3 at, nml;
        EXPECT_EQ(comb->intersectRay({c.x, 5, c.z}, {0, -1, 0}, 10, 0, &t, &at, &nml), c.hit);
        if (c.hit) {
            EXPECT_FLOAT_EQ(t, 4.0f);
            expectNear(at, UT_Vector3(c.x, 1, c.z));
            EXPECT_FLOAT_EQ(std::fabs(nml.y()), 1.0f);
        }
    }
}

TEST(GU_PrimPolyTest, DegenerateQuadsFallBackToTheirTriangle)
{
    GU_Detail d;
    struct Case {
        const char *what;
        std::initializer_list<UT_Vector3> pts;
        UT_Vector3 o;
        int hit;
    } cases[] = {
        {"P0P1 collapsed: triangle P0 P3 P2", {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         {0.2f, 0.6f, 1}, 1},
        {"P0P1 collapsed: outside", {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         {0.6f, 0.2f, 1}, 0},
        {"P2P3 collapsed: triangle P0 P1 P2", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}},
         {0.6f, 0.2f, 1}, 1},
        {"P2P3 collapsed: outside", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}},
         {0.2f, 0.6f, 1}, 0},
        {"square, second triangle", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         {0.2f, 0.6f, 1}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_PrimPoly *q = polyOf(d, c.pts, true);
        float t = 0;
        EXPECT_EQ(q->intersectRay(c.o, {0, 0, -1}, 10, 0, &t, nullptr, nullptr), c.hit);
        if (c.hit) {
            EXPECT_FLOAT_EQ(t, 1.0f);
        }
    }
    GU_PrimPoly *sq = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
    EXPECT_EQ(sq->intersectRay({0.5f, 0.5f, 1}, {0, 0, -1}, 1.0f, 0, nullptr, nullptr, nullptr), 0);
    // Edge runs against edge runs: a segment across the square crosses two
    // of its sides.
    GU_PrimPoly *cut = polyOf(d, {{0.5f, -1, 0}, {0.5f, 2, 0}}, false);
    std::vector<UT_Vector4> h1, h2;
    EXPECT_EQ(sq->intersect(*cut, h1, h2, 0.01f), 2);
    EXPECT_EQ(h1.size(), 2u);
}

// -- Clipping -------------------------------------------------------------

TEST(GU_PrimPolyTest, ClipKeepsTheUpperSide)
{
    // A closed polygon is left alone, whatever side of the plane it lies on
    // (the quad-edge clip that runs before cuts the closed ones): cutting it
    // again here would split a piece whose points round to a hair below the
    // plane into slivers.
    struct ClosedCase {
        const char *what;
        float d;
    } closedCases[] = {
        {"across the plane", -1.0f},
        {"wholly below", -10.0f},
        {"a hair below at one corner", 1e-6f},
    };
    for (const ClosedCase &c : closedCases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimPoly *sq = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
        GB_PrimitiveGroup *del = d.primitiveGroups().newGroup("del", 1);
        UT_Vector3 n(2, 0, 0);
        sq->clip(n, c.d, 0, sq, del);
        sq->clip(n, c.d, 0, sq, nullptr);
        EXPECT_EQ(del->entries(), 0);
        ASSERT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.primitive(0), sq);
        EXPECT_EQ(d.numPoints(), 4u);
        ASSERT_EQ(sq->getVertexCount(), 4);
        EXPECT_TRUE(sq->isClosed());
        EXPECT_EQ(sq->getVertex(1).getPos(), UT_Vector4(1, 0, 0, 1));
    }
    // An open polyline across the plane is cut at its crossing, and the
    // crossing carries point values interpolated between the edge's ends.
    {
        GU_Detail d;
        float zero = 0;
        int off = d.addAttribute("f", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
        GU_PrimPoly *l = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
        for (int i = 0; i < 3; i++)
            *l->getVertex(unsigned(i)).getPt()->getData().floatAt(off) = float(10 * i);
        UT_Vector3 n(2, 0, 0);
        l->clip(n, -0.5f, 0, l, nullptr);
        EXPECT_EQ(n, UT_Vector3(2, 0, 0));
        ASSERT_EQ(d.numPrimitives(), 1u);
        auto *piece = static_cast<GEO_PrimPoly *>(d.primitive(0));
        EXPECT_FALSE(piece->isClosed());
        ASSERT_EQ(piece->getVertexCount(), 3);
        EXPECT_FLOAT_EQ(piece->getVertex(0).getPos().x(), 0.25f);
        EXPECT_FLOAT_EQ(*piece->getVertex(0).getPt()->getData().floatAt(off), 2.5f);
        // The point of the cut-off side went; one crossing came.
        EXPECT_EQ(d.numPoints(), 3u);
    }
    // An open zigzag crossing the plane y = 0.5 four times keeps three
    // pieces.
    {
        GU_Detail d;
        GU_PrimPoly *z = polyOf(
            d, {{0, 1, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 0}, {4, 1, 0}}, false);
        UT_Vector3 n(0, 1, 0);
        z->clip(n, -0.5f, 0, z, nullptr);
        ASSERT_EQ(d.numPrimitives(), 3u);
        int sizes[3];
        for (unsigned i = 0; i < 3; i++) {
            auto *piece = static_cast<GEO_PrimPoly *>(d.primitive(i));
            EXPECT_FALSE(piece->isClosed());
            sizes[i] = piece->getVertexCount();
            for (int k = 0; k < sizes[i]; k++)
                EXPECT_GE(piece->getVertex(unsigned(k)).getPos().y(), 0.5f);
        }
        EXPECT_EQ(sizes[0], 2);
        EXPECT_EQ(sizes[1], 3);
        EXPECT_EQ(sizes[2], 2);
    }
    // Starting below leaves no empty piece behind.
    {
        GU_Detail d;
        GU_PrimPoly *z = polyOf(d, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, false);
        UT_Vector3 n(0, 1, 0);
        z->clip(n, -0.5f, 0, z, nullptr);
        ASSERT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.primitive(0)->getVertexCount(), 3);
    }
}

TEST(GU_PrimPolyTest, ClipRemovesWhatLiesBelowAndRebuildsWhatLiesAbove)
{
    {
        GU_Detail d;
        GU_PrimPoly *a = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
        GU_PrimPoly *b = polyOf(d, {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}}, false);
        GB_PrimitiveGroup *del = d.primitiveGroups().newGroup("del", 1);
        UT_Vector3 n(1, 0, 0);
        a->clip(n, -3, 0, a, del);
        EXPECT_TRUE(del->contains(a));
        // Wholly above: one new piece over the same points, the polyline
        // itself queued or deleted like a cut one.
        std::vector<GEO_Point *> bPoints;
        for (unsigned i = 0; i < 3; i++)
            bPoints.push_back(b->getVertex(i).getPt());
        b->clip(n, -3, 0, b, del);
        EXPECT_TRUE(del->contains(b));
        ASSERT_EQ(d.numPrimitives(), 3u);
        const GEO_Primitive *piece = d.primitive(2);
        EXPECT_FALSE(static_cast<const GEO_PrimPoly *>(piece)->isClosed());
        ASSERT_EQ(piece->getVertexCount(), 3);
        for (unsigned i = 0; i < 3; i++)
            EXPECT_EQ(piece->getVertex(i).getPt(), bPoints[i]);
        d.deletePrimitives(*del, 1);
        ASSERT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.numPoints(), 3u);
        // A polygon clipped alone leaves no side attribute behind.
        EXPECT_LT(d.vertexAttribs().getOffset("__aboveplane__", 4, GB_ATTRIB_INT), 0);
    }
    // Through the detail's clip the polylines keep their order: the one
    // wholly above, the cut one and the last one all come back as new
    // pieces in the order they had. Each vertex's side is written into the
    // side attribute while it exists, which the pieces' vertices carry.
    {
        GU_Detail d;
        polyOf(d, {{0, 2, 0}, {1, 2, 0}}, false);
        polyOf(d, {{2, 0, 0}, {2, 2, 0}}, false);
        polyOf(d, {{3, 2, 0}, {4, 2, 0}}, false);
        int zero = 0;
        int off = d.addAttribute("__aboveplane__", 4, GB_ATTRIB_INT, &zero, GEO_VERTEX_DICT);
        UT_Vector3 n(0, 1, 0);
        d.clip(n, -1.0f, 0, nullptr, nullptr);
        ASSERT_EQ(d.numPrimitives(), 3u);
        const float firstX[3] = {0, 2, 3}, firstY[3] = {2, 1, 2};
        for (unsigned i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            expectNear(pos(d.primitive(i), 0), UT_Vector3(firstX[i], firstY[i], 0));
        }
        // Vertex 1 of the cut piece is the original (2, 2), above.
        EXPECT_EQ(*d.primitive(1)->getVertex(1).getData().intAt(off), 1);
        EXPECT_EQ(*d.primitive(0)->getVertex(0).getData().intAt(off), 1);
    }
}

TEST(GU_PrimPolyTest, ClipByPlaneKeepsBothSidesInTheirGroups)
{
    GU_Detail d;
    GU_PrimPoly *sq = polyOf(d, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, true);
    GB_PrimitiveGroup *up = d.primitiveGroups().newGroup("up", 0);
    GB_PrimitiveGroup *down = d.primitiveGroups().newGroup("down", 0);
    UT_Vector3 n(0, 1, 0);
    sq->clipByPlane(n, -0.5f, 0, up, down);
    ASSERT_EQ(d.numPrimitives(), 2u);
    EXPECT_EQ(up->entries(), 1);
    EXPECT_EQ(down->entries(), 1);
    // Both sides share the two crossing points: 4 + 2 points, none lost.
    EXPECT_EQ(d.numPoints(), 6u);
}

// -- Editing ---------------------------------------------------------------

TEST(GU_PrimPolyTest, PlanarityWithinATolerance)
{
    GU_Detail d;
    struct Case {
        const char *what;
        std::initializer_list<UT_Vector3> pts;
        float tol;
        int planar;
    } cases[] = {
        {"triangle, zero tolerance", {{0, 0, 0}, {1, 0.3f, 0.7f}, {0.2f, 1, 5}}, 0, 1},
        {"two vertices", {{0, 0, 0}, {1, 0, 0}}, 1, 0},
        {"flat square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0, 1},
        {"bent square, small tolerance", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.1f}, {0, 1, 0}}, 0.01f, 0},
        {"bent square, large tolerance", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.1f}, {0, 1, 0}}, 0.1f, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(polyOf(d, c.pts, true)->isPlanar(c.tol), c.planar);
    }
}

TEST(GU_PrimPolyTest, OpenAtStartsAndEndsAtTheNewVertex)
{
    GU_Detail d;
    GU_PrimPoly *sq = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
    EXPECT_EQ(sq->openAt(0.5f), 0);
    EXPECT_FALSE(sq->isClosed());
    ASSERT_EQ(sq->getVertexCount(), 6);
    expectNear(pos(sq, 0), UT_Vector3(0.5f, 0, 0));
    expectNear(pos(sq, 1), UT_Vector3(1, 0, 0));
    expectNear(pos(sq, 4), UT_Vector3(0, 0, 0));
    expectNear(pos(sq, 5), UT_Vector3(0.5f, 0, 0));
    EXPECT_EQ(sq->openAt(0.5f), -1);
}

TEST(GU_PrimPolyTest, ExtractRangeMakesAPolygonOverTheRun)
{
    GU_Detail d;
    GU_PrimPoly *p = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, false);
    int i0 = -1, i1 = -1;
    // The second parameter is taken on the polygon with the first vertex
    // already inserted.
    GEO_PrimPoly *run = p->extractRange(0.5f, 2.5f, &i0, &i1, 1);
    EXPECT_EQ(i0, 1);
    EXPECT_EQ(i1, 3);
    EXPECT_EQ(p->getVertexCount(), 6);
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->getVertexCount(), 3);
    EXPECT_FALSE(run->isClosed());
    EXPECT_EQ(run->getVertex(0).getPt(), p->getVertex(1).getPt());
    expectNear(pos(run, 0), UT_Vector3(0.5f, 0, 0));
    expectNear(pos(run, 2), UT_Vector3(1.5f, 0, 0));
    // On a closed polygon an end index of 0 for a non-zero parameter is the
    // end of the list.
    GU_PrimPoly *sq = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
    int k0 = 2, k1 = -1;
    GEO_PrimPoly *tail = sq->extractRange(2.0f, 4.0f, &k0, &k1, 1);
    EXPECT_EQ(k1, 4);
    ASSERT_NE(tail, nullptr);
    ASSERT_EQ(tail->getVertexCount(), 3);
    EXPECT_EQ(tail->getVertex(2).getPt(), sq->getVertex(0).getPt());
    int j0 = 2, j1 = 2;
    EXPECT_EQ(p->extractRange(0, 0, &j0, &j1, 1), nullptr);
}

TEST(GU_PrimPolyTest, DeleteEdgesSplitsIntoOpenPieces)
{
    // No mark and every mark change nothing.
    {
        GU_Detail d;
        GU_PrimPoly *sq = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
        UT_BitArray none(4), all(4);
        all.setAll(1);
        GEO_PrimPoly *piece = sq;
        EXPECT_EQ(sq->deleteEdges(none, &piece), 0);
        EXPECT_EQ(piece, nullptr);
        EXPECT_EQ(sq->deleteEdges(all, &piece), -2);
        EXPECT_TRUE(sq->isClosed());
        EXPECT_EQ(sq->getVertexCount(), 4);
    }
    // A closed square without edge 1 opens into the path 2, 3, 0, 1.
    {
        GU_Detail d;
        GU_PrimPoly *sq = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
        std::vector<GEO_Point *> pts;
        for (int i = 0; i < 4; i++)
            pts.push_back(sq->getVertex(unsigned(i)).getPt());
        UT_BitArray e(4);
        e.setBit(1, 1);
        GEO_PrimPoly *piece = nullptr;
        EXPECT_EQ(sq->deleteEdges(e, &piece), 0);
        EXPECT_EQ(piece, nullptr);
        EXPECT_FALSE(sq->isClosed());
        ASSERT_EQ(sq->getVertexCount(), 4);
        const int order[4] = {2, 3, 0, 1};
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(sq->getVertex(unsigned(i)).getPt(), pts[size_t(order[i])]);
    }
    // An open path of 7 vertices without edges 0, 3 and 5 keeps 1-3 and
    // makes 4-5; 6 goes with the trailing edge.
    {
        GU_Detail d;
        GU_PrimPoly *p = polyOf(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0},
                                    {5, 0, 0}, {6, 0, 0}}, false);
        UT_BitArray e(6);
        e.setBit(0, 1);
        e.setBit(3, 1);
        e.setBit(5, 1);
        GEO_PrimPoly *piece = nullptr;
        EXPECT_EQ(p->deleteEdges(e, &piece), 0);
        ASSERT_EQ(p->getVertexCount(), 3);
        expectNear(pos(p, 0), UT_Vector3(1, 0, 0));
        expectNear(pos(p, 2), UT_Vector3(3, 0, 0));
        ASSERT_NE(piece, nullptr);
        ASSERT_EQ(piece->getVertexCount(), 2);
        expectNear(pos(piece, 0), UT_Vector3(4, 0, 0));
        expectNear(pos(piece, 1), UT_Vector3(5, 0, 0));
    }
}

TEST(GU_PrimPolyTest, PlanarPolygonsBecomeTrimmedPatches)
{
    // A pentagon on the tilted plane z = 0.5 x + 0.25 y + 1, and the same
    // outline off its plane.
    // Both windings: the patch is turned to face the outline's way.
    auto planeZ = [](float x, float y) { return 0.5f * x + 0.25f * y + 1; };
    const UT_Vector3 ring[5] = {{0, 0, planeZ(0, 0)},
                                {4, 0, planeZ(4, 0)},
                                {4, 2, planeZ(4, 2)},
                                {2, 3, planeZ(2, 3)},
                                {0, 2, planeZ(0, 2)}};
    for (int pass = 0; pass < 4; pass++) {
        const unsigned type = pass % 2 ? unsigned(GEOPRIMBEZSURF) : unsigned(GEOPRIMNURBSURF);
        const bool reversed = pass >= 2;
        SCOPED_TRACE(type + (reversed ? 1000u : 0u));
        GU_Detail d;
        GU_PrimPoly *p =
            reversed ? polyOf(d, {ring[4], ring[3], ring[2], ring[1], ring[0]}, true)
                     : polyOf(d, {ring[0], ring[1], ring[2], ring[3], ring[4]}, true);
        const float one = 1;
        int off = d.addAttribute("tag", 4, GB_ATTRIB_FLOAT, &one, GEO_PRIMITIVE_DICT);
        *p->getData().floatAt(off) = 7;
        GU_ConvertParms parms;
        parms.toType = int(type);
        parms.trim = 1;
        parms.surfaceType = 2;
        auto *s = dynamic_cast<GEO_SplineSurface *>(p->convertNew(parms));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getTypeId(), type);
        EXPECT_EQ(s->getUOrder(), 2);
        EXPECT_EQ(s->getNumRows(), 2u);
        EXPECT_EQ(s->getNumCols(), 2u);
        EXPECT_EQ(s->getConnectivity(), 2);
        EXPECT_FLOAT_EQ(*s->getData().floatAt(off), 7.0f);
        // The corners: the bounding rectangle widened by a thousandth of
        // each extent, lifted onto the plane.
        float xs[2] = {-0.004f, 4.004f}, ys[2] = {-0.003f, 3.003f};
        for (unsigned r = 0; r < 2; r++)
            for (unsigned c = 0; c < 2; c++) {
                const UT_Vector4 &q = (*s)(r, c).getPt()->getPos();
                EXPECT_TRUE(std::fabs(q.x() - xs[0]) < 1e-5f || std::fabs(q.x() - xs[1]) < 1e-5f);
                EXPECT_TRUE(std::fabs(q.y() - ys[0]) < 1e-5f || std::fabs(q.y() - ys[1]) < 1e-5f);
                EXPECT_NEAR(q.z(), planeZ(q.x(), q.y()), 1e-5f);
            }
        // It faces the polygon's way and is trimmed by it.
        UT_Vector3 pn = p->computeNormal(), sn = s->computeNormal();
        EXPECT_EQ(pn.z() > 0, reversed);
        EXPECT_GT(pn.x() * sn.x() + pn.y() * sn.y() + pn.z() * sn.z(), 0);
        ASSERT_TRUE(s->hasProfiles());
        const GEO_Profiles *trims = s->getProfiles();
        EXPECT_EQ(trims->numProfileCurves(), 1u);
        EXPECT_EQ(trims->getNumTrimRegions(), 1);
        // Every point of the trim lies, on the patch, at a vertex of the
        // outline (to the thousandth the patch is widened by), whichever
        // way the patch was turned.
        ASSERT_GE(trims->numPoints(), 5u);
        for (unsigned i = 0; i < trims->numPoints(); i++) {
            SCOPED_TRACE(i);
            UT_Vector4 at;
            ASSERT_EQ(s->evaluate(trims->point(i)->x, trims->point(i)->y, at, 0, 0), 0);
            float nearest = 1e9f;
            for (const UT_Vector3 &v : ring)
                nearest = std::min(nearest, std::fabs(at.x() - v.x()) + std::fabs(at.y() - v.y()) +
                                                std::fabs(at.z() - v.z()));
            EXPECT_LT(nearest, 0.02f);
        }
    }
    // Off the plane: the boundary patch instead, whose corners are the
    // polygon's four vertices; the cut pieces are not left behind.
    GU_Detail d;
    GU_PrimPoly *bent = polyOf(d, {{0, 0, 0}, {4, 0, 0}, {4, 2, 1}, {0, 2, 0}}, true);
    GU_ConvertParms parms;
    parms.toType = GEOPRIMNURBSURF;
    parms.trim = 1;
    auto *patch = dynamic_cast<GEO_Hull *>(bent->convertNew(parms));
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->getTypeId(), unsigned(GEOPRIMNURBSURF));
    EXPECT_EQ(d.numPrimitives(), 2u);
    EXPECT_EQ(d.numPoints(), 4u + unsigned(patch->getVertexCount()));
    const unsigned r = patch->getNumRows() - 1, k = patch->getNumCols() - 1;
    const UT_Vector4 corners[4] = {(*patch)(0, 0).getPos(), (*patch)(0, k).getPos(),
                                   (*patch)(r, 0).getPos(), (*patch)(r, k).getPos()};
    for (unsigned i = 0; i < 4; i++) {
        const UT_Vector4 &v = bent->getVertex(i).getPos();
        int matches = 0;
        for (const UT_Vector4 &c : corners)
            matches += std::fabs(c.x() - v.x()) + std::fabs(c.y() - v.y()) +
                           std::fabs(c.z() - v.z()) < 1e-5f;
        EXPECT_EQ(matches, 1) << "vertex " << i;
    }
}

// Two open polylines that cross on every pair of edges: one runs back and
// forth along the x axis, the other bounces across it between x = 0.1 and
// 0.9, so each of the first's edges meets every edge of the second at
// places at least 0.4 apart. Every crossing is a hit of its own: the
// intersection's hit list grows with the product of the edge counts, and
// that growth is weighed against the memory budget. Refused, the query
// fails with the budget's error rather than answering part of the hits;
// with room it answers them all.
TEST(GU_PrimPolyTest, IntersectionHitsAreWeighedAgainstTheMemoryBudget)
{
    const int edges = 200;
    GU_Detail faces, cutters;
    auto *along = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&faces, edges + 1, 1, 1));
    auto *across = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&cutters, edges + 1, 1, 1));
    ASSERT_NE(along, nullptr);
    ASSERT_NE(across, nullptr);
    for (int i = 0; i <= edges; i++) {
        along->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(float(i % 2), 0, 0, 1));
        const float x = (i / 2) % 2 ? 0.9f : 0.1f;
        across->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(x, i % 2 ? -1.0f : 1.0f, 0, 1));
    }
    const int64_t held = UT_MemoryBudget::getHeld();
    struct Case {
        const char *name;
        int64_t room;
        bool refused;
    } cases[] = {{"64 kilobytes", int64_t(64) << 10, true},
                 {"64 megabytes", int64_t(64) << 20, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        UT_MemoryBudget::setLimit(held + c.room);
        std::vector<UT_Vector4> mine, theirs;
        const int n = along->intersect(*across, mine, theirs, 0.001f);
        UT_MemoryBudget::setLimit(0);
        if (c.refused) {
            EXPECT_EQ(n, -1);
            EXPECT_TRUE(mine.empty());
            EXPECT_TRUE(gutest::threadErrorNames("memory budget"));
        } else {
            // Far more hits than the refused budget holds (16 bytes each).
            EXPECT_GT(n, 3 * edges * edges / 4);
            EXPECT_EQ(size_t(n), mine.size());
            EXPECT_FALSE(gutest::threadErrorNames("memory budget"));
        }
    }
    UTgetErrorManager()->clearErrors();
}

// Two polylines of 2,000 edges each running back and forth over the same
// unit of the x axis: every pair of their pieces overlaps and none crosses,
// so the query tests every pair of edges. It polls the caller's interrupt
// on the way and gives -1 when asked to stop; left to run, no crossing.
TEST(GU_PrimPolyTest, IntersectionPollsTheCallersInterrupt)
{
    const int edges = 2000;
    GU_Detail faces, cutters;
    GU_PrimPoly *lines[2] = {
        static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&faces, edges + 1, 1, 1)),
        static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&cutters, edges + 1, 1, 1))};
    for (GU_PrimPoly *p : lines) {
        ASSERT_NE(p, nullptr);
        for (int i = 0; i <= edges; i++)
            p->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(float(i % 2), 0, 0, 1));
    }
    struct Case {
        const char *name;
        int stopAt;
        int result;
    } cases[] = {{"stopped at the first poll", 1, -1}, {"left to run", 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int n = -2;
        const int polls = gutest::pollsOf(c.stopAt, [&](UT_Interrupt *intr) {
            std::vector<UT_Vector4> mine, theirs;
            n = lines[0]->intersect(*lines[1], mine, theirs, 0.001f, intr);
        });
        EXPECT_EQ(n, c.result);
        EXPECT_GE(polls, 1);
    }
}
