#include "chop/CHOP_AudioIn.h"

#include "clip/AU_AudioInput.h"
#include "input/UT_AudioDevice.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/support/KvFileSound.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

// A capture that has only a few stereo frames ready at each read, each
// frame holding its running number.
class TrickleCapture : public UT_AudioDevice {
public:
    explicit TrickleCapture(int frames = 0) : myFrames(frames) {}
    int open(float) override { return 1; }
    int available() override { return 2 * myFrames; }
    const short *read(int samples) override
    {
        myBuffer.assign((size_t)samples, 0);
        for (int i = 0; i < samples; i++)
            myBuffer[(size_t)i] = short(myNext + i / 2);
        myNext += samples / 2;
        return myBuffer.data();
    }
    int getSampleRate() override { return 44100; }
    int setSource(int) override { return 1; }
    int getChannels() override { return 2; }
    int getOutputChannels() override { return 2; }
    UT_AudioDevice *create(int, int) override { return new TrickleCapture(100); }

private:
    int myFrames;
    int myNext = 0;
    std::vector<short> myBuffer;
};

class CHOP_AudioInTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        if (!UTgetAudioDevice())
            UTsetAudioDevice(new AU_AudioInput(0, 0));
        run("opadd audioin ai");
    }
    // Cooks ai in slices at 30 frames a second for frames frames; each
    // track's samples by absolute index (NaN where no slice gave one).
    std::vector<std::vector<float>> record(int frames)
    {
        CH_Manager *m = OPgetRootManager();
        m->setRange(0, frames / 30.0f + 1);
        m->setFramesPerSecond(30);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        std::vector<std::vector<float>> got;
        for (int f = 1; f <= frames; f++) {
            const float t = (f - 1) / 30.0f;
            m->setEvaluateTime(t);
            UTgetPlayState()->setFrame((float)f);
            const CL_Clip *clip = cook("ai", t);
            if (!clip)
                break;
            // The slice the node reports is the one it delivered, also
            // when the capture gave fewer samples than the slice asked
            // for.
            int first = 0, last = -1;
            if (node("ai")->getSliceRange(first, last, 0) && clip->getTrackLength() > 0) {
                EXPECT_EQ(last - first + 1, clip->getTrackLength()) << "frame " << f;
                EXPECT_EQ(first, std::lround(clip->getStart())) << "frame " << f;
            }
            got.resize((size_t)clip->getNumTracks());
            for (int i = 0; i < clip->getNumTracks(); i++) {
                const CL_Track *tr = clip->getTrack(i);
                for (int k = 0; k < tr->getLength(); k++) {
                    const long at = std::lround(clip->getStart()) + k;
                    if (at < 0)
                        continue;
                    if ((long)got[(size_t)i].size() <= at)
                        got[(size_t)i].resize((size_t)at + 1, NAN);
                    got[(size_t)i][(size_t)at] = (*tr)(k);
                }
            }
        }
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        return got;
    }
};

TEST_F(CHOP_AudioInTest, Layout)
{
    kvtest::expectChopLayout("audioin", {5, 5, 8},
        {{"source", PRM_WORD_MENU, 1, "1", "mic;line"},
         {"format", PRM_WORD_MENU, 1, "1", "mono;stereo;4channel"},
         {"globalrate", PRM_WORD_TOGGLE, 1, "1", ""},
         {"inrate", PRM_WORD_INT, 1, "44100", ""},
         {"queue", PRM_WORD_FLOAT, 1, "1", ""},
         {"chan1vol", PRM_WORD_FLOAT, 1, "1", ""},
         {"chan2vol", PRM_WORD_FLOAT, 1, "1", ""},
         {"chan3vol", PRM_WORD_FLOAT, 1, "1", ""},
         {"chan4vol", PRM_WORD_FLOAT, 1, "1", ""},
         {"inputatten", PRM_WORD_FLOAT, 1, "0", ""},
         {"channel1", PRM_WORD_STRING, 1, "chan1", ""},
         {"channel2", PRM_WORD_STRING, 1, "chan2", ""},
         {"channel3", PRM_WORD_STRING, 1, "chan3", ""},
         {"channel4", PRM_WORD_STRING, 1, "chan4", ""},
         {"rate", PRM_WORD_FLOAT, 1, "44100", ""},
         {"left", PRM_WORD_MENU, 1, "0", nullptr},
         {"right", PRM_WORD_MENU, 1, "0", nullptr},
         {"defval", PRM_WORD_FLOAT, 1, "0", ""}});
}

