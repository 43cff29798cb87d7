/*
 * Copies the first input and then either extracts the face profiles of its spline surfaces as
 * separate geometry or remaps them in place to new U and V ranges. The cook reads its parameters
 * into one ProfileWork, gathers the surfaces and single profiles to handle, and passes each down
 * to profileOne, which does the work for one profile. Extraction without keeping surfaces marks
 * them in a temporary group during the loop, and they are deleted only after it. An interruption
 * ends the loop but not this cleanup.
 */
#include "sop/SOP_Profile.h"

#include <utility>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GD_Primitive.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/GU_Primitive.h"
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

// The folder switcher as the template stores it.
const unsigned theProfileSwitcherType = 0x20000401u;
// The group collecting the surfaces whose profiles were extracted, for
// deletion at the end of the cook.
const char *const theProfileDeleteGroup = "__sop_profile_surfs__";

// Settings of one cook, constant while the profiles are handled. The initial values matter: with
// both "parametric" and "smooth" off, the cook leaves divisions, order, sharp and tolerance as
// they are here, and extractProfile still receives them.
struct ProfileWork {
    bool extract = true;
    int parametric = 0, smooth = 1;
    int divisions = 10, order = 4, sharp = 1;
    float tolerance = 0.001f;
    int deleteProfiles = 0;
    // Null when surfaces are kept or profiles are only remapped; profileOne then collects nothing.
    GB_PrimitiveGroup *deleteGroup = nullptr;
    float urange[2] = {0.1f, 0.9f}, vrange[2] = {0.1f, 0.9f};
    int uniform = 1;
};

// Profile k of the surface, when it is a face profile; k moves past it
// (it stays when the profile is deleted, as the next one takes its place).
void profileOne(GEO_SplineSurface &surface, GU_SplineSurface &utility, GEO_Profiles &profiles,
                unsigned &k, const ProfileWork &w, GU_Detail &gdp, UT_Interrupt *intr)
{
    GD_Primitive *p = profiles.primitive(k);
    // Profiles of other types are stepped over in both modes. A surface holding nothing else is
    // therefore never added to the delete group and survives the cook.
    if (!(p->getTypeId() & GD_PRIMALL)) {
        k++;
        return;
    }
    // Remapping changes the profile where it is and returns before the code that collects surfaces
    // or deletes profiles.
    if (!w.extract) {
        profiles.mapProfile(int(k), w.urange[0], w.urange[1], w.vrange[0], w.vrange[1],
                            w.uniform);
        k++;
        return;
    }
    if (w.parametric)
        utility.profileToFace(p, 0);
    else
        utility.extractProfile(p, w.smooth, w.divisions, w.tolerance, w.sharp, w.order, 0, intr);
    // Collected at once, so that an interruption later still deletes the
    // surface.
    if (w.deleteGroup && !w.deleteGroup->contains(&surface))
        w.deleteGroup->add(&surface);
    if (!w.deleteProfiles) {
        k++;
        return;
    }
    // No group entry may go on naming the profile.
    for (GB_Group *g = gdp.primitiveGroups().head(); g; g = GB_GroupList::following(g))
        if (g->isOrdered())
            g->removeEntry(&surface, p);
    profiles.deletePrimitive(p, 1);
}

// The surface's profile container and utility interface, or false.
bool profileParts(GEO_SplineSurface &surface, GEO_Profiles *&profiles, GU_SplineSurface *&utility)
{
    // Both outputs are written even when the result is false, so either may be null then.
    profiles = surface.hasProfiles() ? surface.profiles(0) : nullptr;
    utility = dynamic_cast<GU_SplineSurface *>(GUprimitive(&surface));
    return profiles && utility;
}

