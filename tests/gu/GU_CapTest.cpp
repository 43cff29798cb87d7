#include "gu/GU_Cap.h"

#include "../support/KvTestSupport.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimTube.h"
#include "tests/gu/GU_QuadricTestSupport.h"
#include "tests/gu/GuPollWatch.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

class GU_CapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gutest::stopWatchingPolls();
        UTgetErrorManager()->clearErrors();
    }
    void TearDown() override { UTgetErrorManager()->clearErrors(); }
};

// The default 2 x 10 mesh tube (first row at y = -0.5), or another form.
GEO_Primitive *
capTube(GU_Detail &d, int type = GEOPRIMMESH, int rows = 2, int orderV = 4)
{
    GU_TubeParms parms;
    parms.detail = &d;
    parms.rows = rows;
    parms.orderV = orderV;
    return GU_PrimTube::build(parms, GU_CapParms(), type);
}

UT_Vector3
capPos(const GEO_Vertex &v)
{
    const UT_Vector4 &p = v.getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

} // namespace

TEST_F(GU_CapTest, FlatCapsFollowTheBoundaries)
{
    struct Case {
        const char *what;
        int hullType, capType;
        unsigned capTypeId;
        bool newPoints;
    } cases[] = {
        {"faceted mesh", GEOPRIMMESH, GU_CAP_FACETED, GEOPRIMPOLY, true},
        {"shared mesh", GEOPRIMMESH, GU_CAP_SHARED, GEOPRIMPOLY, false},
        {"faceted NURB", GEOPRIMNURBSURF, GU_CAP_FACETED, GEOPRIMNURBCURVE, true},
        {"shared Bezier", GEOPRIMBEZSURF, GU_CAP_SHARED, GEOPRIMBEZCURVE, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        float zero[3] = {0, 0, 0};
        int pr = d.addAttribute("prim", 4, GB_ATTRIB_FLOAT, zero, GEO_PRIMITIVE_DICT);
        int cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
        auto *hull = dynamic_cast<GEO_Hull *>(capTube(d, c.hullType));
        ASSERT_NE(hull, nullptr);
        hull->getData().floatAt(pr)[0] = 5;
        for (unsigned col = 0; col < hull->getNumCols(); col++)
            (*hull)(0, col).getPt()->getData().floatAt(cd)[0] = float(col);
        const unsigned points = d.numPoints(), n = hull->getNumCols();
        GU_CapParms caps;
        caps.type[GU_CAP_FIRST_U] = caps.type[GU_CAP_LAST_U] = c.capType;
        ASSERT_EQ(d.buildEndCaps(hull, caps, UTgetInterrupt()), 1);
        ASSERT_EQ(d.numPrimitives(), 3u);
        EXPECT_EQ(d.numPoints(), points + (c.newPoints ? 2 * n : 0));
        for (unsigned side = 0; side < 2; side++) {
            auto *cap = dynamic_cast<GEO_Face *>(d.primitive(1 + side));
            ASSERT_NE(cap, nullptr);
            EXPECT_EQ(cap->getTypeId(), c.capTypeId);
            EXPECT_TRUE(cap->isClosed());
            EXPECT_EQ(cap->getData().floatAt(pr)[0], 5);
            ASSERT_EQ(unsigned(cap->getVertexCount()), n);
            const unsigned row = side == 0 ? 0 : hull->getNumRows() - 1;
            // Every boundary point once, on its own copy or itself.
            for (unsigned i = 0; i < n; i++) {
                const GEO_Vertex &v = cap->getVertex(i);
                EXPECT_EQ(hull->usesPoint(v.getPt()), c.newPoints ? 0 : 1);
                int found = 0;
                for (unsigned col = 0; col < n; col++)
                    if ((capPos(v) - capPos((*hull)(row, col))).length() < 1e-6f) {
                        found++;
                        if (side == 0) {
                            EXPECT_EQ(v.getPt()->getData().floatAt(cd)[0], float(col));
                        }
                    }
                EXPECT_EQ(found, 1) << "vertex " << i;
            }
        }
        if (c.capTypeId == GEOPRIMPOLY) {
            // The two caps wind opposite ways: the first runs against the
            // boundary, the second with it.
            UT_Vector3 n0 = d.primitive(1)->computeNormal(), n1 = d.primitive(2)->computeNormal();
            EXPECT_NEAR(n0.y(), -n1.y(), 1e-5);
            EXPECT_NEAR(std::fabs(n0.y()), 1, 1e-5);
            EXPECT_EQ(capPos(d.primitive(1)->getVertex(0)).x(),
                      capPos((*hull)(0, n - 1)).x());
        }
    }
}

// On the column sides the order turns the other way round: the first
// column's cap runs with the boundary (rows 0, 1, 2), the last column's
// against it (rows 2, 1, 0); a curve cap of the last column is reversed the
// same way. The 3 x 4 grid, open both ways, has point (col, row, 0).
TEST_F(GU_CapTest, FlatCapsOnColumnsRunByTheirSide)
{
    struct Case {
        const char *what;
        int hullType, side;
        float x;
        float rows[3];  // the rows of the cap's vertices in order
    } cases[] = {
        {"mesh, first column", GEOPRIMMESH, GU_CAP_FIRST_V, 0, {0, 1, 2}},
        {"mesh, last column", GEOPRIMMESH, GU_CAP_LAST_V, 3, {2, 1, 0}},
        {"NURB, first column", GEOPRIMNURBSURF, GU_CAP_FIRST_V, 0, {0, 1, 2}},
        {"NURB, last column", GEOPRIMNURBSURF, GU_CAP_LAST_V, 3, {2, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_Hull *hull = nullptr;
        if (c.hullType == GEOPRIMMESH)
            hull = GU_PrimMesh::build(&d, 3, 4, 4, 0, 0, 1);
        else
            hull = GU_PrimNURBMesh::build(&d, 3, 4, 2, 2, 0, 0, 1, 1, 4, 1);
        ASSERT_NE(hull, nullptr);
        for (unsigned r = 0; r < 3; r++)
            for (unsigned col = 0; col < 4; col++)
                (*hull)(r, col).getPt()->setPos(UT_Vector4(float(col), float(r), 0, 1));
        GU_CapParms caps;
        caps.type[c.side] = GU_CAP_SHARED;
        ASSERT_EQ(d.buildEndCaps(hull, caps, UTgetInterrupt()), 1);
        ASSERT_EQ(d.numPrimitives(), 2u);
        auto *cap = dynamic_cast<GEO_Face *>(d.primitive(1));
        ASSERT_NE(cap, nullptr);
        EXPECT_TRUE(cap->isClosed());
        ASSERT_EQ(cap->getVertexCount(), 3);
        for (unsigned i = 0; i < 3; i++) {
            const UT_Vector3 p = capPos(cap->getVertex(i));
            EXPECT_EQ(p.x(), c.x) << "vertex " << i;
            EXPECT_EQ(p.y(), c.rows[i]) << "vertex " << i;
        }
    }
}

TEST_F(GU_CapTest, SharedNurbCapOnAnOpenFreeEndedBoundaryWarns)
{
    // The warning is about the boundary the cap shares its points with:
    // open and without end interpolation, the closed cap can only
    // approximate it. Closing the cap curve clamps it, so the test must
    // look at the boundary, not at the closed curve.
    struct Case {
        const char *what;
        int capType, endInterpU;
        bool warns;
    } cases[] = {
        {"shared, free ends", GU_CAP_SHARED, 0, true},
        {"shared, end-interpolated", GU_CAP_SHARED, 1, false},
        {"faceted, free ends", GU_CAP_FACETED, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 3, 5, 4, 2, 0, 0, c.endInterpU, 1, 4, 1);
        ASSERT_NE(s, nullptr);
        ASSERT_FALSE(s->isWrappedU());
        GU_CapParms caps;
        caps.type[GU_CAP_FIRST_U] = c.capType;
        ASSERT_EQ(d.buildEndCaps(s, caps, UTgetInterrupt()), 1);
        ASSERT_EQ(d.numPrimitives(), 2u);
        EXPECT_EQ(UTfindError("GU", 41) >= 0, c.warns);
    }
}

TEST_F(GU_CapTest, RoundedMeshCapsFollowTheDomeRows)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *what;
        int side, divisions;
        float scale;
    } cases[] = {
        {"first row, one division", GU_CAP_FIRST_U, 1, 1},
        {"last row, three divisions", GU_CAP_LAST_U, 3, 1},
        {"first column of a grid, two divisions", GU_CAP_FIRST_V, 2, 0.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimMesh *mesh = nullptr;
        if (c.side <= GU_CAP_LAST_U) {
            mesh = dynamic_cast<GU_PrimMesh *>(capTube(d));
        } else {
            // A bent 3 x 4 grid, open both ways.
            mesh = GU_PrimMesh::build(&d, 3, 4, 4, 0, 0, 1);
            ASSERT_NE(mesh, nullptr);
            for (unsigned r = 0; r < 3; r++)
                for (unsigned col = 0; col < 4; col++)
                    (*mesh)(r, col).getPt()->setPos(
                        UT_Vector4(float(col), float(r), 0.1f * float(r * r), 1));
        }
        ASSERT_NE(mesh, nullptr);
        const bool rows = c.side <= GU_CAP_LAST_U, first = c.side == 0 || c.side == 2;
        const unsigned lines = rows ? mesh->getNumRows() : mesh->getNumCols();
        const unsigned len = rows ? mesh->getNumCols() : mesh->getNumRows();
        auto at = [&](unsigned line, unsigned k) -> GEO_Vertex & {
            return rows ? (*mesh)(line, k) : (*mesh)(k, line);
        };
        const unsigned b = first ? 0 : lines - 1, inner = first ? 1 : lines - 2;
        std::ostringstream out;
        out.precision(9);
        UT_Vector3 q = capPos(at(inner, 1));
        out << q.x() << " " << q.y() << " " << q.z() << "\n";
        std::vector<UT_Vector3> boundary;
        for (unsigned k = 0; k < len; k++) {
            boundary.push_back(capPos(at(b, k)));
            out << boundary.back().x() << " " << boundary.back().y() << " "
                << boundary.back().z() << "\n";
        }
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("cap.txt"), out.str()));
        std::vector<double> ref =
            gutest::quadricRef("cap '" + dir.file("cap.txt") + "' " + std::to_string(c.divisions));
        ASSERT_EQ(ref.size(), size_t(7 + 3 * c.divisions * int(len)));
        GU_CapParms caps;
        caps.type[c.side] = GU_CAP_ROUNDED;
        caps.divisions[c.side] = c.divisions;
        caps.scale[c.side] = c.scale;
        const unsigned points = d.numPoints();
        ASSERT_EQ(d.buildEndCaps(mesh, caps, UTgetInterrupt()), 1);
        EXPECT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.numPoints(), points + unsigned(c.divisions) * len);
        ASSERT_EQ(rows ? mesh->getNumRows() : mesh->getNumCols(), lines + unsigned(c.divisions));
        // The reference's rows are the unscaled dome: C + (P - C) cos a +
        // N sin a R, here with N scaled.
        const UT_Vector3 C{float(ref[0]), float(ref[1]), float(ref[2])};
        const UT_Vector3 N{float(ref[3]), float(ref[4]), float(ref[5])};
        const float R = float(ref[6]);
        for (int i = 1; i <= c.divisions; i++) {
            const unsigned line = first ? unsigned(c.divisions - i) : lines - 1 + unsigned(i);
            for (unsigned k = 0; k < len; k++) {
                const double *w = &ref[size_t(7 + 3 * ((i - 1) * int(len) + int(k)))];
                // Undo the reference's unit N, apply the scale.
                UT_Vector3 want{float(w[0]), float(w[1]), float(w[2])};
                double a = i * M_PI / (2 * c.divisions);
                want += N * float(std::sin(a) * R * (c.scale - 1));
                UT_Vector3 got = capPos(at(line, k));
                EXPECT_NEAR(got.x(), want.x(), 1e-5) << "row " << i << " k " << k;
                EXPECT_NEAR(got.y(), want.y(), 1e-5) << "row " << i << " k " << k;
                EXPECT_NEAR(got.z(), want.z(), 1e-5) << "row " << i << " k " << k;
            }
        }
        if (c.side == GU_CAP_FIRST_U && c.divisions == 1) {
            // The pole of the tube's first row: C + N R, away from the tube.
            for (unsigned k = 0; k < len; k++) {
                UT_Vector3 p = capPos((*mesh)(0, k));
                EXPECT_NEAR(p.x(), 0, 1e-6);
                EXPECT_NEAR(p.y(), -1.5f, 1e-6);
                EXPECT_NEAR(p.z(), 0, 1e-6);
            }
            EXPECT_NEAR((C + N * R).y(), -1.5f, 1e-6);
        }
    }
}

