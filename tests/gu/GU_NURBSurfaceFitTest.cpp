// Least-squares fitting and approximation of NURB surfaces: the fit against
// scipy's lsqr on the same design matrices, and the approximation's
// promise that a reported success keeps every data point within the
// tolerance, measured by evaluation.
#include "GU_SurfaceFitSupport.h"

#include "gu/spline/GU_CurveSolverState.h"
#include "math/UT_MatrixF.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace gusfit;

// The chord-length parameters the approximation uses.
void chordParams(const GEO_PointGrid &g, UT_VectorF &u, UT_VectorF &v)
{
    GEOgridParameters(g, 0, 0, 1, 1, u, v);
}

double worstDataDistance(const GEO_PrimNURBMesh &s, const GEO_PointGrid &g)
{
    UT_VectorF u(0, 0), v(0, 0);
    chordParams(g, u, v);
    double worst = 0;
    for (unsigned i = 0; i < g.rows(); i++)
        for (unsigned j = 0; j < g.columns(); j++)
            worst = std::max(worst, double(gufit::dist3(evalAt(s, u(int(j)), v(int(i))),
                                                        g(i, j)->getPos())));
    return worst;
}

GEO_PointGrid smoothGrid(GU_Detail &d, int rows, int cols)
{
    return makeGrid(d, rows, cols, [&](int i, int j) {
        float x = float(j) / float(cols - 1), y = float(i) / float(rows - 1);
        return UT_Vector4(x, y, 0.2f * std::sin(3 * x) * std::cos(2 * y) + 0.1f * x * y, 1);
    });
}


class GU_NURBSurfaceFitFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        UT_Interrupt *intr = UTgetInterrupt();
        intr->setCallback(nullptr);
        intr->setEnabled(0, 0);
    }
};

} // namespace

TEST(GU_NURBSurfaceFitTest, FitAgreesWithLsqrOnTheSameDesignMatrices)
{
    // Bases set by hand, data from a noisy grid, with and without the
    // smoothing rows; the reference solves the same two stages with lsqr.
    // The solves run to a relative error of 1e-5, not 1e-3: at 1e-3 the
    // control points of these three fits end 0.10, 0.13 and 0.016 from
    // lsqr's answer on data of unit size, and the approximations of the
    // next test then keep more control points than data points (2146 for
    // a 20 x 25 grid) instead of fewer.
    struct Case {
        int rows, cols, ku, kv;
        std::vector<float> iu, iv;
        float smoothing;
    };
    const Case cases[] = {
        {9, 11, 4, 3, {0.3f, 0.6f}, {0.5f}, 0.0f},
        {12, 8, 3, 4, {0.25f, 0.5f, 0.75f}, {0.2f, 0.4f, 0.8f}, 0.0f},
        {10, 10, 4, 4, {0.5f}, {0.5f}, 0.3f},
    };
    std::ostringstream req;
    std::vector<std::unique_ptr<GU_Detail>> details;
    std::vector<GEO_PrimNURBMesh *> surfaces;
    unsigned seed = 20;
    for (const Case &c : cases) {
        details.push_back(std::make_unique<GU_Detail>());
        GU_Detail &d = *details.back();
        GEO_PointGrid g = wavyGrid(d, c.rows, c.cols, seed++);
        std::vector<float> tu = uniformParams(c.cols), tv = uniformParams(c.rows);
        UT_VectorF pu = vec(tu), pv = vec(tv);
        GEO_PrimNURBMesh *s = newSurface(d);
        auto knots = [](int k, const std::vector<float> &in) {
            std::vector<float> U(size_t(k), 0.0f);
            U.insert(U.end(), in.begin(), in.end());
            U.insert(U.end(), size_t(k), 1.0f);
            return U;
        };
        std::vector<float> U = knots(c.ku, c.iu), V = knots(c.kv, c.iv);
        s->setUBasis(new GB_NURBBasis(U.data(), int(U.size()), c.ku, 1));
        s->setVBasis(new GB_NURBBasis(V.data(), int(V.size()), c.kv, 1));
        UT_MatrixF errors;
        ASSERT_EQ(GUfitSurface(*s, g, pu, pv, c.smoothing, errors, nullptr, nullptr),
                  GU_SURFACE_FIT_DONE);
        ASSERT_EQ(int(s->getNumCols()), int(U.size()) - c.ku);
        ASSERT_EQ(int(s->getNumRows()), int(V.size()) - c.kv);
        // The errors are the measured distances.
        for (int i = 0; i < c.rows; i++)
            for (int j = 0; j < c.cols; j++)
                EXPECT_NEAR(errors(i, j),
                            gufit::dist3(evalAt(*s, tu[size_t(j)], tv[size_t(i)]),
                                         g(unsigned(i), unsigned(j))->getPos()),
                            1e-5);
        req << "lsq " << c.ku << ' ' << c.kv << ' ' << c.smoothing << '\n';
        putSurfaceRequest(req, tu, s->getUBasis(), tv, s->getVBasis(), g);
        surfaces.push_back(s);
    }
    auto ref = gufit::runReference(req.str(), "surface_fit_ref.py");
    size_t at = 0;
    for (size_t q = 0; q < surfaces.size(); q++) {
        SCOPED_TRACE(q);
        EXPECT_LT(controlDistance(*surfaces[q], ref, at), 5e-4);
        at += size_t(surfaces[q]->getNumRows()) * surfaces[q]->getNumCols();
    }
    EXPECT_EQ(at, ref.size());
    // The solver state was cleared after every solve: left set, it would
    // point into the storage of a call that has returned.
    EXPECT_EQ(GUcurveSolverState().matrix, nullptr);
    EXPECT_EQ(GUcurveSolverState().columnNorms, nullptr);
}

