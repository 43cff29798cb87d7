// The Parametric EQ operator: band and sideband tables and echoes against
// numpy transcriptions (tests/chop/para_ref.py), the echo remainders, an
// Octave Shift of 1.5 run as 1 + 0.5, a third input's channels, slices
// (the per-channel rebuild when an expression reads C, streamed echoes),
// the continuous sideband's chunk position and bounded saved states.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_ParametricEQ.h"
#include "math/UT_FFT.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/chop/CHOP_ToneSupport.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

using Samples = std::vector<float>;

class CHOP_ParametricEQTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd para q");
    }
};

TEST_F(CHOP_ParametricEQTest, Layout)
{
    kvtest::expectChopLayout("para", {7, 5, 3, 8, 3},
        {{"filteron", PRM_WORD_TOGGLE, 1, "1", ""},
         {"center", PRM_WORD_FLOAT, 1, "1000", ""},
         {"bandwidth", PRM_WORD_FLOAT, 1, "1", ""},
         {"filtergain", PRM_WORD_FLOAT, 1, "1", ""},
         {"passgain", PRM_WORD_FLOAT, 1, "0", ""},
         {"shape", PRM_WORD_FLOAT, 1, "0.5", ""},
         {"dropoff", PRM_WORD_FLOAT, 1, "1", ""},
         {"sidefilter", PRM_WORD_MENU, 1, "0", "average;continuous"},
         {"sidetype", PRM_WORD_MENU, 1, "0", "pass;stop"},
         {"sidegain", PRM_WORD_FLOAT, 1, "1", ""},
         {"sidebasegain", PRM_WORD_FLOAT, 1, "0", ""},
         {"sideeffect", PRM_WORD_FLOAT, 1, "1", ""},
         {"pitchon", PRM_WORD_TOGGLE, 1, "0", ""},
         {"pitchshift", PRM_WORD_FLOAT, 1, "0", ""},
         {"pitchchunk", PRM_WORD_FLOAT, 1, "0.025", ""},
         {"echoon", PRM_WORD_TOGGLE, 1, "0", ""},
         {"prenum", PRM_WORD_INT, 1, "0", ""},
         {"predelay", PRM_WORD_FLOAT, 1, "0.1", ""},
         {"predrop", PRM_WORD_FLOAT, 1, "0.5", ""},
         {"postnum", PRM_WORD_INT, 1, "1", ""},
         {"postdelay", PRM_WORD_FLOAT, 1, "0.1", ""},
         {"postdrop", PRM_WORD_FLOAT, 1, "0.5", ""},
         {"remainder", PRM_WORD_MENU, 1, "0", "crop;extend;mix"},
         {"chunk", PRM_WORD_MENU, 1, "5", nullptr},
         {"overlap", PRM_WORD_FLOAT, 1, "0.1", ""},
         {"discard", PRM_WORD_FLOAT, 1, "0.1", ""}});
}

