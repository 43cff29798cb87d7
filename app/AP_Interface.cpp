#include "app/AP_Interface.h"

#include "io/VFS_Open.h"

#include "sys/SYS_Env.h"
#include "sys/SYS_File.h"
#include "sys/SYS_ScratchDir.h"
#include "sys/SYS_Signal.h"
#include "ui/UI_Event.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"
#include "util/UT_Env.h"
#include "util/UT_Exit.h"
#include "util/UT_FileUtil.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Signal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

struct apRegistry {
    std::vector<AP_Interface *> apps; // most recent first
    AP_TeardownFn teardown = nullptr;
    std::unique_ptr<UT_Signal> fatalSignals;
    std::unique_ptr<UT_Signal> endSignals;
    bool coreDump = false;
};

apRegistry &registry()
{
    static apRegistry r;
    return r;
}

// Signal numbers of the library's classic numbering.
enum apSignal {
    AP_SIG_HUP = 1,
    AP_SIG_INT = 2,
    AP_SIG_ILL = 4,
    AP_SIG_FPE = 8,
    AP_SIG_BUS = 10,
    AP_SIG_SEGV = 11,
    AP_SIG_TERM = 15,
    AP_SIG_ABRT = 22
};

const char *fatalName(int signal)
{
    switch (signal) {
    case AP_SIG_ILL: return "Illegal instruction\r";
    case AP_SIG_FPE: return "Floating point exception\r";
    case AP_SIG_BUS: return "Bus Error\r";
    case AP_SIG_SEGV: return "Segmentation Fault\r";
    case AP_SIG_ABRT: return "Internal abort\r";
    default: return "";
    }
}

// Runs inside the signal handler: only writes and the crash path of the
// exit routine, which ends the process without freeing or flushing.
void apFatalSignal(int signal)
{
    SYSwriteErrorRaw("Fatal error: ");
    SYSwriteErrorRaw(fatalName(signal));
    SYSwriteErrorRaw("\n");
    if (!registry().coreDump)
        UTexitFromSignal(signal);
    // Left to the system: the default action, and the signal again. It
    // stays pending while this handler runs and ends the process as soon as
    // the handler returns, so that a fault does not come back to this
    // handler for ever when its instruction runs again.
    SYSsetSignalDefault(signal);
    SYSraiseSignal(signal);
}

// The signals that ask the program to end (hang-up, interrupt,
// termination): the scratch folders go, then the program ends as the
// signal asks. Only what is safe inside a signal handler. While a long
// operation's interrupt server runs, the interrupt stops the operation
// instead.
void apEndSignal(int signal)
{
    if (signal == AP_SIG_INT && UTinterruptTakesSignal())
        return;
    SYSremoveOwnScratchDirsNow();
    SYSendBySignal(signal);
}

void apErrorMessage(int severity, const char *text)
{
    UI_Manager::errorMessage(UI_Object::getManager(), severity, "%s", text);
}

} // namespace

AP_Interface::AP_Interface()
    : UI_SymbolTables("UI++ Application"), myAppName("UI++ Application"),
      myValueNames(nullptr), myHandlers(nullptr)
{
    APregisterApplication(this);
    installSignalHandlers();
}

AP_Interface::AP_Interface(const char *name, const char *const *valueNames,
                           const AP_ValueHandler *handlers)
    : UI_SymbolTables(name), myAppName(name ? name : "UI++ Application"),
      myValueNames(valueNames), myHandlers(handlers)
{
    APregisterApplication(this);
}

AP_Interface::~AP_Interface()
{
    // The tables, and what the dialogs made for them, go first: leaving
    // the registry may tear the UI down, and no gadget may outlive its
    // renderer and UI manager.
    releaseAll();
    APunregisterApplication(this);
}

void AP_Interface::initApplication(UI_Manager *, int, char **) {}

std::string AP_Interface::getAppFileName(int perProcess)
{
    const char *tmp = UTgetTempDirectory();
    const char *user = UTgetEnv("USER");
    char buf[1024];
    if (perProcess)
        snprintf(buf, sizeof(buf), "%s/%s.%x.unkown.app", tmp ? tmp : ".",
                 user ? user : "user", unsigned(SYSgetProcessId()));
    else
        snprintf(buf, sizeof(buf), "%s/%s.unkown.app", tmp ? tmp : ".",
                 user ? user : "user");
    return buf;
}

void AP_Interface::bindValues(UI_Manager *manager)
{
    for (int i = 0; myValueNames && myValueNames[i]; ++i) {
        UI_Value *v = getValueSymbol(myValueNames[i], 0);
        if (!v && manager)
            v = manager->findValue(myValueNames[i], 1);
        // Binding again replaces the earlier binding instead of calling
        // the handler twice.
        if (v) {
            v->removeInterest(this);
            v->addInterest(this, myHandlers[i]);
        }
    }
}

void AP_Interface::unbindValues(UI_Manager *manager)
{
    for (int i = 0; myValueNames && myValueNames[i]; ++i) {
        UI_Value *v = getValueSymbol(myValueNames[i], 0);
        if (!v && manager)
            v = manager->findValue(myValueNames[i], 0);
        if (v)
            v->removeInterest(this);
    }
}

