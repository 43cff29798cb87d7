// The viewer application: its dialogs read cleanly, layout keys, the
// current viewport's changes mirrored (others ignored), the ortho button
// of an orthographic view, the bars, the floor viewer's construction plane
// and the information look's text.
#include "viewer/DM_DisplayOption.h"
#include "viewer/DM_FloorViewData.h"
#include "viewer/DM_FloorViewport.h"
#include "viewer/DM_InfoLook.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_ViewButtonState.h"
#include "viewer/DM_SavePic.h"
#include "viewer/DM_ViewData.h"
#include "viewer/DM_ViewLayout.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"
#include "viewer/DM_ViewCollection.h"
#include "viewer/DM_Snapper.h"
#include "si/SI_Install.h"
#include "si/SI_MemoryButtons.h"
#include "si/SI_MemoryPages.h"

#include "gr/GR_ViewState.h"
#include "gu/GU_Detail.h"
#include "gu/select/GU_Selection.h"
#include "tests/gu/GQ_TestMeshes.h"
#include "tests/viewer/DM_SceneTeardown.h"
#include "ui/UI_ButtonStrip.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Icon.h"
#include "ui/UI_IconDraw.h"
#include "ui/UI_MenuButton.h"
#include "tests/viewer/DM_DialogEnv.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Switcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

class MirrorHeard : public UI_Object {
public:
    void heard(UI_Event *) { count++; }
    int count = 0;
};

class DM_ViewDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        dialogEnv = std::make_unique<DM_DialogEnv>(myErrors);
    }
    void TearDown() override
    {
        myData.reset();
        DM_SavePic::release();
        dialogEnv.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    void pump()
    {
        for (int i = 0; i < 6; i++)
            myQueue.deliverPass();
    }
    int key(int k)
    {
        UI_Value v(k);
        UI_Event e(&v, nullptr, nullptr, 0);
        return myData->handleKey(&e);
    }
    DM_SceneManager &scene() { return *myData->getSceneManager(); }

    UI_Queue myQueue{1024};
    std::ostringstream myErrors;
    std::unique_ptr<DM_DialogEnv> dialogEnv;
    UI_Value myLock{0}, myStatus{0};
    std::unique_ptr<DM_ViewData> myData;
};

// A viewer whose dialog file is missing.
class LostDialogViewData : public DM_ViewData {
public:
    LostDialogViewData(UI_Value *lock, UI_Value *status)
        : DM_ViewData(lock, status)
    {
        setupLate();
    }
    const char *getUIFileName() const override
    {
        return "DirectManip015/NoSuchDialog.ui";
    }
};

// A viewer whose dialog also shows the update lock, as a toggle.
class LockDialogViewData : public DM_ViewData {
public:
    LockDialogViewData(UI_Value *lock, UI_Value *status)
        : DM_ViewData(lock, status)
    {
        setupLate();
    }
    void finishInit() override
    {
        std::istringstream in("lock.gad = BUTTON toggle VALUE(update.lock);\n");
        readUIStream(&in, "lock");
    }
};

// The dialog's update-lock toggle can be pressed exactly when the viewer
// was given a lock value, and it then shows that value.
TEST_F(DM_ViewDataTest, UpdateLockIsEnabledOnlyWithALock)
{
    for (bool given : {true, false}) {
        SCOPED_TRACE(given);
        myData = std::make_unique<LockDialogViewData>(given ? &myLock : nullptr, &myStatus);
        pump();
        UI_Feel *gadget = dynamic_cast<UI_Feel *>(myData->getObjectSymbol("lock.gad"));
        ASSERT_NE(gadget, nullptr);
        EXPECT_EQ(gadget->isEnabled(), given);
        EXPECT_EQ(myData->getValueSymbol("update.lock", 0) == &myLock, given);
        myData.reset();
    }
}

TEST_F(DM_ViewDataTest, AMissingDialogIsAnErrorThatNamesTheFile)
{
    myData = std::make_unique<LostDialogViewData>(&myLock, &myStatus);
    EXPECT_NE(myErrors.str().find(
                  "ERROR: Cannot read DirectManip015/NoSuchDialog.ui\n"),
              std::string::npos)
        << myErrors.str();
    // Without its dialog there is no "open.val" either.
    EXPECT_NE(myErrors.str().find(
                  "WARNING: open.val not defined in DM_ViewData.ui\n"),
              std::string::npos);
}

TEST_F(DM_ViewDataTest, SnapshotButtonReachesTheDialog)
{
    myData.reset(new DM_ViewData(nullptr, nullptr, &myLock, &myStatus));
    EXPECT_EQ(myErrors.str().find("ERROR"), std::string::npos) << myErrors.str();
    DM_SavePic *dialog = DM_SavePic::existing();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(myData->getValueSymbol("openSaveSettings", 0), &dialog->openValue());
    UI_Feel *saver = dynamic_cast<UI_Feel *>(myData->getObjectSymbol("imageSaver"));
    UI_Feel *buttons = dynamic_cast<UI_Feel *>(myData->getObjectSymbol("viewbuttons.gad"));
    ASSERT_NE(saver, nullptr);
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->getChild(buttons->getChildCount() - 1), saver);
    // One gadget: the left button snaps, the middle and right buttons
    // open the settings menu.
    auto *flex = dynamic_cast<UI_Flex *>(saver);
    ASSERT_NE(flex, nullptr);
    UI_Feel *snap = dynamic_cast<UI_Feel *>(myData->getObjectSymbol("save.button"));
    UI_Feel *settings =
        dynamic_cast<UI_Feel *>(myData->getObjectSymbol("settings.button"));
    ASSERT_TRUE(snap && settings);
    UI_DeviceState plain;
    EXPECT_STREQ(flex->getHelp(plain), "LMB Snapshot, MMB/RMB Settings");
    struct Press {
        int buttons;
        UI_Feel *part;
    };
    for (const Press &p : {Press{UI_BUTTON_LEFT, snap}, Press{UI_BUTTON_MIDDLE, settings},
                           Press{UI_BUTTON_RIGHT, settings}}) {
        SCOPED_TRACE(p.buttons);
        UI_Event e(UI_BUTTON, flex, flex);
        e.state.buttons = uint16_t(p.buttons);
        flex->beginPress(&e);
        EXPECT_EQ(flex->getCurrent(), p.part);
        e.state.buttons = 0;
        flex->loseFocus(&e);
        flex->focusMoved(nullptr);
        EXPECT_EQ(flex->getCurrent(), nullptr);
    }
    // The button's press reaches the dialog with the active viewport: with
    // no drawing context here it says so rather than writing anything.
    ASSERT_NE(myData->getActive(), nullptr);
    myData->getValueSymbol("savepic.val", 0)->changed(nullptr, 1);
    pump();
    EXPECT_EQ(std::string(dialog->messageValue().getString()).rfind("Save failed: ", 0), 0u)
        << dialog->messageValue().getString();
}

