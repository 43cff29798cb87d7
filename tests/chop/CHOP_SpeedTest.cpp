// The Speed operator: orders one to three against numpy.cumsum in every
// unit, clamping and resets against a transcription, intervals that hold
// and grow the clip, the budget of that growth, slices, and its saved
// entries.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Speed.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Budget.h"
#include "util/UT_Endian.h"
#include "util/UT_Interrupt.h"

namespace {

using Samples = std::vector<float>;

class CHOP_SpeedTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        // Frames in these tests are 1/30 s.
        OPgetRootManager()->setFramesPerSecond(30);
        run("opadd speed sp");
    }
    static std::string number(double v)
    {
        std::ostringstream o;
        o.precision(9);
        o << v;
        return o.str();
    }
};

TEST_F(CHOP_SpeedTest, Layout)
{
    kvtest::expectChopLayout("speed", {7, 3},
        {{"order", PRM_WORD_MENU, 1, "0", "first;second;third"},
         {"constant1", PRM_WORD_FLOAT, 1, "0", ""},
         {"constant2", PRM_WORD_FLOAT, 1, "0", ""},
         {"constant3", PRM_WORD_FLOAT, 1, "0", ""},
         {"clamp", PRM_WORD_TOGGLE, 1, "0", ""},
         {"min", PRM_WORD_FLOAT, 1, "0", ""},
         {"max", PRM_WORD_FLOAT, 1, "1", ""},
         {"relative", PRM_WORD_MENU, 1, "1", "abs;rel"},
         {"start", PRM_WORD_FLOAT, 1, "0", ""},
         {"end", PRM_WORD_FLOAT, 1, "0", ""}});
}

TEST_F(CHOP_SpeedTest, IntegralsMatchNumpy)
{
    Samples x, reset;
    for (int i = 0; i < 120; i++) {
        x.push_back(std::sin(i * 0.1f) * 2 + 0.5f);
        reset.push_back(i == 40 || i == 41 || i == 90 ? 1.0f : 0.0f);
    }
    source("in", {"a"}, {x}, 60);
    source("rs", {"r"}, {reset}, 60);
    run("opwire in -0 sp");
    kvtest::ChopRefCases ref;
    struct Case {
        const char *what;
        std::string parms;
        double delta;
        int order;
        bool clamp, reset;
    } cases[] = {
        {"seconds first", "units 2", 1.0 / 60, 0, false, false},
        {"samples second", "units 1 order 1 constant1 1 constant2 -2", 1.0, 1, false, false},
        {"frames third", "units 0 order 2 constant1 0.5 constant2 0.25 constant3 3", 0.5, 2,
         false, false},
        {"clamped", "units 2 order 0 constant1 0.3 clamp 1 min -0.2 max 0.4", 1.0 / 60, 0,
         true, false},
        {"clamped second", "units 2 order 1 constant1 0 constant2 0 clamp 1 min -0.2 max 0.4",
         1.0 / 60, 1, true, false},
        {"reset", "units 2 order 1 clamp 0 constant1 1 constant2 -1", 1.0 / 60, 1, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reset)
            run("opwire rs -1 sp");
        run("opparm sp " + c.parms);
        CL_Clip *out = cook("sp");
        ASSERT_NE(out, nullptr) << errors("sp");
        auto f = [&](const char *p) { return number(node("sp")->evalFloat(p, 0, 0.0f)); };
        std::string fields = "\"input\":" + kvtest::ChopRefCases::list(x) +
                             ",\"delta\":" + number(c.delta) + ",\"order\":" +
                             std::to_string(c.order) + ",\"constants\":[" + f("constant1") +
                             "," + f("constant2") + "," + f("constant3") + "]";
        if (c.clamp)
            fields += ",\"min\":" + f("min") + ",\"max\":" + f("max");
        if (c.reset)
            fields += ",\"reset\":" + kvtest::ChopRefCases::list(reset);
        ref.add("speed", c.what, fields, samples(out, "a"));
    }
    std::string report;
    EXPECT_TRUE(ref.check(dir, "motion_ref.py", &report)) << report;
}

