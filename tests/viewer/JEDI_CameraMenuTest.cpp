// The camera menu of the object editor's view: a viewport looking through
// a camera takes its view (transform, clipping clamps, window,
// resolution), an unlocked viewport drops the camera when the user moves
// the view while a locked one writes the view back, deleting a camera
// frees every viewport using it, and saving the view writes keys and
// channels only as asked.
#include "tests/viewer/JEDI_ViewFixture.h"
#include "tests/ui/UI_PointerEvent.h"

#include "ch/CH_Channel.h"
#include "gr/GR_ViewState.h"
#include "obj/OBJ_Camera.h"
#include "viewer/JEDI_CameraMenu.h"
#include "viewer/ODIN_ObjMenu.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_RootNetwork.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_String.h"
#include "viewer/DM_Install.h"
#include "viewer/DM_ViewButtonState.h"
#include "viewer/DM_ViewData.h"
#include "ui/UI_Feel.h"
#include "ui/UI_ButtonStrip.h"
#include "ui/UI_Text.h"
#include "si/SI_Button.h"
#include "si/SI_Install.h"
#include "si/SI_MenuButton.h"
#include "ui/UI_Icon.h"
#include "ui/UI_IconDraw.h"
#include "viewer/DM_ViewState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

class JEDI_CameraMenuTest : public JEDI_ViewFixture {
protected:
    OBJ_Camera *camera(const char *name)
    {
        return dynamic_cast<OBJ_Camera *>(objects->createNode("cam", name));
    }
    // A camera placed by its translation, rotation and pivot.
    OBJ_Camera *camera(const char *name, const float t[3], const float r[3],
                       const float p[3])
    {
        OBJ_Camera *cam = camera(name);
        for (int i = 0; cam && i < 3; i++) {
            cam->setFloat("t", t[i], i, 0);
            cam->setFloat("r", r[i], i, 0);
            cam->setFloat("p", p[i], i, 0);
        }
        return cam;
    }
    // The view tool's road for a drag to the left: a press, a first drag
    // that only shows the tool's cursor, one-pixel moves, and the release.
    static void dragLeft(DM_Viewport *vp, int buttons, int pixels)
    {
        auto at = [](int x, int y, int b) { return UItestPointer(UI_BUTTON, x, y, b); };
        int x = 400;
        const int y = 300;
        UI_Event press = at(x, y, buttons);
        vp->beginPress(&press);
        for (int i = 0; i <= pixels; i++) {
            UI_Event drag = at(x--, y, buttons);
            vp->dragMoved(&drag);
        }
        UI_Event release = at(x + 1, y, 0);
        vp->loseFocus(&release);
    }
    // A world point carried into the viewport's view space.
    static UT_Vector3 toView(DM_Viewport *vp, const UT_Vector3 &p)
    {
        GR_ViewState &vs = vp->getViewState();
        vs.updateView();
        return p * vs.viewTransform();
    }
};

TEST_F(JEDI_CameraMenuTest, AViewportTakesTheCamerasView)
{
    OBJ_Camera *cam = camera("cam1");
    ASSERT_NE(cam, nullptr);
    cam->setFloat("t", 1.0f, 0, 0);
    cam->setFloat("t", 5.0f, 2, 0);
    cam->setFloat("r", 30.0f, 1, 0);
    makeView();
    DM_Viewport *vp = active();
    ASSERT_NE(vp, nullptr);
    view->lookThrough(cam, vp);
    EXPECT_EQ(view->cameraOfViewport(vp), cam);
    EXPECT_EQ(vp->getType(), DM_VIEW_PERSPECTIVE);
    // The camera's own origin is the eye; its -z axis looks ahead.
    OP_Context ctx(0);
    const UT_DMatrix4 &w = cam->getWorldTransform(ctx);
    const UT_Vector3 eye(float(w(3, 0)), float(w(3, 1)), float(w(3, 2)));
    const UT_Vector3 ahead(float(w(3, 0) - w(2, 0)), float(w(3, 1) - w(2, 1)),
                           float(w(3, 2) - w(2, 2)));
    const UT_Vector3 e = toView(vp, eye), a = toView(vp, ahead);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(e(i), 0.0f, 1e-5f);
    EXPECT_NEAR(a.x(), 0.0f, 1e-5f);
    EXPECT_NEAR(a.y(), 0.0f, 1e-5f);
    EXPECT_NEAR(a.z(), -1.0f, 1e-5f);
    // The choice shows the camera; dropping it shows no camera.
    EXPECT_EQ(view->getCameraMenu()->choiceValue().getInt(), 1);
    view->lookThrough(nullptr, vp);
    EXPECT_EQ(view->cameraOfViewport(vp), nullptr);
    EXPECT_EQ(view->getCameraMenu()->choiceValue().getInt(), 0);
}

