// A level-of-detail operator's output drawn by the player's object view
// under a private X server: the view picks the cache's level by camera
// distance (the full mesh close up, the coarsest level from afar) and
// draws it.
#include "gu/GU_Detail.h"
#include "gu/poly/GU_LODMeshCache.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "sop/SOP_Node.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvWiredTree.h"
#include "tests/viewer/DM_DialogEnv.h"
#include "ui/UI_Queue.h"
#include "util/UT_ErrorManager.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"
#include "viewer/JEDI_View.h"
#include "viewer/UI3D_Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

// Builds a director with an object network, opens a viewer on it and draws single frames by hand,
// so a test can move the camera and then read back what the drawing chose. SetUp installs the
// director, the event queue and the renderer as process-wide state, and TearDown withdraws them
// again. A test creates its nodes first, calls makeView once, then calls frameFrom for each camera
// distance.
class JEDI_LodDrawTest : public kvtest::RenderContextTest {
protected:
    void SetUp() override
    {
        kvtest::RenderContextTest::SetUp();
        // Returning here leaves director null, which is how TearDown knows that there is nothing
        // of its own to undo.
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
            // The view goes first, since it was built on a network obtained from the director and
            // uses the globals cleared below.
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
    // Runs a fixed eight passes instead of looping until the queue is empty, so events that keep
    // posting others cannot hang the test.
    void pump()
    {
        for (int i = 0; i < 8; i++)
            queue.deliverPass();
    }
    // The player's view and its current viewport, 100 by 100 pixels.
    DM_Viewport *makeView()
    {
        view.reset(new JEDI_View(objects, "gadview", "Gadget Viewer", nullptr, 0, 0, 0,
                                 0, 0, 0, nullptr, nullptr, 1, 1, 0, 0, 1, nullptr));
        view->setAlwaysUpdate(1);
        pump();
        DM_Viewport *vp = view->getWorkbench()->getActive();
        if (vp)
            vp->setPaneSize(100, 100);
        return vp;
    }
    // The camera on +z at distance z, looking at the origin; one frame.
    void frameFrom(DM_Viewport *vp, float z)
    {
        GR_ViewState &vs = vp->getViewState();
        // The translation is written straight into the block, so the next line raises the dirty
        // flags by hand.
        vs.block().t.assign(0, 0, z);
        vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        // Black, so a non-zero pixel must come from something drawn over the background.
        vs.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, 0, 0, 0);
        vs.setDisplayMode(2);
        theRender->setContext(theWindow, 1);
        UI3D_SceneLook *look = vp->getSceneLook();
        look->renderBackground(theRender, 0, 0, 100, 100, 0);
        for (int i = 0; i < vp->getChildCount(); i++)
            if (auto *d = dynamic_cast<UI3D_Detail *>(vp->getChild(i)->getLook())) {
                // The view state is lent to the detail for this one render call and taken back
                // afterwards.
                d->setDrawView(&vs);
                d->render(theRender, 0, 0, 100, 100, nullptr);
                d->setDrawView(nullptr);
            }
        look->renderForeground(theRender, 0, 0, 100, 100, 0);
    }

    UI_Queue queue{4096};
    std::ostringstream errors;
    std::unique_ptr<DM_DialogEnv> dialogEnv;
    std::unique_ptr<OP_Director> director;
    // Borrowed from director, not owned here.
    OP_Network *objects = nullptr;
    std::unique_ptr<JEDI_View> view;
};

TEST_F(JEDI_LodDrawTest, TheViewPicksTheLevelByCameraDistance)
{
    auto *geo = dynamic_cast<OBJ_Node *>(objects->createNode("geo", "geo1"));
    ASSERT_NE(geo, nullptr);
    auto *sphere = dynamic_cast<SOP_Node *>(geo->createNode("sphere", "sphere1"));
    auto *lod = dynamic_cast<SOP_Node *>(geo->createNode("lod", "lod1"));
    ASSERT_TRUE(sphere && lod);
    sphere->setInt("type", 0, 0, 1);
    sphere->setInt("freq", 0, 0, 8);
    lod->setInput(0, sphere);
    lod->setFloat("minpercent", 10, 0, 0);
    // Both the operator and its object need the display flag for the geometry to be drawn.
    lod->setFlag('d', 1);
    geo->setFlag('d', 1);
    DM_Viewport *vp = makeView();
    ASSERT_NE(vp, nullptr);

    frameFrom(vp, 1.5f);
    // Fetched once after the first frame; the later checks read the current level through this
    // same pointer.
    auto *cache = dynamic_cast<GU_LODMeshCache *>(lod->getOutputDetail()->lodCache());
    ASSERT_NE(cache, nullptr) << errors.str();
    const int levels = cache->getLevelCount();
    // At least three levels leave one between the finest and the coarsest: with three, the indices
    // are 0, 1 and 2, the middle distance may give 1 or 2, and the farthest must give 2.
    ASSERT_GT(levels, 2);
    // Close up the full mesh, and it is drawn.
    EXPECT_EQ(cache->getCurrentLevel(), 0);
    // Read before the next frameFrom draws over it; (50, 50) is the middle of the 100 by 100 pane,
    // where the origin projects.
    const std::vector<unsigned char> centre = pixel(50, 50);
    EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 0);

    frameFrom(vp, 8.0f);
    const int middle = cache->getCurrentLevel();
    EXPECT_GT(middle, 0);
    frameFrom(vp, 400.0f);
    EXPECT_EQ(cache->getCurrentLevel(), levels - 1);
    EXPECT_GE(levels - 1, middle);
}

} // namespace
