/*
 * Checks the file helpers against a real file system: scratch folder and temporary names, path
 * splitting and normalizing, full and explicit paths, and directory listing. Several tests depend
 * on state outside their own variables, namely the temporary name counter, the current directory,
 * the HOME variable and the entry last read by each thread. Tests that change the directory or
 * HOME put the old value back at their end. Listing follows a fixed order: open, read an entry,
 * ask for its status before reading on, close.
 */
#include "util/UT_FileUtil.h"

#include "tests/support/KvTestSupport.h"
#include "sys/SYS_Env.h"
#include "sys/SYS_File.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The scratch folder is a new private folder with a random name, not a
// fixed "kelvotmp" below the temporary folder: a fixed name could be made
// beforehand by another user (or be a link) and would be shared by every
// player running at once.
TEST(UT_FileUtilTest, ScratchFolderIsPrivateAndCached)
{
    const char *dir = UTgetTempDirectory();
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(UTgetTempDirectory(), dir);
    SYS_StatInfo info;
    ASSERT_EQ(SYSstat(dir, &info), 0);
    EXPECT_EQ(info.mode & SYS_MODE_TYPE, (uint32_t)SYS_MODE_DIR);
    EXPECT_EQ(info.mode & 0777, 0700u);
    const char *tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so the folder is then expected below "/tmp".
    std::string base = tmp && *tmp ? tmp : "/tmp";
    EXPECT_EQ(std::string(dir).rfind(base + "/kelvotmp-", 0), 0u) << dir;
}

TEST(UT_FileUtilTest, TempNamesAreNewReservedAndDistinct)
{
    std::string dir = UTgetTempDirectory();
    std::string first = UTgetTempFileName("vfs");
    std::string second = UTgetTempFileName("vfs");
    std::string bare = UTgetTempFileName("");
    EXPECT_NE(first, second);
    char pid[32];
    snprintf(pid, sizeof(pid), "%ld", SYSgetProcessId());
    // Names are built as a_<pid>_<number>, followed by _<prefix> if the prefix is not empty.
    // atoi() below reads the number and stops at that second '_'.
    std::string stem = dir + "/a_" + pid + "_";
    ASSERT_EQ(first.rfind(stem, 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 4), "_vfs");
    int n1 = atoi(first.c_str() + stem.size());
    int n2 = atoi(second.c_str() + stem.size());
    // One counter serves all prefixes and moves by one for each name, so no other name may be
    // requested between these calls.
    EXPECT_EQ(n2, n1 + 1);
    EXPECT_EQ(bare, stem + std::to_string(n2 + 1));
    // The name is reserved: an empty file of that name exists. A name that
    // is only chosen could be taken (or made a link) by another process
    // before the caller opens it, so the file is made exclusively here.
    EXPECT_TRUE(fs::is_regular_file(first));
    EXPECT_EQ(fs::file_size(first), 0u);

    // A name already taken is skipped.
    std::string taken = stem + std::to_string(n2 + 2) + "_x";
    // If second got number 6, bare got 7 and the file made here occupies 8. The next call must
    // step over it to 9 and leave its content alone.
    ASSERT_TRUE(kvtest::writeFile(taken, "keep"));
    std::string next = UTgetTempFileName("x");
    EXPECT_EQ(next, stem + std::to_string(n2 + 3) + "_x");
    std::string kept;
    ASSERT_TRUE(kvtest::readFile(taken, kept));
    EXPECT_EQ(kept, "keep");

    // A prefix cannot lead out of the scratch folder.
    std::string odd = UTgetTempFileName("../../up");
    EXPECT_EQ(odd.rfind(stem, 0), 0u);
    // The search starts after the stem because the folder path itself contains slashes.
    EXPECT_EQ(odd.find('/', stem.size()), std::string::npos) << odd;

    // Reserving a name creates a real file, so each has to be removed here.
    for (const std::string &f : {first, second, bare, taken, next, odd})
        fs::remove(f);
}

