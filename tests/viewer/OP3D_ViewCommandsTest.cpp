// The view commands as transcripts against viewers registered in the list:
// projection values, viewport types, layouts and their usage errors,
// display scopes, copies and transforms, bars and memories.
#include "viewer/DM_Install.h"
#include "si/SI_MemoryButtons.h"
#include "viewer/DM_ViewCollection.h"
#include "viewer/OP3D_View.h"

#include "cmd/CMD_Manager.h"
#include "op/OP_RootNetwork.h"
#include "tests/viewer/DM_DialogEnv.h"
#include "ui/UI_Queue.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "viewer/DM_ViewData.h"
#include "viewer/DM_ViewLayout.h"
#include "viewer/DM_ViewState.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A version-2 transform in 78 words: flags, ortho width (2 words), focal
// (3), aspect (2), clip (2), rotation (16), t and p (6), 32 floats, the box
// (4), home (4) and 6 more; its t is (1, 2, 3) and its ortho width 2.
std::string transformWords()
{
    std::string words = "o 4 2 50 41.4214 1 1 1.3333 0.1 100";
    for (int i = 0; i < 16; i++)
        words += (i % 5 == 0) ? " 1" : " 0";
    words += " 1 2 3 0 0 0";
    for (int i = 0; i < 32; i++)
        words += " 0";
    words += " 0 99 0 99 5 0.01 2 1 0 0 0 0 0 0";
    return words;
}

// Counts the announcements of a value it listens to.
class Heard : public UI_Object {
public:
    void heard(UI_Event *) { count++; }
    int count = 0;
};

class OP3D_ViewCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        DMinstall();
        dialogEnv = std::make_unique<DM_DialogEnv>(myErrors);
        myRoot.reset(new OP_RootNetwork("root", 0));
        myOldRoot = OPsetRootNetwork(myRoot.get());
        for (const char *n : {"view1", "view2"}) {
            myViews.emplace_back(
                new OP3D_View(nullptr, n, "Viewer", 0, nullptr, 0, 0, nullptr));
            myViews.back()->init(nullptr);
        }
    }
    void TearDown() override
    {
        myViews.clear();
        OPsetRootNetwork(myOldRoot);
        myRoot.reset();
        dialogEnv.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    // Runs one command line; what it wrote to its streams.
    std::string run(const std::string &line)
    {
        std::ostringstream out;
        myRoot->getCommandManager()->execute(line.c_str(), 0, &out, &out, 1);
        return out.str();
    }
    // Delivers the announcements queued so far.
    void pump()
    {
        for (int i = 0; i < 4; i++)
            myQueue.deliverPass();
    }
    DM_Viewport *vp(int viewer, const char *name)
    {
        return myViews[size_t(viewer)]->getViewData()->findViewport(name);
    }

    UI_Queue myQueue{4096};
    std::ostringstream myErrors;
    std::unique_ptr<DM_DialogEnv> dialogEnv;
    std::unique_ptr<OP_RootNetwork> myRoot;
    OP_RootNetwork *myOldRoot = nullptr;
    std::vector<std::unique_ptr<OP3D_View>> myViews;
};

TEST_F(OP3D_ViewCommandsTest, ProjectionValues)
{
    struct Case {
        const char *value;
        int ortho; // -1: unchanged
    };
    const Case cases[] = {{"ortho", 1}, {"off", 0}, {"ORTHOGRAPHIC", 1},
                          {"maybe", -1}, {"persp", 0}, {"on", 1}};
    DM_Viewport *persp = vp(0, "persp1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const int before = persp->getViewState().isOrtho();
        EXPECT_EQ(run(std::string("viewprojection -o ") + c.value + " view1.persp1"),
                  "");
        EXPECT_EQ(persp->getViewState().isOrtho(), c.ortho < 0 ? before : c.ortho);
    }
    EXPECT_EQ(run("viewprojection -o on view1.top1"),
              "Cannot change the projection of ortho-only viewport top1\n");
    EXPECT_EQ(run("viewprojection"), "viewprojection:  Invalid usage\n");
}

