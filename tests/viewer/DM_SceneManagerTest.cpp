// Scene manager with its named viewport list, layout following, holds,
// redraw requests, the scene transform (against numpy-free hand algebra),
// guide-handle picks and the status line.
#include "viewer/DM_SceneLists.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Selection.h"
#include "viewer/DM_ViewLayout.h"
#include "viewer/DM_Viewport.h"
#include "viewer/UI3D_Scene.h"

#include "geo/GB_Attribute.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "io/VFS_Install.h"
#include "math/UT_BoundingBox.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Look.h"
#include "ui/UI_Queue.h"
#include "util/UT_Env.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Counter : public UI_Object {
public:
    void heard(UI_Event *) { count++; }
    int count = 0;
};

class DM_SceneManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        myScene.reset(new DM_SceneManager());
    }
    void TearDown() override
    {
        // Viewports are feels of the interface: the test deletes them.
        std::vector<DM_Viewport *> all;
        for (int i = 0; i < myScene->viewports().entries(); i++)
            all.push_back(myScene->viewports()(i));
        myScene.reset();
        for (DM_Viewport *vp : all)
            delete vp;
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    void pump()
    {
        for (int i = 0; i < 4; i++)
            myQueue.deliverPass();
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (int i = 0; i < myScene->viewports().entries(); i++)
            out.push_back(myScene->viewports()(i)->getName());
        return out;
    }

    UI_Queue myQueue{512};
    std::unique_ptr<DM_SceneManager> myScene;
};

TEST_F(DM_SceneManagerTest, StandardViews)
{
    EXPECT_EQ(myScene->activeViewState(), nullptr);
    myScene->makeStandardViews(0, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"persp1", "top1", "front1",
                                                 "right1"}));
    DM_Viewport *persp = myScene->findViewport("persp1");
    ASSERT_NE(persp, nullptr);
    EXPECT_EQ(myScene->getCurrent(), persp);
    EXPECT_EQ(myScene->activeViewState(), &persp->getViewState());
    EXPECT_FALSE(persp->getViewState().isOrtho());
    EXPECT_TRUE(myScene->findViewport("top1")->getViewState().isOrtho());
    DM_ViewLayout &l = myScene->layout();
    const char *quadrants[4] = {"top1", "persp1", "front1", "right1"};
    for (int q = 0; q < 4; q++)
        EXPECT_EQ(l.getQuadrant(q), myScene->findViewport(quadrants[q])) << q;
    EXPECT_NE(persp->getDefaultViewValue(), nullptr);
    EXPECT_NE(persp->getDefaultViewValue(),
              myScene->findViewport("top1")->getDefaultViewValue());

    myScene->makeStandardViews(0, 0); // filled: nothing more
    EXPECT_EQ(myScene->viewports().entries(), 4);

    DM_Viewport *second = myScene->addViewport(DM_VIEW_PERSPECTIVE, 0);
    EXPECT_STREQ(second->getName(), "persp2");
    EXPECT_EQ(myScene->getCurrent(), persp);
    myScene->renameViewport(second, DM_VIEW_TOP);
    EXPECT_STREQ(second->getName(), "top2");
    EXPECT_EQ(myScene->findViewport("top2"), second);
    EXPECT_EQ(myScene->findViewport("persp2"), nullptr);

    // The active pane's size is in UI units, not pixels.
    persp->setPixelRect(0, 0, 400, 300);
    persp->setSize(20.0f, 15.0f);
    EXPECT_FLOAT_EQ(myScene->getActiveWidth(), 20.0f);
    EXPECT_FLOAT_EQ(myScene->getActiveHeight(), 15.0f);
}

TEST_F(DM_SceneManagerTest, LayoutKeepsTheCurrentViewportShown)
{
    myScene->makeStandardViews(0, 0);
    Counter announced;
    myScene->currentViewportValue().addInterest(
        &announced, static_cast<UI_EventMethod>(&Counter::heard));
    DM_ViewLayout &l = myScene->layout();
    l.showSingle(3);
    pump();
    EXPECT_STREQ(myScene->getCurrent()->getName(), "right1");
    EXPECT_EQ(announced.count, 1);
    l.showQuad();
    pump();
    EXPECT_STREQ(myScene->getCurrent()->getName(), "right1");
    EXPECT_EQ(announced.count, 1);

    // A pair without the current viewport: the latest created shown one.
    const int request[3] = {DM_LAYOUT_SIDE_BY_SIDE, 0, 2};
    l.requestValue().setValues(request, 3);
    l.requestValue().changed(nullptr);
    pump();
    EXPECT_STREQ(myScene->getCurrent()->getName(), "front1");
    EXPECT_EQ(announced.count, 2);
    l.showPairStacked(1, 1); // equal indices: nothing
    EXPECT_EQ(l.getMode(), DM_LAYOUT_SIDE_BY_SIDE);

    myScene->setCurrent(myScene->getCurrent());
    pump();
    EXPECT_EQ(announced.count, 2);
    myScene->currentViewportValue().removeInterest(&announced);
}

