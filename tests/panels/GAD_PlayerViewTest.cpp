// The 3D view of a viewer panel operator in a wired project: the view made
// for the operator and made again when Off Screen changes, the settings it
// puts into the active view state (level of detail never 0, unknown
// display modes reported and ignored), the list through which views are
// found by operator, and the gadget enabling by operator path.
#include "panels/GAD_PlayerView.h"
#include "panels/GAD_Commands.h"
#include "panels/GAD_ViewerItem.h"

#include "chop/CHOP_Pick.h"
#include "obj/OBJ_Node.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "gr/GR_ViewState.h"
#include "chop/JEDI_PickEvent.h"
#include "op/OP_ViewerSettings.h"
#include "panels/chop/CHOP_Viewer.h"
#include "render/RE_ViewportTextures.h"
#include "render/RE_Window.h"
#include "tests/panels/PanelFixture.h"
#include "tests/viewer/DM_DialogEnv.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Value.h"
#include "util/UT_CallbackList.h"
#include "util/UT_String.h"
#include "viewer/DM_DisplayOption.h"
#include "viewer/DM_ViewCollection.h"
#include "viewer/DM_ViewData.h"
#include "viewer/DM_ViewState.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"
#include "viewer/JEDI_View.h"
#include "viewer/ODIN_PanelState.h"
#include "viewer/ODIN_ViewButtonState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

class GAD_PlayerViewTest : public paneltest::PanelFixture
{
protected:
    void SetUp() override
    {
        paneltest::PanelFixture::SetUp();
        dialogEnv = std::make_unique<DM_DialogEnv>(errors);
        chop = dynamic_cast<CHOP_Viewer *>(net->createNode("viewer", "viewer1"));
        ASSERT_NE(chop, nullptr);
    }
    void TearDown() override
    {
        dialogEnv.reset();
        paneltest::PanelFixture::TearDown();
    }
    GR_ViewState *viewState(GAD_PlayerView &v)
    {
        return v.getView() ? v.getView()->getWorkbench()->activeViewState()
                           : nullptr;
    }

    std::ostringstream errors;
    std::unique_ptr<DM_DialogEnv> dialogEnv;

    CHOP_Viewer *chop = nullptr;
};

// The view is made over /obj with the object view's tool and pick state;
// changing Off Screen makes a new one at the next redraw, other changes
// keep it.
TEST_F(GAD_PlayerViewTest, ViewMadeForTheOperatorAndRemadeOnOffScreen)
{
    GAD_PlayerView v(chop, 0);
    EXPECT_EQ(v.getView(), nullptr);
    v.redraw();
    ASSERT_NE(v.getView(), nullptr);
    EXPECT_NE(v.getFeel(), nullptr);
    EXPECT_EQ(v.getViewsMade(), 1);
    EXPECT_NE(dynamic_cast<ODIN_ViewButtonState *>(v.getView()->getViewState()),
              nullptr);
    EXPECT_NE(dynamic_cast<ODIN_PanelState *>(v.getView()->getPanelState()),
              nullptr);
    chop->setInt("smooth", 1, 0, 0);
    v.redraw();
    EXPECT_EQ(v.getViewsMade(), 1);
    chop->setInt("offscreen", 1, 0, 0);
    v.redraw();
    EXPECT_EQ(v.getViewsMade(), 2);
    EXPECT_EQ(v.getViewMode(), 1);
    v.redraw();
    EXPECT_EQ(v.getViewsMade(), 2);
    // Every viewport's pane is described as the view was made: no frame,
    // no sizing border, off screen as asked, with alpha; pick events carry
    // the operator's identifier.
    JEDI_View *view = v.getView();
    ASSERT_EQ(view->viewportCount(), 4);
    EXPECT_EQ(view->getViewerId(), chop->getUniqueId());
    for (int i = 0; i < view->viewportCount(); i++) {
        SCOPED_TRACE(i);
        DM_Viewport *vp = view->viewportAt(i);
        const RE_WindowInfo *info = vp->getWindowInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->framed, 0);
        EXPECT_EQ(info->sizable, 0);
        EXPECT_EQ(info->offScreen, 1);
        EXPECT_EQ(info->alpha, 1);
        EXPECT_STREQ(info->getTitle(), "UI3D_SceneFeel");
        EXPECT_EQ(vp->getViewerId(), chop->getUniqueId());
    }
    auto *panel = dynamic_cast<ODIN_PanelState *>(view->getPanelState());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getViewerId(), chop->getUniqueId());
}

