// Global interpolation of NURB curves: the collocation solvers and the
// builders, checked against scipy's interpolating splines.
#include "GU_CurveFitSupport.h"
#include "gu/spline/GU_CurveSolverState.h"

#include "geo/GB_Basis.h"
#include "math/UT_MatrixF.h"
#include "math/UT_SparseMatrix.h"
#include "math/UT_VectorF.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_IntArray.h"
#include "util/UT_PtrArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace gufit;

void randomPositions(GU_PositionArray &out, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> r(-1, 1);
    float x = 0;
    for (int i = 0; i < n; i++) {
        x += 0.5f + 0.5f * (r(rng) + 1);
        out.append(UT_Vector4(x, r(rng), 0.3f * r(rng), 1));
    }
}

UT_PtrArray addPoints(GU_Detail &d, const GU_PositionArray &pos)
{
    UT_PtrArray pts;
    for (unsigned i = 0; i < pos.count(); i++) {
        GEO_Point *p = d.appendPoint();
        p->setPos(pos[i]);
        pts.append(p);
    }
    return pts;
}
// The curve's parameter of data point i for uniform parameters.
float uniformParam(int i, int n, int closed)
{
    return float(i) / float(closed ? n : n - 1);
}

// A basis of n + 1 control points (open end-interpolated or closed
// periodic) and order k with averaged knots over uniform parameters.
GB_NURBBasis makeBasis(int N, int k, int closed, UT_VectorF &t)
{
    t.init(0, N - 1);
    for (int i = 0; i < N; i++)
        t(i) = uniformParam(i, N, closed);
    GB_NURBBasis b(0.0f, 1.0f, closed ? N + 2 * k - 1 : N + k, k, short(closed ? 0 : 1));
    b.setKnotsByAveraging(t, closed);
    return b;
}

void wave(UT_MatrixF &v, int N)
{
    v.init(0, N - 1, 0, 2);
    for (int i = 0; i < N; i++) {
        v(i, 0) = std::cos(0.13f * float(i));
        v(i, 1) = std::sin(0.29f * float(i));
        v(i, 2) = 0.01f * float(i % 7);
    }
}

} // namespace

TEST(GU_NURBCurveInterpTest, SparseSolveAgreesWithDense)
{
    // 100 rows are solved densely, 101 go to the sparse path; the always
    // dense constrained solver gives the reference for the same system.
    struct Case {
        int rows, closed, k;
    } cases[] = {{100, 0, 4}, {101, 0, 4}, {101, 1, 4}, {150, 0, 3}, {130, 1, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows closed " << c.closed << " order "
                                        << c.k);
        UT_VectorF t(0, 0);
        GB_NURBBasis b = makeBasis(c.rows, c.k, c.closed, t);
        UT_MatrixF v, plain, dense;
        wave(v, c.rows);
        UT_IntArray rates(unsigned(c.rows), unsigned(c.rows));
        ASSERT_EQ(GU_PrimNURBCurve::interpGlobal(v, t, b, plain, 0), 1);
        ASSERT_EQ(GU_PrimNURBCurve::interpConstrained(v, t, b, dense, rates), 1);
        ASSERT_EQ(plain.rows(), c.rows);
        for (int i = 0; i < c.rows; i++)
            for (int j = 0; j < 3; j++)
                ASSERT_NEAR(plain(i, j), dense(i, j), 1e-4) << i << "," << j;
    }
}

