// Group patterns: numbers, names, wildcards and exclusions turned into
// groups, checked against an independent reading of the grammar; temporary
// groups and their names; visiting, expanding and splitting groups.

#include "sop/op/OP_GroupParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/geo/GeoTestDetail.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

std::vector<int>
members(const GEO_Detail &d, const GB_Group *g)
{
    std::vector<int> out;
    if (!g)
        return out;
    const GB_ElementList &list =
        g->kind() == GB_Group::KIND_POINT ? d.pointList() : d.primitiveList();
    for (GB_Element *e = list.head(g); e; e = list.next(e, g))
        out.push_back(e->getNum());
    return out;
}

std::string
describe(const std::vector<int> &v)
{
    std::string s;
    for (int x : v)
        s += std::to_string(x) + " ";
    return s;
}

int
groupCount(const GEO_Detail &d)
{
    int n = 0;
    for (GB_Group *g = d.pointGroups().head(); g; g = GB_GroupList::following(g))
        ++n;
    for (GB_Group *g = d.primitiveGroups().head(); g; g = GB_GroupList::following(g))
        ++n;
    return n;
}

class OP_GroupParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OPgetGroupParserState().reset();
        for (int i = 0; i < 10; ++i)
            d.addPoint(float(i), 0, 0);
        for (int i = 0; i < 6; ++i)
            d.addPoly({i, i + 1, i + 2, i + 3});
        addGroup(0, "g1", 0, {0, 1, 2});
        addGroup(0, "g2", 0, {2, 3});
        addGroup(0, "gx", 0, {9});
        addGroup(0, "12", 0, {5});
        addGroup(0, "edge", 0, {0, 9});
        addGroup(0, "G1", 0, {4});
        addGroup(0, "hidden", 1, {7});
        addGroup(1, "top", 0, {0, 1});
        addGroup(1, "5", 0, {2});
        addGroup(1, "bot", 0, {4, 5});
        addGroup(1, "inner", 1, {3});
    }
    void TearDown() override { OPgetGroupParserState().reset(); }

    void addGroup(int prim, const char *name, int internal, std::vector<int> m)
    {
        GB_GroupList &gl = prim ? static_cast<GB_GroupList &>(d.primitiveGroups())
                                : static_cast<GB_GroupList &>(d.pointGroups());
        GB_Group *g = gl.newGroup(name, internal);
        for (int i : m)
            g->add(prim ? static_cast<GB_Element *>(d.primitive(unsigned(i)))
                        : static_cast<GB_Element *>(d.point(unsigned(i))));
        spec << "group " << (prim ? "r" : "p") << " " << name << " " << internal;
        for (int i : m)
            spec << " " << i;
        spec << "\n";
    }

    TestDetail d;
    std::ostringstream spec;
};

