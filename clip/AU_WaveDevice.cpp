#include "clip/AU_WaveDevice.h"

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
    myFormat.bytesPerSec = myFormat.rate * myFormat.blockAlign;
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
    close(1);
    if (frames < 0 || myFormat.channels < 1 || myFormat.rate < 1)
        return 0;
    std::lock_guard<std::mutex> lock(myLock);
    myRingBytes = int(long(myFormat.blockAlign) * frames);
    myRingOffset = 0;
    if (!SYS_AudioPcm::rateSupported(SYS_PCM_PLAYBACK, myFormat.channels,
                                     myFormat.rate))
        return 0;
    return myPcm.open(SYS_PCM_PLAYBACK, myFormat.channels, myFormat.rate,
                      frames);
}

int AU_WaveOutput::write(int, const short *data, int samples)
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
    return myPcm.write(data, bytes / myFormat.blockAlign);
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
