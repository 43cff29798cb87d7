// The spectral pitch detector: silence, harmonic series, octave folding,
// band levels and a spread of tones and settings against a Python
// transcription on numpy.fft (tests/clip/detector_ref.py), and the limits
// that keep odd settings inside its arrays.
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip/CL_PitchDetector.h"
#include "tests/support/KvTestSupport.h"

namespace {

// What a test sets on a detector, written out for the reference too.
struct PitchSettings {
    float minLevel = 0.05f;
    bool range = false;
    float lo = 0, hi = 0;
    int neighbor = 0;
    float neighborWidth = 1;
    int harmonic = 0, correct = 0;
    float harmError = 0.1f;
    int jumps = 0;
    float maxJump = 0.7f;
    bool hint = false;
    int useHint = 0;
    float hintFreq = 0, hintBias = 1;
    bool bands = false;
    float bandLo = 0, bandHi = 0;
    int bandCount = 0, logBands = 0;

    void apply(CL_PitchDetector &d) const
    {
        d.reset(0);
        d.setBandMode(bands ? 1 : 0);
        if (bands) {
            d.setBands(bandLo, bandHi, bandCount, logBands);
            return;
        }
        d.setMinLevel(minLevel);
        if (range)
            d.setRange(lo, hi);
        d.setNeighbor(neighbor, neighborWidth);
        d.setHarmonic(harmonic, correct, harmError);
        d.setOctaveJumps(jumps, maxJump);
        if (hint)
            d.setHint(useHint, hintFreq, hintBias);
    }
    std::string json() const
    {
        std::ostringstream o;
        o.precision(9);
        if (bands) {
            o << "{\"bands\":[" << bandLo << "," << bandHi << "," << bandCount << ","
              << logBands << "]}";
            return o.str();
        }
        o << "{\"minlevel\":" << minLevel;
        if (range)
            o << ",\"range\":[" << lo << "," << hi << "]";
        o << ",\"neighbor\":[" << neighbor << "," << neighborWidth << "]"
          << ",\"harmonic\":[" << harmonic << "," << correct << "," << harmError << "]"
          << ",\"jumps\":[" << jumps << "," << maxJump << "]";
        if (hint)
            o << ",\"usehint\":[" << useHint << "," << hintFreq << "," << hintBias << "]";
        o << "}";
        return o.str();
    }
};

std::string jsonList(const std::vector<float> &v)
{
    std::ostringstream o;
    o.precision(9);
    o << "[";
    for (size_t i = 0; i < v.size(); i++)
        o << (i ? "," : "") << v[i];
    return o.str() + "]";
}

// n samples at rate of sines (frequency, amplitude), starting at sample
// offset.
std::vector<float> tones(int n, float rate, const std::vector<std::pair<float, float>> &parts,
                         int offset = 0)
{
    std::vector<float> v((size_t)n, 0.0f);
    for (int i = 0; i < n; i++)
        for (const auto &p : parts)
            v[(size_t)i] += p.second * (float)std::sin(2 * M_PI * p.first * (i + offset) / rate);
    return v;
}

class CL_PitchDetectorTest : public ::testing::Test {
protected:
    // Runs blocks through a detector made for n and binWidth; adds the case
    // for the reference and answers the results per block.
    std::vector<std::vector<float>> analyse(const std::string &what, int n, float binWidth,
                                            const PitchSettings &s,
                                            const std::vector<std::vector<float>> &blocks)
    {
        CL_PitchDetector d(n, binWidth);
        s.apply(d);
        std::vector<std::vector<float>> got;
        std::string blockText, gotText;
        for (const auto &b : blocks) {
            d.clearFrom(0);
            d.process((int)b.size(), b.data(), nullptr);
            std::vector<float> r;
            if (s.bands) {
                r.assign(d.getBandLevels(), d.getBandLevels() + d.getBandCount());
            } else {
                float p = -1, l = -1;
                d.getResult(&p, &l);
                r = {p, l};
            }
            blockText += (blockText.empty() ? "" : ",") + jsonList(b);
            gotText += (gotText.empty() ? "" : ",") + jsonList(r);
            got.push_back(r);
        }
        std::ostringstream o;
        o.precision(9);
        o << "{\"kind\":\"pitch\",\"what\":\"" << what << "\",\"n\":" << n
          << ",\"binwidth\":" << binWidth << ",\"settings\":" << s.json() << ",\"blocks\":["
          << blockText << "],\"got\":[" << gotText << "]}\n";
        cases += o.str();
        return got;
    }
    void TearDown() override
    {
        if (cases.empty() || !kvtest::haveProgram("/usr/bin/python3"))
            return;
        const std::string path = dir.file("pitch.in");
        ASSERT_TRUE(kvtest::writeFile(path, cases));
        std::string report;
        EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/clip/detector_ref.py' '" + path + "'",
                                     &report),
                  0)
            << report;
    }
    kvtest::ScratchDir dir;
    std::string cases;
};

const float RATE = 8000;
const int N = 1024;
const float BIN = RATE / N;

