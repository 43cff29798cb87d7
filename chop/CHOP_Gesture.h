// The Gesture operator: records its first input's channels while the
// second input's first channel is above 0, and loops the recording when it
// drops: repeated sample by sample, or fitted over a whole number of cycles
// of the process beat. The loop's seam is blended, and with Step Output
// every loop and recording continues from the last output. Always
// time-sliced; the gesture source is followed only while recording.
#pragma once

#include <vector>

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetGestureTemplates();

// One output channel: its recording, the blended copy and the playback
// offset. Saved form after the name: last output, offset (floats), blend
// length and blend key (ints), then the recording and the blended copy,
// each a count and that many floats.
class CHOP_GestureState : public CHOP_State {
public:
    explicit CHOP_GestureState(const char *name) : CHOP_State(name, -1) {}
    int load(std::istream &is, int binary, int version) override;
    // The value at position (restart: continue from the last output).
    float sample(float position, int blend, bool restart);

    // The recordings keep their storage.
    bool restart() override
    {
        setIndex(-1);
        myLast = myOffset = 0;
        myBlend = 0;
        myBlendKey = -1;
        myRecording.clear();
        myBlended.clear();
        return true;
    }

    float myLast = 0;
    float myOffset = 0;
    int myBlend = 0;
    int myBlendKey = -1;
    std::vector<float> myRecording;
    std::vector<float> myBlended;
};

class CHOP_Gesture : public CHOP_TimeSlice {
public:
    CHOP_Gesture(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &) override { return severity(); }
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "gest"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    int loadSliceData(std::istream &is, int binary, int version) override;
    int allowsTimeSlice() const override { return 0; }
    int isTimeSliced() override { return 1; }
    int usesRateMatch() const override { return 0; }
    int isAutoRecording() const override { return 1; }
    int lockInputs(OP_Context &ctx) override;
    void unlockInputs() override;
    int acceptsPropagation(const OP_Node *changedInput) const override;
    // The gesture source is cooked only while recording: its channels are
    // followed while the trigger is on (or while the output has none yet),
    // and a playing loop wants every frame without asking the source.
    void rebuildStates(float time) override;
    int inputsChanged(OP_Context &) override { return 1; }

    int isRecording() const { return myRecording; }
    float getCycles() const { return myCycles; }
    int getCount() const { return myCount; }

private:
    int myBase = -1;
    int myRecording = 0;
    int myCount = 0;
    float myLength = 0;
    float myPhase = 0;
    float myCycles = 1;
    int myCounter = 0;
    int myLastIndex = -1;
    float myStart = 0, myEnd = 0;
    int myLocked = 0;
};
