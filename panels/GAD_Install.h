// Start-up and process-wide state of the control panels.
#pragma once

struct UT_ModuleHooks;

struct CHOP_TypeRow;

// Installs the control panels' commands and seams.
void GADinstall();
// The control panels' process-wide state back to its start.
void GADresetState();
// The rows of the panel operator types this module cooks, which join the
// channel family's table; *count gets their number.
const CHOP_TypeRow *GADgetPanelTypeRows(int *count);
// The Viewer Panel's row, which start-up hands to the player's pack of
// channel operators (CHOPsetPlayerViewerRow).
const CHOP_TypeRow &GADgetViewerTypeRow();

// The module's table for the program's start-up.
extern const UT_ModuleHooks GADmoduleHooks;
