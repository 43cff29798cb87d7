/*
 * Sculpts the spline surfaces of input 0 with curves, in one of three forms chosen by how many
 * inputs are connected. With three or more, rest curves come from input 1 and deform curves from
 * input 2; with two, the surfaces' own profiles are the rest curves; with fewer, the profiles are
 * displaced by a distance. The cook gathers parameters and temporary groups into one
 * GU_CurveClayParms record and passes it to curveClay on the output. The cook finds parameters by
 * the names in the template table and menu choices by position, so both must change together.
 */
#include "sop/SOP_Curveclay.h"

#include "geo/GB_Group.h"
#include "geo/GD_Primitive.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/spline/GU_CurveClay.h"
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

enum { CLAY_SOP_WARN_NO_PROFILES = 38 };
// Positions in the projop menu; the order must match projItems, because the cook compares the
// stored index with these values.
enum { PROJ_X, PROJ_Y, PROJ_Z, PROJ_MINDIST, PROJ_OTHER };
// Positions in the deformop menu, in the order of deformItems. The normal takes 0, so the axes
// start at 1 here but at 0 in the projection enum.
enum { DEFORM_NORMAL, DEFORM_X, DEFORM_Y, DEFORM_Z, DEFORM_OTHER };

UT_Vector3 clayAxis(int axis)
{
    // The axis is used directly as an index, so callers must pass 0 to 2; clayAxis(1) gives (0, 1,
    // 0).
    UT_Vector3 v(0, 0, 0);
    v[axis] = 1;
    return v;
}

void claySurfaceGroupMenu(void *node, PRM_Name *items, int max, int, int)
{
    // The void pointer has to become an OP_Node before the dynamic cast can test it. A node that
    // is no SOP_Node gets an empty menu, made by writing the terminating entry first if there is
    // room.
    if (auto *sop = dynamic_cast<SOP_Node *>(static_cast<OP_Node *>(node)))
        sop->buildGroupMenu(1, items, max, SOP_GROUP_MENU_PRIMITIVES, 0);
    else if (items && max > 0)
        items[0] = PRM_Name();
}

bool claySplineSurface(const GEO_Primitive *p)
{
    return p && (p->getTypeId() & GEOPRIMSPLINESURFS);
}

// Adds the profiles of every spline surface of the output named by
// surfaces (all when null) that has any; the surfaces go to surfGroup.
// The number of profiles added.
int clayCollectProfiles(GU_Detail *gdp, const GB_PrimitiveGroup *surfaces,
                        GB_PrimitiveGroup *rest, GB_PrimitiveGroup *surfGroup)
{
    int n = 0;
    for (unsigned i = 0; i < gdp->numPrimitives(); i++) {
        GEO_Primitive *p = gdp->primitive(i);
        // The type test comes first because the static cast below relies on it.
        if (!claySplineSurface(p) || (surfaces && !surfaces->contains(p)))
            continue;
        auto *s = static_cast<GEO_SplineSurface *>(p);
        const GEO_Profiles *prof = s->getProfiles();
        if (!s->hasProfiles() || !prof)
            continue;
        if (surfGroup)
            surfGroup->add(s);
        for (unsigned k = 0; k < prof->numPrimitives(); k++) {
            if (!dynamic_cast<GD_Face *>(prof->primitive(k)))
                continue;
            // A profile lives in its surface's own profile list and not among the detail's
            // primitives, so the entry pairs it with the surface that holds it.
            rest->addEntry(s, prof->primitive(k));
            n++;
        }
    }
    return n;
}

}  // namespace

