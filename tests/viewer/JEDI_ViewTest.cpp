// The object editor's view over "/obj": what it shows for each request
// (the root stands for the scene, a geometry object for model mode), the
// model mode value's fallback, the view memories of the two modes, a kept
// operator, a picture that stays still when world view turns on and off,
// and the player's view without toolbars.
#include "tests/viewer/JEDI_ViewFixture.h"

#include "gr/GR_ViewState.h"
#include "gu/GU_Detail.h"
#include "sop/SOP_Node.h"
#include "op/OP_Director.h"
#include "op/OP_RootNetwork.h"
#include "ui/UI_Feel.h"
#include "viewer/DM_Selection.h"
#include "viewer/DM_State.h"
#include "viewer/DM_ViewButtonState.h"
#include "viewer/ODIN_PanelState.h"
#include "viewer/DM_ViewData.h"
#include "viewer/DM_ViewLayout.h"
#include "viewer/DM_ViewState.h"
#include "viewer/DM_ViewCollection.h"
#include "viewer/DM_Workbench.h"
#include "si/SI_MemoryButtons.h"
#include "si/SI_MemoryPages.h"
#include "viewer/UI3D_Scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class JEDI_ViewTest : public JEDI_ViewFixture {
protected:
    static const GEO_Detail *cooked(OP_Node *sop)
    {
        OP_Context ctx(0);
        return static_cast<SOP_Node *>(sop)->getCookedGeo(ctx);
    }
    // The view made and its active pane 100 pixels square, looking down -z
    // from (0, 0, 5): a pick through the pane's centre runs along the z axis.
    DM_Viewport *viewDownZ()
    {
        makeView();
        DM_Viewport *vp = active();
        vp->setPaneSize(100, 100);
        GR_ViewBlock &b = vp->getViewState().block();
        b.t.assign(0, 0, 5);
        b.flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        return vp;
    }
};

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

