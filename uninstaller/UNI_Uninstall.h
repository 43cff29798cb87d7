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

// One "File" or "Folder" record of the manifest.
struct UNI_Record {
    enum Kind { FILE_RECORD = 0, FOLDER_RECORD = 1 };
    Kind kind;
    std::string path;
    std::string what; // "launcher", "menu", "filetype", "program", ...
};

// Limits of the manifest reader.
enum {
    UNI_MAX_MANIFEST_BYTES = 1 << 20,
    UNI_MAX_RECORDS = 10000,
    UNI_MAX_PATH = 4095
};

// Reads the File and Folder records of manifest text (one record a line,
// fields separated by tabs: kind, path, what). Other kinds and comment
// lines are skipped. Returns 1, or 0 with error set when the text passes
// the size or record limits.
int UNIparseManifest(const char *text, size_t size,
                     std::vector<UNI_Record> &records, std::string &error);

// The folders removal may reach, and those never removed themselves.
struct UNI_Roots {
    std::vector<std::string> allowed;   // removal stays inside these
    std::vector<std::string> forbidden; // never removed: "/", home, ...
};

// The roots of the current user: the install root (the folder above the
// player's folder, or the player's folder when that is a forbidden one),
// the applications, desktop, MIME package and icon folders. installRoot
// receives the install root ("" when the player's path is unknown).
UNI_Roots UNIgetRoots(const std::string &playerPath, std::string &installRoot);

// Whether path may be removed: 1, or 0 with the reason ("not an absolute
// path", "a shared folder", "a symbolic link", "outside the installation").
int UNIcheckPath(const std::string &path, const UNI_Roots &roots,
                 std::string &reason);

struct UNI_Options {
    bool dryRun = false;
    // Each progress line, as it happens.
    std::function<void(const std::string &)> line;
};

// The result text: "Uninstallation Complete", or "Uninstallation
// Incomplete" with the list of what was not removed.
std::string UNIresultText(const std::vector<std::string> &notRemoved);

// Runs the removal (or, dry, lists every path it would remove). Returns
// the result text; a dry run returns the list.
std::string UNIuninstall(const UNI_Options &options);
