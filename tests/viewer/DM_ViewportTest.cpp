// Viewports: a press held back until it is a click or a drag, the
// shrinking pick box, view type changes and deferred cursors without a
// display; under a private X server a box operator's detail drawn through
// the passes, read back, and picked, with the hit records checked against
// OpenGL's own selection through a pick matrix.
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Snapper.h"
#include "viewer/DM_State.h"
#include "viewer/DM_Viewport.h"
#include "viewer/UI3D_Scene.h"

#include "ch/CH_Group.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "geo/GEO_PrimPoly.h"
#include "gr/GR_DetailRender.h"
#include "gr/GR_Guides.h"
#include "gr/GR_PickCache.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_BoundingBox.h"
#include "op/OP_Director.h"
#include "op/OP_RootNetwork.h"
#include "render/RE_Cursor.h"
#include "render/RE_Light.h"
#include "render/RE_OGLRender.h"
#include "render/RE_OGLTexture.h"
#include "render/RE_ViewportTextures.h"
#include "render/RE_Window.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "tests/support/KvXvfb.h"
#include "util/UT_Budget.h"
#include "ui/UI_Queue.h"
#include "util/UT_PerfMonitor.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A state that writes down the tool events it gets.
class RecordingState : public DM_State {
public:
    explicit RecordingState(DM_SceneManager *s)
        : DM_State(s, 0, "record", nullptr, nullptr)
    {
    }
    struct Got {
        int data;
        float x, y;
        int modifiers;
    };
    int handleMouseEvent(UI_Event *e) override
    {
        float xy[2] = {0, 0};
        if (e->value)
            e->value->getValues(xy, 2);
        got.push_back({e->data, xy[0], xy[1], e->state.modifiers});
        return 1;
    }
    int handleViewerEvent(UI_Event *) override { return ++viewerKeys; }
    int handleKeyEvent(UI_Event *) override { return ++keys; }
    std::vector<Got> got;
    int viewerKeys = 0, keys = 0;
};

// Counts the announcements of a value it is registered on.
struct AnnouncementCounter : UI_Object {
    explicit AnnouncementCounter(int *n) : n(n) {}
    void count(UI_Event *) { (*n)++; }
    int *n;
};

// A viewport whose drawing context is whatever the test made current.
class BareViewport : public DM_Viewport {
public:
    BareViewport(DM_SceneManager *s, int type)
        : DM_Viewport(s, "persp1", type, 0)
    {
        setPixelRect(0, 0, 100, 100);
        flags().set(UI_FEEL_OPEN, 1);
    }
    int beginDrawing(RE_OGLRender *r, int *x, int *y) override
    {
        if (onBegin)
            onBegin(r);
        *x = *y = 0;
        return 1;
    }
    void endDrawing(RE_OGLRender *) override {}
    std::function<void(RE_OGLRender *)> onBegin;
};

// A scene look that answers each pick box edge with a hit count from a
// table and leaves the edge in the first word of the buffer.
class TableLook : public UI3D_SceneLook {
public:
    explicit TableLook(GR_ViewState *vs) : UI3D_SceneLook(vs) {}
    int beginPick(RE_OGLRender *, unsigned *buffer, int, int, int, int, int,
                  int, int, int boxW, int) override
    {
        myEdge = boxW;
        buffer[0] = unsigned(boxW);
        return 1;
    }
    int endPick(RE_OGLRender *, unsigned *) override
    {
        auto it = hits.find(myEdge);
        return it == hits.end() ? 0 : it->second;
    }
    void reloadView(RE_OGLRender *) override {}
    std::map<int, int> hits;

private:
    int myEdge = 0;
};

UI_Event pointerEvent(int x, int y, int buttons = UI_BUTTON_LEFT,
                      int modifiers = 0)
{
    UI_Event e;
    e.type = UI_BUTTON;
    e.state.x = int16_t(x);
    e.state.y = int16_t(y);
    e.state.buttons = uint16_t(buttons);
    e.state.modifiers = uint16_t(modifiers);
    return e;
}

class DM_ViewportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        scene.reset(new DM_SceneManager());
        state.reset(new RecordingState(scene.get()));
        scene->setCurrentState(state.get());
        vp.reset(new BareViewport(scene.get(), DM_VIEW_PERSPECTIVE));
        vp->setDefaultViewValue(&viewValue);
    }
    void TearDown() override
    {
        vp.reset();
        scene->setCurrentState(nullptr);
        state.reset();
        scene.reset();
        DMfreePickBuffers();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }

    UI_Queue myQueue{256};
    UI_Value viewValue;
    std::unique_ptr<DM_SceneManager> scene;
    std::unique_ptr<RecordingState> state;
    std::unique_ptr<BareViewport> vp;
};

