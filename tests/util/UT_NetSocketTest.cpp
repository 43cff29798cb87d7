#include "util/UT_NetSocket.h"

#include "sys/SYS_Socket.h"
#include "sys/SYS_Time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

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

TEST(UT_NetSocketTest, ErrorTextsAndLookups)
{
    struct Case {
        int code;
        const char *text;
    } cases[] = {
        {10004, "EINTR: Signal Interruption"},
        {10035, "EWOULDBLOCK: The operation would block the process."},
        {10048, "EADDRINUSE: The address is already in use"},
        {10060, "ETIMEDOUT: Time out error"},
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
