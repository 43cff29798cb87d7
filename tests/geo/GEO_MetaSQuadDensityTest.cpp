#include "MetaTestSupport.h"

#include <gtest/gtest.h>

#include "math/UT_FunctionTable.h"

#include <random>
#include <sstream>

using metatest::place;
using metatest::skewed;

using metatest::kernel;

TEST(GEO_MetaSQuadDensityTest, NewLeafIsTheUnitBall)
{
    GEO_MetaSQuadDensity d;
    EXPECT_FLOAT_EQ(d.getExponentXY(), 0.5f);
    EXPECT_FLOAT_EQ(d.density(UT_Vector3(0, 0, 0)), 1.0f);
    EXPECT_NEAR(d.density(UT_Vector3(0.5f, 0, 0)), kernel("wyvill").value(0.25f), 1e-5);
    EXPECT_EQ(d.density(UT_Vector3(1.2f, 0, 0)), 0.0f);
    EXPECT_FLOAT_EQ(d.bounds().xmin, -1);
    EXPECT_FLOAT_EQ(d.bounds().zmax, 1);

    // A round superquadric and a ball with the same placement agree.
    GEO_MetaBallDensity ball;
    UT_Matrix4 m = place(2, 1, 2, 3);
    ball.transform(m);
    d.transform(m);
    ball.setWeight(1.5f);
    d.setWeight(1.5f);
    for (float t = -1.2f; t <= 1.2f; t += 0.1f) {
        UT_Vector3 p(1 + 2 * t * 0.6f, 2 + t * 0.8f, 3 + t);
        EXPECT_NEAR(d.density(p), ball.density(p), 2e-5);
    }
    EXPECT_FLOAT_EQ(d.bounds().xmin, -1);
    EXPECT_FLOAT_EQ(d.bounds().zmax, 5);

    d.transform(place(1, 0, 0, 5));
    EXPECT_FLOAT_EQ(d.bounds().zmin, 6);
    EXPECT_FLOAT_EQ(d.bounds().zmax, 10);

    d.setExponentXY(2);
    EXPECT_FLOAT_EQ(d.getExponentXY(), 2.0f);
    d.reset();
    EXPECT_FLOAT_EQ(d.getExponentXY(), 0.5f);
    EXPECT_FLOAT_EQ(d.bounds().zmax, 1);
}

