// WAV and AIFF files opened by name decode from the file a block at a
// time (and so do streams in memory that tell their size): the same
// samples as the whole file read at once, at any block size
// and after a jump back, without holding the sample bytes; a WAV data chunk
// the file does not hold fails as the whole read does, and an AIFF keeps
// what the file holds as the whole read does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clip/CL_AudioFile.h"
#include "clip/CL_Clip.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"

namespace {

std::string le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; i++)
        s += char((v >> (8 * i)) & 0xff);
    return s;
}

// A WAV of frames frames of channels samples of bits bits, the bytes a
// fixed pseudo-random run; claimed > 0 states that many data bytes instead.
std::string wavBytes(int channels, int bits, int frames, uint32_t claimed = 0)
{
    const int bytes = (bits + 7) / 8;
    const uint32_t size = uint32_t(frames * channels * bytes);
    std::string data;
    for (uint32_t i = 0; i < size; i++)
        data += char((i * 2654435761u) >> 24);
    std::string out = "RIFF" + le(36 + size, 4) + "WAVE" + "LIST" + le(4, 4) + "INFO" +
                      "fmt " + le(16, 4) + le(1, 2) + le(uint32_t(channels), 2) +
                      le(22050, 4) + le(22050u * uint32_t(channels * bytes), 4) +
                      le(uint32_t(channels * bytes), 2) + le(uint32_t(bits), 2) +
                      "data" + le(claimed ? claimed : size, 4) + data;
    return out;
}

std::string be(uint32_t v, int bytes)
{
    std::string s;
    for (int i = bytes - 1; i >= 0; i--)
        s += char((v >> (8 * i)) & 0xff);
    return s;
}

// An AIFF of frames frames; the sound data chunk comes before the common
// chunk with commLast, twice (halves) with split, and claims cut bytes more
// than it holds.
std::string aiffBytes(int channels, int bits, int frames, bool commLast, bool split,
                      uint32_t cut = 0)
{
    const int bytes = (bits + 7) / 8;
    const uint32_t size = uint32_t(frames * channels * bytes);
    std::string data;
    for (uint32_t i = 0; i < size; i++)
        data += char((i * 2246822519u) >> 24);
    const std::string comm = "COMM" + be(18, 4) + be(uint32_t(channels), 2) +
                             be(uint32_t(frames), 4) + be(uint32_t(bits), 2) +
                             std::string("\x40\x0d\xac\x44\0\0\0\0\0\0", 10);
    auto ssnd = [&](const std::string &d, uint32_t extra) {
        std::string c = "SSND" + be(uint32_t(d.size()) + 8 + extra, 4) + be(0, 4) + be(0, 4) + d;
        if (d.size() % 2 && !extra)
            c += '\0';
        return c;
    };
    std::string sound;
    if (split) {
        const size_t half = data.size() / 2 / size_t(bytes * channels) * size_t(bytes * channels);
        sound = ssnd(data.substr(0, half), 0) + "COMT" + be(2, 4) + "xx" + ssnd(data.substr(half), 0);
    } else {
        sound = ssnd(data, cut);
    }
    const std::string body = "AIFF" + (commLast ? sound + comm : comm + sound);
    return "FORM" + be(uint32_t(body.size()), 4) + body;
}

// A stream over bytes that cannot tell its size (no seeking), so that the
// readers take its samples whole: the reference the streamed reads are
// checked against.
class NoSeekBuf : public std::stringbuf
{
public:
    explicit NoSeekBuf(const std::string &bytes) : std::stringbuf(bytes, std::ios::in) {}

protected:
    pos_type seekoff(off_type, std::ios::seekdir, std::ios::openmode) override
    {
        return pos_type(off_type(-1));
    }
    pos_type seekpos(pos_type, std::ios::openmode) override { return pos_type(off_type(-1)); }
};

std::unique_ptr<CL_AudioFile> readWhole(const std::string &bytes, bool wav)
{
    NoSeekBuf buf(bytes);
    std::istream is(&buf);
    auto file = wav ? CLreadWAV(is) : CLreadAIFF(is);
    if (file && file->stream)
        ADD_FAILURE() << "a stream without seeking was kept";
    return file;
}

