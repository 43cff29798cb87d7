/*
 * Trims the spline surfaces of a copied input with the curves lying in their profiles. A cook
 * copies the input, picks the surfaces (all of them, or those a group pattern names) and runs
 * prepare on a surface before its curves go through. Curves then become trim regions one at a time
 * in trimProfile, or are gathered by a shared builder that finishSurface closes into one region.
 * myProfiles points at the surface being worked on, so that the altitude parameter can refer to
 * that surface's own trim level.
 */
#include "sop/SOP_Trim.h"

#include "ch/CH_Manager.h"
#include "geo/GB_Group.h"
#include "geo/GD_Primitive.h"
#include "geo/GD_TrimCurveNetwork.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimRegion.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

enum { SOP_TRIM_ALTITUDE = 0 };
enum { SOP_WARN_NO_LOOP = 39, SOP_WARN_TWO_CROSSINGS = 40 };
// The loop builder's answers when it closes a region.
enum { TRIM_BUILD_OK = 0, TRIM_BUILD_NO_AREA = 1, TRIM_BUILD_CROSSINGS = 2 };
static_assert(TRIM_BUILD_CROSSINGS == 2, "GD_TrimCurveNetwork::buildRegion answers");

// A spline surface of the output with profiles that hold curves.
GEO_Profiles *trimmableProfiles(GB_Element *e)
{
    // A null element stays null through the cast, so list lookups can be passed in untested.
    auto *prim = static_cast<GEO_Primitive *>(e);
    if (!prim || !(prim->getTypeId() & GEOPRIMSPLINESURFS))
        return nullptr;
    // Valid only because the type bits were tested above; keep that test first.
    auto *surf = static_cast<GEO_SplineSurface *>(prim);
    GEO_Profiles *prof = surf->profiles(0);
    if (!prof || !surf->hasProfiles() || prof->numPrimitives() == 0)
        return nullptr;
    return prof;
}

// The profile curves of a container: polygons, NURB and Bezier curves.
std::vector<GD_Primitive *> profileCurves(GEO_Profiles *prof)
{
    std::vector<GD_Primitive *> out;
    for (unsigned i = 0; i < prof->numPrimitives(); i++) {
        GD_Primitive *p = prof->primitive(i);
        // The mask picks the curve kinds, and the cast makes sure that parameterRange and
        // trimProfile will find a face.
        if (p && (p->getTypeId() & (GD_PRIMPOLY | GD_PRIMNURBCURVE | GD_PRIMBEZCURVE)) &&
            dynamic_cast<GD_Face *>(p))
            out.push_back(p);
    }
    return out;
}

// A primitive that is not a face gets the empty range 0 to 0. This can happen for a curve named
// directly by a group, which does not pass through profileCurves.
void parameterRange(GD_Primitive *curve, float &u0, float &u1)
{
    u0 = u1 = 0;
    if (auto *face = dynamic_cast<GD_Face *>(curve))
        face->getParameterRange(u0, u1);
}

} // namespace

PRM_Template *SOPgetTrimTemplates()
{
    static PRM_Name opName("optype", " ");
    // cookGeometry compares the menu position with the TRIM_ constants, so the order of these
    // items must not change.
    static PRM_Name opItems[] = {PRM_Name("keepout", "Keep Outside"),
                                 PRM_Name("keepin", "Keep Inside"),
                                 PRM_Name("keepnatural", "Keep Natural"),
                                 PRM_Name("untrim", "Untrim"),
                                 PRM_Name("chgalt", "Change Altitude"), PRM_Name()};
    static PRM_ChoiceList opMenu(PRM_CHOICELIST_SINGLE, opItems);
    static PRM_Name indivName("individual", "Process profiles individually");
    static PRM_Name bigName("bigloop", "Build outer trim-loop explicitly");
    static PRM_Name tolName("trimtol", "Trimming Tolerance");
    static PRM_Name altName("altitude", "Altitude");
    // The altitude defaults to the surface's present trim level, so changing the altitude with the
    // default leaves the level as it was.
    static PRM_Default empty(0, ""), tolDef(0.0001f),
        altDef(0, "$ALTITUDE");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, &empty, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &opName, PRMzeroDefaults, &opMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &indivName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &bigName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &tolName, &tolDef, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_INT, 1, &altName, &altDef),
        PRM_Template()};
    return t;
}

const CH_LocalVariable *SOPgetTrimVariables()
{
    static const CH_LocalVariable v[] = {{"ALTITUDE", SOP_TRIM_ALTITUDE, 0}, {nullptr, 0, 0}};
    return v;
}

SOP_Trim::~SOP_Trim() {}

// Answers $ALTITUDE from the surface that prepare last set. Outside a cook, or before the first
// surface is reached, myProfiles is null and the value is 0.
float SOP_Trim::evalVariableValue(int index)
{
    if (index != SOP_TRIM_ALTITUDE)
        return SOP_Node::evalVariableValue(index);
    return myProfiles ? float(myProfiles->getTrimLevel()) : 0.0f;
}

