#include "op/OP_Paste.h"

#include "op/OP_Group.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/op/OpTestFamily.h"
#include "util/UT_FileUtil.h"
#include "util/UT_Interrupt.h"

#include <cmath>
#include <string>
#include <vector>

using namespace optest;

namespace {

class OP_PasteTest : public OpFixture {
protected:
    void SetUp() override
    {
        OpFixture::SetUp();
        OPresetPasteSettings();
        UTunsetEnv("ZORB_COPY_SUFFIX");
        clipboard = net->getClipboardFileName();
    }
    void TearDown() override
    {
        std::remove(clipboard.c_str());
        OPresetPasteSettings();
        OpFixture::TearDown();
    }
    void writeClipboard(
        const std::vector<std::pair<std::string, std::string>> &members)
    {
        ASSERT_TRUE(kvtest::writeFile(clipboard, writeArchive(members)));
    }
    std::string messages()
    {
        UT_String text;
        net->getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }
    static std::vector<std::pair<std::string, std::string>> oneNode()
    {
        return {{"geo1.init", "type = const\n"},
                {"geo1.def", "position 2 3\nflags = picked on\nend\n"}};
    }

    std::string clipboard;
};

} // namespace

TEST_F(OP_PasteTest, ClipboardFileName)
{
    // In this run's private scratch folder, named by the child label.
    EXPECT_EQ(clipboard, std::string(UTgetTempDirectory()) + "/Node_copy.cpio");
    OPresetPasteSettings();
    UTsetEnv("ZORB_COPY_SUFFIX", "_kv");
    EXPECT_EQ(std::string(net->getClipboardFileName()),
              std::string(UTgetTempDirectory()) + "/Node_copy_kv.cpio");
    UTsetEnv("ZORB_COPY_SUFFIX", "_changed");  // read once and kept
    EXPECT_EQ(std::string(net->getClipboardFileName()),
              std::string(UTgetTempDirectory()) + "/Node_copy_kv.cpio");
    UTunsetEnv("ZORB_COPY_SUFFIX");
    // A very long child label or suffix is no overrun. The name is whole
    // rather than held in a fixed 512-byte buffer: such a buffer would
    // overflow, and a name cut to fit it would open some other file.
    OPresetPasteSettings();
    UTsetEnv("ZORB_COPY_SUFFIX", std::string(4000, 'x').c_str());
    EXPECT_EQ(std::string(net->getClipboardFileName()).size(),
              std::string(UTgetTempDirectory()).size() + 4015);
    UTunsetEnv("ZORB_COPY_SUFFIX");
}

TEST_F(OP_PasteTest, RepeatedPastesStepFurther)
{
    TestNode *old = make("const", "geo1");
    old->setPosition(1, 1);
    writeClipboard(oneNode());

    EXPECT_EQ(net->pasteNodes(), 1) << messages();
    EXPECT_NE(messages().find("1 node pasted\n\r"), std::string::npos);
    ASSERT_EQ(net->nChildren(), 2);
    OP_Node *first = net->getChild(1);
    EXPECT_NE(first, old);
    EXPECT_NEAR(first->getX(), 2.5f, 1e-5);
    EXPECT_NEAR(first->getY(), 2.7f, 1e-5);
    EXPECT_TRUE(first->getPicked());
    EXPECT_NEAR(old->getX(), 1.0f, 1e-6);  // in place again
    EXPECT_NEAR(old->getY(), 1.0f, 1e-6);
    EXPECT_FALSE(old->getPicked());

    EXPECT_EQ(net->pasteNodes(), 1);
    ASSERT_EQ(net->nChildren(), 3);
    OP_Node *second = net->getChild(2);
    EXPECT_NEAR(second->getX(), 3.0f, 1e-5);
    EXPECT_NEAR(second->getY(), 2.4f, 1e-5);
    EXPECT_NEAR(first->getX(), 2.5f, 1e-5);
    EXPECT_FALSE(first->getPicked());  // only the new paste is picked

    // Two nodes: the plural.
    writeClipboard({{"a.init", "type = const\n"},
                    {"a.def", "flags = picked on\nend\n"},
                    {"b.init", "type = const\n"},
                    {"b.def", "flags = picked on\nend\n"}});
    EXPECT_EQ(net->pasteNodes(), 1);
    EXPECT_NE(messages().find("2 nodes pasted\n\r"), std::string::npos);
}

