// Start-up: the leading flags and the plug-in block.
#include "app/AP_Startup.h"
#include "si/SI_WinPlacement.h"
#include "ui/UI_Value.h"

#include "app/AP_Interface.h"
#include "input/UT_NamedSharedBlock.h"
#include "tests/support/KvXvfb.h"
#include "ui/UI_EventGenerator.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Object.h"
#include "ui/UI_Queue.h"
#include "util/UT_Exit.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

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
        if (c.custom) {
            EXPECT_EQ(place.value("wplacement.mode")->getInt(),
                      SI_PLACE_CUSTOM);
            EXPECT_EQ(place.value("wplacement.posx")->getFloat(), c.place[0]);
            EXPECT_EQ(place.value("wplacement.posy")->getFloat(), c.place[1]);
            EXPECT_EQ(place.value("wplacement.sizex")->getFloat(), c.place[2]);
            EXPECT_EQ(place.value("wplacement.sizey")->getFloat(), c.place[3]);
        }
        EXPECT_EQ(flags.alwaysOnTop, c.onTop);
        EXPECT_EQ(flags.pluginBlock, c.block);
    }
}

TEST(AP_StartupTest, PluginBlocksAreAttachedNeverCreated)
{
    std::string name = "kvtest_block_" + std::to_string(getpid());
    // No launcher made it: nothing is attached and nothing is left behind.
    EXPECT_EQ(APattachPluginBlock(name.c_str()), nullptr);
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
    launcher.close();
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

TEST(AP_StartupTest, TheInputThreadEndsBeforeTheProcess)
{
    kvtest::XvfbServer x;
    if (!x.ok())
        GTEST_SKIP() << x.why();
    EXPECT_EXIT(startWithQuitAtOnce(), testing::ExitedWithCode(0), "");
}
