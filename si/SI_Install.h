// Start-up and process-wide state of the interface widgets.
#pragma once

struct UT_ModuleHooks;

void SIinstall();
// The builders of the text choice (SELECTBUTTON), the labelled field and
// the scroll bars (SIinstall calls it; tests of dialogs call it alone).
void SIinstallChoiceGadgets();
// The builders of the lists, ranges, text displays, monitor and crossbar
// (SIinstall calls it; tests of dialogs call it alone).
void SIinstallListGadgets();
// Lists the hook this module offers (how a fatal notice ends the program).
class UT_HookList;
void SIlistHooks(UT_HookList &list);
// The transport's shared values and clock state, the shared looks and the
// background hack back to their start.
void SIresetState();

// The module's table for the program's start-up.
extern const UT_ModuleHooks SImoduleHooks;
