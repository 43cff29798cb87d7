/*
 * Keeps a cached listing of one folder, along with helpers that test, split and expand paths
 * without looking at the disk. A caller moves the model with changeDir or setPath and then calls
 * rescan, which compares stamps, empties the lists and has the virtual scan refill them through
 * addDirectory and addFile. Moving alone leaves the lists as they were, so the folder stood on and
 * the folder last scanned can differ until the next rescan. The local model builds full paths with
 * absolute, and allowed tests them against the confinement folder when one is set.
 */
#include "si/SI_DirModel.h"

#include "sys/SYS_File.h"
#include "util/UT_Env.h"
#include "util/UT_FileUtil.h"
#include "util/UT_Pattern.h"
#include "util/UT_Process.h"
#include "util/UT_String.h"

#include <ctype.h>
#include <string.h>

namespace {

bool isDriveStart(const char *p)
{
    return p && isalpha((unsigned char)p[0]) && p[1] == ':';
}

} // namespace

int SIisRootPath(const char *path)
{
    if (!path || !*path)
        return 0;
    if (isDriveStart(path))
    {
        const char *p = path + 2;
        // "C:" alone is a root, while "C:name" is not, as text follows the colon without a slash.
        if (*p != '/')
            return *p == '\0';
        while (*p == '/')
            p++;
        return *p == '\0';
    }
    if (path[0] != '/')
        return 0;
    if (path[1] == '/' && isalnum((unsigned char)path[2]))
    {
        // A network share: //host/share/ is its root.
        const char *first = strchr(path + 3, '/');
        // For "//host/share/", first is the slash after the host and next the one after the share,
        // which must end the text. "//host/share" has no such slash, falls through to the loop
        // below and fails there at the "h".
        if (first)
        {
            const char *next = strchr(first + 1, '/');
            if (next && next[1] == '\0')
                return 1;
        }
    }
    for (const char *p = path; *p; p++)
        if (*p != '/')
            return 0;
    return 1;
}

int SIsplitPath(const char *path, std::string &directory, std::string &last,
                std::string (*expand)(const char *text))
{
    if (!path || strcmp(path, ".") == 0)
        return 0;
    // Works on a copy; directory and last are written only once the split has succeeded, so a
    // failed call leaves them unchanged.
    std::string text(path);
    size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash + 1 == text.size())
        return 0;
    if (expand)
    {
        std::string component = text.substr(slash + 1);
        std::string expanded = expand(component.c_str());
        // The expansion may bring slashes of its own, so the split point is looked for again: with
        // D set to "a/b", "/tmp/$D" becomes "/tmp/a/b" and gives "/tmp/a" and "b". An expansion to
        // nothing leaves a trailing slash and fails.
        if (expanded != component)
        {
            UT_String whole(text.c_str());
            whole.replaceSuffix(UT_String(component.c_str()),
                                UT_String(expanded.c_str()));
            text = whole.buffer();
            slash = text.rfind('/');
            if (slash == std::string::npos || slash + 1 == text.size())
                return 0;
        }
    }
    last = text.substr(slash + 1);
    std::string head = text.substr(0, slash + 1);
    // Dropping the slash here would change which folder is meant: "/usr" must give "/" rather than
    // an empty text, and "C:/x" must give "C:/" rather than "C:".
    bool keep = slash == 0 || (slash == 2 && isDriveStart(text.c_str())) ||
                (head.compare(0, 2, "//") == 0 && SIisRootPath(head.c_str()));
    directory = keep ? head : text.substr(0, slash);
    return 1;
}