TEST_F(CHOP_ParametricEQTest, TablesMatchTranscriptions)
{
    struct Band {
        float v[6];
        int n;
        float w;
    } bands[] = {
        {{1000, 1, 1, 1, 0.5f, 1}, 2048, 10},   // gains 1: every bin 1
        {{1000, 1, 2, 0, 0, 1}, 2048, 10},      // shape 0: only the band passes
        {{440, 2, 0, 1, 0.5f, 1}, 1024, 21.5f}, // triangle
        {{3000, 0.5f, 1.5f, 0.2f, 1, 1}, 512, 43}, // Gaussian
        {{800, 1.5f, 0, 1, 0.75f, 2}, 256, 40}, {{800, 1.5f, 0, 1, 0.25f, 0}, 256, 40},
        {{90000, 1, 0, 1, 0.5f, 1}, 256, 40},   // band above half the rate
        // No width (and no centre) leaves every bin at the pass gain: the
        // band formulas divide by the half width h = 0 (or take ln 0) and
        // would write NaN gains that turn the whole channel into NaN.
        {{1000, 0, 0, 1, 0.5f, 1}, 256, 40},
        {{0, 1, 0, 1, 0.5f, 1}, 256, 40},
    };
    std::string lines;
    for (const Band &b : bands) {
        Samples t((size_t)b.n, -7);
        CHOPparaFilterTable(b.v, b.n, b.w, t.data());
        std::ostringstream head;
        head << "table";
        for (float x : b.v)
            head << " " << x;
        head << " " << b.n << " " << b.w;
        lines += referenceLine(head.str(), t, {});
    }
    // Shape 0: the band's bins take the filter gain, the rest the pass gain.
    Samples t(2048);
    const float box[6] = {1000, 1, 2, 0, 0, 1};
    CHOPparaFilterTable(box, 2048, 10, t.data());
    EXPECT_EQ(t[100], 2.0f);
    EXPECT_EQ(t[300], 0.0f);
    struct Side {
        int average;
        float gain, base, effect;
        int stop, n, count;
    } sides[] = {
        {1, 1, 0, 1, 0, 256, 1000}, {1, 2, 0.5f, 0, 1, 256, 700},
        {0, 1, 0, 0.5f, 0, 128, 128}, {1, 0.5f, 1, 2, 1, 64, 200},
    };
    for (const Side &s : sides) {
        Samples in((size_t)s.count);
        for (int i = 0; i < s.count; i++)
            in[(size_t)i] = std::sin(0.3f * i) + 0.5f * std::sin(1.7f * i) + 0.1f * (i % 7);
        Samples got((size_t)s.n);
        UT_FFT fft(s.n);
        CHOPsidebandTable(fft, in.data(), s.count, s.n, s.average != 0, s.gain, s.base, s.effect,
                          s.stop != 0, got.data());
        std::ostringstream head;
        head << "side " << s.average << " " << s.gain << " " << s.base << " " << s.effect << " "
             << s.stop << " " << s.n;
        lines += referenceLine(head.str(), in, got);
    }
    std::string report;
    EXPECT_EQ(reference("para_ref.py", lines, &report), 0) << report;
}

TEST_F(CHOP_ParametricEQTest, EchoesEqualConvolution)
{
    Samples in(40);
    for (int i = 0; i < 40; i++)
        in[(size_t)i] = float((i * 7) % 11) - 5;
    source("in", {"a"}, {in}, 30);
    run("opwire in -0 q; opparm q units samples filteron 0 echoon 1");
    struct Case {
        int pre;
        float predelay, predrop;
        int post;
        float postdelay, postdrop;
        int remainder;
    } cases[] = {
        {0, 3, 0.5f, 1, 3, 0.5f, 0},   {0, 3, 0.5f, 3, 4, 0.7f, 1},
        {2, 2.4f, 0.5f, 2, 5.5f, 0.6f, 2}, {1, 6, 0.3f, 0, 2, 0.5f, 1},
        {0, 3, 0.5f, 4, 12, 0.9f, 2},
    };
    std::string lines;
    for (const Case &c : cases) {
        std::ostringstream set, head;
        set << "opparm q prenum " << c.pre << " predelay " << c.predelay << " predrop "
            << c.predrop << " postnum " << c.post << " postdelay " << c.postdelay
            << " postdrop " << c.postdrop << " remainder " << c.remainder;
        run(set.str());
        head << "echo " << c.pre << " " << c.predelay << " " << c.predrop << " " << c.post << " "
             << c.postdelay << " " << c.postdrop << " " << c.remainder;
        lines += referenceLine(head.str(), in, samples(cook("q"), 0));
    }
    std::string report;
    EXPECT_EQ(reference("para_ref.py", lines, &report), 0) << report;
}

