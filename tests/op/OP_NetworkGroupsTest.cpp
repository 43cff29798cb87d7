// Groups, picking, scale and connectors at the network level.
#include "tests/op/OpTestFamily.h"

#include <cstring>
#include <sstream>
#include <string>

using namespace optest;

class OP_NetworkGroupsTest : public OpFixture {};

TEST_F(OP_NetworkGroupsTest, GroupNamesAndEvents)
{
    EventLog log;
    net->getInterests().addInterest(&log, EventLog::callback);
    net->findOrCreateGroup("group1");
    net->findOrCreateGroup("group2");
    OP_Group *g = net->findOrCreateGroup(nullptr);
    EXPECT_STREQ(g->getName().buffer(), "group3");
    int created = 0;
    for (int e : log.numbers())
        created += e == OP_GROUP_CREATED;
    EXPECT_EQ(created, 3);
    log.events.clear();
    net->findOrCreateGroup("_internal");
    net->destroyGroup("_internal");
    for (int e : log.numbers())
        EXPECT_TRUE(e != OP_GROUP_CREATED && e != OP_GROUP_DELETED);
    net->findOrCreateGroup("grp");
    EXPECT_STREQ(OP_Network::makeUniqueGroupName(net, "grp"), "grp1");
    EXPECT_EQ(net->getVisibleGroupCount(), 4);
}

TEST_F(OP_NetworkGroupsTest, GroupReferencesExpand)
{
    TestNode *geo1 = make("const", "geo1");
    TestNode *geo2 = make("const", "geo2");
    make("const", "geo3");
    OP_Group *g = net->findOrCreateGroup("g1");
    g->addNode(geo1);
    g->addNode(geo2);
    struct Case {
        const char *in, *out;
    } cases[] = {{"@g1, geo3", "geo2,geo1, geo3"},
                 {"^@g1", "^geo2,^geo1"},
                 {"@missing geo3", " geo3"},
                 {"plain text", "plain text"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.in);
        UT_String out;
        net->expandGroupReferences(k.in, out);
        EXPECT_STREQ(out.buffer(), k.out);
    }
    std::string longText(20000, 'x');
    longText = "@g1 " + longText;
    UT_String out;
    net->expandGroupReferences(longText.c_str(), out);
    // "geo2,geo1" and " " (10 characters), then the x run as words of
    // 1023: seven fit (7171), the next twelve would reach 8189 and are
    // left out, and the last word of 563 still fits (7734).
    EXPECT_EQ(strlen(out.buffer()), 7734u);
    EXPECT_EQ(std::string(out.buffer()).compare(0, 10, "geo2,geo1 "), 0);
}

// A text naming the same group in every word: each word gives the group's
// members, and the pieces are kept while the text stays below 8189
// characters. A group of one member among 20,000 children named 100,000
// times is listed once, not once a word.
TEST_F(OP_NetworkGroupsTest, GroupNamedInEveryWordIsListedOnce)
{
    for (int i = 0; i < 20000; i++)
        make("const", ("n" + std::to_string(i)).c_str());
    net->findOrCreateGroup("g1")->addNode(net->findChild("n0"));
    std::string text;
    for (int i = 0; i < 100000; i++)
        text += "@g1 ";
    UT_String out;
    net->expandGroupReferences(text.c_str(), out);
    // The pieces "n0" and " " in turn, each kept while the text it makes
    // stays below 8189 characters.
    std::string expected;
    for (int i = 0; i < 200000; i++) {
        const char *piece = i % 2 ? " " : "n0";
        if (expected.size() + strlen(piece) < 8189)
            expected += piece;
    }
    EXPECT_EQ(std::string(out.buffer()), expected);
}

TEST_F(OP_NetworkGroupsTest, Picking)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    a->pick(0);
    EXPECT_TRUE(a->getPicked());
    EXPECT_TRUE(a->getCurrent());
    b->pick(0);
    EXPECT_FALSE(a->getPicked());
    a->pick(1);
    EXPECT_TRUE(a->getPicked() && b->getPicked());
    net->unpickAll(1, 0);
    EXPECT_FALSE(a->getPicked() || b->getPicked());
    OP_Group *g = net->findOrCreateGroup("g");
    g->addNode(b);
    net->pickGroupMembers(g);
    EXPECT_TRUE(b->getPicked());
    net->unpickGroupMembers(g);
    EXPECT_FALSE(b->getPicked());
}

// Picking a group's members moves the current child to the first member
// visited (members go last child to first) unless the current child is both
// current and picked.
TEST_F(OP_NetworkGroupsTest, PickingGroupMembersChoosesTheCurrentChild)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    TestNode *c = make("const", "c");
    OP_Group *g = net->findOrCreateGroup("g");
    g->addNode(b);
    g->addNode(c);
    struct Case {
        const char *what;
        bool aPicked;
        OP_Node *want;
    } cases[] = {
        {"current child not picked: the last member in child order", false, c},
        {"current child current and picked: it stays", true, a},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        net->pickAllChildren(0);
        a->pick(0);
        a->setPicked(k.aPicked);
        ASSERT_EQ(net->getCurrentChild(), a);
        net->pickGroupMembers(g);
        EXPECT_TRUE(b->getPicked() && c->getPicked());
        EXPECT_EQ(net->getCurrentChild(), k.want);
        EXPECT_EQ(a->getPicked() != 0, k.aPicked);
    }
}

