// The Voice Sync operator in projects built by commands: its parameter
// layout, phoneme channel names from library tracks, the output range,
// missing and mismatched inputs, the debug output, the voiced bias of
// sliced detection, and lip-sync of a voice made of vowels and an "s"
// spoken by espeak-ng and cut by sox, whole-clip and sliced.
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_PhonemeDetector.h"
#include "chop/CHOP_VoiceSync.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

class CHOP_VoiceSyncTest : public kvtest::ChopOpFixture {
protected:
    CHOP_VoiceSync *sync(const std::string &name)
    {
        return dynamic_cast<CHOP_VoiceSync *>(node(name));
    }
    // A sox command into dir; false when sox is missing or fails. Sox
    // seeds its random numbers (the dither it adds on its own) from the
    // clock unless asked to repeat itself: -R makes every run's output the
    // same.
    bool sox(const std::string &args)
    {
        return kvtest::haveProgram("/usr/bin/sox") &&
               kvtest::runCommand("cd '" + dir.path() + "' && /usr/bin/sox -R " + args) == 0;
    }
    // Speaks phonemes into name.wav at 22050 Hz, silence trimmed off both
    // ends.
    bool speak(const std::string &name, const std::string &phonemes)
    {
        if (!kvtest::haveProgram("/usr/bin/espeak-ng"))
            return false;
        if (kvtest::runCommand("cd '" + dir.path() + "' && /usr/bin/espeak-ng -w raw_" + name +
                               ".wav '[[" + phonemes + "]]'") != 0)
            return false;
        return sox("raw_" + name + ".wav " + name +
                   ".wav silence 1 0.01 1% reverse silence 1 0.01 1% reverse");
    }
    // A File node reading the sound into one channel named channel.
    void file(const std::string &node, const std::string &wav, const std::string &channel)
    {
        run("opadd file " + node + "\nopparm " + node + " file '" + dir.file(wav) +
            "' nameoption new name " + channel);
    }
    // Voice Sync vs on a second of hiss at 22050 Hz, with its first fifth
    // as the one unvoiced library channel "ss", no conversion, no silence
    // channel, and the further parameters given.
    void hissSync(const std::string &parms)
    {
        std::vector<float> hiss(22050);
        for (size_t i = 0; i < hiss.size(); i++)
            hiss[i] = 0.2f * (float)std::sin((double)i * i * 0.37);
        source("voice", {"v"}, {hiss}, 22050);
        source("unvoiced", {"ss"}, {std::vector<float>(hiss.begin(), hiss.begin() + 4410)},
               22050);
        run("opadd voicesync vs\nopwire voice -0 vs\nopwire unvoiced -2 vs\n"
            "opparm vs convert 0 silencename ''" + parms);
    }
    // Seconds of a sound file.
    double seconds(const std::string &wav)
    {
        std::string out;
        kvtest::runCommand("/usr/bin/soxi -D '" + dir.file(wav) + "'", &out);
        return std::atof(out.c_str());
    }
};

TEST_F(CHOP_VoiceSyncTest, Layout)
{
    const unsigned F = PRM_WORD_FLOAT, T = PRM_WORD_TOGGLE;
    kvtest::expectChopLayout("voicesync", {7, 5, 2},
        {{"quality", PRM_WORD_MENU, 1, "0", "fastest;fast;norm"},
         {"silencelevel", F, 1, "0.01", ""},
         {"silencename", PRM_WORD_STRING, 1, "SIL", ""},
         {"vocalrange", PRM_WORD_INT, 2, "50,200", ""},
         {"maxshift", F, 1, "0.5", ""},
         {"noisefilter", PRM_WORD_INT, 1, "40", ""},
         {"setup", PRM_WORD_BUTTON, 1, "", ""},
         {"convert", T, 1, "1", ""},
         {"minscore", F, 1, "0.2", ""},
         {"bias", F, 1, "0", ""},
         {"rate", F, 1, "60", ""},
         {"supersamp", F, 1, "1", ""},
         {"testpeaks", T, 1, "0", ""},
         {"spot", F, 1, "0", ""}});
    // Ranges: the ends marked locked are hard limits, the others end the
    // slider only.
    const struct {
        const char *token;
        float min, max;
        bool minLocked, maxLocked;
    } ranges[] = {
        {"silencelevel", 0, 1, true, false}, {"vocalrange", 1, 400, true, false},
        {"maxshift", 0, 1, true, false},     {"noisefilter", 1, 400, true, false},
        {"minscore", 0, 1, true, true},      {"bias", -1, 1, true, true},
        {"rate", 0, 120, true, false},       {"supersamp", 1, 4, true, false},
        {"spot", 0, 10, false, false},
    };
    const PRM_Template *t = CHOPgetVoiceSyncTemplates();
    for (const auto &r : ranges) {
        SCOPED_TRACE(r.token);
        const PRM_Template *p = t;
        while (p->getType() && std::string(p->getToken()) != r.token)
            p++;
        ASSERT_NE(p->getType(), 0u);
        const PRM_Range *range = p->getRangePtr();
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->getMinValue(), r.min);
        EXPECT_EQ(range->getMaxValue(), r.max);
        EXPECT_EQ(range->isMinRestricted() != 0, r.minLocked);
        EXPECT_EQ(range->isMaxRestricted() != 0, r.maxLocked);
    }
}

