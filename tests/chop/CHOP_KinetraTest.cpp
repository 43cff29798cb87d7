// The Kinetra protocol: the bytes of every command as the device end of a
// pseudo terminal receives them, the receive ring (split packets, noise, a
// packet across the ring's end, the newest data packets, a full ring), the
// decoding of "j" and "J" packets and of angles, the version reply, and the
// packets the link refuses (bad checksum, channels outside the table,
// packets longer than the buffer).
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Kinetra.h"
#include "util/UT_SerialPort.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes packet(uint8_t header, const Bytes &payload)
{
    Bytes p{header};
    unsigned sum = header;
    for (uint8_t b : payload) {
        p.push_back(b);
        sum += b;
    }
    p.push_back((uint8_t)(sum % 128));
    p.push_back(0xC0);
    return p;
}

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string hex(const Bytes &b)
{
    std::string s;
    char t[4];
    for (size_t i = 0; i < b.size(); i++) {
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", b[i]);
        s += t;
    }
    return s;
}

// A "j" packet for channel ch with the 2-byte entry (a, b).
Bytes jPacket(int ch, int a, int b)
{
    return packet(0xC2, {'j', (uint8_t)ch, (uint8_t)a, (uint8_t)b});
}

// The link on the terminal end of a pseudo terminal; the test is the
// device on the other end.
struct PtyLink {
    int master = -1, slave = -1;
    std::string name;
    CHOP_KinetraLink link;
    std::atomic<int> stop{0};
    PtyLink()
    {
        char buf[256];
        if (openpty(&master, &slave, buf, nullptr, nullptr) != 0)
            return;
        name = buf;
        auto port = std::make_unique<UT_SerialPort>(9600, 8, 0, 1);
        if (port->open(name.c_str()))
            link.setPort(std::move(port));
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyLink()
    {
        link.setPort(nullptr);
        close(master);
        close(slave);
    }
    std::string received()
    {
        usleep(20000);
        Bytes all;
        uint8_t buf[512];
        ssize_t n;
        while ((n = ::read(master, buf, sizeof buf)) > 0)
            all.insert(all.end(), buf, buf + n);
        return hex(all);
    }
    void send(const Bytes &b)
    {
        ASSERT_EQ(::write(master, b.data(), b.size()), (ssize_t)b.size());
        usleep(20000);
    }
};

TEST(CHOP_KinetraTest, CommandBytes)
{
    PtyLink p;
    ASSERT_NE(p.link.getPort(), nullptr);
    // The waits for acknowledgements end at once while the stop flag is
    // set: only the bytes on the wire are looked at here.
    p.stop = 1;
    p.link.setStopFlag(&p.stop);
    const struct {
        const char *what;
        void (*call)(CHOP_KinetraLink &);
        const char *bytes;
    } rows[] = {
        {"stop streaming", [](CHOP_KinetraLink &l) { l.stopStreaming(); }, "C2 6D 00 2F C0"},
        {"start streaming", [](CHOP_KinetraLink &l) { l.startStreaming(); }, "C2 6D 02 31 C0"},
        {"request sample", [](CHOP_KinetraLink &l) { l.requestSample(); }, "C2 78 00 3A C0"},
        {"report rate 3", [](CHOP_KinetraLink &l) { l.setReportRate(3); }, "C2 54 03 19 C0"},
        {"report rate 15", [](CHOP_KinetraLink &l) { l.setReportRate(15); }, "C2 54 0F 25 C0"},
        {"S", [](CHOP_KinetraLink &l) { l.sendSCommand(); }, "C1 53 00 14 C0"},
        {"cycles on", [](CHOP_KinetraLink &l) { l.setCycles(1); }, "C3 68 01 2C C0"},
        {"cycles on again sends nothing", [](CHOP_KinetraLink &l) { l.setCycles(1); }, ""},
        {"cycles off", [](CHOP_KinetraLink &l) { l.setCycles(0); }, "C3 68 00 2B C0"},
        {"baud 2", [](CHOP_KinetraLink &l) { l.setBaudIndex(2); }, "C1 42 02 05 C0"},
        {"baud 4", [](CHOP_KinetraLink &l) { l.setBaudIndex(4); }, "C1 42 04 07 C0"},
        {"version", [](CHOP_KinetraLink &l) { l.queryVersion(); }, "C1 56 17 C0"},
        {"joints", [](CHOP_KinetraLink &l) { l.queryJoints(); }, "C3 57 1A C0"},
        {"reset", [](CHOP_KinetraLink &l) { l.resetDevice(); }, "C3 52 15 C0"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        r.call(p.link);
        EXPECT_EQ(p.received(), r.bytes);
    }
    // The "NOT SET" line of an unanswered "h" went to the error stream;
    // the unanswered "m" asked for re-initialising.
    EXPECT_EQ(p.link.status, CHOP_KinetraLink::NEEDS_INIT);
}

TEST(CHOP_KinetraTest, ReplyReadingOnTheLine)
{
    PtyLink p;
    ASSERT_NE(p.link.getPort(), nullptr);
    const struct {
        int minor, major;
        const char *text;
    } versions[] = {{5, 1, " 1.05"}, {12, 3, " 3.12"}};
    for (const auto &v : versions) {
        SCOPED_TRACE(v.text);
        // A stray acknowledgement first: skipped.
        p.send(packet(0xC1, {'A'}) + packet(0xC3, {'V', (uint8_t)v.minor, (uint8_t)v.major}));
        EXPECT_EQ(p.link.queryVersion(), 1);
        EXPECT_EQ(p.link.versionText, v.text);
        p.received();
    }
    // An acknowledged "B" sets the speed; the next one of the same index
    // sends nothing.
    p.send(packet(0xC1, {'A'}));
    EXPECT_EQ(p.link.setBaudIndex(1), 1);
    EXPECT_EQ(p.link.baudIndex, 1);
    EXPECT_EQ(p.received(), "C1 42 01 04 C0");
    EXPECT_EQ(p.link.setBaudIndex(1), 1);
    EXPECT_EQ(p.received(), "");
    // "w" gives the joint count.
    p.send(packet(0xC2, {'w', 7}));
    EXPECT_EQ(p.link.queryJoints(), 1);
    EXPECT_EQ(p.link.jointCount, 7);
    // A packet split across reads waits for its end.
    const Bytes j = jPacket(1, 0, 64);
    p.send(Bytes(j.begin(), j.begin() + 3));
    float values[4] = {};
    EXPECT_EQ(p.link.decodeSamples(4, values, 1, 0), 0);
    p.send(Bytes(j.begin() + 3, j.end()));
    EXPECT_EQ(p.link.decodeSamples(4, values, 1, 0), 1);
    EXPECT_FLOAT_EQ(values[1], -175.68f);
}

// The ring alone: bytes fed as reads would put them, packets taken without
// waiting.
struct RingCase {
    const char *what;
    Bytes bytes;
    int nth;
    int total;
    int turns;
    int taken;    // takePacket's answer
    int decoded;  // decodePacket's answer
    std::vector<float> values;
};

TEST(CHOP_KinetraTest, RingAndDecoding)
{
    const Bytes noise = {0x01, 0x45, 0xC0, 0x7F};
    Bytes bad = jPacket(0, 1, 2);
    bad[bad.size() - 2] ^= 1;
    Bytes huge = {0xC2, 'J', 0, 0};
    huge.resize(1100, 0x10);
    huge.push_back(0);
    huge.push_back(0xC0);
    const std::vector<RingCase> cases = {
        {"one j", jPacket(1, 0, 64), 1, 4, 0, 1, 1, {0, -175.68f, 0, 0}},
        {"noise before", noise + jPacket(0, 0, 32), 0, 4, 0, 1, 1, {92.16f, 0, 0, 0}},
        {"of three j, nth 1 takes the newest",
         jPacket(0, 0, 1) + jPacket(0, 0, 2) + jPacket(0, 0, 3), 1, 2, 0, 1, 1, {8.64f, 0}},
        {"of three j, nth 5 takes the oldest",
         jPacket(0, 0, 1) + jPacket(0, 0, 2) + jPacket(0, 0, 3), 5, 2, 0, 1, 1, {2.88f, 0}},
        {"nth skips packets that are not data",
         jPacket(0, 0, 1) + packet(0xC1, {'A'}), 1, 2, 0, 1, 1, {2.88f, 0}},
        {"J 2, 3 with 4 channels fills 2 and 3",
         packet(0xC2, {'J', 2, 3, 0, 1, 0, 2, 0, 3}), 0, 4, 0, 1, 1, {0, 0, 2.88f, 5.76f}},
        {"three-byte entry at 64 turns stays",
         packet(0xC2, {'j', 0, 0, 0, 64}), 0, 2, 1, 1, 1, {23040, 0}},
        {"three-byte entry past 64 turns wraps",
         packet(0xC2, {'j', 0, 0, 1, 64}), 0, 2, 1, 1, 1, {-23037.12f, 0}},
        {"bad checksum changes nothing", bad, 0, 2, 0, 0, 0, {0, 0}},
        {"j outside the table is dropped", jPacket(4, 0, 1), 0, 4, 0, 1, 0, {0, 0, 0, 0}},
        {"j below 0 is dropped", jPacket(0xFF, 0, 1), 0, 4, 0, 1, 0, {0, 0, 0, 0}},
        {"J below 0 is dropped", packet(0xC2, {'J', 0xFE, 3, 0, 1, 0, 2, 0, 3}), 0, 4, 0, 1,
         0, {0, 0, 0, 0}},
        {"an entry cut short is not read", packet(0xC2, {'j', 0, 5}), 0, 2, 0, 1, 0, {0, 0}},
        {"a packet over 1024 bytes is dropped", huge, 0, 2, 0, 0, 0, {0, 0}},
        {"after an overlong packet the next one is found", huge + jPacket(1, 0, 1), 0, 2, 0, 0,
         0, {0, 0}},
        {"an unfinished packet is not taken", {0xC2, 'j', 0, 0}, 0, 2, 0, 0, 0, {0, 0}},
    };
    for (const RingCase &c : cases) {
        SCOPED_TRACE(c.what);
        CHOP_KinetraLink link;
        link.cyclesSent = c.turns;
        EXPECT_EQ(link.feed(c.bytes.data(), (int)c.bytes.size()), (int)c.bytes.size());
        std::vector<float> values((size_t)c.total, 0.0f);
        const int taken = link.takePacket(c.nth);
        EXPECT_EQ(taken, c.taken);
        if (taken) {
            EXPECT_EQ(link.decodePacket(c.total, values.data(), nullptr, 0, 0), c.decoded);
        }
        for (size_t i = 0; i < values.size(); i++)
            EXPECT_NEAR(values[i], c.values[i], 1e-3) << "channel " << i;
    }
    // The overlong packet was dropped with what came before it: the next
    // read finds the packet behind it.
    CHOP_KinetraLink link;
    const Bytes both = huge + jPacket(1, 0, 1);
    link.feed(both.data(), (int)both.size());
    EXPECT_EQ(link.takePacket(0), 0);
    EXPECT_EQ(link.takePacket(0), 1);
    float v[2] = {};
    EXPECT_EQ(link.decodePacket(2, v, nullptr, 0, 0), 1);
    EXPECT_NEAR(v[1], 2.88f, 1e-4);
}

TEST(CHOP_KinetraTest, PacketAcrossTheRingEnd)
{
    CHOP_KinetraLink link;
    // Fill up to 3 bytes before the end with noise closed by an "A" packet,
    // take it, then a "j" that wraps.
    Bytes lead(CHOP_KinetraLink::RING_SIZE - 3 - 4, 0x11);
    lead = lead + packet(0xC1, {'A'});
    ASSERT_EQ(link.feed(lead.data(), (int)lead.size()), (int)lead.size());
    ASSERT_EQ(link.takePacket(0), 1);
    EXPECT_EQ(link.getCount(), 0);
    const Bytes j = jPacket(0, 0, 64);
    ASSERT_EQ(link.feed(j.data(), (int)j.size()), (int)j.size());
    ASSERT_EQ(link.takePacket(0), 1);
    float v[2] = {};
    EXPECT_EQ(link.decodePacket(2, v, nullptr, 0, 0), 1);
    EXPECT_FLOAT_EQ(v[0], -175.68f);
    // The newest-first walk crosses the ring's end too: with a wrapping
    // "j" and a later one, nth = 5 takes the older (wrapping) one and
    // leaves the later one in the ring.
    {
        CHOP_KinetraLink back;
        ASSERT_EQ(back.feed(lead.data(), (int)lead.size()), (int)lead.size());
        ASSERT_EQ(back.takePacket(0), 1);
        const Bytes later = jPacket(1, 0, 1);
        const Bytes both = j + later;
        ASSERT_EQ(back.feed(both.data(), (int)both.size()), (int)both.size());
        ASSERT_EQ(back.takePacket(5), 1);
        float w[2] = {};
        EXPECT_EQ(back.decodePacket(2, w, nullptr, 0, 0), 1);
        EXPECT_FLOAT_EQ(w[0], -175.68f);
        EXPECT_EQ(w[1], 0.0f);
        EXPECT_EQ(back.getCount(), (int)later.size());
    }
    // A full ring without a complete packet yields nothing until emptied.
    const Bytes full(CHOP_KinetraLink::RING_SIZE, 0x22);
    link.feed(full.data(), (int)full.size());
    EXPECT_EQ(link.feed(j.data(), (int)j.size()), 0);
    EXPECT_EQ(link.takePacket(0), 0);
    link.flushInput();
    link.feed(j.data(), (int)j.size());
    EXPECT_EQ(link.takePacket(0), 1);
}

TEST(CHOP_KinetraTest, Angles)
{
    const struct {
        int a, b, c, turns;
        float zero;
        int zeroActive;
        double want;
    } rows[] = {
        {0, 64, 0, 0, 0, 0, -175.68},   {0, 1, 0, 0, 0, 0, 2.88},
        {-128, 0, 0, 0, 0, 0, -2.88},   {0, 64, 0, 1, 0, 1, 184.32},
        {0, 0, 64, 1, 0, 0, 23040},     {0, 1, 64, 1, 0, 0, -23037.12},
        {0, 32, 0, 0, -100, 1, -167.84}, {0, 32, 0, 0, 100, 1, -7.84},
        {0, 0, 1, 1, 400, 1, -40},
        // Below -180 the wrap keeps the sign of angle + 180 (C's fmod):
        // -184.32 + 180 = -4.32, fmod(-4.32, 360) - 180 = -184.32 again,
        // where a floored modulo would give 175.68.
        {0, -64, 0, 0, 0, 0, -184.32},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.a) + " " + std::to_string(r.b) + " " +
                     std::to_string(r.c));
        EXPECT_NEAR(CHOPkinetraAngle(r.a, r.b, r.c, r.turns, r.zero, r.zeroActive), r.want,
                    1e-3);
    }
}

} // namespace