TEST_F(OP_PasteTest, PastedNodesLeaveTheNetworkGroups)
{
    TestNode *old = make("const", "keep");
    OP_Group *group = net->findOrCreateGroup("grp");
    ASSERT_NE(group, nullptr);
    group->addNode(old);
    OP_Group *hidden = net->findOrCreateGroup("_hidden");
    ASSERT_NE(hidden, nullptr);
    std::vector<std::pair<std::string, std::string>> m = oneNode();
    m.push_back({"geo1.grp", "2 grp _hidden\n"});
    writeClipboard(m);
    // The stored memberships put the pasted node into both groups; it
    // leaves the network's own group and stays in the internal one.
    ASSERT_EQ(net->pasteNodes(), 1) << messages();
    OP_Node *pasted = net->getChild(1);
    EXPECT_FALSE(group->contains(pasted));
    EXPECT_TRUE(hidden->contains(pasted));
    EXPECT_TRUE(group->contains(old));
    EXPECT_EQ(net->findGroup("_save_picked_nodes_"), nullptr);
}

TEST_F(OP_PasteTest, FailuresAndEmptyClipboards)
{
    // No clipboard: an error and failure.
    EXPECT_EQ(net->pasteNodes(), 0);
    EXPECT_EQ(net->getErrorManager().findError("OP", 32), 0);
    EXPECT_EQ(net->getErrorManager().getSeverity(), 3);

    // An archive that adds nothing: a message, and the selection is back.
    TestNode *old = make("const", "sel");
    old->setPicked(1);
    writeClipboard({});
    EXPECT_EQ(net->pasteNodes(), 1);
    EXPECT_EQ(net->getErrorManager().findError("OP", 32), 0);
    EXPECT_LT(net->getErrorManager().getSeverity(), 3);
    EXPECT_TRUE(old->getPicked());
    EXPECT_EQ(net->findGroup("_save_picked_nodes_"), nullptr);

    // A damaged clipboard is a failed paste. The stream alone would pass
    // these (the reader stops at the end of the text, which is no stream
    // failure) and answer 1 for a paste that brought nothing in whole; a
    // load that ended in an error answers 0 instead, so that a caller is
    // never told a broken clipboard was pasted.
    ASSERT_TRUE(kvtest::writeFile(clipboard, "070707 this is not an archive"));
    EXPECT_EQ(net->pasteNodes(), 0) << messages();
    ASSERT_TRUE(kvtest::writeFile(clipboard,
                                  writeArchive(oneNode()).substr(0, 90)));
    EXPECT_EQ(net->pasteNodes(), 0) << messages();
}

// A clipboard that adds nothing gives every group back the two flags it
// had, also when a saved selection left over from an earlier load sits
// before them and is destroyed by the paste.
TEST_F(OP_PasteTest, NothingPastedRestoresEachGroupsFlags)
{
    ASSERT_NE(net->findOrCreateGroup("_save_picked_nodes_"), nullptr);
    OP_Group *g = net->findOrCreateGroup("g");
    OP_Group *h = net->findOrCreateGroup("h");
    ASSERT_TRUE(g && h);
    g->setGroupFlag(1, 0);
    h->setGroupFlag(1, 1);
    writeClipboard({});
    EXPECT_EQ(net->pasteNodes(), 1) << messages();
    EXPECT_EQ(net->findGroup("_save_picked_nodes_"), nullptr);
    EXPECT_EQ(g->getGroupFlag(0), 1);
    EXPECT_EQ(g->getGroupFlag(1), 0);
    EXPECT_EQ(h->getGroupFlag(0), 0);
    EXPECT_EQ(h->getGroupFlag(1), 1);
}