// A viewport that stops looking through a camera has its own view back:
// the camera, projection, clipping, background and fog it had before,
// whether the user chose "no camera" or the camera was deleted. A view the
// user moves while unlocked, or resets, stays where it was put.
TEST_F(JEDI_CameraMenuTest, DroppingACameraGivesTheViewportItsOwnViewBack)
{
    OBJ_Camera *cam = camera("cam1");
    ASSERT_NE(cam, nullptr);
    cam->setFloat("t", 1.0f, 0, 0);
    cam->setFloat("t", 5.0f, 2, 0);
    cam->setFloat("r", 30.0f, 1, 0);
    cam->setFloat("near", 0.5f, 0, 0);
    cam->setFloat("focal", 80.0f, 0, 0);
    cam->setInt("fog", 1, 0, 0);
    makeView();
    JEDI_CameraMenu *menu = view->getCameraMenu();
    ASSERT_GE(view->viewportCount(), 2);
    DM_Viewport *a = active(), *b = view->viewportAt(0) == a ? view->viewportAt(1)
                                                              : view->viewportAt(0);
    // Each viewport's own view.
    struct Own {
        DM_Viewport *vp;
        float z, focal, nearDist, grey;
    } owns[] = {{a, 7.0f, 35.0f, 0.2f, 0.25f}, {b, 12.0f, 20.0f, 0.3f, 0.75f}};
    for (const Own &o : owns) {
        GR_ViewState &vs = o.vp->getViewState();
        vs.block().t.assign(0, 0, o.z);
        vs.block().focal = o.focal;
        vs.block().nearDist = o.nearDist;
        vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        vs.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, o.grey, o.grey, o.grey);
        vs.fog.mode = 0;
    }
    auto isOwn = [](const Own &o) {
        const GR_ViewState &vs = o.vp->getViewState();
        float r, g, bl;
        vs.color(GR_BACKGROUND).getRGB(&r, &g, &bl);
        return vs.block().t == UT_Vector3(0, 0, o.z) && vs.block().focal == o.focal &&
               vs.block().nearDist == o.nearDist && r == o.grey && vs.fog.mode == 0 &&
               !o.vp->hasCameraHook();
    };
    view->lookThrough(cam, a);
    ASSERT_FALSE(isOwn(owns[0]));
    EXPECT_FLOAT_EQ(a->getViewState().block().focal, 80.0f);
    EXPECT_TRUE(a->hasCameraHook());
    // "no camera" in the menu.
    menu->choiceValue().setValue(0);
    menu->choiceValue().changed(nullptr, 1);
    pump();
    EXPECT_EQ(view->cameraOfViewport(a), nullptr);
    EXPECT_TRUE(isOwn(owns[0]));

    // The camera deleted under both viewports.
    view->lookThrough(cam, a);
    view->lookThrough(cam, b);
    ASSERT_FALSE(isOwn(owns[0]) || isOwn(owns[1]));
    objects->destroyNode(cam);
    pump();
    EXPECT_TRUE(isOwn(owns[0]));
    EXPECT_TRUE(isOwn(owns[1]));
}

TEST_F(JEDI_CameraMenuTest, AViewMovedOffAnUnlockedCameraStaysWhereItWasPut)
{
    OBJ_Camera *cam = camera("cam1");
    ASSERT_NE(cam, nullptr);
    cam->setFloat("t", 5.0f, 2, 0);
    makeView();
    DM_Viewport *vp = active();
    GR_ViewBlock &b = vp->getViewState().block();
    b.t.assign(0, 0, 7);
    for (int reset : {0, 1}) {
        SCOPED_TRACE(reset);
        view->lookThrough(cam, vp);
        pump();
        ASSERT_EQ(b.t, UT_Vector3(0, 0, 5));
        b.t.assign(3, -2, 9);
        b.flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        if (reset)
            vp->viewResetValue().changed(nullptr, 1);
        else
            vp->notifyViewChanged(nullptr, 1);
        pump();
        EXPECT_EQ(view->cameraOfViewport(vp), nullptr);
        EXPECT_EQ(b.t, UT_Vector3(3, -2, 9));
        EXPECT_FALSE(vp->hasCameraHook());
    }
}

TEST_F(JEDI_CameraMenuTest, ClippingPlanesAndResolutionFromTheCamera)
{
    OBJ_Camera *cam = camera("cam1");
    ASSERT_NE(cam, nullptr);
    makeView();
    DM_Viewport *vp = active();
    struct Case {
        float nearIn, farIn, nearOut, farOut;
        int resX, resY;
    } cases[] = {{0.0f, 0.0f, 0.001f, 10000.0f, 640, 480},
                 {0.0001f, -5.0f, 0.001f, 10000.0f, 320, 240},
                 {0.5f, 200.0f, 0.5f, 200.0f, 0, 0},
                 {0.01f, 1e6f, 0.01f, 1e6f, -4, 10}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.nearIn << " " << k.farIn << " "
                                        << k.resX << "x" << k.resY);
        cam->setFloat("near", k.nearIn, 0, 0);
        cam->setFloat("far", k.farIn, 0, 0);
        cam->setInt("res", k.resX, 0, 0);
        cam->setInt("res", k.resY, 1, 0);
        view->lookThrough(nullptr, vp);
        view->lookThrough(cam, vp);
        const GR_ViewBlock &b = vp->getViewState().block();
        EXPECT_FLOAT_EQ(b.nearDist, k.nearOut);
        EXPECT_FLOAT_EQ(b.farDist, k.farOut);
        EXPECT_TRUE(std::isfinite(b.winX) && std::isfinite(b.winY) &&
                    std::isfinite(b.winSize));
        int res[2] = {0, 0};
        vp->resolutionValue().getValues(res, 2);
        EXPECT_EQ(res[0], cam->getResX(0));
        EXPECT_EQ(res[1], cam->getResY(0));
    }
}

// The view's ortho button shows the projection of the current viewport:
// looking through a camera there sets it to the camera's projection, and
// the camera stays in use (the button's own handler must not count as the
// user moving the view).
TEST_F(JEDI_CameraMenuTest, TheOrthoButtonFollowsTheCamerasProjection)
{
    OBJ_Camera *ortho = camera("cam1");
    OBJ_Camera *persp = camera("cam2");
    ASSERT_TRUE(ortho && persp);
    ortho->setInt("projection", 1, 0, 0);
    makeView();
    DM_Viewport *vp = active();
    auto *tool = dynamic_cast<DM_ViewButtonState *>(view->getViewData()->getViewTool());
    ASSERT_NE(tool, nullptr);
    UI_Value *button = tool->getButtonValue(DM_VBUTTON_ORTHO);
    ASSERT_NE(button, nullptr);
    struct Case {
        OBJ_Camera *cam;
        int ortho;
    } cases[] = {{ortho, 1}, {persp, 0}, {ortho, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.cam->getName().buffer());
        view->lookThrough(k.cam, vp);
        EXPECT_EQ(button->getInt(), k.ortho);
        EXPECT_EQ(vp->getViewState().isOrtho(), k.ortho);
        EXPECT_EQ(view->cameraOfViewport(vp), k.cam);
    }
}

