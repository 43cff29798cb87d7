// The Stretch operator against numpy.interp: lengths by scale and
// interval, reversal, per-channel intervals with $C (one-sample ones
// included), pulse errors and the budget.
#include <cmath>
#include <string>
#include <vector>

#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Values = std::vector<float>;

class CHOP_StretchTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        for (int i = 0; i < 101; i++)
            x.push_back(std::cos(i * 0.17f) * 3 + i * 0.01f);
        source("in", {"a", "b"}, {x, x}, 30, 4);
        run("opadd stretch st; opwire in -0 st");
    }
    Values x;
};

TEST_F(CHOP_StretchTest, Layout)
{
    kvtest::expectChopLayout("stretch", {7},
        {{"interp", PRM_WORD_MENU, 1, "1", "nointerp;linear;cubic;edge"},
         {"constarea", PRM_WORD_TOGGLE, 1, "0", ""},
         {"relative", PRM_WORD_MENU, 1, "1", "abs;rel"},
         {"start", PRM_WORD_FLOAT, 1, "0", ""},
         {"end", PRM_WORD_FLOAT, 1, "0", ""},
         {"scale", PRM_WORD_FLOAT, 1, "1", ""},
         {"reverse", PRM_WORD_TOGGLE, 1, "0", ""}});
}

TEST_F(CHOP_StretchTest, LengthsMatchNumpy)
{
    struct Case {
        const char *parms;
        int s, e, length, reverse;
        double scale;
    } cases[] = {
        // Twice as long from the input's start.
        {"scale 2", 4, 104, 202, 0, 2},
        // 101 x 0.5 = 50.5 rounds up to 51 (fewer samples: nearest picks).
        {"scale 0.5 interp nointerp", 4, 104, 51, 0, 0.5},
        // Scale 0 keeps one sample, the first.
        {"scale 0", 4, 104, 1, 0, 0},
        {"scale 1.5 reverse 1", 4, 104, 152, 1, 1.5},
        // Start after end: the two swapped.
        {"relative abs units samples start 40 end 10 interp nointerp", 10, 40, 31, 0, 1},
        {"relative abs units samples start 10 end 40 scale 4", 10, 40, 124, 0, 4},
        // Constant Area scales by the source step (n_in - 1) / (n_out - 1).
        {"scale 2 constarea 1", 4, 104, 202, 0, 2},
        {"scale 1.5 reverse 1 constarea 1", 4, 104, 152, 1, 1.5},
        {"scale 0.5 interp nointerp constarea 1", 4, 104, 51, 0, 0.5},
    };
    kvtest::ChopRefCases refs;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run("opparm st relative rel units seconds start 0 end 0 scale 1 reverse 0 interp linear "
            "constarea 0");
        run(std::string("opparm st ") + c.parms);
        const CL_Clip *out = cook("st");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->getTrackLength(), c.length);
        refs.add("stretch", c.parms,
                 "\"x\":" + kvtest::ChopRefCases::list(x) + ",\"s\":" + std::to_string(c.s) +
                     ",\"e\":" + std::to_string(c.e) + ",\"scale\":" + std::to_string(c.scale) +
                     ",\"reverse\":" + std::to_string(c.reverse) + ",\"constarea\":" +
                     (std::string(c.parms).find("constarea 1") != std::string::npos ? "1"
                                                                                     : "0") +
                     ",\"interp\":\"" +
                     (std::string(c.parms).find("nointerp") != std::string::npos ? "nearest"
                                                                                  : "linear") +
                     "\"" +
                     ",\"gotstart\":" + std::to_string(out->getStart()),
                 samples(out, 1));
    }
    std::string report;
    EXPECT_TRUE(refs.check(dir, "reshape_ref.py", &report)) << report;
}