TEST_F(GU_CapTest, RoundedNurbCapKeepsTheOldBoundary)
{
    GU_Detail d;
    auto *s = dynamic_cast<GEO_SplineSurface *>(capTube(d, GEOPRIMNURBSURF, 4, 4));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getVBasis()->getOrder(), 4);
    const std::vector<float> before = s->getVBasis()->knots();
    GU_CapParms caps;
    caps.type[GU_CAP_FIRST_U] = GU_CAP_ROUNDED;
    caps.divisions[GU_CAP_FIRST_U] = 4;
    ASSERT_EQ(d.buildEndCaps(s, caps, UTgetInterrupt()), 1);
    ASSERT_EQ(s->getNumRows(), 8u);
    const std::vector<float> &K = s->getVBasis()->knots();
    ASSERT_EQ(K.size(), before.size() + 4);
    // End clamped at v - 2, a span of 1, the old first knot (0) with
    // multiplicity 3, then the knots that were there.
    const float want[8] = {-2, -2, -2, -2, -1, 0, 0, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_FLOAT_EQ(K[size_t(i)], want[i]) << "knot " << i;
    for (size_t i = 8; i < K.size(); i++)
        EXPECT_FLOAT_EQ(K[i], before[i - 4]) << "knot " << i;
    // The old boundary, the unit circle at y = -0.5, is still on the
    // surface at v = 0 (unit 2/3 of the new domain -2..1); the dome closes
    // at the pole C + N R, R the mean distance of the boundary's control
    // points from their centre.
    double R = 0;
    for (unsigned col = 0; col < s->getNumCols(); col++)
        R += std::hypot((*s)(4, col).getPos().x(), (*s)(4, col).getPos().z());
    R /= s->getNumCols();
    EXPECT_GT(R, 1.05);
    for (int i = 0; i <= 40; i++) {
        UT_Vector4 p;
        ASSERT_EQ(s->evaluate(p, float(i) / 40, 2.0f / 3.0f, 0, 0), 0);
        EXPECT_NEAR(p.y(), -0.5f, 1e-5);
        EXPECT_NEAR(std::hypot(p.x(), p.z()), 1, 1e-5);
        ASSERT_EQ(s->evaluate(p, float(i) / 40, 0.0f, 0, 0), 0);
        EXPECT_NEAR(p.y(), -0.5 - R, 1e-5);
        EXPECT_NEAR(std::hypot(p.x(), p.z()), 0, 1e-5);
    }
}

