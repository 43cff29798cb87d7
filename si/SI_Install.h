// Start-up and process-wide state of the interface widgets.
#pragma once

class CH_Manager;
class OP_RootNetwork;
class SI_Slider;
class UI_Value;
struct UI_GadgetRequest;
struct UT_ModuleHooks;

void SIinstall();
// The builders of the text choice (SELECTBUTTON), the labelled field and
// the scroll bars (SIinstall calls it; tests of dialogs call it alone).
void SIinstallChoiceGadgets();
// The builders of the lists, ranges, text displays, monitor and crossbar
// (SIinstall calls it; tests of dialogs call it alone).
void SIinstallListGadgets();
// The labelled slider of a dialog (SLIDERFIELD, and PARMSLIDER over a
// value that is not a parameter's): a row whose parts are centred across
// it, sized by the dialog's slider defaults, with the request's label,
// field type, range numbers and help, bound to value when given.
SI_Slider *SIbuildDialogSlider(const UI_GadgetRequest &r, UI_Value *value);
// Lists the hook this module offers (how a fatal notice ends the program).
class UT_HookList;
void SIlistHooks(UT_HookList &list);
// The transport's shared values and clock state, the shared looks and the
// background hack back to their start.
void SIresetState();

// The current root network and its channel manager (its present, range
// and rates), or null: the widgets' one way to the project. The playback
// bar, the viewer menu and the window placement commands answer the
// window's events, never a cook, and follow the current project.
OP_RootNetwork *SIproject();
CH_Manager *SIprojectChannels();

// The module's table for the program's start-up.
extern const UT_ModuleHooks SImoduleHooks;
