// The pick events of an object view's panel state: what a pointer record
// and a time step send to the listeners, the hit a listener resolves
// (against a numpy ray-box intersection), rays cast only on request and
// only once per event, positions outside the viewport.
#include "viewer/ODIN_PanelState.h"

#include "input/UT_InputEvents.h"
#include "input/UT_PlayState.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "tests/viewer/DM_SceneTeardown.h"
#include "ui/UI_Queue.h"
#include "util/UT_CallbackList.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "ui/UI_Value.h"
#include "viewer/DM_SceneLists.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"
#include "viewer/ODIN_ViewOwner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A pick listener: keeps a copy of every event, resolving those it is
// told to.
struct Listener {
    int resolveEach = 0;
    int resolveTwice = 0;
    std::vector<JEDI_PickEvent> heard;
    static void callback(void *data, void *event)
    {
        Listener *l = static_cast<Listener *>(data);
        JEDI_PickEvent *e = static_cast<JEDI_PickEvent *>(event);
        if (l->resolveEach)
            e->resolve();
        if (l->resolveTwice) {
            // The second call must leave the resolved event alone.
            const OP_Node *first = e->hitObject;
            e->hitObject = nullptr;
            e->resolve();
            if (!e->hitObject)
                e->hitObject = const_cast<OP_Node *>(first);
            else
                e->hitState = 99;
        }
        l->heard.push_back(*e);
    }
};

class ODIN_PanelStateTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        myStatus.reset(new DM_StatusLine(&myStatusText));
        myScene.reset(new DM_SceneManager(myStatus.get()));
        myScene->makeStandardViews(0, 0);
        myVp = myScene->findViewport("persp1");
        myVp->setPaneSize(200, 100);
        // The view rectangle a draw of the 200 by 100 pane places.
        GR_ViewBlock &view = myVp->getViewState().block();
        view.x1 = 0;
        view.x2 = 199;
        view.y1 = 0;
        view.y2 = 99;
        myScene->setCurrent(myVp);
        myOwner.reset(new ODIN_NetworkOwner(objects, myScene.get()));
        myState.reset(new ODIN_PanelState(myOwner.get(), myScene.get()));
        myState->setViewerId(7);
        UTgetCallbackList()->add(&myHandle, &myListener, &Listener::callback);
    }
    void TearDown() override
    {
        UTgetCallbackList()->remove(myHandle);
        myState.reset();
        DMdeleteScene(myScene);
        myStatus.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        kvtest::WiredTree::TearDown();
    }
    OBJ_Node *box(const char *name, float x, float y, float z)
    {
        OBJ_Node *o = dynamic_cast<OBJ_Node *>(objects->createNode("geo", name));
        if (!o || !o->createNode("box", "box1"))
            return nullptr;
        o->getChild(0)->setFlag('d', 1);
        o->setFloat("t", x, 0, 0);
        o->setFloat("t", y, 1, 0);
        o->setFloat("t", z, 2, 0);
        return o;
    }
    // The pane pixel of a world point.
    void project(const UT_Vector3 &p, int &x, int &y)
    {
        float fx = 0, fy = 0;
        ASSERT_EQ(myVp->projectToPane(p, &fx, &fy), 0);
        x = int(fx);
        y = int(fy);
    }

    // The one object o of many primitives: a polygon sphere of 12 rows and
    // 16 columns, its operator sop shown.
    void manyFacedSphere(OBJ_Node *&o, OP_Node *&sop)
    {
        o = dynamic_cast<OBJ_Node *>(objects->createNode("geo", "ball"));
        ASSERT_NE(o, nullptr);
        sop = o->createNode("sphere", "sphere1");
        ASSERT_NE(sop, nullptr);
        sop->setFlag('d', 1);
        sop->setInt("type", 1, 0, 0);
        sop->setInt("rows", 12, 0, 0);
        sop->setInt("cols", 16, 0, 0);
    }

    // A click at (x, y) over the one object o of many primitives: the
    // event, resolved as a hit of o, and o's record.
    void clickManyPrimitives(OBJ_Node *o, int x, int y, JEDI_PickEvent &e, ODIN_Record &record)
    {
        myListener.heard.clear();
        myState->sendPickEvent(1, x, y);
        ASSERT_EQ(myListener.heard.size(), 1u);
        e = myListener.heard[0];
        ASSERT_EQ(e.hitState, CHOP_PICK_HIT);
        EXPECT_EQ(e.hitObject, o);
        std::vector<ODIN_Record> records;
        myOwner->getRecords(records);
        ASSERT_EQ(records.size(), 1u);
        record = records[0];
        ASSERT_GE(record.detail->numPrimitives(), 64u) << "enough primitives for the tree";
    }

    // The event's hit against numpy's first crossing of the ray (pick
    // point through the second point) with the box between lo and hi.
    void expectRayBoxHit(const JEDI_PickEvent &e, float lx, float ly, float lz, float hx,
                         float hy, float hz)
    {
        char args[512];
        std::snprintf(args, sizeof(args), "%.9g %.9g %.9g %.9g %.9g %.9g %g %g %g %g %g %g",
                      e.pickPoint[0], e.pickPoint[1], e.pickPoint[2], e.rayPoint[0],
                      e.rayPoint[1], e.rayPoint[2], lx, ly, lz, hx, hy, hz);
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/viewer/ray_box_ref.py' " + args,
                                     &out),
                  0);
        std::istringstream in(out);
        float want[3] = {0, 0, 0};
        ASSERT_TRUE(bool(in >> want[0] >> want[1] >> want[2])) << out;
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(e.hitPosition[i], want[i], 1e-4) << "axis " << i;
    }

    UI_Queue myQueue{512};
    UI_Value myStatusText;
    std::unique_ptr<DM_StatusLine> myStatus;
    std::unique_ptr<DM_SceneManager> myScene;
    DM_Viewport *myVp = nullptr;
    std::unique_ptr<ODIN_NetworkOwner> myOwner;
    std::unique_ptr<ODIN_PanelState> myState;
    Listener myListener;
    int myHandle = -1;
};

