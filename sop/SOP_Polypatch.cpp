/*
 * Turns the node's parameters into a GU_PolyPatchParms and has gdp, a copy of the first input,
 * build the patches itself. The patch call runs only if copying the input and resolving the group
 * left no error. Its result code is then translated into a message, an interruption or nothing,
 * and the node's accumulated severity is returned.
 */
#include "sop/SOP_Polypatch.h"

#include "gu/GU_Detail.h"
#include "gu/poly/GU_PolyPatch.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

// Builds the parameter list once, in static storage, so the pointer stays valid. The names given
// here are the strings cookGeometry uses to fetch the values, so a renamed parameter must be
// renamed in both places.
PRM_Template *SOPgetPolypatchTemplates()
{
    static PRM_Name basisName("basis", "Basis");
    static PRM_Name firstuName("firstuclamp", "U Clamp (First)");
    static PRM_Name lastuName("lastuclamp", "U Clamp (Last)");
    static PRM_Name firstvName("firstvclamp", "V Clamp (First)");
    static PRM_Name lastvName("lastvclamp", "V Clamp (Last)");
    static PRM_Name divisionsName("divisions", "Output Divisions");

    // Menu values are item indices and reach the patch code unchanged: Cardinal is 0 and BSpline
    // is 1. The empty name ends the menu.
    static PRM_Name basisItems[] = {PRM_Name("cardinal", "Cardinal"),
                                    PRM_Name("bspline", "BSpline"), PRM_Name()};
    static PRM_ChoiceList basisMenu(PRM_CHOICELIST_SINGLE, basisItems);
    // The three-way menus: off, on, as the primitive does.
    static PRM_Name firstuItems[] = {PRM_Name("firstuclampoff", "Off"),
                                     PRM_Name("firstuclampon", "On"),
                                     PRM_Name("firstuclampifprim", "If primitive does"),
                                     PRM_Name()};
    // Each clamp menu uses the same order, so 0 is off, 1 is on and 2 follows the primitive.
    // cookGeometry passes the index through without translating it, so the order has to stay the
    // same in all four.
    static PRM_Name lastuItems[] = {PRM_Name("lastuclampoff", "Off"),
                                    PRM_Name("lastuclampon", "On"),
                                    PRM_Name("lastuclampifprim", "If primitive does"),
                                    PRM_Name()};
    static PRM_Name firstvItems[] = {PRM_Name("firstvclampoff", "Off"),
                                     PRM_Name("firstvclampon", "On"),
                                     PRM_Name("firstvclampifprim", "If primitive does"),
                                     PRM_Name()};
    static PRM_Name lastvItems[] = {PRM_Name("lastvclampoff", "Off"),
                                    PRM_Name("lastvclampon", "On"),
                                    PRM_Name("lastvclampifprim", "If primitive does"),
                                    PRM_Name()};
    static PRM_ChoiceList firstuMenu(PRM_CHOICELIST_SINGLE, firstuItems);
    static PRM_ChoiceList lastuMenu(PRM_CHOICELIST_SINGLE, lastuItems);
    static PRM_ChoiceList firstvMenu(PRM_CHOICELIST_SINGLE, firstvItems);
    static PRM_ChoiceList lastvMenu(PRM_CHOICELIST_SINGLE, lastvItems);

    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &basisName, PRMzeroDefaults, &basisMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMconnecttypeName, PRMfourDefaults,
                     &PRMconnectivityInheritMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMcloseuName, PRMtwoDefaults, &PRMwrapUMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMclosevName, PRMtwoDefaults, &PRMwrapVMenu),
        PRM_Template(PRM_WORD_MENU, 1, &firstuName, PRMtwoDefaults, &firstuMenu),
        PRM_Template(PRM_WORD_MENU, 1, &lastuName, PRMtwoDefaults, &lastuMenu),
        PRM_Template(PRM_WORD_MENU, 1, &firstvName, PRMtwoDefaults, &firstvMenu),
        PRM_Template(PRM_WORD_MENU, 1, &lastvName, PRMtwoDefaults, &lastvMenu),
        PRM_Template(PRM_WORD_XYZ_INT, 2, &divisionsName, PRMfourDefaults, nullptr, &PRMrange8),
        PRM_Template(PRM_WORD_TOGGLE, 1, &PRMpolysOutputPolygonsName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Polypatch::~SOP_Polypatch() {}

// Only a failed lock returns early. Every later outcome, errors included, reaches the unlock at
// the end.
int SOP_Polypatch::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    GU_PolyPatchParms parms;
    parms.interrupt = ctx.interrupt;
    parms.basis = evalInt("basis", 0, 0.0f);
    parms.connectivity = evalInt("connecttype", 0, 0.0f);
    parms.closeU = evalInt("closeu", 0, 0.0f);
    parms.closeV = evalInt("closev", 0, 0.0f);
    parms.firstUClamp = evalInt("firstuclamp", 0, 0.0f);
    parms.lastUClamp = evalInt("lastuclamp", 0, 0.0f);
    parms.firstVClamp = evalInt("firstvclamp", 0, 0.0f);
    parms.lastVClamp = evalInt("lastvclamp", 0, 0.0f);
    parms.outputPolygons = evalInt("polys", 0, 0.0f);
    // The two components of one parameter, U first and then V. They are read at the cook's time
    // and so can be animated, while the menus and the toggle above are read at time 0.
    parms.divisionsU = evalInt("divisions", 0, t);
    parms.divisionsV = evalInt("divisions", 1, t);

    duplicateInput(0, ctx);
    // Resolved after the input has been copied, because the group is handed to gdp's own patch
    // call. An error raised here is collected by the next line and keeps the patch from running.
    const GB_PrimitiveGroup *group = cookPrimitiveGroup("group", 0.0f);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        // Made before the patch call so that it can tell afterwards what stopped the work.
        const UT_StopTracker stops(ctx.interrupt);
        switch (gdp->polyPatch(parms, group)) {
        case GU_PATCH_DONE:
            break;
        case GU_PATCH_INTERRUPTED:
            // A stopped cook is not a fault of the input: the cook reports
            // the interruption, or the budget's message when the budget
            // stopped it.
            if (stops.cause() == UT_STOP_USER)
                setInterrupted();
            // No error is added here, whichever cause stopped the patch.
            break;
        // Has its own text because the remedy is fewer divisions, not different input.
        case GU_PATCH_TOO_LARGE:
            UTaddError("SOP", SOP_ERR_TEXT, "Output divisions give too many points.");
            break;
        // Any other result is reported as input the patch cannot be built from, which covers too
        // few rows or columns.
        default:
            UTaddError("SOP", SOP_ERR_PATCH_INPUT, nullptr);
            break;
        }
    }
    // Errors added in the switch are still global at this point; they must be collected before the
    // severity is read, or the cook would not report them.
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
