/*
 * Copies the first input, fills one join request from the parameters and hands it to the inherited
 * subgroup walk, which calls back into joinSubgroup for the subsets of primitives it forms. The
 * request travels through the walk as an untyped pointer, so its type in the cook and in the
 * callback must stay the same. Both ways out after the inputs are locked successfully have to
 * unlock them.
 */
#include "sop/SOP_Join.h"

#include "geo/GB_Group.h"
#include "gu/GU_Detail.h"
#include "gu/spline/GU_Join.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

PRM_Template *SOPgetJoinTemplates()
{
    static PRM_Name blendName("blend", "Blend");
    static PRM_Name tolName("tolerance", "Tolerance");
    static PRM_Name knotName("knotmult", "Multiplicity");
    static PRM_Name proxName("proximity", "Connect Closest Ends");
    static PRM_Name joinName("joinop", "Join");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_TOGGLE, 1, &blendName, PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &tolName, PRMoneDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 1, &PRMbiasBiasName, PRMhalfDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, 1, &knotName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &proxName, PRMoneDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMdirName, PRMzeroDefaults, &PRMjoinDirectionMenu),
        PRM_Template(PRM_WORD_MENU, 1, &joinName, PRMzeroDefaults, &PRMprimGroupingMenu),
        PRM_Template(PRM_WORD_INT, 1, &PRMincName, PRMtwoDefaults, nullptr, &PRMrange27),
        PRM_Template(PRM_WORD_TOGGLE, 1, &PRMloopName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &PRMprimKeepPrimitivesName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Join::~SOP_Join() {}

void SOP_Join::joinSubgroup(GB_Group *group, void *data)
{
    // Each call changes its own copy, so the subset stored in it does not carry over into the
    // shared request or the next call.
    GU_JoinParms parms = *static_cast<const GU_JoinParms *>(data);
    parms.prims = static_cast<GB_PrimitiveGroup *>(group);
    gdp->join(parms);
}

int SOP_Join::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    GU_JoinParms parms;
    parms.interrupt = ctx.interrupt;
    parms.blend = evalInt("blend", 0, 0.0f);
    parms.bias = evalFloat("bias", 0, t);
    parms.tolerance = evalFloat("tolerance", 0, t);
    // Inverted on the way in: the toggle switched on gives 0, and off gives 1.
    parms.knotFlag = evalInt("knotmult", 0, 0.0f) ? 0 : 1;
    parms.proximity = evalInt("proximity", 0, 0.0f);
    // Menu value 0 sets the flag to 1; any other value gives 0.
    parms.uDirection = evalInt("dir", 0, 0.0f) == 0 ? 1 : 0;
    parms.loop = evalInt("loop", 0, 0.0f);
    parms.keepPrims = evalInt("prim", 0, 0.0f);
    UT_String pattern;
    evalString(pattern, "group", 0, t);
    GB_PrimitiveGroup *group = nullptr;
    if (pattern.buffer() && *pattern.buffer()) {
        group = parsePrimitiveGroups(pattern.buffer());
        // An empty pattern also leaves the group null, and that null goes on to the walk as no
        // restriction. A pattern that matches nothing must end the cook here, or it would be
        // treated the same way.
        if (!group) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
            unlockInputs();
            stealGlobalErrors();
            return UT_SEVERITY_ERROR;
        }
    }
    const int mode = evalInt("joinop", 0, 0.0f);
    // The subset size is read at the cook's time, while the grouping mode is read at time 0.
    const int n = evalInt("inc", 0, t);
    forEachPrimitiveSubgroup(static_cast<GroupCallback>(&SOP_Join::joinSubgroup), group,
                             &parms, mode, n, "sop_join");
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
