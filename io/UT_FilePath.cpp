/*
 * Turns a semicolon-separated directory path, a subdirectory and a file pattern into a sorted list
 * of files, and reads the visible ones as one continuous run of lines. The setters only drop the
 * scanned flag; the next query then rebuilds directories, files and save directory together.
 * Directories are numbered from the end of the path, so copies of one name sort with the earliest
 * path element last, and hiding relies on that order. A read in progress blocks the setters until
 * it reaches the end or is closed. Each file entry derives its name parts and suffix flags from
 * its full path on first request and records in flag bits what is already known.
 */
#include "io/UT_FilePath.h"

#include "io/UT_SearchPath.h"
#include "io/VFS_Open.h"

#include "sys/SYS_File.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_FileUtil.h"
#include "util/UT_Pattern.h"
#include "util/UT_String.h"

#include <cstring>
#include <istream>

namespace {

const char *const theSuffixes[3] = {".hide", ".append", ".nosave"};
const int theSuffixFlags[3] = {UT_PathFile::FLAG_HIDE,
                               UT_PathFile::FLAG_APPEND,
                               UT_PathFile::FLAG_NOSAVE};

int endsWith(const std::string &s, const char *suffix)
{
    size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string expand(const std::string &text)
{
    UT_String s(text.c_str(), 1);
    s.expandVariables();
    return s.buffer() ? s.buffer() : "";
}

int wildMatch(const std::string &text, const std::string &pattern)
{
    UT_String s(text.c_str());
    return s.match(pattern.c_str(), 1);
}

// Empty pieces are kept, so "a;;b" gives "a", "" and "b"; rescan passes over the empty ones.
std::vector<std::string> splitAt(const std::string &s, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos
                                                              : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

// An absolute form of a directory that may not exist yet: the longest
// existing leading part is resolved and the missing components are put
// back.
std::string resolveDirectory(const std::string &dir)
{
    if (dir.empty())
        return dir;
    std::string head = dir, tail;
    // Moves one component at a time from head to tail. With only "/a" existing, "/a/b/c" ends as
    // head "/a" and tail "/b/c".
    while (!SYSisDirectory(head.c_str())) {
        size_t slash = head.find_last_of('/');
        // A relative path with no existing part is taken from the current directory, so tail is
        // reset to the whole input and not just the pieces gathered so far.
        if (slash == std::string::npos) {
            head = ".";
            tail = dir;
            break;
        }
        tail = head.substr(slash) + tail;
        head = head.substr(0, slash);
        if (head.empty()) {
            head = "/";
            break;
        }
    }
    std::string out = UTgetFullPath(head.c_str());
    if (out.empty())
        out = head;
    if (!tail.empty()) {
        // Exactly one slash must join the two parts. For a missing "/x" the head is "/" and the
        // tail "/x", so the head's slash is dropped to avoid "//x".
        if (tail[0] != '/' && !out.empty() && out.back() != '/')
            out += '/';
        if (tail[0] == '/' && !out.empty() && out.back() == '/')
            out.pop_back();
        out += tail;
    }
    return out;
}

// Order of path files; files that cannot be told apart count as equal.
int compareFiles(UT_PathFile *a, UT_PathFile *b)
{
    if (!a || !b)
        return a ? -1 : (b ? 1 : 0);
    // These names come without their suffixes, so "x" and "x.hide" tie here. The directory index
    // is compared before the suffix flags, which keeps each folder's copies of a name together.
    int c = UTnumericCompare(a->getFileName(), b->getFileName());
    if (c != 0)
        return c < 0 ? -1 : 1;
    int da = a->getDirIndex(), db = b->getDirIndex();
    if (da != db)
        return da < db ? -1 : 1;
    int fa = (a->isHide() ? UT_PathFile::FLAG_HIDE : 0) |
             (a->isAppend() ? UT_PathFile::FLAG_APPEND : 0) |
             (a->isNoSave() ? UT_PathFile::FLAG_NOSAVE : 0);
    int fb = (b->isHide() ? UT_PathFile::FLAG_HIDE : 0) |
             (b->isAppend() ? UT_PathFile::FLAG_APPEND : 0) |
             (b->isNoSave() ? UT_PathFile::FLAG_NOSAVE : 0);
    if (fa == fb)
        return 0;
    // Within one folder a ".nosave" copy comes before every other copy,
    // and a ".hide" or ".append" copy after the plain one. A ".hide" and
    // an ".append" copy (or copies with several suffixes) cannot be told
    // apart.
    auto single = [](int f) {
        return f == UT_PathFile::FLAG_HIDE || f == UT_PathFile::FLAG_APPEND ||
               f == UT_PathFile::FLAG_NOSAVE;
    };
    if ((fa == 0 || single(fa)) && (fb == 0 || single(fb))) {
        if (fa == UT_PathFile::FLAG_NOSAVE)
            return -1;
        if (fb == UT_PathFile::FLAG_NOSAVE)
            return 1;
        if (fa == 0 || fb == 0)
            return fa == 0 ? -1 : 1;
    }
    UTprintError("There is an error in the logic of comparefileinfos\r\n");
    return 0;
}

// Stable merge sort that stays within bounds whatever the comparison
// answers.
void sortFiles(std::vector<std::unique_ptr<UT_PathFile>> &files)
{
    size_t n = files.size();
    std::vector<std::unique_ptr<UT_PathFile>> tmp(n);
    // Merges neighbouring runs of 1, 2, 4 and so on entries into tmp. With 5 files and width 2,
    // the last run has mid and hi both clamped to 5, and its single entry is still moved across,
    // because the swap below replaces the whole array.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = lo + width < n ? lo + width : n;
            size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // The right run wins only when strictly smaller; taking it on a tie would reverse
                // equal files and lose the scan order.
                if (compareFiles(files[j].get(), files[i].get()) < 0)
                    tmp[k++] = std::move(files[j++]);
                else
                    tmp[k++] = std::move(files[i++]);
            }
            while (i < mid)
                tmp[k++] = std::move(files[i++]);
            while (j < hi)
                tmp[k++] = std::move(files[j++]);
        }
        files.swap(tmp);
    }
}

} // namespace

