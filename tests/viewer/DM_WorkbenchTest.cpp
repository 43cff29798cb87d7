// The workbench and its floor viewports: planes by view type and toggle,
// interests that never outlive their values or viewports, picks on the
// working plane, on a plane and on a line (against numpy references), the
// horizon warning shown once, snapping off the plane, the Alt raise, and
// the grid a top view draws under a private X server.
#include "viewer/DM_DisplayOption.h"
#include "viewer/DM_FloorViewport.h"
#include "viewer/DM_OrthoGridPlane.h"
#include "viewer/DM_Snapper.h"
#include "viewer/DM_State.h"
#include "viewer/DM_ViewButtonState.h"
#include "viewer/DM_Workbench.h"
#include "viewer/UI3D_Scene.h"

#include "geo/GEO_PrimPoly.h"
#include "gr/GR_Install.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "io/VFS_Install.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Plane.h"
#include "tests/render/RE_TestContext.h"
#include "tests/viewer/DM_LitColumns.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Event.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

void expectPoint(const UT_Vector3 &v, float x, float y, float z,
                 double tol = 1e-4)
{
    EXPECT_NEAR(v.x(), x, tol);
    EXPECT_NEAR(v.y(), y, tol);
    EXPECT_NEAR(v.z(), z, tol);
}

// A workbench whose viewport picks answer one scripted hit.
class TestBench : public DM_Workbench {
public:
    explicit TestBench(DM_StatusLine *status)
        : DM_Workbench(nullptr, nullptr, status)
    {
    }
    int viewportPick(DM_Viewport *, float, float, unsigned mask,
                     DM_PickHit &out) override
    {
        if (!(mask & hitMask))
            return 0;
        out = hit;
        return 1;
    }
    unsigned hitMask = 0;
    DM_PickHit hit;
};

// The rotation of a camera that looks along +y with +z up.
void lookAlongY(GR_ViewState &vs, const UT_Vector3 &eye)
{
    UT_Matrix4 r(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
    vs.block().rotation = r;
    // The view of a world point x is x·R - t: t is the eye through R.
    vs.block().t.assign(eye.x(), eye.z(), -eye.y());
    vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
}

class DM_WorkbenchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
        VFSinstall(); // message texts come through the archive layer
        UTgetErrorManager()->clearErrors();
        DMresetWorkbenchPickFlags();
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        myStatus.reset(new DM_StatusLine(&myText));
        myBench.reset(new TestBench(myStatus.get()));
        myBench->makeStandardViews(0, 0);
        for (int i = 0; i < myBench->viewports().entries(); i++)
            myBench->viewports()(i)->setPixelRect(0, 0, 400, 300);
    }
    void TearDown() override
    {
        std::vector<DM_Viewport *> all;
        if (myBench)
            for (int i = 0; i < myBench->viewports().entries(); i++)
                all.push_back(myBench->viewports()(i));
        myBench.reset();
        for (DM_Viewport *vp : all)
            delete vp;
        myStatus.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        DMresetWorkbenchPickFlags();
        UTgetErrorManager()->clearErrors();
        UTunsetEnv("KELVO_PATH");
    }
    DM_FloorViewport *floor(const char *name)
    {
        return dynamic_cast<DM_FloorViewport *>(myBench->findViewport(name));
    }
    // The perspective view looks along +y from (0, -5, 1).
    DM_FloorViewport *perspective()
    {
        DM_FloorViewport *vp = floor("persp1");
        lookAlongY(vp->getViewState(), UT_Vector3(0, -5, 1));
        myBench->setCurrent(vp);
        return vp;
    }
    UI_Value &pointer(float x, float y, int modifiers = 0)
    {
        const float v[2] = {x, y};
        myPointer.setValues(v, 2);
        myEvent = UI_Event(&myPointer, myBench.get(), nullptr, 2);
        myEvent.state.modifiers = uint16_t(modifiers);
        return myPointer;
    }
    UT_Vector3 written() const
    {
        float v[4] = {0, 0, 0, 0};
        myPointer.getValues(v, 4);
        return UT_Vector3(v[0], v[1], v[2]);
    }
    int writtenIndex() const
    {
        float v[4] = {0, 0, 0, 0};
        myPointer.getValues(v, 4);
        return int(v[3]);
    }

    UI_Queue myQueue{512};
    UI_Value myText;
    std::unique_ptr<DM_StatusLine> myStatus;
    std::unique_ptr<TestBench> myBench;
    UI_Value myPointer;
    UI_Event myEvent;
};

