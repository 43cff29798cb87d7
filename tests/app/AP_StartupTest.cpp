// Start-up: the leading flags and the plug-in block.
#include "app/AP_Startup.h"
#include "si/SI_WinPlacement.h"
#include "ui/UI_Value.h"

#include "app/AP_Interface.h"
#include "input/UT_NamedSharedBlock.h"
#include "sys/SYS_Dialog.h"
#include "tests/support/KvXvfb.h"
#include "ui/UI_EventGenerator.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Object.h"
#include "ui/UI_Queue.h"
#include "util/UT_Env.h"
#include "util/UT_Exit.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The placement's mode, position and size values.
void expectPlacement(SI_WinPlacement &place, int mode, const float rect[4])
{
    EXPECT_EQ(place.value("wplacement.mode")->getInt(), mode);
    EXPECT_EQ(place.value("wplacement.posx")->getFloat(), rect[0]);
    EXPECT_EQ(place.value("wplacement.posy")->getFloat(), rect[1]);
    EXPECT_EQ(place.value("wplacement.sizex")->getFloat(), rect[2]);
    EXPECT_EQ(place.value("wplacement.sizey")->getFloat(), rect[3]);
}

} // namespace

TEST(AP_StartupTest, LeadingFlagsAreReadUntilTheFirstOrdinaryArgument)
{
    typedef std::vector<std::string> Words;
    struct Case {
        const char *what;
        Words in;
        Words left;
        int custom;
        float place[4];
        int onTop;
        const char *block;
    } cases[] = {
        {"placement", {"p", "-winplace", "10", "20", "640", "480", "x.kvs"},
         {"p", "x.kvs"}, 1, {10, 20, 640, 480}, 0, ""},
        {"hex and octal", {"p", "-winplace", "0x10", "010", "1", "2"},
         {"p"}, 1, {16, 8, 1, 2}, 0, ""},
        {"two numbers only", {"p", "-winplace", "10", "20"},
         {"p", "10", "20"}, 0, {0, 0, 0, 0}, 0, ""},
        {"on top and plug-in", {"p", "-alwaysontop", "-plugin", "blk", "x.kvs"},
         {"p", "x.kvs"}, 0, {0, 0, 0, 0}, 1, "blk"},
        {"plug-in last", {"p", "-plugin"}, {"p"}, 0, {0, 0, 0, 0}, 0, ""},
        {"ignored flags", {"p", "-foreground", "-xterm", "-background", "x"},
         {"p", "x"}, 0, {0, 0, 0, 0}, 0, ""},
        {"flags after an argument",
         {"p", "x.kvs", "-plugin", "blk"}, {"p", "x.kvs", "-plugin", "blk"},
         0, {0, 0, 0, 0}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Words args = c.in;
        AP_LeadingFlags flags;
        SI_WinPlacement place;
        APreadLeadingFlags(args, flags, place);
        EXPECT_EQ(args, c.left);
        EXPECT_EQ(place.hasCommandLinePlacement(), c.custom);
        if (c.custom)
            expectPlacement(place, SI_PLACE_CUSTOM, c.place);
        EXPECT_EQ(flags.alwaysOnTop, c.onTop);
        EXPECT_EQ(flags.pluginBlock, c.block);
    }
}

// The four numbers of -winplace are whole numbers in the window system's
// range (positions signed 16-bit, sizes 1 to 65535); any other word makes
// the flag and its four words go with a message, and the placement stays
// as it was.
TEST(AP_StartupTest, WinplaceTakesOnlyWholeNumbersInRange)
{
    typedef std::vector<std::string> Words;
    struct Case {
        Words values;
        int custom;
        float place[4];
    } cases[] = {
        {{"10", "20", "640", "480"}, 1, {10, 20, 640, 480}},
        {{"-100", "+5", "1", "65535"}, 1, {-100, 5, 1, 65535}},
        {{"-32768", "32767", "0x20", "017"}, 1, {-32768, 32767, 32, 15}},
        {{"abc", "20", "640", "480"}, 0, {}},
        {{"10", "20", "640x", "480"}, 0, {}},
        {{"10", "20", "640", ""}, 0, {}},
        {{" 10", "20", "640", "480"}, 0, {}},
        {{"10", "20", "6.5", "480"}, 0, {}},
        {{"10", "20", "0", "480"}, 0, {}},
        {{"10", "20", "640", "-480"}, 0, {}},
        {{"10", "20", "65536", "480"}, 0, {}},
        {{"32768", "20", "640", "480"}, 0, {}},
        {{"10", "-32769", "640", "480"}, 0, {}},
        {{"99999999999999999999", "20", "640", "480"}, 0, {}},
        {{"0x", "20", "640", "480"}, 0, {}},
        {{"10", "08", "640", "480"}, 0, {}},
        {{"--1", "20", "640", "480"}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values[0] + " " + c.values[1] + " " + c.values[2] +
                     " " + c.values[3]);
        Words args = {"p", "-winplace"};
        args.insert(args.end(), c.values.begin(), c.values.end());
        args.push_back("x.kvs");
        AP_LeadingFlags flags;
        SI_WinPlacement place;
        testing::internal::CaptureStderr();
        APreadLeadingFlags(args, flags, place);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(args, Words({"p", "x.kvs"}));
        EXPECT_EQ(place.hasCommandLinePlacement(), c.custom);
        if (c.custom) {
            EXPECT_EQ(err, "");
            expectPlacement(place, SI_PLACE_CUSTOM, c.place);
        } else {
            EXPECT_NE(err.find("-winplace " + c.values[0] + " " +
                               c.values[1] + " " + c.values[2] + " " +
                               c.values[3] + " ignored"),
                      std::string::npos)
                << err;
            EXPECT_NE(err.find("usual placement"), std::string::npos);
            // The table's defaults, as no flag had been given.
            const float usual[4] = {0, 0, 1024, 768};
            expectPlacement(place, 0, usual);
        }
    }
    // Without a warning stream the same bad flag is taken in silence.
    Words args = {"p", "-winplace", "10", "08", "640", "480", "x.kvs"};
    AP_LeadingFlags flags;
    flags.warnings = nullptr;
    SI_WinPlacement place;
    testing::internal::CaptureStderr();
    APreadLeadingFlags(args, flags, place);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(args, Words({"p", "x.kvs"}));
    EXPECT_FALSE(place.hasCommandLinePlacement());
}

TEST(AP_StartupTest, PluginBlocksAreAttachedNeverCreated)
{
    std::string name = "kvtest_block_" + std::to_string(getpid());
    // No launcher made it: nothing is attached and nothing is left behind,
    // but the program still gets a block of zeros of its own.
    int missing = 0;
    EXPECT_EQ(APattachPluginBlock(name.c_str(), &missing), nullptr);
    EXPECT_EQ(missing, 1);
    auto *own = static_cast<KelvoPluginBlock *>(APopenPluginBlock(name.c_str()));
    ASSERT_NE(own, nullptr);
    const KelvoPluginBlock zeros{};
    EXPECT_EQ(memcmp(own, &zeros, sizeof(zeros)), 0);
    EXPECT_NE(access(("/dev/shm/" + name).c_str(), F_OK), 0);

    for (const char *bad : {"", ".hidden", "a/b", "../x", "a b", "semi;colon"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(APisValidBlockName(bad), 0);
    }
    EXPECT_EQ(APisValidBlockName(std::string(201, 'a').c_str()), 0);
    EXPECT_EQ(APisValidBlockName("Kelvo_Plugin-1.2"), 1);

    // The launcher's block is attached and shares its bytes.
    UT_NamedSharedBlock launcher(int(sizeof(KelvoPluginBlock)), name.c_str());
    ASSERT_NE(launcher.data(), nullptr);
    static_cast<KelvoPluginBlock *>(launcher.data())->hostWindow = 77;
    auto *view =
        static_cast<KelvoPluginBlock *>(APattachPluginBlock(name.c_str()));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->hostWindow, 77u);
    EXPECT_EQ(static_cast<KelvoPluginBlock *>(APopenPluginBlock(name.c_str()))
                  ->hostWindow,
              77u);
    launcher.close();

    // A block of that name too small to be the plug-in's is not mapped:
    // the program runs as a normal window.
    UT_NamedSharedBlock tiny(8, name.c_str());
    ASSERT_NE(tiny.data(), nullptr);
    EXPECT_EQ(APattachPluginBlock(name.c_str(), &missing), nullptr);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(APopenPluginBlock(name.c_str()), nullptr);
    tiny.close();
}

namespace {

// An application that ends the event loop before it starts and stays
// registered, so that the UI is left for a later teardown.
class QuitAtOnce : public AP_Interface
{
public:
    void initApplication(UI_Manager *, int, char **) override
    {
        UI_Manager::quit(0);
    }
};

// Exit callback: the process ends with status 3 while the input thread
// still runs.
void failWhileInputRuns(void *)
{
    UI_Queue *q = UI_Object::getQueue();
    UI_EventGenerator *g = q ? q->getPrimaryGenerator() : nullptr;
    if (!g || g->getThread())
        _exit(3);
}

// The program's start-up with no arguments, as a death test's body.
void startWithQuitAtOnce()
{
    static QuitAtOnce app;
    UTaddExitCallback(failWhileInputRuns, nullptr);
    char name[] = "kelvoplayer";
    char *argv[] = {name, nullptr};
    APstartup(1, argv);
}

} // namespace

namespace {

// An application that ends the process from its initialisation with what
// start-up left: 20 + EMBEDDED ("0" or "1"), + 2 when the first argument
// left to the applications is "x.kvs".
class ReportStart : public AP_Interface
{
public:
    void initApplication(UI_Manager *, int argc, char **argv) override
    {
        const char *embedded = UTgetEnv("EMBEDDED");
        int code = 20;
        if (embedded && !strcmp(embedded, "1"))
            code += 1;
        else if (!embedded || strcmp(embedded, "0"))
            _exit(9);
        if (argc > 1 && !strcmp(argv[1], "x.kvs"))
            code += 2;
        _exit(code);
    }
};

// Runs start-up on the words as a command line.
void startWith(std::vector<std::string> words)
{
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    APstartup(int(words.size()), argv.data());
}

void startReporting(std::vector<std::string> words)
{
    static ReportStart app;
    startWith(std::move(words));
}

} // namespace

// The flags reach the applications as start-up leaves them: -plugin with a
// name no launcher made still counts as embedded; as the last argument, or
// after the first ordinary argument, it is no flag.
TEST(AP_StartupTest, PluginFlagSetsEmbeddedForTheApplications)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << x.why();
    const std::string none = "kvtest_noblock_" + std::to_string(getpid());
    const struct {
        const char *what;
        std::vector<std::string> words;
        int status;
    } cases[] = {
        {"a name no launcher made",
         {"kelvoplayer", "-alwaysontop", "-plugin", none, "x.kvs"}, 23},
        {"plug-in last", {"kelvoplayer", "-plugin"}, 20},
        {"foreground before the synth", {"kelvoplayer", "-foreground", "x.kvs"}, 22},
        {"after the synth", {"kelvoplayer", "x.kvs", "-plugin", none}, 22},
        // A launcher that hands the path over quoted: the enclosing quotes
        // are no part of the name.
        {"quoted synth", {"kelvoplayer", "\"x.kvs\""}, 22},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(startReporting(c.words), testing::ExitedWithCode(c.status), "");
    }
    EXPECT_NE(access(("/dev/shm/" + none).c_str(), F_OK), 0);
}

