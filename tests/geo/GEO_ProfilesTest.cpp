#include "GeoTestDetail.h"

#include "geo/GD_Curve.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimRegion.h"
#include "geo/GEO_Profiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A bilinear NURB surface over U knots 0 .. 3 (4 columns) and V knots
// 0 .. 1 (2 rows).
GEO_PrimNURBMesh *profilePlane(TestDetail &d)
{
    auto *s = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    s->setSize(2, 4);
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 4; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(c), float(r), 0, 1));
            (*s)(r, c).setPt(p);
        }
    s->setUBasis(new GB_NURBBasis(std::vector<float>{0, 0, 1, 2, 3, 3}.data(), 6, 2));
    s->setVBasis(new GB_NURBBasis(std::vector<float>{0, 0, 1, 1}.data(), 4, 2));
    return s;
}

GEO_PrimPoly *geoPolyline(TestDetail &d, std::vector<float> xyz, int closed)
{
    auto *p = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
    for (size_t i = 0; i < xyz.size(); i += 3) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(UT_Vector4(xyz[i], xyz[i + 1], xyz[i + 2], 1));
        p->appendVertex(pt);
    }
    if (closed)
        p->close();
    return p;
}

} // namespace

TEST(GEO_ProfilesTest, DomainAndMirroring)
{
    TestDetail d;
    GEO_PrimNURBMesh *s = profilePlane(d);
    GEO_Profiles *p = s->profiles(1);
    float u0, v0, u1, v1;
    p->getDomain(u0, v0, u1, v1);
    EXPECT_EQ(u0, 0.0f);
    EXPECT_EQ(v0, 0.0f);
    EXPECT_EQ(u1, 3.0f);
    EXPECT_EQ(v1, 1.0f);
    // A triangle in the left third as a region; mirroring about u = 1.5
    // moves it to the right third and keeps it a kept area.
    GD_PrimPoly *tri = GD_PrimPoly::build(p, 3, 1, 1);
    tri->getPoint(0)->setPos(UT_Vector3(0.5f, 0.1f, 1));
    tri->getPoint(1)->setPos(UT_Vector3(0.9f, 0.9f, 1));
    tri->getPoint(2)->setPos(UT_Vector3(0.1f, 0.9f, 1));
    p->newTrimRegion(0)->appendCurve(p->primitive(0), 0, 3);
    std::unique_ptr<GD_TrimLoop> before(p->buildLoopTree(0));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->isInsideTree(0.5f, 0.5f, 0), 1);
    p->mirrorU();
    EXPECT_FLOAT_EQ(p->getProfilePoint(0).x(), 2.5f);
    std::unique_ptr<GD_TrimLoop> after(p->buildLoopTree(0));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->isInsideTree(2.5f, 0.5f, 0), 1);
    EXPECT_EQ(after->isInsideTree(0.5f, 0.5f, 0), 0);
    p->mirrorU();
    EXPECT_FLOAT_EQ(p->getProfilePoint(0).x(), 0.5f);
    EXPECT_EQ(p->getTrimRegion(0)->curve(0).u0, 0.0f);
}

TEST(GEO_ProfilesTest, CurvesBecomeProfiles)
{
    TestDetail d;
    GEO_PrimNURBMesh *s = profilePlane(d);
    GEO_Profiles *p = s->profiles(1);
    // A flat curve (no extent in y) lands on the middle of [vLow, vHigh].
    GEO_PrimPoly *flat = geoPolyline(d, {0, 5, 0, 2, 5, 0, 4, 5, 0}, 0);
    auto *prof = static_cast<GD_Face *>(
        p->addProfile(*flat, GEO_AXIS_X, GEO_AXIS_Y, 0, 1, 0.25f, 0.75f, 1, nullptr));
    ASSERT_TRUE(prof);
    ASSERT_EQ(prof->getVertexCount(), 3);
    for (unsigned i = 0; i < 3; i++)
        EXPECT_FLOAT_EQ(prof->getPoint(i)->y, 0.5f);
    EXPECT_FLOAT_EQ(prof->getPoint(0)->x, 0.0f);
    EXPECT_FLOAT_EQ(prof->getPoint(1)->x, 1.5f);
    EXPECT_FLOAT_EQ(prof->getPoint(2)->x, 3.0f);
    // mapProfile with uLow = uHigh fails and changes nothing.
    EXPECT_EQ(p->mapProfile(0, 0.5f, 0.5f, 0, 1, 1), -1);
    EXPECT_FLOAT_EQ(prof->getPoint(1)->x, 1.5f);
    EXPECT_EQ(p->mapProfile(5, 0, 1, 0, 1, 1), -1);
    // Copied as it is, with z taken for v.
    GEO_PrimPoly *tilted = geoPolyline(d, {1, 2, 3, 4, 5, 6}, 0);
    auto *copy = static_cast<GD_Face *>(p->copyCurveAsProfile(*tilted, GEO_AXIS_X, GEO_AXIS_Z));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getPoint(1)->x, 4.0f);
    EXPECT_EQ(copy->getPoint(1)->y, 6.0f);
}

