// The Wave operator: defaults, shapes over a grid of periods, phases and
// biases against closed forms in numpy (tests/chop/wave_ref.py), decay,
// and per-sample expressions.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "op/OP_NodeFlags.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Interrupt.h"

namespace {

class CHOP_WaveTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        auto *net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        wave = dynamic_cast<CHOP_Node *>(net->createNode("wave", "wave1"));
        ASSERT_NE(wave, nullptr);
    }
    CL_Clip *cook()
    {
        OP_Context ctx(0);
        return wave->getCookedClip(&ctx);
    }
    void run(const char *line)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(line, 0, &out, &err, 1);
        EXPECT_EQ(err.str(), "") << line;
    }
    CHOP_Node *wave = nullptr;
};

TEST_F(CHOP_WaveTest, LayoutAndEnforcedRanges)
{
    const char *extend = "hold;slope;cycle;mirror;default";
    kvtest::expectChopLayout("wave", {9, 7},
        {{"wavetype", PRM_WORD_MENU, 1, "1", "const;sin;normal;tri;ramp;square;pulse;expr"},
         {"period", PRM_WORD_FLOAT, 1, "1", ""},
         {"phase", PRM_WORD_FLOAT, 1, "0", ""},
         {"bias", PRM_WORD_FLOAT, 1, "0", ""},
         {"offset", PRM_WORD_FLOAT, 1, "0", ""},
         {"amp", PRM_WORD_FLOAT, 1, "1", ""},
         {"decay", PRM_WORD_FLOAT, 1, "0", ""},
         {"ramp", PRM_WORD_FLOAT, 1, "0", ""},
         {"exprs", PRM_WORD_FLOAT, 1, "0", ""},
         {"channelname", PRM_WORD_STRING, 1, "chan1", ""},
         {"start", PRM_WORD_FLOAT, 1, "0", ""},
         {"end", PRM_WORD_FLOAT, 1, "10", ""},
         {"rate", PRM_WORD_FLOAT, 1, "60", ""},
         {"left", PRM_WORD_MENU, 1, "2", extend},
         {"right", PRM_WORD_MENU, 1, "2", extend},
         {"defval", PRM_WORD_FLOAT, 1, "0", ""}});
    // Hard ends clamp the value; soft ends only limit the slider.
    struct Case {
        const char *token;
        float set, want;
    } cases[] = {
        {"period", 0, 0.0001f}, {"period", 50, 50}, {"bias", 2, 1},  {"bias", -2, -1},
        {"decay", 3, 1},        {"decay", -1, -1},  {"rate", -5, 0}, {"rate", 500, 500},
        {"phase", 4, 4},        {"amp", -3, -3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.token) + " " + std::to_string(c.set));
        run(("opparm /ch/ch1/wave1 " + std::string(c.token) + " " + std::to_string(c.set))
                .c_str());
        EXPECT_FLOAT_EQ(wave->evalFloat(c.token, 0, 0.0f), c.want);
    }
}

TEST_F(CHOP_WaveTest, DefaultsGiveTenSecondsOfSine)
{
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 1);
    const CL_Track *t = clip->getTrack(0);
    EXPECT_STREQ(t->getName(), "chan1");
    EXPECT_EQ(clip->getTrackLength(), 600);
    EXPECT_FLOAT_EQ(clip->getStart(), 0);
    EXPECT_FLOAT_EQ(clip->getRate(), 60);
    EXPECT_EQ(t->getLeftExtend(), CL_EXTEND_CYCLE);
    EXPECT_EQ(t->getRightExtend(), CL_EXTEND_CYCLE);
    EXPECT_NEAR((*t)(15), 1.0, 1e-6);
    EXPECT_NEAR((*t)(45), -1.0, 1e-6);

    // Start above End gives the same clip as the two swapped: 600 samples
    // from 0, the same values. The values are swapped before they become
    // sample indices: swapping the indices instead (End's one-sample
    // offset then lands on the earlier end) would give 602 samples from
    // -1, a different clip from the swapped one.
    std::vector<float> swappedFirst;
    for (int i = 0; i < 600; i++)
        swappedFirst.push_back((*clip->getTrack(0))(i));
    wave->setFloat("start", 10, 0, 0);
    wave->setFloat("end", 0, 0, 0);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getTrackLength(), 600);
    EXPECT_FLOAT_EQ(clip->getStart(), 0);
    for (int i = 0; i < 600; i += 37)
        EXPECT_FLOAT_EQ((*clip->getTrack(0))(i), swappedFirst[i]) << i;
}

