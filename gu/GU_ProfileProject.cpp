// Projection of faces onto spline surfaces as trim profiles. The
// parametric method reads the face's coordinates as u and v through the
// profile container; the methods that cast the face onto the surface
// (along a vector, by minimum distance) trace it in GU_ProjectTrack.cpp.
#include "gu/GU_PrimSplineSurface.h"
#include "gu/GU_ProjectParms.h"

#include "geo/GB_Group.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_SurfaceProjectQuery.h"

namespace {

GEO_Profiles *ppProfiles(GEO_Hull *hull)
{
    auto *s = dynamic_cast<GEO_SplineSurface *>(hull);
    return s ? s->profiles(1) : nullptr;
}

int ppParametric(const GU_ProjectParms &parms)
{
    return parms.method != GU_PROJECT_ALONG_VECTOR;
}

} // namespace

int
GU_SplineSurface::projectFace(GEO_Face *face, const GU_ProjectParms &parms)
{
    if (!face)
        return -1;
    if (!ppParametric(parms)) {
        // The samples are cast onto the surface through queries on its
        // sampled grid, refined onto the spline.
        auto *surface = dynamic_cast<GEO_SplineSurface *>(mySurface);
        if (!surface)
            return -1;
        GU_SurfaceProjectQuery query(*surface);
        if (!query.isValid())
            return -1;
        return projectFace(face, parms, &query, &query);
    }
    GEO_Profiles *profiles = ppProfiles(mySurface);
    if (!profiles)
        return -1;
    GD_Primitive *made =
        parms.useRange
            ? profiles->addProfile(*face, parms.uFrom, parms.vFrom, parms.range[0], parms.range[1],
                                   parms.range[2], parms.range[3], parms.rangeOption, nullptr)
            : profiles->copyCurveAsProfile(*face, parms.uFrom, parms.vFrom);
    return made ? 0 : -1;
}

int
GU_SplineSurface::projectFaceGroup(const GB_PrimitiveGroup *group, const GU_ProjectParms &parms,
                                   GU_Detail *detail)
{
    GEO_Detail *gdp = detail ? detail : (mySurface ? mySurface->getDetail() : nullptr);
    if (!gdp)
        return -1;
    if (ppParametric(parms) && parms.useRange) {
        // The faces share one box, so that they keep their places relative
        // to each other.
        GEO_Profiles *profiles = ppProfiles(mySurface);
        if (!profiles)
            return -1;
        return profiles->addProfilesFromGroup(*gdp, group, parms.uFrom, parms.vFrom,
                                              parms.range[0], parms.range[1], parms.range[2],
                                              parms.range[3], parms.rangeOption) < 0
                   ? -1
                   : 0;
    }
    for (unsigned i = 0; i < gdp->numPrimitives(); i++) {
        GEO_Primitive *p = gdp->primitive(i);
        if (p == mySurface || (group && !group->contains(p)))
            continue;
        auto *face = dynamic_cast<GEO_Face *>(p);
        if (!face)
            continue;
        if (projectFace(face, parms) != 0)
            return -1;
    }
    return 0;
}
