// 10^5 particles under an external force and drag, bouncing in a limit box,
// 100 steps: the particle operator's simulation state against a plain
// struct-of-arrays loop doing the same arithmetic (Euler velocity update,
// move, per-axis clamp and reflection, ageing). Then the same particles
// bouncing off a waved floor of 10^4 triangles for 10 steps: the state
// with its ray tree against the plain loop sending the same rays through
// Embree 3's rtcIntersect1 (where Embree is installed), with the same
// bounce arithmetic.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPart.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "sop/SOP_SimState.h"

#ifdef KV_HAVE_EMBREE
#include "bench/bench_embree.h"
#endif

namespace {

const int theCount = 100000;
const int theSteps = 100;
const float theDt = 1.0f / 30.0f;
// The collision rows: 50 x 100 quads, two triangles each, and fewer steps
// (every particle sends at least one ray per step); both rows run five
// cooks of 10 steps, so that they simulate the same time.
const int theFloorRows = 50, theFloorCols = 100;
const int theCollideSteps = 10;

// Starting velocities of a fixed pseudo-random pattern.
void startVelocity(int i, float v[3])
{
    unsigned s = unsigned(i) * 2654435761u;
    for (int a = 0; a < 3; a++) {
        s = s * 1664525u + 1013904223u;
        v[a] = float(s & 0xFFFF) / 65536.0f * 4.0f - 2.0f;
    }
}

std::unique_ptr<GU_Detail> makeSource()
{
    auto d = std::make_unique<GU_Detail>();
    const float z[3] = {0, 0, 0};
    const int vel = d->addAttribute("v", 12, GB_ATTRIB_VECTOR, z, GEO_POINT_DICT);
    for (int i = 0; i < theCount; i++) {
        GEO_Point *p = d->appendPoint();
        p->setPos(UT_Vector4(float(i % 100) / 100.0f - 0.5f, float(i / 1000 % 100) / 100.0f - 0.5f,
                             0, 1));
        startVelocity(i, p->getData().floatAt(vel));
    }
    return d;
}

void BM_ParticleSystem(benchmark::State &state)
{
    auto src = makeSource();
    GU_Detail out;
    SOP_ParticleSystem s(nullptr);
    s.setDetail(&out);
    s.setSource(src.get());
    s.setFlags(GU_PART_FOLLOW_PINNED | (GU_PART_HIT_BOUNCE << GU_PART_HIT_SHIFT) |
               (GU_PART_ORDER_STOP << GU_PART_ORDER_SHIFT));
    s.external = UT_Vector3(0, -9.8f, 0);
    s.wind = UT_Vector3(0.5f, 0, 0);
    s.defaultDrag = 0.2f;
    s.lifeExpect = 1e9f;
    s.setLimits(UT_Vector3(-1, -1, -1), UT_Vector3(1, 1, 1));
    s.setBirthValue(float(theCount) / theDt);
    s.reset();
    s.cookToTime(0.0f, theDt, 0); // every source point born
    s.setBirthValue(0.0f);
    if (s.getParticlePrimitive()->getNumLive() != theCount)
        state.SkipWithError("not every particle was born");
    float t = 0.0f;
    for (auto _ : state) {
        t += theSteps * theDt;
        s.cookToTime(t, theDt, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * theCount * theSteps);
}
BENCHMARK(BM_ParticleSystem)->Unit(benchmark::kMillisecond);

// The floor's height at (x, z): about y = -0.6, waved by 0.05.
float floorHeight(float x, float z)
{
    return -0.6f + 0.05f * std::sin(6.0f * x) * std::cos(4.0f * z);
}

// The floor over [-1, 1] in x and z as triangles of a detail.
std::unique_ptr<GU_Detail> makeFloor()
{
    auto d = std::make_unique<GU_Detail>();
    for (int r = 0; r <= theFloorRows; r++)
        for (int c = 0; c <= theFloorCols; c++) {
            const float x = float(c) / theFloorCols * 2.0f - 1.0f;
            const float z = float(r) / theFloorRows * 2.0f - 1.0f;
            d->appendPoint()->setPos(UT_Vector4(x, floorHeight(x, z), z, 1));
        }
    const int n = theFloorCols + 1;
    for (int r = 0; r < theFloorRows; r++)
        for (int c = 0; c < theFloorCols; c++) {
            const int q[4] = {r * n + c, r * n + c + 1, (r + 1) * n + c + 1, (r + 1) * n + c};
            for (int t = 0; t < 2; t++) {
                GEO_PrimPoly *p = GU_PrimPoly::build(d.get(), 3, 0, 0);
                const int idx[3] = {q[0], q[1 + t], q[2 + t]};
                for (int k = 0; k < 3; k++)
                    p->getVertex(unsigned(k)).setPt(d->point(unsigned(idx[k])));
            }
        }
    return d;
}

void BM_ParticleSystemFloor(benchmark::State &state)
{
    auto src = makeSource();
    auto floor = makeFloor();
    GU_Detail out;
    SOP_ParticleSystem s(nullptr);
    s.setDetail(&out);
    s.setSource(src.get());
    s.setCollision(floor.get());
    s.setFlags(GU_PART_FOLLOW_PINNED | (GU_PART_HIT_BOUNCE << GU_PART_HIT_SHIFT) |
               (GU_PART_ORDER_STOP << GU_PART_ORDER_SHIFT));
    s.external = UT_Vector3(0, -9.8f, 0);
    s.wind = UT_Vector3(0.5f, 0, 0);
    s.defaultDrag = 0.2f;
    s.lifeExpect = 1e9f;
    s.setLimits(UT_Vector3(-1, -1, -1), UT_Vector3(1, 1, 1));
    s.setBirthValue(float(theCount) / theDt);
    s.reset();
    s.cookToTime(0.0f, theDt, 0);
    s.setBirthValue(0.0f);
    if (s.getParticlePrimitive()->getNumLive() != theCount)
        state.SkipWithError("not every particle was born");
    float t = 0.0f;
    for (auto _ : state) {
        t += theCollideSteps * theDt;
        s.cookToTime(t, theDt, 0);
        benchmark::ClobberMemory();
    }
    int below = 0;
    for (GEO_Particle *p = s.getParticlePrimitive()->headLive(); p; p = p->next()) {
        const UT_Vector4 &q = p->getPt()->getPos();
        below += q.y() < floorHeight(q.x(), q.z()) - 1e-3f;
    }
    state.counters["below"] = below;
    state.SetItemsProcessed(state.iterations() * theCount * theCollideSteps);
}
BENCHMARK(BM_ParticleSystemFloor)->Iterations(5)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_EMBREE
inline float dot3(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Unit length, left alone when (nearly) zero or already unit.
inline void unit3(float *v)
{
    const float l2 = dot3(v, v);
    if (!(l2 > 1.1754944e-38f) || l2 == 1.0f)
        return;
    const float k = 1.0f / std::sqrt(l2);
    v[0] *= k;
    v[1] *= k;
    v[2] *= k;
}

void BM_PlainArraysEmbreeFloor(benchmark::State &state)
{
    auto floor = makeFloor();
    RTCDevice device = rtcNewDevice("threads=1");
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float *vb = static_cast<float *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float),
        floor->numPoints()));
    for (unsigned i = 0; i < floor->numPoints(); i++) {
        const UT_Vector4 &q = floor->point(i)->getPos();
        vb[3 * i] = q.x();
        vb[3 * i + 1] = q.y();
        vb[3 * i + 2] = q.z();
    }
    unsigned *ib = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned),
        floor->numPrimitives()));
    for (unsigned i = 0; i < floor->numPrimitives(); i++) {
        const auto *poly = static_cast<const GEO_PrimPoly *>(floor->primitive(i));
        for (unsigned k = 0; k < 3; k++)
            ib[3 * i + k] = unsigned(poly->getVertex(k).getPt()->getNum());
    }
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    rtcReleaseGeometry(geom);
    rtcCommitScene(scene);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    {
        // A ray straight down through the middle must meet the floor.
        RTCRayHit probe = benchEmbreeRay(UT_Vector3(0.1f, 0, 0.1f), UT_Vector3(0, -1, 0), 10);
        rtcIntersect1(scene, &context, &probe);
        if (probe.hit.geomID == RTC_INVALID_GEOMETRY_ID ||
            std::fabs(-probe.ray.tfar - floorHeight(0.1f, 0.1f)) > 1e-3f) {
            state.SkipWithError("Embree misses the floor");
            return;
        }
    }

    std::vector<float> p[3], v[3], age(size_t(theCount), 0.0f), life(size_t(theCount), 1e9f);
    for (int a = 0; a < 3; a++) {
        p[a].resize(size_t(theCount));
        v[a].resize(size_t(theCount));
    }
    for (int i = 0; i < theCount; i++) {
        float vel[3];
        startVelocity(i, vel);
        p[0][size_t(i)] = float(i % 100) / 100.0f - 0.5f;
        p[1][size_t(i)] = float(i / 1000 % 100) / 100.0f - 0.5f;
        p[2][size_t(i)] = 0;
        for (int a = 0; a < 3; a++)
            v[a][size_t(i)] = vel[a];
    }
    const float ext[3] = {0, -9.8f, 0}, wind[3] = {0.5f, 0, 0}, drag = 0.2f, mass = 1.0f;
    const float lo = -1, hi = 1, bounce = 1, friction = 1;
    for (auto _ : state) {
        for (int step = 0; step < theCollideSteps; step++) {
            for (size_t i = 0; i < size_t(theCount); i++) {
                age[i] += theDt;
                if (age[i] >= life[i])
                    continue;
                float d[3], q[3], n[3] = {0, 0, 0}, vel[3];
                bool hit = false;
                for (int a = 0; a < 3; a++) {
                    const float f = (wind[a] - v[a][i]) * drag + ext[a] * mass;
                    v[a][i] += f * (theDt / mass);
                    vel[a] = v[a][i];
                    d[a] = vel[a] * theDt;
                    q[a] = p[a][i] + d[a];
                }
                for (int a = 0; a < 3; a++) {
                    if (q[a] > hi) {
                        q[a] = hi;
                        n[0] = n[1] = n[2] = 0;
                        n[a] = -1;
                        hit = true;
                    } else if (q[a] < lo) {
                        q[a] = lo;
                        n[0] = n[1] = n[2] = 0;
                        n[a] = 1;
                        hit = true;
                    }
                }
                const float len = std::sqrt(dot3(d, d));
                if (hit) {
                    float dh[3] = {d[0], d[1], d[2]};
                    unit3(dh);
                    const float k = -dot3(n, dh);
                    for (int a = 0; a < 3; a++)
                        v[a][i] = ((dh[a] + n[a] * k) * friction + n[a] * (k * bounce)) *
                                  (len / theDt);
                    for (int a = 0; a < 3; a++)
                        p[a][i] = q[a];
                    continue;
                }
                if (!(len > 0.0f)) {
                    for (int a = 0; a < 3; a++)
                        p[a][i] = q[a];
                    continue;
                }
                // Up to ten rays: each hit reflects the rest of the move.
                float o[3] = {p[0][i], p[1][i], p[2][i]}, D[3] = {d[0], d[1], d[2]};
                unit3(D);
                float R = len;
                for (int query = 0; query < 10; query++) {
                    RTCRayHit rh = benchEmbreeRay(UT_Vector3(o[0], o[1], o[2]),
                                                  UT_Vector3(D[0], D[1], D[2]),
                                                  query == 0 ? R * 1.025f : R);
                    rtcIntersect1(scene, &context, &rh);
                    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID)
                        break;
                    const float hitT = rh.ray.tfar;
                    float hn[3] = {rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z};
                    unit3(hn);
                    const float k = -dot3(hn, D);
                    for (int a = 0; a < 3; a++)
                        vel[a] = ((D[a] + hn[a] * k) * friction + hn[a] * (k * bounce)) *
                                 (R / theDt);
                    for (int a = 0; a < 3; a++)
                        o[a] += D[a] * (0.95f * hitT);
                    R -= 0.95f * hitT;
                    for (int a = 0; a < 3; a++)
                        D[a] = vel[a];
                    unit3(D);
                    if (!(R > 0.0f))
                        break;
                }
                if (R < 0.0f)
                    R = 0.0f;
                for (int a = 0; a < 3; a++) {
                    v[a][i] = vel[a];
                    p[a][i] = o[a] + D[a] * R;
                }
            }
        }
        benchmark::DoNotOptimize(p[0].data());
        benchmark::ClobberMemory();
    }
    int below = 0;
    for (size_t i = 0; i < size_t(theCount); i++)
        below += p[1][i] < floorHeight(p[0][i], p[2][i]) - 1e-3f;
    state.counters["below"] = below;
    state.SetItemsProcessed(state.iterations() * theCount * theCollideSteps);
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
}
BENCHMARK(BM_PlainArraysEmbreeFloor)->Iterations(5)->Unit(benchmark::kMillisecond);
#endif

