// The Envelope operator in a project built by commands: its layout (with
// the two bounds tokens that carry each other's labels), the decay
// follower against a Python transcription (a spike decaying on both
// sides, a constant, troughs, power normalisation, resampling to a sixth
// of the samples, a zero width following the signal), the window maxima
// joined by cubic segments against scipy's CubicHermiteSpline, the
// follower running on across slices, and its saved states.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Envelope.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/chop/CHOP_PollWatch.h"
#include "util/UT_Interrupt.h"
#include "util/UT_ErrorManager.h"

namespace {

class CHOP_EnvelopeTest : public kvtest::ChopOpFixture {};

TEST(CHOP_EnvelopeLayout, MatchesTheTable)
{
    const unsigned M = PRM_WORD_MENU, F = PRM_WORD_FLOAT, T = PRM_WORD_TOGGLE;
    kvtest::expectChopLayout(
        CHOPgetEnvelopeTemplates(),
        {7},
        {{"method", M, 1, "0", "exp;window"},
         // The saved tokens "min" and "max" label maxima and minima.
         {"bounds", M, 1, "0", "mag;power;min;max"},
         {"width", F, 1, "0.5", nullptr},
         {"interp", M, 1, "0", "none;linear;cubic"},
         {"norm", T, 1, "0", nullptr},
         {"resample", T, 1, "0", nullptr},
         {"samplerate", F, 1, "60", nullptr}});
}

std::vector<float> envSignal(int n, int kind)
{
    std::vector<float> x((size_t)n, 0.0f);
    for (int i = 0; i < n; i++) {
        switch (kind) {
        case 0: x[(size_t)i] = i == n / 2 ? 1.0f : 0.0f; break;            // spike
        case 1: x[(size_t)i] = 0.75f; break;                                // constant
        case 2: x[(size_t)i] = -1.5f - std::sin(i * 0.3f); break;           // troughs
        default: x[(size_t)i] = std::sin(i * 0.21f) * (1 + 0.02f * i); break; // sine
        }
    }
    return x;
}

TEST_F(CHOP_EnvelopeTest, DecayAndWindowsMatchTheReferences)
{
    kvtest::ChopRefCases ref;
    struct Case {
        const char *what;
        int signal;
        std::string parms, bounds, method;
        int width;
        bool norm;
        int length; // output samples when resampled, else 0
    } cases[] = {
        {"spike", 0, "bounds 0", "mag", "decay", 6, false, 0},
        {"constant", 1, "bounds 0", "mag", "decay", 6, false, 0},
        {"troughs", 2, "bounds 3", "minima", "decay", 4, false, 0},
        {"maxima of a sine", 3, "bounds 2", "maxima", "decay", 5, false, 0},
        {"normalised power", 3, "bounds 1 norm 1", "power", "decay", 5, true, 0},
        {"zero width follows", 3, "bounds 0 width 0", "mag", "decay", 0, false, 0},
        {"resampled 60 to 10", 3, "bounds 0 resample 1 samplerate 10", "mag", "decay", 1, false,
         20},
        {"window cubic", 3, "method 1 interp 2 bounds 2 width 6", "maxima", "window", 6, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> x = envSignal(120, c.signal);
        source("in", {"a"}, {x}, 60);
        ASSERT_EQ(runErrors("opadd envelope en\nopwire in -0 en\nopparm en units 1 width " +
                      std::to_string(c.width) + " " + c.parms),
                  "");
        const CL_Clip *clip = cook("en");
        ASSERT_NE(clip, nullptr) << errors("en");
        if (c.length) {
            EXPECT_EQ(clip->getTrackLength(), c.length);
            EXPECT_FLOAT_EQ(clip->getRate(), 10);
        }
        ref.add("envelope", c.what,
                "\"x\":" + ref.list(x) + ",\"method\":\"" + c.method + "\",\"bounds\":\"" +
                    c.bounds + "\",\"width\":" + std::to_string(c.width) +
                    ",\"norm\":" + (c.norm ? "true" : "false") +
                    (c.length ? ",\"length\":" + std::to_string(c.length) : std::string()) +
                    // Cubic segments evaluated in single precision.
                    (c.method == "window" ? ",\"tol\":1e-4" : ""),
                samples(clip, 0));
        ASSERT_EQ(runErrors("oprm en in"), "");
    }
    EXPECT_TRUE(ref.check(dir));
}

TEST_F(CHOP_EnvelopeTest, SlicesFollowOnAndStatesLoad)
{
    std::vector<float> x = envSignal(90, 3);
    source("in", {"a"}, {x});
    ASSERT_EQ(runErrors("opadd envelope en\nopwire in -0 en\nopparm en units 1 width 4 timeslice 1"), "");
    const std::vector<float> got = sliced("en", 90);
    ASSERT_EQ(got.size(), 90u);
    kvtest::ChopRefCases ref;
    ref.add("envelope", "sliced, one side",
            "\"x\":" + ref.list(x) + ",\"method\":\"decay\",\"bounds\":\"mag\",\"width\":4," +
                "\"oneside\":true",
            got);
    EXPECT_TRUE(ref.check(dir));

    auto *en = dynamic_cast<CHOP_Envelope *>(node("en"));
    auto load = [&](const std::string &body) {
        std::istringstream in(body);
        UTgetErrorManager()->clearErrors();
        en->getErrorManager().clearErrors();
        return en->loadEntry(in, 0, "tsenvlp", (long long)body.size(), "");
    };
    const std::string header = "1 1 5 4 0 0 1 1 0 0 5 5 0 30 ";
    const std::string clip = "{ rate = 30 tracklength = 1 tracks = 1 { name = a data = 0 } }";
    EXPECT_LT(load(header + "a 0.5 0.25 3 0.125 " + clip), UT_SEVERITY_ERROR);
    auto *state = dynamic_cast<CHOP_EnvelopeState *>(en->getState(0));
    ASSERT_NE(state, nullptr);
    EXPECT_FLOAT_EQ(state->k, 0.5f);
    EXPECT_FLOAT_EQ(state->e, 0.25f);
    EXPECT_FLOAT_EQ(state->p, 3);
    EXPECT_FLOAT_EQ(state->b, 0.125f);
    EXPECT_GE(load(header + "a 0.5 nan 3 0.125 " + clip), UT_SEVERITY_ERROR);
    EXPECT_GE(load(header + "a 0.5"), UT_SEVERITY_ERROR);
}

TEST_F(CHOP_EnvelopeTest, ZeroRateAndHugeResamplingFail)
{
    source("in", {"a"}, {{1, 2, 3}});
    ASSERT_EQ(runErrors("opadd envelope en\nopwire in -0 en\nopparm en resample 1 samplerate 0"), "");
    EXPECT_EQ(cook("en"), nullptr);
    EXPECT_NE(errors("en").find("Sample rate is zero"), std::string::npos) << errors("en");
    ASSERT_EQ(runErrors("opparm en samplerate 1e12"), "");
    EXPECT_EQ(cook("en"), nullptr);
    EXPECT_NE(errors("en").find("more than"), std::string::npos) << errors("en");
}

// A window wider than any index (a synth's width of 1e30 samples, or an
// infinite one) is one window over the whole signal: Step and Cubic hold
// its maximum, 3, at every sample.
TEST_F(CHOP_EnvelopeTest, AWindowWiderThanAnyIndexCoversTheSignal)
{
    source("in", {"a"}, {{1, 3, 2, 0}});
    ASSERT_EQ(runErrors("opadd envelope en\nopwire in -0 en\nopparm en units 1 method 1 bounds 2"),
              "");
    for (const char *width : {"1e30", "1e300"}) {
        for (int interp : {0, 2}) {
            SCOPED_TRACE(std::string(width) + " interp " + std::to_string(interp));
            ASSERT_EQ(runErrors(std::string("opparm en width ") + width + " interp " +
                                std::to_string(interp)),
                      "");
            const CL_Clip *clip = cook("en");
            ASSERT_NE(clip, nullptr) << errors("en");
            EXPECT_EQ(samples(clip, 0), (std::vector<float>{3, 3, 3, 3}));
        }
    }
}

// A long channel is not one unbroken loop: the follower polls the
// interrupt every 65536 samples, and the power normalisation polls while
// it sums and while it scales, besides the poll for each channel.
TEST_F(CHOP_EnvelopeTest, LongChannelsPollTheInterrupt)
{
    const int n = 4 * 65536 + 100;
    source("in", {"a"}, {std::vector<float>((size_t)n, 0.5f)});
    ASSERT_EQ(runErrors("opadd envelope en\nopwire in -0 en"), "");
    CHOP_Node *en = dynamic_cast<CHOP_Node *>(node("en"));
    ASSERT_NE(en, nullptr);
    UT_Interrupt own;
    own.setEnabled(1, 0);
    kvtest::pollLabel() = "Calculating Envelope";
    own.setCallback(kvtest::countLabelPolls);
    struct Case {
        const char *parms;
        int atLeast; // polls beyond the opening one
    } cases[] = {
        {"bounds 0 norm 0", 1 + 4},
        {"bounds 1 norm 1", 1 + 4 + 2 * 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        ASSERT_EQ(runErrors(std::string("opparm en ") + c.parms), "");
        kvtest::labelPolls() = -1;
        OP_Context request(0);
        request.interrupt = &own;
        ASSERT_NE(en->getCookedClip(&request), nullptr);
        EXPECT_GE(kvtest::labelPolls() - 1, c.atLeast);
    }
    own.setCallback(nullptr);
    kvtest::pollLabel() = nullptr;
}

// Windows of 3 over ten samples 0..9 (values worked by hand): the windows
// end after samples 3, 6 and 9, so their maxima are 3, 6 and 9. None fills
// each window's value up to floor((j + 1) w + 0.5); Linear rises from 0 at
// index 0 to the values at the centres 2, 5 and 8. Minima of 9..0 likewise.
TEST(CHOP_EnvelopeWindow, NoneAndLinearFollowTheWindowEnds)
{
    struct Case {
        const char *what;
        bool falling;
        int bounds, interp;
        std::vector<float> want;
    } cases[] = {
        {"none", false, CHOP_ENV_MAXIMA, 0, {3, 3, 3, 6, 6, 6, 9, 9, 9, 9}},
        {"linear", false, CHOP_ENV_MAXIMA, 1, {0, 1.5f, 3, 4, 5, 6, 7, 8, 9, 9}},
        {"minima, none", true, CHOP_ENV_MINIMA, 0, {6, 6, 6, 3, 3, 3, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> x(10), out(10, -1.0f);
        for (int i = 0; i < 10; i++)
            x[(size_t)i] = float(c.falling ? 9 - i : i);
        float mean = 0;
        CHOPenvelopeWindow(x.data(), 10, out.data(), 10, 3.0f, c.bounds, c.interp, mean);
        EXPECT_FLOAT_EQ(mean, 4.5f);
        for (size_t i = 0; i < out.size(); i++)
            EXPECT_FLOAT_EQ(out[i], c.want[i]) << i;
    }
}

} // namespace
