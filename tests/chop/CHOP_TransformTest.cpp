// The Transform operator: translate, rotate and scale channel sets against
// numpy matrices and scipy rotations, both multiplications, component
// patterns, rotation-only sets, unwrapped rotations and the per-sample $I.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Samples = std::vector<float>;

class CHOP_TransformTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd transform xf");
    }
};

TEST_F(CHOP_TransformTest, Layout)
{
    const char *trs = "srt;str;rst;rts;tsr;trs";
    const char *rot = "xyz;xzy;yxz;yzx;zxy;zyx";
    kvtest::expectChopLayout("transform", {10, 2},
        {{"xOrd", PRM_WORD_MENU, 1, "0", trs},
         {"rOrd", PRM_WORD_MENU, 1, "0", rot},
         {"trans", PRM_WORD_XYZ, 3, "0,0,0", ""},
         {"rotate", PRM_WORD_XYZ, 3, "0,0,0", ""},
         {"scale", PRM_WORD_XYZ, 3, "1,1,1", ""},
         {"pivot", PRM_WORD_XYZ, 3, "0,0,0", ""},
         {"out", PRM_WORD_MENU, 1, "0", "trs"},
         {"matop", PRM_WORD_MENU, 1, "0", "right;left"},
         {"usehint", PRM_WORD_TOGGLE, 1, "0", ""},
         {"hint", PRM_WORD_XYZ, 3, "0,0,0", ""},
         {"inxOrd", PRM_WORD_MENU, 1, "0", trs},
         {"inrOrd", PRM_WORD_MENU, 1, "0", rot}});
}

TEST_F(CHOP_TransformTest, TranslatesPatternsAndRotationOnlySets)
{
    source("in", {"tx", "ty", "tz", "other"}, {{0, 1, 2}, {5, 5, 5}, {-1, 0, 1}, {7, 8, 9}});
    run("opwire in -0 xf\nopparm xf trans 1 0 0");
    CL_Clip *out = cook("xf");
    ASSERT_NE(out, nullptr) << errors("xf");
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(samples(out, "tx")[(size_t)i], i + 1.0f, 1e-5);
        EXPECT_NEAR(samples(out, "ty")[(size_t)i], 5.0f, 1e-5);
    }
    EXPECT_EQ(samples(out, "other"), (Samples{7, 8, 9}));

    // "*tx" matches ptx; a set of rotations only keeps its other values.
    source("in", {"ptx", "rz"}, {{2, 2}, {10, 20}});
    run("opparm xf trans 0 0 0 rotate 0 0 30");
    out = cook("xf");
    ASSERT_NE(out, nullptr) << errors("xf");
    EXPECT_EQ(names(out), (std::vector<std::string>{"ptx", "rz"}));
    EXPECT_NEAR(samples(out, "rz")[0], 40.0f, 1e-3);
    EXPECT_NEAR(samples(out, "rz")[1], 50.0f, 1e-3);

    // Angles crossing 180 come out continuous: of the angle sets that make
    // each rotation, the one nearest the input's is written. The set the
    // matrix gives first would jump by nearly 360 here, and would write a
    // lone ry of 170 as 10, whose meaning needs rx and rz of 180 that are
    // not written.
    source("in", {"rz"}, {{170, 179, -179, -170}});
    run("opparm xf rotate 0 0 0");
    Samples rz = samples(cook("xf"), "rz");
    const Samples want{170, 179, 181, 190};
    ASSERT_EQ(rz.size(), 4u);
    for (size_t i = 0; i < 4; i++)
        EXPECT_NEAR(rz[i], want[i], 1e-3) << i;
}

// Use Rotation Hint: the unwrapped rotations start from the angles nearest
// the hint. rz 170 nearest a hint of -180 is -190, and the rest follow it
// continuously (worked by hand: 179 - 360, -179).
TEST_F(CHOP_TransformTest, RotationHintChoosesTheFirstAngles)
{
    source("in", {"rz"}, {{170, 179, -179}});
    run("opwire in -0 xf\nopparm xf usehint 1 hint 0 0 -180");
    const Samples rz = samples(cook("xf"), "rz");
    const Samples want{-190, -181, -179};
    ASSERT_EQ(rz.size(), 3u);
    for (size_t i = 0; i < 3; i++)
        EXPECT_NEAR(rz[i], want[i], 1e-3) << i;
    run("opparm xf usehint 0");
    EXPECT_NEAR(samples(cook("xf"), "rz")[0], 170.0f, 1e-3);
}

