// The channel pipe: the protocol as a table of messages sent over loopback
// by a bare server to a Pipe In, Pipe Out's server side read by bare
// clients and by a Python client (texts compared with Python's "%g"),
// Pipe Out feeding Pipe In in one process, both built from a .kvn
// project, and the parameter layouts.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ch/CH_Manager.h"
#include "chop/CHOP_PipeIn.h"
#include "chop/CHOP_PipeOut.h"
#include "chop/CHOP_PipeProtocol.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_PlayState.h"
#include "sys/SYS_Time.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvNetworkAnswer.h"
#include "tests/support/KvSlowBuild.h"
#include "util/UT_Budget.h"
#include "util/UT_NetSocket.h"
#include "util/UT_ShmSocket.h"
#include "util/UT_PerfMonitor.h"

namespace {

// A port nothing listens on now.
int freePort()
{
    UT_NetSocket s(0, 0, 1);
    const int port = s.getPort();
    s.close();
    return port;
}

// The messages of the bytes, NUL-separated (a trailing partial one left in
// rest).
std::vector<std::string> splitMessages(std::string &bytes)
{
    std::vector<std::string> out;
    size_t b = 0, e;
    while ((e = bytes.find('\0', b)) != std::string::npos) {
        out.push_back(bytes.substr(b, e - b));
        b = e + 1;
    }
    bytes.erase(0, b);
    return out;
}

class CHOP_PipeTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        myToErr = std::make_unique<kvtest::StreamRedirect>(std::cerr, myErr);
    }
    void TearDown() override
    {
        myToErr.reset();
        ChopOpFixture::TearDown();
    }
    // The pipes talk TCP, as on a machine with a network, unless a test
    // says otherwise.
    kvtest::NetworkAnswer network{true};
    // Cooks name now at time t, whether or not time moved (as the player's
    // frames do).
    CL_Clip *poll(const std::string &name, float t = 0)
    {
        director->getCommandManager()->setEvaluateTime(t);
        node(name)->forceCook();
        return node(name)->getClip();
    }
    CHOP_PipeIn *pipeIn(const std::string &name)
    {
        return dynamic_cast<CHOP_PipeIn *>(node(name));
    }
    CHOP_PipeOut *pipeOut(const std::string &name)
    {
        return dynamic_cast<CHOP_PipeOut *>(node(name));
    }
    // Cooks name until it holds a connection accepted by server (which
    // becomes *peer); false after a second.
    bool connectIn(const std::string &name, UT_NetSocket &server,
                   std::unique_ptr<UT_NetSocket> &peer)
    {
        peer.reset();
        for (int i = 0; i < 1000; i++) {
            poll(name);
            if (!peer) {
                int status;
                peer.reset(server.accept(0, &status));
            }
            if (peer && pipeIn(name)->isConnected())
                return true;
            SYSsleepMs(1);
        }
        return false;
    }
    // Sends bytes and cooks name until pred holds (or a second passed).
    template <class Pred>
    bool sendAndCook(UT_NetSocket &peer, const std::string &bytes, const std::string &name,
                     Pred pred)
    {
        int sent = 0;
        if (!bytes.empty()) {
            EXPECT_EQ(peer.write(bytes.data(), (int)bytes.size(), &sent), UT_SOCKET_OK);
        }
        for (int i = 0; i < 1000; i++) {
            const CL_Clip *c = poll(name);
            if (pred(c))
                return true;
            SYSsleepMs(1);
        }
        return false;
    }
    // A client of a Pipe Out on port: cooks name until accepted.
    // A Pipe Out "out" serving the node "src" on a free port, cooked once,
    // with parms more, and a client connected to it.
    std::unique_ptr<UT_NetSocket> servedFromSource(const std::string &parms)
    {
        const int port = freePort();
        run("opadd pipeout out");
        run("opwire src -0 out");
        run("opparm out cookalways 0 " + parms + " port " + std::to_string(port));
        cook("out");
        return connectOut("out", port);
    }
    std::unique_ptr<UT_NetSocket> connectOut(const std::string &name, int port)
    {
        std::unique_ptr<UT_NetSocket> c(new UT_NetSocket("127.0.0.1", port, 1, -1, 0));
        EXPECT_EQ(c->connect(), UT_SOCKET_OK);
        c->setBlocking(0);
        const int before = pipeOut(name)->getClientCount();
        for (int i = 0; i < 1000 && pipeOut(name)->getClientCount() == before; i++) {
            run("opparm " + name + " active 1");
            cook(name, (float)i / 1000.0f);
            SYSsleepMs(1);
        }
        return c;
    }
    // The messages a client has been sent so far (waits up to 200 ms for
    // the first bytes); closed set when the server closed the connection.
    std::vector<std::string> receive(UT_NetSocket &c, bool *closed = nullptr)
    {
        std::string bytes;
        char buf[65536];
        if (closed)
            *closed = false;
        for (int i = 0; i < 200; i++) {
            int got = 0;
            const int status = c.read(buf, sizeof(buf), &got);
            bytes.append(buf, (size_t)got);
            if (status == UT_SOCKET_OK && got < (int)sizeof(buf)) {
                if (closed)
                    *closed = true;
                break;
            }
            if (!bytes.empty() && bytes.back() == '\0' && status == UT_SOCKET_WOULD_BLOCK)
                break;
            SYSsleepMs(1);
        }
        return splitMessages(bytes);
    }

    std::ostringstream myErr;
    std::unique_ptr<kvtest::StreamRedirect> myToErr;
};

// Collects the messages a receiver frames.
class PipeFramingRecorder : public CHOP_PipeReceiver {
public:
    std::vector<std::string> messages;
    int feedText(const std::string &bytes) { return feed(bytes.data(), (int)bytes.size()); }

protected:
    int handleMessage(const char *text, int length) override
    {
        messages.emplace_back(text, (size_t)length);
        return 0;
    }
};

