#include "GeoTestDetail.h"

#include "geo/GEO_PrimNURBMesh.h"
#include "math/UT_BoundingBox.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

namespace {

const char *theRef = "tests/geo/data/nurbs_surface_reference.txt";

struct SurfSpec {
    int uOrder = 4, vOrder = 4;
    int rows = 4, cols = 4;
    std::vector<float> uKnots, vKnots;
    int wrapU = 0, wrapV = 0;
    int uEnd = 1, vEnd = 1;
};

GEO_PrimNURBMesh *makeSurface(TestDetail &d, const SurfSpec &s,
                              const std::function<UT_Vector4(int, int)> &pos)
{
    auto *m = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    m->setSize(s.rows, s.cols);
    for (int r = 0; r < s.rows; r++)
        for (int c = 0; c < s.cols; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(pos(r, c));
            (*m)(unsigned(r), unsigned(c)).setPt(p);
        }
    if (s.wrapU)
        m->GEO_Hull::wrapU();
    if (s.wrapV)
        m->GEO_Hull::wrapV();
    m->setUBasis(new GB_NURBBasis(s.uKnots.data(), int(s.uKnots.size()), s.uOrder,
                                  short(s.uEnd)));
    m->setVBasis(new GB_NURBBasis(s.vKnots.data(), int(s.vKnots.size()), s.vOrder,
                                  short(s.vEnd)));
    m->checkRational(1);
    return m;
}

// The knots 0, 1, ..., count - 1.
std::vector<float> uniformKnots(int count)
{
    std::vector<float> k;
    for (int i = 0; i < count; i++)
        k.push_back(float(i));
    return k;
}

// A bilinear strip of two rows and three columns over U in [0, 2].
SurfSpec bilinearStrip()
{
    SurfSpec s;
    s.uOrder = 2;
    s.vOrder = 2;
    s.rows = 2;
    s.cols = 3;
    s.uKnots = {0, 0, 1, 2, 2};
    s.vKnots = {0, 0, 1, 1};
    return s;
}

// A strip of two rows, cubic in U over cols columns with the given knots
// and end condition, linear in V.
SurfSpec cubicStrip(int cols, std::vector<float> uKnots, int uEnd = 1)
{
    SurfSpec s;
    s.rows = 2;
    s.cols = cols;
    s.vOrder = 2;
    s.uKnots = std::move(uKnots);
    s.uEnd = uEnd;
    s.vKnots = clampedKnots(2, 2);
    return s;
}

// A bilinear strip of two rows one unit apart, its columns at x = xs,
// over the given U knots and V knots {0, 0, 1, 1}.
GEO_PrimNURBMesh *linearStrip(TestDetail &d, std::vector<float> uKnots, std::vector<float> xs,
                              std::vector<float> ys = {0, 1})
{
    SurfSpec s;
    s.uOrder = s.vOrder = 2;
    s.rows = int(ys.size());
    s.cols = int(xs.size());
    s.uKnots = std::move(uKnots);
    s.vKnots = clampedKnots(s.rows, 2);
    return makeSurface(d, s, [&](int r, int c) {
        return UT_Vector4(xs[size_t(c)], ys[size_t(r)], 0, 1);
    });
}

// A plane over x in [0, lx], y in [0, ly] (U along +x, V along +y).
GEO_PrimNURBMesh *plane(TestDetail &d, int rows, int cols, int order, float lx, float ly)
{
    SurfSpec s;
    s.uOrder = s.vOrder = order;
    s.rows = rows;
    s.cols = cols;
    s.uKnots = clampedKnots(cols, order);
    s.vKnots = clampedKnots(rows, order);
    return makeSurface(d, s, [&](int r, int c) {
        return UT_Vector4(lx * float(c) / float(cols - 1), ly * float(r) / float(rows - 1), 0, 1);
    });
}

struct RefSurface {
    SurfSpec spec;
    int rational = 0;
    std::vector<double> pts;
};

std::map<int, RefSurface> loadRefSurfaces()
{
    std::map<int, RefSurface> out;
    for (const auto &r : kvtest::loadTaggedRecords(theRef, "surf")) {
        RefSurface &s = out[int(r[0])];
        s.spec.uOrder = int(r[1]);
        s.spec.vOrder = int(r[2]);
        s.spec.rows = int(r[3]);
        s.spec.cols = int(r[4]);
        s.rational = int(r[5]);
        s.spec.wrapU = int(r[6]);
        s.spec.wrapV = int(r[7]);
        s.spec.uEnd = !s.spec.wrapU;
        s.spec.vEnd = !s.spec.wrapV;
    }
    for (const auto &r : kvtest::loadTaggedRecords(theRef, "uknots"))
        out[int(r[0])].spec.uKnots.assign(r.begin() + 1, r.end());
    for (const auto &r : kvtest::loadTaggedRecords(theRef, "vknots"))
        out[int(r[0])].spec.vKnots.assign(r.begin() + 1, r.end());
    for (const auto &r : kvtest::loadTaggedRecords(theRef, "pts"))
        out[int(r[0])].pts.assign(r.begin() + 1, r.end());
    return out;
}

GEO_PrimNURBMesh *buildRef(TestDetail &d, const RefSurface &s)
{
    return makeSurface(d, s.spec, [&](int r, int c) {
        size_t i = size_t(r * s.spec.cols + c) * 4;
        return UT_Vector4(float(s.pts[i]), float(s.pts[i + 1]), float(s.pts[i + 2]),
                          float(s.pts[i + 3]));
    });
}

std::vector<UT_Vector4> positions(const GEO_Hull &h)
{
    std::vector<UT_Vector4> out;
    for (unsigned r = 0; r < h.getNumRows(); r++)
        for (unsigned c = 0; c < h.getNumCols(); c++)
            out.push_back(h(r, c).getPos());
    return out;
}

void expectNear4(const UT_Vector4 &a, const UT_Vector4 &b, float tol)
{
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.z(), b.z(), tol);
}

// -- Evaluation against the independent reference ---------------------------------------

TEST(GEO_PrimNURBMeshTest, EvaluationMatchesReference)
{
    auto surfaces = loadRefSurfaces();
    ASSERT_EQ(surfaces.size(), 4u);
    TestDetail d;
    std::map<int, GEO_PrimNURBMesh *> built;
    for (auto &kv : surfaces) {
        built[kv.first] = buildRef(d, kv.second);
        ASSERT_EQ(built[kv.first]->isDegenerate(), 0) << kv.first;
        EXPECT_EQ(built[kv.first]->isRational(), kv.second.rational) << kv.first;
    }
    int checked = 0;
    for (const auto &r : kvtest::loadTaggedRecords(theRef, "eval")) {
        SCOPED_TRACE(::testing::Message() << "surface " << r[0] << " at " << r[1] << ", " << r[2]
                                          << " rates " << r[3] << ", " << r[4]);
        UT_Vector4 p;
        GEO_PrimNURBMesh *m = built[int(r[0])];
        ASSERT_EQ(m->evaluateSpline(float(r[1]), float(r[2]), p, int(r[3]), int(r[4])), 0);
        // The one-pass form gives the same point and first rates.
        if (r[3] + r[4] <= 1) {
            UT_Vector4 q, su, sv;
            ASSERT_EQ(m->evaluateFirstRates(float(r[1]), float(r[2]), q, su, sv), 0);
            const UT_Vector4 &same = r[3] == 1 ? su : (r[4] == 1 ? sv : q);
            expectNear4(same, p, 1e-5f * float(1 + std::fabs(p.x()) + std::fabs(p.y()) +
                                               std::fabs(p.z())));
        }
        double scale = 1 + std::fabs(r[5]) + std::fabs(r[6]) + std::fabs(r[7]);
        EXPECT_NEAR(p.x(), r[5], 2e-4 * scale);
        EXPECT_NEAR(p.y(), r[6], 2e-4 * scale);
        EXPECT_NEAR(p.z(), r[7], 2e-4 * scale);
        checked++;
    }
    EXPECT_GT(checked, 100);
}

// A parameter outside its domain (beyond the 1e-5 tolerance) gives the
// zero vector and answers -1, not 0: (0, 0, 0, 0) lies on no surface, and
// answering 0 would report it as a point taken. The normal and the unit
// square's fall-back to the control grid both act on that negative answer.
TEST(GEO_PrimNURBMeshTest, OutsideTheDomainFailsWithZero)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = plane(d, 4, 4, 4, 1, 1);
    struct Case {
        float u, v;
        int answer;
    } cases[] = {{-0.001f, 0.5f, -1}, {0.5f, 1.001f, -1}, {1.000005f, 0.5f, 0},
                 {-0.000005f, 0, 0}, {0.5f, 0.5f, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.u << ", " << c.v);
        UT_Vector4 p(9, 9, 9, 9);
        EXPECT_EQ(m->evaluateSpline(c.u, c.v, p), c.answer);
        if (c.answer < 0) {
            EXPECT_TRUE(p.x() == 0 && p.y() == 0 && p.z() == 0 && p.w() == 0);
        }
    }
    UT_Vector4 p;
    EXPECT_EQ(m->evaluateBreakpoint(1, 0, p), 0);
    // Past the breakpoints: refused, not wrapped onto an unrelated one.
    EXPECT_EQ(m->evaluateBreakpoint(2, 0, p), -1);
    EXPECT_EQ(m->evaluateBreakpoint(-1, 0, p), -1);
    // A grid that reaches past the domain answers -1: its samples there
    // would be (0, 0, 0, 0), and answering 0 for them would report zero
    // points, which lie on no surface, as samples taken. The samples before
    // the first outside one stay written.
    std::vector<UT_Vector4> grid(9, UT_Vector4(7, 7, 7, 7));
    EXPECT_EQ(m->evaluateMesh(0.5f, 1.5f, 3, 0, 1, 3, grid.data()), -1);
    UT_Vector4 first;
    ASSERT_EQ(m->evaluateSpline(0.5f, 0, first), 0);
    EXPECT_EQ(grid[0].x(), first.x());
}

// A query with one parameter outside its domain fails and leaves every
// output as it was, the valid direction's values and first index too.
TEST(GEO_PrimNURBMeshTest, BasisQueriesWriteNothingWhenEitherParameterIsOutside)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = plane(d, 5, 6, 3, 1, 1);
    const float W = GB_Basis::theMaxOrder;
    struct Case {
        float u, v;
    } cases[] = {{0.5f, 4.0f}, {-1.0f, 0.5f}, {7.0f, -2.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.u << ", " << c.v);
        std::vector<float> uv(size_t(W * W), 42), vv(size_t(W * W), 42);
        int firstRow = -7, firstCol = -7;
        EXPECT_EQ(m->computeBasis(c.u, c.v, uv.data(), vv.data(), firstRow, firstCol, 0, 0, -1,
                                  -1),
                  -1);
        EXPECT_EQ(m->computeBasisTables(c.u, c.v, uv.data(), vv.data(), firstRow, firstCol, 2,
                                        2, -1, -1),
                  -1);
        EXPECT_EQ(firstRow, -7);
        EXPECT_EQ(firstCol, -7);
        for (size_t i = 0; i < uv.size(); i++) {
            EXPECT_EQ(uv[i], 42);
            EXPECT_EQ(vv[i], 42);
        }
    }
    // Inside, the clamped quadratic functions (knots 0 0 0 1 2 3 4 4 4) at
    // u = 2.5 by the recurrence: 1/8, 6/8, 1/8 from column 2.
    float uv[GB_Basis::theMaxOrder], vv[GB_Basis::theMaxOrder];
    int firstRow = -1, firstCol = -1;
    ASSERT_EQ(m->computeBasis(2.5f, 0, uv, vv, firstRow, firstCol, 0, 0, -1, -1), 0);
    EXPECT_EQ(firstCol, 2);
    EXPECT_EQ(firstRow, 0);
    EXPECT_NEAR(uv[0], 0.125f, 1e-6f);
    EXPECT_NEAR(uv[1], 0.75f, 1e-6f);
    EXPECT_NEAR(uv[2], 0.125f, 1e-6f);
    EXPECT_NEAR(vv[0], 1, 1e-6f);
}

TEST(GEO_PrimNURBMeshTest, NormalCurvatureAndArcLength)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = plane(d, 4, 5, 4, 3, 2);
    UT_Vector3 n;
    EXPECT_EQ(m->evaluateSmoothNormal(0.7f, 0.3f, n), 0);
    EXPECT_NEAR(n.x(), 0, 1e-6);
    EXPECT_NEAR(n.y(), 0, 1e-6);
    EXPECT_NEAR(n.z(), -1, 1e-6);
    float u0, u1, v0, v1;
    m->getUDomain(u0, u1);
    m->getVDomain(v0, v1);
    EXPECT_NEAR(m->arcLength(u0, v0, u1, v0, 4), 3.0f, 1e-4);
    EXPECT_EQ(m->arcLength(0.5f, 0.5f, 0.500001f, 0.5f, 4), 0.0f);
    EXPECT_EQ(m->arcLength(1.0f, 0.5f, 0.5f, 0.5f, 4), -1.0f);
    EXPECT_EQ(m->arcLength(0, 0, u1 + 1, 0, 4), -1.0f);
    float k;
    EXPECT_EQ(m->gaussianCurvature(0.5f, 0.5f, k), 0);
    EXPECT_NEAR(k, 0, 1e-5);
    EXPECT_EQ(m->gaussianCurvature(-5, 0.5f, k), -1);

    // z = x^2 + y^2 over [-1, 1]^2 as a biquadratic patch: K = 4 at the
    // origin, independent of the parametrisation; weights all 2 keep it
    // non-rational after the check.
    SurfSpec s;
    s.uOrder = s.vOrder = 3;
    s.rows = s.cols = 3;
    s.uKnots = s.vKnots = {0, 0, 0, 1, 1, 1};
    const float b[3] = {1, -1, 1};
    GEO_PrimNURBMesh *q = makeSurface(d, s, [&](int r, int c) {
        return UT_Vector4(float(c) - 1, float(r) - 1, b[c] + b[r], 1);
    });
    EXPECT_EQ(q->gaussianCurvature(0.5f, 0.5f, k), 0);
    EXPECT_NEAR(k, 4.0f, 1e-4);
    // The same patch made rational with uniform weight scaling of one
    // row pair keeps its shape only when the weights are equal; a
    // degenerate point (all control points equal) answers FLT_MAX.
    GEO_PrimNURBMesh *flat = makeSurface(d, s, [](int, int) { return UT_Vector4(1, 2, 3, 1); });
    EXPECT_EQ(flat->gaussianCurvature(0.5f, 0.5f, k), 0);
    EXPECT_EQ(k, FLT_MAX);
    EXPECT_EQ(flat->evaluateSmoothNormal(0.5f, 0.5f, n), 0);
    EXPECT_EQ(n.x() * n.x() + n.y() * n.y() + n.z() * n.z(), 0.0f);
}

TEST(GEO_PrimNURBMeshTest, RationalSphereTangentsAndNormals)
{
    // A quarter of the unit circle swept around z as an exact rational
    // biquadratic patch: every point lies on the sphere, and the normal
    // (Sv x Su) is parallel to the position.
    TestDetail d;
    SurfSpec s;
    s.uOrder = s.vOrder = 3;
    s.rows = s.cols = 3;
    s.uKnots = s.vKnots = {0, 0, 0, 1, 1, 1};
    const float h = std::sqrt(0.5f);
    // Profile in (rho, z): (1, 0), (1, 1) w h, (0, 1); around z by (x, y).
    const float rho[3] = {1, 1, 0}, zz[3] = {0, 1, 1}, wp[3] = {1, h, 1};
    const float cx[3] = {1, 1, 0}, cy[3] = {0, 1, 1}, wc[3] = {1, h, 1};
    GEO_PrimNURBMesh *m = makeSurface(d, s, [&](int r, int c) {
        return UT_Vector4(rho[r] * cx[c], rho[r] * cy[c], zz[r], wp[r] * wc[c]);
    });
    ASSERT_TRUE(m->isRational());
    for (float u : {0.1f, 0.5f, 0.85f})
        for (float v : {0.2f, 0.5f, 0.7f}) {
            SCOPED_TRACE(::testing::Message() << u << ", " << v);
            UT_Vector4 p, su, sv;
            ASSERT_EQ(m->evaluateSpline(u, v, p), 0);
            EXPECT_NEAR(p.x() * p.x() + p.y() * p.y() + p.z() * p.z(), 1.0f, 1e-5);
            m->evaluateSpline(u, v, su, 1, 0);
            m->evaluateSpline(u, v, sv, 0, 1);
            EXPECT_NEAR(su.x() * p.x() + su.y() * p.y() + su.z() * p.z(), 0, 1e-4);
            EXPECT_NEAR(sv.x() * p.x() + sv.y() * p.y() + sv.z() * p.z(), 0, 1e-4);
            UT_Vector3 n;
            ASSERT_EQ(m->evaluateSmoothNormal(u, v, n), 0);
            float dot = n.x() * p.x() + n.y() * p.y() + n.z() * p.z();
            EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4);
            // The curvature comes from the Cartesian (quotient-rule)
            // rates: taken from the homogeneous points' rates it would
            // be 0.79 to 1.88 on this exact unit sphere, not 1.
            float k;
            ASSERT_EQ(m->gaussianCurvature(u, v, k), 0);
            EXPECT_NEAR(k, 1.0f, 2e-3);
        }
}

// The normal of a rational patch with unequal weights is Sv x Su of the
// surface's own first rates (quotient rule), normalised. Reference: numpy
// transcription of the rational Bernstein patch, tests/geo/rational_normal_ref.py
// (S = sum B w P / sum B w, Su and Sv by the quotient rule).
TEST(GEO_PrimNURBMeshTest, RationalNormalIsSvCrossSu)
{
    TestDetail d;
    SurfSpec s;
    s.uOrder = s.vOrder = 3;
    s.rows = s.cols = 3;
    s.uKnots = s.vKnots = {0, 0, 0, 1, 1, 1};
    const float w[3][3] = {{1.0f, 0.5f, 2.0f}, {1.5f, 3.0f, 0.7f}, {0.4f, 1.2f, 1.0f}};
    GEO_PrimNURBMesh *m = makeSurface(d, s, [&](int r, int c) {
        return UT_Vector4(r * 0.5f + c, float(r), (r - 1) * (c - 1) * 0.8f + 0.1f * c, w[r][c]);
    });
    ASSERT_TRUE(m->isRational());
    struct Case {
        float u, v;
        float n[3];
    };
    const Case cases[] = {
        {0.1f, 0.2f, {-0.1912347f, -0.4406547f, -0.8770705f}},
        {0.5f, 0.5f, {-0.0377254f, 0.1730870f, -0.9841838f}},
        {0.8f, 0.3f, {-0.1372911f, 0.5176985f, -0.8444758f}},
        {0.35f, 0.9f, {0.4953784f, -0.3677668f, -0.7869865f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.u << ", " << c.v);
        UT_Vector3 n;
        ASSERT_EQ(m->evaluateSmoothNormal(c.u, c.v, n), 0);
        EXPECT_NEAR(n.x(), c.n[0], 2e-5);
        EXPECT_NEAR(n.y(), c.n[1], 2e-5);
        EXPECT_NEAR(n.z(), c.n[2], 2e-5);
    }
    UT_Vector3 n;
    EXPECT_EQ(m->evaluateSmoothNormal(-3.0f, 0.5f, n), -1);
}

// Mixed rates of change of a rational biquadratic patch with unequal
// weights against the symbolic derivatives of (sum N w P) / (sum N w) on
// all four components (sympy, tests/geo/data/rational_rates_ref.py), and
// the rational basis weights and an arc length on the same patch.
TEST(GEO_PrimNURBMeshTest, RationalRatesMatchSymbolicDerivatives)
{
    TestDetail d;
    SurfSpec s;
    s.uOrder = s.vOrder = 3;
    s.rows = s.cols = 3;
    s.uKnots = s.vKnots = {0, 0, 0, 1, 1, 1};
    const float w[3][3] = {{1, 2, 0.5f}, {1.5f, 1, 3}, {0.7f, 1.2f, 2}};
    GEO_PrimNURBMesh *m = makeSurface(d, s, [&](int r, int c) {
        return UT_Vector4(float(c) + 0.1f * float(r), float(r) + 0.2f * float(c * c),
                          0.3f * float(r * c), w[r][c]);
    });
    ASSERT_TRUE(m->isRational());
    struct Case {
        int du, dv;
        float want[4];
    } cases[] = {
        {0, 0, {0.834550765f, 1.32541532f, 0.255051346f, 1.49496279f}},
        {1, 0, {2.4816966f, 1.07931937f, 0.918096409f, 1.33020736f}},
        {0, 1, {0.363878572f, 1.95126224f, 0.485578046f, -0.460795375f}},
        {1, 1, {0.713799145f, 0.678226878f, 1.35287077f, 0.286255615f}},
        {2, 1, {-2.33048611f, -6.48963823f, -2.93694726f, 1.98686509f}},
        {2, 2, {-18.5206954f, -7.40534412f, -8.23170469f, -35.7786732f}},
        {0, 2, {0.5142606f, 0.785821719f, 0.422623427f, -1.25537909f}},
        {3, 1, {-16.7324378f, -2.82325433f, -7.88995323f, -21.4951153f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.du << ", " << c.dv);
        UT_Vector4 p;
        ASSERT_EQ(m->evaluateSpline(0.3f, 0.6f, p, c.du, c.dv), 0);
        for (int q = 0; q < 4; q++)
            EXPECT_NEAR(p[q], c.want[q], 2e-4f * std::max(1.0f, std::fabs(c.want[q])));
    }
    // A point value that equals each control point's x follows the same
    // quotient rule, so its rates are the x rates above.
    const float def[2] = {0, 0};
    d.addAttribute("xx", 8, GB_ATTRIB_FLOAT, def, GEO_POINT_DICT);
    const int off = d.pointAttribs().getOffset("xx", 8, GB_ATTRIB_FLOAT);
    ASSERT_GE(off, 0);
    for (unsigned r = 0; r < 3; r++)
        for (unsigned c = 0; c < 3; c++) {
            GEO_Point *pt = (*m)(r, c).getPt();
            pt->getData().floatAt(off)[0] = pt->getPos().x();
            pt->getData().floatAt(off)[1] = 2 * pt->getPos().x();
        }
    GB_AttribOffsetList list(GB_DICT_POINT, 2);
    list.append(off);
    list.append(off + 4);
    GB_AttributeData values;
    values.reallocate(d.pointAttribs().getDataSize());
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "values " << c.du << ", " << c.dv);
        UT_Vector4 p;
        ASSERT_EQ(m->evaluateSplineWithAttributes(0.3f, 0.6f, p, values, list, c.du, c.dv), 0);
        const float tol = 2e-4f * std::max(1.0f, std::fabs(c.want[0]));
        EXPECT_NEAR(values.floatAt(off)[0], c.want[0], tol);
        EXPECT_NEAR(values.floatAt(off)[1], 2 * c.want[0], 2 * tol);
    }
    // The normal is Sv x Su of the same rates, made unit length.
    const float *su = cases[1].want, *sv = cases[2].want;
    const float n[3] = {sv[1] * su[2] - sv[2] * su[1], sv[2] * su[0] - sv[0] * su[2],
                        sv[0] * su[1] - sv[1] * su[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    UT_Vector3 got;
    ASSERT_EQ(m->evaluateSmoothNormal(0.3f, 0.6f, got), 0);
    for (int q = 0; q < 3; q++)
        EXPECT_NEAR(got(q), n[q] / len, 1e-5f) << q;
    // One control vertex's weight in the rational basis: w N / sum(w N)
    // over its row, its column or the whole span.
    EXPECT_NEAR(m->rationalBasisU(0.3f, 2, 1), 0.189473684f, 1e-6f);
    EXPECT_NEAR(m->rationalBasisV(0.6f, 0, 1), 0.25974026f, 1e-6f);
    EXPECT_NEAR(m->rationalBasis(0.3f, 0.6f, 1, 2), 0.14244889f, 1e-6f);
    // Seven samples along the line (tests/geo/data/rational_arclength_ref.py).
    EXPECT_NEAR(m->arcLength(0.1f, 0.2f, 0.9f, 0.7f, 3), 2.530051f, 2e-5f);
}

// Knots 0 0 0 1 2 4 4 4 (order 3, five columns) in U and 0 0 1 1 in V:
// the valid index ranges are 2..5 and 1..2, the domains [0, 4] and [0, 1].
// Worked by hand: a parameter cell is the first knot span [a, b] of the
// valid range with a <= x <= b; a position on the index range is placed
// like a column position and mapped to (1 - t) k(i) + t k(i + 1).
TEST(GEO_PrimNURBMeshTest, ParameterCellsAndKnotIndexPositions)
{
    TestDetail d;
    SurfSpec s;
    s.uOrder = 3;
    s.vOrder = 2;
    s.rows = 2;
    s.cols = 5;
    s.uKnots = {0, 0, 0, 1, 2, 4, 4, 4};
    s.vKnots = {0, 0, 1, 1};
    GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), float(c * c % 3) + 0.5f * float(r), 1);
    });
    struct Cell {
        float u, v;
        int answer;
        float u0, u1, v0, v1;
    } cells[] = {
        {0.5f, 0.5f, 1, 0, 1, 0, 1}, {1.0f, 0.0f, 1, 0, 1, 0, 1},
        {3.0f, 1.0f, 1, 2, 4, 0, 1}, {4.0f, 0.2f, 1, 2, 4, 0, 1},
        {-0.1f, 0.5f, 0, 0, 0, 0, 0}, {4.5f, 0.5f, 0, 0, 0, 0, 0},
        {1.5f, 1.2f, 0, 0, 0, 0, 0},
    };
    for (const Cell &c : cells) {
        SCOPED_TRACE(::testing::Message() << "cell at " << c.u << ", " << c.v);
        float u0 = -9, u1 = -9, v0 = -9, v1 = -9;
        ASSERT_EQ(m->getParameterCell(c.u, c.v, u0, u1, v0, v1), c.answer);
        if (c.answer) {
            EXPECT_EQ(u0, c.u0);
            EXPECT_EQ(u1, c.u1);
            EXPECT_EQ(v0, c.v0);
            EXPECT_EQ(v1, c.v1);
        }
    }
    EXPECT_EQ(m->getUMinIndex(), 2);
    EXPECT_EQ(m->getUMaxIndex(), 5);
    EXPECT_EQ(m->getVMinIndex(), 1);
    EXPECT_EQ(m->getVMaxIndex(), 2);
    struct Index {
        float iu, iv, ku, kv;
    } indices[] = {
        {3.5f, 1.5f, 1.5f, 0.5f}, {4.25f, 1.0f, 2.5f, 0.0f},
        {2.0f, 2.0f, 0.0f, 1.0f}, {0.5f, 1.25f, 0.0f, 0.25f},
    };
    for (const Index &x : indices) {
        SCOPED_TRACE(::testing::Message() << "index position " << x.iu << ", " << x.iv);
        for (int du = 0; du < 2; du++) {
            UT_Vector4 got, want;
            ASSERT_EQ(m->evaluate(x.iu, x.iv, got, du, 1 - du), 0);
            ASSERT_EQ(m->evaluateSpline(x.ku, x.kv, want, du, 1 - du), 0);
            expectNear4(got, want, 1e-6f);
        }
        UT_Vector3 n, nk;
        ASSERT_EQ(m->interpolatePointNormal(x.iu, x.iv, n), 0);
        ASSERT_EQ(m->evaluateSmoothNormal(x.ku, x.kv, nk), 0);
        EXPECT_NEAR(n.x(), nk.x(), 1e-6f);
        EXPECT_NEAR(n.y(), nk.y(), 1e-6f);
        EXPECT_NEAR(n.z(), nk.z(), 1e-6f);
    }
    // The unit square is the valid domain, clamped; the sequence form does
    // not clamp.
    float ru, rv, tu, tv;
    m->unitToRealDomain(0.25f, 1.5f, ru, rv);
    EXPECT_EQ(ru, 1.0f);
    EXPECT_EQ(rv, 1.0f);
    m->realToUnitDomain(3.0f, -2.0f, tu, tv);
    EXPECT_EQ(tu, 0.75f);
    EXPECT_EQ(tv, 0.0f);
    const float in[3] = {-0.5f, 0.5f, 1.25f};
    float out[3];
    m->unitToRealSequenceU(in, out, 3);
    EXPECT_EQ(out[0], -2.0f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], 5.0f);
}

// The unit-square evaluation falls back to the control grid's own
// interpolation when a rate of change comes out as (0, 0, 0, 0): the
// quadratic x = 0, 1, 0 has a zero x rate at u = 0.5, where the grid
// (columns 0 and 1 at position 0.5) still rises.
TEST(GEO_PrimNURBMeshTest, UnitSquareRatesFallBackToTheGridWhenZero)
{
    TestDetail d;
    SurfSpec s;
    s.uOrder = 3;
    s.vOrder = 2;
    s.rows = 2;
    s.cols = 3;
    s.uKnots = {0, 0, 0, 1, 1, 1};
    s.vKnots = {0, 0, 1, 1};
    const float xs[3] = {0, 1, 0};
    GEO_PrimNURBMesh *m = makeSurface(
        d, s, [&](int, int c) { return UT_Vector4(xs[c], 0, 0, 1); });
    UT_Vector4 spline, unit, grid;
    ASSERT_EQ(m->evaluateSpline(0.5f, 0.5f, spline, 1, 0), 0);
    expectNear4(spline, UT_Vector4(0, 0, 0, 0), 1e-7f);
    m->evaluate(unit, 0.5f, 0.5f, 1, 0);
    m->GEO_Hull::evaluate(0.5f, 0.5f, grid, 1, 0);
    EXPECT_GT(std::fabs(grid.x()), 0.1f);
    expectNear4(unit, grid, 1e-6f);
    // The point itself never falls back: at u = 0.25 the curve gives
    // 2 t (1 - t) = 0.375 where the grid would give 0.25.
    m->evaluate(unit, 0.25f, 0.5f, 0, 0);
    EXPECT_NEAR(unit.x(), 2 * 0.25f * 0.75f, 1e-6f);
}

TEST(GEO_PrimNURBMeshTest, RationalFlagFollowsWeights)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = plane(d, 4, 4, 4, 1, 1);
    EXPECT_FALSE(m->isRational());
    EXPECT_EQ(m->setWeight(0, 0, 2), -1);
    EXPECT_EQ(m->setWeight(1, 2, -2), 0);
    EXPECT_TRUE(m->isRational());
    EXPECT_EQ(m->getWeight(1, 2), FLT_EPSILON);
    EXPECT_EQ(m->setWeight(1, 2, 1), 0);
    EXPECT_FALSE(m->isRational());
    // Nearly equal weights snap to the first weight.
    (*m)(2, 2).getPt()->getPos().w() = 1.0000001f;
    m->checkRational(1);
    EXPECT_FALSE(m->isRational());
    EXPECT_EQ(m->getWeight(2, 2), 1.0f);
}

