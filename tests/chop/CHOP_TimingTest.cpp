// The Timing operator on a beat state the test runs: ramps, pulses, sines
// and counts per period against a transcription (shifts, random offsets
// from the 32-bit generator), the reset input, Set Period, beat-state
// resets, and its saved entry.
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Timing.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "op/OP_NodeFlags.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Samples = std::vector<float>;

class CHOP_TimingTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd timing tm\nopparm tm rate 30");
        UTgetMidiBeatState()->setPhase(0);
    }
    void TearDown() override
    {
        UTgetMidiBeatState()->setBeat(0, 0);
        ChopOpFixture::TearDown();
    }
    // Plays frames 1 .. frames at 30 a second with the beat at bpm from 0;
    // each channel's samples, one a frame, and the beat of each cook.
    std::vector<Samples> play(int frames, float bpm, Samples *beats = nullptr)
    {
        CH_Manager *m = OPgetRootManager();
        m->setRange(0, frames / 30.0f + 1);
        m->setFramesPerSecond(30);
        UT_MidiBeatState *beat = UTgetMidiBeatState();
        beat->setBeatsPerMinute(bpm);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        std::vector<Samples> got;
        for (int f = 1; f <= frames; f++) {
            const float t = (f - 1) / 30.0f;
            const float b = t * bpm / 60;
            beat->setBeat(b, (float)f);
            if (beats)
                beats->push_back(b);
            m->setEvaluateTime(t);
            UTgetPlayState()->setFrame((float)f);
            const CL_Clip *clip = cook("tm", t);
            if (!clip)
                break;
            EXPECT_EQ(clip->getTrackLength(), 1) << "frame " << f;
            got.resize((size_t)clip->getNumTracks());
            for (int k = 0; k < clip->getNumTracks(); k++)
                got[(size_t)k].push_back((*clip->getTrack(k))(clip->getTrackLength() - 1));
        }
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        return got;
    }
};

// Plays frames 1 .. frames at 30 a second with the sample rate above the
// frame rate, so that each cook's slice holds several samples: every
// channel's samples of every cook, and each cook's beat, slice length and
// first absolute sample.
struct Slices {
    std::vector<Samples> channels;
    Samples beats;
    std::vector<float> lengths, starts;
};

class CHOP_TimingSliceTest : public CHOP_TimingTest {
protected:
    Slices playSlices(int frames, float bpm)
    {
        CH_Manager *m = OPgetRootManager();
        m->setRange(0, frames / 30.0f + 1);
        m->setFramesPerSecond(30);
        UT_MidiBeatState *beat = UTgetMidiBeatState();
        beat->setBeatsPerMinute(bpm);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        Slices got;
        for (int f = 1; f <= frames; f++) {
            const float t = (f - 1) / 30.0f;
            const float b = t * bpm / 60;
            beat->setBeat(b, (float)f);
            m->setEvaluateTime(t);
            UTgetPlayState()->setFrame((float)f);
            const CL_Clip *clip = cook("tm", t);
            if (!clip)
                break;
            got.beats.push_back(b);
            got.lengths.push_back((float)clip->getTrackLength());
            got.starts.push_back(clip->getStart());
            got.channels.resize((size_t)clip->getNumTracks());
            for (int k = 0; k < clip->getNumTracks(); k++)
                for (int i = 0; i < clip->getTrackLength(); i++)
                    got.channels[(size_t)k].push_back((*clip->getTrack(k))(i));
        }
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        return got;
    }
};

