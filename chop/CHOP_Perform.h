// The Perform operator: measures how fast playback runs. On every change
// of the play state it takes the time since its previous step and keeps
// the inverse as frames per second; each cook outputs that figure as a
// one-sample channel.
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetPerformTemplates();

class CHOP_Perform : public CHOP_Node {
public:
    CHOP_Perform(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Perform() override;
    int cookMyChop(OP_Context &ctx) override;
    // The play state's callback (data: the node).
    static void frameCallback(void *data);
    float getMeasured() const { return myMeasured; }

private:
    int myBase = -1;
    float myMeasured = 0;
    // The time of this node's previous step (the steady clock's origin
    // before the first): each node measures its own interval, so that
    // several nodes each read the frame rate. With one time shared by all,
    // the second node's step would measure the few microseconds since the
    // first node's and read an absurd rate.
    long long myPreviousSeconds = 0;
    long long myPreviousMicros = 0;
};
