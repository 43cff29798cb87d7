#include "MetaTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using metatest::place;
using metatest::skewed;

using metatest::kernel;

TEST(GEO_MetaBallDensityTest, QuadricSolverAndBounds)
{
    struct Case {
        float a, b, c;
        int roots;
        float lo, hi;
    } cases[] = {
        {1, -3, 2, 1, 1, 2},
        {1, 0, 1, 0, 0, 0},
        {2, 0, -8, 1, -2, 2},
        {1, 4, 4, 1, -2, -2}, // one double root
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a);
        float lo = 99, hi = 99;
        ASSERT_EQ(GEO_MetaQuadric::solveQuadratic(c.a, c.b, c.c, &lo, &hi), c.roots);
        if (c.roots) {
            EXPECT_FLOAT_EQ(lo, c.lo);
            EXPECT_FLOAT_EQ(hi, c.hi);
        } else {
            EXPECT_EQ(lo, 99); // untouched
        }
    }

    // A quadric that is not an ellipsoid has no bounds.
    GEO_MetaQuadric saddle;
    saddle.a = 1;
    saddle.b = -1;
    saddle.c = 1;
    saddle.j = -1;
    UT_BoundingBox box(5, 5, 5, 6, 6, 6);
    EXPECT_EQ(saddle.getBounds(box), 0);
    // x solves (x^2 = 1) before y fails; the axes done keep their new
    // values, the rest stay as they were.
    EXPECT_FLOAT_EQ(box.xmin, -1);
    EXPECT_FLOAT_EQ(box.xmax, 1);
    EXPECT_EQ(box.ymin, 5);
    EXPECT_EQ(box.zmax, 6);

    // The matrix round trip keeps every coefficient.
    GEO_MetaQuadric q;
    double v = 1;
    for (double *c : {&q.a, &q.b, &q.c, &q.d, &q.e, &q.f, &q.g, &q.h, &q.i, &q.j})
        *c = v++;
    UT_DMatrix4 m;
    q.toMatrix(m);
    EXPECT_EQ(m(0, 1), 2.0); // d / 2
    EXPECT_EQ(m(3, 2), 4.5); // i / 2
    GEO_MetaQuadric back;
    back.fromMatrix(m);
    EXPECT_EQ(back.d, 4.0);
    EXPECT_EQ(back.i, 9.0);
    EXPECT_EQ(back.value(UT_Vector3(1, 1, 1)), 55.0);
}

TEST(GEO_MetaBallDensityTest, PlacementDensityAndBounds)
{
    GEO_MetaBallDensity d;
    EXPECT_FLOAT_EQ(d.density(UT_Vector3(0, 0, 0)), 1.0f);
    EXPECT_NEAR(d.density(UT_Vector3(1, 0, 0)), 0.0f, 1e-6);
    EXPECT_EQ(d.density(UT_Vector3(1.1f, 0, 0)), 0.0f);
    EXPECT_FLOAT_EQ(d.bounds().xmin, -1);
    EXPECT_FLOAT_EQ(d.bounds().zmax, 1);

    d.setWeight(2.5f);
    d.transform(place(2, 3, 0, 0));
    UT_BoundingBox b = d.bounds();
    EXPECT_NEAR(b.xmin, 1, 1e-5);
    EXPECT_NEAR(b.xmax, 5, 1e-5);
    EXPECT_NEAR(b.ymin, -2, 1e-5);
    EXPECT_NEAR(b.zmax, 2, 1e-5);
    EXPECT_FLOAT_EQ(d.density(UT_Vector3(3, 0, 0)), 2.5f);
    EXPECT_FLOAT_EQ(d.density(UT_Vector3(3, 1, 0)), 2.5f * kernel("wyvill").value(0.25f));

    // Transforms compose: a second translation moves the placed ball.
    d.transform(place(1, 0, 1, 0));
    EXPECT_FLOAT_EQ(d.density(UT_Vector3(3, 1, 0)), 2.5f);
    EXPECT_NEAR(d.bounds().ymax, 3, 1e-5);

    // A singular placement leaves no field; reset brings the unit ball back.
    // Kept on purpose: a singular matrix has no inverse, and the quadric
    // moved by what the elimination left half done (or by infinities)
    // would give densities and bounds of no ball at all, NaN among them,
    // for a scale of 0 that a synth may well set.
    d.transform(place(0, 1, 1, 1));
    EXPECT_EQ(d.isPlaced(), 0);
    EXPECT_EQ(d.density(UT_Vector3(1, 1, 1)), 0.0f);
    EXPECT_EQ(d.densityRange(UT_BoundingBox(-9, -9, -9, 9, 9, 9)).y(), 0.0f);
    d.reset();
    EXPECT_EQ(d.isPlaced(), 1);
    EXPECT_FLOAT_EQ(d.getWeight(), 1.0f);
    EXPECT_FLOAT_EQ(d.density(UT_Vector3(0, 0, 0)), 1.0f);
}

