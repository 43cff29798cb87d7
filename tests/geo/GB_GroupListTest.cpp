#include "GeoTestDetail.h"

#include "util/UT_BitArray.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sstream>
#include <string>
#include <vector>

namespace {

class GB_GroupListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 40; i++)
            d.addPoint(float(i), 0, 0);
    }
    GB_PointGroupList &groups() { return d.pointGroups(); }
    GEO_Point *pt(int i) { return d.point(unsigned(i)); }
    std::vector<int> members(const GB_Group *g)
    {
        std::vector<int> out;
        for (GB_Element *e = d.pointList().head(g); e; e = d.pointList().next(e, g))
            out.push_back(e->getNum());
        return out;
    }
    std::vector<std::pair<int, int>> entries(const GB_Group *g)
    {
        std::vector<std::pair<int, int>> out;
        GB_Element *e, *s;
        for (int ok = d.pointList().headEntry(g, e, s); ok; ok = d.pointList().nextEntry(g, e, s))
            out.push_back({e->getNum(), s ? s->getNum() : -1});
        return out;
    }
    TestDetail d;
};

TEST_F(GB_GroupListTest, MaskBitsAreHandedOutFromTheTopBitAndGrowTheWords)
{
    std::vector<GB_PointGroup *> g;
    for (int i = 0; i < 33; i++)
        g.push_back(groups().newGroup(("g" + std::to_string(i)).c_str()));
    EXPECT_EQ(g[0]->maskWord(), 0);
    EXPECT_EQ(g[0]->maskBit(), 0x80000000u);
    EXPECT_EQ(g[31]->maskWord(), 0);
    EXPECT_EQ(g[31]->maskBit(), 0x00000001u);
    EXPECT_EQ(g[32]->maskWord(), 1);
    EXPECT_EQ(g[32]->maskBit(), 0x80000000u);
    EXPECT_EQ(groups().maskWordCount(), 2);
    // Every element now carries two words, and membership in the 33rd
    // group lives in the second one. The grown words start clear: left as
    // the allocation gave them, elements would join new groups by chance.
    g[32]->add(pt(39));
    EXPECT_EQ(pt(39)->mask().word(1), 0x80000000u);
    EXPECT_EQ(pt(39)->mask().word(0), 0u);
    g[0]->add(pt(39));
    EXPECT_TRUE(g[0]->contains(pt(39)));
    EXPECT_TRUE(g[32]->contains(pt(39)));
    EXPECT_FALSE(g[31]->contains(pt(39)));
    // A point appended later gets both words, cleared.
    GEO_Point *late = d.appendPoint();
    EXPECT_FALSE(g[32]->contains(late));
    g[32]->add(late);
    EXPECT_TRUE(g[32]->contains(late));
}

TEST_F(GB_GroupListTest, ReleasedBitsAreReusedAndStartEmpty)
{
    GB_PointGroup *a = groups().newGroup("a");
    groups().newGroup("b");
    groups().newGroup("c");
    a->add(pt(3));
    groups().destroyGroup(a);
    GB_PointGroup *n = groups().newGroup("n");
    EXPECT_EQ(n->maskWord(), 0);
    EXPECT_EQ(n->maskBit(), 0x80000000u);
    EXPECT_EQ(groups().entries(*n), 0);
    // The same name gives the same group back, emptied and unordered.
    n->add(pt(1), 1);
    EXPECT_EQ(groups().newGroup("n"), n);
    EXPECT_FALSE(n->isOrdered());
    EXPECT_TRUE(groups().isEmpty(*n));
    EXPECT_EQ(groups().find("N"), nullptr);
    EXPECT_EQ(groups().orderedCount(), 0);
}

