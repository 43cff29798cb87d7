#include "tests/op/OpTestFamily.h"


#include "ch/CH_Channel.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Group.h"
#include "cmd/CMD_Manager.h"
#include "ch/CH_Segment.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_InUse.h"

#include <memory>
#include <string>
#include <vector>

using namespace optest;

class OP_NetworkTest : public OpFixture {
public:
    std::vector<std::string> order() const
    {
        std::vector<std::string> v;
        for (int i = 0; i < net->nChildren(); i++)
            v.push_back(net->getChild(i)->getName().buffer());
        return v;
    }
    // The display, render and current flags set on n.
    static void flagAll(TestNode *n)
    {
        n->setDisplay(1);
        n->setRender(1);
        n->setCurrent(1);
    }
};

TEST_F(OP_NetworkTest, MoveChildAnnouncesTheMovedRange)
{
    make("const", "a");
    make("const", "b");
    make("const", "c");
    EventLog log;
    net->getInterests().addInterest(&log, EventLog::callback);
    net->moveChild(0, 3);
    EXPECT_EQ(order(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(log.events.size(), 3u);
    log.events.clear();
    net->moveChild(2, 2);
    EXPECT_EQ(order(), (std::vector<std::string>{"b", "c", "a"}));
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].second, (intptr_t)net->getChild(2));
    log.events.clear();
    net->moveChild(3, 0);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(OP_NetworkTest, UniqueNames)
{
    struct Case {
        std::vector<const char *> existing;
        const char *asked;
        const char *given;
    } cases[] = {{{"geo"}, "geo", "geo1"},
                 {{"geo1"}, "geo1", "geo2"},
                 {{"geo09"}, "geo09", "geo10"},
                 {{"a9", "a10"}, "a9", "a11"},
                 {{}, "free", "free"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.asked);
        net->destroyAllChildren();
        for (const char *e : k.existing)
            make("const", e);
        UT_String name(k.asked, 1);
        net->makeUniqueName(name);
        EXPECT_STREQ(name.buffer(), k.given);
    }
    // A long name no child holds stays whole; a held one is cut to 512
    // characters before it is numbered.
    net->destroyAllChildren();
    const std::string longName(600, 'n');
    UT_String whole(longName.c_str(), 1);
    net->makeUniqueName(whole);
    EXPECT_EQ(std::string(whole.buffer()), longName);
    make("const", longName.c_str());
    UT_String numbered(longName.c_str(), 1);
    net->makeUniqueName(numbered);
    EXPECT_EQ(std::string(numbered.buffer()), std::string(512, 'n') + "1");
    // A name whose first 512 characters are digits is numbered whole: cut,
    // it would give the all-digit name "1", which no node may have.
    net->destroyAllChildren();
    const std::string digitsFirst = std::string(520, '7') + "x";
    make("const", digitsFirst.c_str());
    OP_Node *twin = make("const", digitsFirst.c_str());
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(std::string(twin->getName().buffer()), digitsFirst + "1");
    EXPECT_EQ(net->findChild("1"), nullptr);
    // A freed number is given again.
    net->destroyAllChildren();
    for (int i = 0; i < 5; i++)
        make("const");
    net->destroyNode(net->findChild("const3"));
    EXPECT_STREQ(make("const")->getName().buffer(), "const3");
    EXPECT_STREQ(make("const")->getName().buffer(), "const6");
}

// Many nodes of one type take the numbers in order (the growth of the
// naming cost is measured by the operator engine's load benchmark).
TEST_F(OP_NetworkTest, ManyNodesOfOneTypeAreNumberedInOrder)
{
    net->destroyAllChildren();
    for (int i = 0; i < 8000; i++)
        net->createNode("const", nullptr, 0);
    EXPECT_STREQ(net->getChild(0)->getName().buffer(), "const1");
    EXPECT_STREQ(net->getChild(7999)->getName().buffer(), "const8000");
}

TEST_F(OP_NetworkTest, Renames)
{
    TestNode *geo1 = make("const", "geo1");
    make("const", "geo2");
    TestNode *user = make("add", "user");
    user->setString(UT_String("/obj/geo1 /obj/geo10", 1), "label", 0, 0.0f);
    user->flags().cooking = 1;
    user->addExtraInput(geo1, OP_DEP_NAME);
    user->flags().cooking = 0;
    // A name needs one letter or "_" among letters, digits and "_" (the
    // parameter owner's name rule): "12" is refused, "2d" holds the letter
    // d and is taken. The name the node already has is a child's name and
    // is refused like any other.
    struct Case {
        const char *name;
        int ok;
    } cases[] = {{"geo2", 0}, {"12", 0}, {"geo1", 0}, {"_2d", 1},
                 {"_2d", 0}, {"2d", 1}, {"geo3", 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::string before = geo1->getName().buffer();
        EXPECT_EQ(net->renameNode(geo1, k.name), k.ok);
        EXPECT_STREQ(geo1->getName().buffer(), k.ok ? k.name : before.c_str());
        EXPECT_EQ(net->findChild(geo1->getName().buffer()), geo1);
    }
    EXPECT_EQ(net->findChild("geo1"), nullptr);
    UT_String s;
    user->evalString(s, "label", 0, 0.0f, 0);
    EXPECT_STREQ(s.buffer(), "/obj/geo3 /obj/geo10");
}

// Names longer than a string holds in place are found, renamed and
// forgotten like short ones, also as the last component of a path.
TEST_F(OP_NetworkTest, LongNamesAreFoundRenamedAndForgotten)
{
    const char *names[] = {"a_child_with_a_name_longer_than_a_string_holds",
                           "another_child_with_a_long_name", "x"};
    std::vector<TestNode *> nodes;
    for (const char *name : names) {
        SCOPED_TRACE(name);
        nodes.push_back(make("const", name));
        ASSERT_NE(nodes.back(), nullptr);
        EXPECT_STREQ(nodes.back()->getName().buffer(), name);
    }
    for (size_t i = 0; i < nodes.size(); i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(net->findChild(names[i]), nodes[i]);
        UT_PtrArray found;
        net->expandNodePattern((std::string("/obj/") + names[i]).c_str(), nullptr, &found, "");
        ASSERT_EQ(found.count(), 1u);
        EXPECT_EQ(found[0], nodes[i]);
    }
    EXPECT_EQ(net->findChild("a_child_with_a_name_longer_than_a_string"), nullptr);
    EXPECT_EQ(net->findChild(""), nullptr);
    const char *renamed = "the_first_child_renamed_to_another_long_name";
    EXPECT_EQ(net->renameNode(nodes[0], renamed), 1);
    EXPECT_EQ(net->findChild(names[0]), nullptr);
    EXPECT_EQ(net->findChild(renamed), nodes[0]);
    EXPECT_EQ(net->destroyNode(nodes[1]), 1);
    EXPECT_EQ(net->findChild(names[1]), nullptr);
    EXPECT_EQ(net->findChild(renamed), nodes[0]);
    EXPECT_EQ(net->findChild("x"), nodes[2]);
}

TEST_F(OP_NetworkTest, DisplayRenderAndCurrentChildren)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("add", "b");
    b->setInput(0, a);
    b->setDisplay(1);
    EXPECT_EQ(net->getDisplayChild(), b);
    EXPECT_FALSE(a->getDisplay());
    TestNode *hidden = make("const", "hidden");
    hidden->setExposed(0);
    net->destroyNode(b);
    EXPECT_EQ(net->getDisplayChild(), a);  // the input of the destroyed one
    EXPECT_TRUE(a->getDisplay());
    a->setCurrent(1);
    EXPECT_EQ(net->getCurrentChild(), a);
    TestNode *c = make("const", "c");
    c->setCurrent(1);
    EXPECT_EQ(net->getCurrentChild(), c);
    EXPECT_FALSE(a->getCurrent());
    EXPECT_EQ(net->findNeighbour(c), a);
}

namespace {
// Each event 9 with the display, render and current flags of the node it
// names, read when the listener hears it; each event 3 alone.
struct Heard {
    int event;
    intptr_t node;
    int display, render, current;
    bool operator==(const Heard &o) const
    {
        return event == o.event && node == o.node && display == o.display &&
               render == o.render && current == o.current;
    }
};
struct FlagListener {
    std::vector<Heard> heard;
    static void callback(OP_Node *, void *data, int event, intptr_t ed)
    {
        if (event != OP_CHILD_SWITCHED && event != OP_CHILD_DELETED)
            return;
        // The flags of a deleted child are its own business: not read.
        const OP_Node *n =
            event == OP_CHILD_SWITCHED ? reinterpret_cast<const OP_Node *>(ed) : nullptr;
        static_cast<FlagListener *>(data)->heard.push_back(
            {event, ed, n ? n->getDisplay() : 0, n ? n->getRender() : 0,
             n ? n->getCurrent() : 0});
    }
    void expect(const std::vector<Heard> &want) const
    {
        ASSERT_EQ(heard.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(heard[i].event, want[i].event);
            EXPECT_EQ(heard[i].node, want[i].node);
            EXPECT_TRUE(heard[i] == want[i]);
        }
    }
};
} // namespace

// Emptying a network removes the children last to first, and each display,
// render or current child that goes hands its flag on as childRemoved
// chooses: an exposed input of it, else the last exposed child; event 9
// announces every new display and render child (null once none is left)
// and every newly chosen current child, before the child's event 3.
TEST_F(OP_NetworkTest, EmptyingHandsTheFlagsOnChildByChild)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("add", "b");
    TestNode *h = make("const", "h");
    TestNode *d = make("add", "d");
    b->setInput(0, a);
    d->setInput(0, b);
    h->setExposed(0);
    flagAll(d);
    for (TestNode *n : {a, b, h, d})
        n->setPicked(0);
    ASSERT_EQ(net->getDisplayChild(), d);
    ASSERT_EQ(net->getRenderChild(), d);
    ASSERT_EQ(net->getCurrentChild(), d);
    ASSERT_FALSE(a->getDisplay() || b->getDisplay() || a->getRender() || b->getRender());
    ASSERT_FALSE(a->getCurrent() || b->getCurrent());

    FlagListener listener;
    net->getInterests().addInterest(&listener, FlagListener::callback);
    const intptr_t ia = (intptr_t)a, ib = (intptr_t)b, ih = (intptr_t)h, id = (intptr_t)d;
    net->destroyAllChildren();
    net->getInterests().removeInterest(&listener, FlagListener::callback);
    const std::vector<Heard> want = {
        {9, ib, 1, 0, 0}, {9, ib, 1, 1, 0}, {9, ib, 1, 1, 1}, {3, id, 0, 0, 0},
        {3, ih, 0, 0, 0},
        {9, ia, 1, 0, 0}, {9, ia, 1, 1, 0}, {9, ia, 1, 1, 1}, {3, ib, 0, 0, 0},
        {9, 0, 0, 0, 0},  {9, 0, 0, 0, 0},  {3, ia, 0, 0, 0},
    };
    listener.expect(want);
    EXPECT_EQ(net->nChildren(), 0);
    EXPECT_EQ(net->getDisplayChild(), nullptr);
}

