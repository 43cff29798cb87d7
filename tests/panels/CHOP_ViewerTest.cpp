// The viewer panel operator in a wired project: its camera menu, its
// gadget layout (camera ratio, off-screen size, bounds on a synth's
// values), the view record and its defaults, the queries of the panel, the
// start-up hooks it fills, and under a private X server the window of its
// own that Off Screen shows the view in.
#include "panels/chop/CHOP_Viewer.h"

#include "app/PLAY_Application.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "input/UT_PlayState.h"
#include "obj/OBJ_Camera.h"
#include "op/OP_ViewerSettings.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "tests/panels/PanelFixture.h"
#include "tests/support/KvXvfb.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_ErrorSeverity.h"
#include "ui/NT_Window.h"

#include <X11/Xlib.h>

#include <cstring>

namespace {

class CHOP_ViewerTest : public paneltest::PanelFixture
{
protected:
    CHOP_Viewer *viewer(const char *name = "viewer1")
    {
        auto *v = dynamic_cast<CHOP_Viewer *>(net->createNode("viewer", name));
        EXPECT_NE(v, nullptr);
        return v;
    }
    OP_Node *camera(const char *name, int resx, int resy)
    {
        OP_Node *c = objects->createNode("cam", name);
        EXPECT_NE(c, nullptr);
        c->setInt("res", resx, 0, 0);
        c->setInt("res", resy, 1, 0);
        return c;
    }
    // The camera menu as a viewer of the project lists it.
    std::vector<std::string> menu(int max)
    {
        if (!myMenuOwner)
            myMenuOwner = viewer("menuowner");
        std::vector<PRM_Name> items(size_t(max) + 1);
        CHOPbuildViewerCameraMenu(static_cast<OP_Node *>(myMenuOwner), items.data(), max, 0, 0);
        return listed(items.data(), max);
    }
    static std::vector<std::string> listed(const PRM_Name *items, int max)
    {
        std::vector<std::string> out;
        for (int i = 0; i <= max && items[i].getToken(); i++)
            out.push_back(std::string(items[i].getToken()) + "|" +
                          (items[i].getLabel() ? items[i].getLabel() : ""));
        return out;
    }

    CHOP_Viewer *myMenuOwner = nullptr;
};

TEST_F(CHOP_ViewerTest, CameraMenuListsTheCamerasInNaturalOrder)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(menu(20), V({"|No cameras exist"}));
    camera("cam10", 640, 480);
    objects->createNode("geo", "geo1"); // not a camera
    camera("cam2", 640, 480);
    EXPECT_EQ(menu(20), V({"|No Camera", "_separator_|", "cam2|cam2", "cam10|cam10"}));
    // The template's menu is the same generator.
    CHOP_Viewer *v = viewer();
    PRM_Name *items = nullptr;
    const PRM_Template *t = v->getParmList()->getParmPtr(v->getParmList()->getParmIndex("camera"))->getTemplate();
    ASSERT_NE(t->getChoiceListPtr(), nullptr);
    t->getChoiceListPtr()->getChoiceNames(items, v);
    EXPECT_EQ(listed(items, 20), V({"|No Camera", "_separator_|", "cam2|cam2", "cam10|cam10"}));
    // Browsing for a camera starts among the objects.
    EXPECT_NE(t->getSpareData(), nullptr);
    EXPECT_STREQ(static_cast<const char *>(t->getSpareData()), "/obj");
    // A small menu collects up to max - 1 cameras from the last child
    // backwards, sorts them, and keeps what fits: with cam99 the last
    // child and room for 2, cam2 and cam99 are collected and cam2 shows.
    EXPECT_EQ(menu(3), V({"|No Camera", "_separator_|", "cam2|cam2"}));
    camera("cam99", 640, 480);
    EXPECT_EQ(menu(3), V({"|No Camera", "_separator_|", "cam2|cam2"}));
    EXPECT_EQ(menu(4), V({"|No Camera", "_separator_|", "cam2|cam2", "cam10|cam10"}));
}

