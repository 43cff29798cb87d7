// The viewport material COP: its parameter layout, its 2 x 2 placeholder,
// its registration with the registry of viewport captures (any viewer or
// the viewer its path names), the viewer menu, and the capture a material
// request gets by W value or by time, on captures taken under the tests'
// own X server.
#include "tests/cop/CopGenFixture.h"

#include <memory>
#include <string>

#include "ch/CH_Manager.h"
#include "cop/COP_ViewportMaterial.h"
#include "op/OP_Director.h"
#include "render/RE_OGLMaterial.h"
#include "render/RE_OGLTexture.h"
#include "render/RE_ViewportTextures.h"
#include "tests/render/RE_TestContext.h"
#include "util/UT_String.h"

namespace {

using coptest::CopFixture;
using coptest::CopParmRow;

// A generated menu's items as "token:label;...": the viewer menu shows each
// panel's path below the channel network.
std::string menuWithLabels(const PRM_Template &t)
{
    std::string got;
    PRM_Name *items = nullptr;
    if (PRM_ChoiceList *m = t.getChoiceListPtr())
        m->getChoiceNames(items);
    for (int i = 0; items && items[i].getToken(); i++)
        got += std::string(i ? ";" : "") + items[i].getToken() + ":" +
               (items[i].getLabel() ? items[i].getLabel() : "");
    return got;
}

class COP_ViewportMaterialTest : public CopFixture {
protected:
    // The registry is emptied once the project is gone: a material's node
    // takes its request back when it is deleted.
    void TearDown() override
    {
        CopFixture::TearDown();
        RE_ViewportTextures::resetForTest();
    }
    COP_ViewportMaterial *viewport(const char *name = "viewport1")
    {
        return add<COP_ViewportMaterial>("viewport", name);
    }
    static RE_ViewportTextures *registry()
    {
        return RE_ViewportTextures::getInstance();
    }
    // A 16 by 16 window on a server of its own, its GL context current:
    // the registry's captures are made there. False when no server runs.
    bool openContext()
    {
        kvtest::openRenderWindow(myX, myRender, myWindow, 16, 16,
                                 "viewport material");
        myHoldX.reset(myX);
        if (!myX->ok())
            return false;
        myRender->setContext(myWindow, 1);
        return true;
    }
    // The captures go before the context they were made on.
    void closeContext()
    {
        RE_ViewportTextures::resetForTest();
        kvtest::closeRenderWindow(myX, myRender, myWindow);
        myHoldX.release();
    }
    kvtest::XvfbServer *myX = nullptr;
    RE_OGLRender *myRender = nullptr;
    RE_Window *myWindow = nullptr;
    std::unique_ptr<kvtest::XvfbServer> myHoldX;
    // A viewer panel operator at /ch/panel/<name>.
    OP_Node *viewerChop(const char *name)
    {
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        OP_Network *net = dynamic_cast<OP_Network *>(ch->findNode("panel"));
        if (!net)
            net = dynamic_cast<OP_Network *>(ch->createNode("ch", "panel"));
        return net ? net->createNode("viewer", name) : nullptr;
    }
};

TEST_F(COP_ViewportMaterialTest, ParameterLayout)
{
    const unsigned TOGGLE = PRM_WORD_TOGGLE, RGB = PRM_WORD_RGB,
                   FLOAT = PRM_WORD_FLOAT, MENU = PRM_WORD_MENU,
                   STRING = PRM_WORD_STRING, INT = PRM_WORD_INT;
    coptest::expectCopLayout("viewport", {9, 4},
        {{"ambdiff", TOGGLE, 1, "1", nullptr},
         {"diff", RGB, 3, "0.8,0.8,0.8", nullptr},
         {"amb", RGB, 3, "1,1,1", nullptr},
         {"spec", RGB, 3, "0.8,0.8,0.8", nullptr},
         {"emit", RGB, 3, "0,0,0", nullptr},
         {"alpha", FLOAT, 1, "1", nullptr},
         {"roughness", FLOAT, 1, "0.05", nullptr},
         {"sblend", MENU, 1, "3", "zero;dcol;omdcol;sa;omsa;da;omda;sas;one"},
         {"dblend", MENU, 1, "4", "one;scol;omscol;sa;omsa;da;omda;zero"},
         {"viewer", STRING, 1, "__anyviewer__", "__anyviewer__"},
         {"filter", TOGGLE, 1, "0", nullptr},
         {"natural", TOGGLE, 1, "0", nullptr},
         {"size", INT, 2, "128,128", nullptr}});
}

TEST_F(COP_ViewportMaterialTest, ViewerMenuListsViewerPanelsDepthFirst)
{
    ASSERT_NE(viewerChop("viewerB"), nullptr);
    ASSERT_NE(viewerChop("viewerA"), nullptr);
    // A channel operator that is no viewer is not listed.
    OP_Network *panel = dynamic_cast<OP_Network *>(
        director->getManager(OP_MANAGER_CHANNELS)->findNode("panel"));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->createNode("constant", "notaviewer"), nullptr);
    OP_OperatorType *op = COPgetOperatorTable()->getOperatorType("viewport");
    const PRM_Template *t = op->getTemplates();
    while (t->getType() && std::string(t->getToken()) != "viewer")
        t++;
    ASSERT_TRUE(t->getType());
    EXPECT_EQ(menuWithLabels(*t), "__anyviewer__:any;/ch/panel/viewerB:panel/viewerB;"
              "/ch/panel/viewerA:panel/viewerA");
}