namespace {
// Hears the flags handed on while a child goes and, at the first event 9,
// asks the network to destroy that same child again; later events 9 make,
// rename and flag other children, as a panel's script could.
struct MeddlingListener {
    OP_Network *net = nullptr;
    OP_Node *victim = nullptr;
    int switches = 0;
    static void callback(OP_Node *, void *data, int event, intptr_t)
    {
        auto *self = static_cast<MeddlingListener *>(data);
        if (event != OP_CHILD_SWITCHED)
            return;
        const int k = self->switches++;
        if (k == 0 && self->victim)
            self->net->destroyNode(self->victim);
        else if (k == 3)
            self->net->createNode("const", "late");
        else if (k == 4 && self->net->nChildren() > 0)
            self->net->renameNode(self->net->getChild(0), "renamed");
        else if (k == 5 && self->net->nChildren() > 1)
            self->net->getChild(0)->setDisplay(1);
    }
};
} // namespace

// A child that goes, destroyed again by a listener while its flags are
// handed on, goes once: it is neither released twice nor searched after it
// is freed; children made, renamed and flagged meanwhile leave a sound
// network that empties completely.
TEST_F(OP_NetworkTest, AChildDestroyedAgainWhileItGoesGoesOnce)
{
    for (bool emptying : {false, true}) {
        SCOPED_TRACE(emptying);
        net->destroyAllChildren();
        TestNode *a = make("const", "a");
        TestNode *b = make("add", "b");
        TestNode *c = make("const", "c");
        b->setInput(0, a);
        c->setInput(0, b);
        flagAll(c);
        MeddlingListener listener;
        listener.net = net;
        listener.victim = c;
        net->getInterests().addInterest(&listener, MeddlingListener::callback);
        if (emptying)
            net->destroyAllChildren();
        else
            net->destroyNode(c);
        net->getInterests().removeInterest(&listener, MeddlingListener::callback);
        if (!emptying) {
            for (int i = 0; i < net->nChildren(); i++)
                EXPECT_NE(net->getChild(i), static_cast<OP_Node *>(c));
            OP_Node *shown = net->getDisplayChild();
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->getParent(), net);
        }
        net->destroyAllChildren();
        EXPECT_EQ(net->nChildren(), 0);
        EXPECT_EQ(net->getDisplayChild(), nullptr);
    }
}

