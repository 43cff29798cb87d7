#include "clip/AU_AudioInput.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Recordings longer than this are refused: the ring is held whole, so a
// length of hours (a parameter a synth sets) would allocate gigabytes.
constexpr float AU_MAX_RECORD_SECONDS = 600.0f;

// The gained value truncated to 16 bits. A product beyond the 16-bit range
// (a gain above 1 on a loud input) is held at the range's end: converting
// it unchecked is undefined and would wrap a loud sample to its opposite.
inline int16_t scaleSample(int16_t s, float gain)
{
    float v = float(s) * gain;
    if (v != v)
        return 0;
    v = std::min(std::max(v, -32768.0f), 32767.0f);
    return int16_t(v);
}
} // namespace

AU_AudioInput::AU_AudioInput(int channels, int rate)
    : AU_WaveDevice(AU_WAVE_INPUT)
{
    myFourToTwo = channels == 4 ? 1 : 0;
    rate = std::max(rate, 0);
    setFormat(myFourToTwo ? 2 : std::max(channels, 0), rate, 0);
    // The block follows the rate asked for: the prototype (rate 0) keeps
    // the default format and has no block, so it never opens.
    myBlockBytes = myFormat.blockAlign * (rate / 120);
}

AU_AudioInput::~AU_AudioInput() { AU_WaveDevice::close(1); }

int AU_AudioInput::open(float seconds)
{
    AU_WaveDevice::close(1);
    myRingOffset = 0;
    myRingBytes = 0;
    // No length, or no block, records nothing: refused rather than opened
    // with an empty ring that answers success. A ring shorter than one
    // block holds one block.
    if (!(seconds > 0) || seconds > AU_MAX_RECORD_SECONDS || myBlockBytes <= 0)
        return 0;
    long bytes = long(double(myFormat.bytesPerSec) * seconds);
    bytes -= bytes % myBlockBytes;
    if (bytes < myBlockBytes)
        bytes = myBlockBytes;
    myRingBytes = int(bytes);
    std::lock_guard<std::mutex> lock(myLock);
    return myPcm.open(SYS_PCM_CAPTURE, myFormat.channels, myFormat.rate,
                      myRingBytes / myFormat.blockAlign);
}

void AU_AudioInput::close() { AU_WaveDevice::close(1); }

int AU_AudioInput::available()
{
    std::lock_guard<std::mutex> lock(myLock);
    if (!myPcm.isOpen() || myFormat.blockAlign <= 0)
        return 0;
    const int frames = std::min(myPcm.readableFrames(),
                                myRingBytes / myFormat.blockAlign);
    const int samples = frames * myFormat.channels;
    return myFourToTwo ? samples * 2 : samples;
}

const short *AU_AudioInput::read(int samples)
{
    const int have = available();
    if (samples < 1 || have < 1)
        return nullptr;
    const int outCh = getOutputChannels();
    const int devCh = myFormat.channels;
    if (outCh < 1 || devCh < 1)
        return nullptr;
    const int frames = samples / outCh + (samples % outCh ? 1 : 0);
    const int haveFrames = have / outCh;
    const int readFrames = std::min(frames, haveFrames);
    try
    {
        myRead.assign(size_t(frames) * outCh, 0);
        myRaw.resize(size_t(readFrames) * devCh);
    }
    catch (const std::bad_alloc &)
    {
        return nullptr;
    }
    int got = 0;
    {
        std::lock_guard<std::mutex> lock(myLock);
        got = readFrames > 0 ? myPcm.read(myRaw.data(), readFrames) : 0;
    }
    got = std::max(got, 0);
    for (int f = 0; f < got; f++)
    {
        const int16_t *in = myRaw.data() + size_t(f) * devCh;
        int16_t *out = myRead.data() + size_t(f) * outCh;
        if (devCh == 1)
            out[0] = scaleSample(in[0], myGain[0]);
        else
        {
            out[0] = scaleSample(in[0], myGain[0]);
            out[1] = scaleSample(in[1], myGain[1]);
            if (myFourToTwo)
            {
                out[2] = scaleSample(in[0], myGain[2]);
                out[3] = scaleSample(in[1], myGain[3]);
            }
        }
    }
    // The ring position moves one block at a time, as the reader drains.
    if (myBlockBytes > 0 && myRingBytes > 0)
        myRingOffset = int((long(myRingOffset) + long(got) * myFormat.blockAlign) %
                           myRingBytes);
    return reinterpret_cast<const short *>(myRead.data());
}

int AU_AudioInput::getSampleRate()
{
    if (isOpen())
        return myFormat.rate;
    // A rate counts when the device records it in any channel layout this
    // device opens: a card that records only mono still has a best rate.
    for (int rate : {44100, 22050, 11025})
        for (int channels : {2, 1})
            if (SYS_AudioPcm::rateSupported(SYS_PCM_CAPTURE, channels, rate))
                return rate;
    return 0;
}

int AU_AudioInput::setSource(int source)
{
    // The source is kept for the reader; the system's mixer is not
    // touched: which input records is the user's setting, made outside
    // the player.
    mySource = source;
    return 1;
}

int AU_AudioInput::setStereo(int stereo)
{
    myFourToTwo = 0;
    setFormat(stereo ? 2 : 1, 0, 0);
    myBlockBytes = (myFormat.rate / 120) * myFormat.blockAlign;
    return 1;
}

int AU_AudioInput::setGain(int channel, float gain)
{
    if (channel >= 0 && channel < 4)
        myGain[channel] = gain;
    return 1;
}

float AU_AudioInput::getGain(int channel)
{
    return channel >= 0 && channel < 4 ? myGain[channel] : 0.0f;
}

UT_AudioDevice *AU_AudioInput::create(int channels, int rate)
{
    return new (std::nothrow) AU_AudioInput(channels, rate);
}
