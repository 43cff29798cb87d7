// Node lookup by path and pattern expansion.
#include "tests/op/OpTestFamily.h"

#include "ch/CH_Channel.h"
#include "ch/CH_Group.h"
#include "math/UT_Matrix4.h"
#include "op/OP_ExtraInput.h"
#include "op/OP_NodeBudget.h"
#include "op/OP_ParmChannel.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Value.h"

#include <string>
#include <vector>

using namespace optest;

class OP_NodePathsTest : public OpFixture {};

TEST_F(OP_NodePathsTest, FindNode)
{
    TestNode *geo1 = make("const", "geo1");
    TestNode *geo2 = make("const", "geo2");
    UT_String path;
    root->getFullPath(path);
    EXPECT_STREQ(path.buffer(), "/");
    net->getFullPath(path);
    EXPECT_STREQ(path.buffer(), "/obj");
    struct Case {
        OP_Node *from;
        const char *path;
        OP_Node *expected;
    } cases[] = {{root.get(), "op:/obj/geo1", geo1},
                 {net, "op:/obj/geo1", nullptr},
                 {net, "//obj///geo1", geo1},
                 {geo1, "/", root.get()},
                 {net, "geo1/", nullptr},
                 {geo1, "../geo2", geo2},
                 {root.get(), "..", nullptr},
                 {net, "./geo1", geo1},
                 {net, ".", net},
                 {net, nullptr, nullptr}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.path ? k.path : "null");
        EXPECT_EQ(k.from->findNode(k.path), k.expected);
    }
    TestNode *user = make("add", "user");
    EXPECT_EQ(user->findNode("/obj/geo2", user), geo2);
    EXPECT_TRUE(user->hasExtraInput(geo2, OP_DEP_NAME, nullptr));
    // Every node reached by its name is a name dependency, the networks on
    // the way too; a node reached by ".." or "." is not.
    OP_Network *sub = static_cast<OP_Network *>(net->createNode("subnet", "sub"));
    TestNode *inner = make("const", "inner", sub);
    TestNode *other = make("add", "other");
    EXPECT_EQ(other->findNode("/obj/sub/inner", other), inner);
    EXPECT_TRUE(other->hasExtraInput(sub, OP_DEP_NAME, nullptr));
    EXPECT_TRUE(other->hasExtraInput(inner, OP_DEP_NAME, nullptr));
    TestNode *third = make("add", "third");
    EXPECT_EQ(inner->findNode(".././inner", third), inner);
    EXPECT_TRUE(third->hasExtraInput(inner, OP_DEP_NAME, nullptr));
    EXPECT_FALSE(third->hasExtraInput(sub, OP_DEP_NAME, nullptr));
}

TEST_F(OP_NodePathsTest, ExpandNodePattern)
{
    TestNode *geo1 = make("const", "geo1");
    make("const", "geo2");
    make("const", "geo3");
    make("const", "box");
    OP_Group *g = net->findOrCreateGroup("grp1");
    g->addNode(geo1);
    struct Case {
        OP_Node *from;
        const char *pattern;
        const char *text;
    } cases[] = {{net, "geo*", " geo1 geo2 geo3"},
                 {net, "/obj/geo[12]", " /obj/geo1 /obj/geo2"},
                 {net, "@grp1", " geo1"},
                 {net, "./geo1", ""},
                 {net, "geo1,geo3", " geo1 geo3"},
                 {net, "geo1 geo3", " geo1 geo3"},
                 {geo1, "@grp", ""},
                 {geo1, "../box", " ../box"},
                 {net, ".", " ."},
                 // The prefix records the way down and back up; an
                 // absolute pattern starts again at the root, however deep
                 // the node it is asked of.
                 {net, "geo1/../geo[23]", " geo1/../geo2 geo1/../geo3"},
                 {geo1, "//obj//@grp1", " /obj/geo1"},
                 {net, "op:/geo1", " geo1"},
                 {net, "geo* ^geo2", " geo1 geo3"},
                 {net, "/", ""},
                 {net, "geo1/", ""}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.pattern);
        UT_String text;
        UT_PtrArray nodes;
        k.from->expandNodePattern(k.pattern, &text, &nodes, " ");
        EXPECT_STREQ(text.buffer() ? text.buffer() : "", k.text);
        // Without a text the walk finds the same nodes.
        UT_PtrArray alone;
        k.from->expandNodePattern(k.pattern, nullptr, &alone, " ");
        ASSERT_EQ(alone.count(), nodes.count());
        for (unsigned i = 0; i < nodes.count(); i++)
            EXPECT_EQ(alone[i], nodes[i]);
    }
}

