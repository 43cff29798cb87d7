// Platform layer: noticing changes in folders, so that a lookup that found
// nothing can be trusted until something changes where it looked.
#pragma once

#include <string>

// Watches the folder that holds path or, when that folder does not exist,
// the nearest existing folder above it (where the missing one would
// appear). Names made, removed, renamed or changed in their permissions
// there, and the watched folder itself moved or removed, count as changes.
// Returns 0, or -1 when it cannot be watched (no watcher, a folder that
// cannot be read, or the system's limit of watches reached).
int SYSwatchFolderOf(const char *path);

// The number of changes seen so far in the watched folders, after reading
// those that are pending. Two calls that give the same number saw nothing
// change in between. A change drops the watches of the paths it may have
// led elsewhere (those at or below a name made, removed or renamed, or
// below a watched folder that moved or went away, and every relative one
// once the current folder changed): those are watched again when asked,
// the others stay watched.
unsigned SYSgetFolderChangeCount();

// The folder part of path as the system resolves it: "." for a bare name,
// "/" for a name at the root; repeated and trailing slashes count as one.
std::string SYSfolderOf(const std::string &path);
