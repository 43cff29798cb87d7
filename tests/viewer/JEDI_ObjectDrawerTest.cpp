// The object view's drawers over its display records: the box and the
// radius of the picked records, and the view tool's keys on the picked
// objects that use that box. Unit boxes (-0.5 .. 0.5) placed by their
// objects' translations give every expected value by hand.
#include "tests/viewer/JEDI_ViewFixture.h"

#include "gr/GR_ViewState.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Vector3.h"
#include "ui/UI_Event.h"
#include "ui/UI_Value.h"
#include "viewer/DM_ConstructionPlane.h"
#include "viewer/JEDI_ObjectHandler.h"
#include "viewer/ODIN_PanelState.h"
#include "viewer/ODIN_ViewButtonState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class JEDI_ObjectDrawerTest : public JEDI_ViewFixture {
protected:
    OBJ_Node *boxAt(const char *name, float x, float y, float z)
    {
        OBJ_Node *o = geometry(name);
        if (o) {
            o->setFloat("t", x, 0, 0);
            o->setFloat("t", y, 1, 0);
            o->setFloat("t", z, 2, 0);
        }
        return o;
    }
    ODIN_ViewButtonState *tool()
    {
        return dynamic_cast<ODIN_ViewButtonState *>(view->getViewState());
    }
    int key(DM_Viewport *v, int k)
    {
        UI_Value value(k);
        UI_Event e(&value, tool(), v, 0);
        const int r = tool()->handleKey(&e, v);
        pump();
        return r;
    }
};

// The view tool's drawer bounds the records whose objects are picked and
// whose drawables have a box: the first box is copied, the later ones
// enlarge it; with none the box is (-1, -1, -1) to (1, 1, 1). A picked
// object whose display flag is off has no drawn geometry and adds nothing.
TEST_F(JEDI_ObjectDrawerTest, PickedBoundsCoverThePickedRecords)
{
    OBJ_Node *a = boxAt("a", 3, 3, 3), *b = boxAt("b", -6, 0, 0);
    OBJ_Node *hidden = boxAt("hidden", 20, 0, 0);
    ASSERT_TRUE(a && b && hidden);
    hidden->setFlag('d', 0);
    makeView();
    ASSERT_NE(tool(), nullptr);
    JEDI_ObjectDrawer &drawer = tool()->getDrawer();
    EXPECT_EQ(drawer.getOwner(), view.get());
    struct Case {
        bool pickA, pickB, pickHidden;
        int used;
        UT_BoundingBox box;
    };
    const Case cases[] = {
        {false, false, false, 0, UT_BoundingBox(-1, -1, -1, 1, 1, 1)},
        {false, false, true, 0, UT_BoundingBox(-1, -1, -1, 1, 1, 1)},
        {true, false, false, 1, UT_BoundingBox(2.5f, 2.5f, 2.5f, 3.5f, 3.5f, 3.5f)},
        {true, true, true, 2, UT_BoundingBox(-6.5f, -0.5f, -0.5f, 3.5f, 3.5f, 3.5f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pickA << c.pickB << c.pickHidden);
        a->setPicked(c.pickA);
        b->setPicked(c.pickB);
        hidden->setPicked(c.pickHidden);
        pump();
        UT_BoundingBox box;
        EXPECT_EQ(drawer.getPickedBounds(box), c.used);
        EXPECT_NEAR(box.xmin, c.box.xmin, 1e-5);
        EXPECT_NEAR(box.ymin, c.box.ymin, 1e-5);
        EXPECT_NEAR(box.zmin, c.box.zmin, 1e-5);
        EXPECT_NEAR(box.xmax, c.box.xmax, 1e-5);
        EXPECT_NEAR(box.ymax, c.box.ymax, 1e-5);
        EXPECT_NEAR(box.zmax, c.box.zmax, 1e-5);
    }
    // The panel state's drawer walks the same view's records.
    auto *panel = dynamic_cast<ODIN_PanelState *>(view->getPanelState());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getDrawer().getOwner(), view.get());
    UT_BoundingBox box;
    EXPECT_EQ(panel->getDrawer().getPickedBounds(box), 2);
}