TEST_F(CHOP_SpeedTest, IntervalsHoldAndGrowTheClip)
{
    source("in", {"a"}, {Samples(30, 1.0f)}, 30, 0);
    run("opwire in -0 sp\nopparm sp units 1 constant1 2");
    // Inside: samples before the interval hold the constant, after it the
    // last running value.
    run("opparm sp start 5 end -5");
    Samples v = samples(cook("sp"), "a");
    ASSERT_EQ(v.size(), 30u);
    for (int i = 0; i < 30; i++)
        EXPECT_FLOAT_EQ(v[(size_t)i], 2.0f + std::min(std::max(i - 5, 0), 20)) << i;

    // Starting 10 samples early: the clip starts 10 earlier and is longer.
    run("opparm sp start -10 end 0");
    CL_Clip *out = cook("sp");
    ASSERT_NE(out, nullptr) << errors("sp");
    EXPECT_FLOAT_EQ(out->getStart(), -10);
    v = samples(out, "a");
    ASSERT_EQ(v.size(), 40u);
    EXPECT_FLOAT_EQ(v[0], 2);
    EXPECT_FLOAT_EQ(v[39], 41);
    // Ending past the clip lengthens it; far past the budget is refused.
    run("opparm sp start 0 end 20");
    EXPECT_EQ(samples(cook("sp"), "a").size(), 50u);
    run("opparm sp end 1e10");
    EXPECT_EQ(cook("sp"), nullptr);
    EXPECT_NE(errors("sp").find("samples"), std::string::npos) << errors("sp");
}

// The interval counts from the highest-numbered connected input of the
// first three, brought to the first input's rate. Worked by hand at 30 a
// second, 30 samples of 1 from sample 0, relative 0 .. 0 in samples: alone
// the interval is 0 .. 29; a reset input of 5 samples from 20 at 30 a
// second makes it 20 .. 24; a third input of 6 samples from 20 at 60 a
// second spans 10 .. 12.5, truncated to 10 .. 12. Before the interval the
// output holds the constant 2, after it the last running value.
TEST_F(CHOP_SpeedTest, TheIntervalCountsFromTheLastConnectedInput)
{
    source("in", {"a"}, {Samples(30, 1.0f)}, 30, 0);
    source("rs", {"r"}, {Samples(5, 0.0f)}, 30, 20);
    source("third", {"t"}, {Samples(6, 0.0f)}, 60, 20);
    run("opwire in -0 sp\nopparm sp units 1 constant1 2 relative rel start 0 end 0");
    struct Case {
        const char *name, *wiring;
        int first, count;
    } cases[] = {
        {"first input alone", "", 0, 30},
        {"reset input", "opwire rs -1 sp", 20, 5},
        {"third input", "opunwire sp 1\nopwire third -2 sp", 10, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.wiring);
        CL_Clip *out = cook("sp");
        ASSERT_NE(out, nullptr) << errors("sp");
        EXPECT_FLOAT_EQ(out->getStart(), 0);
        const Samples v = samples(out, "a");
        ASSERT_EQ(v.size(), 30u);
        for (int i = 0; i < 30; i++)
            EXPECT_FLOAT_EQ(v[(size_t)i], 2.0f + std::min(std::max(i - c.first, 0), c.count))
                << i;
    }
}

// An input clip whose rate is 0 is reported as the family's error 2. The
// integration still runs at the output rate (never 0), so no sample is
// made infinite on the way; the node cook then keeps no output of a cook
// with an error.
TEST_F(CHOP_SpeedTest, ZeroRateInputIsReported)
{
    source("in", {"a"}, {Samples(10, 1.0f)}, 0);
    run("opwire in -0 sp\nopparm sp units 2");
    EXPECT_EQ(cook("sp"), nullptr);
    EXPECT_NE(errors("sp").find("Sample rate is zero."), std::string::npos) << errors("sp");
}

