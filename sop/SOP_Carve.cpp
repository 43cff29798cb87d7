/*
 * Cuts the input's primitives at parameter values in U and V, or extracts points or curves there.
 * cookGeometry passes carve as the edit step of the shared input-copy cook. carve folds each
 * toggle and its value into one bound, where below 0 means off, checks the chosen mode, has
 * buildDomainValues fill one list per direction and hands both lists to the detail. Its failed
 * checks return before gdp is edited, leaving only a warning or an error. The lists are members
 * that are refilled on each run and must stay unchanged while the detail reads them.
 */
#include "sop/SOP_Carve.h"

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

// The folder switchers as the template stores them.
const unsigned theCarveSwitcherType = 0x20000401u;
// Ties the literal to the named type bits, so that a change to either stops the build instead of
// quietly altering the folders.
static_assert((PRM_TYPE_ORDINAL | PRM_TYPE_SWITCHER | 0x20000000u) == theCarveSwitcherType,
              "the switcher's stored type word");

// The values of "onlybreakpoints", which is a folder switcher as well.
enum SOP_CarveSpread { SOP_CARVE_DIVISIONS = 0, SOP_CARVE_BREAKPOINTS = 1 };

// The export level of the four value toggles.
const int theToggleExport = 1;

} // namespace

PRM_Template *SOPgetCarveTemplates()
{
    // The template table picks these by index, so a name inserted in the middle shifts every later
    // reference.
    static PRM_Name names[] = {
        PRM_Name("firstu", "First U"),
        PRM_Name("domainu1", "First U"),
        PRM_Name("secondu", "Second U"),
        PRM_Name("domainu2", "Second U"),
        PRM_Name("firstv", "First V"),
        PRM_Name("domainv1", "First V"),
        PRM_Name("secondv", "Second V"),
        PRM_Name("domainv2", "Second V"),
        PRM_Name("onlybreakpoints", nullptr),
        PRM_Name("divsu", "U Divisions"),
        PRM_Name("divsv", "V Divisions"),
        PRM_Name("allubreakpoints", "Cut At All Internal U Breakpoints"),
        PRM_Name("allvbreakpoints", "Cut At All Internal V Breakpoints"),
        PRM_Name("keepin", "Keep Inside"),
        PRM_Name("keepout", "Keep Outside"),
        PRM_Name("extractop", "Extract Type"),
        PRM_Name("keepOriginal", "Keep Original"),
    };
    static PRM_Name extractItems[] = {
        PRM_Name("xisoparm", "Extract 3D Isoparametric Curve(s)"),
        PRM_Name("xpoint", "Extract Point(s)"),
        PRM_Name("xprofile", "Extract 2D Isoparametric Profile(s)"), PRM_Name()};
    static PRM_ChoiceList extractMenu(PRM_CHOICELIST_SINGLE, extractItems);
    static PRM_Default empty(0, ""), quarter(0.25f), threeQuarters(0.75f);
    // Each page takes the next two templates after its switcher, so the order of the table decides
    // which folder a parameter lands in.
    static PRM_Default spreadPages[] = {PRM_Default(2, "Divisions"),
                                        PRM_Default(2, "Breakpoints")};
    static PRM_Default operationPages[] = {PRM_Default(2, "Cut"), PRM_Default(2, "Extract")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, &empty, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_TOGGLE, theToggleExport, 1, &names[0], PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[1], &quarter, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, theToggleExport, 1, &names[2], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[3], &threeQuarters, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, theToggleExport, 1, &names[4], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[5], &quarter, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, theToggleExport, 1, &names[6], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[7], &threeQuarters, nullptr, &PRMrange23),
        PRM_Template(theCarveSwitcherType, 2, &names[8], spreadPages, &PRMtoggleMenu),
        PRM_Template(PRM_WORD_INT, 1, &names[9], PRMtwoDefaults, nullptr, &PRMrange27),
        PRM_Template(PRM_WORD_INT, 1, &names[10], PRMtwoDefaults, nullptr, &PRMrange27),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[11], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[12], PRMzeroDefaults),
        PRM_Template(theCarveSwitcherType, 2, &PRMstdswitcherName, operationPages),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[13], PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[14], PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &names[15], PRMzeroDefaults, &extractMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[16], PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Carve::~SOP_Carve() {}

// Returns the length of out, or -1 with out empty when n is over the limit or memory runs out. 0
// is a normal result: nothing is placed in this direction. n counts only when both bounds are on.
int
SOP_Carve::buildDomainValues(float a, float b, int n, int operation, std::vector<float> &out)
{
    out.clear();
    // Only values below 0 are off; values that are not numbers stay and
    // are dropped by the cut and the extraction.
    const bool onA = !(a < 0), onB = !(b < 0);
    try {
        if (!onA && !onB)
            return 0;
        // With a at 0.25 and b off, a cut gets {0.25, -1} and an extraction gets {0.25}.
        if (!onA || !onB) {
            // A cut keeps both slots so that the missing bound still
            // says which end it stands for.
            if (operation == SOP_CARVE_CUT)
                out = {onA ? a : -1.0f, onB ? b : -1.0f};
            else
                out.push_back(onA ? a : b);
            return int(out.size());
        }
        if (n > SOP_CARVE_MAX_DIVISIONS)
            return -1;
        // One division is the higher bound alone (there is no step); no
        // division at all places nothing rather than writing before the list.
        if (n <= 0)
            return 0;
        // Bounds of 0.75 and 0.25 give the single value 0.75, whichever of them comes first.
        if (n == 1) {
            out.push_back(std::max(a, b));
            return 1;
        }
        SOPevenValues(std::min(a, b), std::max(a, b), n, out);
    } catch (const std::bad_alloc &) {
        out.clear();
        return -1;
    }
    return int(out.size());
}

