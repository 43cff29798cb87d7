// The Resample operator against numpy.interp (and nearest-sample picks):
// new rates over the same time or index range, new intervals, unscoped
// channels, errors, slices and the budget.
#include <cmath>
#include <string>
#include <vector>

#include "chop/CHOP_Resample.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Values = std::vector<float>;

Values wave(int n)
{
    Values v;
    for (int i = 0; i < n; i++)
        v.push_back(std::sin(i * 0.3f) + i * 0.05f);
    return v;
}

class CHOP_ResampleTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd resample rs; opwire in -0 rs");
    }
};

TEST_F(CHOP_ResampleTest, Layout)
{
    kvtest::expectChopLayout("resample", {9},
        {{"method", PRM_WORD_MENU, 1, "1", "strech;preserve;index;newint"},
         {"rate", PRM_WORD_FLOAT, 1, "60", ""},
         {"relative", PRM_WORD_MENU, 1, "1", "abs;rel"},
         {"start", PRM_WORD_FLOAT, 1, "0", ""},
         {"end", PRM_WORD_FLOAT, 1, "0", ""},
         {"interp", PRM_WORD_MENU, 1, "1", "nointerp;linear;cubic;edge"},
         {"constarea", PRM_WORD_TOGGLE, 1, "0", ""},
         {"correct", PRM_WORD_TOGGLE, 1, "0", ""},
         {"cyclelen", PRM_WORD_FLOAT, 1, "360", ""}});
}

TEST_F(CHOP_ResampleTest, RatesAndIntervalsMatchNumpy)
{
    const Values x = wave(61);
    struct Case {
        const char *parms;
        float start;
        const char *method;
        const char *interp;
        int length, s, e;
    } cases[] = {
        // 61 samples at 30 per second (2 s) give 121 at 60.
        {"method preserve rate 60", 0, "time", "linear", 121, 0, 0},
        {"method preserve rate 60", 10, "time", "linear", 121, 0, 0},
        {"method preserve rate 75", 3, "time", "linear", 151, 0, 0},
        // Same index range: start and length stay, only the rate changes.
        {"method index rate 60", 10, "index", "linear", 61, 0, 0},
        // A new interval of samples 10 .. 0 is swapped: 11 samples from 0.
        {"method strech relative abs units samples start 10 end 0 interp nointerp", 0,
         "interval", "nearest", 11, 10, 0},
        {"method newint rate 90 relative abs units samples start 0 end 200", 0, "interval",
         "linear", 201, 0, 200},
        // Constant Area scales by the source step (n_in - 1) / (n_out - 1):
        // linear and nearest into more samples, nearest into fewer, and
        // not at all when the counts are equal.
        {"method preserve rate 60 constarea 1", 0, "time", "linear", 121, 0, 0},
        {"method newint rate 90 relative abs units samples start 0 end 200 constarea 1", 0,
         "interval", "linear", 201, 0, 200},
        {"method preserve rate 75 constarea 1 interp nointerp", 3, "time", "nearest", 151, 0, 0},
        {"method preserve rate 12 constarea 1 interp nointerp", 0, "time", "nearest", 25, 0, 0},
        {"method index rate 60 constarea 1", 10, "index", "linear", 61, 0, 0},
    };
    kvtest::ChopRefCases refs;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        source("in", {"a"}, {x}, 30, c.start);
        run("opparm rs method preserve rate 60 relative rel units seconds start 0 end 0 interp "
            "linear constarea 0");
        run(std::string("opparm rs ") + c.parms);
        const CL_Clip *out = cook("rs");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->getTrackLength(), c.length);
        refs.add("resample", c.parms,
                 "\"x\":" + kvtest::ChopRefCases::list(x) + ",\"start\":" +
                     std::to_string(c.start) + ",\"rate\":30,\"newrate\":" +
                     std::to_string(out->getRate()) + ",\"method\":\"" + c.method +
                     "\",\"interp\":\"" + c.interp + "\",\"s\":" + std::to_string(c.s) +
                     ",\"e\":" + std::to_string(c.e) + ",\"constarea\":" +
                     (std::string(c.parms).find("constarea 1") != std::string::npos ? "1"
                                                                                     : "0") +
                     ",\"gotstart\":" +
                     std::to_string(out->getStart()),
                 samples(out, 0));
    }
    std::string report;
    EXPECT_TRUE(refs.check(dir, "reshape_ref.py", &report)) << report;
    // The same-rate method keeps the input's rate whatever Sample Rate says.
    run("opparm rs method strech rate 5");
    EXPECT_FLOAT_EQ(cook("rs")->getRate(), 30);
}

