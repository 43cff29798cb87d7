/*
 * Checks the process environment as seen through the UT calls, along with the helpers built on it:
 * starting programs, finding the install root, expanding text and splitting words. The fixture
 * holds a guard that notes a variable's state before a test changes it and restores that state
 * when the test ends, because the environment is shared by the whole process. A test that changes
 * a variable directly first registers it with the guard or removes it itself. The expansion tests
 * swap the environment for small lookup functions, so their results don't depend on the machine.
 * Tests that need an outside program skip themselves when it is missing.
 */
#include "util/UT_Env.h"
#include "io/UT_SearchPath.h"

#include "tests/support/KvTestSupport.h"
#include "sys/SYS_Process.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Remembers variables and puts them back afterwards.
class EnvGuard
{
public:
    void save(const char *name)
    {
        // Only the first call for a name records anything. A second set in the same test would
        // otherwise store the test's own value as the one to restore.
        if (mySaved.count(name))
            return;
        const char *v = UTgetEnv(name);
        // The flag tells an unset variable from one set to "", which the text alone can't do. The
        // text is copied into a string, so it doesn't depend on the pointer from UTgetEnv.
        mySaved[name] = std::make_pair(v != nullptr, v ? v : "");
    }
    void set(const char *name, const char *value)
    {
        save(name);
        UTsetEnv(name, value);
    }
    void unset(const char *name)
    {
        save(name);
        UTunsetEnv(name);
    }
    ~EnvGuard()
    {
        for (auto &it : mySaved)
        {
            // A variable that was absent is removed again, not left behind as an empty one.
            if (it.second.first)
                UTsetEnv(it.first.c_str(), it.second.second.c_str());
            else
                UTunsetEnv(it.first.c_str());
        }
    }

private:
    std::map<std::string, std::pair<bool, std::string>> mySaved;
};

// gtest builds a new fixture object for each test, so the guard's destructor runs between tests,
// also after a failed ASSERT has left the test body early.
class UT_EnvTest : public ::testing::Test
{
protected:
    EnvGuard env;
};

// Compares only the names, the part before "=", and also requires the null pointer that ends the
// table at index count.
bool
isSorted(char **table, int count)
{
    for (int i = 1; i < count; i++)
    {
        std::string a(table[i - 1], strcspn(table[i - 1], "="));
        std::string b(table[i], strcspn(table[i], "="));
        // The comparison is strict, so a name that appears twice in a row fails as well as a wrong
        // order.
        if (!(a < b))
            return false;
    }
    return table[count] == nullptr;
}

TEST_F(UT_EnvTest, SetGetReplaceUnsetKeepTableSorted)
{
    // Both names must be absent before the count is taken, or the "before + 2" below would not
    // hold. Going through the guard also registers them for restoring.
    env.unset("KV_ENV_B");
    env.unset("KV_ENV_A");
    int before = UTgetEnvironmentCount();

    // B goes in before A, so the second insertion has to land ahead of an entry already in the
    // table.
    UTsetEnv("KV_ENV_B", "two");
    UTsetEnv("KV_ENV_A", "one");
    EXPECT_EQ(UTgetEnvironmentCount(), before + 2);
    EXPECT_STREQ(UTgetEnv("KV_ENV_A"), "one");
    EXPECT_STREQ(UTgetEnv("KV_ENV_B"), "two");
    // The C library's view must follow too, since code that calls getenv directly reads that one.
    EXPECT_STREQ(getenv("KV_ENV_A"), "one");
    EXPECT_TRUE(isSorted(UTgetEnvironment(), UTgetEnvironmentCount()));

    UTsetEnv("KV_ENV_A", "uno");
    EXPECT_EQ(UTgetEnvironmentCount(), before + 2);
    EXPECT_STREQ(UTgetEnv("KV_ENV_A"), "uno");
    EXPECT_STREQ(getenv("KV_ENV_A"), "uno");

    // An empty value still counts as set: the lookup returns "" here and null only after the
    // removal below.
    UTsetEnv("KV_ENV_A", "");
    ASSERT_NE(UTgetEnv("KV_ENV_A"), nullptr);
    EXPECT_STREQ(UTgetEnv("KV_ENV_A"), "");

    UTunsetEnv("KV_ENV_A");
    EXPECT_EQ(UTgetEnv("KV_ENV_A"), nullptr);
    EXPECT_EQ(getenv("KV_ENV_A"), nullptr);
    EXPECT_EQ(UTgetEnvironmentCount(), before + 1);
    EXPECT_TRUE(isSorted(UTgetEnvironment(), UTgetEnvironmentCount()));
    UTunsetEnv("KV_ENV_A"); // removing a missing variable changes nothing
    EXPECT_EQ(UTgetEnvironmentCount(), before + 1);
}

