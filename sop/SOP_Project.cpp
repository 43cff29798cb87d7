/*
 * Projects the faces of input 0 onto the spline surfaces in a copy of input 1 and leaves the
 * result in gdp. The cook locks the inputs, reads parameters, copies the surfaces, parses both
 * group patterns, fills one GU_ProjectParms and then walks the surfaces, picking faces for each by
 * the cycle menu. That one parms object is shared by every projection of the cook. The template
 * list and the cook are tied together by parameter names and menu positions, so reordering a menu
 * changes what the cook does.
 */
#include "sop/SOP_Project.h"

#include <vector>

#include "geo/GB_Group.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/GU_Primitive.h"
#include "gu/spline/GU_ProjectParms.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

// The primitive kinds the operator reads: faces of input 0 (polygons and
// curves) and spline surfaces of the output.
const unsigned theProjectFaceMask = 0xF;
// The two masks share no bit (0xF against 0x60), so faces and surfaces are picked by separate type
// bits. The assertion stops the build if the surface constant gains or loses a kind.
const unsigned theProjectSurfaceMask = GEOPRIMSPLINESURFS;
static_assert(GEOPRIMSPLINESURFS == 0x60, "NURB and Bezier surfaces");

// The folder switcher as the template stores it.
const unsigned theProjectSwitcherType = 0x20000401u;

// The members of a detail of the kinds in mask and (when given) of group,
// in order.
template <typename T>
std::vector<T *> projectMembers(GU_Detail &d, unsigned mask, const GB_PrimitiveGroup *group)
{
    // A null group lets through every primitive of the wanted kinds. The list keeps the detail's
    // order, which the cook relies on when it pairs surface k with face k.
    std::vector<T *> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        GEO_Primitive *p = d.primitive(i);
        if (!(p->getTypeId() & mask) || (group && !group->contains(p)))
            continue;
        // The mask tests the stored type id, the cast tests the C++ class. A primitive that passes
        // the first but is not a T is left out, so the result holds no null pointers.
        if (T *t = dynamic_cast<T *>(p))
            out.push_back(t);
    }
    return out;
}

// The axis menu's index 0, 1, 2 as the coordinate bit 1, 2, 4.
int projectAxisBit(int index)
{
    // An index outside 0 to 2 falls back to bit 1, the X coordinate, so the result has exactly one
    // bit set.
    return index == 1 ? 2 : (index == 2 ? 4 : 1);
}

} // namespace

PRM_Template *SOPgetProjectTemplates()
{
    // The returned templates are built from the addresses of these entries, so the tables are
    // static and outlive the call. Templates pick names by index: a name inserted in the middle
    // shifts the later ones, such as names[12] for ufrom, and their uses must be renumbered.
    static PRM_Name names[] = {
        PRM_Name("facegroup", "Face Group"),
        PRM_Name("surfgroup", "Surface Group"),
        PRM_Name("switcher", nullptr),
        PRM_Name("axis", "Axis"),
        PRM_Name("vector", "Vector"),
        PRM_Name("projside", "Side"),
        PRM_Name("sdivs", "Divisions per Span"),
        PRM_Name("rtolerance", "Ray Tolerance"),
        PRM_Name("ftolerance", "Fit Tolerance"),
        PRM_Name("order", "Order"),
        PRM_Name("csharp", "Preserve Sharp Corners"),
        PRM_Name("accurate", "Super Accurate Projection"),
        PRM_Name("ufrom", "U From"),
        PRM_Name("vfrom", "V From"),
        PRM_Name("userange", "Map Profile to Range:"),
        PRM_Name("urange", "U Range"),
        PRM_Name("vrange", "V Range"),
        PRM_Name("maptype", "Mapping Type"),
    };
    // Item positions are the SOP_ProjectCycle values the cook switches on, so both orders must
    // match. The empty name ends the list.
    static PRM_Name cycleItems[] = {PRM_Name("allseq", "All On Each Surface In Sequence"),
                                    PRM_Name("allover", "All On Each Surface Overlapping"),
                                    PRM_Name("oneeach", "One Per Surface"),
                                    PRM_Name("cycled", "Cycled"), PRM_Name()};
    // Positions follow SOP_ProjectAxis; "Minimum Distance", for example, evaluates to 4, which is
    // SOP_PROJECT_MINIMUM.
    static PRM_Name axisItems[] = {PRM_Name("xaxis", "X"),
                                   PRM_Name("yaxis", "Y"),
                                   PRM_Name("zaxis", "Z"),
                                   PRM_Name("fnorm", "Face Normal"),
                                   PRM_Name("mindist", "Minimum Distance"),
                                   PRM_Name("other", "User Defined:"),
                                   PRM_Name()};
    static PRM_Name sideItems[] = {PRM_Name("closest", "Closest"),
                                   PRM_Name("farthest", "Farthest"), PRM_Name()};
    static PRM_Name fromItems[] = {PRM_Name("uvx", "X Coordinate"),
                                   PRM_Name("uvy", "Y Coordinate"),
                                   PRM_Name("uvz", "Z Coordinate"), PRM_Name()};
    static PRM_Name mapItems[] = {PRM_Name("unif", "Uniform"),
                                  PRM_Name("chordlen", "Chord Length"), PRM_Name()};
    static PRM_ChoiceList cycleMenu(PRM_CHOICELIST_SINGLE, cycleItems);
    static PRM_ChoiceList axisMenu(PRM_CHOICELIST_SINGLE, axisItems);
    static PRM_ChoiceList sideMenu(PRM_CHOICELIST_SINGLE, sideItems);
    static PRM_ChoiceList fromMenu(PRM_CHOICELIST_SINGLE, fromItems);
    static PRM_ChoiceList mapMenu(PRM_CHOICELIST_SINGLE, mapItems);
    // Each number is how many templates after the switcher belong to that folder: 10 from axis to
    // accurate (uvgap included), then 6 from ufrom to maptype. Adding, removing or moving a
    // parameter needs the matching count changed, or the folder boundary falls in the wrong place.
    static PRM_Default folders[] = {PRM_Default(10, "Along Vector"),
                                    PRM_Default(6, "Parametrically")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &names[0], nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &names[1], nullptr, &SOPprimGroupMenu(),
                     nullptr, nullptr, SOPmenuInput(1)),
        PRM_Template(PRM_WORD_MENU, 1, &PRMcycleName, PRMzeroDefaults, &cycleMenu),
        PRM_Template(theProjectSwitcherType, 2, &names[2], folders),
        PRM_Template(PRM_WORD_MENU, 1, &names[3], PRMtwoDefaults, &axisMenu),
        PRM_Template(PRM_WORD_FLOAT, 3, &names[4], PRMzAxisDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &names[5], PRMzeroDefaults, &sideMenu),
        PRM_Template(PRM_WORD_INT, 1, &names[6], PRMtenDefaults, nullptr, &PRMrange3),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[7], PRMhundredthDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[8], PRMthousandthDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 1, &PRMuvgapName, PRMpointOneDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_INT, 1, &names[9], PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[10], PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[11], PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &names[12], PRMzeroDefaults, &fromMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[13], PRMoneDefaults, &fromMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[14], PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 2, &names[15], PRMtenthNineTenthsDefaults),
        PRM_Template(PRM_WORD_FLOAT, 2, &names[16], PRMtenthNineTenthsDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &names[17], PRMzeroDefaults, &mapMenu),
        PRM_Template()};
    return t;
}

