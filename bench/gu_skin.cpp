// Skins and Coons patches beside OpenCASCADE: a shape-preserving skin of
// 20 sections of 32 CVs (BRepOffsetAPI_ThruSections through the same
// B-spline sections), and a Coons patch of four cubic boundaries
// (GeomFill_BSplineCurves in Coons style). The sections are built outside
// the loop; each iteration copies them into a fresh detail.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geo/GB_Basis.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/spline/GU_Skin.h"

#ifdef KV_HAVE_OCCT_SKIN
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <GeomFill_BSplineCurves.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS_Wire.hxx>
#endif

namespace {

// Both skin benchmarks loop over these, so they work on the same 20 x 32 grid of control points.
const int SECTIONS = 20, CVS = 32;

// The angle runs from 0 to 0.8 of a turn (288 degrees at j = 31), so a section is an open arc. Its
// radius swings between 0.7 and 1.3 with i, and sections sit 0.5 apart in z. The weight is 1
// throughout, which lets occtCurve drop it without changing the shape.
UT_Vector4 sectionPoint(int i, int j)
{
    const float a = 6.2831853f * float(j) / float(CVS - 1) * 0.8f;
    const float r = 1.0f + 0.3f * std::sin(0.7f * float(i));
    return UT_Vector4(r * std::cos(a), r * std::sin(a), 0.5f * float(i), 1);
}

// Gives n + order knots, clamped at both ends so that a curve starts and ends on its first and
// last control points. With n = 12 and order 4 that is four 0s, the eight values 1/9 to 8/9, and
// four 1s: 16 in all. Needs n >= order; at n == order there are no interior knots.
std::vector<float> uniformKnots(int n, int order)
{
    std::vector<float> k;
    for (int i = 0; i < order; i++)
        k.push_back(0);
    for (int i = 1; i < n - order + 1; i++)
        k.push_back(float(i) / float(n - order + 1));
    for (int i = 0; i < order; i++)
        k.push_back(1);
    return k;
}

GU_PrimNURBCurve *makeCurve(GU_Detail &d, const std::vector<UT_Vector4> &pts)
{
    auto *c = dynamic_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
    for (const UT_Vector4 &p : pts) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(p);
        // Inserting at the current vertex count appends, so the vertices keep the order of pts.
        c->GEO_Face::insertVertex(pt, unsigned(c->getVertexCount()));
    }
    const std::vector<float> k = uniformKnots(int(pts.size()), 4);
    c->setBasis(new GB_NURBBasis(k.data(), int(k.size()), 4, 1));
    return c;
}

void BM_SkinPreserveShape(benchmark::State &state)
{
    GU_Detail sections;
    for (int i = 0; i < SECTIONS; i++) {
        std::vector<UT_Vector4> pts;
        for (int j = 0; j < CVS; j++)
            pts.push_back(sectionPoint(i, j));
        makeCurve(sections, pts);
    }
    GU_Detail d;
    for (auto _ : state) {
        // The copy is inside the timed loop, so its cost counts here, whereas BM_OcctThruSections
        // reads wires built beforehand.
        d.copy(sections, 0);
        GU_SkinParms parms;
        parms.vOrder = 0;
        parms.preserveShape = 1;
        benchmark::DoNotOptimize(d.applySkin(parms));
    }
}
BENCHMARK(BM_SkinPreserveShape)->Unit(benchmark::kMicrosecond);

void BM_Coons(benchmark::State &state)
{
    const int n = 12;
    GU_Detail bounds;
    std::vector<UT_Vector4> ua, ub, va, vb;
    // The ends meet at the corners, up to float rounding: ua and va start at (0, 0, 0), ub starts
    // where va ends, and vb is a straight line from the end of ua to the end of ub. BM_OcctCoons
    // repeats these formulas, so a change must be made in both.
    for (int i = 0; i < n; i++) {
        const float t = float(i) / float(n - 1);
        ua.emplace_back(3 * t, 0, 0.4f * std::sin(6 * t), 1);
        ub.emplace_back(3 * t, 2, 0.3f * std::cos(5 * t) - 0.3f, 1);
        va.emplace_back(0, 2 * t, 0.2f * std::sin(3.14159265f * t), 1);
        vb.emplace_back(3, 2 * t, 0.4f * std::sin(6.0f) * (1 - t) +
                                      (0.3f * std::cos(5.0f) - 0.3f) * t, 1);
    }
    makeCurve(bounds, ua);
    makeCurve(bounds, ub);
    makeCurve(bounds, va);
    makeCurve(bounds, vb);
    GU_Detail d;
    for (auto _ : state) {
        d.copy(bounds, 0);
        auto f = [&](unsigned i) { return static_cast<GEO_Face *>(d.primitive(i)); };
        // Primitive numbers follow the makeCurve calls above, so the arguments are ua, va, ub, vb.
        benchmark::DoNotOptimize(d.coonsSurface(4, f(0), f(2), f(1), f(3), nullptr));
    }
}
BENCHMARK(BM_Coons)->Unit(benchmark::kMicrosecond);

