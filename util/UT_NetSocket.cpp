/*
 * Wraps one TCP descriptor behind status codes. A server binds and listens in its constructor and
 * hands out connected sockets from accept; a client only creates its socket there and reaches the
 * host in connect. A constructor that fails leaves mySocket at -1, which isValid reports. The
 * calls that move or await data test myConnected and mySocket first, so they answer
 * UT_SOCKET_NOT_CONNECTED before a connection exists and after close. Other failures are sorted by
 * the last socket error, which has to be read before another socket call replaces it.
 */
#include "util/UT_NetSocket.h"

#include "sys/SYS_Socket.h"
#include "util/UT_Env.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const uint32_t theLoopback = 0x7f000001u;

// The copy comes from strdup because the destructor releases myHost with free. Null stays null,
// and connect reads that as "localhost".
char *copyText(const char *s)
{
    return s ? strdup(s) : nullptr;
}

char *localHostName()
{
    char buf[256];
    if (SYSgetHostName(buf, sizeof buf) != 0)
        return strdup("localhost");
    return strdup(buf);
}

// Servers listen on the loopback address unless the user asks for every
// interface: a server open to the network would take commands and data from
// any peer, unchecked.
uint32_t serverBindAddress()
{
    // Unset, empty and exactly "0" give loopback; any other text, even "no", gives 0, the address
    // that stands for every interface.
    const char *any = UTgetEnv("KELVO_SOCKET_BIND_ANY");
    return any && *any && strcmp(any, "0") != 0 ? 0u : theLoopback;
}

} // namespace

UT_NetSocket::UT_NetSocket(Bare)
    : myHost(nullptr), myPort(0), mySocket(-1), myIsServer(0),
      myConnected(0), myClosedByOwner(0)
{
}

// The connection already exists, so myConnected starts at 1. accept passes the server's own host
// and port here; the other end's address comes from getPeer.
UT_NetSocket::UT_NetSocket(const char *host, int port, int fd)
    : myHost(copyText(host)), myPort(port), mySocket(fd), myIsServer(0),
      myConnected(1), myClosedByOwner(0)
{
}

UT_NetSocket::UT_NetSocket(int port, int block, int reuseAddress)
    : myHost(localHostName()), myPort(port), mySocket(-1), myIsServer(1),
      myConnected(0), myClosedByOwner(0)
{
    mySocket = SYSsockCreate();
    if (mySocket < 0)
        return;
    // Address reuse affects only a later bind, so it has to be set first.
    if (reuseAddress)
        SYSsockSetReuseAddress(mySocket);
    if (SYSsockBind(mySocket, serverBindAddress(), port) != 0) {
        // The cleanup calls may overwrite the last error, so the bind failure is saved and put
        // back for the caller to read.
        int err = SYSsockLastError();
        SYSsockShutdown(mySocket, 2);
        SYSsockSetNonBlocking(mySocket, 0);
        SYSsockClose(mySocket);
        SYSsockSetLastError(err);
        mySocket = -1;
        return;
    }
    // With port 0 the system picks a free port; reading it back lets getPort tell clients where to
    // connect.
    if (port == 0) {
        int p = SYSsockLocalPort(mySocket);
        if (p > 0)
            myPort = p;
    }
    if (!block)
        SYSsockSetNonBlocking(mySocket, 1);
    myIsServer = 1;
    SYSsockListen(mySocket, 0x7fffffff);
}

