// The Trigger operator: envelopes against a Python transcription of their
// stages and shapes (thresholds, directions, overlaps, delays, remainders,
// no input, stages of no length, thresholds read per channel, dozens of envelopes at once), slices, channels outside the scope, budgets, and the slice
// state's loader.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "chop/CHOP_Trigger.h"
#include "op/OP_Context.h"
#include "op/OP_NodeFlags.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Endian.h"
#include "util/UT_Interrupt.h"

namespace {

using Samples = std::vector<float>;

class CHOP_TriggerTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        // Lengths below are in samples.
        run("opadd trigger tg\nopparm tg units 1");
    }
    // The JSON settings of the node's lengths (samples) and levels.
    std::string settings(const std::string &name = "tg")
    {
        CHOP_Node *n = node(name);
        auto i = [&](const char *p) { return std::to_string(n->evalInt(p, 0, 0.0f)); };
        auto f = [&](const char *p) {
            std::ostringstream o;
            o.precision(9);
            o << n->evalFloat(p, 0, 0.0f);
            return o.str();
        };
        return "\"settings\":{\"delay\":" + i("delay") + ",\"attack\":" + i("attack") +
               ",\"peaklen\":" + i("peaklen") + ",\"decay\":" + i("decay") +
               ",\"release\":" + i("release") + ",\"ashape\":" + i("ashape") +
               ",\"dshape\":" + i("dshape") + ",\"rshape\":" + i("rshape") +
               ",\"peak\":" + f("peak") + ",\"sustain\":" + f("sustain") +
               ",\"complete\":" + i("complete") + "},\"up\":" + f("threshup") +
               ",\"down\":" + (n->evalInt("threshold", 0, 0.0f) ? f("threshup")
                                                                 : f("threshdown")) +
               ",\"retrigger\":" + i("retrigger") + ",\"minlen\":" + i("mintrigger") +
               ",\"decreasing\":" + i("triggeron") + ",\"remainder\":" + i("remainder");
    }
    // Cooks a new node of parms on the input x (null: none) and adds what
    // it gave to ref, with the case's tolerance tol when one is given.
    void addCase(kvtest::ChopRefCases &ref, const char *what, const Samples *x,
                 const std::string &parms, const char *tol = nullptr)
    {
        SCOPED_TRACE(what);
        run("oprm tg\nopadd trigger tg\nopparm tg units 1 " + parms);
        if (x) {
            source("in", {"a"}, {*x}, 60);
            run("opwire in -0 tg");
        }
        CL_Clip *out = cook("tg");
        ASSERT_NE(out, nullptr) << errors("tg");
        ASSERT_EQ(out->getNumTracks(), 1);
        ref.add("trigger", what,
                settings() + (tol ? std::string(",\"tol\":") + tol : std::string()) +
                    ",\"input\":" + (x ? kvtest::ChopRefCases::list(*x) : "null"),
                samples(out, 0));
    }
};

Samples triggerGate(std::initializer_list<std::pair<int, float>> runs)
{
    Samples x;
    for (auto r : runs)
        x.insert(x.end(), (size_t)r.first, r.second);
    return x;
}

