// The Oscillator operator in projects built by commands: its parameter
// layout, the built-in tables, sines, pitches, phases, pulses, squares,
// sync, a custom cycle and silence against numpy
// (tests/chop/oscillator_ref.py), sliced cooks against whole ones, and its
// saved channel states.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Oscillator.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

class CHOP_OscillatorTest : public kvtest::ChopOpFixture {
protected:
    // A pitch input of one constant channel lasting secs, read at 30 a
    // second, and an oscillator "o" on it.
    void oscillator(float pitch, float secs, const std::string &parms)
    {
        source("pitch", {"chan1"}, {std::vector<float>((size_t)(secs * 30), pitch)}, 30);
        if (!node("o"))
            run("opadd oscillator o; opwire pitch -0 o");
        run("opparm o " + parms);
    }
    void add(const std::string &kind, const std::string &what, const std::string &fields,
             const std::vector<float> &got)
    {
        cases += "{\"kind\":\"" + kind + "\",\"what\":\"" + what + "\"," + fields +
                 ",\"got\":" + kvtest::ChopRefCases::list(got) + "}\n";
    }
    void TearDown() override
    {
        if (!cases.empty() && kvtest::haveProgram("/usr/bin/python3")) {
            std::string report;
            EXPECT_EQ(reference("oscillator_ref.py", cases, &report), 0) << report;
        }
        kvtest::ChopOpFixture::TearDown();
    }
    std::string cases;
};

TEST_F(CHOP_OscillatorTest, Layout)
{
    const unsigned F = PRM_WORD_FLOAT;
    kvtest::expectChopLayout("oscillator", {8, 1},
        {{"wavetype", PRM_WORD_MENU, 1, "0", "sin;normal;tri;ramp;square;pulse"},
         {"frequency", F, 1, "440", ""},
         {"octave", F, 1, "1", ""},
         {"offset", F, 1, "0", ""},
         {"amp", F, 1, "1", ""},
         {"bias", F, 1, "0", ""},
         {"phase", F, 1, "0", ""},
         {"smooth", PRM_WORD_TOGGLE, 1, "1", ""},
         {"rate", F, 1, "44100", ""}});
}

TEST_F(CHOP_OscillatorTest, BuiltInTables)
{
    std::vector<float> t(CHOP_Oscillator::TABLE_SIZE);
    for (int type = 0; type <= 4; type++)
        for (float bias : {-1.5f, -1.0f, -0.4f, 0.0f, 0.3f, 1.0f}) {
            CHOPfillOscillatorTable(t.data(), type, bias);
            std::ostringstream f;
            f << "\"type\":" << type << ",\"bias\":" << bias;
            add("table", "type " + std::to_string(type) + " bias " + std::to_string(bias),
                f.str(), t);
        }
    // Square with bias 0: +1 for the first half, -1 after, +1 at the end.
    CHOPfillOscillatorTable(t.data(), 4, 0);
    EXPECT_EQ(t[2047], 1.0f);
    EXPECT_EQ(t[2048], -1.0f);
    EXPECT_EQ(t[4094], -1.0f);
    EXPECT_EQ(t[4095], 1.0f);
}

TEST_F(CHOP_OscillatorTest, SinesPitchesAndPhases)
{
    oscillator(0, 1, "rate 44100");
    const CL_Clip *clip = cook("o");
    ASSERT_NE(clip, nullptr) << errors("o");
    EXPECT_EQ(clip->getTrackLength(), 44100);
    EXPECT_FLOAT_EQ(clip->getRate(), 44100);
    add("sine", "440 Hz", "\"freq\":440,\"rate\":44100,\"phase\":0", samples(clip, 0));
    // A phase beyond one cycle starts where its fraction does.
    for (float phase : {0.25f, -0.25f, 1.25f, -1.25f}) {
        run("opparm o phase " + std::to_string(phase));
        const std::vector<float> v = samples(cook("o"), 0);
        EXPECT_NEAR(v[0], -1.0f, 1e-6) << phase;
        add("sine", "phase", "\"freq\":440,\"rate\":44100,\"phase\":" + std::to_string(phase), v);
    }
    // A pitch of one Units per Octave is an octave up.
    oscillator(2.5f, 1, "phase 0 octave 2.5");
    add("peak", "octave", "\"rate\":44100,\"want\":880", samples(cook("o"), 0));
    oscillator(-5, 1, "octave 2.5");
    add("peak", "two octaves down", "\"rate\":44100,\"want\":110", samples(cook("o"), 0));
}