TEST_F(OP3D_ViewCommandsTest, TypesStopAtAnUnknownName)
{
    EXPECT_EQ(run("viewtype -t Front view1.persp1"), "");
    EXPECT_EQ(vp(0, "persp1")->getType(), DM_VIEW_FRONT);
    EXPECT_EQ(run("viewtype -t side view1.persp1 view2.persp1"),
              "Unknown viewport type: side\n");
    EXPECT_EQ(vp(1, "persp1")->getType(), DM_VIEW_PERSPECTIVE);
    // A viewer pattern and a viewport pattern: both viewers' views.
    EXPECT_EQ(run("viewtype -t ortho_right view*.front1"), "");
    EXPECT_EQ(vp(0, "front1")->getType(), DM_VIEW_RIGHT);
    EXPECT_EQ(vp(1, "front1")->getType(), DM_VIEW_RIGHT);
}

TEST_F(OP3D_ViewCommandsTest, LayoutsAndTheirUsage)
{
    struct Case {
        const char *line;
        bool invalid;
        int mode;
    };
    const Case cases[] = {
        {"viewlayout -s 5 view1", true, 1},
        {"viewlayout -q -s 1 view1", true, 1},
        {"viewlayout view1", true, 1},
        {"viewlayout -d x 1 2 view1", true, 1},
        {"viewlayout -q view1", false, DM_LAYOUT_QUAD},
        {"viewlayout -s 3 view1", false, DM_LAYOUT_SINGLE},
        {"viewlayout -d h 1 2 view1", false, DM_LAYOUT_SIDE_BY_SIDE},
        {"viewlayout -d v 2 4 view1", false, DM_LAYOUT_STACKED},
    };
    DM_ViewLayout &l = myViews[0]->getWorkbench()->layout();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const std::string out = run(c.line);
        EXPECT_EQ(out.find("Invalid usage") != std::string::npos, c.invalid) << out;
        EXPECT_EQ(l.getMode(), c.mode);
    }
    int a = 0, b = 0;
    l.pairIndices(&a, &b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(run("viewportformat"), "viewportformat:  Invalid usage\n");
}

TEST_F(OP3D_ViewCommandsTest, DisplayScopesAndSwitches)
{
    GR_ViewState &vs = vp(0, "persp1")->getViewState();
    vs.setDecoration(4, 3); // F1 scope field 2
    EXPECT_EQ(run("viewdisplay -p -n off view1.persp1"), "");
    EXPECT_EQ(vs.getDecoration(4), 0);
    EXPECT_EQ(run("viewdisplay -p n a view1.persp1"), "");
    EXPECT_EQ(vs.getDecoration(4), 3);
    const uint32_t before = vs.wordA;
    EXPECT_EQ(run("viewdisplay -p x on view1.persp1"), "");
    EXPECT_EQ(vs.wordA, before);
    EXPECT_EQ(run("viewdisplay -H on -m h view1.persp1"), "");
    EXPECT_NE(vs.wordB & GR_B_HIDDEN_WIRE, 0u);
    EXPECT_EQ(vs.getDisplayMode() & 1, 1);
    // A mode letter that names no mode keeps wireframe wireframe, also in
    // the form wireframe takes while the first flag word is set (3), and
    // makes anything else shaded.
    const struct {
        int modeThree;
        short mode;
        int after;
    } modes[] = {{0, 1, 1}, {1, 1, 3}, {0, 2, 2}, {0, 0, 2}};
    for (const auto &c : modes) {
        SCOPED_TRACE(testing::Message() << "flag " << c.modeThree << " mode " << c.mode);
        vs.modeThree = c.modeThree;
        vs.setDisplayMode(c.mode);
        EXPECT_EQ(run("viewdisplay -m x view1.persp1"), "");
        EXPECT_EQ(vs.getDisplayMode(), c.after);
        EXPECT_EQ(vs.wordB & GR_B_HIDDEN_WIRE, 0u);
    }
    vs.modeThree = 0;
    EXPECT_EQ(run("viewdisplay -l 0 -n -5 view1.persp1"), "");
    EXPECT_FLOAT_EQ(vs.block().nearDist, 0.001f);
    EXPECT_FLOAT_EQ(vs.block().farDist, 0.001f);

    // A switch reads the scope letters by their first character and the
    // whole words on and off as written; other values keep it.
    const struct {
        const char *value;
        int after; // -1: kept
    } switches[] = {{"on", 1}, {"off", 0}, {"all", 1}, {"sel", 1},
                    {"none", 0}, {"u", 0}, {"ON", -1}, {"Off", -1},
                    {"x", -1}};
    for (const auto &c : switches) {
        for (int start : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.value << " from " << start);
            vs.wordA = start ? vs.wordA | (1u << 22) : vs.wordA & ~(1u << 22);
            EXPECT_EQ(run(std::string("viewdisplay -h ") + c.value + " view1.persp1"), "");
            EXPECT_EQ(int((vs.wordA >> 22) & 1), c.after < 0 ? start : c.after);
        }
    }
}

