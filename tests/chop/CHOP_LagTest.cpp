// The Lag operator: the one-pole response against scipy's lfilter, no
// lag, the 90 % rule, slope clamping, amplitude and magnitude methods, the
// steady flag, slices against the whole clip, and its saved entries.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Lag.h"
#include "expr/EXPR.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

using Samples = std::vector<float>;

class CHOP_LagTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd lag lag1");
    }
    CHOP_Lag *lag() { return dynamic_cast<CHOP_Lag *>(node("lag1")); }
};

TEST_F(CHOP_LagTest, Layout)
{
    kvtest::expectChopLayout("lag", {7},
        {{"lagmethod", PRM_WORD_MENU, 1, "0", "value;amp;mag"},
         {"lag", PRM_WORD_FLOAT, 2, "0.2,0.2", ""},
         {"overshoot", PRM_WORD_FLOAT, 2, "0,0", ""},
         {"clamp", PRM_WORD_TOGGLE, 1, "0", ""},
         {"slope", PRM_WORD_FLOAT, 2, "1,1", ""},
         {"aclamp", PRM_WORD_TOGGLE, 1, "0", ""},
         {"accel", PRM_WORD_FLOAT, 2, "1,1", ""}});
}

TEST_F(CHOP_LagTest, OnePoleMatchesLfilter)
{
    Samples x;
    for (int i = 0; i < 300; i++)
        x.push_back(i < 20 ? 0.0f : (i < 150 ? 1.0f : std::sin(0.1f * i) - 0.5f));
    source("in", {"a"}, {x});
    run("opwire in -0 lag1");
    std::string lines;
    for (float seconds : {0.1f, 0.5f, 1.0f, 2.5f}) {
        run("opparm lag1 lag " + std::to_string(seconds) + " " + std::to_string(seconds));
        CL_Clip *out = cook("lag1");
        ASSERT_NE(out, nullptr) << errors("lag1");
        std::ostringstream head;
        head.precision(9);
        head << seconds * 30;
        lines += referenceLine(head.str(), x, samples(out, "a"));
    }
    std::string report;
    EXPECT_EQ(reference("lag_ref.py", lines, &report), 0) << report;
}

// Overshoot, slope and acceleration limits, rising and falling apart,
// for both per-channel methods, against a transcription of the step.
TEST_F(CHOP_LagTest, OvershootAndLimitsMatchTheTranscription)
{
    Samples x;
    for (int i = 0; i < 240; i++)
        x.push_back(i < 10 ? 0.0f : i < 90 ? 2.0f : i < 150 ? -1.5f : std::sin(0.07f * i));
    source("in", {"a"}, {x});
    run("opwire in -0 lag1");
    const char *cases[] = {
        // method lag up/down overshoot up/down clamp slope up/down aclamp accel up/down
        "0 0.3 0.1 0.5 0.2 0 1 1 0 1 1",
        "0 0.2 0.4 0.3 0.6 1 3 1.5 0 1 1",
        "0 0.1 0.1 0 0 1 2 2 1 4 1",
        "0 0.05 0.5 0.8 0.1 1 5 0.5 1 2 6",
        "1 0.3 0.2 0.4 0.4 0 1 1 0 1 1",
        "1 0.2 0.2 0.2 0.5 1 2 2 1 3 3",
    };
    std::string lines;
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        std::istringstream in(c);
        std::string method, lu, ld, ou, od, clamp, su, sd, aclamp, au, ad;
        in >> method >> lu >> ld >> ou >> od >> clamp >> su >> sd >> aclamp >> au >> ad;
        run("opparm lag1 lagmethod " + method + " lag " + lu + " " + ld + " overshoot " + ou +
            " " + od + " clamp " + clamp + " slope " + su + " " + sd + " aclamp " + aclamp +
            " accel " + au + " " + ad);
        CL_Clip *out = cook("lag1");
        ASSERT_NE(out, nullptr) << errors("lag1");
        lines += referenceLine("step " + method + " 30 " + lu + " " + ld + " " + ou + " " + od +
                                   " " + clamp + " " + su + " " + sd + " " + aclamp + " " + au +
                                   " " + ad,
                               x, samples(out, "a"));
    }
    std::string report;
    EXPECT_EQ(reference("lag_ref.py", lines, &report), 0) << report;
}

