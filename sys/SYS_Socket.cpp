/*
 * Offers IPv4 stream sockets, host name lookups and named pipes as plain functions over
 * descriptors. Socket calls take addresses and ports in host byte order and leave a mapped error
 * code in a slot of the calling thread. Lookups that may take long run on detached threads,
 * limited by a shared counter, while their owner polls a state block that both sides hold. Pipes
 * are FIFOs in a private folder of the user: a name becomes a path, the server creates it and a
 * client opens it. Pipe calls leave the error slot alone.
 */
#include "sys/SYS_Socket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Being per thread, the slot is not disturbed by a lookup thread that resolves a name at the same
// time.
thread_local int theLastError = 0;

int mapErrno(int e)
{
    switch (e) {
    case 0: return 0;
    case EINTR: return SYS_SOCK_EINTR;
    case EBADF: return SYS_SOCK_EBADF;
    case EACCES: case EPERM: return SYS_SOCK_EACCES;
    case EFAULT: return SYS_SOCK_EFAULT;
    case EINVAL: return SYS_SOCK_EINVAL;
#if EAGAIN != EWOULDBLOCK
    // On Linux both names have the same value, and a second case label for it would not compile.
    case EAGAIN:
#endif
    case EWOULDBLOCK: return SYS_SOCK_EWOULDBLOCK;
    case EINPROGRESS: return SYS_SOCK_EINPROGRESS;
    case EALREADY: return SYS_SOCK_EALREADY;
    case ENOTSOCK: return SYS_SOCK_ENOTSOCK;
    case EOPNOTSUPP: return SYS_SOCK_EOPNOTSUPP;
    case EADDRINUSE: return SYS_SOCK_EADDRINUSE;
    case EADDRNOTAVAIL: return SYS_SOCK_EADDRNOTAVAIL;
    case EISCONN: return SYS_SOCK_EISCONN;
    case ENOTCONN: return SYS_SOCK_ENOTCONN;
    case ETIMEDOUT: return SYS_SOCK_ETIMEDOUT;
    case ECONNREFUSED: return SYS_SOCK_ECONNREFUSED;
    default: return SYS_SOCK_OTHER;
    }
}

// Must directly follow the failed call, since another call in between could change errno.
int fail()
{
    theLastError = mapErrno(errno);
    return -1;
}

// Returns 0 so that it can end a call; functions that answer a descriptor or a count use it just
// to clear the slot.
int ok()
{
    theLastError = 0;
    return 0;
}

sockaddr_in makeAddress(uint32_t address, int port)
{
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = htonl(address);
    return sa;
}

} // namespace

int SYSsockLastError()
{
    return theLastError;
}

void SYSsockSetLastError(int code)
{
    theLastError = code;
}

int SYSsockCreate()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail();
    ok();
    return fd;
}

int SYSsockSetReuseAddress(int fd)
{
    int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0
               ? ok()
               : fail();
}

int SYSsockBind(int fd, uint32_t address, int port)
{
    // The conversion to 16 bits would wrap a larger number: 65616 would become port 80.
    if (port < 0 || port > 65535) {
        theLastError = SYS_SOCK_EINVAL;
        return -1;
    }
    sockaddr_in sa = makeAddress(address, port);
    return bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0
               ? ok()
               : fail();
}

int SYSsockLocalPort(int fd)
{
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return fail();
    ok();
    return ntohs(sa.sin_port);
}

int SYSsockListen(int fd, int backlog)
{
    return listen(fd, backlog) == 0 ? ok() : fail();
}

int SYSsockAccept(int fd)
{
    int s = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0)
        return fail();
    ok();
    return s;
}

int SYSsockConnect(int fd, uint32_t address, int port)
{
    if (port < 0 || port > 65535) {
        theLastError = SYS_SOCK_EINVAL;
        return -1;
    }
    // On a non-blocking socket a connection still under way also gives -1, with
    // SYS_SOCK_EINPROGRESS as the code.
    sockaddr_in sa = makeAddress(address, port);
    return connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0
               ? ok()
               : fail();
}

int SYSsockSetNoDelay(int fd, int on)
{
    int v = on ? 1 : 0;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v);
}

int SYSsockSetNonBlocking(int fd, int on)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return fail();
    flags = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return fcntl(fd, F_SETFL, flags) == 0 ? ok() : fail();
}

int SYSsockShutdown(int fd, int how)
{
    int h = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
    return shutdown(fd, h) == 0 ? ok() : fail();
}

int SYSsockClose(int fd)
{
    return close(fd) == 0 ? ok() : fail();
}

