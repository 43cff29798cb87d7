#include "math/UT_BoundingBox.h"

#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace {

void expectBox(const UT_BoundingBox &b, float x0, float y0, float z0,
               float x1, float y1, float z1)
{
    EXPECT_FLOAT_EQ(b.xmin, x0);
    EXPECT_FLOAT_EQ(b.ymin, y0);
    EXPECT_FLOAT_EQ(b.zmin, z0);
    EXPECT_FLOAT_EQ(b.xmax, x1);
    EXPECT_FLOAT_EQ(b.ymax, y1);
    EXPECT_FLOAT_EQ(b.zmax, z1);
}

// The cube of side 2 centred at the origin.
UT_BoundingBox cube() { return UT_BoundingBox(-1, -1, -1, 1, 1, 1); }

// Independent nearest-hit reference in double by the slab method: the ray
// enters at the largest of the per-axis entry parameters and leaves at the
// smallest exit parameter. Returns the parameter of the first boundary
// crossing at t >= 0 (the exit when the origin is inside) and the axis
// that produced it, or -1 for no hit.
double slabHit(const UT_BoundingBox &b, const double o[3], const double d[3],
               int &axis)
{
    double tenter = -INFINITY, texit = INFINITY;
    int enterAxis = -1, exitAxis = -1;
    for (int a = 0; a < 3; a++)
    {
        double lo = b.bound(2 * a), hi = b.bound(2 * a + 1);
        if (d[a] == 0)
        {
            if (o[a] < lo || o[a] > hi)
                return -1;
            continue;
        }
        double t0 = (lo - o[a]) / d[a], t1 = (hi - o[a]) / d[a];
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > tenter)
        {
            tenter = t0;
            enterAxis = a;
        }
        if (t1 < texit)
        {
            texit = t1;
            exitAxis = a;
        }
    }
    if (tenter > texit || texit < 0)
        return -1;
    if (tenter >= 0)
    {
        axis = enterAxis;
        return tenter;
    }
    axis = exitAxis;
    return texit;
}

} // namespace

TEST(UT_BoundingBoxTest, LayoutConstructorsAndRunOrder)
{
    UT_BoundingBox b(1, 2, 3, 4, 5, 6);
    expectBox(b, 1, 2, 3, 4, 5, 6);
    // Minimum and maximum interleaved per axis.
    const float run[6] = {1, 4, 2, 5, 3, 6};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(b.bound(i), run[i]) << i;
    for (int a = 0; a < 3; a++)
        EXPECT_FLOAT_EQ(b.center(a), (run[2 * a] + run[2 * a + 1]) / 2);

    UT_BoundingBox v(UT_Vector3(-1, -2, -3), UT_Vector3(1, 2, 3));
    expectBox(v, -1, -2, -3, 1, 2, 3);
    UT_BoundingBox c(v);
    expectBox(c, -1, -2, -3, 1, 2, 3);

    std::unique_ptr<UT_BoundingBox> n(b.newBox());
    expectBox(*n, 0, 0, 0, 0, 0, 0);
    EXPECT_STREQ(n->className(), "UT_BoundingBox");
}

TEST(UT_BoundingBoxTest, GrowInitEnlargeExpand)
{
    UT_BoundingBox b;
    b.initBounds(1, 2, 3);
    b.enlargeBounds(UT_Vector3(1, 2, 3));
    expectBox(b, 1, 2, 3, 1, 2, 3);
    int axis = 7;
    EXPECT_EQ(b.getMaxSize(axis), 0.0f);
    EXPECT_EQ(axis, 0);

    b.initBounds(UT_Vector4(0, 0, 0, 99));
    b.enlargeBounds(2, -1, 0.5f);
    b.enlargeBounds(UT_Vector4(-1, 3, 0, -5));
    expectBox(b, -1, -1, 0, 2, 3, 0.5f);

    UT_BoundingBox other(-5, 0, 0, 0, 0, 9);
    b.enlargeBounds(other);
    expectBox(b, -5, -1, 0, 2, 3, 9);
    b.initBounds(other);
    expectBox(b, -5, 0, 0, 0, 0, 9);

    // Relative growth is measured from the sizes before the call.
    UT_BoundingBox e(0, 0, 0, 2, 4, 0);
    e.expandBounds(0.5f, 0.0f);
    expectBox(e, -1, -2, 0, 3, 6, 0);
    e.expandBounds(0.0f, 1.0f);
    expectBox(e, -2, -3, -1, 4, 7, 1);
    e.expandBounds(1, 2, 3);
    expectBox(e, -3, -5, -4, 5, 9, 4);
}

