// Interactive states: entering, refusing, overlays that interrupt and
// resume, temporary states that fall back to the menu's state, hotkeys,
// the state list, the key reports and keyboard-window latch of hotkey
// states, and the toolbox's rounding of tiny floats.
#include "tests/viewer/DM_SceneTeardown.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_State.h"
#include "viewer/DM_Viewport.h"

#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "ui/UI_Event.h"
#include "ui/UI_Queue.h"
#include "util/UT_String.h"

#include "gu/GU_Detail.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Feel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A state that records what happened to it.
class LogState : public DM_State {
public:
    LogState(DM_SceneManager *s, const char *name, int id = 7, int hotkey = 0,
             const char *label = nullptr)
        : DM_State(s, hotkey, name, label, nullptr), myId(id)
    {
    }
    int stateId() const override { return myId; }
    void interrupt(DM_State *o) override
    {
        log.push_back("interrupt");
        DM_State::interrupt(o);
    }
    void resume(DM_State *e) override
    {
        log.push_back("resume");
        DM_State::resume(e);
    }
    void sceneChanged() override { log.push_back("changed"); }
    int handleKey(UI_Event *event, DM_Viewport *vp) override
    {
        keys.push_back({event && event->value ? event->value->getInt() : 0, vp});
        return 1;
    }
    std::vector<std::string> log;
    std::vector<std::pair<int, DM_Viewport *>> keys;
    int myId;
};

class DM_StateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        myScene.reset(new DM_SceneManager());
        for (const char *n : {"view", "select", "snap"}) {
            myStates.emplace_back(new LogState(myScene.get(), n));
            myScene->states().add(myStates.back().get());
        }
    }
    void TearDown() override
    {
        myStates.clear();
        DMdeleteScene(myScene);
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    LogState &st(int i) { return *myStates[size_t(i)]; }

    UI_Queue myQueue{256};
    std::unique_ptr<DM_SceneManager> myScene;
    std::vector<std::unique_ptr<LogState>> myStates;
};

TEST_F(DM_StateTest, EnteringAndRefusing)
{
    EXPECT_EQ(st(0).enter(DM_STATE_SELECTED), 0);
    EXPECT_EQ(myScene->getCurrentState(), &st(0));
    EXPECT_EQ(myScene->getSelectedEntry(), 0);
    EXPECT_EQ(st(0).enter(DM_STATE_SELECTED), -1);
    EXPECT_EQ(st(0).getMode(), DM_STATE_SELECTED);
    st(1).setEnterable(0);
    EXPECT_EQ(st(1).enter(DM_STATE_SELECTED), -1);
    EXPECT_EQ(myScene->getCurrentState(), &st(0));

    // A new selected state ends the old one.
    st(1).setEnterable(1);
    EXPECT_EQ(st(1).enter(DM_STATE_SELECTED), 0);
    EXPECT_EQ(st(0).getMode(), DM_STATE_INACTIVE);
    EXPECT_EQ(myScene->getSelectedEntry(), 1);
    EXPECT_STREQ(st(1).getLabel(), "select");
}

// A state whose end brings in another state.
class HandsOverOnExit : public DM_State {
public:
    HandsOverOnExit(DM_SceneManager *s, DM_State *next)
        : DM_State(s, 0, "handover", nullptr, nullptr), myNext(next)
    {
    }
    void exit() override
    {
        DM_State::exit();
        if (myNext)
            myNext->enter(DM_STATE_SELECTED);
    }
    DM_State *myNext;
};

// The end of the current state may make the entering state current by
// itself: the outer entry is then refused and leaves that entry alone.
// Ending a state clears its mode and option bit.
TEST_F(DM_StateTest, EntryMadeByTheEndOfTheCurrentStateStands)
{
    HandsOverOnExit first(myScene.get(), &st(1));
    myScene->states().add(&first);
    ASSERT_EQ(first.enter(DM_STATE_SELECTED), 0);
    first.setOptionFlag(3);
    EXPECT_EQ(first.getOptionBit(), 1);
    EXPECT_EQ(st(1).enter(DM_STATE_TEMPORARY), -1);
    EXPECT_EQ(myScene->getCurrentState(), &st(1));
    EXPECT_EQ(st(1).getMode(), DM_STATE_SELECTED);
    EXPECT_EQ(first.getMode(), DM_STATE_INACTIVE);
    EXPECT_EQ(first.getOptionBit(), 0);
    st(1).exit();
    EXPECT_EQ(myScene->getCurrentState(), nullptr);
    myScene->states().remove(&first);
}

