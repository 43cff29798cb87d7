// The scene's side of the tools: the state menu, keys, the snap targets
// and dialogs, and pick records turned into positions (with a scene whose
// viewport picks are scripted by the test).
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Selection.h"
#include "viewer/DM_Snapper.h"
#include "viewer/DM_State.h"
#include "viewer/DM_Viewport.h"

#include "geo/GB_Basis.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "io/VFS_Install.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_WidgetFactory.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ToolState : public DM_State {
public:
    ToolState(DM_SceneManager *s, const char *name, int takesKeys = 0)
        : DM_State(s, 0, name, nullptr, nullptr), myTakesKeys(takesKeys)
    {
    }
    int handleKeyEvent(UI_Event *) override
    {
        keys++;
        return myTakesKeys;
    }
    void exit() override
    {
        exits++;
        DM_State::exit();
    }
    int keys = 0;
    int exits = 0;
    int myTakesKeys;
};

// A scene whose viewport answers picks from a table of masks, and
// remembers the masks asked for.
class PickScene : public DM_SceneManager {
public:
    int viewportPick(DM_Viewport *vp, float, float, unsigned mask,
                     DM_PickHit &hit) override
    {
        asked.push_back(mask);
        scopes.push_back(vp->getViewState().getDecoration(2));
        sizes.push_back(vp->getPickSize());
        auto it = hits.find(mask);
        if (it == hits.end())
            return 0;
        hit = it->second;
        return 1;
    }
    // The guide pick: the kind and the pick size are noted, the drawing
    // runs (without a render), and the records of drawnHits for the kind
    // are what the pick leaves in the shared hit buffer, as the render
    // library writes them.
    int viewportPickDrawn(DM_Viewport *vp, float, float, unsigned kind,
                          unsigned **hitBuffer,
                          void (*draw)(RE_OGLRender *, int, int, void *),
                          void *data) override
    {
        asked.push_back(kind);
        sizes.push_back(vp->getPickSize());
        draw(nullptr, 0, 0, data);
        *hitBuffer = DMgetPickBuffer(0);
        const auto it = drawnHits.find(kind);
        if (it == drawnHits.end())
            return 0;
        std::copy(it->second.words.begin(), it->second.words.end(), *hitBuffer);
        return it->second.hits;
    }
    struct Records {
        int hits;
        std::vector<unsigned> words;
    };
    std::vector<unsigned> asked;
    std::vector<int> scopes;
    std::vector<int> sizes;
    std::map<unsigned, DM_PickHit> hits;
    std::map<unsigned, Records> drawnHits;
};

DM_PickHit record(std::vector<int> words, const GEO_Detail *d = nullptr)
{
    DM_PickHit h;
    h.record = std::move(words);
    h.detail = d;
    return h;
}

class Guide : public DM_GuideHandle {
public:
    explicit Guide(std::vector<std::string> *log = nullptr, const char *name = "")
        : myLog(log), myName(name)
    {
    }
    void draw(RE_OGLRender *, int, int) override {}
    void drawActiveForPick(RE_OGLRender *, int, int) override
    {
        if (myLog)
            myLog->push_back(myName + " active pick");
    }
    void drawForPick(RE_OGLRender *, int, int, int) override {}
    void pickHit(const unsigned *names, int count) override
    {
        hit.assign(names, names + count);
        hits++;
    }
    int guidePoint(int i, UT_Vector3 &p) const override
    {
        p.assign(float(i), 1, 2);
        return i < 3;
    }
    int guideEdge(int, UT_Vector3 &a, UT_Vector3 &b) const override
    {
        a.assign(-1, 0, 0);
        b.assign(1, 0, 0);
        return 1;
    }
    std::vector<unsigned> hit;
    int hits = 0;

private:
    std::vector<std::string> *myLog;
    std::string myName;
};

class DM_SceneToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        myScene.reset(new PickScene());
        for (const char *n : {"view", "select", "move"}) {
            myStates.emplace_back(new ToolState(myScene.get(), n));
            myScene->addState(myStates.back().get());
        }
    }
    void TearDown() override
    {
        myStates.clear();
        std::vector<DM_Viewport *> all;
        for (int i = 0; i < myScene->viewports().entries(); i++)
            all.push_back(myScene->viewports()(i));
        myScene.reset();
        for (DM_Viewport *vp : all)
            delete vp;
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    ToolState &st(int i) { return *myStates[size_t(i)]; }
    void choose(int i)
    {
        myScene->shownEntryValue().setValue(i);
        UI_Event e(&myScene->shownEntryValue(), myScene.get(), nullptr, 1);
        myScene->stateMenuChosen(&e);
    }
    int key(int code)
    {
        UI_Value v(code);
        UI_Event e(&v, myScene.get(), nullptr, 1);
        return myScene->handleKey(&e);
    }

    UI_Queue myQueue{512};
    std::unique_ptr<PickScene> myScene;
    std::vector<std::unique_ptr<ToolState>> myStates;
};

