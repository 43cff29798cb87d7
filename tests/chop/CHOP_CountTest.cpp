// The Count operator: triggers rising and falling, the re-trigger delay,
// limits, counting by time, the reset and step inputs, slices against the
// whole clip and saved counters.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Count.h"
#include "op/OP_CmdCommon.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Samples = std::vector<float>;

class CHOP_CountTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd count c");
    }
};

TEST_F(CHOP_CountTest, Layout)
{
    const char *actions = "none;inc;dec;inctime;dectime;reset";
    kvtest::expectChopLayout("count", {5, 8},
        {{"threshold", PRM_WORD_TOGGLE, 1, "1", ""},
         {"threshup", PRM_WORD_FLOAT, 1, "0", ""},
         {"threshdown", PRM_WORD_FLOAT, 1, "0", ""},
         {"retrigger", PRM_WORD_FLOAT, 1, "0", ""},
         {"triggeron", PRM_WORD_MENU, 1, "0", "increase;decrease"},
         {"output", PRM_WORD_MENU, 1, "0", "off;loop;min;lc;cl"},
         {"limitmin", PRM_WORD_FLOAT, 1, "0", ""},
         {"limitmax", PRM_WORD_FLOAT, 1, "10", ""},
         {"offon", PRM_WORD_MENU, 1, "1", actions},
         {"on", PRM_WORD_MENU, 1, "0", actions},
         {"onoff", PRM_WORD_MENU, 1, "0", actions},
         {"off", PRM_WORD_MENU, 1, "0", actions},
         {"reset", PRM_WORD_BUTTON, 1, "0", ""}});
}

