#include "gu/GU_PrimSplineSurface.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/cache/GU_DisplayCache.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayIntersect.h"
#include "gu/cache/GU_SurfaceCache.h"
#include "tests/support/KvTestSupport.h"
#include "tests/gu/GuPollWatch.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A hull standing in for a spline surface: the interface works on the
// grid, which a mesh has too.
class GU_SplineSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        myHull = static_cast<GEO_Hull *>(myDetail.appendPrimitive(GEOPRIMMESH));
        mySurface.reset(new GU_SplineSurface(myHull));
        gutest::stopWatchingPolls();
    }
    void TearDown() override { gutest::stopWatchingPolls(); }
    // Point (r, c) at (c, r, 0) after a build with points.
    void layFlat()
    {
        for (unsigned r = 0; r < myHull->getNumRows(); r++)
            for (unsigned c = 0; c < myHull->getNumCols(); c++)
                (*myHull)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
    }
    int addN()
    {
        const float zero[3] = {0, 0, 0};
        return myDetail.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
    }

    GU_Detail myDetail;
    GEO_Hull *myHull = nullptr;
    std::unique_ptr<GU_SplineSurface> mySurface;
};

} // namespace

TEST_F(GU_SplineSurfaceTest, BuildGridSizesWrapsAndMakesPoints)
{
    struct Case {
        int rows, cols, wrapU, wrapV, append;
        unsigned points;
    } cases[] = {{3, 4, 1, 0, 1, 12}, {3, 4, 0, 1, 0, 0}, {0, 5, 0, 0, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
        GU_Detail d;
        auto *h = static_cast<GEO_Hull *>(d.appendPrimitive(GEOPRIMMESH));
        UT_Interrupt *intr = UTgetInterrupt();
        int depth = intr->getDepth();
        EXPECT_EQ(GU_SplineSurface::buildGrid(h, c.rows, c.cols, GEO_HULL_TRI, c.wrapU, c.wrapV,
                                              c.append),
                  0);
        EXPECT_EQ(intr->getDepth(), depth);
        EXPECT_EQ(h->getNumRows(), unsigned(c.rows));
        EXPECT_EQ(h->isWrappedU(), c.wrapU);
        EXPECT_EQ(h->isWrappedV(), c.wrapV);
        EXPECT_EQ(h->getConnectivity(), GEO_HULL_TRI);
        EXPECT_EQ(d.numPoints(), c.points);
        if (c.points) {
            EXPECT_EQ((*h)(1, 2).getPt(), d.point(6));
        }
    }
    EXPECT_EQ(GU_SplineSurface::buildGrid(myHull, -1, 3, 0, 0, 0, 1), -1);
}

// A stopped grid takes its points back and fails. Pointing the rest of the
// vertices at one point would leave a surface folded onto that point,
// reported as built, for the next operation to draw or cut.
TEST_F(GU_SplineSurfaceTest, InterruptedGridLeavesNoCollapsedSurface)
{
    gutest::watchPolls(2); // the poll at vertex 256
    EXPECT_EQ(GU_SplineSurface::buildGrid(myHull, 20, 20, GEO_HULL_QUAD, 0, 0, 1, UTgetInterrupt()),
              -1);
    EXPECT_EQ(gutest::polls(), 2);
    EXPECT_EQ(myDetail.numPoints(), 0u);
    EXPECT_EQ((*myHull)(0, 0).getPt(), nullptr);
}

TEST_F(GU_SplineSurfaceTest, NormalsVisitQuadsByWrap)
{
    // A square tube: the wrapped direction runs round a unit square, the
    // other along the tube. Every quad is a flat unit face with an axis
    // normal, and faces sharing a point are orthogonal, so the summed
    // absolute components over all points are 4 x the quads visited.
    const float ring[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Case {
        int rows, cols, wrapU, wrapV;
        float total;
    } cases[] = {{3, 4, 1, 0, 4 * 8}, {3, 4, 0, 0, 4 * 6}, {4, 3, 0, 1, 4 * 8},
                 {4, 3, 0, 0, 4 * 6}, {1, 4, 1, 1, 0},     {4, 1, 1, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols) + " wrap " +
                     std::to_string(c.wrapU) + std::to_string(c.wrapV));
        GU_Detail d;
        const float zero[3] = {0, 0, 0};
        int off = d.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
        auto *h = static_cast<GEO_Hull *>(d.appendPrimitive(GEOPRIMMESH));
        GU_SplineSurface s(h);
        ASSERT_EQ(GU_SplineSurface::buildGrid(h, c.rows, c.cols, GEO_HULL_QUAD, c.wrapU,
                                              c.wrapV, 1),
                  0);
        bool roundU = c.cols == 4;
        for (unsigned r = 0; r < h->getNumRows(); r++)
            for (unsigned k = 0; k < h->getNumCols(); k++) {
                const float *q = ring[roundU ? k : r];
                float along = float(roundU ? r : k);
                (*h)(r, k).getPt()->setPos(UT_Vector4(q[0], q[1], along, 1));
            }
        s.accumulateNormal(off);
        float total = 0;
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const float *n = d.point(i)->getData().floatAt(off);
            total += std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]);
        }
        EXPECT_NEAR(total, c.total, 1e-4);
    }
}