TEST_F(OP_GroupParserTest, PatternsAgreeWithAnIndependentReading)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const char *patterns[] = {
        "0-9:2", "0-9 ^5", "!3", "5-2", "*", "^*", "12", "5", "g1 g2", "g* ^gx", "g1",
        "nosuch", "0-3 g2", "0-1000000000", "1000000000", "!1000000000", "0-9:2,3",
        "9-0:3", "^3 0-5", "0-5 ^3", "0-5 ^3-4 3", "g?", "g[12]", "G*", "hidden", "*en",
        "inner", "*er", "3-", "-3", "3 -2", "1:0", "3,4", "^^3", "0-3 3-", "0.1", "1-2-3",
        "*-*", "!*", "*:3", "g1 ^g1 g2", "[", "g[", "", "   ", "\t2\n4", "0-9:1,1000000000",
        "0-9:1000000000,1", "  0-2  g1x", "*1", "0-3 ^*", "ed* 4", "^2-5 !8", "!2-7:2",
        "0-2 ^g1", "t*", "b* ^bot", "0:2,3", "*-3", "3-*", "2:0,5", "5-5", "2 2 2",
        "!0-1000000000", "1.*", "0.1-2.0", "^1.2 0-3", "007", "0-0009", "top 5", "x*y",
        "[gG]1", "1 x", "*:1000000000", "e?ge", "^g1",
        // Forms only the numeric pattern grammar reads: an end holding a
        // "*" is every element, other ends and steps are read as numbers.
        "1*", "*5", "0-9^5", "0:2,3,4", "3:2:1", "2!", "4,x",
    };
    const char *kinds[] = {"p", "r"};
    std::ostringstream in;
    in << "count p " << d.numPoints() << "\ncount r " << d.numPrimitives() << "\n"
       << spec.str();
    struct Case {
        std::string pattern;
        int primitive;
        int allow;
    };
    std::vector<Case> cases;
    for (const char *p : patterns)
        for (int k = 0; k < 2; ++k)
            for (int allow = 0; allow < 2; ++allow) {
                std::string hex;
                char buf[3];
                for (unsigned char c : std::string(p)) {
                    std::snprintf(buf, sizeof(buf), "%02x", c);
                    hex += buf;
                }
                in << "case " << cases.size() << " " << kinds[k] << " " << allow << " " << hex
                   << "\n";
                cases.push_back({p, k, allow});
            }

    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
    std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                      "/tests/sop/group_pattern_ref.py' '" + dir.file("in.txt") + "' '" +
                      dir.file("out.txt") + "'";
    ASSERT_EQ(kvtest::runCommand(cmd), 0);
    std::string out;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), out));
    std::map<size_t, std::string> expected;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t sp = line.find(' ');
        expected[std::stoul(line.substr(0, sp))] = line.substr(sp + 1);
    }
    ASSERT_EQ(expected.size(), cases.size());

    int before = groupCount(d);
    int compared = 0;
    OP_GroupParser parser;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE("pattern \"" + c.pattern + "\" " + kinds[c.primitive] +
                     (c.allow ? " with numbers" : " names only"));
        if (expected[i] == "skip")
            continue;
        GB_Group *g = parser.parseGroup(c.pattern.c_str(), c.primitive, &d, c.allow, 0, 0);
        std::string got = g ? describe(members(d, g)) : "null";
        std::string want = expected[i] == "null" ? "null" : expected[i] + " ";
        if (got == "" && want == "null")
            got = "null";
        EXPECT_EQ(got, want);
        ++compared;
        // A result is always a temporary copy the caller may change.
        if (g) {
            EXPECT_TRUE(g->isInternal());
        }
    }
    EXPECT_GT(compared, int(cases.size()) * 3 / 4);
    parser.destroyAllTempGroups();
    EXPECT_EQ(groupCount(d), before);
    EXPECT_EQ(parser.numRecords(), 0);
}

