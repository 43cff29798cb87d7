// Start-up and process-wide state of the control panels.
#pragma once

struct UT_ModuleHooks;

class OP_OperatorTable;

// Installs the control panels: the channel networks' table gets the panel
// operators in place of their placeholders.
void GADinstall();
// The control panels' process-wide state back to its start.
void GADresetState();
// Puts the panel operator types this module cooks into a channel table
// (replacing types of the same names).
void GADinstallPanelOperators(OP_OperatorTable *table);

// The module's table for the program's start-up.
extern const UT_ModuleHooks GADmoduleHooks;
