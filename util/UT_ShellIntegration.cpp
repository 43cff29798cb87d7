/*
 * Ties an installed program into a freedesktop desktop: launchers, MIME types with icon and
 * default handler, and records of what was written. The environment decides the folders, writers
 * put a file in place and then note it in a tab-separated manifest, and the lookup and removal
 * functions work from the same derived names or from that manifest. Registry strings go through
 * the SYSreg calls instead of the manifest. Collecting install files comes before deleting them,
 * since one fills the lists the other walks. The folder getters share static strings, so a
 * returned pointer lasts until the same getter runs again.
 */
#include "util/UT_ShellIntegration.h"

#include "sys/SYS_Desktop.h"
#include "sys/SYS_Dialog.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Registry.h"
#include "util/UT_DirUtil.h"
#include "util/UT_Env.h"
#include "util/UT_FileUtil.h"
#include "util/UT_Sha256.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Subfolder of the applications folder. Adding and removing menu launchers both build their paths
// from it, so a change here would leave launchers made earlier unfound.
const char *const theMenuFolder = "Vostrelian";

// The largest file an installation records (its digest is read whole).
const long long theMaxInstalledFile = 1LL << 32;

void message(const char *text, const char *title = "")
{
    SYSshowMessage(nullptr, title, text);
}

// Takes a variable only when it holds an absolute path. Unset, empty or relative values, such as
// "data", give the fallback.
std::string envOr(const char *name, const std::string &fallback)
{
    const char *v = UTgetEnv(name);
    return v && *v == '/' ? std::string(v) : fallback;
}

// An unset or empty HOME gives /tmp; with an empty string, the paths built on it would begin at
// the root, as "/.local/share".
std::string home()
{
    const char *h = UTgetEnv("HOME");
    return h && *h ? h : "/tmp";
}

// Worked out on each call and not cached, so a change of the environment is followed by the next
// caller.
std::string dataHome()
{
    return envOr("XDG_DATA_HOME", home() + "/.local/share");
}

std::string configHome()
{
    return envOr("XDG_CONFIG_HOME", home() + "/.config");
}

// Every missing folder of path, from the root.
int makeDirs(const std::string &path)
{
    if (path.empty())
        return 0;
    // Starts at 1 so that the leading slash is not cut off as an empty first part. For "/a/b" the
    // loop stops at 2 and 4 and tries "/a", then "/a/b".
    for (size_t at = 1; at <= path.size(); at++) {
        if (at == path.size() || path[at] == '/') {
            std::string part = path.substr(0, at);
            // The second directory test covers a folder that another process made between the
            // first test and the mkdir; that counts as success.
            if (!SYSisDirectory(part.c_str()) && SYSmkdir(part.c_str()) != 0 &&
                !SYSisDirectory(part.c_str()))
                return 0;
        }
    }
    return 1;
}

// A bare file name gives ".", so that makeDirs gets an existing folder and not an empty path,
// which it refuses.
std::string folderOf(const std::string &path)
{
    size_t s = path.find_last_of('/');
    return s == std::string::npos ? std::string(".") : path.substr(0, s);
}

// Tabs and newlines count as control characters. That matters because a tab splits a manifest
// field and a newline splits a manifest record or a desktop entry line.
int hasControl(const std::string &s)
{
    // Read as unsigned, so that the bytes of UTF-8 text from 0x80 up are not negative and mistaken
    // for control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f)
            return 1;
    return 0;
}

// A name made safe to use as one file name.
std::string fileNameOf(const char *name)
{
    std::string out;
    // A null name is treated as empty and ends up as "_". A name such as "a/b" becomes "a_b",
    // which keeps the file in the intended folder.
    for (const char *p = name ? name : ""; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        out += (c == '/' || c < 0x20 || c == 0x7f) ? '_' : char(c);
    }
    // "." and ".." would name folders, not a file.
    if (out.empty() || out == "." || out == "..")
        out = "_";
    return out;
}

