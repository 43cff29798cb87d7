// Platform layer: a small file-backed key store standing in for a system
// registry. A key is a path of names separated by "\" or "/"; it maps to
// a folder under $XDG_CONFIG_HOME (default ~/.config) + "/kelvo/registry",
// and each value of a key is a file in that folder whose first line is the
// type and whose rest is the data (the bytes after that line's new line,
// taken as they are). The type line is written as a decimal number ("1"
// for text, "3" for binary data); a reader also takes the names "sz" and
// "binary" (any letter case) for those two, so a value file written by
// hand as "sz" and its text is read as text. Values are written to a
// temporary file first and renamed into place.
#pragma once

#include <stddef.h>

enum
{
    SYS_REG_NONE = 0,
    SYS_REG_SZ = 1,
    SYS_REG_BINARY = 3
};

// Key components and value names are stored as file names in which every
// byte other than letters, digits and "_-+." (and a leading ".") is written
// as "%XX", so no name can leave the store's folder.

// The folder that holds a key's values (not created). Returns 0, or -1
// when no base folder is known or the key has no component.
int SYSregKeyPath(const char *key, char *buf, size_t size);

// Value names of a key, in sorted order; returns the count stored (at most
// capacity), each an owned copy (free()). -1 when the key does not exist.
int SYSregListValues(const char *key, char **names, int capacity);

// Reads a value: its type into *type and up to size - 1 bytes of data into
// buf, NUL-terminated. Returns the data length (which may exceed size - 1
// when cut), or -1 when the value does not exist or cannot be read.
int SYSregGetValue(const char *key, const char *name, int *type, char *buf,
                   size_t size);

// Writes a value (creating the key's folders). Returns 0 or -1.
int SYSregSetValue(const char *key, const char *name, int type,
                   const char *data, size_t len);

// Removes a value. Returns 0, or -1 when it did not exist.
int SYSregDeleteValue(const char *key, const char *name);

// Removes a key with all its values (not its sub-keys). Returns 0 or -1.
int SYSregDeleteKey(const char *key);
