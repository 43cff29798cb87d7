// Curve/patch crossings from the patch's implicit form: the form itself
// against numpy's SVD and sympy's Dixon resultant
// (tests/gu/implicit_form_ref.py), and the implicit variant against the
// subdivision variant on the same spans and patches.
#include "gu/ray/GU_BezierHull.h"
#include "gu/ray/GU_RayInfo.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A bilinear patch on the given corners (0,0), (1,0), (0,1), (1,1).
void
bilinear(GU_PatchHull &h, const UT_Vector3 c[4])
{
    h.setPatch(2, 2, 0, 1, 0, 1, 0);
    h.point(0, 0) = UT_Vector4(c[0].x(), c[0].y(), c[0].z(), 1);
    h.point(0, 1) = UT_Vector4(c[1].x(), c[1].y(), c[1].z(), 1);
    h.point(1, 0) = UT_Vector4(c[2].x(), c[2].y(), c[2].z(), 1);
    h.point(1, 1) = UT_Vector4(c[3].x(), c[3].y(), c[3].z(), 1);
    h.computeBounds();
}

// A bicubic patch over the unit square with the given heights.
void
heightPatch(GU_PatchHull &h, const float z[4][4])
{
    h.setPatch(4, 4, 0, 1, 0, 1, 0);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            h.point(r, c) = UT_Vector4(c / 3.0f, r / 3.0f, z[r][c], 1);
    h.computeBounds();
}

const float theWavy[4][4] = {
    {0.0f, 0.2f, -0.1f, 0.1f},
    {0.1f, 0.3f, 0.2f, -0.1f},
    {-0.1f, 0.25f, 0.3f, 0.1f},
    {0.0f, -0.1f, 0.2f, 0.1f},
};

// A polynomial span of the given degree along the segment a..b (evenly
// spaced control points), over the curve parameters [t0, t0 + length].
void
segment(GU_CurveHull &c, const UT_Vector3 &a, const UT_Vector3 &b, int degree, float t0 = 0,
        float length = 1)
{
    c.setSize(degree + 1, t0, length, 0);
    for (int k = 0; k <= degree; k++) {
        UT_Vector3 p = a + (b - a) * (float(k) / float(degree));
        c.cvs[size_t(k)] = UT_Vector4(p.x(), p.y(), p.z(), 1);
    }
    c.computeBounds();
}

struct Hit {
    float t, u, v;
};

std::vector<Hit>
hitsOf(GU_CurveHull curve, GU_PatchHull &patch, int implicit, float tol, int mode = GU_FIND_ALL,
       float tmin = -1e18f, float tmax = 1e18f)
{
    GU_RayInfo info;
    info.init(tmax, tmin, mode, tol);
    info.myHitTol = 1e-3f;
    if (implicit)
        curve.intersectPatchImplicit(patch, info);
    else
        curve.intersectPatch(patch, info, 4);
    std::vector<Hit> out;
    if (mode != GU_FIND_ALL) {
        if (info.myHasHit)
            out.push_back({info.myT, info.myU, info.myV});
        return out;
    }
    if (const std::vector<GU_RayHit> *l = info.hitList())
        for (const GU_RayHit &h : *l)
            out.push_back({h.t, h.u, h.v});
    std::sort(out.begin(), out.end(), [](const Hit &a, const Hit &b) { return a.t < b.t; });
    // Neighbouring leaves of the subdivision may both report a crossing.
    std::vector<Hit> merged;
    for (const Hit &h : out)
        if (merged.empty() || h.t - merged.back().t > 1e-3f)
            merged.push_back(h);
    return merged;
}

} // namespace

