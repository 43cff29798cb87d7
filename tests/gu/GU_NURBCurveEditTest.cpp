// Breakpoint editing and minimum-change constrained editing of NURB
// curves.
#include "GU_CurveFitSupport.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "math/UT_Matrix4.h"
#include "math/UT_MatrixF.h"
#include "math/UT_Vector3.h"
#include "math/UT_VectorF.h"
#include "util/UT_IntArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace gufit;

std::vector<UT_Vector4> zigzag(int n)
{
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < n; i++)
        pts.emplace_back(float(i), float((i * 5) % 3) - 1.0f, 0.1f * float(i % 2), 1.0f);
    return pts;
}

UT_IntArray intList(std::initializer_list<int> v)
{
    UT_IntArray a;
    for (int x : v)
        a.append(x);
    return a;
}

std::vector<float> breakpoints(const GU_PrimNURBCurve &c)
{
    std::vector<float> bp;
    c.getBasis()->getBreakpoints(bp);
    return bp;
}

// A rational cubic on six points of uneven weights (knots 0 0 0 0 1 2 3 3 3 3).
const float theWeights[6] = {1.0f, 2.5f, 0.5f, 1.5f, 3.0f, 1.0f};

GU_PrimNURBCurve *weightedCurve(GU_Detail &d)
{
    std::vector<UT_Vector4> pts = zigzag(6);
    for (int i = 0; i < 6; i++)
        pts[size_t(i)].w() = theWeights[i];
    GU_PrimNURBCurve *curve = makeCurve(d, pts, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 4);
    curve->updateRational(1);
    return curve;
}

std::vector<UT_Vector4> controlPoints(const GU_PrimNURBCurve &c)
{
    std::vector<UT_Vector4> out;
    for (int i = 0; i < c.getVertexCount(); i++)
        out.push_back(c.getVertex(unsigned(i)).getPos());
    return out;
}

// Every case's control points against the reference's rows, taken in turn
// (one row a control point, the cases one after another).
template <typename Case>
void expectRowsMatch(const Case *cases, const std::vector<std::vector<UT_Vector4>> &got,
                     const std::vector<std::vector<double>> &ref, double tolerance)
{
    size_t row = 0;
    for (size_t ci = 0; ci < got.size(); ci++) {
        SCOPED_TRACE(cases[ci].what);
        for (size_t i = 0; i < got[ci].size(); i++, row++) {
            ASSERT_LT(row, ref.size());
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(got[ci][i][j], ref[row][size_t(j)], tolerance)
                    << "control point " << i;
        }
    }
    EXPECT_EQ(row, ref.size());
}

} // namespace

TEST(GU_NURBCurveEditTest, MovedBreakpointsLandAndEndsKeepTheirRates)
{
    // Open cubics (simple and double interior knot) and a sextic, moving
    // each breakpoint in turn.
    struct Case {
        const char *what;
        std::vector<float> knots;
        int order;
    } cases[] = {
        {"three breakpoints", {0, 0, 0, 0, 1, 2, 2, 2, 2}, 4},
        {"five breakpoints", {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}, 4},
        {"a double knot", {0, 0, 0, 0, 1, 1, 2, 2, 2, 2}, 4},
        {"order 6", {0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3}, 6},
    };
    for (const Case &c : cases) {
        int V = int(c.knots.size()) - c.order;
        std::vector<float> bp;
        {
            GU_Detail d0;
            bp = breakpoints(*makeCurve(d0, zigzag(V), c.knots, c.order));
        }
        for (int moved = 0; moved < int(bp.size()); moved++) {
            SCOPED_TRACE(testing::Message() << c.what << ", breakpoint " << moved);
            GU_Detail d;
            GU_PrimNURBCurve *curve = makeCurve(d, zigzag(V), c.knots, c.order);
            std::vector<UT_Vector4> before;
            for (float u : bp)
                before.push_back(eval(*curve, u));
            UT_Vector4 start1 = eval(*curve, bp.front(), 1), end1 = eval(*curve, bp.back(), 1);
            UT_Vector4 joint = eval(*curve, 1.0f - 2e-5f, 1);
            GB_PointGroup *changed = d.pointGroups().newGroup("changed");
            UT_Vector3 delta(0.3f, -0.5f, 0.25f);
            ASSERT_EQ(curve->translateBreakpoints(intList({moved}), delta, changed), 0);
            EXPECT_EQ(curve->getBasis()->knots(), c.knots);
            EXPECT_EQ(changed->entries(), V);
            for (size_t i = 0; i < bp.size(); i++) {
                UT_Vector4 want = before[i];
                if (int(i) == moved)
                    want += UT_Vector4(delta.x(), delta.y(), delta.z(), 0);
                EXPECT_LT(dist3(eval(*curve, bp[i]), want), 2e-4) << "breakpoint " << i;
            }
            EXPECT_LT(dist3(eval(*curve, bp.front(), 1), start1), 2e-3);
            EXPECT_LT(dist3(eval(*curve, bp.back(), 1), end1), 2e-3);
            if (std::string(c.what) == "a double knot") {
                EXPECT_LT(dist3(eval(*curve, 1.0f - 2e-5f, 1), joint), 2e-3);
            }
        }
    }
}