TEST_F(CHOP_ViewerTest, LayoutIsOneViewerPerRowSizedByCameraOrOffScreen)
{
    camera("cam1", 640, 480);
    camera("zero", 0, 480);
    camera("negative", -640, -480);
    camera("flat", 640, 0);
    objects->createNode("geo", "geo1");
    CHOP_Viewer *v = viewer();
    v->setFloat("size", 180, 0, 0);
    v->setFloat("size", 100, 1, 0);
    v->setInt("gadperrow", 4, 0, 0);
    struct Case {
        const char *what;
        const char *camera;
        int camRatio, offScreen, resX, resY;
        float width, height;
    } cases[] = {
        {"camera ratio 640 x 480 in 180", "cam1", 1, 0, 256, 256, 180, 135},
        {"ratio off keeps the size", "cam1", 0, 0, 256, 256, 180, 100},
        {"a camera of width 0 never divides", "zero", 1, 0, 256, 256, 180, 100},
        {"negative resolution ignored", "negative", 1, 0, 256, 256, 180, 100},
        {"height 0 gives 0", "flat", 1, 0, 256, 256, 180, 0},
        {"not a camera", "geo1", 1, 0, 256, 256, 180, 100},
        {"no such object", "nothere", 1, 0, 256, 256, 180, 100},
        {"off screen 256 x 256", "cam1", 1, 1, 256, 256, 258, 258},
        // A synth's resolution is untrusted: each side is held to 1..4096
        // so that a window of 100000 pixels is never asked for.
        {"off screen past the bound", "cam1", 0, 1, 100000, 5000, 4098, 4098},
        {"off screen below 1", "cam1", 0, 1, 0, -7, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        v->setString(UT_String(c.camera), "camera", 0, 0);
        v->setInt("camratio", c.camRatio, 0, 0);
        v->setInt("offscreen", c.offScreen, 0, 0);
        v->setInt("offscreenres", c.resX, 0, 0);
        v->setInt("offscreenres", c.resY, 1, 0);
        GAD_Description d;
        ASSERT_EQ(v->getGadgetInfo(&d, 0), 1);
        EXPECT_EQ(d.type, GAD_TYPE_VIEWER);
        EXPECT_EQ(d.gadgetsPerRow, 1);
        EXPECT_EQ(d.layoutMode, GAD_LAYOUT_STACKED);
        EXPECT_FLOAT_EQ(d.width, c.width);
        EXPECT_FLOAT_EQ(d.height, c.height);
    }
}

TEST_F(CHOP_ViewerTest, ViewRecordAndPanelQueries)
{
    // The record's defaults, and a node that shows no view leaves it so.
    OP_ViewerSettings s;
    EXPECT_EQ(s.cameraName, "");
    EXPECT_EQ(s.hideCursor, 1);
    EXPECT_EQ(s.displayMode, 0);
    EXPECT_EQ(s.swapBuffers, 1);
    EXPECT_FLOAT_EQ(s.scaleNormals, 1.0f);
    EXPECT_EQ(s.alpha, 1);
    OP_Node *other = net->createNode("container", "c");
    EXPECT_EQ(other->fillViewerSettings(&s), 0);
    EXPECT_EQ(s.hideCursor, 1);

    CHOP_Viewer *v = viewer();
    EXPECT_EQ(v->fillViewerSettings(nullptr), 1);
    ASSERT_EQ(v->fillViewerSettings(&s), 1);
    EXPECT_EQ(s.cameraName, "camout");
    EXPECT_EQ(s.hideCursor, 0);
    EXPECT_EQ(s.displayMode, 2);
    EXPECT_FLOAT_EQ(s.lineWidth, 1.0f);
    EXPECT_FLOAT_EQ(s.levelOfDetail, 1.0f);
    EXPECT_FLOAT_EQ(s.scaleNormals, 0.2f);
    EXPECT_EQ(s.swapBuffers, 0);
    EXPECT_EQ(s.frameCache, 1);
    EXPECT_EQ(s.alpha, 1);
    v->setInt("offscreen", 1, 0, 0);
    v->setInt("hidecursor", 1, 0, 0);
    EXPECT_EQ(v->fillViewerSettings(nullptr), 2);
    // A synth's frame cache is held to 1..60.
    for (auto [given, kept] : {std::pair{500, 60}, {0, 1}, {-3, 1}, {17, 17}}) {
        v->setInt("framecache", given, 0, 0);
        ASSERT_EQ(v->fillViewerSettings(&s), 2);
        EXPECT_EQ(s.frameCache, kept) << given;
    }
    EXPECT_EQ(s.offScreen, 1);
    EXPECT_EQ(s.hideCursor, 1);

    // The panel's questions.
    UT_String text;
    EXPECT_EQ(v->formatChannelValue(text, 3.5f, 0), 1);
    EXPECT_STREQ(text.buffer(), "viewer");
    EXPECT_EQ(v->findChannelIndex("anything"), -1);
    EXPECT_EQ(v->isAutoRecording(), 0);
    EXPECT_EQ(v->getChannelOfGadget(4), -1);
    const PRM_ParmList *list = v->getParmList();
    struct Parm {
        const char *name;
        int kind;
    } parms[] = {{"viewerswitcher", CHOP_PANEL_NOTHING}, {"camera", CHOP_PANEL_REBUILD},
                 {"lod", CHOP_PANEL_REBUILD},           {"offscreenalpha", CHOP_PANEL_REBUILD},
                 {"title", CHOP_PANEL_REBUILD},         {"scale", CHOP_PANEL_RELAYOUT}};
    for (const Parm &p : parms)
        EXPECT_EQ(v->getParmClass(list->getParmIndex(p.name)), p.kind) << p.name;
    // The clip: no channels at the frame rate.
    OP_Context ctx(0);
    const CL_Clip *clip = v->getCookedClip(&ctx);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getNumTracks(), 0);
    EXPECT_EQ(clip->getTrackLength(), 1);
    EXPECT_FLOAT_EQ(clip->getRate(), CHOPgetFrameRate());
}

