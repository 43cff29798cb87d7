#include "gu/GU_Tri.h"

#include "geo/GEO_Point.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/ray/GU_RayIntersect.h"

#include <gtest/gtest.h>

#include <vector>

namespace gu_tri_test {

// Positions on a zig-zag in z = 0 so every triangle has an area.
template <typename T>
T *
placed(T *t)
{
    for (int i = 0; i < t->getVertexCount(); i++)
        t->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(float(i), float(i % 2), 0, 1));
    return t;
}

// The point numbers of each triangle made after primitive `from`.
std::vector<std::vector<int>>
trianglesAfter(const GU_Detail &d, unsigned from)
{
    std::vector<std::vector<int>> out;
    for (unsigned i = from; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        std::vector<int> tri;
        for (int k = 0; k < p->getVertexCount(); k++)
            tri.push_back(int(p->getVertex(unsigned(k)).getPt()->getNum()));
        out.push_back(tri);
    }
    return out;
}

} // namespace gu_tri_test

using namespace gu_tri_test;

TEST(GU_TriTest, FanConvertsOnNewPoints)
{
    GU_Detail d;
    GU_PrimTriFan *fan = placed(GU_PrimTriFan::build(&d, 5, 1));
    ASSERT_NE(fan, nullptr);
    int vOff = d.addAttribute("w", 4, GB_ATTRIB_FLOAT, nullptr, GEO_VERTEX_DICT);
    float zero = 0;
    int pOff = d.addAttribute("pw", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
    for (int i = 0; i < 5; i++) {
        *fan->getVertex(unsigned(i)).getData().floatAt(vOff) = float(10 * i);
        *fan->getVertex(unsigned(i)).getPt()->getData().floatAt(pOff) = float(100 + i);
    }
    GU_ConvertParms parms;
    parms.toType = GEOPRIMPOLY;
    GEO_Primitive *last = fan->convertNew(parms);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last, d.primitive(d.numPrimitives() - 1));
    // Five new points 5..9 copied from the fan's 0..4.
    EXPECT_EQ(d.numPoints(), 10u);
    EXPECT_EQ(trianglesAfter(d, 1),
              (std::vector<std::vector<int>>{{5, 6, 7}, {5, 7, 8}, {5, 8, 9}}));
    // Each new point copies its fan point's position and point values.
    for (unsigned i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.point(5 + i)->getPos().x(), float(i));
        EXPECT_EQ(*d.point(5 + i)->getData().floatAt(pOff), float(100 + i));
    }
    EXPECT_EQ(*last->getVertex(2).getData().floatAt(vOff), 40.0f);

    // Only exactly the polygon type converts.
    parms.toType = GEOPRIMPOLY | GEOPRIMNURBSURF;
    EXPECT_EQ(fan->convertNew(parms), nullptr);
    // convert replaces the fan; clipping never removes it.
    UT_Vector3 n(1, 0, 0);
    fan->clip(n, -100, 1, fan, nullptr);
    EXPECT_EQ(fan->getNum(), 0);
    parms.toType = GEOPRIMPOLY;
    unsigned before = d.numPrimitives();
    ASSERT_NE(fan->convert(parms, nullptr), nullptr);
    EXPECT_EQ(d.numPrimitives(), before + 3 - 1);
}

TEST(GU_TriTest, StripConvertsOnItsOwnPoints)
{
    struct Case {
        std::vector<int> points; // the point of each strip vertex
        std::vector<std::vector<int>> triangles;
    } cases[] = {
        {{0, 1, 2, 3, 4}, {{0, 2, 1}, {1, 2, 3}, {2, 4, 3}}},
        // Vertices 1 and 2 on one point: no triangle for i = 2 or i = 3.
        {{0, 1, 1, 3, 4}, {{1, 4, 3}}},
    };
    for (const Case &k : cases) {
        GU_Detail d;
        GU_PrimTriStrip *s = GU_PrimTriStrip::build(&d, 5, 1);
        placed(s);
        for (int i = 0; i < 5; i++)
            s->getVertex(unsigned(i)).setPt(d.point(unsigned(k.points[size_t(i)])));
        GU_ConvertParms parms;
        parms.toType = GEOPRIMPOLY;
        ASSERT_NE(s->convertNew(parms), nullptr);
        EXPECT_EQ(d.numPoints(), 5u);
        EXPECT_EQ(trianglesAfter(d, 1), k.triangles);
    }
    GU_Detail d;
    GU_PrimTriStrip *two = GU_PrimTriStrip::build(&d, 2, 1);
    GU_ConvertParms parms;
    parms.toType = GEOPRIMPOLY;
    EXPECT_EQ(two->convertNew(parms), nullptr);
}