// A view that goes out of sight lets go of its records, which are kept for
// reuse; shown again it takes them back for the same objects, and every
// viewport draws each record's drawable with its geometry again. A reused
// record once kept its drawable out of the viewports (they had let go of
// it): a panel's view shown again after full screen stayed black.
TEST_F(JEDI_ViewTest, AViewShownAgainDrawsEveryObjectAgain)
{
    OBJ_Node *a = geometry("a"), *b = geometry("b");
    ASSERT_TRUE(a && b);
    makeView();
    UI_Value shown;
    shown.setValue(1);
    view->setVisibleValue(&shown);
    auto drawnLooks = [&](DM_Viewport *vp) {
        int n = 0;
        for (int i = 0; i < vp->getChildCount(); i++)
            for (OBJ_Node *o : {a, b})
                if (JEDI_ObjectHandler *r = view->findRecord(o))
                    n += vp->getChild(i)->getLook() == r->detail() &&
                         r->detail()->getDetail() != nullptr;
        return n;
    };
    DM_Workbench *wb = view->getWorkbench();
    ASSERT_GT(wb->viewports().entries(), 0);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        // Out of sight: no record is left.
        view->setAlwaysUpdate(0);
        shown.setValue(0);
        shown.changed(nullptr);
        pump();
        EXPECT_EQ(view->getActiveCount(), 0);
        EXPECT_EQ(view->findRecord(a), nullptr);
        // Shown again: each object has its record, drawn in every viewport.
        view->setAlwaysUpdate(1);
        pump();
        ASSERT_EQ(view->getActiveCount(), 2);
        for (int i = 0; i < wb->viewports().entries(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(drawnLooks(wb->viewports()(i)), 2);
        }
    }
    view->setVisibleValue(nullptr);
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
    // The bars taken out of the window still go with the view, and with
    // them the snapshot button put among them: a feel put in each is
    // destroyed with its tree.
    struct Probe : UI_Feel {
        explicit Probe(int &gone) : myGone(gone) {}
        ~Probe() override { myGone++; }
        int &myGone;
    };
    int gone = 0;
    bars->appendChild(new Probe(gone));
    auto *saver = dynamic_cast<UI_Feel *>(vd->getObjectSymbol("imageSaver"));
    ASSERT_NE(saver, nullptr);
    saver->appendChild(new Probe(gone));
    view.reset();
    EXPECT_EQ(gone, 2);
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

// The pane positions of the unit box's corners under the view of
// jedi_ref.py ("corners"), corners in the order of its product.
const float theCorners[8][2] = {
    {63.832021f, 58.203803f}, {76.696309f, 67.416851f},
    {60.988185f, 95.566524f}, {72.845363f, 110.365843f},
    {99.638079f, 59.258204f}, {117.082892f, 67.946077f},
    {95.730566f, 94.250725f}, {111.900059f, 107.792788f}};

// The view of jedi_ref.py on a 200 x 150 pane.
void referenceView(DM_Viewport *vp)
{
    vp->setPaneSize(200, 150);
    GR_ViewState &vs = vp->getViewState();
    GR_ViewBlock &b = vs.block();
    b.rotation = UT_Matrix4(0.906307787f, 0.0f, -0.422618262f, 0, -0.109381655f,
                            0.965925826f, -0.234569716f, 0, 0.408217894f,
                            0.258819045f, 0.875426098f, 0, 0, 0, 0, 1);
    b.t.assign(0.3f, -0.2f, 6.0f);
    b.p.assign(0, 0, 0);
    b.focal = 50;
    b.aperture = 41.4214f;
    b.nearDist = 0.1f;
    b.winX = b.winY = 0;
    b.winSize = 1;
    b.widthScale = b.heightScale = 1;
    vs.setOrtho(0);
    b.flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
}

// Switching between object and world space re-transforms the view so that
// the picture stays still, for an object that is scaled unevenly too. The
// view keeps the whole carried matrix, its scale included: a view rebuilt
// from the rotation angles alone (the scale split off and dropped) is
// rigid and cannot undo the object's uneven scale, so the picture would
// jump at each switch, which is what the re-transform is for.
TEST_F(JEDI_ViewTest, WorldViewOnAndOffKeepsThePictureStill)
{
    OBJ_Node *a = geometry("a");
    ASSERT_NE(a, nullptr);
    const float t[3] = {1, 2, -3}, r[3] = {10, 20, 30}, sc[3] = {1.5f, 0.5f, 2};
    for (int i = 0; i < 3; i++) {
        a->setFloat("t", t[i], i, 0);
        a->setFloat("r", r[i], i, 0);
        a->setFloat("s", sc[i], i, 0);
    }
    makeView();
    view->showNode(a, nullptr);
    pump();
    ASSERT_EQ(view->getViewMode(), JEDI_MODE_MODEL);
    DM_Viewport *vp = active();
    referenceView(vp);
    DM_Workbench *wb = view->getWorkbench();
    ASSERT_NE(wb->getSceneDetail(), nullptr);
    auto check = [&](const char *what) {
        SCOPED_TRACE(what);
        int i = 0;
        for (float x : {-0.5f, 0.5f})
            for (float y : {-0.5f, 0.5f})
                for (float z : {-0.5f, 0.5f}) {
                    SCOPED_TRACE(i);
                    // The box point as the scene draws it.
                    const UT_Vector3 p = UT_Vector3(x, y, z) * wb->getSceneTransform();
                    float px = 0, py = 0;
                    ASSERT_EQ(vp->projectToPane(p, &px, &py), 0);
                    EXPECT_NEAR(px, theCorners[i][0], 1e-4f);
                    EXPECT_NEAR(py, theCorners[i][1], 1e-4f);
                    i++;
                }
    };
    check("object space");
    view->worldViewValue().setValue(1);
    view->worldViewValue().changed(nullptr, 1);
    pump();
    ASSERT_EQ(view->getViewMode(), JEDI_MODE_MODEL_WORLD);
    EXPECT_TRUE(wb->isWorldSpace());
    // The geometry now moves by the object's world transform.
    EXPECT_NEAR(wb->getSceneTransform()(3, 0), 1.0f, 1e-5f);
    check("world space");
    view->worldViewValue().setValue(0);
    view->worldViewValue().changed(nullptr, 1);
    pump();
    EXPECT_EQ(view->getViewMode(), JEDI_MODE_MODEL);
    EXPECT_FALSE(wb->isWorldSpace());
    check("object space again");
}

TEST_F(JEDI_ViewTest, EachModeRestoresItsOwnViewMemory)
{
    OBJ_Node *a = geometry("a");
    ASSERT_NE(a, nullptr);
    makeView();
    auto place = [this](float x) {
        GR_ViewBlock &b = active()->getViewState().block();
        b.t.assign(x, 0, 0);
        b.flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    };
    auto shownX = [this] { return active()->getViewState().block().t.x(); };
    place(1);
    view->showNode(a, nullptr);
    // Nothing saved for the model yet: the default view.
    EXPECT_FLOAT_EQ(shownX(), 0.0f);
    place(7);
    view->showNode(objects, nullptr);
    EXPECT_EQ(view->getViewMode(), JEDI_MODE_SCENE);
    EXPECT_FLOAT_EQ(shownX(), 1.0f);
    view->showNode(a, nullptr);
    EXPECT_FLOAT_EQ(shownX(), 7.0f);
    view->showNode(OPgetRootNetwork(), nullptr);
    EXPECT_FLOAT_EQ(shownX(), 1.0f);
}

// The same with an object that is moved, turned and scaled, so that the
// re-transform between object and world space is not the identity. A
// restored memory is the view the user left in that mode, in that mode's
// own space: it comes back as it was saved and is not re-transformed. Only
// a view that had no memory (reset on the first entry) is carried into
// object space by the object's inverse world transform, so that the
// picture stays still. Re-transforming a restored memory too would move
// every restored view by the object's transform: the view left in the
// scene would never come back.
TEST_F(JEDI_ViewTest, RestoredMemoriesOfAMovedObjectComeBackAsSaved)
{
    OBJ_Node *a = geometry("a");
    ASSERT_NE(a, nullptr);
    const float t[3] = {1, 2, -3}, r[3] = {10, 20, 30}, sc[3] = {1.5f, 0.5f, 2};
    for (int i = 0; i < 3; i++) {
        a->setFloat("t", t[i], i, 0);
        a->setFloat("r", r[i], i, 0);
        a->setFloat("s", sc[i], i, 0);
    }
    makeView();
    auto place = [this](float x, float y, float z) {
        GR_ViewBlock &b = active()->getViewState().block();
        b.t.assign(x, y, z);
        b.p.assign(0, 0, 0);
        b.rotation.identity();
        b.flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    };
    struct Case {
        const char *what;
        OP_Node *shown;
        int mode;
        float x, y, z; // the translation restored
    };
    // The scene view (1, 2, 3) saved on entry; the model view (7, 8, 9)
    // saved on leaving.
    place(1, 2, 3);
    view->showNode(a, nullptr);
    place(7, 8, 9);
    const Case cases[] = {
        {"back to the scene", objects, JEDI_MODE_SCENE, 1, 2, 3},
        {"the object again", a, JEDI_MODE_MODEL, 7, 8, 9},
        {"the root: the scene", OPgetRootNetwork(), JEDI_MODE_SCENE, 1, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        view->showNode(c.shown, nullptr);
        pump();
        EXPECT_EQ(view->getViewMode(), c.mode);
        const GR_ViewBlock &b = active()->getViewState().block();
        EXPECT_FLOAT_EQ(b.t.x(), c.x);
        EXPECT_FLOAT_EQ(b.t.y(), c.y);
        EXPECT_FLOAT_EQ(b.t.z(), c.z);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                EXPECT_FLOAT_EQ(b.rotation(i, j), i == j ? 1.0f : 0.0f);
    }
}

// Showing the current operator, a flag change of that operator while it
// is current leaves the object's record clean.
TEST_F(JEDI_ViewTest, SopModeOneIgnoresFlagChangesOfTheCurrentOperator)
{
    OBJ_Node *a = geometry("a");
    ASSERT_NE(a, nullptr);
    OP_Node *first = a->getChild(0);
    OP_Node *shown = a->createNode("box", "box2");
    ASSERT_TRUE(first && shown);
    shown->setCurrent(1);
    makeView();
    view->sopModeValue().setValue(JEDI_SOP_CURRENT);
    view->sopModeValue().changed(nullptr, 1);
    view->showNode(a, nullptr);
    pump();
    ASSERT_EQ(view->getShownSop(), shown);
    JEDI_ObjectHandler *r = view->findRecord(a);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->dirty, 0);
    shown->setPicked(1);
    EXPECT_EQ(r->dirty, 0);
}

TEST_F(JEDI_ViewTest, SopModeTwoKeepsItsOperator)
{
    OBJ_Node *a = geometry("a");
    ASSERT_NE(a, nullptr);
    OP_Node *kept = a->createNode("box", "box2");
    ASSERT_NE(kept, nullptr);
    makeView();
    view->showNode(a, kept);
    pump();
    EXPECT_EQ(view->sopModeValue().getInt(), JEDI_SOP_KEEP);
    EXPECT_EQ(view->getShownSop(), kept);
    // A new display operator changes nothing shown.
    OP_Node *other = a->createNode("box", "box3");
    ASSERT_NE(other, nullptr);
    other->setFlag('d', 1);
    pump();
    EXPECT_EQ(view->getShownSop(), kept);
    EXPECT_EQ(view->getWorkbench()->getSceneDetail(), cooked(kept));
    // The display mode follows the display operator.
    view->sopModeValue().setValue(JEDI_SOP_DISPLAY);
    view->sopModeValue().changed(nullptr, 1);
    pump();
    EXPECT_EQ(view->getShownSop(), other);
    EXPECT_EQ(view->getWorkbench()->getSceneDetail(), cooked(other));
    // An operator of another object is not kept.
    OBJ_Node *b = geometry("b");
    view->showNode(a, b->getChild(0));
    EXPECT_EQ(view->getShownSop(), other);
}

TEST_F(JEDI_ViewTest, DeletingTheShownObjectShowsTheSceneAgain)
{
    OBJ_Node *a = geometry("a"), *b = geometry("b");
    ASSERT_TRUE(a && b);
    makeView();
    view->showNode(a, nullptr);
    pump();
    ASSERT_EQ(view->getShownObject(), a);
    objects->destroyNode(a);
    pump();
    EXPECT_EQ(view->getShownObject(), nullptr);
    EXPECT_EQ(view->getShownSop(), nullptr);
    EXPECT_EQ(view->getViewMode(), JEDI_MODE_SCENE);
    EXPECT_EQ(view->getActiveCount(), 1);
    // The idle record is reused for a new object without trouble.
    OBJ_Node *c = geometry("c");
    pump();
    ASSERT_NE(view->findRecord(c), nullptr);
    EXPECT_NE(view->findRecord(c)->detail()->getDetail(), nullptr);
    EXPECT_NE(view->findRecord(b)->detail()->getDetail(), nullptr);
}

// The view's selection works on the geometry of the operator shown. An
// operator deleted while shown (a synth's script or a console command can
// do it) has its geometry freed once the deletion is done; the view hands
// the selection other geometry when the deletion is announced, before the
// node goes, so a later use of the selection (a kind switch, a stroke, its
// own end) works on live geometry. Under the address sanitizer a use of
// the freed geometry would show here.
TEST_F(JEDI_ViewTest, DeletingTheShownOperatorTakesItsGeometryFromTheSelection)
{
    OBJ_Node *a = geometry("a");
    ASSERT_NE(a, nullptr);
    OP_Node *kept = a->createNode("box", "box2");
    ASSERT_NE(kept, nullptr);
    makeView();
    view->showNode(a, kept);
    pump();
    DM_Selection *sel = view->getWorkbench()->getSelection();
    ASSERT_NE(sel, nullptr);
    GU_Detail *shown = sel->getDetail();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown, cooked(kept));
    sel->setKind(DM_SELECT_POINTS);
    ASSERT_NE(sel->current(), nullptr);
    ASSERT_GT(shown->numPoints(), 0);
    sel->selectPoints(shown->point(0));

    a->destroyNode(kept);
    // Let go of at once, not at a later pass: the node may be freed by
    // then.
    EXPECT_NE(sel->getDetail(), shown);
    pump();
    EXPECT_EQ(view->getShownSop(), a->getChild(0));
    EXPECT_NE(sel->getDetail(), shown);
    sel->setKind(DM_SELECT_PRIMS);
    if (GU_Detail *now = sel->getDetail())
        if (now->numPrimitives() > 0)
            sel->selectPrimitives(now->primitive(0));
    view.reset();
}

