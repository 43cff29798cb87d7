/*
 * Builds the parameter list of a deforming operator and cooks it: input 0 is copied into gdp, a
 * GU_MagnetParms is filled from both inputs and the evaluated parameters, and gdp->magnet does the
 * deformation. The inputs stay locked from before the copy until after the deformation, since the
 * parms hold plain pointers to their details. A bad group skips the deformation but still runs the
 * common exit, where the inputs are unlocked and the errors collected.
 */
#include "sop/SOP_Magnet.h"

#include "gu/GU_Detail.h"
#include "gu/deform/GU_Magnet.h"
#include "op/OP_Xform.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

PRM_Template *SOPgetMagnetTemplates()
{
    // The template entries pick these by index and cookGeometry reads them by token, so a new
    // order or token has to be carried through to both places.
    static PRM_Name names[] = {
        PRM_Name("deformGrp", "Deform Group"),
        PRM_Name("magnetGrp", "Magnet Group"),
        PRM_Name("position", "Affect Position"),
        PRM_Name("color", "Affect Point Color"),
        PRM_Name("nml", "Affect Point Normal"),
        PRM_Name("velocity", "Affect Point Velocity"),
    };
    // Each count says how many entries after the switcher belong to a tab: the two orders and t,
    // r, s and p make 6, the four toggles make 4. The group fields stand before the switcher,
    // outside both tabs.
    static PRM_Default pages[] = {PRM_Default(6, "Deform"),
                                  PRM_Default(4, "Attributes")};
    static PRM_Default empty(0, "");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &names[0], &empty, &SOPpointGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &names[1], &empty, &SOPprimGroupMenu(),
                     nullptr, nullptr, SOPmenuInput(1)),
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, pages),
        PRM_Template(PRM_WORD_MENU, 1, &PRMxOrdName, PRMzeroDefaults, &PRMtransformOrderMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMrOrdName, PRMzeroDefaults, &PRMrotateOrderMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtTranslateName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMrName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMsName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMpName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[2], PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[3], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[4], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[5], PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Magnet::~SOP_Magnet() {}

int SOP_Magnet::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx, gdp, 1);
    GU_MagnetParms parms;
    parms.interrupt = ctx.interrupt;
    parms.source = inputGeo(0, ctx);
    parms.magnet = inputGeo(1, ctx);

    // The deform group is parsed on the copy, whose points are numbered as
    // input 0's.
    UT_String pattern;
    evalString(pattern, "deformGrp", 0, t);
    bool groupsValid = true;
    if (pattern.buffer() && *pattern.buffer()) {
        parms.pointGroup = parsePointGroups(pattern.buffer(), gdp);
        if (!parms.pointGroup) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
            groupsValid = false;
        }
    }
    // May point to a temporary group, so it is emptied here and again before the cook returns;
    // cookMe destroys the parser's temporary groups right after.
    myMagnetGroup = nullptr;
    if (groupsValid) {
        evalString(pattern, "magnetGrp", 0, t);
        if (pattern.buffer() && *pattern.buffer()) {
            // A group of input 1's detail; temporary groups the pattern
            // needs go again at the end of the cook.
            myMagnetGroup =
                parms.magnet ? parsePrimitiveGroups(
                                   pattern.buffer(),
                                   const_cast<GU_Detail *>(parms.magnet))
                             : nullptr;
            // Also reached when input 1 has no geometry: a pattern with no detail to parse it on
            // counts as a bad group.
            if (!myMagnetGroup) {
                UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
                groupsValid = false;
            }
        }
    }
    if (groupsValid) {
        parms.magnetGroup = myMagnetGroup;
        for (int i = 0; i < 3; i++) {
            parms.translate(i) = evalFloat("t", i, t);
            parms.rotate(i) = evalFloat("r", i, t);
            parms.scale(i) = evalFloat("s", i, t);
            parms.pivot(i) = evalFloat("p", i, t);
        }
        // The toggles and the two orders are read at time 0, so unlike the transform they do not
        // follow the cook's time.
        parms.affectPosition = evalInt("position", 0, 0.0f);
        parms.affectColour = evalInt("color", 0, 0.0f);
        parms.affectNormals = evalInt("nml", 0, 0.0f);
        parms.affectVelocity = evalInt("velocity", 0, 0.0f);
        // Moves errors raised by the evaluations above into the node's manager, where the next
        // test looks for them.
        stealGlobalErrors();
        if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
            OPgetXformOrder(evalInt("xOrd", 0, 0.0f), evalInt("rOrd", 0, 0.0f),
                            parms.order);
            gdp->magnet(parms);
            gdp->markCachesDirty(3);
        }
    }
    myMagnetGroup = nullptr;
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