// A string value of a desktop entry.
std::string entryValue(const std::string &s)
{
    // Just the backslash needs escaping, because the callers refuse text with control characters
    // before they get here.
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// The program as the first argument of an Exec key: quoted, with the
// characters that quoting reserves escaped, and field codes protected.
std::string execArgument(const std::string &path)
{
    // Two layers are applied in the order opposite to how a reader undoes them: first the quoting,
    // then the string escaping. The path /opt/a$b becomes "/opt/a\$b" and then "/opt/a\\$b", both
    // with the double quotes.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        // A percent sign is doubled, so that a path with "%f" in it is not expanded as a field
        // code.
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return entryValue(quoted);
}

// Makes the missing parent folders first. Returns 1 on success, while the SYS call it wraps
// returns 0 for success; mode holds the permission bits.
int writeText(const std::string &path, const std::string &text, int mode)
{
    if (!makeDirs(folderOf(path)))
        return 0;
    return SYSwriteFileAtomic(path.c_str(), text.data(), text.size(), mode) ==
           0;
}

// Serves the manifest and the icon images as well as the settings files. Any result but
// UT_DATA_FILE_OK comes back as 0, with no difference between missing and unreadable.
int readText(const std::string &path, std::string &text)
{
    // Desktop entries and settings files are a few KB.
    return UTreadDataFile(path.c_str(), size_t(1) << 20, text) ==
           UT_DATA_FILE_OK;
}

// Callers may still pass a Windows style link name: "x/App.lnk" becomes "x/App.desktop". The match
// is case-sensitive, other names pass unchanged, and null gives an empty path, which
// UTcreateShortcut reports as a failed save.
std::string desktopPath(const char *linkPath)
{
    std::string p = linkPath ? linkPath : "";
    if (p.size() >= 4 && p.compare(p.size() - 4, 4, ".lnk") == 0)
        p.replace(p.size() - 4, 4, ".desktop");
    return p;
}

// The content type is given without its "application/" part. Without one, the type comes from the
// progId: "Foo.Doc" gives "application/x-foo.doc". Registration and removal must pass the same
// arguments, since the result is the key looked up in mimeapps.list.
std::string mimeTypeOf(const char *contentType, const char *progId)
{
    if (contentType && *contentType)
        return std::string("application/") + contentType;
    std::string id;
    for (const char *p = progId ? progId : "file"; *p; p++) {
        // Lowers ASCII letters by hand, so that the result does not depend on the locale.
        char c = *p;
        id += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return "application/x-" + id;
}

// The lines of a key file, and one key of one section set or removed.
void setIniKey(std::string &text, const std::string &section,
               const std::string &key, const std::string *value)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    std::string header = "[" + section + "]";
    int inSection = 0, done = 0;
    // An index equal to the line count means that the section was not found. The test after the
    // loop can rely on this, as it runs only when a value is being set, and then no line has been
    // erased.
    size_t sectionEnd = lines.size(), sectionAt = lines.size();
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &l = lines[i];
        if (!l.empty() && l[0] == '[') {
            if (inSection) {
                sectionEnd = i;
                inSection = 0;
            }
            if (l == header) {
                inSection = 1;
                sectionAt = i;
                // Until another header turns up, the section reaches to the end of the file.
                sectionEnd = lines.size();
            }
            continue;
        }
        // The "=" is part of the comparison, so a key that merely begins with this one does not
        // match. Spaces before the "=" are not allowed for, and each matching line of the section
        // is handled, not just the first.
        if (inSection && l.compare(0, key.size() + 1, key + "=") == 0) {
            if (value) {
                lines[i] = key + "=" + *value;
            } else {
                lines.erase(lines.begin() + long(i));
                // The next line has moved into this place, so the index steps back to look at it.
                // It cannot drop below zero here, because the section header stands before the
                // line.
                i--;
            }
            done = 1;
        }
    }
    if (!done && value) {
        // A missing section is added at the end, followed by its key.
        if (sectionAt == lines.size()) {
            lines.push_back(header);
            lines.push_back(key + "=" + *value);
        } else {
            // Puts the key before the next header. With the lines "[A]", "k=1", "[B]" and section
            // A, sectionEnd is 2 and the new key lands between "k=1" and "[B]".
            lines.insert(lines.begin() + long(sectionEnd), key + "=" + *value);
        }
    }
    // Rebuilt with a newline after every line, so a last line that lacked one gains it.
    text.clear();
    for (const std::string &l : lines)
        text += l + "\n";
}

// Install manifest: one record per line, fields separated by tabs.
std::vector<std::vector<std::string>> readManifest()
{
    std::vector<std::vector<std::string>> out;
    std::string text;
    // A manifest that cannot be read gives an empty list, the same as one with no records.
    if (!readText(UTgetManifestPath(), text))
        return out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t start = 0;
        // Empty fields are kept: two tabs in a row give an empty string between them, so later
        // fields keep their index.
        for (;;) {
            size_t t = line.find('\t', start);
            f.push_back(line.substr(start, t == std::string::npos
                                               ? std::string::npos
                                               : t - start));
            if (t == std::string::npos)
                break;
            start = t + 1;
        }
        // Drops the heading line, which has no tabs and so is one field; writeManifest puts it
        // back. It also lets the other functions read fields 0 to 2 of any record without checking
        // its size.
        if (f.size() >= 3)
            out.push_back(f);
    }
    return out;
}

// Rewrites the whole file from the list, so callers must pass every record that is to stay, not
// just the changed one.
int writeManifest(const std::vector<std::vector<std::string>> &records)
{
    std::string text = "# kelvo install manifest: kind, name, values\n";
    for (const auto &r : records) {
        for (size_t i = 0; i < r.size(); i++)
            text += (i ? "\t" : "") + r[i];
        text += "\n";
    }
    return writeText(UTgetManifestPath(), text, 0644);
}

// Replaces (or with no fields removes) the record of a kind and name.
// Returns 1 when the manifest was written or nothing changed.
int putRecord(const std::string &kind, const std::string &name,
              const std::vector<std::string> *fields)
{
    // A tab or newline in a name or field would be read back as extra fields or records, so such
    // input is refused before the manifest is touched.
    if (hasControl(name))
        return 0;
    if (fields)
        for (const std::string &f : *fields)
            if (hasControl(f))
                return 0;
    std::vector<std::vector<std::string>> records = readManifest();
    int changed = 0;
    for (size_t i = 0; i < records.size(); i++)
        if (records[i][0] == kind && records[i][1] == name) {
            records.erase(records.begin() + long(i));
            // At index 0 this wraps around, and the loop's increment brings it back to 0, which is
            // well defined for an unsigned type.
            i--;
            changed = 1;
        }
    // A replaced record moves to the end of the list. Callers must give at least one field,
    // because readManifest drops records with fewer than three.
    if (fields) {
        std::vector<std::string> r = {kind, name};
        r.insert(r.end(), fields->begin(), fields->end());
        records.push_back(r);
        changed = 1;
    }
    // Removing a record that is not there leaves the file unwritten and counts as success.
    return changed ? writeManifest(records) : 1;
}