TEST_F(CHOP_TriggerTest, Layout)
{
    const char *shapes = "linear;easein;easeout;halfcos";
    kvtest::expectChopLayout("trigger", {6, 5, 5, 4},
        {{"threshold", PRM_WORD_TOGGLE, 1, "1", ""},
         {"threshup", PRM_WORD_FLOAT, 1, "0", ""},
         {"threshdown", PRM_WORD_FLOAT, 1, "0", ""},
         {"retrigger", PRM_WORD_FLOAT, 1, "0", ""},
         {"mintrigger", PRM_WORD_FLOAT, 1, "0", ""},
         {"triggeron", PRM_WORD_MENU, 1, "0", "increase;decrease"},
         {"delay", PRM_WORD_FLOAT, 1, "0", ""},
         {"attack", PRM_WORD_FLOAT, 1, "0.2", ""},
         {"ashape", PRM_WORD_MENU, 1, "3", shapes},
         {"peak", PRM_WORD_FLOAT, 1, "1", ""},
         {"peaklen", PRM_WORD_FLOAT, 1, "0.1", ""},
         {"decay", PRM_WORD_FLOAT, 1, "0.2", ""},
         {"dshape", PRM_WORD_MENU, 1, "3", shapes},
         {"sustain", PRM_WORD_FLOAT, 1, "0.5", ""},
         {"release", PRM_WORD_FLOAT, 1, "0.3", ""},
         {"rshape", PRM_WORD_MENU, 1, "3", shapes},
         {"channame", PRM_WORD_STRING, 1, "chan1", ""},
         {"rate", PRM_WORD_FLOAT, 1, "60", ""},
         {"complete", PRM_WORD_TOGGLE, 1, "1", ""},
         {"remainder", PRM_WORD_MENU, 1, "1", "crop;extend;mix"}});
}

TEST_F(CHOP_TriggerTest, EnvelopesMatchTheTranscription)
{
    const std::string lengths = "delay 0 attack 4 peaklen 3 decay 5 release 6 sustain 0.5 ";
    const Samples pulse = triggerGate({{3, 0}, {4, 1}, {30, 0}});
    const Samples two = triggerGate({{2, 0}, {3, 1}, {2, 0}, {3, 1}, {30, 0}});
    const Samples falling = triggerGate({{3, 1}, {5, -0.5f}, {20, 1}});
    const Samples shortPulse = triggerGate({{1, 0}, {2, 1}, {2, 0}});
    const Samples edges = triggerGate({{3, 0}, {3, 0.5f}, {2, 1}, {3, 0.5f}, {2, 0.2f}, {30, 0}});
    struct Case {
        const char *what;
        const Samples *x; // null: no input
        std::string parms;
    } cases[] = {
        {"complete step", &pulse, lengths + "complete 1"},
        {"released at once", &pulse, lengths + "complete 0"},
        {"linear and eased", &pulse, lengths + "complete 0 ashape 0 dshape 1 rshape 2"},
        {"eased out attack", &pulse, lengths + "ashape 2 dshape 0 rshape 1"},
        {"delayed", &pulse, lengths + "delay 3"},
        {"decreasing", &falling, lengths + "triggeron 1"},
        {"threshold edges", &edges,
         lengths + "complete 0 threshold 0 threshup 0.5 threshdown 0.2"},
        // A release threshold above the trigger's: a sample between them
        // triggers and releases at once, and triggers again on the next.
        {"trigger and release on one sample", &edges,
         lengths + "complete 0 threshold 0 threshup 0.1 threshdown 0.6"},
        {"trigger and release on one sample, complete", &edges,
         lengths + "complete 1 threshold 0 threshup 0.1 threshdown 0.6 retrigger 2"},
        {"overlapping sum", &two, lengths + "complete 1 release 12 sustain 0.9"},
        {"sustain above peak", &pulse, lengths + "peak 0.7 sustain 2"},
        {"re-trigger delay", &two, lengths + "complete 0 retrigger 4"},
        {"minimum length", &two, lengths + "complete 0 mintrigger 8"},
        {"discard remainder", &pulse, lengths + "remainder 0 release 40"},
        {"longer output", &pulse, lengths + "remainder 1 release 40"},
        {"mixed remainder", &pulse, lengths + "remainder 2 release 30"},
        // A tail longer than the input folds onto the beginning again and
        // again.
        {"mixed remainder past twice the input", &shortPulse,
         lengths + "complete 0 remainder 2 release 30"},
        {"no input", nullptr, lengths + "mintrigger 2"},
        {"no input, long gate", nullptr, lengths + "mintrigger 30 threshup 3"},
        // Hundreds of steps per eased segment: each step follows the one
        // before, and must still match the formula at every step.
        {"long eased segments", &pulse,
         "delay 0 attack 400 peaklen 3 decay 500 release 600 sustain 0.3 complete 0 "
         "ashape 3 dshape 1 rshape 2 remainder 1"},
        {"long half cosines", &two,
         "delay 0 attack 700 peaklen 0 decay 900 release 800 sustain 0.4 complete 1 "
         "ashape 3 dshape 3 rshape 3 remainder 1"},
        // Stages of no length: the attack after a delay keeps the curve it
        // had, the others are passed over.
        {"no attack after a delay", &pulse,
         "delay 3 attack 0 peaklen 3 decay 5 release 6 ashape 1 complete 0"},
        {"no attack, linear", &two, "delay 2 attack 0 peaklen 2 decay 4 release 5 ashape 0"},
        {"no peak, decay or release", &two,
         "delay 0 attack 4 peaklen 0 decay 0 release 0 complete 0"},
        {"no decay, complete", &pulse, "delay 0 attack 4 peaklen 0 decay 0 release 6"},
        {"no decay, released at once", &two,
         "delay 0 attack 6 peaklen 2 decay 0 release 7 complete 0 rshape 1"},
        {"nothing but a peak", &pulse, "delay 0 attack 0 peaklen 3 decay 0 release 0"},
    };
    kvtest::ChopRefCases ref;
    for (const Case &c : cases)
        addCase(ref, c.what, c.x, c.parms);
    // Where the input ends the envelopes left are released and run out
    // past it: envelopes still attacking, sustaining, releasing, or done
    // at the input's last sample, complete or not, in runs long enough to
    // be summed.
    for (int after = 3; after <= 10; after++)
        for (const char *complete : {"0", "1"}) {
            const Samples x = triggerGate({{3, 0}, {4, 1}, {after, 0}});
            const std::string what =
                "input ending " + std::to_string(after) + " after, complete " + complete;
            addCase(ref, what.c_str(), &x, lengths + "complete " + complete);
        }
    const Samples held = triggerGate({{3, 0}, {40, 1}});
    const Samples early = triggerGate({{3, 0}, {6, 1}, {3, 0}, {6, 1}});
    addCase(ref, "sustaining at the input's end", &held,
            "attack 8 peaklen 4 decay 9 release 12 sustain 0.4 complete 0");
    addCase(ref, "attacking at the input's end", &early,
            "attack 30 peaklen 4 decay 20 release 25 sustain 0.4 complete 1");
    addCase(ref, "releasing at the input's end", &early,
            "attack 5 peaklen 0 decay 0 release 40 sustain 0.4 complete 0 ashape 0");
    std::string report;
    EXPECT_TRUE(ref.check(dir, "motion_ref.py", &report)) << report;
}