TEST_F(GU_SplineSurfaceTest, QuadNormalSignAndTinySums)
{
    int off = addN();
    GEO_Point *p[4];
    for (auto &q : p)
        q = myDetail.appendPoint();
    // Counter-clockwise seen from +z, side 2: the sum (0, 0, -8) is made
    // unit length.
    const float sq[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (int i = 0; i < 4; i++)
        p[i]->setPos(UT_Vector4(sq[i][0], sq[i][1], 0, 1));
    GU_SplineSurface::addQuadNormal(p[0], p[1], p[2], p[3], off);
    EXPECT_FLOAT_EQ(p[2]->getData().floatAt(off)[2], -1.0f);
    // A degenerate quad adds nothing.
    for (int i = 0; i < 4; i++)
        p[i]->setPos(UT_Vector4(1, 1, 1, 1));
    GU_SplineSurface::addQuadNormal(p[0], p[1], p[2], p[3], off);
    EXPECT_FLOAT_EQ(p[2]->getData().floatAt(off)[2], -1.0f);

    // The free form adds the raw sum.
    float a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {2, 2, 0}, e[3] = {0, 2, 0};
    float n[4][3] = {};
    GUaddQuadNormal(a, b, c, e, n[0], n[1], n[2], n[3]);
    for (auto &v : n)
        EXPECT_FLOAT_EQ(v[2], -8.0f);
}

// Each component of the quad sum, on a quad that is not flat, worked by
// hand from the edge sums x += (a.z + b.z)(b.y - a.y), y += (b.z - a.z)(b.x
// + a.x), z += (a.y + b.y)(b.x - a.x): (-0.5, 0.5, -2), of length
// sqrt(4.5), lands unit length on all four points. A quad so small that its
// squared sum is below the smallest normal float is added as it is.
TEST_F(GU_SplineSurfaceTest, QuadNormalComponentsOfASkewAndATinyQuad)
{
    int off = addN();
    const float l = std::sqrt(4.5f);
    struct Case {
        const char *name;
        float pos[4][3];
        float want[3];
    } cases[] = {
        {"skew", {{0, 0, 0}, {1, 0, 0.5f}, {1, 1, 0}, {0, 1, 1}}, {-0.5f / l, 0.5f / l, -2 / l}},
        {"tiny", {{0, 0, 0}, {2e-10f, 0, 0}, {2e-10f, 2e-10f, 0}, {0, 2e-10f, 0}}, {0, 0, -8e-20f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GEO_Point *p[4];
        for (int i = 0; i < 4; i++) {
            p[i] = myDetail.appendPoint();
            p[i]->setPos(UT_Vector4(c.pos[i][0], c.pos[i][1], c.pos[i][2], 1));
        }
        GU_SplineSurface::addQuadNormal(p[0], p[1], p[2], p[3], off);
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(p[i]->getData().floatAt(off)[k], c.want[k],
                            1e-6f * std::fabs(c.want[2])) << i << " " << k;
    }
}

// Raising an order carries the detail's float vertex attributes, or, when
// there are none, its float point attributes. On a one-span bilinear Bezier
// patch a value linear along U stays linear: raising U from 2 to 3 puts the
// new middle column's value halfway between the old two (degree
// elevation, worked by hand), and the positions likewise.
TEST(GU_SplineSurfaceRaiseTest, RaisingAnOrderCarriesVertexElsePointAttributes)
{
    struct Case {
        const char *name;
        bool vertexAttrib, pointAttrib;
        bool carriedOnVertices;
    } cases[] = {
        {"vertex and point attributes: the vertex ones", true, true, true},
        {"point attributes alone", false, true, false},
        {"no attributes", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        const float zero[1] = {0};
        const int voff = c.vertexAttrib
                             ? d.addAttribute("vw", 4, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT)
                             : -1;
        const int poff =
            c.pointAttrib ? d.addAttribute("pw", 4, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT) : -1;
        GU_PrimBezierMesh *s = GU_PrimBezierMesh::build(&d, 2, 2, 2, 2);
        ASSERT_NE(s, nullptr);
        for (unsigned r = 0; r < 2; r++)
            for (unsigned k = 0; k < 2; k++) {
                GEO_Vertex &v = (*s)(r, k);
                v.getPt()->setPos(UT_Vector4(4.0f * k, float(r), 2.0f * k, 1));
                if (voff >= 0)
                    v.getData().floatAt(voff)[0] = 10.0f * k + r;
                if (poff >= 0)
                    v.getPt()->getData().floatAt(poff)[0] = 20.0f * k + r;
            }
        ASSERT_GE(s->raiseOrderU(3), 0);
        ASSERT_EQ(s->getUOrder(), 3);
        ASSERT_EQ(s->getNumCols(), 3u);
        for (unsigned r = 0; r < 2; r++) {
            SCOPED_TRACE(r);
            for (unsigned k = 0; k < 3; k++) {
                const GEO_Vertex &v = (*s)(r, k);
                const UT_Vector4 &pos = v.getPt()->getPos();
                EXPECT_NEAR(pos.x(), 2.0f * k, 1e-5f) << k;
                EXPECT_NEAR(pos.z(), 1.0f * k, 1e-5f) << k;
                if (c.carriedOnVertices) {
                    EXPECT_NEAR(v.getData().floatAt(voff)[0], 5.0f * k + r, 1e-5f) << k;
                } else if (poff >= 0) {
                    EXPECT_NEAR(v.getPt()->getData().floatAt(poff)[0], 10.0f * k + r, 1e-5f) << k;
                }
            }
        }
    }
}

TEST_F(GU_SplineSurfaceTest, CachesFollowTheirNotices)
{
    ASSERT_EQ(GU_SplineSurface::buildGrid(myHull, 2, 2, GEO_HULL_QUAD, 0, 0, 1), 0);
    layFlat();
    // Without caches every notice is harmless.
    mySurface->notify(GU_CACHE_ALL);
    EXPECT_EQ(mySurface->getDisplayCache(), nullptr);

    GU_CacheRequest req;
    myDetail.setCacheFlags(0);
    // The build answers what the cache's update answers: always 0.
    EXPECT_EQ(mySurface->buildDisplayCache(req), 0);
    EXPECT_EQ(req.primitive, myHull);
    EXPECT_TRUE(myDetail.cacheFlags() & GU_FLAG_HAS_CACHES);
    ASSERT_NE(mySurface->getDisplayCache(), nullptr);
    mySurface->notify(GU_CACHE_DISPLAY);
    EXPECT_EQ(mySurface->getDisplayCache(), nullptr);
    mySurface->buildDisplayCache(req);
    ASSERT_NE(mySurface->getDisplayCache(), nullptr);

    mySurface->buildRayCache();
    ASSERT_TRUE(mySurface->hasRayCache());
    unsigned rayClean = mySurface->rayCacheFlags() & 1u;
    // A point the surface does not use touches only the ray cache.
    GEO_Point *stray = myDetail.appendPoint();
    mySurface->notifyPoint(GU_CACHE_ALL, stray);
    EXPECT_NE(mySurface->getDisplayCache(), nullptr);
    EXPECT_EQ(mySurface->rayCacheFlags() & 1u, 1u);
    (void)rayClean;
    // One of its own points marks the display cache changed.
    mySurface->notifyPoint(GU_CACHE_DISPLAY, (*myHull)(1, 1).getPt());
    EXPECT_EQ(mySurface->getDisplayCache(), nullptr);

    mySurface->freeCaches();
    EXPECT_FALSE(mySurface->hasDisplayCache());
    EXPECT_FALSE(mySurface->hasRayCache());
    // Without a cache the surface gets a tree of its own, which the caller
    // deletes.
    int mustDelete = -1;
    GU_RayIntersect *tree = mySurface->getRayIntersector(&mustDelete);
    EXPECT_NE(tree, nullptr);
    EXPECT_EQ(mustDelete, 1);
    delete tree;
    EXPECT_FALSE(mySurface->hasRayCache());
    // A detail that keeps caches gets the surface's cached tree, built for
    // the call and kept: the caller must not delete it.
    myDetail.setCacheFlags(GU_FLAG_CACHES_ON);
    mustDelete = -1;
    tree = mySurface->getRayIntersector(&mustDelete);
    EXPECT_EQ(mustDelete, 0);
    ASSERT_TRUE(mySurface->hasRayCache());
    EXPECT_EQ(tree, mySurface->getRayCache());
    EXPECT_NE(tree, nullptr);
    EXPECT_TRUE(myDetail.cacheFlags() & GU_FLAG_HAS_CACHES);
    EXPECT_EQ(mySurface->getRayIntersector(&mustDelete), tree);
}

// A point group notice: mask 2 marks the ray cache dirty; mask 1 widens
// the display cache's changed region for each vertex whose point is in the
// group, so a group that holds none of the surface's points (or no point
// at all) leaves the display cache valid.
TEST_F(GU_SplineSurfaceTest, PointGroupNoticesReachTheVerticesOfTheGroup)
{
    ASSERT_EQ(GU_SplineSurface::buildGrid(myHull, 2, 3, GEO_HULL_QUAD, 0, 0, 1), 0);
    layFlat();
    GEO_Point *stray = myDetail.appendPoint();
    auto group = [&](const char *name, std::vector<GEO_Point *> pts) {
        auto *g = static_cast<GB_PointGroup *>(myDetail.pointGroups().newGroup(name, 0));
        for (GEO_Point *p : pts)
            g->add(p);
        return g;
    };
    GB_PointGroup *own = group("own", {stray, (*myHull)(1, 2).getPt()});
    GB_PointGroup *foreign = group("foreign", {stray});
    GB_PointGroup *empty = group("empty", {});
    struct Case {
        const char *name;
        int mask;
        GB_PointGroup *points;
        bool displayValid, rayDirty;
    } cases[] = {
        {"own point, both caches", GU_CACHE_ALL, own, false, true},
        {"own point, display only", GU_CACHE_DISPLAY, own, false, false},
        {"own point, ray only", GU_CACHE_RAY, own, true, true},
        {"foreign point", GU_CACHE_ALL, foreign, true, true},
        {"empty group", GU_CACHE_DISPLAY, empty, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_CacheRequest req;
        mySurface->freeCaches();
        mySurface->buildDisplayCache(req);
        mySurface->buildRayCache();
        ASSERT_NE(mySurface->getDisplayCache(), nullptr);
        ASSERT_NE(mySurface->getRayCache(), nullptr);
        mySurface->notifyPointGroup(c.mask, c.points);
        EXPECT_EQ(mySurface->getDisplayCache() != nullptr, c.displayValid);
        EXPECT_EQ(mySurface->getRayCache() == nullptr, c.rayDirty);
    }
}

TEST_F(GU_SplineSurfaceTest, ConvertToOwnTypeKeepsTheSurface)
{
    ASSERT_EQ(GU_SplineSurface::buildGrid(myHull, 2, 2, GEO_HULL_QUAD, 0, 0, 1), 0);
    GU_ConvertParms parms;
    parms.toType = int(myHull->getTypeId());
    parms.surfaceType = GEO_HULL_ALTTRI;
    EXPECT_EQ(mySurface->convert(parms, nullptr), myHull);
    EXPECT_EQ(myHull->getConnectivity(), GEO_HULL_ALTTRI);
    EXPECT_EQ(myDetail.numPrimitives(), 1u);
    // Another type needs the spline classes: nothing made, nothing lost.
    parms.toType = GEOPRIMPOLY;
    EXPECT_EQ(mySurface->convert(parms, nullptr), nullptr);
    EXPECT_EQ(myDetail.numPrimitives(), 1u);
}

namespace {

// A hull of rows x cols points at (c, r, sin(c + 0.7 r)) with a colour per
// point or per vertex, and its utility-layer interface.
struct ColouredHull {
    ColouredHull(int rows, int cols, int wrapU, int wrapV, int onVertices)
    {
        hull = static_cast<GEO_Hull *>(detail.appendPrimitive(GEOPRIMMESH));
        surface.reset(new GU_SplineSurface(hull));
        GU_SplineSurface::buildGrid(hull, rows, cols, GEO_HULL_QUAD, wrapU, wrapV, 1);
        cls = onVertices ? GEO_VERTEX_DICT : GEO_POINT_DICT;
        cd = detail.addDiffuseAttribute(cls);
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) {
                GEO_Vertex &v = (*hull)(unsigned(r), unsigned(c));
                v.getPt()->setPos(UT_Vector4(float(c), float(r), float(std::sin(c + 0.7 * r)), 1));
                GB_AttributeData &data = onVertices ? v.getData() : v.getPt()->getData();
                float *f = data.floatAt(cd);
                f[0] = float(std::cos(1.3 * r + 0.4 * c));
                f[1] = 0.1f * float(r * cols + c);
                f[2] = float((r * 7 + c * 3) % 5);
            }
        offsets.update(&detail, 1);
    }
    const float *colourOf(int r, int c) const
    {
        const GEO_Vertex &v = (*hull)(unsigned(r), unsigned(c));
        return (cls == GEO_VERTEX_DICT ? v.getData() : v.getPt()->getData()).floatAt(cd);
    }

    GU_Detail detail;
    GEO_Hull *hull = nullptr;
    std::unique_ptr<GU_SplineSurface> surface;
    GU_DisplayAttribOffsets offsets;
    int cls = 0;
    int cd = -1;
};

} // namespace

TEST_F(GU_SplineSurfaceTest, SurfaceCacheSamplesTheHullAndItsColours)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        int rows, cols, wrapU, wrapV, onVertices;
        float lod;
    } cases[] = {{3, 4, 0, 0, 0, 2}, {3, 4, 1, 0, 0, 1}, {4, 3, 0, 1, 1, 3}, {2, 5, 1, 1, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " wrap " << c.wrapU << c.wrapV
                                        << " vertices " << c.onVertices);
        ColouredHull h(c.rows, c.cols, c.wrapU, c.wrapV, c.onVertices);
        GU_CacheRequest req;
        req.lod = c.lod;
        req.offsets = &h.offsets;
        ASSERT_EQ(h.surface->buildDisplayCache(req), 0);
        GU_SurfaceCache *cache = h.surface->surfaceCache();
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->getAttribClass(), c.onVertices ? 1 : 0);
        ASSERT_EQ(cache->getCdOffset(), h.cd);
        int nu, nv;
        cache->getSampleCounts(c.wrapU, c.wrapV, &nu, &nv);
        int steps = int(c.lod) + 1;
        EXPECT_EQ(nu, steps * (c.cols - 1 + c.wrapU) + !c.wrapU);
        EXPECT_EQ(nv, steps * (c.rows - 1 + c.wrapV) + !c.wrapV);
        ASSERT_EQ(cache->positions().size(), size_t(nu) * size_t(nv));

        // Positions and colours against a bilinear interpolation of the
        // control grid by scipy.
        std::ostringstream os;
        os.precision(9);
        os << "grid " << c.rows << " " << c.cols << " " << c.wrapU << " " << c.wrapV << " 6\n";
        for (int r = 0; r < c.rows; r++)
            for (int col = 0; col < c.cols; col++) {
                const UT_Vector4 &p = (*h.hull)(unsigned(r), unsigned(col)).getPos();
                const float *f = h.colourOf(r, col);
                os << p.x() << " " << p.y() << " " << p.z() << " " << f[0] << " " << f[1] << " "
                   << f[2] << "\n";
            }
        for (int i = 0; i < nu; i++)
            for (int j = 0; j < nv; j++)
                os << float(i) / float(steps) << " " << float(j) / float(steps) << "\n";
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("grid.txt"), os.str()));
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/cache_attrib_ref.py' '" +
                                         dir.file("grid.txt") + "'",
                                     &out),
                  0);
        std::istringstream is(out);
        for (int k = 0; k < nu * nv; k++) {
            double want[6];
            for (double &w : want)
                is >> w;
            ASSERT_TRUE(is) << "sample " << k;
            const UT_Vector4 &p = cache->positions()[size_t(k)];
            const float *f = cache->getSampleAttributes(k)->floatAt(h.cd);
            const float got[6] = {p.x(), p.y(), p.z(), f[0], f[1], f[2]};
            for (int q = 0; q < 6; q++)
                EXPECT_NEAR(got[q], want[q], 1e-5) << "sample " << k << " value " << q;
        }
    }
}

