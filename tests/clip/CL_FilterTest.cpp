// The block filters: the block driver's steps, the frequency-domain filter
// against a Python transcription, gathering against scipy's correlate1d,
// the spike remover, stamping at threshold crossings, echo taps, and the
// saved form's loader on good and bad input.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip/CL_Convolver.h"
#include "clip/CL_Despike.h"
#include "clip/CL_Echo.h"
#include "clip/CL_FFTFilter.h"
#include "clip/CL_Filter.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Endian.h"

namespace {

// Records the size and first sample of every block it is given.
class BlockLog : public CL_Filter {
public:
    BlockLog(int size, int history) : CL_Filter(size, history) {}
    std::vector<int> sizes;
    std::vector<std::vector<float>> windows;

protected:
    void doOp(int k, float *out) override
    {
        sizes.push_back(k);
        windows.emplace_back(myBuffer.begin(), myBuffer.begin() + myFill + k);
        for (int i = 0; i < k && out; i++)
            out[i] = -myBuffer[(size_t)(myFill + i)];
    }
};

void writeLine(std::ostream &os, const float *v, int n)
{
    for (int i = 0; i < n; i++)
        os << (i ? " " : "") << v[i];
    os << "\n";
}

} // namespace

TEST(CL_FilterTest, BlocksKeepTheirHistory)
{
    BlockLog f(8, 3);
    EXPECT_EQ(f.getStep(), 5);
    std::vector<float> in(12), out(12);
    for (int i = 0; i < 12; i++)
        in[(size_t)i] = float(i + 1);
    f.reset(0);
    f.process(12, in.data(), out.data());
    EXPECT_EQ(f.sizes, (std::vector<int>{5, 5, 2}));
    // Each block sees the samples before it, at most size - k of them.
    EXPECT_EQ(f.windows[0], (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(f.windows[1], (std::vector<float>{3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(f.windows[2], (std::vector<float>{5, 6, 7, 8, 9, 10, 11, 12}));
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(out[(size_t)i], -in[(size_t)i]);
    EXPECT_EQ(f.getFill(), 8);

    // A step that is not positive processes nothing.
    CL_FFTFilter none(8, 4);
    EXPECT_EQ(none.getStep(), 0);
    out.assign(12, 7.0f);
    none.process(12, in.data(), out.data());
    EXPECT_EQ(out[0], 7.0f);

    // Resizing with keep leaves the first fill samples.
    f.resize(4, 1);
    EXPECT_EQ(f.getFill(), 4);
    EXPECT_EQ(std::vector<float>(f.getBuffer(), f.getBuffer() + 4),
              (std::vector<float>{5, 6, 7, 8}));
    f.resize(6, 0);
    EXPECT_EQ(f.getFill(), 0);
    EXPECT_EQ(f.getBuffer()[5], 0.0f);
}

TEST(CL_FilterTest, FrequencyFilterPassesAndMatchesTheTranscription)
{
    // Gains of 1 return a ramp unchanged once the continuity step of the
    // first chunk (pulled from 0) has died away: it shrinks about a
    // hundredfold a chunk.
    CL_FFTFilter pass(64, 8);
    ASSERT_EQ(pass.getTransformSize(), 64);
    std::vector<float> ones(64, 1.0f);
    pass.setGains(ones.data(), nullptr);
    pass.reset(0);
    const int n = 300;
    std::vector<float> in((size_t)n), out((size_t)n);
    for (int i = 0; i < n; i++)
        in[(size_t)i] = 0.01f * float(i) - 1.0f;
    pass.process(n, in.data(), out.data());
    for (int i = 3 * pass.getStep(); i < n; i++)
        ASSERT_NEAR(out[(size_t)i], in[(size_t)i], 1e-4) << i;
    // The window: 0.54 at both ends, near 0.98 in the middle.
    EXPECT_NEAR(pass.getWindow()[0], 0.54f, 1e-6);
    EXPECT_NEAR(pass.getWindow()[63], 0.54f, 1e-6);
    EXPECT_NEAR(pass.getWindow()[32], 0.54f + 0.44f * std::cos(M_PI / 64), 1e-6);

    // A low-pass table, and one with other imaginary gains, against the
    // transcription in Python.
    std::ostringstream os;
    os.precision(9);
    std::vector<float> sig((size_t)n);
    for (int i = 0; i < n; i++)
        sig[(size_t)i] = std::sin(0.05f * i) + 0.5f * std::sin(1.9f * i) +
                         (i % 37 == 0 ? 1.0f : 0.0f);
    struct Case {
        int size, discard;
        bool imag;
    } cases[] = {{64, 8, false}, {32, 4, true}, {64, 0, false}};
    for (const Case &c : cases) {
        CL_FFTFilter f(c.size, c.discard);
        std::vector<float> ga((size_t)c.size), gb((size_t)c.size);
        for (int k = 0; k < c.size; k++) {
            const int bin = std::min(k, c.size - k);
            ga[(size_t)k] = bin < c.size / 8 ? 1.0f : 0.1f;
            gb[(size_t)k] = 1.0f - 0.02f * float(k);
        }
        f.setGains(ga.data(), c.imag ? gb.data() : nullptr);
        f.reset(0);
        f.process(n, sig.data(), out.data());
        os << "fft " << c.size << " " << c.discard << "\n";
        writeLine(os, ga.data(), c.size);
        if (c.imag)
            writeLine(os, gb.data(), c.size);
        else
            os << "-\n";
        writeLine(os, sig.data(), n);
        writeLine(os, out.data(), n);
    }

    // Gathering with a kernel whose history is the kernel's length.
    const std::vector<std::vector<float>> kernels = {
        {0.25f, 0.5f, 0.25f}, {1, -1}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, -0.6f, 0.7f}, {2}};
    for (const auto &k : kernels) {
        CL_Convolver g(16);
        g.setHistory((int)k.size());
        g.setKernel((int)k.size(), k.data(), 0);
        g.reset(0);
        // Blocks of several sizes, as slices of a cook come.
        int done = 0;
        for (int step : {1, 7, 30, 2, 100, 160})
            if (done < n) {
                const int m = std::min(step, n - done);
                g.process(m, sig.data() + done, out.data() + done);
                done += m;
            }
        os << "gather\n";
        writeLine(os, k.data(), (int)k.size());
        writeLine(os, sig.data(), n);
        writeLine(os, out.data(), n);
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("filter.txt"), os.str()));
    std::string report;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/clip/filter_ref.py' '" +
                                     dir.file("filter.txt") + "'",
                                 &report),
              0)
        << report;
}

TEST(CL_FilterTest, DespikePutsASpikeOnItsNeighboursLine)
{
    struct Case {
        const char *what;
        std::vector<float> in;
        std::vector<float> cleaned; // the input as it comes out
        float effect;
    } cases[] = {
        {"flat", {0, 0, 0, 5, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"ramp", {0, 0.05f, 0.1f, 5.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.45f},
         {0, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.45f}, 1},
        {"two wide", {0, 0, 5, 5, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"a spike within the tolerance stays", {0, 0, 0, 0.05f, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0.05f, 0, 0, 0, 0, 0, 0}, 1},
    };
    const int window = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CL_Despike d(window, c.in[0]);
        d.setup(window, 0.1f, c.effect);
        std::vector<float> out;
        std::vector<float> in = c.in;
        in.resize(in.size() + window + 1, in.back());
        for (float x : in) {
            float o = 0;
            d.shift(1, &x, 1, &o, 1);
            out.push_back(o);
        }
        for (int i = 0; i <= window; i++)
            EXPECT_FLOAT_EQ(out[(size_t)i], c.in[0]);
        for (size_t i = 0; i < c.cleaned.size(); i++)
            EXPECT_NEAR(out[i + window + 1], c.cleaned[i], 1e-6) << i;
    }
    // More than one sample a call is refused with a message.
    CL_Despike d(2, 0);
    float two[2] = {9, 9};
    testing::internal::CaptureStderr();
    d.shift(2, two, 0, nullptr, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Can only handle 1 sample in CL_Despike::doShiftOp"),
              std::string::npos);
}

// Spikes of one and several samples on a slope, a step that stays, and a
// stretch of jitter, against the Python transcription of the spike
// remover in single precision.
TEST(CL_FilterTest, DespikeMatchesTheTranscription)
{
    const int n = 160;
    std::vector<float> sig((size_t)n);
    for (int i = 0; i < n; i++) {
        float v = 0.5f * std::sin(0.07f * float(i));
        if (i % 23 == 5)
            v += 3.0f;                       // one-sample spikes
        if (i % 41 == 17 || i % 41 == 18)
            v -= 2.0f;                       // two-sample spikes
        if (i >= 100)
            v += 1.5f;                       // a step that stays
        if (i >= 120 && i < 140)
            v += (i % 3 - 1) * 0.25f;        // jitter around the tolerance
        sig[(size_t)i] = v;
    }
    std::ostringstream os;
    os.precision(9);
    struct Case {
        int window;
        float tolerance, effect;
    } cases[] = {{1, 0.1f, 1}, {3, 0.1f, 1}, {6, 0.3f, 1}, {3, 0.2f, 0.5f}};
    for (const Case &c : cases) {
        CL_Despike d(c.window, sig[0]);
        d.setup(c.window, c.tolerance, c.effect);
        std::vector<float> out((size_t)n);
        for (int i = 0; i < n; i++)
            d.shift(1, &sig[(size_t)i], 1, &out[(size_t)i], 1);
        os << "despike " << c.window << " " << c.tolerance << " " << c.effect
           << "\n";
        writeLine(os, sig.data(), n);
        writeLine(os, out.data(), n);
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("despike.txt"), os.str()));
    std::string report;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/clip/filter_ref.py' '" +
                                     dir.file("despike.txt") + "'",
                                 &report),
              0)
        << report;
}