TEST_F(CHOP_OscillatorTest, PulsesSquaresAndSync)
{
    // 441 Hz at 44100: a pulse every 100 samples, the first at sample 0.
    oscillator(0, 1, "wavetype pulse frequency 441 amp 2 offset 0.5");
    std::vector<float> v = samples(cook("o"), 0);
    std::vector<int> at;
    for (size_t i = 0; i < v.size(); i++) {
        ASSERT_TRUE(v[i] == 1.0f || v[i] == 3.0f) << i;
        if (v[i] == 3.0f)
            at.push_back((int)i);
    }
    ASSERT_GE(at.size(), 440u);
    EXPECT_EQ(at[0], 0);
    for (size_t k = 1; k < at.size(); k++)
        EXPECT_NEAR(at[k] - at[k - 1], 100, 1) << k;

    // The first pulse after a Phase start: 40.96 entries a sample, the
    // pulse on the sample after the walk from the start passes 4095
    // (worked by hand). A start below 0 (Phase beyond one cycle) walks
    // from there, so 1.25 meets its pulse a whole cycle after 0.25 does.
    struct PulseCase {
        float phase;
        int first;
    } pulses[] = {{0.25f, 25}, {0.75f, 75}, {1.25f, 125}, {-1.25f, 125}};
    for (const PulseCase &c : pulses) {
        SCOPED_TRACE(c.phase);
        run("opparm o wavetype pulse frequency 441 amp 1 offset 0 phase " +
            std::to_string(c.phase));
        v = samples(cook("o"), 0);
        ASSERT_GT(v.size(), 200u);
        int first = -1;
        for (int i = 0; i < (int)v.size() && first < 0; i++)
            if (v[(size_t)i] == 1.0f)
                first = i;
        EXPECT_EQ(first, c.first);
    }
    run("opparm o phase 0");

    // One table entry per sample: the square's own entries.
    source("pitch", {"chan1"}, {std::vector<float>(30, 0.0f)}, 10);
    run("opparm o wavetype square frequency 10 amp 1 offset 0 rate 40960 bias 0");
    v = samples(cook("o"), 0);
    ASSERT_GE(v.size(), 8192u);
    for (int i = 0; i < 8192; i++)
        ASSERT_EQ(v[(size_t)i], (i % 4096) < 2048 || i % 4096 == 4095 ? 1.0f : -1.0f) << i;

    // A sync rise restarts the cycle at entry 0, not at the Phase start.
    std::vector<float> s(30, 0.0f);
    for (int i = 12; i < 30; i++)
        s[(size_t)i] = 1;
    source("sync", {"s"}, {s}, 30);
    run("opwire sync -1 o; opparm o wavetype sin frequency 10 rate 4096 phase 0.25");
    v = samples(cook("o"), 0);
    // The sync channel, read between its samples, passes 0 just after
    // sample 11.
    const int rise = 11 * 4096 / 30 + 1;
    ASSERT_GT((int)v.size(), rise + 2);
    EXPECT_NEAR(v[0], -1.0f, 1e-6);
    EXPECT_NEAR(v[(size_t)rise], 0.0f, 1e-6);
    EXPECT_NEAR(v[(size_t)rise + 1], std::sin(2 * M_PI * 10 / 4096), 1e-5);
}

TEST_F(CHOP_OscillatorTest, CustomCycleAndSilence)
{
    // A four-sample cycle at 8 a second, played at its own rate: at 80
    // samples a second it steps a tenth of an entry per sample.
    const std::vector<float> cycle = {0, 1, 0.5f, -1};
    source("cycle", {"w"}, {cycle}, 8);
    oscillator(0, 1, "rate 80 wavetype square bias 0.7");
    run("opwire cycle -2 o");
    std::vector<float> v = samples(cook("o"), 0);
    ASSERT_EQ(v.size(), 80u);
    add("custom", "cycle", "\"cycle\":" + kvtest::ChopRefCases::list(cycle) + ",\"step\":0.1", v);
    // A custom cycle of no duration plays silence rather than 1/0.
    source("cycle", {"w"}, {{0.5f}}, 8);
    v = samples(cook("o"), 0);
    for (float x : v)
        ASSERT_EQ(x, 0.0f);
    // So does a Base Frequency of 0 without one.
    run("opwire '' -2 o; opparm o frequency 0 wavetype sin offset 0.5");
    for (float x : samples(cook("o"), 0))
        ASSERT_EQ(x, 0.0f);
}

// A pitch that moves between its samples: read with and without smoothing,
// on a sine, a ramp and pulses, stepped as the generator is described.
TEST_F(CHOP_OscillatorTest, MovingPitchesFollowTheWalk)
{
    std::vector<float> pitch;
    for (int i = 0; i < 30; i++)
        pitch.push_back(std::sin(i * 0.7f) * 1.5f - 0.2f);
    struct Case {
        const char *type;
        int typeIndex, smooth;
    } cases[] = {{"sin", 0, 1}, {"sin", 0, 0}, {"ramp", 3, 1}, {"pulse", 5, 1}, {"pulse", 5, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.smooth ? " smooth" : " stepped"));
        source("pitch", {"chan1"}, {pitch}, 30);
        if (!node("o"))
            run("opadd oscillator o; opwire pitch -0 o");
        run(std::string("opparm o rate 3000 frequency 37 octave 1.3 phase 0 wavetype ") + c.type +
            " smooth " + std::to_string(c.smooth));
        const std::vector<float> v = samples(cook("o"), 0);
        ASSERT_EQ(v.size(), 3000u);
        add("walk", std::string(c.type) + " smooth " + std::to_string(c.smooth),
            "\"pitch\":" + kvtest::ChopRefCases::list(pitch) +
                ",\"inrate\":30,\"rate\":3000,\"freq\":37,\"octave\":1.3,\"type\":" +
                std::to_string(c.typeIndex) + ",\"smooth\":" + std::to_string(c.smooth),
            v);
    }
}

