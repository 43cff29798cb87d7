#include "uninstaller/UNI_Uninstall.h"

#include "sys/SYS_File.h"
#include "util/UT_Env.h"
#include "util/UT_FileUtil.h"
#include "util/UT_PtrArray.h"
#include "util/UT_ShellIntegration.h"

#include <algorithm>
#include <errno.h>
#include <map>
#include <set>
#include <stdlib.h>
#include <string.h>
#include <utility>

namespace {

const char *const thePlayerName = "kelvoplayer";
const char *const theProductName = "KelvoPlayer015";
const char *const theMenuFolder = "Vostrelian";
const char *const theRootName = "/lib/kelvoplayer";

// The machine's own folders: never a root, never removed.
const char *const theMachineFolders[] = {
    "/",     "/usr",     "/usr/local", "/opt",  "/etc",  "/home",  "/tmp",
    "/var",  "/var/tmp", "/bin",       "/sbin", "/lib",  "/lib32", "/lib64",
    "/libx32", "/boot",  "/dev",       "/proc", "/sys",  "/run",   "/srv",
    "/mnt",  "/media",   "/root",      "/snap"};

// What the desktop's tools write into a database folder of the prefix:
// update-mime-database into "share/mime" (its tables, and the description
// of each type in a folder of its media type: this program's type in
// "application"), update-desktop-database into "share/applications".
const char *const theMimeDatabaseFiles[] = {
    "XMLnamespaces", "aliases", "generic-icons", "globs",     "globs2",    "icons",
    "magic",         "mime.cache", "subclasses", "treemagic", "types",     "version"};
const char *const theTypeFolder = "application";
const char *const theTypeFile = "x-vostr.kelvoplayer.xml";
const char *const theLauncherCache = "mimeinfo.cache";

// The steps of the removal, in their order.
enum uniStep { UNI_STEP_MENU, UNI_STEP_DESKTOP, UNI_STEP_FILETYPE, UNI_STEP_FILES };

bool hasControlChar(const std::string &s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// The path without a trailing slash ("/" stays).
std::string trimSlash(std::string s)
{
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// The real form of a folder, or the text itself when it does not exist.
std::string realOr(const std::string &path)
{
    char buf[4096];
    if (SYSrealPath(path.c_str(), buf, sizeof buf) == 0)
        return buf;
    return trimSlash(path);
}

std::string parentOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(const std::string &folder, const std::string &name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Lexically clean: absolute, no empty, "." or ".." component, no control
// character, not too long.
bool isCleanAbsolute(const std::string &path)
{
    if (path.empty() || path[0] != '/' || path.size() > UNI_MAX_PATH)
        return false;
    if (hasControlChar(path))
        return false;
    if (path == "/")
        return true;
    size_t start = 1;
    for (;;) {
        size_t end = path.find('/', start);
        std::string part = path.substr(start, end == std::string::npos
                                                  ? std::string::npos
                                                  : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// Strictly inside root.
bool inside(const std::string &path, const std::string &root)
{
    if (root == "/")
        return path.size() > 1 && path[0] == '/';
    return path.size() > root.size() &&
           path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// Both forms of each folder of a list: as named and its real path.
std::vector<std::string> bothForms(const std::vector<std::string> &folders)
{
    std::vector<std::string> out;
    for (const std::string &f : folders) {
        if (f.empty() || f[0] != '/')
            continue;
        out.push_back(trimSlash(f));
        out.push_back(realOr(f));
    }
    return out;
}

bool isDigest(const std::string &s)
{
    if (s.size() != 64)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// A size field: decimal digits only, of a size a file may have.
long long sizeField(const std::string &s)
{
    if (s.empty() || s.size() > 15)
        return -1;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool isKind(const SYS_StatInfo &info, uint32_t kind)
{
    return (info.mode & SYS_MODE_TYPE) == kind;
}

// Earlier in time: change times compared to the nanosecond.
bool changedBefore(const SYS_StatInfo &a, const SYS_StatInfo &b)
{
    return a.ctime < b.ctime || (a.ctime == b.ctime && a.ctimeNsec < b.ctimeNsec);
}

// One entry the removal takes away, as it was checked.
struct uniItem {
    size_t record = 0;
    std::string path;       // as recorded (below the staging folder)
    std::string realFolder; // the real path of the folder holding it
    std::string name;
    uint64_t dev = 0, ino = 0;
    bool folder = false;
    bool present = false;
    // A folder of the prefix the install made outside its root, which
    // other programs may since have used: it stays when they did.
    bool shared = false;
    uniStep step = UNI_STEP_FILES;
};

// The removal of one run.
struct uniRun {
    const UNI_Options &options;
    bool perUser = true; // the current user's integration manifest
    std::string stage;   // the staging folder, "" when none
    std::string manifest;
    SYS_StatInfo manifestInfo = {};
    std::vector<UNI_Record> records;
    std::vector<std::string> installed; // each record's path as installed
    std::vector<std::string> systemFolders, userFolders;

    // The proven root (as recorded and real), the prefix (below the stage)
    // and the desktop folders files may lie in and folders may be made in.
    std::string root, realRoot, prefix;
    std::vector<std::string> fileFolders, madeFolders, forbidden;
    std::string apps, desktop; // real forms

    std::vector<std::pair<std::string, std::string>> refused;
    std::vector<uniItem> items;
    std::vector<std::string> notRemoved;

    // A desktop database below the prefix the install refreshed: the
    // folder it lies in (below the stage), whether it is the type database
    // (else the launchers' cache) and whether the install made it.
    struct Database {
        std::string folder;
        bool mime = false;
        bool made = false;
    };
    std::vector<Database> databases;

    explicit uniRun(const UNI_Options &o) : options(o) {}

    void say(const std::string &text)
    {
        if (options.line)
            options.line(text);
    }

    void refuse(const std::string &path, const std::string &reason)
    {
        refused.push_back({path, reason});
    }

    // Reads and parses the manifest. 0 when there is none (nothing is
    // recorded), 1 when read, -1 when it is refused.
    int readManifest()
    {
        manifest = perUser ? std::string(UTgetManifestPath())
                           : stage + options.manifest;
        if (SYSlstat(manifest.c_str(), &manifestInfo) != 0) {
            if (errno == ENOENT && perUser)
                return 0;
            refuse(manifest, errno == ENOENT ? "no such manifest" : strerror(errno));
            return -1;
        }
        if (!isKind(manifestInfo, SYS_MODE_REG)) {
            refuse(manifest, "the manifest is not a regular file");
            return -1;
        }
        std::string text, error;
        if (UTreadDataFile(manifest.c_str(), size_t(UNI_MAX_MANIFEST_BYTES), text,
                           &error) != UT_DATA_FILE_OK) {
            refuse(manifest, error.empty() ? "cannot be read" : error);
            return -1;
        }
        if (!UNIparseManifest(text.data(), text.size(), records, error)) {
            refuse(manifest, error);
            return -1;
        }
        for (UNI_Record &r : records) {
            installed.push_back(r.path);
            // Below a staging folder every path is taken below it.
            if (!stage.empty())
                r.path = !r.path.empty() && r.path[0] == '/' ? stage + r.path : "";
        }
        return 1;
    }

    bool isSystemRoot(const std::string &folder) const
    {
        const std::string forms[2] = {trimSlash(folder), realOr(folder)};
        for (const std::string &f : forms)
            for (const std::string &s : systemFolders)
                if (f == s || parentOf(f) == s)
                    return true;
        return false;
    }

    bool isUserFolder(const std::string &folder) const
    {
        const std::string forms[2] = {trimSlash(folder), realOr(folder)};
        for (const std::string &f : forms)
            for (const std::string &s : userFolders)
                if (f == s || inside(f, s))
                    return true;
        return false;
    }

    // The desktop folders of the current user and, for an installation
    // under a prefix, of that prefix; the folders never removed.
    void findPlaces()
    {
        const std::string data = UTgetDataFolder();
        apps = realOr(UTgetApplicationsFolder());
        desktop = realOr(UTgetDesktopFolder());
        const char *home = UTgetEnv("HOME");
        // Never removed, whatever a manifest says: the machine's and the
        // user's own folders, the home and configuration folders, the
        // desktop, the prefix itself and its programs' folder.
        std::vector<std::string> hard = {"/", UTgetDesktopFolder(), data + "/kelvo"};
        hard.insert(hard.end(), std::begin(theMachineFolders), std::end(theMachineFolders));
        if (home && *home == '/')
            hard.push_back(home);
        const char *cfg = UTgetEnv("XDG_CONFIG_HOME");
        if (cfg && *cfg == '/')
            hard.push_back(cfg);
        else if (home && *home == '/')
            hard.push_back(std::string(home) + "/.config");
        hard.insert(hard.end(), userFolders.begin(), userFolders.end());
        // Shared with other programs: never removed, unless it is a folder
        // of the prefix's layout that the install made (it goes only when
        // empty).
        std::vector<std::string> shared = {data, UTgetApplicationsFolder(), data + "/mime",
                                           data + "/mime/packages", data + "/icons"};
        shared.insert(shared.end(), systemFolders.begin(), systemFolders.end());

        std::vector<std::string> files, made;
        if (perUser) {
            const std::string a = UTgetApplicationsFolder();
            files = {a, a + "/" + theMenuFolder, UTgetDesktopFolder(),
                     data + "/mime/packages", data + "/icons/hicolor/48x48/apps"};
            made = {a + "/" + theMenuFolder};
        } else if (!prefix.empty()) {
            const std::string p = prefix == "/" ? "" : prefix;
            files = {p + "/share/applications", p + "/share/mime/packages",
                     p + "/share/icons/hicolor/48x48/apps",
                     p + "/share/icons/hicolor/48x48/mimetypes",
                     p + "/lib/mozilla/plugins"};
            made = files;
            for (const char *sub : {"/share/mime", "/share/icons", "/share/icons/hicolor",
                                    "/share/icons/hicolor/48x48", "/lib/mozilla", "/share",
                                    "/lib"})
                made.push_back(p + sub);
            for (const char *sub : {"/share", "/lib"})
                shared.push_back(p + sub);
            hard.push_back(p.empty() ? "/" : p);
            hard.push_back(p + "/bin");
        }
        const std::vector<std::string> never = bothForms(hard);
        auto isNever = [&](const std::string &f) {
            return std::find(never.begin(), never.end(), f) != never.end();
        };
        fileFolders = bothForms(files);
        madeFolders.clear();
        for (const std::string &f : bothForms(made))
            if (!isNever(f))
                madeFolders.push_back(f);
        forbidden = never;
        for (const std::string &f : bothForms(shared))
            if (std::find(madeFolders.begin(), madeFolders.end(), f) == madeFolders.end())
                forbidden.push_back(f);
    }

    // The records' real paths, for the root's walk.
    std::set<std::string> namedPaths() const
    {
        std::set<std::string> out;
        for (const UNI_Record &r : records)
            if ((r.kind == UNI_Record::FILE_RECORD ||
                 r.kind == UNI_Record::FOLDER_RECORD) &&
                isCleanAbsolute(r.path))
                out.insert(join(realOr(parentOf(r.path)), nameOf(r.path)));
        return out;
    }

    // Proves the root; on failure every record is refused with the reason.
    bool checkRoot()
    {
        std::string why;
        const UNI_Record *rootRecord = nullptr;
        size_t rootAt = 0, prefixAt = 0;
        int nroot = 0, nprefix = 0;
        for (size_t i = 0; i < records.size(); i++) {
            if (records[i].kind == UNI_Record::ROOT_RECORD) {
                rootRecord = &records[i];
                rootAt = i;
                nroot++;
            } else if (records[i].kind == UNI_Record::PREFIX_RECORD) {
                prefixAt = i;
                nprefix++;
            }
        }
        if (nroot == 0) {
            why = "the manifest names no root";
        } else if (nroot > 1) {
            why = "the manifest names more than one root";
        } else {
            root = trimSlash(rootRecord->path);
            const std::string asInstalled = trimSlash(installed[rootAt]);
            SYS_StatInfo info;
            if (!isCleanAbsolute(root) || !isCleanAbsolute(asInstalled))
                why = "not an absolute path";
            else if (isSystemRoot(root) || isSystemRoot(asInstalled))
                why = "a system folder";
            else if (isUserFolder(root) || isUserFolder(asInstalled))
                why = "a user's own folder";
            else if (SYSlstat(root.c_str(), &info) != 0)
                why = "missing";
            else if (isKind(info, SYS_MODE_LINK))
                why = "a symbolic link";
            else if (!isKind(info, SYS_MODE_DIR))
                why = "not a folder";
            else
                why = provenRoot();
        }
        if (why.empty() && nprefix == 1 && isCleanAbsolute(trimSlash(records[prefixAt].path))) {
            // The prefix's desktop folders are the installation's only
            // when the root is the prefix's installation folder.
            const std::string installedPrefix = trimSlash(installed[prefixAt]);
            const std::string installedRoot = trimSlash(installed[rootAt]);
            if (installedRoot == (installedPrefix == "/" ? "" : installedPrefix) + theRootName)
                prefix = trimSlash(records[prefixAt].path);
        }
        if (!why.empty()) {
            const std::string named =
                nroot == 1 ? UNIprintable(rootRecord->path) + ": " : std::string();
            say("No installation root: " + named + why + ".");
            for (const UNI_Record &r : records)
                if (r.kind == UNI_Record::FILE_RECORD ||
                    r.kind == UNI_Record::FOLDER_RECORD)
                    refuse(r.path, "not checked: the installation's root is not proven");
            root.clear();
            return false;
        }
        return true;
    }

    // The root's own proofs, given a clean real folder: "" when it is this
    // installation's, else why not.
    std::string provenRoot()
    {
        realRoot = realOr(root);
        bool made = false, before = false, program = false;
        for (const UNI_Record &r : records) {
            if (r.kind == UNI_Record::FOLDER_RECORD && trimSlash(r.path) == root)
                (r.before ? before : made) = true;
            if (r.kind == UNI_Record::FILE_RECORD && r.what == "program" &&
                inside(realOr(parentOf(r.path)) + "/", realRoot))
                program = true;
        }
        if (before)
            return "a folder that was there before the install";
        if (!made)
            return "not a folder the install made";
        if (!perUser && realOr(parentOf(manifest)) != realRoot)
            return "the manifest does not lie in the root it names";
        if (!program)
            return "the manifest records no program in it";
        // Nothing in it that the manifest does not name is older than the
        // manifest: a folder that held other files before the install is
        // not the installation's.
        const std::set<std::string> named = namedPaths();
        std::vector<std::string> todo = {realRoot};
        size_t seen = 0;
        while (!todo.empty()) {
            const std::string folder = todo.back();
            todo.pop_back();
            SYS_DirHandle *dir = SYSopenDir(folder.c_str());
            if (!dir)
                return "cannot be listed";
            while (const char *n = SYSreadDir(dir)) {
                if (!strcmp(n, ".") || !strcmp(n, ".."))
                    continue;
                if (++seen > size_t(UNI_MAX_ROOT_ENTRIES)) {
                    SYScloseDir(dir);
                    return "holds more entries than an installation has";
                }
                const std::string path = join(folder, n);
                SYS_StatInfo info;
                if (SYSlstat(path.c_str(), &info) != 0)
                    continue;
                if (!named.count(path) && changedBefore(info, manifestInfo)) {
                    SYScloseDir(dir);
                    return "holds " + UNIprintable(path) +
                           ", which the manifest does not name, from before the install";
                }
                if (isKind(info, SYS_MODE_DIR))
                    todo.push_back(path);
            }
            SYScloseDir(dir);
        }
        return "";
    }

    bool isForbidden(const std::string &path) const
    {
        const std::string forms[2] = {trimSlash(path), realOr(path)};
        for (const std::string &f : forms)
            for (const std::string &s : forbidden)
                if (f == s)
                    return true;
        return false;
    }

    bool inRoot(const std::string &realFolder) const
    {
        return realFolder == realRoot || inside(realFolder, realRoot);
    }

    bool inFileFolder(const std::string &realFolder) const
    {
        return inRoot(realFolder) ||
               std::find(fileFolders.begin(), fileFolders.end(), realFolder) !=
                   fileFolders.end();
    }

    // Outside the root, only files of the names this program's install
    // gives its launchers, file type, icons and plug-in.
    static bool isOwnDesktopName(const std::string &name)
    {
        for (const char *start : {"kelvoplayer", "KelvoPlayer", "KelvoSynth",
                                  "application-x-vostr.kelvoplayer", "libnpkelvo"})
            if (name.compare(0, strlen(start), start) == 0)
                return true;
        return false;
    }

    uniStep stepOf(const UNI_Record &r, const std::string &realFolder) const
    {
        if (r.kind == UNI_Record::FOLDER_RECORD)
            return r.what == "menu" ? UNI_STEP_MENU : UNI_STEP_FILES;
        if (r.what == "launcher") {
            if (realFolder == desktop)
                return UNI_STEP_DESKTOP;
            return UNI_STEP_MENU;
        }
        if (r.what == "filetype" || r.what == "icon")
            return UNI_STEP_FILETYPE;
        return UNI_STEP_FILES;
    }

    // Checks one file record; "" when it holds.
    std::string checkFile(size_t i, uniItem &item)
    {
        const UNI_Record &r = records[i];
        const std::string path = trimSlash(r.path);
        if (!isCleanAbsolute(path) || path == "/")
            return "not an absolute path";
        item.realFolder = realOr(parentOf(path));
        item.name = nameOf(path);
        if (!inFileFolder(item.realFolder))
            return "outside the installation";
        if (!inRoot(item.realFolder) && !isOwnDesktopName(item.name))
            return "not a file this program installs";
        SYS_StatInfo info;
        if (SYSlstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return ""; // gone already
            return std::string("cannot be checked: ") + strerror(errno);
        }
        if (isKind(info, SYS_MODE_LINK))
            return "a symbolic link";
        if (!isKind(info, SYS_MODE_REG))
            return "not a regular file";
        item.present = true;
        item.dev = info.dev;
        item.ino = info.ino;
        if (r.what == "manifest" && r.digest.empty()) {
            if (info.dev != manifestInfo.dev || info.ino != manifestInfo.ino)
                return "not the manifest being read";
            return "";
        }
        if (r.digest.empty() || r.size < 0)
            return "recorded without a digest (a manifest of an older form)";
        if (info.size != r.size)
            return "changed since the install";
        std::string digest, error;
        SYS_StatInfo read;
        if (UTdigestDataFile(path.c_str(), r.size, digest, &read, &error) !=
            UT_DATA_FILE_OK)
            return error;
        if (read.dev != info.dev || read.ino != info.ino)
            return "changed while it was checked";
        if (digest != r.digest)
            return "changed since the install";
        return "";
    }

    // Checks one folder the install made; "" when it holds.
    std::string checkFolder(size_t i, uniItem &item)
    {
        const std::string path = trimSlash(records[i].path);
        if (!isCleanAbsolute(path) || path == "/")
            return "not an absolute path";
        if (isForbidden(path))
            return "a shared folder";
        item.realFolder = realOr(parentOf(path));
        item.name = nameOf(path);
        const std::string real = join(item.realFolder, item.name);
        if (real != realRoot && !inside(real, realRoot) &&
            std::find(madeFolders.begin(), madeFolders.end(), real) == madeFolders.end())
            return "outside the installation";
        SYS_StatInfo info;
        if (SYSlstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return "";
            return std::string("cannot be checked: ") + strerror(errno);
        }
        if (isKind(info, SYS_MODE_LINK))
            return "a symbolic link";
        if (!isKind(info, SYS_MODE_DIR))
            return "not a folder";
        item.present = true;
        item.dev = info.dev;
        item.ino = info.ino;
        return "";
    }

    // Checks one database record: the type database or the launchers'
    // cache of the prefix. "" when it holds.
    std::string checkDatabase(const UNI_Record &r)
    {
        Database d;
        d.folder = trimSlash(r.path);
        d.mime = r.what == "mime";
        d.made = !r.before;
        if (!d.mime && r.what != "launchers")
            return "not a database this program refreshes";
        if (!isCleanAbsolute(d.folder) || d.folder == "/")
            return "not an absolute path";
        const std::string p = prefix == "/" ? "" : prefix;
        if (prefix.empty() ||
            d.folder != p + (d.mime ? "/share/mime" : "/share/applications"))
            return "outside the installation";
        SYS_StatInfo info;
        if (SYSlstat(d.folder.c_str(), &info) == 0) {
            if (isKind(info, SYS_MODE_LINK))
                return "a symbolic link";
            if (!isKind(info, SYS_MODE_DIR))
                return "not a folder";
            if (d.made && SYSaccess(realOr(d.folder).c_str(),
                                    SYS_ACCESS_WRITE | SYS_ACCESS_EXEC) != 0)
                return "you may not remove it (its folder is not yours to change)";
        }
        databases.push_back(d);
        return "";
    }

    // Whether what this run removes is gone from a folder, or (dry) would
    // be, leaving it with nothing but the names allowed.
    bool holdsOnly(const std::string &folder, const std::set<std::string> &allowed) const
    {
        SYS_DirHandle *dir = SYSopenDir(folder.c_str());
        if (!dir)
            return !SYSisDirectory(folder.c_str());
        bool only = true;
        while (const char *n = SYSreadDir(dir)) {
            if (!strcmp(n, ".") || !strcmp(n, "..") || allowed.count(n))
                continue;
            const std::string path = join(folder, n);
            bool going = false;
            if (options.dryRun)
                for (const uniItem &it : items)
                    going = going || (it.present && trimSlash(it.path) == path);
            if (!going) {
                only = false;
                break;
            }
        }
        SYScloseDir(dir);
        return only;
    }

    // Adds the entry name of folder, a real folder, to out when it is a
    // regular file (or, with asFolder, a real folder); links and other
    // kinds stay, as does everything in a folder that is a link.
    void addGenerated(const std::string &folder, const std::string &name, bool asFolder,
                      std::vector<uniItem> &out) const
    {
        uniItem it;
        it.path = join(folder, name);
        SYS_StatInfo info;
        if (SYSlstat(folder.c_str(), &info) != 0 || !isKind(info, SYS_MODE_DIR) ||
            SYSlstat(it.path.c_str(), &info) != 0 ||
            !isKind(info, asFolder ? SYS_MODE_DIR : SYS_MODE_REG))
            return;
        it.realFolder = realOr(folder);
        it.name = name;
        it.dev = info.dev;
        it.ino = info.ino;
        it.folder = asFolder;
        it.present = true;
        out.push_back(it);
    }

    // The entries of a database the install made, when no package of it
    // remains (the type descriptions of its packages folder, the launchers
    // beside the cache): the database describes nothing and goes. Empty
    // when it stays.
    std::vector<uniItem> generatedFiles(const Database &d) const
    {
        std::vector<uniItem> out;
        if (!d.made || !SYSisDirectory(d.folder.c_str()))
            return out;
        if (!d.mime) {
            if (holdsOnly(d.folder, {theLauncherCache}))
                addGenerated(d.folder, theLauncherCache, false, out);
            return out;
        }
        if (!holdsOnly(d.folder + "/packages", {}))
            return out;
        for (const char *name : theMimeDatabaseFiles)
            addGenerated(d.folder, name, false, out);
        const std::string types = join(d.folder, theTypeFolder);
        addGenerated(types, theTypeFile, false, out);
        // The type's folder goes when nothing else is in it.
        if (holdsOnly(types, {theTypeFile}))
            addGenerated(d.folder, theTypeFolder, true, out);
        return out;
    }

    // Removes the databases the install made and no package of them
    // remains, or (dry) lists them in items; answers which of the prefix's
    // databases stay to be refreshed.
    unsigned takeDatabases()
    {
        unsigned refresh = UT_DATABASE_ALL;
        for (const Database &d : databases) {
            std::vector<uniItem> files = generatedFiles(d);
            if (files.empty())
                continue;
            refresh &= ~unsigned(d.mime ? UT_DATABASE_MIME : UT_DATABASE_LAUNCHERS);
            if (options.dryRun) {
                for (uniItem &it : files) {
                    it.step = UNI_STEP_FILETYPE;
                    items.push_back(it);
                }
                continue;
            }
            std::vector<uniItem *> list;
            for (uniItem &it : files)
                list.push_back(&it);
            std::vector<const uniItem *> gone;
            removeItems(list, gone);
        }
        return refresh;
    }

    void checkRecords()
    {
        for (size_t i = 0; i < records.size(); i++) {
            const UNI_Record &r = records[i];
            if (r.kind == UNI_Record::FOLDER_RECORD && r.before)
                continue;
            if (r.kind == UNI_Record::CACHE_RECORD) {
                const std::string why = checkDatabase(r);
                if (!why.empty())
                    refuse(r.path, why);
                continue;
            }
            if (r.kind != UNI_Record::FILE_RECORD &&
                r.kind != UNI_Record::FOLDER_RECORD)
                continue;
            uniItem item;
            item.record = i;
            item.path = r.path;
            item.folder = r.kind == UNI_Record::FOLDER_RECORD;
            std::string why = item.folder ? checkFolder(i, item) : checkFile(i, item);
            if (!why.empty()) {
                refuse(r.path, why);
                continue;
            }
            // Removing an entry takes the right to change its folder.
            if (item.present &&
                SYSaccess(item.realFolder.c_str(), SYS_ACCESS_WRITE | SYS_ACCESS_EXEC) != 0) {
                refuse(r.path, "you may not remove it (its folder is not yours to change)");
                continue;
            }
            item.step = stepOf(r, item.realFolder);
            item.shared = item.folder && !perUser &&
                          !inRoot(join(item.realFolder, item.name));
            items.push_back(item);
        }
    }

    // The manifest's own record of a path is dropped once the path is
    // gone (only the current user's manifest is kept up to date; an
    // installation's manifest goes with the installation).
    void forget(const uniItem &item)
    {
        if (perUser)
            UTforgetInstallRecord(item.folder ? "Folder" : "File", item.path.c_str());
    }

    // Removes the items of a step: files first, then folders, the deepest
    // first, each only while it is still the entry checked. Returns the
    // number removed; failed counts what stayed.
    int removeStep(uniStep step, int &failed)
    {
        std::vector<uniItem *> files, folders;
        for (uniItem &it : items)
            if (it.step == step)
                (it.folder ? folders : files).push_back(&it);
        std::stable_sort(folders.begin(), folders.end(),
                         [](const uniItem *a, const uniItem *b) {
                             return a->path.size() > b->path.size();
                         });
        int removed = 0;
        failed = 0;
        std::vector<uniItem *> present;
        for (std::vector<uniItem *> *list : {&files, &folders})
            for (uniItem *it : *list) {
                if (!it->present) {
                    if (!options.dryRun)
                        forget(*it);
                } else if (options.dryRun) {
                    removed++;
                } else {
                    present.push_back(it);
                }
            }
        std::vector<const uniItem *> gone;
        const int stayed = removeItems(present, gone);
        removed += int(gone.size());
        for (const uniItem *it : gone)
            forget(*it);
        failed = stayed;
        return removed;
    }

    // Removes the items (files before folders) through the installation's
    // one deletion of listed files and folders; a folder another program's
    // files keep stays without counting as a failure when it is shared.
    // What stayed goes to the not-removed list; answers its count.
    int removeItems(const std::vector<uniItem *> &list,
                    std::vector<const uniItem *> &gone)
    {
        UT_PtrArray files, folders, failures;
        std::map<const char *, const uniItem *> byPath;
        for (const uniItem *it : list) {
            char *path = strdup(it->path.c_str());
            byPath[path] = it;
            (it->folder ? folders : files).append(path);
        }
        UTdeleteInstallFiles(
            files, folders, failures, nullptr, [&](const char *path, int) {
                const uniItem &it = *byPath[path];
                if (SYSremoveEntryIfSame(it.realFolder.c_str(), it.name.c_str(),
                                         it.dev, it.ino) == 0) {
                    gone.push_back(&it);
                    return 1;
                }
                // Other programs' files keep it; nothing of this
                // installation is left in it.
                return it.shared && (errno == ENOTEMPTY || errno == EEXIST) ? 1 : 0;
            });
        const int stayed = int(failures.count());
        for (unsigned i = 0; i < failures.count(); i++) {
            notRemoved.push_back(static_cast<const char *>(failures[i]));
            free(failures[i]);
        }
        for (UT_PtrArray *a : {&files, &folders})
            for (unsigned i = 0; i < a->count(); i++)
                free((*a)[i]);
        return stayed;
    }

    // What a run would remove, as a dry run sees it: every file, and every
    // folder that nothing else would keep (the deepest first).
    std::set<std::string> goingPaths() const
    {
        std::set<std::string> going;
        std::vector<const uniItem *> folders;
        for (const uniItem &it : items) {
            if (!it.present)
                continue;
            if (it.folder)
                folders.push_back(&it);
            else
                going.insert(trimSlash(it.path));
        }
        std::stable_sort(folders.begin(), folders.end(),
                         [](const uniItem *a, const uniItem *b) {
                             return a->path.size() > b->path.size();
                         });
        for (const uniItem *it : folders) {
            const std::string path = trimSlash(it->path);
            SYS_DirHandle *dir = SYSopenDir(path.c_str());
            if (!dir)
                continue;
            bool empty = true;
            while (const char *n = SYSreadDir(dir))
                if (strcmp(n, ".") && strcmp(n, "..") && !going.count(join(path, n)))
                    empty = false;
            SYScloseDir(dir);
            if (empty)
                going.insert(path);
        }
        return going;
    }

    // One line per step: what is already gone counts as removed.
    void report(int failed, const char *done, const char *undone)
    {
        say(failed ? undone : done);
    }
};

} // namespace

int UNIparseManifest(const char *text, size_t size,
                     std::vector<UNI_Record> &records, std::string &error)
{
    records.clear();
    if (size > size_t(UNI_MAX_MANIFEST_BYTES)) {
        error = "the manifest is larger than 1 MB";
        return 0;
    }
    if (!text)
        return 1;
    size_t pos = 0;
    while (pos < size) {
        const char *nl = static_cast<const char *>(
            memchr(text + pos, '\n', size - pos));
        size_t end = nl ? size_t(nl - text) : size;
        std::string line(text + pos, end - pos);
        pos = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        size_t start = 0;
        for (;;) {
            size_t t = line.find('\t', start);
            f.push_back(line.substr(start, t == std::string::npos
                                               ? std::string::npos
                                               : t - start));
            if (t == std::string::npos || f.size() > 5)
                break;
            start = t + 1;
        }
        if (f.size() < 2)
            continue;
        UNI_Record r;
        if (f[0] == "File")
            r.kind = UNI_Record::FILE_RECORD;
        else if (f[0] == "Folder")
            r.kind = UNI_Record::FOLDER_RECORD;
        else if (f[0] == "Root")
            r.kind = UNI_Record::ROOT_RECORD;
        else if (f[0] == "Prefix")
            r.kind = UNI_Record::PREFIX_RECORD;
        else if (f[0] == "Cache")
            r.kind = UNI_Record::CACHE_RECORD;
        else
            continue;
        if (records.size() >= size_t(UNI_MAX_RECORDS)) {
            error = "the manifest holds too many records";
            records.clear();
            return 0;
        }
        r.path = f[1];
        r.what = f.size() > 2 ? f[2] : "";
        if (r.kind == UNI_Record::FILE_RECORD && f.size() > 4) {
            r.size = sizeField(f[3]);
            r.digest = isDigest(f[4]) ? f[4] : "";
            if (r.size < 0 || r.digest.empty()) {
                r.size = -1;
                r.digest.clear();
            }
        } else if ((r.kind == UNI_Record::FOLDER_RECORD ||
                    r.kind == UNI_Record::CACHE_RECORD) &&
                   f.size() > 3) {
            r.before = f[3] == "before";
        }
        records.push_back(r);
    }
    return 1;
}

std::vector<std::string> UNIsystemFolders()
{
    // The temporary folders too: every user writes there.
    std::vector<std::string> out(std::begin(theMachineFolders), std::end(theMachineFolders));
    for (const char *name : {"HOME", "TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                             "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const char *v = UTgetEnv(name);
        if (v && *v == '/')
            out.push_back(trimSlash(v));
    }
    const char *home = UTgetEnv("HOME");
    if (home && *home == '/')
        for (const char *sub : {"/.local", "/.local/share", "/.config", "/.cache"})
            out.push_back(trimSlash(home) + sub);
    return out;
}

std::vector<std::string> UNIuserFolders()
{
    std::vector<std::string> out;
    const char *home = UTgetEnv("HOME");
    const std::string h = home && *home == '/' ? trimSlash(home) : "";
    const char *const names[][2] = {
        {"XDG_DESKTOP_DIR", "Desktop"},     {"XDG_DOCUMENTS_DIR", "Documents"},
        {"XDG_DOWNLOAD_DIR", "Downloads"},  {"XDG_MUSIC_DIR", "Music"},
        {"XDG_PICTURES_DIR", "Pictures"},   {"XDG_PUBLICSHARE_DIR", "Public"},
        {"XDG_TEMPLATES_DIR", "Templates"}, {"XDG_VIDEOS_DIR", "Videos"}};
    for (const auto &n : names) {
        const char *v = UTgetEnv(n[0]);
        if (v && *v == '/' && trimSlash(v) != h && trimSlash(v) != "/")
            out.push_back(trimSlash(v));
        if (!h.empty())
            out.push_back(h + "/" + n[1]);
    }
    return out;
}

std::string UNIprintable(const std::string &text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string UNIresultText(const std::vector<std::string> &notRemoved)
{
    if (notRemoved.empty())
        return "Uninstallation Complete";
    std::string text = "Uninstallation Incomplete";
    text += "\n\n The following files and folders were not removed: \n";
    text += "These files may be an indication of other Vostrelian products \n";
    text += "currently installed and should not necessarily be removed. \n\n";
    for (const std::string &p : notRemoved)
        text += UNIprintable(p) + "\n";
    return text;
}

UNI_Result UNIuninstall(const UNI_Options &options)
{
    uniRun run(options);
    run.perUser = options.manifest.empty();
    run.stage = run.perUser ? "" : trimSlash(options.destDir);
    if (run.stage == "/")
        run.stage.clear();
    run.systemFolders = options.systemFolders.empty() ? UNIsystemFolders()
                                                      : options.systemFolders;
    run.userFolders = options.userFolders.empty() ? UNIuserFolders()
                                                  : options.userFolders;
    // A staged installation's root is judged where it will live too.
    if (!run.stage.empty()) {
        std::vector<std::string> real = UNIsystemFolders();
        run.systemFolders.insert(run.systemFolders.end(), real.begin(), real.end());
    }
    run.systemFolders = bothForms(run.systemFolders);
    run.userFolders = bothForms(run.userFolders);

    UNI_Result result;
    const int read = run.readManifest();
    bool any = false;
    for (const UNI_Record &r : run.records)
        if (r.kind == UNI_Record::FILE_RECORD || r.kind == UNI_Record::FOLDER_RECORD)
            any = true;
    if (read > 0 && any && run.checkRoot()) {
        run.findPlaces();
        run.checkRecords();
    }
    if (read == 0)
        run.say("No install manifest: " + UNIprintable(run.manifest) + ".");

    if (!run.refused.empty()) {
        // Each line gives its own reason: a changed file, a missing
        // manifest, a folder the user may not change.
        std::string text = "Uninstallation Incomplete\n\n Nothing was removed, "
                           "for these reasons: \n\n";
        for (const auto &r : run.refused) {
            run.say("Refused " + UNIprintable(r.first) + ": " + r.second + ".");
            text += UNIprintable(r.first) + ": " + r.second + "\n";
        }
        run.say("Nothing was removed.");
        result.text = options.dryRun ? std::string() : text;
        result.complete = false;
        return result;
    }

    // A stop request skips every step not yet begun (a dry run removes
    // nothing and always lists it all); once asked, it stays asked.
    bool stopped = false;
    auto stop = [&]() {
        if (!stopped && !options.dryRun && options.stopRequested)
            stopped = options.stopRequested();
        return stopped;
    };
    int failed = 0;
    bool menuGone = false;
    // Start menu: the launchers of the applications menu and its folder.
    if (!stop()) {
        menuGone = run.removeStep(UNI_STEP_MENU, failed) > 0;
        if (!options.dryRun)
            run.report(failed, "Removed Startup menu.", "Unable to removed Startup menu.");
    }
    if (!stop()) {
        run.removeStep(UNI_STEP_DESKTOP, failed);
        if (!options.dryRun)
            run.report(failed, "Removed Desktop Link.", "Unable to remove Desktop Link.");
    }
    // File type: its files, the current user's default application of it,
    // then the databases that knew the type and the launcher.
    if (!stop()) {
        const int removed = run.removeStep(UNI_STEP_FILETYPE, failed);
        // The databases the install made that now describe nothing go; the
        // others are refreshed.
        const unsigned refresh = run.takeDatabases();
        if (!options.dryRun) {
            if (run.perUser && removed)
                UTremoveDefaultApplication("x-vostr.kelvoplayer", "KelvoSynth");
            run.report(failed, "Removed File Assocations.",
                       "Unable to remove File Assocations.");
            if ((removed || menuGone) && run.stage.empty()) {
                if (run.perUser)
                    UTrefreshShellIcons();
                else if (!run.prefix.empty())
                    UTrefreshDesktopDatabases(
                        ((run.prefix == "/" ? std::string() : run.prefix) + "/share").c_str(),
                        refresh);
            }
        }
    }
    // The program's path and uninstall records. A record that is not there
    // counts as removed: an installation of a prefix writes none (those of
    // the current user belong to the user's own installation and stay), so
    // its steps report them removed.
    if (!options.dryRun) {
        if (!stop()) {
            bool pathGone = true;
            if (run.perUser) {
                char *path = UTgetAppPath(thePlayerName);
                pathGone = !path || UTremoveAppPath(thePlayerName);
                free(path);
            }
            run.report(!pathGone, "Removed Path Registry.", "Unable to remove Path Registry.");
        }
        if (!stop()) {
            const bool uninstallGone =
                !run.perUser || !UTgetUninstall(theProductName, nullptr, 0, nullptr, 0) ||
                UTremoveUninstall(theProductName);
            run.report(!uninstallGone, "Removed Uninstall Registry.",
                       "Unable to remove Uninstall Registry.");
        }
    }
    // Everything else the installation recorded.
    if (!stop()) {
        run.removeStep(UNI_STEP_FILES, failed);
        if (!options.dryRun) {
            run.report(failed, "Removed File Components.",
                       "Unable to remove all File Components.");
            if (run.perUser && !run.root.empty() && !SYSisDirectory(run.root.c_str()))
                UTforgetInstallRecord("Root", run.root.c_str());
        }
    }
    if (!options.dryRun && run.perUser && !stop())
        UTremoveMachineKey(
            "Software\\Microsoft\\Internet Explorer\\Plugins\\Extension\\.kvs",
            "Software\\Microsoft\\Internet Explorer\\Plugins\\Extension");
    if (stopped) {
        // Nothing more is done or shown once the removal was stopped.
        result.stopped = true;
        result.complete = false;
        return result;
    }

    if (options.dryRun) {
        const std::set<std::string> going = run.goingPaths();
        for (const uniItem &it : run.items)
            if (going.count(trimSlash(it.path)))
                result.text += UNIprintable(it.path) + "\n";
        result.complete = true;
        return result;
    }
    result.text = UNIresultText(run.notRemoved);
    result.complete = run.notRemoved.empty();
    return result;
}
