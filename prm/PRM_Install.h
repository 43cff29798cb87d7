// The hook the parameter library offers (the export hook, filled by the
// operator engine's start-up).
#pragma once

struct UT_ModuleHooks;

class UT_HookList;

void PRMlistHooks(UT_HookList &list);

// The module's table for the program's start-up.
extern const UT_ModuleHooks PRMmoduleHooks;
