// The application base: binding to own or global values, keys to values,
// the registry's teardown, the preference file and the fatal signals.
#include "app/AP_Interface.h"

#include "sys/SYS_ScratchDir.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "tests/ui/UI_TestManager.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const theTestNames[] = {"own", "shared", nullptr};

// An application that counts the calls of its two handlers.
class CountingApp : public AP_Interface
{
public:
    CountingApp()
        : AP_Interface("counting", theTestNames, theHandlers)
    {
    }
    void onOwn(UI_Event *) { ++own; }
    void onShared(UI_Event *) { ++shared; }
    int own = 0, shared = 0;
    static const AP_ValueHandler theHandlers[2];
};
const AP_ValueHandler CountingApp::theHandlers[2] = {
    static_cast<UI_EventMethod>(&CountingApp::onOwn),
    static_cast<UI_EventMethod>(&CountingApp::onShared)};

class AP_InterfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        APresetInterfaceState();
        manager = UItestManager(&queue, nullptr);
        UI_Object::setGlobals(manager.get(), &queue, nullptr);
    }
    void TearDown() override
    {
        manager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        APresetInterfaceState();
    }
    void announce(UI_Value *v, int value)
    {
        v->setValue(value);
        v->changed(nullptr);
        queue.processEvents(0);
    }

    UI_Queue queue{256};
    std::unique_ptr<UI_Manager> manager;
};

int teardowns = 0;
void countTeardown() { ++teardowns; }

// What a dialog made for an application, telling when it goes.
int gadgetsAlive = 0, gadgetsAliveAtTeardown = -1;
class TrackedGadget : public UI_Object
{
public:
    TrackedGadget() { ++gadgetsAlive; }
    ~TrackedGadget() override { --gadgetsAlive; }
};
void recordTeardown() { gadgetsAliveAtTeardown = gadgetsAlive; }

} // namespace

TEST_F(AP_InterfaceTest, OwnValuesWinOverGlobalOnesAndGlobalOnesAreShared)
{
    CountingApp a, b;
    UI_Value ownA(0);
    a.setValueSymbol("own", &ownA, 1);
    a.bindValues(manager.get());
    b.bindValues(manager.get());

    // a's "own" is its dialog's value: the global of the name is b's only.
    UI_Value *globalOwn = manager->findValue("own", 0);
    ASSERT_NE(globalOwn, nullptr);
    announce(&ownA, 1);
    EXPECT_EQ(a.own, 1);
    EXPECT_EQ(b.own, 0);
    announce(globalOwn, 2);
    EXPECT_EQ(a.own, 1);
    EXPECT_EQ(b.own, 1);

    // Neither has its own "shared": one change reaches both.
    announce(manager->findValue("shared", 0), 3);
    EXPECT_EQ(a.shared, 1);
    EXPECT_EQ(b.shared, 1);

    a.unbindValues(manager.get());
    announce(&ownA, 4);
    announce(manager->findValue("shared", 0), 5);
    EXPECT_EQ(a.own, 1);
    EXPECT_EQ(a.shared, 1);
    EXPECT_EQ(b.shared, 2);
    b.unbindValues(manager.get());
}

