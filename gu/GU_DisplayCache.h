// The drawing caches of the utility layer: the request a viewer passes to
// a cache builder, the per-primitive display cache, and the detail's
// metaball cache. Their contents belong to the viewport drawing layer; this
// layer keeps their state words and ownership.
#pragma once

#include <memory>

class GEO_Primitive;
class GU_Detail;

// The drawing parameters given to the cache builders; the builder records
// its owner in it.
class GU_CacheRequest {
public:
    GU_Detail *detail = nullptr;
    GEO_Primitive *primitive = nullptr;
    float lod = 1.0f;
};

// A cache state word is valid when bits 0 to 3 are clear; marking it dirty
// clears bits 0 to 4 and sets bit 0.
inline unsigned GUdirtyCacheState(unsigned state) { return (state & ~0x1fu) | 1u; }

class GU_DisplayCache {
public:
    GU_DisplayCache() : myFlags(1) {}
    virtual ~GU_DisplayCache() {}

    unsigned flags() const { return myFlags; }
    int isValid() const { return (myFlags & 0xfu) == 0; }
    void markDirty() { myFlags = GUdirtyCacheState(myFlags); }
    // Brings the cache up to date for the request and marks it clean.
    virtual void fill(GU_CacheRequest &request);

protected:
    unsigned myFlags;
};

// The polygonised surface of a detail's metaball primitives, for display.
class GU_MetaCache {
public:
    GU_MetaCache();
    ~GU_MetaCache();
    GU_MetaCache(const GU_MetaCache &) = delete;
    GU_MetaCache &operator=(const GU_MetaCache &) = delete;

    unsigned state() const { return myState; }
    int isValid() const { return (myState & 0xfu) == 0; }
    void markDirty() { myState = GUdirtyCacheState(myState); }
    // Rebuilds the surface when dirty. The polygoniser of the metaball
    // layer fills the detail; until it exists the surface stays empty.
    void update(GU_CacheRequest &request);
    GU_Detail &detail() { return *myDetail; }

private:
    std::unique_ptr<GU_Detail> myDetail;
    unsigned myState;
};
