#include "gu/cache/GU_SurfaceCache.h"

#include "gu/GU_Detail.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "tests/gu/GU_TestSurfaces.h"
#include "tests/support/KvPollCounter.h"
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const double theDiskOut = 1.0 - M_PI / 16.0;

GU_DisplayCacheParms
parmsOf(float lod, int mode = 1)
{
    GU_DisplayCacheParms p;
    p.lod = lod;
    p.mode = mode;
    return p;
}

// Every triangle of the strips and cut cells as u0 v0 u1 v1 u2 v2 (the
// flat patch's sample positions are its domain locations).
std::vector<float>
drawnTriangles(GU_SurfaceCache &cache)
{
    std::vector<float> tris;
    GU_TrimStrips *s = cache.getTrimStrips();
    if (!s)
        return tris;
    auto put = [&](int i) {
        const UT_Vector4 *p = cache.getSample(i);
        EXPECT_NE(p, nullptr) << i;
        tris.push_back(p ? p->x() : 0);
        tris.push_back(p ? p->y() : 0);
    };
    s->reset();
    int a, b, c;
    while (s->nextTriangle(&a, &b, &c)) {
        put(a);
        put(b);
        put(c);
    }
    while (s->nextStrip()) {
        int pa, pb;
        std::vector<int> pts;
        while (s->nextStripPair(&pa, &pb)) {
            pts.push_back(pa);
            pts.push_back(pb);
        }
        for (size_t k = 0; k + 3 < pts.size(); k += 2) {
            put(pts[k]);
            put(pts[k + 1]);
            put(pts[k + 2]);
            put(pts[k + 1]);
            put(pts[k + 3]);
            put(pts[k + 2]);
        }
    }
    return tris;
}

double
areaOf(const std::vector<float> &t)
{
    double a = 0;
    for (size_t i = 0; i + 5 < t.size(); i += 6)
        a += 0.5 * std::fabs(double(t[i + 2] - t[i]) * (t[i + 5] - t[i + 1]) -
                             double(t[i + 4] - t[i]) * (t[i + 3] - t[i + 1]));
    return a;
}

// The trim loops of one polyline loop: counter-clockwise it keeps its
// inside, clockwise it cuts its inside out of a square well round the
// domain.
GU_TestLoopTree
guLoopRegion(const std::vector<float> &loop)
{
    double a = 0;
    const size_t n = loop.size() / 2;
    for (size_t i = 0; i < n; i++) {
        const size_t j = (i + 1) % n;
        a += double(loop[2 * i]) * loop[2 * j + 1] - double(loop[2 * j]) * loop[2 * i + 1];
    }
    return a > 0 ? GUtestRegion(&loop, {}) : GUtestRegion(nullptr, {loop}, -8, 8);
}

} // namespace

TEST(GU_SurfaceCacheTest, CircularHoleLeavesDomainMinusDisk)
{
    // A clockwise circle r = 0.25 cuts a hole from the unit domain; the
    // strips and triangles must cover 1 - pi/16 at every level of detail
    // and span count, including holes that fall inside a single cell.
    struct Case {
        int spans;
        float lod;
        float cu, cv, r;
    } cases[] = {{1, 0, 0.5f, 0.5f, 0.25f},   {1, 1, 0.5f, 0.5f, 0.25f},
                 {1, 2, 0.5f, 0.5f, 0.25f},   {3, 1, 0.5f, 0.5f, 0.25f},
                 {4, 3, 0.41f, 0.53f, 0.25f}, {1, 0, 0.5f, 0.5f, 0.2f},
                 {4, 0, 0.125f, 0.125f, 0.05f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.spans << " spans lod " << c.lod << " r " << c.r);
        std::vector<float> circle = GUtestCircle(c.cu, c.cv, c.r, 256, true);
        GU_TestLoopTree region = guLoopRegion(circle);
        GU_TestFlatPatch patch(c.spans);
        patch.myLoops = region.get();
        GU_SurfaceCache cache;
        GU_DisplayCacheParms p = parmsOf(c.lod);
        EXPECT_EQ(cache.update(patch, p), 0);
        ASSERT_NE(cache.getTrimCache(), nullptr);
        EXPECT_EQ(cache.getTrimCache()->coverage, -1);
        double want = 1.0 - M_PI * c.r * c.r;
        EXPECT_NEAR(areaOf(drawnTriangles(cache)), want, 0.005 * want);
    }
}