// A click over the box: the resolved hit is the box object at the ray's
// first crossing of its faces (numpy slab test), a primitive number is
// given, and the event carries the viewer id, buttons and the point.
TEST_F(ODIN_PanelStateTest, ResolvedClickHitsTheBox)
{
    OBJ_Node *b = box("geo1", 0.7f, 0.2f, -0.4f);
    OBJ_Node *behind = box("geo2", 0.7f, 0.2f, -8.0f);
    ASSERT_TRUE(b && behind);
    myVp->frameBox(UT_BoundingBox(-1, -1, -1, 2, 2, 1), 3);
    myVp->getViewState().rotate(1, 20.0f);
    myVp->getViewState().rotate(2, -30.0f);
    int x = 0, y = 0;
    project(UT_Vector3(0.8f, 0.3f, -0.4f), x, y);
    myListener.resolveEach = 1;
    myState->sendPickEvent(1 | 4, x, y);
    ASSERT_EQ(myListener.heard.size(), 1u);
    const JEDI_PickEvent &e = myListener.heard[0];
    EXPECT_EQ(e.viewerId, 7);
    EXPECT_EQ(e.sender, myState.get());
    EXPECT_EQ(e.leftButton, 1);
    EXPECT_EQ(e.middleButton, 0);
    EXPECT_EQ(e.rightButton, 1);
    EXPECT_EQ(e.x, x);
    EXPECT_EQ(e.y, y);
    EXPECT_EQ(e.inside, 1);
    ASSERT_EQ(e.hitState, CHOP_PICK_HIT);
    EXPECT_EQ(e.hitObject, b) << "the nearer box wins";
    EXPECT_GE(e.hitPrimitive, 0);

    expectRayBoxHit(e, 0.2f, -0.3f, -0.9f, 1.2f, 0.7f, 0.1f);
    EXPECT_EQ(myState->getRayCount(), 1);
}

