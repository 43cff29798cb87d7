// The Sequence operator: joins against numpy.concatenate, blend region
// lengths by method, matching by number and name, padding, the triplet
// errors, quaternion joins against scipy's Slerp and the budget.
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Sequence.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Values = std::vector<float>;
using Names = std::vector<std::string>;

Values ramp(int n, float from)
{
    Values v;
    for (int i = 0; i < n; i++)
        v.push_back(from + (float)((i * 5) % 9));
    return v;
}

class CHOP_SequenceTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd sequence sq; opwire a -0 sq; opwire b -1 sq");
    }
    // A File node of constant rotation channels rx, ry, rz (a rotation
    // triple) of n samples.
    void rotation(const std::string &name, float x, float y, float z, int n)
    {
        source(name, {"rx", "ry", "rz"}, {Values((size_t)n, x), Values((size_t)n, y),
                                          Values((size_t)n, z)},
               30, 0, {{0, 1, 2}});
    }
};

TEST_F(CHOP_SequenceTest, Layout)
{
    kvtest::expectChopLayout("sequence", {5, 4, 4},
        {{"blendmethod", PRM_WORD_MENU, 1, "0", "pre;ovl;ins"},
         {"blendfunc", PRM_WORD_MENU, 1, "3", "lin;ei;eo;cos;cub;add"},
         {"blendregion", PRM_WORD_FLOAT, 1, "0", ""},
         {"blendbias", PRM_WORD_FLOAT, 1, "0", ""},
         {"match", PRM_WORD_MENU, 1, "0", "index;name"},
         {"step", PRM_WORD_FLOAT, 1, "0", ""},
         {"stepscope", PRM_WORD_STRING, 1, "*", ""},
         {"blendscope", PRM_WORD_STRING, 1, "*", ""},
         {"transscope", PRM_WORD_STRING, 3, ",,", ""},
         {"quatrot", PRM_WORD_TOGGLE, 1, "0", ""},
         {"shortrot", PRM_WORD_TOGGLE, 1, "0", ""},
         {"rotscope", PRM_WORD_STRING, 1, "*r?", ""},
         {"cyclelen", PRM_WORD_FLOAT, 1, "360", ""}});
}

TEST_F(CHOP_SequenceTest, JoinsMatchAndPad)
{
    const Values a0 = ramp(10, 0), a1 = ramp(10, 10), a2 = ramp(10, 20);
    const Values b0 = ramp(20, 100), b1 = ramp(20, 200);
    source("a", {"x", "y", "z"}, {a0, a1, a2});
    source("b", {"x", "w"}, {b0, b1});
    kvtest::ChopRefCases refs;
    auto concat = [&](const char *what, const std::vector<Values> &segments, int length,
                      const Values &got) {
        std::string list = "[";
        for (size_t i = 0; i < segments.size(); i++)
            list += (i ? "," : "") + kvtest::ChopRefCases::list(segments[i]);
        refs.add("concat", what,
                 "\"segments\":" + list + "],\"length\":" + std::to_string(length), got);
    };
    // By number: channel 2 takes input 2's channel 0 (2 modulo 2).
    const CL_Clip *out = cook("sq");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(names(out), (Names{"x", "y", "z"}));
    EXPECT_EQ(out->getTrackLength(), 30);
    concat("number x", {a0, b0}, 30, samples(out, 0));
    concat("number y", {a1, b1}, 30, samples(out, 1));
    concat("number z", {a2, b0}, 30, samples(out, 2));
    // By name: y and z have no partner and are padded with their last value.
    run("opparm sq match name");
    out = cook("sq");
    ASSERT_NE(out, nullptr);
    concat("name x", {a0, b0}, 30, samples(out, 0));
    concat("name y", {a1}, 30, samples(out, 1));
    concat("name z", {a2}, 30, samples(out, 2));
    std::string report;
    EXPECT_TRUE(refs.check(dir, "sequence_ref.py", &report)) << report;

    // A region of 4 samples: overlapping removes it, inserting adds it,
    // preserving keeps the length.
    struct Case {
        const char *method;
        int length;
    } cases[] = {{"ovl", 26}, {"ins", 34}, {"pre", 30}};
    run("opparm sq match index units samples blendregion 4");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        run(std::string("opparm sq blendmethod ") + c.method);
        out = cook("sq");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->getTrackLength(), c.length);
        // Outside the blend the segments are untouched.
        EXPECT_EQ(samples(out, 0)[0], a0[0]);
        EXPECT_EQ(samples(out, 0)[(size_t)c.length - 1], b0.back());
    }

    // A region past what a clip may hold is refused before anything is
    // made.
    run("opparm sq blendmethod ins blendregion 1e9");
    EXPECT_EQ(cook("sq"), nullptr);
    EXPECT_NE(errors("sq").find("more than"), std::string::npos) << errors("sq");
}

