// The object editor's view drawn under a private X server: every displayed
// object of "/obj" shows where the viewport's camera maps it, an object
// whose display flag is off and an object outside the camera's visible mask
// leave the background alone. Pixels are read from the back buffer.
#include "gr/GR_DetailRender.h"
#include "obj/OBJ_Camera.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvWiredTree.h"
#include "tests/viewer/DM_DialogEnv.h"
#include "ui/UI_Queue.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"
#include "gu/GU_Detail.h"
#include "sop/SOP_Node.h"
#include "viewer/DM_Selection.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"
#include "viewer/JEDI_ObjectHandler.h"
#include "viewer/JEDI_View.h"
#include "viewer/ODIN_ViewButtonState.h"
#include "viewer/UI3D_Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>

namespace {

class JEDI_ViewDrawTest : public kvtest::RenderContextTest {
protected:
    void SetUp() override
    {
        kvtest::RenderContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kvtest::wireModules();
        kvtest::resetModules();
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        OPsetRootNode(director.get());
        objects = director->getManager(OP_MANAGER_OBJECTS);
        UI_Object::setGlobals(nullptr, &queue, theRender);
        dialogEnv = std::make_unique<DM_DialogEnv>(errors);
    }
    void TearDown() override
    {
        if (director) {
            view.reset();
            dialogEnv.reset();
            UI_Object::setGlobals(nullptr, nullptr, nullptr);
            OPsetRootNetwork(nullptr);
            director.reset();
            UTgetErrorManager()->clearErrors();
            kvtest::resetModules();
            UI3DresetDetailState();
        }
        kvtest::RenderContextTest::TearDown();
    }
    OBJ_Node *box(const char *name, float x, float y)
    {
        auto *o = dynamic_cast<OBJ_Node *>(objects->createNode("geo", name));
        if (!o || !o->createNode("box", "box1"))
            return nullptr;
        o->getChild(0)->setFlag('d', 1);
        o->setFlag('d', 1);
        o->setFloat("t", x, 0, 0);
        o->setFloat("t", y, 1, 0);
        return o;
    }
    void pump()
    {
        for (int i = 0; i < 8; i++)
            queue.deliverPass();
    }
    // The player's view (panel flag on unless asked otherwise) and its
    // current viewport, 100 by 100 pixels.
    DM_Viewport *makeView(int panel = 1)
    {
        view.reset(new JEDI_View(objects, "gadview", "Gadget Viewer", nullptr, 0, 0, 0,
                                 0, 0, 0, nullptr, nullptr, 1, 1, 0, 0, panel, nullptr));
        view->setAlwaysUpdate(1);
        pump();
        DM_Viewport *vp = view->getWorkbench()->getActive();
        if (vp)
            vp->setPaneSize(100, 100);
        return vp;
    }
    // One frame of the view's current viewport as the viewport draws its
    // children: the background, then every detail child.
    void frame()
    {
        DM_Viewport *vp = view->getWorkbench()->getActive();
        GR_ViewState &vs = vp->getViewState();
        UI3D_SceneLook *look = vp->getSceneLook();
        theRender->setContext(theWindow, 1);
        look->renderBackground(theRender, 0, 0, 100, 100, 0);
        for (int i = 0; i < vp->getChildCount(); i++)
            if (auto *d = dynamic_cast<UI3D_Detail *>(vp->getChild(i)->getLook())) {
                d->setDrawView(&vs);
                d->render(theRender, 0, 0, 100, 100, nullptr);
                d->setDrawView(nullptr);
            }
        look->renderForeground(theRender, 0, 0, 100, 100, 0);
    }
    // The viewport looking down -z from (0, 0, 5), shaded, on a black
    // background, and one frame of it.
    void shadedFromZ(DM_Viewport *vp)
    {
        GR_ViewState &vs = vp->getViewState();
        vs.block().t.assign(0, 0, 5);
        vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        vs.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, 0, 0, 0);
        vs.setDisplayMode(2);
        frame();
    }
    int lit(int x, int y)
    {
        const std::vector<unsigned char> p = pixel(x, y);
        return p[0] || p[1] || p[2];
    }

    UI_Queue queue{4096};
    std::ostringstream errors;
    std::unique_ptr<DM_DialogEnv> dialogEnv;
    std::unique_ptr<OP_Director> director;
    OP_Network *objects = nullptr;
    std::unique_ptr<JEDI_View> view;
};