TEST(UT_BoundingBoxTest, GrowMaxSizeAxisAndTies)
{
    struct Case {
        float sx, sy, sz;
        int axis;
    } cases[] = {{1, 2, 3, 2}, {3, 2, 1, 0}, {1, 3, 2, 1},
                 {2, 2, 1, 0}, {1, 2, 2, 1}, {2, 1, 2, 0}};
    for (const Case &c : cases)
    {
        UT_BoundingBox b(10, 10, 10, 10 + c.sx, 10 + c.sy, 10 + c.sz);
        int axis = -1;
        float size = b.getMaxSize(axis);
        EXPECT_EQ(axis, c.axis) << c.sx << " " << c.sy << " " << c.sz;
        EXPECT_FLOAT_EQ(size, std::max(c.sx, std::max(c.sy, c.sz)));
        EXPECT_EQ(b.getMaxSize(), size);
    }
}

TEST(UT_BoundingBoxTest, QueryContainmentAndOutCodes)
{
    UT_BoundingBox b = cube();
    struct Case {
        float x, y, z;
        int inside;
        int code;
    } cases[] = {
        {0, 0, 0, 1, 0},      {1, 1, 1, 1, 0},    {-1, 0, 1, 1, 0},
        {1.5f, 0, 0, 0, 2},   {-2, 0, 0, 0, 1},   {0, -2, 0, 0, 4},
        {0, 2, 0, 0, 8},      {0, 0, -2, 0, 16},  {0, 0, 2, 0, 32},
        {2, 0, -2, 0, 18},    {-2, 2, 2, 0, 41},
    };
    for (const Case &c : cases)
    {
        UT_Vector3 p(c.x, c.y, c.z);
        EXPECT_EQ(b.isInside(p), c.inside) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(b.isInside(c.x, c.y, c.z), c.inside);
        EXPECT_EQ(b.isInside(UT_Vector4(c.x, c.y, c.z, -1e30f)), c.inside);
        EXPECT_EQ(b.outCode(p), c.code) << c.x << " " << c.y << " " << c.z;
    }

    // Box within box: faces may touch.
    EXPECT_EQ(UT_BoundingBox(-1, -1, -1, 0, 1, 1).isInside(b), 1);
    EXPECT_EQ(b.isInside(b), 1);
    EXPECT_EQ(b.isInside(UT_BoundingBox(-1, -1, -1, 0, 1, 1)), 0);
    EXPECT_EQ(UT_BoundingBox(-1, -1, -1, 0, 1, 1.1f).isInside(b), 0);
}

