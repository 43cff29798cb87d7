/*
 * Holds two operators and their parameter lists: one generates a circle, the other adds end caps
 * to its input's primitives. The circle's cook gathers its parameters into one structure, replaces
 * the old geometry and leaves the building to GU_PrimCircle. The cap's cook copies the input,
 * lists the primitives to treat and has the detail build caps on each. Both collect the global
 * errors before testing the severity, and skip or stop the building once it reaches an error.
 */
#include "sop/SOP_Circle.h"

#include <cmath>
#include <vector>

#include "geo/GB_Group.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimCircle.h"
#include "op/OP_Xform.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_Generator.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

PRM_Template *SOPgetCircleTemplates()
{
    // The cook uses the chosen item's position as an index into its own table of primitive types,
    // so the two must keep the same order.
    static PRM_Name typeItems[] = {PRM_Name("prim", "Primitive"), PRM_Name("poly", "Polygon"),
                                   PRM_Name("nurbs", "NURBS Curve"),
                                   PRM_Name("bezier", "Bezier Curve"), PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Name orderName("order", "Order");
    static PRM_Name arcName("arc", "Arc Type");
    static PRM_Name imperfectName("imperfect", "Imperfect");
    static PRM_Name textureItems[] = {PRM_Name("off", "Off"), PRM_Name("face", "Face"),
                                      PRM_Name()};
    static PRM_ChoiceList textureMenu(PRM_CHOICELIST_SINGLE, textureItems);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_MENU, 1, &PRMtypeName, PRMoneDefaults, &typeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMorientName, PRMzeroDefaults, &PRMplaneMenu),
        PRM_Template(PRM_WORD_XYZ, 2, &PRMradName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtCenterName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &orderName, PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_INT, 1, &PRMdivsName, PRMtwentyDefaults, nullptr, &PRMrange7),
        PRM_Template(PRM_WORD_MENU, 1, &arcName, PRMzeroDefaults, &PRMarcTypeMenu),
        PRM_Template(PRM_WORD_ANGLE, 2, &PRMangleArcAnglesName, PRMangleRangeDefaults, nullptr,
                     &PRMrange1),
        PRM_Template(PRM_WORD_TOGGLE, 1, &imperfectName, PRMoneDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMtextureName, PRMoneDefaults, &textureMenu),
        PRM_Template()};
    return t;
}

PRM_Template *SOPgetCapTemplates()
{
    // The 7 is the number of parameters on each page and must equal the number of entries that
    // page() returns.
    static PRM_Default pages[] = {PRM_Default(7, "U Caps"), PRM_Default(7, "V Caps")};
    // Two runs of seven names in the same order: U at 0 to 6 and V at 7 to 13. page() finds each
    // name by its distance from the start of its run, so page(7) takes "divsv1" from 7 + 2 = 9.
    static PRM_Name names[] = {
        PRM_Name("pshapeu", "Preserve NURB Shape U"), PRM_Name("firstu", "First U Cap"),
        PRM_Name("divsu1", "Divisions"),               PRM_Name("scaleu1", "Scale"),
        PRM_Name("lastu", "Last U Cap"),               PRM_Name("divsu2", "Divisions"),
        PRM_Name("scaleu2", "Scale"),                  PRM_Name("pshapev", "Preserve NURB Shape V"),
        PRM_Name("firstv", "First V Cap"),             PRM_Name("divsv1", "Divisions"),
        PRM_Name("scalev1", "Scale"),                  PRM_Name("lastv", "Last V Cap"),
        PRM_Name("divsv2", "Divisions"),               PRM_Name("scalev2", "Scale")};
    // Each direction's page: the shape flag, then type, divisions and scale
    // of its first and of its last cap.
    auto page = [&](int at) {
        return std::vector<PRM_Template>{
            PRM_Template(PRM_WORD_TOGGLE, 1, &names[at], PRMoneDefaults),
            PRM_Template(PRM_WORD_MENU, 1, &names[at + 1], PRMzeroDefaults, &PRMendCapMenu),
            PRM_Template(PRM_WORD_INT, 1, &names[at + 2], PRMfourDefaults, nullptr, &PRMrange8),
            PRM_Template(PRM_WORD_FLOAT, 1, &names[at + 3], PRMoneDefaults, nullptr, &PRMrange19),
            PRM_Template(PRM_WORD_MENU, 1, &names[at + 4], PRMzeroDefaults, &PRMendCapMenu),
            PRM_Template(PRM_WORD_INT, 1, &names[at + 5], PRMfourDefaults, nullptr, &PRMrange8),
            PRM_Template(PRM_WORD_FLOAT, 1, &names[at + 6], PRMoneDefaults, nullptr, &PRMrange19)};
    };
    // Filled once, on the first call, and not changed afterwards, so the pointer returned from
    // data() stays valid.
    static std::vector<PRM_Template> t = [&] {
        std::vector<PRM_Template> all = {
            PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
            PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, pages)};
        // The pages follow the switcher directly, U before V, matching the order of the folder
        // labels.
        for (int at : {0, 7})
            for (const PRM_Template &p : page(at))
                all.push_back(p);
        // The empty template ends the list; readers of the bare pointer have no other length to go
        // by.
        all.push_back(PRM_Template());
        return all;
    }();
    return t.data();
}

SOP_Circle::~SOP_Circle() {}

