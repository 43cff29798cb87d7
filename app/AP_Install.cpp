#include "app/AP_Install.h"
#include "app/PLAY_Application.h"
#include "app/PLAY_ControlPanel.h"

#include "ch/CH_Install.h"
#include "chop/CHOP_Expr.h"
#include "chop/CHOP_Install.h"
#include "clip/CL_Install.h"
#include "cmd/CMD_Install.h"
#include "cop/COP_Install.h"
#include "expr/EXPR_Install.h"
#include "gu/GU_CurveSolverState.h"
#include "gr/GR_Install.h"
#include "img/IMG_Install.h"
#include "img/IMG_TextureCache.h"
#include "io/VFS_Install.h"
#include "obj/OBJ_Geometry.h"
#include "obj/OBJ_Install.h"
#include "obj/OBJ_Table.h"
#include "op/OP_CommandsB.h"
#include "op/OP_Install.h"
#include "panels/CHOP_Viewer.h"
#include "panels/GAD_Install.h"
#include "prm/PRM_Install.h"
#include "qel/QEL_Install.h"
#include "si/SI_Install.h"
#include "sop/SOP_Install.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_Table.h"
#include "ui/UI_Install.h"
#include "util/UT_Install.h"
#include "viewer/DM_Install.h"

namespace {

// opupdate's flush (mode 1): the texture maps whose files changed.
void flushTextures(int mode)
{
    IMG_TextureCache::flush(mode);
}

} // namespace

std::vector<std::string> AP_InstallReport::empty() const
{
    std::vector<std::string> names;
    for (const UT_HookState &h : hooks)
        if (h.fill == UT_HookFill::Empty)
            names.push_back(h.name);
    return names;
}

std::vector<std::string> AP_InstallReport::inert() const
{
    std::vector<std::string> lines;
    for (const UT_HookState &h : hooks)
        if (h.fill == UT_HookFill::Inert)
            lines.push_back(h.name + ": inert until " + h.inertUntil);
    return lines;
}

AP_InstallReport APinstallModules()
{
    UTinstall();
    VFSinstall();
    EXPRinstall();
    CHinstall();
    CMDinstall();
    OPinstall();
    IMGinstall();
    QELinstall();
    CLinstall();
    SOPinstall();
    OBJinstall();
    CHOPinstall();
    COPinstall();
    GRinstall();
    UIinstall();
    SIinstall();
    DMinstall();
    GADinstall();
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    PLAYgetLaterParts().firstViewerChop = GADfirstViewerChop;
    PLAYgetLaterParts().viewerHideCursor = GADviewerHideCursor;

    // The families plug into each other: objects hold surface networks and
    // offer the surface family's material menu; the project's opupdate
    // flushes the image library's texture maps.
    OBJsetSopInstaller(SOPinstallOperators);
    OBJsetMaterialMenu(SOPbuildCopMaterialMenu);
    OPsetTextureFlushHandler(flushTextures);
    return APcheckHooks();
}

AP_InstallReport APcheckHooks()
{
    UT_HookList list;
    UTlistHooks(list);
    EXPRlistHooks(list);
    CHlistHooks(list);
    PRMlistHooks(list);
    OPlistHooks(list);
    IMGlistHooks(list);
    QELlistHooks(list);
    SOPlistHooks(list);
    OBJlistHooks(list);
    UIlistHooks(list);
    PLAYlistHooks(list);
    AP_InstallReport report;
    report.hooks = list.hooks();
    return report;
}

void APresetModules()
{
    GADresetState();
    DMresetState();
    SIresetState();
    UIresetState();
    GRresetState();
    CHOPresetState();
    COPresetState();
    OBJresetState();
    QELresetState();
    GUresetCurveSolverState();
    OPresetState();
    CHresetState();
    EXPRresetState();
    UTresetState();
}
