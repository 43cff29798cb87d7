// The Fan operator: Fan Out of whole and fractional indices under the three
// Outside Range rules (infinite and undefined indices included), and Fan In.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/chop/CHOP_OpFixture.h"

namespace {

using FanSamples = std::vector<float>;

class CHOP_FanTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd fan f");
    }
    // The channels lit by index x: the value of each of chan1..chan8.
    FanSamples fanOut(float x, const char *range, bool quantize)
    {
        source("idx", {"i"}, {{x}});
        run("opwire idx -0 f");
        run(std::string("opparm f range ") + range + " quantize " + (quantize ? "1" : "0"));
        FanSamples got;
        CL_Clip *out = cook("f");
        EXPECT_NE(out, nullptr) << errors("f");
        for (int k = 0; out && k < out->getNumTracks(); k++)
            got.push_back((*out->getTrack(k))(0));
        return got;
    }
};

TEST_F(CHOP_FanTest, Layout)
{
    kvtest::expectChopLayout("fan", {5},
        {{"fanop", PRM_WORD_MENU, 1, "0", "out;in"},
         {"channame", PRM_WORD_STRING, 1, "chan[1-8]", ""},
         {"range", PRM_WORD_MENU, 1, "0", "clamp;loop;zero"},
         {"alloff", PRM_WORD_MENU, 1, "0", "set0;setneg"},
         {"quantize", PRM_WORD_TOGGLE, 1, "1", ""}});
}

TEST_F(CHOP_FanTest, FanOutQuantizedIndices)
{
    source("idx", {"i"}, {{0, 1, 2.4f}});
    run("opwire idx -0 f");
    CL_Clip *out = cook("f");
    ASSERT_NE(out, nullptr) << errors("f");
    EXPECT_EQ(names(out), (std::vector<std::string>{"chan1", "chan2", "chan3", "chan4", "chan5",
                                                    "chan6", "chan7", "chan8"}));
    EXPECT_EQ(samples(out, "chan1"), (FanSamples{1, 0, 0}));
    EXPECT_EQ(samples(out, "chan2"), (FanSamples{0, 1, 0}));
    EXPECT_EQ(samples(out, "chan3"), (FanSamples{0, 0, 1}));
    EXPECT_EQ(samples(out, "chan4"), (FanSamples{0, 0, 0}));
}

TEST_F(CHOP_FanTest, OutsideRangeRules)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const FanSamples none(8, 0.0f);
    auto lit = [](std::vector<std::pair<int, float>> on) {
        FanSamples v(8, 0.0f);
        for (auto &p : on)
            v[(size_t)p.first] = p.second;
        return v;
    };
    struct Case {
        float x;
        const char *range;
        bool quantize;
        FanSamples want;
    } cases[] = {
        {2.25f, "clamp", false, lit({{2, 0.75f}, {3, 0.25f}})},
        {7.5f, "clamp", false, lit({{7, 0.5f}})},
        {7.5f, "loop", false, lit({{7, 0.5f}, {0, 0.5f}})},
        {7.5f, "zero", false, lit({{7, 0.5f}})},
        {9, "clamp", true, lit({{7, 1}})},
        {9, "loop", true, lit({{1, 1}})},
        {9, "zero", true, none},
        {-3, "loop", true, lit({{5, 1}})},
        {-3, "clamp", true, lit({{0, 1}})},
        // A negative fraction loops to 7.75: 0.25 on chan8, the rest on
        // chan1 (the next index past the last wraps to the first).
        {-0.25f, "loop", false, lit({{7, 0.25f}, {0, 0.75f}})},
        {-0.25f, "clamp", false, lit({{0, 1}})},
        {-0.25f, "zero", false, none},
        // Indices without a finite value: never converted to an integer.
        {inf, "clamp", true, lit({{7, 1}})},
        {-inf, "clamp", false, lit({{0, 1}})},
        {inf, "loop", false, none},
        {nan, "clamp", true, none},
        {nan, "loop", false, none},
        {3e38f, "loop", true, lit({{0, 1}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + c.range + (c.quantize ? " quantized" : ""));
        EXPECT_EQ(fanOut(c.x, c.range, c.quantize), c.want);
    }
}

// An input without channels gives the index -1 at every sample, which the
// Outside Range rule then maps like any index below 0: "Clamp Index"
// lights the first channel, "Loop Index" the last (-1 modulo 8 is 7) and
// "Set Channels To 0" none. Rounding does not move it (-1 is whole).
TEST_F(CHOP_FanTest, FanOutWithoutAnIndexChannel)
{
    source("empty", {}, {{0, 0, 0}});
    run("opwire empty -0 f");
    struct Case {
        const char *range;
        int quantize;
        int lit; // the channel lit, -1 for none
    } cases[] = {{"clamp", 1, 0}, {"loop", 1, 7}, {"zero", 1, -1},
                 {"clamp", 0, 0}, {"loop", 0, 7}, {"zero", 0, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.range) + (c.quantize ? " quantized" : ""));
        run(std::string("opparm f range ") + c.range + " quantize " +
            std::to_string(c.quantize));
        CL_Clip *out = cook("f");
        ASSERT_NE(out, nullptr) << errors("f");
        ASSERT_EQ(out->getNumTracks(), 8);
        ASSERT_EQ(out->getTrackLength(), 3);
        for (int k = 0; k < 8; k++)
            EXPECT_EQ(samples(out, k), FanSamples(3, k == c.lit ? 1.0f : 0.0f)) << k;
    }
}

TEST_F(CHOP_FanTest, FanIn)
{
    source("on", {"chan1", "chan2", "chan3"}, {{0, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 0, 3}});
    run("opwire on -0 f; opparm f fanop in");
    CL_Clip *out = cook("f");
    ASSERT_NE(out, nullptr) << errors("f");
    EXPECT_EQ(names(out), (std::vector<std::string>{"chan"}));
    EXPECT_EQ(samples(out, 0), (FanSamples{0, 0, 1, 2}));
    run("opparm f alloff setneg");
    EXPECT_EQ(samples(cook("f"), 0), (FanSamples{-1, 0, 1, 2}));
    // The name is the first channel's without its trailing digits, or
    // chan when nothing is left or with one channel.
    source("on", {"key12", "key13"}, {{0, 0}, {0, 5}});
    EXPECT_EQ(names(cook("f")), (std::vector<std::string>{"key"}));
    source("on", {"7", "8"}, {{1}, {0}});
    EXPECT_EQ(names(cook("f")), (std::vector<std::string>{"chan"}));
    source("on", {"key1"}, {{1}});
    EXPECT_EQ(names(cook("f")), (std::vector<std::string>{"chan"}));
}

} // namespace
