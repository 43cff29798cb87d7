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

#include <gtest/gtest.h>

#include <memory>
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
    std::vector<std::string> log;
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

TEST_F(DM_StateTest, TemporaryStates)
{
    st(0).enter(DM_STATE_SELECTED);
    st(1).enter(DM_STATE_TEMPORARY);
    EXPECT_EQ(myScene->getSelectedEntry(), 0);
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

TEST_F(DM_StateTest, ToolboxRoundsTinyFloatsToZero)
{
    PRM_Name size("size", "Size"), dir("dir", "Direction");
    PRM_Template templates[] = {
        PRM_Template(PRM_WORD_FLOAT, 1, &size),
        PRM_Template(PRM_WORD_FLOAT, 3, &dir),
        PRM_Template(),
    };
    st(0).setToolbox(templates);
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
        const float v[3] = {c.in, 1, c.in};
        st(0).setToolFloat3("dir", v);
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

} // namespace