TEST_F(COP_ViewportMaterialTest, AnyRequestGivesATwoByTwoOfTheRequestedRaster)
{
    COP_ViewportMaterial *m = viewport();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isMaterial());
    OP_Context sized = request(1, 640, 480);
    m->getResolution(sized);
    EXPECT_EQ(sized.xres, 2);
    EXPECT_EQ(sized.yres, 2);
    // Any depth asked other than 0 is 16 bits a channel (depth 1).
    const struct {
        int asked, depth;
    } depths[] = {{0, 0}, {1, 1}, {2, 1}};
    for (const auto &d : depths) {
        SCOPED_TRACE(d.asked);
        OP_Context ctx = request(1, 0, 0, d.asked);
        IMG_Raster *image = cookImage(m, ctx);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getXres(), 2);
        EXPECT_EQ(image->getDepth(), d.depth);
    }
    // A cook into a 640 x 480 destination fills it at that size, cleared.
    IMG_Raster dest(3, 3, 0);
    dest.getPixel(1, 1)->r = 200;
    OP_Context into = request(1, 640, 480);
    into.data = &dest;
    ASSERT_TRUE(m->cook(into));
    EXPECT_EQ(dest.getXres(), 640);
    EXPECT_EQ(dest.getYres(), 480);
    EXPECT_EQ(dest.getPixel(1, 1)->r, 0);
    EXPECT_TRUE(m->flags().timeDependent);
}

