#include "sys/SYS_AudioPcm.h"

#include "sys/SYS_Env.h"

#include <alsa/asoundlib.h>
#include <errno.h>
#include <string.h>

#include <cstring>
#include <time.h>

namespace
{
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

int64_t nowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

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

namespace {

// The mixer name of a device name.
std::string mixerName(const char *device)
{
    std::string d = device ? device : "";
    for (const char *prefix : {"hw:", "plughw:"}) {
        const size_t n = std::strlen(prefix);
        if (d.compare(0, n, prefix) == 0) {
            const size_t end = d.find_first_of(",", n);
            return "hw:" + d.substr(n, end == std::string::npos ? std::string::npos : end - n);
        }
    }
    return d;
}

// The mixer of the device in use, loaded; null without one.
snd_mixer_t *openMixer()
{
    snd_mixer_t *m = nullptr;
    if (snd_mixer_open(&m, 0) < 0)
        return nullptr;
    const std::string name = mixerName(SYS_AudioPcm::deviceName());
    if (snd_mixer_attach(m, name.c_str()) < 0 || snd_mixer_selem_register(m, nullptr, nullptr) < 0 ||
        snd_mixer_load(m) < 0) {
        snd_mixer_close(m);
        return nullptr;
    }
    return m;
}

} // namespace

int SYS_AudioPcm::captureSwitches(std::vector<std::string> &names)
{
    names.clear();
    snd_mixer_t *m = openMixer();
    if (!m)
        return 0;
    for (snd_mixer_elem_t *e = snd_mixer_first_elem(m); e; e = snd_mixer_elem_next(e))
        if (snd_mixer_selem_is_active(e) && snd_mixer_selem_has_capture_switch(e))
            names.push_back(snd_mixer_selem_get_name(e));
    snd_mixer_close(m);
    return 1;
}

int SYS_AudioPcm::setCaptureSwitch(const char *element, int on)
{
    if (!element)
        return 0;
    snd_mixer_t *m = openMixer();
    if (!m)
        return 0;
    snd_mixer_selem_id_t *id;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, element);
    snd_mixer_elem_t *e = snd_mixer_find_selem(m, id);
    const int ok = e && snd_mixer_selem_has_capture_switch(e) &&
                   snd_mixer_selem_set_capture_switch_all(e, on ? 1 : 0) == 0;
    snd_mixer_close(m);
    return ok ? 1 : 0;
}

SYS_AudioPcm::~SYS_AudioPcm() { close(); }

const char *SYS_AudioPcm::deviceName()
{
    const char *name = SYSgetEnv("KELVO_AUDIO_DEVICE");
    return name && *name ? name : "default";
}

int SYS_AudioPcm::rateSupported(int direction, int channels, int rate)
{
    if (channels < 1 || rate < 1)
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
    if (channels < 1 || channels > 32 || rate < 1 || bufferFrames < 0)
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
        snd_pcm_uframes_t want = snd_pcm_uframes_t(bufferFrames);
        snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &want);
    }
    if (err == 0)
        err = snd_pcm_hw_params(pcm, hw);
    snd_pcm_uframes_t have = 0;
    if (err == 0)
        err = snd_pcm_hw_params_get_buffer_size(hw, &have);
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
    myUnderruns = 0;
    myPosition = 0;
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

int SYS_AudioPcm::write(const int16_t *data, int frames)
{
    if (!myPcm || myDirection != SYS_PCM_PLAYBACK || frames < 0)
        return -1;
    int done = 0;
    while (done < frames)
    {
        snd_pcm_sframes_t n =
            snd_pcm_writei(pcmOf(myPcm), data + size_t(done) * myChannels,
                           snd_pcm_uframes_t(frames - done));
        if (n < 0)
        {
            if (n == -EAGAIN)
                continue;
            if (recover(int(n)) < 0)
                return -1;
            continue;
        }
        done += int(n);
    }
    myPosition += done;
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
        snd_pcm_state_t s = snd_pcm_state(pcm);
        if (s != SND_PCM_STATE_RUNNING || pendingFrames() <= 0)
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