TEST_F(DM_WorkbenchTest, PlanesFollowTheViewTypeAndTheToggle)
{
    EXPECT_EQ(myBench->getSnapKinds(), 13135 | 0x4000 | 0x8000);
    EXPECT_EQ(myBench->getPlaneToggle()->getInt(), 1);
    EXPECT_EQ(myBench->getOwnPlane().active, 0);
    EXPECT_EQ(myBench->getOwnPlane().outlineFollows, 1);
    // The own plane is centred: 0.1 × 10 spans ±0.5.
    UT_BoundingBox box;
    ASSERT_TRUE(myBench->getOwnPlane().getBounds(box));
    EXPECT_NEAR(box.xmin, -0.5, 1e-6);
    EXPECT_NEAR(box.xmax, 0.5, 1e-6);

    DM_FloorViewport *persp = floor("persp1"), *top = floor("top1");
    ASSERT_TRUE(persp && top && floor("front1") && floor("right1"));
    EXPECT_EQ(persp->getPlane(), &myBench->getOwnPlane());
    EXPECT_EQ(persp->planeChangedValue(), &myBench->planeChangedValue());
    EXPECT_NE(dynamic_cast<DM_OrthoGridPlane *>(top->getPlane()), nullptr);
    EXPECT_NE(top->planeChangedValue(), &myBench->planeChangedValue());
    UT_BoundingBox scene;
    scene.initBounds(3, 3, 3);
    EXPECT_EQ(persp->addPlaneBounds(scene), 1);
    EXPECT_NEAR(scene.xmin, -0.5, 1e-6);
    EXPECT_EQ(top->addPlaneBounds(scene), 0);
    // What homing frames: with no geometry, the perspective viewport's
    // bounds are the shared plane's (0.1 x 10 centred: +-0.5 in x and y);
    // an orthographic viewport's grid does not count.
    UT_BoundingBox framed;
    ASSERT_EQ(persp->getBounds(framed), 1);
    EXPECT_NEAR(framed.xmin, -0.5, 1e-6);
    EXPECT_NEAR(framed.xmax, 0.5, 1e-6);
    EXPECT_NEAR(framed.ymin, -0.5, 1e-6);
    EXPECT_NEAR(framed.ymax, 0.5, 1e-6);
    EXPECT_EQ(top->getBounds(framed), 0);

    // Off: the perspective view gets a private plane facing the view
    // through the origin; the top view keeps its grid.
    DM_ConstructionPlane *grid = top->getPlane();
    lookAlongY(persp->getViewState(), UT_Vector3(0, -5, 1));
    myBench->setPlaneOn(0);
    myQueue.deliverPass();
    EXPECT_TRUE(persp->ownsPlane());
    DM_ConstructionPlane *own = persp->getPlane();
    ASSERT_NE(own, &myBench->getOwnPlane());
    expectPoint(own->origin, 0, 0, 0);
    expectPoint(own->normal, 0, -1, 0); // towards the eye
    EXPECT_EQ(top->getPlane(), grid);
    EXPECT_EQ(persp->addPlaneBounds(scene), 0);
    myBench->setPlaneOn(1);
    myQueue.deliverPass();
    EXPECT_EQ(persp->getPlane(), &myBench->getOwnPlane());

    // From top to perspective: the grid and its value go, the shared
    // ones come.
    top->changeViewType(nullptr, DM_VIEW_PERSPECTIVE);
    EXPECT_EQ(top->getPlane(), &myBench->getOwnPlane());
    EXPECT_EQ(top->planeChangedValue(), &myBench->planeChangedValue());
    EXPECT_FALSE(top->ownsPlane());

    // Display options drive the grid of orthographic floor viewports only.
    EXPECT_EQ(myBench->newDisplayOption(floor("front1"))->isGridActive(), 1);
    EXPECT_EQ(myBench->newDisplayOption(persp)->isGridActive(), 0);
    DM_SceneManager plain;
    EXPECT_EQ(plain.newDisplayOption(floor("front1"))->isGridActive(), 0);

    // The snapper gets the grid's targets and the scene's dialog.
    DM_Snapper snapper;
    myBench->setSnapper(&snapper);
    EXPECT_EQ(snapper.getTargetCount(), 9);
    EXPECT_NE(snapper.getPriority("snap.gridedge.val"), nullptr);
    EXPECT_STREQ(snapper.getDialogPath(),
                 "DirectManip015/DM_SceneSnapDialog.ui");
    myBench->setSnapper(nullptr);
}

// A private plane faces the view of the viewport it belongs to, also when
// another viewport is the active one: the workbench walks every viewport's
// plane when picking turns on, and a plane turned to the active view would
// stay turned away from its own.
TEST_F(DM_WorkbenchTest, APrivatePlaneFacesItsOwnViewNotTheActiveOne)
{
    DM_FloorViewport *other = floor("top1");
    other->changeViewType(nullptr, DM_VIEW_PERSPECTIVE);
    // The other view looks down -z from (0, 0, 5).
    GR_ViewState &vs = other->getViewState();
    vs.block().rotation.identity();
    vs.block().t.assign(0, 0, -5);
    vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    DM_FloorViewport *current = perspective(); // along +y, current
    myBench->setPlaneOn(0);
    myQueue.deliverPass();
    ASSERT_TRUE(other->ownsPlane() && current->ownsPlane());
    myBench->setPlanePicking(1);
    expectPoint(other->getPlane()->normal, 0, 0, 1);
    expectPoint(other->getPlane()->origin, 0, 0, 0);
    expectPoint(current->getPlane()->normal, 0, -1, 0);
}

