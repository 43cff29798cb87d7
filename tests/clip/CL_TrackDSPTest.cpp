#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "clip/CL_Clip.h"
#include "clip/CL_Sequence.h"
#include "clip/CL_Track.h"
#include "math/UT_TransformOrder.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

namespace {

struct DspTrack
{
    CL_Clip clip;
    CL_Track *track;
    explicit DspTrack(const std::vector<float> &values)
        : clip(int(values.size()))
    {
        track = clip.addTrack("t");
        for (size_t i = 0; i < values.size(); i++)
            (*track)(int(i)) = values[i];
    }
    std::vector<float> values() const
    {
        return std::vector<float>(track->getData(),
                                  track->getData() + track->getLength());
    }
};

// A deterministic wobbly signal.
std::vector<float> signal(int n, float seed)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        v[size_t(i)] = std::sin(float(i) * 0.37f + seed) * 3.0f +
                       std::cos(float(i) * 1.9f) + float(i % 7) * 0.25f;
    return v;
}

void writeList(std::ostream &os, const std::vector<float> &v)
{
    os << " " << v.size();
    for (float x : v)
        os << " " << x;
}

// Runs track_ref.py in the given mode over the lines a test wrote.
void checkWithTrackRef(const std::string &mode, const std::string &lines)
{
    kvtest::ScratchDir dir;
    const std::string file = dir.file(mode + ".txt");
    ASSERT_TRUE(kvtest::writeFile(file, lines));
    std::string report;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/clip/track_ref.py' " + mode + " '" + file + "'",
                                 &report),
              0)
        << report;
}

// The interrupt test double: stops the running operation at its first
// poll.
int thePolls = 0;
void stopAtFirstPoll(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && ++thePolls >= 1)
        me->interrupt(0);
}

} // namespace

TEST(CL_TrackDSPTest, ConvolutionCases)
{
    DspTrack t({3, 1, 4, 1, 5});
    const float one[] = {1.0f}, centred[] = {0.0f, 1.0f, 0.0f};
    t.track->directConvolve(one, 1, 1, nullptr);
    EXPECT_EQ(t.values(), (std::vector<float>{3, 1, 4, 1, 5}));
    t.track->directConvolve(centred, 3, 1, nullptr);
    EXPECT_EQ(t.values(), (std::vector<float>{3, 1, 4, 1, 5}));

    DspTrack a({1, 1}), b({1, 2}), out({9, 9, 9}), tiny({0, 0});
    EXPECT_EQ(out.track->convolveTracks(*a.track, *b.track, 0, nullptr), 1);
    EXPECT_EQ(out.values(), (std::vector<float>{1, 3, 2}));
    EXPECT_EQ(tiny.track->convolveTracks(*a.track, *b.track, 0, nullptr), 0);

    EXPECT_EQ(CL_Track::fftChunkSize(20), 128);
    EXPECT_EQ(CL_Track::fftChunkSize(1264), 16384);
    EXPECT_EQ(CL_Track::fftChunkSize(16384), 0);
    EXPECT_EQ(t.track->fftConvolve(one, 16384, 1.0f, nullptr), 0);

    // Passes compound: two passes of (1, 1, 1)/3 equal one pass of the
    // kernel convolved with itself.
    DspTrack twice(signal(30, 0.0f)), once(signal(30, 0.0f));
    const float box[] = {1.f / 3, 1.f / 3, 1.f / 3};
    const float box2[] = {1.f / 9, 2.f / 9, 3.f / 9, 2.f / 9, 1.f / 9};
    twice.track->directConvolve(box, 3, 2, nullptr);
    once.track->directConvolve(box2, 5, 1, nullptr);
    // Away from the ends, where the extend rule enters the second pass.
    for (int i = 2; i < 28; i++)
        EXPECT_NEAR(twice.values()[size_t(i)], once.values()[size_t(i)], 1e-5);
}