// A wider window keeps the samples at the end of the longer buffer and
// repeats the oldest one in front; a reset keeps the samples and only
// starts the slope again.
TEST(CL_FilterTest, DespikeWindowGrowsAroundItsSamples)
{
    CL_Despike d(2, 0);
    d.setup(2, 0.1f, 1);
    // Three ramp samples with steps of 0.05 (within the tolerance): the
    // buffer then holds 0.05 0.1 0.15 and the newest slot.
    for (float x : {0.05f, 0.1f, 0.15f}) {
        float o = 0;
        d.shift(1, &x, 1, &o, 1);
    }
    ASSERT_EQ(d.getSize(), 4);
    const std::vector<float> before(d.getBuffer(), d.getBuffer() + 4);
    EXPECT_NEAR(d.getSlope(), 0.05f, 1e-6);
    d.setup(4, 0.1f, 1);
    EXPECT_EQ(d.getSize(), 6);
    EXPECT_EQ(d.getHistory(), 5);
    EXPECT_EQ(d.getFill(), 5);
    EXPECT_EQ(d.getSlope(), 0.0f);
    const std::vector<float> grown(d.getBuffer(), d.getBuffer() + 6);
    EXPECT_EQ(grown, (std::vector<float>{before[0], before[0], before[0],
                                         before[1], before[2], before[3]}));

    // The same window again changes nothing but the settings.
    d.setup(4, 0.2f, 0.5f);
    EXPECT_EQ(std::vector<float>(d.getBuffer(), d.getBuffer() + 6), grown);

    d.reset(7.0f);
    EXPECT_EQ(d.getFill(), 5);
    EXPECT_EQ(d.getSlope(), 0.0f);
    EXPECT_EQ(std::vector<float>(d.getBuffer(), d.getBuffer() + 6), grown);
}

