// The Warp operator against numpy.interp of accumulated rates and index
// channels, stretched indices (equal positions included), the warning for
// extra warp channels and the output's length.
#include <string>
#include <vector>

#include "chop/CHOP_Warp.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Values = std::vector<float>;

class CHOP_WarpTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        for (int i = 0; i < 20; i++)
            x.push_back((float)((i * 5) % 7) + 0.25f * i);
        source("in", {"a"}, {x}, 30, 0);
        run("opadd warp wp; opwire in -0 wp; opwire w -1 wp");
    }
    Values x;
};

TEST_F(CHOP_WarpTest, Layout)
{
    kvtest::expectChopLayout("warp", {2},
        {{"method", PRM_WORD_MENU, 1, "0", "rate;index"},
         {"scaleindex", PRM_WORD_TOGGLE, 1, "0", ""}});
}

TEST_F(CHOP_WarpTest, RatesAndIndicesMatchNumpy)
{
    Values rising, falling, half, flat(20, 3.0f), seconds, frames;
    for (int i = 0; i < 20; i++) {
        seconds.push_back(i * 0.021f);
        frames.push_back(1 + i * 0.55f);
        rising.push_back((float)i);
        falling.push_back((float)(19 - i));
        half.push_back(i * 0.37f + 2);
    }
    struct Case {
        const char *parms;
        const char *method;
        Values w;
        int stretch;
        // The warp channel's first sample (at 30 per second).
        int wstart = 0;
    } cases[] = {
        {"method rate", "rate", Values(20, 1.0f), 0},
        // Double speed: past the end the hold rule.
        {"method rate", "rate", Values(20, 2.0f), 0},
        {"method rate", "rate", half, 0},
        {"method index units samples", "index", rising, 0},
        {"method index units samples", "index", falling, 0},
        {"method index units samples scaleindex 1", "index", half, 1},
        {"method index scaleindex 1", "index", half, 1},
        // Index values in seconds and in frames are read as positions at
        // input 1's rate.
        {"method index units seconds", "index", seconds, 0},
        {"method index units frames", "index", frames, 0},
        {"method rate scaleindex 1", "rate", half, 1},
        // Equal positions all map to the input's start, not to the NaN
        // positions an infinite scale gives (0 x infinity): NaN lies in no
        // sample interval and under no extend rule, so it names no value.
        {"method index units samples scaleindex 1", "index", flat, 1},
        // A warp channel from 1.5 s: the output starts at that time read
        // in the node's units (45 samples, 1.5 frames or sample 1.5).
        {"method rate units seconds", "rate", half, 0, 45},
        {"method rate units frames", "rate", half, 0, 45},
        {"method rate units samples", "rate", half, 0, 45},
    };
    kvtest::ChopRefCases refs;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        source("w", {"w"}, {c.w}, 30, (float)c.wstart);
        run("opparm wp method rate scaleindex 0 units seconds");
        run(std::string("opparm wp ") + c.parms);
        const CL_Clip *out = cook("wp");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->getTrackLength(), 20);
        // The node's units as the parameters set them.
        const std::string parms = c.parms;
        const char *units = parms.find("units samples") != std::string::npos ? "samples"
                            : parms.find("units frames") != std::string::npos ? "frames"
                                                                             : "seconds";
        refs.add("warp", c.parms,
                 "\"x\":" + kvtest::ChopRefCases::list(x) + ",\"w\":" +
                     kvtest::ChopRefCases::list(c.w) + ",\"start\":0,\"rate\":30,\"wstart\":" +
                     std::to_string(c.wstart) + ",\"wrate\":30,\"units\":\"" + units +
                     "\",\"fps\":" + std::to_string(CHOPgetFrameRate()) +
                     ",\"method\":\"" + c.method + "\",\"stretch\":" +
                     std::to_string(c.stretch) + ",\"gotstart\":" + std::to_string(out->getStart()),
                 samples(out, 0));
    }
    std::string report;
    EXPECT_TRUE(refs.check(dir, "reshape_ref.py", &report)) << report;
    EXPECT_EQ(errors("wp"), "");
}

TEST_F(CHOP_WarpTest, LengthFollowsTheWarpChannel)
{
    // Ten warp samples at 30 per second starting at 1 s, input at 60: the
    // output covers the warp's third of a second at 60 per second.
    source("in", {"a"}, {x}, 60, 0);
    source("w", {"w", "extra"}, {Values(10, 1.0f), Values(10, 0.0f)}, 30, 30);
    const CL_Clip *out = cook("wp");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getTrackLength(), 20);
    EXPECT_FLOAT_EQ(out->getStart(), 60);
    EXPECT_FLOAT_EQ(out->getRate(), 60);
    EXPECT_NE(errors("wp").find("More than one warp channel found"), std::string::npos);
    // The start is read at the rate of this cook, not at the rate the clip
    // kept from the last cook: read at that one, equal inputs would give a
    // first cook and a cook after a rate change a start other than the
    // cooks that follow (here 60 in place of 30). Input 1 at 30 places the
    // same second at sample 30.
    source("in", {"a"}, {x}, 30, 0);
    out = cook("wp");
    ASSERT_NE(out, nullptr);
    EXPECT_FLOAT_EQ(out->getStart(), 30);
    EXPECT_EQ(out->getTrackLength(), 10);
    // Without its second input the output is empty and silent.
    run("opadd warp lone; opwire in -0 lone");
    EXPECT_EQ(cook("lone"), nullptr);
}

TEST_F(CHOP_WarpTest, KeptPositionsCountAgainstTheMemoryBudget)
{
    // Ten warp samples at 1 per second, input at 100000: a million output
    // samples (4 MB) and as many positions, which the node keeps. With 20
    // MB left, the check of 12 MB (the channel and the positions) lets two
    // nodes cook.
    source("in", {"a"}, {x}, 100000, 0);
    source("w", {"w"}, {Values(10, 1.0f)}, 1, 0);
    ASSERT_NE(cook("in"), nullptr);
    ASSERT_NE(cook("w"), nullptr);
    const int cooked = cookWithinBudget(
        20 << 20, 4, "big",
        [](const std::string &name) {
            return "opadd warp " + name + "; opwire in -0 " + name + "; opwire w -1 " + name;
        },
        [](CHOP_Node *n) {
            EXPECT_EQ(dynamic_cast<CHOP_Warp *>(n)->getPositionBytes(), 4000000);
        });
    EXPECT_EQ(cooked, 2);
}

} // namespace
