#include "panels/GAD_Install.h"

#include "util/UT_HookList.h"

#include "chop/CHOP_PlayerPack.h"
#include "chop/CHOP_Table.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "op/OP_RootNetwork.h"
#include "panels/CHOP_Beat.h"
#include "panels/CHOP_ButtonPanel.h"
#include "panels/CHOP_MoviePanel.h"
#include "panels/CHOP_ContainerPanel.h"
#include "panels/CHOP_FolderPanel.h"
#include "panels/CHOP_KnobPanel.h"
#include "panels/CHOP_MenuPanel.h"
#include "panels/CHOP_SegmentPanel.h"
#include "panels/CHOP_SegmentState.h"
#include "panels/CHOP_SliderPanel.h"
#include "panels/CHOP_TimeLinePanel.h"
#include "panels/CHOP_TransportPanel.h"
#include "panels/CHOP_Viewer.h"
#include "panels/GAD_Commands.h"
#include "panels/GAD_ImageLook.h"
#include "panels/GAD_Panel.h"

namespace {

template <typename T>
OP_Node *constructPanel(OP_Network *net, const char *name,
                        OP_OperatorType *type)
{
    return new T(net, name, type);
}

// Puts a panel operator type in place of the channel table's placeholder
// of the same name.
void replaceType(OP_OperatorTable *table, OP_OperatorType *type)
{
    if (OP_OperatorType *old = table->getOperatorType(type->getName().buffer())) {
        table->removeOperator(old);
        delete old;
    }
    if (!table->addOperator(type))
        delete type;
}

// The channel family's table, then the panel operators this module cooks.
void installChannelFamily(OP_OperatorTable *table)
{
    CHOPinstallOperators(table);
    CHOPinstallPlayerOperators(table);
    GADinstallPanelOperators(table);
}

// The segment state in its seams, and the commands for the panel list's
// first use.
void installLaterParts()
{
    CHOPinstallSegmentState();
    GADgetLaterParts().installCommands = GADinstallCommands;
}

} // namespace

void GADinstallPanelOperators(OP_OperatorTable *table)
{
    if (!table)
        return;
    replaceType(table, new OP_OperatorType(
                           "container", "Container Panel",
                           constructPanel<CHOP_ContainerPanel>,
                           CHOPgetContainerPanelTemplates(), 0, 9999,
                           CHOPgetContainerPanelVariables(), 0u));
    replaceType(table, new OP_OperatorType(
                           "folder", "Folder Panel",
                           constructPanel<CHOP_FolderPanel>,
                           CHOPgetFolderPanelTemplates(), 0, 9999,
                           CHOPgetFolderPanelVariables(), 0u));
    replaceType(table, new OP_OperatorType(
                           "button", "Button Panel",
                           CHOP_ButtonPanel::myConstructor,
                           CHOPgetButtonPanelTemplates(), 0, 1,
                           CHOPpanelVariables(), 2u));
    replaceType(table, new OP_OperatorType(
                           "menu", "Menu Panel", CHOP_MenuPanel::myConstructor,
                           CHOPgetMenuPanelTemplates(), 0, 1,
                           CHOPpanelVariables(), 2u));
    replaceType(table, new OP_OperatorType(
                           "knob", "Knob Panel", CHOP_KnobPanel::myConstructor,
                           CHOPgetKnobPanelTemplates(), 0, 2,
                           CHOPpanelVariables(), 2u));
    replaceType(table, new OP_OperatorType(
                           "beat", "Beat", CHOP_Beat::myConstructor,
                           CHOPgetBeatTemplates(), 0, 0,
                           CHOPpanelVariables(), 2u));
    replaceType(table, new OP_OperatorType(
                           "movie", "Movie Panel",
                           CHOP_MoviePanel::myConstructor,
                           CHOPgetMoviePanelTemplates(), 0, 1,
                           CHOPpanelVariables(), 2u));
    replaceType(table, new OP_OperatorType(
                           "segment", "Segment Panel",
                           CHOP_SegmentPanel::myConstructor,
                           CHOPgetSegmentPanelTemplates(), 0, 1,
                           CHOPpanelVariables(), 2u));
    replaceType(table, new OP_OperatorType(
                           "slider", "Slider Panel",
                           CHOP_SliderPanel::myConstructor,
                           CHOPgetSliderPanelTemplates(), 0, 2,
                           CHOPpanelVariables(), 2u));
    replaceType(table, new OP_OperatorType(
                           "timeline", "TimeLine Panel",
                           CHOP_TimeLinePanel::myConstructor,
                           CHOPgetTimeLinePanelTemplates(), 0, 0,
                           CHOPpanelVariables(), 2u));
    replaceType(table, new OP_OperatorType(
                           "transport", "Transport Panel",
                           CHOP_TransportPanel::myConstructor,
                           CHOPgetTransportPanelTemplates(), 0, 2,
                           CHOPpanelVariables(), 2u));
    replaceType(table, new OP_OperatorType(
                           "viewer", "Viewer Panel", CHOP_Viewer::myConstructor,
                           CHOPgetViewerTemplates(), 0, 9999,
                           CHOPgetViewerVariables(), 2u));
}

void GADinstall()
{
    OPsetFamilyInstaller(OP_MANAGER_CHANNELS, installChannelFamily);
    // Every project's command manager has the panel commands, so that a
    // synth's start script reaches them before a panel is open.
    OPaddRootCommandInstaller(GADinstallCommandsOn);
    installLaterParts();
}

void GADresetState()
{
    GADresetPanelList();
    GADresetImageCache();
    CHOP_SegmentState::getInstance().resetState();
    GADresetCommands();
    installLaterParts();
}

const UT_ModuleHooks GADmoduleHooks = {"panels", GADinstall, nullptr, GADresetState};
