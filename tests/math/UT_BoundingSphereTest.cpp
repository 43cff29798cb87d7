#include "math/UT_BoundingSphere.h"

#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

void expectVec(const UT_Vector3 &v, float x, float y, float z,
               float tol = 1e-6f)
{
    EXPECT_NEAR(v.x(), x, tol);
    EXPECT_NEAR(v.y(), y, tol);
    EXPECT_NEAR(v.z(), z, tol);
}

double dist(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return std::sqrt((a - b).length2());
}

// Every point within the sphere (up to float rounding), and the radius no
// smaller than half the largest distance between two points.
void expectEncloses(const UT_BoundingSphere &s,
                    const std::vector<UT_Vector3> &pts)
{
    ASSERT_GE(s.radius, 0);
    EXPECT_NEAR(s.radius2, double(s.radius) * s.radius,
                1e-5 * (1 + s.radius2));
    double diam = 0;
    for (size_t i = 0; i < pts.size(); i++)
    {
        EXPECT_LE(dist(pts[i], s.center), s.radius * (1 + 1e-5) + 1e-6) << i;
        for (size_t j = i + 1; j < pts.size() && j < i + 50; j++)
            diam = std::max(diam, dist(pts[i], pts[j]));
    }
    EXPECT_GE(s.radius * (1 + 1e-6), diam / 2);
}

std::vector<UT_Vector3> randomCloud(unsigned seed, int n)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0, 1);
    std::uniform_real_distribution<float> u(-10, 10);
    UT_Vector3 off(u(rng), u(rng), u(rng));
    std::vector<UT_Vector3> pts;
    for (int i = 0; i < n; i++)
        pts.push_back(UT_Vector3(g(rng) * 3, g(rng), g(rng) * 0.5f) + off);
    return pts;
}

} // namespace

TEST(UT_BoundingSphereTest, GrowIncrementalGrowth)
{
    UT_BoundingSphere s;
    EXPECT_EQ(s.radius, -1);
    EXPECT_EQ(s.radius2, -1);
    EXPECT_EQ(s.isInside(UT_Vector3(0, 0, 0)), 0);

    s.addPoint(UT_Vector3(0, 0, 0));
    EXPECT_EQ(s.radius, 0);
    s.addPoint(UT_Vector3(2, 0, 0));
    expectVec(s.center, 1, 0, 0);
    EXPECT_FLOAT_EQ(s.radius, 1);
    EXPECT_FLOAT_EQ(s.radius2, 1);
    // A point inside changes nothing; the extremes follow the points.
    s.addPoint(UT_Vector3(1, 0.5f, 0));
    EXPECT_FLOAT_EQ(s.radius, 1);
    expectVec(s.minExtreme[0], 0, 0, 0);
    expectVec(s.maxExtreme[0], 2, 0, 0);
    expectVec(s.maxExtreme[1], 1, 0.5f, 0);
    // A point outside: the new sphere touches it and holds the old one.
    s.addPoint(UT_Vector3(5, 0, 0));
    EXPECT_FLOAT_EQ(s.radius, 2.5f);
    expectVec(s.center, 2.5f, 0, 0);
    EXPECT_EQ(s.isInside(UT_Vector3(0, 0, 0)), 1);
    EXPECT_EQ(s.isInside(UT_Vector3(-0.01f, 0, 0)), 0);

    // Points that are not finite are ignored instead of poisoning it.
    s.addPoint(UT_Vector3(NAN, 0, 0));
    s.addPoint(UT_Vector3(0, INFINITY, 0));
    EXPECT_FLOAT_EQ(s.radius, 2.5f);
    expectVec(s.center, 2.5f, 0, 0);

    // Coincident points give a sphere of radius 0 at the point in both
    // modes.
    for (int deferred = 0; deferred < 2; deferred++)
    {
        UT_BoundingSphere one;
        one.reset(deferred);
        for (int i = 0; i < 5; i++)
            one.addPoint(UT_Vector3(3, -4, 5));
        one.fit();
        expectVec(one.center, 3, -4, 5);
        EXPECT_EQ(one.radius, 0);
        EXPECT_EQ(one.radius2, 0);
        EXPECT_EQ(one.isInside(UT_Vector3(3, -4, 5)), 1);
    }

    for (unsigned seed = 1; seed <= 5; seed++)
    {
        std::vector<UT_Vector3> pts = randomCloud(seed, 400);
        UT_BoundingSphere r;
        for (const UT_Vector3 &p : pts)
            r.addPoint(p);
        expectEncloses(r, pts);
    }
}

