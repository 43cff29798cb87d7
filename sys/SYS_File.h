// Platform layer: file status, access tests, folders, listings, the private
// scratch folder and exclusive file creation.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// Status of a file-system entry, with the mode bits in the classic layout:
// 0x4000 folder, 0x8000 regular file, 0x100 / 0x80 / 0x40 owner read, write
// and execute (and the same bits shifted for group and others).
struct SYS_StatInfo
{
    uint64_t dev;
    uint64_t ino;
    uint32_t mode;
    uint32_t nlink;
    uint32_t uid;
    uint32_t gid;
    int64_t size;
    int64_t atime; // seconds since 1970
    int64_t mtime;
    int64_t ctime;
    int64_t mtimeNsec; // nanoseconds of the modification time
    int64_t ctimeNsec; // nanoseconds of the change time
};

enum
{
    SYS_MODE_FIFO = 0x1000,
    SYS_MODE_CHR = 0x2000,
    SYS_MODE_DIR = 0x4000,
    SYS_MODE_REG = 0x8000,
    SYS_MODE_LINK = 0xA000, // only from SYSlstat
    SYS_MODE_TYPE = 0xF000,
    SYS_MODE_RUSR = 0x100,
    SYS_MODE_WUSR = 0x80,
    SYS_MODE_XUSR = 0x40
};

// Access test modes for SYSaccess (may be or-ed).
enum
{
    SYS_ACCESS_EXISTS = 0,
    SYS_ACCESS_READ = 4,
    SYS_ACCESS_WRITE = 2,
    SYS_ACCESS_EXEC = 1
};

// Status of path, following symbolic links. Returns 0, or -1 (errno set).
int SYSstat(const char *path, SYS_StatInfo *info);

// Status of path itself: a symbolic link is described as the link
// (SYS_MODE_LINK). Returns 0, or -1 (errno set).
int SYSlstat(const char *path, SYS_StatInfo *info);

// Removes the entry name (a file, a link or an empty folder) of folder, an
// absolute path in which no component may be a symbolic link, when it is
// still the entry of that device and inode: a name swapped meanwhile, or a
// link put in the folder's path, leaves everything in place. Returns 0
// when it was removed, or -1 with errno (ESTALE when the entry or the
// folder is not the one expected).
int SYSremoveEntryIfSame(const char *folder, const char *name, uint64_t dev,
                         uint64_t ino);

// 1 when path exists and is a folder, else 0.
int SYSisDirectory(const char *path);

// 1 when path exists and is a regular file (or other non-folder), else 0.
int SYSexists(const char *path);

// Access test with the modes above. Returns 0 when allowed, -1 otherwise.
int SYSaccess(const char *path, int mode);

// Creates one folder (mode 0777 before the umask). Returns 0 or -1.
int SYSmkdir(const char *path);

// Removes a file (not a folder). Returns 0 or -1.
int SYSremoveFile(const char *path);

// Removes an empty folder. Returns 0 or -1.
int SYSremoveDir(const char *path);

// Renames (atomically replacing the target on the same file system).
int SYSrename(const char *from, const char *to);

// Current working folder into buf. Returns 0, or -1 when it cannot be
// obtained or does not fit.
int SYSgetCwd(char *buf, size_t size);

// Folder listings. The handle is opaque; names are returned in the
// listing's order, "." and ".." included.
struct SYS_DirHandle;
SYS_DirHandle *SYSopenDir(const char *path);
// The next name, or null after the last. The text stays valid until the
// next call on the same handle.
const char *SYSreadDir(SYS_DirHandle *dir);
void SYScloseDir(SYS_DirHandle *dir);
// Status of the entry name of an open listing, following symbolic links
// (looked up from the listing's folder, whatever the working folder is).
// Returns 0, or -1 (errno set).
int SYSstatDirEntry(SYS_DirHandle *dir, const char *name, SYS_StatInfo *info);

// The absolute form of path with every symbolic link, "." and ".."
// resolved, into buf. Returns 0, or -1 when the path does not exist or the
// result does not fit.
int SYSrealPath(const char *path, char *buf, size_t size);

// Creates a new private folder (mode 0700) named base + "/" + prefix +
// six random characters, where base is $TMPDIR or, when unset or empty,
// "/tmp". The path is written to buf. Returns 0, or -1 (errno set).
int SYSmakeScratchDir(const char *prefix, char *buf, size_t size);
// The same inside base (null or empty: "/tmp").
int SYSmakeScratchDirIn(const char *base, const char *prefix, char *buf,
                        size_t size);

// Creates a new file of mode 0600 in folder, named prefix + six random
// characters + suffix (mkstemps), and writes its path to buf. Returns the
// open descriptor (close-on-exec), or -1 (errno set).
int SYSmakeTempFile(const char *folder, const char *prefix,
                    const char *suffix, char *buf, size_t size);

// Creates path as a new empty file with mode 0600; fails when anything of
// that name exists (no link is followed). Returns 0, or -1 with errno
// (EEXIST when the name is taken).
int SYScreateExclusive(const char *path);

// Binary files read or written in sequence, with seeks. The handle is
// opaque; transfers are buffered.
struct SYS_FileHandle;

enum
{
    SYS_FILE_READ = 0,      // an existing regular file, for reading
    SYS_FILE_WRITE = 1,     // created or emptied, for writing
    SYS_FILE_WRITE_NEW = 2  // created for writing; fails when the name is
                            // taken
};

// Opens path in one of the modes above. Returns null (errno set) when it
// cannot be opened.
SYS_FileHandle *SYSopenFile(const char *path, int mode);