// Without an input of the one that goes, the display and render flags go
// to the last exposed child, and the current flag to the last picked one
// before the last exposed.
TEST_F(OP_NetworkTest, EmptyingPrefersThePickedChildForCurrent)
{
    TestNode *p = make("const", "p");
    TestNode *q = make("const", "q");
    TestNode *r = make("const", "r");
    flagAll(r);
    p->setPicked(1);
    q->setPicked(0);
    r->setPicked(0);
    ASSERT_EQ(net->getDisplayChild(), r);
    ASSERT_EQ(net->getRenderChild(), r);
    ASSERT_EQ(net->getCurrentChild(), r);
    ASSERT_FALSE(p->getDisplay() || q->getDisplay() || p->getRender() || q->getRender());
    ASSERT_FALSE(p->getCurrent() || q->getCurrent());
    FlagListener listener;
    net->getInterests().addInterest(&listener, FlagListener::callback);
    const intptr_t ip = (intptr_t)p, iq = (intptr_t)q, ir = (intptr_t)r;
    net->destroyAllChildren();
    net->getInterests().removeInterest(&listener, FlagListener::callback);
    listener.expect({
        {9, iq, 1, 0, 0}, {9, iq, 1, 1, 0}, {9, ip, 0, 0, 1}, {3, ir, 0, 0, 0},
        {9, ip, 1, 0, 1}, {9, ip, 1, 1, 1}, {3, iq, 0, 0, 0},
        {9, 0, 0, 0, 0},  {9, 0, 0, 0, 0},  {3, ip, 0, 0, 0},
    });
}

