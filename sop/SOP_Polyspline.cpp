/*
 * Replaces the faces of a primitive group with polygons sampled from splines, working on a copy of
 * the first input. SOPgetPolysplineTemplates declares the parameters, and cookGeometry reads them
 * by the same names into one GU_PolySplineParms. The cook locks the input, rejects a division
 * setting that cannot be met, copies the input into gdp, resolves the group and passes both to
 * polySpline. Global errors are collected before each severity test, so a bad group stops the cook
 * before any polygon is built.
 */
#include "sop/SOP_Polyspline.h"

#include "gu/GU_Detail.h"
#include "gu/poly/GU_PolySpline.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_Polypatch.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

PRM_Template *SOPgetPolysplineTemplates()
{
    static PRM_Name basisName("basis", "Spline Type");
    static PRM_Name closureName("closure", "Close");
    static PRM_Name divideName("divide", "Division Method");
    static PRM_Name segsizeName("segsize", "Segment Length");
    static PRM_Name polydivsName("polydivs", "Output Divisions");
    static PRM_Name edgedivsName("edgedivs", "Sample Divisions");
    static PRM_Name firstName("first", "First CV Count");
    static PRM_Name lastName("last", "Last CV Count");
    static PRM_Name tensionName("tension", "CV Tension");

    // The position of an item is the value evalInt returns. cookGeometry hands it on unconverted,
    // so the order here has to agree with the numbering that polySpline expects; the same holds
    // for the two menus below.
    static PRM_Name basisItems[] = {
        PRM_Name("bezier", "Bezier"),        PRM_Name("sbezier", "Special Bezier"),
        PRM_Name("c1bezier", "Special Smooth Bezier"), PRM_Name("degree2", "Degree 2 Bezier"),
        PRM_Name("bspline", "BSpline"),      PRM_Name("cardinal", "Cardinal"),
        PRM_Name("linear", "Linear"),        PRM_Name()};
    static PRM_Name closureItems[] = {PRM_Name("cnone", "Off"), PRM_Name("calways", "On"),
                                      PRM_Name("cifpoly", "If polygon does"), PRM_Name()};
    static PRM_Name divideItems[] = {PRM_Name("standard", "Standard"),
                                     PRM_Name("evenlen", "Even Length Segments"),
                                     PRM_Name("evenx", "Even X Segments"),
                                     PRM_Name("eveny", "Even Y Segments"),
                                     PRM_Name("evenz", "Even Z Segments"), PRM_Name()};
    static PRM_ChoiceList basisMenu(PRM_CHOICELIST_SINGLE, basisItems);
    static PRM_ChoiceList closureMenu(PRM_CHOICELIST_SINGLE, closureItems);
    static PRM_ChoiceList divideMenu(PRM_CHOICELIST_SINGLE, divideItems);

    // The lower ends of 0.001 here and for the tension do not replace the checks in cookGeometry,
    // which still handles a value of exactly 0 for both.
    static PRM_Range segsizeRange(PRM_RANGE_UI, 0.001f, PRM_RANGE_UI, 10);
    static PRM_Range polydivsRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 100);
    static PRM_Range edgedivsRange(PRM_RANGE_UI, 1, PRM_RANGE_UI, 100);
    static PRM_Range countRange(PRM_RANGE_UI, 1, PRM_RANGE_UI, 5);
    static PRM_Range tensionRange(PRM_RANGE_UI, 0.001f, PRM_RANGE_UI, 10);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &basisName, PRMzeroDefaults, &basisMenu),
        PRM_Template(PRM_WORD_MENU, 1, &closureName, PRMtwoDefaults, &closureMenu),
        PRM_Template(PRM_WORD_MENU, 1, &divideName, PRMzeroDefaults, &divideMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &segsizeName, PRMhalfDefaults, nullptr, &segsizeRange),
        PRM_Template(PRM_WORD_INT, 1, &polydivsName, PRMtenDefaults, nullptr, &polydivsRange),
        PRM_Template(PRM_WORD_INT, 1, &edgedivsName, PRMtenDefaults, nullptr, &edgedivsRange),
        PRM_Template(PRM_WORD_INT, 1, &firstName, PRMoneDefaults, nullptr, &countRange),
        PRM_Template(PRM_WORD_INT, 1, &lastName, PRMoneDefaults, nullptr, &countRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &tensionName, PRMoneDefaults, nullptr, &tensionRange),
        PRM_Template()};
    return t;
}

SOP_Polyspline::~SOP_Polyspline() {}

int SOP_Polyspline::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    // The three menus are read at time 0 and so do not animate; the lengths, counts and tension
    // follow the cook time.
    const float t = ctx.time;
    GU_PolySplineParms parms;
    parms.interrupt = ctx.interrupt;
    parms.basis = evalInt("basis", 0, 0.0f);
    parms.closure = evalInt("closure", 0, 0.0f);
    parms.divisionMethod = evalInt("divide", 0, 0.0f);
    parms.segmentLength = evalFloat("segsize", 0, t);
    parms.outputDivisions = evalInt("polydivs", 0, t);
    parms.sampleDivisions = evalInt("edgedivs", 0, t);
    parms.firstCount = evalInt("first", 0, t);
    parms.lastCount = evalInt("last", 0, t);
    const float tension = evalFloat("tension", 0, t);
    // A tension of 2 gives 0.5 and one of 0.5 gives 2. Zero is passed on as 0 instead of being
    // divided by.
    parms.inverseTension = tension != 0.0f ? 1.0f / tension : 0.0f;

    // The even methods need either a division count or a segment length. Even X with 0 divisions
    // and length 0.5 passes; with length 0 as well there is nothing to divide by. Standard
    // division is let through with both at 0.
    if (parms.outputDivisions == 0 && parms.segmentLength == 0.0f &&
        parms.divisionMethod != GU_SPLINE_DIVIDE_STANDARD) {
        // This return comes before duplicateInput, so it has to release the input lock itself.
        UTaddError("SOP", SOP_ERR_EVEN_DIVISION, nullptr);
        unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    duplicateInput(0, ctx);
    const GB_PrimitiveGroup *group = cookPrimitiveGroup("group", 0.0f);
    // Brings in what the copy and the group lookup reported; without it the test below would miss
    // a bad group.
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR)
        gdp->polySpline(parms, group);
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
