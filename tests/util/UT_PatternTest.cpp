// Wildcard matching, pattern lists, captures and natural-order comparison.

#include "util/UT_Pattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "util/UT_Budget.h"
#include "util/UT_String.h"
#include "util/UT_WordCollector.h"

namespace {

struct MatchCase {
    const char *text;
    const char *pattern;
    int caseSensitive;
    int expected;
};

TEST(UTwildcardMatchTest, Table)
{
    const MatchCase cases[] = {
        {"abc", "a*c", 1, 1},
        {"abc", "a?c", 1, 1},
        {"abc", "[xa]bc", 1, 1},
        {"abc", "[a-c]bc", 1, 1},
        {"abc", "*", 1, 1},
        {"bbc", "[a-c]bc", 1, 0},       // sets have no ranges
        {"-bc", "[a-c]bc", 1, 1},
        {"!x", "[!]x", 1, 1},           // nor negation
        {"ABC", "a*c", 0, 1},
        {"ABC", "a*c", 1, 0},
        {"aBc", "[B]?C", 0, 0},
        {"Bc", "[b]C", 0, 1},
        {"abc", "[ab", 1, 0},           // no closing bracket: never matches
        {"x", "[]x", 1, 0},
        {"]x", "[]x", 1, 0},
        {"*", "[*]", 1, 1},
        {"a", "[*]", 1, 0},
        {"a\\b", "a\\b", 1, 1},         // backslash is an ordinary character
        {"", "", 1, 1},
        {"", "*", 1, 1},
        {"", "?", 1, 0},
        {"a", "", 1, 0},
        {"abc", "abc", 1, 1},
        {"abcd", "abc", 1, 0},
        {"abc", "abcd", 1, 0},
        {"geo12", "geo*", 1, 1},
        {"aXbXc", "*X*c", 1, 1},
        {"aXa", "*a", 1, 1},            // the star tries the later 'a'
        {"mississippi", "*sip*", 1, 1},
        {"mississippi", "m*iss*ppi", 1, 1},
        {"mississippi", "m*iss*ppix", 1, 0},
        {"abcabd", "*ab?", 1, 1},
        {"abcabd", "*ab[c]", 1, 0},
        {"ab", "**b", 1, 1},
        {"ab", "a**", 1, 1},
        {"xyz", "*?", 1, 1},
        {"xyz", "???*", 1, 1},
        {"xy", "???*", 1, 0},
        {"aaa", "*a*a*a*a", 1, 0},
        {"fooBAR", "*bar", 0, 1},
    };
    for (const MatchCase &c : cases) {
        EXPECT_EQ(UTwildcardMatch(c.text, c.pattern, c.caseSensitive),
                  c.expected)
            << c.text << " ~ " << c.pattern << " cs " << c.caseSensitive;
        UT_String s(c.text);
        EXPECT_EQ(s.match(c.pattern, c.caseSensitive), c.expected);
    }
    EXPECT_EQ(UTwildcardMatch(nullptr, "*", 1), 0);
    EXPECT_EQ(UTwildcardMatch("a", nullptr, 1), 0);
    EXPECT_EQ(UT_String().match("*", 1), 0);
}

TEST(UTwildcardMatchTest, ManyStarsStayFast)
{
    // Matching with backtracking into every star would take exponential
    // time here.
    std::string text(5000, 'a');
    std::string pattern;
    for (int i = 0; i < 200; ++i)
        pattern += "*a";
    pattern += "*b";
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(UTwildcardMatch(text.c_str(), pattern.c_str(), 1), 0);
    EXPECT_EQ(UTwildcardMatch(text.c_str(), pattern.c_str(), 0), 0);
    // Capturing follows the stars by recursion up to its bounds, then the
    // answer comes from the plain matcher.
    char chars[16];
    char *words[16];
    int nc = 0, nw = 0;
    UT_String a(text.c_str());
    EXPECT_EQ(a.multiMatchCapture(pattern.c_str(), 16, chars, &nc, words, &nw, 1, ","), 0);
    EXPECT_EQ(nw, 16);
    for (int i = 0; i < nw; ++i)
        std::free(words[i]);
    text += 'b';
    EXPECT_EQ(UTwildcardMatch(text.c_str(), pattern.c_str(), 1), 1);
    UT_String b(text.c_str());
    EXPECT_EQ(b.multiMatchCapture(pattern.c_str(), 16, chars, &nc, words, &nw, 1, ","), 1);
    for (int i = 0; i < nw; ++i)
        std::free(words[i]);
    auto t1 = std::chrono::steady_clock::now();
    EXPECT_LT(std::chrono::duration<double>(t1 - t0).count(), 5.0);
}

TEST(UTwildcardMatchTest, CapturingListsStayFastOnLongNames)
{
    // Every star of these patterns tries every position of a long name, and
    // each failing try scans the rest of it for the 'b': the capturing
    // match's allowance is spent once for the whole list, not per pattern,
    // and counts the characters scanned as well as the tries (a scan that
    // ignores letter case goes a character at a time).
    const std::string text(8000, 'a');
    std::string word;
    for (int i = 0; i < 60; ++i)
        word += "*a";
    word += "*b";
    std::string list;
    for (int i = 0; i < 100; ++i)
        list += word + ",";
    list += "a*"; // the list's last pattern matches
    char chars[256];
    char *words[256];
    int nc = 0, nw = 0;
    UT_String name(text.c_str());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(name.multiMatchCapture(list.c_str(), 256, chars, &nc, words, &nw, 0, ","), 1);
    auto t1 = std::chrono::steady_clock::now();
    EXPECT_EQ(nw, 256);
    for (int i = 0; i < nw; ++i)
        std::free(words[i]);
    EXPECT_LT(std::chrono::duration<double>(t1 - t0).count(), 5.0);
}

// A counted match stops once its work passes the limit, within a pattern's
// and a name's length of it, and answers 0 with the count above the limit;
// one within the limit answers as the uncounted match.
TEST(UTmultiMatchTest, CountedMatchStopsAtItsLimit)
{
    const std::string text(4000, 'a');
    const std::string pattern = "*" + std::string(500, 'a') + "b";
    size_t full = 0;
    EXPECT_EQ(UTmultiMatch(text.c_str(), pattern.c_str(), 1, ",", nullptr, &full), 0);
    EXPECT_GT(full, size_t(3000) * 500);
    for (size_t limit : {size_t(0), size_t(1000), full / 2}) {
        SCOPED_TRACE(limit);
        size_t work = 0;
        EXPECT_EQ(UTmultiMatch((text + "b").c_str(), pattern.c_str(), 1, ",", nullptr, &work,
                               limit),
                  0);
        EXPECT_GT(work, limit);
        EXPECT_LE(work, limit + text.size() + pattern.size() + 2);
    }
    size_t work = 0;
    EXPECT_EQ(UTmultiMatch((text + "b").c_str(), ("x," + pattern).c_str(), 1, ",", nullptr,
                           &work, 2 * full),
              1);
    EXPECT_LE(work, 2 * full);
}

// The budgeted match: the answer of the plain one when it fits, -1 when the
// budget is spent or refuses, and with no separators one pattern read as a
// single wildcard (its commas and a leading '^' are plain characters).
TEST(UTbudgetedMultiMatchTest, AnswersChargesAndStops)
{
    struct Case {
        const char *text, *patterns, *separators;
        int want;
    } cases[] = {
        {"ab", "a*,^ab", ",", 0},  {"ax", "a*,^ab", ",", 1}, {"a,b", "a,b", nullptr, 1},
        {"a", "a,b", nullptr, 0},  {"^ab", "^a*", nullptr, 1}, {"ab", "^a*", nullptr, 0},
        {"a]", "[a,b]", ",", 0},   {"b]", "[a,b]", ",", 1},    {nullptr, "*", ",", 0},
        {"a", nullptr, ",", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "null") + " / " +
                     (c.patterns ? c.patterns : "null"));
        EXPECT_EQ(UTbudgetedMultiMatch(c.text, c.patterns, 1, c.separators, nullptr), c.want);
    }