TEST_F(DM_SceneToolsTest, StateMenu)
{
    DM_SceneManager empty;
    EXPECT_EQ(empty.enterDefault(), -1);
    EXPECT_EQ(empty.getDefaultState(), nullptr);

    EXPECT_EQ(myScene->enterDefault(), 0);
    EXPECT_EQ(myScene->getCurrentState(), &st(0));
    choose(2);
    EXPECT_EQ(myScene->getCurrentState(), &st(2));
    EXPECT_EQ(myScene->menuEntryValue().getInt(), 2);
    EXPECT_EQ(myScene->getSelectedEntry(), 2);
    EXPECT_EQ(st(0).getMode(), DM_STATE_INACTIVE);

    // Choosing the current temporary state again makes it selected and
    // enters nothing new.
    st(1).enter(DM_STATE_TEMPORARY);
    choose(1);
    EXPECT_EQ(st(1).getMode(), DM_STATE_SELECTED);
    EXPECT_EQ(myScene->getSelectedEntry(), 1);
    EXPECT_EQ(st(1).enter(DM_STATE_SELECTED), -1);

    // Out of range and not enterable: nothing changes.
    choose(7);
    st(2).setEnterable(0);
    choose(2);
    EXPECT_EQ(myScene->getCurrentState(), &st(1));
    st(2).setEnterable(1);

    // While the menu keeps the default, other choices reset it.
    myScene->setMenuKeepsDefault(1);
    choose(2);
    EXPECT_EQ(myScene->getCurrentState(), &st(1));
    EXPECT_EQ(myScene->shownEntryValue().getInt(), 0);
    EXPECT_EQ(myScene->getSelectedEntry(), 0);
    EXPECT_EQ(myScene->chooseState(&st(2), DM_STATE_SELECTED), 2);
    EXPECT_EQ(myScene->getCurrentState(), &st(1));
    myScene->setMenuKeepsDefault(0);

    EXPECT_EQ(myScene->chooseState(&st(2), DM_STATE_TEMPORARY), 2);
    EXPECT_EQ(st(2).getMode(), DM_STATE_TEMPORARY);
    ToolState stranger(myScene.get(), "stranger");
    EXPECT_EQ(myScene->chooseState(&stranger, DM_STATE_SELECTED), -1);
}

// Counts the announcements of one value.
class Heard : public UI_Object {
public:
    explicit Heard(UI_Value &v) : myValue(v)
    {
        v.addInterest(this, static_cast<UI_EventMethod>(&Heard::count));
    }
    ~Heard() override { myValue.removeInterest(this); }
    void count(UI_Event *) { n++; }
    int n = 0;

private:
    UI_Value &myValue;
};

// Choosing a tool for good announces the selected value each time, also
// when it already names that tool; the menu announces it only on a change,
// and a temporary choice leaves it alone.
TEST_F(DM_SceneToolsTest, ChoosingAToolAnnouncesTheSelectedValue)
{
    Heard heard(myScene->selectedEntryValue());
    ASSERT_EQ(myScene->chooseState(&st(2), DM_STATE_SELECTED), 2);
    myQueue.deliverPass();
    EXPECT_EQ(heard.n, 1);
    EXPECT_EQ(myScene->getSelectedEntry(), 2);
    // Another tool runs for a while; choosing 2 again announces 2 again.
    ASSERT_EQ(myScene->chooseState(&st(1), DM_STATE_TEMPORARY), 1);
    myQueue.deliverPass();
    EXPECT_EQ(heard.n, 1);
    ASSERT_EQ(myScene->chooseState(&st(2), DM_STATE_SELECTED), 2);
    myQueue.deliverPass();
    EXPECT_EQ(heard.n, 2);
    EXPECT_EQ(myScene->getSelectedEntry(), 2);
    // The menu choosing the current tool again changes nothing selected.
    choose(2);
    myQueue.deliverPass();
    EXPECT_EQ(heard.n, 2);
}

