// The primitive warp: works out the target of each primitive's point at
// (u, v) and calls the primitive's own warp (translateAt on faces,
// moveUIsoparm / moveVIsoparm / movePoint on hulls, and their forms along
// the normal), which move the control vertices so that the point at the
// parameter lands on the target.
#include "gu/GU_Poll.h"
#include "gu/deform/GU_Warp.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "gu/GU_Detail.h"
#include "util/UT_Interrupt.h"

#include <cmath>

namespace {

// Faces and hulls by their type bits.
constexpr unsigned GU_WARP_FACE_MASK = 0x0F;
constexpr unsigned GU_WARP_HULL_MASK = 0xF0;
static_assert(((GEOPRIMPOLY | GEOPRIMCURVES) & ~GU_WARP_FACE_MASK) == 0, "faces");
static_assert(((GEOPRIMMESH | GEOPRIMSPLINESURFS) & ~GU_WARP_HULL_MASK) == 0, "hulls");

// A target this close to the point in every component leaves it alone.
constexpr float GU_WARP_TOL = 1e-5f;

// The name of the working group of a call without a group.
const char *const GU_WARP_GROUP = "__gu_warp_prims__";

// The direction codes of GEO_Hull::displaceAlongNormal.
enum GU_WarpNormalDir : int { GU_WARP_NORMAL_U = 0, GU_WARP_NORMAL_V = 1, GU_WARP_NORMAL_UV = 2 };

float
clampUnit(float x)
{
    return x < 0 ? 0 : (x > 1 ? 1 : x);
}

bool
finite(float x)
{
    return std::isfinite(x);
}

// Every number the request hands to a primitive is finite: a parameter
// that is not would reach an integer conversion in the primitives' cell
// lookups, and a displacement that is not would spread through the points.
bool
parmsAreFinite(const GU_WarpParms &p)
{
    if (!finite(p.u) || !finite(p.v) || !finite(p.uBias) || !finite(p.vBias) ||
        !finite(p.uSharpness) || !finite(p.vSharpness))
        return false;
    switch (p.mode) {
    case GU_WARP_MATRIX:
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                if (!finite(p.transform(r, c)))
                    return false;
        return true;
    case GU_WARP_NORMAL:
        return finite(p.distance);
    case GU_WARP_POINT:
        return finite(p.point.x()) && finite(p.point.y()) && finite(p.point.z());
    case GU_WARP_PRIMITIVE:
        return finite(p.targetU) && finite(p.targetV);
    default:
        return true;
    }
}

bool
closeTo(const UT_Vector4 &a, const UT_Vector4 &b)
{
    for (int i = 0; i < 4; i++)
        if (!(std::fabs(a[i] - b[i]) < GU_WARP_TOL))
            return false;
    return true;
}

// Moves one primitive; 0, or negative when its evaluation or warp failed.
int
warpOne(GEO_Primitive *prim, const GU_WarpParms &p, const GB_AttribOffsetList *offsets,
        float uBias, float vBias)
{
    const unsigned type = prim->getTypeId();
    GEO_Face *face = (type & GU_WARP_FACE_MASK) ? dynamic_cast<GEO_Face *>(prim) : nullptr;
    GEO_Hull *hull = (type & GU_WARP_HULL_MASK) ? dynamic_cast<GEO_Hull *>(prim) : nullptr;
    if (!face && !hull)
        return 0;

    if (p.mode == GU_WARP_NORMAL) {
        if (face)
            return p.doU ? face->translateAlongNormal(face->unitToReal(p.u), p.distance, offsets,
                                                      p.uSharpness, uBias)
                         : 0;
        const int dir = !p.doV ? GU_WARP_NORMAL_U : (p.doU ? GU_WARP_NORMAL_UV : GU_WARP_NORMAL_V);
        float ru, rv;
        hull->unitToRealDomain(p.u, p.v, ru, rv);
        return hull->displaceAlongNormal(ru, rv, p.distance, offsets, p.uSharpness,
                                         p.vSharpness, uBias, vBias, dir);
    }
    if (p.mode != GU_WARP_MATRIX && p.mode != GU_WARP_POINT && p.mode != GU_WARP_PRIMITIVE)
        return 0;

    UT_Vector4 P;
    if (prim->evaluate(P, p.u, p.v, 0, 0) < 0)
        return -1;
    UT_Vector4 T;
    if (p.mode == GU_WARP_MATRIX) {
        const UT_Matrix4 &m = p.transform;
        for (int c = 0; c < 3; c++)
            T[c] = P.x() * m(0, c) + P.y() * m(1, c) + P.z() * m(2, c) + m(3, c);
        T.w() = P.w();
    } else if (p.mode == GU_WARP_POINT) {
        T.assign(p.point.x(), p.point.y(), p.point.z(), P.w());
    } else if (prim->evaluate(T, p.targetU, p.targetV, 0, 0) < 0) {
        return -1;
    }
    if (closeTo(T, P))
        return 0;
    const UT_Vector3 delta(T.x() - P.x(), T.y() - P.y(), T.z() - P.z());
    if (!finite(delta.x()) || !finite(delta.y()) || !finite(delta.z()))
        return -1;

    if (face)
        return p.doU ? face->translateAt(face->unitToReal(p.u), delta, offsets, p.uSharpness,
                                         uBias)
                     : 0;
    float ru, rv;
    hull->unitToRealDomain(p.u, p.v, ru, rv);
    if (p.doU && p.doV)
        return hull->movePoint(ru, rv, delta, offsets, p.uSharpness, p.vSharpness, uBias,
                               vBias);
    if (p.doU)
        return hull->moveUIsoparm(ru, delta, offsets, p.uSharpness, uBias);
    return hull->moveVIsoparm(rv, delta, offsets, p.vSharpness, vBias);
}

} // namespace