TEST(GU_CurveSurfImplicitTest, FormIsSingularWhereSvdAndDixonSayOnTheBilinearPatch)
{
    struct Case {
        const char *name;
        UT_Vector3 corners[4];
        int fullRank, size, degree;
    } cases[] = {
        {"saddle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1.2f, 1}}, 1, 2, 2},
        {"tilted", {{0, 0, 0.2f}, {1, 0, -0.4f}, {0, 1, 0.5f}, {1, 1.2f, 1.3f}}, 1, 2, 2},
        {"plane", {{0, 0, 0}, {1, 0, 0.5f}, {0, 1, 0.25f}, {1, 1, 0.75f}}, 0, 1, 1},
    };
    std::ostringstream rec;
    rec.precision(9);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_PatchHull h;
        bilinear(h, c.corners);
        ASSERT_EQ(h.computeImplicit(), 1);
        EXPECT_EQ(h.fullRank, c.fullRank);
        const int r = h.implicitMatrix(0)->rows();
        ASSERT_EQ(r, c.size);
        rec << "case " << c.name << " " << r << "\ncorners";
        for (const UT_Vector3 &p : c.corners)
            rec << " " << p.x() << " " << p.y() << " " << p.z();
        rec << "\n";
        for (int k = 0; k < 4; k++) {
            rec << "matrix " << k;
            for (int i = 1; i <= r; i++)
                for (int j = 1; j <= r; j++)
                    rec << " " << (*h.implicitMatrix(k))(i, j);
            rec << "\n";
        }
        for (float s : {0.1f, 0.5f, 0.9f})
            for (float t : {0.2f, 0.7f}) {
                UT_Vector3 p;
                h.evaluate(s, t, p);
                rec << "on " << p.x() << " " << p.y() << " " << p.z() << "\n";
                rec << "off " << p.x() << " " << p.y() << " " << p.z() + 0.3f << "\n";
            }
    }
    kvtest::ScratchDir scratch;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), rec.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/implicit_form_ref.py' '" +
                                     scratch.file("in.txt") + "'",
                                 &out),
              0)
        << out;
    std::map<std::string, std::vector<double>> got;
    std::istringstream lines(out);
    std::string name;
    double onmax, offmin, fit, degree;
    while (lines >> name >> onmax >> offmin >> fit >> degree)
        got[name] = {onmax, offmin, fit, degree};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(got.count(c.name), 1u) << out;
        const std::vector<double> &g = got[c.name];
        EXPECT_LT(g[0], 1e-5);  // singular on the patch
        EXPECT_GT(g[1], 1e-3);  // regular off it
        EXPECT_LT(g[2], 1e-3);  // det is a multiple of the Dixon resultant
        EXPECT_EQ(int(g[3]), c.degree);
    }
}

// Each implicit hit is checked to lie on both the span and the patch
// within the tolerance: the root of the single-precision pencil lies only
// near its crossing, so the variant brings the pair together by Newton
// steps before measuring it. Measured at the raw root, the boundary points
// of a plane cutting a sphere land 1.15 tolerances off the other surface.
TEST(GU_CurveSurfImplicitTest, BothVariantsFindTheSameCrossings)
{
    const float tol = 1e-4f;
    GU_PatchHull flat, wavy, saddle;
    const UT_Vector3 flatCorners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const UT_Vector3 saddleCorners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1.2f, 1}};
    bilinear(flat, flatCorners);
    bilinear(saddle, saddleCorners);
    heightPatch(wavy, theWavy);
    struct Case {
        const char *name;
        GU_PatchHull *patch;
        UT_Vector3 a, b;
        int degree;
        size_t hits;
    } cases[] = {
        {"right angle through flat", &flat, {0.3f, 0.6f, -1}, {0.3f, 0.6f, 1}, 1, 1},
        {"slanted through saddle", &saddle, {0.2f, 0.1f, -1}, {0.7f, 0.9f, 2}, 1, 1},
        {"cubic span through wavy", &wavy, {0.1f, 0.2f, -1}, {0.8f, 0.7f, 1}, 3, 1},
        {"along wavy, grazing", &wavy, {0, 0.5f, 0.12f}, {1, 0.5f, 0.12f}, 2, 2},
        {"beside flat", &flat, {2, 2, -1}, {2, 2, 1}, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_CurveHull curve;
        segment(curve, c.a, c.b, c.degree);
        std::vector<Hit> sub = hitsOf(curve, *c.patch, 0, tol);
        std::vector<Hit> imp = hitsOf(curve, *c.patch, 1, tol);
        EXPECT_EQ(sub.size(), c.hits);
        ASSERT_EQ(imp.size(), sub.size());
        for (size_t i = 0; i < imp.size(); i++) {
            EXPECT_NEAR(imp[i].t, sub[i].t, 1e-3f);
            EXPECT_NEAR(imp[i].u, sub[i].u, 1e-3f);
            EXPECT_NEAR(imp[i].v, sub[i].v, 1e-3f);
            UT_Vector3 P, Q, d1, d2;
            curve.evaluate(imp[i].t, P, d1, d2);
            c.patch->evaluate(imp[i].u, imp[i].v, Q);
            EXPECT_LT((P - Q).length(), tol);
        }
    }
    // The right-angle crossing lies at the patch point under the segment.
    GU_CurveHull down;
    segment(down, {0.3f, 0.6f, -1}, {0.3f, 0.6f, 1}, 1);
    std::vector<Hit> one = hitsOf(down, flat, 1, tol);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].t, 0.5f, 1e-4f);
    EXPECT_NEAR(one[0].u, 0.3f, 1e-4f);
    EXPECT_NEAR(one[0].v, 0.6f, 1e-4f);
}

