// Intersection curves of spline surfaces through their ray trees, beside
// OpenCASCADE's surface/surface intersection (GeomAPI_IntSS) of the same
// surfaces at tolerance 0.002: two bicubic 4 × 4-span B-spline surfaces
// crossing in one curve, and an exact rational sphere against a rational
// cylinder. Counters: curves found and the largest gap between the two
// surfaces over the curves' samples.
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimSphere.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/GU_PrimTube.h"
#include "gu/ray/GU_RayInfo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#ifdef KV_HAVE_OCCT
#include <GeomAPI_IntSS.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#endif

namespace {

// Times surface/surface intersection on two pairs of surfaces, with this one tolerance for both
// libraries. The pole functions define the bicubic pair once, and bicubic() and occBicubic() turn
// them into each library's surface type. runOurs() and runOcc() time only the intersection, then
// measure the curves outside the loop. The cook benchmark goes further and carries the curves
// through to trim regions on both surfaces.
const float theTol = 0.002f;

// The pole (c, r) of the height field and of the wall, 7 × 7 poles each.
void
heightPole(int r, int c, double &x, double &y, double &z)
{
    // Column and row serve directly as x and y, so the poles span 0 to 6 each way while z stays
    // within 0.3 of zero.
    x = c;
    y = r;
    z = 0.3 * std::sin(0.7 * c) * std::cos(0.5 * r);
}

void
wallPole(int r, int c, double &x, double &y, double &z)
{
    // The wall stands across the field near x = 3. Its poles run from y = -0.5 to 6.5 and from z =
    // -2 to 2, past the field's own 0 to 6 and its 0.3 height, so the crossing runs from one
    // border of the field to the other.
    x = 3 + 0.4 * std::sin(0.9 * r) + 0.05 * c;
    y = -0.5 + 7.0 * r / 6.0;
    z = -2 + 4.0 * c / 6.0;
}

GEO_SplineSurface *
bicubic(GU_Detail &d, void (*pole)(int, int, double &, double &, double &))
{
    // Seven poles at order 4 give 7 - 4 + 1 = 4 spans each way.
    GU_PrimNURBMesh *m = GU_PrimNURBMesh::build(&d, 7, 7, 4, 4);
    for (int r = 0; r < 7; r++)
        for (int c = 0; c < 7; c++) {
            double x, y, z;
            pole(r, c, x, y, z);
            (*m)(unsigned(r), unsigned(c)).getPt()->getPos() =
                UT_Vector4(float(x), float(y), float(z), 1);
        }
    return m;
}

// The largest gap between the surfaces over the curves' points.
float
worstGap(const GU_CurveNetwork &net, GEO_SplineSurface *a, GEO_SplineSurface *b)
{
    // One evaluator per surface serves all the samples.
    GU_SplineCacheSurface sa(a), sb(b);
    float worst = 0;
    for (const auto &c : net.curves)
        for (const UT_Vector4 &p : c->points()) {
            UT_Vector4 pa, pb;
            // A curve point holds four parameters: entries 0 and 1 are its place on a, entries 2
            // and 3 its place on b. Both are evaluated and should give nearly the same position.
            sa.evaluate(p[0], p[1], pa);
            sb.evaluate(p[2], p[3], pb);
            worst = std::max(worst, std::hypot(std::hypot(pa.x() - pb.x(), pa.y() - pb.y()),
                                               pa.z() - pb.z()));
        }
    // This is 0 when the network has no curves, so read the gap together with the curve count.
    return worst;
}

void
runOurs(benchmark::State &state, GEO_SplineSurface *a, GEO_SplineSurface *b)
{
    // The intersection call belongs to the GU classes, so the pointer goes up to the common
    // GEO_Primitive base and is then cast at run time to the GU type.
    auto *ga = dynamic_cast<GU_SplineSurface *>(static_cast<GEO_Primitive *>(a));
    auto *gb = dynamic_cast<GU_Primitive *>(static_cast<GEO_Primitive *>(b));
    GU_CurveNetwork net;
    for (auto _ : state) {
        // Emptying the network keeps curves from adding up over iterations; after the loop it
        // holds the last run's curves, which the counters below use.
        net.curves.clear();
        benchmark::DoNotOptimize(ga->intersectSurface(gb, net, theTol, 0.01f, 100, 0));
    }
    state.counters["curves"] = double(net.curves.size());
    state.counters["gap"] = worstGap(net, a, b);
}

void
BM_OursBicubics(benchmark::State &state)
{
    GU_Detail d;
    GEO_SplineSurface *a = bicubic(d, heightPole), *b = bicubic(d, wallPole);
    runOurs(state, a, b);
}
BENCHMARK(BM_OursBicubics)->Unit(benchmark::kMicrosecond);

// One cook of surfsect's Union on the two bicubics, as the operator does
// it per frame: a fresh copy of the surfaces, their intersection, and for
// each side the curves joined through their nodes, snapped to the domain
// and written as trim regions. Counter: trim regions made.
void
BM_OursBicubicsSurfsectCook(benchmark::State &state)
{
    // The untouched originals live here. Trim regions are written onto the surfaces in d, so each
    // iteration has to start from a new copy.
    GU_Detail src;
    bicubic(src, heightPole);
    bicubic(src, wallPole);
    GU_Detail d;
    int regions = 0;
    for (auto _ : state) {
        d.copy(src);
        // Indices 0 and 1 follow the order of the two bicubic() calls above: the field, then the
        // wall.
        auto *a = static_cast<GEO_SplineSurface *>(d.primitive(0));
        auto *b = static_cast<GEO_SplineSurface *>(d.primitive(1));
        auto *ga = dynamic_cast<GU_SplineSurface *>(static_cast<GEO_Primitive *>(a));
        auto *gb = dynamic_cast<GU_Primitive *>(static_cast<GEO_Primitive *>(b));
        GU_CurveNetwork x;
        ga->intersectSurface(gb, x, theTol, 0.01f, 100, 0);
        GU_CurveNetwork y;
        // The steps below change a network for one surface's parameters, so each side works on its
        // own: x for side 0, y for side 1. The copy has to be taken before side 0 is processed.
        y.copyCurves(x);
        regions = 0;
        const float q = 0.01f / 4;
        for (int side = 0; side < 2; side++) {
            GU_CurveNetwork &net = side ? y : x;
            GEO_SplineSurface *surf = side ? b : a;
            // The four entries line up with a curve point's four parameters. The side being
            // trimmed gets the small tolerance q = 0.0025, and 1e15f leaves the other surface's
            // pair practically unlimited.
            if (side)
                net.buildTopology(UT_Vector4(1e15f, 1e15f, q, q), 1e15f, 0.01f, 0);
            else
                net.buildTopology(UT_Vector4(q, q, 1e15f, 1e15f), 0.01f, 1e15f, 0);
            net.resolveJunctions(side, 0.02f);
            // The layout is u minimum, u maximum, v minimum, v maximum, as snapEnds() receives it.
            float domain[4];
            surf->getUDomain(domain[0], domain[1]);
            surf->getVDomain(domain[2], domain[3]);
            net.snapEnds(side, domain, 0.01f);
            net.setSurfaces(side ? nullptr : surf, side ? surf : nullptr);
            // buildTrims() gets the address of this flag, and its value after the call decides
            // whether a region for the domain is added too.
            int fresh = 1;
            net.buildTrims(side, 1, 1, nullptr, 0.01f, &fresh);
            if (fresh)
                surf->profiles(1)->addDomainRegion(0, 1);
            // The sum covers both sides of one cook; it restarts at 0 in each iteration, so the
            // counter shows the last cook alone.
            regions += surf->profiles(1)->getNumTrimRegions();
        }
        benchmark::DoNotOptimize(regions);
    }
    state.counters["regions"] = regions;
}
BENCHMARK(BM_OursBicubicsSurfsectCook)->Unit(benchmark::kMicrosecond);

void
BM_OursSphereCylinder(benchmark::State &state)
{
    GU_Detail d;
    GU_SphereParms sp;
    sp.detail = &d;
    auto *sphere = dynamic_cast<GEO_SplineSurface *>(GU_PrimSphere::build(sp, GEOPRIMNURBSURF));
    GU_TubeParms tp;
    tp.detail = &d;
    // Order 3 is quadratic, the lowest order whose rational form can describe a circle exactly;
    // order 2 is linear, enough for the straight direction.
    tp.orderU = 3;
    tp.orderV = 2;
    tp.setEndPoints(UT_Vector4(-2, 0, 0, 1), UT_Vector4(2, 0, 0, 1), 0.5f);
    GU_CapParms caps;
    auto *tube = dynamic_cast<GEO_SplineSurface *>(GU_PrimTube::build(tp, caps, GEOPRIMNURBSURF));
    // A failed cast gives null, and the row is then reported as an error instead of being timed.
    if (!sphere || !tube) {
        state.SkipWithError("no surfaces");
        return;
    }
    runOurs(state, sphere, tube);
}
BENCHMARK(BM_OursSphereCylinder)->Unit(benchmark::kMicrosecond);

#ifdef KV_HAVE_OCCT
Handle(Geom_BSplineSurface) occBicubic(void (*pole)(int, int, double &, double &, double &))
{
    TColgp_Array2OfPnt poles(1, 7, 1, 7);
    for (int r = 0; r < 7; r++)
        for (int c = 0; c < 7; c++) {
            double x, y, z;
            pole(r, c, x, y, z);
            // The pole array counts from 1 with U first, so U runs along the columns and V along
            // the rows.
            poles(c + 1, r + 1) = gp_Pnt(x, y, z);
        }
    TColStd_Array1OfReal knots(1, 5);
    TColStd_Array1OfInteger mults(1, 5);
    for (int i = 0; i < 5; i++) {
        knots(i + 1) = i;
        // End knots repeat 4 times and inner ones once: 4 + 1 + 1 + 1 + 4 = 11 knots, which is 7
        // poles + degree 3 + 1, as the constructor requires.
        mults(i + 1) = i == 0 || i == 4 ? 4 : 1;
    }
    return new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
}

void
runOcc(benchmark::State &state, const Handle(Geom_Surface) & a, const Handle(Geom_Surface) & b)
{
    int lines = 0;
    for (auto _ : state) {
        GeomAPI_IntSS inter(a, b, theTol);
        // A count of -1 marks an intersection that failed, as distinct from 0 curves found.
        lines = inter.IsDone() ? inter.NbLines() : -1;
        benchmark::DoNotOptimize(lines);
    }
    // The gap of 50 samples per curve, projected on both surfaces.
    GeomAPI_IntSS inter(a, b, theTol);
    double worst = 0;
    for (int i = 1; inter.IsDone() && i <= inter.NbLines(); i++) {
        Handle(Geom_Curve) c = inter.Line(i);
        // k runs through 50 as well, so both ends of the curve are measured.
        for (int k = 0; k <= 50; k++) {
            double t = c->FirstParameter() + (c->LastParameter() - c->FirstParameter()) * k / 50;
            gp_Pnt p = c->Value(t);
            // The curve point is projected on each surface and the distance is taken between the
            // two feet. A point that finds no projection on one of them is left out.
            GeomAPI_ProjectPointOnSurf pa(p, a), pb(p, b);
            if (pa.NbPoints() && pb.NbPoints())
                worst = std::max(worst, pa.NearestPoint().Distance(pb.NearestPoint()));
        }
    }
    state.counters["curves"] = lines;
    state.counters["gap"] = worst;
}

void
BM_OccBicubics(benchmark::State &state)
{
    runOcc(state, occBicubic(heightPole), occBicubic(wallPole));
}
BENCHMARK(BM_OccBicubics)->Unit(benchmark::kMicrosecond);

void
BM_OccSphereCylinder(benchmark::State &state)
{
    Handle(Geom_Surface) sphere =
        GeomConvert::SurfaceToBSplineSurface(new Geom_SphericalSurface(gp_Ax3(), 1.0));
    // A cylindrical surface is unbounded along its axis, so it is cut to -2..2 before conversion.
    // The x axis, radius 0.5 and length match the tube built above.
    Handle(Geom_Surface) cyl = new Geom_RectangularTrimmedSurface(
        new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), 0.5), 0.0,
        2 * M_PI, -2.0, 2.0);
    runOcc(state, sphere, GeomConvert::SurfaceToBSplineSurface(cyl));
}
BENCHMARK(BM_OccSphereCylinder)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
