// The beat display panel operator: shows seven values of the process-wide
// MIDI beat state (tap and listen switches, the beat counters, ramp, phase
// and tempo) instead of values of its own clip, and changes the state when
// its gadget sets one.
#pragma once

#include "panels/chop/CHOP_Panel.h"

PRM_Template *CHOPgetBeatTemplates();

// The values the node shows, by gadget index.
enum CHOP_BeatValue {
    CHOP_BEAT_TAP = 0,
    CHOP_BEAT_LISTEN = 1,
    CHOP_BEAT_QUARTERBEATS = 2,
    CHOP_BEAT_RAMP = 3,
    CHOP_BEAT_BEATS = 4,
    CHOP_BEAT_PHASE = 5,
    CHOP_BEAT_BPM = 6,
    CHOP_BEAT_VALUE_COUNT = 7
};
static_assert(CHOP_BEAT_BPM == 6, "beat values keep their gadget indexes");

class CHOP_Beat : public CHOP_Panel {
public:
    static OP_Node *myConstructor(OP_Network *parent, const char *name,
                                  OP_OperatorType *type);
    CHOP_Beat(OP_Network *parent, const char *name, OP_OperatorType *type);

    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    int isTimeSliced() override { return 1; }
    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override;
    int setChannelValue(int index, float value, int mode) override;
    float getChannelValue(int index) override;
    int getParmClass(int parmIndex) override;
    int formatChannelValue(UT_String &out, float value, int index) override;
    int getItemLabel(int index, UT_String &out) override;
    OP_Node *getReferenceInput(int) override { return nullptr; }
    int followsTime() override { return 1; }
    int findChannelIndex(const char *name) override;
    const char *getChannelName(int index) override;
    int isAutoRecording() const override { return 0; }
    const char *getStateEntryName() const override { return "beat"; }
    int getChannelOfGadget(int) override { return -1; }
    int hasSeveralGadgets() override { return 2; }

private:
    int keepOneSample();

    int myBase = -1;
};
