#include "gu/GU_PrimSplineSurface.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "gu/GU_DisplayCache.h"
#include "gu/GU_PrimMesh.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

int thePolls = 0;
int theStopAt = 0;
void
countPolls(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && ++thePolls == theStopAt)
        me->interrupt(0);
}

// A hull standing in for a spline surface: the interface works on the
// grid, which a mesh has too.
class GU_SplineSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        myHull = static_cast<GEO_Hull *>(myDetail.appendPrimitive(GEOPRIMMESH));
        mySurface.reset(new GU_SplineSurface(myHull));
        thePolls = 0;
        theStopAt = 0;
    }
    void TearDown() override
    {
        UT_Interrupt *intr = UTgetInterrupt();
        intr->setCallback(nullptr);
        intr->setEnabled(0, 0);
    }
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

TEST_F(GU_SplineSurfaceTest, InterruptedGridLeavesNoCollapsedSurface)
{
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(countPolls);
    theStopAt = 2;   // the poll at vertex 256
    EXPECT_EQ(GU_SplineSurface::buildGrid(myHull, 20, 20, GEO_HULL_QUAD, 0, 0, 1), -1);
    EXPECT_EQ(thePolls, 2);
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

TEST_F(GU_SplineSurfaceTest, CachesFollowTheirNotices)
{
    ASSERT_EQ(GU_SplineSurface::buildGrid(myHull, 2, 2, GEO_HULL_QUAD, 0, 0, 1), 0);
    layFlat();
    // Without caches every notice is harmless.
    mySurface->notify(GU_CACHE_ALL);
    EXPECT_EQ(mySurface->getDisplayCache(), nullptr);

    GU_CacheRequest req;
    myDetail.setCacheFlags(0);
    EXPECT_EQ(mySurface->buildDisplayCache(req), 1);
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
    int mustDelete = -1;
    EXPECT_EQ(mySurface->getRayIntersector(&mustDelete), nullptr);
    EXPECT_EQ(mustDelete, 0);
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