TEST_F(UT_EnvTest, NamesThatArePrefixesOfOthersAreAllFound)
{
    // "KVP" sorts around "KVP0", "KVP_" and "KVPA" differently when whole
    // "NAME=value" texts are compared; every one must still be found.
    const char *names[] = {"KVP0", "KVP", "KVP_", "KVPA", "KVP9Z", "KVP9"};
    // In ASCII "0" (0x30) sorts before "=" (0x3D), and "A" and "_" sort after it. As whole texts
    // "KVP0=" therefore comes before "KVP=", while by name "KVP" comes first. A search that orders
    // differently from the table would miss some of these.
    for (const char *n : names)
        env.set(n, n);
    for (const char *n : names)
    {
        ASSERT_NE(UTgetEnv(n), nullptr) << n;
        EXPECT_STREQ(UTgetEnv(n), n);
    }
    EXPECT_TRUE(isSorted(UTgetEnvironment(), UTgetEnvironmentCount()));
    UTunsetEnv("KVP");
    EXPECT_EQ(UTgetEnv("KVP"), nullptr);
    EXPECT_STREQ(UTgetEnv("KVP0"), "KVP0");
}

TEST_F(UT_EnvTest, PutEnvAndRejectedInput)
{
    env.unset("KV_PUT");
    // The name ends at the first "="; later ones belong to the value.
    UTputEnv("KV_PUT=a=b");
    EXPECT_STREQ(UTgetEnv("KV_PUT"), "a=b");
    // Taken once KV_PUT exists, so the rejected calls below must neither add an entry nor remove
    // one. The null value in particular leaves "a=b" in place and doesn't act as an unset.
    int count = UTgetEnvironmentCount();
    UTputEnv("KV_PUT_NOEQUALS");
    UTputEnv(nullptr);
    UTsetEnv("KV_PUT", nullptr);
    UTsetEnv("", "x");
    // An entry is stored as "NAME=value", so a name holding "=" would read back as A with the
    // value "B=x".
    UTsetEnv("A=B", "x");
    EXPECT_EQ(UTgetEnvironmentCount(), count);
    EXPECT_STREQ(UTgetEnv("KV_PUT"), "a=b");
    EXPECT_EQ(UTgetEnv(nullptr), nullptr);
}

TEST_F(UT_EnvTest, ChildProcessSeesVariable)
{
    if (!kvtest::haveProgram("sh"))
        GTEST_SKIP() << "no sh";
    env.set("KV_CHILD", "hello world");
    // The escaped quotes reach the shell as plain ones, so it runs test "$KV_CHILD" = 'hello
    // world'. Unquoted, the value would split into two words and test would report a usage error.
    EXPECT_EQ(UTrunProcessWait(
                  "sh -c \"test \\\"$KV_CHILD\\\" = 'hello world'\""),
              0);
    UTsetEnv("KV_CHILD", "other");
    // Exactly 1 means that test ran and found the texts different; it reports its own errors with
    // a higher status.
    EXPECT_EQ(UTrunProcessWait(
                  "sh -c \"test \\\"$KV_CHILD\\\" = 'hello world'\""),
              1);
}

// The starters split the line with the program's command-line rules: only
// blanks and tabs separate words, so a newline stays inside its word.
TEST_F(UT_EnvTest, ProcessStartersSplitAtBlanksAndTabsOnly)
{
    if (!kvtest::haveProgram("/usr/bin/test"))
        GTEST_SKIP() << "no /usr/bin/test";
    EXPECT_EQ(UTrunProcessWait("/usr/bin/test a\nb = a\nb"), 0);
    EXPECT_EQ(UTrunProcessWait("/usr/bin/test\ta\\\"b = a\\\"b"), 0);
    EXPECT_EQ(UTrunProcessWait("/usr/bin/test \"a b\" = \"a b\""), 0);
}

