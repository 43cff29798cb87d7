#include "viewer/DM_Install.h"

#include "op/OP_RootNetwork.h"
#include "util/UT_HookList.h"

#include "viewer/DM_ConstructionPlane.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"
#include "viewer/OP3D_ViewCommands.h"

void DMinstall()
{
    OP3DinstallViewCommands();
}

OP_RootNetwork *DMproject() { return OPgetRootNetwork(); }

void DMresetState()
{
    DMresetPlaneColors();
    DMfreePickBuffers();
    DMresetWorkbenchPickFlags();
}

const UT_ModuleHooks DMmoduleHooks = {"viewer", DMinstall, nullptr, DMresetState};
