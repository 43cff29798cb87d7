// The 3D scene gadget: the display-list slots, the fade of a pane that keeps
// its last picture (against a Python transcription), the zero-scale check;
// under a private X server the display lists a detail makes, window points
// turned into rays against gluUnProject, a singular view, and the fade
// drawn over the kept picture and read back from the back buffer.
#include "viewer/UI3D_Scene.h"

#include "ch/CH_Manager.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_Primitive.h"
#include "gu/cache/GU_SurfaceCache.h"
#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_MaterialSource.h"
#include "render/RE_OGLMaterial.h"
#include "input/UT_MinimizeNotifier.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Plane.h"
#include "math/UT_Vector3.h"
#include "render/RE_Light.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "tests/render/RE_TestContext.h"
#include "ui/UI_Event.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "util/UT_Budget.h"
#include "util/UT_Env.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PerfMonitor.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

TEST(UI3D_SceneTest, ListSlotsStayAmongTheSixty)
{
    struct Case {
        int level, variant, slot;
    } cases[] = {
        {0, 0, 0}, {3, 2, 20}, {9, 5, 59},
        {10, 0, 54},  // a level past the last uses the last
        {-1, 3, 3},   // below the first, the first
        {40, 9, 59},  // both past their ends
        {2, -4, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << "," << c.variant);
        EXPECT_EQ(UI3DlistIndex(c.level, c.variant), c.slot);
    }
}

// Expected values from a Python transcription of the fade:
//   a = alpha**4; f = a if k < 0 else sum(a**i for i in 1..k)
//   f = f*0.98039216 + 0.019607844 when 0 < f < 1; k = ceil(ms*fps/1000)
TEST(UI3D_SceneTest, FadeSumsThePowersOfTheFramesPassed)
{
    struct Case {
        float alpha;
        double ms;
        float fps;
        int frames;
        double fade; // >= 1 means an opaque fill
    } cases[] = {
        {0.5f, -1, 30, -1, 0.08088235399999999},   // first fading render
        {0.5f, 0, 30, 0, 0.0},                     // no time: nothing filled
        {0.5f, 100, 30, 3, 0.0849513644296875},
        {0.99f, 40, 25, 1, 0.9613686411312815},
        {0.0f, 33, 30, 1, 0.0},
        {0.9f, 1000, 24, 24, 1.9077448054699406},
        {0.95f, 16.7, 60, 2, 1.4779266812890621},
        {0.999f, 5000, 30, 150, 112.55631856417685},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.alpha << " " << c.ms << " ms");
        const int k = c.ms < 0 ? -1 : UI3DelapsedFrames(c.ms, c.fps);
        EXPECT_EQ(k, c.frames);
        const float f = UI3DfadeAmount(c.alpha, k);
        if (c.fade >= 1)
            EXPECT_GE(f, 1.0f);
        else
            EXPECT_NEAR(f, c.fade, 1e-6);
    }
    // A clock that ran backwards or a rate of 0 counts no frames; a huge
    // gap stays a finite count.
    EXPECT_EQ(UI3DelapsedFrames(-50, 30), 0);
    EXPECT_EQ(UI3DelapsedFrames(50, 0), 0);
    EXPECT_GT(UI3DelapsedFrames(1e300, 30), 0);
}

// Sets an environment variable for one test and forgets the process-wide
// state that read it.
struct SceneEnvSetting {
    SceneEnvSetting(const char *name, const char *value) : name(name)
    {
        UTsetEnv(name, value);
        UI3DresetDetailState();
    }
    ~SceneEnvSetting()
    {
        UTunsetEnv(name);
        UI3DresetDetailState();
    }
    const char *name;
};

UT_Matrix4 sceneScaled(float sx, float sy, float sz)
{
    return UT_Matrix4(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 3, 4, 5, 1);
}

