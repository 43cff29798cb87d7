// A song device that decodes a sound file (WAV, AIFF, FLAC, Ogg, MP3, as
// the decoder library knows them) and plays it on its own output stream
// from any position. The file is read through the data door with the
// caller's trust; its path is handed to the door as it stands, never
// composed into a command.
#pragma once

#include "clip/AU_Player.h"
#include "sys/SYS_AudioPcm.h"
#include "util/UT_Thread.h"

#include <atomic>
#include <istream>
#include <memory>
#include <mutex>
#include <string>

// The codes a song file device reports for a failed call. A code from
// AU_SONG_ERR_DECODER up is the decoder's own (its code plus that base).
enum AU_SongError
{
    AU_SONG_ERR_NO_FILE = 1,
    AU_SONG_ERR_EMPTY = 2,
    AU_SONG_ERR_NO_DECODER = 3,
    AU_SONG_ERR_FORMAT = 4,
    AU_SONG_ERR_NOT_OPEN = 5,
    AU_SONG_ERR_OUTPUT = 6,
    AU_SONG_ERR_SEEK = 7,
    AU_SONG_ERR_THREAD = 8,
    AU_SONG_ERR_DECODER = 100
};
static_assert(AU_SONG_ERR_THREAD < AU_SONG_ERR_DECODER,
              "the device's own codes lie below the decoder's");

// The text of one of the device's own codes; empty for any other.
const char *AUsongErrorText(int code);

class AU_FileSong : public AU_SongDevice
{
public:
    explicit AU_FileSong(int synthContent = 0);
    ~AU_FileSong() override;

    int open(const char *path) override;
    void close() override;
    void pause() override;
    int playFrom(long ms) override;
    float lengthMs() override;
    int lastError(std::string &text) const override;

    // Set: the next open reads through the door with a synth's access
    // (members of its archive only).
    void setSynthContent(int on) { mySynthContent = on ? 1 : 0; }
    int isPlaying() const { return myPlaying.load(); }
    // Frames handed to the output since the last playFrom.
    long long framesPlayed() const { return myFramesPlayed.load(); }
    int getRate() const { return myRate; }
    int getChannels() const { return myChannels; }
    // Waits until the decoder has reached the song's end or timeoutMs has
    // passed; 1 at the end.
    int waitForEnd(int timeoutMs);

    // Used by the decoder's reading callbacks.
    struct SongSource;

private:
    void stopThread();
    void playLoop();
    // Notes the code of a failed call (and the text, or the code's own
    // when none is given); answers 0, the failure.
    int fail(int code, const char *text = nullptr);

    int mySynthContent;
    int myError = 0;
    std::string myErrorText;
    std::unique_ptr<SongSource> mySource;
    void *myFile = nullptr; // the decoder's handle
    int myRate = 0;
    int myChannels = 0;
    long long myFrames = 0;
    SYS_AudioPcm myPcm;
    UT_SystemThread myThread{UT_THREAD_ONCE};
    std::atomic<int> myStop{0};
    std::atomic<int> myPlaying{0};
    std::atomic<long long> myFramesPlayed{0};
};