// A gate open for on samples of every period, count samples long.
Samples periodicGate(int on, int period, int count)
{
    Samples x((size_t)count, 0.0f);
    for (int i = 0; i < count; i++)
        x[(size_t)i] = i % period < on ? 1.0f : 0.0f;
    return x;
}

// Retriggered envelopes overlapping by the dozen, each shape of each
// stage summed with the others of its stage, and over more samples than
// the sums run without being rebuilt; levels low enough that the sum is not
// cut at the peak.
TEST_F(CHOP_TriggerTest, ManyEnvelopesMatchTheTranscription)
{
    const Samples often = periodicGate(5, 40, 3000);
    const Samples seldom = periodicGate(2, 80, 5000);
    const Samples square = periodicGate(10, 20, 2000);
    const Samples half = periodicGate(30, 60, 3000);
    const Samples wide = periodicGate(250, 300, 17000);
    struct Case {
        const char *what;
        const Samples *x;
        std::string parms;
    } cases[] = {
        {"attacks released at once", &often,
         "attack 2000 ashape 0 peaklen 100 decay 500 dshape 2 release 1000 rshape 1 "
         "peak 2 complete 0"},
        {"eased attacks released at once", &often,
         "attack 1500 ashape 1 peaklen 10 decay 50 release 700 rshape 3 peak 3 complete 0"},
        {"half cosines released halfway", &half,
         "attack 100 ashape 3 peaklen 5 decay 80 release 400 rshape 3 peak 1 complete 0"},
        {"complete envelopes, long releases", &seldom,
         "attack 30 ashape 3 peaklen 10 decay 30 dshape 3 sustain 0.01 release 2000 rshape 3 "
         "complete 1"},
        {"complete envelopes, eased releases", &seldom,
         "attack 25 ashape 2 peaklen 0 decay 40 dshape 1 sustain 0.02 release 1800 rshape 2 "
         "complete 1"},
        {"delayed and re-triggered lines", &square,
         "delay 7 attack 50 ashape 0 peaklen 20 decay 50 dshape 0 sustain 0.05 release 300 "
         "rshape 0 complete 0 retrigger 15 peak 0.2"},
        {"sustained and released", &square,
         "delay 0 attack 8 peaklen 3 decay 6 sustain 0.01 release 900 complete 1 peak 0.05"},
    };
    kvtest::ChopRefCases ref;
    for (const Case &c : cases)
        addCase(ref, c.what, c.x, "remainder 1 " + c.parms, "2e-5");
    // Long enough for the sums to be rebuilt while every curve's sum has
    // members, held to near float rounding: a rebuild one step off moves
    // the sums by more.
    addCase(ref, "sums rebuilt in long runs", &wide,
            "remainder 1 attack 3000 ashape 3 peaklen 100 decay 2000 sustain 0.05 release 4000 "
            "rshape 2 complete 0",
            "1e-6");
    std::string report;
    EXPECT_TRUE(ref.check(dir, "motion_ref.py", &report)) << report;
}

