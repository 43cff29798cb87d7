// The Blend operator in a project built by commands: its layout, the
// weighted mean and the weighted differences against numpy (inputs at
// other rates resampled with numpy.interp), the base input taking over
// where the weights cancel, and inputs whose weights are zero never
// cooked.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Blend.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

class CHOP_BlendTest : public kvtest::ChopOpFixture {};

TEST(CHOP_BlendLayout, MatchesTheTable)
{
    kvtest::expectChopLayout(
        CHOPgetBlendTemplates(),
        {2},
        {{"method", PRM_WORD_MENU, 1, "1", "prop;dif"},
         {"firstweight", PRM_WORD_TOGGLE, 1, "0", nullptr}});
}

TEST_F(CHOP_BlendTest, MeansAndDifferencesMatchNumpy)
{
    const int n = 30;
    std::vector<float> w0, w1, a, b, c;
    for (int i = 0; i < n; i++) {
        w0.push_back(i < 5 ? 0.0f : 1.0f);  // both weights 0 at the first samples
        w1.push_back(i < 5 ? 0.0f : 3.0f + 0.1f * (float)i);
        a.push_back(2.0f + 0.05f * (float)i);
        b.push_back(6.0f - 0.2f * (float)i);
    }
    for (int i = 0; i < 10; i++)
        c.push_back((float)(i * i) * 0.1f); // at rate 10, over the same second
    source("w", {"w0", "w1"}, {w0, w1});
    source("a", {"x"}, {a});
    source("b", {"x"}, {b});
    source("c", {"x"}, {c}, 10);
    ASSERT_EQ(runErrors("opadd blend bl\nopwire w -0 bl\nopwire a -1 bl\nopwire b -2 bl"), "");
    kvtest::ChopRefCases ref;
    const std::string weights = "\"weights\":[" + ref.list(w0) + "," + ref.list(w1) +
                                "],\"rate\":30,\"start\":0";
    auto input = [&](const std::vector<float> &x, int rate) {
        return "{\"x\":" + ref.list(x) + ",\"rate\":" + std::to_string(rate) + ",\"start\":0}";
    };
    struct Case {
        const char *what, *parms, *method;
        bool omit;
        std::string inputs;
    } cases[] = {
        {"proportional", "method 0 firstweight 0", "prop", false,
         input(a, 30) + "," + input(b, 30)},
        {"difference", "method 1 firstweight 0", "dif", false, input(a, 30) + "," + input(b, 30)},
        {"difference omitting the first weight", "method 1 firstweight 1", "dif", true,
         input(a, 30) + "," + input(b, 30)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(runErrors(std::string("opparm bl ") + k.parms), "");
        const CL_Clip *clip = cook("bl");
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getTrackLength(), n);
        ref.add("blend", k.what,
                weights + ",\"method\":\"" + k.method + "\",\"omit\":" + (k.omit ? "true" : "false") +
                    ",\"inputs\":[" + k.inputs + "]",
                samples(clip, 0));
    }
    // The worked values: weights 1 and 3 on 2 and 6 give 5; difference
    // of base 1 and 3 by 0.5 gives 2 whatever the first weight says.
    source("w2", {"w0", "w1"}, {{1, 0.7f}, {3, 0.5f}});
    source("two", {"x"}, {{2, 1}});
    source("six", {"x"}, {{6, 3}});
    ASSERT_EQ(runErrors("opadd blend b2\nopwire w2 -0 b2\nopwire two -1 b2\nopwire six -2 b2\n"
                  "opparm b2 method 0"),
              "");
    EXPECT_FLOAT_EQ(samples(cook("b2"), 0)[0], 5.0f);
    ASSERT_EQ(runErrors("opparm b2 method 1"), "");
    EXPECT_FLOAT_EQ(samples(cook("b2"), 0)[1], 2.0f);

    // An input at another rate is read at the output's times.
    ASSERT_EQ(runErrors("opwire c -2 bl\nopparm bl method 0"), "");
    ref.add("blend", "resampled input",
            weights + ",\"method\":\"prop\",\"omit\":false,\"inputs\":[" + input(a, 30) + "," +
                input(c, 10) + "]",
            samples(cook("bl"), 0));

    // Weights that cancel (1 and -1) or nearly so (sum 0.0008): the base
    // input's weight becomes what makes them sum to 1, so 1 and -1 on a
    // and b give 2a - b, not a.
    std::vector<float> c0, c1;
    for (int i = 0; i < n; i++) {
        c0.push_back(i < 5 ? 0.0005f : 1.0f);
        c1.push_back(i < 5 ? 0.0003f : i < 10 ? -1.0f : 3.0f);
    }
    source("wc", {"w0", "w1"}, {c0, c1});
    ASSERT_EQ(runErrors("opwire wc -0 bl\nopwire b -2 bl\nopparm bl method 0"), "");
    ref.add("blend", "cancelling weights",
            "\"weights\":[" + ref.list(c0) + "," + ref.list(c1) +
                "],\"rate\":30,\"start\":0,\"method\":\"prop\",\"omit\":false,\"inputs\":[" +
                input(a, 30) + "," + input(b, 30) + "]",
            samples(cook("bl"), 0));
    EXPECT_TRUE(ref.check(dir));
}

