// Local cubic interpolation of the NURB and Bezier curves.
#include "geo/GB_Attribute.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "tests/gu/GU_TestCurves.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_PtrArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace gu_local_test {

std::vector<UT_Vector4>
positionsOf(const std::vector<UT_Vector3> &pts)
{
    std::vector<UT_Vector4> out;
    for (const UT_Vector3 &p : pts)
        out.push_back(UT_Vector4(p.x(), p.y(), p.z(), 1));
    return out;
}

// A fresh curve of the kind (0 NURB, 1 Bezier) in d, interpolated through
// pts.
GEO_Curve *
interpolated(GU_Detail &d, int kind, const std::vector<UT_Vector3> &pts, int order, int closed,
             int corners)
{
    if (kind == 0) {
        auto *c = static_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
        c->interpLocalPositions(positionsOf(pts), order, closed, corners);
        return c;
    }
    auto *c = static_cast<GU_PrimBezierCurve *>(d.appendPrimitive(GEOPRIMBEZCURVE));
    c->interpLocalPositions(positionsOf(pts), order, closed, corners);
    return c;
}

UT_Vector3
at(const GEO_Curve *c, int i)
{
    const UT_Vector4 &p = c->getVertex(unsigned(i)).getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

// Checks curve c (made from pts) against the Python reference.
void
checkAgainstReference(int kind, int corners, const std::vector<UT_Vector3> &pts,
                      const GEO_Curve *c)
{
    std::ostringstream out;
    out.precision(9);
    out << kind << " " << corners << " " << pts.size() - 1 << "\n";
    for (const UT_Vector3 &p : pts)
        out << p.x() << " " << p.y() << " " << p.z() << "\n";
    out << c->getVertexCount() << "\n";
    for (int i = 0; i < c->getVertexCount(); i++) {
        UT_Vector3 p = at(c, i);
        out << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
    const std::vector<float> &k = c->getBasis()->knots();
    out << k.size() << "\n";
    for (float v : k)
        out << v << "\n";
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("local.txt"), out.str()));
    std::string dev;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/local_cubic_ref.py' '" + dir.file("local.txt") +
                                     "' 2e-5",
                                 &dev),
              0)
        << "largest deviation " << dev;
}

} // namespace gu_local_test

using namespace gu_local_test;

TEST(GU_LocalCubicTest, ThreePointsChangeNothing)
{
    for (int kind : {0, 1}) {
        GU_Detail d;
        GEO_Curve *c = interpolated(d, kind, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}, 4, 0, 0);
        EXPECT_EQ(c->getVertexCount(), 0);
        EXPECT_EQ(d.numPoints(), 0u);
    }
}

TEST(GU_LocalCubicTest, CollinearEvenlySpaced)
{
    const std::vector<UT_Vector3> line = {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {6, 0, 0}};
    GU_Detail d;
    // NURB: eight control points at thirds of each gap, the inner data
    // points not among them; double inner knots at 1/3 and 2/3.
    GEO_Curve *n = interpolated(d, 0, line, 4, 0, 0);
    ASSERT_EQ(n->getVertexCount(), 8);
    const float xs[8] = {0, 2.0f / 3, 4.0f / 3, 8.0f / 3, 10.0f / 3, 14.0f / 3, 16.0f / 3, 6};
    for (int i = 0; i < 8; i++)
        EXPECT_NEAR(at(n, i).x(), xs[i], 1e-5f) << i;
    const std::vector<float> want = {0, 0, 0, 0, 1.0f / 3, 1.0f / 3, 2.0f / 3, 2.0f / 3,
                                     1, 1, 1, 1};
    ASSERT_EQ(n->getBasis()->knots().size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_NEAR(n->getBasis()->getKnot(int(i)), want[i], 1e-6f);
    // Bezier: ten vertices, breakpoints 0..3.
    GEO_Curve *b = interpolated(d, 1, line, 4, 0, 0);
    ASSERT_EQ(b->getVertexCount(), 10);
    for (int i = 0; i < 10; i++)
        EXPECT_NEAR(at(b, i).x(), 2.0f * float(i) / 3.0f, 1e-5f);
    EXPECT_EQ(b->getBasis()->knots(), (std::vector<float>{0, 1, 2, 3}));
    // Both pass through the data points: the NURB one at its knots.
    UT_Vector4 p;
    n->evaluateAt(1.0f / 3.0f, p);
    EXPECT_NEAR(p.x(), 2.0f, 1e-5f);
    b->evaluateAt(2.0f, p);
    EXPECT_NEAR(p.x(), 4.0f, 1e-5f);
}

TEST(GU_LocalCubicTest, RightAngleCornerKeepsBothTangents)
{
    const std::vector<UT_Vector3> bend = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0},
                                          {2, 1, 0}, {2, 2, 0}};
    GU_Detail d;
    GEO_Curve *n = interpolated(d, 0, bend, 4, 0, 1);
    // One more control point on the corner and a triple knot there.
    ASSERT_EQ(n->getVertexCount(), 2 * 4 + 2 + 1);
    int triple = 0;
    std::vector<int> mult;
    n->getBasis()->getMultiplicities(mult);
    for (int m : mult)
        triple += m == 3;
    EXPECT_EQ(triple, 1);
    // Before the corner the hull runs along +x, after it along +y.
    EXPECT_NEAR(at(n, 4).y(), 0, 1e-6f);
    EXPECT_NEAR(at(n, 5).x(), 2, 1e-6f);
    EXPECT_NEAR(at(n, 5).y(), 0, 1e-6f);
    EXPECT_NEAR(at(n, 6).x(), 2, 1e-6f);
    checkAgainstReference(0, 1, bend, n);
    // The Bezier curve needs no extra vertex.
    GEO_Curve *b = interpolated(d, 1, bend, 4, 0, 1);
    ASSERT_EQ(b->getVertexCount(), 13);
    EXPECT_NEAR(at(b, 5).y(), 0, 1e-6f);
    EXPECT_NEAR(at(b, 7).x(), 2, 1e-6f);
    checkAgainstReference(1, 1, bend, b);
}