TEST_F(CHOP_ViewerTest, StartUpHooksFindTheFirstViewer)
{
    auto &later = PLAYgetLaterParts();
    ASSERT_TRUE(bool(later.firstViewerChop));
    ASSERT_TRUE(bool(later.viewerHideCursor));
    EXPECT_EQ(later.firstViewerChop(), nullptr);
    OP_Node *other = net->createNode("container", "c");
    CHOP_Viewer *v = viewer();
    EXPECT_EQ(later.firstViewerChop(), v);
    EXPECT_EQ(later.viewerHideCursor(v), 0);
    v->setInt("hidecursor", 1, 0, 0);
    EXPECT_EQ(later.viewerHideCursor(v), 1);
    EXPECT_EQ(later.viewerHideCursor(other), -1);
    EXPECT_EQ(later.viewerHideCursor(nullptr), -1);
}

// The viewer menu: "any" first, then every viewer at or below /ch, depth
// first with each network's children in order, named by its full path and
// labelled by that path less "/ch/"; nodes that are no viewers are left
// out, and a buffer of max items holds at most max - 2 viewers.
TEST_F(CHOP_ViewerTest, ViewerMenuListsTheViewersBelowTheChannelNetworks)
{
    using V = std::vector<std::string>;
    viewer("v1");
    net->createNode("container", "c"); // a panel, not a viewer
    viewer("v2");
    OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
    auto *later = dynamic_cast<OP_Network *>(ch->createNode("ch", "later"));
    ASSERT_NE(later, nullptr);
    ASSERT_NE(later->createNode("viewer", "v3"), nullptr);
    const struct {
        int max;
        V want;
    } cases[] = {
        {20, V({"__anyviewer__|any", "/ch/panel/v1|panel/v1", "/ch/panel/v2|panel/v2",
                "/ch/later/v3|later/v3"})},
        {4, V({"__anyviewer__|any", "/ch/panel/v1|panel/v1", "/ch/panel/v2|panel/v2"})},
        {2, V({"__anyviewer__|any"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.max);
        std::vector<PRM_Name> items(size_t(c.max) + 1);
        CHOPviewerMenu(nullptr, items.data(), c.max, 0, 0);
        EXPECT_EQ(listed(items.data(), c.max), c.want);
    }
}

// Scale Normals offers the channel operators' one slider range 0 to 10, not
// a copy of its own.
TEST_F(CHOP_ViewerTest, ScaleNormalsUsesTheSharedSliderRange)
{
    const PRM_Template *found = nullptr;
    for (const PRM_Template *t = CHOPgetViewerTemplates(); t->getType() != 0; t++)
        if (t->getToken() && std::strcmp(t->getToken(), "scalenormal") == 0)
            found = t;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getRangePtr(), &CHOPtenRange());
}

TEST_F(CHOP_ViewerTest, OffScreenWaitsForTheMainWindow)
{
    CHOP_Viewer *v = viewer();
    EXPECT_TRUE(v->isWaitingForPlayState());
    v->setInt("offscreen", 1, 0, 0);
    UTgetPlayState()->notify();
    EXPECT_EQ(v->getOffScreenPanel(), nullptr);
    EXPECT_TRUE(v->isWaitingForPlayState());
}

class CHOP_ViewerScreenTest : public CHOP_ViewerTest
{
protected:
    void SetUp() override
    {
        x.reset(new kvtest::XvfbServer());
        if (!x->ok())
            GTEST_SKIP() << x->why();
        CHOP_ViewerTest::SetUp();
        render.reset(new RE_OGLRender(nullptr));
        render->makeAppRender();
        manager.reset();
        manager.reset(new UI_Manager(queue.get(), render.get()));
        RE_WindowInfo info;
        info.setTitle("main");
        mainWindow.reset(new RE_Window(render->getServer(), info));
        mainWindow->setGeometry(0, 0, 200, 200);
        mainWindow->open();
    }
    void TearDown() override
    {
        if (!x || !x->ok())
            return;
        director.reset();
        CHOP_ViewerTest::TearDown();
        mainWindow.reset();
        render.reset();
        x.reset();
    }
    std::unique_ptr<kvtest::XvfbServer> x;
    std::unique_ptr<RE_OGLRender> render;
    std::unique_ptr<RE_Window> mainWindow;
};

TEST_F(CHOP_ViewerScreenTest, OffScreenShowsTheViewInAWindowOfItsOwn)
{
    ASSERT_NE(REgetMainWindowHandle(), 0u);
    CHOP_Viewer *v = viewer();
    v->setInt("offscreenres", 256, 0, 0);
    v->setInt("offscreenres", 256, 1, 0);
    // The first play-state notice applies the setting and ends the wait.
    UTgetPlayState()->notify();
    EXPECT_FALSE(v->isWaitingForPlayState());
    EXPECT_EQ(v->getOffScreenPanel(), nullptr);
    Display *dpy = XOpenDisplay(x->display().c_str());
    ASSERT_NE(dpy, nullptr);
    // Twice: a window made again after Off Screen was off shows as well.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        v->setInt("offscreen", 1, 0, 0);
        GAD_Panel *panel = v->getOffScreenPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getKind(), GAD_PANEL_VIEWER);
        EXPECT_TRUE(panel->isOpen());
        GAD_Description d;
        ASSERT_EQ(v->getGadgetInfo(&d, 0), 1);
        EXPECT_FLOAT_EQ(d.width, 258);
        EXPECT_FLOAT_EQ(d.height, 258);
        for (int i = 0; i < 3; i++)
            pump(); // the window opens through the queue
        auto *win = dynamic_cast<NT_Window *>(panel->getWindow());
        ASSERT_NE(win, nullptr);
        RE_Window *native = win->getRenderWindow();
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->getInfo().offScreen, 0);
        // Further play-state notices (playback stopped and started
        // again) leave it as it is.
        UTgetPlayState()->notify();
        UTgetPlayState()->notify();
        // The X server shows the window, at the gadget's size.
        ASSERT_NE(native->getNativeWindow(), 0u);
        XSync(dpy, False);
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(dpy, Window(native->getNativeWindow()), &attributes));
        EXPECT_EQ(attributes.map_state, IsViewable);
        EXPECT_EQ(attributes.width, 258);
        EXPECT_EQ(attributes.height, 258);
        // Switching the Viewer Switcher is no change of the gadget; Off
        // Screen off closes the window.
        EXPECT_EQ(v->getParmClass(v->getParmList()->getParmIndex("viewerswitcher")),
                  CHOP_PANEL_NOTHING);
        v->setInt("offscreen", 0, 0, 0);
        EXPECT_EQ(v->getOffScreenPanel(), nullptr);
    }
    XCloseDisplay(dpy);
}

} // namespace

