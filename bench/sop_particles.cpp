// 10^5 particles under an external force and drag, bouncing in a limit box,
// 100 steps: the particle operator's simulation state against a plain
// struct-of-arrays loop doing the same arithmetic (Euler velocity update,
// move, per-axis clamp and reflection, ageing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPart.h"
#include "gu/GU_Detail.h"
#include "sop/SOP_SimState.h"

namespace {

const int theCount = 100000;
const int theSteps = 100;
const float theDt = 1.0f / 30.0f;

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
