#include "si/SI_Splash.h"
#include "si/SI_WinPlacement.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXvfb.h"

#include "sys/SYS_Display.h"
#include "sys/SYS_Registry.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "util/UT_Env.h"
#include "tests/ui/UI_TestManager.h"

#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string hex(const std::vector<unsigned char> &bytes)
{
    std::string out;
    char b[3];
    for (unsigned char c : bytes) {
        snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// Keeps an environment variable as it was.
class SavedEnv {
public:
    explicit SavedEnv(const char *name) : myName(name)
    {
        const char *v = UTgetEnv(name);
        myHad = v != nullptr;
        myValue = v ? v : "";
    }
    ~SavedEnv()
    {
        if (myHad)
            UTsetEnv(myName, myValue.c_str());
        else
            UTunsetEnv(myName);
    }

private:
    const char *myName;
    bool myHad;
    std::string myValue;
};

// A UI manager without a display, whose screen the placement reads.
std::unique_ptr<UI_Manager> quietManager()
{
    return UItestManager(nullptr, nullptr);
}

} // namespace

TEST(SI_SplashTest, RowsAreThoseOfA24BitBitmap)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    // 5 pixels: 15 bytes and one pad byte a row; 4: no padding; 1 and 3:
    // one and three pad bytes.
    const int sizes[][2] = {{5, 3}, {4, 2}, {1, 4}, {3, 1}};
    for (const auto &sz : sizes) {
        const int w = sz[0], h = sz[1];
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        std::string rgba;
        for (int i = 0; i < w * h; ++i) {
            rgba += char(17 * i + 1);
            rgba += char(255 - 13 * i);
            rgba += char(7 * i + 100);
            rgba += char(i % 2 ? 255 : 64); // alpha is dropped
        }
        const std::string in = dir.file("p.rgba");
        ASSERT_TRUE(kvtest::writeFile(in, rgba));
        std::string ref;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/si/splash_ref.py' rows " +
                                         std::to_string(w) + " " +
                                         std::to_string(h) + " '" + in + "'",
                                     &ref),
                  0);
        std::vector<unsigned char> rows;
        SIsplashRows(reinterpret_cast<const unsigned char *>(rgba.data()), w,
                     h, rows);
        EXPECT_EQ(rows.size(), size_t(((w * 3 + 3) / 4) * 4 * h));
        EXPECT_EQ(hex(rows) + "\n", ref);
    }
}

// A 512 x 256 picture in the Left Half of a 1600 x 1200 display: the area
// is (4, 22, 792, 1178), the picture's corner (144, 483), and the window a
// frame wider on each side.
TEST(SI_SplashTest, CentredInThePlacementArea)
{
    kvtest::ScratchDir config;
    SavedEnv keep("XDG_CONFIG_HOME");
    UTsetEnv("XDG_CONFIG_HOME", config.path().c_str());
    std::unique_ptr<UI_Manager> manager = quietManager();
    manager->setOffscreenScreen(1600, 1200);
    SI_WinPlacement p;
    p.value("wplacement.mode")->setValue(SI_PLACE_LEFT_HALF);
    ASSERT_EQ(p.save(), 0);
    float area[4];
    p.computePlacement(&area[0], &area[1], &area[2], &area[3], 0, 0, -1, 1);
    EXPECT_EQ(std::vector<float>(area, area + 4),
              (std::vector<float>{4, 22, 792, 1178}));
    int rect[4];
    SIsplashRect(area, 512, 256, SI_SPLASH_FRAME, rect);
    EXPECT_EQ(std::vector<int>(rect, rect + 4),
              (std::vector<int>{144, 483, 512 + 2 * SI_SPLASH_FRAME,
                                256 + 2 * SI_SPLASH_FRAME}));
    UIresetFeelState();
}