// The lock toggle shows the padlock icons: open while the camera is free
// of the view, closed while it follows it.
TEST_F(JEDI_CameraMenuTest, TheLockToggleShowsThePadlockIcons)
{
    makeView();
    auto *lock = dynamic_cast<UI_Feel *>(view->getCameraMenu()->getObjectSymbol("cameraLock.gad"));
    ASSERT_NE(lock, nullptr);
    auto *look = dynamic_cast<UI_Icon *>(lock->getLook());
    ASSERT_NE(look, nullptr);
    ASSERT_NE(UI_Icon::getIcon("Unlocked"), nullptr);
    ASSERT_NE(UI_Icon::getIcon("LockedLoud"), nullptr);
    EXPECT_EQ(look->getOffIcon(), UI_Icon::getIcon("Unlocked"));
    EXPECT_EQ(look->getOnIcon(), UI_Icon::getIcon("LockedLoud"));
}

// The camera choice in the toolbar gadget, as the player builds its
// dialogs: a menu button whose pop-up lists the choice's entries ("no
// camera", then the cameras by name); picking an entry there makes the
// current viewport look through that camera, and "no camera" drops it.
TEST_F(JEDI_CameraMenuTest, TheToolbarMenuButtonChoosesTheCamera)
{
    SIinstall();
    OBJ_Camera *cam1 = camera("cam1");
    OBJ_Camera *cam2 = camera("cam2");
    ASSERT_TRUE(cam1 && cam2);
    makeView();
    JEDI_CameraMenu *menu = view->getCameraMenu();
    ODIN_ObjMenu &choice = menu->choiceValue();
    auto *gad = dynamic_cast<UI_Feel *>(menu->getObjectSymbol("JEDI_CameraMenu.gad"));
    ASSERT_NE(gad, nullptr);
    SI_MenuButton *button = nullptr;
    for (int i = 0; i < gad->getChildCount() && !button; i++) {
        UI_Feel *child = gad->getChild(i);
        if (child && child->getValue() == &choice)
            button = dynamic_cast<SI_MenuButton *>(child);
    }
    ASSERT_NE(button, nullptr) << "the gadget bound to the choice is no menu button";
    EXPECT_EQ(button->getMenuValue(), &choice);
    button->buildMenu();
    UI_ButtonStrip *strip = button->getBuiltMenu();
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->getChildCount(), 3);
    const char *want[] = {"no camera", "cam1", "cam2"};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        auto *entry = dynamic_cast<SI_Button *>(strip->getChild(i));
        ASSERT_NE(entry, nullptr);
        auto *text = dynamic_cast<UI_Text *>(entry->getLabelLook());
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text->getText(), want[i]);
    }
    auto pick = [&](int i) {
        dynamic_cast<SI_Button *>(strip->getChild(i))->fire(UI_Value(1), UI_Event(), 1);
        pump();
    };
    pick(2);
    EXPECT_EQ(view->cameraOfViewport(active()), cam2);
    EXPECT_EQ(choice.getInt(), 2);
    pick(0);
    EXPECT_EQ(view->cameraOfViewport(active()), nullptr);
    EXPECT_EQ(choice.getInt(), 0);
}

// A view has no scale: looking through a scaled camera gives the view of
// the same camera unscaled (the scale of its transform is dropped), so
// that distances and the tumble's rotation stay those of the scene. (The
// camera's own pivot is its origin, so its scale does not move it.)
TEST_F(JEDI_CameraMenuTest, ACamerasScaleDoesNotScaleTheView)
{
    const float t[3] = {1, 2, 5}, r[3] = {20, 35, 10}, p[3] = {0, 0, 0};
    OBJ_Camera *plain = camera("cam1", t, r, p);
    ASSERT_NE(plain, nullptr);
    makeView();
    DM_Viewport *vp = active();
    const UT_Vector3 probes[] = {UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0),
                                 UT_Vector3(0, 3, -2), UT_Vector3(-4, 1, 7)};
    view->lookThrough(plain, vp);
    std::vector<UT_Vector3> want;
    for (const UT_Vector3 &x : probes)
        want.push_back(toView(vp, x));
    view->lookThrough(nullptr, vp);
    const struct {
        float s[3];
        float scale;
    } cases[] = {{{2, 2, 2}, 1}, {{1, 1, 1}, 0.25f}, {{1, 3, 0.5f}, 1}};
    int n = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(n);
        OBJ_Camera *cam = camera(("scaled" + std::to_string(n++)).c_str(), t, r, p);
        ASSERT_NE(cam, nullptr);
        for (int i = 0; i < 3; i++)
            cam->setFloat("s", k.s[i], i, 0);
        cam->setFloat("scale", k.scale, 0, 0);
        view->lookThrough(cam, vp);
        for (size_t i = 0; i < want.size(); i++) {
            const UT_Vector3 got = toView(vp, probes[i]);
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(got(c), want[i](c), 1e-4f) << "probe " << i;
        }
        view->lookThrough(nullptr, vp);
    }
}

