// The view buttons' tool: which drags it takes, the first drag after a
// press, momentum after a quick tracked release (threshold, steps of half
// the average plus one on a 1 ms one-shot timer armed again at every
// step), snapped roll,
// box and Alt zoom with the middle button, and the dialog buttons
// following the current viewport.
#include "viewer/DM_ViewButtonState.h"

#include "tests/support/KvSavedEnv.h"
#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_DisplayFixture.h"
#include "tests/ui/UI_PointerEvent.h"
#include "tests/viewer/DM_SceneTeardown.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <thread>
#include <utility>

namespace {

class DM_ViewButtonStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        DM_ViewState::resetShared();
        DM_ViewButtonState::resetButtonShared();
        myScene.reset(new DM_SceneManager());
        myScene->makeStandardViews(0, 0);
        for (const char *n : {"persp1", "top1", "front1", "right1"})
            vp(n)->setPaneSize(200, 100);
        myTool.reset(new DM_ViewButtonState(myScene.get(), 50, nullptr,
                                            "view", "View", nullptr, 1));
        myTool->bindButton(nullptr, &myOrtho, DM_VBUTTON_ORTHO);
        myTool->bindButton(nullptr, &myHome, DM_VBUTTON_HOME);
        myTool->bindButton(nullptr, &myShaded, DM_VBUTTON_SHADING);
        myScene->setCurrent(vp("persp1"));
    }
    void TearDown() override
    {
        myTool.reset();
        DMdeleteScene(myScene);
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    DM_Viewport *vp(const char *name) { return myScene->findViewport(name); }
    int mouse(const char *name, int data, int buttons, int mods, float dx,
              float dy)
    {
        myScene->setCurrent(vp(name));
        const float move[2] = {dx, dy};
        myMove.setValues(move, 2);
        UI_Event e(&myMove, myTool.get(), vp(name), data);
        e.state.buttons = uint16_t(buttons);
        e.state.modifiers = uint16_t(mods);
        return myTool->handleMouseEvent(&e);
    }
    GR_ViewBlock &cam(const char *name)
    {
        return vp(name)->getViewState().block();
    }

    UI_Queue myQueue{512};
    std::unique_ptr<DM_SceneManager> myScene;
    std::unique_ptr<DM_ViewButtonState> myTool;
    UI_Value myOrtho{0}, myHome{3}, myShaded{2};
    UI_Value myMove;
};

