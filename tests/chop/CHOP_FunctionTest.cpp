// The Function operator: every function in three angle units against
// numpy, the error policies, the logN base rules, odd powers and the
// second input's channel matching.
#include <cmath>
#include <string>
#include <vector>

#include "chop/CHOP_Function.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Interrupt.h"

namespace {

using Samples = std::vector<float>;

class CHOP_FunctionTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd function f");
    }
};

const char *const theTokens[] = {"sqrt", "abs", "sign", "cos", "sin", "tan", "acos",
                                 "asin", "atan", "atan2", "cosh", "sinh", "tanh", "log",
                                 "logb", "ln", "pow10", "exp", "powe", "powb", "pow"};

TEST_F(CHOP_FunctionTest, Layout)
{
    std::string funcs;
    for (int i = 0; i < 21; i++)
        funcs += std::string(i ? ";" : "") + theTokens[i];
    kvtest::expectChopLayout("function", {5, 5},
        {{"func", PRM_WORD_MENU, 1, "0", funcs.c_str()},
         {"baseval", PRM_WORD_FLOAT, 1, "2", ""},
         {"expval", PRM_WORD_FLOAT, 1, "2", ""},
         {"angunit", PRM_WORD_MENU, 1, "0", "deg;rad;cycle"},
         {"match", PRM_WORD_MENU, 1, "0", "index;name"},
         {"error", PRM_WORD_MENU, 1, "0", "abort;replace;useprev"},
         {"pinfval", PRM_WORD_FLOAT, 1, "1e+08", ""},
         {"ninfval", PRM_WORD_FLOAT, 1, "-1e+08", ""},
         {"domval", PRM_WORD_FLOAT, 1, "0", ""},
         {"divval", PRM_WORD_FLOAT, 1, "1", ""}});
}

TEST_F(CHOP_FunctionTest, EveryFunctionMatchesNumpy)
{
    Samples x, y;
    for (int i = 0; i < 40; i++) {
        x.push_back(-3.0f + 6.0f * float(i) / 39.0f);
        y.push_back(1.7f - 0.09f * float(i));
    }
    x.push_back(0.0f);
    y.push_back(-0.5f);
    source("in", {"x"}, {x});
    source("in2", {"y"}, {y});
    run("opwire in -0 f; opwire in2 -1 f; opparm f error replace domval 12345");
    std::string lines;
    for (const char *fn : theTokens) {
        for (int unit = 0; unit < 3; unit++) {
            const float base = std::string(fn) == "powe" ? -2.5f : 3.0f;
            const float expo = 3.0f;
            run(std::string("opparm f func ") + fn + " angunit " + std::to_string(unit) +
                " baseval " + std::to_string(base) + " expval " + std::to_string(expo));
            CL_Clip *out = cook("f");
            ASSERT_NE(out, nullptr) << fn << errors("f");
            std::ostringstream os;
            os.precision(9);
            os << fn << " " << unit << " " << base << " " << expo << " 12345 1|";
            for (float v : x)
                os << v << " ";
            os << "|";
            if (std::string(fn) == "atan2" || std::string(fn) == "pow")
                for (float v : y)
                    os << v << " ";
            os << "|";
            for (float v : samples(out, "x"))
                os << v << " ";
            lines += os.str() + "\n";
        }
    }
    std::string report;
    EXPECT_EQ(reference("function_ref.py", lines, &report), 0) << report;
}

TEST_F(CHOP_FunctionTest, ErrorPoliciesAndSpecialCases)
{
    source("in", {"x"}, {{1, -4, 9}});
    run("opwire in -0 f");
    struct Case {
        const char *parms;
        Samples out; // empty: the cook fails
        const char *error;
    } cases[] = {
        {"func sqrt error replace domval 7", {1, 7, 3}, ""},
        {"func sqrt error useprev", {1, 1, 3}, ""},
        {"func sqrt error abort", {}, "Math Error: Sample 1 is not in the domain of the function."},
        {"func powb expval 2 error abort", {1, -16, 81}, ""},
        {"func powb expval 3", {1, -64, 729}, ""},
        {"func powe baseval -2", {-2, -0.0625f, -512}, ""},
        {"func powe baseval 0", {0, 0, 0}, ""},
        {"func sign", {1, -1, 1}, ""},
        {"func logb baseval 0 error replace domval -1", {0, -1, std::log10(9.0f)}, ""},
        {"func logb baseval 1 error replace domval -1",
         {0, -1, float(std::log(9.0) / std::log(1.0001))}, ""},
        {"func logb baseval -3 error replace domval -1", {0, -1, 2}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm f ") + c.parms);
        CL_Clip *out = cook("f");
        if (c.out.empty()) {
            EXPECT_EQ(out, nullptr);
            EXPECT_NE(errors("f").find(c.error), std::string::npos) << errors("f");
            continue;
        }
        ASSERT_NE(out, nullptr) << errors("f");
        const Samples got = samples(out, "x");
        ASSERT_EQ(got.size(), c.out.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], c.out[i], 1e-4 * std::max(1.0f, std::fabs(c.out[i]))) << i;
    }
    // Overflows of the hyperbolic functions take the infinity values. A
    // negative overflow of sinh (-HUGE_VAL) counts as negative infinity,
    // although the rule names only HUGE_VAL: otherwise an infinite sample
    // would pass the error policy unhandled.
    source("in", {"x"}, {{1000, -1000}});
    struct Overflow {
        const char *parms;
        Samples out;
    } overflows[] = {
        {"func cosh angunit rad error replace pinfval 11 ninfval -13", {11, 11}},
        {"func sinh angunit rad error replace pinfval 11 ninfval -13", {11, -13}},
    };
    for (const Overflow &c : overflows) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm f ") + c.parms);
        EXPECT_EQ(samples(cook("f"), "x"), c.out);
    }
    run("opparm f angunit deg");
    // Use the previous value at sample 0 gives 0; sign of 1e-6 is 0.
    source("in", {"x"}, {{-1, 0.000001f, 0.1f}});
    run("opparm f func sqrt error useprev");
    EXPECT_EQ(samples(cook("f"), "x"), (Samples{0, 0.001f, std::sqrt(0.1f)}));
    run("opparm f func sign");
    EXPECT_EQ(samples(cook("f"), "x"), (Samples{-1, 0, 1}));
}

