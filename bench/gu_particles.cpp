// Converting a particle system to spheres (one sphere primitive on each
// particle's point, sized by "pscale"), reported per particle, beside the
// floor of the same output: appending the sphere primitives straight onto
// the points with their matrices set, with none of the attribute look-ups
// or the system's removal. Lines along the velocity are a second row.
#include <benchmark/benchmark.h>

#include "geo/GB_Attribute.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPart.h"

namespace {

// n particles on a line, each with a "pscale" and a velocity.
GU_PrimPart *
particleSystem(GU_Detail &d, int n, int renderType)
{
    const float zero[3] = {0, 0, 0};
    int pscale = d.addAttribute("pscale", 4, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    int vel = d.addAttribute("v", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
    GU_PrimPart *part = GU_PrimPart::build(&d, n, 1);
    part->setRenderType(renderType);
    for (int i = 0; i < n; i++) {
        GEO_Point *pt = d.point(unsigned(i));
        pt->setPos(UT_Vector4(float(i) * 0.01f, 0, 0, 1));
        pt->getData().floatAt(pscale)[0] = 1.0f + float(i % 7) * 0.1f;
        pt->getData().floatAt(vel)[1] = 1.0f;
    }
    return part;
}

void
runConversion(benchmark::State &state, int renderType, int toType)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        GU_Detail d;
        GU_PrimPart *part = particleSystem(d, n, renderType);
        GU_ConvertParms parms;
        parms.toType = toType;
        state.ResumeTiming();
        benchmark::DoNotOptimize(part->convert(parms, nullptr));
        state.PauseTiming();
        d.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}

void
BM_ParticlesToSpheres(benchmark::State &state)
{
    runConversion(state, GEO_PART_SHAPE_SPHERE, GEOPRIMSPHERE);
}
BENCHMARK(BM_ParticlesToSpheres)->Arg(100000)->Unit(benchmark::kMillisecond);

void
BM_ParticlesToLines(benchmark::State &state)
{
    runConversion(state, GEO_PART_SHAPE_LINE, GEOPRIMPOLY);
}
BENCHMARK(BM_ParticlesToLines)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor: the same sphere primitives appended on the same points.
void
BM_SpherePrimitivesDirectly(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        GU_Detail d;
        particleSystem(d, n, GEO_PART_SHAPE_SPHERE);
        int pscale = d.findAttribute("pscale", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        state.ResumeTiming();
        for (int i = 0; i < n; i++) {
            GEO_Point *pt = d.point(unsigned(i));
            float s = pt->getData().floatAt(pscale)[0] * 0.05f;
            auto *sp = static_cast<GEO_PrimSphere *>(d.appendPrimitive(GEOPRIMSPHERE));
            sp->getVertex(0).setPt(pt);
            sp->setAxes(UT_Vector3(s, 0, 0), UT_Vector3(0, s, 0), UT_Vector3(0, 0, s));
        }
        benchmark::DoNotOptimize(d.numPrimitives());
        state.PauseTiming();
        d.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_SpherePrimitivesDirectly)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