TEST(UT_BoundingBoxTest, QueryOverlapAndDistance)
{
    UT_BoundingBox a(0, 0, 0, 1, 1, 1);
    struct Case {
        UT_BoundingBox b;
        int meets;
        float dist2;
        UT_BoundingBox overlap; // meaningful when meets
    } cases[] = {
        // Sharing the face x = 1: meet, zero gap, flat overlap.
        {UT_BoundingBox(1, 0, 0, 2, 1, 1), 1, 0, UT_BoundingBox(1, 0, 0, 1, 1, 1)},
        // Sharing only the corner (1, 1, 1).
        {UT_BoundingBox(1, 1, 1, 2, 2, 2), 1, 0, UT_BoundingBox(1, 1, 1, 1, 1, 1)},
        // Proper overlap.
        {UT_BoundingBox(0.5f, -1, 0.25f, 3, 0.5f, 0.75f), 1, 0,
         UT_BoundingBox(0.5f, 0, 0.25f, 1, 0.5f, 0.75f)},
        // Containing box.
        {UT_BoundingBox(-1, -1, -1, 2, 2, 2), 1, 0, UT_BoundingBox(0, 0, 0, 1, 1, 1)},
        // Gaps on one, two and three axes, on either side.
        {UT_BoundingBox(3, 0, 0, 4, 1, 1), 0, 4, UT_BoundingBox()},
        {UT_BoundingBox(-4, 3, 0, -2, 5, 1), 0, 4 + 4, UT_BoundingBox()},
        {UT_BoundingBox(2, 3, -5, 4, 4, -1), 0, 1 + 4 + 1, UT_BoundingBox()},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.dist2);
        EXPECT_EQ(a.intersects(c.b), c.meets);
        EXPECT_EQ(c.b.intersects(a), c.meets);
        EXPECT_FLOAT_EQ(a.distance2(c.b), c.dist2);
        EXPECT_FLOAT_EQ(c.b.distance2(a), c.dist2);
        UT_BoundingBox r(a);
        EXPECT_EQ(r.intersect(c.b), c.meets);
        const UT_BoundingBox &want = c.meets ? c.overlap : a;
        expectBox(r, want.xmin, want.ymin, want.zmin, want.xmax, want.ymax,
                  want.zmax);
    }

    struct PointCase {
        UT_Vector3 p;
        float dist2;
    } points[] = {
        {UT_Vector3(0.5f, 0.5f, 0.5f), 0}, {UT_Vector3(1, 1, 1), 0},
        {UT_Vector3(3, 0.5f, 0.5f), 4},    {UT_Vector3(-2, 0.5f, 0.5f), 4},
        {UT_Vector3(2, 2, 2), 3},          {UT_Vector3(-1, 3, 0.5f), 5},
    };
    for (const PointCase &c : points)
        EXPECT_FLOAT_EQ(a.distance2(c.p), c.dist2);
}

TEST(UT_BoundingBoxTest, RayDefinedCases)
{
    UT_BoundingBox b = cube();
    struct Case {
        UT_Vector3 o, d;
        float tmax;
        int hit;
        float t;
        UT_Vector3 n;
    } cases[] = {
        {UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0), 100, 1, 4, UT_Vector3(1, 0, 0)},
        // The hit must be strictly nearer than tmax.
        {UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0), 4, 0, 0, UT_Vector3()},
        // From inside: the exit face, with a positive normal.
        {UT_Vector3(0, 0, 0), UT_Vector3(0, 1, 0), 100, 1, 1, UT_Vector3(0, 1, 0)},
        {UT_Vector3(0, 0, 0), UT_Vector3(0, 0, -2), 100, 1, 0.5f, UT_Vector3(0, 0, 1)},
        // Along the edge x = y = 1 both faces give t = 4: the x face wins.
        {UT_Vector3(5, 5, 0), UT_Vector3(-1, -1, 0), 100, 1, 4, UT_Vector3(1, 0, 0)},
        // Starting on a face hits it at t = 0.
        {UT_Vector3(1, 0, 0), UT_Vector3(1, 0, 0), 100, 1, 0, UT_Vector3(1, 0, 0)},
        // Pointing away, passing beside, and parallel outside the slab.
        {UT_Vector3(-5, 0, 0), UT_Vector3(-1, 0, 0), 100, 0, 0, UT_Vector3()},
        {UT_Vector3(-5, 2, 0), UT_Vector3(1, 0, 0), 100, 0, 0, UT_Vector3()},
        {UT_Vector3(-5, 0, 0), UT_Vector3(1, 0.2f, 0), 100, 1, 4, UT_Vector3(1, 0, 0)},
        {UT_Vector3(-5, 0, 0), UT_Vector3(1, 0.5f, 0), 100, 0, 0, UT_Vector3()},
        // A zero direction hits nothing.
        {UT_Vector3(0, 0, 0), UT_Vector3(0, 0, 0), 100, 0, 0, UT_Vector3()},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "o " << c.o.x() << "," << c.o.y() << "," << c.o.z()
                     << " d " << c.d.x() << "," << c.d.y() << "," << c.d.z());
        float t = -123;
        UT_Vector3 n(-7, -7, -7);
        EXPECT_EQ(b.intersectRay(c.o, c.d, c.tmax, &t, &n), c.hit);
        if (c.hit)
        {
            EXPECT_FLOAT_EQ(t, c.t);
            EXPECT_TRUE(n == c.n);
        }
        else
        {
            // Outputs are left alone on a miss.
            EXPECT_EQ(t, -123);
            EXPECT_TRUE(n == UT_Vector3(-7, -7, -7));
        }
        // The outputs are optional.
        EXPECT_EQ(b.intersectRay(c.o, c.d, c.tmax, nullptr, nullptr), c.hit);
    }
}