TEST_F(CHOP_SpeedTest, SlicesCarryTheRunningValue)
{
    source("in", {"a"}, {Samples(90, 1.0f)}, 30);
    run("opwire in -0 sp\nopparm sp units 1");
    Samples v = sliced("sp", 40);
    ASSERT_GE(v.size(), 39u);
    for (size_t i = 0; i < v.size(); i++)
        EXPECT_FLOAT_EQ(v[i], (float)i) << i;
}

// Slice by slice, each channel keeps one running value: every pass of a
// slice starts from the value the slice began with, and the last pass
// leaves its own behind for the next slice. Second order over a constant
// input of 1 in samples, cooked every fourth frame, against a
// transcription of the per-slice walk: pass 0 sums the input, pass 1 sums
// pass 0's output, both from the carried value (a pass that started from
// the value its previous pass left would double the carried value in
// every slice instead).
TEST_F(CHOP_SpeedTest, EveryPassOfASliceStartsFromTheCarriedValue)
{
    source("in", {"a"}, {Samples(200, 1.0f)}, 30);
    run("opwire in -0 sp\nopparm sp units 1 order 1 timeslice 1");
    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 10);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    double carried = 0;
    int slices = 0;
    for (int f = 4; f <= 24; f += 4) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const float t = (f - 1) / 30.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)f);
        const CL_Clip *clip = cook("sp", t);
        ASSERT_NE(clip, nullptr) << errors("sp");
        ASSERT_EQ(clip->getNumTracks(), 1);
        const CL_Track *tr = clip->getTrack(0);
        const int n = tr->getLength();
        std::vector<double> x((size_t)n, 1.0), y((size_t)n, 0.0);
        double a = carried;
        for (int k = 0; k < 2; k++) {
            a = carried;
            for (int i = 0; i < n; i++) {
                y[(size_t)i] = a;
                a += x[(size_t)i];
            }
            x = y;
        }
        carried = a;
        for (int i = 0; i < n; i++)
            EXPECT_FLOAT_EQ((*tr)(i), (float)y[(size_t)i]) << "sample " << i << " of " << n;
        if (n > 1)
            slices++;
    }
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
    EXPECT_GE(slices, 3);
    EXPECT_GT(carried, 100.0);
}

// A slice whose end lies before its start wraps past the last sample to
// sample 0: with a constant input of 1 in samples, the slice 7 .. 2 of a
// ten-sample clip walks 7, 8, 9, 0, 1, 2 from the carried value 0 (so
// those samples hold 0 .. 5), leaves 3 .. 6 as the whole-clip cook made
// them (the ramp 3 .. 6), and carries 6 into the next slice.
TEST_F(CHOP_SpeedTest, ASliceEndingBeforeItsStartWrapsToTheFirstSample)
{
    source("in", {"a"}, {Samples(10, 1.0f)}, 30, 0);
    run("opwire in -0 sp\nopparm sp units 1");
    ASSERT_NE(cook("sp"), nullptr) << errors("sp");
    auto *sp = dynamic_cast<CHOP_Speed *>(node("sp"));
    ASSERT_NE(sp, nullptr);
    OP_Context ctx(0);
    ctx.interrupt = UTgetInterrupt();
    sp->cookMySlice(ctx, 7, 2);
    const CL_Track *tr = sp->getClip()->getTrack(0);
    ASSERT_EQ(tr->getLength(), 10);
    const float want[10] = {3, 4, 5, 3, 4, 5, 6, 0, 1, 2};
    for (int i = 0; i < 10; i++)
        EXPECT_FLOAT_EQ((*tr)(i), want[i]) << "sample " << i;
    sp->cookMySlice(ctx, 3, 3);
    EXPECT_FLOAT_EQ((*tr)(3), 6) << "the value carried out of the wrapped slice";
}

// A channel outside the scope passes the input through in each slice,
// without touching the slice of a scoped channel integrated before it.
TEST_F(CHOP_SpeedTest, SlicesPassUnscopedChannelsAlone)
{
    source("in", {"a", "b"}, {Samples(90, 1.0f), Samples(90, 3.0f)}, 30);
    run("opwire in -0 sp\nopparm sp units 1 scope a");
    auto got = cookSliced("sp", 40);
    const Samples &a = got["a"], &b = got["b"];
    ASSERT_GE(a.size(), 39u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_FLOAT_EQ(a[i], (float)i) << i;
        EXPECT_FLOAT_EQ(b[i], 3.0f) << i;
    }
}

