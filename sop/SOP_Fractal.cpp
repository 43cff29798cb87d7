/*
 * Copies the input and has the copy's polygons fractalized in place, with settings read from the
 * node's parameters. Errors are gathered twice before the geometry is changed, once after the
 * group is resolved and once after the parameters are evaluated, so a bad group or expression
 * leaves the plain copy. Both paths then unlock the inputs and return the node's severity.
 */
#include "sop/SOP_Fractal.h"

#include "gu/GU_Detail.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

PRM_Template *SOPgetFractalTemplates()
{
    static PRM_Name smoothName("smooth", "Smoothness");
    static PRM_Name seedName("seed", "Seed");
    static PRM_Name fixedName("fixed", "Fixed Boundary");
    static PRM_Name normalsName("vtxnms", "Use Vertex Normals");
    static PRM_Default smoothDefault(0.6f);
    // Both ranges are given as PRM_RANGE_UI at each end. The cook does not clamp smoothness or
    // scale itself, so values outside them can reach fractalize.
    static PRM_Range smoothRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 2);
    static PRM_Range scaleRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 5);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_INT, 1, &PRMdivsName, PRMtwoDefaults, nullptr, &PRMrange14),
        PRM_Template(PRM_WORD_FLOAT, 1, &smoothName, &smoothDefault, nullptr, &smoothRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &PRMscaleName, PRMoneDefaults, nullptr, &scaleRange),
        PRM_Template(PRM_WORD_INT, 1, &seedName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &fixedName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &normalsName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_DIRECTION, 3, &PRMdirName, PRMzAxisDefaults),
        PRM_Template()};
    return t;
}

SOP_Fractal::~SOP_Fractal() {}

int SOP_Fractal::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    // The group is looked up after duplicateInput, because it has to belong to the copy that
    // fractalize changes.
    GB_PrimitiveGroup *group = cookPrimitiveGroup("group", t);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        // Divisions and seed come from synths: non-finite or huge values
        // are clamped before the integer conversion; the builder bounds
        // the work they ask for.
        const int seed = evalInt("seed", 0, t);
        const float smooth = evalFloat("smooth", 0, t);
        const float scale = evalFloat("scale", 0, t);
        const int divs = evalInt("divs", 0, t);
        // The two toggles are read at time 0, unlike the numeric settings, so animating them has
        // no effect.
        const int fixed = evalInt("fixed", 0, 0.0f);
        const int normals = evalInt("vtxnms", 0, 0.0f);
        const float dx = evalFloat("dir", 0, t), dy = evalFloat("dir", 1, t),
                    dz = evalFloat("dir", 2, t);
        // Evaluation can raise global errors of its own; they must be in the node's manager before
        // the severity test below can see them.
        stealGlobalErrors();
        if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
            gdp->fractalize(seed, smooth, scale, divs, fixed, normals, dx, dy, dz, group,
                            ctx.interrupt);
            // A negative smoothness grows the displacement at every
            // division (by 2 to its negative power): far past its range it
            // carries the points past the largest float.
            SOPcheckFinitePoints(*gdp);
        }
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