// The last side mirrors the knot pattern at the end of the vector, rising
// by 1: the former end knot v keeps multiplicity o - 1, the added span is 1
// long and the new end knot v + 2 has multiplicity o (worked by hand for
// order 4 and 4 added rows: ..., v, v, v, v + 1, v + 2, v + 2, v + 2, v + 2).
TEST_F(GU_CapTest, RoundedNurbCapOnTheLastRowMirrorsTheKnots)
{
    GU_Detail d;
    auto *s = dynamic_cast<GEO_SplineSurface *>(capTube(d, GEOPRIMNURBSURF, 4, 4));
    ASSERT_NE(s, nullptr);
    const std::vector<float> before = s->getVBasis()->knots();
    ASSERT_FALSE(before.empty());
    const float v = before.back();
    GU_CapParms caps;
    caps.type[GU_CAP_LAST_U] = GU_CAP_ROUNDED;
    caps.divisions[GU_CAP_LAST_U] = 4;
    ASSERT_EQ(d.buildEndCaps(s, caps, UTgetInterrupt()), 1);
    ASSERT_EQ(s->getNumRows(), 8u);
    const std::vector<float> &K = s->getVBasis()->knots();
    ASSERT_EQ(K.size(), before.size() + 4);
    const size_t n = K.size();
    const float want[8] = {v, v, v, v + 1, v + 2, v + 2, v + 2, v + 2};
    for (size_t i = 0; i < 8; i++)
        EXPECT_FLOAT_EQ(K[n - 8 + i], want[i]) << "knot " << n - 8 + i;
    for (size_t i = 0; i + 8 < n; i++)
        EXPECT_FLOAT_EQ(K[i], before[i]) << "knot " << i;
    // The old last row, the unit circle at y = 0.5, is still on the surface
    // at the former end knot v, unit (v - K[3]) / (v + 2 - K[3]).
    const float lo = K[3];
    const float unit = (v - lo) / (v + 2 - lo);
    for (int i = 0; i <= 40; i++) {
        UT_Vector4 p;
        ASSERT_EQ(s->evaluate(p, float(i) / 40, unit, 0, 0), 0);
        EXPECT_NEAR(p.y(), 0.5f, 1e-5);
        EXPECT_NEAR(std::hypot(p.x(), p.z()), 1, 1e-5);
    }
}

