// Sound output in real time: a minute of 44.1 kHz stereo streamed by the
// audio server into an ALSA "type file" PCM whose file is a pipe read at
// the sound card's pace (bench/paced_sink.py), while this thread runs the
// animation's 16 ms frames (time and play state to the server). Reported:
// late reads at the sink (underruns) and the audio queued ahead of it, in
// stream blocks (latency). The anchor of the same minute's gain and
// conversion work is sox in bench_audio. The sink measures the first 59 s:
// the audio queued ahead of it means the stream's last blocks are written
// after the minute's clock has run out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "clip/AU_Output.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "sys/SYS_Env.h"

#ifndef KV_SOURCE_DIR
#define KV_SOURCE_DIR "."
#endif

namespace {

constexpr int RATE = 44100;
constexpr int SECONDS = 60;
constexpr int FREQUENCY = 45;
constexpr int BLOCK_BYTES = RATE / FREQUENCY * 4;

void BM_PacedServerMinute(benchmark::State &state)
{
    char tmpl[] = "/tmp/kvbench_paced.XXXXXX";
    const char *d = mkdtemp(tmpl);
    if (!d) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string dir = d, fifo = dir + "/sink.raw";
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        state.SkipWithError("no fifo");
        return;
    }
    if (FILE *rc = fopen((dir + "/.asoundrc").c_str(), "w")) {
        fprintf(rc,
                "pcm.kvpaced {\n type file\n slave.pcm \"null\"\n file \"%s\"\n"
                " format \"raw\"\n}\n",
                fifo.c_str());
        fclose(rc);
    }
    // A sink that has gone makes a write fail, not end the program.
    signal(SIGPIPE, SIG_IGN);
    SYSsetEnv("HOME", dir.c_str());
    SYSsetEnv("KELVO_AUDIO_DEVICE", "kvpaced");

    CL_Clip clip(RATE * SECONDS);
    clip.setRate(float(RATE));
    clip.setTrackLength(RATE * SECONDS);
    const char *names[2] = {"chan1", "chan2"};
    for (int c = 0; c < 2; ++c) {
        float *data = clip.addTrack(names[c])->getData();
        for (int i = 0; i < RATE * SECONDS; ++i)
            data[i] = 0.5f * std::sin(0.0627f * float(i) * float(c + 1));
    }

    for (auto _ : state) {
        const std::string cmd = std::string("/usr/bin/python3 ") + KV_SOURCE_DIR +
                                "/bench/paced_sink.py '" + fifo + "' " +
                                std::to_string(SECONDS - 1) + " " +
                                std::to_string(BLOCK_BYTES);
        FILE *sink = popen(cmd.c_str(), "r");
        if (!sink) {
            state.SkipWithError("no sink");
            break;
        }
        AU_Output out;
        out.setFrequency(FREQUENCY);
        out.setTime(0.0f);
        out.setPlayState(1);
        if (!out.openStream(&clip)) {
            pclose(sink);
            state.SkipWithError("the stream did not open");
            break;
        }
        // The animation: a 16 ms frame at a time, the time from the clock.
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const double t = std::chrono::duration<double>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
            if (t > SECONDS + 0.5)
                break;
            out.setTime(float(t));
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        char line[256] = {0};
        if (!fgets(line, sizeof(line), sink))
            line[0] = 0;
        out.setPlayState(0);
        out.closeStream();
        pclose(sink);
        int underruns = -1, bytes = 0;
        float latency = 0, mean = 0;
        if (sscanf(line, "underruns %d latency_blocks %f mean_blocks %f bytes %d",
                   &underruns, &latency, &mean, &bytes) != 4) {
            state.SkipWithError("the sink reported nothing");
            break;
        }
        state.counters["underruns"] = underruns;
        state.counters["latency_blocks"] = latency;
        state.counters["mean_blocks"] = mean;
    }
    unlink(fifo.c_str());
    unlink((dir + "/.asoundrc").c_str());
    rmdir(dir.c_str());
}

} // namespace

BENCHMARK(BM_PacedServerMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
