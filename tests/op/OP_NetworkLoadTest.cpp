// Loading stored networks and projects.
#include "tests/op/OpTestFamily.h"
#include "tests/op/OpProjectWriter.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "ch/CH_Channel.h"
#include "op/OP_Error.h"
#include "op/OP_ExtraInput.h"
#include "op/OP_Group.h"
#include "util/UT_Budget.h"
#include "util/UT_Error.h"

using namespace optest;

class OP_NetworkLoadTest : public OpFixture {
public:
    int load(const std::vector<std::pair<std::string, std::string>> &m,
             int merge = 0, const char *patterns = nullptr, int replace = 0)
    {
        std::istringstream in(writeArchive(m));
        return root->loadNetwork(in, 0, merge, patterns, replace);
    }
    int hasError(int code) { return root->getErrorManager().findError("OP", code) >= 0; }
    // A global variable a project's scripts set (they run as a synth's).
    const char *synthVariable(const char *name)
    {
        CMD_Variable *v = manager->getGlobals(CMD_SYNTH).find(name);
        return v ? v->value.c_str() : nullptr;
    }
};

TEST_F(OP_NetworkLoadTest, LoadsAProject)
{
    root->destroyAllChildren();
    EXPECT_LT(load(sampleProject()), 3);
    OP_Node *geo1 = root->findNode("/obj/geo1");
    ASSERT_NE(geo1, nullptr);
    EXPECT_STREQ(geo1->getComment().buffer(), "first");
    EXPECT_FLOAT_EQ(geo1->getX(), 2.0f);
    EXPECT_TRUE(geo1->getDisplay());
    EXPECT_FLOAT_EQ(geo1->evalFloat("value", 0, 0.0f), 4.0f);
    EXPECT_NE(geo1->getChannel("tx"), nullptr);
    OP_Node *add = root->findNode("/obj/add1");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->getInput(0), geo1);
    EXPECT_STREQ(synthVariable("KVSTART"), "started");
    EXPECT_STREQ(synthVariable("KVAPP"), "1");
    OP_Context ctx(0.0f);
    EXPECT_EQ(add->cook(ctx), 1);
    EXPECT_DOUBLE_EQ(static_cast<TestNode *>(add)->result, 5.0);
}

TEST_F(OP_NetworkLoadTest, ScriptsRunInSynthMode)
{
    struct Probe {
        static CMD_TrustLevel &seen()
        {
            static CMD_TrustLevel l = CMD_TRUSTED;
            return l;
        }
    };
    manager->setTrustLevel(CMD_TRUSTED);
    // A script member cannot reach the shell.
    EXPECT_LT(load({{".start", "unix echo pwned > /tmp/kv_op_pwned\n"}}), 4);
    std::ifstream f("/tmp/kv_op_pwned");
    EXPECT_FALSE(f.good());
    EXPECT_EQ(manager->getTrustLevel(), CMD_TRUSTED);  // restored
    (void)Probe::seen;
}

TEST_F(OP_NetworkLoadTest, MergeKeepsTheOldNodeAndRenamesTheNewOne)
{
    root->destroyAllChildren();
    ASSERT_LT(load(sampleProject()), 3);
    OP_Node *old = root->findNode("/obj/geo1");
    ASSERT_NE(old, nullptr);
    EXPECT_LT(load({{"obj/geo1.init", "type = const\n"},
                    {"obj/geo1.def", "comment \"second\"\nend\n"}},
                   1),
              3);
    OP_Network *obj = static_cast<OP_Network *>(root->findNode("/obj"));
    EXPECT_EQ(obj->findChild("geo1"), old);
    EXPECT_STREQ(old->getComment().buffer(), "first");
    OP_Node *fresh = obj->findChild("geo2");
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh->getComment().buffer(), "second");
    EXPECT_EQ(obj->findGroup("_original_loaded_nodes"), nullptr);
    // The old node's wiring still names it.
    EXPECT_EQ(root->findNode("/obj/add1")->getInput(0), old);
}

TEST_F(OP_NetworkLoadTest, ReplaceDestroysTheOldNode)
{
    root->destroyAllChildren();
    ASSERT_LT(load(sampleProject()), 3);
    int id = root->findNode("/obj/geo1")->getUniqueId();
    load({{"obj/geo1.init", "type = const\n"}}, 1, nullptr, 1);
    EXPECT_EQ(OP_Node::lookupNode(id), nullptr);
    EXPECT_NE(root->findNode("/obj/geo1"), nullptr);
    EXPECT_EQ(root->findNode("/obj/geo2"), nullptr);
}

TEST_F(OP_NetworkLoadTest, MembersOutOfOrderAndBadMembers)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> members;
        int code;
        int severity;
    } cases[] = {
        {{{"obj/b.parm", "{ }\n"}}, 6, 3},
        {{{"obj/a/b.init", "type = const\n"}}, 8, 2},
        {{{"obj/geo1", "x"}}, 7, 3},
        {{{"obj/x.init", "type=const\n"}}, 10, 3},
        {{{"obj/y.init", "type = nosuch\n"}}, 10, 3},
        {{{"node_type", "Sop\n"}}, 8, 3},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.members[0].first);
        EXPECT_EQ(load(k.members), k.severity);
        EXPECT_TRUE(hasError(k.code));
    }
    // An unknown type falls back on the table's default type.
    EXPECT_NE(root->findNode("/obj/y"), nullptr);
    // A node under a parent that is not a network.
    make("const", "leaf");
    EXPECT_EQ(load({{"obj/leaf/x.init", "type = const\n"}}), 3);
    EXPECT_TRUE(hasError(9));
    // Merging turns the missing node into a warning.
    EXPECT_EQ(load({{"obj/zz.parm", "{ }\n"}}, 1), 2);
}

