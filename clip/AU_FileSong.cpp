#include "clip/AU_FileSong.h"

#include "io/VFS_Open.h"

#include "sys/SYS_SharedLibrary.h"
#include "util/UT_Diagnostic.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The opened song stream and what the decoder's callbacks need of it.
struct AU_FileSong::SongSource
{
    std::unique_ptr<std::istream> stream;
    sf_count_t size = 0;
};

namespace
{
// Songs longer than this many frames are refused: the count is the header's
// word, and a broken one of 2^62 frames would overflow the position and
// length arithmetic (frames x channels x bytes) the player does on it. The
// channel and rate bounds of the open serve the same way.
constexpr long long AU_MAX_SONG_FRAMES = 48000LL * 60 * 60 * 6;
constexpr int AU_SONG_CHUNK = 2048;

// The sound file library is opened when the first song opens rather than
// when the program starts: it and its eight codec libraries would
// otherwise load before the first frame of every run.
struct SndFile
{
    decltype(&::sf_open_virtual) open = nullptr;
    decltype(&::sf_close) close = nullptr;
    decltype(&::sf_seek) seek = nullptr;
    decltype(&::sf_readf_short) readShorts = nullptr;
    decltype(&::sf_error) error = nullptr;
    decltype(&::sf_strerror) errorText = nullptr;
};

// The library's functions, or null when it or one of them is missing (the
// reason is written once, by the first song that needs them).
const SndFile *sndFile()
{
    static SndFile table;
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] {
        const SYS_LibrarySymbol symbols[] = {
            {"sf_open_virtual", reinterpret_cast<void **>(&table.open)},
            {"sf_close", reinterpret_cast<void **>(&table.close)},
            {"sf_seek", reinterpret_cast<void **>(&table.seek)},
            {"sf_readf_short", reinterpret_cast<void **>(&table.readShorts)},
            {"sf_error", reinterpret_cast<void **>(&table.error)},
            {"sf_strerror", reinterpret_cast<void **>(&table.errorText)}};
        std::string why;
        ok = SYSloadLibrarySymbols("libsndfile.so.1", symbols, 6, &why);
        if (!ok)
            UTprintError("Songs cannot play: %s\n", why.c_str());
    });
    return ok ? &table : nullptr;
}

AU_FileSong::SongSource *src(void *user)
{
    return static_cast<AU_FileSong::SongSource *>(user);
}

sf_count_t vioLength(void *user) { return src(user)->size; }

sf_count_t vioSeek(sf_count_t offset, int whence, void *user)
{
    std::istream &is = *src(user)->stream;
    is.clear();
    std::ios::seekdir dir = whence == SEEK_CUR ? std::ios::cur
                            : whence == SEEK_END ? std::ios::end
                                                 : std::ios::beg;
    is.seekg(offset, dir);
    const std::streamoff pos = is.tellg();
    return pos < 0 ? -1 : sf_count_t(pos);
}

sf_count_t vioRead(void *ptr, sf_count_t count, void *user)
{
    std::istream &is = *src(user)->stream;
    if (count <= 0)
        return 0;
    is.read(static_cast<char *>(ptr), std::streamsize(count));
    const sf_count_t got = sf_count_t(is.gcount());
    if (!is)
        is.clear(std::ios::eofbit);
    return got;
}

sf_count_t vioWrite(const void *, sf_count_t, void *) { return 0; }

sf_count_t vioTell(void *user)
{
    std::istream &is = *src(user)->stream;
    const std::streamoff pos = is.tellg();
    return pos < 0 ? -1 : sf_count_t(pos);
}
} // namespace

AU_FileSong::AU_FileSong(int synthContent) : mySynthContent(synthContent) {}

AU_FileSong::~AU_FileSong() { close(); }

int AU_FileSong::open(const char *path)
{
    close();
    if (!path || !*path)
        return fail(AU_SONG_ERR_NO_FILE);
    const VFS_Access access =
        mySynthContent ? VFS_Access::synth() : VFS_Access::trusted();
    std::unique_ptr<SongSource> source(new SongSource);
    source->stream = vfsOpenRead(path, VFS_Purpose::CLIP, access);
    if (!source->stream)
        return fail(AU_SONG_ERR_NO_FILE);
    source->stream->seekg(0, std::ios::end);
    const std::streamoff size = source->stream->tellg();
    source->stream->seekg(0, std::ios::beg);
    if (size <= 0)
        return fail(AU_SONG_ERR_EMPTY);
    source->size = sf_count_t(size);
    const SndFile *sf = sndFile();
    if (!sf)
        return fail(AU_SONG_ERR_NO_DECODER);
    SF_VIRTUAL_IO io = {vioLength, vioSeek, vioRead, vioWrite, vioTell};
    SF_INFO info = {};
    SNDFILE *file = sf->open(&io, SFM_READ, &info, source.get());
    if (!file)
    {
        // The decoder's own code and text, shifted past the device's.
        const char *why = sf->errorText(nullptr);
        return fail(AU_SONG_ERR_DECODER + sf->error(nullptr), why ? why : "");
    }
    if (info.channels < 1 || info.channels > 64 || info.samplerate < 1 ||
        info.samplerate > 384000 || info.frames < 1 ||
        info.frames > AU_MAX_SONG_FRAMES)
    {
        sf->close(file);
        return fail(AU_SONG_ERR_FORMAT);
    }
    mySource = std::move(source);
    myFile = file;
    myRate = info.samplerate;
    myChannels = info.channels;
    myFrames = info.frames;
    myError = 0;
    myErrorText.clear();
    return 1;
}

