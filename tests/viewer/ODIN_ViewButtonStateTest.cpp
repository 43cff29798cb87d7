// The object view's tool: the construction plane keys only in perspective
// viewports, the view keys it passes on, and the partial transform by
// order against a numpy transcription. Its keys on the picked objects are
// checked over an object view (JEDI_ObjectDrawerTest).
#include "viewer/ODIN_ViewButtonState.h"

#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix4.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "tests/viewer/DM_SceneTeardown.h"
#include "ui/UI_Button.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Queue.h"
#include "viewer/DM_ConstructionPlane.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"
#include "viewer/ODIN_ViewOwner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts what the tool asks of its owner.
class CountingOwner : public ODIN_NetworkOwner {
public:
    using ODIN_NetworkOwner::ODIN_NetworkOwner;
    void refreshRecords() override { refreshed++; }
    void saveViewToCamera() override { saved++; }
    int refreshed = 0, saved = 0;
};

// A viewport showing a construction plane of its own.
class PlaneViewport : public DM_Viewport {
public:
    PlaneViewport(DM_SceneManager *scene, int type, DM_ConstructionPlane *p)
        : DM_Viewport(scene, "plane1", type, 0), myPlane(p)
    {
    }
    DM_ConstructionPlane *getConstructionPlane() override { return myPlane; }

private:
    DM_ConstructionPlane *myPlane;
};

// An open viewport that counts the redraws asked of it.
class CountingViewport : public DM_Viewport {
public:
    explicit CountingViewport(DM_SceneManager *scene)
        : DM_Viewport(scene, "counting1", DM_VIEW_PERSPECTIVE, 0)
    {
        myFlags.set(UI_FEEL_OPEN, 1);
    }
    ~CountingViewport() override { myFlags.set(UI_FEEL_OPEN, 0); }
    void requestViewRedraw(int, int) override { redraws++; }
    int redraws = 0;
};

UT_Vector3 inView(GR_ViewState &vs, const UT_Vector3 &p)
{
    vs.updateView();
    return p * vs.viewTransform();
}

class ODIN_ViewButtonStateTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        DM_ViewState::resetShared();
        DM_ViewButtonState::resetButtonShared();
        myScene.reset(new DM_SceneManager());
        myScene->makeStandardViews(0, 0);
        for (const char *n : {"persp1", "top1", "front1", "right1"})
            vp(n)->setPaneSize(200, 100);
        myOwner.reset(new CountingOwner(objects, myScene.get()));
        myTool.reset(new ODIN_ViewButtonState(myOwner.get(), myScene.get(), 0,
                                              "objectview", "View"));
        myScene->setCurrent(vp("persp1"));
    }
    void TearDown() override
    {
        myTool.reset();
        DMdeleteScene(myScene);
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        kvtest::WiredTree::TearDown();
    }
    DM_Viewport *vp(const char *name) { return myScene->findViewport(name); }
    int key(DM_Viewport *v, int k)
    {
        UI_Value value(k);
        UI_Event e(&value, myTool.get(), v, 0);
        const int r = myTool->handleKey(&e, v);
        for (int i = 0; i < 4; i++)
            myQueue.deliverPass();
        return r;
    }

    UI_Queue myQueue{512};
    std::unique_ptr<DM_SceneManager> myScene;
    std::unique_ptr<CountingOwner> myOwner;
    std::unique_ptr<ODIN_ViewButtonState> myTool;
};

// 'v' saves the view through the owner; activating refreshes its records;
// the view keys of the tool below still work through this one.
TEST_F(ODIN_ViewButtonStateTest, OwnerKeysAndPassedKeys)
{
    EXPECT_EQ(key(vp("persp1"), 'v'), 1);
    EXPECT_EQ(myOwner->saved, 1);
    // Through the framework's view-state operations: activate and the
    // state group are the tool's own, not new names beside them.
    DM_ViewState &asView = *myTool;
    asView.activate();
    EXPECT_EQ(myOwner->refreshed, 1);
    const DM_State &asState = *myTool;
    EXPECT_STREQ(asState.getStateGroup(), "view");

    DM_Viewport *persp = vp("persp1");
    EXPECT_EQ(key(persp, 'o'), 1);
    EXPECT_TRUE(persp->getViewState().isOrtho());
    EXPECT_EQ(key(persp, 'o'), 1);
    EXPECT_FALSE(persp->getViewState().isOrtho());
    // 'o' belongs to perspective viewports; 'T' on a top view is declined.
    EXPECT_EQ(key(vp("top1"), 'o'), 0);
    EXPECT_EQ(key(vp("top1"), 'T'), 0);
    EXPECT_EQ(key(persp, 'w'), 1);
    EXPECT_EQ(key(persp, 'T'), 1);
    EXPECT_EQ(persp->getType(), int(DM_VIEW_TOP));
    // Keys nobody takes are declined.
    EXPECT_EQ(key(persp, 'Q'), 0);
}