TEST_F(DM_ViewButtonStateTest, LeftDragsOnlyInPerspectiveAfterTheFirst)
{
    for (const char *n : {"top1", "front1", "right1"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(mouse(n, DM_ACTION_PRESS, UI_BUTTON_LEFT, 0, 0, 0), 0);
        EXPECT_EQ(mouse(n, DM_ACTION_DRAG, UI_BUTTON_LEFT, 0, 5, 5), 0);
    }
    const UT_Matrix4 r0 = cam("persp1").rotation;
    EXPECT_EQ(mouse("persp1", DM_ACTION_PRESS, UI_BUTTON_LEFT, 0, 7, 3), 1);
    EXPECT_EQ(cam("persp1").rotation, r0);
    EXPECT_STREQ(DM_ViewButtonState::buttonShared().cursor, "DM_viewTumble");
    EXPECT_EQ(mouse("persp1", DM_ACTION_DRAG, UI_BUTTON_LEFT, 0, 7, 3), 1);
    EXPECT_NE(cam("persp1").rotation, r0);
    // The release tumbles too, with the press's button, and no momentum
    // comes from the view tool's own drags.
    EXPECT_EQ(mouse("persp1", DM_ACTION_RELEASE, 0, 0, 9, 9), 1);
    EXPECT_EQ(myTool->getRunningOp(), DM_OP_NONE);
}

// A drag's turn is measured from its press: a drag that goes right and then
// up ends where one straight diagonal drag of the same total ends, not where
// two separate turns would.
TEST_F(DM_ViewButtonStateTest, ADragTurnsByItsWholeMovementFromThePress)
{
    auto turnOf = [&](std::initializer_list<std::pair<int, int>> drags) {
        cam("persp1").rotation.identity();
        mouse("persp1", DM_ACTION_PRESS, UI_BUTTON_LEFT, 0, 0, 0);
        mouse("persp1", DM_ACTION_DRAG, UI_BUTTON_LEFT, 0, 0, 0); // cursor only
        for (const auto &d : drags)
            mouse("persp1", DM_ACTION_DRAG, UI_BUTTON_LEFT, 0, float(d.first),
                  float(d.second));
        mouse("persp1", DM_ACTION_RELEASE, 0, 0, 0, 0);
        return cam("persp1").rotation;
    };
    const UT_Matrix4 bent = turnOf({{30, 0}, {0, 30}});
    const UT_Matrix4 straight = turnOf({{30, 30}});
    const UT_Matrix4 steps = turnOf({{10, 10}, {10, 10}, {10, 10}});
    // Two turns applied one after the other, for comparison.
    GR_ViewState two = vp("persp1")->getViewState();
    two.block().rotation.identity();
    two.tumbleFromStart(30, 0, 1);
    two.tumbleFromStart(0, 30, 1);
    double fromStraight = 0, fromTwo = 0, fromSteps = 0;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            fromStraight = std::max(fromStraight,
                                    double(std::fabs(bent(i, j) - straight(i, j))));
            fromSteps = std::max(fromSteps,
                                 double(std::fabs(steps(i, j) - straight(i, j))));
            fromTwo = std::max(fromTwo, double(std::fabs(
                                            bent(i, j) - two.block().rotation(i, j))));
        }
    EXPECT_LT(fromStraight, 1e-5);
    EXPECT_LT(fromSteps, 1e-5);
    EXPECT_GT(fromTwo, 1e-3);
    // The release ended the drag: the next one starts from a new press.
    EXPECT_EQ(vp("persp1")->getViewState().block().tumbleX, 0.0f);
    EXPECT_EQ(vp("persp1")->getViewState().block().tumbleY, 0.0f);
}

TEST_F(DM_ViewButtonStateTest, MomentumNeedsAnAverageAboveFour)
{
    struct Case {
        int drag, release;
        int running;
    };
    // Averages: (0 + drag) / 2, then (that + release) / 2.
    const Case cases[] = {{10, 5, DM_OP_TUMBLE}, {8, 4, DM_OP_NONE},
                          {-10, -5, DM_OP_TUMBLE}, {9, 0, DM_OP_NONE}};
    DM_Viewport *p = vp("persp1");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.drag << " then " << c.release);
        DM_ViewButtonState::resetButtonShared();
        myTool->stopMomentum(p);
        myTool->tumble(c.drag, 0, 0, 0, p, 1);
        myTool->tumble(c.release, 0, 0, 1, p, 1);
        EXPECT_EQ(myTool->getRunningOp(), c.running);
    }
}