TEST_F(AP_InterfaceTest, ASteppedOnSymbolIsToldWithTheClassName)
{
    CountingApp a;
    UI_Value first(0), second(0);
    UI_Object gadget, other;
    struct Case {
        const char *what;
        bool object;
        bool same;
        const char *told;
    } cases[] = {
        {"value replaced", false, false,
         "UI_Object: Symbol \"v\" value stepped on.\n"},
        {"same value again", false, true, ""},
        {"object replaced", true, false,
         "UI_Object: Symbol \"o\" object stepped on.\n"},
        {"same object again", true, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.object)
            a.setObjectSymbol("o", &gadget, 1);
        else
            a.setValueSymbol("v", &first, 1);
        testing::internal::CaptureStderr();
        if (c.object)
            a.setObjectSymbol("o", c.same ? &gadget : &other, 1);
        else
            a.setValueSymbol("v", c.same ? &first : &second, 1);
        std::string err = testing::internal::GetCapturedStderr();
        if (*c.told)
            EXPECT_NE(err.find(c.told), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
    }
    // The replacing entry holds in every case.
    EXPECT_EQ(a.getObjectSymbol("o"), &gadget);
    EXPECT_EQ(a.getValueSymbol("v", 0), &first);
}

TEST_F(AP_InterfaceTest, KeysBecomeCodesOfTheirValues)
{
    struct Case {
        const char *what;
        int type;
        int key;
        int modifiers;
        const char *value;
        int code;
    } cases[] = {
        {"Alt+q", UI_KEYBOARD, 'q', UI_MOD_ALT, "AP_KeyboardHit", 0x871},
        {"Shift+q", UI_KEYBOARD, 'q', UI_MOD_SHIFT, "AP_KeyboardHit", 'q'},
        {"Ctrl+q", UI_KEYBOARD, 'q', UI_MOD_CTRL, "AP_KeyboardHit", 0x471},
        {"key up", UI_KEYUPDOWN, 7, UI_MOD_ALT, "AP_KeyUpDown", 7},
        // Function and arrow keys also carry 0x1000 and 0x2000, the coding
        // the UI manager gives the same values and the player's key
        // commands read to tell an F-key from a character: without it F1
        // (value 0) would write 0 and Alt+F1 the code of Alt with no key.
        {"Shift+F2", UI_FUNCTION_KEY, 1, UI_MOD_SHIFT, "AP_FunctionKey",
         0x1201},
        {"Ctrl+Alt+left", UI_ARROW_KEY, 3, UI_MOD_CTRL | UI_MOD_ALT,
         "AP_ArrowKey", 0x2C03},
    };
    CountingApp app;
    std::vector<std::unique_ptr<UI_Value>> values;
    for (const char *name : {"AP_KeyboardHit", "AP_KeyUpDown",
                             "AP_FunctionKey", "AP_ArrowKey"}) {
        values.push_back(std::make_unique<UI_Value>(-1));
        app.setValueSymbol(name, values.back().get(), 1);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UI_Event e(c.type, &app, nullptr);
        e.state.value = c.key;
        e.state.modifiers = uint16_t(c.modifiers);
        app.handleEvent(&e);
        EXPECT_EQ(app.getValueSymbol(c.value, 0)->getInt(), c.code);
    }
}

TEST_F(AP_InterfaceTest, WithoutAnOwnValueTheManagerTakesTheKey)
{
    CountingApp app;
    UI_Event e(UI_KEYBOARD, &app, nullptr);
    e.state.value = 'x';
    app.handleEvent(&e);
    UI_Value *global = manager->findValue("AP_KeyboardHit", 0);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->getInt(), 'x');
}

TEST_F(AP_InterfaceTest, TheLastApplicationToLeaveTearsDownOnce)
{
    teardowns = 0;
    auto a = std::make_unique<CountingApp>();
    auto b = std::make_unique<CountingApp>();
    ASSERT_EQ(APgetApplications().size(), 2u);
    EXPECT_EQ(APgetApplications().front(), b.get()); // most recent first
    APsetTeardownPending(countTeardown);
    a.reset();
    EXPECT_EQ(teardowns, 0);
    b.reset();
    EXPECT_EQ(teardowns, 1);
    EXPECT_FALSE(APisTeardownPending());
    { CountingApp c; }
    EXPECT_EQ(teardowns, 1);

    // The last application's tables and what its dialog made go before the
    // teardown: its gadgets never outlive their renderer and UI manager.
    gadgetsAlive = 0;
    gadgetsAliveAtTeardown = -1;
    auto last = std::make_unique<CountingApp>();
    last->adoptObject(std::make_unique<TrackedGadget>());
    last->setObjectSymbol("gadget", new TrackedGadget, 0);
    std::unique_ptr<UI_Object> named(last->getObjectSymbol("gadget"));
    ASSERT_EQ(gadgetsAlive, 2);
    APsetTeardownPending(recordTeardown);
    last.reset();
    // The named gadget is not the tables' own: only the adopted one went.
    EXPECT_EQ(gadgetsAliveAtTeardown, 1);
    EXPECT_EQ(gadgetsAlive, 1);
}

TEST_F(AP_InterfaceTest, PreferenceFilesAreNeverWorldWritable)
{
    kvtest::ScratchDir home;
    std::string saved = UTgetEnv("HOME") ? UTgetEnv("HOME") : "";
    UTsetEnv("HOME", home.path().c_str());
    CountingApp app;
    struct Case {
        mode_t umask;
        mode_t want;
    } cases[] = {{022, 0644}, {0, 0664}, {077, 0600}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.umask);
        mode_t old = umask(c.umask);
        std::filesystem::remove(home.file("kelvo/prefs"));
        auto out = app.openPreferenceFile("prefs");
        umask(old);
        ASSERT_NE(out, nullptr);
        *out << "x";
        out.reset();
        struct stat st;
        ASSERT_EQ(stat(home.file("kelvo/prefs").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.want);
    }
    UTsetEnv("HOME", saved.c_str());
}

