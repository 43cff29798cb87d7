// Start-up of the operator engine: the node expression functions, the
// export hooks of the parameters and of node creation and renames, and
// inert stand-ins for the hooks the families above fill.
#pragma once

struct UT_ModuleHooks;

class UT_HookList;

void OPinstall();
// Lists the hooks the engine offers with what fills them.
void OPlistHooks(UT_HookList &list);
// Back to a clean state between tests: no root network, root node or root
// channel manager.
void OPresetState();

// The module's table for the program's start-up.
extern const UT_ModuleHooks OPmoduleHooks;