// A channel that only a later input has is blended onto that input as its
// base: base + the weighted differences of the inputs after it.
TEST_F(CHOP_BlendTest, ChannelsMissingFromTheBaseHaveTheirOwnBase)
{
    source("w", {"w0", "w1", "w2"}, {{0.7f}, {0.5f}, {0.25f}});
    source("p", {"a"}, {{1}});
    source("q", {"a", "b"}, {{3}, {5}});
    source("r", {"a", "b"}, {{9}, {13}});
    ASSERT_EQ(runErrors("opadd blend bl\nopwire w -0 bl\nopwire p -1 bl\nopwire q -2 bl\n"
                        "opwire r -3 bl\nopparm bl method 1"),
              "");
    const CL_Clip *clip = cook("bl");
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 2);
    // a: 1 + 0.5 (3 - 1) + 0.25 (9 - 1); b on q: 5 + 0.25 (13 - 5).
    EXPECT_FLOAT_EQ(samples(clip, 0)[0], 4.0f);
    EXPECT_FLOAT_EQ(samples(clip, 1)[0], 7.0f);
}

TEST_F(CHOP_BlendTest, ZeroWeightInputsNeverCook)
{
    source("w", {"w0", "w1", "w2"}, {{0.5f, 0.5f}, {0, 0}, {1, 1}});
    source("a", {"x"}, {{1, 1}});
    source("b", {"x"}, {{100, 100}});
    source("c", {"x"}, {{3, 3}});
    // A missing file fails to cook: the Blend would fail with it.
    ASSERT_EQ(runErrors("opadd file broken\nopparm broken file /nonexistent/none.clip\n"
                  "opadd blend bl\nopwire w -0 bl\nopwire a -1 bl\nopwire broken -2 bl\n"
                  "opwire c -3 bl\nopparm bl method 0"),
              "");
    const CL_Clip *clip = cook("bl");
    ASSERT_NE(clip, nullptr) << errors("bl");
    // (0.5 x 1 + 1 x 3) / 1.5
    EXPECT_FLOAT_EQ(samples(clip, 0)[0], 3.5f / 1.5f);
    EXPECT_EQ(node("broken")->getCookCount(), 0);
    // Weighted, it cooks and its failure reaches the Blend.
    source("w9", {"w0", "w1", "w2"}, {{0.5f, 0.5f}, {0, 1}, {1, 1}});
    ASSERT_EQ(runErrors("opwire w9 -0 bl"), "");
    EXPECT_EQ(cook("bl"), nullptr);
    EXPECT_GT(node("broken")->getCookCount(), 0);
    // Difference: the base (input 1) always cooks; b's zero weight skips it.
    ASSERT_EQ(runErrors("opwire b -2 bl\nopwire w -0 bl\nopparm bl method 1"), "");
    const int before = node("b")->getCookCount();
    clip = cook("bl");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(node("b")->getCookCount(), before);
    // 1 + 1 x (3 - 1)
    EXPECT_FLOAT_EQ(samples(clip, 0)[0], 3.0f);
}

// The output keeps the weights' rate whatever the rate-match menu says
// (its default is the highest rate). The output has the weights' length
// and reads their samples one by one, so at any other rate the weights
// would be squeezed or stretched in time; and the match would read the
// blended inputs before the cook locks them, seeing only those some
// earlier cook happened to cook. Input 1 at rate 60 is read at the
// weights' times: 2 at 0 s, 6 at 1/30 s.
TEST_F(CHOP_BlendTest, OutputKeepsTheWeightsRateOnEveryCook)
{
    source("w", {"w0"}, {{1, 1}});
    source("fast", {"x"}, {{2, 4, 6, 8}}, 60);
    ASSERT_EQ(runErrors("opadd blend bl\nopwire w -0 bl\nopwire fast -1 bl\n"
                        "opparm bl method 0"),
              "");
    for (const char *change : {"firstweight 0", "firstweight 1"}) {
        SCOPED_TRACE(change);
        ASSERT_EQ(runErrors(std::string("opparm bl ") + change), "");
        const CL_Clip *clip = cook("bl");
        ASSERT_NE(clip, nullptr) << errors("bl");
        EXPECT_FLOAT_EQ(clip->getRate(), 30.0f);
        EXPECT_EQ(samples(clip, 0), (std::vector<float>{2, 6}));
    }
}

// The output has the channels of the widest blended input at the weights'
// length: weights of 65536 samples over an input of 1100 one-sample
// channels would make 72 million samples, above the clip budget, so the
// cook fails with the budget's error before making them.
TEST_F(CHOP_BlendTest, OutputBeyondTheBudgetIsRefused)
{
    std::vector<std::string> names;
    std::vector<std::vector<float>> channels;
    for (int i = 0; i < 1100; i++) {
        names.push_back("c" + std::to_string(i));
        channels.push_back({float(i)});
    }
    source("w", {"w0"}, {std::vector<float>(65536, 1.0f)});
    source("wide", names, channels);
    ASSERT_EQ(runErrors("opadd blend bl\nopwire w -0 bl\nopwire wide -1 bl\n"
                        "opparm bl method 0"),
              "");
    EXPECT_EQ(cook("bl"), nullptr);
    EXPECT_NE(errors("bl").find("more than"), std::string::npos) << errors("bl");
}

} // namespace
