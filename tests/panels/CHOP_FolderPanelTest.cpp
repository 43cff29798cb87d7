// The folder and container panel operators in a wired project: which
// pages a folder shows and passes on, its hot keys and saved page, and a
// container's merged channels, channel owners and per-child variables.
#include "cmd/CMD_Manager.h"
#include <sstream>
#include <string>
#include <vector>

#include <cstring>
#include <gtest/gtest.h>

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "input/UT_InputEvents.h"
#include "input/UT_KeyCodes.h"
#include "op/OP_Director.h"
#include "panels/chop/CHOP_ContainerPanel.h"
#include "panels/chop/CHOP_FolderPanel.h"
#include "prm/PRM_ParmList.h"
#include "tests/support/KvWiredTree.h"
#include "ui/UI_Queue.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"

namespace {

class CHOP_FolderPanelTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
    }
    // A Constant with one channel per name, holding the values.
    CHOP_Node *constant(const char *node, std::vector<std::string> names,
                        std::vector<float> values)
    {
        auto *c = dynamic_cast<CHOP_Node *>(net->createNode("constant", node));
        for (size_t i = 0; i < names.size(); i++) {
            const std::string k = std::to_string(i);
            c->setString(UT_String(names[i].c_str()), ("name" + k).c_str(), 0,
                         0.0f);
            c->setFloat(("value" + k).c_str(), values[i], 0, 0.0f);
        }
        return c;
    }
    CL_Clip *cook(CHOP_Node *n, float t = 0)
    {
        OP_Context ctx(t);
        return n->getCookedClip(&ctx);
    }
    static std::vector<std::string> names(const CL_Clip &clip)
    {
        std::vector<std::string> v;
        for (int i = 0; i < clip.getNumTracks(); i++)
            v.push_back(clip.getTrack(i)->getName());
        return v;
    }
    CHOP_FolderPanel *folder(int inputs)
    {
        auto *f = dynamic_cast<CHOP_FolderPanel *>(
            net->createNode("folder", "folder1"));
        EXPECT_NE(f, nullptr);
        for (int i = 0; i < inputs; i++) {
            const std::string n = std::to_string(i);
            f->setInput(i, constant(("page" + n).c_str(), {"p" + n},
                                    {(float)(10 + i)}));
        }
        return f;
    }

    OP_Network *net = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(CHOP_FolderPanelTest, PanelTypesReplaceTheTablePlaceholders)
{
    EXPECT_NE(dynamic_cast<CHOP_FolderPanel *>(net->createNode("folder", "f")),
              nullptr);
    EXPECT_NE(dynamic_cast<CHOP_ContainerPanel *>(
                  net->createNode("container", "c")),
              nullptr);
    // Both keep the panel page and the common page.
    CHOP_Node *c = dynamic_cast<CHOP_Node *>(net->createNode("container", "c2"));
    EXPECT_GE(c->getParmList()->getParmIndex("gadperrow"), 0);
    EXPECT_GE(c->getParmList()->getParmIndex("recordmode"), 0);
    EXPECT_EQ(c->isAutoRecording(), 0);
}

