#include "gu/ray/GU_RayIntersect.h"

#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/ray/GU_RayTree.h"

void
GU_RayCache::build(GEO_Primitive *prim, int mode)
{
    // Mode 1 takes a polygon as runs of edges.
    delete myTree;
    myTree = prim ? new GU_RayTree(dynamic_cast<GU_Detail *>(prim->getDetail()), prim, mode)
                  : nullptr;
    myFlags &= ~1u;
}
