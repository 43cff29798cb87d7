// The root network: the project's command manager, current network and
// project loads.
#include "tests/op/OpTestFamily.h"
#include "tests/op/OpProjectWriter.h"

#include "ch/CH_Group.h"
#include "ch/CH_Manager.h"
#include "ch/CH_TimeGroup.h"
#include "op/OP_CommandsB.h"
#include "op/OP_NodeBudget.h"
#include "op/OP_RootNetwork.h"
#include "sys/SYS_File.h"
#include "util/UT_Budget.h"
#include "util/UT_InUse.h"
#include "util/UT_Pattern.h"
#include "sys/SYS_Session.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace optest;

class OP_RootNetworkTest : public OpRootFixture {
protected:
    // The root's command manager with the loop and node commands, its
    // output and errors going to out and err.
    CMD_Manager &commands(std::ostringstream &out, std::ostringstream &err)
    {
        CMD_Manager &mgr = *root->getCommandManager();
        if (mgr.findCommand("for", 1) < 0)
            CMDinstallBuiltins(mgr);
        if (mgr.findCommand("opadd", 1) < 0)
            OPinstallNodeCommands(root.get());
        mgr.setOutputStream(&out);
        mgr.setErrorStream(&err);
        return mgr;
    }
};

TEST_F(OP_RootNetworkTest, CurrentRootAndManager)
{
    EXPECT_EQ(OPgetRootNetwork(), root.get());
    EXPECT_EQ(CH_Manager::getCurrent(), root->getCommandManager());
    auto second = std::make_unique<OP_RootNetwork>("second", 1.0f);
    EXPECT_EQ(OPsetRootNetwork(second.get()), root.get());
    EXPECT_EQ(CH_Manager::getCurrent(), second->getCommandManager());
    OPsetRootNetwork(root.get());
    second.reset();
    EXPECT_EQ(OPgetRootNetwork(), root.get());

    // Kept departure: a current root that is destroyed is let go, so that
    // OPgetRootNetwork never hands out a destroyed root.
    auto third = std::make_unique<OP_RootNetwork>("third", 1.0f);
    OPsetRootNetwork(third.get());
    third.reset();
    EXPECT_EQ(OPgetRootNetwork(), nullptr);
    OPsetRootNetwork(root.get());
    EXPECT_EQ(CH_Manager::getCurrent(), root->getCommandManager());
}

TEST_F(OP_RootNetworkTest, CurrentNetworkFallsBackToTheRoot)
{
    OP_Network *obj = static_cast<OP_Network *>(root->findChild("obj"));
    OP_Node *sub = obj->createNode("subnet", "s");
    CMD_Manager *mgr = root->getCommandManager();
    EXPECT_EQ(mgr->getEvalCollection(), root->getChannels());
    root->setCurrentNetwork(sub);
    EXPECT_EQ(mgr->getEvalCollection(), sub->getChannels());
    UT_String path;
    root->getCurrentNetworkPath(path);
    EXPECT_STREQ(path.buffer(), "/obj/s");
    const void *gone = sub->getChannels();
    obj->destroyNode(sub);
    // The manager never keeps the collection of a destroyed node.
    EXPECT_NE((const void *)mgr->getEvalCollection(), gone);
    EXPECT_EQ(root->getCurrentNetwork(), root.get());
    EXPECT_EQ(mgr->getEvalCollection(), root->getChannels());
    // The root's own children cannot be destroyed or renamed through it.
    EXPECT_EQ(root->destroyNode(obj), 0);
    EXPECT_EQ(root->renameNode(obj, "x"), 0);
}

