// Global interpolation of NURB surfaces through point grids, checked by
// evaluation and against scipy's interpolating splines per line.
#include "GU_SurfaceFitSupport.h"

#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace gusfit;

// Every data point is met at its parameters.
double worstMiss(const GEO_PrimNURBMesh &s, const GEO_PointGrid &g, const std::vector<float> &tu,
                 const std::vector<float> &tv)
{
    double worst = 0;
    for (unsigned i = 0; i < g.rows(); i++)
        for (unsigned j = 0; j < g.columns(); j++)
            worst = std::max(worst, double(gufit::dist3(evalAt(s, tu[j], tv[i]),
                                                        g(i, j)->getPos())));
    return worst;
}

int interp(GEO_PrimNURBMesh &s, const GEO_PointGrid &g, int ku, int kv, int wrapU, int wrapV,
           const UT_VectorF *tu, const UT_VectorF *tv, int ends = 0, int average = 1,
           UT_Interrupt *interrupt = nullptr)
{
    return GUinterpolateSurface(s, g, ku, kv, wrapU, wrapV, 0, 1, 1, average, average, tu, tv,
                                ends, interrupt);
}


} // namespace

TEST(GU_NURBSurfaceInterpTest, OrdersKnotCountsAndPassingThroughTheData)
{
    struct Case {
        int rows, cols, ku, kv, wrapU;
        int wantU, wantV;          // final orders
        int wantCols, wantKnotsU;  // control columns, U knots
        int wantKnotsV;
    };
    const Case cases[] = {
        // No interior knot: 4 + 4 knots per direction.
        {4, 4, 4, 4, 0, 4, 4, 4, 8, 8},
        // 3 rows solve with order 3 and the V order rises to 4 afterwards
        // (one more row, the knots of the raised vector).
        {3, 5, 4, 4, 0, 4, 4, 5, 9, 8},
        // Six columns wrapped: order 3 becomes 4; 5 drops to 4 and is
        // raised back; 4 stays.
        {4, 6, 3, 4, 1, 4, 4, 6, 6 + 2 * 4 - 1, 8},
        {4, 6, 4, 4, 1, 4, 4, 6, 6 + 2 * 4 - 1, 8},
        {4, 6, 5, 4, 1, 5, 4, -1, -1, 8},
        // Seven wrapped columns keep an odd order.
        {4, 7, 3, 4, 1, 3, 4, 7, 7 + 2 * 3 - 1, 8},
        {2, 2, 2, 2, 0, 2, 2, 2, 4, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << "x" << c.cols << " ku " << c.ku
                                          << " wrap " << c.wrapU);
        GU_Detail d;
        GEO_PointGrid g = wavyGrid(d, c.rows, c.cols, 7);
        GEO_PrimNURBMesh *s = newSurface(d);
        std::vector<float> tu(static_cast<size_t>(c.cols)), tv = uniformParams(c.rows);
        for (int j = 0; j < c.cols; j++)
            tu[size_t(j)] = float(j) / float(c.wrapU ? c.cols : c.cols - 1);
        UT_VectorF pu = vec(tu), pv = vec(tv);
        ASSERT_EQ(interp(*s, g, c.ku, c.kv, c.wrapU, 0, &pu, &pv), GU_SURFACE_FIT_DONE);
        EXPECT_EQ(s->getUOrder(), c.wantU);
        EXPECT_EQ(s->getVOrder(), c.wantV);
        EXPECT_EQ(s->isWrappedU(), c.wrapU);
        if (c.wantCols >= 0) {
            EXPECT_EQ(int(s->getNumCols()), c.wantCols);
            EXPECT_EQ(s->getUBasis()->getLength(), c.wantKnotsU);
        }
        EXPECT_EQ(s->getVBasis()->getLength(), c.wantKnotsV);
        EXPECT_LT(worstMiss(*s, g, tu, tv), 2e-4);
        for (unsigned r = 0; r < s->getNumRows(); r++)
            for (unsigned q = 0; q < s->getNumCols(); q++)
                ASSERT_EQ(s->getVertex(r, q).getPos().w(), 1.0f);
    }
}