UT_NetSocket::UT_NetSocket(const char *host, int port, int block,
                           int localPort, int reuseAddress)
    : myHost(copyText(host)), myPort(port), mySocket(-1), myIsServer(0),
      myConnected(0), myClosedByOwner(0)
{
    mySocket = SYSsockCreate();
    if (mySocket < 0)
        return;
    if (reuseAddress)
        SYSsockSetReuseAddress(mySocket);
    // connect chooses between the waiting and the polled name lookup by this field.
    myBlocking = block ? 1 : 0;
    if (!block)
        SYSsockSetNonBlocking(mySocket, 1);
    if (localPort != -1) {
        // UTgetHostAddress leaves its output alone on failure, so the loopback address stands when
        // the local name does not resolve.
        unsigned local = theLoopback;
        UTgetHostAddress(nullptr, &local);
        if (SYSsockBind(mySocket, local, localPort) != 0) {
            int err = SYSsockLastError();
            SYSsockShutdown(mySocket, 2);
            SYSsockSetNonBlocking(mySocket, 0);
            SYSsockClose(mySocket);
            SYSsockSetLastError(err);
            mySocket = -1;
        }
    }
}

UT_NetSocket::~UT_NetSocket()
{
    if (!myClosedByOwner)
        UT_NetSocket::close();
    free(myHost);
}

// The caller owns the returned socket. Whether this call waits depends on the listening socket's
// own mode; block sets only the mode of the new one.
UT_NetSocket *UT_NetSocket::accept(int block, int *status)
{
    if (!myIsServer) {
        if (status)
            *status = UT_SOCKET_WRONG_ROLE;
        return nullptr;
    }
    SYSsockListen(mySocket, 0x7fffffff);
    int fd = SYSsockAccept(mySocket);
    if (fd < 0) {
        if (status)
            *status = SYSsockLastError() == SYS_SOCK_EWOULDBLOCK
                          ? UT_SOCKET_WOULD_BLOCK
                          : UT_SOCKET_ERROR;
        return nullptr;
    }
    UT_NetSocket *s = new UT_NetSocket(myHost, myPort, fd);
    SYSsockSetNonBlocking(fd, block ? 0 : 1);
    if (status)
        *status = UT_SOCKET_OK;
    return s;
}

// A client that does not block calls this repeatedly until the answer is no longer
// UT_SOCKET_WOULD_BLOCK. Early calls may find the lookup pending, a later one starts the
// connection, and the one after that finds it made.
int UT_NetSocket::connect()
{
    if (myIsServer)
        return UT_SOCKET_WRONG_ROLE;
    const char *host = myHost && *myHost ? myHost : "localhost";
    uint32_t address;
    if (myBlocking) {
        if (SYSresolveHost(host, &address) != 0)
            return UT_SOCKET_UNKNOWN_HOST;
    } else {
        // The lookup is kept between calls, so repeated tries poll one request instead of starting
        // a new one each time.
        if (!myLookup)
            myLookup = std::make_unique<SYS_HostLookup>(host);
        const int found = myLookup->poll(&address);
        if (found == 0)
            return UT_SOCKET_WOULD_BLOCK;
        if (found < 0) {
            // The next try looks the name up again.
            myLookup.reset();
            return UT_SOCKET_UNKNOWN_HOST;
        }
    }
    if (SYSsockConnect(mySocket, address, myPort) == 0) {
        myConnected = 1;
        return UT_SOCKET_OK;
    }
    switch (SYSsockLastError()) {
    // A repeated connect on a socket whose connection has completed fails with this code, which
    // here means success.
    case SYS_SOCK_EISCONN:
        myConnected = 1;
        return UT_SOCKET_OK;
    case SYS_SOCK_EALREADY:
    case SYS_SOCK_EINPROGRESS:
    case SYS_SOCK_EWOULDBLOCK:
        return UT_SOCKET_WOULD_BLOCK;
    default:
        return UT_SOCKET_REFUSED;
    }
}

int UT_NetSocket::close()
{
    if (mySocket < 0)
        return -1;
    if (myConnected)
        SYSsockShutdown(mySocket, 2);
    SYSsockSetNonBlocking(mySocket, 0);
    SYSsockClose(mySocket);
    // Clearing the descriptor makes a second close return -1, so the destructor can run after an
    // explicit close without closing a reused descriptor number.
    mySocket = -1;
    myConnected = 0;
    return 0;
}