TEST_F(CHOP_WaveTest, ShapesMatchClosedForms)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    std::ofstream out(dir.file("waves.txt"));
    const int types[] = {0, 1, 2, 3, 4, 5, 6};
    const float periods[] = {1.0f, 0.5f, 0.37f};
    const float phases[] = {0.0f, 0.25f, -0.3f, 1.5f, 1.0f};
    const float biases[] = {0.0f, 0.4f};
    for (int type : types)
        for (float period : periods)
            for (float phase : phases)
                for (float bias : biases) {
                    wave->setInt("wavetype", type, 0, 0);
                    wave->setFloat("period", period, 0, 0);
                    wave->setFloat("phase", phase, 0, 0);
                    wave->setFloat("bias", bias, 0, 0);
                    const float decay = type == 1 ? 0.3f : 0.0f;
                    const float amp = 1.5f, offset = 0.25f;
                    const float ramp = type == 6 ? 0.5f : 0.0f;
                    wave->setFloat("decay", decay, 0, 0);
                    wave->setFloat("amp", amp, 0, 0);
                    wave->setFloat("offset", offset, 0, 0);
                    wave->setFloat("ramp", ramp, 0, 0);
                    wave->setFloat("end", 2, 0, 0);
                    CL_Clip *clip = cook();
                    ASSERT_NE(clip, nullptr);
                    const CL_Track *t = clip->getTrack(0);
                    out << type << " 60 " << period << " " << phase << " "
                        << bias << " " << decay << " " << amp << " " << offset
                        << " " << ramp << " " << t->getLength();
                    out.precision(9);
                    for (int i = 0; i < t->getLength(); i++)
                        out << " " << (*t)(i);
                    out << "\n";
                }
    out.close();
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/chop/wave_ref.py' '" +
                                 dir.file("waves.txt") + "'"),
              0);
}

// Before any cook, $P is the default period of one second in samples at
// the default 60 samples per second.
TEST_F(CHOP_WaveTest, PeriodVariableBeforeTheFirstCook)
{
    run("chadd /ch/ch1/wave1 exprs");
    run("chkey -t 0 -F '$P' /ch/ch1/wave1/exprs");
    EXPECT_FLOAT_EQ(wave->evalFloat("exprs", 0, 0.0f), 60.0f);
}

TEST_F(CHOP_WaveTest, SquarePulseDecayAndPerSampleExpressions)
{
    struct Case {
        const char *label;
        int type;
        float bias;
        int index;
        float value;
    } cases[] = {
        {"square first half", 5, 0, 10, 1},
        {"square second half", 5, 0, 40, -1},
        {"square bias 1", 5, 1, 59, 1},
        {"pulse first sample", 6, 0, 60, 1},
        {"pulse later", 6, 0, 61, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        wave->setInt("wavetype", k.type, 0, 0);
        wave->setFloat("bias", k.bias, 0, 0);
        CL_Clip *clip = cook();
        ASSERT_NE(clip, nullptr);
        EXPECT_FLOAT_EQ((*clip->getTrack(0))(k.index), k.value);
    }
    // Decay rate 1 gives 0.00001 per second, not 0.
    wave->setInt("wavetype", 0, 0, 0);
    wave->setFloat("decay", 1, 0, 0);
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_NEAR((*clip->getTrack(0))(60), 1e-5, 1e-9);

    // $C makes channels 0, 1 and 2 times the wave; $I is read per sample.
    wave->setFloat("decay", 0, 0, 0);
    wave->setString(UT_String("chan[1-3]"), "channelname", 0, 0);
    run("chadd /ch/ch1/wave1 amp");
    run("chkey -t 0 -F '$C' /ch/ch1/wave1/amp");
    clip = cook();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 3);
    EXPECT_FLOAT_EQ((*clip->getTrack(2))(5), 2.0f);
    run("chkey -t 0 -F '$I' /ch/ch1/wave1/amp");
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(7), 7.0f);
}

// In frames the range, the period, the decay and the ramp are per frame:
// at 30 frames a second and 60 samples a second a frame is two samples.
TEST_F(CHOP_WaveTest, FramesScaleThePeriodDecayAndRampPerFrame)
{
    run("fps 30");
    run("opparm /ch/ch1/wave1 units frames start 1 end 3 wavetype pulse period 2 "
        "decay 0.5 ramp 1");
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    // Frame 1 is sample 0 and frame 3 sample 4.
    EXPECT_FLOAT_EQ(clip->getStart(), 0);
    ASSERT_EQ(clip->getTrackLength(), 5);
    // A period of two frames is four samples: the pulse is 1 at samples 0
    // and 4. Sample i is pulse x 0.5^(i / 2) + i / 2.
    const float want[] = {1, 0.5f, 1, 1.5f, 0.25f + 2};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR((*clip->getTrack(0))(i), want[i], 1e-5);
    }
}

