// The Noise operator: defaults, white noise and Brownian motion against a
// Python transcription of the generator (tests/chop/noise_ref.py), the
// lattice path along x against the same path given by an input, the
// constraints, and channel states that carry the noise across slices.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Noise.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_PlayState.h"
#include "op/OP_Director.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"

namespace {

class CHOP_NoiseTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        noise = dynamic_cast<CHOP_Noise *>(net->createNode("noise", "noise1"));
        ASSERT_NE(noise, nullptr);
    }
    CL_Clip *cook(CHOP_Node *node = nullptr, float t = 0)
    {
        OP_Context ctx(t);
        return (node ? node : noise)->getCookedClip(&ctx);
    }
    void run(const char *line)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(line, 0, &out, &err, 1);
        EXPECT_EQ(err.str(), "") << line;
    }
    OP_Network *net = nullptr;
    CHOP_Noise *noise = nullptr;
};

TEST_F(CHOP_NoiseTest, DefaultsGiveOneSparseChannelOverTenSeconds)
{
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 1);
    const CL_Track *t = clip->getTrack(0);
    EXPECT_STREQ(t->getName(), "chan1");
    EXPECT_EQ(clip->getTrackLength(), 600);
    EXPECT_FLOAT_EQ(clip->getStart(), 0);
    EXPECT_FLOAT_EQ(clip->getRate(), 60);
    EXPECT_EQ(t->getLeftExtend(), CL_EXTEND_HOLD);
    EXPECT_EQ(t->getRightExtend(), CL_EXTEND_HOLD);
    EXPECT_TRUE(t->isAnimated());
    for (int i = 0; i < t->getLength(); i++)
        ASSERT_TRUE(std::isfinite((*t)(i))) << i;

    // Start above End: the end's sample (End x rate - 1, here -1) and the
    // start's (600) are swapped, so the clip runs from -1 to 600.
    noise->setFloat("start", 10, 0, 0);
    noise->setFloat("end", 0, 0, 0);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getTrackLength(), 602);
    EXPECT_FLOAT_EQ(clip->getStart(), -1);
}

TEST_F(CHOP_NoiseTest, WhiteAndBrownianMatchTheReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    std::ofstream out(dir.file("noise.txt"));
    out.precision(9);
    noise->setString(UT_String("a b c"), "channelname", 0, 0);
    noise->setFloat("end", 2, 0, 0);
    struct Case {
        int type;
        float seed;
        int numint;
        int normal;
        float amp;
    } cases[] = {
        {4, 1, 0, 1, 1},    {4, 2.5f, 0, 0, 0.5f}, {4, 0, 0, 1, 1},
        {3, 1, 0, 1, 1},    {3, 1, 2, 1, 1},       {3, 7.25f, 1, 0, 2},
        {3, 3, 12, 1, 1.5f}, {3, 0.5f, 3, 0, 1},
    };
    for (const Case &k : cases) {
        noise->setInt("function", k.type, 0, 0);
        noise->setFloat("seed", k.seed, 0, 0);
        noise->setInt("numint", k.numint, 0, 0);
        noise->setInt("normal", k.normal, 0, 0);
        noise->setFloat("amp", k.amp, 0, 0);
        CL_Clip *clip = cook();
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getNumTracks(), 3);
        for (int c = 0; c < 3; c++) {
            const CL_Track *t = clip->getTrack(c);
            out << (k.type == 4 ? "random" : "brownian") << " " << k.seed << " "
                << k.numint << " " << k.normal << " " << k.amp << " " << c << " "
                << t->getLength();
            for (int i = 0; i < t->getLength(); i++)
                out << " " << (*t)(i);
            out << "\n";
        }
        // Each channel has its own sequence (the channel enters the seed).
        EXPECT_NE((*clip->getTrack(0))(5), (*clip->getTrack(1))(5));
    }
    out.close();
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/chop/noise_ref.py' '" +
                                 dir.file("noise.txt") + "'"),
              0);
}