// ----------------------------------------------------------------------
// UT_PathFile

UT_PathFile::UT_PathFile(UT_FilePath *owner, const char *fullPath,
                         int dirIndex)
    : myOwner(owner), myGivenPath(fullPath ? fullPath : ""),
      myFullPath(myGivenPath), myDirIndex(dirIndex),
      myFlags(FLAG_FULLPATH_ONLY)
{
    // A negative index stays unknown, and getDirIndex then searches for it when asked.
    if (dirIndex >= 0)
        myFlags |= KNOWN_DIRINDEX;
}

UT_PathFile::~UT_PathFile() = default;

// The cached parts and the flags that mark them as known must be copied together; otherwise the
// copy would trust empty strings or compute values again over ones that had been set by hand.
void UT_PathFile::copyFrom(const UT_PathFile &o)
{
    myOwner = o.myOwner;
    myGivenPath = o.myGivenPath;
    myFullPath = o.myFullPath;
    myDirectory = o.myDirectory;
    myFileName = o.myFileName;
    myBaseName = o.myBaseName;
    myExtension = o.myExtension;
    myDirIndex = o.myDirIndex;
    myFlags = o.myFlags;
}

const char *UT_PathFile::getFullPath() const
{
    if (myFullPath.empty())
        UTprintError("Unable to compute fullpath for pathfile\n");
    return myFullPath.c_str();
}

void UT_PathFile::computeSuffixes()
{
    if (myFlags & KNOWN_SUFFIXES)
        return;
    if (myFullPath.empty())
        UTprintError("Unable to compute resource file's extension.\n");
    myFlags &= ~(FLAG_HIDE | FLAG_APPEND | FLAG_NOSAVE);
    std::string path = myFullPath;
    // Suffixes may be stacked in any order, so passes repeat until one strips nothing.
    // "x.hide.append" loses ".append" in the first pass and ".hide" in the second, and sets both
    // flags. Only the local copy is cut, since myFullPath must still name the real file on disk.
    for (int again = 1; again;) {
        again = 0;
        for (int s = 0; s < 3; s++)
            if (endsWith(path, theSuffixes[s])) {
                path.resize(path.size() - strlen(theSuffixes[s]));
                myFlags |= theSuffixFlags[s];
                again = 1;
            }
    }
    myFlags |= KNOWN_SUFFIXES;
}

