/*
 * Copies the input clip whole, then overwrites the extend rules and the default value of the
 * scoped tracks in that copy; the three parameters are read by their offset from myBase, in table
 * order.
 */
#include "chop/CHOP_Extend.h"

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

PRM_Template *CHOPgetExtendTemplates()
{
    static PRM_Name leftName("left", "Left Behavior");
    static PRM_Name rightName("right", "Right Behavior");
    static PRM_Name &defName = CHOPdefValName();
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Extend", 3}},
        {PRM_Template(PRM_WORD_MENU, 1, &leftName, PRMzeroDefaults, &CHOPextendOrKeepMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &rightName, PRMzeroDefaults, &CHOPextendOrKeepMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &defName, PRMzeroDefaults, nullptr, &PRMrange20)});
    return t;
}

CHOP_Extend::CHOP_Extend(OP_Network *parent, const char *name,
                         OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("left") : -1;
}

int CHOP_Extend::cookMyChop(OP_Context &ctx)
{
    if (!copyInputClip(*myClip, 0, ctx)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    const int left = CHOPextendMenuToType(evalInt(myBase, 0, 0.0f));
    const int right = CHOPextendMenuToType(evalInt(myBase + 1, 0, 0.0f));
    const float defval = evalFloat(myBase + 2, 0, ctx.time);
    // Evaluating a parameter can itself raise an error, so the severity is tested before the first
    // track is changed.
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    for (int i = 0; i < myClip->getNumTracks(); i++) {
        CL_Track *track = myClip->getTrack(i);
        if (!isTrackScoped(track))
            continue;
        // A negative type means keep: the rule copied from the input stays as it was. The default
        // value has no such choice and is set on each scoped track.
        if (right >= 0)
            track->setRightExtend(right);
        if (left >= 0)
            track->setLeftExtend(left);
        track->setDefault(defval);
    }
    return severity();
}