// Lag Magnitude with overshoot and both limits, in each of the units,
// against a transcription of the vector step: the limits act on the
// lengths of the change and of its change, in per-sample units.
TEST_F(CHOP_LagTest, MagnitudeLimitsInEveryUnitMatchTheTranscription)
{
    Samples tx, ty, tz;
    for (int i = 0; i < 180; i++) {
        tx.push_back(i < 10 ? 0.0f : i < 80 ? 3.0f : -1.0f);
        ty.push_back(i < 30 ? 0.0f : 2.0f * std::sin(0.05f * i));
        tz.push_back(i < 120 ? 0.5f : -2.5f);
    }
    OPgetRootManager()->setFramesPerSecond(24);
    source("in", {"tx", "ty", "tz"}, {tx, ty, tz}, 60);
    run("opwire in -0 lag1; opparm lag1 lagmethod mag");
    const char *cases[] = {
        // units lag overshoot clamp slope aclamp accel
        "2 0.3 0.2 1 4 0 1", "2 0.1 0.4 1 6 1 20", "0 6 3 1 0.2 1 0.05",
        "1 12 0 0 1 1 0.01", "1 0 5 1 0.05 0 1",
    };
    Samples all = tx;
    all.insert(all.end(), ty.begin(), ty.end());
    all.insert(all.end(), tz.begin(), tz.end());
    std::string lines;
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        std::istringstream in(c);
        std::string units, lagT, over, clamp, slope, aclamp, accel;
        in >> units >> lagT >> over >> clamp >> slope >> aclamp >> accel;
        run("opparm lag1 units " + units + " lag " + lagT + " " + lagT + " overshoot " + over +
            " " + over + " clamp " + clamp + " slope " + slope + " " + slope + " aclamp " +
            aclamp + " accel " + accel + " " + accel);
        CL_Clip *out = cook("lag1");
        ASSERT_NE(out, nullptr) << errors("lag1");
        Samples got;
        for (const char *t : {"tx", "ty", "tz"}) {
            const Samples s = samples(out, t);
            got.insert(got.end(), s.begin(), s.end());
        }
        lines += referenceLine(std::string("mag 60 24 ") + c + " 3", all, got);
    }
    std::string report;
    EXPECT_EQ(reference("lag_ref.py", lines, &report), 0) << report;
}

TEST_F(CHOP_LagTest, StepsSlopesAndMethods)
{
    Samples step(61, 1.0f);
    step[0] = 0;
    source("in", {"a"}, {step});
    run("opwire in -0 lag1; opparm lag1 lag 0 0");
    EXPECT_EQ(samples(cook("lag1"), "a"), step);
    // A negative lag would give k = 1 - 10^(1/|T|) < 0, an output running
    // ever further from its input; it follows the input as no lag does.
    run("opparm lag1 lag -0.5 -2");
    EXPECT_EQ(samples(cook("lag1"), "a"), step);

    // 1 second at 30 a second: 90 % of the step after 30 samples.
    run("opparm lag1 lag 1 1");
    Samples out = samples(cook("lag1"), "a");
    EXPECT_NEAR(out[30], 0.9f, 1e-4);
    EXPECT_LT(out[29], 0.9f);

    // Max Slope 1 a second at 60 a second: no step above 1/60.
    Samples wild;
    for (int i = 0; i < 120; i++)
        wild.push_back(i % 40 < 20 ? 3.0f : -2.0f);
    source("in", {"a"}, {wild}, 60);
    run("opparm lag1 lag 0.05 0.05 clamp 1 slope 1 1");
    out = samples(cook("lag1"), "a");
    for (size_t i = 1; i < out.size(); i++)
        ASSERT_LE(std::fabs(out[i] - out[i - 1]), 1.0f / 60 + 1e-6f) << i;
    EXPECT_NEAR(out[20] - out[19], -1.0f / 60, 1e-6);

    // Amplitude: 1 to -1 keeps the amplitude, so the output jumps.
    source("in", {"a"}, {{1, 1, -1, -1}});
    run("opparm lag1 clamp 0 lagmethod amp lag 1 1");
    EXPECT_EQ(samples(cook("lag1"), "a"), (Samples{1, 1, -1, -1}));

    // Magnitude: tx, ty, tz lagged as one vector; a step in tx alone moves
    // like a step of all three, and the slope clamp bounds the length.
    Samples zero(40, 0.0f), one(40, 1.0f);
    zero[0] = one[0] = 0;
    source("in", {"tx", "ty", "tz"}, {one, zero, zero});
    run("opparm lag1 lagmethod mag lag 0.5 0.5");
    const Samples alone = samples(cook("lag1"), "tx");
    run("opparm lag1 lagmethod value");
    const Samples each = samples(cook("lag1"), "tx");
    ASSERT_EQ(each.size(), alone.size());
    for (size_t i = 0; i < each.size(); i++)
        EXPECT_NEAR(each[i], alone[i], 1e-6) << i;
    source("in", {"tx", "ty", "tz"}, {one, one, one});
    run("opparm lag1 lagmethod mag clamp 1 slope 3 3");
    CL_Clip *clip = cook("lag1");
    for (int i = 1; i < 40; i++) {
        double len = 0;
        for (const char *c : {"tx", "ty", "tz"}) {
            const Samples s = samples(clip, c);
            len += double(s[(size_t)i] - s[(size_t)i - 1]) * (s[(size_t)i] - s[(size_t)i - 1]);
        }
        ASSERT_LE(std::sqrt(len), 3.0 / 30 + 1e-6) << i;
    }

    // Steady once every sample is within 0.001 of a constant input.
    source("in", {"a"}, {Samples(30, 2.0f)});
    run("opparm lag1 lagmethod value clamp 0");
    cook("lag1");
    EXPECT_EQ(lag()->isSteady(), 1);
    source("in", {"a"}, {step});
    cook("lag1");
    EXPECT_EQ(lag()->isSteady(), 0);
}