TEST_F(JEDI_ViewDrawTest, EveryDisplayedObjectIsDrawnWhereTheCameraSeesIt)
{
    OBJ_Node *left = box("left", -1.2f, 0), *right = box("right", 1.2f, 0),
             *hidden = box("hidden", 0, 1.5f);
    ASSERT_TRUE(left && right && hidden);
    hidden->setFlag('d', 0);
    DM_Viewport *vp = makeView();
    ASSERT_NE(vp, nullptr);
    shadedFromZ(vp);
    // The pane position of each box's centre.
    float lx = 0, ly = 0, rx = 0, ry = 0, hx = 0, hy = 0;
    ASSERT_EQ(vp->projectToPane(UT_Vector3(-1.2f, 0, 0), &lx, &ly), 0);
    ASSERT_EQ(vp->projectToPane(UT_Vector3(1.2f, 0, 0), &rx, &ry), 0);
    ASSERT_EQ(vp->projectToPane(UT_Vector3(0, 1.5f, 0), &hx, &hy), 0);
    EXPECT_TRUE(lit(int(lx), int(ly))) << "left";
    EXPECT_TRUE(lit(int(rx), int(ry))) << "right";
    EXPECT_FALSE(lit(int(hx), int(hy))) << "hidden";
    EXPECT_FALSE(lit(50, 50)) << "between";

    // Looking through a camera that sees only "right".
    auto *cam = dynamic_cast<OBJ_Camera *>(objects->createNode("cam", "cam1"));
    ASSERT_NE(cam, nullptr);
    cam->setFloat("t", 5.0f, 2, 0);
    cam->setString(UT_String("right"), "visiblemask", 0, 0);
    pump();
    view->lookThrough(cam, vp);
    pump();
    frame();
    EXPECT_FALSE(lit(int(lx), int(ly))) << "left, outside the mask";
    EXPECT_TRUE(lit(int(rx), int(ry))) << "right, inside the mask";
}

// The viewport draws its details in ascending order of their objects'
// draw priority: each change of priority reorders the drawing from the
// next draw on.
TEST_F(JEDI_ViewDrawTest, DrawPriorityOrdersTheDrawing)
{
    OBJ_Node *first = box("first", -1.2f, 0), *second = box("second", 1.2f, 0);
    ASSERT_TRUE(first && second);
    DM_Viewport *vp = makeView();
    ASSERT_NE(vp, nullptr);
    // The objects in the order the viewport draws their drawables.
    auto order = [&]() {
        theRender->setContext(theWindow, 1);
        vp->drawChildren(theRender, 0, 0);
        std::vector<OBJ_Node *> out;
        for (int i = 0; i < vp->getChildCount(); i++)
            for (OBJ_Node *o : {first, second})
                if (JEDI_ObjectHandler *r = view->findRecord(o))
                    if (vp->getChild(i)->getLook() == r->detail())
                        out.push_back(o);
        return out;
    };
    const struct {
        OBJ_Node *object;
        float priority;
        std::vector<OBJ_Node *> drawn;
    } cases[] = {{second, 1.0f, {first, second}},
                 {second, -1.0f, {second, first}},
                 {first, -2.0f, {first, second}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.priority);
        c.object->setFloat("drawpriority", c.priority, 0, 0);
        pump();
        EXPECT_EQ(order(), c.drawn);
    }
}