TEST_F(CHOP_VoiceSyncTest, ChannelNamesRangeAndErrors)
{
    const std::vector<float> tone = [] {
        std::vector<float> v(4410);
        for (size_t i = 0; i < v.size(); i++)
            v[i] = 0.3f * (float)std::sin(2 * M_PI * 110 * (double)i / 44100);
        return v;
    }();
    source("voice", {"v"}, {std::vector<float>(88200, 0.0f)}, 44100);
    source("voiced", {"aa1", "ah1", "ee2"}, {tone, tone, tone}, 44100);
    source("unvoiced", {"ss"}, {tone}, 44100);
    run("opadd voicesync vs\nopwire voice -0 vs\nopwire voiced -1 vs\nopwire unvoiced -2 vs");
    const CL_Clip *c = cook("vs");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(names(c), (std::vector<std::string>{"aa_ah", "ee", "ss", "SIL"}));
    // 2 s at 44100 Hz give samples 0 to 120 at 60 per second.
    EXPECT_EQ(c->getStart(), 0.0f);
    EXPECT_EQ(c->getTrackLength(), 121);
    EXPECT_EQ(c->getRate(), 60.0f);
    EXPECT_EQ(sync("vs")->getDetector()->getChannelMap(), (std::vector<int>{0, 0, 1, 2, 3}));
    // Silence scores 1 throughout: SIL is on everywhere.
    EXPECT_EQ(samples(c, "SIL"), std::vector<float>(121, 1.0f));
    // No silence name: no silence channel and no silence model.
    run("opparm vs silencename ''");
    EXPECT_EQ(names(cook("vs")), (std::vector<std::string>{"aa_ah", "ee", "ss"}));
    EXPECT_EQ(sync("vs")->getDetector()->getNumModels(), 4);

    const struct {
        const char *name;
        const char *commands;
        const char *error;
    } bad[] = {
        {"library rate differs", "opparm voiced rate 22050", "Input nodes' sample rates differ."},
        {"rate 0", "opparm vs rate 0", "Sample rate is zero."},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name);
        source("voiced", {"aa1", "ah1", "ee2"}, {tone, tone, tone},
               std::string(b.name) == "library rate differs" ? 22050 : 44100);
        run("opparm vs rate " + std::string(std::string(b.name) == "rate 0" ? "0" : "60"));
        cook("vs");
        EXPECT_NE(errors("vs").find(b.error), std::string::npos) << errors("vs");
    }
    // Without a voice the node does not cook, and a set-up is refused.
    run("opparm vs rate 60\nopunwire vs 0");
    cook("vs");
    EXPECT_NE(errors("vs").find("Not enough sources"), std::string::npos) << errors("vs");
    EXPECT_EQ(sync("vs")->setup(0), 0);
    EXPECT_FALSE(sync("vs")->isSetUp());
}