// The Expression type runs its expression per sample with the cycle
// position $L (0 .. P - 1 for a whole period P) and the completed cycles
// $N; $C and $NC name the channel and the channel count.
TEST_F(CHOP_WaveTest, ExpressionWaveSeesTheCyclePosition)
{
    run("opparm /ch/ch1/wave1 wavetype expr period 0.1 end 0.5 channelname 'a b'");
    run("chadd /ch/ch1/wave1 exprs");
    run("chkey -t 0 -F '$L + 10 * $N + 100 * $C + 1000 * $NC + 0 * $I' /ch/ch1/wave1/exprs");
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 2);
    ASSERT_EQ(clip->getTrackLength(), 30);
    for (int c = 0; c < 2; c++)
        for (int i = 0; i < 30; i++) {
            SCOPED_TRACE(std::to_string(c) + " " + std::to_string(i));
            EXPECT_FLOAT_EQ((*clip->getTrack(c))(i), float(i % 6 + 10 * (i / 6) + 100 * c + 2000));
        }
}

// A Period or Bias that reads $I or $N is read again for every sample of
// the generator, with the cycle position advanced by the period of that
// sample. Samples 0 .. 29 at 60 a second (phase 0) from a Python
// transcription of the generator's steps (per-sample P and d, rule A).
TEST_F(CHOP_WaveTest, PerSamplePeriodAndBiasReshapeTheWave)
{
    struct Case {
        const char *name;
        const char *type;
        const char *period, *bias; // expressions, or null
        std::vector<float> want;
    } cases[] = {
        {"sine, period grows", "sin", "0.1 + 0.001 * $I", nullptr,
         {0.000000f, 0.860795f, 0.885823f, 0.091375f, -0.774605f, -0.962624f, -0.348202f,
          0.586201f, 0.999812f, 0.568977f, -0.318057f, -0.944438f, -0.846724f, -0.129378f,
          0.710347f, 0.992453f, 0.530940f, -0.308166f, -0.921312f, -0.902869f, -0.292372f,
          0.540641f, 0.989372f, 0.768774f, 0.050649f, -0.690630f, -0.999965f, -0.711466f,
          0.032719f, 0.747475f}},
        {"ramp, period grows", "ramp", "0.1 + 0.001 * $I", nullptr,
         {0.000000f, 0.197628f, 0.390625f, 0.579151f, 0.763359f, 0.943396f, 1.119403f,
          0.118081f, 0.299270f, 0.476534f, 0.650000f, 0.819788f, 0.986014f, 1.148789f,
          0.147260f, 0.315254f, 0.479866f, 0.641196f, 0.799342f, 0.954397f, 1.106452f,
          0.105431f, 0.262658f, 0.416928f, 0.568323f, 0.716923f, 0.862805f, 1.006042f,
          0.005988f, 0.154303f}},
        {"gaussian, period grows", "normal", "0.1 + 0.001 * $I", nullptr,
         {0.000000f, 0.124226f, 0.589417f, 0.988456f, 0.630944f, 0.152460f, 0.005861f,
          0.077555f, 0.437181f, 0.932468f, 0.835731f, 0.320545f, 0.046854f, 0.013598f,
          0.174396f, 0.620648f, 0.984954f, 0.730482f, 0.254665f, 0.035600f, 0.016143f,
          0.169223f, 0.580579f, 0.968137f, 0.820032f, 0.356541f, 0.074982f, 0.000280f,
          0.076976f, 0.352191f}},
        {"square, duty per cycle", "square", nullptr, "if($N % 2, 0.5, -0.5)",
         {1, 1, -1, -1, -1, -1, 1, 1, 1, 1, 1, -1, 1, 1, -1,
          -1, -1, -1, 1, 1, 1, 1, 1, -1, 1, 1, -1, -1, -1, -1}},
        {"triangle, duty per cycle", "tri", nullptr, "if($N % 2, 0.5, -0.5)",
         {1.000000f, 0.555556f, 0.111111f, -0.333333f, -0.777778f, -0.777778f, -0.333333f,
          0.111111f, 0.555556f, 1.000000f, -0.333333f, -0.333333f, 1.000000f, 0.555556f,
          0.111111f, -0.333333f, -0.777778f, -0.777778f, -0.333333f, 0.111111f, 0.555556f,
          1.000000f, -0.333333f, -0.333333f, 1.000000f, 0.555556f, 0.111111f, -0.333333f,
          -0.777778f, -0.777778f}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        run((std::string("opparm /ch/ch1/wave1 wavetype ") + k.type +
             " period 0.1 bias 0 end 0.5")
                .c_str());
        for (const char *token : {"period", "bias"}) {
            const char *expr = std::string(token) == "period" ? k.period : k.bias;
            run((std::string("chrm /ch/ch1/wave1/") + token).c_str());
            if (!expr)
                continue;
            run((std::string("chadd /ch/ch1/wave1 ") + token).c_str());
            run((std::string("chkey -t 0 -F '") + expr + "' /ch/ch1/wave1/" + token).c_str());
        }
        CL_Clip *clip = cook();
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getTrackLength(), int(k.want.size()));
        for (int i = 0; i < int(k.want.size()); i++)
            EXPECT_NEAR((*clip->getTrack(0))(i), k.want[size_t(i)], 2e-5) << i;
    }
}