TEST_F(CL_PitchDetectorTest, SilenceHasNoPitch)
{
    PitchSettings s;
    auto got = analyse("silence", N, BIN, s, {std::vector<float>(N, 0.0f)});
    EXPECT_EQ(got[0], (std::vector<float>{0.0f, 0.0f}));
}

TEST_F(CL_PitchDetectorTest, HarmonicSeriesSumsItsLevels)
{
    // 250 Hz (bin 32) with its second and third harmonics.
    const auto block = tones(N, RATE, {{250, 1}, {500, 0.8f}, {750, 0.6f}});
    PitchSettings s;
    s.harmonic = 1;
    s.correct = 1;
    CL_PitchDetector d(N, BIN);
    s.apply(d);
    d.process(N, block.data(), nullptr);
    const auto &peaks = d.getLastPeaks();
    ASSERT_EQ(peaks.size(), 3u);
    float base = 0;
    for (const auto &p : peaks)
        base += p.baseLevel;
    EXPECT_FLOAT_EQ(peaks[0].level, base);
    EXPECT_EQ(peaks[0].isHarmonic, 0);
    EXPECT_EQ(peaks[1].isHarmonic, 1);
    EXPECT_EQ(peaks[2].isHarmonic, 1);
    EXPECT_EQ(peaks[0].next, 1);
    EXPECT_EQ(peaks[1].next, 2);
    float p = 0, l = 0;
    d.getResult(&p, &l);
    EXPECT_NEAR(p, 250, BIN);
    EXPECT_FLOAT_EQ(l, base);
    analyse("harmonics", N, BIN, s, {block});
}

TEST_F(CL_PitchDetectorTest, HillOpenAtTheTopIsKept)
{
    // A tone a few bins below the Nyquist frequency: its hill falls to the
    // end of the spectrum without a valley after it, and still counts.
    // Dropping the hill that no valley closes would make such a tone come
    // and go with the rounding of its tail.
    PitchSettings s;
    auto got = analyse("top", N, BIN, s, {tones(N, RATE, {{3900, 1}})});
    EXPECT_NEAR(got[0][0], 3900, BIN);
}

TEST_F(CL_PitchDetectorTest, OctaveJumpFoldsBack)
{
    // 250 Hz, then a lone 500 Hz: folded to about 250 with Max Jump 0.7,
    // kept without octave smoothing or when the folded value is outside
    // the band.
    const std::vector<std::vector<float>> blocks = {tones(N, RATE, {{250, 1}}),
                                                    tones(N, RATE, {{500, 1}})};
    struct Case {
        int jumps;
        float lo;
        bool folded;
    } table[] = {{1, 0, true}, {0, 0, false}, {1, 300, false}};
    for (const Case &c : table) {
        SCOPED_TRACE(std::to_string(c.jumps) + " " + std::to_string(c.lo));
        PitchSettings s;
        s.jumps = c.jumps;
        s.range = true;
        s.lo = c.lo;
        s.hi = 4000;
        std::vector<std::vector<float>> run = blocks;
        auto got = analyse("jump", N, BIN, s, run);
        if (c.lo > 0)
            continue; // the 250 Hz block has no pitch in the band
        EXPECT_NEAR(got[0][0], 250, BIN);
        EXPECT_NEAR(got[1][0], c.folded ? 250 : 500, BIN);
    }
}

TEST_F(CL_PitchDetectorTest, SwitchedOffHintLeavesTheOctave)
{
    // A 110 Hz tone with octave smoothing and a 220 Hz hint that is off:
    // the hint does not seed the tracking, so the tone is read as 110 Hz.
    // Were it seeded, the first block would fold 110 up to the 220 Hz seed
    // and every later block would keep it there, an octave wrong because
    // of a setting the user turned off. With the hint on, the fold to the
    // hint is what was asked for.
    const std::vector<std::vector<float>> blocks(3, tones(N, RATE, {{110, 1}}));
    for (int use : {0, 1}) {
        SCOPED_TRACE(use);
        PitchSettings s;
        s.jumps = 1;
        s.hint = true;
        s.useHint = use;
        s.hintFreq = 220;
        s.hintBias = 0;
        auto got = analyse("hintoff", N, BIN, s, blocks);
        for (const auto &r : got)
            EXPECT_NEAR(r[0], use ? 220 : 110, BIN);
    }
}

