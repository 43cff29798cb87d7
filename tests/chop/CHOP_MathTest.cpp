// The Math operator's mult-add with per-sample and per-channel variables,
// the range map, the combinations of several inputs and their channel
// order. The expected values are worked by hand from the operator's rules.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Math.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Interrupt.h"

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

// Per-input operations on one input of channels x, y, z, worked by hand
// from the unary and combine tables: the pre-op reaches only scoped
// channels; combined, the scoped channels fold into one named after the
// first of them and the unscoped ones are dropped.
TEST_F(CHOP_MathTest, PreOpAndCombinedChannelsOfOneInput)
{
    source("a", {"x", "y", "z"}, {{4, 0, -4, 0.5f}, {1, 2, 3, 4}, {2, 0, 1, 8}});
    struct Case {
        const char *parms;
        std::vector<std::string> names;
        std::vector<Samples> want;
    } cases[] = {
        {"preop root scope x", {"x", "y", "z"}, {{2, 0, 2, std::sqrt(0.5f)}, {1, 2, 3, 4}, {2, 0, 1, 8}}},
        {"preop inverse scope x", {"x", "y", "z"}, {{0.25f, 0, -0.25f, 2}, {1, 2, 3, 4}, {2, 0, 1, 8}}},
        {"chanop add scope 'y z'", {"y"}, {{3, 2, 4, 12}}},
        {"chanop div scope '*'", {"x"}, {{2, 0, -4 / 3.0f, 0.5f / 32}}},
        {"chanop sub scope '*'", {"x"}, {{1, -2, -8, -11.5f}}},
        {"chanop min scope '*'", {"x"}, {{1, 0, -4, 0.5f}}},
        {"chanop max preop negate scope '*'", {"x"}, {{-1, 0, 4, -0.5f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run("opparm m preop off chanop off scope '*'");
        run(std::string("opparm m ") + c.parms);
        CL_Clip *out = cook("m");
        ASSERT_NE(out, nullptr) << errors("m");
        EXPECT_EQ(names(out), c.names);
        for (size_t i = 0; i < c.want.size() && i < (size_t)out->getNumTracks(); i++)
            for (size_t k = 0; k < c.want[i].size(); k++)
                EXPECT_NEAR(samples(out, (int)i)[k], c.want[i][k], 1e-6) << i << " " << k;
    }
}

// Two inputs of 3 and 2 channels: matched by number the second cycles its
// channels, and a divisor of 0 gives the dividend times 1e-10; matched by
// name a channel the second input lacks passes alone.
TEST_F(CHOP_MathTest, DivisionByZeroAndMatchingByNumberAndName)
{
    source("a", {"x", "y", "z"}, {{1, 2, 3, 4}, {10, 20, 30, 40}, {5, 5, 5, 5}});
    source("b", {"z", "x"}, {{0, 0, 0, 0}, {1, 1, 1, 1}});
    run("opwire b -1 m");
    run("opparm m chopop div");
    CL_Clip *out = cook("m");
    ASSERT_NE(out, nullptr) << errors("m");
    EXPECT_EQ(names(out), (std::vector<std::string>{"x", "y", "z"}));
    // x / z(b) = x * 1e-10; y / x(b); z / z(b) cycled.
    EXPECT_NEAR(samples(out, 0)[1], 2e-10, 1e-16);
    EXPECT_EQ(samples(out, 1), (Samples{10, 20, 30, 40}));
    EXPECT_NEAR(samples(out, 2)[0], 5e-10, 1e-16);
    run("opparm m chopop add match name");
    out = cook("m");
    ASSERT_NE(out, nullptr) << errors("m");
    EXPECT_EQ(names(out), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(samples(out, 0), (Samples{2, 3, 4, 5}));
    EXPECT_EQ(samples(out, 1), (Samples{10, 20, 30, 40}));
    EXPECT_EQ(samples(out, 2), (Samples{5, 5, 5, 5}));
}

// Combined, a channel of the second or a later input is taken only when it
// is scoped, also when the first input has no channel left to combine (its
// channels were all unscoped and folded away): the later input does not
// stand in for the first.
TEST_F(CHOP_MathTest, CombinedLaterInputsGiveOnlyScopedChannels)
{
    source("a", {"x", "z"}, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    source("b", {"w"}, {{1, -2, 3, -4}});
    run("opwire b -1 m");
    struct Case {
        const char *scope;
        std::vector<std::string> names;
        Samples w;
    } cases[] = {
        // Neither input has a scoped channel to give: nothing is gathered.
        {"y", {}, {}},
        // Only b's w is scoped: it is gathered, after the pre-op.
        {"w", {"w"}, {-1, 2, -3, 4}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.scope);
        run(std::string("opparm m preop negate chanop add chopop add scope ") + k.scope);
        CL_Clip *out = cook("m");
        ASSERT_NE(out, nullptr) << errors("m");
        EXPECT_EQ(names(out), k.names);
        if (!k.w.empty()) {
            EXPECT_EQ(samples(out, "w"), k.w);
        }
    }
}

// The post-op rows of the unary table reach the scoped channels only, and
// run before the mult-add: Positive then a gain of -1 gives -|x|, Square
// then a post-add of 1 gives x^2 + 1. Worked by hand from the tables.
TEST_F(CHOP_MathTest, PostOpReachesScopedChannelsBeforeTheMultAdd)
{
    source("a", {"x", "y"}, {{-2, 0, 3, -0.5f}, {1, -1, 2, -2}});
    struct Case {
        const char *parms;
        Samples x, y;
    } cases[] = {
        {"postop pos gain -1 scope x", {-2, 0, -3, -0.5f}, {1, -1, 2, -2}},
        {"postop square postoff 1 scope '*'", {5, 1, 10, 1.25f}, {2, 2, 5, 5}},
        {"postop negate scope y", {-2, 0, 3, -0.5f}, {-1, 1, -2, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run("opparm m postop off gain 1 postoff 0 scope '*'");
        run(std::string("opparm m ") + c.parms);
        CL_Clip *out = cook("m");
        ASSERT_NE(out, nullptr) << errors("m");
        EXPECT_EQ(samples(out, "x"), c.x);
        EXPECT_EQ(samples(out, "y"), c.y);
    }
}

// With no pre-op and no channel combine, one input is copied whole: a
// clip file's repeated channel names stay as they are.
TEST_F(CHOP_MathTest, PassThroughCopiesTheInputsClip)
{
    source("a", {"v", "v"}, {{1, 2}, {3, 4}});
    CL_Clip *out = cook("m");
    ASSERT_NE(out, nullptr) << errors("m");
    EXPECT_EQ(names(out), (std::vector<std::string>{"v", "v"}));
    EXPECT_EQ(samples(out, 0), (Samples{1, 2}));
    EXPECT_EQ(samples(out, 1), (Samples{3, 4}));
}

// Combined inputs are brought onto one interval: inputs that already share
// it are added sample by sample and the output starts where they do (start
// x rate); inputs of different lengths with "Trim to Smallest Interval" are
// fitted over the intersection of their intervals, floor(1/30 x 30 + 1.5) =
// 2 samples from time 0. Worked by hand.
TEST_F(CHOP_MathTest, CombinedInputsShareOneInterval)
{
    struct Case {
        const char *what;
        float from; // both inputs' start index
        Samples b;
        const char *align;
        Samples x;
        float start;
    } cases[] = {
        {"same interval", 10, {10, 20, 30, 40}, "auto", {11, 22, 33, 44}, 10},
        {"trimmed to the shorter", 0, {10, 20}, "trim", {11, 22}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        source("a", {"x"}, {{1, 2, 3, 4}}, 30, c.from);
        source("b", {"x"}, {c.b}, 30, c.from);
        run(std::string("opwire b -1 m; opparm m chopop add align ") + c.align);
        CL_Clip *out = cook("m");
        ASSERT_NE(out, nullptr) << errors("m");
        EXPECT_EQ(names(out), (std::vector<std::string>{"x"}));
        EXPECT_EQ(samples(out, "x"), c.x);
        EXPECT_EQ(out->getTrackLength(), (int)c.x.size());
        EXPECT_FLOAT_EQ(out->getStart(), c.start);
        EXPECT_FLOAT_EQ(out->getRate(), 30);
    }
}

// The work runs under "Performing Math Operation(s)". Folding channels and
// combining inputs are sample loops like the others: each polls on its
// first sample, and the combination of inputs polls again after each
// channel index. An interrupt raised at the fold skips every later stage:
// the output keeps no channel.
int theMathPolls = -1;
int theMathRaiseAt = 0;
TEST_F(CHOP_MathTest, FoldsAndCombinationsPollTheInterrupt)
{
    auto callback = [](UT_Interrupt *me, int code, const char *text) {
        const std::string label = "Performing Math Operation(s)";
        if (code == UT_INTERRUPT_PUSH && text && text == label)
            theMathPolls = 0;
        else if (code == UT_INTERRUPT_POLL && theMathPolls >= 0 &&
                 me->getActiveLabel() && me->getActiveLabel() == label) {
            // The first poll is the operation's own as it opens.
            if (++theMathPolls == theMathRaiseAt)
                me->interrupt(0);
        }
    };
    source("a", {"x", "y", "z"}, {{1, 2, 3}, {10, 20, 30}, {100, 200, 300}});
    source("b", {"x", "y"}, {{4, 5, 6}, {40, 50, 60}});
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(callback);
    struct Case {
        const char *what, *setup;
        int raiseAt, polls, tracks;
    } cases[] = {
        // One fold of one input's three channels: one sample loop.
        {"fold", "opparm m chanop add chopop off scope '*'", 0, 1, 1},
        // Three channel indices (b cycles its two), each a combine loop
        // and a poll after it.
        {"combine", "opwire b -1 m; opparm m chanop off chopop add", 0, 6, 3},
        {"fold interrupted", "opunwire m 1; opparm m chanop add chopop off", 2, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(c.setup);
        // A fresh cook each time.
        run(std::string("opparm m postoff ") + (c.raiseAt ? "1" : "0"));
        theMathPolls = -1;
        theMathRaiseAt = c.raiseAt;
        OP_Context request(0.0f);
        request.interrupt = &own;
        node("m")->getCookedClip(&request);
        EXPECT_EQ(theMathPolls - 1, c.polls);
        const CL_Clip *clip = node("m")->getClip();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->getNumTracks(), c.tracks);
        if (c.raiseAt) {
            EXPECT_TRUE(node("m")->flags().word & OP_FLAG_INTERRUPTED);
        }
    }
    own.setCallback(nullptr);
    EXPECT_EQ(own.getDepth(), 0);
}

} // namespace
