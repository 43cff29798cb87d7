// The Composite operator: the output range over both inputs, Base Hold,
// envelope weights against a transcription (tests/chop/composite_ref.py),
// pairing by number and name, the union, an effect input, rotations
// blended the short way round, and rotation triples blended as quaternions
// against scipy's Slerp.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Composite.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Samples = std::vector<float>;

class CHOP_CompositeTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd comp m; opparm m units seconds");
    }
    static Samples ramp(int n, float from, float step)
    {
        Samples v((size_t)n);
        for (int i = 0; i < n; i++)
            v[(size_t)i] = from + step * i;
        return v;
    }
};

TEST_F(CHOP_CompositeTest, Layout)
{
    const char *shapes = "lin;ei;eo;cos;cub;add";
    kvtest::expectChopLayout("comp", {6, 8},
        {{"base", PRM_WORD_FLOAT, 1, "0", ""},
         {"match", PRM_WORD_MENU, 1, "1", "index;name;union"},
         {"quatrot", PRM_WORD_TOGGLE, 1, "0", ""},
         {"shortrot", PRM_WORD_TOGGLE, 1, "0", ""},
         {"rotscope", PRM_WORD_STRING, 1, "*r?", ""},
         {"cyclelen", PRM_WORD_FLOAT, 1, "360", ""},
         {"effect", PRM_WORD_FLOAT, 1, "1", ""},
         {"relative", PRM_WORD_MENU, 1, "1", "abs;rel;cur"},
         {"start", PRM_WORD_FLOAT, 1, "0", ""},
         {"peak", PRM_WORD_FLOAT, 1, "0", ""},
         {"release", PRM_WORD_FLOAT, 1, "0", ""},
         {"end", PRM_WORD_FLOAT, 1, "0", ""},
         {"risefunc", PRM_WORD_MENU, 1, "3", shapes},
         {"fallfunc", PRM_WORD_MENU, 1, "3", shapes}});
}

TEST_F(CHOP_CompositeTest, RangesAndBaseHold)
{
    // Ten samples a second: input 0 covers 0 to 4 s, input 1 2 to 3 s.
    const Samples a = ramp(41, 0, 1), b = ramp(11, 100, 1);
    source("a", {"x"}, {a}, 10);
    source("b", {"x"}, {b}, 10, 20);
    run("opwire a -0 m; opwire b -1 m");
    for (float hold : {0.0f, 1.0f}) {
        SCOPED_TRACE(hold);
        run("opparm m base " + std::to_string(hold));
        const CL_Clip *out = cook("m");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->getStart(), 0.0f);
        const Samples got = samples(out, 0);
        ASSERT_EQ(got.size(), 41u);
        for (int i = 0; i < 41; i++) {
            const bool over = i >= 20 && i <= 30;
            const float want = over ? hold * a[(size_t)i] + b[(size_t)(i - 20)] : a[(size_t)i];
            EXPECT_FLOAT_EQ(got[(size_t)i], want) << i;
        }
    }
    // Inputs that do not overlap: input 0 held over the gap.
    run("opparm m base 0");
    source("a", {"x"}, {ramp(11, 0, 1)}, 10);
    source("b", {"x"}, {ramp(11, 50, 0)}, 10, 30);
    const CL_Clip *out = cook("m");
    ASSERT_NE(out, nullptr);
    const Samples got = samples(out, 0);
    ASSERT_EQ(got.size(), 41u);
    EXPECT_EQ(got[20], 10.0f);
    EXPECT_EQ(got[35], 50.0f);
}