// Framing, read by read: a message overflows when a byte (its terminator
// too) lands in the buffer's 8192nd place; that message and the rest of
// its read are dropped. The receiver departs in one point: when the read
// ends before the overflowed (or the dropped) message's terminator, the
// next read skips up to that terminator instead of starting a message at
// its first byte. Starting there would read the message's tail as a
// message of its own: a stray command that disconnects (and so clears the
// clip at the reconnection), or worse a tail that happens to parse, such
// as the end of a "names" list, applied to the clip as if it were sent.
TEST(CHOP_PipeFraming, OverflowDropsTheRestOfItsRead)
{
    const std::string nul(1, '\0');
    const std::string x8192(8192, 'x');
    const std::string full = "names " + std::string(8185, 'o'); // 8191 bytes: its NUL is 8192nd
    struct Case {
        const char *what;
        std::vector<std::string> reads;
        std::vector<int> answers;
        std::vector<std::string> messages;
    } cases[] = {
        {"messages after the overflow in its read go with it",
         {x8192 + "x" + nul + "names lost" + nul, "names kept" + nul},
         {1, 0},
         {"names kept"}},
        {"a NUL in the 8192nd place overflows, and what follows in that read goes",
         {full + nul + "names lost" + nul, "names kept" + nul},
         {1, 0},
         {"names kept"}},
        // The departure above: read as written the tail "xxx" would be an
        // unknown command that drops the connection.
        {"the overflowed message's tail in a later read is skipped to its NUL",
         {x8192, "xxx" + nul + "names kept" + nul},
         {1, 0},
         {"names kept"}},
        // The same departure: "st" would be read as a command.
        {"a read that ends inside a new message skips that message's tail",
         {x8192 + nul + "names lo", "st" + nul + "names kept" + nul},
         {1, 0},
         {"names kept"}},
        {"a read that ends on a NUL starts the next read afresh",
         {x8192 + nul + "names lost" + nul, "names kept" + nul},
         {1, 0},
         {"names kept"}},
        {"8191 bytes with the NUL fit",
         {std::string(8190, 'f') + nul + "names kept" + nul},
         {0},
         {std::string(8190, 'f'), "names kept"}},
        {"a message split over reads is handled once",
         {"names sp", "lit" + nul + nul},
         {0, 0},
         {"names split", ""}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        PipeFramingRecorder r;
        ASSERT_EQ(k.reads.size(), k.answers.size());
        for (size_t i = 0; i < k.reads.size(); i++)
            EXPECT_EQ(r.feedText(k.reads[i]), k.answers[i]) << "read " << i;
        EXPECT_EQ(r.messages, k.messages);
    }
}

// A message longer than the receiver's buffer is never sent, so the writer
// stops filling it once it has passed that length: the block of a clip of
// a million samples (some 2 MB of text) takes a few kilobytes, and the
// messages around it stay whole.
TEST(CHOP_PipeFraming, TheWriterStopsAMessagePastTheReceiversBuffer)
{
    CL_Clip big;
    big.setTrackLength(1000000, 0);
    big.addTrack("a")->constant(0.5f);
    CL_Clip many;
    many.setTrackLength(1, 0);
    for (int i = 0; i < 3000; i++)
        many.addTrack(("channel" + std::to_string(i)).c_str());
    CL_Clip small;
    small.setTrackLength(3, 0);
    CL_Track *t = small.addTrack("x");
    (*t)(0) = 1, (*t)(1) = 2, (*t)(2) = 3;
    const std::vector<float> values(100000, 0.25f);
    const struct {
        const char *what;
        std::function<void(CHOP_PipeWriter &)> write;
        bool tooLong;
    } cases[] = {
        {"a long block", [&](CHOP_PipeWriter &w) { w.block(big); }, true},
        {"many names", [&](CHOP_PipeWriter &w) { w.names(many); }, true},
        {"a long slice", [&](CHOP_PipeWriter &w) { w.slice(values.data(), 100000); }, true},
        {"a long script",
         [&](CHOP_PipeWriter &w) { w.script(std::string(100000, 's').c_str()); }, true},
        {"a short block", [&](CHOP_PipeWriter &w) { w.block(small); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CHOP_PipeWriter w;
        w.rate(30);
        c.write(w);
        w.start(5);
        std::string bytes = w.bytes();
        EXPECT_LT(bytes.size(), 2u * CHOP_PIPE_MESSAGE_MAX);
        EXPECT_EQ(w.longest() >= (size_t)CHOP_PIPE_MESSAGE_MAX, c.tooLong);
        std::vector<std::string> m = splitMessages(bytes);
        ASSERT_EQ(m.size(), 3u);
        EXPECT_EQ(m[0], "rate 30 ");
        EXPECT_EQ(m[2], "start 5 ");
        if (!c.tooLong) {
            EXPECT_EQ(m[1], "block 3 1 2 3");
        }
    }
}

TEST_F(CHOP_PipeTest, NumbersAreWrittenAsPercentG)
{
    // Random bit patterns (every finite float is fair), the six-digit
    // boundaries, ties in the seventh digit and the forms' switch points,
    // against Python's "%g".
    std::vector<float> values = {0.0f,      -0.0f,     1.0f,       -1.0f,     0.1f,
                                 1e-4f,     9.99999e-5f, 1e-5f,    123456.0f, 999999.0f,
                                 999999.5f, 1e6f,      9999995.0f, 1.0000005f, 0.1234565f,
                                 2.5e-45f,  3.4028235e38f, 1.17549435e-38f, 65535.5f,
                                 1.5f,      0.5f,      100000.5f,  12345.65f, 1e20f, 1e-20f};
    uint32_t x = 12345;
    for (int i = 0; i < 200000; i++) {
        x = x * 1664525u + 1013904223u;
        float v;
        std::memcpy(&v, &x, sizeof v);
        if (std::isfinite(v))
            values.push_back(v);
        // Values near the decimal grid too.
        values.push_back((float)(x % 2000001) / (float)(1 + (x >> 28)) - 1000.0f);
    }
    const std::string path = dir.file("numbers.txt");
    int misread = 0;
    {
        std::ofstream f(path);
        char text[32];
        for (float v : values) {
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            const int n = CHOPformatPipeNumber(v, text);
            const std::string word(text, (size_t)n);
            f << std::hex << bits << " " << word << "\n";
            // Read back as the C library reads it (a double, then a float).
            const float back = (float)std::strtod(word.c_str(), nullptr);
            if (CHOPpipeFloat(word) != back && misread++ < 5)
                ADD_FAILURE() << word << " read " << CHOPpipeFloat(word) << " not " << back;
        }
    }
    EXPECT_EQ(misread, 0);
    // Longer words than the sender writes.
    for (const char *w : {"3.14159265358979323846", "1234567890123456789012", "0.000000000001",
                          "-7.5e-30", "2.5e+7x", "1e", "-.25", "+4", "12345678901234567"}) {
        SCOPED_TRACE(w);
        EXPECT_EQ(CHOPpipeFloat(w), (float)std::strtod(w, nullptr));
    }
    std::string report;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/chop/pipe_percent_g.py' '" + path + "'",
                                 &report),
              0);
    EXPECT_NE(report.find("mismatched 0"), std::string::npos) << report;
}

TEST_F(CHOP_PipeTest, ProtocolOverLoopback)
{
    struct Case {
        const char *what;
        // Messages sent before the one tested (each with its NUL).
        std::string before;
        std::string message;
        std::vector<std::string> names;
        std::vector<std::vector<float>> tracks;
        float rate;
        float start = 0;
    } cases[] = {
        {"rate 0 is raised", "", std::string("rate 0\0", 7), {}, {}, 0.0001f},
        {"rate and start", std::string("start 4 \0", 9), std::string("rate 30 \0", 9), {}, {}, 30, 4},
        {"a negative start is kept as sent", "", std::string("start -2.5 \0", 12), {}, {}, 60,
         -2.5f},
        {"names keep the existing track and make a taken name unique",
         std::string("names a\0", 8), std::string("names a b\0", 10), {"a", "a1", "b"},
         {{0}, {0}, {0}}, 60},
        {"slice on an empty clip", "", std::string("slice 1 2 3\0", 12),
         {"chan1", "chan2", "chan3"}, {{1}, {2}, {3}}, 60},
        {"block fills track after track", "", std::string("block 3 1 2 3 4 5 6\0", 20),
         {"chan1", "chan2"}, {{1, 2, 3}, {4, 5, 6}}, 60},
        {"block's new track starts from its first value", "",
         std::string("block 2 1 2 3\0", 14), {"chan1", "chan2"}, {{1, 2}, {3, 3}}, 60},
        {"block never shortens", std::string("block 3 1 2 3\0", 14),
         std::string("block 2 7 8\0", 12), {"chan1"}, {{7, 8, 3}}, 60},
        {"slice drops old samples", std::string("block 3 1 2 3\0", 14),
         std::string("slice 9\0", 8), {"chan1"}, {{9}}, 60},
        {"wrong word counts are ignored", std::string("rate 5 \0", 8),
         std::string("rate 6 7\0block 3\0", 17), {}, {}, 5},
        // Words split as name patterns do: a bracketed range or set gives
        // several words, quotes group, and a range past the track limit
        // makes no tracks: taken from the peer as sent, one message would
        // add millions of tracks.
        {"a bracketed range and set expand into several names", "",
         std::string("names a[1-3] t[xy]\0", 20), {"a1", "a2", "a3", "tx", "ty"},
         {{0}, {0}, {0}, {0}, {0}}, 60},
        {"an expanded slice fills a track per word", "", std::string("slice 1[0-2]\0", 13),
         {"chan1", "chan2", "chan3"}, {{10}, {11}, {12}}, 60},
        {"quotes group words", "", std::string("names 'q r' s\0", 14), {"q_r", "s"},
         {{0}, {0}}, 60},
        {"a range past the track limit is ignored", "",
         std::string("names a[1-100000000]\0", 21), {}, {}, 60},
        // "nan" and "inf" start with no digit, so they read as 0 as any
        // such word does; 1e999 and -1e40 are decimal numbers too large
        // for a sample and read as 0 as well, not as infinities: a peer's
        // infinity in a track turns every filter and blend fed from it
        // into NaN.
        {"numbers that are not finite read as 0", "",
         std::string("slice nan inf 1e999 -1e40 2.5\0", 30),
         {"chan1", "chan2", "chan3", "chan4", "chan5"}, {{0}, {0}, {0}, {0}, {2.5f}}, 60},
        // A length below 1 gives each track no samples: taken as written,
        // the values would go to no track ever, and the walk would add
        // tracks without end.
        {"a block of no length is ignored", "", std::string("block 0 5 6\0", 12), {}, {}, 60},
        {"a block of negative length is ignored", "", std::string("block -2 5 6\0", 13), {}, {},
         60},
        {"a block longer than the budget is ignored", "",
         std::string("block 100000000 1\0", 18), {}, {}, 60},
        {"clear", std::string("names x y\0", 10), std::string("clear\0", 6), {}, {}, 60},
        {"clear resets the rate and start", std::string("rate 5 \0start 3 \0", 17),
         std::string("clear\0", 6), {}, {}, 60, 0},
        {"start with a wrong word count is ignored", std::string("start 3 \0", 9),
         std::string("start 4 5\0", 10), {}, {}, 60, 3},
        {"two NULs in a row: an empty message", std::string("names p\0", 8),
         std::string("\0\0slice 4\0", 10), {"p"}, {{4}}, 60},
    };
    UT_NetSocket server(0, 0, 1);
    ASSERT_TRUE(server.isValid());
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "in" + std::to_string(n++);
        run("opadd pipein " + name);
        run("opparm " + name + " address 127.0.0.1 port " + std::to_string(server.getPort()));
        std::unique_ptr<UT_NetSocket> peer;
        ASSERT_TRUE(connectIn(name, server, peer));
        // A last track marks the end: every message before it was handled.
        ASSERT_TRUE(sendAndCook(*peer, c.before + c.message + std::string("names zzmark\0", 13),
                                name,
                                [](const CL_Clip *k) { return k && k->getTrack("zzmark"); }));
        CL_Clip *clip = node(name)->getClip();
        std::vector<std::string> want = c.names;
        want.push_back("zzmark");
        EXPECT_EQ(names(clip), want);
        for (size_t t = 0; t < c.tracks.size(); t++)
            EXPECT_EQ(samples(clip, (int)t), c.tracks[t]) << t;
        EXPECT_FLOAT_EQ(clip->getRate(), c.rate);
        EXPECT_FLOAT_EQ(clip->getStart(), c.start);
        EXPECT_TRUE(pipeIn(name)->isConnected());
        peer.reset();
        run("oprm " + name);
    }
}

