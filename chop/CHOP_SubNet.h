// The Sub-Network operator: a channel operator holding a network of channel
// operators. Its inputs reach the children through the network's input
// connectors; its output is a copy of one child's clip, the child named by
// SubNet CHOP or the child carrying the audio flag (at most one does).
#pragma once

#include "chop/CHOP_Node.h"
#include "op/CHOPNET_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetSubNetTemplates();

// The SubNet CHOP token that follows the audio child.
extern const char *const CHOP_SUBNET_AUDIO_TOKEN;

class CHOP_SubNet : public CHOP_Node {
public:
    CHOP_SubNet(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    void checkTimeDependencies(int fromParms, int fromInputs,
                               int fromExtraInputs) override;

    // The audio flag is tracked in place of the display and render
    // children.
    OP_Node *getDisplayChild() override { return nullptr; }
    OP_Node *getRenderChild() override { return nullptr; }
    void updateDisplayRenderChild(OP_Node *child) override;
    void childRemoved(OP_Node *child) override;
    // The child carrying the audio flag, or null.
    OP_Node *getAudioChild() const;
    int getParmBase() const { return myBase; }

private:
    void audioChildMoved();

    int myBase = -1;
    OP_FlagHolder myAudio{'a'};
};
