/*
 * Edits a copy of the input by inserting, removing or splitting at positions in the unit domain.
 * The cook hands refine to the base class's copy-and-edit routine, which calls it with the
 * primitive group. There the toggles and values of each direction become bounds, positions turns
 * the bounds into the lists myU and myV, and the folder switcher's value decides which geometry
 * call receives them. A list that is too long or cannot be held stops the edit before that call.
 */
#include "sop/SOP_Refine.h"

#include <algorithm>
#include <new>
#include <string>

#include "gu/GU_Detail.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// The folder switcher as the template stores it.
const unsigned theRefineSwitcherType = 0x20000401u;
static_assert((PRM_TYPE_ORDINAL | PRM_TYPE_SWITCHER | 0x20000000u) == theRefineSwitcherType,
              "the switcher's stored type word");

// The "Spacing" menus' entries.
enum SOP_RefineSpacing { SOP_REFINE_DOMAIN = 0, SOP_REFINE_ARC = 1 };

} // namespace

PRM_Template *SOPgetRefineTemplates()
{
    // The templates below refer to these by index, so an entry added in the middle shifts the ones
    // after it. Toggles and values that share a label differ in their token.
    static PRM_Name names[] = {
        PRM_Name("firstu", "First U"),
        PRM_Name("domainu1", "First U"),
        PRM_Name("secondu", "Second U"),
        PRM_Name("domainu2", "Second U"),
        PRM_Name("divsu", "U Divisions"),
        PRM_Name("firstv", "First V"),
        PRM_Name("domainv1", "First V"),
        PRM_Name("secondv", "Second V"),
        PRM_Name("domainv2", "Second V"),
        PRM_Name("divsv", "V Divisions"),
        PRM_Name("refineu", "NURB Count U"),
        PRM_Name("refinev", "NURB Count V"),
        PRM_Name("refinespace", "Spacing"),
        PRM_Name("unrefineu", "NURB Count U"),
        PRM_Name("unrefinev", "NURB Count V"),
        PRM_Name("tolu", "Tolerance U"),
        PRM_Name("tolv", "Tolerance V"),
        PRM_Name("subdivspace", "Spacing"),
    };
    static PRM_Name spacingItems[] = {PRM_Name("domain", "Uniform Domain Lengths"),
                                      PRM_Name("arc", "Uniform Arc Lengths"), PRM_Name()};
    static PRM_ChoiceList spacingMenu(PRM_CHOICELIST_SINGLE, spacingItems);
    static PRM_Default empty(0, ""), quarter(0.25f), threeQuarters(0.75f);
    // Each number is how many of the templates after the switcher belong to that page: three, then
    // four, then one. A parameter added to a page must raise its count, and the page order must
    // match SOP_RefineOperation.
    static PRM_Default pages[] = {PRM_Default(3, "Refine"), PRM_Default(4, "Unrefine"),
                                  PRM_Default(1, "Subdivide")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, &empty, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_TOGGLE, 1, 1, &names[0], PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[1], &quarter, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, 1, 1, &names[2], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[3], &threeQuarters, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_INT, 1, &names[4], PRMtwoDefaults, nullptr, &PRMrange27),
        PRM_Template(PRM_WORD_TOGGLE, 1, 1, &names[5], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[6], &quarter, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, 1, 1, &names[7], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[8], &threeQuarters, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_INT, 1, &names[9], PRMtwoDefaults, nullptr, &PRMrange27),
        PRM_Template(theRefineSwitcherType, 3, &PRMstdswitcherName, pages),
        PRM_Template(PRM_WORD_INT, 1, &names[10], PRMoneDefaults, nullptr, &PRMrange15),
        PRM_Template(PRM_WORD_INT, 1, &names[11], PRMoneDefaults, nullptr, &PRMrange15),
        PRM_Template(PRM_WORD_MENU, 1, &names[12], PRMzeroDefaults, &spacingMenu),
        PRM_Template(PRM_WORD_INT, 1, &names[13], PRMoneDefaults, nullptr, &PRMrange15),
        PRM_Template(PRM_WORD_INT, 1, &names[14], PRMoneDefaults, nullptr, &PRMrange15),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[15], PRMhundredthDefaults, nullptr, &PRMrange13),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[16], PRMhundredthDefaults, nullptr, &PRMrange13),
        PRM_Template(PRM_WORD_MENU, 1, &names[17], PRMzeroDefaults, &spacingMenu),
        PRM_Template()};
    return t;
}

SOP_Refine::~SOP_Refine() {}

