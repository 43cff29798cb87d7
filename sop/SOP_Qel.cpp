/*
 * Runs the named QEL program over a copy of input 0, while the base class does the copying,
 * loading and running. The cook goes on to the run only if the copy, the point group and the
 * script parameter raise no error and the user has not cancelled.
 */
#include "sop/SOP_Qel.h"

#include "gu/GU_Detail.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

SOP_Qel::~SOP_Qel() = default;

PRM_Template *SOPgetQelTemplates()
{
    static PRM_Name script("script", "Script");
    static PRM_Name clear("clear", "Re-load QEL Functions");
    static PRM_Default scriptDefault(0.0f, "null");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPallGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &script, &scriptDefault),
        PRM_Template(PRM_WORD_BUTTON, 1, &clear, nullptr, nullptr, nullptr,
                     SOP_QelBase::reloadFunctions),
        PRM_Template()};
    return t;
}

int SOP_Qel::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    // The program runs over a fresh copy every cook: when the input did not
    // cook again, the output still holds what the last run made of it.
    copyInputForRun(ctx, true);

    UT_String pattern;
    evalString(pattern, "group", 0, 0.0f);
    stealGlobalErrors();
    bool run = getErrorManager().getSeverity() < UT_SEVERITY_ERROR;
    const GB_PointGroup *group = nullptr;
    if (run && pattern.buffer() && *pattern.buffer()) {
        group = parsePointGroups(pattern.buffer());
        if (!group) {
            UTaddError("SOP", SOP_ERR_BAD_POINT_GROUP, pattern.buffer());
            run = false;
        } else if (group->entries() == 0) {
            run = false;
        }
    }
    if (run) {
        UT_Interrupt *boss = ctx.interrupt;
        if (boss && boss->opInterrupt())
            run = false;
    }
    UT_String script;
    evalString(script, "script", 0, ctx.time);
    stealGlobalErrors();
    // The 1 is the position of script in the template list, after group at 0, and must change if
    // the list is reordered.
    if (run && getErrorManager().getSeverity() < UT_SEVERITY_ERROR)
        runProgram(ctx, group, script, isUntrustedText(1));
    // Called even when nothing ran, because copyInputForRun was told true and may have left input
    // values still to be put back.
    finishInputCopy();
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
