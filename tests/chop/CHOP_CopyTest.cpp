// The Copy operator: triggered copies and their remainders, convolution
// against numpy.convolve (tests/chop/copy_ref.py), accumulation per copy
// channel, kept channels, Cook Each Copy with "$V" (errors 88 and 89),
// tails across slices, the output budget and saved states.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Copy.h"
#include "clip/CL_Convolver.h"
#include "input/UT_PlayState.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Budget.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

using Samples = std::vector<float>;

class CHOP_CopyTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd copy c");
    }
    static std::string line(const std::string &head, const Samples &tmpl, const Samples &copy,
                            const Samples &out)
    {
        std::string l = referenceLine(head, tmpl, out);
        std::ostringstream os;
        os.precision(9);
        for (float v : copy)
            os << v << " ";
        const size_t bar = l.find('|', l.find('|') + 1);
        return l.substr(0, bar) + ";" + os.str() + l.substr(bar);
    }
};

TEST_F(CHOP_CopyTest, Layout)
{
    std::vector<kvtest::ChopParmRow> rows = {
        {"method", PRM_WORD_MENU, 1, "0", "trigger;convolve"},
        {"output", PRM_WORD_MENU, 1, "0", "match;accum"},
        {"threshold", PRM_WORD_FLOAT, 1, "0", ""},
        {"remainder", PRM_WORD_MENU, 1, "0", "crop;extend;mix"},
        {"keep", PRM_WORD_TOGGLE, 1, "1", ""},
        {"cook", PRM_WORD_TOGGLE, 1, "0", ""}};
    std::vector<std::string> tokens;
    tokens.reserve(20);
    for (int k = 1; k <= 10; k++) {
        tokens.push_back("param" + std::to_string(k));
        tokens.push_back("val" + std::to_string(k));
    }
    for (size_t k = 0; k < tokens.size(); k += 2) {
        rows.push_back({tokens[k].c_str(), PRM_WORD_STRING, 1, "", ""});
        rows.push_back({tokens[k + 1].c_str(), PRM_WORD_FLOAT, 1, "0", ""});
    }
    kvtest::expectChopLayout("copy", {5, 21}, rows);
}

