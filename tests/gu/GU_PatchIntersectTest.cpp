// Intersection curves of two Bezier patches: boundary points, the march
// between them, and the driver's warnings for pairs it cannot trace.
#include "gu/ray/GU_BezierHull.h"
#include "gu/ray/GU_CurveNetwork.h"
#include "gu/ray/GU_RayInfo.h"
#include "math/UT_MatrixF.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A bicubic patch over the unit square of the xy plane with the given
// heights at its control points (rows along y).
void
heightPatch(GU_PatchHull &h, const float z[4][4], float ox = 0, float oy = 0, float size = 1)
{
    h.setPatch(4, 4, 0, 1, 0, 1, 0);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            h.point(r, c) = UT_Vector4(ox + size * c / 3.0f, oy + size * r / 3.0f, z[r][c], 1);
    h.computeBounds();
}

// A bicubic "wall" standing across the xy square: x varies with the
// control rows, z runs from -1 to 1 along u, y from 0 to 1 along v.
void
wallPatch(GU_PatchHull &h)
{
    const float xs[4] = {0.45f, 0.6f, 0.35f, 0.5f};
    h.setPatch(4, 4, 0, 1, 0, 1, 0);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            h.point(r, c) =
                UT_Vector4(xs[r] + 0.05f * float(c), -0.2f + 1.4f * r / 3.0f, -1 + 2 * c / 3.0f, 1);
    h.computeBounds();
}

const float theWavy[4][4] = {
    {0.0f, 0.2f, -0.1f, 0.1f},
    {0.1f, 0.3f, 0.2f, -0.1f},
    {-0.1f, 0.25f, 0.3f, 0.1f},
    {0.0f, -0.1f, 0.2f, 0.1f},
};

// Largest gap between the two surfaces over a curve's samples.
float
worstGap(GU_PatchHull &A, GU_PatchHull &B, const std::vector<UT_Vector4> &pts)
{
    float worst = 0;
    for (const UT_Vector4 &p : pts) {
        UT_Vector3 a, b;
        A.evaluate((p[0] - A.uStart) / A.uLength, (p[1] - A.vStart) / A.vLength, a);
        B.evaluate((p[2] - B.uStart) / B.uLength, (p[3] - B.vStart) / B.vLength, b);
        worst = std::max(worst, float((a - b).length()));
    }
    return worst;
}

bool
onBoundary(float s, float t)
{
    const float e = 1e-3f;
    return s < e || s > 1 - e || t < e || t > 1 - e;
}

// The traced pieces of a network joined end to end through its topology
// (the strips of the region tracing cut a curve where it crosses them):
// the points of the one curve left, or nothing when more remain.
std::vector<UT_Vector4>
joinedCurve(GU_CurveNetwork &net)
{
    const float e = 1e-4f;
    net.buildTopology(UT_Vector4(e, e, e, e), e, e, 0);
    std::string why;
    EXPECT_EQ(net.check(&why), 1) << why;
    if (net.curveCount() != 1)
        return {};
    for (const auto &c : net.curves)
        if (c)
            return c->points();
    return {};
}

TEST(GU_PatchIntersect, TwoBicubicsCrossingOnceGiveOneBoundaryToBoundaryCurve)
{
    const float tol = 1e-3f;
    for (int swap = 0; swap < 2; swap++) {
        SCOPED_TRACE(swap);
        GU_PatchHull wavy, wall;
        heightPatch(wavy, theWavy);
        wallPatch(wall);
        GU_PatchHull &A = swap ? wall : wavy;
        GU_PatchHull &B = swap ? wavy : wall;
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_ALL, tol);
        ASSERT_EQ(A.intersectPatch(B, info), 1);
        ASSERT_NE(info.curves(), nullptr);
        const std::vector<UT_Vector4> pts = joinedCurve(*info.curves());
        ASSERT_GE(pts.size(), 10u);
        EXPECT_LT(worstGap(A, B, pts), tol);
        EXPECT_TRUE(onBoundary(pts.front()[0], pts.front()[1]) ||
                    onBoundary(pts.front()[2], pts.front()[3]));
        EXPECT_TRUE(onBoundary(pts.back()[0], pts.back()[1]) ||
                    onBoundary(pts.back()[2], pts.back()[3]));
        // The wall spans the wavy patch in y: the curve runs from y = 0 to
        // y = 1 on the wavy patch.
        const UT_Vector4 &f = pts.front(), &l = pts.back();
        float y0 = swap ? f[3] : f[1], y1 = swap ? l[3] : l[1];
        EXPECT_NEAR(std::min(y0, y1), 0, 1e-3f);
        EXPECT_NEAR(std::max(y0, y1), 1, 1e-3f);
        EXPECT_EQ(info.myIsectWarnings, 0);
    }
}

// Distance from p to the polyline pts.
float
toPolyline(const UT_Vector3 &p, const std::vector<UT_Vector3> &pts)
{
    float best = 1e30f;
    for (size_t i = 0; i + 1 < pts.size(); i++) {
        UT_Vector3 d = pts[i + 1] - pts[i];
        float len2 = float(d.length2());
        float t = len2 > 0 ? float(dot(p - pts[i], d)) / len2 : 0;
        t = std::min(std::max(t, 0.0f), 1.0f);
        best = std::min(best, float((pts[i] + t * d - p).length()));
    }
    return best;
}

