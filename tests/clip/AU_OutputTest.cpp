#include "clip/AU_Output.h"

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "tests/support/KvFileSound.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <thread>
#include <vector>

namespace {

void fillClip(CL_Clip &clip, float rate, int length, int tracks, float scale)
{
    clip.setRate(rate);
    clip.setTrackLength(length);
    for (int t = 0; t < tracks; t++) {
        CL_Track *track = clip.addTrack(("chan" + std::to_string(t)).c_str());
        for (int i = 0; i < length; i++)
            track->getData()[i] = scale * std::sin(0.01f * float(i) + float(t));
    }
}

// A server with its stream open on clip, driven block by block without
// its thread.
struct ManualStream {
    kvtest::FileSound sound;
    CL_Clip clip;
    AU_ChannelSet set;
    AU_Server server;
    explicit ManualStream(int frequency = 45, float seconds = 10)
    {
        fillClip(clip, 44100, int(44100 * seconds), 2, 0.5f);
        server.frequency = frequency;
        EXPECT_EQ(AUclipToChannels(clip, set, 45), 1);
        server.setDescription(&set);
        EXPECT_EQ(server.runCommand(AU_CMD_OPEN_STREAM), 1);
        server.setDescription(nullptr);
    }
};

TEST(AU_OutputTest, FrequencyIsClampedAndSetsTheBlock)
{
    EXPECT_EQ(AU_Server::clampFrequency(5), 10);
    EXPECT_EQ(AU_Server::clampFrequency(200), 100);
    EXPECT_EQ(AU_Server::clampFrequency(45), 45);
    ManualStream s(45);
    EXPECT_EQ(s.server.getBlockFrames(), 980);
    EXPECT_EQ(s.server.getFlags() & AU_FLAG_STREAM_OPEN, AU_FLAG_STREAM_OPEN);
    // A change of frequency takes effect at the next block.
    s.server.frequency = 5;
    s.server.renderStreamBlock();
    EXPECT_EQ(s.server.getBlockFrames(), 4410);
    EXPECT_EQ(s.server.getStream().getDevice().getRingBytes(), 4410 * 12 * 4);
}

// A device that cannot be opened again after a change of frequency keeps
// the stream silent until the frequency changes once more: the audio thread
// waits between its passes rather than trying the device pass after pass,
// and a device that has come back is taken at the next change.
TEST(AU_OutputTest, AFailedReopenStaysSilentUntilTheNextChange)
{
    ManualStream s(45);
    AU_WaveOutput &dev = s.server.getStream().getDevice();
    // A card of one channel at 11025 Hz cannot play the stereo 44100 Hz
    // stream.
    SYSsetEnv("KELVO_AUDIO_DEVICE", "kvmono11k");
    s.server.frequency = 30;
    EXPECT_EQ(s.server.renderStreamBlock().frames, 0);
    EXPECT_FALSE(dev.isOpen());
    // The card is back, but the frequency is the one that failed.
    SYSsetEnv("KELVO_AUDIO_DEVICE", "kvtest");
    EXPECT_GT(s.server.service(), 0);
    EXPECT_EQ(s.server.renderStreamBlock().frames, 0);
    EXPECT_FALSE(dev.isOpen());
    s.server.frequency = 31;
    EXPECT_EQ(s.server.service(), 0);
    EXPECT_TRUE(dev.isOpen());
    EXPECT_EQ(s.server.getBlockFrames(), 44100 / 31);
}

// Holding a scrubbed position still: F = S / 3 blocks at full gain after
// the first, a linear fade over the next S - F, then silence. At 45 blocks
// per second a 1 s sustain is S = 45, F = 15.
TEST(AU_OutputTest, StillScrubSoundsThenFadesThenFallsSilent)
{
    ManualStream s;
    s.server.time = 2.0f;
    const int S = 45, F = 15;
    for (int block = 0; block <= S + 3; block++) {
        SCOPED_TRACE(block);
        const AU_StreamBlock b = s.server.renderStreamBlock();
        EXPECT_EQ(b.index, 88200);
        if (block <= F) {
            EXPECT_FLOAT_EQ(b.gainLeft, 1.0f);
            EXPECT_GT(b.frames, 0);
        } else if (block <= S) {
            EXPECT_NEAR(b.gainLeft, float(S - block) / float(S - F), 1e-6);
            EXPECT_GT(b.frames, 0);
        } else {
            EXPECT_EQ(b.frames, 0);
            // Silence takes as long as the block would have played.
            EXPECT_GE(b.sleepMs, 20);
        }
    }
    // Sustain 0: a still position is silent from the first repeat; out of
    // the clip the block is pinned and silent.
    s.server.sustain = 0;
    s.server.time = 3.0f;
    EXPECT_GT(s.server.renderStreamBlock().frames, 0);
    EXPECT_EQ(s.server.renderStreamBlock().frames, 0);
    s.server.time = -1.0f;
    AU_StreamBlock b = s.server.renderStreamBlock();
    EXPECT_EQ(b.index, 0);
    EXPECT_EQ(b.frames, 0);
    s.server.time = 100.0f;
    b = s.server.renderStreamBlock();
    EXPECT_EQ(b.index, 441000 - 980 - 1);
    EXPECT_EQ(b.frames, 0);
    // Repeat wraps: one frame past the end is frame 0.
    s.server.repeat = 1;
    s.server.time = 441000.0f / 44100.0f;
    EXPECT_EQ(s.server.renderStreamBlock().index, 0);
}

// A silent block takes as long as it would have played, in whole 10 ms
// units, the fraction carried to the next one: 980 frames at 44100 Hz are
// 2.2222 units, so the sleeps run 20, 20, 20, 20, 30 ms (carries 0.22,
// 0.44, 0.67, 0.89, then 3.11 units), and 45 silent blocks (one second of
// blocks) sleep one second less at most the one unit float rounding leaves
// in the carry. A sounding block drops the carry.
TEST(AU_OutputTest, SilenceSleepsTheBlocksDurationCarryingTheFraction)
{
    ManualStream s;
    s.server.time = -1.0f; // before the clip: pinned at frame 0, silent
    const int first[] = {20, 20, 20, 20, 30};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        const AU_StreamBlock b = s.server.renderStreamBlock();
        EXPECT_EQ(b.frames, 0);
        EXPECT_EQ(b.sleepMs, first[i]);
    }
    // Carry now 0.11 units; a sounding block clears it.
    s.server.time = 2.0f;
    EXPECT_GT(s.server.renderStreamBlock().frames, 0);
    s.server.time = -1.0f;
    int total = 0;
    for (int i = 0; i < 45; i++)
        total += s.server.renderStreamBlock().sleepMs;
    EXPECT_GE(total, 990);
    EXPECT_LE(total, 1000);
}