// Many integrations over a long track grow the sums by a factor of the
// length each time: a normalised track still spans exactly [-1, 1] and
// matches a double-precision reference; an unnormalised one stays finite.
TEST_F(CHOP_NoiseTest, LongBrownianStaysFiniteAndNormalised)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    std::ofstream out(dir.file("noise.txt"));
    out.precision(9);
    noise->setInt("function", 3, 0, 0);
    noise->setFloat("rate", 1, 0, 0);
    struct Case {
        float end;
        int samples, numint, normal;
    } cases[] = {{100001, 100001, 255, 1}, {1001, 1001, 255, 1},
                 {100001, 100001, 11, 1}, {1001, 1001, 255, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.samples);
        SCOPED_TRACE(k.numint);
        SCOPED_TRACE(k.normal);
        noise->setFloat("end", k.end, 0, 0);
        noise->setInt("numint", k.numint, 0, 0);
        noise->setInt("normal", k.normal, 0, 0);
        CL_Clip *clip = cook();
        ASSERT_NE(clip, nullptr);
        const CL_Track *t = clip->getTrack(0);
        ASSERT_EQ(t->getLength(), k.samples);
        float lo = 0, hi = 0;
        for (int i = 0; i < t->getLength(); i++) {
            ASSERT_TRUE(std::isfinite((*t)(i))) << i;
            lo = std::min(lo, (*t)(i));
            hi = std::max(hi, (*t)(i));
        }
        if (!k.normal)
            continue;
        EXPECT_NEAR(lo, -1.0f, 1e-6f);
        EXPECT_NEAR(hi, 1.0f, 1e-6f);
        out << "brownian64 1 " << k.numint << " 1 1 0 " << t->getLength();
        for (int i = 0; i < t->getLength(); i++)
            out << " " << (*t)(i);
        out << "\n";
    }
    out.close();
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/chop/noise_ref.py' '" +
                                 dir.file("noise.txt") + "'"),
              0);
}

TEST_F(CHOP_NoiseTest, InputPointsFollowTheSamePathAsThePeriod)
{
    // Without an input the path runs along x at 2 / period units per
    // sample: period 1 s at 60 Hz is 1/30 per sample. An input channel
    // holding i / 30 gives the same points, hence the same noise.
    for (int type : {0, 1, 2, 5}) {
        SCOPED_TRACE(type);
        noise->setInt("function", type, 0, 0);
        noise->setFloat("end", 2, 0, 0);
        std::vector<float> path;
        CL_Clip *clip = cook();
        ASSERT_NE(clip, nullptr);
        const CL_Track *t = clip->getTrack(0);
        path.assign(t->getData(), t->getData() + t->getLength());

        auto *wave = dynamic_cast<CHOP_Node *>(net->createNode("wave", "ramp"));
        ASSERT_NE(wave, nullptr);
        wave->setInt("wavetype", 7, 0, 0);
        wave->setFloat("end", 2, 0, 0);
        run("chadd /ch/ch1/ramp exprs");
        run("chkey -t 0 -F '$I / 30' /ch/ch1/ramp/exprs");
        auto *fed = dynamic_cast<CHOP_Node *>(net->createNode("noise", "fed"));
        ASSERT_NE(fed, nullptr);
        fed->setInput(0, wave);
        fed->setInt("function", type, 0, 0);
        clip = cook(fed);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getTrackLength(), (int)path.size());
        for (size_t i = 0; i < path.size(); i += 7)
            EXPECT_NEAR((*clip->getTrack(0))((int)i), path[i], 1e-5) << i;
        net->destroyNode(fed);
        net->destroyNode(wave);
    }
}

