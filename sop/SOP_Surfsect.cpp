/*
 * Intersects the spline surfaces of input 0 (side A) with those of input 1 (side B) and turns the
 * curves into trims or profiles. The cook copies A into gdp, merges B in when B is to be cut as
 * well, and settles which parts to keep. Joined curves gather in one network per surface, which
 * trimSurface then applies, B before A; unjoined ones become profiles pair by pair. In a Boolean
 * cook a surface without curves is kept or dropped whole by SurfsectInside. Surfaces dropped
 * during these passes are first marked in groups and deleted afterwards, so the pointer lists stay
 * valid.
 */
#include "sop/SOP_Surfsect.h"

#include "geo/GB_Group.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/ray/GU_CurveNetwork.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_Primitive.h"
#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayTree.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// "The current group name `%s' already exists."
const int theSurfsectGroupExists = 5;

// The assert ties this literal to the PRM flags: if one of them changes value, the build stops
// instead of the template's type changing unnoticed.
const unsigned theSurfsectSwitcherType = 0x20000401u;
static_assert((PRM_TYPE_ORDINAL | PRM_TYPE_SWITCHER | 0x20000000u) == theSurfsectSwitcherType,
              "the switcher's stored type word");

// Open folders of the switcher.
enum { SURFSECT_FOLDER_BOOLEAN = 0, SURFSECT_FOLDER_PROFILES = 1 };

// Names of groups that a cook makes for its own use and removes again before it returns.
const char *const theKillA = "__gu_surfsect_akill__";
const char *const theKillB = "__gu_surfsect_bkill__";
const char *const theCarryB = "__sop_surfsect_b__";

// Curve end tolerance that ignores a coordinate.
const float theIgnored = 1e15f;

// A null primitive counts as no spline surface, so callers need no test of their own.
bool
isSplineSurface(const GEO_Primitive *p)
{
    return p && (p->getTypeId() & GEOPRIMSPLINESURFS);
}

// The spline surfaces of d, in group when given, in primitive order.
std::vector<GEO_Primitive *>
splineSurfaces(GU_Detail &d, const GB_PrimitiveGroup *group)
{
    // The result is a snapshot: primitives that join the detail later, by a merge or as the copies
    // trimSurface makes, are not in it.
    std::vector<GEO_Primitive *> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        GEO_Primitive *p = d.primitive(i);
        if (isSplineSurface(p) && (!group || group->contains(p)))
            out.push_back(p);
    }
    return out;
}

// The inside test of one side: a ray tree over that side's closed
// surfaces, made on first use and kept for the rest of the cook.
class SurfsectInside {
public:
    SurfsectInside(GU_Detail *d, const std::vector<GEO_Primitive *> &surfaces)
        : myDetail(d), mySurfaces(surfaces)
    {
    }
    // True when the middle of surface lies inside the closed surfaces.
    bool isInside(GEO_Primitive *surface)
    {
        // Building waits for the first question, so a cook in which all surfaces cross pays for no
        // tree.
        if (!myBuilt)
            build();
        if (!myTree)
            return false;
        UT_Vector4 p;
        // The cook asks only about surfaces without intersection curves, which is why one point
        // can stand for the whole surface. A failed or non-finite evaluation counts as outside.
        if (surface->evaluate(p, 0.5f, 0.5f, 0, 0) < 0 || !std::isfinite(p.x()) ||
            !std::isfinite(p.y()) || !std::isfinite(p.z()))
            return false;
        return myTree->isInside(UT_Vector3(p.x(), p.y(), p.z()));
    }

private:
    void build()
    {
        // Set before the work, so that an attempt that yields no tree is not repeated for the next
        // surface; isInside then answers false from the null myTree.
        myBuilt = true;
        // A surface wrapped in one direction at least can enclose space;
        // open sheets would only add noise to the ray parity.
        auto *group = static_cast<GB_PrimitiveGroup *>(
            myDetail->primitiveGroups().newWorkingGroup("__sop_surfsect_inside__", 1));
        if (!group)
            return;
        int closed = 0;
        for (GEO_Primitive *p : mySurfaces) {
            const auto *hull = dynamic_cast<const GEO_Hull *>(p);
            if (hull && isClosed(*hull)) {
                group->add(p);
                closed++;
            }
        }
        // Without a closed surface there is no tree and everything counts as outside. An uncut A
        // surface is then kept by a union (outsideA is 1) and dropped by an intersection (outsideA
        // is 0).
        if (closed)
            myTree = std::make_unique<GU_RayTree>(myDetail, group);
        // A tree the memory budget refused reports its error; its empty
        // stand-in would call every surface outside.
        if (myTree && myTree->reportFailure())
            myTree.reset();
        myDetail->primitiveGroups().destroyGroup(group);
    }

