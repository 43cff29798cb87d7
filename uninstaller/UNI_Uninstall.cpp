#include "uninstaller/UNI_Uninstall.h"

#include "io/VFS_Open.h"
#include "sys/SYS_File.h"
#include "util/UT_Env.h"
#include "util/UT_PtrArray.h"
#include "util/UT_ShellIntegration.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <stdlib.h>
#include <string.h>

namespace {

const char *const thePlayerName = "kelvoplayer";
const char *const theProductName = "KelvoPlayer015";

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

// Lexically clean: absolute, no empty, "." or ".." component.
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

bool inside(const std::string &path, const std::string &root)
{
    if (root == "/")
        return path.size() > 1 && path[0] == '/';
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           path[root.size()] == '/';
}

// Whether a folder is one of the system folders or directly inside one,
// by its name or by its real path.
bool isSystemRoot(const std::string &folder,
                  const std::vector<std::string> &systemFolders)
{
    const std::string forms[2] = {trimSlash(folder), realOr(folder)};
    for (const std::string &f : forms)
        for (const std::string &s : systemFolders) {
            const std::string names[2] = {trimSlash(s), realOr(s)};
            for (const std::string &n : names)
                if (f == n || parentOf(f) == n)
                    return true;
        }
    return false;
}

bool exists(const std::string &path)
{
    return SYSexists(path.c_str()) || SYSisLink(path.c_str()) ||
           SYSisDirectory(path.c_str());
}

std::string readManifestText(const char *path)
{
    std::string text;
    if (!SYSexists(path))
        return text;
    std::unique_ptr<std::istream> in = vfsOpenDiskRead(path);
    if (!in)
        return text;
    char buf[65536];
    while (text.size() <= size_t(UNI_MAX_MANIFEST_BYTES)) {
        in->read(buf, sizeof buf);
        std::streamsize n = in->gcount();
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
    }
    return text;
}

// The removal of one run.
struct uniRun {
    const UNI_Options &options;
    UNI_Roots roots;
    std::string installRoot;
    std::vector<UNI_Record> records;
    std::vector<bool> handled;
    std::vector<std::string> notRemoved;
    std::vector<std::string> listed; // dry run

    bool perUser = true; // the current user's integration manifest

    explicit uniRun(const UNI_Options &o) : options(o) {}

    void say(const std::string &text)
    {
        if (options.line)
            options.line(text);
    }

    // The manifest's own record of a path is dropped once the path is
    // gone (only the current user's manifest is kept up to date; an
    // installation's manifest goes with the installation).
    void forget(const char *kind, const std::string &path)
    {
        if (perUser)
            UTforgetInstallRecord(kind, path.c_str());
    }

    // Removes one record's path when it passes the check. 1 when it is
    // gone (or was never there), 0 when it stays.
    int removeRecord(size_t i)
    {
        handled[i] = true;
        const UNI_Record &r = records[i];
        std::string reason;
        if (!UNIcheckPath(r.path, roots, reason)) {
            say("Refused " + UNIprintable(r.path) + ": " + reason + ".");
            notRemoved.push_back(r.path);
            return 0;
        }
        if (options.dryRun) {
            listed.push_back(r.path);
            return 1;
        }
        const char *kind = r.kind == UNI_Record::FOLDER_RECORD ? "Folder"
                                                                : "File";
        if (!exists(r.path)) {
            forget(kind, r.path);
            return 1;
        }
        int gone = r.kind == UNI_Record::FOLDER_RECORD
                       ? SYSremoveDir(r.path.c_str()) == 0
                       : SYSremoveFile(r.path.c_str()) == 0;
        if (!gone) {
            notRemoved.push_back(r.path);
            return 0;
        }
        forget(kind, r.path);
        return 1;
    }

