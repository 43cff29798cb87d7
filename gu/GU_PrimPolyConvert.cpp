// Conversion of polygons to curves, circles and surfaces.
#include "gu/GU_PrimPoly.h"

#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"

GEO_Primitive *
GU_PrimPoly::convertNew(GU_ConvertParms &parms)
{
    GEO_Primitive *r = nullptr;
    switch (parms.toType) {
    case GEOPRIMNURBCURVE:
        r = convertToNURBCurve(parms.orderU, parms.linear);
        break;
    case GEOPRIMBEZCURVE:
        r = convertToBezierCurve(parms.orderU, parms.linear);
        break;
    case GEOPRIMMESH:
    case GEOPRIMNURBSURF:
    case GEOPRIMBEZSURF:
        r = convertToSurface(parms);
        break;
    case GEOPRIMCIRCLE:
        r = convertToCircle(parms);
        break;
    default:
        break;
    }
    if (r && parms.keepGroups) {
        // The result joins every primitive group that holds this polygon.
        GB_PrimitiveGroupList &groups = getDetail()->primitiveGroups();
        for (GB_Group *g = groups.head(); g; g = GB_GroupList::following(g))
            if (g->contains(this))
                g->add(r);
    }
    return r;
}

GEO_Primitive *
GU_PrimPoly::convert(GU_ConvertParms &parms, GB_PointGroup *pointGroup)
{
    GEO_Primitive *r = convertNew(parms);
    if (!r)
        return nullptr;
    if (pointGroup)
        addPointRefToGroup(*pointGroup);
    if (parms.deletePrimGroup)
        parms.deletePrimGroup->add(this);
    else
        getDetail()->deletePrimitive(this, pointGroup ? 0 : 1);
    return r;
}

GEO_Primitive *
GU_PrimPoly::convertToSurface(GU_ConvertParms &parms)
{
    GEO_Primitive *r = parms.trim ? convertToTrimmedSurface(parms) : convertToCoonsSurface();
    // A mesh result for a spline target is converted on by the mesh itself;
    // otherwise the result takes the asked connectivity.
    if (r && parms.toType != int(GEOPRIMMESH) && r->getTypeId() == GEOPRIMMESH) {
        if (GU_Primitive *g = r->castToGUPrimitive())
            r = g->convert(parms, nullptr);
        else
            r = nullptr;
    }
    return r;
}

GEO_Primitive *
GU_PrimPoly::convertToTrimmedSurface(GU_ConvertParms &)
{
    // Trimmed surfaces need the spline surface and trim-domain classes,
    // which this layer does not have yet: no surface is made.
    return nullptr;
}

GEO_Primitive *
GU_PrimPoly::convertToCoonsSurface()
{
    // The boundary patch needs the primitive cutter and the Coons-patch
    // builder of the surface tools, which this layer does not have yet: no
    // surface is made.
    return nullptr;
}

GEO_Primitive *
GU_PrimPoly::convertToNURBCurve(int, int)
{
    // The NURB curve class is not part of the geometry layer yet.
    return nullptr;
}

GEO_Primitive *
GU_PrimPoly::convertToBezierCurve(int, int)
{
    return nullptr;
}

GEO_Primitive *
GU_PrimPoly::convertToCircle(GU_ConvertParms &)
{
    return nullptr;
}

GEO_Primitive *
GU_PrimPoly::convertToFace(int, int, int, int)
{
    return nullptr;
}
