#include "util/UT_NetSocket.h"

#include "sys/SYS_Socket.h"
#include "sys/SYS_Time.h"
#include "util/UT_Env.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A connected pair over the loopback address: server, client, accepted.
struct Pair {
    std::unique_ptr<UT_NetSocket> server, client, accepted;
    explicit Pair(int block = 1)
    {
        server.reset(new UT_NetSocket(0, 0, 1));
        client.reset(new UT_NetSocket("127.0.0.1", server->getPort(), 1, -1, 0));
        int r = client->connect();
        EXPECT_EQ(r, 0);
        int status = -99;
        for (int i = 0; i < 200 && !accepted; i++) {
            accepted.reset(server->accept(block, &status));
            if (!accepted)
                SYSsleepMs(5);
        }
        EXPECT_EQ(status, 0);
    }
};

} // namespace

TEST(UT_NetSocketTest, ServerOnPortZeroAndRoles)
{
    UT_NetSocket server(0, 0, 1);
    ASSERT_TRUE(server.isValid());
    EXPECT_GT(server.getPort(), 0);
    EXPECT_EQ(server.connect(), UT_SOCKET_WRONG_ROLE);
    int status = 0;
    EXPECT_EQ(server.accept(1, &status), nullptr);
    EXPECT_EQ(status, UT_SOCKET_WOULD_BLOCK); // nobody is waiting
    UT_NetSocket client("127.0.0.1", server.getPort(), 1, -1, 0);
    EXPECT_EQ(client.accept(1, &status), nullptr);
    EXPECT_EQ(status, UT_SOCKET_WRONG_ROLE);
    char buf[4];
    int got = 7;
    EXPECT_EQ(client.read(buf, 4, &got), UT_SOCKET_NOT_CONNECTED);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(client.isSharedMemory(), 0);
    EXPECT_EQ(client.isLocalOnly(), 0);
}

// The address a socket is bound to, in host order (0xffffffff: none).
static uint32_t boundAddress(const UT_NetSocket &s)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(s.getSocket(), reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return 0xffffffffu;
    return ntohl(a.sin_addr.s_addr);
}

// A server listens on the loopback address, not on every address: a
// synth can open one (the channel pipe's output), and one open to the
// network would take data from any host unasked. The user opens servers
// to the network by setting KELVO_SOCKET_BIND_ANY (to anything but "0").
TEST(UT_NetSocketTest, ServersListenOnLoopbackUnlessAsked)
{
    const char *old = UTgetEnv("KELVO_SOCKET_BIND_ANY");
    const std::string saved = old ? old : "";
    struct Case {
        const char *value; // null: unset
        uint32_t address;
    } cases[] = {
        {nullptr, 0x7f000001u},
        {"0", 0x7f000001u},
        {"", 0x7f000001u},
        {"1", 0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            UTsetEnv("KELVO_SOCKET_BIND_ANY", c.value);
        else
            UTunsetEnv("KELVO_SOCKET_BIND_ANY");
        UT_NetSocket server(0, 0, 1);
        ASSERT_TRUE(server.isValid());
        EXPECT_EQ(boundAddress(server), c.address);
    }
    if (old)
        UTsetEnv("KELVO_SOCKET_BIND_ANY", saved.c_str());
    else
        UTunsetEnv("KELVO_SOCKET_BIND_ANY");
}

TEST(UT_NetSocketTest, TransferPeekAndClose)
{
    Pair p;
    ASSERT_TRUE(p.accepted);
    int written = 0;
    EXPECT_EQ(p.client->write("hello", 5, &written), 0);
    EXPECT_EQ(written, 5);
    EXPECT_EQ(p.accepted->waitForData(1000), 1);
    char buf[101];
    EXPECT_EQ(p.accepted->peek(buf, 5), 0);
    int got = 0;
    EXPECT_EQ(p.accepted->read(buf, 5, &got), 0);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(p.accepted->waitForData(10), 0);

    char host[16];
    int port = 0;
    EXPECT_EQ(p.accepted->getPeer(host, &port), 0);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_GT(port, 0);

    // 40 bytes, then the peer closes: a read of 100 gives them with 0.
    char data[40];
    memset(data, 'x', sizeof data);
    EXPECT_EQ(p.accepted->write(data, 40, &written), 0);
    EXPECT_EQ(p.accepted->close(), 0);
    EXPECT_EQ(p.accepted->close(), -1);
    EXPECT_EQ(p.client->read(buf, 100, &got), 0);
    EXPECT_EQ(got, 40);
}

// A client without a socket (its local port could not be bound) has no
// check of its own in connect: the system refuses the missing descriptor
// with an error outside the four that mean "in progress" or "connected",
// so connect answers -3, blocking or not. A read of no bytes, or of a
// negative count, has nothing to wait for and answers 0 with none read.
// Write and peek refuse a negative length (-6, nothing sent): taken as a
// size it would send or receive far beyond the caller's buffer.
TEST(UT_NetSocketTest, MissingSocketsAndLengths)
{
    UT_NetSocket server(0, 0, 1);
    for (const int block : {1, 0}) {
        SCOPED_TRACE(block);
        UT_NetSocket client("127.0.0.1", server.getPort(), block, 70000, 0);
        EXPECT_FALSE(client.isValid());
        EXPECT_EQ(client.connect(), UT_SOCKET_REFUSED);
        EXPECT_FALSE(client.isConnected());
        EXPECT_EQ(client.setBlocking(1), UT_SOCKET_NOT_CONNECTED);
        EXPECT_EQ(client.close(), -1);
    }

    Pair p;
    ASSERT_TRUE(p.accepted);
    const struct {
        int length, status, count;
    } cases[] = {{0, 0, 0}, {-1, 0, 0}, {-100, 0, 0}};
    char buf[8];
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        int got = 99;
        EXPECT_EQ(p.client->read(buf, c.length, &got), c.status);
        EXPECT_EQ(got, c.count);
    }
    int written = 99;
    EXPECT_EQ(p.client->write(buf, -1, &written), UT_SOCKET_NOT_CONNECTED);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(p.client->peek(buf, -1), UT_SOCKET_NOT_CONNECTED);
}