TEST(GEO_MetaBallDensityTest, SkewedBoundsAreTightOnTheEllipsoid)
{
    // The box must hold every point of the ellipsoid of influence and touch
    // it on every side.
    GEO_MetaBallDensity d;
    UT_Matrix4 m = skewed(0.5f, -1, 2);
    d.transform(m);
    UT_BoundingBox b = d.bounds();
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < 200; i++)
        for (int j = 0; j <= 100; j++) {
            double th = 3.14159265358979 * j / 100, ph = 2 * 3.14159265358979 * i / 200;
            UT_Vector3 u(float(std::sin(th) * std::cos(ph)), float(std::sin(th) * std::sin(ph)),
                         float(std::cos(th)));
            UT_Vector3 p(u.x() * m(0, 0) + u.y() * m(1, 0) + u.z() * m(2, 0) + m(3, 0),
                         u.x() * m(0, 1) + u.y() * m(1, 1) + u.z() * m(2, 1) + m(3, 1),
                         u.x() * m(0, 2) + u.y() * m(1, 2) + u.z() * m(2, 2) + m(3, 2));
            for (int a = 0; a < 3; a++) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        }
    for (int a = 0; a < 3; a++) {
        SCOPED_TRACE(a);
        EXPECT_NEAR(b.bound(2 * a), lo[a], 2e-3);
        EXPECT_NEAR(b.bound(2 * a + 1), hi[a], 2e-3);
        EXPECT_LE(b.bound(2 * a), lo[a] + 1e-5);
        EXPECT_GE(b.bound(2 * a + 1), hi[a] - 1e-5);
    }
}

TEST(GEO_MetaBallDensityTest, FarBallsKeepTheirBoxes)
{
    // The constant of the quadric grows with the square of the distance
    // from the origin; balls thousands of units out still get their boxes,
    // and a ray along the row finds both crossings of each. Kept on
    // purpose: the box is solved from double cofactors. In single
    // precision the discriminant of a unit ball at x = 6000 cancels to 0
    // (worked with numpy float32: the box collapses to the point
    // (6000, 0, 0)), and the ball would be culled from every ray.
    struct Case {
        float s, x, y;
    } cases[] = {{1, 3000, 0}, {0.5f, 6000, -20}, {2, -2e4f, 7}, {1, 1e5f, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        GEO_MetaBallDensity d;
        d.setWeight(2);
        d.transform(place(c.s, c.x, c.y, 0));
        const UT_BoundingBox &b = d.bounds();
        float tol = std::abs(c.x) * 1e-6f;
        EXPECT_NEAR(b.xmin, c.x - c.s, tol);
        EXPECT_NEAR(b.xmax, c.x + c.s, tol);
        EXPECT_NEAR(b.ymin, c.y - c.s, tol);
        EXPECT_NEAR(b.zmax, c.s, tol);
        GEO_MetaSum sum;
        sum.addChild(d.clone());
        GEO_MetaRay ray(UT_Vector3(0, c.y, 0), UT_Vector3(c.x > 0 ? 1.0f : -1.0f, 0, 0));
        UT_FloatArray hits;
        ASSERT_EQ(sum.intersectRayAll(ray, UT_Vector2(0, 2e5f), hits), 1);
        ASSERT_EQ(hits.count(), 2u);
        float near = std::min(hits.data()[0], hits.data()[1]);
        EXPECT_NEAR(near, std::abs(c.x) - c.s / 2, std::max(1e-3f, tol));
    }
}

TEST(GEO_MetaBallDensityTest, RangesHoldEverySampledDensity)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(-2.5f, 2.5f), size(0.01f, 1.5f), unit(0, 1);
    for (const char *k : {"wyvill", "eased", "blinn", "links"}) {
        for (float w : {2.0f, -0.7f}) {
            SCOPED_TRACE(std::string(k) + " " + std::to_string(w));
            GEO_MetaBallDensity d;
            d.setWeight(w);
            d.setKernel(kernel(k));
            d.transform(skewed(0.2f, 0.1f, -0.3f));
            for (int n = 0; n < 300; n++) {
                float x = pos(rng), y = pos(rng), z = pos(rng);
                UT_BoundingBox box(x, y, z, x + size(rng), y + size(rng), z + size(rng));
                UT_Vector2 r = d.densityRange(box);
                ASSERT_LE(r.x(), r.y());
                for (int s = 0; s < 20; s++) {
                    UT_Vector3 p(box.xmin + unit(rng) * (box.xmax - box.xmin),
                                 box.ymin + unit(rng) * (box.ymax - box.ymin),
                                 box.zmin + unit(rng) * (box.zmax - box.zmin));
                    float v = d.density(p);
                    ASSERT_GE(v, r.x() - 1e-5f);
                    ASSERT_LE(v, r.y() + 1e-5f);
                }
            }
            // Outside the influence nothing; over the centre the full weight.
            EXPECT_TRUE(metatest::sameRange(d.densityRange(UT_BoundingBox(5, 5, 5, 6, 6, 6)), UT_Vector2(0, 0)));
            UT_Vector2 c = d.densityRange(UT_BoundingBox(0, 0, -0.5f, 0.5f, 0.2f, 0));
            EXPECT_FLOAT_EQ(w > 0 ? c.y() : c.x(), w);
        }
    }
}