TEST(GU_PatchIntersect, CurveMatchesOpenCascadeWithinTolerance)
{
    // OpenCASCADE's GeomAPI_IntSS curve of the same two patches, sampled
    // (tests/references/ref_surfsect.cpp): both ways, every sample of one
    // lies within the tolerance of the other (Hausdorff distance).
    auto ref = kvtest::loadTaggedRecords("tests/references/fixtures/surfsect.txt", "pt");
    auto heads = kvtest::loadTaggedRecords("tests/references/fixtures/surfsect.txt", "curve");
    ASSERT_EQ(heads.size(), 1u);
    ASSERT_GT(ref.size(), 100u);
    std::vector<UT_Vector3> occ;
    for (const auto &r : ref)
        occ.emplace_back(float(r[0]), float(r[1]), float(r[2]));
    const float tol = 1e-3f;
    GU_PatchHull wavy, wall;
    heightPatch(wavy, theWavy);
    wallPatch(wall);
    GU_RayInfo info;
    info.init(1e18f, 0, GU_FIND_ALL, tol);
    ASSERT_EQ(wavy.intersectPatch(wall, info), 1);
    const std::vector<UT_Vector4> joined = joinedCurve(*info.curves());
    ASSERT_FALSE(joined.empty());
    std::vector<UT_Vector3> ours;
    for (const UT_Vector4 &p : joined) {
        UT_Vector3 q;
        wavy.evaluate(p[0], p[1], q);
        ours.push_back(q);
    }
    float worst = 0;
    for (const UT_Vector3 &p : ours)
        worst = std::max(worst, toPolyline(p, occ));
    for (const UT_Vector3 &p : occ)
        worst = std::max(worst, toPolyline(p, ours));
    EXPECT_LT(worst, tol);
}

// The wall stands across the wavy patch from y = 0 to y = 1: its curve
// meets the wavy patch's boundaries t = 0 and t = 1 once each, at points of
// both surfaces, and crosses no boundary s = 0 or s = 1.
TEST(GU_PatchIntersect, BoundaryHitsSearchAllFourBoundaries)
{
    GU_PatchHull wavy, wall;
    heightPatch(wavy, theWavy);
    wallPatch(wall);
    std::vector<UT_Vector4> pts;
    wavy.boundaryHits(wall, pts, 1e-3f, 0.01f);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_FLOAT_EQ(pts[0][1], 0.0f);
    EXPECT_FLOAT_EQ(pts[1][1], 1.0f);
    for (const UT_Vector4 &p : pts)
        EXPECT_TRUE(p[0] > 0.0f && p[0] < 1.0f) << p[0];
    EXPECT_LT(worstGap(wavy, wall, pts), 1e-3f);
}

TEST(GU_PatchIntersect, HitLimitCountsBoundaryPointsWithoutTracing)
{
    GU_PatchHull wavy, wall;
    heightPatch(wavy, theWavy);
    wallPatch(wall);
    GU_RayInfo info;
    info.init(1e18f, 0, GU_FIND_ALL, 1e-3f);
    info.myHitLimit = 1;
    EXPECT_EQ(wavy.intersectPatch(wall, info), 2);
    EXPECT_EQ(info.curves(), nullptr);
}

// A dome whose border lies below a plane that covers it crosses the plane
// in a closed loop that meets no boundary.
const float theDome[4][4] = {
    {-0.2f, -0.2f, -0.2f, -0.2f},
    {-0.2f, 0.6f, 0.6f, -0.2f},
    {-0.2f, 0.6f, 0.6f, -0.2f},
    {-0.2f, -0.2f, -0.2f, -0.2f},
};
const float theFlat[4][4] = {};

// A valley z = (x - 0.5)^2 - 0.0025 (the same in every row) crosses the
// plane z = 0 along x = 0.45 and x = 0.55, so each plane boundary running
// in x meets it twice, 0.1 apart in that boundary's parameter. Hits on one
// boundary curve closer than the merge tolerance give one record; farther
// apart, one record each, in the order of the curve's parameter. The
// bicubic's heights are the quadratic's Bernstein coefficients
// (a, a + b/3, a + 2b/3 + c/3, a + b + c for a + b x + c x^2).
TEST(GU_PatchIntersect, BoundaryHitsMergeWithinTheMergeTolerance)
{
    const float a = 0.2475f, b1 = a - 1.0f / 3.0f;
    const float valley[4][4] = {
        {a, b1, b1, a}, {a, b1, b1, a}, {a, b1, b1, a}, {a, b1, b1, a}};
    GU_PatchHull plane, dip;
    heightPatch(plane, theFlat);
    heightPatch(dip, valley);
    struct Case {
        float merge;
        size_t records;
    } cases[] = {{0.05f, 4}, {0.2f, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.merge);
        std::vector<UT_Vector4> pts;
        plane.boundaryHits(dip, pts, 1e-4f, c.merge);
        ASSERT_EQ(pts.size(), c.records);
        for (const UT_Vector4 &p : pts) {
            // The plane's x is the coordinate that is neither 0 nor 1 on
            // its boundary; the valley's local (s, t) lie over the same
            // point of the xy square.
            const bool xIsS = p[0] > 0.01f && p[0] < 0.99f;
            const float x = xIsS ? p[0] : p[1];
            EXPECT_TRUE(std::fabs(x - 0.45f) < 1e-3f || std::fabs(x - 0.55f) < 1e-3f) << x;
            EXPECT_NEAR(p[2], p[0], 1e-3f);
            EXPECT_NEAR(p[3], p[1], 1e-3f);
        }
        if (c.records == 4)
            for (size_t i = 0; i < 4; i += 2) {
                const UT_Vector4 &p = pts[i], &q = pts[i + 1];
                const float x0 = p[0] > 0.01f && p[0] < 0.99f ? p[0] : p[1];
                const float x1 = q[0] > 0.01f && q[0] < 0.99f ? q[0] : q[1];
                EXPECT_NEAR(x0, 0.45f, 1e-3f);
                EXPECT_NEAR(x1, 0.55f, 1e-3f);
            }
    }
}