TEST_F(JEDI_CameraMenuTest, TheChoiceListsTheCamerasAndLightsByName)
{
    auto labels = [](const UI_MenuValue &m) {
        std::vector<std::string> out;
        for (int i = 0; i < m.getEntryCount(); i++)
            out.push_back(m.getEntryLabel(i));
        return out;
    };
    geometry("geo1");
    camera("cam10");
    makeView();
    ODIN_ObjMenu &choice = view->getCameraMenu()->choiceValue();
    EXPECT_EQ(labels(choice), std::vector<std::string>({"no camera", "cam10"}));
    // Made while the view shows: a camera and a light are added, a
    // geometry object is not.
    OBJ_Camera *cam2 = camera("cam2");
    OBJ_Node *light = object("light", "light1");
    ASSERT_TRUE(cam2 && light);
    geometry("geo2");
    pump();
    EXPECT_EQ(labels(choice),
              std::vector<std::string>({"no camera", "cam2", "cam10", "light1"}));
    // Choosing an entry looks through that camera; its entry is shown.
    choice.setValue(2);
    choice.changed(nullptr, 1);
    pump();
    OBJ_Node *cam10 = dynamic_cast<OBJ_Node *>(objects->findChild("cam10"));
    EXPECT_EQ(view->cameraOfViewport(active()), cam10);
    view->lookThrough(cam2, active());
    EXPECT_EQ(choice.getInt(), 1);
    // A deleted camera leaves the list and the choice.
    objects->destroyNode(cam2);
    pump();
    EXPECT_EQ(labels(choice),
              std::vector<std::string>({"no camera", "cam10", "light1"}));
    EXPECT_EQ(view->cameraOfViewport(active()), nullptr);
    // A renamed camera takes its new place.
    objects->renameNode(cam10, "alpha");
    pump();
    EXPECT_EQ(labels(choice),
              std::vector<std::string>({"no camera", "alpha", "light1"}));
}

TEST_F(JEDI_CameraMenuTest, MovingTheViewDropsAnUnlockedCameraAndMovesALockedOne)
{
    OBJ_Camera *cam = camera("cam1");
    ASSERT_NE(cam, nullptr);
    makeView();
    DM_Viewport *vp = active();
    JEDI_CameraMenu *menu = view->getCameraMenu();
    view->lookThrough(cam, vp);
    // Only the user's moves count (event data 1).
    vp->notifyViewChanged(nullptr, 0);
    pump();
    EXPECT_EQ(view->cameraOfViewport(vp), cam);
    vp->notifyViewChanged(nullptr, 1);
    pump();
    EXPECT_EQ(view->cameraOfViewport(vp), nullptr);
    EXPECT_EQ(menu->choiceValue().getInt(), 0);
    // Locked, the camera follows the view: its origin becomes the eye.
    view->lookThrough(cam, vp);
    menu->lockValue().setValue(1);
    menu->lockValue().changed(nullptr, 1);
    pump();
    ASSERT_TRUE(menu->findRecord(vp)->locked);
    GR_ViewBlock &b = vp->getViewState().block();
    b.t.assign(2, -1, 9);
    b.flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    vp->notifyViewChanged(nullptr, 1);
    pump();
    EXPECT_EQ(view->cameraOfViewport(vp), cam);
    OP_Context ctx(0);
    const UT_DMatrix4 &w = cam->getWorldTransform(ctx);
    const UT_Vector3 e = toView(vp, UT_Vector3(float(w(3, 0)), float(w(3, 1)),
                                               float(w(3, 2))));
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(e(i), 0.0f, 1e-4f);
    EXPECT_NEAR(cam->evalFloat("t", 2, 0), 9.0f, 1e-4f);
}

TEST_F(JEDI_CameraMenuTest, DeletingACameraFreesEveryViewportUsingIt)
{
    OBJ_Camera *cam = camera("cam1");
    OBJ_Camera *other = camera("cam2");
    ASSERT_TRUE(cam && other);
    makeView();
    ASSERT_GE(view->viewportCount(), 3);
    DM_Viewport *a = view->viewportAt(0), *b = view->viewportAt(1),
                *c = view->viewportAt(2);
    view->lookThrough(cam, a);
    view->lookThrough(cam, b);
    view->lookThrough(other, c);
    std::vector<DM_Viewport *> using1;
    EXPECT_EQ(view->getCameraMenu()->viewportsUsing(cam, using1), 2);
    objects->destroyNode(cam);
    pump();
    EXPECT_EQ(view->cameraOfViewport(a), nullptr);
    EXPECT_EQ(view->cameraOfViewport(b), nullptr);
    EXPECT_EQ(view->cameraOfViewport(c), other);
    EXPECT_EQ(view->findRecord(other) != nullptr, true);
}

// The camera choice names the camera of the current viewport. A viewport in
// the background that takes a camera leaves the choice alone: announcing
// that camera there would show the current viewport as looking through a
// camera it does not use (the choice's own handler would then hand that
// camera to the current viewport as well). Only the current viewport's
// cameras move the choice.
TEST_F(JEDI_CameraMenuTest, OnlyTheCurrentViewportsCameraMovesTheChoice)
{
    OBJ_Camera *cam = camera("cam1");
    ASSERT_NE(cam, nullptr);
    makeView();
    DM_Viewport *current = active();
    DM_Viewport *other = nullptr;
    for (int i = 0; i < view->viewportCount() && !other; i++)
        if (view->viewportAt(i) != current)
            other = view->viewportAt(i);
    ASSERT_TRUE(current && other);
    ODIN_ObjMenu &choice = view->getCameraMenu()->choiceValue();
    const int camIndex = choice.getNodePosition(cam);
    ASSERT_GT(camIndex, 0);

    view->lookThrough(cam, other);
    pump();
    EXPECT_EQ(view->cameraOfViewport(other), cam);
    EXPECT_EQ(view->cameraOfViewport(current), nullptr);
    EXPECT_EQ(choice.getInt(), 0);

    view->lookThrough(cam, current);
    pump();
    EXPECT_EQ(choice.getInt(), camIndex);
    view->lookThrough(nullptr, other);
    pump();
    EXPECT_EQ(choice.getInt(), camIndex);
    EXPECT_EQ(view->cameraOfViewport(current), cam);
}

