// The Filter operator: every kernel against scipy's correlate1d (long ones
// through the frequency domain), samples near zero, interrupts, identities,
// edge detection, the Effect read per channel, de-spiking, slices against
// the whole clip up to the filter's delay, width budgets and saved channel
// states.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Filter.h"
#include "clip/CL_Despike.h"
#include "input/UT_PlayState.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Budget.h"
#include "util/UT_Endian.h"
#include "util/UT_Interrupt.h"

namespace {

using Samples = std::vector<float>;

class CHOP_FilterTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd filter f; opparm f units samples");
    }
};

TEST_F(CHOP_FilterTest, Layout)
{
    kvtest::expectChopLayout("filter", {5},
        {{"type", PRM_WORD_MENU, 1, "0", "gauss;halfgauss;box;halfbox;edge;sharpen;despike"},
         {"effect", PRM_WORD_FLOAT, 1, "1", ""},
         {"width", PRM_WORD_FLOAT, 1, "1", ""},
         {"spike", PRM_WORD_FLOAT, 1, "0.1", ""},
         {"passes", PRM_WORD_INT, 1, "1", ""}});
}

TEST_F(CHOP_FilterTest, KernelsMatchCorrelate1d)
{
    Samples x;
    for (int i = 0; i < 3000; i++)
        x.push_back(std::sin(0.01f * i) + 0.3f * std::sin(0.7f * i) + (i % 97 == 0 ? 2.0f : 0.0f));
    source("in", {"a"}, {x});
    run("opwire in -0 f");
    struct Case {
        int type, n, passes;
        float e;
    } cases[] = {
        {0, 1, 1, 1},   {0, 7, 1, 1},   {0, 8, 2, 0.5f}, {1, 9, 1, 1},  {2, 3, 1, 1},
        {2, 10, 3, 0.7f}, {3, 5, 1, 1}, {3, 6, 1, 0.4f}, {4, 3, 1, 1},  {4, 8, 1, 0.5f},
        {5, 5, 1, 1},   {5, 4, 2, 0.3f},
        // Longer than the direct limit: convolved in the frequency domain.
        {0, 65, 1, 1}, {2, 300, 1, 0.9f}, {1, 513, 2, 1}, {0, 2205, 1, 1}, {4, 1000, 1, 1},
    };
    std::string lines;
    for (const Case &c : cases) {
        run("opparm f type " + std::to_string(c.type) + " width " + std::to_string(c.n) +
            " passes " + std::to_string(c.passes) + " effect " + std::to_string(c.e));
        CL_Clip *out = cook("f");
        ASSERT_NE(out, nullptr) << errors("f");
        std::ostringstream head;
        head.precision(9);
        head << c.type << " " << c.n << " " << c.e << " " << c.passes;
        lines += referenceLine(head.str(), x, samples(out, "a"));
    }
    std::string report;
    EXPECT_EQ(reference("filter_ref.py", lines, &report), 0) << report;
}

