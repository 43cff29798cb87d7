#include "gu/GU_PrimMetaBall.h"

#include "gu/GU_Detail.h"

void
GUforgetMetaball(GEO_Primitive *prim)
{
    if (auto *d = dynamic_cast<GU_Detail *>(prim->getDetail()))
        d->adjustMetaballCount(-1);
}

void
GUdirtyMetaCache(GEO_Primitive *prim, int mask)
{
    if (auto *d = dynamic_cast<GU_Detail *>(prim->getDetail()))
        d->markMetaCacheDirty(mask);
}