// Row weights worked by hand: unequal ends [2, 3, 5, 4] scale the
// interior by rho^c / w0 with rho = (2 / 4)^(1 / 4) (the column count, not
// one less) and set the ends to 1; equal ends [2, 1, 0.5, 2] divide the row
// by 2. A length of 0 maps both knot vectors onto the larger range (3), a
// given start moves them there; end knots go in at a quarter of the domain
// from each end.
TEST(GEO_PrimNURBMeshTest, RowWeightsDomainLengthAndEndKnots)
{
    TestDetail d;
    SurfSpec s;
    s.uOrder = s.vOrder = 2;
    s.rows = 2;
    s.cols = 4;
    s.uKnots = {0, 0, 1, 2, 3, 3};
    s.vKnots = {0, 0, 1, 1};
    const float w[2][4] = {{2, 3, 5, 4}, {2, 1, 0.5f, 2}};
    GEO_PrimNURBMesh *m = makeSurface(d, s, [&](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, w[r][c]);
    });
    m->normalizeRowWeights();
    const double rho = std::pow(0.5, 0.25);
    const double want[2][4] = {{1, 3 * rho / 2, 5 * rho * rho / 2, 1}, {1, 0.5, 0.25, 1}};
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 4; c++) {
            SCOPED_TRACE(r * 4 + c);
            EXPECT_NEAR(m->getWeight(r, c), want[r][c], 1e-6);
        }

    m->setDomainLength(0, nullptr, nullptr);
    EXPECT_EQ(m->getUBasis()->knots(), (std::vector<float>{0, 0, 1, 2, 3, 3}));
    EXPECT_EQ(m->getVBasis()->knots(), (std::vector<float>{0, 0, 3, 3}));
    const float vStart = 5;
    m->setDomainLength(3, nullptr, &vStart);
    EXPECT_EQ(m->getVBasis()->knots(), (std::vector<float>{5, 5, 8, 8}));

    m->insertEndKnots(0.25f, 0, 2, 0);
    const std::vector<float> uk = m->getUBasis()->knots();
    const std::vector<float> ukWant = {0, 0, 0.75f, 1, 2, 2.25f, 3, 3};
    ASSERT_EQ(uk.size(), ukWant.size());
    for (size_t i = 0; i < uk.size(); i++)
        EXPECT_NEAR(uk[i], ukWant[i], 1e-6);
    EXPECT_EQ(m->getNumCols(), 6u);
    EXPECT_EQ(m->getVBasis()->knots(), (std::vector<float>{5, 5, 8, 8}));
}

// -- Profiles ---------------------------------------------------------------------------------------

// The trim block of a profile section: n points on the line u = 0.5.
std::string profileBlock(int n)
{
    std::string s = "NPoints " + std::to_string(n) + " NPrims 0 NLoops 0\n"
                    "NPointGroups 0 NPrimGroups 0\nTrimLevel 0\n";
    for (int i = 0; i < n; i++)
        s += "0.5 " + std::to_string(i) + " 1\n";
    return s;
}

TEST(GEO_PrimNURBMeshTest, ProfileSectionForms)
{
    struct Case {
        std::string text;
        int binary;
        int answer;
        int points;
    } cases[] = {
        {"Profiles: none", 0, 0, -1},
        {"Profiles:\n  none\n", 0, 0, -1},
        {"Profiles: nothing", 0, -1, -1},
        {"Profiles: " + profileBlock(2), 0, 0, 2},
        {"Profiles: " + profileBlock(2).substr(0, 70), 0, -1, -1},
        {"Profiles:", 0, -1, -1},
        {"binary 0", 1, 0, -1},
    };
    TestDetail d;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        GEO_PrimNURBMesh s(&d);
        std::istringstream is(c.binary ? std::string("\0\0\0\0", 4) : c.text);
        EXPECT_EQ(s.loadAfterVertices(is, c.binary), c.answer);
        if (c.points >= 0) {
            ASSERT_TRUE(s.getProfiles());
            EXPECT_EQ(int(s.getProfiles()->numProfilePoints()), c.points);
        } else {
            EXPECT_FALSE(s.getProfiles());
        }
    }
    // Binary non-zero: the container reads its block at once.
    GEO_PrimNURBMesh s(&d);
    std::string bin = std::string("\0\0\0\1", 4);
    for (int v : {1, 0, 0, 0, 0, 0})
        bin += std::string("\0\0\0", 3) + char(v);
    bin += std::string("\x3f\x00\x00\x00\x3f\x00\x00\x00\x3f\x80\x00\x00", 12);
    std::istringstream bs(bin);
    EXPECT_EQ(s.loadAfterVertices(bs, 1), 0);
    ASSERT_TRUE(s.getProfiles());
    EXPECT_EQ(s.getProfiles()->numProfilePoints(), 1u);
    EXPECT_EQ(s.getProfiles()->getProfilePoint(0).x(), 0.5f);
    // A second load replaces the container.
    std::istringstream again("Profiles: none");
    EXPECT_EQ(s.loadAfterVertices(again, 0), 0);
    EXPECT_FALSE(s.getProfiles());
}

TEST(GEO_PrimNURBMeshTest, ProfilesFollowDomainAndJoins)
{
    TestDetail d;
    auto make = [&](float x0) {
        auto *s = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
        s->setSize(2, 2);
        for (int r = 0; r < 2; r++)
            for (int c = 0; c < 2; c++) {
                GEO_Point *p = d.appendPoint();
                p->setPos(UT_Vector4(x0 + float(c), float(r), 0, 1));
                (*s)(unsigned(r), unsigned(c)).setPt(p);
            }
        s->setUBasis(new GB_NURBBasis(std::vector<float>{0, 0, 1, 1}.data(), 4, 2));
        s->setVBasis(new GB_NURBBasis(std::vector<float>{0, 0, 1, 1}.data(), 4, 2));
        return s;
    };
    GEO_PrimNURBMesh *a = make(0);
    EXPECT_EQ(a->addTrimLineU(1.0f, 0.1f), 0);
    EXPECT_EQ(a->addTrimLineU(1.01f, 0.1f), -1);
    GEO_Profiles *ap = a->profiles(0);
    ASSERT_EQ(ap->numProfilePoints(), 2u);
    EXPECT_FLOAT_EQ(ap->getProfilePoint(0).y(), -0.1f);
    EXPECT_FLOAT_EQ(ap->getProfilePoint(1).y(), 1.1f);
    ap->setProfilePoint(0, UT_Vector3(0.5f, -0.1f, 1));
    EXPECT_EQ(a->mapUDomain(2, 4), 0);
    EXPECT_FLOAT_EQ(ap->getProfilePoint(0).x(), 4.0f);
    EXPECT_FLOAT_EQ(a->getUBasis()->getKnot(3), 6.0f);

    GEO_PrimNURBMesh *b = make(1);
    b->addTrimLineV(0.5f, 0);
    GEO_PrimNURBMesh *c = make(2);
    EXPECT_EQ(c->attachU(b, 1, 0.5f, 0, 0, nullptr), 0);
    float last = c->getUBasis()->knots().back();
    ASSERT_TRUE(c->profiles(0));
    EXPECT_EQ(c->profiles(0)->numProfilePoints(), 2u);
    EXPECT_FLOAT_EQ(c->profiles(0)->getProfilePoint(0).x(), 0 + (last - 1));
}

// -- Loading ---------------------------------------------------------------------------------------

TEST(GEO_PrimNURBMeshTest, LoadsInAllThreeForms)
{
    for (const char *name : {"nurbs.kvg", "nurbs.bgeo", "nurbs.bkvg"}) {
        SCOPED_TRACE(name);
        TestDetail d;
        std::string bytes;
        ASSERT_TRUE(kvtest::readFile(kvtest::sourceDir() + "/tests/geo/data/" + name, bytes));
        std::istringstream is(bytes);
        ASSERT_EQ(d.load(is), 0);
        ASSERT_EQ(d.numPrimitives(), 1u);
        auto *m = dynamic_cast<GEO_PrimNURBMesh *>(d.primitive(0));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->getTypeId(), 0x20u);
        EXPECT_EQ(m->getNumRows(), 4u);
        EXPECT_EQ(m->getNumCols(), 4u);
        EXPECT_FALSE(m->getProfiles());
        float u0, u1, v0, v1;
        m->getUDomain(u0, u1);
        m->getVDomain(v0, v1);
        const float corner[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
        const unsigned rc[4][2] = {{0, 0}, {0, 3}, {3, 0}, {3, 3}};
        for (int i = 0; i < 4; i++) {
            UT_Vector4 p;
            ASSERT_EQ(m->evaluateSpline(corner[i][0], corner[i][1], p), 0);
            expectNear4(p, (*m)(rc[i][0], rc[i][1]).getPos(), 1e-6f);
        }
    }
}

TEST(GEO_PrimNURBMeshTest, BadRecordsFail)
{
    // Each record is a whole file with one surface; all must fail cleanly.
    const char *head = "PGEO V5\nNPoints 4 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
                       "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n"
                       "0 0 0 1\n1 0 0 1\n0 1 0 1\n1 1 0 1\n";
    const char *bodies[] = {
        // order 12
        "NURBMesh 2 2 open open quad NURB 12 end 0 1 NURB 2 end 0 1 0 1 2 3\nProfiles: none\n",
        // knots out of order of the count: a 2 x 2 cubic
        "NURBMesh 2 2 open open quad NURB 4 end 0 1 NURB 4 end 0 1 0 1 2 3\nProfiles: none\n",
        // point index out of range
        "NURBMesh 2 2 open open quad NURB 2 end 0 1 NURB 2 end 0 1 0 1 2 9\nProfiles: none\n",
        // not "none"
        "NURBMesh 2 2 open open quad NURB 2 end 0 1 NURB 2 end 0 1 0 1 2 3\nProfiles: nope\n",
        // a trim-domain record follows: cannot be read yet
        "NURBMesh 2 2 open open quad NURB 2 end 0 1 NURB 2 end 0 1 0 1 2 3\nProfiles: 2 0\n",
        // huge counts
        "NURBMesh 100000 100000 open open quad NURB 2 end 0 1\n",
    };
    for (const char *b : bodies) {
        SCOPED_TRACE(b);
        TestDetail d;
        std::istringstream is(std::string(head) + b + "beginExtra\nendExtra\n");
        EXPECT_LT(d.load(is), 0);
    }
    TestDetail ok;
    std::istringstream is(std::string(head) +
                          "NURBMesh 2 2 open open quad NURB 2 end 0 1 NURB 2 end 0 1 0 1 2 3\n"
                          "Profiles: none\nbeginExtra\nendExtra\n");
    EXPECT_EQ(ok.load(is), 0);
}

// -- Structure ---------------------------------------------------------------------------------------

TEST(GEO_PrimNURBMeshTest, BasicQueries)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = plane(d, 4, 6, 4, 1, 1);
    EXPECT_EQ(m->getTypeId(), 0x20u);
    std::unique_ptr<GB_Basis> b(m->newBasis());
    EXPECT_EQ(b->getLength(), 8);
    EXPECT_EQ(b->getOrder(), 4);
    EXPECT_EQ(m->getUMinIndex(), 3);
    EXPECT_EQ(m->getUMaxIndex(), 6);
    int us, ue, vs, ve;
    EXPECT_EQ(m->getVertexKnotRange(0, 6, us, ue, vs, ve), -1);
    EXPECT_EQ(m->getVertexKnotRange(-1, 0, us, ue, vs, ve), -1);
    EXPECT_EQ(m->getVertexKnotRange(0, 2, us, ue, vs, ve), 0);
    EXPECT_EQ(us, 3);
    EXPECT_EQ(ue, 6);
    UT_BoundingBox box;
    const float ur[2] = {0, 3}, vr[2] = {0, 1};
    EXPECT_EQ(m->getRangeBBox(ur, vr, box), 0);
    EXPECT_FLOAT_EQ(box.xmax, 1.0f);
    const float bad[2] = {-1, 3};
    EXPECT_EQ(m->getRangeBBox(bad, vr, box), -1);
    EXPECT_FLOAT_EQ(box.xmin, 0.0f);
}

// -- Editing ------------------------------------------------------------------------------------------

TEST(GEO_PrimNURBMeshTest, WrappingKeepsTheSurfaceWhereAsked)
{
    // A cubic in U over five columns, linear in V over two rows.
    auto at = [](int r, int c) { return UT_Vector4(float(c), float(r), 0.3f * c * c - 0.5f * r, 1); };
    auto sample = [](GEO_PrimNURBMesh *m, float u, float v) {
        UT_Vector4 p;
        m->evaluateSpline(u, v, p);
        return p;
    };
    {
        // Rounded, keeping the shape, from clamped ends: the clamped
        // surface at u = 1 (basis 0.25, 0.5, 0.25 on columns 1 to 3) is
        // (2, v, 0.3 * 4.5 - 0.5 v) and stays there.
        TestDetail d;
        GEO_PrimNURBMesh *m = makeSurface(d, cubicStrip(5, clampedKnots(5, 4)), at);
        std::vector<UT_Vector4> before;
        for (float u : {0.25f, 1.0f, 1.5f, 1.9f})
            before.push_back(sample(m, u, 0.3f));
        m->wrapU(1, 1);
        EXPECT_TRUE(m->isWrappedU());
        EXPECT_FALSE(m->isDegenerate());
        int i = 0;
        for (float u : {0.25f, 1.0f, 1.5f, 1.9f}) {
            SCOPED_TRACE(u);
            UT_Vector4 p = sample(m, u, 0.3f);
            for (int q = 0; q < 3; q++)
                EXPECT_NEAR(p[q], before[size_t(i)][q], 1e-4);
            i++;
        }
        UT_Vector4 p = sample(m, 1.0f, 0.3f);
        EXPECT_NEAR(p.x(), 2.0f, 1e-4);
        EXPECT_NEAR(p.y(), 0.3f, 1e-4);
        EXPECT_NEAR(p.z(), 1.2f, 1e-4);
    }
    {
        // Not rounded, from free ends: the ends are clamped first, then the
        // gap back to column 0 is closed; the surface over the old domain
        // [2, 4] stays.
        TestDetail d;
        GEO_PrimNURBMesh *m = makeSurface(d, cubicStrip(5, {0, 0, 1, 2, 3, 4, 5, 6, 6}, 0), at);
        ASSERT_FALSE(m->isDegenerate());
        UT_Vector4 before = sample(m, 3.0f, 0.5f);
        m->wrapU(0, 0);
        EXPECT_TRUE(m->isWrappedU());
        EXPECT_TRUE(m->getUEndInterpolation());
        EXPECT_FALSE(m->isDegenerate());
        UT_Vector4 after = sample(m, 3.0f, 0.5f);
        for (int q = 0; q < 3; q++)
            EXPECT_NEAR(after[q], before[q], 1e-4) << q;
    }
}


TEST(GEO_PrimNURBMeshTest, JoinsInU)
{
    TestDetail d;
    auto cubic = [&](float x0, int rows) {
        SurfSpec s;
        s.rows = rows;
        s.cols = 4;
        s.uKnots = clampedKnots(4, 4);
        s.vKnots = clampedKnots(rows, std::min(4, rows));
        s.vOrder = std::min(4, rows);
        return makeSurface(d, s, [&](int r, int c) {
            return UT_Vector4(x0 + float(c), float(r), float(c * c), 1);
        });
    };
    GEO_PrimNURBMesh *a = cubic(0, 4), *b = cubic(10, 4);
    ASSERT_EQ(a->attachU(b, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(a->getNumCols(), 10u);
    EXPECT_EQ(a->isDegenerate(), 0);
    for (unsigned r = 0; r < 4; r++) {
        UT_Vector4 A = (*a)(r, 3).getPos(), B = (*a)(r, 6).getPos();
        for (int i = 0; i < 2; i++) {
            float t = float(i + 1) / 3.0f;
            UT_Vector4 g = (*a)(r, 4 + unsigned(i)).getPos();
            EXPECT_NEAR(g.x(), A.x() + t * (B.x() - A.x()), 1e-5);
            EXPECT_NEAR(g.z(), A.z() + t * (B.z() - A.z()), 1e-5);
        }
    }
    // Without blend and with tangent 1 the gap columns leave the seams along
    // their end tangents by half the seam distance: A' = A + s unit(A - (r, 2)),
    // B' = B + s unit(B - other's (r, 1)), s = 0.5 |A - B| (worked by hand for
    // A = (3, r, 9), B = (10, r, 0)).
    {
        GEO_PrimNURBMesh *ta = cubic(0, 4), *tb = cubic(10, 4);
        ASSERT_EQ(ta->attachU(tb, 0, 0, 1, 0, nullptr), 0);
        ASSERT_EQ(ta->getNumCols(), 10u);
        const double s = 0.5 * std::sqrt(130.0);
        for (unsigned r = 0; r < 4; r++) {
            SCOPED_TRACE(r);
            const UT_Vector4 g0 = (*ta)(r, 4).getPos(), g1 = (*ta)(r, 5).getPos();
            EXPECT_NEAR(g0.x(), 3 + s / std::sqrt(26.0), 1e-4);
            EXPECT_NEAR(g0.y(), float(r), 1e-6);
            EXPECT_NEAR(g0.z(), 9 + 5 * s / std::sqrt(26.0), 1e-4);
            EXPECT_NEAR(g1.x(), 10 - s / std::sqrt(2.0), 1e-4);
            EXPECT_NEAR(g1.z(), -s / std::sqrt(2.0), 1e-4);
            EXPECT_EQ(g0.w(), 1.0f);
            EXPECT_EQ(g1.w(), 1.0f);
        }
    }
    // Blended with full tangent: the seam columns meet half-way. With
    // tangent 0 the NURB surface joins without blending.
    GEO_PrimNURBMesh *c = cubic(0, 4), *e = cubic(3, 4);
    unsigned prims = d.numPrimitives();
    ASSERT_EQ(c->attachU(e, 1, 0.5f, 1, 0, nullptr), 0);
    EXPECT_EQ(d.numPrimitives(), prims);
    GEO_PrimNURBMesh *c2 = cubic(0, 4);
    ASSERT_EQ(c2->attachU(e, 1, 0.5f, 0, 0, nullptr), 0);
    EXPECT_EQ(c2->getNumCols(), 10u);
    // Between: a knot goes into each side first; the partner is a copy
    // that is removed again with its points.
    GEO_PrimNURBMesh *c3 = cubic(0, 4);
    unsigned points = d.numPoints();
    ASSERT_EQ(c3->attachU(e, 1, 0.5f, 0.5f, 0, nullptr), 0);
    EXPECT_EQ(c3->getNumCols(), 9u);
    EXPECT_EQ(c3->isDegenerate(), 0);
    EXPECT_EQ(e->getNumCols(), 4u);
    EXPECT_EQ(d.numPrimitives(), prims + 2);
    EXPECT_EQ(d.numPoints(), points + 5 * 4);
    EXPECT_EQ(c->getNumCols(), 7u);
    EXPECT_EQ(c->isDegenerate(), 0);
    EXPECT_NEAR((*c)(0, 3).getPos().z(), (9.0f + 0.0f) * 0.5f, 1e-6);
    // With tangent t the knot a + (1 - t)(b - a) goes into this surface's
    // last span and a' + t(b' - a') into the partner's first: for t = 0.25
    // on [0, 1] and [0, 1], 0.75 here and 0.25 there (1.25 once the join
    // has moved the partner's knots past this surface's end, 1).
    {
        GEO_PrimNURBMesh *ta = cubic(0, 4), *tb = cubic(5, 4);
        ASSERT_EQ(ta->attachU(tb, 1, 0.5f, 0.25f, 0, nullptr), 0);
        const std::vector<float> &U = ta->getUBasis()->knots();
        auto has = [&](float x) { return std::find(U.begin(), U.end(), x) != U.end(); };
        EXPECT_TRUE(has(0.75f));
        EXPECT_TRUE(has(1.25f));
        EXPECT_FALSE(has(0.25f));
        EXPECT_FALSE(has(1.75f));
        EXPECT_EQ(tb->getUBasis()->knots(), (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 1}));
    }
    // Refusals leave the surface alone.
    GEO_PrimNURBMesh *f = cubic(0, 4), *three = cubic(0, 3);
    std::vector<UT_Vector4> before = positions(*f);
    std::vector<float> knots = f->getUBasis()->knots();
    EXPECT_EQ(f->attachU(three, 0, 0, 0, 0, nullptr), -1);
    GEO_PrimMesh *mesh = makeMesh(d, 4, 4, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 1);
    });
    EXPECT_EQ(f->attachU(mesh, 1, 0.5f, 0, 0, nullptr), -1);
    EXPECT_EQ(positions(*f).size(), before.size());
    EXPECT_EQ(f->getUBasis()->knots(), knots);
}

// Plain joins with tangents on quartic (order 5) and quadratic-plus-one
// (order 3) columns, worked by hand. Order 5 leaves three gap columns:
// the first at A' = A + s unit(A - (r, C - 2)), the last at
// B' = B + s unit(B - other's (r, 1)), s = tangent / 2 |A - B|, and the one
// between half-way from A' to B' (t = 1 / (p - 3)). Order 3 leaves one gap
// column, placed at A'.
TEST(GEO_PrimNURBMeshTest, TangentJoinPlacesEveryGapColumn)
{
    TestDetail d;
    auto surface = [&](int order, float x0) {
        SurfSpec s;
        s.rows = 3;
        s.cols = order;
        s.uOrder = order;
        s.vOrder = 3;
        s.uKnots = clampedKnots(order, order);
        s.vKnots = clampedKnots(3, 3);
        return makeSurface(d, s, [&](int r, int c) {
            return UT_Vector4(x0 + float(c), float(r), float(c * c), 1);
        });
    };
    {
        // A = (4, r, 16), (r, 3) = (3, r, 9), B = (10, r, 0), other's (r, 1) =
        // (11, r, 1); tangent 1: s = |(-6, 0, 16)| / 2.
        GEO_PrimNURBMesh *a = surface(5, 0), *b = surface(5, 10);
        ASSERT_EQ(a->attachU(b, 0, 0, 1, 0, nullptr), 0);
        ASSERT_EQ(a->getNumCols(), 5u + 5u + 3u);
        const double s = 0.5 * std::sqrt(292.0);
        const double ax = 4 + s / std::sqrt(50.0), az = 16 + 7 * s / std::sqrt(50.0);
        const double bx = 10 - s / std::sqrt(2.0), bz = -s / std::sqrt(2.0);
        const double want[3][2] = {{ax, az}, {(ax + bx) / 2, (az + bz) / 2}, {bx, bz}};
        for (unsigned r = 0; r < 3; r++)
            for (unsigned i = 0; i < 3; i++) {
                SCOPED_TRACE(testing::Message() << "row " << r << " gap " << i);
                const UT_Vector4 g = (*a)(r, 5 + i).getPos();
                EXPECT_NEAR(g.x(), want[i][0], 1e-4);
                EXPECT_NEAR(g.y(), float(r), 1e-5);
                EXPECT_NEAR(g.z(), want[i][1], 1e-4);
                EXPECT_EQ(g.w(), 1.0f);
            }
    }
    {
        // A = (2, r, 4), (r, 1) = (1, r, 1), B = (10, r, 0); tangent 0.5:
        // s = |(-8, 0, 4)| / 4.
        GEO_PrimNURBMesh *a = surface(3, 0), *b = surface(3, 10);
        ASSERT_EQ(a->attachU(b, 0, 0, 0.5f, 0, nullptr), 0);
        ASSERT_EQ(a->getNumCols(), 3u + 3u + 1u);
        const double s = 0.25 * std::sqrt(80.0);
        for (unsigned r = 0; r < 3; r++) {
            SCOPED_TRACE(r);
            const UT_Vector4 g = (*a)(r, 3).getPos();
            EXPECT_NEAR(g.x(), 2 + s / std::sqrt(10.0), 1e-4);
            EXPECT_NEAR(g.z(), 4 + 3 * s / std::sqrt(10.0), 1e-4);
            EXPECT_EQ(g.w(), 1.0f);
        }
    }
}

// The spline surface's own join of a surface with itself, blended (the
// body the NURB surface's join calls after its preparation): vertex (r, 0)
// becomes (1 - bias)(r, 0) + bias (r, C - 1), the last column's points go
// to the freed group, the last column goes and the surface wraps in U
// (worked by hand for x = 0, 1, 2, 3, 6 and bias 0.25: x = 1.5). Without
// closeKnots the knots stay (9); with it the surface's own column removal
// drops a knot and the closed basis grows by order - 1: 9 - 1 + 3 = 11,
// the count of a free wrapped cubic on 4 columns (4 + 2 x 4 - 1).
TEST(GEO_PrimNURBMeshTest, SplineJoinWithItselfBlendsTheSeamAndWraps)
{
    const float xs[5] = {0, 1, 2, 3, 6};
    struct Case {
        const char *label;
        int closeKnots;
        size_t knotsAfter;
    } cases[] = {{"hull column removal", 0, 9}, {"surface column removal", 1, 11}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        TestDetail d;
        SurfSpec s;
        s.rows = 3;
        s.cols = 5;
        s.vOrder = 3;
        s.uKnots = clampedKnots(5, 4);
        s.vKnots = clampedKnots(3, 3);
        GEO_PrimNURBMesh *m = makeSurface(d, s, [&](int r, int c) {
            return UT_Vector4(xs[c], float(r), float(c == 4 ? 4 * r : 0), 1);
        });
        GB_PointGroup *freed = d.pointGroups().newGroup("freed");
        std::vector<GEO_Point *> lastColumn;
        for (unsigned r = 0; r < 3; r++)
            lastColumn.push_back((*m)(r, 4).getPt());
        ASSERT_EQ(m->GEO_SplineSurface::attachU(m, 1, 0.25f, 0, k.closeKnots, freed), 0);
        EXPECT_EQ(m->getNumCols(), 4u);
        EXPECT_TRUE(m->isWrappedU());
        EXPECT_EQ(m->getUBasis()->knots().size(), k.knotsAfter);
        EXPECT_EQ(freed->entries(), 3);
        for (unsigned r = 0; r < 3; r++) {
            SCOPED_TRACE(r);
            EXPECT_TRUE(freed->contains(lastColumn[r]));
            const UT_Vector4 p = (*m)(r, 0).getPos();
            EXPECT_FLOAT_EQ(p.x(), 1.5f);
            EXPECT_FLOAT_EQ(p.y(), float(r));
            EXPECT_FLOAT_EQ(p.z(), float(r)); // 0.25 x 4r
            EXPECT_FLOAT_EQ((*m)(r, 3).getPos().x(), 3.0f);
        }
    }
}

// Uniform subdivision of a spline surface: the hull's body refines every
// span at its middle (divisions 1, no group), then each knot vector is
// made uniform over its old first knot and length. Worked by hand for the
// bilinear U knots {0, 0, 1, 3, 4, 4}: the refinement gives
// {0, 0, 0.5, 1, 2, 3, 3.5, 4, 4}, respacing by 1 gives 0 .. 6 and mapping
// onto the length 4 from 0 gives steps of 2/3; V {0, 0, 1, 1} becomes
// {0, 0, 0.5, 1, 1}.
TEST(GEO_PrimNURBMeshTest, UniformSubdivisionRespacesOverTheOldRange)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = linearStrip(d, {0, 0, 1, 3, 4, 4}, {0, 1, 3, 4});
    m->subdivideUniform(1, nullptr);
    EXPECT_EQ(m->getNumCols(), 7u);
    EXPECT_EQ(m->getNumRows(), 3u);
    const std::vector<float> uWant = {0, 0, 2.0f / 3, 4.0f / 3, 2, 8.0f / 3, 10.0f / 3, 4, 4};
    const std::vector<float> &u = m->getUBasis()->knots();
    ASSERT_EQ(u.size(), uWant.size());
    for (size_t i = 0; i < u.size(); i++)
        EXPECT_NEAR(u[i], uWant[i], 1e-5) << i;
    const std::vector<float> vWant = {0, 0, 0.5f, 1, 1};
    EXPECT_EQ(m->getVBasis()->knots(), vWant);
}

// A copy takes the spline data over: bases, trim profiles, the rational
// flag, and a cache (rebuilt for the copy) when the source kept one; a
// source without a cache gives a copy without one.
TEST(GEO_PrimNURBMeshTest, CopiesTakeBasesProfilesRationalAndCache)
{
    for (int cached : {0, 1}) {
        SCOPED_TRACE(cached);
        TestDetail d;
        GEO_PrimNURBMesh *m = plane(d, 4, 5, 3, 4, 3);
        ASSERT_EQ(m->setWeight(1, 2, 3), 0);
        ASSERT_EQ(m->addTrimLineU(0.5f, 0.1f), 0);
        if (cached) {
            ASSERT_EQ(m->rebuildCachedPoints(1), 0);
        }
        // The copy joins the detail, which owns it.
        auto *c = dynamic_cast<GEO_PrimNURBMesh *>(m->copy(0));
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->isRational());
        EXPECT_EQ(c->getUBasis()->knots(), m->getUBasis()->knots());
        EXPECT_EQ(c->getVBasis()->knots(), m->getVBasis()->knots());
        ASSERT_TRUE(c->hasProfiles());
        EXPECT_EQ(c->profiles(0)->numProfilePoints(), m->profiles(0)->numProfilePoints());
        ASSERT_EQ(c->cachedPoints().getRows(), cached ? 4u : 0u);
        if (cached)
            for (unsigned r = 0; r < 4; r++)
                for (unsigned k = 0; k < 5; k++) {
                    const GEO_CachedPoint &a = m->cachedPoints()(r, k), &b = c->cachedPoints()(r, k);
                    EXPECT_EQ(a.u, b.u);
                    EXPECT_EQ(a.v, b.v);
                    EXPECT_NEAR(a.pos.x(), b.pos.x(), 1e-6);
                    EXPECT_NEAR(a.pos.y(), b.pos.y(), 1e-6);
                }
    }
}

// The direction of a cached point along a row or a column points towards
// increasing index everywhere, near and at the far end included (a plane
// along +x and +y: every direction is +x or +y). Kept on purpose: the
// stepped parameter is held inside the valid domain, and where the step
// leaves it (the last column or row) it is taken backwards and the
// difference reversed. Lowering the step to the knot k(min(C - 1, n - 1))
// instead, as the plain steps say, is wrong with the full knot vectors
// kept here (n = C + order): on 5 clamped quadratic columns that knot is
// 2 of the domain [0, 3], so column 3 (Greville 2.5) would point back
// towards -x and the last column would give no direction at all.
TEST(GEO_PrimNURBMeshTest, CachedPointDirectionsPointTowardsIncreasingIndex)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = plane(d, 4, 5, 3, 4, 3);
    for (int c = 0; c < 5; c++)
        for (int r = 0; r < 4; r++) {
            SCOPED_TRACE(testing::Message() << "vertex " << r << " " << c);
            UT_Vector3 u, v;
            ASSERT_EQ(m->cachedPointDirectionU(r, c, u, 1, 0.1f), 0);
            ASSERT_EQ(m->cachedPointDirectionV(r, c, v, 1, 0.1f), 0);
            EXPECT_NEAR(u.x(), 1, 1e-5);
            EXPECT_NEAR(u.y(), 0, 1e-5);
            EXPECT_NEAR(v.x(), 0, 1e-5);
            EXPECT_NEAR(v.y(), 1, 1e-5);
        }
    UT_Vector3 outside;
    EXPECT_EQ(m->cachedPointDirectionU(4, 0, outside, 1, 0.1f), -1);
}

TEST(GEO_PrimNURBMeshTest, SpanSubdivisionAndColumnGrowth)
{
    TestDetail d;
    SurfSpec s = bilinearStrip();
    GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 1);
    });
    m->subdivideUSpans(1);
    EXPECT_EQ(m->getUBasis()->knots(), (std::vector<float>{0, 0, 0.5f, 1, 1.5f, 2, 2}));
    EXPECT_EQ(m->getNumCols(), 5u);

    GEO_PrimNURBMesh *p = plane(d, 4, 7, 4, 6, 3);
    std::vector<float> knots = p->getUBasis()->knots();
    EXPECT_EQ(p->refineColumns(5, -1, -1), -1);
    EXPECT_EQ(p->refineColumns(7, -1, -1), 0);
    EXPECT_EQ(p->getUBasis()->knots(), knots);
    EXPECT_EQ(p->refineColumns(10, -1, -1), 0);
    EXPECT_EQ(p->getNumCols(), 10u);
    EXPECT_EQ(p->getUBasis()->getLength(), int(knots.size()) + 3);
    EXPECT_EQ(p->isDegenerate(), 0);

    // Each insertion halves the then widest span of the valid range, the
    // first of equal spans winning (worked by hand).
    SurfSpec w;
    w.cols = 7;
    w.uKnots = {0, 0, 0, 0, 1, 3, 4, 5, 5, 5, 5};
    w.vKnots = clampedKnots(4, 4);
    GEO_PrimNURBMesh *g = makeSurface(d, w, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 1);
    });
    ASSERT_EQ(g->refineColumns(10, -1, -1), 0);
    EXPECT_EQ(g->getUBasis()->knots(),
              (std::vector<float>{0, 0, 0, 0, 0.5f, 1, 1.5f, 2, 3, 4, 5, 5, 5, 5}));
    EXPECT_EQ(g->getNumCols(), 10u);
}

