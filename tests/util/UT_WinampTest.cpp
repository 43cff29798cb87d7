#include "util/UT_Winamp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/KvFakeMediaPlayer.h"
#include "tests/support/KvTestSupport.h"

TEST(UT_WinampTest, NoPlayer)
{
    kvtest::BusAddress none(nullptr);
    UT_Winamp *w = UTgetWinamp();
    ASSERT_EQ(w, UTgetWinamp());
    float s = 5;
    EXPECT_EQ(w->getPosition(&s), -1);
    EXPECT_EQ(s, -1.0f);
    EXPECT_EQ(w->getStatus(), 0);
    EXPECT_EQ(w->play(), -1);
    EXPECT_EQ(w->setPosition(1.0f), -1);
    w->setPlaying(1); // nothing happens, nothing fails
    w->setPlaying(0);
}

TEST(UT_WinampTest, MemoryReport)
{
    EXPECT_EQ(UTupdateMemoryStatistics(), 0);
    EXPECT_EQ(UTgetMemoryAvailable(), 0);
    // The memory in use is what the process holds resident, not the 0 of
    // a system that has no figures: Linux gives them, and the resource
    // monitor would otherwise always show 0.000 Mb. The kernel's page
    // count times the page size, read here independently.
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    ASSERT_TRUE(bool(statm >> size >> resident));
    const int64_t expected = resident * sysconf(_SC_PAGESIZE);
    const int64_t inUse = UTgetMemoryInUse();
    EXPECT_GT(inUse, 0);
    // A few pages may come or go between the two reads.
    EXPECT_NEAR(double(inUse), double(expected), 64.0 * sysconf(_SC_PAGESIZE));
    // Holding 64 MiB more, touched, shows.
    std::vector<char> block(64u << 20, 1);
    EXPECT_GT(UTgetMemoryInUse(), inUse + (48 << 20));
    EXPECT_EQ(block[block.size() / 2], 1);
    std::ostringstream os;
    UTprintMemoryUsage(os);
    EXPECT_EQ(os.str().rfind("Memory:  ", 0), 0u) << os.str();
    EXPECT_EQ(os.str().substr(os.str().size() - 7), " bytes\n");
    // The number between them is the figure in use, a whole count.
    const std::string number = os.str().substr(9, os.str().size() - 16);
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << os.str();
    EXPECT_NEAR(std::stod(number), double(UTgetMemoryInUse()), 64.0 * sysconf(_SC_PAGESIZE));
}

#ifdef KV_TEST_DBUS

TEST(UT_WinampTest, DrivesPlayerOnPrivateBus)
{
    if (!kvtest::haveProgram("dbus-daemon"))
        GTEST_SKIP() << "dbus-daemon is not installed";
    std::string out;
    ASSERT_EQ(kvtest::runCommand("dbus-daemon --session --fork "
                                 "--print-address=1 --print-pid=1",
                                 &out),
              0);
    std::istringstream lines(out);
    std::string address, pid;
    std::getline(lines, address);
    std::getline(lines, pid);
    ASSERT_FALSE(address.empty());
    {
        kvtest::BusAddress bus(address.c_str());
        UT_Winamp *w = UTgetWinamp();
        // A bus without a player: nothing to drive.
        EXPECT_EQ(w->getStatus(), 0);
        EXPECT_EQ(w->play(), -1);

        kvtest::FakePlayer player(address);
        ASSERT_TRUE(player.start());
        EXPECT_EQ(w->getStatus(), 0);
        w->setPlaying(0); // stopped: play, then pause at once
        EXPECT_EQ(player.status.load(), 3);
        EXPECT_EQ(w->getStatus(), 3);
        w->setPlaying(1);
        EXPECT_EQ(w->getStatus(), 1);
        w->setPlaying(1); // already playing: nothing
        EXPECT_EQ(player.status.load(), 1);
        w->setPlaying(0);
        EXPECT_EQ(w->getStatus(), 3);

        // Whole milliseconds, truncated; a position a count of milliseconds
        // cannot hold seeks to the nearest end of its range, one that is
        // not a number to the start.
        const struct {
            float seconds;
            long long wantMicroseconds;
        } seeks[] = {
            {1e12f, 2147483647LL * 1000},
            {-1e12f, -2147483648LL * 1000},
            {std::nanf(""), 0},
            {1.9999f, 1999000},
        };
        for (const auto &c : seeks) {
            SCOPED_TRACE(c.seconds);
            EXPECT_EQ(w->setPosition(c.seconds), 0);
            EXPECT_EQ(player.position.load(), c.wantMicroseconds);
        }
        float s = 0;
        EXPECT_EQ(w->getPosition(&s), 0);
        EXPECT_FLOAT_EQ(s, 1.999f);
        EXPECT_EQ(w->stop(), 0);
        EXPECT_EQ(w->getStatus(), 0);
    }
    kvtest::runCommand("kill " + pid);
}

#endif
