/*
 * Builds the convert operator's parameters, maps its two type menus to primitive types and runs
 * the conversion on a copy of input 0. The cook gathers everything into one GU_ConvertParms, then
 * calls convert or convertNew on gdp. The menus are turned into types by SOPconvertFromMask and
 * SOPconvertTarget, whose tables run parallel to the menu items. Parameters are mostly read by
 * index, so the enum, the template table and the two type tables have to change together.
 */
#include "sop/SOP_Convert.h"

#include "geo/GEO_Primitive.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// These are positions in the template table below. A template added or moved there shifts the ones
// after it, and the cook would then read the wrong parameter without any error.
enum {
    CONVERT_GROUP = 0, // "group", read by name
    CONVERT_FROMTYPE = 1,
    CONVERT_TOTYPE = 2,
    CONVERT_SURFTYPE = 3,
    CONVERT_SWITCHER = 4,
    CONVERT_LODU = 5,
    CONVERT_LODV = 6,
    CONVERT_LODTRIM = 7,
    CONVERT_DIVU = 8,
    CONVERT_DIVV = 9,
    CONVERT_DIVTRIM = 10,
    CONVERT_ORDERU = 11,
    CONVERT_ORDERV = 12,
    CONVERT_NEW = 13,
    CONVERT_INTERPHULL = 14
};

// The folder switcher of the two refinement sets, as the template stores
// it (an ordinal switcher with the carried flag 0x20000000).
const unsigned theConvertSwitcherType = 0x20000401u;

// One mask for each item of the From Type menu, in the same order. The first has all bits set for
// All Types, and Meta-ball joins two types in one mask.
const unsigned theConvertFromMasks[] = {
    ~0u,        GEOPRIMSPHERE,  GEOPRIMTUBE,    GEOPRIMPART,
    GEOPRIMMETABALL | GEOPRIMMETASQUAD, GEOPRIMPOLY, GEOPRIMMESH,
    GEOPRIMBEZCURVE, GEOPRIMBEZSURF, GEOPRIMNURBCURVE, GEOPRIMNURBSURF,
    GEOPRIMCIRCLE, GEOPRIMTRISTRIP, GEOPRIMTRIFAN};

// One type for each item of the Convert To menu, in the same order. The last two repeat the
// surface types of entries 3 and 5 and differ from them just by the trimmed flag.
const int theConvertTargets[] = {GEOPRIMPOLY,     GEOPRIMMESH,
                                 GEOPRIMBEZCURVE, GEOPRIMBEZSURF,
                                 GEOPRIMNURBCURVE, GEOPRIMNURBSURF,
                                 GEOPRIMCIRCLE,   GEOPRIMBEZSURF,
                                 GEOPRIMNURBSURF};

} // namespace

// Index 5 gives GEOPRIMPOLY, while -1 or 14 gives 0, which the cook takes as nothing to convert.
unsigned SOPconvertFromMask(int index)
{
    const int n = int(sizeof(theConvertFromMasks) / sizeof(theConvertFromMasks[0]));
    return index >= 0 && index < n ? theConvertFromMasks[index] : 0u;
}

// Index 5 gives GEOPRIMNURBSURF with trimmed 0, and index 8 gives the same type with trimmed 1. An
// index outside the table gives type 0 and trimmed 0. The trimmed pointer may be null.
int SOPconvertTarget(int index, int *trimmed)
{
    const int n = int(sizeof(theConvertTargets) / sizeof(theConvertTargets[0]));
    if (trimmed)
        *trimmed = index == 7 || index == 8;
    return index >= 0 && index < n ? theConvertTargets[index] : 0;
}