// The settings in the active view state: display modes, flags, line
// width, and the level of detail and normal scale never at or below 0.
TEST_F(GAD_PlayerViewTest, SettingsReachTheActiveViewState)
{
    GAD_PlayerView v(chop, 0);
    v.redraw();
    GR_ViewState *vs = viewState(v);
    ASSERT_NE(vs, nullptr);
    struct Case {
        int mode;
        int drawMode;
        bool hidden;
    };
    const Case modes[] = {{0, 1, false}, {1, 1, true}, {2, 2, false}};
    for (const Case &c : modes) {
        SCOPED_TRACE(c.mode);
        OP_ViewerSettings s;
        s.displayMode = c.mode;
        v.applyViewSettings(s);
        EXPECT_EQ(vs->getDisplayMode(), c.drawMode);
        EXPECT_EQ((vs->wordB & GR_B_HIDDEN_WIRE) != 0, c.hidden);
    }
    OP_ViewerSettings s;
    s.hideCursor = 1;
    s.smoothLines = 1;
    s.useTransparency = 0;
    s.removeBackfaces = 1;
    s.lineWidth = 2.9f;
    vs->wordA = 0xFFFFFFFFu;
    vs->furtherFlags = 0x3u;
    v.applyViewSettings(s);
    EXPECT_NE(vs->wordB & GR_B_HIDE_CURSOR, 0u);
    EXPECT_NE(vs->wordB & GR_B_SMOOTH_LINES, 0u);
    EXPECT_EQ(vs->wordB & GR_B_TRANSPARENCY, 0u);
    EXPECT_NE(vs->wordB & GR_B_BACKFACE, 0u);
    EXPECT_FLOAT_EQ(vs->wireWidth, 2.0f);
    // Bits 29 and 30 of word A (the second flag word) are cleared, every
    // other bit of it kept; the further flags are not touched.
    EXPECT_EQ(vs->wordA, 0xFFFFFFFFu & ~((1u << 29) | (1u << 30)));
    EXPECT_EQ(vs->furtherFlags, 0x3u);
    // The width is truncated, but first held from 1 to 1000: a width of
    // 0 or below is one the GL refuses to draw lines with, and a synth's
    // huge or undefined width does not convert to a whole number.
    const float widths[][2] = {{4.29e24f, 1000}, {-7.5f, 1}, {0, 1}, {NAN, 1}, {1000.5f, 1000}};
    for (const auto &w : widths) {
        SCOPED_TRACE(w[0]);
        s.lineWidth = w[0];
        v.applyViewSettings(s);
        EXPECT_FLOAT_EQ(vs->wireWidth, w[1]);
    }

    struct Lod {
        float factor, lod, scale;
        float wantLod, wantScale;
    };
    // A result of 0 or below becomes 0.001; the other keeps its value.
    const Lod lods[] = {{1, 0.5f, 0.2f, 0.5f, 0.2f},
                        {2, 0.5f, 0.2f, 1.0f, 0.2f},
                        {1, 0, 0.2f, 0.001f, 0.2f},
                        {0, 1, 0.2f, 0.001f, 0.2f},
                        {1, 1, 0, 1.0f, 0.001f},
                        {1, -3, 1, 0.001f, 1.0f},
                        {1, 0, -2, 0.001f, 0.001f}};
    for (const Lod &l : lods) {
        SCOPED_TRACE(std::to_string(l.factor) + " " + std::to_string(l.lod));
        v.setLevelOfDetail(l.factor);
        EXPECT_FLOAT_EQ(GAD_PlayerView::getLevelOfDetailFactor(), l.factor);
        OP_ViewerSettings t;
        t.levelOfDetail = l.lod;
        t.scaleNormals = l.scale;
        v.applyViewSettings(t);
        EXPECT_FLOAT_EQ(vs->lod, l.wantLod);
        EXPECT_FLOAT_EQ(vs->normalScale, l.wantScale);
    }
    // Swap Buffers reaches the view's feel and every feel inside it.
    UI_Feel *pane = v.getView()->getPaneFeel();
    ASSERT_NE(pane, nullptr);
    for (int swap : {0, 1, 0}) {
        SCOPED_TRACE(swap);
        OP_ViewerSettings t;
        t.swapBuffers = swap;
        v.applyViewSettings(t);
        EXPECT_EQ(pane->flags().isSet(UI_FEEL_SWAP_ON_REDRAW), swap != 0);
        for (int i = 0; i < pane->getChildCount(); i++)
            EXPECT_EQ(pane->getChild(i)->flags().isSet(UI_FEEL_SWAP_ON_REDRAW),
                      swap != 0);
    }

    v.setLevelOfDetail(1);
    v.setRange(0.25f, 4.0f);
    EXPECT_FLOAT_EQ(vs->hiddenLine[0], 0.25f);
    EXPECT_FLOAT_EQ(vs->hiddenLine[1], 4.0f);
}