TEST(UT_FileUtilTest, NameHelpers)
{
    struct Case
    {
        const char *in;
        // The two splitters divide at a '/' where there is one and treat a backslash as separator
        // only otherwise: "a/b\c" gives "a/" and "b\c". In these rows the directory ends in '/'
        // only when it would otherwise hold no separator, hence "a/" but "/x/y". A plain "c"
        // yields "c/" as its directory.
        const char *normalized, *dirname, *basename;
    } cases[] = {
        {"a/b", "a/b", "a/", "b"},
        {"a\\b", "a/b", "a/", "b"},
        {"a/b\\c", "a/b/c", "a/", "b\\c"},
        {"c", "c", "c/", "c"},
        {"/x", "/x", "/", "x"},
        {"/x/y/z", "/x/y/z", "/x/y", "z"},
        {"C:/x", "C:/x", "C:/", "x"},
        {"C:\\Temp\\", "C:/Temp", "C:\\Temp", ""},
        {"dir/", "dir/", "dir/", ""},
        {"", "", "/", ""},
    };
    for (const Case &c : cases)
    {
        // The result is a separate allocation that the caller releases with free(), while the two
        // splitters return values that need no release.
        char *n = UTnormalizeDirName(c.in);
        EXPECT_STREQ(n, c.normalized) << c.in;
        free(n);
        EXPECT_EQ(UTdirname(c.in), c.dirname) << c.in;
        EXPECT_EQ(UTbasename(c.in), c.basename) << c.in;
    }
    EXPECT_EQ(UTnormalizeDirName(nullptr), nullptr);

    struct Quote
    {
        const char *in, *out;
    } quotes[] = {{"\"a b\"", "a b"}, {"plain", "plain"}, {"\"", ""},
                  {"\"open", "open"}, {"", ""}};
    for (const Quote &q : quotes)
    {
        char *out = UTexpandLongName(q.in);
        EXPECT_STREQ(out, q.out) << q.in;
        free(out);
    }
}

TEST(UT_FileUtilTest, FullPathAndCwd)
{
    kvtest::ScratchDir dir;
    fs::path saved = fs::current_path();
    // The system reports the current directory with links resolved, so the expected path must be
    // resolved too or the comparisons fail wherever the temporary folder is reached through a
    // link.
    std::string here = fs::canonical(dir.path()).string();
    fs::current_path(here);

    char buf[4096];
    ASSERT_EQ(UTgetCwd(buf, sizeof(buf)), buf);
    EXPECT_EQ(std::string(buf), here);
    // With a null buffer the function allocates the result itself and the caller frees it.
    char *owned = UTgetCwd(nullptr, 0);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(std::string(owned), here);
    free(owned);
    char tiny[4];
    // A path that does not fit gives null rather than a shortened path.
    EXPECT_EQ(UTgetCwd(tiny, sizeof(tiny)), nullptr);

    struct Case
    {
        // Relative names are joined to the current directory, then "." and ".." are resolved and
        // doubled slashes merged. A trailing slash survives, ".." at the root stays at the root,
        // and an empty name gives the directory without a slash.
        const char *in;
        std::string out;
    } cases[] = {
        {"x", here + "/x"},
        {"./a/../b", here + "/b"},
        {"sub\\f", here + "/sub/f"},
        {"/a/./b/../c", "/a/c"},
        {"/a//b/", "/a/b/"},
        {"/../..", "/"},
        {"/", "/"},
        {"", here},
    };
    for (const Case &c : cases)
        EXPECT_EQ(std::string(UTgetFullPath(c.in)), c.out) << c.in;
    // The current directory belongs to the whole process, and it must move out of the scratch
    // folder before that is destroyed at the end of the scope.
    fs::current_path(saved);
}

TEST(UT_FileUtilTest, ExplicitPaths)
{
    const char *oldHome = UTgetEnv("HOME");
    // The value is copied because the pointer need not stay valid once HOME is set again.
    std::string savedHome = oldHome ? oldHome : "";
    // With this value "$HOME/x" expands to "C:/Users/a/x", which has a drive and is therefore
    // explicit.
    UTsetEnv("HOME", "C:/Users/a");
    struct Case
    {
        const char *path;
        int result;
    } cases[] = {
        {"$HOME/x", 1}, {"//server/share", 1}, {"\\\\server\\share", 1},
        {"C:x", 1},     {"./x", 1},            {"../x", 1},
        {"/abs", 1},    {".\\x", 0},           {"rel/x", 0},
        {"$NO_SUCH_VAR_KV/x", 1},  // expands to "/x"
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UTisExplicitPath(c.path), c.result) << c.path;
    EXPECT_EQ(UTisExplicitPath(nullptr), 0);
    UTsetEnv("HOME", "/home/a");
    EXPECT_EQ(UTisExplicitPath("~/x"), 1);
    // A null pointer means HOME was not set at all, which differs from being set to an empty
    // string.
    if (oldHome)
        UTsetEnv("HOME", savedHome.c_str());
    else
        UTunsetEnv("HOME");
}