// A write that the socket takes only in part (a non-blocking socket whose
// peer reads nothing) departs from one send reported as whole: it sends
// what the socket takes and reports exactly that with "would block", so
// the caller never counts bytes that never left. The bytes counted are
// the bytes the peer then reads.
TEST(UT_NetSocketTest, PartWritesReportWhatLeft)
{
    Pair p(0);
    ASSERT_TRUE(p.accepted);
    std::vector<char> big(64 << 20);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = char(i * 7);
    int written = -1;
    EXPECT_EQ(p.accepted->write(big.data(), int(big.size()), &written),
              UT_SOCKET_WOULD_BLOCK);
    ASSERT_GT(written, 0);
    ASSERT_LT(written, int(big.size()));
    EXPECT_EQ(p.accepted->close(), 0);
    std::vector<char> in(big.size());
    int got = 0;
    EXPECT_EQ(p.client->read(in.data(), int(in.size()), &got), 0);
    ASSERT_EQ(got, written);
    EXPECT_EQ(std::memcmp(in.data(), big.data(), size_t(got)), 0);
}

TEST(UT_NetSocketTest, NonBlockingConnectAndRead)
{
    UT_NetSocket server(0, 0, 1);
    UT_NetSocket client("127.0.0.1", server.getPort(), 0, -1, 0);
    int r = client.connect();
    int rounds = 0;
    while (r == UT_SOCKET_WOULD_BLOCK && rounds++ < 200) {
        SYSsleepMs(5);
        r = client.connect();
    }
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(client.isConnected());
    char buf[8];
    int got = 3;
    EXPECT_EQ(client.read(buf, 8, &got), UT_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(client.peek(buf, 8), UT_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(client.setBlocking(1), 0);
    EXPECT_EQ(client.shutdown(2), 0);

    // Nothing listens on a closed port: refused.
    int port = server.getPort();
    server.close();
    UT_NetSocket late("127.0.0.1", port, 1, -1, 0);
    EXPECT_EQ(late.connect(), UT_SOCKET_REFUSED);
    UT_NetSocket nowhere("no-such-host.invalid", 80, 1, -1, 0);
    EXPECT_EQ(nowhere.connect(), UT_SOCKET_UNKNOWN_HOST);
}

// A client that does not block never waits on a name server: a name that
// must be looked up answers "would block" until the lookup ends aside
// (a name server that does not answer would otherwise hold the caller for
// its whole time-out), then as a blocking client does. Dotted addresses
// and the loopback name need no lookup and connect at the first try.
TEST(UT_NetSocketTest, NonBlockingClientsLookTheirHostUpAside)
{
    UT_NetSocket nowhere("no-such-host.invalid", 80, 0, -1, 0);
    EXPECT_EQ(nowhere.connect(), UT_SOCKET_WOULD_BLOCK);
    int r = UT_SOCKET_WOULD_BLOCK;
    for (int i = 0; i < 6000 && r == UT_SOCKET_WOULD_BLOCK; i++) {
        SYSsleepMs(10);
        r = nowhere.connect();
    }
    EXPECT_EQ(r, UT_SOCKET_UNKNOWN_HOST);

    UT_NetSocket server(0, 0, 1);
    for (const char *host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        UT_NetSocket client(host, server.getPort(), 0, -1, 0);
        const int first = client.connect();
        EXPECT_TRUE(first == UT_SOCKET_OK || first == UT_SOCKET_WOULD_BLOCK) << first;
        EXPECT_NE(first, UT_SOCKET_UNKNOWN_HOST);
    }
}

// Lookups that must wait for a name server run at most a fixed number at
// once; the ones beyond start as earlier ones end, and every one answers.
TEST(UT_NetSocketTest, HostLookupsShareAFixedNumberOfThreads)
{
    std::vector<std::unique_ptr<SYS_HostLookup>> lookups;
    for (int i = 0; i < SYS_HOST_LOOKUPS_AT_ONCE + 8; i++)
        lookups.push_back(std::make_unique<SYS_HostLookup>(
            ("no-such-host-" + std::to_string(i) + ".invalid").c_str()));
    size_t answered = 0;
    for (int round = 0; round < 6000 && answered < lookups.size(); round++) {
        answered = 0;
        for (auto &l : lookups)
            answered += l->poll(nullptr) != 0;
        if (answered < lookups.size())
            SYSsleepMs(10);
    }
    EXPECT_EQ(answered, lookups.size());
    for (auto &l : lookups)
        EXPECT_EQ(l->poll(nullptr), -1);
    uint32_t a = 0;
    SYS_HostLookup dotted("10.1.2.3");
    EXPECT_EQ(dotted.poll(&a), 1);
    EXPECT_EQ(a, 0x0a010203u);
    // Dropped while still looking: the thread ends on its own.
    { SYS_HostLookup dropped("another-host.invalid"); }
}

TEST(UT_NetSocketTest, ErrorTextsAndLookups)
{
    struct Case {
        int code;
        const char *text;
    } cases[] = {
        {10004, "EINTR: Signal Interruption"},
        {10009, "EBADF: Bad socket descriptor"},
        {10013, "EACCES: Access denied"},
        {10014, "EFAULT: Invalid name for address space"},
        {10022, "EINVAL: The socket is already bound to an address"},
        {10035, "EWOULDBLOCK: The operation would block the process."},
        {10038, "ENOTSOCK: S is not a Socket"},
        {10045, "EOPNOTSUPP: This operation is not supported."},
        {10048, "EADDRINUSE: The address is already in use"},
        {10049, "EADDRNOTAVAIL: The address is not available on this machine."},
        {10060, "ETIMEDOUT: Time out error"},
        {10036, "Unknown error."},
        {12345, "Unknown error."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(UTsocketErrorText(c.code), c.text);
    }
    SYSsockSetLastError(10013);
    EXPECT_STREQ(UTsocketErrorText(), "EACCES: Access denied");
    unsigned a = 0;
    EXPECT_EQ(UTgetHostAddress("127.0.0.1", &a), 1);
    EXPECT_EQ(a, 0x7f000001u);
    EXPECT_EQ(UTgetServicePort("no-such-service", "tcp", 4242), 4242);

    // The same port twice without reusing the address: the second server
    // has no socket.
    UT_NetSocket first(0, 0, 0);
    UT_NetSocket second(first.getPort(), 0, 0);
    EXPECT_FALSE(second.isValid());
    int status = 0;
    EXPECT_EQ(second.accept(0, &status), nullptr);
    EXPECT_EQ(status, UT_SOCKET_ERROR);
}