// The result points into the caller's list, so that list must outlive it and stay unchanged
// meanwhile. Null means no match.
const std::vector<std::string> *findRecord(
    const std::vector<std::vector<std::string>> &records,
    const std::string &kind, const std::string &name)
{
    for (const auto &r : records)
        if (r[0] == kind && r[1] == name)
            return &r;
    return nullptr;
}

// Every file and folder the integration writes is recorded, so that the
// uninstaller removes exactly what was made: a file with its size and
// digest, which the uninstaller checks before it removes anything, a folder
// with whether it was there before (then it is left).
void recordWrittenFile(const std::string &path, const char *what,
                       const std::string &bytes)
{
    // The digest is taken from the bytes in memory, so callers must pass exactly what they wrote.
    // The stored record reads: File, path, what, size, digest.
    std::vector<std::string> fields = {what, std::to_string(bytes.size()),
                                       UTsha256Hex(bytes.data(), bytes.size())};
    putRecord("File", path, &fields);
}

// The "before" or "made" word lands in field 3 of the record, where UTaddStartMenuShortcut looks
// it up on a later call.
void recordFolder(const std::string &path, const char *what, bool before)
{
    std::vector<std::string> fields = {what, before ? "before" : "made"};
    putRecord("Folder", path, &fields);
}

// Removes a file when it exists. 1 when it is gone, 0 (the path added to
// failures, when given) when it could not be removed.
int removeIfThere(const std::string &path, UT_PtrArray *failures)
{
    // A file that is already gone counts as removed, so a removal can be repeated without
    // reporting failures.
    if (!SYSexists(path.c_str()) && !SYSisDirectory(path.c_str()))
        return 1;
    if (SYSremoveFile(path.c_str()) == 0)
        return 1;
    // The array gets a heap copy from strdup, which has to be released with free.
    if (failures)
        failures->append(strdup(path.c_str()));
    return 0;
}

// The trailing backslash is included, so a key path is appended directly and should not start with
// one. Any root other than the current user's is treated as the local machine.
std::string rootPrefix(UT_RegistryRoot root)
{
    return root == UT_REG_CURRENT_USER ? "HKEY_CURRENT_USER\\"
                                       : "HKEY_LOCAL_MACHINE\\";
}

// Storage behind the pointers that the folder and manifest path getters return. Each call assigns
// its string again, so callers that need the text longer copy it, and calls from several threads
// need a lock.
std::string theApplications, theDesktop, theManifest, theDataHome;

} // namespace

const char *UTgetApplicationsFolder()
{
    theApplications = dataHome() + "/applications";
    return theApplications.c_str();
}

namespace {

// The desktop folder the user's "user-dirs.dirs" names, or empty. Its lines
// are XDG_<NAME>_DIR="<value>" (a shell assignment; '#' starts a comment),
// the value "$HOME/<path>", "$HOME" or an absolute path, with a backslash
// quoting the character after it; the last line that names the desktop
// wins, as when the file is read by a shell.
std::string userDirsDesktop()
{
    std::string text;
    if (!readText(configHome() + "/user-dirs.dirs", text))
        return std::string();
    // Its sizeof counts the closing null character, hence the "- 1" wherever the key's length is
    // used.
    static const char theKey[] = "XDG_DESKTOP_DIR";
    std::string found;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find_first_not_of(" \t");
        // A commented line begins with '#' after its blanks, so it fails this comparison and needs
        // no test of its own.
        if (at == std::string::npos || line.compare(at, sizeof theKey - 1, theKey) != 0)
            continue;
        at += sizeof theKey - 1;
        // Both the "=" and the opening quote must follow at once. This also turns away longer
        // variable names that begin with the key.
        if (at >= line.size() || line[at] != '=' || at + 1 >= line.size() ||
            line[at + 1] != '"')
            continue;
        std::string value;
        bool closed = false;
        for (size_t i = at + 2; i < line.size(); i++) {
            // The character after a backslash is taken as it is, so an escaped quote joins the
            // value and does not close it.
            if (line[i] == '\\' && i + 1 < line.size())
                value += line[++i];
            else if (line[i] == '"') {
                closed = true;
                break;
            } else
                value += line[i];
        }
        // A malformed line is passed over and leaves the result of an earlier good line in place.
        if (!closed || hasControl(value))
            continue;
        // With HOME set to /home/u, "$HOME/Desk" becomes "/home/u/Desk". The test on the sixth
        // character keeps "$HOMEX/Desk" from matching; it then fails the absolute path test and is
        // skipped.
        if (value.compare(0, 5, "$HOME") == 0 &&
            (value.size() == 5 || value[5] == '/'))
            value = home() + value.substr(5);
        else if (value.empty() || value[0] != '/')
            continue;
        // Trailing slashes go, as callers append "/" and a name. The size test keeps a lone "/".
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        found = value;
    }
    return found;
}

} // namespace

