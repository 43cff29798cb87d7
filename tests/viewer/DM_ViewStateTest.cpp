// The view tool: drags by button and view type, a release that carries its
// press's buttons, snapped roll, constrained scroll, the view keys, linked
// homing of the orthographic views (rotations against SciPy), framing that
// keeps the viewing direction, and view memories.
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Selection.h"
#include "viewer/DM_ViewState.h"
#include "si/SI_MemoryButtons.h"
#include "viewer/DM_ViewCollection.h"
#include "viewer/DM_Viewport.h"

#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Vector4.h"
#include "tests/gu/GQ_TestMeshes.h"
#include "tests/viewer/DM_SceneTeardown.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ViewHeard : public UI_Object {
public:
    void heard(UI_Event *) { count++; }
    int count = 0;
};

// A look that reports a fixed box.
class BoxLook : public UI_Look {
public:
    explicit BoxLook(const UT_BoundingBox &b) : myBox(b) {}
    int getBounds(UT_BoundingBox &box) override
    {
        box = myBox;
        return 1;
    }

private:
    UT_BoundingBox myBox;
};

// The reference rotations printed by viewstate_ref.py, by name ("1", "2",
// "4" for the views, "z45", "z-45", "x7" for turns).
std::map<std::string, std::vector<float>> &references()
{
    static std::map<std::string, std::vector<float>> refs;
    if (!refs.empty())
        return refs;
    std::string out;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/viewer/viewstate_ref.py'",
                           &out) != 0)
        return refs;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string key, deg;
        in >> key;
        if (key == "x" || key == "z") {
            in >> deg;
            key += deg;
        }
        std::vector<float> m(9);
        for (float &f : m)
            in >> f;
        if (!in.fail())
            refs[key] = m;
    }
    return refs;
}

void expectRotation(const UT_Matrix4 &r, const std::vector<float> &want,
                    float tol = 1e-5f)
{
    ASSERT_EQ(want.size(), 9u);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(r(i, j), want[size_t(i * 3 + j)], tol)
                << "entry " << i << "," << j;
}

// The point in view space.
UT_Vector3 toView(GR_ViewState &vs, const UT_Vector3 &p)
{
    vs.updateView();
    UT_Vector4 v(p.x(), p.y(), p.z(), 1);
    v *= vs.viewTransform();
    return UT_Vector3(v.x(), v.y(), v.z());
}

class DM_ViewStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        DM_ViewState::resetShared();
        myScene.reset(new DM_SceneManager());
        myScene->makeStandardViews(0, 0);
        for (const char *n : {"persp1", "top1", "front1", "right1"})
            vp(n)->setPaneSize(200, 100);
        myView.reset(new DM_ViewState(myScene.get(), 0, "view", "View"));
        myScene->states().add(myView.get());
        for (const char *n : {"persp1", "top1", "front1", "right1"})
            vp(n)->viewChangeValue().addInterest(
                &myNotified[n],
                static_cast<UI_EventMethod>(&ViewHeard::heard));
    }
    void TearDown() override
    {
        for (auto &c : myNotified)
            vp(c.first.c_str())->viewChangeValue().removeInterest(&c.second);
        myView.reset();
        DMdeleteScene(myScene);
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    DM_Viewport *vp(const char *name) { return myScene->findViewport(name); }
    // A drag event of the view value: data 3 press, 2 drag, 1 release.
    int drag(const char *name, int data, int buttons, int mods, float dx,
             float dy)
    {
        myScene->setCurrent(vp(name));
        const float move[2] = {dx, dy};
        myMove.setValues(move, 2);
        UI_Event e(&myMove, myView.get(), vp(name), data);
        e.state.buttons = uint16_t(buttons);
        e.state.modifiers = uint16_t(mods);
        myLastEvent = e;
        int r = myView->handleMouseEvent(&e);
        myLastEvent = e;
        pump();
        return r;
    }
    int key(const char *name, int k)
    {
        UI_Value v(k);
        UI_Event e(&v, myView.get(), vp(name), 0);
        const int r = myView->handleKey(&e, vp(name));
        pump();
        return r;
    }
    // Delivers the announcements queued so far.
    void pump()
    {
        for (int i = 0; i < 4; i++)
            myQueue.deliverPass();
    }

    UI_Queue myQueue{512};
    std::unique_ptr<DM_SceneManager> myScene;
    std::unique_ptr<DM_ViewState> myView;
    std::map<std::string, ViewHeard> myNotified;
    UI_Value myMove;
    UI_Event myLastEvent;
};

