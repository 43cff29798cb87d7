// The Math operator's mult-add with per-sample and per-channel variables,
// the range map, the combinations of several inputs and their channel
// order. The expected values are worked by hand from the operator's rules.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Math.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Samples = std::vector<float>;

class CHOP_MathTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        source("a", {"x", "y"}, {{1, 2, 3, 4}, {10, 20, 30, 40}});
        run("opadd math m; opwire a -0 m");
    }
};

TEST(CHOP_MathLayout, MatchesTheTable)
{
    const unsigned M = PRM_WORD_MENU, F = PRM_WORD_FLOAT;
    const char *unary = "off;negate;pos;root;square;inverse";
    const char *combine = "off;add;sub;mul;div;avg;min;max;len";
    kvtest::expectChopLayout(
        CHOPgetMathTemplates(),
        {6, 3, 2},
        {{"preop", M, 1, "0", unary},
         {"chanop", M, 1, "0", combine},
         {"chopop", M, 1, "0", combine},
         {"postop", M, 1, "0", unary},
         {"match", M, 1, "0", "index;name"},
         {"align", M, 1, "0",
          "auto;none;stretch;start;end;shift1;trim1;stretch1;trim;squash"},
         {"preoff", F, 1, "0", nullptr},
         {"gain", F, 1, "1", nullptr},
         {"postoff", F, 1, "0", nullptr},
         {"fromrange", F, 2, "0,1", nullptr},
         {"torange", F, 2, "0,1", nullptr}});
}

TEST_F(CHOP_MathTest, MultAddVariablesAndRange)
{
    // Pre-add $I adds each sample's index; the multiply by $V then sees the
    // value after the pre-add, so it squares it: (x + i)^2.
    expression("m", "preoff", "$I");
    expression("m", "gain", "$V");
    CL_Clip *out = cook("m");
    ASSERT_NE(out, nullptr) << errors("m");
    EXPECT_EQ(samples(out, "x"), (Samples{1, 9, 25, 49}));
    EXPECT_EQ(samples(out, "y"), (Samples{100, 441, 1024, 1849}));
}

TEST_F(CHOP_MathTest, PerChannelGainReachesEveryChannel)
{
    // Channel 0 has gain 1 and is left as it is; because the gain reads $C
    // the loop goes on and channel 1 is doubled.
    expression("m", "gain", "$C + 1");
    CL_Clip *out = cook("m");
    ASSERT_NE(out, nullptr) << errors("m");
    EXPECT_EQ(samples(out, "x"), (Samples{1, 2, 3, 4}));
    EXPECT_EQ(samples(out, "y"), (Samples{20, 40, 60, 80}));
}

TEST_F(CHOP_MathTest, RangeMaps)
{
    struct Case {
        const char *parms;
        Samples x;
    } cases[] = {
        // An empty From Range scales by 1: a shift by to0 - from0.
        {"fromrange 5 5 torange 2 3", {-2, -1, 0, 1}},
        // 0..4 onto 0..1 after a gain of 2 and a post-add of 1:
        // (2x + 1) / 4.
        {"fromrange 0 4 torange 0 1 gain 2 postoff 1", {0.75f, 1.25f, 1.75f, 2.25f}},
        // Gain 0 fills with the post-add mapped through the range.
        {"fromrange 0 1 torange 10 12 gain 0 postoff 3", {16, 16, 16, 16}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run("opparm m fromrange 0 1 torange 0 1 gain 1 postoff 0");
        run(std::string("opparm m ") + c.parms);
        CL_Clip *out = cook("m");
        ASSERT_NE(out, nullptr) << errors("m");
        const Samples got = samples(out, "x");
        ASSERT_EQ(got.size(), c.x.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], c.x[i], 1e-6) << i;
    }
}

TEST_F(CHOP_MathTest, CombinationsOfThreeInputs)
{
    source("p", {"v"}, {{2}});
    source("q", {"v"}, {{-3}});
    source("r", {"v"}, {{5}});
    run("opwire p -0 m; opwire q -1 m; opwire r -2 m");
    struct Case {
        const char *op;
        double value;
    } cases[] = {
        {"add", 4},         {"sub", 2 + 3 - 5}, {"mul", -30},
        {"div", 2.0 / -15}, {"avg", 4.0 / 3},   {"min", -3},
        {"max", 5},         {"len", std::sqrt(38.0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        run(std::string("opparm m chopop ") + c.op);
        CL_Clip *out = cook("m");
        ASSERT_NE(out, nullptr) << errors("m");
        ASSERT_EQ(out->getNumTracks(), 1);
        EXPECT_STREQ(out->getTrack(0)->getName(), "v");
        EXPECT_NEAR(samples(out, 0)[0], c.value, 1e-6);
    }
}

TEST_F(CHOP_MathTest, UncombinedInputsAlternateByChannel)
{
    // Channel 0 of each input, then channel 1 of each; taken names are made
    // unique by the clip.
    source("b", {"x", "y"}, {{5, 6, 7, 8}, {50, 60, 70, 80}});
    run("opwire b -1 m");
    CL_Clip *out = cook("m");
    ASSERT_NE(out, nullptr) << errors("m");
    ASSERT_EQ(out->getNumTracks(), 4);
    EXPECT_EQ(samples(out, 0), (Samples{1, 2, 3, 4}));
    EXPECT_EQ(samples(out, 1), (Samples{5, 6, 7, 8}));
    EXPECT_EQ(samples(out, 2), (Samples{10, 20, 30, 40}));
    EXPECT_EQ(samples(out, 3), (Samples{50, 60, 70, 80}));
    EXPECT_STREQ(out->getTrack(0)->getName(), "x");
    EXPECT_STREQ(out->getTrack(2)->getName(), "y");
    EXPECT_STRNE(out->getTrack(1)->getName(), "x");
    EXPECT_STRNE(out->getTrack(3)->getName(), "y");
}

// Matched by number, a one-channel input of a million samples cycles
// against each of 36 one-sample channels of another: every output channel
// pair is extended to the long interval, 72 million samples in all, above
// the clip budget. The cook fails with the budget's error instead.
TEST_F(CHOP_MathTest, CycledChannelsBeyondTheBudgetAreRefused)
{
    std::vector<std::string> names;
    std::vector<Samples> channels;
    for (int i = 0; i < 36; i++) {
        names.push_back("w" + std::to_string(i));
        channels.push_back({float(i)});
    }
    source("long", {"v"}, {Samples(1 << 20, 1.0f)});
    source("wide", names, channels);
    run("opwire long -0 m; opwire wide -1 m; opparm m align none");
    EXPECT_EQ(cook("m"), nullptr);
    EXPECT_NE(errors("m").find("more than"), std::string::npos) << errors("m");
}

} // namespace