TEST(GEO_PrimNURBMeshTest, KnotInsertionMatchesReference)
{
    auto surfaces = loadRefSurfaces();
    auto ins = kvtest::loadTaggedRecords(theRef, "ins");
    auto knots = kvtest::loadTaggedRecords(theRef, "insknots");
    auto pts = kvtest::loadTaggedRecords(theRef, "inspts");
    ASSERT_EQ(ins.size(), knots.size());
    ASSERT_EQ(ins.size(), pts.size());
    for (size_t i = 0; i < ins.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "surface " << ins[i][0] << " dir " << ins[i][1]
                                          << " at " << ins[i][2] << " x" << ins[i][3]);
        TestDetail d;
        GEO_PrimNURBMesh *m = buildRef(d, surfaces[int(ins[i][0])]);
        int res = ins[i][1] == 0 ? m->refineU(float(ins[i][2]), int(ins[i][3]))
                                 : m->refineV(float(ins[i][2]), int(ins[i][3]));
        EXPECT_GT(res, 0);
        const GB_Basis *b = ins[i][1] == 0 ? m->getUBasis() : m->getVBasis();
        ASSERT_EQ(size_t(b->getLength()), knots[i].size() - 1);
        for (int k = 0; k < b->getLength(); k++)
            EXPECT_NEAR(b->getKnot(k), knots[i][size_t(k) + 1], 1e-6);
        ASSERT_EQ(m->getNumRows(), unsigned(pts[i][1]));
        ASSERT_EQ(m->getNumCols(), unsigned(pts[i][2]));
        EXPECT_EQ(m->isDegenerate(), 0);
        size_t at = 3;
        for (unsigned r = 0; r < m->getNumRows(); r++)
            for (unsigned c = 0; c < m->getNumCols(); c++, at += 4) {
                const UT_Vector4 &p = (*m)(r, c).getPos();
                EXPECT_NEAR(p.x(), pts[i][at], 1e-5) << r << "," << c;
                EXPECT_NEAR(p.y(), pts[i][at + 1], 1e-5) << r << "," << c;
                EXPECT_NEAR(p.z(), pts[i][at + 2], 1e-5) << r << "," << c;
                EXPECT_NEAR(p.w(), pts[i][at + 3], 1e-5) << r << "," << c;
            }
    }
}

// Chord-length and centripetal knots against the reference; uniform
// respacing and coinciding lines.
TEST(GEO_PrimNURBMeshTest, ReparameterisationFollowsTheControlGrid)
{
    std::map<int, RefSurface> refs = loadRefSurfaces();
    auto records = kvtest::loadTaggedRecords(theRef, "repar");
    ASSERT_FALSE(records.empty());
    for (const auto &r : records) {
        int id = int(r[0]), dir = int(r[1]), mode = int(r[2]);
        SCOPED_TRACE(::testing::Message() << "surface " << id << " dir " << dir << " mode "
                                          << mode);
        TestDetail d;
        GEO_PrimNURBMesh *m = buildRef(d, refs.at(id));
        std::vector<UT_Vector4> before = positions(*m);
        if (dir == 0)
            m->reparameterizeU(mode);
        else
            m->reparameterizeV(mode);
        const std::vector<float> &k = (dir == 0 ? m->getUBasis() : m->getVBasis())->knots();
        ASSERT_EQ(k.size(), r.size() - 3);
        for (size_t i = 0; i < k.size(); i++)
            EXPECT_NEAR(k[i], r[i + 3], 1e-5) << "knot " << i;
        EXPECT_EQ(positions(*m).size(), before.size());
    }

    // Uniform: evenly spaced over the old range; an unknown mode changes
    // nothing; a grid whose columns coincide keeps its knots.
    TestDetail d;
    SurfSpec s;
    s.cols = 7;
    s.uKnots = {0, 0, 0, 0, 0.2f, 0.5f, 3, 4, 4, 4, 4};
    s.vKnots = clampedKnots(4, 4);
    GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c * c), float(r), 0, 1);
    });
    m->reparameterizeU(3);
    EXPECT_EQ(m->getUBasis()->knots(), s.uKnots);
    m->reparameterizeU(0);
    EXPECT_EQ(m->getUBasis()->knots(),
              (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}));
    GEO_PrimNURBMesh *flat = makeSurface(d, s, [](int r, int) {
        return UT_Vector4(0, float(r), 0, 1);
    });
    flat->reparameterizeU(1);
    EXPECT_EQ(flat->getUBasis()->knots(), s.uKnots);
    // Evenly spaced columns give evenly spaced interior knots over the old
    // range.
    GEO_PrimNURBMesh *even = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(2.0f * float(c), float(r), 0, 1);
    });
    even->reparameterizeU(1);
    const std::vector<float> &k = even->getUBasis()->knots();
    EXPECT_NEAR(k[5] - k[4], k[6] - k[5], 1e-5);
    EXPECT_EQ(k.front(), 0.0f);
    EXPECT_FLOAT_EQ(k.back(), 4.0f);
}

TEST(GEO_PrimNURBMeshTest, ForcedRemovalMatchesReference)
{
    auto surfaces = loadRefSurfaces();
    auto rem = kvtest::loadTaggedRecords(theRef, "rem");
    auto knots = kvtest::loadTaggedRecords(theRef, "remknots");
    auto pts = kvtest::loadTaggedRecords(theRef, "rempts");
    ASSERT_EQ(rem.size(), 3u);
    ASSERT_EQ(knots.size(), rem.size());
    ASSERT_EQ(pts.size(), rem.size());
    for (size_t i = 0; i < rem.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "surface " << rem[i][0] << " dir " << rem[i][1]);
        TestDetail d;
        GEO_PrimNURBMesh *m = buildRef(d, surfaces[int(rem[i][0])]);
        int dir = int(rem[i][1]), r = int(rem[i][2]), mult = int(rem[i][3]);
        ASSERT_EQ(dir == 0 ? m->unrefineU(r, mult, -1.0f, nullptr)
                           : m->unrefineV(r, mult, -1.0f, nullptr),
                  1);
        const GB_Basis *b = dir == 0 ? m->getUBasis() : m->getVBasis();
        ASSERT_EQ(size_t(b->getLength()), knots[i].size() - 1);
        for (int k = 0; k < b->getLength(); k++)
            EXPECT_NEAR(b->getKnot(k), knots[i][size_t(k) + 1], 1e-6);
        ASSERT_EQ(m->getNumRows(), unsigned(pts[i][1]));
        ASSERT_EQ(m->getNumCols(), unsigned(pts[i][2]));
        size_t at = 3;
        for (unsigned row = 0; row < m->getNumRows(); row++)
            for (unsigned c = 0; c < m->getNumCols(); c++, at += 4) {
                const UT_Vector4 &p = (*m)(row, c).getPos();
                EXPECT_NEAR(p.x(), pts[i][at], 1e-4);
                EXPECT_NEAR(p.y(), pts[i][at + 1], 1e-4);
                EXPECT_NEAR(p.z(), pts[i][at + 2], 1e-4);
                EXPECT_NEAR(p.w(), pts[i][at + 3], 1e-4);
            }
    }
}

// Random surfaces of every kind for the shape-keeping properties.
struct RandomSurface {
    SurfSpec spec;
    int rational;
};

GEO_PrimNURBMesh *randomSurface(TestDetail &d, std::mt19937 &rng, int kind)
{
    std::uniform_real_distribution<float> U(-1, 1), W(0.5f, 2);
    SurfSpec s;
    s.uOrder = 2 + int(rng() % 3);
    s.vOrder = 2 + int(rng() % 3);
    s.cols = s.uOrder + 1 + int(rng() % 4);
    s.rows = s.vOrder + int(rng() % 3);
    auto uneven = [&](int count, int order) {
        std::vector<float> k = clampedKnots(count, order);
        for (size_t i = size_t(order); i + size_t(order) < k.size(); i++)
            k[i] += 0.3f * U(rng);
        return k;
    };
    s.uKnots = uneven(s.cols, s.uOrder);
    s.vKnots = uneven(s.rows, s.vOrder);
    if (kind == 1) {
        // Periodic wrapped in U.
        s.wrapU = 1;
        s.uEnd = 0;
        // Spacing repeats with the column count, as a periodic vector must.
        s.uKnots.assign(1, 0.0f);
        for (int i = 0; i + 1 < s.cols + 2 * s.uOrder - 1; i++)
            s.uKnots.push_back(s.uKnots.back() + (i % s.cols == 1 ? 1.5f : 1.0f));
    }
    if (kind == 3) {
        // Wrapped in U with end interpolation: one more span than columns.
        s.wrapU = 1;
        s.uKnots = uneven(s.cols + 1, s.uOrder);
    }
    int rational = kind == 2;
    return makeSurface(d, s, [&](int r, int c) {
        return UT_Vector4(float(c) + 0.2f * U(rng), float(r) + 0.2f * U(rng), U(rng),
                          rational ? W(rng) : 1.0f);
    });
}

TEST(GEO_PrimNURBMeshTest, InsertionKeepsEverySurfacePoint)
{
    // Open, periodic wrapped, rational and end-interpolated wrapped
    // surfaces under every insertion.
    std::mt19937 rng(5);
    for (int trial = 0; trial < 32; trial++) {
        int kind = trial % 4;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " kind " << kind);
        TestDetail d;
        GEO_PrimNURBMesh *m = randomSurface(d, rng, kind);
        ASSERT_EQ(m->isDegenerate(), 0);
        float u0, u1, v0, v1;
        m->getUDomain(u0, u1);
        m->getVDomain(v0, v1);
        std::vector<UT_Vector4> before(49), after(49);
        ASSERT_EQ(m->evaluateMesh(u0, u1, 7, v0, v1, 7, before.data()), 0);
        std::uniform_real_distribution<float> T(0.05f, 0.95f);
        int op = trial / 4 % 4;
        unsigned cols = m->getNumCols();
        int res;
        if (op == 0)
            res = m->refineU(u0 + (u1 - u0) * T(rng), 1);
        else if (op == 1)
            res = m->subdivideU(u0 + (u1 - u0) * T(rng));
        else if (op == 2)
            res = m->refineV(v0 + (v1 - v0) * T(rng), 2);
        else
            res = m->refineColumns(-2, -1, -1);
        EXPECT_GE(res, 0);
        EXPECT_EQ(m->isDegenerate(), 0);
        EXPECT_EQ(m->isWrappedU(), kind == 1 || kind == 3);
        if (op == 3) {
            EXPECT_EQ(m->getNumCols(), cols + 2);
        }
        float nu0, nu1, nv0, nv1;
        m->getUDomain(nu0, nu1);
        m->getVDomain(nv0, nv1);
        EXPECT_NEAR(nu0, u0, 1e-5);
        EXPECT_NEAR(nu1, u1, 1e-5);
        ASSERT_EQ(m->evaluateMesh(u0, u1, 7, v0, v1, 7, after.data()), 0);
        for (size_t i = 0; i < before.size(); i++)
            expectNear4(after[i], before[i], 2e-4f);
    }
}

// A knot raises its multiplicity to the degree at most: a knot already
// there p times (or an end of the range, whose knots stand p + 1 times)
// inserts nothing and answers its span + 1, the span being the last knot
// not above u by more than the tolerance (at the end of the range, the one
// before the run of end knots). Worked by hand on cubic knot vectors.
TEST(GEO_PrimNURBMeshTest, InsertionStopsAtFullMultiplicity)
{
    const struct {
        const char *what;
        std::vector<float> knots;
        float u;
        int count, answer, added;
    } cases[] = {
        {"interior knot of multiplicity 3", {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}, 1.0f, 1, 7, 0},
        {"within the tolerance of it", {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}, 1.000004f, 2, 7, 0},
        {"end of the range", {0, 0, 0, 0, 1, 2, 2, 2, 2}, 2.0f, 1, 5, 0},
        {"start of the range", {0, 0, 0, 0, 1, 2, 2, 2, 2}, 0.0f, 1, 4, 0},
        // Multiplicity 2: one more copy only, whatever the count asks.
        {"double knot raised to three", {0, 0, 0, 0, 1, 1, 2, 2, 2, 2}, 1.0f, 3, 6, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        SurfSpec s;
        s.cols = int(c.knots.size()) - 4;
        s.uKnots = c.knots;
        s.vKnots = clampedKnots(4, 4);
        GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int col) {
            return UT_Vector4(float(col), float(r), float(col * r), 1);
        });
        EXPECT_EQ(m->refineU(c.u, c.count), c.answer);
        EXPECT_EQ(m->getNumCols(), unsigned(s.cols + c.added));
        EXPECT_EQ(m->getUBasis()->getLength(), int(c.knots.size()) + c.added);
        if (!c.added) {
            EXPECT_EQ(m->getUBasis()->knots(), c.knots);
            for (int col = 0; col < s.cols; col++)
                EXPECT_EQ((*m)(1, unsigned(col)).getPos().x(), float(col));
        }
    }
}

TEST(GEO_PrimNURBMeshTest, PreparingAndFinishingAnInsertionPutTheGridBack)
{
    // Near either end of U the lines rotate away from the seam; a wrapped
    // end-interpolated direction opens with a seam line in between.
    std::mt19937 rng(11);
    for (int kind = 0; kind < 4; kind++)
        for (float at : {0.02f, 0.5f, 0.98f}) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << " at " << at);
            TestDetail d;
            GEO_PrimNURBMesh *m = randomSurface(d, rng, kind);
            float u0, u1, v0, v1;
            m->getUDomain(u0, u1);
            m->getVDomain(v0, v1);
            std::vector<UT_Vector4> before(25), after(25);
            ASSERT_EQ(m->evaluateMesh(u0, u1, 5, v0, v1, 5, before.data()), 0);
            unsigned cols = m->getNumCols();
            int wrapped = m->isWrappedU();
            int span, shift, unrolled;
            ASSERT_GE(m->prepareRefineU(u0 + (u1 - u0) * at, span, shift, unrolled), 0);
            EXPECT_EQ(unrolled, kind == 3 ? 1 : 0);
            EXPECT_EQ(m->getNumCols(), cols + unsigned(unrolled));
            int prepared = span;
            m->finishRefineU(span, shift, unrolled);
            EXPECT_EQ(span, prepared - shift);
            EXPECT_EQ(m->getNumCols(), cols);
            EXPECT_EQ(m->isWrappedU(), wrapped);
            ASSERT_EQ(m->evaluateMesh(u0, u1, 5, v0, v1, 5, after.data()), 0);
            for (size_t i = 0; i < before.size(); i++)
                expectNear4(after[i], before[i], 1e-5f);
            // A parameter outside the range changes nothing.
            EXPECT_EQ(m->prepareRefineU(u1 + 1, span, shift, unrolled), -1);
            EXPECT_EQ(m->getNumCols(), cols);
        }
}

TEST(GEO_PrimNURBMeshTest, InsertThenRemoveRestoresTheSurface)
{
    std::mt19937 rng(13);
    for (int trial = 0; trial < 16; trial++) {
        int alongU = trial % 2, rational = (trial / 2) % 2;
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        TestDetail d;
        GEO_PrimNURBMesh *m = randomSurface(d, rng, rational ? 2 : 0);
        std::vector<UT_Vector4> before = positions(*m);
        std::vector<float> knots = (alongU ? m->getUBasis() : m->getVBasis())->knots();
        unsigned points = d.numPoints();
        float a0, a1, b0, b1;
        m->getUDomain(a0, a1);
        m->getVDomain(b0, b1);
        std::uniform_real_distribution<float> T(0.1f, 0.9f);
        float x = alongU ? a0 + (a1 - a0) * T(rng) : b0 + (b1 - b0) * T(rng);
        int at = alongU ? m->refineU(x, 1) : m->refineV(x, 1);
        ASSERT_GT(at, 0);
        // The inserted knot is the last of its run at index at.
        const GB_Basis *b = alongU ? m->getUBasis() : m->getVBasis();
        ASSERT_FLOAT_EQ(b->getKnot(at), x);
        EXPECT_EQ(alongU ? m->unrefineU(at, 0, -1.0f, nullptr)
                         : m->unrefineV(at, 0, -1.0f, nullptr),
                  1);
        EXPECT_EQ((alongU ? m->getUBasis() : m->getVBasis())->knots(), knots);
        std::vector<UT_Vector4> after = positions(*m);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); i++) {
            expectNear4(after[i], before[i], 2e-4f);
            EXPECT_NEAR(after[i].w(), before[i].w(), 2e-4f);
        }
        EXPECT_EQ(m->isRational(), rational);
        EXPECT_EQ(d.numPoints(), points);
    }
}

// A cubic surface clamped both ways over a grid of rows x cols, its
// points at (column, row) lifted by random heights.
GEO_PrimNURBMesh *bumpySurface(TestDetail &d, int rows, int cols, unsigned seed)
{
    SurfSpec s;
    s.rows = rows;
    s.cols = cols;
    s.uKnots = clampedKnots(cols, 4);
    s.vKnots = clampedKnots(rows, 4);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> R(-1, 1);
    return makeSurface(d, s, [&](int r, int c) {
        return UT_Vector4(float(c), float(r), R(rng), 1);
    });
}

TEST(GEO_PrimNURBMeshTest, RemovalIsAllOrNothing)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = bumpySurface(d, 4, 6, 2);
    std::vector<UT_Vector4> before = positions(*m);
    std::vector<float> knots = m->getUBasis()->knots();
    // Knot 1 (index 4) of a random surface is not removable.
    float e = m->computeRemovalError(1, 0, 4, 1);
    EXPECT_GT(e, 1e-3f);
    EXPECT_EQ(m->unrefineU(4, 1, 1e-3f, nullptr), 0);
    EXPECT_EQ(m->unrefineU(4, 1, -0.5f, nullptr), 0);
    // Out-of-range indices and multiplicities change nothing. (Callers are
    // meant to pass interior knots, but a synth's numbers reach here and an
    // unchecked index would read and write outside the knot vector and the
    // grid, so they are refused.)
    EXPECT_EQ(m->unrefineU(1, 1, -1.0f, nullptr), 0);
    EXPECT_EQ(m->unrefineU(9, 1, -1.0f, nullptr), 0);
    EXPECT_EQ(m->unrefineU(4, 5, -1.0f, nullptr), 0);
    EXPECT_EQ(m->computeRemovalError(1, 9, 4, 1), -1.0f);
    EXPECT_EQ(m->getUBasis()->knots(), knots);
    std::vector<UT_Vector4> after = positions(*m);
    for (size_t i = 0; i < after.size(); i++)
        EXPECT_TRUE(after[i].x() == before[i].x() && after[i].z() == before[i].z());
    // A caller's group keeps the removed column's points.
    GB_PointGroup *g = d.pointGroups().newGroup("kept");
    unsigned points = d.numPoints();
    EXPECT_EQ(m->unrefineU(4, 1, -1.0f, g), 1);
    EXPECT_EQ(m->getNumCols(), 5u);
    EXPECT_EQ(d.numPoints(), points);
    EXPECT_EQ(g->entries(), 4);
}

// The removal estimate on a linear row: removing the middle knot of
// 0 0 1 2 2 moves the row by |P1 - (P0 + P2) / 2|, taken over x, y and z of
// the positions as stored (worked by hand).
TEST(GEO_PrimNURBMeshTest, RemovalErrorTakesStoredPositionsWithoutWeights)
{
    struct Case {
        const char *what;
        UT_Vector4 p1;
        float error;
    } cases[] = {
        {"plain bump", UT_Vector4(1, 1, 0, 1), 1.0f},
        {"weighted bump", UT_Vector4(1, 1, 0, 2), 1.0f},
        {"weight only", UT_Vector4(1, 0, 0, 2), 0.0f},
        {"weighted, in x and z", UT_Vector4(1.5f, 0, 2, 3), 2.0615528f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        SurfSpec s = bilinearStrip();
        GEO_PrimNURBMesh *m = makeSurface(d, s, [&](int r, int col) {
            if (r == 0 && col == 1)
                return c.p1;
            return UT_Vector4(float(col), float(r), 0, 1);
        });
        EXPECT_EQ(m->isRational(), c.p1.w() != 1.0f);
        EXPECT_NEAR(m->computeRemovalError(1, 0, 2, 1), c.error, 1e-5f);
        EXPECT_NEAR(m->computeRemovalError(1, 1, 2, 1), 0.0f, 1e-6f);
    }
}

// The removal estimate written out from its definition on the whole line:
// temp[0] = P[off], temp[last + 1 - off] = P[last + 1], the two-sided
// solve towards the middle, then the distance of the two middle values (or
// of P[i] from the blend of its neighbours), over x, y and z of the
// positions as stored. Indices past the line's end read around it, as a
// wrapped direction does. NaN where a span has zero length.
float wholeLineRemovalError(const GEO_PrimNURBMesh &m, int isU, int line, int r, int s)
{
    const GB_Basis *b = isU ? m.getUBasis() : m.getVBasis();
    const std::vector<float> &U = b->knots();
    const int k = b->getOrder(), p = k - 1;
    const int count = int(isU ? m.getNumCols() : m.getNumRows());
    std::vector<UT_Vector4> P;
    for (int c = 0; c < count; c++)
        P.push_back(isU ? m.ctl(line, c) : m.ctl(c, line));
    auto at = [&](int i) { return P[size_t(i % count)]; };
    const float u = U[size_t(r)];
    const int first = r - p, last = r - s, off = first - 1;
    std::vector<UT_Vector4> temp(size_t(last + 2 - off));
    temp[0] = at(off);
    temp[size_t(last + 1 - off)] = at(last + 1);
    int i = first, j = last, ii = 1, jj = last - off;
    while (j - i > 0) {
        float ai = (u - U[size_t(i)]) / (U[size_t(i + k)] - U[size_t(i)]);
        float aj = (u - U[size_t(j)]) / (U[size_t(j + k)] - U[size_t(j)]);
        if (!std::isfinite(ai) || !std::isfinite(aj) || ai == 0 || aj == 1)
            return std::nanf("");
        for (int q = 0; q < 4; q++) {
            temp[size_t(ii)][q] = (at(i)[q] - (1 - ai) * temp[size_t(ii - 1)][q]) / ai;
            temp[size_t(jj)][q] = (at(j)[q] - aj * temp[size_t(jj + 1)][q]) / (1 - aj);
        }
        i++, ii++, j--, jj--;
    }
    float d2 = 0;
    for (int q = 0; q < 3; q++) {
        float d;
        if (j < i) {
            d = temp[size_t(ii - 1)][q] - temp[size_t(jj + 1)][q];
        } else {
            float ai = (u - U[size_t(i)]) / (U[size_t(i + k)] - U[size_t(i)]);
            d = at(i)[q] - (ai * temp[size_t(ii + 1)][q] + (1 - ai) * temp[size_t(ii - 1)][q]);
        }
        d2 += d * d;
    }
    return std::sqrt(d2);
}

// Every knot, multiplicity and line of random open, periodic, rational and
// wrapped end-interpolated surfaces in both directions: the estimate is
// bit for bit the whole-line one, with and without a caller's scratch (one
// scratch serving every call, across orders and line lengths).
TEST(GEO_PrimNURBMeshTest, RemovalErrorIsTheWholeLineEstimate)
{
    std::mt19937 rng(298);
    GB_KnotRemovalScratch scratch;
    int compared = 0;
    for (int round = 0; round < 6; round++)
        for (int kind = 0; kind < 4; kind++) {
            TestDetail d;
            GEO_PrimNURBMesh *m = randomSurface(d, rng, kind);
            for (int isU = 0; isU < 2; isU++) {
                const GB_Basis *b = isU ? m->getUBasis() : m->getVBasis();
                const int k = b->getOrder(), mIndex = int(b->knots().size()) - 1;
                const int lines = int(isU ? m->getNumRows() : m->getNumCols());
                for (int r = k; r <= mIndex - k; r++)
                    for (int s = 1; s < k; s++)
                        for (int line = 0; line < lines; line++) {
                            SCOPED_TRACE(::testing::Message() << "round " << round << " kind "
                                                              << kind << " isU " << isU << " r "
                                                              << r << " s " << s << " line "
                                                              << line);
                            const float want = wholeLineRemovalError(*m, isU, line, r, s);
                            const float plain = m->computeRemovalError(isU, line, r, s);
                            const float kept = m->computeRemovalError(isU, line, r, s, scratch);
                            if (std::isnan(want)) {
                                EXPECT_EQ(plain, -1.0f);
                                EXPECT_EQ(kept, -1.0f);
                                continue;
                            }
                            EXPECT_EQ(plain, want);
                            EXPECT_EQ(kept, want);
                            compared++;
                        }
            }
        }
    EXPECT_GT(compared, 500);
}

// The values of the vertices and points an insertion makes: the plain form
// gives them the defaults; a list of vertex (point) values copies the whole
// vertex (point) record of the neighbour the new position comes from, and
// at a knot already present the records move along with the positions, so
// the copy is that of the column before the run.
TEST(GEO_PrimNURBMeshTest, InsertionGivesNewVerticesTheirRecords)
{
    struct Case {
        const char *name;
        int list; // 0 none, 1 vertex list, 2 point list
        float u;
        int vid[8], pid[8];
    } cases[] = {
        // Between knots 1 and 2 (span 4): column 4 is new.
        {"plain", 0, 1.5f, {0, 1, 2, 3, -1, 4, 5, 6}, {0, 1, 2, 3, -1, 4, 5, 6}},
        {"vertex list", 1, 1.5f, {0, 1, 2, 3, 4, 4, 5, 6}, {0, 1, 2, 3, -1, 4, 5, 6}},
        {"point list", 2, 1.5f, {0, 1, 2, 3, -1, 4, 5, 6}, {0, 1, 2, 3, 4, 4, 5, 6}},
        // At knot 1 (index 4, multiplicity 1): column 4 takes column 3's.
        {"vertex list at a knot", 1, 1.0f, {0, 1, 2, 3, 3, 4, 5, 6}, {0, 1, 2, 3, -1, 4, 5, 6}},
        {"point list at a knot", 2, 1.0f, {0, 1, 2, 3, -1, 4, 5, 6}, {0, 1, 2, 3, 3, 4, 5, 6}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TestDetail d;
        int idef = -1;
        float fdef = 0;
        d.addAttribute("vid", 4, GB_ATTRIB_INT, &idef, GEO_VERTEX_DICT);
        d.addAttribute("pid", 4, GB_ATTRIB_INT, &idef, GEO_POINT_DICT);
        d.addAttribute("vf", 4, GB_ATTRIB_FLOAT, &fdef, GEO_VERTEX_DICT);
        d.addAttribute("pf", 4, GB_ATTRIB_FLOAT, &fdef, GEO_POINT_DICT);
        const int voff = d.vertexAttribs().getOffset("vid", 4, GB_ATTRIB_INT);
        const int poff = d.pointAttribs().getOffset("pid", 4, GB_ATTRIB_INT);
        GEO_PrimNURBMesh *m = plane(d, 4, 7, 4, 6, 3);
        for (unsigned r = 0; r < m->getNumRows(); r++)
            for (unsigned c = 0; c < m->getNumCols(); c++) {
                *(*m)(r, c).getData().intAt(voff) = int(c);
                *(*m)(r, c).getPt()->getData().intAt(poff) = int(c);
            }
        GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
        ASSERT_GT(d.vertexAttribs().getFloatOffsets(vl), 0);
        ASSERT_GT(d.pointAttribs().getFloatOffsets(pl), 0);
        int res = k.list == 0 ? m->refineU(k.u, 1)
                              : m->refineU(k.u, k.list == 1 ? vl : pl, 1);
        ASSERT_GT(res, 0);
        ASSERT_EQ(m->getNumCols(), 8u);
        for (unsigned r = 0; r < m->getNumRows(); r++)
            for (unsigned c = 0; c < 8; c++) {
                SCOPED_TRACE(::testing::Message() << r << " " << c);
                EXPECT_EQ(*(*m)(r, c).getData().intAt(voff), k.vid[c]);
                EXPECT_EQ(*(*m)(r, c).getPt()->getData().intAt(poff), k.pid[c]);
            }
    }
}

// The attribute forms move whole value records: the vertices (or points)
// behind the removed knot take every value of their right neighbours, the
// listed floats recomputed, the others shifted as they are.
TEST(GEO_PrimNURBMeshTest, RemovalShiftsWholeRecords)
{
    for (int vertexDict : {1, 0}) {
        SCOPED_TRACE(vertexDict ? "vertex values" : "point values");
        const int cls = vertexDict ? GEO_VERTEX_DICT : GEO_POINT_DICT;
        TestDetail d;
        float fdef = 0;
        int idef = -1;
        d.addAttribute("f", 4, GB_ATTRIB_FLOAT, &fdef, cls);
        d.addAttribute("id", 4, GB_ATTRIB_INT, &idef, cls);
        const GB_AttributeDict &dict =
            vertexDict ? static_cast<const GB_AttributeDict &>(d.vertexAttribs())
                       : static_cast<const GB_AttributeDict &>(d.pointAttribs());
        const int foff = dict.getOffset("f", 4, GB_ATTRIB_FLOAT);
        const int ioff = dict.getOffset("id", 4, GB_ATTRIB_INT);
        // Seven columns of a cubic plane; knot 4 (the first interior one)
        // goes, so fout = (2 * 4 - 1 - 3) / 2 = 2 and columns 3 .. 6 move
        // one place down.
        GEO_PrimNURBMesh *m = plane(d, 4, 7, 4, 6, 3);
        auto block = [&](unsigned r, unsigned c) -> GB_AttributeData & {
            return vertexDict ? (*m)(r, c).getData() : (*m)(r, c).getPt()->getData();
        };
        for (unsigned r = 0; r < m->getNumRows(); r++)
            for (unsigned c = 0; c < m->getNumCols(); c++) {
                *block(r, c).floatAt(foff) = float(c);
                *block(r, c).intAt(ioff) = int(10 * r + c);
            }
        GB_AttribOffsetList list(vertexDict ? GB_DICT_VERTEX : GB_DICT_POINT, 0);
        ASSERT_GT(dict.getFloatOffsets(list), 0);
        ASSERT_EQ(m->unrefineU(4, list, 1, -1.0f, nullptr), 1);
        ASSERT_EQ(m->getNumCols(), 6u);
        const int kept[6] = {0, 1, 3, 4, 5, 6};
        for (unsigned r = 0; r < m->getNumRows(); r++)
            for (unsigned c = 0; c < 6; c++) {
                SCOPED_TRACE(::testing::Message() << r << " " << c);
                EXPECT_EQ(*block(r, c).intAt(ioff), int(10 * r) + kept[c]);
                // The float, linear in the columns like x, stays x / 1.
                EXPECT_NEAR(*block(r, c).floatAt(foff), (*m)(r, c).getPos().x(), 1e-4f);
            }
    }
}


// A rational surface carrying a point float through a V removal: the float
// is homogenized with the position (times w), solved with it and divided by
// the new weight. The expected grid comes from a Python transcription of the
// removal's steps (homogenize x, y, z and the listed float by w, solve from
// both ends, rewrite, shift, drop the last row, dehomogenize):
// tests/geo/nurbs_removal_attrib_ref.py.
TEST(GEO_PrimNURBMeshTest, RationalRemovalCarriesListedFloatsHomogeneously)
{
    TestDetail d;
    float fdef = 0;
    d.addAttribute("f", 4, GB_ATTRIB_FLOAT, &fdef, GEO_POINT_DICT);
    const int foff = d.pointAttribs().getOffset("f", 4, GB_ATTRIB_FLOAT);
    SurfSpec s;
    s.rows = 5;
    s.cols = 2;
    s.uOrder = 2;
    s.uKnots = {0, 0, 1, 1};
    s.vOrder = 3;
    s.vKnots = {0, 0, 0, 1, 2, 3, 3, 3};
    GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c) + 0.1f * float(r * r), float(r) + 0.3f * float(c),
                          float((r * 3 + c * 2) % 4) * 0.5f, 1 + 0.25f * float((r + 2 * c) % 3));
    });
    ASSERT_TRUE(m->isRational());
    for (unsigned r = 0; r < 5; r++)
        for (unsigned c = 0; c < 2; c++)
            *(*m)(r, c).getPt()->getData().floatAt(foff) =
                2 + float(r) - 0.5f * float(c) + 0.2f * float(r * r);
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    ASSERT_GT(d.pointAttribs().getFloatOffsets(list), 0);
    ASSERT_EQ(m->unrefineV(3, list, 1, -1.0f, nullptr), 1);
    EXPECT_EQ(m->getVBasis()->knots(), (std::vector<float>{0, 0, 0, 2, 3, 3, 3}));
    ASSERT_EQ(m->getNumRows(), 4u);
    EXPECT_TRUE(m->isRational());
    const float want[4][2][5] = {
        {{0, 0, 0, 1, 2}, {1, 0.3f, 1, 1.5f, 1.5f}},
        {{0.257143f, 1.714286f, 1.142857f, 1.75f, 4.228571f},
         {1.066667f, 1.633333f, -1, 1.125f, 2.966667f}},
        {{0.9f, 3, 0.5f, 1, 6.8f}, {1.9f, 3.3f, 1.5f, 1.5f, 6.3f}},
        {{1.6f, 4, 0, 1.25f, 9.2f}, {2.6f, 4.3f, 1, 1, 8.7f}},
    };
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 2; c++) {
            SCOPED_TRACE(::testing::Message() << "row " << r << " col " << c);
            const float *g = want[r][c];
            expectNear4((*m)(r, c).getPos(), UT_Vector4(g[0], g[1], g[2], g[3]), 1e-4f);
            EXPECT_NEAR(*(*m)(r, c).getPt()->getData().floatAt(foff), g[4], 1e-4f);
        }
}
// Removal reached through the hull: a mesh has no knots and answers 0
// unchanged; a NURB surface removes, and the direction-chosen form picks
// U or V.
TEST(GEO_PrimNURBMeshTest, RemovalThroughTheHull)
{
    TestDetail d;
    GEO_PrimMesh *mesh = makeMesh(d, 4, 5, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 1);
    });
    GEO_Hull &mh = *mesh;
    GB_AttribOffsetList none(GB_DICT_POINT, 0);
    EXPECT_EQ(mh.unrefineU(2, 1, -1.0f, nullptr), 0);
    EXPECT_EQ(mh.unrefineV(2, none, 1, -1.0f, nullptr), 0);
    EXPECT_EQ(mesh->getNumCols(), 5u);
    EXPECT_EQ(mesh->getNumRows(), 4u);

    GEO_PrimNURBMesh *m = plane(d, 7, 7, 4, 6, 6);
    GEO_Hull &h = *m;
    EXPECT_EQ(h.unrefineU(4, 1, -1.0f, nullptr), 1);
    EXPECT_EQ(m->getNumCols(), 6u);
    EXPECT_EQ(m->unrefine(0, 4, none, 1, -1.0f, nullptr), 1);
    EXPECT_EQ(m->getNumRows(), 6u);
    EXPECT_EQ(m->unrefine(1, 4, 0, -1.0f, nullptr), 1);
    EXPECT_EQ(m->getNumCols(), 5u);
    EXPECT_EQ(m->getNumRows(), 6u);
}

