/*
 * Carries socket traffic between two processes on one machine through shared memory, behind the
 * interface of UT_NetSocket. A control block found by port number serves the handshake: a client
 * locks it and posts a request, the server answers with the id of a fresh connection block, and
 * the client acknowledges. The connection block holds an attach count and two byte rings, one for
 * each direction, and reads and writes move bytes through them under the ring's lock. Waits are
 * short sleeps with a fixed number of rounds. Sockets enter a process-wide list so that an exit
 * callback can close those still open.
 */
#include "util/UT_ShmSocket.h"

#include "sys/SYS_Env.h"
#include "sys/SYS_Socket.h"
#include "sys/SYS_Time.h"
#include "util/UT_Clock.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_Exit.h"
#include "util/UT_Process.h"
#include "util/UT_SpinLock.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>
#include <vector>

namespace {

// Control block fields.
enum { CTL_LOCK = 0, CTL_STATE = 4, CTL_OWNER = 8, CTL_CLIENT = 12,
       // CTL_STATE steps through the handshake: 0 idle, 1 requested by a client, 2 answered by the
       // server, 3 acknowledged by the client. The client's lock on CTL_LOCK spans the whole
       // exchange, so one client at a time is served on a port.
       CTL_TIME = 16, CTL_ID = 20 };
// Connection block fields.
enum { CON_COUNT = 0, CON_COUNT_LOCK = 4 };
// Ring fields.
enum { RING_READ = 0, RING_WRITE = 4, RING_WRAPPED = 8, RING_DATA = 12,
       // The data starts at 12 and the flags at 6156, which leaves 6144 bytes between them.
       // UT_SHM_RING_DATA has to agree with that, or the ring's bytes would run into its flags and
       // lock. Both processes use these offsets, so a change must reach both programs.
       RING_FLAGS = 6156, RING_LOCK = 6160 };
// Bits of the RING_FLAGS byte. Each end clears its own bit on shutdown, and its later calls on
// that ring are refused.
enum { RING_WRITER_OPEN = 1, RING_READER_OPEN = 2 };

// The attach-count lock of a peer that died while holding it would block
// a close for ever; after this many 20 ms tries the close goes on without
// it.
const int theCountLockTries = 50;

// Acquire pairs with the release in store32: whoever sees a new handshake state also sees what was
// stored before it, such as the connection id written ahead of state 2.
int32_t load32(const unsigned char *p, int offset)
{
    return __atomic_load_n(reinterpret_cast<const int32_t *>(p + offset),
                           __ATOMIC_ACQUIRE);
}

void store32(unsigned char *p, int offset, int32_t v)
{
    __atomic_store_n(reinterpret_cast<int32_t *>(p + offset), v,
                     __ATOMIC_RELEASE);
}

int32_t exchange32(unsigned char *p, int offset, int32_t v)
{
    // A full exchange, so the writes before it are visible to the process that reads the new
    // value.
    return __atomic_exchange_n(reinterpret_cast<int32_t *>(p + offset), v,
                               __ATOMIC_ACQ_REL);
}

// Replaces the word by desired when it holds expected; otherwise expected
// receives what it holds.
bool compareExchange32(unsigned char *p, int offset, int32_t &expected,
                       int32_t desired)
{
    return __atomic_compare_exchange_n(
        reinterpret_cast<int32_t *>(p + offset), &expected, desired, false,
        __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

UT_LockWord *lockAt(unsigned char *p, int offset)
{
    return reinterpret_cast<UT_LockWord *>(p + offset);
}

// One try, then up to `more` further tries `ms` apart.
int takeLock(UT_LockWord *w, int more, int ms)
{
    // The sleeps add up to at most more * ms; with more at 0 the call tries once and does not
    // sleep.
    if (UTtryLockWord(w))
        return 1;
    for (int i = 0; i < more; i++) {
        SYSsleepMs(ms);
        if (UTtryLockWord(w))
            return 1;
    }
    return 0;
}

int takeRingLock(unsigned char *ring)
{
    // Waits up to 6 * 30 = 180 ms for the peer to let go of the ring, also for sockets that do not
    // block.
    return takeLock(lockAt(ring, RING_LOCK), 6, 30);
}

void releaseRingLock(unsigned char *ring)
{
    UTunlockWord(lockAt(ring, RING_LOCK));
}

const char *keyFolder()
{
    // The folder is part of what names a shared block, next to the port or id. Two processes that
    // get different folders here do not find each other.
    const char *dir = SYSgetUserRuntimeDir();
    return dir ? dir : "/tmp";
}

std::vector<UT_ShmSocket *> &socketList()
{
    // Allocated and not freed, so that the list still exists when the exit callback runs, whatever
    // the order in which static objects are destroyed.
    static std::vector<UT_ShmSocket *> *list = new std::vector<UT_ShmSocket *>;
    return *list;
}

void utss_ExitHandler(void *)
{
    UT_ShmSocket::closeAll();
}

long ownPid()
{
    return SYSgetProcessId();
}

void wouldBlock()
{
    // Callers that look at the last socket error instead of the returned status see the same "try
    // again" as from a network socket.
    SYSsockSetLastError(SYS_SOCK_EWOULDBLOCK);
}

// Checked view of a ring's indices.
int ringState(const unsigned char *ring, int32_t &rd, int32_t &wr,
              int32_t &wrapped)
{
    // The indices lie in memory that another process writes, so they are checked before they are
    // used as copy offsets.
    rd = load32(ring, RING_READ);
    wr = load32(ring, RING_WRITE);
    wrapped = load32(ring, RING_WRAPPED);
    if (rd < 0 || rd >= UT_SHM_RING_DATA || wr < 0 ||
        wr >= UT_SHM_RING_DATA || (wrapped != 0 && wrapped != 1))
        return -1;
    // wrapped tells that the writer has passed the end and the reader has not yet. One byte stays
    // unused, so a full ring holds UT_SHM_RING_DATA - 1 bytes; equal indices with wrapped set are
    // refused as damaged.
    int avail = (wrapped ? wr + UT_SHM_RING_DATA : wr) - rd;
    if (avail < 0 || avail > UT_SHM_RING_DATA - 1)
        return -1;
    return 0;
}

} // namespace

int UTshmRingAvailable(const unsigned char *ring)
{
    int32_t rd, wr, wrapped;
    if (ringState(ring, rd, wr, wrapped) != 0)
        return -1;
    // With 6144 data bytes, read at 6000, write at 100 and wrapped set, 100 + 6144 - 6000 = 244
    // bytes wait.
    return (wrapped ? wr + UT_SHM_RING_DATA : wr) - rd;
}

int UTshmRingFree(const unsigned char *ring)
{
    int32_t rd, wr, wrapped;
    if (ringState(ring, rd, wr, wrapped) != 0)
        return -1;
    // For the same indices 6000 - 100 - 1 = 5899 bytes are free; with the 244 waiting that makes
    // 6143, one less than the data area.
    return (wrapped ? rd : rd + UT_SHM_RING_DATA) - wr - 1;
}

// Takes up to length bytes and reports the number in copied; an empty ring is a success with 0. It
// takes no lock itself, so the caller must hold the ring's lock while the peer may use the ring.
int UTshmRingRead(unsigned char *ring, void *buffer, int length, int peek,
                  int *copied)
{
    *copied = 0;
    int32_t rd, wr, wrapped;
    if (ringState(ring, rd, wr, wrapped) != 0 || length < 0)
        return -1;
    int avail = (wrapped ? wr + UT_SHM_RING_DATA : wr) - rd;
    int n = avail < length ? avail : length;
    unsigned char *out = static_cast<unsigned char *>(buffer);
    // The part up to the end of the data area; the rest continues at its start. Reading 244 bytes
    // from 6000 copies 144, then 100.
    int first = UT_SHM_RING_DATA - rd < n ? UT_SHM_RING_DATA - rd : n;
    memcpy(out, ring + RING_DATA + rd, size_t(first));
    if (n > first)
        memcpy(out + first, ring + RING_DATA, size_t(n - first));
    if (!peek && n > 0) {
        // Reaching the end brings the reader into the writer's lap, so the flag is cleared. In the
        // example the read index becomes 6244 % 6144 = 100, equal to the write index: empty.
        if (rd + n >= UT_SHM_RING_DATA)
            store32(ring, RING_WRAPPED, 0);
        store32(ring, RING_READ, (rd + n) % UT_SHM_RING_DATA);
    }
    *copied = n;
    return 0;
}

// The counterpart of UTshmRingRead, under the same lock rule: it stores what fits and reports that
// in copied, so a full ring is a success with 0.
int UTshmRingWrite(unsigned char *ring, const void *buffer, int length,
                   int *copied)
{
    *copied = 0;
    int32_t rd, wr, wrapped;
    if (ringState(ring, rd, wr, wrapped) != 0 || length < 0)
        return -1;
    int space = (wrapped ? rd : rd + UT_SHM_RING_DATA) - wr - 1;
    if (space < 0)
        return -1;
    int n = space < length ? space : length;
    const unsigned char *in = static_cast<const unsigned char *>(buffer);
    int first = UT_SHM_RING_DATA - wr < n ? UT_SHM_RING_DATA - wr : n;
    memcpy(ring + RING_DATA + wr, in, size_t(first));
    if (n > first)
        memcpy(ring + RING_DATA, in + first, size_t(n - first));
    if (n > 0) {
        // Writing 100 bytes at 6100 puts 44 at the end and 56 at the start; wrapped is set and the
        // write index becomes 56.
        if (wr + n >= UT_SHM_RING_DATA)
            store32(ring, RING_WRAPPED, 1);
        store32(ring, RING_WRITE, (wr + n) % UT_SHM_RING_DATA);
    }
    *copied = n;
    return 0;
}

// Takes no lock because it sets the lock up: it must run before the peer can learn of the
// connection block.
void UTshmRingInit(unsigned char *ring)
{
    store32(ring, RING_READ, 0);
    store32(ring, RING_WRITE, 0);
    store32(ring, RING_WRAPPED, 0);
    ring[RING_FLAGS] = RING_WRITER_OPEN | RING_READER_OPEN;
    UTinitLockWord(lockAt(ring, RING_LOCK));
}

// ----------------------------------------------------------------------

UT_ShmSocket::UT_ShmSocket(int port, int block, int reuseAddress)
    : UT_NetSocket(Bare()),
      myControl(keyFolder(), UT_SHM_CONTROL_SIZE, port),
      myConnection(nullptr), myAcceptedSide(0), myBlock(block),
      myReuseAddress(reuseAddress), myListIndex(-1)
{
    // The server side does not touch the control block's memory here; accept() or isValid() asks
    // for it first.
    char host[256];
    myHost = strdup(SYSgetHostName(host, sizeof host) == 0 ? host
                                                           : "localhost");
    myPort = port;
    myIsServer = 1;
    myClosedByOwner = 1;
    addToList();
}

// The host name is merely kept: the port alone decides which control block is opened. Size 0 goes
// with opening a block the server made, whose mapped size connect() then checks.
UT_ShmSocket::UT_ShmSocket(const char *host, int port, int block,
                           int /*localPort*/, int reuseAddress)
    : UT_NetSocket(Bare()), myControl(keyFolder(), 0, port),
      myConnection(nullptr), myAcceptedSide(0), myBlock(block),
      myReuseAddress(reuseAddress), myListIndex(-1)
{
    myHost = host ? strdup(host) : nullptr;
    myPort = port;
    myClosedByOwner = 1;
    addToList();
}

// The server's end of one connection, made by accept(). It takes over the connection block, which
// close() deletes, and has no control block of its own.
UT_ShmSocket::UT_ShmSocket(UT_ShmSocket *server, UT_SharedMem *connection,
                           int block)
    : UT_NetSocket(Bare()), myControl(0), myConnection(connection),
      myAcceptedSide(1), myBlock(block), myReuseAddress(0), myListIndex(-1)
{
    myPort = server->myPort;
    myConnected = 1;
    myClosedByOwner = 1;
    addToList();
}

void UT_ShmSocket::addToList()
{
    std::vector<UT_ShmSocket *> &list = socketList();
    // Entries are set to null and not erased, so the list is empty just once and the callback is
    // registered once. For the same reason each socket's myListIndex stays right.
    if (list.empty())
        UTaddExitCallback(utss_ExitHandler, nullptr);
    myListIndex = int(list.size());
    list.push_back(this);
}

// Closes the newest sockets first. The objects themselves are not deleted; they belong to whoever
// made them.
void UT_ShmSocket::closeAll()
{
    std::vector<UT_ShmSocket *> &list = socketList();
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i])
            list[i]->close();
        list[i] = nullptr;
    }
}

