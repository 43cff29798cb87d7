/*
 * Answers questions about a node's place in the tree by asking the owning node and handing back
 * the channel collections of the nodes it finds. Variable tables 2 and 3 are evaluated by the
 * owner, while other tables go to the base class. Channel events take the opposite road: the base
 * class handles them first, then the owner is told. The shared state is the owner pointer, which
 * may be null, so each path that uses it has an answer for that case.
 */
#include "op/OP_NodeChannelCollection.h"

#include "ch/CH_Channel.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"

OP_NodeChannelCollection::OP_NodeChannelCollection(
    OP_Node *owner, const CH_LocalVariable *variables)
    : CH_Collection(OPgetRootManager()), myOwner(owner),
      myVariables(variables)
{
    setVariableTable(2, variables);
}

OP_NodeChannelCollection::~OP_NodeChannelCollection() = default;

CH_Manager *OP_NodeChannelCollection::getManager() const
{
    // Asked afresh on each call, so a root manager that differs from the one passed at
    // construction is picked up; the base class's manager serves only while there is none.
    CH_Manager *m = OPgetRootManager();
    return m ? m : CH_Collection::getManager();
}

CH_Collection *OP_NodeChannelCollection::findCollection(const char *path) const
{
    if (!myOwner || !path)
        return nullptr;
    OP_Node *n = myOwner->findNode(path, 0);
    return n ? n->getChannels() : nullptr;
}

void OP_NodeChannelCollection::getFullPath(UT_String &path) const
{
    if (myOwner)
        myOwner->getFullPath(path);
    else
        path.assign("");
}

const UT_String &OP_NodeChannelCollection::getName() const
{
    // Static because the method returns a reference, which must stay valid after the call.
    static const UT_String noName("no_name", 1);
    return myOwner ? myOwner->getName() : noName;
}

CH_Collection *OP_NodeChannelCollection::getParentNetworkCollection() const
{
    // A node without a parent ends the upward walk with null, as does a missing owner.
    if (!myOwner || !myOwner->getParent())
        return nullptr;
    return myOwner->getParent()->getChannels();
}

CH_Collection *OP_NodeChannelCollection::getParent() const
{
    return getParentNetworkCollection();
}

CH_Collection *
OP_NodeChannelCollection::findChildCollection(const char *name) const
{
    if (!myOwner)
        return nullptr;
    OP_Node *c = myOwner->findChild(name);
    return c ? c->getChannels() : nullptr;
}

CH_Collection *
OP_NodeChannelCollection::getChildCollection(const char *name) const
{
    return findChildCollection(name);
}

int OP_NodeChannelCollection::getChildCollections(UT_PtrArray &out,
                                                  int onlyScoped) const
{
    if (!myOwner)
        return 0;
    int n = 0;
    // Walks from the last child to the first and appends without clearing the list. With children
    // A, B, C and only B unscoped, a scoped request appends C, then A, and returns 2, whatever the
    // list held before.
    for (int i = myOwner->nChildren() - 1; i >= 0; i--) {
        OP_Node *c = myOwner->getChild(i);
        CH_Collection *col = c ? c->getChannels() : nullptr;
        if (!col || (onlyScoped && !col->isScoped()))
            continue;
        out.append(col);
        n++;
    }
    return n;
}

int OP_NodeChannelCollection::getChildNames(UT_PtrArray &out,
                                            int onlyScoped) const
{
    if (!myOwner)
        return 0;
    int n = 0;
    for (int i = myOwner->nChildren() - 1; i >= 0; i--) {
        OP_Node *c = myOwner->getChild(i);
        CH_Collection *col = c ? c->getChannels() : nullptr;
        if (!col || (onlyScoped && !col->isScoped()))
            continue;
        // The list receives pointers into the children's own name buffers, not copies: callers
        // must not free them, nor keep them past a rename or deletion of the child.
        out.append((void *)c->getName().buffer());
        n++;
    }
    return n;
}

float OP_NodeChannelCollection::getVariableValue(int table, int id)
{
    if (table == 2 || table == 3)
        return myOwner ? myOwner->evalVariableValue(id) : 0.0f;
    return CH_Collection::getVariableValue(table, id);
}

void OP_NodeChannelCollection::getVariableString(int table, int id,
                                                 UT_String &out)
{
    if (table == 2 || table == 3) {
        // Without an owner the string is left as the caller passed it, whereas the numeric form
        // returns 0.
        if (myOwner)
            myOwner->evalVariableValue(id, out);
        return;
    }
    CH_Collection::getVariableString(table, id, out);
}

float OP_NodeChannelCollection::ownerVariableFor(int table, int id,
                                                const CH_EvalContext &ctx)
{
    // Unlike getVariableValue, this passes the caller's context on, so the owner evaluates for
    // that request.
    if (table == 2 || table == 3)
        return myOwner ? myOwner->evalVariableValue(id, ctx) : 0.0f;
    return CH_Collection::ownerVariableFor(table, id, ctx);
}

void OP_NodeChannelCollection::ownerVariableStringFor(int table, int id,
                                                      UT_String &out,
                                                      const CH_EvalContext &ctx)
{
    if (table == 2 || table == 3) {
        if (myOwner)
            myOwner->evalVariableValue(id, out, ctx);
        return;
    }
    CH_Collection::ownerVariableStringFor(table, id, out, ctx);
}

void OP_NodeChannelCollection::channelChanged(int event, CH_Channel *channel)
{
    CH_Collection::channelChanged(event, channel);
    if (!myOwner)
        return;
    // The flag marks the channel while the owner's handlers run; every event below leaves through
    // the end of the switch, so that it is cleared again.
    if (channel)
        channel->setFlag(CH_CHANNEL_DISPATCH, 1);
    switch (event) {
    case 1:
    case 2:
        myOwner->channelChanged(channel);
        myOwner->opChanged(OP_PARM_CHANNELS, 0);
        break;
    case 3:
        myOwner->channelChanged(channel);
        // Read after the owner's channelChanged, so a flag set there counts. An unbound channel
        // travels as the event's integer argument; otherwise, or with a null channel, the argument
        // is -1.
        if (channel && (channel->getFlags() & CH_CHANNEL_UNBOUND))
            myOwner->opChanged(OP_CHANNEL_UNBOUND, (intptr_t)channel);
        else
            myOwner->opChanged(OP_PARM_CHANGED, -1);
        break;
    case 4:
        myOwner->channelChanged(channel);
        myOwner->opChanged(OP_UI_MOVED, 0);
        break;
    case 5:
        // The one handled event that skips the owner's channelChanged.
        myOwner->opChanged(OP_GROUPLIST_CHANGED, -1);
        break;
    default:
        break;
    }
    if (channel)
        channel->setFlag(CH_CHANNEL_DISPATCH, 0);
}