TEST(GU_NURBCurveEditTest, RationalCurveKeepsItsWeightsAndLands)
{
    // Uneven weights: the refit is solved in homogeneous form, so the
    // rational curve itself (not its control polygon) passes through the
    // moved breakpoint, the others stay put and every weight is kept.
    GU_Detail d;
    GU_PrimNURBCurve *curve = weightedCurve(d);
    ASSERT_TRUE(curve->isRational());
    std::vector<float> bp = breakpoints(*curve);
    std::vector<UT_Vector4> before;
    for (float u : bp)
        before.push_back(eval(*curve, u));
    UT_Vector4 start1 = eval(*curve, bp.front(), 1);
    UT_Vector3 delta(0.4f, 0.7f, -0.3f);
    ASSERT_EQ(curve->translateBreakpoints(intList({1}), delta, nullptr), 0);
    for (size_t i = 0; i < bp.size(); i++) {
        UT_Vector4 want = before[i];
        if (i == 1)
            want += UT_Vector4(delta.x(), delta.y(), delta.z(), 0);
        EXPECT_LT(dist3(eval(*curve, bp[i]), want), 2e-4) << "breakpoint " << i;
    }
    // The start's rate of the homogeneous curve is held, and with the
    // weights kept so is the rational curve's.
    EXPECT_LT(dist3(eval(*curve, bp.front(), 1), start1), 2e-3);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(curve->getVertex(unsigned(i)).getPos().w(), theWeights[i]) << i;
}

// A transformed breakpoint is the curve point (w = 1) times the matrix: the
// w that evaluation leaves on a rational curve's point (a sum of squared
// weights over the weight sum, not 1) would scale the matrix's translation.
TEST(GU_NURBCurveEditTest, RationalBreakpointTransformMovesByTheTranslation)
{
    GU_Detail d;
    GU_PrimNURBCurve *curve = weightedCurve(d);
    std::vector<float> bp = breakpoints(*curve);
    std::vector<UT_Vector4> before;
    for (float u : bp)
        before.push_back(eval(*curve, u));
    UT_Vector4 raw;
    curve->evaluateAt(bp[1], raw, 0);
    ASSERT_GT(std::fabs(raw.w() - 1.0f), 0.1f);  // the case this guards
    UT_Matrix4 move;
    move.identity();
    move(3, 0) = 0.5f;
    move(3, 1) = -0.25f;
    ASSERT_EQ(curve->transformBreakpoints(intList({1}), move, nullptr), 0);
    for (size_t i = 0; i < bp.size(); i++) {
        UT_Vector4 want = before[i];
        if (i == 1)
            want += UT_Vector4(0.5f, -0.25f, 0, 0);
        EXPECT_LT(dist3(eval(*curve, bp[i]), want), 2e-4) << "breakpoint " << i;
    }
}

