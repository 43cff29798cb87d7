// The player on a synth whose COP network holds a movie COP and a movie
// material reading the synth's own movie (a data member of the archive,
// read through the door at synth trust), whose box object is textured by
// that material, and whose camera shows the same movie as its background:
// the viewer shows the movie's frame at the material's time on the box and
// the frame at the camera's time behind it. The synth is packed from
// tests/app/data/moviemat with a clip made here: one second of red, then
// one second of blue; the material sits at 1.5 seconds (blue), the camera
// at 0.5 seconds (red). The picture is kept.
#include "tests/support/KvMovieClip.h"
#include "sys/SYS_Session.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXWindow.h"
#include "tests/support/KvXvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Pixels of the region (x, y, w, h) that are the movie's pure blue, and
// those that are its pure red.
void countColours(const std::vector<unsigned char> &rgb, int width, int x0,
                  int y0, int w, int h, int &blue, int &red)
{
    blue = red = 0;
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++) {
            const unsigned char *c = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            if (c[2] >= 200 && c[0] <= 40 && c[1] <= 40)
                blue++;
            if (c[0] >= 200 && c[1] <= 40 && c[2] <= 40)
                red++;
        }
}

} // namespace

TEST(PLAY_MovieMaterialDisplayTest, BoxShowsTheMaterialsFrameOverTheCamerasBackgroundMovie)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    if (!kvtest::haveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/app/player_panel_model.py' --viewer 0 20 1280 700",
                                 &out),
              0);
    std::istringstream region(out);
    std::string name;
    int left = 0, top = 0, vw = 0, vh = 0;
    ASSERT_TRUE(bool(region >> name >> left >> top >> vw >> vh)) << out;

    kvtest::ScratchDir home;
    const std::string clip = home.file("clip.mov");
    ASSERT_EQ(kvtest::runCommand(
                  "ffmpeg -v error -y -f lavfi -i "
                  "'color=c=red:s=64x48:r=25:d=1[a];color=c=blue:s=64x48:r=25:d=1[b];"
                  "[a][b]concat' -c:v qtrle -pix_fmt rgb24 -video_track_timescale 600 '" +
                  clip + "'"),
              0);
    const std::string synth = home.file("moviemat.kvs");
    ASSERT_EQ(kvtest::runCommand("'" + kvtest::buildDir() + "/bin/kvpack' -s '" +
                                 kvtest::sourceDir() + "/tests/app/data/moviemat' '" + synth +
                                 "' '" + clip + "'"),
              0);
    // Only the archive holds the movie: the player must read it from there.
    ASSERT_EQ(std::remove(clip.c_str()), 0);
    const std::string program = kvtest::buildDir() + "/bin/kelvoplayer";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.path().c_str(), 1);
        setenv("KELVO_NO_CONSOLE", "1", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        if (SYSchangeDir("/") != 0)
            _exit(126);
        execl(program.c_str(), program.c_str(), synth.c_str(), (char *)nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    Display *d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    Window w = 0;
    for (int i = 0; i < 500 && !w; i++) {
        w = kvtest::findMappedWindow(d, DefaultRootWindow(d), "KelvoPlayer 015");
        if (!w)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<unsigned char> rgb;
    XWindowAttributes attrs;
    const bool sized = w && XGetWindowAttributes(d, w, &attrs) && attrs.width == 1280 &&
                       attrs.height == 720;
    // The box fills the middle of the view (the axes in its corner are
    // drawn in colour) and the camera's background, the frame at 0.5 s,
    // the pane beside it: wait until one grab shows both.
    int blue = 0, red = 0, bgBlue = 0, bgRed = 0;
    const int mx = left + vw / 3, my = top + vh / 3, mw = vw / 3, mh = vh / 3;
    const int want = mw * mh * 95 / 100;
    const int bx = left + vw / 20, by = top + vh / 3, bw = vw / 10, bh = vh / 3;
    for (int i = 0; sized && i < 250 && (blue < want || bgRed < bw * bh); i++) {
        if (!kvtest::grabPixels(d, w, 0, 0, attrs.width, attrs.height, rgb))
            break;
        countColours(rgb, attrs.width, mx, my, mw, mh, blue, red);
        countColours(rgb, attrs.width, bx, by, bw, bh, bgBlue, bgRed);
        if (blue < want || bgRed < bw * bh)
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(d);
    ASSERT_NE(w, 0u) << "no mapped window named \"KelvoPlayer 015\"";
    ASSERT_TRUE(sized) << "the window is not 1280 x 720";
    EXPECT_TRUE(kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_moviemat.png", 1280, 720,
                                 rgb));
    EXPECT_GE(blue, want) << "the movie's frame at 1.5 s is not on the box";
    EXPECT_EQ(red, 0) << "the frame of another time shows";
    // Beside the box, the camera's background: the frame at 0.5 s.
    EXPECT_EQ(bgRed, bw * bh) << "the background movie is not drawn";
    // The box's middle, at the view's centre, is the frame's blue.
    const unsigned char *c =
        &rgb[(size_t(top + vh / 2) * 1280 + size_t(left + vw / 2)) * 3];
    EXPECT_GE(int(c[2]), 200);
    EXPECT_LE(int(c[0]) + c[1], 80);
}
