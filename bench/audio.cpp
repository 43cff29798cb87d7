// Sound output: a minute of 44.1 kHz stereo taken through the block
// renderer (gains, 16-bit conversion, four channels folded into two) onto
// a sound device that discards what it is given, beside sox doing the
// same gain and conversion of the same samples from and to raw files.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "clip/AU_SoundBuffer.h"
#include "sys/SYS_Env.h"

namespace {

constexpr int RATE = 44100;
constexpr int FRAMES = RATE * 60;
constexpr int BLOCK = 980; // 45 blocks a second

std::string scratch()
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/kvbench_audio.XXXXXX";
        const char *d = mkdtemp(tmpl);
        std::string s = d ? d : "/tmp";
        // A device that takes every block at once and keeps nothing.
        FILE *rc = fopen((s + "/.asoundrc").c_str(), "w");
        if (rc) {
            fputs("pcm.kvbench { type null }\n", rc);
            fclose(rc);
        }
        SYSsetEnv("HOME", s.c_str());
        SYSsetEnv("KELVO_AUDIO_DEVICE", "kvbench");
        return s;
    }();
    return dir;
}

std::vector<float> &channel(int c)
{
    static std::vector<float> ch[4];
    if (ch[c].empty()) {
        ch[c].resize(FRAMES);
        for (int i = 0; i < FRAMES; i++)
            ch[c][(size_t)i] = 0.9f * std::sin(0.01f * float(i) * float(c + 1));
    }
    return ch[c];
}

void renderMinute(benchmark::State &state, int channels)
{
    scratch();
    float *data[4] = {channel(0).data(), channel(1).data(), channel(2).data(),
                      channel(3).data()};
    AU_SoundBuffer buf;
    buf.setFromChannels(FRAMES, RATE, channels, data);
    if (!buf.openDevice(BLOCK * 12)) {
        state.SkipWithError("no sound device");
        return;
    }
    float levelL = 0, levelR = 0;
    for (auto _ : state) {
        for (int start = 0; start + BLOCK <= FRAMES; start += BLOCK) {
            int frames = BLOCK, at = start;
            buf.render(&frames, &at, 0, 0, 0.8f, 0.8f, &levelL, &levelR, 0);
        }
        benchmark::DoNotOptimize(levelL);
    }
    buf.closeDevice(1);
}

void BM_RenderStereoMinute(benchmark::State &state) { renderMinute(state, 2); }
void BM_RenderFourChannelMinute(benchmark::State &state) { renderMinute(state, 4); }

// sox: the same minute as raw 32-bit floats, gain 0.8, to raw 16-bit.
void BM_SoxStereoMinute(benchmark::State &state)
{
    const std::string dir = scratch();
    const std::string in = dir + "/in.f32", out = dir + "/out.s16";
    {
        std::vector<float> inter((size_t)FRAMES * 2);
        for (int i = 0; i < FRAMES; i++) {
            inter[(size_t)2 * i] = channel(0)[(size_t)i];
            inter[(size_t)2 * i + 1] = channel(1)[(size_t)i];
        }
        FILE *f = fopen(in.c_str(), "wb");
        if (!f) {
            state.SkipWithError("cannot write the input");
            return;
        }
        fwrite(inter.data(), sizeof(float), inter.size(), f);
        fclose(f);
    }
    const std::string cmd = "sox -t f32 -r 44100 -c 2 '" + in + "' -t s16 '" + out +
                            "' vol 0.8 2>/dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("sox failed");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_RenderStereoMinute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFourChannelMinute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoxStereoMinute)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