TEST_F(DM_ViewStateTest, EnterSetsRelativePointerAndExitClearsIt)
{
    EXPECT_EQ(myView->enter(DM_STATE_SELECTED), 0);
    EXPECT_EQ(myScene->pointerState().relative, 1);
    EXPECT_STREQ(myView->getCursorName(), "hand");
    EXPECT_EQ(myView->enter(DM_STATE_SELECTED), -1);
    myView->interrupt(nullptr);
    EXPECT_EQ(myScene->pointerState().relative, 0);
    myView->resume(nullptr);
    EXPECT_EQ(myScene->pointerState().relative, 1);
    myView->exit();
    EXPECT_EQ(myScene->pointerState().relative, 0);
}

// Which part of the camera each drag moves, by button, modifier and view.
TEST_F(DM_ViewStateTest, DragsByButtonAndViewType)
{
    struct Case {
        const char *view;
        int buttons, mods;
        int handled;
        bool rotates, moves, zooms;
    };
    const Case cases[] = {
        {"persp1", UI_BUTTON_LEFT, 0, 1, false, false, false},
        {"top1", UI_BUTTON_LEFT, 0, 1, true, false, false},
        {"persp1", UI_BUTTON_MIDDLE, 0, 1, false, true, false},
        {"top1", UI_BUTTON_MIDDLE, 0, 1, false, false, true},
        {"persp1", UI_BUTTON_RIGHT, 0, 1, false, true, false},
        {"front1", UI_BUTTON_RIGHT, 0, 1, false, true, false},
        {"persp1", UI_BUTTON_LEFT, UI_MOD_CTRL, 1, true, false, false},
        // Ctrl rolls only in the perspective view.
        {"top1", UI_BUTTON_MIDDLE, UI_MOD_CTRL, 1, false, false, true},
        {"persp1", 0, 0, 0, false, false, false},
        {"persp1", UI_BUTTON_LEFT | UI_BUTTON_RIGHT, 0, 0, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.view << " buttons " << c.buttons
                                        << " mods " << c.mods);
        GR_ViewBlock before = vp(c.view)->getViewState().block();
        myScene->pointerState().viewMoving = 0;
        EXPECT_EQ(drag(c.view, DM_ACTION_DRAG, c.buttons, c.mods, 12, 5),
                  c.handled);
        const GR_ViewBlock &after = vp(c.view)->getViewState().block();
        bool rot = false;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                rot = rot || after.rotation(i, j) != before.rotation(i, j);
        EXPECT_EQ(rot, c.rotates);
        EXPECT_EQ(after.t != before.t, c.moves);
        EXPECT_EQ(after.winSize != before.winSize, c.zooms);
        // A drag only redraws; it never announces a view change.
        EXPECT_EQ(myNotified[c.view].count, 0);
        EXPECT_EQ(myScene->pointerState().viewMoving != 0,
                  c.rotates || c.moves || c.zooms);
    }
    // An event without a value is declined.
    UI_Event bare(UI_VALUE_CHANGE, myView.get(), nullptr);
    EXPECT_EQ(myView->handleMouseEvent(&bare), 0);
}

TEST_F(DM_ViewStateTest, ReleaseFinishesWithThePressButtons)
{
    const UT_Vector3 t0 = vp("persp1")->getViewState().block().t;
    EXPECT_EQ(drag("persp1", DM_ACTION_PRESS, UI_BUTTON_MIDDLE, 0, 0, 0), 1);
    EXPECT_EQ(drag("persp1", DM_ACTION_RELEASE, 0, 0, 4, 4), 1);
    EXPECT_EQ(myLastEvent.state.buttons, UI_BUTTON_MIDDLE);
    // The release dollied and, being final, announced the change.
    EXPECT_NE(vp("persp1")->getViewState().block().t, t0);
    EXPECT_EQ(myNotified["persp1"].count, 1);
    EXPECT_EQ(myScene->pointerState().viewMoving, 0);
}

