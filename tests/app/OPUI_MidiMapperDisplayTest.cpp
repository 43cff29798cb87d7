// The MIDI Device Mapper in the running program on its own X server: the
// Dialogs menu opens the window "MIDI Device Mapper", the window closes
// when asked as a window manager asks, and the listen and tap keys typed
// into the player window time a tempo that the key store keeps.
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXWindow.h"
#include "tests/support/KvXvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace midimapper_display {

void pauseMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void clickAt(Display *d, int x, int y)
{
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XFlush(d);
    pauseMs(150);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    pauseMs(150);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    pauseMs(150);
}

void keyEvent(Display *d, KeySym key, bool down)
{
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), down ? True : False,
                      CurrentTime);
    XFlush(d);
}

// The first mapped window of that title within ms (of a plain build); 0
// when none showed.
Window waitWindow(Display *d, const char *title, int ms)
{
    Window w = 0;
    kvtest::waitUntil(
        [&]() { return (w = kvtest::findMappedWindow(d, DefaultRootWindow(d), title)) != 0; },
        ms, 50);
    return w;
}

// The stored text of a key-store value named name below folder, or "".
std::string storedValue(const std::string &folder, const std::string &name)
{
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename() == name) {
            std::string text;
            kvtest::readFile(it->path().string(), text);
            return text;
        }
    return "";
}

} // namespace midimapper_display

TEST(OPUI_MidiMapperDisplayTest, DialogsMenuOpensTheMapperAndItsKeysTimeATempo)
{
    using namespace midimapper_display;
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    kvtest::ScratchDir home;
    const std::string program = kvtest::buildDir() + "/bin/kelvoplayer";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
        setenv("KELVO_NO_CONSOLE", "1", 1);
        if (!freopen(home.file("out.txt").c_str(), "w", stdout) ||
            !freopen(home.file("err.txt").c_str(), "w", stderr))
            _exit(126);
        execl(program.c_str(), program.c_str(), (char *)nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    Window player = waitWindow(d, "KelvoPlayer 015", 15000);
    Window mapper = 0;
    bool closed = false;
    // Clicks reach the menu bar once the start-up splash over it is gone.
    if (player && kvtest::waitSplashGone(d)) {
        pauseMs(kvtest::scaledMs(1500));
        // A click on "Dialogs", then on its fifth entry "MIDI Device
        // Mapper..."; a busy machine may miss a step, so a few tries.
        for (int attempt = 0; attempt < 4 && !mapper; attempt++) {
            clickAt(d, 160, 10);
            pauseMs(kvtest::scaledMs(1000));
            clickAt(d, 180, 124);
            mapper = waitWindow(d, "MIDI Device Mapper", 8000);
            if (!mapper)
                clickAt(d, 700, 300); // takes a menu left open down
        }
    }
    XWindowAttributes attrs = {};
    if (mapper && XGetWindowAttributes(d, mapper, &attrs)) {
        // A picture of the window for the test's artifacts.
        pauseMs(kvtest::scaledMs(1000));
        std::vector<unsigned char> rgb;
        if (kvtest::grabPixels(d, mapper, 0, 0, attrs.width, attrs.height, rgb))
            kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_midi_mapper.png",
                             attrs.width, attrs.height, rgb);
    }
    if (mapper) {
        // Listen held while tapping twice, 1 s apart: a bar of 1 s is 240
        // beats a minute (the program times the taps when it handles them,
        // so a loaded machine moves it somewhat).
        XSetInputFocus(d, player, RevertToParent, CurrentTime);
        clickAt(d, 600, 300);
        keyEvent(d, XK_comma, true);
        pauseMs(100);
        for (int tap = 0; tap < 2; tap++) {
            keyEvent(d, XK_period, true);
            pauseMs(50);
            keyEvent(d, XK_period, false);
            pauseMs(950);
        }
        keyEvent(d, XK_comma, false);
        pauseMs(kvtest::scaledMs(500));

        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = mapper;
        ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, mapper, False, NoEventMask, &ev);
        XFlush(d);
        closed = kvtest::waitUntil(
            [&]() {
                return !kvtest::findMappedWindow(d, DefaultRootWindow(d),
                                                 "MIDI Device Mapper");
            },
            3000, 50);
    }
    const std::string bpm = storedValue(home.file("config"), "bpm");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(d);
    ASSERT_NE(player, 0u) << "the player never showed its window";
    std::string err;
    kvtest::readFile(home.file("err.txt"), err);
    ASSERT_NE(mapper, 0u) << "the Dialogs menu opened no \"MIDI Device Mapper\"\n"
                          << err;
    EXPECT_TRUE(closed) << "the mapper window stayed open";
    // The stored text is the type line, then the tempo.
    const size_t nl = bpm.find('\n');
    ASSERT_NE(nl, std::string::npos) << "no tempo was stored: " << bpm;
    const double tempo = std::atof(bpm.c_str() + nl + 1);
    EXPECT_GT(tempo, 150.0) << bpm;
    EXPECT_LT(tempo, 600.0) << bpm;
    // The presets file was made with the default mapping.
    std::string pref;
    EXPECT_TRUE(kvtest::readFile(home.file("kelvo/mididevice.pref"), pref));
}

