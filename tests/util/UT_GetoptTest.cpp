#include "tests/support/KvTestSupport.h"
#include "util/UT_Args.h"
#include "util/UT_Getopt.h"
#include "util/UT_String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Words;
using kvtest::Argv;

} // namespace

TEST(UT_GetoptTest, Sequence)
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
        // A missing argument moves optind past the word: left on it, the
        // next call would scan "-o" again and a caller looping until -1
        // would get '?' forever.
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

TEST(UT_GetoptTest, MessagesAndNewVectors)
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