// The report counts pasted groups by their stored group flags and pasted
// nodes by their picked flag, each with its own plural.
TEST_F(OP_PasteTest, ReportCountsGroupsAndNodes)
{
    const std::pair<std::string, std::string> a[] = {
        {"a.init", "type = const\n"}, {"a.def", "flags = picked on\nend\n"}};
    const std::pair<std::string, std::string> b[] = {
        {"b.init", "type = const\n"}, {"b.def", "flags = picked on\nend\n"}};
    auto group = [](const char *name, int flags) {
        return std::make_pair(std::string(name) + ".cbgrp",
                              "version 1.0\n0\nflags " +
                                  std::to_string(flags) +
                                  "\nEND_OF_GROUP\n");
    };
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> members;
        const char *report;
    } cases[] = {
        {"two nodes, one group", {a[0], a[1], b[0], b[1], group("g1", 1)},
         "1 group and 2 nodes pasted\n\r"},
        {"one node, two groups", {a[0], a[1], group("g1", 1), group("g2", 3)},
         "2 groups and 1 node pasted\n\r"},
        {"groups only, the larger count", {group("g1", 2), group("g2", 2),
                                           group("g3", 1)},
         "2 groups pasted\n\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        writeClipboard(c.members);
        EXPECT_EQ(net->pasteNodes(), 1) << messages();
        EXPECT_NE(messages().find(c.report), std::string::npos) << messages();
    }
}

TEST_F(OP_PasteTest, NodeTypeArchive)
{
    struct Case { std::vector<std::pair<std::string, std::string>> m; int is; } cases[] = {
        {{{"node_type", "Sop\n"}, {"a.init", "type = const\n"}}, 1},
        {{{"a.init", "type = const\n"}, {"node_type", "Sop\n"}}, 0},
        {{}, 0},
    };
    for (const Case &c : cases) {
        std::istringstream is(writeArchive(c.m));
        EXPECT_EQ(OPisNodeTypeArchive(is), c.is);
    }
    std::istringstream damaged("garbage");
    EXPECT_EQ(OPisNodeTypeArchive(damaged), 0);
    // The stream is left after the first member.
    std::istringstream is(writeArchive({{"node_type", "x"}, {"next", "y"}}));
    OPisNodeTypeArchive(is);
    UT_CPIOPacket p;
    UT_String name("a", 1);
    ASSERT_EQ(p.openRead(is, name), UT_CPIOPacket::CPIO_OK);
    EXPECT_STREQ(name.buffer(), "next");
}

namespace {

// A node that exports when its family's third flag is set (as a channel
// operator's export flag answers), counting its export cooks and the
// renames it is told of. Its letter flag 'o' stays 0: the walk asks the
// family flag, not a letter some other family may use for something else.
class ExportNode : public TestNode {
public:
    using TestNode::TestNode;
    int getThirdFamilyFlag() override { return exporting; }
    void *getCookedData(OP_Context &ctx) override
    {
        if (ctx.flags & OP_CONTEXT_OVERRIDE)
            ++exportCooks;
        if (stopDuringCook)
            stopDuringCook->interrupt(0);  // the user stops the walk
        return nullptr;
    }
    int renameReferences(const char *oldName, const char *newName,
                         CH_RenameReport &report, int recurse) override
    {
        renames.push_back(std::string(oldName) + ">" + newName + " " +
                          std::to_string(recurse));
        return TestNode::renameReferences(oldName, newName, report, recurse);
    }
    int exporting = 1;
    int exportCooks = 0;
    UT_Interrupt *stopDuringCook = nullptr;
    std::vector<std::string> renames;
};

} // namespace