// Every scope option and every switch of viewdisplay lands on its own
// field and on nothing else. The fields are typed from the option table
// as written (scope field k is bits 2k and 2k+1 of the second flag word;
// a switch is one bit of the second or the third word), not read from the
// command's own table.
TEST_F(OP3D_ViewCommandsTest, EveryDisplayOptionSetsItsOwnField)
{
    GR_ViewState &vs = vp(0, "persp1")->getViewState();
    const struct {
        const char *options; // the option and its letter, if any
        int field;           // F1 scope field
    } scopes[] = {{"-a", 0},     {"-p l", 3},  {"-p m", 1},  {"-p n", 2},
                  {"-p t", 4},   {"-p p", 5},  {"-v n", 6},  {"-v t", 7},
                  {"-P n", 8},   {"-P l", 9},  {"-P h", 10}, {"-P b", 12},
                  {"-P t", 13},  {"-P p", 14}, {"-P -t", 13}};
    for (const auto &c : scopes) {
        SCOPED_TRACE(c.options);
        const uint32_t b = vs.wordB;
        vs.wordA = 0;
        // 'u' is scope 2: only the high bit of the field is set.
        EXPECT_EQ(run(std::string("viewdisplay ") + c.options + " u view1.persp1"), "");
        EXPECT_EQ(vs.wordA, 2u << (2 * c.field));
        vs.wordA = ~0u;
        EXPECT_EQ(run(std::string("viewdisplay ") + c.options + " s view1.persp1"), "");
        EXPECT_EQ(vs.wordA, ~(2u << (2 * c.field)));
        EXPECT_EQ(vs.wordB, b);
    }
    const struct {
        char option;
        bool third; // F2, else F1
        int bit;
    } switches[] = {{'h', false, 22}, {'o', false, 29}, {'O', false, 30},
                    {'d', false, 31}, {'z', true, 1},   {'y', true, 2},
                    {'x', true, 3},   {'g', true, 4},   {'f', true, 7},
                    {'s', true, 8},   {'t', true, 9},   {'q', true, 10},
                    {'r', true, 11},  {'b', true, 13},  {'w', true, 14},
                    {'H', true, 18},  {'S', true, 19},  {'M', true, 20},
                    {'T', true, 21},  {'G', true, 23},  {'W', true, 24}};
    for (const auto &c : switches) {
        SCOPED_TRACE(c.option);
        const uint32_t bit = 1u << c.bit;
        const std::string opt = std::string("viewdisplay -") + c.option;
        vs.wordA = 0;
        vs.wordB = 0;
        EXPECT_EQ(run(opt + " on view1.persp1"), "");
        EXPECT_EQ(vs.wordA, c.third ? 0u : bit);
        EXPECT_EQ(vs.wordB, c.third ? bit : 0u);
        EXPECT_EQ(run(opt + " n view1.persp1"), "");
        EXPECT_EQ(vs.wordA, 0u);
        EXPECT_EQ(vs.wordB, 0u);
    }
    vs.wordA = vs.wordB = 0;
    vs.setDisplayMode(2);
}

