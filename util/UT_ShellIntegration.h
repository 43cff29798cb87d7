// Ties the installation into the desktop: launchers in the applications
// menu and on the desktop, a MIME type for the synth files with the player
// as their default application, the program's path and uninstall records
// in an install manifest that the uninstaller reads, string values in the
// program's key store, removal of all of these, deletion of the installed
// files and folders, and a refresh of the desktop's caches.
//
// Locations follow the freedesktop conventions: $XDG_DATA_HOME (default
// ~/.local/share) holds "applications", "mime/packages", "icons" and the
// manifest "kelvo/install.manifest"; $XDG_CONFIG_HOME (default ~/.config)
// holds "mimeapps.list" and the user's folder names "user-dirs.dirs"; the
// desktop folder is $XDG_DESKTOP_DIR, else the one "user-dirs.dirs" names,
// else ~/Desktop. Messages go through the system's message display; their
// title is empty unless stated.
#pragma once

#include "util/UT_PtrArray.h"

#include <cstddef>
#include <ctime>
#include <functional>

// The two roots of the key store.
enum UT_RegistryRoot { UT_REG_LOCAL_MACHINE = 0, UT_REG_CURRENT_USER = 1 };

// Launchers. linkPath names the launcher file; a ".lnk" ending becomes
// ".desktop". 1 when written.
int UTcreateShortcut(const char *target, const char *linkPath,
                     const char *description);
// In the "Vostrelian" folder of the applications menu (made when
// missing).
void UTaddStartMenuShortcut(const char *target, const char *name);
void UTaddDesktopShortcut(const char *target, const char *name);
// Each path that could not be removed is added to failures (a strdup copy
// the caller frees).
int UTremoveStartMenuShortcut(UT_PtrArray &failures, const char *name,
                              int removeFolder);
int UTremoveDesktopShortcut(UT_PtrArray &failures, const char *name);

// File types: a MIME package for the extension (the type is
// "application/" + contentType, or "application/x-" + progId in lower case
// without one), a launcher "<progId>.desktop" that opens such files with
// the program, and the default association.
void UTregisterFileType(const char *programPath, const char *extension,
                        const char *contentType, const char *progId,
                        int iconIndex);
int UTremoveFileType(const char *extension, const char *contentType,
                     const char *progId);
// Drops the current user's default application of the type when it still
// names the type's handler launcher (a default chosen since stays).
void UTremoveDefaultApplication(const char *contentType, const char *progId);

// Install manifest records.
void UTregisterAppPath(const char *programPath);
// A strdup copy of the program's recorded path, or null.
char *UTgetAppPath(const char *programName);
int UTremoveAppPath(const char *programName);
void UTregisterUninstall(const char *uninstallerPath, const char *name);
// The recorded display name and uninstall command (quoted path); 1 when
// found.
int UTgetUninstall(const char *name, char *displayName, int displaySize,
                   char *command, int commandSize);
int UTremoveUninstall(const char *name);
// Removes a key of the machine root of the key store.
void UTremoveMachineKey(const char *keyPath, const char *label);

// Records a file or folder an installation wrote ("File"/"Folder" records
// of the manifest, with what it is for: "program", "plugin", ...), so that
// the uninstaller removes it. A file is recorded with its size and SHA-256
// digest as it is now (a file that cannot be read is not recorded); the
// uninstaller removes it only while both still match. A folder is recorded
// as made by the installation. The integration records its own launchers,
// menu folder (made, or there before) and file-type files itself.
void UTrecordInstallFile(const char *path, const char *what);
void UTrecordInstallFolder(const char *path, const char *what);
// Records the folder of the installation, which the uninstaller takes as
// the root of its removal: a folder the install step made (it is recorded
// as one too). A manifest names one root; a new one replaces the old.
void UTrecordInstallRoot(const char *folder);
// Drops the record of that kind and path. 1 when the manifest is right.
int UTforgetInstallRecord(const char *kind, const char *path);

