// Projection of faces onto spline surfaces as trim profiles. The
// parametric method reads the face's coordinates as u and v through the
// profile container; the methods that cast the face onto the surface
// (along a vector, by minimum distance) trace it in GU_ProjectTrack.cpp,
// against the surface's exact ray tree.
#include "gu/GU_PrimSplineSurface.h"
#include "gu/spline/GU_ProjectParms.h"

#include "geo/GB_Group.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/spline/GU_ProjectTrack.h"
#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayTree.h"

#include <memory>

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

// Rays along the projection through the surface's exact ray tree: the
// hit's (u, v) and the orientation of the surface there.
class ppTreeRays : public GU_ProjectIntersector {
public:
    ppTreeRays(GU_RayIntersect *tree, const GEO_SplineSurface *surf) : myTree(tree), mySurf(surf)
    {
    }
    int sendRay(const UT_Vector3 &from, const UT_Vector3 &dir, const GU_ProjectRay &ray,
                float &u, float &v, float &orientation) override
    {
        // The option words go to the query as they are: the first says
        // whether the surface's trims are ignored, the second asks the
        // patches for the segment test.
        GU_RayInfo info;
        info.init(1e17f, ray.nearLimit, ray.farthest ? GU_FIND_FARTHEST : GU_FIND_NEAREST,
                  ray.tolerance, ray.option, ray.accurate);
        if (GU_SplineSurface::sendAccurateRay(myTree, from, dir, info) <= 0 || !info.myHasHit)
            return 0;
        u = info.myU;
        v = info.myV;
        UT_Vector4 su(0, 0, 0, 0), sv(0, 0, 0, 0);
        mySurf->evaluateSpline(u, v, su, 1, 0);
        mySurf->evaluateSpline(u, v, sv, 0, 1);
        orientation = float(
            dir.dot(cross(UT_Vector3(su.x(), su.y(), su.z()), UT_Vector3(sv.x(), sv.y(), sv.z()))));
        return 1;
    }

private:
    GU_RayIntersect *myTree;
    const GEO_SplineSurface *mySurf;
};

// Closest points: the surface's own minimum point distance, run on the
// tree the call already holds rather than one built for every sample.
class ppTreeNearest : public GU_ProjectNearest {
public:
    ppTreeNearest(GU_SplineSurface &surface, GU_RayIntersect *tree)
        : mySurface(surface), myTree(tree)
    {
    }
    int closestPoint(const UT_Vector3 &p, float maxDist, float &u, float &v) override
    {
        return mySurface.minimumDistanceToPoint(p, maxDist, nullptr, &u, &v, 1, myTree) > 0;
    }

private:
    GU_SplineSurface &mySurface;
    GU_RayIntersect *myTree;
};

} // namespace

int
GU_SplineSurface::projectFace(GEO_Face *face, const GU_ProjectParms &parms)
{
    if (!face)
        return -1;
    if (!ppParametric(parms)) {
        // The samples are cast through one exact tree over the surface.
        auto *surf = dynamic_cast<GEO_SplineSurface *>(mySurface);
        if (!surf)
            return -1;
        int created = 0;
        GU_RayIntersect *tree = getRayIntersector(&created);
        std::unique_ptr<GU_RayIntersect> owned(created ? tree : nullptr);
        // A tree whose build failed reports its error: its emptiness would
        // leave the face without a projection.
        if (!GUbuiltRayTree(tree))
            return -1;
        ppTreeRays rays(tree, surf);
        ppTreeNearest nearest(*this, tree);
        return projectFace(face, parms, &rays, &nearest);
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