// A fit that ends outside the tolerance goes back to the last surface
// within it. Without that the refits can end 5 to 20 times outside the
// tolerance and still report success.
TEST(GU_NURBSurfaceFitTest, ASuccessKeepsEveryDataPointWithinTheTolerance)
{
    struct Case {
        int rows, cols, ku, kv;
        float tol, smoothing;
        int uRaise, vRaise;
        bool noisy;
    };
    const Case cases[] = {
        {20, 25, 4, 4, 1e-3f, 0, 0, 0, false},
        {20, 25, 4, 4, 1e-2f, 0, 1, 1, false},
        {15, 18, 3, 5, 1e-3f, 0, 1, 0, false},
        {16, 16, 4, 4, 5e-2f, 0.05f, 0, 0, true},
        {12, 30, 2, 4, 1e-2f, 0, 0, 1, true},
        // Fewer columns than the order: the fit stops at 3 and the order
        // is raised at the end.
        {10, 3, 4, 4, 1e-3f, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << "x" << c.cols << " orders " << c.ku
                                          << "," << c.kv << " tol " << c.tol);
        GU_Detail d;
        GEO_PointGrid g = c.noisy ? wavyGrid(d, c.rows, c.cols, 31) : smoothGrid(d, c.rows, c.cols);
        const unsigned dataPoints = d.numPoints();
        GU_PrimNURBMesh *s = newSurface(d);
        ASSERT_EQ(
            s->approximate(g, c.ku, c.kv, 0, 0, 4, c.tol, c.smoothing, c.uRaise, c.vRaise, nullptr),
            GU_SURFACE_FIT_DONE);
        EXPECT_EQ(s->getUOrder(), c.ku);
        EXPECT_EQ(s->getVOrder(), c.kv);
        EXPECT_EQ(s->getConnectivity(), 4);
        EXPECT_LE(worstDataDistance(*s, g), c.tol * 1.001 + 1e-6);
        // Only the surface's own points were added; the freed ones went.
        EXPECT_EQ(d.numPoints(), dataPoints + s->getNumRows() * s->getNumCols());
        EXPECT_EQ(d.pointGroups().find("_approxGlobal_"), nullptr);
        EXPECT_EQ(GUcurveSolverState().matrix, nullptr);
        if (!c.noisy && c.cols > 3) {
            EXPECT_LT(s->getNumRows() * s->getNumCols(), unsigned(c.rows * c.cols));
        }
    }
}