TEST_F(CHOP_TransformTest, SetsMatchNumpyMatrices)
{
    const std::vector<std::string> comps = {"tx", "ty", "tz", "rx", "ry", "rz", "sx", "sy", "sz"};
    std::vector<std::string> tracks;
    std::vector<Samples> data;
    const int n = 12;
    for (int set = 0; set < 2; set++)
        for (int c = 0; c < 9; c++) {
            tracks.push_back(std::string(set ? "b:" : "a:") + comps[(size_t)c]);
            Samples v;
            for (int i = 0; i < n; i++) {
                // Scales are uniform: a product of two transforms then
                // splits into channels again without shears.
                const float x = std::sin(0.3f * i + (c < 6 ? c : 6) + 2.1f * set);
                v.push_back(c < 3 ? 2 * x : c < 6 ? 70 * x : 1.2f + 0.3f * x);
            }
            data.push_back(v);
        }
    source("in", tracks, data);
    run("opwire in -0 xf");
    struct Case {
        const char *what;
        std::string parms;
        int order, rorder, inorder, inrorder, matop;
        float t[3], r[3], s[3], p[3];
    } cases[] = {
        {"post", "trans 1 -2 0.5 rotate 30 -45 60 scale 1.5 1.5 1.5 pivot 0 0 0", 0, 0, 0, 0, 0,
         {1, -2, 0.5f}, {30, -45, 60}, {1.5f, 1.5f, 1.5f}, {0, 0, 0}},
        {"pre", "matop 1", 0, 0, 0, 0, 1, {1, -2, 0.5f}, {30, -45, 60}, {1.5f, 1.5f, 1.5f},
         {0, 0, 0}},
        {"orders and pivot",
         "matop 0 xOrd 5 rOrd 4 inxOrd 2 inrOrd 3 scale 1 1 1 pivot 0.5 1 -1", 5, 4, 2, 3, 0,
         {1, -2, 0.5f}, {30, -45, 60}, {1, 1, 1}, {0.5f, 1, -1}},
    };
    kvtest::ChopRefCases ref;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run("opparm xf " + c.parms);
        CL_Clip *out = cook("xf");
        ASSERT_NE(out, nullptr) << errors("xf");
        auto vec = [](const float *v) {
            return kvtest::ChopRefCases::list(Samples(v, v + 3));
        };
        std::string gotSets = "[", inSets = "[";
        for (int set = 0; set < 2; set++) {
            gotSets += set ? ",[" : "[";
            inSets += set ? ",[" : "[";
            for (int i = 0; i < n; i++) {
                Samples g, x;
                for (int c9 = 0; c9 < 9; c9++) {
                    const std::string name = std::string(set ? "b:" : "a:") + comps[(size_t)c9];
                    g.push_back(samples(out, name.c_str())[(size_t)i]);
                    x.push_back(data[(size_t)(set * 9 + c9)][(size_t)i]);
                }
                gotSets += (i ? "," : "") + kvtest::ChopRefCases::list(g);
                inSets += (i ? "," : "") + kvtest::ChopRefCases::list(x);
            }
            gotSets += "]";
            inSets += "]";
        }
        gotSets += "]";
        inSets += "]";
        ref.add("transform", c.what,
                "\"order\":" + std::to_string(c.order) + ",\"rorder\":" + std::to_string(c.rorder) +
                    ",\"inorder\":" + std::to_string(c.inorder) + ",\"inrorder\":" +
                    std::to_string(c.inrorder) + ",\"matop\":" + std::to_string(c.matop) +
                    ",\"t\":" + vec(c.t) + ",\"r\":" + vec(c.r) + ",\"s\":" + vec(c.s) +
                    ",\"p\":" + vec(c.p) + ",\"got_sets\":" + gotSets + ",\"in_sets\":" + inSets +
                    ",\"tol\":2e-4",
                Samples{0});
    }
    std::string report;
    EXPECT_TRUE(ref.check(dir, "motion_ref.py", &report)) << report;

    // Pre- and post-multiplying differ when both transforms turn and move.
    run("opparm xf matop 0 xOrd 0 rOrd 0 inxOrd 0 inrOrd 0 pivot 0 0 0");
    const Samples post = samples(cook("xf"), "a:tx");
    run("opparm xf matop 1");
    const Samples pre = samples(cook("xf"), "a:tx");
    EXPECT_GT(std::fabs(post[3] - pre[3]), 0.1f);
}

// Output Channels has one entry: a stored value past it (a synth may store
// any) writes no channel, and the output is the input as it came.
TEST_F(CHOP_TransformTest, OutputChannelsPastTheMenuWriteNothing)
{
    source("in", {"tx", "ry"}, {{0, 1}, {10, 20}});
    run("opwire in -0 xf\nopparm xf trans 1 0 0 out 1");
    CL_Clip *out = cook("xf");
    ASSERT_NE(out, nullptr) << errors("xf");
    EXPECT_EQ(samples(out, "tx"), (Samples{0, 1}));
    EXPECT_EQ(samples(out, "ry"), (Samples{10, 20}));
    // At its entry the parameter translation (applied first) adds to tx.
    run("opparm xf out 0");
    out = cook("xf");
    ASSERT_NE(out, nullptr) << errors("xf");
    EXPECT_NEAR(samples(out, "tx")[1], 2.0f, 1e-5);
    EXPECT_NEAR(samples(out, "ry")[1], 20.0f, 1e-3);
}

TEST_F(CHOP_TransformTest, PerSampleParameters)
{
    source("in", {"tx"}, {{0, 0, 0, 0}});
    run("opwire in -0 xf");
    expression("xf", "transx", "$I * 2");
    const Samples v = samples(cook("xf"), "tx");
    EXPECT_EQ(v, (Samples{0, 2, 4, 6}));
}

} // namespace
