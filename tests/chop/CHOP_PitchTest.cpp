// The Pitch operator in projects built by commands: its parameter layout,
// the analysis window, sox tones read back as frequencies, ratios and MIDI
// notes, the division channels' names, sliced cooks, its saved channel
// states, and aubiopitch as a yardstick on sine, square and plucked tones.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Pitch.h"
#include "clip/CL_PitchDetector.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/support/KvTestSupport.h"

namespace {

class CHOP_PitchTest : public kvtest::ChopOpFixture {
protected:
    // A File node name reading a sox tone (synth kind at freq) of secs.
    bool tone(const std::string &name, const std::string &kind, float freq, float secs = 1)
    {
        if (!kvtest::haveProgram("/usr/bin/sox"))
            return false;
        const std::string path = dir.file(name + ".wav");
        std::ostringstream cmd;
        cmd << "/usr/bin/sox -n -r 44100 -b 16 -c 1 '" << path << "' synth " << secs << " "
            << kind << " " << freq << " vol 0.8";
        if (kvtest::runCommand(cmd.str()) != 0)
            return false;
        if (!node(name))
            run("opadd file " + name);
        run("opparm " + name + " file '" + path + "'");
        return true;
    }
    // The middle half's median of a track.
    static float median(std::vector<float> v)
    {
        if (v.empty())
            return NAN;
        v = std::vector<float>(v.begin() + (long)v.size() / 4, v.end() - (long)v.size() / 4);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    void pitchOf(const std::string &source, const std::string &parms = "")
    {
        if (!node("p"))
            run("opadd pitch p");
        run("opwire " + source + " -0 p");
        if (!parms.empty())
            run("opparm p " + parms);
    }
};

TEST_F(CHOP_PitchTest, Layout)
{
    const unsigned F = PRM_WORD_FLOAT, T = PRM_WORD_TOGGLE, S = PRM_WORD_STRING;
    kvtest::expectChopLayout("pitch", {7, 12, 7},
        {{"mode", PRM_WORD_MENU, 1, "0", "single;multi"},
         {"freqres", F, 1, "5", ""},
         {"minlevel", F, 1, "0.2", ""},
         {"prange", F, 2, "220,440", ""},
         {"divmode", PRM_WORD_INT, 1, "1", "linear;log"},
         {"division", PRM_WORD_INT, 1, "12", ""},
         {"smoothpitch", T, 1, "1", ""},
         {"harmonic", T, 1, "1", ""},
         {"harmerror", F, 1, "0.1", ""},
         {"harmcorrect", T, 1, "1", ""},
         {"limitband", T, 1, "0", ""},
         {"bandwidth", F, 2, "50,400", ""},
         {"neighbor", T, 1, "1", ""},
         {"floatband", F, 1, "1", ""},
         {"usehint", T, 1, "0", ""},
         {"pitchhint", F, 1, "220", ""},
         {"hintbias", F, 1, "1", ""},
         {"smoothjumps", T, 1, "0", ""},
         {"maxjump", F, 1, "0.7", ""},
         {"pitchname", S, 1, "pitch", ""},
         {"levelname", S, 1, "vol", ""},
         {"output", PRM_WORD_MENU, 1, "0", "freq;mult;octave;midi"},
         {"reffreq", F, 1, "440", ""},
         {"padjust", F, 1, "0", ""},
         {"vadjust", F, 1, "1", ""},
         {"rate", F, 1, "60", ""}});
}

TEST_F(CHOP_PitchTest, WindowFollowsTheResolution)
{
    source("in", {"chan1"}, {std::vector<float>(3000, 0.0f)}, 44100, 441);
    pitchOf("in");
    auto *p = dynamic_cast<CHOP_Pitch *>(node("p"));
    ASSERT_NE(p, nullptr);
    struct Case {
        double rate;
        float res;
        int hop, window;
    } table[] = {{44100, 5, 735, 16384}, {44100, 40, 735, 2048}, {8000, 1, 133, 8192},
                 {60, 5, 1, 64}};
    for (const Case &c : table) {
        SCOPED_TRACE(c.rate);
        run("opparm p freqres " + std::to_string(c.res));
        int hop = 0, window = 0;
        ASSERT_TRUE(p->computeWindow(c.rate, 0, 1, hop, window));
        EXPECT_EQ(hop, c.hop);
        EXPECT_EQ(window, c.window);
    }
    // The output: 60 a second over the input's span.
    run("opparm p freqres 5");
    const CL_Clip *clip = cook("p");
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->getRate(), 60);
    EXPECT_EQ(clip->getTrackLength(), 5); // ceil(3000 / 735)
    EXPECT_FLOAT_EQ(clip->getStart(), 0.6f);
    EXPECT_EQ(names(clip), (std::vector<std::string>{"chan1pitch", "chan1vol"}));
    // The whole-clip cook reads its rate at the cook time: 30 a second at
    // time 1, a hop of 1470 samples.
    run("chadd p rate\nchkey -t 0 -F '60 - $T * 30' /ch/ch1/p/rate");
    clip = cook("p", 1.0f);
    ASSERT_NE(clip, nullptr) << errors("p");
    EXPECT_FLOAT_EQ(clip->getRate(), 30);
    EXPECT_EQ(clip->getTrackLength(), 3); // ceil(3000 / 1470)
    run("chrm /ch/ch1/p/rate\nopparm p rate 60");
    // A rate no transform can resolve is refused with a clear error.
    source("in", {"chan1"}, {std::vector<float>(10, 0.0f)}, 1e9f);
    EXPECT_EQ(cook("p"), nullptr);
    EXPECT_NE(errors("p").find("window"), std::string::npos) << errors("p");
}

TEST_F(CHOP_PitchTest, TonesReadAsFrequenciesAndNotes)
{
    if (!tone("t440", "sine", 440) || !tone("t880", "sine", 880))
        GTEST_SKIP() << "no sox";
    source("quiet", {"chan1"}, {std::vector<float>(44100, 0.0f)}, 44100);
    const float bin = 44100.0f / 16384;
    struct Case {
        const char *source, *output;
        float pitch, tolerance;
    } table[] = {
        {"t440", "freq", 440, bin},  {"t880", "freq", 880, bin},
        {"t440", "midi", 60, 0},     {"t880", "midi", 72, 0},
        {"quiet", "midi", -1, 0},    {"quiet", "freq", 0, 0},
        {"t440", "octave", 0, 0.01f}, {"t880", "octave", 1, 0.01f},
        {"t880", "mult", 2, 0.01f},
    };
    for (const Case &c : table) {
        SCOPED_TRACE(std::string(c.source) + " " + c.output);
        pitchOf(c.source, std::string("output ") + c.output);
        const CL_Clip *clip = cook("p");
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->getTrackLength(), 60);
        const std::vector<float> p = samples(clip, 0);
        EXPECT_NEAR(median(p), c.pitch, c.tolerance);
        // Every sample away from the ends holds the same reading.
        for (size_t i = 10; i + 10 < p.size(); i++)
            EXPECT_NEAR(p[i], c.pitch, c.tolerance) << i;
    }
    // MIDI levels are 0 .. 127.
    pitchOf("t440", "output midi vadjust 10");
    std::vector<float> level = samples(cook("p"), 1);
    EXPECT_EQ(median(level), 127);
}

