#include "clip/CL_AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "io/UT_IMemStream.h"
#include "util/UT_Endian.h"
#include "util/UT_ExtensionList.h"

namespace {

// Sample bytes of a stream that cannot tell its size are read in pieces
// that start at this size and double, so that a size word claiming more
// than the stream holds never takes much more memory than was read.
constexpr int64_t theAudioPiece = 1 << 16;

// Reads exactly n bytes; false on a short read.
bool clReadExact(std::istream &is, void *out, std::streamsize n)
{
    is.read(static_cast<char *>(out), n);
    return is.gcount() == n;
}

// Appends up to n bytes of the stream to data; returns the number read.
int64_t clReadPieces(std::istream &is, CL_AudioBytes &data, int64_t n)
{
    long long left = UTstreamBytesLeft(is);
    if (left >= 0 && left < n)
        n = left;
    int64_t got = 0;
    int64_t piece = left >= 0 ? n : theAudioPiece;
    while (got < n)
    {
        piece = std::min(piece, n - got);
        size_t at = data.size();
        data.resize(at + size_t(piece));
        is.read(reinterpret_cast<char *>(data.data() + at),
                std::streamsize(piece));
        int64_t read = int64_t(is.gcount());
        got += read;
        if (read < piece)
        {
            data.resize(at + size_t(read));
            break;
        }
        piece *= 2;
    }
    return got;
}

// Skips n bytes; false when the stream ended first.
bool clSkip(std::istream &is, int64_t n)
{
    char buf[4000];
    while (n > 0)
    {
        std::streamsize piece = std::streamsize(std::min<int64_t>(n, 4000));
        is.read(buf, piece);
        if (is.gcount() < piece)
            return false;
        n -= piece;
    }
    return true;
}

bool clGoodFormat(int channels, int bits, double rate)
{
    return channels > 0 && bits > 0 && bits <= 32 && std::isfinite(rate) &&
           rate >= 1.0 && rate <= CL_MAX_AUDIO_RATE;
}

} // namespace

double CLextendedToDouble(const uint8_t b[10])
{
    int exponent = ((b[0] & 0x7f) << 8) | b[1];
    uint32_t hi = UTgetBigEndian32(b + 2);
    uint32_t lo = UTgetBigEndian32(b + 6);
    double value;
    if (exponent == 0 && hi == 0 && lo == 0)
        value = 0.0;
    else if (exponent == 0x7fff)
        value = HUGE_VAL;
    else
    {
        exponent -= 16383;
        value = std::ldexp(double(hi), exponent - 31) +
                std::ldexp(double(lo), exponent - 63);
    }
    return (b[0] & 0x80) ? -value : value;
}

int CLaudioKind(const char *name)
{
    if (!name)
        return CL_AUDIO_NONE;
    const char *dot = std::strrchr(name, '.');
    if (!dot)
        return CL_AUDIO_NONE;
    for (int i = 0; const char *ext = UTgetAudioExtension(i); i++)
        if (strcasecmp(dot, ext) == 0)
            return UTgetAudioFormat(i);
    return CL_AUDIO_NONE;
}

