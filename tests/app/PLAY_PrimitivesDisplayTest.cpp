// The player on a synth of generated primitives: its viewer shows a
// sphere, a tube, a torus, a super-quadric and a circle, each where a numpy
// projection of the shape's own equation through the synth's camera puts
// it (bounding boxes within a few pixels). The synth is packed from the
// fixture folder tests/app/data/primitives by kvpack; the picture is kept.
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXWindow.h"
#include "tests/support/KvXvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One shape's pixel bounding box, right and bottom exclusive.
struct PixelBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Which of the window's pixels belong to a shape: the viewer lights the
// white shapes with its head light on black, so a shape's pixel is a grey
// (channels within a few steps of each other) above black, dark at the
// silhouette; its guides are drawn in colour.
bool grabShapes(Display *d, Window w, int width, int height, std::vector<unsigned char> &rgb,
                std::vector<bool> &shape)
{
    XImage *image =
        XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    rgb.assign(size_t(width) * size_t(height) * 3, 0);
    shape.assign(size_t(width) * size_t(height), false);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const unsigned long p = XGetPixel(image, x, y);
            unsigned char *c = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            c[0] = (unsigned char)((p & image->red_mask) >> 16);
            c[1] = (unsigned char)((p & image->green_mask) >> 8);
            c[2] = (unsigned char)(p & image->blue_mask);
            const int lo = std::min({c[0], c[1], c[2]}), hi = std::max({c[0], c[1], c[2]});
            shape[size_t(y) * size_t(width) + size_t(x)] = hi >= 8 && hi - lo <= 12;
        }
    XDestroyImage(image);
    return true;
}

// The box of the shape pixels joined (side by side or corner to corner) to
// those inside the expected box, searched within `margin` pixels around it;
// guides drawn near a shape but apart from it (the grid at the origin) do not
// count. False when there are none.
bool shapeBox(const std::vector<bool> &shape, int width, int height, const PixelBox &want,
              int margin, PixelBox &got)
{
    const int x0 = std::max(0, int(std::floor(want.x0)) - margin);
    const int y0 = std::max(0, int(std::floor(want.y0)) - margin);
    const int x1 = std::min(width, int(std::ceil(want.x1)) + margin);
    const int y1 = std::min(height, int(std::ceil(want.y1)) + margin);
    const int w = x1 - x0;
    if (w <= 0 || y1 <= y0)
        return false;
    auto isShape = [&](int x, int y) { return bool(shape[size_t(y) * size_t(width) + size_t(x)]); };
    std::vector<bool> seen(size_t(w) * size_t(y1 - y0), false);
    std::vector<std::pair<int, int>> todo;
    for (int y = std::max(y0, int(std::floor(want.y0))); y < std::min(y1, int(std::ceil(want.y1))); y++)
        for (int x = std::max(x0, int(std::floor(want.x0))); x < std::min(x1, int(std::ceil(want.x1))); x++)
            if (isShape(x, y)) {
                seen[size_t(y - y0) * size_t(w) + size_t(x - x0)] = true;
                todo.emplace_back(x, y);
            }
    bool any = false;
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        if (!any) {
            got = {double(x), double(y), double(x + 1), double(y + 1)};
            any = true;
        }
        got.x0 = std::min(got.x0, double(x));
        got.y0 = std::min(got.y0, double(y));
        got.x1 = std::max(got.x1, double(x + 1));
        got.y1 = std::max(got.y1, double(y + 1));
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const int nx = x + dx, ny = y + dy;
                if (nx < x0 || nx >= x1 || ny < y0 || ny >= y1)
                    continue;
                const size_t k = size_t(ny - y0) * size_t(w) + size_t(nx - x0);
                if (!seen[k] && isShape(nx, ny)) {
                    seen[k] = true;
                    todo.emplace_back(nx, ny);
                }
            }
    }
    return any;
}

} // namespace