TEST(GEO_MetaSQuadDensityTest, PowerTablesAreShared)
{
    GEO_MetaSQuadDensity a, b, c;
    a.setExponentXY(1.3f);
    b.setExponentXY(1.3f + 1e-6f);
    c.setExponentXY(1.4f);
    EXPECT_EQ(a.tableXY(), b.tableXY());
    EXPECT_NE(a.tableXY(), c.tableXY());
    // The cache keeps 30 tables; one held by a leaf outlives its eviction.
    const GEO_MetaPowTable *held = a.tableXY();
    for (int k = 0; k < 40; k++)
        GEO_MetaSQuadDensity::getPowTable(3.0f + 0.01f * float(k));
    EXPECT_EQ(GEO_MetaSQuadDensity::powTableCount(), 30);
    EXPECT_EQ(a.tableXY(), held);
    EXPECT_FLOAT_EQ(held->lookup(0.25f), float(std::pow(0.25, 2.6)));
    EXPECT_FLOAT_EQ(held->lookup(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(held->lookup(-1.0f), 0.0f);
    // Just below 1 the lookup stays inside the table.
    EXPECT_NEAR(held->lookup(0.99999994f), 1.0f, 1e-4);

    // The samples are those of the shared function table: 2048 intervals,
    // the exponent as its parameter, sample i = (i * float(1/2048))^e and
    // linear interpolation between them.
    const UT_FunctionTable &ft = held->table();
    EXPECT_EQ(ft.getCount(), 2048);
    EXPECT_FLOAT_EQ(ft.getParam(), 2.6f);
    const float step = 1.0f / 2048.0f;
    for (int i : {0, 1, 512, 1000, 2047, 2048}) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(ft.getSamples()[i], float(std::pow(double(float(i) * step), double(2 * 1.3f))));
    }
    const double x = 0.3 * 2048, f = x - std::floor(x);
    const double want = (1 - f) * std::pow(std::floor(x) / 2048, 2.6) +
                        f * std::pow((std::floor(x) + 1) / 2048, 2.6);
    EXPECT_NEAR(held->lookup(0.3f), want, 1e-6);
}

// Exponents that are zero, negative or not a number leave the leaf with no
// field (density, gradient and range 0). A zero exponent divides by zero in
// the derived ratios; a negative one makes the power tables infinite at 0
// (0 to a negative power), so the field would be infinite or not a number
// along the leaf's axes. The primitive never passes such values (below
// 0.001 it passes 500), so only a direct caller meets this.
TEST(GEO_MetaSQuadDensityTest, BadExponentsLeaveNoField)
{
    GEO_MetaSQuadDensity d;
    for (float e : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(e);
        d.setExponentXY(e);
        EXPECT_EQ(d.density(UT_Vector3(0, 0, 0)), 0.0f);
        UT_Vector3 g;
        EXPECT_EQ(d.densityGradient(UT_Vector3(0.1f, 0, 0), g), 0.0f);
        EXPECT_TRUE(metatest::sameRange(d.densityRange(d.bounds()), UT_Vector2(0, 0)));
        d.setExponentXY(0.5f);
        EXPECT_FLOAT_EQ(d.density(UT_Vector3(0, 0, 0)), 1.0f);
    }
}

// A placement that flattens the leaf has no inverse; what the inversion
// leaves behind is a partly eliminated matrix, which would spread the field
// over points the flat leaf never reaches. Such a leaf has no field (every
// query 0), while its bounds still follow the placement.
TEST(GEO_MetaSQuadDensityTest, FlatPlacementLeavesNoField)
{
    GEO_MetaSQuadDensity d;
    UT_Matrix4 flat;
    flat.identity();
    flat(2, 2) = 0;
    flat(3, 0) = 2;
    d.transform(flat);
    EXPECT_FLOAT_EQ(d.bounds().xmin, 1);
    EXPECT_FLOAT_EQ(d.bounds().xmax, 3);
    EXPECT_FLOAT_EQ(d.bounds().zmin, 0);
    EXPECT_FLOAT_EQ(d.bounds().zmax, 0);
    for (UT_Vector3 p : {UT_Vector3(2, 0, 0), UT_Vector3(2.5f, 0.2f, 0), UT_Vector3(0, 0, 0)}) {
        SCOPED_TRACE(p.x());
        EXPECT_EQ(d.density(p), 0.0f);
        UT_Vector3 g(1, 1, 1);
        EXPECT_EQ(d.densityGradient(p, g), 0.0f);
        EXPECT_EQ(g, UT_Vector3(0, 0, 0));
    }
    EXPECT_TRUE(metatest::sameRange(d.densityRange(d.bounds()), UT_Vector2(0, 0)));
    // Placed again by an invertible matrix, the field is back.
    d.reset();
    EXPECT_FLOAT_EQ(d.density(UT_Vector3(0, 0, 0)), 1.0f);
}

TEST(GEO_MetaSQuadDensityTest, RangesHoldEverySampledDensity)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-2.0f, 2.0f), size(0.01f, 1.2f), unit(0, 1);
    struct Shape {
        float exy, ez, w;
    } shapes[] = {{0.5f, 0.5f, 2}, {0.2f, 1.5f, 1}, {2.0f, 0.3f, -1}, {1.0f, 1.0f, 0.5f}};
    for (const Shape &s : shapes) {
        SCOPED_TRACE(s.exy);
        GEO_MetaSQuadDensity d;
        d.setExponentXY(s.exy);
        d.setExponentZ(s.ez);
        d.setWeight(s.w);
        d.transform(skewed(0.1f, 0, 0.2f));
        for (int n = 0; n < 300; n++) {
            float x = pos(rng), y = pos(rng), z = pos(rng);
            UT_BoundingBox box(x, y, z, x + size(rng), y + size(rng), z + size(rng));
            UT_Vector2 r = d.densityRange(box);
            for (int k = 0; k < 20; k++) {
                UT_Vector3 p(box.xmin + unit(rng) * (box.xmax - box.xmin),
                             box.ymin + unit(rng) * (box.ymax - box.ymin),
                             box.zmin + unit(rng) * (box.zmax - box.zmin));
                float v = d.density(p);
                ASSERT_GE(v, r.x() - 1e-4f);
                ASSERT_LE(v, r.y() + 1e-4f);
            }
        }
        EXPECT_TRUE(metatest::sameRange(d.densityRange(UT_BoundingBox(7, 7, 7, 8, 8, 8)),
                                        UT_Vector2(0, 0)));
        // Rays are never turned away; their ranges hold their densities.
        GEO_MetaRay ray(UT_Vector3(-3, -2, 9), UT_Vector3(1, 0.7f, -3));
        EXPECT_EQ(d.rayMayHit(ray), 1);
        // Also a ray far from the leaf: the ranges, not this, cull it.
        GEO_MetaRay far(UT_Vector3(50, 50, 50), UT_Vector3(0, 0, 1));
        EXPECT_EQ(d.rayMayHit(far), 1);
        EXPECT_TRUE(metatest::sameRange(d.rayDensityRange(UT_Vector2(0, 10), 0), UT_Vector2(0, 0)));
        EXPECT_EQ(d.rayMayHit(ray), 1);
        for (float t = 0; t < 6; t += 0.5f) {
            UT_Vector2 r = d.rayDensityRange(UT_Vector2(t, t + 0.5f), 0);
            for (float u = t; u <= t + 0.5f; u += 0.05f) {
                float v = d.rayDensity(u, 0);
                EXPECT_NEAR(v, d.density(ray.origin + ray.direction * u), 1e-4);
                EXPECT_GE(v, r.x() - 1e-4f);
                EXPECT_LE(v, r.y() + 1e-4f);
            }
        }
    }
}

