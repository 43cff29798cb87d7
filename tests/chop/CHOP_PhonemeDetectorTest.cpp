// The phoneme models and the detector: power spectra against numpy's rfft,
// spectrum-model analysis and shift-distance scores, band scores and the
// on/off conversion against a Python transcription (phoneme_ref.py), the
// silence ramp, frame cycles resampled to a model's period, voiced examples
// without a whole period, super-sampled whole-clip detection, ties, and the
// smoothing ring of sliced detection.
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_PhonemeDetector.h"
#include "clip/CL_Clip.h"
#include "clip/CL_PeriodDetector.h"
#include "clip/CL_Track.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

class CHOP_PhonemeDetectorTest : public kvtest::ChopOpFixture {
protected:
    // A one-track clip of the samples at the rate.
    static std::unique_ptr<CL_Clip> clipOf(const std::vector<float> &x, float rate,
                                           int tracks = 1)
    {
        auto c = std::make_unique<CL_Clip>((int)x.size());
        c->setRate(rate);
        c->setStart(0);
        for (int t = 0; t < tracks; t++) {
            CL_Track *tr = c->addTrack(("v" + std::to_string(t)).c_str());
            std::copy(x.begin(), x.end(), tr->getData());
        }
        return c;
    }
    static std::vector<float> noise(int n, unsigned seed, float amp = 0.3f)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-amp, amp);
        std::vector<float> v((size_t)n);
        for (float &x : v)
            x = u(rng);
        return v;
    }
    // A voiced-like tone: harmonics of f at the rate.
    static std::vector<float> vowel(int n, float f, float rate, float amp = 0.4f)
    {
        std::vector<float> v((size_t)n);
        for (int i = 0; i < n; i++) {
            const double ph = 2 * M_PI * f * i / rate;
            v[(size_t)i] = (float)(amp * (std::sin(ph) + 0.5 * std::sin(2 * ph) +
                                          0.25 * std::sin(3 * ph + 0.3)));
        }
        return v;
    }
    // A detector for a voice at rate, configured with quality and ratio.
    void configure(CHOP_PhonemeDetector &d, const CL_Clip &voice, CL_Clip &out, int quality,
                   float ratio = 1.0f, float silence = 0.01f, float superSample = 1)
    {
        d.setInputClip(&voice);
        d.setOutput(&out, superSample);
        d.configure(ratio, silence, 40, 50, 200, quality, voice.getRate(), 1, 1);
    }
    static std::string join(const std::vector<float> &v)
    {
        std::ostringstream os;
        os.precision(9);
        for (float x : v)
            os << x << " ";
        return os.str();
    }
    int ref(const std::string &lines, std::string *report)
    {
        return reference("phoneme_ref.py", lines, report);
    }
};

// The transform size follows the quality and the voice clip's rate: the
// power of two nearest a twentieth of a second of voice (two octaves less
// at Fast), held to 2^7 .. 2^13, with Fastest and the highest quality
// fixed; worked by hand from log2(0.05 x rate). The log-frequency weights
// use the rate passed in, not the voice's: t[k] = log10(k rate / 2N).
TEST_F(CHOP_PhonemeDetectorTest, TransformSizeFollowsQualityAndVoiceRate)
{
    struct Case {
        int quality;
        float voiceRate;
        int size;
    } cases[] = {
        {0, 44100, 128},   {4, 8000, 8192},  {1, 44100, 512},  {1, 8000, 128},
        {1, 4000, 128},    {2, 8000, 512},   {2, 22050, 1024}, {2, 44100, 2048},
        {3, 48000, 2048},  {2, 1e6f, 8192},  {2, 100, 128},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.quality) + " at " + std::to_string(k.voiceRate));
        auto voice = clipOf(std::vector<float>(16, 0.0f), k.voiceRate);
        CL_Clip out(4);
        out.setRate(30);
        out.addTrack("a");
        CHOP_PhonemeDetector d;
        d.setInputClip(voice.get());
        d.setOutput(&out, 1);
        d.configure(1, 0.01f, 40, 50, 200, k.quality, 16000, 1, 1);
        EXPECT_EQ(d.getFFTSize(), k.size);
    }
    // N = 512 from an 8000 Hz voice, the table from a rate of 16000.
    auto voice = clipOf(std::vector<float>(16, 0.0f), 8000);
    CL_Clip out(4);
    out.setRate(30);
    CHOP_PhonemeDetector d;
    d.setInputClip(voice.get());
    d.setOutput(&out, 1);
    d.configure(1, 0.01f, 40, 50, 200, 2, 16000, 1, 1);
    ASSERT_EQ(d.getFFTSize(), 512);
    const float *t = d.getLogTable();
    struct Weight {
        int k;
        double value;
    } weights[] = {{0, 0.0},
                   {1, 1.193820026016113},
                   {2, 1.494850021680094},
                   {100, 3.193820026016113},
                   {255, 3.600360206450068}};
    for (const Weight &w : weights) {
        SCOPED_TRACE(w.k);
        EXPECT_NEAR(t[w.k], w.value, 1e-6);
    }
    // A model of a kind other than spectrum, cycle or silence adds nothing.
    const float level = 0.01f;
    EXPECT_EQ(d.addModel(&level, 1, 8000, 0, 3), nullptr);
    EXPECT_EQ(d.getNumModels(), 0);
    EXPECT_TRUE(d.getChannelMap().empty());
}

