// The camera object: its view record and window, the window roll in its
// cook, the visible-mask serial, file references and the clear colour.
#include "tests/obj/ObjTestFixture.h"

#include <cstdlib>

#include "obj/OBJ_Camera.h"
#include "util/UT_IntArray.h"
#include "util/UT_PtrArray.h"

// Sets parameters on camera nodes and compares what the accessors, the filled view record and the
// world transform answer. Each test makes its own camera, so a value set in one test is not
// carried into another by a shared node.
class OBJ_CameraTest : public ObjFixture {
public:
    // Null when the node made is not an OBJ_Camera. A "light" node passes the cast too, which is
    // how the serial test can treat a light as a camera.
    OBJ_Camera *camera(const char *type = "cam", const char *name = "cam1")
    {
        return dynamic_cast<OBJ_Camera *>(make(type, name));
    }
};

TEST_F(OBJ_CameraTest, ViewRecord)
{
    // In the row with the turned offset, the roll of 90 turns x offset 0.2 into a y offset. Scaled
    // by 640 / 480 it is about 0.267, so the centre lies at (0.5, 0.767), and size 0.5 gives
    // bottom 0.517 and top 1.017.
    struct Case {
        const char *what;
        int resx, resy;
        float winx, winy, winsize, roll;
        int ortho;
        // Edges are in units where the default window runs from 0 to 1. Each pair is the centre
        // plus or minus half of winsize: winy 0.75 puts the centre at 1.25, so size 1 gives 0.75
        // and 1.75.
        float left, right, bottom, top, focal, aperture;
    } cases[] = {
        {"defaults", 640, 480, 0, 0, 1, 0, 0, 0, 1, 0, 1, 50, 41.42136f},
        {"rolled centre", 640, 480, 0, 0, 1, 37, 0, 0, 1, 0, 1, 50, 41.42136f},
        {"offset in y", 640, 480, 0, 0.75f, 1, 0, 0, 0, 1, 0.75f, 1.75f, 50,
         41.42136f},
        {"offset turned by the roll", 640, 480, 0.2f, 0, 0.5f, 90, 0, 0.25f,
         0.75f, 0.5f + 0.2f * 640 / 480 - 0.25f,
         0.5f + 0.2f * 640 / 480 + 0.25f, 50, 41.42136f},
        {"orthographic", 640, 480, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1},
    };
    OBJ_Camera *cam = camera();
    ASSERT_NE(cam, nullptr);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // One camera serves all rows, so each pass sets every parameter the table varies;
        // otherwise a row would inherit values from the row before it.
        cam->setInt("res", k.resx, 0, 0);
        cam->setInt("res", k.resy, 1, 0);
        cam->setFloat("win", k.winx, 0, 0);
        cam->setFloat("win", k.winy, 1, 0);
        cam->setFloat("winsize", k.winsize, 0, 0);
        cam->setFloat("winroll", k.roll, 0, 0);
        cam->setInt("projection", k.ortho, 0, 0);
        OBJ_ViewParms v;
        cam->fillViewParms(&v, 0);
        EXPECT_NEAR(v.winLeft, k.left, 1e-5);
        EXPECT_NEAR(v.winRight, k.right, 1e-5);
        EXPECT_NEAR(v.winBottom, k.bottom, 1e-5);
        EXPECT_NEAR(v.winTop, k.top, 1e-5);
        // An orthographic record carries 1 for both focal and aperture, whatever the focal
        // parameter holds.
        EXPECT_FLOAT_EQ(v.focal, k.focal);
        EXPECT_FLOAT_EQ(v.aperture, k.aperture);
        EXPECT_EQ(v.xres, k.resx);
        EXPECT_EQ(v.yres, k.resy);
        EXPECT_EQ(v.projection, k.ortho);
        EXPECT_FLOAT_EQ(v.pixelAspect, 1);
        EXPECT_FLOAT_EQ(v.nearClip, 0.001f);
        EXPECT_FLOAT_EQ(v.farClip, 1000);
        // The accessor still answers the parameter.
        EXPECT_FLOAT_EQ(cam->getFocal(0), 50);
        float x, y, size, roll;
        cam->getWindowParms(&x, &y, &size, &roll, 0);
        // The accessor answers the offset from the centre 0.5 after the roll has turned it: x 0
        // and y about 0.267 for the row with winx 0.2.
        EXPECT_NEAR(x + 0.5f, (k.left + k.right) / 2, 1e-5);
        EXPECT_NEAR(y + 0.5f, (k.bottom + k.top) / 2, 1e-5);
        EXPECT_FLOAT_EQ(size, k.winsize);
        // The roll comes back with its sign changed: 37 on the node is answered as -37.
        EXPECT_FLOAT_EQ(roll, -k.roll);
    }
}

