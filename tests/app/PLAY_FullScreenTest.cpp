// Full-screen mode: the choice of display mode from the listed modes and
// the stored one (never index -1, even with no mode within 800 x 600), the
// capped mode, and, on a private X server with RandR, Esc entering and
// leaving, loading a synth and quitting leaving first, the desktop mode
// that xrandr reported coming back, the stored mode in the key store, and
// the panel's view drawing its objects again once the window is back.
#include "app/PLAY_FullScreen.h"

#include "app/PLAY_ControlPanel.h"

#include "render/RE_Window.h"
#include "tests/app/PLAY_PlayerFixture.h"
#include "tests/support/KvXWindow.h"
#include "ui/NT_Window.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Window.h"
#include "util/UT_ShellIntegration.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <regex>
#include <thread>
#include <string>
#include <vector>

namespace {

typedef std::vector<PLAY_DisplayMode> Modes;

const Modes theUsual = {{640, 480, 16}, {640, 480, 32}, {800, 600, 16},
                        {800, 600, 32}, {1024, 768, 32}};

} // namespace

TEST(PLAY_FullScreenChoiceTest, StoredModesPickTheLastFitWithinTheCap)
{
    const struct {
        const char *name;
        Modes modes;
        const char *stored;
        int index, def;
    } cases[] = {
        {"nothing stored", theUsual, nullptr, 3, 3},
        {"stored larger than the cap", theUsual, "1024 768 32", 3, 3},
        {"stored small, shallow", theUsual, "640 480 16", 0, 3},
        {"stored small, deep", theUsual, "640 480 32", 1, 3},
        {"stored too small for any", theUsual, "320 200 8", 3, 3},
        {"two numbers only", theUsual, "640 480", 3, 3},
        {"not numbers", theUsual, "wide", 3, 3},
        {"nothing within the cap", {{1280, 1024, 32}, {1024, 768, 32}},
         nullptr, 1, -1},
        {"deep modes only", {{640, 480, 24}, {1280, 720, 24}}, nullptr, 0, 0},
        {"no modes", {}, nullptr, -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int def = -2;
        EXPECT_EQ(PLAYchooseFullScreenMode(c.modes, c.stored, &def), c.index);
        EXPECT_EQ(def, c.def);
    }
}

TEST(PLAY_FullScreenChoiceTest, ModesBeyondTheCapBecome800x600)
{
    EXPECT_EQ(PLAYcappedMode(theUsual, 4), (PLAY_DisplayMode{800, 600, 32}));
    EXPECT_EQ(PLAYcappedMode(theUsual, 0), (PLAY_DisplayMode{640, 480, 16}));
    // With nothing within the cap the listed mode itself is used: 800 x 600
    // is then no mode the display offers, so switching to it could only
    // fail and leave the desktop as it was.
    const Modes large = {{1024, 768, 32}, {1280, 1024, 32}};
    EXPECT_EQ(PLAYcappedMode(large, 0), (PLAY_DisplayMode{1024, 768, 32}));
    EXPECT_EQ(PLAYcappedMode(large, -1), PLAY_DisplayMode());
    EXPECT_EQ(PLAYmodeText(PLAY_DisplayMode{800, 600, 32}), "800 600 32");
}

// The menu lets the user pick only the modes within 800 x 600, also on a
// display that lists none that small (a screen that cannot switch).
TEST(PLAY_FullScreenChoiceTest, TheMenuOffersOnlyModesWithinTheCap)
{
    const Modes large = {{1280, 1024, 24}};
    const Modes mixed = {{640, 480, 32}, {1280, 1024, 24}};
    const struct {
        const char *name;
        const Modes &modes;
        std::vector<int> selectable;
    } cases[] = {
        {"the usual list", theUsual, {1, 1, 1, 1, 0}},
        {"one large mode", large, {0}},
        {"small and large", mixed, {1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> got;
        for (const PLAY_DisplayMode &m : c.modes)
            got.push_back(PLAYmodeSelectable(m));
        EXPECT_EQ(got, c.selectable);
    }
}

class PLAY_FullScreenTest : public kvtest::PlayerFixture
{
protected:
    void SetUp() override
    {
        kvtest::PlayerFixture::SetUp();
        if (!IsSkipped())
            setTestEnv("XDG_CONFIG_HOME", work.file("config"));
    }
    // The current mode as xrandr reports it ("1280 x 720").
    std::string currentMode()
    {
        std::string out;
        if (kvtest::runCommand("xrandr --query 2>&1", &out) != 0)
            return "xrandr failed: " + out;
        std::smatch m;
        if (std::regex_search(out, m, std::regex("current (\\d+ x \\d+)")))
            return m[1];
        return "no current mode: " + out;
    }
    std::string stored()
    {
        char buf[32] = "";
        UTgetMachineRegistryString(PLAY_REGISTRY_COMPANY,
                                   PLAY_REGISTRY_PRODUCT,
                                   PLAY_FULLSCREEN_VALUE, buf, sizeof(buf),
                                   nullptr);
        return buf;
    }
    // Esc, then the events until the window has opened or closed as the
    // new state asks (the window system answers on its own thread).
    void esc()
    {
        player->keyCommand(27, 0);
        pump(2);
        settle();
    }
    void settle()
    {
        UI_Value *open = player->getValueSymbol("play1Open", 0);
        const int want = player->fullScreenValue().getInt() &&
                                 player->getFullScreenPanel()
                             ? 0
                             : 1;
        for (int i = 0; i < 200 && open && open->getInt() != want; i++) {
            pump(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pump(2);
    }
    int windowOpen()
    {
        UI_Value *open = player->getValueSymbol("play1Open", 0);
        return open ? open->getInt() : -1;
    }
    int quitting() { return queue->getTimeoutState() == UI_TIMEOUT_SHUT_DOWN; }
    // Starts the player on a synth with a full-screen panel and presses
    // Esc; answers the desktop mode from before (empty without xrandr).
    std::string startWithPanelAndEsc()
    {
        const std::string desktop =
            kvtest::haveProgram("xrandr") ? currentMode() : std::string();
        const std::string synth = work.file("fs.kvs");
        kvtest::writePlayerSynth(synth, {{"fspanel", "/ch/panel/root\n"}});
        start({"kelvoplayer", synth});
        esc();
        return desktop;
    }

};

TEST_F(PLAY_FullScreenTest, EscEntersAndLeavesAndTheDesktopModeComesBack)
{
    if (!kvtest::haveProgram("xrandr"))
        GTEST_SKIP() << "xrandr is not installed";
    // A mode stored before is read; one the display lacks picks by fit.
    UTsetMachineRegistryString(PLAY_REGISTRY_COMPANY, PLAY_REGISTRY_PRODUCT,
                               PLAY_FULLSCREEN_VALUE, "1024 768 32");
    const std::string desktop = currentMode();
    ASSERT_EQ(desktop.find_first_not_of("0123456789 x"), std::string::npos)
        << desktop;
    const std::string synth = work.file("fs.kvs");
    kvtest::writePlayerSynth(synth, {{"fspanel", "/ch/panel/root\n"}});
    start({"kelvoplayer", synth});

    // The menu lists the server's modes; the choice is a real index, and
    // the mode it stands for is stored.
    const Modes &modes = PLAYgetDisplayModes();
    ASSERT_FALSE(modes.empty());
    auto *menu = dynamic_cast<UI_Feel *>(player->getObjectSymbol("PLAY.fullresmenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getChildCount(), int(modes.size()));
    const int index = player->fullScreenResValue().getInt();
    ASSERT_GE(index, 0);
    ASSERT_LT(index, int(modes.size()));
    EXPECT_EQ(stored(), PLAYmodeText(PLAYcappedMode(modes, index)));
    for (const std::string &line : APcheckHooks().inert())
        for (const char *hook : {"(setFullScreen)", "(buildResolutionMenu)"})
            EXPECT_EQ(line.find(hook), std::string::npos) << line;

    ASSERT_EQ(windowOpen(), 1);
    esc();
    EXPECT_EQ(player->fullScreenValue().getInt(), 1);
    EXPECT_EQ(windowOpen(), 0);
    ASSERT_NE(player->getFullScreenPanel(), nullptr);
    UI_Feel *gadget = player->getFullScreenPanel()->getGadget();
    ASSERT_NE(gadget, nullptr);
    EXPECT_EQ(gadget->getKeyValue(), player->getValueSymbol("myKeyboardValue", 0));
    // The panel's own window covers the screen.
    auto *panelWindow = dynamic_cast<UI_Window *>(gadget);
    ASSERT_NE(panelWindow, nullptr);
    EXPECT_EQ(panelWindow->isOpen(), 1);
    if (kvtest::haveProgram("xwininfo")) {
        // Mapped on the screen, over the whole of it.
        std::string out;
        kvtest::runCommand("xwininfo -name root 2>&1", &out);
        EXPECT_NE(out.find("IsViewable"), std::string::npos) << out;
        EXPECT_NE(out.find("Width: " + desktop.substr(0, desktop.find(' '))),
                  std::string::npos)
            << out;
    }
    esc();
    EXPECT_EQ(player->fullScreenValue().getInt(), 0);
    EXPECT_EQ(windowOpen(), 1);
    EXPECT_EQ(currentMode(), desktop);

    // Loading a synth leaves full screen first; so does quitting.
    esc();
    ASSERT_EQ(player->fullScreenValue().getInt(), 1);
    load(synth);
    settle();
    EXPECT_EQ(player->fullScreenValue().getInt(), 0);
    EXPECT_EQ(windowOpen(), 1);
    EXPECT_FALSE(quitting());
    esc();
    ASSERT_EQ(player->fullScreenValue().getInt(), 1);
    player->quit();
    EXPECT_EQ(player->fullScreenValue().getInt(), 0);
    EXPECT_EQ(currentMode(), desktop);

    // Choosing another entry stores its mode.
    player->fullScreenResValue().setValue(0);
    player->fullScreenResValue().changed(nullptr);
    pump(1);
    EXPECT_EQ(stored(), PLAYmodeText(PLAYcappedMode(modes, 0)));
}

namespace {

// The real full-screen panel, telling which node it was last given.
class NodeTellingPanel : public PLAY_PanelHost
{
public:
    NodeTellingPanel(std::unique_ptr<PLAY_PanelHost> real,
                     std::shared_ptr<OP_Node *> shown)
        : myReal(std::move(real)), myShown(shown)
    {
    }
    UI_Feel *getGadget() override { return myReal->getGadget(); }
    void setPanelOp(OP_Node *node) override
    {
        *myShown = node;
        myReal->setPanelOp(node);
    }
    void closeAll() override { myReal->closeAll(); }

private:
    std::unique_ptr<PLAY_PanelHost> myReal;
    // Shared: the panel outlives the test's body.
    std::shared_ptr<OP_Node *> myShown;
};

} // namespace

// Loading leaves full screen before the synth loads: by the time the new
// project is in, the full-screen panel no longer shows the old project's
// node and the desktop mode is back, not only once the events of the
// leave are delivered.
TEST_F(PLAY_FullScreenTest, LoadingLeavesFullScreenBeforeTheSynthLoads)
{
    const std::string desktop =
        kvtest::haveProgram("xrandr") ? currentMode() : std::string();
    auto shown = std::make_shared<OP_Node *>(nullptr);
    PLAYsetPanelHostFactory([shown](int kind) -> std::unique_ptr<PLAY_PanelHost> {
        if (kind != 4)
            return PLAYmakeControlPanel(kind);
        return std::make_unique<NodeTellingPanel>(PLAYmakeControlPanel(kind), shown);
    });
    const std::string synth = work.file("fs.kvs");
    kvtest::writePlayerSynth(synth, {{"fspanel", "/ch/panel/root\n"}});
    start({"kelvoplayer", synth});
    esc();
    ASSERT_EQ(player->fullScreenValue().getInt(), 1);
    ASSERT_NE(*shown, nullptr);
    // A server with one mode cannot switch: then only the panel tells.
    const bool switched = !desktop.empty() && currentMode() != desktop;

    // The panel application hears of the load once the project is in.
    std::string modeAtLoad;
    OP_Node *shownAtLoad = *shown;
    auto &later = PLAYgetLaterParts();
    auto told = later.synthLoaded;
    later.synthLoaded = [&] {
        if (switched)
            modeAtLoad = currentMode();
        shownAtLoad = *shown;
        if (told)
            told();
    };
    load(synth);
    later.synthLoaded = told;
    EXPECT_EQ(shownAtLoad, nullptr);
    if (switched) {
        EXPECT_EQ(modeAtLoad, desktop);
    }
    settle();
    EXPECT_EQ(player->fullScreenValue().getInt(), 0);
    EXPECT_EQ(windowOpen(), 1);
}

namespace {

// The real full-screen panel, telling whether the player's window was
// still open (and not asked to close) when the panel was given its node.
class OrderTellingPanel : public PLAY_PanelHost
{
public:
    OrderTellingPanel(std::unique_ptr<PLAY_PanelHost> real,
                      std::shared_ptr<std::vector<int>> seen)
        : myReal(std::move(real)), mySeen(seen)
    {
    }
    UI_Feel *getGadget() override { return myReal->getGadget(); }
    void setPanelOp(OP_Node *node) override
    {
        if (node) {
            UI_Window *w = PLAY_Application::getPlayer()
                               ? PLAY_Application::getPlayer()->getWindow()
                               : nullptr;
            // Closing a window is a queued request: it counts once asked.
            UI_Queue *q = UI_Object::getQueue();
            mySeen->push_back(!w ? -1
                                 : w->isOpen() && !(q && q->hasEvent(UI_CLOSE, w)));
        }
        myReal->setPanelOp(node);
    }
    void closeAll() override { myReal->closeAll(); }

private:
    std::unique_ptr<PLAY_PanelHost> myReal;
    std::shared_ptr<std::vector<int>> mySeen;
};

} // namespace

// Entering full screen closes the player's window first, then the panel is
// given its node and shows over the screen, its own window mapped.
TEST_F(PLAY_FullScreenTest, ThePlayerWindowGoesBeforeThePanelOpens)
{
    auto seen = std::make_shared<std::vector<int>>();
    PLAYsetPanelHostFactory([seen](int kind) -> std::unique_ptr<PLAY_PanelHost> {
        if (kind != 4)
            return PLAYmakeControlPanel(kind);
        return std::make_unique<OrderTellingPanel>(PLAYmakeControlPanel(kind), seen);
    });
    const std::string synth = work.file("fs.kvs");
    kvtest::writePlayerSynth(synth, {{"fspanel", "/ch/panel/root\n"}});
    start({"kelvoplayer", synth});
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        esc();
        ASSERT_EQ(player->fullScreenValue().getInt(), 1);
        EXPECT_EQ(*seen, std::vector<int>(size_t(pass + 1), 0));
        EXPECT_EQ(windowOpen(), 0);
        auto *w = dynamic_cast<NT_Window *>(player->getFullScreenPanel()->getGadget());
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->getRenderWindow(), nullptr);
        if (kvtest::haveProgram("xwininfo")) {
            std::string out;
            kvtest::runCommand("xwininfo -id " +
                                   std::to_string(w->getRenderWindow()->getDC()) + " 2>&1",
                               &out);
            EXPECT_NE(out.find("IsViewable"), std::string::npos) << out;
        }
        esc();
        EXPECT_EQ(windowOpen(), 1);
    }
}

namespace {

// The real full-screen panel, pressing Esc again (a held key repeating)
// while it is first given its node, and telling how deep in switches of
// the screen each change of its node came.
class RepeatingEscPanel : public PLAY_PanelHost
{
public:
    RepeatingEscPanel(std::unique_ptr<PLAY_PanelHost> real,
                      std::shared_ptr<std::vector<int>> depths)
        : myReal(std::move(real)), myDepths(depths)
    {
    }
    UI_Feel *getGadget() override { return myReal->getGadget(); }
    void setPanelOp(OP_Node *node) override
    {
        myDepths->push_back(theDepth);
        ++theDepth;
        myReal->setPanelOp(node);
        --theDepth;
        if (node && !myPressed) {
            myPressed = true;
            PLAY_Application::getPlayer()->keyCommand(27, 0);
        }
    }
    void closeAll() override { myReal->closeAll(); }
    // Set while a switch of the screen runs (the player's handler of its
    // full-screen value); the panel's calls made then record it.
    static int theDepth;

private:
    std::unique_ptr<PLAY_PanelHost> myReal;
    std::shared_ptr<std::vector<int>> myDepths;
    bool myPressed = false;
};

int RepeatingEscPanel::theDepth = 0;

} // namespace

// Esc held down repeats while the screen switches: the repeat's change is
// taken once the switch has ended, not in the middle of it (where each
// further repeat would start a switch inside the one before, deeper with
// every key). The second Esc leaves full screen again: the player's window
// comes back and the panel's window is gone.
TEST_F(PLAY_FullScreenTest, EscRepeatedDuringTheSwitchWaitsForIt)
{
    auto depths = std::make_shared<std::vector<int>>();
    PLAYsetPanelHostFactory([depths](int kind) -> std::unique_ptr<PLAY_PanelHost> {
        if (kind != 4)
            return PLAYmakeControlPanel(kind);
        return std::make_unique<RepeatingEscPanel>(PLAYmakeControlPanel(kind), depths);
    });
    const std::string synth = work.file("fs.kvs");
    kvtest::writePlayerSynth(synth, {{"fspanel", "/ch/panel/root\n"}});
    start({"kelvoplayer", synth});
    // The factory's panel sees the switches through the player's handler.
    auto &later = PLAYgetLaterParts();
    auto real = later.setFullScreen;
    later.setFullScreen = [real](int on) {
        RepeatingEscPanel::theDepth += 10;
        real(on);
        RepeatingEscPanel::theDepth -= 10;
    };
    esc();
    settle();
    later.setFullScreen = real;
    EXPECT_EQ(player->fullScreenValue().getInt(), 0);
    EXPECT_EQ(windowOpen(), 1);
    // Entering gives the node once; leaving takes it away: each in a
    // switch of its own, none inside another.
    ASSERT_FALSE(depths->empty());
    for (int d : *depths)
        EXPECT_EQ(d, 10) << ::testing::PrintToString(*depths);
    if (PLAY_PanelHost *panel = player->getFullScreenPanel()) {
        if (auto *w = dynamic_cast<NT_Window *>(panel->getGadget())) {
            EXPECT_EQ(w->getRenderWindow(), nullptr);
        }
    }
}

// A full-screen panel that cannot be made leaves the player's window and
// the desktop as they were, not an empty screen.
TEST_F(PLAY_FullScreenTest, APanelThatCannotBeMadeGivesTheWindowBack)
{
    PLAYsetPanelHostFactory([](int kind) -> std::unique_ptr<PLAY_PanelHost> {
        return kind == 4 ? nullptr : PLAYmakeControlPanel(kind);
    });
    const std::string desktop = startWithPanelAndEsc();
    EXPECT_EQ(player->getFullScreenPanel(), nullptr);
    EXPECT_EQ(windowOpen(), 1);
    if (!desktop.empty()) {
        EXPECT_EQ(currentMode(), desktop);
    }
    EXPECT_FALSE(quitting());
}

// Leaving full screen needs no panel node: one removed while the screen is
// taken (a command of the synth, a panel that deletes itself) must not
// leave the display switched and the player's window closed. Entering
// without a node does nothing; leaving always gives the desktop back.
TEST_F(PLAY_FullScreenTest, LeavingWorksAfterThePanelNodeIsGone)
{
    const std::string desktop = startWithPanelAndEsc();
    ASSERT_EQ(player->fullScreenValue().getInt(), 1);
    ASSERT_EQ(windowOpen(), 0);
    player->runCommand("oprm /ch/panel");
    pump(2);
    esc();
    EXPECT_EQ(player->fullScreenValue().getInt(), 0);
    EXPECT_EQ(windowOpen(), 1);
    if (!desktop.empty()) {
        EXPECT_EQ(currentMode(), desktop);
    }
    EXPECT_FALSE(quitting());
}

TEST_F(PLAY_FullScreenTest, WithoutAFullScreenPanelNothingChangesOnScreen)
{
    start({"kelvoplayer"});
    esc();
    EXPECT_EQ(player->fullScreenValue().getInt(), 1);
    EXPECT_EQ(windowOpen(), 1);
    EXPECT_EQ(player->getFullScreenPanel(), nullptr);
    esc();
    EXPECT_EQ(player->fullScreenValue().getInt(), 0);
}

// A synth whose full-screen panel names a node that is no control panel
// (an object, a network, a channel operator that shows nothing) is refused
// with a message: the player's window stays open and keeps drawing instead
// of giving the screen to a window with nothing on it.
TEST_F(PLAY_FullScreenTest, AFullScreenTargetThatIsNoPanelIsRefused)
{
    const char *const targets[] = {"/obj/geo1", "/ch/panel", "/ch/panel/wave1"};
    int made = 0;
    for (const char *target : targets) {
        SCOPED_TRACE(target);
        const std::string synth = work.file("notpanel" + std::to_string(made) + ".kvs");
        kvtest::writePlayerSynth(synth, {{"fspanel", std::string(target) + "\n"}});
        if (made++ == 0)
            start({"kelvoplayer", synth});
        else
            load(synth);
        ASSERT_NE(player->getFullScreenPanelOp(), nullptr) << loadMessages;
        testing::internal::CaptureStderr();
        esc();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(windowOpen(), 1);
        EXPECT_EQ(player->getFullScreenPanel(), nullptr);
        EXPECT_NE(said.find(std::string("Full screen refused: ") + target), std::string::npos)
            << said;
        UI_Value *title = player->getValueSymbol("title", 0);
        if (title && title->getString()) {
            EXPECT_NE(std::string(title->getString()).find("is not a control panel"),
                      std::string::npos)
                << title->getString();
        }
        esc();
        EXPECT_EQ(windowOpen(), 1);
        EXPECT_FALSE(quitting());
    }
}

// On the tests' screen, which lists only its own size (over 800 x 600),
// the resolution menu lists that mode disabled, and it is still the mode
// chosen for full screen.
TEST_F(PLAY_FullScreenTest, TheResolutionMenuDisablesModesOverTheCap)
{
    start({"kelvoplayer"});
    auto *menu = dynamic_cast<UI_Feel *>(player->getObjectSymbol("PLAY.fullresmenu"));
    ASSERT_NE(menu, nullptr);
    const std::vector<PLAY_DisplayMode> &modes = PLAYgetDisplayModes();
    ASSERT_FALSE(modes.empty());
    ASSERT_EQ(menu->getChildCount(), int(modes.size()));
    for (int i = 0; i < menu->getChildCount(); i++) {
        const PLAY_DisplayMode &m = modes[size_t(i)];
        SCOPED_TRACE(PLAYmodeText(m));
        EXPECT_EQ(menu->getChild(i)->isEnabled() != 0, m.width <= 800 && m.height <= 600);
    }
    const int chosen = player->fullScreenResValue().getInt();
    EXPECT_GE(chosen, 0);
    EXPECT_LT(chosen, int(modes.size()));
}

namespace {

// The lit pixels (brighter than the black of an empty view) in the pane of
// the panel's view, read from the screen; -1 when they cannot be read. The
// default synth's box fills some 13000 of them in the tests' window.
int litPixelsOfTheView(Display *d, PLAY_Application &player)
{
    if (GADplayerViews().empty())
        return -1;
    UI_Feel *pane = GADplayerViews().front()->getFeel();
    auto *window = dynamic_cast<NT_Window *>(player.getWindow());
    if (!pane || !window || !window->getRenderWindow())
        return -1;
    // The pane's place in its window, from the window's bottom left.
    int x = 0, y = 0;
    for (UI_Feel *f = pane; f && !dynamic_cast<UI_Window *>(f); f = f->getParentFeel()) {
        x += f->getX();
        y += f->getY();
    }
    const int w = pane->getWidth(), h = pane->getHeight();
    std::vector<unsigned char> rgb;
    if (!kvtest::grabPixels(d, Window(window->getRenderWindow()->getDC()), x,
                            window->getHeight() - y - h, w, h, rgb))
        return -1;
    // The pane's edge lines are left out.
    int lit = 0;
    for (int row = 4; row < h - 4; row++)
        for (int col = 4; col < w - 4; col++) {
            const unsigned char *p = &rgb[(size_t(row) * size_t(w) + size_t(col)) * 3];
            lit += p[0] + p[1] + p[2] > 60;
        }
    return lit;
}

} // namespace

// Esc, Esc: the player's window comes back and its panel's view shows the
// box again, as it did before (the view went out of sight with the window
// and let go of its objects; taking them back once left them undrawn).
TEST_F(PLAY_FullScreenTest, ThePanelsViewShowsItsObjectsAgainAfterFullScreen)
{
    std::unique_ptr<Display, int (*)(Display *)> display(
        XOpenDisplay(x->display().c_str()), XCloseDisplay);
    Display *d = display.get();
    ASSERT_NE(d, nullptr);
    // No "fspanel": the full-screen panel is the first viewer's panel.
    const std::string synth = work.file("fs.kvs");
    kvtest::writePlayerSynth(synth, {});
    start({"kelvoplayer", synth});
    // The box shows in the view (a few frames may pass before it does).
    int lit = -1;
    auto showsTheBox = [&] {
        pump(2);
        lit = litPixelsOfTheView(d, *player);
        return lit > 1000;
    };
    ASSERT_TRUE(kvtest::waitUntil(showsTheBox, 10000)) << lit << " lit pixels";
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        esc();
        ASSERT_EQ(windowOpen(), 0);
        ASSERT_NE(player->getFullScreenPanel(), nullptr);
        esc();
        ASSERT_EQ(windowOpen(), 1);
        EXPECT_TRUE(kvtest::waitUntil(showsTheBox, 10000)) << lit << " lit pixels";
    }
}
