// Bezier surfaces: a 4 x 4-patch bicubic sampled on a 256 x 256 grid by
// forward differencing, against point-by-point evaluation of the same
// grid; OpenCASCADE's B-spline surface holding the same patches is the
// yardstick when present.
#include "bench/bench_alloc_counter.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimBezierMesh.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#ifdef KV_HAVE_OCCT
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#endif

namespace {

const int theGrid = 256;
const int thePatches = 4;
// Neighbouring cubic patches share their border row of control points, so 4 patches a side need 3
// * 4 + 1 = 13 points, not 16.
const int theSide = 3 * thePatches + 1;

class BezBenchDetail : public GEO_Detail {
public:
    // Clears while the object is still a BezBenchDetail; once the base destructor runs, virtual
    // calls no longer reach this class.
    ~BezBenchDetail() override { clear(); }
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        if (typeId == GEOPRIMBEZSURF)
            return new GEO_PrimBezierMesh(this);
        return nullptr;
    }
};

// Height of the control point at row r and column c. The OpenCASCADE case calls it too, so both
// surfaces get the same control net.
float bezBumpZ(int r, int c)
{
    return 0.3f * std::sin(0.7f * float(c)) * std::cos(0.5f * float(r));
}

GEO_PrimBezierMesh *bicubicPatches(BezBenchDetail &d)
{
    // The cast is unchecked and relies on newPrimitive returning this class for this type id.
    auto *m = static_cast<GEO_PrimBezierMesh *>(d.appendPrimitive(GEOPRIMBEZSURF));
    m->setSize(theSide, theSide);
    for (int r = 0; r < theSide; r++)
        for (int c = 0; c < theSide; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(c), float(r), bezBumpZ(r, c), 1));
            (*m)(unsigned(r), unsigned(c)).setPt(p);
        }
    // Order 4 means cubic, and 5 breakpoints bound the 4 patches. Each direction gets its own
    // basis object.
    m->setUBasis(new GB_BezierBasis(0.0f, 1.0f, thePatches + 1, 4));
    m->setVBasis(new GB_BezierBasis(0.0f, 1.0f, thePatches + 1, 4));
    return m;
}

void BM_BezierGridForwardDifferencing(benchmark::State &state)
{
    BezBenchDetail d;
    GEO_PrimBezierMesh *m = bicubicPatches(d);
    std::vector<UT_Vector4> out(size_t(theGrid) * theGrid);
    // Read once the mesh and the output buffer exist, so that their allocations stay out of the
    // count.
    long long before = kvbench::allocations().load();
    for (auto _ : state) {
        m->evaluateDomain(theGrid, theGrid, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // The max with 1 keeps the division defined if no iteration ran.
    state.counters["allocs/iter"] = double(kvbench::allocations().load() - before) /
                                    double(std::max<long long>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations() * theGrid * theGrid);
}
BENCHMARK(BM_BezierGridForwardDifferencing);

void BM_BezierGridPointByPoint(benchmark::State &state)
{
    BezBenchDetail d;
    GEO_PrimBezierMesh *m = bicubicPatches(d);
    std::vector<UT_Vector4> out(size_t(theGrid) * theGrid);
    for (auto _ : state) {
        // The parameters run from 0 to 4, one unit a patch. Dividing by 255 puts the last sample
        // on the far edge: 4 * 255 / 255 = 4, while i = 85 gives 1.333, a third into the second
        // patch.
        for (int i = 0; i < theGrid; i++)
            for (int j = 0; j < theGrid; j++)
                m->evaluateSpline(float(thePatches) * float(i) / (theGrid - 1),
                                  float(thePatches) * float(j) / (theGrid - 1),
                                  out[size_t(i) * theGrid + size_t(j)]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * theGrid * theGrid);
}
BENCHMARK(BM_BezierGridPointByPoint);

#ifdef KV_HAVE_OCCT
void BM_OcctBezierPatchesGridD0(benchmark::State &state)
{
    TColgp_Array2OfPnt poles(1, theSide, 1, theSide);
    // OpenCASCADE arrays here start at 1. The column is the first index, so U runs along x and V
    // along y.
    for (int r = 0; r < theSide; r++)
        for (int c = 0; c < theSide; c++)
            poles.SetValue(c + 1, r + 1, gp_Pnt(c, r, bezBumpZ(r, c)));
    TColStd_Array1OfReal knots(1, thePatches + 1);
    TColStd_Array1OfInteger mults(1, thePatches + 1);
    for (int i = 0; i <= thePatches; i++) {
        knots.SetValue(i + 1, i);
        // End knots of multiplicity 4 and inner ones of 3 sum to 4 + 3 + 3 + 3 + 4 = 17, which is
        // the 13 poles plus degree 3 plus 1, as the constructor requires. Inner multiplicity equal
        // to the degree makes each span a Bezier patch of its own.
        mults.SetValue(i + 1, i == 0 || i == thePatches ? 4 : 3);
    }
    Handle(Geom_BSplineSurface) s = new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
    // gp_Pnt holds three doubles, so this case computes in double precision where the mesh takes
    // float parameters.
    std::vector<gp_Pnt> out(size_t(theGrid) * theGrid);
    for (auto _ : state) {
        for (int i = 0; i < theGrid; i++)
            for (int j = 0; j < theGrid; j++)
                s->D0(double(thePatches) * i / (theGrid - 1), double(thePatches) * j / (theGrid - 1),
                      out[size_t(i) * theGrid + size_t(j)]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * theGrid * theGrid);
}
BENCHMARK(BM_OcctBezierPatchesGridD0);
#endif

} // namespace

BENCHMARK_MAIN();