TEST(GEO_MetaBallDensityTest, RangeFollowsTheTermByTermArithmetic)
{
    // The unit ball moved to (1, 2, 3): Q = x^2 + y^2 + z^2 - 2x - 4y - 6z
    // + 14. Over x 1.7..1.75, y 2..2.05, z 3..3.1 the x and y terms are
    // bounded apart (X times (x-coefficient), X^2, Y^2, Y times
    // (y-coefficient)), z by its completed square, then -i^2 / 4c + j:
    // Q in (0.19, 0.875), worked in single precision with numpy from those
    // steps. The true range (0.49, 0.575) is narrower; the leaf answers
    // the steps' range. Wyvill, weight 2: (2 k(0.875), 2 k(0.19)).
    GEO_MetaBallDensity d;
    d.setWeight(2);
    d.transform(place(1, 1, 2, 3));
    UT_Vector2 r = d.densityRange(UT_BoundingBox(1.7f, 2, 3, 1.75f, 2.05f, 3.1f));
    EXPECT_NEAR(r.x(), 0.0190972, 1e-5);
    EXPECT_NEAR(r.y(), 1.2013901, 1e-5);
}

TEST(GEO_MetaBallDensityTest, RangeOfASkewedBallKeepsItsCrossTerms)
{
    // A sheared placement gives the quadric its xy, xz and yz terms, which
    // the range bounds together with x and y (X times d y + e z + g, Y
    // times f z + h). Reference: the same steps transcribed in numpy
    // float32, with the quadric D A D^T of the inverse placement and the
    // Wyvill kernel range (k(hi), k(lo)) clamped to (0, 1).
    struct Case {
        UT_BoundingBox box;
        float w, lo, hi;
    } cases[] = {
        {UT_BoundingBox(0.1f, -0.2f, 0, 0.6f, 0.3f, 0.5f), 1.5f, 0.0840492f, 1.5f},
        {UT_BoundingBox(-0.9f, 0.3f, -0.4f, -0.5f, 0.6f, 0.1f), -0.8f, -0.000344896f, 0},
        {UT_BoundingBox(0.5f, -0.6f, 0.5f, 1, -0.3f, 0.9f), 2, 0, 1.60865f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        GEO_MetaBallDensity d;
        d.setWeight(c.w);
        d.transform(skewed(0.2f, -0.1f, 0.3f));
        UT_Vector2 r = d.densityRange(c.box);
        EXPECT_NEAR(r.x(), c.lo, 2e-5);
        EXPECT_NEAR(r.y(), c.hi, 2e-5);
    }
}

TEST(GEO_MetaBallDensityTest, GradientMatchesDifferences)
{
    GEO_MetaBallDensity d;
    d.setWeight(2);
    d.setKernel(kernel("eased"));
    d.transform(skewed(0.2f, -0.1f, 0.3f));
    for (UT_Vector3 p : {UT_Vector3(0.5f, 0.3f, 0.1f), UT_Vector3(-0.4f, 0.2f, 0.9f)}) {
        UT_Vector3 g;
        EXPECT_FLOAT_EQ(d.densityGradient(p, g), d.density(p));
        const float h = 1e-3f;
        for (int j = 0; j < 3; j++) {
            UT_Vector3 a = p, b = p;
            a[j] += h;
            b[j] -= h;
            EXPECT_NEAR(g[j], (d.density(a) - d.density(b)) / (2 * h), 1e-2);
        }
    }
    UT_Vector3 g(9, 9, 9);
    EXPECT_EQ(d.densityGradient(UT_Vector3(9, 0, 0), g), 0.0f);
    EXPECT_EQ(g, UT_Vector3(0, 0, 0));
}

TEST(GEO_MetaBallDensityTest, RayCoefficients)
{
    GEO_MetaBallDensity d;
    d.setWeight(2);
    GEO_MetaRay ray(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0));
    EXPECT_EQ(d.rayMayHit(ray), 1);
    EXPECT_FLOAT_EQ(d.rayA(), 1);
    EXPECT_FLOAT_EQ(d.rayB(), -5);
    EXPECT_FLOAT_EQ(d.rayC(), 0);
    // The centre keeps the full weight along the ray as it does in space:
    // 0 at r = 0 exactly would give a ray through the centre a hole in the
    // density that the ball does not have.
    EXPECT_FLOAT_EQ(d.rayDensity(5, 0), 2.0f);
    EXPECT_FLOAT_EQ(d.rayDensity(5.5f, 0), 2 * kernel("wyvill").value(0.25f));
    EXPECT_EQ(d.rayDensity(7, 0), 0.0f);
    UT_Vector2 r = d.rayDensityRange(UT_Vector2(4.6f, 5.2f), 0);
    EXPECT_FLOAT_EQ(r.y(), 2.0f);
    EXPECT_TRUE(metatest::sameRange(d.rayDensityRange(UT_Vector2(6.5f, 8), 0), UT_Vector2(0, 0)));

    // A ray passing wide of the ball is turned away; the same id reuses
    // the cached answer.
    GEO_MetaRay wide(UT_Vector3(-5, 3, 0), UT_Vector3(1, 0, 0));
    EXPECT_EQ(d.rayMayHit(wide), 0);
    EXPECT_EQ(d.rayMayHit(wide), 0);
    EXPECT_EQ(d.rayId(), wide.id());

    // Along a skewed ray the coefficients give the point densities.
    d.transform(skewed(0.3f, 0.2f, -0.1f));
    GEO_MetaRay slant(UT_Vector3(-2, -1, 0.5f), UT_Vector3(1, 0.6f, -0.2f));
    d.rayMayHit(slant);
    for (float t = 0; t < 4; t += 0.25f)
        EXPECT_NEAR(d.rayDensity(t, 0), d.density(slant.origin + slant.direction * t), 1e-4);
}