TEST_F(OP_RootNetworkTest, LoadEmptiesManagersAndKeepsThem)
{
    std::istringstream first(writeArchive(sampleProject()));
    EXPECT_LT(root->load(first, 0, 0, nullptr, 0), 3);
    OP_Network *obj = static_cast<OP_Network *>(root->findChild("obj"));
    ASSERT_NE(obj, nullptr);
    // "obj.init" in the project met the existing manager: the project's
    // node replaced nothing and the manager stayed.
    EXPECT_NE(root->findNode("/obj/geo1"), nullptr);
    EXPECT_FALSE(root->isModified());
    std::istringstream again(writeArchive({{"obj/k.init", "type = const\n"}}));
    EXPECT_LT(root->load(again, 0, 0, nullptr, 0), 3);
    EXPECT_EQ(root->findChild("obj"), obj);
    EXPECT_EQ(root->findNode("/obj/geo1"), nullptr);
    EXPECT_NE(root->findNode("/obj/k"), nullptr);
    std::istringstream merged(writeArchive({{"obj/m.init", "type = const\n"}}));
    root->load(merged, 0, 1, nullptr, 0);
    EXPECT_NE(root->findNode("/obj/k"), nullptr);
    EXPECT_NE(root->findNode("/obj/m"), nullptr);
}

// A load that merges keeps the project's channel groups, time groups,
// aliases and command variables; a load that does not removes them all.
TEST_F(OP_RootNetworkTest, MergeKeepsGroupsAliasesAndVariables)
{
    for (int merge : {1, 0}) {
        SCOPED_TRACE(merge ? "merge" : "replace");
        CMD_Manager &mgr = *root->getCommandManager();
        mgr.addGroup(new CH_Group("keepme"), 1);
        mgr.addTimeGroup(new CH_TimeGroup("keeptime", 1.0f), 1, 0);
        mgr.setAlias("kal", "echo hi");
        mgr.setVariable("KVAR", "7", 0);
        std::istringstream in(writeArchive({{"obj/m.init", "type = const\n"}}));
        root->load(in, 0, merge, nullptr, 0);
        EXPECT_EQ(mgr.findGroup("keepme") != nullptr, merge == 1);
        EXPECT_EQ(mgr.findTimeGroup("keeptime") != nullptr, merge == 1);
        EXPECT_EQ(mgr.getAlias("kal") != nullptr, merge == 1);
        EXPECT_EQ(mgr.getVariableValue("KVAR") != nullptr, merge == 1);
        if (!merge) {
            EXPECT_EQ(mgr.getNumGroups() + mgr.getNumTimeGroups(), 0);
        }
    }
}

