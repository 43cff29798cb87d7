#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_StreamGenerator.h"
#include "util/UT_NamedPipe.h"
#include "util/UT_NetSocket.h"
#include "util/UT_ShmSocket.h"
#include "tests/support/KvNetworkAnswer.h"
#include "tests/ui/UI_TestManager.h"

#include <chrono>
#include <gtest/gtest.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

namespace {

void collect(const char *, int count, void *data)
{
    static_cast<std::vector<int> *>(data)->push_back(count);
}

// Polls a generator as the queue does until it has nothing more to give
// or 5 seconds have passed.
void pollUntil(INET_EventGenerator &gen, const std::vector<int> &sizes,
               int total)
{
    for (int i = 0; i < 5000; i++)
    {
        int have = 0;
        for (int s : sizes)
            have += s;
        if (have >= total || !gen.isConnected())
            return;
        if (gen.eventsWaiting())
            gen.getEvent();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

TEST(INET_EventGenerator, DeliversInBufferSizedPieces)
{
    // With a network the generator connects over TCP.
    kvtest::NetworkAnswer network(true);
    UT_NetSocket server(0, 1, 1);
    ASSERT_TRUE(server.isValid());
    std::vector<int> sizes;
    INET_EventGenerator gen("127.0.0.1", server.getPort(), collect, &sizes);
    int status = 0;
    std::unique_ptr<UT_NetSocket> peer(server.accept(1, &status));
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(gen.waitConnected(), 1);
    const std::string bytes(70000, 'x');
    std::thread writer([&] {
        int written = 0;
        peer->write(bytes.data(), int(bytes.size()), &written);
    });
    writer.join();
    // Every byte waits before the first poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pollUntil(gen, sizes, 70000);
    EXPECT_EQ(sizes, (std::vector<int>{65536, 4464}));

    // A peer that closes: one last callback with what came before, then
    // the generator closes itself.
    sizes.clear();
    int written = 0;
    peer->write("last words", 10, &written);
    peer->close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pollUntil(gen, sizes, 1 << 30);
    EXPECT_EQ(sizes, (std::vector<int>{10}));
    EXPECT_FALSE(gen.isConnected());
    EXPECT_EQ(gen.eventsWaiting(), 0);
    // Closed, it waits for no new connection, though the server listens.
    EXPECT_EQ(gen.waitConnected(), 0);
    EXPECT_FALSE(gen.isConnected());
}

namespace {

// Asks the generator as the queue does until it answers something (a
// second at most).
int firstWaiting(INET_EventGenerator &gen)
{
    int n = 0;
    for (int i = 0; i < 1000 && !(n = gen.eventsWaiting()) && gen.isConnected(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return n;
}

} // namespace

// What waits is counted in bytes, not only told: the queue's poll hears
// how much the connection can deliver. A peer that closed after its last
// bytes were read leaves nothing to count, and the generator closes.
TEST(INET_EventGenerator, WaitingCountsTheBytesTheConnectionHolds)
{
    kvtest::NetworkAnswer network(true);
    UT_NetSocket server(0, 1, 1);
    ASSERT_TRUE(server.isValid());
    std::vector<int> sizes;
    INET_EventGenerator gen("127.0.0.1", server.getPort(), collect, &sizes);
    int status = 0;
    std::unique_ptr<UT_NetSocket> peer(server.accept(1, &status));
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(gen.waitConnected(), 1);
    EXPECT_EQ(gen.eventsWaiting(), 0);
    int written = 0;
    ASSERT_EQ(peer->write("0123456789abc", 13, &written), UT_SOCKET_OK);
    EXPECT_EQ(firstWaiting(gen), 13);
    gen.getEvent();
    EXPECT_EQ(sizes, (std::vector<int>{13}));
    EXPECT_EQ(gen.eventsWaiting(), 0);
    EXPECT_TRUE(gen.isConnected());
    peer->close();
    EXPECT_EQ(firstWaiting(gen), 0);
    EXPECT_FALSE(gen.isConnected());
    EXPECT_EQ(sizes, (std::vector<int>{13}));
}

// A refused connection ends the wait with 0: the generator keeps a new
// socket to the same host and port, descriptor 0, and a later wait, once
// a server listens there, connects with it.
TEST(INET_EventGenerator, ARefusedWaitAnswersNothingAndKeepsANewSocket)
{
    kvtest::NetworkAnswer network(true);
    int port;
    {
        UT_NetSocket probe(0, 0, 1);
        port = probe.getPort();
    }
    std::vector<int> sizes;
    INET_EventGenerator gen("127.0.0.1", port, collect, &sizes);
    for (int round = 0; round < 2; round++)
    {
        SCOPED_TRACE(round);
        EXPECT_EQ(gen.waitConnected(), 0);
        EXPECT_EQ(gen.getDescriptor(), 0);
        EXPECT_TRUE(gen.isConnected());
    }
    UT_NetSocket server(port, 1, 1);
    ASSERT_TRUE(server.isValid());
    EXPECT_EQ(gen.waitConnected(), 1);
    EXPECT_GT(gen.getDescriptor(), 0);
}

// Without a network the generator connects through shared memory. The
// handshake needs both sides at once: the server accepts in a thread.
TEST(INET_EventGenerator, WithoutANetworkReadsASharedMemoryServer)
{
    kvtest::NetworkAnswer network(false);
    int port;
    {
        UT_NetSocket probe(0, 0, 1);
        port = probe.getPort();
    }
    std::unique_ptr<UT_NetSocket> server(UTcreateServerSocket(port, 1, 1));
    ASSERT_TRUE(server->isSharedMemory());
    std::unique_ptr<UT_NetSocket> peer;
    std::atomic<bool> stop(false);
    std::thread accepter([&] {
        for (int i = 0; i < 100 && !peer && !stop; i++)
        {
            int status;
            peer.reset(server->accept(1, &status));
        }
    });
    std::vector<int> sizes;
    INET_EventGenerator gen("localhost", port, collect, &sizes);
    int connected = 0;
    for (int i = 0; i < 20 && !connected; i++)
        connected = gen.waitConnected();
    // Waiting again on the made connection keeps it.
    EXPECT_EQ(gen.waitConnected(), 1);
    stop = true;
    accepter.join();
    ASSERT_TRUE(connected);
    ASSERT_NE(peer, nullptr);
    int written = 0;
    ASSERT_EQ(peer->write("hello", 5, &written), UT_SOCKET_OK);
    EXPECT_EQ(firstWaiting(gen), 5);
    pollUntil(gen, sizes, 5);
    EXPECT_EQ(sizes, (std::vector<int>{5}));
    // The server's end goes: the emptied ring has no writer any more.
    peer.reset();
    EXPECT_EQ(firstWaiting(gen), 0);
    EXPECT_FALSE(gen.isConnected());
}

// A pipe generator joins the queue when it is given a name, even before the
// pipe exists; its poll opens the pipe once a writer made it, and each read
// hands at most 1000 bytes to the callback. Without a name it leaves the
// queue.
TEST(FIFO_EventGenerator, OpensWhenThePipeAppearsAndReadsAThousandAtATime)
{
    UI_Queue queue(256);
    std::unique_ptr<UI_Manager> manager = UItestManager(&queue, nullptr);
    const std::string name = "kvtest-fifo-gen-" + std::to_string(long(::getpid()));
    std::vector<int> sizes;
    {
        FIFO_EventGenerator gen(collect, &sizes);
        EXPECT_EQ(gen.getDescriptor(), -1);
        EXPECT_EQ(gen.setPipe(name.c_str()), -1); // no pipe of that name yet
        EXPECT_EQ(queue.getGeneratorCount(), 1);
        EXPECT_EQ(gen.eventsWaiting(), 0);

        int serverWord = -1;
        UT_NamedPipe server(&serverWord);
        ASSERT_EQ(server.openServer(name.c_str()), 1);
        // Polled again, the generator opens the pipe it waited for.
        EXPECT_EQ(gen.eventsWaiting(), 0);
        EXPECT_NE(gen.getDescriptor(), -1);
        ASSERT_EQ(server.connect(), 1);
        const std::string bytes(2500, 'q');
        ASSERT_EQ(server.write(bytes.data(), int(bytes.size())), 2500);
        server.flush();
        for (int i = 0; i < 1000 && gen.eventsWaiting(); i++)
            EXPECT_EQ(gen.getEvent(), nullptr);
        EXPECT_EQ(sizes, (std::vector<int>{1000, 1000, 500}));

        // A name again: the generator rejoins once and opens the pipe.
        EXPECT_EQ(gen.setPipe(name.c_str()), 0);
        EXPECT_EQ(queue.getGeneratorCount(), 1);
        // No name: the pipe is closed and the queue forgets the generator.
        EXPECT_EQ(gen.setPipe(nullptr), -1);
        EXPECT_EQ(gen.getDescriptor(), -1);
        EXPECT_EQ(queue.getGeneratorCount(), 0);
        server.close();
    }
    manager.reset();
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}

class UI_UnixCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        queue.reset(new UI_Queue(256));
        manager = UItestManager(queue.get(), nullptr);
    }
    void TearDown() override
    {
        manager.reset();
        queue.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    // Looks at the command as its timer would until it ends (10 s at most).
    void waitEnd(UI_UnixCommand &c)
    {
        for (int i = 0; i < 1000 && c.isRunning(); i++)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            c.poll();
        }
    }
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
};

TEST_F(UI_UnixCommandTest, EmptyCommandStartsNothing)
{
    UI_UnixCommand c;
    c.setValue("");
    c.changed(nullptr, 1);
    EXPECT_FALSE(c.isRunning());
    EXPECT_EQ(manager->getTimerCount(), 0);
}

// Counts the end announcements a command makes on its owner.
class EndCounter : public UI_Value
{
public:
    EndCounter() : UI_Value("before") {}
    void changed(UI_Object *source, int data, const UI_DeviceState *state) override
    {
        if (dynamic_cast<UI_UnixCommand *>(source) && data == 1 && !state)
            ends++;
        UI_Value::changed(source, data, state);
    }
    int ends = 0;
};

TEST_F(UI_UnixCommandTest, RunsWithoutAShellAndARestartForgetsTheFirst)
{
    EndCounter owner;
    UI_UnixCommand c(&owner);
    c.setModal(1);
    c.setValue("sleep 3");
    c.changed(nullptr, 1);
    ASSERT_TRUE(c.isRunning());
    EXPECT_EQ(manager->getTimerCount(), 1);
    EXPECT_STREQ(owner.getString(), "");
    EXPECT_TRUE(UI_Manager::isGrabbed());
    // A new command while one runs starts as well; the first runs on,
    // unwatched, so the value ends with the second (well before the
    // first's 3 seconds).
    owner.setValue("again");
    c.setValue("sleep 0.1");
    c.changed(nullptr, 1);
    ASSERT_TRUE(c.isRunning());
    EXPECT_EQ(manager->getTimerCount(), 1);
    EXPECT_STREQ(owner.getString(), "");
    for (int i = 0; i < 150 && c.isRunning(); i++)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        c.poll();
    }
    EXPECT_FALSE(c.isRunning());
    EXPECT_EQ(owner.ends, 1);
    // The value held the grab once however many commands it started, so
    // the one release at the end frees the input.
    EXPECT_FALSE(UI_Manager::isGrabbed());
    // Shell syntax is not interpreted: the words go to the program.
    testing::internal::CaptureStderr();
    c.setValue("nonexistent-program-xyz; true");
    c.changed(nullptr, 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(c.isRunning());
    // A command that cannot start says so with the class and the text.
    EXPECT_NE(said.find("UI_UnixCommand::popen(nonexistent-program-xyz; true)"),
              std::string::npos)
        << said;
    EXPECT_EQ(owner.ends, 1);
}
