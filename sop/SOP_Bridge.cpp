/*
 * Cooks by copying the input and then skinning each set of curves in the copy. cookGeometry hands
 * bridge to cookInputCopy as the edit to run; bridge evaluates the parameters into members, checks
 * them, and has the base class walk the sets. bridgeSubgroup is called back with the curves of a
 * set and reads those members, so they must be filled before the walk starts. The surface itself
 * is built by the detail's trimFillet.
 */
#include "sop/SOP_Bridge.h"

#include "geo/GB_Group.h"
#include "geo/GD_Primitive.h"
#include "geo/GEO_Face.h"
#include "gu/spline/GU_Bridge.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The tables are static because templates hold pointers to the names, defaults and menus. The
// switcher gives the first seven parameters after it to one page and the next three to the other,
// so adding or moving a parameter means changing the counts in pages too. Names such as "isodivs"
// are the keys bridge evaluates by.
PRM_Template *SOPgetBridgeTemplates()
{
    static PRM_Name bridgeName("bridge", "Bridge");
    static PRM_Name orderName("order", "Order");
    static PRM_Default pages[] = {PRM_Default(7, "Surface Properties"),
                                  PRM_Default(3, "Profile Extraction")};
    static PRM_Name isoName("isodivs", "Min X-sections");
    static PRM_Name frenetName("frenet", "Use");
    // Item order matters: bridge turns index 0 into myFrenet = 1 and any other index into 0.
    static PRM_Name frenetItems[] = {PRM_Name("frenet", "The Frenet Frame of the Face"),
                                     PRM_Name("normal", "The Normal of the Face"), PRM_Name()};
    static PRM_ChoiceList frenetMenu(PRM_CHOICELIST_SINGLE, frenetItems);
    static PRM_Name circName("circular", "Circular Arc Fillet");
    static PRM_Name rotName("rotatet", "Rotate Tangents");
    static PRM_Name scaleTName("scalet", "Scale  Tangents");
    static PRM_Name curvName("curvature", "Use Curvature");
    static PRM_Name scaleCName("scalec", "Scale Curvatures");
    static PRM_Name sdivName("sdivs", "Divisions per Span");
    static PRM_Name tolName("tolerance", "Tolerance");
    static PRM_Name sharpName("csharp", "Preserve Sharp Corners");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &bridgeName, PRMzeroDefaults, &PRMprimGroupingMenu),
        PRM_Template(PRM_WORD_INT, 1, &PRMincName, PRMtwoDefaults, nullptr, &PRMrange27),
        PRM_Template(PRM_WORD_INT, 1, &orderName, PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, pages),
        PRM_Template(PRM_WORD_INT, 1, &isoName, PRMfourDefaults, nullptr, &PRMrange3),
        PRM_Template(PRM_WORD_MENU, 1, &frenetName, PRMzeroDefaults, &frenetMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &circName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 3, &rotName, PRMzeroDefaults, nullptr, &PRMrange1),
        PRM_Template(PRM_WORD_FLOAT, 3, &scaleTName, PRMoneDefaults, nullptr, &PRMrange19),
        PRM_Template(PRM_WORD_TOGGLE, 1, &curvName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 3, &scaleCName, PRMoneDefaults, nullptr, &PRMrange19),
        PRM_Template(PRM_WORD_INT, 1, &sdivName, PRMtenDefaults, nullptr, &PRMrange3),
        PRM_Template(PRM_WORD_FLOAT, 1, &tolName, PRMthousandthDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, 1, &sharpName, PRMoneDefaults),
        PRM_Template()};
    return t;
}

SOP_Bridge::~SOP_Bridge() {}