TEST(GEO_ProfilesTest, NURBCurvesMakeTrimCurvesOfTheirOwnKind)
{
    TestDetail d;
    GEO_PrimNURBMesh *s = profilePlane(d);
    GEO_Profiles *p = s->profiles(1);
    auto *c = static_cast<GEO_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
    const float xyw[5][3] = {{0.2f, 0.2f, 1}, {1, 0.9f, 2}, {2, 0.1f, 1}, {2.5f, 0.8f, 0.5f}, {2.8f, 0.3f, 1}};
    for (const auto &q : xyw) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(UT_Vector4(q[0], q[1], 7, q[2]));
        c->GEO_Face::insertVertex(pt, unsigned(c->getVertexCount()));
    }
    const float knots[] = {0, 0, 0, 0, 0.4f, 1, 1, 1, 1};
    c->setBasis(new GB_NURBBasis(knots, 9, 4, 1));
    c->updateRational(1);
    auto *t = dynamic_cast<GD_PrimNURBCurve *>(p->copyCurveAsProfile(*c, GEO_AXIS_X, GEO_AXIS_Y));
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->isRational());
    for (float u : {0.0f, 0.2f, 0.4f, 0.77f, 1.0f}) {
        SCOPED_TRACE(u);
        UT_Vector4 a;
        ASSERT_EQ(c->evaluateAt(u, a), 0);
        UT_Vector3 b;
        t->evaluate(u, b);
        EXPECT_NEAR(a.x(), b.x(), 1e-5);
        EXPECT_NEAR(a.y(), b.y(), 1e-5);
    }
}

TEST(GEO_ProfilesTest, NonLinearProfilesFollowTheChordLengthsOfTheSurface)
{
    // Expected values from tests/geo/profile_chord_ref.py: a quadratic x
    // linear surface whose columns are unevenly spaced (and sheared and
    // lifted by row), a profile fitted into [0.1, 0.9] x [0, 1] of its
    // domain (0 .. 3) x (0 .. 2).
    TestDetail d;
    auto *s = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    const float xs[5] = {0, 1, 3, 4, 7}, ys[3] = {0, 0.5f, 2};
    s->setSize(3, 5);
    for (unsigned r = 0; r < 3; r++)
        for (unsigned c = 0; c < 5; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(xs[c] + 0.3f * float(r), ys[r], 0.2f * float(c * r), 1));
            (*s)(r, c).setPt(p);
        }
    s->setUBasis(new GB_NURBBasis(std::vector<float>{0, 0, 0, 1, 2, 3, 3, 3}.data(), 8, 3));
    s->setVBasis(new GB_NURBBasis(std::vector<float>{0, 0, 1, 2, 2}.data(), 5, 2));
    GEO_Profiles *p = s->profiles(1);
    // Profile point (x, y) in the unit box, then the mapped (u, v).
    const float table[][4] = {
        {0.1f, 0.2f, 0.4631824f, 0.2274751f}, {0.45f, 0.7f, 1.109462f, 1.166927f},
        {0.8f, 0.35f, 1.831895f, 0.4621165f}, {0.95f, 0.9f, 2.376445f, 1.737749f},
        {0, 0, 0.2571429f, 0},                {1, 1, 2.555615f, 2},
    };
    std::vector<float> xyz;
    for (const auto &row : table)
        xyz.insert(xyz.end(), {row[0], row[1], 0});
    GEO_PrimPoly *curve = geoPolyline(d, xyz, 0);
    const UT_BoundingBox unit(0, 0, 0, 1, 1, 1);
    for (int linear : {0, 1}) {
        SCOPED_TRACE(linear);
        auto *prof = static_cast<GD_Face *>(
            p->addProfile(*curve, GEO_AXIS_X, GEO_AXIS_Y, 0.1f, 0.9f, 0, 1, linear, &unit));
        ASSERT_TRUE(prof);
        ASSERT_EQ(prof->getVertexCount(), 6);
        for (unsigned i = 0; i < 6; i++) {
            SCOPED_TRACE(i);
            const float u = linear ? 0.3f + 2.4f * table[i][0] : table[i][2];
            const float v = linear ? 2 * table[i][1] : table[i][3];
            EXPECT_NEAR(prof->getPoint(i)->x, u, 2e-5);
            EXPECT_NEAR(prof->getPoint(i)->y, v, 2e-5);
        }
    }
    // Mapping the (linear) profile again through mapProfile: its own box
    // is the unit square in x and y scaled into the domain, so the same
    // fractions land on the same surface parameters.
    ASSERT_EQ(p->mapProfile(int(p->numPrimitives()) - 1, 0.1f, 0.9f, 0, 1, 0), 0);
    auto *again = static_cast<GD_Face *>(p->primitive(p->numPrimitives() - 1));
    for (unsigned i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(again->getPoint(i)->x, table[i][2], 2e-5);
        EXPECT_NEAR(again->getPoint(i)->y, table[i][3], 2e-5);
    }
}
