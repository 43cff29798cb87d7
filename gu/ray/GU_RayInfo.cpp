#include "gu/ray/GU_RayInfo.h"

#include "geo/GEO_Primitive.h"
#include "geo/GEO_SplineSurface.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GEO_Profiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

void
GU_RayInfo::init(float tmaxIn, float tminIn, int modeIn, float tol, int ignoreTrimsIn,
                 int segment)
{
    setFindType(modeIn);
    myTmin = tminIn;
    myTmax = tmaxIn;
    myTol = tol;
    myIgnoreTrims = ignoreTrimsIn;
    mySegment = segment;
    myT = 0;
    myHasHit = 0;
    myHitLimit = 0;
    myHitsRefused = 0;
    myD = 1e18f;
}

void
GU_RayInfo::setFindType(int mode)
{
    myMode = mode;
    if (mode == GU_FIND_ALL) {
        if (!myHitList)
            myHitList = std::make_unique<std::vector<GU_RayHit>>();
    } else {
        myHitList.reset();
    }
}

int
GU_RayInfo::insertHit(float t, float u, float v, float d, const GEO_Primitive *prim)
{
    // Also rejects a NaN t.
    if (!(t >= myTmin && t <= myTmax))
        return 0;
    // Unless trims are ignored, a hit on a trimmed spline surface counts
    // only inside the loops its profiles make; (u, v) is then the hit's
    // place in the surface's own domain.
    if (!myIgnoreTrims && prim && (prim->getTypeId() & GEOPRIMSPLINESURFS) &&
        !insideTrims(*prim, u, v))
        return 0;
    bool closer = false;
    if (myMode == GU_FIND_NEAREST) {
        myTmax = std::min(myTmax, t + myHitTol);
        closer = t < myT;
    } else if (myMode == GU_FIND_FARTHEST) {
        myTmin = std::max(myTmin, t - myHitTol);
        closer = t > myT;
    }
    bool isNew = !myHasHit || std::fabs(t - myT) > myHitTol;
    if (!isNew && !(d < myD || (closer && d <= 2 * myD)))
        return 0;
    if (myHitList && (isNew || myHitList->empty()) && !hitListMayGrow())
        return 0;
    myT = t;
    myU = u;
    myV = v;
    myD = d;
    myPrim = prim;
    myHasHit = 1;
    if (myHitList) {
        if (isNew || myHitList->empty())
            myHitList->push_back({t, u, v, d});
        else
            myHitList->back() = {t, u, v, d};
    }
    return 1;
}

bool
GU_RayInfo::hitListMayGrow()
{
    // Two crossing shapes can make a hit of every pair of their pieces:
    // the list's next block is weighed before it is taken.
    if (myHitsRefused)
        return false;
    const size_t size = myHitList->size(), capacity = myHitList->capacity();
    if (size < capacity)
        return true;
    const double bytes = double(std::max<size_t>(2 * capacity, 16)) * sizeof(GU_RayHit);
    if (UT_MemoryBudget::allows(bytes))
        return true;
    myHitsRefused = 1;
    UTaddError("Common", UT_ERR_TEXT,
               ("Intersection of " + std::to_string(size + 1) +
                " hits: " + UT_MemoryBudget::refusal(bytes))
                   .c_str());
    return false;
}

void
GU_RayInfo::TrimTreeDelete::operator()(GD_TrimLoop *tree) const
{
    GDdeleteLoopTree(tree);
}

bool
GU_RayInfo::insideTrims(const GEO_Primitive &prim, float u, float v)
{
    const auto *surf = dynamic_cast<const GEO_SplineSurface *>(&prim);
    if (!surf || !surf->hasProfiles())
        return true;
    // Building the loops stamps them with their container, nothing the
    // surface's shape or its trims depend on.
    GEO_Profiles *profiles = const_cast<GEO_Profiles *>(surf->getProfiles());
    // A query does not change its geometry: the tree built for the first
    // hit on a surface answers every later hit on it, where building it
    // for each hit repeated the whole build (a tenth of a second and more
    // for a synth's many loops) for every patch a ray crossed.
    if (myTrimPrim != &prim || myTrimProfiles != profiles) {
        myTrimTree.reset();
        myTrimPrim = nullptr;
        myTrimTree.reset(profiles->buildLoopTree(0, myInterrupt));
        myTrimPrim = &prim;
        myTrimProfiles = profiles;
    }
    return !myTrimTree || myTrimTree->isInsideTree(u, v, 0) != 0;
}

void
GU_RayInfo::addCurves(std::vector<std::unique_ptr<GU_NetworkCurve>> &curves)
{
    if (!myCurves)
        myCurves = std::make_unique<GU_CurveNetwork>();
    myCurves->takeCurves(curves);
}

void
GU_RayInfo::advancePast(float t, float far)
{
    // t + 0.0001 rounds back to t once t passes about 2,000: step at least
    // to the next float so that a walk always moves on.
    float next = t + 0.0001f;
    float up = std::nextafter(t, std::numeric_limits<float>::infinity());
    myTmin = std::max(next, up);
    myTmax = far;
    myD = 1e18f;
    myT = 0;
    myHasHit = 0;
    myHitLimit = 0;
}

void
GU_RayMinInfo::swapSides()
{
    std::swap(u1, u2);
    std::swap(v1, v2);
    std::swap(prim1, prim2);
}
