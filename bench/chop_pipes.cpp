// The channel pipe. A 64-channel "slice" from a Pipe Out to a Pipe In over
// loopback, sent, received and applied, one frame after another; a
// "block" of 64 channels x 1000 samples formatted with "%g", split and
// applied to a clip, beside Python formatting the same samples with
// "%g" % and parsing them back with float() in a python3 child that times
// itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/bench_chop_project.h"
#include "chop/CHOP_PipeIn.h"
#include "chop/CHOP_PipeOut.h"
#include "chop/CHOP_PipeProtocol.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "util/UT_Env.h"
#include "util/UT_NetSocket.h"
#include "util/UT_PatternList.h"

namespace {

const int theTracks = 64;
const int theSamples = 1000;

float sampleValue(int track, int i)
{
    return std::sin(0.01f * (float)i * (float)(track + 1)) * 100.0f + (float)track;
}

// A channel file of 64 tracks x 1000 samples at 60 per second.
const std::string &clipFile()
{
    static std::string path;
    if (path.empty()) {
        path = "/tmp/bench_pipes_" + std::to_string(getpid()) + ".clip";
        std::ofstream out(path);
        out.precision(9);
        out << "{ rate = 60 start = 0 tracklength = " << theSamples << " tracks = " << theTracks
            << "\n";
        for (int t = 0; t < theTracks; t++) {
            out << "{ name = c" << t << " data =";
            for (int i = 0; i < theSamples; i++)
                out << " " << sampleValue(t, i);
            out << " }\n";
        }
        out << "}\n";
    }
    return path;
}

void BM_PipeSlice64Loopback(benchmark::State &state)
{
    // The pipes talk TCP over loopback, as on a machine with a network,
    // whatever this machine's host name resolves to.
    UTsetNetworkAvailable(1);
    BenchChopProject p;
    int port;
    {
        UT_NetSocket probe(0, 0, 1);
        port = probe.getPort();
    }
    CH_Manager *m = OPgetRootManager();
    m->setFramesPerSecond(60);
    p.run("opcf /ch/ch1\nopadd file src\nopparm src file '" + clipFile() +
          "'\nopadd pipeout out\nopwire src -0 out\nopparm out cookalways 0 port " +
          std::to_string(port) + "\nopadd pipein in\nopparm in address 127.0.0.1 port " +
          std::to_string(port));
    auto *out = static_cast<CHOP_Node *>(p.net->findChild("out"));
    auto *in = static_cast<CHOP_PipeIn *>(p.net->findChild("in"));
    // Connected, with the names announced.
    for (int i = 0; i < 5000 && (!in->isConnected() || in->getClip()->getNumTracks() < theTracks);
         i++) {
        out->forceCook();
        in->forceCook();
        usleep(100);
    }
    if (in->getClip()->getNumTracks() != theTracks) {
        state.SkipWithError("Pipe In did not connect");
        return;
    }
    int frame = 0;
    long long spins = 0;
    for (auto _ : state) {
        frame = (frame + 1) % theSamples;
        const float t = (float)frame / 60.0f;
        m->setEvaluateTime(t);
        out->forceCook();
        // Received and applied: the last track holds this frame's value
        // (to the six significant digits of the wire).
        const CL_Clip &sent = *out->getClip();
        const float want =
            sent.getTrack(theTracks - 1)->evaluateSingle(t * sent.getRate() - sent.getStart());
        const CL_Track *last = nullptr;
        long long tries = 0;
        do {
            in->forceCook();
            last = in->getClip()->getTrack(theTracks - 1);
            tries++;
        } while (last && std::fabs((*last)(0) - want) > 1e-5f * std::max(1.0f, std::fabs(want)) &&
                 tries < 1000000LL);
        spins += tries;
    }
    state.counters["cooks_per_frame"] =
        benchmark::Counter((double)spins / (double)state.iterations());
}
BENCHMARK(BM_PipeSlice64Loopback)->Unit(benchmark::kMicrosecond);

class BlockReceiver : public CHOP_PipeReceiver {
public:
    CL_Clip clip;
    std::vector<std::string_view> words;
    UT_PatternList list{10};

protected:
    int handleMessage(const char *text, int) override
    {
        CHOPsplitPipeWords(text, words, list);
        CHOPapplyPipeMessage(clip, words, CHOP_PIPE_SAMPLE_BUDGET);
        return 0;
    }
};

void BM_PipeBlock64x1000FormatAndApply(benchmark::State &state)
{
    CL_Clip source(theSamples);
    for (int t = 0; t < theTracks; t++) {
        CL_Track *tr = source.addTrack(("c" + std::to_string(t)).c_str());
        for (int i = 0; i < theSamples; i++)
            (*tr)(i) = sampleValue(t, i);
    }
    CHOP_PipeWriter writer;
    BlockReceiver receiver;
    // One warm pass: storage for the text, the words and the clip.
    writer.block(source);
    {
        std::vector<std::string_view> &w = receiver.words;
        CHOPsplitPipeWords(writer.bytes().c_str(), w, receiver.list);
        CHOPapplyPipeMessage(receiver.clip, w, CHOP_PIPE_SAMPLE_BUDGET);
    }
    for (auto _ : state) {
        writer.clear();
        writer.block(source);
        // The message is past one receive buffer: applied directly, as a
        // receiver would apply it whole.
        CHOPsplitPipeWords(writer.bytes().c_str(), receiver.words, receiver.list);
        CHOPapplyPipeMessage(receiver.clip, receiver.words, CHOP_PIPE_SAMPLE_BUDGET);
        benchmark::DoNotOptimize(receiver.clip.getTrack(theTracks - 1));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)writer.bytes().size());
}
BENCHMARK(BM_PipeBlock64x1000FormatAndApply)->Unit(benchmark::kMillisecond);

void BM_PythonPercentGAndFloat64x1000(benchmark::State &state)
{
    const std::string cmd =
        "/usr/bin/python3 -c \"import math,time,struct\n"
        "v=[struct.unpack('f',struct.pack('f',math.sin(0.01*i*(t+1))*100.0+t))[0] "
        "for t in range(64) for i in range(1000)]\n"
        "best=1e9\n"
        "for k in range(5):\n"
        "  s=time.perf_counter()\n"
        "  m='block 1000'+''.join([' %g' % x for x in v])\n"
        "  w=m.split()\n"
        "  n=int(w[1]); f=[float(x) for x in w[2:]]\n"
        "  best=min(best,time.perf_counter()-s)\n"
        "print(best)\"";
    for (auto _ : state) {
        FILE *f = popen(cmd.c_str(), "r");
        double seconds = -1;
        if (f) {
            if (std::fscanf(f, "%lf", &seconds) != 1)
                seconds = -1;
            pclose(f);
        }
        if (seconds < 0) {
            state.SkipWithError("python3 did not answer");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_PythonPercentGAndFloat64x1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
