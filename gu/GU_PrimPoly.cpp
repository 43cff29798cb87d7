/*
 * Builds polygons, adds their unit normals to points or to a plain array, and manages a display
 * cache and two ray caches for each polygon. The caches sit in one block behind the extension
 * pointer, made at the first build of any of them. Change notifications mark caches dirty without
 * freeing them; a getter then answers null until the matching build call refills the cache.
 */
#include "gu/GU_PrimPoly.h"

#include "gu/GU_Detail.h"
#include "gu/cache/GU_CurveCache.h"
#include "gu/ray/GU_RayIntersect.h"

#include <cmath>
#include <memory>

// Held by pointer so that a polygon without caches pays for no more than the extension, which
// helps it stay within the size limit asserted below. Each member stays null until its own build
// call.
struct GU_PrimPoly::Caches {
    std::unique_ptr<GU_DisplayCache> display;
    std::unique_ptr<GU_RayCache> ray;
    std::unique_ptr<GU_RayCache> polyRay;
};

// A triangle or quad keeps its vertex records inside the polygon: the
// whole of it is one 48-byte slot of the geometry pool.
static_assert(sizeof(GU_PrimPoly) <= 48, "a polygon outgrows its pool slot");

GU_PrimPoly::GU_PrimPoly(GEO_Detail *owner) : GEO_PrimPoly(owner) {}

// The extension is a raw pointer that this class owns, so the block has to be deleted here.
GU_PrimPoly::~GU_PrimPoly() { freeCaches(); }

// Null until caches() has made the block. The cast is unchecked and relies on the extension
// holding nothing but a Caches.
GU_PrimPoly::Caches *
GU_PrimPoly::findCaches() const
{
    return static_cast<Caches *>(extension());
}

GU_PrimPoly::Caches &
GU_PrimPoly::caches()
{
    Caches *c = findCaches();
    if (!c) {
        auto made = std::make_unique<Caches>();
        // The block is released from the unique_ptr only once the extension holds it, so it has an
        // owner at each step.
        setExtension(made.get());
        c = made.release();
    }
    return *c;
}

GU_Detail *
GU_PrimPoly::getGUDetail() const
{
    return dynamic_cast<GU_Detail *>(getDetail());
}

// A negative count is refused before anything is appended. With appendPoints 0 the vertices are
// left for the caller to fill, as the particle conversion does for its two-vertex open lines.
GEO_PrimPoly *
GU_PrimPoly::build(GU_Detail *detail, int npoints, int open, int appendPoints)
{
    if (!detail || npoints < 0)
        return nullptr;
    auto *poly = dynamic_cast<GU_PrimPoly *>(detail->appendPrimitive(GEOPRIMPOLY));
    if (!poly)
        return nullptr;
    poly->initVertices(npoints, open, appendPoints);
    return poly;
}

void
GU_PrimPoly::initVertices(int npoints, int open, int appendPoints)
{
    if (npoints < 0)
        npoints = 0;
    // The size is set first because the loop below fills vertices that must already exist.
    setSize(unsigned(npoints));
    if (open)
        GEO_Face::open();
    else
        GEO_Face::close();
    if (appendPoints && npoints > 0) {
        GEO_Detail *d = getDetail();
        for (int i = 0; i < npoints; i++)
            getVertex(unsigned(i)).setPt(d->appendPoint());
    }
}

// ---------------------------------------------------------------------------
// Normals

template <class Add>
void
GU_PrimPoly::addUnitNormal(Add add)
{
    GEO_Point *pts[theMaxGathered];
    float n[3];
    // A negative count means the points were not gathered into the fixed array; the normal is then
    // computed separately and the vertices are walked directly. Either way add receives one normal
    // for the whole polygon, and it must cope with a null point.
    const int count = gatherUnitNormal(pts, n);
    if (count < 0) {
        const UT_Vector3 face = GEO_Face::computeNormal();
        for (unsigned i = 0, c = getFastVertexCount(); i < c; i++)
            add(rec(i).getPt(), face.x(), face.y(), face.z());
        return;
    }
    for (int i = 0; i < count; i++)
        add(pts[i], n[0], n[1], n[2]);
}

// Adds without normalizing the sum, so each polygon counts equally whatever its area: from zero,
// faces (0, 0, 1) and (1, 0, 0) leave (1, 0, 1) on a shared point.
void
GU_PrimPoly::accumulateNormal(int offset)
{
    addUnitNormal([offset](GEO_Point *pt, float nx, float ny, float nz) {
        if (!pt || !pt->getData().data())
            return;
        float *f = pt->getData().floatAt(offset);
        f[0] += nx;
        f[1] += ny;
        f[2] += nz;
    });
}

void
GU_PrimPoly::accumulateNormalInto(float *sums, unsigned count)
{
    addUnitNormal([sums, count](GEO_Point *pt, float nx, float ny, float nz) {
        // sums must hold three floats for each of count points; point 4 uses entries 12 to 14. The
        // unsigned cast turns a negative number into a huge one, so this test rejects it too.
        if (!pt || unsigned(pt->getNum()) >= count)
            return;
        float *f = sums + size_t(pt->getNum()) * 3;
        f[0] += nx;
        f[1] += ny;
        f[2] += nz;
    });
}

