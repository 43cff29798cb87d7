// Runs the polygon tools over small details described by arbitrary bytes,
// as synth geometry would reach them: polygons (open or closed, repeated
// and shared points, coordinates small or raw: NaN, infinities, huge),
// joined by hole bridges, cut by planes (bridged faces included), bricked
// when the coordinates are small, combined by the boolean, and stitched
// (snapping or inserting, with or without corners, corner points and
// consolidation).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "util/UT_ErrorManager.h"

namespace {

struct PtReader : FuzzBytes {
    bool raw = false; // a raw float was taken
    float coord()
    {
        uint8_t k = take<uint8_t>();
        if (k < 4) {
            raw = true;
            return take<float>();
        }
        return float(int8_t(take<uint8_t>())) / 16.0f;
    }
    UT_Vector3 vec() { return UT_Vector3(coord(), coord(), coord()); }
};

// Up to 24 points and 10 polygons of up to 12 vertices on them.
void
polyDetail(PtReader &r, GU_Detail &d)
{
    int np = 1 + r.take<uint8_t>() % 24;
    std::vector<GEO_Point *> pts;
    for (int i = 0; i < np; i++) {
        UT_Vector3 v = r.vec();
        pts.push_back(d.appendPoint());
        pts.back()->setPos(UT_Vector4(v.x(), v.y(), v.z(), 1));
    }
    int polys = r.take<uint8_t>() % 10;
    for (int i = 0; i < polys && r.size; i++) {
        int n = r.take<uint8_t>() % 13;
        int open = r.take<uint8_t>() % 5 == 0;
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, n, open, 0);
        if (!p)
            continue;
        for (int k = 0; k < n; k++)
            p->getVertex(unsigned(k)).setPt(pts[r.take<uint8_t>() % pts.size()]);
    }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PtReader r{{data, size}};
    GU_Detail a, b;
    polyDetail(r, a);
    polyDetail(r, b);
    uint8_t what = r.take<uint8_t>();

    if (what & 1) {
        GU_Detail h;
        h.copy(a, 0);
        h.buildBridges(float(r.take<uint8_t>()) / 64.0f, float(r.take<uint8_t>()),
                       r.take<uint8_t>() & 1, nullptr, nullptr);
        GQ_Detail gq(&h, nullptr, -1.0f);
        gq.cutByPlane(r.vec(), r.coord(), 1, 1, nullptr, nullptr);
    }
    if (what & 2) {
        GU_Detail c;
        c.copy(a, 0);
        GQ_Detail gq(&c, nullptr, (what & 4) ? 1e-6f : -1.0f);
        GB_PrimitiveGroup *above = c.primitiveGroups().newGroup("above");
        GB_PrimitiveGroup *below = c.primitiveGroups().newGroup("below");
        gq.cutByPlane(r.vec(), r.coord(), 1, 1, above, below);
        gq.cutByPlane(r.vec(), r.coord(), 1, 0, nullptr, nullptr);
        if (!r.raw) {
            float s = 0.25f + float(r.take<uint8_t>() % 16) / 8.0f;
            gq.bricker(s, s, s, r.coord(), r.coord(), r.coord(), r.coord(), r.coord(), r.coord());
        }
    }
    if (what & 8) {
        GU_Detail out;
        GQ_Detail gq(&out, nullptr, 1e-6f);
        gq.boolean(&a, &b, r.take<uint8_t>() % 6, r.take<uint8_t>() & 1, "ga", "gb", 0,
                   1 + r.take<uint8_t>() % 5);
    }
    if (what & 16) {
        GU_Detail c;
        c.copy(a, 0);
        GQ_Detail gq(&c, nullptr, -1.0f);
        GQ_StitchParms parms;
        const uint8_t mode = r.take<uint8_t>();
        parms.tolerance = r.raw ? r.coord() : float(r.take<uint8_t>()) / 64.0f;
        parms.snapPoints = mode & 1;
        parms.consolidate = (mode >> 1) & 1;
        parms.findCorners = (mode >> 2) & 1;
        parms.cornerAngle = float(r.take<uint8_t>()) * 180.0f / 255.0f;
        GB_PointGroup *corners = nullptr;
        if ((mode & 8) && c.numPoints()) {
            corners = c.pointGroups().newGroup("corners");
            const unsigned n = c.numPoints();
            for (int k = r.take<uint8_t>() % 4; k > 0; k--)
                corners->add(c.point(r.take<uint8_t>() % n));
            parms.cornerPoints = corners;
        }
        gq.stitch(parms);
    }
    UTgetErrorManager()->clearErrors();
    return 0;
}