TEST_F(CHOP_PhonemeDetectorTest, PowerSpectraMatchNumpy)
{
    const struct {
        int quality;
        float rate;
        int n, size;
    } cases[] = {{2, 44100, 2048, 2048}, {2, 44100, 300, 2048}, {0, 8000, 100, 128},
                 {1, 22050, 700, 1024}, {2, 8000, 512, 1024}};
    std::string lines;
    for (const auto &c : cases) {
        auto voice = clipOf(std::vector<float>(16, 0.0f), c.rate);
        CL_Clip out(1);
        CHOP_PhonemeDetector d;
        configure(d, *voice, out, c.quality);
        CHOP_SpectrumModel m((int)c.rate, &d);
        std::vector<float> x = noise(c.n, (unsigned)c.n);
        for (int i = 0; i < c.n; i++)
            x[(size_t)i] += 0.2f; // a mean to remove
        std::vector<float> buf((size_t)c.size);
        m.powerSpectrum(x.data(), buf.data(), c.n, c.size);
        buf.resize((size_t)c.size / 2);
        std::ostringstream head;
        head << "power " << d.getFFTSize() << " " << c.rate << " " << c.size;
        lines += referenceLine(head.str(), x, buf);
    }
    std::string report;
    EXPECT_EQ(ref(lines, &report), 0) << report;
}

TEST_F(CHOP_PhonemeDetectorTest, SpectrumModelsAndScoresMatchTranscription)
{
    // Examples shorter than N (padded), of 2.5 N (three chunks), and frames
    // scored with and without pitch shift.
    const struct {
        int quality;
        float rate, ratio;
        int na, nb;
    } cases[] = {{0, 8000, 1.0f, 100, 133}, {0, 8000, 1.41421356f, 320, 133},
                 {1, 22050, 2.0f, 1280, 367}, {0, 11025, 1.2f, 60, 60}};
    std::string lines;
    unsigned seed = 1;
    for (const auto &c : cases) {
        auto voice = clipOf(std::vector<float>(16, 0.0f), c.rate);
        CL_Clip out(1);
        CHOP_PhonemeDetector d;
        configure(d, *voice, out, c.quality, c.ratio);
        std::vector<float> a = noise(c.na, seed++), b = noise(c.nb, seed++);
        // Some colour, so that the spectra differ.
        for (size_t i = 1; i < b.size(); i++)
            b[i] = 0.6f * b[i] + 0.4f * b[i - 1];
        CHOP_SpectrumModel model(a.data(), c.na, (int)c.rate, &d);
        CHOP_SpectrumModel frame((int)c.rate, &d);
        frame.analyse(b.data(), c.nb, 0, 0);
        std::vector<float> spec(model.getSpectrum(), model.getSpectrum() + model.getBins());
        spec.push_back(model.getLevel());
        std::ostringstream head;
        head << "spectrum " << d.getFFTSize() << " " << c.rate << " 40";
        lines += referenceLine(head.str(), a, spec);
        std::vector<float> both = a;
        both.insert(both.end(), b.begin(), b.end());
        std::ostringstream sh;
        sh << "score " << d.getFFTSize() << " " << c.rate << " 40 0.01 " << c.ratio << " "
           << c.na;
        lines += referenceLine(sh.str(), both, {model.score(frame)});
        // A frame scored against a model of itself scores 1.
        CHOP_SpectrumModel same((int)c.rate, &d);
        same.analyse(a.data(), c.na, 0, 0);
        EXPECT_NEAR(model.score(same), 1.0f, 1e-6f);
    }
    std::string report;
    EXPECT_EQ(ref(lines, &report), 0) << report;
}

