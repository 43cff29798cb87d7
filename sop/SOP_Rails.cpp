/*
 * Sweeps the cross-sections of one input along the rails of another by filling a GU_RailParms and
 * passing it to the output detail's rails call. SOPgetRailsTemplates declares the parameters and
 * cookGeometry reads them back by token, so the two must agree on the names. The cook stashes the
 * old output first, checks the groups and the output group name, sweeps only when no error is
 * pending, and then cleans up. Errors collect in the global manager and are moved to the node by
 * stealGlobalErrors before each severity test.
 */
#include "sop/SOP_Rails.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "gu/spline/GU_Rails.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// "The current group name `%s' already exists."
enum { SOP_RAILS_ERR_GROUP_EXISTS = 5 };

// 1 when a public primitive group of that name is in d.
bool railsHasGroup(const GU_Detail *d, const char *name)
{
    // A missing input arrives here as null and has no groups.
    if (!d)
        return false;
    const GB_Group *g = d->primitiveGroups().find(name);
    // An internal group does not count as taking the name.
    return g && !g->isInternal();
}

} // namespace

PRM_Template *SOPgetRailsTemplates()
{
    // The templates below pick these by index, so a new name goes at the end or the indices must
    // be shifted with it.
    static PRM_Name names[] = {
        PRM_Name("xsectgrp", "X-Section Groups"),
        PRM_Name("railgrp", "Rail Groups"),
        PRM_Name("pairs", "Sweep Along Pairs of Rails"),
        PRM_Name("firstl", "Sweep Along First and Last Rail"),
        PRM_Name("stretch", "Stretch to Rails"),
        PRM_Name("usevtx", "Use Vertex"),
        PRM_Name("vertex", "Connection Vertices"),
        PRM_Name("roll", "Roll"),
        PRM_Name("noflip", "Fix Flipping"),
        PRM_Name("usedir", "Use Direction"),
        PRM_Name("newg", "Create Output Groups"),
        PRM_Name("railname", "Group Name"),
    };
    static PRM_Default groupName(0, "railGroup");
    static PRM_Range vertexRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 50);
    static PRM_Range rollRange(PRM_RANGE_UI, -180, PRM_RANGE_UI, 180);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &names[0], nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &names[1], nullptr, &SOPprimGroupMenu(),
                     nullptr, nullptr, SOPmenuInput(1)),
        PRM_Template(PRM_WORD_MENU, 1, &PRMcycleName, PRMzeroDefaults, &PRMprimOrderMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[2], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[3], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[4], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[5], PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 2, &names[6], PRMyAxisDefaults, nullptr, &vertexRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &PRMscaleName, PRMoneDefaults, nullptr, &PRMrange19),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[7], PRMzeroDefaults, nullptr, &rollRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[8], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[9], PRMzeroDefaults),
        PRM_Template(PRM_WORD_DIRECTION, 3, &PRMdirName, PRMyAxisDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[10], PRMzeroDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &names[11], &groupName),
        PRM_Template()};
    return t;
}

SOP_Rails::~SOP_Rails() {}

int SOP_Rails::cookGeometry(OP_Context &ctx)
{
    // The output is rebuilt from nothing: what is not reused goes at the end.
    gdp->stashAll();
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        // This exit comes before any group is parsed, so the stash is all there is to clean up.
        stealGlobalErrors();
        gdp->destroyStashed();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    GU_Detail *xsect = inputGeo(0, ctx);
    GU_Detail *rails = inputGeo(1, ctx);

    // A pattern naming nothing adds SOP error 2, which stops the sweep.
    GB_PrimitiveGroup *xsectGroup = xsect ? cookPrimitiveGroup("xsectgrp", t, false, xsect) : nullptr;
    GB_PrimitiveGroup *railGroup = rails ? cookPrimitiveGroup("railgrp", t, false, rails) : nullptr;

    // The toggles, the menu and the group name are read at time 0, so animating them has no
    // effect, while the scale, roll, direction and vertex numbers follow the cook time.
    const int createGroups = evalInt("newg", 0, 0.0f);
    UT_String name;
    if (createGroups) {
        evalString(name, "railname", 0, 0.0f);
        // The copies carry the cross-section's groups into the output, so
        // a name taken there is taken in the output too.
        const char *n = name.buffer() ? name.buffer() : "";
        if (railsHasGroup(gdp, n) || railsHasGroup(xsect, n))
            UTaddError("SOP", SOP_RAILS_ERR_GROUP_EXISTS, n);
    }
    stealGlobalErrors();
    // A bad group pattern or a taken group name stops the sweep here, but the cleanup at the end
    // still runs.
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        GU_RailParms parms;
        parms.interrupt = ctx.interrupt;
        parms.rails = rails;
        parms.xsect = xsect;
        parms.cycleType = evalInt("cycle", 0, 0.0f);
        parms.useDirection = evalInt("usedir", 0, 0.0f);
        parms.fixFlipping = evalInt("noflip", 0, 0.0f);
        parms.pairs = evalInt("pairs", 0, 0.0f);
        parms.firstAndLast = evalInt("firstl", 0, 0.0f);
        parms.stretch = evalInt("stretch", 0, 0.0f);
        parms.createGroups = createGroups;
        parms.scale = evalFloat("scale", 0, t);
        parms.roll = evalFloat("roll", 0, t);
        for (int i = 0; i < 3; i++)
            parms.direction[i] = evalFloat("dir", i, t);
        // With the toggle off, vertex1 and vertex2 keep the values GU_RailParms starts with.
        if (evalInt("usevtx", 0, 0.0f)) {
            parms.vertex1 = evalInt("vertex", 0, t);
            parms.vertex2 = evalInt("vertex", 1, t);
        }
        // With group creation off, name was never evaluated, so a null buffer is replaced by an
        // empty string.
        parms.groupName = name.buffer() ? name.buffer() : "";
        parms.railGroup = railGroup;
        parms.xsectGroup = xsectGroup;
        stealGlobalErrors();
        // A missing input skips the sweep and adds no error at this point.
        if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR && xsect && rails)
            gdp->rails(parms);
    }
    gdp->destroyStashed();
    // The parsed groups can be temporary ones that parms points to, so they go only after the
    // sweep, and while the input details they were parsed on are still locked.
    getGroupParser().destroyAllTempGroups();
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
