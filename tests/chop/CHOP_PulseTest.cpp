// The Pulse operator: the default train, Last Pulse at Last Sample, pulse
// width, clamping, linear and cubic fills against numpy and scipy, an
// input's range, and the zero rate.
#include <string>
#include <vector>

#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Samples = std::vector<float>;

// Sets the parameters of one pulse node by command, cooks it and compares the samples with
// positions worked out by hand or with a reference script. The same node is reused within a test,
// so a setting holds until a later command changes it and the order of the steps matters. Most
// checks rest on one rule: the gap between pulses is length / number, or (length - 1) / (number -
// 1) with lastpulse on, and a pulse that falls between samples lands on the earlier one.
class CHOP_PulseTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, because the opadd below runs through it.
        ChopOpFixture::SetUp();
        run("opadd pulse p1");
    }
};

TEST_F(CHOP_PulseTest, Layout)
{
    // The rows follow the page order of the layout: 7 here, 32 pulse values in four pages of 8,
    // then 7 shared ones, 46 in all.
    std::vector<kvtest::ChopParmRow> rows = {
        {"number", PRM_WORD_INT, 1, "8", ""},
        {"interp", PRM_WORD_MENU, 1, "0", "nointerp;linear;easein;easeout;cosine;cubic"},
        {"width", PRM_WORD_FLOAT, 1, "0", ""},
        {"limit", PRM_WORD_MENU, 1, "0", "nolimit;clamp"},
        {"min", PRM_WORD_FLOAT, 1, "0", ""},
        {"max", PRM_WORD_FLOAT, 1, "1", ""},
        {"lastpulse", PRM_WORD_TOGGLE, 1, "0", ""}};
    // The strings must outlive the character pointers taken from them. Being static, the list is
    // cleared first, so a repeated run in the same process starts with pulse0 again.
    static std::vector<std::string> tokens;
    tokens.clear();
    for (int i = 0; i < 32; i++)
        tokens.push_back("pulse" + std::to_string(i));
    // Pointers are taken only once all 32 names exist: a push_back that reallocates would move the
    // strings and leave earlier pointers dangling.
    for (int i = 0; i < 32; i++)
        rows.push_back({tokens[(size_t)i].c_str(), PRM_WORD_FLOAT, 1, "1", ""});
    const char *extend = "hold;slope;cycle;mirror;default";
    for (const kvtest::ChopParmRow &r : std::vector<kvtest::ChopParmRow>{
             {"channelname", PRM_WORD_STRING, 1, "chan1", ""},
             {"start", PRM_WORD_FLOAT, 1, "0", ""},
             {"end", PRM_WORD_FLOAT, 1, "10", ""},
             {"rate", PRM_WORD_FLOAT, 1, "60", ""},
             {"left", PRM_WORD_MENU, 1, "0", extend},
             {"right", PRM_WORD_MENU, 1, "0", extend},
             {"defval", PRM_WORD_FLOAT, 1, "0", ""}})
        rows.push_back(r);
    kvtest::expectChopLayout("pulse", {7, 8, 8, 8, 8, 7}, rows);
}