// The column sides of an open NURB grid: columns are added, the U knots get
// the pattern the rows' test shows for V, and the old boundary column is
// still on the surface. The grid is 3 rows (V order 2) by 4 columns (U order
// 4, knots 0 0 0 0 1 1 1 1), point (col, row, 0.1 row^2). Its first column
// (0, r, 0.1 r^2) has C = (0, 1, 1/6), the Newell normal (-1, 0, 0) (its sum
// is (-0.2, 0, 0)), D = (1, 0, 0) to the inner column so N stays, and R =
// (1.013794 + 0.066667 + 1.026861) / 3 = 0.702441: the pole is
// (-0.702441, 1, 1/6). The last column (x = 3) has the same normal, but D =
// (-1, 0, 0) turns it: the pole is (3.702441, 1, 1/6). Worked with numpy.
TEST_F(GU_CapTest, RoundedNurbCapsOnColumnsAdjustTheUKnots)
{
    struct Case {
        const char *what;
        int side;
        float knots[12];   // the U knots after the cap
        float oldColumnU;  // unit u of the old boundary column
        float poleU;       // unit u of the pole column
        float poleX;
    } cases[] = {
        {"first column", GU_CAP_FIRST_V, {-2, -2, -2, -2, -1, 0, 0, 0, 1, 1, 1, 1}, 2.0f / 3, 0,
         -0.702441f},
        {"last column", GU_CAP_LAST_V, {0, 0, 0, 0, 1, 1, 1, 2, 3, 3, 3, 3}, 1.0f / 3, 1,
         3.702441f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 3, 4, 4, 2, 0, 0, 1, 1, 4, 1);
        ASSERT_NE(s, nullptr);
        for (unsigned r = 0; r < 3; r++)
            for (unsigned col = 0; col < 4; col++)
                (*s)(r, col).getPt()->setPos(
                    UT_Vector4(float(col), float(r), 0.1f * float(r * r), 1));
        ASSERT_EQ(s->getUBasis()->knots(), (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 1}));
        GU_CapParms caps;
        caps.type[c.side] = GU_CAP_ROUNDED;
        caps.divisions[c.side] = 4;
        ASSERT_EQ(d.buildEndCaps(s, caps, UTgetInterrupt()), 1);
        EXPECT_EQ(s->getNumRows(), 3u);
        ASSERT_EQ(s->getNumCols(), 8u);
        const std::vector<float> &K = s->getUBasis()->knots();
        ASSERT_EQ(K.size(), 12u);
        for (size_t i = 0; i < 12; i++)
            EXPECT_FLOAT_EQ(K[i], c.knots[i]) << "knot " << i;
        for (int r = 0; r <= 2; r++) {
            const float v = float(r) / 2;
            UT_Vector4 p;
            ASSERT_EQ(s->evaluate(p, c.oldColumnU, v, 0, 0), 0);
            EXPECT_NEAR(p.x(), c.side == GU_CAP_FIRST_V ? 0 : 3, 1e-5) << "row " << r;
            EXPECT_NEAR(p.y(), float(r), 1e-5) << "row " << r;
            EXPECT_NEAR(p.z(), 0.1f * float(r * r), 1e-5) << "row " << r;
            ASSERT_EQ(s->evaluate(p, c.poleU, v, 0, 0), 0);
            EXPECT_NEAR(p.x(), c.poleX, 1e-5) << "row " << r;
            EXPECT_NEAR(p.y(), 1, 1e-5) << "row " << r;
            EXPECT_NEAR(p.z(), 1.0f / 6, 1e-5) << "row " << r;
        }
    }
}

