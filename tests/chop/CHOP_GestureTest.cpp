// The Gesture operator on a set beat state: a recording of 30 samples
// repeats, a recording of 1.8 cycles is fitted over 2, Step Output climbs,
// the gesture source is followed only while recording, and saved states
// are bounded, and the seam of the loop is blended towards the mean of
// its ends.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Gesture.h"
#include "input/UT_MidiBeatState.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

using Samples = std::vector<float>;

class CHOP_GestureTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd gesture g; opparm g blend 0");
        UTgetMidiBeatState()->setPhase(0);
        UTgetMidiBeatState()->setBeat(0, 0);
    }
    void TearDown() override
    {
        UTgetMidiBeatState()->setBeat(0, 0);
        ChopOpFixture::TearDown();
    }
    // A gesture rising from 0 to 1 over 30 samples, recorded while the
    // trigger is 1 (the first 30 frames), at 30 samples a second.
    void gesture(int frames)
    {
        Samples g(frames), trig(frames);
        for (int i = 0; i < frames; i++) {
            g[(size_t)i] = i < 30 ? float(i) / 29.0f : 5.0f;
            trig[(size_t)i] = i < 30 ? 1.0f : 0.0f;
        }
        source("in", {"a"}, {g});
        source("rec", {"t"}, {trig});
        run("opwire in -0 g; opwire rec -1 g");
    }
    // Cooks g frame by frame from frame 1, the beat position at each frame
    // given by beatAt; the output sample of each frame.
    template <typename Beat>
    Samples play(int frames, Beat beatAt)
    {
        Samples got;
        CH_Manager *m = OPgetRootManager();
        m->setRange(0, frames / 30.0f + 1);
        m->setFramesPerSecond(30);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        for (int f = 1; f <= frames; f++) {
            const float t = (f - 1) / 30.0f;
            UTgetMidiBeatState()->setBeat(beatAt(f - 1), float(f));
            m->setEvaluateTime(t);
            UTgetPlayState()->setFrame((float)f);
            const CL_Clip *clip = cook("g", t);
            if (!clip || clip->getNumTracks() < 1)
                break;
            const CL_Track *tr = clip->getTrack(0);
            got.push_back((*tr)(tr->getLength() - 1));
        }
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        return got;
    }
};

TEST_F(CHOP_GestureTest, Layout)
{
    kvtest::expectChopLayout("gesture", {8},
        {{"fitmethod", PRM_WORD_TOGGLE, 1, "1", ""},
         {"numbeats", PRM_WORD_INT, 1, "4", ""},
         {"step", PRM_WORD_TOGGLE, 1, "0", ""},
         {"blend", PRM_WORD_FLOAT, 1, "0.3", ""},
         {"interp", PRM_WORD_TOGGLE, 1, "1", ""},
         {"speed", PRM_WORD_FLOAT, 1, "1", ""},
         {"lblend", PRM_WORD_FLOAT, 1, "0.3", ""},
         {"usegain", PRM_WORD_TOGGLE, 1, "0", ""}});
}

