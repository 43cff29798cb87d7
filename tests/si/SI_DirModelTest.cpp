#include "si/SI_DirModel.h"

#include "sys/SYS_File.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<std::string> sortedNames(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(SI_DirModelTest, RootsAreDrivesSlashesAndShareRoots)
{
    struct Case
    {
        const char *path;
        int root;
    };
    const Case cases[] = {
        {"C:", 1},       {"C:/", 1},        {"C://", 1},          {"C:/data", 0},
        {"C:data", 0},   {"/", 1},          {"///", 1},           {"/tmp", 0},
        {"//host/share/", 1}, {"//host/share", 0}, {"//host/share/dir", 0},
        {"//host/", 0},  {"relative", 0},   {"", 0},              {nullptr, 0},
        {"1:/", 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        EXPECT_EQ(SIisRootPath(c.path), c.root);
    }
}

std::string expandForTest(const char *text)
{
    if (std::string(text) == "$LONG")
        return std::string(9000, 'x');
    return std::string(text) == "$NAME" ? "sub/real" : text;
}

TEST(SI_DirModelTest, SplitKeepsTheSlashOfRootsOnly)
{
    struct Case
    {
        const char *path;
        int ok;
        const char *dir;
        const char *last;
    };
    const Case cases[] = {
        {"C:/data/shots", 1, "C:/data", "shots"},
        {"C:/name", 1, "C:/", "name"},
        {"/name", 1, "/", "name"},
        {"//host/share/name", 1, "//host/share/", "name"},
        {"//host/share/dir/name", 1, "//host/share/dir", "name"},
        {"$HOME/shots", 1, "$HOME", "shots"},
        {"a/$NAME", 1, "a/sub", "real"},
        {"dir/", 0, "", ""},
        {"plain", 0, "", ""},
        {".", 0, "", ""},
        {nullptr, 0, "", ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        std::string dir, last;
        ASSERT_EQ(SIsplitPath(c.path, dir, last, expandForTest), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(dir, c.dir);
            EXPECT_EQ(last, c.last);
        }
    }
    // The expanded path holds at most 8191 characters.
    std::string dir, last;
    ASSERT_EQ(SIsplitPath("a/$LONG", dir, last, expandForTest), 1);
    EXPECT_EQ(dir, "a");
    EXPECT_EQ(last, std::string(8189, 'x'));
}

TEST(SI_DirModelTest, ExpansionTakesVariablesAndHomeOnly)
{
    UTsetEnv("SI_DIRMODEL_T", "/x y");
    const char *home = UTgetEnv("HOME");
    ASSERT_TRUE(home);
    struct Case
    {
        const char *in;
        std::string out;
    };
    const Case cases[] = {
        {"$SI_DIRMODEL_T/a", "/x y/a"},
        {"${SI_DIRMODEL_T}b", "/x yb"},
        {"~/k", std::string(home) + "/k"},
        {"a~b", "a~b"},
        {"`echo hi`/x", "`echo hi`/x"},
        {"$(echo hi)", "$(echo hi)"},
        {"\"q\"\\sub", "\"q\"/sub"},
        {"$SI_DIRMODEL_UNSET_X/z", "/z"},
        {"cost$", "cost$"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(SIexpandPath(c.in), c.out);
    }
}

// A model of no file system: its stamp, scan answer and listing are set
// by the test, and it records the access modes asked for.
class ScriptedDirModel : public SI_DirModel
{
public:
    explicit ScriptedDirModel(const char *path) : SI_DirModel(path) {}
    int changeDir(const char *) override { return 0; }
    int exists(const char *, int *) override { return 0; }
    int checkAccess(const char *, int mode) override
    {
        modes.push_back(mode);
        return 1;
    }
    int64_t stamp() override { return stampValue; }
    int scan() override
    {
        scans++;
        addDirectory("d");
        for (const char *n : {"a.tif", "b.jpg"})
            addFile(n);
        return scanAnswer;
    }
    int64_t stampValue = 5;
    int scanAnswer = 1;
    int scans = 0;
    std::vector<int> modes;
};

TEST(SI_DirModelTest, SharedBehaviourOfEveryModel)
{
    ScriptedDirModel model("/data");
    // The buffer gets the path only when it has room for it and its end.
    char buf[8];
    memset(buf, '#', sizeof(buf));
    EXPECT_STREQ(model.getDir(buf, 5), "/data");
    EXPECT_EQ(buf[0], '#');
    EXPECT_STREQ(model.getDir(buf, 6), "/data");
    EXPECT_STREQ(buf, "/data");
    ScriptedDirModel none(nullptr);
    EXPECT_EQ(none.getDir(buf, sizeof(buf)), nullptr);
    EXPECT_EQ(none.isRoot(nullptr), 0);

    EXPECT_EQ(model.isWritable("/data/x"), 1);
    EXPECT_EQ(model.modes, (std::vector<int>{7}));
    EXPECT_EQ(model.makeDir("/data/new"), 0);
    EXPECT_EQ(model.canView(), 0);
    EXPECT_EQ(model.setPath("/data"), 1);

    // A failed scan answers 0 and keeps what it listed, ".." first; the
    // next rescan tries again.
    model.scanAnswer = 0;
    EXPECT_EQ(model.rescan(), 0);
    EXPECT_EQ(model.directories(), (std::vector<std::string>{"..", "d"}));
    EXPECT_EQ(model.files(), (std::vector<std::string>{"a.tif", "b.jpg"}));
    EXPECT_EQ(model.getScannedPath(), "");
    model.scanAnswer = 1;
    EXPECT_EQ(model.rescan(), 1);
    EXPECT_EQ(model.getScanStamp(), 5);
    EXPECT_EQ(model.getScannedPath(), "/data");
    // Same stamp and path: nothing is rebuilt. A new stamp, a new path or
    // a cleared stamp rebuilds.
    EXPECT_EQ(model.rescan(), 0);
    EXPECT_EQ(model.scans, 2);
    model.stampValue = 6;
    EXPECT_EQ(model.rescan(), 1);
    model.setPath("/");
    EXPECT_EQ(model.rescan(), 1);
    EXPECT_EQ(model.directories(), (std::vector<std::string>{"d"}));
    model.resetStamp();
    EXPECT_EQ(model.rescan(), 1);
    EXPECT_EQ(model.scans, 5);
    model.clearLists();
    EXPECT_TRUE(model.directories().empty());
    EXPECT_TRUE(model.files().empty());
}

class SI_LocalDirModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char real[4096];
        ASSERT_EQ(SYSrealPath(scratch.path().c_str(), real, sizeof(real)), 0);
        root = real;
        ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/sub/deep").c_str(), 0755), 0);
        for (const char *n : {"a.tif", "b.jpg", "c.txt", "d.bak", "we(ird$\"q.tif"})
            ASSERT_TRUE(kvtest::writeFile(root + "/" + n, "x"));
    }
    kvtest::ScratchDir scratch;
    std::string root;
};

// The model lists and moves by absolute paths and leaves the process's
// working folder alone: that folder is one for the whole player, whose
// cooks and loaders may run on other threads with relative paths, and a
// synth's dialog may change nothing of the process's environment.
TEST_F(SI_LocalDirModelTest, ListsWithoutMovingTheProcess)
{
    char before[4096];
    ASSERT_EQ(SYSgetCwd(before, sizeof(before)), 0);
    SI_LocalDirModel model(root.c_str());
    ASSERT_EQ(model.rescan(), 1);
    // ".." comes first; the rest as the file system lists them.
    ASSERT_FALSE(model.directories().empty());
    EXPECT_EQ(model.directories()[0], "..");
    EXPECT_EQ(sortedNames(model.directories()), (std::vector<std::string>{"..", "sub"}));
    EXPECT_EQ(sortedNames(model.files()),
              sortedNames({"a.tif", "b.jpg", "c.txt", "d.bak", "we(ird$\"q.tif"}));

    ASSERT_EQ(model.changeDir("sub"), 1);
    EXPECT_EQ(model.getPath(), root + "/sub");
    ASSERT_EQ(model.changeDir(".."), 1);
    EXPECT_EQ(model.getPath(), root);
    EXPECT_EQ(model.changeDir("no-such"), 0);
    EXPECT_EQ(model.changeDir("a.tif"), 0);
    EXPECT_EQ(model.changeDir(""), 0);
    EXPECT_EQ(model.getPath(), root);

    char after[4096];
    ASSERT_EQ(SYSgetCwd(after, sizeof(after)), 0);
    EXPECT_STREQ(before, after);
}

TEST_F(SI_LocalDirModelTest, RescanRebuildsOnlyWhenTheFolderChanged)
{
    SI_LocalDirModel model(root.c_str());
    EXPECT_EQ(model.rescan(), 1);
    EXPECT_EQ(model.rescan(), 0);
    EXPECT_EQ(model.getScanCount(), 1);
    // An entry added within the same second still counts: a stamp of whole
    // seconds would keep the old lists and hide the new file.
    ASSERT_TRUE(kvtest::writeFile(root + "/new.tif", "x"));
    EXPECT_EQ(model.rescan(), 1);
    EXPECT_NE(std::find(model.files().begin(), model.files().end(), "new.tif"),
              model.files().end());
    // Asking for a rebuild (pattern changed) rebuilds.
    model.setPattern("*.tif");
    model.resetStamp();
    EXPECT_EQ(model.rescan(), 1);
    EXPECT_EQ(model.getScanCount(), 3);

    // A folder that cannot be described answers the failure stamp.
    SI_LocalDirModel gone((root + "/missing").c_str());
    EXPECT_EQ(gone.stamp(), SI_DIR_STAMP_FAILED);
    EXPECT_EQ(gone.rescan(), 0);
}

TEST_F(SI_LocalDirModelTest, PatternsMatchAsFnmatchWithExclusions)
{
    // Expected lists computed with Python's fnmatch.fnmatchcase, a later
    // "^pattern" taking out what earlier ones let in.
    struct Case
    {
        const char *pattern;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"*.tif, *.jpg", {"a.tif", "b.jpg", "we(ird$\"q.tif"}},
        {"*, ^*.bak", {"a.tif", "b.jpg", "c.txt", "we(ird$\"q.tif"}},
        {"?.t*", {"a.tif", "c.txt"}},
        // A blank separates patterns as a comma does; matching heeds case.
        {"*.tif *.jpg", {"a.tif", "b.jpg", "we(ird$\"q.tif"}},
        {"*.TIF", {}},
        {"", {"a.tif", "b.jpg", "c.txt", "d.bak", "we(ird$\"q.tif"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.pattern);
        SI_LocalDirModel model(root.c_str());
        model.setPattern(c.pattern);
        ASSERT_EQ(model.rescan(), 1);
        EXPECT_EQ(sortedNames(model.files()), sortedNames(c.files));
    }
}

// Each filter sees the names of its own kind with its own data; ".." is
// never offered. A file the filter passes still has to match the pattern.
// A null filter lets every name in again.
struct SeenNames
{
    std::vector<std::string> names;
};

int keepNamesWithout_b(const char *name, void *data)
{
    SeenNames *seen = static_cast<SeenNames *>(data);
    seen->names.emplace_back(name);
    return strchr(name, 'b') == nullptr;
}

int refuseAll(const char *name, void *data)
{
    static_cast<SeenNames *>(data)->names.emplace_back(name);
    return 0;
}

TEST_F(SI_LocalDirModelTest, FiltersDecideWhichNamesEnterTheLists)
{
    SI_LocalDirModel model(root.c_str());
    SeenNames files, dirs;
    model.setFileFilter(keepNamesWithout_b, &files);
    model.setDirFilter(refuseAll, &dirs);
    model.setPattern("*.tif, *.txt, *.jpg");
    ASSERT_EQ(model.rescan(), 1);
    EXPECT_EQ(sortedNames(files.names),
              sortedNames({"a.tif", "b.jpg", "c.txt", "d.bak", "we(ird$\"q.tif"}));
    EXPECT_EQ(dirs.names, (std::vector<std::string>{"sub"}));
    EXPECT_EQ(model.directories(), (std::vector<std::string>{".."}));
    EXPECT_EQ(sortedNames(model.files()), sortedNames({"a.tif", "c.txt", "we(ird$\"q.tif"}));

    model.setFileFilter(nullptr, &files);
    model.setDirFilter(nullptr, &dirs);
    model.setPattern("");
    model.resetStamp();
    files.names.clear();
    dirs.names.clear();
    ASSERT_EQ(model.rescan(), 1);
    EXPECT_TRUE(files.names.empty());
    EXPECT_TRUE(dirs.names.empty());
    EXPECT_EQ(sortedNames(model.directories()), (std::vector<std::string>{"..", "sub"}));
    EXPECT_EQ(model.files().size(), 5u);
}

TEST_F(SI_LocalDirModelTest, MakeDirAnswersWhetherItMadeOne)
{
    SI_LocalDirModel model(root.c_str());
    EXPECT_EQ(model.makeDir("fresh"), 1);
    int isDir = 0;
    EXPECT_EQ(model.exists((root + "/fresh").c_str(), &isDir), 1);
    EXPECT_EQ(isDir, 1);
    EXPECT_EQ(model.makeDir("fresh"), 0);
    EXPECT_EQ(model.makeDir("a.tif"), 0);
    EXPECT_EQ(model.makeDir("no/such/parent"), 0);
    EXPECT_EQ(model.makeDir(""), 0);
    EXPECT_EQ(model.makeDir(nullptr), 0);
}

TEST_F(SI_LocalDirModelTest, ExistsTakesRelativeNamesInTheScannedFolder)
{
    SI_LocalDirModel model(root.c_str());
    ASSERT_EQ(model.rescan(), 1);
    int isDir = -1;
    EXPECT_EQ(model.exists("sub", &isDir), 1);
    EXPECT_EQ(isDir, 1);
    EXPECT_EQ(model.exists("a.tif", &isDir), 1);
    EXPECT_EQ(isDir, 0);
    isDir = 7;
    EXPECT_EQ(model.exists("zzz", &isDir), 0);
    EXPECT_EQ(isDir, 7);
    EXPECT_EQ(model.exists((root + "/sub/deep").c_str(), &isDir), 1);
    EXPECT_EQ(model.exists(nullptr, &isDir), 0);

    EXPECT_EQ(model.checkAccess("a.tif", 1), 1);
    ASSERT_EQ(chmod((root + "/a.tif").c_str(), 0444), 0);
    if (geteuid() != 0)
    {
        EXPECT_EQ(model.checkAccess("a.tif", 1), 1);
        EXPECT_EQ(model.checkAccess("a.tif", 4), 0);
        EXPECT_EQ(model.isWritable("a.tif"), 0);
        // Write access alone: 2 and 4 ask for it, 1 does not.
        ASSERT_EQ(chmod((root + "/b.jpg").c_str(), 0222), 0);
        EXPECT_EQ(model.checkAccess("b.jpg", 1), 0);
        EXPECT_EQ(model.checkAccess("b.jpg", 2), 1);
        EXPECT_EQ(model.checkAccess("b.jpg", 4), 1);
        EXPECT_EQ(model.isWritable("b.jpg"), 0);
    }
}

TEST_F(SI_LocalDirModelTest, RootsHaveNoParentEntry)
{
    SI_LocalDirModel model("/");
    ASSERT_EQ(model.rescan(), 1);
    EXPECT_EQ(std::count(model.directories().begin(), model.directories().end(), ".."), 0);
    EXPECT_EQ(model.isRoot(nullptr), 1);
}

TEST_F(SI_LocalDirModelTest, ConfinedModelSeesOnlyItsFolder)
{
    ASSERT_EQ(symlink("/etc", (root + "/sub/out").c_str()), 0);
    ASSERT_EQ(symlink("/etc/hostname", (root + "/sub/host").c_str()), 0);
    SI_LocalDirModel model((root + "/sub").c_str());
    model.setConfinement((root + "/sub").c_str());
    ASSERT_EQ(model.rescan(), 1);
    EXPECT_EQ(sortedNames(model.directories()), (std::vector<std::string>{"..", "deep"}));
    EXPECT_TRUE(model.files().empty());
    EXPECT_EQ(model.changeDir(".."), 0);
    EXPECT_EQ(model.changeDir("out"), 0);
    EXPECT_EQ(model.changeDir("deep"), 1);
    EXPECT_EQ(model.exists("/etc/hostname", nullptr), 0);
    EXPECT_EQ(model.exists((root + "/a.tif").c_str(), nullptr), 0);
}

// The viewer is the command of ZORB_FILE_VIEWER (words of its own, then
// the file as one argument, whatever its name holds); one that cannot
// start is reported on the error stream.
TEST_F(SI_LocalDirModelTest, ViewerGetsTheFileAsOneArgument)
{
    const std::string out = root + "/argv.txt";
    const std::string script =
        "import sys\nopen(" + std::string("'") + out +
        "', 'a').write(repr(sys.argv[0]) + '\\n')\n";
    const std::string weird = "we(ird$\"q 'x'.py";
    ASSERT_TRUE(kvtest::writeFile(root + "/" + weird, script));
    UTsetEnv("ZORB_FILE_VIEWER", "/usr/bin/python3 -B");
    SI_LocalDirModel model(root.c_str());
    EXPECT_EQ(model.canView(), 1);
    model.viewFile(weird.c_str());
    std::string got;
    for (int i = 0; i < 200 && got.empty(); i++)
    {
        usleep(50000);
        kvtest::readFile(out, got);
    }
    // Python's repr of the path it was started on.
    std::string expected = "'" + root + "/we(ird$\"q \\'x\\'.py'\n";
    EXPECT_EQ(got, expected);

    UTsetEnv("ZORB_FILE_VIEWER", "/nonexistent/viewer");
    testing::internal::CaptureStderr();
    model.viewFile("a.tif");
    model.viewFile(""); // starts nothing, says nothing
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Error running /nonexistent/viewer\nArgument list:\n   0: "
                   "/nonexistent/viewer\n   1: " + root + "/a.tif\n");
    UTsetEnv("ZORB_FILE_VIEWER", "");
}