// The smoothing of unvoiced spectra across bins: round(noise filter x N /
// rate) Gaussian taps, an odd width with its centre tap 1 before the
// kernel is normalised, against the transcription for widths 1 (no
// smoothing), 2, 4, 5 and 9, and the scores of frames smoothed alike.
TEST_F(CHOP_PhonemeDetectorTest, SpectraSmoothedAcrossBinsMatchTranscription)
{
    const float rate = 8000;
    auto voice = clipOf(std::vector<float>(16, 0.0f), rate);
    CL_Clip out(1);
    std::string lines;
    unsigned seed = 40;
    // N = 128 at 8000 Hz: a filter of f Hz is f x 128 / 8000 bins wide.
    for (int filter : {70, 94, 250, 313, 563}) {
        SCOPED_TRACE(filter);
        CHOP_PhonemeDetector d;
        d.setInputClip(voice.get());
        d.setOutput(&out, 1);
        d.configure(1.41421356f, 0.01f, filter, 50, 200, 0, rate, 1, 1);
        ASSERT_EQ(d.getFFTSize(), 128);
        std::vector<float> a = noise(200, seed++), b = noise(90, seed++);
        for (size_t i = 1; i < a.size(); i++)
            a[i] = 0.5f * a[i] + 0.5f * a[i - 1];
        CHOP_SpectrumModel model(a.data(), (int)a.size(), (int)rate, &d);
        CHOP_SpectrumModel frame((int)rate, &d);
        frame.analyse(b.data(), (int)b.size(), 0, 0);
        std::vector<float> spec(model.getSpectrum(), model.getSpectrum() + model.getBins());
        spec.push_back(model.getLevel());
        std::ostringstream head;
        head << "spectrum 128 " << rate << " " << filter;
        lines += referenceLine(head.str(), a, spec);
        std::vector<float> both = a;
        both.insert(both.end(), b.begin(), b.end());
        std::ostringstream sh;
        sh << "score 128 " << rate << " " << filter << " 0.01 1.41421356 " << a.size();
        lines += referenceLine(sh.str(), both, {model.score(frame)});
    }
    std::string report;
    EXPECT_EQ(ref(lines, &report), 0) << report;
}

TEST_F(CHOP_PhonemeDetectorTest, RatioOneScoresHalfTheSummedDifference)
{
    auto voice = clipOf(std::vector<float>(16, 0.0f), 8000);
    CL_Clip out(1);
    CHOP_PhonemeDetector d;
    configure(d, *voice, out, 0, 1.0f);
    std::vector<float> a = noise(128, 7), b = noise(128, 8);
    CHOP_SpectrumModel model(a.data(), 128, 8000, &d);
    CHOP_SpectrumModel frame(8000, &d);
    frame.analyse(b.data(), 128, 0, 0);
    double sum = 0;
    for (int i = 0; i < model.getBins(); i++)
        sum += std::fabs(model.getSpectrum()[i] - frame.getSpectrum()[i]);
    EXPECT_NEAR(model.score(frame), 1 - 0.5 * sum, 1e-5);
    // A frame quieter than a tenth of the silence level scores 0.
    std::vector<float> quiet(128, 0.0f);
    frame.analyse(quiet.data(), 128, 0, 0);
    EXPECT_EQ(model.score(frame), 0.0f);
}

