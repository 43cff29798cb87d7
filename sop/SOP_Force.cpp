/*
 * Copies the input geometry, then adds or removes two sets of primitive attributes according to
 * two toggles, and fills the ones that are on with evaluated parameter values, on metaballs alone.
 * The parameter and variable tables are function statics handed out by pointer. A cook that locks
 * its inputs unlocks them at the end, and global errors are moved into the node before its
 * severity is returned. myMask carries the toggle state from one cook to the next and decides how
 * the input is copied.
 */
#include "sop/SOP_Force.h"

#include "ch/CH_Manager.h"
#include "geo/GB_Attribute.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

enum ForceVariable {
    FV_RADIAL, FV_DIRX, FV_DIRY, FV_DIRZ, FV_AXIAL, FV_VORTEX, FV_SPIRAL,
    FV_PY, FV_NPY
};
static_assert(FV_RADIAL == 0 && FV_NPY == 8, "variable indices are stored");

// The float primitive attributes written on the metaballs.
struct ForceAttrib {
    const char *name;
    int floats;
    float defaults[3];
};
// Values run from one to three floats; unused default slots stay 0.
const ForceAttrib theRadial = {"fradial", 1, {0, 0, 0}};
const ForceAttrib theDirectional[] = {{"dir", 3, {0, 0, 1}},
                                      {"fedge", 1, {0, 0, 0}},
                                      {"fvortex", 1, {0, 0, 0}},
                                      {"fspiral", 1, {0, 0, 0}}};
const int theFloatType = 0;

// The size is passed in bytes, so the three floats of "dir" ask for 12 with a 4-byte float. The
// result is used as an offset into the primitive's data, and callers treat a negative one as no
// attribute.
int addAttrib(GU_Detail &d, const ForceAttrib &a)
{
    return d.addAttribute(a.name, a.floats * int(sizeof(float)), theFloatType,
                          a.defaults, GEO_PRIMITIVE_DICT);
}

// Name, size and type are the same as in addAttrib, so both calls describe the same attribute.
void destroyAttrib(GU_Detail &d, const ForceAttrib &a)
{
    d.destroyAttribute(a.name, a.floats * int(sizeof(float)), theFloatType,
                       GEO_PRIMITIVE_DICT);
}

} // namespace

PRM_Template *SOPgetForceTemplates()
{
    static PRM_Name radialOnName("doradial", "Radial Force");
    static PRM_Name radialName("radial", "Force");
    static PRM_Name axisOnName("doaxis", "Directional Force");
    static PRM_Name axialName("axial", "Axial Force");
    static PRM_Name vortexName("vortex", "Vortex Force");
    static PRM_Name spiralName("spiral", "Spiral Force");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_TOGGLE, 1, &radialOnName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &radialName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &axisOnName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_DIRECTION, 3, &PRMdirName, PRMzAxisDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &axialName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &vortexName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &spiralName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

const CH_LocalVariable *SOPgetForceVariables()
{
    static const CH_LocalVariable v[] = {
        {"RADIAL", FV_RADIAL, 0}, {"DIRX", FV_DIRX, 0},
        {"DIRY", FV_DIRY, 0},     {"DIRZ", FV_DIRZ, 0},
        {"AXIAL", FV_AXIAL, 0},   {"VORTEX", FV_VORTEX, 0},
        {"SPIRAL", FV_SPIRAL, 0}, {"PY", FV_PY, 0},
        {"NPY", FV_NPY, 0},       {nullptr, 0, 0}};
    return v;
}

SOP_Force::~SOP_Force() {}

int SOP_Force::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    const int radial = evalInt("doradial", 0, 0.0f) != 0;
    const int directional = evalInt("doaxis", 0, 0.0f) != 0;
    const int mask = (radial ? SOP_FORCE_RADIAL : 0) |
                     (directional ? SOP_FORCE_DIRECTIONAL : 0);
    // The mask is 0 to 3 and myMask starts at -1, so the first cook takes the duplicateInput
    // branch. Later cooks take it when a toggle has changed since the last recorded mask.
    if (mask == myMask) {
        duplicateSource(0, ctx);
    } else {
        duplicateInput(0, ctx, nullptr, 1);
        myMask = mask;
    }

    int radialOff = -1;
    if (radial)
        radialOff = addAttrib(*gdp, theRadial);
    else
        destroyAttrib(*gdp, theRadial);
    int dirOff[4] = {-1, -1, -1, -1};
    for (int i = 0; i < 4; i++) {
        if (directional)
            dirOff[i] = addAttrib(*gdp, theDirectional[i]);
        else
            destroyAttrib(*gdp, theDirectional[i]);
    }

    // With both toggles off the loop is skipped, and so is the warning about missing metaballs.
    if (radialOff >= 0 || dirOff[0] >= 0) {
        int metaballs = 0;
        for (unsigned i = 0; i < gdp->numPrimitives(); i++) {
            GEO_Primitive *p = gdp->primitive(i);
            if (!p || !p->castToMetaPrim() || !p->getData().data())
                continue;
            metaballs++;
            GB_AttributeData &data = p->getData();
            if (radialOff >= 0)
                *data.floatAt(radialOff) = evalFloat("radial", 0, t);
            if (dirOff[0] >= 0) {
                float *d = data.floatAt(dirOff[0]);
                for (int c = 0; c < 3; c++)
                    d[c] = evalFloat("dir", c, t);
                // The order must follow theDirectional from its second entry: k = 0 writes "axial"
                // through dirOff[1], which is the offset of "fedge".
                const char *scalars[] = {"axial", "vortex", "spiral"};
                for (int k = 0; k < 3; k++)
                    if (dirOff[k + 1] >= 0)
                        *data.floatAt(dirOff[k + 1]) = evalFloat(scalars[k], 0, t);
            }
        }
        // A source without metaballs is still passed on; it gets a warning, not an error.
        if (metaballs == 0)
            UTaddWarning("SOP", SOP_ERR_INVALID_SOURCE,
                         "no metaballs found in the source");
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