// A folder or file that cannot be made is reported with the path and the
// system's own reason for the refusal (strerror of the error the system
// gives), each once.
TEST_F(AP_InterfaceTest, PreferenceFailuresGiveTheSystemsReason)
{
    kvtest::ScratchDir scratch;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("plain"), "x"));
    std::filesystem::create_directories(scratch.file("home/kelvo/prefs"));
    std::string saved = UTgetEnv("HOME") ? UTgetEnv("HOME") : "";
    struct Case {
        const char *what;
        std::string home;
        std::string told;
    } cases[] = {
        // The folder cannot be made inside a plain file.
        {"folder", scratch.file("plain"),
         "Can't save preferences; Couldn't create directory \"" +
             scratch.file("plain/kelvo") + "\" (" + std::strerror(ENOTDIR) + ")"},
        // The file's name is taken by a folder.
        {"file", scratch.file("home"),
         "Can't save preferences; \"" + scratch.file("home/kelvo/prefs") + "\" " +
             std::strerror(EISDIR)},
    };
    CountingApp app;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UTsetEnv("HOME", c.home.c_str());
        testing::internal::CaptureStderr();
        auto out = app.openPreferenceFile("prefs");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, nullptr);
        EXPECT_NE(err.find(c.told), std::string::npos) << err;
        EXPECT_EQ(err.find("Cannot open"), std::string::npos) << err;
    }
    // An error that other work left pending on the thread neither fails
    // a folder that can be made nor changes the reason of one that cannot,
    // and the call leaves no error of its own behind.
    UTgetErrorManager()->clearErrors();
    UTaddError("Common", 5, "left by other work");
    UTsetEnv("HOME", scratch.file("fresh").c_str());
    ASSERT_TRUE(std::filesystem::create_directories(scratch.file("fresh")));
    testing::internal::CaptureStderr();
    auto made = app.openPreferenceFile("prefs");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(made, nullptr) << err;
    EXPECT_TRUE(std::filesystem::is_directory(scratch.file("fresh/kelvo")));
    made.reset();
    UTsetEnv("HOME", scratch.file("plain").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.openPreferenceFile("prefs"), nullptr);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(cases[0].told), std::string::npos) << err;
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 1) << err;
    UTgetErrorManager()->clearErrors();
    UTsetEnv("HOME", saved.c_str());
}

