#include "app/AP_Install.h"
#include "app/AP_PanelInterface.h"
#include "app/AP_Project.h"
#include "app/AP_TrackFile.h"
#include "app/gad/GAD_CreateMovie.h"
#include "app/opui/OPUI_MidiDeviceMapper.h"
#include "app/opui/OPUI_Performance.h"
#include "app/RUROD_AudioPanel.h"
#include "app/opui/OPUI_Snapshot.h"
#include "app/PLAY_Application.h"
#include "app/PLAY_ControlPanel.h"
#include "app/PLAY_FullScreen.h"
#include "app/PLAY_SynthInfo.h"

#include "ch/CH_Install.h"
#include "chop/CHOP_Install.h"
#include "chop/CHOP_QELFunction.h"
#include "chop/CHOP_Table.h"
#include "clip/AU_Output.h"
#include "clip/CL_Install.h"
#include "cmd/CMD_Install.h"
#include "cmd/CMD_Manager.h"
#include "cop/COP_Install.h"
#include "cop/COP_Table.h"
#include "expr/EXPR.h"
#include "expr/EXPR_Install.h"
#include "gu/spline/GU_CurveSolverState.h"
#include "gr/GR_Install.h"
#include "img/IMG_Install.h"
#include "io/VFS_Install.h"
#include "mov/MV_Install.h"
#include "obj/OBJ_Camera.h"
#include "obj/OBJ_Geometry.h"
#include "obj/OBJ_Install.h"
#include "obj/OBJ_Table.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_CommandsB.h"
#include "op/OP_Director.h"
#include "op/OP_Install.h"
#include "op/OP_Node.h"
#include "op/OP_RootNetwork.h"
#include "panels/chop/CHOP_Viewer.h"
#include "panels/GAD_Install.h"
#include "panels/GAD_Panel.h"
#include "panels/GAD_Transport.h"
#include "prm/PRM_Install.h"
#include "qel/QEL_Install.h"
#include "si/SI_AppChooserDialog.h"
#include "si/SI_ChooserWindow.h"
#include "si/SI_Install.h"
#include "si/SI_WinPlacement.h"
#include "sop/SOP_CameraView.h"
#include "sop/SOP_Install.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_QelScript.h"
#include "sop/SOP_Table.h"
#include "ui/UI_Install.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"
#include "util/UT_HelpBrowser.h"
#include "util/UT_Install.h"
#include "util/UT_String.h"
#include "util/UT_DirUtil.h"
#include "util/UT_FileUtil.h"
#include "util/UT_HookList.h"
#include "viewer/DM_Install.h"
#include "viewer/DM_SceneManager.h"

#include <memory>
#include <ostream>

