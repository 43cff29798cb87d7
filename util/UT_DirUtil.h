// Path tests, making folders with their parents, listing folders, paths
// written with a leading variable ($KELVO, $KT) and the file dialogs.
#pragma once

#include <string>

class UT_PtrArray;

// 1 when path is a folder; 0 for null or anything else.
int UTisDirectory(const char *path);

// 1 when path exists and is readable; 0 otherwise (null too).
int UTisReadableFile(const char *path);

// Whether path is writable; for a missing path, whether the nearest
// existing parent is. Null gives 0.
int UTisWritablePath(const char *path);

// 1 when path does not exist; 0 when it exists and is not writable; else
// whether its folder is writable.
int UTcanReplaceFile(const char *path);

// Creates every missing folder of path from the root. Returns 1 when the
// process-wide error manager's severity is below 3 afterwards, else 0.
int UTmakeDirectory(const char *path);

// Lists folder, skipping "." and "..": names of folders go into folders and
// names of regular files into files (each an owned strdup copy), for the
// arrays given. Returns 0, or -1 when the folder cannot be listed.
int UTlistDirectory(const char *folder, UT_PtrArray *files,
                    UT_PtrArray *folders);

// Expands variables in path with "/" (forwardSlashes set) or "\"
// separators; empty for a null path.
std::string UTexpandPath(const char *path, int forwardSlashes);

// The absolute form of path with a leading folder written as variable (or
// "$KT" or "$KELVO") when it lies below that variable's value; empty when
// path has no absolute form.
std::string UTcollapsePath(const char *path, const char *variable);

// Shows an open (open set) or save dialog. Returns the chosen path (with
// keepVariables, collapsed to a variable form), or an empty text when
// cancelled.
std::string UTshowFileDialog(const char *title, const char *initialFile,
                             const char *pattern, int open, void *owner,
                             int keepVariables);