TEST_F(DM_ViewButtonStateTest, MomentumStepsHalfTheAveragePlusOne)
{
    // The momentum timer is the UI manager's: each firing steps once and
    // arms a fresh 1 ms one-shot timer for the next step.
    kvtest::SavedEnv env({"KELVO_PATH"});
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data/config").c_str());
    auto manager = std::make_unique<UI_Manager>(&myQueue, nullptr);
    struct Case {
        int average;
        int step; // every step, however late the timer fires
    };
    // Half the average, rounding toward zero, plus one: -10 / 2 + 1 = -4,
    // 10 / 2 + 1 = 6, -5 / 2 + 1 = -1, 7 / 2 + 1 = 4; the y average of 0
    // steps by 1.
    const Case cases[] = {{-10, -4}, {10, 6}, {-5, -1}, {7, 4}};
    DM_Viewport *p = vp("persp1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.average);
        DM_ViewButtonState::resetButtonShared();
        myTool->stopMomentum(p);
        myTool->tumble(2 * c.average, 0, 0, 0, p, 1);
        myTool->tumble(c.average, 0, 0, 1, p, 1);
        ASSERT_EQ(myTool->getRunningOp(), DM_OP_TUMBLE);
        ASSERT_EQ(manager->getTimerCount(), 1);
        EXPECT_GE(manager->getTimerRemaining(myTool.get()), 0);
        EXPECT_LE(manager->getTimerRemaining(myTool.get()), 1);
        for (int n = 0; n < 3; n++) {
            SCOPED_TRACE(n);
            GR_ViewState want(p->getViewState());
            want.tumbleFromStart(float(c.step), 1.0f, 1);
            // The timer fires (the second time late, as on a busy loop:
            // the step stays the same): the manager hands its head to
            // the tool.
            if (n == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            UI_Event fired(UI_TIMER, manager.get(), manager.get());
            manager->handleEvent(&fired);
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    EXPECT_NEAR(cam("persp1").rotation(i, j),
                                want.block().rotation(i, j), 1e-5);
            ASSERT_EQ(manager->getTimerCount(), 1);
            EXPECT_LE(manager->getTimerRemaining(myTool.get()), 1);
        }
    }
    // A mouse event stops it and drops the timer.
    mouse("persp1", DM_ACTION_PRESS, UI_BUTTON_RIGHT, 0, 0, 0);
    EXPECT_EQ(myTool->getRunningOp(), DM_OP_NONE);
    EXPECT_EQ(manager->getTimerCount(), 0);
    // The manager's going clears the globals; the fixture's queue stays.
    manager.reset();
    UI_Object::setGlobals(nullptr, &myQueue, nullptr);
}

// A tracked roll keeps turning after a quick release: the drag turns by
// its delta, the release by the average instead ((0 + 20) / 2 = 10, then
// (10 + 10) / 2 = 10), and each timer step by 10 / 2 + 1 = 6 degrees about
// the roll's own axis. An average of 4 or less starts nothing.
TEST_F(DM_ViewButtonStateTest, RollMomentumStepsHalfTheAveragePlusOne)
{
    kvtest::SavedEnv env({"KELVO_PATH"});
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data/config").c_str());
    auto manager = std::make_unique<UI_Manager>(&myQueue, nullptr);
    DM_Viewport *p = vp("persp1");
    struct Case {
        int op, axis;
        int drag, release;
        int running;
    };
    const Case cases[] = {{DM_OP_ROLL_X, 1, 20, 10, DM_OP_ROLL_X},
                          {DM_OP_ROLL_Y, 2, 20, 10, DM_OP_ROLL_Y},
                          {DM_OP_ROLL_Z, 4, -20, -10, DM_OP_ROLL_Z},
                          {DM_OP_ROLL_Z, 4, 8, 0, DM_OP_NONE}};
    auto expectView = [&](const GR_ViewState &want) {
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(cam("persp1").rotation(i, j), want.block().rotation(i, j), 1e-5);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << c.drag << " " << c.release);
        DM_ViewButtonState::resetButtonShared();
        myTool->stopMomentum(p);
        GR_ViewState want(p->getViewState());
        myTool->roll(c.drag, 0, c.op, 0, p, 1);
        myTool->roll(c.release, 0, c.op, 1, p, 1);
        const int average = (c.drag / 2 + c.release) / 2;
        want.rotate(c.axis, float(c.drag));
        want.rotate(c.axis, float(c.running == DM_OP_NONE ? c.release : average));
        expectView(want);
        EXPECT_EQ(myTool->getRunningOp(), c.running);
        if (c.running == DM_OP_NONE) {
            EXPECT_EQ(manager->getTimerCount(), 0);
            continue;
        }
        ASSERT_EQ(manager->getTimerCount(), 1);
        for (int n = 0; n < 2; n++) {
            SCOPED_TRACE(n);
            want.rotate(c.axis, float(average / 2 + 1));
            UI_Event fired(UI_TIMER, manager.get(), manager.get());
            manager->handleEvent(&fired);
            expectView(want);
            ASSERT_EQ(manager->getTimerCount(), 1);
        }
    }
    myTool->stopMomentum(p);
    EXPECT_EQ(manager->getTimerCount(), 0);
    manager.reset();
    UI_Object::setGlobals(nullptr, &myQueue, nullptr);
}