// Ctrl and a button roll about the camera axis of the button's code.
TEST_F(DM_ViewStateTest, RollTurnsAgreeWithScipy)
{
    const auto &refs = references();
    ASSERT_EQ(refs.count("x7"), 1u) << "viewstate_ref.py did not run";
    drag("persp1", DM_ACTION_DRAG, UI_BUTTON_LEFT, UI_MOD_CTRL, 4, 3);
    expectRotation(vp("persp1")->getViewState().block().rotation,
                   refs.at("x7"));
}

TEST_F(DM_ViewStateTest, SnappedRollTurnsByWholeSteps)
{
    const auto &refs = references();
    ASSERT_EQ(refs.count("z45"), 1u) << "viewstate_ref.py did not run";
    struct Case {
        std::vector<int> deltas;
        std::vector<const char *> turned; // reference after each, or null
        int left;
    };
    const Case cases[] = {
        {{60, 30, 20}, {nullptr, nullptr, "z45"}, 10},
        {{-110}, {"z-45"}, -10},
        {{99}, {nullptr}, 99},
        {{100}, {"z45"}, 0},
    };
    DM_Viewport *v = vp("persp1");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "first delta " << c.deltas[0]);
        DM_ViewState::resetShared();
        v->getViewState().block().rotation.identity();
        for (size_t i = 0; i < c.deltas.size(); i++) {
            const int before = myNotified["persp1"].count;
            myView->roll(c.deltas[i], 1, 4, 1, v, 0);
            pump();
            if (c.turned[i]) {
                expectRotation(v->getViewState().block().rotation,
                               refs.at(c.turned[i]));
                EXPECT_EQ(myNotified["persp1"].count, before + 1);
            } else {
                EXPECT_EQ(v->getViewState().block().rotation(0, 0), 1.0f);
                EXPECT_EQ(myNotified["persp1"].count, before);
            }
        }
        EXPECT_EQ(DM_ViewState::sharedState().rollAccumulator, c.left);
    }
}

