#include "si/SI_WinPlacement.h"
#include "tests/support/KvMessageLog.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "tests/support/KvXvfb.h"

#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "render/RE_Window.h"
#include "sys/SYS_Registry.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "ui/UI_Vector.h"
#include "util/UT_Env.h"
#include "util/UT_ShellIntegration.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> theLines;
void recordLine(const char *line) { theLines.push_back(line); }

// A project with a UI manager, the key store in a folder of its own and a
// 1280 x 1024 screen at 10 pixels a unit.
class SI_WinPlacementTest : public kvtest::WiredTree
{
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        const char *old = getenv("XDG_CONFIG_HOME");
        myOldConfig = old ? old : "";
        myHadConfig = old != nullptr;
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        testing::internal::CaptureStderr();
        queue.reset(new UI_Queue(256));
        manager.reset(new UI_Manager(queue.get(), nullptr));
        testing::internal::GetCapturedStderr();
        manager->setOffscreenPixelsPerUnit(10);
        manager->setOffscreenScreen(1280, 1024);
        REgetMonitors()->clear();
        theLines.clear();
        SI_WinPlacement::getInstance().setCommandRunner(recordLine);
    }
    void TearDown() override
    {
        SI_WinPlacement::resetInstance();
        REgetMonitors()->clear();
        REgetMonitors()->refresh();
        manager.reset();
        queue.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        UIresetFeelState();
        if (myHadConfig)
            setenv("XDG_CONFIG_HOME", myOldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        kvtest::WiredTree::TearDown();
    }
    static std::string stored(const char *name)
    {
        char buf[128];
        int type = 0;
        int n = SYSregGetValue(SI_WinPlacement::storeKey(), name, &type, buf,
                               sizeof buf);
        return n < 0 ? std::string("<none>") : std::string(buf);
    }
    static void store(const char *name, const char *text)
    {
        ASSERT_EQ(SYSregSetValue(SI_WinPlacement::storeKey(), name,
                                 SYS_REG_SZ, text, strlen(text)),
                  0);
    }
    static std::vector<float> rect(SI_WinPlacement &p, int mode, int inset,
                                   int toUnits = 0)
    {
        float r[4];
        p.computePlacement(&r[0], &r[1], &r[2], &r[3], toUnits, 1, mode,
                           inset);
        return {r[0], r[1], r[2], r[3]};
    }

    kvtest::ScratchDir config;
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
    std::string myOldConfig;
    bool myHadConfig = false;
};

} // namespace

TEST_F(SI_WinPlacementTest, DefaultsWithoutStoredSettings)
{
    SI_WinPlacement p;
    p.setCommandRunner(recordLine);
    EXPECT_EQ(p.load(), 0);
    const struct {
        const char *name;
        float want;
    } defaults[] = {
        {"wplacement.mode", 0},  {"wplacement.posx", 0},
        {"wplacement.posy", 0},  {"wplacement.sizex", 1024},
        {"wplacement.sizey", 768}, {"wplacement.enable", 1},
        {"wplacement.ontop", 0}, {"dual.left", 0},
        {"dual.right", 1},       {"dual.bottom", 0},
        {"dual.top", 1},         {"dual.stretchx", 1},
        {"dual.stretchy", 1},    {"dual.paspect", 1},
        {"dual.enable", 0},
    };
    for (const auto &d : defaults) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(p.value(d.name)->getFloat(), d.want);
    }
    EXPECT_EQ(p.wantsMaximized(), 1);
}