TEST(GU_SurfaceCacheTest, CoveredAreaAgreesWithNumpy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    std::vector<float> circle = GUtestCircle(0.5f, 0.5f, 0.25f, 256, true);
    GU_TestLoopTree region = guLoopRegion(circle);
    GU_TestFlatPatch patch(1);
    patch.myLoops = region.get();
    GU_SurfaceCache cache;
    GU_DisplayCacheParms p = parmsOf(1);
    cache.update(patch, p);
    std::vector<float> tris = drawnTriangles(cache);
    kvtest::ScratchDir dir;
    {
        std::ofstream os(dir.file("tris.txt"));
        os.precision(9);
        for (size_t i = 0; i < tris.size(); i += 6) {
            for (size_t k = 0; k < 6; k++)
                os << tris[i + k] << (k == 5 ? "\n" : " ");
        }
    }
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/trim_area_ref.py' '" + dir.file("tris.txt") + "'",
                                 &out),
              0);
    double area = std::stod(out);
    EXPECT_NEAR(area, theDiskOut, 0.005 * theDiskOut);
    EXPECT_NEAR(area, areaOf(tris), 1e-6);
}

TEST(GU_SurfaceCacheTest, TrimCoverageOfWholeAndEmptyDomains)
{
    struct Case {
        const char *name;
        float cu, cv, r;
        bool hole;
        int coverage;
    } cases[] = {{"ccw loop around the domain", 0.5f, 0.5f, 2.0f, false, 1},
                 {"ccw loop away from the domain", 5.0f, 5.0f, 0.5f, false, 0},
                 {"hole away from the domain", 5.0f, 5.0f, 0.5f, true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> loop = GUtestCircle(c.cu, c.cv, c.r, 64, c.hole);
        GU_TestLoopTree region = guLoopRegion(loop);
        GU_TestFlatPatch patch(2);
        patch.myLoops = region.get();
        GU_SurfaceCache cache;
        GU_DisplayCacheParms p = parmsOf(1);
        cache.update(patch, p);
        ASSERT_NE(cache.getTrimCache(), nullptr);
        EXPECT_EQ(cache.getTrimCache()->coverage, c.coverage);
        EXPECT_EQ(cache.getTrimCache()->tessellator, nullptr);
        EXPECT_EQ(cache.getTrimStrips(), nullptr);
    }
}

TEST(GU_SurfaceCacheTest, ChangesFoldIntoSamplesOrReevaluate)
{
    GU_TestFlatPatch patch(2);
    GU_SurfaceCache cache;
    GU_DisplayCacheParms p = parmsOf(1);
    cache.update(patch, p);
    ASSERT_EQ(cache.getEvaluationCount(), 1);
    int nu, nv;
    cache.getSampleCounts(0, 0, &nu, &nv);
    EXPECT_EQ(nu, 5);
    EXPECT_EQ(nv, 5);
    ASSERT_EQ(cache.positions().size(), 25u);
    UT_Vector4 before = cache.positions()[7];

    // Two translations add up and need no evaluation.
    cache.recordTranslate(UT_Vector3(1, 0, 0));
    cache.recordTranslate(UT_Vector3(0.5f, 2, 0));
    EXPECT_TRUE(cache.isDirty());
    long evals = patch.myEvaluations;
    cache.update(patch, p);
    EXPECT_EQ(patch.myEvaluations, evals);
    EXPECT_EQ(cache.getEvaluationCount(), 1);
    EXPECT_FALSE(cache.isDirty());
    EXPECT_FLOAT_EQ(cache.positions()[7].x(), before.x() + 1.5f);
    EXPECT_FLOAT_EQ(cache.positions()[7].y(), before.y() + 2);

    // The patch runs counter-clockwise seen from +z, so it faces -z (the
    // surfaces' sign, that of the normal Sv x Su).
    EXPECT_FLOAT_EQ(cache.normals()[7].z(), -1);

    // A mirroring transform moves the samples and flips the normals.
    UT_Matrix4 m;
    m.identity();
    m(0, 0) = -1;
    m(3, 2) = 4;
    cache.recordTransform(m, 0);
    cache.update(patch, p);
    EXPECT_EQ(cache.getEvaluationCount(), 1);
    EXPECT_FLOAT_EQ(cache.positions()[7].x(), -(before.x() + 1.5f));
    EXPECT_FLOAT_EQ(cache.positions()[7].z(), 4);
    EXPECT_FLOAT_EQ(cache.normals()[7].z(), 1);

    // A translation after a transform cannot be folded.
    cache.recordTransform(m, 0);
    cache.recordTranslate(UT_Vector3(1, 0, 0));
    EXPECT_EQ(cache.flags() & 0x1fu, 1u);
    cache.update(patch, p);
    EXPECT_EQ(cache.getEvaluationCount(), 2);
    EXPECT_FLOAT_EQ(cache.positions()[7].x(), before.x());

    // Nor a transform after a translation, nor either after changed points.
    struct Case {
        const char *what;
        int first, second;  // 0 translate, 1 transform, 2 points
    } cases[] = {{"transform after translation", 0, 1},
                 {"translation after changed points", 2, 0},
                 {"transform after changed points", 2, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int k : {c.first, c.second}) {
            if (k == 0)
                cache.recordTranslate(UT_Vector3(1, 0, 0));
            else if (k == 1)
                cache.recordTransform(m, 0);
            else
                cache.markPointsChanged();
        }
        EXPECT_EQ(cache.flags() & 0x1fu, 1u);
        cache.update(patch, p);
        EXPECT_FALSE(cache.isDirty());
    }

    // A transform recorded as still to be applied reaches the samples, and
    // the normals, at the next update: a cache answering clean holds the
    // moved samples.
    const int evaluations = cache.getEvaluationCount();
    const float x = cache.positions()[7].x();
    cache.recordTransform(m, 1);
    cache.update(patch, p);
    EXPECT_EQ(cache.getEvaluationCount(), evaluations);
    EXPECT_FLOAT_EQ(cache.positions()[7].x(), -x);
    EXPECT_FLOAT_EQ(cache.normals()[7].z(), 1);
}

// A folded transform that shears moves the normals by the transposed
// inverse of its 3x3 part (by hand and numpy.linalg.inv: the plane z = 0 taken to
// z = x by rows (1 0 1), (0 1 0), (0 0 2); inverse transposed has the last
// row (-0.5 0 0.5), so the normal (0 0 -1) becomes (0.5 0 -0.5)).
TEST(GU_SurfaceCacheTest, FoldedShearMovesNormalsByTheInverseTranspose)
{
    GU_TestFlatPatch patch(2);
    GU_SurfaceCache cache;
    GU_DisplayCacheParms p = parmsOf(1);
    cache.update(patch, p);
    ASSERT_EQ(cache.normals().size(), cache.positions().size());
    const UT_Vector4 before = cache.positions()[7];
    ASSERT_FLOAT_EQ(cache.normals()[7].z(), -1);
    UT_Matrix4 m;
    m.identity();
    m(0, 2) = 1;
    m(2, 2) = 2;
    cache.recordTransform(m, 0);
    cache.update(patch, p);
    EXPECT_EQ(cache.getEvaluationCount(), 1);
    EXPECT_FLOAT_EQ(cache.positions()[7].z(), before.x() + 2 * before.z());
    EXPECT_NEAR(cache.normals()[7].x(), 0.5f, 1e-6);
    EXPECT_NEAR(cache.normals()[7].y(), 0.0f, 1e-6);
    EXPECT_NEAR(cache.normals()[7].z(), -0.5f, 1e-6);
}

TEST(GU_SurfaceCacheTest, LodAndModeChanges)
{
    GU_TestFlatPatch patch(1);
    GU_SurfaceCache cache;
    struct Step {
        float lod;
        int mode;
        int evaluations;
        int steps;
    } steps[] = {{2.7f, 1, 1, 3}, {2.2f, 1, 1, 3}, {3.0f, 1, 2, 4},
                 // a shaded cache serves the wire mode as it is
                 {3.0f, 0, 2, 4},
                 // a wire cache asked for shading is evaluated again
                 {1.0f, 0, 3, 2}, {1.0f, 1, 4, 2}};
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "lod " << s.lod << " mode " << s.mode);
        GU_DisplayCacheParms p = parmsOf(s.lod, s.mode);
        cache.update(patch, p);
        EXPECT_EQ(cache.getEvaluationCount(), s.evaluations);
        EXPECT_EQ(cache.getSteps(), s.steps);
    }
    int bv, su, bu, sv;
    cache.getGridSize(0, 0, &bv, &su, &bu, &sv);
    EXPECT_EQ(bv, 2);
    EXPECT_EQ(su, 3);
    EXPECT_EQ(sv, 3);
    EXPECT_EQ(bu, 2);
}

