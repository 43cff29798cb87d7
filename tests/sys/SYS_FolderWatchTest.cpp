#include "sys/SYS_File.h"
#include "sys/SYS_FolderWatch.h"
#include "sys/SYS_Session.h"

#include "tests/support/KvTestSupport.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The kernel's list of this process's folder watches: watch number by
// watched inode, read from the inotify descriptors in /proc/self/fdinfo.
// A watch removed and added again gets a new number.
std::map<unsigned long, int>
kernelWatches()
{
    std::map<unsigned long, int> found;
    DIR *d = opendir("/proc/self/fd");
    if (!d)
        return found;
    while (struct dirent *e = readdir(d))
    {
        std::string fd = std::string("/proc/self/fd/") + e->d_name;
        char target[64];
        ssize_t n = readlink(fd.c_str(), target, sizeof(target) - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        if (std::string(target) != "anon_inode:inotify")
            continue;
        std::ifstream info(std::string("/proc/self/fdinfo/") + e->d_name);
        std::string line;
        while (std::getline(info, line))
        {
            // "inotify wd:3 ino:1a2b sdev:... mask:... ignored_mask:..."
            if (line.compare(0, 11, "inotify wd:") != 0)
                continue;
            size_t ino = line.find(" ino:");
            if (ino == std::string::npos)
                continue;
            int wd = (int)strtol(line.c_str() + 11, nullptr, 16);
            unsigned long inode = strtoul(line.c_str() + ino + 5, nullptr, 16);
            found[inode] = wd;
        }
    }
    closedir(d);
    return found;
}

unsigned long
inodeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (unsigned long)st.st_ino : 0;
}

} // namespace

// A watched folder reports names made, removed and renamed in it; a path
// whose folders do not exist yet is watched where the first missing one
// would appear; nothing changing leaves the count alone.
TEST(SYS_FolderWatchTest, ChangesInWatchedFoldersAreCounted)
{
    kvtest::ScratchDir dir;
    enum Change { MAKE_FILE, MAKE_FOLDER, RENAME_IN };
    struct Case
    {
        const char *label;
        std::string watch; // the path whose folder is watched
        Change change;
    } cases[] = {
        {"file made in the folder", dir.file("a.txt"), MAKE_FILE},
        {"folder made where one is missing", dir.file("new/deeper/x.txt"),
         MAKE_FOLDER},
        {"file renamed in", dir.file("c.txt"), RENAME_IN},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(0, SYSwatchFolderOf(c.watch.c_str()));
        unsigned before = SYSgetFolderChangeCount();
        EXPECT_EQ(before, SYSgetFolderChangeCount());
        if (c.change == MAKE_FILE)
            ASSERT_TRUE(kvtest::writeFile(dir.file("b.txt"), "x"));
        else if (c.change == MAKE_FOLDER)
            ASSERT_EQ(0, SYSmkdir(dir.file("new").c_str()));
        else
        {
            kvtest::ScratchDir other;
            ASSERT_TRUE(kvtest::writeFile(other.file("c.txt"), "x"));
            ASSERT_EQ(0, SYSrename(other.file("c.txt").c_str(),
                                   c.watch.c_str()));
        }
        EXPECT_NE(before, SYSgetFolderChangeCount());
    }
    SYSremoveFile(dir.file("b.txt").c_str());
    SYSremoveFile(dir.file("c.txt").c_str());
    SYSremoveDir(dir.file("new").c_str());

    EXPECT_EQ(-1, SYSwatchFolderOf(""));
    EXPECT_EQ(-1, SYSwatchFolderOf(nullptr));
}

// A change forgets no watch it cannot have made wrong: the folder stays
// watched (the same kernel watch, never removed and added again), so a
// file made after one change, and after a second, is still counted
// without the folder being asked for again; a change in one folder leaves
// the watch of another alone.
TEST(SYS_FolderWatchTest, WatchesOutliveChangesTheyDoNotConcern)
{
    kvtest::ScratchDir dir;
    ASSERT_EQ(0, SYSmkdir(dir.file("a").c_str()));
    ASSERT_EQ(0, SYSmkdir(dir.file("b").c_str()));
    ASSERT_EQ(0, SYSwatchFolderOf(dir.file("a/x.txt").c_str()));
    ASSERT_EQ(0, SYSwatchFolderOf(dir.file("b/x.txt").c_str()));
    const unsigned long a = inodeOf(dir.file("a"));
    const unsigned long b = inodeOf(dir.file("b"));
    std::map<unsigned long, int> before = kernelWatches();
    ASSERT_EQ(1u, before.count(a));
    ASSERT_EQ(1u, before.count(b));

    const char *files[] = {"a/1.txt", "a/2.txt", "a/3.txt"};
    unsigned last = SYSgetFolderChangeCount();
    for (const char *f : files)
    {
        SCOPED_TRACE(f);
        ASSERT_TRUE(kvtest::writeFile(dir.file(f), "x"));
        unsigned now = SYSgetFolderChangeCount();
        EXPECT_NE(last, now);
        last = now;
    }
    // The changes were in a: b's folder is asked for again, as a lookup
    // does, and keeps its watch; so does a.
    ASSERT_EQ(0, SYSwatchFolderOf(dir.file("b/y.txt").c_str()));
    ASSERT_EQ(0, SYSwatchFolderOf(dir.file("a/y.txt").c_str()));
    std::map<unsigned long, int> after = kernelWatches();
    EXPECT_EQ(before[a], after[a]);
    EXPECT_EQ(before[b], after[b]);
    ASSERT_TRUE(kvtest::writeFile(dir.file("b/1.txt"), "x"));
    EXPECT_NE(last, SYSgetFolderChangeCount());
}

