#include "tests/op/OpTestFamily.h"

#include <cstring>
#include <sstream>

#include "op/OP_Group.h"
#include "tests/support/KvTestSupport.h"

using namespace optest;

class OP_GroupTest : public OpFixture {};

TEST_F(OP_GroupTest, SlotsAreReusedAndOldMembershipsCleared)
{
    TestNode *a = make("const", "a");
    OP_GroupList &list = net->getGroupList();
    OP_Group *g = list.createGroup("g");
    EXPECT_EQ(list.createGroup("g"), g);
    g->addNode(a);
    EXPECT_TRUE(g->contains(a));
    EXPECT_EQ(list.destroyGroup("g"), 1);
    EXPECT_TRUE(a->getGroupBit(0));  // stays until the slot is reused
    OP_Group *h = list.createGroup("h");
    EXPECT_EQ(h->getIndex(), 0);
    EXPECT_FALSE(h->contains(a));
    EXPECT_EQ(list.destroyGroup("nope"), 0);
    list.createGroup("_tmp");
    EXPECT_EQ(list.countVisible(), 1);
    UT_PtrArray groups;
    EXPECT_EQ(list.getGroups(groups, 1), 2);
    EXPECT_EQ(list.getGroups(groups, 0), 1);
    // A node of another network is refused.
    TestNode *outside = make("const", "x", root.get());
    EXPECT_EQ(h->addNode(outside), 0);
}

TEST_F(OP_GroupTest, MemberListsPatternsAndFlags)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    TestNode *c = make("const", "c");
    OP_Group *g = net->getGroupList().createGroup("grp");
    g->addNode(a);
    g->addNode(c);
    UT_String list;
    g->getMemberList(list);
    EXPECT_STREQ(list.buffer(), "a,c");
    g->addNode(b);
    g->getMemberList(list);
    EXPECT_STREQ(list.buffer(), "*");
    g->setAllMembership(0);
    g->getMemberList(list);
    EXPECT_STREQ(list.buffer(), "");
    EXPECT_EQ(g->addMatching("a, c"), 2);
    EXPECT_EQ(g->countMembers(), 2);
    EXPECT_EQ(g->removeMatching("c"), 1);
    EXPECT_EQ(g->addMatching(""), 0);
    UT_PtrArray members;
    EXPECT_EQ(g->getMembers(members, 1), 1);
    g->setMembersDisplay(1);
    EXPECT_TRUE(a->getDisplay());
    EXPECT_FALSE(b->getDisplay());
    EXPECT_EQ(g->setGroupFlag(1, 1), 0);
    EXPECT_TRUE(g->getGroupFlag(1));
    EXPECT_FALSE(g->getGroupFlag(0));
    EventLog log;
    net->getInterests().addInterest(&log, EventLog::callback);
    EXPECT_EQ(g->removeAllMembers(1), 1);
    EXPECT_EQ(log.numbers(), (std::vector<int>{OP_GROUPLIST_CHANGED,
                                               OP_GROUPLIST_CHANGED}));
}

TEST_F(OP_GroupTest, StoredListPositions)
{
    struct Case {
        const char *text;
        float x1, y1, x2, y2;
    } cases[] = {{"-2 g1 1 2 g2 3 4", 1, 2, 3, 4},
                 {"2 g1 g2", 0.75f, 0.75f, 1.5f, 1.5f}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        OP_GroupList &list = net->getGroupList();
        std::istringstream in(k.text);
        EXPECT_EQ(list.load(in, 0, 0), 0);
        OP_Group *g1 = list.findGroup("g1");
        OP_Group *g2 = list.findGroup("g2");
        ASSERT_TRUE(g1 && g2);
        EXPECT_FLOAT_EQ(g1->getX(), k.x1);
        EXPECT_FLOAT_EQ(g1->getY(), k.y1);
        EXPECT_FLOAT_EQ(g2->getX(), k.x2);
        EXPECT_FLOAT_EQ(g2->getY(), k.y2);
    }
    std::istringstream bad("3 g1");
    EXPECT_EQ(net->getGroupList().load(bad, 0, 0), 3);
    std::istringstream huge(std::string("\x7f\xff\xff\xff", 4));
    EXPECT_EQ(net->getGroupList().load(huge, 1, 0), 3);
}