TEST_F(UT_EnvTest, ProcessStartersReportExitAndFailure)
{
    if (!kvtest::haveProgram("sh"))
        GTEST_SKIP() << "no sh";
    // With 1 as second argument the call waits and returns the exit status. With 0, as two lines
    // below, the same command gives 0 and its status 3 is not reported.
    EXPECT_EQ(UTrunProcess("sh -c \"exit 3\"", 1), 3);
    EXPECT_EQ(UTrunProcessWait("sh -c \"exit 0\""), 0);
    EXPECT_EQ(UTrunProcess("sh -c \"exit 3\"", 0), 0);
    EXPECT_EQ(UTrunProcess("/nonexistent/kv-program", 1), -1);
    EXPECT_EQ(UTrunProcessWait("/nonexistent/kv-program"), -1);
    EXPECT_EQ(UTrunProcess("", 1), -1);
    // This starter returns a process id, so its failure value is 0, unlike the -1 of the two calls
    // above.
    EXPECT_EQ(UTstartProcess("/nonexistent/kv-program"), 0);

    long pid = UTstartProcess("sh -c \"exit 5\"");
    ASSERT_GT(pid, 0);
    int code = -1;
    // The caller of UTstartProcess collects the exit status itself, through the id it was given.
    ASSERT_EQ(SYSwaitProcess(pid, &code), 0);
    EXPECT_EQ(code, 5);
}

TEST_F(UT_EnvTest, CommandLineWordsFollowRuntimeQuoting)
{
    if (!kvtest::haveProgram("sh"))
        GTEST_SKIP() << "no sh";
    kvtest::ScratchDir dir;
    std::string out = dir.file("args");
    // Each argument is written on a line of its own.
    std::string cmd = "sh -c \"printf '%s\\n' \\\"$@\\\" > " + out +
                      "\" sh \"a b\" c\\\"d e\\\\f \"g\\\\\\\\\" \"\"";
    // The word "sh" after the script becomes $0, so "$@" starts at "a b". Backslashes matter only
    // before a quote: c\"d gives c"d, e\\f keeps both of its backslashes, and the four before the
    // closing quote of "g\\\\" become two. The final "" must arrive as an empty argument, which
    // prints the last blank line.
    ASSERT_EQ(UTrunProcessWait(cmd.c_str()), 0);
    std::string text;
    ASSERT_TRUE(kvtest::readFile(out, text));
    EXPECT_EQ(text, "a b\nc\"d\ne\\\\f\ng\\\\\n\n");
}

TEST_F(UT_EnvTest, InstallRootIsFolderAboveProgramFolder)
{
    // UTsetupInstallRoot can set these two itself, so they are saved here although the test never
    // assigns them.
    env.save("KT");
    env.save("KFS");
    env.set("KELVO_PATH", "/nonexistent"); // keeps the lookup of defaults out
    const char *root = UTsetupInstallRoot();
    ASSERT_NE(root, nullptr);
    std::string expected = kvtest::buildDir();
    EXPECT_EQ(std::string(root), expected);
    EXPECT_EQ(std::string(UTgetEnv("KFS")), expected);
    EXPECT_EQ(std::string(UTgetEnv("KT")), expected + "/kelvo");
}

TEST_F(UT_EnvTest, NetworkAnswerIsDecidedOnce)
{
    int first = UTisNetworkAvailable();
    // The answer depends on the machine, so only its range and its stability are checked.
    EXPECT_TRUE(first == 0 || first == 1);
    EXPECT_EQ(UTisNetworkAvailable(), first);
}

// ---------------------------------------------------------------------------
// Expansion

const char *
tableLookup(const char *name)
{
    // Static, so the returned pointers stay valid after the call. An unknown name gives null while
    // EMPTY gives "", and the expansion counts the two differently.
    static std::map<std::string, std::string> vars = {
        {"HOME", "/home/a"}, {"X", "ME"},      {"F", "12"},
        {"G", "ab"},         {"EMPTY", ""},   {"A_1", "v"},
        {"LONG", "0123456789"}};
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
}

// The count is the number of substitutions made; a variable that is unset expands to nothing and
// adds none, so "[$UNSET]" gives "[]" and 0.
struct ExpandCase
{
    const char *source;
    const char *expected;
    int count;
};

