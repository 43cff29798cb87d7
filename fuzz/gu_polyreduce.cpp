// Runs the polygon reduction over small meshes described by arbitrary
// bytes, as synth geometry reaches it: triangles (shared, repeated and
// degenerate corners, coordinates small or raw: NaN, infinities, huge),
// other polygons beside them, a group, feature polygons whose point numbers
// may lie beyond the detail, and every option; then lofts two rows of its
// points. The result must keep every vertex on a point of the detail.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GB_Group.h"
#include "gu/GU_Detail.h"
#include "gu/poly/GU_Loft.h"
#include "gu/poly/GU_PolyReduce.h"
#include "gu/GU_PrimPoly.h"
#include "gu_fuzz_common.h"

namespace {

struct MeshReader : FuzzBytes {
    float coord()
    {
        const uint8_t k = take<uint8_t>();
        if (k < 3)
            return take<float>();
        return float(int8_t(take<uint8_t>())) / 16.0f;
    }
};

// Up to 64 points and 96 polygons, mostly closed triangles.
void mesh(MeshReader &r, GU_Detail &d)
{
    const int np = 1 + r.take<uint8_t>() % 64;
    for (int i = 0; i < np; i++)
        d.appendPoint()->setPos(UT_Vector4(r.coord(), r.coord(), r.coord(), 1));
    const int polys = r.take<uint8_t>() % 97;
    for (int i = 0; i < polys && r.size; i++) {
        const uint8_t kind = r.take<uint8_t>();
        const int n = kind < 200 ? 3 : kind % 6;
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, n, kind % 17 == 0, 0);
        for (int k = 0; k < n; k++)
            p->getVertex(unsigned(k)).setPt(d.point(r.take<uint8_t>() % unsigned(np)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MeshReader r{{data, size}};
    GU_Detail d, features;
    mesh(r, d);
    mesh(r, features);
    const uint8_t flags = r.take<uint8_t>();
    GU_PolyReduceParms parms;
    parms.usePercentage = flags & 1;
    parms.percentage = (flags & 2) ? r.take<float>() : float(r.take<uint8_t>() % 101);
    parms.numPolys = int(r.take<uint8_t>()) - 8;
    parms.preventInversion = (flags >> 2) & 1;
    parms.keepEdges = (flags >> 3) & 1;
    parms.useOriginalPoints = (flags >> 4) & 1;
    parms.modifyDetail = !((flags >> 5) & 1);
    parms.borderWeight = float(r.take<uint8_t>()) / 64.0f;
    parms.lengthWeight = float(r.take<uint8_t>() % 4) / 2.0f;
    GU_PRHistory history;
    if (flags & 64)
        parms.history = &history;
    GB_PrimitiveGroup *all = features.primitiveGroups().newGroup("f");
    for (unsigned i = 0; i < features.numPrimitives(); i++)
        all->add(features.primitive(i));
    parms.featureDetail = &features;
    parms.featureGroup = all;
    parms.featureWeight = float(r.take<uint8_t>()) / 32.0f;
    GB_PrimitiveGroup *group = nullptr;
    if (flags & 128) {
        group = d.primitiveGroups().newGroup("g");
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            if (r.take<uint8_t>() & 1)
                group->add(d.primitive(i));
    }
    d.polyReduce(parms, group);
    guFuzzCheckPoints(d);

    // Two rows of the remaining points lofted with the bytes' options.
    GU_LoftParms loft;
    loft.match = r.take<uint8_t>() & 1;
    loft.mode = r.take<uint8_t>() & 1;
    loft.close = r.take<uint8_t>() % 3;
    loft.consolidate = r.take<uint8_t>() & 1;
    loft.distance = float(r.take<uint8_t>()) / 64.0f;
    GB_PointGroup *a = d.pointGroups().newGroup("a");
    GB_PointGroup *b = d.pointGroups().newGroup("b");
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const uint8_t k = r.take<uint8_t>();
        if (k & 1)
            a->add(d.point(i), 1);
        if (k & 2)
            b->add(d.point(i), 1);
    }
    d.loftPoints(loft, a, b);
    guFuzzCheckPoints(d);
    loft.wrap = r.take<uint8_t>() % 3;
    loft.keep = r.take<uint8_t>() & 1;
    d.loftFaces(loft, nullptr);
    guFuzzCheckPoints(d);
    return 0;
}
