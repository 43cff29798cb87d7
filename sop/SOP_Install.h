// Start-up of the surface operator family: the inert composite material
// test.
#pragma once

struct UT_ModuleHooks;

class UT_HookList;

void SOPinstall();
void SOPlistHooks(UT_HookList &list);

// The module's table for the program's start-up.
extern const UT_ModuleHooks SOPmoduleHooks;
