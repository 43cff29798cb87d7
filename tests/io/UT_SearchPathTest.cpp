#include "io/UT_SearchPath.h"

#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

class UT_SearchPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *vars[] = {"KELVO_PATH", "KELVO", "HOME", "KFS",
                              "KELVO_GEO_PATH", "KELVO_SEARCH_PATH",
                              "KELVO_PIC_PATH", "XDG_CONFIG_HOME"};
        for (const char *v : vars)
        {
            const char *old = UTgetEnv(v);
            mySaved[v] = std::make_pair(old != nullptr, old ? old : "");
        }
        // No defaults from the user's own key store.
        UTsetEnv("XDG_CONFIG_HOME", myDir.file("config").c_str());
        myCwd = fs::current_path();
    }
    void TearDown() override
    {
        fs::current_path(myCwd);
        for (auto &it : mySaved)
        {
            if (it.second.first)
                UTsetEnv(it.first.c_str(), it.second.second.c_str());
            else
                UTunsetEnv(it.first.c_str());
        }
        UTbuildSearchPath();
    }

    std::string make(const std::string &rel, const std::string &text = "x")
    {
        std::string p = myDir.file(rel);
        fs::create_directories(fs::path(p).parent_path());
        EXPECT_TRUE(kvtest::writeFile(p, text));
        return p;
    }
    std::string mkdir(const std::string &rel)
    {
        std::string p = myDir.file(rel);
        fs::create_directories(p);
        return p;
    }

    kvtest::ScratchDir myDir;
    fs::path myCwd;
    std::map<std::string, std::pair<bool, std::string>> mySaved;
};

TEST_F(UT_SearchPathTest, MainPathFindsFirstAndAllInOrder)
{
    std::string a = mkdir("A"), b = mkdir("B");
    make("A/f.txt");
    make("B/f.txt");
    make("B/only.txt");
    UTsetEnv("KELVO_PATH", (a + ";" + b).c_str());

    char buf[UT_PATH_BUFSIZE];
    EXPECT_EQ(UTfindPathFile("f.txt", buf), buf);
    EXPECT_EQ(std::string(buf), a + "/f.txt");
    char *owned = UTfindPathFile("only.txt", nullptr);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(std::string(owned), b + "/only.txt");
    free(owned);
    EXPECT_EQ(UTfindPathFile("missing.txt", buf), nullptr);
    EXPECT_EQ(UTfindPathFile(nullptr, buf), nullptr);
    // A readable folder is a match like a file: the UI path is made of
    // the "config" folders of the search path.
    mkdir("B/sub");
    ASSERT_EQ(UTfindPathFile("sub", buf), buf);
    EXPECT_EQ(std::string(buf), b + "/sub");

    char *all[4];
    ASSERT_EQ(UTfindAllPathFiles("f.txt", all, 4), 2);
    EXPECT_EQ(std::string(all[0]), a + "/f.txt");
    EXPECT_EQ(std::string(all[1]), b + "/f.txt");
    EXPECT_EQ(all[2], nullptr);
    free(all[0]);
    free(all[1]);
    ASSERT_EQ(UTfindAllPathFiles("f.txt", all, 2), 1);
    EXPECT_EQ(std::string(all[0]), a + "/f.txt");
    EXPECT_EQ(all[1], nullptr);
    free(all[0]);

    // KELVO_PATH is read at every lookup.
    UTsetEnv("KELVO_PATH", b.c_str());
    ASSERT_NE(UTfindPathFile("f.txt", buf), nullptr);
    EXPECT_EQ(std::string(buf), b + "/f.txt");
}

TEST_F(UT_SearchPathTest, PathListElements)
{
    std::string a = mkdir("A");
    make("A/f.txt");
    make("f.txt");
    fs::current_path(myDir.path());
    char buf[UT_PATH_BUFSIZE];

    struct Case
    {
        std::string path;
        std::string name;
        std::string expected; // empty: not found
    } cases[] = {
        {a + "/", "f.txt", a + "/f.txt"},          // no second "/"
        {a + "/;", "f.txt", a + "/f.txt"},         // a final ";" adds nothing
        {";" + a, "f.txt", "f.txt"},               // empty: current folder
        {"/nonexistent;" + a, "f.txt", a + "/f.txt"},
        {"", "f.txt", ""},
        {a, "./f.txt", "./f.txt"},                 // explicit, never searched
        {a, "./g.txt", ""},
        {a, "../nothing.txt", ""},
        {"/nonexistent", a + "/f.txt", a + "/f.txt"},
        {a, "sub/../f.txt", a + "/sub/../f.txt"},
    };
    // "sub" must exist for the system to resolve "sub/..".
    mkdir("A/sub");
    for (const Case &c : cases)
    {
        int found = UTfindFileInPathList(c.name.c_str(), c.path.c_str(), buf);
        EXPECT_EQ(found, c.expected.empty() ? 0 : 1) << c.path << " " << c.name;
        if (found)
        {
            EXPECT_EQ(std::string(buf), c.expected) << c.path << " " << c.name;
        }
    }

    // An explicit readable name gives one entry, and the list is ended
    // with a null entry here too: every caller reads the array up to its
    // null, so a single entry without one would send it past what the
    // lookup wrote (the loose entries of its own array).
    char *all[3] = {nullptr, nullptr, (char *)"sentinel"};
    ASSERT_EQ(UTfindAllFilesInPathList("./f.txt", a.c_str(), all, 3), 1);
    EXPECT_STREQ(all[0], "./f.txt");
    EXPECT_EQ(all[1], nullptr);
    free(all[0]);
}

