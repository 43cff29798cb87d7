/*
 * Looks up parameter indices, builds the opening switcher, runs masked filter passes and bounds
 * numbers, with no state of its own between calls.
 */
#include "cop/COP_PixelOps.h"

#include "cop/COP_Node.h"
#include "img/IMG_Raster.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"

int COPparmIndex(COP_Node *node, const char *token)
{
    PRM_ParmList *pl = node ? node->getParmList() : nullptr;
    return pl ? pl->getParmIndex(token) : -1;
}

PRM_Template COPswitcher(PRM_Default *folders, const char *label, int count)
{
    folders[0] = PRM_Default(float(count), label);
    folders[1] = PRM_Default(3, "Frame");
    return PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders);
}

void COPmaskedFilter(IMG_Raster *image, int mask, int type, float value,
                     UT_Interrupt *interrupt)
{
    // Mask 5, for example, selects red and blue.
    image->setChannelMask(mask & 1, mask & 2, mask & 4, mask & 8);
    IMG_FilterParams params;
    params.interrupt = interrupt;
    image->applyFilter(type, value, 0, 0, 0, 0, params);
    image->setChannelMask(1, 1, 1, 1);
}

long long COPtruncate(double v, long long limit)
{
    // NaN compares false with both limits, so it must be caught before them; casting it to an
    // integer is undefined. With limit 100, -2.9 gives -2 and 1e20 gives 100.
    if (!(v == v))
        return 0;
    if (v >= double(limit))
        return limit;
    if (v <= -double(limit))
        return -limit;
    return (long long)v;
}