PRM_Template *SOPgetCurveclayTemplates()
{
    static PRM_Name faceName("facegroup", "Face Group");
    static PRM_Name surfName("surfgroup", "Surface Group");
    static PRM_ChoiceList surfMenu(PRM_CHOICELIST_SINGLE, claySurfaceGroupMenu);
    static PRM_Name divsName("divs", "Divisions on Face");
    static PRM_Name sharpName("sharp", "Sharpness");
    static PRM_Name refineName("refine", "Refinement");
    static PRM_Name switcherName("switcher", nullptr);
    // Each number is how many templates after the switcher belong to that page: projop and projdir
    // make 2, deformop through individual make 5. Adding or moving a parameter there means
    // changing these counts too.
    static PRM_Default pages[] = {PRM_Default(2, "Projection"), PRM_Default(5, "Displacement")};
    static PRM_Name projName("projop", "Projection Axis");
    static PRM_Name projItems[] = {PRM_Name("xaxis", "X"), PRM_Name("yaxis", "Y"),
                                   PRM_Name("zaxis", "Z"),
                                   PRM_Name("mindist", "Minimum Distance"),
                                   PRM_Name("other", "User Defined:"), PRM_Name()};
    static PRM_ChoiceList projMenu(PRM_CHOICELIST_SINGLE, projItems);
    static PRM_Name projDirName("projdir", "");
    static PRM_Name deformName("deformop", "Displacement Axis");
    static PRM_Name deformItems[] = {PRM_Name("snormal", "Surface Normal"),
                                     PRM_Name("xaxis", "X"), PRM_Name("yaxis", "Y"),
                                     PRM_Name("zaxis", "Z"), PRM_Name("other", "User Defined:"),
                                     PRM_Name()};
    static PRM_ChoiceList deformMenu(PRM_CHOICELIST_SINGLE, deformItems);
    static PRM_Name deformDirName("deformdir", "");
    static PRM_Name lenName("deformlen", "Distance");
    static PRM_Name insideName("deforminside", "Deform inside of loop");
    static PRM_Name indivName("individual", "Consider Profiles individually");
    static PRM_Range signedUnit(PRM_RANGE_HARD, -1, PRM_RANGE_HARD, 1);
    // The templates point at the names, menus and ranges above, which are static so that they
    // outlive this call. The empty template ends the table.
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &faceName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &surfName, nullptr, &surfMenu),
        PRM_Template(PRM_WORD_INT, 1, &divsName, PRMtenDefaults, nullptr, &PRMrange3),
        PRM_Template(PRM_WORD_FLOAT, 1, &sharpName, PRMhalfDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 1, &refineName, PRMhalfDefaults, nullptr, &signedUnit),
        PRM_Template(PRM_WORD_SWITCHER, 2, &switcherName, pages),
        PRM_Template(PRM_WORD_MENU, 1, &projName, PRMzeroDefaults, &projMenu),
        PRM_Template(PRM_WORD_FLOAT, 3, &projDirName, PRMzAxisDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &deformName, PRMzeroDefaults, &deformMenu),
        PRM_Template(PRM_WORD_FLOAT, 3, &deformDirName, PRMzAxisDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &lenName, PRMzeroDefaults, nullptr, &PRMrange20),
        PRM_Template(PRM_WORD_TOGGLE, 1, &insideName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &indivName, PRMoneDefaults),
        PRM_Template()};
    return t;
}

SOP_Curveclay::~SOP_Curveclay() {}

