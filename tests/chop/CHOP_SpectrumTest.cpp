// The Spectrum operator in projects built by commands: its parameter
// layout, spectra against numpy.fft.rfft (tests/chop/spectrum_ref.py), the
// ranges it analyses, the way back from magnitude and phase channels, the
// time-sliced mode, and the limits that keep it inside its arrays.
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Spectrum.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

class CHOP_SpectrumTest : public kvtest::ChopOpFixture {
protected:
    void spectrumOf(const std::string &source, const std::string &parms)
    {
        if (!node("s"))
            run("opadd spectrum s");
        run("opwire " + source + " -0 s");
        run("opparm s " + parms);
    }
    // Adds a case for the reference: the samples analysed, the transform
    // size and the channels got.
    void expectSpectrum(const std::string &what, float rate, const std::vector<float> &in,
                        int n, const CL_Track *mag, const CL_Track *phase)
    {
        ASSERT_NE(mag, nullptr) << what;
        std::ostringstream o;
        o << "{\"what\":\"" << what << "\",\"rate\":" << rate
          << ",\"samples\":" << kvtest::ChopRefCases::list(in) << ",\"n\":" << n
          << ",\"mag\":" << kvtest::ChopRefCases::list(samples(mag))
          << ",\"phase\":" << (phase ? kvtest::ChopRefCases::list(samples(phase)) : "null")
          << "}\n";
        cases += o.str();
    }
    void TearDown() override
    {
        if (!cases.empty() && kvtest::haveProgram("/usr/bin/python3")) {
            std::string report;
            EXPECT_EQ(reference("spectrum_ref.py", cases, &report), 0) << report;
        }
        kvtest::ChopOpFixture::TearDown();
    }
    static std::vector<float> signal(int n, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
        std::vector<float> v((size_t)n);
        for (int i = 0; i < n; i++)
            v[(size_t)i] = (float)(std::sin(2 * M_PI * 50 * i / 1000.0) +
                                   0.5 * std::cos(2 * M_PI * 120.5 * i / 1000.0)) +
                           noise(rng);
        return v;
    }
    std::string cases;
};

TEST_F(CHOP_SpectrumTest, Layout)
{
    kvtest::expectChopLayout("spectrum", {7},
        {{"convert", PRM_WORD_MENU, 1, "0", "tofreq;fromfreq"},
         {"segment", PRM_WORD_TOGGLE, 1, "1", ""},
         {"relative", PRM_WORD_MENU, 1, "2", "abs;rel;cur;slice"},
         {"start", PRM_WORD_FLOAT, 1, "-0.1", ""},
         {"end", PRM_WORD_FLOAT, 1, "0", ""},
         {"magsuffix", PRM_WORD_STRING, 1, "m", ""},
         {"phasesuffix", PRM_WORD_STRING, 1, "", ""}});
}

TEST_F(CHOP_SpectrumTest, WholeInputMatchesNumpy)
{
    const std::vector<float> v = signal(1000, 1);
    source("in", {"tx"}, {v}, 1000);
    spectrumOf("in", "segment off phasesuffix p");
    const CL_Clip *clip = cook("s");
    ASSERT_NE(clip, nullptr) << errors("s");
    EXPECT_EQ(names(clip), (std::vector<std::string>{"txm", "txp"}));
    EXPECT_EQ(clip->getTrackLength(), 1000);
    EXPECT_FLOAT_EQ(clip->getRate(), 1000);
    const std::vector<float> m = samples(clip, "txm");
    EXPECT_NE(m[512], 0.0f);
    for (int k = 513; k < 1000; k++)
        ASSERT_EQ(m[(size_t)k], 0.0f) << k;
    EXPECT_NE(errors("s").find("Multiply the index by 0.98 to get the frequency"),
              std::string::npos)
        << errors("s");
    expectSpectrum("1000 samples", 1000, v, 1024, clip->getTrack("txm"), clip->getTrack("txp"));
    EXPECT_EQ(CHOP_Spectrum::transformSize(1), 2);
    EXPECT_EQ(CHOP_Spectrum::transformSize(2), 2);
    EXPECT_EQ(CHOP_Spectrum::transformSize(1024), 1024);
    EXPECT_EQ(CHOP_Spectrum::transformSize(1025), 2048);
}

