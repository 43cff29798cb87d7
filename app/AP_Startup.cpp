#include "app/AP_Startup.h"

#include "app/AP_Interface.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "sys/SYS_Display.h"
#include "sys/SYS_Process.h"
#include "sys/SYS_ScratchDir.h"
#include "sys/SYS_SharedMem.h"
#include "input/UT_NamedSharedBlock.h"
#include "io/UT_SearchPath.h"
#include "render/RE_Window.h"
#include "si/SI_AppChooserDialog.h"
#include "si/SI_ConsoleWindow.h"
#include "si/SI_Splash.h"
#include "si/SI_WinPlacement.h"
#include "ui/NT_Window.h"
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "util/UT_Console.h"
#include "util/UT_Env.h"
#include "util/UT_Exit.h"
#include "util/UT_FileUtil.h"
#include "util/UT_Interrupt.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct apUISingletons {
    // A process that ends without the teardown (a fatal start-up error
    // calls exit) still takes the interface down in its order, before the
    // other modules' process-wide objects that hold values of the queue.
    ~apUISingletons() { teardown(); }
    void teardown();
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
    std::unique_ptr<NT_EventGenerator> generator;
    std::unique_ptr<RE_OGLRender> render;
    void *pluginView = nullptr;
    int pluginFd = -1;
};

apUISingletons &singletons()
{
    static apUISingletons s;
    return s;
}

// Flush, then the generator, the render, the manager and the queue, in
// that order; runs at most once.
void apTeardownUI() { singletons().teardown(); }

void apUISingletons::teardown()
{
    apUISingletons &s = *this;
    if (!s.queue)
        return;
    // The menu chooser's and the console's windows go while their renderer
    // and manager live.
    SIresetAppChooserDialog();
    SIdetachConsoleWindow();
    if (s.render && s.render->getServer())
        s.render->getServer()->flush();
    // Leaving the queue closes the generator: its input thread, which
    // reads the render's display server, has ended before the render goes
    // (also when a fatal start-up error exits without apEndThreads).
    if (s.generator && s.queue)
        s.queue->removeGenerator(s.generator.get());
    if (s.generator)
        s.generator->close();
    SIcloseSplash();
    SI_WinPlacement::resetInstance();
    s.generator.reset();
    s.render.reset();
    s.manager.reset();
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
    s.queue.reset();
}

// Ends the threads start-up started and waits for them: the input thread
// and the one that reads the pixel formats early. The generator stays with
// the queue until the teardown; closing it there again does nothing.
void apEndThreads()
{
    apUISingletons &s = singletons();
    if (s.generator)
        s.generator->close();
    if (s.render && s.render->getServer())
        SYSendPrefetch(s.render->getServer()->getDisplay());
}

// The window system carries window positions as signed 16-bit and window
// sizes as unsigned 16-bit numbers; a window of no pixels cannot show.
enum {
    AP_PLACE_MIN_POSITION = -32768,
    AP_PLACE_MAX_POSITION = 32767,
    AP_PLACE_MIN_SIZE = 1,
    AP_PLACE_MAX_SIZE = 65535
};

// One number of -winplace: a whole number, decimal, hexadecimal with "0x"
// or octal with a leading 0, with an optional sign and nothing else (no
// blanks, no trailing characters), from lo to hi. 0 when it is not.
int apPlaceNumber(const std::string &text, long lo, long hi, float &out)
{
    const char *s = text.c_str();
    const char *digits = (*s == '-' || *s == '+') ? s + 1 : s;
    if (*digits < '0' || *digits > '9')
        return 0;
    errno = 0;
    char *end = nullptr;
    const long v = strtol(s, &end, 0);
    if (errno == ERANGE || end == s || *end != '\0' || v < lo || v > hi)
        return 0;
    out = float(v);
    return 1;
}

} // namespace

UI_Manager *APgetUIManager()
{
    return singletons().manager.get();
}

