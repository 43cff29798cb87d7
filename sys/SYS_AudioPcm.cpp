#include "sys/SYS_AudioPcm.h"

#include "sys/SYS_Env.h"
#include "sys/SYS_SharedLibrary.h"

#include <alsa/asoundlib.h>
#include <errno.h>
#include <string.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <time.h>

namespace
{
// The sound library is opened when a device is first opened rather than
// when the program starts, so that a run that plays no sound does not
// load it before its first frame.
#define SYS_ALSA_FUNCTIONS(X) \
    X(snd_pcm_avail) \
    X(snd_pcm_close) \
    X(snd_pcm_delay) \
    X(snd_pcm_drain) \
    X(snd_pcm_drop) \
    X(snd_pcm_hw_params) \
    X(snd_pcm_hw_params_any) \
    X(snd_pcm_hw_params_get_buffer_size) \
    X(snd_pcm_hw_params_get_period_size) \
    X(snd_pcm_hw_params_set_access) \
    X(snd_pcm_hw_params_set_buffer_size_near) \
    X(snd_pcm_hw_params_set_channels) \
    X(snd_pcm_hw_params_set_format) \
    X(snd_pcm_hw_params_set_period_size_near) \
    X(snd_pcm_hw_params_set_rate) \
    X(snd_pcm_hw_params_sizeof) \
    X(snd_pcm_hw_params_test_rate) \
    X(snd_pcm_open) \
    X(snd_pcm_prepare) \
    X(snd_pcm_readi) \
    X(snd_pcm_recover) \
    X(snd_pcm_start) \
    X(snd_pcm_state) \
    X(snd_pcm_sw_params) \
    X(snd_pcm_sw_params_current) \
    X(snd_pcm_sw_params_set_avail_min) \
    X(snd_pcm_sw_params_set_start_threshold) \
    X(snd_pcm_sw_params_sizeof) \
    X(snd_pcm_writei)

struct AlsaTable
{
#define SYS_ALSA_ENTRY(name) decltype(&::name) name = nullptr;
    SYS_ALSA_FUNCTIONS(SYS_ALSA_ENTRY)
#undef SYS_ALSA_ENTRY
};

// The table, or null when the library or one of its functions is missing
// (the reason is written once, when a device is first asked for).
const AlsaTable *alsaTable()
{
    static SYS_LibraryTable<AlsaTable> table;
    return table.get("libasound.so.2", "No sound device can open",
                     [](AlsaTable &t, std::vector<SYS_LibrarySymbol> &symbols) {
#define SYS_ALSA_SYMBOL(name)                                                  \
    symbols.push_back({#name, reinterpret_cast<void **>(&t.name)});
                         SYS_ALSA_FUNCTIONS(SYS_ALSA_SYMBOL)
#undef SYS_ALSA_SYMBOL
                     });
}

// Below, each sound library function names the entry of the table: the
// roads in (opening a device, asking for a rate) first ask alsaTable(),
// and the others need a device open.
#define SYS_ALSA_CALL(name) (alsaTable()->name)
#define snd_pcm_avail SYS_ALSA_CALL(snd_pcm_avail)
#define snd_pcm_close SYS_ALSA_CALL(snd_pcm_close)
#define snd_pcm_delay SYS_ALSA_CALL(snd_pcm_delay)
#define snd_pcm_drain SYS_ALSA_CALL(snd_pcm_drain)
#define snd_pcm_drop SYS_ALSA_CALL(snd_pcm_drop)
#define snd_pcm_hw_params SYS_ALSA_CALL(snd_pcm_hw_params)
#define snd_pcm_hw_params_any SYS_ALSA_CALL(snd_pcm_hw_params_any)
#define snd_pcm_hw_params_get_buffer_size SYS_ALSA_CALL(snd_pcm_hw_params_get_buffer_size)
#define snd_pcm_hw_params_get_period_size SYS_ALSA_CALL(snd_pcm_hw_params_get_period_size)
#define snd_pcm_hw_params_set_access SYS_ALSA_CALL(snd_pcm_hw_params_set_access)
#define snd_pcm_hw_params_set_buffer_size_near SYS_ALSA_CALL(snd_pcm_hw_params_set_buffer_size_near)
#define snd_pcm_hw_params_set_channels SYS_ALSA_CALL(snd_pcm_hw_params_set_channels)
#define snd_pcm_hw_params_set_format SYS_ALSA_CALL(snd_pcm_hw_params_set_format)
#define snd_pcm_hw_params_set_period_size_near SYS_ALSA_CALL(snd_pcm_hw_params_set_period_size_near)
#define snd_pcm_hw_params_set_rate SYS_ALSA_CALL(snd_pcm_hw_params_set_rate)
#define snd_pcm_hw_params_sizeof SYS_ALSA_CALL(snd_pcm_hw_params_sizeof)
#define snd_pcm_hw_params_test_rate SYS_ALSA_CALL(snd_pcm_hw_params_test_rate)
#define snd_pcm_open SYS_ALSA_CALL(snd_pcm_open)
#define snd_pcm_prepare SYS_ALSA_CALL(snd_pcm_prepare)
#define snd_pcm_readi SYS_ALSA_CALL(snd_pcm_readi)
#define snd_pcm_recover SYS_ALSA_CALL(snd_pcm_recover)
#define snd_pcm_start SYS_ALSA_CALL(snd_pcm_start)
#define snd_pcm_state SYS_ALSA_CALL(snd_pcm_state)
#define snd_pcm_sw_params SYS_ALSA_CALL(snd_pcm_sw_params)
#define snd_pcm_sw_params_current SYS_ALSA_CALL(snd_pcm_sw_params_current)
#define snd_pcm_sw_params_set_avail_min SYS_ALSA_CALL(snd_pcm_sw_params_set_avail_min)
#define snd_pcm_sw_params_set_start_threshold SYS_ALSA_CALL(snd_pcm_sw_params_set_start_threshold)
#define snd_pcm_sw_params_sizeof SYS_ALSA_CALL(snd_pcm_sw_params_sizeof)
#define snd_pcm_writei SYS_ALSA_CALL(snd_pcm_writei)

snd_pcm_t *pcmOf(void *p) { return static_cast<snd_pcm_t *>(p); }

snd_pcm_stream_t streamOf(int direction)
{
    return direction == SYS_PCM_CAPTURE ? SND_PCM_STREAM_CAPTURE
                                        : SND_PCM_STREAM_PLAYBACK;
}

void sleepMs(int ms)
{
    struct timespec ts = {ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

int64_t nowUs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t nowMs() { return nowUs() / 1000; }

// Periods a playback buffer is cut into: the device wakes the writer a
// quarter of the buffer at a time, so room comes back in steady steps.
constexpr int SYS_PCM_PERIODS = 4;

// Sets the access, format, channels and rate of an open device; 0 on
// success or a negative error.
int setFormat(snd_pcm_t *pcm, snd_pcm_hw_params_t *hw, int channels)
{
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err < 0)
        return err;
    if ((err = snd_pcm_hw_params_set_access(pcm, hw,
                                            SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return err;
    if ((err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE)) <
        0)
        return err;
    return snd_pcm_hw_params_set_channels(pcm, hw, unsigned(channels));
}
} // namespace

SYS_AudioPcm::~SYS_AudioPcm() { close(); }

const char *SYS_AudioPcm::deviceName()
{
    const char *name = SYSgetEnv("KELVO_AUDIO_DEVICE");
    return name && *name ? name : "default";
}

int SYS_AudioPcm::rateSupported(int direction, int channels, int rate)
{
    if (channels < 1 || rate < 1 || !alsaTable())
        return 0;
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, deviceName(), streamOf(direction),
                     SND_PCM_NONBLOCK) < 0)
        return 0;
    snd_pcm_hw_params_t *hw;
    snd_pcm_hw_params_alloca(&hw);
    int ok = setFormat(pcm, hw, channels) == 0 &&
             snd_pcm_hw_params_test_rate(pcm, hw, unsigned(rate), 0) == 0;
    snd_pcm_close(pcm);
    return ok ? 1 : 0;
}

int SYS_AudioPcm::open(int direction, int channels, int rate,
                       int bufferFrames)
{
    close();
    if (channels < 1 || channels > 32 || rate < 1 || bufferFrames < 0 ||
        !alsaTable())
        return 0;
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, deviceName(), streamOf(direction), 0) < 0)
        return 0;
    snd_pcm_hw_params_t *hw;
    snd_pcm_hw_params_alloca(&hw);
    unsigned r = unsigned(rate);
    int err = setFormat(pcm, hw, channels);
    if (err == 0)
        err = snd_pcm_hw_params_set_rate(pcm, hw, r, 0);
    if (err == 0 && bufferFrames > 0)
    {
        // The buffer asked for, cut into a few periods: a device left to
        // choose may take one period as long as the whole buffer, and then
        // gives room back only when all of it has sounded.
        snd_pcm_uframes_t want = snd_pcm_uframes_t(bufferFrames);
        snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &want);
        snd_pcm_uframes_t period =
            want / SYS_PCM_PERIODS > 0 ? want / SYS_PCM_PERIODS : 1;
        int dir = 0;
        snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
    }
    if (err == 0)
        err = snd_pcm_hw_params(pcm, hw);
    snd_pcm_uframes_t have = 0, period = 0;
    if (err == 0)
        err = snd_pcm_hw_params_get_buffer_size(hw, &have);
    if (err == 0)
    {
        int dir = 0;
        if (snd_pcm_hw_params_get_period_size(hw, &period, &dir) < 0)
            period = have;
    }
    if (err == 0)
    {
        // Writers are woken a period at a time; playback starts with the
        // first frames written, capture at once.
        snd_pcm_sw_params_t *sw;
        snd_pcm_sw_params_alloca(&sw);
        if (snd_pcm_sw_params_current(pcm, sw) == 0)
        {
            snd_pcm_sw_params_set_avail_min(pcm, sw, period > 0 ? period : 1);
            snd_pcm_sw_params_set_start_threshold(pcm, sw, 1);
            snd_pcm_sw_params(pcm, sw);
        }
    }
    if (err < 0)
    {
        snd_pcm_close(pcm);
        return 0;
    }
    myPcm = pcm;
    myDirection = direction == SYS_PCM_CAPTURE ? SYS_PCM_CAPTURE
                                               : SYS_PCM_PLAYBACK;
    myChannels = channels;
    myRate = rate;
    myBufferFrames = int(have);
    myPeriodFrames = int(period);
    myUnderruns = 0;
    myPosition = 0;
    myUnpaced = 0;
    restartClock();
    if (myDirection == SYS_PCM_CAPTURE)
        snd_pcm_start(pcm);
    return 1;
}