TEST_F(CHOP_FolderPanelTest, PassesOnTheCurrentAndOtherPagesAsAsked)
{
    CHOP_FolderPanel *f = folder(3);
    struct Case {
        int current, others, index;
        Names out;
    } cases[] = {
        {1, 0, 0, {"p1"}},
        {1, 1, 0, {"p0", "p1", "p2"}},
        {0, 1, 0, {"p0", "p2"}},
        {1, 0, 1, {"index", "p1"}},
        {0, 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << c.others << c.index);
        f->setInt("outputcurrent", c.current, 0, 0.0f);
        f->setInt("outputallinputs", c.others, 0, 0.0f);
        f->setInt("outputindex", c.index, 0, 0.0f);
        CL_Clip *clip = cook(f);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(names(*clip), c.out);
    }
    // The index channel carries the page and has no owner.
    f->setInt("outputcurrent", 1, 0, 0.0f);
    f->setInt("outputindex", 1, 0, 0.0f);
    CL_Clip *clip = cook(f);
    ASSERT_EQ(clip->getNumTracks(), 2);
    EXPECT_EQ(clip->getTrack(0)->getData()[0], 1.0f);
    EXPECT_EQ(clip->getTrack(1)->getData()[0], 11.0f);
    int channel = 0;
    EXPECT_EQ(f->getPanelSource(0, channel), nullptr);
    // A Constant is no panel: its channel has no owner either.
    EXPECT_EQ(f->getPanelSource(1, channel), nullptr);

    // What changes require of the panel.
    struct Kind {
        const char *token;
        int change;
    } kinds[] = {{"foldersrc", CHOP_PANEL_REBUILD},
                 {"foldertxt", CHOP_PANEL_REBUILD},
                 {"hotkey", CHOP_PANEL_REBUILD},
                 {"folderidx", CHOP_PANEL_VALUES},
                 {"outputindex", CHOP_PANEL_NOTHING},
                 {"scale", CHOP_PANEL_RELAYOUT}};
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.token);
        EXPECT_EQ(f->getParmClass(f->getParmList()->getParmIndex(k.token)),
                  k.change);
    }
    EXPECT_EQ(f->getPanelChildKind(-1), CHOP_PANEL_VALUES);
    EXPECT_EQ(f->getPanelChildKind(3), CHOP_PANEL_NOTHING);
    GAD_Description d;
    ASSERT_EQ(f->getGadgetInfo(&d, 0.0f), 1);
    EXPECT_EQ(d.type, GAD_TYPE_FOLDER);
    EXPECT_EQ(d.folder.labels, "Folder[1-5]");

    // The gadget chooses another page.
    f->setChannelValue(0, 2.0f, CHOP_SET_MAKE_CURRENT);
    EXPECT_EQ(f->getChannelValue(0), 2.0f);
    EXPECT_EQ(f->getLastIndex(), 0.0f);
    EXPECT_EQ(names(*cook(f)), (Names{"index", "p2"}));
    f->setChannelValue(0, 7.0f, CHOP_SET_MAKE_CURRENT);
    EXPECT_EQ(names(*cook(f)), (Names{"index"}));
}

TEST_F(CHOP_FolderPanelTest, FirstInputSelectsThePageInItsMode)
{
    CHOP_FolderPanel *f = folder(4);
    f->setInt("foldersrc", CHOP_FOLDER_INPUT, 0, 0.0f);
    f->setInt("outputallinputs", 0, 0, 0.0f);
    f->setInput(0, constant("sel", {"s0", "s1", "s2"}, {0, 0, 1}));
    EXPECT_EQ(f->getCurrentFolder(0.0f), 2);
    EXPECT_EQ(names(*cook(f)), (Names{"p3"}));
    f->setInt("outputfirstchop", 1, 0, 0.0f);
    EXPECT_EQ(names(*cook(f)), (Names{"s0", "s1", "s2", "p3"}));
    // The selector is not a page.
    EXPECT_EQ(f->getReferenceInput(0), nullptr);
    EXPECT_EQ(f->getReferenceInput(3), f->getInput(3));

    struct Case {
        std::vector<float> values;
        int page;
    } cases[] = {{{1.9f}, 1}, {{-0.5f}, 0}, {{0, 0, 0}, -1}, {{0, 2, 3}, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values.size());
        Names n;
        for (size_t i = 0; i < c.values.size(); i++)
            n.push_back("k" + std::to_string(i));
        const std::string name = "sel" + std::to_string(c.page + 10);
        f->setInput(0, constant(name.c_str(), n, c.values));
        EXPECT_EQ(f->getCurrentFolder(0.0f), c.page);
    }

    // The index parameter mode truncates toward zero.
    f->setInt("foldersrc", CHOP_FOLDER_PARAMETER, 0, 0.0f);
    f->setFloat("folderidx", 2.7f, 0, 0.0f);
    EXPECT_EQ(f->getCurrentFolder(0.0f), 2);
    EXPECT_EQ(f->getReferenceInput(0), f->getInput(0));
}

