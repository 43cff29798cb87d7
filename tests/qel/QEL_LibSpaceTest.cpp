// The space group: conversions through the instance's transforms, NDC
// conversions, and transforms built from and split into their parts.
#include "tests/qel/QEL_LibHarness.h"

#include "math/UT_Matrix4.h"

#include <gtest/gtest.h>

using namespace qellibtest;

namespace {

class QEL_LibSpaceTest : public ::testing::Test {
protected:
    std::unique_ptr<QEL_Context> ctx = newLibContext();
};

TEST_F(QEL_LibSpaceTest, InstanceTransforms)
{
    // The object transform scales x by 2 and moves by (1, 2, 3).
    UT_Matrix4 ow;
    ow.identity();
    ow(0, 0) = 2;
    ow(3, 0) = 1, ow(3, 1) = 2, ow(3, 2) = 3;
    struct Case {
        const char *op;
        std::vector<float> in, want;
    };
    const Case cases[] = {
        {"ow_space@VV", {1, 1, 1}, {3, 3, 4}},
        {"wo_space@VV", {3, 3, 4}, {1, 1, 1}},
        {"ow_vspace@VV", {1, 1, 1}, {2, 1, 1}},
        // Normals go through the transpose of ow's 3x3, not of wo's.
        {"wo_nspace@VV", {1, 1, 1}, {2, 1, 1}},
        {"ow_nspace@VV", {1, 1, 1}, {0.5f, 1, 1}},
        // No texture transform was set: the identity.
        {"wt_space@VV", {1, 2, 3}, {1, 2, 3}},
        {"toNDC@VV", {2, 1, 4}, {1, 0.75f, 4}},
        {"toNDC@VV", {2, 1, -2}, {1.5f, 1, -2}},
        // A depth within 0.00001 of 0 divides by 0.00001.
        {"toNDC@VV", {1, 0, 0}, {100000.5f, 0.5f, 0}},
        {"toNDC@VV", {-1, 2, 0.00001f}, {-99999.5f, 200000.5f, 0.00001f}},
        {"fromNDC@VV", {1, 0.75f, 4}, {2, 1, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        OpCall call(*ctx, c.op, {U('V', {0, 0, 0}), U('V', c.in)});
        call.instance().setTransform(ow);
        call.run();
        EXPECT_EQ(call.comps(0), c.want);
    }
    OpCall m(*ctx, "ow_space@4", {U('4', std::vector<float>(16, 0))});
    m.instance().setTransform(ow);
    EXPECT_EQ(m.run(), 2);
    EXPECT_EQ(m.f(0, 0, 12), 1.0f);
    // A P keeps its w: the translation is weighted by it.
    OpCall p(*ctx, "ow_space@PP", {U('P', {0, 0, 0, 0}), U('P', {1, 1, 1, 0})});
    p.instance().setTransform(ow);
    p.run();
    EXPECT_EQ(p.comps(0), (std::vector<float>{2, 1, 1, 0}));
}

// A texture transform with a shear, so that a matrix and its transpose
// differ: wt's 3x3 is A = [[2, 1, 0], [0, 1, 0], [0, 0, 1]] with the
// translation (1, 2, 3); tw's 3x3 is A^-1 = [[0.5, -0.5, 0], [0, 1, 0],
// [0, 0, 1]]. The normals go through the transpose of the other matrix:
// wt_nspace through A^-T, tw_nspace through A^T. Worked by hand with row
// vectors.
TEST_F(QEL_LibSpaceTest, TextureTransformsAndTheirNormals)
{
    UT_Matrix4 wt;
    wt.identity();
    wt(0, 0) = 2;
    wt(0, 1) = 1;
    wt(3, 0) = 1, wt(3, 1) = 2, wt(3, 2) = 3;
    struct Case {
        const char *op;
        std::vector<float> in, want;
    };
    const Case cases[] = {
        {"wt_space@VV", {1, 1, 1}, {3, 4, 4}},
        {"tw_space@VV", {3, 4, 4}, {1, 1, 1}},
        {"wt_vspace@VV", {1, 1, 1}, {2, 2, 1}},
        {"tw_vspace@VV", {1, 1, 1}, {0.5f, 0.5f, 1}},
        {"wt_nspace@VV", {1, 1, 1}, {0, 1, 1}},
        {"tw_nspace@VV", {1, 1, 1}, {3, 1, 1}},
        // The object transform was not set: the identity.
        {"ow_nspace@VV", {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        OpCall call(*ctx, c.op, {U('V', {0, 0, 0}), U('V', c.in)});
        call.instance().setSecondTransform(wt);
        call.run();
        const std::vector<float> got = call.comps(0);
        ASSERT_EQ(got.size(), 3u);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[size_t(k)], c.want[size_t(k)], 1e-6) << k;
    }
    OpCall p(*ctx, "wt_space@PP", {U('P', {0, 0, 0, 0}), U('P', {1, 1, 1, 0})});
    p.instance().setSecondTransform(wt);
    p.run();
    EXPECT_EQ(p.comps(0), (std::vector<float>{2, 2, 1, 0}));
    OpCall m(*ctx, "tw_space@4", {U('4', std::vector<float>(16, 0))});
    m.instance().setSecondTransform(wt);
    m.run();
    EXPECT_NEAR(m.f(0, 0, 1), -0.5f, 1e-6);
    EXPECT_NEAR(m.f(0, 0, 12), -0.5f, 1e-6);
    EXPECT_NEAR(m.f(0, 0, 13), -1.5f, 1e-6);

    // A point keeps its three components: a transform whose last column
    // gives w = z + 1 does not divide by it.
    UT_Matrix4 proj;
    proj.identity();
    proj(2, 3) = 1;
    OpCall w(*ctx, "ow_space@VV", {U('V', {0, 0, 0}), U('V', {1, 2, 3})});
    w.instance().setTransform(proj);
    w.run();
    EXPECT_EQ(w.comps(0), (std::vector<float>{1, 2, 3}));
}

// The pivot form: scale and rotation about the pivot, then the
// translation (trs code 0, SRT). A turn by 30 degrees about Z takes
// (1, 0, 0) to (cos 30, sin 30, 0) and (0, 1, 0) to (-sin 30, cos 30, 0) for
// row vectors, so about the pivot (1, 0, 0) the pivot stays, (2, 0, 0) goes
// to (1 + cos 30, sin 30, 0) and (1, 1, 0) to (1 - sin 30, cos 30, 0); the
// translation (0.5, 0, 0) follows.
// Cracking with the same codes and pivot gives back every component.
TEST_F(QEL_LibSpaceTest, TransformsAboutAPivot)
{
    OpCall make(*ctx, "maketransform@4IIVVVV",
                {U('4', std::vector<float>(16, 0)), UI(0), UI(0), U('V', {0.5f, 0, 0}),
                 U('V', {0, 0, 30}), U('V', {1, 1, 1}), U('V', {1, 0, 0})});
    make.run();
    const std::vector<float> m = make.comps(0);
    ASSERT_EQ(m.size(), 16u);
    auto apply = [&](float x, float y, float z) {
        std::vector<float> out(3);
        for (int c = 0; c < 3; c++)
            out[size_t(c)] = x * m[size_t(c)] + y * m[size_t(4 + c)] + z * m[size_t(8 + c)] +
                             m[size_t(12 + c)];
        return out;
    };
    struct Case {
        float in[3], want[3];
    } points[] = {{{1, 0, 0}, {1.5f, 0, 0}},
                  {{2, 0, 0}, {2.3660254f, 0.5f, 0}},
                  {{1, 1, 0}, {1.0f, 0.8660254f, 0}}};
    for (const Case &c : points) {
        SCOPED_TRACE(testing::Message() << c.in[0] << "," << c.in[1]);
        const std::vector<float> got = apply(c.in[0], c.in[1], c.in[2]);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[size_t(k)], c.want[k], 1e-5) << k;
    }
    const std::vector<float> want[3] = {{0.5f, 0, 0}, {0, 0, 30}, {1, 1, 1}};
    for (int comp = 0; comp < 3; comp++) {
        SCOPED_TRACE(testing::Message() << "component " << comp);
        OpCall crack(*ctx, "cracktransform@VIIIV4",
                     {U('V', {0, 0, 0}), UI(0), UI(0), UI(comp), U('V', {1, 0, 0}), U('4', m)});
        crack.run();
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(crack.f(0, 0, k), want[comp][size_t(k)], 1e-4) << k;
    }
}

TEST_F(QEL_LibSpaceTest, MakeAndCrackTransforms)
{
    auto make = [&](int trs, int xyz, std::vector<float> t, std::vector<float> r) {
        OpCall c(*ctx, "maketransform@4IIVVV",
                 {U('4', std::vector<float>(16, 0)), UI(trs), UI(xyz), U('V', t), U('V', r),
                  U('V', {1, 1, 1})});
        c.run();
        return c.comps(0);
    };
    const std::vector<float> moved = make(5, 0, {1, 2, 3}, {0, 0, 0});
    EXPECT_EQ(moved, (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
    const std::vector<float> rotated = make(0, 0, {1, 2, 3}, {30, 10, 0});
    EXPECT_EQ(make(9, 0, {1, 2, 3}, {30, 10, 0}), make(5, 0, {1, 2, 3}, {30, 10, 0}));
    EXPECT_EQ(make(-3, 0, {1, 2, 3}, {30, 10, 0}), rotated);
    EXPECT_NE(make(5, 0, {1, 2, 3}, {30, 10, 0}), rotated);

    OpCall crack(*ctx, "cracktransform@VIIIV4",
                 {U('V', {0, 0, 0}), UI(0), UI(0), UI(1), U('V', {0, 0, 0}), U('4', rotated)});
    crack.run();
    EXPECT_NEAR(crack.f(0, 0, 0), 30, 1e-4);
    EXPECT_NEAR(crack.f(0, 0, 1), 10, 1e-4);
    EXPECT_NEAR(crack.f(0, 0, 2), 0, 1e-4);
    OpCall t(*ctx, "cracktransform@VIIIV4",
             {U('V', {0, 0, 0}), UI(5), UI(0), UI(0), U('V', {0, 0, 0}), U('4', moved)});
    t.run();
    EXPECT_EQ(t.comps(0), (std::vector<float>{1, 2, 3}));

    OpCall v(*ctx, "vtransform@VV4", {U('V', {0, 0, 0}), U('V', {1, 1, 1}), U('4', moved)});
    v.run();
    EXPECT_EQ(v.comps(0), (std::vector<float>{1, 1, 1}));
}

// The trs code picks the order of scale, rotate and translate (0 SRT .. 5
// TRS, clamped), the xyz code the order of the axis rotations (0 XYZ .. 5
// ZYX, clamped). Expected matrices: tests/qel/space_ref.py (row vectors,
// each step applied after the one before it).
TEST_F(QEL_LibSpaceTest, MakeTransformOrderCodes)
{
    struct Case {
        int trs, xyz;
        float m[16];
    };
    const Case cases[] = {
        {0, 0, {0.707107f, 1.224745f, -1.414214f, 0.000000f, -1.719670f, 2.217597f, 1.060660f, 0.000000f, 2.956796f, 1.121320f, 2.449490f, 0.000000f, 1.000000f, 2.000000f, 3.000000f, 1.000000f}},
        {1, 0, {0.707107f, 1.224745f, -1.414214f, 0.000000f, -1.719670f, 2.217597f, 1.060660f, 0.000000f, 2.956796f, 1.121320f, 2.449490f, 0.000000f, 1.424704f, 2.931761f, 1.837117f, 1.000000f}},
        {2, 0, {0.707107f, 1.837117f, -2.828427f, 0.000000f, -1.146447f, 2.217597f, 1.414214f, 0.000000f, 1.478398f, 0.840990f, 2.449490f, 0.000000f, 1.000000f, 2.000000f, 3.000000f, 1.000000f}},
        {3, 0, {0.707107f, 1.837117f, -2.828427f, 0.000000f, -1.146447f, 2.217597f, 1.414214f, 0.000000f, 1.478398f, 0.840990f, 2.449490f, 0.000000f, 2.000000f, 6.000000f, 12.000000f, 1.000000f}},
        {4, 0, {0.707107f, 1.224745f, -1.414214f, 0.000000f, -1.719670f, 2.217597f, 1.060660f, 0.000000f, 2.956796f, 1.121320f, 2.449490f, 0.000000f, 6.138154f, 9.023899f, 8.055576f, 1.000000f}},
        {5, 0, {0.707107f, 1.837117f, -2.828427f, 0.000000f, -1.146447f, 2.217597f, 1.414214f, 0.000000f, 1.478398f, 0.840990f, 2.449490f, 0.000000f, 2.849407f, 8.795282f, 7.348469f, 1.000000f}},
        {0, 1, {0.707107f, 1.732051f, -0.707107f, 0.000000f, -0.530330f, 1.299038f, 2.651650f, 0.000000f, 3.674235f, -1.000000f, 1.224745f, 0.000000f, 1.000000f, 2.000000f, 3.000000f, 1.000000f}},
        {0, 2, {0.094734f, 1.578298f, -1.224745f, 0.000000f, -2.250000f, 1.299038f, 1.500000f, 0.000000f, 2.638958f, 1.742383f, 2.449490f, 0.000000f, 1.000000f, 2.000000f, 3.000000f, 1.000000f}},
        {0, 3, {0.707107f, 1.767767f, -0.612372f, 0.000000f, -2.598076f, 1.299038f, 0.750000f, 0.000000f, 1.414214f, 0.707107f, 3.674235f, 0.000000f, 1.000000f, 2.000000f, 3.000000f, 1.000000f}},
        {0, 4, {1.319479f, 1.500000f, -0.094734f, 0.000000f, -1.306787f, 1.299038f, 2.367447f, 0.000000f, 2.449490f, -2.000000f, 2.449490f, 0.000000f, 1.000000f, 2.000000f, 3.000000f, 1.000000f}},
        {0, 5, {0.707107f, 1.853553f, 0.253653f, 0.000000f, -1.837117f, 0.380479f, 2.340990f, 0.000000f, 2.828427f, -1.414214f, 2.449490f, 0.000000f, 1.000000f, 2.000000f, 3.000000f, 1.000000f}},
        {9, 0, {0.707107f, 1.837117f, -2.828427f, 0.000000f, -1.146447f, 2.217597f, 1.414214f, 0.000000f, 1.478398f, 0.840990f, 2.449490f, 0.000000f, 2.849407f, 8.795282f, 7.348469f, 1.000000f}},
        {-3, 2, {0.094734f, 1.578298f, -1.224745f, 0.000000f, -2.250000f, 1.299038f, 1.500000f, 0.000000f, 2.638958f, 1.742383f, 2.449490f, 0.000000f, 1.000000f, 2.000000f, 3.000000f, 1.000000f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "trs " << c.trs << " xyz " << c.xyz);
        OpCall call(*ctx, "maketransform@4IIVVV",
                    {U('4', std::vector<float>(16, 0)), UI(c.trs), UI(c.xyz), U('V', {1, 2, 3}),
                     U('V', {30, 45, 60}), U('V', {2, 3, 4})});
        call.run();
        const std::vector<float> got = call.comps(0);
        ASSERT_EQ(got.size(), 16u);
        for (int k = 0; k < 16; k++)
            EXPECT_NEAR(got[k], c.m[k], 1e-4) << k;
    }
}

} // namespace