TEST_F(CHOP_TriggerTest, NoInputMakesOneEnvelope)
{
    run("opparm tg units 2 rate 60");
    CL_Clip *out = cook("tg");
    ASSERT_NE(out, nullptr) << errors("tg");
    EXPECT_EQ(names(out), std::vector<std::string>{"chan1"});
    const Samples v = samples(out, 0);
    // A gate of attack, peak and decay (12 + 6 + 12 samples), then room
    // for the release (18) and one more.
    EXPECT_EQ(v.size(), 49u);
    EXPECT_FLOAT_EQ(*std::max_element(v.begin(), v.end()), 1.0f);
    EXPECT_LT(v.front(), 0.05f); // the first step of the eased attack
    run("opparm tg rate 0");
    EXPECT_EQ(cook("tg"), nullptr);
    EXPECT_NE(errors("tg").find("Sample rate is zero."), std::string::npos);
}

// The envelopes are added under the interrupt of the cook's request: a
// request whose interrupt is raised as the operation opens stops the cook
// there, and nothing opens on the process's interrupt.
int theTriggerProcessOps = 0;
TEST_F(CHOP_TriggerTest, EnvelopesPollTheRequestsInterrupt)
{
    run("opparm tg units 2 rate 60");
    UTgetInterrupt()->setEnabled(1, 0);
    UTgetInterrupt()->setCallback([](UT_Interrupt *, int code, const char *label) {
        if (code == UT_INTERRUPT_PUSH && label && std::string(label).rfind("Cooking OP", 0) != 0)
            theTriggerProcessOps++;
    });
    theTriggerProcessOps = 0;
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback([](UT_Interrupt *me, int code, const char *label) {
        if (code == UT_INTERRUPT_PUSH && label && std::string(label) == "Adding Trigger Envelopes")
            me->interrupt(0);
    });
    OP_Context request(0.0f);
    request.interrupt = &own;
    node("tg")->getCookedClip(&request);
    UTgetInterrupt()->setCallback(nullptr);
    UTgetInterrupt()->setEnabled(0, 0);
    EXPECT_EQ(theTriggerProcessOps, 0);
    EXPECT_TRUE(node("tg")->flags().word & OP_FLAG_INTERRUPTED);
    EXPECT_EQ(own.getDepth(), 0);
}