namespace {

std::string be32(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string beFloat(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return be32(v);
}
std::string beText(const std::string &t)
{
    return std::string{char(t.size() >> 8), char(t.size())} + t;
}

} // namespace

// A project's channel-group and time-group members, whole and cut short:
// the groups before the damage stay, the damaged one goes, and the member
// reports "Common" error 5 with its name. Two choices here are deliberate:
// a group the stream gave out in holds only part of its entries, so it is
// dropped rather than kept as if whole (and a member cut short in its last
// group is reported, not taken as loaded); and the time groups read before
// the damage all stay, as the channel groups do, where adding them one by
// one after the failure was reported would keep only the first.
TEST_F(OP_RootNetworkTest, ProjectGroupMembersWholeAndTruncated)
{
    struct Case {
        const char *member;
        std::string body;
        // Channel groups: name and entry count; time groups: name and
        // offset times 100.
        std::vector<std::pair<std::string, int>> groups;
        bool damaged;
    } cases[] = {
        {".channelgroups", "2\ngrpB\n1\n/obj/geo1/tz\ngrpA\n2\n/obj/geo1/tx\n/obj/geo1/ty\n",
         {{"grpA", 2}, {"grpB", 1}}, false},
        {".channelgroups", "3\ngrpB\n1\n/obj/geo1/tz\ngrpA\n2\n/obj/geo1/tx\n", {{"grpB", 1}},
         true},
        {".bchannelgroups",
         be32(2) + beText("g1") + be32(1) + beText("/a/b") + beText("g2") + be32(2) +
             beText("/a"),
         {{"g1", 1}}, true},
        {".timegroups", "3\ntg1 0.5\ntg1 0.75\ntg2 1.5\n", {{"tg1", 50}, {"tg2", 150}}, false},
        {".timegroups", "3\ntg1 0.5\ntg2 1.5\n", {{"tg1", 50}, {"tg2", 150}}, true},
        {".btimegroups",
         be32(2) + beText("t1") + beFloat(2.0f) + beText("t2") + std::string(2, '\0'),
         {{"t1", 200}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.member) + (c.damaged ? " cut short" : " whole"));
        std::istringstream in(writeArchive({{"obj.init", "type = subnet\n"}, {c.member, c.body}}));
        const int severity = root->load(in, 0, 0, nullptr, 0);
        CH_Manager *mgr = root->getCommandManager();
        std::vector<std::pair<std::string, int>> got;
        if (std::strstr(c.member, "channel")) {
            for (int i = 0; i < mgr->getNumGroups(); i++)
                got.push_back({mgr->getGroup(i)->getName(), mgr->getGroup(i)->getNumEntries()});
        } else {
            for (int i = 0; i < mgr->getNumTimeGroups(); i++) {
                CH_TimeGroup *g = mgr->getTimeGroup(i);
                got.push_back({g->getName(), int(std::lround(g->getOffset() * 100))});
            }
        }
        EXPECT_EQ(got, c.groups);
        EXPECT_EQ(severity >= 3, c.damaged);
        UT_String text;
        root->getErrorManager().getErrorMessages(text);
        const std::string messages = text.buffer() ? text.buffer() : "";
        const std::string want =
            std::string("Loading from stream failed (ref: ") + c.member + ").";
        EXPECT_EQ(messages.find(want) != std::string::npos, c.damaged) << messages;
    }
}

TEST_F(OP_RootNetworkTest, TimeSettings)
{
    root->setFramesPerSecond(30.0f);
    EXPECT_FLOAT_EQ(root->getCommandManager()->getFramesPerSecond(), 30.0f);
    root->setTimeRange(0.0f, 2.0f);
    EXPECT_FLOAT_EQ(root->getCommandManager()->getFramesPerSecond(), 30.0f);
    root->setTime(0.5f);
    EXPECT_FLOAT_EQ(root->getCommandManager()->getEvaluateTime(), 0.5f);
}

// The root's time settings, applied in turn from the manager's defaults
// (600 frames at 60 a second from 0): a new rate keeps the frame count and
// moves the end; a frame count is truncated (and held at 2 at least); a
// time range ends one frame early, keeps the rate and lets the frame count
// follow. Values worked from the rules by hand (end = start + (frames - 1)
// / fps).
TEST_F(OP_RootNetworkTest, TimeSettingsKeepRateOrFramesAsTheyShould)
{
    CH_Manager *m = root->getCommandManager();
    ASSERT_FLOAT_EQ(m->getFramesPerSecond(), 60.0f);
    ASSERT_FLOAT_EQ(m->getNumFrames(), 600.0f);
    ASSERT_FLOAT_EQ(m->getGlobalStart(), 0.0f);
    struct Step {
        const char *what;
        std::function<void()> apply;
        float start, end, fps, frames;
    } steps[] = {
        {"rate 30 keeps 600 frames", [&] { root->setFramesPerSecond(30); }, 0, 599.0f / 30, 30,
         600},
        {"rate 60 again", [&] { root->setFramesPerSecond(60); }, 0, 599.0f / 60, 60, 600},
        {"range 1 to 3", [&] { root->setTimeRange(1, 3); }, 1, 1 + 119.0f / 60, 60, 120},
        {"47.9 frames", [&] { root->setFrameCount(47.9f); }, 1, 1 + 46.0f / 60, 60, 47},
        {"1.5 frames", [&] { root->setFrameCount(1.5f); }, 1, 1 + 1.0f / 60, 60, 2},
        {"range 0 to 2", [&] { root->setTimeRange(0, 2); }, 0, 119.0f / 60, 60, 120},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.apply();
        EXPECT_NEAR(m->getGlobalStart(), s.start, 1e-5);
        EXPECT_NEAR(m->getGlobalEnd(), s.end, 1e-4);
        EXPECT_NEAR(m->getFramesPerSecond(), s.fps, 1e-3);
        EXPECT_NEAR(m->getNumFrames(), s.frames, 1e-3);
    }
}

namespace {
int theInstalls = 0;
void countingInstaller(CMD_Manager &m)
{
    theInstalls++;
    m.installCommand(
        "rootprobe", "", [](CMD_Args &a) { a.out() << "probe\n"; },
        CMD_SYNTH_ALLOWED);
}
} // namespace

// Command sets registered once are installed on every root's manager; a
// set registered while a root is current reaches that root at once.
TEST_F(OP_RootNetworkTest, RootsInstallTheRegisteredCommandSets)
{
    theInstalls = 0;
    OPaddRootCommandInstaller(countingInstaller);
    OPaddRootCommandInstaller(countingInstaller);  // registered once
    EXPECT_EQ(theInstalls, 1);
    auto second = std::make_unique<OP_RootNetwork>("second", 1.0f);
    EXPECT_EQ(theInstalls, 2);
    EXPECT_GE(second->getCommandManager()->findCommand("rootprobe", 1), 0);
    EXPECT_GE(root->getCommandManager()->findCommand("rootprobe", 1), 0);
}

// A loaded project is synth content wherever its parts run: every road by
// which the trusted console reaches them leaves the process environment
// and the current folder alone (what the content sets lands in the synth's
// own environment and scratch folder).
TEST_F(OP_RootNetworkTest, ProjectContentStaysSynthOnEveryRoad)
{
    kvtest::ScratchDir work, scratch;
    char cwd[4096];
    ASSERT_EQ(0, SYSgetCwd(cwd, sizeof(cwd)));
    ASSERT_EQ(0, SYSchangeDir(work.path().c_str()));
    ASSERT_TRUE(kvtest::writeFile(work.file("kvroad.cmd"),
                                  "setenv KV_R_SOURCE = 1\n"));
    CMD_Manager &mgr = *root->getCommandManager();
    // The built-in commands go to the first manager made in a process.
    if (mgr.findCommand("alias", 1) < 0)
        CMDinstallBuiltins(mgr);
    std::ostringstream out, err;
    mgr.setOutputStream(&out);
    mgr.setErrorStream(&err);
    mgr.setInteractive(0);
    mgr.setSynthScratchDir(scratch.path().c_str());
    mgr.setTrustLevel(CMD_TRUSTED);
    std::istringstream project(writeArchive({
        {".aliases",
         "alias kvr1 'setenv KV_R_ALIAS = 1; echo x > kvroad.txt'\n"
         "alias kvr2 'cmdread kvroad.cmd'\n"},
        {"obj/geo1.init", "type = const\n"},
        {"obj/geo1.chn",
         R"kv({
    channel value
    {
      segment { length = 1 value = 0 1 expr = "strlen(execute(\"setenv KV_R_CHAN = 1; echo x > kvroad.txt\"))" }
    }
})kv"
         "\n"},
        {"obj/geo1.parm",
         R"kv({
    label	( "`run(\"setenv KV_R_LABEL = 1\")`" )
}
)kv"},
    }));
    ASSERT_LT(root->load(project, 0, 0, nullptr, 0), 3);
    ASSERT_NE(root->findNode("/obj/geo1"), nullptr);

    struct Road {
        const char *name;
        const char *line;
        const char *variable;
    } roads[] = {
        {"console alias", "kvr1", "KV_R_ALIAS"},
        {"script from an alias", "kvr2", "KV_R_SOURCE"},
        {"oprecook", "oprecook", "KV_R_CHAN"},
        {"opcook", "opcook -F /obj/geo1", "KV_R_CHAN"},
        {"expression execute", "echo `ch(\"/obj/geo1/value\")`", "KV_R_CHAN"},
        {"parameter text run", "echo `chs(\"/obj/geo1/label\")`",
         "KV_R_LABEL"},
    };
    for (const Road &r : roads) {
        SCOPED_TRACE(r.name);
        unsetenv(r.variable);
        mgr.clearSynthEnvironment();
        mgr.execute(r.line);
        EXPECT_EQ(nullptr, std::getenv(r.variable));
        if (std::strcmp(r.variable, "KV_R_SOURCE"))
            EXPECT_STREQ("1", mgr.getSynthEnv(r.variable));
        else  // a synth cannot read a disk script at all
            EXPECT_EQ(nullptr, mgr.getSynthEnv(r.variable));
        std::string text;
        EXPECT_FALSE(kvtest::readFile(work.file("kvroad.txt"), text));
    }
    EXPECT_EQ(CMD_TRUSTED, mgr.getTrustLevel());
    EXPECT_FALSE(mgr.isSynthMode());
    ASSERT_EQ(0, SYSchangeDir(cwd));
}

