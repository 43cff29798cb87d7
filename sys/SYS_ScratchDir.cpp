#include "sys/SYS_ScratchDir.h"

#include <atomic>
#include <mutex>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The folders this process holds. The signal handler reads a slot only
// while its state says it is held, and opens the folder by its path, never
// by a descriptor another thread may close meanwhile; the folder's identity
// (device and inode) tells it from anything of that name made later. A
// slot is MAKING from before its folder is made until it is held: its path
// is written first and stays as it is, and the handler removes a folder of
// that path only while it is empty, as a folder is until it is held.
enum { FREE = 0, FILLING = 1, HELD = 2, MAKING = 3 };
enum { MAX_HELD = 32, MAX_PATH = 4096 };

struct HeldDir
{
    std::atomic<int> state{FREE};
    int lockFd = -1;
    pid_t owner = 0; // a child made by fork has the slots, not the folders
    dev_t dev = 0;
    ino_t ino = 0;
    char path[MAX_PATH];
};

HeldDir theHeld[MAX_HELD];
std::mutex theHeldLock;

// How deep a removal goes: scratch folders hold files and, rarely, a folder
// or two of them.
const int theSignalDepth = 8;
const int theSweepDepth = 32;

// One entry of the kernel's directory listing.
struct KernelDirent
{
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

bool isDotName(const char *n)
{
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

// Removes everything inside the open folder dfd, going depth folders down
// and staying on its file system. Only calls that are safe in a signal
// handler: the listing is read with the kernel's own call into a buffer on
// the stack, and read again from the start while a pass removed something
// (removing entries while listing may skip some).
void removeContentsAt(int dfd, int depth)
{
    struct stat top;
    if (fstat(dfd, &top) != 0)
        return;
    for (int pass = 0; pass < 64; pass++)
    {
        if (lseek(dfd, 0, SEEK_SET) < 0)
            return;
        bool removed = false;
        bool left = false;
        for (;;)
        {
            alignas(8) char buf[2048];
            long n = syscall(SYS_getdents64, dfd, buf, sizeof(buf));
            if (n <= 0)
                break;
            for (long at = 0; at < n;)
            {
                const KernelDirent *d =
                    reinterpret_cast<const KernelDirent *>(buf + at);
                at += d->reclen;
                if (isDotName(d->name))
                    continue;
                if (unlinkat(dfd, d->name, 0) == 0)
                {
                    removed = true;
                    continue;
                }
                left = true;
                if (depth <= 0 || (errno != EISDIR && errno != EPERM))
                    continue;
                int sub = openat(dfd, d->name,
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0)
                    continue;
                struct stat sb;
                if (fstat(sub, &sb) == 0 && sb.st_dev == top.st_dev)
                    removeContentsAt(sub, depth - 1);
                close(sub);
                if (unlinkat(dfd, d->name, AT_REMOVEDIR) == 0)
                    removed = true;
            }
        }
        if (!left || !removed)
            return;
    }
}

// Removes the folder at path when it is still the one of that identity.
// Signal-safe.
int removeHeldFolder(const char *path, dev_t dev, ino_t ino, int depth)
{
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? 0 : -1;
    struct stat sb;
    bool same = fstat(fd, &sb) == 0 && sb.st_dev == dev && sb.st_ino == ino;
    if (same)
        removeContentsAt(fd, depth);
    close(fd);
    if (!same)
        return -1;
    return rmdir(path) == 0 || errno == ENOENT ? 0 : -1;
}

// Fills out with count characters of the letters and digits, from the
// kernel's random source; false when it gave none.
bool randomName(char *out, size_t count)
{
    static const char theChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[16];
    if (count > sizeof(bytes) ||
        getrandom(bytes, count, 0) != ssize_t(count))
        return false;
    for (size_t i = 0; i < count; i++)
        out[i] = theChars[bytes[i] % (sizeof(theChars) - 1)];
    return true;
}

const char *baseOr(const char *base)
{
    if (base && *base)
        return base;
    const char *t = getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// The process id in a scratch folder's name (prefix, digits, "-", six
// characters), or 0 when the name is not of that form.
long ownerOf(const char *name, const char *prefix)
{
    size_t plen = strlen(prefix);
    if (strncmp(name, prefix, plen) != 0)
        return 0;
    const char *p = name + plen;
    long pid = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; p++)
    {
        if (++digits > 10)
            return 0;
        pid = pid * 10 + (*p - '0');
    }
    if (!digits || *p != '-' || strlen(p + 1) != 6 || pid <= 0 ||
        pid > 0x7fffffffL)
        return 0;
    for (const char *q = p + 1; *q; q++)
    {
        char c = *q;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9')))
            return 0;
    }
    return pid;
}

} // namespace

int SYSmakeOwnScratchDir(const char *prefix, char *buf, size_t size)
{
    return SYSmakeOwnScratchDirIn(nullptr, prefix, buf, size);
}

int SYSmakeOwnScratchDirIn(const char *base, const char *prefix, char *buf,
                           size_t size)
{
    if (!prefix || strchr(prefix, '/') || !buf)
    {
        errno = EINVAL;
        return -1;
    }
    base = baseOr(base);
    size_t blen = strlen(base);
    while (blen > 1 && base[blen - 1] == '/')
        blen--;
    int n = snprintf(buf, size, "%.*s/%s%ld-XXXXXX", int(blen), base, prefix,
                     long(getpid()));
    if (n < 0 || size_t(n) >= size || size_t(n) >= size_t(MAX_PATH))
    {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::lock_guard<std::mutex> hold(theHeldLock);
    HeldDir *slot = nullptr;
    for (HeldDir &h : theHeld)
        if (h.state.load() == FREE)
        {
            slot = &h;
            break;
        }
    // Every slot taken: the folder is made as it was before the slots,
    // and its lock stays with the process to its end.
    if (!slot)
        return mkdtemp(buf) ? 0 : -1;
    // The name is chosen before the folder is made, and the slot says so,
    // so that a signal from here on finds the folder.
    const size_t tail = size_t(n) - 6;
    for (int tries = 0;; tries++)
    {
        if (!randomName(buf + tail, 6))
            return -1;
        slot->state.store(FILLING);
        slot->owner = getpid();
        memcpy(slot->path, buf, size_t(n) + 1);
        slot->state.store(MAKING);
        if (mkdir(buf, 0700) == 0)
            break;
        const int why = errno;
        slot->state.store(FREE);
        if (why != EEXIST || tries >= 100)
        {
            errno = why;
            return -1;
        }
    }
    int fd = open(buf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat sb;
    if (fd < 0 || fstat(fd, &sb) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        // Unheld, it is still this process's: it goes at exit, or with a
        // later process's sweep once this one is gone.
        slot->state.store(FREE);
        if (fd >= 0)
            close(fd);
        return 0;
    }
    // Still MAKING while the rest is written: the handler reads only the
    // path until the slot is held.
    slot->lockFd = fd;
    slot->dev = sb.st_dev;
    slot->ino = sb.st_ino;
    slot->state.store(HELD);
    return 0;
}

int SYSremoveOwnScratchDir(const char *path)
{
    if (!path || !*path)
    {
        errno = EINVAL;
        return -1;
    }
    std::lock_guard<std::mutex> hold(theHeldLock);
    for (HeldDir &h : theHeld)
    {
        if (h.state.load() != HELD || strcmp(h.path, path) != 0)
            continue;
        if (h.owner != getpid())
        {
            errno = EPERM;
            return -1;
        }
        int rc = removeHeldFolder(h.path, h.dev, h.ino, theSweepDepth);
        // The slot is let go before its lock: the signal handler never
        // opens a slot that is not held.
        h.state.store(FREE);
        close(h.lockFd);
        h.lockFd = -1;
        return rc;
    }
    // A folder that could not be held: removed by its path alone, when its
    // name says it is this process's.
    const char *slash = strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    size_t len = strlen(name);
    const char *end = name + (len >= 7 ? len - 7 : 0);
    const char *digits = end;
    while (digits > name && digits[-1] >= '0' && digits[-1] <= '9')
        digits--;
    if (len < 8 || *end != '-' || digits == end ||
        atol(digits) != long(getpid()))
    {
        errno = EPERM;
        return -1;
    }
    struct stat sb;
    if (lstat(path, &sb) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!S_ISDIR(sb.st_mode))
        return -1;
    return removeHeldFolder(path, sb.st_dev, sb.st_ino, theSweepDepth);
}

void SYSremoveOwnScratchDirsNow()
{
    const pid_t self = getpid();
    for (HeldDir &h : theHeld)
    {
        const int state = h.state.load();
        if (h.owner != self)
            continue;
        if (state == HELD)
            removeHeldFolder(h.path, h.dev, h.ino, theSignalDepth);
        else if (state == MAKING)
            rmdir(h.path);
    }
}

int SYSremoveStaleScratchDirs(const char *base, const char *prefix)
{
    if (!prefix || !*prefix || strchr(prefix, '/'))
        return 0;
    base = baseOr(base);
    int bfd = open(base, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (bfd < 0)
        return 0;
    DIR *dir = fdopendir(dup(bfd));
    if (!dir)
    {
        close(bfd);
        return 0;
    }
    const long self = long(getpid());
    const uid_t me = geteuid();
    int removed = 0;
    while (struct dirent *e = readdir(dir))
    {
        const long pid = ownerOf(e->d_name, prefix);
        if (!pid || pid == self)
            continue;
        struct stat sb;
        if (fstatat(bfd, e->d_name, &sb, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(sb.st_mode) || sb.st_uid != me)
            continue;
        // A process of that id (this one's, or one this one may not
        // signal) keeps it.
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        int fd = openat(bfd, e->d_name,
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat now;
        // Held by a process this one cannot see (another process-id space
        // sharing the folder), or swapped meanwhile: kept.
        if (fstat(fd, &now) == 0 && now.st_dev == sb.st_dev &&
            now.st_ino == sb.st_ino && flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            removeContentsAt(fd, theSweepDepth);
            if (unlinkat(bfd, e->d_name, AT_REMOVEDIR) == 0)
                removed++;
        }
        close(fd);
    }
    closedir(dir);
    close(bfd);
    return removed;
}
