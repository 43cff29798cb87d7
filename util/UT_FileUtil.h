// File-system helpers used with "/" separators: the scratch folder and
// temporary names, folder listings with a status record, the current and
// absolute path, the folder and base name of a path, and the test whether a
// path names its place by itself.
#pragma once

#include "sys/SYS_File.h"

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "util/UT_Env.h"

// Status record of a listed entry, in the C runtime's classic form.
struct UT_StatRecord
{
    uint32_t dev;
    uint32_t ino;
    uint32_t mode;
    uint32_t nlink;
    uint32_t uid;
    uint32_t gid;
    int64_t size;
    int64_t atime;
    int64_t mtime;
    int64_t ctime;
};

enum
{
    UT_S_IFDIR = 0x4000,
    UT_S_IFREG = 0x8000,
    UT_S_IFMT = 0xF000,
    UT_S_IREAD = 0x100,
    UT_S_IWRITE = 0x80,
    UT_S_IEXEC = 0x40
};

// An entry returned by UTreadDir.
struct UT_DirEntry
{
    char d_name[256];
};

// A folder listing in progress.
struct UT_DirHandle;

// The program's private scratch folder, made once (mode 0700) below $TMPDIR
// or "/tmp". Null when it cannot be made.
const char *UTgetTempDirectory();

// A new name in the scratch folder: "/a_<pid>_<counter>" and, for a
// non-empty prefix, "_" + prefix. The name is reserved by creating an
// empty file of that name exclusively. The text is overwritten by the next
// call. Empty when the scratch folder is missing or no name is free.
std::string UTgetTempFileName(const char *prefix);

// An owned copy (free()) with a trailing "\" removed and every "\" turned
// into "/".
char *UTnormalizeDirName(const char *text);

// Folder listing: null when the folder cannot be listed.
UT_DirHandle *UTopenDir(const char *dir);
// The next entry ("." is skipped, ".." is not), or null after the last.
UT_DirEntry *UTreadDir(UT_DirHandle *handle);
void UTcloseDir(UT_DirHandle *handle);

// Fills st for the entry last returned by UTreadDir on the calling thread,
// whose path is given. Returns 0, or -1 when the entry cannot be examined.
int UTstatDirEntry(const char *path, UT_StatRecord *st);

// The current folder with "/" separators, in buffer (size bytes) or, with a
// null buffer, in a new 513-byte block (free()). Null on failure.
char *UTgetCwd(char *buffer, int size);

// The absolute path with "/" separators, "." and ".." components resolved
// by name; empty for a null path or an unreadable working folder.
std::string UTgetFullPath(const char *path);

// An owned copy (free()) of the path without surrounding double quotes.
char *UTexpandLongName(const char *path);

// The path up to its last "/" (or, without "/", its last "\"); "/" is
// appended when the result holds no separator. Empty for a null path.
std::string UTdirname(const char *path);

// The part after the last "/" (or "\"), or the whole path. Empty for a
// null path.
std::string UTbasename(const char *path);

// 1 when the path (variables expanded through lookup, null: the
// environment) begins with "//" or "\\", contains ":", begins with "./",
// "../" or "/"; else 0.
int UTisExplicitPath(const char *path, UT_EnvLookup lookup = nullptr);

// Results of UTreadDataFile.
enum UT_DataFileResult
{
    UT_DATA_FILE_OK = 1,
    UT_DATA_FILE_CANNOT_OPEN = 0, // missing, unreadable or not a regular file
    UT_DATA_FILE_TOO_LARGE = -1,  // more than maxBytes
    UT_DATA_FILE_READ_ERROR = -2  // opened, but a read failed
};

// Reads the whole disk file at path into out, opened safely (only a regular
// file, without waiting; see SYSopenDataFile). Modules that find their
// data through the data door above this one read it this way. With error,
// a one-line reason naming the file is written there on failure.
UT_DataFileResult UTreadDataFile(const char *path, size_t maxBytes,
                                 std::string &out,
                                 std::string *error = nullptr);

// The SHA-256 digest (hexadecimal) of the regular file at path, read whole
// as UTreadDataFile reads, except that the last component of the name must
// not be a symbolic link. info, when given, receives the status of the file
// that was read (the same file whatever the name means by then).
UT_DataFileResult UTdigestDataFile(const char *path, long long maxBytes,
                                   std::string &sha256, SYS_StatInfo *info,
                                   std::string *error = nullptr);
