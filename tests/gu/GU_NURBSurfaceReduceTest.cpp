// Knot removal and reduction of NURB surfaces against data grids: every
// data point's measured distance from the reduced surface stays within the
// bound charged to it, and the counting rules of the drivers hold.
#include "GU_SurfaceFitSupport.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "math/UT_MatrixF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace gusfit;

std::vector<float> clampedKnots(int n, int k, const std::vector<float> &interior)
{
    std::vector<float> U(size_t(k), 0.0f);
    U.insert(U.end(), interior.begin(), interior.end());
    U.insert(U.end(), size_t(k), 1.0f);
    EXPECT_EQ(int(U.size()), n + k);
    return U;
}

// An open surface on new points: control point (r, c) from f, the given
// interior knots in each direction.
GEO_PrimNURBMesh *makeSurface(GU_Detail &d, int ku, int kv, const std::vector<float> &iu,
                              const std::vector<float> &iv,
                              const std::function<UT_Vector4(int, int)> &f)
{
    const int cols = int(iu.size()) + ku, rows = int(iv.size()) + kv;
    GEO_PrimNURBMesh *s = newSurface(d);
    s->setSize(rows, cols);
    std::vector<float> U = clampedKnots(cols, ku, iu), V = clampedKnots(rows, kv, iv);
    s->setUBasis(new GB_NURBBasis(U.data(), int(U.size()), ku, 1));
    s->setVBasis(new GB_NURBBasis(V.data(), int(V.size()), kv, 1));
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(f(r, c));
            (*s)(unsigned(r), unsigned(c)).setPt(p);
        }
    return s;
}

GEO_PrimNURBMesh *bumpySurface(GU_Detail &d, unsigned seed, int k = 4)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> n(-1, 1);
    return makeSurface(d, k, k, {0.2f, 0.35f, 0.5f, 0.7f, 0.85f}, {0.25f, 0.5f, 0.75f},
                       [&](int r, int c) {
                           return UT_Vector4(float(c), float(r),
                                             0.3f * std::sin(float(c + 2 * r)) + 0.05f * n(rng),
                                             1);
                       });
}

// Data: the surface at a grid of parameters.
struct Data {
    UT_VectorF u{0, 0}, v{0, 0};
    std::vector<UT_Vector4> pos;  // row-major, V outer
    UT_MatrixF errors;
};

void sample(const GEO_PrimNURBMesh &s, int nu, int nv, Data &dt)
{
    setVec(dt.u, uniformParams(nu));
    setVec(dt.v, uniformParams(nv));
    for (int i = 0; i < nv; i++)
        for (int j = 0; j < nu; j++)
            dt.pos.push_back(evalAt(s, dt.u(j), dt.v(i)));
    dt.errors.init(0, nv - 1, 0, nu - 1);
    dt.errors.zero();
}

// The largest amount by which a data point's measured distance from the
// surface exceeds its charged bound.
double worstExcess(const GEO_PrimNURBMesh &s, const Data &dt)
{
    double worst = -1;
    const int nu = dt.u.length(), nv = dt.v.length();
    for (int i = 0; i < nv; i++)
        for (int j = 0; j < nu; j++) {
            double dist = gufit::dist3(evalAt(s, dt.u(j), dt.v(i)), dt.pos[size_t(i * nu + j)]);
            worst = std::max(worst, dist - double(dt.errors(i, j)));
        }
    return worst;
}

float worstError(const Data &dt)
{
    float worst = 0;
    for (int i = 0; i <= dt.errors.getRowHigh(); i++)
        for (int j = 0; j <= dt.errors.getColHigh(); j++)
            worst = std::max(worst, dt.errors(i, j));
    return worst;
}

int reduce(GEO_PrimNURBMesh &s, Data &dt, float tol, int minU = 0, int minV = 0)
{
    return GUreduceSurfaceKnots(s, dt.u, dt.v, dt.errors, tol, minU, minV, nullptr, nullptr);
}

} // namespace

