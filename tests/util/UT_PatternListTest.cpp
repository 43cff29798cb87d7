// Numeric range patterns, bracket expansion and the cached pattern list.

#include "util/UT_PatternList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "util/UT_Budget.h"
#include "util/UT_String.h"

namespace {

typedef std::vector<std::pair<int, int>> Visits;
typedef std::vector<std::string> Names;

struct Walk {
    Visits visits;
    int stopAfter = -1;
    int secondaryCount = 4;
};

int
record(int primary, int secondary, void *data)
{
    Walk *w = static_cast<Walk *>(data);
    w->visits.push_back(std::make_pair(primary, secondary));
    return w->stopAfter < 0 ||
           static_cast<int>(w->visits.size()) < w->stopAfter;
}

int
fixedSecondaries(int, void *data)
{
    return static_cast<Walk *>(data)->secondaryCount;
}

// Primary p has p secondaries.
int
growingSecondaries(int primary, void *)
{
    return primary;
}

Visits
primaries(std::initializer_list<int> ps)
{
    Visits v;
    for (int p : ps)
        v.push_back(std::make_pair(p, -1));
    return v;
}

TEST(UT_StringTraversePatternTest, OneLevelPatterns)
{
    struct Case {
        const char *pattern;
        int count;
        int result;
        Visits visits;
    } cases[] = {
        {"2-5", 10, 1, primaries({2, 3, 4, 5})},
        {"5-2", 10, 1, primaries({5, 4, 3, 2})},
        {"0-9:3", 10, 1, primaries({0, 3, 6, 9})},
        {"0-9:2,3", 10, 1, primaries({0, 1, 3, 4, 6, 7, 9})},
        {"7-3:2", 10, 1, primaries({7, 5, 3})},
        {"!2-7", 10, 1, primaries({0, 1, 8, 9})},
        // A complement reports what the pattern without the '!' leaves out:
        // its step counts from the range's first item (3-7:2 takes 3, 5
        // and 7). Counting the step over every primary walked would take 4
        // and 6 here, so that !3-7:2 would not be the complement of 3-7:2.
        {"!3-7:2", 10, 1, primaries({0, 1, 2, 4, 6, 8, 9})},
        {"!7-3:2", 10, 1, primaries({9, 8, 6, 4, 2, 1, 0})},
        {"12", 10, 1, primaries({9})},
        {"4", 10, 1, primaries({4})},
        {"*", 10, 1, primaries({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"*", 3, 1, primaries({0, 1, 2})},
        {"*-*", 2, 1, primaries({0, 1})},
        {"!*", 3, 1, primaries({})},
        {"5-7", -1, 1, primaries({5, 6, 7})},   // no count: no cutting
        {"*", -1, 1, primaries({0})},
        {"!3", -1, 1, primaries({})},
        {"2-5", 0, 0, primaries({})},
        // Invalid patterns.
        {"-3", 10, 0, primaries({})},
        {"3-", 10, 0, primaries({})},
        {"3:", 10, 0, primaries({})},
        {"3-5.1", 10, 0, primaries({})},
        {"*-3", 10, 0, primaries({})},
        {"1-2-3", 10, 0, primaries({})},
        {"1:0", 10, 0, primaries({})},
        {"1:2,0", 10, 0, primaries({})},
        {"1:,2", 10, 0, primaries({})},
        {"", 10, 0, primaries({})},
        {"!", 10, 0, primaries({})},
        {"1.", 10, 0, primaries({})},
    };
    for (const auto &c : cases) {
        Walk w;
        UT_String s(c.pattern);
        EXPECT_EQ(s.traversePattern(c.count, &w, record, nullptr), c.result)
            << c.pattern;
        EXPECT_EQ(w.visits, c.visits) << c.pattern;
    }
    Walk w;
    EXPECT_EQ(UT_String().traversePattern(10, &w, record, nullptr), 0);
}

// The walk that drops numbers past the end: the pattern's numbers are
// those the grammar walks when no count cuts them, and of those only the
// ones below count are visited. Worked by hand from the grammar: 30-0:3
// walks 30, 27, ..., 6, 3, 0; 20-0:2,5 takes 20, 19, 15, 14, 10, 9, 5, 4, 0;
// a complement reports, in its direction, what its plain pattern leaves out.
TEST(UT_StringTraversePatternTest, BelowCountDropsNumbersPastTheEnd)
{
    struct Case {
        const char *pattern;
        int result;
        Visits visits;
    } cases[] = {
        {"20-30", 1, primaries({})},
        {"30-20", 1, primaries({})},
        {"8", 1, primaries({})},
        {"7", 1, primaries({7})},
        {"5-12", 1, primaries({5, 6, 7})},
        {"12-5", 1, primaries({7, 6, 5})},
        {"30-0:3", 1, primaries({6, 3, 0})},
        {"31-0:3", 1, primaries({7, 4, 1})},
        {"20-0:2,5", 1, primaries({5, 4, 0})},
        {"0-20:2,5", 1, primaries({0, 1, 5, 6})},
        {"*", 1, primaries({0, 1, 2, 3, 4, 5, 6, 7})},
        {"!20-30", 1, primaries({0, 1, 2, 3, 4, 5, 6, 7})},
        {"!5-12", 1, primaries({0, 1, 2, 3, 4})},
        {"!30-0:3", 1, primaries({7, 5, 4, 2, 1})},
        {"!2-7", 1, primaries({0, 1})},
        // Invalid words and two-level words (no secondaries here).
        {"-3", 0, primaries({})},
        {"3:", 0, primaries({})},
        {"1.2", 0, primaries({})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        Walk w;
        EXPECT_EQ(UT_String(c.pattern).traversePatternBelow(8, &w, record), c.result);
        EXPECT_EQ(w.visits, c.visits);
    }
    Walk w;
    EXPECT_EQ(UT_String("2-5").traversePatternBelow(0, &w, record), 0);
    w.stopAfter = 1;
    EXPECT_EQ(UT_String("30-0").traversePatternBelow(8, &w, record), 0);
    EXPECT_EQ(w.visits, primaries({7}));
}

TEST(UT_StringTraversePatternTest, TwoLevelPatterns)
{
    typedef std::pair<int, int> V;
    struct Case {
        const char *pattern;
        int count;
        Visits visits;
    } cases[] = {
        {"1.2-2.1", 10, {V(1, 2), V(1, 3), V(2, 0), V(2, 1)}},
        {"2.1-1.2", 10, {V(2, 1), V(2, 0), V(1, 3), V(1, 2)}},
        {"0.2-3.1", 4, {V(0, 2), V(0, 3), V(1, 0), V(1, 1), V(1, 2), V(1, 3),
                        V(2, 0), V(2, 1), V(2, 2), V(2, 3), V(3, 0), V(3, 1)}},
        {"1.*", 10, {V(1, 0), V(1, 1), V(1, 2), V(1, 3)}},
        {"1.2", 10, {V(1, 2)}},
        {"1.3-1.1", 10, {V(1, 3), V(1, 2), V(1, 1)}},
        {"1.5", 10, {}},                        // beyond the secondaries
        {"1.2-1.9", 10, {V(1, 2), V(1, 3)}},    // cut to the last one
        {"*.1-*.2", 3, {V(0, 1), V(0, 2), V(1, 1), V(1, 2), V(2, 1), V(2, 2)}},
        {"0.*-1.*:2", 10, {V(0, 0), V(0, 2), V(1, 0), V(1, 2)}},
        {"!1.2-2.1", 3, {V(0, 0), V(0, 1), V(0, 2), V(0, 3), V(1, 0), V(1, 1),
                         V(2, 2), V(2, 3)}},
    };
    for (const auto &c : cases) {
        Walk w;
        UT_String s(c.pattern);
        EXPECT_EQ(s.traversePattern(c.count, &w, record, fixedSecondaries), 1)
            << c.pattern;
        EXPECT_EQ(w.visits, c.visits) << c.pattern;
    }

    // A two-level pattern needs the secondaries callback.
    Walk w;
    EXPECT_EQ(UT_String("1.*").traversePattern(10, &w, record, nullptr), 0);
    EXPECT_TRUE(w.visits.empty());

    // Primaries without secondaries are skipped.
    EXPECT_EQ(UT_String("0.*-2.*").traversePattern(5, &w, record,
                                                   growingSecondaries),
              1);
    EXPECT_EQ(w.visits, (Visits{V(1, 0), V(2, 0), V(2, 1)}));
}

TEST(UT_StringTraversePatternTest, VisitStopsTheWalkAndLargeStepsAreCheap)
{
    Walk w;
    w.stopAfter = 2;
    EXPECT_EQ(UT_String("0-9").traversePattern(10, &w, record, nullptr), 0);
    EXPECT_EQ(w.visits, primaries({0, 1}));

    Walk big;
    EXPECT_EQ(UT_String("0-2000000000:1,1000000000")
                  .traversePattern(-1, &big, record, nullptr),
              1);
    EXPECT_EQ(big.visits, primaries({0, 1000000000, 2000000000}));

    Walk two;
    two.secondaryCount = 2000000000;
    two.stopAfter = -1;
    EXPECT_EQ(UT_String("0.*:1,900000000")
                  .traversePattern(5, &two, record, fixedSecondaries),
              1);
    EXPECT_EQ(two.visits.size(), 3u);
}

Names
expandText(const char *text, int max, int *result)
{
    UT_String s(text, 1);
    std::vector<char *> out(max > 0 ? max : 1);
    int n = s.expandArrays(out.data(), max);
    *result = n;
    Names names;
    for (int i = 0; i < n; ++i) {
        names.push_back(out[i]);
        std::free(out[i]);
    }
    return names;
}

TEST(UT_StringExpandArraysTest, Table)
{
    struct Case {
        const char *text;
        int max;
        int result;
        Names names;
    } cases[] = {
        {"a[1-2] b", 10, 3, {"a1", "a2", "b"}},
        {"a[1-2] b", 2, 2, {"a1", "a2"}},
        {"a[1-2] b", 1, -1, {}},                // more words than max
        {"a[12]", 10, 1, {"a12"}},
        {"c[1-3]", 10, 3, {"c1", "c2", "c3"}},
        {"[a-c]", 10, 2, {"a", "c"}},
        {"t[xy][1-2]", 10, 4, {"tx1", "tx2", "ty1", "ty2"}},
        {"p[0-10:5]", 10, 3, {"p0", "p5", "p10"}},
        {"[5-3]x", 10, 3, {"5x", "4x", "3x"}},
        {"a[*]", 10, 1, {"a0"}},
        {"a[!3]", 10, 0, {}},
        {"x[] y", 10, 1, {"y"}},
        {"x[3-]", 10, 0, {}},
        {"a[1.2]", 10, 0, {}},
        {"a[", 10, 1, {"a["}},
        {"a]b[", 10, 1, {"a]b["}},
        {"a[1]b[", 10, 1, {"a1b["}},
        {"a[[1]", 10, 1, {"a0"}},          // "[1" reads as the number 0
        {"'q r[1-2]'", 10, 2, {"q r1", "q r2"}},
        {"", 10, 0, {}},
        {"n[0-2000000000]", 3, 3, {"n0", "n1", "n2"}},
        {"a[0-2000000000][]", 3, 0, {}},
    };
    for (const auto &c : cases) {
        int result = 0;
        Names names = expandText(c.text, c.max, &result);
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(names, c.names) << c.text;
    }

    // The text is split in place and holds its first word afterwards.
    UT_String s("w[1-2] v", 1);
    char *out[4];
    ASSERT_EQ(s.expandArrays(out, 4), 3);
    EXPECT_STREQ(s.buffer(), "w[1-2]");
    for (int i = 0; i < 3; ++i)
        std::free(out[i]);
}

TEST(UT_StringExpandArraysTest, ManyGroupsStayBounded)
{
    std::string word;
    for (int i = 0; i < 70; ++i)
        word += "[1]";
    int result = 0;
    Names names = expandText(word.c_str(), 4, &result);
    ASSERT_EQ(result, 1);
    std::string expected(64, '1');
    for (int i = 64; i < 70; ++i)
        expected += "[1]";
    EXPECT_EQ(names[0], expected);
}

TEST(UT_PatternListTest, ExpandsOnlyWhenThePatternChanges)
{
    UT_PatternList list(2);
    EXPECT_EQ(list.getCount(), 0);
    ASSERT_NE(list.getPattern().buffer(), nullptr);
    EXPECT_STREQ(list.getList().buffer(), "");

    int changed = 0;
    EXPECT_EQ(list.expand("c[1-3] d", &changed), 4);
    EXPECT_EQ(changed, 1);
    EXPECT_GE(list.getCapacity(), 4);
    EXPECT_STREQ(list.getList().buffer(), "c1 c2 c3 d ");
    EXPECT_STREQ(list.getNames()[3], "d");

    changed = 0;
    EXPECT_EQ(list.expand("c[1-3] d", &changed), 4);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(list.expand("c[1-3] d", nullptr), 4);

    EXPECT_EQ(list.append("e[xy]"), 6);
    EXPECT_STREQ(list.getPattern().buffer(), "c[1-3] d e[xy]");
    EXPECT_STREQ(list.getList().buffer(), "c1 c2 c3 d ex ey ");

    // Many words grow the table too.
    EXPECT_EQ(list.expand("a b c d e f g h i j", &changed), 10);
    EXPECT_STREQ(list.getName(9), "j");
    EXPECT_EQ(list.getName(10), nullptr);

    list.clearNames();
    EXPECT_EQ(list.getCount(), 0);

    changed = 0;
    EXPECT_EQ(list.expand(nullptr, &changed), 0);
    EXPECT_EQ(changed, 1);
}

// A range of two billion names keeps its first MAX_NAMES: expanded whole it
// would take tens of gigabytes and hang the cook that asked for it.
TEST(UT_PatternListTest, HugeExpansionIsCapped)
{
    UT_PatternList list(16);
    EXPECT_EQ(list.expand("n[0-2000000000]", nullptr),
              UT_PatternList::MAX_NAMES);
    EXPECT_STREQ(list.getName(UT_PatternList::MAX_NAMES - 1),
                 ("n" + std::to_string(UT_PatternList::MAX_NAMES - 1)).c_str());
}

// Long names in a wide range stop at the byte cap, not at the name cap:
// 1,000-byte names would otherwise take a quarter of a gigabyte.
TEST(UT_PatternListTest, LongNamesStopAtTheByteCap)
{
    UT_PatternList list(16);
    const std::string prefix(1000, 'x');
    const int n = list.expand((prefix + "[0-2000000000]").c_str(), nullptr);
    EXPECT_GT(n, 16);
    EXPECT_LT(n, UT_PatternList::MAX_NAMES);
    EXPECT_LE(std::strlen(list.getList().buffer()), UT_PatternList::MAX_BYTES);
    EXPECT_STREQ(list.getName(n - 1), (prefix + std::to_string(n - 1)).c_str());
}

} // namespace

namespace {

// A list's names count against the synth's memory budget: with a budget
// of 1 MB left, a range of a billion names stops short of both caps and
// holds no more than that, and the bytes are given back with the list.
// A list held in every node would otherwise take memory no budget saw (a
// hundred nodes whose Scopes expand such ranges took 1.4 GB).
TEST(UT_PatternListTest, NamesCountAgainstTheMemoryBudget)
{
    const int64_t base = UT_MemoryBudget::getHeld();
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(base + (int64_t(1) << 20));
    {
        UT_PatternList list(16);
        const int n = list.expand("zz[0-999999999]", nullptr);
        EXPECT_GT(n, 1000);
        EXPECT_LT(n, UT_PatternList::MAX_NAMES);
        EXPECT_STREQ(list.getName(n - 1), ("zz" + std::to_string(n - 1)).c_str());
        const int64_t held = UT_MemoryBudget::getHeld() - base;
        // The table, the names and their joined list.
        EXPECT_GE(held, int64_t(n) * int64_t(sizeof(char *) + 2 * 6));
        EXPECT_LE(held, int64_t(1) << 20);
        // A small pattern gives the names back.
        EXPECT_EQ(list.expand("a b", nullptr), 2);
        EXPECT_LT(UT_MemoryBudget::getHeld() - base, held);
    }
    EXPECT_EQ(UT_MemoryBudget::getHeld(), base);
    UT_MemoryBudget::setLimit(saved);
}

} // namespace