// The head light shines from (30, 30, 100) in the view's own space, above,
// right of and behind the eye, however the view is turned: its world
// direction, taken into the view by the rotation (row vectors), is that
// vector. Worked by hand for quarter turns about z and x.
TEST(UI3D_SceneTest, TheHeadLightKeepsItsPlaceBesideTheEye)
{
    const struct {
        const char *what;
        UT_Matrix4 rotation;
        float world[3];
    } cases[] = {
        {"unturned", UT_Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), {30, 30, 100}},
        {"quarter about z", UT_Matrix4(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
         {30, -30, 100}},
        {"quarter about x", UT_Matrix4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1),
         {30, 100, -30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const UT_Vector3 dir = UI3DheadLightDirection(c.rotation);
        for (int i = 0; i < 3; i++)
            EXPECT_FLOAT_EQ(dir(i), c.world[i]) << "axis " << i;
    }
}

TEST(UI3D_SceneTest, ZeroScaleCheckHidesOnlyWhollyShrunkTransforms)
{
    {
        SceneEnvSetting env("ZANTHOR_CHECK_XFORM", "0.001");
        EXPECT_FLOAT_EQ(UI3DzeroScaleThreshold(), 0.001f);
        UI3D_Detail d;
        struct Case {
            const char *what;
            UT_Matrix4 m;
            int shown;
        } cases[] = {
            {"every axis 0.0001", sceneScaled(0.0001f, 0.0001f, 0.0001f), 0},
            {"one axis 0, the others 1", sceneScaled(0, 1, 1), 1},
            {"every axis 0", sceneScaled(0, 0, 0), 0},
            {"at the threshold", sceneScaled(0.001f, -0.001f, 0.001f), 0},
            {"just past it", sceneScaled(0.0011f, 0, 0), 1},
            {"identity", sceneScaled(1, 1, 1), 1},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(d.setTransform(c.m), c.shown);
            EXPECT_EQ(d.isHidden(), !c.shown);
        }
    }
    // Without the variable nothing is hidden.
    UI3D_Detail d;
    EXPECT_EQ(d.setTransform(sceneScaled(0, 0, 0)), 1);
    EXPECT_FALSE(d.isHidden());
}

TEST(UI3D_SceneTest, NewLooksAreVisibleLitAndDrawnTwice)
{
    UI3D_Detail d;
    const uint32_t f = d.getDetailFlags();
    EXPECT_TRUE(f & UI3D_DETAIL_VISIBLE);
    EXPECT_TRUE(f & UI3D_DETAIL_LIT);
    EXPECT_TRUE(f & UI3D_DETAIL_SECOND_DRAW);
    EXPECT_FALSE(f & UI3D_DETAIL_SHOW_AXES);
    EXPECT_FALSE(d.isTemporary());
    // Second drawing, visible, lit, no display attributes, and the two bits
    // carried for others (0x2, and 0x1000 that makes it pickable).
    EXPECT_EQ(f, 0x4u | 0x10u | 0x200u | 0x400u | 0x2u | 0x1000u);
    EXPECT_TRUE(d.isPickable());
    // Rebuilding is its own field: marking it leaves the axes alone.
    GU_Detail gdp;
    d.setDetail(&gdp);
    EXPECT_TRUE(d.needsRebuild());
    EXPECT_FALSE(d.getDetailFlags() & UI3D_DETAIL_SHOW_AXES);

    // The construction forms keep the detail, the mode and the owner's
    // word, and the second the look's colours; the flags are a new look's.
    const UT_Color red(UT_Color::RGB, 1, 0, 0), blue(UT_Color::RGB, 0, 0, 1);
    UI3D_Detail given(&gdp, 2, 7), coloured(&gdp, 3, 9, red, blue);
    EXPECT_EQ(given.getDetail(), &gdp);
    EXPECT_EQ(given.getMode(), 2);
    EXPECT_EQ(given.getUserWord(), 7);
    EXPECT_EQ(given.getDetailFlags(), f);
    EXPECT_EQ(coloured.getDetail(), &gdp);
    EXPECT_EQ(coloured.getMode(), 3);
    EXPECT_EQ(coloured.getUserWord(), 9);
    EXPECT_EQ(coloured.getDetailFlags(), f);
    EXPECT_EQ(coloured.getBackground(), red);
    EXPECT_EQ(coloured.getForeground(), blue);
}

// Drawing under a private X server: a 100 × 100 window whose back buffer
// is read back.
class UI3D_SceneDrawTest : public kvtest::RenderContextTest {
protected:
    void SetUp() override
    {
        kvtest::RenderContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        UI_Object::setGlobals(nullptr, &myQueue, theRender);
        myManager.reset(new UI_Manager(&myQueue, theRender));
        theRender->setContext(theWindow, 1);
        feel.reset(new UI3D_SceneFeel());
        feel->setPaneSize(100, 100);
        // The camera 5 units back along +z, looking down -z at the origin.
        GR_ViewState &vs = feel->getViewState();
        vs.block().t.assign(0, 0, 5);
        vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        vs.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, 0, 0, 0);
        vs.setDisplayMode(2);
    }
    void TearDown() override
    {
        feel.reset();
        myManager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        UI3DresetDetailState();
        kvtest::RenderContextTest::TearDown();
    }
    // A unit quad in the z = 0 plane centred on the origin.
    static void quad(GU_Detail &gdp)
    {
        GEO_PrimPoly *p = GU_PrimPoly::build(&gdp, 4, 0, 1);
        const float xy[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        for (unsigned k = 0; k < 4; k++)
            p->getVertex(k).getPt()->setPos(UT_Vector4(xy[k][0], xy[k][1], 0, 1));
    }
    // One frame of the pane: background, the detail, the foreground.
    void frame(UI3D_Detail *d)
    {
        UI3D_SceneLook *look = feel->getSceneLook();
        look->renderBackground(theRender, 0, 0, 100, 100, 0);
        if (d) {
            d->setDrawView(&feel->getViewState());
            d->render(theRender, 0, 0, 100, 100, nullptr);
            d->setDrawView(nullptr);
        }
        look->renderForeground(theRender, 0, 0, 100, 100, 0);
    }
    // Pixels of the window whose RGB the test accepts.
    template <typename Accept>
    static int countPixels(Accept accept)
    {
        glFinish();
        std::vector<unsigned char> px(100 * 100 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 100, 100, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            n += accept(px[i], px[i + 1], px[i + 2]) ? 1 : 0;
        return n;
    }
    // Pixels of the window that are not black.
    static int litPixels()
    {
        return countPixels([](int r, int g, int b) { return r || g || b; });
    }

    UI_Queue myQueue{256};
    std::unique_ptr<UI_Manager> myManager;
    std::unique_ptr<UI3D_SceneFeel> feel;
};

TEST_F(UI3D_SceneDrawTest, AStableDetailMakesItsListAtTheThirdRender)
{
    GU_Detail gdp;
    quad(gdp);
    UI3D_Detail d;
    d.setDetail(&gdp);
    const int made[] = {0, 0, 1, 1, 1};
    std::vector<unsigned char> immediate;
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(testing::Message() << "render " << i + 1);
        frame(&d);
        EXPECT_EQ(d.getListsMade(), made[i]);
        EXPECT_EQ(d.getLastListSlot() >= 0, made[i] == 1);
        // The list draws what the immediate draw drew.
        if (i == 0)
            immediate = pixel(50, 50);
        EXPECT_EQ(pixel(50, 50), immediate);
    }
    EXPECT_GT(int(immediate[0]) + immediate[1] + immediate[2], 0);
    EXPECT_EQ(d.getListCount(), 1);
    // Wireframe is a slot of its own.
    feel->getViewState().setDisplayMode(1);
    frame(&d);
    EXPECT_EQ(d.getListCount(), 2);
    // A new mode drops every list; the count starts again.
    d.setMode(1);
    EXPECT_EQ(d.getListCount(), 0);
    frame(&d);
    EXPECT_EQ(d.getListCount(), 0);
}

// A view switched from wire to a shaded mode and back draws its kept wire
// list as it drew the lines directly. The shaded frame lights the detail
// for the first time (its head light); a wire list kept from before, when
// the detail was drawn unlit, must not be replayed lit (its lines came out
// black, or grey in the player, instead of the wire colour).
TEST_F(UI3D_SceneDrawTest, WireDrawsTheSameAfterAShadedFrame)
{
    GU_Detail gdp;
    quad(gdp);
    GR_ViewState &vs = feel->getViewState();
    for (int shaded : {2, 3}) {
        SCOPED_TRACE(testing::Message() << "shaded mode " << shaded);
        UI3D_Detail d;
        d.setDetail(&gdp);
        vs.setDisplayMode(1);
        frame(&d);
        ASSERT_EQ(d.getLastListSlot(), -1);
        const std::vector<unsigned char> direct = pixels(100, 100);
        const int lines = litPixels();
        ASSERT_GT(lines, 0);
        // Not filled: the centre stays black.
        ASSERT_EQ(pixel(50, 50)[0], 0);
        for (int i = 0; i < 2; i++)
            frame(&d);
        ASSERT_GE(d.getLastListSlot(), 0);
        EXPECT_EQ(pixels(100, 100), direct);
        vs.setDisplayMode(shaded);
        frame(&d);
        EXPECT_GT(pixel(50, 50)[0], 0);
        vs.setDisplayMode(1);
        for (int i = 0; i < 2; i++) {
            SCOPED_TRACE(testing::Message() << "wire frame " << i + 1 << " after");
            frame(&d);
            EXPECT_GE(d.getLastListSlot(), 0);
            EXPECT_EQ(litPixels(), lines);
            EXPECT_EQ(pixels(100, 100), direct);
        }
    }
}

// The level of detail shapes what a list holds: a spline surface kept in
// a list at one level is drawn again at a new one when the view's level
// changes (the player's Level of Detail slider), and its samples follow.
TEST_F(UI3D_SceneDrawTest, ANewLevelOfDetailDropsTheListsAndDrawsAfresh)
{
    GU_Detail gdp;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&gdp, 4, 4, 4, 4);
    ASSERT_NE(s, nullptr);
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++)
            s->getVertex(r * 4 + c).getPt()->setPos(
                UT_Vector4(-0.5f + float(c) / 3.0f, -0.5f + float(r) / 3.0f,
                           0.3f * float((r + c) % 2), 1));
    UI3D_Detail d;
    d.setDetail(&gdp);
    GR_ViewState &vs = feel->getViewState();
    auto samplesAt = [&]() {
        const GU_SurfaceCache *cache =
            dynamic_cast<const GU_SurfaceCache *>(GUprimitive(s)->getDisplayCache());
        return cache ? cache->getLod() : -1.0f;
    };
    vs.lod = 1.0f;
    for (int i = 0; i < 3; i++)
        frame(&d);
    ASSERT_EQ(d.getListCount(), 1);
    EXPECT_EQ(samplesAt(), 1.0f);
    struct Step {
        float lod;
        int lists;       // lists held after the frame
        float samples;   // the level of the surface's samples
    } steps[] = {{5.0f, 0, 5.0f}, {5.0f, 0, 5.0f}, {5.0f, 1, 5.0f}, {5.0f, 1, 5.0f},
                 {2.0f, 0, 2.0f}, {1.0f, 0, 1.0f}, {1.0f, 0, 1.0f}, {1.0f, 1, 1.0f}};
    for (const Step &st : steps) {
        SCOPED_TRACE(testing::Message() << "level " << st.lod);
        vs.lod = st.lod;
        frame(&d);
        EXPECT_EQ(d.getListCount(), st.lists);
        EXPECT_EQ(d.getLastListSlot() >= 0, st.lists == 1);
        EXPECT_EQ(samplesAt(), st.samples);
    }
}