int SYS_AudioPcm::recover(int err)
{
    if (err == -EPIPE)
        ++myUnderruns;
    return snd_pcm_recover(pcmOf(myPcm), err, 1);
}

void SYS_AudioPcm::restartClock()
{
    myClockFrames = 0;
    myClockStartUs = nowUs();
}

int SYS_AudioPcm::clockPendingFrames()
{
    if (!myUnpaced || myRate <= 0)
        return 0;
    const int64_t sounded = (nowUs() - myClockStartUs) * myRate / 1000000;
    int64_t pending = myClockFrames - sounded;
    if (pending <= 0)
    {
        // Everything written has sounded: the clock starts again with the
        // next write, as a device that ran dry starts again.
        restartClock();
        return 0;
    }
    return pending > myBufferFrames ? myBufferFrames : int(pending);
}

int SYS_AudioPcm::writeSome(const int16_t *data, int frames)
{
    if (!myPcm || myDirection != SYS_PCM_PLAYBACK || frames < 0 ||
        (frames > 0 && !data))
        return -1;
    int room = availableFrames(SYS_PCM_PLAYBACK);
    if (myUnpaced)
        room = std::min(room, myBufferFrames - clockPendingFrames());
    const int want = std::min(room, frames);
    if (want <= 0)
        return 0;
    snd_pcm_t *pcm = pcmOf(myPcm);
    snd_pcm_sframes_t n = snd_pcm_writei(pcm, data, snd_pcm_uframes_t(want));
    if (n == -EAGAIN)
        return 0;
    if (n < 0)
        return recover(int(n)) < 0 ? -1 : 0;
    // A device that reports nothing queued right after taking frames does
    // not keep time: the clock paces it from now on.
    if (!myUnpaced && n > 0)
    {
        snd_pcm_sframes_t delay = 0;
        const int queued = snd_pcm_delay(pcm, &delay) == 0 ? int(delay) : -1;
        if (queued == 0 && availableFrames(SYS_PCM_PLAYBACK) >= myBufferFrames)
        {
            myUnpaced = 1;
            restartClock();
        }
    }
    if (myUnpaced)
    {
        clockPendingFrames();
        myClockFrames += n;
    }
    myPosition += n;
    return int(n);
}

