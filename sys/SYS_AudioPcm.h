// Platform layer: a sound device stream of 16-bit little-endian
// interleaved samples, for playback or capture.
//
// The device is the one named by the environment variable
// KELVO_AUDIO_DEVICE ("default" when unset or empty). Every call is
// made by one thread at a time; pendingFrames may be called from another
// thread than the writer only when the caller serialises the two.
//
// Playback keeps to the clock: a device that takes samples faster than it
// could sound them (one that reports nothing queued right after a write,
// such as "null" or a file over it) is paced by the steady clock instead,
// so that what counts as queued never runs more than the buffer ahead of
// the time that passed.
#pragma once

#include <stdint.h>


enum SYS_PcmDirection
{
    SYS_PCM_PLAYBACK = 0,
    SYS_PCM_CAPTURE = 1
};

class SYS_AudioPcm
{
public:
    SYS_AudioPcm() = default;
    ~SYS_AudioPcm();
    SYS_AudioPcm(const SYS_AudioPcm &) = delete;
    SYS_AudioPcm &operator=(const SYS_AudioPcm &) = delete;

    // The device name in use: KELVO_AUDIO_DEVICE or "default".
    static const char *deviceName();
    // 1 when the device accepts the rate for S16_LE at channels (probed
    // without starting it), else 0.
    static int rateSupported(int direction, int channels, int rate);

    // Opens the device (closing what was open) for channels at rate with
    // room for about bufferFrames frames (0: the device's choice). Returns
    // 1, or 0 when the device or the format is refused.
    int open(int direction, int channels, int rate, int bufferFrames);
    int isOpen() const { return myPcm != nullptr; }
    int getDirection() const { return myDirection; }
    int getChannels() const { return myChannels; }
    int getRate() const { return myRate; }
    // Frames the device holds in all (its buffer).
    int getBufferFrames() const { return myBufferFrames; }

    // Queues frames of interleaved samples, waiting for room as needed
    // (sleeping between tries, never inside the sound library); an
    // underrun is recovered from and counted. Returns the frames taken, or
    // -1 on a device error.
    int write(const int16_t *data, int frames);
    // Queues at most frames frames, only what fits now; returns the frames
    // taken (0 when nothing fits) or -1 on a device error.
    int writeSome(const int16_t *data, int frames);
    // Frames that fit without waiting (0 when closed).
    int writableFrames();
    // Milliseconds until about frames more frames fit (0: they fit now).
    int msUntilWritable(int frames);
    // 1 once the device has shown that it does not keep time itself.
    int isClockPaced() const { return myUnpaced; }
    // Reads frames, waiting for them; returns the frames read or -1.
    int read(int16_t *data, int frames);
    // Frames ready to be read without waiting (0 when closed).
    int readableFrames();
    // Frames queued for playback and not yet sounded (0 when closed or
    // stopped).
    int pendingFrames();
    // Frames sounded (or captured) since the device was opened.
    int64_t position() const { return myPosition; }
    int underruns() const { return myUnderruns; }

    // Lets queued playback sound out, waiting at most timeoutMs, then
    // drops what is left. Returns 1 when everything sounded.
    int drain(int timeoutMs);
    // Drops queued or recorded samples at once.
    void drop();
    void close();

private:
    int recover(int err);
    // Frames the clock says are still queued on a device that does not
    // keep time (0 for one that does).
    int clockPendingFrames();
    void restartClock();
    // Frames that can be written or read now, for a stream of DIRECTION.
    int availableFrames(int direction);

    void *myPcm = nullptr;
    int myDirection = SYS_PCM_PLAYBACK;
    int myChannels = 0;
    int myRate = 0;
    int myBufferFrames = 0;
    int myPeriodFrames = 0;
    int myUnderruns = 0;
    // The clock of an unpaced device: frames written since the clock's
    // start, and that start (microseconds of the steady clock).
    int myUnpaced = 0;
    int64_t myClockFrames = 0;
    int64_t myClockStartUs = 0;
    int64_t myPosition = 0;
};
