#include "UT_Args.h"
#include "UT_Getopt.h"
#include "UT_String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Words;

// Holds the strings that an argument vector points into.
struct Argv {
    explicit Argv(const Words &w) : words(w)
    {
        for (std::string &s : words)
            ptrs.push_back(&s[0]);
        ptrs.push_back(nullptr);
    }
    int argc() const { return int(words.size()); }
    char **argv() { return ptrs.data(); }
    Words words;
    std::vector<char *> ptrs;
};

Words rest(const UT_Args &a)
{
    Words w;
    for (int i = 0; i < a.argc(); ++i)
        w.push_back(a.argv(i));
    return w;
}

TEST(UT_Args, Parse)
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
        EXPECT_EQ(nullptr, a.argv()[a.argc()]);
        std::string found;
        for (int ch = 0; ch < 128; ++ch)
            if (a.found(ch))
                found += char(ch) + std::to_string(a.found(ch));
        EXPECT_EQ(c.found, found) << c.options;
        if (!found.empty()) {
            int last = found[found.size() - 2];
            Words args;
            for (int k = 0; k < UT_Args::MAX_OPTION_ARGS && a.argp(last, k);
                 ++k)
                args.push_back(a.argp(last, k));
            EXPECT_EQ(c.args, args) << c.options;
        }
    }
}

TEST(UT_Args, MissingArgumentFailsTheParse)
{
    Argv v({"prog", "-a", "-o"});
    UT_Args a(v.argc(), v.argv());
    a.parse("ao:");
    EXPECT_EQ(-1, a.argc());
    EXPECT_EQ(0, a.found('o'));
    EXPECT_EQ(1, a.found('a'));

    Argv w({"prog", "-p", "1"});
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

TEST(UT_Args, FoundIndexBeyond255)
{
    // Word indices above 255 are kept whole.
    Words in{"prog"};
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

TEST(UT_Args, CommandLine)
{
    Argv v({"prog", "-b", "two words", "-a", "say \"hi\"", "", "-c"});
    UT_Args a(v.argc(), v.argv());
    a.parse("ab:");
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

TEST(UT_Getopt, Sequence)
{
    struct Step {
        int answer;
        int optind;
        const char *optarg; // null: not checked
    };
    struct Case {
        const char *options;
        Words in;
        std::vector<Step> steps;
    } cases[] = {
        {"ab", {"prog", "-ab", "c"}, {{'a', 1, ""}, {'b', 2, ""}, {-1, 2, nullptr}}},
        {"o:v", {"prog", "-ofile", "-v", "x"},
         {{'o', 2, "file"}, {'v', 3, ""}, {-1, 3, nullptr}}},
        {"o:", {"prog", "-o", "file", "x"}, {{'o', 3, "file"}, {-1, 3, nullptr}}},
        {"o:", {"prog", "-o"}, {{'?', 2, ""}, {-1, 2, nullptr}}},
        {":o:", {"prog", "-o"}, {{':', 2, ""}}},
        {"a", {"prog", "-xa", "-a"}, {{'?', 2, nullptr}, {'a', 3, ""}, {-1, 3, nullptr}}},
        {"a", {"prog", "-", "-a"}, {{'?', 2, nullptr}, {'a', 3, ""}}},
        {"a", {"prog", "--", "-a"}, {{-1, 2, nullptr}}},
        {"a", {"prog", "x", "-a"}, {{-1, 1, nullptr}}},
        {"a", {"prog"}, {{-1, 1, nullptr}}},
    };
    opterr = 0;
    for (const Case &c : cases) {
        Argv v(c.in);
        UTgetoptReset();
        int n = 0;
        for (const Step &s : c.steps) {
            int got = UTgetopt(v.argc(), v.argv(), c.options);
            EXPECT_EQ(s.answer, got) << c.options << " step " << n;
            EXPECT_EQ(s.optind, optind) << c.options << " step " << n;
            if (s.optarg) {
                ASSERT_NE(nullptr, optarg);
                EXPECT_STREQ(s.optarg, optarg) << c.options << " step " << n;
            }
            ++n;
        }
    }
    EXPECT_EQ(-1, UTgetopt(1, nullptr, nullptr));
    opterr = 1;
}

TEST(UT_Getopt, MessagesAndNewVectors)
{
    Argv v({"prog", "-z", "-o"});
    UTgetoptReset();
    opterr = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ('?', UTgetopt(v.argc(), v.argv(), "o:"));
    EXPECT_EQ('z', optopt);
    EXPECT_EQ('?', UTgetopt(v.argc(), v.argv(), "o:"));
    EXPECT_EQ("Illegal option -- z\r\nOption requires an argument -- o\r\n",
              testing::internal::GetCapturedStderr());

    // Part-way through a word, a caller that starts over on another vector
    // must not have the old letter position applied to a shorter word.
    Argv w({"prog", "-abcdef"});
    UTgetoptReset();
    EXPECT_EQ('a', UTgetopt(w.argc(), w.argv(), "abcdef"));
    EXPECT_EQ('b', UTgetopt(w.argc(), w.argv(), "abcdef"));
    Argv x({"prog", "-c"});
    optind = 1;
    EXPECT_EQ('c', UTgetopt(x.argc(), x.argv(), "abcdef"));
    EXPECT_EQ(-1, UTgetopt(x.argc(), x.argv(), "abcdef"));
}

} // namespace
