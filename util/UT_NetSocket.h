// Byte-stream socket over TCP with server, client and accepted forms and a
// status-code interface. The shared-memory socket derives from it, so
// users see one interface either way (see UT_ShmSocket).
//
// Status codes: 0 success; -1 the operation would block (or timed out);
// -2 host name unknown; -3 connection refused or failed; -4 socket error;
// -5 wrong role; -6 not connected or invalid.
//
// Servers listen on the loopback address unless KELVO_SOCKET_BIND_ANY is
// set (to anything but "0"), which opens them to the network. A synth can
// open a server (the channel pipe's output), and listening on every
// interface would let any host on the network connect to it unasked.
#pragma once

#include <memory>

class SYS_HostLookup;

enum {
    UT_SOCKET_OK = 0,
    UT_SOCKET_WOULD_BLOCK = -1,
    UT_SOCKET_UNKNOWN_HOST = -2,
    UT_SOCKET_REFUSED = -3,
    UT_SOCKET_ERROR = -4,
    UT_SOCKET_WRONG_ROLE = -5,
    UT_SOCKET_NOT_CONNECTED = -6
};

class UT_NetSocket {
public:
    // Server: listens at port (0: the system's choice, read back).
    UT_NetSocket(int port, int block, int reuseAddress);
    // Client of host:port; with localPort other than -1 it binds its own
    // end to that port first.
    UT_NetSocket(const char *host, int port, int block, int localPort,
                 int reuseAddress);
    virtual ~UT_NetSocket();
    UT_NetSocket(const UT_NetSocket &) = delete;
    UT_NetSocket &operator=(const UT_NetSocket &) = delete;

    // A new connected socket, or null with *status set.
    virtual UT_NetSocket *accept(int block, int *status);
    virtual int connect();
    // 0 when closed, -1 when there was nothing to close.
    virtual int close();
    virtual int shutdown(int how);
    // Sends the buffer; *written receives the bytes sent.
    virtual int write(const void *buffer, int length, int *written);
    // 1 data, 0 none within the time, negative status.
    virtual int waitForData(int milliseconds);
    // The bytes that can be read at once; -6 once the peer closed and
    // every byte was read, another negative status on error.
    virtual int available();
    // Receives until length bytes arrived or the peer closed (status 0);
    // *got receives the bytes read.
    virtual int read(void *buffer, int length, int *got);
    virtual int peek(void *buffer, int length);
    // 1 for a socket that works through shared memory.
    virtual int isSharedMemory() const;
    // 1 for a socket that only reaches this machine's processes.
    virtual int isLocalOnly() const;
    // The peer's address as text (16 bytes suffice) and port.
    virtual int getPeer(char *hostText, int *port);
    virtual int setBlocking(int block);
    // Small writes leave at once (for streams of short messages); 0 on
    // success.
    int setNoDelay(int on);
    virtual int isValid() const;
    virtual int isConnected() const;
    virtual int getSocket() const;

    int getPort() const { return myPort; }
    const char *getHost() const { return myHost; }
    int isServer() const { return myIsServer; }

protected:
    // A socket with every field cleared, for derived forms.
    struct Bare {};
    explicit UT_NetSocket(Bare);
    // An accepted connection on socket fd.
    UT_NetSocket(const char *host, int port, int fd);

    char *myHost;
    int myPort;
    int mySocket;
    int myIsServer;
    int myConnected;
    int myClosedByOwner;
    // A client that does not block does not wait on its host's name
    // either: the lookup runs aside and connect answers "would block"
    // until it is done.
    int myBlocking = 1;
    std::unique_ptr<SYS_HostLookup> myLookup;
};

// The port of a service from the services database, else defaultPort.
int UTgetServicePort(const char *name, const char *protocol, int defaultPort);
// 1 with the first IPv4 address of name (the local host for null or empty)
// in host order, else 0.
int UTgetHostAddress(const char *name, unsigned *address);
// The text of the calling thread's last socket error.
const char *UTsocketErrorText();
// The text for a socket error code.
const char *UTsocketErrorText(int code);
