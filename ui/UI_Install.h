// Start-up of the interface toolkit: the inert hook told about
// unimplemented operations.
#pragma once

class UT_HookList;

void UIinstall();
void UIlistHooks(UT_HookList &list);
// Forgets the toolkit's process-wide tables (standard and named colours,
// the off-screen scale, interned texts).
void UIresetState();