// A destroyed group is parked: made again under its name it is the same
// record, yet a new group to everything that kept it (empty, unordered, a
// new serial, the internal flag asked for); parked groups are not found,
// and a clear of the list parks its groups too.
TEST_F(GB_GroupListTest, DestroyedGroupsComeBackUnderTheirNamesAsNewGroups)
{
    GB_PointGroup *a = groups().newGroup("__scratch__", 1);
    a->add(pt(2), 1);
    a->add(pt(5), 1);
    const uint64_t serial = a->serial();
    EXPECT_EQ(groups().orderedCount(), 1);
    groups().destroyGroup(a);
    EXPECT_EQ(groups().find("__scratch__"), nullptr);
    EXPECT_EQ(groups().orderedCount(), 0);

    GB_PointGroup *other = groups().newGroup("other");
    other->add(pt(7));
    GB_PointGroup *b = groups().newGroup("__scratch__", 0);
    EXPECT_EQ(b, a) << "the parked record is taken back";
    EXPECT_NE(b->serial(), serial);
    EXPECT_FALSE(b->isInternal());
    EXPECT_FALSE(b->isOrdered());
    EXPECT_TRUE(groups().isEmpty(*b));
    EXPECT_NE(b->maskBit(), other->maskBit());
    EXPECT_EQ(members(other), std::vector<int>{7});
    b->add(pt(9));
    EXPECT_EQ(members(b), std::vector<int>{9});

    groups().destroyAll();
    EXPECT_EQ(groups().head(), nullptr);
    GB_PointGroup *again = groups().newGroup("other");
    EXPECT_EQ(again, other);
    EXPECT_TRUE(groups().isEmpty(*again));
    EXPECT_EQ(again->maskWord(), 0);
    EXPECT_EQ(again->maskBit(), 0x80000000u);
}