TEST(UT_BoundingBoxTest, RayAgreesWithSlabReference)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-4, 4);
    int hits = 0, compared = 0;
    for (int iter = 0; iter < 20000; iter++)
    {
        float x0 = u(rng), y0 = u(rng), z0 = u(rng);
        UT_BoundingBox b(x0, y0, z0, x0 + std::fabs(u(rng)) + 0.1f,
                         y0 + std::fabs(u(rng)) + 0.1f,
                         z0 + std::fabs(u(rng)) + 0.1f);
        UT_Vector3 o(u(rng) * 2, u(rng) * 2, u(rng) * 2);
        // Aim at a point near the box so that about half the rays hit.
        UT_Vector3 target(b.center(0) + u(rng) * 0.3f * (b.xmax - b.xmin),
                          b.center(1) + u(rng) * 0.3f * (b.ymax - b.ymin),
                          b.center(2) + u(rng) * 0.3f * (b.zmax - b.zmin));
        UT_Vector3 d = target - o;
        if (iter % 3 == 0)
            d = -d;
        // Some rays run parallel to a face.
        if (iter % 7 == 0)
            d[iter % 3] = 0;
        float tmax = (iter % 5 == 0) ? 3.0f : 1e30f;

        double od[3] = {o[0], o[1], o[2]}, dd[3] = {d[0], d[1], d[2]};
        int refAxis = -1;
        double tref = slabHit(b, od, dd, refAxis);
        int refHit = tref >= 0 && tref < tmax;

        // Skip rays that graze an edge, a corner or the tmax limit, where
        // float rounding may legitimately go either way.
        int ambiguous = tref >= 0 && (std::fabs(tref - tmax) < 1e-3 ||
                                      std::fabs(tref) < 1e-3);
        for (int a = 0; a < 3 && tref >= 0; a++)
        {
            double p = od[a] + tref * dd[a];
            if (a != refAxis && (std::fabs(p - b.bound(2 * a)) < 1e-3 ||
                                 std::fabs(p - b.bound(2 * a + 1)) < 1e-3))
                ambiguous = 1;
        }
        if (ambiguous)
            continue;
        compared++;

        float t = -1;
        UT_Vector3 n(0, 0, 0);
        int hit = b.intersectRay(o, d, tmax, &t, &n);
        ASSERT_EQ(hit, refHit) << "iteration " << iter;
        if (hit)
        {
            hits++;
            EXPECT_NEAR(t, tref, 1e-4 * (1 + std::fabs(tref))) << iter;
            EXPECT_EQ(n[refAxis], 1.0f) << iter;
        }
    }
    EXPECT_GT(compared, 15000);
    EXPECT_GT(hits, 2000);
}

TEST(UT_BoundingBoxTest, RayWholeLine)
{
    UT_BoundingBox b = cube();
    float tn, tf;
    // Line through the box from outside, and from inside (negative entry).
    EXPECT_EQ(b.intersectLine(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0), tn, tf), 1);
    EXPECT_FLOAT_EQ(tn, 4);
    EXPECT_FLOAT_EQ(tf, 6);
    EXPECT_EQ(b.intersectLine(UT_Vector3(0, 0.5f, 0), UT_Vector3(0, 0, 2), tn, tf), 1);
    EXPECT_FLOAT_EQ(tn, -0.5f);
    EXPECT_FLOAT_EQ(tf, 0.5f);
    // The box lies behind the origin: parameters are negative.
    EXPECT_EQ(b.intersectLine(UT_Vector3(5, 0, 0), UT_Vector3(1, 0, 0), tn, tf), 1);
    EXPECT_FLOAT_EQ(tn, -6);
    EXPECT_FLOAT_EQ(tf, -4);
    // A miss keeps the start values.
    EXPECT_EQ(b.intersectLine(UT_Vector3(-5, 3, 0), UT_Vector3(1, 0, 0), tn, tf), 0);
    EXPECT_EQ(tn, 1e17f);
    EXPECT_EQ(tf, -1e17f);
}

