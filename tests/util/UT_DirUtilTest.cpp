/*
 * Runs the path helpers on real files in a scratch folder: tests of paths, creating and listing
 * folders, writing paths with variables, and the file dialog. The fixture keeps tests apart, since
 * they change the working directory, the environment and the shared error manager. The dialog test
 * installs process-wide hooks that find their script through one global pointer, so the pointer
 * has to be set before a showing and the old hooks put back at the end.
 */
#include "util/UT_DirUtil.h"

#include "sys/SYS_Dialog.h"
#include "tests/support/KvSavedEnv.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_PtrArray.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// TearDown runs before the members are destroyed, so the process has already left the scratch
// folder when myDir goes.
class UT_DirUtilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        myCwd = fs::current_path();
        // UTmakeDirectory answers 0 while an error is held, so an error left by an earlier test
        // would make a later one fail.
        UTgetErrorManager()->clearErrors();
    }
    void TearDown() override
    {
        fs::current_path(myCwd);
        UTgetErrorManager()->clearErrors();
    }

    // Whether permission bits restrict this process (they do not for root).
    bool permissionsApply()
    {
        std::string d = myDir.file("probe");
        fs::create_directory(d);
        fs::permissions(d, fs::perms::owner_write, fs::perm_options::remove);
        // Root can create the file in spite of the missing write bit, and then the answer is
        // false.
        bool blocked = !kvtest::writeFile(d + "/f", "x");
        fs::permissions(d, fs::perms::owner_write, fs::perm_options::add);
        fs::remove_all(d);
        return blocked;
    }

    kvtest::ScratchDir myDir;
    fs::path myCwd;
    kvtest::SavedEnv mySaved{"KELVO", "KT", "KV_DIR_VAR"};
};

