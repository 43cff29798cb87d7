// Geometry: loading a 1,000,000-point, 1,000,000-polygon file in the binary
// and the text form against reading the same bytes with fread and a byte
// swap, and parsing the same numbers with std::from_chars; Newell normals
// of a million quads against a plain loop over flat arrays; forward
// differenced cubic samples against de Boor evaluation of the same
// samples; a detail of polygons and meshes rebuilt from its stash in the
// other order of types against the same detail built from new primitives;
// a text file whose index attribute holds a long string table of copies
// and unused strings, which the load tidies; a string table filled one
// text per point against a std::unordered_map making the same adds.
//
// The files are made by the test writer (tests/geo/gen_geo_files.py) in
// the build folder on first use.
#include <benchmark/benchmark.h>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_memory.h"
#include "bench/bench_paired.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_BasisMatrix.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimMesh.h"
#include "geo/GEO_PrimPoly.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

using bench_memory::countFaults;
using bench_memory::minorFaults;

class BenchDetail : public GEO_Detail {
public:
    ~BenchDetail() override { clear(); }
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        if (GEO_Primitive *p = takeStashedPrimitive(typeId))
            return p;
        if (typeId == GEOPRIMMESH)
            return new GEO_PrimMesh(this);
        return typeId == GEOPRIMPOLY ? new GEO_PrimPoly(this) : nullptr;
    }
};

const int kPoints = 1000000;

std::string exeDir()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return ".";
    buf[n] = 0;
    std::string s(buf);
    return s.substr(0, s.rfind('/'));
}