TEST_F(CHOP_PulseTest, TrainsWidthsAndClamps)
{
    // Defaults: 0 to 10 seconds at 60 a second (the end excluded) is 600
    // samples, eight single 1s every 75 samples from the first.
    run("opparm p1 units 2");
    CL_Clip *out = cook("p1");
    ASSERT_NE(out, nullptr) << errors("p1");
    EXPECT_EQ(names(out), std::vector<std::string>{"chan1"});
    Samples v = samples(out, 0);
    ASSERT_EQ(v.size(), 600u);
    std::vector<int> ones;
    // Samples that are not exactly 1 must be exactly 0, so a fill between the pulses would fail
    // here too.
    for (int i = 0; i < (int)v.size(); i++)
        if (v[(size_t)i] == 1.0f)
            ones.push_back(i);
        else
            EXPECT_EQ(v[(size_t)i], 0.0f) << i;
    std::vector<int> want;
    for (int k = 0; k < 8; k++)
        want.push_back(k * 75);
    EXPECT_EQ(ones, want);

    // The last pulse on the last sample; one pulse keeps the plain rule.
    run("opparm p1 lastpulse 1");
    v = samples(cook("p1"), 0);
    EXPECT_EQ(v[599], 1.0f);
    // Eight pulses now span 599 steps in 7 gaps of 85.57 samples, so the second lands on 85, where
    // the plain rule gave 75.
    EXPECT_EQ(v[(size_t)(599 / 7)], 1.0f);
    run("opparm p1 number 1");
    v = samples(cook("p1"), 0);
    // One pulse leaves no gap to divide the range by, so it stays on the first sample even with
    // lastpulse on.
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[599], 0.0f);

    // Width 2 samples: each pulse holds 3 samples, never past the end.
    run("opparm p1 number 4 lastpulse 1 units 1 start 0 end 9 width 2");
    v = samples(cook("p1"), 0);
    // In sample units the end is included, so 0 to 9 is 10 samples. Pulses at 0, 3, 6 and 9 hold 3
    // samples each and meet without a gap; the last is cut to one.
    EXPECT_EQ(v, (Samples{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    run("opparm p1 end 19");
    v = samples(cook("p1"), 0);
    ASSERT_EQ(v.size(), 20u);
    // Pulses at 0, 6.33, 12.67 and 19.
    EXPECT_EQ(v, (Samples{1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1}));

    // Clamp 0.2 .. 0.5: pulses of 1 become 0.5, the zeros 0.2.
    run("opparm p1 width 0 limit 1 min 0.2 max 0.5");
    v = samples(cook("p1"), 0);
    for (int i = 0; i < 20; i++)
        EXPECT_FLOAT_EQ(v[(size_t)i], i == 0 || i == 6 || i == 12 || i == 19 ? 0.5f : 0.2f) << i;

    // $C and $NC name and shape several channels.
    run("opparm p1 limit 0 channelname 'a b c'");
    expression("p1", "pulse0", "$C / $NC");
    // The expression is evaluated for each channel with $C counting from 0, so the third of three
    // channels gets 2 / 3.
    out = cook("p1");
    ASSERT_EQ(names(out), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FLOAT_EQ(samples(out, 2)[0], 2.0f / 3);
}

TEST_F(CHOP_PulseTest, FillsMatchNumpyAndScipy)
{
    kvtest::ChopRefCases ref;
    // With last set, 41 samples and 5 pulses are 40 / 4 = 10 apart. Without it, 37 samples and 5
    // pulses are 7.4 apart, which tests pulses that fall between samples.
    struct Case {
        const char *what;
        int length, number, interp, last;
        Samples pulses;
    } cases[] = {
        {"linear ten apart", 20, 2, 1, 0, {0, 1}},
        {"linear closing", 50, 5, 1, 0, {0.5f, 2, -1, 3, 1}},
        {"linear last at last", 41, 5, 1, 1, {0.5f, 2, -1, 3, 1}},
        {"cubic closing", 61, 6, 5, 0, {0, 1, 3, -2, 0.5f, 4}},
        {"cubic last at last", 61, 6, 5, 1, {0, 1, 3, -2, 0.5f, 4}},
        {"cubic uneven spacing", 37, 5, 5, 0, {2, -1, 1, 0, 3}},
        {"off", 23, 4, 0, 0, {2, -1, 1, 5}},
        {"ease in closing", 40, 4, 2, 0, {0.5f, 2, -1, 3}},
        {"ease out closing", 40, 4, 3, 0, {0.5f, 2, -1, 3}},
        {"ease in ease out last at last", 31, 4, 4, 1, {0.5f, 2, -1, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string parms = "opparm p1 units 1 start 0 end " + std::to_string(c.length - 1) +
                            " number " + std::to_string(c.number) + " interp " +
                            std::to_string(c.interp) + " lastpulse " + std::to_string(c.last);
        // Each case lists exactly number values, so a value left by an earlier, longer case is
        // never among the pulses in use.
        for (size_t k = 0; k < c.pulses.size(); k++)
            parms += " pulse" + std::to_string(k) + " " + std::to_string(c.pulses[k]);
        run(parms);
        Samples got = samples(cook("p1"), 0);
        // Width is never set in this test, so the 0 given to the reference is the node's default.
        ref.add("pulse", c.what,
                "\"length\":" + std::to_string(c.length) + ",\"number\":" +
                    std::to_string(c.number) + ",\"interp\":" + std::to_string(c.interp) +
                    ",\"width\":0,\"lastpulse\":" + std::to_string(c.last) +
                    ",\"pulses\":" + kvtest::ChopRefCases::list(c.pulses),
                got);
    }
    std::string report;
    // The cases are only collected in the loop; the script checks them all here in one go.
    EXPECT_TRUE(ref.check(dir, "motion_ref.py", &report)) << report;
}

TEST_F(CHOP_PulseTest, TakesAnInputsRangeAndRefusesAZeroRate)
{
    source("in", {"x"}, {Samples(30, 0.0f)}, 24, 10);
    run("opwire in -0 p1\nopparm p1 number 3");
    CL_Clip *out = cook("p1");
    ASSERT_NE(out, nullptr) << errors("p1");
    // Rate, start and length come from the input, not from the node's own defaults of 60 a second
    // and 0 to 10.
    EXPECT_FLOAT_EQ(out->getRate(), 24);
    EXPECT_FLOAT_EQ(out->getStart(), 10);
    Samples v = samples(out, 0);
    ASSERT_EQ(v.size(), 30u);
    // The gap is 30 / 3 = 10, counted from the clip's first sample and not from its start of 10.
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[10], 1.0f);
    EXPECT_EQ(v[20], 1.0f);

    // A second node is needed because p1 is wired and takes its rate from the input.
    run("opadd pulse p2\nopparm p2 rate 0");
    EXPECT_EQ(cook("p2"), nullptr);
    EXPECT_NE(errors("p2").find("Sample rate is zero."), std::string::npos);

    // A range beyond the sample budget is refused before anything is made.
    run("opparm p2 rate 60 units 1 start 0 end 1e12");
    // The rate is back at 60, so it is the length of about 1e12 samples that makes this cook fail.
    EXPECT_EQ(cook("p2"), nullptr);
}

} // namespace