long SYSsockSend(int fd, const void *buf, size_t len)
{
    // With MSG_NOSIGNAL a connection closed by the peer gives an error instead of a SIGPIPE, which
    // by default ends the process. The count may be less than len.
    ssize_t n = send(fd, buf, len, MSG_NOSIGNAL);
    if (n < 0)
        return fail();
    ok();
    return long(n);
}

long SYSsockRecv(int fd, void *buf, size_t len, int peek)
{
    ssize_t n;
    // A signal only restarts the call. For a len above 0, a result of 0 means the peer has closed
    // its side; with peek the bytes stay queued for the next receive.
    do
        n = recv(fd, buf, len, peek ? MSG_PEEK : 0);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return fail();
    ok();
    return long(n);
}

int SYSsockWaitReadable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    // poll takes a negative time as no limit, so it is turned into 0, a check without waiting.
    int r = poll(&p, 1, ms < 0 ? 0 : ms);
    if (r < 0)
        return fail();
    ok();
    // A closed or failed connection counts as readable too; the next receive then tells which it
    // is.
    return r > 0 ? 1 : 0;
}

long SYSsockBytesAvailable(int fd)
{
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) != 0)
        return fail();
    ok();
    return n < 0 ? 0 : long(n);
}

int SYSsockPeer(int fd, uint32_t *address, int *port)
{
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return fail();
    *address = ntohl(sa.sin_addr.s_addr);
    *port = ntohs(sa.sin_port);
    return ok();
}

int SYSresolveHost(const char *name, uint32_t *address)
{
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    // Asking for AF_INET alone makes the cast of ai_addr to sockaddr_in below valid. The first
    // address found is the one used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    if (!name || getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) {
        // getaddrinfo reports through its own codes and not reliably through errno, so its
        // failures share one code.
        theLastError = SYS_SOCK_OTHER;
        return -1;
    }
    *address = ntohl(reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(res);
    return ok();
}

// What a lookup and its thread share; the last of the two to let go frees
// it.
struct SYS_HostLookupState {
    std::mutex lock;
    // Set before a thread starts and not changed afterwards, so the thread reads it without the
    // lock.
    std::string name;
    int result = 0; // 0 looking, 1 found, -1 no such host
    uint32_t address = 0;
    // Starts at 1 for the SYS_HostLookup object; a running thread adds one.
    int holders = 1;
    // False means that no thread could be started yet, so the next poll tries again.
    bool started = false;
};

namespace {

// Counts the lookup threads of all objects together.
std::atomic<int> theLookupsRunning{0};

void releaseLookup(SYS_HostLookupState *s)
{
    bool last;
    {
        // The lock is part of the state, so it must be released before the delete; last carries
        // the decision out of the block.
        std::lock_guard<std::mutex> hold(s->lock);
        last = --s->holders == 0;
    }
    if (last)
        delete s;
}

// Names answered at once: dotted addresses need no lookup, and the loopback
// name comes from the machine's own host table.
bool answersAtOnce(const std::string &name)
{
    in_addr a;
    return name.empty() || name == "localhost" || inet_pton(AF_INET, name.c_str(), &a) == 1;
}

} // namespace

SYS_HostLookup::SYS_HostLookup(const char *name) : myState(new SYS_HostLookupState)
{
    myState->name = name ? name : "";
    if (answersAtOnce(myState->name)) {
        // No other thread knows the state yet, so it is filled in without the lock.
        uint32_t a = 0;
        const bool found = SYSresolveHost(myState->name.c_str(), &a) == 0;
        myState->result = found ? 1 : -1;
        myState->address = a;
        myState->started = true;
        return;
    }
    start();
}

SYS_HostLookup::~SYS_HostLookup()
{
    // Does not wait for a running lookup: its thread still holds the state and frees it when done.
    releaseLookup(myState);
}

