// The Copy operator: stamps copies of its second input's channels wherever
// its first input's channels rise above a threshold, or convolves the
// first input's channels with the second's. With Cook Each Copy the copy
// input is cooked again for every copy after up to ten named values are
// published, so each copy may differ. Slices carry the tails of copies
// into the next slice.
#pragma once

#include <memory>
#include <vector>

#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

class CL_Convolver;
struct CH_LocalVariable;

PRM_Template *CHOPgetCopyTemplates();
const CH_LocalVariable *CHOPgetCopyVariables();

// Items of the Copy Method and Output Method menus.
enum CHOP_CopyMethod { CHOP_COPY_TRIGGER = 0, CHOP_COPY_CONVOLVE = 1 };
enum CHOP_CopyOutput { CHOP_COPY_MATCH = 0, CHOP_COPY_ACCUM = 1 };
static_assert(CHOP_COPY_CONVOLVE == 1 && CHOP_COPY_ACCUM == 1,
              "copy menus keep their positions");

// One output channel's stream across slices: the copy filter with the
// tails still to come, and one armed flag per template channel feeding it.
// Saved form after the name: the flag count, the flags from the last down
// to the first, then the filter's saved form.
class CHOP_CopyState : public CHOP_State {
public:
    CHOP_CopyState(const char *name, int size, int flags);
    ~CHOP_CopyState() override;
    int load(std::istream &is, int binary, int version) override;

    std::unique_ptr<CL_Convolver> myFilter;
    std::vector<int> myArmed;
    // The copy channel's samples the filter stamps.
    std::vector<float> myKernel;
};

class CHOP_Copy : public CHOP_TimeSlice {
public:
    // The most times one cook cooks the copy input again. Triggers come from
    // the template's samples: a template rising at most of a million
    // samples would cook a network a million times in one cook, holding the
    // frame; past this count the cook stops with an error.
    static constexpr int MAX_RECOOKS = 1 << 16;

    CHOP_Copy(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Copy() override;
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "copy"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    int getSliceReferenceInput() override;
    int getSteadyCookLimit() override { return 2; }
    int isSteady() override { return mySteady; }
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    // Publishes the named values and cooks the copy input again; the copy
    // clip, or null after an error (88 when its length changed).
    const CL_Clip *recook(OP_Context &ctx);
    // Sets the named values of the pairs (V the last value); the number of
    // names that changed or belong to another node (warning 89).
    int publish();
    static void onTrigger(void *data, int offset, CL_Convolver *filter);
    // Asks the frame's budget for the work of shifting the m samples of
    // myBuffer through f; 0, with the budget's error, when refused.
    int chargeShift(const CL_Convolver &f, int m);

    int myBase = -1;
    int myC = 0, myNC = 0, myI = 0, myCN = 0;
    float myV = 0;
    float myTime = 0;
    int mySteady = 0;
    int myCopyLength = 0;
    int myRecooks = 0;
    // The slice trigger callback's copy channel and state.
    int myCopyChannel = 0;
    CHOP_CopyState *myTriggerState = nullptr;
    float myThreshold = 0;
    std::vector<float> myBuffer;
};
