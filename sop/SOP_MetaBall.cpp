/*
 * Generates one meta primitive without reading any input. The numeric parameters are evaluated
 * first, and an error there ends the cook while the old geometry is still in place. After that the
 * old elements are stashed, the primitive is built from a matrix, a weight and a kernel name, and
 * what is left in the stash is destroyed. The kernel menu supplies the names that the kernel
 * parameter passes on to the build.
 */
#include "sop/SOP_MetaBall.h"

#include "geo/GEO_MetaKernel.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMetaBall.h"
#include "math/UT_Matrix4.h"
#include "op/OP_Xform.h"
#include "sop/SOP_Generator.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

// Exponents this close to 1 make a plain metaball.
const float theRoundTolerance = 0.00001f;

} // namespace

PRM_ChoiceList &SOPmetaKernelMenu()
{
    static PRM_ChoiceList menu(
        PRM_CHOICELIST_SINGLE, [](void *, PRM_Name *items, int max, int, int) {
            if (!items || max <= 0)
                return;
            const GEO_MetaKernelList *list = GEO_MetaKernelList::getList();
            int n = 0;
            // One item is kept for the end of the menu.
            for (int i = 0; i < list->entries() && n < max - 1; i++) {
                // The kernel's name becomes the menu token, and so the text that the cook reads
                // from the parameter and hands to the build.
                const GEO_MetaKernel *k = list->getKernel(i);
                items[n].setToken(k->name);
                items[n].setLabel(k->label);
                n++;
            }
            items[n] = PRM_Name();
        });
    return menu;
}

PRM_Template *SOPgetMetaBallTemplates()
{
    // Picked by index in the template and read by token in the cook; both uses must follow a
    // change here.
    static PRM_Name names[] = {
        PRM_Name("metaweight", "Weight"),
        PRM_Name("kernel", "Kernel Function"),
        PRM_Name("expxy", "XY Exponent"),
        PRM_Name("expz", "Z Exponent"),
    };
    static PRM_Default wyvill(0, "wyvill");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_XYZ, 3, &PRMradName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtCenterName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[0], PRMtwoDefaults, nullptr, &PRMrange22),
        PRM_Template(PRM_WORD_STRING, 1, &names[1], &wyvill, &SOPmetaKernelMenu()),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[2], PRMoneDefaults, nullptr, &PRMrange11),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[3], PRMoneDefaults, nullptr, &PRMrange11),
        PRM_Template()};
    return t;
}

SOP_MetaBall::~SOP_MetaBall() {}

int SOP_MetaBall::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    float centre[3], radii[3];
    for (int i = 0; i < 3; i++) {
        centre[i] = evalFloat("t", i, t);
        radii[i] = evalFloat("rad", i, t);
    }
    const float expZ = evalFloat("expz", 0, t);
    const float expXY = evalFloat("expxy", 0, t);
    const float weight = evalFloat("metaweight", 0, t);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return getErrorManager().getSeverity();

    // The radii on the diagonal, the centre as the translation row.
    UT_Matrix4 xform;
    OPbuildOrientedXform(' ', radii[0], radii[1], radii[2], centre[0],
                         centre[1], centre[2], xform);
    UT_String kernel;
    // Read at time 0, so the kernel does not change over time as the radii, centre, weight and
    // exponents can.
    evalString(kernel, "kernel", 0, 0.0f);
    const char *kernelName = kernel.buffer() ? kernel.buffer() : "";
    gdp->stashAll();
    const UT_StopTracker stops(ctx.interrupt);
    // Both exponents have to be within 0.00001 of 1: 1.000005 with 1 makes a metaball, while 1
    // with 1.1 makes a superquadric.
    if (expXY - 1.0f >= -theRoundTolerance && expXY - 1.0f <= theRoundTolerance &&
        expZ - 1.0f >= -theRoundTolerance && expZ - 1.0f <= theRoundTolerance) {
        GU_MetaBallParms parms;
        parms.gdp = gdp;
        parms.xform = xform;
        parms.weight = weight;
        SOPcheckBuilt(GU_PrimMetaBall::build(parms, kernelName), "metaball", stops);
    } else {
        GU_MetaSQuadParms parms;
        parms.gdp = gdp;
        parms.xform = xform;
        parms.weight = weight;
        parms.xyExponent = expXY;
        parms.zExponent = expZ;
        SOPcheckBuilt(GU_PrimMetaSQuad::build(parms, kernelName), "meta superquadric", stops);
    }
    // The counterpart of stashAll above: old elements that the build did not take up again go
    // here.
    gdp->destroyStashed();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