// Without a network both pipes take the shared-memory transport: a Pipe
// In reads a shared-memory server, and a Pipe Out serves a shared-memory
// client. The handshake needs both sides at once, so the bare side runs in
// a thread while the node cooks.
TEST_F(CHOP_PipeTest, WithoutANetworkThePipesUseSharedMemory)
{
    network.set(false);
    const int port = freePort();

    std::unique_ptr<UT_NetSocket> server(UTcreateServerSocket(port, 1, 1));
    ASSERT_TRUE(server->isSharedMemory());
    std::unique_ptr<UT_NetSocket> peer;
    std::atomic<bool> stop(false);
    std::thread accepter([&] {
        for (int i = 0; i < 300 && !peer && !stop; i++) {
            int status;
            peer.reset(server->accept(1, &status));
        }
    });
    run("opadd pipein in");
    run("opparm in address localhost port " + std::to_string(port));
    bool connected = false;
    for (int i = 0; i < 300 && !connected; i++) {
        poll("in");
        connected = pipeIn("in")->isConnected();
        if (!connected)
            SYSsleepMs(10);
    }
    stop = true;
    accepter.join();
    ASSERT_TRUE(connected);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(sendAndCook(*peer, std::string("names a\0slice 5\0", 16), "in",
                            [](const CL_Clip *k) { return k && k->getTrack("a"); }));
    EXPECT_EQ(samples(node("in")->getClip(), 0), std::vector<float>{5});
    peer.reset();
    run("oprm in");

    const int outPort = freePort();
    source("src", {"a"}, {{1, 2, 3}}, 30);
    run("opadd pipeout out");
    run("opwire src -0 out");
    run("opparm out port " + std::to_string(outPort) + " maxclients 1 cookalways 0");
    cook("out");
    std::unique_ptr<UT_NetSocket> client(UTcreateClientSocket("localhost", outPort, 1, -1, 0));
    ASSERT_TRUE(client->isSharedMemory());
    std::atomic<int> status(UT_SOCKET_ERROR);
    std::thread connecter([&] {
        for (int i = 0; i < 100 && status != UT_SOCKET_OK; i++)
            status = client->connect();
    });
    for (int i = 0; i < 1000 && pipeOut("out")->getClientCount() == 0; i++) {
        run("opparm out active 1");
        cook("out", (float)i / 1000.0f);
        SYSsleepMs(1);
    }
    connecter.join();
    ASSERT_EQ(status.load(), UT_SOCKET_OK);
    ASSERT_EQ(pipeOut("out")->getClientCount(), 1);
    client->setBlocking(0);
    std::string bytes;
    char buf[4096];
    for (int i = 0; i < 200 && bytes.find("slice") == std::string::npos; i++) {
        int got = 0;
        client->read(buf, sizeof(buf), &got);
        bytes.append(buf, (size_t)got);
        SYSsleepMs(1);
    }
    const std::vector<std::string> m = splitMessages(bytes);
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[0], "rate 30 ");
    EXPECT_EQ(m[2], "names a");
}

// Every word a Pipe In handles is work of the frame: past the frame's
// evaluations the rest of the read waits for the next cook, and what
// arrived is all applied, in order, over the next frames.
TEST_F(CHOP_PipeTest, MessagesPastTheFrameBudgetWaitForTheNextCook)
{
    UT_FrameBudget &frame = CH_Manager::getCurrent()->getCookBudget();
    const int64_t savedEvaluations = frame.getEvaluationLimit();
    const double savedSeconds = frame.getSecondsLimit();
    frame.setLimits(1500, 0.0);
    UT_NetSocket server(0, 0, 1);
    run("opadd pipein in");
    run("opparm in address 127.0.0.1 port " + std::to_string(server.getPort()));
    std::unique_ptr<UT_NetSocket> peer;
    director->getCommandManager()->startFrame();
    ASSERT_TRUE(connectIn("in", server, peer));
    // Four blocks of 1000 words and a marker, in one read.
    std::string bytes;
    for (int b = 0; b < 4; b++) {
        bytes += "block 998";
        for (int i = 0; i < 998; i++)
            bytes += " " + std::to_string(b);
        bytes += std::string("\0", 1);
    }
    bytes += std::string("names zzmark\0", 13);
    ASSERT_LT(bytes.size(), 8192u);
    int sent = 0;
    ASSERT_EQ(peer->write(bytes.data(), (int)bytes.size(), &sent), UT_SOCKET_OK);
    int frames = 0;
    for (int i = 0; i < 1000 && !node("in")->getClip()->getTrack("zzmark"); i++) {
        director->getCommandManager()->startFrame();
        poll("in");
        frames++;
        SYSsleepMs(1);
    }
    frame.setLimits(savedEvaluations, savedSeconds);
    CL_Clip *clip = node("in")->getClip();
    ASSERT_NE(clip->getTrack("zzmark"), nullptr);
    // Two blocks a frame at most (the second passes the limit and pauses):
    // the marker comes on the third frame.
    EXPECT_GE(frames, 3);
    ASSERT_EQ(clip->getNumTracks(), 2);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(997), 3.0f);
    EXPECT_TRUE(pipeIn("in")->isConnected());
}

