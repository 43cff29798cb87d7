// Start-up of the expression language: the standard value types,
// operators and functions (float, string, vector, matrix) and the variable
// types.
#pragma once

struct UT_ModuleHooks;

class UT_HookList;

void EXPRinstall();
// Lists the hooks the language offers (the string expander).
void EXPRlistHooks(UT_HookList &list);
// Back to a clean state between tests: no pending error number.
void EXPRresetState();

// The module's table for the program's start-up.
extern const UT_ModuleHooks EXPRmoduleHooks;