// Both panels pass on an input's value at the cook time. A Wave's whole
// clip does not change with time, so nothing but the panel itself can say
// that its output does: cooked again at later times it must follow the
// wave, not keep the value of its first cook. Unchanging inputs leave the
// panels free of time.
TEST_F(CHOP_FolderPanelTest, PanelsFollowAnAnimatedInputThroughTime)
{
    auto *wave = dynamic_cast<CHOP_Node *>(net->createNode("wave", "w1"));
    ASSERT_NE(wave, nullptr);
    auto *f = dynamic_cast<CHOP_FolderPanel *>(net->createNode("folder", "f1"));
    auto *c = dynamic_cast<CHOP_ContainerPanel *>(net->createNode("container", "c1"));
    ASSERT_NE(f, nullptr);
    ASSERT_NE(c, nullptr);
    f->setInt("outputindex", 0, 0, 0.0f);
    f->setInput(0, wave);
    c->setInput(0, wave);
    for (float t : {0.25f, 0.4f, 0.9f}) {
        SCOPED_TRACE(t);
        OP_Context ctx(t);
        const CL_Clip *w = wave->getCookedClip(&ctx);
        ASSERT_NE(w, nullptr);
        const float want =
            w->getTrack(0)->evaluateSingle(t * w->getRate() - w->getStart());
        for (CHOP_Node *panel : {(CHOP_Node *)f, (CHOP_Node *)c}) {
            SCOPED_TRACE(panel->getName().buffer());
            CL_Clip *out = cook(panel, t);
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(out->getNumTracks(), 1);
            EXPECT_FLOAT_EQ(out->getTrack(0)->getData()[0], want);
            EXPECT_TRUE(panel->flags().timeDependent);
        }
    }
    f->setInput(0, constant("still", {"s"}, {3}));
    c->setInput(0, f->getInput(0));
    for (CHOP_Node *panel : {(CHOP_Node *)f, (CHOP_Node *)c}) {
        SCOPED_TRACE(panel->getName().buffer());
        ASSERT_NE(cook(panel, 0.5f), nullptr);
        EXPECT_FALSE(panel->flags().timeDependent);
    }
}

TEST_F(CHOP_FolderPanelTest, HotKeysFollowTheKeyboardRows)
{
    CHOP_FolderPanel *f = folder(3);
    f->setInt("outputindex", 0, 0, 0.0f);
    cook(f);
    EXPECT_EQ(f->getHotKey(0), 0);
    // Item k of the key menu is key code k: "9" is the digit 9.
    f->setInt("hotkey", UT_KEY_DIGIT0 + 9, 0, 0.0f);
    EXPECT_EQ(f->getHotKey(0), UT_KEY_DIGIT0 + 9);
    EXPECT_EQ(f->getHotKey(1), UT_KEY_DIGIT0);
    EXPECT_EQ(f->getHotKey(2), UT_KEY_A + ('q' - 'a'));
    UT_String label;
    EXPECT_EQ(f->getItemLabel(2, label), 1);
    EXPECT_STREQ(label.buffer(), "q");

    // Key "1": the keys 1, 2, 3; a key going down picks its folder.
    f->setInt("hotkey", UT_KEY_DIGIT0 + 1, 0, 0.0f);
    UI_HubRecord rec = {};
    rec.kind = UT_KEY_DIGIT0 + 2;
    rec.flags = 0; // key up: nothing
    UTgetInputEvents()->dispatch(&rec, 0);
    EXPECT_EQ(f->getChannelValue(0), 1.0f);
    rec.flags = 4;
    EXPECT_GE(UTgetInputEvents()->dispatch(&rec, 0), 1);
    EXPECT_EQ(f->getChannelValue(0), 1.0f);
    rec.kind = UT_KEY_DIGIT0 + 3;
    UTgetInputEvents()->dispatch(&rec, 0);
    EXPECT_EQ(f->getChannelValue(0), 2.0f);
    EXPECT_TRUE(f->getCurrent());

    // Not while the first input chooses the page.
    f->setInt("foldersrc", CHOP_FOLDER_INPUT, 0, 0.0f);
    EXPECT_EQ(f->pressKey(UT_KEY_DIGIT0 + 2), 0);

    // A deleted folder takes its key callback with it (one left behind
    // would read the freed node under the sanitizers).
    const int before = UTgetInputEvents()->dispatch(&rec, 0);
    net->destroyNode(f);
    EXPECT_EQ(UTgetInputEvents()->dispatch(&rec, 0), before);
}