TEST_F(DM_ViewButtonStateTest, OnlyTheHomeFrameAndOrthoKeysStopMomentum)
{
    struct Case {
        int key;
        int stops;
    };
    // 'F', 'G', 'H', 'f', 'g', 'h' and 'o' stop it; the same letters with
    // modifier bits (Alt 0x800, or a code past the byte) are other keys.
    const Case cases[] = {{'F', 1},         {'G', 1},         {'H', 1},
                          {'f', 1},         {'g', 1},         {'h', 1},
                          {'o', 1},         {'x', 0},         {'O', 0},
                          {0x800 | 'f', 0}, {0x100 | 'o', 0}, {0x800 | 'H', 0}};
    DM_Viewport *p = vp("persp1");
    UI_Value key;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        DM_ViewButtonState::resetButtonShared();
        myTool->stopMomentum(p);
        myTool->tumble(20, 0, 0, 0, p, 1);
        myTool->tumble(10, 0, 0, 1, p, 1);
        ASSERT_EQ(myTool->getRunningOp(), DM_OP_TUMBLE);
        key.setValue(c.key);
        UI_Event e(&key, myTool.get(), p, 1);
        e.state.key = uint16_t(c.key);
        myTool->handleKey(&e, p);
        EXPECT_EQ(myTool->getRunningOp(), c.stops ? DM_OP_NONE : DM_OP_TUMBLE);
    }
}

TEST_F(DM_ViewButtonStateTest, SnappedRollTurns45DegreesPer80Pixels)
{
    DM_Viewport *p = vp("persp1");
    const double s45 = std::sin(M_PI / 4);
    struct Case {
        int delta;
        double sinTurned; // rotation(0, 1) after the call
        int left;
    };
    const Case cases[] = {{50, 0, 50}, {40, s45, 10}, {-20, s45, -10},
                          {-75, 0, -5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delta);
        myTool->roll(c.delta, 1, DM_OP_ROLL_Z, 1, p, 0);
        EXPECT_NEAR(cam("persp1").rotation(0, 1), c.sinTurned, 1e-5);
        EXPECT_EQ(DM_ViewButtonState::buttonShared().rollAccumulator, c.left);
    }
}

TEST_F(DM_ViewButtonStateTest, MiddleButtonBoxZoomsWithCtrlZoomsWithAlt)
{
    GR_ViewBlock &b = cam("persp1");
    const UT_Vector3 t0 = b.t;
    const float w0 = b.winSize;
    EXPECT_EQ(mouse("persp1", DM_ACTION_PRESS, UI_BUTTON_MIDDLE, UI_MOD_ALT, 0, 0), 1);
    EXPECT_EQ(mouse("persp1", DM_ACTION_DRAG, UI_BUTTON_MIDDLE, UI_MOD_ALT, 6, 4), 1);
    EXPECT_EQ(b.t, t0);
    EXPECT_NE(b.winSize, w0);
    EXPECT_EQ(mouse("persp1", DM_ACTION_RELEASE, 0, 0, 0, 0), 1);

    // Without Alt the perspective view dollies.
    mouse("persp1", DM_ACTION_PRESS, UI_BUTTON_MIDDLE, 0, 0, 0);
    mouse("persp1", DM_ACTION_DRAG, UI_BUTTON_MIDDLE, 0, 6, 4);
    EXPECT_NE(b.t, t0);

    // Ctrl starts a box zoom: the box becomes the viewport's overlay, and
    // its release zooms to the box once. The box's press and moves do not
    // zoom (nor end the box zoom): each zoom rescales the view already
    // zoomed, so zooming at every report would compound, and the press's
    // box of one pixel alone would halve the window before any box is drawn.
    EXPECT_EQ(mouse("persp1", DM_ACTION_PRESS, UI_BUTTON_MIDDLE, UI_MOD_CTRL, 0, 0), 1);
    ASSERT_NE(myTool->getBoxGadget(), nullptr);
    EXPECT_EQ(vp("persp1")->getOverlayFeel(), myTool->getBoxGadget());
    const float w1 = b.winSize;
    UI_Value box;
    const int corners[4] = {20, 20, 60, 50};
    box.setValues(corners, 4);
    UI_Event drag(&box, myTool.get(), myTool->getBoxGadget(), DM_ACTION_DRAG);
    myTool->boxChanged(&drag);
    EXPECT_EQ(b.winSize, w1);
    UI_Event release(&box, myTool.get(), myTool->getBoxGadget(), DM_ACTION_RELEASE);
    myTool->boxChanged(&release);
    EXPECT_NE(b.winSize, w1);
    EXPECT_EQ(vp("persp1")->getOverlayFeel(), nullptr);
}