// The smoothing width, round(noise filter x N / rate) taps, is held to N:
// the width is the count of kernel taps made and summed, and the Noise
// Filter parameter has no upper limit, so a typed value of billions of
// hertz would otherwise build a kernel of billions of floats for every
// frame. Below a filter as wide as the sample rate nothing changes.
TEST_F(CHOP_PhonemeDetectorTest, SmoothingWidthIsHeldToTheTransformSize)
{
    auto voice = clipOf(std::vector<float>(16, 0.0f), 8000);
    CL_Clip out(1);
    std::vector<float> a = noise(300, 21);
    std::vector<std::vector<float>> spectra;
    for (int filter : {8000, 1 << 30}) {
        SCOPED_TRACE(filter);
        CHOP_PhonemeDetector d;
        d.setInputClip(voice.get());
        d.setOutput(&out, 1);
        d.configure(1.0f, 0.01f, filter, 50, 200, 0, 8000, 1, 1);
        CHOP_SpectrumModel m(a.data(), (int)a.size(), 8000, &d);
        ASSERT_EQ(m.getBins(), d.getFFTSize() / 2);
        double sum = 0;
        for (int k = 0; k < m.getBins(); k++)
            sum += m.getSpectrum()[k];
        EXPECT_NEAR(sum, 1.0, 1e-5);
        spectra.emplace_back(m.getSpectrum(), m.getSpectrum() + m.getBins());
    }
    // 8000 Hz at 8000 samples a second is N taps already.
    EXPECT_EQ(spectra[0], spectra[1]);
}

TEST_F(CHOP_PhonemeDetectorTest, SilenceRamp)
{
    auto voice = clipOf(std::vector<float>(16, 0.0f), 8000);
    CL_Clip out(1);
    CHOP_PhonemeDetector d;
    configure(d, *voice, out, 0);
    CHOP_SilenceModel model(0.01f, 8000, &d);
    CHOP_SilenceModel frame(8000, &d);
    const struct {
        float level, score;
    } cases[] = {{0.001f, 1}, {0.0005f, 1}, {0.0055f, 0.5f}, {0.01f, 0}, {0.5f, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        // Alternating signs: the mean of |x| is the level.
        std::vector<float> x(64);
        for (size_t i = 0; i < x.size(); i++)
            x[i] = (i & 1) ? c.level : -c.level;
        frame.analyse(x.data(), (int)x.size(), 0, 0);
        EXPECT_NEAR(model.score(frame), c.score, 1e-5f);
    }
}

TEST_F(CHOP_PhonemeDetectorTest, CycleModelsBandScoresAndExamplesWithoutAPeriod)
{
    const float rate = 8000;
    auto voice = clipOf(std::vector<float>(16, 0.0f), rate);
    CL_Clip out(1);
    CHOP_PhonemeDetector d;
    configure(d, *voice, out, 2, 1.41421356f);
    std::vector<float> ex = vowel(4000, 125, rate);
    CHOP_CycleModel model(ex.data(), (int)ex.size(), (int)rate, &d);
    ASSERT_TRUE(model.isValid());
    EXPECT_NEAR(model.getCycleLength(), 64, 2);
    // Frames of the same vowel at a slightly different pitch, and noise.
    std::string lines;
    int found = 0;
    for (float f : {125.0f, 118.0f, 133.0f}) {
        std::vector<float> fr = vowel(400, f, rate);
        CHOP_CycleModel frame((int)rate, &d);
        if (!frame.analyse(fr.data(), (int)fr.size(), 1, model.getCycleLength()))
            continue;
        found++;
        std::vector<float> in;
        const int bins = model.getBins();
        std::vector<float> pairs((size_t)(2 * bins));
        model.getFeatures(pairs.data(), (int)pairs.size());
        for (int i = 0; i < bins; i++)
            in.push_back(pairs[(size_t)(2 * i)]);
        for (int i = 0; i < bins; i++)
            in.push_back(pairs[(size_t)(2 * i + 1)]);
        in.insert(in.end(), frame.getSpectrum(), frame.getSpectrum() + frame.getBins());
        std::ostringstream head;
        head << "band 0.01 1.41421356 " << frame.getLevel() << " " << bins;
        lines += referenceLine(head.str(), in, {model.score(frame)});
    }
    EXPECT_GE(found, 2);
    std::string report;
    EXPECT_EQ(ref(lines, &report), 0) << report;

    // Too short for the period it finds to repeat: invalid, scores 0.
    std::vector<float> shortEx = vowel(70, 125, rate);
    CHOP_CycleModel bad(shortEx.data(), (int)shortEx.size(), (int)rate, &d);
    EXPECT_FALSE(bad.isValid());
    CHOP_CycleModel frame((int)rate, &d);
    std::vector<float> fr = vowel(400, 125, rate);
    frame.analyse(fr.data(), (int)fr.size(), 1, 64);
    EXPECT_EQ(bad.score(frame), 0.0f);
    // Nothing at all teaches nothing either.
    EXPECT_FALSE(CHOP_CycleModel(nullptr, 0, (int)rate, &d).isValid());
}

// Frame analysis of the cycle kind: the cycle the finder leaves in the
// frame, resampled to the model's period, its squared-peak spectrum on the
// grid of that period and its level, against the transcription given the
// cycle the finder found (found here with the same range and mode).
TEST_F(CHOP_PhonemeDetectorTest, FrameCyclesAreResampledToTheModelsPeriod)
{
    const float rate = 8000;
    auto voice = clipOf(std::vector<float>(16, 0.0f), rate);
    CL_Clip out(1);
    CHOP_PhonemeDetector d;
    const float r = 1.41421356f;
    configure(d, *voice, out, 2, r);
    std::string lines;
    int resampled = 0;
    const struct {
        float pitch;
        int p;
    } cases[] = {{125, 64}, {118, 64}, {133, 64}, {100, 90}, {200, 30}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pitch);
        std::vector<float> fr = vowel(400, c.pitch, rate);
        int first = 0, last = (int)fr.size() - 1;
        const CL_PeriodDetector finder((int)(c.p / (double)r), (int)(c.p * (double)r), 2);
        ASSERT_TRUE(finder.findPeriod(fr.data(), first, last, 1));
        resampled += last - first + 1 != c.p;
        CHOP_CycleModel frame((int)rate, &d);
        ASSERT_EQ(frame.analyse(fr.data(), (int)fr.size(), 1, c.p), 1);
        std::vector<float> got(frame.getSpectrum(), frame.getSpectrum() + frame.getBins());
        got.push_back(frame.getLevel());
        std::ostringstream head;
        head << "frame " << d.getFFTSize() << " " << rate << " " << first << " " << last
             << " " << c.p;
        lines += referenceLine(head.str(), fr, got);
    }
    EXPECT_GE(resampled, 3);
    std::string report;
    EXPECT_EQ(ref(lines, &report), 0) << report;
}