TEST_F(CHOP_PipeTest, FramingScriptsAndReconnection)
{
    UT_NetSocket server(0, 0, 1);
    run("opadd pipein in");
    run("opparm in address 127.0.0.1 port " + std::to_string(server.getPort()) + " echo 1");
    std::unique_ptr<UT_NetSocket> peer;
    ASSERT_TRUE(connectIn("in", server, peer));
    auto hasTrack = [](const char *t) {
        return [t](const CL_Clip *k) { return k && k->getTrack(t); };
    };

    // A message split over two reads is handled once, when its NUL comes.
    int sent;
    peer->write("names sp", 8, &sent);
    for (int i = 0; i < 20; i++) {
        poll("in");
        SYSsleepMs(1);
    }
    EXPECT_EQ(node("in")->getClip()->getNumTracks(), 0);
    ASSERT_TRUE(sendAndCook(*peer, std::string("lit\0", 4), "in", hasTrack("split")));
    EXPECT_EQ(names(node("in")->getClip()), std::vector<std::string>{"split"});
    EXPECT_NE(myErr.str().find("in input: [names split]\n"), std::string::npos) << myErr.str();
    EXPECT_NE(myErr.str().find("receiveBytes status "), std::string::npos);

    // "script" runs nothing unless allowed; allowed, it runs as synth
    // content.
    ASSERT_TRUE(sendAndCook(*peer, std::string("script opadd null zz1\0names s1\0", 31), "in",
                            hasTrack("s1")));
    EXPECT_EQ(node("zz1"), nullptr);
    run("opparm in allowscripts 1");
    ASSERT_TRUE(sendAndCook(*peer, std::string("script opadd null zz2\0names s2\0", 31), "in",
                            hasTrack("s2")));
    EXPECT_NE(node("zz2"), nullptr);
    // Synth content cannot delete nodes while one cooks.
    ASSERT_TRUE(sendAndCook(*peer, std::string("script oprm zz2\0names s3\0", 25), "in",
                            hasTrack("s3")));
    EXPECT_NE(node("zz2"), nullptr);

    // The 8192nd byte overflows; the stream starts again after the next NUL
    // and the connection stays.
    std::string big(9000, 'x');
    big += std::string("\0names after\0", 13);
    myErr.str("");
    ASSERT_TRUE(sendAndCook(*peer, big, "in", hasTrack("after")));
    EXPECT_NE(myErr.str().find("PipeIn: message overflow!\n"), std::string::npos);
    EXPECT_TRUE(pipeIn("in")->isConnected());
    // Exactly 8191 bytes with the terminator fit.
    std::string fits = "names " + std::string(8184, 'f') + std::string("\0", 1);
    ASSERT_EQ(fits.size(), 8191u);
    ASSERT_TRUE(sendAndCook(*peer, fits, "in",
                            [](const CL_Clip *k) { return k && k->getNumTracks() == 6; }));
    // 8192 bytes with the terminator overflow: a NUL stored in the 8192nd
    // place ends no message, and the next message is read whole.
    std::string over = "names " + std::string(8185, 'o') + std::string("\0names next\0", 12);
    ASSERT_EQ(over.find('\0'), 8191u);
    myErr.str("");
    ASSERT_TRUE(sendAndCook(*peer, over, "in", hasTrack("next")));
    EXPECT_NE(myErr.str().find("PipeIn: message overflow!\n"), std::string::npos);
    EXPECT_EQ(node("in")->getClip()->getNumTracks(), 7);

    // An unknown command disconnects; the next cook connects again and
    // starts from an empty clip.
    myErr.str("");
    peer->write("bogus 1\0", 8, &sent);
    for (int i = 0; i < 1000 && pipeIn("in")->isConnected(); i++) {
        poll("in");
        SYSsleepMs(1);
    }
    EXPECT_NE(myErr.str().find("in PipeIn: Unknown command, reconnecting.. (bogus 1) \n"),
              std::string::npos)
        << myErr.str();
    EXPECT_NE(myErr.str().find("!!PIPEIN DISCONNECTING \n"), std::string::npos);
    EXPECT_EQ(node("in")->getClip()->getNumTracks(), 7);
    ASSERT_TRUE(connectIn("in", server, peer));
    EXPECT_EQ(node("in")->getClip()->getNumTracks(), 0);

    // An orderly close disconnects too, and the clip keeps what it had.
    ASSERT_TRUE(sendAndCook(*peer, std::string("names kept\0", 11), "in", hasTrack("kept")));
    peer->close();
    for (int i = 0; i < 1000 && pipeIn("in")->isConnected(); i++) {
        poll("in");
        SYSsleepMs(1);
    }
    EXPECT_FALSE(pipeIn("in")->isConnected());
    EXPECT_EQ(names(node("in")->getClip()), std::vector<std::string>{"kept"});
    // With no server the next cooks warn.
    server.close();
    poll("in");
    EXPECT_NE(errors("in").find("No network connection."), std::string::npos) << errors("in");

    // Every cook writes its status line, Echo on or off; without an
    // address it names no socket and warns.
    run("opparm in echo 0 address ''");
    myErr.str("");
    cook("in", 0.7f);
    EXPECT_EQ(myErr.str(), "PIPEIN. client 0x00000000 connected -99 \n");
    EXPECT_NE(errors("in").find("No network connection."), std::string::npos) << errors("in");

    // Reset Channels empties the clip.
    pipeIn("in")->resetChannels();
    EXPECT_EQ(node("in")->getClip()->getNumTracks(), 0);
}

// A new port closes the connection at the next cook and connects to the
// new server, whose connection starts from an empty clip; the old server
// sees its client go.
TEST_F(CHOP_PipeTest, ANewPortMovesTheConnection)
{
    UT_NetSocket first(0, 0, 1), second(0, 0, 1);
    run("opadd pipein in");
    run("opparm in address 127.0.0.1 port " + std::to_string(first.getPort()));
    std::unique_ptr<UT_NetSocket> peer;
    ASSERT_TRUE(connectIn("in", first, peer));
    ASSERT_TRUE(sendAndCook(*peer, std::string("names a b\0", 10), "in",
                            [](const CL_Clip *k) { return k && k->getNumTracks() == 2; }));
    myErr.str("");
    run("opparm in port " + std::to_string(second.getPort()));
    std::unique_ptr<UT_NetSocket> peer2;
    ASSERT_TRUE(connectIn("in", second, peer2));
    EXPECT_NE(myErr.str().find("!!PIPEIN DISCONNECTING \n"), std::string::npos) << myErr.str();
    EXPECT_EQ(node("in")->getClip()->getNumTracks(), 0);
    // The first server's client is closed: its read ends.
    char byte = 0;
    int got = 0, status = UT_SOCKET_WOULD_BLOCK;
    for (int i = 0; i < 1000 && status == UT_SOCKET_WOULD_BLOCK; i++) {
        status = peer->read(&byte, 1, &got);
        if (status == UT_SOCKET_WOULD_BLOCK)
            SYSsleepMs(1);
    }
    EXPECT_EQ(got, 0);
    EXPECT_NE(status, UT_SOCKET_WOULD_BLOCK);
    ASSERT_TRUE(sendAndCook(*peer2, std::string("names c\0", 8), "in",
                            [](const CL_Clip *k) { return k && k->getTrack("c"); }));
}