// Changed points are not folded away with translations and transforms:
// clearing the points bit before the evaluation would leave the moved
// points' samples stale while the cache answers clean. The update keeps
// the bit and evaluates the union of the changed rectangles only.
TEST(GU_SurfaceCacheTest, ChangedRectangleIsEvaluatedAlone)
{
    GU_TestFlatPatch patch(4);
    GU_SurfaceCache cache;
    GU_DisplayCacheParms p = parmsOf(0);
    cache.update(patch, p);
    long evals = patch.myEvaluations;
    EXPECT_EQ(evals, 25);
    cache.markRegionChanged(1, 2, 0, 1);
    cache.markRegionChanged(2, 2, 1, 1);
    cache.update(patch, p);
    // breakpoints 1..2 in U and 0..1 in V: 2 x 2 samples
    EXPECT_EQ(patch.myEvaluations - evals, 4);
    EXPECT_FALSE(cache.isDirty());
}

// After a change of some points the trim samples of the changed window are
// evaluated again with the grid samples there, and only they: a loop point
// or crossing is in the window when it lies in the window's value range
// widened by 1e-5.
TEST(GU_SurfaceCacheTest, TrimSamplesOfTheChangedWindowAreEvaluatedAlone)
{
    const std::vector<float> circle = GUtestCircle(0.5f, 0.5f, 0.3f, 64, true);
    GU_TestLoopTree region = guLoopRegion(circle);
    GU_TestFlatPatch patch(4);
    patch.myLoops = region.get();
    GU_SurfaceCache cache;
    GU_DisplayCacheParms p = parmsOf(0);
    cache.update(patch, p);
    ASSERT_NE(cache.getTrimStrips(), nullptr);
    const GU_TrimCache *trim = cache.getTrimCache();
    ASSERT_NE(trim, nullptr);
    const size_t samples = trim->uv.size() / 2;
    // Breakpoints 1..2 in U and 0..1 in V: [0.25, 0.5] x [0, 0.25].
    long inWindow = 0;
    for (size_t k = 0; k < samples; k++) {
        const float u = trim->uv[2 * k], v = trim->uv[2 * k + 1];
        inWindow += u >= 0.25f - 1e-5f && u <= 0.5f + 1e-5f && v >= -1e-5f && v <= 0.25f + 1e-5f;
    }
    ASSERT_GT(inWindow, 0);
    ASSERT_LT(size_t(inWindow), samples);

    const long evals = patch.myEvaluations;
    cache.markRegionChanged(1, 2, 0, 1);
    cache.update(patch, p);
    EXPECT_EQ(patch.myEvaluations - evals, 4 + inWindow);
    for (size_t k = 0; k < samples; k++) {
        SCOPED_TRACE(k);
        const UT_Vector4 *at = cache.getSample(~int(k));
        ASSERT_NE(at, nullptr);
        EXPECT_FLOAT_EQ(at->x(), trim->uv[2 * k]);
        EXPECT_FLOAT_EQ(at->y(), trim->uv[2 * k + 1]);
    }
}