// The view's guide handles are the scene's: a handle is listed once, a
// null removal drops the last entry, and a handle that is removed stops
// being the picked one.
TEST_F(DM_ViewDataTest, GuideHandlesAreTheScenes)
{
    myData.reset(new DM_ViewData(nullptr, nullptr, &myLock, &myStatus));
    struct Handle : DM_GuideHandle {
        void draw(RE_OGLRender *, int, int) override {}
        void drawActiveForPick(RE_OGLRender *, int, int) override {}
        void drawForPick(RE_OGLRender *, int, int, int) override {}
        void pickHit(const unsigned *, int) override {}
    } a, b;
    EXPECT_EQ(myData->addGuideHandle(&a), 0);
    EXPECT_EQ(myData->addGuideHandle(&b), 1);
    EXPECT_EQ(myData->addGuideHandle(&a), 0);
    EXPECT_EQ(scene().guideHandles().entries(), 2);
    scene().setPickedGuide(&a);
    myData->removeGuideHandle(&a);
    EXPECT_EQ(scene().getPickedGuide(), nullptr);
    EXPECT_EQ(scene().getGuideHandle(0), &b);
    scene().setPickedGuide(&b);
    myData->removeGuideHandle(nullptr);
    EXPECT_EQ(scene().guideHandles().entries(), 0);
    EXPECT_EQ(scene().getPickedGuide(), nullptr);
}

TEST_F(DM_ViewDataTest, LayoutKeys)
{
    myData.reset(new DM_ViewData(nullptr, nullptr, &myLock, &myStatus));
    EXPECT_EQ(myErrors.str().find("ERROR"), std::string::npos) << myErrors.str();
    EXPECT_EQ(myErrors.str().find("open.val"), std::string::npos) << myErrors.str();
    ASSERT_NE(myData->getAllGadget(), nullptr);
    struct Case {
        int key, mode, first, second;
    };
    const Case cases[] = {
        {'1', DM_LAYOUT_SINGLE, 0, -1},       {'2', DM_LAYOUT_SINGLE, 1, -1},
        {'3', DM_LAYOUT_SINGLE, 2, -1},       {'4', DM_LAYOUT_SINGLE, 3, -1},
        {'5', DM_LAYOUT_QUAD, -1, -1},        {'6', DM_LAYOUT_SIDE_BY_SIDE, 0, 1},
        {'7', DM_LAYOUT_SIDE_BY_SIDE, 2, 3},  {'8', DM_LAYOUT_STACKED, 0, 2},
        {'9', DM_LAYOUT_STACKED, 1, 3},       {'5', DM_LAYOUT_QUAD, -1, -1},
    };
    DM_ViewLayout &l = scene().layout();
    for (const Case &c : cases) {
        SCOPED_TRACE(char(c.key));
        EXPECT_EQ(key(c.key), 1);
        EXPECT_EQ(l.getMode(), c.mode);
        int a = -1, b = -1;
        l.pairIndices(&a, &b);
        if (c.mode == DM_LAYOUT_SINGLE)
            EXPECT_EQ(l.singleIndex(), c.first);
        else
            EXPECT_EQ(a, c.first);
        EXPECT_EQ(b, c.second);
    }
    // The layout's panes sit in the viewer's area.
    EXPECT_EQ(l.getGadget()->getParentFeel(), myData->getViewArea());
    // Any other key goes to the scene (no state takes 'q').
    EXPECT_EQ(key('q'), 0);
    // The layout menu's value too: another key reaches the scene's keys,
    // here its snap toggle.
    UI_Value *layout = myData->getValueSymbol("vportlayout.val", 0);
    ASSERT_NE(layout, nullptr);
    const int snap = scene().snapToggleValue().getInt();
    layout->setValue(DM_KEY_TOGGLE_SNAP);
    layout->changed(nullptr, 1);
    pump();
    EXPECT_EQ(scene().snapToggleValue().getInt(), snap ? 0 : 1);
    EXPECT_EQ(l.getMode(), DM_LAYOUT_QUAD);
}

TEST_F(DM_ViewDataTest, FollowsOnlyTheCurrentViewport)
{
    myData.reset(new DM_ViewData(nullptr, nullptr, &myLock, &myStatus));
    MirrorHeard heard;
    myData->viewChangeMirror().addInterest(
        &heard, static_cast<UI_EventMethod>(&MirrorHeard::heard));
    scene().setCurrent(scene().findViewport("persp1"));
    pump();
    scene().findViewport("top1")->notifyViewChanged(nullptr, 1);
    pump();
    EXPECT_EQ(heard.count, 0);
    scene().findViewport("persp1")->notifyViewChanged(nullptr, 1);
    pump();
    EXPECT_EQ(heard.count, 1);
    myData->viewChangeMirror().removeInterest(&heard);

    // The ortho button of a top view shows 1 and cannot be pressed; in the
    // perspective view it shows the projection and can.
    UI_Feel *ortho = dynamic_cast<UI_Feel *>(myData->getObjectSymbol("ortho.gad"));
    UI_Value *orthoValue = myData->getValueSymbol("ortho.val", 0);
    ASSERT_NE(ortho, nullptr);
    ASSERT_NE(orthoValue, nullptr);
    scene().setCurrent(scene().findViewport("top1"));
    pump();
    EXPECT_EQ(orthoValue->getInt(), 1);
    EXPECT_FALSE(ortho->isEnabled());
    scene().setCurrent(scene().findViewport("persp1"));
    pump();
    EXPECT_EQ(orthoValue->getInt(), 0);
    EXPECT_TRUE(ortho->isEnabled());
}