TEST_F(OP_GroupTest, ADefinitionOfANewGroupIsAnnounced)
{
    EventLog log;
    net->getInterests().addInterest(&log, EventLog::callback);
    const char *body = "version 1.0\n0\nEND_OF_GROUP\n";
    std::istringstream first(body);
    net->getGroupList().loadGroupFile(first, "fresh.grp");
    OP_Group *g = net->getGroupList().findGroup("fresh");
    ASSERT_NE(g, nullptr);
    auto created = [&] {
        int n = 0;
        for (auto &e : log.events)
            n += e.first == OP_GROUP_CREATED && e.second == (intptr_t)g;
        return n;
    };
    EXPECT_EQ(created(), 1);
    // A definition of a group that exists reads into it, announcing no
    // creation.
    std::istringstream again(body);
    net->getGroupList().loadGroupFile(again, "fresh.grp");
    EXPECT_EQ(net->getGroupList().findGroup("fresh"), g);
    EXPECT_EQ(created(), 1);
    // A member with nothing before its "." is no nameless group: the
    // network makes one under a fresh name and announces it, as it does
    // for any group asked of it without a name.
    std::istringstream unnamed(body);
    net->getGroupList().loadGroupFile(unnamed, ".grp");
    EXPECT_EQ(net->getGroupList().findGroup(""), nullptr);
    g = net->getGroupList().findGroup("group1");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(created(), 1);
    net->getInterests().removeInterest(&log, EventLog::callback);
}

TEST_F(OP_GroupTest, Definitions)
{
    TestNode *a = make("const", "a");
    make("const", "b");
    struct Case {
        const char *text;
        int ok, error;
        int memberA;
        int common = -1;  // the stream-check code, when the text runs out
    } cases[] = {
        {"version 1.0\n2\na\nzz\nposition 3 4\nflags 1\nEND_OF_GROUP\n", 1, -1,
         1},
        {"version 2.0\n", 0, 27, 0},
        {"1.0\n", 0, 28, 0},
        {"version 1.0\nx\n", 0, 28, 0},
        {"version 1.0\n0\nposition 3\nEND_OF_GROUP\n", 0, 28, 0},
        {"version 1.0\n-1\nposition 3 4\nflags 1\nEND_OF_GROUP\n", 1, -1, 0},
        // A definition cut short is an error, not a quiet success.
        {"", 0, -1, 0, 6},
        {"version 1.0\n", 0, -1, 0, 6},
        {"version 1.0\n1\na\nposition 3 4\n", 0, -1, 0, 6},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        UTgetErrorManager()->clearErrors();
        net->getGroupList().clear();
        std::istringstream in(k.text);
        int sev = net->getGroupList().loadGroupFile(in, "grp1.grp");
        OP_Group *g = net->getGroupList().findGroup("grp1");
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->contains(a), k.memberA);
        if (k.common >= 0) {
            EXPECT_GE(UTfindError("Common", k.common), 0);
            EXPECT_GE(sev, 2);
        } else if (k.error >= 0) {
            EXPECT_GE(UTfindError("OP", k.error), 0);
            EXPECT_GE(sev, 2);
        } else {
            EXPECT_FLOAT_EQ(g->getX(), 3.0f);
            EXPECT_EQ(g->getGroupFlag(0), 1);
        }
    }
}

namespace {
void putBE(std::string &out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; i--)
        out += char((v >> (8 * i)) & 0xff);
}
void putFloat(std::string &out, float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    putBE(out, v, 4);
}
void putString(std::string &out, const char *s)
{
    putBE(out, (uint32_t)strlen(s), 2);
    out += s;
}
}  // namespace