// The view rotation of a camera turned by (30, -40, 170) in the order X, Y,
// Z (jedi_ref.py "angles").
const float theViewRows[9] = {-0.754406507f, 0.166127378f, 0.635037414f,
                              0.133022222f,  -0.908677980f, 0.395739076f,
                              0.642787610f,  0.383022222f,  0.663413948f};

TEST_F(JEDI_CameraMenuTest, SavingTheViewTwiceKeepsTheAngles)
{
    OBJ_Camera *cam = camera("cam1");
    ASSERT_NE(cam, nullptr);
    const float r[3] = {30, -40, 170}, t[3] = {1, 2, 3};
    for (int i = 0; i < 3; i++) {
        cam->setFloat("r", r[i], i, 0);
        cam->setFloat("t", t[i], i, 0);
    }
    makeView();
    DM_Viewport *vp = active();
    view->lookThrough(cam, vp);
    GR_ViewState &vs = vp->getViewState();
    vs.updateView();
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(vs.viewTransform()(i / 3, i % 3), theViewRows[i], 1e-5f) << i;
    JEDI_CameraMenu *menu = view->getCameraMenu();
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        menu->saveViewToCamera(vp, cam);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(cam->evalFloat("r", i, 0), r[i], 1e-3f) << i;
            EXPECT_NEAR(cam->evalFloat("t", i, 0), t[i], 1e-4f) << i;
        }
    }
    // Angles a turn away stay a turn away: the nearest equivalent is kept.
    cam->setFloat("r", 390.0f, 0, 0);
    menu->saveViewToCamera(vp, cam);
    EXPECT_NEAR(cam->evalFloat("r", 0, 0), 390.0f, 1e-3f);
    EXPECT_NEAR(cam->evalFloat("r", 2, 0), 170.0f, 1e-3f);
}

TEST_F(JEDI_CameraMenuTest, KeysOnlyWithAddKeyframesChannelsOnlyWhereValuesDiffer)
{
    OBJ_Camera *cam = camera("cam1");
    ASSERT_NE(cam, nullptr);
    cam->addChannels("near");
    cam->addChannels("far");
    makeView();
    // Keys go at the view's time; new channels begin with a key at 0.
    UI_Value time(2.0f);
    view->useTimeValue(&time);
    const float at = 2.0f;
    DM_Viewport *vp = active();
    view->lookThrough(cam, vp);
    JEDI_CameraMenu *menu = view->getCameraMenu();
    menu->setCameraName("cam1");
    EXPECT_TRUE(menu->isParmEnabled("save"));
    EXPECT_FALSE(menu->isParmEnabled("p"));
    menu->setParm("channels", 1);
    // Only the aperture differs from the camera's.
    GR_ViewBlock &b = vp->getViewState().block();
    b.aperture = 30.0f;
    b.nearDist = 0.5f;
    menu->saveView();
    EXPECT_NE(cam->getChannel("aperture"), nullptr);
    EXPECT_EQ(cam->getChannel("focal"), nullptr);
    EXPECT_EQ(cam->getChannel("orthowidth"), nullptr);
    for (const char *name : {"tx", "ry", "pz", "winx", "winsize"})
        EXPECT_NE(cam->getChannel(name), nullptr) << name;
    // Without Add Keyframes nothing is keyed at the time.
    for (const char *name : {"tx", "aperture"})
        EXPECT_FALSE(cam->getChannel(name)->isKeyAt(at)) << name;
    menu->setParm("keyframes", 1);
    b.t.assign(0, 0, 4);
    b.flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    menu->saveView();
    for (const char *name : {"tx", "tz", "rx", "px", "winx", "winy", "winsize",
                             "aperture"})
        EXPECT_TRUE(cam->getChannel(name)->isKeyAt(at)) << name;
    // Near and far take the view's values but never a key.
    EXPECT_FLOAT_EQ(cam->evalFloat("near", 0, at), 0.5f);
    EXPECT_FALSE(cam->getChannel("near")->isKeyAt(at));
    EXPECT_FALSE(cam->getChannel("far")->isKeyAt(at));
    view->useTimeValue(nullptr);
}

