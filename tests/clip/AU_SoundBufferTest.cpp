#include "clip/AU_SoundBuffer.h"

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "tests/support/KvFileSound.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<int16_t> playedSamples(const kvtest::FileSound &sound)
{
    const std::string bytes = sound.played();
    std::vector<int16_t> v(bytes.size() / 2);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = int16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return v;
}

std::string jsonList(const std::vector<float> &v)
{
    std::ostringstream os;
    os.precision(9);
    os << "[";
    for (size_t i = 0; i < v.size(); i++)
        os << (i ? "," : "") << v[i];
    return os.str() + "]";
}

struct RenderCase {
    const char *what;
    int channels;
    int frames;
    int start, count;
    float gainL, gainR;
    int mix, reverse;
};

// Blocks rendered through the device, each compared with a numpy
// transcription of the renderer: gains, mixing down, four channels folded
// into two, three played as four, reversed blocks, clipping by truncation,
// blocks from a start that is no multiple of the channel count.
TEST(AU_SoundBufferTest, RenderedBlocksMatchTheReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed";
    const RenderCase cases[] = {
        {"mono gains average", 1, 300, 0, 300, 0.8f, 0.4f, 0, 0},
        {"stereo gains", 2, 300, 0, 300, 0.9f, 0.3f, 0, 0},
        {"stereo from frame 5", 2, 300, 5, 101, 1.0f, 1.0f, 0, 0},
        {"stereo mixed", 2, 300, 0, 300, 0.7f, 0.7f, 1, 0},
        {"stereo reversed", 2, 300, 20, 200, 1.0f, 0.5f, 0, 1},
        {"three as four", 3, 300, 0, 300, 1.0f, 1.0f, 0, 0},
        {"four folded and clipped", 4, 300, 0, 300, 1.5f, 1.2f, 0, 0},
        {"four mixed reversed", 4, 300, 8, 200, 0.9f, 0.6f, 1, 1},
        {"four from frame 10", 4, 300, 10, 120, 1.0f, 1.0f, 0, 0},
        {"past the end", 2, 300, 250, 200, 1.0f, 1.0f, 0, 0},
    };
    kvtest::FileSound sound;
    std::ostringstream lines;
    for (const RenderCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<float>> data(size_t(c.channels));
        for (int ch = 0; ch < c.channels; ch++)
            for (int f = 0; f < c.frames; f++)
                data[size_t(ch)].push_back(
                    0.9f * std::sin(0.05f * float(f) * float(ch + 1) + float(ch)) +
                    (ch == 1 && f == 7 ? 3.0f : 0.0f));
        float *ptrs[4] = {};
        for (int ch = 0; ch < c.channels; ch++)
            ptrs[ch] = data[size_t(ch)].data();
        AU_SoundBuffer buf;
        ASSERT_EQ(buf.setFromChannels(c.frames, 44100, c.channels, ptrs), 1);
        ASSERT_EQ(buf.openDevice(0), 1);
        int frames = c.count, start = c.start;
        buf.render(&frames, &start, c.mix, c.reverse, c.gainL, c.gainR,
                   nullptr, nullptr, 0);
        buf.closeDevice(0);
        // The start is kept as asked: whole frames, not rounded down to a
        // multiple of the channel count. The audio server moves on by its
        // block length whatever a block played, so rounding would drop or
        // repeat frames at every odd block boundary (a click per block):
        // the rounding step is left out for that fault.
        EXPECT_EQ(start, std::min(c.start, c.frames));
        std::ostringstream chans;
        chans << "[";
        for (size_t ch = 0; ch < data.size(); ch++)
            chans << (ch ? "," : "") << jsonList(data[ch]);
        chans << "]";
        std::vector<float> played;
        for (int16_t v : playedSamples(sound))
            played.push_back(float(v));
        lines << "{\"what\":\"" << c.what << "\",\"channels\":" << chans.str()
              << ",\"start\":" << c.start << ",\"frames\":" << c.count
              << ",\"gainL\":" << c.gainL << ",\"gainR\":" << c.gainR
              << ",\"mix\":" << c.mix << ",\"reverse\":" << c.reverse
              << ",\"played\":" << jsonList(played) << "}\n";
    }
    const std::string path = sound.file("render_cases.json");
    ASSERT_TRUE(kvtest::writeFile(path, lines.str()));
    std::string out;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/clip/sound_ref.py' '" + path + "'",
                                 &out),
              0)
        << out;
}