// The transform places the path in noise space: sample i is looked up at
// (i / 30, 0, 0) times the matrix, the translate converted to samples and
// then to noise units (1 s at 60 Hz and period 1 s is 60 x 1/30 = 2), the
// rotate in degrees about the pivot. Transform Order's position is the
// transform order's number as it stands: 0 translates first and then
// scales, 5 scales first. Each no-input node must equal a node fed the
// points worked here by hand, with no transform of its own.
TEST_F(CHOP_NoiseTest, TheTransformPlacesThePathInNoiseSpace)
{
    struct Case {
        const char *what;
        float trans[3], rotate[3], scale[3], pivot[3];
        int xOrd;
        const char *points; // x, y, z of sample $I, channel $C
    } cases[] = {
        {"translate x 1 s", {1, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 0,
         "($C == 0) * ($I / 30 + 2)"},
        {"translate y 0.5 s", {0, 0.5f, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 0,
         "($C == 0) * $I / 30 + ($C == 1)"},
        {"scale x 2", {0, 0, 0}, {0, 0, 0}, {2, 1, 1}, {0, 0, 0}, 0,
         "($C == 0) * $I / 15"},
        {"rotate z 90", {0, 0, 0}, {0, 0, 90}, {1, 1, 1}, {0, 0, 0}, 0,
         "($C == 1) * $I / 30"},
        {"rotate z 90 about (1, 0, 0)", {0, 0, 0}, {0, 0, 90}, {1, 1, 1}, {1, 0, 0}, 0,
         "($C == 0) + ($C == 1) * ($I / 30 - 1)"},
        {"order 0: translate, then scale", {1, 0, 0}, {0, 0, 0}, {2, 1, 1}, {0, 0, 0}, 0,
         "($C == 0) * ($I / 15 + 4)"},
        {"order 5: scale, then translate", {1, 0, 0}, {0, 0, 0}, {2, 1, 1}, {0, 0, 0}, 5,
         "($C == 0) * ($I / 15 + 2)"},
    };
    noise->setFloat("end", 2, 0, 0);
    auto *wave = dynamic_cast<CHOP_Node *>(net->createNode("wave", "points"));
    ASSERT_NE(wave, nullptr);
    wave->setInt("wavetype", 7, 0, 0);
    wave->setFloat("end", 2, 0, 0);
    wave->setString(UT_String("x y z"), "channelname", 0, 0);
    run("chadd /ch/ch1/points exprs");
    auto *fed = dynamic_cast<CHOP_Node *>(net->createNode("noise", "fed"));
    ASSERT_NE(fed, nullptr);
    fed->setInput(0, wave);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int k = 0; k < 3; k++) {
            noise->setFloat("trans", c.trans[k], k, 0);
            noise->setFloat("rotate", c.rotate[k], k, 0);
            noise->setFloat("scale", c.scale[k], k, 0);
            noise->setFloat("pivot", c.pivot[k], k, 0);
        }
        noise->setInt("xOrd", c.xOrd, 0, 0);
        run(("chkey -t 0 -F '" + std::string(c.points) + "' /ch/ch1/points/exprs").c_str());
        CL_Clip *clip = cook();
        ASSERT_NE(clip, nullptr);
        const std::vector<float> got(clip->getTrack(0)->getData(),
                                     clip->getTrack(0)->getData() + clip->getTrackLength());
        CL_Clip *want = cook(fed);
        ASSERT_NE(want, nullptr);
        ASSERT_EQ(want->getNumTracks(), 1);
        ASSERT_EQ(want->getTrackLength(), (int)got.size());
        int differ = 0;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_NEAR(got[i], (*want->getTrack(0))((int)i), 1e-4) << i;
            differ += got[i] != got[0];
        }
        EXPECT_GT(differ, 0); // the path does move through the noise
    }

    // Start joins the translate: a clip from 1 s goes on where the one
    // from 0 s is at sample 60, not from the path's origin.
    for (int k = 0; k < 3; k++) {
        noise->setFloat("trans", 0, k, 0);
        noise->setFloat("rotate", 0, k, 0);
        noise->setFloat("scale", 1, k, 0);
        noise->setFloat("pivot", 0, k, 0);
    }
    noise->setFloat("end", 3, 0, 0);
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    const std::vector<float> whole(clip->getTrack(0)->getData(),
                                   clip->getTrack(0)->getData() + clip->getTrackLength());
    noise->setFloat("start", 1, 0, 0);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    ASSERT_FLOAT_EQ(clip->getStart(), 60);
    ASSERT_EQ(clip->getTrackLength() + 60, (int)whole.size());
    for (int i = 0; i < clip->getTrackLength(); i++)
        EXPECT_NEAR((*clip->getTrack(0))(i), whole[(size_t)i + 60], 1e-4) << i;
}