    UT_FrameBudget budget;
    budget.setLimits(10000, 0.0);
    budget.start(0);
    budget.beginCook(0);
    const std::string text(4000, 'a');
    const std::string pattern = "*" + std::string(500, 'a') + "b";
    EXPECT_EQ(UTbudgetedMultiMatch("ab", "a*", 1, ",", &budget), 1);
    EXPECT_EQ(budget.getEvaluations(), 0);
    // 1.5 million characters do not fit 10000 units of 16.
    EXPECT_EQ(UTbudgetedMultiMatch(text.c_str(), pattern.c_str(), 1, ",", &budget), -1);
    EXPECT_TRUE(budget.isExceeded());
    EXPECT_LE(budget.getEvaluations(), 10000 + 400);
    EXPECT_EQ(UTbudgetedMultiMatch("ab", "a*", 1, ",", &budget), -1);
    budget.endCook();
}

// A capped match stops once its work reaches the cap, within one retry of
// the star (the two lengths) past it, instead of comparing the product of
// a long pattern's and a long name's lengths; under the cap, or uncapped,
// it gives the exact answer.
TEST(UTwildcardMatchTest, CappedWorkStopsALongMatch)
{
    const std::string name(20000, 'a');
    const std::string miss = "*" + std::string(2000, 'a') + "b";
    const std::string hit = "*" + std::string(2000, 'a');
    size_t uncapped = 0;
    EXPECT_EQ(UTmultiMatch(name.c_str(), miss.c_str(), 1, ", ", nullptr, &uncapped), 0);
    EXPECT_GT(uncapped, size_t(30000000));  // the product, about 36 million
    const size_t cap = 100000;
    size_t capped = 0;
    EXPECT_EQ(UTmultiMatch(name.c_str(), miss.c_str(), 1, ", ", nullptr, &capped, cap), 0);
    EXPECT_GE(capped, cap);
    EXPECT_LT(capped, cap + 2 * (name.size() + miss.size()));
    // A list's later words are not tried once the cap is reached.
    const std::string list = miss + " " + hit;
    capped = 0;
    EXPECT_EQ(UTmultiMatch(name.c_str(), list.c_str(), 1, ", ", nullptr, &capped, cap), 0);
    // A prepared list counts a unit for every 16 characters: capped at
    // 100000 units, it stops within a retry of them.
    UT_MultiMatcher prepared;
    prepared.set(miss.c_str(), 1, ", ");
    size_t units = 0;
    EXPECT_EQ(prepared.match(name.c_str(), &units), 0);
    EXPECT_GT(units, size_t(30000000) / 16);
    units = 0;
    EXPECT_EQ(prepared.match(name.c_str(), &units, cap), 0);
    EXPECT_GE(units, cap);
    EXPECT_LT(units, cap + 2 * (name.size() + miss.size()));
    size_t under = 0;
    EXPECT_EQ(UTmultiMatch("ab", "*b", 1, ", ", nullptr, &under, 1000), 1);
    UT_MultiMatcher ends;
    ends.set("*b", 1, ", ");
    EXPECT_EQ(ends.match((std::string(100, 'a') + "b").c_str(), &under, 1000), 1);
    EXPECT_EQ(UTmultiMatch(name.c_str(), hit.c_str(), 1, ", ", nullptr, &under,
                           SIZE_MAX),
              1);
}

