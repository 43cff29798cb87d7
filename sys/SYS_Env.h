// Platform layer: the process environment, the program's own location and
// the host's network identity.
#pragma once

#include <stddef.h>

// Sets a variable of the process environment (inherited by child
// processes). Returns 0 on success, -1 on failure (bad name, no memory).
// Safe while other threads read the environment (getenv in libraries):
// the table they walk and the strings it points to are never freed.
int SYSsetEnv(const char *name, const char *value);

// Removes a variable from the process environment, as safely for
// concurrent readers. Returns 0 or -1.
int SYSunsetEnv(const char *name);

// The value of a variable of the process environment, or null when it is
// not set. Looks the block up in place: nothing is allocated and no lock is
// taken, so it may be called inside a signal handler.
const char *SYSgetEnv(const char *name);

// The process environment block: a null-terminated table of "NAME=value"
// strings owned by the C library. Valid until the environment is changed.
char **SYSgetEnvBlock();

// Writes the full path of the running program into buf (at most size bytes,
// NUL included). Returns the length, or -1 when it cannot be found or does
// not fit.
int SYSgetProgramPath(char *buf, size_t size);

// Writes the path of the file (program or shared library) that holds the
// code or data at address into buf. Returns the length, or -1 when it is
// not known or does not fit.
int SYSgetModulePath(const void *address, char *buf, size_t size);

// 1 when the machine's own host name can be obtained and resolves to an
// address, else 0.
int SYShostNameResolves();

// The id of the calling process.
long SYSgetProcessId();