// Saving writes the view into the camera whether or not "Add Channels" is
// on: the channels of the transform and the window are made from the
// values just saved, so they hold the saved view at every time, not the
// camera's old values with the new ones dropped; with "Add Keyframes" too
// the new channels are keyed at the view's time.
// The view is a pure translation placing the eye at (1, 2, 3) (worked by
// hand: no turn and no scale, so the pivot does not enter the
// translation), with the window offset (0.25, -0.5) and an aperture of 30
// (the camera's differs, so it gets a channel too).
TEST_F(JEDI_CameraMenuTest, SavingWritesTheViewWithOrWithoutChannels)
{
    makeView();
    UI_Value time(2.0f);
    view->useTimeValue(&time);
    DM_Viewport *vp = active();
    JEDI_CameraMenu *menu = view->getCameraMenu();
    const struct {
        const char *name;
        int channels, keyframes;
    } saves[] = {{"cam1", 0, 0}, {"cam2", 1, 0}, {"cam3", 1, 1}};
    for (const auto &save : saves) {
        SCOPED_TRACE(save.name);
        OBJ_Camera *cam = camera(save.name);
        ASSERT_NE(cam, nullptr);
        view->lookThrough(cam, vp);
        menu->setCameraName(save.name);
        menu->setParm("channels", save.channels);
        menu->setParm("keyframes", save.keyframes);
        GR_ViewBlock &b = vp->getViewState().block();
        b.rotation.identity();
        b.p.assign(0, 0, 0);
        b.t.assign(1, 2, 3);
        b.winX = 0.25f;
        b.winY = -0.5f;
        b.aperture = 30.0f;
        b.flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        menu->saveView();
        for (const char *ch : {"tx", "ry", "pz", "winx", "winsize", "aperture"}) {
            CH_Channel *made = cam->getChannel(ch);
            EXPECT_EQ(made != nullptr, save.channels == 1) << ch;
            if (made) {
                EXPECT_EQ(made->isKeyAt(2.0f), save.keyframes == 1) << ch;
            }
        }
        const struct {
            const char *parm;
            int component;
            float want;
        } cases[] = {{"t", 0, 1},        {"t", 1, 2},         {"t", 2, 3},
                     {"win", 0, 0.25f}, {"win", 1, -0.5f}, {"aperture", 0, 30}};
        for (const auto &c : cases) {
            for (float at : {0.0f, 2.0f, 5.0f}) {
                SCOPED_TRACE(testing::Message() << c.parm << c.component << " at " << at);
                EXPECT_NEAR(cam->evalFloat(c.parm, c.component, at), c.want, 1e-4f);
            }
        }
    }
    view->useTimeValue(nullptr);
}


// The view commands reach the player's view: viewcamera makes a viewport
// look through a camera object of /obj (a name that is no camera is
// refused with the message), vieweroption sets the view's option value.
class JEDI_ViewCommandsTest : public JEDI_CameraMenuTest {
protected:
    std::string run(const std::string &line)
    {
        DMinstall();
        std::ostringstream out;
        OPgetRootNetwork()->getCommandManager()->execute(line.c_str(), 0, &out,
                                                         &out, 1);
        return out.str();
    }
};

TEST_F(JEDI_ViewCommandsTest, ViewcameraLooksThroughTheNamedCamera)
{
    OBJ_Camera *cam = camera("cam1");
    ASSERT_NE(cam, nullptr);
    cam->setFloat("t", 2.0f, 0, 0);
    cam->setFloat("t", 7.0f, 2, 0);
    ASSERT_NE(geometry("geo1"), nullptr);
    makeView();
    DM_Viewport *vp = active();
    ASSERT_NE(vp, nullptr);
    const std::string path = std::string("gadview.") + vp->getName();

    EXPECT_EQ(run("viewcamera -c cam1 " + path), "");
    pump();
    EXPECT_EQ(view->cameraOfViewport(vp), cam);
    // The camera's origin is the viewport's eye.
    const UT_Vector3 eye = toView(vp, UT_Vector3(2, 0, 7));
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(eye(i), 0.0f, 1e-5f);

    // An object that is no camera and a name that is nothing both fail
    // and leave the viewport as it was. Looking them up as "no camera" and
    // setting that would drop the viewport's camera and report nothing: a
    // request for a camera that was not set would pass as done.
    for (const char *name : {"geo1", "nothing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run(std::string("viewcamera -c ") + name + " " + path),
                  std::string("Error setting viewing camera, is") + name +
                      " a valid camera object?");
        EXPECT_EQ(view->cameraOfViewport(vp), cam);
    }
    // Without -c nothing changes; an empty name looks through no camera.
    EXPECT_EQ(run("viewcamera " + path), "");
    EXPECT_EQ(view->cameraOfViewport(vp), cam);
    EXPECT_EQ(run("viewcamera -c \"\" " + path), "");
    EXPECT_EQ(view->cameraOfViewport(vp), nullptr);
}

TEST_F(JEDI_ViewCommandsTest, VieweroptionSetsTheWorldViewValue)
{
    makeView();
    UI_Value *option = view->getOptionValue();
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option, view->getWorldViewValue());
    const struct {
        const char *line;
        int want;
    } cases[] = {{"vieweroption -a 1 gadview", 1},
                 {"vieweroption gadview", 1},
                 {"vieweroption -a 0 gad*", 0},
                 {"vieweroption -a 7 gadview", 1},
                 {"vieweroption -a 1 other", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), "");
        EXPECT_EQ(option->getInt(), c.want);
    }
}

} // namespace

// A camera with a pivot of its own: looking through it puts the eye at the
// view's origin and the view's pivot at the camera's pivot in world space;
// saving the view straight back, with the viewport's pivot or the camera's,
// writes the camera's own translate, rotate and pivot again.
TEST_F(JEDI_CameraMenuTest, APivotedCameraRoundTripsThroughTheView)
{
    const float r[3] = {20, 35, -10}, t[3] = {1, 2, 3}, p[3] = {0.5f, -1, 2};
    const struct {
        const char *name;
        int source;
    } cases[] = {{"viewport's pivot", JEDI_PIVOT_VIEWPORT},
                 {"camera's pivot", JEDI_PIVOT_CAMERA}};
    OBJ_Camera *cam = camera("cam1", t, r, p);
    ASSERT_NE(cam, nullptr);
    makeView();
    DM_Viewport *vp = active();
    view->lookThrough(cam, vp);
    OP_Context ctx(0);
    const UT_DMatrix4 &w = cam->getWorldTransform(ctx);
    const UT_Vector3 eye(float(w(3, 0)), float(w(3, 1)), float(w(3, 2)));
    const UT_Vector3 e = toView(vp, eye);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(e(i), 0.0f, 1e-4f) << i;
    const UT_Vector3 pw = UT_Vector3(p[0], p[1], p[2]) * UT_Matrix4(w);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(vp->getViewState().block().p(i), pw(i), 1e-4f) << i;
    JEDI_CameraMenu *menu = view->getCameraMenu();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        menu->setParm("psource", c.source);
        menu->saveViewToCamera(vp, cam);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(cam->evalFloat("r", i, 0), r[i], 1e-3f) << i;
            EXPECT_NEAR(cam->evalFloat("t", i, 0), t[i], 1e-3f) << i;
            EXPECT_NEAR(cam->evalFloat("p", i, 0), p[i], 1e-3f) << i;
        }
    }
}