TEST_F(CHOP_FolderPanelTest, FolderSectionRestoresThePage)
{
    CHOP_FolderPanel *f = folder(2);
    std::istringstream ok("1 0");
    EXPECT_LT(f->loadEntry(ok, 0, "folder", 3, ""), UT_SEVERITY_ERROR);
    EXPECT_EQ(f->getChannelValue(0), 0.0f);
    std::istringstream cut("1");
    EXPECT_GE(f->loadEntry(cut, 0, "folder", 1, ""), UT_SEVERITY_ERROR);
}

// The gadget section's saved value of the folder channel is the folder
// shown, as a folder section gives it; a folder section, before or after,
// wins. Without either a folder starts on index 1.
TEST_F(CHOP_FolderPanelTest, TheSavedFolderValueIsThePageShown)
{
    auto gad = [](int value) {
        return "3 { rate = 30 tracklength = 1 tracks = 1 { name = folder data = " +
               std::to_string(value) +
               " } } 1 1 6 name folder label \"Folder\" end";
    };
    const struct {
        const char *name;
        int gadValue;     // -1: no gadget section
        const char *section; // nullptr: no folder section
        bool sectionFirst;
        int shown;
    } cases[] = {{"neither", -1, nullptr, false, 1},
                 {"value 0", 0, nullptr, false, 0},
                 {"value 2", 2, nullptr, false, 2},
                 {"section after", 0, "1 2", false, 2},
                 {"section before", 0, "1 2", true, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CHOP_FolderPanel *f = folder(3);
        auto section = [&] {
            std::istringstream in(c.section);
            f->loadEntry(in, 0, "folder", (long long)std::strlen(c.section), "");
        };
        if (c.section && c.sectionFirst)
            section();
        if (c.gadValue >= 0) {
            const std::string text = gad(c.gadValue);
            std::istringstream in(text);
            EXPECT_LT(f->loadEntry(in, 0, "gad", (long long)text.size(), ""),
                      UT_SEVERITY_ERROR);
        }
        if (c.section && !c.sectionFirst)
            section();
        EXPECT_EQ(f->getChannelValue(0), float(c.shown));
        net->destroyNode(f);
    }
}

TEST_F(CHOP_FolderPanelTest, ContainerMergesInputsAndFindsChannelOwners)
{
    auto *c = dynamic_cast<CHOP_ContainerPanel *>(
        net->createNode("container", "box"));
    ASSERT_NE(c, nullptr);
    // Two folders as panel children: 2 and 3 channels.
    auto *f1 = dynamic_cast<CHOP_FolderPanel *>(net->createNode("folder", "fa"));
    auto *f2 = dynamic_cast<CHOP_FolderPanel *>(net->createNode("folder", "fb"));
    f1->setInput(0, constant("a", {"a0", "a1"}, {1, 2}));
    f2->setInput(0, constant("b", {"b0", "b1", "b2"}, {3, 4, 5}));
    c->setInput(0, f1);
    c->setInput(1, f2);
    CL_Clip *clip = cook(c);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(names(*clip), (Names{"a0", "a1", "b0", "b1", "b2"}));
    EXPECT_EQ(clip->getTrack(3)->getData()[0], 4.0f);

    // Folders pass on their page's channels, which no panel owns here.
    int channel = -1;
    EXPECT_EQ(c->getPanelSource(3, channel), nullptr);

    // Renaming an input channel renames the output; values follow.
    OP_Node *b = net->findChild("b");
    ASSERT_NE(b, nullptr);
    b->setString(UT_String("bx"), "name1", 0, 0.0f);
    dynamic_cast<CHOP_Node *>(b)->setFloat("value2", 9.0f, 0, 0.0f);
    clip = cook(c);
    EXPECT_EQ(names(*clip), (Names{"a0", "a1", "b0", "bx", "b2"}));
    EXPECT_EQ(clip->getTrack(4)->getData()[0], 9.0f);

    GAD_Description d;
    c->setInt("dobkcolor", 1, 0, 0.0f);
    c->setFloat("bkcolorstep", 0.1f, 0, 0.0f);
    ASSERT_EQ(c->getGadgetInfo(&d, 0.0f), 1);
    EXPECT_EQ(d.type, GAD_TYPE_CONTAINER);
    EXPECT_EQ(d.container.overrideBackground, 1);
    EXPECT_FLOAT_EQ(d.container.colorStep, 0.1f);
    EXPECT_EQ(d.container.color[0], 1.0f);
    EXPECT_EQ(c->getParmClass(c->getParmList()->getParmIndex("prefix2")),
              CHOP_PANEL_REBUILD);
    EXPECT_EQ(c->getParmClass(c->getParmList()->getParmIndex("offset")),
              CHOP_PANEL_RELAYOUT);
}

TEST_F(CHOP_FolderPanelTest, ContainerNamesEachChildThroughItsVariables)
{
    auto *c = dynamic_cast<CHOP_ContainerPanel *>(
        net->createNode("container", "box"));
    ASSERT_NE(c, nullptr);
    c->setString(UT_String("a[1-3]"), "prefix1", 0, 0.0f);
    c->setString(UT_String("SIDE"), "var2", 0, 0.0f);
    c->setString(UT_String("left right"), "prefix2", 0, 0.0f);
    for (int i = 0; i < 4; i++)
        c->setInput(i, constant(("k" + std::to_string(i)).c_str(), {"x"}, {0}));
    struct Case {
        int child;
        const char *name;
        const char *side;
    } cases[] = {{0, "a1", "left"}, {1, "a2", "right"}, {2, "a3", nullptr},
                 {3, nullptr, nullptr}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.child);
        EXPECT_EQ(c->getReferenceInput(k.child), c->getInput(k.child));
        const char *name = UTgetEnv("PANELNAME");
        const char *side = UTgetEnv("SIDE");
        EXPECT_STREQ(name, k.name);
        EXPECT_STREQ(side, k.side);
    }
    // The process environment is left alone: the words go to the program's
    // own copy, which every lookup and expansion of the program reads.
    // setenv while another thread of the player calls getenv is
    // undefined behaviour on POSIX and can crash, so layout never writes
    // the process environment.
    c->getReferenceInput(0);
    EXPECT_STREQ(UTgetEnv("PANELNAME"), "a1");
    EXPECT_EQ(getenv("PANELNAME"), nullptr);
    UTunsetEnvCopy("PANELNAME");
    UTunsetEnvCopy("SIDE");
}