TEST(CL_FilterTest, StampsOncePerCrossingAndEchoTapsStayInTheHistory)
{
    const float kernel[] = {1, 2, 3};
    CL_Convolver c(4);
    c.setKernel(3, kernel, 0.5f);
    c.setScatter(0);
    int triggers = 0;
    c.setTrigger([](void *d, int, CL_Convolver *) { ++*static_cast<int *>(d); },
                 &triggers);
    // Above the threshold from sample 1 to 4, again at 7: two stamps.
    const float in[] = {0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0};
    std::vector<float> out;
    for (float x : in) {
        float o = 0;
        c.shift(1, &x, 1, &o, 1);
        out.push_back(o);
    }
    EXPECT_EQ(triggers, 2);
    EXPECT_EQ(out, (std::vector<float>{0, 1, 2, 3, 0, 0, 0, 1, 2, 3, 0, 0}));
    // A reset clears the trigger state and the callback.
    c.setTriggered(1);
    c.reset(0);
    EXPECT_EQ(c.isTriggered(), 0);
    float one = 1, o = 0;
    c.shift(1, &one, 1, &o, 1);
    EXPECT_EQ(triggers, 2);
    EXPECT_EQ(o, 1.0f);

    // A longer call grows the buffer and keeps what earlier stamps left:
    // the stamp's tail comes out in the next call.
    {
        CL_Convolver g(4);
        g.setKernel(3, kernel, 0.5f);
        g.setScatter(0);
        const float first[] = {1, 0};
        float head[2] = {};
        g.shift(2, first, 2, head, 1);
        EXPECT_EQ(std::vector<float>(head, head + 2), (std::vector<float>{1, 2}));
        const float quiet[] = {0, 0, 0, 0};
        float tail[4] = {};
        g.shift(4, quiet, 4, tail, 1);
        EXPECT_EQ(std::vector<float>(tail, tail + 4), (std::vector<float>{3, 0, 0, 0}));
    }

    // A trigger callback that gives a longer kernel (a copy cooked again)
    // still has its whole stamp kept, tail included.
    {
        static const float longer[] = {1, 2, 3, 4, 5, 6, 7, 8};
        CL_Convolver g(2);
        g.setKernel(1, kernel, 0.5f);
        g.setScatter(0);
        g.setTrigger([](void *, int, CL_Convolver *f) { f->setKernel(8, longer, 0.5f); },
                     nullptr);
        const float rise[] = {0, 1};
        float head[2] = {};
        g.shift(2, rise, 2, head, 1);
        const float quiet[8] = {};
        float tail[8] = {};
        g.shift(8, quiet, 8, tail, 1);
        EXPECT_EQ(std::vector<float>(head, head + 2), (std::vector<float>{0, 1}));
        EXPECT_EQ(std::vector<float>(tail, tail + 8),
                  (std::vector<float>{2, 3, 4, 5, 6, 7, 8, 0}));
    }
    // The work a shift is asked for: kernel length times the samples
    // (scatter) or times the rises above the threshold (stamps), from the
    // trigger state the shift starts in.
    {
        CL_Convolver g(4);
        g.setKernel(3, kernel, 0.5f);
        const float rises[] = {1, 0, 1, 1, 0, 1};
        struct Case {
            const char *what;
            int scatter, triggered;
            double work;
        } cases[] = {{"stamps", 0, 0, 9}, {"stamps, already above", 0, 1, 6},
                     {"scatter", 1, 0, 18}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            g.setScatter(c.scatter);
            g.setTriggered(c.triggered);
            EXPECT_EQ(g.shiftWork(6, rises), c.work);
        }
    }

    // Scatter: every input sample adds a scaled kernel.
    CL_Convolver s(2);
    s.setKernel(3, kernel, 0);
    s.setScatter(1);
    const float pulse[] = {2, 0, 0, 0};
    float spread[4];
    EXPECT_EQ(s.shift(4, pulse, 4, spread, 1), 2);
    EXPECT_EQ(std::vector<float>(spread, spread + 4), (std::vector<float>{2, 4, 6, 0}));

    // Echo: taps of 1 and 4 samples with history 3; the tap of 4 reaches
    // past what the buffer keeps and adds nothing. The first block has no
    // older samples, so its own echoes are not heard. The tap of -1 would
    // read the sample after the current one, past the buffer's end on the
    // last block, so a negative delay adds nothing.
    CL_Echo e(6, 3);
    const float taps[] = {0, 0, 0.5f, 1, 10, 4, 0.25f, -1};
    e.setTaps(3, taps);
    std::vector<float> x = {1, 0, 0, 0, 2, 0, 0, 0, 0};
    std::vector<float> y(x.size());
    e.process((int)x.size(), x.data(), y.data());
    EXPECT_EQ(y, (std::vector<float>{1, 0, 0, 0, 2, 1, 0, 0, 0}));
    // A delay between -1 and 0 truncates to 0: the current sample again.
    CL_Echo now(4, 2);
    const float nowTaps[] = {0, 0, 0.5f, -0.5f};
    now.setTaps(1, nowTaps);
    const std::vector<float> v = {1, 2, 3, 4};
    std::vector<float> w(v.size());
    now.process((int)v.size(), v.data(), w.data());
    EXPECT_EQ(w, (std::vector<float>{1.5f, 3, 4.5f, 6}));
    // A fractional delay truncates: 3.5 acts as 3 once three older
    // samples are kept, though it exceeds the fill of 3.
    CL_Echo frac(6, 3);
    const float fracTaps[] = {0, 0, 1, 3.5f, 1, 2.9f};
    frac.setTaps(2, fracTaps);
    const std::vector<float> p = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<float> q(p.size());
    frac.process((int)p.size(), p.data(), q.data());
    EXPECT_EQ(q, (std::vector<float>{1, 0, 0, 1, 0, 0, 0, 0, 0}));
    e.setMaxDelay(5);
    EXPECT_EQ(e.getHistory(), 5);
    EXPECT_EQ(e.getSize(), 10);
}

