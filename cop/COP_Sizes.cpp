/*
 * Turns sizes and counts that come from parameters into bounded integers, and reports work that
 * would not fit the memory budget. The functions keep no state of their own; the budget checks
 * return 0 after adding their errors, so a caller can stop before it allocates.
 */
#include "cop/COP_Sizes.h"

#include <cmath>
#include <cstdlib>

#include "cop/COP_Node.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

int COPscaledSide(double factor, double side)
{
    const double v = factor * side + 0.5;
    if (!(v >= 1.0)) // not a number, negative or below one pixel
        return 0;
    // The bounds are tested on the double because converting one outside int's range is undefined.
    // Within them, 0.5 * 719 + 0.5 gives 360.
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
    UTaddError("Common", UT_ERR_TEXT, UT_MemoryBudget::refusal(bytes).c_str());
    UTaddError("COP", COP_ERR_MEMORY, node ? node->getFullPathText() : "");
    return 0;
}

int COPleadingInt(const char *text, int lo, int hi, int fallback)
{
    if (!text)
        return fallback;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // No digits were read. Text such as "12abc" still gives 12.
    if (end == text)
        return fallback;
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return int(v);
}

void COPcopyInputSize(COP_Node *node, int sizeIndex)
{
    if (!node || sizeIndex < 0 || COPprojectLoading(*node))
        return;
    COP_Node *input = COPcast(node->getInput(0));
    if (!input || input->getResolutionGuard())
        return;
    OP_Context c(0.0f);
    c.type = OP_DATA_IMAGE;
    // The guard is up while the input works out its size, so a call that comes back here through a
    // loop of inputs returns at the test above.
    input->setResolutionGuard(1);
    input->getResolution(c);
    input->setResolutionGuard(0);
    node->setIntIfChanged(sizeIndex, c.xres, 0, 0.0f);
    node->setIntIfChanged(sizeIndex, c.yres, 1, 0.0f);
}
