// The channel collection of a node: answers tree questions through the
// node tree, resolves the node type's local variables through the node and
// turns channel changes into node change events.
#pragma once

#include "ch/CH_Collection.h"

class OP_Node;

// Holds its node by plain pointer and never deletes it, so whoever destroys the node must first
// clear or replace the pointer if the collection lives on.
class OP_NodeChannelCollection : public CH_Collection {
public:
    OP_NodeChannelCollection(OP_Node *owner,
                             const CH_LocalVariable *variables);
    ~OP_NodeChannelCollection() override;

    CH_Manager *getManager() const override;
    CH_Collection *findCollection(const char *path) const override;
    void getFullPath(UT_String &path) const override;
    const UT_String &getName() const override;
    CH_Collection *getParentNetworkCollection() const override;
    CH_Collection *getParent() const override;
    CH_Collection *findChildCollection(const char *name) const override;
    CH_Collection *getChildCollection(const char *name) const override;
    // Returns the number of entries this call added, not the length of the list.
    int getChildCollections(UT_PtrArray &out, int onlyScoped) const override;
    int getChildNames(UT_PtrArray &out, int onlyScoped) const override;
    float getVariableValue(int table, int id) override;
    void getVariableString(int table, int id, UT_String &out) override;
    // Takes the same table split as getVariableValue, but with an explicit evaluation context.
    float ownerVariableFor(int table, int id, const CH_EvalContext &ctx) override;
    void ownerVariableStringFor(int table, int id, UT_String &out,
                                const CH_EvalContext &ctx) override;
    void channelChanged(int event, CH_Channel *channel) override;

    // Swaps the pointer only: the variable table installed by the constructor stays, and no change
    // event is sent.
    void setOwner(OP_Node *owner) { myOwner = owner; }
    const CH_LocalVariable *getLocalVariables() const { return myVariables; }
    OP_Node *getOwner() const { return myOwner; }

private:
    OP_Node *myOwner;
    // Kept as given, without a copy, so the array must outlive the collection.
    const CH_LocalVariable *myVariables;
};
