// The grid and iso-surface operators cooked in a project as a synth runs
// them, beside the geometry library's builders called alone and VTK.
//
// - Grid: the grid operator's cook of 1000 x 1000 quadrilateral polygons,
//   cold (a new node, so a new detail, each run) and animated (the size
//   keyed on time: every frame rebuilds into the detail the last frame
//   left), against the landed grid builder on a fresh detail and on a
//   detail stashed and rebuilt the same way. Budget: 1.1 x the builder.
// - Iso: the unit sphere on 64 divisions per axis (65^3 samples), the
//   iso operator with its default expression (made time dependent so that
//   every frame cooks), the polygonizer with the same function in C++, and
//   VTK's vtkFlyingEdges3D contouring the same samples at 0 (its output
//   made inside the filter), alone and with the samples made from the
//   function in each run. Budget of the C++ field: 2 x VTK.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "bench/bench_project.h"
#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_GridParms.h"
#include "math/UT_BoundingBox.h"
#include "op/OP_Director.h"
#include "sop/SOP_Node.h"
#include "util/UT_ErrorManager.h"

#ifdef KV_HAVE_VTK
#include <vtkFlyingEdges3D.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#endif

namespace {

constexpr int theGridSide = 1000;
constexpr int theIsoDivs = 64;

struct Project : BenchProject {
    Project()
    {
        run("opcf /obj\nopadd geo geo1\nopcf /obj/geo1\n"
            "opadd grid anim1\nopparm anim1 type 0 rows 1000 cols 1000 texture 0\n"
            "chadd /obj/geo1/anim1 sizex\n"
            "chkey -t 0 -F '1+0.5*sin($T*90)' /obj/geo1/anim1/sizex\n"
            "opadd iso iso1\nopparm iso1 divs 64 64 64\n"
            "chadd /obj/geo1/iso1 func\n"
            "chkey -t 0 -F '$X*$X + $Y*$Y + $Z*$Z - 1 + 0*$T' /obj/geo1/iso1/func\n");
    }
    SOP_Node *sop(const char *path)
    {
        return dynamic_cast<SOP_Node *>(director->findNode(path));
    }
};

GU_GridParms gridParms()
{
    GU_GridParms p;
    p.rows = theGridSide;
    p.cols = theGridSide;
    p.connectivity = 4;
    return p;
}

void BM_GridSopCold(benchmark::State &state)
{
    Project p;
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "cold" + std::to_string(k++);
        p.run(("opadd grid " + name + "\nopparm " + name +
               " type 0 rows 1000 cols 1000 texture 0")
                  .c_str());
        SOP_Node *n = p.sop(("/obj/geo1/" + name).c_str());
        state.ResumeTiming();
        OP_Context ctx(0.0f);
        GU_Detail *d = n->getCookedGeo(ctx);
        benchmark::DoNotOptimize(d);
        state.PauseTiming();
        if (!d || d->numPrimitives() != unsigned((theGridSide - 1) * (theGridSide - 1)))
            state.SkipWithError("the grid did not cook");
        p.run(("oprm " + name).c_str());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridSopCold)->Unit(benchmark::kMillisecond);

void BM_GridBuilderCold(benchmark::State &state)
{
    const GU_GridParms parms = gridParms();
    std::unique_ptr<GU_Detail> d;
    for (auto _ : state) {
        state.PauseTiming();
        d.reset();
        d = std::make_unique<GU_Detail>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(d->buildGrid(parms, 0));
    }
}
BENCHMARK(BM_GridBuilderCold)->Unit(benchmark::kMillisecond);

void BM_GridSopAnimated(benchmark::State &state)
{
    Project p;
    SOP_Node *n = p.sop("/obj/geo1/anim1");
    int frame = 0;
    for (auto _ : state) {
        OP_Context ctx(float(frame++) / 60.0f);
        GU_Detail *d = n->getCookedGeo(ctx);
        benchmark::DoNotOptimize(d);
        if (!d) {
            state.SkipWithError("the grid did not cook");
            break;
        }
    }
}
BENCHMARK(BM_GridSopAnimated)->Unit(benchmark::kMillisecond);

void BM_GridBuilderRebuilt(benchmark::State &state)
{
    GU_GridParms parms = gridParms();
    GU_Detail d;
    d.buildGrid(parms, 0);
    int frame = 0;
    for (auto _ : state) {
        parms.xsize = 1.0f + 0.5f * float(frame++ % 7) / 7.0f;
        d.stashAll();
        benchmark::DoNotOptimize(d.buildGrid(parms, 0));
        d.destroyStashed();
    }
}
BENCHMARK(BM_GridBuilderRebuilt)->Unit(benchmark::kMillisecond);

void BM_IsoSopExpression(benchmark::State &state)
{
    Project p;
    SOP_Node *n = p.sop("/obj/geo1/iso1");
    int frame = 0;
    for (auto _ : state) {
        OP_Context ctx(float(frame++) / 60.0f);
        GU_Detail *d = n->getCookedGeo(ctx);
        benchmark::DoNotOptimize(d);
        if (!d || d->numPrimitives() == 0) {
            state.SkipWithError("the iso surface did not cook");
            break;
        }
    }
}
BENCHMARK(BM_IsoSopExpression)->Unit(benchmark::kMillisecond);

void BM_IsoCppField(benchmark::State &state)
{
    GU_Detail d;
    const UT_BoundingBox box(-1, -1, -1, 1, 1, 1);
    auto sphere = [](const UT_Vector3 &p) {
        return p.x() * p.x() + p.y() * p.y() + p.z() * p.z() - 1.0f;
    };
    for (auto _ : state) {
        d.stashAll();
        benchmark::DoNotOptimize(
            d.polygonize(sphere, box, theIsoDivs, theIsoDivs, theIsoDivs, nullptr));
        d.destroyStashed();
    }
    state.counters["polygons"] = double(d.numPrimitives());
}
BENCHMARK(BM_IsoCppField)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_VTK
// The sphere's samples on the polygonizer's lattice, into a VTK image.
vtkSmartPointer<vtkImageData> sphereImage(vtkFloatArray *values)
{
    const int n = theIsoDivs + 1;
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(n, n, n);
    image->SetOrigin(-1, -1, -1);
    const double step = 2.0 / theIsoDivs;
    image->SetSpacing(step, step, step);
    values->SetNumberOfTuples(vtkIdType(n) * n * n);
    image->GetPointData()->SetScalars(values);
    return image;
}

void sampleSphere(vtkFloatArray *values)
{
    const int n = theIsoDivs + 1;
    const float step = 2.0f / theIsoDivs;
    float *out = values->GetPointer(0);
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                const float x = -1 + float(i) * step, y = -1 + float(j) * step,
                            z = -1 + float(k) * step;
                out[(size_t(k) * n + size_t(j)) * n + size_t(i)] = x * x + y * y + z * z - 1;
            }
    values->Modified();
}

// Contouring alone, on samples made once; with sample, the samples are
// made from the same function in every run, as the polygonizer does.
void vtkFlyingEdges(benchmark::State &state, bool sample)
{
    auto values = vtkSmartPointer<vtkFloatArray>::New();
    auto image = sphereImage(values);
    sampleSphere(values);
    auto filter = vtkSmartPointer<vtkFlyingEdges3D>::New();
    filter->SetInputData(image);
    filter->SetValue(0, 0.0);
    filter->ComputeNormalsOff();
    filter->ComputeGradientsOff();
    for (auto _ : state) {
        if (sample)
            sampleSphere(values);
        filter->Modified();
        filter->Update();
        benchmark::DoNotOptimize(filter->GetOutput()->GetNumberOfPolys());
    }
    state.counters["polygons"] = double(filter->GetOutput()->GetNumberOfPolys());
}

void BM_VtkFlyingEdges(benchmark::State &state)
{
    vtkFlyingEdges(state, false);
}
BENCHMARK(BM_VtkFlyingEdges)->Unit(benchmark::kMillisecond);

void BM_VtkSampleAndFlyingEdges(benchmark::State &state)
{
    vtkFlyingEdges(state, true);
}
BENCHMARK(BM_VtkSampleAndFlyingEdges)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
