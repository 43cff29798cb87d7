/*
 * Passes off the image of its render child as its own. Resolution and cooking both go to that
 * child, and changes to the choice of child are announced to the nodes that depend on this one. A
 * cook takes the child's raster over instead of copying it, or lets the child write into the
 * caller's raster, and turns a failure inside into one error with the child's path and messages.
 */
#include "cop/COP_SubNet.h"

#include "img/IMG_Raster.h"
#include "op/OP_Error.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

PRM_Template *subnetTemplates()
{
    static PRM_Name label1("label1", "Input #1 Label");
    static PRM_Name label2("label2", "Input #2 Label");
    static PRM_Name label3("label3", "Input #3 Label");
    static PRM_Name label4("label4", "Input #4 Label");
    static PRM_Default d1(0, "Sub-Network Input #1");
    static PRM_Default d2(0, "Sub-Network Input #2");
    static PRM_Default d3(0, "Sub-Network Input #3");
    static PRM_Default d4(0, "Sub-Network Input #4");
    // The 4 counts the label rows that follow the switcher.
    static PRM_Default folders[2] = {PRM_Default(4, "Labels"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_STRING, 1, &label1, &d1),
        PRM_Template(PRM_WORD_STRING, 1, &label2, &d2),
        PRM_Template(PRM_WORD_STRING, 1, &label3, &d3),
        PRM_Template(PRM_WORD_STRING, 1, &label4, &d4),
        PRM_Template()};
    return t;
}

} // namespace

OP_TemplateChain *COP_SubNet::getTemplateChain()
{
    static OP_TemplateChain link = {subnetTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_SubNet::construct(OP_Network *net, const char *name,
                               OP_OperatorType *type)
{
    return new COP_SubNet(net, name, type);
}

COP_SubNet::COP_SubNet(OP_Network *parent, const char *name,
                       OP_OperatorType *type)
    : COP_Node(parent, name, type), myLabelIndex(-1)
{
    // Any COP type may be placed inside.
    if (parent)
        setOperatorTable(parent->getChildOperatorTable());
    // Index of the first of the four label rows, or -1 without a parameter list.
    if (PRM_ParmList *pl = getParmList())
        myLabelIndex = pl->getParmIndex("label1");
}

void COP_SubNet::computeResolution(OP_Context &ctx)
{
    COP_Node *child = COPcast(getRenderChild());
    // The guard stops endless recursion when the child's size leads back to this node. The inner
    // call then finds the guard set and answers 0 by 0. It must be cleared again afterwards, or
    // later requests would get that answer too.
    if (child && !child->getResolutionGuard()) {
        child->setResolutionGuard(1);
        child->computeResolution(ctx);
        child->setResolutionGuard(0);
        return;
    }
    ctx.xres = 0;
    ctx.yres = 0;
}

void COP_SubNet::renderChildChanged()
{
    // Children are also removed while the network is being torn down, when dependents must not be
    // notified through a node that is going away.
    if (OP_Network::isTearingDown() || (flags().word & OP_MARK_DESTROYED))
        return;
    opChanged(OP_INPUT_REFERENCE, -1);
}

void COP_SubNet::childRemoved(OP_Node *child)
{
    // The base class goes first, so that whoever reacts to the change finds the child already
    // removed.
    COP_Node::childRemoved(child);
    renderChildChanged();
}

void COP_SubNet::updateDisplayRenderChild(OP_Node *child)
{
    COP_Node::updateDisplayRenderChild(child);
    renderChildChanged();
}

void COP_SubNet::setOutputName(const char *name)
{
    const std::string text = name ? name : "";
    // Setting the same name again sends no event and does not mark the node as modified. A null
    // name counts as empty.
    if (text == myOutputName)
        return;
    myOutputName = text;
    opChanged(OP_UI_CHANGED, 0);
    setModified(1);
}

int COP_SubNet::cookMyRaster(OP_Context &ctx)
{
    OP_Node *node = getRenderChild();
    COP_Node *child = COPcast(node);
    if (!child) {
        UTaddError("OP", OP_ERR_EMPTY_SUBNET, nullptr);
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    // Registered before the cook, so the dependency on the child stands even if the cook fails.
    addExtraInput(child, OP_DEP_DATA);
    const int ok = child->cook(ctx);
    // Copied whether or not the cook worked, as a failure may itself depend on time.
    if (child->flags().timeDependent) {
        ctx.flags |= OP_CONTEXT_TIMEDEP;
        myFlags.timeDependent = 1;
    }
    if (child->flags().timeDependentData)
        myFlags.timeDependentData = 1;
    IMG_Raster *image = nullptr;
    if (ok) {
        if (ctx.data) {
            // The child cooked straight into the caller's raster.
            storeCookedRaster(nullptr, ctx);
            stealGlobalErrors();
            return getErrorManager().getSeverity();
        }
        // Takes the raster out of the child's cache, so that one owner remains once
        // storeCookedRaster has it.
        image = static_cast<IMG_Raster *>(
            child->stealCookedData(child->findCachedData(ctx)));
    }
    // A null image means that the cook failed or that it left nothing in the cache.
    if (image) {
        storeCookedRaster(image, ctx);
    } else {
        UT_String path, messages;
        child->getFullPath(path);
        // The child collects the pending errors before its messages are read. Otherwise they would
        // be missing from the text and would end up on this node through the call at the end.
        child->stealGlobalErrors();
        child->getErrorManager().getErrorMessages(messages, 0, 1);
        // A std::string must not be built from a null pointer, so an empty path or message becomes
        // "".
        std::string text = path.buffer() ? path.buffer() : "";
        text += "\n";
        text += messages.buffer() ? messages.buffer() : "";
        UTaddError("OP", OP_ERR_SUBNET_OUTPUT, text.c_str());
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