TEST(GU_PatchIntersect, ClosedLoopAndApartCases)
{
    struct Case {
        const char *name;
        float planeZ;
        int warnings;
    } cases[] = {
        {"closed loop inside both", 0.0f, GU_ISECT_WARN_CLOSED_LOOP},
        {"apart", 2.0f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_PatchHull dome, plane;
        heightPatch(dome, theDome);
        float z[4][4];
        for (auto &row : z)
            for (float &v : row)
                v = c.planeZ;
        heightPatch(plane, z, -0.5f, -0.5f, 2);
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_ALL, 1e-3f);
        EXPECT_EQ(plane.intersectPatch(dome, info), 0);
        EXPECT_EQ(info.myIsectWarnings, c.warnings);
    }
}

// Patches that lie on one another touch all along their boundaries and
// their cut lines, with parallel normals: there is no curve to trace. As
// spans of a NURB grid (a short parameter length, so that the boundary
// hits merged at the hit tolerance are few enough to trace) the region
// tracing cut them down to the step tolerance and handed thousands of
// pieces on. A patch that is tangent to a plane along an edge does not
// cross it there either.
TEST(GU_PatchIntersect, PatchesLyingOnOneAnotherAreNotTraced)
{
    // Heights 0.3 s^2: tangent to the plane along its edge s = 0.
    const float theTangent[4][4] = {
        {0, 0, 0.1f, 0.3f},
        {0, 0, 0.1f, 0.3f},
        {0, 0, 0.1f, 0.3f},
        {0, 0, 0.1f, 0.3f},
    };
    struct Case {
        const char *name;
        const float (*a)[4], (*b)[4];
        float shift;  // of B along x, in patch sizes
        float length; // of both parameter ranges
        int warning;
    } cases[] = {
        {"one plane, grid spans", theFlat, theFlat, 0, 1 / 17.0f, GU_ISECT_WARN_TOUCHING},
        {"one plane, B half a span over", theFlat, theFlat, 0.5f, 1 / 17.0f,
         GU_ISECT_WARN_TOUCHING},
        {"one curved patch, grid spans", theWavy, theWavy, 0, 1 / 17.0f,
         GU_ISECT_WARN_TOUCHING},
        {"a patch tangent to the plane along an edge", theTangent, theFlat, 0, 1 / 17.0f,
         GU_ISECT_WARN_TOUCHING},
        // Hits a hundredth of a parameter apart: too many to trace at all.
        {"one curved patch, whole surfaces", theWavy, theWavy, 0, 1,
         GU_ISECT_WARN_TOO_MANY_POINTS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const float size = 1 / 19.0f;
        GU_PatchHull A, B;
        heightPatch(A, c.a, 0, 0, size);
        heightPatch(B, c.b, c.shift * size, 0, size);
        for (GU_PatchHull *h : {&A, &B}) {
            h->uStart = h->vStart = 0.3f;
            h->uLength = h->vLength = c.length;
        }
        GU_RayInfo info;
        info.init(1.0f, 0, GU_FIND_ALL, 2e-3f);
        EXPECT_EQ(A.intersectPatch(B, info), 0);
        EXPECT_EQ(info.curves(), nullptr);
        EXPECT_EQ(info.myIsectWarnings, c.warning);
    }
}

// The dome over the plane, and a point of the loop where they cross: the
// dome's middle line crossing the plane (false when it is not found).
bool domeLoop(GU_PatchHull &dome, GU_PatchHull &plane, UT_Vector4 &start)
{
    heightPatch(dome, theDome);
    heightPatch(plane, theFlat, -0.5f, -0.5f, 2);
    std::vector<UT_Vector4> hits;
    dome.boundaryHitsU(plane, 0.5f, 0, 1, hits, 1e-4f, 0.01f, 1);
    if (hits.size() != 2u)
        return false;
    start = UT_Vector4(hits[0][2], hits[0][3], hits[0][0], hits[0][1]);
    return true;
}

// A march without a target round a closed loop ends when it is back at its
// start, with the start as its last point. The march by itself has no end
// there (no target, never leaving the region): it would go round for ever,
// so the return to the start ends it. The cook's budget cuts it short too.
TEST(GU_PatchIntersect, MarchAroundAClosedLoopStopsAtItsStart)
{
    GU_PatchHull dome, plane;
    UT_Vector4 start;
    ASSERT_TRUE(domeLoop(dome, plane, start));
    const float region[4] = {0, 1, 0, 1};
    for (int dir : {1, -1}) {
        SCOPED_TRACE(dir);
        GU_IsectCurve curve;
        GU_RayInfo info;
        info.init();
        int r = plane.traceCurve(curve, dome, region, start, UT_Vector4(-1, -1, -1, -1), 1e-4f,
                                 0, 0.01f, 0, dir, info);
        EXPECT_EQ(r, 0);
        ASSERT_GT(curve.entries(), 50);
        EXPECT_EQ(curve.points().back()[2], start[2]);
        EXPECT_EQ(curve.points().back()[3], start[3]);
        EXPECT_LT(worstGap(plane, dome, curve.points()), 1e-3f);
        // The march went round once: it passed the far side of the loop.
        float far = 0;
        for (const UT_Vector4 &p : curve.points())
            far = std::max(far, std::fabs(p[3] - start[3]));
        EXPECT_GT(far, 0.3f);
        // With a tiny budget the march is cut short.
        curve.clear();
        info.myMarchBudget = 5;
        EXPECT_EQ(plane.traceCurve(curve, dome, region, start, UT_Vector4(-1, -1, -1, -1),
                                   1e-4f, 0, 0.01f, 0, dir, info),
                  -5);
        EXPECT_LE(curve.entries(), 7);
    }
}

// A target off the loop is never met: the march would go round for ever,
// so going round back to the start ends it without reporting the target
// reached.
TEST(GU_PatchIntersect, ClosedLoopThatMissesTheTargetIsNoSuccess)
{
    GU_PatchHull dome, plane;
    UT_Vector4 start;
    ASSERT_TRUE(domeLoop(dome, plane, start));
    // A corner of B's domain, far from the loop round the dome's top.
    const UT_Vector4 target(0.02f, 0.02f, 0.02f, 0.02f);
    const float region[4] = {0, 1, 0, 1};
    for (int dir : {1, -1}) {
        SCOPED_TRACE(dir);
        GU_IsectCurve curve;
        GU_RayInfo info;
        info.init();
        EXPECT_EQ(plane.traceCurve(curve, dome, region, start, target, 1e-4f, 0, 0.01f, 0, dir,
                                   info),
                  -1);
        ASSERT_GT(curve.entries(), 50);
        const UT_Vector4 &last = curve.points().back();
        EXPECT_GT(std::fabs(last[2] - target[2]) + std::fabs(last[3] - target[3]), 0.1f);
    }
}

TEST(GU_PatchIntersect, TouchingPatchesGiveNoDirection)
{
    // Two copies of one plane: the normals are parallel everywhere, so
    // the march has no direction; without branching it stops with -2.
    GU_PatchHull a, b;
    heightPatch(a, theFlat);
    heightPatch(b, theFlat);
    const float region[4] = {0, 1, 0, 1};
    GU_IsectCurve curve;
    GU_RayInfo info;
    info.init();
    EXPECT_EQ(a.traceCurve(curve, b, region, UT_Vector4(0.5f, 0.5f, 0.5f, 0.5f),
                           UT_Vector4(0.9f, 0.9f, 0.9f, 0.9f), 1e-4f, 0, 0.01f, 0, 1, info),
              -2);
    EXPECT_EQ(curve.entries(), 1);
}

// Answers of tests/gu/march_ref.py by "kind id".
using MarchRefs = std::map<std::string, std::vector<double>>;

MarchRefs
marchReference(const std::string &records)
{
    return kvtest::runReference("tests/gu/march_ref.py", records);
}

void
writeVector(std::ostream &o, const UT_Vector4 &v)
{
    o << " " << v.x() << " " << v.y() << " " << v.z() << " " << v.w();
}

// A's implicit matrices, row-major.
void
writeMatrices(std::ostream &o, GU_PatchHull &A)
{
    const int n = A.implicitMatrix(0)->rows();
    for (int k = 0; k < 4; k++)
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= n; j++)
                o << " " << (*A.implicitMatrix(k))(i, j);
}

