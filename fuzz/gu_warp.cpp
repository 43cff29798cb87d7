// Runs the primitive warp over a detail of fuzzed faces and hulls
// (polygons on shared and repeated points, meshes, NURB and Bezier curves
// and surfaces; open, closed or wrapped; rational or not) with fuzzed
// requests, as a synth's clay operator would hand them on: mode, directions,
// unit parameters, biases, sharpnesses, matrix, target point, distance, a
// group or none, a few warps in a row (sharp warps insert vertices, columns
// and knots). Numbers may be NaN, infinite or huge. Checks that every vertex
// stays on a point of the detail, that no working group is left behind,
// and, when every number given was small and finite, that every point
// stays finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/deform/GU_Warp.h"
#include "gu_fuzz_common.h"

namespace {

struct Reader : FuzzBytes {
    bool wild = false; // a raw float was taken
    // A small number (sixteenths from -8 to 8), or with a low lead byte a
    // raw float.
    float number()
    {
        if (take<uint8_t>() < 6) {
            wild = true;
            return take<float>();
        }
        return float(int8_t(take<uint8_t>())) / 16.0f;
    }
    // A unit parameter, mostly inside [0, 1].
    float unit()
    {
        if (take<uint8_t>() < 6) {
            wild = true;
            return take<float>();
        }
        return float(take<uint8_t>()) / 200.0f - 0.1f;
    }
    // A control weight: positive and moderate unless raw.
    float weight()
    {
        uint8_t k = take<uint8_t>();
        if (k < 4) {
            wild = true;
            return take<float>();
        }
        return 0.25f + float(k % 16) / 4.0f;
    }
};

void
fill(Reader &r, GEO_Point *pt, bool rational)
{
    const float x = r.number(), y = r.number(), z = r.number();
    pt->setPos(UT_Vector4(x, y, z, rational ? r.weight() : 1.0f));
}

// One primitive of a fuzzed kind and size; null when the builder refused.
GEO_Primitive *
addPrimitive(Reader &r, GU_Detail &d)
{
    const uint8_t kind = r.take<uint8_t>() % 6;
    const uint8_t flags = r.take<uint8_t>();
    const int rows = 1 + r.take<uint8_t>() % 8, cols = 1 + r.take<uint8_t>() % 10;
    const int order = 2 + r.take<uint8_t>() % 4;
    const bool closed = flags & 1, rational = (flags & 2) && kind >= 2;
    GEO_Primitive *prim = nullptr;
    switch (kind) {
    case 0: {
        // A polygon on the detail's points, repeats allowed.
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, cols, closed ? 0 : 1, d.numPoints() ? 0 : 1);
        if (p && d.numPoints())
            for (int k = 0; k < cols; k++)
                p->getVertex(unsigned(k)).setPt(d.point(r.take<uint8_t>() % d.numPoints()));
        prim = p;
        break;
    }
    case 1:
        prim = GU_PrimMesh::build(&d, rows, cols, flags % 5, closed, (flags >> 2) & 1, 1);
        break;
    case 2:
        prim = GU_PrimNURBCurve::build(&d, cols, order, closed, (flags >> 2) & 1, 1);
        break;
    case 3:
        prim = GU_PrimBezierCurve::build(&d, cols, order, closed, 1);
        break;
    case 4:
        prim = GU_PrimNURBMesh::build(&d, rows, cols, order, 2 + (flags >> 4) % 3, closed,
                                      (flags >> 2) & 1, (flags >> 3) & 1, 1);
        break;
    default:
        prim = GU_PrimBezierMesh::build(&d, rows, cols, order, 2 + (flags >> 4) % 3, closed,
                                        (flags >> 2) & 1);
        break;
    }
    if (!prim || kind == 0)
        return prim;
    for (int v = 0; v < prim->getVertexCount(); v++)
        if (GEO_Point *pt = prim->getVertex(unsigned(v)).getPt())
            fill(r, pt, rational);
    if (auto *c = dynamic_cast<GEO_Curve *>(prim))
        c->updateRational(1);
    if (auto *s = dynamic_cast<GEO_SplineSurface *>(prim))
        s->setRational(rational ? 1 : 0);
    return prim;
}

void
request(Reader &r, GU_WarpParms &p)
{
    const uint8_t flags = r.take<uint8_t>();
    p.mode = flags % 5;
    p.doU = (flags >> 3) & 1;
    p.doV = (flags >> 4) & 1;
    p.useUBias = (flags >> 5) & 1;
    p.useVBias = (flags >> 6) & 1;
    p.u = r.unit();
    p.v = r.unit();
    p.uBias = r.unit();
    p.vBias = r.unit();
    p.uSharpness = r.unit();
    p.vSharpness = r.unit();
    p.transform.identity();
    for (int k = r.take<uint8_t>() % 4; k > 0; k--) {
        const uint8_t at = r.take<uint8_t>();
        p.transform(at % 4, (at >> 2) % 4) = r.number();
    }
    p.distance = r.number();
    p.targetU = r.unit();
    p.targetV = r.unit();
    p.point.assign(r.number(), r.number(), r.number(), 1);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader r{{data, size}};
    GU_Detail d;
    for (int k = r.take<uint8_t>() % 4; k > 0; k--)
        addPrimitive(r, d);
    // Points for the polygons to share, then more primitives.
    for (int k = r.take<uint8_t>() % 6; k > 0; k--)
        fill(r, d.appendPoint(), false);
    for (int k = r.take<uint8_t>() % 4; k > 0; k--)
        addPrimitive(r, d);

    GB_PrimitiveGroup *group = nullptr;
    const uint8_t pick = r.take<uint8_t>();
    if (pick & 1) {
        group = d.primitiveGroups().newGroup("picked");
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            if ((pick >> (1 + i % 7)) & 1)
                group->add(d.primitive(i));
    }
    for (int n = 1 + r.take<uint8_t>() % 3; n > 0 && r.size; n--) {
        GU_WarpParms parms;
        request(r, parms);
        parms.group = group;
        d.warp(parms);
        if (parms.group != group || d.primitiveGroups().find("__gu_warp_prims__"))
            std::abort();
    }
    guFuzzCheckPoints(d);
    if (!r.wild)
        for (unsigned i = 0; i < d.numPoints(); i++)
            for (int k = 0; k < 4; k++)
                if (!std::isfinite(d.point(i)->getPos()[k]))
                    std::abort();
    return 0;
}
