// The level-of-detail cache: levels cut from one recorded reduction
// against a Python replay of the record (tests/gu/lod_ref.py), the level
// bounds, padding, strips that give back each level's triangles without
// crossing materials, colours that keep the triangles, and the budget.
#include "gu/poly/GU_LODMeshCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/poly/GU_PolyReduce.h"
#include "tests/gu/GU_PolyReduceMeshes.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"

namespace {

using namespace gu_reduce_test;

GU_LODParms lodParmsFor(GU_Detail &d, float step, float minimum, int noPadding = 0)
{
    GU_LODParms p;
    p.gdp = &d;
    p.stepPercent = step;
    p.minPercent = minimum;
    p.noPadding = noPadding;
    return p;
}

// Runs lod_ref.py on input; its output lines, or an empty list.
std::vector<std::string> runLodReference(const std::string &input)
{
    kvtest::ScratchDir scratch;
    std::vector<std::string> lines;
    if (!kvtest::writeFile(scratch.file("in.txt"), input))
        return lines;
    const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                            "/tests/gu/lod_ref.py' '" + scratch.file("in.txt") + "' '" +
                            scratch.file("out.txt") + "'";
    std::string out;
    if (kvtest::runCommand(cmd) != 0 || !kvtest::readFile(scratch.file("out.txt"), out))
        return lines;
    std::istringstream s(out);
    for (std::string line; std::getline(s, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The cache's levels in the reference's words.
std::vector<std::string> describeLodLevels(const GU_LODMeshCache &c)
{
    std::vector<std::string> lines;
    char buf[128];
    for (int i = 0; i < c.getLevelCount(); i++) {
        const GU_LODLevel &l = *c.getLevel(i);
        std::snprintf(buf, sizeof buf, "level %.9g %d %d", double(l.percentage), c.ownsLevel(i),
                      int(l.count));
        lines.push_back(buf);
        if (!c.ownsLevel(i))
            continue;
        for (const GU_LODTriangle &t : l.triangles) {
            std::snprintf(buf, sizeof buf, "t %d %d %d %d", t.p[0], t.p[1], t.p[2], t.prim);
            lines.push_back(buf);
        }
    }
    return lines;
}

// The reference's levels for the same detail and parameters: the reducer
// is run again in record-only mode (it is deterministic) and its record
// replayed in Python.
std::vector<std::string> referenceLodLevels(GU_Detail &d, const GU_LODParms &p)
{
    std::ostringstream in;
    in << "levels " << p.stepPercent << " " << p.minPercent << " " << p.noPadding << "\n";
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *prim = d.primitive(i);
        if (prim->getTypeId() != GEOPRIMPOLY || prim->getVertexCount() != 3 ||
            !static_cast<const GEO_PrimPoly *>(prim)->isClosed())
            continue;
        in << "tri";
        for (unsigned k = 0; k < 3; k++)
            in << " " << prim->getVertex(k).getPt()->getNum();
        in << " " << i << "\n";
    }
    GU_PRHistory history;
    GU_PolyReduceParms r;
    r.usePercentage = 1;
    r.percentage = p.minPercent;
    r.preventInversion = 1;
    r.borderWeight = p.borderWeight;
    r.lengthWeight = p.lengthWeight;
    r.useOriginalPoints = 1;
    r.modifyDetail = 0;
    r.history = &history;
    d.polyReduce(r, nullptr);
    for (const GU_PRCollapse &c : history)
        in << "col " << c.idA << " " << c.idB << " " << c.idNew << " " << c.removed << " "
           << c.targetPoint << "\n";
    return runLodReference(in.str());
}

// The strips check of lod_ref.py for a cache built with strips and the
// same cache's triangles built without.
std::vector<std::string> checkLodStrips(const GU_Detail &d, const GU_LODMeshCache &triangles,
                                     const GU_LODMeshCache &strips)
{
    std::ostringstream in;
    in << "strips\n";
    const int mat = d.findMaterialAttribute(GEO_PRIMITIVE_DICT);
    if (mat >= 0)
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            in << "mat " << i << " " << *d.primitive(i)->getData().intAt(mat) << "\n";
    for (int i = 0; i < triangles.getLevelCount(); i++) {
        in << "level " << i << "\n";
        for (const GU_LODTriangle &t : triangles.getLevel(i)->pieces().triangles)
            in << "tri " << t.p[0] << " " << t.p[1] << " " << t.p[2] << " " << t.prim << "\n";
        for (const GU_LODStrip &s : strips.getLevel(i)->pieces().strips) {
            in << "strip";
            for (int32_t p : s.points)
                in << " " << p;
            in << "\n";
        }
    }
    return runLodReference(in.str());
}

} // namespace

TEST(GU_LODMeshCacheTest, LevelsEqualThePythonReplayOfTheReduction)
{
    struct Case {
        const char *name;
        int rows, cols;
        float step, minimum;
        int noPadding;
    } cases[] = {
        {"step 50, minimum 10", 30, 40, 50, 10, 0},
        {"step 60 runs into the nine level bound", 100, 100, 60, 0.5f, 0},
        {"step 30, no padding", 20, 24, 30, 5, 1},
        {"step 100 cuts after every removal", 8, 12, 100, 50, 0},
        {"step 0 keeps one reduced level", 12, 16, 0, 20, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        uvSphere(d, c.rows, c.cols, 1.0f);
        const GU_LODParms p = lodParmsFor(d, c.step, c.minimum, c.noPadding);
        GU_LODMeshCache cache;
        ASSERT_EQ(cache.build(p), GU_LOD_BUILT);
        EXPECT_TRUE(cache.isValid());
        const std::vector<std::string> want = referenceLodLevels(d, p);
        ASSERT_FALSE(want.empty());
        const std::vector<std::string> got = describeLodLevels(cache);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++)
            if (got[i] != want[i]) {
                ADD_FAILURE() << "line " << i << ": " << got[i] << " vs " << want[i];
                break;
            }
        // Never more than nine reduced levels; only the first can be full.
        int owning = 0;
        for (int i = 0; i < cache.getLevelCount(); i++)
            owning += cache.ownsLevel(i);
        EXPECT_LE(owning, 10);
        EXPECT_FLOAT_EQ(cache.getLevel(0)->percentage, 100.0f);
    }
}

TEST(GU_LODMeshCacheTest, HalvingStepsFallUnderEachHalfUntilTheMinimum)
{
    GU_Detail d;
    uvSphere(d, 30, 40, 1.0f);
    const int total = 40 * 2 * 29;
    GU_LODMeshCache cache;
    ASSERT_EQ(cache.build(lodParmsFor(d, 50, 10)), GU_LOD_BUILT);
    ASSERT_GE(cache.getLevelCount(), 4);
    EXPECT_EQ(cache.getLevel(0)->count, total);
    float bound = 100.0f;
    for (int i = 1; i < cache.getLevelCount(); i++) {
        SCOPED_TRACE(i);
        const GU_LODLevel &l = *cache.getLevel(i);
        EXPECT_TRUE(cache.ownsLevel(i));
        if (i < cache.getLevelCount() - 1) {
            EXPECT_LT(l.percentage, bound * 0.5f);
            // Just under: the cut comes with the collapse that crosses.
            EXPECT_GT(l.percentage, bound * 0.5f - 1.0f);
        }
        EXPECT_GE(l.percentage, 9.0f);
        EXPECT_EQ(l.count, int(l.triangles.size()));
        bound = l.percentage;
    }
    // The bounding sphere holds every point.
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &p = d.point(i)->getPos();
        EXPECT_LE((UT_Vector3(p.x(), p.y(), p.z()) - cache.center).length(),
                  cache.radius * 1.0001f);
    }
}

// The sphere the drawing code measures distances from grows point by
// point in point order (empty: centre p, radius 0; a point outside moves
// the centre towards it, r' = (d + r) / 2). A single fit over all points
// gives other spheres here: (0.5, 1, 0) before growing for the first
// triangle. By hand for the first case: (0,0,0) -> centre 0, r 0;
// (2,0,0): d 2, r' 1, centre (1,0,0); (1,2,0): d 2, r' 1.5, centre
// (1.5 (1,0,0) + 0.5 (1,2,0)) / 2 = (1, 0.5, 0). The others from the same
// rule in numpy (double precision).
TEST(GU_LODMeshCacheTest, BoundingSphereGrowsInPointOrder)
{
    struct Case {
        const char *name;
        std::vector<UT_Vector3> points;
        UT_Vector3 centre;
        float radius;
    } cases[] = {
        {"base first", {{0, 0, 0}, {2, 0, 0}, {1, 2, 0}}, {1.0f, 0.5f, 0.0f}, 1.5f},
        {"apex first", {{1, 2, 0}, {0, 0, 0}, {2, 0, 0}}, {0.784870f, 0.810087f, 0.0f}, 1.460405f},
        {"a fourth point out of the plane",
         {{0, 0, 0}, {2, 0, 0}, {1, 2, 0}, {1, 0, 3}},
         {1.0f, 0.373299f, 0.760205f},
         2.270691f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        for (const UT_Vector3 &p : c.points)
            d.appendPoint()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
        triangle(d, 0, 1, 2, 0);
        GU_LODMeshCache cache;
        ASSERT_EQ(cache.build(lodParmsFor(d, 50, 10)), GU_LOD_BUILT);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(cache.center[k], c.centre[k], 1e-5f) << k;
        EXPECT_NEAR(cache.radius, c.radius, 1e-5f);
    }
}

TEST(GU_LODMeshCacheTest, SmallMeshesOwnOneLevelAndPad)
{
    struct Case {
        const char *name;
        int nx, ny;
        int noPadding;
        std::vector<float> percentages;
    } cases[] = {
        {"100 triangles padded", 10, 5, 0, {100, 50, 25, 12.5f, 6.25f}},
        {"100 triangles without padding", 10, 5, 1, {100}},
        {"2 triangles padded", 1, 1, 0, {100, 50, 25, 12.5f, 6.25f}},
        {"no triangles", 0, 0, 0, {100, 50, 25, 12.5f, 6.25f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        if (c.nx)
            rectangle(d, c.nx, c.ny, 1, 1);
        GU_LODMeshCache cache;
        ASSERT_EQ(cache.build(lodParmsFor(d, 50, 10, c.noPadding)), GU_LOD_BUILT);
        ASSERT_EQ(cache.getLevelCount(), int(c.percentages.size()));
        for (int i = 0; i < cache.getLevelCount(); i++) {
            const GU_LODLevel &l = *cache.getLevel(i);
            EXPECT_FLOAT_EQ(l.percentage, c.percentages[size_t(i)]);
            EXPECT_EQ(cache.ownsLevel(i), i == 0);
            EXPECT_EQ(l.count, 2 * c.nx * c.ny);
            EXPECT_EQ(l.pieces().triangles.size(), size_t(2 * c.nx * c.ny));
        }
    }
}

TEST(GU_LODMeshCacheTest, StripsGiveBackEachLevelsTrianglesWithinOneMaterial)
{
    struct Case {
        const char *name;
        bool materials;
        float step;
    } cases[] = {
        {"sphere", false, 50},
        {"sphere in two materials", true, 50},
        {"sphere, fine steps", false, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        uvSphere(d, 24, 32, 1.0f);
        rectangle(d, 12, 9, 2, 2, 0.3f, 3.0f);
        if (c.materials) {
            const int mat = d.addMaterialAttribute(GEO_PRIMITIVE_DICT);
            ASSERT_GE(mat, 0);
            // Alternating bands of primitives: many edges cross materials.
            for (unsigned i = 0; i < d.numPrimitives(); i++)
                *d.primitive(i)->getData().intAt(mat) = int(i / 7) % 2;
        }
        GU_LODMeshCache triangles, strips;
        ASSERT_EQ(triangles.build(lodParmsFor(d, c.step, 5)), GU_LOD_BUILT);
        ASSERT_EQ(strips.build(lodParmsFor(d, c.step, 5)), GU_LOD_BUILT);
        strips.buildStrips();
        ASSERT_EQ(strips.getLevelCount(), triangles.getLevelCount());
        ASSERT_GT(strips.getLevelCount(), 2);
        for (int i = 0; i < strips.getLevelCount(); i++) {
            const GU_LODLevel &l = *strips.getLevel(i);
            EXPECT_TRUE(l.triangles.empty());
            EXPECT_EQ(l.count, triangles.getLevel(i)->count);
            if (l.count) {
                EXPECT_FALSE(l.pieces().strips.empty());
            }
        }
        // Strips are worth having: far fewer than triangles on a sphere.
        if (!c.materials) {
            EXPECT_LT(strips.getLevel(0)->strips.size() * 3,
                      size_t(triangles.getLevel(0)->count));
        }
        const std::vector<std::string> lines = checkLodStrips(d, triangles, strips);
        ASSERT_EQ(int(lines.size()), strips.getLevelCount());
        for (const std::string &line : lines)
            EXPECT_EQ(line.compare(0, 3, "ok "), 0) << line;
    }
}

TEST(GU_LODMeshCacheTest, PrimitiveColoursKeepTheTriangles)
{
    GU_Detail d;
    uvSphere(d, 16, 20, 1.0f);
    ASSERT_GE(d.addDiffuseAttribute(GEO_PRIMITIVE_DICT), 0);
    GU_LODMeshCache cache;
    ASSERT_EQ(cache.build(lodParmsFor(d, 50, 10)), GU_LOD_BUILT);
    cache.buildStrips();
    ASSERT_GT(cache.getLevelCount(), 1);
    for (int i = 0; i < cache.getLevelCount(); i++) {
        EXPECT_TRUE(cache.getLevel(i)->pieces().strips.empty());
        EXPECT_EQ(int(cache.getLevel(i)->pieces().triangles.size()), cache.getLevel(i)->count);
    }
}

TEST(GU_LODMeshCacheTest, CleanCacheIsNotRebuiltAndBudgetRefusesBeforeBuilding)
{
    GU_Detail d;
    uvSphere(d, 30, 40, 1.0f);
    GU_LODMeshCache cache;
    ASSERT_EQ(cache.build(lodParmsFor(d, 50, 10)), GU_LOD_BUILT);
    const int levels = cache.getLevelCount();
    // A clean cache ignores a request with other numbers.
    ASSERT_EQ(cache.build(lodParmsFor(d, 90, 10)), GU_LOD_BUILT);
    EXPECT_EQ(cache.getLevelCount(), levels);

    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 1000);
    cache.markDirty();
    const GU_LODBuildResult refused = cache.build(lodParmsFor(d, 50, 10));
    UT_MemoryBudget::setLimit(saved);
    EXPECT_EQ(refused, GU_LOD_OVER_BUDGET);
    EXPECT_EQ(cache.getLevelCount(), 0);
}

TEST(GU_LODMeshCacheTest, StripsCrossTheFirstSharedEdgeTheyFind)
{
    // Quads of two triangles (a b d) and (a d c): the first triangle's
    // edge (a, d) has the neighbour, so the strip ends on it and the
    // forward walk takes the second triangle. Rotating the start by
    // (2 - r, 3 - r, 4 - r) would put another edge last: the forward walk
    // would miss the neighbour and a single quad would give two strips.
    struct Case {
        const char *name;
        int nx;
        std::vector<std::vector<int32_t>> strips;
    } cases[] = {
        {"one quad", 1, {{1, 0, 3, 2}}},
        {"a row of three quads", 3, {{1, 0, 5, 4}, {2, 1, 6, 5}, {3, 2, 7, 6}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        for (int j = 0; j < 2; j++)
            for (int i = 0; i <= c.nx; i++)
                d.appendPoint()->setPos(UT_Vector4(float(i), 0, float(j), 1));
        const int row = c.nx + 1;
        for (int i = 0; i < c.nx; i++) {
            triangle(d, i, i + 1, row + i + 1, 0);
            triangle(d, i, row + i + 1, row + i, 0);
        }
        GU_LODMeshCache cache;
        ASSERT_EQ(cache.build(lodParmsFor(d, 50, 10, 1)), GU_LOD_BUILT);
        cache.buildStrips();
        ASSERT_EQ(cache.getLevelCount(), 1);
        std::vector<std::vector<int32_t>> got;
        for (const GU_LODStrip &s : cache.getLevel(0)->strips)
            got.push_back(s.points);
        // The list holds the newest strip first.
        std::reverse(got.begin(), got.end());
        EXPECT_EQ(got, c.strips);
    }
}
