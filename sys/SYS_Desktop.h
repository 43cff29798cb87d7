// Platform layer: small file and program helpers for the desktop
// integration (launchers, MIME packages, the install manifest).
#pragma once

#include <stddef.h>

// Writes a whole file through a temporary file renamed into place, with
// the given permission bits. 0, or -1 (errno set).
int SYSwriteFileAtomic(const char *path, const char *data, size_t size,
                       int mode);
// 1 when a program of that name is found on PATH.
int SYShaveProgram(const char *name);
// Runs a program (looked up on PATH, no shell) with its output discarded
// and waits for it. Its exit code, or -1 when it could not be started.
int SYSrunQuiet(char *const argv[]);