// Convolution, FFT convolution, resampling, the cubic segment and rotation
// blends against numpy and scipy.
TEST(CL_TrackDSPTest, MatchesScipy)
{
    std::ostringstream os;
    os.precision(9);
    const char *modes[] = {"nearest", "nearest", "wrap", "mirror"};
    const int rules[] = {CL_EXTEND_HOLD, CL_EXTEND_HOLD, CL_EXTEND_CYCLE,
                         CL_EXTEND_MIRROR};
    // Short kernels by directConvolve over 40 samples. Then convolve, which
    // takes kernels of more than 64 taps through an overlap-add of
    // transforms (one plan kept across lengths and rules, as a cook keeps
    // it) and the shorter ones by direct summation: both are the centred
    // correlation, the long path apart from float rounding, well inside
    // correlate1d's 1e-4 here (kernels scaled to an absolute sum of 1, so
    // every output stays below the signal's peak of about 5).
    CL_ConvolvePlan plan;
    for (int m = 0; m < 4; m++)
        for (int L : {1, 3, 5, 9, 64, 65, 300, 1001})
        {
            const bool direct = L < 10;
            std::vector<float> k = signal(L, 2.0f);
            double sum = 0;
            for (float v : k)
                sum += std::fabs(v);
            for (float &v : k)
                v = direct ? v : float(v / sum);
            std::vector<float> d = signal(direct ? 40 : 2500, float(m));
            DspTrack t(d);
            t.track->setLeftExtend(rules[m]);
            t.track->setRightExtend(rules[m]);
            // The form without a plan takes the same road.
            ASSERT_EQ(direct ? t.track->directConvolve(k.data(), L, 1, nullptr)
                      : m == 1 ? t.track->convolve(k.data(), L, 1, nullptr)
                               : t.track->convolve(k.data(), L, 1, plan, nullptr),
                      1);
            os << "corr " << modes[m];
            writeList(os, k);
            writeList(os, d);
            for (float v : t.values())
                os << " " << v;
            os << "\n";
        }
    // The FFT convolution multiplies the spectra as complex numbers; with
    // their real and imaginary parts multiplied apart its output would
    // not be the convolution scipy gives.
    for (int L : {20, 100, 700})
    {
        std::vector<float> k = signal(L, 1.0f), d = signal(3000, 0.5f);
        DspTrack t(d);
        ASSERT_EQ(t.track->fftConvolve(k.data(), L, 1.0f, nullptr), 1);
        os << "oa";
        writeList(os, k);
        writeList(os, d);
        for (float v : t.values())
            os << " " << v;
        os << "\n";
    }
    for (auto sd : {std::pair<int, int>(5, 17), {7, 64}, {2, 9}})
    {
        std::vector<float> s = signal(sd.first, 0.3f);
        std::vector<float> lin(size_t(sd.second)), cub(size_t(sd.second));
        ASSERT_EQ(CLresample(s.data(), sd.first, lin.data(), sd.second, 1, 0, 0, 0, nullptr), 1);
        ASSERT_EQ(CLresample(s.data(), sd.first, cub.data(), sd.second, 2, 0, 0, 0, nullptr), 1);
        os << "interp";
        writeList(os, s);
        writeList(os, lin);
        os << "\nhermite";
        writeList(os, s);
        writeList(os, cub);
        os << "\n";
    }
    const float segs[][6] = {{0, 1, 2, 1, -1, 0.5f}, {2, 0, 0, 5, 3, -1},
                             {-1, 4, 1, 3, 4, 1}};
    for (const auto &c : segs)
    {
        float co[4];
        ASSERT_EQ(CLcubicSegment(c[0], c[1], c[2], c[3], c[4], c[5], co), 1);
        os << "cubic";
        for (float v : c)
            os << " " << v;
        for (float v : co)
            os << " " << v;
        os << "\n";
    }
    // The last four lie more than half a turn apart (100 and -100 also as
    // the quaternions first made of them): the blend takes the shorter arc.
    const float rot[][6] = {{10, 20, 30, 40, -10, 70}, {0, 0, 0, 90, 0, 0},
                            {-30, 45, 10, -20, 60, 40}, {350, 0, 0, 10, 0, 0},
                            {170, 0, 0, -170, 0, 0}, {100, 0, 0, -100, 0, 0},
                            {120, 50, -80, -150, -40, 100}};
    for (const auto &r : rot)
    {
        const float w[] = {0.0f, 0.25f, 0.5f, 0.9f, 1.0f};
        float x[5], y[5], z[5];
        CLfillRotationBlend(x, y, z, r[0], r[1], r[2], r[3], r[4], r[5], 5, w,
                            nullptr, UT_TransformOrder());
        os << "slerp";
        for (float v : r)
            os << " " << v;
        os << " 5";
        for (float v : w)
            os << " " << v;
        for (int i = 0; i < 5; i++)
            os << " " << x[i] << " " << y[i] << " " << z[i];
        os << "\n";
    }
    checkWithTrackRef("dsp", os.str());
}