TEST_F(OP_NetworkTest, LookupsAndSorting)
{
    TestNode *g10 = make("const", "geo10");
    make("const", "geo9");
    make("const", "box");
    int hint = g10->getUniqueId();
    EXPECT_EQ(net->findChildHinted("geo10", &hint), g10);
    hint = 99999;
    EXPECT_EQ(net->findChildHinted("geo10", &hint), g10);
    EXPECT_EQ(hint, g10->getUniqueId());
    EXPECT_EQ(net->findChildHinted("none", &hint), nullptr);
    EXPECT_EQ(hint, -1);
    std::vector<std::string> sorted;
    for (OP_Node *n : net->getSortedChildren())
        sorted.push_back(n->getName().buffer());
    EXPECT_EQ(sorted, (std::vector<std::string>{"box", "geo9", "geo10"}));
    EXPECT_EQ(OPgetOperatorTable("Test2", "t2"), OPgetOperatorTable("Test2"));
    EXPECT_EQ(OPgetOperatorTable(nullptr), nullptr);
}

TEST_F(OP_NetworkTest, GatherChildrenTakesTheUnusedLastFirst)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("add", "b");
    TestNode *c = make("add", "c");
    TestNode *d = make("const", "d");
    b->setInput(0, a);
    UT_PtrList ends;
    net->gatherChildren(ends);
    ASSERT_EQ(ends.count(), 3u);
    EXPECT_EQ(ends[0], d);
    EXPECT_EQ(ends[1], c);
    EXPECT_EQ(ends[2], b);
}

