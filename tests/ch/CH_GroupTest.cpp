// Channel groups, their entries and stored form, and the manager's lists
// of channel groups and time groups.
#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Group.h"
#include "ch/CH_Manager.h"
#include "ch/CH_TimeGroup.h"
#include "tests/ch/ChTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class Listener : public CH_GroupListener {
public:
    void groupsChanged(int event, void *data) override
    {
        events.push_back(event);
        EXPECT_EQ(data, nullptr);
    }
    std::vector<int> events;
};

class CH_GroupTest : public ChTestFixture {
protected:
    void SetUp() override
    {
        ChTestFixture::SetUp();
        manager()->setGroupListener(&listener);
    }

    CH_Group *add(const char *name, int sort = 0)
    {
        CH_Group *g = new CH_Group(name);
        manager()->addGroup(g, sort);
        return g;
    }

    std::vector<std::string> groupNames() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < myManager->getNumGroups(); ++i)
            out.push_back(myManager->getGroup(i)->getName());
        return out;
    }

    std::vector<std::string> timeGroupNames() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < myManager->getNumTimeGroups(); ++i)
            out.push_back(myManager->getTimeGroup(i)->getName());
        return out;
    }

    Listener listener;
};

typedef std::vector<std::string> Names;

// ---------------------------------------------------------------------
// Group entries

TEST_F(CH_GroupTest, EntriesByChannelAndPath)
{
    CH_Collection c(manager());
    c.setFullPath("/obj/geo1");
    CH_Channel *tx = c.addChannel("tx");
    CH_Channel *ty = c.addChannel("ty");
    ASSERT_TRUE(tx && ty);

    CH_Group g("rig");
    EXPECT_STREQ(g.getName(), "rig");
    g.addChannel(tx);
    g.addChannel(tx);
    g.addChannel(nullptr);
    ASSERT_EQ(g.getNumEntries(), 1);
    EXPECT_STREQ(g.getEntry(0)->getText(), "/obj/geo1/tx");
    EXPECT_TRUE(g.containsChannel(tx));
    EXPECT_FALSE(g.containsChannel(ty));
    EXPECT_FALSE(g.containsChannel(nullptr));

    g.removeChannel(ty);
    EXPECT_EQ(g.getNumEntries(), 1);
    g.addPath("/obj/geo2/*");
    g.addPath("/obj/geo2/*");
    g.addChannel(ty);
    EXPECT_EQ(g.getNumEntries(), 3);
    g.removePath("/obj/geo2/*");
    ASSERT_EQ(g.getNumEntries(), 2);
    EXPECT_STREQ(g.getEntry(0)->getText(), "/obj/geo1/tx");
    EXPECT_STREQ(g.getEntry(1)->getText(), "/obj/geo1/ty");
    g.clear();
    EXPECT_EQ(g.getNumEntries(), 0);
    EXPECT_STREQ(g.getName(), "rig");
}

TEST_F(CH_GroupTest, ChangeReferencesReplacesWholeWords)
{
    CH_Group g("rig");
    g.addPath("/obj/geo1/tx");
    g.addPath("/obj/geo10/tx");
    g.addPath("geo1 geo1");
    EXPECT_EQ(g.changeReferences("geo1", "box"), 3);
    EXPECT_STREQ(g.getEntry(0)->getText(), "/obj/box/tx");
    EXPECT_STREQ(g.getEntry(1)->getText(), "/obj/geo10/tx");
    EXPECT_STREQ(g.getEntry(2)->getText(), "box box");
}

TEST_F(CH_GroupTest, CollectsChannelsAndPrunes)
{
    CH_Collection c(manager());
    CH_Channel *tx = c.addChannel("tx");
    CH_Channel *ty = c.addChannel("ty");
    CH_Channel *rz = c.addChannel("rz");
    ASSERT_TRUE(tx && ty && rz);

    CH_Group g("rig");
    g.addPath("t*");
    g.addPath("nothing*");
    g.addPath("rz");
    UT_PtrArray out;
    EXPECT_EQ(g.collectChannels(&c, out, 0), 3);
    EXPECT_EQ(out.count(), 3u);
    // Entries are visited last first.
    EXPECT_EQ(out[0], rz);
    EXPECT_EQ(g.getNumEntries(), 3);

    out.clear();
    EXPECT_EQ(g.collectChannels(&c, out, 1), 3);
    ASSERT_EQ(g.getNumEntries(), 2);
    EXPECT_STREQ(g.getEntry(0)->getText(), "t*");
    EXPECT_STREQ(g.getEntry(1)->getText(), "rz");
    EXPECT_EQ(g.collectChannels(nullptr, out, 0), 0);
}

