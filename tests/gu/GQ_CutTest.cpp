// Plane cuts and the bricker over the quad-edge structure.

#include "gu/GQ_Detail.h"

#include "GQ_TestMeshes.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

TEST(GQ_CutTest, Bricker)
{
    struct Case {
        float size;
        unsigned prims;
        int result;
    } cases[] = {{0.5f, 24, 0}, {2.0f, 6, 0}, {0.0f, 6, 0}, {1e-6f, 6, -1}};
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