TEST(GEO_PrimNURBMeshTest, RefusedInsertionChangesNothing)
{
    TestDetail d;
    std::mt19937 rng(9);
    GEO_PrimNURBMesh *m = randomSurface(d, rng, 2);
    ASSERT_TRUE(m->isRational());
    std::vector<UT_Vector4> before = positions(*m);
    std::vector<float> knots = m->getUBasis()->knots();
    float u0, u1;
    m->getUDomain(u0, u1);
    EXPECT_EQ(m->refineU(u1 + 1, 1), -1);
    EXPECT_EQ(m->refineV(-100, 1), -1);
    EXPECT_TRUE(m->isRational());
    EXPECT_EQ(m->getUBasis()->knots(), knots);
    std::vector<UT_Vector4> after = positions(*m);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); i++)
        EXPECT_TRUE(after[i].x() == before[i].x() && after[i].w() == before[i].w());
}

// -- Sampling ------------------------------------------------------------------------------------------

TEST(GEO_PrimNURBMeshTest, GridsEndExactlyAndIsoCurvesMatch)
{
    std::mt19937 rng(3);
    TestDetail d;
    GEO_PrimNURBMesh *m = randomSurface(d, rng, 2);
    float u0, u1, v0, v1;
    m->getUDomain(u0, u1);
    m->getVDomain(v0, v1);
    std::vector<UT_Vector4> g(7 * 3);
    ASSERT_EQ(m->evaluateMesh(u0, u1, 7, v0, v1, 3, g.data()), 0);
    UT_Vector4 last;
    m->evaluateSpline(u1, v1, last);
    EXPECT_TRUE(g.back().x() == last.x() && g.back().y() == last.y());
    // nv = 1 samples vTo only.
    std::vector<UT_Vector4> one(2);
    ASSERT_EQ(m->evaluateMesh(u0, u1, 2, v0, v1, 1, one.data()), 0);
    m->evaluateSpline(u0, v1, last);
    EXPECT_EQ(one[0].x(), last.x());

    // Iso-curve control points evaluated with the other basis. On a
    // rational surface each point is the weighted blend of the Euclidean
    // points with the weight sum as its own weight: giving it the blend of
    // the weights times the weights over the sum instead would make the
    // iso-curve's rational evaluation miss the surface it is the curve of.
    float u = u0 + 0.37f * (u1 - u0);
    std::vector<UT_Vector4> cv(m->getNumRows());
    ASSERT_EQ(m->isoCurvePointsV(u, cv.data()), 0);
    for (float t : {0.1f, 0.5f, 0.9f}) {
        float v = v0 + t * (v1 - v0);
        UT_Vector4 direct;
        m->evaluateSpline(u, v, direct);
        float N[11];
        int first;
        ASSERT_EQ(m->computeVBasis(v, N, first, 0, -1), 0);
        float acc[4] = {0, 0, 0, 0}, den = 0;
        for (int j = 0; j < m->getVOrder(); j++) {
            const UT_Vector4 &P = cv[size_t(first + j)];
            den += N[j] * P.w();
            for (int q = 0; q < 3; q++)
                acc[q] += N[j] * P.w() * P[q];
        }
        EXPECT_NEAR(acc[0] / den, direct.x(), 1e-4);
        EXPECT_NEAR(acc[2] / den, direct.z(), 1e-4);
    }
}

TEST(GEO_PrimNURBMeshTest, ClampWorkedExampleInBothDirections)
{
    for (int alongU : {1, 0}) {
        SCOPED_TRACE(alongU ? "U" : "V");
        TestDetail d;
        SurfSpec s;
        s.uOrder = alongU ? 4 : 2;
        s.vOrder = alongU ? 2 : 4;
        s.rows = alongU ? 2 : 5;
        s.cols = alongU ? 5 : 2;
        std::vector<float> free = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        (alongU ? s.uKnots : s.vKnots) = free;
        (alongU ? s.vKnots : s.uKnots) = {0, 0, 1, 1};
        (alongU ? s.uEnd : s.vEnd) = 0;
        std::mt19937 rng(4);
        std::uniform_real_distribution<float> R(-1, 1);
        GEO_PrimNURBMesh *m = makeSurface(d, s, [&](int r, int c) {
            return UT_Vector4(float(c), float(r), R(rng), 1);
        });
        ASSERT_EQ(m->isDegenerate(), 0);
        std::vector<UT_Vector4> before(25), after(25);
        float u0, u1, v0, v1;
        m->getUDomain(u0, u1);
        m->getVDomain(v0, v1);
        ASSERT_EQ(m->evaluateMesh(u0, u1, 5, v0, v1, 5, before.data()), 0);
        unsigned points = d.numPoints();
        ASSERT_EQ(alongU ? m->clampU() : m->clampV(), 0);
        const GB_Basis *b = alongU ? m->getUBasis() : m->getVBasis();
        EXPECT_EQ(b->knots(), (std::vector<float>{3, 3, 3, 3, 4, 5, 5, 5, 5}));
        EXPECT_EQ(alongU ? m->getNumCols() : m->getNumRows(), 5u);
        EXPECT_EQ(alongU ? m->isUEndInterpolated() : m->isVEndInterpolated(), 1);
        EXPECT_EQ(m->isDegenerate(), 0);
        // The removed lines' points were deleted with them.
        EXPECT_EQ(d.numPoints(), points + 2 * 4 - 2 * 4);
        ASSERT_EQ(m->evaluateMesh(u0, u1, 5, v0, v1, 5, after.data()), 0);
        for (size_t i = 0; i < before.size(); i++)
            expectNear4(after[i], before[i], 1e-4f);
        // Clamping again changes nothing.
        std::vector<UT_Vector4> pos = positions(*m);
        EXPECT_EQ(alongU ? m->clampU() : m->clampV(), 0);
        EXPECT_EQ(positions(*m).size(), pos.size());
        // Unclamp then clamp: the same valid range.
        if (alongU)
            m->unclampU();
        else
            m->unclampV();
        EXPECT_EQ(alongU ? m->isUEndInterpolated() : m->isVEndInterpolated(), 0);
        EXPECT_EQ(m->isDegenerate(), 0);
        ASSERT_EQ(alongU ? m->clampU() : m->clampV(), 0);
        b = alongU ? m->getUBasis() : m->getVBasis();
        EXPECT_NEAR(b->knots().front(), 3, 1e-5);
        EXPECT_NEAR(b->knots().back(), 5, 1e-5);
    }
}

// A caller's group keeps the points of the removed columns in the detail
// and gathers them; a surface whose valid range already ends in knots of
// multiplicity p loses no column.
TEST(GEO_PrimNURBMeshTest, ClampWithCallersGroupAndFullEndKnots)
{
    TestDetail d;
    SurfSpec s = cubicStrip(5, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0);
    GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0.1f * float(c * c), 1);
    });
    const unsigned points = d.numPoints();
    GB_PointGroup *keep = d.pointGroups().newGroup("keep");
    ASSERT_EQ(m->clampU(keep), 0);
    EXPECT_EQ(m->getUBasis()->knots(), (std::vector<float>{3, 3, 3, 3, 4, 5, 5, 5, 5}));
    // Four knots inserted add four columns of two points; four columns
    // removed leave theirs behind, all in the group.
    EXPECT_EQ(d.numPoints(), points + 2 * 4);
    EXPECT_EQ(keep->entries(), 2 * 4);
    for (unsigned r = 0; r < m->getNumRows(); r++)
        for (unsigned c = 0; c < m->getNumCols(); c++)
            EXPECT_FALSE(keep->contains((*m)(r, c).getPt()));
    EXPECT_NE(d.pointGroups().find("keep"), nullptr);

    // A quadratic whose valid range starts and ends in knots of
    // multiplicity 2 = p: insertion adds nothing there (a knot reaches
    // multiplicity p at most), U[1] and U[c - 2] already hold the range's
    // ends, so no column goes and only the end knots change.
    TestDetail e;
    SurfSpec t = cubicStrip(4, {0, 1, 1, 2, 3, 3, 4}, 0);
    t.uOrder = 3;
    GEO_PrimNURBMesh *n = makeSurface(e, t, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 1);
    });
    const unsigned before = e.numPoints();
    ASSERT_EQ(n->clampU(), 0);
    EXPECT_EQ(n->getUBasis()->knots(), (std::vector<float>{1, 1, 1, 2, 3, 3, 3}));
    EXPECT_EQ(n->getNumCols(), 4u);
    EXPECT_EQ(n->isUEndInterpolated(), 1);
    EXPECT_EQ(e.numPoints(), before);
}

// Clamping a wrapped direction: after the start knot is inserted, the rows
// turn one vertex to the front for every leading knot dropped, trailing
// knots go until the last valid one is next to last, and the ends take
// the range's values; no column is removed.
TEST(GEO_PrimNURBMeshTest, ClampWrappedTurnsRowsAndTrimsKnots)
{
    auto at = [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0.25f * float((c * 7 + r * 3) % 5), 1);
    };
    SurfSpec s = cubicStrip(5, uniformKnots(5 + 2 * 4 - 1), 0);
    s.wrapU = 1;
    TestDetail d;
    GEO_PrimNURBMesh *m = makeSurface(d, s, at);
    TestDetail e;
    GEO_PrimNURBMesh *ref = makeSurface(e, s, at);
    // Steps 1 to 4 on the reference: the start of the valid range inserted
    // k - 2 times.
    const float uStart = ref->getUBasis()->knots()[3];
    ASSERT_GE(ref->refineU(uStart, 2), 0);
    std::vector<float> K = ref->getUBasis()->knots();
    std::vector<std::vector<UT_Vector4>> rows(ref->getNumRows());
    for (unsigned r = 0; r < ref->getNumRows(); r++)
        for (unsigned c = 0; c < ref->getNumCols(); c++)
            rows[r].push_back((*ref)(r, c).getPos());
    while (K[1] != uStart) {
        for (auto &row : rows)
            std::rotate(row.begin(), row.begin() + 1, row.end());
        K.erase(K.begin());
    }
    const float uEnd = K[K.size() - 4];
    while (K[K.size() - 2] != uEnd)
        K.erase(K.begin() + long(K.size() - 2));
    K.front() = uStart;
    K.back() = uEnd;

    ASSERT_EQ(m->clampU(), 0);
    EXPECT_EQ(m->isUEndInterpolated(), 1);
    EXPECT_EQ(m->isWrappedU(), 1);
    EXPECT_EQ(m->getUBasis()->knots(), K);
    ASSERT_EQ(m->getNumCols(), rows[0].size());
    for (unsigned r = 0; r < m->getNumRows(); r++)
        for (unsigned c = 0; c < m->getNumCols(); c++) {
            SCOPED_TRACE(::testing::Message() << r << " " << c);
            expectNear4((*m)(r, c).getPos(), rows[r][c], 0);
        }
}

// A surface with the orders, sizes and knots that s gives, whose control
// points stand on the integer grid at heights in [-1, 1] drawn from seed.
GEO_PrimNURBMesh *bumpySurface(TestDetail &d, const SurfSpec &s, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> R(-1, 1);
    return makeSurface(d, s, [&](int r, int col) {
        return UT_Vector4(float(col), float(r), R(rng), 1);
    });
}

// The surface sampled 7 x 7 over the parameter rectangle [u0, u1] x [v0, v1]
// (empty when the evaluation fails).
struct SampleRange {
    float u0, u1, v0, v1;
};
SampleRange validRange(const GEO_PrimNURBMesh *m)
{
    SampleRange r{};
    m->getUDomain(r.u0, r.u1);
    m->getVDomain(r.v0, r.v1);
    return r;
}
std::vector<UT_Vector4> samples7(const GEO_PrimNURBMesh *m, const SampleRange &r)
{
    std::vector<UT_Vector4> out(49);
    if (m->evaluateMesh(r.u0, r.u1, 7, r.v0, r.v1, 7, out.data()) != 0)
        out.clear();
    return out;
}

// Unclamping gives free end knots (a third of the opposite end span beyond
// the valid range) and moves the end control points so that the surface
// keeps its shape over the valid range, for linear, quadratic and cubic
// directions.
TEST(GEO_PrimNURBMeshTest, UnclampingKeepsTheSurface)
{
    struct Case {
        int order;
        std::vector<float> knots, expect;
    };
    const Case cases[] = {
        {2, {0, 0, 1, 2, 3, 4, 4}, {0, 0, 1, 2, 3, 4, 4}},
        {3, {0, 0, 0, 1, 2, 3, 3, 3}, {-1.0f / 3, -1.0f / 3, 0, 1, 2, 3, 10.0f / 3, 10.0f / 3}},
        {4, {0, 0, 0, 0, 1, 3, 3, 3, 3}, {-1, -1, -2.0f / 3, 0, 1, 3, 10.0f / 3, 4, 4}},
    };
    for (const Case &c : cases) {
        for (int alongU : {1, 0}) {
            SCOPED_TRACE(::testing::Message() << "order " << c.order << (alongU ? " U" : " V"));
            TestDetail d;
            int n = int(c.knots.size()) - c.order;
            SurfSpec s;
            (alongU ? s.uOrder : s.vOrder) = c.order;
            (alongU ? s.vOrder : s.uOrder) = 2;
            (alongU ? s.cols : s.rows) = n;
            (alongU ? s.rows : s.cols) = 3;
            (alongU ? s.uKnots : s.vKnots) = c.knots;
            (alongU ? s.vKnots : s.uKnots) = clampedKnots(3, 2);
            GEO_PrimNURBMesh *m = bumpySurface(d, s, unsigned(c.order));
            const SampleRange range = validRange(m);
            const std::vector<UT_Vector4> before = samples7(m, range);
            ASSERT_EQ(before.size(), 49u);
            if (alongU)
                m->unclampU();
            else
                m->unclampV();
            const GB_Basis *b = alongU ? m->getUBasis() : m->getVBasis();
            ASSERT_EQ(b->knots().size(), c.expect.size());
            for (size_t i = 0; i < c.expect.size(); i++)
                EXPECT_NEAR(b->knots()[i], c.expect[i], 1e-5f) << i;
            EXPECT_EQ(alongU ? m->isUEndInterpolated() : m->isVEndInterpolated(), 0);
            const std::vector<UT_Vector4> after = samples7(m, range);
            ASSERT_EQ(after.size(), 49u);
            for (size_t i = 0; i < before.size(); i++)
                expectNear4(after[i], before[i], 1e-4f);
        }
    }
}

TEST(GEO_PrimNURBMeshTest, UnifiedBasesTakeTheDomainOfTheGroupsFirstSurface)
{
    TestDetail d;
    auto at = [](int r, int c) { return UT_Vector4(float(c), float(r), 0, 1); };
    SurfSpec s;
    s.uKnots = {0, 0, 0, 0, 1, 1, 1, 1};
    s.vKnots = clampedKnots(4, 4);
    GEO_PrimNURBMesh *a = makeSurface(d, s, at);
    s.uKnots = {0, 0, 0, 0, 2, 2, 2, 2};
    GEO_PrimNURBMesh *b = makeSurface(d, s, at);
    // An ordered group that names b before a.
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("pair");
    g->add(b, 1);
    g->add(a, 1);
    ASSERT_EQ(GEO_PrimNURBMesh::unifyUBases(d, g), 0);
    for (GEO_PrimNURBMesh *m : {a, b}) {
        float u0, u1;
        m->getUDomain(u0, u1);
        EXPECT_FLOAT_EQ(u0, 0);
        EXPECT_FLOAT_EQ(u1, 2);
    }
    EXPECT_EQ(a->getUBasis()->knots(), b->getUBasis()->knots());
}

TEST(GEO_PrimNURBMeshTest, ExtractTransposeAndMatch)
{
    TestDetail d;
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> R(-1, 1);
    SurfSpec s;
    s.rows = 5;
    s.cols = 7;
    s.uKnots = clampedKnots(7, 4);
    s.vKnots = clampedKnots(5, 4);
    GEO_PrimNURBMesh *m = makeSurface(d, s, [&](int r, int c) {
        return UT_Vector4(float(c), float(r), R(rng), 1);
    });
    unsigned prims = d.numPrimitives(), points = d.numPoints();
    GEO_PrimNURBMesh *e = m->extract(1.2f, 1.7f, 0.5f, 1.5f);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getNumCols(), 4u);
    EXPECT_EQ(e->getUBasis()->knots(),
              (std::vector<float>{1.2f, 1.2f, 1.2f, 1.2f, 1.7f, 1.7f, 1.7f, 1.7f}));
    EXPECT_EQ(e->getVBasis()->getLength(), 2 * 4 + 1);
    EXPECT_EQ(d.numPoints(), points + e->getNumRows() * e->getNumCols());
    for (float u : {1.2f, 1.45f, 1.7f})
        for (float v : {0.5f, 0.9f, 1.5f}) {
            UT_Vector4 a, b;
            ASSERT_EQ(m->evaluateSpline(u, v, a), 0);
            ASSERT_EQ(e->evaluateSpline(u, v, b), 0);
            expectNear4(a, b, 1e-4f);
        }
    EXPECT_FALSE(m->extract(1.7f, 1.2f, 0, 1));
    EXPECT_FALSE(m->extract(0, 5, 0, 1));
    EXPECT_EQ(d.numPrimitives(), prims + 1);

    std::vector<UT_Vector4> pos = positions(*m);
    std::vector<float> uk = m->getUBasis()->knots(), vk = m->getVBasis()->knots();
    UT_Vector4 p0;
    m->evaluateSpline(0.3f, 1.1f, p0);
    m->transpose();
    EXPECT_EQ(m->getNumRows(), 7u);
    UT_Vector4 p1;
    m->evaluateSpline(1.1f, 0.3f, p1);
    expectNear4(p1, p0, 1e-6f);
    m->transpose();
    EXPECT_EQ(m->getUBasis()->knots(), uk);
    EXPECT_EQ(m->getVBasis()->knots(), vk);
    std::vector<UT_Vector4> again = positions(*m);
    for (size_t i = 0; i < pos.size(); i++)
        EXPECT_TRUE(again[i].x() == pos[i].x() && again[i].z() == pos[i].z());

    GB_NURBBasis target(std::vector<float>{0, 0, 0, 0, 0.5f, 1, 2, 3, 4, 4, 4, 4}.data(), 12, 4);
    EXPECT_EQ(m->matchUBasis(target), 0);
    EXPECT_EQ(m->getUBasis()->knots(), target.knots());
    EXPECT_EQ(m->getNumCols(), 8u);
    GB_NURBBasis quad(std::vector<float>{0, 0, 0, 4, 4, 4}.data(), 6, 3);
    EXPECT_EQ(m->matchUBasis(quad), -1);
}

// The whole valid range of a free-ended cubic (knots 0 .. 8 on 5 columns,
// valid range [3, 5]) is cut to that range: both ends made full knots,
// knots 3 x 4, 4, 5 x 4 on 5 columns (worked by hand: after the cuts the
// knots are 0 1 2 3 3 3 4 5 5 5 6 7 8, i0 = 5, i1 = 7, 2k + i1 - i0 - 1 = 9
// knots, 9 columns less 2 at the end and i0 + 1 - k = 2 at the start). An
// open, end-interpolated surface over its whole range comes back as its
// copy with the same knots.
TEST(GEO_PrimNURBMeshTest, ExtractOfTheWholeRange)
{
    TestDetail d;
    SurfSpec s;
    s.rows = 4;
    s.cols = 5;
    s.uKnots = uniformKnots(9);
    s.vKnots = clampedKnots(4, 4);
    s.uEnd = 0;
    GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0.3f * float(c * r) - 0.1f * float(c * c), 1);
    });
    unsigned points = d.numPoints();
    GEO_PrimNURBMesh *e = m->extract(3, 5, 0, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getNumCols(), 5u);
    EXPECT_EQ(e->getNumRows(), 4u);
    EXPECT_EQ(e->getUBasis()->knots(), (std::vector<float>{3, 3, 3, 3, 4, 5, 5, 5, 5}));
    EXPECT_TRUE(e->getUEndInterpolation());
    EXPECT_EQ(d.numPoints(), points + 20u);
    for (float u : {3.0f, 3.6f, 4.25f, 5.0f})
        for (float v : {0.0f, 0.4f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << u << " " << v);
            UT_Vector4 a, b;
            ASSERT_EQ(m->evaluateSpline(u, v, a), 0);
            ASSERT_EQ(e->evaluateSpline(u, v, b), 0);
            expectNear4(a, b, 1e-4f);
        }

    s.uKnots = clampedKnots(5, 4);
    s.uEnd = 1;
    GEO_PrimNURBMesh *open = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 1);
    });
    float u0, u1;
    open->getUDomain(u0, u1);
    GEO_PrimNURBMesh *same = open->extract(u0, u1, 0, 1);
    ASSERT_NE(same, nullptr);
    EXPECT_NE(same, open);
    EXPECT_EQ(same->getNumCols(), 5u);
    EXPECT_EQ(same->getUBasis()->knots(), open->getUBasis()->knots());
}

// An unblended join with closeKnots of two end-interpolated cubics
// unclamps both for the join and clamps this surface again afterwards:
// the result is end-interpolated in U again and still starts at its first
// column; the partner was a copy, so the other surface and the detail's
// primitive count are as they were.
TEST(GEO_PrimNURBMeshTest, UnblendedCloseKnotsJoinClampsAgain)
{
    TestDetail d;
    SurfSpec s;
    s.rows = 4;
    s.cols = 5;
    s.uKnots = clampedKnots(5, 4);
    s.vKnots = clampedKnots(4, 4);
    auto make = [&](float x0) {
        return makeSurface(d, s, [&](int r, int c) {
            return UT_Vector4(x0 + float(c), float(r), 0.2f * float(c * c), 1);
        });
    };
    GEO_PrimNURBMesh *a = make(0), *b = make(6);
    const std::vector<float> bKnots = b->getUBasis()->knots();
    const unsigned prims = d.numPrimitives();
    UT_Vector4 start;
    ASSERT_EQ(a->evaluateSpline(0, 0.5f, start), 0);
    ASSERT_EQ(a->attachU(b, 0, 0.5f, 0.5f, 1, nullptr), 0);
    EXPECT_TRUE(a->getUEndInterpolation());
    EXPECT_EQ(a->isDegenerate(), 0);
    EXPECT_EQ(d.numPrimitives(), prims);
    EXPECT_EQ(b->getUBasis()->knots(), bKnots);
    EXPECT_TRUE(b->getUEndInterpolation());
    float u0, u1;
    a->getUDomain(u0, u1);
    UT_Vector4 now;
    ASSERT_EQ(a->evaluateSpline(u0, 0.5f, now), 0);
    expectNear4(now, start, 1e-4f);
}

// Rectangles of surfaces wrapped in U (periodic and end-interpolated), one
// ending at the end of the U range (cut from the unrolled copy) and one
// inside it: open, clamped pieces that follow the surface, and nothing
// left behind in the detail.
TEST(GEO_PrimNURBMeshTest, ExtractCarriesAttributesThroughItsCuts)
{
    // A vertex value equal to the x of the vertex's point: knot insertion
    // blends values with the weights it gives the positions, so every
    // vertex of an extracted piece still holds its own point's x.
    TestDetail d;
    float def = 0;
    d.addAttribute("vx", 4, GB_ATTRIB_FLOAT, &def, GEO_VERTEX_DICT);
    int off = d.vertexAttribs().getOffset("vx", 4, GB_ATTRIB_FLOAT);
    GEO_PrimNURBMesh *m = makeSurface(d, cubicStrip(6, clampedKnots(6, 4)), [](int r, int c) {
        return UT_Vector4(c + 0.1f * c * c, float(r), 0.2f * c, 1);
    });
    for (unsigned r = 0; r < m->getNumRows(); r++)
        for (unsigned c = 0; c < m->getNumCols(); c++)
            *(*m)(r, c).getData().floatAt(off) = (*m)(r, c).getPos().x();
    GEO_PrimNURBMesh *piece = m->extract(0.5f, 2.3f, 0.25f, 1.0f);
    ASSERT_NE(piece, nullptr);
    for (unsigned r = 0; r < piece->getNumRows(); r++)
        for (unsigned c = 0; c < piece->getNumCols(); c++) {
            SCOPED_TRACE(testing::Message() << r << " " << c);
            const GEO_Vertex &vtx = (*piece)(r, c);
            EXPECT_NEAR(*vtx.getData().floatAt(off), vtx.getPos().x(), 1e-4);
        }
}

// A detail with float values on both its vertices and its points: the
// points that a cut (extraction) or a seam knot (blended join) makes carry
// the point values too, interpolated as the positions are. Carrying the
// vertex values alone, as the choice of one list would, leaves those new
// points at the attribute's default (here 0 where x is not), a lost value
// in the piece or the joined surface.
TEST(GEO_PrimNURBMeshTest, CutsAndSeamKnotsCarryPointAndVertexValues)
{
    for (int join : {0, 1}) {
        SCOPED_TRACE(join ? "blended join" : "extraction");
        TestDetail d;
        float def = 0;
        d.addAttribute("vx", 4, GB_ATTRIB_FLOAT, &def, GEO_VERTEX_DICT);
        d.addAttribute("px", 4, GB_ATTRIB_FLOAT, &def, GEO_POINT_DICT);
        const int voff = d.vertexAttribs().getOffset("vx", 4, GB_ATTRIB_FLOAT);
        const int poff = d.pointAttribs().getOffset("px", 4, GB_ATTRIB_FLOAT);
        auto make = [&](float x0) {
            GEO_PrimNURBMesh *m =
                makeSurface(d, cubicStrip(6, clampedKnots(6, 4)), [&](int r, int c) {
                    return UT_Vector4(x0 + 1 + c + 0.1f * c * c, float(r), 0.2f * c, 1);
                });
            for (unsigned r = 0; r < m->getNumRows(); r++)
                for (unsigned c = 0; c < m->getNumCols(); c++) {
                    const float x = (*m)(r, c).getPos().x();
                    *(*m)(r, c).getData().floatAt(voff) = x;
                    *(*m)(r, c).getPt()->getData().floatAt(poff) = x;
                }
            return m;
        };
        GEO_PrimNURBMesh *m = make(0), *result = nullptr;
        if (join) {
            GEO_PrimNURBMesh *other = make(10);
            const unsigned cols = m->getNumCols();
            ASSERT_EQ(m->attachU(other, 1, 0.5f, 0.5f, 0, nullptr), 0);
            ASSERT_GT(m->getNumCols(), cols + other->getNumCols());
            result = m;
        } else {
            result = m->extract(0.5f, 2.3f, 0.25f, 1.0f);
            ASSERT_NE(result, nullptr);
        }
        for (unsigned r = 0; r < result->getNumRows(); r++)
            for (unsigned c = 0; c < result->getNumCols(); c++) {
                SCOPED_TRACE(testing::Message() << r << " " << c);
                const GEO_Vertex &vtx = (*result)(r, c);
                EXPECT_NEAR(*vtx.getData().floatAt(voff), vtx.getPos().x(), 1e-4);
                EXPECT_NEAR(*vtx.getPt()->getData().floatAt(poff), vtx.getPos().x(), 1e-4);
            }
    }
}