// The yardstick: the same arithmetic over plain arrays.
void BM_PlainArrays(benchmark::State &state)
{
    std::vector<float> p[3], v[3], age(size_t(theCount), 0.0f), life(size_t(theCount), 1e9f);
    for (int a = 0; a < 3; a++) {
        p[a].resize(size_t(theCount));
        v[a].resize(size_t(theCount));
    }
    for (int i = 0; i < theCount; i++) {
        float vel[3];
        startVelocity(i, vel);
        p[0][size_t(i)] = float(i % 100) / 100.0f - 0.5f;
        p[1][size_t(i)] = float(i / 1000 % 100) / 100.0f - 0.5f;
        p[2][size_t(i)] = 0;
        for (int a = 0; a < 3; a++)
            v[a][size_t(i)] = vel[a];
    }
    const float ext[3] = {0, -9.8f, 0}, wind[3] = {0.5f, 0, 0}, drag = 0.2f, mass = 1.0f;
    const float lo = -1, hi = 1, bounce = 1, friction = 1;
    for (auto _ : state) {
        for (int step = 0; step < theSteps; step++) {
            for (size_t i = 0; i < size_t(theCount); i++) {
                age[i] += theDt;
                if (age[i] >= life[i])
                    continue;
                float d[3], q[3], n[3] = {0, 0, 0};
                bool hit = false;
                for (int a = 0; a < 3; a++) {
                    const float f = (wind[a] - v[a][i]) * drag + ext[a] * mass;
                    v[a][i] += f * (theDt / mass);
                    d[a] = v[a][i] * theDt;
                    q[a] = p[a][i] + d[a];
                }
                for (int a = 0; a < 3; a++) {
                    if (q[a] > hi) {
                        q[a] = hi;
                        n[0] = n[1] = n[2] = 0;
                        n[a] = -1;
                        hit = true;
                    } else if (q[a] < lo) {
                        q[a] = lo;
                        n[0] = n[1] = n[2] = 0;
                        n[a] = 1;
                        hit = true;
                    }
                }
                if (hit) {
                    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                    const float inv = len > 0 ? 1.0f / len : 0.0f;
                    float k = 0;
                    for (int a = 0; a < 3; a++)
                        k -= n[a] * d[a] * inv;
                    for (int a = 0; a < 3; a++)
                        v[a][i] = ((d[a] * inv + n[a] * k) * friction + n[a] * k * bounce) *
                                  (len / theDt);
                }
                for (int a = 0; a < 3; a++)
                    p[a][i] = q[a];
            }
        }
        benchmark::DoNotOptimize(p[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * theCount * theSteps);
}
BENCHMARK(BM_PlainArrays)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