// The rows of the sparse system are rotated by the column of the largest
// basis value at the second parameter, so that each row's largest
// coefficient lies on the diagonal; every row holds the basis values of its
// point, wrapped onto the first columns for a closed basis (scipy's basis
// functions and the rotation rule in tests/gu/interp_rows_ref.py are the
// reference). A rotation off by one leaves the control points right but
// starves the diagonal preconditioner, which no solution test shows.
TEST(GU_NURBCurveInterpTest, SparseRowsAreRotatedOntoTheDiagonal)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        int rows, k, closed;
    } cases[] = {{101, 4, 0}, {110, 3, 0}, {120, 4, 1}, {105, 5, 1}, {103, 2, 1}};
    std::ostringstream req;
    req.precision(9);
    std::vector<UT_SparseMatrix> systems(sizeof(cases) / sizeof(*cases));
    std::vector<std::vector<int>> points(systems.size());
    for (size_t ci = 0; ci < systems.size(); ci++) {
        const Case &c = cases[ci];
        UT_VectorF t(0, 0);
        GB_NURBBasis b = makeBasis(c.rows, c.k, c.closed, t);
        systems[ci].init(c.rows, c.rows, c.rows * c.k);
        UT_VectorF diag(0, c.rows - 1);
        ASSERT_EQ(GUinterpSparseRows(t, b, c.rows, systems[ci], diag, points[ci]), 1);
        req << "rows " << c.rows << " " << c.k << " " << c.closed << "\n";
        for (int i = 0; i < b.getLength(); i++)
            req << b.getKnot(i) << " ";
        req << "\n";
        for (int i = 0; i < c.rows; i++)
            req << t(i) << " ";
        req << "\n";
    }
    const auto ref = runReference(req.str(), "interp_rows_ref.py");
    size_t line = 0;
    for (size_t ci = 0; ci < systems.size(); ci++) {
        const Case &c = cases[ci];
        SCOPED_TRACE(testing::Message() << c.rows << " rows order " << c.k << " closed "
                                        << c.closed);
        const UT_SparseMatrix &A = systems[ci];
        for (int r = 0; r < c.rows; r++, line++) {
            ASSERT_LT(line, ref.size());
            const std::vector<double> &want = ref[line];
            ASSERT_EQ(want.size(), size_t(c.rows)) << "row " << r;
            std::vector<double> got(size_t(c.rows), 0.0);
            for (int e = A.getRowStart(r); e >= 0 && e < A.getRowStart(r + 1); e++)
                got[size_t(A.getColumn(e))] += A.getValue(e);
            for (int j = 0; j < c.rows; j++)
                ASSERT_NEAR(got[size_t(j)], want[size_t(j)], 2e-5)
                    << "row " << r << " column " << j;
        }
    }
}

TEST(GU_NURBCurveInterpTest, FailedSparseColumnKeepsTheColumnsSolvedBeforeIt)
{
    // Columns are solved from the last down; a column whose data cannot be
    // solved fails the call, but the columns solved before it are handed
    // back (the dense solution of the same finite system is the reference).
    // The solver shapes ctrl itself to the rows and columns of values, so
    // the columns it never reached hold that new matrix's zeros rather than
    // stale numbers of an earlier solve (every caller drops ctrl on
    // failure).
    for (int closed = 0; closed <= 1; closed++) {
        SCOPED_TRACE(testing::Message() << "closed " << closed);
        const int N = 120;
        UT_VectorF t(0, 0);
        GB_NURBBasis b = makeBasis(N, 4, closed, t);
        UT_MatrixF v, ref, ctrl;
        wave(v, N);
        UT_IntArray rates{unsigned(N), unsigned(N)};
        ASSERT_EQ(GU_PrimNURBCurve::interpConstrained(v, t, b, ref, rates), 1);
        v(7, 1) = std::nanf("");
        EXPECT_EQ(GU_PrimNURBCurve::interpGlobal(v, t, b, ctrl, 0), 0);
        ASSERT_EQ(ctrl.rows(), N);
        ASSERT_EQ(ctrl.getColLow(), 0);
        ASSERT_EQ(ctrl.getColHigh(), 2);
        for (int i = 0; i < N; i++) {
            ASSERT_NEAR(ctrl(i, 2), ref(i, 2), 1e-4) << i;
            ASSERT_EQ(ctrl(i, 1), 0.0f) << i;
            ASSERT_EQ(ctrl(i, 0), 0.0f) << i;
        }
    }
}