namespace {

// The AIFF reader; with streamed, the sound data of a stream that tells
// its size is not read: its place and size are kept for decoding from the
// stream. A later sound data chunk takes the place of an earlier one.
std::unique_ptr<CL_AudioFile> clReadAIFF(std::istream &is, bool streamed)
{
    uint8_t head[12];
    if (!clReadExact(is, head, 12) || std::memcmp(head, "FORM", 4) != 0 ||
        int32_t(UTgetBigEndian32(head + 4)) <= 0 || std::memcmp(head + 8, "AIFF", 4) != 0)
        return nullptr;
    static const char *const skipped[] = {"MARK", "INST", "APPL", "MIDI",
                                          "AESD", "COMT", "NAME", "AUTH",
                                          "(c) ", "ANNO"};
    std::unique_ptr<CL_AudioFile> file(new CL_AudioFile);
    bool haveComm = false, haveData = false, kept = false;
    double rate = 0.0;
    for (;;)
    {
        uint8_t chunk[8];
        is.read(reinterpret_cast<char *>(chunk), 8);
        std::streamsize got = is.gcount();
        if (got == 0)
            break;
        if (got < 8)
            return nullptr;
        uint32_t size = UTgetBigEndian32(chunk + 4);
        if (std::memcmp(chunk, "COMM", 4) == 0)
        {
            uint8_t comm[18];
            if (size < 18 || !clReadExact(is, comm, 18))
                return nullptr;
            file->channels = int16_t(UTgetBigEndian16(comm));
            file->bitsPerSample = int16_t(UTgetBigEndian16(comm + 6));
            rate = CLextendedToDouble(comm + 8);
            // The rest of a longer chunk (compressed forms) is passed over.
            if (!clSkip(is, int64_t(size) - 18 + (size & 1)))
                return nullptr;
            haveComm = true;
        }
        else if (std::memcmp(chunk, "SSND", 4) == 0)
        {
            uint8_t offsets[8];
            if (size < 8 || !clReadExact(is, offsets, 8))
                return nullptr;
            // The pad byte after an odd-sized chunk keeps the next chunk
            // aligned; it is no sample data (read with the data, it would
            // add a sample the file does not hold to an odd count of
            // 8-bit samples).
            int64_t want = int64_t(size) - 8;
            if (want > CL_MAX_AUDIO_BYTES)
                return nullptr;
            // The sample data are this chunk's: what an earlier chunk
            // gave is dropped.
            file->data.clear();
            kept = false;
            const long long left = streamed ? UTstreamBytesLeft(is) : -1;
            const std::streamoff at = left >= 0 ? std::streamoff(is.tellg()) : -1;
            if (at >= 0)
            {
                // What the stream holds of the chunk, as a whole read
                // keeps it; reading goes on after the chunk.
                const int64_t held = std::min<int64_t>(want, left);
                file->dataStart = int64_t(at);
                file->streamPos = -1;
                file->dataBytes = int(held);
                haveData = kept = true;
                if (held < want)
                    break;
                is.seekg(at + std::streamoff(want));
                if (!is || !clSkip(is, size & 1))
                    break;
                continue;
            }
            int64_t read = clReadPieces(is, file->data, want);
            haveData = true;
            if (read < want || !clSkip(is, size & 1))
                break;
        }
        else
        {
            bool known = false;
            for (const char *id : skipped)
                known = known || std::memcmp(chunk, id, 4) == 0;
            if (!known)
                return nullptr;
            if (!clSkip(is, int64_t(size) + (size & 1)))
                break;
        }
    }
    if (!haveComm || !haveData)
        return nullptr;
    if (!clGoodFormat(file->channels, file->bitsPerSample, rate))
        return nullptr;
    file->sampleRate = int(rate);
    // Whole bytes per sample, rounded up as for WAV files.
    file->bytesPerSample = (file->bitsPerSample + 7) / 8;
    file->format = CL_AUDIO_AIFF;
    // Kept sound data is turned little-endian a block at a time as it is
    // read.
    if (kept)
        return file;
    file->dataBytes = int(file->data.size());
    // Big-endian samples become little-endian.
    int bps = file->bytesPerSample;
    if (bps > 1)
    {
        size_t whole = file->data.size() / size_t(bps) * size_t(bps);
        for (size_t i = 0; i < whole; i += size_t(bps))
            std::reverse(file->data.begin() + long(i),
                         file->data.begin() + long(i) + bps);
    }
    return file;
}

} // namespace

namespace {

// A stream the caller keeps, held by a pointer that owns nothing.
std::shared_ptr<std::istream> clBorrowed(std::istream &is)
{
    return std::shared_ptr<std::istream>(std::shared_ptr<void>(), &is);
}

// Keeps the stream of a file whose samples stay in it.
std::unique_ptr<CL_AudioFile> clKeepStream(std::unique_ptr<CL_AudioFile> file,
                                           std::shared_ptr<std::istream> is)
{
    if (file && file->dataStart > 0)
        file->stream = std::move(is);
    return file;
}

} // namespace