TEST_F(DM_SceneManagerTest, DeletedViewportsLeaveNoTrace)
{
    myScene->makeStandardViews(0, 0);
    DM_Viewport *persp = myScene->getCurrent();
    myScene->setOverride(persp);
    delete persp;
    EXPECT_EQ(myScene->getCurrent(), nullptr);
    EXPECT_EQ(myScene->getActive(), nullptr);
    EXPECT_EQ(myScene->activeViewState(), nullptr);
    EXPECT_EQ(myScene->findViewport("persp1"), nullptr);
    EXPECT_EQ(myScene->viewports().entries(), 3);
    myScene->redrawViewports(1, DM_VIEW_ALL, nullptr, nullptr, 1);
}

// A popup shown in the active viewport stays that viewport's: hiding it
// after another viewport became active takes it from where it is, and
// showing it again while it is up elsewhere moves it to the active one.
TEST_F(DM_SceneManagerTest, PopupFeelFollowsTheViewportShowingIt)
{
    myScene->makeStandardViews(0, 0);
    DM_Viewport *persp = myScene->findViewport("persp1");
    DM_Viewport *top = myScene->findViewport("top1");
    ASSERT_EQ(myScene->getActive(), persp);
    UI_Feel menu;
    myScene->showPopupFeel(nullptr, &menu);
    EXPECT_EQ(persp->getPopupFeel(), &menu);
    EXPECT_EQ(myScene->getPopupFeel(), &menu);

    myScene->setCurrent(top);
    myScene->showPopupFeel(nullptr, nullptr);
    EXPECT_EQ(persp->getPopupFeel(), nullptr);
    EXPECT_EQ(myScene->getPopupFeel(), nullptr);

    myScene->setCurrent(persp);
    myScene->showPopupFeel(nullptr, &menu);
    myScene->setCurrent(top);
    myScene->showPopupFeel(nullptr, &menu);
    EXPECT_EQ(persp->getPopupFeel(), nullptr);
    EXPECT_EQ(top->getPopupFeel(), &menu);
    EXPECT_EQ(myScene->getPopupViewport(), top);

    // A viewport that goes takes its popup field with it.
    delete top;
    EXPECT_EQ(myScene->getPopupViewport(), nullptr);
    EXPECT_EQ(myScene->getPopupFeel(), nullptr);
}

TEST_F(DM_SceneManagerTest, Holds)
{
    for (int i = 0; i < 3; i++)
        myScene->pushHolds(DM_HOLD_1);
    EXPECT_EQ(myScene->getHoldCount(DM_HOLD_1), 3);
    for (int i = 0; i < 2; i++)
        myScene->popHolds(DM_HOLD_1);
    EXPECT_TRUE(myScene->isHeld(DM_HOLD_1));
    EXPECT_FALSE(myScene->isRefreshDue());
    myScene->popHolds(DM_HOLD_1);
    EXPECT_FALSE(myScene->anyHold());
    EXPECT_TRUE(myScene->isRefreshDue());

    // Counters are plain integers: deep nesting does not wrap. A counter
    // wrapped at 16 would read 0 under a hold still on, so no pop could
    // clear that hold and the refresh it holds back would never come.
    myScene->clearRefreshDue();
    for (int i = 0; i < 20; i++)
        myScene->pushHolds(DM_HOLD_2 | DM_HOLD_4);
    EXPECT_EQ(myScene->getHoldCount(DM_HOLD_4), 20);
    myScene->popHolds(DM_HOLD_2 | DM_HOLD_4);
    EXPECT_TRUE(myScene->isHeld(DM_HOLD_2));
    myScene->setHolds(DM_HOLD_1);
    EXPECT_EQ(myScene->getHoldCount(DM_HOLD_1), 1);
    EXPECT_FALSE(myScene->isHeld(DM_HOLD_2));
    myScene->setHolds(0);
    EXPECT_FALSE(myScene->anyHold());
    EXPECT_TRUE(myScene->isRefreshDue());
}