// Full scale: 32767 is 1.0 and -32768 a little below -1; other counts
// resample by the 12-bit fixed-point step, checked against a Python
// transcription over random buffers.
TEST_F(CHOP_AudioInTest, ConversionMatchesTheTranscription)
{
    const short ends[2] = {32767, -32768};
    float a[2], b[2];
    float *out[4] = {a, nullptr, nullptr, nullptr};
    const float unit[4] = {1, 1, 1, 1};
    CHOP_AudioIn::convertSamples(ends, 2, 2, 1, out, unit);
    EXPECT_FLOAT_EQ(a[0], 1.0f);
    EXPECT_NEAR(a[1], -1.00003f, 1e-5);
    (void)b;
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed";
    std::mt19937 gen(80);
    std::uniform_int_distribution<int> value(-32768, 32767);
    struct Case { int available, wanted, channels; } cases[] = {
        {100, 100, 1}, {100, 37, 2}, {37, 100, 4}, {1470, 1600, 2}, {1600, 1470, 1}, {2, 9, 4}};
    std::ostringstream lines;
    for (const Case &c : cases) {
        std::vector<short> buf((size_t)(c.available * c.channels));
        for (short &s : buf)
            s = (short)value(gen);
        const float gains[4] = {1.0f, 0.5f, 2.0f, 0.25f};
        std::vector<std::vector<float>> o(4, std::vector<float>((size_t)c.wanted));
        float *outs[4] = {o[0].data(), o[1].data(), o[2].data(), o[3].data()};
        CHOP_AudioIn::convertSamples(buf.data(), c.available, c.wanted, c.channels, outs, gains);
        lines.precision(9);
        lines << c.available << " " << c.wanted << " " << c.channels << " |";
        for (float g : gains)
            lines << " " << g;
        lines << " |";
        for (short s : buf)
            lines << " " << s;
        lines << " |";
        for (int ch = 0; ch < c.channels; ch++)
            for (float v : o[(size_t)ch])
                lines << " " << v;
        lines << "\n";
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("cases.txt"), lines.str()));
    std::string out2;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/chop/audioin_ref.py' '" + dir.file("cases.txt") + "'",
                                 &out2),
              0)
        << out2;
}

// A recording made by sox, read through the capture device: the default
// attenuation 0 records zeros (kept as it is); at 1 the samples pass, over
// 32767. A microphone with "4 Channel" records two channels, a line four.
TEST_F(CHOP_AudioInTest, RecordsTheCaptureDevice)
{
    if (!kvtest::haveProgram("sox"))
        GTEST_SKIP() << "sox is not installed";
    kvtest::FileSound sound;
    ASSERT_EQ(kvtest::runCommand("sox -n -r 44100 -c 2 -b 16 -e signed -t raw '" +
                                 sound.inPath() + "' synth 1 sine 300 sine 500 vol 0.7"),
              0);
    std::string raw;
    ASSERT_TRUE(kvtest::readFile(sound.inPath(), raw));
    auto rec = [&](size_t i) {
        return int16_t(uint8_t(raw[2 * i]) | (uint8_t(raw[2 * i + 1]) << 8));
    };
    struct Case {
        const char *what;
        const char *parms;
        int tracks;
        float atten;
        int recorded[4]; // the recorded channel each track holds
    } cases[] = {
        {"default attenuation", "", 2, 0.0f, {0, 1}},
        {"attenuation 1", "inputatten 1", 2, 1.0f, {0, 1}},
        {"microphone, 4 channel", "inputatten 1 source mic format 4channel", 2, 1.0f, {0, 1}},
        {"line, 4 channel", "inputatten 1 source line format 4channel", 4, 1.0f, {0, 1, 0, 1}},
        // A channel whose name is empty has no track; the others still hold
        // their own captured channel.
        {"stereo, first name empty", "inputatten 1 channel1 ''", 1, 1.0f, {1}},
        {"line, 4 channel, third name empty",
         "inputatten 1 source line format 4channel channel3 ''", 3, 1.0f, {0, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run("oprm ai\nopadd audioin ai");
        if (*c.parms)
            run(std::string("opparm ai ") + c.parms);
        const std::vector<std::vector<float>> got = record(10);
        ASSERT_EQ((int)got.size(), c.tracks);
        int checked = 0;
        for (int k = 0; k < c.tracks; k++) {
            const std::vector<float> &v = got[(size_t)k];
            for (size_t i = 0; i < v.size() && i < raw.size() / 4; i++) {
                if (std::isnan(v[i]))
                    continue;
                const float want =
                    float(int16_t(float(rec(2 * i + (size_t)c.recorded[k])) * c.atten)) *
                    3.0518509e-5f;
                ASSERT_FLOAT_EQ(v[i], want) << "track " << k << " sample " << i;
                checked++;
            }
        }
        EXPECT_GT(checked, 4000 * c.tracks);
    }
}

// A capture with fewer samples than the slice asks for: the slice is cut
// at its front, the clip begins where the delivered samples begin and the
// slice the node reports is the delivered one.
TEST_F(CHOP_AudioInTest, AShortCaptureShortensTheSliceAtItsFront)
{
    UTsetAudioDevice(new TrickleCapture);
    run("oprm ai\nopadd audioin ai\nopparm ai inputatten 1 chan1vol 32767");
    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 2);
    m->setFramesPerSecond(30);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    int shortened = 0;
    for (int f = 1; f <= 5; f++) {
        SCOPED_TRACE(f);
        const float t = (f - 1) / 30.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)f);
        const CL_Clip *clip = cook("ai", t);
        ASSERT_NE(clip, nullptr);
        int first = 0, last = -1;
        if (!node("ai")->getSliceRange(first, last, 0) || clip->getTrackLength() != 100)
            continue;
        shortened++;
        EXPECT_EQ(last - first + 1, 100);
        EXPECT_EQ(first, std::lround(clip->getStart()));
        // The 100 delivered frames, in order, end the slice.
        const CL_Track *tr = clip->getTrack(0);
        EXPECT_FLOAT_EQ((*tr)(99) - (*tr)(0), 99.0f);
    }
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
    run("oprm ai");
    UTsetAudioDevice(new AU_AudioInput(0, 0));
    EXPECT_GT(shortened, 0);
}

} // namespace
