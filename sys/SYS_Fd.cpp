#include "sys/SYS_Fd.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int SYSdupFd(int fd)
{
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int SYSdup2Fd(int fd, int target)
{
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
        p += n;
        size -= size_t(n);
    }
    return 0;
}

int SYSisTerminal(int fd)
{
    return isatty(fd) ? 1 : 0;
}
