// Start-up of the interface toolkit: the inert hook told about
// unimplemented operations.
#pragma once

class UT_HookList;

void UIinstall();
void UIlistHooks(UT_HookList &list);
