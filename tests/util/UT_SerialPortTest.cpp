#include "util/UT_SerialPort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal pair: the port opens the slave side by name; the test
// plays the device on the master side.
struct Line {
    int master = -1, slave = -1;
    std::string name;
    Line()
    {
        char buf[256];
        if (openpty(&master, &slave, buf, nullptr, nullptr) == 0)
            name = buf;
    }
    ~Line()
    {
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
    }
    void send(const std::string &s)
    {
        ASSERT_EQ(::write(master, s.data(), s.size()), ssize_t(s.size()));
        tcdrain(master);
        usleep(20000);
    }
    std::string receive()
    {
        usleep(20000);
        char buf[256];
        int flags = fcntl(master, F_GETFL);
        fcntl(master, F_SETFL, flags | O_NONBLOCK);
        ssize_t n = ::read(master, buf, sizeof buf);
        fcntl(master, F_SETFL, flags);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }
};

} // namespace

TEST(UT_SerialPortTest, SettingsAppliedAndRestored)
{
    struct Case {
        int stop, wantStop;
    } clamps[] = {{5, 2}, {0, 1}, {2, 2}, {1, 1}};
    for (const Case &c : clamps) {
        UT_SerialPort p(19200, 8, 0, c.stop);
        EXPECT_EQ(p.getStopBits(), c.wantStop);
    }

    Line line;
    ASSERT_FALSE(line.name.empty());
    termios before;
    ASSERT_EQ(tcgetattr(line.slave, &before), 0);

    UT_SerialPort port(9600, 7, 2, 2);
    ASSERT_EQ(port.open(line.name.c_str(), 2), 1);
    EXPECT_EQ(port.open(line.name.c_str(), 2), 1); // already open
    termios during;
    ASSERT_EQ(tcgetattr(line.slave, &during), 0);
    // A pseudo-terminal keeps the rate and stop bits (it always carries
    // 8-bit bytes without parity; those settings are checked on the record
    // below).
    EXPECT_EQ(cfgetospeed(&during), speed_t(B9600));
    EXPECT_TRUE(during.c_cflag & CSTOPB);
    EXPECT_FALSE(during.c_lflag & ICANON);

    EXPECT_EQ(port.setBaudRate(38400), 1);
    ASSERT_EQ(tcgetattr(line.slave, &during), 0);
    EXPECT_EQ(cfgetospeed(&during), speed_t(B38400));
    EXPECT_EQ(port.getBaud(), 9600);
    EXPECT_EQ(port.setBaudRate(12345), 0);

    port.close();
    termios after;
    ASSERT_EQ(tcgetattr(line.slave, &after), 0);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(port.write("x", 1), 0);
}

TEST(UT_SerialPortTest, ConfigRecord)
{
    Line line;
    ASSERT_FALSE(line.name.empty());
    SYS_SerialConfig c;
    ASSERT_EQ(SYSserialGetConfig(line.slave, &c), 0);
    struct Case {
        int baud, size, parity, stop;
        int wantSize, wantParity;
    } cases[] = {{9600, 7, 2, 2, 7, 2}, {19200, 8, 0, 1, 8, 0},
                 {57600, 5, 1, 1, 5, 1}, {1200, 9, 7, 1, 5, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.baud);
        ASSERT_EQ(SYSserialConfigure(&c, k.baud, k.size, k.parity, k.stop), 0);
        EXPECT_EQ(SYSserialGetBaud(&c), k.baud);
        EXPECT_EQ(SYSserialGetByteSize(&c), k.wantSize);
        EXPECT_EQ(SYSserialGetParity(&c), k.wantParity);
        EXPECT_EQ(SYSserialGetStopBits(&c), k.stop);
    }
    EXPECT_EQ(SYSserialConfigure(&c, 12345, 8, 0, 1), -1);
    EXPECT_EQ(SYSserialGetBaud(&c), 1200);
}

TEST(UT_SerialPortTest, ReadAheadAndTransfer)
{
    Line line;
    ASSERT_FALSE(line.name.empty());
    UT_SerialPort port(19200, 8, 0, 1);
    ASSERT_EQ(port.open(line.name.c_str(), 2), 1);

    char buf[16];
    EXPECT_EQ(port.read(buf, 4), 0); // nothing there: at once, empty
    EXPECT_EQ(port.dataAvailable(), 0);

    line.send("ABCDE");
    EXPECT_EQ(port.dataAvailable(), 1);
    EXPECT_EQ(port.dataAvailable(), 1); // still the same held byte
    // A read of 0 bytes has no room for the held byte: storing it in
    // buf[0] would write past the caller's buffer, so the byte stays held
    // for the next read instead of being handed over and dropped.
    EXPECT_EQ(port.read(buf, 0), 0);
    EXPECT_EQ(port.read(buf, 1), 1);
    EXPECT_EQ(buf[0], 'A');
    EXPECT_EQ(port.dataAvailable(), 1);
    EXPECT_EQ(port.read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "BCDE");

    EXPECT_EQ(port.write("hello", 5), 5);
    EXPECT_EQ(line.receive(), "hello");

    // A device that answers a request.
    line.send("?");
    ASSERT_EQ(port.read(buf, 16), 1);
    EXPECT_EQ(buf[0], '?');
    EXPECT_EQ(port.write("OK\r", 3), 3);
    EXPECT_EQ(line.receive(), "OK\r");
}

TEST(UT_SerialPortTest, OpenFailures)
{
    UT_SerialPort port(19200, 9, 0, 1);
    EXPECT_EQ(port.open("/nonexistent/tty", 2), 0);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.open("/dev/null", 2), 0); // not a terminal
    Line line;
    ASSERT_FALSE(line.name.empty());
    testing::internal::CaptureStderr();
    EXPECT_EQ(port.open(line.name.c_str(), 2), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unsupported data bit size 9\n");
    // The line is held for one port at a time: a second open of it fails
    // until the first port lets it go.
    UT_SerialPort second(19200, 8, 0, 1);
    EXPECT_EQ(second.open(line.name.c_str(), 2), 0);
    EXPECT_FALSE(second.isOpen());
    port.close();
    EXPECT_EQ(second.open(line.name.c_str(), 2), 1);
    second.close();
    UT_SerialPort badRate(12345, 8, 0, 1);
    EXPECT_EQ(badRate.open(line.name.c_str(), 2), 0);
    EXPECT_TRUE(badRate.isOpen()); // stays open until closed
    badRate.close();
}
