// The Cycle operator: where the home copy lands and how long the output is
// for each blend method with the start-to-end blend, fractional copies
// before the channel, and channels outside the scope read over the new
// range. Lengths and starts are worked by hand from the joins: Preserve
// Length keeps every copy's samples, Overlap Sequences loses one region per
// join and Insert Blend Region gains one.
#include <string>
#include <vector>

#include "tests/chop/CHOP_OpFixture.h"

namespace {

class CHOP_CycleTest : public kvtest::ChopOpFixture {};

TEST_F(CHOP_CycleTest, LayoutAndEnforcedRanges)
{
    kvtest::expectChopLayout("cycle", {4, 6},
        {{"before", PRM_WORD_FLOAT, 1, "0", ""},
         {"after", PRM_WORD_FLOAT, 1, "0", ""},
         {"mirror", PRM_WORD_TOGGLE, 1, "0", ""},
         {"extremes", PRM_WORD_TOGGLE, 1, "1", ""},
         {"blendmethod", PRM_WORD_MENU, 1, "0", "pre;ovl;ins"},
         {"blendfunc", PRM_WORD_MENU, 1, "3", "lin;ei;eo;cos;cub;add"},
         {"blendregion", PRM_WORD_FLOAT, 1, "1", ""},
         {"blendbias", PRM_WORD_FLOAT, 1, "0", ""},
         {"step", PRM_WORD_FLOAT, 1, "0", ""},
         {"stepscope", PRM_WORD_STRING, 1, "*", ""}});
    // Enforced ends clamp the value; soft ends only limit the slider.
    run("opadd cycle cy");
    struct Case {
        const char *token;
        float set, want;
    } cases[] = {
        {"before", 30, 20}, {"after", -2, 0},   {"blendregion", -1, 0},
        {"blendregion", 50, 50}, {"blendbias", 3, 1}, {"blendbias", -3, -1},
        {"step", 4, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.token) + " " + std::to_string(c.set));
        run(std::string("opparm cy ") + c.token + " " + std::to_string(c.set));
        EXPECT_FLOAT_EQ(node("cy")->evalFloat(c.token, 0, 0.0f), c.want);
    }
}