TEST(GU_SurfaceCacheTest, TrimSamplesAndPoints)
{
    GU_SurfaceCache cache;
    EXPECT_EQ(cache.getTrimStrips(), nullptr);
    GU_TestFlatPatch patch(1);
    int s = cache.addTrimSample();
    EXPECT_EQ(s, ~0);
    cache.evaluateTrimSample(patch, 0.25f, 0.75f, s);
    GU_Detail d;
    GEO_Point *pt = cache.makePoint(&d, s);
    ASSERT_NE(pt, nullptr);
    EXPECT_FLOAT_EQ(pt->getPos().y(), 0.75f);
    EXPECT_EQ(cache.makePoint(&d, ~5), nullptr);
    EXPECT_EQ(cache.makePoint(&d, 3), nullptr);
    EXPECT_EQ(d.numPoints(), 1u);
}

TEST(GU_SurfaceCacheTest, IslandsAndLoopsLeavingTheDomain)
{
    // Rectangular loops are sampled exactly, so the covered area is exact
    // up to rounding whether the loop keeps its inside (counter-clockwise)
    // or cuts it away (clockwise), and wherever it leaves the domain.
    auto rect = [](float u0, float v0, float u1, float v1, bool hole) {
        std::vector<float> r = {u0, v0, u1, v0, u1, v1, u0, v1};
        if (hole)
            r = {u0, v0, u0, v1, u1, v1, u1, v0};
        return r;
    };
    struct Case {
        const char *name;
        std::vector<float> loop;
        double area;
    } cases[] = {
        {"island", rect(0.2f, 0.3f, 0.7f, 0.9f, false), 0.3},
        {"hole over the edge", rect(-0.2f, 0.1f, 0.4f, 0.5f, true), 1 - 0.4 * 0.4},
        {"island over a corner", rect(0.5f, -1, 2, 0.5f, false), 0.25},
        {"island on grid lines", rect(0.25f, 0.25f, 0.75f, 0.5f, false), 0.125},
        {"island through grid points", {0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f}, 0.125},
        {"island over a corner point", {-0.5f, -0.5f, 0.5f, 0.5f, -1.0f, 0.5f}, 0.125},
    };
    for (const Case &c : cases) {
        for (float lod : {0.0f, 1.0f, 3.0f}) {
            SCOPED_TRACE(testing::Message() << c.name << " lod " << lod);
            GU_TestLoopTree region = guLoopRegion(c.loop);
            GU_TestFlatPatch patch(2);
            patch.myLoops = region.get();
            GU_SurfaceCache cache;
            GU_DisplayCacheParms p = parmsOf(lod);
            cache.update(patch, p);
            EXPECT_NEAR(areaOf(drawnTriangles(cache)), c.area, 1e-5);
        }
    }
}

