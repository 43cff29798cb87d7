#include "sys/SYS_Env.h"

#include <errno.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

extern char **environ;

int SYSsetEnv(const char *name, const char *value)
{
    if (!name || !*name || strchr(name, '=') || !value)
    {
        errno = EINVAL;
        return -1;
    }
    return setenv(name, value, 1) == 0 ? 0 : -1;
}

int SYSunsetEnv(const char *name)
{
    if (!name || !*name || strchr(name, '='))
    {
        errno = EINVAL;
        return -1;
    }
    return unsetenv(name) == 0 ? 0 : -1;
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