// The settings the pane writes are changes from outside the view's
// display-options dialog: after its one queued refresh the dialog shows
// the wire width, level of detail and normal scale the view now draws with.
TEST_F(GAD_PlayerViewTest, SettingsShowInTheDisplayOptionsDialog)
{
    GAD_PlayerView v(chop, 0);
    v.redraw();
    pump();
    ASSERT_NE(v.getView(), nullptr);
    DM_ViewData *data = v.getView()->getViewData();
    DM_DisplayOption *opts = data ? data->getDisplayOption() : nullptr;
    ASSERT_NE(opts, nullptr);
    OP_ViewerSettings s;
    s.lineWidth = 3.0f;
    s.levelOfDetail = 0.75f;
    s.scaleNormals = 2.5f;
    v.applyViewSettings(s);
    pump();
    EXPECT_FLOAT_EQ(opts->option("wireWidth.val")->getFloat(), 3.0f);
    EXPECT_FLOAT_EQ(opts->option("lod.val")->getFloat(), 0.75f);
    EXPECT_FLOAT_EQ(opts->option("nml.val")->getFloat(), 2.5f);
}

// An unknown display mode is reported on standard error with the file
// name and leaves the mode.
// Every viewport looks through the object the Camera parameter names in
// /obj; a name that names no object leaves each viewport looking through
// what it did.
TEST_F(GAD_PlayerViewTest, ViewportsLookThroughTheNamedCamera)
{
    OP_Network *objects = JEDI_View::getObjectNetwork();
    ASSERT_NE(objects, nullptr);
    auto *cam1 = dynamic_cast<OBJ_Node *>(objects->createNode("cam", "cam1"));
    auto *cam2 = dynamic_cast<OBJ_Node *>(objects->createNode("cam", "cam2"));
    ASSERT_NE(cam1, nullptr);
    ASSERT_NE(cam2, nullptr);
    GAD_PlayerView v(chop, 0);
    v.redraw();
    JEDI_View *view = v.getView();
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->viewportCount(), 1);
    struct Case {
        const char *camera;
        OBJ_Node *want;
    } cases[] = {{"cam1", cam1}, {"nosuch", cam1}, {"cam2", cam2}, {"", cam2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.camera);
        chop->setString(UT_String(c.camera), "camera", 0, 0.0f);
        v.redraw();
        ASSERT_EQ(v.getView(), view);
        for (int i = 0; i < view->viewportCount(); i++)
            EXPECT_EQ(view->cameraOfViewport(view->viewportAt(i)), c.want) << i;
    }
}

TEST_F(GAD_PlayerViewTest, UnknownDisplayModeIsReportedAndIgnored)
{
    GAD_PlayerView v(chop, 0);
    v.redraw();
    GR_ViewState *vs = viewState(v);
    ASSERT_NE(vs, nullptr);
    OP_ViewerSettings s;
    s.displayMode = 1;
    v.applyViewSettings(s);
    s.displayMode = 7;
    fflush(stderr);
    testing::internal::CaptureStderr();
    v.applyViewSettings(s);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Invalid draw mode in GAD_PlayerView.C\n");
    EXPECT_EQ(vs->getDisplayMode(), 1);
    EXPECT_NE(vs->wordB & GR_B_HIDDEN_WIRE, 0u);
}

// Views are found by their operator; the first view with an operator
// names the viewer operator; a view leaves the list with its end.
// Enabling or disabling a view's gadgets asks every other object view for
// a refresh, not the view itself.
TEST_F(GAD_PlayerViewTest, GadgetEnablingRefreshesTheOtherViews)
{
    auto *other = dynamic_cast<CHOP_Viewer *>(net->createNode("viewer", "viewer2"));
    ASSERT_NE(other, nullptr);
    GAD_PlayerView a(chop, 0), b(other, 0);
    a.redraw();
    b.redraw();
    ASSERT_TRUE(a.getView() && b.getView());
    a.getFeel()->flags().set(UI_FEEL_OPEN, 1);
    for (int i = 0; i < 4; i++)
        pump();
    ASSERT_FALSE(b.getView()->isFlagSet(OH_NEEDS_REFRESH));
    a.setGadgetsEnabled(0, "/ch/panel/viewer");
    EXPECT_TRUE(b.getView()->isFlagSet(OH_NEEDS_REFRESH));
    EXPECT_FALSE(a.getView()->isFlagSet(OH_NEEDS_REFRESH));
    a.getFeel()->flags().set(UI_FEEL_OPEN, 0);
}

