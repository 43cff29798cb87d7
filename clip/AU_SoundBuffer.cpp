#include "clip/AU_SoundBuffer.h"

#include "clip/CL_AudioFile.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "io/VFS_Open.h"
#include "math/UT_Floor.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Bytes of float samples a resampled channel set may take in all.
constexpr long long AU_RESAMPLE_BUDGET = 256LL << 20;

// Full scale for a float sample: clipped to -1..1, scaled and truncated.
inline int16_t toPcm(float s)
{
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    return int16_t(s * 32767.0f);
}

template <typename F> bool tryGrow(F &&grow)
{
    try
    {
        grow();
        return true;
    }
    catch (const std::bad_alloc &)
    {
        return false;
    }
    catch (const std::length_error &)
    {
        return false;
    }
}

// Resamples every channel of the set over clip indices a..b into
// set.owned at the whole part of frames frames; 0 when over the budget.
// The count is checked as it was computed, before it is made whole: a
// clip at a rate of a tiny fraction of a frame a second asks for more
// frames than an integer holds.
int resampleInto(const CL_Clip &clip, AU_ChannelSet &set, float a, float b,
                 double frames)
{
    if (!(frames >= 1) ||
        frames * double(set.channels) * 4.0 > double(AU_RESAMPLE_BUDGET))
        return 0;
    const long long newFrames = (long long)frames;
    for (int c = 0; c < set.channels; c++)
    {
        if (!tryGrow([&] { set.owned[c].assign(size_t(newFrames), 0.0f); }))
            return 0;
        clip.evaluate(*clip.getTrack(c), a, b, set.owned[c].data(),
                      int(newFrames));
        set.data[c] = set.owned[c].data();
    }
    set.frames = int(newFrames);
    return 1;
}
// The clip's rate as the conversions count with it: truncated to whole
// frames a second. A rate below one frame a second would truncate to 0 and
// divide by it; it is taken as it is.
double heldRate(float rate, long long truncated)
{
    return truncated >= 1 ? double(truncated) : double(rate);
}
} // namespace

int AUclampRate(int rate)
{
    return std::min(std::max(rate, AU_MIN_RATE), AU_MAX_RATE);
}

void AU_ChannelSet::reset()
{
    frames = rate = channels = 0;
    for (int c = 0; c < 4; c++)
    {
        data[c] = nullptr;
        owned[c].clear();
    }
}

int AU_SoundBuffer::allocate(int frames, int channels)
{
    if (frames < 0 || channels < 0)
        return 0;
    const size_t n = size_t(frames) * size_t(channels);
    if (n != mySamples.size() &&
        !tryGrow([&] {
            mySamples.resize(n);
            mySamples.shrink_to_fit();
        }))
    {
        clear();
        return 0;
    }
    myFrames = frames;
    myChannels = channels;
    return 1;
}

void AU_SoundBuffer::clear()
{
    mySamples.clear();
    mySamples.shrink_to_fit();
    myFrames = myChannels = 0;
}

int AU_SoundBuffer::setFromChannels(int frames, int rate, int channels,
                                    float *const channelData[4])
{
    rate = AUclampRate(rate);
    if (frames < 1 || channels < 1 || channels > 4)
    {
        myRate = rate;
        return frames < 1 ? 1 : 0;
    }
    const int held = channels == 3 ? 4 : channels;
    for (int c = 0; c < channels; c++)
        if (!channelData[c])
            return 0;
    if ((held != myChannels || frames != myFrames) && !allocate(frames, held))
        return 0;
    float *out = mySamples.data();
    for (int f = 0; f < frames; f++)
        for (int c = 0; c < held; c++)
            *out++ = channelData[c < channels ? c : channels - 1][f];
    myRate = rate;
    return 1;
}

int AU_SoundBuffer::replaceSamples(int frames, int rate, int channels,
                                   float *const channelData[4])
{
    const int held = channels == 3 ? 4 : channels;
    if (AUclampRate(rate) != myRate || held != myChannels ||
        frames != myFrames || mySamples.empty())
        return 0;
    return setFromChannels(frames, rate, channels, channelData);
}