// The coefficients come from the parameters whichever channel is lagged
// first: a scope that leaves the first channel out still lags the others,
// from the first cook on. 1 second at 30 a second reaches 90 % of a unit
// step after 30 samples; the unscoped channel keeps its samples.
TEST_F(CHOP_LagTest, ScopeWithoutTheFirstChannel)
{
    Samples step(61, 1.0f);
    step[0] = 0;
    source("in", {"a", "b"}, {step, step});
    run("opwire in -0 lag1; opparm lag1 lag 1 1 scope b");
    for (int cook_ = 0; cook_ < 2; cook_++) {
        SCOPED_TRACE(cook_);
        CL_Clip *out = cook("lag1");
        ASSERT_NE(out, nullptr) << errors("lag1");
        EXPECT_EQ(samples(out, "a"), step);
        const Samples b = samples(out, "b");
        ASSERT_EQ(b.size(), step.size());
        EXPECT_NEAR(b[30], 1.0 - std::pow(10.0, -30.0 / 30), 1e-4);
        EXPECT_NEAR(b[1], 1.0 - std::pow(10.0, -1.0 / 30), 1e-5);
        run("opparm lag1 lag 1 1");
    }
}

TEST_F(CHOP_LagTest, SlicesEqualTheWholeClip)
{
    Samples a, b;
    for (int i = 0; i < 600; i++) {
        a.push_back((i / 45) % 2 ? 1.0f : -0.5f);
        b.push_back(std::sin(0.03f * i));
    }
    source("in", {"a", "b"}, {a, b});
    run("opwire in -0 lag1");
    const char *parms[] = {"lag 0.3 0.1", "lag 0.2 0.4 overshoot 0.5 0.2",
                           "lag 0.1 0.1 clamp 1 slope 2 1 aclamp 1 accel 3 2",
                           "lagmethod amp lag 0.5 0.5", "lagmethod mag lag 0.4 0.4 overshoot 0.3 0.3"};
    for (const char *p : parms) {
        SCOPED_TRACE(p);
        run(std::string("opparm lag1 ") + p);
        CL_Clip *whole = cook("lag1");
        ASSERT_NE(whole, nullptr);
        const Samples wa = samples(whole, "a"), wb = samples(whole, "b");
        auto sliced = cookSliced("lag1", 600);
        ASSERT_EQ(sliced["a"].size(), wa.size());
        for (size_t i = 0; i < wa.size(); i++) {
            ASSERT_NEAR(sliced["a"][i], wa[i], 1e-5) << i;
            ASSERT_NEAR(sliced["b"][i], wb[i], 1e-5) << i;
        }
    }
}

// A function that fails fatally, counting its calls.
int theFatalCalls = 0;

void fatalHandler(EXPR_Function *, EXPR_Value *result, EXPR_Value **, const EXPR_Context &)
{
    ++theFatalCalls;
    UTaddFatal("CHOP", 2, nullptr);
    result->data.f = 0.0f;
}

EXPR_Function theFatal(EXPR_FLAG_TIME, "zz_lagfatal", 0, EXPR_TYPE_FLOAT, nullptr, fatalHandler);

