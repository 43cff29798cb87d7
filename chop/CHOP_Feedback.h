// The Feedback operator closes loops in channel networks: its input may
// depend on its own output, a cook re-entered from inside the loop returns
// at once with the output of the cook before, so every cook hands on what
// the loop made one cook earlier. It can also give the time step since
// its last cook as a channel "dt".
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetFeedbackTemplates();

enum CHOP_FeedbackOutput {
    CHOP_FEEDBACK_PREVIOUS = 0, CHOP_FEEDBACK_SHIFT = 1, CHOP_FEEDBACK_SAMPLE = 2
};
static_assert(CHOP_FEEDBACK_SAMPLE == 2, "feedback outputs keep their menu positions");

class CHOP_Feedback : public CHOP_Node {
public:
    CHOP_Feedback(OP_Network *parent, const char *name, OP_OperatorType *type);

    int allowsRecursion() const override { return 1; }
    int cookMyChop(OP_Context &ctx) override;
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;

    float getLastFrame() const { return myLastFrame; }
    float getSavedValue() const { return mySaved; }

private:
    int loadFeedback(std::istream &is, int binary);

    int myBase = -1;
    int myCooking = 0;
    float mySaved = 0;
    float myLastFrame = 0;
};