TEST_F(UT_DirUtilTest, PathTests)
{
    std::string file = myDir.file("f.txt");
    ASSERT_TRUE(kvtest::writeFile(file, "x"));
    // The relative paths among the cases below are looked up from here.
    fs::current_path(myDir.path());

    EXPECT_EQ(UTisDirectory(myDir.path().c_str()), 1);
    EXPECT_EQ(UTisDirectory(file.c_str()), 0);
    EXPECT_EQ(UTisDirectory(myDir.file("none").c_str()), 0);
    EXPECT_EQ(UTisDirectory(nullptr), 0);

    EXPECT_EQ(UTisReadableFile(file.c_str()), 1);
    EXPECT_EQ(UTisReadableFile(myDir.file("none").c_str()), 0);
    EXPECT_EQ(UTisReadableFile(nullptr), 0);

    // A path that does not exist is judged by the nearest folder above it that does. For
    // "no/such/deep/x" that is the scratch folder, which can be written, so the answer is 1
    // although three folders are missing.
    struct Case
    {
        std::string path;
        int writable, replaceable;
    } cases[] = {
        {file, 1, 1},
        {myDir.file("missing.txt"), 1, 1},
        {myDir.file("no/such/deep/x"), 1, 1},
        {"nofolder/x", 1, 1},      // the search ends at "."
        {"nofolder/x///", 1, 1},
        {"f.txt", 1, 1},
        {".", 1, 1},               // its own folder
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(UTisWritablePath(c.path.c_str()), c.writable) << c.path;
        EXPECT_EQ(UTcanReplaceFile(c.path.c_str()), c.replaceable) << c.path;
    }
    EXPECT_EQ(UTisWritablePath(nullptr), 0);
    EXPECT_EQ(UTcanReplaceFile(nullptr), 0);

    // The cases above have been checked by now, so a skip leaves out only the ones that rest on
    // permission bits.
    if (!permissionsApply())
        GTEST_SKIP() << "permission bits do not apply to this user";
    std::string ro = myDir.file("ro");
    fs::create_directory(ro);
    ASSERT_TRUE(kvtest::writeFile(ro + "/in.txt", "x"));
    std::string locked = myDir.file("locked.txt");
    ASSERT_TRUE(kvtest::writeFile(locked, "x"));
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::remove);
    fs::permissions(ro, fs::perms::owner_write, fs::perm_options::remove);
    // The nearest existing folder is "ro", which has lost its write bit.
    EXPECT_EQ(UTisWritablePath((ro + "/new/x").c_str()), 0);
    // A missing file gives 1 even in a folder that cannot be written, so this answer does not
    // promise that the file can be created. UTisWritablePath is the one that looks at the folder
    // then.
    EXPECT_EQ(UTcanReplaceFile((ro + "/new.txt").c_str()), 1); // missing
    // The file itself can be written here, and its folder decides. In the next check the folder
    // can be written, and the file decides.
    EXPECT_EQ(UTcanReplaceFile((ro + "/in.txt").c_str()), 0);  // folder
    EXPECT_EQ(UTcanReplaceFile(locked.c_str()), 0);            // file
    EXPECT_EQ(UTisWritablePath(locked.c_str()), 0);
    // Deleting "in.txt" needs write permission on its folder, so without this the scratch folder
    // could not be emptied. "locked.txt" needs no such step, because its own folder kept the bit.
    fs::permissions(ro, fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(UT_DirUtilTest, MakeDirectoryCreatesParentsAndStopsAtFiles)
{
    std::string base = myDir.path();
    // The doubled slash counts as one separator, and all three levels are made in one call.
    EXPECT_EQ(UTmakeDirectory((base + "/a//b/c").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(base + "/a/b/c"));
    EXPECT_EQ(UTmakeDirectory((base + "/a/b/c/").c_str()), 1); // exists
    EXPECT_EQ(UTgetErrorSeverity(), 0);

    fs::current_path(base);
    EXPECT_EQ(UTmakeDirectory("rel/one"), 1);
    EXPECT_TRUE(fs::is_directory(base + "/rel/one"));

    ASSERT_TRUE(kvtest::writeFile(base + "/a/file", "x"));
    // "file" stands where a folder is needed, so nothing is made below it and an error is
    // recorded.
    EXPECT_EQ(UTmakeDirectory((base + "/a/file/d/e").c_str()), 0);
    EXPECT_FALSE(fs::exists(base + "/a/file/d"));
    int idx = UTfindError("Common", 18);
    ASSERT_GE(idx, 0);
    EXPECT_GE(UTgetErrorSeverity(), 3);

    // An error already held makes the answer 0 as well.
    EXPECT_EQ(UTmakeDirectory((base + "/x").c_str()), 0);
    // The folder is made all the same, so a 0 does not mean that nothing was created. A caller who
    // needs the answer for this one call has to clear the errors first.
    EXPECT_TRUE(fs::is_directory(base + "/x"));
    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(UTmakeDirectory(nullptr), 0);

    // /proc takes no new folders, even from root, so this failure does not depend on permission
    // bits.
    EXPECT_EQ(UTmakeDirectory("/proc/kv-no-such/x"), 0);
    EXPECT_GE(UTgetErrorSeverity(), 3);
}

// Takes the listed names out as sorted strings, since a directory has no fixed order. The entries
// are heap strings owned by the caller and are freed here, while the array keeps its old pointers,
// so its entries must not be read afterwards.
std::vector<std::string>
names(UT_PtrArray &a)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < a.count(); i++)
    {
        out.push_back((char *)a[i]);
        free(a[i]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(UT_DirUtilTest, ListDirectorySplitsFilesAndFolders)
{
    std::string base = myDir.path();
    ASSERT_TRUE(kvtest::writeFile(base + "/f1", "x"));
    ASSERT_TRUE(kvtest::writeFile(base + "/f2", "x"));
    fs::create_directory(base + "/d1");

    UT_PtrArray files, folders;
    ASSERT_EQ(UTlistDirectory(base.c_str(), &files, &folders), 0);
    EXPECT_EQ(names(files), (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(names(folders), (std::vector<std::string>{"d1"}));

    // A null array means that kind of entry is not wanted.
    UT_PtrArray onlyFolders;
    ASSERT_EQ(UTlistDirectory(base.c_str(), nullptr, &onlyFolders), 0);
    EXPECT_EQ(names(onlyFolders), (std::vector<std::string>{"d1"}));

    EXPECT_EQ(UTlistDirectory((base + "/none").c_str(), &files, nullptr), -1);
    EXPECT_EQ(UTlistDirectory(nullptr, &files, nullptr), -1);
}

TEST_F(UT_DirUtilTest, ExpandAndCollapsePaths)
{
    UTsetEnv("KV_DIR_VAR", "/p/q");
    // The second argument picks the slash for the whole result, the variable's value included: 1
    // gives "/" throughout, and 0 turns even "/p/q" into "\p\q".
    EXPECT_EQ(UTexpandPath("$KV_DIR_VAR\\geo/a", 1), "/p/q/geo/a");
    EXPECT_EQ(UTexpandPath("$KV_DIR_VAR\\geo/a", 0), "\\p\\q\\geo\\a");
    EXPECT_EQ(UTexpandPath(nullptr, 1), "");

    std::string proj = myDir.file("proj");
    UTsetEnv("KELVO", proj.c_str());
    UTsetEnv("KT", myDir.file("inst/kelvo").c_str());
    // A null or empty variable leaves KELVO and KT to be tried. A variable is named with its
    // dollar sign. Dots are resolved before the comparison, so "proj/geo/../pic/a.pic" is matched
    // as "proj/pic/a.pic".
    struct Case
    {
        std::string path;
        const char *variable;
        std::string expected;
    } cases[] = {
        {proj + "/geo/box.kvg", nullptr, "$KELVO/geo/box.kvg"},
        {proj + "/geo/../pic/a.pic", "", "$KELVO/pic/a.pic"},
        {proj, nullptr, "$KELVO"},
        // Only whole folders collapse: a match by characters alone would
        // write "$KELVOect/x", which names another variable and no longer
        // expands to the path.
        {proj + "ect/x", nullptr, proj + "ect/x"},
        // Folder names differ by case here: "/PROJ" is another folder
        // than "/proj", and writing it as $KELVO would name the wrong one.
        {myDir.file("PROJ/x"), nullptr, myDir.file("PROJ/x")},
        {myDir.file("inst/kelvo/x"), nullptr, "$KT/x"},
        {proj + "/geo/box.kvg", "$KV_DIR_VAR", "$KELVO/geo/box.kvg"},
        {"/p/q/r", "$KV_DIR_VAR", "$KV_DIR_VAR/r"},
        {"/elsewhere/x", "$KV_DIR_VAR", "/elsewhere/x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UTcollapsePath(c.path.c_str(), c.variable), c.expected)
            << c.path;
    // A variable whose folder holds KELVO's takes the path first.
    UTsetEnv("KV_DIR_VAR", myDir.path().c_str());
    // Both variables match this path, and "$KELVO/a" would be shorter, but the variable passed in
    // wins.
    EXPECT_EQ(UTcollapsePath((proj + "/a").c_str(), "$KV_DIR_VAR"),
              "$KV_DIR_VAR/proj/a");
}

TEST_F(UT_DirUtilTest, FileDialogIsCancelledWithoutToolkit)
{
    // This test installs no dialog, and the empty text it gets is the same answer a cancelled
    // dialog gives.
    EXPECT_EQ(UTshowFileDialog("Open", "$KELVO/geo/x.kvg", "*.kvg", 1,
                               nullptr, 1),
              "");
    EXPECT_EQ(UTshowFileDialog("Save", nullptr, nullptr, 0, nullptr, 0),
              "");
}

// What the installed dialog was shown, and what it answers in turn.
struct DialogScript
{
    // Entry n of answers and of choices serves showing n, so both need at least as many entries as
    // there are showings.
    std::vector<int> answers;          // SYS_DIALOG_* per showing
    std::vector<std::string> choices;  // the name written before each answer
    std::vector<std::string> shown;    // the name each showing started on
    std::string filter;                // the filter text, NULs included
    // A value no case expects, so a dialog that was never called is noticed.
    int open = -1;
    size_t size = 0;
    // Each message the user was shown: title, text, whether it belongs to
    // the dialog's owner, and how many showings came before it.
    std::vector<std::string> told;
};
// The hooks are plain functions and can capture nothing, so they reach the running case's script
// through this pointer. It is null outside the loop.
DialogScript *theScript = nullptr;

int recordedMessage(void *owner, const char *title, const char *text)
{
    // The test passes the script's own address as the dialog's owner, so comparing with it shows
    // whether the message was given the same owner.
    DialogScript &d = *theScript;
    d.told.push_back(std::string(title) + "|" + text + "|" +
                     (owner == &d ? "owned" : "unowned") + "|after " +
                     std::to_string(d.shown.size()));
    return 1;
}

int scriptedDialog(const char *, char *buf, size_t size, const char *filter, int open, void *)
{
    DialogScript &d = *theScript;
    // Taken before the name is added, so the first showing is turn 0.
    const size_t turn = d.shown.size();
    d.shown.push_back(buf);
    d.size = size;
    d.open = open;
    d.filter.clear();
    // The filter is a run of NUL-ended strings closed by an empty one. Each string is stored with
    // a "|" after it, so the pattern "*.kvg" arrives as "All|*.*|*.kvg|*.kvg|".
    if (filter)
        for (const char *p = filter; *p; p += strlen(p) + 1)
            d.filter.append(p).append(1, '|');
    // The name is written even when the answer is a cancel or a failure, which shows that the
    // caller ignores the buffer then.
    snprintf(buf, size, "%s", d.choices[turn].c_str());
    return d.answers[turn];
}

TEST_F(UT_DirUtilTest, FileDialogAnswersThroughTheInstalledDialog)
{
    std::string proj = myDir.file("proj");
    UTsetEnv("KELVO", proj.c_str());
    UTsetEnv("KT", myDir.file("inst").c_str());
    // In the case rejected once, the dialog starts on "a.kvs" and refuses "bad", the user is told
    // after showing 1, and showing 2 starts on an empty name and gives "/tmp/b.kvs".
    struct Case
    {
        const char *what;
        const char *initial;
        const char *pattern;
        int open, keep;
        std::vector<int> answers;
        std::vector<std::string> choices;
        std::string result;
        std::vector<std::string> shown;
        std::string filter;
        std::vector<std::string> told;
    } cases[] = {
        {"kept variable", "$KELVO/geo/x.kvg", "*.kvg", 1, 1, {SYS_DIALOG_OK},
         {proj + "/geo/box.kvg"}, "$KELVO/geo/box.kvg", {proj + "/geo/x.kvg"},
         "All|*.*|*.kvg|*.kvg|", {}},
        {"as chosen without keepVariables", "$KELVO/geo/x.kvg", nullptr, 0, 0,
         {SYS_DIALOG_OK}, {proj + "/geo/../geo/box.kvg"}, proj + "/geo/../geo/box.kvg",
         {proj + "/geo/x.kvg"}, "", {}},
        {"rejected name: shown again on an empty name", "a.kvs", "*.kvs", 0, 0,
         {SYS_DIALOG_INVALID_NAME, SYS_DIALOG_OK}, {"bad", "/tmp/b.kvs"}, "/tmp/b.kvs",
         {"a.kvs", ""}, "All|*.*|*.kvs|*.kvs|", {"Invalid Filename|bad|owned|after 1"}},
        {"rejected twice: told each time, then cancelled", "a.kvs", nullptr, 0, 0,
         {SYS_DIALOG_INVALID_NAME, SYS_DIALOG_INVALID_NAME, SYS_DIALOG_CANCELLED},
         {"bad", "worse", "x"}, "", {"a.kvs", "", ""}, "",
         {"Invalid Filename|bad|owned|after 1", "Invalid Filename|worse|owned|after 2"}},
        {"cancel", "a.kvs", nullptr, 1, 1, {SYS_DIALOG_CANCELLED}, {"x"}, "", {"a.kvs"}, "", {}},
        {"failure", "a.kvs", nullptr, 1, 1, {SYS_DIALOG_FAILED}, {"x"}, "", {"a.kvs"}, "", {}},
    };
    // The hooks belong to the whole process, so the old ones are kept and put back for the tests
    // that follow.
    const SYS_FileDialogHook old = SYSgetFileDialogHook();
    const SYS_MessageHook oldMessage = SYSgetMessageHook();
    SYSsetFileDialogHook(scriptedDialog);
    SYSsetMessageHook(recordedMessage);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh script for each case starts the turns and the recorded texts from nothing.
        DialogScript d;
        d.answers = c.answers;
        d.choices = c.choices;
        theScript = &d;
        EXPECT_EQ(UTshowFileDialog("T", c.initial, c.pattern, c.open, &d, c.keep),
                  c.result);
        EXPECT_EQ(d.shown, c.shown);
        EXPECT_EQ(d.told, c.told);
        EXPECT_EQ(d.filter, c.filter);
        EXPECT_EQ(d.open, c.open);
        EXPECT_EQ(d.size, 512u);
    }
    theScript = nullptr;
    SYSsetFileDialogHook(old);
    SYSsetMessageHook(oldMessage);
}

} // namespace