TEST(GU_NURBCurveEditTest, ClosedCurveMovesItsWrapToo)
{
    GU_Detail d;
    GU_PrimNURBCurve *curve = newCurve(d);
    GU_PositionArray ring;
    for (int i = 0; i < 8; i++) {
        float a = float(i) * 0.785398f;
        ring.append(UT_Vector4(std::cos(a), std::sin(a), 0, 1));
    }
    ASSERT_EQ(curve->interpolatePositions(ring, 4, 1, 0, 0, nullptr), 1);
    std::vector<float> bp = breakpoints(*curve);
    UT_Vector4 p1 = eval(*curve, bp[1]);
    ASSERT_EQ(curve->translateBreakpoints(intList({0}), UT_Vector3(0, 0, 1), nullptr), 0);
    UT_Vector4 want = ring[0] + UT_Vector4(0, 0, 1, 0);
    EXPECT_LT(dist3(eval(*curve, bp.front()), want), 2e-4);
    EXPECT_LT(dist3(eval(*curve, bp.back()), want), 2e-4);
    EXPECT_LT(dist3(eval(*curve, bp[1]), p1), 2e-4);
}

TEST(GU_NURBCurveEditTest, OtherOrdersAndTransforms)
{
    // Order 5 goes to the geometry layer's own move: the same result.
    const std::vector<float> k5{0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3};
    GU_Detail d;
    GU_PrimNURBCurve *mine = makeCurve(d, zigzag(7), k5, 5);
    GU_PrimNURBCurve *geo = makeCurve(d, zigzag(7), k5, 5);
    UT_Vector3 delta(0, 1, 0);
    ASSERT_EQ(mine->translateBreakpoints(intList({2}), delta, nullptr),
              geo->GEO_PrimNURBCurve::moveBreakpoints({2}, delta, 0, nullptr));
    std::vector<UT_Vector4> a = controlPoints(*mine), b = controlPoints(*geo);
    for (size_t i = 0; i < a.size(); i++)
        EXPECT_EQ(dist3(a[i], b[i]), 0) << i;

    // Rotating every breakpoint of a cubic equals rotating its control
    // points. A refit would hold the current end rates, which do not turn
    // with the curve, so every breakpoint selected moves the control
    // points themselves.
    const std::vector<float> k4{0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
    GU_PrimNURBCurve *curve = makeCurve(d, zigzag(7), k4, 4);
    UT_Matrix4 rot;
    rot.identity();
    float c = std::cos(0.7f), s = std::sin(0.7f);
    rot(0, 0) = c;
    rot(0, 1) = s;
    rot(1, 0) = -s;
    rot(1, 1) = c;
    rot(3, 2) = 0.5f;
    std::vector<UT_Vector4> start = controlPoints(*curve);
    ASSERT_EQ(curve->transformBreakpoints(intList({0, 1, 2, 3, 4}), rot, nullptr), 0);
    for (int i = 0; i < 7; i++) {
        UT_Vector4 want = start[size_t(i)];
        want *= rot;
        EXPECT_LT(dist3(curve->getVertex(unsigned(i)).getPos(), want), 2e-4) << i;
    }

    // A bad index changes nothing.
    std::vector<UT_Vector4> now = controlPoints(*curve);
    EXPECT_EQ(curve->translateBreakpoints(intList({5}), delta, nullptr), -1);
    EXPECT_EQ(curve->transformBreakpoints(intList({-1}), rot, nullptr), -1);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(dist3(curve->getVertex(unsigned(i)).getPos(), now[size_t(i)]), 0);
}

TEST(GU_NURBCurveEditTest, ConstraintsMoveTheCurveByExactlyDelta)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const std::vector<float> knots{0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5};
    struct Case {
        const char *what;
        std::vector<float> params;
        std::vector<int> rates;
        int wantMoved;
    } cases[] = {
        {"one position inside a span", {2.5f}, {0}, 4},
        {"a position and a rate at one parameter", {1.5f, 1.5f}, {0, 1}, 4},
        {"positions in two spans, sharing one control point", {0.5f, 3.2f}, {0, 0}, 7},
        {"a second rate at a knot, where one function is flat", {2.0f, 2.0f, 2.0f}, {0, 1, 2},
         3},
    };
    std::ostringstream req;
    req.precision(9);
    std::vector<std::vector<UT_Vector4>> got;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimNURBCurve *curve = makeCurve(d, zigzag(8), knots, 4);
        const int r = int(c.params.size());
        UT_VectorF params(0, r - 1);
        UT_IntArray rates;
        UT_MatrixF deltas(0, r - 1, 0, 2);
        std::vector<UT_Vector4> before;
        for (int i = 0; i < r; i++) {
            params(i) = c.params[size_t(i)];
            rates.append(c.rates[size_t(i)]);
            for (int j = 0; j < 3; j++)
                deltas(i, j) = 0.1f * float((i + 1) * (j + 2) % 5) - 0.2f;
            before.push_back(eval(*curve, params(i), c.rates[size_t(i)]));
        }
        std::vector<UT_Vector4> start = controlPoints(*curve);
        // The request for the reference: the curve before the edit.
        req << "case 4 8 0\n";
        for (float u : knots)
            req << u << " ";
        req << "\n";
        for (const UT_Vector4 &p : start)
            req << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << " ";
        req << "\n";
        for (int i = 0; i < r; i++)
            req << params(i) << " ";
        req << "\n";
        for (int i = 0; i < r; i++)
            req << c.rates[size_t(i)] << " ";
        req << "\n";
        for (int i = 0; i < r; i++)
            for (int j = 0; j < 3; j++)
                req << deltas(i, j) << " ";
        req << "\n";
        ASSERT_EQ(curve->modifyByConstraints(params, rates, deltas), 1);
        for (int i = 0; i < r; i++) {
            UT_Vector4 now = eval(*curve, params(i), c.rates[size_t(i)]);
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(now[j] - before[size_t(i)][j], deltas(i, j), 1e-4)
                    << "constraint " << i;
        }
        std::vector<UT_Vector4> end = controlPoints(*curve);
        int moved = 0;
        for (size_t i = 0; i < end.size(); i++)
            moved += dist3(end[i], start[i]) > 0;
        EXPECT_EQ(moved, c.wantMoved);
        got.push_back(end);
    }
    // The reference: the least-norm change over all control points with
    // scipy's basis functions (those that cannot reach a parameter get
    // nothing).
    expectRowsMatch(cases, got, runReference(req.str(), "constraint_edit_ref.py"), 1e-4);
}