TEST_F(CHOP_SpectrumTest, RangesChooseTheSamples)
{
    // An input at 1000 samples a second from sample 100; the range as the
    // Unit Values say, in samples or in seconds, checked by the samples the
    // reference is given. Each row is a new node: its first cook takes the
    // same samples as a later one.
    const std::vector<float> v = signal(1100, 2);
    source("in", {"a"}, {v}, 1000, 100);
    struct Case {
        const char *parms;
        float time;
        int first, count; // input samples analysed
    } table[] = {
        {"units 1 segment off", 0, 0, 1100},
        {"units 1 segment on relative rel start 10 end -20", 0, 10, 1070},
        {"units 1 relative abs start 300 end 1000", 0, 200, 701},
        {"units 1 relative abs start 1100 end 300", 0, 200, 801},
        {"units 1 relative cur start -10 end 5", 0.5f, 390, 16},
        {"units 1 relative abs start 250 end 250", 0, 150, 1},
        {"units seconds relative abs start 0.3 end 1.0", 0, 200, 701},
        {"units seconds relative rel start 0.01 end -0.02", 0, 10, 1070},
        {"units seconds relative cur start -0.01 end 0.005", 0.5f, 390, 16},
    };
    int made = 0;
    for (const Case &c : table) {
        SCOPED_TRACE(c.parms);
        const std::string name = "range" + std::to_string(made++);
        run("opadd spectrum " + name + "; opwire in -0 " + name + "; opparm " + name + " " +
            c.parms);
        for (int pass = 0; pass < 2; pass++) {
            SCOPED_TRACE(pass ? "second cook" : "first cook");
            if (pass)
                node(name)->forceCook();
            const CL_Clip *clip = cook(name, c.time);
            ASSERT_NE(clip, nullptr) << errors(name);
            EXPECT_FLOAT_EQ(clip->getRate(), 1000.0f);
            EXPECT_EQ(clip->getTrackLength(), c.count);
            EXPECT_FLOAT_EQ(clip->getStart(), 100.0f + c.first);
        }
        const CL_Clip *clip = cook(name, c.time);
        ASSERT_NE(clip, nullptr);
        const std::vector<float> part(v.begin() + c.first, v.begin() + c.first + c.count);
        expectSpectrum(c.parms, 1000, part, CHOP_Spectrum::transformSize(c.count),
                       clip->getTrack("am"), nullptr);
    }
    // Relative to the current frame, the node cooks again as time moves.
    spectrumOf("in", "relative cur start -10 end 5");
    ASSERT_NE(cook("s", 0.5f), nullptr);
    EXPECT_TRUE(node("s")->flags().timeDependent);
}

TEST_F(CHOP_SpectrumTest, MagnitudeAndPhaseGoBack)
{
    std::vector<float> a = signal(1000, 3), b = signal(1000, 4);
    source("in", {"tx", "ty"}, {a, b}, 1000);
    spectrumOf("in", "segment off phasesuffix p");
    run("opadd spectrum back; opwire s -0 back; opparm back convert fromfreq segment off "
        "phasesuffix p");
    const CL_Clip *clip = cook("back");
    ASSERT_NE(clip, nullptr) << errors("back");
    EXPECT_EQ(names(clip), (std::vector<std::string>{"tx", "ty"}));
    const std::vector<float> x = samples(clip, "tx"), y = samples(clip, "ty");
    ASSERT_EQ(x.size(), a.size());
    for (size_t i = 0; i < a.size(); i++) {
        ASSERT_NEAR(x[i], a[i], 1e-4) << i;
        ASSERT_NEAR(y[i], b[i], 1e-4) << i;
    }
    EXPECT_EQ(errors("back").find("do not have a match"), std::string::npos);

    // The defaults give only txm and tym: nothing pairs on the way back.
    run("opparm s phasesuffix ''; opparm back phasesuffix ''");
    clip = cook("back");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getNumTracks(), 0);
    EXPECT_NE(errors("back").find("Some magnitude/phase channels do not have a match."),
              std::string::npos)
        << errors("back");
}

// The way back from spectrum channels that no forward conversion made:
// bins 0 .. N/2 of an 8-sample magnitude and phase pair (phases at bins 0
// and N/2 too, which a real signal cannot have), the samples past N/2
// unread. Values: a transcription of the conversion in Python (amplitude
// sqrt(m / N), the conjugate mirror, the unscaled inverse transform with
// e^(-2 pi i t k / N), its real part over the window 0.54 + 0.44 cos((N - 1
// - i) pi / (N + 1))).
TEST_F(CHOP_SpectrumTest, FromSpectrumMatchesTheTranscription)
{
    const std::vector<float> mag = {4.0f, 2.5f, 1.0f, 0.5f, 3.0f, 0.7f, 0.2f, 0.9f};
    const std::vector<float> phase = {0.3f, -1.2f, 2.0f, 0.5f, 1.1f, 0.4f, -0.6f, 2.2f};
    source("bins", {"am", "ap"}, {mag, phase}, 100);
    run("opadd spectrum back; opwire bins -0 back; opparm back convert fromfreq segment off "
        "phasesuffix p");
    const CL_Clip *clip = cook("back");
    ASSERT_NE(clip, nullptr) << errors("back");
    EXPECT_EQ(names(clip), (std::vector<std::string>{"a"}));
    const float want[8] = {7.405887f, 1.404947f, -0.07379122f, -1.279598f,
                           -0.2432699f, 1.860612f, 2.652766f, 0.3044087f};
    const std::vector<float> got = samples(clip, "a");
    ASSERT_EQ(got.size(), 8u);
    for (size_t i = 0; i < 8; i++)
        EXPECT_NEAR(got[i], want[i], 2e-5f) << i;
}

