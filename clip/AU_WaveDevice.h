// The sound device under every sound the player makes or records: a PCM
// format, a ring that bounds how much may be queued, and the count of
// bytes queued at the device and not yet sounded.
//
// The device copies what is written, so callers may reuse their buffers at
// once; a write waits for room and never overwrites queued audio. Four
// channels are asked for as two: the caller folds them before writing
// (AU_SoundBuffer::render) and every byte count of a write is halved.
#pragma once

#include "sys/SYS_AudioPcm.h"

#include <mutex>

enum AU_WaveDirection
{
    AU_WAVE_OUTPUT = 0,
    AU_WAVE_INPUT = 1
};
static_assert(int(AU_WAVE_OUTPUT) == int(SYS_PCM_PLAYBACK) &&
                  int(AU_WAVE_INPUT) == int(SYS_PCM_CAPTURE),
              "directions are handed to the platform layer as they are");

// 16-bit PCM layout of a device.
struct AU_WaveFormat
{
    int channels = 2;
    int rate = 8000;
    int bits = 16;
    int blockAlign = 4;     // bytes per frame
    int bytesPerSec = 32000;
};

class AU_WaveDevice
{
public:
    virtual ~AU_WaveDevice();
    AU_WaveDevice(const AU_WaveDevice &) = delete;
    AU_WaveDevice &operator=(const AU_WaveDevice &) = delete;

    // Each non-zero argument replaces its field; the frame size and byte
    // rate follow.
    void setFormat(int channels, int rate, int bits);
    const AU_WaveFormat &getFormat() const { return myFormat; }
    int isOpen() const;
    int bytesPerSample() const { return myFormat.bits / 8; }
    int getDirection() const { return myDirection; }
    // 1 while nothing is queued at the device.
    int isIdle();
    // Bytes queued at the device and not yet sounded.
    int getPendingBytes();
    int getRingBytes() const { return myRingBytes; }
    int getRingOffset() const { return myRingOffset; }
    int isFourToTwo() const { return myFourToTwo; }
    // Without force queued output sounds out first (waiting at most for
    // its own length and a second more); with force it is dropped.
    void close(int force);

protected:
    explicit AU_WaveDevice(int direction);

    int myDirection;
    int myRingBytes = 0;
    int myRingOffset = 0;
    int myFourToTwo = 0;
    AU_WaveFormat myFormat;
    SYS_AudioPcm myPcm;
    std::mutex myLock; // guards myPcm: the audio thread and the main thread
};

class AU_WaveOutput : public AU_WaveDevice
{
public:
    AU_WaveOutput() : AU_WaveDevice(AU_WAVE_OUTPUT) {}

    // Opens at rate for channels (4 opens 2) with a ring of frames (0: the
    // device's own buffer). Returns isOpen.
    int open(int frames, int channels, int rate);
    // Queues samples 16-bit values (halved for four channels); returns the
    // frames queued, 0 when closed (nothing is queued) or -1 on a device
    // error.
    int write(int ignored, const short *data, int samples);
    // Drops queued output; returns the idle flag (1).
    int stop();
    // Frames sounded since opening, or -1 when closed.
    long getPosition();
    // Another block may be written while no more than the ring less
    // frames is queued.
    void setLowWater(int frames);
    int getLowWater() const { return myLowWater; }
    int hasRoom();
    // Milliseconds until hasRoom is expected to hold (0: it holds now).
    int msUntilRoom();
    static int hasRoom(AU_WaveOutput *device)
    {
        return device ? device->hasRoom() : 1;
    }
    // Opens again at rate when it differs (put back when that fails);
    // returns the rate before the call.
    int setRate(int rate);
    int underruns();

private:
    int myLowWater = 0;
};
