// Base of the audio input device. The base does nothing; the program
// installs a real device as the current one.
#pragma once

class UT_AudioDevice {
public:
    UT_AudioDevice() {}
    virtual ~UT_AudioDevice();
    UT_AudioDevice(const UT_AudioDevice &) = delete;
    UT_AudioDevice &operator=(const UT_AudioDevice &) = delete;

    // Starts recording into a ring of that many seconds; 1 when recording.
    virtual int open(float seconds);
    virtual void close();
    // Samples ready to be read.
    virtual int available();
    // The next samples (of all channels, interleaved) recorded, the tail
    // zero when fewer were recorded; null when nothing is available. The
    // buffer is the device's and stays valid until the next read.
    virtual const short *read(int samples);
    virtual int getSampleRate();
    virtual int setSource(int source);
    virtual int getSource();
    virtual int setStereo(int stereo);
    virtual int getChannels();
    virtual int getOutputChannels();
    virtual int setGain(int channel, float gain);
    virtual float getGain(int channel);
    // A new device of the same kind recording channels at rate (the base
    // makes a base object).
    virtual UT_AudioDevice *create(int channels, int rate);
};

// Installs d, deleting the device installed before unless it is d.
void UTsetAudioDevice(UT_AudioDevice *d);
// The installed device, or null.
UT_AudioDevice *UTgetAudioDevice();