void countCall(void *data) { ++*static_cast<int *>(data); }

TEST_F(DM_SceneManagerTest, RedrawViewportsByTypeAndCallback)
{
    myScene->makeStandardViews(0, 0);
    int calls = 0;
    // Nothing open: the callback runs at once.
    myScene->redrawViewports(1, DM_VIEW_ALL, &calls, countCall, 1);
    EXPECT_EQ(calls, 1);

    DM_Viewport *top = myScene->findViewport("top1");
    DM_Viewport *right = myScene->findViewport("right1");
    DM_Viewport *persp = myScene->findViewport("persp1");
    for (DM_Viewport *vp : {top, right, persp})
        vp->flags().set(UI_FEEL_OPEN, 1);
    myScene->redrawViewports(1, DM_VIEW_TOP | DM_VIEW_RIGHT, &calls, countCall,
                             1);
    EXPECT_EQ(top->getRedrawRequests(), 1);
    EXPECT_EQ(right->getRedrawRequests(), 1);
    EXPECT_EQ(persp->getRedrawRequests(), 0);
    EXPECT_EQ(calls, 1);
    // The callback waits for the earliest viewport asked (top1).
    right->draw(nullptr, 0, 0);
    EXPECT_EQ(calls, 1);
    top->draw(nullptr, 0, 0);
    EXPECT_EQ(calls, 2);
    top->draw(nullptr, 0, 0);
    EXPECT_EQ(calls, 2);
}

// Any change of the selection redraws every shown viewport; a selection
// that goes first leaves nothing behind, and one handed over stops counting.
TEST_F(DM_SceneManagerTest, SelectionChangesRedrawEveryViewport)
{
    myScene->makeStandardViews(0, 0);
    for (int i = 0; i < myScene->viewports().entries(); i++)
        myScene->viewports()(i)->flags().set(UI_FEEL_OPEN, 1);
    UI_Value kind(3), state(3);
    std::unique_ptr<DM_Selection> sel(new DM_Selection(&kind, &state));
    myScene->setSelection(sel.get());
    sel->changed(nullptr, 1);
    pump();
    for (int i = 0; i < myScene->viewports().entries(); i++) {
        SCOPED_TRACE(myScene->viewports()(i)->getName());
        EXPECT_EQ(myScene->viewports()(i)->getRedrawRequests(), 1);
    }

    DM_Selection other(&kind, &state);
    myScene->setSelection(&other);
    sel->changed(nullptr, 1);
    other.changed(nullptr, 1);
    pump();
    EXPECT_EQ(myScene->findViewport("top1")->getRedrawRequests(), 2);

    // The selection goes before the scene: the scene forgets it.
    myScene->setSelection(sel.get());
    sel.reset();
    EXPECT_EQ(myScene->getSelection(), nullptr);
}

// The selection works on the geometry the scene shows: a new selection is
// told the scene's detail, and a new detail reaches the selection.
TEST_F(DM_SceneManagerTest, TheSelectionFollowsTheSceneDetail)
{
    GU_Detail first, second;
    UI_Value kind(3), state(3);
    DM_Selection sel(&kind, &state);
    myScene->setSceneDetail(&first, 0);
    myScene->setSelection(&sel);
    EXPECT_EQ(sel.getDetail(), &first);
    EXPECT_EQ(myScene->setSceneDetail(&second, 0), 1);
    EXPECT_EQ(sel.getDetail(), &second);
    myScene->setSceneDetail(nullptr, 0);
    EXPECT_EQ(sel.getDetail(), nullptr);
    myScene->setSelection(nullptr);
}

