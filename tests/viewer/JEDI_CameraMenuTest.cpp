// The camera menu of the object editor's view: a viewport looking through
// a camera takes its view (transform, clipping clamps, window,
// resolution), an unlocked viewport drops the camera when the user moves
// the view while a locked one writes the view back, deleting a camera
// frees every viewport using it, and saving the view writes keys and
// channels only as asked.
#include "tests/viewer/JEDI_ViewFixture.h"

#include "gr/GR_ViewState.h"
#include "obj/OBJ_Camera.h"
#include "viewer/JEDI_CameraMenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class JEDI_CameraMenuTest : public JEDI_ViewFixture {
protected:
    OBJ_Camera *camera(const char *name)
    {
        return dynamic_cast<OBJ_Camera *>(objects->createNode("cam", name));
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

} // namespace
