// Rays against a density tree of 10,000 metaballs. The ray queries first
// collect the leaves whose boxes a ray crosses (their enter and leave
// events) through the tree's kd-tree index; when Embree 3 is installed the
// same boxes go into its BVH as user geometry, whose intersection callback
// records every box crossed without ending the traversal, and the two
// collections are measured side by side. The first crossings of the
// surfaces (the full query: collection, sorting, activation sweep and
// root search) are reported as hits per second.
#include "bench_metaballs.h"
#include "geo/GEO_MetaNode.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#ifdef KV_HAVE_EMBREE
#include "bench/bench_embree.h"
#endif

namespace {

const int BALLS = 10000;
const int RAYS = 1000;

// Balls of radius 0.5 to 1.5 scattered through a cube of side 60: a ray
// across it crosses a few dozen boxes.
struct Scene {
    GEO_MetaSum sum;
    std::vector<GEO_MetaLeaf *> leaves;
    std::vector<UT_Vector3> origins, directions;

    Scene()
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> pos(0, 60);
        kvbench::scatterBalls(sum, BALLS, 60, 0.5f, 1.5f, rng, &leaves);
        sum.buildIndex();
        // From the face z = -5 to random points of the far face.
        for (int r = 0; r < RAYS; r++) {
            UT_Vector3 o(pos(rng), pos(rng), -5), to(pos(rng), pos(rng), 65);
            origins.push_back(o);
            directions.push_back(to - o);
        }
    }
};

Scene &scene()
{
    static Scene s;
    return s;
}

void BM_MetaCollectLeaves(benchmark::State &state)
{
    Scene &s = scene();
    GEO_MetaIndex *index = s.sum.index();
    GEO_MetaRayEventList events;
    long crossed = 0, rays = 0;
    for (auto _ : state) {
        for (int r = 0; r < RAYS; r++) {
            events.clear();
            index->collectRayEvents(GEO_MetaRay(s.origins[size_t(r)], s.directions[size_t(r)]),
                                    events);
            crossed += long(events.size() / 2);
        }
        rays += RAYS;
    }
    state.counters["rays/s"] = benchmark::Counter(double(rays), benchmark::Counter::kIsRate);
    state.counters["leaves/ray"] = double(crossed) / double(rays ? rays : 1);
}
BENCHMARK(BM_MetaCollectLeaves)->Unit(benchmark::kMillisecond);

void BM_MetaFirstHits(benchmark::State &state)
{
    Scene &s = scene();
    long hits = 0, rays = 0;
    for (auto _ : state) {
        for (int r = 0; r < RAYS; r++) {
            float t;
            hits += s.sum.intersectRayFirst(GEO_MetaRay(s.origins[size_t(r)], s.directions[size_t(r)]),
                                            UT_Vector2(0, 1), t);
        }
        rays += RAYS;
    }
    state.counters["rays/s"] = benchmark::Counter(double(rays), benchmark::Counter::kIsRate);
    state.counters["hits/s"] = benchmark::Counter(double(hits), benchmark::Counter::kIsRate);
    state.counters["hit share"] = double(hits) / double(rays ? rays : 1);
}
BENCHMARK(BM_MetaFirstHits)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_EMBREE

// The intersection context carries the list the callback fills.
struct CollectContext {
    RTCIntersectContext context;
    std::vector<std::pair<float, unsigned>> *crossed;
};

void boxBounds(const RTCBoundsFunctionArguments *args)
{
    const auto *leaves = static_cast<const std::vector<GEO_MetaLeaf *> *>(args->geometryUserPtr);
    const UT_BoundingBox &b = (*leaves)[args->primID]->bounds();
    RTCBounds *out = args->bounds_o;
    out->lower_x = b.xmin;
    out->lower_y = b.ymin;
    out->lower_z = b.zmin;
    out->upper_x = b.xmax;
    out->upper_y = b.ymax;
    out->upper_z = b.zmax;
}

// The same slab test as the leaves' own; every box crossed is recorded
// with its entry, and no hit is reported, so the traversal goes on.
void boxCrossing(const RTCIntersectFunctionNArguments *args)
{
    if (!args->valid[0])
        return;
    const auto *leaves = static_cast<const std::vector<GEO_MetaLeaf *> *>(args->geometryUserPtr);
    auto *rh = reinterpret_cast<RTCRayHit *>(args->rayhit);
    const UT_BoundingBox &b = (*leaves)[args->primID]->bounds();
    const float o[3] = {rh->ray.org_x, rh->ray.org_y, rh->ray.org_z};
    const float d[3] = {rh->ray.dir_x, rh->ray.dir_y, rh->ray.dir_z};
    float tnear = 0, tfar = 1e20f;
    for (int m = 0; m < 3; m++) {
        float inv = 1.0f / d[m];
        float lo = b.bound(2 * m), hi = b.bound(2 * m + 1);
        float farT = ((inv <= 0 ? lo : hi) - o[m]) * inv;
        float nearT = ((inv <= 0 ? hi : lo) - o[m]) * inv;
        if (farT < tfar) {
            if (farT < tnear)
                return;
            tfar = farT;
        }
        if (nearT > tnear) {
            if (nearT > tfar)
                return;
            tnear = nearT;
        }
    }
    reinterpret_cast<const CollectContext *>(args->context)->crossed->emplace_back(tnear, args->primID);
}

RTCScene embreeBoxes(RTCDevice device, std::vector<GEO_MetaLeaf *> &leaves)
{
    RTCScene scene = rtcNewScene(device);
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_MEDIUM);
    RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_USER);
    rtcSetGeometryUserPrimitiveCount(geom, unsigned(leaves.size()));
    rtcSetGeometryUserData(geom, &leaves);
    rtcSetGeometryBoundsFunction(geom, boxBounds, nullptr);
    rtcSetGeometryIntersectFunction(geom, boxCrossing);
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    rtcReleaseGeometry(geom);
    rtcCommitScene(scene);
    return scene;
}

void BM_EmbreeCollectBoxes(benchmark::State &state)
{
    Scene &s = scene();
    RTCDevice device = rtcNewDevice("threads=1");
    RTCScene es = embreeBoxes(device, s.leaves);
    std::vector<std::pair<float, unsigned>> crossed;
    CollectContext ctx;
    rtcInitIntersectContext(&ctx.context);
    ctx.crossed = &crossed;
    long total = 0, rays = 0;
    for (auto _ : state) {
        for (int r = 0; r < RAYS; r++) {
            crossed.clear();
            const UT_Vector3 &o = s.origins[size_t(r)], &d = s.directions[size_t(r)];
            RTCRayHit rh = benchEmbreeRay(o, d, 1e20f);
            rtcIntersect1(es, &ctx.context, &rh);
            total += long(crossed.size());
        }
        rays += RAYS;
    }
    rtcReleaseScene(es);
    rtcReleaseDevice(device);
    state.counters["rays/s"] = benchmark::Counter(double(rays), benchmark::Counter::kIsRate);
    state.counters["leaves/ray"] = double(total) / double(rays ? rays : 1);
}
BENCHMARK(BM_EmbreeCollectBoxes)->Unit(benchmark::kMillisecond);

#endif

} // namespace

BENCHMARK_MAIN();