// Only displayed objects with picking on are hit, and of two boxes on
// one ray the nearer wins whichever comes first among the records: a
// nearer box left out of the pick lets the ray reach the box behind it,
// and with both left out the event resolves to no hit.
TEST_F(ODIN_PanelStateTest, HiddenOrUnpickableObjectsAreNotHit)
{
    // The far box is made first, so that its record comes first.
    OBJ_Node *behind = box("geo1", 0, 0, 0);
    OBJ_Node *front = box("geo2", 0.7f, 0.2f, -0.4f);
    ASSERT_TRUE(front && behind);
    myVp->frameBox(UT_BoundingBox(-1, -1, -1, 2, 2, 1), 3);
    int x = 0, y = 0;
    project(UT_Vector3(0.7f, 0.2f, -0.4f), x, y);
    // The far box sits on the same ray, five units further on.
    myState->sendPickEvent(0, x, y);
    ASSERT_EQ(myListener.heard.size(), 1u);
    const JEDI_PickEvent &ray = myListener.heard[0];
    UT_Vector3 dir(ray.rayPoint[0] - ray.pickPoint[0], ray.rayPoint[1] - ray.pickPoint[1],
                   ray.rayPoint[2] - ray.pickPoint[2]);
    dir.normalize();
    const UT_Vector3 far = UT_Vector3(0.7f, 0.2f, -0.4f) + dir * 5.0f;
    for (int k = 0; k < 3; k++)
        behind->setFloat("t", far(k), k, 0);
    myListener.resolveEach = 1;
    const struct {
        const char *what;
        int frontDisplay, frontPicking, behindPicking;
        OBJ_Node *hit;
    } cases[] = {
        {"both pickable", 1, 1, 1, front},
        {"front not pickable", 1, 0, 1, behind},
        {"front hidden", 0, 1, 1, behind},
        {"front hidden, behind not pickable", 0, 1, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        front->setDisplay(c.frontDisplay);
        behind->setDisplay(1);
        front->setPickable(c.frontPicking);
        behind->setPickable(c.behindPicking);
        myListener.heard.clear();
        myState->sendPickEvent(1, x, y);
        ASSERT_EQ(myListener.heard.size(), 1u);
        const JEDI_PickEvent &e = myListener.heard[0];
        EXPECT_EQ(e.hitState, c.hit ? CHOP_PICK_HIT : CHOP_PICK_NO_HIT);
        EXPECT_EQ(e.hitObject, c.hit);
        if (!c.hit) {
            EXPECT_EQ(e.hitPrimitive, -1);
        }
    }
}

// A polygon sphere of many faces is hit through the ray tree the state
// keeps for its geometry: the same first crossing as numpy's over the
// sphere's triangles in world space, and after the sphere grows (its
// operator cooks again) the crossing of the new sphere, not the old one.
TEST_F(ODIN_PanelStateTest, AManyFacedSphereIsHitAlsoAfterItChanges)
{
    OBJ_Node *o = nullptr;
    OP_Node *sop = nullptr;
    ASSERT_NO_FATAL_FAILURE(manyFacedSphere(o, sop));
    o->setFloat("t", 0.7f, 0, 0);
    o->setFloat("t", 0.2f, 1, 0);
    o->setFloat("r", 30.0f, 1, 0);
    myVp->frameBox(UT_BoundingBox(-1, -1, -1, 2, 2, 1), 3);
    myVp->getViewState().rotate(1, 20.0f);
    myVp->getViewState().rotate(2, -30.0f);
    int x = 0, y = 0;
    project(UT_Vector3(0.9f, 0.4f, 0.3f), x, y);
    myListener.resolveEach = 1;
    kvtest::ScratchDir dir;
    for (float radius : {1.0f, 1.5f}) {
        SCOPED_TRACE(radius);
        for (int k = 0; k < 3; k++)
            sop->setFloat("rad", radius, k, 0);
        JEDI_PickEvent e;
        ODIN_Record record;
        ASSERT_NO_FATAL_FAILURE(clickManyPrimitives(o, x, y, e, record));
        // The ray and the sphere's triangles (fans of its polygons) in
        // world space.
        const GU_Detail &d = *record.detail;
        std::ostringstream text;
        text.precision(9);
        text << e.pickPoint[0] << ' ' << e.pickPoint[1] << ' ' << e.pickPoint[2] << ' '
             << e.rayPoint[0] << ' ' << e.rayPoint[1] << ' ' << e.rayPoint[2] << '\n';
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *prim = d.primitive(i);
            auto corner = [&](unsigned k) {
                const UT_Vector4 &p = prim->getVertex(k).getPt()->getPos();
                return UT_Vector3(p.x(), p.y(), p.z()) * record.matrix;
            };
            for (unsigned k = 1; k + 1 < unsigned(prim->getVertexCount()); k++)
                for (const UT_Vector3 &c : {corner(0), corner(k), corner(k + 1)})
                    text << c.x() << ' ' << c.y() << ' ' << c.z() << ' ';
            text << '\n';
        }
        const std::string mesh = dir.file("mesh.txt");
        ASSERT_TRUE(kvtest::writeFile(mesh, text.str()));
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/viewer/ray_mesh_ref.py' '" + mesh + "'",
                                     &out),
                  0);
        std::istringstream in(out);
        float want[3] = {0, 0, 0};
        ASSERT_TRUE(bool(in >> want[0] >> want[1] >> want[2])) << out;
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(e.hitPosition[k], want[k], 1e-4) << "axis " << k;
    }
}