// A stored network only places nodes inside the network it is loaded into:
// a member path with an empty, "." or ".." level is refused as a corrupt
// member, reported into the loading network, and touches nothing outside.
TEST_F(OP_NetworkLoadTest, MemberPathsStayInsideTheLoadingNetwork)
{
    OP_Network *sub =
        static_cast<OP_Network *>(net->createNode("subnet", "sub"));
    ASSERT_NE(sub, nullptr);
    make("const", "keep");
    sub->createNode("subnet", "inner");
    // (A name that begins with "." is a project-level member, never a node.)
    const char *members[] = {
        "inner/../../esc.init", "a/../../esc.init",  "inner/./esc.init",
        "inner/../esc.init",    "/obj/esc.init",     "//esc.init",
        "inner//esc.init",      "inner/../../keep.init", "op:/obj/esc.init",
    };
    for (const char *m : members) {
        SCOPED_TRACE(m);
        for (int merge : {0, 1}) {
            SCOPED_TRACE(merge);
            std::istringstream in(writeArchive({{m, "type = const\n"}}));
            const int severity = sub->loadNetwork(in, 0, merge, nullptr, 0);
            if (std::string(m).rfind("op:", 0) == 0) {
                // "op:" is an ordinary (missing) level name here.
                EXPECT_EQ(severity, 2);
                EXPECT_GE(sub->getErrorManager().findError(
                              "OP", OP_ERR_MISSING_PARENT),
                          0);
            } else {
                EXPECT_EQ(severity, 3);
                const int at = sub->getErrorManager().findError(
                    "OP", OP_ERR_FILE_READ);
                ASSERT_GE(at, 0);
                EXPECT_STREQ(
                    sub->getErrorManager().getError(at)->getArgument(), m);
            }
            EXPECT_EQ(net->findChild("esc"), nullptr);
            EXPECT_EQ(root->findChild("esc"), nullptr);
            EXPECT_EQ(sub->findChild("esc"), nullptr);
            EXPECT_EQ(static_cast<OP_Network *>(sub->findChild("inner"))
                          ->findChild("esc"),
                      nullptr);
            // The node one level up keeps its name through a merge.
            EXPECT_NE(net->findChild("keep"), nullptr);
            EXPECT_EQ(net->findChild("original_of_keep"), nullptr);
        }
    }
    // The names the save path writes still load below the subnetwork.
    std::istringstream ok(writeArchive({{"inner/made.init", "type = const\n"},
                                        {"top.init", "type = const\n"}}));
    EXPECT_LT(sub->loadNetwork(ok, 0, 0, nullptr, 0), 3);
    EXPECT_NE(root->findNode("/obj/sub/inner/made"), nullptr);
    EXPECT_NE(root->findNode("/obj/sub/top"), nullptr);
    // Listing the nodes an archive names stays inside too.
    std::istringstream list(writeArchive({{"inner/../../keep.init", "x"},
                                          {"inner.parm", "x"}}));
    UT_PtrArray nodes;
    EXPECT_EQ(sub->listNamedNodes(list, nodes), 1);
}

// A node member makes a node under the member's name only when the name
// rules take it (letters, digits and "_", not all digits): any other name
// is refused as a corrupt member and makes no node, while names the save
// path writes (long ones too) still load.
TEST_F(OP_NetworkLoadTest, NodeMembersMakeOnlyNamesTheRulesTake)
{
    const std::string longName(4000, 'a');
    struct Case {
        std::string base;
        bool made;
    } cases[] = {
        {"a b", false},   {"a;b", false},   {"a\nb", false}, {"a\\b", false},
        {"\xff", false},  {"caf\xc3\xa9", false}, {"12", false}, {"a\"b", false},
        {"a`b`", false},  {"$HOME", false}, {"a-b", false},   {"geo_1", true},
        {"2d", true},     {"_", true},      {longName, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base.substr(0, 20));
        net->destroyAllChildren();
        const std::string member = c.base + ".init";
        std::istringstream in(writeArchive({{member, "type = const\n"}}));
        const int severity = net->loadNetwork(in, 0, 0, nullptr, 0);
        if (c.made) {
            EXPECT_LT(severity, 3);
            ASSERT_EQ(net->nChildren(), 1);
            EXPECT_EQ(std::string(net->getChild(0)->getName().buffer()), c.base);
        } else {
            EXPECT_EQ(severity, 3);
            EXPECT_EQ(net->nChildren(), 0);
            const int at = net->getErrorManager().findError("OP", OP_ERR_FILE_READ);
            ASSERT_GE(at, 0);
            EXPECT_EQ(std::string(net->getErrorManager().getError(at)->getArgument()), member);
        }
    }
}