TEST(GU_CurveSurfImplicitTest, WindowModesAndHighDegreesFallBack)
{
    const float tol = 1e-4f;
    GU_PatchHull wavy;
    heightPatch(wavy, theWavy);
    GU_CurveHull along;
    segment(along, {0, 0.5f, 0.12f}, {1, 0.5f, 0.12f}, 2, 10, 2);
    std::vector<Hit> all = hitsOf(along, wavy, 1, tol);
    ASSERT_EQ(all.size(), 2u);
    // Curve parameters run over [10, 12].
    EXPECT_GT(all[0].t, 10);
    EXPECT_LT(all[1].t, 12);
    struct Case {
        const char *name;
        int mode;
        float tmin, tmax;
        int expect; // index into all, -1 for none
    } cases[] = {
        {"nearest", GU_FIND_NEAREST, -1e18f, 1e18f, 0},
        {"farthest", GU_FIND_FARTHEST, -1e18f, 1e18f, 1},
        {"window past the first", GU_FIND_NEAREST, all[0].t + 0.01f, 1e18f, 1},
        {"window before both", GU_FIND_ALL, -1e18f, all[0].t - 0.01f, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Hit> h = hitsOf(along, wavy, 1, tol, c.mode, c.tmin, c.tmax);
        if (c.expect < 0) {
            EXPECT_TRUE(h.empty());
            continue;
        }
        ASSERT_EQ(h.size(), 1u);
        EXPECT_NEAR(h[0].t, all[size_t(c.expect)].t, 1e-3f);
    }
    // A span of degree 11 has no row in the binomial table: the
    // subdivision answers, with the same crossing.
    GU_CurveHull high;
    segment(high, {0.3f, 0.6f, -1}, {0.3f, 0.6f, 1}, 11);
    std::vector<Hit> h = hitsOf(high, wavy, 1, tol);
    std::vector<Hit> s = hitsOf(high, wavy, 0, tol);
    ASSERT_EQ(h.size(), 1u);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(h[0].t, s[0].t, 1e-4f);
}

TEST(GU_CurveSurfImplicitTest, SolveOnCurveFindsTheRootNearestItsStart)
{
    GU_PatchHull wavy, flat;
    heightPatch(wavy, theWavy);
    const UT_Vector3 flatCorners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    bilinear(flat, flatCorners);
    // Along the wavy patch the line meets it twice; each start finds the
    // crossing on its side, as the subdivision places it.
    GU_CurveHull along;
    segment(along, {0, 0.5f, 0.12f}, {1, 0.5f, 0.12f}, 2);
    std::vector<Hit> both = hitsOf(along, wavy, 0, 1e-4f);
    ASSERT_EQ(both.size(), 2u);
    struct Case {
        const char *name;
        GU_PatchHull *patch;
        float start;
        float want;
    } cases[] = {
        {"first from below", &wavy, 0.05f, both[0].t},
        {"second from above", &wavy, 0.95f, both[1].t},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float tau = c.start, sA = 0, tA = 0;
        ASSERT_EQ(c.patch->solveOnCurve(along, &tau, &sA, &tA, 1e-4f, 100), 0);
        // The float pencil places the root to about 1e-2 near the end of
        // the span (the corrector polishes it by Newton steps).
        EXPECT_NEAR(tau, c.want, 2e-2f);
        if (sA >= 0) {
            UT_Vector3 P, Q, d1, d2;
            along.evaluate(tau, P, d1, d2);
            c.patch->evaluate(sA, tA, Q);
            EXPECT_LT((P - Q).length(), 1e-2f);
        }
    }
    // A bilinear patch never gives its parameters off the eigenvector; a
    // start outside (0, 1) is refused.
    GU_CurveHull down;
    segment(down, {0.3f, 0.6f, -1}, {0.3f, 0.6f, 1}, 1);
    float tau = 0.4f, sA = 0, tA = 0;
    ASSERT_EQ(flat.solveOnCurve(down, &tau, &sA, &tA, 1e-4f, 100), 0);
    EXPECT_NEAR(tau, 0.5f, 1e-4f);
    EXPECT_EQ(sA, -1);
    EXPECT_EQ(tA, -1);
    tau = 1;
    EXPECT_EQ(flat.solveOnCurve(down, &tau, &sA, &tA, 1e-4f, 100), -4);
}

// The subdivision variant's leaf finds the closest pair of span and patch:
// a crossing just past the query's window is reported at the window's end
// with the distance measured there, and a span that passes beside the
// patch within the tolerance is a hit too.
TEST(GU_CurveSurfImplicitTest, SubdivisionMeasuresClosestPairsWithinTheWindow)
{
    GU_PatchHull flat;
    const UT_Vector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    bilinear(flat, corners);
    const float tol = 0.05f;
    // Straight down through (0.5, 0.5, 0) over curve parameters [0, 1]: the
    // crossing is at t = 0.5; with tmax 0.49 the curve point is
    // (0.5, 0.5, -0.02), 0.02 from the patch.
    GU_CurveHull down;
    segment(down, {0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, 1);
    GU_RayInfo info;
    info.init(0.49f, -1e18f, GU_FIND_ALL, tol);
    info.myHitTol = 1e-3f;
    down.intersectPatch(flat, info, 4);
    ASSERT_NE(info.hitList(), nullptr);
    ASSERT_FALSE(info.hitList()->empty());
    const GU_RayHit &h = info.hitList()->front();
    EXPECT_NEAR(h.t, 0.49f, 1e-5f);
    EXPECT_NEAR(h.u, 0.5f, 1e-4f);
    EXPECT_NEAR(h.v, 0.5f, 1e-4f);
    EXPECT_NEAR(h.d, 0.02f * 0.02f, 1e-6f);
    // Beyond 0.05 of the crossing the window's end is too far.
    std::vector<Hit> none = hitsOf(down, flat, 0, tol, GU_FIND_ALL, -1e18f, 0.44f);
    EXPECT_TRUE(none.empty());

    // A slanted span that crosses z = 0 at x = 1.02, beside the patch's
    // edge x = 1: it passes within 0.02 of the edge, inside the tolerance,
    // and is reported on the edge near its closest approach (t = 0.495).
    GU_CurveHull beside;
    segment(beside, {0.02f, 0.5f, -1}, {2.02f, 0.5f, 1}, 1);
    std::vector<Hit> near = hitsOf(beside, flat, 0, tol);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_NEAR(near[0].t, 0.495f, 0.01f);
    EXPECT_NEAR(near[0].u, 1.0f, 1e-4f);
    EXPECT_NEAR(near[0].v, 0.5f, 1e-4f);

    // The span and the patch are examined only where their boxes meet: a
    // level span 0.02 above the patch, within the tolerance but with a box
    // (0.001 of slack) clear of the patch's, is no hit. Once its box
    // reaches the patch's, the halves' boxes grown by the tolerance keep
    // it in, and it is.
    GU_CurveHull above;
    segment(above, {0.2f, 0.5f, 0.02f}, {0.8f, 0.5f, 0.02f}, 1);
    EXPECT_TRUE(hitsOf(above, flat, 0, tol).empty());
    above.box.lo[2] = -0.001f;
    EXPECT_FALSE(hitsOf(above, flat, 0, tol).empty());
}

namespace {

// The eigenvalue lines ("t:re + imi.  [t/s: re]") of the diagnostic
// solver's report: the real parts of the lines it marks real.
std::vector<double>
reportedReal(const std::string &report, int *lines)
{
    std::vector<double> out;
    *lines = 0;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("t:", 0) != 0)
            continue;
        (*lines)++;
        const size_t at = line.find("t/s: ");
        if (at != std::string::npos)
            out.push_back(std::strtod(line.c_str() + at + 5, nullptr));
    }
    return out;
}

} // namespace

