// The Math operator: each input's channels pass a unary pre-operation and
// may be folded into one channel; the inputs are combined channel by
// channel (matched by number or name, brought onto one interval by the
// Align rule when they differ); then a unary post-operation and a
// pre-add, multiply, post-add and range map whose parameters may read the
// per-sample variables $I and $V and the per-channel $C.
#pragma once

#include <memory>
#include <vector>

#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_ClipMerge.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;
class UT_Interrupt;

PRM_Template *CHOPgetMathTemplates();
const CH_LocalVariable *CHOPgetMathVariables();

// The unary and combine operations by menu item.
float CHOPmathUnary(int op, float x);
enum CHOP_MathCombine { CHOP_COMBINE_OFF = 0, CHOP_COMBINE_ADD, CHOP_COMBINE_SUB,
                        CHOP_COMBINE_MUL, CHOP_COMBINE_DIV, CHOP_COMBINE_AVG,
                        CHOP_COMBINE_MIN, CHOP_COMBINE_MAX, CHOP_COMBINE_LEN };
static_assert(CHOP_COMBINE_LEN == 8, "combine items keep their menu positions");
// Folds n channels of length samples into out.
void CHOPmathCombine(int op, const float *const *in, int n, float *out,
                     int length);

class CHOP_Math : public CHOP_Node {
public:
    CHOP_Math(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    void prepare(const CL_Clip &in, CL_Clip &out, int preop, int chanop);
    bool multAdd(CL_Track &track, float t);
    // CHOPmathCombine as a sample loop of the cook: polled on its first
    // sample and every 65536th after it, stopping at an interrupt.
    void combinePolled(int op, const float *const *rows, int n, float *out,
                       int length);
    // Steps 3 to 7 of the cook, inside the interrupt's operation.
    void cookOperation(OP_Context &ctx, int chanop, int chopop, int preop,
                       int postop, int match, int align);
    // A sample loop's poll: asks the interrupt on the loop's first sample
    // and every 65536th after it; true once the cook was interrupted.
    bool stopAt(int done);
    // The poll after a track or a channel index.
    bool interrupted();
    float evalTracked(int offset, int component, float t, bool &perSample);

    int myBase = -1;
    // Kept between cooks so that a warm cook allocates nothing.
    std::vector<CL_Clip *> myInputs;
    std::vector<std::unique_ptr<CL_Clip>> myScratch;
    std::vector<const CL_Clip *> myClips;
    std::vector<char> myScopedBytes;
    std::vector<const CL_Track *> myFirsts;
    std::vector<const CL_Track *> myGathered;
    std::vector<const CL_Track *> myUse;
    std::vector<const float *> myRows;
    // The rows of one span of combinePolled, kept between cooks.
    std::vector<const float *> mySpanRows;
    CL_ClipMerge myFitter;
    // The channel's inputs fitted to the common range, kept between cooks.
    CL_Clip myFitted{1};
    int mySample = 0;
    float myValue = 0;
    int myChannel = 0;
    int myChannelCount = 1;
    bool myPerSample = false;
    bool myPerChannel = false;
    UT_Interrupt *myInterrupt = nullptr;
    bool myInterrupted = false;
};
