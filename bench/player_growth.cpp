// How the player's cost grows with the work it is given: the real program
// started on generated synths of growing size (bench_player.h: its own X
// server of 1280x720 at 24 bits, Mesa's software renderer on one thread,
// pinned to one core), timed at each size
//  - to its first drawn frame (wall time and the CPU time of the process,
//    median of the runs), and
//  - per frame while it plays (the CPU time of the process per stepped
//    frame over the frame counter's reports after two to settle, median
//    of the runs),
// and the exponent k of t = a + b n^k fitted by least squares over the
// sizes, and the slope of log t over log n (bench_growth.h): 1 for a cost
// that grows as the work, 2 for one that grows as its square. The aim is
// k <= 1.1 for each.
//
// BM_SliderGrowth: a panel of n slider operators (one slider each, ten to
// a row, the rows in one column) beside a view of a box turning with the
// frame, n = 10, 100, 1000, 5000, 10000: every frame draws the view again
// with the n sliders on the panel, so that the frame time is a drawn
// frame's, not an idle one's. BM_GridGrowth: a view of a mesh grid of n
// points (rows = columns = sqrt n, n = 10^4 .. 10^6) turning with the
// frame, so that every frame draws it again.
//
// KV_GROWTH_RUNS sets the runs per size (3); KV_GROWTH_SIZES a
// comma-separated list of sizes in place of the row's own;
// KELVO_BENCH_PLAYER names another player program to time (an older
// build, for a before and after). Each size's figures are counters of the
// row (first_ms_<n>, first_cpu_<n>, frame_ms_<n>) and are printed as a
// table on standard error with the fitted exponents.
#include <benchmark/benchmark.h>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench_growth.h"
#include "bench_player.h"

