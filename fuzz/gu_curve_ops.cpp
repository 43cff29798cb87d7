// Runs the curve operations of the utility layer on curves loaded from
// arbitrary bytes: the first 16 bytes choose the parameters (levels of
// detail, orders, parameters, edge selections), the rest is a geometry
// file. Conversions, extraction, reopening, reparameterisation, edge
// deletion and local interpolation must fail cleanly on anything, never
// crash, hang or reserve memory by the input's say; so must the
// whole-detail compatibility, ray pick and rigid-body operations and the
// breakpoint moves of NURB surfaces.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GEO_Point.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "math/UT_Matrix4.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "math/UT_Matrix3.h"
#include "math/UT_VectorF.h"
#include "util/UT_BitArray.h"
#include "util/UT_Budget.h"
#include "util/UT_IntArray.h"

namespace {

void
exercise(GU_Detail &d, GU_Curve &c, const FuzzKnobs &k)
{
    GEO_Curve *g = c.curve();
    // Conversions with levels of detail and orders from the input.
    GU_ConvertParms parms;
    parms.toType = k.i(0) & 0x7f;
    parms.orderU = k.i(1);
    parms.useDivisions = k.b[2] & 1;
    if (parms.useDivisions)
        parms.lodU.divisions = k.i(3) * 4096;
    else
        parms.lodU.lod = k.f(1);
    parms.hull = (k.b[2] >> 1) & 1;
    parms.trim = (k.b[2] >> 2) & 1;
    parms.keepGroups = 1;
    c.convertNew(parms);
    c.convertToFace(unsigned(k.b[4] & 6), k.i(5), k.b[6] & 1, k.b[6] & 2, k.b[6] & 4);
    std::vector<UT_Vector4> samples;
    GU_CurveLod lod;
    lod.lod = k.f(2);
    c.sampleForRayTree(lod, samples);
    float u0, u1;
    int count;
    c.sampleCount(k.f(3), u0, u1, count);

    // Extraction and reopening at parameters from the input.
    int a = -1, b = -1;
    c.extract(k.f(0), k.f(2), &a, &b, k.b[7] & 1);
    if (g->getVertexCount() < 4096)
        c.setStartParameter(k.f(3));

    if (auto *n = dynamic_cast<GU_PrimNURBCurve *>(g)) {
        UT_VectorF from(0, 2), to(0, 2);
        for (int i = 0; i < 3; i++) {
            from(i) = k.f(i);
            to(i) = k.f(i + 1);
        }
        n->reparameterize(from, to, 1e-5f);
        UT_Vector4 out;
        n->evaluateBreakpoint(k.i(8), out);
    }

    // Edge deletion with a selection from the input bits.
    int edges = g->getVertexCount();
    UT_BitArray bits(edges > 0 ? edges : 1);
    for (int e = 0; e < edges; e++)
        bits.setBit(e, (k.b[8 + (e & 7)] >> (e % 8)) & 1);
    UT_IntArray marks;
    for (int e = 0; e < edges && e < 4096; e++)
        marks.append(e);
    if (auto *n = dynamic_cast<GU_PrimNURBCurve *>(g))
        n->deleteEdges(bits, &marks);
    else if (auto *z = dynamic_cast<GU_PrimBezierCurve *>(g))
        z->deleteEdges(bits, &marks);

    // Local interpolation through the curve's own points.
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < g->getVertexCount() && i < 4096; i++)
        if (const GEO_Point *p = g->getVertex(unsigned(i)).getPt())
            pts.push_back(p->getPos());
    auto *fresh = static_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
    if (fresh)
        fresh->interpLocalPositions(pts, k.i(9), k.b[10] & 1, k.b[10] & 2);
    auto *bez = static_cast<GU_PrimBezierCurve *>(d.appendPrimitive(GEOPRIMBEZCURVE));
    if (bez)
        bez->interpLocalPositions(pts, k.i(11), k.b[10] & 4, k.b[10] & 8);
}