TEST_F(OP_NetworkGroupsTest, ScaleAndConnectors)
{
    EventLog log;
    net->getInterests().addInterest(&log, EventLog::callback);
    net->setScale(1.000001f);
    EXPECT_TRUE(log.events.empty());
    net->setScale(2.0f);
    EXPECT_EQ(log.numbers(), std::vector<int>{OP_UI_MOVED});
    std::istringstream in("0.5\n");
    EXPECT_EQ(net->loadScale(in, 0), 0);
    EXPECT_FLOAT_EQ(net->getScale(), 0.5f);
    std::istringstream empty("");
    EXPECT_EQ(net->loadScale(empty, 0), 3);

    OP_Network *sub = static_cast<OP_Network *>(net->createNode("subnet", "s", 0));
    OP_IndirectInput *c = sub->createIndirectInput(3, 1, 1);
    ASSERT_NE(c, nullptr);
    UT_String name;
    EXPECT_EQ(sub->getIndirectInputName(c, name), 1);
    EXPECT_STREQ(name.buffer(), "(0)");
    EXPECT_EQ(sub->findIndirectInput("(7)"), nullptr);
    // Connectors are removed only from a network that is not a subnetwork
    // of its family: inside one the connector stays where it was.
    EXPECT_EQ(sub->destroyIndirectInput(c), 0);
    EXPECT_EQ(sub->destroyIndirectInput(0), 0);
    EXPECT_EQ(sub->nIndirectInputs(), 1);
    EXPECT_EQ(sub->getIndirectInput(0), c);
    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(root->createIndirectInput(0, 0, 0), nullptr);
    EXPECT_GE(UTfindError("OP", 24), 0);
}

TEST_F(OP_NetworkGroupsTest, ChangesOfTheNetworksInputsReachTheInside)
{
    TestNode *src = make("const", "src");
    OP_Network *sub = static_cast<OP_Network *>(net->createNode("subnet", "s"));
    sub->createDefaultIndirectInputs();
    ASSERT_EQ(sub->nIndirectInputs(), 4);
    TestNode *inner = make("add", "inner", sub);
    inner->setInputIndirect(0, sub->getIndirectInput(0));
    sub->setInput(0, src);
    EXPECT_EQ(inner->getInput(0), src);
    unsigned v = inner->getChangeVersion();
    src->setFloat("value", 3.0f, 0, 0.0f);
    EXPECT_EQ(inner->getChangeVersion(), v + 1);
}

// A subnetwork inside a subnetwork, wired to the outer one's connector:
// the wave that enters the outer network carries its own source down, so
// that the inner network finds that source at its input and passes the
// change on to the nodes inside it.
TEST_F(OP_NetworkGroupsTest, ChangesReachTheInsideOfNestedSubnetworks)
{
    TestNode *src = make("const", "src");
    OP_Network *outer =
        static_cast<OP_Network *>(net->createNode("subnet", "outer"));
    outer->createDefaultIndirectInputs();
    OP_Network *inner =
        static_cast<OP_Network *>(outer->createNode("subnet", "inner"));
    inner->createDefaultIndirectInputs();
    ASSERT_GT(inner->nIndirectInputs(), 0);
    TestNode *leaf = make("add", "leaf", inner);
    leaf->setInputIndirect(0, inner->getIndirectInput(0));
    inner->setInputIndirect(0, outer->getIndirectInput(0));
    outer->setInput(0, src);
    ASSERT_EQ(inner->getInput(0), src);
    ASSERT_EQ(leaf->getInput(0), src);

    const unsigned innerVersion = inner->getChangeVersion();
    const unsigned leafVersion = leaf->getChangeVersion();
    src->setFloat("value", 3.0f, 0, 0.0f);
    EXPECT_EQ(inner->getChangeVersion(), innerVersion + 1);
    EXPECT_EQ(leaf->getChangeVersion(), leafVersion + 1);
}

// "(n)" names the connector at array position n, "[n]" the last connector
// whose identifier is n; identifiers are drawn on first request, and a
// reset clears them so that new ones are drawn.
TEST_F(OP_NetworkGroupsTest, ConnectorsFoundByPositionAndIdentifier)
{
    OP_Network *sub = static_cast<OP_Network *>(net->createNode("subnet", "s"));
    sub->createDefaultIndirectInputs();
    ASSERT_GE(sub->nIndirectInputs(), 2);
    OP_IndirectInput *c0 = sub->getIndirectInput(0);
    OP_IndirectInput *c1 = sub->getIndirectInput(1);
    const unsigned id1 = c1->getId();
    const std::string byId = "[" + std::to_string(id1) + "]";
    struct Case {
        std::string ref;
        OP_IndirectInput *want;
    } cases[] = {{"(0)", c0}, {"(1)", c1}, {"(7)", nullptr}, {byId, c1},
                 {"[0]", nullptr}, {"0", nullptr}, {"()", nullptr},
                 {"{1}", nullptr}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.ref);
        EXPECT_EQ(sub->findIndirectInput(k.ref.c_str()), k.want);
    }
    sub->resetIndirectInputIds();
    // The reset identifier is drawn again on the next request: a new one.
    EXPECT_EQ(sub->findIndirectInput(byId.c_str()), nullptr);
    EXPECT_NE(c1->getId(), id1);
}

