// Speed of the ray tree: building over a grid of triangles and over a
// random soup, nearest hits of incoherent and coherent rays, the tree
// against a flat pass over the same leaves at 10 to 1,000 triangles (where
// the hierarchy starts to pay), and parity inside tests of points in a
// closed mesh. The counters report the tree's bytes per triangle. Where
// Embree 3 is installed, its scene build (medium quality) and rtcIntersect1
// run beside them on the same triangles and rays, on one thread and on its
// default threads, and alternating with the tree round by round.
#include <benchmark/benchmark.h>

#include "bench/bench_grid.h"

#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSphere.h"
#include "gu/ray/GU_RayTree.h"

#ifdef KV_HAVE_EMBREE
#include "bench/bench_embree.h"
#include "bench/bench_memory.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#endif

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

// A rows x cols grid of quads split into triangles, gently waved.
std::unique_ptr<GU_Detail>
gridDetail(int rows, int cols)
{
    return benchTriangleGrid(rows, cols, [](int r, int c) {
        float x = float(c), y = float(r);
        return UT_Vector4(x, y, 0.3f * std::sin(0.1f * x), 1);
    });
}

// n random triangles in a 100-unit cube.
std::unique_ptr<GU_Detail>
soupDetail(int n)
{
    auto d = std::make_unique<GU_Detail>();
    std::mt19937 g(1);
    std::uniform_real_distribution<float> u(0, 100), s(-1, 1);
    for (int i = 0; i < n; i++) {
        GEO_PrimPoly *p = GU_PrimPoly::build(d.get(), 3, 0, 1);
        float cx = u(g), cy = u(g), cz = u(g);
        for (int k = 0; k < 3; k++)
            p->getVertex(unsigned(k)).getPt()->setPos(
                UT_Vector4(cx + s(g), cy + s(g), cz + s(g), 1));
    }
    return d;
}

// Details are built once per size and kept for every benchmark.
const GU_Detail &
cached(int kind, int n)
{
    static std::map<std::pair<int, int>, std::unique_ptr<GU_Detail>> details;
    auto &slot = details[{kind, n}];
    if (!slot)
        slot = kind == 0 ? gridDetail(n / 2000 > 0 ? 1000 : 10, n / 2000 > 0 ? n / 2000 : n / 20)
                         : soupDetail(n);
    return *slot;
}