TEST(UT_BoundingBoxTest, RaySegments)
{
    UT_BoundingBox b = cube();
    struct Case {
        UT_Vector3 p0, p1;
        int meets;
    } cases[] = {
        {UT_Vector3(-5, 0, 0), UT_Vector3(5, 0, 0), 1},
        {UT_Vector3(-5, 0, 0), UT_Vector3(-2, 0, 0), 0},   // stops short
        {UT_Vector3(-5, 0, 0), UT_Vector3(-1, 0, 0), 1},   // ends on a face
        {UT_Vector3(0, 0, 0), UT_Vector3(0.5f, 0, 0), 1},  // wholly inside
        {UT_Vector3(0.2f, 0.3f, 0.4f), UT_Vector3(0.2f, 0.3f, 0.4f), 1},
        {UT_Vector3(3, 3, 3), UT_Vector3(3, 3, 3), 0},     // point outside
        {UT_Vector3(-5, 2, 0), UT_Vector3(5, 2, 0), 0},    // parallel, outside
        {UT_Vector3(-5, 1, 1), UT_Vector3(5, 1, 1), 1},    // along an edge
        {UT_Vector3(-3, 0, 0), UT_Vector3(0, 3, 0), 0},    // cuts past corner
        {UT_Vector3(-2, 0, 0), UT_Vector3(0, 2, 0), 1},    // through corner
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(b.intersectsSegment(c.p0, c.p1), c.meets)
            << c.p0.x() << "," << c.p0.y() << " -> " << c.p1.x() << ","
            << c.p1.y();
        EXPECT_EQ(b.intersectsSegment(c.p1, c.p0), c.meets);
    }

    // Against dense sampling of random segments: a sample inside a slightly
    // shrunk box proves a hit; no sample within a margin larger than the
    // sample step proves a miss.
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(-3, 3);
    const UT_BoundingBox shrunk(-0.99f, -0.99f, -0.99f, 0.99f, 0.99f, 0.99f);
    for (int iter = 0; iter < 3000; iter++)
    {
        UT_Vector3 p0(u(rng), u(rng), u(rng)), p1(u(rng), u(rng), u(rng));
        if (iter % 4 == 0)
            p1[iter % 3] = p0[iter % 3];
        const int steps = 2000;
        double len = std::sqrt((p1 - p0).length2());
        double margin = 2 * len / steps + 1e-4;
        UT_BoundingBox grown(b);
        grown.expandBounds(0.0f, float(margin));
        int inShrunk = 0, inGrown = 0;
        for (int s = 0; s <= steps; s++)
        {
            double t = double(s) / steps;
            UT_Vector3 p(float(p0[0] + t * (p1[0] - p0[0])),
                         float(p0[1] + t * (p1[1] - p0[1])),
                         float(p0[2] + t * (p1[2] - p0[2])));
            inShrunk |= shrunk.isInside(p);
            inGrown |= grown.isInside(p);
        }
        if (inShrunk)
        {
            EXPECT_EQ(b.intersectsSegment(p0, p1), 1) << iter;
        }
        else if (!inGrown)
        {
            EXPECT_EQ(b.intersectsSegment(p0, p1), 0) << iter;
        }
    }
}