int AU_SoundBuffer::loadFile(const char *path, int synthContent)
{
    clear();
    if (!path || !*path)
        return 0;
    const VFS_Access access =
        synthContent ? VFS_Access::synth() : VFS_Access::trusted();
    std::unique_ptr<CL_AudioFile> file =
        CLopenAudioFile(path, "r", nullptr, access);
    if (!file)
        return 0;
    const int fileChannels = CLgetAudioChannels(file.get());
    const int frames = CLgetAudioFrames(file.get());
    const int rate = CLgetAudioRate(file.get());
    // Three channels play as four (the third repeated), more than four as
    // their first four.
    const int channels = fileChannels == 3 || fileChannels > 4 ? 4
                                                               : fileChannels;
    if (frames < 1 || fileChannels < 1 || rate < 1 ||
        !allocate(frames, channels))
    {
        clear();
        return 0;
    }
    int got = 0;
    if (fileChannels == channels)
        got = CLreadAudioFrames(file.get(), 0, mySamples.data(), frames);
    else
    {
        std::vector<float> raw;
        if (!tryGrow([&] { raw.resize(size_t(frames) * fileChannels); }))
        {
            clear();
            return 0;
        }
        got = CLreadAudioFrames(file.get(), 0, raw.data(), frames);
        for (int f = 0; f < frames; f++)
            for (int c = 0; c < 4; c++)
            {
                const int from = fileChannels == 3 && c == 3 ? 2 : c;
                mySamples[size_t(f) * 4 + c] =
                    raw[size_t(f) * fileChannels + from];
            }
    }
    if (got < frames)
        std::fill(mySamples.begin() + size_t(std::max(got, 0)) * channels,
                  mySamples.end(), 0.0f);
    // The file's own rate: its samples are played as they are, and a rate
    // moved into 4000..48000 without resampling would change their pitch.
    myRate = rate;
    return 1;
}

int AU_SoundBuffer::openDevice(int frames)
{
    return myDevice.open(frames ? frames : myFrames, myChannels, myRate);
}

void AU_SoundBuffer::trackLevels(float *levelL, float *levelR,
                                 const float *block, int count) const
{
    float dummy = 0;
    if (!levelL)
        levelL = &dummy;
    if (!levelR)
        levelR = &dummy;
    if (count < 2)
    {
        *levelL = *levelR = block && count > 0 ? block[0] : 0.0f;
        return;
    }
    float pl = 0, pr = 0;
    if (myChannels == 1)
    {
        for (int i = 0; i < count; i++)
            pl = std::max(pl, std::fabs(block[i]));
        pr = pl;
    }
    else
    {
        for (int i = 0; i + 1 < count; i += 2)
        {
            pl = std::max(pl, std::fabs(block[i]));
            pr = std::max(pr, std::fabs(block[i + 1]));
        }
    }
    // A fall at most reaches the peak: at low rates the step would
    // overshoot it.
    const float k = std::min(1.0f, 24000.0f / float(std::max(myRate, 1)));
    *levelL = pl > *levelL ? pl : *levelL + (pl - *levelL) * k;
    *levelR = pr > *levelR ? pr : *levelR + (pr - *levelR) * k;
}

void AU_SoundBuffer::prepareBlock(int *framesIO, int *startIO, int mix,
                                  int reverse, float gainL, float gainR,
                                  float *levelL, float *levelR, int trim)
{
    myBlockFrames = 0;
    const int ch = myChannels;
    if (ch < 1 || myFrames < 1)
    {
        *framesIO = 0;
        return;
    }
    // The start and the count are whole frames, each of every channel, so
    // a block is played as asked within the buffer. Cutting them down to
    // multiples of the channel count would drop a frame from every odd
    // stereo block and move the next one back (blocks are a 45th of a
    // second: 177 frames at 8000 a second, 245 at 11025), a click each block.
    const int start = std::min(std::max(*startIO, 0), myFrames);
    int frames = std::min(std::max(*framesIO, 0), myFrames - start);
    *startIO = start;
    *framesIO = frames;
    const size_t need = size_t(frames) * ch;
    if (need == 0)
        return;
    if (need > myWork.size() &&
        !tryGrow([&] {
            myWork.resize(need);
            myPcm.resize(need);
        }))
    {
        *framesIO = 0;
        return;
    }
    const float *src = mySamples.data();
    float *out = myWork.data();
    for (int i = 0; i < frames; i++)
    {
        const int f = reverse ? start + frames - 1 - i : start + i;
        const float *s = src + size_t(f) * ch;
        float *o = out + size_t(i) * ch;
        if (ch == 1)
            o[0] = s[0] * (gainL + gainR) / 2;
        else if (ch == 2)
        {
            if (mix)
            {
                const float m = (s[0] + s[1]) / 2;
                o[0] = m * gainL;
                o[1] = m * gainR;
            }
            else
            {
                o[0] = s[0] * gainL;
                o[1] = s[1] * gainR;
            }
        }
        else
        {
            if (mix)
            {
                const float m = (s[0] + s[1] + s[2] + s[3]) / 4;
                o[0] = m * gainL;
                o[1] = m * gainR;
                o[2] = m * gainL;
                o[3] = m * gainR;
            }
            else
            {
                o[0] = s[0] * gainL;
                o[1] = s[1] * gainR;
                o[2] = s[2] * gainL;
                o[3] = s[3] * gainR;
            }
        }
    }
    if (levelL || levelR)
        trackLevels(levelL, levelR, out, int(need));

    int16_t *pcm = myPcm.data();
    int stride = ch;
    if (ch == 4)
    {
        stride = 2;
        for (int i = 0; i < frames; i++)
        {
            pcm[2 * i] = toPcm(out[4 * i] + out[4 * i + 2]);
            pcm[2 * i + 1] = toPcm(out[4 * i + 1] + out[4 * i + 3]);
        }
    }
    else
        for (size_t i = 0; i < need; i++)
            pcm[i] = toPcm(out[i]);

    myDevice.setRate(myRate);

    int first = 0;
    if (trim)
    {
        const int n = frames / 10;
        for (int k = 0; k < n && k + 1 < frames; k++)
            if (pcm[k * stride] > 0 && pcm[(k + 1) * stride] <= 0)
            {
                first = k;
                frames -= k;
                break;
            }
        const int last = first + frames - 1;
        for (int j = 0; j < n && last - j - 1 >= first; j++)
            if (pcm[(last - j) * stride] <= 0 &&
                pcm[(last - j - 1) * stride] > 0)
            {
                frames = std::max(frames - (2 + j), 0);
                break;
            }
        *framesIO = frames;
    }
    myBlockFirst = first;
    myBlockFrames = std::max(frames, 0);
    myBlockSamples = myBlockFrames * ch;
}