void SYS_HostLookup::start()
{
    // Takes a place among the lookups that run at once, or waits for the
    // next poll.
    int running = theLookupsRunning.load();
    // A failed exchange reloads running, so the limit is tested against the fresh count on each
    // turn. A separate test and increment would let two threads take the last place.
    do {
        if (running >= SYS_HOST_LOOKUPS_AT_ONCE)
            return;
    } while (!theLookupsRunning.compare_exchange_weak(running, running + 1));
    // The thread gets the state pointer and not this, because the object may be destroyed before
    // the lookup ends.
    SYS_HostLookupState *s = myState;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        // Counted before the thread exists; otherwise a quick thread could drop the count to 0 and
        // delete the state under its owner.
        s->holders++;
        s->started = true;
    }
    try {
        std::thread([s] {
            uint32_t a = 0;
            // Runs without the lock, so a poll meanwhile returns at once.
            const bool found = SYSresolveHost(s->name.c_str(), &a) == 0;
            {
                std::lock_guard<std::mutex> hold(s->lock);
                s->result = found ? 1 : -1;
                s->address = a;
            }
            theLookupsRunning--;
            releaseLookup(s);
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the next poll tries again.
        {
            std::lock_guard<std::mutex> hold(s->lock);
            // Takes back the thread's share, from 2 to 1; the object still holds the state, so
            // nothing is freed here.
            s->holders--;
            s->started = false;
        }
        theLookupsRunning--;
    }
}

int SYS_HostLookup::poll(uint32_t *address)
{
    // Copied out because start takes the same lock, which a thread cannot take twice; start runs
    // after the block has released it.
    bool started;
    {
        std::lock_guard<std::mutex> hold(myState->lock);
        started = myState->started;
        if (myState->result > 0 && address)
            *address = myState->address;
        if (myState->result != 0)
            return myState->result;
    }
    if (!started)
        start();
    return 0;
}

int SYSgetHostName(char *buf, size_t size)
{
    if (!buf || size == 0 || gethostname(buf, size) != 0)
        return -1;
    // gethostname may cut a long name without ending it, so the last byte is forced to NUL.
    buf[size - 1] = '\0';
    return 0;
}

int SYSgetServicePort(const char *name, const char *protocol)
{
    if (!name)
        return -1;
    servent result, *found = nullptr;
    // Holds the strings that result points to; only the port leaves the function, so a local
    // buffer is enough.
    char buf[1024];
    if (getservbyname_r(name, protocol, &result, buf, sizeof buf, &found) !=
            0 ||
        !found)
        return -1;
    return ntohs(uint16_t(found->s_port));
}

const char *SYSgetUserRuntimeDir()
{
    static std::string theDir;
    static int tried = 0;
    // The first call decides for the life of the process: a failure leaves theDir empty, and later
    // calls answer null without trying again.
    if (tried)
        return theDir.empty() ? nullptr : theDir.c_str();
    tried = 1;
    const char *xdg = getenv("XDG_RUNTIME_DIR");
    std::string dir;
    if (xdg && *xdg == '/')
        dir = std::string(xdg) + "/kelvo";
    else
        dir = "/tmp/kelvo-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return nullptr;
    struct stat st;
    // The folder must be ours, a real folder and private; anything else
    // (say a folder another user made in /tmp) is not used.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != getuid() || (st.st_mode & 077) != 0)
        return nullptr;
    theDir = dir;
    return theDir.c_str();
}

int SYSpipePath(const char *name, char *out, size_t size)
{
    const char *dir = SYSgetUserRuntimeDir();
    if (!dir || !name || !*name || !out)
        return -1;
    std::string path = std::string(dir) + "/pipe-";
    for (const char *p = name; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Replacing "/" keeps the name a single path component: "a/b" ends in "pipe-a_b".
        path += (c < 0x21 || c > 0x7e || c == '/' || c == '\\') ? '_' : char(c);
    }
    if (path.size() + 1 > size)
        return -1;
    memcpy(out, path.c_str(), path.size() + 1);
    return 0;
}

int SYSpipeCreateServer(const char *path)
{
    // A pipe that already exists is reused, provided the check below finds a real FIFO of this
    // user.
    if (mkfifo(path, 0600) != 0 && errno != EEXIST)
        return -1;
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISFIFO(st.st_mode) ||
        st.st_uid != getuid())
        return -1;
    // Read-write keeps the pipe open whether or not a reader is there, so
    // writing never blocks and never raises SIGPIPE.
    return open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

int SYSpipeOpenClient(const char *path)
{
    // O_NONBLOCK lets the open return even when no server has the pipe open; O_NOFOLLOW refuses a
    // link as the last component.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    struct stat st;
    // Checks the opened object itself, so a later change of the path does not matter.
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

long SYSpipeRead(int fd, void *buf, size_t size)
{
    // Gives 0 both when nothing has arrived yet and when no writer has the pipe open.
    ssize_t n = read(fd, buf, size);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0
                                                                         : -1;
    return long(n);
}

long SYSpipeWrite(int fd, const void *buf, size_t size)
{
    // A full pipe gives 0, and the caller may try again later.
    ssize_t n = write(fd, buf, size);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0
                                                                         : -1;
    return long(n);
}

int SYSpipeHasData(int fd)
{
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) != 0)
        return 0;
    return n > 0;
}

int SYSpipeClose(int fd)
{
    return close(fd);
}

int SYSpipeRemove(const char *path)
{
    // Removes only the name; descriptors already open go on working.
    return unlink(path);
}
