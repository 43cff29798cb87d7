#include "gu/ray/GU_RayIntersect.h"

#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/ray/GU_RayTree.h"

void
GU_RayCache::build(GEO_Primitive *prim, int mode)
{
    // Mode 1 takes a polygon as runs of edges.
    delete myTree;
    auto *tree = prim ? new GU_RayTree(dynamic_cast<GU_Detail *>(prim->getDetail()), prim, mode)
                      : nullptr;
    myTree = tree;
    // A build that failed (its leaves refused by the memory budget) leaves
    // the cache dirty: its empty tree is no answer, and the next ask builds
    // again, when the budget may have room.
    if (tree && !tree->buildError().empty())
        myFlags |= 1u;
    else
        myFlags &= ~1u;
}
