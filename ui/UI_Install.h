// Start-up of the interface toolkit: the inert hook told about
// unimplemented operations.
#pragma once

struct UT_ModuleHooks;

class UT_HookList;

void UIinstall();
void UIlistHooks(UT_HookList &list);
// Forgets the toolkit's process-wide tables (standard and named colours,
// the off-screen scale, interned texts).
void UIresetState();

// The module's table for the program's start-up.
extern const UT_ModuleHooks UImoduleHooks;