TEST(UT_BoundingSphereTest, GrowDeferredFit)
{
    UT_BoundingSphere s;
    s.reset(1);
    s.fit();
    EXPECT_EQ(s.radius, -1);

    // Nothing grows before the fit.
    s.addPoint(UT_Vector3(0, 0, 0));
    s.addPoint(UT_Vector3(2, 0, 0));
    EXPECT_EQ(s.radius, -1);
    s.fit();
    expectVec(s.center, 1, 0, 0);
    EXPECT_FLOAT_EQ(s.radius, 1);

    // The widest pair of extremes seeds the sphere: here the z pair.
    s.reset(1);
    const UT_Vector3 pts[] = {UT_Vector3(0, 0, -3), UT_Vector3(1, 0, 0),
                              UT_Vector3(0, 1, 0), UT_Vector3(0, 0, 3)};
    for (const UT_Vector3 &p : pts)
        s.addPoint(p);
    s.fit();
    expectVec(s.center, 0, 0, 0);
    EXPECT_FLOAT_EQ(s.radius, 3);
    EXPECT_FLOAT_EQ(s.radius2, 9);

    // Many points (past the first storage and several doublings); the
    // stored points remain, so a second fit gives the same sphere and more
    // points can follow.
    for (unsigned seed = 10; seed < 14; seed++)
    {
        std::vector<UT_Vector3> cloud = randomCloud(seed, 1500);
        UT_BoundingSphere d;
        d.reset(1);
        for (const UT_Vector3 &p : cloud)
            d.addPoint(p);
        d.fit();
        expectEncloses(d, cloud);
        UT_Vector3 c = d.center;
        float r = d.radius;
        d.fit();
        EXPECT_TRUE(d.center == c);
        EXPECT_EQ(d.radius, r);

        std::vector<UT_Vector3> more = randomCloud(seed + 100, 300);
        for (const UT_Vector3 &p : more)
        {
            d.addPoint(p);
            cloud.push_back(p);
        }
        d.fit();
        expectEncloses(d, cloud);
    }

    // A fit in incremental mode does nothing; reset discards stored points.
    UT_BoundingSphere inc;
    inc.addPoint(UT_Vector3(1, 1, 1));
    inc.fit();
    EXPECT_EQ(inc.radius, 0);
    UT_BoundingSphere dd;
    dd.reset(1);
    dd.addPoint(UT_Vector3(4, 4, 4));
    dd.reset(1);
    dd.fit();
    EXPECT_EQ(dd.radius, -1);
    dd.reset(0);
    dd.addPoint(UT_Vector3(4, 4, 4));
    EXPECT_EQ(dd.radius, 0);

    // Leaving deferred mode (a reset to incremental, or a transform) frees
    // the block of stored points. A new deferred round keeps the block of
    // the last one, so a sphere refitted on every cook stores its points
    // without a heap call (a warm cook allocates nothing).
    for (int viaTransform = 0; viaTransform < 2; viaTransform++)
    {
        SCOPED_TRACE(viaTransform ? "transform" : "reset(0)");
        UT_BoundingSphere st;
        st.reset(1);
        for (int i = 0; i < 300; i++)
            st.addPoint(UT_Vector3(float(i), 0, 0));
        EXPECT_EQ(st.getCapacity(), 512);
        st.reset(1);
        EXPECT_EQ(st.getNumPoints(), 0);
        EXPECT_EQ(st.getCapacity(), 512);
        st.addPoint(UT_Vector3(1, 0, 0));
        if (viaTransform)
        {
            UT_Matrix4 id;
            id.identity();
            st.transform(id);
        }
        else
            st.reset(0);
        EXPECT_EQ(st.getNumPoints(), 0);
        EXPECT_EQ(st.getCapacity(), 0);
    }
}

