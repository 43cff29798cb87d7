// The Trigger operator: crossings of a threshold in the input channels
// start envelopes (delay, attack, peak, decay, sustain, release) that the
// crossing back over a release threshold releases; a channel's output is
// the sum of its envelopes, at most the peak level. Without an input it
// makes one complete envelope. Whole clips, or slice by slice with each
// channel's envelopes and countdowns kept between cooks.
#pragma once

#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;

PRM_Template *CHOPgetTriggerTemplates();
const CH_LocalVariable *CHOPgetTriggerVariables();

// The envelope stages.
enum CHOP_TriggerStage { CHOP_TRIG_DELAY = 0, CHOP_TRIG_ATTACK, CHOP_TRIG_PEAK,
                         CHOP_TRIG_DECAY, CHOP_TRIG_SUSTAIN, CHOP_TRIG_RELEASE,
                         CHOP_TRIG_DONE };
static_assert(CHOP_TRIG_DONE == 6, "envelope stages keep their stored values");

// The shapes of the attack, decay and release segments.
enum CHOP_TriggerShape { CHOP_TRIG_LINEAR = 0, CHOP_TRIG_EASEIN, CHOP_TRIG_EASEOUT,
                         CHOP_TRIG_HALFCOS };
static_assert(CHOP_TRIG_HALFCOS == 3, "segment shapes keep their menu positions");

// The envelope settings of one node, set before each channel is processed
// (lengths in samples).
struct CHOP_TriggerSettings {
    int attackShape = CHOP_TRIG_HALFCOS, decayShape = CHOP_TRIG_HALFCOS,
        releaseShape = CHOP_TRIG_HALFCOS;
    int delay = 0, attack = 0, peakLength = 0, decay = 0, release = 0;
    float peak = 1, sustain = 0.5f;
    int complete = 1;
};

// One running envelope, its fields in their stored order.
struct CHOP_TriggerEnvelope {
    int released = 0;
    int counter = 0;
    float slope = 0, rate = 0, phase = 0, scale = 0, base = 0;
    float reserved = 0;
    float value = 0;
    int stage = CHOP_TRIG_DELAY;

    // A new envelope at the start of its first stage.
    static CHOP_TriggerEnvelope start(const CHOP_TriggerSettings &s);
    // Asks the envelope to release (Complete Envelope lets it finish its
    // decay first).
    void release(const CHOP_TriggerSettings &s);
    // The value of the next sample.
    float step(const CHOP_TriggerSettings &s);
    // The shape of the running segment (attack, decay or release).
    int shape(const CHOP_TriggerSettings &s) const;
    // The next step computes its curve afresh (its counter was moved on
    // without stepping).
    void restartCurve() { myCurveStep = NO_CURVE_STEP; }
    // The argument of the eased curve at step i: i rate + phase for the
    // half cosine, i rate - phase for the exponentials (one expression for
    // every caller, so that each gets the same bits).
    static double curveArg(long long i, float rate, float phase, bool exponential)
    {
        const double x = (double)i * rate;
        return exponential ? x - phase : x + phase;
    }
    // True when the next step's curve, at step i of the running segment,
    // is computed afresh (not the one before, nor one rotation on from it).
    bool curveStartsAt(int i) const
    {
        return stage != myCurveStage || (i != myCurveStep && i != myCurveStep + 1);
    }
    // The curve at step i worked out by the caller as the step would:
    // cos and sin of curveArg(i), or its exp and 0. Only where
    // curveStartsAt(i).
    void seedCurve(int i, double c, double s)
    {
        myCurveStep = i;
        myCurveStage = stage;
        myCurveC = c;
        myCurveS = s;
        myStepC = NAN;
    }

    // Not stored: while the envelope's next steps keep its stage (a run),
    // they are summed with the runs of the other envelopes on the same
    // curve instead of being stepped one by one (see CHOP_Trigger.cpp).
    int runGroup = -1;  // the sum it is in; -1 when stepped one by one
    int runStart = 0;   // the sample of the run's first step
    int runEnd = 0;     // the sample at which it is stepped on its own again
    int runCounter = 0; // its counter at the run's first step

private:
    void segment(const CHOP_TriggerSettings &s, int n, float from, float to);
    float at(const CHOP_TriggerSettings &s, int i);

    // Not stored: the eased curve at step myCurveStep of the running
    // segment, so that the next step follows by one multiplication (a
    // rotation for the half cosine) instead of an exp or cos per sample.
    // NO_CURVE_STEP when a new segment, stage or loaded envelope must start
    // afresh: no step i has i == it or i == it + 1.
    static constexpr int NO_CURVE_STEP = INT_MIN / 2;
    int myCurveStep = NO_CURVE_STEP;
    int myCurveStage = -1;
    double myCurveC = 0, myCurveS = 0;   // cos and sin, or exp in myCurveC
    double myStepC = 0, myStepS = 0;     // one step's rotation, or factor (a NaN: not yet)
};

class CHOP_TriggerState : public CHOP_State {
public:
    explicit CHOP_TriggerState(const char *name) : CHOP_State(name, -1) {}
    int load(std::istream &is, int binary, int version) override;
    bool restart() override
    {
        setIndex(-1);
        myEnvelopes.clear();
        myTriggered = myRetrigger = myMinLength = 0;
        return true;
    }
    std::vector<CHOP_TriggerEnvelope> myEnvelopes;
    int myTriggered = 0;
    int myRetrigger = 0;
    int myMinLength = 0;
};

class CHOP_Trigger : public CHOP_TimeSlice {
public:
    CHOP_Trigger(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "trig"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    int isSteady() override { return mySteady; }
    int getSteadyCookLimit() override { return 1; }
    int isAutoRecording() const override;
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;
    const CHOP_TriggerSettings &getSettings() const { return mySettings; }

private:
    struct Thresholds {
        float up = 0, down = 0;
        int retrigger = 0, minLength = 0;
    };
    // Reads the lengths (rounded samples) and the levels at t; 0 when a
    // length is beyond any clip's budget.
    int readLengths(float t);
    Thresholds readThresholds(float t);
    // Writes the envelopes' next count samples to out (as their sum added
    // to 0: a sum of -0 is written +0; at most ceiling). With an input, its
    // crossings start and release envelopes first at each sample; without,
    // the envelopes run out (stopping once all are done). With a tail,
    // every envelope is released after the count samples and runs out over
    // at most tail more, without input. Without keep, the envelopes are
    // left as they are at the end, for a caller that drops them. Returns
    // the samples done.
    int process(const float *in, int count, float *out, float ceiling, CHOP_TriggerState &state,
                const Thresholds &th, int decreasing, int tail = 0, bool keep = true);

    int myBase = -1;
    int myChannel = 0;
    int myChannelCount = 0;
    bool myPerChannel = false;
    int mySteady = 0;
    CHOP_TriggerSettings mySettings;
    std::vector<float> myBuffer;
    // The envelopes a cook steps one by one (by index), kept between cooks.
    std::vector<int> mySingles;
    // The ends of the envelopes' runs as a heap of sample << 32 | index,
    // kept between cooks.
    std::vector<long long> myRunEnds;
    // The whole-clip cook's gate and per-channel state, kept between cooks
    // so that a warm cook makes no heap call.
    std::vector<float> myGate;
    CHOP_TriggerState myCookState{""};
};
