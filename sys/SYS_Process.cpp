#include "sys/SYS_Process.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char **environ;

namespace {

int
exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Ended by a signal: reported like a process that was terminated.
    return 1;
}

int
addStream(posix_spawn_file_actions_t *fa, int fd, int target)
{
    if (fd == SYS_STREAM_INHERIT)
        return 0;
    if (fd == SYS_STREAM_NULL)
        return posix_spawn_file_actions_addopen(
            fa, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    if (fd < 0)
        return EINVAL;
    if (fd == target)
        return 0;
    return posix_spawn_file_actions_adddup2(fa, fd, target);
}

} // namespace

long
SYSspawn(char *const argv[], const SYS_SpawnOptions &options)
{
    if (!argv || !argv[0] || !argv[0][0])
    {
        errno = ENOENT;
        return -1;
    }

    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&fa) != 0)
        return -1;
    if (posix_spawnattr_init(&attr) != 0)
    {
        posix_spawn_file_actions_destroy(&fa);
        return -1;
    }

    int err = addStream(&fa, options.stdinFd, 0);
    if (!err)
        err = addStream(&fa, options.stdoutFd, 1);
    if (!err)
        err = addStream(&fa, options.stderrFd, 2);
    // Nothing but the three standard streams goes to the child, not even a
    // descriptor some library opened without close-on-exec: a child that
    // holds another end of a pipe keeps its reader from ever seeing the end.
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    if (!err)
        err = posix_spawn_file_actions_addclosefrom_np(&fa, 3);
#endif

    // The child starts with every signal at its default action and nothing
    // blocked, whatever this process ignores or blocks.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_SETSID
    if (options.detached)
        flags |= POSIX_SPAWN_SETSID;
#else
    if (options.detached)
        flags |= POSIX_SPAWN_SETPGROUP;
#endif
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    if (!err)
        err = posix_spawnattr_setsigdefault(&attr, &all);
    if (!err)
        err = posix_spawnattr_setsigmask(&attr, &none);
    if (!err)
        err = posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    if (!err)
        err = posix_spawnp(&pid, argv[0], &fa, &attr, argv, environ);

    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (err)
    {
        errno = err;
        return -1;
    }
    return (long)pid;
}

int
SYSwaitProcess(long pid, int *exitCode)
{
    if (pid <= 0)
        return -1;
    int status = 0;
    pid_t r;
    do
        r = waitpid((pid_t)pid, &status, 0);
    while (r < 0 && errno == EINTR);
    if (r != (pid_t)pid)
        return -1;
    if (exitCode)
        *exitCode = exitCodeOf(status);
    return 0;
}

int
SYSchildState(long pid)
{
    if (pid <= 0)
        return -1;
    siginfo_t info;
    memset(&info, 0, sizeof(info));
    int r;
    do
        r = waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return -1;
    return info.si_pid == 0 ? 1 : 0;
}

int
SYSpollProcess(long pid, int *exitCode)
{
    if (pid <= 0)
        return -1;
    int status = 0;
    pid_t r;
    do
        r = waitpid((pid_t)pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return -1;
    if (r == 0)
        return 0;
    if (exitCode)
        *exitCode = exitCodeOf(status);
    return 1;
}

void
SYSreapInBackground(long pid)
{
    if (pid <= 0)
        return;
    try
    {
        std::thread([pid]() {
            int code;
            SYSwaitProcess(pid, &code);
        }).detach();
    }
    catch (...)
    {
        // No thread could be started: the child stays unreaped until this
        // process ends, which is harmless.
    }
}

int
SYSprocessExists(long pid)
{
    if (pid <= 0)
        return 0;
    if (kill((pid_t)pid, 0) != 0 && errno != EPERM)
        return 0;
    // A process that has ended but was not yet reaped still answers; its
    // state letter in /proc tells it apart.
    char path[64];
    snprintf(path, sizeof(path), "/proc/%ld/stat", pid);
    FILE *fp = fopen(path, "r");
    if (!fp)
        return 1;
    char buf[512];
    size_t n = fread(buf, 1, sizeof(buf) - 1, fp);
    fclose(fp);
    buf[n] = 0;
    // The state follows the command name, which is in parentheses and may
    // hold anything, so look after the last ')'.
    const char *p = strrchr(buf, ')');
    if (p && p[1] == ' ' && (p[2] == 'Z' || p[2] == 'X'))
        return 0;
    return 1;
}

int
SYSkillProcess(long pid)
{
    // 0 and negative ids would address process groups.
    if (pid <= 0)
        return -1;
    return kill((pid_t)pid, SIGKILL) == 0 ? 0 : -1;
}

int
SYSterminateProcess(long pid)
{
    if (pid <= 0)
        return -1;
    return kill((pid_t)pid, SIGTERM) == 0 ? 0 : -1;
}

int
SYScreatePipe(int fds[2])
{
    return pipe2(fds, O_CLOEXEC) == 0 ? 0 : -1;
}

int
SYSopenForWrite(const char *path)
{
    if (!path || !*path)
    {
        errno = ENOENT;
        return -1;
    }
    int fd;
    do
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int
SYScloseFd(int fd)
{
    if (fd < 0)
        return -1;
    return close(fd) == 0 ? 0 : -1;
}

FILE *
SYSfdopen(int fd, const char *mode)
{
    if (fd < 0 || !mode)
        return nullptr;
    return fdopen(fd, mode);
}

int
SYSfileno(FILE *fp)
{
    return fp ? fileno(fp) : -1;
}

long long SYSphysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? (long long)pages * size : 0;
}

std::string SYSfindProgram(const char *name)
{
    if (!name || !*name)
        return std::string();
    if (strchr(name, '/'))
        return access(name, X_OK) == 0 ? std::string(name) : std::string();
    const char *path = getenv("PATH");
    if (!path)
        return std::string();
    const char *p = path;
    while (true)
    {
        const char *end = strchr(p, ':');
        std::string folder(p, end ? size_t(end - p) : strlen(p));
        if (!folder.empty())
        {
            std::string candidate = folder + "/" + name;
            struct stat sb;
            if (stat(candidate.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) &&
                access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (!end)
            break;
        p = end + 1;
    }
    return std::string();
}

int64_t SYSgetResidentBytes()
{
    // "size resident shared text lib data dt", in pages.
    int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buf[256];
    ssize_t n;
    do
        n = read(fd, buf, sizeof(buf) - 1);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0)
        return -1;
    buf[n] = '\0';
    char *end = nullptr;
    errno = 0;
    strtoull(buf, &end, 10);
    if (end == buf || errno)
        return -1;
    const char *resident = end;
    unsigned long long pages = strtoull(resident, &end, 10);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (end == resident || errno || pageSize <= 0 ||
        pages > uint64_t(INT64_MAX) / uint64_t(pageSize))
        return -1;
    return int64_t(pages) * pageSize;
}

void SYSsetupAllocator()
{
    // Up to 128 MB of free heap stays mapped; blocks of 32 MB and more are
    // still mapped on their own and returned when freed.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}