namespace {

// The parameters of one line of points by method (0 uniform, 1 chord, 2
// centripetal: the square root of every distance), written from the
// parametrisation rules; empty when every point of the line coincides.
// A closed line also counts the distance from its last point back to its
// first, so that its last parameter stays short of 1.
std::vector<double> lineParams(const std::vector<UT_Vector4> &pts, int method,
                               bool closed = false)
{
    const size_t n = pts.size();
    std::vector<double> t(n, 0.0);
    double total = 0;
    auto step = [&](const UT_Vector4 &a, const UT_Vector4 &b) {
        double dx = b.x() - a.x(), dy = b.y() - a.y(), dz = b.z() - a.z();
        double d = method == 0 ? 1.0 : std::sqrt(dx * dx + dy * dy + dz * dz);
        return method == 2 ? std::sqrt(d) : d;
    };
    for (size_t i = 1; i < n; i++) {
        total += step(pts[i - 1], pts[i]);
        t[i] = total;
    }
    if (closed)
        total += step(pts[n - 1], pts[0]);
    if (total == 0)
        return {};
    for (double &x : t)
        x /= total;
    return t;
}

// Each direction's parameters averaged over the lines that are not
// degenerate; uniform when all are.
std::vector<float> gridParams(const GEO_PointGrid &g, bool alongU, int method,
                              bool closed = false)
{
    const unsigned n = alongU ? g.columns() : g.rows(), lines = alongU ? g.rows() : g.columns();
    std::vector<double> sum(n, 0.0);
    int used = 0;
    for (unsigned l = 0; l < lines; l++) {
        std::vector<UT_Vector4> pts;
        for (unsigned i = 0; i < n; i++)
            pts.push_back(alongU ? g(l, i)->getPos() : g(i, l)->getPos());
        std::vector<double> t = lineParams(pts, method, closed);
        if (t.empty())
            continue;
        used++;
        for (unsigned i = 0; i < n; i++)
            sum[i] += t[i];
    }
    std::vector<float> out = uniformParams(int(n));
    if (used)
        for (unsigned i = 0; i < n; i++)
            out[i] = float(sum[i] / used);
    return out;
}

} // namespace

