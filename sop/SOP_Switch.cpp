/*
 * Shows the cooked detail of one input by borrowing it, after the index has been brought into
 * range. When there is nothing to show, because of an error, a missing input or one that holds no
 * geometry, the node gets an empty output of its own.
 */
#include "sop/SOP_Switch.h"

#include "gu/GU_Detail.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

PRM_Template *SOPgetSwitchTemplates()
{
    static PRM_Name inputName("input", "Select Input");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_INT, 1, &inputName, PRMzeroDefaults, nullptr, &PRMrange13),
        PRM_Template()};
    return t;
}

namespace {

// An empty output of the node's own (a borrowed detail is left to its
// owner).
void ownEmptyOutput(SOP_Node &node, GU_Detail *&gdp)
{
    // Clearing a borrowed detail would wipe the geometry of the input that owns it.
    if (node.isBorrowed())
        node.newOutputDetail();
    else
        gdp->clear();
}

} // namespace

int SOP_Switch::cookGeometry(OP_Context &ctx)
{
    int index = evalInt("input", 0, ctx.time);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR) {
        ownEmptyOutput(*this, gdp);
    } else {
        const int count = nInputs();
        if (index < 0 || index >= count) {
            // With 3 inputs, index 5 becomes 2 and -4 becomes 0. With no inputs, index 0 becomes
            // -1, which the test below turns into a null input.
            index = index < 0 ? 0 : count - 1;
            UTaddWarning("SOP", SOP_ERR_INVALID_SOURCE, "Index out of range");
        }
        OP_Node *in = index >= 0 ? getInput(index) : nullptr;
        SOP_Node *src = in && in->getDataKind() == OP_DATA_GEOMETRY
                            ? static_cast<SOP_Node *>(in)
                            : nullptr;
        GU_Detail *shown = src ? src->getCookedGeo(ctx, 0) : nullptr;
        if (!shown) {
            ownEmptyOutput(*this, gdp);
        } else {
            borrowDetailFrom(src, shown);
            // The flags are only raised here, never lowered.
            if (src->flags().timeDependent)
                myFlags.timeDependent = 1;
            if (src->flags().timeDependentData)
                myFlags.timeDependentData = 1;
        }
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

void SOP_Switch::checkTimeDependencies(int fromParms, int, int fromExtraInputs)
{
    SOP_Node::checkTimeDependencies(fromParms, 0, fromExtraInputs);
}
