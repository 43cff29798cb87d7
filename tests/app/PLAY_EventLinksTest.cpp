// The player's event links: bytes printf writes into a named pipe in the
// private pipe folder reach the link's callback from the UI queue's
// polling, in order and in chunks of at most 1000; a Python TCP server's
// bytes reach the network link; connect to a closed port answers 0 after
// its tries and succeeds once a server listens.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/PLAY_Application.h"
#include "sys/SYS_Socket.h"
#include "tests/support/KvNetworkAnswer.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Object.h"
#include "ui/UI_Queue.h"
#include "util/UT_EventLink.h"
#include "util/UT_NamedPipe.h"
#include "util/UT_NetSocket.h"
#include "tests/ui/UI_TestManager.h"

namespace {

struct Received {
    std::string bytes;
    std::vector<int> chunks;
};

void collect(const char *bytes, int count, void *data)
{
    auto *r = static_cast<Received *>(data);
    r->bytes.append(bytes, (size_t)count);
    r->chunks.push_back(count);
}

class PLAY_EventLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue.reset(new UI_Queue(256));
        manager = UItestManager(queue.get(), nullptr);
        savedPipe = UTgetPipeLinkFactory();
        savedSocket = UTgetSocketLinkFactory();
        PLAYinstallEventLinks();
    }
    void TearDown() override
    {
        UTsetPipeLinkFactory(savedPipe);
        UTsetSocketLinkFactory(savedSocket);
        manager.reset();
        queue.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    // Polls the queue's generators as the main loop does until want bytes
    // arrived (or 5 seconds passed).
    void pump(const Received &r, size_t want)
    {
        for (int i = 0; i < 5000 && r.bytes.size() < want; i++) {
            if (!queue->pollGenerators())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The network link talks TCP to its server, as on a machine with a
    // network.
    kvtest::NetworkAnswer network{true};
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
    UT_PipeLinkFactory savedPipe = nullptr;
    UT_SocketLinkFactory savedSocket = nullptr;
};

TEST_F(PLAY_EventLinksTest, PipeLinkDeliversWhatPrintfWrites)
{
    const std::string name = "kvtest-link-" + std::to_string(::getpid());
    char path[4096];
    ASSERT_EQ(SYSpipePath(name.c_str(), path, sizeof(path)), 0);
    // The pipe exists (as a writer makes it) before the link opens it.
    int handle = -1;
    UT_NamedPipe server(&handle);
    ASSERT_EQ(server.openServer(name.c_str()), 1);

    Received r;
    std::unique_ptr<UT_EventLink> link(UTnewPipeLink(collect, &r));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->connect(), 0);
    EXPECT_EQ(link->ready(), 1);
    ASSERT_EQ(link->open(name.c_str()), 1);

    // 2700 bytes: "abc" 900 times.
    ASSERT_EQ(kvtest::runCommand("printf 'abc%.0s' $(seq 1 900) > '" + std::string(path) + "'"),
              0);
    pump(r, 2700);
    std::string want;
    for (int i = 0; i < 900; i++)
        want += "abc";
    EXPECT_EQ(r.bytes, want);
    ASSERT_GE(r.chunks.size(), 3u);
    for (int c : r.chunks)
        EXPECT_LE(c, 1000);

    // Closed, the link reads nothing more.
    ASSERT_EQ(link->open(nullptr), 1);
    ASSERT_EQ(kvtest::runCommand("printf 'late' > '" + std::string(path) + "'"), 0);
    for (int i = 0; i < 20; i++)
        queue->pollGenerators();
    EXPECT_EQ(r.bytes.size(), 2700u);
    link.reset();
    server.close();
}

TEST_F(PLAY_EventLinksTest, NetworkLinkConnectsAndDelivers)
{
    int port;
    {
        UT_NetSocket probe(0, 0, 1);
        port = probe.getPort();
    }
    Received r;
    std::unique_ptr<UT_EventLink> link(UTnewSocketLink("127.0.0.1", port, collect, &r));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->open("x"), 0);
    // Nothing listens: the refused connection ends the wait with 0 (a new
    // one is made for the next wait).
    EXPECT_EQ(link->connect(), 0);
    EXPECT_EQ(link->ready(), 0);

    std::string report;
    int rc = -1;
    std::thread server([&] {
        rc = kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                    "/tests/app/event_link_server.py' " + std::to_string(port),
                                &report);
    });
    // The server starts listening some time later: the link is asked
    // again until it connects (10 s at most).
    int connected = 0;
    for (int i = 0; i < 1000 && !connected; i++)
    {
        connected = link->connect();
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(connected, 1);
    link->start();
    link->start();
    pump(r, 256 * 4 + 3);
    std::string want;
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 256; i++)
            want += (char)i;
    want += "end";
    EXPECT_EQ(r.bytes, want);
    // Every byte read and the server still connected: ready, though nothing
    // waits to be read.
    EXPECT_EQ(link->ready(), 1);
    // Stopped, the link is no longer polled.
    link->stop();
    link.reset();
    server.join();
    EXPECT_EQ(rc, 0) << report;
}

} // namespace