// A left drag of 80 pixels over a view that looks through the gallery
// viewer's camera (its turn r = (-12.05, 22.83, 0), its eye at (4.5, 2.2,
// 9.5)), through the viewport's press, drag and release road. The view turns
// about the pivot the camera gives: its "p" carried by its world transform.
// A camera without a pivot of its own gives its eye, so the view turns on the
// spot and the box at the origin swings out to the right; the gallery's
// camera, whose "p" is the box centre in the camera's own space (its "t" then
// keeps the eye where it was under the srt order with a pivot), turns the
// view about the box, which stays where the camera showed it.
// References: tests/app/gallery_tumble_ref.py (the camera and view
// transforms and the tumble written out from their descriptions, with
// scipy's rotations), pivot "eye" and pivot "own" (the origin), and its
// camera pivoting at the box for that camera's t and p.
TEST_F(JEDI_CameraMenuTest, ADragTurnsAViewThroughACameraAboutTheCamerasPivot)
{
    struct Case {
        const char *name;
        float t[3], p[3];
        float centreAfter[3], cornerAfter[3];
    };
    const Case cases[] = {
        {"pivot at the eye", {4.5f, 2.2f, 9.5f}, {0, 0, 0},
         {7.548969f, 0.040878f, -7.638808f}, {7.184728f, 0.393155f, -6.936505f}},
        {"pivot at the box", {0.461487f, -0.040878f, 10.729649f},
         {-0.461487f, 0.040878f, -10.729649f},
         {-0.461487f, 0.040878f, -10.729649f}, {-0.825729f, 0.393155f, -10.027346f}},
    };
    const float r[3] = {-12.05f, 22.83f, 0};
    const float centreBefore[3] = {-0.461487f, 0.040878f, -10.729649f};
    const float cornerBefore[3] = {-0.194657f, 0.393155f, -9.984865f};
    const UT_Vector3 centre(0, 0, 0), corner(0.5f, 0.5f, 0.5f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OBJ_Camera *cam = camera("cam1", c.t, r, c.p);
        ASSERT_NE(cam, nullptr);
        makeView(0);
        DM_Viewport *vp = active();
        ASSERT_NE(vp, nullptr);
        ASSERT_NE(view->getViewState(), nullptr);
        ASSERT_EQ(view->getWorkbench()->getCurrentState(), view->getViewState());
        GR_ViewBlock &b = vp->getViewState().block();
        b.x1 = 0;
        b.x2 = 639;
        view->lookThrough(cam, vp);
        pump();
        // Both cameras show the same picture before the drag.
        UT_Vector3 m = toView(vp, centre), k = toView(vp, corner);
        for (int i = 0; i < 3; i++) {
            ASSERT_NEAR(m(i), centreBefore[i], 1e-4f) << i;
            ASSERT_NEAR(k(i), cornerBefore[i], 1e-4f) << i;
        }

        // 80 pixels to the left.
        dragLeft(vp, UI_BUTTON_LEFT, 80);
        pump();

        m = toView(vp, centre);
        k = toView(vp, corner);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(m(i), c.centreAfter[i], 1e-4f) << i;
            EXPECT_NEAR(k(i), c.cornerAfter[i], 1e-4f) << i;
        }
        // The moved view is the viewport's own.
        EXPECT_EQ(view->cameraOfViewport(vp), nullptr);
        view.reset();
        objects->destroyNode(cam);
        pump();
    }
}

// A right-button drag over a view through a camera slides the picture
// with the pointer: the camera's pivot (here the box centre, 10.73 units
// ahead) stays under the pointer, so an 80-pixel drag moves the box centre
// 80 pixels on the screen, whether the camera frames it in perspective or
// orthographically. The screen position is worked from the projection:
// perspective x / -z * W * focal / aperture, orthographic x * W / orthowidth.
// (With the framing the view had before any homing, one world unit per
// pixel, the same drag threw the box far out of the picture.)
TEST_F(JEDI_CameraMenuTest, APanThroughACameraKeepsThePivotUnderThePointer)
{
    const float t[3] = {0.461487f, -0.040878f, 10.729649f};
    const float p[3] = {-0.461487f, 0.040878f, -10.729649f};
    const float r[3] = {-12.05f, 22.83f, 0};
    const int W = 640;
    for (int ortho : {0, 1}) {
        SCOPED_TRACE(ortho ? "orthographic" : "perspective");
        OBJ_Camera *cam = camera("cam1", t, r, p);
        ASSERT_NE(cam, nullptr);
        cam->setInt("projection", ortho, 0, 0);
        cam->setFloat("orthowidth", 6.0f, 0, 0);
        makeView(0);
        DM_Viewport *vp = active();
        ASSERT_NE(vp, nullptr);
        GR_ViewBlock &b = vp->getViewState().block();
        b.x1 = 0;
        b.x2 = W - 1;
        view->lookThrough(cam, vp);
        pump();
        ASSERT_EQ(vp->getViewState().isOrtho(), ortho);
        auto screenX = [&](const UT_Vector3 &v) {
            return ortho ? v.x() * W / b.orthoWidth
                         : v.x() / -v.z() * W * b.focal / b.aperture;
        };
        const UT_Vector3 centre(0, 0, 0);
        const float before = screenX(toView(vp, centre));

        dragLeft(vp, UI_BUTTON_RIGHT, 80);
        pump();

        EXPECT_NEAR(screenX(toView(vp, centre)) - before, -80.0f, 0.5f);
        view.reset();
        objects->destroyNode(cam);
        pump();
    }
}

