// The Band EQ operator: response tables and tones against a numpy
// transcription (tests/chop/band_ref.py), Box bands that silence their
// bins, Base Shift, a second input's "B20", slices and saved states.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_BandEQ.h"
#include "ch/CH_Manager.h"
#include "input/UT_PlayState.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/chop/CHOP_ToneSupport.h"

namespace {

using Samples = std::vector<float>;

class CHOP_BandEQTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd band e");
    }
    static Samples tone(int count, float rate, float freq)
    {
        return kvtest::chopTone(count, rate, freq);
    }
    static float rms(const Samples &v, size_t a, size_t b) { return kvtest::chopRms(v, a, b); }
    // Plays 300 frames of one sample each at 30 a second with slicing on,
    // running command (when given) before frame 151, and checks that the
    // slices pass the tone in samples 60 to 140 and silence it in 220 to 295.
    void playSlicedPassingThenSilenced(const Samples &in, const char *command)
    {
        CH_Manager *m = OPgetRootManager();
        m->setRange(0, 400 / 30.0f + 1);
        m->setFramesPerSecond(30);
        run("opparm e timeslice 1");
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        Samples got(400, 0.0f);
        for (int f = 1; f <= 300; f++) {
            if (f == 151 && command)
                run(command);
            const float t = (f - 1) / 30.0f;
            m->setEvaluateTime(t);
            UTgetPlayState()->setFrame((float)f);
            const CL_Clip *clip = cook("e", t);
            ASSERT_NE(clip, nullptr);
            for (int k = 0; k < clip->getTrack(0)->getLength(); k++) {
                const int at = (int)std::lround(clip->getStart()) + k;
                if (at >= 0 && at < 400)
                    got[(size_t)at] = (*clip->getTrack(0))(k);
            }
        }
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        run("opparm e timeslice 0");
        const float level = rms(in, 60, 140);
        EXPECT_NEAR(rms(got, 60, 140), level, 0.06f * level);
        EXPECT_LT(rms(got, 220, 295), 0.02f * level);
    }
    static std::string head(const char *kind, float base, int shape, int n, float w,
                            const float *g)
    {
        std::ostringstream os;
        os.precision(9);
        os << kind << " " << base << " " << shape << " " << n << " " << w;
        for (int k = 0; k < CHOP_BAND_COUNT; k++)
            os << " " << g[k];
        return os.str();
    }
};

TEST_F(CHOP_BandEQTest, Layout)
{
    std::vector<kvtest::ChopParmRow> rows = {
        {"base", PRM_WORD_FLOAT, 1, "0", ""},
        {"shape", PRM_WORD_MENU, 1, "0", "gauss;box"}};
    for (const char *band : {"b10", "b20", "b40", "b80", "b160", "b320", "b640", "b1k", "b2k",
                             "b5k", "b10k", "b20k", "b41k", "b82k"})
        rows.push_back({band, PRM_WORD_FLOAT, 1, "1", ""});
    rows.push_back({"chunk", PRM_WORD_MENU, 1, "5", "64;128;256;512;1024;2048;4096;8192;16384"});
    rows.push_back({"overlap", PRM_WORD_FLOAT, 1, "0.1", ""});
    rows.push_back({"discard", PRM_WORD_FLOAT, 1, "0.1", ""});
    kvtest::expectChopLayout("band", {8, 8, 3}, rows);
}