TEST(CL_TrackDSPTest, EvaluateRotationsBlendsBetweenSamples)
{
    // x samples 350, 370, 400 (y and z 0): stored turns are kept, and the
    // blends lie on the shorter arcs. The clip starts at index 5.
    CL_Clip clip(3);
    clip.setStart(5.0f);
    CL_Track *t[3];
    for (int a = 0; a < 3; a++)
    {
        t[a] = clip.addTrack("r");
        t[a]->constant(0.0f);
    }
    (*t[0])(0) = 350.0f;
    (*t[0])(1) = 370.0f;
    (*t[0])(2) = 400.0f;
    ASSERT_EQ(clip.addRotation(0, 1, 2), 1);
    float x[5], y[5], z[5];
    EXPECT_EQ(clip.evaluateRotations(1, 5.0f, 7.0f, x, y, z, 5), 0);
    ASSERT_EQ(clip.evaluateRotations(0, 5.0f, 7.0f, x, y, z, 5), 1);
    // Halfway between 350 and 370 (= 10) the arc passes 0, read as the
    // turn nearest the straight blend of the angles: 360.
    const float want[] = {350, 360, 370, 385, 400};
    for (int k = 0; k < 5; k++)
    {
        SCOPED_TRACE(k);
        EXPECT_NEAR(x[k], want[k], 1e-3);
        EXPECT_NEAR(y[k], 0.0f, 1e-3);
        EXPECT_NEAR(z[k], 0.0f, 1e-3);
    }
    // Past the data the tracks' extend rules (hold by default) apply.
    ASSERT_EQ(clip.evaluateRotations(0, 6.5f, 9.5f, x, y, z, 3), 1);
    EXPECT_NEAR(x[0], 385.0f, 1e-3);
    EXPECT_NEAR(x[1], 400.0f, 1e-3);
    EXPECT_NEAR(x[2], 400.0f, 1e-3);
}

TEST(CL_TrackDSPTest, ResampleCases)
{
    const float two[] = {0, 10}, four[] = {0, 1, 2, 3}, wrap[] = {350, 10};
    float out[3];
    CLresample(two, 2, out, 3, 1, 0, 0, 0, nullptr);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0, 5, 10}));
    CLresample(two, 2, out, 3, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0, 10, 10}));
    CLresample(four, 4, out, 2, 1, 0, 0, 0, nullptr);
    EXPECT_FLOAT_EQ(out[0], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(out[1], 2.5f);
    CLresample(four, 4, out, 2, 1, 1, 0, 0, nullptr);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[1], 7.5f);
    CLresample(wrap, 2, out, 3, 1, 0, 1, 360, nullptr);
    EXPECT_FLOAT_EQ(out[1], 360.0f);
    // One value: the source step is 0, the box has no width and nothing
    // weighs in; the nearest sample stands for the other methods.
    const float three[] = {3, 1, 2};
    for (int method : {0, 1, 2}) {
        SCOPED_TRACE(method);
        out[0] = -1;
        ASSERT_EQ(CLresample(three, 3, out, 1, method, 0, 0, 0, nullptr), 1);
        EXPECT_EQ(out[0], method == 1 ? 0.0f : 3.0f);
    }
    EXPECT_EQ(CLresample(two, 2, out, 3, 3, 0, 0, 0, nullptr), 0);

    // Pulse preserve keeps a step sharp where linear smears it.
    const float step[] = {0, 0, 0, 0, 10, 10, 10, 10};
    float pulse[15];
    ASSERT_EQ(CLresample(step, 8, pulse, 15, 3, 0, 0, 0, nullptr), 1);
    EXPECT_FLOAT_EQ(pulse[0], 0.0f);
    EXPECT_FLOAT_EQ(pulse[14], 10.0f);
    int between = 0;
    for (float v : pulse)
        between += v > 0.5f && v < 9.5f;
    EXPECT_LE(between, 1);
}