TEST(GEO_MetaSQuadDensityTest, GradientIsTheRateOfChange)
{
    // The gradient is the density's own rate of change, so that normals
    // summed over balls and superquadrics weigh each field alike.
    struct Shape {
        float exy, ez;
    } shapes[] = {{0.5f, 0.5f}, {0.3f, 0.8f}, {1.5f, 0.6f}};
    for (const Shape &s : shapes) {
        SCOPED_TRACE(s.exy);
        GEO_MetaSQuadDensity d;
        d.setExponentXY(s.exy);
        d.setExponentZ(s.ez);
        d.setWeight(2);
        d.setKernel(kernel("eased"));
        d.transform(skewed(0.2f, -0.1f, 0.3f));
        for (UT_Vector3 p : {UT_Vector3(0.5f, 0.3f, 0.1f), UT_Vector3(-0.4f, 0.2f, 0.6f)}) {
            UT_Vector3 g;
            EXPECT_NEAR(d.densityGradient(p, g), d.density(p), 1e-6);
            const float h = 1e-3f;
            for (int j = 0; j < 3; j++) {
                UT_Vector3 a = p, b = p;
                a[j] += h;
                b[j] -= h;
                float fd = (d.density(a) - d.density(b)) / (2 * h);
                EXPECT_NEAR(g[j], fd, 0.03f + 0.03f * std::fabs(fd));
            }
        }
    }
}

TEST(GEO_MetaSQuadDensityTest, DensitiesMatchTheReference)
{
    struct Case {
        const char *kernel;
        float w, exy, ez;
        UT_Vector3 p;
    };
    std::vector<Case> cases;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> pos(-1.0f, 1.3f);
    const float exps[][2] = {{0.5f, 0.5f}, {0.25f, 1.0f}, {1.5f, 0.4f}};
    for (const char *k : {"wyvill", "links"})
        for (const auto &e : exps)
            for (int n = 0; n < 8; n++)
                cases.push_back({k, 1.5f, e[0], e[1], UT_Vector3(pos(rng), pos(rng), pos(rng))});
    UT_Matrix4 m = skewed(0.1f, 0.2f, 0.3f);
    std::ostringstream in;
    in.precision(9);
    // Each case twice: with exact powers, and with powers from lookup
    // tables of 2048 steps as the leaf takes them.
    for (const char *kind : {"squad", "squadtab"})
        for (const Case &c : cases)
            in << kind << ' ' << c.kernel << ' ' << c.w << ' ' << c.exy << ' ' << c.ez
               << metatest::matrixWords(m) << ' ' << c.p.x() << ' ' << c.p.y() << ' '
               << c.p.z() << '\n';
    std::vector<std::string> ref;
    if (!metatest::reference(in.str(), ref))
        GTEST_SKIP() << "no python reference";
    ASSERT_EQ(ref.size(), 2 * cases.size());
    int inside = 0;
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        GEO_MetaSQuadDensity d;
        d.setWeight(cases[i].w);
        d.setKernel(kernel(cases[i].kernel));
        d.setExponentXY(cases[i].exy);
        d.setExponentZ(cases[i].ez);
        d.transform(m);
        double expect = std::stod(ref[i]);
        inside += expect != 0;
        // Powers come from tables of 2048 steps; those of exponents below 1
        // are steep near 0, where linear steps miss by up to a few percent.
        bool steep = 2 * cases[i].exy < 1 || 2 * cases[i].ez < 1 || 2 * cases[i].ez > 1;
        EXPECT_NEAR(d.density(cases[i].p), expect, steep ? 0.03 : 2e-3);
        // Against the same tables, only rounding is left.
        EXPECT_NEAR(d.density(cases[i].p), std::stod(ref[cases.size() + i]), 5e-6);
    }
    EXPECT_GT(inside, 10);
}
