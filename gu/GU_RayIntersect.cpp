#include "gu/GU_RayIntersect.h"

void
GU_RayCache::build(GEO_Primitive *, int)
{
    // The tree over the primitive comes with the ray-casting library; until
    // then the cache holds none but counts as built.
    myFlags &= ~1u;
}