// Period, Start, End and Translate are positions in the node's units. In
// frames, frame v is sample (v - 1) x rate / fps, so a Period of 1 frame
// is 0 samples and the frequency 10^10, and a Translate of 1 frame is no
// shift. Each frames node must equal the same noise set up in samples.
TEST_F(CHOP_NoiseTest, FramesConvertAsPositions)
{
    const float fps = CHOPgetFrameRate(*noise);
    const float rate = 60;
    struct Case {
        float periodFrames;
    } cases[] = {{1}, {16}, {7.5f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.periodFrames);
        auto *frames = dynamic_cast<CHOP_Node *>(net->createNode("noise", "inframes"));
        auto *samples = dynamic_cast<CHOP_Node *>(net->createNode("noise", "insamples"));
        ASSERT_TRUE(frames && samples);
        frames->setInt("units", CHOP_UNITS_FRAMES, 0, 0);
        frames->setFloat("start", 1, 0, 0);
        frames->setFloat("end", 31, 0, 0);
        frames->setFloat("period", c.periodFrames, 0, 0);
        for (int k = 0; k < 3; k++)
            frames->setFloat("trans", 1, k, 0);
        samples->setInt("units", CHOP_UNITS_SAMPLES, 0, 0);
        samples->setFloat("start", 0, 0, 0);
        samples->setFloat("end", 30 / fps * rate, 0, 0);
        samples->setFloat("period", (c.periodFrames - 1) / fps * rate, 0, 0);
        CL_Clip *a = cook(frames);
        ASSERT_NE(a, nullptr);
        const std::vector<float> got(a->getTrack(0)->getData(),
                                     a->getTrack(0)->getData() + a->getTrackLength());
        CL_Clip *b = cook(samples);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ((int)got.size(), b->getTrackLength());
        ASSERT_GT(got.size(), 10u);
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_EQ(got[i], (*b->getTrack(0))((int)i)) << i;
        net->destroyNode(frames);
        net->destroyNode(samples);
    }
}

// A whole-clip cook keeps nothing of the cooks before it: a node cooked
// through other seeds and kinds first gives what a new node gives.
TEST_F(CHOP_NoiseTest, EarlierCooksLeaveNoTrace)
{
    auto *fresh = dynamic_cast<CHOP_Node *>(net->createNode("noise", "fresh"));
    ASSERT_NE(fresh, nullptr);
    const struct {
        int type;
        float seed;
    } steps[] = {{0, 1}, {1, 4}, {5, 2}, {2, 7}, {0, 3}, {1, 3}, {5, 3}, {2, 3}};
    for (const auto &k : steps) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " seed " << k.seed);
        noise->setInt("function", k.type, 0, 0);
        noise->setFloat("seed", k.seed, 0, 0);
        CL_Clip *clip = cook();
        ASSERT_NE(clip, nullptr);
        const std::vector<float> used(clip->getTrack(0)->getData(),
                                      clip->getTrack(0)->getData() + clip->getTrackLength());
        net->destroyNode(fresh);
        fresh = dynamic_cast<CHOP_Node *>(net->createNode("noise", "fresh"));
        ASSERT_NE(fresh, nullptr);
        fresh->setInt("function", k.type, 0, 0);
        fresh->setFloat("seed", k.seed, 0, 0);
        clip = cook(fresh);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getTrackLength(), (int)used.size());
        for (size_t i = 0; i < used.size(); i += 17)
            EXPECT_EQ((*clip->getTrack(0))((int)i), used[i]) << i;
    }
}