TEST_F(CHOP_CopyTest, TriggeredCopiesAndRemainders)
{
    struct Case {
        const char *what;
        Samples tmpl, copy;
        int remainder;
        float threshold;
        Samples want;
    } cases[] = {
        {"extend", {0, 0, 1, 1, 0, 1}, {1, 2, 3}, 1, 0.5f, {0, 0, 1, 2, 3, 1, 2, 3}},
        {"crop", {0, 0, 1, 1, 0, 1}, {1, 2, 3}, 0, 0.5f, {0, 0, 1, 2, 3, 1}},
        {"mix", {0, 0, 1, 1, 0, 1}, {1, 2, 3}, 2, 0.5f, {2, 3, 1, 2, 3, 1}},
        {"high from the start", {1, 1, 1, 1}, {1, 2}, 1, 0.5f, {1, 2, 0, 0, 0}},
        {"threshold", {0, 3, 1, 3, 0}, {1, 1}, 1, 2, {0, 1, 1, 1, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        source("t", {"a"}, {c.tmpl});
        source("k", {"x"}, {c.copy});
        run("opwire t -0 c; opwire k -1 c; opparm c remainder " + std::to_string(c.remainder) +
            " threshold " + std::to_string(c.threshold));
        const CL_Clip *out = cook("c");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(names(out), std::vector<std::string>{"a"});
        EXPECT_EQ(samples(out, 0), c.want);
    }
}

// A copy lands on its trigger's sample at any rate. The trigger's time is
// its index over the rate, and taking the integer part of that float time
// times the rate falls one sample short wherever the float time rounds
// down (at 24 per second: samples 5, 7, 10, ...); the index the time
// stands for is what the copy starts at.
TEST_F(CHOP_CopyTest, CopiesLandOnTheirTriggerSampleAtCommonRates)
{
    for (float rate : {24.0f, 25.0f, 30.0f, 48000.0f}) {
        for (int at = 1; at < 24; at++) {
            SCOPED_TRACE(std::to_string(rate) + " at " + std::to_string(at));
            Samples tmpl(25, 0.0f);
            tmpl[(size_t)at] = 1.0f;
            source("t", {"a"}, {tmpl}, rate);
            source("k", {"x"}, {{5}}, rate);
            run("opwire t -0 c; opwire k -1 c; opparm c remainder 1 threshold 0.5");
            const CL_Clip *out = cook("c");
            ASSERT_NE(out, nullptr);
            Samples want(25, 0.0f);
            want[(size_t)at] = 5.0f;
            EXPECT_EQ(samples(out, 0), want);
        }
    }
}

// At one rate the output is as long as the two inputs (less one sample) and
// a cropped one as long as the template: counting the samples through the
// durations in float seconds would give one more wherever length / rate x
// rate rounds up (31 samples at 30 per second, 7 at 25 or 48000).
TEST_F(CHOP_CopyTest, LengthsAndStartAtOneRateAreTheInputs)
{
    const struct {
        float rate;
        int length;
    } cases[] = {{30, 31}, {25, 7}, {48000, 7}, {25, 28}, {24, 24}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " x " + std::to_string(c.length));
        source("t", {"a"}, {Samples((size_t)c.length, 0.0f)}, c.rate);
        source("k", {"x"}, {Samples((size_t)c.length, 1.0f)}, c.rate);
        run("opwire t -0 c; opwire k -1 c; opparm c remainder 1");
        const CL_Clip *out = cook("c");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->getTrackLength(), 2 * c.length - 1);
        run("opparm c remainder 0");
        out = cook("c");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->getTrackLength(), c.length);
    }
    // The start is the template's: (start / rate) x rate at one rate, on
    // the sample grid (a float time would make 482 at 25 per second
    // 482.00003).
    for (float start : {482.0f, -482.0f, 7.0f, 1001.0f}) {
        SCOPED_TRACE(start);
        source("t", {"a"}, {Samples(4, 0.0f)}, 25, start);
        source("k", {"x"}, {Samples(2, 1.0f)}, 25);
        const CL_Clip *out = cook("c");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->getStart(), start);
    }
}

TEST_F(CHOP_CopyTest, ConvolutionMatchesNumpy)
{
    source("t", {"a"}, {{1, 1}});
    source("k", {"x"}, {{1, 2}});
    run("opwire t -0 c; opwire k -1 c; opparm c method convolve remainder extend");
    EXPECT_EQ(samples(cook("c"), 0), (Samples{1, 3, 2}));
    Samples t, k;
    for (int i = 0; i < 37; i++)
        t.push_back(std::sin(0.4f * i) + (i % 5 == 0 ? 1.0f : 0.0f));
    for (int i = 0; i < 9; i++)
        k.push_back(i % 3 == 1 ? 0.0f : 0.5f - 0.1f * i);
    source("t", {"a"}, {t});
    source("k", {"x"}, {k});
    std::string report;
    EXPECT_EQ(reference("copy_ref.py", line("convolve", t, k, samples(cook("c"), 0)), &report), 0)
        << report;
}

TEST_F(CHOP_CopyTest, AccumulatesPerCopyChannelAndKeepsUnscoped)
{
    source("t", {"a", "b", "z"}, {{1, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 8}});
    source("k", {"x", "y"}, {{1, 2}, {10, 20}});
    run("opwire t -0 c; opwire k -1 c; opparm c output accum remainder extend threshold 0.5 "
        "scope 'a b'");
    const CL_Clip *out = cook("c");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(samples(out, "x"), (Samples{1, 2, 1, 2, 0}));
    EXPECT_EQ(samples(out, "y"), (Samples{10, 20, 10, 20, 0}));
    // The unscoped channel is kept over the whole output length, at its own
    // sample times (held past its end): 5, 6, 7, 8, then 8. Spreading the
    // five output samples over indices 0 to 5 instead (5, 6.25, 7.5, 8, 8)
    // would stretch it against the copies, which start at their trigger
    // samples.
    EXPECT_EQ(samples(out, "z"), (Samples{5, 6, 7, 8, 8}));
    run("opparm c keep 0");
    EXPECT_EQ(cook("c")->getTrack("z"), nullptr);
}