// A pick pass of the object drawer names each hit by its record's index
// first: a pick box over one box hits that box's record only, and one
// between the boxes hits nothing.
TEST_F(JEDI_ViewDrawTest, PickPassNamesHitsByRecord)
{
    OBJ_Node *left = box("left", -1.2f, 0), *right = box("right", 1.2f, 0);
    ASSERT_TRUE(left && right);
    DM_Viewport *vp = makeView();
    ASSERT_NE(vp, nullptr);
    GR_ViewState &vs = vp->getViewState();
    vs.block().t.assign(0, 0, 5);
    vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    vs.setDisplayMode(2);
    vs.pickMask = GR_PICK_PRIMS;
    frame();
    int leftIndex = -1, rightIndex = -1;
    for (int i = 0; i < view->getActiveCount(); i++) {
        JEDI_ObjectHandler *r = view->recordAt(i);
        if (r && r->node == left)
            leftIndex = i;
        if (r && r->node == right)
            rightIndex = i;
    }
    ASSERT_GE(leftIndex, 0);
    ASSERT_GE(rightIndex, 0);
    float rx = 0, ry = 0;
    ASSERT_EQ(vp->projectToPane(UT_Vector3(1.2f, 0, 0), &rx, &ry), 0);
    JEDI_ObjectDrawer drawer(view.get());
    // The first names of the hits in a 3 by 3 box around (x, y).
    auto firstNames = [&](int x, int y) {
        std::vector<unsigned> buffer(4096, 0);
        theRender->beginPick(nullptr, int(buffer.size()), short(x - 1), short(y - 1), 3, 3);
        vs.setupProjection(*theRender, 100, 100);
        for (int i = 0; i < vp->getChildCount(); i++)
            if (auto *d = dynamic_cast<UI3D_Detail *>(vp->getChild(i)->getLook()))
                d->setDrawView(&vs);
        JEDI_ObjectDrawer::pickCallback(theRender, nullptr, nullptr, &drawer);
        const int hits = theRender->endPickRecords(buffer.data(), int(buffer.size()));
        std::set<unsigned> names;
        for (int h = 0, at = 0; h < hits && at + 3 < int(buffer.size()); h++) {
            const unsigned count = buffer[size_t(at)];
            if (count > 0)
                names.insert(buffer[size_t(at) + 3]);
            at += 3 + int(count);
        }
        return names;
    };
    EXPECT_EQ(firstNames(int(rx), int(ry)), std::set<unsigned>{unsigned(rightIndex)});
    EXPECT_TRUE(firstNames(50, 50).empty());

    // The drawer shows a record when its display flag is set and it is
    // not picked or picked records are not hidden. It writes that into the
    // detail's visible bit (0x10): the detail's own drawing, which the
    // drawer uses, reads that bit to draw at all, while bit 0x1000 is the
    // detail's construction-plane pick bit here and would hide nothing.
    float lx = 0, ly = 0;
    ASSERT_EQ(vp->projectToPane(UT_Vector3(-1.2f, 0, 0), &lx, &ly), 0);
    JEDI_ObjectHandler *rightRecord = view->recordAt(rightIndex);
    JEDI_ObjectHandler *leftRecord = view->recordAt(leftIndex);
    rightRecord->setFlag(JEDI_REC_PICKED, 1);
    struct Case {
        int hidePicked, leftDisplayed;
        bool leftHit, rightHit;
    } cases[] = {
        {0, 1, true, true},   // picked, shown
        {1, 1, true, false},  // picked and hidden
        {0, 0, false, true},  // display flag off
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hidePicked << " " << c.leftDisplayed);
        drawer.setOptions(c.hidePicked ? JEDI_ObjectDrawer::HIDE_PICKED : 0);
        leftRecord->setFlag(JEDI_REC_DISPLAYED, c.leftDisplayed);
        EXPECT_EQ(!firstNames(int(rx), int(ry)).empty(), c.rightHit);
        EXPECT_EQ(!firstNames(int(lx), int(ly)).empty(), c.leftHit);
        EXPECT_EQ(rightRecord->detail()->getDetailFlags() & UI3D_DETAIL_VISIBLE,
                  c.rightHit ? unsigned(UI3D_DETAIL_VISIBLE) : 0u);
    }
}

// The view tool draws after the scene through its drawer, which draws no
// record itself (it skips every one) but marks each record's drawable
// shown when the record's display flag is set and the record is not
// picked while picked records are hidden: the next frame leaves a record
// marked hidden out and draws a record marked shown again.
TEST_F(JEDI_ViewDrawTest, TheViewToolMarksRecordsShownThroughItsDrawer)
{
    OBJ_Node *left = box("left", -1.2f, 0), *right = box("right", 1.2f, 0);
    ASSERT_TRUE(left && right);
    // Without a panel the view tool is the scene's current state.
    DM_Viewport *vp = makeView(0);
    ASSERT_NE(vp, nullptr);
    auto *tool = dynamic_cast<ODIN_ViewButtonState *>(view->getViewState());
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(view->getWorkbench()->getCurrentState(), tool);
    EXPECT_EQ(tool->getDrawer().getOwner(), view.get());
    shadedFromZ(vp);
    float lx = 0, ly = 0, rx = 0, ry = 0;
    ASSERT_EQ(vp->projectToPane(UT_Vector3(-1.2f, 0, 0), &lx, &ly), 0);
    ASSERT_EQ(vp->projectToPane(UT_Vector3(1.2f, 0, 0), &rx, &ry), 0);
    ASSERT_TRUE(lit(int(lx), int(ly)) && lit(int(rx), int(ry)));

    // The tool's drawing alone leaves the background as it is.
    theRender->setContext(theWindow, 1);
    vp->getSceneLook()->renderBackground(theRender, 0, 0, 100, 100, 0);
    tool->draw(theRender, 0, 0);
    EXPECT_FALSE(lit(int(lx), int(ly)));
    EXPECT_FALSE(lit(int(rx), int(ry)));

    JEDI_ObjectHandler *leftRecord = view->findRecord(left);
    JEDI_ObjectHandler *rightRecord = view->findRecord(right);
    ASSERT_TRUE(leftRecord && rightRecord);
    struct Case {
        int hidePicked, rightPicked, leftDisplayed;
        bool leftLit, rightLit;
    } cases[] = {
        {0, 1, 1, true, true},  // picked, shown
        {1, 1, 1, true, false}, // picked and hidden
        {0, 0, 0, false, true}, // display flag off
        {1, 0, 1, true, true},  // nothing picked, display flag on again
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hidePicked << c.rightPicked << c.leftDisplayed);
        tool->getDrawer().setOptions(c.hidePicked ? JEDI_ObjectDrawer::HIDE_PICKED : 0);
        rightRecord->setFlag(JEDI_REC_PICKED, c.rightPicked);
        leftRecord->setFlag(JEDI_REC_DISPLAYED, c.leftDisplayed);
        // The viewport's drawing: its details, then the current state.
        theRender->setContext(theWindow, 1);
        vp->drawScene(theRender, 0, 0);
        frame();
        EXPECT_EQ(lit(int(lx), int(ly)) != 0, c.leftLit);
        EXPECT_EQ(lit(int(rx), int(ry)) != 0, c.rightLit);
    }
}