// Registry strings in the key store. A write answers 1 when the value was
// written; a failed one shows "Unable to Open Generic Key (<key>) (<error>)"
// unless report is 0 (a caller writing many values tells a failure once).
int UTsetRegistryString(UT_RegistryRoot root, const char *keyPath,
                        const char *valueName, const char *value,
                        int report = 1);
// Bytes read with the terminator, or 0 when the key or value is missing
// (buf left as it was): an empty value answers 1. A value longer than
// size - 1 bytes is cut there, and the answer is then size. modified, when
// given, receives the key's last change in seconds since 1970; a change
// time that cannot be read makes the answer 0.
int UTgetRegistryString(UT_RegistryRoot root, const char *keyPath,
                        const char *valueName, char *buf, int size,
                        time_t *modified);
// The key store's words for this system's settings: the company, the
// player's own key, and the key the company's programs share (where the
// installation's path and the beat settings are kept).
constexpr const char *UT_REGISTRY_COMPANY = "Vostrelian";
constexpr const char *UT_REGISTRY_PLAYER = "kelvoplayer";
constexpr const char *UT_REGISTRY_COMMON = "common";
int UTsetMachineRegistryString(const char *company, const char *product,
                               const char *valueName, const char *value,
                               int report = 1);
int UTgetMachineRegistryString(const char *company, const char *product,
                               const char *valueName, char *buf, int size,
                               time_t *modified);
void UTsetUserRegistryString(const char *keyPath, const char *valueName,
                             const char *value);
int UTgetUserRegistryString(const char *keyPath, const char *valueName,
                            char *buf, int size);

// Installed files: see the notes of each.
// otherPathOut, when given, holds otherPathSize bytes: an other file's path
// that does not fit in them fails the whole call (nothing is listed).
int UTcollectInstallFiles(const char *programPath, const char *fileName,
                          const char *otherFileName, char *otherPathOut,
                          size_t otherPathSize, UT_PtrArray &files,
                          UT_PtrArray &folders);
// How one listed entry is removed: 1 when it is gone or may stay, 0 when
// it stays and is a failure. Without one, a file that exists is deleted and
// a folder that exists is removed when empty.
using UT_InstallRemover = std::function<int(const char *path, int folder)>;
// Removes the files, then the folders, in list order; each path that stays
// is added to failures (a strdup copy). After each entry progress, when
// given, gets the share of the lists done. 1 when nothing failed.
int UTdeleteInstallFiles(UT_PtrArray &files, UT_PtrArray &folders,
                         UT_PtrArray &failures, void (*progress)(float),
                         const UT_InstallRemover &remove = UT_InstallRemover());
// The desktop's databases below a data folder.
enum UT_DesktopDatabase : unsigned {
    UT_DATABASE_MIME = 1u << 0,      // the type database of "mime"
    UT_DATABASE_LAUNCHERS = 1u << 1, // the launchers' type cache of "applications"
    UT_DATABASE_ICONS = 1u << 2,     // the icon cache of "icons/hicolor", when it has one
    UT_DATABASE_ALL = UT_DATABASE_MIME | UT_DATABASE_LAUNCHERS | UT_DATABASE_ICONS
};

// Refreshes the current user's MIME and launcher databases (when their
// tools are installed) and an icon cache the icon theme folder has.
void UTrefreshShellIcons();
// The same for the desktop folders below dataFolder (a "share" folder:
// "mime", "applications", "icons/hicolor"), those of which (a set of
// UT_DesktopDatabase bits).
void UTrefreshDesktopDatabases(const char *dataFolder, unsigned which = UT_DATABASE_ALL);

// The folders used (for the uninstaller and for checks).
const char *UTgetApplicationsFolder();
const char *UTgetDesktopFolder();
const char *UTgetManifestPath();
// $XDG_DATA_HOME, else ~/.local/share.
const char *UTgetDataFolder();
