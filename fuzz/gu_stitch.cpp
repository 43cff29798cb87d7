// Stitches faces and hulls read from arbitrary bytes, as synth geometry
// would reach them: polygons, NURB curves and meshes, raw or small
// coordinates, fuzzed seam positions, extents, biases and a target hull.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GB_Group.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimPoly.h"
#include "gu/spline/GU_Stitch.h"
#include "util/UT_ErrorManager.h"

namespace {

struct StitchReader : FuzzBytes {
    // Three of the 256 selector values take a raw float, NaN and infinities included; the rest
    // scale a signed byte to -8 .. 7.9375 in steps of 1/16, so 0xF0 gives -1.
    float coord()
    {
        const uint8_t k = take<uint8_t>();
        if (k < 3)
            return take<float>();
        return float(int8_t(take<uint8_t>())) / 16.0f;
    }
    // Selectors 0 and 1 take a raw float; the others are themselves the value over 255, so 51
    // gives 0.2. An exact 0 can come only from the raw path.
    float unit()
    {
        const uint8_t k = take<uint8_t>();
        if (k < 2)
            return take<float>();
        return float(k) / 255.0f;
    }
};

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StitchReader r{{data, size}};
    GU_Detail d;
    const int count = r.take<uint8_t>() % 6;
    // Chosen once per input, so the loop below makes either meshes only or curves and polygons
    // only.
    const bool hulls = r.take<uint8_t>() & 1;
    for (int i = 0; i < count && r.size; i++) {
        const int n = 1 + r.take<uint8_t>() % 7;
        GEO_Primitive *p;
        if (hulls)
            p = GU_PrimMesh::build(&d, 1 + r.take<uint8_t>() % 5, n, 4, 0, 0, 1);
        else if (r.take<uint8_t>() & 1)
            p = GU_PrimNURBCurve::build(&d, n, 2 + r.take<uint8_t>() % 3, 0, 1, 1);
        else
            p = GU_PrimPoly::build(&d, n, 1, 1);
        // A curve can be asked for with fewer points than its order (n = 1, order 4), so null is
        // expected; no coordinates are read then.
        if (!p)
            continue;
        for (int k = 0; k < p->getVertexCount(); k++)
            p->getVertex(unsigned(k)).getPt()->setPos(
                UT_Vector4(r.coord(), r.coord(), r.coord(), 1));
    }
    GU_StitchParms parms;
    parms.isU = r.take<uint8_t>() & 1;
    parms.tolerance = r.unit();
    parms.bias = r.unit();
    parms.leftU = r.unit();
    parms.rightU = r.unit();
    // Start and end are separate reads, so a range may run backwards.
    parms.leftStart = r.unit();
    parms.leftEnd = r.unit();
    parms.rightStart = r.unit();
    parms.rightEnd = r.unit();
    parms.doStitch = r.take<uint8_t>() & 1;
    parms.doTangent = r.take<uint8_t>() & 1;
    parms.fixedIntersection = r.take<uint8_t>() & 1;
    parms.sharp = r.take<uint8_t>() & 1;
    parms.loop = r.take<uint8_t>() & 1;
    if ((r.take<uint8_t>() & 3) == 0) {
        GU_PrimMesh *t = GU_PrimMesh::build(&d, 1 + r.take<uint8_t>() % 5,
                                            1 + r.take<uint8_t>() % 5, 4,
                                            r.take<uint8_t>() & 1, r.take<uint8_t>() & 1, 1);
        if (t)
            for (int k = 0; k < t->getVertexCount(); k++)
                t->getVertex(unsigned(k)).getPt()->setPos(
                    UT_Vector4(r.coord(), r.coord(), r.coord(), 1));
        // Null if the mesh was not built.
        parms.target = t;
    }
    std::vector<GB_Group *> groups;
    parms.groupNames = &groups;
    d.stitch(parms);
    // The error manager outlives the call, and the fuzzer runs many inputs in one process, so
    // errors must not pile up.
    UTgetErrorManager()->clearErrors();
    return 0;
}
