// Stream connection between processes of one machine without a network
// stack, with the interface of UT_NetSocket. A "port" is a 24-byte control
// block in shared memory through which a client and a listening server
// agree on a connection id; each connection is a 12336-byte shared block
// with one ring buffer per direction. Blocks are keyed on the user's
// runtime folder: the control block with the port as project number, a
// connection block with its id.
//
// Everything read from the shared blocks comes from another process and
// is checked before use: a ring whose indices are out of range counts as
// broken (status -4), and every wait on a lock word is bounded.
#pragma once

#include "util/UT_NetSocket.h"
#include "util/UT_SharedMem.h"

#include <memory>
#include <stdint.h>

enum {
    UT_SHM_CONTROL_SIZE = 24,
    UT_SHM_RING_DATA = 6144,
    UT_SHM_RING_SIZE = 6164,
    UT_SHM_RING_A = 8,
    UT_SHM_RING_B = 6172,
    UT_SHM_CONNECTION_SIZE = 12336
};

class UT_ShmSocket : public UT_NetSocket {
public:
    UT_ShmSocket(int port, int block, int reuseAddress);
    UT_ShmSocket(const char *host, int port, int block, int localPort,
                 int reuseAddress);
    ~UT_ShmSocket() override;

    // A blocking server waits a little for a request and for the client's
    // acknowledgement. One that does not block never waits: without a
    // request it answers would-block at once, and a request it answered
    // is accepted by a later call once the client has acknowledged it
    // (dropped when 100 ms passed without).
    UT_NetSocket *accept(int block, int *status) override;
    int connect() override;
    // 1 when closed, 0 when the connection block's removal was refused
    // (it lives on until every process has let it go).
    int close() override;
    int shutdown(int how) override;
    int write(const void *buffer, int length, int *written) override;
    int waitForData(int milliseconds) override;
    int available() override;
    int read(void *buffer, int length, int *got) override;
    int peek(void *buffer, int length) override;
    int isSharedMemory() const override;
    int isLocalOnly() const override;
    int getPeer(char *hostText, int *port) override;
    int setBlocking(int block) override;
    int isValid() const override;
    int isConnected() const override;
    int getSocket() const override;

    // Closes every listed socket, last first (the exit callback).
    static void closeAll();

    // The mapped connection block, or null (for checks).
    unsigned char *getConnectionBlock() const { return connectionBytes(); }

private:
    UT_ShmSocket(UT_ShmSocket *server, UT_SharedMem *connection, int block);
    void addToList();
    int readOrPeek(void *buffer, int length, int *got, int peek);
    unsigned char *connectionBytes() const;
    int attachCount() const;
    // Waits for (blocking) or looks once for the acknowledgement of the
    // pending answered request and ends the handshake with its socket,
    // or would block while the client may still answer.
    UT_NetSocket *finishAccept(unsigned char *ctl, int *status);

    UT_SharedMem myControl;
    UT_SharedMem *myConnection;
    int myAcceptedSide;
    int myBlock;
    int myReuseAddress;
    int myListIndex;
    // A server's answered request awaiting the client's acknowledgement,
    // and when it was answered (monotonic milliseconds).
    std::unique_ptr<UT_ShmSocket> myPending;
    long long myPendingSince = 0;
};

// A UT_NetSocket when the network is available, else a UT_ShmSocket with
// the same arguments.
UT_NetSocket *UTcreateServerSocket(int port, int block, int reuseAddress);
UT_NetSocket *UTcreateClientSocket(const char *host, int port, int block,
                                   int localPort, int reuseAddress);

// Ring buffer operations on a ring's 6164 bytes (exposed for checks).
// Available and free byte counts, or -1 when the ring's indices are
// broken.
int UTshmRingAvailable(const unsigned char *ring);
int UTshmRingFree(const unsigned char *ring);
// Copies up to length bytes out of (or into) the ring; *copied receives
// the count. 0, or -1 for a broken ring (nothing copied).
int UTshmRingRead(unsigned char *ring, void *buffer, int length, int peek,
                  int *copied);
int UTshmRingWrite(unsigned char *ring, const void *buffer, int length,
                   int *copied);
// Empties a ring and opens both directions.
void UTshmRingInit(unsigned char *ring);