// A list holds the drawing the options asked for when it was recorded: a
// change of an option that shapes the drawing (here the wire width) drops
// the lists and the detail is drawn afresh with it; a change of one that
// does not (the pick mask) or of the display mode (a slot of its own)
// keeps them.
TEST_F(UI3D_SceneDrawTest, ChangedDrawingOptionsDropTheLists)
{
    GU_Detail gdp;
    quad(gdp);
    UI3D_Detail d;
    d.setDetail(&gdp);
    GR_ViewState &vs = feel->getViewState();
    vs.setDisplayMode(1);
    for (int i = 0; i < 3; i++)
        frame(&d);
    ASSERT_EQ(d.getListCount(), 1);
    const int thin = litPixels();
    ASSERT_GT(thin, 0);

    vs.pickMask ^= 0x5;
    frame(&d);
    EXPECT_EQ(d.getListCount(), 1);
    EXPECT_EQ(d.getListsMade(), 1);

    vs.wireWidth = 5.0f;
    frame(&d);
    EXPECT_EQ(d.getListCount(), 0);
    const int wide = litPixels();
    EXPECT_GT(wide, thin);
    // Stable again, the wide drawing goes into a new list.
    frame(&d);
    frame(&d);
    EXPECT_EQ(d.getListCount(), 1);
    EXPECT_EQ(d.getListsMade(), 2);
    EXPECT_EQ(litPixels(), wide);

    // The shaded mode is another slot: the wire list stays beside it.
    vs.setDisplayMode(2);
    frame(&d);
    EXPECT_EQ(d.getListCount(), 2);
}

// Each draw of a detail is a performance record: immediate draws as
// "draw    ", list draws as "drawlist", copies as "draw copy    " or
// "drawlist copy", each with "pass N" of the options drawn with.
namespace {
int twoCopies(void *, UT_Matrix4 &out, float, int index)
{
    out.identity();
    return index < 2;
}
} // namespace

TEST_F(UI3D_SceneDrawTest, EveryDrawIsLabelledForThePerformanceMonitor)
{
    UT_PerfMonitor *perf = UTgetPerfMonitor();
    const int oldFlags = perf->getFlags();
    perf->clear();
    perf->setFlags(UT_PerfMonitor::FLAG_ENABLED | 0x80 | UT_PerfMonitor::FLAG_HOLD);
    GU_Detail gdp;
    quad(gdp);
    UI3D_Detail d;
    d.setDetail(&gdp);
    d.setCopyCallback(nullptr, twoCopies);
    // The second pass draws only what a first pass shaded.
    d.setDetailFlag(UI3D_DETAIL_SHADED_ONCE, 1);
    feel->getViewState().transparentPass = 2;
    std::vector<std::string> seen;
    for (int i = 0; i < 3; i++) {
        frame(&d);
        for (int k = 0; k < perf->getHistoryCount(); k++) {
            const UT_PerfEvent *ev = perf->getHistoryEntry(k);
            if (std::string(ev->getName()).compare(0, 4, "draw") == 0)
                seen.push_back(std::string(ev->getName()) + "|" + ev->getDetail());
        }
        perf->clear();
    }
    perf->setFlags(oldFlags);
    // A copy callback lets the first render already keep its list.
    const std::vector<std::string> want = {
        "drawlist|pass 2", "drawlist copy|pass 2", "drawlist copy|pass 2",
        "drawlist|pass 2", "drawlist copy|pass 2", "drawlist copy|pass 2",
        "drawlist|pass 2", "drawlist copy|pass 2", "drawlist copy|pass 2"};
    EXPECT_EQ(seen, want);

    // Without copies the first two renders draw at once.
    feel->getViewState().transparentPass = 1;
    perf->setFlags(UT_PerfMonitor::FLAG_ENABLED | 0x80 | UT_PerfMonitor::FLAG_HOLD);
    UI3D_Detail plain;
    plain.setDetail(&gdp);
    seen.clear();
    for (int i = 0; i < 3; i++) {
        frame(&plain);
        for (int k = 0; k < perf->getHistoryCount(); k++) {
            const UT_PerfEvent *ev = perf->getHistoryEntry(k);
            if (std::string(ev->getName()).compare(0, 4, "draw") == 0)
                seen.push_back(ev->getName());
        }
        perf->clear();
    }
    perf->setFlags(oldFlags);
    EXPECT_EQ(seen, (std::vector<std::string>{"draw    ", "draw    ", "drawlist"}));
}

// The second shading pass draws only the details the first one shaded:
// a detail drawn as wire in the first pass (the alternate style) or not
// drawn in it at all is not drawn again; a shaded one is, also from its
// list once it keeps one.
TEST_F(UI3D_SceneDrawTest, TheSecondPassDrawsOnlyWhatTheFirstShaded)
{
    UT_PerfMonitor *perf = UTgetPerfMonitor();
    const int oldFlags = perf->getFlags();
    GU_Detail gdp;
    quad(gdp);
    struct Case {
        const char *what;
        uint32_t flags; // set on the detail
        int firstPass;  // frames drawn in pass 1 before pass 2
        int drawsInSecond;
    } cases[] = {
        {"shaded in the first pass", 0, 1, 1},
        {"shaded, kept in a list", 0, 3, 1},
        {"wire in the first pass", UI3D_DETAIL_ALTERNATE, 1, 0},
        {"never drawn before", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UI3D_Detail d;
        d.setDetail(&gdp);
        if (c.flags)
            d.setDetailFlag(c.flags, 1);
        feel->getViewState().transparentPass = 1;
        for (int i = 0; i < c.firstPass; i++)
            frame(&d);
        perf->clear();
        perf->setFlags(UT_PerfMonitor::FLAG_ENABLED | 0x80 | UT_PerfMonitor::FLAG_HOLD);
        feel->getViewState().transparentPass = 2;
        frame(&d);
        int draws = 0;
        for (int k = 0; k < perf->getHistoryCount(); k++)
            draws += std::string(perf->getHistoryEntry(k)->getName()).compare(0, 4, "draw") == 0;
        perf->setFlags(oldFlags);
        perf->clear();
        EXPECT_EQ(draws, c.drawsInSecond);
    }
    feel->getViewState().transparentPass = 1;
}

// A detail's own shading replaces the pane's for its draw alone: the
// centre of the quad is filled only when the detail draws shaded; the
// pane's options are as they were after the draw.
// A detail's draw counts as a cook of the frame, so that the splits it
// makes are bounded by the frame's budget, but only a draw that charged the
// budget spends the frame's seconds: a convex quad drawn leaves them as
// they were (a heavy scene drawn while paused leaves them to the cooks), a
// concave outline whose fill is split adds its draw's time.
TEST_F(UI3D_SceneDrawTest, OnlyADrawThatChargesTheBudgetSpendsTheFramesSeconds)
{
    CH_Manager *savedManager = CH_Manager::getCurrent();
    CH_Manager ch(0);
    ch.makeCurrent();
    UT_FrameBudget &budget = ch.getCookBudget();
    budget.setLimits(0, 0.0);
    UT_Interrupt *boss = UTgetInterrupt();
    UT_FrameBudget *savedBudget = boss->getBudget();
    boss->setBudget(&budget);
    struct Case {
        const char *what;
        std::vector<float> xy;
        bool counted;
    } cases[] = {
        {"a convex quad", {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f}, false},
        {"a notched square", {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0, 0, -0.5f, 0.5f}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail gdp;
        const int n = int(c.xy.size() / 2);
        GEO_PrimPoly *p = GU_PrimPoly::build(&gdp, n, 0, 1);
        for (int k = 0; k < n; k++)
            p->getVertex(unsigned(k)).getPt()->setPos(
                UT_Vector4(c.xy[size_t(2 * k)], c.xy[size_t(2 * k + 1)], 0, 1));
        UI3D_Detail d;
        d.setDetail(&gdp);
        budget.start(ch.getEvaluateTime());
        frame(&d);
        EXPECT_GT(litPixels(), 0);
        if (c.counted) {
            EXPECT_GT(budget.getEvaluations(), 0);
            EXPECT_GT(budget.spentSeconds(), 0.0);
        } else {
            EXPECT_EQ(budget.getEvaluations(), 0);
            EXPECT_EQ(budget.spentSeconds(), 0.0);
        }
    }
    boss->setBudget(savedBudget);
    if (savedManager)
        savedManager->makeCurrent();
    else
        CH_Manager::clearCurrent();
}

TEST_F(UI3D_SceneDrawTest, ADetailsOwnShadingOverridesThePanes)
{
    struct Case {
        int paneMode, shading, centreFilled;
    } cases[] = {
        {2, 0, 1}, // the pane's shaded drawing
        {1, 0, 0}, // the pane's wireframe
        {2, 1, 0}, // wireframe in a shaded pane
        {2, 2, 0}, // hidden-line wireframe in a shaded pane
        {1, 3, 1}, // smooth shaded in a wireframe pane
        {2, 7, 1}, // out of range: the pane's
    };
    GU_Detail gdp;
    quad(gdp);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "pane " << c.paneMode << " shading " << c.shading);
        feel->getViewState().setDisplayMode(short(c.paneMode));
        const uint32_t wordB = feel->getViewState().wordB;
        UI3D_Detail d;
        d.setDetail(&gdp);
        d.setShadingOverride(c.shading);
        frame(&d);
        const std::vector<unsigned char> px = pixel(50, 50);
        EXPECT_EQ(int(px[0]) + px[1] + px[2] > 0, c.centreFilled == 1);
        EXPECT_EQ(feel->getViewState().wordB, wordB);
    }
}

