// Speed of the box and grid generators: the divided box of 100 x 100 x 100
// divisions and the 1000 x 1000 polygon grid, built into a fresh detail
// (cold) and rebuilt into a detail that stashes its elements first with a
// size that changes every time (as a cook with an animated parameter
// does). The yardsticks are a plain loop that fills the same data into flat
// arrays (positions, and the point numbers of every line or quad with the
// offsets where each starts), and Blender's geometry nodes building the
// same grid, a cube of the same resolution and the same lattice of lines,
// measured inside Blender by blender_generators.py in the same run (the
// rows say so and are skipped when Blender is not installed).
#include <benchmark/benchmark.h>

#include "bench/bench_memory.h"
#include "bench/bench_paired.h"
#include "geo/GB_Pool.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_GridParms.h"
#include "gu/GU_PrimPoly.h"
#include "sys/SYS_Process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench_memory::countFaults;
using bench_memory::minorFaults;
using bench_memory::residentBytes;

// Runs fn in a child process with the geometry pool and the heap trimmed
// first (see bench_memory::inChild).
template <typename Fn>
std::vector<double> inChild(size_t n, Fn fn)
{
    return bench_memory::inChild(n, fn, [] { GBpoolTrim(); });
}

const int theDivs = 100;
const int theGrid = 1000;

void BM_BoxLatticeCold(benchmark::State &state)
{
    for (auto _ : state) {
        GU_Detail d;
        benchmark::DoNotOptimize(d.box(-1, 1, -1, 1, -1, 1, theDivs, theDivs, theDivs, 0, 0, 0, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theDivs + 1) * (theDivs + 1) *
                            (theDivs + 1));
    state.SetLabel("items = points");
}
BENCHMARK(BM_BoxLatticeCold)->Unit(benchmark::kMillisecond);

void BM_BoxLatticeRecook(benchmark::State &state)
{
    GU_Detail d;
    float size = 1.0f;
    for (auto _ : state) {
        d.stashAll();
        size += 0.01f;
        benchmark::DoNotOptimize(
            d.box(-size, size, -1, 1, -1, 1, theDivs, theDivs, theDivs, 0, 0, 0, nullptr));
        d.destroyStashed();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theDivs + 1) * (theDivs + 1) *
                            (theDivs + 1));
    state.SetLabel("items = points");
}
BENCHMARK(BM_BoxLatticeRecook)->Unit(benchmark::kMillisecond);