TEST_F(DM_StateTest, OverlaysInterruptAndResume)
{
    st(0).enter(DM_STATE_SELECTED);
    ASSERT_EQ(st(2).enter(DM_STATE_OVERLAY), 0);
    EXPECT_TRUE(st(0).isInterrupted());
    EXPECT_EQ(st(2).getInterruptedState(), &st(0));
    EXPECT_EQ(st(1).enter(DM_STATE_OVERLAY), -1); // one overlay at a time
    st(2).exit();
    EXPECT_EQ(myScene->getCurrentState(), &st(0));
    EXPECT_FALSE(st(0).isInterrupted());
    EXPECT_EQ(st(0).log, (std::vector<std::string>{"interrupt", "resume"}));
    // An overlay that edits the scene detail keeps its primitives from
    // caching while it runs; its end turns caching back on with a new
    // serial, and the resumed state picks up what it did.
    GU_Detail gdp;
    myScene->setSceneDetail(&gdp, 0);
    const int serial = gdp.cacheSerial();
    st(1).setEditsDetail(1);
    st(1).enter(DM_STATE_OVERLAY);
    EXPECT_FALSE(gdp.primitiveCachesEnabled());
    EXPECT_EQ(gdp.cacheSerial(), serial);
    st(1).exit();
    EXPECT_TRUE(gdp.primitiveCachesEnabled());
    EXPECT_GT(gdp.cacheSerial(), serial);
    EXPECT_EQ(st(0).log.back(), "changed");
    // An editing state interrupted by an overlay gives the caches back
    // for the overlay's time, and takes them again when it resumes.
    st(0).exit();
    st(1).enter(DM_STATE_SELECTED);
    EXPECT_FALSE(gdp.primitiveCachesEnabled());
    st(2).enter(DM_STATE_OVERLAY);
    EXPECT_TRUE(gdp.primitiveCachesEnabled());
    st(2).exit();
    EXPECT_FALSE(gdp.primitiveCachesEnabled());
    st(1).exit();
    EXPECT_TRUE(gdp.primitiveCachesEnabled());
    myScene->setSceneDetail(nullptr, 0);
}

// While an overlay runs the state menu shows it and cannot be used; when
// it ends the menu shows the state it presented before and can be used
// again.
TEST_F(DM_StateTest, AnOverlayShowsItselfInAnInsensitiveStateMenu)
{
    UI_Feel menu;
    menu.setValue(&myScene->shownEntryValue());
    myQueue.deliverPass();
    ASSERT_TRUE(menu.isEnabled());
    myScene->chooseState(&st(1), DM_STATE_SELECTED);
    ASSERT_EQ(myScene->shownEntryValue().getInt(), 1);

    ASSERT_EQ(st(2).enter(DM_STATE_OVERLAY), 0);
    myQueue.deliverPass();
    EXPECT_EQ(myScene->shownEntryValue().getInt(), 2);
    EXPECT_FALSE(menu.isEnabled());
    st(2).exit();
    myQueue.deliverPass();
    EXPECT_EQ(myScene->getCurrentState(), &st(1));
    EXPECT_EQ(myScene->shownEntryValue().getInt(), 1);
    EXPECT_TRUE(menu.isEnabled());
    menu.setValue(nullptr);
}