TEST_F(CHOP_SpeedTest, SavedEntries)
{
    CHOP_Speed *sp = dynamic_cast<CHOP_Speed *>(node("sp"));
    ASSERT_NE(sp, nullptr);
    auto load = [&](const std::string &text) {
        std::istringstream is(text);
        testing::internal::CaptureStderr();
        sp->loadEntry(is, 0, "speed", (long long)text.size(), "sp");
        return testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(load("3\n"), "");
    EXPECT_EQ(load("7 1 2\n"), "CHOP_Speed: Unknown version 7\n");
    // Version 2 without a clip, then a clip that claims far too much.
    EXPECT_EQ(load("2 0 0\n"), "");
    load("1 0 { rate = 30 start = 0 tracklength = 2000000000 tracks = 1000 }\n");
    EXPECT_LE(sp->getOwnClip()->getTrackLength() * (long long)sp->getOwnClip()->getNumTracks(),
              CHOP_SAMPLE_BUDGET);
}

// A text slice-state entry for the Speed operator: the given state
// version, one state "a" holding the running value, then an empty clip.
std::string speedSliceEntry(int stateVersion, float value)
{
    std::ostringstream os;
    os << ((stateVersion << 16) | 1) << " 1 10 9 0 0 1 1 0 0 0 0 0 30 a " << value
       << " { rate = 30 start = 0 tracklength = 1 tracks = 0 }\n";
    return os.str();
}

// A channel's running value is its name and one float in whatever state
// version the slice-state entry hands down: the record has no versions of
// its own, so a saved running value is never dropped for its version.
TEST_F(CHOP_SpeedTest, SavedRunningValueInEveryStateVersion)
{
    auto *n = dynamic_cast<CHOP_TimeSlice *>(node("sp"));
    ASSERT_NE(n, nullptr);
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        std::istringstream in(speedSliceEntry(version, 7.5f + version));
        n->getErrorManager().clearErrors();
        testing::internal::CaptureStderr();
        const int severity = n->loadSliceState(in, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_LT(severity, UT_SEVERITY_ERROR);
        auto *state = dynamic_cast<CHOP_SpeedState *>(n->findState("a"));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->myValue, 7.5f + version);
    }
}

// The states of an entry are asked of the memory budget before they are
// made: 200000 states of four bytes each in the entry would take some
// 14 MB, which a budget with 2 MB to spare refuses with the budget's
// error (no state made); with room the same entry loads them all.
TEST_F(CHOP_SpeedTest, ManyStatesAreAskedOfTheMemoryBudget)
{
    auto *n = dynamic_cast<CHOP_TimeSlice *>(node("sp"));
    ASSERT_NE(n, nullptr);
    const int count = 200000;
    std::string entry = std::to_string((1 << 16) | 1) + " " + std::to_string(count) +
                        " 10 9 0 0 1 1 0 0 0 0 0 30";
    for (int i = 0; i < count; i++)
        entry += " a 1";
    entry += " { rate = 30 start = 0 tracklength = 1 tracks = 0 }\n";
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 2 * 1024 * 1024);
    std::istringstream tight(entry);
    n->getErrorManager().clearErrors();
    const int refused = n->loadSliceState(tight, 0);
    UT_MemoryBudget::setLimit(saved);
    EXPECT_GE(refused, UT_SEVERITY_ERROR);
    EXPECT_NE(errors("sp").find("Not enough memory budget"), std::string::npos) << errors("sp");
    EXPECT_EQ(n->findState("a"), nullptr);

    std::istringstream roomy(entry);
    n->getErrorManager().clearErrors();
    EXPECT_LT(n->loadSliceState(roomy, 0), UT_SEVERITY_ERROR) << errors("sp");
    EXPECT_NE(n->findState("a"), nullptr);
}

} // namespace
