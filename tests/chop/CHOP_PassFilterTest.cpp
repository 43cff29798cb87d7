// The Pass Filter operator: response tables against scipy.signal.freqs of
// the analogue prototypes (tests/chop/pass_ref.py), tones on bin centres
// through a project's node, a second input's "CUTOFFHIGH" moving the
// corner chunk by chunk, the slice cook's chunk number, fractions of 0,
// unscoped channels, and saved channel states.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_PassFilter.h"
#include "chop/CHOP_Spectral.h"
#include "clip/CL_FFTFilter.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/chop/CHOP_ToneSupport.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

using Samples = std::vector<float>;

class CHOP_PassFilterTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd pass p");
    }
    static Samples tone(int count, float rate, float freq)
    {
        return kvtest::chopTone(count, rate, freq);
    }
    static float rms(const Samples &v, size_t a, size_t b) { return kvtest::chopRms(v, a, b); }
};

TEST_F(CHOP_PassFilterTest, Layout)
{
    const char *chunks = "64;128;256;512;1024;2048;4096;8192;16384";
    kvtest::expectChopLayout("pass", {6, 3},
        {{"filter", PRM_WORD_MENU, 1, "0", "lowfreq;highfreq;bandpass;bandstop"},
         {"cutofflow", PRM_WORD_FLOAT, 1, "1000", ""},
         {"cutoffhigh", PRM_WORD_FLOAT, 1, "2000", ""},
         {"gain", PRM_WORD_FLOAT, 1, "0", ""},
         {"rolloff", PRM_WORD_FLOAT, 1, "2", ""},
         {"filterphase", PRM_WORD_TOGGLE, 1, "0", ""},
         {"chunk", PRM_WORD_MENU, 1, "5", chunks},
         {"overlap", PRM_WORD_FLOAT, 1, "0.1", ""},
         {"discard", PRM_WORD_FLOAT, 1, "0.1", ""}});
}

TEST_F(CHOP_PassFilterTest, TablesMatchAnalogPrototypes)
{
    struct Case {
        int type;
        float low, high, gain, rolloff;
        int n;
        float w;
        int phase;
    } cases[] = {
        {CHOP_PASS_LOW, 1000, 1000, 0, 2, 2048, 10, 0},  // g/4 at the corner (bin 100)
        {CHOP_PASS_HIGH, 1000, 2000, 0, 2, 256, 50, 0},  // peak at n/2
        {CHOP_PASS_BAND, 500, 2000, 0, 2, 1024, 20, 0},
        {CHOP_PASS_STOP, 500, 2000, 0, 2, 1024, 20, 0},
        {CHOP_PASS_LOW, 1000, 1500, 0, 1, 512, 20, 0},   // rolloff 1: unraised
        {CHOP_PASS_LOW, 1000, 1500, 0, 0, 512, 20, 0},   // rolloff 0: flat g
        {CHOP_PASS_STOP, 1000, 1500, 0, 0, 512, 20, 0},  // ... band stop all 0
        {CHOP_PASS_BAND, 1000, 3000, 20, 2, 512, 40, 0}, // peak 10
        {CHOP_PASS_LOW, 1000, 3000, -20, 1.5f, 512, 40, 0},
        {CHOP_PASS_BAND, 3000, 1000, 0, 2, 512, 40, 0},  // corners swapped
        {CHOP_PASS_HIGH, 0, 0, 0, 2, 64, 100, 0},        // cutoffs 0
        {CHOP_PASS_LOW, 0, 0, 6, 2, 64, 100, 0},
        // Also Filter Phase: the complex response.
        {CHOP_PASS_LOW, 1000, 1000, 0, 2, 256, 40, 1},
        {CHOP_PASS_HIGH, 1000, 1000, 3, 1.5f, 256, 40, 1},
        {CHOP_PASS_BAND, 500, 2500, 0, 1, 256, 40, 1},
        {CHOP_PASS_STOP, 500, 2500, -6, 2, 256, 40, 1},
    };
    std::string lines;
    for (const Case &c : cases) {
        Samples a((size_t)c.n, -7), b((size_t)c.n, -7);
        CHOPpassResponse(c.type, c.low, c.high, c.gain, c.rolloff, c.n, c.w, a.data(),
                         c.phase ? b.data() : nullptr);
        if (c.phase)
            a.insert(a.end(), b.begin(), b.end());
        std::ostringstream head;
        head << "table " << c.type << " " << c.low << " " << c.high << " " << c.gain << " "
             << c.rolloff << " " << c.n << " " << c.w << " " << c.phase;
        lines += referenceLine(head.str(), a, {});
    }
    // The facts the cases stand for, plainly.
    Samples a(2048);
    CHOPpassResponse(CHOP_PASS_LOW, 1000, 1000, 0, 2, 2048, 10, a.data(), nullptr);
    EXPECT_NEAR(a[100], 0.25f, 1e-6);
    EXPECT_NEAR(a[0], 1.0f, 1e-6);
    CHOPpassResponse(CHOP_PASS_HIGH, 1000, 1000, 0, 2, 256, 50, a.data(), nullptr);
    EXPECT_NEAR(a[128], 1.0f, 1e-6);
    EXPECT_EQ(a[0], 0.0f);
    std::string report;
    EXPECT_EQ(reference("pass_ref.py", lines, &report), 0) << report;
}

