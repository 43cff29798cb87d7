/*
 * Wraps the SYS file calls with a scratch folder and unique names in it, directory listing, stat
 * records, path text handling, and size-limited reading and hashing of data files. Listing and
 * stat are tied by a per-thread string: UTreadDir records the full path of the entry it returns,
 * and UTstatDirEntry tries that path before its own argument. Most path functions work on the text
 * alone and do not check that a file exists. Text returned in a newly allocated char block is
 * released by the caller with free, while the scratch folder's name stays owned here.
 */
#include "util/UT_FileUtil.h"

#include "sys/SYS_Env.h"
#include "sys/SYS_File.h"
#include "sys/SYS_ScratchDir.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_Exit.h"
#include "util/UT_Sha256.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

namespace {

// Tells "not tried yet" from "tried and failed", since theTempDir is null in both cases.
bool theTempDirDone = false;
char *theTempDir = nullptr;
int theTempCounter = 0;

// The entry last returned by UTreadDir on this thread, as a full path: a
// listing that a cook runs on another thread does not change what this
// thread's UTstatDirEntry describes.
thread_local std::string theLastEntry;

const int theMaxTempTries = 1000;

// Removes the scratch folder with what the program left in it at exit.
void
removeTempDir(void *)
{
    if (theTempDir)
        SYSremoveOwnScratchDir(theTempDir);
}

// Programs that return from main (tests, tools) end without the exit
// callbacks; their static objects still remove the scratch folder.
struct TempDirRemover
{
    ~TempDirRemover() { removeTempDir(nullptr); }
} theTempDirRemover;

} // namespace

// The path is kept as the caller gave it, so entries of a relative directory are later looked up
// from the working directory of that moment. The entry is the buffer UTreadDir hands out.
struct UT_DirHandle
{
    SYS_DirHandle *dir;
    std::string path;
    UT_DirEntry entry;
};

const char *UTgetTempDirectory()
{
    if (!theTempDirDone)
    {
        // Set before the attempt, so a failure is reported once and later calls return null
        // without trying again.
        theTempDirDone = true;
        // A new folder of random name and mode 0700 in $TMPDIR, never a
        // fixed name another user could make first or two players share.
        char buf[4096];
        if (SYSmakeOwnScratchDir("kelvotmp-", buf, sizeof(buf)) == 0)
        {
            theTempDir = strdup(buf);
            // Registered only when there is a folder to remove, and at most once because this
            // block runs once.
            UTaddExitCallback(removeTempDir, nullptr);
        }
        else
            UTprintError("Unable to create the scratch folder: %s\n",
                         strerror(errno));
    }
    return theTempDir;
}