// Reads up to size bytes; returns how many were read (fewer at the end of
// the file or on a read error).
size_t SYSreadFile(SYS_FileHandle *file, void *buf, size_t size);

// Writes size bytes; returns how many were written (fewer on an error).
size_t SYSwriteFile(SYS_FileHandle *file, const void *buf, size_t size);

// Moves to the absolute position pos. Returns 0 or -1.
int SYSseekFile(SYS_FileHandle *file, int64_t pos);

// The current position, or -1.
int64_t SYStellFile(SYS_FileHandle *file);

// The size of the open file in bytes, or -1; the position is kept.
int64_t SYSfileSize(SYS_FileHandle *file);

// Closes the file. Returns 0, or -1 when buffered data could not be
// written.
int SYScloseFile(SYS_FileHandle *file);

// A file read at given positions, without a shared file position, so that
// one open handle serves any number of reads in turn with one system call
// each. It is opened close-on-exec: a handle kept open does not pass to the
// programs the process starts.
struct SYS_PosFile;

// Opens an existing regular file for reading; a folder or any other kind of
// file is refused. Returns null (errno set) when it cannot be opened.
SYS_PosFile *SYSopenPosFile(const char *path);

// Status of the open file (of the file that was opened, even when its name
// now refers to another one). Returns 0, or -1.
int SYSstatPosFile(SYS_PosFile *file, SYS_StatInfo *info);

// Reads up to size bytes starting at pos; short and interrupted reads are
// continued until size bytes or the end of the file. Returns how many were
// read, or -1 on an error.
int64_t SYSreadPosFile(SYS_PosFile *file, void *buf, size_t size, int64_t pos);

void SYSclosePosFile(SYS_PosFile *file);

// Removes path and, when it is a folder, everything in it. Symbolic links
// are removed themselves, never followed, and the walk stays on the file
// system of path. Returns 0, or -1 when something could not be removed (or
// path is missing).
int SYSremoveTree(const char *path);

// 1 when path names a regular file itself (a symbolic link, even to a
// regular file, is not one), else 0.
int SYSisPlainFile(const char *path);

// 1 when path itself is a symbolic link (whether or not its target
// exists), else 0.
int SYSisLink(const char *path);
// Data files opened safely: the open never waits (O_NONBLOCK, so a FIFO
// without a writer cannot hang it), the descriptor is close-on-exec, and
// what was opened is checked with fstat before a byte moves. Only regular
// files pass; devices, FIFOs, sockets, folders and the kernel's own files
// (/proc, /sys: regular in name only, endless or harmful to read) are
// refused.
enum SYS_DataOpenMode
{
    SYS_DATA_READ = 0,   // an existing file, for reading
    SYS_DATA_WRITE = 1,  // created, or emptied once found regular
    SYS_DATA_APPEND = 2  // created, or written at its end
};

// Or-ed with a mode: the last component of the name must not be a symbolic
// link (for names that must stay inside a given folder), nor, for writing,
// a file with further hard links (one made to a file outside the folder).
// With SYS_DATA_ANY_KIND (writing only) a file of any kind is accepted
// (the user's own choice of /dev/null or a FIFO); only regular files are
// emptied. With SYS_DATA_EXCLUSIVE (writing only) the file is created and
// the open fails when anything of that name exists already.
enum {
    SYS_DATA_NOFOLLOW = 0x10,
    SYS_DATA_ANY_KIND = 0x20,
    SYS_DATA_EXCLUSIVE = 0x40
};

// Why SYSopenDataFile refused a file (the OS's own failures set errno).
enum SYS_DataOpenStatus
{
    SYS_DATA_OK = 0,
    SYS_DATA_OS_ERROR = -1,      // open or fstat failed; errno says why
    SYS_DATA_NOT_REGULAR = -2,   // a device, FIFO, socket or folder
    SYS_DATA_SYSTEM_FILE = -3,   // a file of /proc or /sys
    SYS_DATA_LINK = -4           // a symbolic or hard link where none may be
};

// Opens path as described above. Returns the descriptor (>= 0), or one of
// the negative SYS_DataOpenStatus values. The descriptor is blocking again
// once accepted.
int SYSopenDataFile(const char *path, int mode);

// Text of a refusal or failure of SYSopenDataFile ("not a regular file",
// the OS's message, ...).
const char *SYSdataOpenReason(int status, int err);

// Reads up to size bytes at the current position, continuing short and
// interrupted reads. Returns how many were read, or -1 on an error.
long long SYSreadDataFile(int fd, void *buf, size_t size);

// Writes all size bytes. Returns 0, or -1 on an error.
int SYSwriteDataFile(int fd, const void *buf, size_t size);

// Moves to pos from the start (whence 0), the current position (1) or the
// end (2). Returns the new position, or -1.
long long SYSseekDataFile(int fd, long long pos, int whence);

// Closes the descriptor. Returns 0, or -1.
int SYScloseDataFile(int fd);

// Status of the open file of a descriptor of SYSopenDataFile. Returns 0,
// or -1.
int SYSstatDataFile(int fd, SYS_StatInfo *info);

// A stdio stream over a descriptor of SYSopenDataFile (for writers that
// print with fprintf or hand a FILE to a library). It owns the descriptor;
// on failure the descriptor is closed. Returns null (errno set) on failure,
// and for a negative fd (a failed SYSopenDataFile, errno left as it was).
FILE *SYSdataFileStdio(int fd, int mode);