TEST_F(DM_ViewportTest, PressesBecomeClicksOrDrags)
{
    enum Kind { PRESS, DRAG, RELEASE, TIMER };
    struct Step {
        Kind kind;
        int x, y;
    };
    struct Case {
        const char *what;
        int clickButtons, relative, button;
        std::vector<Step> steps;
        std::vector<RecordingState::Got> want;
    } cases[] = {
        {"released in place: a click with the press position", 1, 0, 1,
         {{PRESS, 10, 20}, {RELEASE, 10, 20}},
         {{6, 10, 20, 4}}},
        {"moved away: the press, then the drags", 1, 0, 1,
         {{PRESS, 10, 20}, {DRAG, 15, 20}, {DRAG, 18, 22}, {RELEASE, 18, 22}},
         {{3, 10, 20, 4}, {2, 18, 22, 4}, {1, 18, 22, 4}}},
        {"the timer waits while the pointer stays, then decides a press", 1, 0,
         1,
         {{PRESS, 10, 20}, {TIMER, 10, 20}, {TIMER, 12, 20}, {RELEASE, 12, 20}},
         {{3, 10, 20, 4}, {1, 12, 20, 4}}},
        {"a button without click detection passes at once", 1, 0, 2,
         {{PRESS, 10, 20}, {DRAG, 11, 20}, {DRAG, 11, 20}, {RELEASE, 11, 20}},
         {{3, 10, 20, 4}, {2, 11, 20, 4}, {1, 11, 20, 4}}},
        {"relative pointer: movement since the last event", 0, 1, 1,
         {{PRESS, 10, 20}, {DRAG, 15, 22}, {DRAG, 14, 22}, {RELEASE, 14, 22}},
         {{3, 0, 0, 4}, {2, 5, 2, 4}, {2, -1, 0, 4}, {1, 0, 0, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        scene->pointerState().clickButtons = c.clickButtons;
        scene->pointerState().relative = c.relative;
        for (const Step &s : c.steps) {
            UI_Event e = pointerEvent(s.x, s.y, c.button, UI_MOD_CTRL);
            switch (s.kind) {
            case PRESS: vp->beginPress(&e); break;
            case DRAG: vp->dragMoved(&e); break;
            case RELEASE: vp->loseFocus(&e); break;
            case TIMER:
                e.type = UI_TIMER;
                vp->handleEvent(&e);
                break;
            }
        }
        ASSERT_EQ(state->got.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(state->got[i].data, c.want[i].data);
            EXPECT_EQ(state->got[i].x, c.want[i].x);
            EXPECT_EQ(state->got[i].y, c.want[i].y);
            EXPECT_EQ(state->got[i].modifiers, c.want[i].modifiers);
        }
        EXPECT_EQ(scene->pointerState().clickTimer, 0);
        EXPECT_EQ(vp->getGrabCount(), 0);
    }
}

TEST_F(DM_ViewportTest, WithoutAViewValueNoToolEventsAndNoStateReentersTheMenu)
{
    vp->setDefaultViewValue(nullptr);
    UI_Event press = pointerEvent(5, 5);
    vp->beginPress(&press);
    UI_Event release = pointerEvent(5, 5);
    vp->loseFocus(&release);
    EXPECT_TRUE(state->got.empty());
}

TEST_F(DM_ViewportTest, AHeldHotkeySpringsAStateInUntilItsReleaseOrTheButtons)
{
    const int key = UI_KEY_A + 21; // V
    scene->setCurrentState(nullptr);
    scene->states().add(state.get());
    ASSERT_EQ(state->enter(DM_STATE_SELECTED), 0);
    struct Hot : RecordingState {
        Hot(DM_SceneManager *s, int k) : RecordingState(s), key(k) {}
        int isHotkey(int k) const override { return k == key; }
        int key;
    } held(scene.get(), key);
    DM_State *hotState = &held;
    scene->states().add(hotState);
    auto keyEvent = [&](int down, int buttons) {
        UI_Event e = pointerEvent(10, 10, buttons);
        e.type = UI_KEYUPDOWN;
        e.state.key = uint16_t(key);
        e.state.value = down;
        return e;
    };

    // Down and up without a button: in while held.
    UI_Event down = keyEvent(1, 0);
    vp->keyPressed(&down);
    EXPECT_EQ(scene->getCurrentState(), hotState);
    EXPECT_EQ(hotState->getMode(), DM_STATE_OVERLAY);
    EXPECT_EQ(vp->getGrabCount(), 1);
    UI_Event up = keyEvent(0, 0);
    vp->keyPressed(&up);
    EXPECT_EQ(scene->getCurrentState(), state.get());
    EXPECT_EQ(vp->getGrabCount(), 0);

    // Released while a button is down: the button's release ends it.
    vp->keyPressed(&down);
    UI_Event press = pointerEvent(10, 10);
    vp->beginPress(&press);
    UI_Event upHeld = keyEvent(0, UI_BUTTON_LEFT);
    vp->keyPressed(&upHeld);
    EXPECT_EQ(scene->getCurrentState(), hotState);
    UI_Event release = pointerEvent(10, 10);
    vp->loseFocus(&release);
    EXPECT_EQ(scene->getCurrentState(), state.get());
    EXPECT_EQ(vp->getGrabCount(), 0);
    scene->states().remove(hotState);
    scene->states().remove(state.get());
    state->exit();
}

TEST_F(DM_ViewportTest, AdaptivePickShrinksTheBoxToOneHit)
{
    struct Case {
        const char *what;
        std::map<int, int> hits;
        std::vector<int> sizes;
        int result;
        unsigned bufferEdge; // the try whose records are answered
    } cases[] = {
        {"three in 7, one in 4", {{7, 3}, {4, 1}}, {7, 4}, 1, 4},
        {"none in 7, two in 10, none in 8: the 10 box's two",
         {{10, 2}}, {7, 10, 8}, 2, 10},
        {"nothing anywhere", {}, {7, 10, 12, 13}, 0, 13},
        {"an overflow counts as many", {{7, -1}, {4, 1}}, {7, 4}, 1, 4},
        {"many down to the smallest box", {{7, 3}, {4, 2}, {2, 2}},
         {7, 4, 2}, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *look = new TableLook(&vp->getViewState());
        look->hits = c.hits;
        vp->setSceneLook(std::unique_ptr<UI3D_SceneLook>(look));
        UI_Event e = pointerEvent(50, 50);
        unsigned *buffer = nullptr;
        EXPECT_EQ(vp->pickAdaptive(&e, 1, &buffer, nullptr, nullptr, 3, -1),
                  c.result);
        EXPECT_EQ(vp->lastPickSizes(), c.sizes);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer[0], c.bufferEdge);
    }
}

TEST_F(DM_ViewportTest, ViewTypeChangesAnnounceOnlyWhenTheTypeChanges)
{
    int announced = 0;
    AnnouncementCounter counter(&announced);
    vp->viewTypeValue().addInterest(
        &counter, static_cast<UI_EventMethod>(&AnnouncementCounter::count));
    vp->changeViewType(nullptr, DM_VIEW_PERSPECTIVE);
    myQueue.deliverPass();
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(vp->getViewState().isOrtho());
    vp->changeViewType(nullptr, DM_VIEW_TOP);
    myQueue.deliverPass();
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(vp->getViewState().isOrtho());
    EXPECT_EQ(vp->planeCode(), 5);
    vp->viewTypeValue().removeInterest(&counter);
}

// The aspect value follows the view: (-1, -1), announced every time, while
// the view applies no aspect; the view's width and height when it does,
// announced only when a component moved by 0.00001 or more.
TEST_F(DM_ViewportTest, TheAspectValueFollowsTheViewsAspect)
{
    int announced = 0;
    AnnouncementCounter counter(&announced);
    vp->aspectValue().addInterest(
        &counter, static_cast<UI_EventMethod>(&AnnouncementCounter::count));
    GR_ViewBlock &b = vp->getViewState().block();
    struct Case {
        bool apply;
        float w, h;
        bool announces;
        float wantW, wantH;
    } cases[] = {
        {false, 4, 3, true, -1, -1},
        {false, 4, 3, true, -1, -1},
        {true, 4, 3, true, 4, 3},
        {true, 4, 3, false, 4, 3},
        {true, 4.000004f, 3, false, 4, 3},
        {true, 4, 3.25f, true, 4, 3.25f},
        {true, 1.5f, 3.25f, true, 1.5f, 3.25f},
        {false, 1.5f, 3.25f, true, -1, -1},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(k++);
        if (c.apply)
            b.flags |= GR_VIEW_CARRIED_A;
        else
            b.flags &= ~uint32_t(GR_VIEW_CARRIED_A);
        b.aspectX = c.w;
        b.aspectY = c.h;
        announced = 0;
        vp->syncAspectValue();
        myQueue.deliverPass();
        EXPECT_EQ(announced, c.announces ? 1 : 0);
        float got[2] = {0, 0};
        vp->aspectValue().getValues(got, 2);
        EXPECT_EQ(got[0], c.wantW);
        EXPECT_EQ(got[1], c.wantH);
    }
    vp->aspectValue().removeInterest(&counter);
}

TEST_F(DM_ViewportTest, TheFrameHoldsTheViewportUntilItGoes)
{
    UI_Feel *frame = vp->getFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(vp->getFrame(), frame);
    ASSERT_EQ(frame->getChildCount(), 1);
    UI_Feel *inner = frame->getChild(0);
    EXPECT_EQ(vp->getParentFeel(), inner);
    EXPECT_EQ(frame->getValue(), &vp->frameValue());
    EXPECT_EQ(inner->getValue(), &vp->aspectValue());
    // The viewport goes: the frame lets go of it.
    vp.reset();
    EXPECT_EQ(inner->getChildCount(), 0);
    frame->destroy();
}

// A viewport fills the room its layout gives it in both directions: the
// quadrant rows of the view layout and its own frame stretch, and a pane
// that kept its natural size there would show a small view in a corner of
// a large viewer.
TEST_F(DM_ViewportTest, TheViewportFillsTheRoomOfItsFrame)
{
    EXPECT_EQ(vp->getStretchX(), 1);
    EXPECT_EQ(vp->getStretchY(), 1);
    UI_Feel *frame = vp->getFrame();
    ASSERT_NE(frame, nullptr);
    frame->setSize(200.0f, 150.0f);
    frame->layout(nullptr);
    UI_Feel *inner = frame->getChild(0);
    inner->layout(nullptr);
    // The whole of the inner gadget, not the pane's natural size.
    EXPECT_FLOAT_EQ(vp->getUnitWidth(), inner->getUnitWidth());
    EXPECT_FLOAT_EQ(vp->getUnitHeight(), inner->getUnitHeight());
    EXPECT_GT(vp->getUnitWidth(), 150.0f);
    EXPECT_GT(vp->getUnitHeight(), 100.0f);
    vp.reset();
    frame->destroy();
}

// The bounds a popup is kept inside are the pane's own: a popup is drawn
// in the pane's GL viewport after the scene (there are no overlay planes
// over the whole window), so any part of it beyond the pane would not be
// seen. Here the pane is the whole window, where both bounds agree.
TEST_F(DM_ViewportTest, APopupNearTheRightEdgeGoesLeftOfThePointer)
{
    const float ppu = float(UIpixelsPerUnit(nullptr));
    vp->setSize(100 / ppu, 100 / ppu);
    vp->setPixelRect(0, 0, 100, 100);
    UI_Feel popup(nullptr, 30 / ppu, 30 / ppu);
    struct Case {
        int x, y;
        float width; // pixels, 30 tall
        float wantX, wantY; // pixels
    } cases[] = {
        {10, 50, 30, 10, 50 - 20},      // a third below its top at the pointer
        {90, 50, 30, 90 - 30 - 2, 30},  // past the right edge: left of it, 2 clear
        // Too wide for either side: 2 inside the left edge and below the
        // pointer by two thirds of its height and 2 more.
        {50, 60, 80, 2, 60 - 20 - 22},
        {50, 20, 80, 2, 2},             // then kept 2 above the bottom
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        popup.setSize(c.width / ppu, 30 / ppu);
        UI_Event e = pointerEvent(c.x, c.y);
        vp->showPopupFeel(&e, &popup);
        EXPECT_EQ(vp->getPopupFeel(), &popup);
        EXPECT_NEAR(popup.getUnitX() * ppu, c.wantX, 0.01);
        EXPECT_NEAR(popup.getUnitY() * ppu, c.wantY, 0.01);
        vp->showPopupFeel(&e, nullptr);
        EXPECT_EQ(vp->getPopupFeel(), nullptr);
    }
    // An overlay replaces the popup, and closing the pane removes both.
    UI_Event e = pointerEvent(10, 50);
    vp->showPopupFeel(&e, &popup);
    UI_Feel overlay;
    vp->setOverlayFeel(&overlay, 0);
    EXPECT_EQ(vp->getPopupFeel(), nullptr);
    EXPECT_EQ(popup.getParentFeel(), nullptr);
    EXPECT_EQ(overlay.getParentFeel(), vp.get());
    vp->doClose();
    EXPECT_EQ(vp->getOverlayFeel(), nullptr);
    EXPECT_EQ(overlay.getParentFeel(), nullptr);
}

TEST_F(DM_ViewportTest, ClosedPaneDrawsNothingButRunsTheCallbackOnce)
{
    const struct {
        const char *what;
        UI_FeelFlag off;
    } cases[] = {{"closed", UI_FEEL_OPEN}, {"disabled", UI_FEEL_ENABLED}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        vp->flags().set(UI_FEEL_OPEN, 1);
        vp->flags().set(UI_FEEL_ENABLED, 1);
        int calls = 0;
        vp->setPostDrawCallback(&calls, [](void *d) { (*static_cast<int *>(d))++; });
        vp->flags().set(c.off, 0);
        vp->draw(nullptr, 0, 0);
        vp->draw(nullptr, 0, 0);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(vp->getDrawCount(), 0);
    }
}

// What one draw ran, in order: the scene look's background and
// foreground, each child and gadget that drew, the current state, the
// guide handles.
struct DrawLog {
    std::vector<std::string> lines;
    void add(const std::string &s) { lines.push_back(s); }
};

class LoggingSceneLook : public UI3D_SceneLook {
public:
    LoggingSceneLook(GR_ViewState *vs, DrawLog &log) : UI3D_SceneLook(vs), myLog(log) {}
    void renderBackground(RE_OGLRender *, int, int, int, int, int) override
    {
        myLog.add("background");
    }
    void renderForeground(RE_OGLRender *, int, int, int, int, int) override
    {
        myLog.add("foreground");
    }
    void reloadView(RE_OGLRender *) override {}

private:
    DrawLog &myLog;
};

// A detail look that logs its name when drawn; drawable or not.
class LoggingDetail : public UI3D_Detail {
public:
    LoggingDetail(DrawLog &log, const char *name, int drawable = 1)
        : myLog(log), myName(name), myDrawable(drawable)
    {
    }
    void render(RE_OGLRender *, int, int, int, int, void *) override { myLog.add(myName); }
    int isDrawable() const override { return myDrawable; }

private:
    DrawLog &myLog;
    std::string myName;
    int myDrawable;
};

class LoggingLook : public UI_Look {
public:
    LoggingLook(DrawLog &log, const char *name) : myLog(log), myName(name) {}
    void render(RE_OGLRender *, int, int, int, int, void *) override { myLog.add(myName); }

private:
    DrawLog &myLog;
    std::string myName;
};

// The passes of a draw: background, the children then the current state
// (given the draw's render and pane origin), the guide handles, the
// foreground. An overlay feel shown without the scene under it is drawn
// alone; a popup is drawn with the scene. The gadget over the pane comes
// after the scene: without overlay planes nothing else keeps it on top.
TEST_F(DM_ViewportTest, DrawPassesRunInOrderAndAnOverlayFeelAloneLeavesTheSceneOut)
{
    DrawLog log;
    struct DrawingState : RecordingState {
        DrawingState(DM_SceneManager *s, DrawLog &log) : RecordingState(s), log(log) {}
        void draw(RE_OGLRender *, int x, int y) override
        {
            log.add("state " + std::to_string(x) + "," + std::to_string(y));
        }
        DrawLog &log;
    } drawing(scene.get(), log);
    scene->setCurrentState(&drawing);
    struct Handle : DM_GuideHandle {
        explicit Handle(DrawLog &log) : log(log) {}
        void draw(RE_OGLRender *, int x, int y) override
        {
            log.add("handle " + std::to_string(x) + "," + std::to_string(y));
        }
        void drawActiveForPick(RE_OGLRender *, int, int) override {}
        void drawForPick(RE_OGLRender *, int, int, int) override {}
        void pickHit(const unsigned *, int) override {}
        DrawLog &log;
    } handle(log);
    scene->addGuideHandle(&handle);
    vp->setSceneLook(std::unique_ptr<UI3D_SceneLook>(
        new LoggingSceneLook(&vp->getViewState(), log)));
    // No transparent pass, which draws the children once more.
    vp->getViewState().wordB &= ~uint32_t(GR_B_TRANSPARENCY);
    LoggingDetail detail(log, "child");
    std::unique_ptr<UI_Feel> child(vp->addLook(&detail));
    child->flags().set(UI_FEEL_OPEN, 1);
    LoggingLook gadgetLook(log, "gadget");
    UI_Feel gadget(&gadgetLook);
    gadget.flags().set(UI_FEEL_OPEN, 1);

    const std::vector<std::string> scenePasses = {"background", "child", "state 7,9",
                                                  "handle 7,9", "foreground"};
    // A gadget over the pane is drawn after the scene passes, not before
    // them with the pixels under it saved: the X visuals this player draws
    // on have no overlay planes, so a gadget drawn first would be painted
    // over by the scene; drawn last it lies on top.
    std::vector<std::string> sceneThenGadget = scenePasses;
    sceneThenGadget.push_back("gadget");
    enum Over { NONE, POPUP, OVERLAY };
    const struct {
        const char *what;
        Over over;
        int drawSceneToo;
        std::vector<std::string> want;
    } cases[] = {
        {"nothing over the pane", NONE, 0, scenePasses},
        {"a popup", POPUP, 0, sceneThenGadget},
        {"an overlay feel without the scene", OVERLAY, 0, {"gadget"}},
        {"an overlay feel over the scene", OVERLAY, 1, sceneThenGadget},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.over == OVERLAY)
            vp->setOverlayFeel(&gadget, c.drawSceneToo);
        if (c.over == POPUP) {
            UI_Event at = pointerEvent(5, 5, 0);
            vp->showPopupFeel(&at, &gadget);
        }
        log.lines.clear();
        const int before = vp->getDrawCount();
        vp->draw(nullptr, 7, 9);
        EXPECT_EQ(log.lines, c.want);
        EXPECT_EQ(vp->getDrawCount(), before + 1);
        vp->setOverlayFeel(nullptr, 0);
        vp->showPopupFeel(nullptr, nullptr);
    }
    vp->removeChildFeel(child.get());
    scene->clearGuideHandles();
    scene->setCurrentState(state.get());
}

// With the monitor's flags 0 and 7 both on, each labelled pass of a draw is
// one event ("port", the viewport's name, the label, the draw count)
// inside one more for the whole draw (" other"); with either off, none.
TEST_F(DM_ViewportTest, DrawPassesAreTimedOnlyWhenTheMonitorRecordsDraws)
{
    UT_PerfMonitor *perf = UTgetPerfMonitor();
    const int savedFlags = perf->getFlags();
    DrawLog popupLog;
    LoggingLook popupLook(popupLog, "popup");
    UI_Feel popup(&popupLook);
    popup.flags().set(UI_FEEL_OPEN, 1);
    UI_Event at = pointerEvent(5, 5, 0);
    vp->showPopupFeel(&at, &popup);
    vp->getViewState().wordB |= GR_B_TRANSPARENCY;
    const struct {
        const char *what;
        int flags;
        std::vector<std::string> want; // label and level, in the order they end
    } cases[] = {
        {"flags 0 and 7", 0x81,
         {"background 1", "transp 1", "inter-object 1", "handles 1", "foreground 1",
          "vhandle 1", " other 0"}},
        {"flag 0 alone", 0x01, {}},
        {"flag 7 alone", 0x80, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        perf->clear();
        perf->setFlags(c.flags | UT_PerfMonitor::FLAG_HOLD);
        vp->draw(nullptr, 0, 0);
        std::vector<std::string> got;
        for (int i = 0; i < perf->getHistoryCount(); i++) {
            const UT_PerfEvent *e = perf->getHistoryEntry(i);
            if (e->isTextLine() || std::string(e->getCategory()) != "port")
                continue;
            EXPECT_STREQ(e->getName(), "persp1");
            EXPECT_EQ(e->getValue(), vp->getDrawCount());
            got.push_back(std::string(e->getDetail()) + " " + std::to_string(e->getLevel()));
        }
        EXPECT_EQ(got, c.want);
    }
    perf->clear();
    perf->setFlags(savedFlags);
    vp->showPopupFeel(nullptr, nullptr);
}

// The children draw in child order with the details that show geometry
// sorted by depth key into the places details take; the sort is redone
// only when the program's scene stamp moved since the last one.
TEST_F(DM_ViewportTest, DetailChildrenDrawSortedByDepthKeyWhenTheSceneStampMoves)
{
    DrawLog log;
    GU_Detail gdp;
    LoggingDetail a(log, "a"), b(log, "b"), bare(log, "bare"), d(log, "d"),
        hidden(log, "hidden", 0);
    LoggingLook plainLook(log, "plain");
    a.setDepthKey(3);
    b.setDepthKey(1);
    bare.setDepthKey(-5); // no geometry: keeps its place
    d.setDepthKey(2);
    hidden.setDepthKey(-9); // not drawable: keeps its place, never drawn
    for (UI3D_Detail *l : {&a, &b, &d, &hidden})
        l->setDetail(&gdp);
    std::vector<std::unique_ptr<UI_Feel>> kids;
    std::map<UI_Feel *, std::string> names;
    names[vp->getSceneChild()] = "scene";
    for (UI_Look *l : std::vector<UI_Look *>{&a, &plainLook, &b, &bare, &d, &hidden}) {
        kids.emplace_back(vp->addLook(l));
        kids.back()->flags().set(UI_FEEL_OPEN, 1);
    }
    const char *order[] = {"a", "plain", "b", "bare", "d", "hidden"};
    for (size_t i = 0; i < kids.size(); i++)
        names[kids[i].get()] = order[i];
    auto childOrder = [&]() {
        std::vector<std::string> out;
        for (int i = 0; i < vp->getChildCount(); i++)
            out.push_back(names[vp->getChild(i)]);
        return out;
    };
    const struct {
        const char *what;
        float aKey;
        int bump;
        std::vector<std::string> children, drawn;
    } steps[] = {
        {"sorted at the first draw", 3, 0,
         {"scene", "b", "plain", "d", "bare", "a", "hidden"},
         {"b", "plain", "d", "bare", "a"}},
        {"a key moves, the stamp does not: no sort", 0, 0,
         {"scene", "b", "plain", "d", "bare", "a", "hidden"},
         {"b", "plain", "d", "bare", "a"}},
        {"the stamp moves: sorted again", 0, 1,
         {"scene", "a", "plain", "b", "bare", "d", "hidden"},
         {"a", "plain", "b", "bare", "d"}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        a.setDepthKey(s.aKey);
        if (s.bump)
            UI3D_SceneLook::bumpSceneStamp();
        log.lines.clear();
        vp->drawChildren(nullptr, 0, 0);
        EXPECT_EQ(childOrder(), s.children);
        EXPECT_EQ(log.lines, s.drawn);
    }
    // A detail added without a move of the stamp still takes its place by
    // key: left at the end it would draw over what its key puts it under.
    LoggingDetail e(log, "e");
    e.setDetail(&gdp);
    e.setDepthKey(-1);
    kids.emplace_back(vp->addLook(&e));
    kids.back()->flags().set(UI_FEEL_OPEN, 1);
    names[kids.back().get()] = "e";
    log.lines.clear();
    vp->drawChildren(nullptr, 0, 0);
    EXPECT_EQ(childOrder(),
              (std::vector<std::string>{"scene", "e", "plain", "a", "bare", "b", "hidden", "d"}));
    for (auto &k : kids)
        vp->removeChildFeel(k.get());
}

// A camera hook sets the view at the start of every draw (not while the
// user moves the view); the first hook keeps the viewport's own view,
// which restoreOwnView gives back (the pane's pixel box stays the pane's)
// together with the background and the fog, dropping the hook.
TEST_F(DM_ViewportTest, ACameraHookSetsTheViewOfEachDrawUntilTheOwnViewIsBack)
{
    GR_ViewState &vs = vp->getViewState();
    vs.block().t.assign(0, 0, 7);
    vs.block().focal = 35;
    vs.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, 0.25f, 0.25f, 0.25f);
    struct Camera {
        GR_ViewState *vs;
        int draws = 0;
    } camera{&vs};
    auto hook = [](void *data) {
        auto *c = static_cast<Camera *>(data);
        c->draws++;
        c->vs->block().t.assign(0, 0, float(c->draws));
        c->vs->block().focal = 80;
        c->vs->color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, 1, 0, 0);
        c->vs->fog.mode = 2;
    };
    vp->setCameraHook(hook, &camera);
    EXPECT_TRUE(vp->hasCameraHook());
    vp->draw(nullptr, 0, 0);
    vp->draw(nullptr, 0, 0);
    EXPECT_EQ(camera.draws, 2);
    EXPECT_EQ(vs.block().t, UT_Vector3(0, 0, 2));
    // While the user moves the view, the move is what is drawn.
    scene->pointerState().viewMoving = 1;
    vp->draw(nullptr, 0, 0);
    scene->pointerState().viewMoving = 0;
    EXPECT_EQ(camera.draws, 2);
    // A second hook keeps the view kept by the first.
    vp->setCameraHook(hook, &camera);
    vs.block().x2 = 321;
    vp->restoreOwnView();
    EXPECT_FALSE(vp->hasCameraHook());
    EXPECT_EQ(vs.block().t, UT_Vector3(0, 0, 7));
    EXPECT_FLOAT_EQ(vs.block().focal, 35);
    EXPECT_EQ(vs.block().x2, 321);
    EXPECT_EQ(vs.fog.mode, 0);
    float r, g, b;
    vs.color(GR_BACKGROUND).getRGB(&r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.25f);
    vp->draw(nullptr, 0, 0);
    EXPECT_EQ(camera.draws, 2);
    // Without a kept view there is nothing to give back.
    vs.block().t.assign(1, 1, 1);
    vp->restoreOwnView();
    EXPECT_EQ(vs.block().t, UT_Vector3(1, 1, 1));
}

// Keys a viewport forwards reach the scene's key handling and its viewer
// key handling, which the current state answers.
TEST_F(DM_ViewportTest, ForwardedKeysReachTheCurrentState)
{
    UI_Value key('x');
    UI_Event e(&key, vp.get(), nullptr, 1);
    EXPECT_EQ(vp->forwardViewerKey(&e), 1);
    EXPECT_EQ(vp->forwardKey(&e), 1);
    EXPECT_EQ(state->viewerKeys, 1);
    EXPECT_EQ(state->keys, 1);
}

TEST_F(DM_ViewportTest, CursorsWaitUntilThePointerEnters)
{
    int dummy = 0;
    RE_Cursor *c = reinterpret_cast<RE_Cursor *>(&dummy); // never used
    vp->pushCursor(c);
    EXPECT_EQ(vp->getDeferredCursor(), c);
    vp->popCursor();
    EXPECT_EQ(vp->getDeferredCursor(), nullptr);
}

TEST_F(DM_ViewportTest, CtrlAndTheRightButtonShowTheStatesMenu)
{
    UI_Feel menu(nullptr, 2, 1), ortho(nullptr, 2, 1);
    struct Case {
        const char *what;
        int type, buttons, modifiers;
        int menus;       // 0 none, 1 menu only, 2 both
        UI_Feel *shown;
    } cases[] = {
        {"perspective shows the menu", DM_VIEW_PERSPECTIVE, UI_BUTTON_RIGHT, UI_MOD_CTRL, 2,
         &menu},
        {"orthographic-only shows the ortho menu", DM_VIEW_TOP, UI_BUTTON_RIGHT, UI_MOD_CTRL,
         2, &ortho},
        {"no ortho menu: the menu stands in", DM_VIEW_FRONT, UI_BUTTON_RIGHT, UI_MOD_CTRL, 1,
         &menu},
        {"without Ctrl nothing", DM_VIEW_PERSPECTIVE, UI_BUTTON_RIGHT, 0, 2, nullptr},
        {"the left button with Ctrl nothing", DM_VIEW_PERSPECTIVE, UI_BUTTON_LEFT,
         UI_MOD_CTRL, 2, nullptr},
        {"a state without menus shows nothing", DM_VIEW_PERSPECTIVE, UI_BUTTON_RIGHT,
         UI_MOD_CTRL, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vp->setType(c.type);
        state->setMenus(c.menus ? &menu : nullptr, c.menus == 2 ? &ortho : nullptr);
        state->setFixedViewport(nullptr);
        UI_Event press = pointerEvent(40, 60, c.buttons, c.modifiers);
        vp->beginPress(&press);
        EXPECT_EQ(vp->getOverlayFeel(), c.shown);
        if (c.shown) {
            EXPECT_EQ(c.shown->getParentFeel(), vp.get());
            EXPECT_EQ(state->getFixedViewport(), vp.get());
        }
        // The release ends the menu.
        vp->loseFocus(&press);
        EXPECT_EQ(vp->getOverlayFeel(), nullptr);
        EXPECT_EQ(menu.getParentFeel(), nullptr);
        EXPECT_EQ(ortho.getParentFeel(), nullptr);
        state->got.clear();
    }
}

TEST_F(DM_ViewportTest, MotionWithoutAButtonReachesOnlyAStateThatAsksForIt)
{
    scene->pointerState().clickButtons = 1;
    scene->pointerState().clickDecided = 0;
    UI_Event a = pointerEvent(10, 20, 0), b = pointerEvent(12, 20, 0);
    vp->locate(&a);
    EXPECT_TRUE(state->got.empty());
    state->setClickDetect(1);
    vp->locate(&a);
    vp->locate(&a); // a repeat says nothing
    vp->locate(&b);
    ASSERT_EQ(state->got.size(), 2u);
    EXPECT_EQ(state->got[0].data, int(DM_ACTION_MOTION));
    EXPECT_EQ(state->got[0].x, 10);
    EXPECT_EQ(state->got[1].x, 12);
    // Motion marks the click decided.
    EXPECT_EQ(scene->pointerState().clickDecided, 1);
}

TEST_F(DM_ViewportTest, DropsFallBackOnTheOwnersHooks)
{
    struct Hooks : DM_OwnerHooks {
        int dropAccept(DM_Viewport *, UI_DragSource *, const char *kind) override
        {
            accepted = kind;
            return 7;
        }
        int dropTest(DM_Viewport *, UI_DragSource *) override { return 5; }
        void dropChoices(DM_Viewport *, UI_DragSource *, std::vector<UI_DropChoice> &c) override
        {
            c.push_back(UI_DropChoice());
        }
        std::string accepted;
    } hooks;
    UI_Feel other(nullptr, 1, 1);
    UI_DragSource source(&other);
    std::vector<UI_DropChoice> choices;
    // Without hooks the pane's answers stand.
    EXPECT_EQ(vp->dropAccept(&source, "geo"), 0);
    EXPECT_EQ(vp->dropTest(&source), 0);
    vp->dropChoices(&source, choices);
    EXPECT_TRUE(choices.empty());
    scene->setOwnerHooks(&hooks);
    EXPECT_EQ(vp->dropAccept(&source, "geo"), 7);
    EXPECT_EQ(hooks.accepted, "geo");
    EXPECT_EQ(vp->dropTest(&source), 5);
    vp->dropChoices(&source, choices);
    EXPECT_EQ(choices.size(), 1u);
    scene->setOwnerHooks(nullptr);
}

TEST_F(DM_ViewportTest, GuideHandlesDrawLastToFirstAndPickUnlessMarked)
{
    struct Handle : DM_GuideHandle {
        Handle(std::vector<std::string> &log, const char *name) : log(log), name(name) {}
        void draw(RE_OGLRender *, int, int) override { log.push_back(name + " draw"); }
        void drawActiveForPick(RE_OGLRender *, int, int) override {}
        void drawForPick(RE_OGLRender *, int, int, int index) override
        {
            log.push_back(name + " pick " + std::to_string(index));
        }
        void pickHit(const unsigned *, int) override {}
        std::vector<std::string> &log;
        std::string name;
    };
    std::vector<std::string> log;
    Handle a(log, "a"), b(log, "b");
    b.flags = DM_GuideHandle::SKIP_MARKED;
    scene->addGuideHandle(&a);
    scene->addGuideHandle(&b);
    vp->draw(nullptr, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"b draw", "a draw"}));
    log.clear();
    vp->drawForPick(nullptr, 0, 0, 1, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"b pick 1", "a pick 0"}));
    log.clear();
    vp->drawForPick(nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a pick 0"}));
    scene->clearGuideHandles();
}

