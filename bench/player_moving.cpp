// Geometry that moves every frame, played by the real program the way a
// user meets it (bench_player.h: its own X server of 1280x720 at 24 bits,
// Mesa's software renderer on one thread, pinned to one core, the frame
// counter on).
//
// BM_TurnedMesh/n: a mesh grid of about n points (rows = columns =
// sqrt n) turned about y by a Transform operator, 6 degrees a frame, in a
// view of 1000x680 pixels. The object does not move: the operator's output
// changes every frame, so every frame cooks it and draws new points.
//
// BM_TwistedMesh/n: the same mesh, turned, then twisted about y by a Twist
// operator whose strength moves with the frame, the twist shown.
//
// BM_TransformChain/n: a box through a chain of n Transform operators,
// each turning it by a hundredth of a degree a frame, so that the whole
// chain cooks again every frame; the last one is shown in the same view.
//
// Each reports, as the median of its runs (KV_MOVING_RUNS, 3, after one
// untimed start), the frames drawn per second, the counter's cook and draw
// milliseconds per frame, the CPU milliseconds of the process per stepped
// frame, and the time from the start of the process to its first drawn
// frame (wall and CPU). BM_TransformChainGrowth starts the chain at 100,
// 1000, 3000, 10000 and 30000 nodes (KV_GROWTH_SIZES for others), the
// sizes taking turns round by round, and fits
// the exponent k of t = a + b n^k to its first frame and frame times
// (bench_growth.h; 1 is a cost growing as the chain). KELVO_BENCH_PLAYER
// names another player program to time (an older build, for a before and
// after).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_growth.h"
#include "bench_player.h"