TEST(GEO_MetaBallDensityTest, RayRangesHoldEverySampledDensity)
{
    // Along any ray the range of a stretch holds the density of every
    // point of it (the point densities are those of the Python reference
    // below), ends in the right order for either sign of the weight, and
    // a stretch outside the influence gives (0, 0).
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> pos(-3, 3), unit(0, 1);
    for (float w : {2.0f, -0.7f}) {
        SCOPED_TRACE(w);
        GEO_MetaBallDensity d;
        d.setWeight(w);
        d.setKernel(kernel("eased"));
        d.transform(skewed(0.25f, -0.15f, 0.2f));
        for (int n = 0; n < 60; n++) {
            GEO_MetaRay ray(UT_Vector3(pos(rng), pos(rng), pos(rng)),
                            UT_Vector3(pos(rng), pos(rng), pos(rng)));
            d.rayMayHit(ray);
            const float t0 = unit(rng) * 2, t1 = t0 + unit(rng);
            UT_Vector2 r = d.rayDensityRange(UT_Vector2(t0, t1), 0);
            ASSERT_LE(r.x(), r.y());
            for (int s = 0; s <= 20; s++) {
                const float t = t0 + (t1 - t0) * float(s) / 20;
                const float v = d.density(ray.origin + ray.direction * t);
                ASSERT_GE(v, r.x() - 1e-4f) << n << " " << t;
                ASSERT_LE(v, r.y() + 1e-4f) << n << " " << t;
            }
        }
    }
}

TEST(GEO_MetaBallDensityTest, DensitiesMatchTheReference)
{
    struct Case {
        const char *kernel;
        float w;
        UT_Matrix4 m;
        UT_Vector3 p;
    };
    std::vector<Case> cases;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-0.8f, 1.0f);
    for (const char *k : {"wyvill", "eased", "blinn", "links"})
        for (int n = 0; n < 12; n++)
            cases.push_back({k, n % 2 ? 1.5f : -0.5f, skewed(0.1f, 0.2f, 0.3f),
                             UT_Vector3(pos(rng), pos(rng), pos(rng))});
    std::ostringstream in;
    in.precision(9);
    for (const Case &c : cases)
        in << "ball " << c.kernel << ' ' << c.w << metatest::matrixWords(c.m) << ' ' << c.p.x()
           << ' ' << c.p.y() << ' ' << c.p.z() << '\n';
    std::vector<std::string> ref;
    if (!metatest::reference(in.str(), ref))
        GTEST_SKIP() << "no python reference";
    ASSERT_EQ(ref.size(), cases.size());
    int inside = 0;
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        GEO_MetaBallDensity d;
        d.setWeight(cases[i].w);
        d.setKernel(kernel(cases[i].kernel));
        d.transform(cases[i].m);
        double expect = std::stod(ref[i]);
        inside += expect != 0;
        // The exponential kernel comes from a table: a little looser.
        EXPECT_NEAR(d.density(cases[i].p), expect, 2e-5);
    }
    EXPECT_GT(inside, 10);
}