void
writePatch(std::ostream &o, GU_PatchHull &h)
{
    o << " " << h.rows << " " << h.cols;
    for (int r = 0; r < h.rows; r++)
        for (int c = 0; c < h.cols; c++)
            writeVector(o, h.point(r, c));
}

// The march's direction at points of B against A's pencil: on the curve of
// two crossing bicubics, off it (the level set of the determinant still
// has a tangent), and on two copies of one plane, where the determinant
// vanishes everywhere and the point is singular.
TEST(GU_PatchIntersect, PencilTangentFollowsTheDeterminantsZeroSet)
{
    GU_PatchHull wavy, wall, flatA, flatB;
    heightPatch(wavy, theWavy);
    wallPatch(wall);
    heightPatch(flatA, theFlat);
    heightPatch(flatB, theFlat);
    std::vector<UT_Vector4> onCurve;
    wavy.boundaryHitsV(wall, 0.5f, 0, 1, onCurve, 1e-4f, 0.01f, 1);
    ASSERT_FALSE(onCurve.empty());
    struct Case {
        const char *name;
        GU_PatchHull *A, *B;
        float s, t, step;
        int singular;
    } cases[] = {
        {"on the curve", &wavy, &wall, onCurve[0][2], onCurve[0][3], 0.01f, 0},
        {"on the curve, backwards", &wavy, &wall, onCurve[0][2], onCurve[0][3], -0.01f, 0},
        {"off the curve", &wavy, &wall, 0.3f, 0.7f, 0.02f, 0},
        {"two copies of a plane", &flatA, &flatB, 0.4f, 0.6f, 0.01f, 1},
    };
    std::ostringstream rec;
    rec.precision(9);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case &c = cases[i];
        ASSERT_EQ(c.A->computeImplicit(), 1) << c.name;
        UT_Vector4 P, Ps, Pt;
        c.B->evaluateHomogeneous(c.s, c.t, P, Ps, Pt);
        rec << "tangent " << i << " " << c.A->implicitMatrix(0)->rows() << " " << c.step;
        writeVector(rec, P);
        writeVector(rec, Ps);
        writeVector(rec, Pt);
        writeMatrices(rec, *c.A);
        rec << "\n";
    }
    const MarchRefs refs = marchReference(rec.str());
    ASSERT_EQ(refs.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::vector<double> &want = refs.at("tangent " + std::to_string(i));
        ASSERT_EQ(want.size(), 3u);
        EXPECT_EQ(int(want[0]), c.singular);
        UT_Vector4 P, Ps, Pt;
        c.B->evaluateHomogeneous(c.s, c.t, P, Ps, Pt);
        float ds = 0, dt = 0;
        const int singular = c.A->pencilTangent(P, Ps, Pt, c.step, &ds, &dt);
        EXPECT_EQ(singular, int(want[0]));
        if (!want[0]) {
            EXPECT_NEAR(ds, want[1], 1e-3 * std::fabs(c.step));
            EXPECT_NEAR(dt, want[2], 1e-3 * std::fabs(c.step));
            EXPECT_NEAR(std::hypot(ds, dt), std::fabs(c.step), 1e-6);
        }
        if (c.B == &wall && c.s == onCurve[0][2]) {
            // On the curve the step runs along the surfaces' common
            // tangent.
            UT_Vector3 X, Bs, Bt, As, At, x1, x2, x3;
            c.B->evaluatePartials(c.s, c.t, X, Bs, Bt, x1, x2, x3);
            c.A->evaluatePartials(onCurve[0][0], onCurve[0][1], X, As, At, x1, x2, x3);
            UT_Vector3 along = ds * Bs + dt * Bt, T = cross(cross(As, At), cross(Bs, Bt));
            along.normalize();
            T.normalize();
            EXPECT_LT(cross(along, T).length(), 2e-3);
        }
    }
    // Without an implicit form there is no answer.
    GU_PatchHull bare;
    float ds = 1, dt = 1;
    EXPECT_EQ(bare.pencilTangent(UT_Vector4(0, 0, 0, 1), UT_Vector4(1, 0, 0, 0),
                                 UT_Vector4(0, 1, 0, 0), 0.01f, &ds, &dt),
              -1);
    EXPECT_EQ(ds, 0);
    EXPECT_EQ(dt, 0);
}

