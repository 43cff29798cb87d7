// A sound card for the tests that keeps time as a real one does: a plug-in
// of the sound library ("type kvpaced") whose buffer sounds at the stream's
// rate by the steady clock. What it sounds goes to the raw file named by
// its "heard" setting, as a listener would hear it: the frames in the order
// they sounded, with silence for every moment the buffer ran dry (an
// underrun stops the stream, as on a card, until the writer starts it
// again). Capture hands out silence at the stream's rate (a file device
// over it replaces that with its recording), and overruns when the reader
// falls a whole buffer behind. Its "channels" setting caps the channel
// count (8 when unset) and its "rate" setting allows that rate only (4000
// to 192000 Hz when unset), to stand for a card with few formats.
//
// Loaded by the sound library from the tests' configuration (see
// tests/support/KvFileSound.h); it is not part of the player.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

// The card wakes its waiting writer or reader this often.
constexpr long KV_PACED_TICK_NS = 2000000;

struct Paced {
    snd_pcm_ioplug_t io;
    int heardFd = -1;
    int timerFd = -1;
    // Frames written by the application and sounded (absolute counts since
    // the last prepare).
    uint64_t appl = 0;
    uint64_t hw = 0;
    uint64_t boundary = 0;
    snd_pcm_uframes_t availMin = 1;
    int running = 0;
    // The run's start: clock and position.
    int64_t runStartNs = 0;
    uint64_t runStartHw = 0;
    // The first start of the card and the frames written to the heard file
    // since then (silence included).
    int64_t firstStartNs = -1;
    uint64_t heardFrames = 0;
    std::vector<int16_t> ring;
    std::vector<int16_t> zeros;
};

int64_t kvNowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

Paced *kvSelf(snd_pcm_ioplug_t *io) { return static_cast<Paced *>(io->private_data); }

size_t kvFrameSamples(const Paced *p) { return p->io.channels ? p->io.channels : 1; }

void kvWriteHeard(Paced *p, const int16_t *data, uint64_t frames)
{
    p->heardFrames += frames;
    if (p->heardFd < 0 || p->io.stream != SND_PCM_STREAM_PLAYBACK)
        return;
    size_t bytes = size_t(frames) * kvFrameSamples(p) * sizeof(int16_t);
    const char *c = reinterpret_cast<const char *>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(p->heardFd, c, bytes);
        if (n <= 0)
            return;
        c += n;
        bytes -= size_t(n);
    }
}

// Silence up to the present, for the time no run was sounding.
void kvHearSilenceUntil(Paced *p, int64_t nowNs)
{
    if (p->firstStartNs < 0 || !p->io.rate)
        return;
    const uint64_t due = uint64_t((nowNs - p->firstStartNs) / 1000) * p->io.rate / 1000000;
    if (p->zeros.empty())
        p->zeros.assign(4096 * kvFrameSamples(p), 0);
    while (p->heardFrames < due) {
        const uint64_t n = std::min<uint64_t>(due - p->heardFrames, 4096);
        kvWriteHeard(p, p->zeros.data(), n);
    }
}

// Sounds the frames the clock has reached; 0, or -EPIPE when the buffer ran
// dry (playback) or overflowed (capture).
int kvAdvance(Paced *p)
{
    if (!p->running || !p->io.rate || !p->io.buffer_size)
        return 0;
    const uint64_t due = p->runStartHw +
                         uint64_t((kvNowNs() - p->runStartNs) / 1000) * p->io.rate / 1000000;
    if (due <= p->hw)
        return 0;
    uint64_t step = due - p->hw;
    const size_t bs = p->io.buffer_size;
    if (p->io.stream == SND_PCM_STREAM_PLAYBACK) {
        const uint64_t queued = p->appl - p->hw;
        const int dry = step > queued;
        if (dry)
            step = queued;
        while (step > 0) {
            const size_t at = size_t(p->hw % bs);
            const uint64_t n = std::min<uint64_t>(step, bs - at);
            kvWriteHeard(p, p->ring.data() + at * kvFrameSamples(p), n);
            p->hw += n;
            step -= n;
        }
        if (dry) {
            p->running = 0;
            return -EPIPE;
        }
        return 0;
    }
    p->hw += step;
    if (p->hw - p->appl > bs) {
        p->running = 0;
        return -EPIPE;
    }
    return 0;
}

int kvStart(snd_pcm_ioplug_t *io)
{
    Paced *p = kvSelf(io);
    const int64_t now = kvNowNs();
    if (p->firstStartNs < 0)
        p->firstStartNs = now;
    else
        kvHearSilenceUntil(p, now);
    p->runStartNs = now;
    p->runStartHw = p->hw;
    p->running = 1;
    return 0;
}

int kvStop(snd_pcm_ioplug_t *io)
{
    Paced *p = kvSelf(io);
    kvAdvance(p);
    p->running = 0;
    return 0;
}

snd_pcm_sframes_t kvPointer(snd_pcm_ioplug_t *io)
{
    Paced *p = kvSelf(io);
    if (kvAdvance(p) < 0)
        return -EPIPE;
    return snd_pcm_sframes_t(p->boundary ? p->hw % p->boundary : p->hw);
}

snd_pcm_sframes_t kvTransfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                             snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    Paced *p = kvSelf(io);
    const size_t ch = kvFrameSamples(p);
    const size_t bs = io->buffer_size;
    if (p->ring.size() < bs * ch)
        p->ring.assign(bs * ch, 0);
    // Interleaved areas: the first channel's area holds every channel.
    char *base = static_cast<char *>(areas[0].addr) + (areas[0].first + areas[0].step * offset) / 8;
    int16_t *buf = reinterpret_cast<int16_t *>(base);
    for (snd_pcm_uframes_t i = 0; i < size; i++) {
        const size_t at = size_t((p->appl + i) % bs) * ch;
        if (io->stream == SND_PCM_STREAM_PLAYBACK)
            memcpy(&p->ring[at], buf + i * ch, ch * sizeof(int16_t));
        else
            memset(buf + i * ch, 0, ch * sizeof(int16_t));
    }
    p->appl += size;
    return snd_pcm_sframes_t(size);
}