// The diagnostic solver lists every eigenvalue of the span's companion
// pencil (checked against scipy's generalised eigenvalues of the same
// pencil, tests/gu/march_ref.py), then iterates from the start to the
// crossing nearest it; an iteration cut short, a start at an eigenvalue
// and a patch without an implicit form are reported as such.
TEST(GU_CurveSurfImplicitTest, VerboseSolveListsThePencilsEigenvaluesAndIterates)
{
    GU_PatchHull wavy;
    heightPatch(wavy, theWavy);
    ASSERT_EQ(wavy.computeImplicit(), 1);
    GU_CurveHull along;
    segment(along, {0, 0.5f, 0.12f}, {1, 0.5f, 0.12f}, 2);
    const std::vector<Hit> both = hitsOf(along, wavy, 0, 1e-4f);
    ASSERT_EQ(both.size(), 2u);

    const int N = wavy.implicitMatrix(0)->rows(), d = along.degree();
    const float start = 0.05f;
    std::ostringstream rec;
    rec.precision(9);
    rec << "pencil 0 " << N << " " << d << " " << start;
    for (const UT_Vector4 &c : along.cvs)
        rec << " " << c.x() << " " << c.y() << " " << c.z() << " " << c.w();
    for (int k = 0; k < 4; k++)
        for (int i = 1; i <= N; i++)
            for (int j = 1; j <= N; j++)
                rec << " " << (*wavy.implicitMatrix(k))(i, j);
    rec << "\n";
    const auto refs = kvtest::runReference("tests/gu/march_ref.py", rec.str());
    ASSERT_EQ(refs.count("pencil 0"), 1u);
    const std::vector<double> &row = refs.at("pencil 0");
    // The nearest eigenvalue, the count of real ones, then those.
    ASSERT_GE(row.size(), 2u);
    const double nearest = row[0];
    const std::vector<double> want(row.begin() + 2, row.end());
    ASSERT_EQ(want.size(), size_t(row[1]));
    ASSERT_GE(want.size(), 2u);

    float tau = start;
    testing::internal::CaptureStderr();
    const int r = wavy.solveOnCurveVerbose(along, &tau, 1e-4f, 100);
    const std::string report = testing::internal::GetCapturedStderr();
    ASSERT_EQ(r, 0) << report;
    int lines = 0;
    const std::vector<double> got = reportedReal(report, &lines);
    EXPECT_EQ(lines, N * d);
    // Every real eigenvalue of the crossings' range is listed.
    for (double w : want) {
        if (!(w > -0.5 && w < 50))
            continue;
        double best = 1e30;
        for (double g : got)
            best = std::min(best, std::fabs(g - w));
        EXPECT_LT(best, 1e-2 * std::max(1.0, std::fabs(w))) << w;
    }
    EXPECT_NE(report.find("iterations: "), std::string::npos) << report;
    EXPECT_NEAR(tau, nearest / (1 + nearest), 1e-3);
    EXPECT_NEAR(tau, both[0].t, 2e-2f);

    // One pass cannot show two estimates agreeing.
    tau = start;
    testing::internal::CaptureStderr();
    EXPECT_EQ(wavy.solveOnCurveVerbose(along, &tau, 1e-4f, 1), -4);
    const std::string cut = testing::internal::GetCapturedStderr();
    EXPECT_NE(cut.find("Convergence failed, 1 iterations"), std::string::npos) << cut;
    EXPECT_EQ(tau, start);

    // A span that starts on the patch makes the shifted pencil at tau = 0
    // singular: tau stays.
    UT_Vector3 on;
    wavy.evaluate(0.4f, 0.6f, on);
    GU_CurveHull down;
    segment(down, on, on + UT_Vector3(0.1f, 0.05f, 0.8f), 2);
    tau = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(wavy.solveOnCurveVerbose(down, &tau, 1e-4f, 100), 0);
    const std::string singular = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tau, 0);
    EXPECT_EQ(singular.find("iterations: "), std::string::npos) << singular;

    // No implicit form (degree 11), no pencil.
    GU_PatchHull high;
    high.setPatch(12, 2, 0, 1, 0, 1, 0);
    for (int r2 = 0; r2 < 2; r2++)
        for (int c = 0; c < 12; c++)
            high.point(r2, c) = UT_Vector4(float(c) / 11, float(r2), 0, 1);
    high.computeBounds();
    tau = 0.5f;
    EXPECT_EQ(high.solveOnCurveVerbose(along, &tau, 1e-4f, 100), -4);
    EXPECT_EQ(tau, 0.5f);
}