void AU_FileSong::stopThread()
{
    myStop = 1;
    myThread.wait(1);
    myStop = 0;
    myPlaying = 0;
}

void AU_FileSong::close()
{
    stopThread();
    myPcm.close();
    if (myFile)
        sndFile()->close(static_cast<SNDFILE *>(myFile));
    myFile = nullptr;
    mySource.reset();
    myRate = myChannels = 0;
    myFrames = 0;
}

void AU_FileSong::pause()
{
    stopThread();
    myPcm.drop();
}

int AU_FileSong::playFrom(long ms)
{
    if (!myFile)
        return fail(AU_SONG_ERR_NOT_OPEN);
    stopThread();
    const int outChannels = std::min(myChannels, 2);
    if (!myPcm.isOpen() || myPcm.getRate() != myRate ||
        myPcm.getChannels() != outChannels)
    {
        if (!myPcm.open(SYS_PCM_PLAYBACK, outChannels, myRate, myRate / 4))
            return fail(AU_SONG_ERR_OUTPUT);
    }
    else
        myPcm.drop();
    // A time past the song's end plays from its end: held there before
    // the product with the rate, which a far time would overflow.
    const long long endMs = myFrames * 1000 / myRate + 1;
    long long frame = std::min((long long)std::max(ms, 0L), endMs) * myRate / 1000;
    frame = std::min(frame, myFrames);
    if (sndFile()->seek(static_cast<SNDFILE *>(myFile), sf_count_t(frame),
                        SEEK_SET) < 0)
        return fail(AU_SONG_ERR_SEEK);
    myFramesPlayed = 0;
    myPlaying = 1;
    // Without a thread the song does not play: the caller's thread would
    // be held for the whole of it.
    if (!myThread.startOnThread(
            [](void *self) { static_cast<AU_FileSong *>(self)->playLoop(); },
            this))
    {
        myPlaying = 0;
        return fail(AU_SONG_ERR_THREAD);
    }
    return 1;
}

void AU_FileSong::playLoop()
{
    SNDFILE *file = static_cast<SNDFILE *>(myFile);
    const int outChannels = std::min(myChannels, 2);
    std::vector<short> in(size_t(AU_SONG_CHUNK) * myChannels);
    std::vector<short> out(size_t(AU_SONG_CHUNK) * outChannels);
    while (!myStop)
    {
        const sf_count_t got = sndFile()->readShorts(file, in.data(), AU_SONG_CHUNK);
        if (got <= 0)
            break;
        const short *data = in.data();
        if (outChannels != myChannels)
        {
            // The first two channels of a wider song are played.
            for (sf_count_t f = 0; f < got; f++)
                for (int c = 0; c < outChannels; c++)
                    out[size_t(f) * outChannels + c] =
                        in[size_t(f) * myChannels + c];
            data = out.data();
        }
        if (myPcm.write(data, int(got)) < 0)
            break;
        myFramesPlayed += got;
    }
    myPlaying = 0;
}

int AU_FileSong::fail(int code, const char *text)
{
    myError = code;
    myErrorText = text ? text : "";
    if (myErrorText.empty())
        myErrorText = AUsongErrorText(code);
    return 0;
}

int AU_FileSong::lastError(std::string &text) const
{
    text = myErrorText;
    return myError;
}

const char *AUsongErrorText(int code)
{
    switch (code)
    {
    case AU_SONG_ERR_NO_FILE: return "The song file cannot be read.";
    case AU_SONG_ERR_EMPTY: return "The song file is empty.";
    case AU_SONG_ERR_NO_DECODER: return "No decoder for song files is installed.";
    case AU_SONG_ERR_FORMAT: return "The song's channels, rate or length are out of range.";
    case AU_SONG_ERR_NOT_OPEN: return "No song is open.";
    case AU_SONG_ERR_OUTPUT: return "The audio output cannot be opened.";
    case AU_SONG_ERR_SEEK: return "The song cannot be played from that time.";
    case AU_SONG_ERR_THREAD: return "The song's playing thread cannot start.";
    default: return "";
    }
}

int AU_FileSong::waitForEnd(int timeoutMs)
{
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (myPlaying && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!myPlaying)
        myPcm.drain(timeoutMs);
    return myPlaying ? 0 : 1;
}

float AU_FileSong::lengthMs()
{
    if (!myFile || myRate <= 0)
        return 0.0f;
    return float(double(myFrames) * 1000.0 / double(myRate));
}
