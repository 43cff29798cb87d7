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