// A definition's colour, position and flags, in both stored forms: the
// text form's "color" word reads the colour that follows it, and the
// binary form is version, members, colour, x, y and 16-bit flags, every
// number big-endian. A colour that cannot be read ends the definition
// unread, as any stream failure does.
TEST_F(OP_GroupTest, DefinitionsCarryColourPositionAndFlags)
{
    TestNode *a = make("const", "a");
    make("const", "b");
    std::string binary;
    putString(binary, "1.0");
    putBE(binary, 1, 4);
    putString(binary, "a");
    binary += "UT_Color";
    putBE(binary, UT_Color::RGB, 4);
    putFloat(binary, 1);
    putFloat(binary, 0.5f);
    putFloat(binary, 0.25f);
    putFloat(binary, 3);
    putFloat(binary, 4);
    putBE(binary, 2, 2);
    std::string cut = binary.substr(0, binary.size() - 20);
    struct Case {
        const char *name;
        std::string body;
        int binary, ok;
    } cases[] = {
        {"text", "version 1.0\n1\na\ncolor\nUT_Color RGB 1 0.5 0.25\n"
                 "position 3 4\nflags 2\nEND_OF_GROUP\n", 0, 1},
        {"binary", binary, 1, 1},
        {"text, no colour", "version 1.0\n1\na\ncolor\nred\n"
                            "position 3 4\nflags 2\nEND_OF_GROUP\n", 0, 0},
        {"binary, colour cut short", cut, 1, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        net->getGroupList().clear();
        OP_Group *g = net->getGroupList().createGroup("grp");
        std::istringstream in(k.body);
        EXPECT_EQ(g->load(in, k.binary), k.ok);
        if (!k.ok)
            continue;
        EXPECT_TRUE(g->contains(a));
        EXPECT_EQ(g->getColor().getSpace(), UT_Color::RGB);
        EXPECT_FLOAT_EQ(g->getColor().getValue(0), 1);
        EXPECT_FLOAT_EQ(g->getColor().getValue(1), 0.5f);
        EXPECT_FLOAT_EQ(g->getColor().getValue(2), 0.25f);
        EXPECT_FLOAT_EQ(g->getX(), 3);
        EXPECT_FLOAT_EQ(g->getY(), 4);
        EXPECT_EQ(g->getGroupFlag(1), 1);
        EXPECT_EQ(g->getGroupFlag(0), 0);
    }
}

TEST_F(OP_GroupTest, AStoredListOfManyGroupsKeepsItsNamesSlotsAndMembers)
{
    // 40,000 groups over 500 children: each group used to search the list
    // for its name and for a free slot, and to clear its bit in every
    // child.
    const int groups = 40000, children = 500;
    std::vector<TestNode *> nodes;
    for (int i = 0; i < children; i++)
        nodes.push_back(make("const", ("n" + std::to_string(i)).c_str()));
    OP_GroupList &list = net->getGroupList();
    // A group of the former list, with members, goes with the load.
    OP_Group *old = list.createGroup("old");
    old->setAllMembership(1);
    std::string text = "-" + std::to_string(groups + 2) + "\n";
    for (int i = 0; i < groups; i++)
        text += "g" + std::to_string(i) + " " + std::to_string(i) + " 1\n";
    // A name met twice keeps its first group and position.
    text += "g7 9 9\ng0 9 9\n";
    std::istringstream in(text);
    ASSERT_EQ(list.load(in, 0, 0), 0);
    ASSERT_EQ(list.entries(), groups);
    EXPECT_EQ(list.findGroup("old"), nullptr);
    for (int i = 0; i < groups; i++) {
        OP_Group *g = list.getGroup(i);
        ASSERT_NE(g, nullptr);
        ASSERT_STREQ(g->getName().buffer(), ("g" + std::to_string(i)).c_str());
        ASSERT_EQ(list.findGroup(g->getName().buffer()), g);
        ASSERT_FLOAT_EQ(g->getX(), (float)i);
    }
    // No child is a member of a group the file made, also in the slot the
    // former group held.
    for (TestNode *n : nodes)
        ASSERT_FALSE(list.getGroup(0)->contains(n));
    EXPECT_EQ(list.findGroup("g40000"), nullptr);

    // A destroyed group's slot is the first taken again, without its
    // members; the next new group goes past the end.
    OP_Group *g5 = list.findGroup("g5");
    g5->addNode(nodes[3]);
    EXPECT_EQ(list.destroyGroup("g5"), 1);
    EXPECT_EQ(list.findGroup("g5"), nullptr);
    OP_Group *again = list.createGroup("again");
    EXPECT_EQ(again->getIndex(), 5);
    EXPECT_FALSE(again->contains(nodes[3]));
    EXPECT_EQ(list.createGroup("more")->getIndex(), groups);

    // A renamed group is found by its new name only; of two groups of one
    // name the later slot is found, and the earlier once that one goes.
    list.findGroup("g9")->setName("renamed");
    EXPECT_EQ(list.findGroup("g9"), nullptr);
    EXPECT_EQ(list.findGroup("renamed"), list.getGroup(9));
    list.getGroup(3)->setName("g4");
    EXPECT_EQ(list.findGroup("g4"), list.getGroup(4));
    EXPECT_EQ(list.destroyGroup(list.getGroup(4)), 1);
    EXPECT_EQ(list.findGroup("g4"), list.getGroup(3));
}

// Memberships of groups far into a long list: a node's bits used to grow to
// the group's slot, so 10,000 nodes in the 200,000th group of their network
// held 250 MB. Far slots are kept one by one and answer as bits do.
TEST_F(OP_GroupTest, MembershipsOfFarSlotsAnswerAsNearOnes)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    const struct {
        int slot;
    } slots[] = {{0}, {31}, {32}, {OP_DENSE_GROUP_SLOTS - 1}, {OP_DENSE_GROUP_SLOTS},
                 {OP_DENSE_GROUP_SLOTS + 1}, {250000}};
    for (const auto &k : slots) {
        SCOPED_TRACE(k.slot);
        EXPECT_FALSE(a->getGroupBit(k.slot));
        a->setGroupBit(k.slot, 1);
        EXPECT_TRUE(a->getGroupBit(k.slot));
        EXPECT_FALSE(b->getGroupBit(k.slot));
        EXPECT_FALSE(a->getGroupBit(k.slot + 1));
        a->setGroupBit(k.slot, 1);
        a->setGroupBit(k.slot, 0);
        EXPECT_FALSE(a->getGroupBit(k.slot));
        b->setGroupBit(k.slot, 0);
        EXPECT_FALSE(b->getGroupBit(k.slot));
        a->setGroupBit(k.slot, 1);
    }
    EXPECT_FALSE(a->getGroupBit(-1));
    a->clearGroupBits();
    for (const auto &k : slots)
        EXPECT_FALSE(a->getGroupBit(k.slot));

    // Through a list whose groups reach past the bits.
    OP_GroupList &list = net->getGroupList();
    std::string text = "-5000\n";
    for (int i = 0; i < 5000; i++)
        text += "g" + std::to_string(i) + " 0 0\n";
    std::istringstream in(text);
    ASSERT_EQ(list.load(in, 0, 0), 0);
    OP_Group *far = list.findGroup("g4999");
    ASSERT_EQ(far->getIndex(), 4999);
    EXPECT_EQ(far->addMatching("a"), 1);
    EXPECT_TRUE(far->contains(a));
    EXPECT_FALSE(far->contains(b));
    EXPECT_FALSE(list.findGroup("g4998")->contains(a));
    EXPECT_EQ(far->countMembers(), 1);
    EXPECT_EQ(far->setAllMembership(1), 2);
    EXPECT_EQ(far->countMembers(), 2);
    EXPECT_EQ(far->removeAllMembers(0), 2);
    EXPECT_EQ(far->countMembers(), 0);
}