// Library track names give channels by their trailing numbers (compared
// by value), and the output range comes from the voice's own start and
// length at the output rate, each end rounded half up. Expected values
// worked by hand: s = floor(start / voice rate * rate + 0.5), e likewise
// for the last voice sample, length e - s + 1.
TEST_F(CHOP_VoiceSyncTest, NumberedNamesAndShiftedRanges)
{
    const std::vector<float> tone(800, 0.1f);
    const struct {
        const char *what;
        std::vector<std::string> voiced, unvoiced;
        std::vector<std::string> want;
    } names_[] = {
        {"numbers join", {"a1", "e1", "o2"}, {"m"}, {"a_e", "o", "m", "SIL"}},
        {"leading zeros do not count", {"a01", "e1"}, {"s002", "z2"}, {"a_e", "s_z", "SIL"}},
        {"unvoiced joins a voiced number", {"aa3"}, {"hh3", "ff"}, {"aa_hh", "ff", "SIL"}},
    };
    source("voice", {"v"}, {std::vector<float>(8000, 0.0f)}, 8000);
    run("opadd voicesync vs\nopwire voice -0 vs");
    for (const auto &c : names_) {
        SCOPED_TRACE(c.what);
        source("voiced", c.voiced, std::vector<std::vector<float>>(c.voiced.size(), tone), 8000);
        source("unvoiced", c.unvoiced,
               std::vector<std::vector<float>>(c.unvoiced.size(), tone), 8000);
        if (!sync("vs")->getInput(1))
            run("opwire voiced -1 vs\nopwire unvoiced -2 vs");
        EXPECT_EQ(names(cook("vs")), c.want);
    }
    const struct {
        float voiceRate, voiceStart;
        int voiceLength;
        float rate;
        float wantStart;
        int wantLength;
    } ranges[] = {
        // 0.5 s in, 1 s long at 60 per second: samples 30 to 90.
        {44100, 22050, 44100, 60, 30, 61},
        // 1000 / 8000 * 25 = 3.125 -> 3; 4000 / 8000 * 25 = 12.5 -> 13.
        {8000, 1000, 3001, 25, 3, 11},
    };
    run("opunwire vs 1\nopunwire vs 2");
    for (const auto &r : ranges) {
        SCOPED_TRACE(::testing::Message() << r.voiceRate << " from " << r.voiceStart);
        source("voice", {"v"}, {std::vector<float>((size_t)r.voiceLength, 0.0f)}, r.voiceRate,
               r.voiceStart);
        run("opparm vs rate " + std::to_string(r.rate));
        const CL_Clip *c = cook("vs");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getStart(), r.wantStart);
        EXPECT_EQ(c->getTrackLength(), r.wantLength);
    }
}

TEST_F(CHOP_VoiceSyncTest, OnlySilenceWithoutLibraries)
{
    source("voice", {"v"}, {std::vector<float>(8000, 0.0f)}, 8000);
    run("opadd voicesync vs\nopwire voice -0 vs");
    const CL_Clip *c = cook("vs");
    EXPECT_EQ(names(c), (std::vector<std::string>{"SIL"}));
    ASSERT_EQ(sync("vs")->getDetector()->getNumModels(), 1);
    EXPECT_EQ(sync("vs")->getDetector()->getModel(0)->getSampleRate(), 8000);
    // Two voice tracks: a group of channels per track, named by both.
    source("voice", {"left", "right"}, {std::vector<float>(8000, 0.0f),
                                        std::vector<float>(8000, 0.0f)}, 8000);
    EXPECT_EQ(names(cook("vs")), (std::vector<std::string>{"leftSIL", "rightSIL"}));
}

TEST_F(CHOP_VoiceSyncTest, DebugPeaksShowWhatTheModelsLearnt)
{
    std::vector<float> vowel(8820), hiss(4410);
    for (size_t i = 0; i < vowel.size(); i++)
        vowel[i] = 0.4f * (float)(std::sin(2 * M_PI * 110 * (double)i / 44100) +
                                  0.5 * std::sin(2 * M_PI * 220 * (double)i / 44100));
    for (size_t i = 0; i < hiss.size(); i++)
        hiss[i] = 0.1f * (float)std::sin((double)i * i * 0.37);
    source("voice", {"v"}, {std::vector<float>(4410, 0.0f)}, 44100);
    source("voiced", {"aa"}, {vowel}, 44100);
    hiss.resize(vowel.size(), 0.0f);
    source("unvoiced", {"ss"}, {hiss}, 44100);
    run("opadd voicesync vs\nopwire voice -0 vs\nopwire voiced -1 vs\nopwire unvoiced -2 vs\n"
        "opparm vs quality norm testpeaks 1");
    const CL_Clip *c = cook("vs");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(names(c), (std::vector<std::string>{"aa", "ss"}));
    EXPECT_EQ(c->getRate(), 44100.0f);
    // N = 2048: the spectrum model has 1024 bins; the cycle model, a period
    // of 401 samples, also 1024.
    EXPECT_EQ(c->getTrackLength(), 1024);
    const std::vector<float> ss = samples(c, "ss");
    double sum = 0;
    for (float v : ss)
        sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-4);
    // Band pairs: lower then upper, lower never above upper.
    const std::vector<float> aa = samples(c, "aa");
    for (size_t i = 0; i + 1 < aa.size(); i += 2)
        ASSERT_LE(aa[i], aa[i + 1]) << i;
}