// A bound feel of the running operation shows the pressed look while the
// drag goes on and loses it on the release; a change of the modifiers in
// mid-drag clears the look of the operation shown so far.
TEST_F(DM_ViewButtonStateTest, OperationFeelsShowThePressedLookWhileDragging)
{
    UI_Feel tumbleFeel, scrollFeel;
    myTool->bindButton(&tumbleFeel, nullptr, DM_VBUTTON_TUMBLE);
    myTool->bindButton(&scrollFeel, nullptr, DM_VBUTTON_SCROLL);
    auto pressed = [](const UI_Feel &f) { return f.flags().isSet(UI_FEEL_ARMED) != 0; };
    struct Step {
        int data, buttons, mods;
        bool tumble, scroll; // pressed looks afterwards
    } steps[] = {
        {DM_ACTION_PRESS, UI_BUTTON_RIGHT, 0, false, true},
        {DM_ACTION_DRAG, UI_BUTTON_RIGHT, 0, false, true},
        {DM_ACTION_RELEASE, 0, 0, false, false},
        // The first left event only shows the cursor.
        {DM_ACTION_PRESS, UI_BUTTON_LEFT, 0, false, false},
        {DM_ACTION_DRAG, UI_BUTTON_LEFT, 0, true, false},
        // Ctrl turns the drag into a roll, whose feel is not bound.
        {DM_ACTION_DRAG, UI_BUTTON_LEFT, UI_MOD_CTRL, false, false},
        {DM_ACTION_RELEASE, 0, 0, false, false},
    };
    int n = 0;
    for (const Step &st : steps) {
        SCOPED_TRACE(n++);
        EXPECT_EQ(mouse("persp1", st.data, st.buttons, st.mods, 3, 2), 1);
        EXPECT_EQ(pressed(tumbleFeel), st.tumble);
        EXPECT_EQ(pressed(scrollFeel), st.scroll);
    }
    myTool->bindButton(nullptr, nullptr, DM_VBUTTON_TUMBLE);
    myTool->bindButton(nullptr, nullptr, DM_VBUTTON_SCROLL);
}

// Button values reach only the state that last took the buttons: after
// another view tool of the same scene set the shading, this one's shading
// value changes nothing until that tool is gone.
TEST_F(DM_ViewButtonStateTest, ButtonEventsGoToTheStateThatTookTheButtons)
{
    DM_Viewport *p = vp("persp1");
    GR_ViewState &view = p->getViewState();
    view.modeThree = 0;
    auto other = std::make_unique<DM_ViewButtonState>(myScene.get(), 51, nullptr, "view2",
                                                      "View 2", nullptr, 0);
    other->setShading(0, 1, p);
    EXPECT_EQ(DM_ViewButtonState::buttonShared().owner, other.get());
    EXPECT_EQ(view.getDisplayMode(), 1);
    myShaded.setValue(2);
    myShaded.changed(nullptr, DM_ACTION_RELEASE);
    for (int i = 0; i < 4; i++)
        myQueue.deliverPass();
    EXPECT_EQ(view.getDisplayMode(), 1);

    other.reset();
    myShaded.changed(nullptr, DM_ACTION_RELEASE);
    for (int i = 0; i < 4; i++)
        myQueue.deliverPass();
    EXPECT_EQ(view.getDisplayMode(), 2);
    EXPECT_EQ(DM_ViewButtonState::buttonShared().owner, myTool.get());
}