TEST_F(JEDI_ViewTest, APickFindsTheNearestDisplayedObjectUnderThePoint)
{
    OBJ_Node *front = geometry("front"), *back = geometry("back"),
             *hidden = geometry("hidden");
    ASSERT_TRUE(front && back && hidden);
    back->setFloat("t", -3.0f, 2, 0);
    hidden->setFloat("t", 2.0f, 2, 0);
    hidden->setFlag('d', 0);
    front->setFloat("s", 2.0f, 1, 0);
    DM_Viewport *vp = viewDownZ();
    // Through the pane's centre the ray runs down -z from (0, 0, 5): the
    // front box's face at z = 0.5 is the first hit; the hidden box at
    // z = 2 is passed by.
    UT_Vector3 hit;
    EXPECT_EQ(view->pickObject(vp, 49.5f, 49.5f, &hit), front);
    EXPECT_NEAR(hit.x(), 0.0f, 1e-4f);
    EXPECT_NEAR(hit.y(), 0.0f, 1e-4f);
    EXPECT_NEAR(hit.z(), 0.5f, 1e-4f);
    // Without the front box the one behind it is hit.
    front->setFlag('d', 0);
    pump();
    EXPECT_EQ(view->pickObject(vp, 49.5f, 49.5f, &hit), back);
    EXPECT_NEAR(hit.z(), -2.5f, 1e-4f);
    // Beside every box nothing is picked.
    EXPECT_EQ(view->pickObject(vp, 2.0f, 2.0f, &hit), nullptr);
}