// The whole-clip cook runs one detector over every channel in turn. With
// Smooth Pitch Changes on, that detector is never cleared between hops, so
// if nothing cleared it between channels either, the first windows of a
// channel would still hold the tail of the channel before it: here a silent
// channel after a loud 440 Hz one would start out reading 440 Hz at a
// non-zero level. Each channel therefore starts with a cleared detector.
// 6000 samples a second at rate 30: hop 200, window 2048, first output
// sample after 5 hops (j0 = trunc(0.5 - 0.5 x 30 x 2048 / 6000) = -4), so
// without the clear 1048 samples of the tone would still be in the window.
TEST_F(CHOP_PitchTest, EachChannelStartsWithAClearedDetector)
{
    std::vector<float> loud(6000), quiet(6000, 0.0f);
    for (size_t i = 0; i < loud.size(); i++)
        loud[i] = 0.8f * (float)std::sin(2 * M_PI * 440 * (double)i / 6000);
    source("in", {"a", "b"}, {loud, quiet}, 6000);
    pitchOf("in", "rate 30 freqres 5 smoothpitch 1");
    const CL_Clip *clip = cook("p");
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(names(clip), (std::vector<std::string>{"apitch", "avol", "bpitch", "bvol"}));
    const std::vector<float> a = samples(clip, "apitch"), bp = samples(clip, "bpitch"),
                             bv = samples(clip, "bvol");
    ASSERT_EQ(bv.size(), 30u);
    EXPECT_NEAR(median(a), 440, 6000.0f / 2048);
    for (size_t j = 0; j < bv.size(); j++) {
        SCOPED_TRACE(j);
        EXPECT_EQ(bv[j], 0.0f);
        EXPECT_EQ(bp[j], 0.0f);
    }
}