TEST(GU_NURBSurfaceInterpTest, ComputedParametersFollowEachDirectionsMethod)
{
    // Without explicit lists each direction takes its own method; the
    // surface meets every data point at the parameters those methods give.
    struct Case {
        const char *what;
        int methodU, methodV;
        bool flatColumns;  // every column's points coincide
    };
    const Case cases[] = {
        {"centripetal U, uniform V", 2, 0, false},
        {"uniform U, chord V", 0, 1, false},
        {"chord U, centripetal V", 1, 2, false},
        {"degenerate columns give uniform V", 1, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        const float xs[] = {0, 0.4f, 1.9f, 2.2f, 4.0f}, ys[] = {0, 1.5f, 1.8f, 3.6f};
        GEO_PointGrid g = makeGrid(d, 4, 5, [&](int i, int j) {
            if (c.flatColumns)
                return UT_Vector4(xs[j], 0, 0.1f * float(j * j), 1);
            return UT_Vector4(xs[j] + 0.2f * float(i * j), ys[i], 0.3f * float(i * j % 3), 1);
        });
        GU_PrimNURBMesh *s = newSurface(d);
        ASSERT_EQ(s->interpolate(g, 4, 4, 0, 0, 0, c.methodU, c.methodV, 1, 1, nullptr, nullptr,
                                 nullptr),
                  GU_SURFACE_FIT_DONE);
        EXPECT_LT(worstMiss(*s, g, gridParams(g, true, c.methodU),
                            gridParams(g, false, c.methodV)),
                  2e-4);
    }
}

// A parameter list is used only when both are given: with one of them
// alone, both directions are computed by their methods (chord length
// here), and the lone list, uniform and so unlike the chord parameters of
// this uneven grid, is ignored.
TEST(GU_NURBSurfaceInterpTest, OneParameterListAloneIsIgnored)
{
    const float xs[] = {0, 0.3f, 2.0f, 2.4f, 5.0f}, ys[] = {0, 0.2f, 2.5f, 3.0f};
    auto grid = [&](GU_Detail &d) {
        return makeGrid(d, 4, 5, [&](int i, int j) {
            return UT_Vector4(xs[j] + 0.1f * float(i), ys[i], 0.2f * float((i + j) % 2), 1);
        });
    };
    const UT_VectorF lonelyU = vec(uniformParams(5)), lonelyV = vec(uniformParams(4));
    const struct {
        const char *what;
        const UT_VectorF *u, *v;
    } cases[] = {{"U list alone", &lonelyU, nullptr}, {"V list alone", nullptr, &lonelyV}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_PointGrid g = grid(d);
        GU_PrimNURBMesh *s = newSurface(d);
        ASSERT_EQ(s->interpolate(g, 4, 4, 0, 0, 0, 1, 1, 1, 1, c.u, c.v, nullptr),
                  GU_SURFACE_FIT_DONE);
        EXPECT_LT(worstMiss(*s, g, gridParams(g, true, 1), gridParams(g, false, 1)), 2e-4);
    }
}

TEST(GU_NURBSurfaceInterpTest, AWrappedDirectionIsParametrisedClosed)
{
    // Wrapped in U, each row's chord (or centripetal) parameters include
    // the closing span back to the first column; the closed surface meets
    // every data point at them.
    for (int method : {1, 2}) {
        SCOPED_TRACE(method);
        GU_Detail d;
        const float xs[] = {0, 0.4f, 1.9f, 2.2f, 1.0f, 0.2f};
        const float ys[] = {0, 0.3f, 1.2f, 2.6f, 2.0f, 1.1f};
        GEO_PointGrid g = makeGrid(d, 4, 6, [&](int i, int j) {
            return UT_Vector4(xs[j] * (1 + 0.1f * float(i)), ys[j], float(i), 1);
        });
        GU_PrimNURBMesh *s = newSurface(d);
        ASSERT_EQ(s->interpolate(g, 4, 4, 1, 0, 0, method, 1, 1, 1, nullptr, nullptr, nullptr),
                  GU_SURFACE_FIT_DONE);
        ASSERT_TRUE(s->isWrappedU());
        const std::vector<float> tu = gridParams(g, true, method, true);
        EXPECT_LT(tu.back(), 0.95f);
        EXPECT_LT(worstMiss(*s, g, tu, gridParams(g, false, 1)), 2e-4);
    }
}

TEST(GU_NURBSurfaceInterpTest, ControlPointsAgreeWithScipyPerLine)
{
    // The column-then-row solve against make_interp_spline with the same
    // parameters and knots, for plain interpolation (averaged and uniform
    // knots, several orders, long lines through the sparse solve) and
    // for the vanishing second rates of the cubic ends.
    struct Case {
        int rows, cols, ku, kv, ends, average;
    };
    const Case cases[] = {
        {6, 7, 4, 3, 0, 1}, {5, 9, 3, 5, 0, 0}, {8, 5, 2, 4, 0, 1},
        {5, 120, 4, 4, 0, 1}, {5, 5, 4, 4, 1, 1}, {7, 6, 4, 4, 1, 0},
    };
    std::ostringstream req;
    std::vector<std::unique_ptr<GU_Detail>> details;
    std::vector<GEO_PrimNURBMesh *> surfaces;
    unsigned seed = 1;
    for (const Case &c : cases) {
        details.push_back(std::make_unique<GU_Detail>());
        GU_Detail &d = *details.back();
        GEO_PointGrid g = wavyGrid(d, c.rows, c.cols, seed++);
        GEO_PrimNURBMesh *s = newSurface(d);
        // Chord-like, uneven parameters given explicitly.
        std::vector<float> tu(static_cast<size_t>(c.cols)), tv(static_cast<size_t>(c.rows));
        for (int j = 0; j < c.cols; j++)
            tu[size_t(j)] = std::pow(float(j) / float(c.cols - 1), 1.2f);
        for (int i = 0; i < c.rows; i++)
            tv[size_t(i)] = std::pow(float(i) / float(c.rows - 1), 0.8f);
        UT_VectorF pu = vec(tu), pv = vec(tv);
        ASSERT_EQ(interp(*s, g, c.ku, c.kv, 0, 0, &pu, &pv, c.ends, c.average),
                  GU_SURFACE_FIT_DONE);
        // The reference solves at the orders used (none raised here).
        ASSERT_EQ(s->getUOrder(), c.ku);
        ASSERT_EQ(s->getVOrder(), c.kv);
        EXPECT_EQ(int(s->getNumCols()), c.cols + 2 * c.ends);
        EXPECT_EQ(int(s->getNumRows()), c.rows + 2 * c.ends);
        req << "interp " << c.ku << ' ' << c.kv << ' ' << c.ends << '\n';
        putSurfaceRequest(req, tu, s->getUBasis(), tv, s->getVBasis(), g);
        surfaces.push_back(s);
    }
    auto ref = gufit::runReference(req.str(), "surface_fit_ref.py");
    size_t at = 0;
    for (size_t q = 0; q < surfaces.size(); q++) {
        SCOPED_TRACE(q);
        const GEO_PrimNURBMesh &s = *surfaces[q];
        EXPECT_LT(controlDistance(s, ref, at), 2e-4);
        at += size_t(s.getNumRows()) * s.getNumCols();
    }
    EXPECT_EQ(at, ref.size());
}

TEST(GU_NURBSurfaceInterpTest, CubicEndsAddOneVertexPerEndAndFallBackWhenWrapped)
{
    GU_Detail d;
    GEO_PointGrid g = wavyGrid(d, 5, 5, 3);
    std::vector<float> t = uniformParams(5);
    UT_VectorF pu = vec(t), pv = vec(t);
    GEO_PrimNURBMesh *s = newSurface(d);
    ASSERT_EQ(interp(*s, g, 4, 4, 0, 0, &pu, &pv, 1), GU_SURFACE_FIT_DONE);
    EXPECT_EQ(s->getNumRows(), 7u);
    EXPECT_EQ(s->getNumCols(), 7u);
    EXPECT_LT(worstMiss(*s, g, t, t), 2e-4);
    // The second rate across each end vanishes along every line.
    for (float w : {0.0f, 0.3f, 1.0f}) {
        for (float e : {0.0f, 1.0f}) {
            UT_Vector4 duu = evalAt(*s, e, w, 2, 0), dvv = evalAt(*s, w, e, 0, 2);
            for (int k = 0; k < 3; k++) {
                EXPECT_NEAR(duu[k], 0, 2e-3) << w << ' ' << e;
                EXPECT_NEAR(dvv[k], 0, 2e-3) << w << ' ' << e;
            }
        }
    }

    // Wrapped in U the call is the plain interpolation, point for point;
    // so is an order below 4.
    for (int ku : {4, 3}) {
        for (int wrapU : {1, 0}) {
            if (ku == 4 && !wrapU)
                continue;
            SCOPED_TRACE(::testing::Message() << "ku " << ku << " wrap " << wrapU);
            GU_PrimNURBMesh *a = newSurface(d);
            GU_PrimNURBMesh *b = newSurface(d);
            ASSERT_EQ(a->interpolateCubicEnds(g, ku, 4, wrapU, 0, 0, 1, 1, 1, 1, nullptr, nullptr,
                                              nullptr),
                      GU_SURFACE_FIT_DONE);
            ASSERT_EQ(b->interpolate(g, ku, 4, wrapU, 0, 0, 1, 1, 1, 1, nullptr, nullptr, nullptr),
                      GU_SURFACE_FIT_DONE);
            ASSERT_EQ(a->getNumCols(), b->getNumCols());
            ASSERT_EQ(a->getNumRows(), b->getNumRows());
            EXPECT_EQ(a->getUBasis()->knots(), b->getUBasis()->knots());
            for (unsigned r = 0; r < a->getNumRows(); r++)
                for (unsigned c = 0; c < a->getNumCols(); c++)
                    EXPECT_EQ(gufit::dist3(a->getVertex(r, c).getPos(),
                                           b->getVertex(r, c).getPos()),
                              0.0f);
        }
    }
}

TEST(GU_NURBSurfaceInterpTest, KnotsComeFromTheParametersByTheChosenRule)
{
    // An open direction of m + 1 points and degree d: averaged knots are 0
    // (d + 1 times), the means of d consecutive parameters t(j) .. t(j +
    // d - 1) for j = 1 .. m - d, then 1 (d + 1 times); uniform knots put
    // j / (m - d + 1) in between instead. A direction with cubic ends
    // repeats its first parameter 4 times, takes the inner ones once each
    // and repeats the last 4 times.
    const std::vector<float> t = {0, 0.1f, 0.35f, 0.5f, 0.8f, 1};
    auto averaged = [&](int d) {
        const int m = int(t.size()) - 1;
        std::vector<float> k(size_t(d + 1), 0.0f);
        for (int j = 1; j <= m - d; j++) {
            double sum = 0;
            for (int q = j; q < j + d; q++)
                sum += t[size_t(q)];
            k.push_back(float(sum / d));
        }
        k.insert(k.end(), size_t(d + 1), 1.0f);
        return k;
    };
    auto uniform = [&](int d) {
        const int m = int(t.size()) - 1;
        std::vector<float> k(size_t(d + 1), 0.0f);
        for (int j = 1; j <= m - d; j++)
            k.push_back(float(j) / float(m - d + 1));
        k.insert(k.end(), size_t(d + 1), 1.0f);
        return k;
    };
    std::vector<float> ends(4, t.front());
    ends.insert(ends.end(), t.begin() + 1, t.end() - 1);
    ends.insert(ends.end(), 4, t.back());
    struct Case {
        const char *what;
        int ku, average, cubicEnds;
        std::vector<float> want;
    } cases[] = {
        {"averaged, order 4", 4, 1, 0, averaged(3)},
        {"averaged, order 3", 3, 1, 0, averaged(2)},
        {"uniform, order 4", 4, 0, 0, uniform(3)},
        {"uniform, order 3", 3, 0, 0, uniform(2)},
        {"cubic ends", 4, 1, 1, ends},
        {"cubic ends with uniform asked", 4, 0, 1, ends},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_PointGrid g = wavyGrid(d, 5, int(t.size()), 11);
        GEO_PrimNURBMesh *s = newSurface(d);
        UT_VectorF pu = vec(t), pv = vec(uniformParams(5));
        ASSERT_EQ(interp(*s, g, c.ku, 4, 0, 0, &pu, &pv, c.cubicEnds, c.average),
                  GU_SURFACE_FIT_DONE);
        const std::vector<float> got = s->getUBasis()->knots();
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], c.want[i], 1e-6) << i;
        EXPECT_LT(worstMiss(*s, g, t, uniformParams(5)), 2e-4);
    }
}