TEST_F(OP_GroupParserTest, HugeNumbersOnASmallDetailStayCheap)
{
    // Numbers past the last element stand for the last element; complements
    // and steps walk the ten points, never the numbers named.
    struct Case {
        const char *pattern;
        std::vector<int> want;
    } cases[] = {
        {"0-1000000000", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"999999999999999999999", {9}},
        {"!0-2000000000:1000000000", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"1000000000-0:1,999999999", {9}},
        {"0-1000000000:1000000000,1000000000", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    OP_GroupParser parser;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        GB_Group *g = parser.parseGroup(c.pattern, 0, &d, 1, 0, 1);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(members(d, g), c.want);
        // An ordered group holds one entry per member, not one per number.
        ASSERT_TRUE(g->isOrdered());
        EXPECT_EQ(g->entryList()->entries(), int(c.want.size()));
    }
    parser.destroyAllTempGroups();

    // Vertex words are bounded by the primitive's vertices.
    GB_Group *v = parser.parseGroup("0.0-1000000.1000000000", 1, &d, 1, 0, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(members(d, v), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    parser.destroyAllTempGroups();
}

TEST(OP_GroupParserInterrupt, ManyWordsOverALargeDetailStopAtTheCooksInterrupt)
{
    // Thousands of words that each select every point walk the whole detail
    // once a word: the walk polls the cook's interrupt (every few thousand
    // elements and once a word), and a raised one ends the parse within one
    // poll's steps, whatever the words left.
    OPgetGroupParserState().reset();
    TestDetail big;
    const int points = 100000;
    for (int i = 0; i < points; ++i)
        big.addPoint(float(i), 0, 0);
    std::string many;
    for (int i = 0; i < 2047; ++i)
        many += "*:1 ";

    UT_Interrupt own;
    own.setEnabled(1, 0);
    OP_GroupParser parser;
    parser.setInterrupt(&own);

    // Not raised: the polls change nothing, every word is read (the
    // removals and the steps of the later words count).
    GB_Group *all = parser.parseGroup("0-99999:2 ^0-99999:4 1-9 ^5", 0, &big, 1, 0, 0);
    ASSERT_NE(all, nullptr);
    std::vector<int> want;
    for (int i = 0; i < points; ++i)
        if ((i % 2 == 0 && i % 4 != 0) || (i >= 1 && i <= 9 && i != 5))
            want.push_back(i);
    EXPECT_EQ(members(big, all), want);
    parser.destroyAllTempGroups();

    // Raised: the element steps taken (each one point added, the group
    // unordered) stay below one poll's worth instead of 2047 x 100000.
    ASSERT_EQ(own.opStart("cook"), 1);
    own.interrupt(0);
    GB_Group *cut = parser.parseGroup(many.c_str(), 0, &big, 1, 0, 0);
    const size_t taken = members(big, cut).size();
    EXPECT_LT(taken, size_t(OP_GroupParser::thePollSteps));
    parser.destroyAllTempGroups();
    // Words that walk every element but visit none (complements of the
    // whole range) stop too: the element after them is never reached.
    std::string empty;
    for (int i = 0; i < 900; ++i)
        empty += "!0-99999 ";
    empty += "5";
    EXPECT_EQ(parser.parseGroup(empty.c_str(), 0, &big, 1, 0, 0), nullptr);
    // Group names: a detail of thousands of groups, each matched against
    // the words and joined whole, stops at the first group.
    for (int i = 0; i < 2000; ++i) {
        GB_Group *g = big.pointGroups().newGroup(("g" + std::to_string(i)).c_str(), 0);
        g->add(big.point(unsigned(i)));
    }
    EXPECT_EQ(parser.parseGroup("g* h*", 0, &big, 1, 0, 0), nullptr);
    int called = 0;
    parser.forEachGroup(
        "g* h*", [](void *, GB_Group *, void *n) { ++*static_cast<int *>(n); }, &called, 0,
        nullptr, &big, 0);
    EXPECT_EQ(called, 0);
    own.opEnd();
    // Not raised, every group is named.
    GB_Group *named = parser.parseGroup("g* h*", 0, &big, 1, 0, 0);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(members(big, named).size(), 2000u);
    parser.destroyAllTempGroups();
    OPgetGroupParserState().reset();
}

TEST_F(OP_GroupParserTest, OrderedNumbersKeepTheWordOrder)
{
    OP_GroupParser parser;
    GB_Group *g = parser.parseGroup("5-2 8 0", 0, &d, 1, 0, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(members(d, g), (std::vector<int>{5, 4, 3, 2, 8, 0}));
    GB_Group *u = parser.parseGroup("5-2 8 0", 0, &d, 1, 0, 0);
    EXPECT_EQ(members(d, u), (std::vector<int>{0, 2, 3, 4, 5, 8}));
    // Vertex words of primitives make ordered entries.
    GB_Group *p = parser.parseGroup("3.1 1.*", 1, &d, 1, 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isOrdered());
    EXPECT_EQ(members(d, p), (std::vector<int>{3, 1}));
    parser.destroyAllTempGroups();
}

TEST_F(OP_GroupParserTest, ExistingGroupsAndCopies)
{
    OP_GroupParser parser;
    GB_Group *g1 = d.pointGroups().find("g1");
    // useExisting gives the group itself, recorded but not owned.
    GB_Group *same = parser.parseGroup("g1", 0, &d, 1, 1, 0);
    EXPECT_EQ(same, g1);
    EXPECT_EQ(parser.numRecords(), 1);
    EXPECT_EQ(parser.destroyTempGroup(same), 1);
    EXPECT_EQ(d.pointGroups().find("g1"), g1);
    EXPECT_EQ(parser.destroyTempGroup(same), 0);

    // Otherwise a copy the caller may change without touching the original.
    GB_Group *copy = parser.parseGroup("g1", 0, &d, 1, 0, 0);
    ASSERT_NE(copy, g1);
    copy->add(d.point(8));
    EXPECT_EQ(members(d, g1), (std::vector<int>{0, 1, 2}));
    EXPECT_STREQ(copy->getName(), "__multigrp0__");
    EXPECT_TRUE(copy->isInternal());

    // The group named "12" wins over element 12; names never see internal
    // groups, the parser's own included.
    EXPECT_EQ(members(d, parser.parseGroup("12", 0, &d, 1, 0, 0)), (std::vector<int>{5}));
    EXPECT_EQ(parser.parseGroup("hidden", 0, &d, 1, 1, 0), nullptr);
    EXPECT_EQ(parser.parseGroup("__multigrp0__", 0, &d, 1, 1, 0), nullptr);
    EXPECT_EQ(parser.parseGroup("__*", 0, &d, 1, 1, 0), nullptr);
    parser.destroyAllTempGroups();
    EXPECT_EQ(d.pointGroups().find("__multigrp0__"), nullptr);
    EXPECT_NE(d.pointGroups().find("g1"), nullptr);
}

TEST_F(OP_GroupParserTest, TemporaryNamesNeverRepeatNorTakeOverGroups)
{
    OP_GroupParser a, b;
    // A file may carry a group with a temporary-looking name: it is skipped.
    addGroup(0, "__numericgrp1__", 0, {6});
    std::set<std::string> names;
    std::vector<std::string> made;
    made.push_back(a.parseGroup("1", 0, &d, 1, 0, 0)->getName());
    made.push_back(b.parseGroup("2", 0, &d, 1, 0, 0)->getName());
    made.push_back(a.createTempPointGroup(&d, "mine")->getName());
    made.push_back(b.createTempPrimGroup(&d, nullptr)->getName());
    made.push_back(a.parseGroup("g1 g2", 0, &d, 1, 0, 0)->getName());
    EXPECT_EQ(made, (std::vector<std::string>{"__numericgrp0__", "__numericgrp2__",
                                              "__mine3__", "__4__", "__multigrp5__"}));
    EXPECT_STREQ(OPgetGroupParserState().lastTempName(), "__multigrp5__");
    EXPECT_EQ(members(d, d.pointGroups().find("__numericgrp1__")), (std::vector<int>{6}));

    a.destroyAllTempGroups();
    b.destroyAllTempGroups();
    EXPECT_NE(d.pointGroups().find("__numericgrp1__"), nullptr);
    EXPECT_EQ(d.pointGroups().find("__numericgrp0__"), nullptr);
    EXPECT_EQ(d.primitiveGroups().find("__4__"), nullptr);
    // Names go on counting after the groups are gone.
    EXPECT_STREQ(a.createTempPointGroup(&d)->getName(), "__6__");
    a.destroyAllTempGroups();
}

TEST_F(OP_GroupParserTest, DestroyingTheCachedPointGroupClearsTheCache)
{
    OP_GroupParser parser;
    GB_Group *g = parser.createTempPointGroup(&d, "c");
    d.setCachedGroup(static_cast<GB_PointGroup *>(g));
    EXPECT_EQ(parser.destroyTempGroup(g), 1);
    EXPECT_EQ(d.cachedGroup(), nullptr);
}

struct Visits {
    std::vector<std::string> names;
    std::vector<std::vector<int>> members;
    const GEO_Detail *d;
};

void
visit(void *owner, GB_Group *g, void *arg)
{
    Visits *v = static_cast<Visits *>(arg);
    EXPECT_EQ(owner, static_cast<void *>(v));
    v->names.push_back(g->getName());
    v->members.push_back(members(*v->d, g));
}

TEST(OP_GroupParserInterrupt, LongGroupNamesChargeTheCooksBudget)
{
    // A wildcard word of 4002 characters against 100 group names of 8000
    // compares 16 million characters a group, uncharged before: inside a
    // cook the matches are charged to its budget, and the poll after the
    // one that spent it stops the parse with the budget as its cause.
    OPgetGroupParserState().reset();
    TestDetail big;
    big.addPoint(0, 0, 0);
    for (int i = 0; i < 100; ++i)
        big.pointGroups().newGroup((std::string(8000, 'a') + std::to_string(i)).c_str(), 0);
    UT_FrameBudget budget;
    budget.setLimits(1000000, 0.0);
    UT_Interrupt own;
    own.setBudget(&budget);
    OP_GroupParser parser;
    parser.setInterrupt(&own);
    budget.start(0);
    budget.beginCook(0);
    const UT_StopTracker stops(&own);
    const std::string wild = "*" + std::string(4000, 'a') + "b";
    EXPECT_EQ(parser.parseGroup(wild.c_str(), 0, &big, 1, 0, 0), nullptr);
    EXPECT_TRUE(budget.isExceeded());
    EXPECT_LE(budget.getEvaluations(), 2000000);
    EXPECT_EQ(stops.cause(), UT_STOP_BUDGET);
    int called = 0;
    parser.forEachGroup(
        (wild + " a*").c_str(), [](void *, GB_Group *, void *n) { ++*static_cast<int *>(n); },
        &called, 0, nullptr, &big, 0);
    EXPECT_EQ(called, 0);
    budget.endCook();
    parser.destroyAllTempGroups();
    OPgetGroupParserState().reset();
}

TEST_F(OP_GroupParserTest, ForEachGroup)
{
    struct Case {
        const char *pattern;
        int result;
        std::vector<std::string> names;
    } cases[] = {
        {"0-3", 1, {"__numericgrp0__"}},
        {"g1 g2", 1, {"g1", "g2"}},
        {"0-3 g*", 1, {"__numericgrp0__", "g1", "g2", "gx"}},
        {"0-3 nosuch", 0, {"__numericgrp0__"}},
        {"edge", 1, {"edge"}},
        {"nosuch", 0, {}},
        {"hidden", 0, {}},
        {"3-", 1, {}},     // entirely numeric, nothing selected
        {"*", 1, {"g1", "g2", "gx", "12", "edge", "G1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        OPgetGroupParserState().reset();
        OP_GroupParser parser;
        Visits v;
        v.d = &d;
        int before = groupCount(d);
        EXPECT_EQ(parser.forEachGroup(c.pattern, visit, &v, 0, &v, &d, 0), c.result);
        EXPECT_EQ(v.names, c.names);
        // The numeric group is gone again and forgotten.
        EXPECT_EQ(groupCount(d), before);
        EXPECT_EQ(parser.numRecords(), 0);
    }
}

TEST_F(OP_GroupParserTest, ExpandGroupNames)
{
    UT_String out;
    const char *plain = "g1";
    OPexpandGroupNames(plain, out, 0, &d);
    EXPECT_EQ(out.buffer(), plain);     // refers to the pattern, no copy

    UT_String names;
    OPexpandGroupNames("g* ^gx", names, 0, &d);
    EXPECT_STREQ(names.buffer(), "g1 g2 ");
    UT_String prims;
    OPexpandGroupNames("* ^5", prims, 1, &d);
    EXPECT_STREQ(prims.buffer(), "top bot ");
    UT_String none;
    OPexpandGroupNames("zz*", none, 0, &d);
    EXPECT_EQ(none.buffer(), nullptr);
}

TEST_F(OP_GroupParserTest, SplitPrimitiveGroups)
{
    for (int i = 0; i < 4; ++i)
        d.addPoly({0, 1, 2});
    // Ten primitives now.
    GB_PrimitiveGroup *ordered = d.primitiveGroups().newGroup("ord");
    for (int i : {7, 2, 9, 0, 5})
        ordered->add(d.primitive(unsigned(i)), 1);

    struct Case {
        int mode;
        int size;
        bool whole;     // null group: every primitive
        std::vector<std::vector<int>> parts;
    } cases[] = {
        {0, 3, true, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}},
        {1, 4, true, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}}},
        {1, 20, true, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}},
        {1, 0, true, {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}}},   // size 2
        {2, 3, true, {{0, 3, 6, 9}, {1, 4, 7}, {2, 5, 8}}},
        {2, 6, true, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}},            // k < 2
        {7, 6, true, {{0, 6}, {1, 7}, {2, 8}, {3, 9}, {4}, {5}}},
        // A huge size makes no more parts than there are members: the parts
        // past them would all be empty, yet each would cost a group and a
        // callback, and a size typed into a synth's parameter could ask for
        // a billion of them.
        {7, 1000000000, true, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}}},
        {1, 2, false, {{7, 2}, {9, 0}, {5}}},
        {2, 3, false, {{7, 2, 9, 0, 5}}},      // k < 2
        {2, 2, false, {{7, 9, 5}, {2, 0}}},
        {3, 2, false, {{7, 9, 5}, {2, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " size " + std::to_string(c.size) +
                     (c.whole ? " all" : " ordered group"));
        Visits v;
        v.d = &d;
        int before = groupCount(d);
        OPsplitPrimGroup(visit, c.whole ? nullptr : ordered, &v, c.mode, c.size, "part", &v,
                         &d);
        EXPECT_EQ(v.members, c.parts);
        EXPECT_EQ(groupCount(d), before);
        if (c.parts.size() > 1) {
            EXPECT_EQ(v.names.front(), "__part0__");
        }
    }
}

} // namespace

