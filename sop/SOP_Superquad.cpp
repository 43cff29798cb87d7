/*
 * Builds one super-quadric from the node's parameters. The cook first reads them all into a
 * GU_SuperQuadParms and leaves on an error before gdp is touched. It then folds orientation, radii
 * and centre into one transform, stashes the old geometry, builds the surface, and cusps it when
 * that is asked for and polygons were made. The stash is destroyed last, after the build and the
 * cusping.
 */
#include "sop/SOP_Superquad.h"

#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_SuperQuadParms.h"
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

// Everything here is static because the returned array, and the names, menus and ranges whose
// addresses it takes, must outlive the call.
PRM_Template *SOPgetSuperquadTemplates()
{
    // The cook compares this menu's index with 0 to choose polygons, so "poly" has to stay the
    // first item.
    static PRM_Name typeItems[] = {PRM_Name("poly", "Polygon"), PRM_Name("mesh", "Mesh"),
                                   PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Name expxyName("expxy", "XY Exponent");
    static PRM_Name expzName("expz", "Z Exponent");
    static PRM_Name upoleName("upole", "Multiple Points Per Pole");
    static PRM_Name cuspName("cusp", "Cusp Polygons");
    static PRM_Name angleName("angle", "Cusp Angle");
    static PRM_Name textureItems[] = {PRM_Name("off", "Off"), PRM_Name("rowcol", "Row & Columns"),
                                      PRM_Name()};
    static PRM_ChoiceList textureMenu(PRM_CHOICELIST_SINGLE, textureItems);
    static PRM_Range angleRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 40);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_MENU, 1, &PRMtypeName, PRMoneDefaults, &typeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMsurftypeName, PRMfourDefaults, &PRMconnectivityMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMradName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtCenterName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMorientName, PRMoneDefaults, &PRMaxisMenu),
        PRM_Template(PRM_WORD_INT, 1, &PRMrowsName, PRMtenDefaults, nullptr, &PRMrange6),
        PRM_Template(PRM_WORD_INT, 1, &PRMcolsName, PRMtenDefaults, nullptr, &PRMrange6),
        PRM_Template(PRM_WORD_FLOAT, 1, &expxyName, PRMoneDefaults, nullptr, &PRMrange11),
        PRM_Template(PRM_WORD_FLOAT, 1, &expzName, PRMoneDefaults, nullptr, &PRMrange11),
        PRM_Template(PRM_WORD_TOGGLE, 1, &upoleName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &cuspName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &angleName, PRMtwentyDefaults, nullptr, &angleRange),
        PRM_Template(PRM_WORD_MENU, 1, &PRMtextureName, PRMoneDefaults, &textureMenu),
        PRM_Template()};
    return t;
}

SOP_Superquad::~SOP_Superquad() {}

int SOP_Superquad::cookGeometry(OP_Context &ctx)
{
    GU_SuperQuadParms parms;
    parms.interrupt = ctx.interrupt;
    const float t = ctx.time;
    float centre[3], radii[3];
    for (int i = 0; i < 3; i++) {
        centre[i] = evalFloat("t", i, t);
        radii[i] = evalFloat("rad", i, t);
    }
    parms.rows = evalInt("rows", 0, t);
    parms.cols = evalInt("cols", 0, t);
    parms.expXY = evalFloat("expxy", 0, t);
    parms.expZ = evalFloat("expz", 0, t);
    // The menus and toggles are read at time 0 and so do not animate; sizes, counts, exponents and
    // the cusp angle follow t.
    parms.connectivity = evalInt("surftype", 0, 0.0f);
    parms.polygons = evalInt("type", 0, 0.0f) == 0;
    parms.uniquePoles = evalInt("upole", 0, 0.0f);
    parms.texture = evalInt("texture", 0, 0.0f);
    const int cusp = evalInt("cusp", 0, 0.0f);
    // The angle is read as an integer (rounded to the nearest degree): a
    // cusp angle of 20.5 acts as 21.
    const float angle = cusp ? float(evalInt("angle", 0, t)) : 0.0f;
    // Errors from evaluating the parameters are gathered here, so a bad expression ends the cook
    // with gdp as it was.
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return getErrorManager().getSeverity();
    // Radii, centre and orientation reach the build through this matrix alone; the fields set
    // above carry only shape, divisions and output type.
    OPbuildOrientedXform(SOPzAxisTurn(evalInt("orient", 0, 0.0f)), radii[0], radii[1],
                         radii[2], centre[0], centre[1], centre[2], parms.transform);
    gdp->stashAll();
    // Has to exist before the build starts, since the check after it receives both the build's
    // result and this tracker.
    const UT_StopTracker stops(ctx.interrupt);
    SOPcheckBuilt(gdp->superQuad(parms), "super-quadric", stops);
    // A mesh is left uncusped even with the toggle on. The block also ends the life of quads,
    // which works on gdp, before the stash is destroyed.
    if (cusp && parms.polygons) {
        GQ_Detail quads(gdp, nullptr, 1e-6f, ctx.interrupt);
        quads.cusp(angle);
    }
    gdp->destroyStashed();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
