/*
 * Aligns primitives in a copy of the input, one subgroup at a time. cookGeometry hands align to
 * cookInputCopy as the edit to make; align gathers the parameters into one GU_AlignParms and sends
 * it through forEachPrimitiveSubgroup to alignSubgroup, which runs the alignment on gdp. An
 * optional second input supplies a reference primitive, and myRightEnd carries the right end's UV
 * from one cook to the next.
 */
#include "sop/SOP_Align.h"

#include "geo/GB_Group.h"
#include "gu/spline/GU_Align.h"
#include "gu/GU_Detail.h"
#include "op/OP_Xform.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

PRM_Template *SOPgetAlignTemplates()
{
    static PRM_Name alignName("align", "Align");
    // The numbers are entries per page: bias to dorotate make 7, the two order menus and the four
    // vectors make 6. The group, align and inc entries come before the switcher and are on neither
    // page.
    static PRM_Default pages[] = {PRM_Default(7, "Align"), PRM_Default(6, "Transform")};
    static PRM_Name leftName("leftuv", "Left UV");
    static PRM_Name rightName("rightuv", "Right UV");
    static PRM_Name rightEndName("rightuvend", "Right UV End");
    static PRM_Name indivName("individual", "Individual Alignment");
    static PRM_Name transName("dotrans", "Translate");
    static PRM_Name rotName("dorotate", "Rotate");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_MENU, 1, &alignName, PRMzeroDefaults, &PRMprimGroupingMenu),
        PRM_Template(PRM_WORD_INT, 1, &PRMincName, PRMtwoDefaults, nullptr, &PRMrange27),
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, pages),
        PRM_Template(PRM_WORD_FLOAT, 1, &PRMbiasBiasName, PRMhalfDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 2, &leftName, PRMzeroDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 2, &rightName, PRMzeroDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 2, &rightEndName, PRMoneDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, 1, &indivName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &transName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &rotName, PRMoneDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMxOrdName, PRMzeroDefaults, &PRMtransformOrderMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMrOrdName, PRMzeroDefaults, &PRMrotateOrderMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtTranslateName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMrName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMsName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMpName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Align::~SOP_Align() {}

void SOP_Align::alignSubgroup(GB_Group *group, void *data)
{
    // Works on its own copy, so setting the group leaves the shared block unchanged for the next
    // subgroup.
    GU_AlignParms parms = *static_cast<const GU_AlignParms *>(data);
    parms.group = static_cast<GB_PrimitiveGroup *>(group);
    gdp->align(&parms);
}

int SOP_Align::cookGeometry(OP_Context &ctx)
{
    return cookInputCopy(ctx, false, static_cast<InputCopyEdit>(&SOP_Align::align));
}

void SOP_Align::align(OP_Context &ctx, GB_PrimitiveGroup *group)
{
    const float t = ctx.time;
    GU_AlignParms parms;
    parms.interrupt = ctx.interrupt;
    parms.bias = evalFloat("bias", 0, t);
    parms.leftU = evalFloat("leftuv", 0, t);
    parms.leftV = evalFloat("leftuv", 1, t);
    parms.rightU = evalFloat("rightuv", 0, t);
    parms.rightV = evalFloat("rightuv", 1, t);
    parms.individual = evalInt("individual", 0, 0.0f);
    parms.translate = evalInt("dotrans", 0, 0.0f);
    parms.rotate = evalInt("dorotate", 0, 0.0f);
    float v[4][3];
    // The row order here is fixed by the OPbuildXform call below, which takes v[0] as translation,
    // v[1] as rotation, v[2] as scale and v[3] as pivot.
    const char *names[4] = {"t", "r", "s", "p"};
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 3; i++)
            v[k][i] = evalFloat(names[k], i, t);
    // The user transform is built only from values that evaluated; the
    // builder takes a scale within 0.00001 of 0 as 0.00001.
    parms.transform.identity();
    // Errors from the evaluations above have to be collected before the severity is read. If there
    // are some, the transform stays the identity and the alignment below still runs with it.
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR)
        OPbuildXform(evalInt("xOrd", 0, 0.0f), evalInt("rOrd", 0, 0.0f), v[0][0], v[0][1],
                     v[0][2], v[1][0], v[1][1], v[1][2], v[2][0], v[2][1], v[2][2], v[3][0],
                     v[3][1], v[3][2], parms.transform);
    // The reference is the second input's first primitive, or null when that input has none.
    // rightuvend is read only in this case; with one input, myRightEnd passes on the values it
    // already holds.
    if (nConnectedInputs() == 2) {
        GU_Detail *ref = inputGeo(1, ctx);
        parms.reference = ref && ref->numPrimitives() ? ref->primitive(0) : nullptr;
        myRightEnd[0] = evalFloat("rightuvend", 0, t);
        myRightEnd[1] = evalFloat("rightuvend", 1, t);
    }
    parms.rightEndU = myRightEnd[0];
    parms.rightEndV = myRightEnd[1];
    // parms is a local handed over by address, and each subgroup sees the same settings apart from
    // its group. The grouping mode is read at time 0, the step at the cook's time.
    forEachPrimitiveSubgroup(static_cast<GroupCallback>(&SOP_Align::alignSubgroup), group,
                             &parms, evalInt("align", 0, 0.0f), evalInt("inc", 0, t),
                             "sop_align");
}