TEST_F(COP_ViewportMaterialTest, RegistrationFollowsTheViewerParameter)
{
    OP_Node *viewer = viewerChop("viewer1");
    ASSERT_NE(viewer, nullptr);
    COP_ViewportMaterial *m = viewport();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(registry()->getRequestCount(nullptr), 0);
    RE_OGLMaterial *rm = m->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    ASSERT_NE(rm, nullptr);
    // Default colours and blends, clamped texture without mipmaps.
    EXPECT_FLOAT_EQ(rm->getDiffuse()[0], 0.8f);
    EXPECT_EQ(rm->getBlendSrc(), 3);
    EXPECT_EQ(rm->getBlendDst(), 4);
    COP_MaterialRecord *rec = m->getMaterialData(0.0f, 0);
    EXPECT_EQ(registry()->getRequestCount(nullptr), 1);
    m->getRenderMaterial(1.0f, 1, 0, nullptr, 0);
    m->getRenderMaterial(2.0f, 1, 0, nullptr, 0);
    EXPECT_EQ(registry()->getRequestCount(nullptr), 1);
    EXPECT_EQ(m->getViewer(), nullptr);
    EXPECT_EQ(m->dependencyKinds(viewer), 0u);

    struct Case {
        const char *path;
        OP_Node *viewer;
        int anyCount, viewerCount;
    };
    const Case cases[] = {
        {"/ch/panel/viewer1", viewer, 0, 1},
        {"/ch/panel/viewer1", viewer, 0, 1}, // the same again: no change
        {"/ch/panel/nosuchviewer", nullptr, 1, 0},
        {"", nullptr, 1, 0},
        {"/ch/panel/viewer1", viewer, 0, 1},
        {"__anyviewer__", nullptr, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        m->setString(UT_String(c.path), "viewer", 0, 0.0f);
        m->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
        EXPECT_EQ(m->getViewer(), c.viewer);
        EXPECT_EQ(registry()->getRequestCount(nullptr), c.anyCount);
        EXPECT_EQ(registry()->getRequestCount(viewer), c.viewerCount);
        // A viewer and its network are dependencies by name of the cook.
        const unsigned kinds = c.viewer ? unsigned(OP_DEP_NAME) : 0u;
        EXPECT_EQ(m->dependencyKinds(viewer) & OP_DEP_NAME, kinds);
        EXPECT_EQ(m->dependencyKinds(viewer->getParent()) & OP_DEP_NAME,
                  kinds);
    }

    m->setString(UT_String("/ch/panel/viewer1"), "viewer", 0, 0.0f);
    m->getRenderMaterial(0.0f, 1, 0, nullptr, 0);
    rec = m->getMaterialData(0.0f, 0);
    EXPECT_EQ(rec->textureFlagA, 1);
    EXPECT_EQ(rec->textureFlagB, 1);
    EXPECT_EQ(rec->textureFlagC, 0);
    EXPECT_EQ(rec->hasAlpha, 1);
    EXPECT_EQ(rec->alphaWritesDepth, 0);
    EXPECT_EQ(rec->textureMap, nullptr);
    // No capture yet: no texture.
    EXPECT_EQ(rec->externalTexture, nullptr);
    // Deleting the node withdraws its interest.
    EXPECT_TRUE(comp->destroyNode(m));
    EXPECT_EQ(registry()->getRequestCount(viewer), 0);
    EXPECT_EQ(registry()->getRequestCount(nullptr), 0);
}

// Captures held by the registry for a viewer, made on a real GL context:
// capture k (newest first) is cleared to the grey level k.
TEST_F(COP_ViewportMaterialTest, RequestsAskForTheCaptureOfTheirIndex)
{
    if (!openContext())
        GTEST_SKIP() << myX->why();

    OP_Node *viewer = viewerChop("viewer1");
    ASSERT_NE(viewer, nullptr);
    const int kept = 70;
    registry()->setWanted(viewer, kept);
    for (int k = kept - 1; k >= 0; k--) {
        glClearColor(float(k) / 255.0f, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        registry()->storeSnapshot(viewer, 0, 0, 4, 4);
    }
    ASSERT_EQ(registry()->getTextureCount(viewer), kept);
    // The grey level of a capture texture.
    auto level = [](RE_OGLTexture *t) {
        if (!t)
            return -1;
        glBindTexture(GL_TEXTURE_2D, GLuint(t->getTextureId()));
        std::vector<unsigned char> px(4 * 4 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return int(px[0]);
    };
    ASSERT_EQ(level(registry()->getTexture(viewer, 0)), 0);
    ASSERT_EQ(level(registry()->getTexture(viewer, 5)), 5);

    CH_Manager *ch = OPgetRootManager();
    ch->setFramesPerSecond(30.0f);
    ch->setEvaluateTime(1.0f);
    COP_ViewportMaterial *m = viewport();
    ASSERT_NE(m, nullptr);
    struct Case {
        const char *viewerPath;
        float time;
        int hasW, w;
        int level; // the capture the material gets
    };
    const Case cases[] = {
        {"/ch/panel/viewer1", 1.0f, 1, 5, 5},   // W 5 asks index 5
        {"/ch/panel/viewer1", 1.0f, 1, 0, 0},
        {"/ch/panel/viewer1", 1.0f, 0, 0, 0},   // now: the newest
        {"/ch/panel/viewer1", 3.0f, 0, 0, 60},  // 2 s ahead at 30 fps
        {"/ch/panel/viewer1", 1.2f, 0, 0, 6},
        {"/ch/panel/viewer1", 1.1f, 0, 0, 3},
        {"/ch/panel/viewer1", 1.0f + 0.4f / 30, 0, 0, 0}, // rounds to now
        {"/ch/panel/viewer1", 0.0f, 0, 0, 0},   // before now: the newest
        {"/ch/panel/viewer1", 100.0f, 0, 0, kept - 1}, // past the last
        {"/ch/panel/viewer1", 1.0f, 1, 500, kept - 1},
        {"__anyviewer__", 1.0f, 1, 5, 5},       // any viewer: this one
        {"__anyviewer__", 3.0f, 0, 0, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.viewerPath) + " t " +
                     std::to_string(c.time) + " w " + std::to_string(c.w));
        m->setString(UT_String(c.viewerPath), "viewer", 0, 0.0f);
        int w = c.w;
        RE_OGLMaterial *rm =
            m->getRenderMaterial(c.time, 1, c.hasW, c.hasW ? &w : nullptr, 0);
        ASSERT_NE(rm, nullptr);
        RE_OGLTexture *t = m->getMaterialData(0.0f, 0)->externalTexture;
        EXPECT_EQ(level(t), c.level);
        EXPECT_EQ(rm->getTexture(), t);
    }
    m = nullptr;
    closeContext();
}

// A material kept for its time must not go on showing a capture that the
// registry dropped with its viewer's views since: asked again at the same
// time, it shows the capture kept now, or none.
TEST_F(COP_ViewportMaterialTest, ACaptureDroppedSinceTheLastFillIsNotShown)
{
    if (!openContext())
        GTEST_SKIP() << myX->why();

    OP_Node *viewer = viewerChop("viewer1");
    ASSERT_NE(viewer, nullptr);
    OPgetRootManager()->setEvaluateTime(1.0f);
    COP_ViewportMaterial *m = viewport();
    ASSERT_NE(m, nullptr);
    m->setString(UT_String("/ch/panel/viewer1"), "viewer", 0, 0.0f);
    for (int storeAgain : {1, 0}) {
        SCOPED_TRACE(storeAgain ? "a new capture" : "no capture");
        registry()->setWanted(viewer, 1);
        registry()->storeSnapshot(viewer, 0, 0, 4, 4);
        RE_OGLTexture *first = registry()->getTexture(viewer, 0);
        ASSERT_NE(first, nullptr);
        RE_OGLMaterial *rm = m->getRenderMaterial(1.0f, 1, 0, nullptr, -1);
        ASSERT_NE(rm, nullptr);
        ASSERT_EQ(rm->getTexture(), first);
        // The viewer's views go, and perhaps a new one captures again.
        registry()->forgetViewer(viewer);
        if (storeAgain) {
            registry()->setWanted(viewer, 1);
            registry()->storeSnapshot(viewer, 0, 0, 4, 4);
        }
        RE_OGLTexture *now = registry()->getTexture(viewer, 0);
        rm = m->getRenderMaterial(1.0f, 1, 0, nullptr, -1);
        ASSERT_NE(rm, nullptr);
        EXPECT_EQ(rm->getTexture(), now);
        EXPECT_EQ(m->getMaterialData(0.0f, 0)->externalTexture, now);
        registry()->forgetViewer(viewer);
    }
    m = nullptr;
    closeContext();
}

} // namespace