TEST_F(UT_EnvTest, ExpansionGrammar)
{
    // The tilde takes HOME through the lookup given, not from the
    // environment copy as the first design read it: a lookup that hides the
    // environment (synth content's) must hide the home folder too.
    env.set("HOME", "/users/a");
    // In "${HO${X}}" the inner X gives ME, the outer name becomes HOME, and both count. F is
    // special: digits after it are a minimum width, so "$F3" with the value 12 gives 012 and "$F1"
    // cuts nothing off. Single quotes are dropped and their content is copied unexpanded,
    // backslashes included.
    const ExpandCase cases[] = {
        {"plain text", "plain text", 0},
        {"$HOME/x", "/home/a/x", 1},
        {"${HOME}x", "/home/ax", 1},
        {"${HO${X}}", "/home/a", 2},
        {"$A_1.$A_1", "v.v", 2},
        {"[$UNSET]", "[]", 0},
        {"$EMPTY|", "|", 1},
        {"cost $5", "cost ", 0},
        {"a$ b$", "a$ b$", 0},
        {"$-x", "$-x", 0},
        {"${HOME", "${HOME", 0},
        {"x${a{b}", "x${a{b}", 0},
        {"\\$HOME", "$HOME", 0},
        {"'$HOME'", "$HOME", 0},
        {"'it\\'s $X'", "it\\'s $X", 0},
        {"'open $X", "open $X", 0},
        {"\\\\$X", "\\ME", 1},
        {"a\\nb", "a\\nb", 0},
        {"\\`\\~\\'", "`~'", 0},
        {"$F3", "012", 1},
        {"$F1", "12", 1},
        {"${F4}", "0012", 1},
        {"$F", "12", 1},
        {"$F3x", "", 0}, // the name is F3x, which is unset
        {"~/x", "/home/a/x", 1},
        {"~", "/home/a", 1},
        {"a ~/x", "a /home/a/x", 1},
        {"a~b", "a~b", 0},
        {"~bob/x", "~bob/x", 0},
        {"`date`", "`date`", 0},
    };
    for (const ExpandCase &c : cases)
    {
        char out[256];
        int n = UTexpandString(out, c.source, sizeof(out), tableLookup);
        EXPECT_STREQ(out, c.expected) << c.source;
        EXPECT_EQ(n, c.count) << c.source;
    }
}

TEST_F(UT_EnvTest, ExpansionPadsFWidthWithZeroOrSpace)
{
    env.set("F", "ab");
    char out[64];
    // A null lookup reads the environment. The value "ab" is no number, so it is padded with a
    // blank; the "7" below is padded with zeros.
    EXPECT_EQ(UTexpandString(out, "$F3", sizeof(out), nullptr), 1);
    EXPECT_STREQ(out, " ab");
    env.set("F", "7");
    EXPECT_EQ(UTexpandString(out, "$F4", sizeof(out), nullptr), 1);
    EXPECT_STREQ(out, "0007");
    // A width far beyond the destination overflows instead of running on.
    EXPECT_EQ(UTexpandString(out, "$F99999999999999999999", sizeof(out),
                             nullptr),
              -1);
    // Even after an overflow the text must be ended inside the buffer.
    EXPECT_LT(strlen(out), sizeof(out));
}

const char *
emptyLookup(const char *)
{
    return "";
}

TEST_F(UT_EnvTest, ExpansionTildeWithoutHomeIsKept)
{
    // Unset in the environment (no lookup), unknown to the lookup, or known
    // as "" (hooks that answer "" for every unknown name): "~" stays.
    env.unset("HOME");
    const UT_EnvLookup lookups[] = {nullptr, UTlookupNothing, emptyLookup};
    for (UT_EnvLookup lookup : lookups)
    {
        char out[64];
        EXPECT_EQ(UTexpandString(out, "~/x", sizeof(out), lookup), 0);
        EXPECT_STREQ(out, "~/x");
    }
    // HOME set to "" in the environment is set: the bare tilde becomes that
    // empty value, one substitution (only a lookup of its own that answers
    // "" leaves the tilde, as above).
    env.set("HOME", "");
    // Passing UTgetEnv explicitly must behave like passing no lookup. The casts give the braced
    // list one element type, which the loop needs.
    for (UT_EnvLookup lookup : {UT_EnvLookup(nullptr), UT_EnvLookup(UTgetEnv)})
    {
        char out[64];
        EXPECT_EQ(UTexpandString(out, "~/x", sizeof(out), lookup), 1);
        EXPECT_STREQ(out, "/x");
    }
}