TEST(UT_BoundingSphereTest, CombineAddSphereCopyAndTransform)
{
    UT_BoundingSphere a, b, empty;
    a.addPoint(UT_Vector3(-1, 0, 0));
    a.addPoint(UT_Vector3(1, 0, 0));
    b.addPoint(UT_Vector3(4, 0, 0));
    b.addPoint(UT_Vector3(6, 0, 0));

    UT_BoundingSphere c;
    c.addSphere(empty);
    EXPECT_EQ(c.radius, -1);
    c.addSphere(a);
    expectVec(c.center, 0, 0, 0);
    EXPECT_FLOAT_EQ(c.radius, 1);
    // An empty sphere adds nothing: growing towards it would add the point
    // its radius of -1 puts behind its centre, which no sphere holds.
    c.addSphere(empty);
    EXPECT_FLOAT_EQ(c.radius, 1);
    c.addSphere(b);
    // The sphere of two spheres: centres 5 apart, radii 1 and 1.
    EXPECT_NEAR(c.radius, 3.5f, 1e-5);
    std::vector<UT_Vector3> surface;
    for (int i = 0; i < 64; i++)
    {
        float t = float(i * 2 * M_PI / 64);
        surface.push_back(UT_Vector3(std::cos(t), std::sin(t), 0));
        surface.push_back(UT_Vector3(5 + std::cos(t), 0, std::sin(t)));
        surface.push_back(UT_Vector3(5, std::sin(t), std::cos(t)));
    }
    for (const UT_Vector3 &p : surface)
        EXPECT_LE(dist(p, c.center), c.radius * (1 + 1e-5));

    // Same centre: the larger radius wins. The direction between the
    // centres is zero there, so growing to the farthest point of the other
    // sphere would add only its centre and leave it sticking out.
    UT_BoundingSphere big, small;
    big.addPoint(UT_Vector3(-3, 0, 0));
    big.addPoint(UT_Vector3(3, 0, 0));
    small.addPoint(UT_Vector3(0, -1, 0));
    small.addPoint(UT_Vector3(0, 1, 0));
    small.addSphere(big);
    expectVec(small.center, 0, 0, 0);
    EXPECT_FLOAT_EQ(small.radius, 3);

    // Copies take the sphere but neither the mode nor the stored points.
    UT_BoundingSphere deferred;
    deferred.reset(1);
    deferred.addPoint(UT_Vector3(9, 9, 9));
    UT_BoundingSphere copy(deferred);
    EXPECT_EQ(copy.radius, -1);
    copy.addPoint(UT_Vector3(1, 2, 3)); // grows at once: incremental
    EXPECT_EQ(copy.radius, 0);
    UT_BoundingSphere assigned;
    assigned = a;
    expectVec(assigned.center, 0, 0, 0);
    EXPECT_FLOAT_EQ(assigned.radius, 1);
    expectVec(assigned.maxExtreme[0], 1, 0, 0);
    deferred.fit();
    expectVec(deferred.center, 9, 9, 9);

    // Transform: centre and extremes move as points.
    UT_Matrix4 m;
    m.identity();
    m[0][0] = m[1][1] = m[2][2] = 2;
    m[3][0] = 10;
    UT_BoundingSphere t(a);
    t.transform(m);
    expectVec(t.center, 10, 0, 0);
    EXPECT_FLOAT_EQ(t.radius, 2);

    // A deferred sphere becomes incremental; an empty one stays empty:
    // rebuilding it from its zero centre and extremes would turn "no
    // points" into a sphere of radius 0 at the matrix's translation.
    UT_BoundingSphere e;
    e.reset(1);
    e.addPoint(UT_Vector3(1, 1, 1));
    e.transform(m);
    EXPECT_EQ(e.radius, -1);
    e.addPoint(UT_Vector3(1, 1, 1));
    EXPECT_EQ(e.radius, 0);
    e.fit();
    expectVec(e.center, 1, 1, 1);
}

// Expected spheres from a transcription of the growth and the deferred fit
// in numpy (extremes seeded by the first point and met from the last to
// the second, the widest pair of extremes as seed, then growth over the
// points from the last to the first), and of the rebuild after a
// transform.
TEST(UT_BoundingSphereTest, FitAndGrowthFollowTheirVisitOrder)
{
    const float pts[12][3] = {
        {1.25f, 3.97f, 2.76f},   {-2.75f, -2.0f, 3.74f}, {-4.95f, 3.21f, 2.97f},
        {-0.32f, -1.97f, -2.22f}, {-2.45f, -0.55f, 0.05f}, {0.53f, 4.96f, 2.93f},
        {1.22f, 4.89f, -2.85f},  {-3.4f, 1.13f, -4.56f}, {-4.64f, 0.15f, -0.34f},
        {4.17f, 1.29f, 0.14f},   {-0.03f, -2.52f, -4.88f}, {-3.08f, 1.92f, -2.99f}};
    struct Case {
        int deferred;
        float cx, cy, cz, r;
    };
    const Case cases[] = {
        {1, -0.28700857f, 1.42550905f, -0.56759638f, 6.11902648f},
        {0, -0.86283099f, 0.98100732f, 1.00030872f, 6.89410548f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.deferred);
        UT_BoundingSphere s;
        s.reset(c.deferred);
        for (const auto &p : pts)
            s.addPoint(UT_Vector3(p[0], p[1], p[2]));
        s.fit();
        expectVec(s.center, c.cx, c.cy, c.cz, 2e-5f);
        EXPECT_NEAR(s.radius, c.r, 2e-5f);
    }

    // A transform rebuilds the sphere from the moved centre and extremes
    // alone, added in the order centre, min x, max x, min y, max y, min z,
    // max z (another order gives another sphere here: centre before the
    // minima and then the maxima gives 2.5437833, 1.2525794, 2.0224953,
    // radius 8.6683429).
    UT_BoundingSphere inc;
    for (const auto &p : pts)
        inc.addPoint(UT_Vector3(p[0], p[1], p[2]));
    const UT_Matrix4 shear(1.0f, 0.5f, 0, 0, 0, 2.0f, 0, 0, 0.75f, 0, 0.5f, 0,
                           3.0f, -1.0f, 2.0f, 1);
    inc.transform(shear);
    expectVec(inc.center, 2.8163448f, 1.3026264f, 2.0018162f, 5e-5f);
    EXPECT_NEAR(inc.radius, 8.5292171f, 5e-5f);
    EXPECT_NEAR(inc.radius2, 8.5292171 * 8.5292171, 1e-3);
}
