// The Spring operator: positions and forces against scipy's lfilter with
// the coefficients of one step (and near solve_ivp of the oscillator),
// initial conditions, the raised Mass written after the cook, slices, and
// its slice state.
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Spring.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Endian.h"
#include "util/UT_Interrupt.h"

namespace {

using Samples = std::vector<float>;

class CHOP_SpringTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd spring sg");
    }
    static std::string number(double v)
    {
        std::ostringstream o;
        o.precision(9);
        o << v;
        return o.str();
    }
};

TEST_F(CHOP_SpringTest, Layout)
{
    kvtest::expectChopLayout("spring", {7},
        {{"springk", PRM_WORD_FLOAT, 1, "100", ""},
         {"mass", PRM_WORD_FLOAT, 1, "1", ""},
         {"dampingk", PRM_WORD_FLOAT, 1, "1", ""},
         {"method", PRM_WORD_MENU, 1, "0", "disp;force"},
         {"condfromchan", PRM_WORD_TOGGLE, 1, "1", ""},
         {"initpos", PRM_WORD_FLOAT, 1, "0", ""},
         {"initspeed", PRM_WORD_FLOAT, 1, "0", ""}});
}

TEST_F(CHOP_SpringTest, MatchesLfilterAndTheOscillator)
{
    Samples step(300, 1.0f), wave;
    step[0] = 0;
    for (int i = 0; i < 300; i++)
        wave.push_back(std::sin(i * 0.05f) + 0.3f * std::cos(i * 0.31f));
    kvtest::ChopRefCases ref;
    struct Case {
        const char *what;
        const Samples *x;
        std::string parms;
        double k, m, d, x0, speed;
        bool force;
        double ivp; // the step's height for solve_ivp, or NaN
    } cases[] = {
        {"step, defaults", &step, "condfromchan 0", 100, 1, 1, 0, 0, false, 1},
        {"step, stiff and damped", &step, "springk 400 mass 2 dampingk 8", 400, 2, 8, 0, 0,
         false, 1},
        {"wave from the channel", &wave, "condfromchan 1 springk 50 mass 0.5 dampingk 2", 50,
         0.5, 2, wave[0], wave[1] - wave[0], false, NAN},
        {"force", &step, "condfromchan 0 method 1 springk 100 mass 1 dampingk 3", 100, 1, 3, 0,
         0, true, 1},
        {"initial speed", &wave, "method 0 initpos 0.5 initspeed 60", 100, 1, 3, 0.5, 60, false,
         NAN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        source("in", {"a"}, {*c.x}, 60);
        run("opwire in -0 sg\nopparm sg " + c.parms);
        CL_Clip *out = cook("sg");
        ASSERT_NE(out, nullptr) << errors("sg");
        std::string fields = "\"input\":" + kvtest::ChopRefCases::list(*c.x) +
                             ",\"k\":" + number(c.k) + ",\"mass\":" + number(c.m) +
                             ",\"damping\":" + number(c.d) + ",\"rate\":60,\"x0\":" +
                             number(c.x0) + ",\"speed\":" + number(c.speed) +
                             ",\"force\":" + (c.force ? "true" : "false");
        if (!std::isnan(c.ivp))
            fields += ",\"ivp\":" + number(c.ivp) + ",\"ivp_tol\":0.15";
        ref.add("spring", c.what, fields, samples(out, "a"));
    }
    std::string report;
    EXPECT_TRUE(ref.check(dir, "motion_ref.py", &report)) << report;
}

TEST_F(CHOP_SpringTest, RestsOvershootsAndSettles)
{
    source("in", {"a"}, {Samples(600, 0.7f)}, 60);
    run("opwire in -0 sg");
    // A constant stays.
    for (float v : samples(cook("sg"), "a"))
        EXPECT_NEAR(v, 0.7f, 1e-5);
    // A step overshoots and rings down toward 1.
    Samples step(600, 1.0f);
    step[0] = 0;
    source("in", {"a"}, {step}, 60);
    Samples v = samples(cook("sg"), "a");
    EXPECT_GT(*std::max_element(v.begin(), v.end()), 1.5f);
    EXPECT_NEAR(v.back(), 1.0f, 0.01f);
    // Force c settles at c / k.
    source("in", {"a"}, {Samples(3000, 2.0f)}, 60);
    run("opparm sg method 1 condfromchan 0");
    EXPECT_NEAR(samples(cook("sg"), "a").back(), 2.0f / 100, 1e-3);
    // Initial Speed 60 at 60 a second: the previous position is -1, the
    // first sample about 1.
    source("in", {"a"}, {Samples(10, 0.0f)}, 60);
    run("opparm sg method 0 initspeed 60");
    EXPECT_NEAR(samples(cook("sg"), "a")[0], 1.0f, 0.05f);
}

// An input clip whose rate is 0 leaves the output at the frame rate (30
// here), so the time step is 1/30 s, not 1 / 0. Worked by hand from the
// step: a unit force on a free mass (k 0, d 0, m 1) from rest moves it by
// dt * dt * (1, 3, 6, 10, ...), the triangular numbers; a constant
// position input with its initial conditions from the channel rests.
TEST_F(CHOP_SpringTest, ZeroRateInputStepsAtTheOutputRate)
{
    OPgetRootManager()->setFramesPerSecond(30);
    struct Case {
        const char *parms;
        float in;
        Samples out;
    } cases[] = {
        {"method force condfromchan 0 initpos 0 initspeed 0 springk 0 dampingk 0 mass 1",
         1.0f, {1 / 900.0f, 3 / 900.0f, 6 / 900.0f, 10 / 900.0f, 15 / 900.0f}},
        {"method disp condfromchan 1 springk 100 dampingk 1 mass 1", 0.7f,
         {0.7f, 0.7f, 0.7f, 0.7f, 0.7f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        source("in", {"a"}, {Samples(5, c.in)}, 0);
        run("opwire in -0 sg");
        run(std::string("opparm sg ") + c.parms);
        CL_Clip *out = cook("sg");
        ASSERT_NE(out, nullptr) << errors("sg");
        EXPECT_FLOAT_EQ(out->getRate(), 30.0f);
        const Samples v = samples(out, "a");
        ASSERT_EQ(v.size(), c.out.size());
        for (size_t i = 0; i < v.size(); i++)
            EXPECT_NEAR(v[i], c.out[i], 1e-6) << i;
    }
}

TEST_F(CHOP_SpringTest, RaisesTheMassAfterTheCook)
{
    source("in", {"a"}, {Samples(20, 1.0f)}, 60);
    run("opwire in -0 sg\nopparm sg mass 0");
    CL_Clip *out = cook("sg");
    ASSERT_NE(out, nullptr) << errors("sg");
    for (float v : samples(out, "a"))
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(node("sg")->evalFloat("mass", 0, 0.0f), 0.001f);
    // The raised value cooks to the same samples.
    const Samples first = samples(out, "a");
    EXPECT_EQ(samples(cook("sg"), "a"), first);
}

// A spring far too stiff for its mass and step (k 1000, m 0.001, no
// damping, 60 samples a second) swings 276 times wider every sample: the
// first samples follow the step (scipy.signal.lfilter of the one-step
// recurrence: 277.78, -76327.2, 2.10493e7, ...), but float arithmetic
// would reach infinity after about 16 samples and then not a number
// (infinity less infinity), which would spread into everything the
// channel drives. The position is held within +-1e30 instead, so finite
// input gives finite output.
TEST_F(CHOP_SpringTest, AnUnstableSpringStaysFinite)
{
    source("in", {"a"}, {Samples(200, 1.0f)}, 60);
    run("opwire in -0 sg\nopparm sg springk 1000 mass 0.001 dampingk 0 condfromchan 0");
    CL_Clip *out = cook("sg");
    ASSERT_NE(out, nullptr) << errors("sg");
    const Samples v = samples(out, "a");
    ASSERT_EQ(v.size(), 200u);
    const double want[] = {277.777778,    -76327.1605,   21049334.7,
                           -5.80486214e9, 1.60083093e12, -4.41467793e14};
    for (size_t i = 0; i < sizeof(want) / sizeof(want[0]); i++)
        EXPECT_NEAR(v[i], want[i], 1e-5 * std::fabs(want[i])) << i;
    for (size_t i = 0; i < v.size(); i++) {
        ASSERT_TRUE(std::isfinite(v[i])) << i;
        EXPECT_LE(std::fabs(v[i]), 1e30f) << i;
    }
    // The swing reaches the bound.
    EXPECT_FLOAT_EQ(std::fabs(v.back()), 1e30f);
}

TEST_F(CHOP_SpringTest, SlicesFollowLfilter)
{
    Samples x;
    for (int i = 0; i < 90; i++)
        x.push_back(i < 10 ? 0.0f : 1.0f + 0.2f * std::sin(i * 0.2f));
    source("in", {"a"}, {x}, 30);
    run("opwire in -0 sg\nopparm sg springk 60 dampingk 2");
    Samples v = sliced("sg", 60);
    ASSERT_GE(v.size(), 59u);
    x.resize(v.size());
    kvtest::ChopRefCases ref;
    ref.add("spring", "sliced",
            "\"input\":" + kvtest::ChopRefCases::list(x) +
                ",\"k\":60,\"mass\":1,\"damping\":2,\"rate\":30,\"x0\":0,\"speed\":0",
            v);
    std::string report;
    EXPECT_TRUE(ref.check(dir, "motion_ref.py", &report)) << report;
}

// A Spring Constant that reads $C is read again for every channel, in the
// whole-clip cook and in slices: channel c runs with k = 100 + 300 c (its
// own lfilter reference), channel 0 with the 100 read before the loop.
TEST_F(CHOP_SpringTest, ConstantsReadingTheChannelFollowEachChannel)
{
    Samples step(60, 1.0f);
    step[0] = 0;
    source("in", {"a", "b", "c"}, {step, step, step}, 30);
    run("opwire in -0 sg\nopparm sg condfromchan 0 dampingk 2");
    expression("sg", "springk", "100 + 300 * $C");
    kvtest::ChopRefCases ref;
    auto fields = [&](const Samples &in, int c) {
        return "\"input\":" + kvtest::ChopRefCases::list(in) + ",\"k\":" +
               number(100 + 300 * c) +
               ",\"mass\":1,\"damping\":2,\"rate\":30,\"x0\":0,\"speed\":0";
    };
    CL_Clip *out = cook("sg");
    ASSERT_NE(out, nullptr) << errors("sg");
    const char *names[] = {"a", "b", "c"};
    for (int c = 0; c < 3; c++)
        ref.add("spring", std::string("whole clip ") + names[c], fields(step, c),
                samples(out, names[c]));
    // Two runs of slices from frame 1, a whole-clip cook between them:
    // the second run takes its states back restarted from the initial
    // conditions.
    for (int run = 0; run < 2; run++) {
        if (run) {
            ASSERT_NE(cook("sg"), nullptr) << errors("sg");
        }
        const auto got = cookSlicedTracks("sg", 40, 0.0f);
        ASSERT_EQ(got.size(), 3u);
        for (int c = 0; c < 3; c++) {
            ASSERT_EQ(got[(size_t)c].first, names[c]);
            const Samples &v = got[(size_t)c].second;
            ASSERT_GE(v.size(), 39u) << c;
            Samples in(step.begin(), step.begin() + (long)v.size());
            ref.add("spring", "sliced " + std::to_string(run) + names[c], fields(in, c), v);
        }
    }
    std::string report;
    EXPECT_TRUE(ref.check(dir, "motion_ref.py", &report)) << report;
}

// With Force the rest position is input / k: a spring without stiffness
// has none, and a heavy free mass pushed from rest creeps away from the
// input value (by 1/90000 of the triangular numbers here) while its first
// slices stay within 0.001 of it. It must not count as settled there: a
// node steady for three slices is no longer cooked, and the output would
// stand still while the mass moves. A constant input with Position does
// settle (the flag is not simply always off).
TEST_F(CHOP_SpringTest, AForcedMassWithoutSpringNeverSettles)
{
    struct Case {
        const char *parms;
        int steady;
    } cases[] = {
        {"method force condfromchan 0 initpos 1 initspeed 0 springk 0 dampingk 0 mass 100", 0},
        {"method disp condfromchan 1 springk 100 dampingk 1 mass 1", 1},
    };
    source("in", {"a"}, {Samples(60, 1.0f)}, 30);
    run("opwire in -0 sg");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm sg ") + c.parms);
        // A whole-clip cook first: the slices start from fresh states.
        ASSERT_NE(cook("sg"), nullptr) << errors("sg");
        const Samples v = sliced("sg", 5);
        ASSERT_GE(v.size(), 4u);
        EXPECT_NEAR(v[3], c.steady ? 1.0f : 1.0f + 10 / 90000.0f, 1e-6);
        auto *spring = dynamic_cast<CHOP_Spring *>(node("sg"));
        ASSERT_NE(spring, nullptr);
        EXPECT_EQ(spring->isSteady(), c.steady);
    }
}

TEST_F(CHOP_SpringTest, StateLoadsPositions)
{
    std::istringstream text("a 1.5 -2\n");
    CHOP_SpringState s("x", 0, 0);
    ASSERT_EQ(s.load(text, 0, 1), 1);
    EXPECT_EQ(s.getName(), "a");
    EXPECT_FLOAT_EQ(s.myPosition, 1.5f);
    EXPECT_FLOAT_EQ(s.myPrevious, -2.0f);
    std::istringstream shortText("a 1.5\n");
    EXPECT_EQ(CHOP_SpringState("x", 0, 0).load(shortText, 0, 1), 0);
    testing::internal::CaptureStderr();
    std::istringstream again("a 1 2\n");
    EXPECT_EQ(CHOP_SpringState("x", 0, 0).load(again, 0, 4), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CHOP_Spring: Unknown version 4\n");
}

// The whole-clip cook polls once at its 65536th sample, inside a channel
// that runs past it, and after every channel: a long channel can be
// stopped part way instead of only at its end.
TEST_F(CHOP_SpringTest, PollsPartWayThroughALongChannel)
{
    static constexpr int theLength = 100000;
    static CHOP_Node *watched = nullptr;
    static std::vector<float> lastAtPoll;
    source("in", {"a"}, {Samples(theLength, 1.0f)}, 60);
    run("opwire in -0 sg");
    watched = dynamic_cast<CHOP_Node *>(node("sg"));
    ASSERT_NE(watched, nullptr);
    lastAtPoll.clear();
    UT_Interrupt own;
    own.setEnabled(1, 0);
    // At each poll of the operation: the channel's last output sample (a
    // constant 1 stays 1 once computed).
    own.setCallback([](UT_Interrupt *me, int code, const char *) {
        const char *active = me->getActiveLabel();
        if (code != UT_INTERRUPT_POLL || !active || std::strcmp(active, "Calculating Spring") != 0)
            return;
        const CL_Clip *clip = watched->getClip();
        const CL_Track *t = clip ? clip->getTrack(0) : nullptr;
        lastAtPoll.push_back(t && t->getLength() == theLength ? t->getData()[theLength - 1]
                                                              : NAN);
    });
    OP_Context request(0);
    request.interrupt = &own;
    const CL_Clip *out = watched->getCookedClip(&request);
    own.setCallback(nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_FLOAT_EQ(samples(out, "a").back(), 1.0f);
    // The opening poll, the poll at sample 65536, the poll after the
    // channel: the middle one comes before the last sample is computed.
    ASSERT_EQ(lastAtPoll.size(), 3u);
    EXPECT_NE(lastAtPoll[1], 1.0f);
    EXPECT_FLOAT_EQ(lastAtPoll[2], 1.0f);
}

// The whole-clip cook polls after every channel, the copies of channels
// outside the scope included, and an interrupt at such a poll ends the
// cook there: the channels not reached are copies of their input, not
// springs. Three channels of a unit step (initial conditions 0, so the
// spring's output leaves the input: 0, 0.0278, ... by the one-step
// recurrence y = g in + (2 - dt d/m - dt^2 k/m) y1 + (dt d/m - 1) y2).
TEST_F(CHOP_SpringTest, PollsAfterEveryChannelCopiedOrComputed)
{
    static CHOP_Node *watched = nullptr;
    static int polls = 0, stopAt = 0;
    Samples step(50, 1.0f);
    step[0] = 0;
    source("in", {"a", "b", "c"}, {step, step, step}, 60);
    run("opwire in -0 sg\nopparm sg condfromchan 0");
    watched = dynamic_cast<CHOP_Node *>(node("sg"));
    ASSERT_NE(watched, nullptr);
    // Hand-worked first samples of the spring at the defaults (k 100, m 1,
    // d 1, 60 a second): y0 = 0, y1 = 100/3600 (the step reaches 1).
    const float y1 = 100.0f / 3600.0f;
    struct Case {
        const char *scope;
        int stopAt;  // the poll that interrupts (0: none)
        int polls;   // polls of the operation seen
        bool sprung[3];
    } cases[] = {
        // The opening poll and one after each of the three channels.
        {"b", 0, 4, {false, true, false}},
        {"a b c", 0, 4, {true, true, true}},
        // Stopped after the copied "a": "b" and "c" are copies.
        {"b c", 2, 2, {false, false, false}},
        // Stopped after the sprung "b": "c" is a copy.
        {"b c", 3, 3, {false, true, false}},
    };
    int damping = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.scope << " stop at " << c.stopAt);
        // A new damping for every case, so that each cooks afresh; the
        // first two samples do not depend on it.
        run(std::string("opparm sg scope '") + c.scope + "' dampingk " +
            std::to_string(damping++));
        polls = 0;
        stopAt = c.stopAt;
        UT_Interrupt own;
        own.setEnabled(1, 0);
        own.setCallback([](UT_Interrupt *me, int code, const char *) {
            const char *active = me->getActiveLabel();
            if (code != UT_INTERRUPT_POLL || !active ||
                std::strcmp(active, "Calculating Spring") != 0)
                return;
            if (++polls == stopAt)
                me->interrupt(0);
        });
        OP_Context request(0);
        request.interrupt = &own;
        watched->getCookedClip(&request);
        own.setCallback(nullptr);
        EXPECT_EQ(polls, c.polls);
        const CL_Clip *out = watched->getClip();
        ASSERT_NE(out, nullptr);
        for (int t = 0; t < 3; t++) {
            SCOPED_TRACE(t);
            const Samples v = samples(out, t);
            ASSERT_EQ(v.size(), 50u);
            EXPECT_FLOAT_EQ(v[0], 0.0f);
            EXPECT_NEAR(v[1], c.sprung[t] ? y1 : 1.0f, 1e-6);
        }
    }
}

} // namespace