// Training a cycle model: the band of the periods whose level stays within
// a quarter of the first's (and above a tenth of the silence level),
// narrowed to a tenth of its width about the mean, against the
// transcription given the period the finder leaves.
TEST_F(CHOP_PhonemeDetectorTest, CycleTrainingMatchesTranscription)
{
    const float rate = 8000;
    auto voice = clipOf(std::vector<float>(16, 0.0f), rate);
    CL_Clip out(1);
    const struct {
        const char *what;
        int quality;
        float silence;
        std::vector<float> gains; // per quarter of the example
        int noisyQuarter;         // a quarter of noise, or -1
    } cases[] = {
        {"steady", 2, 0.01f, {1, 1, 1, 1}, -1},
        {"louder and quieter stretches of the same sound are kept", 0, 0.01f,
         {1, 0.5f, 3, 1}, -1},
        {"a stretch of another spectrum is left out", 2, 0.01f, {1, 1, 1, 1}, 2},
        // The level of a period measures its spectrum's shape, whatever
        // its loudness: with a silence level this high only the first
        // period counts, and the band is its spectrum.
        {"periods below a tenth of the silence level are left out", 2, 1e6f,
         {1, 1, 1, 1}, -1},
    };
    std::string lines;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CHOP_PhonemeDetector d;
        configure(d, *voice, out, c.quality, 1.41421356f, c.silence);
        std::vector<float> ex = vowel(4000, 125, rate);
        const std::vector<float> hiss = noise((int)ex.size(), 11, 0.4f);
        for (size_t i = 0; i < ex.size(); i++) {
            const int quarter = (int)(i * 4 / ex.size());
            ex[i] = (quarter == c.noisyQuarter ? hiss[i] : ex[i]) * c.gains[(size_t)quarter];
        }
        // Slight noise so that periods differ.
        std::vector<float> n = noise((int)ex.size(), 3, 0.01f);
        for (size_t i = 0; i < ex.size(); i++)
            ex[i] += n[i];
        CHOP_CycleModel model(ex.data(), (int)ex.size(), (int)rate, &d);
        ASSERT_TRUE(model.isValid());
        int first = 0, last = (int)ex.size() - 1;
        CL_PeriodDetector finder((int)rate / d.getVocalHigh(), (int)rate / d.getVocalLow(), 2);
        finder.findPeriod(ex.data(), first, last, 0);
        ASSERT_EQ(last - first + 1, model.getCycleLength());
        const int bins = model.getBins();
        std::vector<float> pairs((size_t)(2 * bins));
        model.getFeatures(pairs.data(), (int)pairs.size());
        std::vector<float> got;
        for (int i = 0; i < bins; i++)
            got.push_back(pairs[(size_t)(2 * i)]);
        for (int i = 0; i < bins; i++)
            got.push_back(pairs[(size_t)(2 * i + 1)]);
        got.push_back(model.getLevel());
        std::ostringstream head;
        head << "train " << d.getFFTSize() << " " << rate << " " << c.silence << " " << first
             << " " << model.getCycleLength();
        lines += referenceLine(head.str(), ex, got);
    }
    std::string report;
    EXPECT_EQ(ref(lines, &report), 0) << report;
}