// A change that may have made a watch wrong drops it, and the path is
// watched where it now leads when asked again: a missing folder that
// appeared, a watched folder renamed away and made again, and the
// current folder changed under a relative path.
TEST(SYS_FolderWatchTest, WatchesFollowThePathsAChangeMoved)
{
    kvtest::ScratchDir dir;
    kvtest::ScratchDir other;
    char cwd[4096];
    ASSERT_EQ(0, SYSgetCwd(cwd, sizeof(cwd)));
    enum Kind { APPEARS, REPLACED, CHANGE_DIR };
    struct Case
    {
        const char *label;
        Kind kind;
        std::string watch;    // the path asked for
        std::string then;     // the file made once the path is asked again
    } cases[] = {
        {"missing folder appears", APPEARS, dir.file("new/x.txt"),
         dir.file("new/y.txt")},
        {"folder replaced", REPLACED, dir.file("sub/x.txt"),
         dir.file("sub/y.txt")},
        {"current folder changed", CHANGE_DIR, "x.txt", other.file("y.txt")},
    };
    ASSERT_EQ(0, SYSmkdir(dir.file("sub").c_str()));
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        if (c.kind == CHANGE_DIR)
        {
            ASSERT_EQ(0, SYSchangeDir(dir.path().c_str()));
        }
        ASSERT_EQ(0, SYSwatchFolderOf(c.watch.c_str()));
        unsigned before = SYSgetFolderChangeCount();
        if (c.kind == APPEARS)
        {
            ASSERT_EQ(0, SYSmkdir(dir.file("new").c_str()));
        }
        else if (c.kind == REPLACED)
        {
            ASSERT_EQ(0, SYSrename(dir.file("sub").c_str(),
                                   dir.file("old").c_str()));
            ASSERT_EQ(0, SYSmkdir(dir.file("sub").c_str()));
        }
        else
        {
            ASSERT_EQ(0, SYSchangeDir(other.path().c_str()));
        }
        unsigned changed = SYSgetFolderChangeCount();
        if (c.kind != CHANGE_DIR)
        {
            EXPECT_NE(before, changed);
        }
        ASSERT_EQ(0, SYSwatchFolderOf(c.watch.c_str()));
        unsigned asked = SYSgetFolderChangeCount();
        ASSERT_TRUE(kvtest::writeFile(c.then, "x"));
        EXPECT_NE(asked, SYSgetFolderChangeCount());
    }
    ASSERT_EQ(0, SYSchangeDir(cwd));
    SYSremoveFile(dir.file("new/y.txt").c_str());
    SYSremoveFile(dir.file("sub/y.txt").c_str());
    SYSremoveDir(dir.file("new").c_str());
    SYSremoveDir(dir.file("sub").c_str());
    SYSremoveDir(dir.file("old").c_str());
    SYSremoveFile(other.file("y.txt").c_str());
}

// The watched folders are bounded: past the bound every watch is removed
// (the descriptor kept) and that counts as a change, since the folders
// stop being watched.
TEST(SYS_FolderWatchTest, WatchedFoldersAreBounded)
{
    kvtest::ScratchDir dir;
    unsigned before = SYSgetFolderChangeCount();
    bool counted = false;
    size_t most = 0;
    for (int i = 0; i < 1100; i++)
    {
        std::string sub = dir.file("d" + std::to_string(i));
        ASSERT_EQ(0, SYSmkdir(sub.c_str()));
        ASSERT_EQ(0, SYSwatchFolderOf((sub + "/x").c_str()));
        unsigned now = SYSgetFolderChangeCount();
        counted = counted || now != before;
        before = now;
        if (i % 50 == 0 || i >= 1020)
            most = std::max(most, kernelWatches().size());
    }
    EXPECT_TRUE(counted);
    EXPECT_LE(most, 1024u);
    for (int i = 0; i < 1100; i++)
        SYSremoveDir(dir.file("d" + std::to_string(i)).c_str());
}

// Lookups on several threads watch and read the count while the folders
// change (run under the thread sanitizer to see the watcher's lock hold).
TEST(SYS_FolderWatchTest, ThreadsShareTheWatcher)
{
    kvtest::ScratchDir dir;
    for (int t = 0; t < 4; t++)
        ASSERT_EQ(0, SYSmkdir(dir.file("t" + std::to_string(t)).c_str()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&dir, t]() {
            for (int i = 0; i < 200; i++)
            {
                std::string sub = "t" + std::to_string(t) + "/" +
                                  std::to_string(i % 7) + "/x";
                SYSwatchFolderOf(dir.file(sub).c_str());
                SYSgetFolderChangeCount();
            }
        });
    for (int i = 0; i < 50; i++)
    {
        std::string f = dir.file("t" + std::to_string(i % 4) + "/f");
        kvtest::writeFile(f, "x");
        SYSremoveFile(f.c_str());
    }
    for (std::thread &t : threads)
        t.join();
    ASSERT_EQ(0, SYSwatchFolderOf(dir.file("t0/x").c_str()));
    unsigned watched = SYSgetFolderChangeCount();
    ASSERT_TRUE(kvtest::writeFile(dir.file("t0/f"), "x"));
    EXPECT_NE(watched, SYSgetFolderChangeCount());
    SYSremoveFile(dir.file("t0/f").c_str());
}
