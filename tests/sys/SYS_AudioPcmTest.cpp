#include "sys/SYS_AudioPcm.h"

#include "tests/support/KvFileSound.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Playback reaches the device byte for byte, as little-endian interleaved
// 16-bit frames, across several writes and an uneven last one.
TEST(SYS_AudioPcmTest, PlaybackReachesTheDeviceUnchanged)
{
    kvtest::FileSound sound;
    SYS_AudioPcm pcm;
    ASSERT_EQ(pcm.open(SYS_PCM_PLAYBACK, 2, 44100, 4096), 1);
    EXPECT_EQ(pcm.getChannels(), 2);
    EXPECT_GT(pcm.getBufferFrames(), 0);
    std::vector<int16_t> all;
    for (int block = 0; block < 5; block++) {
        const int frames = block == 4 ? 333 : 1000;
        std::vector<int16_t> data(size_t(frames) * 2);
        for (size_t i = 0; i < data.size(); i++)
            data[i] = int16_t(int(all.size() + i) * 37 % 65536 - 32768);
        EXPECT_EQ(pcm.write(data.data(), frames), frames);
        all.insert(all.end(), data.begin(), data.end());
    }
    EXPECT_EQ(pcm.drain(2000), 1);
    EXPECT_EQ(pcm.pendingFrames(), 0);
    pcm.close();
    const std::string bytes = sound.played();
    ASSERT_EQ(bytes.size(), all.size() * 2);
    for (size_t i = 0; i < all.size(); i++) {
        const int16_t v = int16_t(uint8_t(bytes[2 * i]) |
                                  (uint8_t(bytes[2 * i + 1]) << 8));
        ASSERT_EQ(v, all[i]) << "sample " << i;
    }
}

// Capture hands back the recording the device reads (made here by sox),
// then silence once it has run out.
TEST(SYS_AudioPcmTest, CaptureReadsTheRecordingThenSilence)
{
    if (!kvtest::haveProgram("sox"))
        GTEST_SKIP() << "sox is not installed";
    kvtest::FileSound sound;
    ASSERT_EQ(kvtest::runCommand("sox -n -r 44100 -c 2 -b 16 -e signed "
                                 "-t raw '" + sound.inPath() +
                                 "' synth 0.1 sine 440 sine 660 vol 0.5"),
              0);
    std::string want;
    ASSERT_TRUE(kvtest::readFile(sound.inPath(), want));
    ASSERT_EQ(want.size(), 4410u * 4);
    SYS_AudioPcm pcm;
    ASSERT_EQ(pcm.open(SYS_PCM_CAPTURE, 2, 44100, 8192), 1);
    std::vector<int16_t> got(5000 * 2);
    ASSERT_EQ(pcm.read(got.data(), 5000), 5000);
    EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0);
    for (size_t i = want.size() / 2; i < got.size(); i++)
        ASSERT_EQ(got[i], 0) << "sample " << i;
}

// Writing half a second of audio on each kind of device: the file device
// over "null" takes samples as fast as they come, so the clock paces it
// (the write takes about the half second less one buffer, and what counts
// as queued falls with the clock); the test card keeps time itself and is
// not paced twice. On both the buffer is cut into periods.
TEST(SYS_AudioPcmTest, DevicesThatDoNotKeepTimeArePacedByTheClock)
{
    const struct {
        const char *what;
        kvtest::FileSound::Pacing pacing;
        int clockPaced;
    } rows[] = {
        {"file over null", kvtest::FileSound::UNPACED, 1},
        {"test card", kvtest::FileSound::PACED, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        kvtest::FileSound sound(r.pacing);
        SYS_AudioPcm pcm;
        ASSERT_EQ(pcm.open(SYS_PCM_PLAYBACK, 2, 44100, 4410), 1);
        const int buffer = pcm.getBufferFrames();
        EXPECT_GE(buffer, 4096);
        EXPECT_LE(buffer, 8192);
        std::vector<int16_t> data(size_t(22050) * 2, 1000);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(pcm.write(data.data(), 22050), 22050);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_EQ(pcm.isClockPaced(), r.clockPaced);
        // Half a second less what the buffer holds, give or take a period
        // and the machine's pauses.
        const double want = (22050.0 - buffer) / 44100.0;
        EXPECT_GT(took, want - 0.03);
        EXPECT_LT(took, want + 0.25);
        const int queued = pcm.pendingFrames();
        EXPECT_GT(queued, 0);
        EXPECT_LE(queued, buffer);
        // A whole buffer fits again once what is queued has sounded.
        const int ms = pcm.msUntilWritable(buffer);
        EXPECT_GT(ms, 0);
        EXPECT_LE(ms, buffer * 1000 / 44100 + 1);
        EXPECT_EQ(pcm.drain(2000), 1);
        EXPECT_EQ(pcm.pendingFrames(), 0);
        EXPECT_EQ(pcm.underruns(), 0);
    }
}

TEST(SYS_AudioPcmTest, RefusesBadRequestsAndProbesRates)
{
    kvtest::FileSound sound;
    SYS_AudioPcm pcm;
    EXPECT_EQ(pcm.open(SYS_PCM_PLAYBACK, 0, 44100, 0), 0);
    EXPECT_EQ(pcm.open(SYS_PCM_PLAYBACK, 2, 0, 0), 0);
    EXPECT_EQ(pcm.isOpen(), 0);
    EXPECT_EQ(pcm.write(nullptr, 0), -1);
    EXPECT_EQ(pcm.pendingFrames(), 0);
    EXPECT_EQ(pcm.drain(10), 1);
    EXPECT_EQ(SYS_AudioPcm::rateSupported(SYS_PCM_PLAYBACK, 2, 48000), 1);
    EXPECT_EQ(SYS_AudioPcm::rateSupported(SYS_PCM_PLAYBACK, 2, 0), 0);
    SYSsetEnv("KELVO_AUDIO_DEVICE", "kvtest_no_such_device");
    EXPECT_EQ(pcm.open(SYS_PCM_PLAYBACK, 2, 44100, 0), 0);
    EXPECT_EQ(SYS_AudioPcm::rateSupported(SYS_PCM_PLAYBACK, 2, 44100), 0);
}

} // namespace