TEST(PLAY_PrimitivesDisplayTest, GeneratedPrimitivesAppearWhereTheCameraProjectsThem)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    // The viewer's region of the window, then each shape's expected box.
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/app/player_panel_model.py' --viewer 0 20 1280 700",
                                 &out),
              0);
    std::istringstream region(out);
    std::string name;
    int left = 0, top = 0, vw = 0, vh = 0;
    ASSERT_TRUE(bool(region >> name >> left >> top >> vw >> vh)) << out;
    out.clear();
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/app/primitives_view.py' " + std::to_string(left) +
                                     " " + std::to_string(top) + " " + std::to_string(vw) +
                                     " " + std::to_string(vh),
                                 &out),
              0);
    std::map<std::string, PixelBox> expected;
    std::istringstream lines(out);
    PixelBox b;
    while (lines >> name >> b.x0 >> b.y0 >> b.x1 >> b.y1)
        expected[name] = b;
    ASSERT_EQ(expected.size(), 5u) << out;

    kvtest::ScratchDir home;
    const std::string synth = home.file("primitives.kvs");
    ASSERT_EQ(kvtest::runCommand("'" + kvtest::buildDir() + "/bin/kvpack' -s '" +
                                 kvtest::sourceDir() + "/tests/app/data/primitives' '" + synth +
                                 "'"),
              0);
    const std::string program = kvtest::buildDir() + "/bin/kelvoplayer";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.path().c_str(), 1);
        setenv("KELVO_NO_CONSOLE", "1", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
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
    // The view is drawn some frames after the window maps: wait until every
    // shape shows.
    std::vector<unsigned char> rgb;
    std::vector<bool> shape;
    std::map<std::string, PixelBox> got;
    XWindowAttributes attrs;
    const bool sized = w && XGetWindowAttributes(d, w, &attrs) && attrs.width == 1280 &&
                       attrs.height == 720;
    for (int i = 0; sized && i < 250 && got.size() < expected.size(); i++) {
        got.clear();
        if (!grabShapes(d, w, attrs.width, attrs.height, rgb, shape))
            break;
        for (const auto &e : expected) {
            PixelBox g;
            if (shapeBox(shape, attrs.width, attrs.height, e.second, 8, g))
                got[e.first] = g;
        }
        if (got.size() < expected.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(d);
    ASSERT_NE(w, 0u) << "no mapped window named \"KelvoPlayer 015\"";
    ASSERT_TRUE(sized) << "the window is not 1280 x 720";
    EXPECT_TRUE(kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_primitives.png", 1280, 720,
                                 rgb));
    for (const auto &e : expected) {
        SCOPED_TRACE(e.first);
        auto found = got.find(e.first);
        ASSERT_NE(found, got.end()) << "nothing drawn near the expected box";
        const PixelBox &want = e.second, &have = found->second;
        // Meshes of a few rows and columns fall inside the smooth shape by
        // up to about two pixels here.
        EXPECT_NEAR(have.x0, want.x0, 3.0);
        EXPECT_NEAR(have.y0, want.y0, 3.0);
        EXPECT_NEAR(have.x1, want.x1, 3.0);
        EXPECT_NEAR(have.y1, want.y1, 3.0);
        // The head light shines along the view: where a shape's surface
        // faces the camera (the middle of every shape but the torus, whose
        // middle is its hole) it is lit fully, not dark as a surface whose
        // normals point inward or away.
        if (e.first != "torus") {
            const size_t cx = size_t((want.x0 + want.x1) / 2), cy = size_t((want.y0 + want.y1) / 2);
            const unsigned char *c = &rgb[(cy * size_t(attrs.width) + cx) * 3];
            EXPECT_GE(std::min({c[0], c[1], c[2]}), 200) << "the middle is not lit";
        }
    }
    // The shapes are drawn, not the whole region: the viewer's centre
    // between them stays background.
    const unsigned char *centre =
        &rgb[(size_t(top + vh / 2 - 40) * 1280 + size_t(left + vw / 2 - 60)) * 3];
    EXPECT_LT(int(centre[0]) + centre[1] + centre[2], 60);
}