TEST(CL_TrackDSPTest, ReshapingCases)
{
    DspTrack spike({0, 0, 10, 0, 0});
    spike.track->despike(1.0f, 1.0f, 2, nullptr);
    EXPECT_EQ(spike.values(), (std::vector<float>(5, 0.0f)));

    DspTrack q({2.9f, 3.1f, 7.0f});
    q.track->quantize(10, 0, 3, 2, 0, 0, 0, 1);
    EXPECT_EQ(q.values(), (std::vector<float>{2, 4, 7}));
    q.track->quantize(10, 0, 3, 2, 0, 0, 5, 1); // first > last: nothing
    EXPECT_EQ(q.values(), (std::vector<float>{2, 4, 7}));

    struct Case
    {
        int mode;
        float in, out;
    } cases[] = {{1, 12, 10}, {1, -3, 0}, {2, 12, 2}, {2, -3, 7},
                 {3, 12, 8},  {3, 25, 5}, {3, 5, 5},  {0, 12, 12}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.in));
        EXPECT_FLOAT_EQ(CLlimitValue(0, 10, c.mode, c.in), c.out);
    }
    DspTrack lim({12, -3, 12, 12});
    lim.track->limit(0, 10, 2, 0, 2);
    EXPECT_EQ(lim.values(), (std::vector<float>{2, 7, 12, 12}));
    lim.track->limit(0, 10, 1, 3, 1); // wraps: 3 .. length-2, then 0 .. 0
    EXPECT_EQ(lim.values(), (std::vector<float>{2, 7, 12, 12}));
    lim.track->limit(0, 10, 1, -40, 400); // indices are held to the track
    EXPECT_EQ(lim.values(), (std::vector<float>{2, 7, 10, 10}));
}

TEST(CL_TrackDSPTest, MixingCases)
{
    DspTrack base({1, 1, 1, 1});
    DspTrack add({5, 6});
    base.clip.setRate(1.0f);
    base.track->mixIn(*add.track, 1.0f, 0);
    EXPECT_EQ(base.values(), (std::vector<float>{1, 6, 7, 1}));
    base.track->mixIn(*add.track, 3.0f, 1); // past the end: clamped
    EXPECT_EQ(base.values(), (std::vector<float>{0, 0, 0, 5}));
    base.track->mixIn(*add.track, -1.0f, 1);
    EXPECT_EQ(base.values(), (std::vector<float>{6, 0, 0, 0}));

    DspTrack rises({0, 2, 3, 0, 5, 0});
    rises.clip.setRate(2.0f);
    std::vector<float> times, values;
    EXPECT_EQ(rises.track->findRises(1.0f, times, values), 2);
    EXPECT_EQ(times, (std::vector<float>{0.5f, 2.0f}));
    EXPECT_EQ(values, (std::vector<float>{2, 5}));

    // Blends with a period go the short way round.
    EXPECT_NEAR(CLblendValue(350, 10, 1, 0.5f, 360), 360.0f, 1e-4);
    EXPECT_NEAR(CLblendValue(10, 350, 1, 0.5f, 360), 0.0f, 1e-4);
    DspTrack angle({350, 350});
    CL_Envelope env;
    env.set(-1, -1, 5, 5, 1.0f, 0, 0); // weight 1 over the track
    const float target[] = {10, 10};
    angle.track->blendShape(0, target, 2, 0, env, 0);
    EXPECT_EQ(angle.values(), (std::vector<float>{10, 10}));
}