TEST(GEO_PrimNURBMeshTest, ExtractFromWrappedSurfaces)
{
    struct Case {
        int kind;        // 1 periodic wrapped, 3 end-interpolated wrapped
        float a, b;      // U rectangle as fractions of the U range
    } cases[] = {{1, 0.3f, 1.0f}, {1, 0.2f, 0.6f}, {1, 0.0f, 1.0f}, {3, 0.5f, 1.0f},
                 {3, 0.1f, 0.4f}, {3, 0.0f, 1.0f}};
    std::mt19937 rng(41);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " " << c.a << ".." << c.b);
        TestDetail d;
        GEO_PrimNURBMesh *m = randomSurface(d, rng, c.kind);
        ASSERT_TRUE(m->isWrappedU());
        float u0, u1, v0, v1;
        m->getUDomain(u0, u1);
        m->getVDomain(v0, v1);
        float ua = u0 + c.a * (u1 - u0), ub = c.b == 1.0f ? u1 : u0 + c.b * (u1 - u0);
        float va = v0 + 0.25f * (v1 - v0), vb = v1;
        unsigned points = d.numPoints(), prims = d.numPrimitives();
        std::vector<UT_Vector4> before = positions(*m);
        GEO_PrimNURBMesh *e = m->extract(ua, ub, va, vb);
        ASSERT_TRUE(e);
        EXPECT_FALSE(e->isWrappedU());
        EXPECT_TRUE(e->getUEndInterpolation());
        EXPECT_EQ(d.numPrimitives(), prims + 1);
        EXPECT_EQ(d.numPoints(), points + e->getNumRows() * e->getNumCols());
        float eu0, eu1, ev0, ev1;
        e->getUDomain(eu0, eu1);
        e->getVDomain(ev0, ev1);
        EXPECT_NEAR(eu0, ua, 1e-5);
        EXPECT_NEAR(eu1, ub, 1e-5);
        EXPECT_NEAR(ev0, va, 1e-5);
        for (float s : {0.0f, 0.3f, 0.77f, 1.0f})
            for (float t : {0.0f, 0.5f, 1.0f}) {
                float u = ua + s * (ub - ua), v = va + t * (vb - va);
                UT_Vector4 a, b;
                ASSERT_EQ(m->evaluateSpline(u, v, a), 0);
                ASSERT_EQ(e->evaluateSpline(u, v, b), 0);
                expectNear4(a, b, 2e-4f);
            }
        // The source is untouched.
        std::vector<UT_Vector4> after = positions(*m);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); i++)
            EXPECT_TRUE(after[i].x() == before[i].x() && after[i].w() == before[i].w());
        EXPECT_TRUE(m->isWrappedU());
    }
}

TEST(GEO_PrimNURBMeshTest, ElevationWorkedExampleAndLimits)
{
    TestDetail d;
    SurfSpec s;
    s.rows = 4;
    s.cols = 5;
    s.uKnots = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    s.vKnots = clampedKnots(4, 4);
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> R(-1, 1);
    GEO_PrimNURBMesh *m = makeSurface(d, s, [&](int r, int c) {
        return UT_Vector4(float(c), float(r), R(rng), 1);
    });
    std::vector<UT_Vector4> before(49), after(49);
    ASSERT_EQ(m->evaluateMesh(0, 2, 7, 0, 1, 7, before.data()), 0);
    unsigned points = d.numPoints();
    ASSERT_EQ(m->elevateUOrder(5), 0);
    EXPECT_EQ(m->getNumCols(), 7u);
    EXPECT_EQ(m->getUOrder(), 5);
    EXPECT_EQ(m->getUBasis()->knots(),
              (std::vector<float>{0, 0, 0, 0, 0, 1, 1, 2, 2, 2, 2, 2}));
    EXPECT_EQ(m->isDegenerate(), 0);
    EXPECT_EQ(d.numPoints(), points + 2 * 4);
    ASSERT_EQ(m->evaluateMesh(0, 2, 7, 0, 1, 7, after.data()), 0);
    for (size_t i = 0; i < before.size(); i++)
        expectNear4(after[i], before[i], 2e-4f);

    std::vector<float> knots = m->getUBasis()->knots();
    EXPECT_EQ(m->elevateUOrder(5), -1);
    EXPECT_EQ(m->elevateUOrder(3), -1);
    EXPECT_EQ(m->getUBasis()->knots(), knots);
    ASSERT_EQ(m->elevateVOrder(12), 0);
    EXPECT_EQ(m->getVOrder(), 11);
    EXPECT_EQ(m->isDegenerate(), 0);
    ASSERT_EQ(m->evaluateMesh(0, 2, 7, 0, 1, 7, after.data()), 0);
    for (size_t i = 0; i < before.size(); i++)
        expectNear4(after[i], before[i], 1e-3f);
}

// Every Bezier segment grows by t new columns at its first column plus
// p / 2 (plus 1 for orders 2 and 3); the other columns keep their points.
// So a segment's end points (the surface's corners) stay the very points
// they were, where they were: a primitive sharing them does not move. The
// interior values are the Bezier degree elevation of x = 0, 1, 4, 9 (or of
// its first columns), worked by hand from
// Q[i] = sum_j C(p, j) C(t, i - j) / C(p + t, i) P[j].
TEST(GEO_PrimNURBMeshTest, ElevationKeepsTheSegmentEndPoints)
{
    const int NEW = -1; // a point the elevation made
    struct Case {
        const char *what;
        int order, to, alongU;
        std::vector<int> from;  // original column of each column after, or NEW
        std::vector<float> x;   // the x of each column after
    } cases[] = {
        {"bilinear to order 3", 2, 3, 1, {0, NEW, 1}, {0, 0.5f, 1}},
        {"quadratic to cubic", 3, 4, 1, {0, NEW, 1, 2}, {0, 2 / 3.0f, 2, 4}},
        {"cubic to order 5", 4, 5, 1, {0, NEW, 1, 2, 3}, {0, 0.75f, 2.5f, 5.25f, 9}},
        {"cubic to order 6", 4, 6, 1, {0, NEW, NEW, 1, 2, 3}, {0, 0.6f, 1.8f, 3.6f, 6, 9}},
        {"cubic to order 5 along V", 4, 5, 0, {0, NEW, 1, 2, 3}, {0, 0.75f, 2.5f, 5.25f, 9}},
    };
    const float xs[] = {0, 1, 4, 9};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        SurfSpec s;
        // The elevated direction is one Bezier segment of c.order columns;
        // the other is bilinear with 2 lines.
        const std::vector<float> bezier = clampedKnots(c.order, c.order);
        const std::vector<float> lines = clampedKnots(2, 2);
        s.uOrder = c.alongU ? c.order : 2;
        s.vOrder = c.alongU ? 2 : c.order;
        s.cols = c.alongU ? c.order : 2;
        s.rows = c.alongU ? 2 : c.order;
        s.uKnots = c.alongU ? bezier : lines;
        s.vKnots = c.alongU ? lines : bezier;
        GEO_PrimNURBMesh *m = makeSurface(d, s, [&](int r, int col) {
            const int along = c.alongU ? col : r, line = c.alongU ? r : col;
            return UT_Vector4(xs[along], float(line), 0, 1);
        });
        auto vtx = [&](int line, int along) -> GEO_Vertex & {
            return c.alongU ? (*m)(unsigned(line), unsigned(along))
                            : (*m)(unsigned(along), unsigned(line));
        };
        std::vector<std::vector<GEO_Point *>> before(2);
        for (int l = 0; l < 2; l++)
            for (int a = 0; a < c.order; a++)
                before[size_t(l)].push_back(vtx(l, a).getPt());
        ASSERT_EQ(c.alongU ? m->elevateUOrder(c.to) : m->elevateVOrder(c.to), 0);
        ASSERT_EQ(c.alongU ? m->getNumCols() : m->getNumRows(), unsigned(c.from.size()));
        for (int l = 0; l < 2; l++)
            for (size_t a = 0; a < c.from.size(); a++) {
                SCOPED_TRACE(::testing::Message() << "line " << l << " column " << a);
                GEO_Point *pt = vtx(l, int(a)).getPt();
                ASSERT_NE(pt, nullptr);
                const std::vector<GEO_Point *> &was = before[size_t(l)];
                if (c.from[a] == NEW)
                    EXPECT_EQ(std::find(was.begin(), was.end(), pt), was.end());
                else
                    EXPECT_EQ(pt, was[size_t(c.from[a])]);
                EXPECT_NEAR(pt->getPos().x(), c.x[a], 1e-5f);
                EXPECT_NEAR(pt->getPos().y(), float(l), 1e-6f);
            }
    }
}

// Knot vectors after elevation, worked from the rules by hand: every
// distinct knot gains t in multiplicity, the ends keep full multiplicity,
// and the surface stays where it was.
TEST(GEO_PrimNURBMeshTest, ElevationRaisesEveryKnotByTheElevation)
{
    struct Case {
        const char *what;
        int order, to;
        std::vector<float> knots, expect;
    } cases[] = {
        {"bilinear to quadratic", 2, 3, {0, 0, 1, 2, 3, 3},
         {0, 0, 0, 1, 1, 2, 2, 3, 3, 3}},
        {"cubic with simple knots to order 6", 4, 6, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3},
         {0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3}},
        {"quadratic with a double knot to cubic", 3, 4, {0, 0, 0, 1, 1, 2, 2, 2},
         {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        SurfSpec s;
        s.uOrder = c.order;
        s.cols = int(c.knots.size()) - c.order;
        s.rows = 3;
        s.vOrder = 2;
        s.uKnots = c.knots;
        s.vKnots = clampedKnots(3, 2);
        GEO_PrimNURBMesh *m = bumpySurface(d, s, unsigned(c.order * 10 + c.to));
        const SampleRange range = validRange(m);
        const std::vector<UT_Vector4> before = samples7(m, range);
        ASSERT_EQ(before.size(), 49u);
        ASSERT_EQ(m->elevateUOrder(c.to), 0);
        EXPECT_EQ(m->getUOrder(), c.to);
        EXPECT_EQ(m->getUBasis()->knots(), c.expect);
        EXPECT_EQ(int(m->getNumCols()), int(c.expect.size()) - c.to);
        const std::vector<UT_Vector4> after = samples7(m, range);
        ASSERT_EQ(after.size(), 49u);
        for (size_t i = 0; i < before.size(); i++)
            expectNear4(after[i], before[i], 5e-4f);
    }
}

TEST(GEO_PrimNURBMeshTest, ElevationKeepsEverySurfacePoint)
{
    std::mt19937 rng(17);
    // Open, periodic wrapped, rational and end-interpolated wrapped
    // surfaces, elevated along both directions.
    for (int trial = 0; trial < 16; trial++) {
        int kind = trial % 4, alongU = trial / 4 % 2 ? 1 - trial % 2 : 1;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " kind " << kind);
        TestDetail d;
        GEO_PrimNURBMesh *m = randomSurface(d, rng, kind);
        int wrapped = m->isWrappedU();
        int rational = m->isRational();
        GB_NURBBasis *basis = alongU ? m->uNURB() : m->vNURB();
        int endInterp = basis->getEndInterpolation();
        float u0, u1, v0, v1;
        m->getUDomain(u0, u1);
        m->getVDomain(v0, v1);
        std::vector<UT_Vector4> before(36), after(36);
        ASSERT_EQ(m->evaluateMesh(u0, u1, 6, v0, v1, 6, before.data()), 0);
        int order = (alongU ? m->getUOrder() : m->getVOrder()) + 1 + trial % 3;
        ASSERT_EQ(alongU ? m->elevateUOrder(order) : m->elevateVOrder(order), 0);
        EXPECT_EQ(alongU ? m->getUOrder() : m->getVOrder(), order);
        EXPECT_EQ(m->isDegenerate(), 0);
        EXPECT_EQ(m->isRational(), rational);
        EXPECT_EQ(m->isWrappedU(), wrapped);
        // A free-ended direction comes back free-ended.
        basis = alongU ? m->uNURB() : m->vNURB();
        EXPECT_EQ(basis->getEndInterpolation(), endInterp);
        ASSERT_EQ(m->evaluateMesh(u0, u1, 6, v0, v1, 6, after.data()), 0);
        for (size_t i = 0; i < before.size(); i++)
            expectNear4(after[i], before[i], 5e-4f);
        // Every point the surface holds is used by it.
        EXPECT_EQ(d.numPoints(), m->getNumRows() * m->getNumCols());
    }
}

TEST(GEO_PrimNURBMeshTest, DisplacementMovesTheSurfaceByDelta)
{
    struct Case {
        int kind;   // 0 open, 1 periodic in U, 2 rational, 3 wrapped in U
        int what;   // 0 U iso-curve, 1 V iso-curve, 2 point
        float sharp, bias;
        float at = 0.43f; // where along the U domain
    } cases[] = {{0, 0, 0, 0.5f}, {0, 0, 1, 0}, {2, 0, 0, -1}, {2, 1, 0.5f, 0.3f},
                 {0, 1, 1, 0},    {0, 2, 0, 0.5f}, {2, 2, 1, 0}, {2, 2, 0.4f, -1},
                 // Wrapped columns, near the seam too: the moved lines are
                 // taken modulo the column count.
                 {1, 0, 0, 0.5f}, {1, 0, 1, 0}, {1, 2, 0, -1}, {3, 0, 0, -1},
                 {3, 0, 0.7f, 0}, {3, 2, 1, 0.5f}, {1, 0, 0, 0.5f, 0.98f},
                 {1, 2, 0, 0.5f, 0.98f}, {3, 0, 0, 0.5f, 0.98f}, {1, 0, 1, 0, 0.98f}};
    std::mt19937 rng(23);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << c.what << " " << c.sharp << " "
                                          << c.bias);
        TestDetail d;
        GEO_PrimNURBMesh *m = randomSurface(d, rng, c.kind);
        float u0, u1, v0, v1;
        m->getUDomain(u0, u1);
        m->getVDomain(v0, v1);
        float u = u0 + c.at * (u1 - u0), v = v0 + 0.61f * (v1 - v0);
        const UT_Vector3 delta(0.2f, -0.1f, 0.3f);
        std::vector<UT_Vector4> before(5), after(5);
        auto sample = [&](std::vector<UT_Vector4> &out) {
            for (int i = 0; i < 5; i++) {
                float t = float(i) / 4;
                if (c.what == 0)
                    m->evaluateSpline(u, v0 + t * (v1 - v0), out[size_t(i)]);
                else if (c.what == 1)
                    m->evaluateSpline(u0 + t * (u1 - u0), v, out[size_t(i)]);
                else
                    m->evaluateSpline(u, v, out[size_t(i)]);
            }
        };
        sample(before);
        int res = c.what == 0   ? m->moveUIsoparm(u, delta, nullptr, c.sharp, c.bias)
                  : c.what == 1 ? m->moveVIsoparm(v, delta, nullptr, c.sharp, c.bias)
                                : m->movePoint(u, v, delta, nullptr, c.sharp, c.sharp, c.bias,
                                               c.bias);
        ASSERT_GE(res, 0);
        EXPECT_EQ(m->isDegenerate(), 0);
        sample(after);
        for (int i = 0; i < 5; i++) {
            EXPECT_NEAR(after[size_t(i)].x() - before[size_t(i)].x(), delta.x(), 2e-4);
            EXPECT_NEAR(after[size_t(i)].y() - before[size_t(i)].y(), delta.y(), 2e-4);
            EXPECT_NEAR(after[size_t(i)].z() - before[size_t(i)].z(), delta.z(), 2e-4);
        }
    }
    TestDetail d;
    GEO_PrimNURBMesh *m = plane(d, 4, 5, 4, 1, 1);
    float u0, u1;
    m->getUDomain(u0, u1);
    EXPECT_EQ(m->moveUIsoparm(u1 + 0.5f, UT_Vector3(1, 0, 0), nullptr, 0, 0.5f), -1);
    EXPECT_EQ(m->movePoint(-1, 0.5f, UT_Vector3(1, 0, 0), nullptr, 0, 0, 0, 0), -1);
    unsigned cols = m->getNumCols();
    EXPECT_GE(m->moveUIsoparm(0.9f, UT_Vector3(0, 0, 1), nullptr, 1, 0), 0);
    EXPECT_EQ(m->getNumCols(), cols + 3);
}

namespace {

// Every control point of m is that of r, as far as the grids go, moved by
// factor(row, col) x delta; the weights are the same.
void expectMovedBy(GEO_PrimNURBMesh *m, GEO_PrimNURBMesh *r, const UT_Vector3 &delta,
                   const std::function<double(int, int)> &factor, double tol)
{
    ASSERT_EQ(m->getNumRows(), r->getNumRows());
    ASSERT_EQ(m->getNumCols(), r->getNumCols());
    for (unsigned row = 0; row < m->getNumRows(); row++)
        for (unsigned col = 0; col < m->getNumCols(); col++) {
            double f = factor(int(row), int(col));
            const UT_Vector4 &a = (*m)(row, col).getPos();
            const UT_Vector4 &b = (*r)(row, col).getPos();
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(a[k] - b[k], f * delta[k], tol)
                    << "row " << row << " col " << col << " axis " << k;
            EXPECT_EQ(a.w(), b.w());
        }
}

} // namespace

TEST(GEO_PrimNURBMeshTest, DisplacementMovesTheChosenControlLines)
{
    // A cubic direction over the knots 0 0 0 0 1 2 3 4 4 4 4 (seven control
    // lines) and a linear one of two lines. The expected lines and factors
    // come from a transcription of the Greville search, the knot to insert,
    // the choice of the moved line and the bias shares, with Cox-de Boor
    // basis values.
    struct Case {
        float sharp, bias, x;
        float t;    // the knot inserted (0: none)
        int n;      // how many times
        int index;  // the first line moved
        std::vector<std::pair<int, double>> moves; // line, factor of delta
    } cases[] = {
        {0, 0.5f, 1.7f, 0, 0, 2, {{2, 1.068281}, {3, 1.068281}}},
        {0, -1, 1.7f, 0, 0, 2, {{2, 0.580392}, {3, 1.354249}}},
        {0, 2, 2.2f, 0, 0, 3, {{4, 3.546099}}},
        {0.5f, 0, 1.7f, 2.1f, 1, 3, {{3, 1.424431}}},
        {0.7f, 0, 2.9f, 3.35f, 2, 4, {{4, 1.925440}}},
        {1, 0, 1.7f, 1.7f, 3, 4, {{4, 1.0}}},
        {0.4f, 0, 0.3f, 0.9f, 1, 1, {{1, 2.141158}}},
    };
    const UT_Vector3 delta(0.5f, -0.25f, 1.0f);
    for (int alongU : {1, 0}) {
        SurfSpec s;
        s.uOrder = alongU ? 4 : 2;
        s.vOrder = alongU ? 2 : 4;
        s.cols = alongU ? 7 : 2;
        s.rows = alongU ? 2 : 7;
        s.uKnots = clampedKnots(s.cols, s.uOrder);
        s.vKnots = clampedKnots(s.rows, s.vOrder);
        auto pos = [](int r, int c) {
            return UT_Vector4(float(c) + 0.1f * float(r), float(r) - 0.2f * float(c),
                              0.3f * float(r * c), 1);
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << "alongU " << alongU << " sharpness " << c.sharp
                                              << " bias " << c.bias << " at " << c.x);
            TestDetail d, ref;
            GEO_PrimNURBMesh *m = makeSurface(d, s, pos);
            // The same surface with the same knots inserted, not moved.
            GEO_PrimNURBMesh *r = makeSurface(ref, s, pos);
            if (c.n) {
                ASSERT_GE(alongU ? r->refineU(c.t, c.n) : r->refineV(c.t, c.n), 0);
            }
            int res = alongU ? m->moveUIsoparm(c.x, delta, nullptr, c.sharp, c.bias)
                             : m->moveVIsoparm(c.x, delta, nullptr, c.sharp, c.bias);
            EXPECT_EQ(res, c.index);
            expectMovedBy(m, r, delta, [&](int row, int col) {
                for (const auto &mv : c.moves)
                    if (mv.first == (alongU ? col : row))
                        return mv.second;
                return 0.0;
            }, 2e-4);
        }
    }
}

TEST(GEO_PrimNURBMeshTest, PointDisplacementMovesTheChosenVertices)
{
    // Bicubic over the U knots 0 0 0 0 1 2 3 4 4 4 4 and the V knots
    // 0 0 0 0 0.5 3 3.5 4 4 4 4. Expected vertices (column, row) and
    // factors of delta from a transcription of the rules with Cox-de Boor
    // basis values: a direction with knots inserted has share 0.
    struct Case {
        float uSharp, vSharp, uBias, vBias, u, v;
        float tu;
        int nu;
        float tv;
        int nv;
        std::vector<std::pair<std::pair<int, int>, double>> moves;
    } cases[] = {
        {0, 0, 0.5f, 0.25f, 1.7f, 2.2f, 0, 0, 0, 0,
         {{{2, 2}, 2.44933}, {{2, 3}, 0.816443}, {{3, 2}, 2.44933}, {{3, 3}, 0.816443}}},
        {0, 0, -1, -1, 2.6f, 0.9f, 0, 0, 0, 0,
         {{{3, 1}, 0.493489}, {{3, 2}, 1.357095}, {{4, 1}, 0.740234}, {{4, 2}, 2.035642}}},
        {1, 0, 0, 0.5f, 1.7f, 2.2f, 1.7f, 3, 0, 0, {{{4, 2}, 1.265691}, {{4, 3}, 1.265691}}},
        {0.5f, 0.7f, 0, 0, 2.9f, 1.3f, 3.7f, 1, 1.7f, 2, {{{4, 3}, 2.391046}}},
        {0, 1, 2, 0, 0.4f, 3.6f, 0, 0, 3.6f, 3, {{{2, 6}, 5.514706}}},
    };
    SurfSpec s;
    s.rows = s.cols = 7;
    s.uKnots = clampedKnots(7, 4);
    s.vKnots = {0, 0, 0, 0, 0.5f, 3, 3.5f, 4, 4, 4, 4};
    auto pos = [](int r, int c) {
        return UT_Vector4(float(c) + 0.1f * float(r), float(r) - 0.2f * float(c),
                          0.05f * float(r * c), 1);
    };
    const UT_Vector3 delta(-0.5f, 0.25f, 1.0f);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "at " << c.u << " " << c.v);
        TestDetail d, ref;
        GEO_PrimNURBMesh *m = makeSurface(d, s, pos);
        GEO_PrimNURBMesh *r = makeSurface(ref, s, pos);
        if (c.nu) {
            ASSERT_GE(r->refineU(c.tu, c.nu), 0);
        }
        if (c.nv) {
            ASSERT_GE(r->refineV(c.tv, c.nv), 0);
        }
        EXPECT_EQ(m->movePoint(c.u, c.v, delta, nullptr, c.uSharp, c.vSharp, c.uBias, c.vBias),
                  0);
        expectMovedBy(m, r, delta, [&](int row, int col) {
            for (const auto &mv : c.moves)
                if (mv.first == std::make_pair(col, row))
                    return mv.second;
            return 0.0;
        }, 5e-4);
    }
}

TEST(GEO_PrimNURBMeshTest, DragsCarryTheListedValuesThroughTheInsertion)
{
    // A sharp drag inserts knots; the listed float of the new points is
    // interpolated exactly as refining with the same list interpolates it
    // (here f = 1 + column, so the inserted points do not keep the
    // default 0).
    for (int point : {0, 1}) {
        SCOPED_TRACE(point ? "point drag" : "iso-curve drag");
        TestDetail d, ref;
        float fdef = 0;
        for (TestDetail *t : {&d, &ref})
            t->addAttribute("f", 4, GB_ATTRIB_FLOAT, &fdef, GEO_POINT_DICT);
        const int foff = d.pointAttribs().getOffset("f", 4, GB_ATTRIB_FLOAT);
        GEO_PrimNURBMesh *m = plane(d, 4, 7, 4, 6, 3);
        GEO_PrimNURBMesh *r = plane(ref, 4, 7, 4, 6, 3);
        for (GEO_PrimNURBMesh *s : {m, r})
            for (unsigned row = 0; row < s->getNumRows(); row++)
                for (unsigned col = 0; col < s->getNumCols(); col++)
                    *(*s)(row, col).getPt()->getData().floatAt(foff) = float(col) + 1;
        GB_AttribOffsetList list(GB_DICT_POINT, 0);
        ASSERT_GT(d.pointAttribs().getFloatOffsets(list), 0);
        // Sharpness 1 at u = 1.7 on the knots 0 0 0 0 1 2 3 4 4 4 4 inserts
        // 1.7 three times, whatever the drag.
        const UT_Vector3 delta(0, 0, 1);
        ASSERT_GE(point ? m->movePoint(1.7f, 0.5f, delta, &list, 1, 0, 0, 0)
                        : m->moveUIsoparm(1.7f, delta, &list, 1, 0),
                  0);
        ASSERT_GE(r->refineU(1.7f, list, 3), 0);
        ASSERT_EQ(m->getNumCols(), r->getNumCols());
        ASSERT_EQ(m->getNumCols(), 10u);
        for (unsigned row = 0; row < m->getNumRows(); row++)
            for (unsigned col = 0; col < m->getNumCols(); col++)
                EXPECT_NEAR(*(*m)(row, col).getPt()->getData().floatAt(foff),
                            *(*r)(row, col).getPt()->getData().floatAt(foff), 1e-5f)
                    << row << " " << col;
    }
}

TEST(GEO_PrimNURBMeshTest, KnotOutsideTheDomainFallsBackToTheBiasOrToShareZero)
{
    // A cubic direction over the free knots 0 1 ... 10 (seven control
    // lines) and a linear one over 0 0 1 1. At u = 1.5 with sharpness 0.4
    // the knot to insert is -0.5, outside 3 .. 7: the iso-curve drag shares
    // by the bias, the point drag gives U the share 0. Expected factors from
    // a transcription of the rules with Cox-de Boor basis values.
    struct Case {
        int point;
        float bias;
        std::vector<std::pair<int, double>> moves; // column (row 0 for a point), factor
    } cases[] = {
        {0, 0.5f, {{0, 2.0}, {1, 2.0}}},
        {0, -1, {{0, 2.117647}, {1, -0.705882}}},
        {1, 0.5f, {{0, 4.173913}}},
    };
    SurfSpec s;
    s.uOrder = 4;
    s.vOrder = 2;
    s.cols = 7;
    s.rows = 2;
    s.uKnots = uniformKnots(11);
    s.vKnots = {0, 0, 1, 1};
    s.uEnd = 0;
    auto pos = [](int r, int c) {
        return UT_Vector4(float(c) + 0.1f * float(r), float(r) - 0.2f * float(c),
                          0.3f * float(r * c), 1);
    };
    const UT_Vector3 delta(0.5f, -0.25f, 1.0f);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "point " << c.point << " bias " << c.bias);
        TestDetail d, ref;
        GEO_PrimNURBMesh *m = makeSurface(d, s, pos);
        GEO_PrimNURBMesh *r = makeSurface(ref, s, pos);
        int res = c.point ? m->movePoint(1.5f, 0.5f, delta, nullptr, 0.4f, 0, c.bias, 0)
                          : m->moveUIsoparm(1.5f, delta, nullptr, 0.4f, c.bias);
        EXPECT_EQ(res, 0);
        // Nothing was inserted.
        EXPECT_EQ(m->getNumCols(), 7u);
        expectMovedBy(m, r, delta, [&](int row, int col) {
            if (c.point && row != 0)
                return 0.0;
            for (const auto &mv : c.moves)
                if (mv.first == col)
                    return mv.second;
            return 0.0;
        }, 2e-4);
    }
    // Parameters from knot[1] = 1 to knot[m - 2] = 9 are taken; beyond
    // them the drag gives -1 and changes nothing.
    struct Range {
        float u, v;
        int ok;
    } ranges[] = {{1, 0.5f, 1}, {9, 0.5f, 1}, {0.99f, 0.5f, 0}, {9.01f, 0.5f, 0},
                  {5, -0.01f, 0}, {5, 1.01f, 0}};
    for (const Range &c : ranges) {
        SCOPED_TRACE(::testing::Message() << "at " << c.u << " " << c.v);
        TestDetail d, ref;
        GEO_PrimNURBMesh *m = makeSurface(d, s, pos);
        GEO_PrimNURBMesh *r = makeSurface(ref, s, pos);
        const int iso = m->moveUIsoparm(c.u, delta, nullptr, 0, 0.5f);
        if (c.v >= 0 && c.v <= 1) {
            EXPECT_EQ(iso >= 0, c.ok != 0);
        }
        TestDetail d2;
        GEO_PrimNURBMesh *p = makeSurface(d2, s, pos);
        EXPECT_EQ(p->movePoint(c.u, c.v, delta, nullptr, 0, 0, 0.5f, 0.5f), c.ok ? 0 : -1);
        if (!c.ok) {
            expectMovedBy(p, r, delta, [](int, int) { return 0.0; }, 0);
            if (c.v >= 0 && c.v <= 1) {
                expectMovedBy(m, r, delta, [](int, int) { return 0.0; }, 0);
            }
        }
    }
}

TEST(GEO_PrimNURBMeshTest, DragsAtTheLastLineOfAnOpenSurfaceLeaveTheFirstAlone)
{
    // On an open surface the last control line has no neighbour after it:
    // a shared drag there moves that line alone, by delta over its basis
    // weight, and never the first line of the far edge. Cubic over seven
    // lines, linear over two. Clamped knots 0 0 0 0 1 2 3 4 4 4 4 at x = 4:
    // the last line's Greville abscissa is 4, its weight 1; with the share
    // 0.5 and no eighth line s = 1 / (0.5 x 1), so the line moves by
    // 0.5 x 2 = 1 delta. Free knots 0 .. 10 at x = 8.5: the weight of the
    // last line is the uniform cubic's (-3t^3 + 3t^2 + 3t + 1) / 6 at
    // t = 0.5, 0.4791667, so it moves by 1 / 0.4791667 = 2.0869565 delta.
    // A point drag at v = 0.5 (row 0, its weight 0.5, share 1 in V)
    // divides by half as much again: factors 2 and 4.1739130.
    struct Case {
        const char *what;
        int clamped;
        float x;
        double isoFactor, pointFactor;
    } cases[] = {
        {"clamped end", 1, 4.0f, 1.0, 2.0},
        {"free knots", 0, 8.5f, 2.0869565, 4.1739130},
    };
    const UT_Vector3 delta(0.5f, -0.25f, 1.0f);
    auto pos = [](int r, int c) {
        return UT_Vector4(float(c) + 0.1f * float(r), float(r) - 0.2f * float(c),
                          0.3f * float(r * c), 1);
    };
    for (const Case &c : cases)
        for (int alongU : {1, 0}) {
            SCOPED_TRACE(::testing::Message() << c.what << (alongU ? " along U" : " along V"));
            SurfSpec s;
            s.uOrder = alongU ? 4 : 2;
            s.vOrder = alongU ? 2 : 4;
            s.cols = alongU ? 7 : 2;
            s.rows = alongU ? 2 : 7;
            std::vector<float> cubic = c.clamped ? clampedKnots(7, 4) : uniformKnots(11);
            (alongU ? s.uKnots : s.vKnots) = cubic;
            (alongU ? s.vKnots : s.uKnots) = clampedKnots(2, 2);
            (alongU ? s.uEnd : s.vEnd) = c.clamped;
            TestDetail d, ref;
            GEO_PrimNURBMesh *m = makeSurface(d, s, pos);
            GEO_PrimNURBMesh *r = makeSurface(ref, s, pos);
            EXPECT_EQ(alongU ? m->moveUIsoparm(c.x, delta, nullptr, 0, 0.5f)
                             : m->moveVIsoparm(c.x, delta, nullptr, 0, 0.5f),
                      6);
            expectMovedBy(m, r, delta, [&](int row, int col) {
                return (alongU ? col : row) == 6 ? c.isoFactor : 0.0;
            }, 2e-4);

            TestDetail d2;
            GEO_PrimNURBMesh *p = makeSurface(d2, s, pos);
            const float u = alongU ? c.x : 0.5f, v = alongU ? 0.5f : c.x;
            EXPECT_EQ(p->movePoint(u, v, delta, nullptr, 0, 0, alongU ? 0.5f : 0,
                                   alongU ? 0 : 0.5f),
                      0);
            expectMovedBy(p, r, delta, [&](int row, int col) {
                return (alongU ? col == 6 && row == 0 : row == 6 && col == 0) ? c.pointFactor
                                                                              : 0.0;
            }, 5e-4);
        }
}