#ifdef KV_HAVE_OCCT_SKIN
Handle(Geom_BSplineCurve) occtCurve(const std::vector<UT_Vector4> &pts)
{
    const int n = int(pts.size());
    TColgp_Array1OfPnt poles(1, n);
    for (int i = 0; i < n; i++)
        poles(i + 1) = gp_Pnt(pts[size_t(i)].x(), pts[size_t(i)].y(), pts[size_t(i)].z());
    // The same knots as uniformKnots at order 4, but as distinct values with multiplicities, in
    // arrays counted from 1. For n = 12 there are 10 values with multiplicities 4, eight 1s and 4,
    // summing to 16 = poles + degree + 1.
    const int inner = n - 4;
    TColStd_Array1OfReal knots(1, inner + 2);
    TColStd_Array1OfInteger mults(1, inner + 2);
    for (int i = 0; i < inner + 2; i++) {
        knots(i + 1) = double(i) / double(inner + 1);
        mults(i + 1) = (i == 0 || i == inner + 1) ? 4 : 1;
    }
    return new Geom_BSplineCurve(poles, knots, mults, 3);
}

void BM_OcctThruSections(benchmark::State &state)
{
    std::vector<TopoDS_Wire> wires;
    for (int i = 0; i < SECTIONS; i++) {
        std::vector<UT_Vector4> pts;
        for (int j = 0; j < CVS; j++)
            pts.push_back(sectionPoint(i, j));
        wires.push_back(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(occtCurve(pts))));
    }
    for (auto _ : state) {
        // A new builder each pass, because AddWire accumulates sections. The flags ask for a
        // shell, not a solid, and a smooth surface, not a ruled one.
        BRepOffsetAPI_ThruSections skin(Standard_False, Standard_False);
        // The wires can go in as they are: each is one edge with the same knots, starting at angle
        // 0 and turning the same way.
        skin.CheckCompatibility(Standard_False);
        for (const TopoDS_Wire &w : wires)
            skin.AddWire(w);
        skin.Build();
        benchmark::DoNotOptimize(skin.Shape());
    }
}
BENCHMARK(BM_OcctThruSections)->Unit(benchmark::kMicrosecond);

void BM_OcctCoons(benchmark::State &state)
{
    const int n = 12;
    std::vector<UT_Vector4> ua, ub, va, vb;
    for (int i = 0; i < n; i++) {
        const float t = float(i) / float(n - 1);
        ua.emplace_back(3 * t, 0, 0.4f * std::sin(6 * t), 1);
        ub.emplace_back(3 * t, 2, 0.3f * std::cos(5 * t) - 0.3f, 1);
        va.emplace_back(0, 2 * t, 0.2f * std::sin(3.14159265f * t), 1);
        vb.emplace_back(3, 2 * t, 0.4f * std::sin(6.0f) * (1 - t) +
                                      (0.3f * std::cos(5.0f) - 0.3f) * t, 1);
    }
    Handle(Geom_BSplineCurve) c1 = occtCurve(ua), c2 = occtCurve(vb), c3 = occtCurve(ub),
                              c4 = occtCurve(va);
    // Reversed in place, once before timing, so that the four curves run head to tail: (0, 0) to
    // (3, 0), (3, 2), (0, 2) and back in x and y.
    c3->Reverse();
    c4->Reverse();
    for (auto _ : state) {
        GeomFill_BSplineCurves fill(c1, c2, c3, c4, GeomFill_CoonsStyle);
        benchmark::DoNotOptimize(fill.Surface());
    }
}
BENCHMARK(BM_OcctCoons)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
