#include "geo/GB_Basis.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"
#include "tests/gu/GU_CurveFitSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A 2 x 2 mesh over the unit square at z = 0 (it keeps the default clip).
GEO_Primitive *unitMesh(GU_Detail &d)
{
    auto *m = static_cast<GEO_PrimMesh *>(d.appendPrimitive(GEOPRIMMESH));
    m->setSize(2, 2);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(c), float(r), 0, 1));
            (*m)(unsigned(r), unsigned(c)).setPt(p);
        }
    return m;
}

// A cubic NURB surface of 4 x 4 evenly spaced control vertices at
// (column, row, 0), knots 0 0 0 0 1 1 1 1: the flat square [0, 3]^2 with
// x = 3u and y = 3v, so the (u, v) under a point is worked by hand.
struct FlatCubic {
    GU_Detail detail;
    GEO_PrimNURBMesh *mesh = nullptr;
    GU_Primitive *gu = nullptr;

    FlatCubic()
    {
        mesh = dynamic_cast<GEO_PrimNURBMesh *>(detail.appendPrimitive(GEOPRIMNURBSURF));
        if (!mesh || GU_SplineSurface::buildGrid(mesh, 4, 4, GEO_HULL_QUAD, 0, 0, 1) < 0) {
            mesh = nullptr;
            return;
        }
        for (unsigned r = 0; r < 4; r++)
            for (unsigned c = 0; c < 4; c++)
                (*mesh)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
        const float knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
        mesh->setUBasis(new GB_NURBBasis(knots, 8, 4));
        mesh->setVBasis(new GB_NURBBasis(knots, 8, 4));
        gu = GUprimitive(mesh);
    }
};

// An open (closed) polygon of GU_Detail d through the points.
GEO_Face *polyThrough(GU_Detail &d, const std::vector<UT_Vector3> &pts, bool closed = false)
{
    GEO_PrimPoly *poly = GU_PrimPoly::build(&d, int(pts.size()), closed ? 0 : 1, 1);
    for (unsigned i = 0; i < pts.size(); i++)
        poly->getVertex(i).getPt()->setPos(UT_Vector4(pts[i], 1.0f));
    return poly;
}

} // namespace

