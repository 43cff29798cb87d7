/*
 * Passes on the clip of one chosen input by sharing it rather than building a new one. The index
 * comes from the parameter or, with the toggle on, from the first channel of input 0, in which
 * case the choice starts at input 1. The inputs used are locked while they are read and shared,
 * and unlocked before the time dependence is taken from them.
 */
#include "chop/CHOP_Switch.h"

#include <cmath>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

PRM_Template *CHOPgetSwitchTemplates()
{
    static PRM_Name firstName("indexfirst", "First Input is Index");
    static PRM_Name indexName("index", "Index");
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Switch", 2}},
        {PRM_Template(PRM_WORD_TOGGLE, 1, &firstName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_INT, 1, &indexName, PRMzeroDefaults)});
    return t;
}

CHOP_Switch::CHOP_Switch(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("indexfirst") : -1;
}

// The inputs' part is passed as 0, so an animated input that is not selected does not make the
// switch time dependent; cookMyChop follows just the inputs it used.
void CHOP_Switch::checkTimeDependencies(int fromParms, int, int fromExtraInputs)
{
    CHOP_Node::checkTimeDependencies(fromParms, 0, fromExtraInputs);
}

int CHOP_Switch::cookMyChop(OP_Context &ctx)
{
    const int n = nInputs();
    const bool firstIsIndex = evalInt(myBase, 0, 0.0f) != 0;
    bool firstLocked = false;
    bool indexAnimated = false;
    int index;
    if (firstIsIndex) {
        if (!lockInput(0, ctx))
            return severity();
        firstLocked = true;
        const CL_Clip *in = getInputClip(0, ctx);
        const CL_Track *track = in ? in->getTrack(0) : nullptr;
        index = 0;
        if (track) {
            const double v = track->evaluateSingle(
                (float)((double)ctx.time * in->getRate() - in->getStart()));
            // Clamped before the conversion: a huge value selects the last.
            const double chosen = std::floor(v + 0.5) + 1.0;
            index = std::isnan(chosen) ? 1 : chosen > n ? n : (int)std::max(chosen, 1.0);
            indexAnimated = track->isAnimated() != 0;
        }
        if (index < 1)
            index = 1;
    } else {
        index = evalInt(myBase + 1, 0, ctx.time);
        if (index < 0)
            index = 0;
    }
    // Brings the index back to the last input: with 3 inputs, 3 becomes 2. With no inputs it
    // becomes -1, which the next step treats as nothing to output.
    if (index >= n)
        index = n - 1;
    bool chosenLocked = false;
    if (index < 0) {
        // Taken back first, so that the clip destroyed is this node's own and not one shared from
        // an input.
        takeBackOwnClip();
        destroyClip();
    } else if ((index == 0 && firstLocked) || lockInput(index, ctx)) {
        // Input 0 may already be locked as the index input; it is then not locked a second time,
        // and is unlocked only once below.
        chosenLocked = !(index == 0 && firstLocked);
        shareInputClip(getInput(index), &ctx);
    }
    if (chosenLocked)
        unlockInput(index);
    if (firstLocked)
        unlockInput(0);

    auto follow = [this](OP_Node *in) {
        if (!in)
            return;
        if (in->flags().timeDependent)
            myFlags.timeDependent = 1;
        if (in->flags().timeDependentData)
            myFlags.timeDependentData = 1;
    };
    if (firstIsIndex) {
        // An animated index can select another input at another time, even when the inputs
        // themselves do not change.
        if (indexAnimated)
            myFlags.timeDependent = 1;
        follow(getInput(0));
    }
    if (index >= 0)
        follow(getInput(index));
    return severity();
}