TEST_F(CHOP_TriggerTest, SlicesFollowTheTranscription)
{
    const Samples x = triggerGate({{3, 0}, {4, 1}, {6, 0}, {2, 1}, {60, 0}});
    source("in", {"a"}, {x}, 30);
    run("opwire in -0 tg\nopparm tg attack 4 peaklen 2 decay 5 release 6 remainder 0");
    const Samples v = sliced("tg", 50);
    ASSERT_GE(v.size(), 49u);
    kvtest::ChopRefCases ref;
    ref.add("trigger", "sliced",
            settings() + ",\"input\":" +
                kvtest::ChopRefCases::list(Samples(x.begin(), x.begin() + (long)v.size())),
            v);
    std::string report;
    EXPECT_TRUE(ref.check(dir, "motion_ref.py", &report)) << report;
}

// Lengths in frames last that many frames: f frames are f / fps x rate
// samples, as a length given in samples of the same span. This departs from
// converting a length as a frame number, (f - 1) / fps x rate, which would
// make a 0-frame delay a negative number of samples and a 1-frame peak
// last none.
TEST_F(CHOP_TriggerTest, LengthsInFramesLastThatManyFrames)
{
    const Samples x = triggerGate({{3, 0}, {12, 1}, {6, 0}, {3, 1}, {80, 0}});
    source("in", {"a"}, {x}, 150);
    const float perFrame = 150.0f / CHOPgetFrameRate(*node("in"));
    struct Len { const char *parm; float frames; } lens[] = {
        {"delay", 0}, {"attack", 4}, {"peaklen", 2}, {"decay", 6}, {"release", 8},
        {"retrigger", 2}, {"mintrigger", 4}};
    std::string inFrames = "units 0", inSamples = "units 1";
    for (const Len &l : lens) {
        inFrames += std::string(" ") + l.parm + " " + std::to_string(l.frames);
        inSamples += std::string(" ") + l.parm + " " + std::to_string(l.frames * perFrame);
    }
    run("opwire in -0 tg\nopparm tg complete 0 " + inFrames);
    CL_Clip *frames = cook("tg");
    ASSERT_NE(frames, nullptr) << errors("tg");
    const Samples got = samples(frames, 0);
    run("opparm tg " + inSamples);
    CL_Clip *want = cook("tg");
    ASSERT_NE(want, nullptr) << errors("tg");
    EXPECT_EQ(got, samples(want, 0));
    // The eased attack of A = 4 frames' samples: (1 - cos(pi i / A)) / 2 at
    // its steps i = 1 .. A, from the first sample over the threshold.
    const int A = (int)std::lround(4 * perFrame);
    ASSERT_GT(A, 4);
    for (int i : {1, A / 2, A}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[(size_t)(3 + i - 1)], (1 - std::cos(M_PI * i / A)) / 2, 1e-5);
    }
}