// Enabling by operator path: the views of the operator of exactly that
// path follow the flag, every other view is enabled, and so is a view
// made with a viewer hint, whatever its operator.
TEST_F(GAD_PlayerViewTest, GadgetsFollowTheFlagOnlyForThatOperatorsViews)
{
    auto *other = dynamic_cast<CHOP_Viewer *>(net->createNode("viewer", "viewer2"));
    ASSERT_NE(other, nullptr);
    GAD_PlayerView a(chop, 0), b(other, 0), hinted(chop, 1);
    GAD_PlayerView *views[] = {&a, &b, &hinted};
    for (GAD_PlayerView *v : views) {
        v->redraw();
        ASSERT_NE(v->getView(), nullptr);
        ASSERT_NE(v->getView()->getExtraGadget(), nullptr);
        v->getFeel()->flags().set(UI_FEEL_OPEN, 1);
    }
    UT_String path;
    chop->getFullPath(path);
    const std::string mine = path.buffer();
    struct Case {
        int enable;
        std::string path;
        int a, b, hinted;
    } cases[] = {
        {0, mine, 0, 1, 1},
        {1, mine, 1, 1, 1},
        {0, mine.substr(0, mine.size() - 1), 1, 1, 1},
        {0, mine + "1", 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.enable) + " " + c.path);
        // Each starts in the state it must leave.
        a.getView()->getExtraGadget()->enable(1 - c.a);
        b.getView()->getExtraGadget()->enable(1 - c.b);
        hinted.getView()->getExtraGadget()->enable(1 - c.hinted);
        GADenableViewerGadgets(c.enable, c.path.c_str());
        EXPECT_EQ(a.getView()->getExtraGadget()->isEnabled() != 0, c.a != 0);
        EXPECT_EQ(b.getView()->getExtraGadget()->isEnabled() != 0, c.b != 0);
        EXPECT_EQ(hinted.getView()->getExtraGadget()->isEnabled() != 0, c.hinted != 0);
    }
    for (GAD_PlayerView *v : views)
        v->getFeel()->flags().set(UI_FEEL_OPEN, 0);
}