// The block filter's overlap and pad fractions come from a synth's
// parameters: one that is no number or lies outside 0 .. 1 is held to that
// range (a pad of 1 or more leaves no block: the track stays as it was),
// so no block reaches before its buffer. With every gain 1 the filter
// passes the signal through, whatever the fractions.
TEST(CL_TrackDSPTest, FilterFractionsOutsideTheUnitAreHeld)
{
    const std::vector<float> data = signal(300, 0.5f);
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float overlap, pad;
    } cases[] = {{0.25f, std::nanf("")}, {std::nanf(""), 0.2f}, {0.25f, -0.5f}, {-inf, 0.2f},
                 {inf, 0.2f},           {0.25f, inf},         {0.25f, 1e30f}, {2.0f, -1e30f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.overlap << " " << c.pad);
        DspTrack t(data);
        std::vector<float> g(64, 1.0f);
        t.track->filter(64, 1, c.overlap, c.pad, g.data(), nullptr, nullptr, nullptr, 1, nullptr);
        const std::vector<float> got = t.values();
        ASSERT_EQ(got.size(), data.size());
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_NEAR(got[i], data[i], 1e-3f) << i;
    }
}

TEST(CL_TrackDSPTest, InterruptedOperationsLeaveTheTrack)
{
    UT_Interrupt *irq = UTgetInterrupt();
    irq->setEnabled(1, 0);
    irq->setCallback(stopAtFirstPoll);
    const std::vector<float> data = signal(64, 0.0f);
    const float kernel[] = {0.25f, 0.5f, 0.25f};
    struct Case
    {
        const char *name;
        void (*run)(CL_Track &, const float *);
    } cases[] = {
        // Every form polls the interrupt it is given.
        {"direct", [](CL_Track &t, const float *k) { t.directConvolve(k, 3, 2, UTgetInterrupt()); }},
        {"direct with a plan",
         [](CL_Track &t, const float *k) {
             CL_ConvolvePlan plan;
             t.convolve(k, 3, 2, plan, UTgetInterrupt());
         }},
        {"overlap-add of a long kernel",
         [](CL_Track &t, const float *) {
             const std::vector<float> k(65, 1.0f / 65);
             CL_ConvolvePlan plan;
             t.convolve(k.data(), 65, 2, plan, UTgetInterrupt());
         }},
        {"despike", [](CL_Track &t, const float *) { t.despike(0.01f, 1.0f, 2, UTgetInterrupt()); }},
        {"fft", [](CL_Track &t, const float *k) { t.fftConvolve(k, 3, 1, UTgetInterrupt()); }},
        {"filter",
         [](CL_Track &t, const float *) {
             std::vector<float> g(64, 0.5f);
             t.filter(64, 1, 0.25f, 0.2f, g.data(), nullptr, nullptr, nullptr, 1,
                      UTgetInterrupt());
         }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        DspTrack t(data);
        thePolls = 0;
        irq->opStart("outer");
        c.run(*t.track, kernel);
        irq->opEnd();
        EXPECT_GE(thePolls, 1);
        EXPECT_EQ(t.values(), data);
    }
    // A sequencing stopped at its first poll writes nothing.
    DspTrack seg(data);
    thePolls = 0;
    irq->opStart("outer");
    std::vector<float> out;
    CL_TrackList list = {seg.track, seg.track};
    CLsequenceTracks(out, list, 2, 0.5f, 0, 0, 1, 0, 360, 0, 1, 1, 0, nullptr,
                     UTgetInterrupt());
    irq->opEnd();
    EXPECT_TRUE(out.empty());
    irq->setCallback(nullptr);
    irq->setEnabled(0, 0);
}

TEST(CL_TrackDSPTest, BlockFilterWithUnitGainsKeepsTheTrack)
{
    const std::vector<float> data = signal(300, 0.7f);
    for (int crossfade : {0, 1})
    {
        SCOPED_TRACE(crossfade);
        DspTrack t(data);
        std::vector<float> gains(64, 1.0f);
        ASSERT_EQ(t.track->filter(64, 1, 0.25f, crossfade ? 0.2f : 0.0f,
                                  gains.data(), nullptr, nullptr, nullptr,
                                  crossfade, nullptr),
                  1);
        for (size_t i = 0; i < data.size(); i++)
            ASSERT_NEAR(t.values()[i], data[i], 1e-3) << i;
    }
}

namespace {

// The gains track_ref.py's block_gains gives the pair at q, set by the
// filter's callback; the calls are kept to be checked too.
struct BlockGains
{
    bool two = true;
    std::vector<std::pair<int, int>> calls;
};
void setBlockGains(void *data, int n, float, float *g1, float *g2, int q, int index)
{
    auto *b = static_cast<BlockGains *>(data);
    b->calls.push_back({q, index});
    for (int i = 0; i < n; i++)
    {
        const double bin = std::min(i, n - i);
        g1[i] = float(1.0 / (1.0 + std::pow(bin / (4.0 + q % 5), 2.0)));
        if (b->two)
            g2[i] = float(0.5 + 0.5 * std::cos(bin * 0.2));
    }
}

} // namespace

// The cross-fade block filter with gains that shape the spectrum and
// change from pair to pair, against a transcription of its rules in
// track_ref.py: pad, hop and overlap sizes (an overlap of the whole block
// falls to 95 %), the window and its inverse, the two blocks of a pair in
// one transform, real and imaginary gains apart (or the real ones for
// both), the cross-fade over each overlap and the extend rule past the
// end, with the callback's positions and indices.
TEST(CL_TrackDSPTest, CrossfadeBlockFilterMatchesTheRules)
{
    struct Case
    {
        int n;
        float overlap, pad;
        bool two;
        int length;
    } cases[] = {
        {64, 0.25f, 0.2f, true, 300},
        {128, 0.5f, 0.2f, true, 517},
        {32, 1.0f, 0.2f, false, 97},
        {64, 0.3f, 0.0f, true, 200},
    };
    std::ostringstream os;
    os.precision(9);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.n);
        const std::vector<float> data = signal(c.length, 0.2f * float(c.n));
        DspTrack t(data);
        BlockGains gains;
        gains.two = c.two;
        std::vector<float> g1(size_t(c.n), 1.0f), g2(size_t(c.n), 1.0f);
        ASSERT_EQ(t.track->filter(c.n, 1, c.overlap, c.pad, g1.data(),
                                  c.two ? g2.data() : nullptr, setBlockGains,
                                  &gains, 1, nullptr),
                  1);
        os << "block " << c.n << " " << c.overlap << " " << c.pad << " "
           << (c.two ? 1 : 0) << " " << c.length;
        for (float v : data)
            os << " " << v;
        for (float v : t.values())
            os << " " << v;
        os << " " << gains.calls.size();
        for (const auto &call : gains.calls)
            os << " " << call.first << " " << call.second;
        os << "\n";
    }
    checkWithTrackRef("block", os.str());
}

