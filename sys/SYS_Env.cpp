#include "sys/SYS_Env.h"

#include <dlfcn.h>
#include <errno.h>
#include <netdb.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <mutex>
#include <vector>

extern char **environ;

namespace {

// Changing the environment while other threads read it is unsafe with the C
// library's own setenv: it may move the table a concurrent getenv (inside
// the GL driver, the sound library or the time functions) is walking, and
// free the old one. The environment is therefore changed here by building a
// new table and pointing environ at it, and neither old tables nor replaced
// strings are ever freed: a reader always sees a whole, live table. They
// stay listed so that they remain reachable; changes are few (start-up and
// the user's own settings), so what is kept stays small.
struct EnvStore
{
    std::mutex lock;
    std::vector<char **> tables;
    std::vector<char *> strings;
};

EnvStore &
store()
{
    static EnvStore *s = new EnvStore;
    return *s;
}

bool
validName(const char *name)
{
    return name && *name && !strchr(name, '=');
}

// The index of the name's entry in environ, or -1.
long
findEntry(const char *name, size_t len)
{
    long i = 0;
    for (char **e = environ; e && *e; ++e, ++i)
        if (!strncmp(*e, name, len) && (*e)[len] == '=')
            return i;
    return -1;
}

size_t
entryCount()
{
    size_t n = 0;
    for (char **e = environ; e && *e; ++e)
        ++n;
    return n;
}

// A copy of environ with entry skip left out (-1: none) and room for extra
// more entries, null-terminated; null when out of memory.
char **
copyTable(long skip, size_t extra, size_t &count)
{
    size_t n = entryCount();
    char **t = static_cast<char **>(calloc(n + extra + 1, sizeof(char *)));
    if (!t)
        return nullptr;
    count = 0;
    for (size_t i = 0; i < n; ++i)
        if ((long)i != skip)
            t[count++] = environ[i];
    return t;
}

} // namespace

int SYSsetEnv(const char *name, const char *value)
{
    if (!validName(name) || !value)
    {
        errno = EINVAL;
        return -1;
    }
    EnvStore &s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    size_t nl = strlen(name), vl = strlen(value);
    char *entry = static_cast<char *>(malloc(nl + vl + 2));
    if (!entry)
    {
        errno = ENOMEM;
        return -1;
    }
    memcpy(entry, name, nl);
    entry[nl] = '=';
    memcpy(entry + nl + 1, value, vl + 1);
    try
    {
        s.strings.push_back(entry);
        s.tables.reserve(s.tables.size() + 1);
    }
    catch (const std::bad_alloc &)
    {
        free(entry);
        errno = ENOMEM;
        return -1;
    }
    long at = findEntry(name, nl);
    if (at >= 0)
    {
        // One pointer store: a reader sees the old string or the new one.
        __atomic_store_n(&environ[at], entry, __ATOMIC_RELEASE);
        return 0;
    }
    size_t count = 0;
    char **t = copyTable(-1, 1, count);
    if (!t)
    {
        errno = ENOMEM;
        return -1;
    }
    t[count] = entry;
    s.tables.push_back(t);
    __atomic_store_n(&environ, t, __ATOMIC_RELEASE);
    return 0;
}

int SYSunsetEnv(const char *name)
{
    if (!validName(name))
    {
        errno = EINVAL;
        return -1;
    }
    EnvStore &s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    long at = findEntry(name, strlen(name));
    if (at < 0)
        return 0;
    try
    {
        s.tables.reserve(s.tables.size() + 1);
    }
    catch (const std::bad_alloc &)
    {
        errno = ENOMEM;
        return -1;
    }
    size_t count = 0;
    char **t = copyTable(at, 0, count);
    if (!t)
    {
        errno = ENOMEM;
        return -1;
    }
    s.tables.push_back(t);
    __atomic_store_n(&environ, t, __ATOMIC_RELEASE);
    return 0;
}

char **SYSgetEnvBlock()
{
    return environ;
}

const char *SYSgetEnv(const char *name)
{
    if (!name || !*name)
        return nullptr;
    size_t len = 0;
    while (name[len])
    {
        if (name[len] == '=')
            return nullptr;
        ++len;
    }
    for (char **e = environ; e && *e; ++e)
    {
        const char *entry = *e;
        size_t i = 0;
        while (i < len && entry[i] == name[i])
            ++i;
        if (i == len && entry[i] == '=')
            return entry + len + 1;
    }
    return nullptr;
}

int SYSgetProgramPath(char *buf, size_t size)
{
    if (!buf || size < 2)
        return -1;
    ssize_t n = readlink("/proc/self/exe", buf, size - 1);
    if (n <= 0 || (size_t)n >= size - 1)
    {
        // An answer that fills the buffer may have been cut.
        buf[0] = '\0';
        return -1;
    }
    buf[n] = '\0';
    return (int)n;
}

// The full path of the file mapped at start (the first mapping of a module)
// from the process's own map list. Returns the length, or -1 when no file
// mapping begins there, the file was deleted, or the path does not fit.
static int mappedFilePath(const void *start, char *buf, size_t size)
{
    FILE *maps = fopen("/proc/self/maps", "re");
    if (!maps)
        return -1;
    int result = -1;
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t len;
    while ((len = getline(&line, &capacity, maps)) > 0)
    {
        if (line[len - 1] == '\n')
            line[--len] = '\0';
        char *end = nullptr;
        const unsigned long begin = strtoul(line, &end, 16);
        if (end == line || *end != '-' || begin != (unsigned long)(uintptr_t)start)
            continue;
        // The path is the field after address, permissions, offset,
        // device and inode.
        char *path = strchr(line, '/');
        static const char deleted[] = " (deleted)";
        const size_t n = path ? strlen(path) : 0;
        if (!n || n >= size ||
            (n >= sizeof deleted - 1 &&
             strcmp(path + n - (sizeof deleted - 1), deleted) == 0))
            break;
        memcpy(buf, path, n + 1);
        result = (int)n;
        break;
    }
    free(line);
    fclose(maps);
    return result;
}

int SYSgetModulePath(const void *address, char *buf, size_t size)
{
    Dl_info info;
    if (!buf || size < 2 || !dladdr(address, &info) || !info.dli_fname)
        return -1;
    size_t n = strlen(info.dli_fname);
    if (n == 0 || n >= size)
        return -1;
    memcpy(buf, info.dli_fname, n + 1);
    if (buf[0] == '/')
        return (int)n;
    // A library opened by a relative name keeps that name, which the
    // working folder no longer resolves once it changed; the main program
    // is named as it was started. The file mapped at the module's start
    // names either in full.
    if (mappedFilePath(info.dli_fbase, buf, size) > 0)
        return (int)strlen(buf);
    return SYSgetProgramPath(buf, size);
}

int SYShostNameResolves()
{
    char host[257];
    if (gethostname(host, sizeof(host) - 1) != 0)
        return 0;
    host[sizeof(host) - 1] = '\0';
    if (!host[0])
        return 0;

    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res)
        return 0;
    freeaddrinfo(res);
    return 1;
}

long SYSgetProcessId()
{
    return (long)getpid();
}