void
BM_BuildGrid(benchmark::State &state)
{
    const GU_Detail &d = cached(0, int(state.range(0)));
    size_t bytes = 0;
    int leaves = 0;
    for (auto _ : state) {
        GU_RayTree tree(&d);
        bytes = tree.memoryBytes();
        leaves = tree.leafCount();
        benchmark::DoNotOptimize(leaves);
    }
    state.counters["bytes/tri"] = leaves ? double(bytes) / leaves : 0;
}
BENCHMARK(BM_BuildGrid)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void
BM_BuildSoup(benchmark::State &state)
{
    const GU_Detail &d = cached(1, int(state.range(0)));
    size_t bytes = 0;
    int leaves = 0, nodes = 0;
    for (auto _ : state) {
        GU_RayTree tree(&d);
        bytes = tree.memoryBytes();
        leaves = tree.leafCount();
        nodes = tree.nodeCount();
        benchmark::DoNotOptimize(leaves);
    }
    state.counters["bytes/tri"] = leaves ? double(bytes) / leaves : 0;
    state.counters["nodes/tri"] = leaves ? double(nodes) / leaves : 0;
}
BENCHMARK(BM_BuildSoup)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The 4,096 rays of the hit benchmarks: incoherent (random origins and
// directions through the soup) or coherent (a camera's rows of rays).
void
hitRays(bool coherent, std::vector<UT_Vector3> &org, std::vector<UT_Vector3> &dir)
{
    std::mt19937 g(3);
    std::uniform_real_distribution<float> u(0, 100), s(-1, 1);
    org.resize(4096);
    dir.resize(4096);
    for (int i = 0; i < 4096; i++) {
        if (coherent) {
            org[size_t(i)] = UT_Vector3(50, 50, -50);
            dir[size_t(i)] = UT_Vector3((float(i % 64) - 32) / 64, (float(i / 64) - 32) / 64, 1);
        } else {
            org[size_t(i)] = UT_Vector3(u(g), u(g), u(g));
            dir[size_t(i)] = UT_Vector3(s(g), s(g), s(g));
        }
    }
}

// The tree over the million-triangle soup, built once.
GU_RayTree &
soupTree()
{
    static GU_RayTree *tree = new GU_RayTree(&cached(1, 1000000));
    return *tree;
}

// Nearest hits of the 4,096 rays per iteration.
void
BM_NearestHits(benchmark::State &state)
{
    GU_RayTree *tree = &soupTree();
    bool coherent = state.range(0) != 0;
    std::vector<UT_Vector3> org, dir;
    hitRays(coherent, org, dir);
    long hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4096; i++) {
            GU_RayInfo info;
            info.init(1e18f, 0, GU_FIND_NEAREST, 0.0f);
            hits += tree->sendRay(org[size_t(i)], dir[size_t(i)], info) > 0;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
    state.counters["hit%"] = 100.0 * double(hits) / double(state.iterations() * 4096);
}
BENCHMARK(BM_NearestHits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The hierarchy against the flat pass at small leaf counts.
void
BM_SmallTree(benchmark::State &state)
{
    const GU_Detail &d = cached(1, int(state.range(0)));
    GU_RayTree tree(&d);
    bool flat = state.range(1) != 0;
    std::mt19937 g(4);
    std::uniform_real_distribution<float> u(0, 100), s(-1, 1);
    std::vector<UT_Vector3> org(1024), dir(1024);
    for (int i = 0; i < 1024; i++) {
        org[size_t(i)] = UT_Vector3(u(g), u(g), u(g));
        dir[size_t(i)] = UT_Vector3(s(g), s(g), s(g));
    }
    for (auto _ : state)
        for (int i = 0; i < 1024; i++) {
            GU_RayInfo info;
            info.init(1e18f, 0, GU_FIND_NEAREST, 0.0f);
            if (flat)
                benchmark::DoNotOptimize(tree.sendRayBrute(org[size_t(i)], dir[size_t(i)], info));
            else
                benchmark::DoNotOptimize(tree.sendRay(org[size_t(i)], dir[size_t(i)], info));
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_SmallTree)
    ->ArgsProduct({{10, 32, 100, 1000}, {0, 1}})
    ->ArgNames({"tris", "flat"});

// Parity tests (3 rays each) of points in a closed sphere of 8,000
// triangles.
void
BM_ParityInside(benchmark::State &state)
{
    static GU_Detail d;
    static GU_RayTree *tree = nullptr;
    if (!tree) {
        GU_SphereParms parms;
        parms.detail = &d;
        parms.frequency = 20;
        GU_PrimSphere::build(parms, GEOPRIMPOLY);
        tree = new GU_RayTree(&d);
    }
    std::mt19937 g(5);
    std::uniform_real_distribution<float> u(-1.1f, 1.1f);
    std::vector<UT_Vector3> pts(1000);
    for (UT_Vector3 &p : pts)
        p = UT_Vector3(u(g), u(g), u(g));
    int inside = 0;
    for (auto _ : state)
        for (const UT_Vector3 &p : pts)
            inside += tree->isInside(p);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    benchmark::DoNotOptimize(inside);
}
BENCHMARK(BM_ParityInside)->Unit(benchmark::kMillisecond);


#ifdef KV_HAVE_EMBREE

// The detail's triangles as flat arrays, taken once outside the timing.
struct FlatTriangles {
    std::vector<float> xyz;        // 3 floats per vertex, one vertex per corner
    std::vector<uint32_t> index;   // 3 per triangle
};

const FlatTriangles &
flat(int kind, int n)
{
    static std::map<std::pair<int, int>, FlatTriangles> all;
    FlatTriangles &f = all[{kind, n}];
    if (!f.index.empty())
        return f;
    const GU_Detail &d = cached(kind, n);
    const GEO_PrimList &prims = d.primitives();
    for (GEO_Primitive *p = prims.head(nullptr); p; p = prims.next(p, nullptr)) {
        for (unsigned k = 0; k < 3; k++) {
            UT_Vector4 pos = p->getVertex(k).getPt()->getPos();
            f.index.push_back(uint32_t(f.xyz.size() / 3));
            f.xyz.push_back(pos.x());
            f.xyz.push_back(pos.y());
            f.xyz.push_back(pos.z());
        }
    }
    return f;
}

std::atomic<int64_t> theEmbreeBytes{0};

bool
countEmbreeBytes(void *, ssize_t bytes, bool)
{
    theEmbreeBytes += bytes;
    return true;
}

RTCScene
embreeScene(RTCDevice device, const FlatTriangles &f)
{
    RTCScene scene = rtcNewScene(device);
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_MEDIUM);
    RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    size_t verts = f.xyz.size() / 3, tris = f.index.size() / 3;
    float *v = static_cast<float *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), verts));
    std::copy(f.xyz.begin(), f.xyz.end(), v);
    unsigned *ix = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), tris));
    std::copy(f.index.begin(), f.index.end(), ix);
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    rtcReleaseGeometry(geom);
    rtcCommitScene(scene);
    return scene;
}