TEST_F(GAD_PlayerViewTest, ViewListAndGadgetEnabling)
{
    auto *other = dynamic_cast<CHOP_Viewer *>(net->createNode("viewer", "viewer2"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(GADviewerChop(), nullptr);
    std::unique_ptr<GAD_PlayerView> none(new GAD_PlayerView(nullptr, 0));
    std::unique_ptr<GAD_PlayerView> a(new GAD_PlayerView(chop, 0));
    std::unique_ptr<GAD_PlayerView> b(new GAD_PlayerView(other, 0));
    std::unique_ptr<GAD_PlayerView> hinted(new GAD_PlayerView(chop, 1));
    EXPECT_EQ(GADfindPlayerView(other), b.get());
    EXPECT_EQ(GADfindPlayerView(chop), a.get());
    EXPECT_EQ(GADviewerChop(), chop);
    EXPECT_EQ(GADplayerViews().size(), 4u);
    a.reset();
    EXPECT_EQ(GADfindPlayerView(chop), hinted.get());
    EXPECT_EQ(GADplayerViews().size(), 3u);
    none.reset();
    b.reset();
    hinted.reset();
    EXPECT_TRUE(GADplayerViews().empty());
}

} // namespace


namespace {

// A viewer operator in a panel builds the viewer gadget: its view serves
// the operator, its feel sits in the panel, and the panel's value and
// range hints reach the view.
TEST_F(GAD_PlayerViewTest, PanelBuildsTheViewerGadget)
{
    paneltest::TestPanel *root = make("root", 400.0f, 300.0f, 4);
    chop->setFloat("size", 200, 0, 0);
    chop->setFloat("size", 150, 1, 0);
    root->setInput(0, chop);
    auto panel = GAD_Panel::openInHost(root, nullptr);
    ASSERT_TRUE(panel->isOpen());
    GAD_ViewerItem *item = nullptr;
    for (int i = 0; i < panel->getItemCount() && !item; i++)
        item = dynamic_cast<GAD_ViewerItem *>(panel->getItem(i));
    ASSERT_NE(item, nullptr);
    GAD_PlayerView *view = item->getPlayerView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GADfindPlayerView(chop), view);
    UI_Feel *feel = view->getFeel();
    ASSERT_NE(feel, nullptr);
    EXPECT_EQ(item->getFeel(), feel);
    EXPECT_TRUE(feel->isDescendantOf(panel->getArea()));
    item->valueHint(0.5f);
    EXPECT_FLOAT_EQ(GAD_PlayerView::getLevelOfDetailFactor(), 0.5f);
    item->rangeHint(2.0f, 3.0f);
    EXPECT_FLOAT_EQ(view->getRangeA(), 2.0f);
    EXPECT_FLOAT_EQ(view->getRangeB(), 3.0f);
    item->valueHint(1.0f);
    panel.reset();
    EXPECT_EQ(GADfindPlayerView(chop), nullptr);
}

// A script deletes the viewer operator and, in the same line, asks for the
// viewers by their operator: the view the panel has not yet rebuilt
// without answers no operator, and nothing of the deleted one is read.
TEST_F(GAD_PlayerViewTest, AViewWhoseOperatorWasDeletedAnswersNone)
{
    paneltest::TestPanel *root = make("root", 400.0f, 300.0f, 4);
    chop->setFloat("size", 200, 0, 0);
    chop->setFloat("size", 150, 1, 0);
    root->setInput(0, chop);
    auto panel = GAD_Panel::openInHost(root, nullptr);
    pump();
    GAD_PlayerView *view = GADfindPlayerView(chop);
    ASSERT_NE(view, nullptr);
    CMD_Manager *cmd = CMDgetManager();
    ASSERT_NE(cmd, nullptr);
    GADinstallCommandsOn(*cmd);
    std::ostringstream out, err;
    cmd->execute("oprm /ch/panel/viewer1; enableviewer -off /ch/panel/viewer1; snapshot",
                 0, &out, &err, 1);
    EXPECT_EQ(view->getChop(), nullptr);
    EXPECT_EQ(GADviewerChop(), nullptr);
    EXPECT_NE(err.str().find("Unable to find CHOP"), std::string::npos) << err.str();
    pump();
    EXPECT_TRUE(GADplayerViews().empty());
    panel.reset();
}

// Keys typed over the view reach the view (its feel carries the view's key
// value): the view shows no toolbars, and its digit keys are the memory
// keys, "#" (a shifted 3) storing the view as "3" and "3" recalling it.
TEST_F(GAD_PlayerViewTest, TypedDigitsStoreAndRecallTheView)
{
    GAD_PlayerView v(chop, 0);
    v.redraw();
    ASSERT_NE(v.getFeel(), nullptr);
    DM_Viewport *vp = v.getView()->getWorkbench()->getActive();
    ASSERT_NE(vp, nullptr);
    ASSERT_TRUE(vp->isDescendantOf(v.getFeel()));
    DM_ViewCollection &views = DM_ViewState::viewCollection();
    auto *owner = static_cast<DM_State *>(v.getView()->getViewState());
    views.removeMemory("3", owner);
    auto type = [&](int code) {
        UI_Event e;
        e.type = UI_KEYBOARD;
        e.state.value = code;
        vp->keyPressed(&e);
        pump();
    };
    GR_ViewState &vs = vp->getViewState();
    vs.rotate(2, 35.0f);
    const UT_Matrix4 stored = vs.block().rotation;
    type('#');
    ASSERT_NE(views.findMemory("3"), nullptr);
    vs.rotate(1, 60.0f);
    ASSERT_NE(vs.block().rotation, stored);
    type('3');
    EXPECT_EQ(vs.block().rotation, stored);
    for (const char *n : {"0", "3"})
        views.removeMemory(n, owner);
}

} // namespace