void SOP_Bridge::bridgeSubgroup(GB_Group *group, void *interrupt)
{
    // The curves of the set in group order: faces, and the trim profiles
    // named as (surface, profile) entries of an ordered group.
    std::vector<GEO_Face *> faces;
    // Runs parallel to faces: entry k has a pointer in one vector and null in the other, which
    // keeps the curves in group order whichever kind they are.
    std::vector<GD_Face *> profiles;
    const GEO_PrimList &list = gdp->primitives();
    GB_Element *e = nullptr, *sub = nullptr;
    for (int ok = list.headEntry(group, e, sub); ok; ok = list.nextEntry(group, e, sub)) {
        auto *prim = static_cast<GEO_Primitive *>(e);
        GD_Face *profile = nullptr;
        // A sub-element counts as a profile only on a spline surface and only if it is a GD_Face.
        // Otherwise the primitive itself is tried as a curve, and anything that is neither is
        // dropped.
        if (sub && (prim->getTypeId() & GEOPRIMSPLINESURFS))
            profile = dynamic_cast<GD_Face *>(sub);
        if (profile) {
            faces.push_back(nullptr);
            profiles.push_back(profile);
        } else if (prim->getTypeId() & (GEOPRIMPOLY | GEOPRIMCURVES)) {
            faces.push_back(static_cast<GEO_Face *>(prim));
            profiles.push_back(nullptr);
        }
    }
    const int n = int(faces.size());
    // A skin needs two curves; a shorter set is passed over without a message.
    if (n < 2)
        return;
    GU_TrimFilletParms parms(n);
    parms.order = myOrder;
    parms.useCurvature = myCurvature;
    parms.circular = myCircular;
    parms.sections = mySections;
    parms.divisions = myDivisions;
    parms.tolerance = myTolerance;
    parms.preserveSharp = mySharp;
    parms.interrupt = static_cast<UT_Interrupt *>(interrupt);
    for (int k = 0; k < n; k++) {
        // Picks the first, middle or last component of the three-part parameters. Four curves use
        // components 0, 1, 1, 2; two curves use 0 and 2, so the middle values then have no effect.
        const int at = k == 0 ? 0 : (k == n - 1 ? 2 : 1);
        parms.faces[size_t(k)] = faces[size_t(k)];
        parms.profiles[size_t(k)] = profiles[size_t(k)];
        parms.tangentScales[size_t(k)] = myScaleT[at];
        parms.curvatureScales[size_t(k)] = myScaleC[at];
        parms.rotations[size_t(k)] = myRotate[at];
        parms.frenet[size_t(k)] = myFrenet;
        parms.normalizeTangents[size_t(k)] = 1;
        parms.normalizeCurvatures[size_t(k)] = 1;
    }
    gdp->trimFillet(parms);
}

int SOP_Bridge::cookGeometry(OP_Context &ctx)
{
    return cookInputCopy(ctx, true, static_cast<InputCopyEdit>(&SOP_Bridge::bridge));
}

// Runs on the copied input, with group null when no group limits the work. Values are read first,
// then errors are looked at, then ranges, and only then is any set bridged.
void SOP_Bridge::bridge(OP_Context &ctx, GB_PrimitiveGroup *group)
{
    const float t = ctx.time;
    myOrder = evalInt("order", 0, t);
    mySections = evalInt("isodivs", 0, t);
    myCircular = evalInt("circular", 0, 0.0f);
    myFrenet = evalInt("frenet", 0, 0.0f) == 0;
    myCurvature = evalInt("curvature", 0, 0.0f);
    myDivisions = evalInt("sdivs", 0, t);
    myTolerance = evalFloat("tolerance", 0, t);
    mySharp = evalInt("csharp", 0, 0.0f);
    for (int i = 0; i < 3; i++) {
        // Degrees become radians here, so 90 is stored as about 1.5708 and the magnitude check
        // further down sees radians.
        myRotate[i] = evalFloat("rotatet", i, t) * (1.0f / 180.0f) * float(M_PI);
        myScaleT[i] = evalFloat("scalet", i, t);
        myScaleC[i] = evalFloat("scalec", i, t);
    }
    // An evaluation that failed leaves the copied input as it is: no set
    // is bridged with the values it left.
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return;
    // Scales multiply the profiles' tangents and the sections between
    // them: past the bound the surface's points overflow and its fit
    // to the tolerance never ends.
    bool bounded = true;
    // Stops at the first component out of bounds, so a single parameter is reported even when
    // several are too large.
    for (int i = 0; i < 3 && bounded; i++)
        bounded = SOPcheckMagnitude("Tangent Scale", myScaleT[i], 1e6) &&
                  SOPcheckMagnitude("Curvature Scale", myScaleC[i], 1e6) &&
                  SOPcheckMagnitude("Rotate Tangents", myRotate[i], 1e6);
    if (!bounded) {
        // The error names the parameter.
    } else if (mySections > GU_BRIDGE_MAX_SECTIONS) {
        // More stations than can be built.
        UTaddError("SOP", SOP_ERR_TEXT, "Min X-sections out of range (0 to 10000).");
    } else {
        // The base class calls back through a pointer to its own member type; the cast is valid
        // because the object it is called on is this SOP_Bridge.
        const GroupCallback each = static_cast<GroupCallback>(&SOP_Bridge::bridgeSubgroup);
        const int mode = evalInt("bridge", 0, 0.0f), inc = evalInt("inc", 0, t);
        // Profiles named on surfaces are entries with sub-elements.
        if (group && group->hasSubEntries())
            forEachOrderedSubgroup(each, group, ctx.interrupt, mode, inc, "sop_bridge");
        else
            forEachPrimitiveSubgroup(each, group, ctx.interrupt, mode, inc, "sop_bridge");
    }
}
