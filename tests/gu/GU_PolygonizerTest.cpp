#include "gu/GU_Polygonizer.h"

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

namespace {

UT_Vector3 pos(const GEO_Point *p) { return UT_Vector3(p->getPos().x(), p->getPos().y(), p->getPos().z()); }

// Every directed edge of a closed, consistently wound surface appears once,
// and its reverse once.
void expectClosedAndConsistent(const GU_Detail &d)
{
    std::map<std::pair<const GEO_Point *, const GEO_Point *>, int> edges;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        int n = p->getVertexCount();
        ASSERT_GE(n, 3);
        for (int k = 0; k < n; k++)
            edges[{p->getVertex(unsigned(k)).getPt(), p->getVertex(unsigned((k + 1) % n)).getPt()}]++;
    }
    for (const auto &e : edges) {
        EXPECT_EQ(e.second, 1);
        auto rev = edges.find({e.first.second, e.first.first});
        ASSERT_NE(rev, edges.end());
        EXPECT_EQ(rev->second, 1);
    }
}

} // namespace

TEST(GU_PolygonizerTest, SphereIsClosedOnTheSurfaceAndWindsTowardsTheCentre)
{
    GU_Detail d;
    UT_BoundingBox box(-1.5f, -1.5f, -1.5f, 1.5f, 1.5f, 1.5f);
    GEO_Primitive *first = d.polygonize(
        [](const UT_Vector3 &p) { return float(p.dot(p) - 1); }, box, 12, 13, 14);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, d.primitive(0));
    expectClosedAndConsistent(d);
    for (unsigned i = 0; i < d.numPoints(); i++)
        EXPECT_NEAR(pos(d.point(i)).length(), 1.0, 2e-3);
    // The inside (positive) region is outside the sphere: right-hand
    // normals point to the centre.
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        UT_Vector3 a = pos(p->getVertex(0).getPt()), b = pos(p->getVertex(1).getPt()),
                   c = pos(p->getVertex(2).getPt());
        UT_Vector3 n = cross(b - a, c - a);
        EXPECT_LT(n.dot(a + b + c), 0.0) << "polygon " << i;
    }
}

TEST(GU_PolygonizerTest, NoCrossingMakesNothingAndSmallCountsBecomeThree)
{
    struct Case {
        const char *what;
        float value;
    } cases[] = {{"positive everywhere", 1.0f}, {"negative everywhere", -1.0f},
                 {"zero counts as outside", 0.0f}, {"nan counts as outside", std::nanf("")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        float v = c.value;
        EXPECT_EQ(d.polygonize([v](const UT_Vector3 &) { return v; },
                               UT_BoundingBox(0, 0, 0, 1, 1, 1), 4, 4, 4),
                  nullptr);
        EXPECT_EQ(d.numPoints(), 0u);
    }
    GU_Polygonizer p;
    p.setFunctions([](const UT_Vector3 &) { return -1.0f; });
    GU_Detail d;
    p.polygonize(&d, UT_BoundingBox(0, 0, 0, 1, 1, 1), 1, 2, 5);
    EXPECT_EQ(p.divisionsX(), 3);
    EXPECT_EQ(p.divisionsY(), 3);
    EXPECT_EQ(p.divisionsZ(), 5);
}

TEST(GU_PolygonizerTest, SingleInsideCornerGivesOneTriangleOnItsThreeEdges)
{
    // Only the sample at the origin is inside: one triangle (x, y, z
    // crossings of that corner), the rest of the grid far outside.
    GU_Detail d;
    d.polygonize([](const UT_Vector3 &p) { return 0.5f - (p.x() + p.y() + p.z()); },
                 UT_BoundingBox(0, 0, 0, 3, 3, 3), 3, 3, 3);
    ASSERT_EQ(d.numPrimitives(), 1u);
    ASSERT_EQ(d.primitive(0)->getVertexCount(), 3);
    UT_Vector3 x = pos(d.primitive(0)->getVertex(0).getPt());
    UT_Vector3 y = pos(d.primitive(0)->getVertex(1).getPt());
    UT_Vector3 z = pos(d.primitive(0)->getVertex(2).getPt());
    EXPECT_NEAR(x.x(), 0.5, 1e-4);
    EXPECT_NEAR(y.y(), 0.5, 1e-4);
    EXPECT_NEAR(z.z(), 0.5, 1e-4);
}

TEST(GU_PolygonizerTest, CrossingsBesideUndefinedValuesStayOnTheirEdges)
{
    // Inside where x < 0.4; not a number elsewhere (outside), and at the
    // crossings' search points there too: every crossing is found by
    // halving, finite, and lies at the edge of the defined region.
    struct Case {
        const char *what;
        float limit;
    } cases[] = {{"inside then undefined", 0.4f}, {"undefined at a sample", 0.5f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        const float limit = c.limit;
        d.polygonize([limit](const UT_Vector3 &p) { return p.x() < limit ? 1.0f : std::nanf(""); },
                     UT_BoundingBox(0, 0, 0, 1, 1, 1), 4, 4, 4);
        ASSERT_GT(d.numPoints(), 0u);
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector3 p = pos(d.point(i));
            ASSERT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()));
            EXPECT_NEAR(p.x(), limit, 2e-4);
        }
    }
}