// With Smooth Pitch Changes the window is centred on each output sample,
// so the analysis starts j0 hops early and the input runs out before the
// last output samples: those repeat the last pitch and level. 6000 samples
// a second at rate 30: hop 200, window 2048 (bin 2.93 Hz), j0 = trunc(0.5 -
// 0.5 x 30 x 2048 / 6000) = -4, so of the 30 output samples 26 to 29 have
// no input left and hold what sample 25 holds. The tone swells, so the
// level changes from sample to sample until then.
TEST_F(CHOP_PitchTest, OutputPastTheInputRepeatsTheLastReading)
{
    std::vector<float> v(6000);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = (0.1f + 0.8f * (float)i / 6000) * (float)std::sin(2 * M_PI * 440 * (double)i / 6000);
    source("in", {"a"}, {v}, 6000);
    pitchOf("in", "rate 30 freqres 5 smoothpitch 1");
    const CL_Clip *clip = cook("p");
    ASSERT_NE(clip, nullptr);
    const std::vector<float> p = samples(clip, "apitch"), l = samples(clip, "avol");
    ASSERT_EQ(p.size(), 30u);
    ASSERT_EQ(l.size(), 30u);
    EXPECT_NEAR(p[25], 440, 6000.0f / 2048);
    EXPECT_NE(l[25], l[20]);
    for (size_t j = 26; j < 30; j++) {
        SCOPED_TRACE(j);
        EXPECT_EQ(p[j], p[25]);
        EXPECT_EQ(l[j], l[25]);
    }
    // The divisions go on reading the detector, which nothing more is fed:
    // the band of the tone (the last of three over 220 .. 440 Hz) keeps
    // its level to the end instead of dropping to 0.
    run("opparm p mode multi prange 220 440 division 3 divmode 0");
    clip = cook("p");
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(names(clip), (std::vector<std::string>{"a220", "a330", "a440"}));
    for (int b = 0; b < 3; b++) {
        SCOPED_TRACE(b);
        const std::vector<float> band = samples(clip, b);
        ASSERT_EQ(band.size(), 30u);
        for (size_t j = 26; j < 30; j++)
            EXPECT_EQ(band[j], band[25]) << j;
    }
    EXPECT_GT(samples(clip, 2)[29], 0.0f);
}

TEST_F(CHOP_PitchTest, ReferenceFrequencyIsAWholeNumber)
{
    if (!tone("t440", "sine", 440))
        GTEST_SKIP() << "no sox";
    pitchOf("t440");
    const float raw = median(samples(cook("p"), 0));
    for (float ref : {440.4f, 440.5f}) {
        SCOPED_TRACE(ref);
        run("opparm p output mult reffreq " + std::to_string(ref));
        const float ratio = median(samples(cook("p"), 0));
        EXPECT_FLOAT_EQ(raw / ratio, std::floor(ref + 0.5f));
    }
}

TEST_F(CHOP_PitchTest, ChannelNames)
{
    source("in", {"chan1", "b"}, {std::vector<float>(2000, 0.0f), std::vector<float>(2000, 0.0f)},
           8000);
    pitchOf("in");
    struct Case {
        const char *parms;
        std::vector<std::string> names;
    } table[] = {
        {"mode single pitchname pitch levelname vol",
         {"chan1pitch", "chan1vol", "bpitch", "bvol"}},
        {"pitchname '' levelname vol", {"chan1vol", "bvol"}},
        {"pitchname p levelname ''", {"chan1p", "bp"}},
        {"pitchname '' levelname ''", {}},
        {"mode multi pitchname pitch prange 220 440 division 3 divmode 0",
         {"chan1220", "chan1330", "chan1440", "b220", "b330", "b440"}},
        {"divmode 1 division 2", {"chan1220", "chan1440", "b220", "b440"}},
        {"division 1", {"chan1220", "b220"}},
        {"divmode 0 division 3.9 prange 440 220",
         {"chan1220", "chan1330", "chan1440", "b220", "b330", "b440"}},
    };
    for (const Case &c : table) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm p ") + c.parms);
        const CL_Clip *clip = cook("p");
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(names(clip), c.names);
    }
    // Sliced, the same names in the same order.
    run("opparm p mode single pitchname pitch levelname vol");
    auto got = cookSliced("p", 3);
    EXPECT_EQ(got.size(), 4u);
    EXPECT_EQ(got.count("bvol"), 1u);
}

