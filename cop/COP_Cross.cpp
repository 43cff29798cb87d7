/*
 * Blends two images by a single animated factor. compositeInputs is the step this class supplies
 * to the two-input base class: it takes the limited factor from getFade at the context's time and
 * dissolves a into b.
 */
#include "cop/COP_Cross.h"

#include <cmath>

#include "img/IMG_Raster.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"

namespace {

PRM_Template *crossTemplates()
{
    static PRM_Name cross("cross", "Cross");
    // The first folder's count matches the one entry this table adds; the binary operator's
    // templates are chained behind it.
    static PRM_Default folders[4] = {
        PRM_Default(1, "Cross"), PRM_Default(3, "Time shift"),
        PRM_Default(5, "Spatial shift"), PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 4, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_FLOAT, 1, &cross, PRMhalfDefaults), PRM_Template()};
    return t;
}

} // namespace

OP_TemplateChain *COP_Cross::getTemplateChain()
{
    static OP_TemplateChain link = {crossTemplates(),
                                    COP_Binary::getTemplateChain()};
    return &link;
}

OP_Node *COP_Cross::construct(OP_Network *net, const char *name,
                              OP_OperatorType *type)
{
    return new COP_Cross(net, name, type);
}

COP_Cross::COP_Cross(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : COP_Binary(parent, name, type),
      myParmBase(getParmList() ? getParmList()->getParmIndex("cross") : -1)
{
}

float COP_Cross::getFade(float time)
{
    // Without the parameter the factor is 0. Values outside the range are limited: -0.2 gives 0
    // and 1.5 gives 1.
    const float c = myParmBase >= 0 ? evalFloat(myParmBase, 0, time) : 0.0f;
    if (!(c > 0.0f))
        return 0.0f; // also a factor that is no number
    return c < 1.0f ? c : 1.0f;
}

void COP_Cross::compositeInputs(IMG_Raster *b, IMG_Raster *a, short x,
                                short y, OP_Context &ctx)
{
    IMG_CompositeParams params;
    params.interrupt = ctx.interrupt;
    params.fade = getFade(ctx.time);
    // The operation is a setting of the target raster, so it is chosen before composite runs; b is
    // both an operand and the result.
    b->setCompositeOp(IMG_COMP_DISSOLVE);
    b->composite(a, x, y, params);
}