TEST(GU_TriTest, NormalsAndBoxPicks)
{
    GU_Detail d;
    int nOff = d.addNormalAttribute(GEO_POINT_DICT);
    GU_PrimTriStrip *s = placed(GU_PrimTriStrip::build(&d, 4, 1));
    GU_PrimTriFan *f = GU_PrimTriFan::build(&d, 4, 1);
    const float fanPts[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++)
        f->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(fanPts[i][0], fanPts[i][1], 0, 1));
    s->accumulateNormal(nOff);
    f->accumulateNormal(nOff);
    // Every strip triangle faces one way (the even ones are turned), so
    // the inner points gain two equal unit normals. By the Newell terms
    // (n.z += (a.y + b.y)(b.x - a.x) per edge) the strip's triangle
    // (0,0) (1,1) (2,0) gives +2 before the even turn and (1,1) (2,0) (3,1)
    // gives -2; the fan's (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1) give -1
    // each: every one is -1 once unit length.
    const float *n1 = s->getVertex(1).getPt()->getData().floatAt(nOff);
    const float *n2 = s->getVertex(2).getPt()->getData().floatAt(nOff);
    EXPECT_NEAR(n1[2], -2.0f, 1e-6f);
    EXPECT_NEAR(n2[2], -2.0f, 1e-6f);
    EXPECT_NEAR(s->getVertex(0).getPt()->getData().floatAt(nOff)[2], -1.0f, 1e-6f);
    const float *f0 = f->getVertex(0).getPt()->getData().floatAt(nOff);
    EXPECT_NEAR(f0[2], -2.0f, 1e-6f);
    EXPECT_NEAR(f->getVertex(1).getPt()->getData().floatAt(nOff)[2], -1.0f, 1e-6f);

    // Picks test the box only: a ray through the box past the triangles
    // still hits.
    float dist = -1;
    UT_Vector3 pos;
    EXPECT_EQ(f->intersectRay(UT_Vector3(0.9f, 0.05f, 5), UT_Vector3(0, 0, -1), 1e17f, 0, &dist,
                              &pos, nullptr, 1),
              1);
    EXPECT_NEAR(dist, 5.0f, 1e-5f);
    // The fan fills its box, so the ray above shows nothing about the box;
    // the strip's zig-zag (0,0) (1,1) (2,0) (3,1) leaves (0.1, 0.9) outside
    // every triangle yet inside the box [0,3] x [0,1] x [0,0]: still a hit,
    // at org + t dir.
    dist = -1;
    pos = UT_Vector3(-9, -9, -9);
    EXPECT_EQ(s->intersectRay(UT_Vector3(0.1f, 0.9f, 2), UT_Vector3(0, 0, -1), 1e17f, 0, &dist,
                              &pos, nullptr, 1),
              1);
    EXPECT_NEAR(dist, 2.0f, 1e-5f);
    EXPECT_NEAR(pos.x(), 0.1f, 1e-6f);
    EXPECT_NEAR(pos.y(), 0.9f, 1e-6f);
    EXPECT_NEAR(pos.z(), 0.0f, 1e-6f);
    // Outside the box: a miss.
    EXPECT_EQ(s->intersectRay(UT_Vector3(3.5f, 0.5f, 2), UT_Vector3(0, 0, -1), 1e17f, 0, &dist,
                              &pos, nullptr, 1),
              0);
    int created = 0;
    GU_RayIntersect *t = f->getRayIntersector(&created);
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(created, 1);
    delete t;
    EXPECT_EQ(f->getDisplayCache(), nullptr);
}