TEST_F(CHOP_PitchTest, DivisionsMeasureTheirBands)
{
    if (!tone("t", "sine", 330))
        GTEST_SKIP() << "no sox";
    // Three linear divisions over 220 .. 440: the 330 Hz tone fills the
    // second band; above the Nyquist frequency a warning names it.
    pitchOf("t", "mode multi prange 220 440 division 3 divmode 0");
    const CL_Clip *clip = cook("p");
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 3);
    const float a = median(samples(clip, 0)), b = median(samples(clip, 1)),
                c = median(samples(clip, 2));
    EXPECT_GT(b, 100 * a);
    EXPECT_GT(b, 100 * c);
    run("opparm p prange 220 30000");
    ASSERT_NE(cook("p"), nullptr);
    EXPECT_NE(errors("p").find("between 0 and 22050.00"), std::string::npos) << errors("p");
    // Past the Nyquist frequency the divisions keep the range they are
    // named by: of three over 220 .. 30000 Hz (10147 and 20073 Hz apart), a
    // 16 kHz tone fills the second, as it would below the Nyquist frequency.
    ASSERT_TRUE(tone("t", "sine", 16000));
    const CL_Clip *high = cook("p");
    ASSERT_NE(high, nullptr);
    ASSERT_EQ(names(high), (std::vector<std::string>{"chan0220", "chan015110", "chan030000"}));
    const float h0 = median(samples(high, 0)), h1 = median(samples(high, 1)),
                h2 = median(samples(high, 2));
    EXPECT_GT(h1, 100 * h0);
    EXPECT_GT(h1, 100 * h2);
}

// With both suffixes empty the cook reads the two names and stops: no
// channel, and none of the analysis's settings are read, so a range past
// the Nyquist frequency (4000 Hz at 8000 samples a second) warns of
// nothing. Once a suffix is set the same range warns again.
TEST_F(CHOP_PitchTest, BothSuffixesEmptyStopBeforeTheAnalysis)
{
    source("in", {"chan1"}, {std::vector<float>(2000, 0.0f)}, 8000);
    pitchOf("in");
    struct Case {
        const char *parms;
        bool warns;
        int tracks;
    } table[] = {
        {"mode multi prange 220 6000 pitchname '' levelname ''", false, 0},
        {"mode single limitband 1 bandwidth 5000 6000", false, 0},
        {"levelname vol", true, 1},
        {"mode multi division 3 pitchname p levelname ''", true, 3},
    };
    for (const Case &c : table) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm p ") + c.parms);
        const CL_Clip *clip = cook("p");
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->getNumTracks(), c.tracks);
        EXPECT_EQ(errors("p").find("between 0 and 4000.00") != std::string::npos, c.warns)
            << errors("p");
    }
}

TEST_F(CHOP_PitchTest, SlicedCookTracksTheTone)
{
    // 30 frames at 30 a second of a 440 Hz tone at 6000 samples a second:
    // the slices read 440 once the window has filled.
    std::vector<float> v(6000 * 2);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = (float)std::sin(2 * M_PI * 440 * (double)i / 6000);
    source("in", {"chan1"}, {v}, 6000);
    pitchOf("in", "rate 30 freqres 5");
    auto got = cookSliced("p", 40);
    ASSERT_EQ(got.count("chan1pitch"), 1u);
    const std::vector<float> &p = got["chan1pitch"];
    ASSERT_GE(p.size(), 39u);
    for (size_t i = 20; i < 39; i++)
        EXPECT_NEAR(p[i], 440, 6000.0f / 2048) << i;
}

// The sliced cook hands the detector of every channel one band level per
// division: a division count a synth sets to thirty million asked for
// 120 MB a channel at every slice. It is checked against the sample budget
// first, whatever the channel names (none at all name no division channel
// yet still ran the bands).
TEST_F(CHOP_PitchTest, SlicedDivisionsAreBudgeted)
{
    source("in", {"chan1"}, {std::vector<float>(12000, 0.0f)}, 6000);
    pitchOf("in", "rate 30 mode multi division 30000000");
    for (const char *names : {"pitchname '' levelname ''", "pitchname pitch levelname vol"}) {
        SCOPED_TRACE(names);
        run(std::string("opparm p ") + names);
        cookSliced("p", 3);
        const std::string e = errors("p");
        EXPECT_TRUE(e.find("budget") != std::string::npos ||
                    e.find("samples.") != std::string::npos)
            << e;
    }
    // A division count within the budget slices as before.
    run("opparm p division 3");
    EXPECT_EQ(cookSliced("p", 3).size(), 3u);
    EXPECT_EQ(errors("p"), "");
}