TEST(GU_NURBSurfaceReduceTest, MeasuredDistancesStayWithinTheChargedBounds)
{
    // Growing tolerances, the bounds carried from call to call: after each
    // call every data point is measured against its bound, and the bounds
    // stay within the tolerance (nothing was forced). The bounds are the
    // measured deviations of each removal: a charge of one basis function
    // times the line's removal bound, N_i(u) * a * Br with i = r - (k+s)/2
    // + 1 and a = 1 - (u_r - u_i)/(u_{i+k} - u_i) when k + s - 1 is odd,
    // under-states the move (tests/gu/knot_removal_bound_ref.py measures it
    // with scipy's B-splines: far beyond the charge at order 3, rounding at
    // orders 2 and 4). Charged that way, order 3 here leaves data 0.25
    // outside the bounds and the tolerance the reduction reports.
    for (int k : {2, 3, 4}) {
        SCOPED_TRACE(::testing::Message() << "order " << k);
        GU_Detail d;
        GEO_PrimNURBMesh *s = bumpySurface(d, 11, k);
        Data dt;
        sample(*s, 23, 19, dt);
        int total = 0;
        for (float tol : {0.002f, 0.01f, 0.03f, 0.08f, 0.2f, 0.5f}) {
            SCOPED_TRACE(tol);
            int removed = reduce(*s, dt, tol);
            ASSERT_GE(removed, 0);
            total += removed;
            EXPECT_LE(worstExcess(*s, dt), 1e-4);
            EXPECT_LE(worstError(dt), tol);
        }
        EXPECT_GE(total, 2);
        EXPECT_EQ(int(s->getNumCols()) + k, s->getUBasis()->getLength());
        EXPECT_EQ(int(s->getNumRows()) + k, s->getVBasis()->getLength());
        // The freed points were deleted: every point left is a control
        // point of the surface or a data-free leftover of none.
        EXPECT_EQ(d.numPoints(), s->getNumRows() * s->getNumCols());
    }
}

