#include "chop/CHOP_AudioIn.h"

#include "clip/AU_AudioInput.h"
#include "input/UT_AudioDevice.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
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


// A capture device that writes every call made on it (and on the captures
// it makes) into one log, so the order in which the node configures a
// capture can be read back. failCreate: create gives no capture.
struct ProbeLog {
    std::vector<std::string> calls;
    bool failCreate = false;
    std::string text() const
    {
        std::string all;
        for (const std::string &c : calls)
            all += (all.empty() ? "" : " ") + c;
        return all;
    }
};

class ProbeCapture : public UT_AudioDevice {
public:
    explicit ProbeCapture(ProbeLog &log, int rate = 22050) : myLog(log), myRate(rate) {}
    int open(float seconds) override
    {
        std::ostringstream s;
        s << "open(" << seconds << ")";
        myLog.calls.push_back(s.str());
        return 1;
    }
    int available() override { return 0; }
    int getSampleRate() override { return myRate; }
    int setSource(int source) override
    {
        myLog.calls.push_back("source(" + std::to_string(source) + ")");
        return 1;
    }
    int setStereo(int stereo) override
    {
        myLog.calls.push_back("stereo(" + std::to_string(stereo) + ")");
        return 1;
    }
    int setGain(int channel, float gain) override
    {
        std::ostringstream s;
        s << "gain" << channel << "(" << gain << ")";
        myLog.calls.push_back(s.str());
        return 1;
    }
    UT_AudioDevice *create(int channels, int rate) override
    {
        myLog.calls.push_back("create(" + std::to_string(channels) + "," +
                              std::to_string(rate) + ")");
        return myLog.failCreate ? nullptr : new ProbeCapture(myLog, rate);
    }

private:
    ProbeLog &myLog;
    int myRate;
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
    // Cooks ai at frame f of a forward play at 30 frames a second, so that
    // each cook is a new slice.
    CL_Clip *cookFrame(int f)
    {
        CH_Manager *m = OPgetRootManager();
        m->setRange(0, 10);
        m->setFramesPerSecond(30);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        const float t = (f - 1) / 30.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)f);
        CL_Clip *clip = cook("ai", t);
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        return clip;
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

// The registration and the parameters' labels and ranges ("+" marks a
// range end the value cannot pass), written from the operator's table.
TEST_F(CHOP_AudioInTest, LabelsAndRanges)
{
    OP_OperatorType *op = CHOPNET_Node::getChildTable()->getOperatorType("audioin");
    ASSERT_NE(op, nullptr);
    EXPECT_STREQ(op->getLabel().buffer(), "Audio In");
    EXPECT_EQ(op->getMinInputs(), 0);
    EXPECT_EQ(op->getMaxInputs(), 0);
    EXPECT_EQ(op->getFlags(), 2u);
    const struct {
        const char *token, *label;
        float lo, hi;
        bool loLocked, hiLocked, ranged;
    } rows[] = {
        {"source", "Audio Source", 0, 0, false, false, false},
        {"format", "Audio Format", 0, 0, false, false, false},
        {"globalrate", "Use Global Sample Rate", 0, 0, false, false, false},
        {"inrate", "Input Sample Rate", 4000, 48000, true, true, true},
        {"queue", "Record Queue", 0.1f, 2, true, false, true},
        {"chan1vol", "Channel 1", 0, 2, true, false, true},
        {"chan2vol", "Channel 2", 0, 2, true, false, true},
        {"chan3vol", "Channel 3", 0, 2, true, false, true},
        {"chan4vol", "Channel 4", 0, 2, true, false, true},
        {"inputatten", "Input Attenuation", 0, 1, true, true, true},
        {"channel1", "Channel 1 Name", 0, 0, false, false, false},
        {"channel2", "Channel 2 Name", 0, 0, false, false, false},
        {"channel3", "Channel 3 Name", 0, 0, false, false, false},
        {"channel4", "Channel 4 Name", 0, 0, false, false, false},
        {"rate", "Sample Rate", 0, 120, true, false, true},
        {"left", "Extend Left", 0, 0, false, false, false},
        {"right", "Extend Right", 0, 0, false, false, false},
        {"defval", "Default Value", -10, 10, false, false, true},
    };
    const PRM_Template *t = op->getTemplates();
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
        const PRM_Template &p = t[i + 1];
        SCOPED_TRACE(rows[i].token);
        ASSERT_STREQ(p.getToken(), rows[i].token);
        EXPECT_STREQ(p.getLabel(), rows[i].label);
        if (!rows[i].ranged)
            continue;
        const PRM_Range *r = p.getRangePtr();
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(r->getMinValue(), rows[i].lo);
        EXPECT_FLOAT_EQ(r->getMaxValue(), rows[i].hi);
        EXPECT_EQ(r->isMinRestricted() != 0, rows[i].loLocked);
        EXPECT_EQ(r->isMaxRestricted() != 0, rows[i].hiLocked);
    }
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

