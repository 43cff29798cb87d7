// The 3D view of a viewer panel operator inside a panel window on the
// project's Xvfb: the view follows the objects while its panel is open
// (its handler follows the view's open value) and keeps the work for when
// it is shown again while the panel is closed.
#include "tests/panels/PanelScreenFixture.h"

#include "op/OP_Network.h"
#include "panels/GAD_Panel.h"
#include "panels/GAD_PlayerView.h"
#include "panels/chop/CHOP_Viewer.h"
#include "ui/UI_Value.h"
#include "ui/UI_Window.h"
#include "viewer/DM_ViewData.h"
#include "viewer/JEDI_View.h"
#include "viewer/OH_OpHandler.h"

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

class GAD_PlayerViewScreenTest : public PanelScreenFixture
{
};

} // namespace

TEST_F(GAD_PlayerViewScreenTest, TheViewFollowsTheObjectsWhileItsPanelIsOpen)
{
    auto *chop = dynamic_cast<CHOP_Viewer *>(net->createNode("viewer", "viewer1"));
    ASSERT_NE(chop, nullptr);
    chop->setFloat("size", 200, 0, 0);
    chop->setFloat("size", 150, 1, 0);
    TestPanel *root = make("root", 400.0f, 300.0f, 4);
    GAD_Panel *panel = openWired(root, {chop});
    ASSERT_NE(panel, nullptr);
    GAD_PlayerView *view = GADfindPlayerView(chop);
    ASSERT_NE(view, nullptr);
    JEDI_View *jv = view->getView();
    ASSERT_NE(jv, nullptr);
    ASSERT_NE(jv->getViewData(), nullptr);
    UI_Value *open = jv->getViewData()->getOpenValue();
    ASSERT_NE(open, nullptr);
    OP_Network *objects = JEDI_View::getObjectNetwork();
    ASSERT_NE(objects, nullptr);

    // Open: the handler follows the view's open value, not always.
    EXPECT_EQ(jv->getVisibleValue(), open);
    EXPECT_FALSE(jv->isFlagSet(OH_ALWAYS_UPDATE));
    EXPECT_EQ(open->getInt(), 1);
    EXPECT_TRUE(jv->isActive());
    OP_Node *first = objects->createNode("geo", "geo1");
    ASSERT_NE(first, nullptr);
    run(300);
    EXPECT_NE(jv->findHandler(first, 0), nullptr);

    // Closed: the open value goes to 0, the view stops following and a
    // new object waits.
    panel->setOpen(0, -1, -1);
    run(300);
    EXPECT_EQ(open->getInt(), 0);
    EXPECT_FALSE(jv->isActive());
    OP_Node *second = objects->createNode("geo", "geo2");
    ASSERT_NE(second, nullptr);
    run(300);
    EXPECT_EQ(jv->findHandler(second, 0), nullptr);

    // Open again: the view catches up.
    panel->setOpen(1, 20, 20);
    panel->getWindow()->setOpen(1);
    run(600);
    EXPECT_EQ(open->getInt(), 1);
    EXPECT_TRUE(jv->isActive());
    EXPECT_NE(jv->findHandler(second, 0), nullptr);
}