// One channel per copy channel gathers each copy channel's copies in a
// channel of its own, also when a kept unscoped template channel came first
// and so holds the output's first place: taking "output channel k" by
// position would stamp copies of x into the kept channel z and lose x.
TEST_F(CHOP_CopyTest, AccumulatesBesideAKeptChannelThatCameFirst)
{
    source("t", {"z", "a"}, {{5, 6, 7, 8}, {1, 0, 0, 0}});
    source("k", {"x"}, {{1, 2}});
    for (const char *method : {"trigger", "convolve"}) {
        SCOPED_TRACE(method);
        run(std::string("opwire t -0 c; opwire k -1 c; opparm c output accum remainder extend "
                        "threshold 0.5 scope a method ") +
            method);
        const CL_Clip *out = cook("c");
        ASSERT_NE(out, nullptr) << errors("c");
        EXPECT_EQ(names(out), (std::vector<std::string>{"z", "x"}));
        EXPECT_EQ(samples(out, "z"), (Samples{5, 6, 7, 8, 8}));
        EXPECT_EQ(samples(out, "x"), (Samples{1, 2, 0, 0, 0}));
    }
}

TEST_F(CHOP_CopyTest, CookEachCopyPublishesValues)
{
    source("t", {"a"}, {{0, 2, 0, 0, 3, 0}});
    // A one-sample copy whose value is the published "pitch".
    run("opadd constant k; opparm k units samples start 0 end 0 rate 30 name0 x; "
        "opwire t -0 c; opwire k -1 c; opparm c remainder extend threshold 0.5 cook 1 "
        "param1 pitch");
    expression("k", "value0", "param(\"pitch\", -1)");
    expression("c", "val1", "$V * 10");
    const CL_Clip *out = cook("c");
    ASSERT_NE(out, nullptr) << errors("c");
    // Each copy re-cooks the copy input with pitch = ten times its trigger's value.
    EXPECT_EQ(samples(out, 0), (Samples{0, 20, 0, 0, 30, 0}));

    // A copy input that is itself a Copy publishing the same name while
    // this node holds it: warning 89 on the inner one.
    run("opadd copy d; opwire t -0 d; opwire k -1 d; opparm d cook 1 param1 pitch "
        "threshold 0.5; opwire d -1 c");
    expression("d", "val1", "$V");
    ASSERT_NE(cook("c"), nullptr) << errors("c");
    EXPECT_NE(errors("d").find("Stamp conflict: /ch/ch1/c pitch"), std::string::npos)
        << errors("d");

    // A copy input whose length follows the value: error 88.
    run("opwire k -1 c; opparm c param1 span; opparm k single 0");
    expression("k", "end", "param(\"span\", 0)");
    EXPECT_EQ(cook("c"), nullptr);
    EXPECT_NE(errors("c").find("changed its size"), std::string::npos) << errors("c");
}

// Cook Each Copy may cook the copy input into fewer channels than it had
// at the start of the cook: a copy channel the re-cooked input no longer
// has gets no copies (nor a channel made from a missing one), the others
// are stamped, and the cook does not fail.
TEST_F(CHOP_CopyTest, CookEachCopyWithFewerCopyChannels)
{
    source("t", {"a"}, {{0, 2, 0, 0, 3, 0}});
    // Two channels while "pitch" is 0, one once it is set.
    run("opadd constant k; opparm k units samples start 0 end 0 rate 30 "
        "name0 'c[1-`2 - min(1, param(\"pitch\", 0))`]' value0 1; "
        "opwire t -0 c; opwire k -1 c; opparm c output accum threshold 0.5 cook 1 "
        "param1 pitch");
    expression("c", "val1", "$V");
    const CL_Clip *k = cook("k");
    ASSERT_NE(k, nullptr) << errors("k");
    ASSERT_EQ(k->getNumTracks(), 2);
    const CL_Clip *out = cook("c");
    ASSERT_NE(out, nullptr) << errors("c");
    ASSERT_GE(out->getNumTracks(), 1);
    EXPECT_EQ(samples(out, 0), (Samples{0, 1, 0, 0, 1, 0}));

    // Convolving, one channel per template channel: a re-cooked copy input
    // with no channel left convolves nothing and fails no division.
    source("t2", {"a", "b"}, {{1, 0, 0}, {0, 1, 0}});
    run("opadd constant z; opparm z units samples start 0 end 0 rate 30 "
        "name0 '`substr(\"x\", 0, 1 - min(1, param(\"pitch\", 0)))`' value0 1; "
        "opadd copy v; opwire t2 -0 v; opwire z -1 v; opparm v method convolve cook 1 "
        "param1 pitch");
    expression("v", "val1", "1");
    const CL_Clip *z = cook("z");
    ASSERT_NE(z, nullptr) << errors("z");
    ASSERT_EQ(z->getNumTracks(), 1);
    cook("v");
}