// A plane of degree 11 along s has no implicit form: the march then takes
// every direction from the two surfaces' normals and every point from the
// crossing of B's iso-line through the prediction with A. The plane cuts
// the wavy patch's bump in a closed loop, which either direction goes
// round back to its start.
TEST(GU_PatchIntersect, PatchWithoutImplicitFormIsMarchedAlongTheNormals)
{
    GU_PatchHull tilted, wavy;
    tilted.setPatch(12, 2, 0, 1, 0, 1, 0);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 12; c++) {
            const float x = -0.2f + 1.4f * float(c) / 11;
            tilted.point(r, c) = UT_Vector4(x, -0.2f + 1.4f * float(r), 0.05f + 0.1f * x, 1);
        }
    tilted.computeBounds();
    heightPatch(wavy, theWavy);
    ASSERT_EQ(tilted.computeImplicit(), 0);
    // Where the plane crosses the wavy patch's line t = 0.5.
    std::vector<UT_Vector4> hits;
    wavy.boundaryHitsV(tilted, 0.5f, 0, 1, hits, 1e-5f, 0.01f, 0);
    ASSERT_FALSE(hits.empty());
    const UT_Vector4 start(hits[0][2], hits[0][3], hits[0][0], hits[0][1]);
    const float region[4] = {0, 1, 0, 1}, step = 0.01f, tol = 1e-4f;

    std::ostringstream rec;
    rec.precision(9);
    rec << "surface 0 " << step << " " << start[0] << " " << start[1] << " " << start[2] << " "
        << start[3];
    writePatch(rec, tilted);
    writePatch(rec, wavy);
    rec << "\n";
    const MarchRefs refs = marchReference(rec.str());
    ASSERT_EQ(refs.count("surface 0"), 1u);
    const std::vector<double> &first = refs.at("surface 0");
    ASSERT_EQ(first.size(), 2u);

    for (int dir : {1, -1}) {
        SCOPED_TRACE(dir);
        GU_IsectCurve curve;
        GU_RayInfo info;
        info.init();
        EXPECT_EQ(tilted.traceCurve(curve, wavy, region, start, UT_Vector4(-1, -1, -1, -1), tol,
                                    0, step, 0, dir, info),
                  0);
        const std::vector<UT_Vector4> &pts = curve.points();
        ASSERT_GT(pts.size(), 20u);
        EXPECT_LT(worstGap(tilted, wavy, pts), 1e-3f);
        // The first step: the iso-line through the prediction keeps its
        // larger coordinate, the other moves onto the curve.
        const double ds = pts[1][2] - start[2], dt = pts[1][3] - start[3];
        const int big = std::fabs(first[0]) > std::fabs(first[1]) ? 0 : 1;
        EXPECT_NEAR(big ? dt : ds, dir * first[big], 1e-6);
        EXPECT_NEAR(big ? ds : dt, dir * first[1 - big], 0.2 * step);
        EXPECT_EQ(pts.back()[2], start[2]);
        EXPECT_EQ(pts.back()[3], start[3]);
    }
}