namespace {

// A gain callback that runs an FFT convolution of its own, of another size,
// on the same thread while the outer filter runs.
struct NestedRun
{
    std::vector<float> data, kernel;
    std::vector<std::vector<float>> results;
};
void convolveInside(void *data, int, float, float *, float *, int, int)
{
    auto *run = static_cast<NestedRun *>(data);
    DspTrack inner(run->data);
    inner.track->fftConvolve(run->kernel.data(), int(run->kernel.size()), 1.0f, nullptr);
    run->results.push_back(inner.values());
}

} // namespace

// The transforms kept between runs: runs of different sizes one after the
// other, and a run inside another's callback, give what a lone run gives.
TEST(CL_TrackDSPTest, FilterRunsAgreeWhateverRanBefore)
{
    NestedRun run{signal(500, 0.3f), signal(40, 1.1f), {}};
    DspTrack alone(run.data);
    ASSERT_EQ(alone.track->fftConvolve(run.kernel.data(), 40, 1.0f, nullptr), 1);

    const std::vector<float> data = signal(300, 0.7f);
    std::vector<float> gains(64, 0.5f);
    DspTrack plain(data), nested(data);
    ASSERT_EQ(plain.track->filter(64, 1, 0.25f, 0.2f, gains.data(), nullptr,
                                  nullptr, nullptr, 1, nullptr),
              1);
    ASSERT_EQ(nested.track->filter(64, 1, 0.25f, 0.2f, gains.data(), nullptr,
                                   convolveInside, &run, 1, nullptr),
              1);
    EXPECT_EQ(nested.values(), plain.values());
    ASSERT_FALSE(run.results.empty());
    for (const std::vector<float> &r : run.results)
        EXPECT_EQ(r, alone.values());

    // Again after the other sizes ran.
    DspTrack again(run.data);
    ASSERT_EQ(again.track->fftConvolve(run.kernel.data(), 40, 1.0f, nullptr), 1);
    EXPECT_EQ(again.values(), alone.values());
}

