#include "viewer/DM_Install.h"

#include "op/OP_RootNetwork.h"
#include "util/UT_HookList.h"

#include "viewer/DM_ConstructionPlane.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"
#include "viewer/OP3D_ViewCommands.h"

void DMinstall()
{
    OP3DinstallViewCommands();
    // The errors of views without a status line are dropped until the
    // program puts its own status line in.
    DMsetViewErrorHandler(nullptr);
}

void DMlistHooks(UT_HookList &list)
{
    list.add("DMsetViewErrorHandler", true, DMviewErrorHandlerIsInert(),
             "the player shows them on its status line");
}

OP_RootNetwork *DMproject() { return OPgetRootNetwork(); }

void DMresetState()
{
    DMresetPlaneColors();
    DMfreePickBuffers();
    DMresetWorkbenchPickFlags();
}

const UT_ModuleHooks DMmoduleHooks = {"viewer", DMinstall, DMlistHooks, DMresetState};
