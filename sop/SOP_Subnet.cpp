/*
 * Runs a nested network as one operator. A cook takes the geometry of the display child, copies it
 * into gdp and takes over the child's time flags; if that fails, gdp is stashed and an error goes
 * out instead. The child is registered as an extra input during the cook, while the two child
 * notifications mark this node as changed whenever the choice of child may differ.
 */
#include "sop/SOP_Subnet.h"

#include <string>

#include "gu/GU_Detail.h"
#include "op/OP_Error.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

PRM_Template *SOPgetSubnetTemplates()
{
    static PRM_Name names[] = {
        PRM_Name("label1", "Input #1 Label"), PRM_Name("label2", "Input #2 Label"),
        PRM_Name("label3", "Input #3 Label"), PRM_Name("label4", "Input #4 Label")};
    static PRM_Default defaults[] = {PRM_Default(0, "Sub-Network Input #1"),
                                     PRM_Default(0, "Sub-Network Input #2"),
                                     PRM_Default(0, "Sub-Network Input #3"),
                                     PRM_Default(0, "Sub-Network Input #4")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &names[0], &defaults[0]),
        PRM_Template(PRM_WORD_STRING, 1, &names[1], &defaults[1]),
        PRM_Template(PRM_WORD_STRING, 1, &names[2], &defaults[2]),
        PRM_Template(PRM_WORD_STRING, 1, &names[3], &defaults[3]),
        PRM_Template()};
    return t;
}

SOP_Subnet::SOP_Subnet(OP_Network *parent, const char *name,
                       OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
    // Without a parent there is no table to take, so the node keeps what its base class set up.
    if (parent)
        setOperatorTable(parent->getChildOperatorTable());
}

void SOP_Subnet::childRemoved(OP_Node *child)
{
    SOP_Node::childRemoved(child);
    opChanged(OP_INPUT_REFERENCE, -1);
}

void SOP_Subnet::updateDisplayRenderChild(OP_Node *child)
{
    SOP_Node::updateDisplayRenderChild(child);
    opChanged(OP_INPUT_REFERENCE, -1);
}

int SOP_Subnet::cookGeometry(OP_Context &ctx)
{
    OP_Node *child = getDisplayChild();
    // The cast below is valid for geometry operators only, so a child of another data kind is
    // treated like a missing one.
    if (!child || child->getDataKind() != OP_DATA_GEOMETRY) {
        UTaddError("OP", OP_ERR_EMPTY_SUBNET);
        gdp->stashAll();
    } else {
        SOP_Node *shown = static_cast<SOP_Node *>(child);
        // Registered before the child cooks, so the dependency exists even when that cook yields
        // no geometry.
        addExtraInput(shown, OP_DEP_DATA);
        if (GU_Detail *geo = shown->getCookedGeo(ctx, 0)) {
            gdp->GEO_Detail::copy(*geo);
        } else {
            // The error text is the child's path, a line break and the child's own messages; a
            // null buffer leaves its part empty.
            UT_String path;
            shown->getFullPath(path);
            std::string text = path.buffer() ? path.buffer() : "";
            text += "\n";
            shown->stealGlobalErrors();
            UT_String messages;
            shown->getErrorManager().getErrorMessages(messages, 0, 1);
            if (messages.buffer())
                text += messages.buffer();
            UTaddError("OP", OP_ERR_SUBNET_OUTPUT, text.c_str());
            gdp->stashAll();
        }
        // Taken over after a failure too: a child that fails at one time may succeed at another,
        // so this node has to follow it.
        if (shown->flags().timeDependent)
            myFlags.timeDependent = 1;
        if (shown->flags().timeDependentData)
            myFlags.timeDependentData = 1;
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