namespace {

std::vector<int> thePitchPositions;
float pitchOneOctaveUp(void *, int position, int)
{
    thePitchPositions.push_back(position);
    return 1.0f;
}

// The angular frequency (radians per sample, on a grid of 0.005) with the
// largest spectral magnitude in v[from, to).
double peakFrequency(const std::vector<float> &v, size_t from, size_t to)
{
    double best = 0.0, bestMag = -1.0;
    for (double w = 0.1; w < 1.5; w += 0.005)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = from; i < to; i++)
        {
            re += v[i] * std::cos(w * double(i));
            im -= v[i] * std::sin(w * double(i));
        }
        double mag = re * re + im * im;
        if (mag > bestMag)
        {
            bestMag = mag;
            best = w;
        }
    }
    return best;
}

} // namespace

TEST(CL_TrackDSPTest, PitchShifting)
{
    // Many periods per block, so that the grain rate stays far below the
    // tone.
    std::vector<float> wave(4000);
    for (size_t i = 0; i < wave.size(); i++)
        wave[i] = std::sin(float(i) * 0.6f);
    DspTrack same(wave);
    ASSERT_EQ(same.track->pitchShift(0.0f, 64, nullptr, nullptr, nullptr, nullptr), 1);
    for (size_t i = 0; i < wave.size(); i++)
        ASSERT_NEAR(same.values()[i], wave[i], 1e-5) << i;

    // An octave up (through the callback, asked at each block's centre)
    // about doubles the crossings away from the ends.
    DspTrack up(wave);
    thePitchPositions.clear();
    ASSERT_EQ(up.track->pitchShift(0.0f, 256, nullptr, pitchOneOctaveUp, nullptr, nullptr), 1);
    EXPECT_EQ(thePitchPositions.front(), 128);
    EXPECT_EQ(thePitchPositions[1], 384);
    EXPECT_NEAR(peakFrequency(up.values(), 500, 3500), 1.2, 0.02);

    DspTrack down(wave);
    ASSERT_EQ(down.track->pitchShift(-1.0f, 256, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_NEAR(peakFrequency(down.values(), 500, 3500), 0.3, 0.02);
    for (float v : down.values())
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(down.track->pitchShift(0.0f, 0, nullptr, nullptr, nullptr, nullptr), 0);
}

// Shifts by fixed pitches, down and up, with even and odd hops, sample by
// sample against a transcription of the grain rules in track_ref.py. The
// transcription's up-shift grains read the track itself: from a stretch of
// 5/3 on (pitch 0.9, 1 and 2 here) the W + b0 + b1 samples the rule reads
// end before the grain's last positions, which would otherwise all take
// the last sample read, a flat tail in every grain.
TEST(CL_TrackDSPTest, PitchShiftMatchesTheRules)
{
    std::ostringstream os;
    os.precision(9);
    const std::vector<float> wave = signal(700, 0.2f);
    for (float pitch : {-1.0f, -0.5f, 0.3f, 0.5f, 0.9f, 1.0f, 2.0f})
        for (int hop : {32, 45})
        {
            DspTrack t(wave);
            ASSERT_EQ(t.track->pitchShift(pitch, hop, nullptr, nullptr, nullptr, nullptr), 1);
            os << "pitch " << pitch << " " << hop;
            writeList(os, wave);
            writeList(os, t.values());
            os << "\n";
        }
    checkWithTrackRef("pitch", os.str());
}

TEST(CL_TrackDSPTest, ClipRotationAndWeightTrackBlends)
{
    CL_Clip clip(3);
    clip.setStart(10.0f);
    CL_Track *t[3];
    for (int a = 0; a < 3; a++)
    {
        t[a] = clip.addTrack("r");
        t[a]->constant(0.0f);
    }
    ASSERT_EQ(clip.addRotation(0, 1, 2), 1);

    // A weight track rising 0 .. 1 over its own range: the first sample
    // keeps its rotation, the last takes the target.
    CL_Clip weightClip(2);
    weightClip.setStart(-4.0f);
    CL_Track *w = weightClip.addTrack("w");
    (*w)(0) = 0.0f;
    (*w)(1) = 1.0f;
    const float x[] = {40, 40, 40}, y[] = {0, 0, 0}, z[] = {0, 0, 0};
    EXPECT_EQ(clip.slerpRotation(1, x, y, z, 3, 10.0f, nullptr, w), 0);
    ASSERT_EQ(clip.slerpRotation(0, x, y, z, 3, 10.0f, nullptr, w), 1);
    EXPECT_NEAR((*t[0])(0), 0.0f, 1e-3);
    EXPECT_NEAR((*t[0])(1), 20.0f, 1e-3);
    EXPECT_NEAR((*t[0])(2), 40.0f, 1e-3);

    // The same weights through a plain track blend: mix 0 cross-fades.
    CL_Clip plain(3);
    CL_Track *p = plain.addTrack("p");
    p->constant(2.0f);
    const float target[] = {6, 6, 6};
    p->blendTrack(0.0f, target, 3, 0.0f, w, 0.0f);
    EXPECT_FLOAT_EQ((*p)(0), 2.0f);
    EXPECT_FLOAT_EQ((*p)(1), 4.0f);
    EXPECT_FLOAT_EQ((*p)(2), 6.0f);
    // Mix 1 adds the weighted values.
    p->constant(2.0f);
    p->blendTrack(0.0f, target, 3, 1.0f, w, 0.0f);
    EXPECT_FLOAT_EQ((*p)(2), 8.0f);
}

// Despiking, slope classes, quantizing and limiting of jumpy signals (some
// samples whole numbers, so that steps of equal size and flat runs occur)
// against a transcription of their rules in track_ref.py.
TEST(CL_TrackDSPTest, ReshapingMatchesTheRules)
{
    std::ostringstream os;
    os.precision(9);
    unsigned seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 8) % 2000) / 100.0f - 10.0f;
    };
    for (int c = 0; c < 40; c++)
    {
        std::vector<float> d(size_t(5 + c % 13));
        for (size_t i = 0; i < d.size(); i++)
            d[i] = i % 3 == 0 ? std::trunc(next()) : next();
        const float threshold = 1.0f + float(c % 5), effect = 0.25f * float(c % 5);
        const int width = 1 + c % 4;
        DspTrack spiky(d);
        spiky.track->despike(threshold, effect, width, nullptr);
        os << "despike " << threshold << " " << effect << " " << width;
        writeList(os, d);
        writeList(os, spiky.values());
        os << "\n";

        std::vector<int> flags(d.size());
        ASSERT_EQ(CLclassifySlopes(flags.data(), d.data(), int(d.size())), int(d.size()));
        os << "classify";
        writeList(os, d);
        for (int f : flags)
            os << " " << f;
        os << "\n";

        const int mode = 1 + c % 3;
        DspTrack q(d);
        q.track->quantize(6, -4, mode, 1.5f, 0.25f, c % 2, 0, int(d.size()) - 1);
        os << "quant " << mode << " " << c % 2;
        writeList(os, d);
        writeList(os, q.values());
        os << "\n";

        os << "limit";
        writeList(os, d);
        for (int m = 0; m < 4; m++)
            for (float x : d)
                os << " " << CLlimitValue(3, -2.5f, m, x);
        os << "\n";
    }
    checkWithTrackRef("reshape", os.str());
}