TEST_F(CHOP_VoiceSyncTest, VoicedBiasWeighsSlicedScores)
{
    // One unvoiced model scored against the slice of its own example: the
    // bias halves the score; bias -1 silences a voiced model.
    hissSync("");
    std::map<float, float> last;
    for (float bias : {0.0f, 0.5f}) {
        SCOPED_TRACE(bias);
        run("opparm vs bias " + std::to_string(bias));
        sync("vs")->setup(0);
        const auto got = cookSliced("vs", 20);
        ASSERT_EQ(got.count("ss"), 1u);
        last[bias] = got.at("ss").back();
    }
    ASSERT_GT(last[0.0f], 0.2f);
    EXPECT_NEAR(last[0.5f], 0.5f * last[0.0f], 1e-4f);
}

// A library track named by digits alone makes a channel of empty name,
// which slices do not get: the scores of the other phonemes stay in their
// own channels. Here an unvoiced track "7" (a low tone, unlike the voice)
// comes before the hiss example "ss": sliced, "ss" scores the hiss as it
// does without "7" (not the tone model's far lower score).
TEST_F(CHOP_VoiceSyncTest, SlicesSkipAnEmptyChannelNameWithoutShiftingTheOthers)
{
    hissSync("");
    std::vector<float> hiss(4410), tone(4410);
    for (size_t i = 0; i < hiss.size(); i++) {
        hiss[i] = 0.2f * (float)std::sin((double)i * i * 0.37);
        tone[i] = 0.2f * (float)std::sin(2 * M_PI * 100 * (double)i / 22050);
    }
    std::map<std::string, float> last;
    for (const bool withDigits : {false, true}) {
        SCOPED_TRACE(withDigits);
        if (withDigits)
            source("unvoiced", {"7", "ss"}, {tone, hiss}, 22050);
        else
            source("unvoiced", {"ss"}, {hiss}, 22050);
        sync("vs")->setup(0);
        const auto got = cookSliced("vs", 20);
        ASSERT_EQ(got.count("ss"), 1u);
        EXPECT_EQ(got.count(""), 0u);
        last[withDigits ? "digits" : "alone"] = got.at("ss").back();
    }
    ASSERT_GT(last["alone"], 0.2f);
    EXPECT_NEAR(last["digits"], last["alone"], 1e-5f);
    EXPECT_EQ(sync("vs")->getSliceNames(), (std::vector<std::string>{"", "ss"}));
}

// Slices go on with the super-sampling of the last set-up, read at the
// set-up's time: a later slice does not read the parameter again (here at
// time 0 it would give 1).
TEST_F(CHOP_VoiceSyncTest, SlicesKeepTheSetUpsSuperSampling)
{
    hissSync(" timeslice 1");
    expression("vs", "supersamp", "$T * 4 + 1");
    ASSERT_EQ(sync("vs")->setup(0.5f), 1);
    ASSERT_NE(sync("vs")->getDetector(), nullptr);
    EXPECT_EQ(sync("vs")->getDetector()->getSuperSample(), 3.0f);
    cookSliced("vs", 3);
    EXPECT_EQ(sync("vs")->getDetector()->getSuperSample(), 3.0f);
}