namespace {
struct ExportCall {
    OP_Node *from;
    std::string oldName, newName, oldPath;
    bool report;
};
std::vector<ExportCall> theExportCalls;
void recordExports(OP_Node *from, const char *oldName, const char *newName,
                   const char *oldPath, CH_RenameReport *report)
{
    theExportCalls.push_back({from, oldName ? oldName : "", newName ? newName : "",
                              oldPath ? oldPath : "", report != nullptr});
}
std::vector<std::string> thePluginEntries;
void recordPlugin(const char *entry, OP_OperatorTable *)
{
    thePluginEntries.push_back(entry);
}
} // namespace

// A rename rewrites absolute paths in every channel of the project, also
// in nodes that hold no dependency on the renamed node, as whole words.
TEST_F(OP_NetworkTest, RenameRewritesChannelPathsEverywhere)
{
    TestNode *geo1 = make("const", "geo1");
    make("const", "geo10");
    TestNode *far = make("const", "far");
    CH_Channel *ch = far->getOrCreateChannel("value");
    ASSERT_NE(ch, nullptr);
    ASSERT_GT(ch->getNSegments(), 0u);
    ch->getSegment(0)->setExpression(
        "ch(\"/obj/geo1/value\") + ch(\"/obj/geo10/value\")");
    ASSERT_EQ(net->renameNode(geo1, "geo2"), 1);
    EXPECT_STREQ(ch->getSegment(0)->getExpressionText(),
                 "ch(\"/obj/geo2/value\") + ch(\"/obj/geo10/value\")");
    // Without reference updates the channel paths still follow.
    ASSERT_EQ(net->renameNode(geo1, "geo3", 0), 1);
    EXPECT_STREQ(ch->getSegment(0)->getExpressionText(),
                 "ch(\"/obj/geo3/value\") + ch(\"/obj/geo10/value\")");
}

// A rename rewrites the paths that the project's channel groups hold, as
// whole words, whether or not references are updated.
TEST_F(OP_NetworkTest, RenameRewritesChannelGroupEntries)
{
    TestNode *geo1 = make("const", "geo1");
    make("const", "geo10");
    CH_Group *group = new CH_Group("rig");
    group->addPath("/obj/geo1/value");
    group->addPath("/obj/geo10/value");
    manager->addGroup(group, 1);
    ASSERT_EQ(net->renameNode(geo1, "geo2"), 1);
    ASSERT_EQ(group->getNumEntries(), 2);
    EXPECT_STREQ(group->getEntry(0)->getText(), "/obj/geo2/value");
    EXPECT_STREQ(group->getEntry(1)->getText(), "/obj/geo10/value");
    ASSERT_EQ(net->renameNode(geo1, "geo3", 0), 1);
    EXPECT_STREQ(group->getEntry(0)->getText(), "/obj/geo3/value");
    // The group still finds the renamed node's channel.
    ASSERT_NE(geo1->getOrCreateChannel("value"), nullptr);
    UT_PtrArray found;
    EXPECT_EQ(group->collectChannels(root->getChannels(), found, 0), 1);
}

// Creating nodes runs the export walk of the network's project without
// names; renaming with reference updates runs it with the names and the old
// path.
TEST_F(OP_NetworkTest, CreationAndRenameRunTheExportWalk)
{
    theExportCalls.clear();
    OPsetExportUpdateHook(recordExports);
    TestNode *geo1 = make("const", "geo1");
    ASSERT_EQ(theExportCalls.size(), 1u);
    EXPECT_EQ(theExportCalls[0].from, net);
    EXPECT_EQ(theExportCalls[0].oldName, "");
    EXPECT_FALSE(theExportCalls[0].report);
    ASSERT_EQ(net->renameNode(geo1, "geo2"), 1);
    ASSERT_EQ(theExportCalls.size(), 2u);
    EXPECT_EQ(theExportCalls[1].from, net);
    EXPECT_EQ(theExportCalls[1].oldName, "geo1");
    EXPECT_EQ(theExportCalls[1].newName, "geo2");
    EXPECT_EQ(theExportCalls[1].oldPath, "/obj/geo1");
    EXPECT_TRUE(theExportCalls[1].report);
    net->renameNode(geo1, "geo3", 0);  // no reference updates, no walk
    EXPECT_EQ(theExportCalls.size(), 2u);
    OPsetExportUpdateHook(nullptr);
}

