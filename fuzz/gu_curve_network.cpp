// Builds intersection curve networks from arbitrary bytes, as traced
// curves of synth surfaces would reach them (raw floats included: NaN,
// infinities, huge values), and runs the topology over them: node
// attachment, redundant curves, merges, junctions and end snapping, then
// trim polygons, regions, clipping and polylines on two small NURB planes. The graph
// must pass its consistency check after every stage.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzBytes.h"
#include "geo/GB_Basis.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_Profiles.h"
#include "gu/ray/GU_CurveNetwork.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimSplineSurface.h"

namespace {

struct Reader : FuzzBytes {
    float value()
    {
        uint8_t k = take<uint8_t>();
        if (k < 8)
            return take<float>();
        return float(int8_t(take<uint8_t>())) / 32.0f;
    }
    UT_Vector4 point() { return UT_Vector4(value(), value(), value(), value()); }
};

GEO_PrimNURBMesh *
plane(GU_Detail &d, float tilt)
{
    auto *mesh = dynamic_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    if (!mesh || GU_SplineSurface::buildGrid(mesh, 4, 4, GEO_HULL_QUAD, 0, 0, 1) < 0)
        return nullptr;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            (*mesh)(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(c / 3.0f, r / 3.0f, tilt * c / 3.0f, 1));
    const float knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    mesh->setUBasis(new GB_NURBBasis(knots, 8, 4));
    mesh->setVBasis(new GB_NURBBasis(knots, 8, 4));
    return mesh;
}

void
mustPass(const GU_CurveNetwork &net, const char *stage)
{
    std::string why;
    if (!net.check(&why)) {
        std::fprintf(stderr, "check failed after %s: %s\n", stage, why.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader r{{data, size}};
    GU_CurveNetwork net;
    const int curves = 1 + r.take<uint8_t>() % 12;
    for (int i = 0; i < curves; i++) {
        auto c = std::make_unique<GU_IsectCurve>();
        const int points = 1 + r.take<uint8_t>() % 10;
        for (int k = 0; k < points; k++)
            c->append(r.point());
        c->mySignA = (r.take<uint8_t>() & 1) ? -1 : 1;
        c->mySignB = (r.take<uint8_t>() & 1) ? -1 : 1;
        net.addCurve(std::move(c));
    }
    const float tol = r.value();
    const int which = r.take<uint8_t>() & 1;
    const UT_Vector4 tv = which ? UT_Vector4(1e15f, 1e15f, 0.25f * tol, 0.25f * tol)
                                : UT_Vector4(0.25f * tol, 0.25f * tol, 1e15f, 1e15f);
    net.buildTopology(tv, which ? 1e15f : tol, which ? tol : 1e15f, r.take<uint8_t>() & 1);
    mustPass(net, "buildTopology");
    net.resolveJunctions(which, 2 * tol);
    mustPass(net, "resolveJunctions");
    const float domain[4] = {0, 1, 0, 1};
    net.snapEnds(which, domain, tol);
    mustPass(net, "snapEnds");

    GU_Detail d;
    GEO_PrimNURBMesh *a = plane(d, 0);
    GEO_PrimNURBMesh *b = plane(d, r.value());
    if (!a || !b)
        return 0;
    net.setSurfaces(a, b);
    net.orientCurves(1, 1);
    int flag = 1;
    net.buildTrims(which, r.take<uint8_t>() & 1, (r.take<uint8_t>() & 1) ? 1 : -1, nullptr,
                   tol, &flag);
    if (GEO_Profiles *prof = (which ? b : a)->profiles(0)) {
        // The regions nested into their loop tree, then the regions'
        // closed loops as they stand.
        std::unique_ptr<GD_TrimLoop> tree(prof->buildLoopTree(0));
        float box[4];
        prof->getDomainBox(box);
        std::unique_ptr<GD_TrimLoop> loops(prof->getTrimLoops(box, 1e-4f));
        if (loops)
            net.clipWithLoops(1 - which, loops.get(), r.take<uint8_t>() & 1);
    }
    mustPass(net, "clipWithLoops");
    GU_Detail polylines;
    for (const auto &c : net.curves)
        if (c)
            c->buildCurves(&polylines, which, a, b, tol, nullptr, nullptr, nullptr, nullptr);
    return 0;
}
