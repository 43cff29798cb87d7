// Platform layer: TCP sockets over IPv4, named pipes (FIFOs) and the
// per-user folder in which machine-wide named objects of the program live.
//
// Socket errors are reported through a per-thread error code in the
// numbering the socket layer's users know (10035 would block, 10036 in
// progress, 10037 already in progress, 10056 already connected, 10061
// refused, and so on); SYSsockLastError returns it.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    SYS_SOCK_EINTR = 10004,
    SYS_SOCK_EBADF = 10009,
    SYS_SOCK_EACCES = 10013,
    SYS_SOCK_EFAULT = 10014,
    SYS_SOCK_EINVAL = 10022,
    SYS_SOCK_EWOULDBLOCK = 10035,
    SYS_SOCK_EINPROGRESS = 10036,
    SYS_SOCK_EALREADY = 10037,
    SYS_SOCK_ENOTSOCK = 10038,
    SYS_SOCK_EOPNOTSUPP = 10045,
    SYS_SOCK_EADDRINUSE = 10048,
    SYS_SOCK_EADDRNOTAVAIL = 10049,
    SYS_SOCK_EISCONN = 10056,
    SYS_SOCK_ENOTCONN = 10057,
    SYS_SOCK_ETIMEDOUT = 10060,
    SYS_SOCK_ECONNREFUSED = 10061,
    SYS_SOCK_OTHER = 10000
};

// The calling thread's last socket error code (0 when none), and a way to
// set it.
int SYSsockLastError();
void SYSsockSetLastError(int code);

// A new TCP stream socket (close-on-exec), or -1.
int SYSsockCreate();
int SYSsockSetReuseAddress(int fd);
// Binds to the IPv4 address (host order; 0 any, 0x7f000001 loopback) and
// port. 0 or -1.
int SYSsockBind(int fd, uint32_t address, int port);
// The local port of a bound socket, or -1.
int SYSsockLocalPort(int fd);
int SYSsockListen(int fd, int backlog);
// The accepted socket (close-on-exec), or -1.
int SYSsockAccept(int fd);
int SYSsockConnect(int fd, uint32_t address, int port);
int SYSsockSetNonBlocking(int fd, int on);
// Sends small writes at once instead of gathering them (TCP_NODELAY).
int SYSsockSetNoDelay(int fd, int on);
// how: 0 receiving, 1 sending, 2 both.
int SYSsockShutdown(int fd, int how);
int SYSsockClose(int fd);
// Bytes sent (never raising SIGPIPE), or -1.
long SYSsockSend(int fd, const void *buf, size_t len);
// Bytes received (0 when the peer closed), or -1; peek leaves them queued.
long SYSsockRecv(int fd, void *buf, size_t len, int peek);
// 1 readable, 0 time-out, -1 error.
int SYSsockWaitReadable(int fd, int ms);
// Bytes received and not yet read (0 also once the peer closed), or -1.
long SYSsockBytesAvailable(int fd);
// The peer's IPv4 address (host order) and port. 0 or -1.
int SYSsockPeer(int fd, uint32_t *address, int *port);
// The first IPv4 address of a host name (host order). 0 or -1.
int SYSresolveHost(const char *name, uint32_t *address);

// A host name looked up without waiting: a lookup of a name that is not a
// dotted address or "localhost" runs on a thread of its own, so a slow or
// unreachable name server never holds the caller. At most
// SYS_HOST_LOOKUPS_AT_ONCE lookups run at a time; a lookup made while as
// many run starts when one of them ends (poll tries again). Dropping a
// lookup still running abandons it: its thread ends on its own.
constexpr int SYS_HOST_LOOKUPS_AT_ONCE = 16;
struct SYS_HostLookupState;
class SYS_HostLookup {
public:
    explicit SYS_HostLookup(const char *name);
    ~SYS_HostLookup();
    SYS_HostLookup(const SYS_HostLookup &) = delete;
    SYS_HostLookup &operator=(const SYS_HostLookup &) = delete;

    // 1 found (*address in host order), 0 still looking, -1 no such host.
    int poll(uint32_t *address);

private:
    void start();

    SYS_HostLookupState *myState;
};
// This machine's host name. 0 or -1.
int SYSgetHostName(char *buf, size_t size);
// The port of a service from the services database, or -1.
int SYSgetServicePort(const char *name, const char *protocol);

// The per-user folder (mode 0700) holding named pipes and the keys of
// machine-wide shared objects: $XDG_RUNTIME_DIR/kelvo when that is set,
// else /tmp/kelvo-<uid>. Made on first use; null when it cannot be made or
// is not owned by the user.
const char *SYSgetUserRuntimeDir();

// Named pipes: the path of the pipe for a name in the runtime folder
// ("/" and other unsafe characters replaced). 0 or -1.
int SYSpipePath(const char *name, char *out, size_t size);
// Creates the pipe (mode 0600) when missing and opens it for writing
// without ever blocking; the descriptor, or -1.
int SYSpipeCreateServer(const char *path);
// Opens an existing pipe for reading, not blocking; -1 when missing or not
// a pipe.
int SYSpipeOpenClient(const char *path);
// Bytes read (0 when nothing waits), or -1.
long SYSpipeRead(int fd, void *buf, size_t size);
// Bytes written (0 when the pipe is full), or -1.
long SYSpipeWrite(int fd, const void *buf, size_t size);
// 1 when bytes are waiting to be read.
int SYSpipeHasData(int fd);
int SYSpipeClose(int fd);
int SYSpipeRemove(const char *path);
