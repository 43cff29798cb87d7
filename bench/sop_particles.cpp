// 10^5 particles under an external force and drag, bouncing in a limit box,
// 100 steps: the particle operator's simulation state against a plain
// struct-of-arrays loop doing the same arithmetic (Euler velocity update,
// move, per-axis clamp and reflection, ageing). Then the same particles
// bouncing off a waved floor of 10^4 triangles for 10 steps: the state
// with its ray tree against the plain loop sending the same rays through
// Embree 3's rtcIntersect1 (where Embree is installed), with the same
// bounce arithmetic.
#include <benchmark/benchmark.h>

#include "bench/bench_grid.h"

#include <cmath>
#include <memory>
#include <vector>

#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPart.h"
#include "gu/GU_Detail.h"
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

// The floor's height at (x, z): about y = -0.6, waved by 0.05.
float floorHeight(float x, float z)
{
    return -0.6f + 0.05f * std::sin(6.0f * x) * std::cos(4.0f * z);
}

// The floor over [-1, 1] in x and z: 10^4 triangles.
std::unique_ptr<GU_Detail> makeFloor()
{
    return benchTriangleGrid(theFloorRows, theFloorCols, [](int r, int c) {
        const float x = float(c) / theFloorCols * 2.0f - 1.0f;
        const float z = float(r) / theFloorRows * 2.0f - 1.0f;
        return UT_Vector4(x, floorHeight(x, z), z, 1);
    });
}

// The simulation state with every source point born: force, drag and the
// limit box, bouncing, optionally colliding with a detail.
bool startSystem(SOP_ParticleSystem &s, GU_Detail &out, GU_Detail &src, GU_Detail *collision)
{
    s.setDetail(&out);
    s.setSource(&src);
    s.setCollision(collision);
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
    return s.getParticlePrimitive()->getNumLive() == theCount;
}

// Particles below the floor (there are some: a limit plane clamps without
// a ray, in the state and in the yardstick alike).
int belowFloor(float x, float y, float z)
{
    return y < floorHeight(x, z) - 1e-3f;
}

void runSystem(benchmark::State &state, bool floor)
{
    auto src = makeSource();
    auto collision = floor ? makeFloor() : nullptr;
    GU_Detail out;
    SOP_ParticleSystem s(nullptr);
    if (!startSystem(s, out, *src, collision.get()))
        state.SkipWithError("not every particle was born");
    const int steps = floor ? theCollideSteps : theSteps;
    float t = 0.0f;
    for (auto _ : state) {
        t += steps * theDt;
        s.cookToTime(t, theDt, 0);
        benchmark::ClobberMemory();
    }
    if (floor) {
        int below = 0;
        for (GEO_Particle *p = s.getParticlePrimitive()->headLive(); p; p = p->next()) {
            const UT_Vector4 &q = p->getPt()->getPos();
            below += belowFloor(q.x(), q.y(), q.z());
        }
        state.counters["below"] = below;
    }
    state.SetItemsProcessed(state.iterations() * theCount * steps);
}

void BM_ParticleSystem(benchmark::State &state)
{
    runSystem(state, false);
}
BENCHMARK(BM_ParticleSystem)->Unit(benchmark::kMillisecond);

void BM_ParticleSystemFloor(benchmark::State &state)
{
    runSystem(state, true);
}
BENCHMARK(BM_ParticleSystemFloor)->Iterations(5)->Unit(benchmark::kMillisecond);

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

// The yardstick's particles over plain arrays and the arithmetic of one
// step (Euler velocity update, move, per-axis clamp and reflection,
// ageing), with a hook for the moves no limit plane stopped.
struct PlainParticles {
    std::vector<float> p[3], v[3], age, life;
    PlainParticles() : age(size_t(theCount), 0.0f), life(size_t(theCount), 1e9f)
    {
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
    }
    // free(i, d, q, vel): particle i moves by d to q with velocity vel and
    // no limit plane stopped it; it writes the position and velocity.
    template <typename FreeMove> void step(FreeMove free)
    {
        const float ext[3] = {0, -9.8f, 0}, wind[3] = {0.5f, 0, 0}, drag = 0.2f, mass = 1.0f;
        const float lo = -1, hi = 1, bounce = 1, friction = 1;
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
            if (!hit) {
                free(i, d, q, vel);
                continue;
            }
            const float len = std::sqrt(dot3(d, d));
            float dh[3] = {d[0], d[1], d[2]};
            unit3(dh);
            const float k = -dot3(n, dh);
            for (int a = 0; a < 3; a++) {
                v[a][i] = ((dh[a] + n[a] * k) * friction + n[a] * (k * bounce)) * (len / theDt);
                p[a][i] = q[a];
            }
        }
    }
};