// The pick drawing of a detail is its second drawing: a detail whose
// second-drawing flag is cleared leaves no hit under its centre.
TEST_F(UI3D_SceneDrawTest, OnlyADetailWithItsSecondDrawingFlagIsPicked)
{
    GU_Detail gdp;
    quad(gdp);
    GR_ViewState &vs = feel->getViewState();
    vs.pickMask = GR_PICK_PRIMS;
    for (int second : {1, 0}) {
        SCOPED_TRACE(second);
        UI3D_Detail d;
        d.setDetail(&gdp);
        d.setDetailFlag(UI3D_DETAIL_SECOND_DRAW, second);
        std::vector<unsigned> buffer(1024, 0);
        theRender->beginPick(nullptr, int(buffer.size()), 49, 49, 3, 3);
        vs.setupProjection(*theRender, 100, 100);
        d.setDrawView(&vs);
        d.drawPick(theRender, 0, 0, 100, 100, nullptr);
        d.setDrawView(nullptr);
        const int hits = theRender->endPickRecords(buffer.data(), int(buffer.size()));
        EXPECT_EQ(hits > 0, second == 1);
    }
}

TEST_F(UI3D_SceneDrawTest, ADetailWhoseSerialMovesNeverMakesAList)
{
    GU_Detail gdp;
    quad(gdp);
    UI3D_Detail d;
    d.setDetail(&gdp);
    for (int i = 0; i < 6; i++) {
        gdp.clear(); // moves the cache serial
        quad(gdp);
        frame(&d);
    }
    EXPECT_EQ(d.getListsMade(), 0);
    EXPECT_GT(pixel(50, 50)[0], 0);
}

// A node that cooks again and moves the points of its detail in place
// (a transform turning it every frame) tells the caches nothing but its
// cook count: the quad is drawn where its points are now, every frame,
// and a list is made only once it stays.
TEST_F(UI3D_SceneDrawTest, ADetailCookedAgainInPlaceIsDrawnWhereItsPointsAre)
{
    GU_Detail gdp;
    quad(gdp);
    UI3D_Detail d;
    d.setDetail(&gdp);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        // Left of the middle on even frames, right of it on odd ones.
        const float dx = i % 2 ? 1.0f : -1.0f;
        gdp.bumpCookCount();
        for (unsigned k = 0; k < 4; k++) {
            UT_Vector4 &p = gdp.point(k)->getPos();
            p.x() = (k == 1 || k == 2 ? 0.4f : -0.4f) + dx;
        }
        frame(&d);
        EXPECT_GT(pixel(i % 2 ? 70 : 30, 50)[0], 0);
        EXPECT_EQ(pixel(i % 2 ? 30 : 70, 50)[0], 0);
    }
    EXPECT_EQ(d.getListsMade(), 0);
    for (int i = 0; i < 3; i++)
        frame(&d);
    EXPECT_EQ(d.getListsMade(), 1);
}

TEST_F(UI3D_SceneDrawTest, NoListsWhileDisplayListsAreOff)
{
    SceneEnvSetting env("KELVO_DISPLAYLIST_OFF", "1");
    GU_Detail gdp;
    quad(gdp);
    UI3D_Detail d;
    d.setDetail(&gdp);
    for (int i = 0; i < 6; i++)
        frame(&d);
    EXPECT_EQ(d.getListsMade(), 0);
    EXPECT_GT(pixel(50, 50)[0], 0);
}

// A render whose display lists are off takes no list either.
TEST_F(UI3D_SceneDrawTest, NoListsWhileTheRendersListsAreOff)
{
    GU_Detail gdp;
    quad(gdp);
    UI3D_Detail d;
    d.setDetail(&gdp);
    theRender->setDisplayListsOff(1);
    for (int i = 0; i < 6; i++)
        frame(&d);
    theRender->setDisplayListsOff(0);
    EXPECT_EQ(d.getListsMade(), 0);
    EXPECT_GT(pixel(50, 50)[0], 0);
    for (int i = 0; i < 6; i++)
        frame(&d);
    EXPECT_GT(d.getListsMade(), 0);
}

TEST_F(UI3D_SceneDrawTest, HiddenAndInvisibleDetailsDrawNothing)
{
    GU_Detail gdp;
    quad(gdp);
    UI3D_Detail d;
    d.setDetail(&gdp);
    frame(&d);
    ASSERT_GT(pixel(50, 50)[0], 0);
    d.setDetailFlag(UI3D_DETAIL_VISIBLE, 0);
    frame(&d);
    EXPECT_EQ(pixel(50, 50)[0], 0);
    d.setDetailFlag(UI3D_DETAIL_VISIBLE, 1);
    d.setDetailFlag(UI3D_DETAIL_KIND_B, 1);
    // The kinds shown are those the gadget's default options enable, in
    // their word B (bit 5 kind A, bit 6 kind B, on in a new set); a frame
    // copies the drawing view's options into them, so a view that switches
    // kind B off draws no kind B detail.
    GR_ViewState &vs = feel->getViewState();
    EXPECT_EQ(GR_DisplayOption().wordB & 0x60u, 0x60u);
    vs.wordB &= ~0x40u;
    frame(&d);
    EXPECT_EQ(litPixels(), 0) << "kind B while only kind A is shown";
    EXPECT_EQ(UI3DgetKindsShown(), uint32_t(UI3D_DETAIL_KIND_A));
    // Shown, a detail of a kind draws as wire: its outline only.
    vs.wordB |= 0x40u;
    frame(&d);
    EXPECT_GT(litPixels(), 0);
    EXPECT_EQ(pixel(50, 50)[0], 0);
    // The program's default options, which new views start from, play no
    // part in a frame of this view.
    GR_DisplayOption *defaults = GRgetDefaultDisplayOption();
    defaults->wordB &= ~0x40u;
    frame(&d);
    EXPECT_GT(litPixels(), 0) << "kind B while the view shows it";
    defaults->wordB |= 0x40u;
}

TEST_F(UI3D_SceneDrawTest, WindowPointsUnprojectAsGluUnProjectDoes)
{
    struct Case {
        const char *what;
        int ortho;
        float x, y;
    } cases[] = {
        {"centre", 0, 50, 50},      {"corner", 0, 0, 0},
        {"off centre", 0, 12.5f, 81}, {"outside the pane", 0, -20, 140},
        {"orthographic", 1, 30, 70},
    };
    GR_ViewState &vs = feel->getViewState();
    vs.rotate(1, 30);
    vs.rotate(2, -20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vs.setOrtho(c.ortho);
        vs.block().orthoWidth = 4;
        vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        UT_Vector3 start, dir;
        ASSERT_EQ(feel->viewRay(c.x, c.y, start, dir), 1);
        EXPECT_EQ(feel->getLastRayAttempts(), 0);
        double mv[16], proj[16];
        int vp[4];
        feel->getUnprojectMatrices(mv, proj, vp);
        // The matrices are those GL loads for the view.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        vs.setupProjection(*theRender, 100, 100);
        double glMv[16], glProj[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, glMv);
        glGetDoublev(GL_PROJECTION_MATRIX, glProj);
        for (int i = 0; i < 16; i++) {
            EXPECT_NEAR(mv[i], glMv[i], 1e-6);
            EXPECT_NEAR(proj[i], glProj[i], 1e-6 * std::max(1.0, std::fabs(glProj[i])));
        }
        // The same matrices through gluUnProject (GL keeps them in floats,
        // which a near plane 10^5 times closer than the far one magnifies).
        double n[3], f[3];
        ASSERT_TRUE(gluUnProject(c.x, c.y, 0, mv, proj, vp, &n[0], &n[1], &n[2]));
        ASSERT_TRUE(gluUnProject(c.x, c.y, 1, mv, proj, vp, &f[0], &f[1], &f[2]));
        double d[3] = {f[0] - n[0], f[1] - n[1], f[2] - n[2]};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(start(i), n[i], 1e-5 * std::max(1.0, std::fabs(n[i])));
            EXPECT_NEAR(dir(i), d[i] / len, 1e-5);
        }
        // The pane's own ray runs the same way.
        UT_Vector3 o2, d2;
        ASSERT_EQ(feel->mapToWorld(c.x - 0.5f, c.y - 0.5f, o2, d2), 0);
        EXPECT_NEAR(dir.dot(d2), 1.0f, 1e-5f);
    }
}