// Restarting the selected tool ends a temporary tool first (which falls
// back to the selected one) and then ends the selected one, so that no tool
// is current. A selected tool that is not running is not ended again: it
// pushed no cursor and holds no interest, and ending it would pop the
// cursor of whichever tool did push one.
TEST_F(DM_SceneToolsTest, RestartSelectedEndsTheTemporaryToolAndTheSelectedOne)
{
    choose(2);
    ASSERT_EQ(myScene->getCurrentState(), &st(2));
    ASSERT_EQ(st(1).enter(DM_STATE_TEMPORARY), 0);
    ASSERT_EQ(myScene->getCurrentState(), &st(1));
    const int before1 = st(1).exits, before2 = st(2).exits;
    myScene->restartSelected();
    EXPECT_EQ(st(1).exits - before1, 1);
    EXPECT_GE(st(2).exits - before2, 1);
    EXPECT_EQ(st(1).getMode(), DM_STATE_INACTIVE);
    EXPECT_EQ(st(2).getMode(), DM_STATE_INACTIVE);
    EXPECT_EQ(myScene->getCurrentState(), nullptr);

    // Nothing running: the selected tool is left alone.
    const int idle = st(2).exits;
    myScene->restartSelected();
    EXPECT_EQ(st(2).exits, idle);
    EXPECT_EQ(myScene->getCurrentState(), nullptr);

    // A selected tool that is current is simply ended.
    choose(2);
    const int running = st(2).exits;
    myScene->restartSelected();
    EXPECT_EQ(st(2).exits - running, 1);
    EXPECT_EQ(myScene->getCurrentState(), nullptr);
}