namespace {

// A click in the view of a panel's viewer operator reaches the Pick
// operators that listen to that viewer: the view's pick events name the
// operator, and a Pick bound to another viewer stays off.
TEST_F(GAD_PlayerViewTest, ClicksReachPicksOfTheirViewer)
{
    auto *other = dynamic_cast<CHOP_Viewer *>(net->createNode("viewer", "viewer2"));
    ASSERT_NE(other, nullptr);
    struct Listener {
        int pk;
        const char *viewer;
        int want;
    } listeners[] = {{0, "/ch/panel/viewer1", 1},
                     {1, "/ch/panel/viewer2", 0},
                     {2, "__anyviewer__", 1}};
    std::vector<CHOP_Pick *> picks;
    for (const Listener &l : listeners) {
        auto *pk = dynamic_cast<CHOP_Pick *>(
            net->createNode("pick", ("pk" + std::to_string(l.pk)).c_str()));
        ASSERT_NE(pk, nullptr);
        pk->setString(UT_String(l.viewer), "viewer", 0, 0);
        // While Button Down: on while a button is held over the viewport.
        pk->setInt("statetype", 12, 0, 0);
        OP_Context ctx(0);
        ASSERT_NE(pk->getCookedClip(&ctx), nullptr);
        picks.push_back(pk);
    }
    paneltest::TestPanel *root = make("root", 400.0f, 300.0f, 4);
    chop->setFloat("size", 200, 0, 0);
    chop->setFloat("size", 150, 1, 0);
    root->setInput(0, chop);
    auto panel = GAD_Panel::openInHost(root, nullptr);
    ASSERT_TRUE(panel->isOpen());
    GAD_PlayerView *view = GADfindPlayerView(chop);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->getView(), nullptr);
    auto *state = dynamic_cast<ODIN_PanelState *>(view->getView()->getPanelState());
    ASSERT_NE(state, nullptr);
    DM_Viewport *vp = state->getViewport();
    ASSERT_NE(vp, nullptr);
    ASSERT_GT(vp->paneWidth(), 0);
    int x = 0, y = 0;
    vp->localToGlobal(&x, &y, 1);
    x += vp->paneWidth() / 2;
    y += vp->paneHeight() / 2;

    // Every event names the viewer operator.
    struct Seen {
        int handle = -1;
        OP_Node *viewer = nullptr;
        int count = 0;
    } seen;
    UTgetCallbackList()->add(&seen.handle, &seen, [](void *data, void *event) {
        auto *s = static_cast<Seen *>(data);
        s->viewer = static_cast<JEDI_PickEvent *>(event)->viewerNode;
        s->count++;
    });
    state->sendPickEvent(1, x, y);
    UTgetCallbackList()->remove(seen.handle);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.viewer, chop);
    for (size_t i = 0; i < picks.size(); i++) {
        SCOPED_TRACE(listeners[i].viewer);
        EXPECT_EQ(picks[i]->getState(), listeners[i].want);
        // (At time 0 the first output, 0, stands: the next frame shows
        // the state.)
        director->getCommandManager()->setEvaluateTime(1 / 30.0f);
        OP_Context ctx(1 / 30.0f);
        const CL_Clip *clip = picks[i]->getCookedClip(&ctx);
        ASSERT_NE(clip, nullptr);
        const CL_Track *t = clip->getTrack("state");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ((*t)(0), (float)listeners[i].want);
    }
    state->sendPickEvent(0, x, y);
    for (CHOP_Pick *pk : picks)
        EXPECT_EQ(pk->getState(), 0);
    panel.reset();
}

} // namespace

namespace {

// The view keeps its viewports' last pictures under the operator for the
// viewport materials: as many as Frame Cache says, dropped with the view.
TEST_F(GAD_PlayerViewTest, ViewportsCaptureUnderTheOperatorForMaterials)
{
    RE_ViewportTextures *reg = RE_ViewportTextures::getInstance();
    {
        GAD_PlayerView v(chop, 0);
        v.redraw();
        ASSERT_NE(v.getView(), nullptr);
        EXPECT_EQ(reg->getWanted(chop), 1);
        ASSERT_GT(v.getView()->viewportCount(), 0);
        for (int i = 0; i < v.getView()->viewportCount(); i++)
            EXPECT_EQ(v.getView()->viewportAt(i)->getScreenTexture(), chop);
        chop->setInt("framecache", 5, 0, 0);
        v.redraw();
        EXPECT_EQ(reg->getWanted(chop), 5);
        // Redrawing again sets the count, it does not add to it.
        v.redraw();
        EXPECT_EQ(reg->getWanted(chop), 5);
        EXPECT_EQ(reg->getRequestCount(chop), 0);
    }
    EXPECT_EQ(reg->getWanted(chop), 0);
    RE_ViewportTextures::resetForTest();
}

} // namespace
