// The sweep beside OpenCASCADE: a 32-gon swept along a 200-point path and
// skinned into one surface (BRepOffsetAPI_MakePipeShell along the same
// polyline), and the fast sweep that moves the copies of a kept result.
// The sections, paths and output details are made outside the loops.
// Per frame: the sweep operator cooked in a project, a 32-gon along a
// 200-point line whose end moves with time, skinned and in fast mode; its
// warm cooks count their heap calls ("allocs" per cook).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_project.h"
#include "app/AP_Install.h"
#include "bench/bench_alloc_counter.h"
#include "cmd/CMD_Manager.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/spline/GU_Sweep.h"
#include "op/OP_Director.h"
#include "sop/SOP_Node.h"

#ifdef KV_HAVE_OCCT_SWEEP
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>
#endif

namespace {

const int SIDES = 32, PATH_POINTS = 200;
const float RADIUS = 0.1f;

UT_Vector4 pathPoint(int i)
{
    const float t = 4.0f * 3.14159265f * float(i) / float(PATH_POINTS - 1);
    return UT_Vector4(std::cos(t), std::sin(t), 0.2f * t, 1);
}

void makeInputs(GU_Detail &xsec, GU_Detail &path)
{
    GEO_PrimPoly *s = GU_PrimPoly::build(&xsec, SIDES, 0, 1);
    for (int j = 0; j < SIDES; j++) {
        const float a = 6.2831853f * float(j) / float(SIDES);
        s->getVertex(unsigned(j)).getPt()->setPos(
            UT_Vector4(RADIUS * std::cos(a), RADIUS * std::sin(a), 0, 1));
    }
    GEO_PrimPoly *p = GU_PrimPoly::build(&path, PATH_POINTS, 1, 1);
    for (int i = 0; i < PATH_POINTS; i++)
        p->getVertex(unsigned(i)).getPt()->setPos(pathPoint(i));
}

void BM_SweepSkin(benchmark::State &state)
{
    GU_Detail xsec, path, out;
    makeInputs(xsec, path);
    GU_SweepParms parms;
    parms.xsecGeo = &xsec;
    parms.pathGeo = &path;
    parms.skin = GU_SWEEP_SKIN_ON;
    for (auto _ : state) {
        out.sweep(parms);
        benchmark::DoNotOptimize(out.numPoints());
    }
    state.counters["points"] = double(out.numPoints());
}
BENCHMARK(BM_SweepSkin)->Unit(benchmark::kMillisecond);

void BM_SweepFast(benchmark::State &state)
{
    GU_Detail xsec, path, cache, out;
    makeInputs(xsec, path);
    GU_SweepParms parms;
    parms.xsecGeo = &xsec;
    parms.pathGeo = &path;
    parms.skin = GU_SWEEP_SKIN_ON;
    cache.sweep(parms);
    parms.cache = &cache;
    float phase = 0;
    for (auto _ : state) {
        // The path moves every frame, as an animated one would.
        phase += 0.01f;
        path.point(0)->setPos(UT_Vector4(1, phase, 0, 1));
        out.sweep(parms);
        benchmark::DoNotOptimize(out.numPoints());
    }
    state.counters["points"] = double(out.numPoints());
}
BENCHMARK(BM_SweepFast)->Unit(benchmark::kMillisecond);

struct Project : BenchProject {
    explicit Project(const char *sweepParms)
    {
        run("opcf /obj\nopadd geo geo1\nopcf /obj/geo1\n"
            "opadd circle circle1\nopparm circle1 type 1 divs 32 rad 0.1 0.1\n"
            "opadd line path1\nopparm path1 points 200 pb 0 0 10\n"
            "chadd /obj/geo1/path1 pbx\n"
            "chkey -t 0 -F 'sin($T*90)' /obj/geo1/path1/pbx\n"
            "opadd sweep sweep1\nopwire circle1 -0 sweep1\nopwire path1 -1 sweep1\n");
        run(sweepParms);
    }
};

void sweepOperatorFrames(benchmark::State &state, const char *sweepParms)
{
    Project project(sweepParms);
    auto *sweep = dynamic_cast<SOP_Node *>(project.director->findNode("/obj/geo1/sweep1"));
    if (!sweep) {
        state.SkipWithError("no sweep node");
        return;
    }
    float t = 0.0f;
    auto frame = [&] {
        t += 1.0f / 60.0f;
        OP_Context ctx(t);
        return sweep->getCookedGeo(ctx);
    };
    // Two frames first: the second is the first fast cook from a kept result.
    frame();
    frame();
    size_t points = 0, prims = 0;
    kvbench::WarmFigures warm;
    for (auto _ : state) {
        GU_Detail *d = frame();
        points = d ? d->numPoints() : 0;
        prims = d ? d->numPrimitives() : 0;
        benchmark::DoNotOptimize(d);
    }
    warm.report(state);
    state.counters["points"] = double(points);
    state.counters["prims"] = double(prims);
    if (points == 0)
        state.SkipWithError("the sweep cooked nothing");
}

void BM_SweepOperatorSkinFrame(benchmark::State &state)
{
    sweepOperatorFrames(state, "opparm sweep1 skin 1\n");
}
BENCHMARK(BM_SweepOperatorSkinFrame)->Unit(benchmark::kMillisecond);

void BM_SweepOperatorFastFrame(benchmark::State &state)
{
    sweepOperatorFrames(state, "opparm sweep1 skin 1 fast 1\n");
}
BENCHMARK(BM_SweepOperatorFastFrame)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_OCCT_SWEEP
void BM_OcctPipeShell(benchmark::State &state)
{
    BRepBuilderAPI_MakePolygon spine, profile;
    for (int i = 0; i < PATH_POINTS; i++) {
        const UT_Vector4 p = pathPoint(i);
        spine.Add(gp_Pnt(p.x(), p.y(), p.z()));
    }
    // The profile stands across the path's start.
    const UT_Vector4 p0 = pathPoint(0), p1 = pathPoint(1);
    gp_Vec t(p1.x() - p0.x(), p1.y() - p0.y(), p1.z() - p0.z());
    t.Normalize();
    gp_Vec u = gp_Vec(0, 0, 1).Crossed(t);
    u.Normalize();
    const gp_Vec v = t.Crossed(u);
    for (int j = 0; j < SIDES; j++) {
        const double a = 6.283185307179586 * j / SIDES;
        const gp_Vec o = u * (RADIUS * std::cos(a)) + v * (RADIUS * std::sin(a));
        profile.Add(gp_Pnt(p0.x() + o.X(), p0.y() + o.Y(), p0.z() + o.Z()));
    }
    profile.Close();
    const TopoDS_Wire spineWire = spine.Wire(), profileWire = profile.Wire();
    for (auto _ : state) {
        BRepOffsetAPI_MakePipeShell pipe(spineWire);
        pipe.Add(profileWire);
        pipe.Build();
        benchmark::DoNotOptimize(pipe.IsDone());
    }
}
BENCHMARK(BM_OcctPipeShell)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