// A camera whose aperture or ortho width is not a finite positive number
// (a synth's expression may give one) frames no pan: the view keeps the
// framing it had, and a pan leaves the view's position a finite number
// instead of spreading the bad value into the view and from there into
// what is saved.
TEST_F(JEDI_CameraMenuTest, APanThroughACameraWithABadLensStaysFinite)
{
    const float t[3] = {0.461487f, -0.040878f, 10.729649f};
    const float p[3] = {-0.461487f, 0.040878f, -10.729649f};
    const float r[3] = {-12.05f, 22.83f, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *why;
        int ortho;
        float aperture;
        float orthoWidth;
    } cases[] = {
        {"not-a-number aperture", 0, nan, 6.0f},
        {"infinite aperture", 0, inf, 6.0f},
        {"not-a-number ortho width", 1, 41.4214f, nan},
        {"infinite ortho width", 1, 41.4214f, inf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        OBJ_Camera *cam = camera("cam1", t, r, p);
        ASSERT_NE(cam, nullptr);
        cam->setInt("projection", c.ortho, 0, 0);
        cam->setFloat("aperture", c.aperture, 0, 0);
        cam->setFloat("orthowidth", c.orthoWidth, 0, 0);
        makeView(0);
        DM_Viewport *vp = active();
        ASSERT_NE(vp, nullptr);
        GR_ViewBlock &b = vp->getViewState().block();
        b.x1 = 0;
        b.x2 = 639;
        view->lookThrough(cam, vp);
        pump();
        EXPECT_TRUE(std::isfinite(b.homePixelWidth) && b.homePixelWidth > 0);
        dragLeft(vp, UI_BUTTON_RIGHT, 80);
        pump();
        EXPECT_TRUE(std::isfinite(b.t.x()) && std::isfinite(b.t.y()) &&
                    std::isfinite(b.t.z()))
            << b.t.x() << " " << b.t.y() << " " << b.t.z();
        view.reset();
        objects->destroyNode(cam);
        pump();
    }
}

namespace {

// Which parameters of the camera menu are enabled, and what a change of
// one answers: the rules worked by hand (save, keyframes, channels and
// psource need a valid camera; p needs source 2 and pobject source 3).
TEST_F(JEDI_CameraMenuTest, EnabledParametersFollowTheCameraAndThePivotSource)
{
    ASSERT_NE(camera("cam1"), nullptr);
    makeView();
    JEDI_CameraMenu *menu = view->getCameraMenu();
    ASSERT_NE(menu, nullptr);
    PRM_ParmList *parms = menu->getParms();
    ASSERT_NE(parms, nullptr);
    struct Case {
        const char *camera;
        int source;
        int save, psource, p, pobject;
    } cases[] = {
        {"__nocam", 0, 0, 0, 0, 0}, {"__nocam", 2, 0, 0, 0, 0}, {"ghost", 3, 0, 0, 0, 0},
        {"cam1", 0, 1, 1, 0, 0},    {"cam1", 1, 1, 1, 0, 0},    {"cam1", 2, 1, 1, 1, 0},
        {"cam1", 3, 1, 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.camera) + " " + std::to_string(c.source));
        menu->setParm("psource", c.source);
        menu->setCameraName(c.camera);
        EXPECT_EQ(menu->isParmEnabled("save"), c.save);
        EXPECT_EQ(menu->isParmEnabled("keyframes"), c.save);
        EXPECT_EQ(menu->isParmEnabled("channels"), c.save);
        EXPECT_EQ(menu->isParmEnabled("psource"), c.psource);
        EXPECT_EQ(menu->isParmEnabled("p"), c.p);
        EXPECT_EQ(menu->isParmEnabled("pobject"), c.pobject);
        EXPECT_EQ(menu->isParmEnabled("camera"), 1);
    }
    // A change answers 1 only when it is of camera or psource and changed
    // an enabled state; -1 answers 1 at once; an index past the list 0.
    menu->setCameraName("__nocam");
    EXPECT_EQ(menu->parmChanged(-1), 1);
    EXPECT_EQ(menu->parmChanged(parms->getEntries()), 0);
    parms->getParm("camera")->setString(0.0f, UT_String("cam1"), 0, 0, 0);
    EXPECT_EQ(menu->parmChanged(parms->getParmIndex("keyframes")), 0);
    EXPECT_FALSE(menu->isParmEnabled("save"));
    EXPECT_EQ(menu->parmChanged(parms->getParmIndex("camera")), 1);
    EXPECT_TRUE(menu->isParmEnabled("save"));
    EXPECT_EQ(menu->parmChanged(parms->getParmIndex("camera")), 0);
    // A dialog's change reaches the menu through its parameter-change value.
    parms->getParm("camera")->setString(0.0f, UT_String("__nocam"), 0, 0, 0);
    menu->parmChangeValue().setValue(parms->getParmIndex("camera"));
    menu->parmChangeValue().changed(nullptr, 1);
    pump();
    EXPECT_FALSE(menu->isParmEnabled("save"));
}

} // namespace