namespace {

// A synth's off-screen window and the snapshots it keeps are weighed
// against the memory budget (here 256 MiB) before they are made: within
// it the window opens, beyond it (a 4096 x 4096 window keeping 60
// snapshots would take 4 GB) the viewer gets an error and no window, and a
// change that asks for more closes the window it has.
TEST_F(CHOP_ViewerScreenTest, OffScreenWindowsStayWithinTheMemoryBudget)
{
    ASSERT_NE(REgetMainWindowHandle(), 0u);
    UT_MemoryBudget::setLimit(int64_t(256) << 20);
    const struct {
        int side, frames;
        bool opens;
    } cases[] = {
        {256, 1, true},     // 0.3 MB
        {2048, 1, true},    // 64 MiB
        {2048, 60, false},  // 1 GiB
        {4096, 60, false},  // 4 GiB
        {4096, 1, false},   // just over 256 MiB
    };
    CHOP_Viewer *v = viewer();
    UTgetPlayState()->notify();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " with " + std::to_string(c.frames));
        // From a small open window to the asked size, as a synth's
        // parameter changes come.
        v->setInt("offscreen", 0, 0, 0);
        v->setInt("offscreenres", 64, 0, 0);
        v->setInt("offscreenres", 64, 1, 0);
        v->setInt("framecache", 1, 0, 0);
        v->setInt("offscreen", 1, 0, 0);
        ASSERT_NE(v->getOffScreenPanel(), nullptr);
        v->setInt("offscreenres", c.side, 0, 0);
        v->setInt("offscreenres", c.side, 1, 0);
        v->setInt("framecache", c.frames, 0, 0);
        EXPECT_EQ(v->getOffScreenPanel() != nullptr, c.opens);
        EXPECT_EQ(v->getOffScreenRefusal().empty(), c.opens) << v->getOffScreenRefusal();
        OP_Context ctx(0);
        v->cook(ctx);
        EXPECT_EQ(v->getErrorManager().getSeverity() >= UT_SEVERITY_ERROR, !c.opens);
        EXPECT_LE(UT_MemoryBudget::getHeld(), int64_t(256) << 20);
    }
    // Off closes the window and clears the refusal.
    v->setInt("offscreen", 0, 0, 0);
    EXPECT_EQ(v->getOffScreenPanel(), nullptr);
    EXPECT_TRUE(v->getOffScreenRefusal().empty());
    UT_MemoryBudget::setLimit(0);
}

} // namespace