// Start and End count from the first input only; a second input, which
// the operator never reads, changes nothing. Worked by hand: input 0 holds
// 11 samples from sample 3 at 30 a second (0.1 .. 0.433 s); input 1 holds
// 21 samples from sample 5 at 10 a second.
TEST_F(CHOP_ResampleTest, PositionsCountFromTheFirstInputOnly)
{
    source("in", {"a"}, {wave(11)}, 30, 3);
    source("other", {"b"}, {wave(21)}, 10, 5);
    struct Case {
        const char *parms;
        float start;
        int length;
    } cases[] = {
        // Same rate, relative 0 .. 0: samples 3 .. 13, 11 of them.
        {"method strech relative rel units samples start 0 end 0", 3, 11},
        // New rate 60: the input's ends brought to it, 6 .. 26, so
        // round(26 - 6) = 21 samples from 6.
        {"method newint rate 60 relative rel units samples start 0 end 0", 6, 21},
        // Relative in samples of the new rate: 6 + 2 .. 26 - 4.
        {"method newint rate 60 relative rel units samples start 2 end -4", 8, 15},
        // Absolute: the values themselves, 2 .. 8.
        {"method newint rate 60 relative abs units samples start 2 end 8", 2, 7},
        {"method strech relative abs units samples start 2 end 8", 2, 7},
    };
    for (const Case &c : cases) {
        for (const bool second : {false, true}) {
            SCOPED_TRACE(std::string(c.parms) + (second ? ", second input" : ""));
            run(second ? "opwire other -1 rs" : "opunwire rs 1");
            run(std::string("opparm rs ") + c.parms);
            const CL_Clip *out = cook("rs");
            ASSERT_NE(out, nullptr) << errors("rs");
            EXPECT_FLOAT_EQ(out->getStart(), c.start);
            EXPECT_EQ(out->getTrackLength(), c.length);
        }
    }
}

TEST_F(CHOP_ResampleTest, ScopeErrorsAndBudget)
{
    const Values x = wave(61);
    source("in", {"a", "b"}, {x, x}, 30);
    // Unscoped channels are copied, not resampled.
    run("opparm rs scope a");
    const CL_Clip *out = cook("rs");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getTrack("a")->getLength(), 121);
    const Values b = samples(out, "b");
    ASSERT_GE(b.size(), x.size());
    EXPECT_EQ(Values(b.begin(), b.begin() + (long)x.size()), x);
    EXPECT_NE(samples(out, "a")[1], x[1]);

    struct Case {
        const char *parms;
        const char *error;
    } cases[] = {
        {"rate 0", "Sample rate is zero."},
        {"rate 0.000001", "Sample rate is zero."},
        // Pulse Preserve needs three pulses: two samples are too few.
        {"interp edge", "Not enough pulses in the input waveform."},
        // A rate asking for more samples than a clip may hold.
        {"rate 1e10", "more than"},
        {"method newint relative abs units samples start 0 end 1e10", "more than"},
    };
    source("in", {"a"}, {{0, 1}}, 30);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run("opparm rs method preserve rate 60 relative rel units seconds start 0 end 0 interp "
            "linear scope '*'");
        run(std::string("opparm rs ") + c.parms);
        EXPECT_EQ(cook("rs"), nullptr);
        EXPECT_NE(errors("rs").find(c.error), std::string::npos) << errors("rs");
    }
}