// The implicit variant offers a root whose pair, once brought together,
// lies within the tolerance as a crossing; any other root with the point
// of the patch nearest it when that lies within 4 tolerances, with that
// search's parameters and distance: a near miss the subdivision variant
// (closest pairs within one tolerance) does not report.
TEST(GU_CurveSurfImplicitTest, ImplicitVariantOffersNearMissesWithinFourTolerances)
{
    GU_PatchHull flat, wavy;
    const UT_Vector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    bilinear(flat, corners);
    heightPatch(wavy, theWavy);
    const float tol = 0.05f;
    struct Case {
        const char *name;
        GU_PatchHull *patch;
        UT_Vector3 a, b;
        int degree;
        size_t hits; // 0 or 1
        // The hit, worked by hand: the span meets z = 0 at t, the patch
        // point nearest there is (u, v), d its squared distance.
        float t, u, v, d;
        size_t subdivisionHits;
    } cases[] = {
        // Crosses z = 0 at x = 1.1, t = 0.5: 0.1 beyond the edge x = 1
        // (d = 0.01, within 4 tolerances); its closest approach to the
        // patch is 0.1 / sqrt(2) > 0.05, so the subdivision finds none.
        {"near miss beside the edge", &flat, {0.1f, 0.5f, -1}, {2.1f, 0.5f, 1}, 1, 1, 0.5f, 1,
         0.5f, 0.01f, 0},
        // 0.25 beyond the edge, past 4 tolerances (0.2): dropped.
        {"past four tolerances", &flat, {0.25f, 0.5f, -1}, {2.25f, 0.5f, 1}, 1, 0, 0, 0, 0, 0,
         0},
        // Straight down through (0.3, 0.6): a crossing, at distance 0.
        {"crossing", &flat, {0.3f, 0.6f, -1}, {0.3f, 0.6f, 1}, 1, 1, 0.5f, 0.3f, 0.6f, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_CurveHull curve;
        segment(curve, c.a, c.b, c.degree);
        GU_RayInfo info;
        info.init(1e18f, -1e18f, GU_FIND_ALL, tol);
        info.myHitTol = 1e-3f;
        GU_CurveHull work = curve;
        work.intersectPatchImplicit(*c.patch, info);
        const std::vector<GU_RayHit> none;
        const std::vector<GU_RayHit> &hits = info.hitList() ? *info.hitList() : none;
        ASSERT_EQ(hits.size(), c.hits);
        if (c.hits) {
            EXPECT_NEAR(hits[0].t, c.t, 1e-4f);
            EXPECT_NEAR(hits[0].u, c.u, 1e-4f);
            EXPECT_NEAR(hits[0].v, c.v, 1e-4f);
            EXPECT_NEAR(hits[0].d, c.d, 1e-6f);
        }
        EXPECT_EQ(hitsOf(curve, *c.patch, 0, tol).size(), c.subdivisionHits);
    }

    // A crossing of the wavy patch, whose pair comes off the eigenvector,
    // is offered where the span and the patch meet: the pair is brought
    // together by Newton steps first, since the float pencil's root and
    // eigenvector give it only to a few digits.
    GU_CurveHull through;
    segment(through, {0.1f, 0.2f, -1}, {0.8f, 0.7f, 1}, 3);
    GU_RayInfo info;
    info.init(1e18f, -1e18f, GU_FIND_ALL, 1e-4f);
    info.myHitTol = 1e-3f;
    GU_CurveHull work = through;
    work.intersectPatchImplicit(wavy, info);
    ASSERT_NE(info.hitList(), nullptr);
    ASSERT_EQ(info.hitList()->size(), 1u);
    const GU_RayHit &h = info.hitList()->front();
    UT_Vector3 P, Q, d1, d2;
    through.evaluate(h.t, P, d1, d2);
    wavy.evaluate(h.u, h.v, Q);
    EXPECT_LT((P - Q).length(), 1e-4f);
    EXPECT_LT(h.d, 1e-8f);
}

namespace {

// Counts the nodes of a patch's quadtree and those that hold no points.
void
countNodes(const GU_PatchHull &h, int &nodes, int &bare)
{
    nodes++;
    if (h.points.empty())
        bare++;
    for (const auto &c : h.children)
        if (c)
            countNodes(*c, nodes, bare);
}

} // namespace

// The subdivision variant grows the patch's quadtree and leaves it attached
// for later queries with every node's control points in place: a node it
// splits keeps its points, so a later search that reaches the node can
// still solve against it.
TEST(GU_CurveSurfImplicitTest, SubdivisionKeepsTheQuadtreesControlPoints)
{
    GU_PatchHull wavy;
    heightPatch(wavy, theWavy);
    GU_CurveHull through;
    segment(through, {0.1f, 0.2f, -1}, {0.8f, 0.7f, 1}, 3);
    ASSERT_EQ(hitsOf(through, wavy, 0, 1e-3f).size(), 1u);
    int nodes = 0, bare = 0;
    countNodes(wavy, nodes, bare);
    // The span's box spans the patch, so the tree grows below the root.
    EXPECT_GT(nodes, 5);
    EXPECT_EQ(bare, 0);
    // A second query through the same tree finds the same crossing.
    EXPECT_EQ(hitsOf(through, wavy, 0, 1e-3f).size(), 1u);
}

// The leaf solve's residual F = (Ss·d, St·d, C'·d), d = S(s, t) - C(x1),
// from the span's and patch's own evaluations, and its Jacobian against
// central differences of F.
TEST(GU_CurveSurfImplicitTest, LeafResidualAndItsJacobian)
{
    GU_PatchHull wavy;
    heightPatch(wavy, theWavy);
    GU_CurveHull arc;
    arc.setSize(4, 0, 1, 0);
    arc.cvs[0] = UT_Vector4(0.1f, 0.2f, -1, 1);
    arc.cvs[1] = UT_Vector4(0.6f, 0.1f, 0.4f, 1);
    arc.cvs[2] = UT_Vector4(0.3f, 0.9f, 0.2f, 1);
    arc.cvs[3] = UT_Vector4(0.8f, 0.7f, 1, 1);
    arc.computeBounds();
    GU_CurvePatchContext ctx{&arc, &wavy};
    auto residual = [&](double a, double b, double c, double F[3]) {
        UT_Vector3 C, Cd, Cdd, S, Ss, St, Sst, Sss, Stt;
        arc.evaluate(float(a), C, Cd, Cdd);
        wavy.evaluatePartials(float(b), float(c), S, Ss, St, Sst, Sss, Stt);
        const UT_Vector3 d = S - C;
        F[0] = dot(Ss, d);
        F[1] = dot(St, d);
        F[2] = dot(Cd, d);
    };
    const double points[][3] = {{0.3, 0.4, 0.6}, {0.7, 0.2, 0.5}, {0.5, 0.8, 0.3}};
    for (const auto &p : points) {
        SCOPED_TRACE(p[0]);
        UT_VectorF x(1, 3), F(1, 3);
        UT_MatrixF J(1, 3, 1, 3);
        for (int i = 0; i < 3; i++)
            x(i + 1) = float(p[i]);
        EXPECT_EQ(GUcurvePatchResidual(x, F, J, &ctx), 1);
        double want[3];
        residual(p[0], p[1], p[2], want);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(F(i + 1), want[i], 1e-5);
        const double h = 1e-3;
        for (int j = 0; j < 3; j++) {
            double lo[3] = {p[0], p[1], p[2]}, hi[3] = {p[0], p[1], p[2]};
            lo[j] -= h;
            hi[j] += h;
            double Flo[3], Fhi[3];
            residual(lo[0], lo[1], lo[2], Flo);
            residual(hi[0], hi[1], hi[2], Fhi);
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR(J(i + 1, j + 1), (Fhi[i] - Flo[i]) / (2 * h), 2e-3)
                    << "row " << i + 1 << " column " << j + 1;
        }
    }
}
