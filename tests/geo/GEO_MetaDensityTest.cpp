/*
 * Checks the density fields of metaballs and superquadrics once a matrix has placed them. Values
 * and bounds are compared with figures worked out by hand, gradients with finite differences, and
 * a superquadric shaped as a sphere with the ball it should equal. The fields are driven through
 * setTransform, whose result tells whether the matrix could be used.
 */
#include "geo/GEO_MetaPrim.h"

#include <gtest/gtest.h>

namespace {

UT_Matrix4 scaleTranslate(float s, float tx, float ty, float tz)
{
    UT_Matrix4 m;
    m.identity();
    m(0, 0) = m(1, 1) = m(2, 2) = s;
    // Translation sits in the fourth row, as for row vectors multiplied from the left.
    m(3, 0) = tx;
    m(3, 1) = ty;
    m(3, 2) = tz;
    return m;
}

} // namespace

TEST(GEO_MetaDensityTest, BallFieldFollowsItsPlacement)
{
    GEO_MetaBallDensity d;
    d.setWeight(1.0f);
    EXPECT_FLOAT_EQ(d.density(UT_Vector3(0, 0, 0)), 1.0f);
    EXPECT_NEAR(d.density(UT_Vector3(1, 0, 0)), 0.0f, 1e-6);
    EXPECT_EQ(d.density(UT_Vector3(1.1f, 0, 0)), 0.0f);

    d.setWeight(2.5f);
    // Scale 2 and a shift of 3 along x put the centre at (3, 0, 0) with radius 2, hence x from 1
    // to 5.
    ASSERT_EQ(d.setTransform(scaleTranslate(2, 3, 0, 0)), 1);
    const UT_BoundingBox &b = d.getBounds();
    EXPECT_FLOAT_EQ(b.xmin, 1);
    EXPECT_FLOAT_EQ(b.xmax, 5);
    EXPECT_FLOAT_EQ(b.ymin, -2);
    EXPECT_FLOAT_EQ(b.zmax, 2);
    EXPECT_FLOAT_EQ(d.density(UT_Vector3(3, 0, 0)), 2.5f);
    // Halfway out: r = 0.25 in the local frame.
    const GEO_MetaKernel *k = d.kernel();
    // The kernel takes the squared local distance: 1 unit out of a radius of 2 is 0.5, squared
    // 0.25.
    EXPECT_FLOAT_EQ(d.density(UT_Vector3(3, 1, 0)), 2.5f * k->value(0.25f));

    // A singular placement places nothing.
    EXPECT_EQ(d.setTransform(scaleTranslate(0, 1, 1, 1)), 0);
    EXPECT_EQ(d.density(UT_Vector3(1, 1, 1)), 0.0f);
}

TEST(GEO_MetaDensityTest, GradientsMatchFiniteDifferences)
{
    UT_Matrix4 m = scaleTranslate(1.5f, 0.2f, -0.1f, 0.3f);
    m(0, 1) = 0.4f; // shear, so that the inverse is not diagonal
    GEO_MetaBallDensity ball;
    GEO_MetaSQuadDensity squad;
    squad.setXYExponent(0.5f);
    squad.setZExponent(0.5f);
    for (GEO_MetaDensity *d : {static_cast<GEO_MetaDensity *>(&ball),
                               static_cast<GEO_MetaDensity *>(&squad)}) {
        d->setWeight(2);
        d->setKernel(GEO_MetaKernelList::getList()->findKernel("eased"));
        ASSERT_EQ(d->setTransform(m), 1);
        // Both points lie inside the ball's influence, at squared local distances of about 0.10
        // and 0.41, so the gradients compared are not trivially zero.
        for (UT_Vector3 p : {UT_Vector3(0.5f, 0.3f, 0.1f), UT_Vector3(-0.4f, 0.2f, 0.9f)}) {
            UT_Vector3 g;
            float v = d->densityGradient(p, g);
            EXPECT_FLOAT_EQ(v, d->density(p));
            const float h = 1e-3f;
            for (int j = 0; j < 3; j++) {
                UT_Vector3 a = p, b = p;
                a[j] += h;
                b[j] -= h;
                // The central difference divides float rounding by 0.002, so the tolerance is far
                // looser than for the densities.
                EXPECT_NEAR(g[j], (d->density(a) - d->density(b)) / (2 * h), 2e-2);
            }
        }
    }
}

TEST(GEO_MetaDensityTest, RoundSuperquadricMatchesTheBall)
{
    GEO_MetaBallDensity ball;
    GEO_MetaSQuadDensity squad;
    squad.setXYExponent(0.5f); // stored exponents of 1: a sphere
    squad.setZExponent(0.5f);
    UT_Matrix4 m = scaleTranslate(2, 1, 2, 3);
    ball.setTransform(m);
    squad.setTransform(m);
    ball.setWeight(1.5f);
    squad.setWeight(1.5f);
    for (float t = -1.2f; t <= 1.2f; t += 0.1f) {
        // In the local frame this is (0.6t, 0.4t, 0.5t), with squared length 0.77 t^2. At t = -1.2
        // that is 1.11, outside the ball, so the line samples both the empty space and the inside.
        UT_Vector3 p(1 + 2 * t * 0.6f, 2 + 2 * t * 0.8f * 0.5f, 3 + t);
        EXPECT_NEAR(squad.density(p), ball.density(p), 1e-5);
    }
    // The cube placed by m bounds the superquadric.
    EXPECT_FLOAT_EQ(squad.getBounds().xmin, -1);
    EXPECT_FLOAT_EQ(squad.getBounds().zmax, 5);
}