    // Wrapped, or with its first and last rows (or columns) of control
    // points on one another: a seam closed by coinciding points.
    static bool isClosed(const GEO_Hull &h)
    {
        if (h.isWrappedU() || h.isWrappedV())
            return true;
        // A single row would be compared with itself below and pass as a seam, so at least two
        // rows and two columns are required.
        const unsigned rows = h.getNumRows(), cols = h.getNumCols();
        if (rows < 2 || cols < 2)
            return false;
        // The limit grows with the size of the coordinates: at the origin it is 0.00001, at (100,
        // 0, 0) it is 0.00001 * 101 = 0.00101. The 1 keeps it above zero near the origin.
        auto same = [&](unsigned r0, unsigned c0, unsigned r1, unsigned c1) {
            const UT_Vector4 &a = h(r0, c0).getPt()->getPos();
            const UT_Vector4 &b = h(r1, c1).getPt()->getPos();
            return std::fabs(a.x() - b.x()) + std::fabs(a.y() - b.y()) +
                       std::fabs(a.z() - b.z()) <=
                   1e-5f * (1 + std::fabs(a.x()) + std::fabs(a.y()) + std::fabs(a.z()));
        };
        // seamU pairs the first and last column in each row, seamV the first and last row in each
        // column. One mismatch ends that direction's loop, and one complete seam is enough, as in
        // a tube with open ends.
        bool seamU = true, seamV = true;
        for (unsigned r = 0; r < rows && seamU; r++)
            seamU = same(r, 0, r, cols - 1);
        for (unsigned c = 0; c < cols && seamV; c++)
            seamV = same(0, c, rows - 1, c);
        return seamU || seamV;
    }

    // Borrowed, as are the primitives in mySurfaces: the detail must outlive this object, and no
    // listed surface may be deleted before the last question is asked.
    GU_Detail *myDetail;
    std::vector<GEO_Primitive *> mySurfaces;
    std::unique_ptr<GU_RayTree> myTree;
    bool myBuilt = false;
};

// The current trim loops of a surface (the caller owns them), or null.
// Only reads: a surface without a profile container has no loops. The
// build polls the cook's interrupt.
std::unique_ptr<GD_TrimLoop>
currentLoops(GEO_Primitive *p, UT_Interrupt *interrupt)
{
    auto *s = dynamic_cast<GEO_SplineSurface *>(p);
    GEO_Profiles *prof = s ? s->profiles(0) : nullptr;
    if (!prof)
        return nullptr;
    // Loops that are not fully resolved are still returned and used for clipping; the warning is
    // the only difference.
    std::unique_ptr<GD_TrimLoop> loops(prof->buildLoopTree(0, interrupt));
    if (loops && loops->isUnresolved())
        UTaddWarning("SOP", SOP_ERR_TEXT,
                     "A surface's trim loops cross too often to be fully resolved.");
    return loops;
}

void
warnTrimBudget()
{
    UTaddWarning("SOP", SOP_ERR_TEXT,
                 "A surface holds too many trim polygons: later curves were not added.");
}

void
deleteMembers(GU_Detail &d, GB_PrimitiveGroup *group)
{
    if (!group)
        return;
    // Runs from the last index down, so a deletion cannot move a primitive that is still to be
    // tested. Going up, deleting index 2 would bring the old 3 to 2 and the loop would step over
    // it.
    for (unsigned i = d.numPrimitives(); i-- > 0;)
        if (group->contains(d.primitive(i)))
            d.deletePrimitive(i, 1);
}

} // namespace