// Only a selected entry takes the menu's selected place. Were a temporary
// or overlay entry to take it as well, the temporary state's end would
// re-enter the temporary state itself (the selected one) instead of
// falling back, and after an overlay the next fall-back or Escape would
// bring in the overlay: the scene would never return to the state it came
// from.
TEST_F(DM_StateTest, TemporaryStates)
{
    st(0).enter(DM_STATE_SELECTED);
    st(1).enter(DM_STATE_TEMPORARY);
    EXPECT_EQ(myScene->getSelectedEntry(), 0);
    ASSERT_EQ(st(2).enter(DM_STATE_OVERLAY), 0);
    EXPECT_EQ(myScene->getSelectedEntry(), 0);
    st(2).exit();
    EXPECT_EQ(myScene->getCurrentState(), &st(1));
    // Its end brings back the menu's state.
    st(1).exit();
    EXPECT_EQ(myScene->getCurrentState(), &st(0));
    EXPECT_EQ(st(0).getMode(), DM_STATE_SELECTED);

    // Replaced by a menu choice, it does not fall back first.
    st(1).enter(DM_STATE_TEMPORARY);
    EXPECT_EQ(st(2).enter(DM_STATE_SELECTED), 0);
    EXPECT_EQ(myScene->getCurrentState(), &st(2));
    EXPECT_EQ(st(0).getMode(), DM_STATE_INACTIVE);

    EXPECT_EQ(st(2).changeMode(DM_STATE_TEMPORARY), 1);
    EXPECT_EQ(st(2).changeMode(DM_STATE_OVERLAY), 0);
    EXPECT_EQ(st(0).changeMode(DM_STATE_SELECTED), 0);
}

TEST_F(DM_StateTest, HotkeysAndTheList)
{
    LogState hot(myScene.get(), "hot", 7, 'h');
    myScene->states().add(&hot);
    st(0).enter(DM_STATE_SELECTED);
    UI_Event press;
    press.type = UI_KEYUPDOWN;
    press.state.key = 'h';
    EXPECT_EQ(myScene->states().findHotkeyState(&press), &hot);
    press.state.buttons = 1;
    EXPECT_EQ(myScene->states().findHotkeyState(&press), nullptr);
    press.state.buttons = 0;
    press.state.key = 'x';
    EXPECT_EQ(myScene->states().findHotkeyState(&press), nullptr);

    // Same id: the one added last.
    EXPECT_EQ(myScene->states().find(7, nullptr), &hot);
    EXPECT_EQ(myScene->states().find(7, "select"), &st(1));
    EXPECT_EQ(myScene->states().find(8, nullptr), nullptr);
    EXPECT_EQ(myScene->states().remove(&st(1)), 1);
    EXPECT_EQ(st(1).getListIndex(), -1);
    EXPECT_EQ(st(2).getListIndex(), 1);
    EXPECT_EQ(myScene->states().remove(nullptr), 2);
    EXPECT_EQ(hot.getListIndex(), -1);

    // A state added twice is listed once, so one remove takes it out (a
    // second entry would be left pointing at a state that is gone).
    const int n = myScene->states().entries();
    EXPECT_EQ(myScene->states().add(&hot), n);
    EXPECT_EQ(myScene->states().add(&hot), n);
    EXPECT_EQ(myScene->states().entries(), n + 1);
    myScene->states().remove(&hot);
    EXPECT_EQ(myScene->states().indexOf(&hot), -1);
}

// The window around a viewport: what the viewport forwards to it.
class RecordingWindow : public UI_Feel {
public:
    void setUpDownInterest(void *, int on, int) override { reports.push_back(on); }
    void setFollowPointer(int on, int) override { follow.push_back(on); }
    std::vector<int> reports, follow;
};

TEST_F(DM_StateTest, HotkeyStatesAskForKeyReportsAndLatchTheKeyboardWhileOverlaid)
{
    DM_Viewport *vp = myScene->addViewport(DM_VIEW_PERSPECTIVE, 0);
    ASSERT_NE(vp, nullptr);
    RecordingWindow window;
    window.appendChild(vp);
    // A hotkey state asks for its key's reports when it is made; one
    // without a hotkey asks nothing.
    LogState hot(myScene.get(), "hot", 7, UI_KEY_SPACE);
    LogState plain(myScene.get(), "plain", 8, 0);
    EXPECT_EQ(window.reports, std::vector<int>({1}));
    myScene->states().add(&hot);
    myScene->states().add(&plain);
    st(0).enter(DM_STATE_SELECTED);

    // Springing in: the others stop asking (the hotkey state among them
    // does not, it is the overlay), the keyboard is latched to the window
    // that has it; ending: keys follow the pointer again and every hotkey
    // state asks for its reports again.
    window.reports.clear();
    ASSERT_EQ(hot.enter(DM_STATE_OVERLAY), 0);
    EXPECT_TRUE(window.reports.empty());
    EXPECT_EQ(window.follow, std::vector<int>({0}));
    hot.exit();
    EXPECT_EQ(myScene->getCurrentState(), &st(0));
    EXPECT_EQ(window.follow, std::vector<int>({0, 1}));
    EXPECT_EQ(window.reports, std::vector<int>({1}));

    // An overlay without a hotkey leaves the latch alone; the hotkey state
    // is asked to stop its reports while it runs.
    window.follow.clear();
    window.reports.clear();
    ASSERT_EQ(plain.enter(DM_STATE_OVERLAY), 0);
    EXPECT_EQ(window.reports, std::vector<int>({0}));
    plain.exit();
    EXPECT_TRUE(window.follow.empty());
    myScene->states().remove(&plain);
    myScene->states().remove(&hot);
    window.removeChild(vp);
}