TEST_F(CHOP_FilterTest, IdentitiesAndPerChannelEffect)
{
    source("in", {"a", "b"}, {{0, 0, 3, 0, 0}, {2, 2, 2, 2, 2}});
    run("opwire in -0 f");
    struct Case {
        const char *parms;
        Samples a, b;
    } cases[] = {
        {"type box width 3 effect 1", {0, 1, 1, 1, 0}, {2, 2, 2, 2, 2}},
        {"type gauss width 1 effect 1", {0, 0, 3, 0, 0}, {2, 2, 2, 2, 2}},
        {"type halfbox width 1 effect 0.5", {0, 0, 3, 0, 0}, {2, 2, 2, 2, 2}},
        {"type gauss width 5 effect 0", {0, 0, 3, 0, 0}, {2, 2, 2, 2, 2}},
        {"type box width 5 effect 0", {0, 0, 3, 0, 0}, {2, 2, 2, 2, 2}},
        {"type edge width 3 effect 0", {0, 0, 3, 0, 0}, {2, 2, 2, 2, 2}},
        {"type edge width 3 effect 1", {0, -1.5f, 3, -1.5f, 0}, {0, 0, 0, 0, 0}},
        {"type sharpen width 3 effect 1", {0, -1.5f, 6, -1.5f, 0}, {2, 2, 2, 2, 2}},
        {"type edge width 1 effect 1", {0, 0, 3, 0, 0}, {2, 2, 2, 2, 2}},
        // Left Half Box: taps 0 .. h share the effect.
        {"type halfbox width 3 effect 1", {0, 0, 1.5f, 1.5f, 0}, {2, 2, 2, 2, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm f ") + c.parms);
        CL_Clip *out = cook("f");
        ASSERT_NE(out, nullptr) << errors("f");
        const Samples a = samples(out, "a"), b = samples(out, "b");
        for (size_t i = 0; i < 5; i++) {
            EXPECT_NEAR(a[i], c.a[i], 1e-5) << i;
            EXPECT_NEAR(b[i], c.b[i], 1e-5) << i;
        }
    }
    // An Effect reading $C gives each channel its own kernel.
    source("in", {"a", "b"}, {{0, 0, 3, 0, 0}, {0, 0, 3, 0, 0}});
    run("opparm f type box width 3");
    expression("f", "effect", "$C");
    CL_Clip *out = cook("f");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(samples(out, "a"), (Samples{0, 0, 3, 0, 0}));
    EXPECT_EQ(samples(out, "b"), (Samples{0, 1, 1, 1, 0}));

    // De-spike puts a raised sample back on its neighbours' line.
    source("in", {"a", "b"}, {{0, 0, 0, 1, 0, 0, 0}, {0, 0.1f, 0.2f, 1.3f, 0.4f, 0.5f, 0.6f}});
    run("opparm f type despike effect 1 width 2 spike 0.1");
    out = cook("f");
    ASSERT_NE(out, nullptr);
    const Samples a = samples(out, "a"), b = samples(out, "b");
    EXPECT_NEAR(a[3], 0, 1e-6);
    EXPECT_NEAR(b[3], 0.3f, 1e-6);

    // A width past the sample budget fails with a clear error.
    run("opparm f type gauss width 1e9");
    EXPECT_EQ(cook("f"), nullptr);
    EXPECT_NE(errors("f").find("samples"), std::string::npos) << errors("f");
}

// A long kernel is convolved through transforms of at least twice its
// length, whose buffers take far more than the kernel and the channel: a
// width of a million samples asks some 80 MB of them, past a budget of
// 24 MB more than is held, and is refused with the budget's text before
// any is made. A kernel of a thousand runs within the same budget.
TEST_F(CHOP_FilterTest, LongKernelsWeighTheirTransformBuffers)
{
    source("in", {"a"}, {Samples(100, 1.0f)});
    run("opwire in -0 f");
    const int64_t saved = UT_MemoryBudget::getLimit();
    const struct {
        const char *width;
        bool refused;
    } cases[] = {{"1000", false}, {"1000000", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        run(std::string("opparm f type gauss width ") + c.width);
        UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (24 << 20));
        const CL_Clip *out = cook("f");
        UT_MemoryBudget::setLimit(saved);
        EXPECT_EQ(out == nullptr, c.refused) << errors("f");
        if (c.refused) {
            EXPECT_NE(errors("f").find("memory budget"), std::string::npos) << errors("f");
        }
    }
}

// A kernel too long for the largest transform (2^22 points, so more than
// 2^21 taps) is still convolved, directly: a box of three million taps
// spreads the lone 1 as 1/n over every sample (the held ends are 0 and
// contribute nothing), where the transform alone would leave the channel
// as it was.
TEST_F(CHOP_FilterTest, KernelsPastTheLargestTransformAreConvolvedDirectly)
{
    source("in", {"a"}, {{0, 0, 1, 0, 0}});
    run("opwire in -0 f; opparm f type box effect 1 width 3000000");
    const CL_Clip *out = cook("f");
    ASSERT_NE(out, nullptr) << errors("f");
    const Samples a = samples(out, "a");
    ASSERT_EQ(a.size(), 5u);
    for (size_t i = 0; i < a.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(a[i], 1.0 / 3000000, 1e-12);
    }
}

// The whole clip is convolved by the clip library's rule: a sample within
// 1e-5 of zero contributes nothing, on the direct path and on the
// frequency-domain path of long kernels alike. Values worked by hand.
TEST_F(CHOP_FilterTest, SamplesNearZeroContributeNothing)
{
    Samples tiny, mixed(200, 5e-6f);
    for (int i = 0; i < 200; i++)
        tiny.push_back(i % 2 ? 5e-6f : -9e-6f);
    mixed[100] = 1;
    source("in", {"tiny", "mixed"}, {tiny, mixed});
    run("opwire in -0 f");
    struct Case {
        const char *parms;
        float centre, beside; // mixed at 100 and at 99 and 101
    } cases[] = {
        // Box of 3: the lone 1 spreads a third to each side.
        {"type box width 3 effect 1", 1.0f / 3, 1.0f / 3},
        {"type box width 101 effect 1", 1.0f / 101, 1.0f / 101},
        {"type edge width 3 effect 1", 1, -0.5f},
        // 65 taps: convolved in the frequency domain.
        {"type gauss width 65 effect 1", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm f ") + c.parms);
        CL_Clip *out = cook("f");
        ASSERT_NE(out, nullptr) << errors("f");
        const Samples t = samples(out, "tiny"), m = samples(out, "mixed");
        for (size_t i = 0; i < t.size(); i++)
            ASSERT_NEAR(t[i], 0, 1e-9) << i;
        // Far from the 1 every output is 0.
        EXPECT_NEAR(m[20], 0, 1e-7);
        EXPECT_NEAR(m[180], 0, 1e-7);
        if (c.centre != 0) {
            EXPECT_NEAR(m[100], c.centre, 1e-7);
            EXPECT_NEAR(m[99], c.beside, 1e-7);
            EXPECT_NEAR(m[101], c.beside, 1e-7);
        }
    }
    // The Gaussian's centre tap on the 1, the kernel worked from its
    // definition: exp(-u²/2), u = (i + 1) 6 / 66 - 3, over its sum.
    double sum = 0, centre = 0;
    for (int i = 0; i < 65; i++) {
        const double u = (i + 1) * 6.0 / 66 - 3;
        sum += std::exp(-0.5 * u * u);
        if (i == 32)
            centre = std::exp(-0.5 * u * u);
    }
    CL_Clip *out = cook("f");
    ASSERT_NE(out, nullptr);
    EXPECT_NEAR(samples(out, "mixed")[100], centre / sum, 1e-6);
}

// An interrupt raised during a later pass of a long kernel leaves the
// channel as the input had it, not with the earlier passes applied.
int theConvolvePolls = -1;
TEST_F(CHOP_FilterTest, AnInterruptedConvolutionKeepsTheChannel)
{
    auto callback = [](UT_Interrupt *me, int code, const char *text) {
        const char *label = "Convolving Data";
        if ((code == UT_INTERRUPT_PUSH || code == UT_INTERRUPT_START) && text &&
            std::string(text) == label)
            theConvolvePolls = 0;
        else if (code == UT_INTERRUPT_POLL && theConvolvePolls >= 0 && me->getActiveLabel() &&
                 std::string(me->getActiveLabel()) == label) {
            // 65 taps through 256-point transforms: 1064 extended samples
            // in pairs of 192-sample blocks, three polls a pass. The fifth
            // lies in the second pass.
            if (++theConvolvePolls == 5)
                me->interrupt(0);
        }
    };
    Samples x;
    for (int i = 0; i < 1000; i++)
        x.push_back(std::sin(0.1f * i));
    source("in", {"a"}, {x});
    run("opwire in -0 f; opparm f type gauss width 65 passes 2");
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(callback);
    theConvolvePolls = -1;
    OP_Context request(0.0f);
    request.interrupt = &own;
    node("f")->getCookedClip(&request);
    own.setCallback(nullptr);
    CL_Clip *out = node("f")->getClip();
    ASSERT_NE(out, nullptr);
    EXPECT_GE(theConvolvePolls, 5);
    EXPECT_EQ(samples(out, "a"), x);
    EXPECT_EQ(own.getDepth(), 0);
}

TEST_F(CHOP_FilterTest, SlicesEqualTheWholeClipUpToTheDelay)
{
    Samples a, b;
    for (int i = 0; i < 600; i++) {
        a.push_back(std::sin(0.05f * i) + ((i / 50) % 2 ? 0.5f : 0.0f));
        b.push_back(float(i % 13) * 0.2f);
    }
    source("in", {"a", "b"}, {a, b});
    run("opwire in -0 f");
    const char *parms[] = {"type gauss width 9", "type box width 4 effect 0.6",
                           "type halfgauss width 7", "type edge width 5",
                           "type sharpen width 6 effect 0.5",
                           // Sliced, Left Half Box runs as Box.
                           "type halfbox width 5", "type box width 3 effect 0.5"};
    for (const char *p : parms) {
        SCOPED_TRACE(p);
        run(std::string("opparm f ") + p);
        const std::string whole = p;
        // The last row reads the channel index in the Effect.
        if (whole == "type box width 3 effect 0.5")
            expression("f", "effect", "$C * 0.5");
        if (whole.find("halfbox") != std::string::npos)
            run("opparm f type box");
        CL_Clip *clip = cook("f");
        ASSERT_NE(clip, nullptr);
        const Samples wa = samples(clip, "a"), wb = samples(clip, "b");
        if (whole.find("halfbox") != std::string::npos)
            run("opparm f type halfbox");
        auto sliced = cookSliced("f", 600);
        const int n = (int)std::stof(whole.substr(whole.find("width") + 6));
        const int delay = n - n / 2;
        ASSERT_EQ(sliced["a"].size(), wa.size());
        for (size_t i = (size_t)delay; i < wa.size(); i++) {
            ASSERT_NEAR(sliced["a"][i], wa[i - (size_t)delay], 1e-5) << i;
            ASSERT_NEAR(sliced["b"][i], wb[i - (size_t)delay], 1e-5) << i;
        }
    }
}

// A departure: as written, the last slot of each slice's buffer is set to
// -1.25 before the channel is read, and a slot still holding exactly -1.25
// then takes the value before it, a guard for a read that falls one
// sample short. The clip library's read fills every slot, so the guard
// could only replace a sample that is -1.25 in the channel itself: the
// value is kept.
TEST_F(CHOP_FilterTest, SlicesKeepSamplesOfMinusOnePointTwoFive)
{
    Samples x;
    for (int i = 0; i < 40; i++)
        x.push_back(i % 2 ? 3.0f : -1.25f);
    // 60 samples a second: after the first, two to each slice, the second
    // at an even index.
    source("in", {"a"}, {x}, 60);
    // Outside the scope the slice's samples are the channel's.
    run("opwire in -0 f; opparm f scope b type box width 1");
    const Samples got = sliced("f", 20);
    ASSERT_GE(got.size(), 30u);
    int kept = 0;
    for (size_t i = 1; i < 30; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i], x[i]);
        kept += got[i] == -1.25f;
    }
    EXPECT_GT(kept, 10);
}

// A sliced filter reads its whole kernel (or window) for every sample of
// the slice: a wide filter times a long slice is asked of the frame's
// budget before it is done, and refused with its text; a narrow one runs.
TEST_F(CHOP_FilterTest, SlicedWideFiltersAskTheFrameBudget)
{
    // 100 samples a frame at 3000 a second.
    source("in", {"a"}, {Samples(3000, 1.0f)}, 3000);
    run("opwire in -0 f; opparm f timeslice 1");
    struct Case {
        const char *parms;
        bool refused;
    } cases[] = {{"type box width 15", false},
                 {"type box width 2500", true},
                 {"type despike width 2500", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm f ") + c.parms);
        EXPECT_EQ(slicedCookRefused("f", 3, 200000), c.refused) << errors("f");
        if (c.refused) {
            EXPECT_NE(errors("f").find("budget of 200000 evaluations"), std::string::npos)
                << errors("f");
        }
    }
}

TEST_F(CHOP_FilterTest, SavedStates)
{
    source("in", {"a"}, {{1, 2, 3}});
    run("opwire in -0 f");
    auto *f = dynamic_cast<CHOP_Filter *>(node("f"));
    ASSERT_NE(f, nullptr);
    // Text form, data version 2: the convolver (size 4, history 2, fill 1,
    // no copy), the spike remover (size 3, history 2, fill 2, a copy, then
    // its slope), then the name.
    const std::string body =
        "131073 1 3 2 0 0 1 1 0 0 0 0 0 30  4 2 1 0 1 2 3 4  3 2 2 1 5 6 7 0.5  a\n";
    std::istringstream is(body);
    f->loadEntry(is, 0, "tsfilter", (long long)body.size(), "");
    ASSERT_EQ(f->getNumStates(), 1);
    auto *s = dynamic_cast<CHOP_FilterChannelState *>(f->getState(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getName(), "a");
    EXPECT_EQ(s->myDespike->getSlope(), 0.5f);
    // A convolver claiming more samples than the entry holds is refused.
    const std::string big = "131073 1 3 2 0 0 1 1 0 0 0 0 0 30  100000000 2 1 0 1 2";
    std::istringstream is2(big);
    EXPECT_GE(f->loadEntry(is2, 0, "tsfilter", (long long)big.size(), ""), UT_SEVERITY_ERROR);
    testing::internal::CaptureStderr();
    const std::string v5 = "327681 1 3 2 0 0 1 1 0 0 0 0 0 30  4 2 1 0 1 2 3 4";
    std::istringstream is3(v5);
    f->loadEntry(is3, 0, "tsfilter", (long long)v5.size(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CHOP_Filter: Unknown version 5"),
              std::string::npos);
}

} // namespace
