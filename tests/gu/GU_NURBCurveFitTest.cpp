// Least-squares fitting of NURB curves and the approximation within a
// tolerance, checked against scipy's least squares and against the data.
#include "GU_CurveFitSupport.h"
#include "GU_SurfaceFitSupport.h"
#include "gu/spline/GU_CurveSolverState.h"

#include "geo/GB_Basis.h"
#include "math/UT_MatrixF.h"
#include "math/UT_SparseMatrix.h"
#include "math/UT_VectorF.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace gufit;

// Data of a wiggly line at parameters in [0, 1].
struct FitData {
    GU_PositionArray data;
    UT_VectorF t{0, 0};
    UT_VectorF coords[3] = {UT_VectorF(0, 0), UT_VectorF(0, 0), UT_VectorF(0, 0)};
    explicit FitData(int D)
    {
        t.init(0, D - 1);
        for (int c = 0; c < 3; c++)
            coords[c].init(0, D - 1);
        for (int i = 0; i < D; i++) {
            float u = float(i) / float(D - 1);
            t(i) = u;
            UT_Vector4 p(3 * u, std::sin(5 * u) + 0.05f * std::cos(37.0f * u), 0.2f * u * u, 1);
            data.append(p);
            for (int c = 0; c < 3; c++)
                coords[c](i) = p[c];
        }
    }
};

// The chord-length parameters the approximation gives the data.
void chordParams(const GU_PositionArray &data, UT_VectorF &t)
{
    int n = int(data.count()) - 1;
    UT_MatrixF m(0, n, 0, 2);
    for (int i = 0; i <= n; i++)
        for (int c = 0; c < 3; c++)
            m(i, c) = data[unsigned(i)][c];
    GBparamChordLength(m, 0, t, 2);
}

// A cubic of six control points (i, y, 0) over two interior knots.
GU_PrimNURBCurve *levelCubic(GU_Detail &d, float y)
{
    std::vector<UT_Vector4> start;
    for (int i = 0; i < 6; i++)
        start.emplace_back(float(i), y, 0.0f, 1.0f);
    return makeCurve(d, start, {0, 0, 0, 0, 0.3f, 0.6f, 1, 1, 1, 1}, 4);
}

} // namespace

TEST(GU_NURBCurveFitTest, RefusedSparseEntriesAreReportedAndAssemblyGoesOn)
{
    // The fit's rows: each data row holds k basis values that sum to 1
    // (a partition of unity) in the columns of its span, each smoothing
    // row smooth and -smooth in columns j and j + 1. A matrix three
    // entries short refuses the last three: each is reported on standard
    // error, the assembly still runs to the end and answers 1, and what
    // was stored is the full assembly's first entries.
    const std::vector<float> knots{0, 0, 0, 0, 0.15f, 0.3f, 0.5f, 0.7f, 0.85f, 1, 1, 1, 1};
    const int k = 4, m = int(knots.size()) - k - 1, D = 30;
    const std::string message = "GU_PrimNURBCurve::fit: problem in setting up sparse matrix\n";
    GB_NURBBasis b(0.0f, 1.0f, int(knots.size()), k, short(1));
    b.knots() = knots;
    FitData fd(D);
    for (float smooth : {0.0f, 0.5f}) {
        SCOPED_TRACE(testing::Message() << "smooth " << smooth);
        const int rows = D + (smooth != 0 ? m : 0), cap = D * k + (smooth != 0 ? 2 * m : 0);
        UT_SparseMatrix full;
        full.init(rows, m + 1, cap);
        testing::internal::CaptureStderr();
        ASSERT_EQ(GUfitSparseRows(fd.t, b, D, m, smooth, full), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(full.getEntryCount(), cap);
        for (int r = 0; r < rows; r++) {
            const int e0 = full.getRowStart(r), e1 = full.getRowStart(r + 1);
            if (r < D) {
                ASSERT_EQ(e1 - e0, k) << r;
                float sum = 0;
                for (int e = e0; e < e1; e++) {
                    EXPECT_EQ(full.getColumn(e), full.getColumn(e0) + (e - e0)) << r;
                    sum += full.getValue(e);
                }
                EXPECT_NEAR(sum, 1.0f, 1e-5) << r;
            } else {
                ASSERT_EQ(e1 - e0, 2) << r;
                EXPECT_EQ(full.getColumn(e0), r - D);
                EXPECT_EQ(full.getValue(e0), smooth);
                EXPECT_EQ(full.getColumn(e0 + 1), r - D + 1);
                EXPECT_EQ(full.getValue(e0 + 1), -smooth);
            }
        }

        UT_SparseMatrix shortOf;
        shortOf.init(rows, m + 1, cap - 3);
        testing::internal::CaptureStderr();
        ASSERT_EQ(GUfitSparseRows(fd.t, b, D, m, smooth, shortOf), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), message + message + message);
        ASSERT_EQ(shortOf.getEntryCount(), cap - 3);
        for (int e = 0; e < cap - 3; e++) {
            ASSERT_EQ(shortOf.getColumn(e), full.getColumn(e)) << e;
            ASSERT_EQ(shortOf.getValue(e), full.getValue(e)) << e;
        }
    }
}