int AP_Interface::keyCode(int eventType, const UI_DeviceState &state,
                          const char **valueName)
{
    switch (eventType) {
    case UI_KEYBOARD: *valueName = "AP_KeyboardHit"; break;
    case UI_KEYUPDOWN: *valueName = "AP_KeyUpDown"; break;
    case UI_FUNCTION_KEY: *valueName = "AP_FunctionKey"; break;
    case UI_ARROW_KEY: *valueName = "AP_ArrowKey"; break;
    default: *valueName = nullptr; return -1;
    }
    // The codes are the UI manager's, which writes the same values for the
    // keys no application takes: one coding for both roads.
    UI_Event event(eventType, nullptr, nullptr, &state);
    return UI_Manager::keyValueCode(event);
}

void AP_Interface::handleEvent(UI_Event *event)
{
    const char *name = nullptr;
    int code = keyCode(event->type, event->state, &name);
    if (!name)
        return;
    if (UI_Value *v = getValueSymbol(name, 0)) {
        v->setValue(code);
        v->changed(event->source, 0, &event->state);
    } else if (UI_Manager *m = UI_Object::getManager()) {
        m->handleEvent(event);
    }
}

std::unique_ptr<std::ostream>
AP_Interface::openPreferenceFile(const char *fileName)
{
    const char *home = UTgetEnv("HOME");
    if (!home || !*home)
        home = UTgetTempDirectory();
    if (!home || !*home)
        home = ".";
    std::string folder = std::string(home) + "/kelvo";
    char msg[2048];
    // Anything else of that name, readable or not, stands in the folder's
    // way: making the folder would only fail on it.
    if (SYSexists(folder.c_str()) && !SYSisDirectory(folder.c_str())) {
        snprintf(msg, sizeof(msg),
                 "Can't save preferences; \"%s\" is not a directory.",
                 folder.c_str());
        apErrorMessage(2, msg);
        return nullptr;
    }
    // The folder is made here and the system's reason taken at once: the
    // thread's error list may hold other work's errors, and reporting
    // may change errno before it is read.
    if (!SYSisDirectory(folder.c_str()) && SYSmkdir(folder.c_str()) != 0 &&
        !(errno == EEXIST && SYSisDirectory(folder.c_str()))) {
        const int reason = errno;
        snprintf(msg, sizeof(msg),
                 "Can't save preferences; Couldn't create directory \"%s\" "
                 "(%s)",
                 folder.c_str(), strerror(reason));
        apErrorMessage(2, msg);
        return nullptr;
    }
    std::string path = folder + "/" + (fileName ? fileName : "");
    // The stream creates the file with the mode the user's umask leaves of
    // 0666; others never get to write it, whatever the umask.
    std::string error;
    std::unique_ptr<std::ostream> out =
        vfsOpenWrite(path.c_str(), VFS_Purpose::USER_FILE, VFS_Access::trusted(),
                     VFS_WriteMode::REPLACE, &error);
    if (!out) {
        // The message names the path itself: only the system's reason
        // follows it.
        snprintf(msg, sizeof(msg), "Can't save preferences; \"%s\" %s",
                 path.c_str(), vfsOpenErrorReason(error, path.c_str()).c_str());
        apErrorMessage(2, msg);
        return nullptr;
    }
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove, ec);
    return out;
}

void AP_Interface::installSignalHandlers()
{
    apRegistry &r = registry();
    if (r.fatalSignals)
        return;
    // Read once here: the handler itself must not look at the environment.
    r.coreDump = UTgetEnv("KELVO_CORE_DUMP") != nullptr;
    std::vector<int> list = {AP_SIG_ILL, AP_SIG_FPE};
    if (!UTgetEnv("OMBRIX_DUMP")) {
        list.push_back(AP_SIG_ABRT);
        list.push_back(AP_SIG_BUS);
        list.push_back(AP_SIG_SEGV);
    }
    list.push_back(0);
    r.fatalSignals = std::make_unique<UT_Signal>(list.data(), apFatalSignal);
    static const int ending[] = {AP_SIG_HUP, AP_SIG_INT, AP_SIG_TERM, 0};
    r.endSignals = std::make_unique<UT_Signal>(ending, apEndSignal);
}

void APregisterApplication(AP_Interface *app)
{
    registry().apps.insert(registry().apps.begin(), app);
}

void APunregisterApplication(AP_Interface *app)
{
    apRegistry &r = registry();
    for (auto it = r.apps.begin(); it != r.apps.end(); ++it) {
        if (*it == app) {
            r.apps.erase(it);
            break;
        }
    }
    if (r.apps.empty() && r.teardown) {
        AP_TeardownFn fn = r.teardown;
        r.teardown = nullptr;
        fn();
    }
}

const std::vector<AP_Interface *> &APgetApplications()
{
    return registry().apps;
}

void APsetTeardownPending(AP_TeardownFn fn)
{
    registry().teardown = fn;
}

int APisTeardownPending()
{
    return registry().teardown != nullptr;
}

void APresetInterfaceState()
{
    apRegistry &r = registry();
    r.apps.clear();
    r.teardown = nullptr;
    r.fatalSignals.reset();
    r.endSignals.reset();
}