TEST_F(CHOP_SequenceTest, TripletErrors)
{
    rotation("a", 30, 0, 0, 10);
    source("b", {"rx", "ry", "rz"}, {ramp(10, 0), ramp(10, 0), ramp(10, 0)});
    run("opparm sq quatrot 1");
    EXPECT_EQ(cook("sq"), nullptr);
    EXPECT_NE(errors("sq").find("The number of rotate triplets in Input 2 does not match Input 1."),
              std::string::npos)
        << errors("sq");

    source("a", {"tx", "ty", "tz"}, {ramp(10, 0), ramp(10, 0), ramp(10, 0)});
    source("b", {"tx", "ty"}, {ramp(10, 0), ramp(10, 0)});
    run("opparm sq quatrot 0 transscope tx ty tz");
    EXPECT_EQ(cook("sq"), nullptr);
    EXPECT_NE(errors("sq").find("Input 2 has an incomplete triplet."), std::string::npos)
        << errors("sq");
    // Complete triplets join as one path.
    source("b", {"tx", "ty", "tz"}, {ramp(20, 5), ramp(20, 5), ramp(20, 5)});
    const CL_Clip *out = cook("sq");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getTrackLength(), 30);
}

TEST_F(CHOP_SequenceTest, ByNumberLeavesOutTracksOfChannelsTheRotationPassMade)
{
    // Input 1 holds rx ry rz u, input 2 rx ry rz. Channel u (3) matches
    // input 2's channel 0 (3 modulo 3), which the rotation pass made: u
    // keeps its own segment only and holds its last value to 30 samples.
    const Values u = ramp(10, 50);
    source("a", {"rx", "ry", "rz", "u"},
           {Values(10, 10.0f), Values(10, 0.0f), Values(10, 0.0f), u}, 30, 0, {{0, 1, 2}});
    rotation("b", 20, 0, 0, 20);
    run("opparm sq quatrot 1");
    const CL_Clip *out = cook("sq");
    ASSERT_NE(out, nullptr) << errors("sq");
    ASSERT_EQ(out->getTrackLength(), 30);
    Values expected = u;
    expected.resize(30, u.back());
    EXPECT_EQ(samples(out, "u"), expected);
}

TEST_F(CHOP_SequenceTest, QuaternionJoinsFollowSlerp)
{
    // Twenty samples of each rotation with eight inserted between them:
    // the join runs along the shorter arc, sample k at the linear blend
    // weight (k + 1) / 9.
    struct Case {
        const char *what;
        float a[3], b[3];
    } cases[] = {
        {"x to yz", {30, 0, 0}, {0, 60, 20}},
        {"350 to 10 through 0", {350, 0, 0}, {10, 0, 0}},
        {"170 to -170 through 180", {170, 0, 0}, {-170, 0, 0}},
        {"100 to -100 through 180", {100, 0, 0}, {-100, 0, 0}},
        {"far apart", {120, 50, -80}, {-150, -40, 100}},
    };
    run("opparm sq quatrot 1 blendmethod ins blendfunc lin units samples blendregion 8");
    kvtest::ChopRefCases refs;
    Values weights;
    for (int k = 0; k < 8; k++)
        weights.push_back((k + 1) / 9.0f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rotation("a", c.a[0], c.a[1], c.a[2], 20);
        rotation("b", c.b[0], c.b[1], c.b[2], 20);
        const CL_Clip *out = cook("sq");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->getTrackLength(), 48);
        EXPECT_EQ(out->getNumRotations(), 1);
        std::ostringstream fields;
        fields << "\"a\":[" << c.a[0] << "," << c.a[1] << "," << c.a[2] << "],\"b\":["
               << c.b[0] << "," << c.b[1] << "," << c.b[2]
               << "],\"gap\":20,\"weights\":" << kvtest::ChopRefCases::list(weights);
        refs.add("slerp", c.what, fields.str(),
                 "[" + kvtest::ChopRefCases::list(samples(out, "rx")) + "," +
                     kvtest::ChopRefCases::list(samples(out, "ry")) + "," +
                     kvtest::ChopRefCases::list(samples(out, "rz")) + "]");
    }
    std::string report;
    EXPECT_TRUE(refs.check(dir, "sequence_ref.py", &report)) << report;
}

TEST_F(CHOP_SequenceTest, KeptJoinsCountAgainstTheMemoryBudget)
{
    // Two inputs of 500000 samples join into a million (4 MB), which the
    // node keeps beside its output. With 10 MB left, the check of 8 MB
    // lets one node cook.
    source("a", {"x"}, {Values(500000, 1.0f)});
    source("b", {"x"}, {Values(500000, 2.0f)});
    ASSERT_NE(cook("a"), nullptr);
    ASSERT_NE(cook("b"), nullptr);
    const int cooked = cookWithinBudget(
        10 << 20, 3, "big",
        [](const std::string &name) {
            return "opadd sequence " + name + "; opwire a -0 " + name + "; opwire b -1 " + name;
        },
        [](CHOP_Node *n) {
            EXPECT_GE(dynamic_cast<CHOP_Sequence *>(n)->getKeptBytes(), 4000000);
        });
    EXPECT_EQ(cooked, 1);
}

} // namespace

