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

int SOP_Creep::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    GEO_Primitive *path = creepPath(inputGeo(1, ctx));
    GU_CreepParms parms;
    parms.interrupt = ctx.interrupt;
    parms.path = path;
    parms.source = inputGeo(0, ctx);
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
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// The placement is computed from the cooked inputs and written into the
// parameters once the cook is over, so that the writes start an ordinary
// cook instead of changing parameters in the middle of one.
int SOP_Creep::initializeCallback(void *node, int item, float time)
{
    auto *self = dynamic_cast<SOP_Creep *>(static_cast<OP_Node *>(node));
    if (!self)
        return 1;
    if (item == CREEP_INIT_FILL || item == CREEP_INIT_PROPORTIONS) {
        OP_Context ctx(time);
        self->getCookedGeo(ctx);
        if (self->lockInputs(ctx) < UT_SEVERITY_ERROR) {
            GU_CreepParms parms;
            parms.source = self->inputGeo(0, ctx);
            parms.path = creepPath(self->inputGeo(1, ctx));
            // Without a path nothing is laid out, and the placement stays.
            bool ok = parms.source != nullptr && parms.path != nullptr;
            if (ok && item == CREEP_INIT_FILL) {
                GUcreepFitFill(parms.source, parms.translate, parms.rotate, parms.scale);
            } else if (ok) {
                ok = GUcreepFitProportional(parms.source, parms.path, parms.translate,
                                            parms.rotate, parms.scale);
                // A placement that cannot be made deforms nothing: the
                // output is the copy of the geometry, beside the error.
                if (!ok) {
                    self->duplicateInput(0, ctx);
                    self->gdp->markCachesDirty(3);
                    UTaddError("GU", 1);
                }
            }
            self->unlockInputs();
            self->stealGlobalErrors();
            if (ok) {
                const float *values[3] = {parms.translate, parms.rotate, parms.scale};
                for (int k = 0; k < 3; k++)
                    for (int i = 0; i < 3; i++)
                        self->setFloat(CREEP_XYZ[k], values[k][i], i, time);
            }
        }
        // A failed lock has already released what it locked.
    }
    self->getGroupParser().destroyAllTempGroups();
    return 1;
}