TEST_F(CHOP_PassFilterTest, TonesLeaveScaledByTheirEntry)
{
    // 2048-sample chunks at 20480 samples a second: 10 Hz bins.
    const float rate = 20480;
    struct Case {
        int type;
        float low, high, gain, freq;
        int phase;
    } cases[] = {
        {CHOP_PASS_LOW, 1000, 1000, 0, 1000, 0},  {CHOP_PASS_LOW, 1000, 2000, 6, 500, 0},
        {CHOP_PASS_HIGH, 1000, 2000, 0, 2000, 0}, {CHOP_PASS_BAND, 800, 1600, -3, 900, 0},
        {CHOP_PASS_STOP, 800, 1600, 0, 300, 0},   {CHOP_PASS_LOW, 1000, 1000, 0, 700, 1},
    };
    std::string lines;
    for (const Case &c : cases) {
        const Samples in = tone(16384, rate, c.freq);
        source("in", {"a"}, {in}, rate);
        run("opwire in -0 p");
        std::ostringstream set;
        set << "opparm p filter " << c.type << " cutofflow " << c.low << " cutoffhigh "
            << c.high << " gain " << c.gain << " filterphase " << c.phase;
        run(set.str());
        const CL_Clip *out = cook("p");
        ASSERT_NE(out, nullptr);
        std::ostringstream head;
        head << "tone " << c.type << " " << c.low << " " << c.high << " " << c.gain
             << " 2 2048 10 " << rate << " " << c.freq;
        lines += referenceLine(head.str(), in, samples(out, 0));
    }
    std::string report;
    EXPECT_EQ(reference("pass_ref.py", lines, &report), 0) << report;
}

TEST_F(CHOP_PassFilterTest, ControlChannelMovesTheCornerPerChunk)
{
    const float rate = 20480;
    const int count = 8192 * 2;
    source("in", {"a", "b"}, {tone(count, rate, 1000), tone(count, rate, 1000)}, rate);
    // The corner falls from 8000 Hz to 100 Hz halfway, at the control's
    // own rate (one sample a chunk's worth of time apart).
    Samples corner(16);
    for (int i = 0; i < 16; i++)
        corner[(size_t)i] = i < 8 ? 8000.0f : 100.0f;
    source("ctl", {"CUTOFFHIGH"}, {corner}, rate / 1024.0f);
    run("opwire in -0 p; opwire ctl -1 p; opparm p scope a");
    const CL_Clip *out = cook("p");
    ASSERT_NE(out, nullptr);
    const Samples a = samples(out, "a"), b = samples(out, "b");
    const float level = rms(tone(count, rate, 1000), 0, (size_t)count);
    EXPECT_GT(rms(a, 1024, 7000), 0.8f * level);
    EXPECT_LT(rms(a, 10600, 15500), 0.01f * level);
    // Out of scope: unchanged.
    EXPECT_EQ(b, tone(count, rate, 1000));
}

