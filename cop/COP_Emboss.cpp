/*
 * Turns six lighting parameters into the float record that the image library's emboss composite
 * reads, and runs that composite on b with a. The constructor looks up the index of the first
 * parameter once, and compositeInputs reaches the others by fixed offsets from it. The template
 * table, the offset enum and the slot enum therefore have to change together.
 */
#include "cop/COP_Emboss.h"

#include <cmath>

#include "img/IMG_Raster.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"

namespace {

// Offsets of the parameters from `scale`.
enum EmbossParm {
    // These follow the order of the rows in embossTemplates, counted from the scale row. Light
    // takes one index although it has three components.
    EMBOSS_SCALE = 0,
    EMBOSS_LIGHT = 1,
    EMBOSS_AMBIENT = 2,
    EMBOSS_DIFFUSE = 3,
    EMBOSS_SPECULAR = 4,
    EMBOSS_SHINY = 5
};

// Slots of the image library's light record.
enum EmbossSlot {
    SLOT_LIGHT = 0,
    SLOT_AMBIENT = 6,
    SLOT_DIFFUSE = 7,
    SLOT_SPECULAR = 8,
    SLOT_SHINY = 9,
    SLOT_SCALE = 10
};

// The library's slope scale per unit of `scale`.
const float theSlopeScale = 50.0f;

// Everything here is static because the table holds pointers to the names, defaults and ranges,
// and getTemplateChain keeps the table after the return.
PRM_Template *embossTemplates()
{
    static PRM_Name scale("scale", "Emboss scale");
    static PRM_Name light("light", "Light direction");
    static PRM_Name ambient("ambient", "Ambient");
    static PRM_Name diffuse("diffuse", "Diffuse");
    static PRM_Name specular("specular", "Specular");
    static PRM_Name shiny("shiny", "Shiny");
    static PRM_Default ambientDefault(0.03f);
    static PRM_Default diffuseDefault(1.7f);
    static PRM_Default specularDefault(0.8f);
    static PRM_Default shinyDefault(15.0f);
    static PRM_Range diffuseRange(PRM_RANGE_HARD, 0.0f, PRM_RANGE_UI,
                                  3.0f);
    static PRM_Range shinyRange(PRM_RANGE_HARD, 0.0f, PRM_RANGE_UI,
                                30.0f);
    // The first folder covers the six rows after the switcher. The counts 3, 5 and 3 are for
    // parameters outside this table, which have to come from the chain linked behind it.
    static PRM_Default folders[4] = {
        PRM_Default(6, "Emboss"), PRM_Default(3, "Time shift"),
        PRM_Default(5, "Spatial shift"), PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 4, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_FLOAT, 1, &scale, PRMhalfDefaults),
        PRM_Template(PRM_WORD_DIRECTION, 3, &light, PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &ambient, &ambientDefault),
        PRM_Template(PRM_WORD_FLOAT, 1, &diffuse, &diffuseDefault, nullptr,
                     &diffuseRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &specular, &specularDefault),
        PRM_Template(PRM_WORD_FLOAT, 1, &shiny, &shinyDefault, nullptr,
                     &shinyRange),
        PRM_Template()};
    return t;
}

inline float embossFinite(float v) { return std::isfinite(v) ? v : 0.0f; }

} // namespace

OP_TemplateChain *COP_Emboss::getTemplateChain()
{
    static OP_TemplateChain link = {embossTemplates(),
                                    COP_Binary::getTemplateChain()};
    return &link;
}

OP_Node *COP_Emboss::construct(OP_Network *net, const char *name,
                               OP_OperatorType *type)
{
    return new COP_Emboss(net, name, type);
}

COP_Emboss::COP_Emboss(OP_Network *parent, const char *name,
                       OP_OperatorType *type)
    : COP_Binary(parent, name, type),
      myParmBase(getParmList() ? getParmList()->getParmIndex("scale") : -1)
{
}

void COP_Emboss::compositeInputs(IMG_Raster *b, IMG_Raster *a, short x,
                                 short y, OP_Context &ctx)
{
    // The index is -1 when the node has no parameter list; b is then left as it came.
    if (myParmBase < 0)
        return;
    const float t = ctx.time;
    // The record keeps its three spare values; parameters that are no
    // numbers light as 0.
    IMG_CompositeParams params;
    params.interrupt = ctx.interrupt;
    float *rec = params.light;
    float dir[3] = {0, 0, 0};
    evalFloats(myParmBase + EMBOSS_LIGHT, dir, t);
    for (int i = 0; i < 3; i++)
        rec[SLOT_LIGHT + i] = embossFinite(dir[i]);
    rec[SLOT_AMBIENT] = embossFinite(evalFloat(myParmBase + EMBOSS_AMBIENT, 0, t));
    rec[SLOT_DIFFUSE] = embossFinite(evalFloat(myParmBase + EMBOSS_DIFFUSE, 0, t));
    rec[SLOT_SPECULAR] =
        embossFinite(evalFloat(myParmBase + EMBOSS_SPECULAR, 0, t));
    rec[SLOT_SHINY] = embossFinite(evalFloat(myParmBase + EMBOSS_SHINY, 0, t));
    // Multiplied before the finite test, so that a product that overflows also becomes 0: scale
    // 0.5 gives 25, while 1e37 would give 5e38, beyond float, and is stored as 0.
    rec[SLOT_SCALE] = embossFinite(
        evalFloat(myParmBase + EMBOSS_SCALE, 0, t) * theSlopeScale);
    // The rule is kept in b, so it has to be set before composite runs.
    b->setCompositeOp(IMG_COMP_EMBOSS);
    b->composite(a, x, y, params);
}
