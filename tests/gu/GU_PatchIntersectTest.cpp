// Intersection curves of two Bezier patches: boundary points, the march
// between them, and the driver's warnings for pairs it cannot trace.
#include "gu/ray/GU_BezierHull.h"
#include "gu/ray/GU_CurveNetwork.h"
#include "gu/ray/GU_RayInfo.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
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

TEST(GU_PatchIntersect, MarchAroundAClosedLoopStopsAtItsStart)
{
    GU_PatchHull dome, plane;
    heightPatch(dome, theDome);
    heightPatch(plane, theFlat, -0.5f, -0.5f, 2);
    // A point of the loop: the dome's middle line crossing the plane.
    std::vector<UT_Vector4> hits;
    dome.boundaryHitsU(plane, 0.5f, 0, 1, hits, 1e-4f, 0.01f, 1);
    ASSERT_EQ(hits.size(), 2u);
    UT_Vector4 start(hits[0][2], hits[0][3], hits[0][0], hits[0][1]);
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

} // namespace