// The second input's channels are read at each chunk pair's first sample
// counted from sample 0, wherever input 1 starts. The chunk filter hands
// the pair's offset within the track; read at that offset, a control
// channel would be taken at the wrong time whenever input 1 does not start
// at sample 0 (a track starting at sample 128 would read the gain of time
// 0 for its first pair), and the whole-clip cook would disagree with the
// slice cook, which reads at the slice's own sample. A Rolloff Factor of 0
// makes every entry the pass gain 10^(dB / 20); chunks of 64 without
// overlap or discard are filtered two at a time, so samples 0..127 and
// 128..255 scale by the gain channel (10 dB a step of 64 samples) at the
// pair's first absolute sample: start + 0 and start + 128.
TEST_F(CHOP_PassFilterTest, ControlChannelsAreReadAtTheAbsoluteSample)
{
    Samples gain(600);
    for (size_t i = 0; i < gain.size(); i++)
        gain[i] = 10.0f * float(i / 64);
    source("ctl", {"gain"}, {gain}, 100);
    struct Case {
        float start;         // input 1's first sample
        float first, second; // gain of samples 0..127 and 128..255
    } cases[] = {{0, 1.0f, 10.0f}, {64, 3.1622777f, 31.622777f}, {128, 10.0f, 100.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        source("in", {"a"}, {Samples(256, 1.0f)}, 100, c.start);
        run("opwire in -0 p; opwire ctl -1 p; opparm p chunk 0 overlap 0 discard 0 rolloff 0");
        const Samples got = samples(cook("p"), 0);
        ASSERT_EQ(got.size(), 256u);
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_NEAR(got[i], i < 128 ? c.first : c.second, 2e-5f * c.second) << i;
    }
}

// Each channel of the second input whose name matches a control replaces
// that parameter in turn: of two spellings of one name the later channel
// holds. With Rolloff Factor 0 every entry is the pass gain 10^(dB / 20).
TEST_F(CHOP_PassFilterTest, LaterControlChannelOfOneNameHolds)
{
    struct Case {
        const char *first, *second;
        float firstDb, secondDb, expect;
    } cases[] = {
        {"gain", "GAIN", 0.0f, 20.0f, 10.0f},
        {"GAIN", "gain", 20.0f, 0.0f, 1.0f},
        {"Gain", "rolloff", -20.0f, 0.0f, 0.1f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        source("ctl", {c.first, c.second}, {Samples(300, c.firstDb), Samples(300, c.secondDb)},
               100);
        source("in", {"a"}, {Samples(256, 1.0f)}, 100);
        run("opwire in -0 p; opwire ctl -1 p; opparm p chunk 0 overlap 0 discard 0 rolloff 0");
        const Samples got = samples(cook("p"), 0);
        ASSERT_EQ(got.size(), 256u);
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_NEAR(got[i], c.expect, 2e-5f * c.expect + 1e-6f) << i;
    }
}

// An expression reading C builds the response again for every channel; NC
// is the channel count. With Rolloff Factor 0 every entry is the pass gain
// 10^(dB / 20), so each channel leaves scaled by its own gain.
TEST_F(CHOP_PassFilterTest, ChannelVariablesGiveEachChannelItsResponse)
{
    struct Case {
        const char *gain;
        float first, second; // the two channels' scale
    } cases[] = {
        {"$C * -20", 1.0f, 0.1f},
        {"$NC * 10", 10.0f, 10.0f},
        {"($C + 1) * 6", 1.9952623f, 3.9810717f},
    };
    source("in", {"a", "b"}, {Samples(256, 1.0f), Samples(256, 1.0f)}, 100);
    run("opwire in -0 p; opparm p chunk 0 overlap 0 discard 0 rolloff 0");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gain);
        expression("p", "gain", c.gain);
        const CL_Clip *out = cook("p");
        ASSERT_NE(out, nullptr);
        const Samples a = samples(out, "a"), b = samples(out, "b");
        ASSERT_EQ(a.size(), 256u);
        ASSERT_EQ(b.size(), 256u);
        for (size_t i = 0; i < a.size(); i++) {
            ASSERT_NEAR(a[i], c.first, 2e-5f * c.first) << i;
            ASSERT_NEAR(b[i], c.second, 2e-5f * c.second) << i;
        }
    }
}