GU_WarpParms::GU_WarpParms()
    : mode(GU_WARP_MATRIX), doU(1), u(0), useUBias(0), uBias(0.5f), uSharpness(0), doV(0),
      v(0), useVBias(0), vBias(0.5f), vSharpness(0), distance(0), targetU(0), targetV(0),
      point(0, 0, 0, 0), group(nullptr)
{
    transform.identity();
}

int
GUwarpPrimitives(GU_Detail *gdp, GU_WarpParms &parms)
{
    if (!gdp || !parms.group)
        return 0;
    const GEO_PrimList &prims = gdp->primitives();
    GEO_Primitive *prim = prims.head(parms.group);
    if (!prim || (!parms.doU && !parms.doV) ||
        (parms.mode == GU_WARP_NORMAL && parms.distance == 0))
        return 0;
    if (!parmsAreFinite(parms))
        return -1;

    parms.uBias = clampUnit(parms.uBias);
    parms.vBias = clampUnit(parms.vBias);
    parms.uSharpness = clampUnit(parms.uSharpness);
    parms.vSharpness = clampUnit(parms.vSharpness);

    // The float point attributes, so that points a primitive inserts
    // interpolate them. The list belongs to this call alone.
    GB_AttribOffsetList offsets(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *passed =
        gdp->pointAttribs().getFloatOffsets(offsets) > 0 ? &offsets : nullptr;

    const float uBias = parms.useUBias ? parms.uBias : -1.0f;
    const float vBias = parms.useVBias ? parms.vBias : -1.0f;

    GU_Poll intr(parms.interrupt);
    if (!intr.opStart("Warping Primitives")) {
        intr.opEnd();
        return 0;
    }
    int result = 0;
    for (; prim; prim = prims.next(prim, parms.group)) {
        if (intr.opInterrupt()) {
            result = -1;
            break;
        }
        if (warpOne(prim, parms, passed, uBias, vBias) < 0) {
            result = -1;
            break;
        }
    }
    intr.opEnd();
    return result;
}

int
GU_Detail::warp(GU_WarpParms &parms)
{
    GB_PrimitiveGroup *made = nullptr;
    if (!parms.group) {
        made = primitiveGroups().newGroup(GU_WARP_GROUP, 1);
        if (!made)
            return -1;
        for (GEO_Primitive *p = primitives().head(GU_WARP_FACE_MASK | GU_WARP_HULL_MASK); p;
             p = primitives().next(p, GU_WARP_FACE_MASK | GU_WARP_HULL_MASK))
            made->add(p);
        parms.group = made;
    }
    const int result = GUwarpPrimitives(this, parms);
    if (made) {
        primitiveGroups().destroyGroup(made);
        parms.group = nullptr;
    }
    return result;
}
