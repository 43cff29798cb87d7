// Decoded AIFF and WAV files: the sample bytes (little-endian after
// reading) with their format, and the conversion of frames to floats.
//
// The readers take untrusted bytes: every size is checked against what
// the stream holds before memory is taken, and a bad header gives null.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "io/VFS_Open.h"

enum CL_AudioFormat : int
{
    CL_AUDIO_NONE = 0,
    CL_AUDIO_AIFF = 2,
    CL_AUDIO_WAV = 4
};
// The format codes are those of the audio extension table.
static_assert(CL_AUDIO_AIFF == 2 && CL_AUDIO_WAV == 4, "audio format codes");


// The most sample bytes a reader keeps (the data size is a 32-bit int).
constexpr int64_t CL_MAX_AUDIO_BYTES = int64_t(0x7fffffff);
// The highest sample rate a file may state. A header stating more is broken
// or hostile: frame counts and sizes computed from the rate further on
// (resampling to the output rate, block sizes) would overflow their ints.
constexpr double CL_MAX_AUDIO_RATE = 1.0e7;

// Leaves new bytes of a vector unset: sample data are read over them at
// once, and zeroing hundreds of megabytes first would double the cost.
template <typename T> struct CL_NoInitAllocator : std::allocator<T>
{
    template <typename U> struct rebind
    {
        using other = CL_NoInitAllocator<U>;
    };
    CL_NoInitAllocator() = default;
    template <typename U>
    CL_NoInitAllocator(const CL_NoInitAllocator<U> &) noexcept
    {
    }
    template <typename U> void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... A> void construct(U *p, A &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<A>(args)...);
    }
};

typedef std::vector<uint8_t, CL_NoInitAllocator<uint8_t>> CL_AudioBytes;

struct CL_AudioFile
{
    int sampleRate = 0;
    int16_t bitsPerSample = 0;
    int16_t channels = 0;
    int dataBytes = 0;
    // The sample bytes, or with stream set none: a file opened by name
    // (or read from a stream that tells its size) keeps its stream and decodes its data (dataBytes from byte dataStart
    // of the stream) a block at a time through one reused buffer.
    CL_AudioBytes data;
    std::shared_ptr<std::istream> stream;
    int64_t dataStart = 0;
    int64_t streamPos = -1; // where the stream is, in data bytes
    CL_AudioBytes block;
    std::string name; // of a record made for writing
    int bytesPerSample = 0;
    int readPos = 0;
    int format = CL_AUDIO_NONE;
};

// Opens name for reading (mode "r": ".aiff" or ".wav", any case) through
// the data door, or makes a record for writing (mode "w") from prototype.
// Names beginning "stdin" read standard input only with allowStdin.
std::unique_ptr<CL_AudioFile> CLopenAudioFile(const char *name,
                                              const char *mode,
                                              const CL_AudioFile *prototype,
                                              const VFS_Access &access,
                                              bool allowStdin = false);
// The kind of an audio file name by its extension (CL_AUDIO_NONE when
// it is neither ".aiff" nor ".wav", any case).
int CLaudioKind(const char *name);

// The readers, on an opened stream; null on any failure. The samples of a
// stream that tells its size stay in it and are decoded from it as they
// are asked for (as CLstreamAudio does, the stream borrowed): it must stay
// open while frames are read. Other streams are read whole.
std::unique_ptr<CL_AudioFile> CLreadAIFF(std::istream &is);
std::unique_ptr<CL_AudioFile> CLreadWAV(std::istream &is);
// Reads by kind (CL_AUDIO_AIFF or CL_AUDIO_WAV).
std::unique_ptr<CL_AudioFile> CLreadAudio(std::istream &is, int kind);
// Reads the header of an opened stream by kind and keeps the stream, from
// which the samples are decoded as they are asked for (a stream that
// cannot tell its size is read whole); null on any failure. Of an AIFF
// with more than one sound data chunk, the last one holds the samples.
std::unique_ptr<CL_AudioFile> CLstreamAudio(std::shared_ptr<std::istream> is,
                                            int kind);

int CLgetAudioChannels(const CL_AudioFile *file);
// The same; the second argument is not used.
inline int CLgetAudioChannels(const CL_AudioFile *file, int)
{
    return CLgetAudioChannels(file);
}
int CLgetAudioFrames(const CL_AudioFile *file);
int CLgetAudioRate(const CL_AudioFile *file);
// Decodes up to maxFrames interleaved frames from the read position
// (plus startOffset samples) into out; returns the frames read.
int CLreadAudioFrames(CL_AudioFile *file, int startOffset, float *out,
                      int maxFrames);

// Records for writing.
std::unique_ptr<CL_AudioFile> CLnewAudioFile();
void CLsetAudioChannels(CL_AudioFile *file, int ignored, int channels);
void CLsetAudioRate(CL_AudioFile *file, int ignored, float rate);

// The 80-bit IEEE extended value at bytes (big-endian) as a double.
double CLextendedToDouble(const uint8_t bytes[10]);
