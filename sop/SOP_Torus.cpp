/*
 * Generates a torus from the node's parameters alone, without reading an input. The cook gathers
 * all the values into a GU_TorusParms, stops if evaluating them raised an error, and only then
 * replaces the old geometry. The detail's torus() does the building, and SOPcheckBuilt is given
 * its result.
 */
#include "sop/SOP_Torus.h"

#include <cmath>

#include "gu/GU_Detail.h"
#include "gu/gen/GU_TorusParms.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_Generator.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

PRM_Template *SOPgetTorusTemplates()
{
    // The numbers are how many of the templates after the switcher belong to each page: eight from
    // type to imperfect, nine from orderu to texture. Adding or moving a parameter means adjusting
    // them.
    static PRM_Default pages[] = {PRM_Default(8, "Torus"), PRM_Default(9, "Detail")};
    static PRM_Name typeItems[] = {PRM_Name("poly", "Polygon"), PRM_Name("mesh", "Mesh"),
                                   PRM_Name("nurbs", "NURBS"), PRM_Name("bezier", "Bezier"),
                                   PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Name imperfectName("imperfect", "Imperfect");
    static PRM_Name angleuName("angleu", "U Angle");
    static PRM_Name anglevName("anglev", "V Angle");
    static PRM_Name capuName("capu", "U End Caps");
    static PRM_Name capvName("capv", "V End Caps");
    static PRM_Name textureItems[] = {PRM_Name("off", "Off"), PRM_Name("rowcol", "Row & Columns"),
                                      PRM_Name()};
    static PRM_ChoiceList textureMenu(PRM_CHOICELIST_SINGLE, textureItems);
    // The first value is the major radius and the second the minor one, the order in which the
    // cook reads components 0 and 1 of "rad".
    static PRM_Default radii[] = {PRM_Default(1), PRM_Default(0.5f)};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, pages),
        PRM_Template(PRM_WORD_MENU, 1, &PRMtypeName, PRMoneDefaults, &typeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMsurftypeName, PRMfourDefaults, &PRMconnectivityMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMorientName, PRMoneDefaults, &PRMaxisMenu),
        PRM_Template(PRM_WORD_XYZ, 2, &PRMradName, radii),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtCenterName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &PRMrowsName, PRMtenDefaults, nullptr, &PRMrange6),
        PRM_Template(PRM_WORD_INT, 1, &PRMcolsName, PRMtwentyDefaults, nullptr, &PRMrange6),
        PRM_Template(PRM_WORD_TOGGLE, 1, &imperfectName, PRMoneDefaults),
        PRM_Template(PRM_WORD_INT, 1, &PRMorderuName, PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_INT, 1, &PRMordervName, PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_ANGLE, 2, &angleuName, PRMangleRangeDefaults, nullptr, &PRMrange1),
        PRM_Template(PRM_WORD_ANGLE, 2, &anglevName, PRMangleRangeDefaults, nullptr, &PRMrange1),
        PRM_Template(PRM_WORD_TOGGLE, 2, 1, &PRMcloseuName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &PRMclosevName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 2, 1, &capuName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &capvName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMtextureName, PRMoneDefaults, &textureMenu),
        PRM_Template()};
    return t;
}

SOP_Torus::~SOP_Torus() {}

// Sizes, counts, orders and angles are evaluated at the cook's time and can animate. Toggles and
// menus are read at time 0, so a channel on them has no effect over time.
int SOP_Torus::cookGeometry(OP_Context &ctx)
{
    GU_TorusParms parms;
    parms.interrupt = ctx.interrupt;
    const float t = ctx.time;
    parms.rows = evalInt("rows", 0, t);
    parms.cols = evalInt("cols", 0, t);
    parms.majorRadius = evalFloat("rad", 0, t);
    parms.minorRadius = evalFloat("rad", 1, t);
    parms.xcenter = evalFloat("t", 0, t);
    parms.ycenter = evalFloat("t", 1, t);
    parms.zcenter = evalFloat("t", 2, t);
    parms.uorder = evalInt("orderu", 0, t);
    parms.vorder = evalInt("orderv", 0, t);
    // Component 0 is where the sweep begins and component 1 where it ends. The parameters are in
    // degrees and the generator takes radians, so 180 arrives as about 3.1416.
    parms.ubegin = SOPdegreesToRadians(evalFloat("angleu", 0, t));
    parms.uend = SOPdegreesToRadians(evalFloat("angleu", 1, t));
    parms.vbegin = SOPdegreesToRadians(evalFloat("anglev", 0, t));
    parms.vend = SOPdegreesToRadians(evalFloat("anglev", 1, t));
    parms.imperfect = evalInt("imperfect", 0, 0.0f);
    parms.orientation = evalInt("orient", 0, 0.0f);
    parms.connectivity = evalInt("surftype", 0, 0.0f);
    parms.closeU = evalInt("closeu", 0, 0.0f);
    parms.closeV = evalInt("closev", 0, 0.0f);
    parms.capU = evalInt("capu", 0, 0.0f);
    parms.capV = evalInt("capv", 0, 0.0f);
    parms.texture = evalInt("texture", 0, 0.0f);
    // Errors from evaluating the parameters are collected before gdp is touched, so the early
    // return leaves the geometry as it was.
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return getErrorManager().getSeverity();
    gdp->stashAll();
    // Indexed by the type menu, so the order must match typeItems: item 1, "mesh", picks
    // GEOPRIMMESH. A new type needs an entry in both lists and a higher count in the call below.
    static const unsigned types[] = {GEOPRIMPOLY, GEOPRIMMESH, GEOPRIMNURBSURF, GEOPRIMBEZSURF};
    const unsigned type = SOPprimitiveType(types, 4, evalInt("type", 0, 0.0f));
    // Constructed before the build starts, so that it spans the whole of torus() when
    // SOPcheckBuilt consults it.
    const UT_StopTracker stops(ctx.interrupt);
    SOPcheckBuilt(gdp->torus(int(type), parms), "torus", stops);
    // Discards what stashAll set aside. It runs whether or not the build succeeded, so no stash is
    // carried into the next cook.
    gdp->destroyStashed();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