TEST(GU_PrimitiveTest, DefaultClipKeepsOrRemovesWholeByBoxCorners)
{
    struct Case {
        const char *what;
        UT_Vector3 n;
        float d;
        int normalize;
        bool kept;
        UT_Vector3 nAfter;
    } cases[] = {
        {"plane through a corner keeps", {1, 0, 0}, 0.0f, 0, true, {1, 0, 0}},
        {"plane cutting the box removes", {1, 0, 0}, -0.5f, 0, false, {1, 0, 0}},
        {"all above keeps", {0, 1, 0}, 0.25f, 0, true, {0, 1, 0}},
        {"zero normal, negative distance removes", {0, 0, 0}, -1.0f, 1, false, {0, 0, 0}},
        {"zero normal, zero distance keeps", {0, 0, 0}, 0.0f, 1, true, {0, 0, 0}},
        {"normalised in place before the test", {-2, 0, 0}, 1.5f, 1, true, {-1, 0, 0}},
        {"not normalised without the flag", {-2, 0, 0}, 1.5f, 0, false, {-2, 0, 0}},
        {"unit normal left as it is", {0, 0, 1}, 0.0f, 1, true, {0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_Primitive *m = unitMesh(d);
        UT_Vector3 n = c.n;
        GUprimitive(m)->clip(n, c.d, c.normalize, m, nullptr);
        EXPECT_EQ(d.numPrimitives(), c.kept ? 1u : 0u);
        // The points only the mesh used go with it.
        EXPECT_EQ(d.numPoints(), c.kept ? 4u : 0u);
        EXPECT_EQ(n, c.nAfter);
    }
}

TEST(GU_PrimitiveTest, DefaultClipQueuesIntoTheDeleteGroup)
{
    GU_Detail d;
    GEO_Primitive *m = unitMesh(d);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("gone", 0);
    UT_Vector3 n(1, 0, 0);
    GUprimitive(m)->clip(n, -0.5f, 0, m, g);
    EXPECT_EQ(d.numPrimitives(), 1u);
    EXPECT_TRUE(g->contains(m));
}

TEST(GU_PrimitiveTest, DefaultQueriesAnswerWithoutTrees)
{
    EXPECT_EQ(GUprimitive(nullptr), nullptr);
    GU_Detail d;
    GU_Primitive *a = GUprimitive(unitMesh(d));
    EXPECT_EQ(a->getPrimitive(), d.primitive(0));
    GU_Primitive *b = GUprimitive(unitMesh(d));
    float dist = 7;
    EXPECT_EQ(a->minimumDistance(a, 1.0f, &dist), 1);
    EXPECT_EQ(dist, 0.0f);
    float u = 5, v = 6;
    // A point query that finds nothing leaves the caller's values alone.
    dist = 7;
    EXPECT_EQ(a->minimumDistanceToPoint(UT_Vector3(0, 0, 5), 1.0f, &dist, &u, &v), 0);
    EXPECT_EQ(dist, 7.0f);
    EXPECT_EQ(u, 5.0f);
    EXPECT_EQ(v, 6.0f);
    std::vector<UT_Vector4> h1, h2;
    EXPECT_EQ(a->intersect(*b, h1, h2, 0.01f), -1);
    GU_CacheRequest req;
    EXPECT_EQ(a->buildDisplayCache(req), 0);
    EXPECT_EQ(a->getDisplayCache(), nullptr);
    EXPECT_EQ(a->getRayCache(), nullptr);
}

TEST(GU_PrimitiveTest, MinimumDistanceRefinesEveryPiecePairWhenAsked)
{
    // Cubic NURB curves, the first of two spans and the second of one,
    // whose closest pair the polished search alone misses by 6e-4 to 1.4e-3.
    // With refinement asked for, every pair of pieces reached is minimised
    // and the distance is scipy's (a grid search polished by L-BFGS-B).
    struct Case {
        float a[5][3], b[4][3];
        double distance;
    } cases[] = {
        {{{-1.76186943f, -1.28032994f, -0.68380177f}, {-0.30813396f, -1.0195626f, 0.468201876f},
          {-0.378929496f, 0.530129433f, 1.8736527f}, {0.396670103f, -1.35986614f, 1.61649132f},
          {1.59830308f, -1.11345446f, -0.80794704f}},
         {{1.71381402f, -1.34009314f, 1.81038976f}, {-1.46054149f, 1.34635711f, 4.11144018f},
          {1.72448468f, 1.84557486f, 2.65459585f}, {-1.82732022f, -0.821710825f, 3.12082148f}},
         1.1874099},
        {{{-0.58922708f, 1.00986099f, 0.420355558f}, {-0.526571274f, -0.503369451f, -1.11980724f},
          {1.28939033f, 1.0892756f, 1.61971402f}, {-0.702510715f, -1.44984913f, -1.0601722f},
          {-0.512219191f, -1.71833897f, -1.00527251f}},
         {{-0.00421965122f, -1.13303208f, 4.31206608f}, {-1.10544491f, 0.474718332f, 3.25392699f},
          {0.738640308f, 0.299697876f, 2.01074791f}, {1.39470387f, -1.85120499f, 4.74409866f}},
         2.8362704},
        {{{-1.06641173f, -1.49133623f, 1.10838556f}, {-0.2902385f, -0.181839466f, 1.84012532f},
          {1.601264f, 0.139964104f, 0.70157218f}, {1.3118093f, -0.255599976f, -0.1722399f},
          {0.948714972f, -0.284279346f, 0.788670301f}},
         {{0.0910265446f, -1.67577457f, 4.02824831f}, {-1.68324459f, -1.68124604f, 2.83567643f},
          {1.42239499f, 1.13358521f, 3.03732204f}, {1.60551524f, 0.12446785f, 2.34168768f}},
         1.5399427},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.distance);
        GU_Detail d;
        std::vector<UT_Vector4> pa, pb;
        for (const auto &p : c.a)
            pa.emplace_back(p[0], p[1], p[2], 1.0f);
        for (const auto &p : c.b)
            pb.emplace_back(p[0], p[1], p[2], 1.0f);
        GU_PrimNURBCurve *a = gufit::makeCurve(d, pa, {0, 0, 0, 0, 1, 2, 2, 2, 2}, 4);
        GU_PrimNURBCurve *b = gufit::makeCurve(d, pb, {0, 0, 0, 0, 1, 1, 1, 1}, 4);
        float dist = -1, u = -1, v = -1;
        ASSERT_EQ(GUprimitive(a)->minimumDistance(GUprimitive(b), 100, &dist, &u, nullptr, &v,
                                                  nullptr, 1),
                  1);
        EXPECT_NEAR(dist, c.distance, 2e-5);
        // The parameters are those of the pair found.
        EXPECT_NEAR(gufit::dist3(gufit::eval(*a, u), gufit::eval(*b, v)), dist, 1e-4);
    }
}

// Polygons measure distances along their edges, open polylines included:
// their face tree holds no leaf that measures distance (an open polyline
// none at all), so both distance queries use the polygon's tree of edge
// runs. Distances worked by hand. Asking the ray query for both, as a
// plain reading would, gives polygons and open polylines no distance.
TEST(GU_PrimitiveTest, PolygonDistancesRunAlongTheirEdges)
{
    auto poly = [](GU_Detail &d, std::vector<UT_Vector3> pts, int closed) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(pts.size()), !closed, 1);
        for (size_t i = 0; i < pts.size(); i++)
            p->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1));
        return GUprimitive(p);
    };
    struct Case {
        const char *what;
        std::vector<UT_Vector3> b;
        int closed;
        float dist;
    } cases[] = {
        {"open segment across", {{1, -1, 1}, {1, 1, 1}}, 0, 1.0f},
        {"closed triangle beside", {{1, 1, 0.5f}, {3, 1, 0.5f}, {2, 3, 0.5f}}, 1, std::sqrt(1.25f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_Primitive *a = poly(d, {{0, 0, 0}, {2, 0, 0}}, 0);
        GU_Primitive *b = poly(d, c.b, c.closed);
        float dist = -1;
        ASSERT_EQ(a->minimumDistance(b, 10, &dist), 1);
        EXPECT_NEAR(dist, c.dist, 1e-5f);
        dist = -1;
        ASSERT_EQ(b->minimumDistance(a, 10, &dist), 1);
        EXPECT_NEAR(dist, c.dist, 1e-5f);
        dist = -1;
        ASSERT_NE(a->minimumDistanceToPoint(UT_Vector3(1, 0, 3), 10, &dist), 0);
        EXPECT_NEAR(dist, 3.0f, 1e-5f);
    }
}

// The pair query's record starts with the limit and zero parameters and is
// copied out whatever the search found: a pair search that finds nothing
// reports the limit as the distance and zero parameters, while the point
// query writes only what it found.
TEST(GU_PrimitiveTest, PairSearchReportsTheLimitWhenNothingIsNear)
{
    GU_Detail d;
    auto line = [&d](float y) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 2, 1, 1);
        p->getVertex(0).getPt()->setPos(UT_Vector4(0, y, 0, 1));
        p->getVertex(1).getPt()->setPos(UT_Vector4(2, y, 0, 1));
        return GUprimitive(p);
    };
    GU_Primitive *a = line(0), *b = line(5);
    struct Case {
        const char *what;
        float maxDist;
        int found;
        float dist;
    } cases[] = {
        {"beyond the limit", 2.0f, 0, 2.0f},
        {"within the limit", 10.0f, 1, 5.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        float dist = -1, u = 7, v = 7, ou = 7, ov = 7;
        EXPECT_EQ(a->minimumDistance(b, c.maxDist, &dist, &u, &v, &ou, &ov), c.found);
        EXPECT_NEAR(dist, c.dist, 1e-5f);
        if (!c.found) {
            EXPECT_EQ(u, 0.0f);
            EXPECT_EQ(v, 0.0f);
            EXPECT_EQ(ou, 0.0f);
            EXPECT_EQ(ov, 0.0f);
        }
    }
}