TEST_F(CHOP_StretchTest, PerChannelIntervals)
{
    // Channel 0 keeps its length, channel 1 doubles; channel 0 is padded
    // by its hold rule over the common range.
    expression("st", "scale", "$C + 1");
    const CL_Clip *out = cook("st");
    ASSERT_NE(out, nullptr);
    EXPECT_FLOAT_EQ(out->getStart(), 4);
    EXPECT_EQ(out->getTrackLength(), 202);
    const Values a = samples(out, 0), b = samples(out, 1);
    EXPECT_NEAR(a[0], x[0], 1e-4);
    EXPECT_NEAR(a[100], x[100], 1e-3);
    EXPECT_NEAR(a[201], x[100], 1e-4);
    EXPECT_NEAR(b[0], x[0], 1e-4);
    EXPECT_NEAR(b[201], x[100], 1e-3);

    // Every channel's samples against numpy: the intervals differ in
    // length, then in where they start.
    const struct {
        const char *what, *node, *parm, *expr;
        const char *intervals;
    } cases[] = {
        {"scale by channel", "per0", "scale", "$C + 1", "[[4,104,1],[4,104,2]]"},
        {"start by channel", "per1", "start", "$C * 10", "[[0,50,1],[10,50,1]]"},
    };
    kvtest::ChopRefCases refs;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string node = c.node;
        run("opadd stretch " + node + "; opwire in -0 " + node);
        if (c.parm[1] == 't')
            run("opparm " + node + " relative abs units samples end 50");
        expression(node, c.parm, c.expr);
        const CL_Clip *got = cook(node.c_str());
        ASSERT_NE(got, nullptr);
        for (int chan = 0; chan < 2; chan++)
            refs.add("stretch_channels", std::string(c.what) + " " + std::to_string(chan),
                     "\"x\":" + kvtest::ChopRefCases::list(x) +
                         ",\"start\":4,\"intervals\":" + c.intervals +
                         ",\"chan\":" + std::to_string(chan) +
                         ",\"gotstart\":" + std::to_string(got->getStart()),
                     samples(got, chan));
    }
    std::string report;
    EXPECT_TRUE(refs.check(dir, "reshape_ref.py", &report)) << report;

    // A channel scaled to a single sample (b = a) takes the whole input
    // into one sample step, not a division by zero.
    run("opadd stretch one; opwire in -0 one");
    expression("one", "scale", "if($C == 0, 1, 1 / 101)");
    out = cook("one");
    ASSERT_NE(out, nullptr);
    for (float v : samples(out, 1))
        EXPECT_TRUE(std::isfinite(v));

    EXPECT_EQ(out->getTrackLength(), 101);
    EXPECT_EQ(samples(out, 0), x);
}

// A second input is the reference of the interval, in the first input's
// rate. Worked by hand: the first input runs at 30 a second from sample 4
// (101 samples, 4 .. 104); a reference of 5 samples from sample 20 at 60 a
// second spans samples 10 .. 12 at 30. Absolute positions with the
// reference connected are its own ends.
TEST_F(CHOP_StretchTest, TheSecondInputIsTheReferenceInTheFirstInputsRate)
{
    source("ref", {"r"}, {Values(5, 0.0f)}, 60, 20);
    struct Case {
        const char *parms;
        bool wired;
        float start;
        int length;
    } cases[] = {
        {"relative rel start 0 end 0", false, 4, 101},
        {"relative rel start 0 end 0", true, 10, 3},
        {"relative rel start -2 end 4", true, 8, 9},
        {"relative abs start 50 end 60", false, 50, 11},
        {"relative abs start 50 end 60", true, 10, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.parms) + (c.wired ? ", reference" : ""));
        run(c.wired ? "opwire ref -1 st" : "opunwire st 1");
        run(std::string("opparm st units samples scale 1 ") + c.parms);
        const CL_Clip *out = cook("st");
        ASSERT_NE(out, nullptr) << errors("st");
        EXPECT_FLOAT_EQ(out->getStart(), c.start);
        EXPECT_EQ(out->getTrackLength(), c.length);
        EXPECT_FLOAT_EQ(out->getRate(), 30);
    }
}

TEST_F(CHOP_StretchTest, PulsesAndBudget)
{
    source("in", {"a"}, {{0, 1}}, 30);
    run("opparm st interp edge scale 2");
    EXPECT_EQ(cook("st"), nullptr);
    EXPECT_NE(errors("st").find("Not enough pulses"), std::string::npos);
    run("opparm st interp linear scale 1e9");
    EXPECT_EQ(cook("st"), nullptr);
    EXPECT_NE(errors("st").find("more than"), std::string::npos) << errors("st");
}

} // namespace
