// Trim profiles of surfaces drawn by the surface cache: circles in the
// profiles cut holes or keep islands, and a trimmed surface read from a
// file is drawn less its hole.
#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimRegion.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/cache/GU_SurfaceCache.h"
#include "tests/geo/GdTestDetail.h"
#include "tests/gu/GU_TestSurfaces.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The nine-point rational quadratic circle, counter-clockwise (or
// clockwise) from its rightmost point.
GD_PrimNURBCurve *guTrimCircle(GD_Detail &d, float cu, float cv, float r, int clockwise)
{
    GD_PrimNURBCurve *c = GD_PrimNURBCurve::build(&d, 9, 3, 0, 1, 1);
    c->getBasis()->knots() = {0, 0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1, 1, 1};
    const float s = float(M_SQRT1_2);
    const float pts[9][3] = {{1, 0, 1}, {1, 1, s},  {0, 1, 1},  {-1, 1, s}, {-1, 0, 1},
                             {-1, -1, s}, {0, -1, 1}, {1, -1, s}, {1, 0, 1}};
    for (unsigned i = 0; i < 9; i++) {
        float y = clockwise ? -pts[i][1] : pts[i][1];
        c->getPoint(i)->setPos(UT_Vector3(cu + r * pts[i][0], cv + r * y, pts[i][2]));
    }
    c->setRational(1);
    return c;
}

double guDrawnArea(GU_SurfaceCache &cache)
{
    double a = 0;
    GU_TrimStrips *s = cache.getTrimStrips();
    if (!s)
        return 0;
    auto tri = [&](int i, int j, int k) {
        const UT_Vector4 *p = cache.getSample(i), *q = cache.getSample(j), *w = cache.getSample(k);
        a += 0.5 * std::fabs(double(q->x() - p->x()) * (w->y() - p->y()) -
                             double(w->x() - p->x()) * (q->y() - p->y()));
    };
    s->reset();
    int i, j, k;
    while (s->nextTriangle(&i, &j, &k))
        tri(i, j, k);
    while (s->nextStrip()) {
        std::vector<int> pts;
        int pa, pb;
        while (s->nextStripPair(&pa, &pb)) {
            pts.push_back(pa);
            pts.push_back(pb);
        }
        for (size_t m = 0; m + 3 < pts.size(); m += 2) {
            tri(pts[m], pts[m + 1], pts[m + 2]);
            tri(pts[m + 1], pts[m + 3], pts[m + 2]);
        }
    }
    return a;
}

} // namespace

TEST(GU_TrimProfilesTest, CircleInTheProfilesCutsTheSurface)
{
    // A hole: the domain outline as one region and a circle named so that
    // its loop runs clockwise. An island: a circle alone, named so that its
    // loop runs counter-clockwise, whichever way the curve was drawn.
    struct Case {
        const char *name;
        int domainRegion, drawnClockwise;
        double area;
    } cases[] = {
        {"hole", 1, 0, 1 - M_PI / 16},
        {"island drawn counter-clockwise", 0, 0, M_PI / 16},
        {"island drawn clockwise", 0, 1, M_PI / 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        if (c.domainRegion)
            d.addDomainRegion(0, 0);
        GD_PrimNURBCurve *circle = guTrimCircle(d, 0.5f, 0.5f, 0.25f, c.drawnClockwise);
        // Named (t1, t0) it runs backwards.
        int backwards = c.domainRegion ? !c.drawnClockwise : c.drawnClockwise;
        d.newTrimRegion(0)->appendCurve(circle, backwards ? 1.0f : 0.0f, backwards ? 0.0f : 1.0f);
        float box[4];
        d.getDomainBox(box);
        GD_TrimLoop *loops = d.getTrimLoops(box, 1e-4f);
        ASSERT_TRUE(loops);
        GU_TestLoopTree tree(loops->buildTreeIf(0, 0), GDdeleteLoopTree);
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->isInsideTree(0.5f, 0.5f, 0), c.domainRegion ? 0 : 1);
        EXPECT_EQ(tree->isInsideTree(0.05f, 0.05f, 0), c.domainRegion ? 1 : 0);
        for (int spans : {1, 4}) {
            GU_TestFlatPatch patch(spans);
            patch.myLoops = tree.get();
            GU_SurfaceCache cache;
            GU_DisplayCacheParms p;
            p.lod = 1;
            p.mode = 1;
            EXPECT_EQ(cache.update(patch, p), 0);
            EXPECT_NEAR(guDrawnArea(cache), c.area, 0.005 * c.area);
        }
    }
}

TEST(GU_TrimProfilesTest, SurfaceReadFromAFileIsTrimmedByItsProfiles)
{
    // tests/geo/data/nurbs_trimmed.*: a NURB surface over u 0 .. 1, v 0 .. 2
    // whose profile section keeps the unit square minus a circle of radius
    // 0.25 about (0.5, 0.5), in the text and both binary forms. The control
    // points are evenly spaced over x, y 0 .. 3, so x = 3u and y = 1.5v: a
    // drawn area in x, y is 4.5 times the kept area of the domain.
    for (const char *name : {"nurbs_trimmed.kvg", "nurbs_trimmed.bgeo", "nurbs_trimmed.bkvg"}) {
        SCOPED_TRACE(name);
        std::string bytes;
        ASSERT_TRUE(kvtest::readFile(kvtest::sourceDir() + "/tests/geo/data/" + name, bytes));
        GU_Detail gdp;
        std::istringstream is(bytes);
        ASSERT_EQ(gdp.load(is), 0);
        ASSERT_EQ(gdp.numPrimitives(), 1u);
        auto *m = dynamic_cast<GEO_PrimNURBMesh *>(gdp.primitive(0));
        ASSERT_TRUE(m);
        ASSERT_TRUE(m->hasProfiles());
        GU_SplineCacheSurface view(m);
        const GD_TrimLoop *tree = view.getTrimLoops(nullptr);
        ASSERT_TRUE(tree);
        const double kept = 1 - M_PI / 16;
        EXPECT_NEAR(gdTreeArea(tree), kept, 1e-3);
        EXPECT_EQ(tree->isInsideTree(0.5f, 0.5f, 0), 0);
        EXPECT_EQ(tree->isInsideTree(0.1f, 0.1f, 0), 1);
        EXPECT_EQ(tree->isInsideTree(0.5f, 1.5f, 0), 0);
        // The cache draws the trimmed surface: strips and triangles cover
        // the kept part of the domain.
        GU_SurfaceCache cache;
        GU_DisplayCacheParms p;
        p.lod = 1;
        p.mode = 1;
        EXPECT_EQ(cache.update(view, p), 0);
        ASSERT_NE(cache.getTrimCache(), nullptr);
        EXPECT_EQ(cache.getTrimCache()->coverage, -1);
        ASSERT_TRUE(cache.getTrimStrips());
        EXPECT_GT(cache.getTrimStrips()->getTriangleCount(), 0);
        EXPECT_NEAR(guDrawnArea(cache) / 4.5, kept, 0.005 * kept);
    }
}
