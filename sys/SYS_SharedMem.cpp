/*
 * Turns a free-form base into a segment name, opens or creates that segment as a descriptor, and
 * maps the descriptor into memory. Descriptor, mapping and name each end through a call of their
 * own, in whatever order the caller needs. The file stamp uses no segment and stands apart from
 * the rest.
 */
#include "sys/SYS_SharedMem.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int
SYSshmValidName(const char *base, char *out, size_t size)
{
    if (!base || !*base || !out)
        return -1;
    // The result takes len + 2 bytes, for the slash and the NUL: "a/b" needs 5 and becomes "/a_b".
    size_t len = strlen(base);
    // Names longer than a file name are refused by the system.
    if (len + 2 > size || len > 250)
        return -1;
    out[0] = '/';
    for (size_t i = 0; i < len; i++)
    {
        unsigned char c = static_cast<unsigned char>(base[i]);
        out[i + 1] = (c == '/' || c < 0x21 || c > 0x7e) ? '_' : base[i];
    }
    out[len + 1] = '\0';
    return 0;
}

int
SYSshmOpen(const char *name, int create, int exclusive, size_t size,
           int *created)
{
    if (created)
        *created = 0;
    if (!name || name[0] != '/')
    {
        errno = EINVAL;
        return -1;
    }
    int fd = -1;
    if (create)
    {
        // O_EXCL lets just one of several racing processes create the segment, so only that one
        // sizes it and sees *created set to 1.
        fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            // The creation mask may have narrowed the mode; the owner
            // needs both read and write.
            (void)fchmod(fd, 0600);
            if (ftruncate(fd, static_cast<off_t>(size)) != 0)
            {
                // The name is removed again, or a later open would find a segment without its
                // size; errno is kept across the cleanup.
                int e = errno;
                close(fd);
                shm_unlink(name);
                errno = e;
                return -1;
            }
            if (created)
                *created = 1;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        if (exclusive)
        {
            errno = EEXIST;
            return -1;
        }
    }
    // Reached by a plain open and by a create that found the name taken. size is not applied here;
    // SYSshmSize tells the real one.
    fd = shm_open(name, O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // A segment planted by another user is never trusted.
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid())
    {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

int64_t
SYSshmSize(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

void *
SYSshmMap(int fd, size_t size)
{
    if (size == 0)
    {
        errno = EINVAL;
        return nullptr;
    }
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : p;
}

int
SYSshmUnmap(void *address, size_t size)
{
    return munmap(address, size);
}

int
SYSshmClose(int fd)
{
    return close(fd);
}

int
SYSshmUnlink(const char *name)
{
    return shm_unlink(name);
}

int
SYSfileBirthStamp(const char *path, uint32_t *stamp)
{
    if (!path || !*path)
    {
        errno = ENOENT;
        return -1;
    }
#ifdef STATX_BTIME
    struct statx sx;
    if (statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_INO, &sx) == 0)
    {
        // statx also succeeds on a file system without creation times; the mask then lacks the
        // bit.
        if (sx.stx_mask & STATX_BTIME)
            *stamp = static_cast<uint32_t>(sx.stx_btime.tv_sec);
        else
            *stamp = static_cast<uint32_t>(sx.stx_ino);
        return 0;
    }
    // Only a system without statx goes on to stat; other errors, such as a missing path, are
    // final.
    if (errno != ENOSYS)
        return -1;
#endif
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    *stamp = static_cast<uint32_t>(st.st_ino);
    return 0;
}