PRM_Template *
SOPgetSurfsectTemplates()
{
    // The templates below pick these by index and the cook by token, so a name inserted in the
    // middle shifts every index after it.
    static PRM_Name names[] = {
        PRM_Name("groupA", "Group A"),
        PRM_Name("groupB", "Group B"),
        PRM_Name("tol3d", "3D Tolerance"),
        PRM_Name("tol2d", "2D Tolerance"),
        PRM_Name("step", "Marching Steps"),
        PRM_Name("boolop", "Operation"),
        PRM_Name("insideA", "Keep Inside A"),
        PRM_Name("insideB", "Keep Inside B"),
        PRM_Name("outsideA", "Keep Outside A"),
        PRM_Name("outsideB", "Keep Outside B"),
        PRM_Name("target", "Target"),
        PRM_Name("creategroupA", "A Profiles Group"),
        PRM_Name("Aprofiles", ""),
        PRM_Name("creategroupB", "B Profiles Group"),
        PRM_Name("Bprofiles", ""),
        PRM_Name("mindholes", "Avoid Already Trimmed-Out Parts"),
        PRM_Name("join", "Join Profiles Created By Multiple Surfaces"),
    };
    // The cook switches on the item's index, so the order must match the SURFSECT_ operation
    // constants; the target menu below is tied to its constants in the same way.
    static PRM_Name opItems[] = {PRM_Name("union", "Union"), PRM_Name("intersect", "Intersect"),
                                 PRM_Name("AminusB", "A minus B"),
                                 PRM_Name("BminusA", "B minus A"),
                                 PRM_Name("other", "User Defined:"), PRM_Name()};
    static PRM_Name targetItems[] = {PRM_Name("a", "A"), PRM_Name("b", "B"),
                                     PRM_Name("both", "A and B"), PRM_Name()};
    static PRM_ChoiceList opMenu(PRM_CHOICELIST_SINGLE, opItems);
    static PRM_ChoiceList targetMenu(PRM_CHOICELIST_SINGLE, targetItems);
    static PRM_Default empty(0, ""), tol3d(0.002f),
        nameA(0, "A"), nameB(0, "B");
    // The numbers say how many templates after the switcher belong to each page: 5 from the
    // operation to "Keep Outside B", then 7 from the target to the join toggle. Adding a parameter
    // to a page means raising its number.
    static PRM_Default pages[] = {PRM_Default(5, "Boolean"), PRM_Default(7, "Generate Profiles")};
    // Only the lower end is hard. A value above 500 can still come in, and the cook caps it at
    // 100000.
    static PRM_Range stepRange(PRM_RANGE_HARD, 1, PRM_RANGE_UI, 500);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &names[0], &empty, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &names[1], &empty, &SOPprimGroupMenu(),
                     nullptr, nullptr, SOPmenuInput(1)),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[2], &tol3d, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[3], PRMhundredthDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_INT, 1, &names[4], PRMhundredDefaults, nullptr, &stepRange),
        PRM_Template(theSurfsectSwitcherType, 2, &PRMstdswitcherName, pages),
        PRM_Template(PRM_WORD_MENU, 1, &names[5], PRMzeroDefaults, &opMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[6], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[7], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[8], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[9], PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &names[10], PRMzeroDefaults, &targetMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[11], PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &names[12], &nameA),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[13], PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &names[14], &nameB),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[15], PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[16], PRMoneDefaults),
        PRM_Template()};
    return t;
}

SOP_Surfsect::~SOP_Surfsect() {}