// A bilinear saddle z = (x - 0.5) y meets the plane z = 0 along x = 0.5,
// where at y = 0 the two surfaces touch (their normals agree and the
// determinant has no gradient). A march from that point has no direction:
// without branching it stops, with branching the curve is traced
// backwards from the target and joined on.
TEST(GU_PatchIntersect, TouchingStartIsTracedBackwardsFromTheTarget)
{
    GU_PatchHull plane, saddle;
    heightPatch(plane, theFlat);
    saddle.setPatch(2, 2, 0, 1, 0, 1, 0);
    saddle.point(0, 0) = UT_Vector4(0, 0, 0, 1);
    saddle.point(0, 1) = UT_Vector4(1, 0, 0, 1);
    saddle.point(1, 0) = UT_Vector4(0, 1, -0.5f, 1);
    saddle.point(1, 1) = UT_Vector4(1, 1, 0.5f, 1);
    saddle.computeBounds();
    const float region[4] = {0, 1, 0, 1};
    const UT_Vector4 start(0.5f, 0, 0.5f, 0), target(0.5f, 1, 0.5f, 1);
    GU_RayInfo info;
    info.init();
    GU_IsectCurve curve;
    EXPECT_EQ(plane.traceCurve(curve, saddle, region, start, target, 1e-4f, 0.01f, 0.01f, 0, 1,
                               info),
              -2);
    EXPECT_EQ(curve.entries(), 1);
    curve.clear();
    ASSERT_EQ(plane.traceCurve(curve, saddle, region, start, target, 1e-4f, 0.01f, 0.01f, 1, 1,
                               info),
              0);
    const std::vector<UT_Vector4> &pts = curve.points();
    ASSERT_GT(pts.size(), 50u);
    EXPECT_EQ(pts.front()[3], 0);
    EXPECT_EQ(pts.back()[3], 1);
    EXPECT_LT(worstGap(plane, saddle, pts), 1e-3f);
    for (size_t i = 0; i < pts.size(); i++) {
        EXPECT_NEAR(pts[i][2], 0.5f, 1e-3f) << i;
        if (i > 0) {
            EXPECT_GE(pts[i][3], pts[i - 1][3]) << i;
        }
    }
}

// Ends of a march: a target already within reach of the start, and a
// target reached by marching along the curve from boundary to boundary.
TEST(GU_PatchIntersect, MarchEndsAtATargetItReaches)
{
    GU_PatchHull wavy, wall;
    heightPatch(wavy, theWavy);
    wallPatch(wall);
    std::vector<UT_Vector4> low, high;
    // Where the wall crosses the wavy patch's lines y = 0 and y = 1; A is
    // the wavy patch, so the records are in A-first order.
    wavy.boundaryHitsV(wall, 0, 0, 1, low, 1e-5f, 0.01f, 1);
    wavy.boundaryHitsV(wall, 1, 0, 1, high, 1e-5f, 0.01f, 1);
    ASSERT_EQ(low.size(), 1u);
    ASSERT_EQ(high.size(), 1u);
    const UT_Vector4 from = low[0], to = high[0];
    const UT_Vector4 near(from[0], from[1], from[2] + 0.005f, from[3]);
    const float region[4] = {0, 1, 0, 1}, step = 0.01f;
    GU_RayInfo info;
    info.init();
    {
        GU_IsectCurve curve;
        EXPECT_EQ(wavy.traceCurve(curve, wall, region, from, near, 1e-4f, 0, step, 0, 1, info), 0);
        ASSERT_EQ(curve.entries(), 2);
        EXPECT_EQ(curve.points()[1][2], near[2]);
    }
    int reached = 0;
    for (int dir : {1, -1}) {
        SCOPED_TRACE(dir);
        GU_IsectCurve curve;
        const int r = wavy.traceCurve(curve, wall, region, from, to, 1e-4f, 0.01f, step, 0, dir,
                                      info);
        if (r != 0)
            continue;
        reached++;
        const std::vector<UT_Vector4> &pts = curve.points();
        ASSERT_GT(pts.size(), 20u);
        EXPECT_EQ(pts.back()[2], to[2]);
        EXPECT_EQ(pts.back()[3], to[3]);
        EXPECT_LT(worstGap(wavy, wall, pts), 1e-3f);
    }
    EXPECT_EQ(reached, 1);
}

// The corrector moves a point of B along one of its iso-lines onto A, to
// the crossing nearest the point: the dome's middle lines cross the plane
// z = 0 twice, and each start finds the crossing on its side, also from
// just outside the patch.
TEST(GU_PatchIntersect, CorrectorTakesTheCrossingNearestTheStart)
{
    GU_PatchHull dome, plane;
    heightPatch(dome, theDome);
    heightPatch(plane, theFlat, -0.5f, -0.5f, 2);
    struct Case {
        const char *name;
        int alongT; // 1: correctT on the line of constant s
        float fixed, from;
        bool low; // the crossing below the middle
    } cases[] = {
        {"t from below", 1, 0.5f, 0.3f, true},
        {"t from above", 1, 0.5f, 0.75f, false},
        {"t from outside", 1, 0.5f, -0.05f, true},
        {"s from below", 0, 0.4f, 0.2f, true},
        {"s from above", 0, 0.4f, 0.9f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float out = -1, sA = 0, tA = 0;
        const float s = c.alongT ? c.fixed : c.from, t = c.alongT ? c.from : c.fixed;
        const int r = c.alongT ? plane.correctT(dome, s, t, &out, &sA, &tA, 1e-4f, 100)
                               : plane.correctS(dome, s, t, &out, &sA, &tA, 1e-4f, 100);
        ASSERT_EQ(r, 0);
        UT_Vector3 on;
        dome.evaluate(c.alongT ? c.fixed : out, c.alongT ? out : c.fixed, on);
        EXPECT_NEAR(on.z(), 0, 1e-3f);
        EXPECT_EQ(out < 0.5f, c.low) << out;
        // A plane of degree 3 in both directions may give its parameters
        // off the eigenvector; when it does they are the point's.
        if (sA >= 0) {
            UT_Vector3 q;
            plane.evaluate(sA, tA, q);
            EXPECT_LT((q - on).length(), 1e-2f);
        }
    }
}

} // namespace