// The capture is made for the effective format at the device's rate (or
// the node's own with "Use Global Sample Rate" off), its source set, a
// microphone told whether to record stereo, started with the queue, and
// the attenuation sent to all four channels. Later cooks reopen it only
// for a new format, rate or queue; a new source goes to the running
// capture and a new attenuation is only sent.
TEST_F(CHOP_AudioInTest, OpensAndReconfiguresTheCapture)
{
    ProbeLog log;
    UTsetAudioDevice(new ProbeCapture(log));
    const std::string gains0 = "gain0(0) gain1(0) gain2(0) gain3(0)";
    struct Case {
        const char *what;
        const char *first;  // parameters before the first cook
        const char *change; // parameters before the second cook
        const char *opened; // calls of the first cook
        const char *then;   // calls of the second cook
    } cases[] = {
        {"line stereo at the device's rate", "", "",
         "create(2,22050) source(1) open(1) ", ""},
        {"own rate", "globalrate 0 inrate 8000", "",
         "create(2,8000) source(1) open(1) ", ""},
        {"microphone, 4 channel: stereo", "source mic format 4channel", "",
         "create(2,22050) source(0) stereo(1) open(1) ", ""},
        {"microphone mono", "source mic format mono", "",
         "create(1,22050) source(0) stereo(0) open(1) ", ""},
        {"line, 4 channel", "format 4channel", "",
         "create(4,22050) source(1) open(1) ", ""},
        {"a new queue reopens", "", "queue 0.5", "create(2,22050) source(1) open(1) ",
         "create(2,22050) source(1) open(0.5) gain0(0) gain1(0) gain2(0) gain3(0)"},
        {"a new own rate reopens", "globalrate 0", "inrate 16000",
         "create(2,44100) source(1) open(1) ",
         "create(2,16000) source(1) open(1) gain0(0) gain1(0) gain2(0) gain3(0)"},
        {"a new source goes to the capture", "", "source mic",
         "create(2,22050) source(1) open(1) ", "source(0)"},
        {"a new attenuation is sent", "", "inputatten 0.25",
         "create(2,22050) source(1) open(1) ",
         "gain0(0.25) gain1(0.25) gain2(0.25) gain3(0.25)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run("oprm ai\nopadd audioin ai");
        if (*c.first)
            run(std::string("opparm ai ") + c.first);
        log.calls.clear();
        ASSERT_NE(cookFrame(1), nullptr) << errors("ai");
        EXPECT_EQ(log.text(), std::string(c.opened) + gains0);
        if (*c.change)
            run(std::string("opparm ai ") + c.change);
        log.calls.clear();
        ASSERT_NE(cookFrame(2), nullptr) << errors("ai");
        EXPECT_EQ(log.text(), c.then);
    }
    run("oprm ai");
    UTsetAudioDevice(new AU_AudioInput(0, 0));
}

// A rate of 0 fails every cook before the capture is touched, and so
// does a rate that is not a finite number. A device
// that gives no capture fails the first cook with "Audio driver not
// detected." (the retry made for the new source fails too); the next cook
// tries nothing and says nothing, and a change of source tries once more.
TEST_F(CHOP_AudioInTest, CookErrors)
{
    ProbeLog log;
    UTsetAudioDevice(new ProbeCapture(log));
    run("oprm ai\nopadd audioin ai\nopparm ai rate 0");
    for (int f = 1; f <= 2; f++) {
        SCOPED_TRACE(f);
        cookFrame(f);
        EXPECT_NE(errors("ai").find("Sample rate is zero."), std::string::npos);
        EXPECT_EQ(log.text(), "");
    }
    // A rate with no finite value (a stored 1e39 is infinite as a float)
    // is refused the same way, although it lies outside the zero band: a
    // slice at an infinite rate has no sample count, and the device's
    // frames scaled by it have none either. The slice is cooked directly,
    // as the slicing machinery calls it.
    run("oprm ai\nopadd audioin ai\nopparm ai rate 1e39");
    {
        auto *ai = dynamic_cast<CHOP_AudioIn *>(node("ai"));
        ASSERT_NE(ai, nullptr);
        OP_Context ctx(0);
        ai->cookMySlice(ctx, 0, 0);
        EXPECT_NE(errors("ai").find("Sample rate is zero."), std::string::npos);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(ai->getCapture(), nullptr);
    }

    log.failCreate = true;
    run("oprm ai\nopadd audioin ai");
    const struct {
        const char *parms;
        const char *calls;
        bool fails;
    } steps[] = {
        {"", "create(2,22050) create(2,22050)", true},
        {"", "", false},
        {"source mic", "create(2,22050)", true},
    };
    int frame = 1;
    for (const auto &s : steps) {
        SCOPED_TRACE(frame);
        if (*s.parms)
            run(std::string("opparm ai ") + s.parms);
        log.calls.clear();
        cookFrame(frame++);
        EXPECT_EQ(log.text(), s.calls);
        EXPECT_EQ(errors("ai").find("Audio driver not detected.") != std::string::npos,
                  s.fails)
            << errors("ai");
    }
    run("oprm ai");
    UTsetAudioDevice(new AU_AudioInput(0, 0));
}

// The saved entries: "audio" (a decimal version) and "baudio" (4 bytes,
// big-endian) of version 1 hold the clip (here a text clip, and a binary
// version 1 with no clip after it); another version is reported on the
// error stream and the clip stays as it was.
TEST_F(CHOP_AudioInTest, LoadsItsSavedClip)
{
    const std::string clip = "{ rate = 100 start = 3 tracklength = 2 tracks = 1\n"
                             "{ name = left data = 0.25 -0.5 }\n}\n";
    const std::string v1Binary = std::string("\0\0\0\1", 4);
    const std::string v7Binary = std::string("\0\0\0\7", 4);
    const struct {
        const char *what, *entry;
        int binary;
        std::string body;
        int tracks;
        const char *message;
    } cases[] = {
        {"text", "audio", 0, "1\n" + clip, 1, ""},
        {"binary", "baudio", 1, v1Binary, 0, ""},
        {"text, unknown version", "audio", 0, "7\n" + clip, 0,
         "CHOP_AudioIn: Unknown version 7\n"},
        {"binary, unknown version", "baudio", 1, v7Binary, 0,
         "CHOP_AudioIn: Unknown version 7\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        run("oprm ai\nopadd audioin ai");
        std::istringstream in(c.body);
        testing::internal::CaptureStderr();
        node("ai")->loadEntry(in, c.binary, c.entry, (long long)c.body.size(), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        const CL_Clip *got = node("ai")->getClip();
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(got->getNumTracks(), c.tracks);
        if (c.tracks) {
            EXPECT_EQ(got->getRate(), 100.0f);
            EXPECT_EQ(got->getStart(), 3.0f);
            ASSERT_EQ(got->getTrackLength(), 2);
            EXPECT_STREQ(got->getTrack(0)->getName(), "left");
            EXPECT_EQ((*got->getTrack(0))(1), -0.5f);
        }
    }
}

} // namespace