namespace {

// Exit callback: the process ends with 30, + 1 when the placement is on
// top, + 2 when it is Custom at 10, 20 with size 640 x 480.
void reportPlacement(void *)
{
    SI_WinPlacement &p = SI_WinPlacement::getInstance();
    int code = 30;
    if (p.value("wplacement.ontop")->getInt() == 1)
        code += 1;
    if (p.value("wplacement.mode")->getInt() == SI_PLACE_CUSTOM &&
        p.value("wplacement.posx")->getFloat() == 10 &&
        p.value("wplacement.posy")->getFloat() == 20 &&
        p.value("wplacement.sizex")->getFloat() == 640 &&
        p.value("wplacement.sizey")->getFloat() == 480)
        code += 2;
    _exit(code);
}

void startPlacedOnTop()
{
    static QuitAtOnce app;
    UTaddExitCallback(reportPlacement, nullptr);
    startWith({"kelvoplayer", "-alwaysontop", "-winplace", "10", "20", "640", "480",
               "x.kvs"});
}

} // namespace

// After the applications have initialised, -alwaysontop puts the window
// on top, and -winplace has left the placement Custom with its rectangle;
// the event loop's end with the application still registered ends the
// process through the exit callbacks.
TEST(AP_StartupTest, AlwaysOnTopAndPlacementReachTheWindowPlacement)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << x.why();
    EXPECT_EXIT(startPlacedOnTop(), testing::ExitedWithCode(33), "");
}

