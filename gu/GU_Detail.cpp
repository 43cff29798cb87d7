#include "gu/GU_Detail.h"

#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimMetaBall.h"
#include "gu/GU_PrimPart.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_TransformPrim.h"
#include "gu/GU_Tri.h"

#include <new>

GU_Detail::GU_Detail()
    : mySelectionGroup(nullptr), myNotDisplayedGroup(nullptr), myViewerData(nullptr), myCacheFlags(GU_FLAG_CACHES_ON),
      myMetaballCount(0), myCacheSerial(-1), myDisplayFlag(1)
{
}

GU_Detail::~GU_Detail()
{
    mySelection.reset();
    mySelectionGroup = nullptr;
    myNotDisplayedGroup = nullptr;
    dropCaches();
    // The primitives go while this is still a utility detail, so that the
    // metaball and surface primitives can take themselves off its count.
    setKeepElements(0);
    GB_Detail::clear();
    destroyStashed();
}

void
GU_Detail::dropCaches()
{
    myCacheSerial++;
    if (myCacheFlags & GU_FLAG_HAS_CACHES) {
        forEachInterface([](GU_Primitive &g) { g.freeCaches(); });
        myCacheFlags &= ~unsigned(GU_FLAG_HAS_CACHES);
    }
    myViewerData = nullptr;
    for (std::unique_ptr<GU_TessCache> &cache : myMetaCaches)
        cache.reset();
}

void
GU_Detail::clear()
{
    clearOwn();
    GEO_Detail::clear();
}

void
GU_Detail::contentsReplacedByLoad()
{
    // The selection's groups and elements are among the former contents,
    // which are still alive but no longer this detail's: it lets go of them
    // without destroying them (they go with the former contents), then
    // everything clear drops at this level goes.
    if (mySelection)
        mySelection->detachContents();
    clearOwn();
}

void
GU_Detail::clearOwn()
{
    mySelection.reset();
    mySelectionGroup = nullptr;
    if (!keepElements()) {
        dropCaches();
    } else {
        // The primitives go to the stash for reuse: their caches are kept
        // but no longer match. Without any cache built since the last drop
        // (every build flags the detail) there is nothing to mark, and the
        // primitives are not walked.
        myCacheSerial++;
        if ((myCacheFlags & GU_FLAG_CACHES_ON) && (myCacheFlags & GU_FLAG_HAS_CACHES))
            forEachInterface([](GU_Primitive &g) { g.notify(GU_CACHE_ALL); });
        myCacheSerial++;
        for (std::unique_ptr<GU_TessCache> &cache : myMetaCaches)
            if (cache)
                cache->markDirty();
    }
}

void
GU_Detail::recountMetaballs()
{
    const unsigned kinds = GEOPRIMMETABALL | GEOPRIMMETASQUAD | GEOPRIMSPLINESURFS;
    int n = 0;
    for (unsigned i = 0; i < numPrimitives(); i++)
        if (primitive(i)->getTypeId() & kinds)
            n++;
    for (unsigned i = 0; i < stashedPrimitives().count(); i++) {
        const auto *p = static_cast<const GEO_Primitive *>(stashedPrimitives()[i]);
        if (p && (p->getTypeId() & kinds))
            n++;
    }
    myMetaballCount = n;
}

// A file is read into a scratch detail whose primitives this detail's
// factory makes; the count is taken again once the contents have settled.
int
GU_Detail::load(const char *fileName)
{
    int r = GEO_Detail::load(fileName);
    recountMetaballs();
    return r;
}

int
GU_Detail::load(std::istream &is)
{
    int r = GEO_Detail::load(is);
    recountMetaballs();
    return r;
}