SOP_Project::~SOP_Project() {}

int SOP_Project::cookGeometry(OP_Context &ctx)
{
    GU_ProjectParms parms;
    parms.interrupt = ctx.interrupt;
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    // The numeric values below are read at the cook's time, so they can follow animation; the
    // menus and toggles further down are read at time 0.
    const float t = ctx.time;
    const float urange[2] = {evalFloat("urange", 0, t), evalFloat("urange", 1, t)};
    const float vrange[2] = {evalFloat("vrange", 0, t), evalFloat("vrange", 1, t)};
    const UT_Vector3 vector(evalFloat("vector", 0, t), evalFloat("vector", 1, t),
                            evalFloat("vector", 2, t));
    const float rayTol = evalFloat("rtolerance", 0, t);
    const float fitTol = evalFloat("ftolerance", 0, t);
    const int divisions = evalInt("sdivs", 0, t);
    const int order = evalInt("order", 0, t);
    const float gap = evalFloat("uvgap", 0, t);

    // The copy has to exist before the surface group is parsed, because that group is matched
    // against the primitives of gdp and not those of input 1.
    duplicateInput(1, ctx);
    GU_Detail *faces = inputGeo(0, ctx);
    stealGlobalErrors();
    // From here on the inputs are locked, so each early exit unlocks them and then gathers the
    // global errors before it reads the severity.
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR || !gdp || !faces) {
        unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }

    UT_String facePattern, surfPattern;
    evalString(facePattern, "facegroup", 0, t);
    evalString(surfPattern, "surfgroup", 0, t);
    const GB_PrimitiveGroup *faceGroup = nullptr, *surfGroup = nullptr;
    bool badGroup = false;
    // An empty pattern leaves the group null, which projectMembers takes as no restriction. A
    // pattern that cannot be parsed is an error instead, so a mistyped name does not end up
    // selecting everything.
    if (facePattern.buffer() && *facePattern.buffer()) {
        faceGroup = parsePrimitiveGroups(facePattern.buffer(), faces);
        if (!faceGroup) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, facePattern.buffer());
            badGroup = true;
        }
    }
    // Skipped once the face pattern has failed, so one cook reports at most one bad group.
    if (!badGroup && surfPattern.buffer() && *surfPattern.buffer()) {
        surfGroup = parsePrimitiveGroups(surfPattern.buffer(), gdp);
        if (!surfGroup) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, surfPattern.buffer());
            badGroup = true;
        }
    }
    if (badGroup) {
        unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }

    parms.method = evalInt("switcher", 0, 0.0f) == 0 ? GU_PROJECT_ALONG_VECTOR
                                                      : GU_PROJECT_PARAMETRIC;
    parms.side = evalInt("projside", 0, 0.0f) == 1 ? GU_PROJECT_FARTHEST : GU_PROJECT_NEAREST;
    parms.divisions = divisions;
    parms.rayTolerance = rayTol;
    parms.fitTolerance = fitTol;
    parms.gapTolerance = gap;
    parms.fitOrder = order;
    parms.rayOption = 0;
    parms.accurate = evalInt("accurate", 0, 0.0f);
    parms.fitOption = evalInt("csharp", 0, 0.0f);
    parms.useRange = evalInt("userange", 0, 0.0f);
    // The range is stored as u start, u end, v start, v end.
    parms.range[0] = urange[0];
    parms.range[1] = urange[1];
    parms.range[2] = vrange[0];
    parms.range[3] = vrange[1];
    // Uniform, menu position 0, gives 1; Chord Length gives 0.
    parms.rangeOption = evalInt("maptype", 0, 0.0f) == 0;
    parms.uFrom = projectAxisBit(evalInt("ufrom", 0, 0.0f));
    parms.vFrom = projectAxisBit(evalInt("vfrom", 0, 0.0f));
    // Runs after side has been set from the projside menu, since the minimum distance case
    // replaces that value. The face normal and minimum distance cases assign no direction, which
    // then keeps its initial value from GU_ProjectParms.
    switch (evalInt("axis", 0, 0.0f)) {
    case SOP_PROJECT_AXIS_X:
        parms.direction = UT_Vector3(1, 0, 0);
        break;
    case SOP_PROJECT_AXIS_Y:
        parms.direction = UT_Vector3(0, 1, 0);
        break;
    case SOP_PROJECT_AXIS_Z:
        parms.direction = UT_Vector3(0, 0, 1);
        break;
    case SOP_PROJECT_FACE_NORMAL:
        parms.useFaceNormal = 1;
        break;
    case SOP_PROJECT_MINIMUM:
        parms.side = GU_PROJECT_MINIMUM_DISTANCE;
        break;
    default:
        parms.direction = vector;
        break;
    }

    GU_Poll intr(ctx.interrupt);
    if (intr.opStart("Projecting Faces")) {
        std::vector<GEO_Primitive *> surfaces =
            projectMembers<GEO_Primitive>(*gdp, theProjectSurfaceMask, surfGroup);
        std::vector<GEO_Face *> faceList =
            projectMembers<GEO_Face>(*faces, theProjectFaceMask, faceGroup);
        // Converts a primitive to the class that does the projecting; the result is null when it
        // is not a GU_SplineSurface, and the loop then passes over that surface.
        auto utility = [](GEO_Primitive *p) {
            return dynamic_cast<GU_SplineSurface *>(GUprimitive(p));
        };
        const int cycle = evalInt("cycle", 0, 0.0f);
        bool stop = false;
        // The index s also counts surfaces that are passed over. If surface 1 of three is skipped,
        // surface 2 is still paired with face 2 and face 1 goes unused.
        for (size_t s = 0; s < surfaces.size() && !stop; s++) {
            GU_SplineSurface *surface = utility(surfaces[s]);
            if (!surface)
                continue;
            // A break inside the switch leaves just the switch or the inner face loop; setting
            // stop is what ends the walk over the surfaces.
            switch (cycle) {
            case SOP_PROJECT_ALL_OVERLAP:
                for (GEO_Face *f : faceList) {
                    if (intr.opInterrupt()) {
                        stop = true;
                        break;
                    }
                    // A failure ends this surface's faces only.
                    if (surface->projectFace(f, parms) < 0)
                        break;
                }
                break;
            case SOP_PROJECT_ONE_EACH:
                // With 5 surfaces and 3 faces, surfaces 0 to 2 get a face and the walk stops at s
                // = 3, leaving surfaces 3 and 4 as copied.
                if (s >= faceList.size()) {
                    stop = true;
                    break;
                }
                // The interrupt is polled first, so no projection starts after the user cancels.
                // Unlike the overlapping cycle, a negative result here ends the whole walk.
                stop = intr.opInterrupt() || surface->projectFace(faceList[s], parms) < 0;
                break;
            case SOP_PROJECT_CYCLED:
                // Checked before the remainder below, which would otherwise divide by zero.
                if (faceList.empty()) {
                    stop = true;
                    break;
                }
                // With 5 surfaces and 3 faces the faces used are 0, 1, 2, 0, 1.
                stop = intr.opInterrupt() ||
                       surface->projectFace(faceList[s % faceList.size()], parms) < 0;
                break;
            default:
                // Here the list serves just to tell whether there is something to project; the
                // call below takes the group and the input detail instead.
                if (faceList.empty()) {
                    stop = true;
                    break;
                }
                stop = intr.opInterrupt() ||
                       surface->projectFaceGroup(faceGroup, parms, faces) < 0;
                break;
            }
        }
    }
    intr.opEnd();
    // The projections read faces and faceGroup from the locked input, so the lock is released
    // after the last of them.
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