// An input gives white noise nothing to look up: Brownian and Random warn
// (warning 122) and still cook; the lattice types take the input quietly.
TEST_F(CHOP_NoiseTest, InputWarnsForWhiteNoiseOnly)
{
    auto *wave = dynamic_cast<CHOP_Node *>(net->createNode("wave", "w"));
    ASSERT_NE(wave, nullptr);
    auto *fed = dynamic_cast<CHOP_Node *>(net->createNode("noise", "fed"));
    ASSERT_NE(fed, nullptr);
    fed->setInput(0, wave);
    struct Case {
        int type;
        bool warns;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}, {5, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.type);
        fed->setInt("function", k.type, 0, 0);
        ASSERT_NE(cook(fed), nullptr);
        UT_String text;
        fed->getErrorManager().getErrorMessages(text);
        const std::string got = text.buffer() ? text.buffer() : "";
        EXPECT_EQ(got.find("Input noise space indices have no effect on noise type 'Random'.") !=
                      std::string::npos,
                  k.warns)
            << got;
        EXPECT_EQ(fed->getErrorManager().getSeverity(),
                  k.warns ? UT_SEVERITY_WARNING : UT_SEVERITY_NONE);
    }
}

TEST_F(CHOP_NoiseTest, AnAnimatedPeriodPlacesEachSampleByTheFrequencyInEffect)
{
    // Without an input, sample i lies at x = i * f, f being the frequency
    // in effect for it: the period is read again after each sample. A
    // period of 1 + $I seconds at 60 Hz gives sample i (i >= 1) the
    // frequency 2 / (60 i) set after sample i - 1, so every sample past the
    // first lies at x = 1/30; an input channel holding 1/30 gives the same
    // points.
    noise->setFloat("end", 2, 0, 0);
    run("chadd /ch/ch1/noise1 period");
    run("chkey -t 0 -F '1 + $I' /ch/ch1/noise1/period");
    auto *wave = dynamic_cast<CHOP_Node *>(net->createNode("wave", "at"));
    ASSERT_NE(wave, nullptr);
    wave->setInt("wavetype", 0, 0, 0);
    wave->setFloat("amp", 1.0f / 30, 0, 0);
    wave->setFloat("end", 2, 0, 0);
    auto *fed = dynamic_cast<CHOP_Node *>(net->createNode("noise", "fed"));
    ASSERT_NE(fed, nullptr);
    fed->setInput(0, wave);
    for (int type : {0, 1, 5}) {
        SCOPED_TRACE(type);
        noise->setInt("function", type, 0, 0);
        fed->setInt("function", type, 0, 0);
        CL_Clip *clip = cook();
        ASSERT_NE(clip, nullptr);
        const std::vector<float> path(clip->getTrack(0)->getData(),
                                      clip->getTrack(0)->getData() + clip->getTrackLength());
        clip = cook(fed);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getTrackLength(), (int)path.size());
        for (size_t i = 1; i < path.size(); i += 13)
            EXPECT_NEAR(path[i], (*clip->getTrack(0))((int)i), 1e-5) << i;
    }
}

