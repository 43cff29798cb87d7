// Platform layer: the machine's own host name (defined with the sockets).
#pragma once

#include <stddef.h>

// Writes the host name of the machine into buf (NUL-terminated, cut to
// size). Returns 0, or -1 when it cannot be obtained.
int SYSgetHostName(char *buf, size_t size);