std::string SIexpandPath(const char *text)
{
    std::string out;
    if (!text)
        return out;
    const char *p = text;
    // Only a "~" that stands alone or before a separator is the home folder; "~name" is copied as
    // written.
    if (p[0] == '~' && (p[1] == '\0' || p[1] == '/' || p[1] == '\\'))
    {
        const char *home = UTgetEnv("HOME");
        out += home ? home : "";
        p++;
    }
    while (*p)
    {
        if (*p == '\\')
        {
            out += '/';
            p++;
            continue;
        }
        if (*p == '$')
        {
            std::string name;
            const char *q = p + 1;
            if (*q == '{')
            {
                const char *end = strchr(q + 1, '}');
                // Without a closing brace, or with nothing between the braces, name stays empty
                // and the "$" is copied below as an ordinary character.
                if (end)
                {
                    name.assign(q + 1, size_t(end - q - 1));
                    q = end + 1;
                }
            }
            else
            {
                while (isalnum((unsigned char)*q) || *q == '_')
                    name += *q++;
            }
            if (!name.empty())
            {
                // An unset variable expands to nothing. The value is added as it is: a "$" or "\"
                // inside it is not looked at again.
                const char *v = UTgetEnv(name.c_str());
                out += v ? v : "";
                p = q;
                continue;
            }
        }
        out += *p++;
    }
    return out;
}

// SI_DirModel ----------------------------------------------------------------

SI_DirModel::SI_DirModel(const char *initialPath)
{
    setPath(initialPath);
}

SI_DirModel::~SI_DirModel() = default;

const char *SI_DirModel::getDir(char *buffer, int size)
{
    if (!myHasPath)
        return nullptr;
    // The size must exceed the length to leave room for the ending null. A buffer that is too
    // small stays untouched, so the returned pointer is the result to rely on; it points into the
    // model's own string and is good only until the path changes.
    if (buffer && size > int(myPath.size()))
        memcpy(buffer, myPath.c_str(), myPath.size() + 1);
    return myPath.c_str();
}

int SI_DirModel::isRoot(const char *path)
{
    if (!path)
        return myHasPath ? SIisRootPath(myPath.c_str()) : 0;
    return SIisRootPath(path);
}

int SI_DirModel::setPath(const char *path)
{
    // Null means no folder at all, for which getDir answers null; an empty text still counts as a
    // path.
    myHasPath = path != nullptr;
    myPath = path ? path : "";
    return 1;
}

// A null filter becomes acceptAll, so scan can call the filter without a test. The lists are not
// rebuilt here: for an unchanged folder, call resetStamp before rescan to have the new filter
// applied.
void SI_DirModel::setFileFilter(SI_NameFilter filter, void *data)
{
    myFileFilter = filter ? filter : acceptAll;
    myFileFilterData = filter ? data : nullptr;
}

void SI_DirModel::setDirFilter(SI_NameFilter filter, void *data)
{
    myDirFilter = filter ? filter : acceptAll;
    myDirFilterData = filter ? data : nullptr;
}

int SI_DirModel::rescan()
{
    // The stamp is taken before the listing, so a change made during the scan shows up as a
    // different stamp at the next rescan.
    const int64_t now = stamp();
    if (now == myScanStamp && myPath == myScannedPath)
        return 0;
    clearLists();
    if (!isRoot(nullptr))
        addDirectory("..");
    // After a failed scan the old names are already gone, and the lists hold at most ".." and what
    // the scan added. The stored stamp and scanned path keep their earlier values.
    if (!scan())
        return 0;
    myScanStamp = now;
    myScannedPath = myPath;
    myScanCount++;
    return 1;
}

void SI_DirModel::clearLists()
{
    myDirectories.clear();
    myFiles.clear();
}

void SI_DirModel::addDirectory(const char *name)
{
    if (name)
        myDirectories.emplace_back(name);
}

void SI_DirModel::addFile(const char *name)
{
    if (!name)
        return;
    if (!myPattern.empty() &&
        !UTmultiMatch(name, myPattern.c_str(), 1, ", ", nullptr))
        return;
    myFiles.emplace_back(name);
}

// SI_LocalDirModel -----------------------------------------------------------

SI_LocalDirModel::SI_LocalDirModel(const char *initialPath)
    : SI_DirModel(initialPath)
{
    if (myPath.empty())
    {
        char buf[4096];
        const char *cwd = UTgetCwd(buf, sizeof(buf));
        setPath(cwd ? cwd : "");
    }
}