namespace {

using namespace bench_player;

const char *const theScreen = "1280x720x24";

int runs()
{
    return bench_growth::countFromEnv("KV_MOVING_RUNS", 3);
}

using bench_growth::median;

// The channel of a parameter component turning with the frame by expr.
std::string turning(const char *channel, const char *expr)
{
    return std::string("{\n    channel ") + channel +
           "\n    {\n        lefttype = extend  righttype = extend  default = 0\n        "
           "segment { length = 10 value = 0 0 expr = \"" +
           expr + "\" }\n    }\n}\n";
}

// The view of cam1 over the whole window, around what geo1 shows.
bool packView(SynthFolder &s, const char *status, const std::string &kvs)
{
    viewCamera(s);
    panelNetwork(s);
    viewGadget(s, "1000 680");
    rootContainer(s, {"view"}, "1270 700", 1);
    return s.pack("/ch/panel/root", status, kvs);
}

// A mesh grid of about n points turned about y by a Transform operator,
// and then, with twisted, twisted about y by a Twist operator whose
// strength moves with the frame too (shown instead of the transform).
bool writeMesh(const std::string &folder, int n, const std::string &kvs, bool twisted)
{
    const int side = std::max(2, int(std::lround(std::sqrt(double(n)))));
    SynthFolder s(folder);
    viewObjects(s, false);
    s.member("obj/geo1/grid1.init", "type = grid\n");
    s.member("obj/geo1/grid1.parm", "{\n    type\t( \"mesh\" )\n    size\t( 4 4 )\n    rows\t( " +
                                        std::to_string(side) + " )\n    cols\t( " +
                                        std::to_string(side) + " )\n}\n");
    const char *shown = "flags = display on render on\n";
    s.member("obj/geo1/xform1.init", "type = xform\n");
    s.member("obj/geo1/xform1.def", std::string("inputs\n{\n0\tgrid1\n}\n") +
                                        (twisted ? "" : shown) + "end\n");
    s.member("obj/geo1/xform1.chn", turning("ry", "$F * 6"));
    if (twisted) {
        s.member("obj/geo1/twist1.init", "type = twist\n");
        s.member("obj/geo1/twist1.parm", "{\n    paxis\t( 1 )\n}\n");
        s.member("obj/geo1/twist1.def",
                 std::string("inputs\n{\n0\txform1\n}\n") + shown + "end\n");
        s.member("obj/geo1/twist1.chn", turning("strength", "30 * sin($F * 3)"));
    }
    return packView(s, twisted ? "twisted mesh" : "moving mesh", kvs);
}

bool writeTurnedMesh(const std::string &folder, int n, const std::string &kvs)
{
    return writeMesh(folder, n, kvs, false);
}

bool writeTwistedMesh(const std::string &folder, int n, const std::string &kvs)
{
    return writeMesh(folder, n, kvs, true);
}

// A box through a chain of n Transform operators that all turn with the
// frame.
bool writeChain(const std::string &folder, int n, const std::string &kvs)
{
    SynthFolder s(folder);
    viewObjects(s, false);
    s.member("obj/geo1/box1.init", "type = box\n");
    std::string before = "box1";
    for (int i = 1; i <= n; i++) {
        const std::string name = "xform" + std::to_string(i);
        s.member("obj/geo1/" + name + ".init", "type = xform\n");
        s.member("obj/geo1/" + name + ".def",
                 "inputs\n{\n0\t" + before + "\n}\n" +
                     (i == n ? "flags = display on render on\n" : "") + "end\n");
        s.member("obj/geo1/" + name + ".chn", turning("ry", "$F * 0.01"));
        before = name;
    }
    return packView(s, "transform chain", kvs);
}

// The chain lengths of the growth benchmark (KV_GROWTH_SIZES for others).
std::vector<int> chainSizes()
{
    return bench_growth::sizesFromEnv("KV_GROWTH_SIZES", {100, 1000, 3000, 10000, 30000});
}

struct Figures {
    double fps = 0, cookMs = 0, drawMs = 0, cpuMs = 0, firstMs = 0, firstCpuMs = 0;
};

// One start of the player on kvs: the first frame, then the frame
// counter's reports after two to settle.
bool playOnce(const std::string &home, const std::string &kvs, Figures &f)
{
    Player p;
    if (!timeFirstFrame(p, home, {kvs}, playerProgram(), f.firstMs, f.firstCpuMs, 300000))
        return false;
    const int settle = 2, measured = 3;
    int reports = 0;
    double cpuStart = 0;
    Report sum;
    std::string line;
    while (reports < settle + measured && p.readLine(line, 60000)) {
        Report r;
        if (!parseReport(line, r))
            continue;
        if (++reports == settle) {
            cpuStart = processCpuMs(p.pid);
        } else if (reports > settle) {
            sum.drawn += r.drawn * r.seconds;
            sum.stepped += r.stepped * r.seconds;
            sum.cookTotal += r.cookTotal;
            sum.drawTotal += r.drawTotal;
            sum.seconds += r.seconds;
        }
    }
    if (reports < settle + measured || sum.seconds <= 0 || sum.stepped < 0.5)
        return false;
    const double frames = sum.drawn > 0.5 ? sum.drawn : sum.stepped;
    f.fps = sum.drawn / sum.seconds;
    f.cookMs = sum.cookTotal / frames;
    f.drawMs = sum.drawTotal / frames;
    f.cpuMs = (processCpuMs(p.pid) - cpuStart) / sum.stepped;
    return true;
}

typedef bool (*WriteSynth)(const std::string &folder, int n, const std::string &kvs);

// The medians of the runs on the synth write makes for n.
bool measure(const std::string &home, const char *what, int n, WriteSynth write, Figures &out)
{
    const std::string kvs = home + "/" + what + std::to_string(n) + ".kvs";
    if (!write(home + "/synth" + std::to_string(n), n, kvs))
        return false;
    Figures f;
    // One untimed start fills the caches a user's second start finds full.
    playOnce(home, kvs, f);
    std::vector<double> fps, cook, draw, cpu, first, firstCpu;
    for (int r = 0; r < runs(); r++)
        if (playOnce(home, kvs, f)) {
            fps.push_back(f.fps);
            cook.push_back(f.cookMs);
            draw.push_back(f.drawMs);
            cpu.push_back(f.cpuMs);
            first.push_back(f.firstMs);
            firstCpu.push_back(f.firstCpuMs);
        }
    if (fps.empty())
        return false;
    out.fps = median(fps);
    out.cookMs = median(cook);
    out.drawMs = median(draw);
    out.cpuMs = median(cpu);
    out.firstMs = median(first);
    out.firstCpuMs = median(firstCpu);
    return true;
}

void played(benchmark::State &state, const char *what, WriteSynth write)
{
    PlayerSession session(state, theScreen, what);
    if (!session.ok())
        return;
    Figures f;
    for (auto _ : state) {
        if (!measure(session.home(), what, int(state.range(0)), write, f)) {
            state.SkipWithError("cannot pack the synth, or the player drew no frames");
            return;
        }
        state.SetIterationTime(f.cpuMs / 1000.0);
    }
    state.counters["drawn_fps"] = f.fps;
    state.counters["cook_ms"] = f.cookMs;
    state.counters["draw_ms"] = f.drawMs;
    state.counters["cpu_ms_per_frame"] = f.cpuMs;
    state.counters["first_frame_ms"] = f.firstMs;
    state.counters["first_cpu_ms"] = f.firstCpuMs;
}

void BM_TurnedMesh(benchmark::State &state)
{
    played(state, "mesh", writeTurnedMesh);
}

void BM_TwistedMesh(benchmark::State &state)
{
    played(state, "twisted", writeTwistedMesh);
}

void BM_TransformChain(benchmark::State &state)
{
    played(state, "chain", writeChain);
}

void BM_TransformChainGrowth(benchmark::State &state)
{
    PlayerSession session(state, theScreen, "chaingrowth");
    if (!session.ok())
        return;
    const std::vector<int> sizes = chainSizes();
    std::vector<double> n, first, firstCpu, frame;
    for (auto _ : state) {
        std::vector<std::string> kvs;
        for (int size : sizes) {
            kvs.push_back(session.home() + "/chain" + std::to_string(size) + ".kvs");
            if (!writeChain(session.home() + "/synth" + std::to_string(size), size, kvs.back())) {
                state.SkipWithError("cannot pack the synth");
                return;
            }
            // One untimed start fills the caches a user's second start finds full.
            Figures f;
            playOnce(session.home(), kvs.back(), f);
        }
        // The sizes take turns, each round starting one size further on, so
        // that a busy moment of the machine falls on every size alike
        // instead of bending the fit at the size it happened to hit.
        std::vector<std::vector<Figures>> got(sizes.size());
        for (int r = 0; r < runs(); r++)
            for (size_t k = 0; k < sizes.size(); k++) {
                const size_t i = (k + size_t(r)) % sizes.size();
                Figures f;
                if (playOnce(session.home(), kvs[i], f))
                    got[i].push_back(f);
            }
        n.clear();
        first.clear();
        firstCpu.clear();
        frame.clear();
        for (size_t i = 0; i < sizes.size(); i++) {
            if (got[i].empty()) {
                state.SkipWithError("the player drew no frames");
                return;
            }
            auto medianOf = [&](double Figures::*field) {
                std::vector<double> v;
                for (const Figures &f : got[i])
                    v.push_back(f.*field);
                return median(v);
            };
            n.push_back(sizes[i]);
            first.push_back(medianOf(&Figures::firstMs));
            firstCpu.push_back(medianOf(&Figures::firstCpuMs));
            frame.push_back(medianOf(&Figures::cpuMs));
        }
    }
    std::fprintf(stderr, "chain: %10s %12s %12s %12s %14s\n", "n", "first ms", "first cpu",
                 "frame ms", "first us/node");
    for (size_t i = 0; i < n.size(); i++) {
        const std::string s = std::to_string(int(n[i]));
        state.counters["first_ms_" + s] = first[i];
        state.counters["first_cpu_" + s] = firstCpu[i];
        state.counters["frame_ms_" + s] = frame[i];
        std::fprintf(stderr, "chain: %10d %12.1f %12.1f %12.2f %14.1f\n", int(n[i]), first[i],
                     firstCpu[i], frame[i], firstCpu[i] * 1000.0 / n[i]);
    }
    using bench_growth::fitExponent;
    using bench_growth::logSlope;
    state.counters["first_exponent"] = fitExponent(n, first);
    state.counters["first_cpu_exponent"] = fitExponent(n, firstCpu);
    state.counters["frame_exponent"] = fitExponent(n, frame);
    std::fprintf(stderr,
                 "chain: fitted exponents: first frame %.2f (cpu %.2f), frame %.2f; log-log "
                 "slopes: first frame %.2f (cpu %.2f), frame %.2f\n",
                 fitExponent(n, first), fitExponent(n, firstCpu), fitExponent(n, frame),
                 logSlope(n, first), logSlope(n, firstCpu), logSlope(n, frame));
}

BENCHMARK(BM_TurnedMesh)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TwistedMesh)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TransformChain)
    ->Arg(10000)
    ->Arg(30000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TransformChainGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// With --write DIR the program only packs the synths it plays into DIR
// (mesh100000.kvs, mesh1000000.kvs, twisted100000.kvs, twisted1000000.kvs,
// and the chains of the growth benchmark's sizes, chain100.kvs to
// chain30000.kvs), for a
// user to play them in the player.
int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--write") {
        const std::string dir = argv[2];
        bool ok = true;
        for (int n : {100000, 1000000}) {
            ok = ok && writeTurnedMesh(dir + "/mesh" + std::to_string(n), n,
                                       dir + "/mesh" + std::to_string(n) + ".kvs");
            ok = ok && writeTwistedMesh(dir + "/twisted" + std::to_string(n), n,
                                        dir + "/twisted" + std::to_string(n) + ".kvs");
        }
        for (int n :
             chainSizes())
            ok = ok && writeChain(dir + "/chain" + std::to_string(n), n,
                                  dir + "/chain" + std::to_string(n) + ".kvs");
        if (!ok)
            std::fprintf(stderr, "cannot write or pack the synths into %s\n", dir.c_str());
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