int kvPrepare(snd_pcm_ioplug_t *io)
{
    Paced *p = kvSelf(io);
    p->running = 0;
    p->appl = p->hw = 0;
    p->ring.assign(size_t(io->buffer_size) * kvFrameSamples(p), 0);
    return 0;
}

int kvSwParams(snd_pcm_ioplug_t *io, snd_pcm_sw_params_t *params)
{
    Paced *p = kvSelf(io);
    snd_pcm_uframes_t b = 0, a = 1;
    if (snd_pcm_sw_params_get_boundary(params, &b) == 0)
        p->boundary = b;
    if (snd_pcm_sw_params_get_avail_min(params, &a) == 0)
        p->availMin = a ? a : 1;
    return 0;
}

int kvPollRevents(snd_pcm_ioplug_t *io, struct pollfd *pfd, unsigned int nfds,
                  unsigned short *revents)
{
    Paced *p = kvSelf(io);
    uint64_t ticks;
    if (nfds > 0 && (pfd[0].revents & POLLIN))
        while (::read(p->timerFd, &ticks, sizeof(ticks)) > 0) {
        }
    *revents = 0;
    if (kvAdvance(p) < 0) {
        *revents = POLLERR;
        return 0;
    }
    const uint64_t bs = io->buffer_size;
    const uint64_t avail = io->stream == SND_PCM_STREAM_PLAYBACK ? bs - (p->appl - p->hw)
                                                                 : p->hw - p->appl;
    if (avail >= p->availMin || (io->state == SND_PCM_STATE_DRAINING && p->appl == p->hw))
        *revents = io->stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN;
    return 0;
}

int kvClose(snd_pcm_ioplug_t *io)
{
    Paced *p = kvSelf(io);
    if (p->heardFd >= 0)
        ::close(p->heardFd);
    if (p->timerFd >= 0)
        ::close(p->timerFd);
    delete p;
    return 0;
}

const snd_pcm_ioplug_callback_t kvCallbacks = [] {
    snd_pcm_ioplug_callback_t c;
    memset(&c, 0, sizeof(c));
    c.start = kvStart;
    c.stop = kvStop;
    c.pointer = kvPointer;
    c.transfer = kvTransfer;
    c.close = kvClose;
    c.prepare = kvPrepare;
    c.sw_params = kvSwParams;
    c.poll_revents = kvPollRevents;
    return c;
}();

// The formats the card offers: channels 1 to maxChannels, and the rate
// rate, or any from 4000 to 192000 Hz when rate is 0.
int kvSetConstraints(snd_pcm_ioplug_t *io, long maxChannels, long rate)
{
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int format[] = {SND_PCM_FORMAT_S16_LE};
    int err;
    if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, format)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1,
                                               unsigned(maxChannels))) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE,
                                               rate ? unsigned(rate) : 4000,
                                               rate ? unsigned(rate) : 192000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64,
                                               1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 256,
                                               4 << 20)) < 0)
        return err;
    return 0;
}

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(kvpaced)
{
    (void)root;
    std::string heard;
    long maxChannels = 8, rate = 0;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t *n = snd_config_iterator_entry(i);
        const char *id;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint"))
            continue;
        if (!strcmp(id, "heard")) {
            const char *v;
            if (snd_config_get_string(n, &v) < 0)
                return -EINVAL;
            heard = v;
            continue;
        }
        if (!strcmp(id, "channels")) {
            if (snd_config_get_integer(n, &maxChannels) < 0 || maxChannels < 1 ||
                maxChannels > 8)
                return -EINVAL;
            continue;
        }
        if (!strcmp(id, "rate")) {
            if (snd_config_get_integer(n, &rate) < 0 || rate < 4000 || rate > 192000)
                return -EINVAL;
            continue;
        }
        return -EINVAL;
    }
    Paced *p = new (std::nothrow) Paced;
    if (!p)
        return -ENOMEM;
    memset(&p->io, 0, sizeof(p->io));
    if (!heard.empty() && stream == SND_PCM_STREAM_PLAYBACK)
        p->heardFd = ::open(heard.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    p->timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (p->timerFd < 0) {
        if (p->heardFd >= 0)
            ::close(p->heardFd);
        delete p;
        return -errno;
    }
    struct itimerspec its;
    its.it_interval.tv_sec = 0;
    its.it_interval.tv_nsec = KV_PACED_TICK_NS;
    its.it_value = its.it_interval;
    timerfd_settime(p->timerFd, 0, &its, nullptr);
    p->io.version = SND_PCM_IOPLUG_VERSION;
    p->io.name = "kvpaced test card";
    p->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
    p->io.poll_fd = p->timerFd;
    p->io.poll_events = POLLIN;
    p->io.mmap_rw = 0;
    p->io.callback = &kvCallbacks;
    p->io.private_data = p;
    int err = snd_pcm_ioplug_create(&p->io, name, stream, mode);
    if (err < 0) {
        ::close(p->timerFd);
        if (p->heardFd >= 0)
            ::close(p->heardFd);
        delete p;
        return err;
    }
    if ((err = kvSetConstraints(&p->io, maxChannels, rate)) < 0) {
        snd_pcm_ioplug_delete(&p->io);
        return err;
    }
    *pcmp = p->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(kvpaced)

} // extern "C"