TEST(GU_NURBCurveInterpTest, RefusedSparseEntriesAreReportedAndAssemblyGoesOn)
{
    // A matrix three entries short of N x k refuses the last three: each is
    // reported on standard error and the rows are still assembled to the
    // end, every diagonal entry summed into the diagonal vector (the
    // diagonal of the full assembly, read from its stored entries, is the
    // reference).
    const int N = 120, k = 4;
    const std::string message =
        "GU_PrimNURBCurve::interpGlobal: problem in setting up sparse matrix\n";
    for (int closed = 0; closed <= 1; closed++) {
        SCOPED_TRACE(testing::Message() << "closed " << closed);
        UT_VectorF t(0, 0);
        GB_NURBBasis b = makeBasis(N, k, closed, t);
        UT_SparseMatrix full;
        full.init(N, N, N * k);
        UT_VectorF diag(0, N - 1);
        std::vector<int> point;
        testing::internal::CaptureStderr();
        ASSERT_EQ(GUinterpSparseRows(t, b, N, full, diag, point), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(full.getEntryCount(), N * k);
        std::vector<float> expected(size_t(N), 0.0f);
        for (int r = 0; r < N; r++)
            for (int e = full.getRowStart(r); e >= 0 && e < full.getRowStart(r + 1); e++)
                if (full.getColumn(e) == r)
                    expected[size_t(r)] += full.getValue(e);

        UT_SparseMatrix shortOf;
        shortOf.init(N, N, N * k - 3);
        UT_VectorF shortDiag(0, N - 1);
        testing::internal::CaptureStderr();
        ASSERT_EQ(GUinterpSparseRows(t, b, N, shortOf, shortDiag, point), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), message + message + message);
        EXPECT_EQ(shortOf.getEntryCount(), N * k - 3);
        for (int r = 0; r < N; r++)
            ASSERT_EQ(shortDiag(r), expected[size_t(r)]) << r;
    }
}

TEST(GU_NURBCurveInterpTest, DenseSystemsAboveTheRowLimitAreRefusedUnallocated)
{
    // Row counts come from synth curves: a dense N x N system of 2049 rows
    // or more is refused before its 16 MB matrix and cubic decomposition
    // are made, on every dense path, and ctrl is left as it was.
    const int N = GU_CURVE_DENSE_MAX_ROWS + 1;
    UT_VectorF t(0, 0);
    GB_NURBBasis b = makeBasis(N, 4, 0, t);
    UT_MatrixF v;
    wave(v, N);
    UT_IntArray rates{unsigned(N), unsigned(N)};
    UT_MatrixF ctrl(0, 0, 0, 0);
    ctrl(0, 0) = 7.0f;
    EXPECT_EQ(GU_PrimNURBCurve::interpGlobal(v, t, b, ctrl, 1), 0);
    EXPECT_EQ(GU_PrimNURBCurve::interpConstrained(v, t, b, ctrl, rates), 0);
    ASSERT_EQ(ctrl.rows(), 1);
    EXPECT_EQ(ctrl(0, 0), 7.0f);
}

TEST(GU_NURBCurveInterpTest, ControlPointsMatchScipy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Open curves of several orders through chord-length parameters with
    // averaged or uniform knots; the same parameters and knots go to
    // make_interp_spline.
    struct Case {
        int points, order, average, paramType;
    } cases[] = {{8, 4, 1, 1}, {12, 3, 1, 2}, {9, 5, 0, 0}, {30, 6, 1, 1}, {120, 4, 1, 1}};
    std::ostringstream req;
    req.precision(9);
    GU_Detail d;
    std::vector<GU_PrimNURBCurve *> curves;
    for (const Case &c : cases) {
        GU_PositionArray pos;
        randomPositions(pos, c.points, unsigned(c.points * 7 + c.order));
        GU_PrimNURBCurve *curve = newCurve(d);
        ASSERT_EQ(curve->interpolatePositions(pos, c.order, 0, c.paramType, c.average, nullptr),
                  1);
        curves.push_back(curve);
        // The parameters of the points are the Greville-free ones the
        // builder used: recompute them the same way.
        UT_MatrixF m(0, c.points - 1, 0, 2);
        for (int i = 0; i < c.points; i++)
            for (int j = 0; j < 3; j++)
                m(i, j) = pos[unsigned(i)][j];
        UT_VectorF t(0, 0);
        if (c.paramType == 0)
            GBparamUniform(m, 0, t, 2);
        else if (c.paramType == 2)
            GBparamCentripetal(m, 0, t, 2);
        else
            GBparamChordLength(m, 0, t, 2);
        req << "spline " << c.order << "\n";
        for (int i = 0; i < c.points; i++)
            req << t(i) << " ";
        req << "\n";
        const GB_Basis *b = curve->getBasis();
        for (int i = 0; i < b->getLength(); i++)
            req << b->getKnot(i) << " ";
        req << "\n";
        for (int i = 0; i < c.points; i++)
            req << pos[unsigned(i)].x() << " " << pos[unsigned(i)].y() << " "
                << pos[unsigned(i)].z() << " ";
        req << "\n";
    }
    auto ref = runReference(req.str());
    size_t row = 0;
    for (size_t ci = 0; ci < curves.size(); ci++) {
        SCOPED_TRACE(testing::Message() << "case " << ci);
        const GU_PrimNURBCurve *curve = curves[ci];
        ASSERT_EQ(curve->getVertexCount(), cases[ci].points);
        ASSERT_EQ(curve->getOrder(), cases[ci].order);
        for (int i = 0; i < curve->getVertexCount(); i++, row++) {
            ASSERT_LT(row, ref.size());
            const UT_Vector4 &p = curve->getVertex(unsigned(i)).getPos();
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(p[j], ref[row][size_t(j)], 2e-4) << "control point " << i;
        }
    }
}

