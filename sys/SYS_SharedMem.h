// Platform layer: named shared memory segments of the machine.
//
// A segment is known by a name made of one leading "/" and no other "/"
// (see SYSshmValidName). Segments are created with owner-only access (0600)
// and live until they are unlinked; a mapping stays usable after its
// descriptor is closed.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Writes into out (size bytes, NUL included) a valid segment name for
// base: a leading "/" followed by base, where every "/" and every NUL-free
// character outside printable ASCII is replaced by "_". Returns 0, or -1
// when the name does not fit or base is null or empty.
int SYSshmValidName(const char *base, char *out, size_t size);

// Opens the segment name. With create set it is created when missing, with
// size bytes of zeros (*created is set to 1 then, else 0); with exclusive
// set as well an existing segment fails with errno EEXIST. Returns the
// descriptor (close-on-exec) or -1 with errno set.
int SYSshmOpen(const char *name, int create, int exclusive, size_t size,
               int *created);

// The real size of the open segment, from the system (never from its
// contents); -1 on error.
int64_t SYSshmSize(int fd);

// Maps size bytes of the open segment for reading and writing. Null on
// failure (errno set).
void *SYSshmMap(int fd, size_t size);

// Undoes SYSshmMap. Returns 0 or -1.
int SYSshmUnmap(void *address, size_t size);

// Closes a segment descriptor. Returns 0 or -1.
int SYSshmClose(int fd);

// Removes the segment's name; existing mappings stay valid. Returns 0 or -1
// (errno ENOENT when there is no such segment).
int SYSshmUnlink(const char *name);

// A stable 32-bit number for the file or folder path: the low 32 bits of
// its creation time when the file system records one, else of its inode
// number. Returns 0 and sets *stamp, or -1 when the path is not found.
int SYSfileBirthStamp(const char *path, uint32_t *stamp);
