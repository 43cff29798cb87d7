/*
 * Cooks a copy of the first input, then edits its faces in one of two ways chosen by the break
 * toggle: holes are bridged into the outlines around them, or bridged outlines are taken apart
 * again. The parameter table and the cook meet only through the parameter name strings, so a name
 * changed in one must change in the other. The input stays locked until the edit is done, and
 * errors are gathered once more before the severity is returned.
 */
#include "sop/SOP_Hole.h"

#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

PRM_Template *SOPgetHoleTemplates()
{
    static PRM_Name breakName("break", "Un-bridge Holes");
    static PRM_Name distName("dist", "Distance Tolerance");
    static PRM_Name angleName("angle", "Angle Tolerance");
    static PRM_Name snapName("snap", "Snap holes to outlines");
    static PRM_Range distRange(PRM_RANGE_HARD, 0, PRM_RANGE_UI, 0.1f);
    static PRM_Range angleRange(PRM_RANGE_HARD, 0, PRM_RANGE_UI, 90);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_TOGGLE, 1, &breakName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &distName, PRMthousandthDefaults, nullptr, &distRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &angleName, PRMoneDefaults, nullptr, &angleRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &snapName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Hole::~SOP_Hole() {}

int SOP_Hole::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    stealGlobalErrors();
    // Taken before the group is parsed, so that an error from the group name alone does not stop
    // the edit; only a failed copy does.
    const bool copied = getErrorManager().getSeverity() < UT_SEVERITY_ERROR;
    // A group that names nothing is an error, and the work runs over every
    // primitive.
    GB_PrimitiveGroup *group = cookPrimitiveGroup("group", t, true);
    if (copied) {
        if (evalInt("break", 0, 0.0f)) {
            gdp->unHole(group, ctx.interrupt);
            // Bridged polygons fall apart into outline and holes where
            // their bridge edges run there and back.
            GQ_Detail gq(gdp, group, 1e-6f, ctx.interrupt);
            gq.splitBridges(0);
        } else {
            // The tolerances are read at the cook's time and can vary over an animation, while the
            // toggles are read at time 0.
            const float dist = evalFloat("dist", 0, t);
            const float angle = evalFloat("angle", 0, t);
            gdp->buildBridges(dist, angle, evalInt("snap", 0, 0.0f), group, ctx.interrupt);
        }
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
