/*
 * Duplicates, reads, writes and classifies descriptors, repeating dup2, read and write calls that
 * a signal interrupts. SYSholdStandardFds ties the parts together: SYSfdKind finds the closed
 * standard descriptors and SYSnullFd fills them.
 */
#include "sys/SYS_Fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int SYSdupFd(int fd)
{
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int SYSdup2Fd(int fd, int target)
{
    // dup2 closes whatever target held and leaves the new target open across exec.
    int r;
    do
        r = dup2(fd, target);
    while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : 0;
}

long SYSreadFd(int fd, void *buf, size_t size)
{
    ssize_t n;
    do
        n = read(fd, buf, size);
    while (n < 0 && errno == EINTR);
    return long(n);
}

int SYSwriteAllFd(int fd, const void *buf, size_t size)
{
    const char *p = static_cast<const char *>(buf);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // If 4 of 10 bytes were taken, the next write starts at byte 4 with 6 left.
        p += n;
        size -= size_t(n);
    }
    return 0;
}

int SYSisTerminal(int fd)
{
    return isatty(fd) ? 1 : 0;
}

SYS_FdKind SYSfdKind(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return SYS_FD_CLOSED;
    if (S_ISREG(st.st_mode))
        return SYS_FD_FILE;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return SYS_FD_PIPE;
    if (isatty(fd))
        return SYS_FD_TERMINAL;
    struct stat null;
    // Compares device numbers, so another node for the same device counts too.
    if (S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 &&
        S_ISCHR(null.st_mode) && st.st_rdev == null.st_rdev)
        return SYS_FD_NULL;
    return SYS_FD_OTHER;
}

int SYSnullFd(int target)
{
    int fd;
    do
        fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    if (fd == target) {
        // The lowest free descriptor was the target itself: it stays open
        // in child processes as a standard stream would.
        fcntl(fd, F_SETFD, 0);
        return 0;
    }
    const int r = SYSdup2Fd(fd, target);
    close(fd);
    return r;
}

void SYSholdStandardFds()
{
    // Going upwards matters: lower numbers are already filled, so open returns the target itself.
    for (int fd = 0; fd <= 2; fd++)
        if (SYSfdKind(fd) == SYS_FD_CLOSED)
            SYSnullFd(fd);
}