// One division on a NURB hull without the knot adjustment gives the angle
// step pi / (2 (d - 1)) = pi / 0: its one row would be made at the angle
// 0 * infinity, not a number. The step is taken over one span instead, so
// the row lies at angle 0, on the boundary itself (a = (i - 1) step = 0,
// k = 1 for the last row): finite geometry a synth's parameters cannot
// turn into NaN points.
TEST_F(GU_CapTest, OneDivisionOnANurbHullStaysFinite)
{
    GU_Detail d;
    auto *s = dynamic_cast<GEO_SplineSurface *>(capTube(d, GEOPRIMNURBSURF, 4, 4));
    ASSERT_NE(s, nullptr);
    std::vector<UT_Vector3> boundary;
    for (unsigned col = 0; col < s->getNumCols(); col++)
        boundary.push_back(capPos((*s)(0, col)));
    GU_CapParms caps;
    caps.preserveShapeU = 0;
    caps.type[GU_CAP_FIRST_U] = GU_CAP_ROUNDED;
    caps.divisions[GU_CAP_FIRST_U] = 1;
    ASSERT_EQ(d.buildEndCaps(s, caps, UTgetInterrupt()), 1);
    ASSERT_EQ(s->getNumRows(), 5u);
    for (unsigned col = 0; col < s->getNumCols(); col++) {
        SCOPED_TRACE(col);
        const UT_Vector3 p = capPos((*s)(0, col));
        EXPECT_NEAR((p - boundary[col]).length(), 0, 1e-6);
    }
}