TEST_F(OP3D_ViewCommandsTest, CopiesAndMemories)
{
    vp(0, "persp1")->getViewState().rotate(2, 30.0f);
    EXPECT_EQ(run("viewcopy nobody.persp1 view1.top1"),
              "Cannot find view nobody.persp1 to copy from\n");
    EXPECT_EQ(run("viewcopy view1.persp1 view2.top1 view1:keep"), "");
    EXPECT_EQ(vp(1, "top1")->getViewState().block().rotation,
              vp(0, "persp1")->getViewState().block().rotation);
    EXPECT_EQ(vp(1, "top1")->getType(), DM_VIEW_PERSPECTIVE);
    // The type changes as a type change: the viewport's type menu follows.
    EXPECT_EQ(vp(1, "top1")->viewTypeValue().getInt(), DM_VIEW_PERSPECTIVE);
    DM_ViewMemory *keep = myViews[0]->findMemory("keep", 0);
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->viewType, DM_VIEW_PERSPECTIVE);
    EXPECT_EQ(run("viewcamera -c cam1 view1:keep"),
              "Cannot set camera for memory location view1:keep\n");
    // A viewer without cameras looks through none: an orthographic-only
    // viewport still says it needs the perspective type, a perspective
    // one takes no camera without complaint.
    EXPECT_EQ(run("viewcamera -c cam1 view1.top1"),
              "To assign a camera to the viewport 'view1.top1', you must first "
              "change it to the perspective type using the 'viewtype' command.\n");
    EXPECT_EQ(run("viewcamera -c cam1 view1.persp1"), "");
    DM_ViewState::viewCollection().removeMemory("keep", myViews[0]->getViewData()->getViewTool());
}

// A memory that a command makes appears at once in the menu of the
// viewer's memory strip.
TEST_F(OP3D_ViewCommandsTest, MadeMemoriesAreListedByTheMemoryStrip)
{
    DM_State *tool = myViews[0]->getViewData()->getViewTool();
    SI_MemoryButtons *strip = tool->getMemoryGadget();
    ASSERT_NE(strip, nullptr);
    auto listed = [&](const char *name) {
        const std::vector<std::string> names = strip->getMenuNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_FALSE(listed("wide"));
    EXPECT_EQ(run("viewprojection -o on view1:wide"), "");
    EXPECT_TRUE(listed("wide"));
    DM_ViewState::viewCollection().removeMemory("wide", tool);
    DM_ViewState::viewCollection().refreshGadgets();
}

// Memories made by name count against the memory budget while they live:
// a loop of commands cannot make them without end. Refused, no memory is
// made and the budget's error says why; a memory made before is still
// found, and one that goes gives its bytes back.
TEST_F(OP3D_ViewCommandsTest, MadeMemoriesCountAgainstTheMemoryBudget)
{
    DM_State *tool = myViews[0]->getViewData()->getViewTool();
    DM_ViewCollection &views = DM_ViewState::viewCollection();
    const int64_t before = UT_MemoryBudget::getHeld();
    ASSERT_NE(myViews[0]->findMemory("kept", 1), nullptr);
    EXPECT_EQ(UT_MemoryBudget::getHeld() - before, DM_ViewMemory::theBytes);

    UTgetErrorManager()->clearErrors();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + DM_ViewMemory::theBytes / 2);
    EXPECT_EQ(myViews[0]->findMemory("refused", 1), nullptr);
    EXPECT_EQ(views.findMemory("refused"), nullptr);
    EXPECT_GE(UTgetErrorManager()->findError("Common", UT_ERR_TEXT), 0);
    EXPECT_NE(myViews[0]->findMemory("kept", 1), nullptr);
    UT_MemoryBudget::setLimit(0);
    UTgetErrorManager()->clearErrors();

    views.removeMemory("kept", tool);
    EXPECT_EQ(UT_MemoryBudget::getHeld(), before);
    views.refreshGadgets();
}