// While the view tool is selected the construction plane is hidden and
// its toggle ignored; leaving it gives both back. As an overlay it leaves
// them alone.
TEST_F(DM_WorkbenchTest, TheViewToolHidesThePlaneWhileSelected)
{
    std::unique_ptr<DM_ViewButtonState> tool(new DM_ViewButtonState(
        myBench.get(), 0, nullptr, "view", "View", nullptr, 0));
    struct Case {
        int on, enabled, mode;
        int onInside, enabledInside;
        int onAfter;
    };
    // A toggle that was ignored before is ignored again first when the
    // tool leaves, so the plane it turned off stays off.
    const Case cases[] = {{1, 1, DM_STATE_SELECTED, 0, 0, 1},
                          {1, 1, DM_STATE_TEMPORARY, 0, 0, 1},
                          {1, 1, DM_STATE_OVERLAY, 1, 1, 1},
                          {0, 1, DM_STATE_SELECTED, 0, 0, 0},
                          {1, 0, DM_STATE_SELECTED, 0, 0, 0},
                          {1, 0, DM_STATE_OVERLAY, 1, 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "on " << c.on << " enabled "
                                        << c.enabled << " mode " << c.mode);
        myBench->enablePlaneToggle(1);
        myBench->setPlaneOn(c.on);
        myBench->enablePlaneToggle(c.enabled);
        ASSERT_EQ(tool->enter(c.mode), 0);
        EXPECT_EQ(myBench->isPlaneOn(), c.onInside);
        EXPECT_EQ(myBench->isPlaneToggleEnabled(), c.enabledInside);
        // The toggle cannot be turned while it is ignored.
        if (!c.enabledInside) {
            myBench->setPlaneOn(!c.onInside);
            EXPECT_EQ(myBench->isPlaneOn(), c.onInside);
        }
        tool->exit();
        EXPECT_EQ(myBench->isPlaneOn(), c.onAfter);
        EXPECT_EQ(myBench->isPlaneToggleEnabled(), c.enabled);
    }
    myBench->enablePlaneToggle(1);
    tool.reset();
}

// Enabling or disabling the plane toggle tells its gadgets, and they redraw
// in place to show it; setting the same state again tells nobody.
TEST_F(DM_WorkbenchTest, TheToggleGadgetsHearOfTheEnableAndRedraw)
{
    UI_Object gadget;
    myBench->getPlaneToggle()->addDependent(&gadget);
    struct Case {
        int on;
        int told;
    };
    const Case cases[] = {{0, 1}, {0, 0}, {1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "enable " << c.on);
        myQueue.objectGone(&gadget);
        myBench->enablePlaneToggle(c.on);
        EXPECT_EQ(myQueue.hasEvent(UI_ENABLE, &gadget), c.told);
        EXPECT_EQ(myQueue.hasEvent(UI_REDRAW_INPLACE, &gadget), c.told);
    }
    myBench->getPlaneToggle()->removeDependent(&gadget);
    myQueue.objectGone(&gadget);
}

TEST_F(DM_WorkbenchTest, InterestsNeverOutliveTheirValuesOrViewports)
{
    UI_Value *own = myBench->getPlaneToggle();
    EXPECT_EQ(own->getInterestCount(), 5); // the workbench and 4 viewports

    // A handed-over toggle takes every interest with it.
    std::unique_ptr<UI_Value> cplane(new UI_Value(1));
    myBench->setPlaneToggle(cplane.get());
    EXPECT_EQ(own->getInterestCount(), 0);
    EXPECT_EQ(cplane->getInterestCount(), 5);
    cplane->setValue(0);
    cplane->changed(nullptr, 1);
    myQueue.deliverPass();
    EXPECT_TRUE(floor("persp1")->ownsPlane());

    // A viewport that dies withdraws its interest.
    delete floor("front1");
    EXPECT_EQ(cplane->getInterestCount(), 4);

    // The toggle dies first: the workbench falls back to its own value.
    cplane.reset();
    EXPECT_EQ(myBench->getPlaneToggle(), own);
    EXPECT_EQ(own->getInterestCount(), 4);

    // The workbench dies first: its viewports forget its plane.
    DM_FloorViewport *persp = floor("persp1"), *top = floor("top1");
    std::vector<DM_Viewport *> left;
    for (int i = 0; i < myBench->viewports().entries(); i++)
        left.push_back(myBench->viewports()(i));
    myBench.reset();
    // Nor the view values the scene made for them.
    EXPECT_EQ(top->getDefaultViewValue(), nullptr);
    pointer(10, 10);
    top->loseFocus(&myEvent);
    persp->locate(&myEvent);
    EXPECT_NE(top->getPlane(), nullptr); // its own grid
    for (DM_Viewport *vp : left)
        delete vp;
}