// Each output sample of a slice smooths every channel over a ring of a
// tenth of a second at the output rate, so the work grows with the square
// of the rate a synth sets: it is asked of the frame's budget first. At
// 300 Hz a frame is cheap; at 30 kHz (1000 samples a frame, each reading
// a ring of 3000) it is refused with the budget's text.
TEST_F(CHOP_VoiceSyncTest, SlicedSmoothingAsksTheFrameBudget)
{
    hissSync(" timeslice 1");
    const struct {
        const char *rate;
        bool refused;
    } cases[] = {{"300", false}, {"30000", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        run(std::string("opparm vs rate ") + c.rate);
        sync("vs")->setup(0);
        EXPECT_EQ(slicedCookRefused("vs", 3, 200000), c.refused) << errors("vs");
        if (c.refused) {
            EXPECT_NE(errors("vs").find("budget of 200000 evaluations"), std::string::npos)
                << errors("vs");
        }
    }
}

TEST_F(CHOP_VoiceSyncTest, SpokenVowelsAndHissTurnTheirChannelsOn)
{
    // Examples spoken by espeak-ng, cut by sox: the voice is the three
    // sounds joined by 0.3 s silences; the libraries are pieces of them.
    // The silences are digital silence (-D: no dither): dithered, their
    // one-step noise varies the frame where "aa" fades out, which then
    // sometimes scores as "ee".
    if (!speak("aa", "A::::") || !speak("ee", "i::::") || !speak("ss", "s::::") ||
        !sox("-n -r 22050 -c 1 -b 16 -D sil.wav trim 0 0.3") ||
        !sox("aa.wav sil.wav ee.wav sil.wav ss.wav sil.wav voice.wav") ||
        !sox("aa.wav aa_ex.wav trim 0.05 0.15") || !sox("ee.wav ee_ex.wav trim 0.05 0.15") ||
        !sox("ss.wav ss_ex.wav trim 0.02 0.15"))
        GTEST_SKIP() << "espeak-ng and sox make the voice";
    file("voice", "voice.wav", "v");
    file("aa", "aa_ex.wav", "aa");
    file("ee", "ee_ex.wav", "ee");
    file("ss", "ss_ex.wav", "ss");
    run("opadd merge voiced\nopwire aa -0 voiced\nopwire ee -1 voiced\n"
        "opadd voicesync vs\nopwire voice -0 vs\nopwire voiced -1 vs\nopwire ss -2 vs");
    // A frame is one output sample's worth of voice, and the cycle finder
    // wants three pitch periods in it: at espeak-ng's pitch (about 95 Hz)
    // that takes 30 samples a second.
    const double R = 30;
    run("opparm vs rate 30");
    // The segments in seconds.
    const double a = seconds("aa.wav"), e = seconds("ee.wav"), s = seconds("ss.wav");
    const struct {
        const char *channel;
        double from, to;
    } segments[] = {{"aa", 0, a},
                    {"ee", a + 0.3, a + 0.3 + e},
                    {"ss", a + 0.6 + e, a + 0.6 + e + s}};
    auto check = [&](const std::map<std::string, std::vector<float>> &got) {
        for (const auto &seg : segments) {
            SCOPED_TRACE(seg.channel);
            ASSERT_EQ(got.count(seg.channel), 1u);
            const std::vector<float> &v = got.at(seg.channel);
            int first = -1, last = -1;
            for (size_t j = 0; j < v.size(); j++)
                if (v[j] == 1.0f) {
                    if (first < 0)
                        first = (int)j;
                    last = (int)j;
                }
            EXPECT_NEAR(first, seg.from * R, 2.0);
            EXPECT_NEAR(last, seg.to * R, 2.0);
        }
        // SIL holds the pauses between them.
        const std::vector<float> &sil = got.at("SIL");
        for (const double at : {a + 0.15, a + 0.45 + e})
            EXPECT_EQ(sil[(size_t)(at * R)], 1.0f) << at;
    };
    const CL_Clip *c = cook("vs");
    ASSERT_NE(c, nullptr) << errors("vs");
    EXPECT_EQ(names(c), (std::vector<std::string>{"aa", "ee", "ss", "SIL"}));
    std::map<std::string, std::vector<float>> whole;
    for (const std::string &n : names(c))
        whole[n] = samples(c, n.c_str());
    {
        SCOPED_TRACE("whole clip");
        check(whole);
    }
    {
        SCOPED_TRACE("sliced");
        const int frames = (int)((a + e + s + 0.9) * 30);
        std::map<std::string, std::vector<float>> sliced = cookSliced("vs", frames);
        check(sliced);
    }
}

} // namespace

// The set-up tells the node its parameters changed (event 14, data -1) so
// that it and the nodes it feeds cook again with the new channels: the
// first set-up, which the first time-sliced cook runs, as well as the
// Setup Phoneme Library button.
TEST_F(CHOP_VoiceSyncTest, SetUpSendsTheChangeEvent)
{
    hissSync("");
    std::vector<std::pair<int, intptr_t>> events;
    auto record = [](OP_Node *, void *data, int event, intptr_t eventData) {
        static_cast<std::vector<std::pair<int, intptr_t>> *>(data)->push_back(
            {event, eventData});
    };
    auto sentChange = [&] {
        for (const auto &e : events)
            if (e == std::make_pair(14, intptr_t(-1)))
                return true;
        return false;
    };
    CHOP_VoiceSync *vs = sync("vs");
    vs->getInterests().addInterest(&events, record);
    ASSERT_FALSE(vs->isSetUp());
    const auto got = cookSliced("vs", 3);
    EXPECT_TRUE(vs->isSetUp());
    EXPECT_EQ(got.count("ss"), 1u);
    EXPECT_TRUE(sentChange()) << "first set-up, inside the sliced cook";
    events.clear();
    ASSERT_EQ(vs->setup(0), 1);
    EXPECT_TRUE(sentChange()) << "the button";
    vs->getInterests().removeInterest(&events, record);
}