// The shading button follows the view's drawing mode: wireframe 0, hidden
// line 1, shaded 2. Mode 3 is the wireframe variant that setDisplayMode
// stores for wireframe under the mode-3 switch; it shows the wireframe or
// hidden-line button like mode 1, since showing "shaded" for a wireframe
// view would be plainly wrong.
TEST_F(DM_ViewDataTest, ShadingButtonFollowsTheDrawingMode)
{
    myData.reset(new DM_ViewData(nullptr, nullptr, &myLock, &myStatus));
    DM_Viewport *vp = scene().findViewport("persp1");
    ASSERT_NE(vp, nullptr);
    scene().setCurrent(vp);
    pump();
    UI_Value *shaded = myData->getValueSymbol("shaded.val", 0);
    ASSERT_NE(shaded, nullptr);
    struct Case {
        const char *name;
        short mode;
        int modeThree, hidden, want;
    };
    const Case cases[] = {
        {"wireframe", 1, 0, 0, 0},       {"hidden line", 1, 0, 1, 1},
        {"shaded", 2, 0, 0, 2},          {"shaded, stray hidden bit", 2, 0, 1, 2},
        {"wireframe variant", 1, 1, 0, 0}, {"hidden-line variant", 1, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GR_ViewState &vs = vp->getViewState();
        vs.modeThree = c.modeThree;
        vs.setDisplayMode(c.mode);
        vs.wordB = c.hidden ? (vs.wordB | GR_B_HIDDEN_WIRE) : (vs.wordB & ~GR_B_HIDDEN_WIRE);
        ASSERT_EQ(vs.getDisplayMode(), c.modeThree && c.mode == 1 ? 3 : c.mode);
        shaded->setValue(7);
        myData->updateViewButtons(vp);
        EXPECT_EQ(shaded->getInt(), c.want);
    }
}

// A view tool that records which viewports it homes.
class HomeRecorder : public DM_ViewButtonState {
public:
    explicit HomeRecorder(DM_SceneManager *sm)
        : DM_ViewButtonState(sm, 50, nullptr, "view", "View", nullptr, 0)
    {
    }
    void home(int final, DM_Viewport *vp) override
    {
        homed.push_back(vp);
        finals.push_back(final);
    }
    std::vector<DM_Viewport *> homed;
    std::vector<int> finals;
};

// A viewer that counts the updates after a view state is applied.
class CountingViewData : public DM_ViewData {
public:
    using DM_ViewData::DM_ViewData;
    void updateAfterChange() override { updates++; }
    int updates = 0;
};

// Viewports start marked for a home; opening the viewer homes the marked
// ones once (final) and clears their marks; applying a view state clears
// every mark and runs the derived class's update.
TEST_F(DM_ViewDataTest, OpeningHomesTheMarkedViewportsOnce)
{
    auto *data = new CountingViewData(nullptr, nullptr, &myLock, &myStatus);
    myData.reset(data);
    DM_Viewport *top = scene().findViewport("top1");
    DM_Viewport *persp = scene().findViewport("persp1");
    ASSERT_TRUE(top && persp);
    // Fresh viewports wait for their first view.
    EXPECT_TRUE(data->anyViewportFlagged());
    EXPECT_TRUE(data->isViewportMarked(persp));
    HomeRecorder *tool = new HomeRecorder(&scene());
    data->assignViewTool(tool);
    data->markAllViewports(0);
    EXPECT_FALSE(data->anyViewportFlagged());
    data->markViewport(top, 1);
    EXPECT_TRUE(data->isViewportMarked(top));
    EXPECT_FALSE(data->isViewportMarked(persp));

    UI_Feel *all = data->getAllGadget();
    UI_Value *open = data->getOpenValue();
    ASSERT_TRUE(all && open);
    auto setOpen = [&](int on) {
        all->setOpen(on);
        open->setValue(on);
        open->changed(nullptr, 1);
        pump();
    };
    setOpen(1);
    EXPECT_EQ(tool->homed, std::vector<DM_Viewport *>{top});
    EXPECT_EQ(tool->finals, std::vector<int>{1});
    EXPECT_FALSE(data->anyViewportFlagged());
    // Closed and opened again: nothing is waiting any more.
    setOpen(0);
    setOpen(1);
    EXPECT_EQ(tool->homed.size(), 1u);

    data->markAllViewports(1);
    GR_ViewState vs = *data->activeViewState();
    data->applyViewState(vs);
    EXPECT_FALSE(data->anyViewportFlagged());
    EXPECT_EQ(data->updates, 1);
    setOpen(0);
    data->assignViewTool(nullptr);
    delete tool;
}

// A marked viewport that looks through a camera has its view, the
// camera's: opening the viewer leaves it unhomed (a home would announce a
// move of the view, upon which the viewport drops its camera) and clears
// its mark all the same.
TEST_F(DM_ViewDataTest, OpeningLeavesAViewportThatLooksThroughACamera)
{
    myData.reset(new DM_ViewData(nullptr, nullptr, &myLock, &myStatus));
    DM_Viewport *top = scene().findViewport("top1");
    DM_Viewport *persp = scene().findViewport("persp1");
    ASSERT_TRUE(top && persp);
    HomeRecorder *tool = new HomeRecorder(&scene());
    myData->assignViewTool(tool);
    myData->markAllViewports(0);
    myData->markViewport(top, 1);
    myData->markViewport(persp, 1);
    persp->setCameraHook([](void *) {}, nullptr);
    UI_Feel *all = myData->getAllGadget();
    UI_Value *open = myData->getOpenValue();
    ASSERT_TRUE(all && open);
    all->setOpen(1);
    open->setValue(1);
    open->changed(nullptr, 1);
    pump();
    EXPECT_EQ(tool->homed, std::vector<DM_Viewport *>{top});
    EXPECT_FALSE(myData->anyViewportFlagged());
    EXPECT_TRUE(persp->hasCameraHook());

    persp->restoreOwnView();
    all->setOpen(0);
    open->setValue(0);
    open->changed(nullptr, 1);
    pump();
    myData->assignViewTool(nullptr);
    delete tool;
}

TEST_F(DM_ViewDataTest, HidingAllBarsRemembersThem)
{
    myData.reset(new DM_ViewData(nullptr, nullptr, &myLock, &myStatus));
    myData->collapseToolbar(1);
    myData->collapseViewbar(0);
    myData->setAllBarsHidden(1);
    for (UI_Value *v : {&myData->toolbarValue(), &myData->viewbarValue(),
                        &myData->memoriesValue()})
        EXPECT_EQ(v->getInt(), 2);
    // Requests while hidden are remembered, not shown.
    myData->collapseMemories(1);
    EXPECT_EQ(myData->memoriesValue().getInt(), 2);
    myData->setAllBarsHidden(0);
    EXPECT_EQ(myData->toolbarValue().getInt(), 1);
    EXPECT_EQ(myData->viewbarValue().getInt(), 0);
    EXPECT_EQ(myData->memoriesValue().getInt(), 1);
}

TEST_F(DM_ViewDataTest, FloorViewerShowsThePlaneAndItsToolbar)
{
    // The player's buttons, which send what the description gives them.
    SIinstall();
    UI_Value shown, menu;
    std::unique_ptr<DM_SceneManager> wb(new DM_Workbench(&shown, &menu, nullptr));
    wb->makeStandardViews(1, 0);
    myData.reset(new DM_FloorViewData(wb.get(), nullptr, &myLock, &myStatus));
    EXPECT_EQ(myErrors.str().find("ERROR"), std::string::npos) << myErrors.str();
    DM_Workbench *bench = static_cast<DM_Workbench *>(wb.get());
    EXPECT_EQ(bench->getPlaneToggle(), myData->getValueSymbol("cplane.val", 0));
    // The dialog's information gadget draws the viewer's information look.
    auto *infoFeel = dynamic_cast<UI_Feel *>(myData->getObjectSymbol("info.text"));
    ASSERT_NE(infoFeel, nullptr);
    EXPECT_NE(dynamic_cast<DM_InfoLook *>(infoFeel->getLook()), nullptr);
    EXPECT_EQ(infoFeel->getLook(), myData->getInfoLook());
    EXPECT_TRUE(bench->isPlaneOn());
    // Pressing the construction-plane toggle switches the workbench's
    // plane off: its perspective view draws its own grid instead.
    auto *persp = dynamic_cast<DM_FloorViewport *>(wb->findViewport("persp1"));
    ASSERT_NE(persp, nullptr);
    EXPECT_FALSE(persp->ownsPlane());
    {
        auto *toggle = dynamic_cast<UI_Feel *>(myData->getObjectSymbol("cplane.gad"));
        ASSERT_NE(toggle, nullptr);
        UI_Event press(UI_BUTTON, toggle, toggle);
        press.state.buttons = UI_BUTTON_LEFT;
        toggle->beginPress(&press);
        press.state.buttons = 0;
        toggle->loseFocus(&press);
        pump();
    }
    EXPECT_EQ(myData->getValueSymbol("cplane.val", 0)->getInt(), 0);
    EXPECT_FALSE(bench->isPlaneOn());
    EXPECT_TRUE(persp->ownsPlane());
    // The player's display options have no tool bar: the button stays in
    // the view toolbar, where the user opens the options' window with it.
    UI_Feel *button = dynamic_cast<UI_Feel *>(myData->getObjectSymbol("dispopts.but"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(myData->getDisplayOption()->getObjectSymbol("flags.tools"), nullptr);
    EXPECT_EQ(button->getParentFeel(), myData->getObjectSymbol("viewbuttons.gad"));
    // The home switcher shows the axis chosen in home.menu: its left
    // button homes along that axis, its middle and right buttons open the
    // menu.
    auto checkHomes = [&] {
        auto *homes = dynamic_cast<UI_Switcher *>(myData->getObjectSymbol("home.switcher"));
        ASSERT_NE(homes, nullptr);
        EXPECT_EQ(homes->getParentFeel(), myData->getObjectSymbol("viewbuttons.gad"));
        UI_Feel *homeMenu = dynamic_cast<UI_Feel *>(myData->getObjectSymbol("home.menu"));
        ASSERT_NE(homeMenu, nullptr);
        UI_Value *homeValue = myData->getValueSymbol("home.val", 0);
        ASSERT_NE(homeValue, nullptr);
        const int sends[5] = {2, 4, 5, 1, 0};
        ASSERT_EQ(homes->getChildCount(), 5);
        for (int k = 0; k < 5; k++) {
            SCOPED_TRACE(k);
            auto *flex = dynamic_cast<UI_Flex *>(homes->getChild(k));
            ASSERT_NE(flex, nullptr);
            homeValue->setValue(-1);
            UI_Event e(UI_BUTTON, flex, flex);
            e.state.buttons = UI_BUTTON_LEFT;
            flex->beginPress(&e);
            UI_Feel *press = flex->getCurrent();
            ASSERT_NE(press, nullptr);
            e.state.buttons = 0;
            flex->loseFocus(&e);
            flex->focusMoved(nullptr);
            // The left part is the push button that sends the entry's axis.
            UI_Event click(UI_BUTTON, press, press);
            click.state.buttons = UI_BUTTON_LEFT;
            press->beginPress(&click);
            click.state.buttons = 0;
            press->loseFocus(&click);
            pump();
            EXPECT_EQ(homeValue->getInt(), sends[k]);
            e.state.buttons = UI_BUTTON_MIDDLE;
            flex->beginPress(&e);
            auto *opener = dynamic_cast<UI_MenuButton *>(flex->getCurrent());
            ASSERT_NE(opener, nullptr);
            EXPECT_EQ(opener->getMenu(), homeMenu);
            e.state.buttons = 0;
            flex->loseFocus(&e);
            flex->focusMoved(nullptr);
            pump();
        }
    };
    checkHomes();
    // The toolbar's gadgets show the program's icons: the ortho toggle
    // the perspective icon when off and the ortho icon when on, the others
    // one icon (no "on" icon of their own).
    auto iconOf = [&](UI_Feel *f, int on) -> UI_IconDraw * {
        auto *look = f ? dynamic_cast<UI_Icon *>(f->getLook()) : nullptr;
        return look ? (on ? look->getOnIcon() : look->getOffIcon()) : nullptr;
    };
    auto *shades = dynamic_cast<UI_Switcher *>(myData->getObjectSymbol("shade.switcher"));
    ASSERT_NE(shades, nullptr);
    ASSERT_EQ(shades->getChildCount(), 3);
    const struct {
        const char *what;
        UI_Feel *feel;
        const char *off, *on;
    } icons[] = {
        {"home.z", dynamic_cast<UI_Feel *>(myData->getObjectSymbol("home.z")), "Home", nullptr},
        {"home.x", dynamic_cast<UI_Feel *>(myData->getObjectSymbol("home.x")), "Home", nullptr},
        {"ortho.gad", dynamic_cast<UI_Feel *>(myData->getObjectSymbol("ortho.gad")),
         "Perspective", "Ortho"},
        {"cplane.gad", dynamic_cast<UI_Feel *>(myData->getObjectSymbol("cplane.gad")),
         "MD_floor", nullptr},
        {"wireframe", shades->getChild(0), "SI_wireFrame", nullptr},
        {"hidden line", shades->getChild(1), "SI_frontFacing", nullptr},
        {"shaded", shades->getChild(2), "SI_shaded", nullptr},
        {"dispopts.but", button, "DialogBox", nullptr},
    };
    for (const auto &c : icons) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.feel, nullptr);
        ASSERT_NE(UI_Icon::getIcon(c.off), nullptr);
        EXPECT_EQ(iconOf(c.feel, 0), UI_Icon::getIcon(c.off));
        EXPECT_EQ(iconOf(c.feel, 1), c.on ? UI_Icon::getIcon(c.on) : nullptr);
    }
    // The shading menu sends the view tool's modes (0 wireframe, 1 hidden
    // line, 2 shaded), the values its switcher shows the three buttons for
    // and the tool's button state writes back, not the "1 Wireframe, 2
    // Hidden Line, 0 Gouraud" of the toolbar's own description, which would
    // show the wireframe button for a shaded view.
    // (A radio strip answers the place of the chosen button: Wireframe,
    // Hidden Line, Gouraud in that order give 0, 1, 2.)
    auto *shadeMenu = dynamic_cast<UI_ButtonStrip *>(myData->getObjectSymbol("shade.menu"));
    ASSERT_NE(shadeMenu, nullptr);
    EXPECT_EQ(shadeMenu->getKind(), UI_STRIP_RADIO);
    ASSERT_EQ(shadeMenu->getChildCount(), 3);
    UI_Value *shaded = myData->getValueSymbol("shaded.val", 0);
    ASSERT_NE(shaded, nullptr);
    for (int k : {0, 1, 2}) {
        SCOPED_TRACE(k);
        shaded->setValue(k);
        shaded->changed(nullptr, 1);
        pump();
        EXPECT_EQ(shades->getCurrent(), shades->getChild(k));
    }
    EXPECT_EQ(myErrors.str().find("icon"), std::string::npos) << myErrors.str();
    SIresetState();
    // The perspective view is shown alone in the viewer's area.
    EXPECT_EQ(wb->layout().getMode(), DM_LAYOUT_SINGLE);
    EXPECT_EQ(wb->findViewport("persp1")->getParentFeel(),
              wb->layout().getObjectSymbol("single"));
    myData.reset();
    DMdeleteScene(wb);
}

TEST_F(DM_ViewDataTest, FloorViewerMovesTheOptionsButtonAmongTheOptionsTools)
{
    // Display options with a tool bar take the display-options button as
    // their last tool; without one the button stays where it was.
    SIinstall();
    UI_Value shown, menu;
    std::unique_ptr<DM_SceneManager> wb(new DM_Workbench(&shown, &menu, nullptr));
    wb->makeStandardViews(1, 0);
    auto *floor = new DM_FloorViewData(wb.get(), nullptr, &myLock, &myStatus);
    myData.reset(floor);
    UI_Feel *button = dynamic_cast<UI_Feel *>(floor->getObjectSymbol("dispopts.but"));
    ASSERT_NE(button, nullptr);
    UI_Feel *bar = button->getParentFeel();
    ASSERT_NE(bar, nullptr);
    DM_DisplayOption *options = floor->getDisplayOption();
    ASSERT_NE(options, nullptr);
    floor->attachOptionsButton();
    EXPECT_EQ(button->getParentFeel(), bar);

    UI_Feel tools, first, second;
    tools.appendChild(&first);
    tools.appendChild(&second);
    options->setObjectSymbol("flags.tools", &tools, 0);
    floor->attachOptionsButton();
    EXPECT_EQ(button->getParentFeel(), &tools);
    ASSERT_EQ(tools.getChildCount(), 3);
    EXPECT_EQ(tools.getChild(2), button);
    for (int i = 0; i < bar->getChildCount(); i++)
        EXPECT_NE(bar->getChild(i), button);
    // The button goes back before the stand-in tool bar goes.
    tools.removeChild(button);
    bar->appendChild(button);
    tools.removeChild(&first);
    tools.removeChild(&second);
    options->setObjectSymbol("flags.tools", nullptr, 0);
    SIresetState();
    myData.reset();
    DMdeleteScene(wb);
}

// A floor viewer on a description that defines neither "cplane.val" nor
// "dispopts.but" (the plain viewer's): the toggle value is made and handed
// to the workbench, and there is no button to move.
class PlainDialogFloorViewData : public DM_FloorViewData {
public:
    PlainDialogFloorViewData(DM_SceneManager *sm, UI_Value *lock, UI_Value *status)
        : DM_FloorViewData(lock, status)
    {
        useSceneManager(sm);
        setupLate();
    }
    const char *getUIFileName() const override { return "DirectManip015/DM_ViewData.ui"; }
};

TEST_F(DM_ViewDataTest, FloorViewerMakesThePlaneToggleTheDialogLacks)
{
    UI_Value shown, menu;
    std::unique_ptr<DM_SceneManager> wb(new DM_Workbench(&shown, &menu, nullptr));
    wb->makeStandardViews(1, 0);
    myData.reset(new PlainDialogFloorViewData(wb.get(), &myLock, &myStatus));
    EXPECT_EQ(myErrors.str().find("ERROR"), std::string::npos) << myErrors.str();
    EXPECT_EQ(myData->getObjectSymbol("dispopts.but"), nullptr);
    UI_Value *toggle = static_cast<DM_Workbench *>(wb.get())->getPlaneToggle();
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle, myData->getValueSymbol("cplane.val", 0));
    myData.reset();
    DMdeleteScene(wb);
}