// At a sample rate above the frame rate (the default 60 at 30 frames a
// second) a cook's slice holds several samples: the position moves
// linearly over them from the last cook's cycle position toward the
// current one, and a reset on the input zeroes the whole slice it falls in.
TEST_F(CHOP_TimingSliceTest, SeveralSamplesASliceMatchTheTranscription)
{
    Samples gate(400, 0.0f);
    for (int i = 181; i < 190; i++)
        gate[(size_t)i] = 1;
    for (int i = 251; i < 253; i++)
        gate[(size_t)i] = 1;
    source("rs", {"r"}, {gate}, 60);
    struct Case {
        const char *what;
        std::string parms;
        bool wired;
        int shape, channels;
        float rate;
        double rand, seed;
        int zero;
    } cases[] = {
        {"default rate ramps", "shape 0 multiples 3 randoffset 0.5 randseed 0.2", false, 0, 3,
         60, 0.5, 0.2, 0},
        {"pulses at four samples a frame", "shape 1 multiples 2 rate 120 period 1", false, 1, 2,
         120, 0, 0, 0},
        {"reset input", "shape 3 period 1", true, 3, 1, 60, 0, 0, 0},
        {"reset input zeroing", "shape 3 period 1 zeroreset 1", true, 3, 1, 60, 0, 0, 1},
    };
    kvtest::ChopRefCases ref;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run("oprm tm\nopadd timing tm\nopparm tm rate " + std::to_string((int)c.rate) + " " +
            c.parms + (c.wired ? "\nopwire rs -0 tm" : ""));
        Slices s = playSlices(150, 97);
        ASSERT_EQ((int)s.channels.size(), c.channels);
        // Most slices hold rate / 30 samples.
        EXPECT_EQ(s.lengths[5], c.rate / 30);
        Samples all;
        for (const Samples &v : s.channels)
            all.insert(all.end(), v.begin(), v.end());
        const double period = node("tm")->evalFloat("period", 0, 0.0f);
        std::ostringstream f;
        f.precision(17);
        f << "\"period\":" << period << ",\"channels\":" << c.channels << ",\"shape\":"
          << c.shape << ",\"shiftoffset\":0,\"shiftstep\":1,\"randoffset\":" << c.rand
          << ",\"seed\":" << (float)c.seed << ",\"phase\":0,\"beats\":"
          << kvtest::ChopRefCases::list(s.beats)
          << ",\"lengths\":" << kvtest::ChopRefCases::list(s.lengths)
          << ",\"starts\":" << kvtest::ChopRefCases::list(s.starts);
        if (c.wired)
            f << ",\"zeroreset\":" << c.zero << ",\"gate\":" << kvtest::ChopRefCases::list(gate);
        ref.add("timing", c.what, f.str(), all);
    }
    std::string report;
    EXPECT_TRUE(ref.check(dir, "motion_ref.py", &report)) << report;
}

TEST_F(CHOP_TimingTest, Layout)
{
    kvtest::expectChopLayout("timing", {10, 4},
        {{"period", PRM_WORD_FLOAT, 1, "4", ""},
         {"setperiod", PRM_WORD_BUTTON, 1, nullptr, "0.25;0.5;1;2;4;8;16;32"},
         {"shape", PRM_WORD_MENU, 1, "0", "ramp;pulse;sine;count;countramp"},
         {"multiples", PRM_WORD_INT, 1, "1", ""},
         {"shiftoffset", PRM_WORD_FLOAT, 1, "0", ""},
         {"shiftstep", PRM_WORD_FLOAT, 1, "1", ""},
         {"randoffset", PRM_WORD_FLOAT, 1, "0", ""},
         {"randseed", PRM_WORD_FLOAT, 1, "0", ""},
         {"reset", PRM_WORD_BUTTON, 1, nullptr, ""},
         {"zeroreset", PRM_WORD_TOGGLE, 1, "0", ""},
         {"rate", PRM_WORD_FLOAT, 1, "60", ""},
         {"left", PRM_WORD_MENU, 1, "0", nullptr},
         {"right", PRM_WORD_MENU, 1, "0", nullptr},
         {"defval", PRM_WORD_FLOAT, 1, "0", ""}});
}

TEST_F(CHOP_TimingTest, PeriodsAtTheBeat)
{
    // Period 4 at 120 beats a minute: 2 seconds, 60 frames, a period.
    run("opparm tm shape 1");
    std::vector<Samples> v = play(200, 120);
    ASSERT_EQ(v.size(), 1u);
    std::vector<int> pulses;
    for (int i = 0; i < (int)v[0].size(); i++)
        if (v[0][(size_t)i] == 1.0f)
            pulses.push_back(i);
    ASSERT_EQ(pulses.size(), 3u);
    EXPECT_EQ(pulses[1] - pulses[0], 60);
    EXPECT_EQ(pulses[2] - pulses[1], 60);
}

