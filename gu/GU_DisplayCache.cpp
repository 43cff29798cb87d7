#include "gu/GU_DisplayCache.h"

#include "gu/GU_Detail.h"

void
GU_DisplayCache::fill(GU_CacheRequest &)
{
    // The drawing data is made by the viewport drawing layer's caches,
    // which derive from this one.
    myFlags &= ~0x1fu;
}

GU_MetaCache::GU_MetaCache() : myDetail(new GU_Detail), myState(1) {}

GU_MetaCache::~GU_MetaCache() {}

void
GU_MetaCache::update(GU_CacheRequest &)
{
    if (isValid())
        return;
    // The polygoniser of the metaball layer fills myDetail; until it exists
    // the surface is empty.
    myDetail->clear();
    myState &= ~0x1fu;
}
