#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_RayIntersect.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_TransformPrim.h"

#include <gtest/gtest.h>

#include <cmath>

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
    // The ray trees come with the ray library; the caches' validity is
    // what can be seen here.
    p->notifyTranslate(1, UT_Vector3(1, 0, 0));
    EXPECT_NE(p->getDisplayCache(), nullptr);
    int created = 5;
    EXPECT_EQ(p->getRayIntersector(&created), nullptr);
    EXPECT_EQ(created, 0);
    p->notify(1);
    EXPECT_EQ(p->getDisplayCache(), nullptr);
    p->buildDisplayCache(req);
    p->notifyPoint(2, nullptr);
    EXPECT_NE(p->getDisplayCache(), nullptr);
    p->freeCaches();
    EXPECT_EQ(p->getDisplayCache(), nullptr);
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
        int open;
        int vertices;
        bool closed;
    } cases[] = {{1, 7, false}, {0, 6, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.open);
        auto *curve =
            dynamic_cast<GEO_PrimBezierCurve *>(p->convertToFace(GEOPRIMBEZCURVE, 4, c.open, 0));
        ASSERT_NE(curve, nullptr);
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
    EXPECT_EQ(q->convertToNURBCurve(4, 0), nullptr);
}

TEST(GU_PrimPolyTest, ConvertToCircleSitsOnTheBarycentre)
{
    GU_Detail d;
    GU_PrimPoly *p = polyOf(d, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, true);
    GU_ConvertParms parms;
    auto *c = dynamic_cast<GEO_PrimCircle *>(p->convertToCircle(parms));
    ASSERT_NE(c, nullptr);
    expectNear(c->centre(), UT_Vector3(0, 0, 0));
    expectNear(c->getXAxis(), UT_Vector3(1, 0, 0));
    expectNear(c->getYAxis(), UT_Vector3(0, 1, 0));
    expectNear(c->getZAxis(), UT_Vector3(0, 0, 1));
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
        // No surface builder yet: the polygon stays.
        parms.toType = GEOPRIMMESH;
        EXPECT_EQ(p->convert(parms, nullptr), nullptr);
        EXPECT_EQ(d.numPrimitives(), 1u);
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