// The bench files, written by the Python writer when missing.
std::string benchFile(const char *name)
{
    std::string dir = exeDir() + "/../bench-data/geo";
    std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return path;
    // The writer lives in the source tree: where the environment says,
    // else where the build was configured from.
    const char *src = std::getenv("KV_SOURCE_DIR");
#ifdef KV_SOURCE_DIR
    if (!src)
        src = KV_SOURCE_DIR;
#endif
    std::string script = (src ? std::string(src) : exeDir() + "/../..") +
                         "/tests/geo/gen_geo_files.py";
    pid_t pid = fork();
    if (pid == 0) {
        execl("/usr/bin/python3", "python3", script.c_str(), "bench", dir.c_str(),
              std::to_string(kPoints).c_str(), (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return path;
}

std::string readAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream os;
    os << f.rdbuf();
    return os.str();
}

void loadFile(benchmark::State &state, const char *name)
{
    std::string bytes = readAll(benchFile(name));
    if (bytes.empty()) {
        state.SkipWithError("no bench file");
        return;
    }
    for (auto _ : state) {
        BenchDetail d;
        std::istringstream is(bytes);
        if (d.load(is) != 0) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(d.numPoints());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

// Loading again into a detail whose points and primitives were stashed, as
// an operator that reads a file every cook does: the reader takes the
// stashed objects back instead of allocating new ones.
void reloadFile(benchmark::State &state, const char *name)
{
    std::string bytes = readAll(benchFile(name));
    BenchDetail d;
    std::istringstream first(bytes);
    if (bytes.empty() || d.load(first) != 0) {
        state.SkipWithError("no bench file");
        return;
    }
    long faults = minorFaults();
    for (auto _ : state) {
        d.stashAll();
        std::istringstream is(bytes);
        if (d.load(is) != 0) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(d.numPoints());
    }
    countFaults(state, faults);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

void BM_ReloadBinaryStashed(benchmark::State &state)
{
    reloadFile(state, "bench.bgeo");
}

void BM_ReloadTextStashed(benchmark::State &state)
{
    reloadFile(state, "bench.kvg");
}

// Primitives of two types, each kind made in one run: the stash holds the
// meshes below the polygons, and the rebuild asks for the meshes first.
const unsigned kMixed = 50000;

void buildMixed(GEO_Detail &d, bool meshesFirst)
{
    for (int pass = 0; pass < 2; pass++) {
        const unsigned type = (pass == 0) == meshesFirst ? GEOPRIMMESH : GEOPRIMPOLY;
        for (unsigned i = 0; i < kMixed; i++)
            benchmark::DoNotOptimize(d.appendPrimitive(type));
    }
}

void BM_RebuildMixedTypesFromStash(benchmark::State &state)
{
    BenchDetail d;
    buildMixed(d, false);
    for (auto _ : state) {
        d.stashAll();
        buildMixed(d, true);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kMixed);
}

void BM_RebuildMixedTypesNew(benchmark::State &state)
{
    BenchDetail d;
    buildMixed(d, false);
    for (auto _ : state) {
        d.stashAll();
        d.destroyStashed();
        buildMixed(d, true);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kMixed);
}

void BM_LoadBinary(benchmark::State &state)
{
    loadFile(state, "bench.bgeo");
}

// The binary file loaded by name, as the fread row reads it: the loader
// reads the bytes itself.
void BM_LoadBinaryFile(benchmark::State &state)
{
    std::string path = benchFile("bench.bgeo");
    long faults = minorFaults();
    for (auto _ : state) {
        BenchDetail d;
        if (d.load(path.c_str()) != 0) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(d.numPoints());
    }
    countFaults(state, faults);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

void BM_LoadText(benchmark::State &state)
{
    loadFile(state, "bench.kvg");
}

// A text file of n points whose index attribute holds 2n strings: every
// other one used by no point, the used ones copies of seven texts. The
// load tidies the table (drops the unused strings, merges the copies):
// linear in the table's length.
std::string manyIndexStrings(int n)
{
    std::string f = "PGEO\nNPoints " + std::to_string(n) +
                    " NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
                    "NPointAttrib 1 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n"
                    "PointAttrib\nmat 1 index " + std::to_string(2 * n);
    for (int i = 0; i < n; i++)
        f += " t" + std::to_string(i % 7) + " u" + std::to_string(i);
    f += "\n";
    for (int i = 0; i < n; i++)
        f += "0 0 0 1 (" + std::to_string(2 * i) + ")\n";
    f += "beginExtra\nendExtra\n";
    return f;
}

void BM_LoadManyIndexStrings(benchmark::State &state)
{
    const int n = int(state.range(0));
    const std::string f = manyIndexStrings(n);
    for (auto _ : state) {
        BenchDetail d;
        std::istringstream is(f);
        if (d.load(is) != 0) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(d.numPoints());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// The binary file read again by name into the detail kept between rounds,
// as the File operator does every cook: its elements are stashed, the file
// is loaded taking them back, and what is left over is destroyed. Heap
// calls and page faults are counted per warm reload.
int reloadKept(BenchDetail &d, const std::string &path)
{
    d.stashAll();
    const int r = d.load(path.c_str());
    d.destroyStashed();
    return r;
}

void BM_ReloadBinaryFileKept(benchmark::State &state)
{
    std::string path = benchFile("bench.bgeo");
    BenchDetail d;
    if (reloadKept(d, path) != 0 || reloadKept(d, path) != 0) {
        state.SkipWithError("load failed");
        return;
    }
    kvbench::WarmFigures warm;
    for (auto _ : state) {
        if (reloadKept(d, path) != 0) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(d.numPoints());
    }
    warm.report(state);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

// fread and swap of the same file into a kept buffer: one round of the
// anchor.
int64_t freadSwap(const std::string &path, std::vector<uint32_t> &words)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    words.resize(size_t(size) / 4 + 1);
    size_t got = std::fread(words.data(), 1, size_t(size), f);
    std::fclose(f);
    for (uint32_t &w : words)
        w = __builtin_bswap32(w);
    benchmark::DoNotOptimize(words.data());
    return int64_t(got);
}

// A string table filled as the Point operator fills it, one text per point:
// n distinct texts, then each of them again (found, not added). The
// attribute is kept between rounds and emptied before each, as a detail
// rebuilt every cook empties it; the row beside it makes the same adds in
// a plain std::unordered_map<std::string, int>. Both fit O(n): an add takes
// constant expected time, and the warm table makes no heap call.
std::vector<std::string> pointTexts(int n)
{
    std::vector<std::string> t;
    t.reserve(size_t(n));
    for (int i = 0; i < n; i++)
        t.push_back("pt" + std::to_string(i));
    return t;
}

void BM_AddIndexStrings(benchmark::State &state)
{
    const int n = int(state.range(0));
    const std::vector<std::string> texts = pointTexts(n);
    GB_Attribute a("instance", 4, GB_ATTRIB_INDEX, nullptr);
    for (const std::string &t : texts)
        a.addIndexString(t.c_str());
    kvbench::WarmFigures warm;
    for (auto _ : state) {
        a.clearIndexStrings();
        for (int pass = 0; pass < 2; pass++)
            for (const std::string &t : texts)
                benchmark::DoNotOptimize(a.addIndexString(t.c_str()));
    }
    warm.report(state);
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * n);
    state.SetComplexityN(n);
}

void BM_AddStringsUnorderedMap(benchmark::State &state)
{
    const int n = int(state.range(0));
    const std::vector<std::string> texts = pointTexts(n);
    std::unordered_map<std::string, int> map;
    for (auto _ : state) {
        map.clear();
        for (int pass = 0; pass < 2; pass++)
            for (const std::string &t : texts)
                benchmark::DoNotOptimize(map.try_emplace(t, int(map.size())).first->second);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * n);
    state.SetComplexityN(n);
}

// The kept-detail reload and the fread anchor interleaved round by round:
// the counter "ratio" is the median of the per-round ratios, so a change
// in the machine's load touches both sides of each ratio alike.
void BM_ReloadKeptVsFreadPaired(benchmark::State &state)
{
    std::string path = benchFile("bench.bgeo");
    BenchDetail d;
    std::vector<uint32_t> words;
    if (reloadKept(d, path) != 0 || freadSwap(path, words) < 0) {
        state.SkipWithError("load failed");
        return;
    }
    std::vector<double> ratios, ours, anchor;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (reloadKept(d, path) != 0) {
            state.SkipWithError("load failed");
            return;
        }
        const auto t1 = Clock::now();
        freadSwap(path, words);
        const auto t2 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        const double b = std::chrono::duration<double>(t2 - t1).count();
        ours.push_back(a);
        anchor.push_back(b);
        ratios.push_back(a / b);
    }
    auto median = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    state.counters["ratio"] = median(ratios);
    state.counters["ours_ms"] = median(ours) * 1e3;
    state.counters["fread_ms"] = median(anchor) * 1e3;
}

// The binary file loaded by name into a new detail beside the fread
// anchor, interleaved round by round (see bench_paired.h); the counters
// show each side's page faults. Both sides time the read alone and no
// teardown: the anchor reads into a buffer it keeps from round to round,
// and the detail of a round is made before it and destroyed after it,
// outside the timing (tearing down a million points and polygons is work
// the anchor has no counterpart for).
void BM_LoadNewVsFreadPaired(benchmark::State &state)
{
    std::string path = benchFile("bench.bgeo");
    std::vector<uint32_t> words;
    std::unique_ptr<BenchDetail> d;
    bool ok = freadSwap(path, words) >= 0;
    for (int warm = 0; ok && warm < 2; warm++) {
        d = std::make_unique<BenchDetail>();
        ok = d->load(path.c_str()) == 0;
    }
    if (!ok) {
        state.SkipWithError("load failed");
        return;
    }
    bench_paired::rounds(
        state, [&d] { d = std::make_unique<BenchDetail>(); },
        [&path, &ok, &d] {
            ok = ok && d->load(path.c_str()) == 0;
            benchmark::DoNotOptimize(d->numPoints());
        },
        [&path, &words] { freadSwap(path, words); });
    if (!ok)
        state.SkipWithError("load failed");
}

// The yardstick of the binary form: the same bytes read with fread, every
// 32-bit word swapped.
void BM_FreadSwapBinary(benchmark::State &state)
{
    std::string path = benchFile("bench.bgeo");
    std::vector<uint32_t> words;
    int64_t bytes = 0;
    long faults = minorFaults();
    for (auto _ : state) {
        bytes = freadSwap(path, words);
        if (bytes < 0) {
            state.SkipWithError("no bench file");
            return;
        }
    }
    countFaults(state, faults);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

// The yardstick of the text form: every number of the same text parsed with
// std::from_chars (words that are not numbers skipped).
void BM_FromCharsText(benchmark::State &state)
{
    std::string text = readAll(benchFile("bench.kvg"));
    for (auto _ : state) {
        const char *p = text.data(), *end = p + text.size();
        double sum = 0;
        while (p < end) {
            while (p < end && (*p == ' ' || *p == '\n'))
                p++;
            const char *w = p;
            while (p < end && *p != ' ' && *p != '\n')
                p++;
            float v;
            if (std::from_chars(w, p, v).ec == std::errc())
                sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

// A million quads over a grid of points.
BenchDetail &quadDetail()
{
    static BenchDetail *d = nullptr;
    if (!d) {
        d = new BenchDetail;
        const int side = 1001;
        for (int i = 0; i < side * side; i++)
            d->appendPoint()->setPos(UT_Vector4(float(i % side), float(i / side),
                                                float((i * 7) % 13) * 0.1f, 1));
        for (int y = 0; y + 1 < side; y++)
            for (int x = 0; x + 1 < side; x++) {
                auto *p = static_cast<GEO_PrimPoly *>(d->appendPrimitive(GEOPRIMPOLY));
                int a = y * side + x;
                for (int k : {a, a + 1, a + side + 1, a + side})
                    p->appendVertex(d->point(unsigned(k)));
                p->close();
            }
    }
    return *d;
}

void BM_NewellNormals(benchmark::State &state)
{
    BenchDetail &d = quadDetail();
    for (auto _ : state) {
        float sum = 0;
        for (unsigned i = 0, n = d.numPrimitives(); i < n; i++)
            sum += d.primitive(i)->computeNormal().z();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * d.numPrimitives());
}

// The same normals from a flat position array and a flat index array.
void BM_NewellFlat(benchmark::State &state)
{
    BenchDetail &d = quadDetail();
    std::vector<float> pos;
    std::vector<int> idx;
    for (unsigned i = 0; i < d.numPoints(); i++)
        for (int a = 0; a < 3; a++)
            pos.push_back(d.point(i)->getPos()[a]);
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        for (int k = 0; k < 4; k++)
            idx.push_back(d.primitive(i)->getVertex(unsigned(k)).getPt()->getNum());
    for (auto _ : state) {
        float sum = 0;
        for (size_t q = 0; q < idx.size(); q += 4) {
            float nx = 0, ny = 0, nz = 0;
            for (int k = 0; k < 4; k++) {
                const float *a = &pos[size_t(3 * idx[q + size_t(k)])];
                const float *b = &pos[size_t(3 * idx[q + size_t((k + 1) % 4)])];
                nx += (a[2] + b[2]) * (b[1] - a[1]);
                ny += (a[0] + b[0]) * (b[2] - a[2]);
                nz += (a[1] + b[1]) * (b[0] - a[0]);
            }
            float l = std::sqrt(nx * nx + ny * ny + nz * nz);
            sum += l > 0 ? nz / l : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(idx.size() / 4));
}

const int kSegments = 1000;
const int kSamples = 64;

std::vector<UT_Vector4> controlPoints()
{
    std::vector<UT_Vector4> cv;
    for (int i = 0; i < kSegments + 3; i++)
        cv.emplace_back(float(i), float((i * 5) % 7), float((i * 3) % 4), 1.0f);
    return cv;
}

// Uniform cubic B-spline segments sampled by forward differencing: the
// rates of change at each segment's start, then additions only.
void BM_ForwardDiffCubic(benchmark::State &state)
{
    std::vector<UT_Vector4> cv = controlPoints();
    std::vector<UT_Vector4> out(size_t(kSegments) * kSamples);
    GB_BasisMatrix m;
    for (auto _ : state) {
        m.compute(4, 1.0f / float(kSamples));
        for (int s = 0; s < kSegments; s++) {
            const UT_Vector4 *p = &cv[size_t(s)];
            UT_Vector4 r[4];
            for (int a = 0; a < 4; a++) {
                float p0 = p[0][a], p1 = p[1][a], p2 = p[2][a], p3 = p[3][a];
                r[0][a] = (p0 + 4 * p1 + p2) / 6;
                r[1][a] = (p2 - p0) / 2;
                r[2][a] = p0 - 2 * p1 + p2;
                r[3][a] = -p0 + 3 * p1 - 3 * p2 + p3;
            }
            m.evalCurve(kSamples, s * kSamples, r, out.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSegments * kSamples);
}

// The same samples by de Boor's algorithm on the uniform knot vector.
void BM_DeBoorCubic(benchmark::State &state)
{
    std::vector<UT_Vector4> cv = controlPoints();
    std::vector<UT_Vector4> out(size_t(kSegments) * kSamples);
    for (auto _ : state) {
        for (int s = 0; s < kSegments; s++) {
            for (int k = 0; k < kSamples; k++) {
                float t = float(s + 3) + float(k) / float(kSamples);
                UT_Vector4 d[4];
                for (int j = 0; j < 4; j++)
                    d[j] = cv[size_t(s + j)];
                int span = s + 3;
                for (int r = 1; r <= 3; r++)
                    for (int j = 3; j >= r; j--) {
                        int i = span - 3 + j;
                        float alpha = (t - float(i)) / float(3 + 1 - r);
                        for (int a = 0; a < 4; a++)
                            d[j][a] = (1 - alpha) * d[j - 1][a] + alpha * d[j][a];
                    }
                out[size_t(s * kSamples + k)] = d[3];
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSegments * kSamples);
}

} // namespace

BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadBinaryStashed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinaryFile)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_FreadSwapBinary)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ReloadBinaryFileKept)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ReloadKeptVsFreadPaired)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_LoadNewVsFreadPaired)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddIndexStrings)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_AddStringsUnorderedMap)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_LoadManyIndexStrings)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadTextStashed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildMixedTypesFromStash)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildMixedTypesNew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewellNormals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewellFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardDiffCubic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeBoorCubic)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