// Four loud channels and a full-scale mixed stereo pair: the folded sums
// are clipped to full scale, and mixing 1.0 with 0.0 gives half the gain.
TEST(AU_SoundBufferTest, FoldingClipsAndMixingHalves)
{
    kvtest::FileSound sound;
    std::vector<float> a(8, 0.75f), b(8, -0.75f), one(8, 1.0f), zero(8, 0.0f);
    float *four[4] = {a.data(), b.data(), a.data(), b.data()};
    AU_SoundBuffer buf;
    ASSERT_EQ(buf.setFromChannels(8, 22050, 4, four), 1);
    ASSERT_EQ(buf.openDevice(0), 1);
    int frames = 8, start = 0;
    buf.render(&frames, &start, 0, 0, 1.0f, 1.0f, nullptr, nullptr, 0);
    EXPECT_EQ(buf.getDevice().getFormat().channels, 2);
    EXPECT_EQ(buf.getDevice().isFourToTwo(), 1);
    buf.closeDevice(0);
    std::vector<int16_t> got = playedSamples(sound);
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got[0], 32767);
    EXPECT_EQ(got[1], -32767);

    float *two[4] = {one.data(), zero.data(), nullptr, nullptr};
    ASSERT_EQ(buf.setFromChannels(8, 22050, 2, two), 1);
    ASSERT_EQ(buf.openDevice(0), 1);
    frames = 8;
    start = 0;
    buf.render(&frames, &start, 1, 0, 0.8f, 0.8f, nullptr, nullptr, 0);
    buf.closeDevice(0);
    got = playedSamples(sound);
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got[0], int16_t(0.5f * 0.8f * 32767.0f));
    EXPECT_EQ(got[1], got[0]);
}

// Zero-crossing trim over a mono block of 30 frames (a tenth is 3 frames
// searched at each end): forwards, frame 1 is the first positive frame
// followed by one at or below 0, so the block starts there (29 frames);
// backwards from its last frame 29, j = 2 finds frame 27 at or below 0
// after a positive frame 26, so 2 + 2 frames go: frames 1 to 25 play.
TEST(AU_SoundBufferTest, TrimCutsTheBlockAtZeroCrossings)
{
    kvtest::FileSound sound;
    std::vector<float> v(30, 0.25f);
    v[2] = -0.25f;
    v[27] = -0.125f;
    float *mono[4] = {v.data(), nullptr, nullptr, nullptr};
    AU_SoundBuffer buf;
    ASSERT_EQ(buf.setFromChannels(30, 22050, 1, mono), 1);
    ASSERT_EQ(buf.openDevice(0), 1);
    int frames = 30, start = 0;
    buf.render(&frames, &start, 0, 0, 1.0f, 1.0f, nullptr, nullptr, 1);
    buf.closeDevice(0);
    EXPECT_EQ(frames, 25);
    const std::vector<int16_t> got = playedSamples(sound);
    ASSERT_EQ(got.size(), 25u);
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i], int16_t(v[i + 1] * 32767.0f));
    }
}

// The level follower: a side whose block peak is above its level jumps to
// the peak, one below falls by (peak - level) x 24000 / rate, left from the
// even samples and right from the odd ones. Below 24000 frames a second
// that step would carry the level past the peak (below 0 from silence):
// the fall stops at the peak.
TEST(AU_SoundBufferTest, LevelsFollowTheBlockPeaks)
{
    struct Case {
        const char *what;
        int rate;
        float startL, startR, wantL, wantR;
    };
    const Case cases[] = {
        {"rise and half fall at 48000", 48000, 0.2f, 0.8f, 0.5f, 0.6f},
        {"fall stops at the peak at 8000", 8000, 0.2f, 0.8f, 0.5f, 0.4f},
    };
    const float block[6] = {0.1f, -0.4f, -0.5f, 0.2f, 0.3f, 0.0f};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> l(4, 0.0f), r(4, 0.0f);
        float *two[4] = {l.data(), r.data(), nullptr, nullptr};
        AU_SoundBuffer buf;
        ASSERT_EQ(buf.setFromChannels(4, c.rate, 2, two), 1);
        float levelL = c.startL, levelR = c.startR;
        buf.trackLevels(&levelL, &levelR, block, 6);
        EXPECT_FLOAT_EQ(levelL, c.wantL);
        EXPECT_FLOAT_EQ(levelR, c.wantR);
    }
    // Fewer than two values: both levels are the first one.
    AU_SoundBuffer buf;
    float levelL = 0.7f, levelR = 0.7f;
    buf.trackLevels(&levelL, &levelR, block, 1);
    EXPECT_FLOAT_EQ(levelL, 0.1f);
    EXPECT_FLOAT_EQ(levelR, 0.1f);
}