// Joins text only: ".." and links stay in the result until SYSrealPath resolves them. A folder
// ending in "/" gets no second slash, so "/" and "tmp" give "/tmp".
std::string SI_LocalDirModel::absolute(const char *name) const
{
    if (!name)
        return std::string();
    if (name[0] == '/' || myPath.empty())
        return name;
    std::string p = myPath;
    if (p.back() != '/')
        p += '/';
    return p + name;
}

int SI_LocalDirModel::allowed(const std::string &absPath) const
{
    if (myConfinement.empty())
        return 1;
    char real[4096];
    // The comparison needs the resolved path, since ".." or a link could lead out of the folder
    // while the text still begins with its name. A path that cannot be resolved is refused.
    if (SYSrealPath(absPath.c_str(), real, sizeof(real)) != 0)
        return 0;
    const size_t n = myConfinement.size();
    // The character after the prefix must end the name: with "/a/tmp" as the limit, "/a/tmp/x"
    // passes and "/a/tmp2" does not. "/" needs its own case because a name follows it directly.
    return strncmp(real, myConfinement.c_str(), n) == 0 &&
           (real[n] == '\0' || real[n] == '/' || myConfinement == "/");
}

// Stores the resolved folder, because allowed compares it with resolved paths. The folder stood on
// is not moved; if it lies outside the new limit, scan refuses it.
void SI_LocalDirModel::setConfinement(const char *folder)
{
    myConfinement.clear();
    if (!folder || !*folder)
        return;
    char real[4096];
    // A folder that does not exist confines to nothing at all.
    myConfinement = SYSrealPath(folder, real, sizeof(real)) == 0
                        ? std::string(real)
                        : std::string("/\x01nowhere");
}

int SI_LocalDirModel::changeDir(const char *dir)
{
    if (!dir || !*dir)
        return 0;
    char real[4096];
    const std::string abs = absolute(dir);
    if (SYSrealPath(abs.c_str(), real, sizeof(real)) != 0 ||
        !SYSisDirectory(real) || SYSaccess(real, SYS_ACCESS_EXEC) != 0 ||
        !allowed(real))
        return 0;
    // The resolved path is kept, so going to ".." from "/a/b" stores "/a" when no links are
    // involved. On failure the model stays where it was.
    return setPath(real);
}

const char *SI_LocalDirModel::getDir(char *buffer, int size)
{
    // The model's own folder stands in for the working folder.
    return SI_DirModel::getDir(buffer, size);
}

int SI_LocalDirModel::makeDir(const char *path)
{
    if (!path || !*path)
        return 0;
    std::string abs = absolute(path);
    if (!myConfinement.empty())
    {
        std::string dir, last;
        // The new folder does not exist yet and cannot be resolved, so its parent is tested
        // instead. A path ending in "/" cannot be split and is refused under a confinement.
        if (!SIsplitPath(abs.c_str(), dir, last) || !allowed(dir))
            return 0;
    }
    return SYSmkdir(abs.c_str()) == 0;
}

namespace {

// The most words the viewer's command may hold.
const int theMostViewerWords = 64;

// The viewer's command: $ZORB_FILE_VIEWER, else "lookfile". An
// empty variable counts as none: the file would be started itself.
const char *viewerCommand()
{
    const char *v = UTgetEnv("ZORB_FILE_VIEWER");
    return v && *v ? v : "lookfile";
}

} // namespace

int SI_LocalDirModel::canView()
{
    // A confined model shows a synth's scratch folder: content of synth
    // trust starts no outside program, so it offers no viewer.
    return myConfinement.empty() ? 1 : 0;
}