// Each definition without a name before its "." asks the network for a
// fresh group: a synth of some ten thousand such members made each search
// start again at group1, and the load took seconds that grew with the
// square of their number. The names are still the first free ones: one
// freed below the others is taken again before the count goes on.
TEST_F(OP_GroupTest, ManyUnnamedDefinitionsGetFreshNamesInLinearTime)
{
    const char *body = "version 1.0\n0\nEND_OF_GROUP\n";
    OP_GroupList &list = net->getGroupList();
    auto loadUnnamed = [&] {
        std::istringstream in(body);
        list.loadGroupFile(in, ".grp");
    };
    const int n = 20000;
    for (int i = 0; i < n; i++)
        loadUnnamed();
    EXPECT_NE(list.findGroup("group1"), nullptr);
    EXPECT_NE(list.findGroup(("group" + std::to_string(n)).c_str()), nullptr);
    EXPECT_EQ(list.findGroup(("group" + std::to_string(n + 1)).c_str()), nullptr);
    // Freed and renamed names below the count are the next fresh ones.
    ASSERT_EQ(list.destroyGroup("group7"), 1);
    list.findGroup("group3")->setName("kept");
    loadUnnamed();
    loadUnnamed();
    loadUnnamed();
    for (const char *name : {"group3", "group7", "kept"})
        EXPECT_NE(list.findGroup(name), nullptr) << name;
    EXPECT_NE(list.findGroup(("group" + std::to_string(n + 1)).c_str()), nullptr);
    // A cleared list starts again at group1.
    list.clear();
    loadUnnamed();
    EXPECT_NE(list.findGroup("group1"), nullptr);
}