TEST_F(OBJ_CameraTest, WindowRollTurnsTheViewInTheCamerasOwnSpace)
{
    OBJ_Node *parent = make("null", "parent");
    OBJ_Camera *cam = camera();
    setVec(parent, "t", 0, 5, 0);
    cam->setInput(0, parent);
    setVec(cam, "t", 1, 0, 0);
    OP_Context ctx(0);
    UT_DMatrix4 plain = cam->getWorldTransform(ctx);
    EXPECT_NEAR(plain(3, 0), 1, 1e-6);
    EXPECT_NEAR(plain(0, 0), 1, 1e-6);

    cam->setFloat("winroll", 90, 0, 0);
    const UT_DMatrix4 &w = cam->getWorldTransform(ctx);
    // x turns by -90 degrees about z: (1, 0, 0) becomes (0, -1, 0); the
    // translation and the parent still apply after it.
    EXPECT_NEAR(w(0, 0), 0, 1e-6);
    EXPECT_NEAR(w(0, 1), -1, 1e-6);
    // Had the roll been applied last, the position (1, 5) would have turned to (5, -1).
    EXPECT_NEAR(w(3, 0), 1, 1e-6);
    EXPECT_NEAR(w(3, 1), 5, 1e-6);
    UT_DMatrix4 id;
    id.identity();
    // The inverse has to contain the roll as well, or the product would keep a rotation.
    EXPECT_TRUE(matricesNear(w * cam->getInverseWorldTransform(ctx), id, 1e-9));
}

TEST_F(OBJ_CameraTest, VisibleMaskSerial)
{
    OBJ_Camera *cam = camera();
    OBJ_Camera *light = camera("light", "light1");
    ASSERT_NE(light, nullptr);
    // The starting value is not assumed; the checks count up from it.
    int s = cam->getVisibleMaskSerial();
    cam->setString(UT_String("geo*"), "visiblemask", 0, 0);
    EXPECT_EQ(cam->getVisibleMaskSerial(), s + 1);
    cam->setFloat("focal", 35, 0, 0);
    EXPECT_EQ(cam->getVisibleMaskSerial(), s + 1);
    // The notification alone raises the serial, with no new mask value set.
    cam->opChanged(OP_PARM_CHANNELS, 4);
    EXPECT_EQ(cam->getVisibleMaskSerial(), s + 2);
    // A light has no mask of its own: only the list notifications count.
    int l = light->getVisibleMaskSerial();
    light->setFloat("dimmer", 0.5f, 0, 0);
    EXPECT_EQ(light->getVisibleMaskSerial(), l);
    light->opChanged(OP_PARM_CHANNELS, -1);
    EXPECT_EQ(light->getVisibleMaskSerial(), l + 1);
}

TEST_F(OBJ_CameraTest, FileReferencesAndClearColour)
{
    OBJ_Camera *cam = camera();
    cam->setString(UT_String("$HOME/clip.mov"), "moviefile", 0, 0);
    struct Case {
        int source;
        int added;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.source);
        cam->setInt("moviesrc", k.source, 0, 0);
        // New lists for each pass, so the count is that of this call alone.
        UT_PtrArray names;
        UT_IntArray flags;
        cam->addFileReferences(names, flags);
        // A wrong count has to end the test here, because names[0] is read next.
        ASSERT_EQ(names.count(), (unsigned)k.added);
        if (k.added) {
            // The name is not expanded.
            EXPECT_STREQ(static_cast<char *>(names[0]), "$HOME/clip.mov");
            EXPECT_EQ(flags[0], 0);
            // The added name is a heap string that the caller has to free.
            free(names[0]);
        }
    }
    // Outside a browser page the clear colour is the parameter's.
    setVec(cam, "clearcolor", 0.25, 0.5, 0.75);
    float rgb[3];
    cam->getClearColor(rgb, 0);
    EXPECT_FLOAT_EQ(rgb[0], 0.25f);
    EXPECT_FLOAT_EQ(rgb[2], 0.75f);
}

// Projection and resolution are menu-like values read at time 0 whatever
// time is asked; the other view values follow their animation.
TEST_F(OBJ_CameraTest, ProjectionAndResolutionIgnoreTheirAnimation)
{
    OBJ_Camera *cam = camera();
    cam->setString(UT_String("$T"), "projection", 0, 0.0f);
    cam->setString(UT_String("640 + $T * 100"), "res", 0, 0.0f);
    cam->setString(UT_String("480 + $T * 10"), "res", 1, 0.0f);
    cam->setString(UT_String("50 + $T"), "focal", 0, 0.0f);
    // Time 0 cannot tell the two behaviours apart. At time 1 an animated reading would give
    // projection 1 and a width of 740.
    for (float t : {0.0f, 1.0f, 2.0f}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(cam->getProjection(t), 0);
        EXPECT_EQ(cam->getResX(t), 640);
        EXPECT_EQ(cam->getResY(t), 480);
        EXPECT_FLOAT_EQ(cam->getFocal(t), 50 + t);
        OBJ_ViewParms v;
        cam->fillViewParms(&v, t);
        EXPECT_EQ(v.projection, 0);
        EXPECT_EQ(v.xres, 640);
        EXPECT_EQ(v.yres, 480);
        // The record takes the focal parameter here because the projection stays 0; an
        // orthographic record would hold 1 instead.
        EXPECT_FLOAT_EQ(v.focal, 50 + t);
    }
}