// Temporary groups get a new name each time: a new internal group takes
// back a parked internal group under its own name (longer or shorter), as
// a new empty group, and its ordered entries start afresh; a parked group
// that was not internal is only taken back under its name.
TEST_F(GB_GroupListTest, ANewInternalGroupTakesBackAParkedInternalOneRenamed)
{
    GB_PointGroup *kept = groups().newGroup("kept");
    groups().destroyGroup(kept);
    GB_PointGroup *a = groups().newGroup("__numericgrp7__", 1);
    for (int i : {9, 3, 6})
        a->add(pt(i), 1);
    groups().destroyGroup(a);

    const std::string longName = "__" + std::string(70, 'n') + "__";
    struct Step {
        const char *name;
        std::vector<int> add; // ordered, in this order
        std::vector<int> remove;
        std::vector<int> want;
    };
    const Step steps[] = {
        {"__multigrp8__", {4, 1}, {}, {4, 1}},
        {longName.c_str(), {5, 2, 8}, {2}, {5, 8}},
        {"__n9__", {2, 7, 2}, {7}, {2}},
        {"__numericgrp10__", {0, 39, 20}, {}, {0, 39, 20}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        GB_PointGroup *g = groups().newGroup(s.name, 1);
        EXPECT_EQ(g, a) << "the parked internal record is taken back";
        EXPECT_STREQ(g->getName(), s.name);
        EXPECT_EQ(groups().find(s.name), g);
        EXPECT_TRUE(g->isInternal());
        EXPECT_FALSE(g->isOrdered());
        EXPECT_TRUE(groups().isEmpty(*g));
        for (int i : s.add)
            g->add(pt(i), 1);
        for (int i : s.remove)
            g->remove(pt(i));
        EXPECT_EQ(members(g), s.want);
        EXPECT_EQ(entries(g).size(), s.want.size());
        groups().destroyGroup(g);
    }
    GB_PointGroup *named = groups().newGroup("another", 0);
    EXPECT_NE(named, a) << "a group that is not internal is made anew";
    EXPECT_EQ(groups().newGroup("kept", 0), kept);
}

TEST_F(GB_GroupListTest, OrderedGroupsKeepTheOrderOfAddition)
{
    GB_PointGroup *g = groups().newGroup("g");
    g->add(pt(7), 1);
    g->add(pt(2), 1);
    g->add(pt(7), 1);
    g->add(pt(30), 1);
    EXPECT_EQ(members(g), (std::vector<int>{7, 2, 30}));
    EXPECT_EQ(d.pointList().next(pt(5), g), nullptr);
    EXPECT_EQ(groups().orderedCount(), 1);
    // Adding unordered drops the order but keeps the members.
    g->add(pt(1), 0);
    EXPECT_FALSE(g->isOrdered());
    EXPECT_EQ(members(g), (std::vector<int>{1, 2, 7, 30}));
    EXPECT_EQ(groups().orderedCount(), 0);
}

TEST_F(GB_GroupListTest, SetOperationsKeepMemberOrder)
{
    GB_PointGroup *a = groups().newGroup("a");
    GB_PointGroup *b = groups().newGroup("b");
    GB_PointGroup *u = groups().newGroup("u");
    for (int i : {9, 3, 5})
        a->add(pt(i), 1);
    for (int i : {1, 5, 20})
        b->add(pt(i), 1);

    struct Case {
        const char *what;
        void (GB_GroupList::*op)(GB_Group &, const GB_Group &);
        std::vector<int> want;
    } cases[] = {
        {"union", &GB_GroupList::unionGroup, {9, 3, 5, 1, 20}},
        {"xor", &GB_GroupList::xorGroup, {9, 3, 1, 20}},
        {"intersect", &GB_GroupList::intersectGroup, {5}},
        {"subtract", &GB_GroupList::subtractGroup, {9, 3}},
        {"copy", &GB_GroupList::copyGroup, {1, 5, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        groups().copyGroup(*u, *a);
        EXPECT_EQ(members(u), (std::vector<int>{9, 3, 5}));
        (groups().*c.op)(*u, *b);
        EXPECT_TRUE(u->isOrdered());
        EXPECT_EQ(members(u), c.want);
        EXPECT_EQ(groups().entries(*u), int(c.want.size()));
    }
    // An unordered source joins an ordered group in descending number.
    GB_PointGroup *plain = groups().newGroup("plain");
    for (int i : {4, 11, 6})
        plain->add(pt(i));
    groups().copyGroup(*u, *a);
    groups().unionGroup(*u, *plain);
    EXPECT_EQ(members(u), (std::vector<int>{9, 3, 5, 11, 6, 4}));
    // Copying from an unordered group gives an unordered group.
    groups().copyGroup(*u, *plain);
    EXPECT_FALSE(u->isOrdered());
    EXPECT_EQ(members(u), (std::vector<int>{4, 6, 11}));
}

TEST_F(GB_GroupListTest, TakingAGroupFromItselfEmptiesItAndKeepsItsOrdering)
{
    // Subtracting or xor-ing a group with itself removes every member;
    // each step of the operation first makes the destination ordered when
    // either side is, so an ordered group ends ordered and empty.
    struct Case {
        const char *what;
        void (GB_GroupList::*op)(GB_Group &, const GB_Group &);
        int ordered;
    } cases[] = {
        {"subtract ordered", &GB_GroupList::subtractGroup, 1},
        {"subtract unordered", &GB_GroupList::subtractGroup, 0},
        {"xor ordered", &GB_GroupList::xorGroup, 1},
        {"xor unordered", &GB_GroupList::xorGroup, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GB_PointGroup *g = groups().newGroup("self");
        for (int i : {7, 2, 30})
            g->add(pt(i), c.ordered);
        int before = groups().orderedCount();
        (groups().*c.op)(*g, *g);
        EXPECT_EQ(g->isOrdered() != 0, c.ordered != 0);
        EXPECT_EQ(groups().orderedCount(), before);
        EXPECT_TRUE(groups().isEmpty(*g));
        EXPECT_TRUE(groups().hasNoEntries(*g));
        EXPECT_TRUE(members(g).empty());
    }
}

// Union and intersection of a group with itself change nothing, as their
// steps give when followed. Copying a group onto itself departs from the
// steps on purpose: copy first empties the destination and then adds the
// source's members, and with one group on both sides that would empty the
// group and lose every member it had; the group is left as it was.
TEST_F(GB_GroupListTest, CombiningAGroupWithItselfKeepsItsMembersAndOrder)
{
    struct Case {
        const char *what;
        void (GB_GroupList::*op)(GB_Group &, const GB_Group &);
        int ordered;
    } cases[] = {
        {"union ordered", &GB_GroupList::unionGroup, 1},
        {"union unordered", &GB_GroupList::unionGroup, 0},
        {"intersect ordered", &GB_GroupList::intersectGroup, 1},
        {"intersect unordered", &GB_GroupList::intersectGroup, 0},
        {"copy ordered", &GB_GroupList::copyGroup, 1},
        {"copy unordered", &GB_GroupList::copyGroup, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GB_PointGroup *g = groups().newGroup("self");
        for (int i : {7, 2, 30})
            g->add(pt(i), c.ordered);
        const int before = groups().orderedCount();
        (groups().*c.op)(*g, *g);
        EXPECT_EQ(g->isOrdered() != 0, c.ordered != 0);
        EXPECT_EQ(groups().orderedCount(), before);
        EXPECT_EQ(groups().entries(*g), 3);
        EXPECT_EQ(members(g), c.ordered ? (std::vector<int>{7, 2, 30})
                                        : (std::vector<int>{2, 7, 30}));
    }
}

TEST_F(GB_GroupListTest, AParkedEntryAppendedAgainBecomesTheLastMember)
{
    GB_PointGroup *g = groups().newGroup("g");
    for (int i : {5, 1, 8})
        g->add(pt(i), 1);
    GB_GroupEntryList *list = g->entryList();
    GB_GroupEntry *first = list->findEntry(pt(5), nullptr);
    ASSERT_NE(first, nullptr);
    list->removeNode(first);
    EXPECT_EQ(members(g), (std::vector<int>{1, 8}));
    list->appendNode(first);
    EXPECT_EQ(list->entries(), 3);
    EXPECT_EQ(members(g), (std::vector<int>{1, 8, 5}));
    EXPECT_EQ(list->next(pt(8)), pt(5));
    EXPECT_EQ(list->tail(), pt(5));
}

TEST_F(GB_GroupListTest, WholeGroupOperationsLeaveGroupsUnordered)
{
    GB_PointGroup *g = groups().newGroup("g");
    g->add(pt(3), 1);
    groups().toggleGroup(*g);
    EXPECT_FALSE(g->isOrdered());
    EXPECT_EQ(groups().entries(*g), 39);
    groups().fillGroup(*g);
    EXPECT_EQ(groups().entries(*g), 40);
    groups().clearGroup(*g);
    EXPECT_TRUE(groups().isEmpty(*g));
    UT_BitArray bits(40);
    bits.setBit(0, 1);
    bits.setBit(39, 1);
    groups().setGroupFromBits(*g, bits);
    EXPECT_EQ(members(g), (std::vector<int>{0, 39}));
    UT_BitArray tooMany(41);
    groups().setGroupFromBits(*g, tooMany);
    EXPECT_EQ(members(g), (std::vector<int>{0, 39}));
}

TEST_F(GB_GroupListTest, TogglingAndRemovingEntries)
{
    GB_PointGroup *g = groups().newGroup("g");
    g->toggle(pt(4));
    EXPECT_TRUE(g->contains(pt(4)));
    g->setOrdered(1);
    g->toggle(pt(2));
    g->toggle(pt(4));
    EXPECT_EQ(members(g), (std::vector<int>{2}));
    g->remove(pt(2));
    EXPECT_EQ(groups().numEntries(*g), 0);
    g->remove(nullptr);
    EXPECT_FALSE(g->contains(nullptr));
}

TEST_F(GB_GroupListTest, ReadsTextGroupRecords)
{
    struct Case {
        const char *text;
        int ok;
        std::vector<int> want;
        bool ordered;
    } cases[] = {
        {"grp ordered 4 1010\n2 2 0\n", 0, {2, 0}, true},
        {"grp 3 101\n", 0, {0, 2}, false},
        {"grp unordered 8 0000 0011\n", 0, {6, 7}, false},
        {"\"a name\" 2 01\n", 0, {1}, false},
        {"grp 50 1111\n", -1, {}, false},
        {"grp 4 10x0\n", -1, {}, false},
        {"grp ordered 4 1010\n2 2 77\n", -1, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TestDetail t;
        for (int i = 0; i < 8; i++)
            t.addPoint(0, 0, 0);
        std::istringstream is(c.text);
        EXPECT_EQ(t.pointGroups().load(is, 1, 0), c.ok);
        if (c.ok < 0)
            continue;
        GB_PointGroup *g = t.pointGroups().head();
        ASSERT_NE(g, nullptr);
        std::vector<int> got;
        for (GB_Element *e = t.pointList().head(g); e; e = t.pointList().next(e, g))
            got.push_back(e->getNum());
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(g->isOrdered() != 0, c.ordered);
    }
}

// A record naming a group the list holds, or one an earlier record made,
// refills that group: the list keeps one group per name, the last record's
// members, and the groups made before the load keep theirs.
TEST_F(GB_GroupListTest, RecordsOfOneNameRefillOneGroup)
{
    GB_PointGroup *held = groups().newGroup("held");
    GB_PointGroup *other = groups().newGroup("other");
    held->add(pt(5));
    other->add(pt(6));
    std::istringstream is("a 4 1000\nheld 4 0100\na 4 0011\nb 4 0001\n");
    ASSERT_EQ(groups().load(is, 4, 0), 0);
    int count = 0;
    for (GB_Group *g = groups().head(); g; g = groups().following(g))
        count++;
    EXPECT_EQ(count, 4);
    EXPECT_EQ(groups().find("held"), held);
    EXPECT_EQ(members(held), std::vector<int>({1}));
    EXPECT_EQ(members(other), std::vector<int>({6}));
    EXPECT_EQ(members(groups().find("a")), std::vector<int>({2, 3}));
    EXPECT_EQ(members(groups().find("b")), std::vector<int>({3}));
}

TEST_F(GB_GroupListTest, RepeatedEntriesOfARecordLeaveOneEntryThatDeletionDrops)
{
    // A record may name one member twice; the group holds it once, so that
    // deleting the element leaves no entry pointing at it.
    const std::string recs[] = {
        "grp ordered 4 1010\n3 2 0 2\n",
        std::string("\x01\0\x03grp\0\0\0\x04\0\0\0\x05\0\0\0\x03\0\0\0\x02\0\0\0\0\0\0\0\x02", 30),
    };
    for (int binary = 0; binary < 2; binary++) {
        SCOPED_TRACE(binary);
        TestDetail t;
        for (int i = 0; i < 4; i++)
            t.addPoint(0, 0, 0);
        std::istringstream is(recs[binary]);
        ASSERT_EQ(t.pointGroups().load(is, 1, binary), 0);
        GB_PointGroup *g = t.pointGroups().find("grp");
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(g->isOrdered());
        EXPECT_EQ(t.pointGroups().numEntries(*g), 2);
        t.deletePoint(2, 1);
        EXPECT_EQ(t.pointGroups().numEntries(*g), 1);
        std::vector<int> got;
        for (GB_Element *e = t.pointList().head(g); e; e = t.pointList().next(e, g))
            got.push_back(e->getNum());
        EXPECT_EQ(got, (std::vector<int>{0}));
    }
}

TEST_F(GB_GroupListTest, ReadsBinaryGroupRecords)
{
    // Ordered marker, name "ab", 4 bits 0b1011, entries 3 then (~2 -> 1).
    const unsigned char rec[] = {0x01, 0, 2, 'a', 'b', 0, 0, 0, 4, 0, 0, 0, 0x0B,
                                 0,    0, 0, 2,   0,   0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFD, 0, 0, 0, 0};
    TestDetail t;
    for (int i = 0; i < 4; i++)
        t.addPoint(0, 0, 0);
    std::istringstream is(std::string(reinterpret_cast<const char *>(rec), sizeof(rec)));
    ASSERT_EQ(t.pointGroups().load(is, 1, 1), 0);
    GB_PointGroup *g = t.pointGroups().find("ab");
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isOrdered());
    // Entry -3 names element 2 (its sub-index 0 finds no sub-element, so it
    // is a plain entry of 2).
    std::vector<int> got;
    for (GB_Element *e = t.pointList().head(g); e; e = t.pointList().next(e, g))
        got.push_back(e->getNum());
    EXPECT_EQ(got, (std::vector<int>{3, 2}));
    EXPECT_EQ(t.pointGroups().entries(*g), 3);
}

TEST_F(GB_GroupListTest, LoadGroupKeepsMembersWhenTheBitsDoNotFit)
{
    GB_PointGroup *g = groups().newGroup("old");
    g->add(pt(5));
    std::istringstream is("renamed 41 " + std::string(41, '1') + "\n");
    EXPECT_EQ(groups().loadGroup(*g, is, 0), 0);
    EXPECT_STREQ(g->getName(), "renamed");
    EXPECT_EQ(members(g), (std::vector<int>{5}));
}

TEST_F(GB_GroupListTest, EntryListIndexFollowsRenumbering)
{
    GB_PointGroup *g = groups().newGroup("g");
    for (int i : {10, 4, 11, 30})
        g->add(pt(i), 1);
    // Deleting a member that sits just before another member drops only
    // its own entry.
    d.deletePoint(10, 1);
    std::vector<int> got = members(g);
    EXPECT_EQ(got, (std::vector<int>{4, 10, 29}));
    EXPECT_EQ(entries(g).size(), 3u);
}

// Elements with sub-elements (as spline surfaces have trim profiles), over
// a bare element list.
class SubElem : public GB_Element {
public:
    int isElement3D() const override { return 1; }
    GB_Element *subElement(int i) const override
    {
        return i >= 0 && i < 2 ? const_cast<SubElem *>(this)->subs[i] : nullptr;
    }
    int numSubElements() const override { return 2; }
    GB_Element *subs[2] = {nullptr, nullptr};
};

class Profile : public GB_Element {
public:
    int isElement3D() const override { return 0; }
};

TEST(GB_GroupEntryListTest, SubEntriesAreVisitedByEntryIterationOnly)
{
    GB_ElementList list;
    std::vector<std::unique_ptr<SubElem>> elems;
    std::vector<std::unique_ptr<Profile>> profiles;
    for (int i = 0; i < 4; i++) {
        elems.push_back(std::make_unique<SubElem>());
        elems.back()->setNum(i);
        for (int k = 0; k < 2; k++) {
            profiles.push_back(std::make_unique<Profile>());
            profiles.back()->setNum(k);
            elems.back()->subs[k] = profiles.back().get();
        }
        list.array().append(elems.back().get());
    }
    GB_PrimitiveGroupList groups(&list);
    GB_PrimitiveGroup *g = groups.newGroup("g");
    g->addEntryByIndex(2, 1);
    g->addEntryByIndex(2, 1);
    g->add(elems[1].get(), 1);
    g->addEntryByIndex(9, 0);
    EXPECT_TRUE(g->hasSubEntries());
    EXPECT_EQ(groups.numEntries(*g), 2);
    EXPECT_EQ(groups.entries(*g), 1);
    // Unordered adding keeps the entry list while it holds sub-entries.
    g->add(elems[0].get(), 0);
    EXPECT_TRUE(g->isOrdered());
    EXPECT_EQ(list.head(g), elems[1].get());
    EXPECT_EQ(list.next(elems[1].get(), g), elems[0].get());
    std::vector<std::pair<int, int>> seen;
    GB_Element *e, *s;
    for (int ok = list.headEntry(g, e, s); ok; ok = list.nextEntry(g, e, s))
        seen.push_back({e->getNum(), s ? s->getNum() : -1});
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 1}, {1, -1}, {0, -1}}));
    EXPECT_TRUE(g->containsEntry(elems[2].get(), elems[2]->subs[1]));
    EXPECT_FALSE(g->contains(elems[2].get()));
    // Intersecting with an unordered group drops every sub-entry.
    GB_PrimitiveGroup *u = groups.newGroup("u");
    u->add(elems[1].get());
    groups.intersectGroup(*g, *u);
    EXPECT_FALSE(g->hasSubEntries());
    EXPECT_EQ(groups.numEntries(*g), 1);
    // Toggling an entry adds it back, then takes it out.
    g->toggleEntry(elems[3].get(), elems[3]->subs[0]);
    EXPECT_EQ(groups.numEntries(*g), 2);
    g->toggleEntry(elems[3].get(), elems[3]->subs[0]);
    EXPECT_EQ(groups.numEntries(*g), 1);
    // Removing entries by element number takes plain and sub-entries.
    g->addEntry(elems[1].get(), elems[1]->subs[0]);
    g->entryList()->removeAllNumber(1);
    EXPECT_EQ(g->entryList()->entries(), 0);
    groups.destroyAll();
}

} // namespace

