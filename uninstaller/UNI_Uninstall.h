// Removal of an installation of the player, driven by its install
// manifest: the launchers of the applications menu and the desktop, the
// file type, the program's path and uninstall records, and the installed
// files and folders. Only what the manifest records is removed, and only
// inside the install root or the desktop-integration folders; symbolic
// links are never followed and a folder is removed only when empty.
#pragma once

#include <functional>
#include <stddef.h>
#include <string>
#include <vector>

// One record of the manifest: a file or folder the install step wrote,
// or the install step's own record of where it installed.
struct UNI_Record {
    enum Kind {
        FILE_RECORD = 0,   // "File": a file to remove
        FOLDER_RECORD = 1, // "Folder": a folder the install step made
        ROOT_RECORD = 2,   // "Root": the folder of the installation
        PREFIX_RECORD = 3  // "Prefix": the prefix the install step used
    };
    Kind kind;
    std::string path;
    std::string what; // "launcher", "menu", "filetype", "program", ...
};

// Limits of the manifest reader. A path longer than UNI_MAX_PATH is
// refused whole, never cut.
enum {
    UNI_MAX_MANIFEST_BYTES = 1 << 20,
    UNI_MAX_RECORDS = 10000,
    UNI_MAX_PATH = 4095
};

// Reads the File, Folder, Root and Prefix records of manifest text (one
// record a line, fields separated by tabs: kind, path, what). Other kinds
// and comment lines are skipped. Returns 1, or 0 with error set when the
// text passes the size or record limits.
int UNIparseManifest(const char *text, size_t size,
                     std::vector<UNI_Record> &records, std::string &error);

// The folders that are never the root of an installation, themselves or
// any folder directly inside one of them: "/", "/usr", "/usr/local",
// "/opt", "/etc", "/home", $HOME and the temporary folders ("/tmp",
// "/var", "/var/tmp", $TMPDIR).
std::vector<std::string> UNIsystemFolders();

// Whether root, the folder a manifest's Root record names, may be the root
// of the removal: 1, or 0 with the reason. It must be a clean absolute
// path of an existing folder (not a link), recorded as a folder the install
// step made (a Folder record of records), and neither one of systemFolders
// nor directly inside one, by its name or its real path.
int UNIcheckRoot(const std::string &root, const std::vector<UNI_Record> &records,
                 const std::vector<std::string> &systemFolders,
                 std::string &reason);

// The folders removal may reach, and those never removed themselves.
struct UNI_Roots {
    std::vector<std::string> allowed;   // removal stays inside these
    std::vector<std::string> forbidden; // never removed: "/", home, ...
};

// The roots of a removal driven by records: the installation's root (the
// manifest's single Root record when UNIcheckRoot accepts it, else none),
// the current user's applications, desktop, MIME package and icon
// folders, and, for an installation under a Prefix record whose root is
// <prefix>/lib/kelvoplayer, that prefix's applications, MIME package, icon
// and browser plug-in folders. installRoot receives the root ("" when
// none) and rootError why there is none.
UNI_Roots UNIgetRoots(const std::vector<UNI_Record> &records,
                      const std::vector<std::string> &systemFolders,
                      std::string &installRoot, std::string &rootError);

// Whether path may be removed: 1, or 0 with the reason ("not an absolute
// path", "a shared folder", "a symbolic link", "outside the installation").
int UNIcheckPath(const std::string &path, const UNI_Roots &roots,
                 std::string &reason);

// A text from a manifest as it may be shown: control characters and the
// backslash are written as escapes ("\x1b", "\\"), so nothing in a
// manifest reaches the terminal raw.
std::string UNIprintable(const std::string &text);

struct UNI_Options {
    bool dryRun = false;
    // The manifest to read: empty for the current user's desktop
    // integration manifest.
    std::string manifest;
    // A staging folder the installation was written below (the install
    // step's DESTDIR): every path of the manifest is taken below it.
    std::string destDir;
    // The folders that are never a root; empty for UNIsystemFolders().
    std::vector<std::string> systemFolders;
    // Each progress line, as it happens.
    std::function<void(const std::string &)> line;
};

// The result text: "Uninstallation Complete", or "Uninstallation
// Incomplete" with the list of what was not removed.
std::string UNIresultText(const std::vector<std::string> &notRemoved);

// Runs the removal (or, dry, lists every path it would remove). Returns
// the result text; a dry run returns the list.
std::string UNIuninstall(const UNI_Options &options);