TEST(GU_NURBSurfaceFitTest, OrdersTwoKeepTheBilinearSurfaceAndWrapClosesAfterwards)
{
    // Noisy data and a tight tolerance: nothing can go, so the result is
    // the bilinear surface through the data with the parameters as knots.
    GU_Detail d;
    GEO_PointGrid g = wavyGrid(d, 6, 7, 41);
    GU_PrimNURBMesh *s = newSurface(d);
    ASSERT_EQ(s->approximate(g, 2, 2, 0, 0, 0, 1e-6f, 0, 0, 0, nullptr), GU_SURFACE_FIT_DONE);
    ASSERT_EQ(s->getNumRows(), 6u);
    ASSERT_EQ(s->getNumCols(), 7u);
    UT_VectorF u(0, 0), v(0, 0);
    chordParams(g, u, v);
    for (unsigned r = 0; r < 6; r++)
        for (unsigned c = 0; c < 7; c++)
            EXPECT_EQ(gufit::dist3(s->getVertex(r, c).getPos(), g(r, c)->getPos()), 0.0f);
    for (int j = 1; j < 6; j++)
        EXPECT_EQ(s->getUBasis()->getKnot(j + 1), u(j));

    // The knots are chord-length parameters, worked by hand: z = f(j) +
    // g(i) gives every row the same steps along U, (1, 1), (2, -1), (3, 2)
    // in (x, z), and every column the same along V, (2, 0.5), (1, -1) in
    // (y, z); neither f nor g is linear, so no knot goes.
    GU_Detail h;
    const float xs[] = {0, 1, 3, 6}, fs[] = {0, 1, 0, 2};
    const float ys[] = {0, 2, 3}, gs[] = {0, 0.5f, -0.5f};
    GEO_PointGrid chord = makeGrid(h, 3, 4, [&](int i, int j) {
        return UT_Vector4(xs[j], ys[i], fs[j] + gs[i], 1);
    });
    GU_PrimNURBMesh *c = newSurface(h);
    ASSERT_EQ(c->approximate(chord, 2, 2, 0, 0, 0, 1e-6f, 0, 0, 0, nullptr), GU_SURFACE_FIT_DONE);
    const float wantU[] = {0, 0, 0.194907132f, 0.503082366f, 1, 1};
    const float wantV[] = {0, 0, 0.593121801f, 1, 1};
    ASSERT_EQ(c->getUBasis()->getLength(), 6);
    ASSERT_EQ(c->getVBasis()->getLength(), 5);
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(c->getUBasis()->getKnot(k), wantU[k], 1e-6) << "U knot " << k;
    for (int k = 0; k < 5; k++)
        EXPECT_NEAR(c->getVBasis()->getKnot(k), wantV[k], 1e-6) << "V knot " << k;

    // A closed band (the last column repeats the first) fitted open and
    // closed in U afterwards still holds every data point.
    GU_Detail e;
    const int cols = 13;
    GEO_PointGrid band = makeGrid(e, 8, cols, [&](int i, int j) {
        float a = 6.2831853f * float(j % (cols - 1)) / float(cols - 1);
        return UT_Vector4(std::cos(a), std::sin(a), 0.3f * float(i), 1);
    });
    GU_PrimNURBMesh *t = newSurface(e);
    ASSERT_EQ(t->approximate(band, 4, 4, 1, 0, 0, 1e-3f, 0, 0, 0, nullptr), GU_SURFACE_FIT_DONE);
    EXPECT_TRUE(t->isWrappedU());
    EXPECT_FALSE(t->isWrappedV());
    EXPECT_LE(worstDataDistance(*t, band), 1.001e-3);
}