// Splits the path once its suffixes are gone. "/d/foo.v2.cfg.append" gives directory "/d", file
// name "foo.v2.cfg", base name "foo" (up to the first dot) and extension "cfg" (after the last
// dot). A name without a dot is its own base name and has an empty extension, for which
// getExtension prints an error and returns "".
void UT_PathFile::computeNames()
{
    if (myFlags & KNOWN_FILENAME)
        return;
    computeSuffixes();
    std::string path = myFullPath;
    for (int again = 1; again;) {
        again = 0;
        for (int s = 0; s < 3; s++)
            if (endsWith(path, theSuffixes[s])) {
                path.resize(path.size() - strlen(theSuffixes[s]));
                again = 1;
            }
    }
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        myDirectory.clear();
        myFileName = path;
    } else {
        myDirectory = path.substr(0, slash);
        myFileName = path.substr(slash + 1);
    }
    if (!(myFlags & KNOWN_BASENAME)) {
        size_t dot = myFileName.find('.');
        myBaseName = myFileName.substr(0, dot);
        myFlags |= KNOWN_BASENAME;
    }
    if (!(myFlags & KNOWN_EXTENSION)) {
        size_t dot = myFileName.find_last_of('.');
        myExtension = dot == std::string::npos ? "" : myFileName.substr(dot + 1);
        myFlags |= KNOWN_EXTENSION;
    }
    myFlags |= KNOWN_FILENAME;
}

const char *UT_PathFile::getDirectory()
{
    computeNames();
    return myDirectory.c_str();
}

const char *UT_PathFile::getFileName()
{
    computeNames();
    if (myFileName.empty())
        UTprintError("Unable to compute filename of pathfile\n");
    return myFileName.c_str();
}

const char *UT_PathFile::getBaseName()
{
    computeNames();
    if (myBaseName.empty())
        UTprintError("Unable to compute basename of pathfile\n");
    return myBaseName.c_str();
}

const char *UT_PathFile::getExtension()
{
    computeNames();
    if (myExtension.empty())
        UTprintError("Unable to compute extension of pathfile\n");
    return myExtension.c_str();
}

// For an entry made without an index, finds the first directory whose expanded path plus the
// pattern, with or without one of the suffixes, matches the full path.
int UT_PathFile::getDirIndex()
{
    if (myFlags & KNOWN_DIRINDEX)
        return myDirIndex;
    myDirIndex = -1;
    if (myOwner) {
        int n = myOwner->getDirectoryCount();
        for (int i = 0; i < n && myDirIndex < 0; i++) {
            std::string base =
                expand(myOwner->myDirs[size_t(i)]) + "/" + myOwner->myPattern;
            if (wildMatch(myFullPath, base)) {
                myDirIndex = i;
                break;
            }
            // The break leaves only this suffix loop; the test of myDirIndex in the outer loop's
            // condition ends the search.
            for (int s = 0; s < 3; s++)
                if (wildMatch(myFullPath, base + theSuffixes[s])) {
                    myDirIndex = i;
                    break;
                }
        }
    }
    // A failed search is not marked as known, so the next call searches and reports again.
    if (myDirIndex < 0)
        UTprintError("Unable to compute Dir index for pathfile\n");
    else
        myFlags |= KNOWN_DIRINDEX;
    return myDirIndex;
}

int UT_PathFile::isHide()
{
    computeSuffixes();
    return (myFlags & FLAG_HIDE) != 0;
}

int UT_PathFile::isAppend()
{
    computeSuffixes();
    return (myFlags & FLAG_APPEND) != 0;
}

int UT_PathFile::isNoSave()
{
    computeSuffixes();
    return (myFlags & FLAG_NOSAVE) != 0;
}

void UT_PathFile::setFullPath(const char *path)
{
    myFullPath = path ? path : "";
    // Dropping the known bits makes suffixes, names and directory index be worked out again from
    // the new path. The hidden mark survives because it comes from applyHiding and not from the
    // path.
    myFlags = FLAG_FULLPATH_ONLY | (myFlags & FLAG_HIDDEN);
}