TEST_F(DM_StateTest, APlainStateHasNoMemoryOrOptionGadget)
{
    EXPECT_EQ(st(0).getMemoryGadget(), nullptr);
    EXPECT_EQ(st(0).getMemoryValue(), nullptr);
    EXPECT_EQ(st(0).getOptionGadget(), nullptr);
}

TEST_F(DM_StateTest, ToolboxRoundsTinyFloatsToZero)
{
    // Static, as templates are: the states set up later may still read
    // the last set-up's list.
    static PRM_Name size("size", "Size"), dir("dir", "Direction");
    static PRM_Template templates[] = {
        PRM_Template(PRM_WORD_FLOAT, 1, &size),
        PRM_Template(PRM_WORD_FLOAT, 3, &dir),
        PRM_Template(),
    };
    st(0).setup(nullptr, templates);
    struct Case {
        float in, want;
    } cases[] = {
        {0.00001f, 0}, {-0.00001f, 0}, {0.000011f, 0.000011f},
        {-0.000011f, -0.000011f}, {2.5f, 2.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        st(0).setToolFloat("size", c.in);
        EXPECT_EQ(st(0).evalToolFloat("size"), c.want);
        st(0).setToolFloat3("dir", c.in, 1, c.in);
        float out[3];
        st(0).evalToolFloat3("dir", out);
        EXPECT_EQ(out[0], c.want);
        EXPECT_EQ(out[2], c.want);
    }
    // Missing names and states without a toolbox do nothing.
    st(0).setToolFloat("nosuch", 3);
    st(0).setToolFloat(9, 3);
    EXPECT_EQ(st(0).evalToolFloat("nosuch"), 0);
    EXPECT_EQ(st(1).evalToolFloat("size"), 0);
    EXPECT_EQ(st(1).getToolParm("size"), nullptr);
}

// A state set up reads "<dialog directory><name>.menu.ui": its menu is the
// gadget "<name>.menu", its orthographic menu "<name>.ortho.menu" or the
// menu when there is none; a missing description leaves it without menus.
// The menus send keys to the state's "state.keyboard.hit", which reach
// handleKey with the viewport that showed the menu (else the current one).
TEST_F(DM_StateTest, MenusComeFromTheMenuDescriptionAndSendKeys)
{
    kvtest::ScratchDir dir;
    const char *entry =
        "{ LAYOUT(vertical) BUTTON push SENDS('h') VALUE(state.keyboard.hit) "
        "LOOKTEXT(push, \"Home\"); }\n";
    ASSERT_TRUE(kvtest::writeFile(dir.file("both.menu.ui"),
                                  std::string("both.menu = BUTTONSTRIP MENU ") + entry +
                                      "both.ortho.menu = BUTTONSTRIP MENU " + entry));
    ASSERT_TRUE(kvtest::writeFile(dir.file("plain.menu.ui"),
                                  std::string("plain.menu = BUTTONSTRIP MENU ") + entry));
    struct Case {
        const char *name;
        bool menu, ownOrtho;
    } cases[] = {
        {"both", true, true},
        {"plain", true, false},
        {"nomenu", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogState s(myScene.get(), c.name);
        s.setup((dir.path() + "/").c_str(), nullptr);
        EXPECT_STREQ(DM_SimpleState::dialogDirectory(), (dir.path() + "/").c_str());
        EXPECT_EQ(s.getMenu() != nullptr, c.menu);
        EXPECT_EQ(s.getOrthoMenu() != nullptr, c.menu);
        EXPECT_EQ(s.getMenu() != s.getOrthoMenu(), c.ownOrtho);
        UI_Value *hit = s.getValueSymbol("state.keyboard.hit", 0);
        ASSERT_NE(hit, nullptr);
        DM_Viewport *fixed = myScene->viewports().entries() > 0
                                 ? myScene->viewports()(0)
                                 : nullptr;
        s.setFixedViewport(fixed);
        hit->setValue('h');
        hit->changed(nullptr, 1);
        myQueue.deliverPass();
        s.setFixedViewport(nullptr);
        hit->setValue('f');
        hit->changed(nullptr, 1);
        myQueue.deliverPass();
        ASSERT_EQ(s.keys.size(), 2u);
        EXPECT_EQ(s.keys[0], std::make_pair(int('h'), fixed));
        EXPECT_EQ(s.keys[1], std::make_pair(int('f'), myScene->getCurrent()));
    }
    // A null directory sets the default up again.
    LogState s(myScene.get(), "nomenu");
    s.setup(nullptr, nullptr);
    EXPECT_STREQ(DM_SimpleState::dialogDirectory(), "DirectManip015/");
}

// The toolbox in both forms (by name, searched from the last, and by
// index), the two- and three-component accessors and the enable flag.
TEST_F(DM_StateTest, ToolboxByNameAndIndex)
{
    static PRM_Name size("size", "Size"), pos("pos", "Position"), count("count", "Count"),
        label("label", "Label");
    static PRM_Template templates[] = {
        PRM_Template(PRM_WORD_FLOAT, 1, &size),
        PRM_Template(PRM_WORD_FLOAT, 2, &pos),
        PRM_Template(PRM_WORD_INT, 2, &count),
        PRM_Template(PRM_WORD_STRING, 1, &label),
        PRM_Template(PRM_WORD_FLOAT, 1, &size),
        PRM_Template(),
    };
    st(0).setup(nullptr, templates);
    ASSERT_NE(st(0).getToolboxValue(), nullptr);
    // By name the last "size" (index 4) answers.
    st(0).setToolFloat("size", 7);
    EXPECT_EQ(st(0).evalToolFloat(4), 7);
    EXPECT_EQ(st(0).evalToolFloat(0), 0);
    st(0).setToolFloat(0, 2);
    EXPECT_EQ(st(0).evalToolFloat(0), 2);
    st(0).setToolFloat2("pos", 0.00001f, 3);
    float p[2];
    st(0).evalToolFloat2(1, p);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 3);
    st(0).setToolInt("count", 5);
    int n[2];
    st(0).evalToolInt2("count", n);
    EXPECT_EQ(n[0], 5);
    EXPECT_EQ(n[1], 0);
    st(0).setToolString(3, "abc");
    UT_String text;
    st(0).evalToolString("label", text);
    EXPECT_STREQ(text.buffer(), "abc");
    EXPECT_EQ(st(0).setToolEnable("pos", 0), 1);
    EXPECT_EQ(st(0).setToolEnable("pos", 0), 0);
    EXPECT_EQ(st(0).setToolEnable(1, 1), 1);
    // Past the end, missing names and states without a toolbox: nothing.
    st(0).setToolFloat(5, 9);
    EXPECT_EQ(st(0).evalToolFloat(5), 0);
    EXPECT_EQ(st(0).setToolEnable(5, 0), 0);
    EXPECT_EQ(st(0).setToolEnable("nosuch", 0), 0);
    EXPECT_EQ(st(1).evalToolFloat(0), 0);
    EXPECT_EQ(st(1).getToolboxValue(), nullptr);
    // The templates are taken by the states set up later too; null: none.
    st(1).setup(nullptr, nullptr);
    EXPECT_EQ(st(1).getToolParms(), nullptr);
}

// Springing in takes a key press (type 0x8005) with no mouse button held,
// an enterable state that is not current, a current state that is not an
// overlay, and the state's own key; canSpringIn asks all but the key.
TEST_F(DM_StateTest, WhenAHotkeySpringsItsStateIn)
{
    LogState hot(myScene.get(), "hot", 9, 'h');
    myScene->states().add(&hot);
    struct Case {
        const char *what;
        int type, key, buttons;
        bool enterable;
        int current; // -1: none, 0: st(0) selected, 1: st(2) overlay, 2: hot itself
        bool springs, could;
    } cases[] = {
        {"the key over a selected state", UI_KEYUPDOWN, 'h', 0, true, 0, true, true},
        {"the key with nothing current", UI_KEYUPDOWN, 'h', 0, true, -1, true, true},
        {"another key", UI_KEYUPDOWN, 'x', 0, true, 0, false, true},
        {"a button held", UI_KEYUPDOWN, 'h', 4, true, 0, false, false},
        {"not a key press", UI_KEYBOARD, 'h', 0, true, 0, false, false},
        {"not enterable", UI_KEYUPDOWN, 'h', 0, false, 0, false, false},
        {"over an overlay", UI_KEYUPDOWN, 'h', 0, true, 1, false, false},
        {"already current", UI_KEYUPDOWN, 'h', 0, true, 2, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.current == 0) {
            ASSERT_EQ(st(0).enter(DM_STATE_SELECTED), 0);
        } else if (c.current == 1) {
            ASSERT_EQ(st(2).enter(DM_STATE_OVERLAY), 0);
        } else if (c.current == 2) {
            ASSERT_EQ(hot.enter(DM_STATE_SELECTED), 0);
        }
        hot.setEnterable(c.enterable);
        UI_Event e;
        e.type = c.type;
        e.state.key = c.key;
        e.state.buttons = c.buttons;
        EXPECT_EQ(hot.isHotkeyEvent(&e) != 0, c.springs);
        EXPECT_EQ(hot.canSpringIn(&e) != 0, c.could);
        EXPECT_EQ(myScene->states().findHotkeyState(&e), c.springs ? &hot : nullptr);
        hot.setEnterable(1);
        while (DM_State *cur = myScene->getCurrentState())
            cur->exit();
    }
    myScene->states().remove(&hot);
}

// Escape is taken only while a mouse button is held; keys from the state's
// own value go to the fixed viewport (tested with the menus), plain key
// events to the scene's current viewport.
TEST_F(DM_StateTest, EscapeAndKeys)
{
    struct Case {
        int buttons, taken;
    } cases[] = {{0, 0}, {1, 1}, {4, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.buttons);
        UI_Event e;
        e.type = UI_KEYUPDOWN;
        e.state.key = 27;
        e.state.buttons = c.buttons;
        EXPECT_EQ(st(0).handleEscape(&e), c.taken);
    }
    EXPECT_EQ(st(0).handleEscape(nullptr), 0);

    DM_Viewport *vp = myScene->addViewport(DM_VIEW_PERSPECTIVE, 0);
    ASSERT_NE(vp, nullptr);
    DM_Viewport *other = myScene->addViewport(DM_VIEW_PERSPECTIVE, 0);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(myScene->getCurrent(), nullptr);
    DM_Viewport *fixed = myScene->getCurrent() == vp ? other : vp;
    st(0).setFixedViewport(fixed);
    UI_Event key;
    key.type = UI_KEYUPDOWN;
    EXPECT_EQ(st(0).handleKeyEvent(&key), 1);
    ASSERT_EQ(st(0).keys.size(), 1u);
    EXPECT_EQ(st(0).keys[0].second, myScene->getCurrent());
    EXPECT_NE(st(0).keys[0].second, fixed);
    st(0).setFixedViewport(nullptr);
}

// A current state follows the scene's change announcements; an ended or
// interrupted-and-ended one no longer does.
TEST_F(DM_StateTest, CurrentStatesFollowSceneChanges)
{
    auto announce = [&]() {
        myScene->sceneChangeValue().changed(nullptr, 1);
        myQueue.deliverPass();
    };
    auto changes = [](const LogState &s) {
        int n = 0;
        for (const std::string &e : s.log)
            n += e == "changed";
        return n;
    };
    ASSERT_EQ(st(0).enter(DM_STATE_SELECTED), 0);
    announce();
    EXPECT_EQ(changes(st(0)), 1);
    EXPECT_EQ(changes(st(1)), 0);
    ASSERT_EQ(st(1).enter(DM_STATE_SELECTED), 0);
    announce();
    EXPECT_EQ(changes(st(0)), 1);
    EXPECT_EQ(changes(st(1)), 1);
    st(1).exit();
    announce();
    EXPECT_EQ(changes(st(1)), 1);
}

} // namespace