// Anything not 0 or more counts as off. Bounds 0.75 and 0.25 with three divisions give 0.25, 0.5,
// 0.75, as the order of the two does not matter; 0.25 and -1 give one 0.25, or two for Unrefine,
// whose caller reads a start and an end.
int
SOP_Refine::positions(float a, float b, int n, int operation, std::vector<float> &out)
{
    out.clear();
    try {
        if (a >= 0 && b >= 0) {
            SOPevenValues(std::min(a, b), std::max(a, b), n, out);
        } else if (a >= 0 || b >= 0) {
            const float v = a >= 0 ? a : b;
            out.assign(operation == SOP_REFINE_UNREFINE ? 2 : 1, v);
        }
    } catch (const std::bad_alloc &) {
        // No partial list is left behind, and the -1 makes refine skip the operation.
        out.clear();
        return -1;
    }
    return int(out.size());
}

int
SOP_Refine::cookGeometry(OP_Context &ctx)
{
    return cookInputCopy(ctx, true, static_cast<InputCopyEdit>(&SOP_Refine::refine));
}

void SOP_Refine::refine(OP_Context &ctx, GB_PrimitiveGroup *group)
{
    const float t = ctx.time;
    const int operation = evalInt("stdswitcher", 0, 0.0f);
    // Gives the value at the cook time, or -1 when its toggle is off, which positions reads as no
    // bound.
    auto bound = [&](const char *toggle, const char *value) {
        return evalInt(toggle, 0, 0.0f) ? evalFloat(value, 0, t) : -1.0f;
    };
    const float u1 = bound("firstu", "domainu1"), u2 = bound("secondu", "domainu2");
    const float v1 = bound("firstv", "domainv1"), v2 = bound("secondv", "domainv2");
    const bool bothU = evalInt("firstu", 0, 0.0f) && evalInt("secondu", 0, 0.0f);
    const bool bothV = evalInt("firstv", 0, 0.0f) && evalInt("secondv", 0, 0.0f);
    // Arc spacing needs an interval to spread over, so it is passed on when at least one direction
    // has both bounds; otherwise the menu is ignored.
    const bool ranged = bothU || bothV;
    const int refineArc = ranged && evalInt("refinespace", 0, 0.0f) == SOP_REFINE_ARC;
    const int subdivArc = ranged && evalInt("subdivspace", 0, 0.0f) == SOP_REFINE_ARC;
    // Unrefine keeps 2 whatever the division parameters say: two even values are exactly the ends
    // of its interval.
    int divsU = 2, divsV = 2;
    if (operation != SOP_REFINE_UNREFINE) {
        divsU = evalInt("divsu", 0, t);
        divsV = evalInt("divsv", 0, t);
    }
    // A position that is not a number is not 0 or more: the position lists
    // treat it as a value that is off. The hard range keeps the others in
    // the unit domain.
    bool ok = true;
    // Divisions matter when both bounds of a direction are on, so a large number in a direction
    // with one bound or none raises no error.
    if ((bothU && divsU > SOP_REFINE_MAX_DIVISIONS) ||
        (bothV && divsV > SOP_REFINE_MAX_DIVISIONS)) {
        UTaddError("SOP", SOP_ERR_TEXT,
                   ("Too many divisions (at most " +
                    std::to_string(int(SOP_REFINE_MAX_DIVISIONS)) + ").")
                       .c_str());
        ok = false;
    }
    // The V list is built after the U list succeeded, and the operation runs when both did. An
    // empty list is no failure: it reaches the operation as a count of 0.
    if (ok && positions(u1, u2, divsU, operation, myU) >= 0 &&
        positions(v1, v2, divsV, operation, myV) >= 0) {
        const int nU = int(myU.size()), nV = int(myV.size());
        switch (operation) {
        case SOP_REFINE_REFINE:
            gdp->refine(myU.data(), nU, myV.data(), nV, evalInt("refineu", 0, t),
                        evalInt("refinev", 0, t), refineArc, group, ctx.interrupt);
            break;
        case SOP_REFINE_UNREFINE: {
            // A list that is not empty holds two entries here, so index 1 exists. One bound at
            // 0.25 gives the interval 0.25 to 0.25, and no bound gives -1 to -1.
            const float us = nU ? myU[0] : -1.0f, ue = nU ? myU[1] : -1.0f;
            const float vs = nV ? myV[0] : -1.0f, ve = nV ? myV[1] : -1.0f;
            gdp->unrefine(us, ue, vs, ve, evalInt("unrefineu", 0, t),
                          evalInt("unrefinev", 0, t), evalFloat("tolu", 0, t),
                          evalFloat("tolv", 0, t), group, ctx.interrupt);
            break;
        }
        case SOP_REFINE_SUBDIVIDE:
            gdp->subdivide(myU.data(), nU, myV.data(), nV, subdivArc, group, ctx.interrupt);
            break;
        // Any other switcher value leaves the copied input as it is.
        default:
            break;
        }
    }
}