// Returns the path of a new file that already exists on disk, or an empty string on failure.
std::string UTgetTempFileName(const char *prefix)
{
    const char *dir = UTgetTempDirectory();
    if (!dir)
        return std::string();
    // The prefix only names the file: separators in it are not followed.
    std::string pre = prefix ? prefix : "";
    for (size_t i = 0; i < pre.size(); i++)
        if (pre[i] == '/' || pre[i] == '\\')
            pre[i] = '_';
    long pid = SYSgetProcessId();
    for (int tries = 0; tries < theMaxTempTries; tries++)
    {
        char num[64];
        // The counter moves on with every try, so a taken name is not tried twice. Process 4711 at
        // counter 3 with prefix "x/y" gives "/a_4711_3_x_y" below the folder.
        snprintf(num, sizeof(num), "/a_%ld_%d", pid, theTempCounter++);
        std::string name = std::string(dir) + num;
        if (!pre.empty())
            name += "_" + pre;
        // Creating the file exclusively reserves the name.
        if (SYScreateExclusive(name.c_str()) == 0)
        {
            return name;
        }
        // Only a name that is already taken is worth another number; any other error ends the
        // search.
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

// Returns a copy with forward slashes, which the caller frees, or null for null input or a failed
// allocation.
char *UTnormalizeDirName(const char *text)
{
    if (!text)
        return nullptr;
    char *copy = strdup(text);
    if (!copy)
        return nullptr;
    size_t len = strlen(copy);
    // One closing backslash is dropped before the conversion, so "a\b\" becomes "a/b"; a closing
    // '/' is kept.
    if (len > 0 && copy[len - 1] == '\\')
        copy[len - 1] = '\0';
    for (char *p = copy; *p; p++)
        if (*p == '\\')
            *p = '/';
    return copy;
}

UT_DirHandle *UTopenDir(const char *dir)
{
    if (!dir)
        return nullptr;
    SYS_DirHandle *d = SYSopenDir(dir);
    if (!d)
        return nullptr;
    UT_DirHandle *h = new UT_DirHandle;
    h->dir = d;
    h->path = dir;
    h->entry.d_name[0] = '\0';
    return h;
}

// The returned entry lives inside the handle: the next read overwrites it and UTcloseDir frees it.
// "." is skipped here but ".." is handed out, so callers that don't want it must test for it.
UT_DirEntry *UTreadDir(UT_DirHandle *h)
{
    if (!h)
        return nullptr;
    for (;;)
    {
        const char *name = SYSreadDir(h->dir);
        if (!name)
            return nullptr;
        if (strcmp(name, ".") == 0)
            continue;
        size_t len = strlen(name);
        // A name must fit with its closing null; a cut-off name would refer to a different file or
        // to none.
        if (len >= sizeof(h->entry.d_name))
            continue; // cannot be handed out whole
        memcpy(h->entry.d_name, name, len + 1);
        // Recorded only for an entry that is returned, so after the listing ends the string still
        // names the last one.
        theLastEntry = h->path;
        if (!theLastEntry.empty() && theLastEntry.back() != '/')
            theLastEntry += '/';
        theLastEntry += name;
        return &h->entry;
    }
}

void UTcloseDir(UT_DirHandle *h)
{
    if (!h)
        return;
    SYScloseDir(h->dir);
    delete h;
}

namespace {

bool
hasExecutableEnding(const char *name)
{
    static const char *const endings[] = {".exe", ".cmd", ".bat", ".com"};
    size_t len = strlen(name);
    // The length test keeps the pointer inside the name when it is shorter than an ending.
    for (size_t i = 0; i < 4; i++)
        if (len >= 4 && strcasecmp(name + len - 4, endings[i]) == 0)
            return true;
    return false;
}

} // namespace

// Fills st and returns 0, or returns -1 and leaves st untouched.
int UTstatDirEntry(const char *path, UT_StatRecord *st)
{
    if (!st)
        return -1;
    SYS_StatInfo info;
    // The last entry read on this thread wins even when path names something else. The argument
    // counts only when nothing was read yet or that entry can no longer be examined.
    std::string entry = theLastEntry;
    if (entry.empty() || SYSstat(entry.c_str(), &info) != 0)
    {
        if (!path || SYSstat(path, &info) != 0)
            return -1;
        // Keeps entry on the file that was really examined, because the ending test below takes
        // its name from it.
        entry = path;
    }
    memset(st, 0, sizeof(*st));
    st->nlink = 1;
    st->size = info.size;
    st->atime = info.atime;
    st->mtime = info.mtime;
    st->ctime = info.ctime;

    // Reading is reported as allowed whatever the file's mode says; writing and executing follow
    // the owner's bits.
    uint32_t mode = UT_S_IREAD;
    if (info.mode & SYS_MODE_WUSR)
        mode |= UT_S_IWRITE;
    if ((info.mode & SYS_MODE_TYPE) == SYS_MODE_DIR)
        mode |= UT_S_IFDIR | UT_S_IEXEC;
    else
    {
        mode |= UT_S_IFREG;
        const char *slash = strrchr(entry.c_str(), '/');
        const char *base = slash ? slash + 1 : entry.c_str();
        // Programs are known by their ending, or by their execute bit.
        if (hasExecutableEnding(base) || (info.mode & SYS_MODE_XUSR))
            mode |= UT_S_IEXEC;
    }
    // The owner's permissions stand for others too.
    mode |= (mode & (UT_S_IREAD | UT_S_IWRITE | UT_S_IEXEC)) >> 6;
    st->mode = mode;
    return 0;
}

// Writes into buffer when one is given and returns it; otherwise returns a new block that the
// caller frees. A path that does not fit gives null, never a shortened one.
char *UTgetCwd(char *buffer, int size)
{
    char cwd[4096];
    if (SYSgetCwd(cwd, sizeof(cwd)) != 0)
        return nullptr;
    for (char *p = cwd; *p; p++)
        if (*p == '\\')
            *p = '/';
    size_t len = strlen(cwd);
    if (!buffer)
    {
        // Without a buffer, size is ignored and the block has a fixed 513 bytes: up to 512
        // characters and the closing null.
        if (len + 1 > 513)
            return nullptr;
        char *out = (char *)malloc(513);
        if (!out)
            return nullptr;
        memcpy(out, cwd, len + 1);
        return out;
    }
    if (size <= 0 || len + 1 > (size_t)size)
        return nullptr;
    memcpy(buffer, cwd, len + 1);
    return buffer;
}

// Makes a path absolute and removes "." , ".." and repeated slashes by text alone, without
// following symbolic links. In "/a/./b//../c/" the parts end up as a and c, giving "/a/c/".
std::string UTgetFullPath(const char *path)
{
    if (!path)
        return std::string();
    std::string in = path;
    for (size_t i = 0; i < in.size(); i++)
        if (in[i] == '\\')
            in[i] = '/';
    // Noted now because splitting into parts loses the closing slash; a lone "/" is left out since
    // the root is written separately.
    bool trailing = in.size() > 1 && in.back() == '/';
    if (in.empty() || in[0] != '/')
    {
        char cwd[4096];
        if (SYSgetCwd(cwd, sizeof(cwd)) != 0)
            return std::string();
        in = std::string(cwd) + "/" + in;
    }

    std::vector<std::string> parts;
    size_t i = 0;
    while (i < in.size())
    {
        size_t j = in.find('/', i);
        if (j == std::string::npos)
            j = in.size();
        std::string comp = in.substr(i, j - i);
        if (comp == "..")
        {
            // A ".." at the root has nothing to remove and is dropped, so "/../x" becomes "/x".
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!comp.empty() && comp != ".")
            parts.push_back(comp);
        i = j + 1;
    }
    std::string out;
    for (size_t k = 0; k < parts.size(); k++)
        out += "/" + parts[k];
    // No parts left means the root, which must not get a second slash from the trailing case.
    if (out.empty())
        out = "/";
    else if (trailing)
        out += "/";
    return out;
}

char *UTexpandLongName(const char *path)
{
    if (!path)
        return nullptr;
    // There are no short 8.3 names here, so only the quotes go.
    size_t len = strlen(path);
    const char *start = path;
    if (len > 0 && *start == '"')
    {
        start++;
        len--;
    }
    // The length is tested again because a text of one quote is already used up by the step above,
    // leaving an empty result.
    if (len > 0 && start[len - 1] == '"')
        len--;
    char *out = (char *)malloc(len + 1);
    if (!out)
        return nullptr;
    memcpy(out, start, len);
    out[len] = '\0';
    return out;
}

// Cuts at the last '/', and looks for a backslash only when there is no '/' at all.
std::string UTdirname(const char *path)
{
    if (!path)
        return std::string();
    const char *sep = strrchr(path, '/');
    if (!sep)
        sep = strrchr(path, '\\');
    std::string out = sep ? std::string(path, (size_t)(sep - path))
                          : std::string(path);
    // A result without any separator gets one: "/x" leaves an empty text that becomes "/", and
    // "a/b" gives "a/", while "/usr/x" stays "/usr".
    if (out.find_first_of("/\\") == std::string::npos)
        out += '/';
    return out;
}

std::string UTbasename(const char *path)
{
    if (!path)
        return std::string();
    const char *sep = strrchr(path, '/');
    if (!sep)
        sep = strrchr(path, '\\');
    return sep ? sep + 1 : path;
}

// Answers 1 for a path that says by itself where it starts, judged after variables are expanded.
// "./a", "/a" and "d:/a" are explicit; "sub/a" is not, and null gives 0.
int UTisExplicitPath(const char *path, UT_EnvLookup lookup)
{
    if (!path)
        return 0;
    // The spare 4096 bytes leave room for variable values longer than their names.
    std::vector<char> buf(strlen(path) + 4096);
    // On overflow the part that fitted is tested; the test only looks at
    // the beginning and for a ":".
    UTexpandString(buf.data(), path, (int)buf.size(), lookup);
    const char *p = buf.data();
    // The expansion turns a leading pair of backslashes into one, so a
    // network path is recognised in the text as written too.
    if (strncmp(path, "\\\\", 2) == 0)
        return 1;
    if (strncmp(p, "//", 2) == 0 || strncmp(p, "\\\\", 2) == 0 ||
        strchr(p, ':') || strncmp(p, "./", 2) == 0 ||
        strncmp(p, "../", 3) == 0 || p[0] == '/')
        return 1;
    return 0;
}

// Reads the whole file into out. On every failure out is empty and error, when given, holds a
// message.
UT_DataFileResult UTreadDataFile(const char *path, size_t maxBytes,
                                 std::string &out, std::string *error)
{
    out.clear();
    int fd = SYSopenDataFile(path, SYS_DATA_READ);
    if (fd < 0)
    {
        if (error)
            *error = std::string("Cannot open ") + (path ? path : "") + ": " +
                     SYSdataOpenReason(fd, errno);
        return UT_DATA_FILE_CANNOT_OPEN;
    }
    char buf[65536];
    UT_DataFileResult result = UT_DATA_FILE_OK;
    for (;;)
    {
        long long n = SYSreadDataFile(fd, buf, sizeof(buf));
        if (n < 0)
        {
            if (error)
                *error = std::string("Cannot read ") + path + ": " +
                         strerror(errno);
            result = UT_DATA_FILE_READ_ERROR;
            break;
        }
        if (n == 0)
            break;
        // Tested before appending, so out never grows past maxBytes; a file of exactly maxBytes is
        // accepted.
        if (out.size() + size_t(n) > maxBytes)
        {
            if (error)
                *error = std::string("Cannot read ") + path +
                         ": the file is too large";
            result = UT_DATA_FILE_TOO_LARGE;
            break;
        }
        out.append(buf, size_t(n));
    }
    SYScloseDataFile(fd);
    // Drops the part read before a failure, so a caller cannot take it for the whole file.
    if (result != UT_DATA_FILE_OK)
        out.clear();
    return result;
}

// Hashes the file block by block, so memory use does not grow with its size. The digest stays
// empty unless the whole file was read within maxBytes.
UT_DataFileResult UTdigestDataFile(const char *path, long long maxBytes,
                                   std::string &sha256, SYS_StatInfo *info,
                                   std::string *error)
{
    sha256.clear();
    int fd = SYSopenDataFile(path, SYS_DATA_READ | SYS_DATA_NOFOLLOW);
    if (fd < 0)
    {
        if (error)
            *error = std::string("Cannot open ") + (path ? path : "") + ": " +
                     SYSdataOpenReason(fd, errno);
        return UT_DATA_FILE_CANNOT_OPEN;
    }
    // Asks through the open descriptor, so info describes the same file that is hashed even if the
    // path is replaced meanwhile. It stays filled when a later read fails, so the result code must
    // be checked.
    if (info && SYSstatDataFile(fd, info) != 0)
    {
        SYScloseDataFile(fd);
        if (error)
            *error = std::string("Cannot open ") + path + ": " + strerror(errno);
        return UT_DATA_FILE_CANNOT_OPEN;
    }
    UT_Sha256 sha;
    char buf[65536];
    long long total = 0;
    UT_DataFileResult result = UT_DATA_FILE_OK;
    for (;;)
    {
        long long n = SYSreadDataFile(fd, buf, sizeof(buf));
        if (n < 0)
        {
            if (error)
                *error = std::string("Cannot read ") + path + ": " +
                         strerror(errno);
            result = UT_DATA_FILE_READ_ERROR;
            break;
        }
        if (n == 0)
            break;
        total += n;
        // The limit is applied to bytes actually read, not to the size in info, so a file that
        // grows during reading is still stopped.
        if (total > maxBytes)
        {
            if (error)
                *error = std::string("Cannot read ") + path +
                         ": the file is too large";
            result = UT_DATA_FILE_TOO_LARGE;
            break;
        }
        sha.update(buf, size_t(n));
    }
    SYScloseDataFile(fd);
    if (result == UT_DATA_FILE_OK)
        sha256 = sha.finishHex();
    return result;
}