// A lag time whose evaluation leaves a fatal error stops the channel being
// lagged: the time reads the sample index, so it would otherwise be
// evaluated again at each of the 40 samples; each of the two channels tries
// once, and the cook fails.
TEST_F(CHOP_LagTest, FatalCoefficientStopsTheChannels)
{
    struct Added {
        Added() { EXPRaddFunction(&theFatal); }
        ~Added() { EXPRremoveFunction(&theFatal); }
    } added;
    source("in", {"a", "b"}, {Samples(40, 1.0f), Samples(40, 2.0f)});
    run("opwire in -0 lag1");
    expression("lag1", "lag1", "zz_lagfatal() + $I * 0");
    theFatalCalls = 0;
    testing::internal::CaptureStderr();
    cook("lag1");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(theFatalCalls, 2);
    EXPECT_GE(lag()->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
}

// The sample index the variables read ($I) is the start's integer part
// plus the sample's, held to the int range for a start far out (a synth's
// clip file can say so). A lag of $I * 0 is no lag: the output is the
// input.
TEST_F(CHOP_LagTest, FarStartsGiveIndicesInRange)
{
    const Samples in = {0, 1, 0, 1, 0};
    for (float start : {3e9f, -3e9f, 1e30f, -1e30f, 2147483000.0f, 2.147483647e9f}) {
        SCOPED_TRACE(start);
        source("in", {"a"}, {in}, 30, start);
        run("opwire in -0 lag1");
        expression("lag1", "lag1", "$I * 0");
        expression("lag1", "lag2", "$I * 0");
        EXPECT_EQ(samples(cook("lag1"), "a"), in) << errors("lag1");
    }
}

TEST_F(CHOP_LagTest, SavedEntriesAndStates)
{
    source("in", {"a"}, {{1, 2}});
    run("opwire in -0 lag1");
    CHOP_Lag *l = lag();
    // "lag" version 2 without a clip; an unknown version reads nothing more.
    std::istringstream v2("2 0 0");
    EXPECT_LT(l->loadEntry(v2, 0, "lag", 5, ""), UT_SEVERITY_ERROR);
    testing::internal::CaptureStderr();
    std::istringstream v7("7 0 0");
    l->loadEntry(v7, 0, "lag", 5, "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CHOP_Lag: Unknown version 7"),
              std::string::npos);
    // A slice state: value 0.5, velocity 0.25.
    std::ostringstream os;
    const int32_t head[] = {(1 << 16) | 1, 1, 10, 9, 0, 0, 1, 1, 0, 0, 0, 0, 0};
    UTwrite(os, head, 13);
    const float rate = 30, value = 0.5f, velocity = 0.25f;
    const int32_t nameLen = 1;
    UTwrite(os, &rate, 1);
    UTwrite(os, &nameLen, 1);
    os << "a";
    UTwrite(os, &value, 1);
    UTwrite(os, &velocity, 1);
    const std::string body = os.str();
    std::istringstream is(body);
    l->loadEntry(is, 1, "btslag", (long long)body.size(), "");
    ASSERT_EQ(l->getNumStates(), 1);
    auto *s = dynamic_cast<CHOP_LagState *>(l->getState(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->myValue, 0.5f);
    EXPECT_EQ(s->myVelocity, 0.25f);
}


// The lag read per channel: $C is the channel's index and $NC the number
// of channels. With a lag of $C seconds up and down, channel 0 follows its
// input (T = 0 gives k = 1) and channel 1 lags by one second, reaching
// 1 - 10^(-n/30) of a unit step after n samples; $NC - 2 seconds is no lag.
TEST_F(CHOP_LagTest, LagTimesReadPerChannel)
{
    Samples step(61, 1.0f);
    step[0] = 0;
    source("in", {"a", "b"}, {step, step});
    run("opwire in -0 lag1");
    for (const char *text : {"$C", "$C + $NC - 2"}) {
        SCOPED_TRACE(text);
        expression("lag1", "lag1", text);
        expression("lag1", "lag2", text);
        CL_Clip *out = cook("lag1");
        ASSERT_NE(out, nullptr) << errors("lag1");
        EXPECT_EQ(samples(out, "a"), step);
        const Samples b = samples(out, "b");
        ASSERT_EQ(b.size(), step.size());
        for (int n : {1, 10, 30, 60})
            EXPECT_NEAR(b[(size_t)n], 1.0 - std::pow(10.0, -n / 30.0), 1e-5) << n;
    }
}

} // namespace
