/*
 * Defines a network operator whose cook only reports errors, and keeps at most one child holding a
 * flag letter. The network passes flag changes and removals of its children to a holder record,
 * which stores a node id instead of a pointer. Each lookup resolves that id afresh and checks the
 * parent.
 */
#include "op/CHOPNET_Node.h"

#include "op/OP_OperatorType.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

OP_Node *makeChopnet(OP_Network *net, const char *name, OP_OperatorType *type)
{
    return new CHOPNET_Node(net, name, type);
}

PRM_Template *chopnetTemplates()
{
    static PRM_Template t[] = {PRM_Template()};
    return t;
}

} // namespace

OP_OperatorType *CHOPNET_Node::getType()
{
    static OP_OperatorType *type =
        new OP_OperatorType("ch", "CHOP Network", makeChopnet,
                            chopnetTemplates(), 0, 0, nullptr, 2);
    return type;
}

OP_OperatorTable *CHOPNET_Node::getChildTable()
{
    return OPgetInstalledTable("Chop", "chop", "CHOPNET_Node::getChildTable");
}

CHOPNET_Node::CHOPNET_Node(OP_Network *parent, const char *name,
                           OP_OperatorType *type)
    : OP_Network(parent, name, type, getChildTable())
{
}

// Going away hands no flags on: the children go as in any teardown.
CHOPNET_Node::~CHOPNET_Node() { destroyForTeardown(); }

int CHOPNET_Node::cookMe(OP_Context &)
{
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

OP_Node *OP_FlagHolder::get(const OP_Network *net) const
{
    // A child moved to another network no longer counts as the holder, even while myId still names
    // it.
    OP_Node *n = OP_Node::lookupNode(myId);
    return n && n->getParent() == net ? n : nullptr;
}

void OP_FlagHolder::childRemoved(const OP_Network *net, OP_Node *child)
{
    if (child && child == get(net))
        myId = -1;
}

void OP_FlagHolder::childChanged(const OP_Network *net, OP_Node *child)
{
    if (!child || child->getParent() != net)
        return;
    OP_Node *held = get(net);
    if (child->getFlag(myLetter)) {
        if (child == held)
            return;
        // The new id is stored before the old holder's flag is cleared. If that clearing leads
        // back into this method, the old child is no longer the holder, so the nested call changes
        // nothing.
        myId = child->getUniqueId();
        if (held)
            held->setFlag(myLetter, 0);
    } else if (child == held) {
        myId = -1;
    }
}

OP_Node *CHOPNET_Node::getHeldChild() const { return myHeld.get(this); }

void CHOPNET_Node::childRemoved(OP_Node *child)
{
    myHeld.childRemoved(this, child);
    OP_Network::childRemoved(child);
}

void CHOPNET_Node::updateDisplayRenderChild(OP_Node *child)
{
    forgetSweep();
    myHeld.childChanged(this, child);
}