// The scene hands its selection object the list index of the current
// state: on entering, on ending (-1, none current) and when a selection
// comes to a scene whose state already runs.
TEST_F(DM_SceneToolsTest, TheSelectionHearsTheCurrentStateIndex)
{
    UI_Value kind(0), state(3);
    DM_Selection sel(&kind, &state);
    myScene->setSelection(&sel);
    EXPECT_EQ(state.getInt(), -1);
    struct Step {
        const char *what;
        std::function<void()> act;
        int index;
    };
    const Step steps[] = {
        {"default entered", [&] { myScene->enterDefault(); }, 0},
        {"menu choice", [&] { choose(2); }, 2},
        {"temporary entry", [&] { st(1).enter(DM_STATE_TEMPORARY); }, 1},
        {"temporary ends, the selected comes back", [&] { st(1).exit(); }, 2},
        {"everything ends", [&] { myScene->clearStates(); }, -1},
        {"overlay", [&] { st(1).enter(DM_STATE_OVERLAY); }, 1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(state.getInt(), s.index);
    }
    DM_Selection late(&kind, &state);
    state.setValue(7);
    myScene->setSelection(&late);
    EXPECT_EQ(state.getInt(), 1);
    myScene->setSelection(nullptr);
}

// Releasing the states (the viewer's dialog closing) lets go of a pane that
// a press still holds: its grab goes (and with it the focus), and the late release of that
// press reaches no state.
TEST_F(DM_SceneToolsTest, ReleasedStatesLetGoOfAHeldPane)
{
    myScene->makeStandardViews(0, 0);
    DM_Viewport *vp = myScene->findViewport("persp1");
    ASSERT_NE(vp, nullptr);
    vp->setPixelRect(0, 0, 100, 100);
    myScene->chooseState(&st(1), DM_STATE_SELECTED);
    UI_Event press;
    press.type = UI_BUTTON;
    press.state.x = press.state.y = 10;
    press.state.buttons = UI_BUTTON_LEFT;
    vp->beginPress(&press);
    ASSERT_EQ(vp->getGrabCount(), 1);
    myScene->releaseStates();
    EXPECT_EQ(vp->getGrabCount(), 0);
    UI_Event release = press;
    release.state.buttons = 0;
    vp->loseFocus(&release);
    EXPECT_EQ(vp->getGrabCount(), 0);
    EXPECT_EQ(myScene->getCurrentState(), nullptr);
}

TEST_F(DM_SceneToolsTest, ReleasedStatesComeBack)
{
    myScene->chooseState(&st(1), DM_STATE_SELECTED);
    myScene->releaseStates();
    EXPECT_EQ(myScene->getCurrentState(), nullptr);
    EXPECT_EQ(myScene->getPreviousState(), &st(1));
    myScene->restoreStateMenu();
    EXPECT_EQ(myScene->getCurrentState(), &st(1));
    EXPECT_EQ(myScene->isMenuRestorePending(), 0);

    // A previous state that left the list gives the default one.
    myScene->releaseStates();
    myScene->removeState(&st(1));
    myScene->restoreStateMenu();
    EXPECT_EQ(myScene->getCurrentState(), &st(0));

    myScene->clearStates();
    EXPECT_EQ(myScene->getCurrentState(), nullptr);
    EXPECT_EQ(myScene->getPreviousState(), nullptr);
    EXPECT_EQ(st(0).getMode(), DM_STATE_INACTIVE);
}

TEST_F(DM_SceneToolsTest, Keys)
{
    // Alt+j flips the toggle and its mirror.
    myScene->setSnapper(new DM_Snapper());
    std::unique_ptr<DM_Snapper> owned(myScene->getSnapper());
    owned->getPriority("snap.geopoint.val")->setValue(3);
    EXPECT_EQ(myScene->snapOn(), 0);
    EXPECT_EQ(key(DM_KEY_TOGGLE_SNAP), 1);
    EXPECT_EQ(myScene->snapToggleValue().getInt(), 1);
    EXPECT_NE(myScene->snapOn(), 0);
    EXPECT_EQ(key(DM_KEY_TOGGLE_SNAP), 1);
    EXPECT_EQ(myScene->snapOn(), 0);

    // An outside change reaches the mirror through its handler.
    myScene->snapToggleValue().setValue(1);
    myScene->snapToggleValue().changed(nullptr, 1);
    myQueue.deliverPass();
    EXPECT_NE(myScene->snapOn(), 0);

    // Escape with the default state current and nobody taking it.
    myScene->enterDefault();
    EXPECT_EQ(key(DM_KEY_ESCAPE), 0);
    // Another state: Escape brings the default back.
    myScene->chooseState(&st(2), DM_STATE_SELECTED);
    EXPECT_EQ(key(DM_KEY_ESCAPE), 1);
    EXPECT_EQ(myScene->getCurrentState(), &st(0));
    // An overlay swallows it.
    st(1).enter(DM_STATE_OVERLAY);
    EXPECT_EQ(key(DM_KEY_ESCAPE), 1);
    EXPECT_EQ(myScene->getCurrentState(), &st(1));
    st(1).exit();

    // The key handler is asked before the current state.
    ToolState handler(myScene.get(), "keys", 1);
    myScene->setKeyHandler(&handler);
    EXPECT_EQ(key('a'), 1);
    EXPECT_EQ(handler.keys, 1);
    EXPECT_EQ(st(0).keys, 0);
    myScene->setKeyHandler(nullptr);
    EXPECT_EQ(key('a'), 0);
    EXPECT_EQ(st(0).keys, 1);
}

TEST_F(DM_SceneToolsTest, SnapTargetsAndDialogs)
{
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    VFSinstall();
    std::ostringstream errors;
    auto toErrors = std::make_unique<kvtest::StreamRedirect>(std::cerr, errors);
    UI_Manager manager(&myQueue, nullptr);
    manager.setOffscreenPixelsPerUnit(10);

    DM_Snapper snapper;
    myScene->setSnapper(&snapper);
    EXPECT_EQ(myScene->getSnapKinds(), 13135);
    const char *names[] = {"snap.geopoint.val",   "snap.geoedge.val",
                           "snap.geoprim.val",    "snap.breakpoint.val",
                           "snap.template.val",   "snap.guidepoint.val",
                           "snap.guideedge.val"};
    ASSERT_EQ(snapper.getTargetCount(), 7);
    const unsigned masks[] = {0x1, 0x4, 0x20, 0x200, 0x10000, 0x1002, 0x2008};
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(snapper.getPriority(i), snapper.getPriority(names[i]));
        snapper.getPriority(i)->setValue(1);
        EXPECT_EQ(snapper.firstLevel(), masks[i]);
        snapper.getPriority(i)->setValue(0);
    }
    EXPECT_STREQ(snapper.getDialogPath(),
                 "DirectManip015/DM_HandleSnapDialog.ui");

    // The shipped dialog sets the defaults and shows the strips.
    // (Sliders are plain feels until their class comes: a warning.)
    ASSERT_EQ(snapper.init(nullptr), 1) << errors.str();
    EXPECT_EQ(errors.str().find("ERROR"), std::string::npos) << errors.str();
    EXPECT_EQ(snapper.getPriority("snap.geopoint.val")->getInt(), 8);
    EXPECT_EQ(snapper.getPriority("snap.guideedge.val")->getInt(), 1);
    EXPECT_EQ(snapper.depthSnap().getInt(), 1);
    EXPECT_EQ(snapper.gravity().getInt(), 30);
    EXPECT_NE(snapper.getGadget(), nullptr);

    // Each dialog reads cleanly; a missing one leaves every priority 0.
    for (const char *path : {"DirectManip015/DM_GeoSnapDialog.ui",
                             "DirectManip015/DM_SceneSnapDialog.ui",
                             "DirectManip015/DM_NoSuchDialog.ui"}) {
        SCOPED_TRACE(path);
        errors.str("");
        DM_Snapper s;
        s.addSceneTargets();
        s.addGridTargets();
        s.setDialogPath(path);
        const bool missing = std::string(path).find("NoSuch") != std::string::npos;
        EXPECT_EQ(s.init(nullptr), missing ? 0 : 1);
        EXPECT_EQ(errors.str().find("ERROR") == std::string::npos, !missing)
            << errors.str();
        EXPECT_EQ(s.anyEnabled(), missing ? 0 : 1);
    }
    UIresetDialogReader();
    UIresetWidgetFactory();
    toErrors.reset();
    UTunsetEnv("KELVO_PATH");
}