// World points land where gluProject puts them (its window coordinates
// count pixel corners, the pane's pixel centres: half a pixel apart); a
// point on or behind the eye of a perspective view has no position and
// answers (0, 0).
TEST_F(UI3D_SceneDrawTest, WorldPointsProjectAsGluProjectDoes)
{
    GR_ViewState &vs = feel->getViewState();
    vs.rotate(1, 30);
    vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    double mv[16], proj[16];
    int vp[4];
    feel->getUnprojectMatrices(mv, proj, vp);
    const UT_Vector3 inFront(0.3f, -0.2f, 0.5f);
    double gx = 0, gy = 0, gz = 0;
    ASSERT_TRUE(gluProject(inFront.x(), inFront.y(), inFront.z(), mv, proj, vp, &gx, &gy, &gz));
    float x = -1, y = -1;
    ASSERT_EQ(feel->projectToPane(inFront, &x, &y), 0);
    EXPECT_NEAR(x, gx - 0.5, 1e-3);
    EXPECT_NEAR(y, gy - 0.5, 1e-3);

    // The eye sits 5 units along the view's z axis, the point 10 behind it.
    UT_Vector3 behind(0, 0, 0);
    vs.updateInverse();
    const UT_Matrix4 &inv = vs.inverseTransform();
    for (int i = 0; i < 3; i++)
        behind(i) = 10 * inv(2, i) + inv(3, i);
    x = y = 7;
    EXPECT_EQ(feel->projectToPane(behind, &x, &y), -1);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

TEST_F(UI3D_SceneDrawTest, ASingularViewPointsDownZAfterEveryAttempt)
{
    GR_ViewState &vs = feel->getViewState();
    vs.block().rotation = UT_Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    UT_Vector3 start, dir;
    EXPECT_EQ(feel->viewRay(50, 50, start, dir), 0);
    EXPECT_EQ(feel->getLastRayAttempts(), 300);
    EXPECT_EQ(dir, UT_Vector3(0, 0, 1));
    // Without a renderer there is no attempt at all.
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
    vs.block().rotation.identity();
    vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    EXPECT_EQ(feel->viewDirection(50, 50, dir), 0);
    EXPECT_EQ(dir, UT_Vector3(0, 0, 1));
    EXPECT_EQ(feel->getLastRayAttempts(), 0);
}

// The value-driven intersections start from the window point's ray: the
// one gluUnProject gives through the view's matrices (the reference here),
// and, for a view that cannot be unprojected, the ray down z from the
// origin that every query of the window point falls back to.
TEST_F(UI3D_SceneDrawTest, ValueDrivenIntersectionsFollowTheWindowPointsRay)
{
    GR_ViewState &vs = feel->getViewState();
    vs.rotate(1, 30);
    vs.rotate(2, -20);
    vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    const float x = 31.25f, y = 64.0f;
    double mv[16], proj[16];
    int vp[4];
    feel->getUnprojectMatrices(mv, proj, vp);
    double n[3], f[3];
    ASSERT_TRUE(gluUnProject(x, y, 0, mv, proj, vp, &n[0], &n[1], &n[2]));
    ASSERT_TRUE(gluUnProject(x, y, 1, mv, proj, vp, &f[0], &f[1], &f[2]));

    // The plane y = -0.5 (normal +y), met where the near-far line crosses it.
    const double t = (-0.5 - n[1]) / (f[1] - n[1]);
    ASSERT_GT(t, 0.0);
    const double want[3] = {n[0] + t * (f[0] - n[0]), -0.5, n[2] + t * (f[2] - n[2])};
    const UT_Plane floorPlane(UT_Vector3(0, -0.5f, 0), UT_Vector3(0, 1, 0), 1);
    const float at[2] = {x, y};
    UI_Value where(at, 2);
    UI_Event e(&where, nullptr, nullptr, 0);
    ASSERT_EQ(feel->intersectPlaneEvent(&e, floorPlane), &e);
    float got[3] = {0, 0, 0};
    where.getValues(got, 3);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(got[i], want[i], 1e-4 * std::max(1.0, std::fabs(want[i])));

    // The line through (0, 0, 0) along x: its point nearest that ray.
    const double d[3] = {f[0] - n[0], f[1] - n[1], f[2] - n[2]};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Minimise |(s, 0, 0) - (n + u d)|: s = n_x + u d_x, and
    // u = -(n_y d_y + n_z d_z) / (d_y^2 + d_z^2).
    const double u = -(n[1] * d[1] + n[2] * d[2]) / (dd - d[0] * d[0]);
    const double s = n[0] + u * d[0];
    where.setValues(at, 2);
    ASSERT_EQ(feel->intersectLineEvent(&e, UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0)), &e);
    where.getValues(got, 3);
    EXPECT_NEAR(got[0], s, 1e-4 * std::max(1.0, std::fabs(s)));
    EXPECT_NEAR(got[1], 0.0f, 1e-5f);
    EXPECT_NEAR(got[2], 0.0f, 1e-5f);

    // A plane parallel to the ray misses and leaves the value as it was.
    UT_Vector3 ray0, ray;
    ASSERT_EQ(feel->viewRay(x, y, ray0, ray), 1);
    UT_Vector3 side;
    side.cross(ray, UT_Vector3(0, 1, 0));
    where.setValues(at, 2);
    EXPECT_EQ(feel->intersectPlaneEvent(&e, UT_Plane(UT_Vector3(0, 0, 0), side, 1)), nullptr);
    where.getValues(got, 2);
    EXPECT_EQ(got[0], x);
    EXPECT_EQ(got[1], y);

    // A singular view: after its 300 attempts the ray runs from the origin
    // down z, so the plane z = 2 is met at (0, 0, 2).
    vs.block().rotation = UT_Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    where.setValues(at, 2);
    ASSERT_EQ(feel->intersectPlaneEvent(&e, UT_Plane(UT_Vector3(0, 0, 2), UT_Vector3(0, 0, 1), 1)), &e);
    EXPECT_EQ(feel->getLastRayAttempts(), 300);
    where.getValues(got, 3);
    EXPECT_NEAR(got[0], 0.0f, 1e-6f);
    EXPECT_NEAR(got[1], 0.0f, 1e-6f);
    EXPECT_NEAR(got[2], 2.0f, 1e-6f);
}

double theSceneClockMs = 0;
double sceneTestClock() { return theSceneClockMs; }

