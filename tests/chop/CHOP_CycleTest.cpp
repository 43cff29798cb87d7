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