int SYS_AudioPcm::msUntilWritable(int frames)
{
    if (!myPcm || myDirection != SYS_PCM_PLAYBACK || myRate <= 0)
        return 0;
    frames = std::min(std::max(frames, 1), std::max(myBufferFrames, 1));
    int room = availableFrames(SYS_PCM_PLAYBACK);
    if (myUnpaced)
        room = std::min(room, myBufferFrames - clockPendingFrames());
    if (room >= frames)
        return 0;
    // Room comes back as the queued frames sound.
    const int64_t ms = (int64_t(frames - room) * 1000 + myRate - 1) / myRate;
    return int(std::max<int64_t>(ms, 1));
}

int SYS_AudioPcm::write(const int16_t *data, int frames)
{
    if (!myPcm || myDirection != SYS_PCM_PLAYBACK || frames < 0)
        return -1;
    int done = 0;
    int idle = 0;
    while (done < frames)
    {
        const int n = writeSome(data + size_t(done) * myChannels, frames - done);
        if (n < 0)
            return -1;
        done += n;
        if (done >= frames)
            break;
        if (n > 0)
            idle = 0;
        else if (++idle > 2000)
            // No room for a long while (a device that stopped taking
            // samples): what was taken is reported.
            break;
        // Waits for a period's worth of room (or what is left), a few
        // milliseconds at a time.
        const int need = std::min(frames - done, std::max(myPeriodFrames, 1));
        sleepMs(std::min(std::max(msUntilWritable(need), 1), 5));
    }
    return done;
}