// Active off drops the connection and leaves the clip as the sender built
// it; Reset Channels (its button) empties the clip to rate 60, start 0 and
// one sample, and makes the node cook again; a new connection starts from
// that same empty clip.
TEST_F(CHOP_PipeTest, ActiveOffKeepsTheClipAndResetEmptiesIt)
{
    UT_NetSocket server(0, 0, 1);
    run("opadd pipein in");
    run("opparm in address 127.0.0.1 port " + std::to_string(server.getPort()));
    std::unique_ptr<UT_NetSocket> peer;
    ASSERT_TRUE(connectIn("in", server, peer));
    std::string built;
    for (const char *m : {"rate 24", "start 9", "names a b", "block 3 1 2 3 4 5 6"})
        built += std::string(m) + '\0';
    ASSERT_TRUE(sendAndCook(*peer, built, "in",
                            [](const CL_Clip *k) { return k && k->getTrackLength() == 3; }));
    auto expectClip = [&](float rate, float start, int length,
                          const std::vector<std::string> &tracks) {
        const CL_Clip *clip = node("in")->getClip();
        ASSERT_NE(clip, nullptr);
        EXPECT_FLOAT_EQ(clip->getRate(), rate);
        EXPECT_FLOAT_EQ(clip->getStart(), start);
        EXPECT_EQ(clip->getTrackLength(), length);
        EXPECT_EQ(names(clip), tracks);
    };
    {
        SCOPED_TRACE("as sent");
        expectClip(24, 9, 3, {"a", "b"});
    }

    myErr.str("");
    run("opparm in active 0");
    poll("in");
    EXPECT_FALSE(pipeIn("in")->isConnected());
    EXPECT_EQ(myErr.str(), "!!PIPEIN DISCONNECTING \n");
    {
        SCOPED_TRACE("active off");
        expectClip(24, 9, 3, {"a", "b"});
    }
    OP_Context now(0);
    ASSERT_EQ(node("in")->needToCook(now), 0);

    run("opparm -c in reset");
    EXPECT_EQ(node("in")->needToCook(now), 1);
    {
        SCOPED_TRACE("reset");
        expectClip(60, 0, 1, {});
    }

    // Rebuilt by the sender, then cleared by the next connection.
    run("opparm in active 1");
    ASSERT_TRUE(connectIn("in", server, peer));
    ASSERT_TRUE(sendAndCook(*peer, built, "in",
                            [](const CL_Clip *k) { return k && k->getTrackLength() == 3; }));
    // The sender goes; the next cooks connect again.
    peer.reset();
    ASSERT_TRUE(connectIn("in", server, peer));
    {
        SCOPED_TRACE("new connection");
        expectClip(60, 0, 1, {});
    }
}

// A message cut off by the end of a connection is forgotten with it. Kept,
// as the buffer keeps a partial message from cook to cook, its head would
// be glued onto the first message of the next connection: "names par"
// and then "names fresh" would give the tracks "parnames" and "fresh",
// a track the sender never named.
TEST_F(CHOP_PipeTest, APartialMessageEndsWithItsConnection)
{
    UT_NetSocket server(0, 0, 1);
    run("opadd pipein in");
    run("opparm in address 127.0.0.1 port " + std::to_string(server.getPort()));
    std::unique_ptr<UT_NetSocket> peer;
    ASSERT_TRUE(connectIn("in", server, peer));
    int sent = 0;
    peer->write("names par", 9, &sent);
    for (int i = 0; i < 20; i++) {
        poll("in");
        SYSsleepMs(1);
    }
    peer->close();
    for (int i = 0; i < 1000 && pipeIn("in")->isConnected(); i++) {
        poll("in");
        SYSsleepMs(1);
    }
    ASSERT_FALSE(pipeIn("in")->isConnected());
    ASSERT_TRUE(connectIn("in", server, peer));
    ASSERT_TRUE(sendAndCook(*peer, std::string("names fresh\0", 12), "in",
                            [](const CL_Clip *k) { return k && k->getNumTracks() > 0; }));
    EXPECT_EQ(names(node("in")->getClip()), std::vector<std::string>{"fresh"});
}

// A sender's text is printed to the terminal or log by Echo and by an
// unknown command's warning: its escape sequences (ESC, C1's CSI) must
// reach it as blanks, or a sender could clear the screen or retitle the
// terminal.
TEST_F(CHOP_PipeTest, EchoedTextReachesTheErrorStreamWithoutControls)
{
    UT_NetSocket server(0, 0, 1);
    run("opadd pipein in");
    run("opparm in address 127.0.0.1 port " + std::to_string(server.getPort()) + " echo 1");
    std::unique_ptr<UT_NetSocket> peer;
    ASSERT_TRUE(connectIn("in", server, peer));
    myErr.str("");
    ASSERT_TRUE(sendAndCook(*peer, std::string("names a\x1b[2Jb\xc2\x9b" "0m\0", 17), "in",
                            [](const CL_Clip *k) { return k && k->getNumTracks() > 0; }));
    EXPECT_NE(myErr.str().find("in input: [names a [2Jb  0m]\n"), std::string::npos)
        << myErr.str();
    int sent = 0;
    peer->write("bogus\x1b]0;t\x07\0", 12, &sent);
    for (int i = 0; i < 1000 && pipeIn("in")->isConnected(); i++) {
        poll("in");
        SYSsleepMs(1);
    }
    EXPECT_NE(myErr.str().find("(bogus ]0;t ) \n"), std::string::npos) << myErr.str();
    EXPECT_EQ(myErr.str().find('\x1b'), std::string::npos);
    EXPECT_EQ(myErr.str().find('\x07'), std::string::npos);
    EXPECT_EQ(myErr.str().find("\xc2\x9b"), std::string::npos);
}

// A cook reads the connection once, at most a buffer of 8192 bytes; what
// the sender wrote beyond it is read at the next cooks. Three buffers of
// 16-byte messages ("names nXXXXXXXX" and its NUL) give 512 tracks a cook.
TEST_F(CHOP_PipeTest, ACookReadsOneBufferOfTheConnection)
{
    UT_NetSocket server(0, 0, 1);
    run("opadd pipein in");
    run("opparm in address 127.0.0.1 port " + std::to_string(server.getPort()));
    std::unique_ptr<UT_NetSocket> peer;
    ASSERT_TRUE(connectIn("in", server, peer));
    std::string bytes;
    for (int k = 0; k < 3 * 512; k++) {
        char msg[17];
        std::snprintf(msg, sizeof msg, "names n%08d", k);
        bytes.append(msg, 15);
        bytes.push_back('\0');
    }
    ASSERT_EQ(bytes.size(), 3u * 8192u);
    int sent = 0;
    ASSERT_EQ(peer->write(bytes.data(), (int)bytes.size(), &sent), UT_SOCKET_OK);
    ASSERT_EQ(sent, (int)bytes.size());
    // On loopback the whole write is waiting well before this.
    SYSsleepMs(100);
    auto reads = [](const std::string &text) {
        int n = 0;
        for (size_t at = text.find("receiveBytes "); at != std::string::npos;
             at = text.find("receiveBytes ", at + 1))
            n++;
        return n;
    };
    for (int cook = 1; cook <= 3; cook++) {
        SCOPED_TRACE("cook " + std::to_string(cook));
        myErr.str("");
        poll("in");
        EXPECT_EQ(node("in")->getClip()->getNumTracks(), 512 * cook);
        EXPECT_EQ(reads(myErr.str()), 1) << myErr.str();
        EXPECT_NE(myErr.str().find("len 8192 \n"), std::string::npos) << myErr.str();
    }
}