// Applies the curves gathered for one surface: merges their ends, settles junctions, fits them to
// the domain, then builds trims for the inside part, the outside part or both. side is 0 for an A
// surface and 1 for a B surface, and selects which pair of parameters in the curves is used. The
// network is changed on the way, so it serves one call only. After an interrupt the function
// returns early, and the surface may have part of its trims.
void
SOP_Surfsect::trimSurface(GEO_Primitive *surface, GB_PrimitiveGroup *profileGroup, int side,
                          GU_CurveNetwork &curves, int trimMode, float tol2d, int keepInside,
                          int keepOutside, int reverse, UT_Interrupt *interrupt)
{
    auto *surf = dynamic_cast<GEO_SplineSurface *>(surface);
    if (!surf || (side != 0 && side != 1))
        return;
    GEO_Profiles *prof = surf->profiles(1);
    if (!prof)
        return;
    // Read before any trim is built. buildTrims gets its address and can change it; a region for
    // the whole domain is added only if it is still set afterwards.
    int fresh = prof->getNumTrimRegions() == 0;

    // Ends merge within a quarter of the 2D tolerance in this surface's
    // parameters; the other surface's parameters are ignored.
    const GU_Poll poll(interrupt);
    // A tol2d of 0.01 merges ends within 0.0025. Side 0 owns the first two slots of the vector and
    // side 1 the last two.
    const float q = tol2d / 4;
    if (side == 0)
        curves.buildTopology(UT_Vector4(q, q, theIgnored, theIgnored), tol2d, theIgnored, 0,
                             interrupt);
    else
        curves.buildTopology(UT_Vector4(theIgnored, theIgnored, q, q), theIgnored, tol2d, 0,
                             interrupt);
    if (poll.stopped())
        return;
    curves.resolveJunctions(side, 2 * tol2d, interrupt);
    if (poll.stopped())
        return;
    float domain[4];
    surf->getUDomain(domain[0], domain[1]);
    surf->getVDomain(domain[2], domain[3]);
    curves.snapEnds(side, domain, tol2d);
    // Curves that leave the domain end at its boundary.
    curves.clipToDomain(side, *prof, tol2d);

    // Puts the target into its side's slot and leaves the other null. Binding again lets the same
    // curves trim a second surface, the copy made for the outside part.
    auto bind = [&](GEO_Primitive *p) {
        if (side == 0)
            curves.setSurfaces(p, nullptr);
        else
            curves.setSurfaces(nullptr, p);
    };

    GEO_Primitive *outsideOn = surface;
    if (keepInside) {
        if (keepOutside) {
            // The outside part goes on a copy with its own points, made
            // before the inside trims land on the surface.
            GEO_Primitive *copy = surface->copy(0);
            if (copy)
                outsideOn = copy;
        }
        bind(surface);
        // Trim mode 1 and the null group are fixed here because only a Boolean cook sets
        // keepInside, and such a cook has no profile groups. The -1, against the 1 of the outside
        // pass, selects the opposite part.
        const int built = curves.buildTrims(side, 1, -1, nullptr, tol2d, &fresh, interrupt);
        if (poll.stopped()) {
            curves.setSurfaces(nullptr, nullptr);
            return;
        }
        if (built < 0)
            warnTrimBudget();
        if (fresh)
            prof->addDomainRegion(0, 1);
        // Comes after the trims, since the curves were traced in the parameters the surface had
        // before the reversal.
        if (reverse)
            surf->reverseU();
    }
    if (keepOutside) {
        auto *osurf = dynamic_cast<GEO_SplineSurface *>(outsideOn);
        GEO_Profiles *oprof = osurf ? osurf->profiles(1) : nullptr;
        if (!oprof)
            return;
        // The copy is a surface of its own, so its regions are counted anew; without a copy the
        // value from above still stands.
        if (outsideOn != surface)
            fresh = oprof->getNumTrimRegions() == 0;
        bind(outsideOn);
        // The profile group collects the profiles made, as entries (surface,
        // profile).
        const int built =
            curves.buildTrims(side, trimMode, 1, profileGroup, tol2d, &fresh, interrupt);
        if (poll.stopped()) {
            curves.setSurfaces(nullptr, nullptr);
            return;
        }
        if (built < 0)
            warnTrimBudget();
        // With trimMode 0 profiles are generated without cutting the surface, so no domain region
        // is added.
        if (trimMode && fresh)
            oprof->addDomainRegion(0, 1);
        if (reverse)
            osurf->reverseU();
    }
    curves.setSurfaces(nullptr, nullptr);
}

