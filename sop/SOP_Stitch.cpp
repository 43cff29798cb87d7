/*
 * Copies the first input, fills one parameter record from the node's parameters and runs the
 * stitch on one subgroup of primitives after another. cookGeometry sets what the runs have in
 * common, and forEachPrimitiveSubgroup calls stitchRun, which changes just the group. The runs
 * report their output groups through myRuns, and these are destroyed before the cook ends. The
 * record is a member that outlives the cook, so its pointers are cleared at the end.
 */
#include "sop/SOP_Stitch.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

#include <algorithm>

PRM_Template *SOPgetStitchTemplates()
{
    static PRM_Name opName("stitchop", "Stitch");
    static PRM_Name tolName("tolerance", "Tolerance");
    static PRM_Name leftName("leftuv", "Left UV");
    static PRM_Name rightName("rightuv", "Right UV");
    static PRM_Name widthName("lrwidth", "LR Width");
    static PRM_Name stitchName("dostitch", "Stitch");
    static PRM_Name tangentName("dotangent", "Tangent");
    static PRM_Name sharpName("sharp", "Sharp Partials");
    static PRM_Name fixedName("fixed", "Fixed Intersection");
    static PRM_Name scaleName("lrscale", "LR Scale");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &opName, PRMzeroDefaults, &PRMprimGroupingMenu),
        PRM_Template(PRM_WORD_INT, 1, &PRMincName, PRMtwoDefaults, nullptr, &PRMrange27),
        PRM_Template(PRM_WORD_TOGGLE, 1, &PRMloopName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMdirName, PRMzeroDefaults, &PRMjoinDirectionMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &tolName, PRMoneDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 1, &PRMbiasBiasName, PRMhalfDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 2, &leftName, PRMxAxisDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 2, &rightName, PRMzeroDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 2, &widthName, PRMoneDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, 2, 1, &stitchName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &tangentName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &sharpName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &fixedName, PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 2, &scaleName, PRMoneDefaults),
        PRM_Template()};
    return t;
}

SOP_Stitch::~SOP_Stitch()
{
    // The run groups belong to the output detail, which goes with the node.
    myRuns.clear();
}

// Called back for one run at a time; the rest of myParms has to be filled before the first call.
void SOP_Stitch::stitchRun(GB_Group *run, void *)
{
    myParms.group = run;
    gdp->stitch(myParms);
}

int SOP_Stitch::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    myRuns.clear();

    GB_PrimitiveGroup *group = cookPrimitiveGroup("group", t, true);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        GU_StitchParms &p = myParms;
        p.interrupt = ctx.interrupt;
        p.isU = evalInt("dir", 0, 0.0f) == 0;
        p.tolerance = evalFloat("tolerance", 0, t);
        p.bias = evalFloat("bias", 0, t);
        // The component along the stitch direction places the seam; the
        // other one starts the seam's extent.
        const int along = p.isU ? 0 : 1, across = 1 - along;
        // With Left UV (1, 0) and the U direction, the left seam lies at 1 and its extent starts
        // at 0; in the V direction the two components swap roles.
        p.leftU = evalFloat("leftuv", along, t);
        p.rightU = evalFloat("rightuv", along, t);
        p.leftStart = evalFloat("leftuv", across, t);
        p.rightStart = evalFloat("rightuv", across, t);
        // The extent is cut off at the end of the 0 to 1 range: a start of 0.75 with a width of
        // 0.5 ends at 1, not 1.25.
        p.leftEnd = std::min(1.0f, p.leftStart + evalFloat("lrwidth", 0, t));
        p.rightEnd = std::min(1.0f, p.rightStart + evalFloat("lrwidth", 1, t));
        p.doStitch = evalInt("dostitch", 0, 0.0f);
        p.doTangent = evalInt("dotangent", 0, 0.0f);
        p.fixedIntersection = evalInt("fixed", 0, 0.0f);
        p.leftScale = evalFloat("lrscale", 0, t);
        p.rightScale = evalFloat("lrscale", 1, t);
        p.sharp = evalInt("sharp", 0, 0.0f);
        p.loop = evalInt("loop", 0, 0.0f);
        p.target = nullptr;
        // The stitch records its output groups here, so that they can be found and removed after
        // the runs.
        p.groupNames = &myRuns;
        if (nConnectedInputs() == 2) {
            // The target is the second input's own last primitive: an
            // empty second input gives none (not the first input's last).
            const unsigned before = gdp->numPrimitives();
            // Appends the second input to the output. If 10 primitives grow to 13, the target is
            // primitive 12; if the count stays 10, there is no target.
            duplicateInput(1, ctx, gdp, 0);
            const unsigned n = gdp->numPrimitives();
            p.target = n > before ? gdp->primitive(n - 1) : nullptr;
        }
        const int mode = evalInt("stitchop", 0, 0.0f);
        const int count = evalInt("inc", 0, 0.0f);
        // Cuts the group into runs by the chosen mode and count. The second input was appended
        // after the group was made.
        forEachPrimitiveSubgroup(static_cast<GroupCallback>(&SOP_Stitch::stitchRun), group,
                                 nullptr, mode, count, "sop_stitch");
        // The output groups of the runs are working groups of this cook.
        for (GB_Group *g : myRuns)
            gdp->primitiveGroups().destroyGroup(static_cast<GB_PrimitiveGroup *>(g));
        // The groups were just destroyed, so the pointers to them must go too.
        myRuns.clear();
        // stitchParms() hands this record out after the cook, when the run's group and the target
        // may no longer exist.
        p.group = nullptr;
        p.target = nullptr;
        p.groupNames = nullptr;
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