TEST_F(CHOP_BandEQTest, TablesMatchTranscription)
{
    const float w = 44100.0f / 2048;
    struct Case {
        float base;
        int shape, n;
        float w;
        std::vector<float> gains;
    } cases[] = {
        {0, CHOP_BAND_GAUSS, 2048, w, {}},
        {0, CHOP_BAND_BOX, 2048, w, {1, 1, 1, 1, 0}},
        {0, CHOP_BAND_GAUSS, 2048, w, {0, 2, 0.5f, 1, 1.5f, 0, 1, 1, 0.2f, 1, 1.7f, 0, 2, 0}},
        {1, CHOP_BAND_GAUSS, 1024, w * 2, {0.3f, 1, 1, 1, 2}},
        {0.5f, CHOP_BAND_BOX, 512, 50, {2, 0, 1, 0.5f, 1, 1, 3, 0, 1, 1, 2}},
        {0, CHOP_BAND_GAUSS, 64, 700, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
    };
    std::string lines;
    for (Case &c : cases) {
        c.gains.resize(CHOP_BAND_COUNT, 1.0f);
        Samples t((size_t)c.n);
        CHOPbandResponse(c.base, c.shape, c.gains.data(), c.n, c.w, t.data());
        lines += referenceLine(head("table", c.base, c.shape, c.n, c.w, c.gains.data()), t, {});
    }
    // All gains 1 pass; a Box 160 Hz band at 0 silences its bins, from the
    // 80 Hz band's upper bin on.
    Samples t(2048);
    const float ones[CHOP_BAND_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    CHOPbandResponse(0, CHOP_BAND_GAUSS, ones, 2048, w, t.data());
    for (float v : t)
        ASSERT_EQ(v, 1.0f);
    float box[CHOP_BAND_COUNT] = {1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    CHOPbandResponse(0, CHOP_BAND_BOX, box, 2048, w, t.data());
    const int first = (int)std::trunc(1.4142137 * 80 / w + 1.5);
    const int last = (int)std::trunc(1.4142137 * 160 / w + 1.5);
    for (int b = 0; b < 1024; b++)
        EXPECT_EQ(t[(size_t)b], b >= first && b <= last ? 0.0f : 1.0f) << b;
    std::string report;
    EXPECT_EQ(reference("band_ref.py", lines, &report), 0) << report;
}

// Bands whose bins lie past what an int holds (a huge Base Shift, a bin
// width near zero, or both infinite) set nothing: the Gaussian table stays
// at 1, never indexed by a bin cast from a value out of range.
TEST_F(CHOP_BandEQTest, BandsOutOfRangeSetNothing)
{
    struct Case {
        const char *name;
        float base, w;
    } cases[] = {
        {"huge base shift", 1e30f, 20},
        {"bin width near zero", 0, 1e-30f},
        {"both infinite", 3e38f, INFINITY},
    };
    const float twos[CHOP_BAND_COUNT] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Samples t(256, 0.0f);
        CHOPbandResponse(c.base, CHOP_BAND_GAUSS, twos, 256, c.w, t.data());
        for (float v : t)
            ASSERT_EQ(v, 1.0f);
    }
}

TEST_F(CHOP_BandEQTest, TonesAndBaseShift)
{
    // 2048-sample chunks at 20480 samples a second: 10 Hz bins.
    const float rate = 20480;
    struct Case {
        float base;
        int shape;
        int band;
        float gain, freq;
    } cases[] = {
        {0, CHOP_BAND_GAUSS, 5, 2, 320},    {0, CHOP_BAND_GAUSS, 5, 0.5f, 400},
        {0, CHOP_BAND_GAUSS, 7, 0, 1000},   {1, CHOP_BAND_GAUSS, 5, 2, 640},
        {0, CHOP_BAND_BOX, 6, 0.25f, 700},  {1, CHOP_BAND_BOX, 6, 1.5f, 1200},
    };
    const Samples none(CHOP_BAND_COUNT, 1.0f);
    const char *tokens[] = {"b10",  "b20",  "b40", "b80", "b160", "b320", "b640",
                            "b1k",  "b2k",  "b5k", "b10k", "b20k", "b41k", "b82k"};
    std::string lines;
    for (const Case &c : cases) {
        const Samples in = tone(16384, rate, c.freq);
        source("in", {"a"}, {in}, rate);
        run("opwire in -0 e");
        for (const char *tok : tokens)
            run(std::string("opparm e ") + tok + " 1");
        std::ostringstream set;
        set << "opparm e base " << c.base << " shape " << c.shape << " " << tokens[c.band]
            << " " << c.gain;
        run(set.str());
        Samples g = none;
        g[(size_t)c.band] = c.gain;
        std::ostringstream extra;
        extra << " " << rate << " " << c.freq;
        lines += referenceLine(head("tone", c.base, c.shape, 2048, 10, g.data()) + extra.str(),
                               in, samples(cook("e"), 0));
    }
    std::string report;
    EXPECT_EQ(reference("band_ref.py", lines, &report), 0) << report;
}

TEST_F(CHOP_BandEQTest, ControlChannelOverridesItsBand)
{
    const float rate = 2048;
    // One-Hz bins: a 20 Hz tone in the 20 Hz band; the control input's B20
    // at 0 silences it though the parameter stays 1.
    const Samples in = tone(16384, rate, 20);
    source("in", {"a"}, {in}, rate);
    source("ctl", {"B20"}, {{0, 0}}, 1);
    run("opwire in -0 e; opparm e chunk 5");
    const float level = rms(in, 4096, 12288);
    EXPECT_NEAR(rms(samples(cook("e"), 0), 4096, 12288), level, 0.02f * level);
    run("opwire ctl -1 e");
    EXPECT_LT(rms(samples(cook("e"), 0), 4096, 12288), 0.02f * level);
}

// Unlike the other spectral operators, the whole-clip Band EQ reads its
// second input at the chunk's offset from the track's first sample over the
// output rate, the clip start not added: the same input starting at another
// sample is equalised the same way. A constant input lies in bin 0, which
// the box-shaped 10 Hz band covers, so each pair of chunks is scaled by
// the ramp's b10 at the pair's offset: 1 for the first, more later (the
// whole-clip cook's fixed discard of 0.2 moves the later pairs' starts, so
// only the first value is pinned).
TEST_F(CHOP_BandEQTest, WholeClipReadsControlsAtTheTrackOffset)
{
    Samples ramp(600);
    for (size_t i = 0; i < ramp.size(); i++)
        ramp[i] = 1.0f + float(i) / 100;
    source("ctl", {"b10"}, {ramp}, 100);
    Samples first;
    for (float start : {0.0f, 64.0f, 300.0f}) {
        SCOPED_TRACE(start);
        source("in", {"a"}, {Samples(256, 1.0f)}, 100, start);
        run("opwire in -0 e; opwire ctl -1 e; opparm e chunk 0 overlap 0 shape box");
        const Samples got = samples(cook("e"), 0);
        ASSERT_EQ(got.size(), 256u);
        if (first.empty()) {
            first = got;
            EXPECT_NEAR(got[10], 1.0f, 1e-3f);
            EXPECT_GT(got[240], 2.28f);
        }
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_NEAR(got[i], first[i], 1e-5f) << i;
    }
}

// The local variables: a gain reading C is evaluated for every channel, one
// reading I for every pair of chunks (0, 2, 4, ...). One-Hz bins and a 20 Hz
// tone in the 20 Hz band, which a gain of 0 silences.
TEST_F(CHOP_BandEQTest, GainsFollowTheChannelAndTheChunk)
{
    const float rate = 2048;
    const Samples in = tone(16384, rate, 20);
    source("in", {"a", "b"}, {in, in}, rate);
    run("opwire in -0 e; opparm e chunk 5");
    const float level = rms(in, 4096, 12288);
    expression("e", "b20", "$C");
    const CL_Clip *clip = cook("e");
    ASSERT_NE(clip, nullptr);
    EXPECT_LT(rms(samples(clip, 0), 4096, 12288), 0.02f * level);
    EXPECT_NEAR(rms(samples(clip, 1), 4096, 12288), level, 0.02f * level);
    // The first two pairs pass (I 0 and 2), the later ones are silenced.
    expression("e", "b20", "$I < 4");
    clip = cook("e");
    ASSERT_NE(clip, nullptr);
    const Samples a = samples(clip, 0);
    EXPECT_NEAR(rms(a, 0, 4096), level, 0.02f * level);
    EXPECT_LT(rms(a, 8192, 14336), 0.02f * level);
}

// A Filter Shape picked while slicing acts from the next slice on: the slice
// cook rebuilds the response on a new shape (and a new rate) as well as on
// new gains, or the table made for the old shape would stay in use for
// as long as the gains stand still. One sample
// a frame at 30 a second and 64-sample chunks (bins of 30/64 Hz), the 10 Hz
// band at 0: as a bell its bins start at trunc(5 / w + 0.5) = 11 and a
// 3.3 Hz tone (bin 7) passes; as a box it covers bins 0 to
// trunc(1.4142137 x 10 / w + 1.5) = 31 and the tone is silenced.
TEST_F(CHOP_BandEQTest, AShapePickedWhileSlicingActs)
{
    const Samples in = tone(400, 30, 10.0f / 3);
    source("in", {"a"}, {in}, 30);
    run("opwire in -0 e; opparm e chunk 0 b10 0");
    playSlicedPassingThenSilenced(in, "opparm e shape 1");
}

// While slicing, the second input is read at the slice's own first sample
// of the track: the slice engine hands the cook offsets into a clip it has
// moved to the slice, so an offset of 0 at every slice would read the
// control at time 0 for ever and a control that changes would never act.
// One sample a frame at 30 a second, 64-sample chunks, Box shape: the 10 Hz
// band covers bins 0 to trunc(1.4142137 x 10 / w + 1.5) = 31, all that a
// 3.3 Hz tone has; the control's b10 is 1 for the first 150 samples and 0
// from then on, so the tone passes and then is silenced.
TEST_F(CHOP_BandEQTest, SlicesFollowAChangingControl)
{
    const Samples in = tone(400, 30, 10.0f / 3);
    source("in", {"a"}, {in}, 30);
    Samples gate(400, 0.0f);
    for (size_t i = 0; i < 150; i++)
        gate[i] = 1.0f;
    source("ctl", {"b10"}, {gate}, 30);
    run("opwire in -0 e; opwire ctl -1 e; opparm e chunk 0 shape 1");
    playSlicedPassingThenSilenced(in, nullptr);
}

TEST(CHOP_BandEQSliceChunk, IndexOfTheSlicesFirstSample)
{
    // I = floor(a / (n x discard x overlap)), worked by hand; with no
    // overlap or no discard the divisor is 0 and I counts the streaming
    // filter's chunks (n - 2 x history new samples each).
    struct Case {
        int a, n;
        float overlap, discard;
        int history, want;
    } cases[] = {
        {0, 2048, 0.1f, 0.1f, 204, 0},      {1000, 2048, 0.1f, 0.1f, 204, 48},
        {2047, 64, 0.5f, 0.5f, 31, 127},    {-5, 2048, 0.1f, 0.1f, 204, -1},
        {300, 256, 0.95f, 0.2f, 127, 6},    {130, 64, 0.0f, 0.1f, 0, 2},
        {130, 64, 0.25f, 0.0f, 16, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(CHOPbandSliceChunk(c.a, c.n, c.overlap, c.discard, c.history), c.want);
    }
}

TEST_F(CHOP_BandEQTest, SlicesEqualiseLikeTheWholeClip)
{
    // One sample a frame at 30 a second, 64-sample chunks: unity gains pass
    // a tone through the streaming filter at every overlap, 0 and the
    // largest included.
    const Samples in = tone(400, 30, 10.0f / 3);
    source("in", {"a"}, {in}, 30);
    int made = 0;
    for (const char *f : {"0", "0.1", "0.95"}) {
        SCOPED_TRACE(f);
        const std::string e = "s" + std::to_string(made++);
        run("opadd band " + e + "; opwire in -0 " + e + "; opparm " + e + " chunk 0 overlap " +
            f + " discard " + f);
        Samples got = sliced(e, 300);
        ASSERT_GE(got.size(), 290u);
        EXPECT_NEAR(rms(got, 100, 290), rms(in, 100, 290), 0.03f);
        for (float v : got)
            ASSERT_TRUE(std::isfinite(v));
    }
}

} // namespace