void APreadLeadingFlags(std::vector<std::string> &args,
                        AP_LeadingFlags &flags, SI_WinPlacement &placement)
{
    while (args.size() > 1) {
        const std::string a = args[1];
        size_t take = 1;
        if (a == "-alwaysontop") {
            flags.alwaysOnTop = 1;
        } else if (a == "-background" || a == "-foreground" || a == "-xterm") {
        } else if (a == "-winplace") {
            if (args.size() >= 6) {
                float v[4] = {0, 0, 0, 0};
                int ok = 1;
                for (int i = 0; i < 4; ++i)
                    ok &= apPlaceNumber(args[2 + size_t(i)],
                                        i < 2 ? AP_PLACE_MIN_POSITION
                                              : AP_PLACE_MIN_SIZE,
                                        i < 2 ? AP_PLACE_MAX_POSITION
                                              : AP_PLACE_MAX_SIZE,
                                        v[i]);
                if (ok)
                    placement.setCommandLinePlacement(v[0], v[1], v[2], v[3]);
                else if (flags.warnings)
                    // The four words are still the flag's: they are taken
                    // with it, and the window keeps its usual placement.
                    fprintf(flags.warnings,
                            "-winplace %s %s %s %s ignored: x and y must be "
                            "whole numbers from %d to %d, width and height "
                            "from %d to %d; the window keeps its usual "
                            "placement.\n",
                            args[2].c_str(), args[3].c_str(), args[4].c_str(),
                            args[5].c_str(), int(AP_PLACE_MIN_POSITION),
                            int(AP_PLACE_MAX_POSITION), int(AP_PLACE_MIN_SIZE),
                            int(AP_PLACE_MAX_SIZE));
                take = 5;
            }
        } else if (a == "-plugin") {
            if (args.size() >= 3) {
                if (!flags.pluginGiven) {
                    flags.pluginGiven = 1;
                    flags.pluginBlock = args[2];
                }
                take = 2;
            }
        } else {
            break;
        }
        args.erase(args.begin() + 1, args.begin() + 1 + long(take));
    }
}

int APisValidBlockName(const char *name)
{
    if (!name || !*name || name[0] == '.')
        return 0;
    size_t n = strlen(name);
    if (n > 200)
        return 0;
    for (size_t i = 0; i < n; ++i) {
        char c = name[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok)
            return 0;
    }
    return 1;
}

void *APattachPluginBlock(const char *name, int *missing)
{
    if (missing)
        *missing = 0;
    char shmName[256];
    if (!APisValidBlockName(name) ||
        SYSshmValidName(name, shmName, sizeof(shmName)) != 0) {
        // No launcher can have made a block of that name.
        if (missing)
            *missing = 1;
        return nullptr;
    }
    // Only a block the launcher made: never created here. The object is
    // left without closing, so the mapping stays until the program ends.
    UT_NamedSharedBlock block;
    errno = 0;
    if (block.open(int(sizeof(KelvoPluginBlock)), name, 0))
        return block.data();
    if (missing)
        *missing = errno == ENOENT;
    return nullptr;
}

void *APopenPluginBlock(const char *name)
{
    int missing = 0;
    if (void *view = APattachPluginBlock(name, &missing))
        return view;
    if (!missing)
        return nullptr;
    // A name no launcher made still gives a block, all zeros: the program
    // counts as embedded with no page hosting it. The block is the
    // program's own memory, since a segment made under the name would stay
    // on the machine after the program ends.
    static KelvoPluginBlock ownBlock;
    ownBlock = KelvoPluginBlock();
    return &ownBlock;
}