TEST_F(CHOP_PhonemeDetectorTest, ConversionFillsShortGapsAndMatchesTranscription)
{
    auto voice = clipOf(std::vector<float>(16, 0.0f), 8000);
    CL_Clip out(1);
    CHOP_PhonemeDetector d;
    configure(d, *voice, out, 0);
    d.detect(1, 0.2f, 1); // stores the minimum score
    // Channel 0 scores 1 or 0, channel 1 a steady 0.3, so that after
    // smoothing channel 0 loses the frames of its gap: on 4 frames, off 2, on 3 is on for all 9 once the
    // gap is closed; a gap of 4 stays.
    const struct {
        const char *name;
        std::vector<int> on;
        std::vector<int> want;
    } cases[] = {
        {"gap of 2", {1, 1, 1, 1, 0, 0, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"gap of 4", {1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1}, {1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1}},
    };
    std::string lines;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int T = (int)c.on.size();
        std::vector<float> S((size_t)(2 * T), 0.3f);
        for (int f = 0; f < T; f++)
            S[(size_t)f] = c.on[(size_t)f] ? 1.0f : 0.0f;
        const std::vector<float> in = S;
        d.convertScores(S, 2, T);
        for (int f = 0; f < T; f++) {
            EXPECT_EQ(S[(size_t)f], (float)c.want[(size_t)f]) << "frame " << f;
            EXPECT_EQ(S[(size_t)(T + f)], 1.0f - (float)c.want[(size_t)f]) << "frame " << f;
        }
        lines += referenceLine("convert 1 0.2 2 " + std::to_string(T), in, S);
    }
    // Random scores against the transcription.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0, 1);
    for (int C : {1, 3, 5}) {
        const int T = 80;
        std::vector<float> R((size_t)(C * T));
        for (float &v : R)
            v = u(rng) * u(rng);
        std::vector<float> got = R;
        d.convertScores(got, C, T);
        lines += referenceLine(
            "convert 1 0.2 " + std::to_string(C) + " " + std::to_string(T), R, got);
    }
    std::string report;
    EXPECT_EQ(ref(lines, &report), 0) << report;
}

