// Start-up of the channel operator family: the channel networks' operator
// table, and the export table's access to cooked clips.
#pragma once

struct UT_ModuleHooks;

class UT_HookList;

void CHOPinstall();

// The module's table for the program's start-up.
extern const UT_ModuleHooks CHOPmoduleHooks;