int SOP_Circle::cookGeometry(OP_Context &ctx)
{
    GU_CircleParms parms;
    parms.interrupt = ctx.interrupt;
    const float t = ctx.time;
    const float cx = evalFloat("t", 0, t), cy = evalFloat("t", 1, t), cz = evalFloat("t", 2, t);
    const float r1 = evalFloat("rad", 0, t), r2 = evalFloat("rad", 1, t);
    // A parameter that failed to evaluate ends the cook here, before stashAll, so the existing
    // geometry is not touched.
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return getErrorManager().getSeverity();
    // Each plane puts the scale of 1 in another place and the radii in the other two. Radii 2 and
    // 5 give (2, 5, 1), (1, 5, 2) and (2, 1, 5) for cases 0, 1 and 2; note that case 1 passes the
    // second radius first.
    switch (evalInt("orient", 0, 0.0f)) {
    case 0:
        OPbuildOrientedXform(0, r1, r2, 1.0f, cx, cy, cz, parms.transform);
        break;
    case 1:
        OPbuildOrientedXform('y', 1.0f, r2, r1, cx, cy, cz, parms.transform);
        break;
    case 2:
        OPbuildOrientedXform('x', r1, 1.0f, r2, cx, cy, cz, parms.transform);
        break;
    // Any other value gives a plain identity, with neither the radii nor the centre applied.
    default:
        parms.transform.identity();
        break;
    }
    // Paired with destroyStashed below, which also runs when an error skips the build, so the
    // stash does not outlast the cook.
    gdp->stashAll();
    parms.detail = gdp;
    parms.divisions = evalInt("divs", 0, t);
    // The parameters are in degrees and the builder takes radians: 90 becomes about 1.571.
    parms.beginAngle = SOPdegreesToRadians(evalFloat("angle", 0, t));
    parms.endAngle = SOPdegreesToRadians(evalFloat("angle", 1, t));
    parms.arcType = evalInt("arc", 0, 0.0f);
    parms.order = evalInt("order", 0, t);
    parms.imperfect = evalInt("imperfect", 0, 0.0f);
    parms.addTexture = evalInt("texture", 0, 0.0f);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        // In the order of the "type" menu: choice 2, "nurbs", selects GEOPRIMNURBCURVE. The count
        // of 4 passed below has to follow the table's length.
        static const unsigned types[] = {GEOPRIMCIRCLE, GEOPRIMPOLY, GEOPRIMNURBCURVE,
                                         GEOPRIMBEZCURVE};
        const unsigned type = SOPprimitiveType(types, 4, evalInt("type", 0, 0.0f));
        // Made before the build starts, so that it covers the whole build when SOPcheckBuilt looks
        // at it together with the result.
        const UT_StopTracker stops(ctx.interrupt);
        SOPcheckBuilt(GU_PrimCircle::build(parms, int(type)), "circle", stops);
    }
    gdp->destroyStashed();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

SOP_Cap::~SOP_Cap() {}

int SOP_Cap::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    const GB_PrimitiveGroup *group = cookPrimitiveGroup("group", t);
    stealGlobalErrors();
    // Tested before the group is used: a null group below means every primitive, so a group that
    // failed with an error must not get that far.
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        // The primitives are listed before any cap is built. Capping adds to the same detail, and
        // walking it directly could reach the new caps and cap them too.
        std::vector<GEO_Primitive *> visit;
        if (group) {
            const auto &all = gdp->primitives();
            for (GB_Element *e = all.head(group); e; e = all.next(e, group))
                visit.push_back(static_cast<GEO_Primitive *>(e));
        } else {
            for (unsigned i = 0, n = gdp->numPrimitives(); i < n; i++)
                visit.push_back(gdp->primitive(i));
        }
        for (GEO_Primitive *prim : visit) {
            const unsigned id = prim->getTypeId();
            // The type id is sorted by its bits: any of 0xf0 marks a hull, any of 0x0f a face. An
            // id of 0x20 is a hull and 0x04 a face; an id with neither is left uncapped.
            const bool hull = (id & 0xf0) != 0, face = (id & 0xf) != 0;
            if (hull || face) {
                GU_CapParms caps;
                caps.preserveShapeU = evalInt("pshapeu", 0, 0.0f);
                caps.type[GU_CAP_FIRST_U] = evalInt("firstu", 0, 0.0f);
                caps.type[GU_CAP_LAST_U] = evalInt("lastu", 0, 0.0f);
                caps.preserveShapeV = evalInt("pshapev", 0, 0.0f);
                caps.type[GU_CAP_FIRST_V] = evalInt("firstv", 0, 0.0f);
                caps.type[GU_CAP_LAST_V] = evalInt("lastv", 0, 0.0f);
                // Both tables run first U, last U, first V, last V, so side 1 reads "divsu2" and
                // "scaleu2", which belong to the last U cap. They must stay in step with each
                // other.
                static const char *const divs[] = {"divsu1", "divsu2", "divsv1", "divsv2"};
                static const char *const scales[] = {"scaleu1", "scaleu2", "scalev1",
                                                     "scalev2"};
                for (int side = 0; side < 4; side++) {
                    caps.divisions[side] = evalInt(divs[side], 0, t);
                    caps.scale[side] = evalFloat(scales[side], 0, t);
                }
                // The hull test comes first, so an id with bits in both halves gets end caps and
                // not face caps.
                if (hull)
                    gdp->buildEndCaps(prim, caps, ctx.interrupt);
                else
                    gdp->buildFaceCaps(prim, caps, ctx.interrupt);
            }
            stealGlobalErrors();
            // The first error stops the loop. Primitives already capped keep their caps, and
            // control still reaches unlockInputs.
            if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
                break;
        }
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