// Every face profile of the surface in order; false when interrupted.
bool profileSurface(GEO_SplineSurface &surface, const ProfileWork &w, GU_Detail &gdp,
                    UT_Interrupt *intr)
{
    GEO_Profiles *profiles = nullptr;
    GU_SplineSurface *utility = nullptr;
    // Having nothing to work on counts as success, since false would make the caller stop the
    // whole loop.
    if (!profileParts(surface, profiles, utility))
        return true;
    // The count is read again on each pass because profileOne may shrink it. With three face
    // profiles and deletion on, k stays 0 while the count goes 3, 2, 1, 0; with deletion off, k
    // goes 0, 1, 2 and the count stays 3.
    for (unsigned k = 0; k < profiles->numPrimitives();) {
        profileOne(surface, *utility, *profiles, k, w, gdp, intr);
        if (intr && intr->opInterrupt())
            return false;
    }
    return true;
}

// The one profile of the surface a group entry names, when the surface
// still holds it; false when interrupted.
bool profileEntry(GEO_SplineSurface &surface, const GB_Element *profile, const ProfileWork &w,
                  GU_Detail &gdp, UT_Interrupt *intr)
{
    GEO_Profiles *profiles = nullptr;
    GU_SplineSurface *utility = nullptr;
    if (!profileParts(surface, profiles, utility))
        return true;
    for (unsigned k = 0; k < profiles->numPrimitives(); k++) {
        // Only addresses are compared and the entry is not dereferenced, so a profile that an
        // earlier entry deleted is simply not found, and the function returns true at the end.
        if (profiles->basePrimitive(k) != profile)
            continue;
        profileOne(surface, *utility, *profiles, k, w, gdp, intr);
        // Returning right after the match means that it does not matter whether profileOne moved
        // k.
        return !(intr && intr->opInterrupt());
    }
    return true;
}

} // namespace

PRM_Template *SOPgetProfileTemplates()
{
    // These arrays are static because the templates refer to them by address and outlive this
    // call.
    static PRM_Name names[] = {
        PRM_Name("parametric", "Parametrically to X Y"),
        PRM_Name("smooth", "Smooth Curve"),
        PRM_Name("sdivs", "Divisions per Span"),
        PRM_Name("tolerance", "Tolerance"),
        PRM_Name("order", "Order"),
        PRM_Name("csharp", "Preserve Sharp Corners"),
        PRM_Name("keepsurf", "Keep Surface"),
        PRM_Name("delprof", "Delete Original Profile"),
        PRM_Name("maptype", "Mapping Type"),
        PRM_Name("urange", "U Range"),
        PRM_Name("vrange", "V Range"),
    };
    static PRM_Name mapItems[] = {PRM_Name("unif", "Uniform"),
                                  PRM_Name("chordlen", "Chord Length"), PRM_Name()};
    static PRM_ChoiceList mapMenu(PRM_CHOICELIST_SINGLE, mapItems);
    // Each number is how many of the templates after the switcher belong to the folder: the 8 from
    // "parametric" to "delprof", then the 3 from "maptype" to "vrange". Adding or moving a
    // parameter means adjusting these counts.
    static PRM_Default folders[] = {PRM_Default(8, "Extract"), PRM_Default(3, "Remap")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(theProfileSwitcherType, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[0], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[1], PRMoneDefaults),
        PRM_Template(PRM_WORD_INT, 1, &names[2], PRMtenDefaults, nullptr, &PRMrange3),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[3], PRMthousandthDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_INT, 1, &names[4], PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[5], PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[6], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[7], PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &names[8], PRMzeroDefaults, &mapMenu),
        PRM_Template(PRM_WORD_FLOAT, 2, &names[9], PRMtenthNineTenthsDefaults),
        PRM_Template(PRM_WORD_FLOAT, 2, &names[10], PRMtenthNineTenthsDefaults),
        PRM_Template()};
    return t;
}

SOP_Profile::~SOP_Profile() {}