TEST_F(GU_SplineSurfaceTest, SurfaceCacheFoldsMovesAndReevaluatesEditedVertices)
{
    struct Case {
        int r, c;
    } cases[] = {{0, 0}, {1, 2}, {2, 3}};
    for (int wrapU : {0, 1}) {
        for (const Case &e : cases) {
            SCOPED_TRACE(testing::Message() << "vertex " << e.r << "," << e.c << " wrap " << wrapU);
            ColouredHull h(3, 4, wrapU, 0, 0);
            GU_CacheRequest req;
            req.lod = 2;
            req.offsets = &h.offsets;
            h.surface->buildDisplayCache(req);
            GU_SurfaceCache *cache = h.surface->surfaceCache();
            ASSERT_EQ(cache->getEvaluationCount(), 1);

            // A translation of the whole surface is folded in.
            UT_Vector4 before = cache->positions()[5];
            h.surface->notifyTranslate(GU_CACHE_DISPLAY, UT_Vector3(0, 0, 3));
            EXPECT_EQ(h.surface->getDisplayCache(), nullptr);
            h.surface->buildDisplayCache(req);
            EXPECT_EQ(cache->getEvaluationCount(), 1);
            EXPECT_FLOAT_EQ(cache->positions()[5].z(), before.z() + 3);
            for (unsigned r = 0; r < h.hull->getNumRows(); r++)
                for (unsigned col = 0; col < h.hull->getNumCols(); col++) {
                    UT_Vector4 &p = (*h.hull)(r, col).getPt()->getPos();
                    p.z() += 3;
                }

            // One vertex moves and changes colour: the samples it reaches
            // are evaluated again and match a cache built from scratch.
            GEO_Point *pt = (*h.hull)(unsigned(e.r), unsigned(e.c)).getPt();
            pt->getPos().z() += 2;
            pt->getData().floatAt(h.cd)[1] = 9;
            h.surface->notifyPoint(GU_CACHE_DISPLAY, pt);
            EXPECT_NE(cache->flags() & GU_CACHE_POINTS, 0u);
            h.surface->buildDisplayCache(req);
            EXPECT_EQ(cache->getEvaluationCount(), 2);

            GU_SplineSurface fresh(h.hull);
            fresh.buildDisplayCache(req);
            const GU_SurfaceCache *want = fresh.surfaceCache();
            ASSERT_EQ(want->positions().size(), cache->positions().size());
            for (size_t k = 0; k < want->positions().size(); k++) {
                for (int q = 0; q < 3; q++)
                    ASSERT_FLOAT_EQ(cache->positions()[k][q], want->positions()[k][q])
                        << "sample " << k;
                for (int q = 0; q < 3; q++)
                    ASSERT_FLOAT_EQ(cache->getSampleAttributes(int(k))->floatAt(h.cd)[q],
                                    want->getSampleAttributes(int(k))->floatAt(h.cd)[q])
                        << "sample " << k;
                ASSERT_NEAR(cache->normals()[k].z(), want->normals()[k].z(), 1e-6);
            }
        }
    }
}

