// Platform layer: the process's session with the user: its current folder,
// whether standard input is a terminal, the user's home folder from the
// password database, the processor time used and the heap in use.
#pragma once

#include <stddef.h>

// Changes the process's current folder. Returns 0, or -1.
int SYSchangeDir(const char *path);

// How many times the current folder was changed by SYSchangeDir: what was
// looked up by a relative name before a change may be elsewhere after it.
unsigned SYSgetChangeDirCount();

// 1 when standard input is a terminal, else 0.
int SYSisInteractiveInput();

// The home folder of the user in the password database into buf. Returns
// 0, or -1 when there is none or it does not fit.
int SYSgetPasswdHome(char *buf, size_t size);

// Processor time used by the process, in milliseconds.
long long SYSgetProcessorTimeMs();

