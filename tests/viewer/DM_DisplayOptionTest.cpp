// Display options: the dialog loads, marker toggles map to scopes both
// ways, clamped and refused edits show the stored value, menu texts
// outside their tables report and fall back, propagation writes every
// viewport but tells only the followed one, interests end with either
// side, and a save request leaves the program's messages alone.
#include "viewer/DM_ConstructionPlane.h"
#include "viewer/DM_DisplayOption.h"
#include "viewer/DM_FloorViewport.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"

#include "gr/GR_ViewState.h"
#include "tests/support/KvWiredTree.h"
#include "tests/viewer/DM_SceneTeardown.h"
#include "si/SI_Button.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Icon.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Counts the announcements of a value it listens to.
class AnnounceCounter : public UI_Object {
public:
    void count(UI_Event *) { n++; }
    void listen(UI_Value &v)
    {
        v.addInterest(this, static_cast<UI_EventMethod>(&AnnounceCounter::count));
        myValues.push_back(&v);
    }
    ~AnnounceCounter() override
    {
        for (UI_Value *v : myValues)
            v->removeInterest(this);
    }
    int n = 0;

private:
    std::vector<UI_Value *> myValues;
};

// Records the events a value sends to its gadgets (as one of them).
class GadgetRecorder : public UI_Object {
public:
    explicit GadgetRecorder(UI_Value &v) : myValue(v) { v.addDependent(this); }
    ~GadgetRecorder() override { myValue.removeDependent(this); }
    void handleEvent(UI_Event *e) override
    {
        types.push_back(e->type);
        states.push_back(e->state.value);
    }
    // The index of the first event of a type at or after from, or -1.
    int find(int type, size_t from = 0) const
    {
        for (size_t i = from; i < types.size(); i++)
            if (types[i] == type)
                return int(i);
        return -1;
    }
    std::vector<int> types, states;

private:
    UI_Value &myValue;
};

class DM_DisplayOptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::wireModules();
        UI_Object::setGlobals(nullptr, &queue, nullptr);
        scene.reset(new DM_SceneManager());
        scene->makeStandardViews(0, 0);
        for (int i = 0; i < scene->viewports().entries(); i++)
            ports.emplace_back(scene->viewports()(i));
        persp = scene->findViewport("persp1");
        opts.reset(new DM_DisplayOption(persp, 0));
        ASSERT_EQ(opts->init(nullptr), 1);
        queue.deliverPass(); // the first sync
    }
    void TearDown() override
    {
        opts.reset();
        ports.clear();
        scene.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        UTgetErrorManager()->clearErrors();
        kvtest::resetModules();
    }
    // An edit from a gadget of the dialog (another source), delivered.
    void edit(const char *name, int v)
    {
        opts->option(name)->setValue(v);
        send(name);
    }
    void edit(const char *name, float v)
    {
        opts->option(name)->setValue(v);
        send(name);
    }
    void edit(const char *name, const char *text)
    {
        opts->option(name)->setValue(text);
        send(name);
    }
    void send(const char *name)
    {
        opts->option(name)->changed(&gadget, 1);
        // The edit, then what the edit announced.
        for (int pass = 0; pass < 3; pass++)
            queue.deliverPass();
    }
    GR_ViewState &vs() { return persp->getViewState(); }

    UI_Queue queue{1024};
    UI_Object gadget;
    std::unique_ptr<DM_SceneManager> scene;
    std::vector<std::unique_ptr<DM_Viewport>> ports;
    DM_Viewport *persp = nullptr;
    std::unique_ptr<DM_DisplayOption> opts;
};