int UT_NetSocket::shutdown(int how)
{
    if (!myConnected || mySocket < 0)
        return UT_SOCKET_NOT_CONNECTED;
    // myConnected stays set, so after one direction is shut down the other can still be used.
    return SYSsockShutdown(mySocket, how) == 0 ? UT_SOCKET_OK
                                               : UT_SOCKET_ERROR;
}

int UT_NetSocket::write(const void *buffer, int length, int *written)
{
    if (written)
        *written = 0;
    // A negative length is refused: taken as a size it would send from
    // far beyond the buffer (peek likewise).
    if (!myConnected || mySocket < 0 || length < 0)
        return UT_SOCKET_NOT_CONNECTED;
    // Sends until everything went or the socket refuses more; the count
    // reports what really left, never more.
    const char *p = static_cast<const char *>(buffer);
    // If 600 of 1000 bytes leave before the socket would block, *written is 600 and the status -1;
    // the caller resumes at byte 600.
    int sent = 0;
    while (sent < length) {
        long n = SYSsockSend(mySocket, p + sent, size_t(length - sent));
        if (n <= 0) {
            if (written)
                *written = sent;
            return SYSsockLastError() == SYS_SOCK_EWOULDBLOCK
                       ? UT_SOCKET_WOULD_BLOCK
                       : UT_SOCKET_ERROR;
        }
        sent += int(n);
    }
    if (written)
        *written = sent;
    return UT_SOCKET_OK;
}

int UT_NetSocket::waitForData(int milliseconds)
{
    if (!myConnected || mySocket < 0)
        return UT_SOCKET_NOT_CONNECTED;
    // A result of 1 can also mean that the peer closed; available tells the two apart.
    int r = SYSsockWaitReadable(mySocket, milliseconds);
    return r < 0 ? UT_SOCKET_ERROR : r;
}

int UT_NetSocket::available()
{
    if (!myConnected || mySocket < 0)
        return UT_SOCKET_NOT_CONNECTED;
    const long n = SYSsockBytesAvailable(mySocket);
    if (n < 0)
        return UT_SOCKET_ERROR;
    if (n > 0)
        return n > INT_MAX ? INT_MAX : int(n);
    // Nothing held: readable all the same means the peer closed.
    const int r = SYSsockWaitReadable(mySocket, 0);
    if (r < 0)
        return UT_SOCKET_ERROR;
    if (r == 0)
        return 0;
    char c;
    // The last argument 1 peeks, so the byte stays queued for read. Zero bytes from a readable
    // stream mean its end; a byte that arrived since the count above is reported as 1.
    const long peeked = SYSsockRecv(mySocket, &c, 1, 1);
    if (peeked == 0)
        return UT_SOCKET_NOT_CONNECTED;
    if (peeked < 0 && SYSsockLastError() != SYS_SOCK_EWOULDBLOCK)
        return UT_SOCKET_ERROR;
    return peeked > 0 ? 1 : 0;
}

int UT_NetSocket::read(void *buffer, int length, int *got)
{
    if (got)
        *got = 0;
    if (!myConnected || mySocket < 0)
        return UT_SOCKET_NOT_CONNECTED;
    // No bytes asked (also a negative count): nothing to wait for.
    char *p = static_cast<char *>(buffer);
    int have = 0;
    int status = UT_SOCKET_OK;
    // With 100 bytes asked and 40 received, a socket that would block gives status -1 and a closed
    // peer status 0, both with *got at 40. Status 0 with a short count therefore marks the end of
    // the stream.
    while (have < length) {
        long n = SYSsockRecv(mySocket, p + have, size_t(length - have), 0);
        if (n < 0) {
            status = SYSsockLastError() == SYS_SOCK_EWOULDBLOCK
                         ? UT_SOCKET_WOULD_BLOCK
                         : UT_SOCKET_ERROR;
            break;
        }
        if (n == 0)
            break; // the peer closed
        have += int(n);
    }
    if (got)
        *got = have;
    return status;
}