TEST(UT_FileUtilTest, ListingAndEntryStatus)
{
    kvtest::ScratchDir dir;
    UT_DirHandle *h = UTopenDir(dir.path().c_str());
    ASSERT_NE(h, nullptr);
    std::vector<std::string> names;
    while (UT_DirEntry *e = UTreadDir(h))
        names.push_back(e->d_name);
    UTcloseDir(h);
    // Even a new folder lists its parent, whereas "." is left out.
    EXPECT_EQ(names, std::vector<std::string>{".."});

    ASSERT_TRUE(kvtest::writeFile(dir.file("data.txt"), "12345"));
    ASSERT_TRUE(kvtest::writeFile(dir.file("tool.EXE"), "x"));
    ASSERT_TRUE(kvtest::writeFile(dir.file("script"), "x"));
    // Programs here are known by their execute bit as well as by their
    // ending: "script" has no ending but is executable.
    fs::permissions(dir.file("script"), fs::perms::owner_exec,
                    fs::perm_options::add);
    ASSERT_TRUE(kvtest::writeFile(dir.file("locked"), "x"));
    fs::permissions(dir.file("locked"), fs::perms::owner_write,
                    fs::perm_options::remove);
    fs::create_directory(dir.file("sub"));

    struct Expect
    {
        uint32_t mode;
        int64_t size;
    };
    // Owner bits are repeated for others and the group gets none, so the 5-byte data.txt shows
    // 0606. "tool.EXE" counts as executable through its ending, whatever its case, and shows 0707;
    // "locked" has lost its write bits and shows 0404.
    std::map<std::string, Expect> expected = {
        {"data.txt", {UT_S_IFREG | 0600 | 06, 5}},
        {"tool.EXE", {UT_S_IFREG | 0700 | 07, 1}},
        {"script", {UT_S_IFREG | 0700 | 07, 1}},
        {"locked", {UT_S_IFREG | 0400 | 04, 1}},
    };
    h = UTopenDir(dir.path().c_str());
    ASSERT_NE(h, nullptr);
    int seen = 0;
    while (UT_DirEntry *e = UTreadDir(h))
    {
        std::string name = e->d_name;
        ASSERT_NE(name, ".");
        UT_StatRecord st;
        // The status belongs to the entry just read, so this call has to come before the next
        // UTreadDir().
        ASSERT_EQ(UTstatDirEntry(dir.file(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.nlink, 1u);
        EXPECT_EQ(st.uid, 0u);
        EXPECT_GT(st.mtime, 0);
        if (name == "sub" || name == "..")
        {
            EXPECT_EQ(st.mode & UT_S_IFMT, (uint32_t)UT_S_IFDIR) << name;
            EXPECT_TRUE(st.mode & UT_S_IEXEC) << name;
            continue;
        }
        auto it = expected.find(name);
        ASSERT_NE(it, expected.end()) << name;
        EXPECT_EQ(st.mode, it->second.mode) << name;
        EXPECT_EQ(st.size, it->second.size) << name;
        seen++;
    }
    UTcloseDir(h);
    // The map lookup catches unexpected names; this count catches files that were never listed.
    EXPECT_EQ(seen, 4);

    EXPECT_EQ(UTopenDir(dir.file("missing").c_str()), nullptr);
    EXPECT_EQ(UTopenDir(dir.file("data.txt").c_str()), nullptr);
    EXPECT_EQ(UTreadDir(nullptr), nullptr);
    fs::permissions(dir.file("locked"), fs::perms::owner_write,
                    fs::perm_options::add);
}

// A listing on another thread (a cook listing a folder while the file
// chooser lists its own) leaves what this thread's last entry is.
TEST(UT_FileUtilTest, EachThreadDescribesItsOwnLastEntry)
{
    kvtest::ScratchDir files, folders;
    ASSERT_TRUE(kvtest::writeFile(files.file("plain"), "123"));
    fs::create_directory(folders.file("sub"));
    // Reading stops right at the wanted name, which leaves it as the calling thread's last entry
    // for the status call that follows.
    auto readNamed = [](UT_DirHandle *h, const char *name) {
        while (UT_DirEntry *e = UTreadDir(h))
            if (strcmp(e->d_name, name) == 0)
                return true;
        return false;
    };
    UT_DirHandle *mine = UTopenDir(files.path().c_str());
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(readNamed(mine, "plain"));
    std::thread other([&] {
        UT_DirHandle *h = UTopenDir(folders.path().c_str());
        // A failed ASSERT inside the lambda returns only from the lambda, so the outer test still
        // joins the thread and carries on.
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(readNamed(h, "sub"));
        UT_StatRecord st;
        ASSERT_EQ(UTstatDirEntry(folders.file("sub").c_str(), &st), 0);
        EXPECT_EQ(st.mode & UT_S_IFMT, (uint32_t)UT_S_IFDIR);
        UTcloseDir(h);
    });
    // Joining first guarantees that the other listing has happened before this thread asks about
    // "plain".
    other.join();
    UT_StatRecord st;
    ASSERT_EQ(UTstatDirEntry(files.file("plain").c_str(), &st), 0);
    EXPECT_EQ(st.mode & UT_S_IFMT, (uint32_t)UT_S_IFREG);
    EXPECT_EQ(st.size, 3);
    UTcloseDir(mine);
}

} // namespace