// The names are computed first so that their known bits are set; otherwise the next getter would
// overwrite the new value. Only this one part changes: the full path, base name and extension stay
// as they were. The two setters below work the same way.
void UT_PathFile::setFileName(const char *name)
{
    computeNames();
    myFileName = name ? name : "";
}

void UT_PathFile::setBaseName(const char *name)
{
    computeNames();
    myBaseName = name ? name : "";
}

void UT_PathFile::setExtension(const char *ext)
{
    computeNames();
    myExtension = ext ? ext : "";
}

void UT_PathFile::setDirIndex(int index)
{
    myDirIndex = index;
    myFlags |= KNOWN_DIRINDEX;
}

// ----------------------------------------------------------------------
// UT_FilePath

UT_FilePath::UT_FilePath()
    : myFlags(0), myReadIndex(0), myReadLine(0), myReadFile(nullptr),
      mySaveDirIndex(-1)
{
    myPath = UTgetKindSearchPath(nullptr);
}

UT_FilePath::~UT_FilePath()
{
    closeReading();
}

UT_PathFile *UT_FilePath::newPathFile(const char *fullPath, int dirIndex)
{
    return new UT_PathFile(this, fullPath, dirIndex);
}

// Refused during a read, because a rescan would replace the list that the read position counts
// through. Otherwise the old list stays in place until the next query scans again.
int UT_FilePath::setPath(const char *path)
{
    if (myFlags & FLAG_READING) {
        UTprintError("UT_FilePath: Can't change file path in mid-read.\r\n");
        return 0;
    }
    myPath = path ? path : "";
    myFlags &= ~FLAG_SCANNED;
    return 1;
}

int UT_FilePath::setSubdirectory(const char *subdir)
{
    if (myFlags & FLAG_READING) {
        UTprintError("UT_FilePath: Can't change file path in mid-read.\r\n");
        return 0;
    }
    mySubdir = subdir ? subdir : "";
    // The subdirectory is appended directly to each resolved directory, so it has to bring its own
    // slash: "/d" and "sub" make "/d/sub".
    if (!mySubdir.empty() && mySubdir[0] != '/')
        mySubdir.insert(0, "/");
    myFlags &= ~FLAG_SCANNED;
    return 1;
}

int UT_FilePath::setPattern(const char *pattern)
{
    if (myFlags & FLAG_READING) {
        UTprintError("UT_FilePath: Can't change file pattern in mid-read.\r\n");
        return 0;
    }
    myPattern = pattern ? pattern : "";
    myFlags &= ~FLAG_SCANNED;
    return 1;
}

void UT_FilePath::ensureScanned()
{
    if (!(myFlags & FLAG_SCANNED))
        rescan();
}

// Leaves the scanned flag and the directories alone, so a list that was already scanned stays
// empty until a setter or rescan is called.
void UT_FilePath::clear()
{
    closeReading();
    myFiles.clear();
}

void UT_FilePath::closeReading()
{
    myReadFile.reset();
    myFlags &= ~FLAG_READING;
    myReadIndex = 0;
    myReadLine = 0;
}

// Each copy is tested on its own: "x.hide" is listed even if "x" is missing here, since it can
// hide an "x" from another directory.
void UT_FilePath::addPlain(const std::string &path, int dirIndex)
{
    if (SYSexists(path.c_str()))
        myFiles.emplace_back(newPathFile(path.c_str(), dirIndex));
    std::string hide = path + ".hide";
    if (SYSexists(hide.c_str()))
        myFiles.emplace_back(newPathFile(hide.c_str(), dirIndex));
    std::string append = path + ".append";
    if (SYSexists(append.c_str()))
        myFiles.emplace_back(newPathFile(append.c_str(), dirIndex));
}