// Whatever stands where the preference folder should be and is no folder
// gives no stream and the error that says so, whether the user may read it
// or not; a folder there is used as it is.
TEST_F(AP_InterfaceTest, PreferenceFolderTakenByAFileIsReported)
{
    kvtest::ScratchDir home;
    // The folder's contents must be reachable by the unprivileged user the
    // unreadable case runs as.
    ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
    std::string saved = UTgetEnv("HOME") ? UTgetEnv("HOME") : "";
    UTsetEnv("HOME", home.path().c_str());
    struct Case {
        const char *what;
        int kind;         // 0 folder, 1 plain file
        mode_t mode;
        bool unprivileged; // run as a user that the mode applies to
    } cases[] = {
        {"folder", 0, 0755, false},
        {"readable file", 1, 0644, false},
        {"unreadable file", 1, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(home.file("kelvo"));
        if (c.kind == 0)
            std::filesystem::create_directory(home.file("kelvo"));
        else
            kvtest::writeFile(home.file("kelvo"), "not a folder");
        ASSERT_EQ(chmod(home.file("kelvo").c_str(), c.mode), 0);
        // Exit status: 0 a stream, 1 none, 3 the test could not become an
        // ordinary user; the error goes to the standard error.
        auto attempt = [&c] {
            if (c.unprivileged && geteuid() == 0 &&
                (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            CountingApp app;
            _exit(app.openPreferenceFile("prefs") ? 0 : 1);
        };
        if (c.kind == 0)
            EXPECT_EXIT(attempt(), testing::ExitedWithCode(0), "");
        else
            EXPECT_EXIT(attempt(), testing::ExitedWithCode(1),
                        "Can't save preferences; \".*/kelvo\" is not a directory\\.");
    }
    UTsetEnv("HOME", saved.c_str());
}

// AddressSanitizer keeps segmentation faults and floating-point exceptions
// for its own handler: those cases only mean something without it.
#if defined(__SANITIZE_ADDRESS__)
#define AP_SANITIZER_OWNS_FAULTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AP_SANITIZER_OWNS_FAULTS 1
#endif
#endif
#ifndef AP_SANITIZER_OWNS_FAULTS
#define AP_SANITIZER_OWNS_FAULTS 0
#endif
// ThreadSanitizer leaves the program's own handlers alone but catches a
// fault that no handler of the program takes: a fault left to the system
// ends in its report (status 66) instead of the signal.
#if defined(__SANITIZE_THREAD__)
#define AP_TSAN_OWNS_DEFAULT_FAULTS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define AP_TSAN_OWNS_DEFAULT_FAULTS 1
#endif
#endif
#ifndef AP_TSAN_OWNS_DEFAULT_FAULTS
#define AP_TSAN_OWNS_DEFAULT_FAULTS 0
#endif

TEST_F(AP_InterfaceTest, FatalSignalsEndWithTheSignalNumber)
{
    struct Case {
        int signal;
        int status; // the library's number of the signal
        const char *text;
        bool sanitizerOwns;
    } cases[] = {
        {SIGSEGV, 11, "Fatal error: Segmentation Fault", true},
        {SIGFPE, 8, "Fatal error: Floating point exception", true},
        {SIGILL, 4, "Fatal error: Illegal instruction", false},
        {SIGABRT, 22, "Fatal error: Internal abort", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.sanitizerOwns && AP_SANITIZER_OWNS_FAULTS)
            continue;
        EXPECT_EXIT(
            {
                APresetInterfaceState();
                AP_Interface::installSignalHandlers();
                std::raise(c.signal);
            },
            testing::ExitedWithCode(c.status), c.text);
    }
    if (AP_SANITIZER_OWNS_FAULTS || AP_TSAN_OWNS_DEFAULT_FAULTS)
        return;
    // With KELVO_CORE_DUMP set the message is written and the signal then
    // gets the system's handling: the process dies of it.
    EXPECT_EXIT(
        {
            struct rlimit none;
            none.rlim_cur = none.rlim_max = 0;
            setrlimit(RLIMIT_CORE, &none);
            UTsetEnv("KELVO_CORE_DUMP", "1");
            APresetInterfaceState();
            AP_Interface::installSignalHandlers();
            std::raise(SIGILL);
        },
        testing::KilledBySignal(SIGILL), "Fatal error: Illegal instruction");
    // With OMBRIX_DUMP set a segmentation fault is left to the system.
    EXPECT_EXIT(
        {
            UTsetEnv("OMBRIX_DUMP", "1");
            APresetInterfaceState();
            AP_Interface::installSignalHandlers();
            std::raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), "");
}

// Hang-up, interrupt and termination end the program as the signal asks,
// after its scratch folders went; an interrupt while a long operation's
// interrupt server runs stops the operation and the program goes on.
TEST_F(AP_InterfaceTest, EndingSignalsRemoveTheScratchFoldersFirst)
{
    kvtest::ScratchDir base;
    const std::string saved = UTgetEnv("TMPDIR") ? UTgetEnv("TMPDIR") : "";
    UTsetEnv("TMPDIR", base.path().c_str());
    auto makeFolder = []() {
        char dir[4096];
        if (SYSmakeOwnScratchDir("kvtest-", dir, sizeof dir) != 0 ||
            !kvtest::writeFile(std::string(dir) + "/left", "x"))
            _exit(2);
    };
    for (int s : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(s);
        EXPECT_EXIT(
            {
                APresetInterfaceState();
                AP_Interface::installSignalHandlers();
                makeFolder();
                std::raise(s);
                _exit(3);
            },
            testing::KilledBySignal(s), "");
        EXPECT_TRUE(std::filesystem::is_empty(base.path()));
    }
    // The interrupt server runs only with its dialog program, in the
    // install's "bin" folder (the build folder's for a test program): a
    // stand-in that stays until the program that started it has ended (10
    // seconds at most), holding none of its streams.
    const std::string dialog = kvtest::buildDir() + "/bin/" UT_INTERRUPT_DIALOG;
    ASSERT_TRUE(kvtest::writeFile(
        dialog, "#!/bin/sh\n"
                "exec </dev/null >/dev/null 2>&1\n"
                "n=0\n"
                "while kill -0 $PPID && [ $n -lt 100 ]; do\n"
                "  sleep 0.1; n=$((n+1))\n"
                "done\n"));
    ASSERT_EQ(chmod(dialog.c_str(), 0755), 0);
    EXPECT_EXIT(
        {
            APresetInterfaceState();
            AP_Interface::installSignalHandlers();
            UT_Interrupt irq;
            irq.setEnabled(1, 0);
            if (irq.opStart("long", 0, 1) != 1 || !irq.isServerRunning())
                _exit(2);
            makeFolder();
            std::raise(SIGINT);
            _exit(irq.opInterrupt() ? 7 : 4);
        },
        testing::ExitedWithCode(7), "");
    unlink(dialog.c_str());
    EXPECT_FALSE(std::filesystem::is_empty(base.path()));
    if (saved.empty())
        UTunsetEnv("TMPDIR");
    else
        UTsetEnv("TMPDIR", saved.c_str());
}