TEST_F(CHOP_NoiseTest, ConstraintsHitTheirValues)
{
    noise->setFloat("constrstart", 3, 0, 0);
    noise->setFloat("constrend", -2, 0, 0);
    noise->setFloat("constrmean", 0.75f, 0, 0);
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    const std::vector<float> plain(clip->getTrack(0)->getData(),
                                   clip->getTrack(0)->getData() + 600);
    struct Case {
        const char *label;
        int constraint;
        int index;
        float value;
    } cases[] = {
        {"start value", 1, 0, 3},
        {"end value", 2, 599, -2},
        {"start of start/end", 4, 0, 3},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        noise->setInt("constraint", k.constraint, 0, 0);
        clip = cook();
        ASSERT_NE(clip, nullptr);
        EXPECT_NEAR((*clip->getTrack(0))(k.index), k.value, 1e-5);
    }
    // Start/End ramps the offset and ends one step b short of the end
    // value, b being the ramp step over the 600 samples.
    const double a = 3 - plain[0];
    const double b = (-2 - plain[599] - a) / 600;
    EXPECT_NEAR((*clip->getTrack(0))(599), -2 - b, 1e-4);
    // Mean Value adds the value itself: it does not measure the mean.
    noise->setInt("constraint", 3, 0, 0);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_NEAR((*clip->getTrack(0))(100), plain[100] + 0.75f, 1e-5);
}

TEST_F(CHOP_NoiseTest, AnimatedAmplitudeCountsSamplesFromTheClipStart)
{
    // The amplitude pass numbers the samples of a whole-clip cook from 0,
    // wherever the clip starts: an amplitude of $I leaves the first sample
    // 0 and scales sample i by i.
    noise->setInt("function", 4, 0, 0);
    noise->setFloat("start", 1, 0, 0);
    noise->setFloat("end", 2, 0, 0);
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    ASSERT_FLOAT_EQ(clip->getStart(), 60);
    const std::vector<float> plain(clip->getTrack(0)->getData(),
                                   clip->getTrack(0)->getData() +
                                       clip->getTrackLength());
    run("chadd /ch/ch1/noise1 amp");
    run("chkey -t 0 -F '$I' /ch/ch1/noise1/amp");
    clip = cook();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getTrackLength(), (int)plain.size());
    for (int i : {0, 1, 7, 59})
        EXPECT_NEAR((*clip->getTrack(0))(i), plain[(size_t)i] * i, 1e-5) << i;
}

TEST_F(CHOP_NoiseTest, BadRatesAndRangesFailClearly)
{
    noise->setFloat("rate", 0, 0, 0);
    EXPECT_EQ(cook(), nullptr);
    UT_String text;
    noise->getErrorManager().getErrorMessages(text);
    EXPECT_NE(std::string(text.buffer() ? text.buffer() : "")
                  .find("Sample rate is zero."),
              std::string::npos);

    struct Case {
        const char *label;
        int type;
        float start, end;
        int numint;
    } cases[] = {
        // Kept on purpose: every value here may come from a synth, so a
        // clip, an index or a loop count that would exhaust memory or
        // time is refused with an error before anything is allocated,
        // where the plain steps would allocate or overflow.
        {"clip beyond the sample budget", 0, 0, 1e9f, 2},
        {"indices beyond an int", 0, 1e12f, 1e12f, 2},
        {"integrations beyond the work budget", 3, 0, 1000, 60000},
    };
    noise->setFloat("rate", 60, 0, 0);
    noise->setString(UT_String("c[1-8]"), "channelname", 0, 0);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        noise->setInt("function", k.type, 0, 0);
        noise->setFloat("start", k.start, 0, 0);
        noise->setFloat("end", k.end, 0, 0);
        noise->setInt("numint", k.numint, 0, 0);
        EXPECT_EQ(cook(), nullptr);
        EXPECT_GE(noise->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
    }
}