// A curved surface is picked where the ray meets it, not where the ray
// enters its box: through (0.9, 0.9) on the front of a unit NURB sphere's
// box the ray passes beside the sphere (0.9^2 + 0.9^2 > 1) and meets the
// wide box behind it.
TEST_F(JEDI_ViewTest, APickPassesBesideACurvedSurfaceInsideItsBox)
{
    OBJ_Node *sphere = object("geo", "sphere");
    OBJ_Node *back = geometry("back");
    ASSERT_TRUE(sphere && back);
    OP_Node *sop = sphere->createNode("sphere", "sphere1");
    ASSERT_NE(sop, nullptr);
    sop->setInt("type", 3, 0, 0);
    sop->setFlag('d', 1);
    sphere->setFlag('d', 1);
    back->setFloat("t", -3.0f, 2, 0);
    for (int k = 0; k < 2; k++)
        back->setFloat("s", 8.0f, k, 0);
    DM_Viewport *vp = viewDownZ();
    float x = 0, y = 0;
    ASSERT_EQ(vp->projectToPane(UT_Vector3(0.9f, 0.9f, 1.0f), &x, &y), 0);
    UT_Vector3 hit;
    EXPECT_EQ(view->pickObject(vp, x, y, &hit), back);
    EXPECT_NEAR(hit.z(), -2.5f, 1e-3f);
    // Through the sphere's middle its front is hit.
    ASSERT_EQ(vp->projectToPane(UT_Vector3(0, 0, 1.0f), &x, &y), 0);
    EXPECT_EQ(view->pickObject(vp, x, y, &hit), sphere);
    EXPECT_NEAR(hit.z(), 1.0f, 0.01f);
}