TEST_F(CH_GroupTest, GroupsNamingThemselvesDoNotRecurseForever)
{
    CH_Collection c(manager());
    ASSERT_NE(c.addChannel("tx"), nullptr);
    CH_Group *a = add("a");
    CH_Group *b = add("b");
    a->addPath("@b");
    a->addPath("tx");
    b->addPath("@a");
    UT_PtrArray out;
    int n = a->collectChannels(&c, out, 0);
    EXPECT_GE(n, 1);
    EXPECT_EQ((int)out.count(), n);
}

// Channels are evaluated on several threads at once, and "@" entries are
// expanded wherever a pattern is: one thread's nesting must never count
// against another's. Each collect of a finds tx directly and ty through
// b; a nesting limit shared between the threads would drift and cut
// collects short.
TEST_F(CH_GroupTest, GroupsAreCollectedOnSeveralThreadsAtOnce)
{
    CH_Collection c(manager());
    ASSERT_NE(c.addChannel("tx"), nullptr);
    ASSERT_NE(c.addChannel("ty"), nullptr);
    CH_Group *a = add("a");
    CH_Group *b = add("b");
    a->addPath("@b");
    a->addPath("tx");
    b->addPath("ty");
    const int rounds = 100000;
    int wrong[2] = {0, 0};
    auto collect = [&](int k) {
        for (int i = 0; i < rounds; ++i) {
            UT_PtrArray out;
            if (a->collectChannels(&c, out, 0) != 2)
                wrong[k]++;
        }
    };
    std::thread other(collect, 1);
    collect(0);
    other.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

// ---------------------------------------------------------------------
// Stored form

TEST_F(CH_GroupTest, LoadsTextForm)
{
    CH_Group g("loading.group");
    g.addPath("old entry");
    std::istringstream is("\"my rig\" rest of line ignored\n"
                          "3\n"
                          "/obj/geo1/tx \"/obj/geo1/t y\"\n"
                          "  /obj/geo2/*\n"
                          "next");
    g.load(is, 0);
    EXPECT_STREQ(g.getName(), "my rig");
    ASSERT_EQ(g.getNumEntries(), 3);
    EXPECT_STREQ(g.getEntry(0)->getText(), "/obj/geo1/tx");
    EXPECT_STREQ(g.getEntry(1)->getText(), "/obj/geo1/t y");
    EXPECT_STREQ(g.getEntry(2)->getText(), "/obj/geo2/*");
    std::string rest;
    is >> rest;
    EXPECT_EQ(rest, "next");

    std::istringstream empty("solo\n0\n");
    g.load(empty, 0);
    EXPECT_STREQ(g.getName(), "solo");
    EXPECT_EQ(g.getNumEntries(), 0);

    std::istringstream negative("neg\n-4\nx y\n");
    g.load(negative, 0);
    EXPECT_EQ(g.getNumEntries(), 0);
}

std::string
be16(int v)
{
    return std::string{(char)((v >> 8) & 0xff), (char)(v & 0xff)};
}

std::string
be32(unsigned v)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += (char)((v >> shift) & 0xff);
    return s;
}

std::string
bstr(const std::string &s)
{
    return be16((int)s.size()) + s;
}

TEST_F(CH_GroupTest, LoadsBinaryForm)
{
    CH_Group g("x");
    std::istringstream is(bstr("rig") + be32(2) + bstr("/a/tx") +
                          bstr("/a/ty"));
    g.load(is, 1);
    EXPECT_TRUE(is.good());
    EXPECT_STREQ(g.getName(), "rig");
    ASSERT_EQ(g.getNumEntries(), 2);
    EXPECT_STREQ(g.getEntry(1)->getText(), "/a/ty");
}