TEST(UT_StringContainsTest, WrapsThePatternInStars)
{
    UT_String s("chanfoo12");
    EXPECT_EQ(s.contains("foo", 1), 1);
    EXPECT_EQ(s.contains("FOO", 1), 0);
    EXPECT_EQ(s.contains("FOO", 0), 1);
    EXPECT_EQ(s.contains("f?o1", 1), 1);
    EXPECT_EQ(s.contains("bar", 1), 0);
    EXPECT_EQ(s.contains("", 1), 1);
    EXPECT_EQ(UT_String().contains("", 1), 0);
}

TEST(UTisPatternTest, Table)
{
    EXPECT_EQ(UTisPattern(nullptr), 0);
    EXPECT_EQ(UTisPattern("plain"), 0);
    EXPECT_EQ(UTisPattern("a b"), 1);
    EXPECT_EQ(UTisPattern("a?"), 1);
    EXPECT_EQ(UTisPattern("a*"), 1);
    EXPECT_EQ(UTisPattern("a[b"), 1);
    EXPECT_EQ(UTisPattern("a]"), 0);
}

TEST(UT_StringMultiMatchTest, IncludesAndExcludes)
{
    struct Case {
        const char *text;
        const char *patterns;
        int expected;
    } cases[] = {
        {"foo", "* ^f*", 0},
        {"foo", "^f* foo", 1},
        {"foo", "", 0},
        {"foo", " , ,", 0},
        {"tmp1", "*,^tmp*", 0},
        {"geo1", "*, ^tmp*", 1},
        {"a1", "^a* a1", 1},
        {"b", "a,b,,c", 1},
        {"x", "a b c", 0},
        {"a,b", "[a,b]", 0},            // a piece ends at a separator
        {"foo", "f*", 1},
    };
    for (const Case &c : cases) {
        UT_String s(c.text);
        EXPECT_EQ(s.multiMatch(c.patterns, 1, ", "), c.expected)
            << c.text << " in " << c.patterns;
    }
    UT_String s("ab");
    EXPECT_EQ(s.multiMatch(nullptr, 1, ", "), 0);
    EXPECT_EQ(s.multiMatch("x;a*", 1, ';'), 1);
    EXPECT_EQ(s.multiMatch("x a*", 1, ';'), 0);     // space is no separator here
    EXPECT_EQ(s.multiMatch("AB", 0, ","), 1);
    EXPECT_EQ(s.multiMatch("AB", 1, ","), 0);
}