TEST_F(DM_ViewDataTest, FloorViewerMemoriesAndSnapMenu)
{
    UI_Value shown, menu;
    std::unique_ptr<DM_SceneManager> wb(new DM_Workbench(&shown, &menu, nullptr));
    wb->makeStandardViews(1, 0);
    myData.reset(new DM_FloorViewData(wb.get(), nullptr, &myLock, &myStatus));
    EXPECT_EQ(myErrors.str().find("ERROR"), std::string::npos) << myErrors.str();
    // The memory list sits in the memory bar with the view tool's page.
    auto *pages = dynamic_cast<SI_MemoryPages *>(myData->getObjectSymbol("memory.gad"));
    ASSERT_NE(pages, nullptr);
    EXPECT_NE(pages->getParentFeel(), nullptr);
    EXPECT_EQ(wb->getMemoryList(), pages);
    ASSERT_EQ(pages->getNumPages(), 1);
    EXPECT_STREQ(pages->getPageName(0), "view");
    DM_State *tool = myData->getViewTool();
    SI_MemoryButtons *strip = tool->getMemoryGadget();
    ASSERT_EQ(pages->getPage(0), strip);
    DM_ViewCollection &views = DM_ViewState::viewCollection();
    EXPECT_EQ(strip->getCollection(), &views);

    DM_Viewport *vp = myData->getActive();
    ASSERT_NE(vp, nullptr);
    auto rotation = [&] { return vp->getViewState().block().rotation; };
    auto set = [&](UI_Value &v, int i) {
        v.setValue(i);
        v.changed(nullptr, 1);
        pump();
    };
    vp->getViewState().rotate(2, 30.0f);
    const UT_Matrix4 stored = rotation();
    set(strip->storeValue(), 1);
    set(strip->slotValue(), 2); // "3"
    ASSERT_NE(views.findMemory("3"), nullptr);
    vp->getViewState().rotate(1, 50.0f);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        set(strip->slotValue(), 2);
        EXPECT_EQ(rotation(), stored);
    }
    // "P" brings back the view before the last recall, twice the recalled
    // one.
    set(strip->slotValue(), 2);
    EXPECT_EQ(rotation(), stored);
    vp->getViewState().rotate(2, 20.0f);
    const UT_Matrix4 movedAgain = rotation();
    set(strip->slotValue(), 2);
    set(*strip->previousValue(), 1);
    EXPECT_EQ(rotation(), movedAgain);
    set(*strip->previousValue(), 1);
    EXPECT_EQ(rotation(), stored);

    // A shifted digit (shift+5 is "%") stores and leaves the layout alone;
    // a digit is a layout key, Shift held or not. Keys reach the memory
    // list through the current tool.
    wb->enterDefault();
    const int mode = wb->layout().getMode();
    views.removeMemory("5", tool);
    {
        UI_Value v('%');
        UI_Event e(&v, nullptr, nullptr, 0);
        e.state.modifiers = UI_MOD_SHIFT;
        EXPECT_EQ(myData->handleKey(&e), 1);
        EXPECT_NE(views.findMemory("5"), nullptr);
        EXPECT_EQ(wb->layout().getMode(), mode);
    }
    EXPECT_EQ(key('1'), 1);
    EXPECT_EQ(wb->layout().getMode(), DM_LAYOUT_SINGLE);
    {
        UI_Value v('5');
        UI_Event e(&v, nullptr, nullptr, 0);
        e.state.modifiers = UI_MOD_SHIFT;
        EXPECT_EQ(myData->handleKey(&e), 1);
        EXPECT_EQ(wb->layout().getMode(), DM_LAYOUT_QUAD);
    }

    // The snapping menu: the scene's toggle and the snapper's settings.
    ASSERT_NE(wb->getSnapper(), nullptr);
    EXPECT_EQ(myData->getValueSymbol("snap.toggle", 0), &wb->snapToggleValue());
    EXPECT_NE(myData->getObjectSymbol("snap.gad"), nullptr);
    UI_Feel *snapMenu = dynamic_cast<UI_Feel *>(myData->getObjectSymbol("snap.switcher"));
    ASSERT_NE(snapMenu, nullptr);
    EXPECT_EQ(snapMenu->getParentFeel(), myData->getObjectSymbol("viewbuttons.gad"));

    for (const char *n : {"0", "3", "5"})
        views.removeMemory(n, tool);
    myData.reset();
    EXPECT_EQ(wb->getMemoryList(), nullptr);
    EXPECT_EQ(wb->getSnapper(), nullptr);
    DMdeleteScene(wb);
}