std::vector<float> decodeAll(CL_AudioFile *file, int block)
{
    std::vector<float> all, buf(size_t(block) * size_t(file->channels));
    int got;
    while ((got = CLreadAudioFrames(file, 0, buf.data(), block)) > 0)
        all.insert(all.end(), buf.begin(), buf.begin() + got * file->channels);
    return all;
}

TEST(CL_AudioStreamTest, StreamedDecodeEqualsWholeRead)
{
    kvtest::ScratchDir dir;
    // The 12-bit case takes two bytes a sample: with bits / 8 it would be
    // read one byte wide and every frame after the first would come apart.
    struct Case {
        int channels, bits, frames, block;
    } cases[] = {{2, 16, 5000, 4096}, {1, 16, 4097, 7}, {3, 8, 1000, 64},
                 {2, 24, 777, 100},   {1, 32, 300, 1},  {2, 12, 500, 33}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.channels) + " channels " + std::to_string(k.bits) +
                     " bits, blocks of " + std::to_string(k.block));
        const std::string bytes = wavBytes(k.channels, k.bits, k.frames);
        const std::string path = dir.file("a.wav");
        std::ofstream(path, std::ios::binary) << bytes;
        auto whole = readWhole(bytes, true);
        ASSERT_TRUE(whole);
        EXPECT_FALSE(whole->data.empty());
        const std::vector<float> expected = decodeAll(whole.get(), 4096);
        ASSERT_EQ(expected.size(), size_t(k.frames) * size_t(k.channels));

        // Read from a stream in memory: decoded from it, not copied.
        {
            std::istringstream is(bytes);
            auto borrowed = CLreadWAV(is);
            ASSERT_TRUE(borrowed);
            EXPECT_TRUE(borrowed->stream);
            EXPECT_TRUE(borrowed->data.empty());
            EXPECT_EQ(decodeAll(borrowed.get(), k.block), expected);
            borrowed->readPos = 0;
            EXPECT_EQ(decodeAll(borrowed.get(), 4096), expected);
        }

        auto file = CLopenAudioFile(path.c_str(), "r", nullptr, VFS_Access::trusted());
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->stream);
        EXPECT_TRUE(file->data.empty());
        EXPECT_EQ(CLgetAudioFrames(file.get()), k.frames);
        EXPECT_EQ(decodeAll(file.get(), k.block), expected);
        // Back to the start: the stream is positioned again.
        file->readPos = 0;
        EXPECT_EQ(decodeAll(file.get(), k.block), expected);
        EXPECT_LE(file->block.size(), size_t(k.block * k.channels * ((k.bits + 7) / 8)));

        // The clip loaded from the file holds the same samples.
        CL_Clip clip;
        ASSERT_EQ(clip.loadFile(path.c_str(), VFS_Access::trusted()), 0);
        ASSERT_EQ(clip.getNumTracks(), k.channels);
        ASSERT_EQ(clip.getTrackLength(), k.frames);
        for (int f = 0; f < k.frames; f += 97)
            for (int c = 0; c < k.channels; c++)
                EXPECT_EQ((*clip.getTrack(c))(f), expected[size_t(f * k.channels + c)]);
    }
}

