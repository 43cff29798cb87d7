/*
 * Checks how UT_Args sorts a program's words into options, their arguments and the words left
 * over, and how it joins them into one command line again. Each test builds its words with Argv,
 * hands count and pointers to UT_Args, and calls parse with an option string before reading argc,
 * argv, found and argp. A parse that fails shows as an argc of -1.
 */
#include "util/UT_Args.h"
#include "util/UT_Getopt.h"
#include "util/UT_String.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Words;

using kvtest::Argv;

// A failed parse leaves argc at -1, so the loop does not run and the result is empty.
Words rest(const UT_Args &a)
{
    Words w;
    for (int i = 0; i < a.argc(); ++i)
        w.push_back(a.argv(i));
    return w;
}

TEST(UT_ArgsTest, Parse)
{
    struct Case {
        const char *options;
        Words in;
        Words out;     // remaining words; empty when the parse fails
        const char *found; // letters and their word index, e.g. "a1b2"
        Words args;    // arguments of the last letter in found
    } cases[] = {
        {"ab:", {"prog", "-a", "-b", "x", "y"}, {"prog", "y"}, "a1b2", {"x"}},
        {"p::", {"prog", "-p", "1", "2", "z"}, {"prog", "z"}, "p1", {"1", "2"}},
        {"p::", {"prog", "-p1", "2", "z"}, {"prog", "z"}, "p1", {"1", "2"}},
        {"a", {"prog", "-a", "-x", "y"}, {"prog", "-x", "y"}, "a1", {}},
        {"ab", {"prog", "-ax", "y"}, {"prog", "-ax", "y"}, "a1", {}},
        {"abc:", {"prog", "-abcV", "w"}, {"prog", "w"}, "a1b1c1", {"V"}},
        {"a", {"prog", "--", "-a"}, {"prog", "-a"}, "", {}},
        {"a", {"prog", "-", "-a"}, {"prog", "-", "-a"}, "", {}},
        {"a", {"prog", "x", "-a"}, {"prog", "x", "-a"}, "", {}},
        {"a", {"prog", "-a"}, {"prog"}, "a1", {}},
        {"a:", {"prog", "-a", ""}, {"prog"}, "a1", {""}},
        {"a", {"prog", "-:"}, {"prog", "-:"}, "", {}},
    };
    for (const Case &c : cases) {
        Argv v(c.in);
        UT_Args a(v.argc(), v.argv());
        a.parse(c.options);
        EXPECT_EQ(c.out, rest(a)) << c.options << " " << c.in[1];
        // The pointer array must end in a null at the new, smaller count, as the argv of main
        // does.
        EXPECT_EQ(nullptr, a.argv()[a.argc()]);
        std::string found;
        // Letters are visited in code order, so the expected text lists them that way and not in
        // the order of the words.
        for (int ch = 0; ch < 128; ++ch)
            if (a.found(ch))
                found += char(ch) + std::to_string(a.found(ch));
        EXPECT_EQ(c.found, found) << c.options;
        if (!found.empty()) {
            // The last letter sits just before the last digit: in "a1b2" that is position 2, 'b'.
            // This holds only while word indices have one digit.
            int last = found[found.size() - 2];
            Words args;
            for (int k = 0; k < UT_Args::MAX_OPTION_ARGS && a.argp(last, k);
                 ++k)
                args.push_back(a.argp(last, k));
            EXPECT_EQ(c.args, args) << c.options;
        }
    }
}

TEST(UT_ArgsTest, MissingArgumentFailsTheParse)
{
    Argv v({"prog", "-a", "-o"});
    UT_Args a(v.argc(), v.argv());
    a.parse("ao:");
    // The option before the failing one stays recorded, while the one lacking its argument does
    // not.
    EXPECT_EQ(-1, a.argc());
    EXPECT_EQ(0, a.found('o'));
    EXPECT_EQ(1, a.found('a'));

    Argv w({"prog", "-p", "1"});
    // Two colons ask for two arguments, and one is too few.
    UT_Args b(w.argc(), w.argv());
    b.parse("p::");
    EXPECT_EQ(-1, b.argc());

    // Nothing happens with no option string or no words to parse.
    Argv x({"prog"});
    UT_Args c(x.argc(), x.argv());
    c.parse("a");
    c.parse(nullptr);
    EXPECT_EQ(1, c.argc());
}

TEST(UT_ArgsTest, FoundIndexBeyond255)
{
    // Word indices above 255 are kept whole: a byte-wide index would wrap
    // 256 to 0, reporting a found option as absent, and 300 to word 44.
    Words in{"prog"};
    // The words are "-a" at 1 to 299 and "-b" at 300; a repeated option reports its last place.
    for (int i = 0; i < 299; ++i)
        in.push_back("-a");
    in.push_back("-b");
    Argv v(in);
    UT_Args a(v.argc(), v.argv());
    a.parse("ab");
    EXPECT_EQ(299, a.found('a'));
    EXPECT_EQ(300, a.found('b'));
    EXPECT_EQ(1, a.argc());
}

TEST(UT_ArgsTest, CommandLine)
{
    Argv v({"prog", "-b", "two words", "-a", "say \"hi\"", "", "-c"});
    UT_Args a(v.argc(), v.argv());
    a.parse("ab:");
    // Options come first, in letter order. Parsing stopped at the word with quotes, so "-c" stays
    // an ordinary word at the end.
    const std::string want =
        "prog -a -b \"two words\" \"say \\\"hi\\\"\" \"\" -c";
    char buf[128];
    ASSERT_EQ(1, a.toCommandLine(buf, sizeof(buf)));
    EXPECT_EQ(want, buf);

    // The line with its NUL must fit exactly.
    std::vector<char> small(want.size() + 1);
    EXPECT_EQ(1, a.toCommandLine(small.data(), int(small.size())));
    EXPECT_EQ(want, small.data());
    EXPECT_EQ(0, a.toCommandLine(small.data(), int(want.size())));
    EXPECT_EQ(0, a.toCommandLine(buf, 0));

    UT_String s;
    a.toString(s);
    EXPECT_STREQ(want.c_str(), s.buffer());

    // A line longer than the first buffer of the string form.
    std::string longWord(3000, 'x');
    Argv w({"prog", longWord, longWord});
    UT_Args b(w.argc(), w.argv());
    UT_String t;
    b.toString(t);
    EXPECT_EQ("prog " + longWord + " " + longWord, std::string(t.buffer()));
}

} // namespace
