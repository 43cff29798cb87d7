#include "util/UT_ShmSocket.h"

#include "sys/SYS_Socket.h"
#include "sys/SYS_Time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/KvNetworkAnswer.h"

namespace {

int testPort(int k)
{
    return 20000 + int(getpid() % 20000) + k * 7;
}

// Server and client of one port, connected by a thread that keeps
// accepting until the client is through.
struct Link {
    std::unique_ptr<UT_ShmSocket> server, client;
    std::unique_ptr<UT_NetSocket> accepted;
    explicit Link(int port)
    {
        server.reset(new UT_ShmSocket(port, 1, 1));
        client.reset(new UT_ShmSocket("localhost", port, 1, -1, 0));
        // The client's attempts may wait on the machine's segment table
        // while other programs use it, so the server keeps accepting for
        // as long as the client keeps trying, and a little after.
        std::atomic<int> clientDone{0};
        std::thread t([&]() {
            int status;
            for (int after = 0; after < 100; after += clientDone) {
                UT_NetSocket *s = server->accept(1, &status);
                if (s) {
                    accepted.reset(s);
                    return;
                }
            }
        });
        int r = -1;
        for (int i = 0; i < 50 && r != 0; i++) {
            r = client->connect();
            if (r != 0)
                SYSsleepMs(10);
        }
        clientDone = 1;
        t.join();
        EXPECT_EQ(r, 0);
    }
};

} // namespace