void BM_BoxLatticePlainLoop(benchmark::State &state)
{
    const int n = theDivs + 1;
    for (auto _ : state) {
        std::vector<float> pos;
        std::vector<int> verts, starts;
        const float step = 2.0f / float(theDivs);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                for (int k = 0; k < n; k++)
                    pos.insert(pos.end(),
                               {float(i) * step - 1, float(j) * step - 1, float(k) * step - 1});
        auto p = [n](int i, int j, int k) { return (i * n + j) * n + k; };
        for (int a = 0; a < n; a++)
            for (int b = 0; b < n; b++) {
                starts.push_back(int(verts.size()));
                for (int s = 0; s < n; s++)
                    verts.push_back(p(s, a, b));
            }
        for (int a = 0; a < n; a++)
            for (int b = 0; b < n; b++) {
                starts.push_back(int(verts.size()));
                for (int s = 0; s < n; s++)
                    verts.push_back(p(a, s, b));
            }
        for (int a = 0; a < n; a++)
            for (int b = 0; b < n; b++) {
                starts.push_back(int(verts.size()));
                for (int s = 0; s < n; s++)
                    verts.push_back(p(a, b, s));
            }
        benchmark::DoNotOptimize(pos.data());
        benchmark::DoNotOptimize(verts.data());
        benchmark::DoNotOptimize(starts.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n * n);
    state.SetLabel("items = points");
}
BENCHMARK(BM_BoxLatticePlainLoop)->Unit(benchmark::kMillisecond);

GU_GridParms gridParms(float size)
{
    GU_GridParms p;
    p.rows = theGrid;
    p.cols = theGrid;
    p.xsize = size;
    p.ysize = size;
    return p;
}

void BM_GridPolygonsCold(benchmark::State &state)
{
    for (auto _ : state) {
        GU_Detail d;
        benchmark::DoNotOptimize(d.buildGrid(gridParms(10), 0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theGrid) * theGrid);
    state.SetLabel("items = points");
}
BENCHMARK(BM_GridPolygonsCold)->Unit(benchmark::kMillisecond);

void BM_GridPolygonsRecook(benchmark::State &state)
{
    GU_Detail d;
    float size = 10.0f;
    d.buildGrid(gridParms(size), 0);
    // The first rebuild makes the stash's pair of element lists; faults
    // are counted from the second one on, as in the same-size row.
    d.stashAll();
    d.buildGrid(gridParms(size), 0);
    d.destroyStashed();
    long faults = minorFaults();
    for (auto _ : state) {
        d.stashAll();
        size += 0.01f;
        benchmark::DoNotOptimize(d.buildGrid(gridParms(size), 0));
        d.destroyStashed();
    }
    countFaults(state, faults);
    state.SetItemsProcessed(state.iterations() * int64_t(theGrid) * theGrid);
    state.SetLabel("items = points");
}
BENCHMARK(BM_GridPolygonsRecook)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same grid rebuilt at the same size: nothing changes, so the
// rebuild should reuse every page. The first rebuild after the cold build
// makes the detail's second pair of element lists (the stash's), so the
// faults are counted from the second one on.
void BM_GridPolygonsRecookSameSize(benchmark::State &state)
{
    GU_Detail d;
    d.buildGrid(gridParms(10), 0);
    d.stashAll();
    d.buildGrid(gridParms(10), 0);
    d.destroyStashed();
    long faults = minorFaults();
    for (auto _ : state) {
        d.stashAll();
        benchmark::DoNotOptimize(d.buildGrid(gridParms(10), 0));
        d.destroyStashed();
    }
    countFaults(state, faults);
    state.SetItemsProcessed(state.iterations() * int64_t(theGrid) * theGrid);
    state.SetLabel("items = points");
}
BENCHMARK(BM_GridPolygonsRecookSameSize)->Unit(benchmark::kMillisecond)->MinTime(2);

// Resident memory of the 1000 x 1000 polygon grid built into a fresh
// detail in a fresh process: the growth of the resident set, per point
// (there are as many quads as points, near enough, and four vertices per
// quad), and the peak during the build (the grid is built as a mesh and
// converted). The data itself needs 36 MB: 16 bytes of position per point,
// a 4-byte point number per vertex and a 4-byte start per quad. The
// counters split it: the pool's slabs (a 32-byte point and a 48-byte
// polygon holding its four vertices per point, slots that fill their
// slabs, and the records beside the slots of elements that have group
// words or values: none in this grid), the two element lists
// (8 bytes an element, reserved at the exact count) and what is left.
void BM_GridPolygonsMemory(benchmark::State &state)
{
    std::vector<double> r;
    for (auto _ : state)
        r = inChild(6, [](std::vector<double> &v) {
            struct rusage ru;
            const double before = residentBytes();
            const GB_PoolStats poolBefore = GBpoolStats();
            GU_Detail d;
            d.buildGrid(gridParms(10), 0);
            v[0] = residentBytes() - before;
            getrusage(RUSAGE_SELF, &ru);
            v[1] = double(ru.ru_maxrss) * 1024.0 - before;
            v[2] = double(d.numPoints());
            // Where it goes: the pool's slabs (points, primitives, value
            // blocks), the two element lists with their room to grow, and
            // the slots handed out.
            v[3] = double(GBpoolStats().slabs - poolBefore.slabs) * double(64 << 10);
            v[4] = double(d.pointList().array().capacity() +
                          d.primitiveList().array().capacity()) *
                   double(sizeof(void *));
            v[5] = double(GBpoolStats().liveSlots - poolBefore.liveSlots);
        });
    if (r.empty() || r[2] <= 0) {
        state.SkipWithError("the child process failed");
        return;
    }
    state.counters["MB"] = r[0] / 1e6;
    state.counters["peak_MB"] = r[1] / 1e6;
    state.counters["B_per_point"] = r[0] / r[2];
    state.counters["pool_B_per_point"] = r[3] / r[2];
    state.counters["lists_B_per_point"] = r[4] / r[2];
    state.counters["slots_per_point"] = r[5] / r[2];
}
BENCHMARK(BM_GridPolygonsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same growth element kind by element kind: a million points, then a
// million empty polygons, then four vertices on each.
void BM_GridPolygonsMemoryByElement(benchmark::State &state)
{
    const int n = theGrid * theGrid;
    std::vector<double> r;
    for (auto _ : state)
        r = inChild(3, [n](std::vector<double> &v) {
            GU_Detail d;
            double last = residentBytes();
            for (int i = 0; i < n; i++)
                d.appendPoint()->setPos(UT_Vector4(float(i % theGrid), float(i / theGrid), 0, 1));
            double now = residentBytes();
            v[0] = (now - last) / n;
            last = now;
            // The bench's own pointers are written before the count starts
            // (a reserved block takes no memory until it is written, and
            // would count 8 bytes a polygon that are not the detail's).
            std::vector<GEO_PrimPoly *> polys(size_t(n), nullptr);
            last = residentBytes();
            for (int i = 0; i < n; i++)
                polys[size_t(i)] = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
            now = residentBytes();
            v[1] = (now - last) / n;
            last = now;
            for (int i = 0; i < n; i++) {
                for (int k = 0; k < 4; k++)
                    polys[size_t(i)]->appendVertex(d.point(unsigned((i + k) % n)));
                polys[size_t(i)]->close();
            }
            v[2] = (residentBytes() - last) / (4.0 * n);
        });
    if (r.empty()) {
        state.SkipWithError("the child process failed");
        return;
    }
    state.counters["B_per_point"] = r[0];
    state.counters["B_per_prim"] = r[1];
    state.counters["B_per_vertex"] = r[2];
    // What the objects themselves take (the rest is the lists' entries and
    // their room to grow).
    state.counters["sizeof_point"] = double(sizeof(GEO_Point));
    state.counters["sizeof_poly"] = double(sizeof(GU_PrimPoly));
    state.counters["sizeof_vertex"] = double(sizeof(GEO_Vertex));
}
BENCHMARK(BM_GridPolygonsMemoryByElement)->Iterations(1)->Unit(benchmark::kMillisecond);

// The grid's positions, and the point numbers of every quad with the
// offsets where each starts, filled into flat arrays. The arrays are
// emptied first and keep their memory when kept from call to call.
struct FlatGrid {
    std::vector<float> pos;
    std::vector<int> verts, starts;

    void build()
    {
        pos.clear();
        verts.clear();
        starts.clear();
        const float dx = 10.0f / float(theGrid - 1), x0 = -5.0f;
        for (int r = 0; r < theGrid; r++)
            for (int c = 0; c < theGrid; c++)
                pos.insert(pos.end(), {float(c) * dx + x0, float(r) * dx + x0, 0.0f});
        for (int r = 0; r + 1 < theGrid; r++)
            for (int c = 0; c + 1 < theGrid; c++) {
                starts.push_back(int(verts.size()));
                const int a = r * theGrid + c;
                verts.insert(verts.end(), {a, a + 1, a + 1 + theGrid, a + theGrid});
            }
        benchmark::DoNotOptimize(pos.data());
        benchmark::DoNotOptimize(verts.data());
        benchmark::DoNotOptimize(starts.data());
    }
};

void BM_GridPolygonsPlainLoop(benchmark::State &state)
{
    long faults = minorFaults();
    for (auto _ : state) {
        FlatGrid g;
        g.build();
    }
    countFaults(state, faults);
    state.SetItemsProcessed(state.iterations() * int64_t(theGrid) * theGrid);
    state.SetLabel("items = points");
}
BENCHMARK(BM_GridPolygonsPlainLoop)->Unit(benchmark::kMillisecond)->MinTime(1);

// The recook of the grid with its size changing and the plain loop into
// arrays kept from round to round, interleaved round by round (see
// bench_paired.h): neither side takes fresh memory once warm.
void BM_GridPolygonsRecookVsLoopPaired(benchmark::State &state)
{
    GU_Detail d;
    float size = 10.0f;
    FlatGrid flat;
    for (int warm = 0; warm < 2; warm++) {
        d.stashAll();
        d.buildGrid(gridParms(size), 0);
        d.destroyStashed();
        flat.build();
    }
    bench_paired::rounds(
        state,
        [&d, &size] {
            d.stashAll();
            size += 0.01f;
            benchmark::DoNotOptimize(d.buildGrid(gridParms(size), 0));
            d.destroyStashed();
        },
        [&flat] { flat.build(); });
}
BENCHMARK(BM_GridPolygonsRecookVsLoopPaired)->Unit(benchmark::kMillisecond)->MinTime(3);

// Blender's figures, one record per case of blender_generators.py.
struct BlenderCase {
    double coldMs = 0;
    double medianMs = 0;
    long verts = 0, faces = 0, edges = 0;
};

struct BlenderRun {
    bool ran = false;
    std::string error;
    std::string version;
    std::map<std::string, BlenderCase> cases;
};

// Runs Blender once, in the background with factory settings, on the
// script, and reads the figures it prints.
const BlenderRun &blenderRun()
{
    static BlenderRun run;
    if (run.ran)
        return run;
    run.ran = true;
    std::string script = std::string(KV_BENCH_DIR) + "/blender_generators.py";
    int fds[2];
    if (SYScreatePipe(fds) != 0) {
        run.error = "no pipe";
        return run;
    }
    const char *argv[] = {"blender", "-b", "--factory-startup", "--python",
                          script.c_str(), nullptr};
    SYS_SpawnOptions opt;
    opt.stdinFd = SYS_STREAM_NULL;
    opt.stdoutFd = fds[1];
    opt.stderrFd = SYS_STREAM_NULL;
    long pid = SYSspawn(const_cast<char *const *>(argv), opt);
    SYScloseFd(fds[1]);
    if (pid < 0) {
        SYScloseFd(fds[0]);
        run.error = "Blender is not installed (no \"blender\" on PATH)";
        return run;
    }
    FILE *out = SYSfdopen(fds[0], "rb");
    if (!out) {
        SYScloseFd(fds[0]);
        int code = 0;
        SYSwaitProcess(pid, &code);
        run.error = "cannot read Blender's output";
        return run;
    }
    char line[512];
    while (std::fgets(line, sizeof(line), out)) {
        char name[64];
        BlenderCase c;
        if (std::sscanf(line, "KVBL version %63s", name) == 1) {
            run.version = name;
            continue;
        }
        if (std::sscanf(line, "KVBL %63s cold_ms=%lf median_ms=%lf verts=%ld faces=%ld edges=%ld",
                        name, &c.coldMs, &c.medianMs, &c.verts, &c.faces, &c.edges) == 6)
            run.cases[name] = c;
    }
    std::fclose(out);
    int code = 0;
    SYSwaitProcess(pid, &code);
    if (run.cases.empty())
        run.error = "Blender ran but reported nothing (exit code " + std::to_string(code) + ")";
    return run;
}

// One Blender case as a row: the median update time is the iteration time.
void blenderRow(benchmark::State &state, const char *name)
{
    const BlenderRun &run = blenderRun();
    auto it = run.cases.find(name);
    if (it == run.cases.end()) {
        state.SkipWithError(run.error.empty() ? "case missing from Blender's output"
                                              : run.error.c_str());
        for (auto _ : state) {
        }
        return;
    }
    const BlenderCase &c = it->second;
    for (auto _ : state)
        state.SetIterationTime(c.medianMs / 1000.0);
    state.counters["cold_ms"] = c.coldMs;
    state.counters["verts"] = double(c.verts);
    state.counters["faces"] = double(c.faces);
    state.counters["edges"] = double(c.edges);
    state.SetLabel("Blender " + run.version + " geometry nodes, median of updates");
}

// The 1000 x 1000 grid of quads, its size animated.
void BM_BlenderGrid(benchmark::State &state) { blenderRow(state, "grid"); }
BENCHMARK(BM_BlenderGrid)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A cube of 101 vertices along each edge: the surface of a box divided 100
// times along each axis (Blender's cube has no inner lattice).
void BM_BlenderCube(benchmark::State &state) { blenderRow(state, "cube"); }
BENCHMARK(BM_BlenderCube)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The box lattice's 3 x 101 x 101 lines of 101 vertices as edges.
void BM_BlenderLattice(benchmark::State &state) { blenderRow(state, "lattice"); }
BENCHMARK(BM_BlenderLattice)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