// The channels are made under the operation "Generating Waveform(s)" of
// the request's interrupt: the generator polls it every 65536th sample of
// a channel and the shaping every 65536th sample of the cook (the first
// of each included), and a raised interrupt stops the cook there.
int theWavePolls = -1;
bool theWaveRaise = false;
TEST_F(CHOP_WaveTest, GeneratingPollsTheRequestsInterrupt)
{
    const char *label = "Generating Waveform(s)";
    auto callback = [](UT_Interrupt *me, int code, const char *text) {
        if (code == UT_INTERRUPT_PUSH && text && std::string(text) == "Generating Waveform(s)")
            theWavePolls = 0;
        else if (code == UT_INTERRUPT_POLL && theWavePolls >= 0 && me->getActiveLabel() &&
                 std::string(me->getActiveLabel()) == "Generating Waveform(s)") {
            // The first poll is the operation's own as it opens.
            if (++theWavePolls == 2 && theWaveRaise)
                me->interrupt(0);
        }
    };
    struct Case {
        const char *what;
        const char *names;
        int samples;
        const char *amp; // an expression for Amplitude, or null
        int polls;       // after the opening one
    } cases[] = {
        // 200000 samples: the generator at 0, 65536, 131072 and 196608,
        // the shaping at the same samples.
        {"one channel", "chan1", 200000, nullptr, 4 + 4},
        // Three channels of 30000: the generator once per channel, the
        // shaping at samples 0 and 65536 of the cook (channel 3's 5536th).
        {"three channels", "chan[1-3]", 30000, nullptr, 3 + 2},
        // Per-sample amplitude: the same count on the per-sample path.
        {"per-sample amplitude", "chan[1-2]", 70000, "$I * 0 + 1", 2 * 2 + 3},
    };
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(callback);
    run("opparm /ch/ch1/wave1 units 1 start 0");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        run(("opparm /ch/ch1/wave1 channelname '" + std::string(k.names) + "' end " +
             std::to_string(k.samples - 1))
                .c_str());
        if (k.amp) {
            run("chadd /ch/ch1/wave1 amp");
            run(("chkey -t 0 -F '" + std::string(k.amp) + "' /ch/ch1/wave1/amp").c_str());
        }
        theWavePolls = -1;
        theWaveRaise = false;
        OP_Context request(0.0f);
        request.interrupt = &own;
        CL_Clip *clip = wave->getCookedClip(&request);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->getTrackLength(), k.samples);
        EXPECT_EQ(theWavePolls - 1, k.polls) << label;
    }
    // Raised at the generator's first poll: the first channel is made and
    // the cook stops before the second; the node is marked interrupted.
    run("opparm /ch/ch1/wave1 offset 0.5");
    theWavePolls = -1;
    theWaveRaise = true;
    OP_Context request(0.0f);
    request.interrupt = &own;
    wave->getCookedClip(&request);
    own.setCallback(nullptr);
    EXPECT_TRUE(wave->flags().word & OP_FLAG_INTERRUPTED);
    EXPECT_EQ(wave->getClip()->getNumTracks(), 1);
    EXPECT_EQ(own.getDepth(), 0);
}

} // namespace