TEST_F(DM_ViewDataTest, InfoLookShowsTheDetailStatistics)
{
    myData.reset(new DM_ViewData(nullptr, nullptr, &myLock, &myStatus));
    DM_InfoLook look(myData.get(), 1);
    EXPECT_STREQ(look.getText(), "No geometry available.\n");
    // Black text on white, the style it is given, 4 by 2 pixel margins, no
    // text of its own; otherwise a label.
    float r, g, b;
    look.getForeground().getRGB(&r, &g, &b);
    EXPECT_EQ(r + g + b, 0.0f);
    look.getBackground().getRGB(&r, &g, &b);
    EXPECT_EQ(r + g + b, 3.0f);
    EXPECT_EQ(look.getBorderStyle(), 1);
    EXPECT_EQ(DM_InfoLook(myData.get(), 3).getBorderStyle(), 3);
    EXPECT_EQ(look.getMarginX(), 4);
    EXPECT_EQ(look.getMarginY(), 2);
    EXPECT_EQ(look.getFixedText(), nullptr);
    EXPECT_STREQ(look.className(), "UI_Label");
    // The statistics are columns of right-aligned counts: the lines start
    // at the left margin, one under the other.
    EXPECT_EQ(look.getJustify(), UI_JUSTIFY_LEFT);
    GU_Detail d;
    gqtest::grid(d, 2);
    myData->setSceneDetail(&d);
    std::ostringstream want;
    d.printInfo(want);
    EXPECT_EQ(std::string(look.getText()), want.str());
    // Two looks keep their own texts. A single text shared by every
    // information look would be a process-wide scratch buffer, and the
    // text one look handed to its gadget would change under it when
    // another viewer draws; each look owning its text keeps what it
    // returned valid until its own next draw.
    DM_ViewData other(nullptr, nullptr, nullptr, nullptr);
    DM_InfoLook second(&other, 1);
    const char *first = look.getText();
    EXPECT_STREQ(second.getText(), "No geometry available.\n");
    EXPECT_EQ(std::string(first), want.str());
    // Worked out again whenever the detail changes: a point more, a cook,
    // a change announced to its caches, another detail of the same counts.
    struct Change {
        const char *what;
        std::function<void()> apply;
    };
    GU_Detail same;
    gqtest::grid(same, 2);
    same.appendPoint()->setPos(UT_Vector4(50, 0, 0, 1));
    const Change changes[] = {
        {"point", [&] { d.appendPoint()->setPos(UT_Vector4(9, 9, 9, 1)); }},
        {"cook", [&] {
             d.point(0)->setPos(UT_Vector4(-20, 0, 0, 1));
             d.bumpCookCount();
         }},
        {"notice", [&] {
             d.point(0)->setPos(UT_Vector4(-40, 0, 0, 1));
             d.markCachesDirty(-1);
         }},
        {"selection", [&] {
             // The viewer gave the detail its selection: one more item.
             ASSERT_NE(d.selection(), nullptr);
             d.selection()->select(d.primitives()(0), 0);
         }},
        // Edits that leave the counts, the cook and the caches alone.
        {"group", [&] { d.primitiveGroups().newGroup("edges"); }},
        {"attribute", [&] {
             const float zero = 0;
             d.addAttribute("weight", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
         }},
        {"detail", [&] { myData->setSceneDetail(&same); }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        const std::string before = look.getText();
        c.apply();
        std::ostringstream now;
        (myData->getSceneDetail() == &same ? same : d).printInfo(now);
        EXPECT_NE(now.str(), before);
        EXPECT_EQ(std::string(look.getText()), now.str());
    }
    myData->setSceneDetail(nullptr);
    EXPECT_STREQ(look.getText(), "No geometry available.\n");
}


// A view tool that records the projection, shading and linked-ortho calls
// the viewer makes of it.
class CallRecorder : public DM_ViewButtonState {
public:
    explicit CallRecorder(DM_SceneManager *sm)
        : DM_ViewButtonState(sm, 50, nullptr, "view", "View", nullptr, 0)
    {
    }
    void setOrtho(int ortho, int final, DM_Viewport *vp) override
    {
        calls.push_back("ortho " + std::to_string(ortho) + " " + std::to_string(final) + " " +
                        (vp ? vp->getName() : "-"));
    }
    void setShading(int mode, int final, DM_Viewport *vp) override
    {
        calls.push_back("shading " + std::to_string(mode) + " " + std::to_string(final) + " " +
                        (vp ? vp->getName() : "-"));
    }
    void homeOrthoViews(int redraw) override
    {
        calls.push_back("link " + std::to_string(redraw));
    }
    std::vector<std::string> calls;
};

// The link value's low bit is the scene's link flag; setting it links the
// orthographic views at once. Applying a view state asks the tool for the
// projection (not final) and the shading (final) only where they differ,
// then the active view becomes the given one.
TEST_F(DM_ViewDataTest, LinkAndAppliedViewsGoThroughTheViewTool)
{
    myData.reset(new DM_ViewData(nullptr, nullptr, &myLock, &myStatus));
    auto *tool = new CallRecorder(&scene());
    myData->assignViewTool(tool);
    UI_Value *link = myData->getValueSymbol("linkorthos.val", 0);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->getInt(), 0);
    const struct {
        int value, flag;
        std::vector<std::string> calls;
    } links[] = {{3, 1, {"link 1"}}, {2, 0, {}}, {1, 1, {"link 1"}}, {0, 0, {}}};
    for (const auto &c : links) {
        SCOPED_TRACE(c.value);
        tool->calls.clear();
        link->setValue(c.value);
        link->changed(nullptr, 1);
        pump();
        EXPECT_EQ(scene().getLinkOrthos(), c.flag);
        EXPECT_EQ(tool->calls, c.calls);
    }

    DM_Viewport *vp = myData->getActive();
    ASSERT_NE(vp, nullptr);
    const std::string name = vp->getName();
    vp->getViewState().setOrtho(0);
    vp->getViewState().modeThree = 0;
    vp->getViewState().setDisplayMode(1);
    vp->getViewState().wordB &= ~GR_B_HIDDEN_WIRE;
    const struct {
        const char *what;
        int ortho, mode, hidden;
        std::vector<std::string> calls;
    } views[] = {
        {"the same view", 0, 1, 0, {}},
        {"orthographic", 1, 1, 0, {"ortho 1 0 " + name}},
        {"shaded", 1, 2, 0, {"shading 2 1 " + name}},
        {"hidden line, perspective", 0, 1, 1, {"ortho 0 0 " + name, "shading 1 1 " + name}},
        {"wireframe", 0, 1, 0, {"shading 0 1 " + name}},
    };
    for (const auto &c : views) {
        SCOPED_TRACE(c.what);
        tool->calls.clear();
        GR_ViewState vs = vp->getViewState();
        vs.setOrtho(c.ortho);
        vs.setDisplayMode(short(c.mode));
        vs.wordB = c.hidden ? (vs.wordB | GR_B_HIDDEN_WIRE) : (vs.wordB & ~GR_B_HIDDEN_WIRE);
        myData->applyViewState(vs);
        EXPECT_EQ(tool->calls, c.calls);
        EXPECT_EQ(myData->activeViewState()->isOrtho(), c.ortho);
        EXPECT_EQ(myData->activeViewState()->getDisplayMode(), c.mode);
    }
    myData->assignViewTool(nullptr);
    delete tool;
}

// Closing the viewer remembers whether the option window was open, closes
// it and puts the snap window back to 0; opening it again brings the
// window back as it was.
TEST_F(DM_ViewDataTest, ClosingAndOpeningKeepTheOptionWindow)
{
    myData.reset(new DM_ViewData(nullptr, nullptr, &myLock, &myStatus));
    UI_Feel *all = myData->getAllGadget();
    UI_Value *open = myData->getOpenValue();
    UI_Value *snapWindow = myData->getValueSymbol("snap.window", 0);
    ASSERT_TRUE(all && open && snapWindow);
    auto setOpen = [&](int on) {
        all->setOpen(on);
        open->setValue(on);
        open->changed(nullptr, 1);
        pump();
    };
    UI_Value &window = scene().optionWindowValue();
    for (int was : {1, 0}) {
        SCOPED_TRACE(was);
        setOpen(1);
        scene().setOptionWindow(was);
        snapWindow->setValue(1);
        setOpen(0);
        EXPECT_EQ(window.getInt(), 0);
        EXPECT_EQ(snapWindow->getInt(), 0);
        snapWindow->setValue(1);
        setOpen(1);
        EXPECT_EQ(window.getInt(), was);
        EXPECT_EQ(snapWindow->getInt(), 0);
        // The same state again is no change: nothing is touched.
        snapWindow->setValue(1);
        setOpen(1);
        EXPECT_EQ(snapWindow->getInt(), 1);
        setOpen(0);
    }
}

// Viewports by name pattern (", " separate alternatives) and by type mask,
// both from the last viewport of the list to the first.
TEST_F(DM_ViewDataTest, FindViewportsByNameAndTypeLastToFirst)
{
    myData.reset(new DM_ViewData(nullptr, nullptr, &myLock, &myStatus));
    std::vector<std::string> all;
    for (int i = 0; i < scene().viewports().entries(); i++)
        all.push_back(scene().viewports()(i)->getName());
    ASSERT_EQ(all, (std::vector<std::string>{"persp1", "top1", "front1", "right1"}));
    auto names = [](const std::vector<DM_Viewport *> &v) {
        std::vector<std::string> out;
        for (DM_Viewport *vp : v)
            out.push_back(vp->getName());
        return out;
    };
    const struct {
        const char *pattern;
        std::vector<std::string> want;
    } byName[] = {
        {"*", {"right1", "front1", "top1", "persp1"}},
        {"persp1,right1", {"right1", "persp1"}},
        {"top1 front1", {"front1", "top1"}},
        {"t*", {"top1"}},
        {"nothing", {}},
    };
    for (const auto &c : byName) {
        SCOPED_TRACE(c.pattern);
        std::vector<DM_Viewport *> out;
        EXPECT_EQ(myData->findViewports(out, c.pattern), int(c.want.size()));
        EXPECT_EQ(names(out), c.want);
    }
    const struct {
        int mask;
        std::vector<std::string> want;
    } byType[] = {
        {DM_VIEW_TOP | DM_VIEW_RIGHT, {"right1", "top1"}},
        {DM_VIEW_PERSPECTIVE, {"persp1"}},
        {DM_VIEW_ALL, {"right1", "front1", "top1", "persp1"}},
        {0, {}},
    };
    for (const auto &c : byType) {
        SCOPED_TRACE(c.mask);
        std::vector<DM_Viewport *> out;
        EXPECT_EQ(myData->findViewportsByType(out, c.mask), int(c.want.size()));
        EXPECT_EQ(names(out), c.want);
    }
}

} // namespace