// The utility detail makes NURB surfaces, and the cache sees them through
// their bases: breakpoints are knot values and samples the spline's.
TEST_F(GU_SplineSurfaceTest, CacheSeesTheNURBSurfaceThroughItsBases)
{
    auto *m = dynamic_cast<GEO_PrimNURBMesh *>(myDetail.appendPrimitive(GEOPRIMNURBSURF));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->getTypeId(), 0x20u);
    ASSERT_TRUE(GUprimitive(m));
    ASSERT_EQ(GU_SplineSurface::buildGrid(m, 4, 5, GEO_HULL_QUAD, 0, 0, 1), 0);
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 5; c++)
            (*m)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), float(c * r % 3), 1));
    const float uk[] = {0, 0, 0, 0, 2, 4, 4, 4, 4}, vk[] = {0, 0, 0, 0, 3, 3, 3, 3};
    m->setUBasis(new GB_NURBBasis(uk, 9, 4));
    m->setVBasis(new GB_NURBBasis(vk, 8, 4));
    ASSERT_EQ(m->isDegenerate(), 0);
    GU_SplineCacheSurface cs(m);
    int first, last;
    cs.getValidInterval(0, first, last);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 5);
    EXPECT_EQ(cs.getBreakpoint(0, 4), 2.0f);
    UT_Vector4 a, b;
    ASSERT_EQ(cs.evaluate(1.5f, 2.0f, a), 0);
    ASSERT_EQ(m->evaluateSpline(1.5f, 2.0f, b), 0);
    EXPECT_EQ(a.x(), b.x());
    EXPECT_EQ(a.z(), b.z());
    int fu, lu, fv, lv;
    ASSERT_EQ(cs.getVertexSpans(0, 0, fu, lu, fv, lv), 0);
    EXPECT_EQ(fu, 3);
    EXPECT_EQ(lu, 4);
}