void UT_FilePath::scanPath(const std::string &path, int dirIndex)
{
    size_t star = path.find('*');
    if (star == std::string::npos) {
        addPlain(path, dirIndex);
        return;
    }
    // The component holding the first "*" is matched against the listing
    // of the folder before it; components after it are scanned below each
    // matching folder.
    size_t before = star == 0 ? std::string::npos : path.rfind('/', star - 1);
    size_t after = path.find('/', star);
    std::string dir, lead;
    if (before == std::string::npos) {
        dir = ".";
    } else {
        dir = before == 0 ? "/" : path.substr(0, before);
        lead = path.substr(0, before + 1);
    }
    size_t compStart = before == std::string::npos ? 0 : before + 1;
    std::string comp = path.substr(
        compStart, after == std::string::npos ? std::string::npos
                                              : after - compStart);
    std::string rest = after == std::string::npos ? "" : path.substr(after);
    // Suffixed copies matter only for the final component, and a trailing "*" already matches
    // them.
    int suffixes = rest.empty() && comp.back() != '*';

    SYS_DirHandle *h = SYSopenDir(dir.c_str());
    if (!h)
        return;
    // Names are collected and the handle closed before any recursion, so a deep pattern holds just
    // one directory open at a time.
    std::vector<std::string> names;
    while (const char *name = SYSreadDir(h)) {
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        names.emplace_back(name);
    }
    SYScloseDir(h);

    for (const std::string &name : names) {
        int match = wildMatch(name, comp);
        for (int s = 0; s < 3 && !match && suffixes; s++)
            match = wildMatch(name, comp + theSuffixes[s]);
        if (!match)
            continue;
        std::string full = lead + name;
        if (rest.empty())
            myFiles.emplace_back(newPathFile(full.c_str(), dirIndex));
        else if (SYSisDirectory(full.c_str()))
            scanPath(full + rest, dirIndex);
    }
}

void UT_FilePath::rescan()
{
    clear();
    myDirs.clear();
    // Set before the work starts, so that a query made during the scan does not begin another one
    // inside it.
    myFlags |= FLAG_SCANNED;

    std::vector<std::string> elements;
    for (const std::string &raw : splitAt(myPath, ';')) {
        if (raw.empty())
            continue;
        std::string dir = resolveDirectory(expand(raw));
        if (dir.empty())
            continue;
        // A later duplicate replaces the earlier one.
        for (size_t i = 0; i < elements.size(); i++)
            if (elements[i] == dir) {
                elements.erase(elements.begin() + long(i));
                break;
            }
        elements.push_back(dir);
    }

    // Walks the path backwards: "A;B" gives B index 0 and A index 1. Directories are recorded even
    // when they do not exist or the pattern is empty, so the indexes always follow the path.
    for (size_t e = elements.size(); e-- > 0;) {
        std::string dir = elements[e] + mySubdir;
        int dirIndex = int(myDirs.size());
        myDirs.push_back(dir);
        if (myPattern.empty())
            continue;
        scanPath(dir + "/" + myPattern, dirIndex);
    }

    sortFiles(myFiles);
    myReadIndex = 0;
    myReadLine = 0;
    findSaveDirectory();
}

// Marks a file hidden if it is a ".hide" copy itself or if a later entry of the same name is not
// an ".append" copy. With path "A;B" and "x" in both, B's copy sorts first and is hidden by A's.
// If A holds "x.append" instead, both stay visible and B's "x" is read before it. The list must be
// sorted, as only later entries are examined.
void UT_FilePath::applyHiding()
{
    ensureScanned();
    size_t n = myFiles.size();
    for (size_t i = 0; i < n; i++) {
        UT_PathFile *f = myFiles[i].get();
        int hidden = f->isHide();
        if (!hidden) {
            std::string name = f->getFileName();
            // Copies of one name follow each other, mixed with names the
            // order counts as equal ("x01" and "x1"): those are passed
            // over, and the search ends at the first name ordered after.
            for (size_t j = i + 1; j < n; j++) {
                UT_PathFile *g = myFiles[j].get();
                if (name != g->getFileName()) {
                    if (UTnumericCompare(name.c_str(), g->getFileName()) != 0)
                        break;
                    continue;
                }
                if (!g->isAppend()) {
                    hidden = 1;
                    break;
                }
            }
        }
        int flags = f->getFlags();
        f->setFlags(hidden ? flags | UT_PathFile::FLAG_HIDDEN
                           : flags & ~UT_PathFile::FLAG_HIDDEN);
    }
}

// The visible count relies on marks left by applyHiding, which neither this nor getFile runs;
// entries fresh from a scan have no mark yet.
int UT_FilePath::getFileCount(int visibleOnly)
{
    ensureScanned();
    if (!visibleOnly)
        return int(myFiles.size());
    int n = 0;
    for (auto &f : myFiles)
        n += !f->isHidden();
    return n;
}