// The workbench's snap dialog gives each of the nine targets its default
// level (geo point 8, geo edge 7, breakpoint 6, template 5, plane point 4,
// plane edge 3, guide point 2, guide edge 1, primitive 0) and the options
// theirs; a level set before init is replaced by the dialog's, and a name
// added twice makes a second record.
TEST_F(DM_SceneToolsTest, WorkbenchSnapDialogDefaults)
{
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    VFSinstall();
    std::ostringstream errors;
    auto toErrors = std::make_unique<kvtest::StreamRedirect>(std::cerr, errors);
    UI_Manager manager(&myQueue, nullptr);
    manager.setOffscreenPixelsPerUnit(10);
    {
        DM_Snapper s;
        s.addSceneTargets();
        s.addGridTargets();
        s.getPriority("snap.geoprim.val")->setValue(9);
        s.setDialogPath("DirectManip015/DM_SceneSnapDialog.ui");
        ASSERT_EQ(s.init(nullptr), 1) << errors.str();
        const struct {
            const char *name;
            int level;
        } cases[] = {
            {"snap.geopoint.val", 8},  {"snap.geoedge.val", 7},
            {"snap.breakpoint.val", 6}, {"snap.template.val", 5},
            {"snap.gridpoint.val", 4}, {"snap.gridedge.val", 3},
            {"snap.guidepoint.val", 2}, {"snap.guideedge.val", 1},
            {"snap.geoprim.val", 0},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_NE(s.getPriority(c.name), nullptr);
            EXPECT_EQ(s.getPriority(c.name)->getInt(), c.level);
        }
        EXPECT_EQ(s.depthSnap().getInt(), 1);
        EXPECT_EQ(s.consolidate().getInt(), 0);
        EXPECT_EQ(s.gravity().getInt(), 30);
        EXPECT_NE(s.getGadget(), nullptr);
        // The walk visits the levels from 8 down, one target each.
        std::vector<unsigned> walk{s.firstLevel()};
        while (walk.back())
            walk.push_back(s.nextLevel());
        EXPECT_EQ(walk, (std::vector<unsigned>{0x1, 0x4, 0x200, 0x10000, 0x4000, 0x8000,
                                               0x1002, 0x2008, 0}));
        EXPECT_EQ(s.addTarget("snap.geopoint.val", 0x1, 0), 9);
        EXPECT_EQ(s.getTargetCount(), 10);
    }
    UIresetDialogReader();
    UIresetWidgetFactory();
    toErrors.reset();
    UTunsetEnv("KELVO_PATH");
}