TEST(GU_NURBSurfaceReduceTest, CountingRules)
{
    struct Case {
        const char *what;
        std::vector<float> iu;
        float tol;
        int minU, minV;
        int wantKnotsU, wantKnotsV;  // -1: not checked
    };
    const Case cases[] = {
        // Only the two end values: nothing to remove.
        {"no interior knots", {}, 1e6f, 0, 0, 8, 8},
        // Huge tolerance: both directions down to 2·order knots.
        {"down to 2k", {0.2f, 0.4f, 0.6f, 0.8f}, 1e6f, 0, 0, 8, 8},
        // Two forced U removals whatever they cost; V keeps its knots.
        {"forced two", {0.2f, 0.4f, 0.6f, 0.8f}, 0.0f, 2, 0, 10, 10},
        // Forcing more than there is stops at 2·order.
        {"forced beyond", {0.3f, 0.6f}, 0.0f, 9, 0, 8, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> n(-1, 1);
        GEO_PrimNURBMesh *s = makeSurface(d, 4, 4, c.iu, {0.4f, 0.7f}, [&](int r, int col) {
            return UT_Vector4(float(col), float(r), n(rng), 1);
        });
        const std::vector<float> vBefore = s->getVBasis()->knots();
        const int uBefore = s->getUBasis()->getLength();
        Data dt;
        sample(*s, 17, 13, dt);
        int removed = reduce(*s, dt, c.tol, c.minU, c.minV);
        EXPECT_EQ(s->getUBasis()->getLength(), c.wantKnotsU);
        if (c.wantKnotsV >= 0)
            EXPECT_EQ(s->getVBasis()->getLength(), c.wantKnotsV);
        else
            EXPECT_EQ(s->getVBasis()->knots(), vBefore);
        EXPECT_EQ(removed, uBefore - s->getUBasis()->getLength() + int(vBefore.size()) -
                               s->getVBasis()->getLength());
        // Forced removals are charged too.
        EXPECT_LE(worstExcess(*s, dt), 1e-4);
        // The end knots stay.
        EXPECT_EQ(s->getUBasis()->getKnot(0), 0.0f);
        EXPECT_EQ(s->getUBasis()->knots().back(), 1.0f);
    }
}

TEST(GU_NURBSurfaceReduceTest, ToleranceZeroRemovesOnlyKnotsThatMoveNothing)
{
    // A knot inserted into an unchanged surface moves nothing when it goes
    // again; the surface's own knots all would.
    GU_Detail d;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> n(-1, 1);
    GEO_PrimNURBMesh *s = makeSurface(d, 2, 2, {0.25f, 0.5f, 0.75f}, {0.5f}, [&](int r, int c) {
        return UT_Vector4(float(c), float(r), n(rng), 1);
    });
    const std::vector<float> U0 = s->getUBasis()->knots(), V0 = s->getVBasis()->knots();
    Data dt;
        sample(*s, 21, 9, dt);
    ASSERT_GE(s->refineU(0.625f, 1), 0);
    ASSERT_EQ(s->getUBasis()->getLength(), int(U0.size()) + 1);
    EXPECT_EQ(reduce(*s, dt, 0.0f), 1);
    EXPECT_EQ(s->getUBasis()->knots(), U0);
    EXPECT_EQ(s->getVBasis()->knots(), V0);
    EXPECT_LE(worstError(dt), 1e-6f);
    EXPECT_LE(worstExcess(*s, dt), 1e-5);
}

// A knot whose removal moves nothing adds nothing to the bounds, but its
// estimate is still the largest bound already carried by the data it
// reaches: data already beyond the tolerance there keep the knot. The
// inserted knot 0.625 of an order-2 surface reaches the data between its
// neighbours 0.5 and 0.75 (and, measured, up to 0.25 and 1); data below
// u = 0.2 lie outside its reach either way.
TEST(GU_NURBSurfaceReduceTest, AZeroBoundKnotIsHeldToTheBoundsItReaches)
{
    struct Case {
        const char *what;
        float carried;   // bound already carried by the chosen data
        float uFrom, uTo;  // the data parameters that carry it
        bool removed;
    };
    const Case cases[] = {
        {"carried beyond the tolerance where it reaches", 0.5f, 0.55f, 0.7f, false},
        {"carried beyond the tolerance out of its reach", 0.5f, 0.0f, 0.2f, true},
        {"carried within the tolerance", 0.05f, 0.0f, 1.0f, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> n(-1, 1);
        GEO_PrimNURBMesh *s = makeSurface(d, 2, 2, {0.25f, 0.5f, 0.75f}, {0.5f},
                                          [&](int r, int col) {
                                              return UT_Vector4(float(col), float(r), n(rng), 1);
                                          });
        const std::vector<float> U0 = s->getUBasis()->knots();
        Data dt;
        sample(*s, 21, 9, dt);
        for (int i = 0; i < dt.v.length(); i++)
            for (int j = 0; j < dt.u.length(); j++)
                if (dt.u(j) >= c.uFrom && dt.u(j) <= c.uTo)
                    dt.errors(i, j) = c.carried;
        ASSERT_GE(s->refineU(0.625f, 1), 0);
        const std::vector<float> U1 = s->getUBasis()->knots();
        reduce(*s, dt, 0.1f);
        EXPECT_EQ(s->getUBasis()->knots(), c.removed ? U0 : U1);
    }
}

TEST(GU_NURBSurfaceReduceTest, RefusedRequestsChangeNothing)
{
    GU_Detail d;
    GEO_PrimNURBMesh *s = bumpySurface(d, 3);
    Data dt;
        sample(*s, 12, 10, dt);
    const unsigned points = d.numPoints();
    const std::vector<float> U0 = s->getUBasis()->knots();
    UT_MatrixF small(0, 3, 0, 3);
    small.zero();
    UT_VectorF outside = vec({-0.5f, 0.5f, 1}), down = vec({0, 0.6f, 0.4f, 1});
    struct Case {
        const char *what;
        const UT_VectorF *u;
        UT_MatrixF *errors;
        float tol;
    };
    const Case cases[] = {
        {"error matrix of another size", &dt.u, &small, 1},
        {"NaN tolerance", &dt.u, &dt.errors, std::numeric_limits<float>::quiet_NaN()},
        {"infinite tolerance", &dt.u, &dt.errors, std::numeric_limits<float>::infinity()},
        {"parameter outside the domain", &outside, &dt.errors, 1},
        {"descending parameters", &down, &dt.errors, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GUreduceSurfaceKnots(*s, *c.u, dt.v, *c.errors, c.tol, 0, 0, nullptr, nullptr),
                  -1);
        EXPECT_EQ(s->getUBasis()->knots(), U0);
        EXPECT_EQ(d.numPoints(), points);
    }
}

TEST(GU_NURBSurfaceReduceTest, DriversAndUnsharedRemoval)
{
    GU_Detail d;
    GEO_PrimNURBMesh *s = bumpySurface(d, 4);
    Data dt;
        sample(*s, 15, 11, dt);
    const int cols = int(s->getNumCols()), rows = int(s->getNumRows());
    int lastCol = -5, lastRow = -5;
    // At most maxCols columns already: nothing happens, indices reported.
    EXPECT_EQ(GUreduceSurfaceKnotsOnce(*s, GU_SURFACE_DIR_U, rows, cols, dt.u, dt.v, dt.errors,
                                       0.0f, nullptr, &lastCol, &lastRow, nullptr),
              0);
    EXPECT_EQ(lastCol, cols - 1);
    EXPECT_EQ(lastRow, rows - 1);
    // One column too many: one forced U removal, none in V at tolerance 0.
    EXPECT_EQ(GUreduceSurfaceKnotsOnce(*s, GU_SURFACE_DIR_U, rows, cols - 1, dt.u, dt.v,
                                       dt.errors, 0.0f, nullptr, &lastCol, &lastRow, nullptr),
              1);
    EXPECT_EQ(lastCol, cols - 2);
    EXPECT_EQ(lastRow, rows - 1);
    // Down to a raised count of at most 6 in V.
    int breakpoints = 0;
    GUreduceSurfaceKnotsTo(*s, GU_SURFACE_DIR_V, 6, 100, dt.u, dt.v, dt.errors, 0.0f, nullptr,
                           &lastCol, &lastRow, &breakpoints, nullptr);
    EXPECT_EQ(breakpoints, s->getVBasis()->getNumBreakpoints());
    EXPECT_LE(lastRow + breakpoints - 1, 6);
    EXPECT_EQ(lastRow, int(s->getNumRows()) - 1);
    EXPECT_EQ(lastCol, cols - 2);
    EXPECT_LE(worstExcess(*s, dt), 1e-4);

    // A mesh sharing the surface's points keeps them when the removal
    // unshares first; without unsharing they move under it.
    for (int unshare : {1, 0}) {
        SCOPED_TRACE(unshare);
        GU_Detail e;
        GEO_PrimNURBMesh *t = bumpySurface(e, 6);
        GEO_PrimNURBMesh *twin = newSurface(e);
        twin->setSize(int(t->getNumRows()), int(t->getNumCols()));
        for (unsigned r = 0; r < t->getNumRows(); r++)
            for (unsigned c = 0; c < t->getNumCols(); c++)
                (*twin)(r, c).setPt((*t)(r, c).getPt());
        const UT_Vector4 before = (*twin)(2, 4).getPos();
        GB_PointGroup *freed = e.pointGroups().newGroup("freed", 1);
        const int r4 = 4 + 2; // the last copy of the knot 0.35
        EXPECT_EQ(GUremoveSurfaceKnot(*t, GU_SURFACE_DIR_U, r4, 1, -1.0f, freed, unshare, nullptr),
                  1);
        const UT_Vector4 after = (*twin)(2, 4).getPos();
        if (unshare)
            EXPECT_EQ(gufit::dist3(before, after), 0.0f);
        else
            EXPECT_GT(gufit::dist3(before, after), 0.0f);
        EXPECT_EQ(e.pointGroups().find("_removeKnot_"), nullptr);
    }
}

namespace {

// Stops the running operation at the given poll (counted from 1; 0: never).
struct PollStop {
    int at = 0;
    int seen = 0;
};
PollStop &pollStop()
{
    static PollStop p;
    return p;
}
void stopAtPoll(UT_Interrupt *me, int code, const char *)
{
    PollStop &p = pollStop();
    if (code == UT_INTERRUPT_POLL && ++p.seen == p.at)
        me->interrupt(0);
}

} // namespace

// The caller may stop the reduction while it measures the knots of a dense
// grid, before any removal: nothing is removed and neither direction
// changes. Without a stop the same request removes every knot it may.
TEST(GU_NURBSurfaceReduceTest, ACallerStopsTheSetUp)
{
    struct Case {
        const char *what;
        int stopAt;
        bool removes;
    } cases[] = {
        {"stopped at the third knot's bounds", 3, false},
        {"not stopped", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_PrimNURBMesh *s = makeSurface(d, 4, 4, {0.1f, 0.25f, 0.4f, 0.55f, 0.7f, 0.85f},
                                          {0.5f}, [](int r, int col) {
                                              return UT_Vector4(float(col), float(r), 0, 1);
                                          });
        const std::vector<float> U0 = s->getUBasis()->knots(), V0 = s->getVBasis()->knots();
        Data dt;
        sample(*s, 20, 8, dt);
        UT_Interrupt own;
        own.setEnabled(1, 0);
        own.setCallback(stopAtPoll);
        pollStop() = PollStop{c.stopAt, 0};
        ASSERT_EQ(own.opStart("reduce"), 1);
        const int removed =
            GUreduceSurfaceKnots(*s, dt.u, dt.v, dt.errors, 1e6f, 0, 0, nullptr, &own);
        own.opEnd();
        pollStop() = PollStop();
        if (c.removes) {
            EXPECT_EQ(removed, int(U0.size() + V0.size()) - 16);
            continue;
        }
        EXPECT_EQ(removed, 0);
        EXPECT_EQ(s->getUBasis()->knots(), U0);
        EXPECT_EQ(s->getVBasis()->knots(), V0);
        EXPECT_EQ(s->getNumCols(), 10u);
    }
}
