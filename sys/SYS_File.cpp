/*
 * Wraps file system calls behind plain types and small result codes, mostly 0 or -1 with the
 * reason in errno. Status queries by path, folder entry or descriptor share one conversion into
 * SYS_StatInfo. Open files come in three forms: buffered stream handles, handles read at explicit
 * positions, and bare descriptors from SYSopenDataFile, which checks what it opened before handing
 * it over. Stream handles for reading go through that same check. Handles and descriptors belong
 * to the caller until the matching close function is called.
 */
#include "sys/SYS_File.h"

#include <dirent.h>
#include <ftw.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <new>

static void fillStatInfo(const struct stat &sb, SYS_StatInfo *info)
{
    info->dev = (uint64_t)sb.st_dev;
    info->ino = (uint64_t)sb.st_ino;
    // A regular file with permissions 0644 gives SYS_MODE_REG with 0644. Kinds without a branch
    // here, such as sockets, carry permission bits alone, and the set-id and sticky bits are
    // dropped by the mask.
    uint32_t mode = 0;
    if (S_ISDIR(sb.st_mode))
        mode |= SYS_MODE_DIR;
    else if (S_ISREG(sb.st_mode))
        mode |= SYS_MODE_REG;
    else if (S_ISCHR(sb.st_mode))
        mode |= SYS_MODE_CHR;
    else if (S_ISFIFO(sb.st_mode))
        mode |= SYS_MODE_FIFO;
    else if (S_ISLNK(sb.st_mode))
        mode |= SYS_MODE_LINK;
    mode |= (uint32_t)(sb.st_mode & 0777);
    info->mode = mode;
    info->nlink = (uint32_t)sb.st_nlink;
    info->uid = (uint32_t)sb.st_uid;
    info->gid = (uint32_t)sb.st_gid;
    info->size = (int64_t)sb.st_size;
    info->atime = (int64_t)sb.st_atime;
    info->mtime = (int64_t)sb.st_mtime;
    info->ctime = (int64_t)sb.st_ctime;
    info->mtimeNsec = (int64_t)sb.st_mtim.tv_nsec;
    info->ctimeNsec = (int64_t)sb.st_ctim.tv_nsec;
}

// The status of path by stat or lstat.
static int statInfoBy(int (*how)(const char *, struct stat *), const char *path,
                      SYS_StatInfo *info)
{
    struct stat sb;
    if (!path || !info)
    {
        errno = EINVAL;
        return -1;
    }
    if (how(path, &sb) != 0)
        return -1;
    fillStatInfo(sb, info);
    return 0;
}

int SYSstat(const char *path, SYS_StatInfo *info)
{
    return statInfoBy(stat, path, info);
}

int SYSlstat(const char *path, SYS_StatInfo *info)
{
    return statInfoBy(lstat, path, info);
}