// The stream's position is the player's time less the time offset and the
// streamed clip's start (its start sample over its rate, taken by
// openStream), in frames rounded half up: a clip starting at sample 22050
// of 44100 Hz starts 0.5 s in, so with an offset of 0.25 s the time 1.0 s
// is frame 0.25 x 44100 = 11025, and 2.0 s is frame 55125.
TEST(AU_OutputTest, StreamPositionLeavesOutOffsetAndClipStart)
{
    {
        kvtest::FileSound sound;
        AU_Output out;
        CL_Clip c;
        fillClip(c, 44100, 44100, 2, 0.25f);
        c.setStart(22050);
        ASSERT_EQ(out.openStream(&c), 1);
        EXPECT_FLOAT_EQ(out.getServer().clipStart.load(), 0.5f);
        out.stopAll();
    }
    const struct {
        float time;
        int index;
    } cases[] = {{1.0f, 11025}, {2.0f, 55125}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.time);
        ManualStream s;
        s.server.clipStart = 0.5f;
        s.server.timeOffset = 0.25f;
        s.server.time = c.time;
        EXPECT_EQ(s.server.renderStreamBlock().index, c.index);
    }
}

// Playing forward, the stream continues block after block while the
// player's time stays inside the windows (trailing up to 2 s, leading up
// to 1 s); outside them, or on a resync request, it restarts at the time.
TEST(AU_OutputTest, ForwardPlayContinuesInsideTheWindows)
{
    struct Case {
        const char *what;
        float offsetSeconds; // requested minus continued
        int resync;
        int continues;
    } cases[] = {
        {"on time", 0.0f, 0, 1},
        {"trailing 1.5 s", -1.5f, 0, 1},
        {"trailing 2.5 s", -2.5f, 0, 0},
        {"leading 0.5 s", 0.5f, 0, 1},
        {"leading 1.5 s", 1.5f, 0, 0},
        {"resync on time", 0.0f, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ManualStream s;
        s.server.playState = 1;
        s.server.time = 4.0f;
        AU_StreamBlock b = s.server.renderStreamBlock();
        EXPECT_EQ(b.index, 176400);
        b = s.server.renderStreamBlock();
        EXPECT_EQ(b.index, 176400 + 980);
        const int cont = 176400 + 2 * 980;
        s.server.time = float(cont) / 44100.0f + c.offsetSeconds;
        s.server.resync = c.resync;
        b = s.server.renderStreamBlock();
        const int requested = int(std::floor(
            (double(cont) / 44100.0 + c.offsetSeconds) * 44100.0 + 0.5));
        EXPECT_NEAR(b.index, c.continues ? cont : requested, c.continues ? 0 : 1);
        EXPECT_EQ(b.restarted, c.continues ? 0 : 1);
        EXPECT_EQ(s.server.resync.load(), 0);
    }
}

// Muted, the stream is rendered with both gains 0 yet moves on.
TEST(AU_OutputTest, MuteSilencesButAdvances)
{
    ManualStream s;
    s.server.playState = 1;
    s.server.mute = 1;
    s.server.time = 1.0f;
    const AU_StreamBlock a = s.server.renderStreamBlock();
    const AU_StreamBlock b = s.server.renderStreamBlock();
    EXPECT_EQ(b.index, a.index + 980);
    EXPECT_GT(b.frames, 0);
    EXPECT_EQ(b.gainLeft, 0.0f);
    EXPECT_EQ(b.gainRight, 0.0f);
    // Backward play runs the other way and renders reversed.
    s.server.playState = -1;
    const AU_StreamBlock c = s.server.renderStreamBlock();
    EXPECT_EQ(c.reverse, 1);
}

// Through the holder and its thread: a clip of the stream's layout
// replaces its samples in place; a one-shot clip plays to its end on its
// own device, as the reference conversion of its samples.
TEST(AU_OutputTest, HolderOpensReplacesAndPlaysSamples)
{
    kvtest::FileSound sound;
    AU_Output out;
    CL_Clip a, b, shortClip;
    fillClip(a, 44100, 44100, 2, 0.25f);
    fillClip(b, 44100, 44100, 2, 0.75f);
    fillClip(shortClip, 44100, 100, 2, 0.5f);
    EXPECT_EQ(out.openStream(&shortClip), 0);
    EXPECT_EQ(out.isStreamOpen(), 0);
    ASSERT_EQ(out.openStream(&a), 1);
    EXPECT_EQ(out.isStreamOpen(), 1);
    const float *samples = out.getServer().getStream().getSamples();
    ASSERT_EQ(out.openStream(&b), 1);
    EXPECT_EQ(out.getServer().getStream().getSamples(), samples);
    EXPECT_FLOAT_EQ(samples[100], b.getTrack(0)->getData()[50]);
    EXPECT_EQ(out.closeStream(), 1);
    EXPECT_EQ(out.isStreamOpen(), 0);
    EXPECT_EQ(out.closeStream(), 1);

    CL_Clip one;
    fillClip(one, 22050, 2205, 1, 1.0f);
    sound.played();
    ASSERT_EQ(out.playClip(&one, 0.5f, 0.5f), 1);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.isSamplePending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(out.isSamplePending(), 0);
    std::string bytes = sound.played();
    ASSERT_EQ(bytes.size(), 2205u * 2);
    for (int i = 0; i < 2205; i += 97) {
        const int16_t v =
            int16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
        EXPECT_EQ(v, int16_t(std::sin(0.01f * float(i)) * 0.5f * 32767.0f)) << i;
    }
    EXPECT_EQ(out.playFile("no_such_sound.aiff", 1, 1), 0);
    out.stopAll();
    EXPECT_EQ(out.directPosition(), -2);
}


// Slice playback on the caller's thread, worked from the rules at 22050 Hz
// mono: preparing with a queue of q seconds queues half of rate x q frames
// of silence; a range longer than rate x q x channels frames loses its
// start (the last of it plays); muted it plays zeros; with no queue the
// range plays nothing, as the device could take none of it and the
// caller would wait for it to sound. Releasing clears the prepared flag.
TEST(AU_OutputTest, SlicesPlayTheLastOfARangeThatOverrunsTheQueue)
{
    struct Case {
        const char *what;
        float queue;
        int first, last;
        int mute;
        int silence;     // frames of silence queued by preparing
        int playedFrom;  // first clip frame played
        int playedCount; // frames of the range played
    };
    const Case cases[] = {
        // 22050 x 0.01 = 220 frames: 110 of silence; 300 > 220 skips 80.
        {"range past the queue", 0.01f, 0, 299, 0, 110, 80, 220},
        {"range inside the queue", 0.01f, 10, 109, 0, 110, 10, 100},
        {"muted", 0.01f, 10, 109, 1, 110, 10, 100},
        // No queue: one silent frame still opens the device at the slice's
        // layout (a buffer of no frames has none, and could not open it).
        {"no queue", 0.0f, 0, 299, 0, 1, 0, 0},
    };
    CL_Clip clip;
    fillClip(clip, 22050, 300, 1, 0.5f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::FileSound sound;
        AU_Output out;
        out.setMute(c.mute);
        out.prepareSlicePlayback(22050, 1, c.queue);
        ASSERT_EQ(out.isSlicePrepared(), 1);
        EXPECT_EQ(out.playClipRange(&clip, c.first, c.last, c.queue), 1);
        // The file device writes what it was given when it is closed.
        out.releaseSlicePlayback();
        EXPECT_EQ(out.isSlicePrepared(), 0);
        const std::string bytes = sound.played();
        ASSERT_EQ(bytes.size(), size_t(c.silence + c.playedCount) * 2);
        auto sampleAt = [&](int frame) {
            return int(int16_t(uint8_t(bytes[2 * frame]) |
                               (uint8_t(bytes[2 * frame + 1]) << 8)));
        };
        for (int i = 0; i < c.silence; i++)
            ASSERT_EQ(sampleAt(i), 0) << "silence " << i;
        const float *track = clip.getTrack(0)->getData();
        for (int k = 0; k < c.playedCount; k++) {
            const int v = c.mute ? 0 : int(track[c.playedFrom + k] * 32767.0f);
            ASSERT_NEAR(sampleAt(c.silence + k), v, 1) << "frame " << k;
        }
    }
}

} // namespace

