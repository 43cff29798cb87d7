/*
 * Supplies the operator type rows of the panel nodes and the hooks through which the panels are
 * installed and reset. The rows are constant tables handed out by pointer or reference, so callers
 * read them and own nothing. GADinstall registers the root command installer and then fills the
 * later seams. GADresetState puts the process-wide state back and fills the same seams again
 * through the shared helper.
 */
#include "panels/GAD_Install.h"

#include "util/UT_HookList.h"

#include "chop/CHOP_Table.h"
#include "op/OP_OperatorType.h"
#include "op/OP_RootNetwork.h"
#include "panels/chop/CHOP_Beat.h"
#include "panels/chop/CHOP_ButtonPanel.h"
#include "panels/chop/CHOP_MoviePanel.h"
#include "panels/chop/CHOP_ContainerPanel.h"
#include "panels/chop/CHOP_FolderPanel.h"
#include "panels/chop/CHOP_KnobPanel.h"
#include "panels/chop/CHOP_MenuPanel.h"
#include "panels/chop/CHOP_SegmentPanel.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/chop/CHOP_SliderPanel.h"
#include "panels/chop/CHOP_TimeLinePanel.h"
#include "panels/chop/CHOP_TransportPanel.h"
#include "panels/chop/CHOP_Viewer.h"
#include "panels/GAD_Commands.h"
#include "panels/GAD_ImageLook.h"
#include "panels/GAD_Panel.h"

namespace {

// Gives a panel class a plain function whose address fits a row's constructor field, since a
// constructor's own address can't be taken. T must derive from OP_Node and accept these three
// arguments in this order.
template <typename T>
OP_Node *constructPanel(OP_Network *net, const char *name,
                        OP_OperatorType *type)
{
    return new T(net, name, type);
}

// The segment state in its seams, and the commands for the panel list's
// first use.
void installLaterParts()
{
    CHOPinstallSegmentState();
    GADgetLaterParts().installCommands = GADinstallCommands;
}

// Fields are positional, so a new row must follow the member order of CHOP_TypeRow. The container
// and folder rows take constructPanel and a variables function of their own; the other nine share
// CHOPpanelVariables.
const CHOP_TypeRow thePanelRows[] = {
    {"beat", "Beat", 0, 0, 2u, CHOP_Beat::myConstructor, CHOPgetBeatTemplates,
     CHOPpanelVariables},
    {"button", "Button Panel", 0, 1, 2u, CHOP_ButtonPanel::myConstructor,
     CHOPgetButtonPanelTemplates, CHOPpanelVariables},
    {"knob", "Knob Panel", 0, 2, 2u, CHOP_KnobPanel::myConstructor,
     CHOPgetKnobPanelTemplates, CHOPpanelVariables},
    {"menu", "Menu Panel", 0, 1, 2u, CHOP_MenuPanel::myConstructor,
     CHOPgetMenuPanelTemplates, CHOPpanelVariables},
    {"movie", "Movie Panel", 0, 1, 2u, CHOP_MoviePanel::myConstructor,
     CHOPgetMoviePanelTemplates, CHOPpanelVariables},
    {"segment", "Segment Panel", 0, 1, 2u, CHOP_SegmentPanel::myConstructor,
     CHOPgetSegmentPanelTemplates, CHOPpanelVariables},
    {"slider", "Slider Panel", 0, 2, 2u, CHOP_SliderPanel::myConstructor,
     CHOPgetSliderPanelTemplates, CHOPpanelVariables},
    {"timeline", "TimeLine Panel", 0, 0, 2u, CHOP_TimeLinePanel::myConstructor,
     CHOPgetTimeLinePanelTemplates, CHOPpanelVariables},
    {"transport", "Transport Panel", 0, 2, 2u,
     CHOP_TransportPanel::myConstructor, CHOPgetTransportPanelTemplates,
     CHOPpanelVariables},
    {"container", "Container Panel", 0, 9999, 0u,
     constructPanel<CHOP_ContainerPanel>, CHOPgetContainerPanelTemplates,
     CHOPgetContainerPanelVariables},
    {"folder", "Folder Panel", 0, 9999, 0u, constructPanel<CHOP_FolderPanel>,
     CHOPgetFolderPanelTemplates, CHOPgetFolderPanelVariables},
};

// The Viewer Panel joins the channel table through the player's pack, in
// the pack's order, not with the panel rows.
const CHOP_TypeRow theViewerRow = {"viewer", "Viewer Panel", 0, 9999, 2u,
                                   CHOP_Viewer::myConstructor,
                                   CHOPgetViewerTemplates,
                                   CHOPgetViewerVariables};

} // namespace

const CHOP_TypeRow *GADgetPanelTypeRows(int *count)
{
    // A null count is allowed and skips the number. The size is computed from the array, 11 for
    // the present rows, so an added row is counted without a change here.
    if (count)
        *count = int(sizeof(thePanelRows) / sizeof(thePanelRows[0]));
    return thePanelRows;
}

const CHOP_TypeRow &GADgetViewerTypeRow() { return theViewerRow; }

void GADinstall()
{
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
    // Runs after the resets, so the command hook is set again whatever they left in it. The root
    // command installer is registered only in GADinstall and isn't added a second time here.
    installLaterParts();
}

// A const object at namespace scope is local to its source file by default; the extern declaration
// in the header is what lets other files link to it.
const UT_ModuleHooks GADmoduleHooks = {"panels", GADinstall, nullptr, GADresetState};