// Removes an entry only if its device and inode still match what the caller saw earlier; a
// different file under the same name gives ESTALE and stays. A folder is removed only when empty.
int SYSremoveEntryIfSame(const char *folder, const char *name, uint64_t dev,
                         uint64_t ino)
{
    // The name must be a single component, since a slash or ".." would lead out of the folder that
    // was walked to.
    if (!folder || folder[0] != '/' || !name || !*name || strchr(name, '/') ||
        strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
    {
        errno = EINVAL;
        return -1;
    }
    // The folder is walked one component at a time, none followed when it
    // is a link. Each folder on the way is only searched, never listed, as
    // a path given by name is: a folder the user may pass through but not
    // read keeps nothing below it from being removed.
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const char *p = folder;
    // For "/a//b/" the parts are "a" and "b"; the last slash leaves an empty part, which ends the
    // walk. For "/" no part is opened and the root itself is used.
    while (fd >= 0 && *p)
    {
        while (*p == '/')
            p++;
        const char *end = strchr(p, '/');
        size_t n = end ? size_t(end - p) : strlen(p);
        if (n == 0)
            break;
        char part[256];
        if (n >= sizeof(part))
        {
            close(fd);
            errno = ENAMETOOLONG;
            return -1;
        }
        memcpy(part, p, n);
        part[n] = '\0';
        int next = openat(fd, part, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The child is open by now, so the parent can go; one descriptor is kept however deep the
        // path is.
        close(fd);
        fd = next;
        p += n;
    }
    if (fd < 0)
    {
        // A link or a non-folder on the way means that the path changed, and is reported like a
        // changed entry.
        if (errno == ELOOP || errno == ENOTDIR)
            errno = ESTALE;
        return -1;
    }
    struct stat sb;
    int rc = -1;
    if (fstatat(fd, name, &sb, AT_SYMLINK_NOFOLLOW) != 0)
        rc = -1;
    else if ((uint64_t)sb.st_dev != dev || (uint64_t)sb.st_ino != ino)
        errno = ESTALE;
    else
        rc = unlinkat(fd, name, S_ISDIR(sb.st_mode) ? AT_REMOVEDIR : 0) == 0 ? 0 : -1;
    // close may overwrite errno, which the caller needs.
    int saved = errno;
    close(fd);
    errno = saved;
    return rc;
}

int SYSisDirectory(const char *path)
{
    struct stat sb;
    return path && stat(path, &sb) == 0 && S_ISDIR(sb.st_mode) ? 1 : 0;
}

// Follows links, so a link whose target is gone counts as not existing.
int SYSexists(const char *path)
{
    struct stat sb;
    return path && stat(path, &sb) == 0 ? 1 : 0;
}

int SYSaccess(const char *path, int mode)
{
    if (!path)
        return -1;
    int m = 0;
    if (mode & SYS_ACCESS_READ)
        m |= R_OK;
    if (mode & SYS_ACCESS_WRITE)
        m |= W_OK;
    if (mode & SYS_ACCESS_EXEC)
        m |= X_OK;
    // With no access bits requested, this tests existence alone. access judges by the real user
    // id, not the effective one.
    return access(path, m ? m : F_OK) == 0 ? 0 : -1;
}

int SYSmkdir(const char *path)
{
    // The process umask narrows 0777. A folder that exists already is a failure.
    return path && mkdir(path, 0777) == 0 ? 0 : -1;
}

int SYSremoveFile(const char *path)
{
    return path && unlink(path) == 0 ? 0 : -1;
}

int SYSremoveDir(const char *path)
{
    return path && rmdir(path) == 0 ? 0 : -1;
}

int SYSrename(const char *from, const char *to)
{
    // An existing target file is replaced in one step; a move to another file system fails.
    return from && to && rename(from, to) == 0 ? 0 : -1;
}

int SYSgetCwd(char *buf, size_t size)
{
    if (!buf || size == 0)
        return -1;
    return getcwd(buf, size) ? 0 : -1;
}

struct SYS_DirHandle
{
    DIR *dir;
};

SYS_DirHandle *SYSopenDir(const char *path)
{
    if (!path)
        return nullptr;
    DIR *d = opendir(path);
    if (!d)
        return nullptr;
    SYS_DirHandle *h = (SYS_DirHandle *)malloc(sizeof(SYS_DirHandle));
    if (!h)
    {
        closedir(d);
        return nullptr;
    }
    h->dir = d;
    return h;
}

const char *SYSreadDir(SYS_DirHandle *h)
{
    if (!h)
        return nullptr;
    // The name lives in the directory stream and may be overwritten by the next read, so callers
    // copy what they keep. "." and ".." are returned as well, and null means either the end or an
    // error.
    struct dirent *e = readdir(h->dir);
    return e ? e->d_name : nullptr;
}

void SYScloseDir(SYS_DirHandle *h)
{
    if (!h)
        return;
    closedir(h->dir);
    free(h);
}

int SYSstatDirEntry(SYS_DirHandle *h, const char *name, SYS_StatInfo *info)
{
    if (!h || !name || !info)
    {
        errno = EINVAL;
        return -1;
    }
    struct stat sb;
    // Resolved against the open folder, so no path is built and a renamed folder does not matter.
    // The flag 0 means that links are followed.
    if (fstatat(dirfd(h->dir), name, &sb, 0) != 0)
        return -1;
    fillStatInfo(sb, info);
    return 0;
}

int SYSrealPath(const char *path, char *buf, size_t size)
{
    if (!path || !*path || !buf || size == 0)
        return -1;
    // realpath allocates the result itself, so its length can be checked before buf is touched.
    // The path has to exist.
    char *r = realpath(path, nullptr);
    if (!r)
        return -1;
    size_t n = strlen(r);
    int rc = -1;
    if (n < size)
    {
        memcpy(buf, r, n + 1);
        rc = 0;
    }
    free(r);
    return rc;
}

int SYSmakeScratchDir(const char *prefix, char *buf, size_t size)
{
    return SYSmakeScratchDirIn(getenv("TMPDIR"), prefix, buf, size);
}

int SYSmakeScratchDirIn(const char *base, const char *prefix, char *buf,
                        size_t size)
{
    if (!base || !*base)
        base = "/tmp";
    if (!prefix)
        prefix = "";
    // A slash would place the new folder somewhere other than directly in base.
    if (strchr(prefix, '/'))
    {
        errno = EINVAL;
        return -1;
    }
    size_t blen = strlen(base);
    // "/var/tmp//" is cut to "/var/tmp"; the limit of 1 keeps "/" from becoming empty.
    while (blen > 1 && base[blen - 1] == '/')
        blen--;
    // Base "/tmp/" and prefix "job" give "/tmp/jobXXXXXX", 14 characters, so size must be at least
    // 15. mkdtemp then replaces the X's in place, which leaves the final name in buf.
    int n = snprintf(buf, size, "%.*s/%sXXXXXX", (int)blen, base, prefix);
    if (n < 0 || (size_t)n >= size)
    {
        errno = ENAMETOOLONG;
        return -1;
    }
    // mkdtemp makes the folder with mode 0700.
    return mkdtemp(buf) ? 0 : -1;
}

int SYSmakeTempFile(const char *folder, const char *prefix,
                    const char *suffix, char *buf, size_t size)
{
    if (!folder || !prefix || !suffix || !buf)
    {
        errno = EINVAL;
        return -1;
    }
    int n = snprintf(buf, size, "%s/%sXXXXXX%s", folder, prefix, suffix);
    if (n < 0 || size_t(n) >= size)
    {
        errno = ENAMETOOLONG;
        return -1;
    }
    // mkstemps needs the suffix length to find the X's in front of it. The file is created and
    // opened in one step, and the caller owns the descriptor.
    int fd = mkstemps(buf, int(strlen(suffix)));
    if (fd >= 0)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

int SYScreateExclusive(const char *path)
{
    if (!path)
    {
        errno = EINVAL;
        return -1;
    }
    // O_EXCL makes this fail when the name is taken, even by a dangling link, so success means
    // that this call created the file. It stays behind empty.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0600);
    if (fd < 0)
        return -1;
    close(fd);
    return 0;
}

struct SYS_FileHandle
{
    FILE *fp;
    // Kept for SYSfileSize, which flushes only streams that were opened for writing.
    int mode;
};

namespace {

// The handle of an open stream (closed when no handle can be made), or null.
SYS_FileHandle *handleOf(FILE *fp, int mode)
{
    if (!fp)
        return nullptr;
    SYS_FileHandle *file = new (std::nothrow) SYS_FileHandle;
    if (!file)
    {
        fclose(fp);
        errno = ENOMEM;
        return nullptr;
    }
    file->fp = fp;
    file->mode = mode;
    return file;
}

} // namespace

SYS_FileHandle *SYSopenFile(const char *path, int mode)
{
    if (!path || !*path)
    {
        errno = EINVAL;
        return nullptr;
    }
    // The "x" makes fopen fail if the file exists, where plain "wb" would empty it.
    const char *how = mode == SYS_FILE_WRITE       ? "wb"
                      : mode == SYS_FILE_WRITE_NEW ? "wbx"
                                                   : "rb";
    // Reading takes only a regular file, opened without waiting.
    FILE *fp = mode == SYS_FILE_READ
                   ? SYSdataFileStdio(SYSopenDataFile(path, SYS_DATA_READ),
                                      SYS_DATA_READ)
                   : fopen(path, how);
    // A null stream passes through as null, with errno from the failed open.
    return handleOf(fp, mode);
}

size_t SYSreadFile(SYS_FileHandle *file, void *buf, size_t size)
{
    if (!file || !buf || !size)
        return 0;
    // A short count can mean the end of the file or an error; the result does not tell them apart.
    return fread(buf, 1, size, file->fp);
}

size_t SYSwriteFile(SYS_FileHandle *file, const void *buf, size_t size)
{
    if (!file || !buf || !size)
        return 0;
    // The bytes may still sit in the stream's buffer, so a full disk may show only at the flush in
    // SYSfileSize or SYScloseFile.
    return fwrite(buf, 1, size, file->fp);
}

int SYSseekFile(SYS_FileHandle *file, int64_t pos)
{
    if (!file || pos < 0 || (uint64_t)pos > (uint64_t)INT64_MAX)
        return -1;
    return fseeko(file->fp, (off_t)pos, SEEK_SET) == 0 ? 0 : -1;
}

int64_t SYStellFile(SYS_FileHandle *file)
{
    if (!file)
        return -1;
    off_t pos = ftello(file->fp);
    return pos < 0 ? -1 : (int64_t)pos;
}

int64_t SYSfileSize(SYS_FileHandle *file)
{
    if (!file)
        return -1;
    // fstat sees what was written only after a flush.
    if (file->mode != SYS_FILE_READ && fflush(file->fp) != 0)
        return -1;
    struct stat sb;
    if (fstat(fileno(file->fp), &sb) != 0)
        return -1;
    return (int64_t)sb.st_size;
}

int SYScloseFile(SYS_FileHandle *file)
{
    if (!file)
        return -1;
    // fclose writes out the buffer, so -1 here can mean lost data. The handle is freed either way
    // and must not be used again.
    int rc = fclose(file->fp);
    delete file;
    return rc == 0 ? 0 : -1;
}

struct SYS_PosFile
{
    int fd;
};

SYS_PosFile *SYSopenPosFile(const char *path)
{
    if (!path || !*path)
    {
        errno = EINVAL;
        return nullptr;
    }
    int fd;
    do
        fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    // The open never waits (a FIFO without a writer). A folder opens for reading on Linux but cannot be read; a device or a
    // pipe has no positions.
    struct stat sb;
    if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode))
    {
        close(fd);
        errno = EISDIR;
        return nullptr;
    }
    SYS_PosFile *file = new (std::nothrow) SYS_PosFile;
    if (!file)
    {
        close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    file->fd = fd;
    return file;
}

int SYSstatPosFile(SYS_PosFile *file, SYS_StatInfo *info)
{
    struct stat sb;
    if (!file || !info)
    {
        errno = EINVAL;
        return -1;
    }
    if (fstat(file->fd, &sb) != 0)
        return -1;
    fillStatInfo(sb, info);
    return 0;
}

int64_t SYSreadPosFile(SYS_PosFile *file, void *buf, size_t size, int64_t pos)
{
    if (!file || (!buf && size) || pos < 0)
    {
        errno = EINVAL;
        return -1;
    }
    size_t done = 0;
    while (done < size)
    {
        // pread leaves the descriptor's own offset alone, so reads at different positions do not
        // disturb each other. From a 100-byte file, 64 bytes at 80 return 20, and a read at 100
        // returns 0.
        ssize_t n = pread(file->fd, (char *)buf + done, size - done,
                          (off_t)(pos + (int64_t)done));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            // Bytes already read are not reported here, unlike in SYSreadDataFile.
            return -1;
        }
        if (n == 0)
            break;
        done += (size_t)n;
    }
    return (int64_t)done;
}

void SYSclosePosFile(SYS_PosFile *file)
{
    if (!file)
        return;
    close(file->fd);
    delete file;
}

namespace {

int removeTreeEntry(const char *path, const struct stat *, int type,
                    struct FTW *)
{
    // Depth first: a folder comes after everything in it.
    int rc = type == FTW_DP ? rmdir(path) : unlink(path);
    // An entry that has vanished meanwhile counts as removed. Any other failure returns nonzero,
    // which stops the walk and leaves the rest in place.
    return rc == 0 || errno == ENOENT ? 0 : -1;
}

} // namespace

int SYSremoveTree(const char *path)
{
    if (!path || !*path)
    {
        errno = EINVAL;
        return -1;
    }
    struct stat sb;
    if (lstat(path, &sb) != 0)
        return -1;
    // lstat does not follow links, so a link to a folder is unlinked itself and its target is
    // kept.
    if (!S_ISDIR(sb.st_mode))
        return unlink(path) == 0 ? 0 : -1;
    // FTW_DEPTH delivers contents before their folder, which rmdir needs. FTW_PHYS keeps the walk
    // from following links, and FTW_MOUNT keeps it on one file system. 16 limits the folders held
    // open at once.
    return nftw(path, removeTreeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) ==
                   0
               ? 0
               : -1;
}

int SYSisPlainFile(const char *path)
{
    struct stat sb;
    return path && lstat(path, &sb) == 0 && S_ISREG(sb.st_mode) ? 1 : 0;
}

int SYSisLink(const char *path)
{
    struct stat sb;
    return path && lstat(path, &sb) == 0 && S_ISLNK(sb.st_mode) ? 1 : 0;
}

// Linux file-system identifiers of the kernel's own trees.
static const long theProcMagic = 0x9fa0;
static const long theSysfsMagic = 0x62656572;

// Returns a descriptor, or a status that SYSdataOpenReason puts into words. The checks run on the
// open descriptor rather than on the path, so they concern the very file the caller will use.
int SYSopenDataFile(const char *path, int mode)
{
    if (!path || !*path)
    {
        errno = ENOENT;
        return SYS_DATA_OS_ERROR;
    }
    // The low four bits choose reading, writing or appending; the other bits are options.
    int kind = mode & 0x0f;
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before its kind could be
    // checked. O_NOCTTY keeps a terminal from becoming the controlling one.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (kind == SYS_DATA_READ)
        flags |= O_RDONLY;
    else if (kind == SYS_DATA_APPEND)
        flags |= O_WRONLY | O_CREAT | O_APPEND;
    else
        flags |= O_WRONLY | O_CREAT; // emptied below, once found regular
    if (mode & SYS_DATA_NOFOLLOW)
        flags |= O_NOFOLLOW;
    // O_EXCL is defined only together with O_CREAT, which reading does not set.
    if ((mode & SYS_DATA_EXCLUSIVE) && kind != SYS_DATA_READ)
        flags |= O_EXCL;
    int fd;
    do
        fd = open(path, flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return (errno == ELOOP && (mode & SYS_DATA_NOFOLLOW))
                   ? SYS_DATA_LINK
                   : SYS_DATA_OS_ERROR;
    struct stat sb;
    struct statfs fs;
    int status = SYS_DATA_OK;
    // The order matters: ftruncate comes after the checks, so a refused file keeps its contents.
    // With SYS_DATA_NOFOLLOW, a file with more than one hard link is refused for writing, since
    // the change would show under its other names too.
    if (fstat(fd, &sb) != 0 || fstatfs(fd, &fs) != 0)
        status = SYS_DATA_OS_ERROR;
    else if (!S_ISREG(sb.st_mode) && !(mode & SYS_DATA_ANY_KIND))
        status = SYS_DATA_NOT_REGULAR;
    else if ((mode & SYS_DATA_NOFOLLOW) && kind != SYS_DATA_READ &&
             sb.st_nlink > 1)
        status = SYS_DATA_LINK;
    else if (((long)fs.f_type == theProcMagic ||
              (long)fs.f_type == theSysfsMagic) &&
             !(mode & SYS_DATA_ANY_KIND))
        status = SYS_DATA_SYSTEM_FILE;
    else if (kind == SYS_DATA_WRITE && S_ISREG(sb.st_mode) &&
             ftruncate(fd, 0) != 0)
        status = SYS_DATA_OS_ERROR;
    else
    {
        // Non-blocking mode served only the open; later reads and writes should wait as usual.
        int fl = fcntl(fd, F_GETFL);
        if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0)
            status = SYS_DATA_OS_ERROR;
    }
    if (status != SYS_DATA_OK)
    {
        int saved = errno;
        close(fd);
        errno = saved;
        return status;
    }
    return fd;
}

const char *SYSdataOpenReason(int status, int err)
{
    switch (status)
    {
    case SYS_DATA_NOT_REGULAR:
        return "not a regular file";
    case SYS_DATA_SYSTEM_FILE:
        return "a system file, not data";
    case SYS_DATA_LINK:
        return "a link";
    default:
        // err matters only here; the cases above have fixed texts.
        return strerror(err);
    }
}

long long SYSreadDataFile(int fd, void *buf, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        ssize_t n = read(fd, (char *)buf + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Data read before an error is still returned; -1 is left for a failure with nothing read.
        if (n < 0)
            return done ? (long long)done : -1;
        if (n == 0)
            break;
        done += (size_t)n;
    }
    return (long long)done;
}

int SYSwriteDataFile(int fd, const void *buf, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        ssize_t n = write(fd, (const char *)buf + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as a failure, or the loop might never end.
        if (n <= 0)
            return -1;
        done += (size_t)n;
    }
    return 0;
}

long long SYSseekDataFile(int fd, long long pos, int whence)
{
    // 1 means from the current position, 2 from the end, and other values from the start.
    int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    off_t r = lseek(fd, (off_t)pos, w);
    return r < 0 ? -1 : (long long)r;
}

int SYSstatDataFile(int fd, SYS_StatInfo *info)
{
    struct stat sb;
    if (fd < 0 || !info || fstat(fd, &sb) != 0)
        return -1;
    fillStatInfo(sb, info);
    return 0;
}

int SYScloseDataFile(int fd)
{
    return close(fd) == 0 ? 0 : -1;
}

// Takes over the descriptor: closing the stream closes it, and it is closed here if no stream can
// be made. The "wb" mode does not empty the file in fdopen; SYSopenDataFile has done that already.
FILE *SYSdataFileStdio(int fd, int mode)
{
    if (fd < 0)
        return nullptr; // errno as the failed open left it
    int kind = mode & 0x0f;
    FILE *fp = fdopen(fd, kind == SYS_DATA_READ     ? "rb"
                          : kind == SYS_DATA_APPEND ? "ab"
                                                    : "wb");
    if (!fp)
    {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return fp;
}