// Converting a spline surface anew to its own type duplicates it on new
// points, with the requested connectivity, only higher orders raised, and the
// source's groups when asked; the source stays as it was.
TEST(GU_SplineSurfaceCopyTest, ConvertNewToOwnTypeMakesARaisedCopy)
{
    struct Case {
        const char *name;
        int orderU, orderV, keepGroups;
        int wantU, wantV;
    };
    const Case cases[] = {
        {"raise both, keep groups", 5, 4, 1, 5, 4},
        {"lower orders change nothing", 2, 2, 0, 4, 3},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        GU_Detail d;
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 5, 4, 3, 0, 0, 1, 1, GEO_HULL_QUAD, 1);
        ASSERT_NE(s, nullptr);
        for (unsigned r = 0; r < 4; r++)
            for (unsigned c = 0; c < 5; c++)
                (*s)(r, c).getPt()->setPos(
                    UT_Vector4(float(c), float(r), 0.3f * float(r * c % 3), 1));
        GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("g", 0);
        g->add(s);
        const unsigned points = d.numPoints();
        GU_ConvertParms parms;
        parms.toType = GEOPRIMNURBSURF;
        parms.orderU = t.orderU;
        parms.orderV = t.orderV;
        parms.surfaceType = GEO_HULL_ALTTRI;
        parms.keepGroups = t.keepGroups;
        auto *copy = dynamic_cast<GU_PrimNURBMesh *>(s->convertNew(parms));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, s);
        EXPECT_EQ(d.numPrimitives(), 2u);
        EXPECT_EQ(copy->getUOrder(), t.wantU);
        EXPECT_EQ(copy->getVOrder(), t.wantV);
        EXPECT_EQ(copy->getConnectivity(), GEO_HULL_ALTTRI);
        EXPECT_EQ(g->contains(copy), t.keepGroups != 0);
        // The source keeps its orders, connectivity and points.
        EXPECT_EQ(s->getUOrder(), 4);
        EXPECT_EQ(s->getVOrder(), 3);
        EXPECT_EQ(s->getConnectivity(), GEO_HULL_QUAD);
        EXPECT_GT(d.numPoints(), points);
        EXPECT_NE((*copy)(0, 0).getPt(), (*s)(0, 0).getPt());
        // Order raising keeps the shape: the copy matches the source.
        for (float u : {0.0f, 0.6f, 1.5f})
            for (float v : {0.1f, 1.0f, 2.0f}) {
                UT_Vector4 a, b;
                ASSERT_EQ(s->evaluate(u, v, a, 0, 0), 0);
                ASSERT_EQ(copy->evaluate(u, v, b, 0, 0), 0);
                for (int q = 0; q < 3; q++)
                    EXPECT_NEAR(a[q], b[q], 1e-4f);
            }
    }
}

