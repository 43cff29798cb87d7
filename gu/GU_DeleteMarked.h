// Deleting many primitives of a detail at once, without a working group:
// a group made on a detail that has none gives every element of the list
// its mask words first, which costs more than the deletion itself.
#pragma once

#include "geo/GB_Group.h"
#include "geo/GB_ElementWalk.h"
#include "geo/GB_GroupList.h"
#include "geo/GB_Pool.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "util/UT_PtrArray.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// Deletes the primitives whose number is marked (marked[number] != 0), in
// one pass over the list; their points stay. With ordered primitive groups
// the group deletion keeps their entry lists.
inline void
GUdeleteMarkedPrimitives(GU_Detail &gdp, const std::vector<char> &marked)
{
    const unsigned n = gdp.numPrimitives();
    if (gdp.primitiveGroups().orderedCount()) {
        GB_PrimitiveGroupList &groups = gdp.primitiveGroups();
        GB_PrimitiveGroup *g = groups.newGroup("__gu_delete_marked__", 1);
        for (unsigned i = 0; i < n && i < marked.size(); i++)
            if (marked[i])
                g->add(gdp.primitive(i));
        gdp.deletePrimitives(*g, 0);
        groups.destroyGroup(g);
        return;
    }
    UT_PtrArray &a = gdp.primitiveList().array();
    unsigned lowest = n;
    {
        // Primitives deleted by the million go back to the pool by slab.
        GB_PoolTeardownScope teardown;
        const unsigned end = unsigned(std::min(marked.size(), size_t(n)));
        for (unsigned i = 0; i < end; i++)
            if (marked[i]) {
                GBaskAhead(a.data(), end, i + theGBwalkAhead);
                delete static_cast<GEO_Primitive *>(a[i]);
                a[i] = nullptr;
                if (lowest == n)
                    lowest = i;
            }
    }
    if (lowest == n)
        return;
    a.removeNulls();
    gdp.renumberPrimitives(int(lowest));
}
