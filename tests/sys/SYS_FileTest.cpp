#include "sys/SYS_Env.h"
#include "sys/SYS_File.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

TEST(SYS_FileTest, ReadWriteSeekAndModes)
{
    kvtest::ScratchDir dir;
    std::string path = dir.file("f.bin");

    SYS_FileHandle *out = SYSopenFile(path.c_str(), SYS_FILE_WRITE);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(10u, SYSwriteFile(out, "0123456789", 10));
    EXPECT_EQ(10, SYStellFile(out));
    EXPECT_EQ(10, SYSfileSize(out));
    ASSERT_EQ(0, SYSseekFile(out, 2));
    EXPECT_EQ(2u, SYSwriteFile(out, "ab", 2));
    EXPECT_EQ(-1, SYSseekFile(out, -1));
    EXPECT_EQ(0, SYScloseFile(out));

    SYS_FileHandle *in = SYSopenFile(path.c_str(), SYS_FILE_READ);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(10, SYSfileSize(in));
    EXPECT_EQ(0, SYStellFile(in));
    char buf[16] = {0};
    EXPECT_EQ(10u, SYSreadFile(in, buf, sizeof(buf)));
    EXPECT_STREQ("01ab456789", buf);
    ASSERT_EQ(0, SYSseekFile(in, 8));
    EXPECT_EQ(2u, SYSreadFile(in, buf, 4));
    EXPECT_EQ(0u, SYSreadFile(in, buf, 4));
    EXPECT_EQ(0, SYScloseFile(in));

    // A new file only where the name is free.
    errno = 0;
    EXPECT_EQ(nullptr, SYSopenFile(path.c_str(), SYS_FILE_WRITE_NEW));
    EXPECT_EQ(EEXIST, errno);
    SYS_FileHandle *fresh = SYSopenFile(dir.file("new.bin").c_str(), SYS_FILE_WRITE_NEW);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(0, SYScloseFile(fresh));

    EXPECT_EQ(nullptr, SYSopenFile(dir.file("missing").c_str(), SYS_FILE_READ));
    EXPECT_EQ(nullptr, SYSopenFile("", SYS_FILE_READ));
    EXPECT_EQ(nullptr, SYSopenFile(nullptr, SYS_FILE_READ));
    EXPECT_EQ(-1, SYScloseFile(nullptr));
}

TEST(SYS_FileTest, EnvironmentLookupWithoutAllocating)
{
    setenv("KV_SYS_TEST_VAR", "value=with=equals", 1);
    setenv("KV_SYS_TEST_VARIABLE", "longer", 1);
    setenv("KV_SYS_EMPTY", "", 1);
    EXPECT_STREQ("value=with=equals", SYSgetEnv("KV_SYS_TEST_VAR"));
    EXPECT_STREQ("longer", SYSgetEnv("KV_SYS_TEST_VARIABLE"));
    EXPECT_STREQ("", SYSgetEnv("KV_SYS_EMPTY"));
    EXPECT_EQ(nullptr, SYSgetEnv("KV_SYS_TEST"));
    EXPECT_EQ(nullptr, SYSgetEnv("KV_SYS_TEST_VAR=value"));
    EXPECT_EQ(nullptr, SYSgetEnv(""));
    EXPECT_EQ(nullptr, SYSgetEnv(nullptr));
    unsetenv("KV_SYS_TEST_VAR");
    EXPECT_EQ(nullptr, SYSgetEnv("KV_SYS_TEST_VAR"));
}

// Positioned reads: any order, short at the end, none past it; the handle
// keeps reading the file it opened after the name is given to another.
TEST(SYS_FileTest, PositionedReadsOfAKeptFile)
{
    kvtest::ScratchDir dir;
    std::string path = dir.file("p.bin");
    ASSERT_TRUE(kvtest::writeFile(path, "0123456789"));
    SYS_PosFile *file = SYSopenPosFile(path.c_str());
    ASSERT_NE(nullptr, file);
    SYS_StatInfo info;
    ASSERT_EQ(0, SYSstatPosFile(file, &info));
    EXPECT_EQ(10, info.size);

    struct Case
    {
        int64_t pos;
        size_t size;
        const char *expect;
    } cases[] = {{6, 3, "678"}, {0, 4, "0123"}, {8, 5, "89"}, {10, 4, ""},
                 {50, 4, ""},   {3, 0, ""}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.pos);
        char buf[16] = {0};
        EXPECT_EQ((int64_t)strlen(c.expect),
                  SYSreadPosFile(file, buf, c.size, c.pos));
        EXPECT_STREQ(c.expect, buf);
    }
    char buf[4];
    EXPECT_EQ(-1, SYSreadPosFile(file, buf, 4, -1));

    ASSERT_TRUE(kvtest::writeFile(dir.file("q.bin"), "abcdefghij"));
    ASSERT_EQ(0, SYSrename(dir.file("q.bin").c_str(), path.c_str()));
    EXPECT_EQ(4, SYSreadPosFile(file, buf, 4, 0));
    EXPECT_EQ(0, memcmp(buf, "0123", 4));
    SYSclosePosFile(file);
    SYSclosePosFile(nullptr);

    EXPECT_EQ(nullptr, SYSopenPosFile(dir.path().c_str())); // a folder
    EXPECT_EQ(nullptr, SYSopenPosFile(dir.file("missing").c_str()));
    EXPECT_EQ(nullptr, SYSopenPosFile(""));
    EXPECT_EQ(nullptr, SYSopenPosFile(nullptr));
}

