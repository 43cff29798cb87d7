/*
 * Empties the geometry and raises an error built from the operator type's name, then moves the
 * error to this node so that the returned severity includes it.
 */
#include "sop/SOP_Placeholder.h"

#include <string>

#include "gu/GU_Detail.h"
#include "op/OP_OperatorType.h"
#include "util/UT_ErrorManager.h"

int SOP_Placeholder::cookGeometry(OP_Context &)
{
    gdp->clear();
    std::string text = "The \"";
    const OP_OperatorType *type = getOperator();
    text += type && type->getName().buffer() ? type->getName().buffer() : "";
    text += "\" operator is not available in this player.";
    UTaddError("SOP", SOP_ERR_TEXT, text.c_str());
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