TEST(UT_ShmSocketTest, RingBuffer)
{
    std::vector<unsigned char> ring(UT_SHM_RING_SIZE + 4);
    UTshmRingInit(ring.data());
    std::vector<char> data(7000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = char(i * 7);
    int n = -1;
    ASSERT_EQ(UTshmRingWrite(ring.data(), data.data(), 6143, &n), 0);
    EXPECT_EQ(n, 6143);
    EXPECT_EQ(UTshmRingFree(ring.data()), 0);
    ASSERT_EQ(UTshmRingWrite(ring.data(), data.data(), 1, &n), 0);
    EXPECT_EQ(n, 0);

    // Read most of it, then write across the end of the data area.
    std::vector<char> out(7000);
    ASSERT_EQ(UTshmRingRead(ring.data(), out.data(), 6000, 0, &n), 0);
    EXPECT_EQ(n, 6000);
    EXPECT_EQ(memcmp(out.data(), data.data(), 6000), 0);
    ASSERT_EQ(UTshmRingWrite(ring.data(), data.data() + 100, 3000, &n), 0);
    EXPECT_EQ(n, 3000);
    EXPECT_EQ(UTshmRingAvailable(ring.data()), 3143);
    ASSERT_EQ(UTshmRingRead(ring.data(), out.data(), 10, 1, &n), 0); // peek
    ASSERT_EQ(UTshmRingRead(ring.data(), out.data(), 7000, 0, &n), 0);
    EXPECT_EQ(n, 3143);
    EXPECT_EQ(memcmp(out.data(), data.data() + 6000, 143), 0);
    EXPECT_EQ(memcmp(out.data() + 143, data.data() + 100, 3000), 0);
    EXPECT_EQ(UTshmRingAvailable(ring.data()), 0);

    // Indices from another process are checked before any copy.
    struct Bad {
        int32_t rd, wr, wrapped;
    } bad[] = {{-1, 0, 0}, {0, 6144, 0}, {9999999, 0, 0}, {0, 0, 2},
               {10, 5, 0}, {5, 10, 1}};
    for (const Bad &b : bad) {
        SCOPED_TRACE(testing::Message() << b.rd << " " << b.wr << " "
                                        << b.wrapped);
        memcpy(ring.data(), &b.rd, 4);
        memcpy(ring.data() + 4, &b.wr, 4);
        memcpy(ring.data() + 8, &b.wrapped, 4);
        EXPECT_EQ(UTshmRingRead(ring.data(), out.data(), 100, 0, &n), -1);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(UTshmRingWrite(ring.data(), data.data(), 100, &n), -1);
        EXPECT_EQ(UTshmRingAvailable(ring.data()), -1);
    }
}

TEST(UT_ShmSocketTest, ConnectTransferAndClose)
{
    Link link(testPort(1));
    ASSERT_TRUE(link.accepted);
    UT_NetSocket *acc = link.accepted.get();
    UT_ShmSocket *cl = link.client.get();
    EXPECT_TRUE(cl->isConnected());
    EXPECT_TRUE(acc->isConnected());
    EXPECT_EQ(cl->isSharedMemory(), 1);
    EXPECT_EQ(cl->getSocket(), -1);
    // Connecting again while connected succeeds at once and keeps the
    // connection.
    EXPECT_EQ(cl->connect(), 0);
    EXPECT_TRUE(cl->isConnected());

    int written = 0, got = 0;
    EXPECT_EQ(cl->write("ping", 4, &written), 0);
    EXPECT_EQ(written, 4);
    EXPECT_EQ(acc->waitForData(100), 1);
    char buf[16];
    EXPECT_EQ(acc->peek(buf, 4), 0);
    EXPECT_EQ(acc->peek(buf, 4), 0);
    EXPECT_EQ(std::string(buf, 4), "ping");
    EXPECT_EQ(acc->read(buf, 4, &got), 0);
    EXPECT_EQ(std::string(buf, got), "ping");

    // Not blocking: 10 wanted, 4 there.
    EXPECT_EQ(acc->write("pong", 4, &written), 0);
    cl->setBlocking(0);
    EXPECT_EQ(cl->read(buf, 10, &got), UT_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::string(buf, 4), "pong");

    // 6143 bytes fit at once, one more would block.
    std::vector<char> big(6144, 'q');
    EXPECT_EQ(cl->write(big.data(), 6143, &written), 0);
    EXPECT_EQ(written, 6143);
    EXPECT_EQ(cl->write(big.data(), 1, &written), UT_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(written, 0);

    char host[16];
    int port = 0;
    EXPECT_EQ(cl->getPeer(host, &port), 1);
    EXPECT_STREQ(host, "localhost");

    EXPECT_EQ(cl->shutdown(2), 0);
    EXPECT_EQ(cl->shutdown(2), 0);
    EXPECT_EQ(cl->write("x", 1, &written), UT_SOCKET_NOT_CONNECTED);

    cl->close();
    EXPECT_FALSE(cl->isConnected());
    EXPECT_FALSE(acc->isConnected()); // the count dropped to 1
    EXPECT_EQ(acc->waitForData(20), 1); // what was sent stays readable
}

TEST(UT_ShmSocketTest, HandshakeFailures)
{
    // No server on the port: the client gives up within its bounded tries.
    UT_ShmSocket lonely("localhost", testPort(2), 1, -1, 0);
    EXPECT_EQ(lonely.connect(), UT_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(lonely.accept(1, nullptr), nullptr);

    // Nobody asks: a non-blocking accept fails at once.
    UT_ShmSocket server(testPort(3), 0, 0);
    int status = 0;
    EXPECT_EQ(server.accept(0, &status), nullptr);
    EXPECT_EQ(status, UT_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(server.connect(), UT_SOCKET_WRONG_ROLE);

    // A second server on the same port without reusing it.
    UT_ShmSocket second(testPort(3), 0, 0);
    EXPECT_EQ(second.accept(0, &status), nullptr);
    EXPECT_EQ(status, UT_SOCKET_ERROR);
}

// A server that does not block is polled from its caller's frames and
// never waits: no call sleeps for a request or for the client's
// acknowledgement (a call without a request used to sleep 50 ms, and one
// that answered a request waited up to 100 ms for the client). The
// request is answered by one call and the connection handed out by a
// later one; an answer never acknowledged is taken back 100 ms later and
// leaves the port free for the next client.
TEST(UT_ShmSocketTest, AServerThatDoesNotBlockNeverWaits)
{
    const int port = testPort(6);
    UT_ShmSocket server(port, 0, 1);
    int status = 0;
    UT_ShmSocket client("localhost", port, 1, -1, 0);
    std::atomic<int> connected{-99};
    std::thread t([&]() {
        int r = -1;
        for (int i = 0; i < 20 && r != 0; i++)
            r = client.connect();
        connected = r;
    });
    std::unique_ptr<UT_NetSocket> accepted;
    long long longest = 0;
    for (int i = 0; i < 3000 && !accepted; i++) {
        const long long t0 = SYSgetProcessMs();
        accepted.reset(server.accept(0, &status));
        longest = std::max(longest, SYSgetProcessMs() - t0);
        if (!accepted) {
            EXPECT_EQ(status, UT_SOCKET_WOULD_BLOCK);
            SYSsleepMs(1);
        }
    }
    t.join();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(status, UT_SOCKET_OK);
    EXPECT_EQ(connected.load(), UT_SOCKET_OK);
    EXPECT_LT(longest, 40);
    int written = 0, got = 0;
    char buf[8];
    EXPECT_EQ(accepted->write("ping", 4, &written), UT_SOCKET_OK);
    EXPECT_EQ(client.waitForData(100), 1);
    EXPECT_EQ(client.read(buf, 4, &got), UT_SOCKET_OK);
    EXPECT_EQ(std::string(buf, size_t(got)), "ping");

    // A client that asks and never acknowledges the answer.
    UT_SharedMem control(SYSgetUserRuntimeDir(), 0, port);
    unsigned char *ctl = static_cast<unsigned char *>(control.getAddress(1));
    ASSERT_NE(ctl, nullptr);
    const int32_t one = 1;
    memcpy(ctl + 0, &one, 4);
    memcpy(ctl + 4, &one, 4);
    EXPECT_EQ(server.accept(0, &status), nullptr);
    EXPECT_EQ(status, UT_SOCKET_WOULD_BLOCK);
    int32_t state = 0, lock = 0;
    memcpy(&state, ctl + 4, 4);
    EXPECT_EQ(state, 2); // answered
    EXPECT_EQ(server.accept(0, &status), nullptr);
    EXPECT_EQ(status, UT_SOCKET_WOULD_BLOCK);
    SYSsleepMs(120);
    EXPECT_EQ(server.accept(0, &status), nullptr);
    EXPECT_EQ(status, UT_SOCKET_ERROR);
    memcpy(&state, ctl + 4, 4);
    memcpy(&lock, ctl + 0, 4);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(lock, 0);
    EXPECT_EQ(server.accept(0, &status), nullptr);
    EXPECT_EQ(status, UT_SOCKET_WOULD_BLOCK);
    control.detach();
}

TEST(UT_ShmSocketTest, CloseDoesNotWaitForeverOnADeadPeersLock)
{
    Link link(testPort(4));
    ASSERT_TRUE(link.accepted);
    unsigned char *block = link.client->getConnectionBlock();
    ASSERT_NE(block, nullptr);
    // The attach-count lock is held by a peer that will never let go.
    int32_t one = 1;
    memcpy(block + 4, &one, 4);
    testing::internal::CaptureStderr();
    link.client->close();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("held too long"), std::string::npos);
    EXPECT_FALSE(link.client->isConnected());
}

TEST(UT_ShmSocketTest, ServerThatEndedIsNotReached)
{
    int port = testPort(5);
    UT_ShmSocket server(port, 0, 1);
    int status;
    EXPECT_EQ(server.accept(0, &status), nullptr); // claims the port
    // Mark the port as owned by a process that has ended.
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    int st;
    waitpid(child, &st, 0);
    UT_SharedMem control(SYSgetUserRuntimeDir(), 0, port);
    unsigned char *ctl = static_cast<unsigned char *>(control.getAddress(1));
    ASSERT_NE(ctl, nullptr);
    int32_t dead = int32_t(child);
    memcpy(ctl + 8, &dead, 4);
    UT_ShmSocket client("localhost", port, 0, -1, 0);
    EXPECT_EQ(client.connect(), UT_SOCKET_WOULD_BLOCK);
    // A server of this process may claim it back.
    EXPECT_EQ(server.accept(0, &status), nullptr);
    int32_t owner;
    memcpy(&owner, ctl + 8, 4);
    EXPECT_EQ(owner, int32_t(getpid()));
    control.detach();
    control.setSize(0);
}

// Both factories make TCP sockets with a network and shared-memory ones
// without, whatever the machine running the test answers.
TEST(UT_ShmSocketTest, FactoriesFollowNetworkAvailability)
{
    for (bool available : {true, false}) {
        SCOPED_TRACE(available ? "a network" : "no network");
        kvtest::NetworkAnswer network(available);
        std::unique_ptr<UT_NetSocket> server(UTcreateServerSocket(testPort(9), 0, 1));
        std::unique_ptr<UT_NetSocket> client(
            UTcreateClientSocket("localhost", testPort(9), 0, -1, 0));
        EXPECT_EQ(server->isSharedMemory(), available ? 0 : 1);
        EXPECT_EQ(client->isSharedMemory(), available ? 0 : 1);
    }
}
