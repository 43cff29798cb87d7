#include "clip/AU_AudioInput.h"

#include "sys/SYS_Env.h"

#include "tests/support/KvFileSound.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

int16_t sampleAt(const std::string &raw, size_t i)
{
    return int16_t(uint8_t(raw[2 * i]) | (uint8_t(raw[2 * i + 1]) << 8));
}

TEST(AU_AudioInputTest, BlocksAreA120thOfASecond)
{
    // The prototype keeps the default format and has no block (its rate
    // is 0): it only makes devices and never records.
    AU_AudioInput prototype(0, 0);
    EXPECT_EQ(prototype.getBlockBytes(), 0);
    EXPECT_EQ(prototype.getChannels(), 2);
    EXPECT_EQ(prototype.open(1.0f), 0);
    std::unique_ptr<UT_AudioDevice> made(prototype.create(2, 44100));
    auto *in = dynamic_cast<AU_AudioInput *>(made.get());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->getBlockBytes(), 367 * 4);
    in->setStereo(0);
    EXPECT_EQ(in->getBlockBytes(), 367 * 2);
    EXPECT_EQ(in->getChannels(), 1);
    AU_AudioInput four(4, 44100);
    EXPECT_EQ(four.getChannels(), 2);
    EXPECT_EQ(four.getOutputChannels(), 4);
    EXPECT_EQ(four.setSource(3), 1);
    EXPECT_EQ(four.getSource(), 3);
    EXPECT_EQ(four.getGain(0), 1.0f);
    EXPECT_EQ(four.available(), 0);
    EXPECT_EQ(four.read(100), nullptr);
    // No length gives an empty ring, which would record nothing while
    // answering success: refused.
    EXPECT_EQ(four.open(0.0f), 0);
}

// With the device closed the best rate is the first of 44100, 22050 and
// 11025 Hz that the capture device records in any layout: one channel
// will do, and a device that records none of them has none.
TEST(AU_AudioInputTest, BestRateOfTheClosedDevice)
{
    const struct {
        const char *device;
        int rate;
    } cases[] = {
        {"kvtest", 44100},
        {"kvmono", 44100},
        {"kvmono11k", 11025},
        {"kvtest_no_such_device", 0},
    };
    kvtest::FileSound sound;
    AU_AudioInput prototype(0, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        SYSsetEnv("KELVO_AUDIO_DEVICE", c.device);
        EXPECT_EQ(prototype.getSampleRate(), c.rate);
    }
}

// A recording made by sox comes back with the gains applied (channels 2
// and 3 repeating left and right in four-channel mode) and a zero tail
// once it runs out. A 1 s ring holds 120 blocks.
TEST(AU_AudioInputTest, ReadsTheRecordingWithGains)
{
    if (!kvtest::haveProgram("sox"))
        GTEST_SKIP() << "sox is not installed";
    struct Case {
        const char *what;
        int channels;
        float gains[4];
    } cases[] = {
        {"stereo", 2, {1.0f, 0.5f, 1.0f, 1.0f}},
        {"four channels", 4, {1.0f, 1.0f, 0.5f, 0.25f}},
        {"loud", 2, {2.0f, -2.0f, 1.0f, 1.0f}},
    };
    // A gained value beyond 16 bits is held at the range's end: truncating
    // it unchecked is undefined and wraps a loud sample to its opposite.
    auto gained = [](int16_t src, float gain) {
        const float v = float(src) * gain;
        return int16_t(v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v));
    };
    kvtest::FileSound sound;
    ASSERT_EQ(kvtest::runCommand("sox -n -r 44100 -c 2 -b 16 -e signed -t raw '" +
                                 sound.inPath() +
                                 "' synth 0.05 sine 300 sine 500 vol 0.7"),
              0);
    std::string raw;
    ASSERT_TRUE(kvtest::readFile(sound.inPath(), raw));
    const size_t frames = raw.size() / 4;
    ASSERT_EQ(frames, 2205u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AU_AudioInput in(c.channels, 44100);
        for (int i = 0; i < 4; i++)
            in.setGain(i, c.gains[i]);
        ASSERT_EQ(in.open(1.0f), 1);
        EXPECT_EQ(in.getRingBytes(), 120 * 1468);
        EXPECT_EQ(in.getSampleRate(), 44100);
        ASSERT_GT(in.available(), 0);
        const int want = int(frames + 100) * c.channels;
        const short *got = in.read(want);
        ASSERT_NE(got, nullptr);
        for (size_t f = 0; f < frames + 100; f++) {
            for (int ch = 0; ch < c.channels; ch++) {
                const int16_t src = f < frames ? sampleAt(raw, 2 * f + ch % 2) : 0;
                const int16_t expect = gained(src, c.gains[ch]);
                ASSERT_EQ(got[f * size_t(c.channels) + size_t(ch)], expect)
                    << "frame " << f << " channel " << ch;
            }
        }
        in.close();
        EXPECT_EQ(in.isOpen(), 0);
    }
}



// The source is only kept for the reader: the system's mixer is not asked
// (a device without one, as the test's file device, used to make the sound
// library print "Invalid CTL" on every change of source), and choosing a
// source, opening and reading print nothing.
TEST(AU_AudioInputTest, SourceIsKeptAndTheMixerLeftAlone)
{
    kvtest::FileSound sound;
    AU_AudioInput in(2, 44100);
    testing::internal::CaptureStderr();
    for (int source : {0, 1, 2, 1}) {
        EXPECT_EQ(in.setSource(source), 1);
        EXPECT_EQ(in.getSource(), source);
    }
    EXPECT_EQ(in.open(0.1f), 1);
    EXPECT_NE(in.read(64), nullptr);
    in.close();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
}

} // namespace
