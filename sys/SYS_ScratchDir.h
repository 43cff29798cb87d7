// Platform layer: the scratch folders a process owns for its own temporary
// files. Each is named base + "/" + prefix + the process id + "-" + six
// random characters (mode 0700; base is $TMPDIR, or "/tmp" when unset or
// empty) and is held by its process (an advisory lock on the folder) for
// as long as the process lives. The process removes its folders when it
// ends, from a signal handler too; a folder left by a process that was
// killed outright is known by its name and its free lock, and a later
// process removes it.
#pragma once

#include <stddef.h>

// Makes and holds a new scratch folder; its path goes to buf. Returns 0,
// or -1 (errno set).
int SYSmakeOwnScratchDir(const char *prefix, char *buf, size_t size);
// The same inside base (null or empty: $TMPDIR, else "/tmp").
int SYSmakeOwnScratchDirIn(const char *base, const char *prefix, char *buf,
                           size_t size);

// Removes a folder this process made with SYSmakeOwnScratchDir, with all it
// holds (links are removed, never followed), and lets go of it. Returns 0,
// or -1 when something stayed.
int SYSremoveOwnScratchDir(const char *path);

// Removes every scratch folder this process holds, with only the calls
// that are safe inside a signal handler: for a handler that ends the
// process. Entries nested deeper than a few folders are left.
void SYSremoveOwnScratchDirsNow();

// Removes the folders named prefix + id + "-" + six characters in base
// (null or empty: as above) that belong to a process that is gone: a real
// folder (not a link) of this user, no process of that id alive, and no
// process holding it. Returns how many were removed.
int SYSremoveStaleScratchDirs(const char *base, const char *prefix);