void SOP_Trim::trimProfile(GD_Primitive *curve, GEO_Profiles *profiles, int operation)
{
    float u0, u1;
    parameterRange(curve, u0, u1);
    auto *face = dynamic_cast<GD_Face *>(curve);
    switch (operation) {
    case TRIM_KEEP_OUTSIDE:
    case TRIM_KEEP_INSIDE: {
        bool clockwise = face && face->isClockwise();
        // Gives the region a direction that does not depend on how the curve was drawn: clockwise
        // to keep the outside, counterclockwise to keep the inside. A counterclockwise curve over
        // 0 to 1 is therefore appended as 1 to 0 for Keep Outside and as 0 to 1 for Keep Inside.
        if ((operation == TRIM_KEEP_OUTSIDE) != clockwise)
            std::swap(u0, u1);
        if (GD_TrimRegion *r = profiles->newTrimRegion(0))
            r->appendCurve(curve, u0, u1);
        break;
    }
    // Here the range is never swapped: the direction the curve was drawn in decides which side is
    // kept.
    case TRIM_KEEP_NATURAL:
        if (GD_TrimRegion *r = profiles->newTrimRegion(1))
            r->appendCurve(curve, u0, u1);
        break;
    case TRIM_UNTRIM:
        // Runs from the last region down because deleting shifts the later ones. With regions 0, 1
        // and 2, deleting 1 moves 2 into its place, and that one was already visited.
        for (int i = profiles->getNumTrimRegions() - 1; i >= 0; i--) {
            GD_TrimRegion *r = profiles->getTrimRegion(unsigned(i));
            if (!r)
                continue;
            r->removeCurve(curve);
            if (r->numCurves() == 0)
                profiles->deleteTrimRegion(unsigned(i));
        }
        profiles->setTrimLevel(0);
        break;
    // The remaining operations do their work per surface in prepare, so a curve adds nothing.
    default: break;
    }
}