// The returned table is static and is built on the first call. Its order is the one the index enum
// above relies on.
PRM_Template *SOPgetConvertTemplates()
{
    static PRM_Name names[] = {
        PRM_Name("fromtype", "From Type"),
        PRM_Name("totype", "Convert To"),
        PRM_Name("lodu", "U"),
        PRM_Name("lodv", "V"),
        PRM_Name("lodtrim", "Trim-Curve"),
        PRM_Name("divu", "U"),
        PRM_Name("divv", "V"),
        PRM_Name("divtrim", "Trim-Curve"),
        PRM_Name("new", "Preserve Original"),
        PRM_Name("interphull", "Interpolate Through Hulls"),
    };
    // The position of an item is the index into theConvertFromMasks, so a new item needs its mask
    // at the same place.
    static PRM_Name fromItems[] = {
        PRM_Name("all", "All Types"),
        PRM_Name("sphere", "Sphere"),
        PRM_Name("tube", "Tube"),
        PRM_Name("part", "Particles"),
        PRM_Name("metaball", "Meta-ball"),
        PRM_Name("poly", "Polygon"),
        PRM_Name("mesh", "Mesh"),
        PRM_Name("bezCurve", "Bezier Curve"),
        PRM_Name("bezSurf", "Bezier Surface"),
        PRM_Name("nurbCurve", "NURBS Curve"),
        PRM_Name("nurbSurf", "NURBS Surface"),
        PRM_Name("circle", "Circle"),
        PRM_Name("tristrip", "Triangle Strip"),
        PRM_Name("trifan", "Triangle Fan"),
        PRM_Name()};
    // The position of an item is the index into theConvertTargets. The last two also have to stay
    // at 7 and 8, which SOPconvertTarget tests by number.
    static PRM_Name toItems[] = {
        PRM_Name("poly", "Polygon"),
        PRM_Name("mesh", "Mesh"),
        PRM_Name("bezCurve", "Bezier Curve"),
        PRM_Name("bezSurf", "Bezier Surface"),
        PRM_Name("nurbCurve", "NURBS Curve"),
        PRM_Name("nurbSurf", "NURBS Surface"),
        PRM_Name("circle", "Circle"),
        PRM_Name("trimBezSurf", "Trimmed Bezier Surface"),
        PRM_Name("trimNurbSurf", "Trimmed NURBS  Surface"),
        PRM_Name()};
    static PRM_ChoiceList fromMenu(PRM_CHOICELIST_SINGLE, fromItems);
    static PRM_ChoiceList toMenu(PRM_CHOICELIST_SINGLE, toItems);
    // Each folder takes three templates: lodu, lodv and lodtrim for the first, divu, divv and
    // divtrim for the second. The orders and toggles after them lie outside the switcher.
    static PRM_Default folders[] = {PRM_Default(3, "Level of Detail"),
                                    PRM_Default(3, "Divisions per Span")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr,
                     &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &names[0], PRMzeroDefaults, &fromMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[1], PRMzeroDefaults, &toMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMsurftypeName, PRMfourDefaults,
                     &PRMconnectivityMenu),
        PRM_Template(theConvertSwitcherType, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[2], PRMhalfDefaults, nullptr, &PRMrange16),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[3], PRMhalfDefaults, nullptr, &PRMrange16),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[4], PRMoneDefaults, nullptr, &PRMrange16),
        PRM_Template(PRM_WORD_INT, 1, &names[5], PRMtwoDefaults, nullptr, &PRMrange11),
        PRM_Template(PRM_WORD_INT, 1, &names[6], PRMtwoDefaults, nullptr, &PRMrange11),
        PRM_Template(PRM_WORD_INT, 1, &names[7], PRMoneDefaults, nullptr,
                     &PRMrange14),
        PRM_Template(PRM_WORD_INT, 1, &PRMorderuName, PRMfourDefaults, nullptr,
                     &PRMrange21),
        PRM_Template(PRM_WORD_INT, 1, &PRMordervName, PRMfourDefaults, nullptr,
                     &PRMrange21),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[8], PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[9], PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Convert::~SOP_Convert() {}

// Returns the node's error severity. The group is resolved first, and an error there skips the
// conversion and the interrupt scope altogether.
int SOP_Convert::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    duplicateInput(0, ctx, nullptr, 1);
    GU_ConvertParms parms;
    parms.interrupt = ctx.interrupt;
    parms.group = cookPrimitiveGroup("group", t, true);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        UT_Interrupt *interrupt = ctx.interrupt;
        // Without an interrupt object the work simply goes ahead. A refused start skips the
        // conversion and leaves the duplicated input as the result.
        const bool started = !interrupt || interrupt->opStart("Converting");
        if (started) {
            // Just the set of the open folder is read, and useDivisions tells the conversion which
            // one was filled. Expressions in the other folder are not evaluated.
            if (evalInt(CONVERT_SWITCHER, 0, 0.0f) == 0) {
                parms.lodU.lod = evalFloat(CONVERT_LODU, 0, t);
                parms.lodV.lod = evalFloat(CONVERT_LODV, 0, t);
                parms.lodTrim.lod = evalFloat(CONVERT_LODTRIM, 0, t);
                parms.useDivisions = 0;
            } else {
                parms.lodU.divisions = evalInt(CONVERT_DIVU, 0, t);
                parms.lodV.divisions = evalInt(CONVERT_DIVV, 0, t);
                parms.lodTrim.divisions = evalInt(CONVERT_DIVTRIM, 0, t);
                parms.useDivisions = 1;
            }
            parms.fromTypes =
                SOPconvertFromMask(evalInt(CONVERT_FROMTYPE, 0, 0.0f));
            int trimmed = 0;
            parms.toType =
                SOPconvertTarget(evalInt(CONVERT_TOTYPE, 0, 0.0f), &trimmed);
            parms.trim = trimmed;
            parms.orderU = evalInt(CONVERT_ORDERU, 0, t);
            parms.orderV = evalInt(CONVERT_ORDERV, 0, t);
            parms.surfaceType = evalInt(CONVERT_SURFTYPE, 0, 0.0f);
            // Order-2 results pass through their hulls.
            parms.linear = evalInt(CONVERT_INTERPHULL, 0, 0.0f);
            parms.keepGroups = 1;
            // Collects errors raised while the settings were evaluated, so that a bad expression
            // stops the conversion below.
            stealGlobalErrors();
            // Values outside the menus convert nothing.
            if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR &&
                parms.fromTypes != 0 && parms.toType != 0) {
                // Preserve Original picks convertNew. Both calls take the same settings.
                if (evalInt(CONVERT_NEW, 0, 0.0f))
                    gdp->convertNew(parms);
                else
                    gdp->convert(parms);
            }
        }
        // A scope refused because the interrupt is raised was opened all
        // the same: it is closed either way.
        if (interrupt)
            interrupt->opEnd();
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
