#include "sys/SYS_ScratchDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"

namespace {

bool isDir(const std::string &p)
{
    struct stat sb;
    return lstat(p.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

// The names in a folder but "." and "..".
std::vector<std::string> namesIn(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

bool isThere(const std::string &p)
{
    struct stat sb;
    return lstat(p.c_str(), &sb) == 0;
}

// Fills a scratch folder as a program does: files, a folder of files, a
// link out of it.
void fill(const std::string &dir, const std::string &outside)
{
    kvtest::writeFile(dir + "/a.tmp", "a");
    mkdir((dir + "/sub").c_str(), 0700);
    kvtest::writeFile(dir + "/sub/b.tmp", "b");
    mkdir((dir + "/sub/deeper").c_str(), 0700);
    kvtest::writeFile(dir + "/sub/deeper/c.tmp", "c");
    symlink(outside.c_str(), (dir + "/out").c_str());
}

// A child process that makes a scratch folder in base, writes its path to
// the pipe, then does what end says.
enum EndKind { END_EXIT, END_HOLD };
pid_t childWithFolder(const std::string &base, const char *prefix, EndKind end,
                      std::string &path)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        char buf[4096];
        if (SYSmakeOwnScratchDirIn(base.c_str(), prefix, buf, sizeof buf) != 0)
            _exit(2);
        kvtest::writeFile(std::string(buf) + "/left.tmp", "x");
        ssize_t n = write(fds[1], buf, strlen(buf) + 1);
        (void)n;
        close(fds[1]);
        if (end == END_HOLD)
            pause();
        _exit(0); // ended without its clean-up, as a killed process is
    }
    close(fds[1]);
    char buf[4096] = {0};
    size_t got = 0;
    ssize_t n;
    while (got < sizeof buf - 1 && (n = read(fds[0], buf + got, sizeof buf - 1 - got)) > 0)
        got += size_t(n);
    close(fds[0]);
    path = buf;
    return pid;
}

} // namespace

TEST(SYS_ScratchDirTest, AFolderIsNamedForItsProcessAndRemovedWhole)
{
    kvtest::ScratchDir scratch;
    char buf[4096];
    ASSERT_EQ(SYSmakeOwnScratchDirIn(scratch.path().c_str(), "kvtest-", buf,
                                     sizeof buf),
              0);
    const std::string dir = buf;
    const std::string want = scratch.path() + "/kvtest-" +
                             std::to_string(getpid()) + "-";
    ASSERT_EQ(dir.compare(0, want.size(), want), 0) << dir;
    EXPECT_EQ(dir.size(), want.size() + 6);
    struct stat sb;
    ASSERT_EQ(stat(dir.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0700u);

    const std::string outside = scratch.file("keep.txt");
    ASSERT_TRUE(kvtest::writeFile(outside, "keep"));
    fill(dir, outside);
    EXPECT_EQ(SYSremoveOwnScratchDir(dir.c_str()), 0);
    EXPECT_FALSE(isThere(dir));
    EXPECT_TRUE(isThere(outside)) << "a link was followed";
    // Gone already: nothing to do.
    EXPECT_EQ(SYSremoveOwnScratchDir(dir.c_str()), 0);
    EXPECT_EQ(SYSmakeOwnScratchDirIn(scratch.path().c_str(), "a/b", buf, sizeof buf), -1);
}

// A handler that ends the process removes every folder it holds, and only
// those.
TEST(SYS_ScratchDirTest, ASignalHandlerRemovesTheFoldersItsProcessHolds)
{
    kvtest::ScratchDir scratch;
    const std::string outside = scratch.file("keep.txt");
    ASSERT_TRUE(kvtest::writeFile(outside, "keep"));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = [](int) {
            SYSremoveOwnScratchDirsNow();
            _exit(3);
        };
        sigaction(SIGTERM, &sa, nullptr);
        char a[4096], b[4096];
        if (SYSmakeOwnScratchDirIn(scratch.path().c_str(), "kvtest-", a, sizeof a) ||
            SYSmakeOwnScratchDirIn(scratch.path().c_str(), "kvother-", b, sizeof b))
            _exit(2);
        fill(a, outside);
        fill(b, outside);
        std::string both = std::string(a) + "\n" + b + "\n";
        ssize_t n = write(fds[1], both.data(), both.size());
        (void)n;
        close(fds[1]);
        for (;;)
            pause();
    }
    close(fds[1]);
    std::string got;
    char buf[8192];
    ssize_t n;
    while (std::count(got.begin(), got.end(), '\n') < 2 &&
           (n = read(fds[0], buf, sizeof buf)) > 0)
        got.append(buf, size_t(n));
    close(fds[0]);
    const std::string a = got.substr(0, got.find('\n'));
    const std::string b = got.substr(a.size() + 1, got.size() - a.size() - 2);
    ASSERT_TRUE(isDir(a + "/sub/deeper")) << got;
    ASSERT_TRUE(isDir(b));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_FALSE(isThere(a));
    EXPECT_FALSE(isThere(b));
    EXPECT_TRUE(isThere(outside));
}

// A signal that comes while a folder is being made, before the process
// holds it, still finds it: a process that makes and removes folders
// without a pause, ended by the handler at moments spread over its loop,
// leaves none behind.
TEST(SYS_ScratchDirTest, ASignalWhileAFolderIsMadeLeavesNoFolder)
{
    kvtest::ScratchDir scratch;
    const std::string base = scratch.path();
    int left = 0;
    for (int run = 0; run < 200; run++) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            struct sigaction sa;
            memset(&sa, 0, sizeof sa);
            sa.sa_handler = [](int) {
                SYSremoveOwnScratchDirsNow();
                _exit(3);
            };
            sigaction(SIGTERM, &sa, nullptr);
            const char ready = 1;
            ssize_t n = write(fds[1], &ready, 1);
            (void)n;
            close(fds[1]);
            char buf[4096];
            for (;;)
                if (SYSmakeOwnScratchDirIn(base.c_str(), "kvtest-", buf, sizeof buf) == 0)
                    SYSremoveOwnScratchDir(buf);
        }
        close(fds[1]);
        char ready = 0;
        ASSERT_EQ(read(fds[0], &ready, 1), 1);
        close(fds[0]);
        usleep(useconds_t(200 + run * 13 % 1000));
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3);
        const std::vector<std::string> names = namesIn(base);
        left += int(names.size());
        for (const std::string &name : names) {
            const std::string path = base + "/" + name;
            rmdir(path.c_str());
        }
    }
    EXPECT_EQ(left, 0) << "folders left by 200 processes ended while making them";
}