namespace {

// A steady tone: amplitude x sin(2 pi freq t) on every track.
void fillTone(CL_Clip &clip, int rate, float seconds, int tracks, double freq,
              float amplitude)
{
    const int length = int(float(rate) * seconds);
    clip.setRate(float(rate));
    clip.setTrackLength(length);
    for (int t = 0; t < tracks; t++) {
        CL_Track *track = clip.addTrack(("chan" + std::to_string(t)).c_str());
        for (int i = 0; i < length; i++)
            track->getData()[i] = amplitude * float(std::sin(
                2.0 * M_PI * freq * double(i) / double(rate)));
    }
}

// Threads that keep every core busy until they are told to stop.
struct BusyThreads {
    std::atomic<int> stop{0};
    std::vector<std::thread> threads;
    explicit BusyThreads(int n)
    {
        for (int i = 0; i < n; i++)
            threads.emplace_back([this] {
                volatile double x = 1.0;
                while (!stop.load(std::memory_order_relaxed))
                    for (int k = 0; k < 10000; k++)
                        x = x * 1.0000001 + 1e-9;
            });
    }
    ~BusyThreads()
    {
        stop = 1;
        for (std::thread &t : threads)
            t.join();
    }
};

} // namespace

// Ten seconds of a 440 Hz tone played forward through a file device over a
// card that keeps time, while every core is kept busy and a frame loop
// sets the time 60 times a second and twice a second replaces the stream's
// samples (which takes the stream's lock): the card hears the tone at its level without a
// gap, and the frame loop is not held up by the audio thread's writes.
TEST(AU_OutputTest, StreamUnderLoadIsHeardWithoutGaps)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed";
    kvtest::FileSound sound(kvtest::FileSound::PACED);
    CL_Clip clip;
    fillTone(clip, 44100, 12.0f, 2, 440.0, 0.5f);
    AU_Output out;
    out.setTime(0.0f);
    out.setPlayState(1);
    ASSERT_EQ(out.openStream(&clip), 1);
    double slowestMs = 0;
    int frame = 0;
    {
        BusyThreads load(int(std::thread::hardware_concurrency()) + 2);
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const double t = std::chrono::duration<double>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
            if (t >= 10.0)
                break;
            const auto before = std::chrono::steady_clock::now();
            out.setTime(float(t));
            if (++frame % 30 == 0) {
                ASSERT_EQ(out.openStream(&clip), 1);
            }
            float l = 0, r = 0;
            out.getLevels(&l, &r);
            slowestMs = std::max(
                slowestMs, std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now() - before)
                               .count());
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
    }
    EXPECT_EQ(out.closeStream(), 1);
    // With every core busy any thread may wait its turn for tens of
    // milliseconds; a writer holding the lock while the device is full
    // held the frame loop for seconds.
    std::printf("frame loop: slowest call into the server %.2f ms\n", slowestMs);
    EXPECT_LT(slowestMs, 500.0);
    std::string report;
    const int rc = kvtest::runCommand(
        "/usr/bin/python3 '" + kvtest::sourceDir() + "/tests/clip/tone_check.py' '" +
            sound.heardPath() + "' 2 44100 440 0.5 9.5 0",
        &report);
    std::printf("%s", report.c_str());
    EXPECT_EQ(rc, 0) << report;
}