// The two hit queries of the face casting, on the flat square x = 3u,
// y = 3v: the closest point lies straight below, a ray meets the plane
// where the line does, also when it has to be sent backwards.
TEST(GU_PrimitiveTest, HitQueriesFindTheSurfaceParametersUnderAPoint)
{
    FlatCubic s;
    ASSERT_NE(s.gu, nullptr);
    const float k = float(1 / std::sqrt(3.0));
    const UT_Vector3 down(0, 0, -1), up(0, 0, 1), slant(k, k, -k), along(1, 0, 0);
    struct Case {
        const char *what;
        bool closest;
        UT_Vector3 p;
        const UT_Vector3 *dir;
        int found;
        float u, v;
    } cases[] = {
        {"closest above", true, {1.5f, 0.6f, 2}, nullptr, 1, 0.5f, 0.2f},
        {"closest below, direction ignored", true, {0.3f, 2.7f, -1}, &along, 1, 0.1f, 0.9f},
        {"ray straight down", false, {1.5f, 0.6f, 2}, &down, 1, 0.5f, 0.2f},
        {"ray pointing away is sent back", false, {1.5f, 0.6f, 2}, &up, 1, 0.5f, 0.2f},
        {"slanted ray meets the plane off the foot", false, {0.3f, 0.3f, 1.2f}, &slant, 1, 0.5f,
         0.5f},
        {"slanted ray from below, sent back", false, {2.4f, 2.4f, -0.3f}, &slant, 1, 0.7f, 0.7f},
        {"ray parallel to the surface", false, {1.5f, 1.5f, 2}, &along, 0, 0, 0},
        {"ray beside the square", false, {4, 1.5f, 2}, &down, 0, 0, 0},
        {"ray without a direction", false, {1.5f, 1.5f, 2}, nullptr, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        float u = -7, v = -7;
        const int found = c.closest ? s.gu->hitClosest(c.p, u, v, c.dir)
                                    : s.gu->hitAlong(c.p, u, v, c.dir);
        EXPECT_EQ(found != 0, c.found != 0);
        if (!c.found)
            continue;
        EXPECT_NEAR(u, c.u, 1e-3);
        EXPECT_NEAR(v, c.v, 1e-3);
    }
}

// Casting faces onto the flat square (x = 3u, y = 3v), every value worked
// by hand. A 3-vertex rest polygon at x 0.3, 0.9, 2.7 (y 1.5, z 1) with a
// 3-vertex deform polygon pairs span by span: divs 5 gives 5 / 3 = 1
// division a span, so two steps a span, the samples at x 0.3, 0.6, 0.9,
// 1.8, 2.7. Even parameters over the whole range (divs + 1 of them) are
// taken when the vertex counts differ or no displacements are asked for.
TEST(GU_PrimitiveTest, ProjectFaceSamplesSpanBySpanOrByEvenParameters)
{
    FlatCubic s;
    ASSERT_NE(s.gu, nullptr);
    GU_Detail faces;
    GEO_Face *rest = polyThrough(faces, {{0.3f, 1.5f, 1}, {0.9f, 1.5f, 1}, {2.7f, 1.5f, 1}});
    GEO_Face *deform3 = polyThrough(faces, {{0.3f, 1.5f, 2}, {0.9f, 1.5f, 3}, {2.7f, 1.5f, 2}});
    GEO_Face *deform2 = polyThrough(faces, {{0.3f, 1.5f, 3}, {2.7f, 1.5f, 5}});
    const UT_Vector3 down(0, 0, -1);
    std::vector<UT_Vector4> *none = nullptr;
    struct Case {
        const char *what;
        bool along;
        GEO_Face *deform;
        bool withDisp;
        std::vector<float> u;  // v is 0.5 throughout
        std::vector<float> dx, dz; // displacement x and z (y and w are 0)
    } cases[] = {
        {"equal counts, closest", false, deform3, true, {0.1f, 0.2f, 0.3f, 0.6f, 0.9f},
         {0, 0, 0, 0, 0}, {1, 1.5f, 2, 1.5f, 1}},
        {"equal counts, along", true, deform3, true, {0.1f, 0.2f, 0.3f, 0.6f, 0.9f},
         {0, 0, 0, 0, 0}, {1, 1.5f, 2, 1.5f, 1}},
        // Unit parameters 0, 0.2 .. 1 of a polygon of two spans: x 0.3,
        // 0.54, 0.78, 1.26, 1.98, 2.7; on the deform line x 0.3, 0.78,
        // 1.26, 1.74, 2.22, 2.7 while z rises 3 to 5.
        {"other counts", false, deform2, true, {0.1f, 0.18f, 0.26f, 0.42f, 0.66f, 0.9f},
         {0, 0.24f, 0.48f, 0.48f, 0.24f, 0}, {2, 2.4f, 2.8f, 3.2f, 3.6f, 4}},
        {"no displacements asked", false, deform3, false,
         {0.1f, 0.18f, 0.26f, 0.42f, 0.66f, 0.9f}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<UT_Vector3> uv(3, UT_Vector3(9, 9, 9));
        std::vector<UT_Vector4> disp(2, UT_Vector4(9, 9, 9, 9));
        std::vector<UT_Vector4> *dispOut = c.withDisp ? &disp : none;
        const int n = c.along ? s.gu->projectFaceAlong(rest, 5, down, uv, c.deform, dispOut)
                              : s.gu->projectFaceClosest(rest, 5, uv, c.deform, dispOut);
        ASSERT_EQ(n, int(c.u.size()));
        ASSERT_EQ(uv.size(), c.u.size());
        for (size_t i = 0; i < c.u.size(); i++) {
            EXPECT_NEAR(uv[i].x(), c.u[i], 1e-3) << i;
            EXPECT_NEAR(uv[i].y(), 0.5f, 1e-3) << i;
            EXPECT_EQ(uv[i].z(), 0.0f) << i;
        }
        if (!c.withDisp) {
            EXPECT_EQ(disp.size(), 2u);
            continue;
        }
        ASSERT_EQ(disp.size(), c.dz.size());
        for (size_t i = 0; i < c.dz.size(); i++) {
            EXPECT_NEAR(disp[i].x(), c.dx[i], 1e-5) << i;
            EXPECT_NEAR(disp[i].y(), 0, 1e-5) << i;
            EXPECT_NEAR(disp[i].z(), c.dz[i], 1e-5) << i;
            EXPECT_EQ(disp[i].w(), 0.0f) << i;
        }
    }
}

// Samples that miss the surface are dropped and the kept ones keep their
// own displacements; a closed face pairs span by span into a closed chain;
// nothing is cast onto a primitive that is not a spline surface or with no
// divisions. The spline surface's class brings the casting in beside its
// own projection of faces as trim profiles.
TEST(GU_PrimitiveTest, ProjectFaceDropsMissesAndClosesClosedFaces)
{
    FlatCubic s;
    ASSERT_NE(s.gu, nullptr);
    auto *gs = dynamic_cast<GU_SplineSurface *>(s.gu);
    ASSERT_NE(gs, nullptr);
    GU_Detail faces;
    const UT_Vector3 down(0, 0, -1);
    std::vector<UT_Vector3> uv;
    std::vector<UT_Vector4> disp;

    // x -1.2, -0.3, 0.6, 1.5, 2.4: the first two rays pass beside the
    // square. The deform line of three vertices rises z 0 to 4 over the
    // same x.
    GEO_Face *rest = polyThrough(faces, {{-1.2f, 1.5f, 1}, {2.4f, 1.5f, 1}});
    GEO_Face *deform = polyThrough(faces, {{-1.2f, 1.5f, 0}, {0.6f, 1.5f, 2}, {2.4f, 1.5f, 4}});
    ASSERT_EQ(gs->projectFace(&GU_Primitive::hitAlong, rest, 4, &down, uv, deform, &disp), 3);
    const float u[] = {0.2f, 0.5f, 0.8f}, dz[] = {1, 2, 3};
    ASSERT_EQ(disp.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_NEAR(uv[i].x(), u[i], 1e-3) << i;
        EXPECT_NEAR(uv[i].y(), 0.5f, 1e-3) << i;
        EXPECT_NEAR(disp[i].z(), dz[i], 1e-5) << i;
    }

    // A closed square of four spans, one division a span (divs 4): eight
    // samples, the first again at the end; the deform square lies 1 higher.
    GEO_Face *loop = polyThrough(
        faces, {{0.3f, 0.3f, 1}, {2.7f, 0.3f, 1}, {2.7f, 2.7f, 1}, {0.3f, 2.7f, 1}}, true);
    GEO_Face *raised = polyThrough(
        faces, {{0.3f, 0.3f, 2}, {2.7f, 0.3f, 2}, {2.7f, 2.7f, 2}, {0.3f, 2.7f, 2}}, true);
    ASSERT_EQ(s.gu->projectFaceClosest(loop, 4, uv, raised, &disp), 9);
    const float ring[9][2] = {{0.1f, 0.1f}, {0.5f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.5f}, {0.9f, 0.9f},
                              {0.5f, 0.9f}, {0.1f, 0.9f}, {0.1f, 0.5f}, {0.1f, 0.1f}};
    ASSERT_EQ(disp.size(), 9u);
    for (size_t i = 0; i < 9; i++) {
        EXPECT_NEAR(uv[i].x(), ring[i][0], 1e-3) << i;
        EXPECT_NEAR(uv[i].y(), ring[i][1], 1e-3) << i;
        EXPECT_NEAR(disp[i].z(), 1, 1e-5) << i;
    }

    EXPECT_EQ(s.gu->projectFaceClosest(loop, 0, uv, raised, &disp), 0);
    EXPECT_TRUE(uv.empty());
    EXPECT_TRUE(disp.empty());
    GU_Detail flat;
    GU_Primitive *mesh = GUprimitive(unitMesh(flat));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->projectFaceClosest(rest, 4, uv, deform, &disp), 0);
}

// The surface extensions answer through the spline surface interface a
// primitive hands out, for both surface kinds: the flat cubic square
// [0, 3]^2 (x = 3u, y = 3v) re-based to the other kind, and its piece
// between u (v) 0.25 and 0.75, whose first and last control lines lie on
// the square's lines x (y) = 0.75 and 2.25 since both kinds interpolate
// their ends (worked by hand).
TEST(GU_PrimitiveTest, SplineSurfaceExtensionsAnswerThroughTheInterface)
{
    FlatCubic nurb;
    ASSERT_NE(nurb.mesh, nullptr);
    GU_Detail bezDetail;
    GU_PrimBezierMesh *bez = GU_PrimBezierMesh::build(&bezDetail, 4, 4, 4, 4);
    ASSERT_NE(bez, nullptr);
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++)
            (*bez)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));

    struct Case {
        const char *name;
        GEO_Primitive *prim;
        unsigned type, other;
    } cases[] = {
        {"nurb", nurb.mesh, GEOPRIMNURBSURF, GEOPRIMBEZSURF},
        {"bezier", bez, GEOPRIMBEZSURF, GEOPRIMNURBSURF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *s = dynamic_cast<GU_SplineSurface *>(GUprimitive(c.prim));
        ASSERT_NE(s, nullptr);
        GEO_Primitive *rebased = s->convertBasis(c.other, 4, 4, 0, 0, 1, 1);
        ASSERT_NE(rebased, nullptr);
        EXPECT_EQ(rebased->getTypeId(), c.other);

        for (int alongU = 1; alongU >= 0; alongU--) {
            SCOPED_TRACE(alongU ? "u" : "v");
            int k0 = -1, k1 = -1;
            GU_SplineSurface *piece = alongU ? s->cutU(0.25f, 0.75f, &k0, &k1, 1)
                                             : s->cutV(0.25f, 0.75f, &k0, &k1, 1);
            ASSERT_NE(piece, nullptr);
            auto *hull = dynamic_cast<GEO_Hull *>(piece->getPrimitive());
            ASSERT_NE(hull, nullptr);
            EXPECT_EQ(hull->getTypeId(), c.type);
            const unsigned rows = hull->getNumRows(), cols = hull->getNumCols();
            for (unsigned i = 0; i < (alongU ? rows : cols); i++) {
                const unsigned last = (alongU ? cols : rows) - 1;
                const GEO_Vertex &first = alongU ? (*hull)(i, 0) : (*hull)(0, i);
                const GEO_Vertex &end = alongU ? (*hull)(i, last) : (*hull)(last, i);
                const int axis = alongU ? 0 : 1;
                EXPECT_NEAR(first.getPt()->getPos()(axis), 0.75f, 1e-5f) << i;
                EXPECT_NEAR(end.getPt()->getPos()(axis), 2.25f, 1e-5f) << i;
            }
        }
    }
}