namespace {

using namespace bench_player;
using bench_growth::fitExponent;
using bench_growth::logSlope;

const char *const theScreen = "1280x720x24";

std::vector<int> sizes(std::vector<int> own)
{
    return bench_growth::sizesFromEnv("KV_GROWTH_SIZES", std::move(own));
}

int runs()
{
    return bench_growth::countFromEnv("KV_GROWTH_RUNS", 3);
}

using bench_growth::median;

// One start of the player on kvs: the time to its first frame and the CPU
// time per stepped frame while it plays.
bool playOnce(const std::string &home, const std::string &kvs, double &firstMs,
              double &firstCpuMs, double &frameMs)
{
    Player p;
    if (!timeFirstFrame(p, home, {kvs}, playerProgram(), firstMs, firstCpuMs, 120000))
        return false;
    const int settle = 2, measured = 3;
    int reports = 0;
    double cpuStart = 0, stepped = 0;
    std::string line;
    while (reports < settle + measured && p.readLine(line, 60000)) {
        Report r;
        if (!parseReport(line, r))
            continue;
        if (++reports == settle)
            cpuStart = processCpuMs(p.pid);
        else if (reports > settle)
            stepped += r.stepped * r.seconds;
    }
    if (reports < settle + measured || stepped < 0.5)
        return false;
    frameMs = (processCpuMs(p.pid) - cpuStart) / stepped;
    return true;
}

typedef bool (*WriteSynth)(const std::string &folder, int n, const std::string &kvs);

void growth(benchmark::State &state, const char *what, const std::vector<int> &own,
            WriteSynth write)
{
    PlayerSession session(state, theScreen, "growth");
    if (!session.ok())
        return;
    const std::string &home = session.home();
    const std::vector<int> ns = sizes(own);
    std::vector<double> n, first, firstCpu, frame;
    bool ok = true;
    for (auto _ : state) {
        n.clear();
        first.clear();
        firstCpu.clear();
        frame.clear();
        for (int size : ns) {
            const std::string kvs = home + "/" + what + std::to_string(size) + ".kvs";
            if (!write(home + "/synth" + std::to_string(size), size, kvs)) {
                state.SkipWithError("cannot make or pack the generated synth");
                ok = false;
                break;
            }
            std::vector<double> f, fc, fr;
            // One untimed start fills the caches a user's second start
            // finds full.
            double a = 0, b = 0, c = 0;
            playOnce(home, kvs, a, b, c);
            for (int r = 0; r < runs(); r++)
                if (playOnce(home, kvs, a, b, c)) {
                    f.push_back(a);
                    fc.push_back(b);
                    fr.push_back(c);
                }
            if (f.empty()) {
                state.SkipWithError("the player drew no frames");
                ok = false;
                break;
            }
            n.push_back(size);
            first.push_back(median(f));
            firstCpu.push_back(median(fc));
            frame.push_back(median(fr));
        }
        if (!ok)
            break;
    }
    if (!ok)
        return;
    std::fprintf(stderr, "%s: %10s %12s %12s %12s\n", what, "n", "first ms", "first cpu",
                 "frame ms");
    for (size_t i = 0; i < n.size(); i++) {
        const std::string s = std::to_string(int(n[i]));
        state.counters["first_ms_" + s] = first[i];
        state.counters["first_cpu_" + s] = firstCpu[i];
        state.counters["frame_ms_" + s] = frame[i];
        std::fprintf(stderr, "%s: %10d %12.1f %12.1f %12.2f\n", what, int(n[i]), first[i],
                     firstCpu[i], frame[i]);
    }
    const double kFirst = fitExponent(n, first), kCpu = fitExponent(n, firstCpu),
                 kFrame = fitExponent(n, frame);
    state.counters["first_exponent"] = kFirst;
    state.counters["first_cpu_exponent"] = kCpu;
    state.counters["frame_exponent"] = kFrame;
    state.counters["first_log_slope"] = logSlope(n, first);
    state.counters["first_cpu_log_slope"] = logSlope(n, firstCpu);
    state.counters["frame_log_slope"] = logSlope(n, frame);
    std::fprintf(stderr,
                 "%s: fitted exponents: first frame %.2f (cpu %.2f), frame %.2f; log-log slopes: "
                 "first frame %.2f (cpu %.2f), frame %.2f\n",
                 what, kFirst, kCpu, kFrame, logSlope(n, first), logSlope(n, firstCpu),
                 logSlope(n, frame));
}

// n sliders beside a view of a box turning with the frame.
bool writeSliders(const std::string &folder, int n, const std::string &kvs)
{
    SynthFolder s(folder);
    viewObjects(s, true);
    s.member("obj/geo1/box1.init", "type = box\n");
    s.member("obj/geo1/box1.def", "flags = display on render on\nend\n");
    viewCamera(s);
    panelNetwork(s);
    sliderColumn(s, n, "sliders", "860 680");
    viewGadget(s, "400 680");
    rootContainer(s, {"sliders", "view"}, "1270 700", 2);
    return s.pack("/ch/panel/root", "growth sliders", kvs);
}

// A mesh grid of about n points in a view, turning with the frame.
bool writeGrid(const std::string &folder, int n, const std::string &kvs)
{
    const int side = std::max(2, int(std::lround(std::sqrt(double(n)))));
    SynthFolder s(folder);
    viewObjects(s, true);
    s.member("obj/geo1/grid1.init", "type = grid\n");
    s.member("obj/geo1/grid1.parm", "{\n    type\t( \"mesh\" )\n    size\t( 4 4 )\n    rows\t( " +
                                        std::to_string(side) + " )\n    cols\t( " +
                                        std::to_string(side) + " )\n}\n");
    s.member("obj/geo1/grid1.def", "flags = display on render on\nend\n");
    viewCamera(s);
    panelNetwork(s);
    viewGadget(s, "1000 680");
    rootContainer(s, {"view"}, "1270 700", 1);
    return s.pack("/ch/panel/root", "growth grid", kvs);
}

void BM_SliderGrowth(benchmark::State &state)
{
    growth(state, "sliders", {10, 100, 1000, 5000, 10000}, writeSliders);
}

void BM_GridGrowth(benchmark::State &state)
{
    growth(state, "grid", {10000, 31623, 100000, 316228, 1000000}, writeGrid);
}

BENCHMARK(BM_SliderGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GridGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
