// The base of every application object of the program: the player, its
// utility windows and the panels. An application owns the named values and
// gadgets its dialog descriptions fill (UI_SymbolTables), lists the value
// names it listens to with a member handler for each, and binds them: to
// its own value of the name when a dialog defined one, else to the UI
// manager's global value of that name. Every live application is in the
// process-wide registry that start-up walks; keyboard events become values.
#pragma once

#include "ui/UI_SymbolTables.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class UI_Manager;
class UI_Value;

// A handler of a bound value: a member operation of the application, cast
// to the toolkit's event method.
typedef UI_EventMethod AP_ValueHandler;

// A handler of an application's table from one of its member functions.
template <class App> AP_ValueHandler APhandler(void (App::*m)(UI_Event *))
{
    return static_cast<AP_ValueHandler>(m);
}

// Modifier weights of the codes written for keys (same coding as the
// player's menu entries).
enum AP_KeyCodeBits {
    AP_KEY_FUNCTION = 0x1000,
    AP_KEY_ARROW = 0x2000,
    AP_KEY_ALT = 0x800,
    AP_KEY_CTRL = 0x400,
    AP_KEY_SHIFT = 0x200
};
static_assert(AP_KEY_ALT == 0x800 && AP_KEY_CTRL == 0x400 &&
                  AP_KEY_SHIFT == 0x200,
              "key code bits are the dialog's menu codes");

class AP_Interface : public UI_SymbolTables
{
public:
    // Named "UI++ Application", nothing to bind; the first object made
    // this way installs the fatal-signal handlers.
    AP_Interface();
    // valueNames is null-terminated; handlers has one entry per name. Both
    // are kept (static tables of the subclass).
    AP_Interface(const char *name, const char *const *valueNames,
                 const AP_ValueHandler *handlers);
    ~AP_Interface() override;

    // The toolkit object's name: an application answers as any object
    // does unless its class names itself (the symbol warnings print it).
    const char *className() const override { return "UI_Object"; }
    // Keyboard, key up/down, function and arrow keys become the codes of
    // the values "AP_KeyboardHit", "AP_KeyUpDown", "AP_FunctionKey" and
    // "AP_ArrowKey"; without an own value the UI manager gets the event.
    void handleEvent(UI_Event *event) override;

    // Called once by start-up for every registered application.
    virtual void initApplication(UI_Manager *manager, int argc, char **argv);
    virtual int getStatus() { return 1; }
    // The per-user file of the application in the scratch folder.
    virtual std::string getAppFileName(int perProcess);

    const char *getAppName() const { return myAppName; }

    void bindValues(UI_Manager *manager);
    void unbindValues(UI_Manager *manager);

    // Opens $HOME/kelvo/fileName for writing (created with the user's
    // umask); null after an ERROR message when it cannot.
    std::unique_ptr<std::ostream> openPreferenceFile(const char *fileName);

    static void installSignalHandlers();

    // The code a key event writes (see handleEvent); -1 for other events.
    static int keyCode(int eventType, const UI_DeviceState &state,
                       const char **valueName);

private:
    const char *myAppName;
    const char *const *myValueNames;
    const AP_ValueHandler *myHandlers;
};

// The registry of live applications, most recently constructed first.
void APregisterApplication(AP_Interface *app);
void APunregisterApplication(AP_Interface *app);
const std::vector<AP_Interface *> &APgetApplications();

// What start-up leaves when the event loop ended while applications were
// registered: the last application to leave tears the UI down through the
// teardown function start-up gave.
typedef void (*AP_TeardownFn)();
void APsetTeardownPending(AP_TeardownFn fn);
int APisTeardownPending();

// The process-wide state of this module back to its start: an empty
// registry, no teardown pending (tests).
void APresetInterfaceState();