TEST(UT_BoundingBoxTest, TransformCornersAndSharedIdentity)
{
    UT_BoundingBox b(0, 10, 20, 1, 11, 21);
    UT_Vector3 c[8];
    EXPECT_EQ(b.getBBoxPoints(c), c);
    for (int i = 0; i < 8; i++)
    {
        EXPECT_EQ(c[i].x(), (i & 4) ? 1 : 0) << i;
        EXPECT_EQ(c[i].y(), (i & 2) ? 11 : 10) << i;
        EXPECT_EQ(c[i].z(), (i & 1) ? 21 : 20) << i;
    }

    const UT_Matrix4 &shared = b.getTransform();
    EXPECT_EQ(&shared, &b.getInverseTransform());
    EXPECT_EQ(&shared, &UT_BoundingBox().getTransform());
    UT_Matrix4 ident;
    ident.identity();
    EXPECT_TRUE(shared == ident);

    UT_Vector3 t[8];
    EXPECT_EQ(b.getBBoxPoints(t, &shared), 0);
    EXPECT_EQ(b.getBBoxPoints(t, &ident), 0);
    EXPECT_EQ(b.getBBoxPoints(t, nullptr), 0);
    for (int i = 0; i < 8; i++)
        EXPECT_TRUE(t[i] == c[i]) << i;

    UT_Matrix4 move = ident;
    move[3][0] = 5;
    move[3][2] = -1;
    EXPECT_EQ(b.getBBoxPoints(t, &move), 1);
    for (int i = 0; i < 8; i++)
        EXPECT_TRUE(t[i] == UT_Vector3(c[i].x() + 5, c[i].y(), c[i].z() - 1));
}

TEST(UT_BoundingBoxTest, TransformBoxOfTransformedCorners)
{
    UT_Matrix4 ident;
    ident.identity();

    UT_BoundingBox unit(0, 0, 0, 1, 1, 1), r;
    UT_Matrix4 move = ident;
    move[3][0] = 2;
    unit.transform(move, r);
    expectBox(r, 2, 0, 0, 3, 1, 1);

    // A quarter turn about Z carries x to y: the box turns with it.
    UT_Matrix4 quarter = UT_Matrix4::rotationMat(4, float(M_PI / 2));
    UT_BoundingBox turned(0, 0, 0, 2, 1, 3);
    turned.transform(quarter);
    EXPECT_NEAR(turned.xmin, -1, 1e-6);
    EXPECT_NEAR(turned.xmax, 0, 1e-6);
    EXPECT_NEAR(turned.ymin, 0, 1e-6);
    EXPECT_NEAR(turned.ymax, 2, 1e-6);
    EXPECT_NEAR(turned.zmin, 0, 1e-6);
    EXPECT_NEAR(turned.zmax, 3, 1e-6);

    // General matrices: the result is the box of the eight corners, each
    // transformed in double here, and the in-place form agrees.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-2, 2);
    for (int iter = 0; iter < 200; iter++)
    {
        UT_Matrix4 m;
        for (int i = 0; i < 16; i++)
            m.data()[i] = u(rng);
        UT_BoundingBox b(u(rng), u(rng), u(rng), 0, 0, 0);
        b.xmax = b.xmin + 1 + std::fabs(u(rng));
        b.ymax = b.ymin + std::fabs(u(rng));
        b.zmax = b.zmin + 2;

        double lo[3] = {INFINITY, INFINITY, INFINITY};
        double hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (int i = 0; i < 8; i++)
        {
            double p[4] = {(i & 4) ? b.xmax : b.xmin, (i & 2) ? b.ymax : b.ymin,
                           (i & 1) ? b.zmax : b.zmin, 1};
            for (int j = 0; j < 3; j++)
            {
                double v = 0;
                for (int k = 0; k < 4; k++)
                    v += p[k] * m[k][j];
                lo[j] = std::min(lo[j], v);
                hi[j] = std::max(hi[j], v);
            }
        }
        UT_BoundingBox out, inPlace(b);
        b.transform(m, out);
        inPlace.transform(m);
        for (int j = 0; j < 6; j++)
            EXPECT_EQ(out.bound(j), inPlace.bound(j));
        for (int j = 0; j < 3; j++)
        {
            EXPECT_NEAR(out.bound(2 * j), lo[j], 1e-5 * (1 + std::fabs(lo[j])));
            EXPECT_NEAR(out.bound(2 * j + 1), hi[j], 1e-5 * (1 + std::fabs(hi[j])));
        }
    }
}