// A momentum step runs only while the current viewport is a perspective
// one; elsewhere the timer's event is ignored and the tumble keeps running.
TEST_F(DM_ViewButtonStateTest, TimerStepsOnlyInAPerspectiveViewport)
{
    DM_Viewport *p = vp("persp1");
    myTool->tumble(20, 0, 0, 0, p, 1);
    myTool->tumble(10, 0, 0, 1, p, 1);
    ASSERT_EQ(myTool->getRunningOp(), DM_OP_TUMBLE);
    const UT_Matrix4 before = cam("persp1").rotation;
    const UT_Matrix4 topBefore = cam("top1").rotation;
    UI_Event tick(UI_TIMER, myTool.get(), myTool.get());
    myScene->setCurrent(vp("top1"));
    myTool->handleButtonEvent(&tick);
    EXPECT_EQ(myTool->getRunningOp(), DM_OP_TUMBLE);
    EXPECT_EQ(cam("persp1").rotation, before);
    EXPECT_EQ(cam("top1").rotation, topBefore);
    myScene->setCurrent(p);
    myTool->handleButtonEvent(&tick);
    EXPECT_EQ(myTool->getRunningOp(), DM_OP_TUMBLE);
    EXPECT_NE(cam("persp1").rotation, before);
    myTool->stopMomentum(p);
    EXPECT_EQ(myTool->getRunningOp(), DM_OP_NONE);
}

TEST_F(DM_ViewButtonStateTest, ButtonsFollowTheCurrentViewport)
{
    // A hidden-line view makes "shaded.val" 1 without a shading call.
    GR_ViewState &top = vp("top1")->getViewState();
    top.modeThree = 0;
    top.setDisplayMode(1);
    top.wordB |= GR_B_HIDDEN_WIRE;
    myScene->setCurrent(vp("top1"));
    for (int i = 0; i < 4; i++)
        myQueue.deliverPass();
    EXPECT_EQ(myShaded.getInt(), 1);
    EXPECT_EQ(myOrtho.getInt(), 1);
    EXPECT_EQ(DM_ViewButtonState::buttonShared().owner, nullptr);

    // The ortho button switches the perspective view's projection.
    myScene->setCurrent(vp("persp1"));
    for (int i = 0; i < 4; i++)
        myQueue.deliverPass();
    EXPECT_EQ(myOrtho.getInt(), 0);
    myOrtho.setValue(1);
    myOrtho.changed(nullptr, DM_ACTION_RELEASE);
    for (int i = 0; i < 4; i++)
        myQueue.deliverPass();
    EXPECT_TRUE(vp("persp1")->getViewState().isOrtho());
    // The home button's integer is the perspective plane code.
    EXPECT_EQ(myTool->defaultPlane(), 3);
    EXPECT_EQ(myTool->planeFor(vp("right1")), 4);
}

// The shading value is the view tool's shading mode: 0 wireframe, 1 hidden
// line, 2 shaded, whatever a toolbar labels its buttons. Each value drives
// the current viewport's drawing mode and hidden-line bit.
TEST_F(DM_ViewButtonStateTest, ShadingValueSetsTheViewportsMode)
{
    struct Case {
        int value;
        int displayMode;
        bool hiddenLine;
    };
    const Case cases[] = {{1, 1, true}, {2, 2, false}, {0, 1, false}, {2, 2, false}};
    myScene->setCurrent(vp("persp1"));
    for (int i = 0; i < 4; i++)
        myQueue.deliverPass();
    GR_ViewState &view = vp("persp1")->getViewState();
    view.modeThree = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        myShaded.setValue(c.value);
        myShaded.changed(nullptr, DM_ACTION_RELEASE);
        for (int i = 0; i < 4; i++)
            myQueue.deliverPass();
        EXPECT_EQ(view.getDisplayMode(), c.displayMode);
        EXPECT_EQ((view.wordB & GR_B_HIDDEN_WIRE) != 0, c.hiddenLine);
        EXPECT_EQ(myShaded.getInt(), c.value);
    }
}

} // namespace