// Lengths that fall between two samples: the re-trigger delay is
// truncated (2.9 -> 2), every other length rounded half up (3.5 -> 4,
// 4.4 -> 4, 2.5 -> 3). A node given the fractions must make exactly what
// the node given those whole numbers makes. Two pulses of three samples:
// a minimum length of 4 (not 3) moves the first release from sample 5 to
// 6, and a delay of 2 (not 3) lets the second pulse trigger on sample 8,
// so each rounding shows in the output (checked below: a node given the
// other neighbour of each fraction makes something else).
TEST_F(CHOP_TriggerTest, FractionalLengthsAreTruncatedOrRounded)
{
    const Samples x = triggerGate({{2, 0}, {3, 1}, {2, 0}, {3, 1}, {30, 0}});
    auto cookWith = [&](const std::string &parms) {
        run("oprm tg\nopadd trigger tg\nopparm tg units 1 complete 1 remainder 1 "
            "peaklen 1 sustain 0.5 ashape 0 dshape 0 rshape 0 " + parms);
        source("in", {"a"}, {x}, 60);
        run("opwire in -0 tg");
        CL_Clip *out = cook("tg");
        EXPECT_NE(out, nullptr) << errors("tg");
        return out ? samples(out, 0) : Samples();
    };
    const Samples fractions =
        cookWith("retrigger 2.9 mintrigger 3.5 attack 3.5 decay 4.4 release 2.5");
    const Samples whole = cookWith("retrigger 2 mintrigger 4 attack 4 decay 4 release 3");
    // The whole numbers' envelopes, worked by hand from the stages: a
    // linear attack of 4 to the peak, a peak of 1, a linear decay of 4 to
    // 0.5 and, once released, a linear release of 3; the second envelope
    // starts on sample 8 and the sum is cut at the peak.
    const float third = 1.0f / 3, sixth = 1.0f / 6;
    const Samples want = {0, 0, 0.25f, 0.5f, 0.75f, 1, 1, 0.875f, 1, 1, 1, 1, 1, 0.875f,
                          0.75f, 0.625f, 0.5f, third, sixth};
    ASSERT_EQ(whole.size(), x.size());
    for (size_t i = 0; i < whole.size(); i++)
        EXPECT_NEAR(whole[i], i < want.size() ? want[i] : 0.0f, 1e-6) << "sample " << i;
    EXPECT_EQ(fractions, whole);
    // The fixture tells each rounding apart.
    const char *others[] = {
        "retrigger 3 mintrigger 4 attack 4 decay 4 release 3",
        "retrigger 2 mintrigger 3 attack 4 decay 4 release 3",
        "retrigger 2 mintrigger 4 attack 3 decay 4 release 3",
        "retrigger 2 mintrigger 4 attack 4 decay 5 release 3",
        "retrigger 2 mintrigger 4 attack 4 decay 4 release 2",
    };
    for (const char *o : others) {
        SCOPED_TRACE(o);
        EXPECT_NE(cookWith(o), whole);
    }
}

TEST_F(CHOP_TriggerTest, UnscopedChannelsPassAndLengthsAreBudgeted)
{
    const Samples a = triggerGate({{2, 0}, {3, 1}, {20, 0}});
    const Samples b = triggerGate({{5, 0.25f}, {20, 3}});
    source("in", {"a", "b"}, {a, b}, 60);
    run("opwire in -0 tg\nopparm tg scope a remainder 1");
    CL_Clip *out = cook("tg");
    ASSERT_NE(out, nullptr) << errors("tg");
    EXPECT_EQ(names(out), (std::vector<std::string>{"a", "b"}));
    Samples got = samples(out, "b");
    got.resize(b.size());
    EXPECT_EQ(got, b);

    run("opparm tg release 1e15");
    EXPECT_EQ(cook("tg"), nullptr);
    EXPECT_FALSE(errors("tg").empty());
}

// Each channel reads its thresholds and its re-trigger and minimum lengths
// with its own C: the same input crosses channel 0's threshold (0) but not
// channel 1's (2), and a minimum length of C x 8 samples holds channel 1's
// envelope past the release that ends channel 0's.
TEST_F(CHOP_TriggerTest, ThresholdsAreReadPerChannel)
{
    const Samples x = triggerGate({{2, 0}, {3, 1}, {40, 0}});
    struct Case {
        const char *parm, *expr;
        bool silent1;   // channel 1 gives no envelope
        bool longer1;   // channel 1's envelope runs longer than channel 0's
    } cases[] = {
        {"threshup", "$C * 2", true, false},
        {"mintrigger", "$C * 8", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parm);
        run("oprm tg\nopadd trigger tg\nopparm tg units 1 attack 2 peaklen 1 decay 2 "
            "release 3 complete 0 remainder 0");
        source("in", {"a", "b"}, {x, x}, 60);
        run("opwire in -0 tg");
        expression("tg", c.parm, c.expr);
        CL_Clip *out = cook("tg");
        ASSERT_NE(out, nullptr) << errors("tg");
        const Samples a = samples(out, 0), b = samples(out, 1);
        ASSERT_EQ(a.size(), x.size());
        ASSERT_EQ(b.size(), x.size());
        auto lastNonZero = [](const Samples &v) {
            int k = -1;
            for (int i = 0; i < (int)v.size(); i++)
                if (v[(size_t)i] != 0)
                    k = i;
            return k;
        };
        EXPECT_GT(lastNonZero(a), 1);
        if (c.silent1) {
            EXPECT_EQ(lastNonZero(b), -1);
        }
        if (c.longer1) {
            EXPECT_GT(lastNonZero(b), lastNonZero(a));
        }
    }
}