// Relative envelope times count from the second input's first and last
// samples, brought to the output's rate; absolute ones are the values.
// Worked by hand at input 0's 10 samples a second (0 .. 4 s; the output
// takes the first input's rate): input 1
// holds 21 samples of 100 from sample 40 at 20 a second (2 .. 3 s), output
// samples 20 .. 30. Relative 0 everywhere weighs 1 over all of them; an
// absolute envelope of 2.5 .. 2.7 s weighs 1 over samples 25 .. 27 only.
TEST_F(CHOP_CompositeTest, EnvelopeTimesInTheSecondInputsRate)
{
    const Samples a = ramp(41, 0, 1);
    source("a", {"x"}, {a}, 10);
    source("b", {"x"}, {Samples(21, 100.0f)}, 20, 40);
    run("opwire a -0 m; opwire b -1 m; opparm m srselect first base 0 effect 1 risefunc 0 "
        "fallfunc 0");
    struct Case {
        const char *parms;
        int first, last;
    } cases[] = {
        {"relative rel start 0 peak 0 release 0 end 0", 20, 30},
        {"relative abs start 2.5 peak 2.5 release 2.7 end 2.7", 25, 27},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm m ") + c.parms);
        const CL_Clip *out = cook("m");
        ASSERT_NE(out, nullptr) << errors("m");
        EXPECT_FLOAT_EQ(out->getStart(), 0);
        const Samples got = samples(out, 0);
        ASSERT_EQ(got.size(), 41u);
        for (int i = 0; i < 41; i++) {
            if (i == c.last)
                continue; // the single falling sample: its weight is the shape's
            const bool over = i >= c.first && i < c.last;
            EXPECT_FLOAT_EQ(got[(size_t)i], over ? 100.0f : a[(size_t)i]) << i;
        }
    }
}

TEST_F(CHOP_CompositeTest, EnvelopeWeightsMatchTranscription)
{
    const Samples a = ramp(60, 1, 0.5f), b = ramp(40, -3, 0.25f);
    source("a", {"x"}, {a}, 10);
    source("b", {"x"}, {b}, 10, 10);
    run("opwire a -0 m; opwire b -1 m");
    struct Case {
        float start, peak, release, end, effect;
        int rise, fall;
        float hold;
    } cases[] = {
        {0, 0, 0, 0, 1, 3, 3, 0},          {0.5f, 1.5f, -1, -0.2f, 1, 0, 0, 0},
        {1.5f, 0.5f, -0.2f, -1, 0.8f, 3, 3, 0.5f}, // peak before start: sorted
        {0.3f, 0.3f, -2, -0.5f, 1, 0, 3, 1},
    };
    std::string lines;
    for (const Case &c : cases) {
        std::ostringstream set, head;
        set << "opparm m start " << c.start << " peak " << c.peak << " release " << c.release
            << " end " << c.end << " effect " << c.effect << " risefunc " << c.rise
            << " fallfunc " << c.fall << " base " << c.hold;
        run(set.str());
        const Samples got = samples(cook("m"), 0);
        // Envelope points as sample indices: from input 1's first sample
        // (10) and last (49), ten a second.
        head.precision(9);
        head << "env 10 10 " << 10 + c.start * 10 << " " << 10 + c.peak * 10 << " "
             << 49 + c.release * 10 << " " << 49 + c.end * 10 << " " << c.effect << " " << c.rise
             << " " << c.fall << " " << c.hold;
        std::string line = referenceLine(head.str(), a, got);
        std::ostringstream over;
        over.precision(9);
        for (float v : b)
            over << v << " ";
        const size_t bar = line.find('|', line.find('|') + 1);
        lines += line.substr(0, bar) + ";" + over.str() + line.substr(bar);
    }
    std::string report;
    EXPECT_EQ(reference("composite_ref.py", lines, &report), 0) << report;
}