std::unique_ptr<CL_AudioFile> CLreadAIFF(std::istream &is)
{
    return clKeepStream(clReadAIFF(is, true), clBorrowed(is));
}

namespace {

// The WAV reader; with streamed, the data chunk of a stream that tells its
// size is not read: its place and size are kept for
// decoding from the stream.
std::unique_ptr<CL_AudioFile> clReadWAV(std::istream &is, bool streamed)
{
    uint8_t head[12];
    if (!clReadExact(is, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return nullptr;
    std::unique_ptr<CL_AudioFile> file(new CL_AudioFile);
    bool haveFmt = false, haveData = false, kept = false;
    while (!(haveFmt && haveData))
    {
        uint8_t chunk[8];
        if (!clReadExact(is, chunk, 8))
            return nullptr;
        uint32_t size = UTgetLittleEndian32(chunk + 4);
        int64_t padded = int64_t(size) + (size & 1);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFmt)
        {
            uint8_t fmt[16];
            if (size < 16 || !clReadExact(is, fmt, 16))
                return nullptr;
            if (UTgetLittleEndian16(fmt) != 1)
                return nullptr;
            file->channels = int16_t(UTgetLittleEndian16(fmt + 2));
            file->sampleRate = int(UTgetLittleEndian32(fmt + 4));
            file->bitsPerSample = int16_t(UTgetLittleEndian16(fmt + 14));
            if (!clSkip(is, padded - 16))
                return nullptr;
            haveFmt = true;
        }
        // The sample data are searched for after the format chunk: a data
        // chunk before it is passed over like any other.
        else if (std::memcmp(chunk, "data", 4) == 0 && haveFmt)
        {
            if (int64_t(size) > CL_MAX_AUDIO_BYTES)
                return nullptr;
            const long long left = streamed ? UTstreamBytesLeft(is) : -1;
            const std::streamoff at = left >= 0 ? std::streamoff(is.tellg()) : -1;
            if (at >= 0)
            {
                // A short data chunk fails as it does when read whole.
                if (left < int64_t(size))
                    return nullptr;
                file->dataStart = int64_t(at);
                file->streamPos = -1;
                file->dataBytes = int(size);
                haveData = kept = true;
                break;
            }
            if (clReadPieces(is, file->data, size) < int64_t(size))
                return nullptr;
            haveData = true;
        }
        else if (!clSkip(is, padded))
            return nullptr;
    }
    if (!clGoodFormat(file->channels, file->bitsPerSample,
                      double(file->sampleRate)))
        return nullptr;
    if (!kept)
        file->dataBytes = int(file->data.size());
    // Samples narrower than their container (12 or 20 bits) sit in the
    // high bits of whole bytes. Counted as bits / 8, a 12-bit sample would
    // be read one byte wide (every frame after the first misplaced) and a
    // depth under 8 bits as no bytes at all (a read that never advances).
    file->bytesPerSample = (file->bitsPerSample + 7) / 8;
    file->format = CL_AUDIO_WAV;
    return file;
}

} // namespace

std::unique_ptr<CL_AudioFile> CLreadWAV(std::istream &is)
{
    return clKeepStream(clReadWAV(is, true), clBorrowed(is));
}

std::unique_ptr<CL_AudioFile> CLreadAudio(std::istream &is, int kind)
{
    if (kind == CL_AUDIO_AIFF)
        return CLreadAIFF(is);
    if (kind == CL_AUDIO_WAV)
        return CLreadWAV(is);
    return nullptr;
}

std::unique_ptr<CL_AudioFile> CLstreamAudio(std::shared_ptr<std::istream> is,
                                            int kind)
{
    if (!is || (kind != CL_AUDIO_WAV && kind != CL_AUDIO_AIFF))
        return nullptr;
    std::istream &in = *is;
    return clKeepStream(kind == CL_AUDIO_WAV ? clReadWAV(in, true)
                                             : clReadAIFF(in, true),
                        std::move(is));
}

std::unique_ptr<CL_AudioFile> CLopenAudioFile(const char *name,
                                              const char *mode,
                                              const CL_AudioFile *prototype,
                                              const VFS_Access &access,
                                              bool allowStdin)
{
    if (!name || !mode || !std::strrchr(name, '.'))
        return nullptr;
    int kind = CLaudioKind(name);
    if (mode[0] == 'r')
    {
        if (kind == CL_AUDIO_NONE)
            return nullptr;
        std::unique_ptr<CL_AudioFile> file;
        if (std::strncmp(name, "stdin", 5) == 0)
        {
            if (!allowStdin || access.trust != VFS_Trust::TRUSTED)
                return nullptr;
            file = CLreadAudio(std::cin, kind);
        }
        else
        {
            std::shared_ptr<std::istream> is =
                vfsOpenRead(name, VFS_Purpose::CLIP, access);
            if (!is)
                return nullptr;
            // The samples are decoded from the file as they are asked
            // for, never held whole.
            file = CLstreamAudio(std::move(is), kind);
        }
        if (file)
        {
            file->name.clear();
            file->readPos = 0;
        }
        return file;
    }
    if (mode[0] == 'w')
    {
        std::unique_ptr<CL_AudioFile> file(new CL_AudioFile);
        if (prototype)
        {
            file->sampleRate = prototype->sampleRate;
            file->bitsPerSample = prototype->bitsPerSample;
            file->channels = prototype->channels;
            file->bytesPerSample = prototype->bytesPerSample;
            file->format = prototype->format;
        }
        file->name = name;
        if (kind != CL_AUDIO_NONE)
            file->format = kind;
        return file;
    }
    return nullptr;
}

int CLgetAudioChannels(const CL_AudioFile *file)
{
    return file ? file->channels : 0;
}

int CLgetAudioFrames(const CL_AudioFile *file)
{
    if (!file || file->channels < 1 || file->bytesPerSample < 1)
        return 0;
    return file->dataBytes / (file->channels * file->bytesPerSample);
}

int CLgetAudioRate(const CL_AudioFile *file)
{
    return file ? file->sampleRate : 0;
}

namespace {

// Converts count samples of bps significant bytes (little-endian), one
// every stride bytes from s, to floats. Packed 16-bit samples go eight at
// a time, in a block the compiler turns into vector instructions at the
// build's usual optimisation (a loop of one sample a step stays scalar).
void clConvertSamples(const uint8_t *s, int stride, int bps, int format,
                      float *out, int64_t count)
{
    switch (bps)
    {
    case 1:
        if (format == CL_AUDIO_WAV)
            for (int64_t i = 0; i < count; i++, s += stride)
                out[i] = float(int(s[0]) - 128) * 0.007874016f;
        else
            for (int64_t i = 0; i < count; i++, s += stride)
                out[i] = float(int8_t(s[0])) * 0.007874016f;
        break;
    case 2:
        if (stride == 2)
        {
            int64_t i = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            for (; i + 8 <= count; i += 8)
            {
                int16_t w[8];
                std::memcpy(w, s + 2 * i, sizeof(w));
                for (int k = 0; k < 8; k++)
                    out[i + k] = float(w[k]) * 3.0518509e-05f;
            }
#endif
            for (; i < count; i++)
                out[i] = float(int16_t(UTgetLittleEndian16(s + 2 * i))) *
                         3.0518509e-05f;
            break;
        }
        for (int64_t i = 0; i < count; i++, s += stride)
            out[i] = float(int16_t(UTgetLittleEndian16(s))) * 3.0518509e-05f;
        break;
    case 3:
        for (int64_t i = 0; i < count; i++, s += stride)
        {
            int32_t x = int32_t((uint32_t(s[0]) << 8) | (uint32_t(s[1]) << 16) |
                                (uint32_t(s[2]) << 24)) >> 8;
            out[i] = float(double(x) * (1.0 / 8388608.0));
        }
        break;
    default:
        for (int64_t i = 0; i < count; i++, s += stride)
            out[i] = float(double(int32_t(UTgetLittleEndian32(s))) * 4.656613e-10);
        break;
    }
}

// Big-endian samples of stride bytes become little-endian, in place.
void clSwapSamples(uint8_t *b, int64_t n, int stride)
{
    if (stride == 2)
    {
        for (int64_t i = 0; i + 1 < n; i += 2)
        {
            uint16_t w;
            std::memcpy(&w, b + i, 2);
            w = uint16_t((w >> 8) | (w << 8));
            std::memcpy(b + i, &w, 2);
        }
        return;
    }
    for (int64_t i = 0; i + stride <= n; i += stride)
        std::reverse(b + i, b + i + stride);
}

} // namespace

int CLreadAudioFrames(CL_AudioFile *file, int startOffset, float *out,
                      int maxFrames)
{
    if (!file || file->channels < 1 || file->bytesPerSample < 1 ||
        maxFrames < 1)
        return 0;
    const int stride = file->bytesPerSample;
    const int bps = std::min(stride, 4);
    const int64_t frameBytes = int64_t(file->channels) * stride;
    const int64_t pos =
        int64_t(std::max(startOffset, 0)) * stride + file->readPos;
    const int64_t end =
        file->stream ? int64_t(file->dataBytes)
                     : std::min<int64_t>(file->dataBytes, int64_t(file->data.size()));
    if (pos >= end)
        return 0;
    int frames = int(std::min<int64_t>(maxFrames, (end - pos) / frameBytes));
    if (frames < 1)
        return 0;
    const uint8_t *bytes;
    if (file->stream)
    {
        // The block's bytes, read from the stream into the kept buffer
        // (positioned only when the reads are not consecutive).
        std::istream &is = *file->stream;
        const int64_t want = int64_t(frames) * frameBytes;
        if (file->streamPos != pos)
        {
            is.clear();
            is.seekg(std::streamoff(file->dataStart + pos));
        }
        if (int64_t(file->block.size()) < want)
            file->block.resize(size_t(want));
        is.read(reinterpret_cast<char *>(file->block.data()),
                std::streamsize(want));
        const int64_t got = int64_t(is.gcount());
        file->streamPos = pos + got;
        frames = int(got / frameBytes);
        if (frames < 1)
            return 0;
        if (file->format == CL_AUDIO_AIFF && stride > 1)
            clSwapSamples(file->block.data(), int64_t(frames) * frameBytes, stride);
        bytes = file->block.data();
    }
    else
        bytes = file->data.data() + pos;
    const int64_t count = int64_t(frames) * file->channels;
    // The most significant bytes of a wider sample are its last.
    clConvertSamples(bytes + (stride - bps), stride, bps, file->format, out,
                     count);
    file->readPos += int(count * stride);
    return frames;
}

std::unique_ptr<CL_AudioFile> CLnewAudioFile()
{
    return std::unique_ptr<CL_AudioFile>(new CL_AudioFile);
}

// A value the record's field cannot hold (a channel count outside 1 to
// 32767, a rate that is not a finite number from 1 up to the largest int)
// leaves the record as it was rather than wrapping into a different count.
void CLsetAudioChannels(CL_AudioFile *file, int, int channels)
{
    if (file && channels >= 1 && channels <= INT16_MAX)
        file->channels = int16_t(channels);
}

void CLsetAudioRate(CL_AudioFile *file, int, float rate)
{
    if (file && std::isfinite(rate) && rate >= 1.0f && double(rate) < 2147483648.0)
        file->sampleRate = int(rate);
}