// A ray tree the synth's memory budget refuses is no silent miss: the
// pick goes on primitive by primitive (the sphere is still hit where its
// faces are), the refusal is shown on the view's status line once per
// build, and nothing of it is left in the thread's records for the next
// cook to take for its own.
TEST_F(ODIN_PanelStateTest, ARayTreeTheBudgetRefusedIsSaidOnTheStatusLine)
{
    OBJ_Node *o = nullptr;
    OP_Node *sop = nullptr;
    ASSERT_NO_FATAL_FAILURE(manyFacedSphere(o, sop));
    myVp->frameBox(UT_BoundingBox(-1, -1, -1, 1, 1, 1), 3);
    int x = 0, y = 0;
    project(UT_Vector3(0, 0, 1), x, y);
    myListener.resolveEach = 1;
    std::vector<ODIN_Record> records;
    myOwner->getRecords(records);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_GE(records[0].detail->numPrimitives(), 64u);
    UTgetErrorManager()->clearErrors();
    myStatusText.setValue("");
    // Room for the cooked sphere, none for its tree.
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 64);
    JEDI_PickEvent e;
    ODIN_Record record;
    ASSERT_NO_FATAL_FAILURE(clickManyPrimitives(o, x, y, e, record));
    UT_MemoryBudget::setLimit(0);
    const std::string shown = myStatusText.getString() ? myStatusText.getString() : "";
    EXPECT_NE(shown.find("Ray tree: "), std::string::npos) << shown;
    EXPECT_NEAR(e.hitPosition[2], 1.0f, 0.05f);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);

    // The failed build is kept until the sphere changes: a second pick
    // says nothing again.
    myStatusText.setValue("");
    ASSERT_NO_FATAL_FAILURE(clickManyPrimitives(o, x, y, e, record));
    EXPECT_STREQ(myStatusText.getString(), "");
}