// A folder is removed with everything in it; a link inside it goes, what
// it points to stays.
TEST(SYS_FileTest, RemoveTreeNeverFollowsLinks)
{
    kvtest::ScratchDir outside, base;
    ASSERT_TRUE(kvtest::writeFile(outside.file("keep.txt"), "keep"));
    const std::string top = base.file("top");
    std::filesystem::create_directories(top + "/a/b");
    ASSERT_TRUE(kvtest::writeFile(top + "/a/b/f.txt", "x"));
    ASSERT_TRUE(kvtest::writeFile(top + "/g.txt", "y"));
    std::filesystem::create_directory_symlink(outside.path(), top + "/a/out");
    std::filesystem::create_symlink(outside.file("keep.txt"), top + "/k");

    EXPECT_EQ(0, SYSremoveTree(top.c_str()));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(top)));
    EXPECT_TRUE(SYSexists(outside.file("keep.txt").c_str()));
    EXPECT_EQ(-1, SYSremoveTree(top.c_str()));
    // A link given as the tree is removed itself.
    std::filesystem::create_directory_symlink(outside.path(), top);
    EXPECT_EQ(0, SYSremoveTree(top.c_str()));
    EXPECT_TRUE(SYSexists(outside.file("keep.txt").c_str()));
}

// Opening for writing without following: plain files are written, emptied
// or appended to; links, FIFOs, folders and hard-linked files are refused
// without touching what they lead to.
TEST(SYS_FileTest, NoFollowWritesOnlyPlainFiles)
{
    kvtest::ScratchDir dir, outside;
    const std::string victim = outside.file("victim.txt");
    ASSERT_TRUE(kvtest::writeFile(victim, "keep"));
    std::filesystem::create_symlink(victim, dir.file("link"));
    ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0600));
    std::error_code ec;
    std::filesystem::create_hard_link(victim, dir.file("hard"), ec);
    for (const char *name : {"link", "fifo", "hard", "."}) {
        if (ec && !strcmp(name, "hard"))
            continue;
        for (int append = 0; append < 2; ++append) {
            SCOPED_TRACE(std::string(name) + (append ? " append" : ""));
            EXPECT_LT(SYSopenDataFile(dir.file(name).c_str(),
                                      (append ? SYS_DATA_APPEND : SYS_DATA_WRITE) |
                                          SYS_DATA_NOFOLLOW),
                      0);
        }
    }
    std::string text;
    ASSERT_TRUE(kvtest::readFile(victim, text));
    EXPECT_EQ("keep", text);

    const std::string plain = dir.file("plain.txt");
    for (const char *step : {"one", "two", "+three"}) {
        bool append = step[0] == '+';
        int fd = SYSopenDataFile(plain.c_str(),
                                 (append ? SYS_DATA_APPEND : SYS_DATA_WRITE) |
                                     SYS_DATA_NOFOLLOW);
        ASSERT_GE(fd, 0);
        const char *bytes = step + (append ? 1 : 0);
        EXPECT_EQ(0, SYSwriteDataFile(fd, bytes, strlen(bytes)));
        EXPECT_EQ(0, SYScloseDataFile(fd));
    }
    ASSERT_TRUE(kvtest::readFile(plain, text));
    EXPECT_EQ("twothree", text);
    EXPECT_EQ(1, SYSisPlainFile(plain.c_str()));
    EXPECT_EQ(0, SYSisPlainFile(dir.file("link").c_str()));
    EXPECT_EQ(0, SYSisPlainFile(dir.file("fifo").c_str()));
    EXPECT_EQ(0, SYSisPlainFile(dir.path().c_str()));
}