namespace {

// A primitive of this detail, or null when memory is out. The utility
// types do nothing on aboutToDelete, which the detail then need not tell
// them.
template <class Prim>
GEO_Primitive *
newGUPrim(GU_Detail *gdp)
{
    try {
        Prim *p = new Prim(gdp);
        gdp->madeDeafPrimitive(p);
        return p;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

} // namespace

void
GU_Detail::polygonsTakenBack(GEO_Face *const *faces, unsigned n)
{
    for (unsigned i = 0; i < n; i++)
        if (faces[i]->extension())
            if (GU_Primitive *g = GUprimitive(faces[i]))
                g->notify(GU_CACHE_ALL);
}

void
GU_Detail::primitiveKept(GEO_Primitive *prim, int kept)
{
    // A kept surface is off the count of metaball-like primitives until it
    // comes back (its destructor takes it off again).
    if (prim->getTypeId() & GEOPRIMSPLINESURFS)
        myMetaballCount += kept ? -1 : 1;
    if (!kept)
        if (GU_Primitive *g = GUprimitive(prim))
            g->notify(GU_CACHE_ALL);
}

GEO_Primitive *
GU_Detail::newPrimitive(unsigned typeId)
{
    if (GEO_Primitive *p = takeStashedPrimitive(typeId)) {
        if (GU_Primitive *g = GUprimitive(p))
            g->notify(GU_CACHE_ALL);
        return p;
    }
    GEO_Primitive *p = nullptr;
    switch (typeId) {
    case GEOPRIMPOLY:
        p = newGUPrim<GU_PrimPoly>(this);
        break;
    case GEOPRIMNURBCURVE:
        p = newGUPrim<GU_PrimNURBCurve>(this);
        break;
    case GEOPRIMBEZCURVE:
        p = newGUPrim<GU_PrimBezierCurve>(this);
        break;
    case GEOPRIMMESH:
        p = newGUPrim<GU_PrimMesh>(this);
        break;
    case GEOPRIMNURBSURF:
        p = newGUPrim<GU_PrimNURBMesh>(this);
        break;
    case GEOPRIMBEZSURF:
        p = newGUPrim<GU_PrimBezierMesh>(this);
        break;
    case GEOPRIMCIRCLE:
        p = newGUPrim<GU_PrimCircle>(this);
        break;
    case GEOPRIMSPHERE:
        p = newGUPrim<GU_PrimSphere>(this);
        break;
    case GEOPRIMTUBE:
        p = newGUPrim<GU_PrimTube>(this);
        break;
    case GEOPRIMPART:
        p = newGUPrim<GU_PrimPart>(this);
        break;
    case GEOPRIMMETABALL:
        p = newGUPrim<GU_PrimMetaBall>(this);
        if (p)
            myMetaballCount++;
        break;
    case GEOPRIMMETASQUAD:
        p = newGUPrim<GU_PrimMetaSQuad>(this);
        if (p)
            myMetaballCount++;
        break;
    case GEOPRIMTRIFAN:
        p = newGUPrim<GU_PrimTriFan>(this);
        break;
    case GEOPRIMTRISTRIP:
        p = newGUPrim<GU_PrimTriStrip>(this);
        break;
    default:
        // Meta lines, meta Bezier segments and meta triangles have no
        // utility classes.
        break;
    }
    return p;
}

int
GU_Detail::copy(const GU_Detail &src, int copySelection)
{
    // The copy clears this detail first, which would drop the selection:
    // it is kept unless src's replaces it. Its group is gone with the old
    // groups.
    std::unique_ptr<GU_Selection> kept = std::move(mySelection);
    if (kept)
        kept->detachContents();
    int r = GEO_Detail::copy(src, 0);
    if (kept)
        kept->attachContents();
    mySelection = std::move(kept);
    mySelectionGroup = nullptr;
    if (copySelection && src.mySelection)
        mySelection = src.mySelection->clone(*this);
    return r;
}

void
GU_Detail::freeCaches()
{
    dropCaches();
}

void
GU_Detail::markCachesDirty(int mask)
{
    myCacheSerial++;
    if (myCacheFlags & GU_FLAG_CACHES_ON)
        forEachInterface([mask](GU_Primitive &g) { g.notify(mask); });
}

void
GU_Detail::notifyPoint(int mask, const GEO_Point *point)
{
    myCacheSerial++;
    if (myCacheFlags & GU_FLAG_CACHES_ON)
        forEachInterface([mask, point](GU_Primitive &g) { g.notifyPoint(mask, point); });
}

void
GU_Detail::notifyPointGroup(int mask, const GB_PointGroup *points)
{
    myCacheSerial++;
    if (myCacheFlags & GU_FLAG_CACHES_ON)
        forEachInterface([mask, points](GU_Primitive &g) { g.notifyPointGroup(mask, points); });
}

void
GU_Detail::markMetaCacheDirty(int)
{
    myCacheSerial++;
    for (std::unique_ptr<GU_TessCache> &cache : myMetaCaches)
        if (cache)
            cache->markDirty();
}

void
GU_Detail::markMetaCacheDirty(int mask, const UT_Vector3 &)
{
    markMetaCacheDirty(mask);
}

void
GU_Detail::markMetaCacheDirty(int mask, const UT_Matrix4 &)
{
    markMetaCacheDirty(mask);
}

void
GU_Detail::buildMetaCache(GU_CacheRequest &request)
{
    tesselate(request, GU_TessCache::MODE_SHADED, -1);
}

GU_TessCache &
GU_Detail::metaCacheFor(int mode)
{
    myMetaMode = metaSlot(mode);
    std::unique_ptr<GU_TessCache> &cache = myMetaCaches[myMetaMode];
    if (!cache)
        cache.reset(new GU_TessCache);
    return *cache;
}

void
GU_Detail::tesselate(GU_CacheRequest &request, int mode, int colourOffset)
{
    GU_TessCache &cache = metaCacheFor(mode);
    request.detail = this;
    cache.update(request, mode, colourOffset);
}

void
GU_Detail::tesselate(GU_DisplayCacheParms &parms)
{
    GU_TessCache &cache = metaCacheFor(parms.mode);
    parms.detail = this;
    cache.update(parms);
}