    // Removes the records chosen by pick: files first, then folders, the
    // deepest first.
    int removeWhere(const std::function<bool(const UNI_Record &)> &pick)
    {
        int ok = 1;
        std::vector<size_t> folders;
        for (size_t i = 0; i < records.size(); i++) {
            if (handled[i] || !pick(records[i]) ||
                (records[i].kind != UNI_Record::FILE_RECORD &&
                 records[i].kind != UNI_Record::FOLDER_RECORD))
                continue;
            if (records[i].kind == UNI_Record::FOLDER_RECORD)
                folders.push_back(i);
            else if (!removeRecord(i))
                ok = 0;
        }
        std::stable_sort(folders.begin(), folders.end(),
                         [&](size_t a, size_t b) {
                             return records[a].path.size() >
                                    records[b].path.size();
                         });
        for (size_t i : folders)
            if (!removeRecord(i))
                ok = 0;
        return ok;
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
            if (t == std::string::npos || f.size() > 3)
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
        else
            continue;
        if (records.size() >= size_t(UNI_MAX_RECORDS)) {
            error = "the manifest holds too many records";
            records.clear();
            return 0;
        }
        r.path = f[1];
        r.what = f.size() > 2 ? f[2] : "";
        records.push_back(r);
    }
    return 1;
}

std::vector<std::string> UNIsystemFolders()
{
    // The temporary folders too: every user writes there.
    std::vector<std::string> out = {"/",    "/usr",     "/usr/local", "/opt",
                                    "/etc", "/home",    "/tmp",       "/var",
                                    "/var/tmp"};
    for (const char *name : {"HOME", "TMPDIR"}) {
        const char *v = UTgetEnv(name);
        if (v && *v == '/')
            out.push_back(v);
    }
    return out;
}

int UNIcheckRoot(const std::string &root, const std::vector<UNI_Record> &records,
                 const std::vector<std::string> &systemFolders,
                 std::string &reason)
{
    const std::string lexical = trimSlash(root);
    if (!isCleanAbsolute(lexical)) {
        reason = "not an absolute path";
        return 0;
    }
    if (isSystemRoot(lexical, systemFolders)) {
        reason = "a system folder";
        return 0;
    }
    bool made = false;
    for (const UNI_Record &r : records)
        if (r.kind == UNI_Record::FOLDER_RECORD && trimSlash(r.path) == lexical)
            made = true;
    if (!made) {
        reason = "not a folder the install step made";
        return 0;
    }
    if (SYSisLink(lexical.c_str())) {
        reason = "a symbolic link";
        return 0;
    }
    if (!SYSisDirectory(lexical.c_str())) {
        reason = "not a folder";
        return 0;
    }
    return 1;
}

UNI_Roots UNIgetRoots(const std::vector<UNI_Record> &records,
                      const std::vector<std::string> &systemFolders,
                      std::string &installRoot, std::string &rootError)
{
    UNI_Roots roots;
    const char *home = UTgetEnv("HOME");
    std::string data = UTgetDataFolder();
    std::string apps = UTgetApplicationsFolder();
    std::string desktop = UTgetDesktopFolder();
    std::vector<std::string> shared = {"/", data, apps, desktop,
                                       data + "/mime", data + "/mime/packages",
                                       data + "/icons", data + "/kelvo"};
    if (home && *home)
        shared.push_back(home);
    const char *cfg = UTgetEnv("XDG_CONFIG_HOME");
    if (cfg && *cfg == '/')
        shared.push_back(cfg);
    else if (home && *home)
        shared.push_back(std::string(home) + "/.config");
    for (const std::string &s : systemFolders)
        shared.push_back(s);

    installRoot.clear();
    rootError.clear();
    const UNI_Record *root = nullptr, *prefix = nullptr;
    int nroot = 0, nprefix = 0;
    for (const UNI_Record &r : records) {
        if (r.kind == UNI_Record::ROOT_RECORD) {
            root = &r;
            nroot++;
        } else if (r.kind == UNI_Record::PREFIX_RECORD) {
            prefix = &r;
            nprefix++;
        }
    }
    if (nroot == 0)
        rootError = "the manifest names no root";
    else if (nroot > 1)
        rootError = "the manifest names more than one root";
    else if (UNIcheckRoot(root->path, records, systemFolders, rootError))
        installRoot = trimSlash(root->path);
    if (!installRoot.empty())
        roots.allowed.push_back(realOr(installRoot));

    // An installation under a prefix put its launcher, file type, icons
    // and plug-in into the prefix's shared folders.
    if (!installRoot.empty() && nprefix == 1 &&
        isCleanAbsolute(trimSlash(prefix->path)) &&
        installRoot == (prefix->path == "/" ? std::string()
                                            : trimSlash(prefix->path)) +
                           "/lib/kelvoplayer") {
        const std::string p = prefix->path == "/" ? "" : trimSlash(prefix->path);
        for (const char *sub : {"/share/applications", "/share/mime",
                                "/share/icons", "/lib/mozilla"})
            roots.allowed.push_back(realOr(p + sub));
        for (const char *sub : {"", "/share", "/lib", "/bin"})
            shared.push_back(p.empty() && !*sub ? "/" : p + sub);
    }

    for (const std::string &s : shared) {
        roots.forbidden.push_back(trimSlash(s));
        roots.forbidden.push_back(realOr(s));
    }
    for (const std::string &s : {apps, desktop, data + "/mime/packages",
                                 data + "/icons"})
        roots.allowed.push_back(realOr(s));
    return roots;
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

int UNIcheckPath(const std::string &path, const UNI_Roots &roots,
                 std::string &reason)
{
    std::string lexical = trimSlash(path);
    if (!isCleanAbsolute(lexical)) {
        reason = "not an absolute path";
        return 0;
    }
    std::string parent = parentOf(lexical);
    // The real form of the folder holding it; the last component itself is
    // never resolved, so a link is judged as the link.
    std::string real = lexical == "/" ? "/"
                                      : trimSlash(realOr(parent)) +
                                            lexical.substr(parent == "/" ? 0 : parent.size());
    if (real.size() > 1 && real.compare(0, 2, "//") == 0)
        real.erase(0, 1);
    for (const std::string &f : roots.forbidden)
        if (lexical == f || real == f) {
            reason = "a shared folder";
            return 0;
        }
    if (SYSisLink(lexical.c_str())) {
        reason = "a symbolic link";
        return 0;
    }
    bool ok = false;
    for (const std::string &a : roots.allowed)
        if (inside(real, a) || (real == a && a != "/"))
            ok = true;
    if (!ok) {
        reason = "outside the installation";
        return 0;
    }
    return 1;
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

std::string UNIuninstall(const UNI_Options &options)
{
    uniRun run(options);
    run.perUser = options.manifest.empty();
    const std::string manifest =
        run.perUser ? std::string(UTgetManifestPath())
                    : options.destDir + options.manifest;
    const std::vector<std::string> systemFolders =
        options.systemFolders.empty() ? UNIsystemFolders()
                                      : options.systemFolders;

    std::string text = readManifestText(manifest.c_str()), error;
    std::vector<UNI_Record> all;
    if (!UNIparseManifest(text.data(), text.size(), all, error)) {
        run.say("Unable to read the install manifest: " + error + ".");
        all.clear();
    }
    // A staged installation: the root is judged where it will live and
    // where it lies now, and every record is taken below the staging
    // folder.
    if (!options.destDir.empty()) {
        const std::string stage = trimSlash(options.destDir);
        std::vector<std::string> installed = UNIsystemFolders();
        installed.insert(installed.end(), systemFolders.begin(),
                         systemFolders.end());
        for (UNI_Record &r : all) {
            if (r.kind == UNI_Record::ROOT_RECORD &&
                isSystemRoot(r.path, installed))
                r.path = "/"; // refused below as a system folder
            if (!r.path.empty() && r.path[0] == '/')
                r.path = stage + r.path;
            else
                r.path.clear();
        }
    }
    std::string rootError;
    run.roots = UNIgetRoots(all, systemFolders, run.installRoot, rootError);
    // An installation's own manifest lies inside the root it names.
    if (!run.perUser && !run.installRoot.empty() &&
        !inside(realOr(parentOf(manifest)) + "/x", realOr(run.installRoot))) {
        rootError = "the manifest lies outside the root it names";
        run.installRoot.clear();
        run.roots.allowed.clear();
        std::string unused;
        run.roots = UNIgetRoots({}, systemFolders, unused, unused);
    }
    if (run.installRoot.empty() && !all.empty())
        run.say("No installation root: " + rootError + ".");
    for (UNI_Record &r : all)
        if (r.kind == UNI_Record::FILE_RECORD ||
            r.kind == UNI_Record::FOLDER_RECORD)
            run.records.push_back(std::move(r));
    run.handled.assign(run.records.size(), false);

    std::string apps = realOr(UTgetApplicationsFolder());
    std::string desktop = realOr(UTgetDesktopFolder());
    auto under = [](const std::string &path, const std::string &folder) {
        return inside(realOr(parentOf(path)) + "/x", folder);
    };

    // Start menu: the launchers of the applications menu and its folder.
    int ok = run.removeWhere([&](const UNI_Record &r) {
        return (r.what == "launcher" && under(r.path, apps)) ||
               (r.kind == UNI_Record::FOLDER_RECORD && r.what == "menu");
    });
    if (!options.dryRun)
        run.say(ok ? "Removed Startup menu." : "Unable to removed Startup menu.");

    // Desktop launchers.
    ok = run.removeWhere([&](const UNI_Record &r) {
        return r.what == "launcher" && under(r.path, desktop);
    });
    if (!options.dryRun)
        run.say(ok ? "Removed Desktop Link." : "Unable to remove Desktop Link.");

    // File type: its files, then the default association.
    ok = run.removeWhere(
        [&](const UNI_Record &r) { return r.what == "filetype"; });
    if (!options.dryRun) {
        // The files are gone by now; this drops the current user's
        // default-application entry of the type and the key store's
        // records of the program.
        if (ok && run.perUser)
            ok = UTremoveFileType(".kvs", "x-vostr.kelvoplayer", "KelvoSynth");
        run.say(ok ? "Removed File Assocations."
                   : "Unable to remove File Assocations.");
        if (run.perUser) {
            run.say(UTremoveAppPath(thePlayerName)
                        ? "Removed Path Registry."
                        : "Unable to remove Path Registry.");
            run.say(UTremoveUninstall(theProductName)
                        ? "Removed Uninstall Registry."
                        : "Unable to remove Uninstall Registry.");
        }
    }

    // Everything else the installation recorded.
    if (run.installRoot.empty() && !options.dryRun) {
        run.say("Unable to remove all File Components.");
    } else if (!run.installRoot.empty()) {
        size_t before = run.notRemoved.size();
        run.removeWhere([](const UNI_Record &) { return true; });
        if (!options.dryRun && run.notRemoved.size() == before)
            run.say("Removed File Components.");
    }
    if (options.dryRun) {
        std::string list;
        for (const std::string &p : run.listed)
            list += UNIprintable(p) + "\n";
        return list;
    }
    if (run.perUser)
        UTremoveMachineKey(
            "Software\\Microsoft\\Internet Explorer\\Plugins\\Extension\\.kvs",
            "Software\\Microsoft\\Internet Explorer\\Plugins\\Extension");
    return UNIresultText(run.notRemoved);
}