TEST_F(OP3D_ViewCommandsTest, TransformWordsAndBars)
{
    const std::string words = transformWords();
    // The view read from the text is kept: the viewer does not home the
    // viewport when it next opens.
    vp(0, "persp1")->setLinkedOptions(1);
    vp(0, "top1")->setLinkedOptions(1);
    EXPECT_EQ(run("viewtransform -v 2 " + words + " view1.persp1"), "");
    EXPECT_EQ(vp(0, "persp1")->getLinkedOptions(), 0);
    EXPECT_EQ(vp(0, "top1")->getLinkedOptions(), 1);
    const GR_ViewBlock &b = vp(0, "persp1")->getViewState().block();
    EXPECT_FLOAT_EQ(b.orthoWidth, 2.0f);
    EXPECT_FLOAT_EQ(b.t.z(), 3.0f);
    EXPECT_EQ(run("viewtransform -v 3 view1.persp1").find("Unknown version"), 0u);
    EXPECT_EQ(run("viewtransform view1.persp1"), "viewtransform:  Invalid usage\n");
    for (const char *line : {"viewtransform", "viewtransform -v 2", "viewtransform -p"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(line), "viewtransform:  Invalid usage\n");
    }

    // -p says nothing about the views: each view that resolves (a memory
    // made on the way, a viewport named exactly) writes one internal error
    // line on the process's error stream, and a view that does not resolve
    // writes nothing.
    const GR_ViewBlock before = b;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run("viewtransform -p view1.persp1 view1:pmemory nobody.persp1 view2"), "");
    const std::string line = "Internal Error: RB  OP3D_ViewCommand \n\r";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
    EXPECT_EQ(b.rotation, before.rotation);
    EXPECT_EQ(b.t, before.t);
    DM_ViewState::viewCollection().removeMemory("pmemory", myViews[0]->getViewData()->getViewTool());

    EXPECT_EQ(run("viewerstow -b stow -m 0 view2"), "");
    EXPECT_EQ(myViews[1]->getViewData()->viewbarValue().getInt(), 1);
    EXPECT_EQ(myViews[1]->getViewData()->memoriesValue().getInt(), 0);
}

// A display option announces a view change only when it changed a field:
// setting a field to the value it holds, or a value that keeps it, leaves
// the followers of the camera alone. A transform read from words clears
// the viewport's release mark and redraws it without announcing a change.
TEST_F(OP3D_ViewCommandsTest, ViewChangesAreAnnouncedOnlyWhenAFieldChanged)
{
    DM_Viewport *persp = vp(0, "persp1");
    GR_ViewState &vs = persp->getViewState();
    Heard heard;
    persp->viewChangeValue().addInterest(&heard,
                                         static_cast<UI_EventMethod>(&Heard::heard));
    vs.wordA &= ~(1u << 22);
    vs.block().clear = 2.0f;
    vs.block().nearDist = 0.5f;
    vs.setDecoration(4, 0);
    vs.wordB &= ~uint32_t(GR_B_HIDDEN_WIRE);
    vs.setDisplayMode(2);
    const struct {
        const char *options;
        int announced;
    } cases[] = {
        {"-h off", 0},   {"-h x", 0},    {"-h on", 1},     {"-h a", 0},
        {"-p n none", 0}, {"-p n sel", 1}, {"-e 2", 0},     {"-e 3", 1},
        {"-l 0.5", 0},   {"-l 0", 1},    {"-m s", 0},      {"-m w", 1},
        {"-i 5", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        pump();
        heard.count = 0;
        EXPECT_EQ(run(std::string("viewdisplay ") + c.options + " view1.persp1"), "");
        pump();
        EXPECT_EQ(heard.count, c.announced);
    }

    const std::string words = transformWords();
    for (const std::string &line :
         {"viewtransform -v 2 " + words + " view1.persp1", "viewtransform view1.persp1 " + words}) {
        SCOPED_TRACE(line.substr(0, 20));
        persp->setLinkedOptions(1);
        vs.block().t = UT_Vector3(0, 0, 0);
        pump();
        heard.count = 0;
        EXPECT_EQ(run(line), "");
        pump();
        EXPECT_FLOAT_EQ(vs.block().t.z(), 3.0f);
        EXPECT_EQ(persp->getLinkedOptions(), 0);
        EXPECT_EQ(heard.count, 0);
    }
    persp->viewChangeValue().removeInterest(&heard);
}

} // namespace