TEST_F(SI_WinPlacementTest, RectanglesByMode)
{
    SI_WinPlacement p;
    p.setCommandRunner(recordLine);
    p.setCommandLinePlacement(10, 20, 640, 480);
    struct Case {
        const char *name;
        int w, h, mode, inset, units;
        std::vector<float> want;
    };
    const Case cases[] = {
        {"right half, inset", 1280, 1024, SI_PLACE_RIGHT_HALF, 1, 0,
         {644, 22, 632, 1002}},
        {"left half, inset", 1600, 1200, SI_PLACE_LEFT_HALF, 1, 0,
         {4, 22, 792, 1178}},
        {"left half, no inset", 1600, 1200, SI_PLACE_LEFT_HALF, 0, 0,
         {0, 0, 800, 1200}},
        // Full screen keeps the title bar's 22 pixels, not the sides.
        {"automatic, inset", 1280, 1024, SI_PLACE_AUTOMATIC, 1, 0,
         {0, 22, 1280, 1002}},
        {"full screen", 1280, 1024, SI_PLACE_FULL_SCREEN, 0, 0,
         {0, 0, 1280, 1024}},
        // Custom has no frame: the inset changes nothing.
        {"custom, inset", 1280, 1024, SI_PLACE_CUSTOM, 1, 0,
         {10, 20, 640, 480}},
        // Whole pixels, then units: 1277 / 2 = 638.5 -> 638 / 10.
        {"right half in units", 1277, 1024, SI_PLACE_RIGHT_HALF, 1, 1,
         {64.2f, 2.2f, 63.0f, 100.2f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        manager->setOffscreenScreen(c.w, c.h);
        std::vector<float> r = rect(p, c.mode, c.inset, c.units);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(r[size_t(i)], c.want[size_t(i)]) << i;
    }
}

TEST_F(SI_WinPlacementTest, CommandLinePlacementIsNeitherReadNorWritten)
{
    store("wplacement.mode", "2");
    store("wplacement.posx", "300");
    store("wplacement.ontop", "1");
    SI_WinPlacement p;
    p.setCommandRunner(recordLine);
    p.setCommandLinePlacement(10, 20, 640, 480);
    EXPECT_EQ(p.wantsMaximized(), 0);
    EXPECT_EQ(p.value("wplacement.mode")->getInt(), SI_PLACE_CUSTOM);
    EXPECT_EQ(rect(p, -1, 0), (std::vector<float>{10, 20, 640, 480}));
    // The other settings still come from the store and go back to it.
    EXPECT_EQ(p.value("wplacement.ontop")->getInt(), 1);
    p.value("dual.left")->setValue(0.25f);
    ASSERT_EQ(p.save(), 0);
    EXPECT_EQ(stored("wplacement.mode"), "2");
    EXPECT_EQ(stored("wplacement.posx"), "300");
    EXPECT_EQ(stored("wplacement.sizex"), "<none>");
    EXPECT_EQ(stored("dual.left"), "0.25");
}

// Always on top asked for by start-up holds for the run: loading the
// settings again (every synth load places the window from them) keeps it
// on, and saving does not make it the stored choice of later runs.
TEST_F(SI_WinPlacementTest, AlwaysOnTopFromStartUpHoldsForTheRun)
{
    const struct {
        const char *storedOnTop;  // null: nothing stored
        const char *afterSave;
    } cases[] = {{nullptr, "<none>"}, {"0", "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.storedOnTop ? c.storedOnTop : "none");
        if (c.storedOnTop)
            store("wplacement.ontop", c.storedOnTop);
        SI_WinPlacement p;
        p.setCommandRunner(recordLine);
        p.load();
        EXPECT_EQ(p.value("wplacement.ontop")->getInt(), 0);
        p.setAlwaysOnTop(1);
        p.load();
        EXPECT_EQ(p.value("wplacement.ontop")->getInt(), 1);
        ASSERT_EQ(p.save(), 0);
        EXPECT_EQ(stored("wplacement.ontop"), c.afterSave);
    }
}

TEST_F(SI_WinPlacementTest, SettingsSurviveARestart)
{
    {
        SI_WinPlacement p;
        p.setCommandRunner(recordLine);
        p.value("wplacement.mode")->setValue(SI_PLACE_CUSTOM);
        p.value("wplacement.posx")->setValue(12.5f);
        p.value("wplacement.sizey")->setValue(600.0f);
        p.value("dual.stretchy")->setValue(-2.0f);
        p.value("dual.enable")->setValue(1);
        ASSERT_EQ(p.save(), 0);
    }
    // The settings sit in the program's machine key, beside its other
    // settings, as "%g" texts.
    char text[64] = "";
    EXPECT_GT(UTgetMachineRegistryString("Vostrelian", "kelvoplayer",
                                         "wplacement.posx", text,
                                         sizeof text, nullptr),
              0);
    EXPECT_STREQ(text, "12.5");
    SI_WinPlacement again;
    again.setCommandRunner(recordLine);
    EXPECT_EQ(again.load(), 1);
    EXPECT_EQ(again.value("wplacement.mode")->getInt(), SI_PLACE_CUSTOM);
    EXPECT_FLOAT_EQ(again.value("wplacement.posx")->getFloat(), 12.5f);
    EXPECT_FLOAT_EQ(again.value("wplacement.sizey")->getFloat(), 600.0f);
    EXPECT_FLOAT_EQ(again.value("dual.stretchy")->getFloat(), -2.0f);
    EXPECT_EQ(again.value("dual.enable")->getInt(), 1);
    EXPECT_EQ(again.wantsMaximized(), 0);
}

// A stored setting is read through the key store into a 32-byte buffer
// (31 characters, a longer text is cut there); a present value, an empty
// one too, gives the number its text starts with (0 when it starts with
// none; decimal only, so "inf", "nan" and "0x10" read as 0); a missing
// value gives the default. Two departures, because the store is outside
// data: a number that is not finite or larger than any screen (over 1e6,
// or outside int range for an int setting) gives the default rather than
// an overflow downstream.
TEST_F(SI_WinPlacementTest, StoredTextsReadAsTheirLeadingNumber)
{
    const std::string zeros30(30, '0');
    const struct {
        const char *name;
        std::string text;  // "<none>": the key holds only another value
        float want;
    } cases[] = {
        {"wplacement.sizex", "<none>", 1024},
        {"wplacement.sizex", "", 0},
        {"wplacement.sizex", "800", 800},
        {"wplacement.sizex", " 800 ", 800},
        {"wplacement.sizex", "12abc", 12},
        {"wplacement.sizex", "abc", 0},
        {"wplacement.sizex", "1.5e3", 1500},
        {"wplacement.sizex", "1e+06", 1e6f},
        {"wplacement.sizex", "0x10", 0},
        {"wplacement.sizex", "inf", 0},
        {"wplacement.sizex", "nan", 0},
        {"wplacement.sizex", "1e999", 1024},
        {"wplacement.sizex", "2e6", 1024},
        {"wplacement.posx", "-1e6", -1e6f},
        // 31 characters are read whole; with 33 the "1" is cut off.
        {"wplacement.sizex", zeros30 + "1", 1},
        {"wplacement.sizex", zeros30 + "001", 0},
        {"wplacement.mode", "3", 3},
        {"wplacement.mode", "3.5", 3},
        {"wplacement.mode", "-7", -7},
        {"wplacement.mode", "99999999999", 0},
        {"dual.paspect", "", 0},
        {"dual.stretchx", "-0.25", -0.25f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = '" + c.text + "'");
        SYSregDeleteKey(SI_WinPlacement::storeKey());
        store("dual.top", "0.5");
        if (c.text != "<none>")
            store(c.name, c.text.c_str());
        SI_WinPlacement p;
        p.setCommandRunner(recordLine);
        p.load();
        EXPECT_EQ(p.value(c.name)->getFloat(), c.want);
        EXPECT_EQ(p.value("dual.top")->getFloat(), 0.5f);
    }
    // A present mode, even one that reads as 0, counts as stored.
    SYSregDeleteKey(SI_WinPlacement::storeKey());
    store("wplacement.mode", "");
    SI_WinPlacement p;
    EXPECT_EQ(p.load(), 1);
}

// Saving writes each kept value through the key store as "%g" of its
// float, which loads back as the same number.
TEST_F(SI_WinPlacementTest, SavedAsShortestNumberTexts)
{
    const struct {
        const char *name;
        float v;
        const char *text;
    } cases[] = {
        {"wplacement.mode", 4, "4"},      {"wplacement.posx", 12.5f, "12.5"},
        {"wplacement.posy", 0.1f, "0.1"}, {"wplacement.sizex", 1e6f, "1e+06"},
        {"dual.stretchy", -0.25f, "-0.25"},
    };
    SI_WinPlacement p;
    p.setCommandRunner(recordLine);
    for (const auto &c : cases)
        p.value(c.name)->setValue(c.v);
    ASSERT_EQ(p.save(), 0);
    SI_WinPlacement again;
    again.setCommandRunner(recordLine);
    again.load();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        char text[64] = "";
        EXPECT_GT(UTgetMachineRegistryString("Vostrelian", "kelvoplayer",
                                             c.name, text, sizeof text,
                                             nullptr),
                  0);
        EXPECT_STREQ(text, c.text);
        EXPECT_FLOAT_EQ(again.value(c.name)->getFloat(), c.v);
    }
}

// A custom rectangle from the store always gives a window on the screen
// (1280 x 1024 here): a size under a pixel takes the default size, and the
// rectangle is moved and shrunk into the screen. The rectangle the mode
// table gives would otherwise leave the main window off the screen or
// without area, out of the user's reach.
TEST_F(SI_WinPlacementTest, StoredCustomRectangleStaysOnScreen)
{
    const struct {
        const char *posx, *posy, *sizex, *sizey;
        std::vector<float> want;
    } cases[] = {
        {"10", "20", "640", "480", {10, 20, 640, 480}},
        {"-5000", "-10", "640", "480", {0, 0, 640, 480}},
        {"1000000", "1000000", "640", "480", {640, 544, 640, 480}},
        {"10", "20", "abc", "", {10, 20, 1024, 768}},
        {"10", "20", "5000", "-3", {0, 20, 1280, 768}},
        {"nan", "1e999", "1e999", "-1e999", {0, 0, 1024, 768}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.posx) + " " + c.posy + " " + c.sizex +
                     " " + c.sizey);
        SYSregDeleteKey(SI_WinPlacement::storeKey());
        store("wplacement.mode", "4");
        store("wplacement.posx", c.posx);
        store("wplacement.posy", c.posy);
        store("wplacement.sizex", c.sizex);
        store("wplacement.sizey", c.sizey);
        SI_WinPlacement p;
        p.setCommandRunner(recordLine);
        EXPECT_EQ(p.wantsMaximized(), 0);
        EXPECT_EQ(rect(p, -1, 1), c.want);
    }
}

TEST_F(SI_WinPlacementTest, SecondaryDisplayAndPicture)
{
    SI_WinPlacement p;
    p.setCommandRunner(recordLine);
    p.value("dual.left")->setValue(0.8f);
    p.value("dual.right")->setValue(0.2f);
    p.value("dual.bottom")->setValue(0.1f);
    p.value("dual.top")->setValue(0.6f);
    p.value("dual.stretchx")->setValue(1.5f);
    ASSERT_EQ(p.save(), 0);
    struct Case {
        const char *name;
        std::vector<std::vector<int>> monitors; // left, right, top, bottom
        std::vector<float> display;
    };
    const Case cases[] = {
        {"second of two", {{0, 1280, 0, 1024}, {1280, 2280, 0, 800}},
         {1280, 0, 1000, 800}},
        {"second of three", {{0, 10, 0, 10}, {50, 1050, 5, 505}, {0, 1, 0, 1}},
         {50, 5, 1000, 500}},
        // One monitor, or none known: the right half of the screen. With
        // no monitor known there is no second one to read ("not exactly
        // one" taken literally would read a monitor that does not exist).
        {"one monitor", {{0, 1280, 0, 1024}}, {640, 0, 640, 1024}},
        {"no monitor", {}, {640, 0, 640, 1024}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        REgetMonitors()->clear();
        for (const auto &m : c.monitors)
            REgetMonitors()->add(m[0], m[1], m[2], m[3], 1);
        float d[4], pic[4], sx, sy;
        int aspect = -1;
        EXPECT_EQ(p.getSecondaryRect(&d[0], &d[1], &d[2], &d[3], &pic[0],
                                     &pic[1], &pic[2], &pic[3], &sx, &sy,
                                     &aspect, 0),
                  0);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(d[i], c.display[size_t(i)]) << i;
        // Reversed left and right mirror the picture.
        EXPECT_FLOAT_EQ(pic[0], 0.2f * d[2] + d[0]);
        EXPECT_FLOAT_EQ(pic[2], 0.6f * d[2]);
        EXPECT_FLOAT_EQ(pic[1], 0.1f * d[3] + d[1]);
        EXPECT_FLOAT_EQ(pic[3], 0.5f * d[3]);
        EXPECT_FLOAT_EQ(sx, -1.5f);
        EXPECT_FLOAT_EQ(sy, 1.0f);
        EXPECT_EQ(aspect, 1);
    }
    REgetMonitors()->clear();
    REgetMonitors()->add(0, 1000, 0, 1000, 1);
    REgetMonitors()->add(1000, 2000, 0, 1000, 2);
    float d[4], pic[4], sx, sy;
    int aspect;
    p.getSecondaryRect(&d[0], &d[1], &d[2], &d[3], &pic[0], &pic[1], &pic[2],
                       &pic[3], &sx, &sy, &aspect, 0);
    EXPECT_FLOAT_EQ(pic[0], 200 + d[0]);
    EXPECT_FLOAT_EQ(pic[2], 600);
    // Fractions past the display's edges place the picture past them.
    p.value("dual.left")->setValue(-0.5f);
    p.value("dual.right")->setValue(1.5f);
    p.getSecondaryRect(&d[0], &d[1], &d[2], &d[3], &pic[0], &pic[1], &pic[2],
                       &pic[3], &sx, &sy, &aspect, 0);
    EXPECT_FLOAT_EQ(pic[0], d[0] - 500);
    EXPECT_FLOAT_EQ(pic[2], 2000);
    EXPECT_FLOAT_EQ(sx, 1.5f);
}

// A failed write shows the key store's own message; a save that fails for
// every value shows it once, and so does a row of failing saves (each
// click of the dialog saves), until a save works again.
TEST_F(SI_WinPlacementTest, FailedWritesAreReportedOnce)
{
    // The store's base is a plain file: nothing can be written under it.
    const std::string blocker = config.file("blocker");
    ASSERT_TRUE(kvtest::writeFile(blocker, "x"));
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    SI_WinPlacement p;
    p.setCommandRunner(recordLine);
    p.init(manager.get(), 0, nullptr);
    kvtest::MessageLog log;
    const std::vector<std::string> &shown = log.texts;
    EXPECT_EQ(p.save(), -1);
    EXPECT_EQ(p.save(), -1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Unable to Open Generic Key "
                             "(SOFTWARE\\Vostrelian\\kelvoplayer) (",
                             0),
              0u)
        << shown[0];
    // Once saving works again, the next failure is told again.
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    EXPECT_EQ(p.save(), 0);
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    EXPECT_EQ(p.save(), -1);
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(SI_WinPlacementTest, ViewerChoicesRunQuotedCommands)
{
    OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
    auto *net = dynamic_cast<OP_Network *>(ch->createNode("ch", "panel"));
    ASSERT_NE(net, nullptr);
    ASSERT_NE(net->createNode("viewer", "v1"), nullptr);
    ASSERT_NE(net->createNode("viewer", "v2"), nullptr);

    SI_WinPlacement p;

    p.setCommandRunner(recordLine);
    p.init(manager.get(), 0, nullptr);
    UI_Value *menu = p.value("wplacement.viewermenu");
    menu->setValue(1);
    menu->changed(nullptr);
    queue->processEvents(0);
    EXPECT_STREQ(p.value("wplacement.viewername")->getString(), "/ch/panel/v2");
    ASSERT_EQ(theLines.size(), 1u);
    // The path goes into the line single-quoted, not bare: a node path
    // from a project may hold blanks, ";" or "$", and bare it would split
    // into several words or run a second command.
    EXPECT_EQ(theLines[0], "enableviewer -on '/ch/panel/v2'");
    EXPECT_EQ(stored("wplacement.enable"), "1");

    // A path with blanks, "$", ";" and a quote stays one literal word.
    const char *odd = "/ch/a b;$HOME`x`'q";
    std::string word;
    SIquoteCommandWord(odd, word);
    std::vector<std::string> words;
    bool tooLong = false;
    CMDexpandWords(("dualmonitor -on " + word).c_str(), words, 16, nullptr,
                   nullptr, &tooLong);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[2], odd);

    // The secondary display's settings: saved and applied on a typed
    // change while it is on; a drag (data 2) does neither.
    theLines.clear();
    p.value("dual.enable")->setValue(1);
    p.value("dual.enable")->changed(nullptr);
    queue->processEvents(0);
    ASSERT_EQ(theLines.size(), 2u);
    EXPECT_EQ(theLines[0], "dualmonitor -on ");
    theLines.clear();
    p.value("dual.top")->setValue(0.5f);
    p.value("dual.top")->changed(nullptr, 2);
    queue->processEvents(0);
    EXPECT_TRUE(theLines.empty());
    EXPECT_EQ(stored("dual.top"), "1");
    p.value("dual.top")->changed(nullptr, 1);
    queue->processEvents(0);
    EXPECT_EQ(stored("dual.top"), "0.5");
    EXPECT_EQ(theLines.size(), 2u);
}

// The stored viewer settings reach the panels with the first placement
// computed once the main window exists, and only then: a placed window of
// the dialog's alone does not count.
TEST_F(SI_WinPlacementTest, ViewerSettingsApplyOnceTheMainWindowExists)
{
    kvtest::XvfbServer x(640, 480);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    store("wplacement.enable", "0");
    SI_WinPlacement &p = SI_WinPlacement::getInstance();
    UI_Feel placed(nullptr, 10, 10);
    p.setWindow(&placed);
    rect(p, -1, 1);
    EXPECT_TRUE(theLines.empty());
    EXPECT_EQ(stored("wplacement.mode"), "<none>");

    RE_OGLRender render(nullptr);
    render.makeAppRender();
    RE_WindowInfo info;
    RE_Window main(render.getServer(), info);
    main.setGeometry(0, 0, 50, 50);
    ASSERT_NE(main.open(), 0u);
    ASSERT_NE(REgetMainWindowHandle(), 0u);
    rect(p, -1, 1);
    EXPECT_EQ(theLines, std::vector<std::string>{"enableviewer -off "});
    // Saved on the way.
    EXPECT_EQ(stored("wplacement.mode"), "0");
    rect(p, -1, 1);
    EXPECT_EQ(theLines.size(), 1u);
    p.setWindow(nullptr);
    main.close();
}

// The screen flag picks the whole screen; without it the rectangle comes
// from the display size the renderer recorded when it opened (here a work
// area of 800 x 600 given through the override, on a 640 x 480 screen).
TEST_F(SI_WinPlacementTest, ScreenFlagPicksScreenOrRecordedDisplaySize)
{
    kvtest::XvfbServer x(640, 480);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    UTsetEnv("RE_OVERRIDE_XRES", "800");
    UTsetEnv("RE_OVERRIDE_YRES", "600");
    RE_OGLRender render(nullptr);
    UTunsetEnv("RE_OVERRIDE_XRES");
    UTunsetEnv("RE_OVERRIDE_YRES");
    ASSERT_EQ(render.getWorkWidth(), 800);
    ASSERT_EQ(render.getScreenWidth(), 640);
    UI_Object::setGlobals(manager.get(), queue.get(), &render);
    SI_WinPlacement &p = SI_WinPlacement::getInstance();
    struct Case {
        const char *name;
        int useScreen;
        std::vector<float> want;
    };
    // Right half with the frame inset: x = W / 2 + 4, y = 22,
    // width = W / 2 - 8, height = H - 22.
    const Case cases[] = {
        {"screen", 1, {324, 22, 312, 458}},
        {"recorded display size", 0, {404, 22, 392, 578}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float r[4];
        p.computePlacement(&r[0], &r[1], &r[2], &r[3], 0, c.useScreen,
                           SI_PLACE_RIGHT_HALF, 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(r[i], c.want[size_t(i)]) << i;
    }
    UI_Object::setGlobals(manager.get(), queue.get(), nullptr);
}

// The dialog: opening it without a stored mode reads the window settings
// (no placed window: 0, 0, 1024 by 768); Cancel closes it without saving,
// but what the handlers saved stays saved; Apply saves and closes.
TEST_F(SI_WinPlacementTest, DialogOpenCancelAndApply)
{
    SI_WinPlacement p;
    p.setCommandRunner(recordLine);
    p.init(manager.get(), 0, nullptr);
    p.value("wplacement.posx")->setValue(50.0f);
    p.value("wplacement.sizey")->setValue(100.0f);
    p.open(1, nullptr);
    queue->processEvents(0);
    EXPECT_EQ(p.value("wplacement.open")->getInt(), 1);
    EXPECT_EQ(p.value("wplacement.posx")->getFloat(), 0.0f);
    EXPECT_EQ(p.value("wplacement.sizex")->getFloat(), 1024.0f);
    EXPECT_EQ(p.value("wplacement.sizey")->getFloat(), 768.0f);

    // The Enable toggle's handler saves every setting (the mode set before
    // it too); the mode changed after it is not saved by Cancel.
    p.value("wplacement.mode")->setValue(SI_PLACE_LEFT_HALF);
    p.value("wplacement.enable")->setValue(0);
    p.value("wplacement.enable")->changed(nullptr);
    queue->processEvents(0);
    EXPECT_EQ(stored("wplacement.enable"), "0");
    p.value("wplacement.mode")->setValue(SI_PLACE_RIGHT_HALF);
    // A button of the dialog: the program's global value of that name.
    auto press = [&](const char *name) {
        UI_Value *button = manager->findValue(name, 0);
        ASSERT_NE(button, nullptr);
        button->changed(nullptr);
        queue->processEvents(0);
        EXPECT_EQ(p.value("wplacement.open")->getInt(), 0);
    };
    press("wplacement.cancel");
    EXPECT_EQ(stored("wplacement.enable"), "0");
    EXPECT_EQ(stored("wplacement.mode"), "2");

    p.open(1, nullptr);
    queue->processEvents(0);
    // A stored mode: the window settings are not read again.
    EXPECT_EQ(p.value("wplacement.mode")->getInt(), SI_PLACE_LEFT_HALF);
    p.value("wplacement.mode")->setValue(SI_PLACE_CUSTOM);
    p.value("wplacement.posx")->setValue(33.0f);
    press("wplacement.apply");
    EXPECT_EQ(stored("wplacement.mode"), "4");
    EXPECT_EQ(stored("wplacement.posx"), "33");
}

// Inside a browser plug-in every mode is Full Screen without the frame.
TEST_F(SI_WinPlacementTest, EmbeddedPlacementIsFullScreenWithoutFrame)
{
    SI_WinPlacement p;
    p.setCommandRunner(recordLine);
    uint32_t block[16] = {0x1234};
    REsetPluginBlock(block);
    for (int mode : {SI_PLACE_AUTOMATIC, SI_PLACE_LEFT_HALF, SI_PLACE_RIGHT_HALF,
                     SI_PLACE_CUSTOM}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(rect(p, mode, 1), (std::vector<float>{0, 0, 1280, 1024}));
    }
    REsetPluginBlock(nullptr);
    EXPECT_EQ(rect(p, SI_PLACE_AUTOMATIC, 1), (std::vector<float>{0, 22, 1280, 1002}));
}

// Reading the current window settings takes the placed window's pixel
// rectangle. The window's own y counts up from the bottom of the screen
// while the stored position (as -winplace and the Custom mode give it, and
// as the player places the main window from it) counts down from the top,
// so posy is the screen height less the window's top edge: read as it
// stands, Custom would put the window back mirrored about the screen's
// middle. Under a command-line placement nothing is read.
TEST_F(SI_WinPlacementTest, ReadingTheWindowSettingsTakesThePlacedWindow)
{
    struct Case {
        const char *what;
        int commandLine;
        std::vector<float> want; // posx, posy, sizex, sizey
    };
    // The window: x 100, y 200 (from the bottom), 640 x 480 pixels on the
    // 1280 x 1024 screen; its top edge is 1024 - (200 + 480) = 344 down.
    const Case cases[] = {
        {"placed window", 0, {100, 344, 640, 480}},
        {"command-line placement", 1, {10, 20, 30, 40}},
    };
    const char *names[4] = {"wplacement.posx", "wplacement.posy", "wplacement.sizex",
                            "wplacement.sizey"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SI_WinPlacement p;
        p.setCommandRunner(recordLine);
        if (c.commandLine)
            p.setCommandLinePlacement(10, 20, 30, 40);
        UI_Feel window;
        window.setPixelRect(100, 200, 640, 480);
        p.setWindow(&window);
        EXPECT_EQ(p.getWindow(), &window);
        p.value("wplacement.init")->changed(nullptr);
        queue->processEvents(0);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(p.value(names[i])->getFloat(), c.want[size_t(i)]) << names[i];
        // Once saved (as Apply does; a placement loads the store first),
        // Custom gives the rectangle back as read, top-down.
        EXPECT_EQ(p.save(), 0);
        EXPECT_EQ(rect(p, SI_PLACE_CUSTOM, 0), c.want);
        p.setWindow(nullptr);
    }
}