// Open, periodic wrapped, rational and end-interpolated wrapped surfaces
// (the wrapped ones choose among a vertex's two indices by weight).
TEST(GEO_PrimNURBMeshTest, BreakpointDragsMoveThoseSurfacePointsByDelta)
{
    std::mt19937 rng(31);
    for (int trial = 0; trial < 40; trial++) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        TestDetail d;
        GEO_PrimNURBMesh *m = randomSurface(d, rng, trial % 4);
        std::vector<float> ub, vb;
        m->getUBasis()->getBreakpoints(ub);
        m->getVBasis()->getBreakpoints(vb);
        // Up to three distinct pairs.
        std::vector<int> us, vs;
        for (int q = 0; q < 3; q++) {
            int a = int(rng() % ub.size()), b = int(rng() % vb.size());
            bool seen = false;
            for (size_t k = 0; k < us.size(); k++)
                seen = seen || (us[k] == a && vs[k] == b);
            if (!seen) {
                us.push_back(a);
                vs.push_back(b);
            }
        }
        std::vector<UT_Vector4> before(us.size()), after(us.size());
        for (size_t q = 0; q < us.size(); q++)
            m->evaluateSpline(ub[size_t(us[q])], vb[size_t(vs[q])], before[q]);
        const UT_Vector3 delta(0.1f, 0.2f, -0.3f);
        GB_PointGroup *g = d.pointGroups().newGroup("moved");
        int res = m->translateBreakpoints(us, vs, delta, 1, g);
        if (res < 0)
            continue; // a singular choice of vertices moves nothing
        EXPECT_GT(g->entries(), 0);
        for (size_t q = 0; q < us.size(); q++) {
            m->evaluateSpline(ub[size_t(us[q])], vb[size_t(vs[q])], after[q]);
            EXPECT_NEAR(after[q].x() - before[q].x(), delta.x(), 2e-4);
            EXPECT_NEAR(after[q].y() - before[q].y(), delta.y(), 2e-4);
            EXPECT_NEAR(after[q].z() - before[q].z(), delta.z(), 2e-4);
        }
    }
    TestDetail d;
    GEO_PrimNURBMesh *m = plane(d, 4, 5, 4, 2, 1);
    std::vector<UT_Vector4> pos = positions(*m);
    EXPECT_EQ(m->translateBreakpoints({0, 1}, {0}, UT_Vector3(1, 0, 0), 0, nullptr), -1);
    EXPECT_EQ(m->translateBreakpoints({7}, {0}, UT_Vector3(1, 0, 0), 0, nullptr), -1);
    UT_Matrix4 id;
    id.identity();
    EXPECT_EQ(m->transformBreakpoints({1}, {1}, id, 0, nullptr), 0);
    std::vector<UT_Vector4> same = positions(*m);
    for (size_t i = 0; i < pos.size(); i++)
        expectNear4(same[i], pos[i], 1e-6f);
    // Every breakpoint named: the whole grid moves.
    EXPECT_EQ(m->translateBreakpoints({0, 1, 2, 0, 1, 2}, {0, 0, 0, 1, 1, 1},
                                      UT_Vector3(0, 0, 2), 0, nullptr),
              0);
    for (const UT_Vector4 &p : positions(*m))
        EXPECT_FLOAT_EQ(p.z(), 2.0f);
}

// The same breakpoint pair named twice: the second takes a free vertex of
// its range, but both equations are one, so the system is singular. The
// solve says so on the standard error stream, answers -1 and moves
// nothing; arrays of different lengths fail before any message.
TEST(GEO_PrimNURBMeshTest, SingularBreakpointSystemsMoveNothing)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = plane(d, 5, 5, 4, 2, 1);
    const std::vector<UT_Vector4> pos = positions(*m);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m->translateBreakpoints({1, 1}, {1, 1}, UT_Vector3(0, 0, 1), 0, nullptr), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Matrix is not solvable!\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m->solveBreakpointDisplacements({1, 0}, {1}, {UT_Vector3(0, 0, 1)}, nullptr), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const std::vector<UT_Vector4> after = positions(*m);
    ASSERT_EQ(after.size(), pos.size());
    for (size_t i = 0; i < pos.size(); i++)
        expectNear4(after[i], pos[i], 0);
}

// One pair moves the one control vertex whose Greville abscissas lie
// nearest the breakpoint values (the first of two equally near ones), by
// delta over that vertex's basis weight there, so the surface point at
// the pair moves by exactly delta. The Greville abscissas and the weights
// are scipy's BSpline on the same clamped knots: cubic
// [0,0,0,0,1,2,3,3,3,3] (Greville 0, 1/3, 1, 2, 8/3, 3; N2(1) = N3(2) =
// 7/12) and quadratic [0,0,0,1,2,3,3,3] (Greville 0, 0.5, 1.5, 2.5, 3:
// u = 1 and u = 2 each lie halfway between two; N1(1) = N2(2) = 0.5).
TEST(GEO_PrimNURBMeshTest, OneBreakpointPairMovesItsNearestGrevilleVertex)
{
    struct Case {
        const char *what;
        int order, size, uBreak, vBreak;
        int col, row;
        double weight;
    } cases[] = {
        {"cubic", 4, 6, 1, 2, 2, 3, 0.34027777777777773},
        {"quadratic, ties take the first", 3, 5, 1, 2, 1, 2, 0.25},
        {"cubic at the corner", 4, 6, 0, 3, 0, 5, 1.0},
    };
    const UT_Vector3 delta(0.25f, -0.5f, 1.0f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        GEO_PrimNURBMesh *m = plane(d, c.size, c.size, c.order, 3, 3);
        std::vector<float> ub, vb;
        m->getUBasis()->getBreakpoints(ub);
        m->getVBasis()->getBreakpoints(vb);
        UT_Vector4 before, after;
        m->evaluateSpline(ub[size_t(c.uBreak)], vb[size_t(c.vBreak)], before);
        const std::vector<UT_Vector4> pos = positions(*m);
        GB_PointGroup *g = d.pointGroups().newGroup("moved");
        ASSERT_EQ(m->translateBreakpoints({c.uBreak}, {c.vBreak}, delta, 0, g), 0);
        EXPECT_EQ(g->entries(), 1);
        const std::vector<UT_Vector4> now = positions(*m);
        for (int r = 0; r < c.size; r++)
            for (int col = 0; col < c.size; col++) {
                SCOPED_TRACE(::testing::Message() << "row " << r << " col " << col);
                const size_t i = size_t(r * c.size + col);
                const double s = r == c.row && col == c.col ? 1.0 / c.weight : 0.0;
                EXPECT_NEAR(now[i].x() - pos[i].x(), delta.x() * s, 1e-5);
                EXPECT_NEAR(now[i].y() - pos[i].y(), delta.y() * s, 1e-5);
                EXPECT_NEAR(now[i].z() - pos[i].z(), delta.z() * s, 1e-5);
            }
        m->evaluateSpline(ub[size_t(c.uBreak)], vb[size_t(c.vBreak)], after);
        EXPECT_NEAR(after.x() - before.x(), delta.x(), 1e-5);
        EXPECT_NEAR(after.y() - before.y(), delta.y(), 1e-5);
        EXPECT_NEAR(after.z() - before.z(), delta.z(), 1e-5);
    }
}

// Two pairs whose nearest Greville vertex is the same: on the U knots
// 0,0,0,0,0.01,0.02,1,1,1,1 (Greville abscissas, the means of three
// knots: 0, 0.0033, 0.01, 0.343, 0.673, 1) the breakpoints 0.01 and 0.02
// both lie nearest column 2. The second pair then takes a free vertex of
// its own range, so the system stays solvable and each surface point
// moves by its own displacement; two pairs sharing one vertex would give
// a singular system and move nothing.
TEST(GEO_PrimNURBMeshTest, PairsSharingANearestVertexGetDistinctVertices)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = makeSurface(
        d, cubicStrip(6, {0, 0, 0, 0, 0.01f, 0.02f, 1, 1, 1, 1}), [](int r, int c) {
            return UT_Vector4(float(c), float(r), 0, 1);
        });
    std::vector<float> ub;
    m->getUBasis()->getBreakpoints(ub);
    ASSERT_EQ(ub.size(), 4u);
    const std::vector<UT_Vector3> deltas = {UT_Vector3(0, 0, 1), UT_Vector3(0.5f, 0, -2)};
    UT_Vector4 before[2], after[2];
    for (int q = 0; q < 2; q++)
        m->evaluateSpline(ub[size_t(q + 1)], 0.0f, before[q]);
    GB_PointGroup *g = d.pointGroups().newGroup("moved");
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(m->solveBreakpointDisplacements({1, 2}, {0, 0}, deltas, g), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g->entries(), 2);
    for (int q = 0; q < 2; q++) {
        SCOPED_TRACE(::testing::Message() << "pair " << q);
        m->evaluateSpline(ub[size_t(q + 1)], 0.0f, after[q]);
        EXPECT_NEAR(after[q].x() - before[q].x(), deltas[size_t(q)].x(), 1e-4);
        EXPECT_NEAR(after[q].y() - before[q].y(), deltas[size_t(q)].y(), 1e-4);
        EXPECT_NEAR(after[q].z() - before[q].z(), deltas[size_t(q)].z(), 1e-4);
    }
}

// A transform of one breakpoint pair moves the surface point there to the
// point times the transform, on a rational surface too: the point is
// evaluated in 3D (w 1), so a translation moves it by the translation and
// not by the translation times the sum of weights. The reference is the
// surface point before the edit times the matrix (worked by hand for the
// translation and for a quarter turn about z followed by a translation).
// A surface closed both ways with every vertex named transforms its points
// at once; there too a point of weight w is moved as a 3D point, not by w
// times the translation, so the surface lands where the matrix puts it.
TEST(GEO_PrimNURBMeshTest, TransformedBreakpointLandsOnThePointTimesTheMatrix)
{
    UT_Matrix4 shift;
    shift.identity();
    shift(3, 0) = 1.5f;
    shift(3, 1) = -2;
    shift(3, 2) = 0.25f;
    UT_Matrix4 turn; // (x, y, z) -> (-y, x, z) + (0.5, 0, 1)
    turn.identity();
    turn(0, 0) = 0;
    turn(0, 1) = 1;
    turn(1, 0) = -1;
    turn(1, 1) = 0;
    turn(3, 0) = 0.5f;
    turn(3, 2) = 1;
    const struct {
        const char *what;
        const UT_Matrix4 *xform;
        int rational;
        int closed;
    } cases[] = {
        {"translation, polynomial", &shift, 0, 0},
        {"translation, rational", &shift, 1, 0},
        {"turn, rational", &turn, 1, 0},
        {"translation, rational, closed, every vertex", &shift, 1, 1},
        {"turn, rational, closed, every vertex", &turn, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        SurfSpec s;
        s.uOrder = s.vOrder = c.closed ? 3 : 4;
        s.rows = s.cols = c.closed ? 4 : 5;
        s.wrapU = s.wrapV = c.closed;
        s.uKnots = clampedKnots(s.cols + c.closed, s.uOrder);
        s.vKnots = clampedKnots(s.rows + c.closed, s.vOrder);
        std::vector<int> us = {1}, vs = {1};
        if (c.closed) {
            us.clear();
            vs.clear();
            for (int r = 0; r < s.rows; r++)
                for (int col = 0; col < s.cols; col++) {
                    us.push_back(col);
                    vs.push_back(r);
                }
        }
        GEO_PrimNURBMesh *m = makeSurface(d, s, [&](int r, int col) {
            const float w = c.rational ? 1.0f + 0.5f * float((r * 3 + col) % 4) : 1.0f;
            return UT_Vector4(float(col), float(r), 0.2f * float((r + col) % 3), w);
        });
        ASSERT_EQ(m->isRational(), c.rational != 0);
        std::vector<float> ub, vb;
        m->getUBasis()->getBreakpoints(ub);
        m->getVBasis()->getBreakpoints(vb);
        UT_Vector4 before, after;
        m->evaluateSpline(ub[1], vb[1], before);
        ASSERT_EQ(m->transformBreakpoints(us, vs, *c.xform, 0, nullptr), 0);
        m->evaluateSpline(ub[1], vb[1], after);
        const UT_Matrix4 &x = *c.xform;
        const double want[3] = {
            before.x() * x(0, 0) + before.y() * x(1, 0) + before.z() * x(2, 0) + x(3, 0),
            before.x() * x(0, 1) + before.y() * x(1, 1) + before.z() * x(2, 1) + x(3, 1),
            before.x() * x(0, 2) + before.y() * x(1, 2) + before.z() * x(2, 2) + x(3, 2)};
        EXPECT_NEAR(after.x(), want[0], 1e-4);
        EXPECT_NEAR(after.y(), want[1], 1e-4);
        EXPECT_NEAR(after.z(), want[2], 1e-4);
    }
}

// A surface wrapped both ways with every control vertex named takes the
// transform on every point at once; the cached surface points that drawing
// reads follow, as they do after every other edit of the points.
TEST(GEO_PrimNURBMeshTest, TransformingEveryBreakpointOfAClosedSurfaceRefreshesItsCache)
{
    TestDetail d;
    SurfSpec s;
    s.uOrder = s.vOrder = 3;
    s.rows = s.cols = 4;
    s.wrapU = s.wrapV = 1;
    s.uKnots = clampedKnots(s.cols + 1, s.uOrder);
    s.vKnots = clampedKnots(s.rows + 1, s.vOrder);
    GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), float((r + c) % 2), 1);
    });
    UT_Vector3 dir;
    ASSERT_EQ(m->cachedPointDirectionU(1, 1, dir, 1, 0.1f), 0);
    ASSERT_EQ(m->cachedPoints().getRows(), 4u);
    const GEO_CachedPoint was = m->cachedPoints()(1, 2);
    std::vector<int> us, vs;
    for (int r = 0; r < s.rows; r++)
        for (int c = 0; c < s.cols; c++) {
            us.push_back(c);
            vs.push_back(r);
        }
    UT_Matrix4 move;
    move.identity();
    move(3, 0) = 2;
    move(3, 2) = -1;
    ASSERT_EQ(m->transformBreakpoints(us, vs, move, 0, nullptr), 0);
    const GEO_CachedPoint &now = m->cachedPoints()(1, 2);
    EXPECT_NEAR(now.pos.x(), was.pos.x() + 2, 1e-5);
    EXPECT_NEAR(now.pos.y(), was.pos.y(), 1e-5);
    EXPECT_NEAR(now.pos.z(), was.pos.z() - 1, 1e-5);
}

TEST(GEO_PrimNURBMeshTest, ClosestParametersStayInTheDomain)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = plane(d, 4, 5, 4, 2, 1);
    float u0, u1, v0, v1;
    m->getUDomain(u0, u1);
    m->getVDomain(v0, v1);
    UT_Vector4 target;
    m->evaluateSpline(u0 + 0.3f * (u1 - u0), v0 + 0.6f * (v1 - v0), target);
    target.z() += 0.5f;
    float u = u0 + 0.5f * (u1 - u0), v = v0 + 0.5f * (v1 - v0);
    m->findClosestParameters(target, u, v, 1e-6f, 1e-7f, 50);
    EXPECT_NEAR(u, u0 + 0.3f * (u1 - u0), 1e-3);
    EXPECT_NEAR(v, v0 + 0.6f * (v1 - v0), 1e-3);
    // A point beyond the edge: the open direction stops at its end.
    u = u1 * 0.9f;
    v = v0;
    m->findClosestParameters(UT_Vector4(50, 0.5f, 0, 1), u, v, 1e-6f, 1e-6f, 20);
    EXPECT_GE(u, u0);
    EXPECT_LE(u, u1);
    EXPECT_NEAR(u, u1, 1e-4);
}

// The Newton step's 2 x 2 system is solved by LU decomposition, whose
// pivots are measured against their rows: a surface a few micrometres
// wide (every entry of the system near 1e-12, its determinant near 1e-24)
// is searched as a large one is.
TEST(GEO_PrimNURBMeshTest, ClosestParametersOnATinySurface)
{
    for (float scale : {1.0f, 1e-6f}) {
        SCOPED_TRACE(scale);
        TestDetail d;
        GEO_PrimNURBMesh *m = plane(d, 4, 5, 4, 2 * scale, scale);
        float u0, u1, v0, v1;
        m->getUDomain(u0, u1);
        m->getVDomain(v0, v1);
        const float uw = u0 + 0.3f * (u1 - u0), vw = v0 + 0.6f * (v1 - v0);
        UT_Vector4 target;
        m->evaluateSpline(uw, vw, target);
        target.z() += 0.5f * scale;
        float u = u0 + 0.5f * (u1 - u0), v = v0 + 0.5f * (v1 - v0);
        m->findClosestParameters(target, u, v, 1e-6f * scale, 1e-6f, 50);
        EXPECT_NEAR(u, uw, 1e-3);
        EXPECT_NEAR(v, vw, 1e-3);
    }
}

// A start already square to one tangent (the target straight across in V
// only) still moves in the other direction: the search stops for the
// angle only when the offset is square to both tangents. Stopping on one
// would answer the start itself, half the plane away from the foot.
TEST(GEO_PrimNURBMeshTest, ClosestParametersMoveUntilSquareToBothTangents)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = plane(d, 4, 5, 4, 2, 1);
    float u0, u1, v0, v1;
    m->getUDomain(u0, u1);
    m->getVDomain(v0, v1);
    const float uw = u0 + 0.4f * (u1 - u0), vw = v0 + 0.7f * (v1 - v0);
    UT_Vector4 target;
    m->evaluateSpline(uw, vw, target);
    target.z() += 1;
    float u = uw, v = v0;
    m->findClosestParameters(target, u, v, 1e-6f, 1e-4f, 50);
    EXPECT_NEAR(u, uw, 1e-3);
    EXPECT_NEAR(v, vw, 1e-3);
}

TEST(GEO_PrimNURBMeshTest, ForwardDifferencedGridsMatchDirectEvaluation)
{
    std::mt19937 rng(21);
    for (int trial = 0; trial < 12; trial++) {
        int kind = trial % 3;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " kind " << kind);
        TestDetail d;
        GEO_PrimNURBMesh *m = randomSurface(d, rng, kind);
        float u0, u1, v0, v1;
        m->getUDomain(u0, u1);
        m->getVDomain(v0, v1);
        const unsigned nu = 37, nv = 29;
        int du = trial % 2, dv = (trial / 2) % 2;
        std::vector<UT_Vector4> fast(nu * nv), direct(nu * nv);
        ASSERT_EQ(m->evaluateMesh(u0, u1, nu, v0, v1, nv, fast.data(), du, dv), 0);
        ASSERT_EQ(m->GEO_SplineSurface::evaluateMesh(u0, u1, nu, v0, v1, nv, direct.data(), du,
                                                     dv),
                  0);
        float scale = 0;
        for (const UT_Vector4 &p : direct)
            scale = std::max({scale, std::fabs(p.x()), std::fabs(p.y()), std::fabs(p.z())});
        for (size_t i = 0; i < fast.size(); i++)
            expectNear4(fast[i], direct[i], 2e-4f * (1 + scale));
        const UT_Vector4 &a = fast.back(), &b = direct.back();
        EXPECT_TRUE(a.x() == b.x() && a.y() == b.y() && a.z() == b.z());
    }
}

// A differenced grid that starts before the valid domain starts at its
// first knot instead: on a bicubic plane over [0, 2] x [0, 3], whose points
// are linear in (u, v), the 9 x 9 samples lie on eighths of the plane.
TEST(GEO_PrimNURBMeshTest, GridsStartingBeforeTheDomainAreRaisedToIt)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = plane(d, 4, 4, 4, 2, 3);
    struct Case {
        float uFrom, vFrom;
    } cases[] = {{-0.5f, 0}, {0, -1}, {-2, -0.25f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.uFrom << ", " << c.vFrom);
        std::vector<UT_Vector4> grid(81, UT_Vector4(9, 9, 9, 9));
        ASSERT_EQ(m->evaluateMesh(c.uFrom, 1, 9, c.vFrom, 1, 9, grid.data()), 0);
        for (int iu = 0; iu < 9; iu++)
            for (int iv = 0; iv < 9; iv++) {
                const UT_Vector4 &p = grid[size_t(iu * 9 + iv)];
                EXPECT_NEAR(p.x(), 2 * iu / 8.0f, 1e-5f);
                EXPECT_NEAR(p.y(), 3 * iv / 8.0f, 1e-5f);
                EXPECT_NEAR(p.z(), 0, 1e-5f);
            }
    }
}

// A grid sample that falls exactly on a knot belongs to the span after it
// (a block takes the samples strictly before its span's end). Shown by the
// first rate across a knot of full multiplicity, where the surface bends:
// cubic in the kinked direction over the knots 0 0 0 0 .5 .5 .5 1 1 1 1
// with the control lines at 0 1 2 3 5 7 9, which is x = 6t on [0, .5] and
// x = 3 + 12 (t - .5) on [.5, 1] (worked by hand: each half is a Bezier
// segment with evenly spaced control points), linear across. The rate is 6
// before the knot and 12 from it on, by forward differencing (9 x 10
// samples, above the 80 of the direct threshold) and directly (9 x 2).
TEST(GEO_PrimNURBMeshTest, GridSamplesOnAKnotBelongToTheSpanAfterIt)
{
    const std::vector<float> kinked = {0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1};
    const float lines[7] = {0, 1, 2, 3, 5, 7, 9};
    struct Case {
        const char *what;
        bool alongU;
        unsigned across;
    } cases[] = {{"kink along U, differenced", true, 10},
                 {"kink along U, direct", true, 2},
                 {"kink along V, differenced", false, 10},
                 {"kink along V, direct", false, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail d;
        SurfSpec s;
        if (c.alongU) {
            s.uOrder = 4, s.vOrder = 2, s.cols = 7, s.rows = 2;
            s.uKnots = kinked, s.vKnots = {0, 0, 1, 1};
        } else {
            s.uOrder = 2, s.vOrder = 4, s.cols = 2, s.rows = 7;
            s.uKnots = {0, 0, 1, 1}, s.vKnots = kinked;
        }
        GEO_PrimNURBMesh *m = makeSurface(d, s, [&](int r, int col) {
            return c.alongU ? UT_Vector4(lines[col], float(r), 0, 1)
                            : UT_Vector4(float(col), lines[r], 0, 1);
        });
        const unsigned nk = 9, na = c.across;
        const unsigned nu = c.alongU ? nk : na, nv = c.alongU ? na : nk;
        std::vector<UT_Vector4> rates(size_t(nu) * nv, UT_Vector4(-1, -1, -1, -1));
        ASSERT_EQ(m->evaluateMesh(0, 1, nu, 0, 1, nv, rates.data(), c.alongU ? 1 : 0,
                                  c.alongU ? 0 : 1),
                  0);
        for (unsigned i = 0; i < nu; i++)
            for (unsigned j = 0; j < nv; j++) {
                const unsigned along = c.alongU ? i : j;
                const float want = along < 4 ? 6.0f : 12.0f; // sample 4 is t = .5
                const UT_Vector4 &r = rates[size_t(i) * nv + j];
                EXPECT_NEAR(c.alongU ? r.x() : r.y(), want, 1e-3f) << i << ", " << j;
                EXPECT_NEAR(c.alongU ? r.y() : r.x(), 0.0f, 1e-3f) << i << ", " << j;
            }
        if (!c.alongU)
            continue;
        // The iso-curves at the V breakpoints 0 and 1, span by span from
        // each span's start: 5 divisions (above the order, differenced)
        // give 6 samples in each half and the closing one at t = 1.
        std::vector<UT_Vector4> iso(32, UT_Vector4(-1, -1, -1, -1));
        int spans = -1;
        ASSERT_EQ(m->evaluateUIsoparms(3, 7, 1, 2, 5, iso.data(), spans, -1, 1, 0), 1);
        EXPECT_EQ(spans, 2);
        for (int curve = 0; curve < 2; curve++)
            for (int k = 0; k < 13; k++)
                EXPECT_NEAR(iso[size_t(curve * 13 + k)].x(), k < 6 ? 6.0f : 12.0f, 1e-3f)
                    << "curve " << curve << " sample " << k;
        EXPECT_EQ(iso[26].x(), -1.0f);
    }
}

// Two requests the forward-differencing grid answers by direct evaluation
// instead of by its steps, because the steps give wrong samples there:
// - an empty U range (uFrom = uTo) would step by 1 from uFrom, past the
//   range and mostly outside the surface, where every row should be the
//   iso-curve at uFrom;
// - a rate of change of a rational surface would come out as the
//   homogeneous rate divided by the rate of w, which is not the rate of the
//   surface; the grid gives the true rate (central differences of the
//   surface's points as the reference).
TEST(GEO_PrimNURBMeshTest, DifferencedGridsKeepEmptyRangesAndRationalRatesRight)
{
    {
        SCOPED_TRACE("empty U range");
        TestDetail d;
        GEO_PrimNURBMesh *m = plane(d, 4, 4, 4, 2, 3); // x = 2u, y = 3v
        std::vector<UT_Vector4> grid(81, UT_Vector4(9, 9, 9, 9));
        ASSERT_EQ(m->evaluateMesh(0.5f, 0.5f, 9, 0, 1, 9, grid.data()), 0);
        for (int iu = 0; iu < 9; iu++)
            for (int iv = 0; iv < 9; iv++) {
                const UT_Vector4 &p = grid[size_t(iu * 9 + iv)];
                EXPECT_NEAR(p.x(), 1.0f, 1e-5f) << iu << ", " << iv;
                EXPECT_NEAR(p.y(), 3 * iv / 8.0f, 1e-5f) << iu << ", " << iv;
            }
    }
    std::mt19937 rng(77);
    for (int trial = 0; trial < 4; trial++) {
        SCOPED_TRACE(::testing::Message() << "rational trial " << trial);
        TestDetail d;
        GEO_PrimNURBMesh *m = randomSurface(d, rng, 2);
        ASSERT_TRUE(m->isRational());
        float u0, u1, v0, v1;
        m->getUDomain(u0, u1);
        m->getVDomain(v0, v1);
        // Inside the domain, so that the differences stay on the surface.
        const float a0 = u0 + 0.1f * (u1 - u0), a1 = u1 - 0.1f * (u1 - u0);
        const float b0 = v0 + 0.1f * (v1 - v0), b1 = v1 - 0.1f * (v1 - v0);
        // Above every threshold of these surfaces (at most 384 samples).
        const unsigned nu = 31, nv = 23;
        const int du = trial % 2, dv = 1 - du;
        std::vector<UT_Vector4> rates(nu * nv);
        ASSERT_EQ(m->evaluateMesh(a0, a1, nu, b0, b1, nv, rates.data(), du, dv), 0);
        const float h = 1e-3f;
        for (unsigned i = 0; i < nu; i += 5)
            for (unsigned j = 0; j < nv; j += 5) {
                float u = a0 + (a1 - a0) * float(i) / float(nu - 1);
                float v = b0 + (b1 - b0) * float(j) / float(nv - 1);
                UT_Vector4 lo, hi;
                ASSERT_EQ(m->evaluateSpline(u - du * h, v - dv * h, lo, 0, 0), 0);
                ASSERT_EQ(m->evaluateSpline(u + du * h, v + dv * h, hi, 0, 0), 0);
                const UT_Vector4 &r = rates[size_t(i) * nv + j];
                for (int q = 0; q < 3; q++)
                    EXPECT_NEAR(r[q], (hi[q] - lo[q]) / (2 * h), 2e-2f * (1 + std::fabs(r[q])))
                        << i << ", " << j << " component " << q;
            }
    }
}

// Value blocks for n samples, each filled with a marker.
std::unique_ptr<GB_AttributeData[]> valueBlocks(size_t n, int size)
{
    std::unique_ptr<GB_AttributeData[]> v(new GB_AttributeData[n]);
    for (size_t i = 0; i < n; i++) {
        v[i].reallocate(size);
        for (int b = 0; b + 4 <= size; b += 4)
            *v[i].floatAt(b) = -7;
    }
    return v;
}

// A NURB surface that samples every lattice and iso-curve directly.
class DirectNURBMesh : public GEO_PrimNURBMesh {
public:
    using GEO_PrimNURBMesh::GEO_PrimNURBMesh;

protected:
    int differenceIsoparms(int, unsigned, int) const override { return 0; }
    int differenceLattice(unsigned, unsigned) const override { return 0; }
};

// A detail whose NURB surfaces are of the class Mesh.
template <class Mesh> class NURBDetail : public TestDetail {
public:
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        if (typeId == GEOPRIMNURBSURF)
            return new Mesh(this);
        return TestDetail::newPrimitive(typeId);
    }
};
using DirectDetail = NURBDetail<DirectNURBMesh>;

// A NURB surface that counts the blocks it forward-differences.
class CountingNURBMesh : public GEO_PrimNURBMesh {
public:
    using GEO_PrimNURBMesh::GEO_PrimNURBMesh;
    mutable int blocks = 0;

protected:
    int evaluateSampleBlock(const GEO_SampleBlock &b) const override
    {
        blocks++;
        return GEO_PrimNURBMesh::evaluateSampleBlock(b);
    }
};

using CountingDetail = NURBDetail<CountingNURBMesh>;

// Index ranges that end before they start hold no span: an iso-curve is
// then only its closing sample at the start knot, a set of iso-curves only
// its closing curve and a lattice only its last row. The surface is the
// bilinear plane whose point at (u, v) is (u, v, 0, 1) (worked by hand:
// order 2, knots equal to the control points' coordinates).
TEST(GEO_PrimNURBMeshTest, ReversedIndexRangesHoldNoSpan)
{
    TestDetail d;
    SurfSpec s;
    s.uOrder = s.vOrder = 2;
    s.cols = 4;
    s.rows = 3;
    s.uKnots = {0, 0, 1, 2, 3, 3};
    s.vKnots = {0, 0, 1, 2, 2};
    GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 1);
    });
    ASSERT_NE(m, nullptr);
    auto expectAt = [](const UT_Vector4 &p, float u, float v) {
        EXPECT_NEAR(p.x(), u, 1e-6);
        EXPECT_NEAR(p.y(), v, 1e-6);
    };
    std::vector<UT_Vector4> out(16, UT_Vector4(9, 9, 9, 9));

    // One U iso-curve from k(3) = 2 back to k(1) = 0: no span, the closing
    // sample at u = 2.
    EXPECT_EQ(m->evaluateUIsoparm(0.5f, 2, 3, 1, 2, out.data(), 0, 1, 0, 0), 0);
    expectAt(out[0], 2, 0.5f);
    EXPECT_EQ(out[1].x(), 9);

    // U iso-curves over u in [0, 2] at the V breakpoints from k(3) = 2 back
    // to k(1) = 0: no curve is counted, the closing one lies at v = 2.
    out.assign(16, UT_Vector4(9, 9, 9, 9));
    int spans = -1;
    EXPECT_EQ(m->evaluateUIsoparms(1, 3, 3, 1, 0, out.data(), spans, -1, 0, 0), 0);
    EXPECT_EQ(spans, 2);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        expectAt(out[size_t(i)], float(i), 2);
    }
    EXPECT_EQ(out[3].x(), 9);

    // A lattice whose U range runs back from k(3) = 2: only the last row, at
    // u = 2, over the V spans of [0, 2] and the last column.
    out.assign(16, UT_Vector4(9, 9, 9, 9));
    int vSpans = -1;
    EXPECT_EQ(m->evaluateBreakpointMesh(3, 1, 1, 3, 0, 0, out.data(), vSpans, -1, 0, 0), 1);
    EXPECT_EQ(vSpans, 2);
    for (int c = 0; c < 3; c++) {
        SCOPED_TRACE(c);
        expectAt(out[size_t(c)], 2, float(c));
    }
    EXPECT_EQ(out[3].x(), 9);

    // Indices outside the knot vector are still refused.
    EXPECT_EQ(m->evaluateUIsoparm(0.5f, 2, 6, 1, 2, out.data(), 0, 1, 0, 0), -1);
    EXPECT_EQ(m->evaluateBreakpointMesh(1, 3, -1, 3, 0, 0, out.data(), vSpans, -1, 0, 0), -1);
}

