#include "io/UT_FilePath.h"

#include "sys/SYS_File.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"

namespace {

class UT_FilePathTest : public testing::Test {
protected:
    void SetUp() override
    {
        home = scratch.file("home");
        kfs = scratch.file("kfs");
        SYSmkdir(home.c_str());
        SYSmkdir(kfs.c_str());
        SYSmkdir((home + "/kelvo").c_str());
        SYSmkdir((kfs + "/kelvo").c_str());
        const char *old = UTgetEnv("HOME");
        savedHome = old ? old : "";
        UTsetEnv("HOME", home.c_str());
        path.setPath((home + "/kelvo;" + kfs + "/kelvo").c_str());
    }
    void TearDown() override { UTsetEnv("HOME", savedHome.c_str()); }

    void put(const std::string &file, const std::string &text)
    {
        ASSERT_TRUE(kvtest::writeFile(file, text));
    }
    std::vector<std::string> readAll()
    {
        std::vector<std::string> lines;
        char buf[256];
        while (path.readLine(buf, sizeof buf))
            lines.push_back(buf);
        return lines;
    }
    std::vector<std::string> visible()
    {
        std::vector<std::string> out;
        path.applyHiding();
        for (int i = 0; i < path.getFileCount(1); i++)
            out.push_back(path.getFile(i, 1)->getFullPath());
        return out;
    }

    kvtest::ScratchDir scratch;
    std::string home, kfs, savedHome;
    UT_FilePath path;
};

} // namespace

TEST_F(UT_FilePathTest, HigherPriorityCopyWins)
{
    put(kfs + "/kelvo/view.pref", "installed\n");
    put(home + "/kelvo/view.pref", "mine\n");
    path.setPattern("view.pref");
    EXPECT_EQ(path.getFileCount(0), 2);
    EXPECT_EQ(visible(), std::vector<std::string>{home + "/kelvo/view.pref"});
    EXPECT_EQ(readAll(), std::vector<std::string>{"mine\n"});
}

TEST_F(UT_FilePathTest, AppendAndHide)
{
    put(kfs + "/kelvo/view.pref", "a\nb\n");
    put(home + "/kelvo/view.pref.append", "c\n");
    path.setPattern("view.pref");
    EXPECT_EQ(visible().size(), 2u);
    EXPECT_EQ(readAll(), (std::vector<std::string>{"a\n", "b\n", "c\n"}));

    put(home + "/kelvo/view.pref.hide", "");
    path.rescan();
    EXPECT_EQ(path.getFileCount(0), 3);
    // The hide file removes the installed copy; the append file above it
    // in the same folder is ordered after the hide file and stays.
    std::vector<std::string> lines = readAll();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "a\n"), 0);
}

TEST_F(UT_FilePathTest, HideRemovesLowerCopies)
{
    put(kfs + "/kelvo/view.pref", "installed\n");
    put(home + "/kelvo/view.pref.hide", "never read\n");
    path.setPattern("view.pref");
    EXPECT_TRUE(visible().empty());
    EXPECT_TRUE(readAll().empty());
    UT_PathFile *f = path.getFile(1, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isHide());
    EXPECT_STREQ(f->getFileName(), "view.pref");
    EXPECT_STREQ(f->getBaseName(), "view");
    EXPECT_STREQ(f->getExtension(), "pref");
    EXPECT_EQ(f->getDirIndex(), 1); // $HOME/kelvo: the higher priority
}

TEST_F(UT_FilePathTest, NoChangesInMidRead)
{
    put(kfs + "/kelvo/view.pref", "1\n2\n");
    path.setPattern("view.pref");
    char buf[64];
    ASSERT_NE(path.readLine(buf, sizeof buf), nullptr);
    EXPECT_EQ(std::string(path.getCurrentFile()), kfs + "/kelvo/view.pref");
    testing::internal::CaptureStderr();
    EXPECT_EQ(path.setPattern("other"), 0);
    EXPECT_EQ(path.setPath("/nowhere"), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "UT_FilePath: Can't change file pattern in mid-read.\r\n"
                   "UT_FilePath: Can't change file path in mid-read.\r\n");
    EXPECT_STREQ(path.getPattern(), "view.pref");
    ASSERT_NE(path.readLine(buf, sizeof buf), nullptr);
    EXPECT_EQ(path.readLine(buf, sizeof buf), nullptr);
    EXPECT_EQ(path.setPattern("other"), 1);
}