TEST(GU_NURBCurveFitTest, LeastSquaresMatchScipy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        int order;
        float smooth;
    } cases[] = {{4, 0}, {3, 0}, {4, 0.5f}};
    const std::vector<float> knots4{0, 0, 0, 0, 0.15f, 0.3f, 0.5f, 0.7f, 0.85f, 1, 1, 1, 1};
    const std::vector<float> knots3{0, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f, 1, 1, 1};
    std::ostringstream req;
    req.precision(9);
    FitData fd(60);
    GU_Detail d;
    std::vector<GU_PrimNURBCurve *> curves;
    for (const Case &c : cases) {
        const std::vector<float> &knots = c.order == 4 ? knots4 : knots3;
        int V = int(knots.size()) - c.order;
        std::vector<UT_Vector4> start;
        for (int i = 0; i < V; i++)
            start.emplace_back(float(i), 0.0f, 0.0f, 1.0f);
        GU_PrimNURBCurve *curve = makeCurve(d, start, knots, c.order);
        UT_VectorF sol[3] = {UT_VectorF(0, 0), UT_VectorF(0, 0), UT_VectorF(0, 0)};
        UT_VectorF errors(0, 0);
        ASSERT_EQ(curve->fit(fd.data, fd.coords, c.order, V - 1, V - 1, sol, fd.t, errors,
                             c.smooth),
                  1);
        curves.push_back(curve);
        req << "lsq " << c.order;
        if (c.smooth != 0)
            req << " " << c.smooth;
        req << "\n";
        for (int i = 0; i < 60; i++)
            req << fd.t(i) << " ";
        req << "\n";
        for (float k : knots)
            req << k << " ";
        req << "\n";
        for (int i = 0; i < 60; i++)
            req << fd.data[unsigned(i)].x() << " " << fd.data[unsigned(i)].y() << " "
                << fd.data[unsigned(i)].z() << " ";
        req << "\n";
        // Each data point's error is its distance from the fitted curve.
        for (int i = 0; i < 60; i += 7) {
            UT_Vector4 at;
            curve->evaluateAt(fd.t(i), at, 0);
            EXPECT_NEAR(errors(i), dist3(at, fd.data[unsigned(i)]), 1e-5);
        }
    }
    auto ref = runReference(req.str());
    size_t row = 0;
    for (size_t ci = 0; ci < curves.size(); ci++) {
        SCOPED_TRACE(testing::Message() << "case " << ci);
        for (int i = 0; i < curves[ci]->getVertexCount(); i++, row++) {
            ASSERT_LT(row, ref.size());
            const UT_Vector4 &p = curves[ci]->getVertex(unsigned(i)).getPos();
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(p[j], ref[row][size_t(j)], 5e-3) << "control point " << i;
        }
    }
}