// Asks three sources in turn: the environment variable if absolute, then the user's
// user-dirs.dirs, then "Desktop" in the home folder. The folder need not exist;
// UTaddDesktopShortcut makes it.
const char *UTgetDesktopFolder()
{
    theDesktop = envOr("XDG_DESKTOP_DIR", std::string());
    if (theDesktop.empty())
        theDesktop = userDirsDesktop();
    if (theDesktop.empty())
        theDesktop = home() + "/Desktop";
    return theDesktop.c_str();
}

const char *UTgetDataFolder()
{
    theDataHome = dataHome();
    return theDataHome.c_str();
}

// For files that something else has put in place, so the content is read from disk, unlike
// recordWrittenFile. Bad arguments are ignored without a message, and a relative path is refused
// because it would depend on the working folder.
void UTrecordInstallFile(const char *path, const char *what)
{
    if (!path || *path != '/' || !what || hasControl(what))
        return;
    // A file that cannot be read cannot be told from another later: it is
    // not recorded, and the uninstaller leaves it.
    std::string digest;
    SYS_StatInfo info;
    // Size and digest come from the same call, and the size limit is passed along with it.
    if (UTdigestDataFile(path, theMaxInstalledFile, digest, &info) !=
        UT_DATA_FILE_OK)
        return;
    std::vector<std::string> fields = {what, std::to_string(info.size), digest};
    putRecord("File", path, &fields);
}

// The folder is recorded as made by the installation, which marks it for removal later. Callers
// should therefore name only folders that were not there before.
void UTrecordInstallFolder(const char *path, const char *what)
{
    if (path && *path == '/' && what && !hasControl(what))
        recordFolder(path, what, false);
}

// Keeps a single Root record by dropping any earlier one. The list is edited directly and not
// through putRecord, so that both records are saved in one write.
void UTrecordInstallRoot(const char *folder)
{
    if (!folder || *folder != '/' || hasControl(folder))
        return;
    std::vector<std::vector<std::string>> records = readManifest();
    bool made = false;
    for (size_t i = 0; i < records.size(); i++) {
        if (records[i][0] == "Root") {
            records.erase(records.begin() + long(i));
            i--;
        } else if (records[i][0] == "Folder" && records[i][1] == folder) {
            // An existing Folder record is left as it stands, including a "before" mark; one
            // marked "made" is added only where there is none.
            made = true;
        }
    }
    if (!made)
        records.push_back({"Folder", folder, "program", "made"});
    // The third field is there because readManifest drops any record with fewer than three.
    records.push_back({"Root", folder, "root"});
    writeManifest(records);
}

// Drops just the manifest line; the file or folder itself is not touched. Returns 1 also when
// there was no such record.
int UTforgetInstallRecord(const char *kind, const char *path)
{
    if (!kind || !path)
        return 0;
    return putRecord(kind, path, nullptr);
}

// Depends on XDG_DATA_HOME and HOME, so an uninstaller must run with the same values as the
// installer to find its records.
const char *UTgetManifestPath()
{
    theManifest = dataHome() + "/kelvo/install.manifest";
    return theManifest.c_str();
}

// ----------------------------------------------------------------------
// Launchers

int UTcreateShortcut(const char *target, const char *linkPath,
                     const char *description)
{
    // A control character such as a newline would add lines of its own to the entry written below,
    // so the target and the description are both checked first.
    if (!target || !*target || hasControl(target)) {
        message("SetPath failed!");
        return 0;
    }
    std::string desc = description ? description : "";
    // The description becomes the launcher's Name, so an empty one is refused here.
    if (desc.empty() || hasControl(desc)) {
        message("SetDescription failed!");
        return 0;
    }
    std::string path = desktopPath(linkPath);
    // The " %f" is added after execArgument has run, so its percent sign stays single and the
    // desktop replaces it with the opened file.
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.0\n"
                       "Name=" + entryValue(desc) + "\n"
                       "Comment=" + entryValue(desc) + "\n"
                       "Exec=" + execArgument(target) + " %f\n"
                       "Terminal=false\n";
    // Launchers are marked executable, which desktops require before they
    // start one from the desktop folder.
    if (path.empty() || !writeText(path, text, 0755)) {
        message("Save failed!");
        return 0;
    }
    // Recorded only once the write has succeeded, with the same text, so that size and digest
    // match the file on disk.
    recordWrittenFile(path, "launcher", text);
    return 1;
}

void UTaddStartMenuShortcut(const char *target, const char *name)
{
    std::string folder = std::string(UTgetApplicationsFolder()) + "/" +
                         theMenuFolder;
    // A menu folder made by an earlier call is still this integration's.
    std::vector<std::vector<std::string>> records = readManifest();
    // An earlier record decides before the disk does. Otherwise a second call would find the
    // folder made by the first one, turn its "made" into "before", and the folder would be left
    // behind.
    const std::vector<std::string> *earlier =
        findRecord(records, "Folder", folder);
    // Has to be settled before UTmakeDirectory runs, because afterwards the folder would look as
    // if it had been there all along.
    const bool before = earlier ? earlier->size() > 3 && (*earlier)[3] == "before"
                                : SYSisDirectory(folder.c_str()) != 0;
    // The product folder and its missing parents are made; a folder that
    // cannot be made shows as the link's failed save below.
    UTmakeDirectory(folder.c_str());
    if (SYSisDirectory(folder.c_str()))
        recordFolder(folder, "menu", before);
    std::string link = folder + "/" + fileNameOf(name) + ".desktop";
    // UTcreateShortcut has already shown its own reason, so a failure gives two messages, this one
    // naming the path. A link too long for the buffer is cut in the message.
    if (!UTcreateShortcut(target, link.c_str(), name)) {
        char buf[4200];
        snprintf(buf, sizeof buf, "Unable to create Start Menu shortcut (%s)\n",
                 link.c_str());
        message(buf);
    }
}