TEST_F(CHOP_CopyTest, TailsCarryAcrossSlices)
{
    Samples tmpl(60, 0.0f);
    for (int i : {3, 9, 10, 11, 30})
        tmpl[(size_t)i] = 1;
    const Samples copy = {1, 2, 3, 4, 5, 6, 7};
    source("t", {"a"}, {tmpl});
    source("k", {"x"}, {copy});
    run("opwire t -0 c; opwire k -1 c; opparm c threshold 0.5");
    Samples got = sliced("c", 50);
    ASSERT_GE(got.size(), 45u);
    got.resize(45);
    std::string report;
    EXPECT_EQ(reference("copy_ref.py", line("stamp 0.5", tmpl, copy, got), &report), 0) << report;
    // Convolution streams the same way.
    run("opadd copy v; opwire t -0 v; opwire k -1 v; opparm v method convolve");
    got = sliced("v", 50);
    ASSERT_GE(got.size(), 45u);
    got.resize(45);
    Samples full(tmpl.size() + copy.size() - 1, 0.0f);
    for (size_t a = 0; a < tmpl.size(); a++)
        for (size_t b = 0; b < copy.size(); b++)
            full[a + b] += tmpl[a] * copy[b];
    EXPECT_EQ(reference("copy_ref.py", line("convolve", tmpl, copy, full), &report), 0) << report;
    EXPECT_EQ(got, Samples(full.begin(), full.begin() + 45));
}

// In slices the last scoped template channel of a channel's range hands the
// gathered copies to the output. Handing over on the range's last channel
// whatever it is would, with an unscoped channel last, never hand them
// over: the copies of a would pile up in the filter and never be output.
TEST_F(CHOP_CopyTest, SlicedCopiesComeOutWhenAnUnscopedChannelIsLast)
{
    Samples tmpl(40, 0.0f), flat(40, 9.0f);
    for (int i : {2, 12})
        tmpl[(size_t)i] = 1;
    const Samples copy = {1, 2, 3};
    source("t", {"a", "z"}, {tmpl, flat});
    source("k", {"x"}, {copy});
    run("opwire t -0 c; opwire k -1 c; opparm c output accum threshold 0.5 scope a");
    Samples got = cookSliced("c", 30)["x"];
    ASSERT_GE(got.size(), 25u);
    got.resize(25);
    std::string report;
    EXPECT_EQ(reference("copy_ref.py", line("stamp 0.5", tmpl, copy, got), &report), 0) << report;
}

// In slices, a copy's $I is the integer part of r T - 1 + o + 0.5 for the
// slice's time T, the output rate r and the trigger's offset o in the
// slice: the integer part, so a trigger at the first sample of the first
// slice (-0.5) gives 0, not -1 as rounding down would.
TEST_F(CHOP_CopyTest, SlicedCookEachCopyGivesTheTriggersIndex)
{
    Samples tmpl(12, 0.0f);
    tmpl[0] = 1;
    source("t", {"a"}, {tmpl});
    run("opadd constant k; opparm k units samples start 0 end 0 rate 30 name0 x; "
        "opwire t -0 c; opwire k -1 c; opparm c threshold 0.5 cook 1 param1 where");
    expression("k", "value0", "param(\"where\", -7)");
    expression("c", "val1", "$I");
    const Samples got = sliced("c", 3);
    ASSERT_FALSE(got.empty()) << errors("c");
    EXPECT_EQ(got[0], 0.0f);
}