void SI_LocalDirModel::viewFile(const char *file)
{
    if (!file || !*file || !canView())
        return;
    // The viewer's words, then the file as one argument of its own: a name
    // holding blanks or quotes stays one name, and no shell reads it.
    UT_String command;
    command.assign(viewerCommand());
    // Two places beyond the word limit: one for the file and one for the null that ends the list.
    std::vector<char *> argv(size_t(theMostViewerWords) + 2, nullptr);
    const int n = command.parseArgs(argv.data(), theMostViewerWords);
    if (n <= 0)
        return;
    std::string path = absolute(file);
    if (!allowed(path))
        return;
    argv[size_t(n)] = &path[0];
    argv[size_t(n) + 1] = nullptr;
    // Not waited for; a viewer that cannot start is reported on the error
    // stream.
    UTspawn(argv.data(), 0, 0);
}

int SI_LocalDirModel::exists(const char *name, int *isDir)
{
    if (!name)
        return 0;
    std::string p;
    const std::string &scanned = getScannedPath();
    // Plain names are taken against the folder last scanned, as they come from its lists; after a
    // changeDir without a rescan they still mean the entries listed there.
    if (!UTisExplicitPath(name) && !scanned.empty())
    {
        p = scanned;
        if (p.back() != '/')
            p += '/';
        p += name;
    }
    else
        p = absolute(name);
    SYS_StatInfo info;
    if (!allowed(p) || SYSstat(p.c_str(), &info) != 0)
        return 0;
    if (isDir)
        *isDir = (info.mode & SYS_MODE_TYPE) == SYS_MODE_DIR;
    return 1;
}

int SI_LocalDirModel::checkAccess(const char *path, int mode)
{
    if (!path)
        return 0;
    int m = 0;
    if (mode & 1)
        m |= SYS_ACCESS_READ;
    // Bits 2 and 4 both ask for writing, so mode 7, as isWritable passes it, asks for reading and
    // writing together.
    if (mode & 6)
        m |= SYS_ACCESS_WRITE;
    std::string abs = absolute(path);
    return allowed(abs) && SYSaccess(abs.c_str(), m) == 0;
}

int64_t SI_LocalDirModel::stamp()
{
    SYS_StatInfo info;
    if (myPath.empty() || SYSstat(myPath.c_str(), &info) != 0)
        return SI_DIR_STAMP_FAILED;
    // Seconds alone miss a change within the same second, and a folder
    // replaced by another of the same time must count as changed.
    uint64_t h = uint64_t(info.mtime) * 1000000000ull + uint64_t(info.mtimeNsec);
    h ^= (info.ino + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    h ^= (uint64_t(info.size) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    // Clearing the top bit keeps the stamp from being negative. 0 is what resetStamp stores and
    // SI_DIR_STAMP_FAILED reports failure, so a hash equal to either moves up by one.
    int64_t s = int64_t(h & 0x7fffffffffffffffull);
    if (s == 0 || s == SI_DIR_STAMP_FAILED)
        s += 1;
    return s;
}

// Adds to the lists without emptying them, so a direct call must be preceded by clearLists or
// names appear twice.
int SI_LocalDirModel::scan()
{
    if (myPath.empty() || !allowed(myPath))
        return 0;
    UT_DirHandle *dir = UTopenDir(myPath.c_str());
    if (!dir)
        return 0;
    const bool confined = !myConfinement.empty();
    while (UT_DirEntry *entry = UTreadDir(dir))
    {
        const char *name = entry->d_name;
        // The parent entry comes from rescan, which leaves it out at a root; taking it here too
        // would list it twice.
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        // The record describes the entry just listed; its full path is
        // what the record falls back on.
        const std::string path = absolute(name);
        UT_StatRecord st;
        if (UTstatDirEntry(path.c_str(), &st) != 0)
            continue;
        // A link inside the confinement folder may point outside it, so each entry is tested, not
        // just the folder.
        if (confined && !allowed(path))
            continue;
        if ((st.mode & UT_S_IFMT) == UT_S_IFDIR)
        {
            if (myDirFilter(name, myDirFilterData))
                addDirectory(name);
        }
        else if (myFileFilter(name, myFileFilterData))
            addFile(name);
    }
    UTcloseDir(dir);
    return 1;
}