TEST_F(UT_EnvTest, ExpansionWithoutEnvironmentSeesNoVariable)
{
    // Synth content expands through UTlookupNothing: neither HOME nor any
    // other variable of the process reaches its text; a trusted expansion
    // (no lookup) sees both.
    env.set("HOME", "/users/secret");
    env.set("KV_TEST_SECRET", "hunter2");
    struct Case
    {
        const char *source;
        const char *trusted;
        const char *synth;
    };
    const Case cases[] = {
        {"~/x", "/users/secret/x", "~/x"},
        {"a ~", "a /users/secret", "a ~"},
        {"$HOME/x", "/users/secret/x", "/x"},
        {"${KV_TEST_SECRET}!", "hunter2!", "!"},
        {"$KV_TEST_SECRET", "hunter2", ""},
    };
    // The same source is expanded twice, and only the lookup differs. Under UTlookupNothing a
    // hidden "$HOME" vanishes, leaving "/x", but a tilde stays as it is, so "~/x" comes back
    // whole.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.source);
        char out[64];
        UTexpandString(out, c.source, sizeof(out), nullptr);
        EXPECT_STREQ(out, c.trusted);
        EXPECT_EQ(UTexpandString(out, c.source, sizeof(out), UTlookupNothing),
                  0);
        EXPECT_STREQ(out, c.synth);
    }
}

const char *
evaluate(const char *text)
{
    // The buffer is shared between calls: a result holds only until the next evaluation, so the
    // expansion must have copied it by then.
    static std::string result;
    if (strcmp(text, "none") == 0)
        return nullptr;
    result = std::string("<") + text + ">";
    return result.c_str();
}

TEST_F(UT_EnvTest, ExpansionEvaluatesBackQuotes)
{
    char out[64];
    EXPECT_EQ(UTexpandStringEval(out, "a`1+2`b", sizeof(out), tableLookup,
                                 evaluate),
              1);
    EXPECT_STREQ(out, "a<1+2>b");
    // An escaped back quote doesn't end the expression, and its backslash is passed on to the
    // evaluator. The evaluation and $X each count as one substitution.
    EXPECT_EQ(UTexpandStringEval(out, "`a\\`b` $X", sizeof(out), tableLookup,
                                 evaluate),
              2);
    EXPECT_STREQ(out, "<a\\`b> ME");
    // A null answer adds no text and isn't counted, like an unset variable.
    EXPECT_EQ(UTexpandStringEval(out, "[`none`]", sizeof(out), tableLookup,
                                 evaluate),
              0);
    EXPECT_STREQ(out, "[]");
    // Unclosed: the expansion stops cleanly.
    EXPECT_EQ(UTexpandStringEval(out, "x`open", sizeof(out), tableLookup,
                                 evaluate),
              0);
    EXPECT_STREQ(out, "x");
}