TEST_F(GU_CapTest, TangentialCaps)
{
    // On the tube: the boundary's tangents run along -y; the rows go on to
    // the plane one unit on, then in to the apex.
    GU_Detail d;
    auto *mesh = dynamic_cast<GU_PrimMesh *>(capTube(d));
    ASSERT_NE(mesh, nullptr);
    GU_CapParms caps;
    caps.type[GU_CAP_FIRST_U] = GU_CAP_TANGENTIAL;
    caps.divisions[GU_CAP_FIRST_U] = 3;
    ASSERT_EQ(d.buildEndCaps(mesh, caps, UTgetInterrupt()), 1);
    ASSERT_EQ(mesh->getNumRows(), 5u);
    for (unsigned k = 0; k < 10; k++) {
        UT_Vector3 p = capPos((*mesh)(2, k)), x = capPos((*mesh)(1, k)), a = capPos((*mesh)(0, k));
        UT_Vector3 b = capPos((*mesh)(3, k));
        EXPECT_NEAR((p - b).length(), 0, 1e-6);
        EXPECT_NEAR(x.y(), -1.5f, 1e-6);
        EXPECT_NEAR(std::hypot(x.x(), x.z()), 1, 1e-5);
        EXPECT_NEAR(a.length(), 1.5f, 1e-6);
        EXPECT_NEAR(a.y(), -1.5f, 1e-6);
    }

    // A flat ring whose boundary tangents lie in its plane: error 42.
    GU_Detail ring;
    GU_PrimMesh *annulus = GU_PrimMesh::build(&ring, 2, 8, 4, 1, 0, 1);
    ASSERT_NE(annulus, nullptr);
    for (unsigned r = 0; r < 2; r++)
        for (unsigned k = 0; k < 8; k++) {
            double a = 2 * M_PI * k / 8, rad = r == 0 ? 2 : 1;
            (*annulus)(r, k).getPt()->setPos(
                UT_Vector4(float(rad * std::cos(a)), float(rad * std::sin(a)), 0, 1));
        }
    EXPECT_EQ(ring.buildEndCaps(annulus, caps, UTgetInterrupt()), 0);
    EXPECT_GE(UTfindError("GU", 42), 0);
    EXPECT_EQ(annulus->getNumRows(), 2u);
}

