// The audio server: one audio thread that plays the time-line stream and
// one-shot samples, fed through a one-slot command mailbox, and slice
// playback on the caller's thread. AU_Output is the handle through which
// all of it is reached; AUgetOutput gives the program's one.
#pragma once

#include "clip/AU_SoundBuffer.h"
#include "util/UT_Thread.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class CL_Clip;

enum AU_Command
{
    AU_CMD_NONE = 0,
    AU_CMD_LOAD_SAMPLE = 1,
    AU_CMD_LOAD_SAMPLE_FILE = 2,
    AU_CMD_OPEN_STREAM = 3,
    AU_CMD_CLOSE_STREAM = 4
};

enum AU_OutputFlags
{
    AU_FLAG_STREAM_OPEN = 1 << 0,
    AU_FLAG_SAMPLE_PENDING = 1 << 1,
    AU_FLAG_SLICE_PREPARED = 1 << 2
};

// What one stream block did.
struct AU_StreamBlock
{
    int index = 0;     // start frame
    int frames = 0;    // frames rendered (0: silent)
    int reverse = 0;
    float gainLeft = 0, gainRight = 0;
    int sleepMs = 0;   // how long a silent block takes
    int restarted = 0; // queued blocks were dropped to jump
};

class AU_Server
{
public:
    AU_Server();
    ~AU_Server();
    AU_Server(const AU_Server &) = delete;
    AU_Server &operator=(const AU_Server &) = delete;

    // Posts a command and waits until the audio thread has run it; its
    // result, or 0 when no audio thread could take it.
    int post(int command);
    // Runs a command (on the audio thread).
    int runCommand(int command);
    // One pass of the audio thread: the pending sample's next chunk, then
    // a stream block when the device has room. Returns the milliseconds the
    // thread may wait before the next pass.
    int service();
    // One stream block at the current settings (only with the stream open).
    AU_StreamBlock renderStreamBlock();
    int nextStreamIndex(int requested, int reverse);

    // Frequency used: clamped to 10..100.
    static int clampFrequency(int f);
    int getBlockFrames() const { return myBlockFrames; }
    int getFlags() const { return myFlags.load(); }
    AU_SoundBuffer &getStream() { return myStream; }
    // Starts the audio thread when it is not running; 0 when no thread
    // could be made.
    int ensureThread();
    // What the load and open commands read (the caller's, kept alive until
    // the command has run; null: none).
    void setDescription(AU_ChannelSet *set);
    void setSampleFile(const char *path);

    // Settings, read by the audio thread at its next block.
    std::atomic<int> mute{0}, mix{0}, playState{0}, resync{1}, trim{1},
        repeat{0}, frequency{45};
    std::atomic<float> gainLeft{1.0f}, gainRight{1.0f}, sampleGainLeft{1.0f},
        sampleGainRight{1.0f}, time{0.0f}, sustain{1.0f}, timeOffset{0.0f},
        clipStart{0.0f}, leadWindow{1.0f}, lagWindow{2.0f}, levelLeft{0.0f},
        levelRight{0.0f};

private:
    friend class AU_Output;
    void threadMain();
    int openStream();
    void closeStreamNow();
    void playSampleChunk();

    // The mailbox: command, pending and what commands load.
    std::mutex myMailLock;
    std::condition_variable myMailCv;
    int myCommand = 0;
    int myPending = 0;
    int myTaken = 0;
    int myResult = 0;
    AU_ChannelSet *myDescription = nullptr;
    std::string mySampleFile;
    int myQuit = 0;
    UT_SystemThread myThread{UT_THREAD_ONCE};
    std::atomic<int> myThreadAlive{0};

    std::atomic<int> myFlags{0};

    // Stream state (audio thread; replaced in place under myStreamLock).
    std::mutex myStreamLock;
    AU_SoundBuffer myStream;
    int myLastIndex = -1;
    int myBlockFrames = 0;
    int myRepeatCount = 0;
    int myReverse = 0;
    int myLastReverse = 0;
    int myOpenedFrequency = 0;
    // Set when the device could not be opened again at myFailedFrequency:
    // the stream stays silent until the frequency changes once more.
    int myReopenFailed = 0;
    int myFailedFrequency = 0;
    int myLastState = 0;
    float mySleepRemainder = 0;
    // Set while the thread builds a block that it queues itself, after
    // letting go of myStreamLock.
    int myDeferQueue = 0;

    // The one-shot sample, played a chunk at a time.
    AU_SoundBuffer mySample;
    int mySamplePos = 0;

    // Slice playback (the caller's thread).
    AU_SoundBuffer mySlice;
    int mySliceCapacity = 0;
};

class AU_Output
{
public:
    AU_Output();
    ~AU_Output();
    AU_Output(const AU_Output &) = delete;
    AU_Output &operator=(const AU_Output &) = delete;

    int post(int command) { return myServer->post(command); }
    // 1 when the stream plays the clip; a clip of the stream's layout
    // replaces its samples without reopening.
    int openStream(const CL_Clip *clip);
    int closeStream();
    int playFile(const char *path, float gainLeft, float gainRight);
    int playClip(const CL_Clip *clip, float gainLeft, float gainRight);
    void prepareSlicePlayback(int rate, int channels, float queueSeconds);
    void releaseSlicePlayback();
    int playClipRange(const CL_Clip *clip, int first, int last,
                      float queueSeconds);
    void stopAll();

    int isStreamOpen() const { return myServer->getFlags() & AU_FLAG_STREAM_OPEN ? 1 : 0; }
    int isSamplePending() const { return myServer->getFlags() & AU_FLAG_SAMPLE_PENDING ? 1 : 0; }
    int isSlicePrepared() const { return myServer->getFlags() & AU_FLAG_SLICE_PREPARED ? 1 : 0; }

    void setMute(int on);
    void setMix(int on) { myServer->mix = on ? 1 : 0; }
    void requestResync() { myServer->resync = 1; }
    void setPlayState(int state) { myServer->playState = state; }
    void setSustain(float s) { myServer->sustain = s; }
    void setRepeat(int on) { myServer->repeat = on ? 1 : 0; }
    void setFrequency(int f) { myServer->frequency = f; }
    void setTimeOffset(float t) { myServer->timeOffset = t; }
    void setWindows(float lead, float lag)
    {
        myServer->leadWindow = lead;
        myServer->lagWindow = lag;
    }
    void setTime(float t) { myServer->time = t; }
    void setTrim(int on) { myServer->trim = on ? 1 : 0; }
    void setGainLeft(float g) { myServer->gainLeft = g; }
    void setGainRight(float g) { myServer->gainRight = g; }
    void getLevels(float *left, float *right) const;

    // The direct device: plays blocks from the caller's memory.
    int openDirect(int channels, int rate);
    int writeDirect(const short *data, int samples);
    long directPosition();
    void stopDirect();

    AU_Server &getServer() { return *myServer; }

private:
    std::unique_ptr<AU_Server> myServer;
    std::unique_ptr<AU_WaveOutput> myDirect;
};

// The program's audio output, made on first use.
AU_Output &AUgetOutput();