namespace midimapper_display {

// The window's pixels as 0xRRGGBB words, rows top first; empty when the
// window could not be read.
std::vector<unsigned long> windowPixels(Display *d, Window w, int &width,
                                        int &height)
{
    std::vector<unsigned long> px;
    XWindowAttributes a = {};
    if (!XGetWindowAttributes(d, w, &a))
        return px;
    XImage *im = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height),
                           AllPlanes, ZPixmap);
    if (!im)
        return px;
    width = a.width;
    height = a.height;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            px.push_back(XGetPixel(im, x, y) & 0xffffff);
    XDestroyImage(im);
    return px;
}

void savePixels(const std::string &path, const std::vector<unsigned long> &px,
                int width, int height)
{
    std::vector<unsigned char> rgb;
    for (unsigned long p : px) {
        rgb.push_back((unsigned char)(p >> 16));
        rgb.push_back((unsigned char)(p >> 8));
        rgb.push_back((unsigned char)p);
    }
    kvtest::writePng(path, width, height, rgb);
}

// Counts of dark (text) pixels and of background-grey pixels in a
// rectangle of the window. The page's grey is the background colour,
// grey60 (153).
struct Tally {
    int dark = 0, grey = 0, other = 0, all = 0;
};

Tally tally(const std::vector<unsigned long> &px, int width, int x0, int y0,
            int x1, int y1)
{
    Tally t;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const unsigned long p = px[size_t(y) * size_t(width) + size_t(x)];
            const int r = int(p >> 16) & 255, g = int(p >> 8) & 255, b = int(p) & 255;
            const int hi = std::max(r, std::max(g, b));
            const int lo = std::min(r, std::min(g, b));
            t.all++;
            if (hi < 0x30)
                t.dark++;
            else if (hi - lo < 8 && lo >= 153 - 4 && hi <= 153 + 4)
                t.grey++;
            else
                t.other++;
        }
    return t;
}

} // namespace midimapper_display

