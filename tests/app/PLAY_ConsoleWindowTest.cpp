// The console window in the running player on its own X server: started
// with standard output on the null device (as from the desktop), an error
// the player writes shows in "Kelvo Console" at the bottom-right corner of
// the screen; Clear empties it and Close hides it. Started with standard
// output on a file, the text goes there and no window shows. Started with
// standard output closed or on the null device, the start file's text
// shows there too.
#include "tests/app/PLAY_RunningPlayer.h"

#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using Player = kvtest::RunningPlayer;
using kvtest::sleepMs;

const char theMissing[] = "/nonexistent-console-test.kvs";

// Starts the player with these arguments, its standard output on out and
// its standard error on err; 1 when its main window showed.
bool startWithConsole(Player &p, const std::vector<std::string> &args,
                      const std::string &out, const std::string &err)
{
    if (!p.x.ok())
        return false;
    p.pid = kvtest::startPlayerWith(p.home.path(), args,
                                    {{"KELVO_NO_CONSOLE", nullptr},
                                     {"KELVO_TEXT_CONSOLE", nullptr},
                                     {"KELVO_CONSOLE_LINES", nullptr}},
                                    out, err, p.cwd.path());
    p.d = XOpenDisplay(p.x.display().c_str());
    XWindowAttributes a;
    int sx, sy;
    return p.d && p.pid > 0 && p.window("KelvoPlayer 015", a, sx, sy);
}

// The same on a missing synth.
bool startOnMissingSynth(Player &p, const std::string &out, const std::string &err)
{
    return startWithConsole(p, {theMissing}, out, err);
}

// The 32-bit property of the window (first item), or -1.
long cardinalProperty(Display *d, Window w, const char *name, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    long value = -1;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, type, &actual,
                           &format, &n, &after, &data) == Success &&
        data && n == 1 && format == 32)
        value = *reinterpret_cast<long *>(data);
    if (data)
        XFree(data);
    return value;
}

// Pixels of the text colour (black) in the text area, inside its margin and
// left of its scroll bar.
int textPixels(Player &p, const kvtest::WindowBox &b)
{
    const std::vector<unsigned char> rgb =
        p.grab(b.x + 12, b.y + 12, b.width - 40, b.height - 60);
    return kvtest::countColour(rgb, 0, 0, 0, 40);
}

// The text pixels once the console's text stopped changing (each append
// shows the window again, and on a loaded machine the last line may still
// be on its way).
int settledTextPixels(Player &p, const kvtest::WindowBox &b)
{
    int before = textPixels(p, b);
    kvtest::waitUntil(
        [&]() {
            sleepMs(700);
            const int now = textPixels(p, b);
            const bool settled = now == before;
            before = now;
            return settled;
        },
        15000, 1);
    return before;
}

} // namespace

TEST(PLAY_ConsoleWindowTest, TextNobodyReadsShowsInTheConsoleWindow)
{
    Player p;
    if (!p.x.ok())
        GTEST_SKIP() << p.x.why();
    ASSERT_TRUE(startOnMissingSynth(p, "/dev/null", "/dev/null")) << "the player's window never showed";
    const kvtest::WindowBox b = p.box("Kelvo Console");
    ASSERT_NE(b.id, 0u) << "the error opened no \"Kelvo Console\" window";
    sleepMs(1000);
    p.screenshot("shown");

    // 310 by 100 dialog units of the 8-point dialog font; at the
    // bottom-right corner of the screen (there is no window manager).
    EXPECT_EQ(b.width, 465);
    EXPECT_EQ(b.height, 163);
    const int sw = DisplayWidth(p.d, DefaultScreen(p.d));
    const int sh = DisplayHeight(p.d, DefaultScreen(p.d));
    EXPECT_EQ(b.x + b.width, sw);
    EXPECT_EQ(b.y + b.height, sh);
    // Above other windows, and not focused as it maps.
    EXPECT_EQ(Atom(cardinalProperty(p.d, b.id, "_NET_WM_STATE", XA_ATOM)),
              XInternAtom(p.d, "_NET_WM_STATE_ABOVE", False));
    EXPECT_EQ(cardinalProperty(p.d, b.id, "_NET_WM_USER_TIME", XA_CARDINAL), 0);

    // The error's lines are drawn in the text area.
    EXPECT_GT(settledTextPixels(p, b), 100) << "no text drawn in the console window";

    // Clear (left of Close, along the bottom right) empties it.
    const int buttonY = b.y + b.height - 12;
    p.click(b.x + b.width - 120, buttonY);
    kvtest::waitUntil([&]() { return textPixels(p, b) == 0; }, 15000, 100);
    EXPECT_EQ(textPixels(p, b), 0) << "Clear left text in the window";
    p.screenshot("cleared");

    // Close hides it.
    p.click(b.x + b.width - 40, buttonY);
    EXPECT_TRUE(p.gone("Kelvo Console")) << "Close left the window open";
}

TEST(PLAY_ConsoleWindowTest, TextAFileReadsShowsNoWindow)
{
    Player p;
    if (!p.x.ok())
        GTEST_SKIP() << p.x.why();
    // The player writes the error on standard error.
    const std::string err = p.cwd.file("err.txt");
    ASSERT_TRUE(startOnMissingSynth(p, p.cwd.file("out.txt"), err))
        << "the player's window never showed";
    std::string text;
    kvtest::waitUntil(
        [&]() {
            return kvtest::readFile(err, text) &&
                   text.find("Cannot open file") != std::string::npos;
        },
        10000, 100);
    EXPECT_NE(text.find(std::string("Warning. Cannot open file ") + theMissing + " \n"),
              std::string::npos)
        << text;
    sleepMs(1000);
    EXPECT_EQ(kvtest::findMappedWindow(p.d, DefaultRootWindow(p.d), "Kelvo Console"), 0u)
        << "a console window showed although standard output reaches a file";
}

TEST(PLAY_ConsoleWindowTest, StartScriptTextShowsWhenStandardOutputLeadsNowhere)
{
    // Standard output closed, as a launcher may leave it, or on the null
    // device: the start file's echo lines show in the console window. A
    // closed standard output is the lowest free descriptor, which the
    // first file the player opens would take and the console then take
    // for standard output.
    const struct {
        const char *name;
        const char *out;
    } cases[] = {{"closed", kvtest::theClosedStream}, {"the null device", "/dev/null"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Player p;
        if (!p.x.ok())
            GTEST_SKIP() << p.x.why();
        ASSERT_EQ(mkdir(p.home.file("kelvo").c_str(), 0700), 0);
        ASSERT_TRUE(kvtest::writeFile(p.home.file("kelvo/start.cmd"),
                                      "echo first line of the start file\n"
                                      "echo second line of the start file\n"));
        ASSERT_TRUE(startWithConsole(p, {}, c.out, "/dev/null"))
            << "the player's window never showed";
        const kvtest::WindowBox b = p.box("Kelvo Console");
        ASSERT_NE(b.id, 0u) << "the start file's text opened no \"Kelvo Console\" window";
        EXPECT_GT(settledTextPixels(p, b), 100) << "no text drawn in the console window";
        p.screenshot(std::string("start-file-") + (c.out[0] == '&' ? "closed" : "null"));
    }
}
