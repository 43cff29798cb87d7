/*
 * Makes a cook fail on purpose: both classes pass their node to one function that reports its
 * operator type as an error.
 */
#include "cop/COP_Placeholder.h"

#include <string>

#include "op/OP_OperatorType.h"
#include "util/UT_ErrorManager.h"

int COPplaceholderCook(COP_Node *node)
{
    std::string text = "The \"";
    const OP_OperatorType *type = node->getOperator();
    text += type && type->getName().buffer() ? type->getName().buffer() : "";
    text += "\" composite operator is not available in this player.";
    UTaddError("Common", UT_ERR_TEXT, text.c_str());
    // The severity is read from the node's own manager, so the global error must be moved there
    // first.
    node->stealGlobalErrors();
    return node->getErrorManager().getSeverity();
}

int COP_Placeholder::cookMyRaster(OP_Context &) { return COPplaceholderCook(this); }

int COP_BinaryPlaceholder::cookMyRaster(OP_Context &)
{
    return COPplaceholderCook(this);
}