// Switching the mapper's pages: the Sliders page shows every row's label
// as dark text on the page's grey (the column was left unpainted, black,
// and the Device page showed through below the rows), its scroll bar
// brings the last rows into view, and switching on to the Bank page, which
// holds eight rows, leaves nothing of the slider rows below them.
TEST(OPUI_MidiMapperDisplayTest, PagesShowTheirLabelsAndNothingOfThePageBefore)
{
    using namespace midimapper_display;
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    kvtest::ScratchDir home;
    const std::string program = kvtest::buildDir() + "/bin/kelvoplayer";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
        setenv("KELVO_NO_CONSOLE", "1", 1);
        if (!freopen(home.file("out.txt").c_str(), "w", stdout) ||
            !freopen(home.file("err.txt").c_str(), "w", stderr))
            _exit(126);
        execl(program.c_str(), program.c_str(), (char *)nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    Window player = waitWindow(d, "KelvoPlayer 015", 15000);
    Window mapper = 0;
    if (player && kvtest::waitSplashGone(d)) {
        pauseMs(kvtest::scaledMs(1500));
        for (int attempt = 0; attempt < 4 && !mapper; attempt++) {
            clickAt(d, 160, 10);
            pauseMs(kvtest::scaledMs(1000));
            clickAt(d, 180, 124);
            mapper = waitWindow(d, "MIDI Device Mapper", 8000);
            if (!mapper)
                clickAt(d, 700, 300);
        }
    }
    int sx = 0, sy = 0;
    Window child;
    if (mapper)
        XTranslateCoordinates(d, mapper, DefaultRootWindow(d), 0, 0, &sx, &sy,
                              &child);
    // The page strip's "Sliders" and "Bank" buttons; the page below it.
    std::vector<unsigned long> sliders, scrolled, bank;
    int w = 0, h = 0;
    if (mapper) {
        pauseMs(kvtest::scaledMs(1000));
        clickAt(d, sx + 88, sy + 165);
        pauseMs(kvtest::scaledMs(1500));
        sliders = windowPixels(d, mapper, w, h);
        // The foot of the list's scroll bar, at the window's right edge:
        // the last rows come into view.
        clickAt(d, sx + w - 11, sy + 592);
        pauseMs(kvtest::scaledMs(1500));
        scrolled = windowPixels(d, mapper, w, h);
        clickAt(d, sx + 193, sy + 165);
        pauseMs(kvtest::scaledMs(1500));
        bank = windowPixels(d, mapper, w, h);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(d);
    ASSERT_NE(mapper, 0u) << "the Dialogs menu opened no \"MIDI Device Mapper\"";
    ASSERT_FALSE(sliders.empty());
    ASSERT_FALSE(bank.empty());
    ASSERT_GE(w, 420);
    ASSERT_GE(h, 600);
    savePixels(kvtest::buildDir() + "/kelvoplayer_midi_mapper_sliders.png",
               sliders, w, h);
    savePixels(kvtest::buildDir() + "/kelvoplayer_midi_mapper_bank.png", bank,
               w, h);

    // The label column (between the level bars and the pattern fields), in
    // bands one row high: each holds a label's text on the grey.
    const int labelX0 = 32, labelX1 = 92, top = 185, rowH = 21;
    for (int band = 0; band < 19; band++) {
        SCOPED_TRACE(testing::Message() << "slider row " << band + 1);
        const Tally t = tally(sliders, w, labelX0, top + band * rowH, labelX1,
                              top + (band + 1) * rowH);
        EXPECT_GE(t.dark, 5) << "no label text";
        EXPECT_GT(t.grey, t.all / 2) << "the label's background is not the page's";
    }
    // Scrolled to its end, the list shows other labels, each still on the
    // page's grey.
    ASSERT_EQ(scrolled.size(), sliders.size());
    int changed = 0;
    for (int y = top; y < top + 19 * rowH; y++)
        for (int x = labelX0; x < labelX1; x++)
            changed += sliders[size_t(y) * size_t(w) + size_t(x)] !=
                       scrolled[size_t(y) * size_t(w) + size_t(x)];
    EXPECT_GT(changed, 100) << "the slider list did not scroll";
    for (int band = 1; band < 18; band++) {
        SCOPED_TRACE(testing::Message() << "scrolled band " << band);
        const Tally t = tally(scrolled, w, labelX0, top + band * rowH, labelX1,
                              top + (band + 1) * rowH);
        EXPECT_GE(t.dark, 5) << "no label text";
        EXPECT_GT(t.grey, t.all / 2);
    }
    // Below the eight bank rows the page is its plain grey to its foot (the
    // list's scroll bar, at the right edge, left out).
    const Tally below = tally(bank, w, 10, top + 10 * rowH, w - 24, 590);
    EXPECT_EQ(below.dark + below.other, 0)
        << "the Bank page shows what was there before: " << below.dark
        << " dark and " << below.other << " other pixels of " << below.all;
}
