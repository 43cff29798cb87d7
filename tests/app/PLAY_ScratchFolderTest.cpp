// The player's scratch folders (the synth's "kelvosynth-" folder and the
// program's "kelvotmp-" folder, both in $TMPDIR) go with the player however
// it ends: quitting, the embedding host's quit message, and the signals
// that ask a program to end. Folders of earlier players that were killed
// outright go when the next player starts.
#include "tests/support/KvPlayerProcess.h"
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXWindow.h"
#include "tests/support/KvXvfb.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <dirent.h>
#include <cstring>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> namesIn(const std::string &dir)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

pid_t startPlayer(const std::string &home, const std::string &tmp)
{
    const std::string program = kvtest::buildDir() + "/bin/kelvoplayer";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        setenv("KELVO_NO_CONSOLE", "1", 1);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
        execl(program.c_str(), program.c_str(), (char *)nullptr);
        _exit(127);
    }
    return pid;
}

// The message an embedding host sends the player's window to make it quit.
void sendQuitMessage(Display *d, Window w)
{
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_KELVO_QUIT", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 0x1234;
    e.xclient.data.l[1] = 0x5678;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

// The id of a process that has ended.
pid_t goneProcess()
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace

TEST(PLAY_ScratchFolderTest, EveryWayOutRemovesThePlayersScratchFolders)
{
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    struct Case {
        const char *name;
        int signal; // 0: q, -1: the quit message
        int status;
    } cases[] = {{"q", 0, 0},
                 {"the quit message", -1, 0},
                 {"SIGTERM", SIGTERM, 128 + SIGTERM},
                 {"SIGINT", SIGINT, 128 + SIGINT},
                 {"SIGHUP", SIGHUP, 128 + SIGHUP}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::ScratchDir scratch;
        const std::string tmp = scratch.file("tmp"), home = scratch.file("home");
        ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        // What killed players left, and a folder of another program.
        const std::string gone = std::to_string(goneProcess());
        for (const std::string &stale :
             {"kelvosynth-" + gone + "-Stale0", "kelvotmp-" + gone + "-Stale0"}) {
            ASSERT_EQ(mkdir((tmp + "/" + stale).c_str(), 0700), 0);
            ASSERT_TRUE(kvtest::writeFile(tmp + "/" + stale + "/left", "x"));
        }
        const std::string other = "kelvosynthesis-" + gone + "-Other0";
        ASSERT_EQ(mkdir((tmp + "/" + other).c_str(), 0700), 0);

        pid_t pid = startPlayer(home, tmp);
        ASSERT_GT(pid, 0);
        Window w = 0;
        kvtest::waitUntil(
            [&]() {
                w = kvtest::findMappedWindow(d, DefaultRootWindow(d), "KelvoPlayer 015");
                return w != 0 || kvtest::waitStatus(pid, 0) != -1;
            },
            20000);
        ASSERT_NE(w, 0u) << "no player window";
        kvtest::waitSplashGone(d);
        // The synth chooser's jump list names the program's own folder,
        // which makes it.
        XTestFakeMotionEvent(d, -1, 600, 300, CurrentTime);
        kvtest::typeKey(d, XK_o, true);
        const std::string self = std::to_string(pid);
        auto ownFolders = [&]() {
            int n = 0;
            for (const std::string &f : namesIn(tmp))
                if (f.rfind("kelvosynth-" + self + "-", 0) == 0 ||
                    f.rfind("kelvotmp-" + self + "-", 0) == 0)
                    n++;
            return n;
        };
        EXPECT_TRUE(kvtest::waitUntil([&]() { return ownFolders() == 2; },
                                      10000))
            << ::testing::PrintToString(namesIn(tmp));
        // The stale ones went when it started.
        EXPECT_EQ(ownFolders() + 1, int(namesIn(tmp).size()))
            << ::testing::PrintToString(namesIn(tmp));

        int status = -1;
        if (c.signal == 0) {
            // The chooser has the keys now: Escape closes it first. On a
            // loaded machine the chooser may still hold the keys when q
            // comes, so q is typed again until the program ends.
            kvtest::typeKey(d, XK_Escape, false);
            usleep(500000);
            for (int tries = 0; tries < 15 && status == -1; tries++) {
                XTestFakeMotionEvent(d, -1, 600, 300, CurrentTime);
                kvtest::typeKey(d, XK_q, false);
                status = kvtest::waitStatus(pid, 1000);
            }
        } else {
            if (c.signal < 0)
                sendQuitMessage(d, w);
            else
                kill(pid, c.signal);
            status = kvtest::waitStatus(pid, 15000);
        }
        if (status == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(namesIn(tmp), std::vector<std::string>{other});
    }
    XCloseDisplay(d);
}