// Stored counts far beyond the data: no huge reservation, the entries that
// are there are read, and the stream reports the failure.
TEST_F(CH_GroupTest, HugeCountsDoNotReserveMemory)
{
    CH_Group bin("x");
    std::istringstream bis(bstr("rig") + be32(0x7fffffff) + bstr("/a/tx"));
    bin.load(bis, 1);
    EXPECT_FALSE(bis.good());
    ASSERT_EQ(bin.getNumEntries(), 1);
    EXPECT_STREQ(bin.getEntry(0)->getText(), "/a/tx");

    CH_Group text("y");
    std::istringstream tis("rig\n2000000000\na b c\n");
    text.load(tis, 0);
    EXPECT_EQ(text.getNumEntries(), 3);

    // Truncated inside the name or the count.
    CH_Group cut("z");
    std::istringstream c1(be16(10) + "abc");
    cut.load(c1, 1);
    EXPECT_FALSE(c1.good());
    EXPECT_EQ(cut.getNumEntries(), 0);
    std::istringstream c2(bstr("n") + "\x01\x02");
    cut.load(c2, 1);
    EXPECT_FALSE(c2.good());
    EXPECT_EQ(cut.getNumEntries(), 0);
}

// ---------------------------------------------------------------------
// The manager's channel groups

TEST_F(CH_GroupTest, AddingATakenNameNumbersIt)
{
    add("rig");
    add("rig1");
    listener.events.clear();
    CH_Group *g = add("rig");
    EXPECT_STREQ(g->getName(), "rig2");
    EXPECT_EQ(listener.events, (std::vector<int>{5, 5}));

    // The very same object again: nothing.
    listener.events.clear();
    manager()->addGroup(g, 1);
    EXPECT_EQ(manager()->getNumGroups(), 3);
    EXPECT_TRUE(listener.events.empty());
    manager()->addGroup(nullptr, 0);
    EXPECT_EQ(manager()->getNumGroups(), 3);
}

TEST_F(CH_GroupTest, SortedBitAndLookup)
{
    add("b");
    EXPECT_TRUE(manager()->getGroupsSorted());
    add("a");
    EXPECT_FALSE(manager()->getGroupsSorted());
    ASSERT_NE(manager()->findGroup("b"), nullptr);
    EXPECT_STREQ(manager()->findGroup("b")->getName(), "b");
    manager()->sortGroups();
    EXPECT_TRUE(manager()->getGroupsSorted());
    EXPECT_EQ(groupNames(), (Names{"a", "b"}));

    // Numbers compare by value.
    add("g10");
    add("g2", 1);
    EXPECT_EQ(groupNames(), (Names{"a", "b", "g2", "g10"}));
    EXPECT_TRUE(manager()->getGroupsSorted());
}

TEST_F(CH_GroupTest, BinarySearchOverManyGroups)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("g" + std::to_string(i * 3));
    for (auto &n : names)
        add(n.c_str());
    ASSERT_TRUE(manager()->getGroupsSorted());
    for (auto &n : names) {
        CH_Group *g = manager()->findGroup(n.c_str());
        ASSERT_NE(g, nullptr) << n;
        EXPECT_EQ(n, g->getName());
    }
    EXPECT_EQ(manager()->findGroup("g4"), nullptr);
    EXPECT_EQ(manager()->findGroup("zzz"), nullptr);
    EXPECT_EQ(manager()->findGroup("a"), nullptr);
}

// In a sorted list of more than five groups the bisection stops on a name
// equal by number: a, b, g01, h, i, j meets g01 at index (0 + 5) / 2 = 2
// for g1. With the sorted bit clear (or five groups or fewer) only the
// exact scan runs and g1 is not found. Worked by hand from the lookup.
TEST_F(CH_GroupTest, SortedLookupStopsOnANumericallyEqualName)
{
    struct Case {
        std::vector<const char *> names;
        bool unsort;
        const char *lookup;
        const char *want; // null: not found
    } cases[] = {
        {{"a", "b", "g01", "h", "i", "j"}, false, "g1", "g01"},
        {{"a", "b", "g01", "h", "i", "j"}, false, "g01", "g01"},
        {{"a", "b", "g01", "h", "i", "j"}, true, "g1", nullptr},
        {{"a", "b", "g01", "h", "i"}, false, "g1", nullptr},
        // g01 last: mid 2 (c) is less, lo = 2 ends the bisection, and the
        // exact scan of indexes 5 down to 2 finds only the exact name.
        {{"a", "b", "c", "d", "e", "g01"}, false, "g1", nullptr},
        {{"a", "b", "c", "d", "e", "g01"}, false, "g01", "g01"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lookup) + (c.unsort ? " unsorted" : ""));
        while (manager()->getNumGroups() > 0)
            manager()->removeGroupAt(0);
        // An empty list keeps the sorted bit as it was: set it again.
        manager()->sortGroups();
        for (const char *n : c.names)
            add(n);
        ASSERT_TRUE(manager()->getGroupsSorted());
        if (c.unsort) {
            // Renaming clears the sorted bit and leaves the order alone.
            CH_Group *last = manager()->getGroup(manager()->getNumGroups() - 1);
            manager()->renameGroup(last, "j");
            ASSERT_STREQ(last->getName(), "j1");
            ASSERT_FALSE(manager()->getGroupsSorted());
        }
        CH_Group *g = manager()->findGroup(c.lookup);
        if (!c.want) {
            EXPECT_EQ(g, nullptr);
        } else {
            ASSERT_NE(g, nullptr);
            EXPECT_STREQ(g->getName(), c.want);
        }
    }
}