int
SOP_Surfsect::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    float tol3d = evalFloat("tol3d", 0, t);
    float tol2d = evalFloat("tol2d", 0, t);
    int steps = evalInt("step", 0, t);
    // Synth channels can give anything: keep the tolerances in the unit
    // range and the steps where a march stays bounded.
    tol3d = std::isfinite(tol3d) ? std::min(std::max(tol3d, 0.0f), 1.0f) : 0.002f;
    // Non-finite values are tested apart because a NaN would slip through the clamp: comparisons
    // with it are false, so std::max(NaN, 0) hands the NaN back. Here 3 becomes 1, -0.5 becomes 0
    // and infinity becomes 0.01.
    tol2d = std::isfinite(tol2d) ? std::min(std::max(tol2d, 0.0f), 1.0f) : 0.01f;
    steps = std::min(std::max(steps, 1), 100000);
    const int folder = evalInt("stdswitcher", 0, 0.0f);
    const int boolop = evalInt("boolop", 0, 0.0f);
    const int target = evalInt("target", 0, 0.0f);
    int insideA = evalInt("insideA", 0, 0.0f);
    int outsideA = evalInt("outsideA", 0, 0.0f);
    int insideB = evalInt("insideB", 0, 0.0f);
    int outsideB = evalInt("outsideB", 0, 0.0f);
    int join = evalInt("join", 0, 0.0f);
    int mindholes = evalInt("mindholes", 0, 0.0f);
    int reverseA = 0, reverseB = 0, boolMode = 0;

    // A fresh copy every cook: the trims below edit it in place.
    duplicateInput(0, ctx);
    GU_Detail *in1 = inputGeo(1, ctx);
    stealGlobalErrors();
    // Every return from here on goes through finish, which releases the inputs locked at the top
    // and then reports the severity of all errors gathered so far.
    auto finish = [&]() {
        unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    };
    // With no geometry on input 1 there is nothing to intersect, and the copy of input 0 is the
    // output.
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR || !in1)
        return finish();

    const bool booleanMode = folder == SURFSECT_FOLDER_BOOLEAN;
    // B is merged only when the operation can leave some of it in the output or must put profiles
    // on it. In a user-defined operation with both B toggles off it merely cuts A and stays in
    // input 1.
    bool mergeB = false;
    if (booleanMode)
        mergeB = !(boolop == SURFSECT_USER && !insideB && !outsideB);
    else if (folder == SURFSECT_FOLDER_PROFILES)
        mergeB = target == SURFSECT_TARGET_B || target == SURFSECT_TARGET_BOTH;

    // Groups. Side B's surfaces are read from input 1 unless they are
    // merged into the output, where they are then trimmed.
    UT_String patternA, patternB;
    evalString(patternA, "groupA", 0, t);
    evalString(patternB, "groupB", 0, t);
    // An empty pattern leaves the pointer null, which splineSurfaces takes as all surfaces. A
    // pattern that cannot be parsed ends the cook instead of falling back on all of them.
    GB_PrimitiveGroup *groupA = nullptr, *groupB = nullptr;
    if (patternA.buffer() && *patternA.buffer()) {
        groupA = parsePrimitiveGroups(patternA.buffer(), gdp);
        if (!groupA) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, patternA.buffer());
            return finish();
        }
    }
    if (patternB.buffer() && *patternB.buffer()) {
        groupB = parsePrimitiveGroups(patternB.buffer(), in1);
        if (!groupB) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, patternB.buffer());
            return finish();
        }
    }
    // A's surfaces must be listed before the merge below. Afterwards gdp holds B's surfaces too,
    // and an empty A pattern would pick them up as side A.
    std::vector<GEO_Primitive *> surfA = splineSurfaces(*gdp, groupA), surfB;
    GU_Detail *sideB = in1;
    std::string mergedName;
    if (mergeB) {
        // After the merge, side B is looked up in gdp by its group's name, so a group of that name
        // already there would mix A's primitives into B.
        if (groupB && gdp->primitiveGroups().find(groupB->getName())) {
            UTaddError("SOP", theSurfsectGroupExists, groupB->getName());
            return finish();
        }
        GB_PrimitiveGroup *carry = groupB;
        if (!carry) {
            // Without a pattern the surfaces of input 1 come over in a
            // group of their own, gone from input 1 right after.
            carry = static_cast<GB_PrimitiveGroup *>(
                in1->primitiveGroups().newGroup(theCarryB, 1));
            if (!carry)
                return finish();
            for (GEO_Primitive *p : splineSurfaces(*in1, nullptr))
                carry->add(p);
        }
        // Kept as a string of its own because carry may be destroyed two steps further on, while
        // the name is needed until the end of the cook.
        mergedName = carry->getName();
        gdp->merge(*in1, carry, 1);
        if (carry != groupB)
            in1->primitiveGroups().destroyGroup(carry);
        sideB = gdp;
        surfB = splineSurfaces(*gdp, gdp->primitiveGroups().find(mergedName.c_str()));
    } else {
        surfB = splineSurfaces(*in1, groupB);
    }
    // Removes the group and leaves its surfaces in gdp. An empty name means that B was not merged.
    // Each return after the merge has to call this first, or the group would show up in the
    // output.
    auto dropMerged = [&]() {
        if (mergedName.empty())
            return;
        if (GB_PrimitiveGroup *g = gdp->primitiveGroups().find(mergedName.c_str()))
            gdp->primitiveGroups().destroyGroup(g);
    };

    // Keep flags of the operation.
    GB_PrimitiveGroup *killA = nullptr, *killB = nullptr;
    GB_PrimitiveGroup *profGroupA = nullptr, *profGroupB = nullptr;
    if (booleanMode) {
        // The four named operations overwrite the toggles; the default case uses them as read. A
        // minus B keeps A outside B and B inside A: the B part becomes the wall of the cut,
        // reversed to face out of the result.
        switch (boolop) {
        case SURFSECT_UNION: insideA = 0, outsideA = 1, insideB = 0, outsideB = 1; break;
        case SURFSECT_INTERSECT: insideA = 1, outsideA = 0, insideB = 1, outsideB = 0; break;
        case SURFSECT_A_MINUS_B:
            insideA = 0, outsideA = 1, insideB = 1, outsideB = 0, reverseB = 1;
            break;
        case SURFSECT_B_MINUS_A:
            insideA = 1, outsideA = 0, insideB = 0, outsideB = 1, reverseA = 1;
            break;
        default:
            // Nothing is to be kept, so no intersection is needed. Only A's listed surfaces go;
            // other primitives of input 0 stay.
            if (!insideA && !outsideA && !insideB && !outsideB) {
                for (size_t i = surfA.size(); i-- > 0;)
                    gdp->deletePrimitive(surfA[i], 1);
                dropMerged();
                return finish();
            }
            break;
        }
        killA = static_cast<GB_PrimitiveGroup *>(gdp->primitiveGroups().newGroup(theKillA, 1));
        killB = static_cast<GB_PrimitiveGroup *>(gdp->primitiveGroups().newGroup(theKillB, 1));
        // Forced on whatever the toggles say: the boundary of a cut may be made up of curves from
        // several partner surfaces, so they have to be joined before trimming.
        join = mindholes = 1;
        boolMode = 1;
    } else {
        // Generating profiles uses the outside pass of trimSurface alone, so each curve is laid on
        // a surface once. The outside flags here just say which sides receive profiles.
        insideA = insideB = 0;
        outsideA = target != SURFSECT_TARGET_B;
        outsideB = target != SURFSECT_TARGET_A;
        // False means that the name is taken and the cook must end. A toggle that is off or an
        // empty name is a success that leaves *out null, so the profiles are made without a group.
        auto profileGroup = [&](const char *toggle, const char *parm, GU_Detail *d,
                                GB_PrimitiveGroup **out) {
            if (!evalInt(toggle, 0, 0.0f))
                return true;
            UT_String name;
            evalString(name, parm, 0, 0.0f);
            if (!name.buffer() || !*name.buffer())
                return true;
            if (d->primitiveGroups().find(name.buffer())) {
                UTaddError("SOP", theSurfsectGroupExists, name.buffer());
                return false;
            }
            *out = static_cast<GB_PrimitiveGroup *>(
                d->primitiveGroups().newGroup(name.buffer(), 0));
            return true;
        };
        if ((outsideA && !profileGroup("creategroupA", "Aprofiles", gdp, &profGroupA)) ||
            (outsideB && mergeB && !profileGroup("creategroupB", "Bprofiles", gdp, &profGroupB))) {
            dropMerged();
            return finish();
        }
    }

    GU_Poll boss(ctx.interrupt);
    std::vector<std::unique_ptr<GU_CurveNetwork>> netA, netB;
    std::vector<int> entryA, entryB;
    // Grows both lists up to index i, with entry 1 (keep) as the start value. After an interrupt
    // the lists can be shorter than the surface lists, which is why the later loops test both
    // sizes.
    auto record = [](std::vector<std::unique_ptr<GU_CurveNetwork>> &nets,
                     std::vector<int> &entries, size_t i) {
        while (nets.size() <= i) {
            nets.push_back(std::make_unique<GU_CurveNetwork>());
            entries.push_back(1);
        }
    };
    // One inside test per side for the whole cook: a tree over the other
    // side's closed surfaces where they live.
    SurfsectInside insideOfB(sideB, surfB), insideOfA(gdp, surfA);
    int warnings = 0;

    int outerDepth = -1;
    // When the operation does not start, the whole block is skipped, but the groups made above are
    // still removed below it.
    if (boss.opStart("Intersecting Surfaces", 0, 0, &outerDepth)) {
        bool sawB = false, stop = false;
        GU_CurveNetwork X;
        for (size_t i = 0; i < surfA.size() && !stop; i++) {
            GEO_Primitive *primA = surfA[i];
            GU_Primitive *guA = GUprimitive(primA);
            record(netA, entryA, i);
            if (boss.opInterrupt()) {
                stop = true;
                break;
            }
            for (size_t j = 0; j < surfB.size(); j++) {
                GEO_Primitive *primB = surfB[j];
                sawB = true;
                GU_Primitive *guB = GUprimitive(primB);
                // Done before the tests that can skip the pair, because the B pass reads netB[j]
                // even for a surface on which nothing was traced.
                record(netB, entryB, j);
                if (boss.opInterrupt()) {
                    stop = true;
                    break;
                }
                X.clear();
                if (!guA || !guB)
                    continue;
                int found =
                    guA->intersectSurface(guB, X, tol3d, tol2d, steps, !join, ctx.interrupt);
                // Collected before the test for curves, since a pair that merely touches can give
                // a warning and no curves at all.
                warnings |= X.warnings;
                X.warnings = 0;
                if (found <= 0 || X.curveCount() == 0)
                    continue;
                // From here on X holds the curves meant for the A surface and Y the same curves
                // for the B surface, so that each can be clipped differently.
                GU_CurveNetwork Y;
                Y.copyCurves(X);
                Y.setSurfaces(primA, primB);
                // The clipping goes crosswise: Y, which will trim B, is clipped against A's loops,
                // and X against B's. Where one surface is already trimmed away, it should leave no
                // cut on the other. Without loops the curves stay as they are.
                if (mindholes) {
                    int clipped = 1;
                    if (std::unique_ptr<GD_TrimLoop> loops = currentLoops(primA, ctx.interrupt))
                        clipped &= Y.clipWithLoops(1, loops.get(), 1);
                    if (std::unique_ptr<GD_TrimLoop> loops = currentLoops(primB, ctx.interrupt))
                        clipped &= X.clipWithLoops(0, loops.get(), 1);
                    if (!clipped)
                        UTaddWarning("SOP", SOP_ERR_TEXT,
                                     "A surface's trim loops are too large to clip every "
                                     "intersection curve against: some were kept whole.");
                }
                if (join) {
                    netA[i]->takeCurves(X);
                    netB[j]->takeCurves(Y);
                } else {
                    // Reached only when generating profiles, as a Boolean cook forces join. Each
                    // pair lays its curves down at once, with trim mode 0.
                    if (target != SURFSECT_TARGET_B) {
                        X.setSurfaces(primA, primB);
                        if (X.buildTrims(0, 0, 1, profGroupA, tol2d, nullptr, ctx.interrupt) < 0 &&
                            !boss.stopped())
                            warnTrimBudget();
                        X.setSurfaces(nullptr, nullptr);
                    }
                    if (target != SURFSECT_TARGET_A && mergeB) {
                        if (Y.buildTrims(1, 0, 1, profGroupB, tol2d, nullptr, ctx.interrupt) < 0 &&
                            !boss.stopped())
                            warnTrimBudget();
                    }
                }
            }
            // Asked after the inner loop, because any B surface can still add curves to this
            // network.
            if (boolMode && netA[i]->curveCount() == 0) {
                // A surface that meets no B surface is kept or dropped whole.
                entryA[i] = insideOfB.isInside(primA) ? insideA : outsideA;
                // Only marked here: primA is still in surfA and may yet be needed for the tree of
                // insideOfA.
                if (!entryA[i])
                    killA->add(primA);
                else if (reverseA)
                    static_cast<GEO_SplineSurface *>(primA)->reverseU();
            }
        }

        int depth = -1;
        if (boss.opStart("Analysing Curve Network", 0, 0, &depth)) {
            // Input 1's surfaces are never written: the B pass runs only on
            // surfaces merged into the output.
            if (sawB && join && mergeB) {
                // B goes before A so that insideOfA, if it is needed, builds its tree before
                // trimSurface cuts the A surfaces.
                for (size_t j = 0; j < surfB.size() && j < netB.size(); j++) {
                    if (boss.opInterrupt())
                        break;
                    GEO_Primitive *primB = surfB[j];
                    // No curves means no profiles to make; in a Boolean cook the surface is kept
                    // or dropped whole, as on side A.
                    if (netB[j]->curveCount() == 0) {
                        if (!boolMode)
                            continue;
                        entryB[j] = insideOfA.isInside(primB) ? insideB : outsideB;
                        if (!entryB[j])
                            killB->add(primB);
                        else if (reverseB)
                            static_cast<GEO_SplineSurface *>(primB)->reverseU();
                        continue;
                    }
                    trimSurface(primB, profGroupB, 1, *netB[j], boolMode, tol2d, insideB,
                                outsideB, reverseB, ctx.interrupt);
                }
            }
            if (sawB && join) {
                for (size_t i = 0; i < surfA.size() && i < netA.size(); i++) {
                    if (boss.opInterrupt())
                        break;
                    // In a Boolean cook the fate of such a surface was already settled in the
                    // first loop.
                    if (netA[i]->curveCount() == 0)
                        continue;
                    trimSurface(surfA[i], profGroupA, 0, *netA[i], boolMode, tol2d, insideA,
                                outsideA, reverseA, ctx.interrupt);
                    // Happens in a user-defined operation that keeps parts of B alone: trimSurface
                    // builds nothing with both flags off, so the cut surface must go whole. B
                    // needs no such step, since with both its toggles off it is not merged.
                    if (boolMode && !insideA && !outsideA)
                        killA->add(surfA[i]);
                }
            }
            boss.opEnd(depth);
        }
        // Deletion waits until both passes are over. From here on surfA, surfB and the two inside
        // tests may hold pointers to deleted primitives and must not be used.
        if (boolMode) {
            deleteMembers(*gdp, killA);
            deleteMembers(*gdp, killB);
        }
        boss.opEnd(outerDepth);
    }
    // Stands outside the block above, as the groups exist even when the operation did not start.
    if (killA)
        gdp->primitiveGroups().destroyGroup(killA);
    if (killB)
        gdp->primitiveGroups().destroyGroup(killB);
    dropMerged();
    // The bits were gathered over all pairs, so each kind of warning appears once however many
    // pairs raised it.
    if (warnings & GU_ISECT_WARN_TOO_MANY_POINTS)
        UTaddWarning("SOP", SOP_ERR_TEXT,
                     "Some surface pairs cross their boundaries too often to be traced.");
    if (warnings & GU_ISECT_WARN_CLOSED_LOOP)
        UTaddWarning("SOP", SOP_ERR_TEXT,
                     "Some surfaces meet in closed loops inside both patches, which are not "
                     "traced.");
    if (warnings & GU_ISECT_WARN_TOUCHING)
        UTaddWarning("SOP", SOP_ERR_TEXT,
                     "Some surfaces touch or lie on one another without crossing, which is not "
                     "traced.");
    return finish();
}
