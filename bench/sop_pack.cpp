// The player's own surface operators at frame rate and the subdivide
// operator on a large mesh, cooked in a project as a synth runs them.
//
// - Frame: per 60 fps frame, a rectangle filling a camera that moves,
//   the camera's perspective texture on a 100-point circle whose radius
//   changes and a line thick strip along it (100 divisions) are cooked at
//   the frame's time (the circle's cook included). Budget: under 0.5 ms of
//   the frame's 16 ms.
// - Subdivide: depth 2 of a polygon tube of 100 x 100 quads, the operator's
//   whole cook (the input's copy included). The yardstick is OpenSubdiv's
//   Far uniform refinement of a 100 x 100 quad grid to level 2 with its
//   positions interpolated (bench_gu_quadedge BM_OpenSubdivTwice/100).
// - Boolean: the union of two overlapping polygon spheres (frequency 10), the
//   operator's cook against its polygon boolean called alone on the same
//   cooked inputs.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "bench/bench_project.h"
#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "op/OP_Director.h"
#include "sop/SOP_Node.h"

namespace {

struct Project : BenchProject {
    Project()
    {
        run("opcf /obj\nopadd cam cam1\nopadd geo geo1\n"
            "chadd /obj/cam1 tx\nchkey -t 0 -F 'sin($T*90)' /obj/cam1/tx\n"
            "opcf /obj/geo1\n"
            "opadd rectangle rect1\nopparm rect1 orient 3 camera cam1\n"
            "opadd circle circ1\nopparm circ1 type 1 divs 100\n"
            "chadd /obj/geo1/circ1 radx\n"
            "chkey -t 0 -F '1+0.5*sin($T*90)' /obj/geo1/circ1/radx\n"
            "opadd texture tex1\nopwire circ1 -0 tex1\n"
            "opparm tex1 type 9 camera cam1\n"
            "opadd linethick lt1\nopwire circ1 -0 lt1\nopparm lt1 divisions 100\n"
            "opadd tube tube1\nopparm tube1 type 1 rows 101 cols 100\n"
            "opadd subdivide sub1\nopwire tube1 -0 sub1\nopparm sub1 iterations 2\n"
            "opadd sphere sph1\nopparm sph1 type 1 freq 10\n"
            "opadd sphere sph2\nopparm sph2 type 1 freq 10 t 0.7 0.21 0.13\n"
            "opadd boolean bool1\nopwire sph1 -0 bool1\nopwire sph2 -1 bool1\n");
    }
    SOP_Node *sop(const char *path)
    {
        return dynamic_cast<SOP_Node *>(director->findNode(path));
    }
};

void BM_PlayerPackFrame(benchmark::State &state)
{
    Project p;
    SOP_Node *nodes[] = {p.sop("/obj/geo1/rect1"), p.sop("/obj/geo1/tex1"),
                         p.sop("/obj/geo1/lt1")};
    for (SOP_Node *n : nodes)
        if (!n) {
            state.SkipWithError("the project did not load");
            return;
        }
    // The camera moves: the rectangle follows it from frame to frame.
    auto cornerAt = [&](float t) {
        OP_Context c(t);
        GU_Detail *d = nodes[0]->getCookedGeo(c);
        return d && d->numPoints() ? d->point(0)->getPos().x() : 0.0f;
    };
    if (cornerAt(0.0f) == cornerAt(0.5f)) {
        state.SkipWithError("the rectangle does not follow the camera");
        return;
    }
    int frame = 0;
    unsigned prims = 0;
    for (auto _ : state) {
        OP_Context ctx(float(frame++) / 60.0f);
        for (SOP_Node *n : nodes) {
            GU_Detail *d = n->getCookedGeo(ctx);
            benchmark::DoNotOptimize(d);
            prims += d ? d->numPrimitives() : 0;
        }
    }
    state.counters["prims"] = double(prims) / double(state.iterations());
}
BENCHMARK(BM_PlayerPackFrame)->Unit(benchmark::kMicrosecond);

void BM_SubdivideTube(benchmark::State &state)
{
    Project p;
    SOP_Node *sub = p.sop("/obj/geo1/sub1");
    if (!sub) {
        state.SkipWithError("the project did not load");
        return;
    }
    unsigned prims = 0;
    for (auto _ : state) {
        sub->opChanged(OP_PARM_CHANGED, 0);
        OP_Context ctx(0.0f);
        GU_Detail *d = sub->getCookedGeo(ctx);
        benchmark::DoNotOptimize(d);
        prims = d ? d->numPrimitives() : 0;
    }
    state.counters["prims"] = double(prims);
}
BENCHMARK(BM_SubdivideTube)->Unit(benchmark::kMillisecond);

// The boolean operator's cook against the polygon boolean it calls, on the
// same two cooked spheres (the operator's stash and clean-up included).
void BM_BooleanUnionSop(benchmark::State &state)
{
    Project p;
    SOP_Node *op = p.sop("/obj/geo1/bool1");
    if (!op) {
        state.SkipWithError("the project did not load");
        return;
    }
    unsigned prims = 0;
    for (auto _ : state) {
        op->opChanged(OP_PARM_CHANGED, 0);
        OP_Context ctx(0.0f);
        GU_Detail *d = op->getCookedGeo(ctx);
        benchmark::DoNotOptimize(d);
        prims = d ? d->numPrimitives() : 0;
    }
    state.counters["prims"] = double(prims);
}
BENCHMARK(BM_BooleanUnionSop)->Unit(benchmark::kMillisecond);

void BM_BooleanUnionCall(benchmark::State &state)
{
    Project p;
    OP_Context ctx(0.0f);
    SOP_Node *a = p.sop("/obj/geo1/sph1"), *b = p.sop("/obj/geo1/sph2");
    GU_Detail *da = a ? a->getCookedGeo(ctx) : nullptr;
    GU_Detail *db = b ? b->getCookedGeo(ctx) : nullptr;
    if (!da || !db) {
        state.SkipWithError("the project did not load");
        return;
    }
    unsigned prims = 0;
    GU_Detail out;
    for (auto _ : state) {
        out.clear();
        GQ_Detail gq(&out, nullptr, 1e-6f);
        benchmark::DoNotOptimize(gq.boolean(da, db, 1, 0, "A", "B", 0, 5));
        prims = out.numPrimitives();
    }
    state.counters["prims"] = double(prims);
}
BENCHMARK(BM_BooleanUnionCall)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