TEST(SI_SplashTest, ShowsTheLogoAndRepaintsOnExpose)
{
    kvtest::XvfbServer x(1600, 1200);
    if (!x.ok())
        GTEST_SKIP() << "no Xvfb: " << x.why();
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir config;
    SavedEnv keepConfig("XDG_CONFIG_HOME");
    SavedEnv keepKfs("KFS");
    SavedEnv keepPath("KELVO_PATH");
    UTsetEnv("XDG_CONFIG_HOME", config.path().c_str());
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    std::unique_ptr<UI_Manager> manager = quietManager();
    manager->setOffscreenScreen(1600, 1200);
    ASSERT_EQ(SYSregSetValue(SI_WinPlacement::storeKey(), "wplacement.mode",
                             SYS_REG_SZ, "2", 1),
              0);

    // Without the install root variable nothing shows. A process of its
    // own: that call takes the process's one splash, so no later call in
    // it could show one.
    UTsetEnv("KFS", config.path().c_str());
    EXPECT_EXIT(
        {
            UTunsetEnv("KFS");
            SIshowSplash("Kelvo");
            const bool none = SIsplashWindow() == 0;
            UTsetEnv("KFS", config.path().c_str());
            SIshowSplash("Kelvo");
            std::_Exit(none && SIsplashWindow() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    SIshowSplash("Kelvo");
    const unsigned long w = SIsplashWindow();
    ASSERT_NE(w, 0ul);
    SYS_Display *d = SYSopenDisplay();
    ASSERT_NE(d, nullptr);
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_EQ(SYSgetWindowGeometry(d, w, &wx, &wy, &ww, &wh), 1);
    EXPECT_EQ(wx, 144);
    EXPECT_EQ(wy, 483);
    EXPECT_EQ(ww, 512 + 2 * SI_SPLASH_FRAME);
    EXPECT_EQ(wh, 256 + 2 * SI_SPLASH_FRAME);

    // The picture's pixels as PIL reads the file.
    const int points[][2] = {{0, 0}, {256, 128}, {100, 60}, {511, 255},
                             {300, 200}};
    std::string args;
    for (const auto &pt : points)
        args += " " + std::to_string(pt[0]) + "," + std::to_string(pt[1]);
    std::string ref;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/si/splash_ref.py' pixels '" +
                                     kvtest::sourceDir() +
                                     "/data/Map/PanelLogo.tif'" + args,
                                 &ref),
              0);
    auto grabMatches = [&]() {
        std::vector<unsigned char> rgb;
        if (!SYSgrabWindowImage(d, w, ww, wh, rgb))
            return false;
        std::istringstream in(ref);
        for (const auto &pt : points) {
            int r, g, b;
            in >> r >> g >> b;
            const unsigned char *px = &rgb[size_t(pt[1] * ww + pt[0]) * 3];
            if (px[0] != r || px[1] != g || px[2] != b)
                return false;
        }
        return true;
    };
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        shown = grabMatches();
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(shown);

    // Another client paints over it: the splash paints itself again. An X
    // server keeps no copy of a window's pixels, so a picture painted only
    // once would be lost the first time anything covers it, and the first
    // paint may come before the window is mapped at all.
    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XSetWindowBackground(other, w, 0);
    XClearArea(other, w, 0, 0, 0, 0, False);
    XSync(other, False);
    EXPECT_FALSE(grabMatches());
    XClearArea(other, w, 0, 0, 0, 0, True);
    XSync(other, False);
    XCloseDisplay(other);
    shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        shown = grabMatches();
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(shown);

    SIcloseSplash();
    EXPECT_EQ(SIsplashWindow(), 0ul);
    SYSsyncDisplay(d);
    EXPECT_EQ(SYSgetWindowGeometry(d, w, &wx, &wy, &ww, &wh), 0);
    // The splash is had once a process: a second call shows nothing.
    SIshowSplash("Kelvo");
    EXPECT_EQ(SIsplashWindow(), 0ul);
    SIcloseSplash();
    // Without a splash shown, closing does nothing.
    SIcloseSplash();
    EXPECT_EQ(SIsplashWindow(), 0ul);
    SYScloseDisplay(d);
    SI_WinPlacement::resetInstance();
    UIresetFeelState();
}