// A look given to every viewport: each gets a child drawn by it, and each
// open one asks for a redraw.
TEST_F(DM_SceneManagerTest, ALookInEveryViewport)
{
    myScene->makeStandardViews(0, 0);
    DM_Viewport *top = myScene->findViewport("top1");
    top->flags().set(UI_FEEL_OPEN, 1);
    UI_Look look;
    std::vector<UI_Feel *> made;
    myScene->addLookAll(&look, &made);
    ASSERT_EQ(made.size(), 4u);
    for (int i = 0; i < myScene->viewports().entries(); i++) {
        DM_Viewport *vp = myScene->viewports()(i);
        SCOPED_TRACE(vp->getName());
        EXPECT_EQ(made[size_t(i)]->getParentFeel(), vp);
        EXPECT_EQ(made[size_t(i)]->getLook(), &look);
        EXPECT_EQ(vp->getRedrawRequests(), vp == top ? 1 : 0);
    }
    for (UI_Feel *f : made) {
        f->getParentFeel()->removeChild(f);
        delete f;
    }
}

TEST_F(DM_SceneManagerTest, SceneTransform)
{
    // Scale 2 along x, turn 90 degrees about z, move by (1, 2, 3).
    UT_Matrix4 m(0, 2, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
    myScene->setSceneTransform(m);
    UT_Vector3 p(1, 1, 1);
    myScene->toWorld(p);
    EXPECT_NEAR(p.x(), 0, 1e-6);
    EXPECT_NEAR(p.y(), 4, 1e-6);
    EXPECT_NEAR(p.z(), 4, 1e-6);
    myScene->fromWorld(p);
    EXPECT_NEAR(p.x(), 1, 1e-6);
    EXPECT_NEAR(p.y(), 1, 1e-6);
    EXPECT_NEAR(p.z(), 1, 1e-6);
    // A normal of the plane x = y stays perpendicular to the moved plane.
    UT_Vector3 n(1, -1, 0), a(1, 1, 0), b(0, 0, 1);
    myScene->normalToWorld(n);
    UT_Matrix4 lin(m);
    lin[3][0] = lin[3][1] = lin[3][2] = 0;
    for (UT_Vector3 *v : {&a, &b}) {
        float o[3];
        for (int j = 0; j < 3; j++)
            o[j] = v->x() * lin[0][j] + v->y() * lin[1][j] + v->z() * lin[2][j];
        EXPECT_NEAR(n.x() * o[0] + n.y() * o[1] + n.z() * o[2], 0, 1e-6);
    }
    // Back from the world: a world normal times the transpose of m's 3x3
    // (worked by hand: (0, 1, 0) picks m's second column, (2, 0, 0)), and
    // matrices concatenated with m, then with its inverse.
    UT_Vector3 wn(0, 1, 0);
    myScene->normalFromWorld(wn);
    EXPECT_NEAR(wn.x(), 2, 1e-6);
    EXPECT_NEAR(wn.y(), 0, 1e-6);
    EXPECT_NEAR(wn.z(), 0, 1e-6);
    UT_Matrix4 c(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    myScene->concatToWorld(c);
    EXPECT_EQ(c, m);
    myScene->concatFromWorld(c);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(c[i][j], i == j ? 1 : 0, 1e-6) << i << j;
    // The scene's geometry is drawn under the same transform: the detail
    // look's box is the moved one. A triangle (0,0,0), (1,0,0), (0,1,1)
    // goes to (1,2,3), (1,4,3), (0,2,4) (row vector times m).
    GU_Detail gdp;
    GEO_PrimPoly *tri = GU_PrimPoly::build(&gdp, 3, 0, 1);
    const float at[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}};
    for (unsigned k = 0; k < 3; k++)
        tri->getVertex(k).getPt()->setPos(
            UT_Vector4(at[k][0], at[k][1], at[k][2], 1));
    myScene->setSceneDetail(&gdp, 1);
    EXPECT_EQ(myScene->detailLook().getTransform(), m);
    UT_BoundingBox drawn;
    ASSERT_EQ(myScene->detailLook().getBounds(drawn), 1);
    EXPECT_NEAR(drawn.xmin, 0, 1e-6);
    EXPECT_NEAR(drawn.xmax, 1, 1e-6);
    EXPECT_NEAR(drawn.ymin, 2, 1e-6);
    EXPECT_NEAR(drawn.ymax, 4, 1e-6);
    EXPECT_NEAR(drawn.zmin, 3, 1e-6);
    EXPECT_NEAR(drawn.zmax, 4, 1e-6);
    myScene->setSceneDetail(nullptr, 0);

    // A singular transform leaves the identity as its inverse: it has no
    // inverse, and the half-eliminated matrix a failed inversion leaves
    // behind would send picks and snaps to arbitrary places.
    myScene->setSceneTransform(UT_Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 1));
    EXPECT_EQ(myScene->getInverseTransform()[0][0], 1.0f);
}