// A spline surface in a detail of many primitives is hit through the ray
// tree too, and the event carries the surface's own (u, v): the flat NURB
// grid of 4 x 4 evenly spaced CVs over the unit square is S(u, v) = (u, v,
// 0), so a click over (0.7, 0.3) picks u = 0.7, v = 0.3 (the polygon grid
// far away only makes the detail big enough for the tree).
TEST_F(ODIN_PanelStateTest, ASurfaceInABigDetailAnswersItsParameters)
{
    auto *o = dynamic_cast<OBJ_Node *>(objects->createNode("geo", "sheet"));
    ASSERT_NE(o, nullptr);
    OP_Node *surface = o->createNode("grid", "grid1");
    OP_Node *far = o->createNode("grid", "grid2");
    OP_Node *merge = o->createNode("merge", "merge1");
    ASSERT_TRUE(surface && far && merge);
    surface->setInt("type", 2, 0, 0);
    for (int k = 0; k < 2; k++) {
        surface->setFloat("size", 1, k, 0);
        surface->setFloat("t", 0.5f, k, 0);
        far->setFloat("t", 50, k, 0);
    }
    surface->setInt("rows", 4, 0, 0);
    surface->setInt("cols", 4, 0, 0);
    far->setInt("type", 0, 0, 0);
    merge->setInput(0, surface);
    merge->setInput(1, far);
    merge->setFlag('d', 1);
    myVp->frameBox(UT_BoundingBox(0, 0, -0.5f, 1, 1, 0.5f), 3);
    int x = 0, y = 0;
    project(UT_Vector3(0.7f, 0.3f, 0), x, y);
    myListener.resolveEach = 1;
    JEDI_PickEvent e;
    ODIN_Record record;
    ASSERT_NO_FATAL_FAILURE(clickManyPrimitives(o, x, y, e, record));
    EXPECT_EQ(e.hitPrimitive, 0);
    // A pixel is about 0.003 of the square here.
    EXPECT_NEAR(e.hitU, e.hitPosition[0], 1e-4);
    EXPECT_NEAR(e.hitV, e.hitPosition[1], 1e-4);
    EXPECT_NEAR(e.hitU, 0.7f, 0.01f);
    EXPECT_NEAR(e.hitV, 0.3f, 0.01f);
}

