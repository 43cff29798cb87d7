// Runs the mesh-from-faces recovery, the polygon patch and the polygon
// spline over small details described by arbitrary bytes, as synth
// geometry and parameters would reach them: polygons and meshes (open or
// closed, repeated and shared points, coordinates small or raw: NaN,
// infinities, huge) and raw parameter values.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "gu/poly/GU_PolyPatch.h"
#include "gu/poly/GU_PolySpline.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "util/UT_ErrorManager.h"

namespace {

struct PatchReader : FuzzBytes {
    float coord()
    {
        uint8_t k = take<uint8_t>();
        if (k < 4)
            return take<float>();
        return float(int8_t(take<uint8_t>())) / 16.0f;
    }
    // A small value mostly, now and then a raw one.
    int small(int mod)
    {
        uint8_t k = take<uint8_t>();
        if (k == 255)
            return take<int32_t>();
        return int(k) % mod;
    }
};

// Up to 40 points, 12 polygons of up to 12 vertices and 2 meshes of up to
// 6 x 6 over them.
void
patchDetail(PatchReader &r, GU_Detail &d)
{
    int np = 1 + r.take<uint8_t>() % 40;
    std::vector<GEO_Point *> pts;
    for (int i = 0; i < np; i++) {
        pts.push_back(d.appendPoint());
        pts.back()->setPos(UT_Vector4(r.coord(), r.coord(), r.coord(), 1));
    }
    int polys = r.take<uint8_t>() % 12;
    for (int i = 0; i < polys && r.size; i++) {
        int n = r.take<uint8_t>() % 13;
        int open = r.take<uint8_t>() & 1;
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, n, open, 0);
        if (!p)
            continue;
        for (int k = 0; k < n; k++)
            p->getVertex(unsigned(k)).setPt(pts[r.take<uint8_t>() % pts.size()]);
    }
    int meshes = r.take<uint8_t>() % 3;
    for (int i = 0; i < meshes && r.size; i++) {
        int rows = 1 + r.take<uint8_t>() % 6, cols = 1 + r.take<uint8_t>() % 6;
        uint8_t f = r.take<uint8_t>();
        GU_PrimMesh *m = GU_PrimMesh::build(&d, rows, cols, f % 7, (f >> 3) & 1, (f >> 4) & 1, 0);
        if (!m)
            continue;
        for (int a = 0; a < rows; a++)
            for (int b = 0; b < cols; b++)
                (*m)(unsigned(a), unsigned(b)).setPt(pts[r.take<uint8_t>() % pts.size()]);
    }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PatchReader r{{data, size}};
    GU_Detail d;
    patchDetail(r, d);
    const uint8_t what = r.take<uint8_t>();
    if (what & 1) {
        GU_Detail c;
        c.copy(d, 0);
        GB_PrimitiveGroup *faces = c.primitiveGroups().newGroup("faces", 0);
        for (unsigned i = 0; i < c.numPrimitives(); i++)
            if (c.primitive(i)->getTypeId() & 0x0f)
                faces->add(c.primitive(i));
        c.meshFromFaces(faces, 0);
    }
    if (what & 2) {
        GU_Detail c;
        c.copy(d, 0);
        GU_PolyPatchParms p;
        p.basis = r.small(3);
        p.connectivity = r.small(8);
        p.closeU = r.small(3);
        p.closeV = r.small(3);
        p.firstUClamp = r.small(3);
        p.lastUClamp = r.small(3);
        p.firstVClamp = r.small(3);
        p.lastVClamp = r.small(3);
        p.divisionsU = r.small(6);
        p.divisionsV = r.small(6);
        p.outputPolygons = r.take<uint8_t>() & 1;
        c.polyPatch(p, nullptr);
    }
    if (what & 4) {
        GU_Detail c;
        c.copy(d, 0);
        GU_PolySplineParms p;
        p.basis = r.small(8);
        p.divisionMethod = r.small(6);
        p.closure = r.small(3);
        p.sampleDivisions = r.small(12);
        p.outputDivisions = r.small(20);
        p.segmentLength = r.coord();
        p.firstCount = r.small(6);
        p.lastCount = r.small(6);
        p.inverseTension = r.coord();
        c.polySpline(p, nullptr);
    }
    UTgetErrorManager()->clearErrors();
    return 0;
}