// Matching by name takes every track of a later input that bears the
// channel's name, from that input's last track to its first; the blend
// region joins only the channels Blend Scope names (the others are joined
// end to end).
TEST_F(CHOP_SequenceTest, ByNameTakesRepeatedNamesLastFirstAndBlendsOnlyTheScope)
{
    const Values a0 = ramp(10, 0), a1 = ramp(10, 10);
    const Values first = ramp(5, 100), second = ramp(5, 200), w = ramp(5, 300);
    source("a", {"x", "y"}, {a0, a1});
    source("b", {"x", "x", "w"}, {first, second, w});
    run("opparm sq match name");
    const CL_Clip *out = cook("sq");
    ASSERT_NE(out, nullptr) << errors("sq");
    kvtest::ChopRefCases refs;
    auto concat = [&](const char *what, const std::vector<Values> &segments, int length,
                      const Values &got) {
        std::string list = "[";
        for (size_t i = 0; i < segments.size(); i++)
            list += (i ? "," : "") + kvtest::ChopRefCases::list(segments[i]);
        refs.add("concat", what,
                 "\"segments\":" + list + "],\"length\":" + std::to_string(length), got);
    };
    EXPECT_EQ(names(out), (Names{"x", "y"}));
    ASSERT_EQ(out->getTrackLength(), 20);
    concat("x takes b's second x, then its first", {a0, second, first}, 20, samples(out, 0));
    concat("y alone", {a1}, 20, samples(out, 1));

    // By number, overlapping by 4 samples only where Blend Scope names the
    // channel: x (a's x then b's first x) overlaps to 10 + 5 - 4 = 11
    // samples and holds its last value, b's last sample, to the end; y (a's
    // y then b's channel 1) is joined end to end, 15 samples.
    run("opparm sq match index units samples blendmethod ovl blendregion 4 blendscope x");
    out = cook("sq");
    ASSERT_NE(out, nullptr) << errors("sq");
    ASSERT_EQ(out->getTrackLength(), 15);
    const Values x = samples(out, 0);
    for (size_t k = 10; k < x.size(); k++)
        EXPECT_FLOAT_EQ(x[k], first.back()) << "sample " << k;
    concat("y unblended", {a1, second}, 15, samples(out, 1));
    std::string report;
    EXPECT_TRUE(refs.check(dir, "sequence_ref.py", &report)) << report;
}

namespace {

// Step continues a channel only where Step Scope names it: with Step 1 and
// no region, the second segment is offset by (last - its first) + (last -
// second last) of the first one, so x = 0 1 2 3 then 10 10 10 moved by
// (3 - 10) + (3 - 2) = -6 to 4 4 4; y, outside the scope, is joined as it
// is. Worked by hand from the step rule.
TEST_F(CHOP_SequenceTest, StepMovesOnlyTheChannelsStepScopeNames)
{
    source("a", {"x", "y"}, {Values{0, 1, 2, 3}, Values{0, 1, 2, 3}});
    source("b", {"x", "y"}, {Values{10, 10, 10}, Values{10, 10, 10}});
    run("opparm sq step 1 stepscope x blendregion 0");
    const CL_Clip *out = cook("sq");
    ASSERT_NE(out, nullptr) << errors("sq");
    ASSERT_EQ(out->getTrackLength(), 7);
    const struct {
        int track;
        Values want;
    } cases[] = {{0, {0, 1, 2, 3, 4, 4, 4}}, {1, {0, 1, 2, 3, 10, 10, 10}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.track);
        const Values got = samples(out, c.track);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t k = 0; k < got.size(); k++)
            EXPECT_FLOAT_EQ(got[k], c.want[k]) << "sample " << k;
    }
}

} // namespace

namespace {

// Bias reaches the blend as the fraction (1 - Bias) / 2. Overlapping 0 0 0
// 0 0 0 and 10 10 10 10 10 10 by 2 samples with the Linear shape gives
// 0 0 0 0, 10 w0, 10 w1, 10 10 10 10, where w_k = ((k + 1) / 3)^e and
// e = ln(1 - fraction) / ln(0.5): Bias 0 gives e = 1, Bias -0.5 (fraction
// 0.75) e = 2, Bias 0.5 (fraction 0.25) e = 0.41504 (Python's math.log).
TEST_F(CHOP_SequenceTest, BiasShapesTheBlendAsAFraction)
{
    source("a", {"x"}, {Values(6, 0.0f)});
    source("b", {"x"}, {Values(6, 10.0f)});
    const struct {
        const char *bias;
        float w0, w1; // 10 w_k
    } cases[] = {{"0", 10.0f / 3, 20.0f / 3},
                 {"-0.5", 10.0f / 9, 40.0f / 9},
                 {"0.5", 6.338358327f, 8.451144437f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bias);
        run(std::string("opparm sq units samples blendmethod ovl blendfunc lin blendregion 2 "
                        "blendbias ") + c.bias);
        const CL_Clip *out = cook("sq");
        ASSERT_NE(out, nullptr) << errors("sq");
        const Values got = samples(out, 0);
        const Values want = {0, 0, 0, 0, c.w0, c.w1, 10, 10, 10, 10};
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); k++)
            EXPECT_NEAR(got[k], want[k], 1e-4) << "sample " << k;
    }
}

} // namespace