TEST_F(GU_NURBSurfaceFitFixture, RefusalsAndInterruptions)
{
    GU_Detail d;
    GEO_PointGrid g = smoothGrid(d, 30, 30);
    GEO_PointGrid column = smoothGrid(d, 5, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *what;
        const GEO_PointGrid *grid;
        int ku;
        float tol, smoothing;
    };
    const Case cases[] = {
        {"order 12", &g, 12, 1e-3f, 0},
        {"order 1", &g, 1, 1e-3f, 0},
        {"NaN tolerance", &g, 4, nan, 0},
        {"negative tolerance", &g, 4, -1, 0},
        {"infinite smoothing", &g, 4, 1e-3f, std::numeric_limits<float>::infinity()},
        {"one column", &column, 4, 1e-3f, 0},
    };
    const unsigned points = d.numPoints();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_PrimNURBMesh *s = newSurface(d);
        EXPECT_EQ(s->approximate(*c.grid, c.ku, 4, 0, 0, 0, c.tol, c.smoothing, 0, 0, nullptr),
                  GU_SURFACE_FIT_FAILED);
        EXPECT_EQ(d.numPoints(), points);
    }

    // Interrupted at the first poll, or in the middle of a fit: 2, the
    // work group gone and the solver state clear.
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(interruptAtPoll);
    for (int polls : {1, 2, 40}) {
        SCOPED_TRACE(polls);
        pollsLeft() = polls;
        GU_PrimNURBMesh *s = newSurface(d);
        EXPECT_EQ(s->approximate(g, 4, 4, 0, 0, 0, 1e-4f, 0, 0, 0, intr),
                  GU_SURFACE_FIT_INTERRUPTED);
        EXPECT_EQ(d.pointGroups().find("_approxGlobal_"), nullptr);
        EXPECT_EQ(GUcurveSolverState().matrix, nullptr);
    }

    // An interrupted approximation keeps the order its passes reached; only
    // a direction whose grid is smaller than the asked order is raised to
    // it, and the asked closure is still made. Interrupted at the first
    // pass, the 30 x 30 grid stays the bilinear start (order 2 both ways);
    // the 30 rows x 3 columns grid allows order 3 in U, so U is raised to
    // the asked 4 and V stays at 2. Later interruptions reach an order
    // between 2 and the asked one.
    GEO_PointGrid narrow = smoothGrid(d, 30, 3);
    struct Stop {
        const GEO_PointGrid *grid;
        int polls, uOrder, vOrder; // 0: anything from 2 to the asked order
    };
    for (const Stop &c : {Stop{&g, 1, 2, 2}, Stop{&g, 2, 0, 0}, Stop{&g, 40, 0, 0},
                          Stop{&narrow, 1, 4, 2}}) {
        SCOPED_TRACE(::testing::Message() << "closed, " << c.grid->columns() << " columns, "
                                          << c.polls);
        pollsLeft() = c.polls;
        GU_PrimNURBMesh *s = newSurface(d);
        EXPECT_EQ(s->approximate(*c.grid, 4, 3, 1, 0, 0, 1e-4f, 0, 0, 0, intr),
                  GU_SURFACE_FIT_INTERRUPTED);
        if (c.uOrder)
            EXPECT_EQ(s->getUOrder(), c.uOrder);
        else
            EXPECT_TRUE(s->getUOrder() >= 2 && s->getUOrder() <= 4);
        if (c.vOrder)
            EXPECT_EQ(s->getVOrder(), c.vOrder);
        else
            EXPECT_TRUE(s->getVOrder() >= 2 && s->getVOrder() <= 3);
        EXPECT_TRUE(s->isWrappedU());
        EXPECT_FALSE(s->isWrappedV());
        EXPECT_EQ(s->isDegenerate(), 0);
        EXPECT_EQ(d.pointGroups().find("_approxGlobal_"), nullptr);
    }
}

TEST_F(GU_NURBSurfaceFitFixture, ALargeGridIsInterruptedPromptly)
{
    // 1000 x 1000 data points: the operation polls inside every pass, so
    // an interruption ends it within a few polls.
    GU_Detail d;
    GEO_PointGrid g = smoothGrid(d, 1000, 1000);
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(interruptAtPoll);
    pollsLeft() = 3;
    GU_PrimNURBMesh *s = newSurface(d);
    EXPECT_EQ(s->approximate(g, 4, 4, 0, 0, 0, 1e-3f, 0, 0, 0, intr), GU_SURFACE_FIT_INTERRUPTED);
}

// Tolerance 0 removes only knots whose removal costs nothing. A grid that
// is straight along U (x = j, z = 0) but bent along V (z grows with i²)
// loses every interior U knot and keeps every V one: the order-2 result is
// 2 columns by all the rows, and it still passes through every data point.
// Smoothing 0 adds no rows, so this is exactly the bilinear data.
TEST(GU_NURBSurfaceFitTest, ToleranceZeroRemovesOnlyFreeKnots)
{
    GU_Detail d;
    const int rows = 5, cols = 6;
    GEO_PointGrid g = makeGrid(d, rows, cols, [&](int i, int j) {
        return UT_Vector4(float(j), float(i), 0.25f * float(i * i), 1);
    });
    GU_PrimNURBMesh *s = newSurface(d);
    ASSERT_EQ(s->approximate(g, 2, 2, 0, 0, 0, 0.0f, 0, 0, 0, nullptr), GU_SURFACE_FIT_DONE);
    EXPECT_EQ(s->getNumCols(), 2u);
    EXPECT_EQ(s->getNumRows(), unsigned(rows));
    EXPECT_LE(worstDataDistance(*s, g), 1e-5);
}
