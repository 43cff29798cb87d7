// Removal of an installation of the player, driven by its install
// manifest: the launchers of the applications menu and the desktop, the
// file type, the program's path and uninstall records, and the installed
// files and folders. The player runs on Linux, where no registry lists what
// an install wrote and a running program may remove its own file, so the
// install's manifest says what to remove and no copy of the program is
// left behind to finish the job.
//
// The manifest is not taken on trust. Before anything is removed the
// removal proves it:
// - the root it names is this installation's: one clean absolute path of a
//   real folder the install made, never a system folder, a user's own
//   folder or a folder directly in one of them; an installation's manifest
//   lies in it; it holds a program the manifest records, and nothing the
//   manifest does not name that is older than the manifest;
// - every file record names a regular file (not a link) in the root, or
//   directly in one of the desktop folders an install writes to and of a
//   name this program's install gives its files there, of the recorded
//   size and SHA-256 digest (the manifest itself is the file read); every
//   folder record a real folder in those places;
// - every file and folder to remove lies in a folder the user may change.
// When any of it fails, nothing is removed (all or nothing) and every
// failing record is listed with its reason. Removal then takes each entry
// only while it is still the one checked; a folder goes only when empty.
// After the launchers and the file type went, each desktop database below
// the prefix is refreshed, or removed when the install made it and no
// package of it remains (the folders it lay in can then go too).
#pragma once

#include <functional>
#include <stddef.h>
#include <string>
#include <vector>

// One record of the manifest.
struct UNI_Record {
    enum Kind {
        FILE_RECORD = 0,   // "File": a file the install wrote
        FOLDER_RECORD = 1, // "Folder": a folder the install wrote into
        ROOT_RECORD = 2,   // "Root": the folder of the installation
        PREFIX_RECORD = 3, // "Prefix": the prefix the install step used
        CACHE_RECORD = 4   // "Cache": a desktop database the install refreshed
    };
    Kind kind = FILE_RECORD;
    std::string path;
    std::string what; // "launcher", "filetype", "program", "manifest", ...
    // A file's recorded size and SHA-256 digest (64 lower-case hexadecimal
    // digits); -1 and empty when the record carries none (a manifest of an
    // older form).
    long long size = -1;
    std::string digest;
    // A folder, or a database, that was there before the install: it is
    // left (a database is refreshed).
    bool before = false;
};

// Limits of the manifest reader and of the root's walk. The manifest is not
// trusted: read without a bound, a file of gigabytes or of millions of
// records would be held and checked whole before anything is refused, and
// a root of millions of entries walked whole before the check ends. A path
// longer than UNI_MAX_PATH (the system's own limit) is refused whole, never
// cut: cut, it would name another file to remove.
enum {
    UNI_MAX_MANIFEST_BYTES = 1 << 20,
    UNI_MAX_RECORDS = 10000,
    UNI_MAX_PATH = 4095,
    UNI_MAX_ROOT_ENTRIES = 100000
};

// Reads the File, Folder, Root, Prefix and Cache records of manifest text
// (one record a line, fields separated by tabs: kind, path, what, then a
// file's size and digest, or a folder's or a database's "made" or
// "before"). A Cache record names the folder of a database: "mime" for
// the type database of <prefix>/share/mime, "launchers" for the launchers'
// type cache of <prefix>/share/applications. Other kinds and
// comment lines are skipped; a size or digest that is not well formed is
// read as none. Returns 1, or 0 with error set when the text passes the
// size or record limits.
int UNIparseManifest(const char *text, size_t size,
                     std::vector<UNI_Record> &records, std::string &error);

// The folders that are never the root of an installation, themselves or
// any folder directly inside one of them: "/", "/usr", "/usr/local",
// "/opt", "/etc", "/home", the system's own top folders ("/bin", "/lib",
// "/boot", "/srv", ...), $HOME, the user's data and configuration folders
// and the temporary folders ("/tmp", "/var", "/var/tmp", $TMPDIR).
std::vector<std::string> UNIsystemFolders();

// The user's own folders, never a root nor holding one at any depth: the
// desktop, documents, downloads, music, pictures, public, templates and
// videos folders of $HOME (or as $XDG_<NAME>_DIR names them).
std::vector<std::string> UNIuserFolders();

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
    // The user's own folders; empty for UNIuserFolders().
    std::vector<std::string> userFolders;
    // Each progress line, as it happens.
    std::function<void(const std::string &)> line;
    // Asked before each step of the removal: true once the user asked the
    // removal to stop, which skips every step not yet begun (null: never).
    std::function<bool()> stopRequested;
};

struct UNI_Result {
    // "Uninstallation Complete", or "Uninstallation Incomplete" with what
    // stayed; a dry run's list of what it would remove.
    std::string text;
    // Nothing the manifest records stays (a dry run: nothing was refused).
    bool complete = false;
    // The removal was asked to stop: the steps after the request were
    // skipped, with no result text.
    bool stopped = false;
};

// The result text of a removal that ran: "Uninstallation Complete", or
// "Uninstallation Incomplete" with the list of what was not removed.
std::string UNIresultText(const std::vector<std::string> &notRemoved);

// Checks the manifest and, when all of it holds, runs the removal (or, dry,
// lists every path it would remove).
UNI_Result UNIuninstall(const UNI_Options &options);