// A parser's temporary group can go with its detail's other groups before
// the parser is done (an input cooked again by a stamping copy clears its
// detail). The detail keeps such groups for reuse and hands them back,
// under new names, to groups made later: the parser must then leave them
// alone, whoever holds them now.
TEST_F(OP_GroupParserTest, GroupsTheDetailAlreadyDestroyedAreLeftAlone)
{
    struct Case {
        const char *what;
        bool otherParser; // a second parser takes the reused group
    };
    const Case cases[] = {{"the same parser makes the next group", false},
                          {"another parser makes the next group", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OP_GroupParser a, b;
        GB_Group *first = a.parseGroup("1", 0, &d, 1, 0, 0);
        ASSERT_NE(first, nullptr);
        // The detail is cleared under the parser's feet, then given a group
        // of its own.
        d.pointGroups().destroyAll();
        GB_Group *kept = d.pointGroups().newGroup("kept", 0);
        kept->add(d.point(4));
        OP_GroupParser &maker = c.otherParser ? b : a;
        GB_Group *next = maker.parseGroup("2 3", 0, &d, 1, 0, 0);
        ASSERT_NE(next, nullptr);
        const std::string nextName = next->getName();
        a.destroyAllTempGroups();
        if (c.otherParser) {
            // The other parser's group is still the detail's, with its members.
            EXPECT_EQ(d.pointGroups().find(nextName.c_str()), next);
            EXPECT_EQ(members(d, next), (std::vector<int>{2, 3}));
            b.destroyAllTempGroups();
        }
        EXPECT_EQ(d.pointGroups().find(nextName.c_str()), nullptr);
        EXPECT_EQ(d.pointGroups().find("kept"), kept);
        EXPECT_EQ(members(d, kept), (std::vector<int>{4}));
        EXPECT_EQ(d.pointGroups().head(), kept);
        EXPECT_EQ(GB_GroupList::following(kept), nullptr);
        d.destroyPointGroup(static_cast<GB_PointGroup *>(kept));
        // The detail's lists stay whole: new groups are made and found.
        for (int i = 0; i < 40; ++i) {
            GB_Group *g = d.pointGroups().newGroup(("k" + std::to_string(i)).c_str(), i & 1);
            ASSERT_NE(g, nullptr);
            d.pointGroups().destroyGroup(g);
        }
        EXPECT_EQ(d.pointGroups().head(), nullptr);
    }
}