TEST_F(DM_DisplayOptionTest, TheDialogLoadsWithItsNamedGadgets)
{
    EXPECT_NE(opts->getDialogGadget(), nullptr);
    EXPECT_NE(opts->getToolbox(), nullptr);
    UI_Feel *guides = dynamic_cast<UI_Feel *>(opts->getObjectSymbol("displayopt.gad"));
    ASSERT_NE(guides, nullptr);
    int flag = 0;
    opts->addGuideToggle(nullptr, &flag);
    opts->addGuideToggle("SI_pointMarker", &flag);
    EXPECT_EQ(opts->getGuideToggleCount(), 1);
    ASSERT_EQ(guides->getChildCount(), 1);
    // The toggle shows the named icon, not the name.
    auto *toggle = dynamic_cast<SI_Button *>(guides->getChild(0));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->getButtonType(), UI_BUTTON_TOGGLE);
    EXPECT_NE(dynamic_cast<UI_Icon *>(toggle->currentPicture()), nullptr);
    // The toggle's flag is bit 14 of guides.val.
    edit("guides.val", (1 << 14) | 1);
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(vs().wordA & GR_A_GUIDE_VIEW_AXES);
    EXPECT_EQ(opts->getViewport(), persp);
}

TEST_F(DM_DisplayOptionTest, MarkerTogglesMapToScopes)
{
    struct Case {
        int dialog;
        int scope;
    } writes[] = {{1, 1}, {0, 3}, {-1, 0}};
    for (const Case &c : writes) {
        SCOPED_TRACE(c.dialog);
        edit("point.val", c.dialog);
        EXPECT_EQ(vs().getDecoration(GR_A_POINT_MARKERS), c.scope);
    }
    // Read back: none and non-selected both show -1.
    struct Back {
        int scope;
        int dialog;
    } reads[] = {{2, -1}, {0, -1}, {1, 1}, {3, 0}};
    for (const Back &b : reads) {
        SCOPED_TRACE(b.scope);
        vs().setDecoration(GR_A_PRIM_NORMALS, b.scope);
        opts->refreshFromView();
        EXPECT_EQ(opts->option("primnormal.val")->getInt(), b.dialog);
    }
}

TEST_F(DM_DisplayOptionTest, OutsideChangesShowAfterOneQueuedRefresh)
{
    AnnounceCounter shown, aspect;
    shown.listen(*opts->option("showTexture.val"));
    aspect.listen(*opts->option("aspect.val"));
    ASSERT_EQ(opts->option("showTexture.val")->getInt(), 1); // the default
    vs().wordB &= ~uint32_t(GR_B_TEXTURES);
    vs().lod = 1.5f;
    // Two announcements in one pass cost one refresh.
    persp->notifyDisplayChanged(&gadget, 1);
    persp->notifyDisplayChanged(&gadget, 1);
    for (int pass = 0; pass < 3; pass++)
        queue.deliverPass();
    EXPECT_EQ(opts->option("showTexture.val")->getInt(), 0);
    EXPECT_FLOAT_EQ(opts->option("lod.val")->getFloat(), 1.5f);
    EXPECT_EQ(shown.n, 1);
    // The refresh announces the aspect field, whose gadgets follow the
    // aspect switch.
    EXPECT_EQ(aspect.n, 1);
    // A view type change shows in the type menu.
    persp->changeViewType(&gadget, DM_VIEW_FRONT);
    for (int pass = 0; pass < 3; pass++)
        queue.deliverPass();
    EXPECT_STREQ(opts->option("porttypemenu.val")->getString(), "Front");
}

TEST_F(DM_DisplayOptionTest, ClampedAndRefusedEditsShowTheStoredValue)
{
    AnnounceCounter redraws;
    redraws.listen(persp->displayChangeValue());

    edit("lod.val", -1.0f);
    EXPECT_FLOAT_EQ(vs().lod, 0.001f);
    EXPECT_FLOAT_EQ(opts->option("lod.val")->getFloat(), 0.001f);
    EXPECT_EQ(redraws.n, 1);
    edit("lod.val", 0.001f); // the stored value: nothing happens
    EXPECT_EQ(redraws.n, 1);

    vs().cullCount = 3;
    edit("culldraw.val", 0);
    EXPECT_EQ(vs().cullCount, 3u);
    EXPECT_EQ(opts->option("culldraw.val")->getInt(), 3);

    // Near and far are clamped, and the field shows what was stored even
    // when both were clamped: left at (0, 0) it would show planes the view
    // does not use, and the view would not redraw with its new planes.
    const float zero[2] = {0, 0};
    opts->option("nearfar.val")->setValues(zero, 2);
    send("nearfar.val");
    EXPECT_FLOAT_EQ(vs().block().nearDist, 0.001f);
    EXPECT_FLOAT_EQ(vs().block().farDist, 10000.0f);
    float shown[2] = {0, 0};
    opts->option("nearfar.val")->getValues(shown, 2);
    EXPECT_FLOAT_EQ(shown[0], 0.001f);
    EXPECT_FLOAT_EQ(shown[1], 10000.0f);
}