// -- Compatibility, ray pick, group preservation and rigid-body parameters --
// The whole-detail operations over the loaded primitives: compatible
// copies of its faces and of its hulls, a ray pick, group inheritance and
// the inertia tensor from a few samples inside.
void
exerciseDetail(GU_Detail &d, const FuzzKnobs &k)
{
    GB_PrimitiveGroup *faces = d.primitiveGroups().newGroup("fuzz_faces");
    GB_PrimitiveGroup *hulls = d.primitiveGroups().newGroup("fuzz_hulls");
    GB_PrimitiveGroup *out = d.primitiveGroups().newGroup("fuzz_out");
    for (unsigned i = 0; i < d.numPrimitives() && i < 8; i++) {
        GEO_Primitive *p = d.primitive(i);
        if (p->getTypeId() & (GEOPRIMPOLY | GEOPRIMCURVES))
            faces->add(p);
        else if (p->getTypeId() & (GEOPRIMMESH | GEOPRIMSPLINESURFS))
            hulls->add(p);
    }
    int type = k.i(12) & 0x7f;
    d.makeFacesCompatible(faces, out, k.b[13] & 1, k.b[13] & 2, k.b[13] & 4, &type,
                          k.b[13] & 8, nullptr);
    type = k.i(12) & 0x70;
    d.makeSurfacesCompatible(hulls, out, k.b[13] & 1, k.b[13] & 2, k.b[13] & 4, k.b[13] & 8,
                             k.b[13] & 16, k.b[13] & 32, &type, nullptr);
    if (d.numPrimitives() >= 2)
        d.copyPrimitiveGroups(*d.primitive(0), *d.primitive(d.numPrimitives() - 1));
    float t = 0;
    UT_Vector3 pos, nml;
    UT_Vector3 org(k.f(0), k.f(1), k.f(2)), dir(k.f(3), k.f(1), k.f(0));
    d.intersectRay(org, dir, 1e6f, 1e-4f, (k.b[14] & 1) ? &t : nullptr, &pos, &nml);
    float inertia[9];
    UT_Matrix3 inverse;
    d.getRBDParameters(nullptr, inertia, inverse, (k.b[14] & 2) ? -1 : (k.b[15] & 31) + 1, 0,
                       nullptr);
    // Breakpoint moves of the NURB surfaces, at indices from the input.
    for (unsigned i = 0; i < d.numPrimitives() && i < 8; i++)
        if (auto *s = dynamic_cast<GU_PrimNURBMesh *>(d.primitive(i))) {
            std::vector<int> u = {k.i(8) % 8, k.i(10) % 8}, v = {k.i(9) % 8, k.i(11) % 8};
            s->translateBreakpoints(u, v, UT_Vector3(k.f(0), k.f(1), 0), 1, nullptr);
            s->transformBreakpoints(u, v, UT_Matrix4::rotationMat(2, k.f(3)), 1, nullptr);
        }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A small memory budget keeps every input cheap: nothing here polls an
    // interrupt or a frame's budget, so a level of detail that asks a
    // million samples is stopped only by the bytes they would take.
    static const bool limited = (UT_MemoryBudget::setLimit(32 << 20), true);
    (void)limited;
    FuzzKnobs k;
    size_t head = k.fill(data, size);
    std::string bytes(reinterpret_cast<const char *>(data + head), size - head);
    GU_Detail d;
    std::istringstream is(bytes);
    if (d.load(is) < 0)
        return 0;
    exerciseDetail(d, k);
    unsigned n = d.numPrimitives();
    for (unsigned i = 0; i < n && i < 8; i++) {
        auto *c = dynamic_cast<GU_Curve *>(GUprimitive(d.primitive(i)));
        if (c)
            exercise(d, *c, k);
        n = std::min(n, d.numPrimitives());
    }
    return 0;
}