// The march's step is one over the steps per unit of surface parameter
// times B's longer side, however coarse. A plane cuts the flat unit patch
// B along x = 0.1 + 0.8 y, from (0.1, 0) to (0.9, 1): an L1 distance of 1.8
// in B, a march of 0.351 in L1 per unit of step. The march ends with the
// target once the rest is within 2 (tol + step): with one step per unit
// (step 1) the start already is, so the curve is the chord; with two (step
// 0.5) one step is taken first, with four (step 0.25) three. Counts worked
// by hand.
TEST(GU_PatchIntersect, StepLengthFollowsTheStepsPerUnit)
{
    const float flat[4][4] = {};
    float tilt[4][4];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            tilt[r][c] = (c / 3.0f - 0.1f) - 0.8f * (r / 3.0f);
    const struct {
        int stepsPerUnit;
        size_t points;
    } cases[] = {{1, 2}, {2, 3}, {4, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stepsPerUnit);
        GU_PatchHull a, b;
        heightPatch(a, tilt);
        heightPatch(b, flat);
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_ALL, 1e-3f);
        info.myStepsPerUnit = c.stepsPerUnit;
        ASSERT_EQ(a.intersectPatch(b, info), 1);
        ASSERT_NE(info.curves(), nullptr);
        ASSERT_EQ(info.curves()->curveCount(), 1);
        const std::vector<UT_Vector4> pts = info.curves()->curves.front()->points();
        EXPECT_EQ(pts.size(), c.points);
        ASSERT_FALSE(pts.empty());
        const UT_Vector4 &lo = pts.front()[3] < pts.back()[3] ? pts.front() : pts.back();
        const UT_Vector4 &hi = pts.front()[3] < pts.back()[3] ? pts.back() : pts.front();
        EXPECT_NEAR(lo[2], 0.1f, 1e-3f);
        EXPECT_NEAR(lo[3], 0.0f, 1e-3f);
        EXPECT_NEAR(hi[2], 0.9f, 1e-3f);
        EXPECT_NEAR(hi[3], 1.0f, 1e-3f);
    }
}

namespace {

// A bilinear patch over the surface intervals [uStart, uStart + uLength] and
// [vStart, vStart + vLength] (p00 at s = t = 0, p10 at s = 1).
void
bilinearOver(GU_PatchHull &h, const UT_Vector3 &p00, const UT_Vector3 &p10, const UT_Vector3 &p01,
             const UT_Vector3 &p11, float uStart, float uLength, float vStart, float vLength)
{
    h.setPatch(2, 2, uStart, uLength, vStart, vLength, 0);
    h.point(0, 0) = UT_Vector4(p00.x(), p00.y(), p00.z(), 1);
    h.point(0, 1) = UT_Vector4(p10.x(), p10.y(), p10.z(), 1);
    h.point(1, 0) = UT_Vector4(p01.x(), p01.y(), p01.z(), 1);
    h.point(1, 1) = UT_Vector4(p11.x(), p11.y(), p11.z(), 1);
    h.computeBounds();
}

// A bilinear patch through four corners over the unit intervals.
void
bilinearPatch(GU_PatchHull &h, const UT_Vector3 &p00, const UT_Vector3 &p10, const UT_Vector3 &p01,
              const UT_Vector3 &p11)
{
    bilinearOver(h, p00, p10, p01, p11, 0, 1, 0, 1);
}

} // namespace

// A patch whose box is smaller than four tolerances still crosses the other
// one in a curve: the tilted square of side 0.003, z = -0.001 + 0.003 t,
// meets the plane z = 0 along t = 1/3, which is y = 0.501 for x from 0.5 to
// 0.503 on the plane.
TEST(GU_PatchIntersect, SmallPatchStillGivesItsCurve)
{
    GU_PatchHull plane, small;
    heightPatch(plane, theFlat);
    bilinearPatch(small, {0.5f, 0.5f, -0.001f}, {0.503f, 0.5f, -0.001f},
                  {0.5f, 0.503f, 0.002f}, {0.503f, 0.503f, 0.002f});
    for (int limit : {0, 1}) {
        SCOPED_TRACE(limit);
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_ALL, 1e-3f);
        info.myStepTol = 0.001f;
        info.myHitLimit = limit;
        const int r = small.intersectPatch(plane, info);
        if (limit) {
            EXPECT_EQ(r, 2) << "one boundary point on each side s = 0 and s = 1";
            continue;
        }
        ASSERT_EQ(r, 1);
        ASSERT_NE(info.curves(), nullptr);
        const std::vector<UT_Vector4> pts = joinedCurve(*info.curves());
        ASSERT_GE(pts.size(), 2u);
        EXPECT_LT(worstGap(small, plane, pts), 1e-3f);
        for (const UT_Vector4 &p : {pts.front(), pts.back()}) {
            EXPECT_NEAR(p[1], 1.0f / 3, 1e-4f);
            EXPECT_NEAR(p[3], 0.501f, 1e-5f);
        }
        EXPECT_NEAR(std::fabs(pts.back()[2] - pts.front()[2]), 0.003f, 1e-5f);
    }
}