// The ring bounds the bytes queued: a block that would run past its end
// starts again at offset 0, leaving the tail empty.
//
// A write answers the frames the device took, not a queueing result code:
// the sound device here takes frames in pieces as room frees up (there are
// no buffer headers handed over whole), so the count taken is the one
// honest answer, and 0 still means that nothing was queued.
TEST(AU_SoundBufferTest, WritePastTheRingEndStartsAtZero)
{
    kvtest::FileSound sound;
    AU_WaveOutput out;
    ASSERT_EQ(out.open(100, 2, 44100), 1);
    EXPECT_EQ(out.getRingBytes(), 400);
    std::vector<short> block(2 * 60, 100);
    EXPECT_EQ(out.write(0, block.data(), 120), 60);
    EXPECT_EQ(out.getRingOffset(), 240);
    EXPECT_EQ(out.write(0, block.data(), 120), 60);
    EXPECT_EQ(out.getRingOffset(), 240);
    out.setLowWater(60);
    EXPECT_EQ(out.getLowWater(), 160);
    // Once the queue is dropped there is room again at once.
    EXPECT_EQ(out.stop(), 1);
    EXPECT_EQ(out.getPendingBytes(), 0);
    EXPECT_EQ(out.msUntilRoom(), 0);
    EXPECT_EQ(out.hasRoom(), 1);
    EXPECT_EQ(AU_WaveOutput::hasRoom(nullptr), 1);
    // Four channels open a stereo device and queue half the bytes.
    ASSERT_EQ(out.open(100, 4, 44100), 1);
    EXPECT_EQ(out.getFormat().channels, 2);
    EXPECT_EQ(out.write(0, block.data(), 120), 30);
    EXPECT_EQ(out.getRingOffset(), 120);
    EXPECT_EQ(out.setRate(44100), 44100);
    EXPECT_EQ(out.setRate(22050), 44100);
    EXPECT_EQ(out.getFormat().rate, 22050);
    EXPECT_EQ(out.isOpen(), 1);
    out.close(0);
    EXPECT_EQ(out.isOpen(), 0);
    EXPECT_EQ(out.write(0, block.data(), 120), 0);
    EXPECT_EQ(out.stop(), 1);
}

// The samples of value v the card that keeps time has sounded since the
// device was last opened.
static int heardSamplesOf(const kvtest::FileSound &sound, short v)
{
    std::string heard;
    if (!kvtest::readFile(sound.heardPath(), heard))
        return -1;
    int count = 0;
    for (size_t i = 0; i + 1 < heard.size(); i += 2) {
        short s;
        std::memcpy(&s, heard.data() + i, 2);
        count += s == v;
    }
    return count;
}

