// Word splitting, quoting and substitution of UT_String.

#include "util/UT_String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"

namespace {

std::vector<std::string>
wordsOf(char **argv, int n)
{
    std::vector<std::string> w;
    for (int i = 0; i < n; ++i)
        w.push_back(argv[i]);
    return w;
}

typedef std::vector<std::string> Words;

// ---------------------------------------------------------------- parseArgs

struct ArgsCase {
    const char *text;
    Words words;
};

TEST(UT_StringParseArgsTest, SplitsAtWhitespaceAndJoinsQuotedParts)
{
    const ArgsCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"a\\\"b", {"a\"b"}},                  // escaped quote replaces its backslash
        {"a\\'b", {"a'b"}},
        {"x\\y", {"x\\y"}},                    // other backslashes are kept
        {"'it''s'", {"its"}},                  // quoted parts join into one word
        {"pre\"mid dle\"post", {"premid dlepost"}},
        {"\"a\\\"b\" c", {"a\\\"b", "c"}},     // inside quotes everything is kept
        {"'a \"b\" c'", {"a \"b\" c"}},
        {"\"\" x", {"", "x"}},                 // an empty quoted word
        {"\"unterminated text", {"unterminated text"}},
        {"  lead  trail  ", {"lead", "trail"}},
    };
    for (const ArgsCase &c : cases) {
        UT_String s(c.text, 1);
        char *argv[16];
        int n = s.parseArgs(argv, 16);
        ASSERT_EQ(n, static_cast<int>(c.words.size())) << c.text;
        EXPECT_EQ(wordsOf(argv, n), c.words) << c.text;
        EXPECT_EQ(argv[n], nullptr);
    }
}

TEST(UT_StringParseArgsTest, TooManyWordsAndReferredText)
{
    UT_String s("a b", 1);
    char *argv[2];
    EXPECT_EQ(s.parseArgs(argv, 2), -1);

    // A string that only refers to a literal is made owned before the
    // split writes into it.
    const char *literal = "one two";
    UT_String ref(literal);
    char *words[4];
    ASSERT_EQ(ref.parseArgs(words, 4), 2);
    EXPECT_STREQ(literal, "one two");
    EXPECT_STREQ(words[1], "two");

    UT_String none;
    words[0] = words[1];
    EXPECT_EQ(none.parseArgs(words, 4), 0);
    EXPECT_EQ(words[0], nullptr);
}

// ------------------------------------------------------- split and tokenize

TEST(UT_StringSplitTest, SeparatorsAndDelimiters)
{
    struct Case {
        const char *text;
        char sep;
        Words words;
    } cases[] = {
        {"a,,b", ',', {"a", "", "b"}},
        {"a,", ',', {"a"}},
        {",a", ',', {"", "a"}},
        {"", ',', {}},
        {"abc", ',', {"abc"}},
        {"abc", '\0', {"abc"}},
    };
    for (const Case &c : cases) {
        UT_String s(c.text, 1);
        char *argv[8];
        int n = s.split(argv, 8, c.sep);
        EXPECT_EQ(wordsOf(argv, n), c.words) << c.text;
        EXPECT_EQ(argv[n], nullptr);
    }

    // A full table keeps the first max - 1 words.
    UT_String s("a:b:c:d", 1);
    char *argv[3];
    ASSERT_EQ(s.split(argv, 3, ':'), 2);
    EXPECT_STREQ(argv[0], "a");
    EXPECT_STREQ(argv[1], "b");
    EXPECT_EQ(argv[2], nullptr);

    UT_String t(" ,a,, b ,", 1);
    char *tok[8];
    int n = t.tokenize(tok, 8, ", ");
    EXPECT_EQ(wordsOf(tok, n), (Words{"a", "b"}));
    EXPECT_EQ(tok[n], nullptr);

    UT_String u("a b c", 1);
    ASSERT_EQ(u.tokenize(tok, 3, " "), 2);
    EXPECT_EQ(tok[2], nullptr);
}

// --------------------------------------------------------- splitCommandLine