TEST(CL_FilterTest, SavedFormsLoadAndBadOnesAreRefused)
{
    // Binary: size 3, history 1, fill 2, with a copy, samples, then the
    // spike remover's slope.
    std::ostringstream bin;
    const int32_t head[] = {3, 1, 2, 1};
    const float samples[] = {1.5f, -2, 4, 0.25f};
    UTwrite(bin, head, 4);
    UTwrite(bin, samples, 4);
    {
        std::istringstream is(bin.str());
        CL_Despike d(is, 1);
        ASSERT_TRUE(d.isLoaded());
        EXPECT_EQ(d.getSize(), 3);
        EXPECT_EQ(d.getHistory(), 1);
        EXPECT_EQ(d.getFill(), 2);
        EXPECT_EQ(d.getBuffer()[2], 4.0f);
        ASSERT_NE(d.getInputCopy(), nullptr);
        EXPECT_EQ(d.getInputCopy()[1], -2.0f);
        EXPECT_EQ(d.getSlope(), 0.25f);
    }
    {
        std::istringstream is("2 0 1 0  7 8");
        CL_Filter f(is, 0);
        ASSERT_TRUE(f.isLoaded());
        EXPECT_EQ(f.getBuffer()[1], 8.0f);
        EXPECT_EQ(f.getInputCopy(), nullptr);
    }
    const char *bad[] = {
        "",                   // nothing
        "3 1 2",              // short header
        "3 1 2 0 1 2",        // short samples
        "-1 0 0 0",           // negative size
        "3 4 0 0 1 2 3",      // history past the size
        "3 0 9 0 1 2 3",      // fill past the size
        "1000000000 0 0 0 1", // more samples than bytes
        "2 0 0 0 x y",        // not numbers
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        std::istringstream is(text);
        CL_Filter f(is, 0);
        EXPECT_FALSE(f.isLoaded());
        // A failed load leaves a filter that can still run.
        BlockLog g(4, 1);
        std::istringstream again(text);
        EXPECT_EQ(g.load(again, 0), 0);
        EXPECT_EQ(g.getSize(), 4);
    }
    // The slope missing after a good base.
    std::istringstream noSlope("2 1 1 0 5 6");
    CL_Despike d(noSlope, 0);
    EXPECT_FALSE(d.isLoaded());
}