// The sweep at start: only folders of this user's processes that are gone
// and that nobody holds.
TEST(SYS_ScratchDirTest, TheSweepRemovesOnlyFoldersOfProcessesThatAreGone)
{
    kvtest::ScratchDir scratch;
    const std::string base = scratch.path();
    std::string dead, live, other;
    pid_t d = childWithFolder(base, "kvtest-", END_EXIT, dead);
    ASSERT_GT(d, 0);
    waitpid(d, nullptr, 0);
    pid_t l = childWithFolder(base, "kvtest-", END_HOLD, live);
    ASSERT_GT(l, 0);
    pid_t o = childWithFolder(base, "kvother-", END_EXIT, other);
    waitpid(o, nullptr, 0);
    ASSERT_TRUE(isDir(dead)) << dead;
    ASSERT_TRUE(isDir(live)) << live;

    // A folder held by a live process under a name whose id is gone (a
    // process of another id space): kept. The id of the dead child serves.
    std::string heldName = base + "/kvtest-" + std::to_string(d) + "-Held00";
    ASSERT_EQ(mkdir(heldName.c_str(), 0700), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t holder = fork();
    if (holder == 0) {
        close(fds[0]);
        // The lock a holding process keeps on its folder.
        int fd = open(heldName.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0)
            _exit(2);
        ssize_t n = write(fds[1], "k", 1);
        (void)n;
        pause();
        _exit(0);
    }
    close(fds[1]);
    char k;
    ASSERT_EQ(read(fds[0], &k, 1), 1);
    close(fds[0]);

    // Names of the form that are not stale folders of this prefix.
    const std::string target = scratch.file("target");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    ASSERT_TRUE(kvtest::writeFile(target + "/precious", "keep"));
    const std::string link = base + "/kvtest-" + std::to_string(d) + "-Link00";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string file = base + "/kvtest-" + std::to_string(d) + "-File00";
    ASSERT_TRUE(kvtest::writeFile(file, "x"));
    const std::string noId = base + "/kvtest-Abc123";
    ASSERT_EQ(mkdir(noId.c_str(), 0700), 0);
    const std::string mine = base + "/kvtest-" + std::to_string(getpid()) + "-Mine00";
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);

    EXPECT_EQ(SYSremoveStaleScratchDirs(base.c_str(), "kvtest-"), 1);
    EXPECT_FALSE(isThere(dead));
    struct Kept {
        const char *what;
        std::string path;
    } kept[] = {{"a live process's folder", live},
                {"another prefix", other},
                {"a held folder", heldName},
                {"a link", link},
                {"a link's target", target + "/precious"},
                {"a file", file},
                {"a name without an id", noId},
                {"this process's name", mine}};
    for (const Kept &k2 : kept) {
        SCOPED_TRACE(k2.what);
        EXPECT_TRUE(isThere(k2.path)) << k2.path;
    }
    kill(l, SIGKILL);
    kill(holder, SIGKILL);
    waitpid(l, nullptr, 0);
    waitpid(holder, nullptr, 0);
    // Both gone now: their folders go with the next sweep.
    EXPECT_EQ(SYSremoveStaleScratchDirs(base.c_str(), "kvtest-"), 2);
    EXPECT_FALSE(isThere(live));
    EXPECT_FALSE(isThere(heldName));
    EXPECT_TRUE(isThere(link));
}