// The whole road of a left drag in the perspective pane: the viewport turns
// pointer positions into movements (the view tool keeps the scene's pointer
// relative), the press shows the tumble cursor, each drag tumbles by its own
// movement, the release adds none, and nothing keeps the view turning
// afterwards: the tool's own drags start no momentum.
TEST_F(DM_ViewButtonStateTest, LeftDragTurnsByItsPixelsAndThenStays)
{
    kvtest::SavedEnv env({"KELVO_PATH"});
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data/config").c_str());
    auto manager = std::make_unique<UI_Manager>(&myQueue, nullptr);
    DM_Viewport *p = vp("persp1");
    myScene->addState(myTool.get());
    ASSERT_EQ(myTool->enter(DM_STATE_SELECTED), 0);
    ASSERT_EQ(myScene->getCurrentState(), myTool.get());
    ASSERT_EQ(myScene->pointerState().relative, 1);
    auto at = [](int x, int y, int buttons) {
        return UItestPointer(UI_BUTTON, x, y, buttons);
    };
    struct Case {
        const char *what;
        int steps, step; // drag events and pixels per event, to the right
    };
    // A slow drag (ten steps of 2) and a fast one (five steps of 20).
    const Case cases[] = {{"slow", 10, 2}, {"fast", 5, 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        p->getViewState().block().rotation.identity();
        const int x0 = 60, y = 50;
        int x = x0;
        UI_Event press = at(x, y, UI_BUTTON_LEFT);
        p->beginPress(&press);
        for (int i = 0; i < c.steps; i++) {
            x += c.step;
            UI_Event drag = at(x, y, UI_BUTTON_LEFT);
            p->dragMoved(&drag);
        }
        UI_Event release = at(x, y, 0);
        p->loseFocus(&release);
        // A horizontal drag of n pixels turns about the view's y axis by
        // n (2 pi / W) (pi / 3) radians; for row vectors the x axis goes
        // to (cos a, 0, -sin a).
        const double W = p->getViewState().viewportWidth();
        const double a = (x - x0) * (2 * M_PI / W) * (M_PI / 3);
        const double want[3][3] = {{std::cos(a), 0, -std::sin(a)},
                                   {0, 1, 0},
                                   {std::sin(a), 0, std::cos(a)}};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(cam("persp1").rotation(i, j), want[i][j], 1e-5)
                    << i << "," << j;
        EXPECT_EQ(myTool->getRunningOp(), DM_OP_NONE);
        EXPECT_EQ(manager->getTimerRemaining(myTool.get()), -1);
        EXPECT_EQ(myScene->pointerState().viewMoving, 0);
        const UT_Matrix4 after = cam("persp1").rotation;
        for (int n = 0; n < 3; n++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            UI_Event fired(UI_TIMER, manager.get(), manager.get());
            manager->handleEvent(&fired);
        }
        EXPECT_EQ(cam("persp1").rotation, after);
    }
    myTool->exit();
    myScene->removeState(myTool.get());
    manager.reset();
    UI_Object::setGlobals(nullptr, &myQueue, nullptr);
}

namespace {

// The view tool on the screen: a perspective pane in a window of the
// private X server, driven by the server's own pointer and keys, so that
// every event takes the player's road (input thread, window, pane, tool,
// drag box).
class DM_ViewButtonStateDisplayTest : public UI_DisplayFixture {
protected:
    void SetUp() override
    {
        UI_DisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DM_ViewState::resetShared();
        DM_ViewButtonState::resetButtonShared();
        scene.reset(new DM_SceneManager());
        tool.reset(new DM_ViewButtonState(scene.get(), 50, nullptr, "view",
                                          "View", nullptr, 1));
        scene->addState(tool.get());
        ASSERT_EQ(tool->enter(DM_STATE_SELECTED), 0);
    }
    void TearDown() override
    {
        if (win && pane)
            win->removeChild(pane);
        if (tool) {
            tool->exit();
            scene->removeState(tool.get());
        }
        tool.reset();
        DMdeleteScene(scene);
        UI_DisplayFixture::TearDown();
    }

    std::unique_ptr<DM_SceneManager> scene;
    std::unique_ptr<DM_ViewButtonState> tool;
    DM_Viewport *pane = nullptr; // the scene's, deleted with it
};

} // namespace

// A box dragged out with Ctrl and the middle button zooms the pane's view
// to that box as the user sees it: the box's rows count up from the bottom
// of the pane, as the window gives them and as the camera's window offset
// counts them, so a box in the upper part of the pane moves the view up.
// The reference is the box-zoom rule worked on the pane's box (Wb = x2 - x1,
// Hb = y2 - y1): the window offset moves by ((xa + xb) / 2 / Wb - 0.5,
// (ya + yb) / 2 / Hb - 0.5) window sizes, and a box dragged rightwards
// scales the size by the larger of |xa - xb| / Wb and |ya - yb| / Hb.
TEST_F(DM_ViewButtonStateDisplayTest, BoxZoomCentresTheViewOnTheBoxAsSeen)
{
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("box zoom"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(300 / ppu, 200 / ppu);
    // The scene's standard perspective pane, with the view value its
    // layout gives it, moved from the layout into the window.
    scene->makeStandardViews(0, 0);
    pane = scene->findViewport("persp1");
    ASSERT_NE(pane, nullptr);
    if (UI_Feel *p = pane->getParentFeel())
        p->removeChild(pane);
    pane->setSize(200 / ppu, 100 / ppu);
    win->appendChild(pane);
    scene->setCurrent(pane);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(200);
    const int paneX = pane->getX(), paneY = pane->getY();
    const int W = pane->getWidth(), H = pane->getHeight();
    const int winH = win->getHeight();
    ASSERT_GT(W, 100);
    ASSERT_GT(H, 50);

    GR_ViewBlock &b = pane->getViewState().block();
    b.x1 = 0;
    b.x2 = short(W - 1);
    b.y1 = 0;
    b.y2 = short(H - 1);
    b.winX = b.winY = 0;
    b.winSize = 1;

    int ox = 0, oy = 0;
    SYStranslatePoint(d, win->getNativeWindow(), 0, 0, 0, &ox, &oy);
    // A pane point (x right, y up from the pane's bottom row) on the screen,
    // whose rows count down from the top.
    auto moveTo = [&](int x, int y) {
        return SYSfakeMotion(d, ox + paneX + x, oy + winH - (paneY + y));
    };
    // Upper left of the pane to the middle of its upper part.
    const int xa = W / 10, ya = H * 6 / 10, xb = W * 4 / 10, yb = H * 9 / 10;
    ASSERT_TRUE(moveTo(xa, ya));
    pump(100);
    SYSfakeKey(d, "Control_L", 1);
    pump(50);
    SYSfakeButton(d, 2, 1);
    // A loaded machine may take longer than a fixed pause to deliver it.
    pumpUntil([&] { return tool->getBoxGadget() != nullptr; }, 3000);
    ASSERT_NE(tool->getBoxGadget(), nullptr);
    EXPECT_EQ(pane->getOverlayFeel(), tool->getBoxGadget());
    moveTo((xa + xb) / 2, (ya + yb) / 2);
    pump(100);
    moveTo(xb, yb);
    pump(100);
    SYSfakeButton(d, 2, 0);
    pumpUntil([&] { return pane->getOverlayFeel() == nullptr; }, 3000);
    SYSfakeKey(d, "Control_L", 0);
    pump(100);

    const double Wb = W - 1, Hb = H - 1;
    EXPECT_EQ(pane->getOverlayFeel(), nullptr);
    EXPECT_NEAR(b.winX, (xa + xb) * 0.5 / Wb - 0.5, 1e-5);
    EXPECT_NEAR(b.winY, (ya + yb) * 0.5 / Hb - 0.5, 1e-5);
    EXPECT_GT(b.winY, 0) << "a box in the upper part moves the view up";
    EXPECT_NEAR(b.winSize, std::max((xb - xa) / Wb, (yb - ya) / Hb), 1e-5);
}