// Closing without force lets the queued output sound out: all 800 frames
// have been heard when close returns. With force the queue is dropped: of
// 4000 frames (half a second) queued just before, most are never heard.
// Opening again, as a rate change does, closes without force first.
TEST(AU_SoundBufferTest, ClosingLetsQueuedOutputSoundOutUnlessForced)
{
    kvtest::FileSound sound(kvtest::FileSound::PACED);
    AU_WaveOutput out;
    ASSERT_EQ(out.open(4000, 2, 8000), 1);
    std::vector<short> block(2 * 800, 1000);
    ASSERT_EQ(out.write(0, block.data(), int(block.size())), 800);
    out.close(0);
    EXPECT_EQ(out.isOpen(), 0);
    EXPECT_EQ(heardSamplesOf(sound, 1000), 2 * 800);

    ASSERT_EQ(out.open(4000, 2, 8000), 1);
    std::vector<short> longBlock(2 * 4000, 2000);
    ASSERT_EQ(out.write(0, longBlock.data(), int(longBlock.size())), 4000);
    out.close(1);
    EXPECT_EQ(out.isIdle(), 1);
    EXPECT_LT(heardSamplesOf(sound, 2000), 2 * 4000);

    ASSERT_EQ(out.open(4000, 2, 8000), 1);
    ASSERT_EQ(out.write(0, block.data(), int(block.size())), 800);
    EXPECT_EQ(out.setRate(16000), 8000);
    EXPECT_EQ(out.getFormat().rate, 16000);
    EXPECT_EQ(out.isOpen(), 1);
    EXPECT_EQ(out.isIdle(), 1);
    out.close(1);
}

TEST(AU_SoundBufferTest, FreshDeviceHasTheDefaultFormat)
{
    AU_WaveOutput out;
    EXPECT_EQ(out.getFormat().channels, 2);
    EXPECT_EQ(out.getFormat().rate, 8000);
    EXPECT_EQ(out.getFormat().blockAlign, 4);
    EXPECT_EQ(out.getFormat().bytesPerSec, 32000);
    EXPECT_EQ(out.isIdle(), 1);
    EXPECT_EQ(out.getPosition(), -1);
}

// Clips at rates outside 4000..48000 are resampled once to the nearer
// bound; inside it the arrays are the clip's own. The rate counts in whole
// frames a second (truncated): bound x frames / truncated rate, worked by
// hand.
TEST(AU_SoundBufferTest, ClipRatesOutsideTheRangeAreResampled)
{
    struct Case {
        float rate;
        int length;
        int wantRate, wantFrames, owned;
    } cases[] = {
        {96000, 9600, 48000, 4800, 1},
        {2000, 1000, 4000, 2000, 1},
        {44100, 4410, 44100, 4410, 0},
        {96000.9f, 9600, 48000, 4800, 1}, // 48000 x 9600 / 96000
        {2000.5f, 1000, 4000, 2000, 1},   // 4000 x 1000 / 2000
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        CL_Clip clip;
        clip.setRate(c.rate);
        clip.setTrackLength(c.length);
        CL_Track *t = clip.addTrack("chan1");
        for (int i = 0; i < c.length; i++)
            t->getData()[i] = float(i) / float(c.length);
        AU_ChannelSet set;
        EXPECT_EQ(AUclipToChannels(clip, set, 45.0f), 1);
        EXPECT_EQ(set.rate, c.wantRate);
        EXPECT_EQ(set.frames, c.wantFrames);
        EXPECT_EQ(set.channels, 1);
        EXPECT_EQ(set.data[0] == t->getData(), c.owned == 0);
        EXPECT_NEAR(set.data[0][set.frames - 1], t->getData()[c.length - 1], 1e-5);
        AU_SoundBuffer buf;
        EXPECT_EQ(buf.setFromChannels(set), 1);
        EXPECT_EQ(buf.getRate(), c.wantRate);
        EXPECT_EQ(buf.getFrames(), c.wantFrames);
    }
    // A clip shorter than one block, and one without tracks.
    CL_Clip clip;
    clip.setRate(44100);
    clip.setTrackLength(100);
    AU_ChannelSet set;
    EXPECT_EQ(AUclipToChannels(clip, set, 45.0f), 0);
    EXPECT_EQ(set.channels, 0);
    clip.addTrack("a");
    EXPECT_EQ(AUclipToChannels(clip, set, 45.0f), 0);
    EXPECT_EQ(set.channels, 1);
    // A range is kept inside the clip; a range offset points into it.
    EXPECT_EQ(AUclipRangeToChannels(clip, set, 10, 500), 0);
    EXPECT_EQ(set.frames, 90);
    EXPECT_EQ(set.data[0], clip.getTrack(0)->getData() + 10);
    // A range of a clip at a fractional rate: trunc(4000 x 1001 / 2000 +
    // 0.5) = 2002 frames.
    CL_Clip slow;
    slow.setRate(2000.9f);
    slow.setTrackLength(1001);
    slow.addTrack("a");
    EXPECT_EQ(AUclipRangeToChannels(slow, set, 0, 1000), 1);
    EXPECT_EQ(set.rate, 4000);
    EXPECT_EQ(set.frames, 2002);
    // A rate far below the range would ask for a huge array: refused.
    clip.setRate(0.0001f);
    EXPECT_EQ(AUclipToChannels(clip, set, 45.0f), 0);
    EXPECT_EQ(set.channels, 0);
}