// A prepared list answers as the list walked word by word: runs of plain
// names of one sign are looked up, wildcard words and sign changes keep
// their places, and a later word overrides an earlier one.
TEST(UT_MultiMatcherTest, AnswersAsTheWalkedList)
{
    struct Case {
        const char *patterns;
        int caseSensitive;
        std::vector<std::pair<const char *, int>> names;
    } cases[] = {
        {"c3 c1 c2", 1, {{"c1", 1}, {"c2", 1}, {"c3", 1}, {"c4", 0}, {"c", 0}, {"c10", 0}}},
        {"c1 c2 ^c2 c2", 1, {{"c1", 1}, {"c2", 1}}},
        {"c1 c2 ^c2", 1, {{"c1", 1}, {"c2", 0}}},
        {"* ^b ^a", 1, {{"a", 0}, {"b", 0}, {"c", 1}}},
        {"^a *", 1, {{"a", 1}}},
        {"a* ^ab ac ^a?", 1, {{"ab", 0}, {"ac", 0}, {"a", 1}, {"abc", 1}}},
        {"tx,ty\trx\nry", 1, {{"tx", 1}, {"ty", 1}, {"rx", 1}, {"ry", 1}, {"tx,ty", 0}}},
        {"Chan1 CHAN2", 0, {{"chan1", 1}, {"Chan2", 1}, {"chan3", 0}}},
        {"Chan1 CHAN2", 1, {{"chan1", 0}, {"Chan1", 1}, {"CHAN2", 1}}},
        {"", 1, {{"a", 0}, {"", 0}}},
        {" ,\t", 1, {{"a", 0}}},
        {"[ab]x bx ^ax", 1, {{"ax", 0}, {"bx", 1}, {"cx", 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.patterns);
        UT_MultiMatcher m;
        m.set(c.patterns, c.caseSensitive, ", \t\n");
        for (const auto &n : c.names) {
            SCOPED_TRACE(n.first);
            EXPECT_EQ(m.match(n.first), n.second);
            EXPECT_EQ(UTmultiMatch(n.first, c.patterns, c.caseSensitive, ", \t\n", nullptr),
                      n.second);
        }
    }
    UT_MultiMatcher none;
    none.set(nullptr, 1, " ");
    EXPECT_EQ(none.match("a"), 0);
    EXPECT_EQ(none.match(nullptr), 0);
}

// Random lists of plain, wildcard and excluding words over a small
// alphabet, so that runs, repeats and overrides meet: the prepared list
// gives the walked list's answer for every name.
TEST(UT_MultiMatcherTest, RandomListsAnswerAsWalked)
{
    std::srand(7);
    const char *letters = "abAB";
    auto word = [&](int most) {
        std::string w;
        for (int k = 1 + std::rand() % most; k-- > 0;)
            w += letters[std::rand() % 4];
        return w;
    };
    for (int round = 0; round < 400; round++) {
        std::string list;
        for (int k = std::rand() % 12; k-- > 0;) {
            std::string w = word(3);
            const int kind = std::rand() % 6;
            if (kind == 0)
                w[std::rand() % w.size()] = '*';
            else if (kind == 1)
                w[std::rand() % w.size()] = '?';
            if (std::rand() % 3 == 0)
                w = "^" + w;
            list += w + (std::rand() % 2 ? " " : ",");
        }
        const int cs = round % 2;
        UT_MultiMatcher m;
        m.set(list.c_str(), cs, ", ");
        for (int k = 0; k < 20; k++) {
            const std::string name = word(4);
            ASSERT_EQ(m.match(name.c_str()), UTmultiMatch(name.c_str(), list.c_str(), cs, ", ", nullptr))
                << name << " in " << list;
        }
    }
}

TEST(UT_StringMultiMatchTest, CapturesWhatWildcardsMatched)
{
    char chars[8];
    char *words[8];
    int nc = -1, nw = -1;
    UT_String s("chan12x");
    EXPECT_EQ(s.multiMatchCapture("chan??*", 8, chars, &nc, words, &nw, 1,
                                  ", "),
              1);
    ASSERT_EQ(nc, 2);
    EXPECT_EQ(chars[0], '1');
    EXPECT_EQ(chars[1], '2');
    ASSERT_EQ(nw, 1);
    EXPECT_STREQ(words[0], "x");
    std::free(words[0]);

    // Each position a star tries is recorded, failed tries included.
    UT_String t("aXbXc");
    EXPECT_EQ(t.multiMatchCapture("*Xc", 8, chars, &nc, words, &nw, 1, ", "),
              1);
    EXPECT_EQ(nc, 0);
    ASSERT_EQ(nw, 2);
    EXPECT_STREQ(words[0], "a");
    EXPECT_STREQ(words[1], "aXb");
    for (int i = 0; i < nw; ++i)
        std::free(words[i]);

    // A star that fails gives way to the star before it, which tries its
    // next position: those words stay, as do the words of a pattern of the
    // list that fails before another matches.
    struct Capture {
        const char *text, *patterns;
        int result;
        std::vector<std::string> words;
    } captures[] = {
        {"xaya", "*a*z,x*", 1, {"x", "xay", "aya"}},
        {"abXaX", "?X,?*,^*a*^^", 1, {"bXaX", "", "abX"}},
        {"XaXaab", "*aX?*]", 0, {"X", "XaX", "XaXa"}},
    };
    for (const Capture &c : captures) {
        SCOPED_TRACE(c.patterns);
        UT_String v(c.text);
        EXPECT_EQ(v.multiMatchCapture(c.patterns, 8, chars, &nc, words, &nw, 1, ","), c.result);
        std::vector<std::string> got(words, words + nw);
        EXPECT_EQ(got, c.words);
        for (int i = 0; i < nw; ++i)
            std::free(words[i]);
    }

    // The capacity bounds both lists.
    UT_String u("abcd");
    EXPECT_EQ(u.multiMatchCapture("????", 2, chars, &nc, words, &nw, 1, ","),
              1);
    EXPECT_EQ(nc, 2);
    EXPECT_EQ(nw, 0);
}

TEST(UT_WordCollectorTest, AddCharAndWord)
{
    char chars[2];
    char *words[3];
    UT_WordCollector c = {2, chars, 0, words, 0};
    EXPECT_EQ(c.addChar('a'), 0);
    EXPECT_EQ(c.addChar('b'), 1);
    EXPECT_EQ(c.addChar('c'), 2);       // full: count unchanged
    EXPECT_EQ(c.charCount, 2);

    const char *text = "hello";
    EXPECT_EQ(c.addWord(text, 3), 1);   // n counts a terminator
    EXPECT_STREQ(words[0], "he");
    EXPECT_EQ(c.addWord(text, 0), 2);   // the pointer itself
    EXPECT_EQ(words[1], text);
    EXPECT_EQ(c.addWord(text, -1), 2);  // full
    std::free(words[0]);

    UT_WordCollector d = {3, chars, 0, words, 0};
    EXPECT_EQ(d.addWord(text, -1), 1);
    EXPECT_STREQ(words[0], "hello");
    std::free(words[0]);
}

int
sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

TEST(UTnumericCompareTest, Table)
{
    struct Case {
        const char *a, *b;
        int plain, file;    // signs of the two comparisons
    } cases[] = {
        {"a9", "a10", -1, -1},
        {"a01", "a1", 0, 0},
        {"10", "9", -1, -1},
        {"a", "a", 0, 0},
        {"", "", 0, 0},
        {"a", "ab", -1, -1},
        {"ab", "a", 1, 1},
        {"file.tif", "file1.tif", -1, -1},
        {"file.tif", "file+.tif", 1, -1},
        {"a.b", "a-b", 1, -1},
        {"", ".x", -1, 1},
        // Past the first character the dot rule holds only while a is not
        // at its end: there the plain difference stands.
        {"a", "a.b", -1, -1},
        {"a.", "a", 1, -1},
        {".", "", 1, -1},
        {"x2y10", "x2y9", 1, 1},
        // Runs too long for an int still compare by value: read with atoi
        // they would both clamp to one value and distinct names would
        // compare equal.
        {"a99999999999999999999", "a99999999999999999998", 1, 1},
        {"a100000000000000000000", "a99999999999999999999", 1, 1},
        {"B", "a", -1, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sign(UTnumericCompare(c.a, c.b)), c.plain)
            << c.a << " vs " << c.b;
        EXPECT_EQ(sign(UTnumericFileCompare(c.a, c.b)), c.file)
            << c.a << " vs " << c.b;
    }
    EXPECT_EQ(UTnumericCompare("a19", "a12"), 7);
    // A missing text has no order of its own in the rules; it sorts first
    // so that the comparison stays strcmp-like (reflexive, antisymmetric)
    // and a qsort over a table holding nulls gets a consistent order.
    struct NullCase {
        const char *a, *b;
        int sign;
    } nulls[] = {
        {nullptr, nullptr, 0},
        {nullptr, "", -1},
        {nullptr, "a", -1},
        {"", nullptr, 1},
        {"a", nullptr, 1},
    };
    for (const NullCase &c : nulls) {
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " vs " + (c.b ? c.b : "(null)"));
        EXPECT_EQ(sign(UTnumericCompare(c.a, c.b)), c.sign);
        EXPECT_EQ(sign(UTnumericFileCompare(c.a, c.b)), c.sign);
    }

    const char *names[] = {"c10", "c9", "c.x", "c1"};
    std::qsort(names, 4, sizeof(names[0]), UTnumericFileComparePtrs);
    EXPECT_STREQ(names[0], "c.x");
    EXPECT_STREQ(names[1], "c1");
    EXPECT_STREQ(names[2], "c9");
    EXPECT_STREQ(names[3], "c10");
    std::qsort(names, 4, sizeof(names[0]), UTnumericComparePtrs);
    EXPECT_STREQ(names[0], "c.x");
    EXPECT_STREQ(names[3], "c10");
}

} // namespace