// Pointer motion over a floor viewport: a current state that detects
// clicks gets it and nothing else does (the workbench's modifier pick
// never runs); without such a state, with modifier tracking on and the
// plane active, the motion runs the modifier pick, which here, with no
// modifier held, ends a raise by leaving the plane at the saved point.
TEST_F(DM_WorkbenchTest, PointerMotionGoesToAClickDetectingStateOrTheModifierPick)
{
    struct Counting : DM_State {
        using DM_State::DM_State;
        int handleMouseEvent(UI_Event *) override { return ++events; }
        int events = 0;
    };
    DM_FloorViewport *persp = perspective();
    Counting state(myBench.get(), 0, "count", nullptr, nullptr);
    state.setClickDetect(1);
    myBench->setCurrentState(&state);
    myBench->pointerState().clickButtons = 1;
    myBench->pointerState().clickDecided = 0;
    myBench->setTracksModifiers(1);
    myBench->setSavedPoint(UT_Vector3(0.3f, 0.2f, 2.0f));
    DM_ConstructionPlane *plane = myBench->getCurrentPlane();
    ASSERT_EQ(plane, persp->getPlane());
    plane->active = 1;
    plane->raisedMode = 1;
    pointer(300, 100);
    persp->locate(&myEvent);
    EXPECT_EQ(state.events, 1);
    EXPECT_EQ(plane->raisedMode, 1);
    EXPECT_FALSE(plane->isElevated());
    state.setClickDetect(0);
    pointer(302, 100);
    myEvent.state.x = 2; // another pane position: not a repeat
    persp->locate(&myEvent);
    EXPECT_EQ(state.events, 1);
    EXPECT_EQ(plane->raisedMode, 0);
    EXPECT_TRUE(plane->isElevated());
    expectPoint(plane->getElevation(), 0.3f, 0.2f, 2.0f);
    myBench->setCurrentState(nullptr);
}

// A button release over a floor viewport: with modifier tracking off and
// that viewport's plane active, the Alt raise of the workbench's current
// plane leaves it at the saved point and ends, its Ctrl constraint ends,
// and the viewport's own plane drops its elevation. Here the viewport is
// a top view while the perspective view is current, so the two planes
// differ. The projection-guide request goes in every case.
TEST_F(DM_WorkbenchTest, AButtonReleaseEndsTheModifierModes)
{
    struct Case {
        const char *what;
        int tracking, active;
        bool ends;
    } cases[] = {
        {"tracking off, plane active", 0, 1, true},
        {"modifiers still tracked", 1, 1, false},
        {"plane not active", 0, 0, false},
    };
    const UT_Vector3 saved(0.3f, 0.2f, 2.0f), above(0, 1, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        perspective();
        DM_FloorViewport *top = floor("top1");
        DM_ConstructionPlane *current = myBench->getCurrentPlane();
        DM_ConstructionPlane *grid = top->getPlane();
        ASSERT_NE(current, grid);
        current->resetElevation();
        current->raisedMode = 1;
        current->constrainedMode = 1;
        grid->active = c.active;
        grid->setElevation(above, 1);
        ASSERT_TRUE(grid->isElevated());
        myBench->setSavedPoint(saved);
        myBench->setTracksModifiers(c.tracking);
        pointer(10, 10);
        top->loseFocus(&myEvent);
        EXPECT_FALSE(myBench->guideRequested());
        EXPECT_EQ(current->raisedMode, c.ends ? 0 : 1);
        EXPECT_EQ(current->constrainedMode, c.ends ? 0 : 1);
        EXPECT_EQ(bool(current->isElevated()), c.ends);
        if (c.ends)
            expectPoint(current->getElevation(), 0.3f, 0.2f, 2.0f);
        EXPECT_EQ(bool(grid->isElevated()), !c.ends);
    }
}

