// The real player on its own X server, driven as a user drives it: keys,
// clicks and presses through the XTest extension, its windows found by
// title, their places and pixels read from the server. The tests of the
// player's windows and dialogs share it.
#pragma once

#include "tests/support/KvPlayerProcess.h"
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXWindow.h"
#include "tests/support/KvXvfb.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace kvtest {

inline void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Names a standard stream to startPlayerWith as closed, as the shell's
// ">&-" leaves it.
const char theClosedStream[] = "&-";

// Starts the player with these arguments and environment settings (a null
// value unsets the name), its standard output and error in files when
// named (closed when named theClosedStream), in cwd when given; answers
// its process id. The console is left as a user has it.
inline pid_t startPlayerWith(const std::string &home,
                      const std::vector<std::string> &args,
                      const std::vector<std::pair<std::string, const char *>> &env,
                      const std::string &out = "", const std::string &err = "",
                      const std::string &cwd = "")
{
    const std::string program = buildDir() + "/bin/kelvoplayer";
    pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        if (out == theClosedStream)
            close(1);
        else if (!out.empty() && !freopen(out.c_str(), "w", stdout))
            _exit(126);
        if (err == theClosedStream)
            close(2);
        else if (!err.empty() && !freopen(err.c_str(), "w", stderr))
            _exit(126);
        setenv("HOME", home.c_str(), 1);
        for (const auto &e : env) {
            if (e.second)
                setenv(e.first.c_str(), e.second, 1);
            else
                unsetenv(e.first.c_str());
        }
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// A top-level window's place on the screen and size.
struct WindowBox {
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

struct RunningPlayer {
    explicit RunningPlayer(int width = 1280, int height = 720) : x(width, height) {}
    XvfbServer x;
    ScratchDir home, cwd;
    pid_t pid = -1;
    Display *d = nullptr;

    // Starts the program in cwd with these arguments and waits for its
    // window (and the start-up splash over it to go).
    bool start(const std::vector<std::string> &args = {})
    {
        if (!x.ok())
            return false;
        pid = startPlayerWith(home.path(), args, {{"KELVO_NO_CONSOLE", "1"}}, "", "", cwd.path());
        d = XOpenDisplay(x.display().c_str());
        XWindowAttributes a;
        int sx, sy;
        return d && pid > 0 && window("KelvoPlayer 015", a, sx, sy) && waitSplashGone(d);
    }
    // The mapped window of that title, waited for at most 20 s (of a
    // plain build).
    Window window(const char *title, XWindowAttributes &a, int &sx, int &sy)
    {
        Window w = 0;
        if (!waitUntil(
                [&]() { return (w = findMappedWindow(d, DefaultRootWindow(d), title)) != 0; },
                20000, 40))
            return 0;
        Window child;
        if (!XGetWindowAttributes(d, w, &a))
            return 0;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &sx, &sy, &child);
        return w;
    }
    WindowBox box(const char *title)
    {
        WindowBox b;
        XWindowAttributes a;
        b.id = window(title, a, b.x, b.y);
        b.width = a.width;
        b.height = a.height;
        return b;
    }
    // The window's place and size now.
    WindowBox boxOf(Window w)
    {
        WindowBox b;
        XWindowAttributes a;
        Window child;
        b.id = w;
        if (!XGetWindowAttributes(d, w, &a))
            return WindowBox();
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &b.x, &b.y, &child);
        b.width = a.width;
        b.height = a.height;
        return b;
    }
    bool gone(const char *title)
    {
        return waitUntil([&]() { return !findMappedWindow(d, DefaultRootWindow(d), title); },
                         15000, 50);
    }
    // The mapped top-level windows, lowest first (the server's stacking).
    std::vector<Window> stacking()
    {
        std::vector<Window> out;
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        XSync(d, False);
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n; i++) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
                    out.push_back(children[i]);
            }
            if (children)
                XFree(children);
        }
        return out;
    }
    void move(int px, int py)
    {
        XTestFakeMotionEvent(d, -1, px, py, CurrentTime);
        XFlush(d);
        sleepMs(150);
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
        XFlush(d);
        sleepMs(150);
    }
    void click(int px, int py)
    {
        move(px, py);
        button(true);
        button(false);
    }
    void key(KeySym k, bool alt = false) { typeKey(d, k, alt); }
    void altKey(KeySym k) { key(k, true); }
    // The screen's pixels inside the rectangle as RGB rows from the top;
    // empty when it could not be read.
    std::vector<unsigned char> grab(int px, int py, int w, int h)
    {
        std::vector<unsigned char> rgb;
        grabPixels(d, DefaultRootWindow(d), px, py, w, h, rgb);
        return rgb;
    }
    // Writes the whole screen as a PNG file in the build folder, named
    // after the running test and the tag, for a person to look at.
    void screenshot(const std::string &tag)
    {
        const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
        const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = t ? std::string(t->test_suite_name()) + "." + t->name() : "shot";
        writePng(buildDir() + "/" + name + "." + tag + ".png", w, h, grab(0, 0, w, h));
    }
    // The exit status once the program ended within ms, else -1.
    int exitStatus(int ms)
    {
        int status = -1;
        waitUntil(
            [&]() {
                int raw = 0;
                if (waitpid(pid, &raw, WNOHANG) != pid)
                    return false;
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                pid = -1;
                return true;
            },
            ms, 50);
        return status;
    }
    ~RunningPlayer()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (d)
            XCloseDisplay(d);
    }
};

// Pixels of the rgb rows within tolerance of the colour.
inline int countColour(const std::vector<unsigned char> &rgb, int r, int g, int b,
                       int tolerance = 8)
{
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (std::abs(rgb[i] - r) <= tolerance && std::abs(rgb[i + 1] - g) <= tolerance &&
            std::abs(rgb[i + 2] - b) <= tolerance)
            n++;
    return n;
}

} // namespace kvtest