// Where forward differencing starts, on a bicubic surface of 4 x 4 control
// points (8 knots each way, valid knots 3 and 4): grids of more than
// (8 - 8 + 2)^2 x 4 x 4 = 64 samples, iso-curve sets of more divisions than
// the order 4, lattices whose divisions multiply to more than 4 x 4, and a
// single iso-curve always.
TEST(GEO_PrimNURBMeshTest, ForwardDifferencingStartsAboveEachThreshold)
{
    struct Case {
        const char *what;
        std::function<int(const GEO_PrimNURBMesh &, UT_Vector4 *)> run;
        bool differenced;
    } cases[] = {
        {"grid 8 x 8", [](const GEO_PrimNURBMesh &m, UT_Vector4 *o) {
             return m.evaluateMesh(0, 1, 8, 0, 1, 8, o); }, false},
        {"grid 8 x 9", [](const GEO_PrimNURBMesh &m, UT_Vector4 *o) {
             return m.evaluateMesh(0, 1, 8, 0, 1, 9, o); }, true},
        {"U iso-curves, 4 divisions", [](const GEO_PrimNURBMesh &m, UT_Vector4 *o) {
             int spans = -1;
             return m.evaluateUIsoparms(3, 4, 3, 4, 4, o, spans, -1, 0, 0); }, false},
        {"U iso-curves, 5 divisions", [](const GEO_PrimNURBMesh &m, UT_Vector4 *o) {
             int spans = -1;
             return m.evaluateUIsoparms(3, 4, 3, 4, 5, o, spans, -1, 0, 0); }, true},
        {"V iso-curves, 4 divisions", [](const GEO_PrimNURBMesh &m, UT_Vector4 *o) {
             int spans = -1;
             return m.evaluateVIsoparms(3, 4, 3, 4, 4, o, spans, -1, 0, 0); }, false},
        {"V iso-curves, 5 divisions", [](const GEO_PrimNURBMesh &m, UT_Vector4 *o) {
             int spans = -1;
             return m.evaluateVIsoparms(3, 4, 3, 4, 5, o, spans, -1, 0, 0); }, true},
        {"lattice 4 x 4", [](const GEO_PrimNURBMesh &m, UT_Vector4 *o) {
             int vSpans = -1;
             return m.evaluateBreakpointMesh(3, 4, 3, 4, 4, 4, o, vSpans, -1, 0, 0); }, false},
        {"lattice 4 x 5", [](const GEO_PrimNURBMesh &m, UT_Vector4 *o) {
             int vSpans = -1;
             return m.evaluateBreakpointMesh(3, 4, 3, 4, 4, 5, o, vSpans, -1, 0, 0); }, true},
        {"one iso-curve", [](const GEO_PrimNURBMesh &m, UT_Vector4 *o) {
             return m.evaluateUIsoparm(0.5f, 3, 3, 4, 1, o, 0, 1, 0, 0); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CountingDetail d;
        auto *m = dynamic_cast<CountingNURBMesh *>(plane(d, 4, 4, 4, 2, 3));
        ASSERT_NE(m, nullptr);
        std::vector<UT_Vector4> out(1024);
        EXPECT_GE(c.run(*m, out.data()), 0);
        EXPECT_EQ(m->blocks > 0, c.differenced) << m->blocks << " blocks";
    }
}

// A random surface with a point attribute "pq" of random values.
GEO_PrimNURBMesh *randomSurfaceWithValues(TestDetail &d, std::mt19937 rng, int kind, int &off)
{
    float def = 0;
    d.addAttribute("pq", 4, GB_ATTRIB_FLOAT, &def, GEO_POINT_DICT);
    off = d.pointAttribs().getOffset("pq", 4, GB_ATTRIB_FLOAT);
    GEO_PrimNURBMesh *m = randomSurface(d, rng, kind);
    std::uniform_real_distribution<float> A(-3, 3);
    for (unsigned i = 0; i < d.numPoints(); i++)
        *d.point(i)->getData().floatAt(off) = A(rng);
    return m;
}

// Grids, lattices and iso-curves with and without a point attribute, by
// forward differencing and by direct evaluation (the same surface built
// twice), over open, periodic wrapped and rational surfaces.
TEST(GEO_PrimNURBMeshTest, DifferencedSamplingMatchesDirectEvaluation)
{
    std::mt19937 rng(31);
    for (int trial = 0; trial < 12; trial++) {
        int kind = trial % 3;
        int du = kind == 2 ? 0 : trial / 3 % 2, dv = kind == 2 ? 0 : trial / 6 % 2;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " kind " << kind << " du "
                                          << du << " dv " << dv);
        TestDetail d;
        DirectDetail dd;
        int off, offD;
        rng.discard(1);
        GEO_PrimNURBMesh *m = randomSurfaceWithValues(d, rng, kind, off);
        const GEO_PrimNURBMesh &base = *randomSurfaceWithValues(dd, rng, kind, offD);
        ASSERT_EQ(off, offD);
        GB_AttribOffsetList list(GB_DICT_POINT, 0);
        d.pointAttribs().getFloatOffsets(list);
        int size = d.pointAttribs().getDataSize();
        std::vector<UT_Vector4> pointsBefore = positions(*m);
        auto compare = [&](const std::vector<UT_Vector4> &a, const std::vector<UT_Vector4> &b,
                           const GB_AttributeData *va, const GB_AttributeData *vb) {
            float scale = 1;
            for (const UT_Vector4 &p : b)
                scale = std::max({scale, std::fabs(p.x()), std::fabs(p.y()), std::fabs(p.z())});
            for (size_t i = 0; i < a.size(); i++) {
                SCOPED_TRACE(i);
                expectNear4(a[i], b[i], 3e-4f * scale);
                if (va) {
                    EXPECT_NEAR(*va[i].floatAt(off), *vb[i].floatAt(off), 3e-4f * scale);
                }
            }
        };

        // A grid large enough for differencing, with values alongside.
        float u0, u1, v0, v1;
        m->getUDomain(u0, u1);
        m->getVDomain(v0, v1);
        const unsigned nu = 41, nv = 33;
        std::vector<UT_Vector4> fast(nu * nv), direct(nu * nv);
        auto fv = valueBlocks(nu * nv, size), dvv = valueBlocks(nu * nv, size);
        ASSERT_EQ(m->evaluateMesh(u0, u1, nu, v0, v1, nv, fast.data(), fv.get(), list, du, dv),
                  0);
        ASSERT_EQ(base.GEO_SplineSurface::evaluateMesh(u0, u1, nu, v0, v1, nv, direct.data(),
                                                       dvv.get(), list, du, dv),
                  0);
        compare(fast, direct, fv.get(), dvv.get());
        EXPECT_EQ(fast.back().x(), direct.back().x());
        EXPECT_EQ(*fv[nu * nv - 1].floatAt(off), *dvv[nu * nv - 1].floatAt(off));

        // Lattices over the whole valid range, then iso-curves both ways.
        int us, ue, vs, ve;
        m->getUBasis()->getValidInterval(us, ue);
        m->getVBasis()->getValidInterval(vs, ve);
        size_t nbu = size_t(m->getUBasis()->getNumBreakpoints());
        size_t nbv = size_t(m->getVBasis()->getNumBreakpoints());
        const unsigned divs = 5;
        size_t cap = (nbu * (divs + 1) + 1) * (nbv * (divs + 1) + 1);
        std::vector<UT_Vector4> lf(cap, UT_Vector4(-9, -9, -9, -9)), ld = lf;
        auto lfv = valueBlocks(cap, size), ldv = valueBlocks(cap, size);
        int spansF = -1, spansD = -1;
        int rows = m->evaluateBreakpointMesh(us, ue, vs, ve, divs, divs, lf.data(), lfv.get(),
                                             list, spansF, -1, du, dv);
        EXPECT_GT(rows, 0);
        EXPECT_EQ(base.evaluateBreakpointMesh(us, ue, vs, ve, divs, divs, ld.data(), ldv.get(),
                                              list, spansD, -1, du, dv),
                  rows);
        compare(lf, ld, lfv.get(), ldv.get());
        for (int alongU : {1, 0}) {
            SCOPED_TRACE(alongU ? "U iso-curves" : "V iso-curves");
            std::vector<UT_Vector4> cf(cap, UT_Vector4(-9, -9, -9, -9)), cd = cf;
            int perF = -1, perD = -1;
            unsigned isoDivs = 6;
            int curves =
                alongU ? m->evaluateUIsoparms(us, ue, vs, ve, isoDivs, cf.data(), perF, -1, du, dv)
                       : m->evaluateVIsoparms(us, ue, vs, ve, isoDivs, cf.data(), perF, -1, du,
                                              dv);
            int curvesD =
                alongU ? base.evaluateUIsoparms(us, ue, vs, ve, isoDivs, cd.data(), perD, -1, du, dv)
                       : base.evaluateVIsoparms(us, ue, vs, ve, isoDivs, cd.data(), perD, -1, du,
                                                dv);
            EXPECT_GT(curves, 0);
            EXPECT_EQ(curves, curvesD);
            EXPECT_EQ(perF, perD);
            compare(cf, cd, nullptr, nullptr);
        }
        // Sampling leaves the control points and the rational flag alone.
        EXPECT_EQ(m->isRational(), kind == 2);
        std::vector<UT_Vector4> pointsAfter = positions(*m);
        for (size_t i = 0; i < pointsAfter.size(); i++)
            EXPECT_TRUE(pointsAfter[i].x() == pointsBefore[i].x() &&
                        pointsAfter[i].w() == pointsBefore[i].w());
    }
}

// One iso-curve with values, and the control points of iso-curves with
// values, against direct evaluation.
TEST(GEO_PrimNURBMeshTest, IsoCurveValuesFollowTheSurface)
{
    std::mt19937 rng(8);
    for (int kind : {0, 2}) {
        SCOPED_TRACE(kind);
        TestDetail d;
        float def = 0;
        d.addAttribute("vq", 4, GB_ATTRIB_FLOAT, &def, GEO_VERTEX_DICT);
        int off = d.vertexAttribs().getOffset("vq", 4, GB_ATTRIB_FLOAT);
        GEO_PrimNURBMesh *m = randomSurface(d, rng, kind);
        std::uniform_real_distribution<float> A(-3, 3);
        for (unsigned r = 0; r < m->getNumRows(); r++)
            for (unsigned c = 0; c < m->getNumCols(); c++)
                *(*m)(r, c).getData().floatAt(off) = A(rng);
        GB_AttribOffsetList list(GB_DICT_VERTEX, 0);
        d.vertexAttribs().getFloatOffsets(list);
        int size = d.vertexAttribs().getDataSize();
        int us, ue, vs, ve;
        m->getUBasis()->getValidInterval(us, ue);
        m->getVBasis()->getValidInterval(vs, ve);
        float v = m->getVBasis()->getKnot(vs) + 0.3f;
        const unsigned per = 7;
        std::vector<UT_Vector4> out(64);
        auto vals = valueBlocks(64, size);
        int spans = m->evaluateUIsoparm(v, -1, us, ue, per, out.data(), vals.get(), list, 0, 1);
        ASSERT_GT(spans, 0);
        GB_AttributeData one;
        one.reallocate(size);
        UT_Vector4 p;
        ASSERT_EQ(m->evaluateSplineWithAttributes(m->getUBasis()->getKnot(ue), v, p, one, list),
                  0);
        size_t last = size_t(spans) * per;
        EXPECT_EQ(out[last].x(), p.x());
        EXPECT_EQ(*vals[last].floatAt(off), *one.floatAt(off));
        ASSERT_EQ(m->evaluateSplineWithAttributes(m->getUBasis()->getKnot(us), v, p, one, list),
                  0);
        EXPECT_NEAR(out[0].x(), p.x(), 1e-4);
        EXPECT_NEAR(*vals[0].floatAt(off), *one.floatAt(off), 1e-4);

        // Iso-curve control points with values: blending them with the U
        // basis gives the surface's values.
        std::vector<UT_Vector4> cv(m->getNumCols());
        auto cvals = valueBlocks(cv.size(), size);
        ASSERT_EQ(m->isoCurvePointsUWithAttributes(v, cv.data(), cvals.get(), list), 0);
        float u = m->getUBasis()->getKnot(us) + 0.4f;
        float N[11];
        int first;
        ASSERT_EQ(m->computeUBasis(u, N, first, 0, -1), 0);
        float num = 0, den = 0;
        for (int j = 0; j < m->getUOrder(); j++) {
            size_t c = size_t(first + j) % cv.size();
            float b = N[j] * (kind == 2 ? cv[c].w() : 1.0f);
            den += b;
            num += b * *cvals[c].floatAt(off);
        }
        ASSERT_EQ(m->evaluateSplineWithAttributes(u, v, p, one, list), 0);
        EXPECT_NEAR(num / den, *one.floatAt(off), 1e-4);
    }
}

TEST(GEO_PrimNURBMeshTest, IsoparmsAndLatticeLayouts)
{
    TestDetail d;
    SurfSpec s;
    s.uOrder = s.vOrder = 2;
    s.rows = 4; // V breakpoints 0, 1, 2, 3: 3 spans
    s.cols = 3; // U breakpoints 0, 1, 2: 2 spans
    s.uKnots = {0, 0, 1, 2, 2};
    s.vKnots = {0, 0, 1, 2, 3, 3};
    GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 1);
    });
    int spans = -1;
    std::vector<UT_Vector4> out(64, UT_Vector4(-9, -9, -9, -9));
    // U iso-curves with 1 division: 2 spans x 2 + 1 = 5 samples per curve;
    // 3 V spans give 4 curves and the answer 3.
    EXPECT_EQ(m->evaluateUIsoparms(1, 3, 1, 4, 1, out.data(), spans, -1), 3);
    EXPECT_EQ(spans, 2);
    for (int curve = 0; curve < 4; curve++)
        for (int k = 0; k < 5; k++) {
            const UT_Vector4 &p = out[size_t(curve * 5 + k)];
            EXPECT_FLOAT_EQ(p.x(), 0.5f * float(k));
            EXPECT_FLOAT_EQ(p.y(), float(curve));
        }
    EXPECT_EQ(out[20].x(), -9);
    // The lattice: 2 U spans x 1 division + last row = 5 rows; each row 3 V
    // spans x 2 + 1 = 7 samples.
    int vSpans = -1;
    std::vector<UT_Vector4> lat(35);
    EXPECT_EQ(m->evaluateBreakpointMesh(1, 3, 1, 4, 1, 1, lat.data(), vSpans, -1), 5);
    EXPECT_EQ(vSpans, 3);
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 7; c++) {
            EXPECT_FLOAT_EQ(lat[size_t(r * 7 + c)].x(), 0.5f * float(r));
            EXPECT_FLOAT_EQ(lat[size_t(r * 7 + c)].y(), 0.5f * float(c));
        }
    struct Walk {
        std::vector<int> seen;
    } walk;
    vSpans = -1;
    EXPECT_EQ(m->forEachBreakpointSample(1, 3, 1, 4, 1, 1, vSpans,
                                         [](float u, float v, int index, void *data) {
                                             auto *w = static_cast<Walk *>(data);
                                             w->seen.push_back(index);
                                             (void)u;
                                             (void)v;
                                             return index == 20 ? -7 : 0;
                                         },
                                         &walk),
              -7);
    EXPECT_EQ(walk.seen.back(), 20);
}

// U iso-curves at every V breakpoint of surfaces wrapped in U (periodic,
// and with end interpolation) and open in V, with a repeated interior V
// knot: over the whole U range a curve has no closing sample, so curves
// lie spans x perSpan samples apart; V gets one curve per distinct knot up
// to the last (not counted in the answer). Every sample is the surface at
// the parameters the layout gives (the span's start plus j steps of a
// perSpan-th of the span), worked out here from the knots.
TEST(GEO_PrimNURBMeshTest, WrappedIsoCurvesHaveNoClosingSample)
{
    std::mt19937 rng(21);
    for (int kind : {1, 3}) {
        SCOPED_TRACE(kind);
        TestDetail d;
        GEO_PrimNURBMesh *m = randomSurface(d, rng, kind);
        ASSERT_TRUE(m->isWrappedU());
        const GB_Basis *ub = m->getUBasis(), *vb = m->getVBasis();
        int us, ue, vs, ve;
        ub->getValidInterval(us, ue);
        vb->getValidInterval(vs, ve);
        // The distinct knot values of an index range.
        auto distinct = [](const GB_Basis *b, int from, int to) {
            std::vector<float> k;
            for (int i = from; i <= to; i++)
                if (k.empty() || b->getKnot(i) > k.back())
                    k.push_back(b->getKnot(i));
            return k;
        };
        const std::vector<float> uk = distinct(ub, us, ue), vk = distinct(vb, vs, ve);
        const unsigned divisions = 2, per = divisions + 1;
        const size_t rowLen = (uk.size() - 1) * per;
        std::vector<UT_Vector4> out(rowLen * vk.size() + 8, UT_Vector4(-9, -9, -9, -9));
        int spans = -1;
        EXPECT_EQ(m->evaluateUIsoparms(us, ue, vs, ve, divisions, out.data(), spans, -1),
                  int(vk.size()) - 1);
        EXPECT_EQ(spans, int(uk.size()) - 1);
        for (size_t curve = 0; curve < vk.size(); curve++)
            for (size_t span = 0; span + 1 < uk.size(); span++)
                for (unsigned j = 0; j < per; j++) {
                    const float h = (uk[span + 1] - uk[span]) / float(per);
                    UT_Vector4 p;
                    ASSERT_EQ(m->evaluateSpline(uk[span] + float(j) * h, vk[curve], p), 0);
                    const UT_Vector4 &got = out[curve * rowLen + span * per + j];
                    SCOPED_TRACE(testing::Message() << curve << " " << span << " " << j);
                    EXPECT_NEAR(got.x(), p.x(), 1e-4);
                    EXPECT_NEAR(got.y(), p.y(), 1e-4);
                    EXPECT_NEAR(got.z(), p.z(), 1e-4);
                }
        EXPECT_EQ(out[rowLen * vk.size()].x(), -9);
    }
    // A repeated interior V knot is one breakpoint: no zero-length span.
    TestDetail d;
    SurfSpec s;
    s.uOrder = s.vOrder = 3;
    s.cols = 3;
    s.rows = 5;
    s.uKnots = {0, 0, 0, 1, 1, 1};
    s.vKnots = {0, 0, 0, 1, 1, 2, 2, 2};
    GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 1);
    });
    int us, ue, vs, ve;
    m->getUBasis()->getValidInterval(us, ue);
    m->getVBasis()->getValidInterval(vs, ve);
    int spans = -1;
    std::vector<UT_Vector4> out(64, UT_Vector4(-9, -9, -9, -9));
    // V curves at every U breakpoint (0 and 1): 2 V spans x 2 + 1 samples.
    EXPECT_EQ(m->evaluateVIsoparms(us, ue, vs, ve, 1, out.data(), spans, -1), 1);
    EXPECT_EQ(spans, 2);
    const float vAt[] = {0, 0.5f, 1, 1.5f, 2};
    for (int curve = 0; curve < 2; curve++)
        for (int k = 0; k < 5; k++) {
            UT_Vector4 p;
            ASSERT_EQ(m->evaluateSpline(float(curve), vAt[k], p), 0);
            EXPECT_NEAR(out[size_t(curve * 5 + k)].y(), p.y(), 1e-5) << curve << " " << k;
        }
    EXPECT_EQ(out[10].x(), -9);
}

// Started at a later breakpoint with pos -1, the samples of every curve
// (and every lattice row) begin as many spans into their row as the start
// lies breakpoints past the valid interval's start, so that calls for
// different stretches fill one array; what lies before stays untouched.
TEST(GEO_PrimNURBMeshTest, LaterStartsPlaceSamplesBySpansFromTheStart)
{
    TestDetail d;
    SurfSpec s;
    s.uOrder = s.vOrder = 2;
    s.rows = 4; // V breakpoints 0, 1, 2, 3
    s.cols = 3; // U breakpoints 0, 1, 2
    s.uKnots = {0, 0, 1, 2, 2};
    s.vKnots = {0, 0, 1, 2, 3, 3};
    GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 1);
    });
    // U curves from U index 2 (breakpoint 1 of the valid start's 0) with
    // the full curve's 2 spans: rows of 2 x 2 + 1, samples at 2, 3, 4.
    int spans = 2;
    std::vector<UT_Vector4> out(24, UT_Vector4(-9, -9, -9, -9));
    EXPECT_EQ(m->evaluateUIsoparms(2, 3, 1, 4, 1, out.data(), spans, -1), 3);
    for (int curve = 0; curve < 4; curve++) {
        SCOPED_TRACE(curve);
        for (int k = 0; k < 2; k++)
            EXPECT_EQ(out[size_t(curve * 5 + k)].x(), -9);
        for (int k = 2; k < 5; k++) {
            EXPECT_FLOAT_EQ(out[size_t(curve * 5 + k)].x(), 0.5f * float(k));
            EXPECT_FLOAT_EQ(out[size_t(curve * 5 + k)].y(), float(curve));
        }
    }
    // The lattice from V index 3 (breakpoint 2): rows of 3 x 2 + 1, the
    // columns from 4 on.
    int vSpans = -1;
    std::vector<UT_Vector4> lat(35, UT_Vector4(-9, -9, -9, -9));
    EXPECT_EQ(m->evaluateBreakpointMesh(1, 3, 3, 4, 1, 1, lat.data(), vSpans, -1), 5);
    EXPECT_EQ(vSpans, 3);
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 7; c++) {
            SCOPED_TRACE(testing::Message() << r << " " << c);
            const UT_Vector4 &p = lat[size_t(r * 7 + c)];
            if (c < 4) {
                EXPECT_EQ(p.x(), -9);
                continue;
            }
            EXPECT_FLOAT_EQ(p.x(), 0.5f * float(r));
            EXPECT_FLOAT_EQ(p.y(), 0.5f * float(c));
        }
}

TEST(GEO_PrimNURBMeshTest, TessellationParameters)
{
    TestDetail d;
    SurfSpec s;
    s.uOrder = s.vOrder = 2;
    s.rows = 2;
    s.cols = 5;
    s.uKnots = {0, 0, 1, 2, 3, 4, 4};
    s.vKnots = {0, 0, 1, 1};
    GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 1);
    });
    std::vector<float> up, vp, ub, vb;
    const float rect[4] = {1, 3, 0, 1};
    EXPECT_EQ(m->buildTessellationParameters(rect, 0, up, vp, ub, vb), -1);
    EXPECT_EQ(m->buildTessellationParameters(rect, -1, up, vp, ub, vb), -1);
    EXPECT_EQ(m->buildTessellationParameters(rect, 1e-30f, up, vp, ub, vb), -1);
    ASSERT_EQ(m->buildTessellationParameters(rect, 0.5f, up, vp, ub, vb), 0);
    // Ends on breakpoints are not listed; values are scaled into [0, 1].
    // Pieces 1..2 and 2..3 each get two interior values; the breakpoints
    // 1, 2, 3 come separately.
    const float want[] = {1.0f + 1 / 3.0f, 1.0f + 2 / 3.0f, 2.0f + 1 / 3.0f, 2.0f + 2 / 3.0f};
    ASSERT_EQ(up.size(), 4u);
    for (size_t i = 0; i < 4; i++)
        EXPECT_NEAR(up[i], want[i] / 4, 1e-6);
    EXPECT_EQ(ub, (std::vector<float>{0.25f, 0.5f, 0.75f}));
    ASSERT_EQ(vp.size(), 2u);
    EXPECT_NEAR(vp[0], 1 / 3.0f, 1e-6);
}

// The parameter lists of rectangles against tessellation_params_ref.py,
// a transcription of their description: ends on, near and between
// breakpoints, a rectangle inside one span, the whole domain, and a step
// that divides no interval evenly. The U knots repeat 1, which counts as one
// breakpoint, and run to 4 (scaled into [0, 1]); V runs from 0 to 1 (not
// scaled).
TEST(GEO_PrimNURBMeshTest, TessellationParametersMatchTheTranscription)
{
    TestDetail d;
    SurfSpec s;
    s.uOrder = 3;
    s.vOrder = 2;
    s.cols = 6;
    s.rows = 3;
    s.uKnots = {0, 0, 0, 1, 1, 2.5f, 4, 4, 4};
    s.vKnots = {0, 0, 0.5f, 1, 1};
    GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 1);
    });
    const char *uBreaks = "0 1 2.5 4", *vBreaks = "0 0.5 1";
    const struct {
        const char *name;
        float step, rect[4];
    } cases[] = {
        {"onbreakpoints", 0.5f, {1, 2.5f, 0, 1}},
        {"inside", 0.4f, {0.3f, 3.7f, 0.2f, 0.9f}},
        {"nearbreakpoints", 0.1f, {0.98f, 2.52f, 0.03f, 0.47f}},
        {"onespan", 0.3f, {1.2f, 2.0f, 0.6f, 0.9f}},
        {"whole", 1.0f, {0, 4, 0, 1}},
        {"uneven", 0.7f, {0.5f, 3.9f, 0.1f, 0.95f}},
    };
    std::ostringstream in;
    in.precision(9);
    for (const auto &c : cases) {
        in << c.name << "u " << c.step << " " << c.rect[0] << " " << c.rect[1] << " "
           << uBreaks << "\n";
        in << c.name << "v " << c.step << " " << c.rect[2] << " " << c.rect[3] << " "
           << vBreaks << "\n";
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("rects.txt"), in.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -B '" + kvtest::sourceDir() +
                                     "/tests/geo/tessellation_params_ref.py' '" +
                                     dir.file("rects.txt") + "'",
                                 &out),
              0);
    // The values of the line after "case NAME" that starts with key.
    auto want = [&](const std::string &name, const char *key) {
        std::vector<float> v;
        const size_t at = out.find("case " + name + "\n");
        EXPECT_NE(at, std::string::npos) << name;
        if (at == std::string::npos)
            return v;
        std::istringstream lines(out.substr(at));
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind(key, 0) == 0) {
                std::istringstream words(line.substr(std::strlen(key)));
                float x;
                while (words >> x)
                    v.push_back(x);
                break;
            }
        return v;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> up, vp, ub, vb;
        ASSERT_EQ(m->buildTessellationParameters(c.rect, c.step, up, vp, ub, vb), 0);
        const std::string n = c.name;
        const struct {
            const std::vector<float> &got;
            std::vector<float> expected;
            const char *what;
        } lists[] = {{up, want(n + "u", "params"), "u params"},
                     {ub, want(n + "u", "breaks"), "u breaks"},
                     {vp, want(n + "v", "params"), "v params"},
                     {vb, want(n + "v", "breaks"), "v breaks"}};
        for (const auto &l : lists) {
            SCOPED_TRACE(l.what);
            ASSERT_EQ(l.got.size(), l.expected.size());
            for (size_t i = 0; i < l.got.size(); i++)
                EXPECT_NEAR(l.got[i], l.expected[i], 1e-6) << i;
        }
    }
}

TEST(GEO_PrimNURBMeshTest, CacheAndTextureCoordinates)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = plane(d, 4, 5, 3, 4, 3);
    UT_Vector3 dir;
    ASSERT_EQ(m->cachedPointDirectionU(1, 4, dir, 1, 0.1f), 0);
    EXPECT_EQ(m->cachedPoints().getRows(), 4u);
    EXPECT_NEAR(dir.x(), 1, 1e-5);
    EXPECT_NEAR(dir.y(), 0, 1e-5);
    int off = m->setUniformTextureCoordinates(-1, 0);
    ASSERT_GE(off, 0);
    EXPECT_FLOAT_EQ((*m)(3, 4).getData().floatAt(off)[0], 3.0f);
    EXPECT_GE(m->setChordTextureCoordinates(off, 0), 0);
    EXPECT_NEAR((*m)(2, 2).getData().floatAt(off)[0], 1.5f, 1e-4);
    GEO_PrimNURBMesh *thin = plane(d, 2, 3, 2, 1, 1);
    thin->deleteRow(1);
    EXPECT_EQ(thin->setUniformTextureCoordinates(-1, 1), -1);
}

// Uniform and Greville texture coordinates on vertices and on points,
// worked by hand for 4 rows and 5 columns of a biquadratic plane: U knots
// {0, 0, 0, 1, 2, 3, 3, 3} (domain [0, 3]), V knots {0, 0, 0, 1, 2, 2, 2}
// (domain [0, 2]). Uniform: u = 3c/4, v = 2r/3; Greville (the averages of
// the two knots after the first of each vertex): u = 0, 0.5, 1.5, 2.5, 3
// and v = 0, 0.5, 1.5, 2.
TEST(GEO_PrimNURBMeshTest, UniformAndGrevilleTextureCoordinates)
{
    const float gu[5] = {0, 0.5f, 1.5f, 2.5f, 3}, gv[4] = {0, 0.5f, 1.5f, 2};
    for (int greville : {0, 1})
        for (int onPoints : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "greville " << greville << " points " << onPoints);
            TestDetail d;
            GEO_PrimNURBMesh *m = plane(d, 4, 5, 3, 4, 3);
            const int off = greville ? m->setGrevilleTextureCoordinates(-1, onPoints)
                                     : m->setUniformTextureCoordinates(-1, onPoints);
            ASSERT_GE(off, 0);
            for (unsigned r = 0; r < 4; r++)
                for (unsigned c = 0; c < 5; c++) {
                    SCOPED_TRACE(r * 5 + c);
                    GEO_Vertex &v = (*m)(r, c);
                    const float *uv = onPoints ? v.getPt()->getData().floatAt(off)
                                               : v.getData().floatAt(off);
                    EXPECT_NEAR(uv[0], greville ? gu[c] : 3.0f * float(c) / 4, 1e-6);
                    EXPECT_NEAR(uv[1], greville ? gv[r] : 2.0f * float(r) / 3, 1e-6);
                    EXPECT_EQ(uv[2], 0.0f);
                }
        }
}

// Chord texture coordinates follow the arc length of the iso-curves: a
// linear strip whose columns lie at x = 0, 1, 3, 6 (chords 1, 2, 3 of 6)
// over the domain [0, 3] gets u = 0, 0.5, 1.5, 3 on every row; two rows
// one unit apart get v = 0 and 1, and rows at y = 0, 1, 4 (chords 1, 3 of
// 4) over the V domain [0, 2] get v = 0, 0.5, 2 where the uniform ones are
// 0, 1, 2 (worked by hand).
TEST(GEO_PrimNURBMeshTest, ChordTextureCoordinatesFollowTheArcLength)
{
    const struct {
        std::vector<float> ys, vs;
    } cases[] = {{{0, 1}, {0, 1}}, {{0, 1, 4}, {0, 0.5f, 2}}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.ys.size());
        TestDetail d;
        GEO_PrimNURBMesh *m = linearStrip(d, {0, 0, 1, 2, 3, 3}, {0, 1, 3, 6}, k.ys);
        const int off = m->setChordTextureCoordinates(-1, 0);
        ASSERT_GE(off, 0);
        const float us[4] = {0, 0.5f, 1.5f, 3};
        for (unsigned r = 0; r < k.ys.size(); r++)
            for (unsigned c = 0; c < 4; c++) {
                SCOPED_TRACE(r * 4 + c);
                const float *uv = (*m)(r, c).getData().floatAt(off);
                EXPECT_NEAR(uv[0], us[c], 1e-5);
                EXPECT_NEAR(uv[1], k.vs[r], 1e-5);
                EXPECT_EQ(uv[2], 0.0f);
            }
    }
}

