// Real-time playback in the running player: the transport takes each frame
// from the clock and waits for the next one, so a still synth played in
// real time costs next to nothing (it used to step the frame about a
// million times a second and keep a whole core busy).
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXWindow.h"
#include "tests/support/KvXvfb.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// User and system CPU time of a process, in seconds; -1 when it cannot be
// read.
double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return -1;
    // The fields after the command name, which is in parentheses.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; i++) {
        if (i == 14)
            utime = std::stoul(field);
        if (i == 15)
            stime = std::stoul(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The last "stepped/s" figure the frame counter wrote to the log.
double lastSteppedPerSecond(const std::string &log)
{
    double stepped = -1;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(" stepped/s");
        const size_t from = line.find(", ");
        if (line.rfind("frame counter:", 0) == 0 && at != std::string::npos &&
            from != std::string::npos && from < at)
            stepped = std::atof(line.substr(from + 2, at - from - 2).c_str());
    }
    return stepped;
}

// A still synth played in real time (the user's start script turns the
// mode on): over six seconds the player uses under 5 % of a core (times
// the slow factor of a sanitizer build), and the
// frame counter shows no more frames stepped than the rate plays.
TEST(PLAY_RealTimeTest, AStillSynthInRealTimeLeavesTheCoreIdle)
{
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    kvtest::ScratchDir home;
    const std::string synth = home.file("still.kvs");
    ASSERT_EQ(kvtest::runCommand("'" + kvtest::buildDir() + "/bin/kvpack' -s '" +
                                 kvtest::sourceDir() + "/tests/app/data/primitives' '" + synth +
                                 "'"),
              0);
    ASSERT_EQ(mkdir(home.file("kelvo").c_str(), 0755), 0);
    ASSERT_TRUE(kvtest::writeFile(home.file("kelvo/start.cmd"), "fplayback -r on\n"));
    const std::string log = home.file("player.log");
    const std::string program = kvtest::buildDir() + "/bin/kelvoplayer";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.path().c_str(), 1);
        setenv("KELVO_NO_CONSOLE", "1", 1);
        setenv("KELVO_FRAME_COUNTER", "1", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        if (!freopen(log.c_str(), "w", stderr))
            _exit(126);
        execl(program.c_str(), program.c_str(), synth.c_str(), (char *)nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    Window w = 0;
    kvtest::waitUntil(
        [&]() {
            w = kvtest::findMappedWindow(d, DefaultRootWindow(d), "KelvoPlayer 015");
            return w != 0;
        },
        10000);
    XCloseDisplay(d);
    // Start-up done and the first frames drawn (the frame counter has
    // written its first line), then six seconds measured.
    kvtest::waitUntil(
        [&]() {
            std::string text;
            return kvtest::readFile(log, text) &&
                   text.find("frame counter:") != std::string::npos;
        },
        10000, 50);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const double before = cpuSeconds(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(6));
    const double after = cpuSeconds(pid);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_NE(w, 0u) << "no mapped window named \"KelvoPlayer 015\"";
    ASSERT_GE(before, 0.0);
    ASSERT_GE(after, 0.0);
    std::string text;
    kvtest::readFile(log, text);
    const double share = (after - before) / wall;
    const double stepped = lastSteppedPerSecond(text);
    std::printf("real-time mode, still synth: %.1f %% of a core, %.1f frames stepped/s\n",
                share * 100.0, stepped);
    // A sanitizer build spends several times the work on each frame drawn
    // and each wait: the bound grows with it, still far below the whole
    // core that stepping without waiting takes.
    EXPECT_LT(share, 0.05 * kvtest::slowBuildFactor()) << text;
    EXPECT_GT(stepped, 0.0) << text;
    EXPECT_LE(stepped, 61.0) << text;
}

} // namespace
