// Start-up of the channel library: the channel expression functions and
// the string expander, and the rename hook that lets every reference
// rename go ahead.
#pragma once

struct UT_ModuleHooks;

class UT_HookList;

void CHinstall();
void CHlistHooks(UT_HookList &list);
// Back to a clean state between tests: no current channel manager.
void CHresetState();

// The module's table for the program's start-up.
extern const UT_ModuleHooks CHmoduleHooks;