namespace {

// A change of the current viewport's kind updates the view buttons: made a
// top view, its ortho button shows 1 and cannot be pressed; made a
// perspective view again, the button can be pressed and shows the view's
// projection. Another viewport's change of kind leaves the buttons alone.
TEST_F(DM_ViewDataTest, TheCurrentViewportsKindDrivesTheOrthoButton)
{
    myData.reset(new DM_ViewData(nullptr, nullptr, &myLock, &myStatus));
    UI_Feel *ortho = dynamic_cast<UI_Feel *>(myData->getObjectSymbol("ortho.gad"));
    UI_Value *orthoValue = myData->getValueSymbol("ortho.val", 0);
    ASSERT_TRUE(ortho && orthoValue);
    DM_Viewport *persp = scene().findViewport("persp1");
    DM_Viewport *top = scene().findViewport("top1");
    ASSERT_TRUE(persp && top);
    scene().setCurrent(persp);
    pump();
    ASSERT_EQ(orthoValue->getInt(), 0);
    ASSERT_TRUE(ortho->isEnabled());

    persp->changeViewType(nullptr, DM_VIEW_TOP);
    pump();
    EXPECT_EQ(orthoValue->getInt(), 1);
    EXPECT_FALSE(ortho->isEnabled());

    // top1 becomes a perspective view while persp1, still a top view, is
    // current: the button stays as persp1 needs it.
    top->changeViewType(nullptr, DM_VIEW_PERSPECTIVE);
    pump();
    EXPECT_EQ(orthoValue->getInt(), 1);
    EXPECT_FALSE(ortho->isEnabled());

    persp->changeViewType(nullptr, DM_VIEW_PERSPECTIVE);
    pump();
    EXPECT_EQ(orthoValue->getInt(), 0);
    EXPECT_TRUE(ortho->isEnabled());
}

} // namespace