TEST(UT_StringSplitCommandLineTest, WindowsQuotingRules)
{
    const ArgsCase cases[] = {
        {"a\\\\\\\"b c", {"a\\\"b", "c"}},     // 3 backslashes + quote
        {"a\\\\\"b c\"", {"a\\b c"}},           // 2 backslashes: quote opens
        {"a\\\\b", {"a\\\\b"}},                 // not before a quote: kept
        {"\"a b\" c", {"a b", "c"}},
        {"  \t x\ty  ", {"x", "y"}},
        {"'a b'", {"'a", "b'"}},                // single quotes are ordinary
        {"a \"", {"a", ""}},                    // a final quote ends the word
        {"\"\"", {""}},
        {"x\"y\"z", {"xyz"}},
        {"", {}},
    };
    for (const ArgsCase &c : cases) {
        UT_String s(c.text, 1);
        char *argv[16];
        int n = s.splitCommandLine(argv, 16);
        EXPECT_EQ(wordsOf(argv, n), c.words) << c.text;
        EXPECT_EQ(argv[n], nullptr);
    }

    UT_String none;
    char *argv[2] = {reinterpret_cast<char *>(1), nullptr};
    EXPECT_EQ(none.splitCommandLine(argv, 2), 0);
    EXPECT_EQ(argv[0], reinterpret_cast<char *>(1));    // left unchanged
}

TEST(UT_StringSplitCommandLineTest, WordsBeyondTheBufferAreDropped)
{
    std::string big(20000, 'x');
    UT_String s((big + " tail").c_str(), 1);
    char *argv[4];
    int n = s.splitCommandLine(argv, 4);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(std::strlen(argv[0]), 16374u);
}

// -------------------------------------------------------------------- parse

// Variables for the parse tests.
void
testVars(const char *name, UT_String &value)
{
    static const char *table[][2] = {
        {"HOME", "/home/u"},
        {"SP", "a b"},
        {"Q", "it's \"q\" \\"},
        {"X", "ME"},
        {"HOME_ME", "both"},
        {"EMPTY", ""},
        {"TAB", "\\t"},
        {"BQ", "x`y z`w"},
        {"BQ2", "a`b'c`"},
    };
    for (auto &e : table) {
        if (std::strcmp(name, e[0]) == 0) {
            value = e[1];
            return;
        }
    }
}

std::vector<std::string> commandsRun;

int
testCommand(const char *command, UT_String &output)
{
    commandsRun.push_back(command);
    if (std::strcmp(command, "two") == 0)
        output = "w1  w2\n";
    else if (std::strcmp(command, "name") == 0)
        output = "HOME";
    else if (std::strcmp(command, "bq") == 0)
        output = "p`q r`s";
    return 0;
}

Words
parseWords(const char *text, UT_StringVarFunc v, UT_StringCmdFunc c,
           int *overflow = nullptr)
{
    UT_String s(text, 1);
    char *argv[64];
    int n = s.parse(argv, 64, v, c, overflow);
    EXPECT_EQ(argv[n], nullptr);
    return wordsOf(argv, n);
}

TEST(UT_StringParseTest, SubstitutionAndQuoting)
{
    const ArgsCase cases[] = {
        {"$HOME/x", {"/home/u/x"}},
        {"${HOME}x", {"/home/ux"}},
        {"$NOPE", {""}},                        // unset: one empty word
        {"a$NOPE b", {"a", "b"}},
        {"'$HOME'", {"$HOME"}},
        {"\"$HOME y\"", {"/home/u y"}},         // expanded inside double quotes
        // A value stays one word: its blanks are escaped in the first pass
        // as its quotes and backslashes are. Escaping only those (as the
        // first pass's rule lists them) would let the second pass split
        // "a b" into two words, against the stated aim of keeping a value
        // literal and whole.
        {"$SP", {"a b"}},
        {"$Q", {"it's \"q\" \\"}},              // and stays literal
        {"$TAB", {"\\t"}},
        {"${HOME_${X}}", {"both"}},             // nested references
        {"${HO", {""}},                         // unterminated: rest is the name
        {"$", {"$"}},
        {"$-x", {"$-x"}},
        {"\\$HOME", {"$HOME"}},
        {"\\\\$HOME", {"\\/home/u"}},     // an escaped backslash escapes nothing
        {"a\\tb", {"a\tb"}},
        {"\\n\\r\\a\\q", {"\n\r\aq"}},
        {"x\\ y", {"x y"}},
        {"'a\\'b' \"c\\\"d\"", {"a'b", "c\"d"}},
        {"\"a\\$b\"", {"a$b"}},
        {"\"a\\xb\"", {"a\\xb"}},
        {"\"\" ''", {"", ""}},
        {"a\"b c\"d", {"ab cd"}},
        {"  one\t\ntwo  ", {"one", "two"}},
        {"trailing\\", {"trailing\\"}},
    };
    for (const ArgsCase &c : cases)
        EXPECT_EQ(parseWords(c.text, testVars, nullptr), c.words) << c.text;
}