int SOP_Curveclay::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    GU_Detail *restIn = inputGeo(1, ctx);
    GU_Detail *deformIn = inputGeo(2, ctx);
    GU_CurveClayParms parms;
    parms.interrupt = ctx.interrupt;
    // The output must be filled before the group patterns are parsed and the profiles collected,
    // since both work on its primitives.
    duplicateInput(0, ctx);
    parms.divs = evalInt("divs", 0, t);
    parms.sharp = evalFloat("sharp", 0, t);
    parms.refine = evalFloat("refine", 0, t);
    // The hard minimum keeps divs at 0 or more; a synth may still store a
    // count past what the sculpting samples per face.
    if (!SOPcheckMagnitude("Divisions on Face", parms.divs, GU_CLAY_MAX_DIVS))
        parms.divs = 0;
    UT_String faceText, surfText;
    evalString(faceText, "facegroup", 0, t);
    evalString(surfText, "surfgroup", 0, t);
    const bool haveFace = faceText.buffer() && *faceText.buffer();
    const bool haveSurf = surfText.buffer() && *surfText.buffer();
    OP_GroupParser &parser = getGroupParser();
    // Every face primitive of d in a temporary group of that name.
    auto faceGroupOf = [&](GU_Detail *d, const char *name) -> GB_PrimitiveGroup * {
        auto *g = static_cast<GB_PrimitiveGroup *>(parser.createTempPrimGroup(d, name));
        // A null detail or a failed group skips the loop, and the null group is returned as it is.
        for (unsigned i = 0; d && g && i < d->numPrimitives(); i++)
            if (dynamic_cast<GEO_Face *>(d->primitive(i)))
                g->add(d->primitive(i));
        return g;
    };
    // The surface group: the surfaces the profiles are taken from, or in
    // the three-input form the surfaces the rest faces project onto; all
    // spline surfaces when the pattern is empty.
    GB_PrimitiveGroup *surfNamed = nullptr;
    if (haveSurf) {
        // A pattern that fails to parse leaves surfNamed null, which would otherwise read as all
        // surfaces; the error added here keeps the cook from going on with that meaning.
        surfNamed = parsePrimitiveGroupsCopy(surfText.buffer());
        if (!surfNamed)
            UTaddError("SOP", SOP_ERR_BAD_GROUP, surfText.buffer());
    }
    // Rest faces from the surfaces' profiles: the named group (its profile
    // entries, and every profile of the surfaces it holds), else every
    // profile of the surface group's spline surfaces.
    auto profilesAsRest = [&]() {
        auto *rest = static_cast<GB_PrimitiveGroup *>(
            parser.createTempPrimGroup(gdp, "__sop_curveclay_restfaces__"));
        auto *surfs = static_cast<GB_PrimitiveGroup *>(
            parser.createTempPrimGroup(gdp, "__sop_curveclay_surfaces__"));
        if (!rest || !surfs)
            return;
        int n = 0;
        if (haveFace) {
            GB_PrimitiveGroup *named = parsePrimitiveGroups(faceText.buffer());
            if (!named) {
                UTaddError("SOP", SOP_ERR_BAD_GROUP, faceText.buffer());
                return;
            }
            GB_Element *e = nullptr, *sub = nullptr;
            const GEO_PrimList &list = gdp->primitives();
            // Single profiles named by the pattern come first. Each also puts its surface in
            // surfs, which the pass over whole surfaces below depends on.
            if (named->hasSubEntries()) {
                for (int ok = list.headEntry(named, e, sub); ok;
                     ok = list.nextEntry(named, e, sub))
                    if (sub && claySplineSurface(static_cast<GEO_Primitive *>(e))) {
                        rest->addEntry(e, sub);
                        surfs->add(e);
                        n++;
                    }
            }
            for (GB_Element *x = list.head(named); x; x = list.next(x, named)) {
                auto *p = static_cast<GEO_Primitive *>(x);
                // A surface already in surfs is passed over, so one with profiles picked by name
                // keeps just those and none is counted twice. If the pattern gives one profile of
                // a surface and also the surface itself, n grows by 1, not by its full number of
                // profiles.
                if (claySplineSurface(p) && !surfs->contains(p)) {
                    // clayCollectProfiles filters by group, so a group of one surface limits it to
                    // that surface.
                    auto *one = static_cast<GB_PrimitiveGroup *>(parser.createTempPrimGroup(gdp));
                    one->add(p);
                    n += clayCollectProfiles(gdp, one, rest, surfs);
                }
            }
        } else {
            n = clayCollectProfiles(gdp, surfNamed, rest, surfs);
        }
        // Finding no profiles is a warning only: the empty groups are still stored and the cook
        // carries on.
        if (!n)
            UTaddWarning("SOP", CLAY_SOP_WARN_NO_PROFILES);
        parms.restFaces = rest;
        parms.surfaces = surfs;
        // The profiles belong to surfaces of the output, so the output itself is the rest detail.
        parms.restGdp = gdp;
    };
    const int connected = nConnectedInputs();
    // Errors so far sit in the global manager, not yet in the node's, so that is the one to ask. A
    // bad surface pattern skips all three forms.
    if (UTgetErrorManager()->getSeverity() < UT_SEVERITY_ERROR) {
        if (connected >= 3) {
            parms.restGdp = restIn;
            parms.deformGdp = deformIn;
            if (haveFace) {
                parms.restFaces = restIn ? parsePrimitiveGroups(faceText.buffer(), restIn)
                                         : nullptr;
                if (!parms.restFaces)
                    UTaddError("SOP", SOP_ERR_BAD_GROUP, faceText.buffer());
            } else {
                parms.restFaces =
                    restIn ? faceGroupOf(restIn, "__sop_curveclay_restfaces__") : nullptr;
            }
            parms.surfaces = surfNamed;
            parms.deformFaces =
                deformIn ? faceGroupOf(deformIn, "__sop_curveclay_deformfaces__") : nullptr;
            // Menus and toggles are read at time 0, while directions and distances follow the cook
            // time. As an example, projop 1 gives projType 1 along (0, 1, 0), and 3 gives projType
            // 0 with no direction set.
            const int proj = evalInt("projop", 0, 0.0f);
            if (proj == PROJ_MINDIST) {
                parms.projType = 0;
            } else {
                parms.projType = 1;
                if (proj == PROJ_OTHER) {
                    for (int i = 0; i < 3; i++)
                        parms.projDir[i] = evalFloat("projdir", i, t);
                    // Only the direction counts: (0, 0, 5) becomes (0, 0, 1).
                    parms.projDir.normalize();
                } else {
                    // An index outside the menu falls back to the Z axis.
                    parms.projDir = clayAxis(proj >= PROJ_X && proj <= PROJ_Z ? proj : 2);
                }
            }
        } else if (connected == 2) {
            profilesAsRest();
            parms.projType = 2;
            parms.deformType = 0;
            // The deform curves are read from input 2 in this form as well, so having nothing
            // there is an error.
            if (!deformIn)
                UTaddError("SOP", SOP_ERR_INVALID_SOURCE, "");
            else
                parms.deformFaces = faceGroupOf(deformIn, "__sop_curveclay_deformfaces__");
            parms.deformGdp = deformIn;
        } else {
            profilesAsRest();
            parms.projType = 2;
            // A value past the menu (a synth may store any) keeps the
            // record's own kind: no displacement.
            const int def = evalInt("deformop", 0, 0.0f);
            if (def == DEFORM_NORMAL) {
                parms.deformType = 2;
            } else if (def == DEFORM_OTHER) {
                parms.deformType = 1;
                for (int i = 0; i < 3; i++)
                    parms.deformDir[i] = evalFloat("deformdir", i, t);
                parms.deformDir.normalize();
            } else if (def >= DEFORM_X && def <= DEFORM_Z) {
                parms.deformType = 1;
                // Subtracting DEFORM_X turns the menu position into an axis index: Y is stored as
                // 2, and 2 - 1 = 1 gives (0, 1, 0).
                parms.deformDir = clayAxis(def - DEFORM_X);
            }
            parms.deformLen = evalFloat("deformlen", 0, t);
            parms.deformInside = evalInt("deforminside", 0, 0.0f);
            parms.individual = evalInt("individual", 0, 0.0f);
        }
    }
    // Moves the errors raised above to the node's manager; without this the test below would not
    // see them and the sculpting would run on an incomplete record.
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        gdp->curveClay(parms);
        gdp->markCachesDirty(3);
    }
    // The record points into the details of inputs 1 and 2, so the inputs stay locked until
    // curveClay has returned.
    unlockInputs();
    // Picks up whatever was reported since the first transfer, so that the returned severity
    // includes the sculpting.
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
