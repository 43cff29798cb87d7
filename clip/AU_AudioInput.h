// The sound recorder: records from the sound device into a ring of
// 1/120 s blocks and hands the recorded samples to its reader on demand,
// with a gain per channel. Four channels record stereo and repeat left and
// right as channels 2 and 3 with their own gains.
#pragma once

#include "clip/AU_WaveDevice.h"
#include "input/UT_AudioDevice.h"

#include <stdint.h>

#include <vector>

class AU_AudioInput : public UT_AudioDevice, public AU_WaveDevice
{
public:
    // channels 0 and rate 0 keep the default format (the prototype that
    // only makes devices and reports the best rate).
    AU_AudioInput(int channels, int rate);
    ~AU_AudioInput() override;

    int open(float seconds) override;
    void close() override;
    int available() override;
    const short *read(int samples) override;
    // The open device's rate, else the best of 44100, 22050 and 11025 the
    // device records at (0: none).
    int getSampleRate() override;
    // Stores the source (0 Microphone, 1 Line) for the reader; the
    // system's mixer is left as the user set it. Always 1.
    int setSource(int source) override;
    int getSource() override { return mySource; }
    int setStereo(int stereo) override;
    int getChannels() override { return myFormat.channels; }
    int getOutputChannels() override
    {
        return myFourToTwo ? 4 : myFormat.channels;
    }
    int setGain(int channel, float gain) override;
    float getGain(int channel) override;
    UT_AudioDevice *create(int channels, int rate) override;

    int getBlockBytes() const { return myBlockBytes; }

private:
    int mySource = 0;
    int myBlockBytes = 0;
    float myGain[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<int16_t> myRead;
    std::vector<int16_t> myRaw;
};
