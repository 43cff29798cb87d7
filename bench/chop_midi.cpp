// The MIDI channel operators. A MIDI In file cook of a 10,000-event file
// (16 MIDI channels of notes, controllers and clocks; "notescope" 0-127,
// prefix "ch") read and parsed anew every cook, beside mido parsing and
// iterating the same file in a python3 child that times itself; the same
// cook on the kept parse; a MIDI In Map cook; a 64-channel MIDI Out slice
// at 60 frames a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/bench_chop_project.h"
#include "clip/CL_Clip.h"
#include "input/UT_MidiEvent.h"
#include "input/UT_MidiFile.h"
#include "input/UT_PlayState.h"

namespace {

// The file: 10,000 messages over 20 seconds, 16 MIDI channels.
const std::string &midiFile(int which)
{
    // Each index is written on its first call and the path kept for the whole process, so a
    // benchmark that asks for a file before its loop keeps the writing out of the measured time.
    static std::string paths[2];
    if (paths[which].empty()) {
        UT_MidiEventList events;
        const int count = 10000;
        for (int i = 0; i < count; i++) {
            UT_MidiEvent e;
            const int ch = i % 16;
            // The widening cast is needed because the last time, 9999 * 2000000, is about 2 *
            // 10^10 and overflows a 32-bit int.
            e.time = (uint64_t)i * 2000000ULL; // 2 ms apart
            switch (i % 5) {
            // The low four bits of the status hold the channel counted from 0, the high four the
            // kind. Message 980 has kind 0 and channel 4, so its status is 0x94, and its note is
            // 36 + 61 % 60 = 37; notes stay within 36 to 95.
            case 0: e.status = 0x90 | ch; e.data1 = 36 + (i / 16) % 60; e.data2 = 100; break;
            case 1: e.status = 0x80 | ch; e.data1 = 36 + (i / 16) % 60; e.data2 = 0; break;
            case 2: e.status = 0xB0 | ch; e.data1 = 7; e.data2 = (i / 7) % 128; break;
            case 3: e.status = 0xB0 | ch; e.data1 = 10; e.data2 = (i / 3) % 128; break;
            // A clock is a system message and has no channel, so ch is left out of its status.
            default: e.status = 0xF8; break;
            }
            events.append(e);
        }
        const std::string bytes = UTformatMidiFile(events, 480, 500000);
        // The process id keeps runs at the same time from writing over each other's files.
        paths[which] = "/tmp/bench_midi_" + std::to_string(getpid()) + "_" +
                       std::to_string(which) + ".mid";
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before its path is returned.
        std::ofstream(paths[which], std::ios::binary) << bytes;
    }
    return paths[which];
}

CHOP_Node *midiIn(BenchChopProject &p, const std::string &file)
{
    p.run("opcf /ch/ch1\nopadd midiin m\nopparm m source file file '" + file +
          "' notescope 0-127 controlname ''");
    return static_cast<CHOP_Node *>(p.net->findChild("m"));
}

void BM_MidiInFileCook10k(benchmark::State &state)
{
    BenchChopProject p;
    CHOP_Node *n = midiIn(p, midiFile(0));
    // Made here so that the first pass of the loop, which switches to file 1, doesn't time its
    // writing.
    midiFile(1);
    int which = 0;
    size_t channels = 0;
    for (auto _ : state) {
        // Another file each cook: read and parsed again.
        which ^= 1;
        p.run("opparm /ch/ch1/m file '" + midiFile(which) + "'");
        OP_Context ctx(0);
        const CL_Clip *clip = n->getCookedClip(&ctx);
        channels = clip ? (size_t)clip->getNumTracks() : 0;
        benchmark::DoNotOptimize(clip);
    }
    // This is the count of the last cook; 0 means that it gave no clip.
    state.counters["channels"] = (double)channels;
}
BENCHMARK(BM_MidiInFileCook10k)->Unit(benchmark::kMillisecond);

void BM_MidiInCachedCook10k(benchmark::State &state)
{
    BenchChopProject p;
    CHOP_Node *n = midiIn(p, midiFile(0));
    OP_Context ctx(0);
    // The first cook parses the file before timing starts; the loop then marks the node changed
    // without touching its file parameter.
    n->getCookedClip(&ctx);
    for (auto _ : state) {
        n->opChanged(OP_PARM_CHANGED);
        benchmark::DoNotOptimize(n->getCookedClip(&ctx));
    }
}
BENCHMARK(BM_MidiInCachedCook10k)->Unit(benchmark::kMillisecond);

void BM_MidoParseAndIterate10k(benchmark::State &state)
{
    const std::string cmd = "/usr/bin/python3 -c \"import time,mido;t=time.perf_counter();"
                            "f=mido.MidiFile('" + midiFile(0) +
                            "');n=sum(1 for m in f);print(time.perf_counter()-t)\"";
    for (auto _ : state) {
        FILE *f = popen(cmd.c_str(), "r");
        // Stays negative when the child can't be started or prints no number, which ends the
        // benchmark with an error instead of a false time.
        double seconds = -1;
        if (f) {
            if (std::fscanf(f, "%lf", &seconds) != 1)
                seconds = -1;
            pclose(f);
        }
        if (seconds < 0) {
            state.SkipWithError("python3 with mido did not answer");
            return;
        }
        // Only the child's own figure counts, and its clock starts after the imports, so
        // interpreter start-up is left out.
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_MidoParseAndIterate10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_MidiInMapCook(benchmark::State &state)
{
    BenchChopProject p;
    p.run("opcf /ch/ch1\nopadd midiinmap map");
    auto *n = static_cast<CHOP_Node *>(p.net->findChild("map"));
    OP_Context ctx(0);
    n->getCookedClip(&ctx);
    for (auto _ : state) {
        n->opChanged(OP_PARM_CHANGED);
        benchmark::DoNotOptimize(n->getCookedClip(&ctx));
    }
}
BENCHMARK(BM_MidiInMapCook)->Unit(benchmark::kMicrosecond);

void BM_MidiOutSlice64(benchmark::State &state)
{
    BenchChopProject p;
    CH_Manager *m = OPgetRootManager();
    m->setFramesPerSecond(60);
    m->setRange(0, 1000);
    // 64 controller channels of a wave.
    std::string names;
    // Eight controllers on each of eight channels: c = 13 gives "ch2c5". The leading space is cut
    // off below.
    for (int c = 0; c < 64; c++)
        names += " ch" + std::to_string(1 + c / 8) + "c" + std::to_string(c % 8);
    p.run("opcf /ch/ch1\nopadd wave w\nopparm w channelname '" + names.substr(1) +
          "' rate 60 end 100\nopadd midiout o\nopwire w -0 o\nopparm o timeslice 1 "
          "destination _file_ cookalways 0 autonoteoff 0");
    auto *o = static_cast<CHOP_Node *>(p.net->findChild("o"));
    if (!o) {
        state.SkipWithError("MIDI Out was not made");
        return;
    }
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    int frame = 0;
    for (auto _ : state) {
        // Wrapping at 6000 frames keeps the time under 100 seconds, the wave's end. Time starts at
        // 0 but frames at 1, hence the f + 1 below.
        const int f = frame++ % 6000;
        const float t = f / 60.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)(f + 1));
        OP_Context ctx(t);
        benchmark::DoNotOptimize(o->getCookedClip(&ctx));
    }
    // The play state is shared by the process, so it is put back for whatever runs next.
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
}
BENCHMARK(BM_MidiOutSlice64)->Unit(benchmark::kMicrosecond)->Iterations(1000);

} // namespace

BENCHMARK_MAIN();