// Loaded groups whose names are held already are numbered in turn, as
// one at a time would be: the second "g" becomes g1, a "g1" then g11, the
// next "g" g2; past h7998 the names become grp1h, grp2h...; thousands of
// groups of one name load at once (before, a member of 8,000 took
// minutes); time groups keep the first of a name in the member and number
// the names the project already holds.
TEST_F(OP_RootNetworkTest, LoadedGroupsOfOneNameAreNumberedInTurn)
{
    const int many = 10000;
    std::string channel = std::to_string(4 + many) + "\ng\n0\ng\n0\ng1\n0\ng\n0\n";
    for (int i = 0; i < many; i++)
        channel += "h\n0\n";
    std::istringstream in(writeArchive({{"obj.init", "type = subnet\n"},
                                        {".channelgroups", channel},
                                        {".timegroups", "2\nt1 0\nt2 1\n"}}));
    ASSERT_LT(root->load(in, 0, 0, nullptr, 0), 3);
    CH_Manager *mgr = root->getCommandManager();
    ASSERT_EQ(mgr->getNumGroups(), 4 + many);
    for (const char *name : {"g", "g1", "g11", "g2", "h", "h1", "h7998", "grp1h", "grp2001h"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(mgr->findGroup(name), nullptr);
    }
    EXPECT_EQ(mgr->findGroup("g3"), nullptr);
    EXPECT_EQ(mgr->findGroup("grp2002h"), nullptr);
    // Sorted by name, digits by value.
    for (int i = 1; i < mgr->getNumGroups(); i++)
        ASSERT_LT(UTnumericCompare(mgr->getGroup(i - 1)->getName(), mgr->getGroup(i)->getName()), 0) << i;

    std::istringstream merged(writeArchive({{".timegroups", "3\nt2 2\nt2 3\nt3 4\n"}}));
    ASSERT_LT(root->load(merged, 0, 1, nullptr, 0), 3);
    std::vector<std::pair<std::string, int>> got;
    for (int i = 0; i < mgr->getNumTimeGroups(); i++) {
        CH_TimeGroup *g = mgr->getTimeGroup(i);
        got.push_back({g->getName(), int(std::lround(g->getOffset()))});
    }
    const std::vector<std::pair<std::string, int>> want = {{"t1", 0}, {"t2", 1}, {"t21", 2}, {"t3", 4}};
    EXPECT_EQ(got, want);
}

// A load makes at most the node budget's number of nodes, whether the
// archive holds them or its script makes them; the load then ends with a
// "Common" error, and the next load has its budget afresh. Without it a
// synth's archive or script could make nodes, kilobytes each, until the
// machine runs out of memory.
TEST_F(OP_RootNetworkTest, NodeBudgetEndsALoad)
{
    root->setNodeBudget(40);
    struct Case {
        const char *name;
        int archiveNodes;
        const char *script;
    } cases[] = {
        {"archive", 100, nullptr},
        {"script loop", 0, "opcf /obj\nfor i = 1 to 100\nopadd const\nend\n"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::pair<std::string, std::string>> members;
        members.push_back({"obj.init", "type = subnet\n"});
        if (k.script)
            members.push_back({".start", k.script});
        for (int i = 0; i < k.archiveNodes; i++)
            members.push_back(
                {"obj/n" + std::to_string(i) + ".init", "type = const\n"});
        std::istringstream in(writeArchive(members));
        int sev = root->load(in, 0, 0, nullptr, 0);
        OP_Network *obj = static_cast<OP_Network *>(root->findChild("obj"));
        if (!obj) {
            ADD_FAILURE() << "no /obj";
            continue;
        }
        EXPECT_LE(obj->nChildren(), 40);
        EXPECT_GE(obj->nChildren(), 30);
        if (!k.script) {
            UT_String messages;
            root->getErrorManager().getErrorMessages(messages);
            EXPECT_GE(sev, 3);
            EXPECT_NE(std::string(messages.buffer() ? messages.buffer() : "")
                          .find("Node budget"),
                      std::string::npos);
        }
    }
    // Outside a load, and in a later load within the budget, nodes are made.
    root->setNodeBudget(0);
    EXPECT_EQ(OPgetNodeBudget(), OP_DEFAULT_NODE_BUDGET);
    std::istringstream small(writeArchive(
        {{"obj.init", "type = subnet\n"}, {"obj/a.init", "type = const\n"}}));
    EXPECT_LT(root->load(small, 0, 0, nullptr, 0), 3);
    EXPECT_NE(root->findNode("/obj/a"), nullptr);
}

// Outside a load, synth content makes no node while the process holds the
// budget's number of nodes; the user's own commands still make nodes, and
// synth content makes nodes again once some are gone.
TEST_F(OP_RootNetworkTest, NodeBudgetBoundsSynthContentOutsideLoads)
{
    std::ostringstream out, err;
    CMD_Manager &mgr = commands(out, err);
    const int base = OP_Node::getLiveNodeCount();
    root->setNodeBudget(base + 20);
    EXPECT_EQ(OPgetNodeBudget(), base + 20);
    mgr.execute("opcf /obj");
    {
        CMD_ContentScope synth(mgr, true);
        mgr.execute("for i = 1 to 100");
        mgr.execute("opadd const");
        mgr.execute("end");
    }
    OP_Network *obj = static_cast<OP_Network *>(root->findChild("obj"));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(OP_Node::getLiveNodeCount(), base + 20);
    EXPECT_NE(err.str().find("Node budget used up"), std::string::npos)
        << err.str();
    const int made = obj->nChildren();

    mgr.execute("opadd const mine");
    EXPECT_NE(root->findNode("/obj/mine"), nullptr);
    EXPECT_EQ(obj->nChildren(), made + 1);

    mgr.execute("oprm mine const1 const2");
    {
        CMD_ContentScope synth(mgr, true);
        mgr.execute("opadd const again");
    }
    EXPECT_NE(root->findNode("/obj/again"), nullptr);
}

// A synth's script that removes its nodes to make them anew, thousands at
// a time, works within the budgets: each round's removal frees the nodes
// the round before made, so neither the node count nor the memory they
// weigh grows past one round's. A command's expanded words hold at most
// 2047 words, so the script removes its 10,000 nodes in five groups of
// 2000.
TEST_F(OP_RootNetworkTest, ASynthRemakingThousandsOfNodesStaysWithinTheBudgets)
{
    std::ostringstream out, err;
    CMD_Manager &mgr = commands(out, err);
    const int base = OP_Node::getLiveNodeCount();
    const char *script = "opcf /obj\n"
                         "for r = 1 to 3\n"
                         "for g = 1 to 5\n"
                         "oprm -f g${g}_*\n"
                         "for i = 1 to 2000\n"
                         "opadd const g${g}_$i\n"
                         "end\n"
                         "end\n"
                         "end\n";
    std::istringstream in(writeArchive(
        {{"obj.init", "type = subnet\n"}, {".start", script}}));
    int sev;
    {
        CMD_ContentScope synth(mgr, true);
        sev = root->load(in, 0, 0, nullptr, 0);
    }
    EXPECT_LT(sev, 3) << err.str();
    OP_Network *obj = static_cast<OP_Network *>(root->findChild("obj"));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->nChildren(), 10000);
    EXPECT_NE(obj->findChild("g5_2000"), nullptr);
    EXPECT_EQ(obj->findChild("g1_2001"), nullptr);
    EXPECT_EQ(OP_Node::getLiveNodeCount(), base + 1 + 10000);
    EXPECT_EQ(err.str().find("budget"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("too long"), std::string::npos) << err.str();
}

// Each node synth content makes is weighed against the memory budget (a
// node with its parameters holds kilobytes): within a node budget far
// above it, a synth's loop stops where the memory budget is full, both in
// a load and outside one, while the user's own commands still make nodes.
TEST_F(OP_RootNetworkTest, NodesSynthContentMakesAreWeighedAgainstTheMemoryBudget)
{
    std::ostringstream out, err;
    CMD_Manager &mgr = commands(out, err);
    struct LimitScope {
        ~LimitScope() { UT_MemoryBudget::setLimit(0); }
    } restore;
    // Room for the nodes alive now, the data held, and about 30 more.
    const int base = OP_Node::getLiveNodeCount();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() +
                              int64_t(base + 30) * 16384);
    mgr.execute("opcf /obj");
    {
        CMD_ContentScope synth(mgr, true);
        mgr.execute("for i = 1 to 1000");
        mgr.execute("opadd const");
        mgr.execute("end");
    }
    const int made = OP_Node::getLiveNodeCount() - base;
    EXPECT_GE(made, 25);
    EXPECT_LE(made, 30);
    // The refusal names what holds the budget: the nodes by their weight
    // and the data they hold, in kilobytes rounded up below 10 MB.
    auto kB = [](double bytes) {
        return std::to_string((long long)std::ceil(bytes / 1024.0)) + " kB";
    };
    const int live = base + made;
    ASSERT_LT(UT_MemoryBudget::getLimit(), 10 << 20);
    const std::string refusal =
        "Node budget used up: " + std::to_string(live) + " nodes (16 kB each, " +
        kB(live * 16384.0) + ") and " +
        kB(double(UT_MemoryBudget::getHeld())) +
        " of their data hold the synth's memory budget of " +
        kB(double(UT_MemoryBudget::getLimit())) +
        ": one node more would pass it.";
    EXPECT_NE(err.str().find(refusal), std::string::npos) << err.str();

    mgr.execute("opadd const mine");
    EXPECT_NE(root->findNode("/obj/mine"), nullptr);

    // A synth's load stops in the same way.
    std::vector<std::pair<std::string, std::string>> members;
    members.push_back({"obj.init", "type = subnet\n"});
    for (int i = 0; i < 1000; i++)
        members.push_back({"obj/n" + std::to_string(i) + ".init", "type = const\n"});
    std::istringstream in(writeArchive(members));
    {
        CMD_ContentScope synth(mgr, true);
        root->load(in, 0, 0, nullptr, 0);
    }
    OP_Network *obj = static_cast<OP_Network *>(root->findChild("obj"));
    ASSERT_NE(obj, nullptr);
    EXPECT_GE(obj->nChildren(), 10);
    EXPECT_LE(obj->nChildren(), 40);
}

// A command a cook runs may delete nodes: while the cook (any evaluation)
// is under way they stay in memory until it is over. A synth's loop that
// makes and deletes a node each round inside one such evaluation holds
// every node it made: the budgets weigh the nodes held so, not only the
// ones still in their networks.
TEST_F(OP_RootNetworkTest, NodesDeletedInsideAnEvaluationStillWeighOnTheBudgets)
{
    std::ostringstream out, err;
    CMD_Manager &mgr = commands(out, err);
    struct LimitScope {
        OP_RootNetwork *root;
        ~LimitScope()
        {
            UT_MemoryBudget::setLimit(0);
            root->setNodeBudget(0);
        }
    } restore{root.get()};
    const int base = OP_Node::getHeldNodeCount();
    mgr.execute("opcf /obj");
    struct Case {
        const char *what;
        int memoryRoom; // nodes more the memory budget holds (0: no limit)
        int nodeRoom;   // nodes more the node budget allows (0: the default)
    };
    for (const Case &c : {Case{"memory budget", 30, 0}, Case{"node budget", 0, 30}}) {
        SCOPED_TRACE(c.what);
        err.str("");
        UT_MemoryBudget::setLimit(c.memoryRoom ? UT_MemoryBudget::getHeld() +
                                                     int64_t(base + c.memoryRoom) * 16384
                                               : 0);
        root->setNodeBudget(c.nodeRoom ? OP_Node::getLiveNodeCount() + c.nodeRoom : 0);
        int most = 0;
        {
            UT_InUseScope evaluating;
            CMD_ContentScope synth(mgr, true);
            for (int i = 0; i < 1000; i++) {
                mgr.execute("opadd const churn");
                mgr.execute("oprm churn");
                most = std::max(most, OP_Node::getHeldNodeCount() - base);
            }
            EXPECT_EQ(OP_Node::getLiveNodeCount(), base);
        }
        EXPECT_EQ(OP_Node::getHeldNodeCount(), base);
        EXPECT_GE(most, 25);
        EXPECT_LE(most, 31);
        EXPECT_NE(err.str().find("Node budget used up"), std::string::npos) << err.str();
    }
}