// The file name is built just as UTremoveDesktopShortcut builds it, so both need the same name. A
// failure shows two messages, as for the menu launcher.
void UTaddDesktopShortcut(const char *target, const char *name)
{
    std::string folder = UTgetDesktopFolder();
    UTmakeDirectory(folder.c_str());
    std::string link = folder + "/" + fileNameOf(name) + ".desktop";
    if (!UTcreateShortcut(target, link.c_str(), name)) {
        char buf[4200];
        snprintf(buf, sizeof buf, "Unable to create Desktop shortcut (%s)\n",
                 link.c_str());
        message(buf);
    }
}

// The launcher goes first, so that it does not keep the folder filled. The result speaks for the
// launcher alone: a folder that cannot be removed is added to failures but still leaves the result
// at 1. The manifest is not changed here.
int UTremoveStartMenuShortcut(UT_PtrArray &failures, const char *name,
                              int removeFolder)
{
    std::string folder = std::string(UTgetApplicationsFolder()) + "/" +
                         theMenuFolder;
    int ok = removeIfThere(folder + "/" + fileNameOf(name) + ".desktop",
                           &failures);
    if (removeFolder && SYSisDirectory(folder.c_str()) &&
        SYSremoveDir(folder.c_str()) != 0)
        failures.append(strdup(folder.c_str()));
    return ok;
}

// Returns 1 also when there is no such launcher; failures gets the path only when a removal was
// tried and failed.
int UTremoveDesktopShortcut(UT_PtrArray &failures, const char *name)
{
    std::string link = std::string(UTgetDesktopFolder()) + "/" +
                       fileNameOf(name) + ".desktop";
    return removeIfThere(link, &failures);
}

// ----------------------------------------------------------------------
// File types

void UTregisterFileType(const char *programPath, const char *extension,
                        const char *contentType, const char *progId,
                        int iconIndex)
{
    if (!programPath || !extension || !progId || hasControl(programPath) ||
        hasControl(extension) || hasControl(progId))
        return;
    // Takes off one leading dot, as the glob below adds its own: ".kvo" and "kvo" both give
    // "*.kvo".
    std::string ext = extension[0] == '.' ? extension + 1 : extension;
    std::string type = mimeTypeOf(contentType, progId);
    // Names the icon, the MIME package and the handler entry, and UTremoveFileType derives it
    // again to find them.
    std::string id = fileNameOf(progId);
    // XML text of the package: the few characters XML reserves are
    // written as entities.
    auto xml = [](const std::string &s) {
        std::string o;
        for (char c : s) {
            if (c == '&') o += "&amp;";
            else if (c == '<') o += "&lt;";
            else if (c == '>') o += "&gt;";
            else if (c == '"') o += "&quot;";
            else o += c;
        }
        return o;
    };
    // The program's icon, when one lies beside it as "<program>.png" (or
    // "<program>-<iconIndex>.png" for further icons), goes into the icon
    // theme folder under the type's id.
    std::string iconName;
    {
        std::string base = programPath;
        // The numbered icon is tried before the plain one: for /opt/k/app and index 2, first
        // /opt/k/app-2.png, then /opt/k/app.png.
        std::string candidates[2] = {
            base + "-" + std::to_string(iconIndex) + ".png", base + ".png"};
        for (const std::string &c : candidates) {
            std::string bytes;
            // A negative index has no numbered icon. Comparing addresses works because the loop
            // walks the array by reference.
            if (iconIndex < 0 && &c == &candidates[0])
                continue;
            std::string icon =
                dataHome() + "/icons/hicolor/48x48/apps/" + id + ".png";
            // If finding, reading or copying fails, the next candidate is tried. With none left,
            // iconName stays empty and both files below leave out their icon line. The image is
            // copied unscaled, whatever its real size.
            if (SYSexists(c.c_str()) && readText(c, bytes) &&
                writeText(icon, bytes, 0644)) {
                recordWrittenFile(icon, "filetype", bytes);
                iconName = id;
                break;
            }
        }
    }
    std::string package =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/"
        "shared-mime-info\">\n"
        "  <mime-type type=\"" + xml(type) + "\">\n"
        "    <comment>" + xml(std::string(progId) + ".File") + "</comment>\n"
        "    <glob pattern=\"*." + xml(ext) + "\"/>\n" +
        (iconName.empty() ? std::string()
                          : "    <icon name=\"" + xml(iconName) + "\"/>\n") +
        "  </mime-type>\n"
        "</mime-info>\n";
    std::string packagePath = dataHome() + "/mime/packages/" + id + ".xml";
    // The steps from here on do not depend on each other's success: a failed write is left
    // unrecorded and the next file is still attempted.
    if (writeText(packagePath, package, 0644))
        recordWrittenFile(packagePath, "filetype", package);

    // The MimeType line declares what this entry can open, and NoDisplay keeps it out of the
    // application menus, so it serves as a handler and not as a second launcher.
    std::string handler = "[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=" + entryValue(std::string(progId) + ".File") + "\n"
                          "Exec=" + execArgument(programPath) + " %f\n"
                          "MimeType=" + type + ";\n" +
                          (iconName.empty() ? std::string()
                                            : "Icon=" + iconName + "\n") +
                          "NoDisplay=true\n"
                          "Terminal=false\n";
    std::string handlerPath =
        std::string(UTgetApplicationsFolder()) + "/" + id + ".desktop";
    if (writeText(handlerPath, handler, 0644))
        recordWrittenFile(handlerPath, "filetype", handler);

    std::string list;
    std::string listPath = configHome() + "/mimeapps.list";
    readText(listPath, list);
    std::string value = id + ".desktop;";
    // Replaces the whole value, so a default set for this type before is lost; if there is no such
    // section yet, it is made. The list is shared with other programs, which is why one key is
    // changed and the file is not recorded as one to remove.
    setIniKey(list, "Default Applications", type, &value);
    writeText(listPath, list, 0644);
}

