/*
 * Unpacks a mask integer into the image's channel flags, and turns a refused scratch request into
 * an error text of node path plus reason; both functions accept a null pointer.
 */
#include "cop/COP_FilterSupport.h"

#include <string>

#include "cop/COP_Node.h"
#include "img/IMG_Raster.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

void COPapplyChannelMask(IMG_Raster *image, int mask)
{
    if (image)
        image->setChannelMask(mask & 1, mask & 2, mask & 4, mask & 8);
}

int COPcheckScratchBudget(COP_Node *node, double bytes)
{
    if (UT_MemoryBudget::allows(bytes))
        return 1;
    std::string text = node ? node->getFullPathText() : "";
    text += " (" + UT_MemoryBudget::refusal(bytes) + ")";
    UTaddError("COP", COP_ERR_MEMORY, text.c_str());
    return 0;
}
