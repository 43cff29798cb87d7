// Start-up and process-wide state of the viewers.
#pragma once

struct UT_ModuleHooks;

void DMinstall();
// The construction plane colours read again on next use, the pick buffers
// freed, the workbench picks' outcomes forgotten.
void DMresetState();

// The module's table for the program's start-up.
extern const UT_ModuleHooks DMmoduleHooks;