TEST_F(UI3D_SceneDrawTest, AFadingPaneLaysItsColourOverTheKeptPicture)
{
    UI3D_SceneLook *look = feel->getSceneLook();
    look->setClock(sceneTestClock);
    GR_ViewState &vs = feel->getViewState();
    // The first render after the look is made clears fully.
    vs.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, 1, 0, 0);
    vs.block().clear = 0.5f;
    theSceneClockMs = 1000;
    frame(nullptr);
    EXPECT_EQ(look->getLastFade(), 1.0f);
    EXPECT_EQ(pixel(20, 20)[0], 255);
    // The first fading render keeps the red and lays green over it.
    vs.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, 0, 1, 0);
    frame(nullptr);
    EXPECT_NEAR(look->getLastFade(), 0.080882354, 1e-6);
    const double f1 = 0.08088235399999999, f2 = 0.0849513644296875;
    std::vector<unsigned char> px = pixel(20, 20);
    EXPECT_NEAR(px[0], 255 * (1 - f1), 2.0);
    EXPECT_NEAR(px[1], 255 * f1, 2.0);
    // Another frame spoils the back buffer; the kept picture comes back.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<unsigned char> before = pixel(20, 20);
    EXPECT_EQ(before[2], 255);
    theSceneClockMs += 100; // three frames at 30 per second
    vs.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, 0, 0, 0);
    frame(nullptr);
    // Python: red 255·(1 - 0.0809) over which black at f = 0.08495.
    px = pixel(20, 20);
    EXPECT_NEAR(px[0], 255 * (1 - f1) * (1 - f2), 2.0);
    EXPECT_NEAR(px[1], 255 * f1 * (1 - f2), 2.0);
    EXPECT_EQ(px[2], 0);
    // An opaque background clears again.
    vs.block().clear = 1;
    frame(nullptr);
    EXPECT_EQ(pixel(20, 20)[0], 0);
    EXPECT_EQ(pixel(20, 20)[1], 0);
}

// The frames a fade counts run from the previous fading render of the
// program, whichever pane made it and whatever opaque renders came in
// between; only the program's first fading render takes a alone. With
// alpha 0.5 (a = 1/16) at 30 frames per second, 100 ms later is 3 frames:
// (1/16 + 1/256 + 1/4096) x 250/255 + 5/255 = 0.0849514 (by hand, as in
// the fade test above), where a alone gives 0.0808824.
TEST_F(UI3D_SceneDrawTest, FadesCountTheFramesSinceTheProgramsLastFadingRender)
{
    GR_ViewState &vs = feel->getViewState();
    vs.block().clear = 0.5f;
    UI3D_SceneFeel other;
    other.setPaneSize(100, 100);
    other.getViewState().block().clear = 0.5f;
    UI3D_SceneLook *a = feel->getSceneLook(), *b = other.getSceneLook();
    a->setClock(sceneTestClock);
    b->setClock(sceneTestClock);
    theSceneClockMs = 1000;
    // Each look's first render clears fully; a's second is the program's
    // first fading render.
    a->renderBackground(theRender, 0, 0, 100, 100, 0);
    b->renderBackground(theRender, 0, 0, 100, 100, 0);
    a->renderBackground(theRender, 0, 0, 100, 100, 0);
    EXPECT_NEAR(a->getLastFade(), 0.0808824, 1e-6);
    // b's first fading render, 100 ms on, counts from a's.
    theSceneClockMs += 100;
    b->renderBackground(theRender, 0, 0, 100, 100, 0);
    EXPECT_NEAR(b->getLastFade(), 0.0849514, 1e-6);
    // An opaque render of a between fading renders does not start over.
    vs.block().clear = 1;
    a->renderBackground(theRender, 0, 0, 100, 100, 0);
    EXPECT_EQ(a->getLastFade(), 1.0f);
    vs.block().clear = 0.5f;
    theSceneClockMs += 100;
    a->renderBackground(theRender, 0, 0, 100, 100, 0);
    EXPECT_NEAR(a->getLastFade(), 0.0849514, 1e-6);
}

// A fading pane fills by its look's options: without the background
// option nothing is laid over the kept picture; with it the colour covers
// the pane inside the border, and the border option draws the border over
// the edge (a one-pixel line here), where the fade does not reach.
TEST_F(UI3D_SceneDrawTest, AFadingPaneFillsInsideItsBorderByItsOptions)
{
    struct Case {
        const char *what;
        int background, borders;
        bool interiorFaded, edgeFaded;
    } cases[] = {
        {"background and border", 1, 1, true, false},
        {"background only", 1, 0, true, true},
        {"neither", 0, 0, false, false},
    };
    GR_ViewState &vs = feel->getViewState();
    const double f1 = 0.08088235399999999;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's first fading render is the program's first.
        UI3DresetDetailState();
        feel->setSceneLook(nullptr);
        UI3D_SceneLook *look = feel->getSceneLook();
        look->setClock(sceneTestClock);
        look->setBorderStyle(UI_BORDER_LINE);
        look->setFlag(UI_LOOK_BACKGROUND, c.background);
        look->setFlag(UI_LOOK_BORDERS, c.borders);
        // The look's first render clears fully, red.
        vs.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, 1, 0, 0);
        vs.block().clear = 0.5f;
        theSceneClockMs = 1000;
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        frame(nullptr);
        // The first fading render lays green at the first fade, or nothing.
        vs.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, 0, 1, 0);
        frame(nullptr);
        const std::vector<unsigned char> inside = pixel(50, 50), edge = pixel(0, 50);
        EXPECT_NEAR(inside[1], c.interiorFaded ? 255 * f1 : 0, 2.0);
        EXPECT_NEAR(inside[0], c.interiorFaded ? 255 * (1 - f1) : 255, 2.0);
        if (c.edgeFaded) {
            EXPECT_NEAR(edge[1], 255 * f1, 2.0);
            EXPECT_NEAR(edge[0], 255 * (1 - f1), 2.0);
        } else if (c.borders) {
            EXPECT_NE(edge, inside);
            EXPECT_FALSE(edge[0] == 255 && edge[1] == 0 && edge[2] == 0) << "the border is drawn";
        } else {
            EXPECT_EQ(edge, inside);
        }
    }
}

TEST_F(UI3D_SceneDrawTest, AMinimiseClearsTheNextTwoRendersFully)
{
    UI3D_SceneLook *look = feel->getSceneLook();
    frame(nullptr); // the first full clear
    EXPECT_EQ(look->getFullClears(), 0);
    UTgetMinimizeNotifier()->setState(1);
    UTgetMinimizeNotifier()->setState(0);
    EXPECT_EQ(look->getFullClears(), 2);
    feel->getViewState().block().clear = 0.5f;
    frame(nullptr);
    frame(nullptr);
    EXPECT_EQ(look->getLastFade(), 1.0f);
    frame(nullptr);
    EXPECT_LT(look->getLastFade(), 1.0f);
    // A pane of no width draws nothing.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    feel->getViewState().block().clear = 1;
    look->renderBackground(theRender, 0, 0, 0, 100, 0);
    EXPECT_EQ(pixel(20, 20)[2], 255);
}

} // namespace