TEST_F(DM_ViewStateTest, ConstrainedScrollKeepsOneAxis)
{
    struct Case {
        int dx, dy, wantX, wantY;
    };
    const Case cases[] = {{3, 3, 3, 0},   {2, 5, 0, 5},   {0, 4, 0, 4},
                          {-5, 1, -5, 0}, {-3, 3, -3, 0}, {-2, 5, 0, 5},
                          {4, -9, 0, -9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        int x = c.dx, y = c.dy;
        DM_ViewState::constrainMove(x, y);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
    }
    // Through the camera: a constrained scroll of (3, 3) moves along x only.
    GR_ViewBlock &b = vp("persp1")->getViewState().block();
    const UT_Vector3 t0 = b.t;
    myView->scroll(3, 3, 1, 1, vp("persp1"));
    EXPECT_NE(b.t.x(), t0.x());
    EXPECT_EQ(b.t.y(), t0.y());
}

TEST_F(DM_ViewStateTest, LinkedScrollMapsTheMoveToEachView)
{
    myScene->setLinkOrthos(1);
    struct Case {
        const char *ref;
        int dx, dy;
        int top[2], front[2], right[2]; // which of x, y moved
    };
    const Case cases[] = {
        {"top1", 5, 7, {1, 1}, {1, 0}, {1, 0}},
        {"front1", 5, 7, {1, 0}, {1, 1}, {0, 1}},
        {"right1", 5, 7, {0, 1}, {0, 1}, {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ref);
        UT_Vector3 before[3];
        const char *names[3] = {"top1", "front1", "right1"};
        for (int i = 0; i < 3; i++)
            before[i] = vp(names[i])->getViewState().block().t;
        myView->scroll(c.dx, c.dy, 0, 1, vp(c.ref));
        const int *want[3] = {c.top, c.front, c.right};
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(names[i]);
            const UT_Vector3 &t = vp(names[i])->getViewState().block().t;
            EXPECT_EQ(t.x() != before[i].x(), want[i][0] != 0);
            EXPECT_EQ(t.y() != before[i].y(), want[i][1] != 0);
        }
    }
    // The perspective view never follows.
    EXPECT_EQ(myNotified["persp1"].count, 0);
}

TEST_F(DM_ViewStateTest, ViewKeys)
{
    DM_Viewport *persp = vp("persp1"), *top = vp("top1");
    // 'T' on a top view is declined and changes nothing.
    EXPECT_EQ(key("top1", 'T'), 0);
    EXPECT_EQ(myNotified["top1"].count, 0);
    // 'o' is a perspective key; 'f' and 'F' too.
    EXPECT_EQ(key("top1", 'o'), 0);
    EXPECT_EQ(key("top1", 'f'), 0);
    EXPECT_EQ(key("top1", 'F'), 0);
    EXPECT_EQ(key("top1", 'q'), 0);
    // 'o' flips the projection of the perspective view.
    EXPECT_EQ(key("persp1", 'o'), 1);
    EXPECT_TRUE(persp->getViewState().isOrtho());
    EXPECT_EQ(key("persp1", 'o'), 1);
    EXPECT_FALSE(persp->getViewState().isOrtho());

    // 'w': shaded gives wireframe; wireframe and hidden line give shaded.
    struct Shade {
        int mode;
        bool hidden;
        int wantMode;
    };
    const Shade shades[] = {{2, false, 1}, {1, false, 2}, {1, true, 2},
                            {3, false, 2}, {0, false, 0}};
    for (const Shade &s : shades) {
        SCOPED_TRACE(testing::Message() << "mode " << s.mode << " hidden "
                                        << s.hidden);
        GR_ViewState &vs = top->getViewState();
        vs.modeThree = 0;
        vs.setDisplayMode(short(s.mode));
        vs.wordB = s.hidden ? (vs.wordB | GR_B_HIDDEN_WIRE)
                            : (vs.wordB & ~uint32_t(GR_B_HIDDEN_WIRE));
        EXPECT_EQ(key("top1", 'w'), 1);
        EXPECT_EQ(vs.getDisplayMode(), s.wantMode);
        EXPECT_EQ(vs.wordB & GR_B_HIDDEN_WIRE, 0u);
    }

    // 'x' and 'p' make the viewport current; 'p' opens the options.
    myScene->setCurrent(persp);
    EXPECT_EQ(key("top1", 'x'), 1);
    EXPECT_EQ(myScene->getCurrent(), top);
    myScene->setCurrent(persp);
    EXPECT_EQ(key("top1", 'p'), 1);
    EXPECT_EQ(myScene->getCurrent(), top);
    EXPECT_EQ(myScene->optionWindowValue().getInt(), 1);

    // 'T' in the perspective view turns it into a homed top view: looking
    // down -Y at the unit box's centre.
    myNotified["persp1"].count = 0;
    EXPECT_EQ(key("persp1", 'T'), 1);
    EXPECT_EQ(persp->getType(), DM_VIEW_TOP);
    EXPECT_TRUE(persp->getViewState().isOrtho());
    const auto &refs = references();
    ASSERT_EQ(refs.count("1"), 1u) << "viewstate_ref.py did not run";
    expectRotation(persp->getViewState().block().rotation, refs.at("1"));
    EXPECT_EQ(myNotified["persp1"].count, 1);
    EXPECT_EQ(key("persp1", 'P'), 1);
    EXPECT_EQ(persp->getType(), DM_VIEW_PERSPECTIVE);
    EXPECT_FALSE(persp->getViewState().isOrtho());
}

// Homing one orthographic view of linked views frames the others on the
// same box, each looking along its own axis.
TEST_F(DM_ViewStateTest, LinkedHomingTurnsEachViewToItsOwnAxis)
{
    const auto &refs = references();
    ASSERT_EQ(refs.count("4"), 1u) << "viewstate_ref.py did not run";
    myScene->setLinkOrthos(1);
    const UT_BoundingBox box(1, 2, 3, 5, 4, 9);
    const UT_Vector3 centre(3, 3, 6);
    const char *names[3] = {"top1", "front1", "right1"};
    const char *types[3] = {"1", "2", "4"};
    for (const char *ref : names) {
        SCOPED_TRACE(ref);
        for (const char *n : names) {
            vp(n)->getViewState().block().rotation.identity();
            vp(n)->getViewState().rotate(1, 33.0f);
            myNotified[n].count = 0;
        }
        myView->homeBox(box, 1, vp(ref));
        pump();
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(names[i]);
            GR_ViewState &vs = vp(names[i])->getViewState();
            expectRotation(vs.block().rotation, refs.at(types[i]));
            // The box's centre lies on the viewing axis, in front.
            const UT_Vector3 c = toView(vs, centre);
            EXPECT_NEAR(c.x(), 0, 1e-4);
            EXPECT_NEAR(c.y(), 0, 1e-4);
            EXPECT_LT(c.z(), 0);
            // The other views are told; the reference is only redrawn.
            EXPECT_EQ(myNotified[names[i]].count,
                      std::string(names[i]) == ref ? 0 : 1);
        }
    }
    // Unlinked, homing one view leaves the others alone.
    myScene->setLinkOrthos(0);
    vp("front1")->getViewState().rotate(2, 10.0f);
    const UT_Matrix4 kept = vp("front1")->getViewState().block().rotation;
    myView->homeBox(box, 1, vp("top1"));
    EXPECT_EQ(vp("front1")->getViewState().block().rotation, kept);
}