// Changes of the list reach the network's interests: a new group is event
// 19 with no data, then 17 when it moved from 0, 0; a destroyed group 19;
// clearing sends 25 with each group, internal ones too, from the last slot
// to the first; a stored list read without merging clears first.
TEST_F(OP_GroupTest, ListChangesAreAnnounced)
{
    OP_GroupList &list = net->getGroupList();
    EventLog log;
    net->getInterests().addInterest(&log, EventLog::callback);
    using Events = std::vector<std::pair<int, intptr_t>>;
    auto take = [&] {
        Events e = log.events;
        log.events.clear();
        return e;
    };
    OP_Group *a = list.createGroup("a", 0, 0);
    EXPECT_EQ(take(), (Events{{OP_GROUPLIST_CHANGED, 0}}));
    OP_Group *b = list.createGroup("b", 2, 3);
    EXPECT_EQ(take(), (Events{{OP_GROUPLIST_CHANGED, 0}, {OP_UI_MOVED, 0}}));
    EXPECT_EQ(list.createGroup("a", 5, 5), a);
    EXPECT_EQ(take(), Events{});
    EXPECT_FLOAT_EQ(a->getX(), 0);
    EXPECT_EQ(list.destroyGroup(a), 1);
    EXPECT_EQ(take(), (Events{{OP_GROUPLIST_CHANGED, 0}}));
    OP_Group *c = list.createGroup("_c", 0, 0);
    EXPECT_EQ(c->getIndex(), 0);
    take();
    list.clear();
    EXPECT_EQ(take(), (Events{{OP_GROUP_DELETED, (intptr_t)b},
                              {OP_GROUP_DELETED, (intptr_t)c}}));
    OP_Group *d = list.createGroup("d", 0, 0);
    take();
    std::istringstream in("1 e");
    EXPECT_EQ(list.load(in, 0, 0), 0);
    EXPECT_EQ(take(), (Events{{OP_GROUP_DELETED, (intptr_t)d},
                              {OP_GROUPLIST_CHANGED, 0},
                              {OP_UI_MOVED, 0}}));
    net->getInterests().removeInterest(&log, EventLog::callback);

    // A group outside any network reads no definition.
    OP_Group loose(nullptr, "loose", 0);
    std::istringstream def("version 1.0\n0\nEND_OF_GROUP\n");
    EXPECT_EQ(loose.load(def, 0), UT_SEVERITY_ERROR);
}