// Unpicking by mask: 1 the children, 2 the connectors, 4 the groups' flag 1
// (mode 0) or flag 2 (mode 1); other bits leave the rest alone.
TEST_F(OP_NetworkGroupsTest, UnpickAllByMaskAndMode)
{
    OP_Network *sub = static_cast<OP_Network *>(net->createNode("subnet", "s"));
    sub->createDefaultIndirectInputs();
    TestNode *a = make("const", "a", sub);
    OP_Group *g = sub->findOrCreateGroup("g");
    struct Case {
        int mask, mode;
        bool child, connector, flag1, flag2;
    } cases[] = {{1, 0, false, true, true, true},
                 {2, 0, true, false, true, true},
                 {4, 0, true, true, false, true},
                 {4, 1, true, true, true, false},
                 {7, 1, false, false, true, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.mask << "/" << k.mode);
        a->setPicked(1);
        sub->getIndirectInput(0)->setPicked(1);
        g->setGroupFlag(1, 0);
        g->setGroupFlag(1, 1);
        sub->unpickAll(k.mask, k.mode);
        EXPECT_EQ(a->getPicked() != 0, k.child);
        EXPECT_EQ(sub->getIndirectInput(0)->isPicked() != 0, k.connector);
        EXPECT_EQ(g->getGroupFlag(0) != 0, k.flag1);
        EXPECT_EQ(g->getGroupFlag(1) != 0, k.flag2);
    }
}

// Creating connectors: below 4 connectors an index below 4 appends one (at
// the next array position, whatever its input number); with 4, an index
// below 4 answers the connector at that position. An index of 4 or more
// is refused with "This operation not valid inside a sub-network: create
// parent input" in either case. A negative index is refused the same way
// while fewer than 4 exist: a connector for input -1 would stand for no
// input of the subnetwork.
TEST_F(OP_NetworkGroupsTest, CreatingConnectorsByIndex)
{
    OP_Network *sub = static_cast<OP_Network *>(net->createNode("subnet", "s"));
    ASSERT_EQ(sub->nIndirectInputs(), 0);
    struct Case {
        int index;
        int count;        // connectors afterwards
        int position;     // of the answer, -1 for null
        bool refused;     // error 25 added
    } cases[] = {{3, 1, 0, false},  {7, 1, -1, true},  {-1, 1, -1, true},
                 {0, 2, 1, false},  {0, 3, 2, false},  {2, 4, 3, false},
                 {1, 4, 1, false},  {4, 4, -1, true},  {9, 4, -1, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.index);
        UTgetErrorManager()->clearErrors();
        OP_IndirectInput *c = sub->createIndirectInput(k.index, 1, 1);
        EXPECT_EQ(sub->nIndirectInputs(), k.count);
        EXPECT_EQ(c, k.position < 0 ? nullptr : sub->getIndirectInput(k.position));
        const int at = UTfindError("OP", 25);
        EXPECT_EQ(at >= 0, k.refused);
        if (at >= 0 && k.refused) {
            UT_String text;
            UTgetErrorManager()->getErrorMessages(text);
            EXPECT_NE(std::string(text.buffer()).find("create parent input"),
                      std::string::npos);
        }
    }
    EXPECT_EQ(sub->getIndirectInput(0)->getInputIndex(), 3);
}

// A subnetwork's default connectors follow its type's maximum of inputs,
// which is 0 for a network without a type: no connector is made for it.
TEST_F(OP_NetworkGroupsTest, DefaultConnectorsFollowTheMaximumOfInputs)
{
    OP_Network typeless(net, "typeless", nullptr, net->getChildOperatorTable());
    ASSERT_TRUE(typeless.isSubnetOfFamily());
    typeless.setOperatorTable(net->getChildOperatorTable());
    EXPECT_EQ(typeless.nIndirectInputs(), 0);
}

// A free base name is the answer; a taken one has its trailing number (1
// when it has none) written in place of its digits and counted up until no
// group has the name.
TEST_F(OP_NetworkGroupsTest, UniqueGroupNames)
{
    for (const char *taken : {"group1", "grp", "grp1", "g9", "g007", "x12"})
        net->findOrCreateGroup(taken);
    struct Case {
        const char *base, *want;
    } cases[] = {{nullptr, "group2"}, {"free", "free"}, {"grp", "grp2"},
                 {"g9", "g10"},       {"g007", "g7"},   {"x12", "x13"},
                 {"x11", "x11"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.base ? k.base : "null");
        EXPECT_STREQ(OP_Network::makeUniqueGroupName(net, k.base), k.want);
    }
}