// Homing the linked orthographic views takes as reference the view whose
// box is widest at the integer quotient of its pane's width by its height:
// a 300 by 200 top view counts as 1 (not 1.5), so its 4 by 3 box gives 4,
// which does not beat the front view's 4 by 1 (also 4, met first from the
// last view back). The reference is framed alone; the others are told.
// The width compared is the one the box needs at that aspect, the larger
// of its own width and aspect x height: taking aspect x height alone (the
// bare reading of the rule) would forget the box's width, so the top view
// (3) would win here over the front and right views (1 each) although the
// front view is the one whose box is widest on its pane. How the extent is
// weighed against the aspect is left open; the integer aspect and the
// strictly-larger comparison from the last view back are kept.
TEST_F(DM_ViewStateTest, HomingTheOrthoViewsPicksTheReferenceByIntegerAspect)
{
    myScene->setLinkOrthos(1);
    BoxLook look(UT_BoundingBox(0, 0, 0, 4, 1, 3));
    const char *names[3] = {"top1", "front1", "right1"};
    std::vector<std::unique_ptr<UI_Feel>> children;
    for (const char *n : names)
        children.emplace_back(vp(n)->addLook(&look));
    vp("top1")->setPaneSize(300, 200);
    vp("front1")->setPaneSize(100, 100);
    vp("right1")->setPaneSize(100, 100);
    for (const char *n : names)
        myNotified[n].count = 0;
    myView->homeOrthoViews(0);
    pump();
    EXPECT_EQ(myNotified["top1"].count, 1);
    EXPECT_EQ(myNotified["front1"].count, 0);
    EXPECT_EQ(myNotified["right1"].count, 1);
    for (size_t i = 0; i < children.size(); i++)
        vp(names[i])->removeChildFeel(children[i].get());
}

TEST_F(DM_ViewStateTest, FrameKeepsTheViewingDirection)
{
    DM_Viewport *persp = vp("persp1");
    BoxLook look(UT_BoundingBox(10, 10, 10, 12, 14, 11));
    std::unique_ptr<UI_Feel> child(persp->addLook(&look));
    GR_ViewState &vs = persp->getViewState();
    vs.rotate(2, 30.0f);
    vs.rotate(1, -20.0f);
    const UT_Matrix4 kept = vs.block().rotation;
    EXPECT_EQ(key("persp1", 'f'), 1);
    EXPECT_EQ(vs.block().rotation, kept);
    const UT_Vector3 c = toView(vs, UT_Vector3(11, 12, 10.5f));
    EXPECT_NEAR(c.x(), 0, 1e-4);
    EXPECT_NEAR(c.y(), 0, 1e-4);
    EXPECT_LT(c.z(), 0);
    // 'h' homes on the same box and looks straight down -Z.
    EXPECT_EQ(key("persp1", 'h'), 1);
    const auto &refs = references();
    ASSERT_EQ(refs.count("2"), 1u) << "viewstate_ref.py did not run";
    expectRotation(vs.block().rotation, refs.at("2"));
    const UT_Vector3 h = toView(vs, UT_Vector3(11, 12, 10.5f));
    EXPECT_NEAR(h.x(), 0, 1e-4);
    EXPECT_NEAR(h.y(), 0, 1e-4);
    persp->removeChildFeel(child.get());
}

// With nothing picked, 'H' homes on the contents, and an empty viewport
// on the box from -1 to 1.
TEST_F(DM_ViewStateTest, HomeSelectedWithNothingPickedHomesOnUnitBox)
{
    DM_Viewport *front = vp("front1");
    EXPECT_EQ(key("front1", 'H'), 1);
    GR_ViewState &vs = front->getViewState();
    const UT_Vector3 c = toView(vs, UT_Vector3(0, 0, 0));
    EXPECT_NEAR(c.x(), 0, 1e-5);
    EXPECT_NEAR(c.y(), 0, 1e-5);
    // The ortho width covers the unit box's two units with the home margin
    // at the pane's 2:1 aspect.
    EXPECT_NEAR(vs.block().orthoWidth, 2.0f * 2.0f * 1.111111f, 1e-4);
}