TEST_F(DM_WorkbenchTest, PicksOnTheWorkingPlaneAndMovesItsAnchor)
{
    perspective();
    // Reference points from numpy: the rays from the eye through the pixel
    // centres of a 400×300 pane (aperture 41.4214, focal 50, near 0.1) met
    // with z = 0; a ray pointing away from the plane is met reversed, a
    // ray along it gives the eye's foot on the plane.
    struct Case {
        const char *what;
        float x, y;
        UT_Vector3 hit;
    };
    const Case cases[] = {
        {"below the horizon", 200, 50, {0.00502513f, -0.14731455f, 0}},
        {"to the right", 300, 100, {2.03030303f, 4.75438793f, 0}},
        {"above the horizon, behind the eye", 200, 250, {-0.00497512f, -9.80440002f, 0}},
        {"above and to the left", 100, 290, {0.70818505f, -8.4365993f, 0}},
        {"along the plane", 200, 149.5f, {0, -5, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pointer(c.x, c.y);
        ASSERT_EQ(myBench->adjustPick(&myEvent), &myEvent);
        expectPoint(written(), c.hit.x(), c.hit.y(), c.hit.z(), 2e-4);
        EXPECT_EQ(writtenIndex(), -1);
        expectPoint(myBench->getCurrentPlane()->getAnchor(), c.hit.x(),
                    c.hit.y(), c.hit.z(), 2e-4);
    }
    // No pick failed, so nothing was reported.
    EXPECT_EQ(std::string(myText.getString()).find("horizon"),
              std::string::npos);

    // A raised plane is met at its height: the eye's ray through (300, 100)
    // crosses z = 0.5 at (1.0152, -0.1228, 0.5) (numpy).
    myBench->getCurrentPlane()->setElevation(UT_Vector3(0, 0, 0.5f), 1);
    pointer(300, 100);
    ASSERT_EQ(myBench->adjustPick(&myEvent), &myEvent);
    expectPoint(written(), 1.01515152f, -0.12280604f, 0.5f);
    expectPoint(myBench->getCurrentPlane()->getAnchor(), 1.01515152f,
                -0.12280604f, 0.5f);

    // Picking off: the event comes back untouched.
    myBench->setPlanePicking(0);
    const float at[2] = {200, 250};
    UI_Value fresh(at, 2);
    UI_Event untouched(&fresh, myBench.get(), nullptr, 2);
    EXPECT_EQ(myBench->adjustPick(&untouched), &untouched);
    EXPECT_EQ(fresh.getCount(), 2);
}

TEST_F(DM_WorkbenchTest, APickBeyondTheHorizonWarnsOnce)
{
    perspective();
    // A given plane is met by the ray alone (no reversal): above the
    // horizon the pick fails and warns once; a later hit clears it.
    const UT_Plane floorPlane(0);
    pointer(200, 250);
    EXPECT_EQ(myBench->pickOnPlane(&myEvent, floorPlane), nullptr);
    EXPECT_NE(std::string(myText.getString()).find(
                  "Cannot map point beyond the horizon"),
              std::string::npos)
        << myText.getString();
    myText.setValue("unchanged");
    EXPECT_EQ(myBench->pickOnPlane(&myEvent, floorPlane), nullptr);
    EXPECT_STREQ(myText.getString(), "unchanged");
    pointer(200, 50);
    EXPECT_EQ(myBench->pickOnPlane(&myEvent, floorPlane), &myEvent);
    expectPoint(written(), 0.00502513f, -0.14731455f, 0);
    EXPECT_STREQ(myText.getString(), " ");
}

TEST_F(DM_WorkbenchTest, PicksOnAPlaneAndOnALine)
{
    perspective();
    // The plane x = 2 seen from the same eye (numpy).
    UT_Plane side(1);
    side.origin.assign(2, 0, 0);
    pointer(300, 100);
    ASSERT_EQ(myBench->pickOnPlane(&myEvent, side), &myEvent);
    expectPoint(written(), 2, 4.60880005f, 0.01492537f);

    // The line through (1, 0, 0) along z: numpy's nearest point to the
    // same ray.
    pointer(300, 100);
    ASSERT_EQ(myBench->pickOnLine(&myEvent, UT_Vector3(1, 0, 0),
                                  UT_Vector3(0, 0, 1)),
              &myEvent);
    expectPoint(written(), 1, 0, 0.48824284f);
    // A line along the ray itself is parallel: the pick fails and warns.
    UT_Vector3 o, d;
    ASSERT_EQ(myBench->viewportRay(myBench->getActive(), 300, 100, o, d), 0);
    pointer(300, 100);
    EXPECT_EQ(myBench->pickOnLine(&myEvent, o + d, d), nullptr);
    EXPECT_NE(std::string(myText.getString()).find("horizon"),
              std::string::npos);
}

// Grid records the scene manager does not know are answered by the
// current plane (the active viewport's): a grid
// point gives 1 and the point, a grid edge 2 and its ends. As a pick of
// handle or geometry an edge gives 1 and the end the pointer is nearest
// to, or the point of the edge under it; a record of neither kind gives 0.
TEST_F(DM_WorkbenchTest, GridRecordsAreAnsweredByTheCurrentPlane)
{
    perspective();
    DM_ConstructionPlane *plane = myBench->getCurrentPlane();
    UT_Vector3 wantPoint, wantA, wantB;
    ASSERT_EQ(plane->pickedPoint(2, 3, wantPoint), 1);
    const unsigned edge[3] = {DM_PICK_GRID_EDGE, ~0u, 7};
    ASSERT_EQ(plane->pickedLine(edge, wantA, wantB), 2);

    DM_PickHit point, line, other;
    point.record = {3, DM_PICK_GRID_POINT, 2, 3};
    line.record = {3, DM_PICK_GRID_EDGE, -1, 7};
    other.record = {3, 0x10000, 2, 3};
    UT_Vector3 a, b;
    EXPECT_EQ(myBench->pickPosition(point, nullptr, a, b), 1);
    expectPoint(a, wantPoint.x(), wantPoint.y(), wantPoint.z());
    EXPECT_EQ(myBench->pickPosition(line, nullptr, a, b), 2);
    expectPoint(a, wantA.x(), wantA.y(), wantA.z());
    expectPoint(b, wantB.x(), wantB.y(), wantB.z());
    EXPECT_EQ(myBench->pickPosition(other, nullptr, a, b), 0);

    UT_Vector3 out;
    EXPECT_EQ(myBench->pickHandleOrGeometry(point, 0, 0, out), 1);
    expectPoint(out, wantPoint.x(), wantPoint.y(), wantPoint.z());
    EXPECT_EQ(myBench->pickHandleOrGeometry(other, 0, 0, out), 0);
    // The pointer over a point of the edge, a quarter of the way along:
    // that point. Over a point of the edge's line past either end: that
    // end.
    struct Case {
        const char *what;
        float along;
        float wantAlong;
    } cases[] = {
        {"a quarter along", 0.25f, 0.25f},
        {"before the first end", -0.2f, 0},
        {"past the second end", 1.2f, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        float x = 0, y = 0;
        ASSERT_EQ(myBench->viewportProject(myBench->getActive(),
                                           wantA + c.along * (wantB - wantA), x, y),
                  0);
        EXPECT_EQ(myBench->pickHandleOrGeometry(line, x, y, out), 1);
        const UT_Vector3 want = wantA + c.wantAlong * (wantB - wantA);
        expectPoint(out, want.x(), want.y(), want.z(), 1e-3);
    }
}

TEST_F(DM_WorkbenchTest, SnapsOffThePlaneAndRaisesWithAlt)
{
    perspective();
    GU_Detail detail;
    detail.appendPoint()->setPos(UT_Vector4(0.2f, 0.3f, 2, 1));
    myBench->setSceneDetail(&detail);
    DM_Snapper snapper;
    myBench->setSnapper(&snapper);
    snapper.getPriority("snap.geopoint.val")->setValue(1);
    myBench->snapToggleValue().setValue(1);
    myBench->snapToggleValue().changed(nullptr, 1);
    myQueue.deliverPass();
    myBench->hitMask = DM_SNAP_GEO_POINT;
    myBench->hit.record = {2, DM_PICK_POINT, 0};

    // Depth snap off: the foot on the plane, a guide from the point.
    snapper.depthSnap().setValue(0);
    pointer(200, 50);
    ASSERT_EQ(myBench->adjustPick(&myEvent), &myEvent);
    expectPoint(written(), 0.2f, 0.3f, 0);
    EXPECT_EQ(writtenIndex(), -1);
    EXPECT_TRUE(myBench->guideRequested());
    expectPoint(myBench->getGuideStart(), 0.2f, 0.3f, 2);
    expectPoint(myBench->getGuideEnd(), 0.2f, 0.3f, 0);
    EXPECT_FALSE(myBench->getCurrentPlane()->isElevated());
    myBench->clearGuideRequest();

    // Depth snap on: the point itself, and the plane moves to its height.
    snapper.depthSnap().setValue(1);
    ASSERT_EQ(myBench->adjustPick(&myEvent), &myEvent);
    expectPoint(written(), 0.2f, 0.3f, 2);
    EXPECT_EQ(writtenIndex(), 0);
    EXPECT_FALSE(myBench->guideRequested());
    DM_ConstructionPlane *plane = myBench->getCurrentPlane();
    EXPECT_TRUE(plane->isElevated());
    plane->resetElevation();

    // Alt after a pick: the first motion writes the pointer's point on the
    // plane and starts the mode without moving the anchor, so moving up
    // raises the point along the plane's normal above the pick. numpy: the
    // ray through (300, 160) comes nearest the vertical through the pick
    // (2.0303, 4.7544, 0) at height 1.2121; (200, 50) meets the plane at
    // (0.0050, -0.1473, 0).
    myBench->snapToggleValue().setValue(0);
    myBench->snapToggleValue().changed(nullptr, 1);
    myQueue.deliverPass();
    pointer(300, 100);
    ASSERT_EQ(myBench->adjustPick(&myEvent), &myEvent);
    int ok = 0;
    pointer(200, 50, DM_MOD_ALT);
    EXPECT_EQ(myBench->handleModifierPick(&myEvent, &ok), 1);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(plane->raisedMode, 1);
    expectPoint(written(), 0.00502513f, -0.14731455f, 0);
    expectPoint(plane->getAnchor(), 2.03030303f, 4.75438793f, 0);
    pointer(300, 160, DM_MOD_ALT);
    EXPECT_EQ(myBench->handleModifierPick(&myEvent, &ok), 1);
    EXPECT_EQ(ok, 1);
    const UT_Vector3 raised = written();
    expectPoint(raised, 2.03030303f, 4.75438793f, 1.21212121f, 1e-3);
    EXPECT_EQ(writtenIndex(), -1);
    // Releasing Alt keeps the working plane at that height.
    pointer(300, 160);
    EXPECT_EQ(myBench->handleModifierPick(&myEvent, &ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(plane->raisedMode, 0);
    EXPECT_TRUE(plane->isElevated());
    EXPECT_TRUE(plane->onWorkingPlane(raised));

    // Ctrl: the first motion starts the mode on the plane, the next ones
    // keep to the eight directions from the anchor (back at the plane's
    // origin with the elevation, and not moved by the first motion);
    // releasing Ctrl ends the mode.
    plane->resetElevation();
    const UT_Vector3 anchor = plane->getAnchor();
    pointer(200, 50, DM_MOD_CTRL);
    EXPECT_EQ(myBench->handleModifierPick(&myEvent, &ok), 1);
    EXPECT_EQ(plane->constrainedMode, 1);
    expectPoint(written(), 0.00502513f, -0.14731455f, 0);
    expectPoint(plane->getAnchor(), anchor.x(), anchor.y(), anchor.z());
    for (float px : {260.0f, 330.0f, 120.0f}) {
        SCOPED_TRACE(px);
        pointer(px, 90, DM_MOD_CTRL);
        EXPECT_EQ(myBench->handleModifierPick(&myEvent, &ok), 1);
        EXPECT_EQ(ok, 1);
        const UT_Vector3 step = written() - anchor;
        const float ax = std::fabs(step.x()), ay = std::fabs(step.y());
        EXPECT_TRUE(ax < 1e-4f || ay < 1e-4f || std::fabs(ax - ay) < 1e-4f)
            << step.x() << " " << step.y();
        EXPECT_NEAR(step.z(), 0, 1e-5);
    }
    pointer(120, 90);
    EXPECT_EQ(myBench->handleModifierPick(&myEvent, &ok), 0);
    EXPECT_EQ(plane->constrainedMode, 0);
    myBench->setSnapper(nullptr);
}

class DM_FloorViewportGLTest : public kvtest::RenderContextTest {};

TEST_F(DM_FloorViewportGLTest, TopViewGridTenPixelsApartOrNone)
{
    GRresetState();
    UI_Queue queue(256);
    UI_Object::setGlobals(nullptr, &queue, nullptr);
    for (float width : {4.0f, 400.0f}) {
        SCOPED_TRACE(width);
        std::unique_ptr<DM_Workbench> bench(
            new DM_Workbench(nullptr, nullptr, nullptr));
        bench->makeStandardViews(0, 0);
        std::unique_ptr<DM_FloorViewport> top(
            dynamic_cast<DM_FloorViewport *>(bench->findViewport("top1")));
        ASSERT_TRUE(top);
        top->setPixelRect(0, 0, 400, 300);
        GR_ViewState &vs = top->getViewState();
        // Looking down -y from above.
        vs.block().rotation = UT_Matrix4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0,
                                         0, 0, 0, 1);
        vs.block().t.assign(0, 0, 5);
        vs.block().orthoWidth = width;
        vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        glClear(GL_COLOR_BUFFER_BIT);
        // The window shows the pane's lower left 100 × 100 pixels.
        vs.placeViewport(*theRender, 0, 0, 400, 300);
        vs.setupProjection(*theRender, 400, 300);
        top->drawScene(theRender, 0, 0);
        const std::vector<int> lit = kvtest::litColumnRuns(&pixel, 45);
        if (width == 4.0f) {
            ASSERT_GE(lit.size(), 9u);
            for (size_t k = 1; k < lit.size(); k++)
                EXPECT_NEAR(lit[k] - lit[k - 1], 10, 1) << lit[k];
        } else {
            EXPECT_TRUE(lit.empty()) << lit.size();
        }
        top.reset();
        std::vector<DM_Viewport *> rest;
        for (int i = 0; i < bench->viewports().entries(); i++)
            rest.push_back(bench->viewports()(i));
        bench.reset();
        for (DM_Viewport *vp : rest)
            delete vp;
    }
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
    DMresetPlaneColors();
    GRresetState();
}

// A floor viewport that draws and picks into the test window.
class GLFloorViewport : public DM_FloorViewport {
public:
    using DM_FloorViewport::DM_FloorViewport;
    int beginDrawing(RE_OGLRender *r, int *x, int *y) override
    {
        r->setContext(window, 1);
        *x = *y = 0;
        return 1;
    }
    void endDrawing(RE_OGLRender *) override {}
    RE_Window *window = nullptr;
};

class GLBench : public DM_Workbench {
public:
    GLBench() : DM_Workbench(nullptr, nullptr, nullptr) {}
    DM_Viewport *newViewport(int type, const char *name,
                             const RE_WindowInfo *window) override
    {
        return new GLFloorViewport(this, name, type, window);
    }
};

TEST_F(DM_FloorViewportGLTest, PicksItsGridAndTheSceneDetails)
{
    GRresetState();
    UI_Queue queue(256);
    UI_Object::setGlobals(nullptr, &queue, theRender);
    std::unique_ptr<GLBench> bench(new GLBench());
    bench->makeStandardViews(0, 0);
    std::vector<std::unique_ptr<DM_Viewport>> views;
    for (int i = 0; i < bench->viewports().entries(); i++)
        views.emplace_back(bench->viewports()(i));
    auto *top = dynamic_cast<GLFloorViewport *>(bench->findViewport("top1"));
    ASSERT_TRUE(top);
    top->window = theWindow;
    top->flags().set(UI_FEEL_OPEN, 1);
    top->setPixelRect(0, 0, 100, 100);
    GR_ViewState &vs = top->getViewState();
    vs.block().rotation = UT_Matrix4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    vs.block().t.assign(0, 0, 5);
    vs.block().orthoWidth = 1;
    vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    auto *grid = dynamic_cast<DM_OrthoGridPlane *>(top->getPlane());
    ASSERT_TRUE(grid);

    // A grid point: the record names its column and row, and the plane
    // turns them back into the point under the pointer.
    UT_Vector3 p;
    ASSERT_TRUE(grid->pickedPoint(2, 3, p));
    float x = 0, y = 0;
    ASSERT_EQ(top->projectToPane(p, &x, &y), 0);
    DM_PickHit hit;
    ASSERT_EQ(bench->viewportPick(top, x + 0.5f, y + 0.5f, DM_PICK_GRID_POINT, hit), 1);
    EXPECT_EQ(hit.record, (std::vector<int>{3, DM_PICK_GRID_POINT, 2, 3}));
    EXPECT_EQ(hit.detail, nullptr);

    // A detail in the scene: a quad lying in the grid's plane, a little
    // above it so that it is nearer the camera than the grid.
    GU_Detail quad;
    GEO_PrimPoly *poly = GU_PrimPoly::build(&quad, 4, 0, 1);
    const float corners[4][2] = {{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.1f, 0.1f}, {-0.1f, 0.1f}};
    for (unsigned k = 0; k < 4; k++)
        poly->getVertex(k).getPt()->setPos(UT_Vector4(corners[k][0], 0.01f, corners[k][1], 1));
    UI3D_Detail look;
    look.setDetail(&quad);
    std::unique_ptr<UI_Feel> child(top->addLook(&look));
    child->flags().set(UI_FEEL_OPEN, 1);
    ASSERT_EQ(top->projectToPane(UT_Vector3(0, 0, 0), &x, &y), 0);
    ASSERT_EQ(bench->viewportPick(top, x, y, DM_PICK_PRIM | DM_PICK_GRID_POINT, hit), 1);
    EXPECT_EQ(hit.record, (std::vector<int>{2, 0x30, 0}));
    EXPECT_EQ(hit.detail, &quad);
    // Away from the quad only the grid answers.
    ASSERT_TRUE(grid->pickedPoint(4, 4, p));
    ASSERT_EQ(top->projectToPane(p, &x, &y), 0);
    ASSERT_EQ(bench->viewportPick(top, x + 0.5f, y + 0.5f, DM_PICK_PRIM | DM_PICK_GRID_POINT, hit), 1);
    EXPECT_EQ(hit.record[1], DM_PICK_GRID_POINT);

    top->removeChildFeel(child.get());
    child.reset();
    bench.reset();
    views.clear();
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
    DMresetPlaneColors();
    GRresetState();
}

// Drawing the scene: a top view draws its grid whatever the plane toggle,
// a perspective view the shared plane only while the toggle is on (its
// private plane is not drawn). The projection guide that a snap off the
// plane asked for is drawn, and the request dropped, only with the plane:
// otherwise the request waits for a view that shows it.
TEST_F(DM_FloorViewportGLTest, TheGuideIsDrawnWithThePlaneOnly)
{
    GRresetState();
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    VFSinstall();
    UI_Queue queue(256);
    UI_Object::setGlobals(nullptr, &queue, nullptr);
    const struct {
        const char *view;
        int toggle;
        bool drawn;
    } cases[] = {{"persp1", 1, true}, {"persp1", 0, false}, {"top1", 0, true}, {"top1", 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.view) + " toggle " + std::to_string(c.toggle));
        DMresetWorkbenchPickFlags();
        std::unique_ptr<TestBench> bench(new TestBench(nullptr));
        bench->makeStandardViews(0, 0);
        std::vector<std::unique_ptr<DM_Viewport>> views;
        for (int i = 0; i < bench->viewports().entries(); i++) {
            bench->viewports()(i)->setPixelRect(0, 0, 400, 300);
            views.emplace_back(bench->viewports()(i));
        }
        auto *persp = dynamic_cast<DM_FloorViewport *>(bench->findViewport("persp1"));
        auto *vp = dynamic_cast<DM_FloorViewport *>(bench->findViewport(c.view));
        ASSERT_TRUE(persp && vp);
        lookAlongY(persp->getViewState(), UT_Vector3(0, -5, 1));
        bench->setCurrent(persp);
        bench->setPlaneOn(c.toggle);
        queue.deliverPass();

        // A snap to a point off the plane asks for a guide down to it.
        GU_Detail detail;
        detail.appendPoint()->setPos(UT_Vector4(0.2f, 0.3f, 2, 1));
        bench->setSceneDetail(&detail);
        DM_Snapper snapper;
        bench->setSnapper(&snapper);
        snapper.getPriority("snap.geopoint.val")->setValue(1);
        snapper.depthSnap().setValue(0);
        bench->snapToggleValue().setValue(1);
        bench->snapToggleValue().changed(nullptr, 1);
        queue.deliverPass();
        bench->hitMask = DM_SNAP_GEO_POINT;
        bench->hit.record = {2, DM_PICK_POINT, 0};
        UI_Value pointer;
        const float at[2] = {200, 50};
        pointer.setValues(at, 2);
        UI_Event event(&pointer, bench.get(), nullptr, 2);
        ASSERT_EQ(bench->adjustPick(&event), &event);
        ASSERT_TRUE(bench->guideRequested());

        GR_ViewState &vs = vp->getViewState();
        if (vp != persp) {
            // Looking down -y from above, grid lines 10 pixels apart.
            vs.block().rotation = UT_Matrix4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
            vs.block().t.assign(0, 0, 5);
            vs.block().orthoWidth = 4;
            vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        }
        glClear(GL_COLOR_BUFFER_BIT);
        vs.placeViewport(*theRender, 0, 0, 400, 300);
        vs.setupProjection(*theRender, 400, 300);
        vp->drawScene(theRender, 0, 0);
        EXPECT_EQ(!bench->guideRequested(), c.drawn);
        if (vp != persp) {
            EXPECT_GE(kvtest::litColumnRuns(&pixel, 45).size(), 9u);
        }
        bench->setSnapper(nullptr);
        bench->setSceneDetail(static_cast<const GEO_Detail *>(nullptr));
        bench.reset();
        views.clear();
    }
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
    DMresetPlaneColors();
    DMresetWorkbenchPickFlags();
    UTunsetEnv("KELVO_PATH");
    GRresetState();
}

} // namespace