TEST(GU_NURBCurveFitTest, NewCountsResampleOrDropVertices)
{
    FitData fd(40);
    const std::vector<float> k6{0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    struct Case {
        const char *what;
        std::vector<float> knots;   // for newLast + 1 control points
        int newLast, wantNewPoints;
    } cases[] = {
        {"more control points make new points", {0, 0, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f, 1, 1, 1, 1},
         7, 2},
        {"fewer drop the last vertices", {0, 0, 0, 0, 0.5f, 1, 1, 1, 1}, 4, 0},
        {"the same count starts from the control points", {0, 0, 0, 0, 0.3f, 0.6f, 1, 1, 1, 1},
         5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        std::vector<UT_Vector4> start;
        for (int i = 0; i < 6; i++)
            start.emplace_back(float(i), 0.0f, 0.0f, 1.0f);
        GU_PrimNURBCurve *curve = makeCurve(d, start, k6, 4);
        curve->setBasis(new GB_NURBBasis(c.knots.data(), int(c.knots.size()), 4, 1));
        UT_VectorF sol[3] = {UT_VectorF(0, 0), UT_VectorF(0, 0), UT_VectorF(0, 0)};
        UT_VectorF errors(0, 0);
        ASSERT_EQ(curve->fit(fd.data, fd.coords, 4, 5, c.newLast, sol, fd.t, errors, 0), 1);
        EXPECT_EQ(curve->getVertexCount(), c.newLast + 1);
        EXPECT_EQ(d.numPoints(), unsigned(6 + c.wantNewPoints));
        float worst = 0;
        for (int i = 0; i < 40; i++)
            worst = std::max(worst, errors(i));
        EXPECT_LT(worst, 0.2f);
    }
}

TEST(GU_NURBCurveFitTest, FailedFitLeavesTheCurve)
{
    // A coordinate that is not a number makes the solve fail: nothing is
    // written. So do a basis that does not suit the count and a parameter
    // outside it.
    FitData fd(30);
    fd.coords[1](4) = NAN;
    GU_Detail d;
    GU_PrimNURBCurve *curve = levelCubic(d, 1.0f);
    UT_VectorF sol[3] = {UT_VectorF(0, 0), UT_VectorF(0, 0), UT_VectorF(0, 0)};
    UT_VectorF errors(0, 0);
    EXPECT_EQ(curve->fit(fd.data, fd.coords, 4, 5, 5, sol, fd.t, errors, 0), 0);
    EXPECT_EQ(curve->fit(fd.data, fd.coords, 4, 5, 6, sol, fd.t, errors, 0), 0);
    FitData far(30);
    far.t(3) = 7;
    EXPECT_EQ(curve->fit(far.data, far.coords, 4, 5, 5, sol, far.t, errors, 0), 0);
    EXPECT_EQ(curve->getVertexCount(), 6);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(curve->getVertex(unsigned(i)).getPos().y(), 1.0f);
}

// A solve that stops above its tolerance still writes its last iterate:
// the fit does not look at the solver's error. A start far out (y at 1e18
// for data near 1) cannot come within the tolerance in the solver's
// iteration limit in single precision; the curve then holds the iterate,
// which is much nearer the data than the start, and the errors measure it.
TEST(GU_NURBCurveFitTest, UnconvergedSolveStillWritesItsLastIterate)
{
    FitData fd(30);
    GU_Detail d;
    GU_PrimNURBCurve *curve = levelCubic(d, 1e18f);
    UT_VectorF sol[3] = {UT_VectorF(0, 0), UT_VectorF(0, 0), UT_VectorF(0, 0)};
    UT_VectorF errors(0, 0);
    ASSERT_EQ(curve->fit(fd.data, fd.coords, 4, 5, 5, sol, fd.t, errors, 0), 1);
    ASSERT_EQ(curve->getVertexCount(), 6);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 &P = curve->getVertex(unsigned(i)).getPos();
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(P[c], sol[c](i));
        EXPECT_LT(std::fabs(P.y()), 1e17f);
    }
    ASSERT_EQ(errors.getHigh(), 29);
    for (int i = 0; i < 30; i++)
        EXPECT_LT(errors(i), 1e17f);
}

// The solver runs to a relative error of 1e-5, tighter than the 0.001 a
// plain reading gives: at 0.001 the control points drift up to 0.025 from
// scipy's least squares, and this circle would keep about 289 control
// vertices where the approximation aims under 40.
TEST(GU_NURBCurveFitTest, CircleStaysWithinTolerance)
{
    GU_Detail d;
    GU_PositionArray data;
    for (int i = 0; i < 500; i++) {
        float a = 2.0f * float(M_PI) * float(i) / 499.0f;
        data.append(UT_Vector4(std::cos(a), std::sin(a), 0, 1));
    }
    auto *c = dynamic_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
    ASSERT_EQ(c->approxGlobal(data, 4, 0, 1e-3f, 0, 1), 1);
    EXPECT_EQ(c->getOrder(), 4);
    EXPECT_LT(c->getVertexCount(), 40);
    UT_VectorF t(0, 0);
    chordParams(data, t);
    for (int i = 0; i < 500; i++) {
        UT_Vector4 at;
        c->evaluateAt(t(i), at, 0);
        ASSERT_LE(dist3(at, data[unsigned(i)]), 1e-3f) << "sample " << i;
    }
    // The points freed on the way are gone.
    EXPECT_EQ(d.numPoints(), unsigned(c->getVertexCount()));
}

TEST(GU_NURBCurveFitTest, ApproximationShapes)
{
    // Three straight segments sampled densely: the polyline reduces to its
    // four corners; raising every knot keeps the corners (one control
    // point per span); raising only the ends adds one control point.
    GU_PositionArray zig;
    const float corners[4][2] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    for (int s = 0; s < 3; s++)
        for (int j = 0; j < 10; j++) {
            float f = float(j) / 10.0f;
            zig.append(UT_Vector4(corners[s][0] + f * (corners[s + 1][0] - corners[s][0]),
                                  corners[s][1] + f * (corners[s + 1][1] - corners[s][1]), 0, 1));
        }
    zig.append(UT_Vector4(3, 1, 0, 1));
    GU_PositionArray line;
    for (int i = 0; i <= 20; i++)
        line.append(UT_Vector4(float(i), 0.5f * float(i), 0, 1));

    struct Case {
        const char *what;
        const GU_PositionArray *data;
        int order, keep, wantVertices;
    } cases[] = {
        {"order 1 keeps the polyline", &line, 1, 1, 21},
        {"collinear data reduce to the two ends", &line, 2, 1, 2},
        {"the corners of a zigzag", &zig, 2, 1, 4},
        {"every knot raised: one control point per span", &zig, 3, 0, 7},
        {"the ends raised: one control point", &line, 3, 1, 3},
        // A quadratic through 5 control points misses the corners by more
        // than the tolerance: the corners stay, raised to order 3. Taking
        // the refit as it comes would hand back a curve 5 to 20 times
        // outside the tolerance the caller asked for.
        {"a refit outside the tolerance keeps the last curve within it", &zig, 3, 1, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        auto *curve = dynamic_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
        ASSERT_EQ(curve->approxGlobal(*c.data, c.order, 0, 1e-4f, 0, c.keep), 1);
        EXPECT_EQ(curve->getVertexCount(), c.wantVertices);
        // The ends lie on the first and last data points.
        const GU_PositionArray &p = *c.data;
        EXPECT_LT(dist3(curve->getVertex(0).getPos(), p[0]), 1e-6);
        EXPECT_LT(dist3(curve->getVertex(unsigned(c.wantVertices - 1)).getPos(),
                        p[p.count() - 1]),
                  1e-6);
    }
}

// Data that a curve of the asked order can follow exactly give knots and
// control points worked by hand. A zigzag of three equal segments reduces
// to its corners at the knots 1/3 and 2/3; raising every knot doubles each
// distinct value (0 and 1 thrice, the corners twice), and the quadratic
// spans then lie on the segments with their middle control points at the
// segments' midpoints. A straight line reduces to its two ends; raising
// only the end knots gives one quadratic span whose middle control point is
// the line's midpoint.
TEST(GU_NURBCurveFitTest, RaisedKnotsAndControlPointsOfExactShapes)
{
    GU_PositionArray zig, line;
    const float corners[4][2] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    for (int s = 0; s < 3; s++)
        for (int j = 0; j < 10; j++) {
            float f = float(j) / 10.0f;
            zig.append(UT_Vector4(corners[s][0] + f * (corners[s + 1][0] - corners[s][0]),
                                  corners[s][1] + f * (corners[s + 1][1] - corners[s][1]), 0, 1));
        }
    zig.append(UT_Vector4(3, 1, 0, 1));
    for (int i = 0; i <= 20; i++)
        line.append(UT_Vector4(float(i), 0.5f * float(i), 0, 1));
    const float third = 1.0f / 3, twoThirds = 2.0f / 3;

    struct Case {
        const char *what;
        const GU_PositionArray *data;
        int order, keep;
        std::vector<float> knots;
        std::vector<std::pair<float, float>> points;
    } cases[] = {
        {"the polyline reduced to the corners", &zig, 2, 1,
         {0, 0, third, twoThirds, 1, 1},
         {{0, 0}, {1, 1}, {2, 0}, {3, 1}}},
        {"every knot raised", &zig, 3, 0,
         {0, 0, 0, third, third, twoThirds, twoThirds, 1, 1, 1},
         {{0, 0}, {0.5f, 0.5f}, {1, 1}, {1.5f, 0.5f}, {2, 0}, {2.5f, 0.5f}, {3, 1}}},
        {"the end knots raised", &line, 3, 1,
         {0, 0, 0, 1, 1, 1},
         {{0, 0}, {10, 5}, {20, 10}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimNURBCurve *curve = newCurve(d);
        ASSERT_EQ(curve->approxGlobal(*c.data, c.order, 0, 1e-4f, 0, c.keep), 1);
        EXPECT_EQ(curve->getOrder(), c.order);
        const std::vector<float> &K = curve->nurb()->knots();
        ASSERT_EQ(K.size(), c.knots.size());
        for (size_t i = 0; i < K.size(); i++)
            EXPECT_NEAR(K[i], c.knots[i], 1e-5f) << "knot " << i;
        ASSERT_EQ(size_t(curve->getVertexCount()), c.points.size());
        for (size_t i = 0; i < c.points.size(); i++) {
            const UT_Vector4 &P = curve->getVertex(unsigned(i)).getPos();
            EXPECT_NEAR(P.x(), c.points[i].first, 1e-3f) << "point " << i;
            EXPECT_NEAR(P.y(), c.points[i].second, 1e-3f) << "point " << i;
            EXPECT_NEAR(P.z(), 0.0f, 1e-3f) << "point " << i;
        }
        EXPECT_EQ(d.numPoints(), unsigned(c.points.size()));
    }
}

TEST(GU_NURBCurveFitTest, ClosingAndRefusals)
{
    GU_PositionArray ring, open;
    for (int i = 0; i <= 40; i++) {
        float a = 2.0f * float(M_PI) * float(i) / 40.0f;
        ring.append(UT_Vector4(std::cos(a), std::sin(a), 0, 1));
        open.append(UT_Vector4(std::cos(0.8f * a), std::sin(0.8f * a), 0, 1));
    }
    {
        // Equal ends: the duplicate end vertex and its point go.
        GU_Detail d;
        auto *c = dynamic_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
        ASSERT_EQ(c->approxGlobal(ring, 4, 1, 1e-3f, 0, 1), 1);
        EXPECT_TRUE(c->isClosed());
        EXPECT_TRUE(c->getBasis()->checkValid(c->getVertexCount(), c->getBasis()->getLength(), 1));
        EXPECT_EQ(d.numPoints(), unsigned(c->getVertexCount()));
    }
    {
        // Different ends: the curve's own closing bridges the gap.
        GU_Detail d;
        auto *c = dynamic_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
        ASSERT_EQ(c->approxGlobal(open, 4, 1, 1e-3f, 0, 1), 1);
        EXPECT_TRUE(c->isClosed());
        EXPECT_TRUE(c->getBasis()->checkValid(c->getVertexCount(), c->getBasis()->getLength(), 1));
    }
    // Refused requests change nothing.
    GU_PositionArray one;
    one.append(UT_Vector4(0, 0, 0, 1));
    GU_PositionArray bad;
    bad.append(UT_Vector4(0, 0, 0, 1));
    bad.append(UT_Vector4(NAN, 0, 0, 1));
    struct Case {
        const char *what;
        const GU_PositionArray *data;
        int order;
        float tol, smooth;
    } cases[] = {
        {"one point", &one, 4, 1e-3f, 0},
        {"order 12", &ring, 12, 1e-3f, 0},
        {"a tolerance that is not a number", &ring, 4, NAN, 0},
        {"an infinite tolerance", &ring, 4, INFINITY, 0},
        {"an infinite smoothing weight", &ring, 4, 1e-3f, INFINITY},
        {"a data point that is not finite", &bad, 4, 1e-3f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        auto *curve = dynamic_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
        EXPECT_EQ(curve->approxGlobal(*c.data, c.order, 0, c.tol, c.smooth, 1), 0);
        EXPECT_EQ(curve->getVertexCount(), 0);
        EXPECT_EQ(d.numPoints(), 0u);
    }
}

TEST(GU_NURBCurveFitTest, ApproximationKeepsRandomDataWithinTolerance)
{
    // Noisy random walks of 300 points approximated at orders 2 to 5 with
    // both raising modes: a reported success leaves every data point within
    // the tolerance of the curve at its chord-length parameter.
    for (int order = 2; order <= 5; order++)
        for (unsigned seed = 1; seed <= 4; seed++)
            for (int keep : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << "order " << order << " seed " << seed << " keep " << keep);
                std::mt19937 rng(seed * 104729u + unsigned(order));
                std::uniform_real_distribution<float> step(-0.05f, 0.05f);
                GU_PositionArray data;
                UT_Vector4 p(0, 0, 0, 1);
                for (int i = 0; i < 300; i++) {
                    p.x() += 0.02f;
                    p.y() += step(rng);
                    p.z() += 0.3f * step(rng);
                    data.append(p);
                }
                const float tol = seed % 2 ? 1e-2f : 2e-3f;
                GU_Detail d;
                auto *c = newCurve(d);
                ASSERT_EQ(c->approxGlobal(data, order, 0, tol, 0, keep), 1);
                EXPECT_EQ(c->getOrder(), order);
                UT_VectorF t(0, 0);
                chordParams(data, t);
                float worst = 0;
                for (int i = 0; i < 300; i++)
                    worst = std::max(worst, dist3(eval(*c, t(i)), data[unsigned(i)]));
                EXPECT_LE(worst, tol * (1 + 1e-3f) + 1e-5f);
            }
}

// Every knot removal rewrites the knots and the break records, so the
// reduction of a long polyline takes a time that grows with the square of
// its points: it polls the caller's interrupt before each removal, and an
// approximation stopped there still ends at the asked order on the data's
// ends, keeping the knots not yet removed (the order raise keeps the shape,
// so a polyline that lost few knots gains up to two vertices a span). Without an interrupt (or with
// one that never stops) a huge tolerance leaves the four vertices of one
// cubic span.
TEST(GU_NURBCurveFitTest, LongReductionsStopAtTheInterrupt)
{
    GU_PositionArray data;
    const int n = 3000;
    for (int i = 0; i < n; i++) {
        const float a = 2.0f * float(M_PI) * float(i) / float(n - 1);
        data.append(UT_Vector4(std::cos(a) + 0.01f * float(i % 7), std::sin(a), 0, 1));
    }
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(gusfit::interruptAtPoll);
    struct Case {
        int polls; // 0: no interrupt given
        int fewestVertices, mostVertices;
    } cases[] = {{0, 4, 4}, {1, n, 3 * n + 4}, {50, n, 3 * n + 4}, {1 << 30, 4, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.polls);
        gusfit::pollsLeft() = c.polls;
        GU_Detail d;
        GU_PrimNURBCurve *curve = newCurve(d);
        // The caller's running operation, as a cook opens one.
        intr->opStart("fit");
        const int done = curve->approxGlobal(data, 4, 0, 1e30f, 0, 1, c.polls ? intr : nullptr);
        intr->opEnd();
        ASSERT_EQ(done, 1);
        EXPECT_EQ(curve->getOrder(), 4);
        EXPECT_GE(curve->getVertexCount(), c.fewestVertices);
        EXPECT_LE(curve->getVertexCount(), c.mostVertices);
        EXPECT_TRUE(curve->getBasis()->checkValid(curve->getVertexCount(),
                                                  curve->getBasis()->getLength(), 0));
        EXPECT_LT(dist3(curve->getVertex(0).getPos(), data[0]), 1e-6f);
        EXPECT_LT(dist3(curve->getVertex(unsigned(curve->getVertexCount() - 1)).getPos(),
                        data[unsigned(n - 1)]),
                  1e-6f);
        // The points the removals freed are gone.
        EXPECT_EQ(d.numPoints(), unsigned(curve->getVertexCount()));
        EXPECT_EQ(d.pointGroups().find("_approxGlobal_"), nullptr);
    }
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
}

// The solve starts from the old control polygon, resampled when the count
// changes, and a control point that no data point reaches keeps its start:
// a linear curve whose data lie in [0, 0.2] moves only its first two
// control points. Four old vertices (0,0) (1,0) (2,0) (3,3) resampled to
// five at t = i * 3/4: (0,0) (0.75,0) (1.5,0) (2.25,0.75) (3,3). With the
// count kept, the start is the control points themselves.
TEST(GU_NURBCurveFitTest, UnreachedControlPointsKeepTheirStart)
{
    const std::vector<UT_Vector4> old{{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 3, 0, 1}};
    struct Case {
        const char *what;
        std::vector<float> knots; // for newLast + 1 control points, order 2
        int newLast;
        std::vector<UT_Vector4> keep; // the start of control points 2..newLast
    } cases[] = {
        {"five from four, resampled", {0, 0, 0.25f, 0.5f, 0.75f, 1, 1}, 4,
         {{1.5f, 0, 0, 1}, {2.25f, 0.75f, 0, 1}, {3, 3, 0, 1}}},
        {"four kept", {0, 0, 1.0f / 3, 2.0f / 3, 1, 1}, 3, {{2, 0, 0, 1}, {3, 3, 0, 1}}},
    };
    GU_PositionArray data;
    UT_VectorF t(0, 2);
    UT_VectorF coords[3] = {UT_VectorF(0, 2), UT_VectorF(0, 2), UT_VectorF(0, 2)};
    for (int i = 0; i < 3; i++) {
        t(i) = 0.1f * float(i);
        data.append(UT_Vector4(t(i), 5, 0, 1));
        coords[0](i) = t(i);
        coords[1](i) = 5;
        coords[2](i) = 0;
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimNURBCurve *curve = makeCurve(d, old, {0, 0, 1.0f / 3, 2.0f / 3, 1, 1}, 2);
        curve->setBasis(new GB_NURBBasis(c.knots.data(), int(c.knots.size()), 2, 1));
        UT_VectorF sol[3] = {UT_VectorF(0, 0), UT_VectorF(0, 0), UT_VectorF(0, 0)};
        UT_VectorF errors(0, 0);
        ASSERT_EQ(curve->fit(data, coords, 2, 3, c.newLast, sol, t, errors, 0), 1);
        ASSERT_EQ(curve->getVertexCount(), c.newLast + 1);
        EXPECT_EQ(d.numPoints(), unsigned(c.newLast + 1));
        for (size_t i = 0; i < c.keep.size(); i++) {
            SCOPED_TRACE(i + 2);
            const UT_Vector4 &P = curve->getVertex(unsigned(i + 2)).getPos();
            for (int q = 0; q < 3; q++)
                EXPECT_NEAR(P[q], c.keep[i][q], 1e-6);
        }
        // The data points lie on the fitted first span.
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(errors(i), 0.0f, 1e-4) << i;
    }
}

// The fit's two solver callbacks work on the installed system only: the
// product with the matrix or its transpose, and division by the squared
// column norms (not the interpolation's diagonal), a zero norm passing the
// entry through. A = [[1 2 0], [0 3 4]] worked by hand.
TEST(GU_NURBCurveFitTest, FitCallbacksReadTheInstalledMatrixAndColumnNorms)
{
    UT_SparseMatrix A;
    A.init(2, 3, 4);
    A.append(0, 0, 1);
    A.append(0, 1, 2);
    A.append(1, 1, 3);
    A.append(1, 2, 4);
    UT_VectorF norms(0, 2), diag(0, 2);
    norms(0) = 2;
    norms(1) = 0;
    norms(2) = -4;
    diag(0) = diag(1) = diag(2) = 100;
    UT_VectorF x3(0, 2), y2(0, 1), x2(0, 1), y3(0, 2);
    x3(0) = 1;
    x3(1) = 1;
    x3(2) = 2;
    x2(0) = 1;
    x2(1) = 2;
    GU_CurveSolveScope scope(&A, &diag, &norms);
    GUfitMultiply(x3, y2, 0);
    EXPECT_EQ(y2(0), 3.0f);
    EXPECT_EQ(y2(1), 11.0f);
    GUfitMultiply(x2, y3, 1);
    EXPECT_EQ(y3(0), 1.0f);
    EXPECT_EQ(y3(1), 8.0f);
    EXPECT_EQ(y3(2), 8.0f);
    UT_VectorF b(0, 2), x(0, 2);
    b(0) = 4;
    b(1) = 6;
    b(2) = 8;
    x(1) = 99;
    GUfitPrecondition(b, x);
    EXPECT_EQ(x(0), 2.0f);
    EXPECT_EQ(x(1), 6.0f);
    EXPECT_EQ(x(2), -2.0f);
}