TEST_F(GU_CapTest, SidesWithoutACap)
{
    // One row: no cap, and the call succeeds.
    GU_Detail d;
    GU_PrimMesh *line = GU_PrimMesh::build(&d, 1, 10, 4, 1, 0, 1);
    ASSERT_NE(line, nullptr);
    GU_CapParms caps;
    for (int &t : caps.type)
        t = GU_CAP_ROUNDED;
    EXPECT_EQ(d.buildEndCaps(line, caps, UTgetInterrupt()), 1);
    EXPECT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(line->getNumRows(), 1u);
    // Not a hull: error 40.
    GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 4, 0, 1);
    EXPECT_EQ(d.buildEndCaps(poly, caps, UTgetInterrupt()), 0);
    EXPECT_GE(UTfindError("GU", 40), 0);
    // Divisions beyond the bound, or below 1, are refused before any row is
    // made, and the side fails where the description's loop would make no
    // row and succeed: a rounded cap asked for and not made is a failure to
    // report, not a success.
    GU_Detail e;
    auto *mesh = dynamic_cast<GU_PrimMesh *>(capTube(e));
    ASSERT_NE(mesh, nullptr);
    GU_CapParms huge;
    huge.type[GU_CAP_FIRST_U] = GU_CAP_ROUNDED;
    huge.divisions[GU_CAP_FIRST_U] = 0x7fffffff;
    EXPECT_EQ(e.buildEndCaps(mesh, huge, UTgetInterrupt()), 0);
    EXPECT_EQ(mesh->getNumRows(), 2u);
    huge.divisions[GU_CAP_FIRST_U] = -3;
    EXPECT_EQ(e.buildEndCaps(mesh, huge, UTgetInterrupt()), 0);
    EXPECT_EQ(e.numPoints(), 20u);
}

TEST_F(GU_CapTest, FaceCaps)
{
    // Flat: a copy on new points for each end, the end's copy reversed.
    GU_Detail d;
    GEO_PrimPoly *sq = GU_PrimPoly::build(&d, 4, 0, 1);
    ASSERT_NE(sq, nullptr);
    const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (unsigned i = 0; i < 4; i++)
        sq->getVertex(i).getPt()->setPos(UT_Vector4(xy[i][0], xy[i][1], 0, 1));
    GU_CapParms caps;
    caps.type[0] = caps.type[1] = GU_CAP_FACETED;
    ASSERT_EQ(d.buildFaceCaps(sq, caps, UTgetInterrupt()), 1);
    ASSERT_EQ(d.numPrimitives(), 3u);
    EXPECT_EQ(d.numPoints(), 12u);
    for (unsigned i = 0; i < 4; i++) {
        EXPECT_EQ(capPos(d.primitive(1)->getVertex(i)).x(), xy[i][0]);
        EXPECT_FALSE(sq->usesPoint(d.primitive(1)->getVertex(i).getPt()));
    }
    EXPECT_NEAR(d.primitive(1)->computeNormal().z(), -d.primitive(2)->computeNormal().z(), 1e-6);

    // Rounded: a mesh over the square whose last row is the pole C + N R,
    // the end's dome on the other side.
    caps.type[0] = caps.type[1] = GU_CAP_ROUNDED;
    caps.divisions[0] = caps.divisions[1] = 2;
    ASSERT_EQ(d.buildFaceCaps(sq, caps, UTgetInterrupt()), 1);
    ASSERT_EQ(d.numPrimitives(), 5u);
    auto *dome0 = dynamic_cast<GU_PrimMesh *>(d.primitive(3));
    auto *dome1 = dynamic_cast<GU_PrimMesh *>(d.primitive(4));
    ASSERT_NE(dome0, nullptr);
    ASSERT_NE(dome1, nullptr);
    EXPECT_EQ(dome0->getNumRows(), 3u);
    EXPECT_EQ(dome0->getNumCols(), 4u);
    EXPECT_TRUE(dome0->isWrappedU());
    const float R = float(std::sqrt(0.5));
    for (unsigned k = 0; k < 4; k++) {
        EXPECT_NEAR((capPos((*dome0)(0, k)) - capPos(sq->getVertex(k))).length(), 0, 1e-6);
        UT_Vector3 p0 = capPos((*dome0)(2, k)), p1 = capPos((*dome1)(2, k));
        EXPECT_NEAR(p0.x(), 0.5f, 1e-6);
        EXPECT_NEAR(p0.y(), 0.5f, 1e-6);
        EXPECT_NEAR(std::fabs(p0.z()), R, 1e-6);
        EXPECT_NEAR(p1.z(), -p0.z(), 1e-6);
    }

    // A NURB curve's dome takes the curve's basis across.
    GU_Detail e;
    GU_PrimNURBCurve *curve = GU_PrimNURBCurve::build(&e, 6, 4, 1, 1, 1);
    ASSERT_NE(curve, nullptr);
    for (unsigned i = 0; i < 6; i++)
        curve->getVertex(i).getPt()->setPos(
            UT_Vector4(float(std::cos(i)), float(std::sin(i)), 0, 1));
    GU_CapParms one;
    one.type[0] = GU_CAP_ROUNDED;
    one.divisions[0] = 3;
    ASSERT_EQ(e.buildFaceCaps(curve, one, UTgetInterrupt()), 1);
    auto *surf = dynamic_cast<GEO_SplineSurface *>(e.primitive(1));
    ASSERT_NE(surf, nullptr);
    EXPECT_EQ(surf->getUBasis()->knots(), curve->getBasis()->knots());
    EXPECT_EQ(surf->getNumRows(), 4u);

    // No hull can be made: a failure now, not a success. The description
    // counts this side a success in every case, which would report a cap
    // that was never made as made; the caller is told instead.
    GU_Detail f;
    GU_PrimBezierCurve *bez = GU_PrimBezierCurve::build(&f, 4, 4, 0, 1);
    ASSERT_NE(bez, nullptr);
    one.divisions[0] = 1;     // two rows: too few for the dome's order 3
    EXPECT_EQ(f.buildFaceCaps(bez, one, UTgetInterrupt()), 0);
    EXPECT_EQ(f.numPrimitives(), 1u);
}