TEST_F(CHOP_CycleTest, StartAndLengthByMethodWithTheStartToEndBlend)
{
    // Twelve samples of 1 from index 100: every blend of them is 1.
    source("in", {"a"}, {std::vector<float>(12, 1.0f)}, 30, 100);
    run("opadd cycle cy; opwire in -0 cy; opparm cy units samples before 1 after 1 "
        "blendregion 4");
    struct Case {
        const char *method;
        float start;
        int length;
    } cases[] = {
        // Region 4 halved to 2; three copies of 12; the home copy starts
        // 12 samples in; the loop join keeps the length.
        {"pre", 88, 36},
        // 36 - 2 x 4 samples, the home copy 8 samples in; the loop join
        // removes a region from the end and moves the start by one.
        {"ovl", 96, 24},
        // 36 + 2 x 4 samples, the home copy 16 samples in; the loop join
        // adds a region and moves the start by one more.
        {"ins", 80, 48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        run(std::string("opparm cy blendmethod ") + c.method);
        const CL_Clip *clip = cook("cy");
        ASSERT_NE(clip, nullptr) << errors("cy");
        EXPECT_FLOAT_EQ(clip->getStart(), c.start);
        EXPECT_EQ(clip->getTrackLength(), c.length);
        EXPECT_EQ(samples(clip, "a"), std::vector<float>((size_t)c.length, 1.0f));
    }
}

// Region is a length in the node's units: over a channel sampled at twice
// the frame rate, 2 frames are 4 samples and 3 frame periods of seconds are
// 6. With Overlap Sequences, one copy before and after and the start-to-end
// blend, twelve samples give 36 - 3 x region samples, the home copy
// 12 - region samples in and the loop join moving the start by one region
// more.
TEST_F(CHOP_CycleTest, RegionIsConvertedFromTheNodesUnits)
{
    const std::vector<float> ones(12, 1.0f);
    source("in", {"a"}, {ones}, 30, 100);
    const float fps = CHOPgetFrameRate(*node("in"));
    ASSERT_GT(fps, 0.0f);
    source("in", {"a"}, {ones}, 2 * fps, 100);
    run("opadd cycle cy; opwire in -0 cy; opparm cy before 1 after 1 blendmethod ovl");
    struct Case {
        const char *units;
        float region;
        int samples;
    } cases[] = {{"frames", 2, 4}, {"seconds", 3 / fps, 6}, {"samples", 5, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.units);
        run(std::string("opparm cy units ") + c.units + " blendregion " +
            std::to_string(c.region));
        const CL_Clip *clip = cook("cy");
        ASSERT_NE(clip, nullptr) << errors("cy");
        EXPECT_EQ(clip->getTrackLength(), 36 - 3 * c.samples);
        EXPECT_FLOAT_EQ(clip->getStart(), 100.0f - (12 - c.samples) + c.samples);
    }
}

// The samples of a cycled channel with Overlap Sequences and the linear
// shape, against a transcription of the cook and of the joins: each join
// cross-fades the held last R samples into the next copy's first R with
// weights ((i + 1) / (R + 1))^e, e = log0.5(1 - bias fraction); the
// start-to-end blend joins three copies of the cycled channel in a clip
// starting one input length early and keeps the output's start to its end
// less one region.
TEST_F(CHOP_CycleTest, OverlapSamplesMatchTheJoinsAndTheLoopBlend)
{
    std::vector<float> x;
    for (int i = 0; i < 10; i++)
        x.push_back(float(i * i) / 10.0f);
    source("in", {"a"}, {x}, 30, 100);
    run("opadd cycle cy; opwire in -0 cy; opparm cy units samples blendmethod ovl "
        "blendfunc lin");
    const std::vector<float> loop = {0.9f, 1.6f, 2.5f, 3.6f, 3.675f, 3.25f, 2.325f};
    std::vector<float> plain, biasedLoop;
    for (int k = 0; k < 3; k++)
        plain.insert(plain.end(), loop.begin(), loop.end());
    const std::vector<float> biased = {0.4f, 0.9f, 1.6f, 2.5f, 3.6f, 4.9f, 2.34345f, 1.33908f};
    for (int k = 0; k < 3; k++)
        biasedLoop.insert(biasedLoop.end(), biased.begin(), biased.end());
    struct Case {
        const char *parms;
        float start;
        std::vector<float> want;
    } cases[] = {
        {"before 1 after 1 blendregion 3 blendbias 0 extremes 1", 96, plain},
        {"before 2 after 0 blendregion 2 blendbias 0.5 extremes 1", 86, biasedLoop},
        {"before 1 after 1 blendregion 3 blendbias 0 extremes 0", 93,
         {0, 0.1f, 0.4f, 0.9f, 1.6f, 2.5f, 3.6f, 3.675f, 3.25f, 2.325f, 0.9f, 1.6f, 2.5f,
          3.6f, 3.675f, 3.25f, 2.325f, 0.9f, 1.6f, 2.5f, 3.6f, 4.9f, 6.4f, 8.1f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm cy ") + c.parms);
        const CL_Clip *clip = cook("cy");
        ASSERT_NE(clip, nullptr) << errors("cy");
        EXPECT_FLOAT_EQ(clip->getStart(), c.start);
        const std::vector<float> got = samples(clip, "a");
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], c.want[i], 1e-4) << i;
    }
}

// Preserve Length passes half the region: Region 4 joins over 2 samples,
// the meeting value M = (1 - f) c0 + f p1 of the bias fraction f, the held
// samples moved by (M - p1) w[i] and the next copy's first ones by
// (M - c0) w[R - 1 - i] with the unbiased weights (i + 1) / (R + 1). Values
// from the same transcription; a region passed whole would move four
// samples at each join.
TEST_F(CHOP_CycleTest, PreserveLengthJoinsOverHalfTheRegion)
{
    std::vector<float> x;
    for (int i = 0; i < 10; i++)
        x.push_back(float(i * i) / 10.0f);
    source("in", {"a"}, {x}, 30, 100);
    run("opadd cycle cy; opwire in -0 cy; opparm cy units samples blendfunc lin "
        "blendregion 4");
    const std::vector<float> loop = {2.7f, 1.45f, 0.4f, 0.9f, 1.6f, 2.5f, 3.6f, 4.9f, 5.05f, 5.4f};
    std::vector<float> looped = loop;
    looped.insert(looped.end(), loop.begin(), loop.end());
    struct Case {
        const char *parms;
        float start;
        std::vector<float> want;
    } cases[] = {
        {"before 1 blendbias 0 extremes 1", 90, looped},
        {"before 1 blendbias 0 extremes 0", 90,
         {0, 0.1f, 0.4f, 0.9f, 1.6f, 2.5f, 3.6f, 4.9f, 5.05f, 5.4f, 2.7f, 1.45f, 0.4f, 0.9f,
          1.6f, 2.5f, 3.6f, 4.9f, 6.4f, 8.1f}},
        // One segment: the channel with its end blended into its start.
        {"before 0 blendbias 0.6 extremes 1", 100,
         {1.08f, 0.64f, 0.4f, 0.9f, 1.6f, 2.5f, 3.6f, 4.9f, 4.24f, 3.78f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm cy ") + c.parms);
        const CL_Clip *clip = cook("cy");
        ASSERT_NE(clip, nullptr) << errors("cy");
        EXPECT_FLOAT_EQ(clip->getStart(), c.start);
        const std::vector<float> got = samples(clip, "a");
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], c.want[i], 1e-4) << i;
    }
}

TEST_F(CHOP_CycleTest, FractionalCopiesAndUnscopedChannels)
{
    std::vector<float> x, y;
    for (int i = 0; i < 12; i++) {
        x.push_back((float)i);
        y.push_back((float)(10 * i));
    }
    source("in", {"a", "b"}, {x, y}, 30, 100);
    run("opadd cycle cy; opwire in -0 cy; opparm cy extremes 0 blendregion 0 before 1.25 "
        "scope a");
    const CL_Clip *clip = cook("cy");
    ASSERT_NE(clip, nullptr) << errors("cy");
    // 1.25 copies before: two copies, the first cut to its last
    // int(0.25 x 11 + 1.5) = 4 samples; the home copy starts 4 + 12 = 16
    // samples in.
    EXPECT_FLOAT_EQ(clip->getStart(), 84);
    ASSERT_EQ(clip->getTrackLength(), 28);
    std::vector<float> want = {8, 9, 10, 11};
    want.insert(want.end(), x.begin(), x.end());
    want.insert(want.end(), x.begin(), x.end());
    EXPECT_EQ(samples(clip, "a"), want);
    // b is outside the scope: the input's b over indices 84 .. 111, held
    // at its first value before its own range.
    std::vector<float> b(16, 0.0f);
    b.insert(b.end(), y.begin(), y.end());
    EXPECT_EQ(samples(clip, "b"), b);
}

// Step 1 continues each copy from the one before with the last slope, and
// the home copy keeps its own values: a ramp 0 .. 11 cycled once before
// and after is the ramp -12 .. 23.
TEST_F(CHOP_CycleTest, StepContinuesTheCopies)
{
    std::vector<float> x, want;
    for (int i = 0; i < 12; i++)
        x.push_back((float)i);
    for (int i = -12; i < 24; i++)
        want.push_back((float)i);
    source("in", {"a"}, {x}, 30, 100);
    run("opadd cycle cy; opwire in -0 cy; opparm cy extremes 0 blendregion 0 before 1 "
        "after 1 step 1");
    const CL_Clip *clip = cook("cy");
    ASSERT_NE(clip, nullptr) << errors("cy");
    EXPECT_FLOAT_EQ(clip->getStart(), 88);
    EXPECT_EQ(samples(clip, "a"), want);
    // Outside Step Scope the copies repeat.
    run("opparm cy stepscope b");
    std::vector<float> plain;
    for (int k = 0; k < 3; k++)
        plain.insert(plain.end(), x.begin(), x.end());
    EXPECT_EQ(samples(cook("cy"), "a"), plain);
}

// Mirror Cycles: the mode is 2 - (copies before mod 2) and segment k plays
// backwards when k mod 2 is the mode minus 1, so the home copy always plays
// forwards and its neighbours alternate. Worked by hand for a ramp 0 .. 3
// without blending.
TEST_F(CHOP_CycleTest, MirrorKeepsTheHomeCopyForwards)
{
    const std::vector<float> up = {0, 1, 2, 3}, down = {3, 2, 1, 0};
    struct Case {
        const char *before, *after;
        std::vector<std::vector<float>> segs;
    } cases[] = {
        {"1", "0", {down, up}},
        {"2", "0", {up, down, up}},
        {"1", "1", {down, up, down}},
        {"2", "2", {up, down, up, down, up}},
    };
    source("in", {"a"}, {up}, 30, 0);
    run("opadd cycle cy; opwire in -0 cy; opparm cy extremes 0 blendregion 0 mirror 1");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("before ") + c.before + " after " + c.after);
        run(std::string("opparm cy before ") + c.before + " after " + c.after);
        std::vector<float> want;
        for (const std::vector<float> &seg : c.segs)
            want.insert(want.end(), seg.begin(), seg.end());
        const CL_Clip *clip = cook("cy");
        ASSERT_NE(clip, nullptr) << errors("cy");
        EXPECT_EQ(samples(clip, "a"), want);
        EXPECT_FLOAT_EQ(clip->getStart(), -4.0f * std::stof(c.before));
    }
}

} // namespace