TEST(GU_NURBCurveEditTest, RefusedConstraintsChangeNothing)
{
    const std::vector<float> knots{0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    struct Case {
        const char *what;
        std::vector<float> params;
        std::vector<int> rates;
        int deltaRows, deltaCols;
    } cases[] = {
        {"five constraints in one span", {1.1f, 1.2f, 1.3f, 1.4f, 1.5f}, {0, 0, 0, 0, 0}, 5, 3},
        {"more rates than parameters", {1.5f}, {0, 1}, 1, 3},
        {"deltas without three columns", {1.5f}, {0}, 1, 2},
        {"fewer deltas than constraints", {0.5f, 2.5f}, {0, 0}, 1, 3},
        // A constraint is a position, a first or a second rate: the
        // homogeneous form of a rational curve has terms for those only.
        {"a rate order of 3", {1.5f}, {3}, 1, 3},
        // No span holds a parameter before the knots (its basis values
        // would be read from outside them), and past the end there is no
        // curve point to move: both ends refuse alike.
        {"a parameter past the end of the curve", {9.0f}, {0}, 1, 3},
        {"a parameter before the start of the curve", {-2.0f}, {0}, 1, 3},
        {"nothing asked", {}, {}, 0, 3},
        {"the same constraint twice", {1.5f, 1.5f}, {0, 0}, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimNURBCurve *curve = makeCurve(d, zigzag(6), knots, 4);
        UT_VectorF params(0, int(c.params.size()) - 1);
        UT_IntArray rates;
        for (size_t i = 0; i < c.params.size(); i++)
            params(int(i)) = c.params[i];
        for (int r : c.rates)
            rates.append(r);
        UT_MatrixF deltas(0, c.deltaRows - 1, 0, c.deltaCols - 1);
        if (c.deltaRows)
            deltas.zero();
        std::vector<UT_Vector4> start = controlPoints(*curve);
        EXPECT_EQ(curve->modifyByConstraints(params, rates, deltas), 0);
        std::vector<UT_Vector4> end = controlPoints(*curve);
        for (size_t i = 0; i < end.size(); i++)
            EXPECT_EQ(dist3(end[i], start[i]), 0);
    }
}

TEST(GU_NURBCurveEditTest, RationalConstraintsMoveTheRationalCurve)
{
    // Uneven weights: the requested changes are of the rational curve (its
    // position and its rate, here measured by central differences of
    // positions), so they must be turned into homogeneous changes and the
    // point moves divided by the weights; the weights stay.
    GU_Detail d;
    GU_PrimNURBCurve *curve = weightedCurve(d);
    ASSERT_TRUE(curve->isRational());
    const float h = 1e-3f;
    auto rate = [&](float u) {
        UT_Vector4 a = eval(*curve, u + h), b = eval(*curve, u - h);
        return UT_Vector4((a.x() - b.x()) / (2 * h), (a.y() - b.y()) / (2 * h),
                          (a.z() - b.z()) / (2 * h), 0);
    };
    UT_VectorF params(0, 2);
    params(0) = 1.5f;
    params(1) = 1.5f;
    params(2) = 2.5f;
    UT_IntArray rates = intList({0, 1, 0});
    UT_MatrixF deltas(0, 2, 0, 2);
    const float want[3][3] = {{0.3f, -0.2f, 0.1f}, {0.5f, 0.4f, -0.6f}, {-0.1f, 0.25f, 0.2f}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            deltas(i, j) = want[i][j];
    UT_Vector4 p0 = eval(*curve, 1.5f), r0 = rate(1.5f), p2 = eval(*curve, 2.5f);
    ASSERT_EQ(curve->modifyByConstraints(params, rates, deltas), 1);
    UT_Vector4 p0n = eval(*curve, 1.5f), r0n = rate(1.5f), p2n = eval(*curve, 2.5f);
    for (int j = 0; j < 3; j++) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(p0n[j] - p0[j], want[0][j], 2e-4);
        EXPECT_NEAR(r0n[j] - r0[j], want[1][j], 5e-3);
        EXPECT_NEAR(p2n[j] - p2[j], want[2][j], 2e-4);
    }
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(curve->getVertex(unsigned(i)).getPos().w(), theWeights[i]) << i;
}

TEST(GU_NURBCurveEditTest, RationalSecondRateConstraintMovesTheRationalCurve)
{
    // Position, first and second rate asked at one parameter of a rational
    // curve: the second-rate change turns homogeneous as
    // w d2 + 2 w' d1 + w'' d0, so a lost factor or term leaves the second
    // rate (measured by central differences of positions) off by about the
    // size of the deltas.
    GU_Detail d;
    GU_PrimNURBCurve *curve = weightedCurve(d);
    ASSERT_TRUE(curve->isRational());
    auto rates = [&](float u, UT_Vector3 out[3]) {
        const float h1 = 1e-3f, h2 = 2e-2f;
        UT_Vector4 p = eval(*curve, u);
        UT_Vector4 a = eval(*curve, u + h1), b = eval(*curve, u - h1);
        UT_Vector4 A = eval(*curve, u + h2), B = eval(*curve, u - h2);
        for (int j = 0; j < 3; j++) {
            out[0][j] = p[j];
            out[1][j] = (a[j] - b[j]) / (2 * h1);
            out[2][j] = (A[j] - 2 * p[j] + B[j]) / (h2 * h2);
        }
    };
    UT_VectorF params(0, 2);
    for (int i = 0; i < 3; i++)
        params(i) = 1.4f;
    UT_IntArray order = intList({0, 1, 2});
    UT_MatrixF deltas(0, 2, 0, 2);
    const float want[3][3] = {{0.2f, -0.1f, 0.15f}, {0.4f, 0.3f, -0.5f}, {-0.6f, 0.5f, 0.8f}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            deltas(i, j) = want[i][j];
    UT_Vector3 before[3], after[3];
    rates(1.4f, before);
    ASSERT_EQ(curve->modifyByConstraints(params, order, deltas), 1);
    rates(1.4f, after);
    const float tolerance[3] = {2e-4f, 5e-3f, 2e-2f};
    for (int r = 0; r < 3; r++)
        for (int j = 0; j < 3; j++) {
            SCOPED_TRACE(testing::Message() << "rate " << r << " axis " << j);
            EXPECT_NEAR(after[r][j] - before[r][j], want[r][j], tolerance[r]);
        }
}

// Constrained edits against tests/gu/constraint_edit_ref.py, the rule
// written out with scipy's B-splines: the least-norm move of the control
// points that reach the parameters, with the columns of a closed curve
// wrapped onto its first points and the changes of a rational curve made
// homogeneous (w d0, w d1 + w' d0, w d2 + 2 w' d1 + w'' d0) before the
// moves are divided by the point weights.
TEST(GU_NURBCurveEditTest, ConstraintsMatchTheTranscriptionOfTheLeastNormChange)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    auto closedRing = [](GU_Detail &d) {
        GU_PrimNURBCurve *curve =
            makeCurve(d, zigzag(7), {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}, 4);
        curve->close(0, 0);
        return curve;
    };
    struct Case {
        const char *what;
        std::function<GU_PrimNURBCurve *(GU_Detail &)> make;
        std::vector<float> params;
        std::vector<int> rates;
    } cases[] = {
        {"open cubic, position and both rates at a knot",
         [](GU_Detail &d) {
             return makeCurve(d, zigzag(8), {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5}, 4);
         },
         {3.0f, 3.0f, 3.0f},
         {0, 1, 2}},
        {"open order 5, positions in two spans and a rate",
         [](GU_Detail &d) {
             return makeCurve(d, zigzag(8), {0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4, 4}, 5);
         },
         {0.4f, 2.6f, 2.6f},
         {0, 0, 1}},
        {"closed cubic, a position in the span across the seam", closedRing, {4.6f}, {0}},
        {"closed cubic, positions on both sides of the seam", closedRing, {0.3f, 4.8f}, {0, 0}},
        {"rational cubic, position and rate at one parameter, position at another",
         [](GU_Detail &d) { return weightedCurve(d); },
         {1.5f, 1.5f, 2.5f},
         {0, 1, 0}},
        {"rational cubic, position and both rates at one parameter",
         [](GU_Detail &d) { return weightedCurve(d); },
         {1.4f, 1.4f, 1.4f},
         {0, 1, 2}},
    };
    std::ostringstream req;
    req.precision(9);
    std::vector<std::vector<UT_Vector4>> got;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimNURBCurve *curve = c.make(d);
        const GB_NURBBasis *basis = static_cast<const GB_NURBBasis *>(curve->getBasis());
        const int r = int(c.params.size()), V = curve->getVertexCount();
        req << "case " << basis->getOrder() << " " << V << " " << (curve->isRational() ? 1 : 0)
            << "\n";
        for (float u : basis->knots())
            req << u << " ";
        req << "\n";
        for (const UT_Vector4 &p : controlPoints(*curve))
            req << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << " ";
        req << "\n";
        UT_VectorF params(0, r - 1);
        UT_IntArray rates;
        UT_MatrixF deltas(0, r - 1, 0, 2);
        std::vector<UT_Vector4> before;
        for (int i = 0; i < r; i++) {
            params(i) = c.params[size_t(i)];
            rates.append(c.rates[size_t(i)]);
            req << params(i) << " ";
        }
        req << "\n";
        for (int i = 0; i < r; i++)
            req << c.rates[size_t(i)] << " ";
        req << "\n";
        for (int i = 0; i < r; i++)
            for (int j = 0; j < 3; j++) {
                deltas(i, j) = 0.15f * float((3 * i + j) % 5) - 0.3f;
                req << deltas(i, j) << " ";
            }
        req << "\n";
        ASSERT_EQ(curve->modifyByConstraints(params, rates, deltas), 1);
        got.push_back(controlPoints(*curve));
    }
    expectRowsMatch(cases, got, runReference(req.str(), "constraint_edit_ref.py"), 2e-4);
}

// Moved and transformed breakpoints against tests/gu/breakpoint_refit_ref.py,
// the refit written from its rule with scipy's B-splines: one row per
// control point from the moved positions, the end rates (rates 1 .. 3 at
// each end for orders 4 to 8) and the joint rates of repeated knots (a
// triple knot holds the rate on both sides), open, closed and rational.
TEST(GU_NURBCurveEditTest, RefitMatchesTheTranscriptionOfItsRows)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    UT_Matrix4 turn;
    turn.identity();
    const float c = std::cos(0.4f), s = std::sin(0.4f);
    turn(0, 0) = c;
    turn(0, 1) = s;
    turn(1, 0) = -s;
    turn(1, 1) = c;
    turn(3, 0) = 0.25f;
    turn(3, 2) = -0.5f;
    struct Case {
        const char *what;
        std::function<GU_PrimNURBCurve *(GU_Detail &)> make;
        std::vector<int> selected;
        bool transform;
    } cases[] = {
        {"open cubic, simple knots",
         [](GU_Detail &d) { return makeCurve(d, zigzag(7), {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}, 4); },
         {2},
         false},
        {"open cubic, triple interior knot",
         [](GU_Detail &d) { return makeCurve(d, zigzag(7), {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}, 4); },
         {0},
         false},
        {"open cubic, double knot, two breakpoints moved",
         [](GU_Detail &d) {
             return makeCurve(d, zigzag(8), {0, 0, 0, 0, 1, 2, 2, 3, 4, 4, 4, 4}, 4);
         },
         {1, 3},
         false},
        {"order 6",
         [](GU_Detail &d) {
             return makeCurve(d, zigzag(8), {0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3}, 6);
         },
         {1},
         false},
        {"order 8",
         [](GU_Detail &d) {
             return makeCurve(d, zigzag(10),
                              {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3}, 8);
         },
         {2},
         false},
        {"closed cubic",
         [](GU_Detail &d) {
             GU_PrimNURBCurve *curve = newCurve(d);
             GU_PositionArray ring;
             for (int i = 0; i < 8; i++) {
                 float a = float(i) * 0.785398f;
                 ring.append(UT_Vector4(std::cos(a), 1.5f * std::sin(a), 0.2f * float(i % 3), 1));
             }
             curve->interpolatePositions(ring, 4, 1, 0, 0, nullptr);
             return curve;
         },
         {0, 3},
         false},
        {"closed cubic with clamped ends",
         [](GU_Detail &d) {
             GU_PrimNURBCurve *curve =
                 makeCurve(d, zigzag(7), {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}, 4);
             curve->close(0, 0);
             return curve;
         },
         {0, 2},
         false},
        {"rational cubic", [](GU_Detail &d) { return weightedCurve(d); }, {1}, false},
        {"open cubic, one breakpoint turned",
         [](GU_Detail &d) { return makeCurve(d, zigzag(7), {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}, 4); },
         {1},
         true},
        {"rational cubic, one breakpoint turned", [](GU_Detail &d) { return weightedCurve(d); },
         {2},
         true},
    };
    const UT_Vector3 delta(0.3f, -0.5f, 0.25f);
    std::ostringstream req;
    req.precision(9);
    std::vector<std::vector<UT_Vector4>> got;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        GU_Detail d;
        GU_PrimNURBCurve *curve = k.make(d);
        ASSERT_NE(curve, nullptr);
        const GB_NURBBasis *basis = static_cast<const GB_NURBBasis *>(curve->getBasis());
        req << basis->getOrder() << " " << curve->getVertexCount() << " "
            << (curve->isClosed() ? 1 : 0) << " " << (basis->getEndInterpolation() ? 1 : 0)
            << " " << (curve->isRational() ? 1 : 0) << " " << (k.transform ? "xform" : "move")
            << "\n";
        for (float u : basis->knots())
            req << u << " ";
        req << "\n";
        for (const UT_Vector4 &p : controlPoints(*curve))
            req << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << " ";
        req << "\n";
        UT_IntArray list;
        for (int i : k.selected) {
            req << i << " ";
            list.append(i);
        }
        req << "\n";
        if (k.transform) {
            for (int r = 0; r < 4; r++)
                for (int q = 0; q < 4; q++)
                    req << turn(r, q) << " ";
            ASSERT_EQ(curve->transformBreakpoints(list, turn, nullptr), 0);
        } else {
            req << delta.x() << " " << delta.y() << " " << delta.z();
            ASSERT_EQ(curve->translateBreakpoints(list, delta, nullptr), 0);
        }
        req << "\n";
        got.push_back(controlPoints(*curve));
    }
    expectRowsMatch(cases, got, runReference(req.str(), "breakpoint_refit_ref.py"), 2e-3);
}
