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
    return OPgetOperatorTable("Chop", "chop");
}

CHOPNET_Node::CHOPNET_Node(OP_Network *parent, const char *name,
                           OP_OperatorType *type)
    : OP_Network(parent, name, type, getChildTable())
{
}

CHOPNET_Node::~CHOPNET_Node() { destroyAllChildren(); }

int CHOPNET_Node::cookMe(OP_Context &)
{
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

OP_Node *CHOPNET_Node::getHeldChild() const
{
    OP_Node *n = lookupNode(myHeldId);
    return n && n->getParent() == this ? n : nullptr;
}

void CHOPNET_Node::childRemoved(OP_Node *child)
{
    if (child && child == getHeldChild())
        myHeldId = -1;
    OP_Network::childRemoved(child);
}

void CHOPNET_Node::updateDisplayRenderChild(OP_Node *child)
{
    if (!child || child->getParent() != this)
        return;
    OP_Node *held = getHeldChild();
    if (child->getFlag('a')) {
        if (child == held)
            return;
        myHeldId = child->getUniqueId();
        if (held)
            held->setFlag('a', 0);
    } else if (child == held) {
        myHeldId = -1;
    }
}