// Groups read from a project are named as addGroup names them. In the
// sorted list a, b, g01, h, i, j the lookup of g1 meets g01 at the middle
// (index 2), which compares equal by number: g1 is taken and becomes g11
// (the lookup of g11 finds nothing). Worked by hand from the lookup rules.
TEST_F(CH_GroupTest, LoadedGroupsAreNamedAsAddedOnes)
{
    for (const char *n : {"a", "b", "g01", "h", "i", "j"})
        add(n);
    ASSERT_TRUE(manager()->getGroupsSorted());
    std::vector<std::unique_ptr<CH_Group>> read;
    for (const char *n : {"g1", "g1", "rig"})
        read.push_back(std::make_unique<CH_Group>(n));
    std::vector<CH_Group *> held;
    for (auto &g : read)
        held.push_back(g.get());
    listener.events.clear();
    manager()->addLoadedGroups(read);
    EXPECT_STREQ(held[0]->getName(), "g11");
    // The rename cleared the sorted bit: exact lookups from then on.
    EXPECT_FALSE(manager()->getGroupsSorted());
    EXPECT_STREQ(held[1]->getName(), "g1");
    EXPECT_STREQ(held[2]->getName(), "rig");
    EXPECT_EQ(manager()->getNumGroups(), 9);
    EXPECT_EQ(listener.events, (std::vector<int>{5, 5, 5, 5}));
}

TEST_F(CH_GroupTest, RenameRemoveAndUniqueNames)
{
    CH_Group *rig = add("rig");
    add("arm");
    listener.events.clear();
    manager()->renameGroup(rig, "rig");
    EXPECT_STREQ(rig->getName(), "rig1");
    EXPECT_FALSE(manager()->getGroupsSorted());
    EXPECT_EQ(listener.events, (std::vector<int>{5}));
    manager()->renameGroup(rig, "leg");
    EXPECT_STREQ(rig->getName(), "leg");

    char buf[256];
    EXPECT_STREQ(manager()->uniqueGroupName("new", buf, 256), "new");
    EXPECT_STREQ(manager()->uniqueGroupName("arm", buf, 256), "arm1");

    // Long names are cut so the number still fits in the buffer.
    std::string longName(300, 'q');
    add(longName.c_str());
    CH_Group *again = add(longName.c_str());
    const char *n = again->getName();
    EXPECT_EQ(std::strlen(n), 255u);
    EXPECT_EQ(n[254], '1');
    CH_Group *third = add(longName.c_str());
    EXPECT_EQ(std::strlen(third->getName()), 255u);
    EXPECT_STRNE(third->getName(), again->getName());

    listener.events.clear();
    CH_Group stranger("stranger");
    int before = manager()->getNumGroups();
    manager()->removeGroup(&stranger);
    manager()->removeGroupAt(-1);
    manager()->removeGroupAt(before);
    EXPECT_EQ(manager()->getNumGroups(), before);
    EXPECT_TRUE(listener.events.empty());
    manager()->removeGroup(rig);
    EXPECT_EQ(manager()->getNumGroups(), before - 1);
    manager()->removeGroupAt(0);
    EXPECT_EQ(manager()->getNumGroups(), before - 2);
    EXPECT_EQ(listener.events, (std::vector<int>{5, 5}));
}