// A synth's container names its children in the synth's own environment:
// its expansions see the words, the program's environment stays as it was.
TEST_F(CHOP_FolderPanelTest, ASynthsContainerVariablesStayTheSynths)
{
    auto *c = dynamic_cast<CHOP_ContainerPanel *>(
        net->createNode("container", "synthbox"));
    ASSERT_NE(c, nullptr);
    CMD_Manager *cmd = CMDgetManager();
    ASSERT_NE(cmd, nullptr);
    {
        CMD_ContentScope content(*cmd, true);
        c->setString(UT_String("ZORB_FILE_VIEWER"), "var1", 0, 0.0f);
        c->setString(UT_String("one two"), "prefix1", 0, 0.0f);
    }
    for (int i = 0; i < 3; i++)
        c->setInput(i, constant(("s" + std::to_string(i)).c_str(), {"x"}, {0}));
    const char *before = UTgetEnv("ZORB_FILE_VIEWER");
    const std::string kept = before ? before : "(unset)";
    const char *const words[] = {"one", "two", nullptr};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c->getReferenceInput(i), c->getInput(i));
        const char *now = UTgetEnv("ZORB_FILE_VIEWER");
        EXPECT_EQ(now ? std::string(now) : "(unset)", kept);
        EXPECT_STREQ(cmd->getSynthEnv("ZORB_FILE_VIEWER"), words[i]);
    }
    cmd->clearSynthEnvironment();
}

} // namespace
