/*
 * Turns the operator's parameters into one tube. cookGeometry limits the sizes, reduces the two
 * caps to ratios, builds a transform that places and scales the tube along the chosen axis, and
 * stores ratios, weights and colour as primitive attributes. The template table and the cook meet
 * through the parameter names, so a renamed entry must change in both. The detail is kept between
 * cooks, so its old primitives are stashed before the build and those still stashed are destroyed
 * after it.
 */
#include "sop/SOP_CaptureRegion.h"

#include "geo/GEO_Detail.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimTube.h"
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

namespace {

// Limits that keep the shape ratios finite.
const float theMinRadius = 0.00001f;
const float theMinHeight = 0.00001f;

} // namespace

PRM_Template *SOPgetCaptureRegionTemplates()
{
    // Each number counts the templates that belong to the page, taken in table order: seven from
    // the orientation to the weights, then one for the colour. A parameter added to a page must
    // raise its number.
    static PRM_Default pages[] = {PRM_Default(7, "Region"), PRM_Default(1, "Display")};
    static PRM_Name theightName("theight", "Top Height");
    static PRM_Name tcapName("tcap", "Top Cap");
    static PRM_Name bheightName("bheight", "Bottom Height");
    static PRM_Name bcapName("bcap", "Bottom Cap");
    static PRM_Name weightName("weight", "Max/Min Weight");
    static PRM_Name colorName("color", "Display Color");
    static PRM_Default green[] = {PRM_Default(0), PRM_Default(0.75f), PRM_Default(0)};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, pages),
        PRM_Template(PRM_WORD_MENU, 1, &PRMorientName, PRMtwoDefaults, &PRMaxisMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtCenterName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &theightName, PRMhalfDefaults, nullptr, &PRMrange28),
        PRM_Template(PRM_WORD_XYZ, 3, &tcapName, PRMoneDefaults, nullptr, &PRMrange28),
        PRM_Template(PRM_WORD_FLOAT, 1, &bheightName, PRMhalfDefaults, nullptr, &PRMrange28),
        PRM_Template(PRM_WORD_XYZ, 3, &bcapName, PRMoneDefaults, nullptr, &PRMrange28),
        PRM_Template(PRM_WORD_FLOAT_UNLINKED, 2, &weightName, PRMxAxisDefaults),
        PRM_Template(PRM_WORD_RGB, 3, &colorName, green),
        PRM_Template()};
    return t;
}

SOP_CaptureRegion::~SOP_CaptureRegion() {}

int SOP_CaptureRegion::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    const float cx = evalFloat("t", 0, t), cy = evalFloat("t", 1, t), cz = evalFloat("t", 2, t);
    const float th = evalFloat("theight", 0, t);
    const float bh = evalFloat("bheight", 0, t);
    // Read at time 0, so unlike the sizes the axis does not follow the cook's time.
    const int orient = evalInt("orient", 0, 0.0f);
    // The component of each cap along the axis is its length; the other two
    // are its radii across the axis.
    const int along = orient == 0 ? 0 : orient == 1 ? 1 : 2;
    const int radial1 = orient == 0 ? 1 : 0;
    const int radial2 = orient == 2 ? 1 : 2;
    const float tA = evalFloat("tcap", along, t);
    const float tR1 = evalFloat("tcap", radial1, t);
    const float tR2 = evalFloat("tcap", radial2, t);
    const float bA = evalFloat("bcap", along, t);
    float bR1 = evalFloat("bcap", radial1, t);
    float bR2 = evalFloat("bcap", radial2, t);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return getErrorManager().getSeverity();

    // The negated test also catches a value that is not a number, which a plain less-than would
    // let through. The bottom radii and the height are divisors below and so need a floor; the top
    // radii are only numerators.
    if (!(bR1 >= theMinRadius))
        bR1 = theMinRadius;
    if (!(bR2 >= theMinRadius))
        bR2 = theMinRadius;
    float height = bh + th;
    if (!(height >= theMinHeight))
        height = theMinHeight;
    // The lengths are relative to the full height and the top radii to the bottom ones. Heights of
    // 1.5 and 0.5 with cap lengths of 1 give a height of 2 and two ratios of 0.5.
    const float capt[6] = {bA / height, tA / height, tR1 / bR1, tR2 / bR2,
                           evalFloat("weight", 0, t), evalFloat("weight", 1, t)};
    const float color[3] = {evalFloat("color", 0, t), evalFloat("color", 1, t),
                            evalFloat("color", 2, t)};

    GU_TubeParms parms;
    parms.interrupt = ctx.interrupt;
    switch (orient) {
    case 0:
        // The quarter turn about Z runs the top towards -X.
        OPbuildOrientedXform('z', height, bR1, bR2, cx + (bh - th) * 0.5f, cy, cz,
                             parms.transform);
        break;
    case 1:
        // The "t" parameter marks where the top and bottom heights meet, not the middle of the
        // tube, hence the shift by half their difference. A top of 1.5 and a bottom of 0.5 move
        // the middle to cy + 0.5.
        OPbuildOrientedXform(0, bR1, height, bR2, cx, cy + (th - bh) * 0.5f, cz,
                             parms.transform);
        break;
    default:
        // Orientations beyond the menu (from expressions) build along Z.
        OPbuildOrientedXform('x', bR1, bR2, height, cx, cy, cz + (th - bh) * 0.5f,
                             parms.transform);
        break;
    }
    // Fresh attributes carry this cook's values as their defaults.
    gdp->destroyAttribute("tubeCapt", 24, GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT);
    gdp->destroyDiffuseAttribute(GEO_PRIMITIVE_DICT);
    gdp->stashAll();
    parms.detail = gdp;
    stealGlobalErrors();
    // This also covers errors from the weights and the colour, which are evaluated after the first
    // check.
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        GU_CapParms caps;
        const UT_StopTracker stops(ctx.interrupt);
        GEO_Primitive *tube = GU_PrimTube::build(parms, caps, int(GEOPRIMTUBE));
        SOPcheckBuilt(tube, "tube", stops);
        // The sizes are in bytes, 24 for the six floats of capt and 12 for the three of color, and
        // must change together with the arrays and the copy loops below.
        const int capOff = gdp->addAttribute("tubeCapt", 24, GB_ATTRIB_FLOAT, capt,
                                             GEO_PRIMITIVE_DICT);
        const int cdOff =
            gdp->addAttribute("Cd", 12, GB_ATTRIB_FLOAT, color, GEO_PRIMITIVE_DICT);
        // The attribute may have existed with other defaults, and the tube
        // may be the previous cook's: write the values themselves too.
        for (unsigned i = 0; i < gdp->numPrimitives(); i++) {
            GB_AttributeData &d = gdp->primitive(i)->getData();
            if (!d.data())
                continue;
            if (capOff >= 0)
                for (int i = 0; i < 6; i++)
                    d.floatAt(capOff)[i] = capt[i];
            if (cdOff >= 0)
                for (int i = 0; i < 3; i++)
                    d.floatAt(cdOff)[i] = color[i];
        }
    }
    // Done on the failure path too, so that no stashed primitive is carried into the next cook.
    gdp->destroyStashed();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