// Needs the same contentType and progId as the registration, because the paths and the type are
// derived from them again. Failures are shown in messages, one for each file, and do not stop the
// rest.
int UTremoveFileType(const char *extension, const char *contentType,
                     const char *progId)
{
    (void)extension;
    if (!progId)
        return 1;
    std::string id = fileNameOf(progId);
    std::string type = mimeTypeOf(contentType, progId);
    int ok = 1;
    const std::string files[3] = {
        dataHome() + "/mime/packages/" + id + ".xml",
        std::string(UTgetApplicationsFolder()) + "/" + id + ".desktop",
        dataHome() + "/icons/hicolor/48x48/apps/" + id + ".png"};
    for (const std::string &f : files)
        if (!removeIfThere(f, nullptr)) {
            char buf[4300];
            snprintf(buf, sizeof buf, "Unable to remove (%s) key (%s) error code: %d",
                     "SOFTWARE\\Classes", f.c_str(), errno);
            message(buf, "Key Error");
            ok = 0;
        }
    UTremoveDefaultApplication(contentType, progId);
    return ok;
}

void UTremoveDefaultApplication(const char *contentType, const char *progId)
{
    if (!progId)
        return;
    const std::string type = mimeTypeOf(contentType, progId);
    // Must match, character for character, the value that UTregisterFileType writes.
    const std::string ours = fileNameOf(progId) + ".desktop;";
    std::string listPath = configHome() + "/mimeapps.list";
    std::string list;
    if (!readText(listPath, list))
        return;
    // Only the entry that still names this program's handler: a default
    // the user chose since is the user's.
    std::istringstream in(list);
    std::string line, section;
    bool named = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[')
            section = line;
        else if (section == "[Default Applications]" && line == type + "=" + ours)
            named = true;
    }
    if (!named)
        return;
    // setIniKey removes the key whatever its value, so the check above has to come first.
    setIniKey(list, "Default Applications", type, nullptr);
    writeText(listPath, list, 0644);
}

// ----------------------------------------------------------------------
// Install manifest

void UTregisterAppPath(const char *programPath)
{
    if (!programPath)
        return;
    // The record is named by the part after the last separator of either kind, so "/opt/k/app" is
    // stored under "app". UTgetAppPath and UTremoveAppPath expect that short name.
    const char *slash = strrchr(programPath, '/');
    const char *back = strrchr(programPath, '\\');
    const char *name = slash > back ? slash : back;
    name = name ? name + 1 : programPath;
    std::vector<std::string> fields = {programPath};
    if (!putRecord("AppPath", name, &fields)) {
        char buf[4200];
        snprintf(buf, sizeof buf, "Unable to Open Path Registry Key (%s) (%d)\n",
                 name, errno);
        message(buf);
    }
}

// Returns a strdup copy that the caller releases with free, or null when there is no record. Paths
// are cut to 511 characters, which fit a 512 byte buffer with the terminator.
char *UTgetAppPath(const char *programName)
{
    if (!programName)
        return nullptr;
    auto records = readManifest();
    const std::vector<std::string> *r = findRecord(records, "AppPath",
                                                   programName);
    if (!r)
        return nullptr;
    std::string v = (*r)[2].substr(0, 511);
    return strdup(v.c_str());
}

// A null name or a missing record counts as removed; 0 means that the name was refused or the
// manifest could not be written.
int UTremoveAppPath(const char *programName)
{
    if (!programName)
        return 1;
    if (!putRecord("AppPath", programName, nullptr)) {
        char buf[4200];
        snprintf(buf, sizeof buf, "Unable to remove (%s) key (%s) error code: %d",
                 "CurrentVersion\\App Paths", programName, errno);
        message(buf, "Key Error");
        return 0;
    }
    return 1;
}

void UTregisterUninstall(const char *uninstallerPath, const char *name)
{
    if (!uninstallerPath || !name)
        return;
    // Stored as fields 2 and 3, the order in which UTgetUninstall reads them. The quotes keep a
    // path with spaces together as one word of the command.
    std::vector<std::string> fields = {
        name, std::string("\"") + uninstallerPath + "\""};
    putRecord("Uninstall", name, &fields);
}