TEST_F(CHOP_TimingTest, ChannelsMatchTheTranscription)
{
    struct Case {
        const char *what;
        std::string parms;
        int shape, channels;
        double offset, step, rand, seed, phase;
    } cases[] = {
        {"ramp", "shape 0 multiples 1", 0, 1, 0, 1, 0, 0, 0},
        {"four ramps a quarter apart", "shape 0 multiples 4 shiftstep 1", 0, 4, 0, 1, 0, 0, 0},
        {"sines shifted", "shape 2 multiples 2 shiftoffset 0.3 shiftstep 0.5", 2, 2, 0.3, 0.5,
         0, 0, 0},
        {"counts with a phase", "shape 3 multiples 1 period 1", 3, 1, 0, 1, 0, 0, 0.25},
        {"random offsets", "shape 4 multiples 3 randoffset 2 randseed 0.37", 4, 3, 0, 1, 2,
         0.37, 0},
        {"seed beyond an int", "shape 0 multiples 2 randoffset 1 randseed 3.75", 0, 2, 0, 1, 1,
         3.75, 0},
    };
    kvtest::ChopRefCases ref;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run("oprm tm\nopadd timing tm\nopparm tm rate 30 " + c.parms);
        UTgetMidiBeatState()->setPhase((float)c.phase);
        Samples beats;
        std::vector<Samples> v = play(150, 97, &beats);
        ASSERT_EQ((int)v.size(), c.channels);
        Samples all;
        for (const Samples &s : v)
            all.insert(all.end(), s.begin(), s.end());
        const double period = node("tm")->evalFloat("period", 0, 0.0f);
        std::ostringstream f;
        f.precision(17);
        f << "\"period\":" << period << ",\"channels\":" << c.channels << ",\"shape\":"
          << c.shape << ",\"shiftoffset\":" << c.offset << ",\"shiftstep\":" << c.step
          << ",\"randoffset\":" << c.rand << ",\"seed\":" << (float)c.seed
          << ",\"phase\":" << (float)c.phase << ",\"beats\":" << kvtest::ChopRefCases::list(beats);
        ref.add("timing", c.what, f.str(), all);
    }
    UTgetMidiBeatState()->setPhase(0);
    std::string report;
    EXPECT_TRUE(ref.check(dir, "motion_ref.py", &report)) << report;
    // One seed, one offset: the generator in 32 bits.
    EXPECT_EQ(CHOPtimingSeed(3.75), 3758096384u); // 8053063680 - 2^32
    EXPECT_EQ(CHOPtimingSeed(-0.5), 3221225472u);
    EXPECT_EQ(CHOPtimingSeed(NAN), 0u);
    EXPECT_EQ(CHOPtimingNextSeed(0xFFFFFFFFu), 0xFFFFFFFFu * 1664525u + 1013904223u);
    EXPECT_FLOAT_EQ(CHOPtimingUniform(0x3F800000u | 0x400000u), 0.5f);
}

// Every channel takes the extend menus, and the default value only when
// either menu is Default Value (4).
TEST_F(CHOP_TimingTest, ChannelsTakeTheExtendsAndTheDefaultWithDefaultValue)
{
    const struct {
        int left, right;
        float want;
    } cases[] = {{1, 4, 2.5f}, {4, 0, 2.5f}, {2, 3, 0.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right);
        run("oprm tm\nopadd timing tm\nopparm tm rate 30 multiples 2 defval 2.5 left " +
            std::to_string(c.left) + " right " + std::to_string(c.right));
        play(3, 120);
        const CL_Clip *clip = cook("tm", 2 / 30.0f);
        ASSERT_NE(clip, nullptr) << errors("tm");
        ASSERT_EQ(clip->getNumTracks(), 2);
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(clip->getTrack(k)->getLeftExtend(), c.left);
            EXPECT_EQ(clip->getTrack(k)->getRightExtend(), c.right);
            EXPECT_EQ(clip->getTrack(k)->getDefault(), c.want);
        }
    }
}

// The channels follow Multiples: chan1 .. chanN, each with a state of its
// own name; those that go away take their states with them.
TEST_F(CHOP_TimingTest, ChannelsFollowMultiples)
{
    auto *tm = dynamic_cast<CHOP_Timing *>(node("tm"));
    ASSERT_NE(tm, nullptr);
    for (int n : {3, 1, 4, 2, 0, 5}) {
        SCOPED_TRACE(n);
        run("opparm tm multiples " + std::to_string(n));
        std::vector<std::string> want;
        for (int i = 1; i <= n; i++)
            want.push_back("chan" + std::to_string(i));
        std::vector<Samples> v = play(2, 120);
        ASSERT_EQ(v.size(), (size_t)n);
        const CL_Clip *clip = cook("tm", 1 / 30.0f);
        ASSERT_NE(clip, nullptr) << errors("tm");
        EXPECT_EQ(names(clip), want);
        std::vector<std::string> states;
        for (int i = 0; tm->getState(i); i++)
            states.push_back(tm->getState(i)->getName());
        EXPECT_EQ(states, want);
    }
}

