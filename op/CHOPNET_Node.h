// The channel-operator network: a container of channel operators below the
// project's "ch" manager. It has no display or render child; instead it
// holds the one child that carries the flag "a".
#pragma once

#include "op/OP_Network.h"

// The bookkeeping of a network that holds at most one child with a flag
// letter: the child's id (-1 for none), updated when a child's flags
// change (the previous holder loses the flag).
struct OP_FlagHolder {
    explicit OP_FlagHolder(char letter) : myLetter(letter) {}
    // The holder when it is still a child of net, else null.
    OP_Node *get(const OP_Network *net) const;
    void childChanged(const OP_Network *net, OP_Node *child);
    void childRemoved(const OP_Network *net, OP_Node *child);

    char myLetter;
    int myId = -1;
};

class CHOPNET_Node : public OP_Network {
public:
    CHOPNET_Node(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOPNET_Node() override;

    static OP_OperatorType *getType();
    // The channel operators' own table ("Chop"), which the channel family
    // fills at start-up (a read before that is reported).
    static OP_OperatorTable *getChildTable();

    const char *getChildLabel() const override { return "CHOP"; }
    int getDataKind() const override { return OP_DATA_OBJECT; }
    static const char *getSaveExtension(int binary)
    {
        return binary ? "bchnet" : "chnet";
    }
    // The network's stored data entry carries its save extension.
    const char *getDataEntryName(int binary) const override
    {
        return getSaveExtension(binary);
    }
    int cookMe(OP_Context &ctx) override;

    OP_Node *getDisplayChild() override { return nullptr; }
    OP_Node *getRenderChild() override { return nullptr; }
    void childRemoved(OP_Node *child) override;
    void updateDisplayRenderChild(OP_Node *child) override;
    // The child that holds the flag "a", or null.
    OP_Node *getHeldChild() const;

private:
    OP_FlagHolder myHeld{'a'};
};