// On a device that takes samples as fast as they come ("null" under a file
// device), the audio thread keeps to the clock: while the stream is open for
// two seconds it writes about two seconds of it, at most its ring of twelve
// blocks and the device's own buffer ahead (both handed over at the latest
// when the stream closes), not as much as the device would swallow.
TEST(AU_OutputTest, UnpacedDeviceIsFedByTheClock)
{
    kvtest::FileSound sound;
    CL_Clip clip;
    fillTone(clip, 44100, 60.0f, 2, 440.0, 0.5f);
    AU_Output out;
    out.setTime(0.0f);
    out.setPlayState(1);
    // Opening the device may itself take a while (a slow or instrumented
    // build): the stream is open at most from before the call and at least
    // from its return.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(out.openStream(&clip), 1);
    const auto opened = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto end = std::chrono::steady_clock::now();
    const double open = std::chrono::duration<double>(end - start).count();
    const double surelyOpen = std::chrono::duration<double>(end - opened).count();
    EXPECT_EQ(out.closeStream(), 1);
    const double written = double(sound.played().size()) / 4.0 / 44100.0;
    const double ring = 12.0 * 980.0 / 44100.0;
    const double deviceBuffer = 0.25;
    std::printf("unpaced device: %.3f s of audio written while open %.3f to %.3f s\n",
                written, surelyOpen, open);
    EXPECT_LE(written, open + ring + deviceBuffer + 0.05);
    EXPECT_GE(written, surelyOpen - 0.25);
}