// Harmonic Summation sums turbulence(P x spread^h, 0, 0, 1) /
// spread^(h (1 - r)) over h = 0 .. H. The scale of the transform places
// the same points at P x spread^h, so the sum is rebuilt from plain
// Harmonics-0 clips cooked at scales 1 and spread, and Exponent 2 is the
// signed square of the plain clip.
TEST_F(CHOP_NoiseTest, HarmonicSummationAddsScaledHarmonics)
{
    noise->setInt("function", 2, 0, 0);
    noise->setInt("normal", 0, 0, 0);
    noise->setFloat("end", 1, 0, 0);
    auto clipAt = [&](int harmonics, float rough, float spread, float scale, float ex) {
        noise->setInt("harmon", harmonics, 0, 0);
        noise->setFloat("rough", rough, 0, 0);
        noise->setFloat("spread", spread, 0, 0);
        noise->setFloat("exp", ex, 0, 0);
        for (int k = 0; k < 3; k++)
            noise->setFloat("scale", scale, k, 0);
        CL_Clip *clip = cook();
        EXPECT_NE(clip, nullptr);
        if (!clip)
            return std::vector<float>();
        const CL_Track *t = clip->getTrack(0);
        return std::vector<float>(t->getData(), t->getData() + t->getLength());
    };
    const std::vector<float> base = clipAt(0, 0.5f, 2, 1, 1);
    const std::vector<float> wide = clipAt(0, 0.5f, 2, 2, 1);
    const std::vector<float> wider = clipAt(0, 0.5f, 3, 3, 1);
    ASSERT_EQ(base.size(), 60u);
    bool anyNegative = false;
    for (float v : base)
        anyNegative |= v < 0;
    EXPECT_TRUE(anyNegative);
    struct Case {
        const char *label;
        int harmonics;
        float rough, spread, ex;
        // sample i of the expected clip from base[i] and the next octave
        std::function<double(size_t)> expect;
    } cases[] = {
        {"roughness 1 weighs every harmonic alike", 1, 1, 2, 1,
         [&](size_t i) { return base[i] + wide[i]; }},
        {"roughness 0 divides by spread^h", 1, 0, 2, 1,
         [&](size_t i) { return base[i] + wide[i] / 2.0; }},
        {"roughness 0.5 with spread 3", 1, 0.5f, 3, 1,
         [&](size_t i) { return base[i] + wider[i] / std::sqrt(3.0); }},
        {"exponent 2 keeps the sign", 0, 0.5f, 2, 2,
         [&](size_t i) {
             const double v = base[i];
             return v > 0 ? v * v : -(v * v);
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        const std::vector<float> got = clipAt(k.harmonics, k.rough, k.spread, 1, k.ex);
        ASSERT_EQ(got.size(), base.size());
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_NEAR(got[i], k.expect(i), 1e-5) << i;
    }
}

TEST_F(CHOP_NoiseTest, SlicedRandomContinuesAcrossSlices)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 10);
    m->setFramesPerSecond(30);
    noise->setInt("function", 4, 0, 0);
    noise->setFloat("seed", 3.7f, 0, 0);
    noise->setFloat("rate", 30, 0, 0);
    noise->setString(UT_String("x y"), "channelname", 0, 0);
    noise->setInt("timeslice", 1, 0, 0);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    // S and E follow the transport's play range, frames 11 to 41 here,
    // not the whole range of the channels.
    const float rangeStart = UTgetPlayState()->getRangeStart();
    const float rangeEnd = UTgetPlayState()->getRangeEnd();
    UTgetPlayState()->setRange(11, 41);
    std::vector<float> x, y;
    for (int frame = 1; frame <= 6; frame++) {
        const float t = (frame - 1) / 30.0f;
        m->setEvaluateTime(t);
        CL_Clip *clip = cook(noise, t);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getNumTracks(), 2);
        ASSERT_EQ(clip->getTrackLength(), 1);
        x.push_back((*clip->getTrack(0))(0));
        y.push_back((*clip->getTrack(1))(0));
    }
    // Every channel's state starts from the integer seed's hash.
    EXPECT_EQ(x, y);
    EXPECT_FLOAT_EQ(noise->evalVariableValue(202), 10); // (11 - 1) x 30 / 30
    EXPECT_FLOAT_EQ(noise->evalVariableValue(203), 40);
    UTgetPlayState()->setRange(rangeStart, rangeEnd);
    // The channels follow the name list: y keeps its state and goes on, z
    // starts afresh, x goes away.
    noise->setString(UT_String("y z"), "channelname", 0, 0);
    m->setEvaluateTime(6 / 30.0f);
    CL_Clip *clip = cook(noise, 6 / 30.0f);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 2);
    EXPECT_STREQ(clip->getTrack(0)->getName(), "y");
    EXPECT_STREQ(clip->getTrack(1)->getName(), "z");
    EXPECT_FLOAT_EQ((*clip->getTrack(1))(0), x[0]);
    x.push_back((*clip->getTrack(0))(0));
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
    kvtest::ScratchDir dir;
    std::ofstream out(dir.file("sliced.txt"));
    out.precision(9);
    out << "sliced 3.7 0 1 1 0 " << x.size();
    for (float v : x)
        out << " " << v;
    out << "\n";
    out.close();
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/chop/noise_ref.py' '" +
                                 dir.file("sliced.txt") + "'"),
              0);
}