// Once the inputs are locked, each way out has to unlock them, as the two error returns below and
// the normal end do. The result is the severity of the errors gathered.
int SOP_Profile::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    ProfileWork w;
    w.parametric = evalInt("parametric", 0, 0.0f);
    w.smooth = evalInt("smooth", 0, 0.0f);
    w.urange[0] = evalFloat("urange", 0, t);
    w.urange[1] = evalFloat("urange", 1, t);
    w.vrange[0] = evalFloat("vrange", 0, t);
    w.vrange[1] = evalFloat("vrange", 1, t);
    // These four affect only a smooth, non-parametric extraction, so they are not evaluated
    // otherwise.
    if (w.smooth && !w.parametric) {
        w.tolerance = evalFloat("tolerance", 0, t);
        w.divisions = evalInt("sdivs", 0, t);
        w.order = evalInt("order", 0, t);
        w.sharp = evalInt("csharp", 0, 0.0f);
    }
    duplicateInput(0, ctx);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR) {
        unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }

    UT_String pattern;
    evalString(pattern, "group", 0, t);
    const GB_PrimitiveGroup *group = nullptr;
    // An empty pattern leaves group null, which later selects every surface; a pattern that cannot
    // be parsed is an error instead.
    if (pattern.buffer() && *pattern.buffer()) {
        group = parsePrimitiveGroups(pattern.buffer(), gdp);
        if (!group) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
            unlockInputs();
            stealGlobalErrors();
            return UT_SEVERITY_ERROR;
        }
    }

    // Folder 0, "Extract", selects extraction and folder 1 remapping. Likewise menu item 0,
    // "Uniform", gives uniform = 1 and "Chord Length" gives 0.
    w.extract = evalInt("stdswitcher", 0, 0.0f) == 0;
    w.uniform = evalInt("maptype", 0, 0.0f) == 0;
    if (w.extract) {
        const int keep = evalInt("keepsurf", 0, 0.0f);
        // Deleting profiles applies only to kept surfaces; otherwise they go with their surface.
        w.deleteProfiles = keep && evalInt("delprof", 0, 0.0f);
        if (!keep)
            w.deleteGroup = gdp->primitiveGroups().newGroup(theProfileDeleteGroup, 1);
    }

    GU_Poll intr(ctx.interrupt);
    // If the operation does not start, the work is skipped but the code after it still runs, with
    // the delete group empty.
    if (intr.opStart(w.extract ? "Extracting Profiles" : "Remapping Profiles")) {
        // The entries to handle, taken before the work: extracted faces
        // join the detail behind the surfaces. Without a group every
        // surface; with one, its entries in order, each a surface (all its
        // profiles) or one profile of a surface.
        std::vector<std::pair<GEO_SplineSurface *, GB_Element *>> entries;
        if (group) {
            GB_Element *e = nullptr, *sub = nullptr;
            for (int ok = gdp->primitives().headEntry(group, e, sub); ok;
                 ok = gdp->primitives().nextEntry(group, e, sub)) {
                auto *p = static_cast<GEO_Primitive *>(e);
                // A group may name primitives of other kinds; they are passed over without an
                // error.
                if (!(p->getTypeId() & GEOPRIMSPLINESURFS))
                    continue;
                if (auto *s = dynamic_cast<GEO_SplineSurface *>(p))
                    entries.emplace_back(s, sub);
            }
        } else {
            for (unsigned i = 0; i < gdp->numPrimitives(); i++) {
                GEO_Primitive *p = gdp->primitive(i);
                if (!(p->getTypeId() & GEOPRIMSPLINESURFS))
                    continue;
                if (auto *s = dynamic_cast<GEO_SplineSurface *>(p))
                    entries.emplace_back(s, nullptr);
            }
        }
        for (const auto &entry : entries) {
            GEO_SplineSurface *s = entry.first;
            // A null second member stands for the whole surface, as for every entry made without a
            // group.
            if (entry.second) {
                if (!profileEntry(*s, entry.second, w, *gdp, intr.get()))
                    break;
                continue;
            }
            if (!s->hasProfiles())
                continue;
            if (intr.opInterrupt() || !profileSurface(*s, w, *gdp, intr.get()))
                break;
        }
    }
    intr.opEnd();
    // Surfaces go only now because several entries may point to the same one, for example two of
    // its profiles named separately. Deleting it after the first would leave the second with a
    // dangling pointer. The group is destroyed last, as the deletion reads it, and so does not
    // reach the output.
    if (w.deleteGroup) {
        gdp->deletePrimitives(*w.deleteGroup, 1);
        gdp->primitiveGroups().destroyGroup(w.deleteGroup);
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