// A scene whose guide picks run their drawing and answer the hit records of
// a kind from a table, as the render library writes them (names, two
// depths, the names), and note where they were asked.
class GuidePickScene : public DM_SceneManager {
public:
    int viewportPickDrawn(DM_Viewport *, float x, float y, unsigned kind,
                          unsigned **hitBuffer,
                          void (*draw)(RE_OGLRender *, int, int, void *),
                          void *data) override
    {
        asked.push_back({x, y});
        draw(nullptr, 0, 0, data);
        *hitBuffer = DMgetPickBuffer(0);
        auto it = hits.find(kind);
        if (it == hits.end())
            return 0;
        std::copy(it->second.begin(), it->second.end(), *hitBuffer);
        return 1;
    }
    std::map<unsigned, std::vector<unsigned>> hits;
    std::vector<std::pair<float, float>> asked;
};

TEST_F(DM_ViewportTest, APressPicksTheActiveGuideHandleUnderThePointerUntilTheRelease)
{
    struct Handle : DM_GuideHandle {
        void draw(RE_OGLRender *, int, int) override {}
        void drawActiveForPick(RE_OGLRender *, int, int) override { drawn++; }
        void drawForPick(RE_OGLRender *, int, int, int) override {}
        void pickHit(const unsigned *names, int count) override
        {
            hit.assign(names, names + count);
            hits++;
        }
        std::vector<unsigned> hit;
        int hits = 0, drawn = 0;
    };
    vp.reset();
    GuidePickScene guides;
    RecordingState tool(&guides);
    guides.setCurrentState(&tool);
    BareViewport port(&guides, DM_VIEW_PERSPECTIVE);
    port.setDefaultViewValue(&viewValue);
    port.setClickInterval(0);
    Handle a, b;
    guides.addGuideHandle(&a);
    guides.addGuideHandle(&b);
    // A point pick (4096) of handle 0 with two names of its own.
    guides.hits[4096] = {3, 1, 2, 0, 77, 88};

    // No handle active: nothing is picked, nothing asked.
    UI_Event press = pointerEvent(30, 40);
    port.beginPress(&press);
    EXPECT_TRUE(guides.asked.empty());
    EXPECT_EQ(guides.getPickedGuide(), nullptr);
    UI_Event up = pointerEvent(30, 40, 0);
    port.loseFocus(&up);

    a.flags = DM_GuideHandle::ACTIVE;
    port.beginPress(&press);
    ASSERT_FALSE(guides.asked.empty());
    EXPECT_EQ(guides.asked.front(), std::make_pair(30.0f, 40.0f));
    EXPECT_EQ(guides.getPickedGuide(), &a);
    EXPECT_EQ(a.hit, (std::vector<unsigned>{77, 88}));
    EXPECT_EQ(b.hits, 0);
    // Only the active handle drew for the pick.
    EXPECT_EQ(a.drawn, 1);
    EXPECT_EQ(b.drawn, 0);
    // The handle takes no tool events: a guide handle answers only its
    // drawing, its pick drawing, its pick hits and its snapping point and
    // edge (it has no enter, exit or mouse handling), so the press goes on
    // to the state.
    ASSERT_FALSE(tool.got.empty());
    EXPECT_EQ(tool.got.back().data, DM_ACTION_PRESS);
    port.loseFocus(&up);
    EXPECT_EQ(guides.getPickedGuide(), nullptr);

    // A press over no handle clears an earlier pick; removing a picked
    // handle forgets it.
    guides.setPickedGuide(&a);
    guides.hits.clear();
    port.beginPress(&press);
    EXPECT_EQ(guides.getPickedGuide(), nullptr);
    port.loseFocus(&up);
    guides.setPickedGuide(&a);
    guides.removeGuideHandle(&a);
    EXPECT_EQ(guides.getPickedGuide(), nullptr);
    guides.clearGuideHandles();
    guides.setCurrentState(nullptr);
}