// A moved control vertex changes the surface over its whole support: every
// cached point whose parameters lie there follows, the last column and row
// included, and on a bilinear surface the moved vertex's own record.
// Every cached record stays equal to the surface at its (u, v) after a
// vertex moves. The window of records to refresh is wider than the one
// written out for this operation (columns col - (order - 2) up to but not
// including min(columns - 1, col + order - 2)): that window leaves the last
// column's records stale whenever a vertex beside it moves, and is empty
// for order 2, so the refresh takes every record within order - 2 of the
// vertex, both ends included, and wraps round the seam.
TEST(GEO_PrimNURBMeshTest, CachedPointsFollowAMovedVertex)
{
    // Orders 2, 3 and 4 open, and a cubic wrapped in U with periodic knots
    // whose records near the seam depend on the vertices across it.
    // Every record the vertex moves is refreshed, its own and those of
    // the last row and column included: a window from col - (order - 2)
    // to below min(cols - 1, col + order - 2) would leave those stale, and
    // for order 2 it would refresh nothing.
    for (int order : {2, 3, 4, -4}) {
        SCOPED_TRACE(order);
        TestDetail d;
        GEO_PrimNURBMesh *m = nullptr;
        if (order > 0) {
            m = plane(d, 5, 6, order, 5, 4);
        } else {
            order = 4;
            SurfSpec s;
            s.rows = 5;
            s.cols = 6;
            s.wrapU = 1;
            s.uEnd = 0;
            for (int i = 0; i < s.cols + 2 * s.uOrder - 1; i++)
                s.uKnots.push_back(float(i));
            s.vKnots = clampedKnots(s.rows, s.vOrder);
            m = makeSurface(d, s, [](int r, int c) {
                float t = float(c) * 6.2831853f / 6;
                return UT_Vector4(std::cos(t), std::sin(t), float(r), 1);
            });
            ASSERT_FALSE(m->isDegenerate());
        }
        ASSERT_EQ(m->rebuildCachedPoints(1), 0);
        for (int r = 0; r < 5; r++)
            for (int c = 0; c < 6; c++) {
                SCOPED_TRACE(testing::Message() << "vertex " << r << " " << c);
                UT_Vector4 p = (*m)(unsigned(r), unsigned(c)).getPos();
                p.z() += float(1 + r + c);
                // The last row and column are accepted on purpose (the
                // surface's edges stay editable; which boundary vertices
                // to accept is the implementer's choice).
                ASSERT_EQ(m->setPosition(r, c, p), 0);
                const GEO_CachedPointMatrix &cache = m->cachedPoints();
                for (unsigned i = 0; i < cache.getRows(); i++)
                    for (unsigned j = 0; j < cache.getCols(); j++) {
                        const GEO_CachedPoint &cp = cache(i, j);
                        UT_Vector4 want;
                        m->evaluateSpline(cp.u, cp.v, want);
                        ASSERT_NEAR(cp.pos.z(), want.z(), 1e-4) << "record " << i << " " << j;
                    }
                if (order == 2) {
                    EXPECT_NEAR(cache(unsigned(r), unsigned(c)).pos.z(), p.z(), 1e-5);
                }
            }
    }
}

TEST(GEO_PrimNURBMeshTest, BreakpointReferences)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = plane(d, 4, 5, 4, 1, 1);
    GEO_Breakpoint b;
    std::istringstream ok("0 , 1 , 0 ;");
    ASSERT_EQ(b.read(ok, 0, d), 0);
    EXPECT_EQ(b.prim, m);
    UT_Vector4 p;
    EXPECT_EQ(b.evaluate(p), 0);
    EXPECT_NEAR(p.x(), 0.5f, 1e-6);
    int count = b.forEachPoint(nullptr, [](void *, GEO_Point *) { return 1; });
    EXPECT_GT(count, 0);
    std::istringstream past("7 , 1 , 0 ;");
    EXPECT_EQ(b.read(past, 0, d), -1);
    GEO_Breakpoint none(m, -1, 0);
    EXPECT_EQ(none.forEachPoint(nullptr, [](void *, GEO_Point *) { return 1; }), 0);
}

} // namespace

namespace {

// Unclamping and matching a basis move the control values (those of the
// vertices when there are any, else those of the points) as they move the
// control points: a value set to a point's x stays equal to its x.
TEST(GEO_PrimNURBMeshTest, ReparameterizingCarriesPointOrVertexValues)
{
    for (int op : {0, 1})
        for (int vertexDict : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << (op == 0 ? "unclamp" : "match basis")
                                              << (vertexDict ? " vertex" : " point"));
            TestDetail d;
            float def[3] = {0, 0, 0};
            // A wider value ahead of the one checked: offsets read in the
            // wrong dictionary land on other floats or outside the block.
            d.addAttribute("pa", 12, GB_ATTRIB_FLOAT, def,
                           vertexDict ? GEO_VERTEX_DICT : GEO_POINT_DICT);
            d.addAttribute("q", 4, GB_ATTRIB_FLOAT, def,
                           vertexDict ? GEO_VERTEX_DICT : GEO_POINT_DICT);
            int off = vertexDict ? d.vertexAttribs().getOffset("q", 4, GB_ATTRIB_FLOAT)
                                 : d.pointAttribs().getOffset("q", 4, GB_ATTRIB_FLOAT);
            ASSERT_GE(off, 0);
            GEO_PrimNURBMesh *m = plane(d, 5, 6, 4, 5, 4);
            auto value = [&](unsigned r, unsigned c) -> float * {
                return vertexDict ? (*m)(r, c).getData().floatAt(off)
                                  : (*m)(r, c).getPt()->getData().floatAt(off);
            };
            for (unsigned r = 0; r < m->getNumRows(); r++)
                for (unsigned c = 0; c < m->getNumCols(); c++) {
                    GEO_Point *p = (*m)(r, c).getPt();
                    // A curved x, so that reparameterizing moves the points.
                    UT_Vector4 q = p->getPos();
                    q.x() += 0.3f * float(c * c) + 0.1f * float(r);
                    p->setPos(q);
                    *value(r, c) = q.x();
                }
            if (op == 0) {
                m->unclampU();
            } else {
                std::vector<float> k = {0, 0, 0, 0, 0.5f, 1, 1.5f, 2, 3, 3, 3, 3};
                GB_NURBBasis target(k.data(), int(k.size()), 4, 1);
                ASSERT_EQ(m->matchUBasis(target), 0);
            }
            int moved = 0;
            for (unsigned r = 0; r < m->getNumRows(); r++)
                for (unsigned c = 0; c < m->getNumCols(); c++) {
                    SCOPED_TRACE(::testing::Message() << r << " " << c);
                    float x = (*m)(r, c).getPt()->getPos().x();
                    EXPECT_NEAR(*value(r, c), x, 1e-4f);
                    moved += std::fabs(x - float(c)) > 1e-3f;
                }
            EXPECT_GT(moved, 0);
        }
}

} // namespace

// Each line operation along V of a surface gives the transpose of what the
// same operation along U gives on the transposed surface: grids, knots,
// wraps and end interpolation, on open, periodic and closed
// end-interpolated surfaces.
TEST(GEO_PrimNURBMeshTest, LineOperationsAgreeAlongUAndV)
{
    // rows 5 (order 4), cols 6 (order 3).
    SurfSpec open;
    open.uOrder = 3;
    open.rows = 5;
    open.cols = 6;
    open.uKnots = clampedKnots(6, 3);
    open.vKnots = clampedKnots(5, 4);
    SurfSpec periodic = open;
    periodic.wrapU = periodic.wrapV = 1;
    periodic.uEnd = periodic.vEnd = 0;
    periodic.uKnots = uniformKnots(6 + 2 * 3 - 1);
    periodic.vKnots = uniformKnots(5 + 2 * 4 - 1);
    SurfSpec closedEnds = open;
    closedEnds.wrapU = closedEnds.wrapV = 1;
    closedEnds.uKnots = clampedKnots(7, 3);
    closedEnds.vKnots = clampedKnots(6, 4);
    using Op = std::function<void(GEO_PrimNURBMesh &, int)>;
    struct Case {
        const char *name;
        Op op;
    } ops[] = {
        {"reverse", [](GEO_PrimNURBMesh &m, int u) { u ? m.reverseU() : m.reverseV(); }},
        {"cycle 2", [](GEO_PrimNURBMesh &m, int u) { u ? m.cycleU(2, 1) : m.cycleV(2, 1); }},
        {"cycle -1 free",
         [](GEO_PrimNURBMesh &m, int u) { u ? m.cycleU(-1, 0) : m.cycleV(-1, 0); }},
        {"insert first", [](GEO_PrimNURBMesh &m, int u) { u ? m.insertCol(0) : m.insertRow(0); }},
        {"insert inside", [](GEO_PrimNURBMesh &m, int u) { u ? m.insertCol(2) : m.insertRow(2); }},
        {"insert last",
         [](GEO_PrimNURBMesh &m, int u) {
             u ? m.insertCol(m.getNumCols()) : m.insertRow(m.getNumRows());
         }},
        {"delete", [](GEO_PrimNURBMesh &m, int u) { u ? m.deleteCol(1) : m.deleteRow(1); }},
        {"wrap", [](GEO_PrimNURBMesh &m, int u) { u ? m.wrapU(0, 0) : m.wrapV(0, 0); }},
        {"wrap rounded", [](GEO_PrimNURBMesh &m, int u) { u ? m.wrapU(1, 0) : m.wrapV(1, 0); }},
        {"open", [](GEO_PrimNURBMesh &m, int u) { u ? m.openU(0) : m.openV(0); }},
        {"open keeping the shape",
         [](GEO_PrimNURBMesh &m, int u) { u ? m.openU(1) : m.openV(1); }},
    };
    auto pos = [](int r, int c) {
        return UT_Vector4(float(c) + 0.1f * float(r), 0.3f * float(r * r), std::sin(float(r + 2 * c)),
                          1);
    };
    for (const auto &[specName, spec] :
         {std::pair<const char *, SurfSpec>{"open", open}, {"periodic", periodic},
          {"closed, end-interpolated", closedEnds}})
        for (const Case &c : ops) {
            SCOPED_TRACE(std::string(specName) + ": " + c.name);
            SurfSpec t = spec;
            std::swap(t.rows, t.cols);
            std::swap(t.uOrder, t.vOrder);
            std::swap(t.uKnots, t.vKnots);
            std::swap(t.wrapU, t.wrapV);
            std::swap(t.uEnd, t.vEnd);
            TestDetail d;
            GEO_PrimNURBMesh *s = makeSurface(d, spec, pos);
            GEO_PrimNURBMesh *tr = makeSurface(d, t, [&](int r, int col) { return pos(col, r); });
            c.op(*s, 1);
            c.op(*tr, 0);
            ASSERT_EQ(s->getNumRows(), tr->getNumCols());
            ASSERT_EQ(s->getNumCols(), tr->getNumRows());
            EXPECT_EQ(s->isWrappedU(), tr->isWrappedV());
            EXPECT_EQ(s->isWrappedV(), tr->isWrappedU());
            EXPECT_EQ(s->getUEndInterpolation(), tr->getVEndInterpolation());
            EXPECT_EQ(s->getVEndInterpolation(), tr->getUEndInterpolation());
            EXPECT_EQ(s->getUBasis()->knots(), tr->getVBasis()->knots());
            EXPECT_EQ(s->getVBasis()->knots(), tr->getUBasis()->knots());
            float worst = 0;
            for (unsigned r = 0; r < s->getNumRows(); r++)
                for (unsigned col = 0; col < s->getNumCols(); col++) {
                    const UT_Vector4 &a = (*s)(r, col).getPt()->getPos();
                    const UT_Vector4 &b = (*tr)(col, r).getPt()->getPos();
                    for (int k = 0; k < 4; k++)
                        worst = std::max(worst, std::fabs(a[k] - b[k]));
                }
            EXPECT_LT(worst, 1e-6f);
        }
}

// Structural edits of wrapped surfaces against worked cases: unrolling
// appends p columns (one with clamped ends) and keeps the knots, unwrapping
// ends the grid with p copies of column 0, opening a periodic direction
// without keeping the shape clamps its ends, reversing a periodic cubic
// first cycles the columns by 2 - order, and a wrapped vertex's knot
// range runs past the seam to the last valid knot.
TEST(GEO_PrimNURBMeshTest, WrappedStructuralEdits)
{
    auto pos = [](int r, int c) { return UT_Vector4(float(c), float(r), float(c * c), 1); };
    auto periodicCubic = [&](int cols, int order) {
        SurfSpec s = cubicStrip(cols, uniformKnots(cols + 2 * order - 1), 0);
        s.uOrder = order;
        s.wrapU = 1;
        return s;
    };
    {
        SCOPED_TRACE("unroll periodic");
        TestDetail d;
        GEO_PrimNURBMesh *m = makeSurface(d, periodicCubic(6, 4), pos);
        const size_t knots = m->getUBasis()->knots().size();
        ASSERT_EQ(m->unrollU(0), 0);
        EXPECT_EQ(m->getNumCols(), 9u);
        EXPECT_FALSE(m->isWrappedU());
        EXPECT_EQ(m->getUBasis()->knots().size(), knots);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ((*m)(0, 6 + i).getPt(), (*m)(0, i).getPt());
        EXPECT_FALSE(m->isDegenerate());
    }
    {
        SCOPED_TRACE("unroll end-interpolated");
        TestDetail d;
        SurfSpec s = cubicStrip(6, clampedKnots(7, 4), 1);
        s.wrapU = 1;
        GEO_PrimNURBMesh *m = makeSurface(d, s, pos);
        ASSERT_FALSE(m->isDegenerate());
        ASSERT_EQ(m->unrollU(1), 0);
        EXPECT_EQ(m->getNumCols(), 7u);
        EXPECT_NE((*m)(0, 6).getPt(), (*m)(0, 0).getPt());
        EXPECT_FALSE(m->isDegenerate());
    }
    {
        SCOPED_TRACE("unwrap periodic cubic and order 2");
        TestDetail d;
        GEO_PrimNURBMesh *m = makeSurface(d, periodicCubic(6, 4), pos);
        m->unwrapU();
        EXPECT_EQ(m->getNumCols(), 9u);
        for (int i = 6; i < 9; i++)
            EXPECT_EQ((*m)(1, i).getPt(), (*m)(1, 0).getPt());
        GEO_PrimNURBMesh *l = makeSurface(d, periodicCubic(6, 2), pos);
        l->unwrapU();
        EXPECT_EQ(l->getNumCols(), 7u);
    }
    {
        SCOPED_TRACE("open periodic without keeping shape");
        TestDetail d;
        GEO_PrimNURBMesh *m = makeSurface(d, periodicCubic(6, 4), pos);
        m->openU(0, 0);
        EXPECT_FALSE(m->isWrappedU());
        EXPECT_TRUE(m->getUEndInterpolation());
        EXPECT_EQ(m->getUBasis()->knots().size(), 10u);
        EXPECT_FALSE(m->isDegenerate());
    }
    {
        SCOPED_TRACE("reverse periodic cycles by -2 first");
        TestDetail d;
        GEO_PrimNURBMesh *m = makeSurface(d, periodicCubic(6, 4), pos);
        m->reverseU();
        // Cycled by -2: columns 2 3 4 5 0 1; the wrapped hull's reversal
        // keeps its column 0 and reverses the others.
        const int want[6] = {2, 1, 0, 5, 4, 3};
        for (int c = 0; c < 6; c++)
            EXPECT_FLOAT_EQ((*m)(0, c).getPos().x(), float(want[c])) << c;
    }
    {
        SCOPED_TRACE("knot range of column 0, wrapped cubic of 10 columns");
        TestDetail d;
        GEO_PrimNURBMesh *m = makeSurface(d, periodicCubic(10, 4), pos);
        int us, ue, vs, ve;
        ASSERT_EQ(m->getVertexKnotRange(0, 0, us, ue, vs, ve), 0);
        EXPECT_EQ(us, 3);
        EXPECT_EQ(ue, 13);
    }
}

// A control vertex's breakpoint range is the run of breakpoints inside its
// support. Worked by hand for a periodic cubic of 6 columns wrapped in U
// (knots 0 .. 12, valid knots 3 .. 9, breakpoints 0 .. 6, where 6 is 0
// again): column c weights the spans of knots c .. c + 4 and, as column
// c + 6, those of knots c + 6 .. c + 10. Column 0 so covers breakpoints 4,
// 5 and 6 (= 0); column 1 covers 5, 6 and 7 (= 1). A range that runs past
// the seam continues by one period, the breakpoint count less one: adding
// the whole count (7) would end column 0's range at breakpoint 7, the knot
// 4 where its weight is already 0 again. V is linear and open over two rows.
TEST(GEO_PrimNURBMeshTest, VertexBreakpointRangesRunPastTheSeamByOnePeriod)
{
    auto pos = [](int r, int c) { return UT_Vector4(float(c), float(r), 0, 1); };
    SurfSpec s = cubicStrip(6, uniformKnots(13), 0);
    s.wrapU = 1;
    TestDetail d;
    GEO_PrimNURBMesh *m = makeSurface(d, s, pos);
    ASSERT_FALSE(m->isDegenerate());
    ASSERT_EQ(m->getUBasis()->getNumBreakpoints(), 7);
    const struct {
        int col, row, us, ue, vs, ve;
    } cases[] = {
        {0, 0, 4, 6, 0, 0}, {1, 1, 5, 7, 1, 1}, {2, 0, 0, 2, 0, 0},
        {3, 0, 1, 3, 0, 0}, {4, 1, 2, 4, 1, 1}, {5, 0, 3, 5, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.col << " row " << c.row);
        int us = -9, ue = -9, vs = -9, ve = -9;
        ASSERT_EQ(m->getVertexBreakpointRange(c.col, c.row, us, ue, vs, ve), 0);
        EXPECT_EQ(us, c.us);
        EXPECT_EQ(ue, c.ue);
        EXPECT_EQ(vs, c.vs);
        EXPECT_EQ(ve, c.ve);
    }
    int us, ue, vs, ve;
    EXPECT_EQ(m->getVertexBreakpointRange(6, 0, us, ue, vs, ve), -1);
    EXPECT_EQ(m->getVertexBreakpointRange(0, 2, us, ue, vs, ve), -1);
    EXPECT_EQ(m->getVertexBreakpointRange(-1, 0, us, ue, vs, ve), -1);
}

// Switching end interpolation flips the flag and leaves the control points
// where they are; a wrapped direction then gets back the knot count of the
// validity rule: columns + order + 1 knots with interpolated ends, columns
// + 2 order - 1 with periodic ones (6 columns of a cubic: 11 and 13). An
// open direction keeps its count.
TEST(GEO_PrimNURBMeshTest, SwitchingEndInterpolationKeepsTheKnotCountValid)
{
    auto pos = [](int r, int c) { return UT_Vector4(float(c), float(r), float(c * c), 1); };
    struct Case {
        const char *name;
        SurfSpec spec;
        size_t interpolated, periodic;
    };
    SurfSpec wrapped = cubicStrip(6, uniformKnots(13), 0);
    wrapped.wrapU = 1;
    const Case cases[] = {
        {"wrapped, periodic", wrapped, 11, 13},
        {"open, free ends", cubicStrip(6, uniformKnots(10), 0), 10, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDetail d;
        GEO_PrimNURBMesh *m = makeSurface(d, c.spec, pos);
        ASSERT_FALSE(m->isDegenerate());
        m->toggleUEndInterpolation();
        EXPECT_EQ(m->getUEndInterpolation(), 1);
        EXPECT_EQ(m->getUBasis()->knots().size(), c.interpolated);
        EXPECT_FALSE(m->isDegenerate());
        m->toggleUEndInterpolation();
        EXPECT_EQ(m->getUEndInterpolation(), 0);
        EXPECT_EQ(m->getUBasis()->knots().size(), c.periodic);
        EXPECT_FALSE(m->isDegenerate());
        for (int col = 0; col < 6; col++)
            EXPECT_EQ((*m)(1, unsigned(col)).getPos(), pos(1, col)) << col;
        EXPECT_EQ(m->getVEndInterpolation(), 1);
    }
}

// A failed search for the low end leaves its index at 0, so that the high
// end is searched from the first knot on. Over the periodic cubic above
// (knots 0 .. 12, valid 3 .. 9) u from -5 to 2 reports only u.min, finds
// u.max = 2 at knot index 2 and boxes columns 0 to 2; V is linear over two
// rows. A whole-domain box of the wrapped surface adds the first three
// columns again, which leaves it unchanged.
TEST(GEO_PrimNURBMeshTest, RangeBoxesAfterALowEndOutsideTheDomain)
{
    auto pos = [](int r, int c) { return UT_Vector4(float(c), float(r), float(c * c), 1); };
    SurfSpec s = cubicStrip(6, uniformKnots(13), 0);
    s.wrapU = 1;
    TestDetail d;
    GEO_PrimNURBMesh *m = makeSurface(d, s, pos);
    ASSERT_FALSE(m->isDegenerate());
    const float vr[2] = {0, 1};
    struct Case {
        float u0, u1;
        const char *messages;
        float xmax, zmax;
    } cases[] = {
        {-5, 2, "getRangeBBox: out of range for u.min = -5\n", 2, 4},
        {3, 9, "", 5, 25},
        {3, 4, "", 4, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.u0 << " .. " << c.u1);
        const float ur[2] = {c.u0, c.u1};
        UT_BoundingBox box;
        testing::internal::CaptureStderr();
        m->getRangeBBox(ur, vr, box);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
        EXPECT_FLOAT_EQ(box.xmin, 0);
        EXPECT_FLOAT_EQ(box.xmax, c.xmax);
        EXPECT_FLOAT_EQ(box.ymin, 0);
        EXPECT_FLOAT_EQ(box.ymax, 1);
        EXPECT_FLOAT_EQ(box.zmax, c.zmax);
    }
}

// A breakpoint point is the surface at the pair of distinct knot values.
// A bilinear strip over U knots {0, 0, 1, 2, 2} has U breakpoints 0, 1, 2
// and V breakpoints 0, 1; its points sit at x = 0, 1, 2 (mapped to
// 0, 3, 4 here) and y = 0, 1. Indices past either list or below zero fail.
// A U knot array cut to the three knots {0, 1, 2} (order 2; the array is
// edited in place by the end-interpolation switch) still lists the one
// breakpoint 1 but cannot be evaluated: the call then fails rather than
// reporting the zero point as the surface's (a success there would hand
// callers a point the surface does not have).
TEST(GEO_PrimNURBMeshTest, BreakpointPointsAndTheirFailures)
{
    TestDetail d;
    GEO_PrimNURBMesh *m = linearStrip(d, {0, 0, 1, 2, 2}, {0, 3, 4});
    const struct {
        int ui, vi, res;
        float x, y;
    } cases[] = {
        {0, 0, 0, 0, 0}, {1, 0, 0, 3, 0}, {2, 1, 0, 4, 1}, {1, 1, 0, 3, 1},
        {3, 0, -1, 0, 0}, {0, 2, -1, 0, 0}, {-1, 0, -1, 0, 0}, {0, -1, -1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ui << " " << c.vi);
        UT_Vector4 p(9, 9, 9, 9);
        EXPECT_EQ(m->evaluateBreakpoint(c.ui, c.vi, p), c.res);
        if (c.res == 0) {
            EXPECT_NEAR(p.x(), c.x, 1e-6);
            EXPECT_NEAR(p.y(), c.y, 1e-6);
        }
    }
    m->getUBasis()->knots() = {0, 1, 2};
    std::vector<float> bps;
    ASSERT_EQ(m->getUBasis()->getBreakpoints(bps), 1);
    UT_Vector4 p;
    EXPECT_EQ(m->evaluateBreakpoint(0, 0, p), -1);
}

// A multiplicity of 0 is counted from the knots directly before r that
// equal U[r] exactly: a run of three counts 3; a neighbour that is merely
// close (0.9999 against 1) ends the run. The counted removal equals the
// removal with that multiplicity given, and differs from the removal of a
// single knot.
TEST(GEO_PrimNURBMeshTest, RemovalCountsTheRunOfExactlyEqualKnots)
{
    struct Case {
        const char *name;
        std::vector<float> knots;
        int counted;
    };
    const Case cases[] = {
        {"run of three", {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}, 3},
        {"close is not equal", {0, 0, 0, 0, 0.9999f, 1, 1, 2, 2, 2, 2}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto build = [&](TestDetail &d) {
            SurfSpec s;
            s.rows = 3;
            s.cols = 7;
            s.uKnots = c.knots;
            s.vKnots = clampedKnots(3, 3);
            s.vOrder = 3;
            std::mt19937 rng(5);
            std::uniform_real_distribution<float> R(-1, 1);
            return makeSurface(d, s, [&](int r, int col) {
                return UT_Vector4(float(col), float(r), R(rng), 1);
            });
        };
        TestDetail d0, d1, d2;
        GEO_PrimNURBMesh *counted = build(d0), *given = build(d1), *more = build(d2);
        ASSERT_EQ(counted->unrefineU(6, 0, -1.0f, nullptr), 1);
        ASSERT_EQ(given->unrefineU(6, c.counted, -1.0f, nullptr), 1);
        ASSERT_EQ(more->unrefineU(6, 1, -1.0f, nullptr), 1);
        std::vector<UT_Vector4> a = positions(*counted), b = positions(*given),
                                x = positions(*more);
        ASSERT_EQ(a.size(), b.size());
        bool differs = false;
        for (size_t i = 0; i < a.size(); i++) {
            EXPECT_TRUE(a[i].x() == b[i].x() && a[i].y() == b[i].y() && a[i].z() == b[i].z())
                << i;
            differs = differs || !(a[i].z() == x[i].z());
        }
        EXPECT_TRUE(differs);
        // Counting the close neighbour in would take out a different span.
        if (c.counted < 3) {
            TestDetail d3;
            GEO_PrimNURBMesh *wider = build(d3);
            ASSERT_EQ(wider->unrefineU(6, c.counted + 1, -1.0f, nullptr), 1);
            std::vector<UT_Vector4> w = positions(*wider);
            bool apart = false;
            for (size_t i = 0; i < a.size(); i++)
                apart = apart || std::fabs(a[i].z() - w[i].z()) > 1e-6f;
            EXPECT_TRUE(apart);
        }
    }
}

// An error exactly equal to the tolerance passes (only a larger one
// fails), measured as computeRemovalError measures it; the slightest
// smaller tolerance refuses with nothing changed.
TEST(GEO_PrimNURBMeshTest, RemovalAcceptsAnErrorEqualToTheTolerance)
{
    for (int alongU = 0; alongU < 2; alongU++) {
        SCOPED_TRACE(alongU ? "U" : "V");
        TestDetail d;
        GEO_PrimNURBMesh *m = bumpySurface(d, 6, 6, 9);
        float most = 0;
        for (int line = 0; line < 6; line++)
            most = std::max(most, m->computeRemovalError(alongU, line, 4, 1));
        ASSERT_GT(most, 0.0f);
        const float below = std::nextafter(most, 0.0f);
        std::vector<UT_Vector4> before = positions(*m);
        EXPECT_EQ(alongU ? m->unrefineU(4, 1, below, nullptr) : m->unrefineV(4, 1, below, nullptr),
                  0);
        EXPECT_EQ(positions(*m).size(), before.size());
        EXPECT_EQ(alongU ? m->unrefineU(4, 1, most, nullptr) : m->unrefineV(4, 1, most, nullptr),
                  1);
        EXPECT_EQ(alongU ? m->getNumCols() : m->getNumRows(), 5u);
    }
}

// A wrapped, end-interpolated direction has one knot more than an open one
// (columns + order + 1) and reads the point after `last` around the line:
// removing the last interior knot takes column 0 as that point. Rational
// points, so the work is on homogeneous positions. The expected grids come
// from a Python transcription of the removal's steps (homogenize, solve from
// both ends with the point after `last` taken modulo the column count,
// rewrite, shift, drop the last column, dehomogenize).
TEST(GEO_PrimNURBMeshTest, WrappedEndInterpolatedRemovalReadsAroundTheLine)
{
    struct Case {
        int r;
        std::vector<float> knots;
        float grid[2][5][4];
    } cases[] = {
        {6,
         {0, 0, 0, 0, 1, 2, 4, 4, 4, 4},
         {{{0, 0, 0, 1}, {0.5f, 1, 2, 1.25f}, {2, 2, 4, 1.5f}, {6, 3.6f, -0.8f, 0.833333f},
           {18.75f, 7.5f, 0, 2}},
          {{1, 1, 3, 1.25f}, {1.5f, 2, 0, 1.5f}, {3, 3, 2, 1}, {6.125f, 4.25f, 4.5f, 1.333333f},
           {34.333333f, 14.333333f, 3, 0.75f}}}},
        {4,
         {0, 0, 0, 0, 2, 3, 4, 4, 4, 4},
         {{{0, 0, 0, 1}, {0.833333f, 1.666667f, 3.333333f, 1.5f},
           {2.909091f, 2.545455f, 0.090909f, 0.916667f}, {8, 4, 3, 1.25f}, {12.5f, 5, 0, 1.5f}},
          {{1, 1, 3, 1.25f}, {1.857143f, 2.714286f, -2.142857f, 1.75f},
           {4, 3.571429f, 5.285714f, 1.166667f}, {9, 5, 1, 1.5f}, {13.5f, 6, 3, 1}}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << "knot " << k.r);
        TestDetail d;
        SurfSpec s;
        s.rows = 2;
        s.cols = 6;
        s.wrapU = 1;
        s.uEnd = 1;
        s.uKnots = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
        s.vOrder = 2;
        s.vKnots = {0, 0, 1, 1};
        GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
            return UT_Vector4(0.5f * float(c * c) + float(r), float(r + c),
                              float((c * 7 + r * 3) % 5), 1 + 0.25f * float((r + c) % 3));
        });
        ASSERT_TRUE(m->isRational());
        ASSERT_EQ(m->unrefineU(k.r, 1, -1.0f, nullptr), 1);
        EXPECT_EQ(m->getUBasis()->knots(), k.knots);
        ASSERT_EQ(m->getNumCols(), 5u);
        EXPECT_TRUE(m->isWrappedU());
        EXPECT_TRUE(m->isRational());
        for (unsigned row = 0; row < 2; row++)
            for (unsigned c = 0; c < 5; c++) {
                const float *g = k.grid[row][c];
                expectNear4((*m)(row, c).getPos(), UT_Vector4(g[0], g[1], g[2], g[3]), 1e-4f);
                EXPECT_NEAR((*m)(row, c).getPos().w(), g[3], 1e-5f);
            }
    }
}

// Without a group the removed column's points are deleted, except one that
// another primitive still uses, and no temporary group stays behind; a
// wrapped direction whose basis is not end-interpolated answers 0.
TEST(GEO_PrimNURBMeshTest, RemovalWithoutAGroupDeletesOnlyUnusedPoints)
{
    TestDetail d;
    SurfSpec s;
    s.rows = 4;
    s.cols = 6;
    s.uKnots = clampedKnots(6, 4);
    s.vKnots = clampedKnots(4, 4);
    GEO_PrimNURBMesh *m = makeSurface(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 1);
    });
    SurfSpec t = bilinearStrip();
    GEO_PrimNURBMesh *other = makeSurface(d, t, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 5, 1);
    });
    GEO_Point *shared = (*m)(0, 5).getPt();
    (*other)(0, 0).setPt(shared);
    const unsigned points = d.numPoints();
    ASSERT_EQ(m->unrefineU(4, 1, -1.0f, nullptr), 1);
    EXPECT_EQ(d.numPoints(), points - 3);
    EXPECT_EQ(d.pointGroups().find("_unrefine_"), nullptr);
    EXPECT_EQ((*other)(0, 0).getPt(), shared);

    TestDetail w;
    SurfSpec ws;
    ws.rows = 4;
    ws.cols = 6;
    ws.wrapU = 1;
    ws.uEnd = 0;
    ws.uKnots = uniformKnots(6 + 4 + 1);
    ws.vKnots = clampedKnots(4, 4);
    GEO_PrimNURBMesh *wm = makeSurface(w, ws, [](int r, int c) {
        return UT_Vector4(float(c), float(r), float(r * c), 1);
    });
    std::vector<float> knots = wm->getUBasis()->knots();
    EXPECT_EQ(wm->unrefineU(5, 1, -1.0f, nullptr), 0);
    EXPECT_EQ(wm->getNumCols(), 6u);
    EXPECT_EQ(wm->getUBasis()->knots(), knots);
}