TEST_F(OP_NetworkTest, NewOperatorTablesReachThePluginHook)
{
    thePluginEntries.clear();
    OPsetOperatorPluginHook(recordPlugin);
    OP_OperatorTable *t = OPgetOperatorTable("PlugFam", "plug");
    EXPECT_EQ(OPgetOperatorTable("PlugFam", "plug"), t);  // made once
    OPsetOperatorPluginHook(nullptr);
    ASSERT_EQ(thePluginEntries.size(), 1u);
    EXPECT_EQ(thePluginEntries[0], "newPlugFamOperator");
}

TEST_F(OP_NetworkTest, AFamilyTableReadBeforeItsInstallerIsReportedOnce)
{
    // Read before its family filled it, the table is handed out as it is
    // (empty, nothing fills it on the side) and the getter is named once.
    testing::internal::CaptureStderr();
    OP_OperatorTable *t = OPgetInstalledTable("EarlyFam", "early", "EARLYgetTable");
    EXPECT_EQ(OPgetInstalledTable("EarlyFam", "early", "EARLYgetTable"), t);
    const std::string early = testing::internal::GetCapturedStderr();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, OPgetOperatorTable("EarlyFam"));
    EXPECT_EQ(t->getTypeCount(), 0);
    EXPECT_EQ(early, "EARLYgetTable: the EarlyFam operator table is read before "
                     "start-up installed its family\n");
    // Once its family has filled it, the getter says nothing.
    OP_OperatorTable *filled = OPgetOperatorTable("FilledFam", "filled");
    filled->setFamilyInstalled();
    testing::internal::CaptureStderr();
    EXPECT_EQ(OPgetInstalledTable("FilledFam", "filled", "FILLEDgetTable"), filled);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Destroying a network destroys its children first: nodes outside it that
// took an input from inside hear of it before the network is gone, also
// when a command still running holds the network and frees it later, and
// the network's own listeners hear of its children's deletion before its
// own.
TEST_F(OP_NetworkTest, DestroyingANetworkReleasesWhatItsChildrenFed)
{
    for (bool inCommand : {false, true}) {
        SCOPED_TRACE(inCommand ? "inside a command" : "plain");
        net->destroyAllChildren();
        OP_Network *sub =
            static_cast<OP_Network *>(net->createNode("subnet", "sub"));
        TestNode *inner = make("const", "inner", sub);
        inner->setFloat("value", 5.0f, 0, 0.0f);
        TestNode *kept = make("const", "kept");
        kept->setFloat("value", 2.0f, 0, 0.0f);
        TestNode *user = make("add", "user");
        user->setInput(0, kept);
        user->setInput(1, inner);
        OP_Context ctx(0.0f);
        ASSERT_TRUE(user->cook(ctx));
        EXPECT_EQ(user->result, 8.0);  // its own 1 + 2 + 5

        EventLog log;
        sub->getInterests().addInterest(&log, EventLog::callback);
        {
            std::unique_ptr<UT_InUseScope> running;
            if (inCommand)
                running.reset(new UT_InUseScope);
            net->destroyNode(sub);
            std::vector<int> heard;
            for (const auto &e : log.events)
                if (e.first == OP_CHILD_DELETED || e.first == OP_NODE_DELETED)
                    heard.push_back(e.first);
            EXPECT_EQ(heard, (std::vector<int>{OP_CHILD_DELETED,
                                               OP_NODE_DELETED}));
            EXPECT_EQ(user->nInputs(), 1);
            EXPECT_TRUE(user->needToCook(ctx));
        }
        ASSERT_TRUE(user->cook(ctx));
        EXPECT_EQ(user->result, 3.0);
    }
}