TEST(UT_StringParseTest, CommandSubstitution)
{
    commandsRun.clear();
    EXPECT_EQ(parseWords("x `two` y", testVars, testCommand),
              (Words{"x", "w1", "w2", "y"}));
    EXPECT_EQ(parseWords("\"`two`\"", testVars, testCommand),
              (Words{"w1  w2\n"}));
    EXPECT_EQ(parseWords("`none`", testVars, testCommand), (Words{""}));
    EXPECT_EQ(parseWords("${`name`}", testVars, testCommand),
              (Words{"/home/u"}));
    EXPECT_EQ(parseWords("a`", testVars, testCommand), (Words{"a`"}));
    EXPECT_EQ(parseWords("'`two`'", testVars, testCommand), (Words{"`two`"}));
    EXPECT_EQ(commandsRun, (Words{"two", "two", "none", "name"}));

    // Back quotes in values stay literal (and the value one word), with or
    // without commands; a back quote left in a command's output is an
    // ordinary character, so the output splits at its blanks.
    const ArgsCase quoted[] = {
        {"$BQ", {"x`y z`w"}},
        {"$BQ2", {"a`b'c`"}},
        {"\"`bq`\"", {"p`q r`s"}},
    };
    for (const ArgsCase &c : quoted) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseWords(c.text, testVars, testCommand), c.words);
        if (c.text[0] == '$') {
            EXPECT_EQ(parseWords(c.text, testVars, nullptr), c.words);
        }
    }
    EXPECT_EQ(parseWords("`bq`", testVars, testCommand), (Words{"p`q", "r`s"}));
    commandsRun.clear();

    // Without callbacks nothing is substituted.
    EXPECT_EQ(parseWords("`a b` $HOME", nullptr, nullptr),
              (Words{"`a b`", "$HOME"}));
    EXPECT_EQ(parseWords("\"$HOME\"", nullptr, nullptr), (Words{"$HOME"}));
}

TEST(UT_StringParseTest, WorkLimitAndMissingText)
{
    // The first pass's work text holds at most 8190 characters: one that
    // reaches 8191 sets overflow and is dropped whole, as a command line's
    // is, so a text is never split after being cut short.
    int overflow = -1;
    const struct {
        size_t length;
        bool kept;
    } limits[] = {{8190, true}, {8191, false}, {8192, false}};
    for (const auto &c : limits) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'a');
        EXPECT_EQ(parseWords(text.c_str(), nullptr, nullptr, &overflow),
                  c.kept ? Words{text} : Words{});
        EXPECT_EQ(overflow, c.kept ? 0 : 1);
        // Reached by substitution: a blank and $HOME's seven characters,
        // "/home/u", after length - 8 of 'a'.
        const std::string grown = std::string(c.length - 8, 'a') + " $HOME";
        EXPECT_EQ(parseWords(grown.c_str(), testVars, nullptr, &overflow)
                      .size(),
                  c.kept ? 2u : 0u);
        EXPECT_EQ(overflow, c.kept ? 0 : 1);
    }

    // Expansion past the limit also overflows.
    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += "$HOME ";
    EXPECT_EQ(parseWords(many.c_str(), testVars, nullptr, &overflow), Words{});
    EXPECT_EQ(overflow, 1);

    // The second pass stops when its text reaches 8191 characters, too: a
    // value expanded inside double quotes that reaches it sets overflow
    // and keeps the word cut there.
    const struct {
        size_t value, word;
        int overflow;
    } second[] = {{8190, 8190, 0}, {8191, 8191, 1}, {8192, 8191, 1}, {10000, 8191, 1}};
    for (const auto &c : second) {
        SCOPED_TRACE("value of " + std::to_string(c.value));
        UTsetEnv("KV_PARSE_BIG", std::string(c.value, 'v').c_str());
        const Words w = parseWords("\"$KV_PARSE_BIG\"", UTgetEnvValue, nullptr,
                                   &overflow);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].size(), c.word);
        EXPECT_EQ(overflow, c.overflow);
    }
    UTunsetEnv("KV_PARSE_BIG");

    UT_String none;
    char *argv[2] = {reinterpret_cast<char *>(1), nullptr};
    EXPECT_EQ(none.parse(argv, 2, testVars, nullptr, &overflow), 0);
    EXPECT_EQ(argv[0], nullptr);
    EXPECT_EQ(overflow, 0);

    // More words than the table holds: the first max - 1 are stored.
    UT_String s("a b c d", 1);
    char *small[3];
    EXPECT_EQ(s.parse(small, 3, nullptr, nullptr, nullptr), 2);
    EXPECT_STREQ(small[1], "b");
    EXPECT_EQ(small[2], nullptr);
}