TEST_F(UT_FilePathTest, PatternsOrderAndSaveDirectory)
{
    put(kfs + "/kelvo/file10.pref", "");
    put(kfs + "/kelvo/file2.pref", "");
    put(home + "/kelvo/file2.pref.nosave", "");
    put(home + "/kelvo/file2.pref", "");
    put(kfs + "/kelvo/other.txt", "");
    path.setPattern("file*.pref");
    ASSERT_EQ(path.getFileCount(0), 4);
    // file2 before file10 (numbers by value), lower priority first, the
    // nosave copy before the plain one of its folder.
    EXPECT_EQ(std::string(path.getFile(0, 0)->getFullPath()),
              kfs + "/kelvo/file2.pref");
    EXPECT_EQ(std::string(path.getFile(1, 0)->getFullPath()),
              home + "/kelvo/file2.pref.nosave");
    EXPECT_TRUE(path.getFile(1, 0)->isNoSave());
    EXPECT_EQ(std::string(path.getFile(2, 0)->getFullPath()),
              home + "/kelvo/file2.pref");
    EXPECT_EQ(std::string(path.getFile(3, 0)->getFullPath()),
              kfs + "/kelvo/file10.pref");
    EXPECT_EQ(visible().size(), 2u);

    EXPECT_EQ(std::string(path.getSaveDirectory()), home + "/kelvo");
    EXPECT_EQ(path.getSaveDirectoryIndex(), 1);

    // A folder that does not exist yet still gets its entry.
    path.setPath((home + "/kelvo/new/deeper;" + kfs + "/kelvo").c_str());
    path.setSubdirectory("icons");
    EXPECT_STREQ(path.getSubdirectory(), "/icons");
    ASSERT_EQ(path.getDirectoryCount(), 2);
    EXPECT_EQ(std::string(path.getDirectory(1)),
              home + "/kelvo/new/deeper/icons");
    EXPECT_EQ(path.getFileCount(0), 0);
}

TEST_F(UT_FilePathTest, WildcardInFolderComponent)
{
    SYSmkdir((kfs + "/kelvo/a1").c_str());
    SYSmkdir((kfs + "/kelvo/a2").c_str());
    SYSmkdir((kfs + "/kelvo/b1").c_str());
    put(kfs + "/kelvo/a1/x.ui", "");
    put(kfs + "/kelvo/a2/x.ui", "");
    put(kfs + "/kelvo/b1/x.ui", "");
    path.setPattern("a*/x.ui");
    EXPECT_EQ(path.getFileCount(0), 2);
}

TEST(UT_PathFileTest, ValuesThatCannotBeWorkedOutAreReported)
{
    struct Case {
        const char *fullPath;
        const char *extension;
        const char *report;
    };
    const Case cases[] = {
        {"/cfg/view.pref.append", "pref", ""},
        {"/cfg/README", "", "Unable to compute extension of pathfile\n"},
        {"", "",
         "Unable to compute resource file's extension.\n"
         "Unable to compute extension of pathfile\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fullPath);
        UT_PathFile f(nullptr, c.fullPath, 0);
        testing::internal::CaptureStderr();
        f.isAppend();
        EXPECT_STREQ(f.getExtension(), c.extension);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
    }
}

// Copies of one name in one folder: ".nosave" before every other copy,
// ".hide" and ".append" after the plain one; a ".hide" and an ".append"
// copy cannot be ordered and are reported. The order decides which copy
// a ".hide" removes, so the ".nosave" copy must not follow its ".hide".
TEST_F(UT_FilePathTest, OrderOfSuffixCopiesInOneFolder)
{
    struct Case {
        const char *sub;
        std::vector<std::string> files; // written in this order
        std::vector<std::string> order; // expected order, "" when unordered
        const char *report;
    };
    const char *const err = "There is an error in the logic of comparefileinfos\r\n";
    const Case cases[] = {
        {"c1", {"x.hide", "x.nosave"}, {"x.nosave", "x.hide"}, ""},
        {"c2", {"x.append", "x.nosave"}, {"x.nosave", "x.append"}, ""},
        {"c3", {"x.nosave", "x"}, {"x.nosave", "x"}, ""},
        {"c4", {"x.append", "x"}, {"x", "x.append"}, ""},
        {"c5", {"x.hide", "x"}, {"x", "x.hide"}, ""},
        {"c6", {"x.hide", "x.append"}, {}, err},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sub);
        std::string dir = home + "/kelvo/" + c.sub;
        SYSmkdir(dir.c_str());
        for (const std::string &f : c.files)
            put(dir + "/" + f, "");
        path.setSubdirectory(c.sub);
        path.setPattern("x*");
        testing::internal::CaptureStderr();
        path.rescan();
        std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
        if (!*c.report) {
            EXPECT_EQ(report, "");
        }
        ASSERT_EQ(path.getFileCount(0), int(c.files.size()));
        for (size_t i = 0; i < c.order.size(); i++)
            EXPECT_EQ(std::string(path.getFile(int(i), 0)->getFullPath()),
                      dir + "/" + c.order[i]);
    }
    // The ".hide" copy, ordered last, hides the ".nosave" copy before it.
    path.setSubdirectory("c1");
    EXPECT_TRUE(visible().empty());
}

// "x01" and "x1" are ordered as equal names, so a copy of "x01" in a
// middle folder sits between the two copies of "x1": the higher copy of
// "x1" still hides the lower one, and only two files are read.
TEST_F(UT_FilePathTest, NamesOrderedAsEqualDoNotKeepACopyVisible)
{
    std::string mid = scratch.file("mid");
    SYSmkdir(mid.c_str());
    path.setPath((home + "/kelvo;" + mid + ";" + kfs + "/kelvo").c_str());
    put(kfs + "/kelvo/x1", "installed\n");
    put(mid + "/x01", "other\n");
    put(home + "/kelvo/x1", "mine\n");
    path.setPattern("x*");
    ASSERT_EQ(path.getFileCount(0), 3);
    EXPECT_EQ(visible(), (std::vector<std::string>{mid + "/x01", home + "/kelvo/x1"}));
    EXPECT_EQ(readAll(), (std::vector<std::string>{"other\n", "mine\n"}));
}
