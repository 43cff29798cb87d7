/*
 * Gives each audio input operation a do-nothing answer, zero or null, and owns the one
 * process-wide device pointer, which is null until a device is installed.
 */
#include "input/UT_AudioDevice.h"

#include <new>

namespace {
UT_AudioDevice *theDevice = nullptr;
}

UT_AudioDevice::~UT_AudioDevice() = default;

int UT_AudioDevice::open(float) { return 0; }
void UT_AudioDevice::close() {}
int UT_AudioDevice::available() { return 0; }
const short *UT_AudioDevice::read(int) { return nullptr; }
int UT_AudioDevice::getSampleRate() { return 0; }
int UT_AudioDevice::setSource(int) { return 0; }
int UT_AudioDevice::getSource() { return 0; }
int UT_AudioDevice::setStereo(int) { return 0; }
int UT_AudioDevice::getChannels() { return 0; }
int UT_AudioDevice::getOutputChannels() { return 0; }
int UT_AudioDevice::setGain(int, float) { return 0; }
float UT_AudioDevice::getGain(int) { return 0.0f; }

UT_AudioDevice *
UT_AudioDevice::create(int, int)
{
    // Yields null when memory runs out; the caller owns the result.
    return new (std::nothrow) UT_AudioDevice;
}

void
UTsetAudioDevice(UT_AudioDevice *d)
{
    // Passing null deletes the installed device and leaves none.
    if (theDevice && theDevice != d)
        delete theDevice;
    theDevice = d;
}

UT_AudioDevice *
UTgetAudioDevice()
{
    return theDevice;
}