namespace {

// A dialog value's variables and expressions expand through the root
// network's channel manager at time 0; before a root network exists the
// toolkit expands them through the environment. A synth's text expands as
// synth content whatever the manager's trust when it is asked (a panel
// expands it long after the synth's commands have run).
int expandThroughRoot(const char *in, UT_String &out, bool synthContent)
{
    OP_RootNetwork *root = APproject();
    CMD_Manager *manager = root ? root->getCommandManager() : nullptr;
    if (!manager || !in)
        return 0;
    UT_String expanded;
    CMD_ContentScope content(*manager, synthContent);
    // A value has no error to report: an expression error of its text (a
    // synth's unknown name) is cleared here, as the expansion's caller,
    // so that it does not stop the next evaluation's expressions.
    const bool errorBefore = EXPRerrorNumber != 0;
    manager->expandString(in, expanded, 0.0f, nullptr);
    if (!errorBefore)
        EXPRclearError();
    out.assign(expanded.buffer() ? expanded.buffer() : "");
    return 1;
}

// The open-synth window: made on first use and kept for the process, so
// its Jump entries are set up once.
void openSynthChooser(UI_Value *target)
{
    static std::unique_ptr<SI_ChooserWindow> window;
    if (!UI_Object::getRenderer())
        return;
    if (!window)
    {
        SI_ChooserWindowSpec spec;
        spec.title = "Open Synth File:";
        spec.x = 2.0f;
        spec.y = 2.0f;
        spec.width = 5.0f;
        spec.rows = 10;
        // Home, the desktop folder (under $HOME on this platform) and the
        // scratch folder.
        spec.jumpList = {"$HOME", "$HOME/Desktop"};
        if (const char *tmp = UTgetTempDirectory())
            spec.jumpList.push_back(tmp);
        spec.pattern = "*.kvs";
        window.reset(new SI_ChooserWindow(spec));
    }
    window->open(target);
}

// The Window Placement dialog, placing the player's main window.
void openPlacementDialog()
{
    SI_WinPlacement::getInstance().open(1, nullptr);
}

// A placed control panel goes where the secondary display's picture is,
// in UI units, while the secondary display is on.
int placedViewerRect(float *x, float *y, float *w, float *h)
{
    float dx, dy, dw, dh, sx, sy;
    int aspect;
    return SI_WinPlacement::getInstance().getSecondaryRect(
        &dx, &dy, &dw, &dh, x, y, w, h, &sx, &sy, &aspect, 1);
}

// Surface operators read camera objects through this: any object whose
// type mask has the camera bit is a camera, and the camera family's own
// nodes give their view.
int readObjectCamera(OP_Node *node, float time, OP_CameraView *view)
{
    auto *object = dynamic_cast<OBJ_Node *>(node);
    if (!object || !(object->getObjectType() & OBJ_MASK_CAMERA))
        return 0;
    auto *camera = dynamic_cast<OBJ_Camera *>(object);
    if (view && camera) {
        camera->fillViewParms(view, time);
    }
    return 1;
}

// Interface sounds are one-shot samples of the audio output; a sound whose
// file the interface resources do not hold plays nothing (and starts no
// audio thread).
void playInterfaceSound(const char *path, float left, float right)
{
    if (path && *path && UTisReadableFile(path))
        AUgetOutput().playFile(path, left, right);
}

// The transport panels' count-in click goes to the audio output.
void playPanelClip(const CL_Clip &clip, float level, float pan)
{
    AUgetOutput().playClip(&clip, level, pan);
}

// The channel family's one table: the channel operators' rows followed by
// the control panels' rows.
void installChannelFamily(OP_OperatorTable *table)
{
    int panels = 0;
    const CHOP_TypeRow *rows = GADgetPanelTypeRows(&panels);
    CHOPinstallOperators(table, rows, panels);
}

// The composite family with the player's material and movie types.
void installCompositeFamily(OP_OperatorTable *table)
{
    COPinstallOperators(table);
    COPinstallPlayerOperators(table);
}

// The player's own wiring: its event links, the control panel in its 3D
// area, dialog values expanded through the project, and the families
// plugged into each other (objects hold surface networks and offer the
// surface family's material menu).
void installPlayer()
{
    OPsetFamilyInstaller(OP_MANAGER_CHANNELS, installChannelFamily);
    OPsetFamilyInstaller(OP_MANAGER_COMP, installCompositeFamily);
    PLAYinstallEventLinks();
    UI_Value::setExpander(expandThroughRoot);
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    PLAYgetLaterParts().firstViewerChop = GADfirstViewerChop;
    PLAYgetLaterParts().viewerHideCursor = GADviewerHideCursor;
    PLAYgetLaterParts().openFileChooser = openSynthChooser;
    OPsetViewFileHandler(PLAYviewDocument);
    // Help pages too: a Help button on a desktop without a browser says so
    // on the status line instead of doing nothing.
    UT_HelpBrowser::setOpener(PLAYviewDocument);
    // The player's views have no status line of their own: what their
    // draws and picks refuse is said on the player's.
    DMsetViewErrorHandler(PLAYshowViewError);
    // Nor do they show what a cook leaves on a node: the player's status
    // line says it.
    OPsetCookErrorHandler(PLAYshowCookError);
    // Menus too large for the screen open the process's menu chooser.
    SIinstallAppChooserDialog();
    PLAYgetLaterParts().openPlacementDialog = openPlacementDialog;
    PLAYgetLaterParts().synthLoaded = [] { APgetPanelInterface()->synthLoaded(); };
    PLAYinstallSynthInfo();
    PLAYinstallFullScreen();
    PLAYgetLaterParts().createMidiMapper = [] { OPUIgetMidiDeviceMapper(); };
    PLAYgetLaterParts().openMidiMapper = [] {
        OPUIgetMidiDeviceMapper()->open(1);
    };
    GADgetLaterParts().viewerRect = placedViewerRect;
    OPUIinstallSnapshot();
    GADinstallCreateMovie();
    APinstallTrackFile();
    OPUIinstallPerformance();
    RURODinstallAudioPanel();
    UI_Manager::setSoundPlayer(playInterfaceSound);
    GADsetClipOutput(playPanelClip);
    // The synth's own QEL-defined types are synth content.
    PLAYgetLaterParts().installSynthTypes = [] {
        CMD_Manager *cmd = CMD_Manager::getContext();
        std::unique_ptr<CMD_ContentScope> content;
        if (cmd)
            content = std::make_unique<CMD_ContentScope>(*cmd, true);
        SOPinstallQELOperators(SOPgetOperatorTable());
        CHOPinstallQELOperators(*CHOPNET_Node::getChildTable());
    };
    OBJsetSopInstaller(APinstallSurfaceFamily);
    // The player's pack of channel operators holds the Viewer Panel, which
    // the control panels make.
    CHOPsetPlayerViewerRow(GADgetViewerTypeRow());
    SOPsetCameraReader(readObjectCamera);
    OBJsetMaterialMenu(SOPbuildCopMaterialMenu);
}

// The player's process-wide windows made by its parts go with a reset (the
// audio panel's menus point into the project it was made for).
void resetPlayerParts()
{
    OPUIresetMidiDeviceMapper();
    OPUIreleasePerformance();
    RURODreleaseAudioPanel();
}

const UT_ModuleHooks thePlayerHooks = {"app", installPlayer, PLAYlistHooks,
                                       resetPlayerParts};
const UT_ModuleHooks theCurveSolverHooks = {"gu", nullptr, nullptr,
                                            GUresetCurveSolverState};

// Every module's table, in layer order: a module fills hooks of modules
// below it, so a later table may replace an earlier one's stand-in.
const UT_ModuleHooks *const theModules[] = {
    &UTmoduleHooks,   &VFSmoduleHooks,  &EXPRmoduleHooks, &CHmoduleHooks,
    &CMDmoduleHooks,  &PRMmoduleHooks,  &OPmoduleHooks,   &theCurveSolverHooks,
    &IMGmoduleHooks,  &QELmoduleHooks,  &GRmoduleHooks,   &CLmoduleHooks,
    &MVmoduleHooks,   &SOPmoduleHooks,  &OBJmoduleHooks,  &CHOPmoduleHooks,
    &COPmoduleHooks,  &UImoduleHooks,   &SImoduleHooks,   &DMmoduleHooks,
    &GADmoduleHooks,  &thePlayerHooks,
};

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
    for (const UT_ModuleHooks *m : theModules)
        if (m->install)
            m->install();
    // The player's own channel operators come just before its surface and
    // composite packs, which the object family's surface installer and the
    // composite family's installer add. They go in here, before the root
    // network exists, because each family fills its table only once, just
    // below: a pack added after the root was made would miss that fill.
    CHOPaddPlayerOperators();
    // With every installer in (the player's channel and surface families
    // among them) each family fills its one table, once per process: the
    // families' getters only hand their tables out.
    OPinstallFamilyTables();
    // The check runs once every table, the player's own included, is in.
    return APcheckHooks();
}

int APwriteHookReport(const AP_InstallReport &report, std::ostream &os,
                      bool inert)
{
    const std::vector<std::string> empty = report.empty();
    for (const std::string &name : empty)
        os << "start-up left " << name << " empty\n";
    if (inert)
        for (const std::string &line : report.inert())
            os << line << "\n";
    return int(empty.size());
}

AP_InstallReport APcheckHooks()
{
    UT_HookList list;
    for (const UT_ModuleHooks *m : theModules)
        if (m->listHooks)
            m->listHooks(list);
    AP_InstallReport report;
    report.hooks = list.hooks();
    return report;
}

void APresetModules()
{
    for (size_t i = sizeof(theModules) / sizeof(theModules[0]); i-- > 0;)
        if (theModules[i]->reset)
            theModules[i]->reset();
}

void APinstallSurfaceFamily(OP_OperatorTable *table)
{
    SOPinstallOperators(table);
    // The player's own pack, beside the built-in types.
    SOPregisterPlayerOperators();
}