// Without ZORB_FILE_VIEWER the viewer is the program "lookfile", found on
// PATH. Stand-ins for it and for the desktop opener log which one started
// and on what.
TEST_F(SI_LocalDirModelTest, WithoutAViewerSetLookfileIsStarted)
{
    const std::string bin = root + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    const std::string log = root + "/started.log";
    for (const char *program : {"lookfile", "xdg-open"})
    {
        const std::string script = bin + "/" + program;
        ASSERT_TRUE(kvtest::writeFile(script, "#!/bin/sh\nprintf '%s %s\\n' " +
                                                  std::string(program) + " \"$1\" >> '" +
                                                  log + "'\n"));
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    }
    const char *path = UTgetEnv("PATH");
    const std::string savedPath = path ? path : "";
    UTsetEnv("PATH", (bin + ":" + savedPath).c_str());
    UTunsetEnv("ZORB_FILE_VIEWER");
    SI_LocalDirModel model(root.c_str());
    model.viewFile("a.tif");
    std::string got;
    for (int i = 0; i < 200 && got.empty(); i++)
    {
        usleep(50000);
        kvtest::readFile(log, got);
    }
    UTsetEnv("PATH", savedPath.c_str());
    EXPECT_EQ(got, "lookfile " + root + "/a.tif\n");
}

// A confined model is a synth's chooser: it offers no viewer and starts
// none, even for a file inside its folder.
TEST_F(SI_LocalDirModelTest, ConfinedModelStartsNoViewer)
{
    const std::string out = root + "/started.txt";
    const std::string script = "open('" + out + "', 'a').write('x')\n";
    ASSERT_TRUE(kvtest::writeFile(root + "/sub/run.py", script));
    UTsetEnv("ZORB_FILE_VIEWER", "/usr/bin/python3 -B");
    SI_LocalDirModel model((root + "/sub").c_str());
    model.setConfinement((root + "/sub").c_str());
    EXPECT_EQ(model.canView(), 0);
    ASSERT_EQ(model.exists("run.py", nullptr), 1);
    model.viewFile("run.py");
    usleep(500000);
    std::string got;
    EXPECT_FALSE(kvtest::readFile(out, got) && !got.empty());
    UTsetEnv("ZORB_FILE_VIEWER", "");
}

} // namespace