TEST_F(UT_SearchPathTest, OverlongNamesAreNotTakenAndNeverOverrun)
{
    std::string a = mkdir("A");
    UTsetEnv("KELVO_PATH", a.c_str());
    std::string longName(3000, 'n');
    char buf[UT_PATH_BUFSIZE];
    EXPECT_EQ(UTfindPathFile(longName.c_str(), buf), nullptr);
    std::string longPath(5000, 'p');
    EXPECT_EQ(UTfindFileInPathList("x", longPath.c_str(), buf), 0);
    // Overlong matches are not taken: handed back cut they would name
    // another file. The kind lookup never fails and falls back to the
    // name, cut to the buffer rather than written past its end.
    char *r = UTfindFileInSearchPath(nullptr, ".", nullptr, longName.c_str(),
                                     buf);
    EXPECT_EQ(r, buf);
    EXPECT_EQ(strlen(buf), (size_t)UT_PATH_BUFSIZE - 1);
}

TEST_F(UT_SearchPathTest, DefaultPathFromKelvoHomeAndKfs)
{
    std::string home = mkdir("home");
    std::string proj = mkdir("proj");
    UTunsetEnv("KELVO_PATH");
    UTunsetEnv("KELVO");
    UTsetEnv("HOME", home.c_str());
    UTsetEnv("KFS", "R");
    UTbuildSearchPath();
    EXPECT_STREQ(UTgetDefaultSearchPath(),
                 "R/kelvo;R/kelvo/config;R/kelvo/config/Applications;"
                 "R/kelvo/config/Audio;R/kelvo/config/Cursors;"
                 "R/kelvo/config/Icons;R/bin");

    mkdir("home/kelvo");
    mkdir("proj/kelvo");
    UTsetEnv("KELVO", proj.c_str());
    UTsetEnv("KFS", "C:\\inst");
    UTbuildSearchPath();
    std::string expected = proj + "/kelvo;" + home + "/kelvo;" +
                           "C:/inst/kelvo;C:/inst/kelvo/config;"
                           "C:/inst/kelvo/config/Applications;"
                           "C:/inst/kelvo/config/Audio;"
                           "C:/inst/kelvo/config/Cursors;"
                           "C:/inst/kelvo/config/Icons;C:/inst/bin";
    EXPECT_EQ(std::string(UTgetDefaultSearchPath()), expected);

    UTunsetEnv("KFS");
    UTunsetEnv("KELVO");
    UTunsetEnv("HOME");
    UTbuildSearchPath();
    EXPECT_EQ(std::string(UTgetDefaultSearchPath()).substr(0, 15),
              "/kfs/kelvo;/kfs");

    // With KELVO_PATH set the default is built only on request.
    UTsetEnv("KFS", "S");
    UTsetEnv("KELVO_PATH", "/x");
    UTbuildSearchPath();
    EXPECT_EQ(std::string(UTgetDefaultSearchPath()).substr(0, 8), "S/kelvo;");
}

TEST_F(UT_SearchPathTest, DefaultPathServesLookupWithoutKelvoPath)
{
    std::string home = mkdir("home");
    make("home/kelvo/res.txt");
    UTunsetEnv("KELVO_PATH");
    UTunsetEnv("KELVO");
    UTsetEnv("HOME", home.c_str());
    UTsetEnv("KFS", myDir.file("inst").c_str());
    UTbuildSearchPath();
    char buf[UT_PATH_BUFSIZE];
    ASSERT_NE(UTfindPathFile("res.txt", buf), nullptr);
    EXPECT_EQ(std::string(buf), home + "/kelvo/res.txt");
}