TEST_F(CHOP_ResampleTest, CorrectForCyclesInterpolatesAcrossTheWrap)
{
    // Two angles 350 and 10 at 30 per second, read at 60: three samples at
    // source positions 0, 0.5 and 1. Worked by hand: with Correct For
    // Cycles the neighbour 10 is moved a whole cycle to 370 (the two differ
    // by more than half of 360), so the middle sample is 360; without it,
    // 180.
    source("in", {"a"}, {{350, 10}}, 30);
    const struct {
        const char *parms;
        Values want;
    } cases[] = {
        {"correct 1 cyclelen 360", {350, 360, 10}},
        {"correct 0", {350, 180, 10}},
        // A cycle of 720 is more than twice the difference: no unwrapping.
        {"correct 1 cyclelen 720", {350, 180, 10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm rs method preserve rate 60 interp linear ") + c.parms);
        const CL_Clip *out = cook("rs");
        ASSERT_NE(out, nullptr);
        const Values got = samples(out, 0);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t k = 0; k < got.size(); k++)
            EXPECT_NEAR(got[k], c.want[k], 1e-3) << k;
    }
}

TEST_F(CHOP_ResampleTest, SlicesEvaluateTheInputAtTheNewRate)
{
    // A ramp of one per sample at 30 per second, read at 60: half a unit
    // per output sample.
    Values ramp;
    for (int i = 0; i < 200; i++)
        ramp.push_back((float)i);
    source("in", {"a"}, {ramp}, 30);
    const Values got = sliced("rs", 20);
    ASSERT_GE(got.size(), 30u);
    for (size_t k = 0; k < 30; k++)
        EXPECT_NEAR(got[k], k * 0.5f, 1e-4) << k;
}

} // namespace

namespace {

// Labels and value bounds of the Resample page: the Layout test above
// checks tokens, kinds, defaults and menus; these are the remaining
// columns of the parameter table (hard bounds clamp the value, soft ones
// only set the slider).
TEST(CHOP_ResampleParms, LabelsAndBounds)
{
    struct Row {
        const char *token, *label;
        // 'h' hard, 's' soft, '-' none; then the bound's value.
        char minKind;
        float min;
        char maxKind;
        float max;
    } rows[] = {
        {"method", "Method", '-', 0, '-', 0},
        {"rate", "Sample Rate", 'h', 0, 's', 120},
        {"relative", "Unit Values", '-', 0, '-', 0},
        {"start", "Start", 's', -10, 's', 10},
        {"end", "End", 's', -10, 's', 10},
        {"interp", "Interpolation", '-', 0, '-', 0},
        {"constarea", "Constant Area", '-', 0, '-', 0},
        {"correct", "Correct For Cycles", '-', 0, '-', 0},
        {"cyclelen", "Cycle Length", 'h', 0, 's', 360},
    };
    const PRM_Template *t = CHOPgetResampleTemplates();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.token);
        const PRM_Template *p = t;
        while (p->getType() != 0 && std::string(p->getToken()) != r.token)
            p++;
        ASSERT_NE(p->getType(), 0u);
        EXPECT_STREQ(p->getLabel(), r.label);
        const PRM_Range *range = p->getRangePtr();
        if (r.minKind == '-' && r.maxKind == '-') {
            EXPECT_TRUE(range == nullptr || (!range->isMinRestricted() && !range->isMaxRestricted()));
            continue;
        }
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->isMinRestricted(), r.minKind == 'h' ? 1 : 0);
        EXPECT_EQ(range->isMaxRestricted(), r.maxKind == 'h' ? 1 : 0);
        EXPECT_FLOAT_EQ(range->getMinValue(), r.min);
        EXPECT_FLOAT_EQ(range->getMaxValue(), r.max);
    }
}

} // namespace