// A sliced convolution multiplies the whole copy into the buffer for every
// sample of the slice: a long copy input times a long slice is asked of the
// frame's budget before it is done, and refused with its text.
TEST_F(CHOP_CopyTest, SlicedConvolutionAsksTheFrameBudget)
{
    // 100 samples a frame at 3000 a second against copies of 3000 and 20.
    source("t", {"a"}, {Samples(3000, 1.0f)}, 3000);
    source("k", {"x"}, {Samples(3000, 0.5f)}, 3000);
    source("s", {"x"}, {Samples(20, 0.5f)}, 3000);
    run("opadd copy v; opwire t -0 v; opwire s -1 v; opparm v method convolve timeslice 1; "
        "opwire t -0 c; opwire k -1 c; opparm c method convolve timeslice 1");
    struct Case {
        const char *node;
        bool refused;
    } cases[] = {{"v", false}, {"c", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(slicedCookRefused(c.node, 3, 200000), c.refused) << errors(c.node);
        if (c.refused) {
            EXPECT_NE(errors(c.node).find("budget of 200000 evaluations"), std::string::npos)
                << errors(c.node);
        }
    }
}

TEST_F(CHOP_CopyTest, OutputLengthIsBudgeted)
{
    source("t", {"a"}, {{1, 0}});
    source("k", {"x"}, {{1, 2, 3}}, 1e-6f);
    run("opwire t -0 c; opwire k -1 c");
    EXPECT_EQ(cook("c"), nullptr);
    EXPECT_NE(errors("c").find("more than"), std::string::npos) << errors("c");
}

// A binary "btscopy" entry with one state "a": count flags, then a filter
// of size samples (written of them).
std::string copyEntry(int flags, int size, int written)
{
    std::ostringstream os;
    auto word = [&](int32_t v) { UTwrite(os, &v, 1); };
    word((1 << 16) | 1);
    word(1);
    for (int v : {10, 9, 0, 0, 1, 1, 0, 0, 0, 0, 0})
        word(v);
    const float rate = 30;
    UTwrite(os, &rate, 1);
    word(1);
    os << "a";
    word(flags);
    for (int i = 0; i < std::min(flags, 4); i++)
        word(i == 0);
    for (int v : {size, 0, 0, 0})
        word(v);
    for (int i = 0; i < written; i++) {
        const float x = float(i);
        UTwrite(os, &x, 1);
    }
    return os.str();
}

TEST_F(CHOP_CopyTest, SavedStatesAreBounded)
{
    source("t", {"a"}, {{1, 0}});
    source("k", {"x"}, {{1, 2, 3}});
    run("opwire t -0 c; opwire k -1 c");
    auto *n = dynamic_cast<CHOP_TimeSlice *>(node("c"));
    ASSERT_NE(n, nullptr);
    struct Case {
        const char *what;
        int flags, size, written;
        bool loads;
    } cases[] = {
        {"good", 2, 5, 5, true},
        {"more flags than bytes", 1 << 28, 5, 5, false},
        {"negative flags", -1, 5, 5, false},
        {"filter past the bytes", 2, 1 << 20, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(copyEntry(c.flags, c.size, c.written));
        n->getErrorManager().clearErrors();
        const int severity = n->loadSliceState(in, 1);
        auto *state = dynamic_cast<CHOP_CopyState *>(n->findState("a"));
        if (c.loads) {
            ASSERT_NE(state, nullptr);
            // Flags are stored from the last down to the first.
            EXPECT_EQ(state->myArmed, (std::vector<int>{0, 1}));
            EXPECT_EQ(state->myFilter->getSize(), 5);
        } else {
            EXPECT_GE(severity, UT_SEVERITY_ERROR);
        }
    }
}

} // namespace