// Delays are lengths: in frames they are converted as a distance, not as a
// frame number counted from 1 (which would make a short post echo land
// before its source, a pre echo).
TEST_F(CHOP_ParametricEQTest, EchoDelaysInFramesAreLengths)
{
    const float fps = CHOPgetFrameRate();
    const float rate = 2 * fps;
    Samples in(40);
    for (int i = 0; i < 40; i++)
        in[(size_t)i] = float((i * 5) % 7) - 3;
    source("in", {"a"}, {in}, rate);
    run("opwire in -0 q; opparm q units frames filteron 0 echoon 1 prenum 1 predelay 1.5 "
        "predrop 0.5 postnum 2 postdelay 2 postdrop 0.6 remainder 1");
    std::string report;
    EXPECT_EQ(reference("para_ref.py",
                        referenceLine("echo 1 3 0.5 2 4 0.6 1", in, samples(cook("q"), 0)),
                        &report),
              0)
        << report;
}

TEST_F(CHOP_ParametricEQTest, OctaveShiftRunsInPasses)
{
    const float rate = 22050;
    const Samples in = kvtest::chopTone(22050, rate, 440);
    source("in", {"a"}, {in}, rate);
    run("opwire in -0 q; opparm q filteron 0 pitchon 1");
    std::string lines;
    for (float shift : {1.5f, 1.0f}) {
        run("opparm q pitchshift " + std::to_string(shift));
        std::ostringstream head;
        head << "pitch " << rate << " " << 440 * std::pow(2.0f, shift);
        lines += referenceLine(head.str(), {}, samples(cook("q"), 0));
    }
    std::string report;
    EXPECT_EQ(reference("para_ref.py", lines, &report), 0) << report;
}

TEST_F(CHOP_ParametricEQTest, ThirdInputMovesTheBand)
{
    const float rate = 20480;
    const Samples in = kvtest::chopTone(16384, rate, 500);
    source("in", {"a"}, {in}, rate);
    source("ctl", {"center"}, {{500, 500}}, 1);
    run("opwire in -0 q; opparm q center 3000 filtergain 0 passgain 1 shape 0");
    const float level = kvtest::chopRms(in, 4096, 12288);
    EXPECT_NEAR(kvtest::chopRms(samples(cook("q"), 0), 4096, 12288), level, 0.02f * level);
    run("opwire ctl -2 q");
    EXPECT_LT(kvtest::chopRms(samples(cook("q"), 0), 4096, 12288), 0.02f * level);
}

// A third input's channel is read at each chunk's first sample counted
// from sample 0, wherever input 1 starts. The band lies above half the
// rate, so every table entry is the Pass Gain: chunks of 64 samples without
// overlap or discard, filtered two at a time, scale by the ramp's value
// (sample / 100) at the first sample of their pair.
TEST_F(CHOP_ParametricEQTest, ParameterChannelsAreReadAtTheAbsoluteSample)
{
    Samples ramp(600);
    for (size_t i = 0; i < ramp.size(); i++)
        ramp[i] = float(i) / 100;
    source("ctl", {"passgain"}, {ramp}, 100);
    struct Case {
        float start;        // input 1's first sample
        float first, second; // gain of samples 0..127 and 128..255
    } cases[] = {{0, 0.0f, 1.28f}, {64, 0.64f, 1.92f}, {128, 1.28f, 2.56f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        source("in", {"a"}, {Samples(256, 1.0f)}, 100, c.start);
        run("opwire in -0 q; opwire ctl -2 q; opparm q chunk 0 overlap 0 discard 0");
        const Samples got = samples(cook("q"), 0);
        ASSERT_EQ(got.size(), 256u);
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_NEAR(got[i], i < 128 ? c.first : c.second, 1e-4f) << i;
    }
}

// The pitch callback's I is the grain's sample counted from sample 0, as
// the filter callback's is. With input 1 starting at sample S, a shift of
// "$I >= S" shifts every grain by an octave (the output of a constant
// shift of 1) and "$I < S" none (the output of a shift of 0 asked per
// grain). Read as the offset within the 2000-sample track, I would pass S
// halfway through, and half the grains would take the other shift.
TEST_F(CHOP_ParametricEQTest, PitchCallbackCountsGrainsFromSampleZero)
{
    const float rate = 22050;
    const Samples tone = kvtest::chopTone(2000, rate, 440);
    auto shifted = [&](float start, const char *shift) {
        source("in", {"a"}, {tone}, rate, start);
        run("opwire in -0 q; opparm q filteron 0 pitchon 1 pitchshift 1");
        if (shift)
            expression("q", "pitchshift", shift);
        return samples(cook("q"), 0);
    };
    const Samples octave = shifted(1000, nullptr), still = shifted(1000, "0 * $I");
    ASSERT_EQ(octave.size(), tone.size());
    ASSERT_NE(octave, still);
    struct Case {
        float start;
        const char *shift;
        const Samples &expected;
    } cases[] = {{1000, "$I >= 1000", octave}, {1000, "$I < 1000", still},
                 {1500, "$I >= 1500", octave}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + c.shift);
        const Samples got = shifted(c.start, c.shift);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_NEAR(got[i], c.expected[i], 1e-6f) << i;
    }
}

