/*
 * Copies the first input into gdp, gathers the parameters into one GU_LoftParms and lets loft()
 * add the triangles. With any number of connected inputs other than two, loft() works straight on
 * gdp. With two, it works on a temporary copy of the second input, and the polygons gathered there
 * in a group are rebuilt on gdp by point number while that copy is still alive. The severity
 * loft() returns decides whether the rebuild happens. Errors raised on the way are pulled into the
 * node's own error manager before each severity test.
 */
#include "sop/SOP_Polyloft.h"

#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/poly/GU_Loft.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimPoly.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// The folder switcher as the template stores it: its open folder is the
// mode, so choosing a folder is a change that cooks the node again.
const unsigned thePolyloftSwitcherType = 0x20000401u;
// Ties the literal above to the flags it is made of: if a PRM constant changes, the build stops
// instead of the folder row quietly getting another type.
static_assert((PRM_TYPE_ORDINAL | PRM_TYPE_SWITCHER | 0x20000000u) == thePolyloftSwitcherType,
              "the switcher's stored type word");

// Gathers the new polygons on the rest copy; it is made and destroyed within one cook.
const char *const REST_GROUP = "__sop_restgroup__";
// The loft modes: the open folder of the switcher.
enum SOP_PolyloftMode { SOP_LOFT_FACES = 0, SOP_LOFT_POINTS = 1 };
// Sizes the token list and the parameter names alike. The Points folder's count in the template
// list must agree with it.
enum { SOP_LOFT_POINT_GROUPS = 6 };
// The order matters, because loft() joins neighbours in this list. The strings must equal the
// parameter names in the template list, since the values are fetched by these tokens.
const char *const POINT_GROUP_TOKENS[SOP_LOFT_POINT_GROUPS] = {
    "pointgroup0", "pointgroup1", "pointgroup2", "pointgroup3", "pointgroup4", "pointgroup5"};

} // namespace

// The list and all it points to are static, so the returned pointer stays valid after the call.
// The empty template at the end closes the list.
PRM_Template *SOPgetPolyloftTemplates()
{
    static PRM_Name proximityName("proximity", "Connect Closest Ends");
    static PRM_Name consolidateName("consolidate", "Consolidate Points");
    static PRM_Name distName("dist", "Distance");
    static PRM_Name minimizeName("minimize", "Minimize");
    // The index of the chosen item goes unchanged into parms.mode: 2-Point gives 0 and 3-Point
    // gives 1. Reordering the items would change what the loft is asked for.
    static PRM_Name minimizeItems[] = {PRM_Name("point2", "2-Point Distance"),
                                       PRM_Name("point3", "3-Point Distance"), PRM_Name()};
    static PRM_Name createName("creategroup", "Create Polygon Group");
    static PRM_Name polygroupName("polygroup", "Name");
    // Each number is how many of the templates after the switcher belong to that folder: the group
    // and keep rows for Faces, then the six point groups. Adding or moving a row there means
    // changing these counts too.
    static PRM_Default folders[] = {PRM_Default(2, "Faces"), PRM_Default(6, "Points")};
    static PRM_Name pointNames[SOP_LOFT_POINT_GROUPS] = {
        PRM_Name("pointgroup0", "Group 0"), PRM_Name("pointgroup1", "Group 1"),
        PRM_Name("pointgroup2", "Group 2"), PRM_Name("pointgroup3", "Group 3"),
        PRM_Name("pointgroup4", "Group 4"), PRM_Name("pointgroup5", "Group 5")};
    static PRM_ChoiceList minimizeMenu(PRM_CHOICELIST_SINGLE, minimizeItems);
    static PRM_Default loftgroup(0, "loftgroup");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_TOGGLE, 1, &proximityName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &consolidateName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &distName, PRMthousandthDefaults, nullptr, &PRMrange3),
        PRM_Template(PRM_WORD_MENU, 1, &minimizeName, PRMzeroDefaults, &minimizeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMcloseuName, PRMzeroDefaults, &PRMwrapUMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMclosevName, PRMzeroDefaults, &PRMwrapVMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &createName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &polygroupName, &loftgroup),
        PRM_Template(thePolyloftSwitcherType, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_TOGGLE, 1, &PRMprimKeepPrimitivesName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &pointNames[0], nullptr, &SOPpointGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &pointNames[1], nullptr, &SOPpointGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &pointNames[2], nullptr, &SOPpointGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &pointNames[3], nullptr, &SOPpointGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &pointNames[4], nullptr, &SOPpointGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &pointNames[5], nullptr, &SOPpointGroupMenu()),
        PRM_Template()};
    return t;
}

SOP_Polyloft::~SOP_Polyloft() {}