TEST_F(UT_SearchPathTest, KindLookupOrder)
{
    std::string m1 = mkdir("m1"), m2 = mkdir("m2");
    std::string mine = mkdir("mine");
    make("m2/geo/box.kvg");
    make("m1/geo/other.kvg");
    make("mine/box.kvg");
    make("cwd/box.kvg");
    make("cwd/caret/c.kvg");
    fs::current_path(myDir.file("cwd"));
    UTsetEnv("KELVO_PATH", (m1 + ";" + m2).c_str());
    UTunsetEnv("KELVO_GEO_PATH");
    char buf[UT_PATH_BUFSIZE];

    // The current folder comes before any geo folder of the main path.
    UTfindFileInSearchPath("KELVO_GEO_PATH", ".;@/geo", nullptr, "box.kvg",
                           buf);
    EXPECT_STREQ(buf, "./box.kvg");
    fs::remove(myDir.file("cwd/box.kvg"));
    UTfindFileInSearchPath("KELVO_GEO_PATH", ".;@/geo", nullptr, "box.kvg",
                           buf);
    EXPECT_EQ(std::string(buf), m2 + "/geo/box.kvg");

    // "&" stands for the default elements.
    UTsetEnv("KELVO_GEO_PATH", (mine + ";&").c_str());
    UTfindFileInSearchPath("KELVO_GEO_PATH", ".;@/geo", nullptr, "box.kvg",
                           buf);
    EXPECT_EQ(std::string(buf), mine + "/box.kvg");
    UTfindFileInSearchPath("KELVO_GEO_PATH", ".;@/geo", nullptr, "other.kvg",
                           buf);
    EXPECT_EQ(std::string(buf), m1 + "/geo/other.kvg");

    // An empty element is the current folder, tried in its place: the name
    // alone, as a path text's empty element stands for. Formatting it as
    // element + "/" + name would look the name up at the root of the file
    // system instead.
    make("cwd/box.kvg");
    UTsetEnv("KELVO_GEO_PATH", (";" + mine).c_str());
    UTfindFileInSearchPath("KELVO_GEO_PATH", ".;@/geo", nullptr, "box.kvg",
                           buf);
    EXPECT_STREQ(buf, "box.kvg");

    // An empty element of the main path is the current folder for "@/"
    // as well: "@/geo" then means the folder geo here, not /geo.
    make("cwd/geo/inside.kvg");
    UTunsetEnv("KELVO_GEO_PATH");
    UTsetEnv("KELVO_PATH", (";" + m1).c_str());
    UTfindFileInSearchPath("KELVO_GEO_PATH", "@/geo", nullptr, "inside.kvg",
                           buf);
    EXPECT_STREQ(buf, "geo/inside.kvg");
    UTsetEnv("KELVO_PATH", (m1 + ";" + m2).c_str());

    // Unlike a path list, the kind lookup joins element and name as
    // "%s/%s": an element ending in "/" keeps it, and so does a main path
    // folder before "@/".
    UTsetEnv("KELVO_GEO_PATH", (mine + "/").c_str());
    UTfindFileInSearchPath("KELVO_GEO_PATH", ".", nullptr, "box.kvg", buf);
    EXPECT_EQ(std::string(buf), mine + "//box.kvg");
    UTunsetEnv("KELVO_GEO_PATH");
    UTsetEnv("KELVO_PATH", (m1 + "/;" + m2).c_str());
    UTfindFileInSearchPath("KELVO_GEO_PATH", "@/geo/", nullptr, "other.kvg",
                           buf);
    EXPECT_EQ(std::string(buf), m1 + "//geo//other.kvg");
    UTsetEnv("KELVO_PATH", (m1 + ";" + m2).c_str());

    // An empty variable counts as unset.
    UTsetEnv("KELVO_GEO_PATH", "");
    UTfindFileInSearchPath("KELVO_GEO_PATH", "^", "caret", "c.kvg", buf);
    EXPECT_STREQ(buf, "caret/c.kvg");

    // Nothing found, and explicit names: the name itself, as an owned copy.
    char *r = UTfindFileInSearchPath("KELVO_GEO_PATH", ".;@/geo", nullptr,
                                     "none.kvg", nullptr);
    EXPECT_STREQ(r, "none.kvg");
    free(r);
    r = UTfindFileInSearchPath(nullptr, ".", nullptr, "/abs/none.kvg",
                               nullptr);
    EXPECT_STREQ(r, "/abs/none.kvg");
    free(r);
    EXPECT_EQ(UTfindFileInSearchPath(nullptr, ".", nullptr, nullptr, buf),
              nullptr);
}

TEST_F(UT_SearchPathTest, KindSearchPathVariables)
{
    UTunsetEnv("KELVO_PIC_PATH");
    UTunsetEnv("KELVO_SEARCH_PATH");
    EXPECT_STREQ(UTgetKindSearchPath("PIC"),
                 "$KELVO/kelvo/$USER;$KELVO/kelvo;$HOME/kelvo;$KFS/kelvo");
    EXPECT_STREQ(UTgetKindSearchPath(nullptr),
                 "$KELVO/kelvo/$USER;$KELVO/kelvo;$HOME/kelvo;$KFS/kelvo");
    UTsetEnv("KELVO_SEARCH_PATH", "$HOME/s");
    EXPECT_STREQ(UTgetKindSearchPath("PIC"), "$HOME/s");
    UTsetEnv("KELVO_PIC_PATH", "$HOME/p");
    EXPECT_STREQ(UTgetKindSearchPath("PIC"), "$HOME/p");
    EXPECT_STREQ(UTgetKindSearchPath(nullptr), "$HOME/s");
}

} // namespace