// With Echo on, a dropped client is reported with the reason its write
// failed. A client that closed its end makes the write fail with a broken
// pipe or a reset, which the socket error table has no row for: "Unknown
// error.". A client that stopped reading fills the connection until a
// write would block: the would-block text (the write's status code,
// passed where an error code belongs, used to give "Unknown error." here
// too).
TEST_F(CHOP_PipeTest, PipeOutEchoSaysWhyAClientWasDropped)
{
    // Slices of 900 channels: about 7 kB a message, under the 8191-byte
    // limit, so that a client that does not read fills up in a few
    // hundred cooks.
    std::vector<std::string> names;
    std::vector<std::vector<float>> data;
    for (int i = 0; i < 900; i++) {
        names.push_back("c" + std::to_string(i));
        data.push_back({1234.5678f, 2345.6789f});
    }
    source("src", names, data, 30);
    struct Case {
        const char *what;
        bool closeClient;
        const char *want;
    } cases[] = {
        {"client closed", true, "out PipeOut: dropped a client (Unknown error.)\n"},
        {"client stopped reading", false,
         "out PipeOut: dropped a client (EWOULDBLOCK: The operation would block the "
         "process.)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<UT_NetSocket> client = servedFromSource("maxclients 1 echo 1");
        ASSERT_EQ(pipeOut("out")->getClientCount(), 1);
        if (c.closeClient)
            client->close();
        std::string said;
        for (int i = 0; i < 5000 && pipeOut("out")->getClientCount(); i++) {
            myErr.str("");
            poll("out", float(i % 2) / 30.0f);
            said = myErr.str();
        }
        EXPECT_EQ(pipeOut("out")->getClientCount(), 0);
        EXPECT_NE(said.find(c.want), std::string::npos) << said.substr(said.size() - std::min<size_t>(said.size(), 300));
        run("oprm out");
    }
}

TEST_F(CHOP_PipeTest, PipeOutServesClients)
{
    source("src", {"a", "b"}, {{1, 2, 3, 4}, {10, 20, 30, 40}}, 30);
    const int port = freePort();
    run("opadd pipeout out");
    run("opwire src -0 out");
    run("opparm out port " + std::to_string(port) + " maxclients 2 cookalways 0");
    cook("out");
    EXPECT_EQ(pipeOut("out")->getListenPort(), port);
    EXPECT_NE(errors("out").find("Found 0/2 clients"), std::string::npos) << errors("out");

    std::unique_ptr<UT_NetSocket> c1 = connectOut("out", port);
    ASSERT_EQ(pipeOut("out")->getClientCount(), 1);
    EXPECT_NE(errors("out").find("Found 1/2 clients"), std::string::npos) << errors("out");
    // Waiting for a client, the node cooks again whenever time moves.
    EXPECT_TRUE(node("out")->flags().timeDependent);
    // The first send announces rate, start and names, then the slice at
    // the cook's time.
    std::vector<std::string> m = receive(*c1);
    ASSERT_GE(m.size(), 4u);
    EXPECT_EQ(m[0], "rate 30 ");
    EXPECT_EQ(m[1], "start 0 ");
    EXPECT_EQ(m[2], "names a b");
    EXPECT_EQ(m[3].rfind("slice ", 0), 0u);

    cook("out", 2.0f / 30.0f);
    EXPECT_EQ(receive(*c1), std::vector<std::string>{"slice 3 30"});

    // A second client gets the announcement alone; the first is not told
    // the names again. A client that joins after the first send is told
    // the rate, start and names too, although they did not change: sent
    // only slices, its receiver would make tracks named "chan1" and so on
    // at rate 60 instead of the channels it is sent.
    std::unique_ptr<UT_NetSocket> c2 = connectOut("out", port);
    ASSERT_EQ(pipeOut("out")->getClientCount(), 2);
    EXPECT_EQ(errors("out").find("clients"), std::string::npos) << errors("out");
    EXPECT_FALSE(node("out")->flags().timeDependent);
    std::vector<std::string> m2 = receive(*c2);
    ASSERT_GE(m2.size(), 4u);
    EXPECT_EQ(m2[2], "names a b");
    for (const std::string &s : receive(*c1))
        EXPECT_EQ(s.rfind("slice ", 0), 0u) << s;

    // With every client there and its input unchanged, the node cooks
    // only when it is made to: Cook Every Frame makes it cook, and send,
    // on every frame step.
    run("opparm out cookalways 1");
    director->getCommandManager()->setEvaluateTime(1.0f / 30);
    UTgetPlayState()->setFrame(2);
    EXPECT_EQ(receive(*c1), std::vector<std::string>{"slice 2 20"});
    receive(*c2);
    run("opparm out cookalways 0");
    // "Frame 1" sends the first sample whatever the time.
    run("opparm out sample sstart");
    for (float t : {1.0f / 30, 3.0f / 30}) {
        poll("out", t);
        EXPECT_EQ(receive(*c1), std::vector<std::string>{"slice 1 10"});
    }
    run("opparm out sample scur");

    // Renaming a channel clears the receiver's clip and re-sends rate,
    // start and names: a receiver that applies the messages then holds the
    // renamed track, filled by the slice (names alone would add "c" beside
    // the old "a" and "b", and the slice would fill the old ones).
    source("src", {"a", "c"}, {{1, 2, 3, 4}, {10, 20, 30, 40}}, 30);
    cook("out", 0.0f);
    const std::vector<std::string> renamed = receive(*c1);
    EXPECT_EQ(renamed, (std::vector<std::string>{"clear", "rate 30 ", "start 0 ", "names a c",
                                                 "slice 1 10"}));
    {
        CL_Clip got;
        for (const char *name : {"a", "b"})
            got.addTrack(name);
        for (const std::string &msg : renamed) {
            std::vector<std::string_view> words;
            for (size_t at = 0; at < msg.size();) {
                size_t end = msg.find(' ', at);
                if (end == std::string::npos)
                    end = msg.size();
                if (end > at)
                    words.emplace_back(msg.data() + at, end - at);
                at = end + 1;
            }
            CHOPapplyPipeMessage(got, words, 1 << 20);
        }
        ASSERT_EQ(got.getNumTracks(), 2);
        EXPECT_STREQ(got.getTrack(1)->getName(), "c");
        EXPECT_EQ(got.getTrack(1)->getData()[0], 10.0f);
    }
    receive(*c2);

    // Send All Data: a cleared clip, rate, start, names and the block. The
    // "clear" comes first because "names" adds tracks on the receiver:
    // without it a second upload would double every channel there.
    pipeOut("out")->sendAllData();
    EXPECT_EQ(receive(*c1), (std::vector<std::string>{"clear", "rate 30 ", "start 0 ",
                                                      "names a c",
                                                      "block 4 1 2 3 4 10 20 30 40"}));
    run("opparm out script 'echo hi'");
    pipeOut("out")->sendScript();
    EXPECT_EQ(receive(*c1), std::vector<std::string>{"script echo hi"});
    receive(*c2);

    // Lowering Maximum Clients drops the newest.
    run("opparm out maxclients 1");
    cook("out", 0.1f);
    EXPECT_EQ(pipeOut("out")->getClientCount(), 1);
    bool closed = false;
    receive(*c2, &closed);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(receive(*c1).empty());

    // A client that went away is dropped at the next write, without a
    // signal ending the process.
    c1->close();
    for (int i = 0; i < 50 && pipeOut("out")->getClientCount(); i++)
        poll("out", 0.2f + i / 1000.0f);
    EXPECT_EQ(pipeOut("out")->getClientCount(), 0);

    // Active off closes every connection; a taken port is an error.
    std::unique_ptr<UT_NetSocket> c3 = connectOut("out", port);
    run("opparm out active 0");
    cook("out", 0.5f);
    EXPECT_EQ(pipeOut("out")->getClientCount(), 0);
    EXPECT_EQ(pipeOut("out")->getListenPort(), -1);
    receive(*c3, &closed);
    EXPECT_TRUE(closed);
    UT_NetSocket taken(0, 0, 0);
    run("opparm out active 1 port " + std::to_string(taken.getPort()));
    taken.accept(0, nullptr);
    myErr.str("");
    cook("out", 0.6f);
    EXPECT_NE(errors("out").find("No network connection."), std::string::npos) << errors("out");
    // The node fails every frame with the same error: it is printed once,
    // and again once it came back after a cook without it.
    auto printed = [&] {
        const std::string e = myErr.str();
        int n = 0;
        for (size_t at = e.find("No network connection."); at != std::string::npos;
             at = e.find("No network connection.", at + 1))
            n++;
        return n;
    };
    for (int frame = 1; frame <= 5; frame++)
        cook("out", 0.6f + frame / 30.0f);
    EXPECT_NE(errors("out").find("No network connection."), std::string::npos) << errors("out");
    EXPECT_EQ(printed(), 1) << myErr.str();
    run("opparm out active 0");
    cook("out", 0.9f);
    EXPECT_EQ(errors("out").find("No network connection."), std::string::npos) << errors("out");
    run("opparm out active 1");
    cook("out", 1.0f);
    cook("out", 1.1f);
    EXPECT_EQ(printed(), 2) << myErr.str();
}

// The current-frame slice reads each track at clip index t x rate - start:
// a clip of rate 30 starting at sample 10 holding 1 .. 5 gives, at time
// 12/30, its third sample; "Frame 1" gives its first sample whatever the
// time. The announcement carries the clip's start.
TEST_F(CHOP_PipeTest, SlicesReadTheClipFromItsStart)
{
    source("src", {"a"}, {{1, 2, 3, 4, 5}}, 30, 10);
    const int port = freePort();
    run("opadd pipeout out");
    run("opwire src -0 out");
    run("opparm out port " + std::to_string(port) + " cookalways 0");
    cook("out", 10.0f / 30);
    std::unique_ptr<UT_NetSocket> c = connectOut("out", port);
    ASSERT_EQ(pipeOut("out")->getClientCount(), 1);
    std::vector<std::string> m = receive(*c);
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[0], "rate 30 ");
    EXPECT_EQ(m[1], "start 10 ");
    EXPECT_EQ(m[2], "names a");
    const struct {
        const char *sample;
        float t;
        const char *want;
    } cases[] = {{"scur", 12.0f / 30, "slice 3"},
                 {"scur", 14.0f / 30, "slice 5"},
                 {"sstart", 14.0f / 30, "slice 1"},
                 {"sstart", 11.0f / 30, "slice 1"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.sample) + " " + std::to_string(k.t));
        run(std::string("opparm out sample ") + k.sample);
        cook("out", k.t);
        EXPECT_EQ(receive(*c), std::vector<std::string>{k.want});
    }
}

