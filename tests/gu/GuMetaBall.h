// The metaball the gu tests build: a ball of the kernel, of radius r (a
// uniform scale) and weight, centred at (x, y, z).
#pragma once

#include "gu/GU_Detail.h"
#include "gu/GU_PrimMetaBall.h"

namespace gumeta {

inline GU_PrimMetaBall *ball(GU_Detail &d, float x, float y, float z, float r = 1,
                             float weight = 2, const char *kernel = "wyvill")
{
    GU_MetaBallParms parms;
    parms.gdp = &d;
    parms.weight = weight;
    parms.xform(0, 0) = parms.xform(1, 1) = parms.xform(2, 2) = r;
    parms.xform(3, 0) = x;
    parms.xform(3, 1) = y;
    parms.xform(3, 2) = z;
    return GU_PrimMetaBall::build(parms, kernel);
}

} // namespace gumeta
