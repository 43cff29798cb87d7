// One piece of audio held as interleaved float frames, with the output
// device it plays on. Rendering a block takes a run of frames forwards or
// backwards, applies the gains (optionally mixed down), follows the output
// level, converts to 16-bit (four channels folded into two), optionally
// trims the block to zero crossings and queues it on the device.
#pragma once

#include "clip/AU_WaveDevice.h"

#include <stdint.h>

#include <vector>

class CL_Clip;

// Sample rates a buffer loaded from channel arrays holds; others are clamped
// or resampled to these. A file keeps its own rate.
static constexpr int AU_MIN_RATE = 4000;
static constexpr int AU_MAX_RATE = 48000;
int AUclampRate(int rate);

// Audio to load, one array per channel (null where absent). The arrays
// point into a clip's own tracks or into owned, which the set keeps.
struct AU_ChannelSet
{
    int frames = 0;
    int rate = 0;
    int channels = 0;
    float *data[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<float> owned[4];

    void reset();
};

class AU_SoundBuffer
{
public:
    AU_SoundBuffer() = default;
    AU_SoundBuffer(const AU_SoundBuffer &) = delete;
    AU_SoundBuffer &operator=(const AU_SoundBuffer &) = delete;

    // Interleaves channel arrays (three channels are held as four, the
    // fourth repeating the third); the rate is clamped to 4000..48000.
    // Returns 0 when the memory cannot be had.
    int setFromChannels(int frames, int rate, int channels,
                        float *const channelData[4]);
    int setFromChannels(const AU_ChannelSet &set)
    {
        return setFromChannels(set.frames, set.rate, set.channels, set.data);
    }
    // Overwrites the samples in place when the layout (clamped rate,
    // channels, frames) is the one held; else 0 and nothing changes.
    int replaceSamples(int frames, int rate, int channels,
                       float *const channelData[4]);
    // Reads a ".aiff" or ".wav" file through the data door with the
    // caller's trust; 1 when one was read.
    int loadFile(const char *path, int synthContent = 0);
    // Keeps the memory when the size is unchanged; 0 when it cannot be had.
    int allocate(int frames, int channels);
    void clear();

    // Opens the device at the buffer's rate and channels with a ring of
    // frames (0: the buffer's own length).
    int openDevice(int frames);
    void closeDevice(int force) { myDevice.close(force); }
    int stop() { return myDevice.stop(); }
    void setLowWater(int frames) { myDevice.setLowWater(frames); }
    AU_WaveOutput &getDevice() { return myDevice; }

    // Queues frames frames from start (backwards from its last with
    // reverse). Frames is cut to the frames held and to a multiple of the
    // channel count; the trim may shorten it further. Levels may be null.
    void render(int *frames, int *start, int mix, int reverse, float gainL,
                float gainR, float *levelL, float *levelR, int trim);
    // render in two steps: the block is built from the samples (the only
    // step that reads them), then queued on the device (which may wait for
    // room), so that an owner can guard the samples without holding its
    // lock while the device is full. queueBlock returns the frames queued.
    void prepareBlock(int *frames, int *start, int mix, int reverse,
                      float gainL, float gainR, float *levelL, float *levelR,
                      int trim);
    int queueBlock();
    // Moves the levels towards the peaks of a float block of count
    // samples laid out as the buffer's channels.
    void trackLevels(float *levelL, float *levelR, const float *block,
                     int count) const;

    int getRate() const { return myRate; }
    int getFrames() const { return myFrames; }
    int getChannels() const { return myChannels; }
    const float *getSamples() const { return mySamples.data(); }
    // The last block as queued (16-bit, at most two channels per frame).
    const int16_t *getPcmBlock() const { return myPcm.data(); }

private:
    int myRate = 1;
    int myFrames = 0;
    int myChannels = 0;
    std::vector<float> mySamples;
    AU_WaveOutput myDevice;
    std::vector<float> myWork;
    std::vector<int16_t> myPcm;
    // The block prepareBlock built and queueBlock has not queued.
    int myBlockFirst = 0;
    int myBlockFrames = 0;
    int myBlockSamples = 0;
};

// Describes a whole clip (at most its first four tracks). Rates outside
// 4000..48000 are resampled to the nearer bound into set.owned. Returns
// whether one block of 1 / frequency seconds is shorter than the clip; 0
// too when the clip has no tracks (set.channels is 0 then).
int AUclipToChannels(const CL_Clip &clip, AU_ChannelSet &set,
                     float frequency);
// Describes clip indices first..last. Returns 1 when the arrays were
// resampled into set.owned, 0 when they point into the clip (or on an
// empty clip or range, set.channels being 0).
int AUclipRangeToChannels(const CL_Clip &clip, AU_ChannelSet &set, int first,
                          int last);
