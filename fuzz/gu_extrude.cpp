// Runs the polygon extrusion over small details described by arbitrary
// bytes: coplanar faces (polygons, NURB and Bezier curves) (some nested inside others as holes, wound either
// way, shared and repeated points, coordinates small or raw: NaN,
// infinities, huge), profiles of any shape, and every mode of the record
// (clamping, caps, side connectivity, shared cap points, shared sides,
// path modes, reference vertices out of range), after unholing or not.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "gu/poly/GU_Extrude.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimPoly.h"
#include "util/UT_ErrorManager.h"

namespace {

struct ExtrudeReader : FuzzBytes {
    float coord()
    {
        uint8_t k = take<uint8_t>();
        if (k < 4)
            return take<float>();
        return float(int8_t(take<uint8_t>())) / 16.0f;
    }
};

// Up to 8 faces of up to 12 vertices in the plane z = h: rings around a
// centre (nested when the radii shrink) or vertices on earlier points.
void
faces(ExtrudeReader &r, GU_Detail &d)
{
    const float h = r.coord();
    std::vector<GEO_Point *> pts;
    const int count = r.take<uint8_t>() % 9;
    for (int f = 0; f < count && r.size; f++) {
        const int n = r.take<uint8_t>() % 13;
        const int open = r.take<uint8_t>() % 7 == 0;
        const bool shared = !pts.empty() && r.take<uint8_t>() % 4 == 0;
        // Mostly polygons; some NURB or Bezier curves of orders 2 to 5.
        const uint8_t kind = r.take<uint8_t>();
        const int order = 2 + kind % 4;
        GEO_Face *p = nullptr;
        if (kind >= 224)
            p = GU_PrimNURBCurve::build(&d, n, order, !open, kind & 1, shared ? 0 : 1);
        else if (kind >= 192)
            p = GU_PrimBezierCurve::build(&d, n, order, !open, shared ? 0 : 1);
        else
            p = GU_PrimPoly::build(&d, n, open, shared ? 0 : 1);
        if (!p)
            continue;
        const float cx = r.coord(), cy = r.coord(), rad = r.coord();
        const int reversed = r.take<uint8_t>() & 1;
        for (int k = 0; k < n; k++) {
            GEO_Vertex &v = p->getVertex(unsigned(k));
            if (shared) {
                v.setPt(pts[r.take<uint8_t>() % pts.size()]);
                continue;
            }
            // A jittered regular ring.
            const float a = float(reversed ? -k : k) * 6.2831853f / float(n ? n : 1);
            const float j = r.take<uint8_t>() < 32 ? r.coord() : 0.0f;
            v.getPt()->setPos(UT_Vector4(cx + (rad + j) * std::cos(a),
                                         cy + (rad + j) * std::sin(a), h, 1));
            pts.push_back(v.getPt());
        }
    }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ExtrudeReader r{{data, size}};
    GU_Detail d, section;
    faces(r, d);
    // A profile of up to 16 points.
    const int np = r.take<uint8_t>() % 17;
    GEO_PrimPoly *profile = np ? GU_PrimPoly::build(&section, np, r.take<uint8_t>() & 1, 1)
                               : nullptr;
    for (int k = 0; profile && k < np; k++)
        profile->getVertex(unsigned(k)).getPt()->setPos(UT_Vector4(r.coord(), r.coord(), 0, 1));

    GU_ExtrudeParms p;
    const uint8_t flags = r.take<uint8_t>();
    if (profile && (flags & 1))
        p.crossSection = profile;
    if (flags & 2)
        p.crossSectionDetail = &section;
    p.initExtrusion = (flags >> 2) & 1;
    p.fuseMode = r.take<uint8_t>() % 5;
    p.keepSource = (flags >> 3) & 1;
    p.shareFaces = (flags >> 4) & 1;
    p.frontType = r.take<uint8_t>() % 3;
    p.backType = r.take<uint8_t>() % 3;
    p.sideType = int(r.take<uint8_t>() % 8) - 1;
    p.makeSides = (flags >> 5) & 1 ? 0 : 1;
    p.referenceVertex = int(int8_t(r.take<uint8_t>()));
    p.thickTranslate = r.coord();
    p.depthTranslate = r.coord();
    p.thickScale = r.coord();
    p.depthScale = r.coord();
    p.pathMode = r.take<uint8_t>() % 3;
    p.pathDirection = UT_Vector3(r.coord(), r.coord(), r.coord());
    p.pathScale0 = r.coord();
    p.pathScale1 = r.coord();
    p.pathScale2 = r.coord();
    p.removeSharedSides = (flags >> 6) & 1;
    if (flags & 0x80) {
        p.frontGroup = d.primitiveGroups().newGroup("front");
        p.backGroup = d.primitiveGroups().newGroup("back");
        p.sideGroup = d.primitiveGroups().newGroup("side");
    }
    if (r.take<uint8_t>() & 1)
        d.unHole(nullptr, nullptr);
    d.polyExtrude(p);
    UTgetErrorManager()->clearErrors();
    return 0;
}