// An entry goes only while it is the one that was looked at: a name
// swapped meanwhile, or a link put in the folder's path, keeps everything.
TEST(SYS_FileTest, RemovingAnEntryOnlyWhileItIsTheSame)
{
    kvtest::ScratchDir dir, outside;
    char real[4096];
    ASSERT_EQ(0, SYSrealPath(dir.path().c_str(), real, sizeof real));
    const std::string folder = std::string(real) + "/f";
    ASSERT_EQ(0, SYSmkdir(folder.c_str()));
    ASSERT_TRUE(kvtest::writeFile(folder + "/a", "a"));
    ASSERT_EQ(0, SYSmkdir((folder + "/empty").c_str()));
    SYS_StatInfo a, empty;
    ASSERT_EQ(0, SYSlstat((folder + "/a").c_str(), &a));
    ASSERT_EQ(0, SYSlstat((folder + "/empty").c_str(), &empty));
    EXPECT_EQ(SYS_MODE_REG, a.mode & SYS_MODE_TYPE);

    // Swapped for another file of the name: kept.
    ASSERT_EQ(0, SYSrename((folder + "/a").c_str(), (folder + "/a.old").c_str()));
    ASSERT_TRUE(kvtest::writeFile(folder + "/a", "another"));
    EXPECT_EQ(-1, SYSremoveEntryIfSame(folder.c_str(), "a", a.dev, a.ino));
    EXPECT_EQ(ESTALE, errno);
    EXPECT_TRUE(SYSexists((folder + "/a").c_str()));
    // The folder reached through a link: kept, whatever the entry.
    const std::string victim = outside.file("victim");
    ASSERT_TRUE(kvtest::writeFile(victim, "keep"));
    SYS_StatInfo v;
    ASSERT_EQ(0, SYSlstat(victim.c_str(), &v));
    std::filesystem::create_directory_symlink(outside.path(), folder + "/via");
    SYS_StatInfo link;
    ASSERT_EQ(0, SYSlstat((folder + "/via").c_str(), &link));
    EXPECT_EQ(SYS_MODE_LINK, link.mode & SYS_MODE_TYPE);
    EXPECT_EQ(-1, SYSremoveEntryIfSame((folder + "/via").c_str(), "victim", v.dev, v.ino));
    EXPECT_TRUE(SYSexists(victim.c_str()));
    // The same entries: removed, a file and an empty folder.
    ASSERT_EQ(0, SYSlstat((folder + "/a").c_str(), &a));
    EXPECT_EQ(0, SYSremoveEntryIfSame(folder.c_str(), "a", a.dev, a.ino));
    EXPECT_EQ(0, SYSremoveEntryIfSame(folder.c_str(), "empty", empty.dev, empty.ino));
    EXPECT_FALSE(SYSexists((folder + "/a").c_str()));
    EXPECT_FALSE(SYSisDirectory((folder + "/empty").c_str()));
    // Relative folders and names with separators are refused: a relative
    // folder hangs on the working folder, and a name with a separator would
    // be reached through folders no check looked at.
    EXPECT_EQ(-1, SYSremoveEntryIfSame("f", "a.old", 0, 0));
    EXPECT_EQ(-1, SYSremoveEntryIfSame(real, "f/a.old", 0, 0));
    EXPECT_TRUE(SYSexists((folder + "/a.old").c_str()));
}

// A folder on the way that the user may pass through but not list (search
// permission only) is no reason to keep what lies below it: removal by
// name needs no more. Run by root the removal runs in a child that has
// given its rights up, since root may list any folder.
TEST(SYS_FileTest, RemovingBelowAFolderThatCannotBeListed)
{
    kvtest::ScratchDir dir;
    char real[4096];
    ASSERT_EQ(0, SYSrealPath(dir.path().c_str(), real, sizeof real));
    const std::string locked = std::string(real) + "/locked";
    const std::string mine = locked + "/mine";
    ASSERT_EQ(0, SYSmkdir(locked.c_str()));
    ASSERT_EQ(0, SYSmkdir(mine.c_str()));
    ASSERT_TRUE(kvtest::writeFile(mine + "/a", "a"));
    SYS_StatInfo a;
    ASSERT_EQ(0, SYSlstat((mine + "/a").c_str(), &a));
    const bool root = geteuid() == 0;
    const uid_t nobody = 65534;
    if (root)
    {
        ASSERT_EQ(0, chown(mine.c_str(), nobody, nobody));
        ASSERT_EQ(0, chown((mine + "/a").c_str(), nobody, nobody));
    }
    ASSERT_EQ(0, chmod(real, 0711));
    ASSERT_EQ(0, chmod(locked.c_str(), 0311));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        if (root && (setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(77);
        struct stat sb;
        if (stat(mine.c_str(), &sb) != 0)
            _exit(77); // a folder above the scratch folder is closed to it
        if (SYSremoveEntryIfSame(mine.c_str(), "a", a.dev, a.ino) != 0)
            _exit(errno == EACCES ? 2 : 3);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    chmod(locked.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "the scratch folder cannot be reached without rights";
    EXPECT_EQ(0, WEXITSTATUS(status)) << "2: refused for want of listing";
    EXPECT_FALSE(SYSexists((mine + "/a").c_str()));
}