// Converted to another type, the surface gives way to what it became: a
// delete group in the parameters leaves its deletion to the caller (it
// joins the group and stays), otherwise it goes at once, with its points
// unless the caller collects them in a used-points group (which then holds
// every point of the surface).
TEST(GU_SplineSurfaceCopyTest, ConvertToAnotherTypeReplacesTheSurface)
{
    struct Case {
        const char *name;
        bool deleteGroup, usedPoints;
        bool pointsKept; // the surface's 12 points are still there
    };
    const Case cases[] = {
        {"delete group: the caller deletes", true, true, true},
        {"no group, no used points: surface and points go", false, false, false},
        {"no group, used points: the points stay", false, true, true},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        GU_Detail d;
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 3, 4, 3, 3, 0, 0, 1, 1, GEO_HULL_QUAD, 1);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(d.numPoints(), 12u);
        for (unsigned r = 0; r < 3; r++)
            for (unsigned c = 0; c < 4; c++)
                (*s)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0.25f * float(r), 1));
        std::vector<GEO_Point *> own;
        for (unsigned r = 0; r < 3; r++)
            for (unsigned c = 0; c < 4; c++)
                own.push_back((*s)(r, c).getPt());
        GU_ConvertParms parms;
        parms.toType = GEOPRIMPOLY;
        GB_PrimitiveGroup *del = t.deleteGroup ? parms.getDeletePrimGroup(&d) : nullptr;
        GB_PointGroup *used = t.usedPoints ? d.pointGroups().newGroup("used") : nullptr;
        const unsigned before = d.numPoints();
        GEO_Primitive *made = static_cast<GU_SplineSurface *>(s)->convert(parms, used);
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made, static_cast<GEO_Primitive *>(s));
        EXPECT_EQ(made->getTypeId(), unsigned(GEOPRIMPOLY));
        if (t.deleteGroup) {
            EXPECT_TRUE(del->contains(s));
        }
        if (used) {
            for (GEO_Point *p : own)
                EXPECT_TRUE(used->contains(p));
        }
        // The surface itself is still in the detail only with a delete group.
        bool surfaceLeft = false;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            surfaceLeft |= d.primitive(i) == static_cast<GEO_Primitive *>(s);
        EXPECT_EQ(surfaceLeft, t.deleteGroup);
        // The conversion's new points come after the surface's; those of
        // the surface are deleted or kept as a whole.
        const unsigned added = d.numPoints() - (t.pointsKept ? before : before - 12);
        EXPECT_GT(added, 0u);
        bool firstKept = false;
        for (unsigned i = 0; i < d.numPoints(); i++)
            firstKept |= d.point(i) == own[0];
        EXPECT_EQ(firstKept, t.pointsKept);
    }
}