int SYS_AudioPcm::writableFrames() { return availableFrames(SYS_PCM_PLAYBACK); }

int SYS_AudioPcm::read(int16_t *data, int frames)
{
    if (!myPcm || myDirection != SYS_PCM_CAPTURE || frames < 0)
        return -1;
    int done = 0;
    while (done < frames)
    {
        snd_pcm_sframes_t n =
            snd_pcm_readi(pcmOf(myPcm), data + size_t(done) * myChannels,
                          snd_pcm_uframes_t(frames - done));
        if (n < 0)
        {
            if (n == -EAGAIN)
                continue;
            if (recover(int(n)) < 0)
                return -1;
            snd_pcm_start(pcmOf(myPcm));
            continue;
        }
        if (n == 0)
            break;
        done += int(n);
    }
    myPosition += done;
    return done;
}

int SYS_AudioPcm::readableFrames() { return availableFrames(SYS_PCM_CAPTURE); }

int SYS_AudioPcm::availableFrames(int direction)
{
    if (!myPcm || myDirection != direction)
        return 0;
    snd_pcm_sframes_t n = snd_pcm_avail(pcmOf(myPcm));
    if (n < 0)
    {
        if (recover(int(n)) < 0)
            return 0;
        // A capture stream stopped by an overrun starts again.
        if (direction == SYS_PCM_CAPTURE)
            snd_pcm_start(pcmOf(myPcm));
        n = snd_pcm_avail(pcmOf(myPcm));
    }
    return n < 0 ? 0 : int(n);
}

int SYS_AudioPcm::pendingFrames()
{
    if (!myPcm || myDirection != SYS_PCM_PLAYBACK)
        return 0;
    if (myUnpaced)
        return clockPendingFrames();
    if (snd_pcm_state(pcmOf(myPcm)) != SND_PCM_STATE_RUNNING)
    {
        // Prepared but not started: what was written is still queued.
        snd_pcm_sframes_t avail = snd_pcm_avail(pcmOf(myPcm));
        if (snd_pcm_state(pcmOf(myPcm)) != SND_PCM_STATE_PREPARED ||
            avail < 0)
            return 0;
        return avail >= myBufferFrames ? 0 : myBufferFrames - int(avail);
    }
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcmOf(myPcm), &delay) < 0 || delay < 0)
        return 0;
    return int(delay);
}

int SYS_AudioPcm::drain(int timeoutMs)
{
    if (!myPcm || myDirection != SYS_PCM_PLAYBACK)
        return 1;
    snd_pcm_t *pcm = pcmOf(myPcm);
    // A written but unstarted stream is started so that it sounds out.
    if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED && pendingFrames() > 0)
        snd_pcm_start(pcm);
    int64_t end = nowMs() + (timeoutMs < 0 ? 0 : timeoutMs);
    for (;;)
    {
        // A device paced by the clock sounds out by the clock, whatever
        // state it reports.
        snd_pcm_state_t s = snd_pcm_state(pcm);
        if ((s != SND_PCM_STATE_RUNNING && !myUnpaced) || pendingFrames() <= 0)
        {
            // Nothing is left to wait for: draining returns at once and
            // lets file-backed devices flush what they hold.
            snd_pcm_drain(pcm);
            snd_pcm_prepare(pcm);
            return 1;
        }
        if (nowMs() >= end)
            break;
        sleepMs(1);
    }
    drop();
    return 0;
}

void SYS_AudioPcm::drop()
{
    if (!myPcm)
        return;
    snd_pcm_drop(pcmOf(myPcm));
    snd_pcm_prepare(pcmOf(myPcm));
    restartClock();
    if (myDirection == SYS_PCM_CAPTURE)
        snd_pcm_start(pcmOf(myPcm));
}

void SYS_AudioPcm::close()
{
    if (!myPcm)
        return;
    snd_pcm_close(pcmOf(myPcm));
    myPcm = nullptr;
    myChannels = 0;
    myRate = 0;
    myBufferFrames = 0;
}