// A path's components are taken one after another, however many: a path
// text of a million "./" or "geo1/../" components names geo1 as a short one
// does, and the lookup neither runs out of stack nor stops early.
TEST_F(OP_NodePathsTest, LongPathsResolveComponentByComponent)
{
    TestNode *geo1 = make("const", "geo1");
    std::string dots, climbs = "/obj/";
    for (int i = 0; i < 1000000; i++)
        dots += "./";
    for (int i = 0; i < 300000; i++)
        climbs += "geo1/../";
    dots += "geo1";
    climbs += "geo1";
    EXPECT_EQ(net->findNode(dots.c_str()), geo1);
    EXPECT_EQ(geo1->findNode(climbs.c_str()), geo1);
    EXPECT_EQ(net->findNode((climbs + "/missing").c_str()), nullptr);
}

// A pattern that climbs back after each wildcard matches every child once
// for every child of the level before: with 40 children, four such steps
// ask for 40^4 = 2,560,000 matches, eight for 40^8. The walk ends after a
// bounded number of steps and tells the command, which reports the
// pattern instead of hanging or taking the memory.
TEST_F(OP_NodePathsTest, PatternsThatClimbBackEndWithinTheirSteps)
{
    for (int i = 0; i < 40; i++)
        make("const", ("n" + std::to_string(i)).c_str());
    const size_t steps = 20 * size_t(OP_DEFAULT_NODE_BUDGET);
    for (const char *pattern : {"*/../*/../*/../*", "*/../*/../*/../*/../*/../*/../*/../*"}) {
        SCOPED_TRACE(pattern);
        UT_PtrArray nodes;
        net->expandNodePattern(pattern, nullptr, &nodes, " ");
        EXPECT_LE(nodes.count(), steps);
        std::string text;
        bool cut = false;
        net->expandNodePatternText(pattern, text, std::string::npos, " ", cut);
        EXPECT_TRUE(cut);
    }
    // A pattern within its steps finds every match.
    UT_PtrArray nodes;
    net->expandNodePattern("*/../*", nullptr, &nodes, " ");
    EXPECT_EQ(nodes.count(), 1600u);
}

// A channel leaf's wildcard compares up to its length times a channel
// name's: 4002 characters against 8 channels named with 8000 compared 16
// million characters a channel at one step each. The match now takes a
// step for every 32 characters compared, so the walk ends within its
// steps, before the channel after them.
TEST_F(OP_NodePathsTest, ChannelLeavesTakeStepsByWhatTheyCompare)
{
    TestNode *a = make("const", "a");
    for (int i = 0; i < 8; i++)
        a->getOrCreateChannel((std::string(8000, 'a') + std::to_string(i)).c_str());
    a->getOrCreateChannel("zz");
    UT_String text;
    net->expandChannelPattern("a/zz", text, " ");
    EXPECT_STREQ(text.buffer(), " a/zz");
    const std::string wild = "*" + std::string(4000, 'a') + "b";
    UT_String cut;
    net->expandChannelPattern(("a/" + wild + ",zz").c_str(), cut, " ");
    EXPECT_EQ(std::string(cut.buffer() ? cut.buffer() : "").find("zz"), std::string::npos);
}