// 'H'/'g' home and 'F'/'G' frame on the drawer's picked box: the view
// centres on it (on the origin, the unit box's centre, when nothing is
// picked).
TEST_F(JEDI_ObjectDrawerTest, PickedKeysCentreOnThePickedBox)
{
    OBJ_Node *a = boxAt("a", 3, 3, 3), *b = boxAt("b", -6, 0, 0);
    ASSERT_TRUE(a && b);
    makeView();
    DM_Viewport *vp = active();
    ASSERT_TRUE(vp && tool());
    vp->setPaneSize(200, 100);
    GR_ViewState &vs = vp->getViewState();
    struct Case {
        int key;
        bool pickA;
        UT_Vector3 centre;
    };
    const Case cases[] = {
        {'H', false, UT_Vector3(0, 0, 0)}, {'g', false, UT_Vector3(0, 0, 0)},
        {'H', true, UT_Vector3(3, 3, 3)},  {'g', true, UT_Vector3(3, 3, 3)},
        {'F', true, UT_Vector3(3, 3, 3)},  {'G', false, UT_Vector3(0, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, char(c.key)) + (c.pickA ? " picked" : ""));
        a->setPicked(c.pickA ? 1 : 0);
        pump();
        // Move the camera away first, so that the key has to bring it back.
        vs.track(37, -21);
        EXPECT_EQ(key(vp, c.key), 1);
        vs.updateView();
        const UT_Vector3 v = c.centre * vs.viewTransform();
        EXPECT_NEAR(v.x(), 0, 1e-4);
        EXPECT_NEAR(v.y(), 0, 1e-4);
        EXPECT_LT(v.z(), 0) << "the centre lies in front of the camera";
    }
}

// The drawer takes the scene's current coordinate space: the frame of the
// active viewport's construction plane, moved here off the world XY frame
// that the workbench's own plane keeps.
TEST_F(JEDI_ObjectDrawerTest, TakesTheActiveViewportsPlaneFrame)
{
    makeView();
    DM_Viewport *vp = active();
    ASSERT_TRUE(vp && tool());
    DM_ConstructionPlane *plane = vp->getConstructionPlane();
    ASSERT_TRUE(plane);
    plane->origin = UT_Vector3(1, 2, 3);
    plane->setAxes(UT_Vector3(0, 1, 0), UT_Vector3(0, 0, 1), UT_Vector3(1, 0, 0), 1);
    JEDI_ObjectDrawer &drawer = tool()->getDrawer();
    drawer.takeCoordSpace();
    const UT_CoordSpace &c = drawer.getCoordSpace();
    const UT_Vector3 want[4] = {UT_Vector3(1, 2, 3), UT_Vector3(0, 1, 0),
                                UT_Vector3(0, 0, 1), UT_Vector3(1, 0, 0)};
    const UT_Vector3 got[4] = {c.origin, c.xAxis, c.yAxis, c.normal};
    for (int i = 0; i < 4; i++)
        for (int a = 0; a < 3; a++) {
            SCOPED_TRACE(i * 3 + a);
            EXPECT_FLOAT_EQ(got[i][a], want[i][a]);
        }
}

// The picked radius reaches the farthest corner of a picked record's
// geometry box as its drawable's matrix carries it: one unit box turned 45
// degrees about z (the box around its turned corners would reach 1.914
// from (1, 0, 0), the unturned box 1.658).
TEST_F(JEDI_ObjectDrawerTest, PickedRadiusReachesTheFarthestCarriedCorner)
{
    OBJ_Node *a = boxAt("a", 0, 0, 0), *b = boxAt("b", -6, 0, 0);
    ASSERT_TRUE(a && b);
    a->setFloat("r", 45, 2, 0);
    makeView();
    ASSERT_NE(tool(), nullptr);
    JEDI_ObjectDrawer &drawer = tool()->getDrawer();
    EXPECT_EQ(drawer.getPickedRadius(UT_Vector3(1, 0, 0)), 0) << "nothing picked";
    a->setPicked(1);
    pump();
    // Corner (-0.707, 0, +-0.5): sqrt(1.7071^2 + 0.25).
    EXPECT_NEAR(drawer.getPickedRadius(UT_Vector3(1, 0, 0)), 1.77882, 1e-4);
    b->setPicked(1);
    pump();
    // Corner (-6.5, +-0.5, +-0.5) from the origin: sqrt(42.75).
    EXPECT_NEAR(drawer.getPickedRadius(UT_Vector3(0, 0, 0)), 6.53835, 1e-4);
}

} // namespace
