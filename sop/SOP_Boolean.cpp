/*
 * Combines the polygons of two inputs and leaves the result in the node's own detail. The cook
 * locks both inputs, reads the parameters, turns the chosen menu entry into the code GQ_Detail
 * expects and runs the boolean between stashing and destroying the previous output. Collected
 * errors are tested before each stage, so a failed parameter read skips the rest but still unlocks
 * the inputs. Every parameter is evaluated at time 0, so animating one has no effect.
 */
#include "sop/SOP_Boolean.h"

#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// The order must match both opItems and the codes table in operationCode, since all three are tied
// together by position alone.
enum SOP_BooleanOp {
    SOP_BOOLEAN_UNION = 0,
    SOP_BOOLEAN_INTERSECT,
    SOP_BOOLEAN_A_MINUS_B,
    SOP_BOOLEAN_B_MINUS_A,
    SOP_BOOLEAN_A_EDGE,
    SOP_BOOLEAN_B_EDGE,
    SOP_BOOLEAN_OPS
};
static_assert(SOP_BOOLEAN_B_EDGE == 5, "menu indices are stored in projects");

// The polygon boolean's tolerance, as the single-precision value of 1e-6.
const float theFuseTolerance = 1e-6f;
// The polygon boolean's retry count.
const int theAttempts = 5;

} // namespace

PRM_Template *SOPgetBooleanTemplates()
{
    static PRM_Name opName("booleanop", "Operation");
    // The empty name ends the list. These objects are static because the returned templates keep
    // being used after this function returns.
    static PRM_Name opItems[] = {
        PRM_Name("union", "Union"),         PRM_Name("intersect", "Intersect"),
        PRM_Name("A_minus_B", "A minus B"), PRM_Name("B_minus_A", "B minus A"),
        PRM_Name("A_edge", "A Edge"),       PRM_Name("B_edge", "B Edge"),
        PRM_Name()};
    static PRM_ChoiceList opMenu(PRM_CHOICELIST_SINGLE, opItems);
    static PRM_Name accName("accattrib", "Accurate Attributes Interpolation");
    static PRM_Name groupsName("creategroup", "Create Groups");
    static PRM_Name aName("groupA", "Group A");
    static PRM_Name bName("groupB", "Group B");
    static PRM_Default aDefault(0, "A"), bDefault(0, "B");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_MENU, 1, &opName, PRMzeroDefaults, &opMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &accName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &groupsName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &aName, &aDefault),
        PRM_Template(PRM_WORD_STRING, 1, &bName, &bDefault),
        PRM_Template()};
    return t;
}

SOP_Boolean::~SOP_Boolean() {}

int SOP_Boolean::operationCode(int menuIndex)
{
    // Indexed by menu entry: Intersect, entry 1, gives 0, while entries 2 to 5 give their own
    // number. The range test comes first, so 6 or -1 never indexes the table.
    static const int codes[SOP_BOOLEAN_OPS] = {1, 0, 2, 3, 4, 5};
    return menuIndex >= 0 && menuIndex < SOP_BOOLEAN_OPS ? codes[menuIndex]
                                                         : -1;
}

int SOP_Boolean::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const int accurate = evalInt("accattrib", 0, 0.0f);
    UT_String nameA, nameB;
    evalString(nameA, "groupA", 0, 0.0f);
    evalString(nameB, "groupB", 0, 0.0f);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        const int menuIndex = evalInt("booleanop", 0, 0.0f);
        const int edges = menuIndex == SOP_BOOLEAN_A_EDGE ||
                          menuIndex == SOP_BOOLEAN_B_EDGE;
        // The two edge operations turn group creation off even when the toggle is on.
        const int createGroups = evalInt("creategroup", 0, 0.0f) && !edges;
        stealGlobalErrors();
        if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
            GU_Detail *a = inputGeo(0, ctx);
            GU_Detail *b = inputGeo(1, ctx);
            gdp->stashAll();
            const int code = operationCode(menuIndex);
            // With an operand absent or a code of -1 nothing is built, yet the stashed elements
            // are still destroyed below.
            if (a && b && code >= 0) {
                GQ_Detail quad(gdp, nullptr, theFuseTolerance, ctx.interrupt);
                // A string parameter without a buffer is passed as an empty name, not as a null
                // pointer.
                quad.boolean(a, b, code, createGroups,
                             nameA.buffer() ? nameA.buffer() : "",
                             nameB.buffer() ? nameB.buffer() : "", accurate,
                             theAttempts);
            }
            gdp->destroyStashed();
        }
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
