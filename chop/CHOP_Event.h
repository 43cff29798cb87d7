// The Event operator: the first channel of its input is a bank of gates,
// one per sample index; each off-to-on change starts an event that runs an
// attack, decay, sustain and release envelope in cook time. The output has
// one sample per live event: its gate index, envelope value, stage,
// current gate and age.
#pragma once

#include <cstdint>
#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetEventTemplates();

// Stages of an event's envelope.
enum CHOP_EventStage { CHOP_EVENT_ATTACK = 0, CHOP_EVENT_DECAY = 1, CHOP_EVENT_SUSTAIN = 2,
                       CHOP_EVENT_RELEASE = 3, CHOP_EVENT_DONE = 4 };
static_assert(CHOP_EVENT_DONE == 4, "event stages keep their output values");

// The envelope an event copies from the parameters when it starts.
struct CHOP_EventEnvelope {
    float attackTime = 0, attackLevel = 0, decayTime = 0, sustainTime = 0;
    float sustainMin = 0, sustainMax = 0, releaseTime = 0, releaseLevel = 0;
};

// One running event.
struct CHOP_EventRecord {
    float value = 0;
    float state = 0;  // stage plus the fraction of it done
    float input = 0;  // the current gate of its index
    float time = 0;   // seconds since it started
    int index = 0;
    int stage = CHOP_EVENT_ATTACK;
    float lastTime = 0;
    float stageTime = 0;
    CHOP_EventEnvelope env;
    // Moves the event to cook time t with gate g; 1 while it is active
    // (stages attack to release), 0 once done.
    int step(int gate, float t);
};

class CHOP_Event : public CHOP_Node {
public:
    CHOP_Event(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int usesRateMatch() const override { return 0; }
    const std::vector<CHOP_EventRecord> &getEvents() const { return myEvents; }

private:
    int myBase = -1;
    // Per input sample index: -1 unknown, 0 off, 1 on.
    std::vector<int8_t> myGates;
    std::vector<CHOP_EventRecord> myEvents; // oldest first
};