// The yardstick: the same arithmetic over plain arrays.
void BM_PlainArrays(benchmark::State &state)
{
    PlainParticles s;
    for (auto _ : state) {
        for (int step = 0; step < theSteps; step++)
            s.step([&s](size_t i, const float *, const float *q, const float *) {
                for (int a = 0; a < 3; a++)
                    s.p[a][i] = q[a];
            });
        benchmark::DoNotOptimize(s.p[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * theCount * theSteps);
}
BENCHMARK(BM_PlainArrays)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_EMBREE
// The floor's triangles as an Embree scene.
RTCScene embreeFloor(RTCDevice device, const GU_Detail &floor)
{
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float *vb = static_cast<float *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), floor.numPoints()));
    for (unsigned i = 0; i < floor.numPoints(); i++) {
        const UT_Vector4 &q = floor.point(i)->getPos();
        vb[3 * i] = q.x();
        vb[3 * i + 1] = q.y();
        vb[3 * i + 2] = q.z();
    }
    unsigned *ib = static_cast<unsigned *>(
        rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                3 * sizeof(unsigned), floor.numPrimitives()));
    for (unsigned i = 0; i < floor.numPrimitives(); i++) {
        const auto *poly = static_cast<const GEO_PrimPoly *>(floor.primitive(i));
        for (unsigned k = 0; k < 3; k++)
            ib[3 * i + k] = unsigned(poly->getVertex(k).getPt()->getNum());
    }
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    rtcReleaseGeometry(geom);
    rtcCommitScene(scene);
    return scene;
}

// The yardstick of the floor: the plain arithmetic, and a move no limit
// plane stopped sends up to ten rays through rtcIntersect1, each hit
// reflecting the rest of the move as the state does.
void BM_PlainArraysEmbreeFloor(benchmark::State &state)
{
    auto floor = makeFloor();
    RTCDevice device = rtcNewDevice("threads=1");
    RTCScene scene = embreeFloor(device, *floor);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    {
        // A ray straight down through the middle must meet the floor.
        RTCRayHit probe = benchEmbreeRay(UT_Vector3(0.1f, 0, 0.1f), UT_Vector3(0, -1, 0), 10);
        rtcIntersect1(scene, &context, &probe);
        if (probe.hit.geomID == RTC_INVALID_GEOMETRY_ID ||
            std::fabs(-probe.ray.tfar - floorHeight(0.1f, 0.1f)) > 1e-3f)
            state.SkipWithError("Embree misses the floor");
    }
    const float bounce = 1, friction = 1;
    PlainParticles s;
    auto rays = [&](size_t i, const float *d, const float *q, float *vel) {
        const float len = std::sqrt(dot3(d, d));
        if (!(len > 0.0f)) {
            for (int a = 0; a < 3; a++)
                s.p[a][i] = q[a];
            return;
        }
        float o[3] = {s.p[0][i], s.p[1][i], s.p[2][i]}, D[3] = {d[0], d[1], d[2]};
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
            for (int a = 0; a < 3; a++) {
                vel[a] = ((D[a] + hn[a] * k) * friction + hn[a] * (k * bounce)) * (R / theDt);
                o[a] += D[a] * (0.95f * hitT);
            }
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
            s.v[a][i] = vel[a];
            s.p[a][i] = o[a] + D[a] * R;
        }
    };
    for (auto _ : state) {
        for (int step = 0; step < theCollideSteps; step++)
            s.step(rays);
        benchmark::DoNotOptimize(s.p[0].data());
        benchmark::ClobberMemory();
    }
    int below = 0;
    for (size_t i = 0; i < size_t(theCount); i++)
        below += belowFloor(s.p[0][i], s.p[1][i], s.p[2][i]);
    state.counters["below"] = below;
    state.SetItemsProcessed(state.iterations() * theCount * theCollideSteps);
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
}
BENCHMARK(BM_PlainArraysEmbreeFloor)->Iterations(5)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