// A cook never waits for a missing client, over the network or shared
// memory, however many are wanted: thirty cooks of a node wanting 4 (and
// then a billion) clients, none coming, take a fraction of a second
// (they used to try five times 10 ms apart for each missing one, and the
// shared-memory accept slept 50 ms more a try: 6 s over the network, 36 s
// without). The bound sits well below those figures and well above what
// thirty cooks take on a loaded machine. The clients that are waiting are
// all taken by one cook.
TEST_F(CHOP_PipeTest, PipeOutNeverWaitsForClientsWithinACook)
{
    source("src", {"a"}, {{1, 2}}, 30);
    struct Case {
        const char *name;
        int network;
    } cases[] = {{"network", 1}, {"shared memory", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        network.set(c.network != 0);
        const int port = freePort();
        run("opadd pipeout out");
        run("opwire src -0 out");
        run("opparm out cookalways 0 port " + std::to_string(port));
        for (const char *wanted : {"4", "1000000000"}) {
            SCOPED_TRACE(wanted);
            run(std::string("opparm out maxclients ") + wanted);
            const double t0 = SYSgetProcessMs();
            for (int frame = 0; frame < 30; frame++)
                cook("out", (float)frame / 30.0f);
            const double spent = SYSgetProcessMs() - t0;
            EXPECT_LT(spent, 2000.0 * kvtest::slowBuildFactor());
            EXPECT_EQ(pipeOut("out")->getClientCount(), 0);
            EXPECT_NE(errors("out").find(std::string("Found 0/") + wanted + " clients"),
                      std::string::npos)
                << errors("out");
        }
        if (c.network) {
            // Three clients connected between two cooks: the next cook
            // takes them all.
            std::vector<std::unique_ptr<UT_NetSocket>> clients;
            for (int i = 0; i < 3; i++) {
                clients.emplace_back(new UT_NetSocket("127.0.0.1", port, 1, -1, 0));
                ASSERT_EQ(clients.back()->connect(), UT_SOCKET_OK);
            }
            SYSsleepMs(20);
            cook("out", 1.0f);
            EXPECT_EQ(pipeOut("out")->getClientCount(), 3);
            EXPECT_NE(errors("out").find("Found 3/1000000000 clients"), std::string::npos)
                << errors("out");
        }
        run("oprm out");
    }
}

// Each server update is one event of the performance monitor, kept when
// the monitor records cooks.
void collectPipeEvents(int, void *data, const char *, UT_PerfEvent *event, int)
{
    if (event && !event->isTextLine() && event->getCategory() &&
        std::strcmp(event->getCategory(), "pipeout") == 0)
        static_cast<std::vector<std::string> *>(data)->push_back(
            std::string(event->getName()) + " " + event->getDetail());
}
TEST_F(CHOP_PipeTest, ServerUpdatesAreTimed)
{
    source("src", {"a"}, {{1, 2}}, 30);
    run("opadd pipeout out");
    run("opwire src -0 out");
    run("opparm out port " + std::to_string(freePort()) + " cookalways 0");
    UT_PerfMonitor *perf = UTgetPerfMonitor();
    const int saved = perf->getFlags();
    std::vector<std::string> events;
    perf->setCallback(collectPipeEvents, &events);
    perf->setFlags((saved | 0x11) & ~UT_PerfMonitor::FLAG_HOLD);
    cook("out");
    perf->setFlags(saved);
    perf->setCallback(nullptr, nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"server update out"});
}

TEST_F(CHOP_PipeTest, TimeSlicedPipeOutSendsEverySample)
{
    std::vector<float> ramp;
    for (int i = 0; i < 12; i++)
        ramp.push_back(0.5f * (float)i);
    source("src", {"r"}, {ramp}, 30);
    std::unique_ptr<UT_NetSocket> c = servedFromSource("");
    ASSERT_EQ(pipeOut("out")->getClientCount(), 1);
    receive(*c);
    cookSliced("out", 12);
    std::vector<std::string> slices;
    for (const std::string &m : receive(*c))
        if (m.rfind("slice", 0) == 0)
            slices.push_back(m);
    // One "slice" per sample, in order.
    std::vector<std::string> want;
    for (int i = 0; i < 12; i++) {
        char text[32];
        std::snprintf(text, sizeof(text), "slice %g", 0.5 * i);
        want.push_back(text);
    }
    ASSERT_GE(slices.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(slices.end() - (long)want.size(), slices.end()), want);
}

// A jump of the play head gives a slice of a whole slice size of samples,
// one "slice" message each: 5,900 messages of 200 values, some 2.4 MB of
// text, were gathered into one string before anything was written. They
// go out a megabyte at a time, and each is work of the frame: past the
// frame's evaluations the slice sends no more.
TEST_F(CHOP_PipeTest, ALongSliceIsWrittenInPiecesWithinTheFrameBudget)
{
    std::vector<std::string> names;
    std::vector<std::vector<float>> data;
    for (int i = 0; i < 200; i++) {
        names.push_back("c" + std::to_string(i));
        data.emplace_back(6000, 0.0f);
    }
    source("src", names, data, 3000);
    std::unique_ptr<UT_NetSocket> c = servedFromSource("timeslice 1");
    ASSERT_EQ(pipeOut("out")->getClientCount(), 1);
    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 3);
    m->setFramesPerSecond(30);
    auto play = [&](std::initializer_list<int> frames) {
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        for (int f : frames) {
            const float t = (f - 1) / 30.0f;
            director->getCommandManager()->startFrame();
            m->setEvaluateTime(t);
            UTgetPlayState()->setFrame((float)f);
            cook("out", t);
        }
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
    };
    // 201 evaluations a message: a budget of 50,000 stops the jump's slice
    // after some 250 of its 5,900.
    UT_FrameBudget &frame = CH_Manager::getCurrent()->getCookBudget();
    const int64_t savedEvaluations = frame.getEvaluationLimit();
    const double savedSeconds = frame.getSecondsLimit();
    frame.setLimits(50000, 0.0);
    receive(*c);
    play({1, 61});
    frame.setLimits(savedEvaluations, savedSeconds);
    EXPECT_NE(errors("out").find("budget of 50000 evaluations"), std::string::npos)
        << errors("out");
    size_t slices = 0;
    for (const std::string &msg : receive(*c))
        slices += msg.rfind("slice", 0) == 0;
    EXPECT_GT(slices, 0u);
    EXPECT_LE(slices, 260u);

    // Within the budget the next jump's slice is written in pieces.
    play({121});
    const CL_Clip *clip = node("out")->getClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(clip->getTrackLength(), 5000);
    EXPECT_GT(pipeOut("out")->getLargestSend(), 400u);
    EXPECT_LE(pipeOut("out")->getLargestSend(), (size_t)(1 << 20) + CHOP_PIPE_MESSAGE_MAX);
}