TEST(CL_AudioStreamTest, StreamedAiffEqualsWholeRead)
{
    kvtest::ScratchDir dir;
    struct Case {
        const char *label;
        int channels, bits, frames, block;
        bool commLast, split;
        uint32_t cut;
        bool streamed;
    } cases[] = {
        {"16-bit stereo", 2, 16, 5000, 4096, false, false, 0, true},
        {"common chunk last", 1, 16, 4097, 7, true, false, 0, true},
        {"8-bit", 3, 8, 1001, 64, false, false, 0, true},
        {"24-bit", 2, 24, 777, 100, false, false, 0, true},
        {"32-bit", 1, 32, 300, 1, false, false, 0, true},
        {"sound chunk longer than the file", 2, 16, 600, 128, false, false, 1000, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        const std::string bytes =
            aiffBytes(k.channels, k.bits, k.frames, k.commLast, k.split, k.cut);
        const std::string path = dir.file("a.aiff");
        std::ofstream(path, std::ios::binary) << bytes;
        auto whole = readWhole(bytes, false);
        ASSERT_TRUE(whole);
        const std::vector<float> expected = decodeAll(whole.get(), 4096);
        ASSERT_EQ(expected.size(), size_t(k.frames) * size_t(k.channels));
        {
            std::istringstream is(bytes);
            auto borrowed = CLreadAIFF(is);
            ASSERT_TRUE(borrowed);
            EXPECT_EQ(bool(borrowed->stream), k.streamed);
            EXPECT_EQ(decodeAll(borrowed.get(), k.block), expected);
        }

        auto file = CLopenAudioFile(path.c_str(), "r", nullptr, VFS_Access::trusted());
        ASSERT_TRUE(file);
        EXPECT_EQ(bool(file->stream), k.streamed);
        EXPECT_EQ(CLgetAudioFrames(file.get()), k.frames);
        EXPECT_EQ(decodeAll(file.get(), k.block), expected);
        file->readPos = 0;
        EXPECT_EQ(decodeAll(file.get(), k.block), expected);
    }
}

// Each sound data chunk's bytes are the sample data, so of two chunks the
// second holds the samples: the first half of the frames is not part of
// them. The reference decodes the second chunk's bytes of the fixture by
// hand (big-endian signed 16-bit times 1/32767), on every road: a stream
// that cannot seek, one that can, and the file opened by name.
TEST(CL_AudioStreamTest, LaterSoundChunkHoldsTheSamples)
{
    const int channels = 2, frames = 900;
    const std::string bytes = aiffBytes(channels, 16, frames, false, true);
    // The halves split at frame 450: bytes 1800 on are the second chunk's.
    const uint32_t half = 1800, total = uint32_t(frames * channels * 2);
    std::vector<float> want;
    for (uint32_t i = half; i < total; i += 2)
    {
        const uint32_t hi = ((i * 2246822519u) >> 24) & 0xff;
        const uint32_t lo = (((i + 1) * 2246822519u) >> 24) & 0xff;
        want.push_back(float(int16_t(uint16_t((hi << 8) | lo))) * 3.0518509e-05f);
    }
    kvtest::ScratchDir dir;
    const std::string path = dir.file("two.aiff");
    std::ofstream(path, std::ios::binary) << bytes;
    std::istringstream seekable(bytes);
    std::unique_ptr<CL_AudioFile> roads[] = {
        readWhole(bytes, false), CLreadAIFF(seekable),
        CLopenAudioFile(path.c_str(), "r", nullptr, VFS_Access::trusted())};
    for (int r = 0; r < 3; r++)
    {
        SCOPED_TRACE(r);
        ASSERT_TRUE(roads[r]);
        EXPECT_EQ(CLgetAudioFrames(roads[r].get()), 450);
        EXPECT_EQ(decodeAll(roads[r].get(), 64), want);
    }
}

// The data chunk is searched for after the format chunk, so one placed
// before it is passed over: alone it leaves the file without samples
// (refused), and with a second one after the format chunk, that one holds
// the samples (two 8-bit mono samples 255 and 1: (b - 128) / 127).
TEST(CL_AudioStreamTest, WavDataBeforeTheFormatIsPassedOver)
{
    const std::string fmt = "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
                            le(8000, 4) + le(1, 2) + le(8, 2);
    const std::string early = "data" + le(3, 4) + std::string("\x80\x80\x80\0", 4);
    const std::string late = "data" + le(2, 4) + std::string("\xff\x01", 2);
    struct Case {
        const char *name;
        std::string body;
        int frames; // -1: refused
        std::vector<float> want;
    } cases[] = {
        {"data only before the format", early + fmt, -1, {}},
        {"data before and after", early + fmt + late, 2, {1.0f, -1.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = "RIFF" + le(uint32_t(4 + c.body.size()), 4) + "WAVE" + c.body;
        std::istringstream seekable(bytes);
        std::unique_ptr<CL_AudioFile> roads[] = {readWhole(bytes, true), CLreadWAV(seekable)};
        for (auto &f : roads) {
            if (c.frames < 0) {
                EXPECT_FALSE(f);
                continue;
            }
            ASSERT_TRUE(f);
            EXPECT_EQ(CLgetAudioFrames(f.get()), c.frames);
            EXPECT_EQ(decodeAll(f.get(), 8), c.want);
        }
    }
}

// Every cut of a file, and files whose size words are bent: the stream
// road gives what the whole read gives, or fails where it fails (a WAV
// data chunk the stream does not hold fails both ways).
TEST(CL_AudioStreamTest, CutAndBentFilesDecodeAsTheWholeRead)
{
    const std::string files[] = {wavBytes(2, 16, 40), wavBytes(1, 24, 30),
                                 aiffBytes(2, 16, 40, false, false),
                                 aiffBytes(1, 8, 31, true, false),
                                 aiffBytes(2, 16, 40, false, true)};
    for (const std::string &full : files) {
        const bool wav = full.compare(0, 4, "RIFF") == 0;
        std::vector<std::string> variants;
        for (size_t n = 0; n <= full.size(); n++)
            variants.push_back(full.substr(0, n));
        for (size_t at = 4; at + 4 <= full.size(); at += 4) {
            std::string bent = full;
            bent[at] = char(bent[at] ^ 0x40);
            bent[at + (wav ? 3 : 0)] = char(bent[at + (wav ? 3 : 0)] ^ 0x01);
            variants.push_back(bent);
        }
        for (const std::string &bytes : variants) {
            SCOPED_TRACE((wav ? "wav of " : "aiff of ") + std::to_string(bytes.size()) +
                         " bytes");
            auto whole = readWhole(bytes, wav);
            std::istringstream is(bytes);
            auto borrowed = wav ? CLreadWAV(is) : CLreadAIFF(is);
            auto streamed = CLstreamAudio(std::make_shared<std::istringstream>(bytes),
                                          wav ? CL_AUDIO_WAV : CL_AUDIO_AIFF);
            ASSERT_EQ(bool(borrowed), bool(whole));
            ASSERT_EQ(bool(streamed), bool(whole));
            if (!whole)
                continue;
            const std::vector<float> expected = decodeAll(whole.get(), 4096);
            EXPECT_EQ(CLgetAudioFrames(borrowed.get()), CLgetAudioFrames(whole.get()));
            EXPECT_EQ(decodeAll(borrowed.get(), 3), expected);
            EXPECT_EQ(CLgetAudioFrames(streamed.get()), CLgetAudioFrames(whole.get()));
            EXPECT_EQ(decodeAll(streamed.get(), 5), expected);
        }
    }
}

TEST(CL_AudioStreamTest, DataChunkLongerThanTheFileFails)
{
    kvtest::ScratchDir dir;
    const std::string path = dir.file("short.wav");
    std::ofstream(path, std::ios::binary) << wavBytes(2, 16, 100, 100 * 4 + 2);
    EXPECT_FALSE(CLopenAudioFile(path.c_str(), "r", nullptr, VFS_Access::trusted()));
    std::ofstream(path, std::ios::binary) << wavBytes(2, 16, 100, 0x7ffffff0u);
    EXPECT_FALSE(CLopenAudioFile(path.c_str(), "r", nullptr, VFS_Access::trusted()));
    // The same from a stream in memory, held or not: failed, not allocated.
    for (uint32_t claimed : {100u * 4u + 2u, 0x7ffffff0u}) {
        SCOPED_TRACE(claimed);
        const std::string bytes = wavBytes(2, 16, 100, claimed);
        std::istringstream is(bytes);
        EXPECT_FALSE(CLreadWAV(is));
        EXPECT_FALSE(readWhole(bytes, true));
    }
    UTgetErrorManager()->clearErrors();
}

} // namespace

// The writing record's setters keep only values its fields can hold: a
// channel count past 16 bits or a rate that is not a finite positive number
// leaves the record as it was.
TEST(CL_AudioStreamTest, WritingRecordKeepsOnlyValuesItsFieldsHold)
{
    struct Case {
        int channels;
        float rate;
        int wantChannels;
        int wantRate;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {2, 44100.0f, 2, 44100},
        {32767, 8000.5f, 32767, 8000},
        {32768, 3e9f, 1, 22050},
        {70000, std::nanf(""), 1, 22050},
        {0, -44100.0f, 1, 22050},
        {-1, inf, 1, 22050},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channels);
        std::unique_ptr<CL_AudioFile> f = CLnewAudioFile();
        ASSERT_TRUE(f);
        CLsetAudioChannels(f.get(), 0, 1);
        CLsetAudioRate(f.get(), 0, 22050.0f);
        CLsetAudioChannels(f.get(), 0, c.channels);
        CLsetAudioRate(f.get(), 0, c.rate);
        EXPECT_EQ(f->channels, c.wantChannels);
        EXPECT_EQ(f->sampleRate, c.wantRate);
    }
    CLsetAudioChannels(nullptr, 0, 2);
    CLsetAudioRate(nullptr, 0, 44100.0f);
}

// Opening picks the reader by the extension after the last dot (the AIFF
// one in any case), gives null for any other extension, a name without
// one or a mode other than reading and writing; a record for writing
// copies the prototype's format, takes the name and opens no file.
TEST(CL_AudioStreamTest, OpenChoosesByExtensionAndMode)
{
    kvtest::ScratchDir dir;
    const std::string wav = wavBytes(1, 16, 10), aiff = aiffBytes(2, 16, 10, false, false);
    struct Read {
        const char *name;
        const std::string *bytes;
        const char *mode;
        int format; // 0: null
    } reads[] = {
        {"take.aiff", &aiff, "r", CL_AUDIO_AIFF},
        {"take.AIFF", &aiff, "r", CL_AUDIO_AIFF},
        {"take.AiFf", &aiff, "rb", CL_AUDIO_AIFF},
        {"take.wav", &wav, "r", CL_AUDIO_WAV},
        {"a.b.wav", &wav, "r", CL_AUDIO_WAV},
        {"take.aif", &aiff, "r", 0},
        {"take.wav.txt", &wav, "r", 0},
        {"take", &wav, "r", 0},
        {"take.wav", &wav, "a", 0},
        {"take.wav", &wav, "", 0},
        // The reader follows the name, not the bytes.
        {"other.wav", &aiff, "r", 0},
    };
    for (const Read &c : reads) {
        SCOPED_TRACE(std::string(c.name) + " mode '" + c.mode + "'");
        const std::string path = dir.file(c.name);
        std::ofstream(path, std::ios::binary) << *c.bytes;
        auto file = CLopenAudioFile(path.c_str(), c.mode, nullptr, VFS_Access::trusted());
        if (!c.format) {
            EXPECT_FALSE(file);
            continue;
        }
        ASSERT_TRUE(file);
        EXPECT_EQ(file->format, c.format);
        EXPECT_EQ(file->readPos, 0);
        EXPECT_TRUE(file->name.empty());
        EXPECT_EQ(CLgetAudioFrames(file.get()), 10);
        EXPECT_EQ(CLgetAudioChannels(file.get()), c.format == CL_AUDIO_AIFF ? 2 : 1);
    }

    CL_AudioFile proto;
    proto.sampleRate = 48000;
    proto.channels = 2;
    proto.bitsPerSample = 16;
    proto.bytesPerSample = 2;
    proto.format = CL_AUDIO_WAV;
    struct Write {
        const char *name;
        int format;
    } writes[] = {{"out.aiff", CL_AUDIO_AIFF}, {"out.wav", CL_AUDIO_WAV}, {"out.snd", CL_AUDIO_WAV}};
    for (const Write &c : writes) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        auto file = CLopenAudioFile(path.c_str(), "w", &proto, VFS_Access::trusted());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->name, path);
        EXPECT_EQ(file->format, c.format);
        EXPECT_EQ(CLgetAudioRate(file.get()), 48000);
        EXPECT_EQ(CLgetAudioChannels(file.get()), 2);
        EXPECT_EQ(file->bytesPerSample, 2);
        EXPECT_EQ(file->dataBytes, 0);
        EXPECT_TRUE(file->data.empty());
        EXPECT_FALSE(std::ifstream(path).good());
    }
    EXPECT_FALSE(CLopenAudioFile("out", "w", &proto, VFS_Access::trusted()));
}