TEST_F(CHOP_PhonemeDetectorTest, TiesGoLowWholeClipAndHighSliced)
{
    auto voice = clipOf(std::vector<float>(16, 0.0f), 8000);
    CL_Clip out(1);
    CHOP_PhonemeDetector d;
    configure(d, *voice, out, 0);
    d.detect(1, 0.2f, 1);
    std::vector<float> S(3 * 20, 0.5f);
    d.convertScores(S, 3, 20);
    for (int f = 0; f < 20; f++) {
        EXPECT_EQ(S[(size_t)f], 1.0f);
        EXPECT_EQ(S[(size_t)(20 + f)], 0.0f);
        EXPECT_EQ(S[(size_t)(40 + f)], 0.0f);
    }
    // Sliced: two silence models on channels 0 and 1 score alike; the
    // higher channel wins, and a score equal to the minimum counts.
    std::vector<float> quiet(800, 0.0f);
    auto v = clipOf(quiet, 8000);
    CL_Clip o(1);
    o.setRate(60);
    o.setTrackLength(3);
    o.addTrack("a");
    o.addTrack("b");
    CHOP_PhonemeDetector s;
    configure(s, *v, o, 0);
    const float level = 0.01f;
    s.addModel(&level, 1, 8000, 0, CHOP_PHONEME_SILENCE);
    s.addModel(&level, 1, 8000, 1, CHOP_PHONEME_SILENCE);
    s.setupSlices(1);
    s.analyseSlice(0, 1.0f, quiet.data(), 400, 1);
    EXPECT_EQ(samples(&o, 0), (std::vector<float>{0, 0, 0}));
    // The ring keeps feeding: by now the smoothed score reaches 1.
    for (int k = 0; k < 10; k++)
        s.analyseSlice(0, 1.0f, quiet.data(), 400, 1);
    EXPECT_EQ(samples(&o, 1), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(samples(&o, 0), (std::vector<float>{0, 0, 0}));
}

TEST_F(CHOP_PhonemeDetectorTest, SuperSampledDetectionAveragesFrames)
{
    // A voice growing louder, scored by a silence model alone: the output
    // against the transcription with super sample 1, 2 and 3, and with
    // values past the slider's end of 4 (which is no limit of the value).
    const float vr = 8000, orate = 100;
    std::vector<float> x(1600);
    for (size_t i = 0; i < x.size(); i++)
        x[i] = ((i & 1) ? 1.0f : -1.0f) * 0.012f * (float)i / (float)x.size();
    auto voice = clipOf(x, vr);
    std::string lines;
    for (float sup : {1.0f, 2.0f, 3.0f, 5.0f, 6.5f}) {
        SCOPED_TRACE(sup);
        CL_Clip out(20);
        out.setRate(orate);
        out.addTrack("SIL");
        CHOP_PhonemeDetector d;
        configure(d, *voice, out, 0, 1.0f, 0.01f, sup);
        const float thr = 0.01f;
        d.addModel(&thr, 1, 8000, 0, CHOP_PHONEME_SILENCE);
        d.detect(1, 0.2f, 0);
        std::ostringstream head;
        head << "detect " << vr << " " << orate << " " << sup << " " << thr << " 20";
        lines += referenceLine(head.str(), x,
                                                      samples(&out, 0));
    }
    std::string report;
    EXPECT_EQ(ref(lines, &report), 0) << report;
}

TEST_F(CHOP_PhonemeDetectorTest, SlicesSetUpTheirRingAndHistory)
{
    std::vector<float> x(44100, 0.0f);
    auto voice = clipOf(x, 44100);
    CL_Clip out(1);
    out.setRate(60);
    out.addTrack("a");
    CHOP_PhonemeDetector d;
    configure(d, *voice, out, 2);
    d.setupSlices(1);
    EXPECT_EQ(d.getRingLength(), 6);
    EXPECT_EQ(d.getHistoryLength(), 736);
    EXPECT_EQ(d.getChannelsPerTrack(), 1);
    EXPECT_EQ(d.getFFTSize(), 2048);
    // Super sample 2 keeps half the history; a slice too short for a frame
    // then writes zeros.
    configure(d, *voice, out, 2, 1.0f, 0.01f, 2);
    d.setupSlices(1);
    EXPECT_EQ(d.getHistoryLength(), 368);
    const float level = 0.01f;
    d.addModel(&level, 1, 44100, 0, CHOP_PHONEME_SILENCE);
    d.analyseSlice(0, 0.2f, x.data(), 10, 0);
    EXPECT_EQ(samples(&out, 0), std::vector<float>{0});
    // The history is the clip library's sliding window of H samples,
    // holding the newest samples of the slices oldest first.
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); i++)
        ramp[i] = (float)i;
    d.analyseSlice(0, 0.2f, ramp.data(), 1000, 0);
    d.analyseSlice(0, 0.2f, ramp.data(), 5, 0);
    const CL_SampleBuffer *h = d.getHistory(0);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->getMode(), CL_SAMPLES_WINDOW);
    EXPECT_EQ(h->getCapacity(), 368);
    ASSERT_EQ(h->getCount(), 368);
    EXPECT_EQ(h->getSlot(0), 637.0f);
    EXPECT_EQ(h->getSlot(362), 999.0f);
    EXPECT_EQ(h->getSlot(363), 0.0f);
    EXPECT_EQ(h->getSlot(367), 4.0f);

    // The ring keeps a tenth of a second of output per channel: an output
    // rate of 10 MHz asks 4 MB a channel, which a budget of 2 MB more than
    // is held refuses before anything is made (no ring, no history, slices
    // write nothing, an error says why). Within the budget it sets up.
    out.setRate(1e7f);
    configure(d, *voice, out, 2);
    const int64_t limit = UT_MemoryBudget::getLimit();
    UTgetErrorManager()->clearErrors();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (2 << 20));
    d.setupSlices(1);
    UT_MemoryBudget::setLimit(limit);
    EXPECT_EQ(d.getRingLength(), 0);
    EXPECT_EQ(d.getHistoryLength(), 0);
    EXPECT_EQ(d.getHistory(0), nullptr);
    EXPECT_GE(UTgetErrorSeverity(), UT_SEVERITY_ERROR);
    d.analyseSlice(0, 0.2f, x.data(), 64, 0);
    UTgetErrorManager()->clearErrors();
    d.setupSlices(1);
    EXPECT_EQ(d.getRingLength(), 1000000);
    EXPECT_LT(UTgetErrorSeverity(), UT_SEVERITY_ERROR);
}