TEST_F(CHOP_PipeTest, PythonClientReadsPercentG)
{
    const std::vector<float> a = {0.1f, 1e-7f, 123456789.0f, -2.5f, 1.0f / 3.0f};
    const std::vector<float> b = {1e20f, 0.0f, 7.0f, 65535.5f, 3.14159265f};
    source("src", {"a", "b"}, {a, b}, 30);
    const int port = freePort();
    run("opadd pipeout out");
    run("opwire src -0 out");
    run("opparm out port " + std::to_string(port) + " cookalways 0");
    std::ostringstream args;
    args.precision(9);
    for (size_t i = 0; i < a.size(); i++)
        args << " " << a[i] << " " << b[i];
    std::atomic<bool> done(false);
    std::string report;
    int rc = -1;
    std::thread client([&] {
        rc = kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                    "/tests/chop/pipe_client.py' " + std::to_string(port) +
                                    args.str(),
                                &report);
        done = true;
    });
    // Cook frame after frame; the client reads one slice per cook.
    for (int i = 0; i < 20000 && !done; i++) {
        poll("out", (float)((i / 50) % (int)a.size()) / 30.0f);
        SYSsleepMs(1);
    }
    client.join();
    EXPECT_EQ(rc, 0) << report;
    EXPECT_NE(report.find("names a b"), std::string::npos) << report;
    EXPECT_NE(report.find("matched 5"), std::string::npos) << report;
}

TEST_F(CHOP_PipeTest, PipeOutFeedsPipeInFromAProject)
{
    const std::string clip = dir.file("wave.clip");
    {
        std::ofstream f(clip);
        f << "{ rate = 30 start = 0 tracklength = 8 tracks = 3\n"
             "{ name = tx data = 0 1 2 3 4 5 6 7 }\n"
             "{ name = ty data = 0.5 -1 2.25 8 1e-05 3 4 5 }\n"
             "{ name = tz data = 9 8 7 6 5 4 3 2 }\n}\n";
    }
    // The clip is one of the synth's own files, in its scratch folder.
    director->getCommandManager()->setSynthScratchDir(dir.path().c_str());
    const int port = freePort();
    const std::string path = dir.file("pipes.kvn");
    {
        std::ofstream f(path, std::ios::binary);
        f << optest::writeArchive(
            {{".start", "opcf /ch/ch1\n"
                        "opadd file src\n"
                        "opparm src file '" + clip + "'\n"
                        "opadd pipeout out\n"
                        "opwire src -0 out\n"
                        "opparm out port " + std::to_string(port) + " cookalways 0\n"
                        "opadd pipein in\n"
                        "opparm in address 127.0.0.1 port " + std::to_string(port) + "\n"}});
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread -M " + path).c_str(), 0, &out, &err, 1);
    ASSERT_NE(pipeOut("out"), nullptr) << err.str();
    ASSERT_NE(pipeIn("in"), nullptr) << err.str();
    const float ty[] = {0.5f, -1, 2.25f, 8, 1e-05f, 3, 4, 5};
    for (int frame = 0; frame < 8; frame++) {
        SCOPED_TRACE(frame);
        const float t = frame / 30.0f;
        bool ok = false;
        for (int i = 0; i < 1000 && !ok; i++) {
            poll("out", t);
            const CL_Clip *c = poll("in", t);
            ok = c && c->getNumTracks() == 3 && c->getTrackLength() == 1 &&
                 (*c->getTrack(0))(0) == (float)frame;
            if (!ok)
                SYSsleepMs(1);
        }
        ASSERT_TRUE(ok) << errors("in") << errors("out");
        const CL_Clip *c = node("in")->getClip();
        EXPECT_EQ(names(c), (std::vector<std::string>{"tx", "ty", "tz"}));
        EXPECT_FLOAT_EQ(c->getRate(), 30.0f);
        EXPECT_EQ(samples(c, 1), std::vector<float>{ty[frame]});
        EXPECT_EQ(samples(c, 2), std::vector<float>{(float)(9 - frame)});
    }
}

// A host names this computer when it is empty, "localhost" or 127.a.b.c.
TEST(CHOP_PipeHostTest, LoopbackHosts)
{
    struct Case {
        const char *host;
        bool loopback;
    } cases[] = {
        {"", true},           {"localhost", true},      {"LocalHost", true},
        {"127.0.0.1", true},  {"127.255.3.9", true},    {"128.0.0.1", false},
        {"127.0.0", false},   {"127.0.0.1.5", false},   {"127.0.0.256", false},
        {"127.0.0.1x", false}, {"127..0.1", false},     {"1270.0.0.1", false},
        {"example.org", false}, {"localhost.evil", false}, {"10.0.0.1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(CHOPisLoopbackHost(c.host), c.loopback);
    }
}

// A Pipe In that synth content points at another computer neither looks
// the host up nor connects, and says why; pointed at this computer it
// connects; a user's node reaches any host. A synth from the web that
// could name any host would reach into the user's own network from the
// player, and a slow name lookup would stall its frames.
TEST_F(CHOP_PipeTest, SynthPipesReachOnlyThisComputer)
{
    UT_NetSocket server(0, 0, 1);
    ASSERT_TRUE(server.isValid());
    const std::string port = std::to_string(server.getPort());
    run("opadd pipein far");
    {
        CMD_TrustScope trust(*director->getCommandManager(), CMD_SYNTH);
        run("opparm far address 192.0.2.7 port " + port);
    }
    poll("far");
    EXPECT_FALSE(pipeIn("far")->isConnected());
    EXPECT_NE(errors("far").find(
                  "Synth content may connect only to this computer, not to 192.0.2.7."),
              std::string::npos)
        << errors("far");

    run("opadd pipein near");
    {
        CMD_TrustScope trust(*director->getCommandManager(), CMD_SYNTH);
        run("opparm near address localhost port " + port);
    }
    std::unique_ptr<UT_NetSocket> peer;
    EXPECT_TRUE(connectIn("near", server, peer));
    EXPECT_EQ(errors("near").find("Synth content"), std::string::npos) << errors("near");

    // A node the user made and set reaches another computer: no synth
    // message. (Text synth content once set stays the synth's.)
    run("opadd pipein mine");
    run("opparm mine address 192.0.2.8 port " + port);
    poll("mine");
    EXPECT_EQ(errors("mine").find("Synth content"), std::string::npos) << errors("mine");
}

TEST_F(CHOP_PipeTest, ParameterLayout)
{
    kvtest::expectChopLayout("pipeout", {10},
        {{"port", PRM_WORD_INT, 1, "7000", ""},
         {"active", PRM_WORD_TOGGLE, 1, "1", ""},
         {"maxclients", PRM_WORD_INT, 1, "1", ""},
         {"sendsingle", PRM_WORD_TOGGLE, 1, "1", ""},
         {"sample", PRM_WORD_MENU, 1, "0", "scur;sstart"},
         {"upload", PRM_WORD_BUTTON, 1, nullptr, ""},
         {"script", PRM_WORD_STRING, 1, "", ""},
         {"sendscript", PRM_WORD_BUTTON, 1, nullptr, ""},
         {"cookalways", PRM_WORD_TOGGLE, 1, "1", ""},
         {"echo", PRM_WORD_TOGGLE, 1, "0", ""}});
    kvtest::expectChopLayout("pipein", {6},
        {{"address", PRM_WORD_STRING, 1, "", ""},
         {"port", PRM_WORD_INT, 1, "7000", ""},
         {"active", PRM_WORD_TOGGLE, 1, "1", ""},
         {"reset", PRM_WORD_BUTTON, 1, nullptr, ""},
         {"allowscripts", PRM_WORD_TOGGLE, 1, "0", ""},
         {"echo", PRM_WORD_TOGGLE, 1, "0", ""}});
    // The port's range bounds the slider only.
    for (auto type : {std::make_pair("pipeout", 1), std::make_pair("pipein", 2)}) {
        SCOPED_TRACE(type.first);
        const PRM_Template *t =
            CHOPNET_Node::getChildTable()->getOperatorType(type.first)->getTemplates();
        const PRM_Range *r = t[type.second].getRangePtr();
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->isMinRestricted());
        EXPECT_TRUE(r->hasMinUI());
        EXPECT_FALSE(r->isMaxRestricted());
    }
}

} // namespace