TEST(GU_NURBCurveInterpTest, NaturalCubicMatchesScipy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    GU_Detail d;
    GU_PositionArray pos;
    randomPositions(pos, 11, 5);
    UT_PtrArray pts = addPoints(d, pos);
    GU_PrimNURBCurve *curve = newCurve(d);
    ASSERT_EQ(curve->interpolateNatural(pts, 4, 0, 1, nullptr), 1);
    EXPECT_EQ(curve->getVertexCount(), 11 + 4 - 2);

    UT_MatrixF m(0, 10, 0, 2);
    for (int i = 0; i <= 10; i++)
        for (int j = 0; j < 3; j++)
            m(i, j) = pos[unsigned(i)][j];
    UT_VectorF t(0, 0);
    GBparamChordLength(m, 0, t, 2);
    std::ostringstream req;
    req.precision(9);
    req << "natural\n";
    for (int i = 0; i <= 10; i++)
        req << t(i) << " ";
    req << "\n";
    for (int i = 0; i <= 10; i++)
        req << pos[unsigned(i)].x() << " " << pos[unsigned(i)].y() << " " << pos[unsigned(i)].z()
            << " ";
    req << "\n";
    std::vector<float> u;
    for (int s = 0; s < 200; s++)
        u.push_back(float(s) / 199.0f);
    for (float x : u)
        req << x << " ";
    req << "\n";
    auto ref = runReference(req.str());
    ASSERT_EQ(ref.size(), u.size());
    for (size_t s = 0; s < u.size(); s++) {
        UT_Vector4 p = eval(*curve, u[s]);
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(p[j], ref[s][size_t(j)], 1e-5) << "u " << u[s];
    }
}