// Near and far: the view hears of the edit unless both planes were clamped
// away from the request, and the field is set to the stored pair and
// announced. Where both were clamped the field still shows the stored pair
// and a view whose planes moved still hears of it (see above).
TEST_F(DM_DisplayOptionTest, NearFarEditsTellTheViewAndShowTheStoredPair)
{
    struct Case {
        const char *what;
        float oldNear, oldFar, wantNear, wantFar, near, far;
        int viewNotes;
    } cases[] = {
        {"plain edit", 1, 100, 2, 200, 2, 200, 1},
        {"near clamped, far kept", 0.001f, 100, 0, 100, 0.001f, 100, 1},
        {"far clamped, near kept", 1, 10000, 1, -5, 1, 10000, 1},
        {"both clamped, planes moved", 1, 100, 0, 0, 0.001f, 10000, 1},
        {"both clamped, planes kept", 0.001f, 10000, 0, 0, 0.001f, 10000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vs().block().nearDist = c.oldNear;
        vs().block().farDist = c.oldFar;
        AnnounceCounter view, field;
        view.listen(persp->viewChangeValue());
        field.listen(*opts->option("nearfar.val"));
        const float want[2] = {c.wantNear, c.wantFar};
        opts->option("nearfar.val")->setValues(want, 2);
        send("nearfar.val");
        EXPECT_FLOAT_EQ(vs().block().nearDist, c.near);
        EXPECT_FLOAT_EQ(vs().block().farDist, c.far);
        EXPECT_EQ(view.n, c.viewNotes);
        EXPECT_EQ(field.n, 2); // the edit, then the stored pair
        float shown[2] = {0, 0};
        opts->option("nearfar.val")->getValues(shown, 2);
        EXPECT_FLOAT_EQ(shown[0], c.near);
        EXPECT_FLOAT_EQ(shown[1], c.far);
    }
}

// A change of the view shows the view's planes in the near/far field on
// any difference, while the refresh of all options leaves a field within
// 0.00001 of them as it is.
TEST_F(DM_DisplayOptionTest, ViewChangesShowEveryDifferenceOfThePlanes)
{
    const float shown[2] = {1.0f, 100.0f};
    struct Case {
        const char *what;
        bool viewChange;
        float near, far;  // the view's planes
        float wantNear, wantFar; // the field afterwards
    } cases[] = {
        {"view change, tiny difference", true, 1.000005f, 100.0f, 1.000005f, 100.0f},
        {"view change, no difference", true, 1.0f, 100.0f, 1.0f, 100.0f},
        {"refresh, tiny difference", false, 1.000005f, 100.0f, 1.0f, 100.0f},
        {"refresh, larger difference", false, 1.5f, 100.0f, 1.5f, 100.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        opts->option("nearfar.val")->setValues(shown, 2);
        vs().block().nearDist = c.near;
        vs().block().farDist = c.far;
        if (c.viewChange) {
            persp->viewChangeValue().changed(&gadget, 1);
            for (int pass = 0; pass < 3; pass++)
                queue.deliverPass();
        } else {
            opts->refreshFromView();
        }
        float got[2] = {0, 0};
        opts->option("nearfar.val")->getValues(got, 2);
        EXPECT_EQ(got[0], c.wantNear);
        EXPECT_EQ(got[1], c.wantFar);
    }
}

// A negative hidden-line sensitivity is stored as 0 and the field is
// corrected to what was stored.
TEST_F(DM_DisplayOptionTest, NegativeSensitivityShowsAsStored)
{
    vs().hiddenLine[0] = 0.5f;
    vs().hiddenLine[1] = 0.5f;
    const float want[2] = {-1.0f, 2.0f};
    opts->option("hlSensitive.val")->setValues(want, 2);
    send("hlSensitive.val");
    EXPECT_EQ(vs().hiddenLine[0], 0.0f);
    EXPECT_EQ(vs().hiddenLine[1], 2.0f);
    float shown[2] = {-9, -9};
    opts->option("hlSensitive.val")->getValues(shown, 2);
    EXPECT_EQ(shown[0], 0.0f);
    EXPECT_EQ(shown[1], 2.0f);
}

// Enabling or disabling a field changes how its gadgets look, so each is
// redrawn in place after the enable: the aspect pair when the aspect switch
// is edited or changed in the view, the type menu and the grid fields when
// the view type changes.
TEST_F(DM_DisplayOptionTest, EnabledFieldsAreRedrawn)
{
    auto deliver = [&] {
        for (int pass = 0; pass < 3; pass++)
            queue.deliverPass();
    };
    {
        SCOPED_TRACE("aspect switch edited");
        GadgetRecorder aspect(*opts->option("aspect.val"));
        vs().block().flags &= ~uint32_t(GR_VIEW_CARRIED_A);
        edit("applyAspect.val", 1);
        const int enable = aspect.find(UI_ENABLE);
        ASSERT_GE(enable, 0);
        EXPECT_EQ(aspect.states[size_t(enable)], 1);
        EXPECT_GE(aspect.find(UI_REDRAW_INPLACE, size_t(enable)), 0);
    }
    {
        SCOPED_TRACE("aspect switch changed in the view");
        GadgetRecorder aspect(*opts->option("aspect.val"));
        vs().block().flags &= ~uint32_t(GR_VIEW_CARRIED_A);
        persp->viewChangeValue().changed(&gadget, 1);
        deliver();
        const int enable = aspect.find(UI_ENABLE);
        ASSERT_GE(enable, 0);
        EXPECT_EQ(aspect.states[size_t(enable)], 0);
        EXPECT_GE(aspect.find(UI_REDRAW_INPLACE, size_t(enable)), 0);
    }
    {
        SCOPED_TRACE("view type changed");
        GadgetRecorder port(*opts->option("porttypemenu.val"));
        GadgetRecorder grid(*opts->option("gridspace.val"));
        persp->changeViewType(&gadget, DM_VIEW_TOP);
        deliver();
        for (GadgetRecorder *r : {&port, &grid}) {
            const int enable = r->find(UI_ENABLE);
            ASSERT_GE(enable, 0);
            EXPECT_EQ(r->states[size_t(enable)], 0); // a plain scene has no grid
            EXPECT_GE(r->find(UI_REDRAW_INPLACE, size_t(enable)), 0);
        }
    }
}

TEST_F(DM_DisplayOptionTest, MenuTextsOutsideTheirTablesReportAndFallBack)
{
    struct Case {
        const char *value, *text, *message;
    } cases[] = {
        {"primmaskmenu.val", "Spheres", "ERROR: Invalid primitive mask Spheres\n"},
        {"displaymenu.val", "Some", "ERROR: Invalid display option Some\n"},
        {"primmaskmenu.val", "Sphere", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        vs().primMask = 0x1;
        vs().setDecoration(0, 1);
        testing::internal::CaptureStderr();
        edit(c.value, c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
    EXPECT_EQ(vs().primMask, 0x2000u);
    edit("primmaskmenu.val", "Spheres");
    EXPECT_EQ(vs().primMask, 0xFFFFFFFFu);
    // Propagated, the rule runs on every viewport's view state: each one
    // reports the bad text and falls back.
    ASSERT_GT(ports.size(), 1u);
    edit("propagate.val", 1);
    testing::internal::CaptureStderr();
    edit("primmaskmenu.val", "Spheres");
    std::string each;
    for (size_t i = 0; i < ports.size(); i++)
        each += "ERROR: Invalid primitive mask Spheres\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), each);
    for (auto &vp : ports)
        EXPECT_EQ(vp->getViewState().primMask, 0xFFFFFFFFu) << vp->getName();
    edit("propagate.val", 0);
    edit("displaymenu.val", "Non-selected");
    EXPECT_EQ(vs().getDecoration(0), 2);
}

TEST_F(DM_DisplayOptionTest, PropagationWritesEveryViewportAndTellsTheFollowedOne)
{
    std::vector<std::unique_ptr<AnnounceCounter>> counters;
    for (auto &vp : ports) {
        counters.emplace_back(new AnnounceCounter());
        counters.back()->listen(vp->displayChangeValue());
        vp->getViewState().wordB &= ~uint32_t(GR_B_TEXTURES);
    }
    edit("propagate.val", 1);
    edit("showTexture.val", 1);
    for (size_t i = 0; i < ports.size(); i++) {
        SCOPED_TRACE(ports[i]->getName());
        EXPECT_TRUE(ports[i]->getViewState().wordB & GR_B_TEXTURES);
        EXPECT_EQ(counters[i]->n, ports[i].get() == persp ? 1 : 0);
    }
    // Without propagation only the followed viewport changes.
    edit("propagate.val", 0);
    edit("showTexture.val", 0);
    for (auto &vp : ports)
        EXPECT_EQ((vp->getViewState().wordB & GR_B_TEXTURES) != 0,
                  vp.get() != persp);
}

TEST_F(DM_DisplayOptionTest, InterestsEndWithTheViewportOrTheOptions)
{
    // The viewport goes first: the options forget it.
    DM_Viewport *top = scene->findViewport("top1");
    opts->followViewport(top);
    queue.deliverPass();
    EXPECT_EQ(opts->getViewport(), top);
    for (auto &vp : ports)
        if (vp.get() == top)
            vp.reset();
    EXPECT_EQ(opts->getViewport(), nullptr);
    edit("showTexture.val", 1); // nothing to write to

    // The options go first: the viewport's values no longer name them.
    opts->followViewport(persp);
    const int before = persp->displayChangeValue().getInterestCount();
    opts.reset();
    EXPECT_EQ(persp->displayChangeValue().getInterestCount(), before - 1);
    persp->displayChangeValue().changed(&gadget, 1);
    queue.deliverPass();
}

// A viewport that shows a construction plane's grid.
class GridViewport : public DM_Viewport {
public:
    GridViewport(DM_SceneManager *s, int type) : DM_Viewport(s, "grid", type, 0) {}
    DM_ConstructionPlane *getConstructionPlane() override { return &plane; }
    UI_Value *planeChangeValue() override { return &planeChanged; }
    DM_ConstructionPlane plane{0, 1.0f, 1.0f, 10, 10, 1};
    UI_Value planeChanged;
};

TEST_F(DM_DisplayOptionTest, GridValuesReachThePlaneOfAnOrthographicWorkbenchView)
{
    struct Case {
        const char *what;
        int type, gridCapable;
        float spacingX; // the plane's spacing after the edit
    } cases[] = {
        {"orthographic workbench view", DM_VIEW_TOP, 1, 0.0f},
        {"perspective view", DM_VIEW_PERSPECTIVE, 1, 1.0f},
        {"plain scene", DM_VIEW_TOP, 0, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GridViewport grid(scene.get(), c.type);
        DM_DisplayOption gopts(&grid, c.gridCapable);
        ASSERT_EQ(gopts.init(nullptr), 1);
        queue.deliverPass();
        AnnounceCounter planeNotes;
        planeNotes.listen(grid.planeChanged);
        const float spacing[2] = {0.000005f, 2.0f};
        UI_Value *v = gopts.option("gridspace.val");
        v->setValues(spacing, 2);
        v->changed(&gadget, 1);
        for (int pass = 0; pass < 3; pass++)
            queue.deliverPass();
        EXPECT_EQ(grid.plane.spacingX, c.spacingX);
        float shown[2] = {-1, -1};
        v->getValues(shown, 2);
        EXPECT_EQ(shown[0], c.gridCapable && c.type == DM_VIEW_TOP ? 0.0f : 0.000005f);
        EXPECT_EQ(planeNotes.n, c.gridCapable && c.type == DM_VIEW_TOP ? 1 : 0);
    }
}

// Ruler divisions are counts: a negative one is stored as 0 (no ruler) and
// the field shows the stored pair.
TEST_F(DM_DisplayOptionTest, NegativeRulerDivisionsShowAsStored)
{
    GridViewport grid(scene.get(), DM_VIEW_TOP);
    DM_DisplayOption gopts(&grid, 1);
    ASSERT_EQ(gopts.init(nullptr), 1);
    queue.deliverPass();
    const int want[2] = {-3, 4};
    UI_Value *v = gopts.option("gridruler.val");
    v->setValues(want, 2);
    v->changed(&gadget, 1);
    for (int pass = 0; pass < 3; pass++)
        queue.deliverPass();
    EXPECT_EQ(grid.plane.rulerX, 0u);
    EXPECT_EQ(grid.plane.rulerY, 4u);
    int shown[2] = {-1, -1};
    v->getValues(shown, 2);
    EXPECT_EQ(shown[0], 0);
    EXPECT_EQ(shown[1], 4);
}

// The display options a workbench makes for its floor viewports: the grid
// values reach the viewport's own plane, spacing and ruler go to every
// viewport's plane with propagation while the origin stays this one's, and
// the options keep following a viewport whose view type brings a new plane.
TEST_F(DM_DisplayOptionTest, GridValuesReachTheFloorViewportsPlanes)
{
    UI_Value shown, menu;
    std::unique_ptr<DM_SceneManager> wb(new DM_Workbench(&shown, &menu, nullptr));
    wb->makeStandardViews(0, 0);
    DM_FloorViewport *top = dynamic_cast<DM_FloorViewport *>(wb->findViewport("top1"));
    ASSERT_NE(top, nullptr);
    std::unique_ptr<DM_DisplayOption> gopts = wb->newDisplayOption(top);
    ASSERT_EQ(gopts->init(nullptr), 1);
    queue.deliverPass();
    ASSERT_TRUE(gopts->isGridActive());
    auto deliver = [&] {
        for (int pass = 0; pass < 3; pass++)
            queue.deliverPass();
    };
    auto editVector = [&](const char *name, const float *f, int n) {
        UI_Value *v = gopts->option(name);
        v->setValues(f, n);
        v->changed(&gadget, 1);
        deliver();
    };
    auto editInts = [&](const char *name, const int *k, int n) {
        UI_Value *v = gopts->option(name);
        v->setValues(k, n);
        v->changed(&gadget, 1);
        deliver();
    };
    // Listens to the top view's first plane value, which goes with its
    // plane when the view type changes below.
    std::unique_ptr<AnnounceCounter> planeNotes(new AnnounceCounter());
    planeNotes->listen(*top->planeChangedValue());

    // One viewport: only the top view's grid plane changes.
    const float spacing[2] = {0.5f, 0.25f};
    editVector("gridspace.val", spacing, 2);
    EXPECT_FLOAT_EQ(top->getPlane()->spacingX, 0.5f);
    EXPECT_FLOAT_EQ(top->getPlane()->spacingY, 0.25f);
    EXPECT_EQ(planeNotes->n, 1);
    planeNotes.reset();
    DM_FloorViewport *front = dynamic_cast<DM_FloorViewport *>(wb->findViewport("front1"));
    ASSERT_NE(front, nullptr);
    EXPECT_FLOAT_EQ(front->getPlane()->spacingX, 0.1f);

    // Propagated: spacing and ruler reach every viewport's plane, the
    // origin only the followed one's.
    gopts->option("propagate.val")->setValue(1);
    gopts->option("propagate.val")->changed(&gadget, 1);
    deliver();
    const float wide[2] = {2.0f, 4.0f};
    editVector("gridspace.val", wide, 2);
    const int ruler[2] = {5, 3};
    editInts("gridruler.val", ruler, 2);
    std::vector<float> originsBefore;
    for (int i = 0; i < wb->viewports().entries(); i++)
        originsBefore.push_back(
            dynamic_cast<DM_FloorViewport *>(wb->viewports()(i))->getPlane()->origin.x());
    const float origin[3] = {1.0f, 2.0f, 3.0f};
    editVector("gridoffset.val", origin, 3);
    for (int i = 0; i < wb->viewports().entries(); i++) {
        DM_FloorViewport *vp = dynamic_cast<DM_FloorViewport *>(wb->viewports()(i));
        ASSERT_NE(vp, nullptr);
        SCOPED_TRACE(vp->getName());
        DM_ConstructionPlane *plane = vp->getPlane();
        ASSERT_NE(plane, nullptr);
        EXPECT_FLOAT_EQ(plane->spacingX, 2.0f);
        EXPECT_FLOAT_EQ(plane->spacingY, 4.0f);
        EXPECT_EQ(plane->rulerX, 5u);
        EXPECT_EQ(plane->rulerY, 3u);
        EXPECT_FLOAT_EQ(plane->origin.x(), vp == top ? 1.0f : originsBefore[size_t(i)]);
    }

    // A new view type gives the viewport a new plane and value: the
    // options still follow the viewport and edit the new plane.
    top->changeViewType(&gadget, DM_VIEW_RIGHT);
    deliver();
    EXPECT_EQ(gopts->getViewport(), top);
    ASSERT_TRUE(gopts->isGridActive());
    std::unique_ptr<AnnounceCounter> newNotes(new AnnounceCounter());
    newNotes->listen(*top->planeChangedValue());
    gopts->option("propagate.val")->setValue(0);
    gopts->option("propagate.val")->changed(&gadget, 1);
    deliver();
    editVector("gridspace.val", spacing, 2);
    EXPECT_FLOAT_EQ(top->getPlane()->spacingX, 0.5f);
    EXPECT_EQ(newNotes->n, 1);
    newNotes.reset();
    // The plane's announcements are read back into the dialog.
    top->getPlane()->spacingX = 0.75f;
    top->planeChangedValue()->changed(&gadget, 1);
    deliver();
    float shownSpacing[2] = {0, 0};
    gopts->option("gridspace.val")->getValues(shownSpacing, 2);
    EXPECT_FLOAT_EQ(shownSpacing[0], 0.75f);

    gopts.reset();
    DMdeleteScene(wb);
}

// The save switch has no saving behind it; it shows the program's
// messages in the notifier and leaves them in the error list. Clearing the
// list first would throw away every other part's messages unread (and show
// an empty notice), for a switch that saves nothing.
TEST_F(DM_DisplayOptionTest, SavingLeavesTheProgramsMessages)
{
    UTaddError("DM", 1, "kept");
    const int before = UTgetErrorManager()->getNumErrors();
    ASSERT_GT(before, 0);
    edit("save.val", 1);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), before);
}

TEST_F(DM_DisplayOptionTest, WireOverShadedWarnsBelowOpenGL11)
{
    const std::string warning = "WARNING: Wire Over Shaded mode will not display properly;  "
                                "this machine does not support OpenGL 1.1 or higher.\n";
    struct Case {
        int major, minor, on;
        bool warns;
    } cases[] = {
        {1, 0, 1, true}, {0, 9, 1, true}, {1, 1, 1, false},
        {2, 0, 1, false}, {1, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " on " << c.on);
        opts->setGLVersion(c.major, c.minor);
        vs().wordB = c.on ? (vs().wordB & ~uint32_t(GR_B_WIRE_OVER_SHADED))
                          : (vs().wordB | GR_B_WIRE_OVER_SHADED);
        testing::internal::CaptureStderr();
        edit("wireOverShaded.val", c.on);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warns ? warning : "");
        EXPECT_EQ((vs().wordB & GR_B_WIRE_OVER_SHADED) != 0, c.on != 0);
    }
}

} // namespace