TEST_F(OP_PasteTest, ExportWalk)
{
    OP_Network *ch = static_cast<OP_Network *>(root->createNode("subnet", "ch"));
    ASSERT_NE(ch, nullptr);
    auto *exporter = new ExportNode(ch, "exp", testTable()->getOperatorType("const"));
    ch->addNode(exporter);
    auto *quiet = new ExportNode(ch, "quiet", testTable()->getOperatorType("const"));
    quiet->exporting = 0;
    ch->addNode(quiet);

    OPupdateExports(root.get(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(exporter->exportCooks, 1);
    EXPECT_EQ(quiet->exportCooks, 0);
    EXPECT_TRUE(exporter->renames.empty());
    OPupdateExports(root.get(), "a", "b", "/obj/a", nullptr);
    EXPECT_EQ(exporter->exportCooks, 2);
    // With names, every node below "ch" (exporting or not) rewrites its
    // references, without recursing itself: the walk visits the children.
    const std::vector<std::string> renamed = {"a>b 0"};
    EXPECT_EQ(exporter->renames, renamed);
    EXPECT_EQ(quiet->renames, renamed);

    OPresetPasteSettings();
    UTsetEnv("KELVO_NO_EXPORT_RENAME", "1");
    OPupdateExports(root.get(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(exporter->exportCooks, 2);
    UTunsetEnv("KELVO_NO_EXPORT_RENAME");
}

// A user interrupt during an export cook stops the walk there: the node
// that was cooking renames nothing and the exporters after it stay
// uncooked until the next walk, which cooks them all.
TEST_F(OP_PasteTest, InterruptedExportWalk)
{
    OP_Network *ch = static_cast<OP_Network *>(root->createNode("subnet", "ch"));
    ASSERT_NE(ch, nullptr);
    auto *first = new ExportNode(ch, "first", testTable()->getOperatorType("const"));
    ch->addNode(first);
    auto *second = new ExportNode(ch, "second", testTable()->getOperatorType("const"));
    ch->addNode(second);

    UT_Interrupt irq;
    irq.setEnabled(1, 0);
    int depth = 0;
    ASSERT_EQ(irq.opStart("Updating Exports", 0, 0, &depth), 1);
    first->stopDuringCook = &irq;
    EXPECT_EQ(OPupdateExportsBelow(ch, 0.0f, &irq, "a", "b", "/obj/a", nullptr), 0);
    irq.opEnd(depth);
    EXPECT_EQ(first->exportCooks, 1);
    EXPECT_TRUE(first->renames.empty());
    EXPECT_EQ(second->exportCooks, 0);
    EXPECT_TRUE(second->renames.empty());

    first->stopDuringCook = nullptr;
    OPupdateExports(root.get(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(first->exportCooks, 2);
    EXPECT_EQ(second->exportCooks, 1);
}

// A clipboard's script that deletes the network pasted into fails the
// paste at that member: nothing is made or put back in the deleted
// network, which is freed when the paste returns, and the process-wide
// errors say why.
TEST_F(OP_PasteTest, AScriptThatDeletesTheNetworkFailsThePaste)
{
    manager->installCommand(
        "killnode", "",
        [](CMD_Args &a) {
            OP_Node *n = a.argc() > 1 ? OPgetRootNode()->findNode(a.argv(1)) : nullptr;
            if (n && n->getParent())
                n->getParent()->destroyNode(n);
        },
        CMD_SYNTH_ALLOWED);
    make("const", "before");
    writeClipboard({{"geo1.init", "type = const\n"},
                    {".kill", "killnode /obj\n"},
                    {"geo2.init", "type = const\n"}});
    const int held = OP_Node::getHeldNodeCount();
    EXPECT_EQ(net->pasteNodes(), 0);
    EXPECT_EQ(root->findNode("/obj"), nullptr);
    EXPECT_EQ(OP_Node::getHeldNodeCount(), held - 2);  // obj and before
    UT_String text;
    UTgetErrorManager()->getErrorMessages(text, 0);
    EXPECT_NE(std::string(text.buffer() ? text.buffer() : "")
                  .find("deleted the network being loaded"),
              std::string::npos);
}