TEST_F(CHOP_TimingTest, ResetsAndSetPeriod)
{
    Samples gate(200, 0.0f);
    for (int i = 90; i < 95; i++)
        gate[(size_t)i] = 1;
    source("rs", {"r"}, {gate}, 30);
    run("opwire rs -0 tm\nopparm tm shape 3 period 1");
    std::vector<Samples> v = play(120, 120);
    ASSERT_EQ(v.size(), 1u);
    // Sample i counts the beats before it, (i - 1) / 15; the rising edge
    // zeroes its slice and the counts go on.
    EXPECT_EQ(v[0][89], 5.0f);
    EXPECT_EQ(v[0][90], 0.0f);
    EXPECT_EQ(v[0][91], 6.0f);
    // Zero While Reset: every sample above 0 resets, and the output stays
    // 0 until the count next changes (beat 7 at sample 106).
    run("oprm tm\nopadd timing tm\nopparm tm rate 30 shape 3 period 1 zeroreset 1\n"
        "opwire rs -0 tm");
    v = play(120, 120);
    ASSERT_EQ(v.size(), 1u);
    for (int i = 90; i < 106; i++)
        EXPECT_EQ(v[0][(size_t)i], 0.0f) << i;
    EXPECT_EQ(v[0][106], 7.0f);

    // Set Period "1/2 Beat".
    run("opparm -c tm setperiod 0.5");
    EXPECT_FLOAT_EQ(node("tm")->evalFloat("period", 0, 0.0f), 0.5f);

    // A tap on the beat state restarts the counts too.
    auto *tm = dynamic_cast<CHOP_Timing *>(node("tm"));
    ASSERT_NE(tm, nullptr);
    UT_MidiBeatChange tap = UT_MidiBeatChange::goLive();
    tap.live = 0;
    tap.tap = 1;
    UTgetMidiBeatState()->notifyListeners(&tap, nullptr);
    auto *state = dynamic_cast<CHOP_TimingState *>(tm->getState(0));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->myLastCount, -1);

    // The saved entry: version 1 loads, others print their message.
    std::istringstream good("1\n"), bad("5\n");
    testing::internal::CaptureStderr();
    tm->loadEntry(good, 0, "timing", 2, "tm");
    tm->loadEntry(bad, 0, "timing", 2, "tm");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CHOP_Timing: Unknown version 5\n");
}

// A beat-state tap is ignored only while the node's cooks are suppressed,
// which is the hard lock (the lock under which a node does not cook); a
// soft-locked node still cooks, so a tap restarts its counts.
TEST_F(CHOP_TimingTest, TapIgnoredOnlyUnderHardLock)
{
    run("opparm tm shape 3 period 1");
    auto *tm = dynamic_cast<CHOP_Timing *>(node("tm"));
    ASSERT_NE(tm, nullptr);
    const struct {
        const char *name;
        int lock;
        bool restarts;
    } cases[] = {{"unlocked", OP_UNLOCKED, true},
                 {"hard", OP_HARD_LOCK, false},
                 {"soft", OP_SOFT_LOCK, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tm->setLockState(OP_UNLOCKED, 0);
        play(40, 120);
        auto *state = dynamic_cast<CHOP_TimingState *>(tm->getState(0));
        ASSERT_NE(state, nullptr);
        const int before = state->myLastCount;
        ASSERT_GE(before, 0);
        tm->setLockState(c.lock, 0);
        UT_MidiBeatChange tap = UT_MidiBeatChange::goLive();
        tap.live = 0;
        tap.tap = 1;
        UTgetMidiBeatState()->notifyListeners(&tap, nullptr);
        EXPECT_EQ(state->myLastCount, c.restarts ? -1 : before);
    }
    tm->setLockState(OP_UNLOCKED, 0);
}

// The node's entries other than its own go to the channel node's loader:
// a slice-state entry ("tstiming", "btstiming") is not read into the
// timing node, whose counts stay those of its live cooks.
TEST_F(CHOP_TimingTest, SliceStateEntriesAreNotTaken)
{
    auto *tm = dynamic_cast<CHOP_Timing *>(node("tm"));
    ASSERT_NE(tm, nullptr);
    run("opparm tm shape 3 period 1");
    play(40, 120);
    ASSERT_EQ(tm->getNumStates(), 1);
    auto *st = dynamic_cast<CHOP_TimingState *>(tm->getState(0));
    ASSERT_NE(st, nullptr);
    const int count = st->myLastCount;
    ASSERT_GT(count, 0);
    // A header of two name-only state records, in state versions 1 and 2.
    for (const char *body : {"65537 2 3 2 0 0 1 1 0 0 0 0 0 30 a b",
                             "131073 2 3 2 0 0 1 1 0 0 0 0 0 30 a b"}) {
        SCOPED_TRACE(body);
        std::istringstream is(body);
        testing::internal::CaptureStderr();
        const int severity =
            tm->loadEntry(is, 0, "tstiming", (long long)std::strlen(body), "tm");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_LT(severity, UT_SEVERITY_ERROR);
        ASSERT_EQ(tm->getNumStates(), 1);
        EXPECT_EQ(tm->getState(0)->getName(), "chan1");
        EXPECT_EQ(dynamic_cast<CHOP_TimingState *>(tm->getState(0))->myLastCount, count);
    }
}

} // namespace
