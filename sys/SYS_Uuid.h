// Platform layer: universally unique identifiers.
#pragma once

#include <stddef.h>

// Writes the lower-case text of a new random UUID (36 characters) into
// out. Returns 36, or 0 when out holds fewer than 37 bytes.
int SYSmakeUuidText(char *out, size_t size);