TEST(GU_NURBSurfaceInterpTest, FloatPointAttributesAreCarried)
{
    // Interpolation is affine: an attribute that is an affine image of the
    // position has control values that are the same image of the control
    // points.
    GU_Detail d;
    float zero[3] = {0, 0, 0};
    int off = d.addAttribute("rest", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    ASSERT_GE(off, 0);
    GEO_PointGrid g = wavyGrid(d, 5, 6, 4);
    for (unsigned r = 0; r < g.rows(); r++)
        for (unsigned c = 0; c < g.columns(); c++) {
            auto *p = const_cast<GEO_Point *>(g(r, c));
            const UT_Vector4 &P = p->getPos();
            float *a = p->getData().floatAt(off);
            a[0] = 2 * P.x();
            a[1] = P.y() + 1;
            a[2] = P.z() - 3;
        }
    GEO_PrimNURBMesh *s = newSurface(d);
    ASSERT_EQ(interp(*s, g, 4, 4, 0, 0, nullptr, nullptr), GU_SURFACE_FIT_DONE);
    for (unsigned r = 0; r < s->getNumRows(); r++)
        for (unsigned c = 0; c < s->getNumCols(); c++) {
            const GEO_Point *p = s->getVertex(r, c).getPt();
            const float *a = p->getData().floatAt(off);
            EXPECT_NEAR(a[0], 2 * p->getPos().x(), 1e-4);
            EXPECT_NEAR(a[1], p->getPos().y() + 1, 1e-4);
            EXPECT_NEAR(a[2], p->getPos().z() - 3, 1e-4);
        }
}

TEST(GU_NURBSurfaceInterpTest, RefusedRequestsAndInterruptionLeaveTheSurfaceAsItWas)
{
    // Two deliberate departures from a plain column-then-row run that
    // resizes the hull first and appends points as the row pass goes:
    // - Everything is solved before the surface changes, so a failed or
    //   interrupted call leaves no half-sized hull with unset vertices and
    //   no points behind; the front ends' retry with uniform parameters
    //   would otherwise orphan the first attempt's points in the detail.
    // - Input that cannot make a valid surface is refused up front rather
    //   than solved: orders outside the basis' 2..11 (a one-column grid
    //   gives order 1), missing points (a null dereference), non-finite
    //   positions (NaN control points), and explicit parameter lists that
    //   are too short (read past their end) or decrease (no valid knot
    //   vector; the span search assumes them sorted).
    GU_Detail d;
    GEO_PointGrid good = wavyGrid(d, 4, 5, 5);
    GEO_PrimNURBMesh *s = newSurface(d);
    ASSERT_EQ(interp(*s, good, 4, 4, 0, 0, nullptr, nullptr), GU_SURFACE_FIT_DONE);
    const unsigned points = d.numPoints();
    const std::vector<float> knots = s->getUBasis()->knots();
    const UT_Vector4 corner = s->getVertex(1, 1).getPos();

    // Rows short of the grid's columns: a column of empty slots.
    GEO_PointGrid ragged = good;
    ragged.resize(4, 6);
    GEO_PointGrid holed = good;
    holed.set(1, 1, nullptr);
    GEO_PointGrid nan = wavyGrid(d, 4, 5, 6);
    const_cast<GEO_Point *>(nan(3, 4))->getPos().y() = std::numeric_limits<float>::quiet_NaN();
    GEO_PointGrid oneColumn = makeGrid(d, 4, 1, [](int i, int) {
        return UT_Vector4(0, float(i), 0, 1);
    });
    const unsigned before = d.numPoints();
    UT_VectorF down = vec({0, 0.5f, 0.25f, 0.75f, 1}), fine = vec(uniformParams(4));
    UT_VectorF shortList = vec({0, 1});

    struct Case {
        const char *what;
        const GEO_PointGrid *grid;
        int ku, kv;
        const UT_VectorF *tu, *tv;
    };
    const GEO_PointGrid empty;
    const Case cases[] = {
        {"order 1", &good, 1, 4, nullptr, nullptr},
        {"order 12", &good, 4, 12, nullptr, nullptr},
        {"ragged rows", &ragged, 4, 4, nullptr, nullptr},
        {"missing point", &holed, 4, 4, nullptr, nullptr},
        {"NaN position", &nan, 4, 4, nullptr, nullptr},
        {"empty grid", &empty, 4, 4, nullptr, nullptr},
        {"one column: order 1", &oneColumn, 4, 4, nullptr, nullptr},
        {"decreasing parameters", &good, 4, 4, &down, &fine},
        {"too few parameters", &good, 4, 4, &shortList, &fine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(interp(*s, *c.grid, c.ku, c.kv, 0, 0, c.tu, c.tv), GU_SURFACE_FIT_FAILED);
        EXPECT_EQ(d.numPoints(), before);
        EXPECT_EQ(s->getNumRows(), 4u);
        EXPECT_EQ(s->getNumCols(), 5u);
        EXPECT_EQ(s->getUBasis()->knots(), knots);
        EXPECT_EQ(gufit::dist3(s->getVertex(1, 1).getPos(), corner), 0.0f);
    }
    EXPECT_EQ(before - points, 4u * 5u + 4u);

    // An interruption at the first or a later poll answers 2 and changes
    // nothing either.
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(interruptAtPoll);
    for (int polls : {1, 2}) {
        pollsLeft() = polls;
        EXPECT_EQ(interp(*s, good, 3, 3, 0, 0, nullptr, nullptr, 0, 1, intr),
                  GU_SURFACE_FIT_INTERRUPTED);
        EXPECT_EQ(d.numPoints(), before);
        EXPECT_EQ(s->getUOrder(), 4);
    }
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
}

TEST(GU_NURBSurfaceInterpTest, InterruptIsPolledOncePerColumnAndOncePerRow)
{
    // A 4 x 5 grid polls 5 times in the column pass and 4 times in the row
    // pass: an interruption at poll 9 stops it, one at poll 10 comes too late.
    GU_Detail d;
    GEO_PointGrid g = wavyGrid(d, 4, 5, 5);
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(interruptAtPoll);
    for (int polls : {2, 6, 9}) {
        SCOPED_TRACE(polls);
        pollsLeft() = polls;
        EXPECT_EQ(interp(*newSurface(d), g, 4, 4, 0, 0, nullptr, nullptr, 0, 1, intr),
                  GU_SURFACE_FIT_INTERRUPTED);
    }
    pollsLeft() = 10;
    EXPECT_EQ(interp(*newSurface(d), g, 4, 4, 0, 0, nullptr, nullptr, 0, 1, intr),
              GU_SURFACE_FIT_DONE);
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
}