TEST_F(DM_SceneManagerTest, MessagesReachTheStatusLine)
{
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    VFSinstall(); // message texts come through the archive layer
    UTgetErrorManager()->clearErrors();
    UI_Value text;
    DM_StatusLine status(&text);
    DM_SceneManager scene(&status);
    scene.statusWarning(1);
    EXPECT_TRUE(std::regex_match(
        std::string(text.getString()),
        std::regex("[0-9]+:[0-9][0-9]:[0-9][0-9]: .*Cannot map point beyond "
                   "the horizon.*")))
        << text.getString();
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
    EXPECT_EQ(status.errors().getNumErrors(), 0);
    status.clear();
    EXPECT_STREQ(text.getString(), " ");

    // The records of another manager are taken over: it is left empty,
    // so the same message is never shown twice.
    UT_ErrorManager other;
    other.addError("DM", 11);
    other.addWarning("DM", 1);
    status.takeErrors(other);
    EXPECT_EQ(other.getNumErrors(), 0);
    EXPECT_EQ(status.errors().getNumErrors(), 2);
    // Printing: the record's text and a line end; each severity names
    // the same text of the family "DM".
    std::ostringstream os;
    scene.printError(os, 11);
    EXPECT_NE(os.str().find("No active geometry"), std::string::npos);
    EXPECT_EQ(os.str().back(), '\n');
    std::ostringstream warned, general;
    scene.printWarning(warned, 1);
    DM_SceneManager::printRecord(general, "DM", UT_SEVERITY_WARNING, 1, nullptr);
    EXPECT_NE(warned.str().find("Cannot map point beyond the horizon"),
              std::string::npos);
    EXPECT_EQ(warned.str(), general.str());
    UTunsetEnv("KELVO_PATH");
}

// What the view error handler was handed, in order.
std::vector<std::string> &handedViewErrors()
{
    static std::vector<std::string> theTexts;
    return theTexts;
}

void keepViewError(const char *text) { handedViewErrors().push_back(text ? text : ""); }

// A draw's errors in a scene without a status line go to the view error
// handler as one line, each text once however many frames meet it again;
// they leave the thread's records either way. A scene with a status line
// shows them there and hands nothing on.
TEST_F(DM_SceneManagerTest, ViewErrorsWithoutAStatusLineReachTheHandlerOnce)
{
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    VFSinstall(); // message texts come through the archive layer
    UT_ErrorManager *global = UTgetErrorManager();
    global->clearErrors();
    DMsetViewErrorHandler(keepViewError);
    handedViewErrors().clear();
    const std::string refused = "Trimmed surface: Not enough memory budget: 9 MB asked";
    const struct {
        const char *name;
        std::vector<std::string> errors; // added inside the frame's scope
        std::vector<std::string> handed; // what the handler heard of it
    } frames[] = {
        {"first refusal", {refused}, {"Error: " + refused}},
        {"the same at the next frame", {refused}, {}},
        {"a frame without errors", {}, {}},
        {"the same again after it is shown anew", {refused}, {"Error: " + refused}},
        {"and held at the next frame", {refused}, {}},
        {"two at once", {"Curve: stopped", "Font: too large"},
         {"Error: Curve: stopped; Font: too large"}},
        {"the first one back", {refused}, {"Error: " + refused}},
    };
    for (const auto &f : frames) {
        SCOPED_TRACE(f.name);
        handedViewErrors().clear();
        // A record from before the frame is not the frame's.
        global->addError("Common", UT_ERR_TEXT, "cooked before");
        {
            const DM_ViewErrorScope scope(myScene.get());
            for (const std::string &e : f.errors)
                global->addError("Common", UT_ERR_TEXT, e.c_str());
        }
        EXPECT_EQ(handedViewErrors(), f.handed);
        ASSERT_EQ(global->getNumErrors(), 1);
        global->clearErrors();
    }
    EXPECT_EQ(myScene->getShownViewError(), "Error: " + refused);

    handedViewErrors().clear();
    UI_Value text;
    DM_StatusLine status(&text);
    DM_SceneManager withLine(&status);
    {
        const DM_ViewErrorScope scope(&withLine);
        global->addError("Common", UT_ERR_TEXT, refused.c_str());
    }
    EXPECT_TRUE(handedViewErrors().empty());
    EXPECT_NE(std::string(text.getString()).find(refused), std::string::npos)
        << text.getString();
    EXPECT_EQ(global->getNumErrors(), 0);

    DMsetViewErrorHandler(nullptr);
    EXPECT_TRUE(DMviewErrorHandlerIsInert());
    UTunsetEnv("KELVO_PATH");
}