// A rate of a tiny fraction of a frame a second asks for more frames than
// an integer holds (or a count whose bytes overflow one): refused, for the
// whole clip and for a range of it, however many channels. A rate below
// one that fits is resampled: 4000 x 2 / 0.5 = 16000 frames.
TEST(AU_SoundBufferTest, RatesFarBelowOneAreRefusedBeforeCounting)
{
    const struct {
        float rate;
        int tracks;
        int frames;  // 0: refused
    } cases[] = {
        {1e-13f, 1, 0},   {1e-13f, 4, 0},   {8.67e-14f, 1, 0}, {2.2e-13f, 2, 0},
        {1e-30f, 4, 0},   {1e-45f, 1, 0},   {0.5f, 1, 16000},  {0.5f, 4, 16000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " x " + std::to_string(c.tracks));
        CL_Clip clip;
        clip.setRate(c.rate);
        clip.setTrackLength(2);
        for (int t = 0; t < c.tracks; t++)
            clip.addTrack(("c" + std::to_string(t)).c_str());
        AU_ChannelSet whole, range;
        AUclipToChannels(clip, whole, 45.0f);
        EXPECT_EQ(whole.frames, c.frames);
        EXPECT_EQ(whole.channels, c.frames ? c.tracks : 0);
        EXPECT_EQ(AUclipRangeToChannels(clip, range, 0, 1), c.frames ? 1 : 0);
        EXPECT_EQ(range.frames, c.frames);
    }
}

// A range of a clip that starts near or beyond the int range: the clip's
// samples are held where they fit and the end is summed without overflow.
// A start of 3e9 saturates (one index is left: the first sample), -3e9
// saturates at the low end, and 2147483520 + 199 samples end past INT_MAX,
// so a range up to INT_MAX from 2147483640 is 8 frames from offset 120.
TEST(AU_SoundBufferTest, RangesOfFarStartsStayInsideTheClip)
{
    const struct {
        float start;
        int length, first, last;
        int frames, offset;
    } cases[] = {
        {3e9f, 100, INT_MIN, INT_MAX, 1, 0},
        {-3e9f, 100, INT_MIN, INT_MIN + 9, 10, 0},
        {2147483520.0f, 200, 2147483640, INT_MAX, 8, 120},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        CL_Clip clip;
        clip.setRate(44100);
        clip.setStart(c.start);
        clip.setTrackLength(c.length);
        clip.addTrack("a");
        AU_ChannelSet set;
        EXPECT_EQ(AUclipRangeToChannels(clip, set, c.first, c.last), 0);
        EXPECT_EQ(set.frames, c.frames);
        EXPECT_EQ(set.data[0], clip.getTrack(0)->getData() + c.offset);
    }
}

TEST(AU_SoundBufferTest, ReplaceNeedsTheSameLayout)
{
    std::vector<float> a(10, 0.5f), b(10, 0.25f);
    float *ch[4] = {a.data(), nullptr, nullptr, nullptr};
    float *ch2[4] = {b.data(), nullptr, nullptr, nullptr};
    AU_SoundBuffer buf;
    EXPECT_EQ(buf.replaceSamples(10, 44100, 1, ch2), 0);
    ASSERT_EQ(buf.setFromChannels(10, 100000, 1, ch), 1);
    EXPECT_EQ(buf.getRate(), 48000);
    EXPECT_EQ(buf.replaceSamples(9, 48000, 1, ch2), 0);
    EXPECT_EQ(buf.getSamples()[0], 0.5f);
    EXPECT_EQ(buf.replaceSamples(10, 96000, 1, ch2), 1);
    EXPECT_EQ(buf.getSamples()[0], 0.25f);
    buf.clear();
    EXPECT_EQ(buf.getFrames(), 0);
    EXPECT_EQ(buf.loadFile(""), 0);
    EXPECT_EQ(buf.loadFile("no_such_sound.wav"), 0);
}