// A repeated knot makes no span of its own: the cache lays a NURB surface
// out by its distinct breakpoints, in the shaded grid and in the wire
// isoparms alike, and its samples are the surface's (scipy's tensor-product
// B-spline at the same parameters, tests/gu/surface_normal_ref.py; a
// wrapped direction repeats its first order - 1 columns there).
TEST(GU_SplineSurfaceCacheTest, SamplesRunBetweenDistinctBreakpoints)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *what;
        int wrapU, rational, mode;
    };
    const Case cases[] = {
        {"double knot, shaded", 0, 0, 1},
        {"double knot, wire", 0, 0, 0},
        {"double knot, rational, shaded", 0, 1, 1},
        {"double knot, rational, wire", 0, 1, 0},
        {"wrapped in U, shaded", 1, 0, 1},
        {"wrapped in U, wire", 1, 0, 0},
    };
    const int steps = 4, k = 4, rows = 4, cols = 6;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimNURBMesh *s =
            GU_PrimNURBMesh::build(&d, rows, cols, k, k, c.wrapU, 0, !c.wrapU, 1, 0, 1);
        ASSERT_NE(s, nullptr);
        // Open: cubic U knots holding 1 twice (breakpoints 0, 1, 2); wrapped:
        // the built periodic knots.
        if (!c.wrapU) {
            const float uk[] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 2};
            s->setUBasis(new GB_NURBBasis(uk, 10, k, 1));
        }
        for (unsigned r = 0; r < unsigned(rows); r++)
            for (unsigned col = 0; col < unsigned(cols); col++) {
                float w = c.rational ? 1.0f + 0.5f * float((r + 2 * col) % 3) : 1.0f;
                (*s)(r, col).getPt()->setPos(UT_Vector4(
                    float(col), float(r), float(std::sin(0.9 * col) * std::cos(0.6 * r)), w));
            }
        s->checkRational(1);
        ASSERT_EQ(s->isRational(), c.rational);
        const std::vector<float> &uk = s->getUBasis()->knots(), &vk = s->getVBasis()->knots();
        // The distinct valid knot values of each direction and the sample
        // parameters steps to a span.
        auto breaks = [&](const std::vector<float> &kn) {
            std::vector<float> b;
            for (size_t i = size_t(k - 1); i + size_t(k) <= kn.size(); i++)
                if (b.empty() || kn[i] > b.back())
                    b.push_back(kn[i]);
            return b;
        };
        auto samples = [&](const std::vector<float> &b, int wrap) {
            std::vector<float> x;
            for (size_t i = 0; i + 1 < b.size(); i++)
                for (int q = 0; q < steps; q++)
                    x.push_back(b[i] + (b[i + 1] - b[i]) * float(q) / float(steps));
            if (!wrap)
                x.push_back(b.back());
            return x;
        };
        const std::vector<float> bu = breaks(uk), bv = breaks(vk);
        const std::vector<float> us = samples(bu, c.wrapU), vs = samples(bv, 0);
        ASSERT_EQ(bu.size(), c.wrapU ? size_t(cols) + 1 : 3u);
        ASSERT_EQ(bv.size(), 2u);

        GU_CacheRequest req;
        req.lod = float(steps - 1);
        req.mode = c.mode;
        ASSERT_EQ(s->buildDisplayCache(req), 0);
        GU_SurfaceCache *cache = s->surfaceCache();
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->getSpansU(), int(bu.size()) - 1);
        EXPECT_EQ(cache->getSpansV(), 1);

        // The parameters of every sample in the cache's layout: the grid,
        // or the lines along V at each U breakpoint (not the closing one of
        // a wrapped U) and then the lines along U at each V breakpoint.
        std::vector<std::pair<float, float>> at;
        if (c.mode == 1) {
            for (float u : us)
                for (float v : vs)
                    at.emplace_back(u, v);
        } else {
            for (size_t i = 0; i + (c.wrapU ? 1 : 0) < bu.size(); i++)
                for (float v : vs)
                    at.emplace_back(bu[i], v);
            for (float v : bv)
                for (float u : us)
                    at.emplace_back(u, v);
        }
        ASSERT_EQ(cache->positions().size(), at.size());

        // The reference sees a wrapped direction as an open one whose
        // control columns go on with the first k - 1 again.
        const int refCols = c.wrapU ? cols + k - 1 : cols;
        std::ostringstream q;
        q.precision(9);
        q << k << " " << k << " " << rows << " " << refCols << "\n";
        for (float x : uk)
            q << x << " ";
        q << "\n";
        for (float x : vk)
            q << x << " ";
        q << "\n";
        for (unsigned r = 0; r < unsigned(rows); r++)
            for (int col = 0; col < refCols; col++) {
                const UT_Vector4 &p = (*s)(r, unsigned(col % cols)).getPos();
                q << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
            }
        q << at.size() << "\n";
        for (const auto &uv : at)
            q << uv.first << " " << uv.second << "\n";
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("surf.txt"), q.str()));
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/surface_normal_ref.py' '" +
                                         dir.file("surf.txt") + "'",
                                     &out),
                  0);
        std::istringstream is(out);
        for (size_t n = 0; n < at.size(); n++) {
            double want[6];
            for (double &w : want)
                is >> w;
            ASSERT_TRUE(is) << "sample " << n;
            const UT_Vector4 &p = cache->positions()[n];
            for (int axis = 0; axis < 3; axis++)
                EXPECT_NEAR(p[axis], want[axis], 1e-4)
                    << "sample " << n << " at (" << at[n].first << ", " << at[n].second << ")";
        }

        // A moved vertex re-evaluates the spans it shapes (found by their
        // breakpoints) and leaves the cache as a fresh one would be.
        if (c.mode == 1) {
            GEO_Point *pt = (*s)(1, unsigned(cols - 1)).getPt();
            pt->getPos().z() += 1;
            s->notifyPoint(GU_CACHE_DISPLAY, pt);
            ASSERT_EQ(s->buildDisplayCache(req), 0);
            GU_SplineSurface fresh(s);
            fresh.buildDisplayCache(req);
            const GU_SurfaceCache *want = fresh.surfaceCache();
            ASSERT_EQ(want->positions().size(), cache->positions().size());
            for (size_t n = 0; n < want->positions().size(); n++)
                for (int axis = 0; axis < 3; axis++)
                    ASSERT_NEAR(cache->positions()[n][axis], want->positions()[n][axis], 1e-5)
                        << "sample " << n;
        }
    }
}

