/*
 * Tracks how a cache went stale as one kind of change: a transform, a translation or changed
 * points. Repeats of the recorded kind are folded in, while a different kind turns the state into
 * full invalidation, which later records leave in place.
 */
#include "gu/cache/GU_DisplayCache.h"

#include "gu/GU_Detail.h"

GU_DisplayCache::GU_DisplayCache() : myFlags(GU_CACHE_INVALID), myTranslate(0, 0, 0)
{
    myXform.identity();
}

void
GU_DisplayCache::resetTransform()
{
    myXform.identity();
    myTranslate = UT_Vector3(0, 0, 0);
}

void
GU_DisplayCache::applyPending()
{
    myFlags &= ~unsigned(GU_CACHE_APPLY);
}

void
GU_DisplayCache::recordTransform(const UT_Matrix4 &m, int flag)
{
    // For example, changed points (0x08) followed by a transform leave 0x01, and the matrix is not
    // stored.
    if ((myFlags & (GU_CACHE_INVALID | GU_CACHE_TRANSLATE | GU_CACHE_POINTS)) &&
        !(myFlags & GU_CACHE_XFORM)) {
        invalidateFully();
        return;
    }
    myFlags |= GU_CACHE_XFORM;
    myXform = m;
    myFlags = (myFlags & ~unsigned(GU_CACHE_APPLY)) | ((flag & 1) ? unsigned(GU_CACHE_APPLY) : 0u);
}

void
GU_DisplayCache::recordTranslate(const UT_Vector3 &d)
{
    if ((myFlags & (GU_CACHE_INVALID | GU_CACHE_XFORM | GU_CACHE_POINTS)) &&
        !(myFlags & GU_CACHE_TRANSLATE)) {
        invalidateFully();
        return;
    }
    if (myFlags & GU_CACHE_TRANSLATE) {
        myTranslate += d;
    } else {
        // The base fill leaves myTranslate as it was, so the first record assigns instead of
        // adding to an old sum.
        myTranslate = d;
        myFlags |= GU_CACHE_TRANSLATE;
    }
    applyPending();
}

void
GU_DisplayCache::markPointsChanged()
{
    if ((myFlags & (GU_CACHE_INVALID | GU_CACHE_XFORM | GU_CACHE_TRANSLATE)) &&
        !(myFlags & GU_CACHE_POINTS)) {
        invalidateFully();
        return;
    }
    myFlags |= GU_CACHE_POINTS;
    applyPending();
}

void
GU_DisplayCache::fill(GU_CacheRequest &)
{
    myFlags &= ~0x1fu;
}