// Once every plain number is taken (rig1 to rig7998 for channel groups,
// shot1 to shot1998 for time groups), the numbered name puts "grp" and a
// number before the base: grp1rig, then grp2rig once grp1rig is taken.
// The limits come from the naming rules, worked by hand.
TEST_F(CH_GroupTest, NumberedNamesFallBackToAPrefixWhenThePlainNumbersRunOut)
{
    CH_Manager &m = *manager();
    char buf[256];
    add("rig");
    for (int i = 1; i <= 7997; ++i)
        add(("rig" + std::to_string(i)).c_str());
    // One plain number left: it is the one given.
    EXPECT_STREQ(m.uniqueGroupName("rig", buf, 256), "rig7998");
    add("rig7998");
    ASSERT_TRUE(m.getGroupsSorted());
    EXPECT_STREQ(m.uniqueGroupName("rig", buf, 256), "grp1rig");
    // The taken prefix name moves on to the next prefix number.
    add("grp1rig");
    m.sortGroups();
    EXPECT_STREQ(m.uniqueGroupName("rig", buf, 256), "grp2rig");
    // A free base is never numbered.
    EXPECT_STREQ(m.uniqueGroupName("arm", buf, 256), "arm");

    m.addTimeGroup(new CH_TimeGroup("shot", 0), 0, 0);
    for (int i = 1; i <= 1997; ++i)
        m.addTimeGroup(new CH_TimeGroup(("shot" + std::to_string(i)).c_str(), 0), 0, 0);
    EXPECT_STREQ(m.uniqueTimeGroupName("shot", buf, 256, 0), "shot1998");
    m.addTimeGroup(new CH_TimeGroup("shot1998", 0), 0, 0);
    struct Case {
        const char *base;
        int force;
        const char *want;
    } cases[] = {
        {"shot", 0, "grp1shot"},
        {"shot", 1, "grp1shot"},
        {"take", 0, "take"},
        {"take", 1, "take1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.base) + " force " + std::to_string(c.force));
        EXPECT_STREQ(m.uniqueTimeGroupName(c.base, buf, 256, c.force), c.want);
    }
    // A time group added to be unique takes the prefix name too.
    CH_TimeGroup *again = new CH_TimeGroup("shot", 0);
    m.addTimeGroup(again, 1, 0);
    EXPECT_STREQ(again->getName(), "grp1shot");
}

// ---------------------------------------------------------------------
// The manager's time groups

TEST_F(CH_GroupTest, TimeGroups)
{
    CH_Manager &m = *manager();
    char buf[256];
    EXPECT_STREQ(m.uniqueTimeGroupName("shot", buf, 256, 1), "shot1");
    EXPECT_STREQ(m.uniqueTimeGroupName("shot", buf, 256, 0), "shot");

    CH_TimeGroup *b = new CH_TimeGroup("b", 0);
    m.addTimeGroup(b, 0, 0);
    EXPECT_EQ(listener.events, (std::vector<int>{2}));
    listener.events.clear();
    CH_TimeGroup *a = new CH_TimeGroup("b", 0);
    m.addTimeGroup(a, 1, 0);
    EXPECT_STREQ(a->getName(), "b1");
    EXPECT_EQ(listener.events, (std::vector<int>{2, 2}));
    CH_TimeGroup *c = new CH_TimeGroup("a", 0);
    m.addTimeGroup(c, 1, 0);
    EXPECT_EQ(timeGroupNames(), (Names{"a", "b", "b1"}));
    EXPECT_EQ(m.findTimeGroup("b1"), a);
    EXPECT_EQ(m.findTimeGroup("zz"), nullptr);

    // The same object twice is held once.
    m.addTimeGroup(a, 1, 0);
    m.addTimeGroup(a, 0, 0);
    EXPECT_EQ(m.getNumTimeGroups(), 3);

    listener.events.clear();
    m.renameTimeGroup(c, "fresh", 0);
    EXPECT_STREQ(c->getName(), "fresh");
    m.renameTimeGroup(c, "b", 0);
    EXPECT_STREQ(c->getName(), "b2");
    m.renameTimeGroup(c, "other", 1);
    EXPECT_STREQ(c->getName(), "other1");
    EXPECT_EQ(listener.events, (std::vector<int>{2, 2, 2}));

    listener.events.clear();
    CH_TimeGroup stranger("s", 0);
    m.removeTimeGroup(&stranger);
    m.removeTimeGroupAt(7);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(m.getNumTimeGroups(), 3);
    m.removeTimeGroup(a);
    m.removeTimeGroupAt(0);
    EXPECT_EQ(m.getNumTimeGroups(), 1);
    EXPECT_EQ(listener.events, (std::vector<int>{1, 1}));
}

}  // namespace
