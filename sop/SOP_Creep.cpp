#include "sop/SOP_Creep.h"

#include "gu/deform/GU_Creep.h"
#include "gu/GU_Detail.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

enum { CREEP_INIT_FILL = 0, CREEP_INIT_PROPORTIONS = 1 };

const char *const CREEP_XYZ[3] = {"t", "r", "s"};

// The path: the first primitive of input 2's detail, or null.
GEO_Primitive *creepPath(GU_Detail *pathGdp)
{
    return pathGdp && pathGdp->numPrimitives() ? pathGdp->primitive(0) : nullptr;
}

}  // namespace

PRM_Template *SOPgetCreepTemplates()
{
    static PRM_Name initName("Initialize", nullptr);
    static PRM_Name initItems[] = {PRM_Name("initfill", "Fill path"),
                                   PRM_Name("initundistort", "Keep proportions"), PRM_Name()};
    static PRM_ChoiceList initMenu(PRM_CHOICELIST_REPLACE, initItems);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_BUTTON, 1, &initName, PRMzeroDefaults, &initMenu, nullptr,
                     &SOP_Creep::initializeCallback),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtTranslateName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMrName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMsName, PRMoneDefaults),
        PRM_Template()};
    return t;
}

SOP_Creep::~SOP_Creep() {}

// The cook with the Initialize flags: with either set the creep computes
// the placement, which is left in parms. Answers whether that placement is
// to be written back (a flag set and no error collected).
bool SOP_Creep::cookCreep(OP_Context &ctx, int fill, int keepProportions,
                          GU_CreepParms &parms)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return false;
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    GEO_Primitive *path = creepPath(inputGeo(1, ctx));
    parms.interrupt = ctx.interrupt;
    parms.path = path;
    parms.source = inputGeo(0, ctx);
    parms.fill = fill;
    parms.keepProportions = keepProportions;
    for (int i = 0; i < 3; i++) {
        parms.translate[i] = evalFloat("t", i, t);
        parms.rotate[i] = evalFloat("r", i, t);
        parms.scale[i] = evalFloat("s", i, t);
    }
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR && path && parms.source) {
        duplicateSource(0, ctx);
        gdp->creep(parms);
        gdp->markCachesDirty(3);
    }
    stealGlobalErrors();
    const bool writeBack =
        (fill || keepProportions) && getErrorManager().getSeverity() < UT_SEVERITY_ERROR;
    unlockInputs();
    stealGlobalErrors();
    return writeBack;
}

int SOP_Creep::cookGeometry(OP_Context &ctx)
{
    GU_CreepParms parms;
    cookCreep(ctx, 0, 0, parms);
    return getErrorManager().getSeverity();
}

// The Initialize menu cooks with its flag set and writes the placement the
// creep computed into the parameters once that cook is over, so that the
// writes start an ordinary cook instead of changing parameters in the
// middle of one.
int SOP_Creep::initializeCallback(void *node, int item, float time)
{
    auto *self = dynamic_cast<SOP_Creep *>(static_cast<OP_Node *>(node));
    if (!self)
        return 1;
    if (item == CREEP_INIT_FILL || item == CREEP_INIT_PROPORTIONS) {
        OP_Context ctx(time);
        self->getCookedGeo(ctx);
        GU_CreepParms parms;
        if (self->cookCreep(ctx, item == CREEP_INIT_FILL, item == CREEP_INIT_PROPORTIONS,
                            parms)) {
            const float *values[3] = {parms.translate, parms.rotate, parms.scale};
            for (int k = 0; k < 3; k++)
                for (int i = 0; i < 3; i++)
                    self->setFloat(CREEP_XYZ[k], values[k][i], i, time);
        }
    }
    self->getGroupParser().destroyAllTempGroups();
    return 1;
}
