/*
 * Builds a sphere in gdp, sized and placed either by the input's bounding sphere or, with no
 * input, by the radius and centre parameters. cookGeometry turns both cases into one transform,
 * fills a GU_SphereParms with it and the remaining parameters, and hands that to
 * GU_PrimSphere::build. The previous geometry is stashed before the build and destroyed after it,
 * so no return may be added between those two calls.
 */
#include "sop/SOP_Sphere.h"

#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimSphere.h"
#include "math/UT_BoundingSphere.h"
#include "op/OP_Context.h"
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

PRM_Template *SOPgetSphereTemplates()
{
    // These names are the strings cookGeometry evaluates, so renaming one here means changing it
    // there as well.
    static PRM_Name freqName("freq", "Frequency");
    static PRM_Name imperfectName("imperfect", "Imperfect");
    static PRM_Name upoleName("upole", "Unique Points per Pole");
    static PRM_Name accurateName("accurate", "Accurate Bounds");
    // The item's index goes straight into addTexture: 0 for "Off", 1 for "Natural".
    static PRM_Name textureItems[] = {PRM_Name("off", "Off"), PRM_Name("natural", "Natural"),
                                      PRM_Name()};
    static PRM_ChoiceList textureMenu(PRM_CHOICELIST_SINGLE, textureItems);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_MENU, 1, &PRMtypeName, PRMtwoDefaults, &PRMprimTypeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMsurftypeName, PRMfourDefaults, &PRMconnectivityMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMradName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtCenterName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMorientName, PRMoneDefaults, &PRMaxisMenu),
        PRM_Template(PRM_WORD_INT, 1, &freqName, PRMtwoDefaults, nullptr, &PRMrange15),
        PRM_Template(PRM_WORD_INT, 1, &PRMrowsName, PRMtenDefaults, nullptr, &PRMrange6),
        PRM_Template(PRM_WORD_INT, 1, &PRMcolsName, PRMtenDefaults, nullptr, &PRMrange6),
        PRM_Template(PRM_WORD_INT, 1, &PRMorderuName, PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_INT, 1, &PRMordervName, PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_TOGGLE, 1, &imperfectName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &upoleName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &accurateName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMtextureName, PRMoneDefaults, &textureMenu),
        PRM_Template()};
    return t;
}

SOP_Sphere::~SOP_Sphere() {}

int SOP_Sphere::cookGeometry(OP_Context &ctx)
{
    GU_SphereParms parms;
    parms.interrupt = ctx.interrupt;
    parms.scratch = &myScratch;
    // Failing here returns before stashAll, so gdp keeps the geometry of the previous cook.
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    float centre[3], radii[3];
    if (GU_Detail *in = inputGeo(0, ctx)) {
        UT_BoundingSphere &bounds = myInputBounds;
        in->getBoundingSphere(bounds, nullptr, evalInt("accurate", 0, 0.0f));
        // The one radius fills all three axes: bounds of radius 2 around (1, 0, 0) give radii 2,
        // 2, 2 and centre (1, 0, 0). The "t" and "rad" parameters are not read in this case.
        for (int i = 0; i < 3; i++) {
            centre[i] = bounds.center[i];
            radii[i] = bounds.radius;
        }
    } else {
        for (int i = 0; i < 3; i++) {
            centre[i] = evalFloat("t", i, t);
            radii[i] = evalFloat("rad", i, t);
        }
    }
    // Size, position and orientation reach the builder through this matrix alone; parms gets no
    // separate radius or centre.
    OPbuildOrientedXform(SOPzAxisTurn(evalInt("orient", 0, 0.0f)), radii[0], radii[1],
                         radii[2], centre[0], centre[1], centre[2], parms.transform);
    gdp->stashAll();
    parms.detail = gdp;
    parms.frequency = evalInt("freq", 0, t);
    parms.rows = evalInt("rows", 0, t);
    parms.cols = evalInt("cols", 0, t);
    parms.orderU = evalInt("orderu", 0, t);
    parms.orderV = evalInt("orderv", 0, t);
    parms.consolidate = 1;
    parms.surfaceType = evalInt("surftype", 0, 0.0f);
    parms.imperfect = evalInt("imperfect", 0, 0.0f);
    parms.uniquePolePoints = evalInt("upole", 0, 0.0f);
    parms.addTexture = evalInt("texture", 0, 0.0f);
    stealGlobalErrors();
    // On a parameter error the build is skipped but the stash is still destroyed below, so the old
    // sphere does not survive the failed cook.
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        // The order has to match the items of the type menu, whose index selects the entry, and
        // the 5 passed below is this array's length.
        static const unsigned types[] = {GEOPRIMSPHERE, GEOPRIMPOLY, GEOPRIMMESH,
                                         GEOPRIMNURBSURF, GEOPRIMBEZSURF};
        const unsigned type = SOPprimitiveType(types, 5, evalInt("type", 0, 0.0f));
        // Created before the build so that it is in place while the build runs; SOPcheckBuilt then
        // gets it along with the result.
        const UT_StopTracker stops(ctx.interrupt);
        SOPcheckBuilt(GU_PrimSphere::build(parms, int(type)), "sphere", stops);
    }
    gdp->destroyStashed();
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