// Resuming redraws every viewport once when the resume asks for it (an
// overlay that ended), and not at all when it does not.
TEST_F(ODIN_ViewButtonStateTest, ResumeRedrawsOnceWhenAsked)
{
    std::unique_ptr<CountingViewport> counted(new CountingViewport(myScene.get()));
    myScene->addToViewportList(counted.get());
    DM_State overlay(myScene.get(), 0, "overlay", nullptr, nullptr);
    struct Case {
        DM_State *ended;
        int want;
    };
    const Case cases[] = {{&overlay, 1}, {nullptr, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ended ? "asked" : "not asked");
        myTool->interrupt(&overlay);
        ASSERT_TRUE(myTool->isInterrupted());
        counted->redraws = 0;
        myTool->resume(c.ended);
        EXPECT_FALSE(myTool->isInterrupted());
        EXPECT_EQ(counted->redraws, c.want);
    }
    // Not interrupted: nothing.
    counted->redraws = 0;
    myTool->resume(&overlay);
    EXPECT_EQ(counted->redraws, 0);
}

// 'a' homes on the construction plane and turns the view to face it; 'A'
// frames it keeping the direction. A plane of 10 lines spaced 1 gives a
// box 10 wide about its centre. Orthographic viewports decline both keys
// and keep their view.
TEST_F(ODIN_ViewButtonStateTest, PlaneKeysOnlyInPerspective)
{
    DM_ConstructionPlane plane(DM_PLANE_XY, 1.0f, 1.0f, 10, 10, 1);
    UT_BoundingBox box;
    {
        PlaneViewport pv(myScene.get(), DM_VIEW_PERSPECTIVE, &plane);
        ASSERT_EQ(DM_ViewFloorState::planeBox(&pv, box), 1);
    }
    EXPECT_NEAR(box.xmax - box.xmin, 10, 1e-5);
    EXPECT_NEAR(box.ymax - box.ymin, 10, 1e-5);
    EXPECT_NEAR(box.xmin + box.xmax, 0, 1e-5);
    EXPECT_EQ(DM_ViewFloorState::planeBox(vp("persp1"), box), 0);
    EXPECT_FLOAT_EQ(box.xmin, -1);
    EXPECT_FLOAT_EQ(box.zmax, 1);

    for (int type : {int(DM_VIEW_TOP), int(DM_VIEW_FRONT), int(DM_VIEW_RIGHT)})
        for (int k : {'a', 'A'}) {
            SCOPED_TRACE(std::to_string(type) + " " + char(k));
            PlaneViewport pv(myScene.get(), type, &plane);
            pv.setPaneSize(200, 100);
            GR_ViewState &vs = pv.getViewState();
            vs.track(5, 5);
            const UT_Vector3 before = inView(vs, UT_Vector3(1, 2, 3));
            EXPECT_EQ(key(&pv, k), 0);
            const UT_Vector3 after = inView(vs, UT_Vector3(1, 2, 3));
            EXPECT_NEAR(after.x(), before.x(), 1e-6);
            EXPECT_NEAR(after.y(), before.y(), 1e-6);
            EXPECT_NEAR(after.z(), before.z(), 1e-6);
        }

    // A plane lying in the world's xz plane, turned: 'a' faces it (its
    // normal points at the camera), 'A' keeps the turned direction.
    DM_ConstructionPlane floor(DM_PLANE_ZX, 1.0f, 1.0f, 10, 10, 1);
    PlaneViewport pv(myScene.get(), DM_VIEW_PERSPECTIVE, &floor);
    pv.setPaneSize(200, 100);
    GR_ViewState &vs = pv.getViewState();
    vs.rotate(1, 30.0f);
    vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    const UT_Matrix4 turned = vs.block().rotation;
    EXPECT_EQ(key(&pv, 'A'), 1);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(vs.block().rotation(i, j), turned(i, j), 1e-6);
    EXPECT_EQ(key(&pv, 'a'), 1);
    const UT_Vector3 n = floor.normal;
    vs.updateView();
    UT_Vector3 nv(n);
    nv.multiply3(vs.viewTransform());
    EXPECT_NEAR(std::fabs(nv.z()), 1, 1e-5) << "the view faces the plane";
    // Facing means the plane's own axes lie along the screen's: the view
    // rotation takes world directions to view directions, so the turn that
    // lines the unit X and Y up with the plane's axes must carry the
    // plane's x axis to the view's x and its y axis to the view's y (the
    // reverse turn only agrees with it for a plane already facing the view).
    UT_Vector3 xv(floor.xAxis), yv(floor.yAxis);
    xv.multiply3(vs.viewTransform());
    yv.multiply3(vs.viewTransform());
    EXPECT_NEAR(xv.x(), 1, 1e-5);
    EXPECT_NEAR(xv.y(), 0, 1e-5);
    EXPECT_NEAR(xv.z(), 0, 1e-5);
    EXPECT_NEAR(yv.x(), 0, 1e-5);
    EXPECT_NEAR(yv.y(), 1, 1e-5);
    EXPECT_NEAR(yv.z(), 0, 1e-5);
    const UT_Vector3 c = inView(vs, UT_Vector3(0, 0, 0));
    EXPECT_NEAR(c.x(), 0, 1e-4);
    EXPECT_NEAR(c.y(), 0, 1e-4);
}

