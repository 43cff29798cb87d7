// Start-up and process-wide state of the viewport drawing layer.
#pragma once

struct UT_ModuleHooks;

void GRinstall();
// The scene colour table, the level of detail and the default view
// options back to their start.
void GRresetState();

// The module's table for the program's start-up.
extern const UT_ModuleHooks GRmoduleHooks;