// What conversion does around the triangles: the fan's primitive values
// stay behind while a strip's go to every triangle; with keepGroups each
// triangle joins its source's groups; convert collects the used points and
// hands the source to the parameters' delete group when they hold one, and
// deletes it otherwise.
TEST(GU_TriTest, ConvertKeepsGroupsValuesAndTheDeleteGroup)
{
    for (const bool isFan : {true, false}) {
        SCOPED_TRACE(isFan ? "fan" : "strip");
        GU_Detail d;
        float def = 0;
        int off = d.addAttribute("pv", 4, GB_ATTRIB_FLOAT, &def, GEO_PRIMITIVE_DICT);
        GEO_Primitive *src = isFan ? static_cast<GEO_Primitive *>(GU_PrimTriFan::build(&d, 4, 1))
                                   : GU_PrimTriStrip::build(&d, 4, 1);
        ASSERT_NE(src, nullptr);
        for (int i = 0; i < 4; i++)
            src->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(float(i), float(i % 2), 0, 1));
        *src->getData().floatAt(off) = 5;
        auto *grp = static_cast<GB_PrimitiveGroup *>(d.primitiveGroups().newGroup("g"));
        grp->add(src);
        auto *used = static_cast<GB_PointGroup *>(d.pointGroups().newGroup("used"));
        auto *del = static_cast<GB_PrimitiveGroup *>(d.primitiveGroups().newGroup("del"));
        GU_ConvertParms parms;
        parms.toType = GEOPRIMPOLY;
        parms.keepGroups = 1;
        parms.deletePrimGroup = del;
        GEO_Primitive *last = dynamic_cast<GU_Primitive *>(src)->convert(parms, used);
        ASSERT_NE(last, nullptr);
        ASSERT_EQ(d.numPrimitives(), 3u); // the source is kept for the delete group
        EXPECT_TRUE(del->contains(src));
        EXPECT_EQ(used->entries(), 4);
        for (unsigned i = 1; i < 3; i++) {
            const GEO_Primitive *tri = d.primitive(i);
            EXPECT_TRUE(grp->contains(tri));
            EXPECT_EQ(*tri->getData().floatAt(off), isFan ? 0.0f : 5.0f);
        }
        // Without a delete group the source goes at once; with no used
        // point group its points go with it: the strip's triangles hold
        // them, the fan's do not (each fan conversion made 4 points of its
        // own, and the fan's 4 go).
        GU_ConvertParms now;
        now.toType = GEOPRIMPOLY;
        ASSERT_NE(dynamic_cast<GU_Primitive *>(src)->convert(now, nullptr), nullptr);
        EXPECT_EQ(d.numPrimitives(), 4u);
        EXPECT_EQ(d.numPoints(), isFan ? 8u : 4u);
    }
}

// Every triangle's vertices carry the values of the source vertices they
// stand for, in the triangle's order: (0, i - 1, i) for the fan, (i - 2,
// i - 1, i) for odd and (i - 2, i, i - 1) for even strip triangles. Vertex
// i holds 10 i.
TEST(GU_TriTest, TrianglesCarryTheVertexValuesInOrder)
{
    struct Case {
        bool fan;
        std::vector<std::vector<float>> values;
    } cases[] = {
        {true, {{0, 10, 20}, {0, 20, 30}, {0, 30, 40}}},
        {false, {{0, 20, 10}, {10, 20, 30}, {20, 40, 30}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fan ? "fan" : "strip");
        GU_Detail d;
        GEO_Primitive *src = c.fan ? static_cast<GEO_Primitive *>(GU_PrimTriFan::build(&d, 5, 1))
                                   : GU_PrimTriStrip::build(&d, 5, 1);
        ASSERT_NE(src, nullptr);
        int vOff = d.addAttribute("w", 4, GB_ATTRIB_FLOAT, nullptr, GEO_VERTEX_DICT);
        for (int i = 0; i < 5; i++)
            *src->getVertex(unsigned(i)).getData().floatAt(vOff) = float(10 * i);
        GU_ConvertParms parms;
        parms.toType = GEOPRIMPOLY;
        ASSERT_NE(dynamic_cast<GU_Primitive *>(src)->convertNew(parms), nullptr);
        std::vector<std::vector<float>> got;
        for (unsigned p = 1; p < d.numPrimitives(); p++) {
            std::vector<float> tri;
            for (unsigned k = 0; k < 3; k++)
                tri.push_back(*d.primitive(p)->getVertex(k).getData().floatAt(vOff));
            got.push_back(tri);
        }
        EXPECT_EQ(got, c.values);
    }
}