int APstartup(int argc, char **argv)
{
    apUISingletons &s = singletons();
    std::vector<std::string> args;
    // Every word loses its enclosing double quotes and has its long name.
    for (int i = 0; i < argc && i < 2047; ++i) {
        char *word = UTexpandLongName(argv[i] ? argv[i] : "");
        args.push_back(word ? word : "");
        free(word);
    }
    if (args.empty())
        args.push_back("kelvoplayer");

    SYSsetupAllocator();
    UTsetupInstallRoot();
    UTcreateConsole();
    // The process-wide holder owns the start-up interrupt object.
    auto *interrupt = new UT_Interrupt();
    interrupt->setEnabled(1, 0);
    UTsetInterrupt(interrupt);

    AP_LeadingFlags flags;
    SI_WinPlacement &placement = SI_WinPlacement::getInstance();
    APreadLeadingFlags(args, flags, placement);
    if (flags.pluginGiven)
        s.pluginView = APopenPluginBlock(flags.pluginBlock.c_str());

    // No other thread runs yet: the process environment may change here.
    UTsetEnv("EMBEDDED", s.pluginView ? "1" : "0");
    const std::vector<AP_Interface *> &apps = APgetApplications();

    s.queue = std::make_unique<UI_Queue>(0);
    // Scratch folders of earlier runs that were killed outright (their
    // process is gone and nothing holds them) go once the first frame is
    // drawn: nobody sees them, and the sweep passes over this process's
    // own folders.
    s.queue->runAfterFirstFrame([] {
        SYSremoveStaleScratchDirs(nullptr, "kelvotmp-");
        SYSremoveStaleScratchDirs(nullptr, "kelvosynth-");
    });
    s.manager = std::make_unique<UI_Manager>(s.queue.get(), nullptr);
    s.generator = std::make_unique<NT_EventGenerator>();
    s.render = std::make_unique<RE_OGLRender>(s.pluginView);
    s.render->makeAppRender();
    s.manager->setRenderer(s.render.get());
    UI_Object::setGlobals(s.manager.get(), s.queue.get(), s.render.get());
    UI_Manager::addGenerator(s.generator.get());
    // Panel hot keys and keyboard devices listen at the input hub for keys
    // going down and up: the input thread tracks key transitions from the
    // start, so they work in every synth.
    UI_Manager::setUpDownInterest(s.manager.get());
    // Text written when nobody reads standard output shows in the console
    // window from here on (what came before first).
    SIattachConsoleWindow(UTgetConsole());

    if (s.render->getServer()->getColorDepth() < AP_MIN_DISPLAY_BITS) {
        UI_Manager::errorMessage(
            s.manager.get(), UI_MESSAGE_FATAL,
            "Your display must support at least\n32000 colors (15 bit "
            "color) to run this\napplication.");
        return 1;
    }

    // The splash shows where the main window will be while the
    // applications initialise. It starts its thread before the GL driver
    // starts loading: a thread started while the driver's libraries load
    // waits for the whole load.
    if (!s.pluginView)
        SIshowSplash("Kelvo");
    // The GL driver loads while the applications initialise; the window
    // waits for it only when it opens.
    if (s.render->getServer())
        SYSprefetchPixelFormats(s.render->getServer()->getDisplay());

    // Arguments as C strings for the applications; they live to the end.
    static std::vector<std::string> kept;
    static std::vector<char *> argvOut;
    kept = args;
    argvOut.clear();
    for (std::string &a : kept)
        argvOut.push_back(&a[0]);
    argvOut.push_back(nullptr);
    int n = int(kept.size());

    placement.init(s.manager.get(), n, argvOut.data());

    // Applications made during this loop are left to whoever made them.
    std::vector<AP_Interface *> toInit = apps;
    for (AP_Interface *app : toInit) {
        app->initApplication(s.manager.get(), n, argvOut.data());
        app->bindValues(s.manager.get());
    }
    SIcloseSplash();
    if (flags.alwaysOnTop)
        placement.setAlwaysOnTop(1);
    UTsetConsoleWaitAtExit(0);

    UI_Manager::run();

    // The threads end with the event loop, whether the UI is torn down now
    // or later by the last application to leave: the process does not end
    // while they still run.
    apEndThreads();
    if (APgetApplications().empty())
        apTeardownUI();
    else
        APsetTeardownPending(apTeardownUI);
    UTexit(0);
}