TEST_F(GB_GroupListTest, EveryChangeOfTheMembersRaisesTheGroupsChangeCount)
{
    // What is kept from a group's members holds only while its change
    // count stands: each way of changing them must raise it.
    GB_PointGroup *other = groups().newGroup("other");
    other->add(pt(3));
    other->add(pt(4));
    UT_BitArray bits(40);
    bits.setBit(7, 1);
    struct Case {
        const char *name;
        std::function<void(GB_PointGroup &)> change;
    };
    const std::vector<Case> cases = {
        {"add", [&](GB_PointGroup &g) { g.add(pt(5)); }},
        {"add ordered", [&](GB_PointGroup &g) { g.add(pt(5), 1); }},
        {"remove", [&](GB_PointGroup &g) { g.remove(pt(1)); }},
        {"toggle", [&](GB_PointGroup &g) { g.toggle(pt(1)); }},
        {"add entry", [&](GB_PointGroup &g) { g.addEntry(pt(6), nullptr); }},
        {"remove entry", [&](GB_PointGroup &g) { g.removeEntry(pt(1), nullptr); }},
        {"ordered", [&](GB_PointGroup &g) { g.setOrdered(1); }},
        {"clear", [&](GB_PointGroup &g) { groups().clearGroup(g); }},
        {"fill", [&](GB_PointGroup &g) { groups().fillGroup(g); }},
        {"toggle all", [&](GB_PointGroup &g) { groups().toggleGroup(g); }},
        {"union", [&](GB_PointGroup &g) { groups().unionGroup(g, *other); }},
        {"intersect", [&](GB_PointGroup &g) { groups().intersectGroup(g, *other); }},
        {"subtract", [&](GB_PointGroup &g) { groups().subtractGroup(g, *other); }},
        {"xor", [&](GB_PointGroup &g) { groups().xorGroup(g, *other); }},
        {"copy", [&](GB_PointGroup &g) { groups().copyGroup(g, *other); }},
        {"from bits", [&](GB_PointGroup &g) { groups().setGroupFromBits(g, bits); }},
        {"made again by name", [&](GB_PointGroup &g) { groups().newGroup(g.getName()); }},
        {"copied from a detail", [&](GB_PointGroup &g) {
             TestDetail src;
             for (int i = 0; i < 40; i++)
                 src.addPoint(float(i), 0, 0);
             GB_PointGroup *s = src.pointGroups().newGroup(g.getName());
             s->add(src.point(9));
             d.copyPointGroup(src, *s, 1);
         }},
        {"mask words grown", [&](GB_PointGroup &) {
             for (int i = 0; i < 33; i++)
                 groups().newGroup(("more" + std::to_string(i)).c_str());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GB_PointGroup *g = groups().newGroup("g");
        g->add(pt(1));
        const uint64_t serial = g->serial(), before = g->changes();
        c.change(*g);
        EXPECT_GT(g->changes(), before);
        EXPECT_EQ(g->serial(), serial);
        d.destroyPointGroup(g);
        for (int i = 0; i < 33; i++)
            if (GB_PointGroup *m = groups().find(("more" + std::to_string(i)).c_str()))
                d.destroyPointGroup(m);
    }
    // Serials are never handed out twice, even to a group made where
    // another was destroyed.
    GB_PointGroup *a = groups().newGroup("a");
    const uint64_t sa = a->serial();
    d.destroyPointGroup(a);
    GB_PointGroup *b = groups().newGroup("a");
    EXPECT_NE(b->serial(), sa);
    EXPECT_NE(b->serial(), other->serial());
}
