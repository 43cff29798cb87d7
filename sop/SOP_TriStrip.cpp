#include "sop/SOP_TriStrip.h"

#include <climits>

#include "gu/GU_Detail.h"
#include "gu/poly/GU_TriStrip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

PRM_Template *SOPgetTriStripTemplates()
{
    static PRM_Name groupName("group", "Source Group");
    static PRM_Name constrainName("constrainstriplength", "Constrain Strip Length");
    static PRM_Name maxName("maxstriplength", "Maximum Strip Length");
    static PRM_Range maxRange(PRM_RANGE_HARD, 3, PRM_RANGE_UI, 64);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &groupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_TOGGLE, 1, &constrainName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &maxName, PRMtenDefaults, nullptr, &maxRange),
        PRM_Template()};
    return t;
}

SOP_TriStrip::~SOP_TriStrip() {}

int SOP_TriStrip::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    stealGlobalErrors();
    // Only a fatal error stops the cook; an error leaves the copy to edit.
    if (getErrorManager().getSeverity() <= UT_SEVERITY_ERROR) {
        UT_String pattern;
        evalString(pattern, "group", 0, t);
        GB_PrimitiveGroup *group = nullptr;
        if (pattern.buffer() && *pattern.buffer()) {
            group = parsePrimitiveGroups(pattern.buffer());
            // A group that names nothing is reported, and the strips are
            // built over every primitive.
            if (!group)
                UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
        }
        // Only polygons that are not convex are split: a concave polygon's
        // zigzag of strips would make triangles outside it.
        gdp->convex(INT_MAX, nullptr, ctx.interrupt, mySplitter);
        GU_TriStripParms parms;
        // The toggle is read at time 0: keying it does not change the strips.
        parms.constrainLength = evalInt("constrainstriplength", 0, 0.0f);
        parms.maxLength = evalInt("maxstriplength", 0, t);
        parms.group = group;
        parms.scratch = &myStrips;
        gdp->triStrip(parms);
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