// Works in place on detail, which is either gdp or the rest copy, so group patterns are parsed
// against that same geometry. A bad pattern returns before anything is lofted. The severity
// returned at the end is the node's accumulated one, not just that of this call.
int SOP_Polyloft::loft(GU_Detail *detail, GU_LoftParms &parms, OP_Context &ctx)
{
    const float t = ctx.time;
    const int mode = evalInt("stdswitcher", 0, 0.0f);
    if (mode == SOP_LOFT_FACES) {
        UT_String pattern;
        evalString(pattern, "group", 0, t);
        // An empty pattern leaves this null and is not an error; only text that yields no group
        // is.
        const GB_PrimitiveGroup *group = nullptr;
        if (pattern.buffer() && *pattern.buffer()) {
            group = parsePrimitiveGroups(pattern.buffer(), detail, 1, 1);
            if (!group) {
                UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
                stealGlobalErrors();
                return UT_SEVERITY_ERROR;
            }
        }
        detail->loftFaces(parms, group);
    } else {
        // Blank fields are skipped and the remaining groups close up: with only fields 0, 2 and 5
        // filled, the pairs are 0-2 and 2-5. All patterns are parsed before the first pair is
        // lofted, so a bad one leaves the geometry untouched.
        std::vector<const GB_PointGroup *> groups;
        for (const char *token : POINT_GROUP_TOKENS) {
            UT_String pattern;
            evalString(pattern, token, 0, t);
            if (!pattern.buffer() || !*pattern.buffer())
                continue;
            const GB_PointGroup *g = parsePointGroups(pattern.buffer(), detail, 1, 1);
            if (!g) {
                UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
                stealGlobalErrors();
                return UT_SEVERITY_ERROR;
            }
            groups.push_back(g);
        }
        GU_Poll boss(ctx.interrupt);
        boss.opStart("Lofting Points");
        bool stopped = false;
        // Written as i + 1 < size() because size() - 1 would wrap to a huge bound for an empty
        // list. No groups, or a single one, give no pair here.
        for (size_t i = 0; i + 1 < groups.size(); i++) {
            detail->loftPoints(parms, groups[i], groups[i + 1]);
            // Polled after each pair; pairs already lofted stay in the detail.
            if (boss.opInterrupt()) {
                stopped = true;
                break;
            }
        }
        // For groups A, B and C the loop made A-B and B-C, and this adds C-A when closev is 1. The
        // empty test is needed because back() and front() are undefined on an empty vector.
        if (!stopped && evalInt("closev", 0, 0.0f) == 1 && !groups.empty())
            detail->loftPoints(parms, groups.back(), groups.front());
        boss.opEnd();
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// Once the inputs are locked there is no early return, so every later failure falls through to the
// single unlock at the end.
int SOP_Polyloft::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const int consolidate = evalInt("consolidate", 0, 0.0f);
    // The distance is read only while consolidation is on; otherwise the loft gets 0.
    const float dist = consolidate ? evalFloat("dist", 0, ctx.time) : 0.0f;
    const int inputs = nConnectedInputs();
    duplicateInput(0, ctx);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        GU_LoftParms parms;
        parms.match = evalInt("proximity", 0, 0.0f);
        parms.consolidate = consolidate;
        parms.distance = dist;
        parms.mode = evalInt("minimize", 0, 0.0f);
        parms.close = evalInt("closeu", 0, 0.0f);
        parms.wrap = evalInt("closev", 0, 0.0f);
        parms.interrupt = ctx.interrupt;
        GB_PrimitiveGroup *named = nullptr;
        if (evalInt("creategroup", 0, 0.0f)) {
            UT_String name;
            evalString(name, "polygroup", 0, 0.0f);
            if (name.buffer() && *name.buffer()) {
                // A group that already has this name is reused with its present members; a new one
                // is made only when none is found.
                named = gdp->primitiveGroups().find(name.buffer());
                if (!named)
                    named = gdp->primitiveGroups().newGroup(name.buffer());
            }
        }
        parms.outputGroup = named;
        if (inputs == 2) {
            GU_Detail rest;
            duplicateInput(1, ctx, &rest, 1);
            stealGlobalErrors();
            if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
                GB_PrimitiveGroup *lofted = rest.primitiveGroups().newGroup(REST_GROUP, 1);
                // The named group belongs to gdp and cannot hold primitives of the rest copy, so
                // this one stands in for it during the loft. The named group is filled below as
                // each polygon is rebuilt.
                parms.outputGroup = lofted;
                if (loft(&rest, parms, ctx) < UT_SEVERITY_ERROR) {
                    // Point numbers 0 to n - 1 exist on gdp. The rest copy may have more points:
                    // with n = 8, a loft polygon using point 8 is refused.
                    const int n = int(gdp->numPoints());
                    for (GB_Element *e = rest.primitives().head(lofted); e;
                         e = rest.primitives().next(e, lofted)) {
                        // The cast relies on the loft putting nothing but polygons into this
                        // group.
                        const auto *src = static_cast<const GEO_PrimPoly *>(e);
                        const int nv = src->getVertexCount();
                        GEO_PrimPoly *poly = GU_PrimPoly::build(gdp, nv, !src->isClosed(), 0);
                        bool complete = true;
                        for (int k = 0; k < nv; k++) {
                            const int num = src->getVertex(unsigned(k)).getPt()->getNum();
                            if (num >= n) {
                                UTaddError("SOP", SOP_ERR_BAD_POINT,
                                           std::to_string(num).c_str());
                                complete = false;
                                break;
                            }
                            poly->getVertex(unsigned(k)).setPt(gdp->point(unsigned(num)));
                        }
                        // A polygon with unset vertices is not left behind.
                        if (!complete) {
                            GB_PrimitiveGroup *partial =
                                gdp->primitiveGroups().newWorkingGroup("__sop_partial__", 1);
                            partial->add(poly);
                            gdp->deletePrimitives(*partial, 0);
                            gdp->primitiveGroups().destroyGroup(partial);
                        }
                        stealGlobalErrors();
                        // At error severity the walk ends before this polygon reaches the named
                        // group; those rebuilt earlier remain in gdp.
                        if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
                            break;
                        if (named)
                            named->add(poly);
                    }
                }
                rest.primitiveGroups().destroyGroup(lofted);
            }
            // The groups parsed on the rest detail go with it.
            getGroupParser().destroyAllTempGroups();
        } else {
            // The keep option is read only on this path; with two inputs parms.keep stays at its
            // initial value.
            parms.keep = evalInt("prim", 0, 0.0f);
            loft(gdp, parms, ctx);
        }
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