TEST_F(CHOP_CountTest, Cases)
{
    Samples pulses;
    for (int i = 0; i < 22; i++)
        pulses.push_back(float(i % 2));
    struct Case {
        const char *parms;
        Samples in, out;
    } cases[] = {
        {"", {0, 1, 0, 1, 0}, {0, 1, 1, 2, 2}},
        {"triggeron decrease", {0, 1, 0, 1, 0}, {0, 0, 1, 1, 2}},
        // Value at the threshold: no rise, but a fall when decreasing.
        {"", {0, 0.5f, 1}, {0, 0, 1}},
        {"triggeron decrease", {1, 0.5f, 1}, {0, 1, 1}},
        {"units samples retrigger 3", {0, 1, 0, 1, 0, 1, 0}, {0, 1, 1, 1, 1, 2, 2}},
        // A trigger exactly the delay after the last one is taken.
        {"units samples retrigger 2", {0, 1, 0, 1, 0}, {0, 1, 1, 2, 2}},
        {"output loop limitmin 0 limitmax 2", pulses,
         {0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2}},
        {"output min limitmin 0 limitmax 2", {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 1, 2, 2, 2, 2, 2}},
        {"offon dec output cl limitmin -1 limitmax 2", {0, 1, 0, 1, 0, 1},
         {0, -1, -1, -1, -1, -1}},
        // A fresh channel counts as on; the release stops While On.
        {"offon reset on inc", {0, 1, 1, 1, 0, 0}, {1, 0, 1, 2, 2, 2}},
        {"threshold 0 threshup 0.5 threshdown 0.2 offon inc onoff inc",
         {0, 1, 0.3f, 0.1f, 1}, {0, 1, 1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        source("in", {"a"}, {c.in});
        run("opwire in -0 c; opparm c threshold 1 threshup 0.5 threshdown 0 retrigger 0 "
            "triggeron increase output off limitmin 0 limitmax 10 offon inc on none onoff "
            "none off none units seconds");
        run(std::string("opparm c ") + c.parms);
        CL_Clip *out = cook("c");
        ASSERT_NE(out, nullptr) << errors("c");
        EXPECT_EQ(samples(out, "a"), c.out);
    }
    // By time in seconds at 60 a second: 1/60 a sample while on.
    source("in", {"a"}, {{1, 1, 1, 1}}, 60);
    run("opparm c offon none on inctime");
    Samples got = samples(cook("c"), "a");
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR(got[i], (i + 1) / 60.0f, 1e-6) << i;
    // The reset input holds the counts at 0 while on; the step input sets
    // the amount.
    source("in", {"a"}, {{0, 1, 0, 1, 0, 1}});
    source("rst", {"r"}, {{0, 0, 0, 1, 0, 0}});
    source("amt", {"s"}, {{2, 2, 2, 2, 2, 5}});
    run("opparm c threshold 1 offon inc on none onoff none; opwire rst -1 c; opwire amt -2 c");
    EXPECT_EQ(samples(cook("c"), "a"), (Samples{0, 2, 2, 0, 0, 5}));
}

// Every rule of the counter step at once, against tests/chop/count_ref.py
// (a transcription of the rules): a wandering input crossing a trigger and
// a lower release threshold, with the reset and step inputs, each limit,
// each action, a re-trigger delay in every unit.
TEST_F(CHOP_CountTest, CountsAgainstTheReference)
{
    OPgetRootManager()->setFramesPerSecond(30);
    const int n = 160;
    Samples in(n), reset(n), amount(n);
    for (int i = 0; i < n; i++) {
        in[i] = 0.5f + 0.45f * std::sin(0.31f * i) + 0.2f * std::sin(1.7f * i + 0.4f);
        reset[i] = (i % 53) > 48 ? 1.0f : 0.0f;
        amount[i] = 0.5f + float(i % 4);
    }
    struct Case {
        const char *parms;
        bool inputs;
        float rate;
    } cases[] = {
        {"threshold 1 threshup 0.5 output off offon inc on none onoff none off none "
         "units samples retrigger 0", false, 30},
        {"threshold 0 threshup 0.6 threshdown 0.3 offon inc onoff dec on inctime "
         "off dectime output loop limitmin -2 limitmax 3 units seconds", true, 24},
        {"threshold 0 threshup 0.6 threshdown 0.3 triggeron decrease offon dec onoff inc "
         "on none off inctime output min limitmin -1 limitmax 4 units frames retrigger 4",
         true, 60},
        {"threshold 1 threshup 0.4 offon inc on inc onoff reset off dec output lc "
         "limitmin 1 limitmax 6 units samples retrigger 5", true, 30},
        {"threshold 0 threshup 0.7 threshdown 0.2 offon inctime onoff dectime on inc "
         "off none output cl limitmin 0 limitmax 5 units seconds retrigger 0.2", false, 30},
        {"threshold 1 threshup 0.5 triggeron decrease offon reset on inc onoff none "
         "off dec output loop limitmin 0 limitmax 2.5 units frames", true, 30},
        // Limits typed the wrong way round: a count below the minimum
        // becomes the minimum, only the others are held at the maximum.
        {"threshold 1 threshup 0.5 offon inc on none onoff dec off none output min "
         "limitmin 4 limitmax 1 units samples", false, 30},
    };
    kvtest::ChopRefCases refs;
    int made = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        // A node of its own per case: some cases have no reset or step input.
        const std::string k = "k" + std::to_string(made++);
        source("in", {"a"}, {in}, c.rate);
        source("rst", {"r"}, {reset}, c.rate);
        source("amt", {"s"}, {amount}, c.rate);
        run("opadd count " + k + "; opwire in -0 " + k);
        if (c.inputs)
            run("opwire rst -1 " + k + "; opwire amt -2 " + k);
        run("opparm " + k + " " + c.parms);
        CL_Clip *out = cook(k);
        ASSERT_NE(out, nullptr) << errors(k);
        auto num = [&](const char *token) {
            return std::to_string(node(k)->evalFloat(token, 0, 0.0f));
        };
        auto menu = [&](const char *token) {
            return std::to_string(node(k)->evalInt(token, 0, 0.0f));
        };
        const int u = node(k)->evalInt("units", 0, 0.0f);
        const char *unitNames[] = {"frames", "samples", "seconds"};
        std::string fields =
            "\"in\":" + kvtest::ChopRefCases::list(in) +
            ",\"reset\":" + (c.inputs ? kvtest::ChopRefCases::list(reset) : "null") +
            ",\"amount\":" + (c.inputs ? kvtest::ChopRefCases::list(amount) : "null") +
            ",\"rate\":" + std::to_string(c.rate) + ",\"fps\":30,\"units\":\"" +
            unitNames[u] + "\"";
        for (const char *t : {"threshold", "triggeron", "output", "offon", "on", "onoff", "off"})
            fields += std::string(",\"") + t + "\":" + menu(t);
        for (const char *t : {"threshup", "threshdown", "retrigger", "limitmin", "limitmax"})
            fields += std::string(",\"") + t + "\":" + num(t);
        refs.add("count", c.parms, fields, samples(out, "a"));
    }
    std::string report;
    EXPECT_TRUE(refs.check(dir, "count_ref.py", &report)) << report;
}

// An input whose start lies far out (a synth's clip file can say so)
// counts from its first sample: the counts are those of a start of 0, and
// no sample index leaves the int range on the way.
TEST_F(CHOP_CountTest, FarStartsCountFromTheFirstSample)
{
    for (float start : {3e9f, -3e9f, 1e30f, -1e30f, 2147483000.0f, 2.147483647e9f}) {
        SCOPED_TRACE(start);
        source("in", {"a"}, {{0, 1, 0, 1, 0}}, 30, start);
        run("opwire in -0 c; opparm c offon inc on none onoff none off none output off "
            "retrigger 0");
        EXPECT_EQ(samples(cook("c"), "a"), (Samples{0, 1, 1, 2, 2})) << errors("c");
    }
}

// An input whose rate is 0 is the framework's error 2, for every action;
// the count runs at the output rate all the same, and the node cook keeps
// no output of a cook with an error.
TEST_F(CHOP_CountTest, ZeroRateInputIsReported)
{
    OPgetRootManager()->setFramesPerSecond(30);
    for (const char *parms : {"units seconds on inctime", "units frames on dectime", "offon inc"}) {
        SCOPED_TRACE(parms);
        source("in", {"a"}, {{1, 1, 1, 1}}, 0);
        run("opwire in -0 c; opparm c offon none onoff none off none output off");
        run(std::string("opparm c ") + parms);
        EXPECT_EQ(cook("c"), nullptr);
        EXPECT_NE(errors("c").find("Sample rate is zero."), std::string::npos) << errors("c");
    }
}

TEST_F(CHOP_CountTest, SlicesEqualTheWholeClipAndStatesLoad)
{
    Samples a, b;
    for (int i = 0; i < 600; i++) {
        a.push_back((i / 5) % 2 ? 1.0f : 0.0f);
        b.push_back(std::sin(0.07f * i));
    }
    source("in", {"a", "b"}, {a, b});
    run("opwire in -0 c");
    // The re-trigger delay across slices counts the samples between them
    // from the slices' own positions: the engine's step budget counts
    // frames, so slices at another rate would re-trigger early or late.
    const char *parms[] = {"threshup 0.5", "units samples retrigger 12 output loop limitmax 7",
                           "triggeron decrease on inctime output lc limitmin 1 limitmax 30"};
    for (const char *p : parms) {
        SCOPED_TRACE(p);
        run(std::string("opparm c ") + p);
        CL_Clip *whole = cook("c");
        ASSERT_NE(whole, nullptr);
        const Samples wa = samples(whole, "a"), wb = samples(whole, "b");
        auto sliced = cookSliced("c", 600);
        ASSERT_EQ(sliced["a"].size(), wa.size());
        for (size_t i = 0; i < wa.size(); i++) {
            ASSERT_NEAR(sliced["a"][i], wa[i], 1e-4) << i;
            ASSERT_NEAR(sliced["b"][i], wb[i], 1e-4) << i;
        }
    }
    auto *c = dynamic_cast<CHOP_Count *>(node("c"));
    std::string body = "65537 1 3 2 0 0 1 1 0 0 0 0 0 30 a 0.5 7 1 4";
    std::istringstream is(body);
    c->loadEntry(is, 0, "tscount", (long long)body.size(), "");
    ASSERT_EQ(c->getNumStates(), 1);
    auto *s = dynamic_cast<CHOP_CountState *>(c->getState(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->myCount, 7.0f);
    EXPECT_EQ(s->myState, 1);
    EXPECT_EQ(s->mySince, 4);
    // Pressed as a user or a synth presses it: the button's callback.
    run("opparm -c c reset");
    EXPECT_EQ(s->myCount, 0.0f);
    EXPECT_EQ(s->myState, 2);
    EXPECT_EQ(s->mySince, -1);
    // prev is input 0's channel at the time of the press.
    const int at = std::min(599, std::max(0, int(std::lround(opcmd::commandTime() * 30))));
    EXPECT_EQ(s->myPrev, a[size_t(at)]);
}

} // namespace