TEST(GU_LocalCubicTest, RandomPointsMatchTheReference)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-3, 3);
    for (int kind : {0, 1})
        for (int corners : {0, 1}) {
            SCOPED_TRACE(kind * 10 + corners);
            std::vector<UT_Vector3> pts;
            for (int i = 0; i < 9; i++)
                pts.push_back(UT_Vector3(u(rng), u(rng), u(rng)));
            GU_Detail d;
            GEO_Curve *c = interpolated(d, kind, pts, 4, 0, corners);
            checkAgainstReference(kind, corners, pts, c);
        }
}

TEST(GU_LocalCubicTest, OrderClosingAndRepeatedPoints)
{
    const std::vector<UT_Vector3> wave = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 1}};
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        GU_Detail d;
        GEO_Curve *cubic = interpolated(d, kind, wave, 3, 0, 0);
        EXPECT_EQ(cubic->getOrder(), 4);
        GEO_Curve *six = interpolated(d, kind, wave, 6, 0, 0);
        EXPECT_EQ(six->getOrder(), 6);
        EXPECT_LT(GUcurveShapeGap(cubic, six), 1e-4f);
        GEO_Curve *loop = interpolated(d, kind, wave, 4, 1, 0);
        EXPECT_TRUE(loop->isClosed());
        if (kind == 1) {
            // The open chain of 3n + 1 vertices first, then closed: the
            // smooth closing adds order - 2 vertices after it.
            GEO_Curve *open = interpolated(d, kind, wave, 4, 0, 0);
            ASSERT_EQ(open->getVertexCount(), 13);
            ASSERT_EQ(loop->getVertexCount(), 15);
            for (int i = 0; i < 13; i++)
                for (int k = 0; k < 3; k++)
                    EXPECT_EQ(at(loop, i)[k], at(open, i)[k]) << i;
        }
        // Repeated points: zero chords give zero magnitudes, no NaN.
        GEO_Curve *rep = interpolated(d, kind, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0},
                                                {1, 0, 0}, {2, 1, 0}},
                                      4, 0, 1);
        ASSERT_GT(rep->getVertexCount(), 0);
        for (int i = 0; i < rep->getVertexCount(); i++)
            for (int k = 0; k < 3; k++)
                EXPECT_TRUE(std::isfinite(at(rep, i)[k]));
        for (float k : rep->getBasis()->knots())
            EXPECT_TRUE(std::isfinite(k));
        // All points on one spot: every magnitude is 0, so the inner knots
        // (each sum over the total) would be 0 / 0 = NaN and the curve's
        // vertices would be left without a usable basis; they are spaced
        // evenly instead, and the knots stay finite.
        GEO_Curve *spot = interpolated(d, kind, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
                                       4, 0, 0);
        for (int i = 0; i < spot->getVertexCount(); i++)
            EXPECT_EQ(at(spot, i).x(), 1.0f);
        for (float k : spot->getBasis()->knots())
            EXPECT_TRUE(std::isfinite(k));
        if (kind == 0) {
            const std::vector<float> even = {0, 0, 0, 0, 1.0f / 3, 1.0f / 3,
                                             2.0f / 3, 2.0f / 3, 1, 1, 1, 1};
            ASSERT_EQ(spot->getBasis()->knots().size(), even.size());
            for (size_t i = 0; i < even.size(); i++)
                EXPECT_FLOAT_EQ(spot->getBasis()->getKnot(int(i)), even[i]);
        }
    }
}