UT_ShmSocket::~UT_ShmSocket()
{
    if (myPending) {
        // An answered request that was never acknowledged is taken back,
        // so that the port's next client finds it free.
        unsigned char *ctl =
            myControl.isAttached()
                ? static_cast<unsigned char *>(myControl.getAddress(1))
                : nullptr;
        // Destroying the pending socket closes its connection block. After that the state is reset
        // and the lock the client took is released, in that order, so the next client to get the
        // lock finds state 0.
        myPending.reset();
        if (ctl) {
            store32(ctl, CTL_STATE, 0);
            store32(ctl, CTL_CLIENT, 0);
            UTunlockWord(lockAt(ctl, CTL_LOCK));
        }
    }
    if (myClosedByOwner)
        close();
    if (myIsServer) {
        unsigned char *ctl =
            myControl.isAttached()
                ? static_cast<unsigned char *>(myControl.getAddress(1))
                : nullptr;
        // Give the port back so that a later server can claim it.
        if (ctl && load32(ctl, CTL_OWNER) == int32_t(ownPid()))
            store32(ctl, CTL_OWNER, 0);
        if (!isValid()) {
            myControl.detach();
            myControl.setSize(0);
        }
    } else {
        myControl.detach();
        myControl.setSize(0);
    }
    std::vector<UT_ShmSocket *> &list = socketList();
    if (myListIndex >= 0 && size_t(myListIndex) < list.size() &&
        list[size_t(myListIndex)] == this)
        list[size_t(myListIndex)] = nullptr;
}

