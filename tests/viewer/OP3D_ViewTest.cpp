// The viewer pane base: it makes its workbench and floor viewer, is in the
// viewer list while it lives, holds back updates while "OPUI_UpdateLock"
// is set and asks for them again when it is cleared, announces
// "OPUI_UpdateStatus" only on change, and pops its state menu up and down.
#include "viewer/OP3D_View.h"

#include "ui/NT_Window.h"
#include "ui/UI_Feel.h"
#include "tests/viewer/DM_DialogEnv.h"
#include "ui/UI_Queue.h"
#include "viewer/DM_FloorViewData.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_ViewLayout.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

namespace {

class StatusHeard : public UI_Object {
public:
    void heard(UI_Event *) { count++; }
    int count = 0;
};

class OP3D_ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        dialogEnv = std::make_unique<DM_DialogEnv>(myErrors);
    }
    void TearDown() override
    {
        OP3D_View::getUpdateLockValue()->setValue(0);
        dialogEnv.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    void pump()
    {
        for (int i = 0; i < 6; i++)
            myQueue.deliverPass();
    }
    std::unique_ptr<OP3D_View> makeView(const char *name)
    {
        std::unique_ptr<OP3D_View> v(
            new OP3D_View(nullptr, name, "Viewer", 0, nullptr, 0, 0, nullptr));
        v->init(nullptr);
        return v;
    }

    UI_Queue myQueue{2048};
    std::ostringstream myErrors;
    std::unique_ptr<DM_DialogEnv> dialogEnv;
};

TEST_F(OP3D_ViewTest, PanesMakeTheirViewerAndJoinTheList)
{
    const size_t before = OP3D_View::viewerList().size();
    std::unique_ptr<OP3D_View> a = makeView("view1");
    EXPECT_EQ(myErrors.str().find("FloorViewData.ui"), std::string::npos)
        << myErrors.str();
    ASSERT_NE(a->getWorkbench(), nullptr);
    ASSERT_NE(dynamic_cast<DM_FloorViewData *>(a->getViewData()), nullptr);
    // The perspective view alone, the construction plane on.
    EXPECT_EQ(a->getWorkbench()->layout().getMode(), 1);
    EXPECT_TRUE(a->getWorkbench()->isPlaneOn());
    // The display-options window is titled after the pane.
    auto *options = dynamic_cast<NT_Window *>(a->getViewData()->getOptionWindow());
    ASSERT_NE(options, nullptr);
    EXPECT_STREQ(options->getTitle(), "Display Options:  Viewer");
    {
        std::unique_ptr<OP3D_View> b = makeView("other");
        EXPECT_EQ(OP3D_View::viewerList().size(), before + 2);
        std::vector<OP3D_View *> found;
        EXPECT_EQ(OP3D_View::findViewers("view*", found), 1);
        EXPECT_EQ(found[0], a.get());
        EXPECT_EQ(OP3D_View::findViewers("view1 other", found), 1);
        EXPECT_EQ(found.size(), 2u);
    }
    EXPECT_EQ(OP3D_View::viewerList().size(), before + 1);
    a.reset();
    EXPECT_EQ(OP3D_View::viewerList().size(), before);
}

TEST_F(OP3D_ViewTest, UpdateLockHoldsBackUpdatesAndReleasesThem)
{
    std::unique_ptr<OP3D_View> a = makeView("a"), b = makeView("b");
    StatusHeard status;
    OP3D_View::getUpdateStatusValue()->addInterest(
        &status, static_cast<UI_EventMethod>(&StatusHeard::heard));
    for (OP3D_View *v : {a.get(), b.get()})
        v->setAlwaysUpdate(1);
    a->setUpdateLocked(1);
    pump();
    for (OP3D_View *v : {a.get(), b.get()}) {
        v->requestUpdate();
        pump();
        // The pass did not run: the request is still there.
        EXPECT_TRUE(v->isFlagSet(OH_UPDATE_REQUESTED));
    }
    a->setUpdateLocked(0);
    pump();
    for (OP3D_View *v : {a.get(), b.get()})
        EXPECT_FALSE(v->isFlagSet(OH_UPDATE_REQUESTED));
    // Nothing was ever pending: the status was never announced.
    EXPECT_EQ(status.count, 0);
    OP3D_View::getUpdateStatusValue()->removeInterest(&status);
}

TEST_F(OP3D_ViewTest, EventNineTogglesTheStateMenu)
{
    std::unique_ptr<OP3D_View> v = makeView("menu");
    UI_Feel *menu = v->getStateMenu();
    ASSERT_NE(menu, nullptr);
    DM_Viewport *vp = v->getWorkbench()->getActive();
    ASSERT_NE(vp, nullptr);
    UI_Value nine(9);
    UI_Event e(&nine, v.get(), v.get(), 1);
    v->handlePaneEvent(&e);
    EXPECT_EQ(vp->getPopupFeel(), menu);
    v->handlePaneEvent(&e);
    EXPECT_EQ(vp->getPopupFeel(), nullptr);
    v->handlePaneEvent(&e);
    v->stateChosen(nullptr);
    EXPECT_EQ(vp->getPopupFeel(), nullptr);
}

TEST_F(OP3D_ViewTest, GivenViewDataWithoutWorkbenchIsReported)
{
    DM_ViewData plain(nullptr, nullptr, nullptr, nullptr);
    testing::internal::CaptureStderr();
    {
        OP3D_View v(nullptr, "plain", "Plain", 0, &plain, 0, 0, nullptr);
        EXPECT_EQ(v.getWorkbench(), nullptr);
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "No workbench associated with the viewdata"),
              std::string::npos);
}

} // namespace