// The status-line forms of reporting add their "DM" record whether or not
// the view has a status line; only the refresh needs one.
TEST_F(DM_SceneManagerTest, StatusFormsKeepTheRecordWithoutAStatusLine)
{
    using Report = void (DM_SceneManager::*)(int, const char *);
    const struct {
        const char *name;
        Report report;
        int severity;
    } cases[] = {
        {"message", &DM_SceneManager::statusMessage, UT_SEVERITY_MESSAGE},
        {"warning", &DM_SceneManager::statusWarning, UT_SEVERITY_WARNING},
        {"error", &DM_SceneManager::statusError, UT_SEVERITY_ERROR},
        {"fatal", &DM_SceneManager::statusFatal, UT_SEVERITY_FATAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UT_ErrorManager *global = UTgetErrorManager();
        global->clearErrors();
        (myScene.get()->*c.report)(2, "arg");
        ASSERT_EQ(global->getNumErrors(), 1);
        const UT_Error *record = global->getError(0);
        EXPECT_STREQ(record->getFamily(), "DM");
        EXPECT_EQ(record->getCode(), 2);
        EXPECT_EQ(record->getSeverity(), c.severity);
        EXPECT_STREQ(record->getArgument(), "arg");
        global->clearErrors();
    }
}

// Handles draw from the last to the first; the active-handle pick draws
// only the active ones, and pick drawing leaves out the marked ones when
// asked to, each handle drawing with its own index.
TEST(DM_SceneListsTest, HandlesDrawLastFirstAndOnlyThoseAsked)
{
    struct Handle : DM_GuideHandle {
        std::vector<std::string> *log = nullptr;
        int id = 0;
        void draw(RE_OGLRender *, int, int) override
        {
            log->push_back("draw " + std::to_string(id));
        }
        void drawActiveForPick(RE_OGLRender *, int, int) override
        {
            log->push_back("active " + std::to_string(id));
        }
        void drawForPick(RE_OGLRender *, int, int, int index) override
        {
            log->push_back("pick " + std::to_string(id) + "@" + std::to_string(index));
        }
        void pickHit(const unsigned *, int) override {}
    } h[4];
    std::vector<std::string> log;
    const unsigned char flags[4] = {0, DM_GuideHandle::ACTIVE, DM_GuideHandle::SKIP_MARKED,
                                    DM_GuideHandle::ACTIVE | DM_GuideHandle::SKIP_MARKED};
    DM_GuideHandleList handles;
    for (int i = 0; i < 4; i++) {
        h[i].log = &log;
        h[i].id = i;
        h[i].flags = flags[i];
        handles.append(&h[i]);
    }
    using Texts = std::vector<std::string>;
    handles.drawAll(nullptr, 0, 0);
    EXPECT_EQ(log, (Texts{"draw 3", "draw 2", "draw 1", "draw 0"}));
    log.clear();
    handles.drawActiveForPick(nullptr, 0, 0);
    EXPECT_EQ(log, (Texts{"active 3", "active 1"}));
    log.clear();
    handles.drawForPick(nullptr, 0, 0, 1);
    EXPECT_EQ(log, (Texts{"pick 1@1", "pick 0@0"}));
    log.clear();
    handles.drawForPick(nullptr, 0, 0, 0);
    EXPECT_EQ(log, (Texts{"pick 3@3", "pick 2@2", "pick 1@1", "pick 0@0"}));
}

// Deleting every viewport forgets their names as well.
TEST(DM_SceneListsTest, DeleteAllForgetsTheNames)
{
    DM_ViewportList list;
    list.add(new DM_Viewport(nullptr, "persp1", DM_VIEW_PERSPECTIVE, 0));
    list.add(new DM_Viewport(nullptr, "top1", DM_VIEW_TOP, 0));
    ASSERT_NE(list.findByName("top1"), nullptr);
    list.deleteAll();
    EXPECT_EQ(list.entries(), 0);
    EXPECT_EQ(list.findByName("persp1"), nullptr);
    EXPECT_EQ(list.findByName("top1"), nullptr);
    std::string name = "top1";
    list.makeUnique(name);
    EXPECT_EQ(name, "top1");

    // A viewport added under a name another one already holds takes the
    // name over. Removing the earlier one leaves the name with the later:
    // dropping the name outright would leave a listed viewport that no
    // name finds.
    DM_Viewport first(nullptr, "side", DM_VIEW_TOP, 0), second(nullptr, "side", DM_VIEW_TOP, 0);
    list.add(&first);
    list.add(&second);
    EXPECT_EQ(list.remove(&first), 0);
    EXPECT_EQ(list.findByName("side"), &second);
    EXPECT_EQ(list.remove(&second), 0);
    EXPECT_EQ(list.findByName("side"), nullptr);
}

TEST(DM_SceneListsTest, NamesAndHandles)
{
    DM_ViewportList list;
    std::vector<std::unique_ptr<DM_Viewport>> vps;
    for (const char *n : {"persp1", "persp", "top09", "a99999999999", "b12345678901234567890123"})
        vps.emplace_back(new DM_Viewport(nullptr, n, DM_VIEW_TOP, 0));
    for (auto &vp : vps)
        list.add(vp.get());
    EXPECT_EQ(list.add(vps[1].get()), 1);
    EXPECT_EQ(list.add(nullptr), -1);
    struct Case {
        const char *name, *want;
    } cases[] = {
        {"persp1", "persp2"}, {"persp", "persp2"}, {"top09", "top10"},
        {"free", "free"},     {"a99999999999", "a100000000000"},
        // A run longer than any integer still counts on by one.
        {"b12345678901234567890123", "b12345678901234567890124"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string n = c.name;
        list.makeUnique(n);
        EXPECT_EQ(n, c.want);
    }
    EXPECT_EQ(list.remove(vps[0].get()), 0);
    EXPECT_EQ(list.findByName("persp1"), nullptr);
    EXPECT_EQ(list.indexOf(vps[1].get()), 0);
    EXPECT_EQ(list.findByName(nullptr), nullptr);

    struct Handle : DM_GuideHandle {
        void draw(RE_OGLRender *, int, int) override {}
        void drawActiveForPick(RE_OGLRender *, int, int) override {}
        void drawForPick(RE_OGLRender *, int, int, int) override {}
        void pickHit(const unsigned *names, int count) override
        {
            hitNames = names;
            hitCount = count;
        }
        const unsigned *hitNames = nullptr;
        int hitCount = -9;
    } h[3];
    DM_GuideHandleList handles;
    EXPECT_EQ(handles.remove(nullptr), -1);
    for (Handle &x : h)
        handles.append(&x);
    EXPECT_EQ(handles.anyActive(), 0);
    h[1].flags = DM_GuideHandle::ACTIVE;
    EXPECT_EQ(handles.anyActive(), 1);
    const unsigned rec[] = {3, 1, 7, 8};
    EXPECT_EQ(handles.resolvePick(rec), &h[1]);
    EXPECT_EQ(h[1].hitNames, rec + 2);
    EXPECT_EQ(h[1].hitCount, 2);
    const unsigned lone[] = {1, 2};
    EXPECT_EQ(handles.resolvePick(lone), &h[2]);
    EXPECT_EQ(h[2].hitNames, nullptr);
    EXPECT_EQ(h[2].hitCount, 0);
    const unsigned bad[] = {1, 3};
    EXPECT_EQ(handles.resolvePick(bad), nullptr);
    EXPECT_EQ(handles.remove(nullptr), 2);
    EXPECT_EQ(handles.remove(&h[0]), 0);
    EXPECT_EQ(handles.entries(), 1);
}

} // namespace

// The scene detail's normals: with "N" they are made again; without it
// the hidden "internalN" goes; removing it leaves "N" alone.
TEST_F(DM_SceneManagerTest, DetailNormalsFollowTheVisibleAttribute)
{
    GU_Detail gdp;
    GEO_PrimPoly *p = GU_PrimPoly::build(&gdp, 3, 0, 1);
    const float xy[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (unsigned k = 0; k < 3; k++)
        p->getVertex(k).getPt()->setPos(UT_Vector4(xy[k][0], xy[k][1], 0, 1));
    auto internalN = [&] {
        return gdp.findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
    };
    ASSERT_GE(gdp.computeNormals(1, nullptr, nullptr), 0);
    ASSERT_GE(internalN(), 0);
    myScene->setSceneDetail(&gdp, 1);
    myScene->updateDetailNormals();
    EXPECT_LT(internalN(), 0);

    // With "N": a spoiled normal of the flat triangle comes back unit
    // length along z.
    const int n = gdp.computeNormals(0, nullptr, nullptr);
    ASSERT_GE(n, 0);
    float *f = gdp.point(1)->getData().floatAt(n);
    f[0] = f[1] = f[2] = 5;
    myScene->updateDetailNormals();
    EXPECT_NEAR(f[0], 0, 1e-6);
    EXPECT_NEAR(f[1], 0, 1e-6);
    EXPECT_NEAR(std::fabs(f[2]), 1, 1e-6);

    ASSERT_GE(gdp.computeNormals(1, nullptr, nullptr), 0);
    myScene->removeInternalNormals();
    EXPECT_LT(internalN(), 0);
    EXPECT_EQ(gdp.findAttribute("N", 12, GB_ATTRIB_VECTOR, GEO_POINT_DICT), n);
}

// Scene events reach the interests at once with the pair; view changes
// are passed on only from the active viewport's view-change value.
TEST_F(DM_SceneManagerTest, SceneEventsAndActiveViewChanges)
{
    Counter heard;
    myScene->sceneEventValue().addInterest(&heard, UI_EventMethod(&Counter::heard));
    myScene->announceSceneEvent(3, 7, nullptr, 1, nullptr);
    EXPECT_EQ(heard.count, 1); // no queue pass needed
    int pair[2] = {0, 0};
    myScene->sceneEventValue().getValues(pair, 2);
    EXPECT_EQ(pair[0], 3);
    EXPECT_EQ(pair[1], 7);
    myScene->sceneEventValue().removeInterest(&heard);

    myScene->makeStandardViews(0, 0);
    DM_Viewport *persp = myScene->getActive(), *top = myScene->findViewport("top1");
    ASSERT_NE(persp, nullptr);
    ASSERT_NE(top, nullptr);
    Counter forwarded;
    myScene->activeViewChangeValue().addInterest(&forwarded,
                                                 UI_EventMethod(&Counter::heard));
    struct Case {
        DM_Viewport *from;
        int want;
    } cases[] = {{persp, 1}, {top, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from->getName());
        forwarded.count = 0;
        UI_Event e(&c.from->viewChangeValue(), myScene.get(), c.from, 4);
        myScene->forwardViewChange(&e);
        pump();
        EXPECT_EQ(forwarded.count, c.want);
        // The scene listens to every viewport it keeps: a view change
        // announced by the viewport itself reaches the active-view-change
        // value only from the active one.
        forwarded.count = 0;
        c.from->viewChangeValue().changed(c.from, 4);
        pump();
        EXPECT_EQ(forwarded.count, c.want);
    }
    // A viewport that goes is no longer heard.
    forwarded.count = 0;
    myScene->setCurrent(top);
    delete persp;
    top->viewChangeValue().changed(top, 4);
    pump();
    EXPECT_EQ(forwarded.count, 1);
    myScene->activeViewChangeValue().removeInterest(&forwarded);
}

// The carried view flag: set in every viewport at once, read from the
// active one (the override while one is set).
TEST_F(DM_SceneManagerTest, ViewFlagsOfEveryViewport)
{
    EXPECT_EQ(myScene->getActiveViewFlag(), 0); // no viewport
    myScene->makeStandardViews(0, 0);
    ASSERT_EQ(myScene->viewports().entries(), 4);
    DM_Viewport *top = myScene->findViewport("top1");
    ASSERT_NE(top, nullptr);
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        myScene->setAllViewFlags(on);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ((myScene->viewports()(i)->getViewState().block().flags &
                       GR_VIEW_CARRIED_B) != 0,
                      on == 1);
        EXPECT_EQ(myScene->getActiveViewFlag(), on);
    }
    // Only the active view state answers.
    top->getViewState().block().flags |= GR_VIEW_CARRIED_B;
    EXPECT_EQ(myScene->getActiveViewFlag(), 0);
    myScene->setOverride(top);
    EXPECT_EQ(myScene->getActiveViewFlag(), 1);
    myScene->setOverride(nullptr);
}