namespace {

// The flat patch with a 28-byte value block per sample: Cd (u, v, u v) at
// 0, Alpha 1 - u at 12 and uv (2u, 3v, 0) at 16. Only the listed floats
// are written, as the surfaces of a detail do.
class AttribPatch : public GU_TestFlatPatch {
public:
    using GU_TestFlatPatch::GU_TestFlatPatch;
    int getAttributeSize(int cls) const override { return cls == 0 ? 28 : 0; }
    int evaluateWithAttributes(float u, float v, UT_Vector4 &pos, GB_AttributeData &values,
                               const GB_AttribOffsetList &list) const override
    {
        float all[7];
        expected(u, v, all);
        for (int i = 0; i < list.entries(); i++)
            *values.floatAt(list(i)) = all[list(i) / 4];
        return evaluate(u, v, pos);
    }
    static void expected(float u, float v, float all[7])
    {
        const float f[7] = {u, v, u * v, 1 - u, 2 * u, 3 * v, 0};
        std::copy(f, f + 7, all);
    }
};

GU_DisplayAttribOffsets
pointOffsets()
{
    GU_DisplayAttribOffsets o;
    o.pointCd = 0;
    o.pointAlpha = 12;
    o.pointUv = 16;
    o.pointUvLayers = 1;
    return o;
}

// Checks every grid and trim sample's values against the patch's formula
// at the sample's position (which is its domain location); floats that
// are not cached must have stayed 0.
void
expectSampleValues(const GU_SurfaceCache &cache, size_t gridSamples, size_t trimSamples)
{
    bool cd = cache.getCdOffset() >= 0, alpha = cache.getAlphaOffset() >= 0,
         uv = cache.getUvOffset() >= 0;
    auto check = [&](int s) {
        const UT_Vector4 *p = cache.getSample(s);
        const GB_AttributeData *a = cache.getSampleAttributes(s);
        ASSERT_NE(p, nullptr) << s;
        ASSERT_NE(a, nullptr) << s;
        float want[7];
        AttribPatch::expected(p->x(), p->y(), want);
        for (int f = 0; f < 7; f++) {
            bool cached = f < 3 ? cd : f == 3 ? alpha : uv;
            EXPECT_FLOAT_EQ(*a->floatAt(4 * f), cached ? want[f] : 0.0f)
                << "sample " << s << " float " << f;
        }
    };
    for (size_t i = 0; i < gridSamples; i++)
        check(int(i));
    for (size_t i = 0; i < trimSamples; i++)
        check(~int(i));
}

} // namespace

TEST(GU_SurfaceCacheTest, AttributesAreEvaluatedWithTheSamples)
{
    GU_DisplayAttribOffsets o = pointOffsets();
    std::vector<float> circle = GUtestCircle(0.9f, 1.1f, 0.5f, 64, true);
    GU_TestLoopTree region = guLoopRegion(circle);
    AttribPatch patch(2, 2);
    GU_SurfaceCache cache;
    GU_DisplayCacheParms p = parmsOf(2);
    p.offsets = &o;

    // Shaded: colour, alpha and texture on the grid and on the trim
    // samples made when the strips are first read.
    patch.myLoops = region.get();
    cache.update(patch, p);
    EXPECT_EQ(cache.getAttribClass(), 0);
    EXPECT_EQ(cache.getAttribSize(), 28);
    ASSERT_NE(cache.getTrimStrips(), nullptr);
    ASSERT_GT(cache.getTrimCache()->positions.size(), 0u);
    expectSampleValues(cache, cache.positions().size(), cache.getTrimCache()->positions.size());

    // Folded changes leave the values; a changed rectangle brings them up
    // to date with the samples.
    cache.recordTranslate(UT_Vector3(0, 0, 2));
    cache.update(patch, p);
    EXPECT_EQ(cache.getEvaluationCount(), 1);
    EXPECT_FLOAT_EQ(cache.getSampleAttributes(8)->floatAt(0)[0], cache.getSample(8)->x());
    cache.markRegionChanged(0, 1, 0, 1);
    cache.update(patch, p);
    EXPECT_EQ(cache.getEvaluationCount(), 2);
    expectSampleValues(cache, cache.positions().size(), cache.getTrimCache()->positions.size());

    // Wire: isoparms carry the colour only.
    patch.myLoops = nullptr;
    GU_SurfaceCache wire;
    GU_DisplayCacheParms w = parmsOf(1, 0);
    w.offsets = &o;
    wire.update(patch, w);
    EXPECT_EQ(wire.getUvOffset(), -1);
    EXPECT_EQ(wire.getAlphaOffset(), -1);
    ASSERT_EQ(wire.positions().size(), size_t(3 * 5 + 3 * 5));
    expectSampleValues(wire, wire.positions().size(), 0);

    // Offsets outside the surface's value block, or no block at all, cache
    // nothing.
    GU_DisplayAttribOffsets stale = pointOffsets();
    stale.pointCd = 40;
    stale.pointAlpha = stale.pointUv = -1;
    GU_SurfaceCache other;
    GU_DisplayCacheParms s = parmsOf(1);
    s.offsets = &stale;
    other.update(patch, s);
    EXPECT_EQ(other.getCdOffset(), -1);
    EXPECT_EQ(other.getSampleAttributes(0), nullptr);
    s.offsets = nullptr;
    other.update(patch, s);
    EXPECT_EQ(other.getAttribClass(), -1);
    EXPECT_EQ(other.getSampleAttributes(0), nullptr);
}