// The channel search behind the channel commands and fetches: a long
// wildcard over long channel names takes steps by what it compares, so the
// walk runs out of them where it used to take one step a channel.
TEST_F(OP_NodePathsTest, ChannelSearchTakesStepsByWhatItCompares)
{
    TestNode *a = make("const", "a");
    a->getOrCreateChannel("zz");
    for (int i = 0; i < 8; i++)
        a->getOrCreateChannel((std::string(8000, 'a') + std::to_string(i)).c_str());
    size_t left = 1000000;
    UT_PtrArray plain;
    EXPECT_EQ(net->findChannels("a/zz", plain, nullptr, &left), 1);
    EXPECT_GT(left, 1000000u - 100);
    const std::string wild = "*" + std::string(4000, 'a') + "b";
    left = 1000000;
    UT_PtrArray found;
    EXPECT_EQ(net->findChannels(("a/" + wild).c_str(), found, nullptr, &left), 0);
    EXPECT_EQ(left, 0u);
}

TEST_F(OP_NodePathsTest, ChannelsByPattern)
{
    TestNode *a = make("const", "a");
    a->getOrCreateChannel("value");
    a->getOrCreateChannel("spare");
    UT_PtrArray found;
    EXPECT_EQ(net->findChannels("a/v*", found), 1);
    UT_PtrArray all;
    EXPECT_EQ(root->getAllChannels(all, 0), 2);
    EXPECT_NE(a->findChannel("op:/value"), nullptr);
    EXPECT_NE(net->findChannel("a/value"), nullptr);
    UT_String text;
    net->expandChannelPattern("./a/*", text, " ");
    EXPECT_STREQ(text.buffer(), " a/value a/spare");
    TestNode *user = make("add", "user");
    UT_PtrArray dep;
    net->findChannels("a/value", dep, user);
    EXPECT_EQ(user->getActiveRefCount(), 1);
    // A channel of an animated parameter's component makes the dependent
    // reference that parameter; a channel of no parameter, or one named as
    // a parameter that holds no channels (a text), is referenced as a
    // channel, whose changes reach the dependent on their own.
    struct Case {
        const char *channel;
        int parm; // the parameter whose reference is looked at
        bool channelKind, parmReferenced;
    } cases[] = {{"value", 0, false, true}, {"spare", 0, true, false},
                 {"label", 2, true, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.channel);
        TestNode *b = make("const", "b");
        b->getOrCreateChannel("value");
        b->getOrCreateChannel("spare");
        b->getOrCreateChannel("label");
        TestNode *d = make("add", "d");
        UT_PtrArray got;
        const std::string path = std::string("b/") + k.channel;
        EXPECT_EQ(net->findChannels(path.c_str(), got, d), 1);
        EXPECT_EQ(d->hasExtraInput(b, OP_DEP_CHANNEL, nullptr) != 0, k.channelKind);
        EXPECT_EQ(b->getParmList()->getParmPtr(k.parm)->getValue()->isReferenced() != 0,
                  k.parmReferenced);
        net->destroyNode(d);
        net->destroyNode(b);
    }
}

// "@" followed by group patterns lists the channels of every matching
// channel group by full path.
TEST_F(OP_NodePathsTest, ChannelGroupsExpandToFullPaths)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    CH_Channel *av = a->getOrCreateChannel("value");
    CH_Channel *bv = b->getOrCreateChannel("value");
    auto *g1 = new CH_Group("moves");
    g1->addChannel(av);
    manager->addGroup(g1, 1);
    auto *g2 = new CH_Group("other");
    g2->addChannel(bv);
    manager->addGroup(g2, 1);
    struct Case {
        const char *pattern, *text;
    } cases[] = {{"a/@moves", " /obj/a/value"},
                 {"a/@nothing", ""},
                 {"b/@mo*", " /obj/a/value"},
                 {"a/value", " a/value"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.pattern);
        UT_String text;
        net->expandChannelPattern(k.pattern, text, " ");
        EXPECT_STREQ(text.buffer() ? text.buffer() : "", k.text);
    }
    UT_String both;
    net->expandChannelPattern("a/@moves,other", both, " ");
    std::string t = both.buffer() ? both.buffer() : "";
    EXPECT_NE(t.find(" /obj/a/value"), std::string::npos);
    EXPECT_NE(t.find(" /obj/b/value"), std::string::npos);
}