// Sliced, the output tracks are rebuilt from the names at every slice: a
// track is kept when a name names it, and the names, duplicates once, give
// the order, here for forty thousand distinct division names (a range of 1
// to 10^7 Hz).
TEST_F(CHOP_PitchTest, SlicedTrackRebuildKeepsTheNamesOrder)
{
    source("in", {"chan1"}, {std::vector<float>(12000, 0.0f)}, 6000);
    pitchOf("in", "rate 30 mode multi divmode 0 prange 1 10000000 division 40000");
    const auto got = cookSlicedTracks("p", 2, NAN);
    ASSERT_EQ(got.size(), 40000u);
    EXPECT_EQ(got[0].first, "chan11");
    EXPECT_EQ(got[1].first, "chan1251");
    EXPECT_EQ(got[39999].first, "chan110000000");
    // Names alike share one track, in the order of their first use; tracks
    // no name names go.
    run("opparm p prange 220 222 division 5");
    const auto few = cookSlicedTracks("p", 2, NAN);
    std::vector<std::string> order;
    for (const auto &t : few)
        order.push_back(t.first);
    EXPECT_EQ(order, (std::vector<std::string>{"chan1220", "chan1221", "chan1222"}));
}

TEST_F(CHOP_PitchTest, SavedChannelStates)
{
    // Channel states hold only their names: a saved slice state brings
    // them back (their detectors are made at the next slice), and a state
    // count beyond the entry's bytes is refused before anything is made.
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/chop/sound_states.py' '" + dir.path() + "'"),
              0);
    source("in", {"a"}, {std::vector<float>(600, 0.0f)}, 6000);
    pitchOf("in");
    auto *p = dynamic_cast<CHOP_TimeSlice *>(node("p"));
    std::string body;
    ASSERT_TRUE(kvtest::readFile(dir.file("pitch.bts"), body));
    std::istringstream is(body);
    p->loadEntry(is, 1, "btspitch", (long long)body.size(), "");
    ASSERT_EQ(p->getNumStates(), 1);
    EXPECT_EQ(p->getState(0)->getName(), "a");
    ASSERT_TRUE(kvtest::readFile(dir.file("pitch_huge.bts"), body));
    std::istringstream huge(body);
    EXPECT_GE(p->loadEntry(huge, 1, "btspitch", (long long)body.size(), ""), UT_SEVERITY_ERROR);
    EXPECT_NE(errors("p").find("Bad state count"), std::string::npos) << errors("p");
}

TEST_F(CHOP_PitchTest, AgreesWithAubio)
{
    if (!kvtest::haveProgram("/usr/bin/aubiopitch") || !kvtest::haveProgram("/usr/bin/sox"))
        GTEST_SKIP() << "no aubiopitch or sox";
    for (const char *kind : {"sine", "square", "pluck"})
        for (float f : {110.0f, 220.0f, 440.0f, 880.0f, 1760.0f}) {
            const std::string what = std::string(kind) + " " + std::to_string((int)f);
            SCOPED_TRACE(what);
            ASSERT_TRUE(tone("t", kind, f));
            std::string text;
            ASSERT_EQ(kvtest::runCommand("/usr/bin/aubiopitch -i '" + dir.file("t.wav") + "'",
                                         &text),
                      0);
            std::istringstream lines(text);
            std::vector<float> theirs;
            float when = 0, hz = 0;
            while (lines >> when >> hz)
                if (hz > 0)
                    theirs.push_back(hz);
            pitchOf("t");
            const float ours = median(samples(cook("p"), 0));
            const float yard = median(theirs);
            EXPECT_LT(std::fabs(12 * std::log2(ours / yard)), 1.0f)
                << "ours " << ours << " aubiopitch " << yard;
            EXPECT_LT(std::fabs(12 * std::log2(ours / f)), 1.0f) << "ours " << ours;
        }
}

} // namespace