// A 16-bit PCM WAV file of the given channels and frames, sample (f, c)
// being (c + 1) x 1000 x (f + 1), written field by field from the RIFF
// layout.
std::string pcmWav(int channels, int frames, int rate)
{
    std::string b;
    auto u32 = [&b](uint32_t v) {
        for (int k = 0; k < 4; k++)
            b.push_back(char((v >> (8 * k)) & 0xff));
    };
    auto u16 = [&b](uint32_t v) {
        b.push_back(char(v & 0xff));
        b.push_back(char((v >> 8) & 0xff));
    };
    const uint32_t data = uint32_t(channels * frames * 2);
    b += "RIFF";
    u32(36 + data);
    b += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(uint32_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels * 2));
    u16(uint32_t(channels * 2));
    u16(16);
    b += "data";
    u32(data);
    for (int f = 0; f < frames; f++)
        for (int c = 0; c < channels; c++)
            u16(uint32_t(uint16_t(int16_t((c + 1) * 1000 * (f + 1)))));
    return b;
}

// Sound files load as the buffer plays them: one, two and four channels as
// they are, three as four with the third repeated, more than four as their
// first four; the extension is matched without regard to case. The frames
// of three- and six-channel files are laid out anew: read straight into
// four-channel frames they would shift every frame after the first. A
// file keeps its own rate, also outside 4000..48000: its samples are not
// resampled, so a rate moved to the nearer bound would play a 96000 file an
// octave low and a 2000 one an octave high.
TEST(AU_SoundBufferTest, FilesLoadAsTheyPlay)
{
    struct Case {
        const char *what;
        const char *name;
        int channels, held, rate;
    };
    const Case cases[] = {
        {"mono", "one.wav", 1, 1, 22050},
        {"stereo, upper-case extension", "two.WAV", 2, 2, 22050},
        {"three as four", "three.wav", 3, 4, 22050},
        {"four", "four.wav", 4, 4, 22050},
        {"six as their first four", "six.wav", 6, 4, 22050},
        {"a rate above the range", "high.wav", 2, 2, 96000},
        {"a rate below the range", "low.wav", 1, 1, 2000},
    };
    kvtest::ScratchDir dir;
    const int frames = 5;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(kvtest::writeFile(path, pcmWav(c.channels, frames, c.rate)));
        AU_SoundBuffer buf;
        ASSERT_EQ(buf.loadFile(path.c_str()), 1);
        EXPECT_EQ(buf.getChannels(), c.held);
        EXPECT_EQ(buf.getFrames(), frames);
        EXPECT_EQ(buf.getRate(), c.rate);
        for (int f = 0; f < frames; f++)
            for (int k = 0; k < c.held; k++) {
                const int from = c.channels == 3 && k == 3 ? 2 : k;
                EXPECT_NEAR(buf.getSamples()[f * c.held + k],
                            (from + 1) * 1000.0 * (f + 1) / 32768.0, 1e-4)
                    << "frame " << f << " channel " << k;
            }
    }
}

} // namespace

// The byte rate follows the frame size and the rate; a rate a synth gives
// near the int limit is held there instead of overflowing the product.
TEST(AU_SoundBufferTest, ByteRateOfTheFormat)
{
    const struct
    {
        int channels, rate, bits, blockAlign, bytesPerSec;
    } cases[] = {
        {2, 44100, 16, 4, 176400},
        {1, 11025, 16, 2, 22050},
        {2, INT_MAX, 16, 4, INT_MAX},
        {1, INT_MAX / 2 + 1, 16, 2, INT_MAX},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " x " << c.rate);
        AU_WaveOutput out;
        out.setFormat(c.channels, c.rate, c.bits);
        EXPECT_EQ(out.getFormat().blockAlign, c.blockAlign);
        EXPECT_EQ(out.getFormat().bytesPerSec, c.bytesPerSec);
    }
}