// Which attribute offsets a request brings in, and which of them make the
// samples be evaluated again: a change of class, or an offset present where
// none was cached; an offset no longer present is only forgotten, and one
// that moved is taken up (evaluating fully) only when the samples are
// evaluated anyway. An offset that does not fit the surface's values is
// not cached and, asked for again, is not new: the cache does not evaluate
// again on every draw. Texture
// and alpha are looked at only in the shaded mode, so a shaded cache that
// served the wire mode keeps them and is not evaluated again when shading
// comes back.
TEST(GU_SurfaceCacheTest, AttributeOffsetsInvalidateOnlyWhenNewlyCached)
{
    AttribPatch patch(2, 2);
    GU_SurfaceCache cache;
    GU_DisplayAttribOffsets all = pointOffsets(), noCd = pointOffsets(), vertex,
                            moved = pointOffsets();
    noCd.pointCd = -1;
    moved.pointCd = 4;
    vertex.vertexCd = 0;
    struct Step {
        const char *what;
        const GU_DisplayAttribOffsets *offsets;
        int mode;
        int evaluations, cls, cd, alpha, uv;
    } steps[] = {
        {"no offsets", nullptr, 1, 1, -1, -1, -1, -1},
        {"point offsets: a new class", &all, 1, 2, 0, 0, 12, 16},
        {"the same again", &all, 1, 2, 0, 0, 12, 16},
        {"wire keeps the shaded samples and their offsets", &all, 0, 2, 0, 0, 12, 16},
        {"shaded again", &all, 1, 2, 0, 0, 12, 16},
        {"colour gone: forgotten", &noCd, 1, 2, 0, -1, 12, 16},
        {"colour back: newly cached", &all, 1, 3, 0, 0, 12, 16},
        {"colour moved while clean: the samples keep theirs", &moved, 1, 3, 0, 0, 12, 16},
        // dirty is set below for this step
        {"colour moved, samples evaluated anyway: stored", &moved, 1, 4, 0, 4, 12, 16},
        // the patch has no vertex values: the colour offset does not fit
        {"vertex offsets: a new class", &vertex, 1, 5, 1, -1, -1, -1},
        {"the same unfitting offset is not new", &vertex, 1, 5, 1, -1, -1, -1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        GU_DisplayCacheParms p = parmsOf(1, s.mode);
        p.offsets = s.offsets;
        if (std::string(s.what).find("evaluated anyway") != std::string::npos)
            cache.markRegionChanged(0, 0, 0, 0);
        cache.update(patch, p);
        EXPECT_EQ(cache.getEvaluationCount(), s.evaluations);
        EXPECT_EQ(cache.getAttribClass(), s.cls);
        EXPECT_EQ(cache.getCdOffset(), s.cd);
        EXPECT_EQ(cache.getAlphaOffset(), s.alpha);
        EXPECT_EQ(cache.getUvOffset(), s.uv);
    }
}

// The samples count against the memory budget: a level of detail and a
// span count come from the content, so a cache that would pass the budget
// stays empty instead of taking the memory, and the caches that fit hold
// their bytes (positions and normals) until they go.
TEST(GU_SurfaceCacheTest, SamplesAnswerToTheMemoryBudget)
{
    struct LimitGuard {
        ~LimitGuard() { UT_MemoryBudget::setLimit(0); }
    } guard;
    const int64_t before = UT_MemoryBudget::getHeld();
    UT_MemoryBudget::setLimit(before + (int64_t(1) << 20));
    // 8 spans at lod 15: 129 x 129 samples of 16 + 12 bytes, 466 KB each.
    const double one = 129.0 * 129.0 * (16 + 12);
    GU_TestFlatPatch patch(8);
    GU_DisplayCacheParms p = parmsOf(15);
    GU_SurfaceCache a, b, c;
    a.update(patch, p);
    b.update(patch, p);
    c.update(patch, p);
    EXPECT_EQ(a.positions().size(), 129u * 129u);
    EXPECT_EQ(b.positions().size(), 129u * 129u);
    EXPECT_EQ(UT_MemoryBudget::getHeld() - before, int64_t(2 * one));
    // The third would pass the limit: empty, drawn as nothing.
    EXPECT_TRUE(c.positions().empty());
    EXPECT_TRUE(c.normals().empty());
    EXPECT_FALSE(c.isDirty());
    {
        // One huge request: 64 samples per span over 64 spans.
        GU_TestFlatPatch big(64);
        GU_DisplayCacheParms q = parmsOf(63);
        GU_SurfaceCache d;
        d.update(big, q);
        EXPECT_TRUE(d.positions().empty());
    }
    // A cache gives its bytes back when it is emptied or goes.
    a.update(patch, p);
    GU_TestFlatPatch none(0);
    a.markDirty();
    a.update(none, p);
    EXPECT_TRUE(a.positions().empty());
    EXPECT_EQ(UT_MemoryBudget::getHeld() - before, int64_t(one));
}

// A cell cut by a star is split into triangles that cover the star and
// nothing else (shapely's area of the star, of the triangles' union and
// of their difference); drawn under a frame budget with room, the very
// same triangles come out.
TEST(GU_SurfaceCacheTest, StarCellCoversTheStarWithOrWithoutABudget)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *what;
        float cu, cv;
    } cases[] = {{"inside one cell", 0.25f, 0.25f}, {"across four cells", 0.5f, 0.5f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> star = GUtestStar(c.cu, c.cv, 0.06f, 0.23f, 24);
        GU_TestLoopTree region = guLoopRegion(star);
        GU_TestFlatPatch patch(1);
        patch.myLoops = region.get();
        GU_SurfaceCache cache;
        GU_DisplayCacheParms p = parmsOf(1);
        cache.update(patch, p);
        const std::vector<float> tris = drawnTriangles(cache);
        ASSERT_FALSE(tris.empty());

        kvtest::ScratchDir dir;
        {
            std::ofstream os(dir.file("star.txt"));
            os.precision(9);
            os << "loop";
            for (float x : star)
                os << " " << x;
            os << "\n";
            for (size_t i = 0; i + 5 < tris.size(); i += 6) {
                os << "tri";
                for (size_t k = 0; k < 6; k++)
                    os << " " << tris[i + k];
                os << "\n";
            }
        }
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/trim_star_ref.py' '" + dir.file("star.txt") +
                                         "'",
                                     &out),
                  0);
        std::istringstream is(out);
        std::string word;
        double kept = 0, drawn = 0, sum = 0, outside = 0;
        is >> word >> kept >> word >> drawn >> word >> sum >> word >> outside;
        EXPECT_NEAR(drawn, kept, 1e-5);
        EXPECT_NEAR(sum, kept, 1e-5);
        EXPECT_LT(outside, 1e-5);

        // The same surface drawn inside a frame whose budget has room.
        UT_FrameBudget frame;
        frame.setLimits(0, 0.0);
        UT_Interrupt boss;
        boss.setBudget(&frame);
        GU_SurfaceCache budgeted;
        budgeted.update(patch, p);
        frame.beginCook(1.0);
        GU_TrimStrips *s = budgeted.getTrimStrips(&boss);
        frame.endCook();
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(budgeted.getTrimCache()->refusal.empty());
        EXPECT_EQ(drawnTriangles(budgeted), tris);
    }
}

