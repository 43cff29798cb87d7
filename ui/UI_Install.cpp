#include "ui/UI_Install.h"

#include "ui/NT_Window.h"
#include "ui/UI_ColorRect.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_Feel.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Object.h"
#include "ui/UI_Value.h"
#include "ui/UI_WidgetFactory.h"
#include "ui/UI_Window.h"
#include "util/UT_HookList.h"

namespace {

// Inert: only a test that watches the calls replaces it.
void inertUnimplemented(const char *, const char *) {}

// Inert until the player plugs in its audio output: interface sounds play
// nowhere.
void inertSoundPlayer(const char *, float, float) {}

} // namespace

void UIinstall()
{
    UIsetUnimplementedHook(inertUnimplemented);
    UI_Manager::setSoundPlayer(inertSoundPlayer);
}

void UIlistHooks(UT_HookList &list)
{
    UI_UnimplementedHook hook = UIgetUnimplementedHook();
    list.add("UIsetUnimplementedHook", hook != nullptr,
             hook == inertUnimplemented, "a test watches the calls");
    UI_Manager::SoundPlayer sound = UI_Manager::getSoundPlayer();
    list.add("UI_Manager::setSoundPlayer", sound != nullptr,
             sound == inertSoundPlayer, "the player plugs in its audio output");
    list.add("UI_Value::setExpander", UI_Value::getExpander() != nullptr);
    list.add("UIsetLookFactory", true, UIisToolkitLookFactory() != 0,
             "the interface widgets register their looks");
}

void UIresetState()
{
    // Dialog trees first: they hold the looks the factory keeps.
    UIresetDialogReader();
    UIresetWidgetFactory();
    UI_Looks::resetState();
    UIresetFeelState();
    UI_HelpFeel::resetState();
    UIresetWindowState();
    NTresetWindowState();
    UIresetBandState();
}

const UT_ModuleHooks UImoduleHooks = {"ui", UIinstall, UIlistHooks, UIresetState};