// Null unless a block of full size is mapped. The other methods rely on this check before they use
// ring offsets, as a shorter mapping would make those offsets point past its end.
unsigned char *UT_ShmSocket::connectionBytes() const
{
    if (!myConnection || !myConnection->isAttached())
        return nullptr;
    if (myConnection->getMappedSize() < UT_SHM_CONNECTION_SIZE)
        return nullptr;
    return static_cast<unsigned char *>(myConnection->getAddress(1));
}

int UT_ShmSocket::attachCount() const
{
    unsigned char *c = connectionBytes();
    return c ? load32(c, CON_COUNT) : 0;
}

// Answers at most one request. Even a blocking server does not wait without limit: with no client
// it returns UT_SOCKET_WOULD_BLOCK after about 40 ms of looking and a 50 ms pause, so the caller
// has to loop.
UT_NetSocket *UT_ShmSocket::accept(int block, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    if (!myIsServer) {
        *status = UT_SOCKET_WRONG_ROLE;
        return nullptr;
    }
    unsigned char *ctl =
        static_cast<unsigned char *>(myControl.getAddress(myReuseAddress));
    if (!ctl || myControl.getMappedSize() < UT_SHM_CONTROL_SIZE) {
        *status = UT_SOCKET_ERROR;
        return nullptr;
    }
    int32_t owner = load32(ctl, CTL_OWNER);
    if (owner == 0) {
        store32(ctl, CTL_OWNER, int32_t(ownPid()));
    } else if (owner != int32_t(ownPid())) {
        // With address reuse, a port whose recorded owner has ended is taken over, while one whose
        // owner still runs is refused.
        if (myReuseAddress && !UTisProcessAlive(owner)) {
            store32(ctl, CTL_OWNER, int32_t(ownPid()));
        } else if (myReuseAddress) {
            myControl.detach();
            *status = UT_SOCKET_ERROR;
            return nullptr;
        }
    }
    store32(ctl, CTL_TIME, int32_t(SYSgetCalendarTime()));

    // A request answered by an earlier call of a server that does not
    // block: only its acknowledgement is looked for.
    if (myPending)
        return finishAccept(ctl, status);

    // A blocking server looks five times, 10 ms apart.
    int tries = myBlock ? 4 : 0;
    int requested = 0;
    for (int i = 0;; i++) {
        // A request counts while its client still holds the lock; a state of 1 alone is not
        // enough.
        if (load32(ctl, CTL_LOCK) == 1 && load32(ctl, CTL_STATE) == 1) {
            requested = 1;
            break;
        }
        if (i >= tries)
            break;
        SYSsleepMs(10);
    }
    if (!requested) {
        wouldBlock();
        *status = UT_SOCKET_WOULD_BLOCK;
        // A server that does not block is polled from its caller's loop
        // (a cook, a frame): it answers at once.
        if (myBlock)
            SYSsleepMs(50);
        return nullptr;
    }

    struct timeval tv;
    UTgetTimeOfDay(&tv);
    int32_t id = int32_t(tv.tv_sec ^ tv.tv_usec);
    // Stored before state 2 is published below, because the client reads the id as soon as it sees
    // that state.
    store32(ctl, CTL_ID, id);

    UT_SharedMem *con =
        new UT_SharedMem(keyFolder(), UT_SHM_CONNECTION_SIZE, id);
    unsigned char *c = static_cast<unsigned char *>(con->getAddress(1));
    if (!c || con->getMappedSize() < UT_SHM_CONNECTION_SIZE) {
        *status = UT_SOCKET_ERROR;
        delete con;
        return nullptr;
    }
    // The count starts with the server's end; the client raises it to 2. Count, locks and rings
    // must all be ready before state 2 lets the client in.
    store32(c, CON_COUNT, 1);
    UTinitLockWord(lockAt(c, CON_COUNT_LOCK));
    UTshmRingInit(c + UT_SHM_RING_A);
    UTshmRingInit(c + UT_SHM_RING_B);

    // The new socket blocks or not by the argument of accept(), independently of the server's own
    // setting.
    myPending.reset(new UT_ShmSocket(this, con, block));
    // Monotonic time, so that a change of the system clock neither shortens nor stretches the 100
    // ms granted to the client.
    SYSgetMonotonicTime(&tv);
    myPendingSince = (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
    exchange32(ctl, CTL_STATE, 2);
    return finishAccept(ctl, status);
}

UT_NetSocket *UT_ShmSocket::finishAccept(unsigned char *ctl, int *status)
{
    // A blocking server checks at once and then after each of up to five
    // 20 ms sleeps. One that does not block checks once a call and keeps
    // the answered request over calls for as long: its caller never
    // waits for the client.
    int acked = 0;
    for (int i = 0; i <= (myBlock ? 5 : 0); i++) {
        if (i > 0)
            SYSsleepMs(20);
        if (load32(ctl, CTL_STATE) == 3) {
            acked = 1;
            break;
        }
    }
    if (!acked && !myBlock) {
        struct timeval tv;
        SYSgetMonotonicTime(&tv);
        const long long now = (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
        if (now - myPendingSince < 100) {
            wouldBlock();
            *status = UT_SOCKET_WOULD_BLOCK;
            return nullptr;
        }
    }
    // Giving up and the client's acknowledgement race: whichever changes
    // the state first decides, so a client never counts itself connected
    // to a connection the server has dropped.
    int32_t seen = 2;
    // When the exchange fails, seen holds the state found. A 3 there means the client acknowledged
    // after the last look, and the connection is kept.
    if (!acked && !compareExchange32(ctl, CTL_STATE, seen, 0) && seen == 3)
        acked = 1;
    UT_ShmSocket *s = myPending.release();
    *status = UT_SOCKET_OK;
    if (!acked) {
        *status = UT_SOCKET_ERROR;
        delete s; // closes and releases the connection once
        s = nullptr;
    }
    // Success or not, the server ends the exchange and releases the lock on the client's behalf.
    // The state goes back to 0 before the unlock, so the next client does not meet an old answer.
    store32(ctl, CTL_STATE, 0);
    store32(ctl, CTL_CLIENT, 0);
    UTunlockWord(lockAt(ctl, CTL_LOCK));
    return s;
}

// Runs the client's half of the handshake. UT_SOCKET_WOULD_BLOCK means no live server or a busy
// port, before a request was posted; UT_SOCKET_ERROR means the exchange itself failed.
int UT_ShmSocket::connect()
{
    if (myIsServer)
        return UT_SOCKET_WRONG_ROLE;
    // As for a network socket, a connected client answers success; a new
    // handshake would find no server waiting and drop the connection.
    if (isConnected())
        return UT_SOCKET_OK;
    unsigned char *ctl = nullptr;
    for (int attempt = 1;; attempt++) {
        ctl = static_cast<unsigned char *>(myControl.getAddress(1));
        if (ctl && myControl.getMappedSize() >= UT_SHM_CONTROL_SIZE) {
            int32_t owner = load32(ctl, CTL_OWNER);
            if (owner != 0 && UTisProcessAlive(owner))
                break;
        }
        // Detached before each new try, so that the next one looks the block up again and can find
        // one a server has made meanwhile. A blocking client tries three times, 10 ms apart.
        myControl.detach();
        ctl = nullptr;
        if (!myBlock || attempt >= 3) {
            wouldBlock();
            return UT_SOCKET_WOULD_BLOCK;
        }
        SYSsleepMs(10);
    }
    if (!takeLock(lockAt(ctl, CTL_LOCK), myBlock ? 4 : 0, 10)) {
        wouldBlock();
        return UT_SOCKET_WOULD_BLOCK;
    }
    // The client's id goes in before state 1, so it is there when the server sees the request.
    store32(ctl, CTL_CLIENT, int32_t(ownPid()));
    store32(ctl, CTL_STATE, 1);
    int answered = 0;
    // Up to 100 ms, for a client that does not block too: a server polled from a loop needs time
    // to come round to the request.
    for (int i = 0; i < 5; i++) {
        SYSsleepMs(20);
        if (load32(ctl, CTL_STATE) == 2) {
            answered = 1;
            break;
        }
    }
    // The server may answer just as the client gives up: giving up takes
    // back the request only while it is unanswered.
    int32_t request = 1;
    if (!answered && !compareExchange32(ctl, CTL_STATE, request, 0) &&
        request == 2)
        answered = 1;
    if (!answered) {
        // The request was withdrawn before an answer, so no server will finish the exchange and
        // the client has to release the lock itself. After an answer that is left to
        // finishAccept().
        store32(ctl, CTL_CLIENT, 0);
        store32(ctl, CTL_STATE, 0);
        UTunlockWord(lockAt(ctl, CTL_LOCK));
        return UT_SOCKET_ERROR;
    }
    int32_t id = load32(ctl, CTL_ID);
    UT_SharedMem *con = new UT_SharedMem(keyFolder(), 0, id);
    unsigned char *c = static_cast<unsigned char *>(con->getAddress(1));
    if (!c || con->getMappedSize() < UT_SHM_CONNECTION_SIZE) {
        delete con;
        return UT_SOCKET_ERROR;
    }
    delete myConnection;
    myConnection = con;
    // Raised before the acknowledgement, so that the socket accept() hands out already counts as
    // connected.
    store32(c, CON_COUNT, 2);
    myConnected = 1;
    // A server that waited too long has dropped the connection: it is
    // connected only when the acknowledgement lands on its answer.
    int32_t answer = 2;
    if (!compareExchange32(ctl, CTL_STATE, answer, 3)) {
        close();
        return UT_SOCKET_ERROR;
    }
    return UT_SOCKET_OK;
}

// Gives up this end's share of the connection and may be called again without effect. Answers 0
// when the last user could not destroy the block, otherwise 1.
int UT_ShmSocket::close()
{
    int result = 1;
    if (myConnection) {
        unsigned char *c = connectionBytes();
        if (c) {
            UT_LockWord *w = lockAt(c, CON_COUNT_LOCK);
            // The lock keeps two ends that close at the same moment from both reading 2 and both
            // leaving the block behind. The wait is bounded at 50 * 20 ms = 1 s.
            int locked = takeLock(w, theCountLockTries, 20);
            if (!locked)
                UTprintError("UT_ShmSocket: connection lock of port %d "
                             "held too long; closing without it\n",
                             myPort);
            int32_t count = load32(c, CON_COUNT) - 1;
            store32(c, CON_COUNT, count);
            // Unlocked before detaching, since the lock word lies inside the block about to be
            // unmapped.
            if (locked)
                UTunlockWord(w);
            // The first end to close takes the count from 2 to 1 and just detaches, so the peer
            // can still read what is left; the second takes it to 0 and destroys the block.
            if (count == 1)
                myConnection->detach();
            else if (!myConnection->destroy())
                result = 0;
        }
        myConnection->detach();
        myConnection->setSize(0);
        delete myConnection;
        myConnection = nullptr;
    }
    myConnected = 0;
    return result;
}

int UT_ShmSocket::readOrPeek(void *buffer, int length, int *got, int peek)
{
    if (got)
        *got = 0;
    // A count of 1 is accepted here, unlike in write(): bytes the peer sent before it closed can
    // still be read.
    int count = attachCount();
    if (!myConnected || !connectionBytes() || (count != 1 && count != 2) ||
        length < 0)
        return UT_SOCKET_NOT_CONNECTED;
    // The accepted end reads ring B and writes ring A, the client the other way round. Each choice
    // of ring in this class must keep to that pairing.
    unsigned char *ring =
        connectionBytes() + (myAcceptedSide ? UT_SHM_RING_B : UT_SHM_RING_A);
    if (!takeRingLock(ring))
        return UT_SOCKET_WOULD_BLOCK;
    if (!(ring[RING_FLAGS] & RING_READER_OPEN) || length == 0) {
        releaseRingLock(ring);
        return UT_SOCKET_NOT_CONNECTED;
    }
    char *out = static_cast<char *>(buffer);
    int have = 0;
    for (int waits = 0;; waits++) {
        int n;
        if (UTshmRingRead(ring, out + have, length - have, peek, &n) != 0) {
            releaseRingLock(ring);
            return UT_SOCKET_ERROR;
        }
        // A peek looks at the same bytes every round; it reports what
        // the ring holds.
        if (peek)
            have = n;
        else
            have += n;
        if (got)
            *got = have;
        if (have >= length) {
            releaseRingLock(ring);
            return UT_SOCKET_OK;
        }
        // At most five rounds with four 10 ms sleeps. Bytes already read are gone from the ring:
        // asking for 100 with 30 there answers UT_SOCKET_WOULD_BLOCK with 30 in got, and the
        // caller must keep them.
        if (!myBlock || waits >= 4) {
            releaseRingLock(ring);
            wouldBlock();
            return UT_SOCKET_WOULD_BLOCK;
        }
        // The lock is let go during the sleep; otherwise the peer could not add the bytes waited
        // for.
        releaseRingLock(ring);
        SYSsleepMs(10);
        if (!takeRingLock(ring))
            return UT_SOCKET_ERROR;
        if (!isConnected()) {
            releaseRingLock(ring);
            return UT_SOCKET_NOT_CONNECTED;
        }
    }
}

int UT_ShmSocket::read(void *buffer, int length, int *got)
{
    return readOrPeek(buffer, length, got, 0);
}

// Gives no byte count: the status tells whether all length bytes were there.
int UT_ShmSocket::peek(void *buffer, int length)
{
    return readOrPeek(buffer, length, nullptr, 1);
}

int UT_ShmSocket::write(const void *buffer, int length, int *written)
{
    if (written)
        *written = 0;
    if (!isConnected() || length < 0)
        return UT_SOCKET_NOT_CONNECTED;
    unsigned char *ring =
        connectionBytes() + (myAcceptedSide ? UT_SHM_RING_A : UT_SHM_RING_B);
    if (!takeRingLock(ring))
        return UT_SOCKET_WOULD_BLOCK;
    if (!(ring[RING_FLAGS] & RING_WRITER_OPEN) || length == 0) {
        releaseRingLock(ring);
        return UT_SOCKET_NOT_CONNECTED;
    }
    const char *in = static_cast<const char *>(buffer);
    int done = 0;
    for (int waits = 0;; waits++) {
        int n;
        if (UTshmRingWrite(ring, in + done, length - done, &n) != 0) {
            releaseRingLock(ring);
            return UT_SOCKET_ERROR;
        }
        // Data larger than the ring goes out in pieces as the peer reads. Of 10000 bytes an empty
        // ring takes 6143 at first; if the rest finds no room in the remaining rounds, written
        // tells where to resume.
        done += n;
        if (written)
            *written = done;
        if (done >= length) {
            releaseRingLock(ring);
            return UT_SOCKET_OK;
        }
        if (!myBlock || waits >= 4) {
            releaseRingLock(ring);
            wouldBlock();
            return UT_SOCKET_WOULD_BLOCK;
        }
        releaseRingLock(ring);
        SYSsleepMs(10);
        if (!takeRingLock(ring))
            return UT_SOCKET_ERROR;
        if (!isConnected()) {
            releaseRingLock(ring);
            return UT_SOCKET_NOT_CONNECTED;
        }
    }
}

int UT_ShmSocket::waitForData(int milliseconds)
{
    // Whole 10 ms steps: 25 gives two sleeps, and 0 to 9 a single look without one.
    int rounds = milliseconds / 10;
    int count = attachCount();
    if (!myConnected || !connectionBytes() || (count != 1 && count != 2))
        return UT_SOCKET_NOT_CONNECTED;
    unsigned char *ring =
        connectionBytes() + (myAcceptedSide ? UT_SHM_RING_B : UT_SHM_RING_A);
    if (!takeRingLock(ring))
        return UT_SOCKET_WOULD_BLOCK;
    if (!(ring[RING_FLAGS] & RING_READER_OPEN) || rounds < 0) {
        releaseRingLock(ring);
        return UT_SOCKET_NOT_CONNECTED;
    }
    for (;;) {
        int avail = UTshmRingAvailable(ring);
        if (avail < 0) {
            releaseRingLock(ring);
            return UT_SOCKET_ERROR;
        }
        // Checked before the attach count, so bytes left by a peer that has closed are still
        // announced. With the ring empty, a missing peer answers 0 and a wait that runs out
        // answers UT_SOCKET_NOT_CONNECTED.
        if (avail > 0) {
            releaseRingLock(ring);
            return 1;
        }
        if (attachCount() != 2) {
            releaseRingLock(ring);
            return 0;
        }
        if (rounds == 0) {
            releaseRingLock(ring);
            return UT_SOCKET_NOT_CONNECTED;
        }
        releaseRingLock(ring);
        SYSsleepMs(10);
        if (!takeRingLock(ring))
            return UT_SOCKET_WOULD_BLOCK;
        rounds--;
    }
}

int UT_ShmSocket::available()
{
    const int count = attachCount();
    if (!myConnected || !connectionBytes() || (count != 1 && count != 2))
        return UT_SOCKET_NOT_CONNECTED;
    unsigned char *ring =
        connectionBytes() + (myAcceptedSide ? UT_SHM_RING_B : UT_SHM_RING_A);
    if (!takeRingLock(ring))
        return 0; // the writer holds the ring: nothing can be read yet
    if (!(ring[RING_FLAGS] & RING_READER_OPEN)) {
        releaseRingLock(ring);
        return UT_SOCKET_NOT_CONNECTED;
    }
    const int avail = UTshmRingAvailable(ring);
    releaseRingLock(ring);
    if (avail < 0)
        return UT_SOCKET_ERROR;
    // An emptied ring whose writer has gone: the peer closed.
    if (avail == 0 && attachCount() != 2)
        return UT_SOCKET_NOT_CONNECTED;
    return avail;
}

// Closes both directions whatever the argument. The attach count and the block stay as they are
// until close().
int UT_ShmSocket::shutdown(int /*how*/)
{
    if (!isConnected())
        return UT_SOCKET_NOT_CONNECTED;
    unsigned char *c = connectionBytes();
    unsigned char *writeRing = c + (myAcceptedSide ? UT_SHM_RING_A
                                                   : UT_SHM_RING_B);
    unsigned char *readRing = c + (myAcceptedSide ? UT_SHM_RING_B
                                                  : UT_SHM_RING_A);
    unsigned char *rings[2] = {writeRing, readRing};
    const unsigned char bits[2] = {RING_WRITER_OPEN, RING_READER_OPEN};
    for (int i = 0; i < 2; i++) {
        // The flags byte is shared by both ends, so it is changed under the ring's lock; otherwise
        // one end's change could undo the other's. If the second ring is busy, the first stays
        // shut and the call can be repeated.
        if (!takeLock(lockAt(rings[i], RING_LOCK), myBlock ? 4 : 0, 30)) {
            wouldBlock();
            return UT_SOCKET_WOULD_BLOCK;
        }
        rings[i][RING_FLAGS] = (unsigned char)(rings[i][RING_FLAGS] & ~bits[i]);
        releaseRingLock(rings[i]);
    }
    return UT_SOCKET_OK;
}

int UT_ShmSocket::isSharedMemory() const
{
    return 1;
}

int UT_ShmSocket::isLocalOnly() const
{
    return 1;
}

// The peer is on this machine by design, so the name is fixed. hostText needs room for 10 bytes,
// the terminator included.
int UT_ShmSocket::getPeer(char *hostText, int *port)
{
    if (hostText)
        strcpy(hostText, "localhost");
    if (port)
        *port = myPort;
    return 1;
}

int UT_ShmSocket::setBlocking(int block)
{
    myBlock = block;
    return 1;
}

int UT_ShmSocket::isValid() const
{
    if (myIsServer) {
        // The cast is needed because asking for the address may attach the control block, even in
        // a const check.
        UT_SharedMem &ctlMem = const_cast<UT_SharedMem &>(myControl);
        unsigned char *ctl =
            static_cast<unsigned char *>(ctlMem.getAddress(myReuseAddress));
        if (!ctl)
            return 0;
        if (myReuseAddress) {
            int32_t owner = load32(ctl, CTL_OWNER);
            if (owner != 0 && owner != int32_t(ownPid()) &&
                UTisProcessAlive(owner))
                return 0;
        }
        return 1;
    }
    // For a client or accepted end this stays true after the peer has left, while isConnected()
    // also wants both ends attached.
    return connectionBytes() != nullptr;
}

int UT_ShmSocket::isConnected() const
{
    return myConnected && connectionBytes() && attachCount() == 2;
}

int UT_ShmSocket::getSocket() const
{
    // There is no descriptor behind this socket, so it cannot be handed to select() or poll();
    // waitForData() and available() serve instead.
    return -1;
}

// Server and client must come to the same choice here, as a network socket and a shared memory
// socket on one port do not meet. The caller owns the returned socket.
UT_NetSocket *UTcreateServerSocket(int port, int block, int reuseAddress)
{
    if (UTisNetworkAvailable())
        return new UT_NetSocket(port, block, reuseAddress);
    return new UT_ShmSocket(port, block, reuseAddress);
}

UT_NetSocket *UTcreateClientSocket(const char *host, int port, int block,
                                   int localPort, int reuseAddress)
{
    if (UTisNetworkAvailable())
        return new UT_NetSocket(host, port, block, localPort, reuseAddress);
    return new UT_ShmSocket(host, port, block, localPort, reuseAddress);
}