int AU_SoundBuffer::queueBlock()
{
    const int frames = myBlockFrames;
    const int stride = myChannels == 4 ? 2 : myChannels;
    myBlockFrames = 0;
    if (frames <= 0 || myPcm.empty())
        return 0;
    return myDevice.write(0, myPcm.data() + size_t(myBlockFirst) * size_t(stride),
                          myBlockSamples);
}

void AU_SoundBuffer::render(int *frames, int *start, int mix, int reverse, float gainL,
                            float gainR, float *levelL, float *levelR, int trim)
{
    prepareBlock(frames, start, mix, reverse, gainL, gainR, levelL, levelR, trim);
    queueBlock();
}

int AUclipToChannels(const CL_Clip &clip, AU_ChannelSet &set, float frequency)
{
    set.reset();
    const int tracks = std::min(clip.getNumTracks(), 4);
    const float rate = clip.getRate();
    const int length = clip.getTrackLength();
    if (tracks < 1 || length < 1 || !(rate > 0) || !std::isfinite(rate))
        return 0;
    set.channels = tracks;
    set.frames = length;
    const long long irate = (long long)(std::min(rate, 1e9f));
    if (irate >= AU_MIN_RATE && irate <= AU_MAX_RATE)
    {
        set.rate = int(irate);
        for (int c = 0; c < tracks; c++)
            set.data[c] = const_cast<float *>(clip.getTrack(c)->getData());
    }
    else
    {
        const int b = irate < AU_MIN_RATE ? AU_MIN_RATE : AU_MAX_RATE;
        set.rate = b;
        const double frames = double(b) * double(length) / heldRate(rate, irate);
        const float a = clip.getStart();
        if (!resampleInto(clip, set, a, a + float(length - 1), frames))
        {
            set.reset();
            return 0;
        }
    }
    const float block = frequency > 0 ? 1.0f / frequency : 0.0f;
    return block < float(set.frames) / float(set.rate) ? 1 : 0;
}

int AUclipRangeToChannels(const CL_Clip &clip, AU_ChannelSet &set, int first,
                          int last)
{
    set.reset();
    const int tracks = std::min(clip.getNumTracks(), 4);
    const float rate = clip.getRate();
    // The range is kept inside the clip's samples; a far start saturates
    // (one that is no number gives 0) and the end is summed wide.
    const int start = UTtruncInt(std::floor(clip.getStart()));
    const int length = clip.getTrackLength();
    if (length < 1)
        return 0;
    first = std::max(first, start);
    last = int(std::min<long long>(last, (long long)start + length - 1));
    if (tracks < 1 || last < first || !(rate > 0) || !std::isfinite(rate))
        return 0;
    set.channels = tracks;
    set.frames = last - first + 1;
    const long long irate = (long long)(std::min(rate, 1e9f));
    if (irate >= AU_MIN_RATE && irate <= AU_MAX_RATE)
    {
        set.rate = int(irate);
        for (int c = 0; c < tracks; c++)
            set.data[c] =
                const_cast<float *>(clip.getTrack(c)->getData()) +
                (first - start);
        return 0;
    }
    const int b = irate < AU_MIN_RATE ? AU_MIN_RATE : AU_MAX_RATE;
    set.rate = b;
    const double frames = double(b) * double(set.frames) / heldRate(rate, irate) + 0.5;
    if (!resampleInto(clip, set, float(first), float(last), frames))
    {
        set.reset();
        return 0;
    }
    return 1;
}