TEST_F(CHOP_ParametricEQTest, SlicesRebuildPerChannelAndStreamEchoes)
{
    // Reading C gives each channel its own gains: channel 0 a table of 0,
    // channel 1 a table of 1.
    const Samples in = kvtest::chopTone(400, 30, 2);
    source("in", {"a", "b"}, {in, in}, 30);
    run("opwire in -0 q; opparm q chunk 0 shape 0");
    expression("q", "filtergain", "$C");
    expression("q", "passgain", "$C");
    auto got = cookSliced("q", 320);
    ASSERT_GE(got["a"].size(), 300u);
    ASSERT_GE(got["b"].size(), 300u);
    for (int i = 0; i < 300; i++) {
        ASSERT_NEAR(got["a"][(size_t)i], 0.0f, 1e-5) << i;
        ASSERT_NEAR(got["b"][(size_t)i], in[(size_t)i], 1e-4) << i;
    }

    // Post echoes stream across slices exactly as the whole clip crops them.
    run("opadd para r; opwire in -0 r; opparm r units samples filteron 0 echoon 1 postnum 3 "
        "postdelay 7 postdrop 0.6");
    Samples sliced = this->sliced("r", 120);
    ASSERT_GE(sliced.size(), 100u);
    sliced.resize(100);
    std::string report;
    EXPECT_EQ(reference("para_ref.py",
                        referenceLine("echo 0 0 0 3 7 0.6 0", Samples(in.begin(), in.begin() + 100),
                                      sliced),
                        &report),
              0)
        << report;
}

// The continuous sideband reads the side channel's chunk at each chunk's
// sample, as the slice cook does: a side clip starting at sample 0 with a
// tone from sample 256 shapes input 1 (starting at 256) exactly as the
// same tone starting at 256 does. Read at the chunk's offset within
// input 1's track, the first clip would give silence, which filters the
// tone away.
TEST_F(CHOP_ParametricEQTest, ContinuousSidebandReadsTheChunksSample)
{
    const float rate = 6400; // chunks of 64: bins of 100 Hz, the tone on bin 8
    const Samples tone = kvtest::chopTone(256, rate, 800);
    Samples late(256, 0.0f);
    late.insert(late.end(), tone.begin(), tone.end());
    source("in", {"a"}, {tone}, rate, 256);
    source("sameStart", {"s"}, {tone}, rate, 256);
    source("fromZero", {"s"}, {late}, rate, 0);
    run("opwire in -0 q; opparm q filteron 0 sidefilter continuous chunk 0 overlap 0 "
        "discard 0");
    run("opwire sameStart -1 q");
    const Samples want = samples(cook("q"), 0);
    ASSERT_EQ(want.size(), 256u);
    EXPECT_GT(kvtest::chopRms(want, 0, 256), 0.3f);
    run("opwire fromZero -1 q");
    const Samples got = samples(cook("q"), 0);
    ASSERT_EQ(got.size(), 256u);
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_NEAR(got[i], want[i], 1e-4f) << i;
}

} // namespace