TEST_F(DM_SceneToolsTest, RecordsGivePositions)
{
    GU_Detail d;
    for (int i = 0; i < 4; i++)
        d.appendPoint()->setPos(UT_Vector4(float(i), float(i * i), 0, 1));
    GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 0, 0, 0);
    for (int k = 0; k < 3; k++)
        poly->appendVertex(d.point(unsigned(k + 1)));
    float zero[3] = {0, 0, 0};
    const int nOff =
        d.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
    ASSERT_GE(nOff, 0);
    float *n = d.point(2)->getData().floatAt(nOff);
    n[0] = 0;
    n[1] = 0;
    n[2] = 1;
    // A 2 × 3 mesh (primitive 1) and a cubic curve from (0,0,0) to (4,0,1)
    // (primitive 2), for breakpoints.
    GU_PrimMesh *mesh = GU_PrimMesh::build(&d, 2, 3, 0, 0, 0, 1);
    ASSERT_NE(mesh, nullptr);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 3; c++)
            mesh->getVertex(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(float(10 + c), float(20 + r), 0, 1));
    GEO_Curve *curve =
        dynamic_cast<GEO_Curve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
    ASSERT_NE(curve, nullptr);
    for (UT_Vector4 p : {UT_Vector4(0, 0, 0, 1), UT_Vector4(1, 2, 0, 1),
                         UT_Vector4(3, 2, 0, 1), UT_Vector4(4, 0, 1, 1)}) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(p);
        curve->appendVertex(pt);
    }
    const float knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    curve->setBasis(new GB_NURBBasis(knots, 8, 4));
    // An open polygon through points 1, 2, 3 (primitive 3): two edges, no
    // closing one.
    GEO_PrimPoly *open = GU_PrimPoly::build(&d, 0, 1, 0);
    for (int k = 0; k < 3; k++)
        open->appendVertex(d.point(unsigned(k + 1)));
    Guide guide;
    myScene->addGuideHandle(&guide);

    struct Case {
        const char *what;
        std::vector<int> words;
        int result;
        UT_Vector3 a, b;
    } cases[] = {
        {"point", {2, 1, 3}, 1, {3, 9, 0}, {}},
        {"point past the end", {2, 1, 99}, 0, {}, {}},
        {"negative point", {2, 1, -1}, 0, {}, {}},
        {"vertex", {3, 2, 0, 2}, 1, {3, 9, 0}, {}},
        {"vertex past the end", {3, 2, 0, 3}, 0, {}, {}},
        {"edge", {4, 4, 0, 0, 2}, 2, {0, 0, 0}, {2, 4, 0}},
        {"edge of three words", {3, 4, 0, 0, 2}, 0, {}, {}},
        {"edge record cut short", {4, 4, 0, 0}, 0, {}, {}},
        {"primitive edge", {3, 8, 0, 1}, 2, {2, 4, 0}, {3, 9, 0}},
        {"closing edge", {3, 8, 0, 2}, 2, {3, 9, 0}, {1, 1, 0}},
        {"edge of an open polygon", {3, 8, 3, 1}, 2, {2, 4, 0}, {3, 9, 0}},
        {"open polygons have no closing edge", {3, 8, 3, 2}, 0, {}, {}},
        {"point and normal", {2, 64, 2}, 3, {2, 4, 0}, {0, 0, 1}},
        {"primitive normal", {2, 128, 0}, 3, {2, 14.0f / 3, 0}, {0, 0, -1}},
        {"missing primitive", {2, 256, 9}, 0, {}, {}},
        {"mesh breakpoint", {4, 512, 1, 2, 1}, 1, {12, 21, 0}, {}},
        {"mesh breakpoint off the grid", {4, 512, 1, 3, 0}, 0, {}, {}},
        {"curve breakpoint", {4, 512, 2, 1, 0}, 1, {4, 0, 1}, {}},
        {"curve breakpoint past the end", {4, 512, 2, 2, 0}, 0, {}, {}},
        {"breakpoint of a polygon", {4, 512, 0, 0, 0}, 0, {}, {}},
        {"breakpoint record cut short", {3, 512, 2, 1}, 0, {}, {}},
        {"guide point", {3, 4096, 0, 2}, 1, {2, 1, 2}, {}},
        {"guide point it lacks", {3, 4096, 0, 5}, 0, {}, {}},
        {"guide edge", {3, 8192, 0, 0}, 2, {-1, 0, 0}, {1, 0, 0}},
        {"unknown handle", {3, 4096, 1, 0}, 0, {}, {}},
        {"unknown kind", {2, 16, 0}, 0, {}, {}},
        {"empty", {}, 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_Vector3 a(7, 7, 7), b(7, 7, 7);
        const int r = myScene->pickPosition(record(c.words), &d, a, b);
        ASSERT_EQ(r, c.result);
        if (r >= 1) {
            EXPECT_NEAR((a - c.a).length(), 0, 1e-5);
        }
        if (r >= 2) {
            UT_Vector3 want = c.b;
            if (r == 3)
                want.normalize(), b.normalize();
            EXPECT_NEAR((b - want).length(), 0, 1e-5);
        }
    }
    myScene->clearGuideHandles();
}