// A pitch input whose samples lie beyond any 64-bit index (a clip file
// may start anywhere a float reaches) is read at no position: the cook
// completes and what it leaves is finite.
TEST_F(CHOP_OscillatorTest, PitchInputsBeyondAnyIndexCook)
{
    for (float start : {1e19f, -1e19f, 3e38f}) {
        SCOPED_TRACE(start);
        source("pitch", {"chan1"}, {{1, 1, 1, 1}}, 30, start);
        if (!node("o"))
            run("opadd oscillator o; opwire pitch -0 o");
        const CL_Clip *clip = cook("o");
        ASSERT_NE(clip, nullptr) << errors("o");
        for (float v : samples(clip, 0))
            EXPECT_TRUE(std::isfinite(v)) << v;
    }
}

TEST_F(CHOP_OscillatorTest, SlicedEqualsWhole)
{
    // 60 samples a second, two per frame, at a constant pitch. (A new
    // channel state starts with a pulse due, as a whole cook does only
    // from Phase 0.)
    for (const char *type : {"sin phase 0.1", "tri phase 0.1", "pulse phase 0"}) {
        SCOPED_TRACE(type);
        oscillator(0.3f, 2, std::string("rate 60 frequency 7 wavetype ") + type);
        const std::vector<float> whole = samples(cook("o"), 0);
        const std::vector<float> sliced = this->sliced("o", 40);
        ASSERT_GE(sliced.size(), 70u);
        for (size_t i = 0; i < 70; i++)
            EXPECT_NEAR(sliced[i], whole[i], 1e-4) << i;
    }
}

// A carried phase more than a cycle below 0 (as a saved state may hold) is
// reduced by the cycle's fmod after the first step, as every step is:
// 1024 entries a sample (750 Hz at 3000) from -6000 with no pulse due give
// -880, 144, ..., 3216, then 4240 on sample 5, so the pulses sound on the
// slice's samples 6 and 10, a cycle being 4 samples (worked by hand); the
// walk left below -4096 would meet the first one four samples later.
TEST_F(CHOP_OscillatorTest, CarriedPhaseBelowACycleWrapsAtTheFirstStep)
{
    oscillator(0, 2, "rate 3000 frequency 750 wavetype pulse phase 0");
    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 3);
    m->setFramesPerSecond(30);
    run("opparm o timeslice 1");
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    m->setEvaluateTime(0);
    UTgetPlayState()->setFrame(1);
    ASSERT_NE(cook("o", 0), nullptr) << errors("o");
    auto *o = dynamic_cast<CHOP_TimeSlice *>(node("o"));
    ASSERT_NE(o, nullptr);
    auto *s = dynamic_cast<CHOP_OscillatorState *>(o->getState(0));
    ASSERT_NE(s, nullptr);
    s->myPhase = -6000;
    s->myPulse = 0;
    const float t = 1 / 30.0f;
    m->setEvaluateTime(t);
    UTgetPlayState()->setFrame(2);
    const CL_Clip *clip = cook("o", t);
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
    ASSERT_NE(clip, nullptr) << errors("o");
    const std::vector<float> v = samples(clip, 0);
    ASSERT_GE(v.size(), 12u);
    std::vector<float> want(12, 0.0f);
    want[6] = want[10] = 1;
    EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 12), want);
    run("opparm o timeslice 0");
}

TEST_F(CHOP_OscillatorTest, SavedChannelStates)
{
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/chop/sound_states.py' '" + dir.path() + "'"),
              0);
    oscillator(0, 1, "rate 60");
    auto *o = dynamic_cast<CHOP_TimeSlice *>(node("o"));
    std::string body;
    ASSERT_TRUE(kvtest::readFile(dir.file("oscil.bts"), body));
    std::istringstream is(body);
    o->loadEntry(is, 1, "btsoscil", (long long)body.size(), "");
    ASSERT_EQ(o->getNumStates(), 1);
    auto *s = dynamic_cast<CHOP_OscillatorState *>(o->getState(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getName(), "a");
    EXPECT_EQ(s->myPhase, 1000.5);
    EXPECT_EQ(s->myLastPitch, 0.25f);
    EXPECT_EQ(s->myPulse, 0);
    ASSERT_TRUE(kvtest::readFile(dir.file("oscil_short.bts"), body));
    std::istringstream cut(body);
    EXPECT_GE(o->loadEntry(cut, 1, "btsoscil", (long long)body.size(), ""), UT_SEVERITY_ERROR);
}

} // namespace