// Absolute envelope times are the node's units as sample indices; Use
// Current Frame puts every point at the cook time, so only that sample is
// laid over and the node follows time. Weights worked by hand: linear rise
// (x - start) / (peak - start), linear fall 1 - (x - release) /
// (end - release + 1).
TEST_F(CHOP_CompositeTest, AbsoluteAndCurrentFrameUnits)
{
    source("a", {"x"}, {Samples(41, 0.0f)}, 10);
    source("b", {"x"}, {Samples(11, 5.0f)}, 10, 20);
    run("opwire a -0 m; opwire b -1 m; opparm m base 0 risefunc 0 fallfunc 0");
    struct Case {
        const char *what, *parms;
        float t;
        std::vector<std::pair<int, float>> weights; // others 0
    } cases[] = {
        {"absolute", "relative 0 start 2.1 peak 2.3 release 2.6 end 2.8", 0,
         {{22, 0.5f}, {23, 1}, {24, 1}, {25, 1}, {26, 1}, {27, 2 / 3.0f}, {28, 1 / 3.0f}}},
        {"current frame 2.5 s", "relative 2 start 9 peak 9 release -9 end -9", 2.5f, {{25, 1}}},
        {"current frame 2.7 s", "relative 2", 2.7f, {{27, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(std::string("opparm m ") + c.parms);
        const CL_Clip *out = cook("m", c.t);
        ASSERT_NE(out, nullptr);
        const Samples got = samples(out, 0);
        ASSERT_EQ(got.size(), 41u);
        for (int i = 0; i < 41; i++) {
            float w = 0;
            for (const auto &p : c.weights)
                if (p.first == i)
                    w = p.second;
            EXPECT_NEAR(got[(size_t)i], 5 * w, 1e-4) << i;
        }
        EXPECT_EQ(node("m")->flags().timeDependent, c.t > 0);
    }
}

// An effect channel spans the whole output: output sample p takes the
// effect at index p / (41 - 1) x (5 - 1), linearly between its samples
// (worked by hand: p = 25 reads index 2.5, halfway from 0.5 to 0.75).
TEST_F(CHOP_CompositeTest, EffectChannelMapsOntoTheWholeOutput)
{
    source("a", {"x"}, {Samples(41, 0.0f)}, 10);
    source("b", {"x"}, {Samples(11, 10.0f)}, 10, 20);
    source("w", {"x"}, {{0, 0.25f, 0.5f, 0.75f, 1}}, 10);
    run("opwire a -0 m; opwire b -1 m; opwire w -2 m; opparm m base 0");
    const CL_Clip *out = cook("m");
    ASSERT_NE(out, nullptr);
    const Samples got = samples(out, 0);
    ASSERT_EQ(got.size(), 41u);
    for (int p = 0; p < 41; p++) {
        const float w = 0.25f * float(p) / 10.0f;
        EXPECT_NEAR(got[(size_t)p], p >= 20 && p <= 30 ? 10 * w : 0.0f, 1e-4) << p;
    }
}

TEST_F(CHOP_CompositeTest, PairingUnionAndEffectInput)
{
    source("a", {"p", "q", "r"}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    source("b", {"q", "s"}, {{20, 20, 20}, {40, 40, 40}});
    run("opwire a -0 m; opwire b -1 m; opparm m match index");
    // By number: channel 2 pairs with input 1's channel 0.
    const CL_Clip *out = cook("m");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(samples(out, "p"), (Samples{20, 20, 20}));
    EXPECT_EQ(samples(out, "q"), (Samples{40, 40, 40}));
    EXPECT_EQ(samples(out, "r"), (Samples{20, 20, 20}));
    // By name: only q has a partner.
    run("opparm m match name");
    out = cook("m");
    EXPECT_EQ(samples(out, "p"), (Samples{1, 1, 1}));
    EXPECT_EQ(samples(out, "q"), (Samples{20, 20, 20}));
    EXPECT_EQ(out->getTrack("s"), nullptr);
    // Union: s comes over.
    run("opparm m match union");
    out = cook("m");
    EXPECT_EQ(samples(out, "s"), (Samples{40, 40, 40}));
    // An effect input weights q by its channel of that name; p has none.
    source("w", {"q"}, {{0.5f, 0.5f, 0.5f}});
    run("opwire w -2 m; opparm m match name");
    out = cook("m");
    EXPECT_EQ(samples(out, "q"), (Samples{11, 11, 11}));
}

TEST_F(CHOP_CompositeTest, ShortestPathBlendsThroughZero)
{
    source("a", {"rx", "tx"}, {{350, 350}, {350, 350}});
    source("b", {"rx", "tx"}, {{10, 10}, {10, 10}});
    run("opwire a -0 m; opwire b -1 m; opparm m effect 0.5 shortrot 1");
    const CL_Clip *out = cook("m");
    ASSERT_NE(out, nullptr);
    // The rotation channel takes the short way through 0; tx is no rotation.
    const float r = samples(out, "rx")[0];
    EXPECT_NEAR(std::fmod(r + 360.0f, 360.0f), 0.0f, 1e-3) << r;
    EXPECT_FLOAT_EQ(samples(out, "tx")[0], 180.0f);
}

TEST_F(CHOP_CompositeTest, QuaternionBlendFollowsSlerp)
{
    using Triple = std::array<float, 3>;
    // Input 0: one rotation held for 1 s at 10/s; input 1: its samples at
    // its own rate over the same second, laid over with weight w (the
    // Effect over input 1's span, or input 2's rx channel).
    struct Case {
        const char *what;
        Triple a;
        std::vector<Triple> b;
        float rate, w, hold;
        bool effectInput;
    } cases[] = {
        {"350 and 10 pass 0", {350, 0, 0}, {{10, 0, 0}}, 10, 0.5f, 0, false},
        {"170 and -170 pass 180", {170, 0, 0}, {{-170, 0, 0}}, 10, 0.5f, 0, false},
        {"100 and -100 pass 180", {100, 0, 0}, {{-100, 0, 0}}, 10, 0.25f, 0, false},
        {"opposite axes", {0, 110, 0}, {{0, -110, 30}}, 10, 0.5f, 0.5f, false},
        {"x to yz", {30, 0, 0}, {{0, 60, 20}}, 10, 0.25f, 0, false},
        {"far apart", {120, 50, -80}, {{-150, -40, 100}}, 10, 0.7f, 0, false},
        {"base hold 0.5", {10, 20, 30}, {{40, -10, 70}}, 10, 0.5f, 0.5f, false},
        {"base hold 1", {10, 20, 30}, {{40, -10, 70}}, 10, 1, 1, false},
        {"effect input", {10, 20, 30}, {{-30, 45, 10}}, 10, 0.3f, 0, true},
        {"input 1 between samples", {0, 0, 0}, {{0, 0, 0}, {90, 0, 0}, {90, 60, 0}}, 2, 1, 0,
         false},
    };
    run("opwire a -0 m; opwire b -1 m; opparm m quatrot 1");
    kvtest::ChopRefCases refs;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int nb = c.b.size() == 1 ? 11 : (int)c.b.size();
        std::vector<std::vector<float>> a(3, Samples(11)), b(3, Samples((size_t)nb));
        for (int k = 0; k < 3; k++) {
            std::fill(a[(size_t)k].begin(), a[(size_t)k].end(), c.a[(size_t)k]);
            for (int i = 0; i < nb; i++)
                b[(size_t)k][(size_t)i] = c.b[std::min((size_t)i, c.b.size() - 1)][(size_t)k];
        }
        source("a", {"rx", "ry", "rz", "tx"}, {a[0], a[1], a[2], Samples(11, 5.0f)}, 10, 0,
               {{0, 1, 2}});
        source("b", {"rx", "ry", "rz", "tx"}, {b[0], b[1], b[2], Samples((size_t)nb, 7.0f)},
               c.rate, 0, {{0, 1, 2}});
        if (c.effectInput) {
            source("e", {"rx"}, {Samples(11, c.w)}, 10);
            run("opwire e -2 m; opparm m effect 1 base " + std::to_string(c.hold));
        } else {
            run("opwire '' -2 m; opparm m effect " + std::to_string(c.w) + " base " +
                std::to_string(c.hold));
        }
        const CL_Clip *out = cook("m");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->getTrackLength(), 11);
        EXPECT_EQ(out->getNumRotations(), 1);
        const Samples rx = samples(out, "rx"), ry = samples(out, "ry"), rz = samples(out, "rz");
        std::string got = "[", keys = "[", times = "[", at = "[";
        for (int i = 0; i < 11; i++)
            got += std::string(i ? "," : "") + "[" + std::to_string(rx[(size_t)i]) + "," +
                   std::to_string(ry[(size_t)i]) + "," + std::to_string(rz[(size_t)i]) + "]";
        for (size_t i = 0; i < c.b.size(); i++) {
            keys += std::string(i ? "," : "") + "[" + std::to_string(c.b[i][0]) + "," +
                    std::to_string(c.b[i][1]) + "," + std::to_string(c.b[i][2]) + "]";
            times += std::string(i ? "," : "") + std::to_string(i / c.rate);
        }
        for (int i = 0; i < 11; i++)
            at += std::string(i ? "," : "") + std::to_string(i / 10.0);
        std::ostringstream fields;
        fields << "\"a\":[" << c.a[0] << "," << c.a[1] << "," << c.a[2] << "],\"b\":" << keys
               << "],\"times\":" << times << "],\"at\":" << at << "],\"w\":" << c.w
               << ",\"hold\":" << c.hold;
        refs.add("quat", c.what, fields.str(), got + "]");
        // tx is no rotation: a plain cross-fade.
        const float wt = c.effectInput ? 1 : c.w;
        EXPECT_NEAR(samples(out, "tx")[5], (1 - wt * (1 - c.hold)) * 5 + wt * 7, 1e-4);
    }
    std::string report;
    EXPECT_TRUE(refs.check(dir, "composite_ref.py", &report)) << report;

    // The plain reading: 350 and 10 meet at 0 (or a whole turn), not 180.
    source("a", {"rx", "ry", "rz"}, {Samples(3, 350), Samples(3, 0), Samples(3, 0)}, 10, 0,
           {{0, 1, 2}});
    source("b", {"rx", "ry", "rz"}, {Samples(3, 10), Samples(3, 0), Samples(3, 0)}, 10, 0,
           {{0, 1, 2}});
    run("opparm m effect 0.5 base 0");
    const float r = samples(cook("m"), "rx")[1];
    EXPECT_NEAR(std::remainder(r, 360.0f), 0.0f, 1e-3) << r;
}

TEST_F(CHOP_CompositeTest, QuaternionPartnersInOtherPlacesWarn)
{
    // Input 1's rx is the y of its triple: warning 18, input 0 kept.
    source("a", {"rx", "ry", "rz"}, {Samples(3, 350), Samples(3, 0), Samples(3, 0)}, 10, 0,
           {{0, 1, 2}});
    source("b", {"rx", "ry", "rz"}, {Samples(3, 10), Samples(3, 0), Samples(3, 0)}, 10, 0,
           {{1, 0, 2}});
    run("opwire a -0 m; opwire b -1 m; opparm m quatrot 1 effect 0.5");
    const CL_Clip *out = cook("m");
    ASSERT_NE(out, nullptr);
    EXPECT_NE(errors("m").find("Tracks have different slerp contexts: rx and rx"),
              std::string::npos)
        << errors("m");
    EXPECT_EQ(samples(out, "rx")[1], 350.0f);
}

// A synth may hold many thousand rotation channels. Their roles are found
// once per cook: looked up track by track, each answer read every track and
// triple, and twenty thousand triples took seconds on every cook.
TEST_F(CHOP_CompositeTest, ManyQuaternionTriplesCookQuickly)
{
    const int count = 20000;
    std::vector<std::string> names;
    std::vector<std::array<int, 3>> triples;
    for (int i = 0; i < count; i++) {
        for (const char *axis : {"rx", "ry", "rz"})
            names.push_back("j" + std::to_string(i) + axis);
        triples.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    }
    std::vector<Samples> zero(names.size(), Samples(1, 0.0f));
    source("a", names, zero, 10, 0, triples);
    source("b", names, zero, 10, 0, triples);
    ASSERT_NE(cook("a"), nullptr) << errors("a");
    ASSERT_NE(cook("b"), nullptr) << errors("b");
    run("opwire a -0 m; opwire b -1 m; opparm m quatrot 1 effect 0.5");
    const auto start = std::chrono::steady_clock::now();
    const CL_Clip *out = cook("m");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(out, nullptr) << errors("m");
    EXPECT_EQ(out->getNumRotations(), count);
    EXPECT_EQ(out->getNumTracks(), 3 * count);
    EXPECT_LT(seconds, 4.0);
}

} // namespace