int UT_NetSocket::setNoDelay(int on)
{
    // Only an open descriptor is needed, so this works before connect. The virtual isSharedMemory
    // turns away derived sockets that have no TCP stream to tune.
    if (mySocket < 0 || isSharedMemory())
        return UT_SOCKET_NOT_CONNECTED;
    return SYSsockSetNoDelay(mySocket, on) == 0 ? UT_SOCKET_OK : UT_SOCKET_ERROR;
}

int UT_NetSocket::peek(void *buffer, int length)
{
    if (!myConnected || mySocket < 0 || length < 0)
        return UT_SOCKET_NOT_CONNECTED;
    // One receive without a loop: success may cover fewer than length bytes, and they remain
    // queued for read.
    if (SYSsockRecv(mySocket, buffer, size_t(length), 1) < 0)
        return SYSsockLastError() == SYS_SOCK_EWOULDBLOCK
                   ? UT_SOCKET_WOULD_BLOCK
                   : UT_SOCKET_ERROR;
    return UT_SOCKET_OK;
}

int UT_NetSocket::isSharedMemory() const
{
    return 0;
}

int UT_NetSocket::isLocalOnly() const
{
    return 0;
}

int UT_NetSocket::getPeer(char *hostText, int *port)
{
    if (!myConnected || mySocket < 0)
        return UT_SOCKET_NOT_CONNECTED;
    uint32_t a;
    int p;
    if (SYSsockPeer(mySocket, &a, &p) != 0)
        return UT_SOCKET_ERROR;
    // The longest text, four numbers of three digits with three points, takes 15 characters plus
    // the terminator, hence 16.
    if (hostText)
        snprintf(hostText, 16, "%d.%d.%d.%d", int(a >> 24), int((a >> 16) & 255),
                 int((a >> 8) & 255), int(a & 255));
    if (port)
        *port = p;
    return UT_SOCKET_OK;
}

int UT_NetSocket::setBlocking(int block)
{
    if (mySocket < 0)
        return UT_SOCKET_NOT_CONNECTED;
    myBlocking = block ? 1 : 0;
    return SYSsockSetNonBlocking(mySocket, block ? 0 : 1) == 0
               ? UT_SOCKET_OK
               : UT_SOCKET_ERROR;
}

int UT_NetSocket::isValid() const
{
    return mySocket >= 0;
}

int UT_NetSocket::isConnected() const
{
    return myConnected;
}

int UT_NetSocket::getSocket() const
{
    return mySocket;
}

int UTgetServicePort(const char *name, const char *protocol, int defaultPort)
{
    int p = SYSgetServicePort(name, protocol);
    return p >= 0 ? p : defaultPort;
}

// A null address only tests whether the name resolves. On failure *address keeps its value, which
// the client constructor relies on.
int UTgetHostAddress(const char *name, unsigned *address)
{
    char host[256];
    if (!name || !*name) {
        if (SYSgetHostName(host, sizeof host) != 0)
            return 0;
        name = host;
    }
    uint32_t a;
    if (SYSresolveHost(name, &a) != 0)
        return 0;
    if (address)
        *address = a;
    return 1;
}

// The codes are Winsock numbers. The texts are literals, so the caller must not free them.
const char *UTsocketErrorText(int code)
{
    switch (code) {
    case 10004: return "EINTR: Signal Interruption";
    case 10009: return "EBADF: Bad socket descriptor";
    case 10013: return "EACCES: Access denied";
    case 10014: return "EFAULT: Invalid name for address space";
    case 10022: return "EINVAL: The socket is already bound to an address";
    case 10035: return "EWOULDBLOCK: The operation would block the process.";
    case 10038: return "ENOTSOCK: S is not a Socket";
    case 10045: return "EOPNOTSUPP: This operation is not supported.";
    case 10048: return "EADDRINUSE: The address is already in use";
    case 10049:
        return "EADDRNOTAVAIL: The address is not available on this machine.";
    case 10060: return "ETIMEDOUT: Time out error";
    default: return "Unknown error.";
    }
}

const char *UTsocketErrorText()
{
    return UTsocketErrorText(SYSsockLastError());
}