// A drag over a viewport goes to the object under the drag point: a
// composite operator's path dropped on a geometry object becomes its
// material; beside every object nothing takes the drag.
TEST_F(JEDI_ViewTest, ADropGoesToTheObjectUnderTheDragPoint)
{
    OP_Network *comp = director->getManager(OP_MANAGER_COMP);
    auto *net = static_cast<OP_Network *>(comp->createNode("comp", "net1"));
    ASSERT_NE(net, nullptr);
    struct Cop : OP_Node {
        Cop(OP_Network *n) : OP_Node(n, "tex", nullptr) {}
        int getDataKind() const override { return OP_DATA_IMAGE; }
    };
    net->addNode(new Cop(net));
    OBJ_Node *box = geometry("box");
    ASSERT_NE(box, nullptr);
    DM_Viewport *vp = viewDownZ();

    struct Dragger : UI_Feel {
        Dragger() : UI_Feel(nullptr, 1, 1) {}
        void *getDragData(const char *kind, int index) override
        {
            static char path[] = "/comp/net1/tex";
            return std::strcmp(kind, "op_path") == 0 && index == 0 ? path : nullptr;
        }
    } dragger;
    UI_DragSource source(&dragger);
    // Pane points to the window pixels the drag carries.
    int ox = 0, oy = 0;
    vp->windowToLocal(ox, oy);
    const struct {
        int x, y;
        int takes;
    } cases[] = {{50, 50, 1}, {2, 2, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        source.x = c.x - ox;
        source.y = c.y - oy;
        EXPECT_EQ(vp->dropTest(&source), c.takes);
        std::vector<UI_DropChoice> choices;
        vp->dropChoices(&source, choices);
        ASSERT_EQ(choices.size(), size_t(c.takes));
        if (c.takes) {
            EXPECT_EQ(choices[0].kind, "op_path");
            EXPECT_EQ(choices[0].label, "Paste Material");
        }
        EXPECT_EQ(vp->dropAccept(&source, "op_path"), c.takes);
    }
    UT_String material;
    box->evalString(material, "material", 0, 0);
    EXPECT_STREQ(material.buffer(), "/comp/net1/tex");
}

} // namespace