TEST_F(CHOP_PassFilterTest, SlicesFilterAndNumberTheirChunks)
{
    // One sample a frame: chunks of 64 without overlap take 64 slices
    // each; the gain reads the chunk number, so the first chunk passes and
    // later ones are silenced.
    Samples in(200, 1.0f);
    source("in", {"a"}, {in}, 30);
    run("opwire in -0 p; opparm p chunk 0 overlap 0 discard 0 filter 0 cutoffhigh 1000");
    expression("p", "gain", "$N * -200");
    const Samples got = sliced("p", 150);
    ASSERT_GE(got.size(), 140u);
    EXPECT_NEAR(got[10], 1.0f, 1e-3);
    EXPECT_NEAR(got[60], 1.0f, 1e-3);
    EXPECT_NEAR(got[70], 0.0f, 1e-3);
    EXPECT_NEAR(got[140], 0.0f, 1e-3);
    for (float v : got)
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(CHOP_PassFilterTest, SlicesReadTheControlChannelsAtTheirOwnTime)
{
    // The second input's gain drops to -200 dB at sample 64 (time 64/30):
    // each slice reads it at the slice's own time, so the first chunk
    // passes and the later ones are silenced. Read at the clip's offset
    // (0 in every one-frame slice) it would never move.
    Samples in(200, 1.0f), gain(200, 0.0f);
    for (size_t i = 64; i < gain.size(); i++)
        gain[i] = -200.0f;
    source("in", {"a"}, {in}, 30);
    source("ctl", {"Gain"}, {gain}, 30);
    run("opwire in -0 p; opwire ctl -1 p; opparm p chunk 0 overlap 0 discard 0 filter 0 "
        "cutoffhigh 1000");
    const Samples got = sliced("p", 150);
    ASSERT_GE(got.size(), 140u);
    EXPECT_NEAR(got[10], 1.0f, 1e-3);
    EXPECT_NEAR(got[60], 1.0f, 1e-3);
    EXPECT_NEAR(got[70], 0.0f, 1e-3);
    EXPECT_NEAR(got[140], 0.0f, 1e-3);
}

TEST_F(CHOP_PassFilterTest, FractionsAtTheirLimitsStillFilter)
{
    const float rate = 20480;
    const Samples in = tone(8192, rate, 500);
    source("in", {"a"}, {in}, rate);
    run("opwire in -0 p; opparm p cutoffhigh 4000");
    for (const char *f : {"0", "0.95"}) {
        SCOPED_TRACE(f);
        run(std::string("opparm p overlap ") + f + " discard " + f);
        const Samples got = samples(cook("p"), 0);
        ASSERT_EQ(got.size(), in.size());
        EXPECT_NEAR(rms(got, 2048, 6144), rms(in, 2048, 6144), 0.05f);
    }
    // The streaming filter keeps taking samples with the largest overlap.
    EXPECT_EQ(CHOPchunkHistory(64, 0.95f), 31);
    EXPECT_EQ(CHOPsliceChunkNumber(130, 64, 0), 2);
    EXPECT_EQ(CHOPsliceChunkNumber(130, 64, 31), 65);
}

// A rolloff below the parameter's hard minimum of 0, as a second input's
// "rolloff" channel can carry, would raise the high-pass zero at bin 0 to
// a negative power: an infinite entry, an infinite maximum, and a table of
// NaN that turns the whole channel into NaN. It is taken as 0 (every entry
// the pass gain), so the tone leaves as it came.
TEST_F(CHOP_PassFilterTest, NegativeRolloffFromTheSecondInputActsAsZero)
{
    const float rate = 20480;
    const int count = 4096;
    const Samples in = tone(count, rate, 500);
    source("in", {"a"}, {in}, rate);
    source("ctl", {"rolloff"}, {Samples(8, -1.0f)}, rate / 1024.0f);
    run("opwire in -0 p; opwire ctl -1 p; opparm p filter highfreq cutofflow 1000");
    const Samples got = samples(cook("p"), 0);
    ASSERT_EQ(got.size(), in.size());
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_TRUE(std::isfinite(got[i])) << i;
    EXPECT_NEAR(rms(got, 1024, 3072), rms(in, 1024, 3072), 0.05f);

    Samples a(256);
    CHOPpassResponse(CHOP_PASS_HIGH, 1000, 2000, 0, -1, 256, 40, a.data(), nullptr);
    for (size_t k = 0; k < a.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(a[k], 1.0f);
    }
}

// A binary "btspass" entry: the slice header (format 1, state version 1),
// one channel state "a" whose chunk filter has size entries.
std::string passEntry(int size, int written)
{
    std::ostringstream os;
    auto word = [&](int32_t v) { UTwrite(os, &v, 1); };
    word((1 << 16) | 1);
    word(1);
    for (int v : {10, 9, 0, 0, 1, 1, 0, 0, 0, 0, 0})
        word(v);
    const float rate = 30;
    UTwrite(os, &rate, 1);
    word(1);
    os << "a";
    for (int v : {size, 0, 0, 0})
        word(v);
    for (int i = 0; i < written; i++) {
        const float x = float(i);
        UTwrite(os, &x, 1);
    }
    return os.str();
}

TEST_F(CHOP_PassFilterTest, SavedStatesAreBounded)
{
    source("in", {"a"}, {{1, 2, 3}});
    run("opwire in -0 p");
    auto *node = dynamic_cast<CHOP_TimeSlice *>(this->node("p"));
    ASSERT_NE(node, nullptr);
    struct Case {
        const char *what;
        int size, written;
        bool loads;
    } cases[] = {
        {"good", 64, 64, true},
        {"larger than any chunk", 32768, 32768, false},
        {"size past the bytes", 1024, 10, false},
        {"negative", -5, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(passEntry(c.size, c.written));
        node->getErrorManager().clearErrors();
        const int severity = node->loadSliceState(in, 1);
        auto *state = dynamic_cast<CHOP_FilterState *>(node->findState("a"));
        if (c.loads) {
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->getFilter(0)->getSize(), c.size);
            EXPECT_EQ(state->getFilter(0)->getBuffer()[3], 3.0f);
        } else {
            EXPECT_GE(severity, UT_SEVERITY_ERROR);
        }
    }
}

} // namespace