TEST(GU_LocalCubicTest, PointsCarryBlendedValues)
{
    GU_Detail d;
    int t = d.addAttribute("t", 4, GB_ATTRIB_FLOAT, nullptr, GEO_POINT_DICT);
    UT_PtrArray pts;
    for (int i = 0; i < 4; i++) {
        GEO_Point *p = d.appendPoint();
        p->setPos(UT_Vector4(float(i), float(i * i) * 0.25f, 0, 1));
        *p->getData().floatAt(t) = float(3 * i);
        pts.append(p);
    }
    auto *n = static_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
    n->interpLocal(pts, 4, 0, 0);
    auto *b = static_cast<GU_PrimBezierCurve *>(d.appendPrimitive(GEOPRIMBEZCURVE));
    b->interpLocal(pts, 4, 0, 0);
    // 2/3 and 1/3 blends of the two data points, not curve evaluations.
    const std::vector<float> nurbValues = {0, 1, 2, 4, 5, 7, 8, 9};
    ASSERT_EQ(n->getVertexCount(), 8);
    for (int i = 0; i < 8; i++)
        EXPECT_NEAR(*n->getVertex(unsigned(i)).getPt()->getData().floatAt(t),
                    nurbValues[size_t(i)], 1e-5f);
    ASSERT_EQ(b->getVertexCount(), 10);
    for (int i = 0; i < 10; i++)
        EXPECT_NEAR(*b->getVertex(unsigned(i)).getPt()->getData().floatAt(t), float(i), 1e-5f);
    EXPECT_NE(b->getVertex(0).getPt(), static_cast<GEO_Point *>(pts[0]));
}

// The Bezier curve's inner control points take fixed weights of the two
// data points: 0.6666667 and 0.3333333 for the first, 0.33333334 and
// 0.6666666 for the second, each value the weighted sum of the two.
TEST(GU_LocalCubicTest, BezierInnerValuesUseTheirOwnWeights)
{
    GU_Detail d;
    int t = d.addAttribute("t", 4, GB_ATTRIB_FLOAT, nullptr, GEO_POINT_DICT);
    const float values[4] = {1, 0, 3, -7.25f};
    UT_PtrArray pts;
    for (int i = 0; i < 4; i++) {
        GEO_Point *p = d.appendPoint();
        p->setPos(UT_Vector4(float(i), float(i % 2), 0, 1));
        *p->getData().floatAt(t) = values[i];
        pts.append(p);
    }
    auto *b = static_cast<GU_PrimBezierCurve *>(d.appendPrimitive(GEOPRIMBEZCURVE));
    b->interpLocal(pts, 4, 0, 0);
    ASSERT_EQ(b->getVertexCount(), 10);
    auto valueAt = [&](int v) { return *b->getVertex(unsigned(v)).getPt()->getData().floatAt(t); };
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const float a = values[i], c = values[i + 1];
        EXPECT_EQ(valueAt(3 * i), a);
        EXPECT_EQ(valueAt(3 * i + 1), 0.6666667f * a + 0.3333333f * c);
        EXPECT_EQ(valueAt(3 * i + 2), 0.33333334f * a + 0.6666666f * c);
        EXPECT_EQ(valueAt(3 * i + 3), c);
    }
}

// The data points' own vertices copy their values: a value that no sum can
// keep (infinite) stays as it is rather than becoming inf x 0 = NaN.
TEST(GU_LocalCubicTest, DataPointVerticesCopyTheirValues)
{
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        GU_Detail d;
        int t = d.addAttribute("t", 4, GB_ATTRIB_FLOAT, nullptr, GEO_POINT_DICT);
        const float values[4] = {INFINITY, 2, -INFINITY, 5};
        UT_PtrArray pts;
        for (int i = 0; i < 4; i++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(i), float(i % 2), 0, 1));
            *p->getData().floatAt(t) = values[i];
            pts.append(p);
        }
        GEO_Curve *c;
        if (kind == 0) {
            auto *n = static_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
            n->interpLocal(pts, 4, 0, 0);
            c = n;
        } else {
            auto *b = static_cast<GU_PrimBezierCurve *>(d.appendPrimitive(GEOPRIMBEZCURVE));
            b->interpLocal(pts, 4, 0, 0);
            c = b;
        }
        auto valueAt = [&](int v) {
            return *c->getVertex(unsigned(v)).getPt()->getData().floatAt(t);
        };
        const int last = c->getVertexCount() - 1;
        EXPECT_EQ(valueAt(0), INFINITY);
        EXPECT_EQ(valueAt(last), 5.0f);
        if (kind == 1) {
            EXPECT_EQ(valueAt(3), 2.0f);
            EXPECT_EQ(valueAt(6), -INFINITY);
        }
    }
}