TEST_F(CL_PitchDetectorTest, LogarithmicBandsAreSemitones)
{
    // Twelve bands from 220 to 440 Hz: a tone on a band's geometric centre
    // lands in that band. A finer transform resolves the semitones.
    const int n = 16384;
    const float rate = 44100, bin = rate / n;
    PitchSettings s;
    s.bands = true;
    s.bandLo = 220;
    s.bandHi = 440;
    s.bandCount = 12;
    s.logBands = 1;
    for (int band : {0, 5, 11}) {
        SCOPED_TRACE(band);
        const float f = 220.0f * std::pow(2.0f, (band + 0.5f) / 12.0f);
        auto got = analyse("log bands", n, bin, s, {tones(n, rate, {{f, 1}})});
        ASSERT_EQ(got[0].size(), 12u);
        int loudest = 0;
        for (int b = 1; b < 12; b++)
            if (got[0][(size_t)b] > got[0][(size_t)loudest])
                loudest = b;
        EXPECT_EQ(loudest, band);
    }
    // Linear bands, and a logarithmic low edge of 0 that starts at the
    // first bin instead of giving no finite edge.
    s.logBands = 0;
    s.bandCount = 5;
    analyse("linear bands", N, BIN, s, {tones(N, RATE, {{300, 1}, {410, 0.5f}})});
    s.logBands = 1;
    s.bandLo = 0;
    auto zeroLow = analyse("log from 0", N, BIN, s, {tones(N, RATE, {{300, 1}})});
    for (float v : zeroLow[0])
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(CL_PitchDetectorTest, TonesAndSettingsMatchTheTranscription)
{
    std::mt19937 rng(68);
    std::uniform_real_distribution<float> freq(80, 1500), amp(0.1f, 1), noise(-0.05f, 0.05f);
    for (int k = 0; k < 12; k++) {
        PitchSettings s;
        s.minLevel = (k % 4) * 0.07f;
        s.neighbor = k % 2;
        s.neighborWidth = 0.5f + (k % 3);
        s.harmonic = (k / 2) % 2;
        s.correct = k % 3 == 0;
        s.harmError = 0.05f + 0.05f * (k % 3);
        s.jumps = k % 5 == 0;
        s.range = k % 3 != 2;
        s.lo = 60;
        s.hi = 2500;
        s.hint = k % 4 == 1;
        s.useHint = k % 8 == 1;
        s.hintFreq = 300;
        s.hintBias = 1.5f;
        std::vector<std::vector<float>> blocks;
        for (int b = 0; b < 3; b++) {
            const float f = freq(rng);
            auto v = tones(N, RATE, {{f, amp(rng)}, {2 * f, amp(rng)}, {3.02f * f, amp(rng)}},
                           b * N);
            for (float &x : v)
                x += noise(rng);
            blocks.push_back(v);
        }
        analyse("spread " + std::to_string(k), N, BIN, s, blocks);
    }
}

TEST_F(CL_PitchDetectorTest, OddSizesStayInsideTheArrays)
{
    // A bin width far wider than the transform: the smoothing half-width
    // stops at a quarter of the bins. Sizes are raised to powers of two.
    struct Case {
        int n;
        float bin;
        int size, half;
    } table[] = {{64, 1000, 64, 16}, {100, 3, 128, 3}, {1, 5, 2, 1}, {8, NAN, 8, 1},
                 {4, -2, 4, 1}};
    for (const Case &c : table) {
        SCOPED_TRACE(c.n);
        CL_PitchDetector d(c.n, c.bin);
        EXPECT_EQ(d.getTransformSize(), c.size);
        EXPECT_EQ(d.getHalfWidth(), c.half);
        d.setHarmonic(1, 1, 0.2f);
        d.setHint(1, 100, 1);
        std::vector<float> v = tones(c.size * 3, 1000, {{90, 1}});
        d.process((int)v.size(), v.data(), nullptr);
        float p = 0, l = 0;
        d.getResult(&p, &l);
        EXPECT_TRUE(std::isfinite(p) && std::isfinite(l));
        d.setBandMode(1);
        d.setBands(-50, 1e9f, 4, 0);
        d.process((int)v.size(), v.data(), nullptr);
        for (int b = 0; b < 4; b++)
            EXPECT_TRUE(std::isfinite(d.getBandLevels()[b]));
    }
}

TEST_F(CL_PitchDetectorTest, SettersKeepTheTracking)
{
    CL_PitchDetector d(N, BIN);
    // A hint that is switched off does not seed the tracking. Seeding it
    // anyway would let a setting the user turned off decide the result:
    // with octave smoothing on, a steady 110 Hz tone after a 220 Hz seed
    // is folded up to 220 Hz on every block and never read right.
    d.setHint(0, 330, 1);
    EXPECT_FLOAT_EQ(d.getPreviousPitch(), 0);
    d.setHint(1, 330, 1);
    EXPECT_FLOAT_EQ(d.getPreviousPitch(), 330);
    d.setRange(500, 100);
    EXPECT_FLOAT_EQ(d.getPreviousPitch(), 330);
    d.setRange(400, 1000);
    EXPECT_FLOAT_EQ(d.getPreviousPitch(), 400);
    d.reset(0);
    EXPECT_FLOAT_EQ(d.getPreviousPitch(), 0);
    // clearFrom zeroes what was fed and starts the fill again.
    const auto v = tones(100, RATE, {{300, 1}});
    d.process(100, v.data(), nullptr);
    EXPECT_EQ(d.getFill(), 100);
    d.clearFrom(40);
    EXPECT_EQ(d.getFill(), 0);
    EXPECT_NE(d.getBuffer()[39], 0.0f);
    EXPECT_EQ(d.getBuffer()[40], 0.0f);
    EXPECT_EQ(d.getBuffer()[99], 0.0f);
}

} // namespace