// Time-sliced Brownian noise: each channel's running sums carry on from
// slice to slice, one per integration, and the slices are neither
// mean-corrected nor normalised (Normalize is on here); the amplitude
// scales each slice.
TEST_F(CHOP_NoiseTest, SlicedBrownianIntegratesAcrossSlices)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 10);
    m->setFramesPerSecond(30);
    noise->setInt("function", 3, 0, 0);
    noise->setFloat("seed", 2.2f, 0, 0);
    noise->setInt("numint", 3, 0, 0);
    noise->setFloat("amp", 2, 0, 0);
    noise->setFloat("rate", 30, 0, 0);
    noise->setString(UT_String("a b"), "channelname", 0, 0);
    noise->setInt("timeslice", 1, 0, 0);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    std::vector<float> a, b;
    for (int frame = 1; frame <= 12; frame++) {
        const float t = (frame - 1) / 30.0f;
        m->setEvaluateTime(t);
        CL_Clip *clip = cook(noise, t);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getNumTracks(), 2);
        ASSERT_EQ(clip->getTrackLength(), 1);
        a.push_back((*clip->getTrack(0))(0));
        b.push_back((*clip->getTrack(1))(0));
    }
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
    EXPECT_EQ(a, b);
    kvtest::ScratchDir dir;
    std::ofstream out(dir.file("slicedbrownian.txt"));
    out.precision(9);
    out << "slicedbrownian 2.2 3 1 2 0 " << a.size();
    for (float v : a)
        out << " " << v;
    out << "\n";
    out.close();
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/chop/noise_ref.py' '" +
                                 dir.file("slicedbrownian.txt") + "'"),
              0);
}

TEST_F(CHOP_NoiseTest, StateEntryLoadsAndRefusesOverlongCounts)
{
    // Text slice-state entry: header, one noise state, then the clip.
    auto load = [&](const std::string &body) {
        std::istringstream in(body);
        UTgetErrorManager()->clearErrors();
        noise->getErrorManager().clearErrors();
        return noise->loadEntry(in, 0, "tsnoise", (long long)body.size(), "");
    };
    const std::string header = "1 1 5 4 0 0 1 1 0 0 5 5 0 30 ";
    const std::string clip =
        "{ rate = 30 tracklength = 1 tracks = 1 { name = chan1 data = 0 } }";
    EXPECT_LT(load(header + "chan1 123 2 1 2 3 1 0.5 0.25 " + clip),
              UT_SEVERITY_ERROR);
    auto *state = dynamic_cast<CHOP_NoiseState *>(noise->getState(0));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->seed, 123u);
    EXPECT_EQ(state->accumulators, (std::vector<float>{0.5f, 0.25f}));
    EXPECT_FLOAT_EQ(state->position[2], 3);
    // A count far beyond the entry's bytes fails instead of allocating.
    EXPECT_GE(load(header + "chan1 123 2000000000 1 2 3 1 0.5"),
              UT_SEVERITY_ERROR);
}

} // namespace