int SOP_Trim::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    // The choices read at time 0 do not follow keyframes, while the tolerance, group and altitude
    // are read at the cook time.
    const int op = evalInt("optype", 0, 0.0f);
    const int bigloop = evalInt("bigloop", 0, 0.0f);
    const int individual = evalInt("individual", 0, 0.0f);
    // With three curves and Keep Inside, individual processing makes three regions and combined
    // processing makes one. Keep Natural and Untrim go curve by curve whatever the toggle says.
    const bool perProfile = individual || op == TRIM_KEEP_NATURAL || op == TRIM_UNTRIM;
    myProfiles = nullptr;
    const float tol = evalFloat("trimtol", 0, t);

    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    // A fresh copy every cook: the trims below edit it in place.
    duplicateInput(0, ctx);

    UT_String pattern;
    evalString(pattern, "group", 0, t);
    GB_PrimitiveGroup *group = nullptr;
    const bool haveGroup = pattern.buffer() && *pattern.buffer();
    if (haveGroup) {
        group = parsePrimitiveGroups(pattern.buffer(), gdp, 1, 1);
        // An empty pattern means every surface, but a pattern that matches nothing is an error and
        // ends the cook. The inputs are locked by now and must be released before returning.
        if (!group) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
            unlockInputs();
            stealGlobalErrors();
            return UT_SEVERITY_ERROR;
        }
    }

    GU_Poll boss(ctx.interrupt);
    const bool started = boss.opStart("Trimming Surfaces");

    // Per surface: the state the curves of one surface share.
    std::unique_ptr<GD_TrimCurveNetwork> builder;
    int regionsBefore = 0;
    auto prepare = [&](GEO_Profiles *prof) {
        myProfiles = prof;
        // Must follow the assignment of myProfiles, since the expression may use $ALTITUDE. For a
        // surface at level 2, an altitude of $ALTITUDE + 1 gives 3.
        const int altitude = evalInt("altitude", 0, t);
        if (op == TRIM_CHANGE_ALTITUDE)
            prof->setTrimLevel(altitude);
        if (op == TRIM_REBUILD_NATURAL) {
            // A tree the interrupt stopped is not the surface's: its
            // regions stay as they are.
            std::unique_ptr<GD_TrimLoop> tree(prof->buildLoopTree(0, ctx.interrupt));
            if (!boss.stopped()) {
                prof->deleteTrimRegions(1);
                if (tree)
                    prof->buildRegionsFromLoops(tree.get());
            }
        }
        builder.reset();
        if (!perProfile)
            builder = std::make_unique<GD_TrimCurveNetwork>(op == TRIM_KEEP_OUTSIDE, tol);
        // Counted after a rebuild but before any curve is applied: regions added by the curves
        // would hide that the surface started untrimmed.
        regionsBefore = prof->getNumTrimRegions();
    };
    // Combined mode: one curve into the builder; true once it is complete.
    auto addToBuilder = [&](GD_Primitive *curve) {
        float u0, u1;
        parameterRange(curve, u0, u1);
        GD_TrimLoop *loop = curve->makeTrimLoop(u0, u1);
        // A curve that yields no loop is skipped, and the builder goes on waiting for more.
        return loop && builder->addCurve(curve, loop) != 0;
    };
    // Returns true only when the combined builder needs no more curves. Individual mode returns
    // false every time, so that callers visit all the curves.
    auto step = [&](GEO_Profiles *prof, GD_Primitive *curve) {
        if (perProfile) {
            trimProfile(curve, prof, op);
            return false;
        }
        return addToBuilder(curve);
    };
    // Runs once per surface, after its last curve, because it relies on regionsBefore and closes
    // the shared builder.
    auto finishSurface = [&](GEO_Profiles *prof, bool outerLoopRule) {
        // Keep Outside on a surface that had no regions also gets a region for the whole domain,
        // as the outer boundary around the cut. If regions existed already, it is added only when
        // bigloop is on.
        if (outerLoopRule &&
            ((op == TRIM_KEEP_OUTSIDE && (regionsBefore == 0 || bigloop)) ||
             (op == TRIM_KEEP_NATURAL && regionsBefore == 0 && bigloop)))
            prof->addDomainRegion(0, 1);
        if (builder) {
            GD_TrimRegion *region = prof->newTrimRegion(0);
            float box[4];
            prof->getDomainBox(box);
            // When no region could be made, the build is skipped and no warning is given.
            int r = region ? builder->buildRegion(box, region) : TRIM_BUILD_OK;
            if (r == TRIM_BUILD_NO_AREA)
                UTaddWarning("SOP", SOP_WARN_NO_LOOP, nullptr);
            else if (r == TRIM_BUILD_CROSSINGS)
                UTaddWarning("SOP", SOP_WARN_TWO_CROSSINGS, nullptr);
            builder.reset();
        }
    };

    if (started) {
        const GEO_PrimList &list = gdp->primitives();
        if (!haveGroup) {
            for (unsigned i = 0; i < gdp->numPrimitives(); i++) {
                if (boss.opInterrupt())
                    break;
                GEO_Profiles *prof = trimmableProfiles(gdp->primitive(i));
                if (!prof)
                    continue;
                prepare(prof);
                for (GD_Primitive *curve : profileCurves(prof))
                    if (step(prof, curve))
                        break;
                finishSurface(prof, true);
            }
        } else if (perProfile && op != TRIM_KEEP_OUTSIDE) {
            // Every curve acts on its own here, so one pass over the group's entries is enough. A
            // surface with several entries is simply prepared again for each one.
            GB_Element *e = nullptr, *sub = nullptr;
            for (int ok = list.headEntry(group, e, sub); ok; ok = list.nextEntry(group, e, sub)) {
                if (boss.opInterrupt())
                    break;
                GEO_Profiles *prof = trimmableProfiles(e);
                if (!prof)
                    continue;
                prepare(prof);
                if (sub)
                    trimProfile(static_cast<GD_Primitive *>(sub), prof, op);
                else
                    for (GD_Primitive *curve : profileCurves(prof))
                        trimProfile(curve, prof, op);
            }
        } else {
            // Combined curves and the outer boundary need each surface handled once as a whole,
            // but a group may name it through several entries. The distinct surfaces are collected
            // first, then the entries are walked again for each of them.
            GB_PrimitiveGroup *surfaces =
                gdp->primitiveGroups().newWorkingGroup("__sop_trimmed_surf__", 1);
            GB_Element *e = nullptr, *sub = nullptr;
            if (surfaces)
                for (int ok = list.headEntry(group, e, sub); ok;
                     ok = list.nextEntry(group, e, sub))
                    if (trimmableProfiles(e) && !surfaces->contains(e))
                        surfaces->add(e);
            for (GB_Element *s = surfaces ? list.head(surfaces) : nullptr; s;
                 s = list.next(s, surfaces)) {
                if (boss.opInterrupt())
                    break;
                // Not null, as only elements that passed this same test were added to the working
                // group.
                GEO_Profiles *prof = trimmableProfiles(s);
                prepare(prof);
                bool complete = false;
                for (int ok = list.headEntry(group, e, sub); ok && !complete;
                     ok = list.nextEntry(group, e, sub)) {
                    if (e != s)
                        continue;
                    // An entry naming a single curve applies just that curve; one naming the whole
                    // surface applies all its profile curves.
                    if (sub)
                        complete = step(prof, static_cast<GD_Primitive *>(sub));
                    else
                        for (GD_Primitive *curve : profileCurves(prof))
                            if ((complete = step(prof, curve)))
                                break;
                }
                finishSurface(prof, true);
            }
            // An interrupt only leaves the loop above, so the working group is still removed and
            // does not go out with the output.
            if (surfaces)
                gdp->destroyPrimitiveGroup(surfaces);
        }
    }

    builder.reset();
    // The pointer refers to geometry of this cook's output, so it is cleared before a later
    // evaluation of the altitude could follow it.
    myProfiles = nullptr;
    boss.opEnd();
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
