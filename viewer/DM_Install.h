// Start-up and process-wide state of the viewers.
#pragma once

class OP_RootNetwork;
class UT_HookList;
struct UT_ModuleHooks;

void DMinstall();
// The hooks the viewers offer and what fills them.
void DMlistHooks(UT_HookList &list);
// The construction plane colours read again on next use, the pick buffers
// freed, the workbench picks' outcomes forgotten.
void DMresetState();

// The current root network, or null: the viewers' one way to the project
// they show when no network of their own answers (the path a viewer
// follows, the object network, the materials of the comp network, whether
// a load is moving the cameras). Viewers answer the window's events, their
// draws and their commands, never a cook.
OP_RootNetwork *DMproject();

// The module's table for the program's start-up.
extern const UT_ModuleHooks DMmoduleHooks;