// A face of the shown operator's geometry chosen by a ray through the
// pane's centre is selected through the scene's selection: the operator
// keeps it, and the viewport draws that face in the selected-primitive
// colour, also after the operator cooks again. Back in the scene the
// object's drawing hides the selection its operator keeps.
TEST_F(JEDI_ViewDrawTest, ASelectedFaceOfTheShownGeometryIsDrawnHighlighted)
{
    OBJ_Node *geo = box("geo1", 0, 0);
    ASSERT_NE(geo, nullptr);
    DM_Viewport *vp = makeView();
    ASSERT_NE(vp, nullptr);
    GR_ViewState &vs = vp->getViewState();
    // Each mode starts from its own view: the view and its colours are set
    // after every change of mode.
    auto place = [&] {
        vs.setDisplayMode(2);
        vs.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, 0, 0, 0);
        vs.color(GR_WIREFRAME) = UT_Color(UT_Color::RGB, 1, 1, 1);
        vs.color(GR_SELECTED_PRIM) = UT_Color(UT_Color::RGB, 1, 0, 0);
        vs.block().t.assign(0, 0, 5);
        vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    };
    // Pixels of the frame that are clearly red (the selected face, shaded
    // in the selected-primitive colour under the head light).
    auto red = [&] {
        frame();
        int n = 0;
        for (int y = 0; y < 100; y++)
            for (int x = 0; x < 100; x++) {
                const std::vector<unsigned char> p = pixel(x, y);
                n += p[0] > p[1] + 60 && p[0] > p[2] + 60;
            }
        return n;
    };

    view->showNode(geo, nullptr);
    pump();
    place();
    auto *sop = dynamic_cast<SOP_Node *>(view->getShownSop());
    ASSERT_NE(sop, nullptr);
    DM_Selection *sel = view->getWorkbench()->getSelection();
    ASSERT_NE(sel, nullptr);
    GU_Detail *shown = sel->getDetail();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown, sop->getOutputDetail());
    EXPECT_EQ(red(), 0);

    // The ray from the eye at (0, 0, 5) down -z meets the box's face at
    // z = 0.5 first.
    float dist = 0;
    UT_Vector3 pos, normal;
    GEO_Primitive *face = shown->intersectRay(UT_Vector3(0, 0, 5), UT_Vector3(0, 0, -1),
                                              1e17f, 0.01f, &dist, &pos, &normal);
    ASSERT_NE(face, nullptr);
    EXPECT_NEAR(pos.z(), 0.5f, 1e-5f);
    const int number = int(face->getNum());
    sel->selectPrimitives(face);
    pump();
    EXPECT_EQ(sop->getKeptSelectionKind(), int(GU_SELECT_PRIM));
    EXPECT_EQ(sop->getKeptSelection(), std::vector<int>{number});
    const int highlighted = red();
    EXPECT_GT(highlighted, 200) << "the front face is drawn red";

    // The operator cooks again (a bigger box): its new output still shows
    // the face.
    sop->setFloat("size", 1.2f, 0, 0);
    pump();
    view->refreshModel(nullptr);
    EXPECT_GT(red(), highlighted) << "the bigger box's face is drawn red";

    // In the scene the object's drawing leaves the selection out.
    view->showNode(objects, nullptr);
    pump();
    place();
    EXPECT_EQ(red(), 0);
    EXPECT_EQ(sop->getKeptSelection(), std::vector<int>{number});
}

} // namespace