// With nothing selected, the selected-box keys do the contents' operations
// themselves, so a tool that makes those its own is followed.
TEST_F(DM_ViewStateTest, SelectedKeysWithNothingPickedCallTheContentsOperations)
{
    class ContentsTool : public DM_ViewState {
    public:
        using DM_ViewState::DM_ViewState;
        void homeContents(int final, DM_Viewport *vp) override
        {
            homes++;
            DM_ViewState::homeContents(final, vp);
        }
        void frameContents(int final, DM_Viewport *vp) override
        {
            frames++;
            DM_ViewState::frameContents(final, vp);
        }
        int homes = 0, frames = 0;
    };
    ContentsTool tool(myScene.get(), 0, "contents", "Contents");
    const struct {
        int key, homes, frames;
    } cases[] = {{'H', 1, 0}, {'g', 1, 0}, {'F', 0, 1}, {'G', 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(char(c.key));
        tool.homes = tool.frames = 0;
        UI_Value v(c.key);
        UI_Event e(&v, &tool, vp("persp1"), 0);
        EXPECT_EQ(tool.handleKey(&e, vp("persp1")), 1);
        EXPECT_EQ(tool.homes, c.homes);
        EXPECT_EQ(tool.frames, c.frames);
    }
    pump();
}

// With points picked, 'H' homes on their box (in the scene's selection).
TEST_F(DM_ViewStateTest, HomeSelectedHomesOnThePickedPoints)
{
    GU_Detail d;
    gqtest::grid(d, 2, 3.0f);
    UI_Value kind(0), state(0);
    DM_Selection sel(&kind, &state);
    // The selection works on the geometry the scene shows.
    myScene->setSceneDetail(&d, 0);
    myScene->setSelection(&sel);
    sel.selectPoint(d.point(4), 0); // (3, 3, 0)
    sel.selectPoint(d.point(8), 0); // (6, 6, 0)
    EXPECT_EQ(key("persp1", 'H'), 1);
    const UT_Vector3 c = toView(vp("persp1")->getViewState(),
                                UT_Vector3(4.5f, 4.5f, 0));
    EXPECT_NEAR(c.x(), 0, 1e-4);
    EXPECT_NEAR(c.y(), 0, 1e-4);
    EXPECT_LT(c.z(), 0);
    myScene->setSelection(nullptr);
    sel.clearAll();
    myScene->setSceneDetail(nullptr, 0);
}

TEST_F(DM_ViewStateTest, MemoriesRestoreTypeAndCameraEachTime)
{
    DM_Viewport *persp = vp("persp1");
    myScene->setCurrent(persp);
    persp->getViewState().rotate(2, 25.0f);
    std::unique_ptr<DM_MemoryRecord> mem(myView->saveMemory());
    ASSERT_NE(mem, nullptr);
    const UT_Matrix4 stored = persp->getViewState().block().rotation;
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        persp->changeViewType(nullptr, DM_VIEW_FRONT);
        persp->getViewState().rotate(1, 40.0f);
        EXPECT_EQ(myView->restoreMemory(mem.get()), 1);
        EXPECT_EQ(persp->getType(), DM_VIEW_PERSPECTIVE);
        EXPECT_EQ(persp->getViewState().block().rotation, stored);
    }
    EXPECT_EQ(myView->restoreMemory(nullptr), 0);
    myView->freeMemory(mem.release());
    // The tool's memory buttons show the program's views for this tool.
    SI_MemoryButtons *b = myView->getMemoryGadget();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(myView->getMemoryGadget(), b);
    EXPECT_EQ(b->getCollection(), &DM_ViewState::viewCollection());
    EXPECT_EQ(b->getOwner(), myView.get());
    ASSERT_NE(b->getPreviousButton(), nullptr);
    EXPECT_EQ(b->getNumSlots(), 9);
    // The tool's memory value is the one its buttons carry.
    EXPECT_EQ(myView->getMemoryValue(), b->getValue());
}

} // namespace