// Time-sliced detection across consecutive slices: frames laid back from
// the end of each slice (the earliest straddling into the previous slice's
// history), the best score per output sample, and the ring smoothing that
// carries over from slice to slice, against the transcription. Slices of
// 400, 400, 250, 10 and 400 samples of a voice growing louder.
TEST_F(CHOP_PhonemeDetectorTest, SlicesMatchTranscription)
{
    const std::vector<int> counts = {400, 400, 250, 10, 400};
    int total = 0;
    for (int n : counts)
        total += n;
    std::vector<float> x = noise(total, 7, 1.0f);
    for (int i = 0; i < total; i++)
        x[(size_t)i] *= 0.03f * (float)i / (float)total;
    auto voice = clipOf(x, 8000);
    std::string lines;
    for (float sup : {1.0f, 2.0f}) {
        SCOPED_TRACE(sup);
        CL_Clip out(5);
        out.setRate(100);
        out.addTrack("SIL");
        CHOP_PhonemeDetector d;
        configure(d, *voice, out, 0, 1.0f, 0.01f, sup);
        const float thr = 0.01f;
        d.addModel(&thr, 1, 8000, 0, CHOP_PHONEME_SILENCE);
        d.setupSlices(1);
        std::vector<float> got;
        int at = 0;
        for (int n : counts) {
            d.analyseSlice(0, 0.2f, x.data() + at, n, 0);
            at += n;
            const std::vector<float> o = samples(&out, 0);
            got.insert(got.end(), o.begin(), o.end());
        }
        std::ostringstream head;
        head << "slice 8000 100 " << sup << " " << thr << " 5";
        for (int n : counts)
            head << " " << n;
        lines += referenceLine(head.str(), x, got);
    }
    std::string report;
    EXPECT_EQ(ref(lines, &report), 0) << report;
}

TEST_F(CHOP_PhonemeDetectorTest, WholeClipDetectionStopsWhenInterrupted)
{
    std::vector<float> x = noise(8000 * 5, 3);
    auto voice = clipOf(x, 8000);
    CL_Clip out(300);
    out.setRate(60);
    out.addTrack("a");
    CHOP_PhonemeDetector d;
    configure(d, *voice, out, 0);
    std::vector<float> ex = noise(400, 4);
    d.addModel(ex.data(), 400, 8000, 0, CHOP_PHONEME_SPECTRUM);
    UT_Interrupt *irq = UTgetInterrupt();
    irq->setEnabled(1, 0);
    irq->setCallback([](UT_Interrupt *me, int code, const char *) {
        if (code == UT_INTERRUPT_POLL)
            me->interrupt(0);
    });
    d.detect(1, 0.2f, 0, irq);
    irq->setCallback(nullptr);
    irq->setEnabled(0, 0);
    EXPECT_TRUE(d.wasInterrupted());
    // Frames from the first poll on stay 0.
    const std::vector<float> got = samples(&out, 0);
    EXPECT_GT(got[10], 0.0f);
    for (size_t j = 255; j < got.size(); j++)
        ASSERT_EQ(got[j], 0.0f) << j;
}

} // namespace