TEST(UT_StringParseTest, DeeplyNestedNamesStayBounded)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "${";
    int overflow = 0;
    Words w = parseWords(text.c_str(), testVars, nullptr, &overflow);
    EXPECT_EQ(w.size(), 1u);
}

TEST(UT_StringParseTest, StandardCallbacks)
{
    UTsetEnv("KV_PARSE_TEST", "v a l");
    UTunsetEnv("KV_PARSE_NOPE");
    EXPECT_EQ(parseWords("$KV_PARSE_TEST/x $KV_PARSE_NOPE", UTgetEnvValue,
                         UTcommandOutput),
              (Words{"v a l/x", ""}));

    if (kvtest::haveProgram("echo")) {
        EXPECT_EQ(parseWords("`echo one two`", UTgetEnvValue, UTcommandOutput),
                  (Words{"one", "two"}));
        UT_String out;
        EXPECT_EQ(UTcommandOutput("echo hi", out), 0);
        EXPECT_STREQ(out.buffer(), "hi\n");
    }
    UT_String out("stale");
    EXPECT_NE(UTcommandOutput("/nonexistent/kv-no-such-program", out), 0);
    ASSERT_NE(out.buffer(), nullptr);
    EXPECT_STREQ(out.buffer(), "");
}

// --------------------------------------------------------- expandVariables

TEST(UT_StringExpandVariablesTest, ExpandsAndKeepsUnchangedText)
{
    UTsetEnv("KV_EXPAND_TEST", "value");
    UT_String s("x/$KV_EXPAND_TEST/y");
    s.expandVariables();
    EXPECT_STREQ(s.buffer(), "x/value/y");

    const char *literal = "plain text";
    UT_String same(literal);
    same.expandVariables();
    EXPECT_EQ(same.buffer(), literal);      // still refers to the literal

    UT_String none;
    none.expandVariables();
    ASSERT_NE(none.buffer(), nullptr);
    EXPECT_STREQ(none.buffer(), "");

    // A long result makes the buffer grow.
    std::string big(3000, 'b');
    UTsetEnv("KV_EXPAND_BIG", big.c_str());
    UT_String longer("$KV_EXPAND_BIG$KV_EXPAND_BIG");
    longer.expandVariables();
    EXPECT_EQ(std::string(longer.buffer()), big + big);
}