TEST_F(CHOP_SpectrumTest, ScopeAndSlices)
{
    const std::vector<float> v = signal(200, 5);
    source("in", {"tx", "ty"}, {v, v}, 30);
    // Unscoped channels give no spectrum channels.
    spectrumOf("in", "segment off scope tx");
    EXPECT_EQ(names(cook("s")), (std::vector<std::string>{"txm"}));
    // Current Time Slice runs sliced when converting to a spectrum only.
    run("opparm s scope '*' segment on relative slice");
    auto *s = dynamic_cast<CHOP_Spectrum *>(node("s"));
    EXPECT_TRUE(s->isTimeSliced());
    auto got = cookSliced("s", 6);
    ASSERT_EQ(got.count("txm"), 1u);
    // One frame's slice at 30 a second is one sample: bin 0 of a 2-point
    // transform is x w0 / 2, times itself and N = 2.
    for (int i = 1; i < 6; i++) {
        const float w = (float)(0.54 + 0.44 * std::cos(M_PI / 3));
        EXPECT_NEAR(got["txm"][(size_t)i], (v[(size_t)i] * w) * (v[(size_t)i] * w) / 2, 1e-5)
            << i;
    }
    run("opparm s convert fromfreq");
    EXPECT_FALSE(s->isTimeSliced());
}

TEST_F(CHOP_SpectrumTest, LimitsAndFaults)
{
    source("in", {"a"}, {std::vector<float>(10, 1.0f)}, 1000);
    // More than 4,194,304 points: error 67 and no channels.
    spectrumOf("in", "units 1 relative abs start 0 end 4194304");
    EXPECT_EQ(cook("s"), nullptr);
    EXPECT_NE(errors("s").find("Can only analyze a maximum of 4,194,304 points."),
              std::string::npos)
        << errors("s");
    // Spectrum channels shorter than the transform's half (bins past them
    // count as 0) and longer than the transform (samples past it are 0).
    run("opparm s segment off phasesuffix p");
    run("opadd spectrum back; opwire s -0 back; opparm back convert fromfreq units 1 "
        "relative abs phasesuffix p start 0 end 99");
    const CL_Clip *clip = cook("back");
    ASSERT_NE(clip, nullptr) << errors("back");
    for (float x : samples(clip, "a"))
        EXPECT_TRUE(std::isfinite(x));
    source("long", {"am", "ap"}, {std::vector<float>(100, 1.0f), std::vector<float>(100, 0.0f)},
           1000);
    run("opwire long -0 back; opparm back start 0 end 9");
    clip = cook("back");
    ASSERT_NE(clip, nullptr) << errors("back");
    const std::vector<float> x = samples(clip, "a");
    ASSERT_EQ(x.size(), 100u);
    for (size_t i = 16; i < x.size(); i++)
        EXPECT_EQ(x[i], 0.0f) << i;
    // Without an input the engine refuses the cook; the operator's own
    // cook, asked anyway, reports error 2 rather than reading nothing.
    run("opadd spectrum lone");
    EXPECT_EQ(cook("lone"), nullptr);
    OP_Context ctx(0);
    EXPECT_GE(node("lone")->cookMyChop(ctx), UT_SEVERITY_ERROR);
    EXPECT_NE(errors("lone").find("Sample rate is zero"), std::string::npos) << errors("lone");
}

TEST_F(CHOP_SpectrumTest, KeptTransformsCountAgainstTheMemoryBudget)
{
    // Each node keeps its transform and work arrays between cooks: a
    // million points take about 30 MB beside a 2 MB output. With 64 MB
    // left, five such nodes cannot all cook.
    source("in", {"a"}, {std::vector<float>(10, 1.0f)}, 1000);
    ASSERT_NE(cook("in"), nullptr);
    const int cooked = cookWithinBudget(
        64 << 20, 5, "s",
        [](const std::string &name) {
            return "opadd spectrum " + name + "; opwire in -0 " + name + "; opparm " + name +
                   " units 1 relative abs start 0 end 524288";
        },
        [](CHOP_Node *n) {
            auto *s = dynamic_cast<CHOP_Spectrum *>(n);
            EXPECT_GT(s->getWorkBytes(), 16 << 20);
            EXPECT_LE(s->getWorkBytes(), (int64_t)CHOP_Spectrum::WORK_BYTES_PER_POINT << 20);
        });
    EXPECT_GE(cooked, 1);
    EXPECT_LT(cooked, 5);
    EXPECT_NE(errors("s4").find("budget"), std::string::npos) << errors("s4");
}

} // namespace