// The load names each node it could not make as stored, once however
// many of its members it skipped, with the type made in its place; it
// tells whether it read the archive to its end.
TEST_F(OP_NetworkLoadTest, NodesThatDidNotLoadAsStoredAreNamedOnce)
{
    using Members = std::vector<std::pair<std::string, std::string>>;
    using Skips = std::vector<std::pair<std::string, std::string>>;
    // The errors print as they are reported.
    testing::internal::CaptureStderr();
    const struct Case {
        const char *name;
        Members members;
        Skips skips; // node, stand-in type
    } cases[] = {
        {"an unknown type", {{"obj/u1.init", "type = nosuch\n"}, {"obj/u1.parm", "{ }\n"}},
         {{"obj/u1", "const"}}},
        {"an init line of one word",
         {{"obj/s1.init", "type=const\n"}, {"obj/s1.parm", "{ }\n"}, {"obj/s1.def", "end\n"}},
         {{"obj/s1", ""}}},
        {"a missing parent", {{"obj/a/b.init", "type = const\n"}}, {{"obj/a/b", ""}}},
        {"a member of no node", {{"obj/gone.parm", "{ }\n"}}, {{"obj/gone", ""}}},
        {"a member without extension", {{"obj/geo9", "x"}}, {{"obj/geo9", ""}}},
        {"members of two nodes mixed",
         {{"obj/p.parm", "{ }\n"}, {"obj/q.init", "type = nosuch\n"}, {"obj/p.def", "end\n"}},
         {{"obj/p", ""}, {"obj/q", "const"}}},
        {"nothing wrong", {{"obj/ok1.init", "type = const\n"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.members);
        Skips got;
        for (const OP_LoadSkip &s : root->getLoadSkips())
            got.emplace_back(s.node, s.standIn);
        EXPECT_EQ(got, c.skips);
        EXPECT_EQ(root->getLoadSkipCount(), int(c.skips.size()));
        EXPECT_EQ(root->getLoadReadAll(), 1);
    }
    // Many: the first ones are kept, all are counted.
    Members many;
    for (int i = 0; i < OP_Network::theMaxLoadSkips + 6; i++)
        many.emplace_back("obj/m" + std::to_string(i) + ".init", "type = nosuch\n");
    load(many);
    EXPECT_EQ(int(root->getLoadSkips().size()), OP_Network::theMaxLoadSkips);
    EXPECT_EQ(root->getLoadSkipCount(), OP_Network::theMaxLoadSkips + 6);
    EXPECT_EQ(root->getLoadSkips()[0].node, "obj/m0");
    // An archive cut short was not read to its end.
    const std::string whole = writeArchive({{"obj/c1.init", "type = const\n"}});
    std::istringstream cut(whole.substr(0, whole.size() - 40));
    root->loadNetwork(cut, 0, 0, nullptr, 0);
    EXPECT_EQ(root->getLoadReadAll(), 0);
    EXPECT_TRUE(root->getLoadSkips().empty());
    testing::internal::GetCapturedStderr();
}

TEST_F(OP_NetworkLoadTest, PatternsAndSkippedMembers)
{
    root->destroyAllChildren();
    auto m = sampleProject();
    m.push_back({"particles", "x"});
    m.push_back({"expression.func", "x"});
    testing::internal::CaptureStderr();
    load(m, 0, "/obj.init, /obj/geo1*");
    EXPECT_NE(root->findNode("/obj"), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Particles not currently supported (particles)"),
              std::string::npos);
    EXPECT_NE(root->findNode("/obj/geo1"), nullptr);
    EXPECT_EQ(root->findNode("/obj/add1"), nullptr);
    EXPECT_EQ(manager->getVariableValue("KVSTART"), nullptr);
}

// A pattern list is cut at its spaces; only a list with no space left in
// it is cut at commas; each word loses its leading "/" characters. A comma
// kept inside a word still parts patterns when names are matched, but the
// pattern after it keeps its "/" and so matches no member name.
TEST_F(OP_NetworkLoadTest, PatternListsAreCutAtSpacesBeforeCommas)
{
    struct Case {
        const char *patterns;
        bool geo1, add1;
    } cases[] = {
        {"/obj.init, /obj/geo1*", true, false},
        {"obj.init,/obj/add1* obj/geo1*", true, false},
        {"/obj.init,/obj/add1*", false, true},
        {"obj*,^obj/geo1*", false, true},
        {" ,/obj* ^obj/add1*,", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.patterns);
        root->destroyAllChildren();
        load(sampleProject(), 0, c.patterns);
        EXPECT_NE(root->findNode("/obj"), nullptr);
        EXPECT_EQ(root->findNode("/obj/geo1") != nullptr, c.geo1);
        EXPECT_EQ(root->findNode("/obj/add1") != nullptr, c.add1);
    }
}

// A synth reading an archive with a long wildcard over many long member
// names counts what the filter compares against its run: with a budget of 50 loop iterations the filter
// stops before the project's own members, which a short filter loads.
TEST_F(OP_NetworkLoadTest, FilterPatternsCountWhatTheyCompareAgainstTheRun)
{
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < 20; i++)
        members.push_back({std::string(4000, 'a') + std::to_string(i), ""});
    for (const auto &m : sampleProject())
        members.push_back(m);
    const std::string wild = "obj* *" + std::string(2000, 'a') + "b";
    const CMD_Budget saved = manager->getBudget(CMD_SYNTH);
    const struct {
        const char *what;
        std::string patterns;
        bool loaded;
    } cases[] = {{"long wildcard", wild, false}, {"short filter", "obj* a*b", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        root->destroyAllChildren();
        manager->setBudget(CMD_SYNTH, CMD_Budget{50, 0.0});
        std::istringstream in(writeArchive(members));
        {
            // A synth's own read of an archive with a filter.
            CMD_TrustScope synth(*manager, CMD_SYNTH);
            root->loadNetwork(in, 0, 0, c.patterns.c_str(), 0);
        }
        manager->setBudget(CMD_SYNTH, saved);
        EXPECT_EQ(root->findNode("/obj/geo1") != nullptr, c.loaded);
    }
}

// A text ".init" body that cannot give its line fails the stream check of
// "Determining node type" (Common error 6 at the end of the stream) before
// the word count is checked; a truncated binary type name fails the check
// of "Operator Node-type Load".
TEST_F(OP_NetworkLoadTest, InitStreamsAreChecked)
{
    struct Case {
        const char *what;
        int binary;
        std::string body;
        const char *label;
    } cases[] = {
        {"empty text", 0, "", "Unexpected End Of Stream: Determining node type."},
        {"truncated binary", 1, std::string("\0\x09con", 5),
         "Unexpected End Of Stream: Operator Node-type Load."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        root->destroyAllChildren();
        root->createNode("subnet", "obj");
        std::istringstream in(writeArchive({{"obj/n.init", c.body}}));
        EXPECT_EQ(root->loadNetwork(in, c.binary, 0, nullptr, 0), 3);
        EXPECT_GE(root->getErrorManager().findError("Common", 6), 0);
        UT_String text;
        root->getErrorManager().getErrorMessages(text);
        EXPECT_NE(std::string(text.buffer() ? text.buffer() : "").find(c.label),
                  std::string::npos)
            << (text.buffer() ? text.buffer() : "");
    }
    // A last line without its newline is read whole.
    root->destroyAllChildren();
    root->createNode("subnet", "obj");
    EXPECT_LT(load({{"obj/n.init", "type = const"}}), 2);
    EXPECT_NE(root->findNode("/obj/n"), nullptr);
}

TEST_F(OP_NetworkLoadTest, ListNamedNodesAndScale)
{
    root->destroyAllChildren();
    load(sampleProject());
    std::istringstream in(writeArchive(sampleProject()));
    UT_PtrArray nodes;
    EXPECT_EQ(root->listNamedNodes(in, nodes), 3);
    EXPECT_EQ(in.tellg(), 0);
    // A node is listed once per call, whatever the list held before.
    EXPECT_EQ(root->listNamedNodes(in, nodes), 3);
    ASSERT_EQ(nodes.count(), 6u);
    for (unsigned i = 0; i < 3; i++)
        EXPECT_EQ(nodes[i], nodes[i + 3]);
    load({{"obj.net", "2.5\n"}});
    EXPECT_FLOAT_EQ(static_cast<OP_Network *>(root->findNode("/obj"))->getScale(),
                    2.5f);
    // The member holds the scale as it was saved: a value within 1e-5 of
    // the one in place is still taken (only an edit skips such a change).
    load({{"obj.net", "2.500004\n"}});
    EXPECT_EQ(static_cast<OP_Network *>(root->findNode("/obj"))->getScale(),
              2.500004f);
    load({{"obj.bnet", std::string("\x40\x20\x00\x00", 4)}});  // 2.5f, big-endian
    EXPECT_EQ(static_cast<OP_Network *>(root->findNode("/obj"))->getScale(), 2.5f);
    std::istringstream bad(std::string("070707garbage"));
    UT_PtrArray none;
    EXPECT_EQ(root->listNamedNodes(bad, none), -1);
}

TEST_F(OP_NetworkLoadTest, ArchiveMatchesTheCpioTool)
{
    std::string bytes = writeArchive(sampleProject());
    kvtest::ScratchDir dir;
    std::string path = dir.file("p.kvn");
    {
        std::ofstream f(path, std::ios::binary);
        f << bytes;
    }
    std::string cmd = "cpio -it -H odc --quiet < '" + path + "' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        GTEST_SKIP() << "cpio not available";
    std::string listing;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        listing += buf;
    int rc = pclose(p);
    if (rc != 0 && listing.empty())
        GTEST_SKIP() << "cpio not available";
    std::string expected;
    for (auto &m : sampleProject())
        expected += m.first + "\n";
    EXPECT_EQ(listing, expected);
}

// A merge where every node collides with an existing one renames each
// newcomer after the taken names; the growth of its cost is measured by the
// merge benchmark of the operator engine.
TEST_F(OP_NetworkLoadTest, LargeMergeRenamesEveryNewcomer)
{
    std::vector<std::pair<std::string, std::string>> m;
    for (int i = 1; i <= 2000; i++) {
        std::string name = "obj/c" + std::to_string(i);
        m.push_back({name + ".init", "type = const\n"});
        m.push_back({name + ".parm", "{\n    value\t( 2 )\n}\n"});
    }
    root->destroyAllChildren();
    root->createNode("subnet", "obj");
    load(m);
    load(m, 1);  // every node merges against an existing one
    OP_Network *obj = static_cast<OP_Network *>(root->findNode("/obj"));
    EXPECT_EQ(obj->nChildren(), 4000);
    EXPECT_NE(obj->findChild("c2000"), nullptr);
    EXPECT_NE(obj->findChild("c4000"), nullptr);
}

// Stored connector records move the network's own connectors: the network
// hears event 17 and the connectors stay connected to it.
TEST_F(OP_NetworkLoadTest, ConnectorRecordsMoveTheConnectors)
{
    net->createDefaultIndirectInputs();
    ASSERT_GT(net->nIndirectInputs(), 1);
    EventLog log;
    net->getInterests().addInterest(&log, EventLog::callback);
    EXPECT_LT(load({{"obj.inp", "2\n0 3 4 0 0\n1 2 6.1 0 0\n"}}), 3);
    OP_IndirectInput *c0 = net->getIndirectInput(0);
    EXPECT_FLOAT_EQ(c0->getX(), 3.0f);
    EXPECT_FLOAT_EQ(c0->getY(), 4.0f);
    EXPECT_EQ(c0->getNetwork(), net);
    EXPECT_EQ(net->getIndirectInput(1)->getNetwork(), net);
    int moved = 0;
    for (int e : log.numbers())
        moved += e == OP_UI_MOVED;
    EXPECT_EQ(moved, 1);  // connector 1 was already in place
}

// Group list members: a good one replaces the network's groups; a broken
// one keeps the groups read before the break, and its error (code 7 with
// the member's name) is the loading network's, not the broken network's.
TEST_F(OP_NetworkLoadTest, GroupListsLoadAndReportIntoTheLoadingNetwork)
{
    net->findOrCreateGroup("old");
    const std::string truncated = std::string("\0\0\0\2\0\1a\0", 8);
    EXPECT_EQ(load({{"obj.grps", "-2\ng1\n1 2\ng2\n3 4\n"},
                    {"obj/sub.init", "type = subnet\n"},
                    {"obj/sub.bgrps", truncated}}),
              3);
    EXPECT_EQ(net->findGroup("old"), nullptr);
    const struct {
        const char *name;
        float x, y;
    } groups[] = {{"g1", 1, 2}, {"g2", 3, 4}};
    for (const auto &g : groups) {
        SCOPED_TRACE(g.name);
        OP_Group *got = net->findGroup(g.name);
        ASSERT_NE(got, nullptr);
        EXPECT_FLOAT_EQ(got->getX(), g.x);
        EXPECT_FLOAT_EQ(got->getY(), g.y);
    }
    auto *sub = static_cast<OP_Network *>(net->findChild("sub"));
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(sub->findGroup("a"), nullptr);
    EXPECT_EQ(sub->getErrorManager().getNumErrors(), 0);
    EXPECT_EQ(net->getErrorManager().getNumErrors(), 0);
    const int at = root->getErrorManager().findError("OP", 7);
    ASSERT_GE(at, 0);
    UT_String text;
    root->getErrorManager().getErrorMessages(text);
    EXPECT_NE(std::string(text.buffer()).find(
                  "Loading group list: obj/sub.bgrps"),
              std::string::npos)
        << text.buffer();
}

// A clipboard group definition lands in the parent network even when its
// node does not exist; it is not an entry, so a node created just before
// it is announced only by a later entry.
TEST_F(OP_NetworkLoadTest, ClipboardGroupsAndDeferredAnnouncement)
{
    EventLog log;
    net->getInterests().addInterest(&log, EventLog::callback);
    const std::string group = "version 1.0\n1\na\nEND_OF_GROUP\n";
    auto created = [&] {
        int n = 0;
        for (auto &e : log.events)
            n += e.first == OP_CHILD_CREATED;
        return n;
    };
    EXPECT_LT(load({{"obj/a.init", "type = const\n"},
                    {"obj/g1.cbgrp", group}},
                   1),
              3);
    OP_Group *g = net->findGroup("g1");
    ASSERT_NE(g, nullptr);
    OP_Node *a = net->findChild("a");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(g->contains(a));
    EXPECT_EQ(created(), 0);
    log.events.clear();
    EXPECT_LT(load({{"obj/b.init", "type = const\n"},
                    {"obj/g2.cbgrp", group},
                    {"obj/b.def", "comment x\nend\n"}},
                   1),
              3);
    EXPECT_EQ(created(), 1);
}

// Announcing the loaded nodes sends each of them five events; every event
// is one wave over the whole tree, so the end of a long chain is reached
// once per event, not once per event and upstream node.
TEST_F(OP_NetworkLoadTest, AnnouncementWavesReachEachNodeOncePerEvent)
{
    std::vector<std::pair<std::string, std::string>> m;
    const int n = 60;
    for (int i = 1; i <= n; i++) {
        std::string name = "obj/c" + std::to_string(i);
        m.push_back({name + ".init", "type = add\n"});
        std::string def = "comment x\n";
        if (i > 1)
            def += "inputs\n{\n0\tc" + std::to_string(i - 1) + "\n}\n";
        m.push_back({name + ".def", def + "end\n"});
    }
    EXPECT_LT(load(m), 3);
    OP_Node *last = net->findChild(("c" + std::to_string(n)).c_str());
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->getInput(0), net->findChild("c59"));
    EXPECT_LE(last->getChangeVersion(), 1u + 10u);
}

// The script lines of one load share one budget: once a loop uses it up,
// no further script line of the load runs, and the load says so.
TEST_F(OP_NetworkLoadTest, ScriptLinesShareOneBudget)
{
    manager->setBudget(CMD_SYNTH, {1000, 0.0});
    int sev = load({{".start", "while 1\nend\nset -g AFTER = 1\n"},
                    {".variables", "set -g LATER = 1\n"},
                    {"obj/k.init", "type = const\n"}});
    EXPECT_LT(sev, 3);
    EXPECT_EQ(synthVariable("AFTER"), nullptr);
    EXPECT_EQ(synthVariable("LATER"), nullptr);
    EXPECT_NE(net->findChild("k"), nullptr);  // the nodes still load
    EXPECT_GE(root->getErrorManager().findError("Common", 14), 0);
    // A load that stays within the budget runs every line.
    root->getErrorManager().clearErrors();
    load({{".start", "set -g AFTER = 1\n"}});
    EXPECT_STREQ(synthVariable("AFTER"), "1");
}

// Each node's saved "extrainputs" block holds at most the node budget's
// number of links, but a project of many nodes could still hold nodes x
// budget links at five bytes of archive each. The links a load makes count
// against the one memory budget: past it the load ends with the budget's
// error, holding no more than the room it had; with room, every link loads.
TEST_F(OP_NetworkLoadTest, ExtraInputsOfALoadShareTheMemoryBudget)
{
    struct LimitScope {
        ~LimitScope() { UT_MemoryBudget::setLimit(0); }
    } restore;
    const int nodes = 60, links = 2000;
    std::vector<std::pair<std::string, std::string>> project;
    std::string block = "extrainputs\n{\n";
    for (int i = 0; i < links; i++)
        block += "0 a\n\n";
    block += "}\nend\n";
    for (int i = 0; i < nodes; i++) {
        const std::string name = "obj/x" + std::to_string(i);
        project.push_back({name + ".init", "type = add\n"});
        project.push_back({name + ".def", block});
    }
    const int64_t all = int64_t(nodes) * links * OP_ExtraInput::linkBytes();
    struct Case {
        const char *what;
        int64_t room; // bytes of memory budget beyond what is held
        bool whole;
    };
    for (const Case &c : {Case{"a small budget", 1 << 20, false},
                          Case{"room for every link", 4 * all, true}}) {
        SCOPED_TRACE(c.what);
        net->destroyAllChildren();
        root->getErrorManager().clearErrors();
        const int64_t held = UT_MemoryBudget::getHeld();
        UT_MemoryBudget::setLimit(held + c.room);
        load(project);
        int loaded = 0, made = 0;
        for (int i = 0; i < nodes; i++)
            if (OP_Node *n = root->findNode(("/obj/x" + std::to_string(i)).c_str())) {
                made++;
                loaded += n->nExtraInputs();
            }
        UT_String messages;
        root->getErrorManager().getErrorMessages(messages);
        const std::string text = messages.buffer() ? messages.buffer() : "";
        if (c.whole) {
            EXPECT_EQ(made, nodes);
            EXPECT_EQ(loaded, nodes * links);
            EXPECT_EQ(text.find("memory budget"), std::string::npos) << text;
        } else {
            EXPECT_LE(int64_t(loaded) * OP_ExtraInput::linkBytes(), c.room);
            EXPECT_GT(loaded, 0);
            EXPECT_LT(made, nodes); // the load ended at the refusal
            EXPECT_GE(root->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
            EXPECT_NE(text.find("Extra inputs: Not enough memory budget"),
                      std::string::npos)
                << text;
        }
        EXPECT_LE(UT_MemoryBudget::getHeld(), held + c.room);
        net->destroyAllChildren();
    }
}

// A saved link names its source relative to the node's network and is held
// as the full path until the source is found: under long network names
// five bytes of archive hold kilobytes. Those bytes count too, so the
// links of a deep node stop at the budget's room in path bytes.
TEST_F(OP_NetworkLoadTest, ExtraInputsCountTheirPendingPaths)
{
    struct LimitScope {
        ~LimitScope() { UT_MemoryBudget::setLimit(0); }
    } restore;
    std::vector<std::pair<std::string, std::string>> project;
    std::string parent = "obj";
    for (int level = 0; level < 16; level++) {
        parent += "/" + std::string(200, char('a' + level));
        project.push_back({parent + ".init", "type = subnet\n"});
    }
    std::string block = "extrainputs\n{\n";
    for (int i = 0; i < 4000; i++)
        block += "0 a\n\n";
    block += "}\nend\n";
    project.push_back({parent + "/deep.init", "type = add\n"});
    project.push_back({parent + "/deep.def", block});
    const int64_t room = 1 << 20;
    net->destroyAllChildren();
    root->getErrorManager().clearErrors();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + room);
    load(project);
    OP_Node *deep = root->findNode(("/" + parent + "/deep").c_str());
    ASSERT_NE(deep, nullptr);
    // Each link holds "/<parent>/a".
    const int64_t pathBytes = int64_t(parent.size()) + 3;
    EXPECT_GT(deep->nExtraInputs(), 0);
    EXPECT_LE(int64_t(deep->nExtraInputs()) * pathBytes, room);
    EXPECT_GE(root->getErrorManager().findError("Common", UT_ERR_TEXT), 0);
    net->destroyAllChildren();
}

namespace {

// A node that keeps the name of each entry handed to it.
class EntryProbe : public TestNode {
public:
    using TestNode::TestNode;
    int loadEntry(std::istream &, int, const char *entry, long long,
                  const char *) override
    {
        entries.push_back(entry ? entry : "");
        return 0;
    }
    std::vector<std::string> entries;
};

} // namespace

// A member names its node up to the first "." of its last level: node
// names hold none, while an entry name may (a puppet keeps its slice states
// in "<node>.ts.pup"). Members that name no node skip that node by the
// same split, and listing and merging find the node by it too.
TEST_F(OP_NetworkLoadTest, TheNodeOfAMemberEndsAtTheFirstDotOfItsLastLevel)
{
    // Made as a constant so that the family's table stays as it is.
    auto *probe = new EntryProbe(net, "p", testTable()->getOperatorType("const"));
    net->addNode(probe, 0);
    ASSERT_EQ(root->findNode("/obj/p"), probe);
    const struct {
        const char *member;
        const char *entry;
    } cases[] = {
        {"obj/p.parm", "parm"},
        {"obj/p.ts.pup", "ts.pup"},
        {"obj/p.bts.pup", "bts.pup"},
        {"obj/p.tslag", "tslag"},
        {"obj/p.a.b.c", "a.b.c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.member);
        probe->entries.clear();
        EXPECT_LT(load({{c.member, "x\n"}}), 2);
        EXPECT_EQ(probe->entries, std::vector<std::string>{c.entry});
    }
    // A member of a node that is not there skips that node, named once.
    load({{"obj/q.ts.pup", "x\n"}, {"obj/q.parm", "{ }\n"}});
    ASSERT_EQ(root->getLoadSkips().size(), 1u);
    EXPECT_EQ(root->getLoadSkips()[0].node, "obj/q");
    // Listing the nodes an archive names.
    std::istringstream in(writeArchive({{"obj/p.ts.pup", "x\n"}}));
    UT_PtrArray nodes;
    EXPECT_EQ(root->listNamedNodes(in, nodes), 1);
}

// A loaded project is synth content: its scripts and its expressions see
// none of the user's variables, only what it set itself and what the
// program defines ($PI, the time); what it sets stays out of the user's
// session, which keeps its own variables.
TEST_F(OP_NetworkLoadTest, ProjectContentSeesOnlyItsOwnVariables)
{
    for (const char *line : {"set -g KVUSER = secret", "set -g KVNUM = 5", "set KVULOCAL = mine"})
        manager->execute(line);
    root->destroyAllChildren();
    auto channel = [](const char *expr) {
        return std::string("{\n    channel value\n    {\n      segment { length = 1 "
                           "value = 0 1 expr = \"") +
               expr + "\" }\n    }\n}\n";
    };
    ASSERT_LT(load({{".start", "set -g KVSEEN = [$KVUSER][$KVULOCAL][$PI]\n"
                               "set -g KVOWN = 3\nset KVOWNLOCAL = 4\n"
                               "set -g KVUSER = taken\n"},
                    {"obj.init", "type = subnet\n"},
                    {"obj/mine.init", "type = const\n"},
                    {"obj/mine.chn", channel("$KVOWN * 10 + $KVOWNLOCAL")},
                    {"obj/user.init", "type = const\n"},
                    {"obj/user.chn", channel("$KVNUM")},
                    {"obj/pi.init", "type = const\n"},
                    {"obj/pi.chn", channel("$PI")}}),
              3);
    const struct {
        const char *node;
        float value;
    } evals[] = {{"/obj/mine", 34.0f}, {"/obj/user", 0.0f}, {"/obj/pi", 3.14159265f}};
    for (const auto &e : evals) {
        SCOPED_TRACE(e.node);
        OP_Node *n = root->findNode(e.node);
        ASSERT_NE(n, nullptr);
        EXPECT_FLOAT_EQ(n->evalFloat("value", 0, 0.0f), e.value);
    }
    EXPECT_STREQ(synthVariable("KVSEEN"), "[][][3.1415926535897932384]");
    EXPECT_STREQ(synthVariable("KVUSER"), "taken");
    // The console reads and writes the user's own.
    out.str("");
    manager->execute("echo [$KVUSER][$KVULOCAL][$KVOWN][$KVOWNLOCAL][$KVSEEN]");
    EXPECT_EQ(out.str(), "[secret][mine][][][]\n");
    // The next synth starts without them.
    manager->endSynth();
    EXPECT_EQ(synthVariable("KVOWN"), nullptr);
}

// Members the root skips with a warning on the error stream, each with its
// own text ("part*" and "mat*" only at a network without a parent; the
// period of the custom expression warning follows its newline), while the
// same names below a network that has a parent are ordinary node members.
TEST_F(OP_NetworkLoadTest, RootSkipsOldMemberKindsWithTheirWarnings)
{
    root->destroyAllChildren();
    testing::internal::CaptureStderr();
    load({{"part1.init", "type = const\n"},
          {"mat2.init", "type = const\n"},
          {"expression.func", "x"}});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "Warning. Particles not currently supported (part1.init) \n"
              "Warning. Old style materials not currently supported (mat2.init) \n"
              "Warning. custom expressions no longer supported (expression.func)\n.");
    EXPECT_EQ(root->nChildren(), 0);

    root->createNode("subnet", "obj");
    auto *obj = static_cast<OP_Network *>(root->findNode("/obj"));
    testing::internal::CaptureStderr();
    std::istringstream in(writeArchive({{"part1.init", "type = const\n"},
                                        {"mat2.init", "kind : const\n"}}));
    EXPECT_LT(obj->loadNetwork(in, 0, 0, nullptr, 0), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(obj->findChild("part1"), nullptr);
    // Only the word count of an ".init" line is checked.
    EXPECT_NE(obj->findChild("mat2"), nullptr);
}

// The family check of a "node_type" member: a network without an operator
// table gives code 11; the root (no parent) always gives code 8 with the
// table's name; below a parent the first line must begin with the table's
// name or the child family's name.
TEST_F(OP_NetworkLoadTest, NodeTypeMemberChecksTheFamily)
{
    auto *obj = static_cast<OP_Network *>(root->findNode("/obj"));
    ASSERT_NE(obj, nullptr);
    TestNetwork bare(nullptr, "bare", nullptr, nullptr);
    const struct {
        const char *what;
        OP_Network *into;
        const char *line;
        int code;  // 0: no error
    } cases[] = {
        {"no operator table", &bare, "Test\n", OP_ERR_NEEDS_OPREAD},
        {"root, matching name", root.get(), "Test\n", OP_ERR_MISSING_PARENT},
        {"below a parent, table name", obj, "Test networks\n", 0},
        {"below a parent, other family", obj, "Sop\n", OP_ERR_MISSING_PARENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(writeArchive({{"node_type", c.line}}));
        const int severity = c.into->loadNetwork(in, 0, 0, nullptr, 0);
        UT_ErrorManager &errors = c.into->getErrorManager();
        if (c.code == 0) {
            EXPECT_LT(severity, 2);
            EXPECT_EQ(errors.getNumErrors(), 0);
            continue;
        }
        EXPECT_EQ(severity, 3);
        ASSERT_GE(errors.findError("OP", c.code), 0);
        UT_String text;
        errors.getErrorMessages(text);
        const std::string got = text.buffer() ? text.buffer() : "";
        if (c.code == OP_ERR_MISSING_PARENT)
            EXPECT_NE(got.find("Missing the parent of a node on load: Test"),
                      std::string::npos)
                << got;
        else
            EXPECT_NE(got.find("This file was created by opsave. It must be "
                               "loaded using the opread command"),
                      std::string::npos)
                << got;
    }
}

// A ".bnet" body is one big-endian IEEE float: 0x40200000 is 2.5.
TEST_F(OP_NetworkLoadTest, BinaryNetworkScaleIsBigEndian)
{
    EXPECT_LT(load({{"obj.bnet", std::string("\x40\x20\x00\x00", 4)}}), 2);
    EXPECT_FLOAT_EQ(net->getScale(), 2.5f);
}

// Connector records of a network: a stream that is bad or at its end once
// the count is read, or a record that fails, gives 3 before anything else
// is checked; a network that is not a subnetwork of its family gives
// warning 24 and 2; otherwise 0.
TEST_F(OP_NetworkLoadTest, ConnectorRecordResults)
{
    net->createDefaultIndirectInputs();
    const struct {
        const char *what;
        OP_Network *into;
        int binary;
        std::string body;
        int result;
    } cases[] = {
        {"empty body", net, 0, "", 3},
        {"count at the end of the body", net, 0, "0", 3},
        {"count of zero", net, 0, "0\n", 0},
        {"binary count of zero", net, 1, std::string("\0\0\0\0", 4), 0},
        {"short binary count", net, 1, std::string("\0\0", 2), 3},
        {"missing record", net, 0, "1\n", 3},
        {"one record", net, 0, "1\n0 3 4 0 0\n", 0},
        {"record of too few numbers", net, 0, "2\n1 2\n0 3 4\n", 3},
        {"not a subnetwork", root.get(), 0, "0\n", 2},
        {"not a subnetwork, count at the end", root.get(), 0, "0", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        UTgetErrorManager()->clearErrors();
        std::istringstream in(c.body);
        EXPECT_EQ(c.into->loadParentInputs(in, c.binary, 0, "obj.inp"), c.result);
        EXPECT_EQ(UTgetErrorManager()->findError("OP", OP_ERR_ONLY_IN_SUBNET) >= 0,
                  c.result == 2);
    }
    UTgetErrorManager()->clearErrors();
}

// Merging against a network where "original_of_<name>" is already taken:
// the old node is set aside as "original2_of_<name>" and, that form not
// being restored, keeps it, while the merged node keeps the stored name.
// Without the collision the old node gets its name back and the merged one
// the next free number.
TEST_F(OP_NetworkLoadTest, MergeSetsOldNodesAsideByTheFreeOriginalName)
{
    TestNode *old = make("const", "geo1");
    TestNode *taken = make("const", "original_of_geo1");
    EXPECT_LT(load({{"obj/geo1.init", "type = const\n"},
                    {"obj/geo1.def", "comment \"merged\"\nend\n"}},
                   1),
              3);
    EXPECT_STREQ(old->getName().buffer(), "original2_of_geo1");
    EXPECT_STREQ(taken->getName().buffer(), "original_of_geo1");
    OP_Node *merged = net->findChild("geo1");
    ASSERT_NE(merged, nullptr);
    EXPECT_STREQ(merged->getComment().buffer(), "merged");
    EXPECT_EQ(net->findGroup("_original_loaded_nodes"), nullptr);

    net->destroyNode(taken);
    net->destroyNode(merged);
    net->renameNode(old, "geo1");
    EXPECT_LT(load({{"obj/geo1.init", "type = const\n"}}, 1), 3);
    EXPECT_STREQ(old->getName().buffer(), "geo1");
    EXPECT_NE(net->findChild("geo2"), nullptr);
}

// A node that a member named hears, once the load ends, the change events
// 11 and 15 with -1, then 13, 16 and 10 with 0. Its hold is released
// without the pending change (event 14 with -1); what its entries sent while
// held still reached its interests, the hold only keeping the change from
// travelling on.
TEST_F(OP_NetworkLoadTest, VisitedNodesHearTheClosingEvents)
{
    TestNode *a = make("const", "a");
    EventLog log;
    a->getInterests().addInterest(&log, EventLog::callback);
    EXPECT_LT(load({{"obj/a.def", "comment \"again\"\nend\n"},
                    {"obj/a.parm", "{\n    value\t( 3 )\n}\n"}}),
              3);
    EXPECT_STREQ(a->getComment().buffer(), "again");
    const std::vector<std::pair<int, intptr_t>> want = {
        {OP_INPUT_CHANGED, -1}, {OP_PARM_CHANNELS, -1}, {OP_FLAG_CHANGED, 0},
        {OP_UI_CHANGED, 0},     {OP_NAME_CHANGED, 0}};
    static_assert(OP_INPUT_CHANGED == 11 && OP_PARM_CHANNELS == 15 && OP_FLAG_CHANGED == 13 &&
                      OP_UI_CHANGED == 16 && OP_NAME_CHANGED == 10,
                  "event numbers of the closing announcement");
    ASSERT_GE(log.events.size(), want.size());
    const std::vector<std::pair<int, intptr_t>> last(log.events.end() - 5, log.events.end());
    EXPECT_EQ(last, want);
    for (const auto &e : log.events)
        EXPECT_FALSE(e.first == OP_PARM_CHANGED && e.second == -1);
}

// A project's scripts may delete nodes while it loads: a node made just
// before and not yet announced is then announced to no one (listeners would
// take a deleted node for a new child), and a member that ends before naming
// a node names none, not the deleted one the member before named.
TEST_F(OP_NetworkLoadTest, NodesAScriptDeletesMidLoadAreLeftAlone)
{
    manager->installCommand(
        "killnode", "",
        [](CMD_Args &a) {
            OP_Node *n = a.argc() > 1 ? OPgetRootNode()->findNode(a.argv(1)) : nullptr;
            if (n && n->getParent())
                n->getParent()->destroyNode(n);
        },
        CMD_SYNTH_ALLOWED);
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> members;
        int announced;  // events 0 (child created) the network hears
    } cases[] = {
        {"pending node",
         {{"obj/a.init", "type = const\n"},
          {".kill", "killnode /obj/a\n"},
          {"obj.def", "comment x\nend\n"}},
         0},
        {"named node",
         {{"obj/a.init", "type = const\n"},
          {"obj/a.def", "comment x\nend\n"},
          {".kill", "killnode /obj/a\n"},
          {"nodot", "x"},
          {"gone/b.parm", "{ }\n"}},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EventLog log;
        net->getInterests().addInterest(&log, EventLog::callback);
        load(c.members);
        EXPECT_EQ(net->findChild("a"), nullptr);
        int created = 0;
        for (const auto &e : log.events)
            created += e.first == OP_CHILD_CREATED;
        EXPECT_EQ(created, c.announced);
        EXPECT_TRUE(hasError(OP_ERR_FILE_READ) || c.announced == 0);
        net->getInterests().removeInterest(&log, EventLog::callback);
    }
}

// A project's script that deletes the network being loaded stops the load
// at that member, also when no evaluation around the load holds the
// network: nothing is made in it after the script, it is freed on return
// with what it held, and the error is left on the process-wide manager.
TEST_F(OP_NetworkLoadTest, AScriptThatDeletesTheLoadedNetworkStopsTheLoad)
{
    manager->installCommand(
        "killnode", "",
        [](CMD_Args &a) {
            OP_Node *n = a.argc() > 1 ? OPgetRootNode()->findNode(a.argv(1)) : nullptr;
            if (n && n->getParent())
                n->getParent()->destroyNode(n);
        },
        CMD_SYNTH_ALLOWED);
    const int held = OP_Node::getHeldNodeCount();
    const int live = OP_Node::getLiveNodeCount();
    std::istringstream in(writeArchive({{"a.init", "type = const\n"},
                                        {".kill", "killnode /obj\n"},
                                        {"b.init", "type = const\n"},
                                        {"b.def", "comment x\nend\n"},
                                        {"c.init", "type = const\n"}}));
    EXPECT_GE(net->loadNetwork(in, 0, 1, nullptr, 0), UT_SEVERITY_ERROR);
    EXPECT_EQ(root->findNode("/obj"), nullptr);
    EXPECT_EQ(OP_Node::getHeldNodeCount(), held - 1);  // /obj gone, a with it
    EXPECT_EQ(OP_Node::getLiveNodeCount(), live - 1);
    UT_String text;
    UTgetErrorManager()->getErrorMessages(text, 0);
    ASSERT_NE(text.buffer(), nullptr);
    EXPECT_NE(std::string(text.buffer()).find("deleted the network being loaded"),
              std::string::npos)
        << text.buffer();
}