// Arg 0: the grid (0) or the soup (1); arg 1: one thread (1) or Embree's
// default (0).
void
BM_EmbreeBuild(benchmark::State &state)
{
    const FlatTriangles &f = flat(int(state.range(0)), 1000000);
    RTCDevice device = rtcNewDevice(state.range(1) ? "threads=1" : nullptr);
    rtcSetDeviceMemoryMonitorFunction(device, countEmbreeBytes, nullptr);
    int64_t bytes = 0;
    for (auto _ : state) {
        theEmbreeBytes = 0;
        RTCScene scene = embreeScene(device, f);
        bytes = theEmbreeBytes;
        rtcReleaseScene(scene);
    }
    state.counters["bytes/tri"] = double(bytes) / double(f.index.size() / 3);
    rtcReleaseDevice(device);
}
BENCHMARK(BM_EmbreeBuild)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"soup", "one_thread"})
    ->Unit(benchmark::kMillisecond);

// The median of a list of round figures.
double
medianOf(std::vector<double> &v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The tree's build and Embree's one-thread scene build alternating over the
// same million triangles, each round timed on its own; the counters are the
// medians of the rounds' ratios (ours / Embree) and times. Arg: the grid (0)
// or the soup (1).
void
BM_BuildPairedWithEmbree(benchmark::State &state)
{
    const int kind = int(state.range(0));
    const GU_Detail &d = cached(kind, 1000000);
    const FlatTriangles &f = flat(kind, 1000000);
    RTCDevice device = rtcNewDevice("threads=1");
    std::vector<double> ratios, ours, theirs;
    bool swap = false;
    int leaves = 0;
    long faults[2] = {0, 0};
    for (auto _ : state) {
        double took[2] = {0, 0};
        for (int k = 0; k < 2; k++) {
            const bool doOurs = (k == 0) != swap;
            const long before = bench_memory::minorFaults();
            auto t0 = std::chrono::steady_clock::now();
            if (doOurs) {
                GU_RayTree tree(&d);
                leaves = tree.leafCount();
            } else {
                rtcReleaseScene(embreeScene(device, f));
            }
            auto t1 = std::chrono::steady_clock::now();
            took[doOurs ? 0 : 1] = std::chrono::duration<double, std::milli>(t1 - t0).count();
            faults[doOurs ? 0 : 1] += bench_memory::minorFaults() - before;
        }
        swap = !swap;
        ratios.push_back(took[1] > 0 ? took[0] / took[1] : 0);
        ours.push_back(took[0]);
        theirs.push_back(took[1]);
    }
    benchmark::DoNotOptimize(leaves);
    state.counters["ratio"] = medianOf(ratios);
    state.counters["ours_ms"] = medianOf(ours);
    state.counters["embree_ms"] = medianOf(theirs);
    state.counters["ours_minflt"] = benchmark::Counter(double(faults[0]), benchmark::Counter::kAvgIterations);
    state.counters["embree_minflt"] = benchmark::Counter(double(faults[1]), benchmark::Counter::kAvgIterations);
    rtcReleaseDevice(device);
}
BENCHMARK(BM_BuildPairedWithEmbree)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"soup"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

// Embree's scene over the soup on one thread, built once.
RTCScene
embreeSoup()
{
    static RTCDevice device = rtcNewDevice("threads=1");
    static RTCScene scene = embreeScene(device, flat(1, 1000000));
    return scene;
}

// The same rays as BM_NearestHits through rtcIntersect1.
void
BM_EmbreeNearestHits(benchmark::State &state)
{
    RTCScene scene = embreeSoup();
    bool coherent = state.range(0) != 0;
    std::vector<UT_Vector3> org, dir;
    hitRays(coherent, org, dir);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    long hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4096; i++) {
            RTCRayHit rh = benchEmbreeRay(org[size_t(i)], dir[size_t(i)], 1e18f);
            rtcIntersect1(scene, &context, &rh);
            hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
    state.counters["hit%"] = 100.0 * double(hits) / double(state.iterations() * 4096);
}
BENCHMARK(BM_EmbreeNearestHits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The tree and rtcIntersect1 alternating on the same rays within one loop,
// each round timed on its own: on a shared machine whose speed drifts, the
// median of the rounds' ratios (ours / Embree) stays steady where separate
// runs do not.
void
BM_NearestHitsPairedWithEmbree(benchmark::State &state)
{
    GU_RayTree &tree = soupTree();
    RTCScene scene = embreeSoup();
    std::vector<UT_Vector3> org, dir;
    hitRays(state.range(0) != 0, org, dir);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    std::vector<double> ratios, ours, theirs;
    ratios.reserve(1 << 16);
    ours.reserve(1 << 16);
    theirs.reserve(1 << 16);
    long hits = 0;
    bool swap = false;
    for (auto _ : state) {
        double took[2] = {0, 0};
        for (int k = 0; k < 2; k++) {
            const bool doOurs = (k == 0) != swap;
            auto t0 = std::chrono::steady_clock::now();
            for (size_t i = 0; i < org.size(); i++) {
                if (doOurs) {
                    GU_RayInfo info;
                    info.init(1e18f, 0, GU_FIND_NEAREST, 0.0f);
                    hits += tree.sendRay(org[i], dir[i], info) > 0;
                } else {
                    RTCRayHit rh = benchEmbreeRay(org[i], dir[i], 1e18f);
                    rtcIntersect1(scene, &context, &rh);
                    hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
                }
            }
            auto t1 = std::chrono::steady_clock::now();
            took[doOurs ? 0 : 1] = std::chrono::duration<double, std::milli>(t1 - t0).count();
        }
        swap = !swap;
        if (ratios.size() < ratios.capacity()) {
            ratios.push_back(took[1] > 0 ? took[0] / took[1] : 0);
            ours.push_back(took[0]);
            theirs.push_back(took[1]);
        }
    }
    state.counters["ratio"] = medianOf(ratios);
    state.counters["ours_ms"] = medianOf(ours);
    state.counters["embree_ms"] = medianOf(theirs);
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_NearestHitsPairedWithEmbree)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"coherent"})
    ->Unit(benchmark::kMillisecond);

#endif

} // namespace

BENCHMARK_MAIN();