// The lights of a lit draw reach GL's fixed-function lights under the
// view: the head light of a frame stays at (30, 30, 100) in view space
// however the view turns, a point light sits at its world place seen from
// the view, a light at infinity shines along its direction, ambient lights
// take no GL light, and no more than eight are loaded.
TEST_F(UI3D_SceneDrawTest, LitDrawsLoadTheirLightsUnderTheView)
{
    GR_ViewState &vs = feel->getViewState();
    vs.rotate(1, 30.0f);
    vs.rotate(0, -20.0f);
    UI3D_SceneLook *look = feel->getSceneLook();
    look->renderBackground(theRender, 0, 0, 100, 100, 0);
    RE_Light *head = UI3DgetHeadLight();
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(UI3DloadGLLights({head}), 1);
    float at[4] = {0, 0, 0, 0};
    glGetLightfv(GL_LIGHT0, GL_POSITION, at);
    // Directions compare as unit vectors.
    const float want[3] = {30, 30, 100};
    const float wantLength = std::sqrt(30.0f * 30.0f * 2 + 100.0f * 100.0f);
    const float length = std::sqrt(at[0] * at[0] + at[1] * at[1] + at[2] * at[2]);
    ASSERT_GT(length, 0.0f);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(at[i] / length, want[i] / wantLength, 1e-4) << "head light axis " << i;
    EXPECT_EQ(at[3], 0.0f);

    // An unturned view 5 units back along +z.
    GR_ViewState plain;
    plain.block().t.assign(0, 0, 5);
    plain.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    plain.setupProjection(*theRender, 100, 100);
    RE_Light point("point"), sun("sun"), ambient("ambient");
    point.setPosition(1, 2, 3);
    point.setColor(0.5f, 0.25f, 1);
    sun.setKind(RE_Light::INFINITE);
    sun.setDirection(0, -1, 0);
    ambient.setKind(RE_Light::AMBIENT);
    ASSERT_EQ(UI3DloadGLLights({&ambient, &point, &sun}), 2);
    struct Case {
        GLenum light;
        float position[4];
    } cases[] = {{GL_LIGHT0, {1, 2, -2, 1}}, {GL_LIGHT1, {0, 1, 0, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.light - GL_LIGHT0));
        glGetLightfv(c.light, GL_POSITION, at);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(at[i], c.position[i], 1e-5);
        EXPECT_TRUE(glIsEnabled(c.light));
    }
    float diffuse[4] = {0, 0, 0, 0};
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[0], 0.5f);
    EXPECT_FLOAT_EQ(diffuse[1], 0.25f);
    EXPECT_FLOAT_EQ(diffuse[2], 1.0f);

    std::vector<std::unique_ptr<RE_Light>> many;
    std::vector<RE_Light *> list;
    for (int i = 0; i < 10; i++) {
        many.emplace_back(new RE_Light("many"));
        list.push_back(many.back().get());
    }
    EXPECT_EQ(UI3DloadGLLights(list), 8);
    // Lighting off switches every one of them off again.
    theRender->setLighting(1);
    theRender->setLighting(0);
    for (int i = 0; i < 8; i++)
        EXPECT_FALSE(glIsEnabled(GLenum(GL_LIGHT0 + i))) << i;
}

// Only a shaded view points the head light: a frame of a view in
// wireframe (display mode 1) or its variant (mode 3) takes the view's
// display options alone, so before any shaded frame there is no head
// light, and after one it keeps the direction that frame gave it,
// (30, 30, 100) times the shaded view's rotation, however the wireframe
// view is turned.
TEST_F(UI3D_SceneDrawTest, OnlyAShadedViewPointsTheHeadLight)
{
    GR_ViewState &vs = feel->getViewState();
    UI3D_SceneLook *look = feel->getSceneLook();
    const float wantLength = std::sqrt(30.0f * 30.0f * 2 + 100.0f * 100.0f);
    const float shadedAxis[3] = {30 / wantLength, 30 / wantLength, 100 / wantLength};
    for (int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        UI3DresetDetailState();
        vs.block().rotation.identity();
        vs.setDisplayMode(short(mode));
        look->renderBackground(theRender, 0, 0, 100, 100, 0);
        EXPECT_EQ(UI3DgetHeadLight(), nullptr);
        // A shaded frame of the unturned view makes it, along (30, 30, 100).
        vs.setDisplayMode(2);
        look->renderBackground(theRender, 0, 0, 100, 100, 0);
        ASSERT_NE(UI3DgetHeadLight(), nullptr);
        // The view turned a quarter about y and drawn in wireframe: the
        // head light keeps the shaded frame's direction.
        vs.rotate(2, 90.0f);
        vs.setDisplayMode(short(mode));
        look->renderBackground(theRender, 0, 0, 100, 100, 0);
        const float *dir = UI3DgetHeadLight()->getDirection();
        const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        ASSERT_GT(length, 0.0f);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(dir[i] / length, shadedAxis[i], 1e-5) << "axis " << i;
    }
}

namespace {

// A square of half side h in the plane z, in its own primitive.
void square(GU_Detail &gdp, float h, float z)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&gdp, 4, 0, 1);
    const float xy[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (unsigned k = 0; k < 4; k++)
        p->getVertex(k).getPt()->setPos(UT_Vector4(xy[k][0], xy[k][1], z, 1));
}

} // namespace

// The view's hidden-line choice reaches the wire draw: the outline of a
// square lying wholly behind a larger one shows only without it.
TEST_F(UI3D_SceneDrawTest, HiddenLineWireHidesOutlinesBehindFaces)
{
    GU_Detail gdp;
    square(gdp, 0.6f, 1.0f);
    square(gdp, 0.3f, 0.0f);
    UI3D_Detail d;
    d.setDetail(&gdp);
    d.setDetailFlag(UI3D_DETAIL_LIT, 0);
    GR_ViewState &vs = feel->getViewState();
    vs.setDisplayMode(1);
    vs.wordB &= ~uint32_t(GR_B_HIDDEN_WIRE);
    frame(&d);
    const int shown = litPixels();
    vs.wordB |= GR_B_HIDDEN_WIRE | GR_B_HIDDEN_DISPLAY;
    frame(&d);
    const int hidden = litPixels();
    EXPECT_GT(hidden, 0) << "the front square's outline";
    EXPECT_LT(hidden, shown) << "the back square's outline is hidden";
    // Hidden-line removal of displayed geometry off: both outlines again.
    vs.wordB &= ~uint32_t(GR_B_HIDDEN_DISPLAY);
    frame(&d);
    EXPECT_EQ(litPixels(), shown);
}