// The hit of a spline surface carries the surface's unit parameters and
// its own point, whether the detail is small (the detail's ray query) or
// big enough for the ray tree (a far polygon grid merged in). A Bezier
// grid of 7 x 7 evenly spaced CVs over the unit square is two cubic spans
// each way with evenly spaced CVs in each, so in unit parameters S(u, v) =
// (u, v, 0) (worked by hand): a click over (0.7, 0.3) answers (0.7, 0.3)
// and neither the span parameters (1.4, 0.6) nor none at all.
TEST_F(ODIN_PanelStateTest, ASurfaceHitAnswersItsUnitParameters)
{
    const struct {
        const char *name;
        bool bigDetail;
    } cases[] = {{"one surface", false}, {"surface in a big detail", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *o = dynamic_cast<OBJ_Node *>(objects->createNode("geo", nullptr));
        ASSERT_NE(o, nullptr);
        OP_Node *surface = o->createNode("grid", "grid1");
        ASSERT_NE(surface, nullptr);
        surface->setInt("type", 3, 0, 0);
        for (int k = 0; k < 2; k++) {
            surface->setFloat("size", 1, k, 0);
            surface->setFloat("t", 0.5f, k, 0);
        }
        surface->setInt("rows", 7, 0, 0);
        surface->setInt("cols", 7, 0, 0);
        OP_Node *shown = surface;
        if (c.bigDetail) {
            OP_Node *far = o->createNode("grid", "grid2");
            OP_Node *merge = o->createNode("merge", "merge1");
            ASSERT_TRUE(far && merge);
            far->setInt("type", 0, 0, 0);
            for (int k = 0; k < 2; k++)
                far->setFloat("t", 50, k, 0);
            merge->setInput(0, surface);
            merge->setInput(1, far);
            shown = merge;
        }
        shown->setFlag('d', 1);
        myVp->frameBox(UT_BoundingBox(0, 0, -0.5f, 1, 1, 0.5f), 3);
        int x = 0, y = 0;
        project(UT_Vector3(0.7f, 0.3f, 0), x, y);
        myListener.resolveEach = 1;
        myListener.heard.clear();
        myState->sendPickEvent(1, x, y);
        ASSERT_EQ(myListener.heard.size(), 1u);
        const JEDI_PickEvent &e = myListener.heard[0];
        ASSERT_EQ(e.hitState, CHOP_PICK_HIT);
        EXPECT_EQ(e.hitObject, o);
        EXPECT_EQ(e.hitPrimitive, 0);
        // A pixel is about 0.003 of the square here.
        EXPECT_NEAR(e.hitU, 0.7f, 0.01f);
        EXPECT_NEAR(e.hitV, 0.3f, 0.01f);
        EXPECT_NEAR(e.hitPosition[0], e.hitU, 1e-4);
        EXPECT_NEAR(e.hitPosition[1], e.hitV, 1e-4);
        EXPECT_NEAR(e.hitPosition[2], 0.0f, 1e-4);
        objects->destroyNode(o);
    }
}

// A near plane as close to the eye as a camera's 0.001, with the box ten
// units away: the hit keeps its digits (a ray taken as the difference of
// the eye and the near-plane point would be off by hundredths).
TEST_F(ODIN_PanelStateTest, ATinyNearPlaneKeepsTheHitPrecise)
{
    OBJ_Node *b = box("geo1", 0.7f, 0.2f, -0.4f);
    ASSERT_NE(b, nullptr);
    myVp->frameBox(UT_BoundingBox(-6, -6, -6, 7, 7, 6), 3);
    myVp->getViewState().rotate(1, 20.0f);
    myVp->getViewState().rotate(2, -30.0f);
    myVp->getViewState().block().nearDist = 0.001f;
    int x = 0, y = 0;
    project(UT_Vector3(0.8f, 0.3f, -0.4f), x, y);
    myListener.resolveEach = 1;
    myState->sendPickEvent(1, x, y);
    ASSERT_EQ(myListener.heard.size(), 1u);
    const JEDI_PickEvent &e = myListener.heard[0];
    ASSERT_EQ(e.hitState, CHOP_PICK_HIT);
    EXPECT_EQ(e.hitObject, b);
    expectRayBoxHit(e, 0.2f, -0.3f, -0.9f, 1.2f, 0.7f, 0.1f);
}

// Rays are cast only when a listener asks, once per event; an event
// that misses resolves to 0; a position outside the viewport still goes
// out, with inside 0 and u, v beyond 0..1.
TEST_F(ODIN_PanelStateTest, RaysOnlyOnRequestAndOnce)
{
    ASSERT_TRUE(box("geo1", 0, 0, 0));
    myVp->frameBox(UT_BoundingBox(-1, -1, -1, 1, 1, 1), 3);
    int x = 0, y = 0;
    project(UT_Vector3(0, 0, 0), x, y);
    for (int i = 0; i < 3; i++)
        myState->sendPickEvent(0, x, y);
    EXPECT_EQ(myListener.heard.size(), 3u);
    EXPECT_EQ(myState->getRayCount(), 0);
    EXPECT_EQ(myListener.heard[2].hitState, CHOP_PICK_UNRESOLVED);
    EXPECT_EQ(myListener.heard[2].hitPrimitive, -1);

    myListener.resolveEach = 1;
    myListener.resolveTwice = 1;
    myState->sendPickEvent(0, x, y);
    EXPECT_EQ(myState->getRayCount(), 1);
    EXPECT_EQ(myListener.heard.back().hitState, CHOP_PICK_HIT);

    struct Case {
        int x, y;
        int inside;
    };
    const Case cases[] = {{-5, 10, 0}, {200, 10, 0}, {10, 100, 0},
                          {10, -1, 0}, {199, 99, 1}, {0, 0, 1}};
    myListener.resolveTwice = 0;
    short left = 0, right = 0, bottom = 0, top = 0;
    myVp->getViewState().viewportBox(left, right, bottom, top);
    ASSERT_GT(right - left, 0);
    ASSERT_GT(top - bottom, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        myState->sendPickEvent(0, c.x, c.y);
        const JEDI_PickEvent &e = myListener.heard.back();
        EXPECT_EQ(e.inside, c.inside);
        EXPECT_EQ(e.u >= 0 && e.u <= 1 && e.v >= 0 && e.v <= 1, c.inside == 1);
        // u and v: the point over the view rectangle's width and height
        // (right - left, top - bottom), also outside it.
        EXPECT_FLOAT_EQ(e.u, float(c.x) / float(right - left));
        EXPECT_FLOAT_EQ(e.v, float(c.y) / float(top - bottom));
        // The corners of the pane see past the unit box.
        EXPECT_EQ(e.hitState, CHOP_PICK_NO_HIT);
    }
}

// Pointer records arrive in screen rows from the top and go out counted
// from the bottom; a time step repeats the last position and buttons.
// The pick point is the point on the near plane under the pixel's centre,
// as the viewport maps its pixels: it projects back to that pixel, lies
// at the near distance in front of the eye, and the second ray point is one
// unit further along the line from the eye.
TEST_F(ODIN_PanelStateTest, PickPointLiesOnTheNearPlaneUnderThePixel)
{
    const int pixels[][2] = {{0, 0}, {100, 50}, {37, 81}, {199, 99}};
    for (const auto &px : pixels) {
        SCOPED_TRACE(testing::Message() << px[0] << "," << px[1]);
        myListener.heard.clear();
        myState->sendPickEvent(0, px[0], px[1]);
        ASSERT_EQ(myListener.heard.size(), 1u);
        const JEDI_PickEvent &e = myListener.heard[0];
        const UT_Vector3 pick(e.pickPoint[0], e.pickPoint[1], e.pickPoint[2]);
        const UT_Vector3 second(e.rayPoint[0], e.rayPoint[1], e.rayPoint[2]);
        float fx = 0, fy = 0;
        ASSERT_EQ(myVp->projectToPane(pick, &fx, &fy), 0);
        EXPECT_NEAR(fx, px[0], 1e-3);
        EXPECT_NEAR(fy, px[1], 1e-3);
        GR_ViewState &vs = myVp->getViewState();
        const GR_ProjectionWindow win = vs.computeProjection(200, 100);
        vs.updateView();
        UT_Vector3 inView;
        pick.multiply(inView, vs.viewTransform());
        EXPECT_NEAR(inView.z(), -win.nearDist, 1e-4);
        UT_Vector3 step = second - pick;
        EXPECT_NEAR(step.length(), 1.0f, 1e-5);
        vs.updateInverse();
        UT_Vector3 eye;
        UT_Vector3(0, 0, 0).multiply(eye, vs.inverseTransform());
        UT_Vector3 fromEye = pick - eye;
        fromEye.normalize();
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(step(i), fromEye(i), 1e-4) << "axis " << i;
    }
}

// The plane coordinates are the pick point in view space: the pixel
// centre's place on the near-plane window, over the near distance in a
// perspective view and as it stands in an orthographic one. In the
// orthographic top view the ray runs straight down the view's axis (world
// -y once it is framed from the top, worked by hand), so a click over the
// box hits its top face where numpy's slab test meets the line from the
// pick point straight down.
TEST_F(ODIN_PanelStateTest, PlaneCoordinatesAndTheOrthographicRay)
{
    OBJ_Node *b = box("geo1", 0.7f, 0.2f, -0.4f);
    ASSERT_NE(b, nullptr);
    const struct {
        const char *viewport;
        bool ortho;
        int plane; // the framing plane: 3 front, 5 top
    } cases[] = {{"persp1", false, 3}, {"top1", true, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.viewport);
        DM_Viewport *vp = myScene->findViewport(c.viewport);
        ASSERT_NE(vp, nullptr);
        vp->setPaneSize(200, 100);
        GR_ViewBlock &view = vp->getViewState().block();
        view.x1 = 0;
        view.x2 = 199;
        view.y1 = 0;
        view.y2 = 99;
        myScene->setCurrent(vp);
        vp->frameBox(UT_BoundingBox(-1, -1, -1, 2, 2, 1), c.plane);
        GR_ViewState &vs = vp->getViewState();
        ASSERT_EQ(vs.isOrtho() != 0, c.ortho);
        int x = 0, y = 0;
        float fx = 0, fy = 0;
        ASSERT_EQ(vp->projectToPane(UT_Vector3(0.8f, 0.3f, -0.4f), &fx, &fy), 0);
        x = int(fx);
        y = int(fy);
        myListener.heard.clear();
        myListener.resolveEach = 1;
        myState->sendPickEvent(1, x, y);
        ASSERT_EQ(myListener.heard.size(), 1u);
        const JEDI_PickEvent &e = myListener.heard[0];
        const GR_ProjectionWindow win = vs.computeProjection(200, 100);
        const float vx = win.left + (win.right - win.left) * (float(x) + 0.5f) / 200.0f;
        const float vy = win.bottom + (win.top - win.bottom) * (float(y) + 0.5f) / 100.0f;
        const float depth = c.ortho ? 1.0f : win.nearDist;
        EXPECT_NEAR(e.planeX, vx / depth, 1e-4);
        EXPECT_NEAR(e.planeY, vy / depth, 1e-4);
        ASSERT_EQ(e.hitState, CHOP_PICK_HIT);
        EXPECT_EQ(e.hitObject, b);
        if (!c.ortho)
            continue;
        // The orthographic ray runs along the view's own direction (straight
        // down in a top view), not along world -z from an eye one unit up z:
        // a ray along -z would lie in the top view's picture plane and never
        // reach what the user sees under the mouse.
        const UT_Vector3 pick(e.pickPoint[0], e.pickPoint[1], e.pickPoint[2]);
        const UT_Vector3 step =
            UT_Vector3(e.rayPoint[0], e.rayPoint[1], e.rayPoint[2]) - pick;
        EXPECT_NEAR(step.x(), 0.0f, 1e-5);
        EXPECT_NEAR(step.y(), -1.0f, 1e-5);
        EXPECT_NEAR(step.z(), 0.0f, 1e-5);
        JEDI_PickEvent down = e;
        down.rayPoint[0] = pick.x();
        down.rayPoint[1] = pick.y() - 1.0f;
        down.rayPoint[2] = pick.z();
        expectRayBoxHit(down, 0.2f, -0.3f, -0.9f, 1.2f, 0.7f, 0.1f);
        EXPECT_NEAR(e.hitPosition[1], 0.7f, 1e-4) << "the top face";
    }
}

TEST_F(ODIN_PanelStateTest, PointerRecordsAndTimeSteps)
{
    UTgetInputEvents()->setScreenSize(1280, 720);
    UI_HubRecord rec{};
    rec.x = 40;
    rec.y = 700;
    rec.buttons = 2;
    EXPECT_EQ(UTgetInputEvents()->dispatch(&rec, UI_HUB_POINTER_EVENTS), 1);
    ASSERT_EQ(myListener.heard.size(), 1u);
    EXPECT_EQ(myListener.heard[0].x, 40);
    EXPECT_EQ(myListener.heard[0].y, 720 - 700 - 1);
    EXPECT_EQ(myListener.heard[0].middleButton, 1);
    // Keyboard listeners at the hub are not among the pointer's.
    EXPECT_EQ(UTgetInputEvents()->hasCallbacks(0), 0);

    UTgetPlayState()->notify();
    ASSERT_EQ(myListener.heard.size(), 2u);
    EXPECT_EQ(myListener.heard[1].x, 40);
    EXPECT_EQ(myListener.heard[1].y, 19);
    EXPECT_EQ(myListener.heard[1].middleButton, 1);

    // Gone with the state: nothing more is heard.
    myState.reset();
    UTgetPlayState()->notify();
    UTgetInputEvents()->dispatch(&rec, UI_HUB_POINTER_EVENTS);
    EXPECT_EQ(myListener.heard.size(), 2u);
}

} // namespace