// Either output may be null or have size 0 to be left out. Longer text is cut to fit and
// terminated, and the result is still 1.
int UTgetUninstall(const char *name, char *displayName, int displaySize,
                   char *command, int commandSize)
{
    if (!name)
        return 0;
    auto records = readManifest();
    const std::vector<std::string> *r = findRecord(records, "Uninstall", name);
    // The command is field 3, one more than readManifest guarantees, hence the size check.
    if (!r || r->size() < 4)
        return 0;
    if (displayName && displaySize > 0)
        snprintf(displayName, size_t(displaySize), "%s", (*r)[2].c_str());
    if (command && commandSize > 0)
        snprintf(command, size_t(commandSize), "%s", (*r)[3].c_str());
    return 1;
}

int UTremoveUninstall(const char *name)
{
    if (!name)
        return 1;
    if (!putRecord("Uninstall", name, nullptr)) {
        char buf[4200];
        snprintf(buf, sizeof buf, "Unable to remove (%s) key (%s) error code: %d",
                 "CurrentVersion\\Uninstall", name, errno);
        message(buf, "Key Error");
        return 0;
    }
    return 1;
}

void UTremoveMachineKey(const char *keyPath, const char *label)
{
    if (!keyPath)
        return;
    std::string key = rootPrefix(UT_REG_LOCAL_MACHINE) + keyPath;
    char folder[4096];
    // Registry keys are kept as folders here, so a missing folder means there is no key, and that
    // is passed over without a message.
    if (SYSregKeyPath(key.c_str(), folder, sizeof folder) != 0 ||
        !SYSisDirectory(folder))
        return; // not found
    if (SYSregDeleteKey(key.c_str()) != 0) {
        char buf[4300];
        snprintf(buf, sizeof buf, "Unable to remove (%s) key (%s) error code: %d",
                 label ? label : "", keyPath, errno);
        message(buf, "Key Error");
    }
}

// ----------------------------------------------------------------------
// Registry strings

int UTsetRegistryString(UT_RegistryRoot root, const char *keyPath,
                        const char *valueName, const char *value, int report)
{
    if (!keyPath || !valueName || !value)
        return 0;
    std::string key = rootPrefix(root) + keyPath;
    // The length leaves out the terminating null; UTgetRegistryString adds one of its own when it
    // reads.
    if (SYSregSetValue(key.c_str(), valueName, SYS_REG_SZ, value,
                       strlen(value)) != 0) {
        // The message is optional, while the 0 result is given either way.
        if (report) {
            char buf[4200];
            snprintf(buf, sizeof buf,
                     "Unable to Open Generic Key (%s) (%d) \n", keyPath,
                     errno);
            message(buf);
        }
        return 0;
    }
    return 1;
}

int UTgetRegistryString(UT_RegistryRoot root, const char *keyPath,
                        const char *valueName, char *buf, int size,
                        time_t *modified)
{
    if (!keyPath || !valueName || !buf || size <= 0)
        return 0;
    std::string key = rootPrefix(root) + keyPath;
    // One byte more than the caller's size, so that the copy below stays inside this buffer
    // whatever length is reported.
    std::vector<char> tmp(size_t(size) + 1);
    int type = 0;
    int len = SYSregGetValue(key.c_str(), valueName, &type, tmp.data(),
                             tmp.size());
    if (len < 0)
        return 0;
    // The time is that of the key's folder, not of the single value. If it cannot be found the
    // call fails before buf is written.
    if (modified) {
        char folder[4096];
        SYS_StatInfo st;
        if (SYSregKeyPath(key.c_str(), folder, sizeof folder) != 0 ||
            SYSstat(folder, &st) != 0)
            return 0;
        *modified = time_t(st.mtime);
    }
    // Cuts the value to leave room for the terminator: with size 8 and a value of 10 bytes, 7 are
    // copied and 8 is returned. As the count includes the terminator, an empty value gives 1 and
    // stays distinct from the 0 of a failure.
    int n = len < size - 1 ? len : size - 1;
    memcpy(buf, tmp.data(), size_t(n));
    buf[n] = '\0';
    return n + 1;
}

int UTsetMachineRegistryString(const char *company, const char *product,
                               const char *valueName, const char *value,
                               int report)
{
    if (!company || !product)
        return 0;
    // Builds the key as SOFTWARE, company, product; UTgetMachineRegistryString must build the same
    // one to find the value again.
    std::string key = std::string("SOFTWARE\\") + company + "\\" + product;
    return UTsetRegistryString(UT_REG_LOCAL_MACHINE, key.c_str(), valueName,
                               value, report);
}

int UTgetMachineRegistryString(const char *company, const char *product,
                               const char *valueName, char *buf, int size,
                               time_t *modified)
{
    if (!company || !product)
        return 0;
    std::string key = std::string("SOFTWARE\\") + company + "\\" + product;
    return UTgetRegistryString(UT_REG_LOCAL_MACHINE, key.c_str(), valueName,
                               buf, size, modified);
}

// There is no result, so a caller that has to know whether the value was stored needs
// UTsetRegistryString.
void UTsetUserRegistryString(const char *keyPath, const char *valueName,
                             const char *value)
{
    UTsetRegistryString(UT_REG_CURRENT_USER, keyPath, valueName, value);
}

