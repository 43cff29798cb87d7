#include "cop/COP_Install.h"

#include "util/UT_HookList.h"

#include "cop/COP_File.h"
#include "cop/COP_ImageFunctions.h"
#include "cop/COP_Material.h"
#include "cop/COP_Network.h"
#include "cop/COP_Node.h"
#include "cop/COP_QELInputs.h"
#include "cop/COP_Table.h"
#include "op/OP_Commands.h"
#include "op/OP_Director.h"
#include "img/IMG_Raster.h"
#include "op/OP_Context.h"
#include "qel/QEL_Install.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_Trace.h"
#include <cstdio>

namespace {

int copIsMaterial(OP_Node *node)
{
    COP_Node *cop = COPcast(node);
    return cop ? cop->isMaterial() : 0;
}

// The trace operator's image: the COP cooked at its resolution for the
// trace's request (its time and caller), its image copied into out when the
// cook succeeded.
int copReadImage(OP_Node *node, const OP_Context &request, IMG_Raster &out)
{
    COP_Node *cop = COPcast(node);
    if (!cop)
        return -1;
    OP_Context ctx = request.fresh(request.time);
    ctx.type = OP_DATA_IMAGE;
    ctx.xres = 0;
    ctx.yres = 0;
    cop->getResolution(ctx);
    if (ctx.xres <= 0 || ctx.yres <= 0)
        std::fputs("SW Error: SOP_Trace cop res == 0\n", stderr);
    out.setDepth(0);
    out.setSize(ctx.xres, ctx.yres);
    if (cop->cook(ctx)) {
        cop->stealGlobalErrors();
        const auto *image =
            static_cast<const IMG_Raster *>(cop->findCachedData(ctx));
        if (cop->getErrorManager().getSeverity() < UT_SEVERITY_ERROR && image &&
            image->getXres() > 0 && image->getYres() > 0)
            out.copyFrom(*image);
    }
    return 1;
}

// "opramp" edits the colour ramp of the family's ramp generators.
UT_Ramp *copRamp(OP_Node *node)
{
    return node ? node->getRamp() : nullptr;
}

} // namespace

void COPinstall()
{
    // The project's "comp" manager holds COP networks.
    OPsetManagerContainer(OP_MANAGER_COMP, COP_Network::getType());
    OPsetFamilyInstaller(OP_MANAGER_COMP, COPinstallOperators);
    SOPsetCopMaterialTest(copIsMaterial);
    SOPsetCopImageReader(copReadImage);
    OPsetRampAccessor(copRamp);
    COPinstallImageFunctions();
    // qelinfo lists the "Cop" context, made on first use.
    QELregisterFamilyContextMaker('c', COPgetQELContext);
}

void COPresetState()
{
    COPresetImageFunctions();
    COPresetMaterialTextureCache();
    COP_File::lastSource().clear();
    COPresetQELState();
    COP_Node::releaseSpareRasters();
}

const UT_ModuleHooks COPmoduleHooks = {"cop", COPinstall, nullptr, COPresetState};