// With its auxiliary bit a detail shows the primitives of its
// "_geo_auxprims_" group as auxiliary geometry, in the template colour;
// without the bit, or with an empty group, they draw as the rest do. The
// pane's options keep their own group after the draw.
TEST_F(UI3D_SceneDrawTest, AuxiliaryPrimitivesDrawInTheTemplateColour)
{
    GU_Detail gdp;
    square(gdp, 0.6f, 0.0f);
    GR_ViewState &vs = feel->getViewState();
    vs.setDisplayMode(1);
    vs.color(GR_WIREFRAME) = UT_Color(UT_Color::RGB, 1, 0, 0);
    vs.color(GR_TEMPLATE) = UT_Color(UT_Color::RGB, 0, 1, 0);
    // Pixels whose green is above their red: the template colour's.
    auto greenPixels = [] { return countPixels([](int r, int g, int) { return g > r; }); };
    GB_Group *aux = gdp.primitiveGroups().newGroup("_geo_auxprims_");
    const struct {
        const char *what;
        int bit, member, green;
    } cases[] = {
        {"bit and member", 1, 1, 1},
        {"no bit", 0, 1, 0},
        {"empty group", 1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        aux->remove(gdp.primitive(0));
        if (c.member)
            aux->add(gdp.primitive(0));
        UI3D_Detail d;
        d.setDetail(&gdp);
        d.setDetailFlag(UI3D_DETAIL_LIT, 0);
        d.setDetailFlag(UI3D_DETAIL_AUX_PRIMS, c.bit);
        frame(&d);
        EXPECT_GT(litPixels(), 0);
        EXPECT_EQ(greenPixels() > 0, c.green != 0);
        EXPECT_EQ(vs.group, nullptr);
    }
}

// Plain shaded drawing takes no colours of the detail: a red square shows
// white.
TEST_F(UI3D_SceneDrawTest, PlainShadedDrawingIgnoresTheDetailsColours)
{
    GU_Detail gdp;
    square(gdp, 0.5f, 0.0f);
    const int cd = gdp.addDiffuseAttribute(GEO_PRIMITIVE_DICT);
    float *c = gdp.primitive(0)->getData().floatAt(cd);
    c[0] = 1;
    c[1] = c[2] = 0;
    UI3D_Detail d;
    d.setDetail(&gdp);
    d.setDetailFlag(UI3D_DETAIL_LIT, 0);
    GR_ViewState &vs = feel->getViewState();
    vs.wordB &= ~uint32_t(GR_B_PLAIN_SHADED);
    frame(&d);
    const std::vector<unsigned char> coloured = pixel(50, 50);
    EXPECT_GT(coloured[0], 0);
    EXPECT_EQ(coloured[1], 0);
    vs.wordB |= GR_B_PLAIN_SHADED;
    frame(&d);
    const std::vector<unsigned char> plain = pixel(50, 50);
    EXPECT_GT(plain[1], 0);
    EXPECT_EQ(plain[0], plain[1]);
    EXPECT_EQ(plain[1], plain[2]);
}

namespace {

// A material node that writes down what it is asked for.
class AskedSource : public GR_MaterialSource {
public:
    RE_OGLMaterial *getRenderMaterial(float time, int withTextures, int useFrame,
                                      int *frame, int) override
    {
        asked.push_back({time, withTextures, useFrame ? (frame ? *frame : -1) : -2});
        return &material;
    }
    int isTransparent() override { return 0; }
    struct Ask {
        float time;
        int withTextures, index; // index -2: asked without one
    };
    std::vector<Ask> asked;
    RE_OGLMaterial material{"asked"};
};

} // namespace

// A detail without a material of its own is drawn with its material node:
// the node is asked at the material time, then for the material of the
// index that a primitive's third texture coordinate carries. A material of
// its own wins and the node is not asked.
TEST_F(UI3D_SceneDrawTest, ADetailWithoutAMaterialDrawsWithItsMaterialNode)
{
    GU_Detail gdp;
    square(gdp, 0.3f, 0.0f);
    square(gdp, 0.2f, 0.5f);
    const int uv = gdp.addTextureAttribute(GEO_VERTEX_DICT);
    ASSERT_GE(uv, 0);
    for (unsigned k = 0; k < 4; k++)
        gdp.primitive(0)->getVertex(k).getData().floatAt(uv)[2] = 2.0f;
    UI3D_Detail d;
    d.setDetail(&gdp);
    d.setMaterialTime(2.5f);
    AskedSource source;
    d.setMaterialSource(&source);
    frame(&d);
    ASSERT_FALSE(source.asked.empty()) << "the material node was not asked";
    EXPECT_EQ(source.asked[0].time, 2.5f);
    EXPECT_EQ(source.asked[0].withTextures, 1);
    EXPECT_EQ(source.asked[0].index, -2);
    bool askedForTwo = false;
    for (const AskedSource::Ask &a : source.asked)
        askedForTwo |= a.index == 2 && a.time == 2.5f;
    EXPECT_TRUE(askedForTwo) << "the primitive's material index was not asked for";

    RE_OGLMaterial own("own");
    d.setMaterial(&own);
    source.asked.clear();
    frame(&d);
    EXPECT_TRUE(source.asked.empty());
    // The detail's reference goes before the material does.
    d.setMaterial(nullptr);
}

// A detail holds a reference to its material while it has it: the maker
// may drop its own, and the detail's goes when the material changes or the
// detail is destroyed.
TEST(UI3D_SceneTest, ADetailHoldsItsMaterial)
{
    RE_OGLMaterial *first = new RE_OGLMaterial("first");
    RE_OGLMaterial second("second");
    {
        UI3D_Detail d;
        d.setMaterial(first);
        EXPECT_EQ(first->getRefCount(), 2);
        d.setMaterial(first);
        EXPECT_EQ(first->getRefCount(), 2) << "the same material again";
        first->dereference();
        EXPECT_EQ(first->getRefCount(), 1) << "the detail keeps it alive";
        first->reference();
        d.setMaterial(&second);
        EXPECT_EQ(first->getRefCount(), 1);
        EXPECT_EQ(second.getRefCount(), 2);
    }
    EXPECT_EQ(second.getRefCount(), 1);
    first->dereference();
}

// A material keeps the lit bit only while it is lit itself: an unlit one
// clears the bit, a lit one leaves it as it was, so a detail its owner set
// unlit stays unlit under a lit material.
TEST(UI3D_SceneTest, AMaterialOnlyEverClearsTheLitBit)
{
    struct Case {
        const char *what;
        int litBefore, materialLit, litAfter;
    } cases[] = {
        {"lit detail, lit material", 1, 1, 1},
        {"lit detail, unlit material", 1, 0, 0},
        {"unlit detail, lit material", 0, 1, 0},
        {"unlit detail, unlit material", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RE_OGLMaterial m("m");
        m.setLit(c.materialLit);
        UI3D_Detail d;
        d.setDetailFlag(UI3D_DETAIL_LIT, c.litBefore);
        d.setMaterial(&m);
        EXPECT_EQ((d.getDetailFlags() & UI3D_DETAIL_LIT) != 0, c.litAfter == 1);
        d.setMaterial(nullptr);
    }
}

// Bounds count a visible detail, and an alternate-style one (visible or
// not) only while the pane's options carry the bit that shows such details.
TEST_F(UI3D_SceneDrawTest, BoundsFollowVisibilityAndTheAlternateStyle)
{
    GU_Detail gdp;
    quad(gdp);
    UT_Matrix4 m;
    m.identity();
    m(3, 0) = 1;
    m(3, 1) = 2;
    struct Case {
        const char *what;
        bool detail, visible, alternate, optionBit;
        int want;
    } cases[] = {
        {"visible", true, true, false, true, 1},
        {"visible, bit clear", true, true, false, false, 1},
        {"invisible", true, false, false, true, 0},
        {"alternate, invisible", true, false, true, true, 1},
        {"alternate, bit clear", true, true, true, false, 0},
        {"no detail", false, true, false, true, 0},
    };
    GR_ViewState &vs = feel->getViewState();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UI3D_Detail d;
        if (c.detail)
            d.setDetail(&gdp);
        d.setTransform(m);
        d.setDetailFlag(UI3D_DETAIL_VISIBLE, c.visible);
        d.setDetailFlag(UI3D_DETAIL_ALTERNATE, c.alternate);
        vs.wordB = c.optionBit ? (vs.wordB | 0x10u) : (vs.wordB & ~0x10u);
        d.setDrawView(&vs);
        UT_BoundingBox box, sampled;
        EXPECT_EQ(d.getBounds(box), c.want);
        EXPECT_EQ(d.getSampledBounds(sampled), c.want);
        if (c.want) {
            EXPECT_FLOAT_EQ(box.xmin, 0.5f);
            EXPECT_FLOAT_EQ(box.xmax, 1.5f);
            EXPECT_FLOAT_EQ(box.ymin, 1.5f);
            EXPECT_FLOAT_EQ(box.ymax, 2.5f);
            EXPECT_FLOAT_EQ(sampled.xmax, 1.5f);
        }
    }
}

// The segment query against the ray through the pane's centre (the camera
// 5 back on +z looking down -z): a segment across the ray meets it on the
// segment; one whose nearest point lies before its start, past its end or
// behind the eye answers 1, 2 and 1; a parallel one misses. The plain code
// map sends the query's parallel code -1 to 0, the answer of a nearest
// point on the segment, although the query wrote no point: the feel answers
// -1 there instead, so that no caller takes the untouched vector for a hit.
TEST_F(UI3D_SceneDrawTest, SegmentQueriesMapTheirCodes)
{
    // The window point (50, 50) is the pane's centre, as viewRay takes it.
    UT_Vector3 o, d;
    ASSERT_EQ(feel->viewRay(50, 50, o, d), 1);
    ASSERT_NEAR(d.z(), -1.0f, 1e-5f);
    struct Case {
        const char *what;
        UT_Vector3 a, b;
        int want;
        float hitX; // of the nearest point when it is stored
    } cases[] = {
        {"across", UT_Vector3(-1, 0, 0), UT_Vector3(1, 0, 0), 0, 0},
        {"before its start", UT_Vector3(1, 0, 0), UT_Vector3(2, 0, 0), 1, 0},
        {"past its end", UT_Vector3(-2, 0, 0), UT_Vector3(-1, 0, 0), 2, 0},
        {"behind the eye", UT_Vector3(-1, 0, 9), UT_Vector3(1, 0, 9), 1, 0},
        {"parallel", UT_Vector3(1, 0, 0), UT_Vector3(1, 0, -3), -1, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_Vector3 out(7, 7, 7);
        EXPECT_EQ(feel->intersectSegment(50, 50, c.a, c.b, out), c.want);
        EXPECT_NEAR(out.x(), c.hitX, 1e-4f);
    }
    // The mapping of the query's own codes.
    const int codes[][2] = {{-3, 2}, {-2, 1}, {-1, 0}, {0, 0}, {1, -1}, {5, -1}};
    for (const auto &c : codes) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(UI3DsegmentCode(c[0]), c[1]);
    }
}