TEST_F(CHOP_GestureTest, RecordingRepeats)
{
    gesture(100);
    run("opparm g fitmethod 0");
    const Samples got = play(100, [](int) { return 0.0f; });
    ASSERT_EQ(got.size(), 100u);
    // While recording the output follows the input; then the 30 samples
    // repeat, the counter starting one sample in.
    for (int i = 0; i < 30; i++)
        EXPECT_NEAR(got[(size_t)i], float(i) / 29.0f, 1e-6) << i;
    for (int i = 30; i < 100; i++)
        EXPECT_NEAR(got[(size_t)i], float((i - 30 + 1) % 30) / 29.0f, 1e-6) << i;
    auto *g = dynamic_cast<CHOP_Gesture *>(node("g"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCount(), 30);
    // Playing, a change of the gesture source is not followed; the
    // trigger still is.
    EXPECT_EQ(g->acceptsPropagation(node("in")), 0);
    EXPECT_EQ(g->acceptsPropagation(node("rec")), 1);
}

// The loop's seam is blended over L samples at each end towards the mean m
// of the first and last recorded samples s and e: sample count - 1 - L + k
// moves by -k (e - m) / (L + 1) and sample j by -(L - j) (s - m) / (L + 1),
// the moves adding where the two ramps overlap. Values worked from that
// rule for the 30-sample ramp 0 .. 1 and for a 6-sample one whose ramps
// overlap; playback reads sample (i + 1) mod count at loop sample i.
TEST_F(CHOP_GestureTest, TheSeamIsBlendedTowardsTheMeanOfItsEnds)
{
    const struct {
        int count, blend;
    } cases[] = {{30, 5}, {6, 4}, {2, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        const int frames = c.count + 2 * c.count;
        Samples g((size_t)frames), trig((size_t)frames);
        for (int i = 0; i < frames; i++) {
            g[(size_t)i] = i < c.count ? float(i) / float(c.count - 1) : 5.0f;
            trig[(size_t)i] = i < c.count ? 1.0f : 0.0f;
        }
        source("in", {"a"}, {g});
        source("rec", {"t"}, {trig});
        run("oprm g; opadd gesture g; opwire in -0 g; opwire rec -1 g");
        run("opparm g fitmethod 0 units samples blend " + std::to_string(c.blend));
        const Samples got = play(frames, [](int) { return 0.0f; });
        ASSERT_EQ(got.size(), (size_t)frames);
        // The blended copy, a recording of fewer than 3 samples unblended.
        std::vector<double> want(g.begin(), g.begin() + c.count);
        const int L = std::min(c.blend, c.count / 2);
        if (c.count >= 3 && L > 0) {
            const double s0 = want.front(), e0 = want.back(), m = (s0 + e0) / 2,
                         h = 1.0 / (L + 1);
            for (int k = 0; k <= L; k++)
                want[(size_t)(c.count - 1 - L + k)] -= k * (e0 - m) * h;
            for (int j = 0; j <= L; j++)
                want[(size_t)j] -= (L - j) * (s0 - m) * h;
        }
        for (int i = c.count; i < frames; i++)
            EXPECT_NEAR(got[(size_t)i], want[(size_t)((i - c.count + 1) % c.count)], 1e-5) << i;
    }
}

// Each sample looks up the state of every track by its name: with the
// 8,000 channels the recording budget allows, looking each up from the
// first state took 170 ms a frame. The states come in track order, so each
// is found at once; every track still records and plays back its own
// channel.
TEST_F(CHOP_GestureTest, ManyTracksFindTheirStatesAtOnce)
{
    const int n = 8000;
    std::vector<std::string> names;
    std::vector<Samples> data;
    for (int i = 0; i < n; i++) {
        names.push_back("c" + std::to_string(i));
        data.push_back(Samples(10, float(i)));
    }
    source("in", names, data);
    source("rec", {"t"}, {Samples{1, 1, 0, 0, 0, 0, 0, 0, 0, 0}});
    run("opwire in -0 g; opwire rec -1 g; opparm g fitmethod 0");
    const double started = kvtest::threadSeconds();
    const Samples got = play(5, [](int) { return 0.0f; });
    EXPECT_LT(kvtest::threadSeconds() - started, 0.5 * KV_SLOW_BUILD_FACTOR);
    ASSERT_EQ(got.size(), 5u) << errors("g");
    const CL_Clip *clip = node("g")->getClip();
    ASSERT_EQ(clip->getNumTracks(), n);
    for (int i : {0, 1, 4999, n - 1}) {
        const CL_Track *t = clip->getTrack(i);
        EXPECT_FLOAT_EQ((*t)(t->getLength() - 1), float(i)) << i;
    }
}

// A beat that stands still while recording (no beat source) gives a
// recording that covers no cycle positions. Fitting would divide by that
// length of 0 (0 / 0 at the start of the cycle, a position that is not a
// number), so the fitted playback departs from the rule and repeats the
// samples as Fit off does.
TEST_F(CHOP_GestureTest, AStandingBeatRepeatsTheRecording)
{
    gesture(100);
    const Samples got = play(100, [](int) { return 0.0f; });
    ASSERT_EQ(got.size(), 100u);
    for (int i = 30; i < 100; i++) {
        ASSERT_TRUE(std::isfinite(got[(size_t)i])) << i;
        EXPECT_NEAR(got[(size_t)i], float((i - 30 + 1) % 30) / 29.0f, 1e-6) << i;
    }
}

TEST_F(CHOP_GestureTest, FitsTheNearestWholeCycles)
{
    gesture(150);
    // Four beats a cycle; the 30 recorded samples cover 1.8 cycles
    // (7.2 beats), so playback stretches them over 2 cycles (8 beats).
    auto beat = [](int i) { return float(i) * 7.2f / 30.0f; };
    const Samples got = play(150, beat);
    ASSERT_EQ(got.size(), 150u);
    auto *g = dynamic_cast<CHOP_Gesture *>(node("g"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCycles(), 2.0f);
    // The recording starts at cycle position 0: at beat position b the
    // playback reads sample (b / 8 mod 1) x 2 / 1.8 x 30 (within range).
    for (int i = 31; i < 150; i++) {
        const double x = beat(i) / 8.0;
        const double f = x - std::floor(x);
        double p = f * 2 / (7.2 / 4 * 29.0 / 30.0) * 30;
        p = std::min(std::max(p, 0.0), 29.0);
        EXPECT_NEAR(got[(size_t)i], p / 29.0, 2e-3) << i;
    }
}

// A recording that starts 0.7 of a cycle in (2.8 beats) has a phase of
// -0.3 and covers 1.74 cycles, fitted over 2: the fitted position wraps
// back by one cycle wherever it passes 1. Values from gesture_ref.py, a
// transcription of the slice cook written from the operator's rules.
TEST_F(CHOP_GestureTest, FittingFollowsTheRecordingsPhase)
{
    gesture(150);
    const Samples got = play(150, [](int i) { return 2.8f + float(i) * 7.2f / 30.0f; });
    ASSERT_EQ(got.size(), 150u);
    auto *g = dynamic_cast<CHOP_Gesture *>(node("g"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCycles(), 2.0f);
    const struct {
        int sample;
        double want;
    } cases[] = {{36, 0.095124851}, {45, 0.416171225}, {63, 0.463733650},
                 {72, 0.190249703}, {81, 0.511296076}, {90, 0.237812128},
                 {99, 0.558858502}, {108, 0.285374554}, {126, 0.332936980},
                 {135, 0.059453032}, {144, 0.380499405}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sample);
        EXPECT_NEAR(got[(size_t)c.sample], c.want, 2e-3);
    }
}

TEST_F(CHOP_GestureTest, StepOutputClimbs)
{
    gesture(130);
    run("opparm g fitmethod 0 step 1");
    const Samples got = play(130, [](int) { return 0.0f; });
    ASSERT_EQ(got.size(), 130u);
    // Every loop continues from where the previous ended: the ends of the
    // loops climb by the gesture's rise each time.
    const float rise = 1.0f;
    for (int loop = 1; loop < 4; loop++) {
        const float before = got[(size_t)(29 + 30 * (loop - 1))];
        const float after = got[(size_t)(29 + 30 * loop)];
        EXPECT_NEAR(after - before, rise, 0.1f) << loop;
    }
}

// Step Output with a blended seam, and fitted playback without
// interpolation: values from a transcription of the slice cook written
// from the operator's rules (gesture_step_ref.py: the gesture (i / 29)^2
// recorded over 30 samples; Blend Time 3 samples; for the fitted case the
// ramp of FitsTheNearestWholeCycles with the position rounded). Each loop
// restart and the end of the recording continue from the last output, the
// blended copy replacing the recording in between.
TEST_F(CHOP_GestureTest, StepOutputAndRoundedFittingFollowTheRules)
{
    {
        SCOPED_TRACE("step output, blend 3");
        Samples g(130), trig(130);
        for (int i = 0; i < 130; i++) {
            g[(size_t)i] = i < 30 ? float(i * i) / float(29 * 29) : 5.0f;
            trig[(size_t)i] = i < 30 ? 1.0f : 0.0f;
        }
        source("in", {"a"}, {g});
        source("rec", {"t"}, {trig});
        run("opwire in -0 g; opwire rec -1 g");
        run("opparm g fitmethod 0 step 1 units samples blend 3");
        const Samples got = play(130, [](int) { return 0.0f; });
        ASSERT_EQ(got.size(), 130u);
        const struct {
            int sample;
            double want;
        } cases[] = {{29, 1.0},        {30, 1.0},        {31, 0.8785672},
                     {45, 1.0532105},  {58, 1.3738109},  {59, 1.3738109},
                     {60, 1.25},       {61, 1.1285672},  {89, 1.6238109},
                     {90, 1.5},        {91, 1.3785672},  {119, 1.8738109},
                     {120, 1.75},      {129, 1.6177170}};
        for (const auto &c : cases)
            EXPECT_NEAR(got[(size_t)c.sample], c.want, 1e-5) << c.sample;
    }
    {
        SCOPED_TRACE("fitted, rounded");
        run("oprm g; opadd gesture g; opparm g blend 0 interp 0");
        gesture(150);
        const Samples got = play(150, [](int i) { return float(i) * 7.2f / 30.0f; });
        ASSERT_EQ(got.size(), 150u);
        const struct {
            int sample;
            double want;
        } cases[] = {{31, 1.0},        {37, 0.1379310},  {44, 0.3793103},
                     {50, 0.5862069},  {63, 1.0},        {77, 0.3793103},
                     {90, 0.8275862},  {101, 0.0344828}, {113, 0.4482759},
                     {127, 0.9655172}, {140, 0.2413793}, {149, 0.5517241}};
        for (const auto &c : cases)
            EXPECT_NEAR(got[(size_t)c.sample], c.want, 1e-5) << c.sample;
    }
}

// The gesture source is cooked only while recording: during playback a
// source that changes every frame is not cooked at all, and the output
// keeps the channels it recorded.
TEST_F(CHOP_GestureTest, TheSourceIsCookedOnlyWhileRecording)
{
    Samples trig(80);
    for (int i = 0; i < 80; i++)
        trig[(size_t)i] = i < 30 ? 1.0f : 0.0f;
    source("rec", {"t"}, {trig});
    run("opadd constant src; opparm src name0 a; chadd src value0; "
        "opparm src rate 30; chkey -t 0 -F '$F' src/value0");
    run("opwire src -0 g; opwire rec -1 g; opparm g fitmethod 0");
    const OP_Node *src = node("src");
    ASSERT_NE(src, nullptr);
    // The source's cook count before each frame's cook.
    std::vector<int> cooks;
    const Samples got = play(80, [&](int) {
        cooks.push_back(src->getCookCount());
        return 0.0f;
    });
    ASSERT_EQ(got.size(), 80u);
    for (int i = 31; i < 80; i++)
        EXPECT_EQ(cooks[(size_t)i], cooks[30]) << i;
    // Frames 1 .. 30 recorded the values 1 .. 30; playback repeats them.
    for (int i = 30; i < 80; i++)
        EXPECT_FLOAT_EQ(got[(size_t)i], float((i - 30 + 1) % 30 + 1)) << i;
}

// A binary "btsgest" entry with one state "a" holding a recording of
// count samples (written of them) and slice data of version 3.
std::string gestEntry(int count, int written)
{
    std::ostringstream os;
    auto word = [&](int32_t v) { UTwrite(os, &v, 1); };
    auto real = [&](float v) { UTwrite(os, &v, 1); };
    word((3 << 16) | 1);
    word(1);
    for (int v : {10, 9, 0, 0, 1, 1, 0, 0, 0, 0, 0})
        word(v);
    real(30);
    word(1);
    os << "a";
    real(0.5f);
    real(0);
    word(0);
    word(-1);
    word(count);
    for (int i = 0; i < written; i++)
        real(float(i));
    word(0);
    return os.str();
}

TEST_F(CHOP_GestureTest, SavedStatesAreBounded)
{
    gesture(40);
    auto *n = dynamic_cast<CHOP_TimeSlice *>(node("g"));
    ASSERT_NE(n, nullptr);
    struct Case {
        const char *what;
        int count, written;
        bool loads;
    } cases[] = {
        {"good", 4, 4, true},
        {"past the bytes", 1 << 26, 4, false},
        {"negative", -3, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(gestEntry(c.count, c.written));
        n->getErrorManager().clearErrors();
        const int severity = n->loadSliceState(in, 1);
        auto *state = dynamic_cast<CHOP_GestureState *>(n->findState("a"));
        if (c.loads) {
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->myRecording, (Samples{0, 1, 2, 3}));
            EXPECT_EQ(state->myLast, 0.5f);
        } else {
            EXPECT_GE(severity, UT_SEVERITY_ERROR);
        }
    }
}

} // namespace
