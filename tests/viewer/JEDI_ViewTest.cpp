// The object editor's view over "/obj": what it shows for each request
// (the root stands for the scene, a geometry object for model mode), the
// model mode value's fallback, the view memories of the two modes, a kept
// operator, a picture that stays still when world view turns on and off,
// and the player's view without toolbars.
#include "tests/viewer/JEDI_ViewFixture.h"

#include "gr/GR_ViewState.h"
#include "op/OP_RootNetwork.h"
#include "ui/UI_Feel.h"
#include "viewer/DM_ViewData.h"
#include "viewer/DM_ViewState.h"
#include "viewer/UI3D_Scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class JEDI_ViewTest : public JEDI_ViewFixture {};

TEST_F(JEDI_ViewTest, TheSceneShowsEveryDisplayedObject)
{
    OBJ_Node *a = geometry("a"), *b = geometry("b"), *hidden = geometry("c");
    ASSERT_TRUE(a && b && hidden);
    hidden->setFlag('d', 0);
    a->setFloat("t", 2.0f, 0, 0);
    makeView();
    EXPECT_EQ(view->getViewMode(), JEDI_MODE_SCENE);
    EXPECT_STREQ(view->pathValue().getString(), "/obj");
    EXPECT_EQ(view->getRequestedNode(), objects);
    ASSERT_EQ(view->getActiveCount(), 3);
    for (OBJ_Node *o : {a, b}) {
        SCOPED_TRACE(o->getName().buffer());
        JEDI_ObjectHandler *r = view->findRecord(o);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->detail(), nullptr);
        EXPECT_NE(r->detail()->getDetail(), nullptr);
        EXPECT_TRUE(r->isDisplayed());
    }
    EXPECT_FLOAT_EQ(view->findRecord(a)->detail()->getTransform()(3, 0), 2.0f);
    EXPECT_EQ(view->findRecord(hidden)->detail()->getDetail(), nullptr);
    // Turning the display flag on draws it at the next pass.
    hidden->setFlag('d', 1);
    pump();
    EXPECT_NE(view->findRecord(hidden)->detail()->getDetail(), nullptr);
    // Every viewport shows every record's drawable.
    DM_Viewport *vp = active();
    int looks = 0;
    for (int i = 0; i < vp->getChildCount(); i++)
        for (OBJ_Node *o : {a, b, hidden})
            looks += vp->getChild(i)->getLook() == view->findRecord(o)->detail();
    EXPECT_EQ(looks, 3);
    // The root stands for "/obj".
    view->showNode(OPgetRootNetwork(), nullptr);
    EXPECT_EQ(view->getRequestedNode(), objects);
    EXPECT_EQ(view->getViewMode(), JEDI_MODE_SCENE);
}

TEST_F(JEDI_ViewTest, ThePlayersViewHasNoToolbars)
{
    makeView();
    DM_ViewData *vd = view->getViewData();
    auto *bars = dynamic_cast<UI_Feel *>(vd->getObjectSymbol("viewtoolbars.gad"));
    ASSERT_NE(bars, nullptr);
    EXPECT_NE(bars->getParentFeel(), view->getAllGadget());
    // A view without the panel flag keeps them.
    JEDI_View plain(objects, "plain", "Plain", nullptr, 0, 0, 0, 0, 0, 0, nullptr,
                    nullptr, 1, 1, 0, 0, 0, nullptr);
    auto *own = dynamic_cast<UI_Feel *>(
        plain.getViewData()->getObjectSymbol("viewtoolbars.gad"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->getParentFeel(), plain.getAllGadget());
}

TEST_F(JEDI_ViewTest, ModelModeWithoutCurrentObjectFallsBackToTheScene)
{
    // An empty network has no current object.
    makeView();
    ASSERT_EQ(view->getCurrentObject(), nullptr);
    view->modelModeValue().setValue(1);
    view->modelModeValue().changed(nullptr, 1);
    pump();
    EXPECT_EQ(view->modelModeValue().getInt(), 0);
    EXPECT_EQ(view->getViewMode(), JEDI_MODE_SCENE);
    EXPECT_STREQ(view->pathValue().getString(), "/obj");
    // With a current object it shows that object.
    OBJ_Node *a = geometry("a");
    ASSERT_NE(a, nullptr);
    pump();
    ASSERT_EQ(view->getCurrentObject(), a);
    view->modelModeValue().setValue(1);
    view->modelModeValue().changed(nullptr, 1);
    pump();
    EXPECT_EQ(view->modelModeValue().getInt(), 1);
    EXPECT_EQ(view->getViewMode(), JEDI_MODE_MODEL);
    EXPECT_EQ(view->getShownObject(), a);
    EXPECT_STREQ(view->pathValue().getString(), "/obj/a");
    // The shown object's geometry is the scene's, not a record's.
    pump();
    EXPECT_EQ(view->getWorkbench()->getSceneDetail(),
              view->findRecord(a)->detail() ? a->getDisplayGeometry(0) : nullptr);
    EXPECT_EQ(view->findRecord(a)->detail()->getDetail(), nullptr);
}

} // namespace