TEST_F(DM_SceneToolsTest, SnapPickWalksThePriorities)
{
    DM_Viewport *vp = myScene->addViewport(DM_VIEW_FRONT, 0);
    vp->setPixelRect(0, 0, 100, 100);
    GR_ViewState &vs = vp->getViewState();
    vs.block().orthoWidth = 10;
    vs.block().t.assign(0, 0, 5);
    vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;

    GU_Detail scene, other;
    for (int i = 0; i < 3; i++) {
        scene.appendPoint()->setPos(UT_Vector4(float(i), 0, 0, 1));
        other.appendPoint()->setPos(UT_Vector4(0, float(i), 0, 1));
    }
    myScene->setSceneDetail(&scene);
    DM_Snapper snapper;
    myScene->setSnapper(&snapper);
    snapper.getPriority("snap.geopoint.val")->setValue(6);
    snapper.getPriority("snap.geoedge.val")->setValue(5);
    snapper.getPriority("snap.template.val")->setValue(4);

    UI_Value pointer(std::vector<float>{49.5f, 49.5f}.data(), 2);
    UI_Event source(&pointer, myScene.get(), nullptr, 3);
    UT_Vector3 p;
    int index = 99;
    EXPECT_EQ(myScene->snapPick(&source, p, index, 1), 0);
    EXPECT_EQ(myScene->asked,
              (std::vector<unsigned>{0x1, 0x4, 0x10000}));

    // The edge level hits: the pointer lies nearest the middle of the
    // edge from (0,0,0) to (2,0,0), at the pane's centre (0,0).
    myScene->asked.clear();
    myScene->hits[0x4] = record({4, 4, 0, 0, 2});
    ASSERT_EQ(myScene->snapPick(&source, p, index, 1), 1);
    EXPECT_EQ(myScene->asked, (std::vector<unsigned>{0x1, 0x4}));
    EXPECT_NEAR((p - UT_Vector3(0, 0, 0)).length(), 0, 1e-5);
    // Pointing past its end gives the end point.
    pointer.setValues(std::vector<float>{95, 49.5f}.data(), 2);
    ASSERT_EQ(myScene->snapPick(&source, p, index, 1), 1);
    EXPECT_NEAR((p - UT_Vector3(2, 0, 0)).length(), 0, 1e-5);

    // A point of another detail: its transform is carried when asked,
    // and the index is -1.
    myScene->hits[0x1] = record({2, 1, 2}, &other);
    myScene->hits[0x1].transform.identity();
    myScene->hits[0x1].transform.translate(10, 0, 0);
    ASSERT_EQ(myScene->snapPick(&source, p, index, 1), 1);
    EXPECT_NEAR((p - UT_Vector3(0, 2, 0)).length(), 0, 1e-5);
    EXPECT_EQ(index, -1);
    myScene->setCarryTransform(1);
    ASSERT_EQ(myScene->snapPick(&source, p, index, 1), 1);
    EXPECT_NEAR((p - UT_Vector3(10, 2, 0)).length(), 0, 1e-5);
    myScene->hits[0x1] = record({2, 1, 1});
    ASSERT_EQ(myScene->snapPick(&source, p, index, 1), 1);
    EXPECT_EQ(index, 1);

    // Pick-through shows every geometry to the picks only.
    vs.setDecoration(2, 1);
    myScene->scopes.clear();
    myScene->snapPick(&source, p, index, 1);
    EXPECT_EQ(myScene->scopes, (std::vector<int>{3}));
    EXPECT_EQ(vs.getDecoration(2), 1);
    myScene->pickThroughValue().setValue(0);
    myScene->scopes.clear();
    myScene->snapPick(&source, p, index, 1);
    EXPECT_EQ(myScene->scopes, (std::vector<int>{1}));

    // No pointer position, no snapper: nothing.
    UI_Value one(1);
    UI_Event bare(&one, myScene.get(), nullptr, 3);
    EXPECT_EQ(myScene->snapPick(&bare, p, index, 1), 0);
    myScene->setSnapper(nullptr);
    EXPECT_EQ(myScene->snapPick(&source, p, index, 1), 0);
}