TEST_F(CHOP_TriggerTest, StateLoaderChecksItsCount)
{
    auto state = [](int count, int envelopes) {
        std::ostringstream os;
        const int32_t n = 1;
        UTwrite(os, &n, 1);
        os.write("a", 1);
        const int32_t head[4] = {1, 2, 3, count};
        UTwrite(os, head, 4);
        for (int e = 0; e < envelopes; e++) {
            const int32_t ints[2] = {0, 3};
            const float floats[7] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
            const int32_t stage = 3;
            UTwrite(os, ints, 2);
            UTwrite(os, floats, 7);
            UTwrite(os, &stage, 1);
        }
        return os.str();
    };
    std::istringstream good(state(2, 2));
    CHOP_TriggerState s("x");
    ASSERT_EQ(s.load(good, 1, 1), 1);
    ASSERT_EQ(s.myEnvelopes.size(), 2u);
    EXPECT_EQ(s.myMinLength, 3);
    EXPECT_EQ(s.myEnvelopes[1].stage, CHOP_TRIG_DECAY);
    EXPECT_FLOAT_EQ(s.myEnvelopes[1].value, 0.7f);
    for (int count : {3, 1 << 30, -1}) {
        SCOPED_TRACE(count);
        std::istringstream bad(state(count, 2));
        EXPECT_EQ(CHOP_TriggerState("x").load(bad, 1, 1), 0);
    }
}

} // namespace

// Lengths and levels that read C are read again for every channel, and the
// output grows by the longest tail of all channels (Make Output Longer). The
// input ends while both channels sustain, so each releases there and its
// tail is its release length: 3 samples on channel 0, 8 on channel 1. Each
// channel follows the transcription with its own values; channel 0's
// samples past its own tail are the zeros the longer track was grown by.
TEST_F(CHOP_TriggerTest, LengthsAndLevelsAreReadPerChannel)
{
    const Samples x = triggerGate({{2, 0}, {20, 1}});
    const std::string fixed = "units 1 delay 1 peaklen 2 decay 3 sustain 0.4 complete 0 "
                              "remainder 1 ";
    run("oprm tg\nopadd trigger tg\nopparm tg " + fixed);
    source("in", {"a", "b"}, {x, x}, 60);
    run("opwire in -0 tg");
    expression("tg", "attack", "2 + $C * 4");
    expression("tg", "peak", "1 - $C * 0.3");
    expression("tg", "release", "3 + $C * 5");
    CL_Clip *out = cook("tg");
    ASSERT_NE(out, nullptr) << errors("tg");
    ASSERT_EQ(out->getNumTracks(), 2);
    const Samples a = samples(out, 0), b = samples(out, 1);
    ASSERT_EQ(a.size(), x.size() + 8);
    ASSERT_EQ(b.size(), x.size() + 8);
    for (size_t i = x.size() + 3; i < a.size(); i++)
        EXPECT_EQ(a[i], 0.0f) << i;
    const Samples a0(a.begin(), a.begin() + (long)(x.size() + 3));
    struct Channel {
        const char *what, *values;
        const Samples *got;
    } channels[] = {
        {"channel 0", "attack 2 peak 1 release 3", &a0},
        {"channel 1", "attack 6 peak 0.7 release 8", &b},
    };
    kvtest::ChopRefCases ref;
    for (const Channel &c : channels) {
        // A node of the channel's values gives the transcription its
        // settings.
        run("oprm tg\nopadd trigger tg\nopparm tg " + fixed + c.values);
        ref.add("trigger", c.what, settings() + ",\"input\":" + kvtest::ChopRefCases::list(x),
                *c.got);
    }
    std::string report;
    EXPECT_TRUE(ref.check(dir, "motion_ref.py", &report)) << report;
}