TEST_F(CHOP_FunctionTest, SecondInputChannels)
{
    source("in", {"tx", "ty", "tz"}, {{1, 0}, {0, 1}, {-1, 0}});
    // Two tracks named tx: the later one is used by name.
    source("in2", {"tx", "tx"}, {{1, 1}, {-1, -1}});
    run("opwire in -0 f; opwire in2 -1 f; opparm f func atan2 angunit rad match name");
    CL_Clip *out = cook("f");
    ASSERT_NE(out, nullptr);
    EXPECT_FLOAT_EQ(samples(out, "tx")[0], std::atan2(1.0f, -1.0f));
    // A track that finds no namesake holds zeros, whatever an earlier
    // cook computed in it.
    source("in2", {"zz"}, {{1, 1}});
    out = cook("f");
    ASSERT_NE(out, nullptr) << errors("f");
    EXPECT_EQ(samples(out, "tx"), (Samples{0, 0}));
    // By number one second track serves every first-input track.
    source("in2", {"d"}, {{-1, -1}});
    run("opparm f match index");
    out = cook("f");
    ASSERT_NE(out, nullptr);
    EXPECT_FLOAT_EQ(samples(out, "tz")[0], std::atan2(-1.0f, -1.0f));
    EXPECT_FLOAT_EQ(samples(out, "ty")[1], std::atan2(1.0f, -1.0f));
    // x = 0 to a negative power divides by zero; to a positive one gives 0.
    source("in2", {"d"}, {{-1, 1}});
    source("in", {"x"}, {{0, 0}});
    run("opparm f func pow error replace divval 5");
    EXPECT_EQ(samples(cook("f"), "x"), (Samples{5, 0}));
    // A second input without tracks matches nothing by name (the cook
    // goes on, the track is skipped) and fails by number, which would take
    // a track modulo zero.
    source("in2", {}, {});
    run("opparm f match name");
    EXPECT_NE(cook("f"), nullptr) << errors("f");
    run("opparm f match index");
    EXPECT_EQ(cook("f"), nullptr);
    EXPECT_NE(errors("f").find("Sample rate is zero."), std::string::npos);
    // Without a second input a two-input function fails.
    run("opunwire f 1");
    EXPECT_EQ(cook("f"), nullptr);
    EXPECT_NE(errors("f").find("Sample rate is zero."), std::string::npos);
}

// Each channel is computed under "Computing Function Values" of the
// request's interrupt, polled at the first sample of every channel and
// every 65536th after it; once raised, each channel stops at its next poll
// and the samples it had not reached stay as they were.
int theFunctionPolls = -1;
bool theFunctionRaise = false;
TEST_F(CHOP_FunctionTest, ChannelsPollTheRequestsInterrupt)
{
    auto callback = [](UT_Interrupt *me, int code, const char *text) {
        if (code == UT_INTERRUPT_PUSH && text &&
            std::string(text) == "Computing Function Values")
            theFunctionPolls = 0;
        else if (code == UT_INTERRUPT_POLL && theFunctionPolls >= 0 &&
                 me->getActiveLabel() &&
                 std::string(me->getActiveLabel()) == "Computing Function Values") {
            // The first poll is the operation's own as it opens.
            if (++theFunctionPolls == 2 && theFunctionRaise)
                me->interrupt(0);
        }
    };
    source("in", {"a", "b", "c"}, {{-1, -2, -3}, {-4, -5, -6}, {-7, -8, -9}});
    run("opwire in -0 f\nopparm f func abs");
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(callback);
    for (bool raise : {false, true}) {
        SCOPED_TRACE(raise ? "raised at the first channel's first sample" : "not raised");
        // Absolute values, then signs: a fresh cook whose results differ.
        run(std::string("opparm f func ") + (raise ? "sign" : "abs"));
        theFunctionPolls = -1;
        theFunctionRaise = raise;
        OP_Context request(0.0f);
        request.interrupt = &own;
        node("f")->getCookedClip(&request);
        // One poll for each channel of 3 samples; a raised interrupt
        // answers the later polls itself.
        EXPECT_EQ(theFunctionPolls - 1, raise ? 1 : 3);
        const CL_Clip *clip = node("f")->getClip();
        ASSERT_NE(clip, nullptr);
        if (!raise) {
            EXPECT_EQ(samples(clip, "a"), (Samples{1, 2, 3}));
            EXPECT_EQ(samples(clip, "c"), (Samples{7, 8, 9}));
            continue;
        }
        EXPECT_TRUE(node("f")->flags().word & OP_FLAG_INTERRUPTED);
        for (const char *track : {"a", "b", "c"}) {
            SCOPED_TRACE(track);
            EXPECT_NE(samples(clip, track), (Samples{-1, -1, -1}));
        }
    }
    own.setCallback(nullptr);
    EXPECT_EQ(own.getDepth(), 0);
}

} // namespace