// The guide pick draws the active handles alone, last to first, each under
// its index as the top pick name: records of (names, two depths, the
// handle's index, the handle's own names), points first, then edges.
TEST_F(DM_SceneToolsTest, GuidePicks)
{
    DM_Viewport *vp = myScene->addViewport(DM_VIEW_FRONT, 0);
    vp->setPixelRect(0, 0, 100, 100);
    std::vector<std::string> log;
    Guide first(&log, "first"), second(&log, "second"), third(&log, "third");
    first.flags = DM_GuideHandle::ACTIVE;
    third.flags = DM_GuideHandle::ACTIVE | DM_GuideHandle::SKIP_MARKED;
    myScene->addGuideHandle(&first);
    myScene->addGuideHandle(&second);
    myScene->addGuideHandle(&third);
    UI_Value pointer(std::vector<float>{10, 10}.data(), 2);
    UI_Event source(&pointer, myScene.get(), nullptr, 3);
    // The pick flags are the active viewport's pick size: guide picks use
    // 18 and put the viewport's own back.
    EXPECT_EQ(myScene->getActivePickFlags(), DM_DEFAULT_PICK_SIZE);
    myScene->setActivePickFlags(5);
    EXPECT_EQ(vp->getPickSize(), 5);
    EXPECT_EQ(myScene->pickGuide(&source), nullptr);
    EXPECT_EQ(myScene->asked, (std::vector<unsigned>{4096, 8192}));
    EXPECT_EQ(myScene->sizes, (std::vector<int>{18, 18}));
    EXPECT_EQ(myScene->getActivePickFlags(), 5);
    EXPECT_EQ(vp->getPickSize(), 5);
    EXPECT_EQ(log, (std::vector<std::string>{"third active pick", "first active pick",
                                             "third active pick", "first active pick"}));
    EXPECT_TRUE(myScene->hits.empty()) << "the element pick is not asked";

    const struct {
        const char *what;
        PickScene::Records points, edges;
        Guide *want;
        std::vector<unsigned> names;
    } cases[] = {
        {"an edge of the third handle under its two names", {0, {}},
         {1, {3, 10, 20, 2, 5, 6}}, &third, {5, 6}},
        {"a point of the first handle, no names of its own", {1, {1, 10, 20, 0}},
         {1, {3, 10, 20, 2, 5, 6}}, &first, {}},
        {"a record of no handle is passed over for the next", {2, {1, 10, 20, 7, 2, 1, 2, 2, 9}},
         {0, {}}, &third, {9}},
        {"no record resolves: the edges are picked", {1, {2, 10, 20, 9, 1}},
         {1, {2, 10, 20, 0, 4}}, &first, {4}},
        {"nothing resolves at all", {1, {1, 10, 20, 3}}, {1, {0, 10, 20}}, nullptr, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        myScene->drawnHits = {{4096, c.points}, {8192, c.edges}};
        first.hits = third.hits = 0;
        EXPECT_EQ(myScene->pickGuide(&source), c.want);
        if (c.want) {
            EXPECT_EQ(c.want->hits, 1);
            EXPECT_EQ(c.want->hit, c.names);
        }
        EXPECT_EQ(first.hits + third.hits, c.want ? 1 : 0);
    }
    EXPECT_EQ(second.hits, 0);
    myScene->clearGuideHandles();
}

} // namespace

// An overlay state makes the state menu insensitive and its end makes it
// sensitive again; each time the menu is redrawn as well, since enabling
// alone leaves the look it had, even when the entry shown stays the same.
TEST_F(DM_SceneToolsTest, OverlayStateGreysTheMenuAndRedrawsIt)
{
    EXPECT_EQ(myScene->enterDefault(), 0);
    myQueue.deliverPass();
    UI_Object gadget;
    myScene->shownEntryValue().addDependent(&gadget);
    for (DM_State *overlay : {static_cast<DM_State *>(&st(0)), static_cast<DM_State *>(nullptr)}) {
        SCOPED_TRACE(overlay ? "overlay running" : "overlay ended");
        myQueue.objectGone(&gadget);
        myScene->setOverlayRunning(overlay);
        EXPECT_TRUE(myQueue.hasEvent(UI_ENABLE, &gadget));
        EXPECT_TRUE(myQueue.hasEvent(UI_REDRAW_INPLACE, &gadget));
    }
    myScene->shownEntryValue().removeDependent(&gadget);
    myQueue.objectGone(&gadget);
}