// The player's view has no toolbars, yet its tools' memory buttons are
// made and a shifted digit (shift+3 is "#") stores the view; the strip
// recalls it.
TEST_F(JEDI_ViewTest, ShiftedDigitsStoreThePlayersView)
{
    makeView();
    DM_Workbench *wb = view->getWorkbench();
    SI_MemoryPages *pages = wb->getMemoryList();
    ASSERT_NE(pages, nullptr);
    // The page of the view tool is shown.
    auto *strip = dynamic_cast<SI_MemoryButtons *>(pages->getPage(pages->getCurrentPage()));
    ASSERT_NE(strip, nullptr);
    DM_State *current = static_cast<DM_State *>(strip->getOwner());
    ASSERT_NE(dynamic_cast<DM_ViewState *>(current), nullptr);

    DM_ViewCollection &views = DM_ViewState::viewCollection();
    views.removeMemory("3", current);
    active()->getViewState().rotate(2, 35.0f);
    const UT_Matrix4 stored = active()->getViewState().block().rotation;
    UI_Value key('#');
    UI_Event e(&key, nullptr, nullptr, 0);
    e.state.modifiers = UI_MOD_SHIFT;
    EXPECT_EQ(view->handlePaneEvent(&e), 1);
    ASSERT_NE(views.findMemory("3"), nullptr);
    key.setValue('3');

    active()->getViewState().rotate(1, 60.0f);
    EXPECT_NE(active()->getViewState().block().rotation, stored);
    strip->select("3", 0);
    EXPECT_EQ(active()->getViewState().block().rotation, stored);

    // Without toolbars the plain digit is the way back: it recalls the
    // memory, and the layout keeps showing the view's one viewport.
    DM_ViewLayout &layout = wb->layout();
    const int mode = layout.getMode(), single = layout.singleIndex();
    active()->getViewState().rotate(1, 60.0f);
    EXPECT_NE(active()->getViewState().block().rotation, stored);
    e.state.modifiers = 0;
    EXPECT_EQ(view->handlePaneEvent(&e), 1);
    EXPECT_EQ(active()->getViewState().block().rotation, stored);
    EXPECT_EQ(layout.getMode(), mode);
    EXPECT_EQ(layout.singleIndex(), single);
    for (const char *n : {"0", "3"})
        views.removeMemory(n, current);
}

TEST_F(JEDI_ViewTest, TheOriginDisplayFlagReachesTheDrawableAtOnce)
{
    OBJ_Node *a = geometry("a");
    ASSERT_NE(a, nullptr);
    a->setOriginDisplay(1);
    makeView();
    UI3D_Detail *d = view->findRecord(a)->detail();
    ASSERT_NE(d, nullptr);
    // A record made for an object that already shows its origin.
    EXPECT_NE(d->getDetailFlags() & UI3D_DETAIL_SHOW_AXES, 0u);
    // Switching the flag is a flag change of the object, neither its
    // picked nor its display flag: the drawable follows it anyway.
    a->setOriginDisplay(0);
    EXPECT_EQ(d->getDetailFlags() & UI3D_DETAIL_SHOW_AXES, 0u);
    a->setOriginDisplay(1);
    pump();
    EXPECT_NE(d->getDetailFlags() & UI3D_DETAIL_SHOW_AXES, 0u);
}