// Every transform order and every combination of the three mask bits
// around each step letter, against the numpy transcription.
TEST(ODIN_TransformStepsTest, SixOrdersAgainstPython)
{
    const float t[3] = {1.5f, -2.0f, 0.25f}, r[3] = {0.3f, -0.7f, 1.1f},
                s[3] = {2.0f, 0.5f, 3.0f}, p[3] = {0.4f, 1.2f, -0.8f};
    const int rotOrder = 3; // "yzx"
    std::vector<std::string> lines;
    for (int order = 0; order < 6; order++)
        for (char letter : {'T', 'R', 'S', 'p', 'P'})
            for (int mask = 1; mask <= 7; mask++)
                lines.push_back(std::to_string(order) + " " + letter + " " +
                                std::to_string(mask));
    kvtest::ScratchDir dir;
    const std::string in = dir.file("in.txt"), out = dir.file("out.txt");
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n";
    ASSERT_TRUE(kvtest::writeFile(in, text));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/viewer/transform_steps_ref.py' '" +
                                 in + "' '" + out + "'"),
              0);
    std::ifstream f(out);
    for (const std::string &l : lines) {
        SCOPED_TRACE(l);
        const int order = l[0] - '0';
        const char letter = l[2];
        const int mask = l[4] - '0';
        UT_Matrix4 m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        ODINapplyTransformSteps(m, letter, mask, t, r, s, p, rotOrder, order);
        for (int e = 0; e < 16; e++) {
            double want = 0;
            ASSERT_TRUE(bool(f >> want));
            EXPECT_NEAR(m(e / 4, e % 4), want, 2e-5) << "entry " << e;
        }
    }
    // An order outside the six walks the first string.
    EXPECT_STREQ(ODINtransformSteps(9), "TpRPS");
    EXPECT_STREQ(ODINtransformSteps(-1), "TpRPS");
}

// The player's view state shows the view menu of its description: for
// perspective viewports the keys h, H or g, a, f, F or G, A, w, o, v, x, P,
// T, N, R and p, for orthographic ones the same without a, f, F or G, A
// and o.
TEST_F(ODIN_ViewButtonStateTest, ViewMenusOfThePlayersViewState)
{
    ODIN_ViewButtonState &tool = *myTool;
    auto buttons = [](UI_Feel *menu) {
        int n = 0;
        for (int i = 0; menu && i < menu->getChildCount(); i++)
            if (dynamic_cast<UI_Button *>(menu->getChild(i)))
                n++;
        return n;
    };
    ASSERT_NE(tool.getMenu(), nullptr);
    ASSERT_NE(tool.getOrthoMenu(), nullptr);
    EXPECT_NE(tool.getMenu(), tool.getOrthoMenu());
    EXPECT_EQ(buttons(tool.getMenu()), 15);
    EXPECT_EQ(buttons(tool.getOrthoMenu()), 10);
}

} // namespace