// ---------------------------------------------------------------------------
// Caches

GU_DisplayCache *
GU_PrimPoly::getDisplayCache()
{
    // Looks with findCaches, not caches(), so that a mere query never allocates the block.
    Caches *k = findCaches();
    GU_DisplayCache *c = k ? k->display.get() : nullptr;
    return c && c->isValid() ? c : nullptr;
}

int
GU_PrimPoly::buildDisplayCache(GU_CacheRequest &request)
{
    std::unique_ptr<GU_DisplayCache> &display = caches().display;
    if (!display)
        display.reset(new GU_PolyCache);
    // fill is handed only the request, so the polygon has to be entered in it beforehand.
    request.primitive = this;
    if (GU_Detail *d = getGUDetail())
        d->flagPrimitiveCaches();
    display->fill(request);
    return 1;
}

GU_RayIntersect *
GU_PrimPoly::getRayCache()
{
    Caches *k = findCaches();
    GU_RayCache *c = k ? k->ray.get() : nullptr;
    return c && c->isValid() ? c->tree() : nullptr;
}

int
GU_PrimPoly::buildRayCache()
{
    std::unique_ptr<GU_RayCache> &ray = caches().ray;
    if (!ray)
        ray.reset(new GU_RayCache);
    if (GU_Detail *d = getGUDetail())
        d->flagPrimitiveCaches();
    ray->build(this, 0);
    return 1;
}

GU_RayIntersect *
GU_PrimPoly::getPolyRayCache()
{
    Caches *k = findCaches();
    GU_RayCache *c = k ? k->polyRay.get() : nullptr;
    return c && c->isValid() ? c->tree() : nullptr;
}

int
GU_PrimPoly::buildPolyRayCache()
{
    // This cache is built with flag 1 and the one above with 0. They are kept apart so that
    // building one kind of tree doesn't replace the other.
    std::unique_ptr<GU_RayCache> &ray = caches().polyRay;
    if (!ray)
        ray.reset(new GU_RayCache);
    if (GU_Detail *d = getGUDetail())
        d->flagPrimitiveCaches();
    ray->build(this, 1);
    return 1;
}

GU_RayIntersect *
GU_PrimPoly::getRayIntersector(int *created)
{
    return cachedRayIntersector(getGUDetail(), created);
}

GU_RayIntersect *
GU_PrimPoly::getPolyRayIntersector(int *created)
{
    if (created)
        *created = 0;
    // A clean cache is kept until it is freed or marked dirty: only a
    // missing or dirty one is built, so that repeated queries on one
    // polygon (a stitch asks once per point of the other chain) share one
    // tree.
    if (GU_RayIntersect *t = getPolyRayCache())
        return t;
    GU_Detail *d = getGUDetail();
    if (d && d->primitiveCachesEnabled())
        buildPolyRayCache();
    // Asked again because the build may have been skipped, when the detail has caches disabled, or
    // may have given no valid tree. In that case a new intersector is made that is not stored
    // here, and created is set to 1 to tell the caller.
    if (GU_RayIntersect *t = getPolyRayCache())
        return t;
    if (created)
        *created = 1;
    return newRayIntersector(1);
}

void
GU_PrimPoly::freeCaches()
{
    if (Caches *c = findCaches()) {
        // Detached before the delete, so findCaches can't return a block that is being destroyed.
        // A second call finds nothing and does nothing.
        setExtension(nullptr);
        delete c;
    }
}

// Touches the two ray caches only; the display cache is not marked here even when mask includes
// its bit. The offset itself is not used.
void
GU_PrimPoly::notifyTranslate(int mask, const UT_Vector3 &)
{
    Caches *c = findCaches();
    if ((mask & GU_CACHE_RAY) && c) {
        if (c->ray)
            c->ray->markDirty();
        if (c->polyRay)
            c->polyRay->markDirty();
    }
}

void
GU_PrimPoly::notifyTransform(int mask, const UT_Matrix4 &, int)
{
    notifyTranslate(mask, UT_Vector3(0, 0, 0));
}

// The display bit is handled here and the ray bit by notifyTranslate, whose vector is just a
// filler.
void
GU_PrimPoly::notify(int mask)
{
    Caches *c = findCaches();
    if ((mask & GU_CACHE_DISPLAY) && c && c->display)
        c->display->markDirty();
    notifyTranslate(mask, UT_Vector3(0, 0, 0));
}

void
GU_PrimPoly::notifyPointGroup(int mask, const GB_PointGroup *)
{
    notify(mask);
}

// Which point changed is ignored: the caches cover the whole polygon, so a change to one point
// marks them as a whole.
void
GU_PrimPoly::notifyPoint(int mask, const GEO_Point *)
{
    notify(mask);
}
