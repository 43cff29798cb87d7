/*
 * Builds the parameter table of the revolve operator and cooks it. The cook copies the input into
 * gdp, gathers the faces to turn in a primitive group, fills a parameter block from the dialog and
 * has gdp->revolve make the surfaces. The same group then tells which profiles to delete, so it
 * has to outlive the revolve. A null group means that the pattern or an earlier step failed, and
 * both the revolve and the deletion are skipped.
 */
#include "sop/SOP_Revolve.h"

#include "geo/GB_Group.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/spline/GU_Revolve.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

// The templates take the addresses of these names, defaults and menus, which therefore have to be
// static like the table itself.
PRM_Template *SOPgetRevolveTemplates()
{
    // The numbers say how many templates after the switcher each folder takes: surftype, origin,
    // dir, polys and imperfect, then type, angle, divs, order and cap. Adding a template to a
    // folder means raising its count.
    static PRM_Default folders[] = {PRM_Default(5, "Revolve"), PRM_Default(5, "Detail")};
    static PRM_Name originName("origin", "Origin");
    static PRM_Name imperfectName("imperfect", "Imperfect");
    static PRM_Name revolveName("type", "Revolve Type");
    static PRM_Name revolveItems[] = {PRM_Name("closed", "Closed"), PRM_Name("openarc", "Open Arc"),
                                      PRM_Name("closedarc", "Closed Arc"), PRM_Name()};
    static PRM_ChoiceList revolveMenu(PRM_CHOICELIST_SINGLE, revolveItems);
    static PRM_Name angleName("angle", "Start End Angles");
    static PRM_Name orderName("order", "Order");
    static PRM_Name capName("cap", "End Caps");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_MENU, 1, &PRMsurftypeName, PRMfourDefaults, &PRMconnectivityMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &originName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_DIRECTION, 3, &PRMdirName, PRMyAxisDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &PRMpolysConvertMeshToPolygonsName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &imperfectName, PRMoneDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &revolveName, PRMzeroDefaults, &revolveMenu),
        PRM_Template(PRM_WORD_ANGLE, 2, &angleName, PRMangleRangeDefaults, nullptr, &PRMrange1),
        PRM_Template(PRM_WORD_INT, 1, &PRMdivsName, PRMtenDefaults, nullptr, &PRMrange8),
        PRM_Template(PRM_WORD_INT, 1, &orderName, PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_TOGGLE, 1, &capName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Revolve::~SOP_Revolve() {}

int SOP_Revolve::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    stealGlobalErrors();
    GB_PrimitiveGroup *group = nullptr;
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        UT_String pattern;
        evalString(pattern, "group", 0, t);
        if (pattern.buffer() && *pattern.buffer()) {
            group = parsePrimitiveGroups(pattern.buffer(), gdp, 1, 1);
            // A pattern that yields no group leaves the pointer null, so nothing is turned or
            // deleted.
            if (!group)
                UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
        } else {
            // A blank pattern stands for the whole input. The group is filled before the revolve
            // adds surfaces, so it starts out with input primitives alone.
            group = static_cast<GB_PrimitiveGroup *>(
                getGroupParser().createTempPrimGroup(gdp, "adhoc"));
            for (unsigned i = 0; group && i < gdp->numPrimitives(); i++)
                group->add(gdp->primitive(i));
        }
        stealGlobalErrors();
    }
    if (group && getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        GU_RevolveParms parms;
        parms.gdp = gdp;
        parms.interrupt = ctx.interrupt;
        // Menus and toggles are read at time 0, numeric fields at the cook time, so only the
        // latter follow animation.
        parms.connectivity = evalInt("surftype", 0, 0.0f);
        parms.type = evalInt("type", 0, 0.0f);
        for (int i = 0; i < 3; i++) {
            parms.origin[i] = evalFloat("origin", i, t);
            parms.direction[i] = evalFloat("dir", i, t);
        }
        parms.startAngle = evalFloat("angle", 0, t);
        parms.endAngle = evalFloat("angle", 1, t);
        // Divisions and order as their hard ranges allow.
        const int divs = evalInt("divs", 0, t);
        parms.divisions = divs < 1 ? 1 : divs;
        const int order = evalInt("order", 0, t);
        // An order of 1 becomes 2 and one of 15 becomes 11.
        parms.order = order < 2 ? 2 : (order > 11 ? 11 : order);
        parms.imperfect = evalInt("imperfect", 0, 0.0f);
        parms.convertToPolygons = evalInt("polys", 0, 0.0f);
        parms.group = group;
        GU_CapParms caps;
        for (int i = 0; i < 4; i++)
            caps.type[i] = GU_CAP_NONE;
        // One toggle drives both U ends; the other two entries keep the GU_CAP_NONE set by the
        // loop.
        const int cap = evalInt("cap", 0, 0.0f) ? GU_CAP_FACETED : GU_CAP_NONE;
        caps.type[GU_CAP_FIRST_U] = cap;
        caps.type[GU_CAP_LAST_U] = cap;
        gdp->revolve(parms, caps);
        stealGlobalErrors();
    }
    // The profiles go, with the points nothing else uses.
    if (group && group->entries() > 0)
        gdp->deletePrimitives(*group, 1);
    // This comes after the deletion because the group may itself be temporary; the pointer must
    // not be used from here on.
    getGroupParser().destroyAllTempGroups();
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
