// The Lag operator: channels follow their input sluggishly. Each output
// sample moves from the previous output toward the input by a fraction
// from a lag time (separate times rising and falling), with an overshoot
// that carries the motion on with its own velocity and optional limits on
// slope and acceleration; or the scoped channels' magnitude is lagged as
// one vector. Whole clips, or slice by slice with each channel's value and
// velocity kept between cooks.
#pragma once

#include <vector>

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

class UT_Interrupt;
struct CH_LocalVariable;

PRM_Template *CHOPgetLagTemplates();
const CH_LocalVariable *CHOPgetLagVariables();

class CHOP_LagState : public CHOP_State {
public:
    CHOP_LagState(const char *name, float value) : CHOP_State(name, -1), myValue(value) {}
    int load(std::istream &is, int binary, int version) override;
    void reset(float value) override
    {
        myValue = value;
        myVelocity = 0;
    }
    float myValue;
    float myVelocity = 0;
};

class CHOP_Lag : public CHOP_TimeSlice {
public:
    CHOP_Lag(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "lag"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    bool restartState(CHOP_State &state, CL_Track *track, float time) override;
    int isSteady() override { return mySteady; }
    int isAutoRecording() const override { return 0; }
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;

private:
    struct Coefficients {
        float lagUp = 1, lagDown = 1, overUp = 1, overDown = 1;
        float slopeUp = 0, slopeDown = 0, accelUp = 0, accelDown = 0;
    };
    // Evaluates the coefficients: all of them when first (learning which
    // read a per-sample variable), else only those. False when an
    // evaluation left the node at a fatal error: the run stops there.
    bool computeCoefficients(float t, bool first);
    // Runs samples first .. last of the channels; values and velocities
    // per channel (by output index) are read and written back. The sample
    // loops poll interrupt on their first sample and every 65536th; a stop
    // ends the run with what was written.
    void run(const CL_Clip &in, int first, int last, float t,
             std::vector<float> &values, std::vector<float> &velocities,
             UT_Interrupt *interrupt);

    int myBase = -1;
    int myChannel = 0;
    int myChannelCount = 0;
    int myIndex = 0;
    bool myPerSample = false;
    bool myPerChannel = false;
    unsigned myMask = 0;
    int mySteady = 0;
    Coefficients myCo;
    // Scratch of a cook, kept for the next so that slices allocate little.
    std::vector<const CL_Track *> myInputs;
    std::vector<float> myValues, myVelocities, myDelta;
    std::vector<int> myScopedScratch;
    std::vector<CHOP_LagState *> myStateScratch;
    bool myChannelFlag = false;
};
