#include "cop/COP_Sizes.h"

#include <cmath>

#include "cop/COP_Node.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

int COPscaledSide(double factor, double side)
{
    const double v = factor * side + 0.5;
    if (!(v >= 1.0)) // not a number, negative or below one pixel
        return 0;
    if (v >= double(COP_MAX_SIDE))
        return COP_MAX_SIDE;
    return int(v);
}

int COPcheckImageBudget(COP_Node *node, double w, double h, int depth,
                        double released)
{
    if (COP_Node::checkRasterBudget(w, h, depth, released))
        return 1;
    UTaddError("COP", COP_ERR_MEMORY, node ? node->getFullPathText() : "");
    return 0;
}

int COPcheckTableBudget(COP_Node *node, double bytes)
{
    if (UT_MemoryBudget::allows(bytes))
        return 1;
    UTaddError("COP", COP_ERR_TEXT, UT_MemoryBudget::refusal(bytes).c_str());
    UTaddError("COP", COP_ERR_MEMORY, node ? node->getFullPathText() : "");
    return 0;
}