// With visibleOnly the index counts visible files only. The list owns the entry, so the pointer
// ends with the next rescan or clear.
UT_PathFile *UT_FilePath::getFile(int index, int visibleOnly)
{
    ensureScanned();
    if (index < 0)
        return nullptr;
    for (auto &f : myFiles) {
        if (visibleOnly && f->isHidden())
            continue;
        if (index-- == 0)
            return f.get();
    }
    return nullptr;
}

// Keeps its place between calls: an open myReadFile is the current file, and a null one means the
// file at myReadIndex is still to be opened. Files that cannot be opened are passed over. After
// the last file the read is closed and null returned, so a further call starts again at the first
// file. A buffer below 2 has no room for a character and its NUL.
char *UT_FilePath::readLine(char *buffer, int size)
{
    if (!buffer || size < 2)
        return nullptr;
    // The first call fixes the list and its hidden marks, and from here on the setters refuse
    // changes.
    if (!(myFlags & FLAG_READING)) {
        ensureScanned();
        applyHiding();
        myFlags |= FLAG_READING;
        myReadIndex = 0;
        myReadLine = 0;
    }
    for (;;) {
        if (!myReadFile) {
            UT_PathFile *f = getFile(myReadIndex, 1);
            if (!f) {
                closeReading();
                return nullptr;
            }
            myReadFile = vfsOpenDiskRead(f->getFullPath());
            myReadLine = 0;
            if (!myReadFile) {
                myReadIndex++;
                continue;
            }
        }
        if (vfsReadLinePiece(*myReadFile, buffer, size)) {
            myReadLine++;
            return buffer;
        }
        myReadFile.reset();
        myReadIndex++;
    }
}

const char *UT_FilePath::getCurrentFile() const
{
    if (!(myFlags & FLAG_READING))
        return nullptr;
    // Counts visible entries just as getFile does, but without a scan, which a const method cannot
    // start. readLine moves the index on only when a file has no more to give, so this still names
    // the source of the line last returned.
    int index = myReadIndex;
    for (auto &f : myFiles) {
        if (f->isHidden())
            continue;
        if (index-- == 0)
            return f->getFullPath();
    }
    return nullptr;
}

void UT_FilePath::findSaveDirectory()
{
    mySaveDir.clear();
    mySaveDirIndex = -1;
    const char *home = UTgetEnv("HOME");
    if (!home || !*home)
        return;
    // Resolved the same way as the path elements, with the subdirectory added afterwards, so that
    // the plain text comparison below can succeed.
    std::string wanted = resolveDirectory(std::string(home) + "/kelvo");
    wanted += mySubdir;
    for (int i = int(myDirs.size()) - 1; i >= 0; i--)
        if (myDirs[size_t(i)] == wanted) {
            mySaveDirIndex = i;
            break;
        }
    // Falls back from the home entry towards index 0, that is, to later path elements. With path
    // "A;H;C" and H the home entry at index 1, C is tried if H is not writable, but A never is. If
    // home is not on the path, the index is -1 and no save directory is set.
    for (int i = mySaveDirIndex; i >= 0; i--) {
        const char *d = myDirs[size_t(i)].c_str();
        if (SYSisDirectory(d) &&
            SYSaccess(d, SYS_ACCESS_READ | SYS_ACCESS_WRITE) == 0) {
            mySaveDir = d;
            break;
        }
    }
}

const char *UT_FilePath::getSaveDirectory()
{
    ensureScanned();
    return mySaveDir.empty() ? nullptr : mySaveDir.c_str();
}

// This is the home entry's position, which stays the same even when getSaveDirectory returns a
// fallback with a lower index.
int UT_FilePath::getSaveDirectoryIndex()
{
    ensureScanned();
    return mySaveDirIndex;
}

int UT_FilePath::getDirectoryCount()
{
    ensureScanned();
    return int(myDirs.size());
}

// The pointer refers to the stored string and lasts only until the next rescan.
const char *UT_FilePath::getDirectory(int i)
{
    ensureScanned();
    return i >= 0 && i < int(myDirs.size()) ? myDirs[size_t(i)].c_str()
                                            : nullptr;
}