// Only an absolute pattern with nothing after its slashes names the root
// in the channel text; an empty rest of a relative pattern names nothing.
TEST_F(OP_NodePathsTest, ChannelTextOfAPatternWithNoLeaf)
{
    make("const", "a")->getOrCreateChannel("value");
    struct Case {
        const char *pattern, *text;
    } cases[] = {{"/", " /"}, {"///", " /"}, {"op://", " /"},
                 {"", ""},    {"./", ""},    {"op:/", ""}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.pattern);
        UT_String text;
        net->expandChannelPattern(k.pattern, text, " ");
        EXPECT_STREQ(text.buffer() ? text.buffer() : "", k.text);
    }
}

// Clearing a network destroys its children before it resets the node.
TEST_F(OP_NodePathsTest, ClearingANetworkDestroysItsChildren)
{
    make("const", "a");
    make("const", "b");
    net->setComment("note");
    ASSERT_EQ(net->nChildren(), 2);
    net->clearAll();
    EXPECT_EQ(net->nChildren(), 0);
    EXPECT_EQ(net->findNode("a"), nullptr);
    EXPECT_STREQ(net->getComment().buffer() ? net->getComment().buffer() : "", "");
}

TEST_F(OP_NodePathsTest, NodesThatAreNotObjectsShareTheIdentity)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    OP_Context ctx(0.5f);
    const UT_DMatrix4 &w = a->getWorldTransform(ctx);
    EXPECT_EQ(&w, &b->getWorldTransform(ctx));
    EXPECT_EQ(&w, &a->getInverseWorldTransform(ctx));
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(w(r, c), r == c ? 1.0 : 0.0);
    UT_Matrix4 rel;
    EXPECT_EQ(a->getRelativeTransform(b, rel, ctx), 0);
}

// Parameter channels: every component of an animated parameter whose
// token matches, with its channel (or null) only when channels are asked
// for; string parameters never match; a dependent references each
// parameter with a match once.
TEST_F(OP_NodePathsTest, ParmChannelsListEveryAnimatedComponent)
{
    TestNode *a = make("const", "a");
    a->getParmList()->getParmPtr(1)->addChannel(2, nullptr);
    CH_Channel *tz = a->getParmList()->getParmPtr(1)->getValue()->getChannel(2);
    ASSERT_NE(tz, nullptr);
    struct Case {
        const char *pattern;
        int withChannels;
        const char *names; // "parm.component:name" words
        int channelAt;     // the record holding tz, or -1 for none
    } cases[] = {
        {"a/t*", 1, "1.0:tx 1.1:ty 1.2:tz", 2},
        {"a/t*", 0, "1.0:tx 1.1:ty 1.2:tz", -1},
        {"./a/value,ty", 1, "0.0:value 1.1:ty", -1},
        {"a/label", 1, "", -1},
        {"/obj/a/tz", 1, "1.2:tz", 0},
        {"b/tx", 1, "", -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.pattern << " " << k.withChannels);
        std::vector<OP_ParmChannel> records;
        const int n = net->findParmChannels(k.pattern, 0, records, nullptr,
                                            k.withChannels);
        ASSERT_EQ(n, int(records.size()));
        std::string names;
        for (int i = 0; i < n; i++) {
            const OP_ParmChannel &r = records[size_t(i)];
            names += (i ? " " : "") + std::to_string(r.parm) + "." +
                     std::to_string(r.component) + ":" + r.name;
            EXPECT_EQ(r.node, a);
            EXPECT_EQ(r.channel, i == k.channelAt ? tz : nullptr) << i;
        }
        EXPECT_EQ(names, k.names);
    }
    // Two matches of one parameter: one reference of it.
    TestNode *user = make("add", "user");
    std::vector<OP_ParmChannel> records;
    EXPECT_EQ(net->findParmChannels("a/t[xy]", 0, records, user, 0), 2);
    EXPECT_EQ(user->getActiveRefCount(), 1);
}
