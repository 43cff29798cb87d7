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

} // namespace