TEST(AP_StartupTest, TheInputThreadEndsBeforeTheProcess)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << x.why();
    EXPECT_EXIT(startWithQuitAtOnce(), testing::ExitedWithCode(0), "");
}

namespace {

// The message box start-up's fatal report shows: its title and text go to
// standard error, so that the death test can read them, and the box counts
// as shown.
int messageToStderr(void *, const char *title, const char *text)
{
    fprintf(stderr, "[box %s] %s\n", title ? title : "", text ? text : "");
    return 1;
}

// Start-up whose answer, when it returns at all, becomes the exit status.
void startAndExitWithItsAnswer(std::vector<std::string> words)
{
    SYSsetMessageHook(messageToStderr);
    // The plain text console leaves standard error where the test reads it.
    UTsetEnv("KELVO_TEXT_CONSOLE", "1");
    static ReportStart app;
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    _exit(APstartup(int(words.size()), argv.data()));
}

} // namespace

// A display of fewer than 15 bits per pixel ends start-up before any
// application runs: the answer is 1 and the fatal box says why. 16 bits
// and more pass on to the applications (ReportStart's 22).
TEST(AP_StartupTest, DisplaysBelow15BitsEndStartUpWithStatus1)
{
    const struct {
        int depth;
        int status;
        const char *stderrPattern;
    } cases[] = {
        {8, 1,
         "\\[box Kelvo: Fatal error\\][^\n]*Your display must support at "
         "least\n32000 colors \\(15 bit color\\) to run this\napplication\\."},
        {16, 22, ""},
        {24, 22, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.depth);
        kvtest::XvfbServer x(640, 480, c.depth);
        if (!x.ok())
            GTEST_SKIP() << x.why();
        EXPECT_EXIT(startAndExitWithItsAnswer({"kelvoplayer", "x.kvs"}),
                    testing::ExitedWithCode(c.status), c.stderrPattern);
    }
}
