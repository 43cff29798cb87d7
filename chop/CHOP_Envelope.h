// The Envelope operator: per channel, a follower that jumps to each new
// peak and decays towards the signal (on both sides of the peak for whole
// clips), or the extreme of each window of samples joined across the
// windows. The signal may first be taken as its magnitude or power, or
// followed for its maxima or its minima; the envelope may come out at a
// lower rate and, for power, scaled to the signal's mean power.
// Time-sliced, the follower runs on across slices.
#pragma once

#include <vector>

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;
class UT_Interrupt;

PRM_Template *CHOPgetEnvelopeTemplates();
const CH_LocalVariable *CHOPgetEnvelopeVariables();

// Items of Envelope Bounds. The saved tokens of the last two carry each
// other's labels ("min" tracks maxima, "max" minima), as saved projects
// expect.
enum CHOP_EnvelopeBounds {
    CHOP_ENV_MAGNITUDE = 0, CHOP_ENV_POWER = 1, CHOP_ENV_MAXIMA = 2, CHOP_ENV_MINIMA = 3
};
static_assert(CHOP_ENV_MINIMA == 3, "envelope bounds keep their menu positions");

// The follower of one channel between slices.
class CHOP_EnvelopeState : public CHOP_State {
public:
    explicit CHOP_EnvelopeState(const char *name) : CHOP_State(name, -1) {}
    // After the name: k, e, p, b.
    int load(std::istream &is, int binary, int version) override;
    bool restart() override
    {
        setIndex(-1);
        k = 1;
        e = p = b = 0;
        return true;
    }

    float k = 1; // decay factor
    float e = 0; // envelope value
    float p = 0; // output position
    float b = 0; // current bin value
};

// The decay follower over n input samples into L output samples (width w
// in output samples); state, when given, carries it between calls. The
// mean of the transformed samples comes back in mean; the last transformed
// sample and bin value in lastY and lastB. The interrupt, when given, is
// polled every 65536 samples; an interrupt ends the follower with what it
// wrote (no backward pass) and the call answers false.
bool CHOPenvelopeDecay(const float *x, int n, float *out, int L, float w, int bounds,
                       CHOP_EnvelopeState *state, bool bothSides, float &mean,
                       float &lastY, float &lastB, UT_Interrupt *boss = nullptr);
// The window envelope (interp 0 none, 1 linear, 2 cubic).
void CHOPenvelopeWindow(const float *x, int n, float *out, int L, float w, int bounds,
                        int interp, float &mean);

class CHOP_Envelope : public CHOP_TimeSlice {
public:
    CHOP_Envelope(OP_Network *parent, const char *name, OP_OperatorType *type);

    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "envlp"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    float getSliceRate() override;
    int isSteady() override { return mySteady; }
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    float width(float t);
    // False when the interrupt (when given) stopped it.
    bool normalise(float *out, int L, float mean, UT_Interrupt *boss);

    int myBase = -1;
    int myC = 0;
    int myNC = 0;
    int mySteady = 0;
    // A slice's input samples, kept between cooks.
    std::vector<float> mySliceInput;
};