TEST(GU_NURBCurveInterpTest, BuildersChooseTheOrder)
{
    // order requested, points, closed -> order the curve ends with and its
    // vertex count (a periodic curve raised after the build gains
    // vertices, so the count tells the build order).
    struct Case {
        const char *what;
        int points, order, closed;
        int wantOrder, wantVertices;
    } cases[] = {
        {"three points at order 4 build order 3, then raise", 3, 4, 0, 4, 4},
        {"closed through six points at order 3 builds order 4", 6, 3, 1, 4, 6},
        {"closed through six points at order 5 builds 4, raises to 5", 6, 5, 1, 5, -1},
        {"closed through five points keeps order 3", 5, 3, 1, 3, 5},
        {"two points at order 4 make a line", 2, 4, 0, 4, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PositionArray pos;
        randomPositions(pos, c.points, 3);
        UT_PtrArray pts = addPoints(d, pos);
        GU_PrimNURBCurve *curve = newCurve(d);
        ASSERT_EQ(curve->interpolate(pts, c.order, c.closed, 0, 1, nullptr), 1);
        EXPECT_EQ(curve->getOrder(), c.wantOrder);
        if (c.wantVertices >= 0)
            EXPECT_EQ(curve->getVertexCount(), c.wantVertices);
        else
            EXPECT_GT(curve->getVertexCount(), c.points);
        EXPECT_EQ(curve->isClosed(), c.closed);
        for (int i = 0; i < c.points; i++)
            EXPECT_LT(dist3(eval(*curve, uniformParam(i, c.points, c.closed)), pos[unsigned(i)]),
                      1e-4)
                << "point " << i;
    }
}

TEST(GU_NURBCurveInterpTest, NaturalEndsAndClosedRequests)
{
    GU_Detail d;
    GU_PositionArray pos;
    randomPositions(pos, 9, 11);
    UT_PtrArray pts = addPoints(d, pos);

    // Order 6: rates 2 and 3 vanish at both ends, and the curve still
    // passes through every point.
    GU_PrimNURBCurve *six = newCurve(d);
    ASSERT_EQ(six->interpolateNatural(pts, 6, 0, 0, nullptr), 1);
    EXPECT_EQ(six->getOrder(), 6);
    EXPECT_EQ(six->getVertexCount(), 9 + 6 - 2);
    // The rates are measured against their size inside the curve.
    for (int rate : {2, 3}) {
        float scale = 0;
        for (float u = 0.1f; u < 0.9f; u += 0.05f)
            scale = std::max(scale, dist3(eval(*six, u, rate), UT_Vector4(0, 0, 0, 0)));
        for (float u : {0.0f, 1.0f})
            EXPECT_LT(dist3(eval(*six, u, rate), UT_Vector4(0, 0, 0, 0)), 1e-3f * scale)
                << "u " << u << " rate " << rate;
    }
    for (int i = 0; i < 9; i++)
        EXPECT_LT(dist3(eval(*six, uniformParam(i, 9, 0)), pos[unsigned(i)]), 1e-4);

    // Order 5 builds the natural cubic and raises it.
    GU_PrimNURBCurve *five = newCurve(d), *four = newCurve(d);
    ASSERT_EQ(five->interpolateNatural(pts, 5, 0, 1, nullptr), 1);
    ASSERT_EQ(four->interpolateNatural(pts, 4, 0, 1, nullptr), 1);
    EXPECT_EQ(five->getOrder(), 5);
    for (float u = 0; u <= 1.0f; u += 0.05f)
        EXPECT_LT(dist3(eval(*five, u), eval(*four, u)), 1e-4) << u;

    // A closed request is the plain interpolation with averaged knots.
    GU_PrimNURBCurve *natural = newCurve(d), *plain = newCurve(d);
    ASSERT_EQ(natural->interpolateNatural(pts, 4, 1, 1, nullptr), 1);
    ASSERT_EQ(plain->interpolate(pts, 4, 1, 1, 1, nullptr), 1);
    ASSERT_EQ(natural->getVertexCount(), plain->getVertexCount());
    for (int i = 0; i < plain->getVertexCount(); i++)
        EXPECT_EQ(dist3(natural->getVertex(unsigned(i)).getPos(),
                        plain->getVertex(unsigned(i)).getPos()),
                  0);
}

TEST(GU_NURBCurveInterpTest, SlopesAndSecondRatesAreMet)
{
    GU_Detail d;
    UT_MatrixF p(0, 1, 0, 2), s(0, 1, 0, 2), a(0, 1, 0, 2);
    float pv[2][3] = {{0, 0, 0}, {2, 1, 0}}, sv[2][3] = {{1, 1, 0}, {1, -1, 0.5f}};
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 3; j++) {
            p(i, j) = pv[i][j];
            s(i, j) = sv[i][j];
            a(i, j) = float(i + j) * 0.5f;
        }
    // Two points at order 2 take order 3 on four control points.
    GU_PrimNURBCurve *c = newCurve(d);
    ASSERT_EQ(c->interpolateSlopes(p, s, 2, 0, 0, 1), 1);
    EXPECT_EQ(c->getOrder(), 3);
    EXPECT_EQ(c->getVertexCount(), 4);
    for (int i = 0; i < 2; i++) {
        UT_Vector4 at = eval(*c, float(i)), rate = eval(*c, float(i), 1);
        for (int j = 0; j < 3; j++) {
            EXPECT_NEAR(at[j], pv[i][j], 1e-5);
            EXPECT_NEAR(rate[j], sv[i][j], 1e-4);
        }
    }
    GU_PrimNURBCurve *c2 = newCurve(d);
    ASSERT_EQ(c2->interpolateSecondRates(p, s, a, 6, 0, 0, 1), 1);
    EXPECT_EQ(c2->getVertexCount(), 6);
    for (int i = 0; i < 2; i++) {
        UT_Vector4 at = eval(*c2, float(i)), rate = eval(*c2, float(i), 1),
                   second = eval(*c2, float(i), 2);
        for (int j = 0; j < 3; j++) {
            EXPECT_NEAR(at[j], pv[i][j], 1e-5);
            EXPECT_NEAR(rate[j], sv[i][j], 1e-3);
            EXPECT_NEAR(second[j], a(i, j), 1e-2);
        }
    }

    // 101 points are refused with the solver's message.
    UT_MatrixF big, bigSlopes;
    wave(big, 101);
    wave(bigSlopes, 101);
    GU_PrimNURBCurve *c3 = newCurve(d);
    testing::internal::CaptureStderr();
    EXPECT_EQ(c3->interpolateSlopes(big, bigSlopes, 4, 0, 1, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No iterative solver present\n");
    EXPECT_EQ(c3->getVertexCount(), 0);
}

TEST(GU_NURBCurveInterpTest, RefusalsLeaveTheCurveAlone)
{
    // Every refused or failed build answers 0 before the curve changes:
    // same vertices, same basis, no new points. Resizing first and failing
    // afterwards would leave a curve whose new vertices refer to no point,
    // which drawing, saving or any caller that keeps the curve would read
    // through; checking and solving first keeps the failed call harmless
    // (the callers that drop the curve on 0 see no difference).
    struct Case {
        const char *what;
        int order, closed, points;
        std::vector<float> params;   // empty: by kind
        float poison;                // added to point 1's x
    } cases[] = {
        {"order 12", 12, 0, 14, {}, 0},
        {"order 1", 1, 0, 5, {}, 0},
        {"a single point", 4, 0, 1, {}, 0},
        {"repeated parameters make a singular system", 4, 0, 5, {0, 0.5f, 0.5f, 0.5f, 1}, 0},
        {"too few parameters", 4, 0, 5, {0, 1}, 0},
        {"a parameter that is not a number", 4, 0, 5, {0, 0.2f, NAN, 0.7f, 1}, 0},
        {"a position that is not finite (sparse path)", 4, 0, 150, {}, INFINITY},
        {"a position that is not finite (dense path)", 3, 1, 7, {}, NAN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PositionArray pos;
        randomPositions(pos, c.points, 9);
        if (c.points > 1)
            pos[1].x() += c.poison;
        GU_PrimNURBCurve *curve = newCurve(d);
        GU_PositionArray start;
        randomPositions(start, 5, 1);
        ASSERT_EQ(curve->interpolatePositions(start, 4, 0, 1, 1, nullptr), 1);
        std::vector<float> knots = curve->getBasis()->knots();
        float x2 = curve->getVertex(2).getPos().x();
        unsigned npts = d.numPoints();
        UT_VectorF given(0, int(c.params.size()) - 1);
        for (size_t i = 0; i < c.params.size(); i++)
            given(int(i)) = c.params[i];
        EXPECT_EQ(curve->interpolatePositions(pos, c.order, c.closed, 1, 1,
                                              c.params.empty() ? nullptr : &given),
                  0);
        EXPECT_EQ(curve->getVertexCount(), 5);
        EXPECT_EQ(curve->getBasis()->knots(), knots);
        EXPECT_EQ(d.numPoints(), npts);
        EXPECT_EQ(curve->getVertex(2).getPos().x(), x2);
    }
}

TEST(GU_NURBCurveInterpTest, PointAttributesAreInterpolated)
{
    // An attribute equal to 50 x is carried as one more column: every new
    // point's value is 50 times its own x. Only x, y and z enter the chord
    // lengths: the curve passes through each point at the chord-length
    // parameter of the positions alone (worked here from the distances),
    // which an attribute column taken into the distances would move.
    GU_Detail d;
    float zero = 0;
    int off = d.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
    ASSERT_GE(off, 0);
    GU_PositionArray pos;
    randomPositions(pos, 7, 2);
    UT_PtrArray pts = addPoints(d, pos);
    for (unsigned i = 0; i < pts.count(); i++) {
        auto *p = static_cast<GEO_Point *>(pts[i]);
        *p->getData().floatAt(off) = 50.0f * p->getPos().x();
    }
    GU_PrimNURBCurve *curve = newCurve(d);
    ASSERT_EQ(curve->interpolate(pts, 4, 0, 1, 1, nullptr), 1);
    for (int i = 0; i < curve->getVertexCount(); i++) {
        const GEO_Point *p = curve->getVertex(unsigned(i)).getPt();
        EXPECT_NEAR(*p->getData().floatAt(off), 50.0f * p->getPos().x(), 2e-3) << i;
        EXPECT_EQ(p->getPos().w(), 1.0f);
    }
    std::vector<double> chord(pos.count(), 0.0);
    for (unsigned i = 1; i < pos.count(); i++)
        chord[i] = chord[i - 1] + dist3(pos[i], pos[i - 1]);
    for (unsigned i = 0; i < pos.count(); i++)
        EXPECT_LT(dist3(eval(*curve, float(chord[i] / chord.back())), pos[i]), 1e-4)
            << "point " << i;
}

TEST(GU_NURBCurveInterpTest, SolverCallbacksUseOnlyTheInstalledSystem)
{
    // With nothing installed the callbacks leave their output alone; the
    // diagonal divides, and a zero on it passes the entry through.
    GUresetCurveSolverState();
    UT_VectorF b(0, 2), x(0, 2), d(0, 2);
    b(0) = 4;
    b(1) = 6;
    b(2) = 8;
    x.zero();
    x(1) = 7;
    GUinterpPrecondition(b, x);
    GUinterpMultiply(b, x, 0);
    EXPECT_EQ(x(1), 7.0f);
    d(0) = 2;
    d(1) = 0;
    d(2) = -4;
    {
        GU_CurveSolveScope scope(nullptr, &d, &d);
        GUinterpPrecondition(b, x);
        EXPECT_EQ(x(0), 2.0f);
        EXPECT_EQ(x(1), 6.0f);
        EXPECT_EQ(x(2), -2.0f);
        x.zero();
        scaleByColumnNorms(b, x);
        EXPECT_EQ(x(2), -2.0f);
    }
    EXPECT_EQ(GUcurveSolverState().diagonal, nullptr);

    // A sparse solve installs its matrix only while it runs.
    UT_VectorF t(0, 0);
    GB_NURBBasis basis = makeBasis(120, 4, 0, t);
    UT_MatrixF v, ctrl;
    wave(v, 120);
    ASSERT_EQ(GU_PrimNURBCurve::interpGlobal(v, t, basis, ctrl, 0), 1);
    EXPECT_EQ(GUcurveSolverState().matrix, nullptr);
    EXPECT_EQ(GUcurveSolverState().diagonal, nullptr);
}

TEST(GU_NURBCurveInterpTest, EndRateRowsFollowTheOrder)
{
    // With end rates the first and last rows ask for higher rates of
    // change: order 3 one second rate at the start; order 4 one at each
    // end; order 5 a second rate at the start and second and third rates
    // at the end; order 6 third and second at the start, second and third
    // at the end. The same rows given to the constrained solver must give
    // the same control points.
    struct Case {
        int k;
        std::vector<int> head, tail;
    } cases[] = {{2, {}, {}}, {3, {2}, {}}, {4, {2}, {2}}, {5, {2}, {2, 3}}, {6, {3, 2}, {2, 3}},
                 {7, {3, 2}, {2, 3, 4}}, {8, {4, 3, 2}, {2, 3, 4}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.k);
        const int N = 12;
        UT_VectorF t(0, 0);
        GB_NURBBasis b = makeBasis(N, c.k, 0, t);
        UT_MatrixF v, withEnds, constrained;
        wave(v, N);
        UT_IntArray rates{unsigned(N), unsigned(N)};
        for (int i = 0; i < N; i++)
            rates[unsigned(i)] = 0;
        for (size_t i = 0; i < c.head.size(); i++)
            rates[unsigned(i)] = c.head[i];
        for (size_t i = 0; i < c.tail.size(); i++)
            rates[unsigned(N - int(c.tail.size()) + int(i))] = c.tail[i];
        ASSERT_EQ(GU_PrimNURBCurve::interpGlobal(v, t, b, withEnds, 1), 1);
        ASSERT_EQ(GU_PrimNURBCurve::interpConstrained(v, t, b, constrained, rates), 1);
        for (int i = 0; i < N; i++)
            for (int j = 0; j < 3; j++)
                ASSERT_NEAR(withEnds(i, j), constrained(i, j), 1e-4) << i << "," << j;
    }
}

// Rows of their own rate order, at parameters that repeat (a position and
// its rates at one point) or go back to the start, against the same system
// set up and solved by tests/gu/constrained_rows_ref.py. A repeated
// parameter keeps the span of the row before; one that goes back searches
// again from the first span. The closed basis wraps its last functions onto
// the first control points. A closed cubic through an odd number of
// uniform points with one slope row is singular (the slope row is
// antisymmetric about its point, every position row symmetric), and so is
// the reference's system: it must be refused, not solved to noise that
// single precision leaves finite.
TEST(GU_NURBCurveInterpTest, ConstrainedRowsMatchScipy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *what;
        int k, closed;
        std::vector<float> knots; // empty: averaged knots over uniform parameters
        std::vector<float> params;
        std::vector<int> rates;
    } cases[] = {
        {"clamped slopes at both ends", 4, 0, {0, 0, 0, 0, 0.5f, 1, 1, 1, 1},
         {0, 0, 0.5f, 1, 1}, {0, 1, 0, 0, 1}},
        {"the same rows going back to the start", 4, 0, {0, 0, 0, 0, 0.5f, 1, 1, 1, 1},
         {0.5f, 1, 0, 0, 1}, {0, 1, 0, 1, 0}},
        {"second and first rates inside", 5, 0, {0, 0, 0, 0, 0, 0.3f, 0.6f, 1, 1, 1, 1, 1},
         {0, 0, 0.2f, 0.45f, 0.45f, 0.8f, 1}, {0, 2, 0, 0, 1, 0, 0}},
        {"closed with two slope rows", 4, 1, {}, {}, {0, 0, 1, 0, 0, 1, 0}},
        {"closed, seven points, one slope row", 4, 1, {}, {}, {0, 0, 1, 0, 0, 0, 0}},
        {"closed, nine points, one slope row", 4, 1, {}, {}, {0, 0, 1, 0, 0, 0, 0, 0, 0}},
    };
    std::ostringstream req;
    req.precision(9);
    // The control points of every case, row by row (none when refused).
    std::vector<std::vector<std::vector<float>>> got;
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int N = int(c.rates.size());
        UT_VectorF t(0, N - 1);
        GB_NURBBasis basis = c.knots.empty()
                                 ? makeBasis(N, c.k, c.closed, t)
                                 : GB_NURBBasis(c.knots.data(), int(c.knots.size()), c.k, 1);
        if (c.knots.empty())
            for (int i = 0; i < N; i++)
                c.params.push_back(t(i));
        for (int i = 0; i < N; i++)
            t(i) = c.params[size_t(i)];
        UT_MatrixF v(0, N - 1, 0, 1);
        for (int i = 0; i < N; i++) {
            v(i, 0) = std::cos(0.7f * float(i) + 0.2f);
            v(i, 1) = 0.5f * float(i % 3) - 0.4f;
        }
        UT_IntArray rates{unsigned(N), unsigned(N)};
        for (int i = 0; i < N; i++)
            rates[unsigned(i)] = c.rates[size_t(i)];
        UT_MatrixF ctrl;
        got.emplace_back();
        if (GU_PrimNURBCurve::interpConstrained(v, t, basis, ctrl, rates) == 1) {
            ASSERT_EQ(ctrl.rows(), N);
            for (int i = 0; i < N; i++)
                got.back().push_back({ctrl(i, 0), ctrl(i, 1)});
        }
        req << "solve " << N << " " << c.k << " 2\n";
        for (int i = 0; i < basis.getLength(); i++)
            req << basis.getKnot(i) << " ";
        req << "\n";
        for (int i = 0; i < N; i++)
            req << t(i) << " ";
        req << "\n";
        for (int i = 0; i < N; i++)
            req << c.rates[size_t(i)] << " ";
        req << "\n";
        for (int i = 0; i < N; i++)
            req << v(i, 0) << " " << v(i, 1) << " ";
        req << "\n";
    }
    const auto ref = runReference(req.str(), "constrained_rows_ref.py");
    size_t row = 0;
    for (size_t ci = 0; ci < got.size(); ci++) {
        SCOPED_TRACE(cases[ci].what);
        ASSERT_LT(row, ref.size());
        if (ref[row].size() == 1) {
            EXPECT_TRUE(got[ci].empty()) << "a singular system was solved";
            row++;
            continue;
        }
        ASSERT_EQ(got[ci].size(), cases[ci].rates.size()) << "a regular system was refused";
        for (size_t i = 0; i < got[ci].size(); i++, row++) {
            ASSERT_LT(row, ref.size());
            ASSERT_EQ(ref[row].size(), 2u);
            for (size_t j = 0; j < 2; j++)
                EXPECT_NEAR(got[ci][i][j], ref[row][j], 1e-4) << "control point " << i;
        }
    }
    EXPECT_EQ(row, ref.size());
}
