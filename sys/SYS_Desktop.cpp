/*
 * Replaces files whole, looks for programs on PATH and runs them with all three standard streams
 * on the null stream. The functions share no state, and a program's exit code passes through
 * unchanged.
 */
#include "sys/SYS_Desktop.h"

#include "sys/SYS_Process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int SYSwriteFileAtomic(const char *path, const char *data, size_t size,
                       int mode)
{
    if (!path || !*path)
        return -1;
    // Being in the target's directory lets rename replace the old file in one step, so readers
    // never see half-written data.
    std::string tmp = std::string(path) + ".tmpXXXXXX";
    int fd = mkstemp(&tmp[0]);
    if (fd < 0)
        return -1;
    const char *p = data;
    size_t left = size;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Cleanup calls may change errno, so the write's error is kept for the caller.
            int e = errno;
            close(fd);
            unlink(tmp.c_str());
            errno = e;
            return -1;
        }
        // A write may be partial: with 10 bytes left and n = 4, the next pass writes the last 6.
        p += n;
        left -= size_t(n);
    }
    if (fchmod(fd, mode_t(mode) & 0777) != 0 || close(fd) != 0 ||
        rename(tmp.c_str(), path) != 0) {
        int e = errno;
        unlink(tmp.c_str());
        errno = e;
        return -1;
    }
    return 0;
}

int SYShaveProgram(const char *name)
{
    // A name with a slash is tested as a path, without searching PATH; null or empty gives 0.
    if (!name || !*name || strchr(name, '/'))
        return name && access(name, X_OK) == 0;
    const char *path = getenv("PATH");
    if (!path)
        return 0;
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        std::string dir = all.substr(start, end == std::string::npos
                                                ? std::string::npos
                                                : end - start);
        // For "/a::/b" the empty middle entry is skipped, not taken as the current directory.
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return 1;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return 0;
}

int SYSrunQuiet(char *const argv[])
{
    SYS_SpawnOptions o;
    o.stdinFd = SYS_STREAM_NULL;
    o.stdoutFd = SYS_STREAM_NULL;
    o.stderrFd = SYS_STREAM_NULL;
    long pid = SYSspawn(argv, o);
    if (pid < 0)
        return -1;
    int code = -1;
    if (SYSwaitProcess(pid, &code) != 0)
        return -1;
    return code;
}