// The first hit of a boundary curve has no record of that curve to merge
// into, yet with a merge tolerance of 0 or below a hit near the start of the
// curve does not lie past the merge window. It must still be appended, not
// written over the record of the curve searched before (or over nothing,
// when the list is empty).
TEST(GU_PatchIntersect, FirstHitOfACurveIsAlwaysItsOwnRecord)
{
    GU_PatchHull plane;
    heightPatch(plane, theFlat);
    {
        SCOPED_TRACE("merge tolerance below 0");
        // A wall whose curve s = 0 crosses the plane at t = 0.01, at
        // (0.2, 0.5, 0).
        GU_PatchHull wall;
        bilinearPatch(wall, {0.2f, 0.5f, -0.01f}, {0.8f, 0.5f, -0.01f}, {0.2f, 0.5f, 0.99f},
                      {0.8f, 0.5f, 0.99f});
        for (bool before : {false, true}) {
            SCOPED_TRACE(before ? "after another curve's record" : "into an empty list");
            const UT_Vector4 other(1, 0.25f, 0.5f, 0.5f);
            std::vector<UT_Vector4> pts;
            if (before)
                pts.push_back(other);
            wall.boundaryHitsU(plane, 0, 0, 1, pts, 1e-3f, -0.01f, 1);
            ASSERT_EQ(pts.size(), before ? 2u : 1u);
            if (before) {
                EXPECT_EQ(pts[0], other);
            }
            const UT_Vector4 &p = pts.back();
            EXPECT_FLOAT_EQ(p[0], 0.0f);
            EXPECT_NEAR(p[1], 0.01f, 1e-4f);
            EXPECT_NEAR(p[2], 0.2f, 1e-4f);
            EXPECT_NEAR(p[3], 0.5f, 1e-4f);
        }
    }
    {
        SCOPED_TRACE("merge tolerance 0, boundaries lying in the plane");
        // A wavy bicubic lying in the plane: its boundaries give hits all
        // along, the first of a curve at its very start.
        GU_PatchHull lying;
        lying.setPatch(4, 4, 0, 1, 0, 1, 0);
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                lying.point(r, c) =
                    UT_Vector4(0.2f + 0.2f * c + 0.03f * ((r + c) % 2), 0.2f + 0.2f * r, 0, 1);
        lying.computeBounds();
        std::vector<UT_Vector4> pts;
        lying.boundaryHits(plane, pts, 1e-3f, 0);
        ASSERT_FALSE(pts.empty());
        // Every record lies on its own boundary and on both patches.
        for (const UT_Vector4 &p : pts) {
            const bool onS = p[0] == 0 || p[0] == 1, onT = p[1] == 0 || p[1] == 1;
            EXPECT_TRUE(onS || onT) << p[0] << " " << p[1];
        }
        EXPECT_LT(worstGap(lying, plane, pts), 1e-3f);
    }
}

// The unit square of the plane z = 0 (s along x, t along y; surface u from 2
// over 3, v from -1 over 0.5) and the wall x = 0.5 standing across it (s
// along z from -1 to 1, t along y; u from 10 over 2, v from 4 over 4) cross
// along x = 0.5, z = 0 from y = 0 to y = 1. Both ends lie on a boundary of
// each patch, so each end is found once from the plane's boundary t = 0 or
// 1 and once from the wall's: the four records are two distinct points,
// (0.5, 0, 0.5, 0) and (0.5, 1, 0.5, 1) in local parameters. The traced
// curve comes back in surface parameters: plane u = 3.5, v from -1 to -0.5;
// wall u = 11, v from 4 to 8.
TEST(GU_PatchIntersect, CornerCrossingsAreCountedOnceAndCurvesComeBackInSurfaceParameters)
{
    GU_PatchHull plane, wall;
    bilinearOver(plane, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 2, 3, -1, 0.5f);
    bilinearOver(wall, {0.5f, 0, -1}, {0.5f, 0, 1}, {0.5f, 1, -1}, {0.5f, 1, 1}, 10, 2, 4, 4);
    {
        SCOPED_TRACE("each patch's own boundaries, in local parameters");
        std::vector<UT_Vector4> onPlane, onWall;
        plane.boundaryHits(wall, onPlane, 1e-3f, 0.01f);
        wall.boundaryHits(plane, onWall, 1e-3f, 0.01f);
        ASSERT_EQ(onPlane.size(), 2u);
        ASSERT_EQ(onWall.size(), 2u);
        for (int i = 0; i < 2; i++) {
            SCOPED_TRACE(i);
            const float t = float(i);
            for (int k = 0; k < 4; k++) {
                EXPECT_NEAR(onPlane[i][k], k % 2 ? t : 0.5f, 1e-4f) << k;
                EXPECT_NEAR(onWall[i][k], k % 2 ? t : 0.5f, 1e-4f) << k;
            }
        }
    }
    {
        SCOPED_TRACE("hit limit: distinct boundary points");
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_ALL, 1e-3f);
        info.myHitLimit = 1;
        EXPECT_EQ(plane.intersectPatch(wall, info), 2);
        EXPECT_EQ(info.curves(), nullptr);
    }
    {
        SCOPED_TRACE("traced curve");
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_ALL, 1e-3f);
        ASSERT_EQ(plane.intersectPatch(wall, info), 1);
        ASSERT_NE(info.curves(), nullptr);
        const std::vector<UT_Vector4> pts = joinedCurve(*info.curves());
        ASSERT_GE(pts.size(), 2u);
        for (const UT_Vector4 &p : pts) {
            EXPECT_NEAR(p[0], 3.5f, 1e-3f);
            EXPECT_NEAR(p[2], 11.0f, 1e-3f);
            // Plane v and wall v are both affine in y.
            EXPECT_NEAR((p[1] + 1) / 0.5f, (p[3] - 4) / 4, 1e-3f);
        }
        const UT_Vector4 &lo = pts.front()[1] < pts.back()[1] ? pts.front() : pts.back();
        const UT_Vector4 &hi = pts.front()[1] < pts.back()[1] ? pts.back() : pts.front();
        EXPECT_NEAR(lo[1], -1.0f, 1e-4f);
        EXPECT_NEAR(hi[1], -0.5f, 1e-4f);
        EXPECT_NEAR(lo[3], 4.0f, 1e-3f);
        EXPECT_NEAR(hi[3], 8.0f, 1e-3f);
    }
}