int
SOP_Carve::cookGeometry(OP_Context &ctx)
{
    // The cast to the base class's member pointer type is valid because this object is a
    // SOP_Carve, the class that carve belongs to.
    return cookInputCopy(ctx, false, static_cast<InputCopyEdit>(&SOP_Carve::carve));
}

void
SOP_Carve::carve(OP_Context &ctx, GB_PrimitiveGroup *group)
{
    const float t = ctx.time;
    const int operation = evalInt("stdswitcher", 0, 0.0f);
    // The toggles are read at time 0 and the values they enable at the cook's time, so a value can
    // be animated but its toggle cannot.
    const bool firstU = evalInt("firstu", 0, 0.0f) != 0;
    const bool secondU = evalInt("secondu", 0, 0.0f) != 0;
    const bool firstV = evalInt("firstv", 0, 0.0f) != 0;
    const bool secondV = evalInt("secondv", 0, 0.0f) != 0;
    // -1 carries an unset toggle into buildDomainValues, which has no other way to learn that the
    // bound is off.
    const float u1 = firstU ? evalFloat("domainu1", 0, t) : -1.0f;
    const float u2 = secondU ? evalFloat("domainu2", 0, t) : -1.0f;
    const float v1 = firstV ? evalFloat("domainv1", 0, t) : -1.0f;
    const float v2 = secondV ? evalFloat("domainv2", 0, t) : -1.0f;
    const bool anyU = firstU || secondU, anyV = firstV || secondV;
    const bool bothU = firstU && secondU, bothV = firstV && secondV;

    int extractType = evalInt("extractop", 0, 0.0f);
    // Points need a value in both directions; otherwise the curves there.
    if (extractType == SOP_CARVE_XPOINT && !(anyU && anyV))
        extractType = SOP_CARVE_XISOPARM;
    const bool anyValue = anyU || anyV;
    // The && turns any nonzero setting into 1, and with no value in either direction all three
    // flags become 0.
    const int keepIn = evalInt("keepin", 0, 0.0f) && anyValue;
    const int keepOut = evalInt("keepout", 0, 0.0f) && anyValue;
    const int keepSource = evalInt("keepOriginal", 0, 0.0f) && anyValue;

    // Breakpoint ranges need both values of every direction that has one,
    // and at least one such direction.
    const bool rangesComplete =
        (bothU && (bothV || !anyV)) || (bothV && !bothU && !anyU);
    // The counts stay at 2 in breakpoint mode, where the list is to hold just the two ends of the
    // range.
    int atBreakpoints = 0, allU = 0, allV = 0;
    int countU = 2, countV = 2;
    if (evalInt("onlybreakpoints", 0, 0.0f) == SOP_CARVE_BREAKPOINTS) {
        // Both U toggles with no V toggle pass, as do all four; both U toggles with only one V
        // toggle end here with a warning.
        if (!rangesComplete) {
            UTaddWarning("SOP", SOP_WARN_INVALID_RANGE, nullptr);
            return;
        }
        atBreakpoints = 1;
        // Only the cut receives these two; the extraction gets atBreakpoints alone.
        allU = evalInt("allubreakpoints", 0, 0.0f);
        allV = evalInt("allvbreakpoints", 0, 0.0f);
    } else {
        // Unlike the toggles, the divisions follow the cook's time. The limit below is tested only
        // where both bounds are on, since a lone bound ignores its count.
        countU = evalInt("divsu", 0, t);
        countV = evalInt("divsv", 0, t);
        // Divisions come from synths: bounded before any list is grown.
        if ((bothU && countU > SOP_CARVE_MAX_DIVISIONS) ||
            (bothV && countV > SOP_CARVE_MAX_DIVISIONS)) {
            UTaddError("SOP", SOP_ERR_TEXT,
                       ("Too many divisions (at most " +
                        std::to_string(int(SOP_CARVE_MAX_DIVISIONS)) + ").")
                           .c_str());
            return;
        }
    }

    const int nU = buildDomainValues(u1, u2, countU, operation, myU);
    const int nV = buildDomainValues(v1, v2, countV, operation, myV);
    // Too many divisions were already reported above with their own message, so -1 here means a
    // failed allocation.
    if (nU < 0 || nV < 0) {
        UTaddSystemError();
        return;
    }
    switch (operation) {
    case SOP_CARVE_CUT:
        gdp->cut(myU.data(), nU, myV.data(), nV, group, keepIn, keepOut, atBreakpoints, allU,
                 allV, ctx.interrupt);
        break;
    case SOP_CARVE_EXTRACT:
        gdp->extract(myU.data(), nU, myV.data(), nV, group, nullptr, extractType, keepSource,
                     atBreakpoints, ctx.interrupt);
        break;
    // An operation outside the two folders, such as one from an expression, edits nothing.
    default:
        break;
    }
}