// Rays against a bilinear NURB patch whose points (r, c) lie at
// (2c, 3r, c): the surface is S(u, v) = (2u, 3v, u) over the unit square
// (rows run along V, columns along U), so dS/du = (2, 0, 1), dS/dv =
// (0, 3, 0) and their cross product (-3, 0, 6), of length sqrt(45). Its box
// spans x 0..2, y 0..3, z 0..1. All references below are worked by hand.
TEST(GU_SplineSurfaceRayTest, QuickBoxAnswerAndAccurateSurfaceHit)
{
    GU_Detail d;
    GU_PrimNURBMesh *m = GU_PrimNURBMesh::build(&d, 2, 2, 2, 2);
    ASSERT_NE(m, nullptr);
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 2; c++)
            (*m)(r, c).getPt()->setPos(UT_Vector4(2.0f * c, 3.0f * r, float(c), 1));
    GU_SplineSurface &surf = *m;
    const UT_Vector3 org(0.5f, 2.25f, 5);

    struct Case {
        const char *what;
        UT_Vector3 dir;
        float tmax;
        int accurate;
        int hit;
        float dist;
        UT_Vector3 pos, nml;
    } cases[] = {
        // The box's top face z = 1: the answer is org + t * dir on it, with
        // the face's normal, not the surface point below.
        {"box, unit direction", UT_Vector3(0, 0, -1), 100, 0, 1, 4, UT_Vector3(0.5f, 2.25f, 1),
         UT_Vector3(0, 0, 1)},
        {"box, direction of length 2", UT_Vector3(0, 0, -2), 100, 0, 1, 2,
         UT_Vector3(0.5f, 2.25f, 1), UT_Vector3(0, 0, 1)},
        {"box beyond the limit", UT_Vector3(0, 0, -1), 3.5f, 0, 0, 0, UT_Vector3(), UT_Vector3()},
        // The surface at x = 0.5 has z = 0.25: u = 0.25, v = 0.75, and the
        // normal is the unnormalised cross product.
        {"accurate", UT_Vector3(0, 0, -1), 100, 1, 1, 4.75f, UT_Vector3(0.5f, 2.25f, 0.25f),
         UT_Vector3(-3, 0, 6)},
        {"accurate as a segment", UT_Vector3(0, 0, -1), 100, 2, 1, 4.75f,
         UT_Vector3(0.5f, 2.25f, 0.25f), UT_Vector3(-3, 0, 6)},
        // The box is reached within 4.5, the surface is not.
        {"accurate beyond the limit", UT_Vector3(0, 0, -1), 4.5f, 1, 0, 0, UT_Vector3(),
         UT_Vector3()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        float dist = -1, u = -1, v = -1;
        UT_Vector3 pos(-9, -9, -9), nml(-9, -9, -9);
        const int hit =
            surf.intersectRay(org, c.dir, c.tmax, 0.001f, &dist, &pos, &nml, c.accurate, &u, &v);
        ASSERT_EQ(hit, c.hit);
        if (!hit)
            continue;
        EXPECT_NEAR(dist, c.dist, 1e-3f);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(pos[i], c.pos[i], 1e-3f) << i;
            EXPECT_NEAR(nml[i], c.nml[i], 1e-3f) << i;
        }
        if (c.accurate) {
            EXPECT_NEAR(u, 0.25f, 1e-3f);
            EXPECT_NEAR(v, 0.75f, 1e-3f);
        }
    }
    // A detail that keeps no caches: the tree made for the query is not
    // kept on the surface (every output may be left out). One that keeps
    // them: the query leaves it cached.
    GU_Detail bare;
    bare.setCacheFlags(0);
    GU_PrimNURBMesh *b = GU_PrimNURBMesh::build(&bare, 2, 2, 2, 2);
    ASSERT_NE(b, nullptr);
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 2; c++)
            (*b)(r, c).getPt()->setPos(UT_Vector4(2.0f * c, 3.0f * r, float(c), 1));
    GU_SplineSurface &bareSurf = *b;
    EXPECT_EQ(bareSurf.intersectRay(org, UT_Vector3(0, 0, -1), 100, 0.001f, nullptr, nullptr,
                                    nullptr, 1),
              1);
    EXPECT_EQ(bareSurf.getRayCache(), nullptr);
    EXPECT_EQ(bare.cacheFlags() & GU_FLAG_HAS_CACHES, 0u);
    GU_RayInfo info;
    info.init(100, 0, GU_FIND_NEAREST, 0.001f);
    EXPECT_GT(surf.rayQuery(org, UT_Vector3(0, 0, -1), info), 0);
    EXPECT_NEAR(info.myT, 4.75f, 1e-3f);
    EXPECT_NE(surf.getRayCache(), nullptr);
    EXPECT_NE(d.cacheFlags() & GU_FLAG_HAS_CACHES, 0u);
}