TEST_F(UT_EnvTest, ExpansionOverflowIsBoundedAndEnded)
{
    char out[8];
    // Filled with a visible character so that a missing terminator shows up and isn't hidden by
    // zeros already there.
    memset(out, 'Z', sizeof(out));
    EXPECT_EQ(UTexpandString(out, "abcdefghij", sizeof(out), tableLookup), -1);
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_EQ(UTexpandString(out, "$LONG", sizeof(out), tableLookup), -1);
    EXPECT_STREQ(out, "0123456");
    // Output that reaches size - 1 characters stops the expansion as an
    // overflow, even when the source ends there; one character less fits.
    EXPECT_EQ(UTexpandString(out, "abcdefg", sizeof(out), tableLookup), -1);
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_EQ(UTexpandString(out, "abcdef", sizeof(out), tableLookup), 0);
    EXPECT_STREQ(out, "abcdef");
    EXPECT_EQ(UTexpandString(out, "$X\\$X", sizeof(out), tableLookup), 1);
    EXPECT_STREQ(out, "ME$X");
    // ME-ME-! is 7 characters, which is size - 1, so the result is -1 although the text is
    // complete.
    EXPECT_EQ(UTexpandString(out, "$X-$X-!", sizeof(out), tableLookup), -1);
    EXPECT_STREQ(out, "ME-ME-!");
    // Size 1 has room for the terminator alone: an empty source fits, and a single character
    // overflows. With size 0 not even the terminator fits.
    EXPECT_EQ(UTexpandString(out, "", 1, tableLookup), 0);
    EXPECT_EQ(UTexpandString(out, "x", 1, tableLookup), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(UTexpandString(out, "x", 0, tableLookup), -1);

    // Deeply nested braces neither recurse without limit nor overrun.
    std::string deep;
    for (int i = 0; i < 10000; i++)
        deep += "${";
    deep += "X";
    for (int i = 0; i < 10000; i++)
        deep += "}";
    // Larger than the source, so that running out of room can't be the cause of a -1. The check
    // below asks only that the call returns without overflow, not for a certain text.
    std::vector<char> big(deep.size() + 16);
    int n = UTexpandString(big.data(), deep.c_str(), (int)big.size(),
                           tableLookup);
    EXPECT_GE(n, 0);
}

// ---------------------------------------------------------------------------
// Word splitting

TEST_F(UT_EnvTest, SplitArgsWordsQuotesAndCapacity)
{
    char text[] = "a \"b c\" d\n";
    char *words[4];
    // The newline separates words here, unlike in the process starters above. The capacity
    // includes the closing null pointer, so three words need four slots and the three slots of
    // words2 are too few.
    ASSERT_EQ(UTsplitArgs(text, words, 4), 3);
    EXPECT_STREQ(words[0], "a");
    EXPECT_STREQ(words[1], "b c");
    EXPECT_STREQ(words[2], "d");
    EXPECT_EQ(words[3], nullptr);

    char text2[] = "a \"b c\" d";
    char *words2[3];
    EXPECT_EQ(UTsplitArgs(text2, words2, 3), -1);

    char text3[] = "  \t\n";
    char *words3[2];
    EXPECT_EQ(UTsplitArgs(text3, words3, 2), 0);
    EXPECT_EQ(words3[0], nullptr);

    char text4[] = "\"say \\\"hi\\\"\" \"open";
    char *words4[4];
    ASSERT_EQ(UTsplitArgs(text4, words4, 4), 2);
    // Escaped quotes don't end the word and keep their backslashes. The unclosed quote after it
    // runs to the end of the text.
    EXPECT_STREQ(words4[0], "say \\\"hi\\\"");
    EXPECT_STREQ(words4[1], "open");

    char text5[] = "x";
    char *words5[1];
    // The only slot is needed for the null pointer, so even one word doesn't fit.
    EXPECT_EQ(UTsplitArgs(text5, words5, 1), -1);
}

// Cook, movie and sound threads read variables while the main thread sets
// them: a reader sees a value set or the one before it, and a value it holds
// stays readable after the variable changes or goes.
TEST_F(UT_EnvTest, ReadersInOtherThreadsSeeWholeValues)
{
    UTsetEnv("KV_ENV_SHARED", "aa");
    // Kept across the replacements and the removal below to check that old text stays readable.
    const char *held = UTgetEnv("KV_ENV_SHARED");
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, wrong{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const char *v = UTgetEnv("KV_ENV_SHARED");
            if (!v || (strcmp(v, "aa") && strcmp(v, "bb")))
                wrong++;
            // The result doesn't matter: this looks up a name that appears and disappears while
            // the table grows and shrinks.
            UTgetEnv("KV_ENV_MANY_3");
            reads++;
        }
    });
    // Waits for the first read, so that the writes below don't finish before the reader has
    // started.
    while (reads.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < 300; i++) {
        const std::string name = "KV_ENV_MANY_" + std::to_string(i);
        // New names make the table grow while the next line replaces a value in it, so the reader
        // meets both kinds of change.
        UTsetEnv(name.c_str(), "x");
        UTsetEnv("KV_ENV_SHARED", i % 2 ? "aa" : "bb");
    }
    for (int i = 0; i < 300; i++)
        UTunsetEnv(("KV_ENV_MANY_" + std::to_string(i)).c_str());
    // Must come before the join, since the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_STREQ(held, "aa");
    UTunsetEnv("KV_ENV_SHARED");
    EXPECT_STREQ(held, "aa");
}

} // namespace