// A rounded cap on a spline hull places its control rows by the profile of
// the surface kind: NURB rows half a step off the arc, pushed out by
// 1 / cos(step / 2), the last at the pole; Bezier rows in groups of
// order - 1 whose ends lie on the arc; a Bezier hull first gets enough rows
// for whole segments.
TEST_F(GU_CapTest, RoundedSplineCapsFollowTheirProfiles)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *what;
        int type, kind, rows, orderV, divisions;
    } cases[] = {
        {"NURB order 4, three rows", GEOPRIMNURBSURF, 1, 4, 4, 3},
        {"NURB order 3, two rows", GEOPRIMNURBSURF, 1, 3, 3, 2},
        {"Bezier order 4, two rows asked", GEOPRIMBEZSURF, 2, 4, 4, 2},
        {"Bezier order 3, three rows asked", GEOPRIMBEZSURF, 2, 3, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        auto *s = dynamic_cast<GEO_SplineSurface *>(capTube(d, c.type, c.rows, c.orderV));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->getVBasis()->getOrder(), c.orderV);
        const unsigned rows = s->getNumRows(), cols = s->getNumCols();
        std::ostringstream out;
        out.precision(9);
        UT_Vector3 q = capPos((*s)(1, 1));
        out << q.x() << " " << q.y() << " " << q.z() << "\n";
        for (unsigned k = 0; k < cols; k++) {
            UT_Vector3 p = capPos((*s)(0, k));
            out << p.x() << " " << p.y() << " " << p.z() << "\n";
        }
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("cap.txt"), out.str()));
        std::vector<double> ref = gutest::quadricRef(
            "splinecap '" + dir.file("cap.txt") + "' " + std::to_string(c.kind) + " " +
            std::to_string(c.orderV) + " " + std::to_string(rows) + " " +
            std::to_string(s->isWrappedV()) + " " + std::to_string(c.divisions));
        ASSERT_FALSE(ref.empty());
        const unsigned added = unsigned(ref[0]);
        ASSERT_EQ(ref.size(), size_t(1 + 3 * added * cols));
        GU_CapParms caps;
        caps.type[GU_CAP_FIRST_U] = GU_CAP_ROUNDED;
        caps.divisions[GU_CAP_FIRST_U] = c.divisions;
        ASSERT_EQ(d.buildEndCaps(s, caps, UTgetInterrupt()), 1);
        ASSERT_EQ(s->getNumRows(), rows + added);
        for (unsigned i = 1; i <= added; i++)
            for (unsigned k = 0; k < cols; k++) {
                const double *w = &ref[1 + 3 * ((i - 1) * cols + k)];
                UT_Vector3 got = capPos((*s)(added - i, k));
                EXPECT_NEAR(got.x(), w[0], 1e-5) << "row " << i << " column " << k;
                EXPECT_NEAR(got.y(), w[1], 1e-5) << "row " << i << " column " << k;
                EXPECT_NEAR(got.z(), w[2], 1e-5) << "row " << i << " column " << k;
            }
    }
}
