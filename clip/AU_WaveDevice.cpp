#include "clip/AU_WaveDevice.h"

#include "sys/SYS_Time.h"

#include <stdint.h>

#include <algorithm>

AU_WaveDevice::AU_WaveDevice(int direction)
    : myDirection(direction == AU_WAVE_INPUT ? AU_WAVE_INPUT : AU_WAVE_OUTPUT)
{
}

AU_WaveDevice::~AU_WaveDevice() { close(1); }

void AU_WaveDevice::setFormat(int channels, int rate, int bits)
{
    if (channels)
        myFormat.channels = channels;
    if (rate)
        myFormat.rate = rate;
    if (bits)
        myFormat.bits = bits;
    myFormat.blockAlign = (myFormat.bits / 8) * myFormat.channels;
    // A rate comes from a synth's parameter: the product is held to the
    // int range rather than overflowing (the device then refuses the rate).
    const int64_t perSec = int64_t(myFormat.rate) * myFormat.blockAlign;
    myFormat.bytesPerSec = int(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, perSec)));
}

int AU_WaveDevice::isOpen() const { return myPcm.isOpen(); }

int AU_WaveDevice::getPendingBytes()
{
    std::lock_guard<std::mutex> lock(myLock);
    return myPcm.pendingFrames() * myFormat.blockAlign;
}

int AU_WaveDevice::isIdle() { return getPendingBytes() <= 0 ? 1 : 0; }

void AU_WaveDevice::close(int force)
{
    std::lock_guard<std::mutex> lock(myLock);
    if (!myPcm.isOpen())
        return;
    if (force)
        myPcm.drop();
    else
    {
        const long ms = myFormat.rate > 0 ? long(myPcm.pendingFrames()) *
                                                1000L / myFormat.rate
                                          : 0;
        myPcm.drain(int(ms + 1000));
    }
    myPcm.close();
}

int AU_WaveOutput::open(int frames, int channels, int rate)
{
    myFourToTwo = channels == 4 ? 1 : 0;
    setFormat(myFourToTwo ? 2 : channels, rate, 0);
    // What is queued sounds out before the device opens again.
    close(0);
    if (frames < 0 || myFormat.channels < 1 || myFormat.rate < 1)
        return 0;
    std::lock_guard<std::mutex> lock(myLock);
    myRingBytes = int(long(myFormat.blockAlign) * frames);
    myRingOffset = 0;
    if (!SYS_AudioPcm::rateSupported(SYS_PCM_PLAYBACK, myFormat.channels,
                                     myFormat.rate))
        return 0;
    if (!myPcm.open(SYS_PCM_PLAYBACK, myFormat.channels, myFormat.rate,
                    frames))
        return 0;
    // A device that holds less than was asked for bounds the ring: room is
    // counted against what the device can really take.
    if (frames > 0 && myPcm.getBufferFrames() > 0 &&
        myPcm.getBufferFrames() < frames)
        myRingBytes = myFormat.blockAlign * myPcm.getBufferFrames();
    return 1;
}

int AU_WaveOutput::write(int, const short *data, int samples)
{
    int frames = 0;
    {
        std::lock_guard<std::mutex> lock(myLock);
        if (!myPcm.isOpen() || samples <= 0 || !data)
            return 0;
        int bytes = bytesPerSample() * samples;
        if (myFourToTwo)
            bytes /= 2;
        // A block is never split across the end of the ring.
        if (myRingOffset + bytes > myRingBytes)
            myRingOffset = 0;
        myRingOffset += bytes;
        frames = bytes / myFormat.blockAlign;
    }
    // The device is locked only while frames are handed over, never while
    // waiting for room, so that the owner's other calls (position, queued
    // bytes, stop) are not held up by a full device.
    const int16_t *p = reinterpret_cast<const int16_t *>(data);
    const int channels = myFormat.channels;
    int done = 0, idle = 0;
    while (done < frames)
    {
        int n = 0, wait = 0;
        {
            std::lock_guard<std::mutex> lock(myLock);
            if (!myPcm.isOpen())
                break;
            n = myPcm.writeSome(p + size_t(done) * channels, frames - done);
            if (n < 0)
                return done > 0 ? done : -1;
            if (done + n < frames)
                wait = myPcm.msUntilWritable(
                    std::min(frames - done - n,
                             std::max(myPcm.getBufferFrames() / 4, 1)));
        }
        done += n;
        if (done >= frames)
            break;
        idle = n > 0 ? 0 : idle + 1;
        // A device that took nothing for a long while has stopped: what was
        // taken is reported.
        if (idle > 2000)
            break;
        SYSsleepMs(std::min(std::max(wait, 1), 5));
    }
    return done;
}

int AU_WaveOutput::stop()
{
    std::lock_guard<std::mutex> lock(myLock);
    myPcm.drop();
    return 1;
}

long AU_WaveOutput::getPosition()
{
    std::lock_guard<std::mutex> lock(myLock);
    if (!myPcm.isOpen())
        return -1;
    return long(myPcm.position() - myPcm.pendingFrames());
}

void AU_WaveOutput::setLowWater(int frames)
{
    myLowWater = myRingBytes - myFormat.blockAlign * frames;
}

int AU_WaveOutput::hasRoom() { return getPendingBytes() <= myLowWater; }

int AU_WaveOutput::msUntilRoom()
{
    const int over = getPendingBytes() - myLowWater;
    if (over <= 0 || myFormat.bytesPerSec <= 0)
        return 0;
    return int((long(over) * 1000 + myFormat.bytesPerSec - 1) /
               myFormat.bytesPerSec);
}

int AU_WaveOutput::setRate(int rate)
{
    const int old = myFormat.rate;
    if (rate != old)
    {
        const int frames =
            myFormat.blockAlign ? myRingBytes / myFormat.blockAlign : 0;
        if (!open(frames, myFourToTwo ? 4 : myFormat.channels, rate))
            setFormat(0, old, 0);
    }
    return old;
}

int AU_WaveOutput::underruns()
{
    std::lock_guard<std::mutex> lock(myLock);
    return myPcm.underruns();
}