TEST_F(DM_ViewportTest, DetailPicksUseTheSnapGravityAsPickSize)
{
    vp->setSceneLook(std::unique_ptr<UI3D_SceneLook>(new TableLook(&vp->getViewState())));
    UI_Event e = pointerEvent(50, 50);
    unsigned *buffer = nullptr;
    UI_Look *found = nullptr;
    EXPECT_EQ(vp->pickDetail(&e, 1, &buffer, &found), 0);
    EXPECT_EQ(vp->lastPickSizes(), (std::vector<int>{7, 10, 12, 13}));
    std::unique_ptr<DM_Snapper> snapper(new DM_Snapper());
    scene->setSnapper(snapper.get());
    snapper->gravity().setValue(6.7f);
    EXPECT_EQ(vp->pickDetail(&e, 1, &buffer, &found), 0);
    EXPECT_EQ(vp->lastPickSizes(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(vp->getPickSize(), DM_DEFAULT_PICK_SIZE);
    scene->setSnapper(nullptr);
}

// The scene's snapping picks through the viewport with the snapper's
// gravity as the edge of the largest box, as every detail pick does: with
// nothing under the pointer the box search runs from lo 1 to hi = the
// gravity (truncated), halving the interval: 30 gives 15, 22, 26, 28, 29;
// 6.7 gives 3, 4, 5; without a snapper the pick size 14 gives 7, 10, 12, 13.
TEST_F(DM_ViewportTest, SnappingPicksUseTheSnapGravityAsPickSize)
{
    vp->setSceneLook(std::unique_ptr<UI3D_SceneLook>(new TableLook(&vp->getViewState())));
    std::unique_ptr<DM_Snapper> snapper(new DM_Snapper());
    struct Case {
        const char *what;
        DM_Snapper *snapper;
        float gravity;
        std::vector<int> sizes;
    } cases[] = {
        {"no snapper: the pick size", nullptr, 0.0f, {7, 10, 12, 13}},
        {"gravity 30 (the dialog's default)", snapper.get(), 30.0f, {15, 22, 26, 28, 29}},
        {"gravity 6.7 truncates to 6", snapper.get(), 6.7f, {3, 4, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        scene->setSnapper(c.snapper);
        if (c.snapper)
            c.snapper->gravity().setValue(c.gravity);
        DM_PickHit hit;
        EXPECT_EQ(scene->viewportPick(vp.get(), 50.0f, 50.0f, 1u, hit), 0);
        EXPECT_EQ(vp->lastPickSizes(), c.sizes);
        EXPECT_EQ(vp->getPickSize(), DM_DEFAULT_PICK_SIZE);
    }
    scene->setSnapper(nullptr);
}

TEST_F(DM_ViewportTest, ConstructionPlaneSpaceTriesThePickableDetailsInTurn)
{
    auto *look = new TableLook(&vp->getViewState());
    look->hits = {{7, 1}};
    vp->setSceneLook(std::unique_ptr<UI3D_SceneLook>(look));
    GU_Detail empty, full;
    full.appendPoint();
    struct Child {
        uint32_t flags;
        GU_Detail *gdp;
    } kinds[] = {
        {UI3D_DETAIL_TEMPORARY | UI3D_DETAIL_PICKABLE, &full}, // 0: temporary
        {0, &full},                                            // 1: not pickable
        {UI3D_DETAIL_PICKABLE, &empty},                        // 2: no geometry
        {UI3D_DETAIL_PICKABLE, &full},                         // 3: the one
    };
    std::vector<std::unique_ptr<UI3D_Detail>> looks;
    std::vector<std::unique_ptr<UI_Feel>> feels;
    for (const Child &k : kinds) {
        looks.emplace_back(new UI3D_Detail());
        looks.back()->setDetail(k.gdp);
        // New looks start pickable: each takes exactly the flags of its row.
        looks.back()->setDetailFlag(UI3D_DETAIL_PICKABLE, 0);
        looks.back()->setDetailFlag(k.flags, 1);
        feels.emplace_back(vp->addLook(looks.back().get()));
    }
    struct Case {
        const char *what;
        int planeSpace, pickId, hits, found;
    } cases[] = {
        {"plane space: the first pickable detail with geometry", 1, 1, 1, 3},
        {"plane space: temporary details are never picked", 1, 0x10000, 0, -1},
        {"outside it: temporary details", 0, 0x10000, 1, 0},
        {"outside it: one pick of every detail", 0, 1, 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        scene->setCarryTransform(c.planeSpace);
        UI_Event e = pointerEvent(50, 50);
        unsigned *buffer = nullptr;
        UI_Look *found = reinterpret_cast<UI_Look *>(&e);
        EXPECT_EQ(vp->pickDetail(&e, c.pickId, &buffer, &found), c.hits);
        EXPECT_EQ(found, c.found < 0 ? nullptr : looks[size_t(c.found)].get());
    }
    scene->setCarryTransform(0);
    for (auto &f : feels)
        vp->removeChildFeel(f.get());
}

TEST_F(DM_ViewportTest, EnteringHidesTheCursorWhenTheViewAsks)
{
    struct Case {
        const char *what;
        int hide, before;
    } cases[] = {
        {"hide-cursor view", 1, 0},
        {"plain view shows it", 0, 1},
        {"plain view, shown before", 0, 0},
    };
    GR_ViewState &vs = vp->getViewState();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vs.wordB = c.hide ? (vs.wordB | GR_B_HIDE_CURSOR) : (vs.wordB & ~uint32_t(GR_B_HIDE_CURSOR));
        RE_OGLRender::setCursorsHidden(c.before);
        UI_Event e = pointerEvent(5, 5, 0);
        vp->beginLocate(&e);
        EXPECT_EQ(RE_Cursor::isHidden(), c.hide);
        vp->endLocate(&e);
        EXPECT_EQ(RE_Cursor::isHidden(), c.before);
    }
    RE_OGLRender::setCursorsHidden(0);
}

// Under a private X server -----------------------------------------------------

// A detail look as the scene gadget's double: draws its detail through the
// geometry drawing layer in plain shading, and under its own pick name.
class BoxDetail : public UI3D_Detail {
public:
    BoxDetail(GR_DisplayOption *dopt, unsigned name) : myDopt(dopt), myName(name) {}
    void render(RE_OGLRender *r, int, int, int, int, void *) override
    {
        if (!r || !getDetail())
            return;
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glMultMatrixf(getTransform().data());
        r->setColorRGB(1, 0, 0);
        GR_DetailRender().drawShadedPlain(getDetail(), r, 1.0f, myDopt);
        glPopMatrix();
    }
    void drawPick(RE_OGLRender *r, int x, int y, int w, int h, void *) override
    {
        r->pushPickName(myName);
        render(r, x, y, w, h, nullptr);
        r->popPickName();
    }

private:
    GR_DisplayOption *myDopt;
    unsigned myName;
};

class DM_ViewportDrawTest : public soptest::SopFixture {
protected:
    static void SetUpTestSuite()
    {
        theX = new kvtest::XvfbServer();
        if (!theX->ok())
            return;
        theRender = new RE_OGLRender(nullptr);
        theRender->makeAppRender();
        RE_WindowInfo info;
        info.setTitle("viewport test");
        theWindow = new RE_Window(theRender->getServer(), info);
        theWindow->setGeometry(10, 10, 100, 100);
        theWindow->open();
    }
    static void TearDownTestSuite()
    {
        delete theWindow;
        theWindow = nullptr;
        delete theRender;
        theRender = nullptr;
        delete theX;
        theX = nullptr;
    }
    void SetUp() override
    {
        if (!theX->ok())
            GTEST_SKIP() << theX->why();
        SopFixture::SetUp();
        UI_Object::setGlobals(nullptr, &myQueue, theRender);
        scene.reset(new DM_SceneManager());
        vp.reset(new BareViewport(scene.get(), DM_VIEW_PERSPECTIVE));
        vp->onBegin = [](RE_OGLRender *r) { r->setContext(theWindow, 1); };
        theRender->setContext(theWindow, 1);
        // The camera 5 units back along +z, looking down -z at the origin.
        GR_ViewState &vs = vp->getViewState();
        vs.block().t.assign(0, 0, 5);
        vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        vs.color(GR_BACKGROUND) = UT_Color(2, 0, 0, 0);
    }
    void TearDown() override
    {
        if (!theX->ok())
            return;
        vp.reset();
        scene.reset();
        DMfreePickBuffers();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        SopFixture::TearDown();
    }
    // Adds a child that draws the box operator's detail moved by (dx, 0, 0).
    BoxDetail *addBox(float dx, unsigned name)
    {
        SOP_Node *box = make("box");
        GU_Detail *gdp = box->getCookedGeo(ctx);
        EXPECT_NE(gdp, nullptr);
        looks.emplace_back(new BoxDetail(&vp->getViewState(), name));
        return show(looks.back().get(), gdp, dx);
    }
    // Shows gdp moved by (dx, 0, 0) through look, as an open child.
    template <class Look>
    Look *show(Look *look, GU_Detail *gdp, float dx)
    {
        look->setDetail(gdp);
        look->setTransform(UT_Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, dx, 0, 0, 1));
        UI_Feel *child = vp->addLook(look);
        child->flags().set(UI_FEEL_OPEN, 1);
        children.emplace_back(child);
        return look;
    }
    static std::vector<unsigned char> pixel(int x, int y)
    {
        glFinish();
        std::vector<unsigned char> px(4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    static kvtest::XvfbServer *theX;
    static RE_OGLRender *theRender;
    static RE_Window *theWindow;
    UI_Queue myQueue{256};
    std::unique_ptr<DM_SceneManager> scene;
    std::unique_ptr<BareViewport> vp;
    std::vector<std::unique_ptr<BoxDetail>> looks;
    std::vector<std::unique_ptr<UI_Feel>> children;
};

kvtest::XvfbServer *DM_ViewportDrawTest::theX = nullptr;
RE_OGLRender *DM_ViewportDrawTest::theRender = nullptr;
RE_Window *DM_ViewportDrawTest::theWindow = nullptr;

TEST_F(DM_ViewportDrawTest, BoxDetailDrawsWhereTheCameraMapsIt)
{
    addBox(0, 1);
    vp->draw(theRender, 0, 0);
    EXPECT_EQ(vp->getDrawCount(), 1);
    // Where the pane maps the box's corners (0.5 units from the axis at 4.5
    // and 5.5 units from the eye) bounds what was drawn.
    float nearX = 0, nearY = 0, farX = 0, farY = 0;
    ASSERT_EQ(vp->projectToPane(UT_Vector3(0.5f, 0.5f, 0.5f), &nearX, &nearY), 0);
    ASSERT_EQ(vp->projectToPane(UT_Vector3(0.5f, 0.5f, -0.5f), &farX, &farY), 0);
    EXPECT_NEAR(nearX, 49.5f + 50.0f * 0.5f / (4.5f * 0.414214f), 0.01f);
    EXPECT_GT(nearX, farX);
    const int inside = int(std::floor(nearX)) - 1, outside = int(std::ceil(nearX)) + 1;
    EXPECT_GT(pixel(50, 50)[0], 0) << "centre";
    EXPECT_GT(pixel(inside, 50)[0], 0) << "just inside the near face";
    EXPECT_EQ(pixel(outside, 50)[0], 0) << "just outside";
    EXPECT_EQ(pixel(3, 3)[0], 0) << "corner";

    // A pane with a screen texture leaves a snapshot when one is wanted and
    // a material asks for the pane's pictures (or for any viewer's).
    int key = 0, other = 0;
    RE_ViewportTextures *reg = RE_ViewportTextures::getInstance();
    vp->setScreenTexture(&key);
    vp->draw(theRender, 0, 0);
    EXPECT_EQ(reg->getTextureCount(&key), 0);
    reg->setWanted(&key, 2);
    const struct {
        const char *what;
        const void *requester;
        int count, textures;
    } steps[] = {
        {"wanted, nobody asks", nullptr, 0, 0},
        {"another viewer's pictures asked", &other, 1, 0},
        {"this viewer's pictures asked", &key, 1, 1},
        {"no longer asked", &key, -1, 1},
        {"any viewer's pictures asked", nullptr, 1, 2},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        reg->addRequest(s.requester, s.count);
        vp->draw(theRender, 0, 0);
        EXPECT_EQ(reg->getTextureCount(&key), s.textures);
    }
    RE_ViewportTextures::resetForTest();
}

// A pane drawn off screen draws into a hidden window whose pixels (eight
// bytes each) count against the memory budget while it is held; a pane the
// budget refuses lets its window go and says why, and a pane as wide as a
// synth's panel may ask for is taken at no more than 8192 pixels a side.
std::string theOffScreenError;

TEST_F(DM_ViewportDrawTest, AnOffScreenPaneCountsItsWindowAgainstTheBudget)
{
    RE_WindowInfo info;
    info.offScreen = 1;
    info.setTitle("hidden");
    auto hidden = std::make_unique<DM_Viewport>(scene.get(), "hidden", DM_VIEW_PERSPECTIVE, &info);
    hidden->flags().set(UI_FEEL_OPEN, 1);
    hidden->setPixelRect(0, 0, 100, 80);
    const int64_t limit = UT_MemoryBudget::getLimit();
    const DM_ViewErrorFn handler = DMgetViewErrorHandler();
    DMsetViewErrorHandler([](const char *text) { theOffScreenError = text; });
    const int64_t before = UT_MemoryBudget::getHeld();
    hidden->draw(theRender, 0, 0);
    ASSERT_NE(hidden->getOffScreenWindow(), nullptr);
    EXPECT_EQ(UT_MemoryBudget::getHeld() - before, 100 * 80 * 8);

    // A budget with no room for a larger window: the window goes, its bytes
    // with it, and nothing is drawn.
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 1000);
    hidden->setPixelRect(0, 0, 200, 80);
    hidden->draw(theRender, 0, 0);
    EXPECT_EQ(hidden->getOffScreenWindow(), nullptr);
    EXPECT_EQ(UT_MemoryBudget::getHeld(), before);
    EXPECT_NE(theOffScreenError.find("200x80"), std::string::npos) << theOffScreenError;

    // A pane of a million pixels a side asks for 8192 at most.
    hidden->setPixelRect(0, 0, 1000000, 1000000);
    hidden->draw(theRender, 0, 0);
    EXPECT_EQ(hidden->getOffScreenWindow(), nullptr);
    EXPECT_NE(theOffScreenError.find("8192x8192"), std::string::npos) << theOffScreenError;

    // Room again: the window comes back, and gives its bytes back with the
    // pane.
    UT_MemoryBudget::setLimit(limit);
    hidden->setPixelRect(0, 0, 100, 80);
    hidden->draw(theRender, 0, 0);
    EXPECT_NE(hidden->getOffScreenWindow(), nullptr);
    EXPECT_EQ(UT_MemoryBudget::getHeld() - before, 100 * 80 * 8);
    hidden.reset();
    EXPECT_EQ(UT_MemoryBudget::getHeld(), before);
    DMsetViewErrorHandler(handler);
    theRender->setContext(theWindow, 1);
}

// The pixels of the block (x, y, w, h) that are red and not green: where
// the guides drew their x axis in the colour the tests give it.
int redPixels(int x, int y, int w, int h)
{
    glFinish();
    std::vector<unsigned char> px(size_t(4 * w * h));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        n += px[i] > 128 && px[i + 1] < 128;
    return n;
}

TEST_F(DM_ViewportDrawTest, TheViewsGuidesShowInThePane)
{
    GR_ViewState &vs = vp->getViewState();
    vs.wordB &= ~uint32_t(GR_B_GRID_XY | GR_B_GRID_XZ | GR_B_GRID_YZ | GR_B_FIELD_CHART |
                          GR_B_SAFE_AREA);
    vs.color(GR_X_AXES) = UT_Color(2, 1, 0, 0);
    vs.color(GR_Y_AXES) = UT_Color(2, 0, 1, 0);
    vs.color(GR_Z_AXES) = UT_Color(2, 0, 0, 1);

    // The origin axes alone, 0.3 of the home radius long: the first two
    // drawings build their list anew, then it stays until the radius
    // changes.
    GRresetGuides();
    vs.wordA = (vs.wordA | GR_A_GUIDE_ORIGIN) & ~uint32_t(GR_A_GUIDE_VIEW_AXES);
    vs.block().homeRadius = 5.0f;
    RE_OGLFont *font = theRender->getFont();
    for (int i = 0; i < 4; i++)
        vp->draw(theRender, 0, 0);
    EXPECT_EQ(GRgetGuideListBuilds(), 3);
    // The axes' letters leave the render's font as it was.
    EXPECT_EQ(theRender->getFont(), font);
    // 1.5 units right of the origin 5 units away: about 36 pixels right of
    // the centre; at radius 2, 14 pixels and its label. Nothing in the
    // gnomon's corner.
    EXPECT_GE(redPixels(74, 45, 10, 10), 10);
    EXPECT_EQ(redPixels(0, 0, 40, 40), 0);
    vs.block().homeRadius = 2.0f;
    vp->draw(theRender, 0, 0);
    vp->draw(theRender, 0, 0);
    EXPECT_EQ(GRgetGuideListBuilds(), 4);
    EXPECT_EQ(redPixels(74, 45, 10, 10), 0);

    // The gnomon alone: its origin about 16 pixels in from the lower-left
    // corner, its x axis 13 pixels to the right of it in a 61-pixel pane.
    vs.wordA = (vs.wordA | GR_A_GUIDE_VIEW_AXES) & ~uint32_t(GR_A_GUIDE_ORIGIN);
    struct Case {
        int w, h, builds;
    } cases[] = {{59, 100, 0}, {100, 59, 0}, {61, 61, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        GRresetGuides();
        vp->setPixelRect(0, 0, c.w, c.h);
        vp->draw(theRender, 0, 0);
        EXPECT_EQ(GRgetGuideListBuilds(), c.builds);
        const int red = redPixels(0, 0, 40, 40);
        if (c.builds)
            EXPECT_GE(red, 10);
        else
            EXPECT_EQ(red, 0);
    }
    // Redrawing or tracking the view calls the same list; turning it builds
    // a new one.
    vp->draw(theRender, 0, 0);
    vs.track(0.5f, 0.25f);
    vs.updateView();
    vp->draw(theRender, 0, 0);
    EXPECT_EQ(GRgetGuideListBuilds(), 1);
    vs.rotate(1, 30.0f);
    vp->draw(theRender, 0, 0);
    EXPECT_EQ(GRgetGuideListBuilds(), 2);
    EXPECT_GE(redPixels(0, 0, 40, 40), 5);

    GRresetGuides();
}

// A popup (the state menu the pane pops up) lies where the pane placed
// it, for panes at the window's corner and away from it (a control
// panel's view): drawn in the window's coordinates over the scene.
TEST_F(DM_ViewportDrawTest, APopupShowsWhereThePanePlacedIt)
{
    const float ppu = float(UIpixelsPerUnit(theRender));
    struct RedLook : UI_Look {
        void render(RE_OGLRender *r, int x, int y, int w, int h, void *) override
        {
            r->setColorRGB(1, 0, 0);
            r->fillRect(short(x), short(y), short(x + w - 1), short(y + h - 1));
        }
    } red;
    UI_Feel popup(nullptr, 12 / ppu, 12 / ppu);
    popup.setLook(&red);
    popup.flags().set(UI_FEEL_OPEN, 1);
    GR_ViewState &vs = vp->getViewState();
    vs.wordA &= ~uint32_t(GR_A_GUIDE_ORIGIN | GR_A_GUIDE_VIEW_AXES); // no red axes
    const struct {
        int x, y; // the pane's corner in the window
    } cases[] = {{0, 0}, {40, 30}, {45, 0}, {0, 45}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        vp->setPixelRect(c.x, c.y, 50, 50);
        // The window's own projection, as it draws its gadgets.
        theRender->applyViewport(0, 99, 0, 99);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        theRender->ortho2D(0, 100, 0, 100);
        UI_Event e = pointerEvent(10, 40);
        vp->showPopupFeel(&e, &popup);
        ASSERT_EQ(vp->getPopupFeel(), &popup);
        const int px = c.x + int(std::lround(popup.getUnitX() * ppu));
        const int py = c.y + int(std::lround(popup.getUnitY() * ppu));
        vp->draw(theRender, c.x, c.y);
        EXPECT_EQ(redPixels(px + 1, py + 1, 10, 10), 100);
        // Nothing red outside it.
        EXPECT_EQ(redPixels(0, 0, 100, 100), 144);
        vp->showPopupFeel(&e, nullptr);
    }
}

// A detail look that notes the display mode and depth test function in
// force when it draws.
class ModeProbe : public UI3D_Detail {
public:
    explicit ModeProbe(GR_ViewState *vs) : myVs(vs) {}
    void render(RE_OGLRender *r, int, int, int, int, void *) override
    {
        mode = myVs->getDisplayMode();
        depthFunc = r->getDepthFunc();
    }
    int mode = -1, depthFunc = -1;

private:
    GR_ViewState *myVs;
};

TEST_F(DM_ViewportDrawTest, DisplayModeDecidesTheDepthTestAndMovingDrawsWireframe)
{
    GR_ViewState &vs = vp->getViewState();
    ModeProbe probe(&vs);
    // The probe draws only with a detail.
    GU_Detail *gdp = make("box")->getCookedGeo(ctx);
    probe.setDetail(gdp);
    std::unique_ptr<UI_Feel> child(vp->addLook(&probe));
    child->flags().set(UI_FEEL_OPEN, 1);
    struct Case {
        const char *what;
        int mode, moving, moveWire;
        int drawnMode, depthFunc; // depth function: 7 ALWAYS kept, 1 LESS
    } cases[] = {
        {"wireframe keeps the depth test as it was", 1, 0, 0, 1, 7},
        {"shaded tests LESS", 2, 0, 0, 2, 1},
        {"shaded while moving draws wireframe", 2, 1, 1, 1, 7},
        {"moving without the option stays shaded", 2, 1, 0, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vs.wordB = (vs.wordB & ~(3u << GR_B_MODE_SHIFT)) | (uint32_t(c.mode) << GR_B_MODE_SHIFT);
        vs.wordB = c.moveWire ? (vs.wordB | GR_B_MOVE_WIRE) : (vs.wordB & ~uint32_t(GR_B_MOVE_WIRE));
        scene->pointerState().viewMoving = c.moving;
        theRender->setDepthFunc(7);
        vp->draw(theRender, 0, 0);
        EXPECT_EQ(probe.mode, c.drawnMode);
        EXPECT_EQ(probe.depthFunc, c.depthFunc);
        EXPECT_EQ(vs.getDisplayMode(), c.mode); // put back after the draw
    }
    child.reset();
}

TEST_F(DM_ViewportDrawTest, FogCoversTheSceneDrawOnly)
{
    struct FogProbe : UI3D_Detail {
        void render(RE_OGLRender *r, int, int, int, int, void *) override
        {
            on = r->getFog() || glIsEnabled(GL_FOG);
            glGetFloatv(GL_FOG_END, &end);
            GLint m = 0;
            glGetIntegerv(GL_FOG_MODE, &m);
            mode = m;
        }
        int on = -1, mode = 0;
        float end = 0;
    } probe;
    GU_Detail *gdp = make("box")->getCookedGeo(ctx);
    probe.setDetail(gdp);
    std::unique_ptr<UI_Feel> child(vp->addLook(&probe));
    child->flags().set(UI_FEEL_OPEN, 1);
    GR_ViewState &vs = vp->getViewState();
    vp->draw(theRender, 0, 0);
    EXPECT_EQ(probe.on, 0);
    vs.fog.mode = 2;
    vs.fog.start = 5;
    vs.fog.end = 3; // never below the start
    vp->draw(theRender, 0, 0);
    EXPECT_EQ(probe.on, 1);
    EXPECT_EQ(probe.mode, GL_EXP);
    EXPECT_EQ(probe.end, 5.0f);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    vp->removeChildFeel(child.get());
}

// The scene passes draw inside the pane's own overlay state: one level of
// the render's plane stack above the draw's caller for the scene look,
// and one more for a child, whose feel enters its own.
TEST_F(DM_ViewportDrawTest, TheScenePassesDrawInThePanesOwnPlaneState)
{
    struct DepthLook : UI3D_SceneLook {
        explicit DepthLook(GR_ViewState *vs) : UI3D_SceneLook(vs) {}
        void renderBackground(RE_OGLRender *r, int x, int y, int w, int h, int how) override
        {
            background = r->getPlaneDepth();
            UI3D_SceneLook::renderBackground(r, x, y, w, h, how);
        }
        int background = -1;
    };
    struct DepthProbe : UI3D_Detail {
        void render(RE_OGLRender *r, int, int, int, int, void *) override
        {
            depth = r->getPlaneDepth();
        }
        int depth = -1;
    } probe;
    DepthLook *look = new DepthLook(&vp->getViewState());
    vp->setSceneLook(std::unique_ptr<UI3D_SceneLook>(look));
    std::unique_ptr<UI_Feel> child(vp->addLook(&probe));
    child->flags().set(UI_FEEL_OPEN, 1);
    const int outside = theRender->getPlaneDepth();
    vp->draw(theRender, 0, 0);
    EXPECT_EQ(look->background, outside + 1);
    EXPECT_EQ(probe.depth, outside + 2);
    EXPECT_EQ(theRender->getPlaneDepth(), outside);
    vp->removeChildFeel(child.get());
}

// A shaded draw with transparency on draws the children opaque (pass 1,
// no blending, depth writes on), then the scene transparent (pass 2,
// blending SRC_ALPHA, ONE_MINUS_SRC_ALPHA, no depth writes); afterwards
// blending is off and depth writes are back. A wireframe draw has no
// transparent pass.
TEST_F(DM_ViewportDrawTest, TransparencyDrawsTheChildrenOpaqueThenTheSceneBlended)
{
    struct BlendProbe : UI3D_Detail {
        struct Drawn {
            int pass, blend, src, dst, depthWrites;
            bool operator==(const Drawn &o) const
            {
                return pass == o.pass && blend == o.blend && src == o.src && dst == o.dst &&
                       depthWrites == o.depthWrites;
            }
        };
        explicit BlendProbe(GR_ViewState *vs) : vs(vs) {}
        void render(RE_OGLRender *, int, int, int, int, void *) override
        {
            GLint src = 0, dst = 0;
            GLboolean mask = GL_FALSE;
            glGetIntegerv(GL_BLEND_SRC, &src);
            glGetIntegerv(GL_BLEND_DST, &dst);
            glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
            const int blend = glIsEnabled(GL_BLEND);
            drawn.push_back({vs->transparentPass, blend, blend ? int(src) : -1,
                             blend ? int(dst) : -1, mask ? 1 : 0});
        }
        GR_ViewState *vs;
        std::vector<Drawn> drawn;
    };
    GR_ViewState &vs = vp->getViewState();
    BlendProbe probe(&vs);
    probe.setDetail(make("box")->getCookedGeo(ctx));
    std::unique_ptr<UI_Feel> child(vp->addLook(&probe));
    child->flags().set(UI_FEEL_OPEN, 1);
    using D = BlendProbe::Drawn;
    const D opaque{1, 0, -1, -1, 1};
    const D blended{2, 1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 0};
    const struct {
        const char *what;
        int mode, transparency;
        std::vector<D> want;
    } cases[] = {
        {"shaded, transparency on", 2, 1, {opaque, blended}},
        {"the other shaded mode, transparency on", 3, 1, {opaque, blended}},
        {"shaded, transparency off", 2, 0, {opaque}},
        {"wireframe, transparency on", 1, 1, {opaque}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        vs.wordB = (vs.wordB & ~(3u << GR_B_MODE_SHIFT)) | (uint32_t(c.mode) << GR_B_MODE_SHIFT);
        vs.wordB = c.transparency ? (vs.wordB | GR_B_TRANSPARENCY)
                                  : (vs.wordB & ~uint32_t(GR_B_TRANSPARENCY));
        vs.wordB &= ~uint32_t(GR_B_PROJECTED_TEXTURES);
        probe.drawn.clear();
        vp->draw(theRender, 0, 0);
        EXPECT_TRUE(probe.drawn == c.want);
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_TRUE(mask);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
    vp->removeChildFeel(child.get());
}

// A detail look that notes, at every draw, the pass it is drawn in and the
// render's blending and depth test then.
class PassProbe : public UI3D_Detail {
public:
    struct Drawn {
        int pass, spotPass;
        std::string light; // the view's light of the pass ("" none)
        int passArg, locked, src, dst, depthFunc, spotLights, suppressed;
    };
    explicit PassProbe(GR_ViewState *vs) : myVs(vs) {}
    void render(RE_OGLRender *r, int, int, int, int, void *) override
    {
        Drawn d;
        d.pass = myVs->transparentPass;
        d.spotPass = myVs->spotPass;
        RE_Light *l = myVs->lightIndex >= 0 ? r->getLight(myVs->lightIndex) : nullptr;
        d.light = l ? l->getName() : "";
        d.passArg = r->getSpotLight() ? r->getSpotPassArg() : -1;
        d.locked = r->isBlendLocked();
        r->getBlendFunc(&d.src, &d.dst);
        if (!d.locked)
            d.src = d.dst = -1;
        d.depthFunc = r->getDepthFunc();
        d.spotLights = r->getSpotLights();
        d.suppressed = r->areSpotTexturesSuppressed();
        drawn.push_back(d);
    }
    std::vector<Drawn> drawn;

private:
    GR_ViewState *myVs;
};

TEST_F(DM_ViewportDrawTest, SpotlightPassesRunPerConeAndMapBeforeTheMultipliedScene)
{
    GR_ViewState &vs = vp->getViewState();
    PassProbe probe(&vs), other(&vs);
    GU_Detail *gdp = make("box")->getCookedGeo(ctx);
    // a: a cone with a projected map; b: a point light; c: a cone, which
    // lights both details and still has one pass of its own.
    RE_Light a("a"), b("b"), c("c");
    a.setKind(RE_Light::SPOT | RE_Light::SHADOW_MAP);
    c.setKind(RE_Light::SPOT);
    std::vector<std::unique_ptr<UI_Feel>> kids;
    for (PassProbe *p : {&probe, &other}) {
        p->setDetail(gdp);
        kids.emplace_back(vp->addLook(p));
        kids.back()->flags().set(UI_FEEL_OPEN, 1);
    }
    using D = PassProbe::Drawn;
    // Blend factors as setBlendFunc codes: (8, 0) ONE, ONE adds; (1, 7)
    // DST_COLOR, ZERO multiplies. Depth: 1 LESS, 2 EQUAL.
    const D first{1, 1, "a", 1, 0, -1, -1, 1, 0, 0};
    const D aCone{1, 1, "a", 0, 1, 8, 0, 2, 0, 0};
    const D cCone{1, 1, "c", 0, 1, 8, 0, 2, 0, 0};
    const D multiplied{3, 0, "", -1, 1, 1, 7, 2, 1, 0};
    const D transparentAfter{2, 0, "", -1, 1, 1, 7, 2, 1, 0};
    struct Case {
        const char *what;
        int mode, spots, transparency;
        std::vector<RE_Light *> lights; // of the first probe
        std::vector<D> want;            // its draws
    } cases[] = {
        {"option off: one opaque draw, projections suppressed", 2, 0, 0, {&a, &b, &c},
         {{1, 0, "", -1, 0, -1, -1, 1, 0, 1}}},
        // (the suppression stays as the shaded draw before left it)
        {"wireframe runs no spotlight passes", 1, 1, 0, {&a, &b, &c},
         {{1, 0, "", -1, 0, -1, -1, 7, 0, 1}}},
        {"no spotlight: nothing locked, the pass number still 3", 2, 1, 0, {&b},
         {{3, 0, "", -1, 0, -1, -1, 1, 0, 0}}},
        {"map, then cones added, then the multiplied scene", 2, 1, 0, {&a, &b, &c},
         {first, aCone, cCone, multiplied}},
        {"with transparency the multiplied children come before the transparent pass",
         2, 1, 1, {&a, &b, &c}, {first, aCone, cCone, multiplied, transparentAfter}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        vs.wordB = (vs.wordB & ~(3u << GR_B_MODE_SHIFT)) | (uint32_t(k.mode) << GR_B_MODE_SHIFT);
        vs.wordB = k.spots ? (vs.wordB | GR_B_PROJECTED_TEXTURES)
                           : (vs.wordB & ~uint32_t(GR_B_PROJECTED_TEXTURES));
        vs.wordB = k.transparency ? (vs.wordB | GR_B_TRANSPARENCY)
                                  : (vs.wordB & ~uint32_t(GR_B_TRANSPARENCY));
        probe.setLights(k.lights);
        other.setLights(k.lights.size() > 1 ? std::vector<RE_Light *>{&c}
                                            : std::vector<RE_Light *>{});
        probe.drawn.clear();
        other.drawn.clear();
        theRender->setDepthFunc(7);
        vp->draw(theRender, 0, 0);
        ASSERT_EQ(probe.drawn.size(), k.want.size());
        for (size_t i = 0; i < k.want.size(); i++) {
            SCOPED_TRACE(i);
            const D &g = probe.drawn[i], &w = k.want[i];
            EXPECT_EQ(g.pass, w.pass);
            EXPECT_EQ(g.spotPass, w.spotPass);
            EXPECT_EQ(g.light, w.light);
            EXPECT_EQ(g.passArg, w.passArg);
            EXPECT_EQ(g.locked, w.locked);
            EXPECT_EQ(g.src, w.src);
            EXPECT_EQ(g.dst, w.dst);
            EXPECT_EQ(g.depthFunc, w.depthFunc);
            EXPECT_EQ(g.spotLights, w.spotLights);
            EXPECT_EQ(g.suppressed, w.suppressed);
        }
        // Every detail draws in every pass, whatever lights it.
        EXPECT_EQ(other.drawn.size(), probe.drawn.size());
        // Nothing of the passes outlives the draw.
        EXPECT_EQ(theRender->isBlendLocked(), 0);
        EXPECT_EQ(theRender->getSpotLights(), 0);
        EXPECT_EQ(theRender->getSpotLight(), nullptr);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(vs.lightIndex, -1);
        EXPECT_EQ(vs.spotPass, 0);
    }
    for (auto &k : kids)
        vp->removeChildFeel(k.get());
}

// A spot light 3 units above a 6 by 6 grid that faces the camera, aimed
// straight down at it with a cone of 30 degrees and 10 of fall-off.
class DM_ViewportSpotTest : public DM_ViewportDrawTest {
protected:
    void SetUp() override
    {
        DM_ViewportDrawTest::SetUp();
        if (IsSkipped())
            return;
        GR_ViewState &vs = vp->getViewState();
        vs.wordB = (vs.wordB & ~(3u << GR_B_MODE_SHIFT)) | (2u << GR_B_MODE_SHIFT);
        vs.wordB |= GR_B_PROJECTED_TEXTURES;
        // No guides over the grid.
        vs.wordA &= ~uint32_t(GR_A_GUIDE_ORIGIN | GR_A_GUIDE_VIEW_AXES);
        spot.setKind(RE_Light::SPOT);
        spot.setPosition(0, 0, 3);
        spot.setDirection(0, 0, -1);
        spot.setColor(0.5f, 0.5f, 0.5f);
        spot.setCone(30, 10, 1);
        const UT_Matrix4 at(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1);
        spot.setTransform(at.data());
        lamp.setPosition(0, 0, 10);
        lamp.setColor(0.25f, 0.25f, 0.25f);
        grid.setDetail(make("grid")->getCookedGeo(ctx));
        grid.setTransform(UT_Matrix4(6, 0, 0, 0, 0, 6, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
        child.reset(vp->addLook(&grid));
        child->flags().set(UI_FEEL_OPEN, 1);
    }
    void TearDown() override
    {
        if (child)
            vp->removeChildFeel(child.get());
        child.reset();
        DM_ViewportDrawTest::TearDown();
    }
    // The red channel along the pane's middle row, from the centre out to
    // the right edge, after a draw with the grid lit by lights.
    std::vector<int> row(const std::vector<RE_Light *> &lights)
    {
        grid.setLights(lights);
        vp->draw(theRender, 0, 0);
        std::vector<int> out;
        for (int x = 50; x < 100; x++)
            out.push_back(pixel(x, 50)[0]);
        return out;
    }

    RE_Light spot{"spot"}, lamp{"lamp"};
    UI3D_Detail grid;
    std::unique_ptr<UI_Feel> child;
};

TEST_F(DM_ViewportSpotTest, TheConeLightsTheGridWithASoftEdge)
{
    const std::vector<int> lit = row({&spot});
    // Bright under the light, dark beyond the cone's reach (tan 25 degrees
    // times 3 is 1.4 units out; the pane's edge lies 2 units out).
    EXPECT_GT(lit.front(), 60);
    EXPECT_LT(lit.back(), 3);
    int between = 0;
    for (size_t i = 1; i < lit.size(); i++) {
        EXPECT_LE(lit[i], lit[i - 1] + 2) << i;
        between += lit[i] > 10 && lit[i] < lit.front() - 10;
    }
    EXPECT_GE(between, 3) << "the edge falls off over several pixels";

    // Without the option the cone is the GL light's, cut off at the grid's
    // corners and centre only: the centre is lit, and no soft rim of the
    // projected cone remains beyond it.
    vp->getViewState().wordB &= ~uint32_t(GR_B_PROJECTED_TEXTURES);
    const std::vector<int> plain = row({&spot});
    EXPECT_NE(plain, lit);
}

TEST_F(DM_ViewportSpotTest, TheConeAddsToTheOtherLightsOfTheDetail)
{
    const std::vector<int> spotOnly = row({&spot});
    const std::vector<int> lampOnly = row({&lamp});
    const std::vector<int> both = row({&spot, &lamp});
    ASSERT_EQ(both.size(), spotOnly.size());
    // The lamp lights the whole row; the cone adds to it where it reaches.
    EXPECT_GT(lampOnly.back(), 20);
    EXPECT_NEAR(both.back(), lampOnly.back(), 2);
    for (size_t i = 0; i < both.size(); i += 7) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(both[i], std::min(255, spotOnly[i] + lampOnly[i]), 3);
    }
}

TEST_F(DM_ViewportSpotTest, AProjectedMapShowsInsideItsFrustumOnly)
{
    // The program's default picture (a white ring left of a white square
    // on dark grey) projected straight down from the light through a lens
    // of aperture 41.24 over focal 50: at the grid, 3 units away, it spans
    // 3 × 41.24 / 50 = 2.47 units, 59.8 pixels at the 24.1 pixels a unit
    // the camera gives there, centred on the pane.
    RE_Light map("map");
    map.setKind(0);
    map.setPosition(0, 0, 3);
    map.setColor(0.5f, 0.5f, 0.5f);
    const UT_Matrix4 at(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1);
    map.setTransform(at.data());
    map.setShadowMap((kvtest::sourceDir() + "/data/Map/default.tif").c_str());
    ASSERT_NE(map.getShadowMap(), nullptr);
    const std::vector<int> lit = row({&map});
    ASSERT_GT(map.getShadowMap()->getTextureId(), 0);
    // Pixel k of the row shows the picture's column u = 0.5 + (k + 0.5) / 59.8.
    auto at_u = [&](double u) { return lit[size_t((u - 0.5) * 59.8)]; };
    EXPECT_GT(at_u(0.76), 60) << "the square's middle";
    EXPECT_LT(at_u(0.58), at_u(0.76) / 2) << "the grey between ring and square";
    EXPECT_GT(at_u(0.58), 2) << "the grey still passes some light";
    EXPECT_EQ(lit.back(), 0) << "beyond the picture the light casts nothing";
    EXPECT_EQ(at_u(1.02), 0) << "just beyond the picture's edge";
}

TEST_F(DM_ViewportDrawTest, EmptySceneTriesEveryBoxAndFindsNothing)
{
    UI_Event e = pointerEvent(50, 50);
    unsigned *buffer = nullptr;
    UI_Look *found = reinterpret_cast<UI_Look *>(1);
    EXPECT_EQ(vp->pickDetail(&e, 1, &buffer, &found), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(vp->lastPickSizes(), (std::vector<int>{7, 10, 12, 13}));
}

// OpenGL's selection of the scene's looks in the box of edge size whose
// lower-left pixel is (x, y): the pick matrix, then the view's frustum.
std::vector<unsigned> referencePick(GR_ViewState &vs,
                                    std::vector<std::unique_ptr<BoxDetail>> &looks,
                                    RE_OGLRender *r, int x, int y, int size)
{
    const GR_ProjectionWindow win = vs.computeProjection(100, 100);
    std::vector<GLuint> ref(256, 0);
    glViewport(0, 0, 100, 100);
    glSelectBuffer(GLsizei(ref.size()), ref.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    GLint viewport[4] = {0, 0, 100, 100};
    gluPickMatrix(x + size / 2.0, y + size / 2.0, size, size, viewport);
    glFrustum(win.left, win.right, win.bottom, win.top, win.nearDist, win.farDist);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(vs.viewTransform().data());
    for (auto &look : looks)
        look->drawPick(r, 0, 0, 0, 0, nullptr);
    const int hits = glRenderMode(GL_RENDER);
    std::vector<unsigned> out;
    for (int h = 0, at = 0; h < hits; h++) {
        const int words = 3 + int(ref[size_t(at)]);
        out.insert(out.end(), ref.begin() + at, ref.begin() + at + words);
        at += words;
    }
    return out;
}

void expectSameRecords(const unsigned *got, int hits, const std::vector<unsigned> &want)
{
    size_t at = 0;
    for (int h = 0; h < hits; h++) {
        ASSERT_LT(at, want.size()) << "more hits than OpenGL's";
        const unsigned names = got[at];
        ASSERT_EQ(names, want[at]);
        // Depths are scaled to the full unsigned range.
        EXPECT_NEAR(got[at + 1] / 4294967295.0, want[at + 1] / 4294967295.0, 1e-5);
        EXPECT_NEAR(got[at + 2] / 4294967295.0, want[at + 2] / 4294967295.0, 1e-5);
        for (unsigned k = 0; k < names; k++)
            EXPECT_EQ(got[at + 3 + k], want[at + 3 + k]);
        at += 3 + names;
    }
    EXPECT_EQ(at, want.size()) << "fewer hits than OpenGL's";
}

TEST_F(DM_ViewportDrawTest, HitRecordsMatchOpenGLSelectionThroughAPickMatrix)
{
    // Two boxes 1.5 units apart: near the gap's edge of the left one the
    // 7-pixel box sees only the left box.
    addBox(-0.75f, 11);
    addBox(0.75f, 12);
    GR_ViewState &vs = vp->getViewState();
    float edgeX = 0, edgeY = 0;
    ASSERT_EQ(vp->projectToPane(UT_Vector3(-0.25f, 0, 0.5f), &edgeX, &edgeY), 0);
    const int px = int(edgeX) - 2, py = 50;
    UI_Event e = pointerEvent(px, py);
    unsigned *buffer = nullptr;
    UI_Look *found = nullptr;
    const int hits = vp->pickDetail(&e, 1, &buffer, &found);
    ASSERT_EQ(hits, 1);
    ASSERT_EQ(vp->lastPickSizes(), std::vector<int>{7});
    EXPECT_EQ(buffer[3], 11u);
    expectSameRecords(buffer, hits, referencePick(vs, looks, theRender, px - 3, py - 3, 7));

    // One-pixel boxes swept across the right box's outer edge, far from
    // the pane's origin where a misplaced pick window shows most.
    vp->setPickSize(2);
    ASSERT_EQ(vp->projectToPane(UT_Vector3(1.25f, 0, 0.5f), &edgeX, &edgeY), 0);
    int seen = 0;
    for (int x = int(edgeX) - 3; x <= int(edgeX) + 3; x++) {
        SCOPED_TRACE(x);
        UI_Event at = pointerEvent(x, py);
        const int n = vp->pickDetail(&at, 1, &buffer, &found);
        seen += n;
        expectSameRecords(buffer, n, referencePick(vs, looks, theRender, x, py, 1));
    }
    EXPECT_GT(seen, 0);
    EXPECT_LT(seen, 7);
}

// Two guide handles draw a square over the pane's centre, the inactive one
// nearer the camera. The guide pick, through OpenGL's selection, draws the
// active handles only and finds the active one under its index and its own
// name; the element pick that snapping reads still sees every handle in its
// own layout (kind, handle, index).
TEST_F(DM_ViewportDrawTest, TheGuidePickSeesOnlyTheActiveHandles)
{
    struct SquareHandle : DM_GuideHandle {
        explicit SquareHandle(float z) : z(z) {}
        void draw(RE_OGLRender *, int, int) override {}
        void drawActiveForPick(RE_OGLRender *r, int, int) override
        {
            r->pushPickName(77);
            square();
            r->popPickName();
        }
        void drawForPick(RE_OGLRender *r, int, int, int index) override
        {
            r->pushPickName(DM_PICK_GUIDE_POINT);
            r->pushPickName(unsigned(index));
            r->pushPickName(5);
            square();
            r->popPickName();
            r->popPickName();
            r->popPickName();
        }
        void pickHit(const unsigned *names, int count) override
        {
            hit.assign(names, names + count);
            hits++;
        }
        void square() const
        {
            glBegin(GL_QUADS);
            glVertex3f(-0.5f, -0.5f, z);
            glVertex3f(0.5f, -0.5f, z);
            glVertex3f(0.5f, 0.5f, z);
            glVertex3f(-0.5f, 0.5f, z);
            glEnd();
        }
        float z;
        std::vector<unsigned> hit;
        int hits = 0;
    };
    SquareHandle a(0.0f), b(0.5f);
    scene->addGuideHandle(&a);
    scene->addGuideHandle(&b);
    scene->setOverride(vp.get());
    UI_Value pointer(std::vector<float>{50, 50}.data(), 2);
    UI_Event source(&pointer, scene.get(), nullptr, DM_ACTION_PRESS);

    EXPECT_EQ(scene->pickGuide(&source), nullptr) << "no handle is active";
    a.flags = DM_GuideHandle::ACTIVE;
    EXPECT_EQ(scene->pickGuide(&source), &a);
    EXPECT_EQ(a.hits, 1);
    EXPECT_EQ(a.hit, (std::vector<unsigned>{77}));
    EXPECT_EQ(b.hits, 0);
    // Beside the squares nothing is picked.
    pointer.setValues(std::vector<float>{5, 5}.data(), 2);
    EXPECT_EQ(scene->pickGuide(&source), nullptr);

    DM_PickHit hit;
    ASSERT_EQ(scene->viewportPick(vp.get(), 50, 50, DM_PICK_GUIDE_POINT, hit), 1);
    EXPECT_EQ(hit.record, (std::vector<int>{3, int(DM_PICK_GUIDE_POINT), 1, 5}))
        << "the nearer, inactive handle";
    scene->setOverride(nullptr);
    scene->clearGuideHandles();
}

// The viewport's own detail looks (not the double): drawn and picked by
// the geometry drawing layer with the viewport's display options.
class DM_ViewportPickTest : public DM_ViewportDrawTest {
protected:
    void SetUp() override
    {
        DM_ViewportDrawTest::SetUp();
        if (IsSkipped())
            return;
        vp->getViewState().pickMask = GR_PICK_PRIMS;
    }
    void TearDown() override
    {
        children.clear();
        details.clear();
        DM_ViewportDrawTest::TearDown();
    }
    UI3D_Detail *addDetail(GU_Detail *gdp, float dx = 0)
    {
        details.emplace_back(new UI3D_Detail());
        return show(details.back().get(), gdp, dx);
    }
    // The world point on the plane z = 0 under the pane position (x, y)
    // given in pixel edges (not centres): orthographic camera only.
    UT_Vector3 worldAt(float x, float y)
    {
        UT_Vector3 o, d;
        EXPECT_EQ(vp->mapToWorld(x - 0.5f, y - 0.5f, o, d), 0);
        return UT_Vector3(o.x(), o.y(), 0);
    }
    // A thin quad over the pixel span [x0, x1] × [49, 51].
    void quadOver(GU_Detail &gdp, float x0, float x1)
    {
        const UT_Vector3 a = worldAt(x0, 49), b = worldAt(x1, 51);
        GEO_PrimPoly *p = GU_PrimPoly::build(&gdp, 4, 0, 1);
        const float xy[4][2] = {{a.x(), a.y()}, {b.x(), a.y()}, {b.x(), b.y()}, {a.x(), b.y()}};
        for (unsigned k = 0; k < 4; k++)
            p->getVertex(k).getPt()->setPos(UT_Vector4(xy[k][0], xy[k][1], 0, 1));
    }
    void orthographic()
    {
        GR_ViewState &vs = vp->getViewState();
        vs.setOrtho(1);
        vs.block().orthoWidth = 4;
        vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    }

    std::vector<std::unique_ptr<UI3D_Detail>> details;
};

TEST_F(DM_ViewportPickTest, TheBoxIsPickedUnderThePointerAndNothingBesideIt)
{
    GU_Detail *box = make("box")->getCookedGeo(ctx);
    ASSERT_NE(box, nullptr);
    UI3D_Detail *look = addDetail(box);
    // It draws through the drawing layer with the viewport's options.
    vp->draw(theRender, 0, 0);
    EXPECT_GT(pixel(50, 50)[0] + pixel(50, 50)[1] + pixel(50, 50)[2], 0);
    EXPECT_EQ(pixel(3, 3)[0], 0);

    struct Case {
        const char *what;
        float x, y;
        unsigned mask;
        int hit;
        int kind; // first name of the record
    } cases[] = {
        {"faces at the centre", 50, 50, GR_PICK_PRIMS, 1, 0x30},
        {"faces beside the box", 5, 50, GR_PICK_PRIMS, 0, 0},
        {"faces, other corner", 50, 95, GR_PICK_PRIMS, 0, 0},
        {"edges at the centre are too far", 50, 50, GR_PICK_EDGES, 0, 0},
        {"points only where markers are shown", 50, 50, GR_PICK_POINTS, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DM_PickHit hit;
        EXPECT_EQ(scene->viewportPick(vp.get(), c.x, c.y, c.mask, hit), c.hit);
        if (!c.hit) {
            EXPECT_TRUE(hit.record.empty());
            continue;
        }
        ASSERT_EQ(hit.record.size(), 3u);
        EXPECT_EQ(hit.record[0], 2);
        EXPECT_EQ(hit.record[1], c.kind);
        EXPECT_EQ(hit.detail, box);
        // The nearest face is the one facing the camera (z = +0.5).
        ASSERT_GE(hit.record[2], 0);
        ASSERT_LT(unsigned(hit.record[2]), box->numPrimitives());
        EXPECT_NEAR(box->primitive(unsigned(hit.record[2]))->baryCenter().z(), 0.5f, 1e-5f);
    }
    // The view state's pick mask is back as it was.
    EXPECT_EQ(vp->getViewState().pickMask, unsigned(GR_PICK_PRIMS));

    // An edge of the front face: the pointer over its right edge.
    float ex = 0, ey = 0;
    ASSERT_EQ(vp->projectToPane(UT_Vector3(0.5f, 0, 0.5f), &ex, &ey), 0);
    DM_PickHit edge;
    ASSERT_EQ(scene->viewportPick(vp.get(), ex, ey, GR_PICK_EDGES, edge), 1);
    ASSERT_EQ(edge.record.size(), 5u);
    EXPECT_EQ(edge.record[1], int(GR_PICK_EDGES));
    for (int k : {3, 4}) {
        ASSERT_LT(unsigned(edge.record[size_t(k)]), box->numPoints());
        EXPECT_NEAR(box->point(unsigned(edge.record[size_t(k)]))->getPos().x(), 0.5f, 1e-5f);
    }
    // The scene's snapping reads the same record: the edge's nearest point
    // to the pointer lies on the edge at the pointer's height.
    UT_Vector3 a, b;
    EXPECT_EQ(scene->pickGeometryPosition(edge, box, a, b), DM_PICKED_EDGE);
    (void)look;
}

TEST_F(DM_ViewportPickTest, AdaptivePickNarrowsToOneOrKeepsTheLastHits)
{
    orthographic();
    vp->setPaneSize(100, 100);
    struct Case {
        const char *what;
        std::vector<std::pair<float, float>> spans; // pixel spans in x
        int hits;
        std::vector<int> sizes;
    } cases[] = {
        // The 7-pixel box [47, 54] sees three quads, the 4-pixel box
        // [48, 52] only the middle one.
        {"three in 7, one in 4", {{47.2f, 47.8f}, {49.5f, 50.5f}, {53.2f, 53.8f}}, 1, {7, 4}},
        // Nothing in [47, 54], two in [45, 55], nothing in [46, 54]: the
        // two hits of the 10-pixel box.
        {"none in 7, two in 10, none in 8", {{45.2f, 45.8f}, {54.3f, 54.8f}}, 2, {7, 10, 8}},
        {"nothing anywhere", {}, 0, {7, 10, 12, 13}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail gdp;
        for (const auto &span : c.spans)
            quadOver(gdp, span.first, span.second);
        UI3D_Detail *look = addDetail(&gdp);
        UI_Event e = pointerEvent(50, 50);
        unsigned *buffer = nullptr;
        UI_Look *found = nullptr;
        EXPECT_EQ(vp->pickDetail(&e, 1, &buffer, &found), c.hits);
        EXPECT_EQ(vp->lastPickSizes(), c.sizes);
        // The records name the quads by their primitive numbers.
        if (c.hits == 1) {
            EXPECT_EQ(buffer[0], 2u);
            EXPECT_EQ(buffer[3], unsigned(GR_PICK_FACE_NAME));
            EXPECT_EQ(buffer[4], 1u);
        }
        vp->removeChildFeel(children.back().get());
        children.pop_back();
        (void)look;
    }
}

TEST_F(DM_ViewportPickTest, TheScenesDetailShowsInEveryViewportThroughItsLook)
{
    GU_Detail *box = make("box")->getCookedGeo(ctx);
    ASSERT_NE(box, nullptr);
    int announced = 0;
    AnnouncementCounter counter(&announced);
    scene->sceneChangeValue().addInterest(
        &counter, static_cast<UI_EventMethod>(&AnnouncementCounter::count));
    EXPECT_EQ(scene->setSceneDetail(box, 0), 1);
    scene->detailLook().setNeedsRebuild(0);
    EXPECT_EQ(scene->setSceneDetail(box, 0), 0);
    EXPECT_FALSE(scene->detailLook().needsRebuild());
    EXPECT_EQ(scene->setSceneDetail(box, 1), 1);
    EXPECT_TRUE(scene->detailLook().needsRebuild());
    myQueue.deliverPass();
    EXPECT_EQ(announced, 2);
    scene->sceneChangeValue().removeInterest(&counter);

    // The viewport's first child shows it.
    ASSERT_NE(vp->getSceneChild(), nullptr);
    EXPECT_EQ(vp->getChild(0), vp->getSceneChild());
    vp->draw(theRender, 0, 0);
    EXPECT_GT(pixel(50, 50)[0] + pixel(50, 50)[1] + pixel(50, 50)[2], 0);
    DM_PickHit hit;
    ASSERT_EQ(scene->viewportPick(vp.get(), 50, 50, GR_PICK_PRIMS, hit), 1);
    EXPECT_EQ(hit.detail, box);
    EXPECT_EQ(scene->detailLook().pickCache().buildCount(), 1);
    // Moved points: the scene invalidates its look and the next pick
    // works from the new positions.
    for (unsigned i = 0; i < box->numPoints(); i++) {
        UT_Vector4 p = box->point(i)->getPos();
        p.x() += 3;
        box->point(i)->setPos(p);
    }
    scene->invalidateDetailLook();
    EXPECT_TRUE(scene->detailLook().needsRebuild());
    EXPECT_EQ(scene->viewportPick(vp.get(), 50, 50, GR_PICK_PRIMS, hit), 0);
    EXPECT_EQ(scene->detailLook().pickCache().buildCount(), 2);
    float x = 0, y = 0;
    ASSERT_EQ(vp->projectToPane(UT_Vector3(3, 0, 0.5f), &x, &y), 0);
    EXPECT_EQ(scene->viewportPick(vp.get(), x, y, GR_PICK_PRIMS, hit), 1);
    // The scene going first takes its look out of the viewport.
    vp->detachScene();
    EXPECT_EQ(vp->getSceneChild(), nullptr);
}

} // namespace

namespace {

// Records, for each group event of the project's channel manager, whether
// the project was loading, and tells the viewport that its view changed.
class LoadProbe : public CH_GroupListener {
public:
    void groupsChanged(int, void *) override
    {
        if (OP_RootNetwork *root = OPgetRootNetwork())
            loading.push_back(root->isLoading());
        if (vp)
            vp->notifyViewChanged(nullptr, 1);
    }
    DM_Viewport *vp = nullptr;
    std::vector<int> loading;
};

class DM_ViewportLoadTest : public kvtest::WiredTree {};

// A project being loaded moves cameras that nobody follows yet: the view
// change is not announced then; the display change still is, and outside a
// load the view change is again.
TEST_F(DM_ViewportLoadTest, ViewChangesGoUnannouncedWhileAProjectLoads)
{
    UI_Queue queue{256};
    UI_Object::setGlobals(nullptr, &queue, nullptr);
    {
        DM_SceneManager scene;
        BareViewport vp(&scene, DM_VIEW_PERSPECTIVE);
        int views = 0, displays = 0;
        AnnouncementCounter viewCount(&views), displayCount(&displays);
        vp.viewChangeValue().addInterest(
            &viewCount, static_cast<UI_EventMethod>(&AnnouncementCounter::count));
        vp.displayChangeValue().addInterest(
            &displayCount, static_cast<UI_EventMethod>(&AnnouncementCounter::count));

        OP_RootNetwork *root = OPgetRootNetwork();
        ASSERT_NE(root, nullptr);
        CH_Manager *m = root->getCommandManager();
        ASSERT_NE(m, nullptr);
        m->addGroup(new CH_Group("rig"), 0);
        LoadProbe probe;
        probe.vp = &vp;
        m->setGroupListener(&probe);
        // Loading a project (not merged) first clears the groups, which the
        // listener hears while the load is under way.
        std::istringstream empty("");
        root->load(empty, 0, 0, nullptr, 0);
        m->setGroupListener(nullptr);
        queue.deliverPass();
        ASSERT_EQ(probe.loading, (std::vector<int>{1}));
        EXPECT_EQ(views, 0);

        vp.notifyDisplayChanged(nullptr, 1);
        vp.notifyViewChanged(nullptr, 1);
        queue.deliverPass();
        EXPECT_EQ(displays, 1);
        EXPECT_EQ(views, 1);
        vp.viewChangeValue().removeInterest(&viewCount);
        vp.displayChangeValue().removeInterest(&displayCount);
    }
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}

} // namespace
