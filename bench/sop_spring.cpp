// One frame of a 100 x 100 spring mesh at 60 frames a second (one step of
// 1/60 s): the spring operator's state object against a plain
// struct-of-arrays loop doing the same work (the same springs, Hooke's
// law, external force, drag and Euler steps, float precision).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_project.h"
#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "sop/SOP_Node.h"

#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "sop/SOP_SpringState.h"

namespace {

// The network text in Project spells out this side and the step below as plain numbers, so change
// them together.
const int theSide = 100;
const float theStep = 1.0f / 60.0f;

// An owner whose callbacks change nothing: the values set on the system hold for every step, and
// no parameter evaluation enters the timing.
struct FixedOwner : SOP_SimOwner {
    bool updateParms(SOP_ParticleSystem &, float) override { return true; }
    void refreshSource(float) override {}
    void refreshAttractors(float) override {}
    UT_FrameBudget *frameBudget() const override { return nullptr; }
};

// A flat sheet at y = 0 with 0.1 between neighbours, from (0, 0, 0) to (9.9, 0, 9.9). The plain
// loop lays out its points the same way.
void buildGrid(GU_Detail &d)
{
    GEO_Hull *m = GU_PrimMesh::build(&d, theSide, theSide, GEOPRIMMESH, 0, 0, 1);
    for (int r = 0; r < theSide; r++)
        for (int c = 0; c < theSide; c++)
            m->getVertex(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(float(c) * 0.1f, 0.0f, float(r) * 0.1f, 1));
}

void BM_SpringSystemFrame(benchmark::State &state)
{
    GU_Detail source, out;
    buildGrid(source);
    FixedOwner owner;
    SOP_SpringSystem sys(&owner);
    // Parameters, output and source are all set before reset() and the first cook.
    sys.external = UT_Vector3(0, -9.8f, 0);
    sys.springK = 30.0f;
    sys.setDetail(&out);
    sys.setSource(&source);
    sys.reset();
    float t = 0.0f;
    sys.cookToTime(t, theStep, 0); // the rebirth step
    for (auto _ : state) {
        // Time advances by one step per round, so a round is one frame. The state carries over:
        // rounds are successive frames, not repeats of one.
        t += theStep;
        sys.cookToTime(t, theStep, 0);
        benchmark::DoNotOptimize(out.point(0)->getPos());
    }
    state.counters["springs"] = double(sys.network().springCount());
}
BENCHMARK(BM_SpringSystemFrame)->Unit(benchmark::kMicrosecond);

// The same step over flat arrays: per-point lists of springs in CSR form.
void BM_PlainLoopFrame(benchmark::State &state)
{
    const int n = theSide * theSide;
    std::vector<float> px(n), py(n, 0.0f), pz(n), vx(n, 0.0f), vy(n, 0.0f), vz(n, 0.0f);
    std::vector<float> fx(n), fy(n), fz(n);
    for (int r = 0; r < theSide; r++)
        for (int c = 0; c < theSide; c++) {
            px[r * theSide + c] = float(c) * 0.1f;
            pz[r * theSide + c] = float(r) * 0.1f;
        }
    // The springs of point i are entries start[i] up to, not including, start[i + 1] of other and
    // rest. Point 0 has neighbours 1 and 100, so start[1] = 2; point 1 has three, so start[2] = 5.
    std::vector<int> start(n + 1, 0), other;
    std::vector<float> rest;
    std::vector<std::vector<int>> adj(n);
    for (int r = 0; r < theSide; r++)
        for (int c = 0; c < theSide; c++) {
            const int i = r * theSide + c;
            // Looking just right and down meets each pair once, and it is entered at both ends: 2
            // x 100 x 99 = 19,800 springs, 39,600 entries. A point can then sum its force without
            // writing to its neighbours.
            if (c + 1 < theSide) {
                adj[i].push_back(i + 1);
                adj[i + 1].push_back(i);
            }
            if (r + 1 < theSide) {
                adj[i].push_back(i + theSide);
                adj[i + theSide].push_back(i);
            }
        }
    for (int i = 0; i < n; i++) {
        start[i + 1] = start[i] + int(adj[i].size());
        for (int j : adj[i]) {
            other.push_back(j);
            // Rest lengths come from the starting layout, so the sheet begins unstretched.
            const float dx = px[j] - px[i], dy = py[j] - py[i], dz = pz[j] - pz[i];
            rest.push_back(std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    }
    const float k = 30.0f, drag = 1.0f, mass = 1.0f, gy = -9.8f;
    for (auto _ : state) {
        // All forces are found before any point moves. In a single pass, later points would see
        // neighbours already moved to the new frame.
        for (int i = 0; i < n; i++) {
            float sx = 0, sy = 0, sz = 0;
            for (int s = start[i]; s < start[i + 1]; s++) {
                const int j = other[s];
                float dx = px[j] - px[i], dy = py[j] - py[i], dz = pz[j] - pz[i];
                const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
                // Two coincident points have no direction. Skipping the division keeps NaN out and
                // leaves a zero force.
                if (len > 0) {
                    dx /= len;
                    dy /= len;
                    dz /= len;
                }
                // Positive when stretched, which pulls i towards j. At length 0.12 and rest 0.1 it
                // is 0.02, a force of 0.6 after the factor k = 30 applied below.
                const float f = len - rest[s];
                sx += dx * f;
                sy += dy * f;
                sz += dz * f;
            }
            fx[i] = -vx[i] * drag + sx * k;
            fy[i] = -vy[i] * drag + mass * gy + sy * k;
            fz[i] = -vz[i] * drag + sz * k;
        }
        for (int i = 0; i < n; i++) {
            vx[i] += fx[i] * theStep / mass;
            vy[i] += fy[i] * theStep / mass;
            vz[i] += fz[i] * theStep / mass;
            // The position uses the velocity just updated. In the first frame vy becomes -9.8 / 60
            // = -0.163 and y about -0.0027. No point is pinned here, so the sheet falls as a
            // whole.
            px[i] += vx[i] * theStep;
            py[i] += vy[i] * theStep;
            pz[i] += vz[i] * theStep;
        }
        benchmark::DoNotOptimize(px.data());
    }
}
BENCHMARK(BM_PlainLoopFrame)->Unit(benchmark::kMicrosecond);

// The whole operator in a network: a 100 x 100 grid mesh into a spring
// node stepping 1/60 s, cooked frame after frame (parameters evaluated at
// every step, as in the player).
struct Project : BenchProject {
    Project()
    {
        run("opcf /obj\nopadd geo geo1\nopcf /obj/geo1\n"
            "opadd grid grid1\nopparm grid1 orient 2 size 10 10 rows 100 cols 100\n"
            "opadd spring spring1\nopwire grid1 -0 spring1\n"
            "opparm spring1 timeinc 0.0166667 external 0 -9.8 0 fixed '0 99'\n");
    }
};

void BM_SpringOperatorFrame(benchmark::State &state)
{
    Project project;
    auto *node = dynamic_cast<SOP_Node *>(project.director->findNode("/obj/geo1/spring1"));
    if (!node) {
        state.SkipWithError("no spring node");
        return;
    }
    float t = 0.0f;
    size_t points = 0;
    OP_Context first(t);
    // The first cook, at time 0, stays outside the timing.
    node->getCookedGeo(first);
    for (auto _ : state) {
        t += theStep;
        OP_Context ctx(t);
        GU_Detail *d = node->getCookedGeo(ctx);
        points = d ? d->numPoints() : 0;
        benchmark::DoNotOptimize(d);
    }
    state.counters["points"] = double(points);
    // A null result counts as 0 points, so a failed last cook is reported as an error, not as a
    // fast time.
    if (points != size_t(theSide * theSide))
        state.SkipWithError("the spring node cooked no grid");
}
BENCHMARK(BM_SpringOperatorFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