// A synth's star of thousands of sampled points in one cell: its convex
// split, some 560,000 steps (8,800 evaluations at 64 to one), is
// stopped by the frame's budget that reaches it through the drawer's
// interrupt, by its seconds or by 3,000 evaluations of the points the
// split counts. The strips keep what was made,
// say why, and are not made again while the surface is unchanged (every
// draw would spend the frame anew); in a frame whose budget is already
// spent none are made, and a later frame makes them.
TEST(GU_SurfaceCacheTest, AHostileStarCellStopsAtTheFramesBudget)
{
    // 12,800 points, every one a sharp corner the loop walker keeps.
    const std::vector<float> star = GUtestStar(0.25f, 0.25f, 0.05f, 0.24f, 12800);
    GU_TestLoopTree region = guLoopRegion(star);
    GU_TestFlatPatch patch(1);
    patch.myLoops = region.get();
    GU_DisplayCacheParms p = parmsOf(1);

    UT_FrameBudget frame;
    UT_Interrupt boss;
    boss.setBudget(&frame);
    // A checking build runs the split slower by its factor; its time
    // budget grows alike, so that the frame still stops part-way through
    // the split and not before the first strip.
    const double seconds = 1e-3 * kvtest::slowBuildFactor();
    char secondsSaid[160];
    std::snprintf(secondsSaid, sizeof(secondsSaid),
                  "Trimmed surface: Stopped: the frame's cooks used up their budget of %g "
                  "seconds.",
                  seconds);
    struct Case {
        const char *what;
        int64_t evaluations;
        double seconds;
        std::string said;
    } cases[] = {
        {"seconds", 0, seconds, secondsSaid},
        {"evaluations", 3000, 0.0,
         "Trimmed surface: Stopped: the frame's cooks used up their budget of 3000 "
         "evaluations."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        frame.setLimits(c.evaluations, c.seconds);
        GU_SurfaceCache cache;
        cache.update(patch, p);
        frame.start(1.0);
        frame.beginCook(1.0);
        GU_TrimStrips *s = cache.getTrimStrips(&boss);
        frame.endCook();
        ASSERT_NE(s, nullptr);
        const int64_t stops = frame.getStops();
        EXPECT_GT(stops, 0);
        EXPECT_EQ(cache.getTrimCache()->refusal, c.said);
        // Far fewer triangles than the 12,798 of the whole split.
        const int made = s->getTriangleCount();
        EXPECT_LT(made, 6000);
        // Drawn again in the next frame: the same strips, nothing spent.
        frame.start(2.0);
        frame.beginCook(2.0);
        EXPECT_EQ(cache.getTrimStrips(&boss), s);
        frame.endCook();
        EXPECT_EQ(frame.getStops(), stops);
        EXPECT_EQ(s->getTriangleCount(), made);
    }

    // A frame whose budget is spent before the draw: nothing is made
    // and the cache waits.
    GU_SurfaceCache late;
    late.update(patch, p);
    frame.setLimits(1, 0.0);
    frame.start(3.0);
    frame.beginCook(3.0);
    frame.charge(2);
    EXPECT_EQ(late.getTrimStrips(&boss), nullptr);
    frame.endCook();
    // A frame with room: the strips are made whole.
    frame.setLimits(0, 0.0);
    frame.start(4.0);
    frame.beginCook(4.0);
    GU_TrimStrips *whole = late.getTrimStrips(&boss);
    frame.endCook();
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(late.getTrimCache()->refusal.empty());
    // As many as the star's own outline makes, its points less two: the
    // join of the star to the cell's side encloses nothing.
    EXPECT_EQ(whole->getTriangleCount(), 12798);
}

namespace {

// A flat patch whose trim tree is built from its loops when the cache asks
// for it, as a spline surface's is from its profiles.
class GU_TreeBuildingPatch : public GU_TestFlatPatch {
public:
    const GD_TrimLoop *getTrimLoops(UT_Interrupt *interrupt) const override
    {
        myTree.reset(myLoops->copyTree()->buildTree(0, 0, nullptr, nullptr, interrupt));
        return myTree.get();
    }
    mutable GU_TestLoopTree myTree{nullptr, GDdeleteLoopTree};
};

} // namespace

// The cache builds a trimmed surface's loop tree and walks its loops over
// the cells polling the interrupt of the request: a synth's star of 12,800
// points walked, and ten nested rings whose tree is built when the cache
// asks. Stopped at the first poll, nothing trimmed is drawn and the trim
// cache says why; never stopped, the strips are made whole.
TEST(GU_SurfaceCacheTest, AStoppedTrimBuildDrawsNothingAndSaysWhy)
{
    const GU_TestLoopTree star = guLoopRegion(GUtestStar(0.25f, 0.25f, 0.05f, 0.24f, 12800));
    // Radii 0.04 to 0.4 about the middle, the outermost counter-clockwise.
    GD_TrimLoop *rings = nullptr;
    for (int i = 10; i-- > 0;) {
        GD_TrimLoop *l = GUtestLoop(GUtestCircle(0.5f, 0.5f, 0.04f * float(i + 1), 64, i % 2 == 0));
        l->next = rings;
        rings = l;
    }
    const GU_TestLoopTree ringList(rings, GDdeleteLoopTree);
    GU_TestFlatPatch walked(1);
    walked.myLoops = star.get();
    GU_TreeBuildingPatch built;
    built.myLoops = ringList.get();
    const struct Case {
        const char *what;
        const GU_CacheSurface &patch;
    } cases[] = {{"walked star", walked}, {"built rings", built}};

    UT_Interrupt boss;
    boss.setEnabled(1, 0);
    boss.setCallback(kvtest::countingInterrupt);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int stopAt : {0, 1}) {
            SCOPED_TRACE(stopAt);
            kvtest::pollCount = 0;
            kvtest::stopAtPoll = stopAt;
            int depth = -1;
            boss.opStart("draw", 0, 0, &depth);
            GU_DisplayCacheParms p = parmsOf(1);
            p.interrupt = &boss;
            GU_SurfaceCache cache;
            cache.update(c.patch, p);
            boss.opEnd(depth);
            EXPECT_GT(kvtest::pollCount, 0);
            ASSERT_NE(cache.getTrimCache(), nullptr);
            if (stopAt) {
                EXPECT_EQ(kvtest::pollCount, 1);
                EXPECT_EQ(cache.getTrimCache()->refusal,
                          "Trimmed surface: the tessellation was interrupted.");
                EXPECT_EQ(cache.getTrimStrips(), nullptr);
            } else {
                EXPECT_EQ(cache.getTrimCache()->refusal, "");
                ASSERT_NE(cache.getTrimStrips(), nullptr);
                EXPECT_GT(cache.getTrimStrips()->getTriangleCount(), 0);
            }
        }
    }
    boss.setCallback(nullptr);
}