TEST(UT_StringExpandVariablesTest, LookupNothingHidesTheEnvironment)
{
    UTsetEnv("KV_EXPAND_TEST", "value");
    const char *home = UTgetEnv("HOME");
    const std::string saved = home ? home : "";
    UTsetEnv("HOME", "/users/secret");
    struct Case
    {
        const char *source;
        const char *trusted;
        const char *synth;
    };
    const Case cases[] = {
        {"~/a", "/users/secret/a", "~/a"},
        {"$HOME/a", "/users/secret/a", "/a"},
        {"x/$KV_EXPAND_TEST/y", "x/value/y", "x//y"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        UT_String trusted(c.source);
        trusted.expandVariables();
        EXPECT_STREQ(trusted.buffer(), c.trusted);
        UT_String synth(c.source);
        synth.expandVariables(UTlookupNothing);
        EXPECT_STREQ(synth.buffer(), c.synth);
    }
    // A long text expands beyond the stack buffer with the same lookup.
    std::string big(5000, 'b');
    const std::string text = big + "$KV_EXPAND_TEST~";
    UT_String longer(text.c_str(), 1);
    longer.expandVariables(UTlookupNothing);
    EXPECT_EQ(std::string(longer.buffer()), big + "~");
    if (home)
        UTsetEnv("HOME", saved.c_str());
    else
        UTunsetEnv("HOME");
}

// ---------------------------------------------- substitution and whole words

TEST(UT_StringSubstituteTest, ReplacesEveryOccurrence)
{
    struct Case {
        const char *text, *find, *replace, *result;
        int count;
    } cases[] = {
        {"banana", "a", "xy", "bxynxynxy", 3},
        {"aaaa", "aa", "b", "bb", 2},
        {"abc", "abc", "", "", 1},
        {"abc", "z", "y", "abc", 0},
        {"abc", "", "y", "abc", 0},
    };
    for (const Case &c : cases) {
        UT_String s(c.text);
        EXPECT_EQ(s.substitute(c.find, c.replace), c.count) << c.text;
        EXPECT_STREQ(s.buffer(), c.result) << c.text;
    }
    UT_String s("abc");
    EXPECT_EQ(s.substitute(nullptr, "x"), 0);
    EXPECT_EQ(s.substitute("a", nullptr), 0);
    UT_String none;
    EXPECT_EQ(none.substitute("a", "b"), 0);
    EXPECT_EQ(none.buffer(), nullptr);
}

TEST(UT_StringWholeWordsTest, FindAndChange)
{
    UT_String s("xx x_y +x");
    ASSERT_NE(s.findWord("x"), nullptr);
    EXPECT_STREQ(s.findWord("x"), "x");
    EXPECT_EQ(s.findWord("y"), nullptr);
    EXPECT_EQ(s.findWord(""), nullptr);
    EXPECT_EQ(UT_String("").findWord("a"), nullptr);

    struct Case {
        const char *text, *find, *replace;
        int all;
        const char *result;
        int count;
    } cases[] = {
        {"x+xx x_y", "x", "y", 1, "y+xx x_y", 1},
        {"x x x", "x", "ab", 1, "ab ab ab", 3},
        {"x x x", "x", "ab", 0, "ab x x", 1},
        {"x.y\tx\x01x", "x", "z", 1, "z.y\tz\x01z", 3},
        {"x1 1x", "x", "z", 1, "x1 1x", 0},
    };
    for (const Case &c : cases) {
        UT_String t(c.text);
        EXPECT_EQ(t.changeWord(c.find, c.replace, c.all), c.count) << c.text;
        EXPECT_STREQ(t.buffer(), c.result) << c.text;
    }
    UT_String t("x");
    EXPECT_EQ(t.changeWord("", "y", 1), 0);
    EXPECT_EQ(t.changeWord("x", nullptr, 1), 0);
}

TEST(UT_StringWholeWordsTest, ChangeInSections)
{
    struct Case {
        const char *text;
        int all;
        const char *result;
        int count;
    } cases[] = {
        {"x `x y x` x `x`", 1, "x `z y z` x `z`", 3},
        {"x `x y x` x `x`", 0, "x `z y x` x `x`", 1},
        {"x x", 1, "x x", 0},                   // no section at all
        {"`xx x`", 1, "`xx z`", 1},
    };
    for (const Case &c : cases) {
        UT_String t(c.text);
        EXPECT_EQ(t.changeWordInSections("x", "z", '`', c.all), c.count)
            << c.text;
        EXPECT_STREQ(t.buffer(), c.result) << c.text;
    }
    // The string refers to its text, so the text must outlive it.
    const std::string longText = std::string(8192, 'a') + "`x`";
    UT_String t(longText.c_str());
    EXPECT_EQ(t.changeWordInSections("x", "z", '`', 1), 0);
}

TEST(UT_StringWholeWordsTest, ResultStaysWithinTheLimit)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "x ";
    UT_String t(text.c_str());
    int n = t.changeWord("x", "long", 1);
    EXPECT_LE(std::strlen(t.buffer()), 8191u);
    EXPECT_GT(n, 1000);
    EXPECT_LT(n, 3000);
    // Only whole replacements are made.
    std::string r(t.buffer());
    EXPECT_EQ(r.find("lon "), std::string::npos);
}

} // namespace
