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

bool exists(const std::string &path)
{
    return SYSexists(path.c_str()) || SYSisLink(path.c_str()) ||
           SYSisDirectory(path.c_str());
}

std::string readManifestText()
{
    std::string text;
    const char *path = UTgetManifestPath();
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

    explicit uniRun(const UNI_Options &o) : options(o) {}

    void say(const std::string &text)
    {
        if (options.line)
            options.line(text);
    }

    // Removes one record's path when it passes the check. 1 when it is
    // gone (or was never there), 0 when it stays.
    int removeRecord(size_t i)
    {
        handled[i] = true;
        const UNI_Record &r = records[i];
        std::string reason;
        if (!UNIcheckPath(r.path, roots, reason)) {
            say("Refused " + r.path + ": " + reason + ".");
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
            UTforgetInstallRecord(kind, r.path.c_str());
            return 1;
        }
        int gone = r.kind == UNI_Record::FOLDER_RECORD
                       ? SYSremoveDir(r.path.c_str()) == 0
                       : SYSremoveFile(r.path.c_str()) == 0;
        if (!gone) {
            notRemoved.push_back(r.path);
            return 0;
        }
        UTforgetInstallRecord(kind, r.path.c_str());
        return 1;
    }

    // Removes the records chosen by pick: files first, then folders, the
    // deepest first.
    int removeWhere(const std::function<bool(const UNI_Record &)> &pick)
    {
        int ok = 1;
        std::vector<size_t> folders;
        for (size_t i = 0; i < records.size(); i++) {
            if (handled[i] || !pick(records[i]))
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

UNI_Roots UNIgetRoots(const std::string &playerPath, std::string &installRoot)
{
    UNI_Roots roots;
    const char *home = UTgetEnv("HOME");
    std::string data = UTgetDataFolder();
    std::string apps = UTgetApplicationsFolder();
    std::string desktop = UTgetDesktopFolder();
    std::string config = parentOf(parentOf(UTgetManifestPath()));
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
    for (const std::string &s : shared) {
        roots.forbidden.push_back(trimSlash(s));
        roots.forbidden.push_back(realOr(s));
    }
    auto isForbidden = [&](const std::string &p) {
        return std::find(roots.forbidden.begin(), roots.forbidden.end(),
                         realOr(p)) != roots.forbidden.end();
    };
    installRoot.clear();
    if (isCleanAbsolute(playerPath)) {
        std::string a = parentOf(playerPath), b = parentOf(a);
        if (!b.empty() && !isForbidden(b))
            installRoot = b;
        else if (!a.empty() && !isForbidden(a))
            installRoot = a;
    }
    if (!installRoot.empty())
        roots.allowed.push_back(realOr(installRoot));
    for (const std::string &s : {apps, desktop, data + "/mime/packages",
                                 data + "/icons"})
        roots.allowed.push_back(realOr(s));
    return roots;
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
        text += p + "\n";
    return text;
}

std::string UNIuninstall(const UNI_Options &options)
{
    uniRun run(options);

    // The player's path: the key store's install path, else the manifest's
    // record of the program.
    char player[512] = "";
    if (!UTgetMachineRegistryString("Vostrelian", "common", "installPath",
                                    player, sizeof player, nullptr) ||
        !player[0]) {
        char *recorded = UTgetAppPath(thePlayerName);
        if (recorded) {
            snprintf(player, sizeof player, "%s", recorded);
            free(recorded);
        }
    }
    run.roots = UNIgetRoots(player, run.installRoot);

    std::string text = readManifestText(), error;
    if (!UNIparseManifest(text.data(), text.size(), run.records, error)) {
        run.say("Unable to read the install manifest: " + error + ".");
        run.records.clear();
    }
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
        // The files are gone by now; this drops the default-application
        // entry of the type.
        if (ok)
            ok = UTremoveFileType(".kvs", "x-vostr.kelvoplayer", "KelvoSynth");
        run.say(ok ? "Removed File Assocations."
                   : "Unable to remove File Assocations.");
        run.say(UTremoveAppPath(thePlayerName) ? "Removed Path Registry."
                                                : "Unable to remove Path Registry.");
        run.say(UTremoveUninstall(theProductName)
                    ? "Removed Uninstall Registry."
                    : "Unable to remove Uninstall Registry.");
    }

    // Everything else the installation recorded.
    if (run.installRoot.empty() && !options.dryRun) {
        run.say("Unable to remove all File Components.");
    } else {
        size_t before = run.notRemoved.size();
        run.removeWhere([](const UNI_Record &) { return true; });
        if (!options.dryRun && run.notRemoved.size() == before)
            run.say("Removed File Components.");
    }
    if (options.dryRun) {
        std::string list;
        for (const std::string &p : run.listed)
            list += p + "\n";
        return list;
    }
    UTremoveMachineKey(
        "Software\\Microsoft\\Internet Explorer\\Plugins\\Extension\\.kvs",
        "Software\\Microsoft\\Internet Explorer\\Plugins\\Extension");
    return UNIresultText(run.notRemoved);
}