int UTgetUserRegistryString(const char *keyPath, const char *valueName,
                            char *buf, int size)
{
    return UTgetRegistryString(UT_REG_CURRENT_USER, keyPath, valueName, buf,
                               size, nullptr);
}

// ----------------------------------------------------------------------
// Installed files

int UTcollectInstallFiles(const char *programPath, const char *fileName,
                          const char *otherFileName, char *otherPathOut,
                          size_t otherPathSize, UT_PtrArray &files,
                          UT_PtrArray &folders)
{
    // For /opt/v/bin/app and "a.dat", the files are /opt/v/bin/a.dat and the program, and the
    // folders are /opt/v/bin and then /opt/v. The inner folder comes first, so that it is gone
    // before its parent is tried.
    if (!programPath || !fileName)
        return 0;
    std::string prog = programPath;
    size_t sep = prog.find_last_of("\\/");
    if (sep == std::string::npos)
        return 0;
    std::string folder = prog.substr(0, sep);
    size_t sep2 = folder.find_last_of("\\/");
    if (sep2 == std::string::npos)
        return 0;
    // The program's own separator is used again, so paths with backslashes stay in that style.
    char s = prog[sep];
    std::string parent = folder.substr(0, sep2);
    const std::string other = otherFileName ? folder + s + otherFileName : std::string();
    // The last check before anything is appended, so a 0 result leaves both lists as they were.
    // The ">=" reserves a byte for the terminator.
    if (otherFileName && otherPathOut && other.size() >= otherPathSize)
        return 0;
    files.append(strdup((folder + s + fileName).c_str()));
    if (otherFileName) {
        files.append(strdup(other.c_str()));
        if (otherPathOut)
            memcpy(otherPathOut, other.c_str(), other.size() + 1);
    }
    files.append(strdup(prog.c_str()));
    folders.append(strdup(folder.c_str()));
    folders.append(strdup(parent.c_str()));
    return 1;
}

int UTdeleteInstallFiles(UT_PtrArray &files, UT_PtrArray &folders,
                         UT_PtrArray &failures, void (*progress)(float),
                         const UT_InstallRemover &remove)
{
    int ok = 1;
    // Files are handled before folders, since the folders are to be emptied first. The folders
    // keep their order in the list.
    const unsigned nf = files.count(), nd = folders.count();
    const float total = float(nf + nd);
    for (unsigned i = 0; i < nf + nd; i++) {
        const bool folder = i >= nf;
        const char *path = static_cast<const char *>(folder ? folders[i - nf] : files[i]);
        int gone = 1;
        // A given remover takes over the deletion entirely. It gets the path and 1 for a folder or
        // 0 for a file, and answers non-zero when the item is gone.
        if (path && remove)
            gone = remove(path, folder ? 1 : 0);
        else if (path && folder)
            gone = !SYSisDirectory(path) || SYSremoveDir(path) == 0;
        else if (path)
            gone = removeIfThere(path, nullptr);
        // The path cannot be null here, as a null entry keeps gone at 1. One failure does not stop
        // the remaining items.
        if (!gone) {
            failures.append(strdup(path));
            ok = 0;
        }
        if (progress)
            progress(float(i + 1) / total);
    }
    return ok;
}

// Covers the user's own data folder, with the set of databases that the declaration gives as
// default.
void UTrefreshShellIcons()
{
    UTrefreshDesktopDatabases(dataHome().c_str());
}

// Each database is refreshed only when its bit is set, its folder or cache exists and the tool is
// installed. Exit results are not looked at, so a failed refresh goes unreported.
void UTrefreshDesktopDatabases(const char *dataFolder, unsigned which)
{
    if (!dataFolder || *dataFolder != '/')
        return;
    std::string mime = std::string(dataFolder) + "/mime";
    std::string apps = std::string(dataFolder) + "/applications";
    if ((which & UT_DATABASE_MIME) && SYSisDirectory(mime.c_str()) &&
        SYShaveProgram("update-mime-database")) {
        char *argv[] = {const_cast<char *>("update-mime-database"),
                        const_cast<char *>(mime.c_str()), nullptr};
        SYSrunQuiet(argv);
    }
    if ((which & UT_DATABASE_LAUNCHERS) && SYSisDirectory(apps.c_str()) &&
        SYShaveProgram("update-desktop-database")) {
        char *argv[] = {const_cast<char *>("update-desktop-database"),
                        const_cast<char *>(apps.c_str()), nullptr};
        SYSrunQuiet(argv);
    }
    // An icon cache the theme folder has is brought up to date; none is
    // made where there was none (it would be a file nobody recorded).
    std::string icons = std::string(dataFolder) + "/icons/hicolor";
    if ((which & UT_DATABASE_ICONS) && SYSexists((icons + "/icon-theme.cache").c_str()) &&
        SYShaveProgram("gtk-update-icon-cache")) {
        // "-f" rebuilds the cache even if it looks current, and "-t" accepts a theme folder
        // without an index.theme file, which a user's own icon folder often lacks.
        char *argv[] = {const_cast<char *>("gtk-update-icon-cache"),
                        const_cast<char *>("-f"), const_cast<char *>("-t"),
                        const_cast<char *>(icons.c_str()), nullptr};
        SYSrunQuiet(argv);
    }
}