// The view's states by the panel flag: the view state springs in on key
// number 50 (Space) in a view without a panel and on no key in one with a
// panel; the panel state, made only with the flag, springs in on key
// number 16 (P). Key numbers: letters 1 to 26, Space 50.
TEST_F(JEDI_ViewTest, TheStatesKeepTheirNamesAndKeysByThePanelFlag)
{
    const struct {
        int panel;
        int viewKey;
        bool hasPanelState;
    } cases[] = {{0, 50, false}, {1, 0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.panel);
        view.reset(new JEDI_View(objects, "gadview", "Gadget Viewer", nullptr, 0, 0, 0, 0,
                                 0, 0, nullptr, nullptr, 1, 1, 0, 0, c.panel, nullptr));
        pump();
        ASSERT_NE(view->getViewState(), nullptr);
        EXPECT_STREQ(view->getViewState()->getName(), "objectview");
        EXPECT_STREQ(view->getViewState()->getLabel(), "View");
        EXPECT_EQ(view->getViewState()->getHotkey(), c.viewKey);
        DM_State *panel = view->getPanelState();
        ASSERT_EQ(panel != nullptr, c.hasPanelState);
        if (!panel)
            continue;
        EXPECT_STREQ(panel->getName(), "panel");
        EXPECT_STREQ(panel->getLabel(), "Panel");
        EXPECT_STREQ(panel->getCursorName(), "iris");
        EXPECT_EQ(panel->getHotkey(), 16);
        EXPECT_EQ(view->getWorkbench()->getCurrentState(), panel);
    }
}

// Rebuilding the panel state makes a fresh one (no mouse state kept) that
// is the view's current state and still names the view's viewer.
TEST_F(JEDI_ViewTest, RebuildingThePanelStateMakesANewOne)
{
    makeView();
    view->assignViewerId(7);
    auto *old = dynamic_cast<ODIN_PanelState *>(view->getPanelState());
    ASSERT_NE(old, nullptr);
    old->sendPickEvent(5, 3, 4);
    ASSERT_EQ(old->getLastButtons(), 5);
    view->rebuildPanelState();
    pump();
    auto *made = dynamic_cast<ODIN_PanelState *>(view->getPanelState());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getLastButtons(), 0);
    EXPECT_EQ(made->getLastX(), 0);
    EXPECT_EQ(made->getViewerId(), 7);
    EXPECT_EQ(made->getHotkey(), 16);
    EXPECT_EQ(view->getWorkbench()->getCurrentState(), made);
}

// The view state's toolbox gadget is the view's "view.toolbox".
TEST_F(JEDI_ViewTest, TheViewStatesToolboxIsTheViews)
{
    makeView();
    DM_ViewData *vd = view->getViewData();
    ASSERT_NE(vd, nullptr);
    std::unique_ptr<DM_ViewButtonState> tool(new DM_ViewButtonState(
        view->getWorkbench(), 0, nullptr, "boxed", "Boxed", nullptr, 1));
    UI_Feel box(nullptr, 1, 1);
    tool->setObjectSymbol("toolbox", &box, 0);
    view->setViewState(std::move(tool));
    EXPECT_EQ(vd->getObjectSymbol("view.toolbox"), &box);
    vd->removeObjectSymbol("view.toolbox");
    view->getViewState()->removeObjectSymbol("toolbox");
}

// A look given to the view reaches its switch, toolbox and tools gadgets
// too.
TEST_F(JEDI_ViewTest, TheViewsLookReachesItsToolGadgets)
{
    makeView();
    DM_ViewData *vd = view->getViewData();
    ASSERT_NE(vd, nullptr);
    UI_Feel gadgets[3] = {UI_Feel(nullptr, 1, 1), UI_Feel(nullptr, 1, 1),
                          UI_Feel(nullptr, 1, 1)};
    const char *names[3] = {"switch.gad", "toolbox.gad", "viewTools.gad"};
    for (int i = 0; i < 3; i++)
        vd->setObjectSymbol(names[i], &gadgets[i], 0);
    UI_Look look;
    view->setBackgroundLook(&look, nullptr);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(gadgets[i].getLook(), &look);
        vd->removeObjectSymbol(names[i]);
    }
}
