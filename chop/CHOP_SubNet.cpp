/*
 * Outputs a copy of the clip of one child, picked by the menu parameter either by name or through
 * the audio flag. The child with that flag is tracked in myAudio, which the two child
 * notifications keep up to date; when the tracked child changes, the node marks its parameters
 * changed so that it cooks again. A cook resolves the child, registers it as an extra input,
 * copies its clip or reports its errors, and takes over its time dependence.
 */
#include "chop/CHOP_SubNet.h"

#include <string>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "op/OP_Error.h"
#include "op/OP_ExtraInput.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_ErrorManager.h"

const char *const CHOP_SUBNET_AUDIO_TOKEN = "__audio_chop__";

namespace {

// "Audio CHOP", a separator, then the children by name.
void subnetChildMenu(void *owner, PRM_Name *items, int max, int, int)
{
    if (!items || max <= 0)
        return;
    // The two fixed entries and the closing empty name need three slots; with fewer, the menu is
    // left empty.
    if (max < 3) {
        items[0] = PRM_Name();
        return;
    }
    items[0] = PRM_Name(CHOP_SUBNET_AUDIO_TOKEN, "Audio CHOP");
    items[1] = PRM_Name("_separator_", "");
    auto *net = static_cast<CHOP_SubNet *>(owner);
    // Offset 4 is the menu parameter itself, after the four labels; the same offset is used in
    // cookMyChop.
    PRM_Parm *parm = net && net->getParmList()
                         ? net->getParmList()->getParmPtr(net->getParmBase() + 4)
                         : nullptr;
    // The children are added from slot 2, behind the fixed entries. Without a node the list is
    // closed there instead, as an empty name ends it.
    if (net)
        OPbuildChildMenu(net, items, max, nullptr, 2, parm);
    else
        items[2] = PRM_Name();
}

} // namespace

PRM_Template *CHOPgetSubNetTemplates()
{
    static PRM_Name label1("label1", "Input #1 Label");
    static PRM_Name label2("label2", "Input #2 Label");
    static PRM_Name label3("label3", "Input #3 Label");
    static PRM_Name label4("label4", "Input #4 Label");
    static PRM_Name opName("opmenu", "SubNet CHOP");
    static PRM_Default d1(0, "Sub-Network Input #1");
    static PRM_Default d2(0, "Sub-Network Input #2");
    static PRM_Default d3(0, "Sub-Network Input #3");
    static PRM_Default d4(0, "Sub-Network Input #4");
    static PRM_Default empty(0, "");
    static PRM_ChoiceList childMenu(PRM_CHOICELIST_REPLACE, subnetChildMenu);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"SubNet", 5}},
        {PRM_Template(PRM_WORD_STRING, 1, &label1, &d1),
         PRM_Template(PRM_WORD_STRING, 1, &label2, &d2),
         PRM_Template(PRM_WORD_STRING, 1, &label3, &d3),
         PRM_Template(PRM_WORD_STRING, 1, &label4, &d4),
         PRM_Template(PRM_WORD_STRING, 1, &opName, &empty, &childMenu)});
    return t;
}

CHOP_SubNet::CHOP_SubNet(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("label1") : -1;
    // The same channel operator types can be made inside; the input
    // connectors come with the table.
    if (parent)
        setOperatorTable(parent->getChildOperatorTable());
}

OP_Node *CHOP_SubNet::getAudioChild() const { return myAudio.get(this); }

// Does nothing while networks are being torn down or once this node is marked for destruction,
// since there is then no output left to cook again.
void CHOP_SubNet::audioChildMoved()
{
    // An output that follows the audio child cooks again.
    if (OP_Network::isTearingDown() || (flags().word & OP_MARK_DESTROYED))
        return;
    setParmsChanged();
    opChanged(OP_PARM_CHANGED);
}

// The holder decides what the change means for the flag; comparing the child before and after
// avoids a new cook when some other child changed.
void CHOP_SubNet::updateDisplayRenderChild(OP_Node *child)
{
    const OP_Node *before = getAudioChild();
    myAudio.childChanged(this, child);
    if (getAudioChild() != before)
        audioChildMoved();
}

// The holder is told of the removal before the comparison, so losing the audio child counts as a
// change and the output cooks again.
void CHOP_SubNet::childRemoved(OP_Node *child)
{
    const OP_Node *before = getAudioChild();
    myAudio.childRemoved(this, child);
    CHOP_Node::childRemoved(child);
    if (getAudioChild() != before)
        audioChildMoved();
}

// Passes 0 for the inputs, so wired inputs do not by themselves make this node time dependent;
// cookMyChop sets the flags from the child it outputs.
void CHOP_SubNet::checkTimeDependencies(int fromParms, int, int fromExtraInputs)
{
    CHOP_Node::checkTimeDependencies(fromParms, 0, fromExtraInputs);
}

int CHOP_SubNet::cookMyChop(OP_Context &ctx)
{
    UT_String which;
    evalString(which, myBase + 4, 0, 0.0f);
    const std::string name = which.buffer() ? which.buffer() : "";
    OP_Node *child = nullptr;
    if (name == CHOP_SUBNET_AUDIO_TOKEN) {
        child = getAudioChild();
        // The holder can still point to a child whose flag has since been turned off. Its id is
        // then reset, and the cook goes on as if there were no audio child.
        if (child && !child->getFlag('a')) {
            myAudio.myId = -1;
            child = nullptr;
        }
    } else if (!name.empty()) {
        child = findChild(name.c_str());
    }
    auto *chop = dynamic_cast<CHOP_Node *>(child);
    // Reached for an empty name, an unknown name, no audio child, or a child that is not a channel
    // operator. The old clip is dropped so that it does not pass for a result.
    if (!chop) {
        destroyClip();
        UTaddError("OP", OP_ERR_EMPTY_SUBNET, "subnet_chop");
        return severity();
    }
    // The child is not wired to an input of this node, so the dependence on it has to be
    // registered here.
    addExtraInput(chop, OP_DEP_DATA);
    if (const CL_Clip *clip = chop->getCookedClip(&ctx)) {
        *myClip = *clip;
    } else {
        destroyClip();
        UT_String path, text;
        chop->getFullPath(path);
        chop->stealGlobalErrors();
        chop->getErrorManager().getErrorMessages(text);
        // The message is the child's full path, a line break and the child's own errors, so the
        // user can see which operator inside failed.
        const std::string message = std::string(path.buffer() ? path.buffer() : "") +
                                    "\n" + (text.buffer() ? text.buffer() : "");
        UTaddError("OP", OP_ERR_SUBNET_OUTPUT, message.c_str());
    }
    // Taken over whether or not the child gave a clip, so a child that failed at one time still
    // passes on its time dependence.
    if (chop->flags().timeDependent)
        myFlags.timeDependent = 1;
    if (chop->flags().timeDependentData)
        myFlags.timeDependentData = 1;
    return severity();
}
