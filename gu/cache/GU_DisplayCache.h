// The drawing caches of the utility layer: the request a renderer passes to
// a cache build, the display cache base that records how a cache went stale
// (so that a cheap change is folded into the samples instead of evaluating
// again), and the detail's metaball cache.
#pragma once

#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "util/UT_Budget.h"

#include <memory>
#include <string>

class GEO_Primitive;
class GU_Detail;
class GU_DisplayAttribOffsets;
class UT_Interrupt;
struct UT_PolygonScratch;

// The record passed to every cache build and update. The building
// primitive fills in the owner.
class GU_CacheRequest {
public:
    virtual ~GU_CacheRequest() {}

    float lod = 1.0f;
    // 1 shaded, anything else wire.
    int mode = 1;
    // The detail's drawing attributes; may be null.
    const GU_DisplayAttribOffsets *offsets = nullptr;
    // The owner: the primitive, or for the detail-wide caches the detail.
    GEO_Primitive *primitive = nullptr;
    GU_Detail *detail = nullptr;
    // Largest convex piece drawn for filled curves and polygons.
    int maxSides = 3;
    // The interrupt the builds poll (null: they do not poll): the drawer's.
    UT_Interrupt *interrupt = nullptr;
    // The working arrays the convex splits of the builds reuse, kept by the
    // drawer from one draw to the next so that a polygon split again after
    // it moved allocates nothing (null: each split grows arrays of its own).
    UT_PolygonScratch *convexScratch = nullptr;
};
using GU_DisplayCacheParms = GU_CacheRequest;

// Cache flag bits.
enum {
    GU_CACHE_INVALID = 0x01,    // everything is evaluated again
    GU_CACHE_XFORM = 0x02,      // a transform was recorded
    GU_CACHE_TRANSLATE = 0x04,  // a translation was recorded
    GU_CACHE_POINTS = 0x08,     // some points changed
    GU_CACHE_APPLY = 0x10       // the recorded transform is still to be applied
};

// A cache state word is valid when bits 0 to 3 are clear; marking it dirty
// clears bits 0 to 4 and sets bit 0.
inline unsigned GUdirtyCacheState(unsigned state) { return (state & ~0x1fu) | 1u; }

class GU_DisplayCache {
public:
    GU_DisplayCache();
    virtual ~GU_DisplayCache() {}
    GU_DisplayCache(const GU_DisplayCache &) = delete;
    GU_DisplayCache &operator=(const GU_DisplayCache &) = delete;

    // Matrix := identity, translation := 0.
    virtual void resetTransform();
    // Applies a recorded transform that is still pending; the base only
    // clears the pending bit.
    virtual void applyPending();

    // Records a change; a change that cannot be folded into what is
    // already recorded invalidates the cache fully.
    void recordTransform(const UT_Matrix4 &m, int flag);
    void recordTranslate(const UT_Vector3 &d);
    void markPointsChanged();

    unsigned flags() const { return myFlags; }
    int isValid() const { return (myFlags & 0xfu) == 0; }
    int isDirty() const { return (myFlags & 0xfu) != 0; }
    void markDirty() { myFlags = GUdirtyCacheState(myFlags); }
    const UT_Matrix4 &getTransform() const { return myXform; }
    const UT_Vector3 &getTranslate() const { return myTranslate; }

    // Brings the cache up to date for the request and marks it clean.
    virtual void fill(GU_CacheRequest &request);

protected:
    // Full invalidation unless already invalid.
    void invalidateFully()
    {
        if (!(myFlags & GU_CACHE_INVALID))
            markDirty();
    }

    // Whether samples of bytes fit the memory budget once the samples held
    // now are given back; when they do, they are held in their place. The
    // samples come from the content's own levels of detail and sizes, so a
    // cache answers to the same budget as the geometry it draws.
    bool holdSamples(double bytes)
    {
        if (!UT_MemoryBudget::allows(bytes, double(myHeld.get())))
            return false;
        myHeld.set(int64_t(bytes));
        return true;
    }
    void releaseSamples() { myHeld.set(0); }
    // The budget's text for samples of bytes that holdSamples refused.
    std::string sampleRefusal(double bytes) const
    {
        return UT_MemoryBudget::refusal(bytes - double(myHeld.get()));
    }

    unsigned myFlags;
    UT_Matrix4 myXform;
    UT_Vector3 myTranslate;

private:
    UT_HeldBytes myHeld;
};

// x, y, z of p times the 3x3 part of m, plus its translation row.
inline void
GUxformPoint(float *p, const UT_Matrix4 &m)
{
    float x = p[0], y = p[1], z = p[2];
    p[0] = x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0);
    p[1] = x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1);
    p[2] = x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2);
}

