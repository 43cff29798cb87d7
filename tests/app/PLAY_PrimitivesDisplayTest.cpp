// The player on synths of generated geometry. Its viewer shows a sphere, a
// tube, a torus, a super-quadric and a circle, each where a numpy
// projection of the shape's own equation through the synth's camera puts
// it (bounding boxes within a few pixels); and a particle operator's cloud,
// lifted by its external force, where a numpy transcription of its steps
// puts it; and panel buttons showing composite images; and a spot light's
// cone on a floor, where a numpy model of its projected cone puts each
// level. The synths are packed from fixture folders of tests/app/data by
// kvpack; the pictures are kept.
#include "tests/support/KvSlowBuild.h"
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

// Which of the window's pixels belong to a shape: a lit grey on the viewer's
// black, dark at the silhouette.
bool grabShapes(Display *d, Window w, int width, int height, std::vector<unsigned char> &rgb,
                std::vector<bool> &shape)
{
    if (!kvtest::grabPixels(d, w, 0, 0, width, height, rgb))
        return false;
    shape.assign(size_t(width) * size_t(height), false);
    for (size_t i = 0; i < shape.size(); i++)
        shape[i] = kvtest::litGrey(&rgb[i * 3]);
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

// The player on a synth packed from a fixture folder of tests/app/data,
// under the tests' X server; the window is found once it maps at full size.
class PlayerOnSynth {
public:
    PlayerOnSynth(kvtest::XvfbServer &x, const std::string &fixture)
    {
        const std::string synth = myHome.file(fixture + ".kvs");
        if (kvtest::runCommand("'" + kvtest::buildDir() + "/bin/kvpack' -s '" +
                               kvtest::sourceDir() + "/tests/app/data/" + fixture + "' '" +
                               synth + "'") != 0)
            return;
        const std::string program = kvtest::buildDir() + "/bin/kelvoplayer";
        myPid = fork();
        if (myPid == 0) {
            setenv("HOME", myHome.path().c_str(), 1);
            setenv("KELVO_NO_CONSOLE", "1", 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            execl(program.c_str(), program.c_str(), synth.c_str(), (char *)nullptr);
            _exit(127);
        }
        myDisplay = XOpenDisplay(x.display().c_str());
        if (myDisplay)
            kvtest::waitUntil(
                [&]() {
                    myWindow = kvtest::findMappedWindow(myDisplay, DefaultRootWindow(myDisplay),
                                                        "KelvoPlayer 015");
                    return myWindow != 0;
                },
                10000);
        // The view is the player's own once the start-up splash is gone.
        if (myWindow)
            kvtest::waitSplashGone(myDisplay);
        XWindowAttributes attrs;
        mySized = myWindow && XGetWindowAttributes(myDisplay, myWindow, &attrs) &&
                  attrs.width == 1280 && attrs.height == 720;
    }
    ~PlayerOnSynth()
    {
        if (myPid > 0) {
            kill(myPid, SIGKILL);
            waitpid(myPid, nullptr, 0);
        }
        if (myDisplay)
            XCloseDisplay(myDisplay);
    }
    PlayerOnSynth(const PlayerOnSynth &) = delete;
    PlayerOnSynth &operator=(const PlayerOnSynth &) = delete;

    // Empty when the player did not come up as a 1280 x 720 window.
    std::string why() const
    {
        if (myPid <= 0 || !myDisplay)
            return "the synth was not packed or the player not started";
        if (!myWindow)
            return "no mapped window named \"KelvoPlayer 015\"";
        return mySized ? "" : "the window is not 1280 x 720";
    }
    // The picture and its shape pixels. The default panel (below the
    // 20-pixel menu bar) draws its raised 1-pixel frame over the edges of
    // the viewer it holds: that frame is grey but no shape of the scene.
    bool grab(std::vector<unsigned char> &rgb, std::vector<bool> &shape) const
    {
        if (!grabShapes(myDisplay, myWindow, 1280, 720, rgb, shape))
            return false;
        const int top = 20, bottom = 719, right = 1279;
        for (int x = 0; x <= right; x++)
            shape[size_t(top) * 1280 + size_t(x)] = shape[size_t(bottom) * 1280 + size_t(x)] = false;
        for (int y = top; y <= bottom; y++)
            shape[size_t(y) * 1280] = shape[size_t(y) * 1280 + size_t(right)] = false;
        return true;
    }

private:
    kvtest::ScratchDir myHome;
    pid_t myPid = -1;
    Display *myDisplay = nullptr;
    Window myWindow = 0;
    bool mySized = false;
};

// The viewer's region of the player's window (the default panel's layout):
// left, top, width and height.
bool viewerRegion(int &left, int &top, int &width, int &height)
{
    std::string out, name;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                               "/tests/app/player_panel_model.py' --viewer 0 20 1280 700",
                           &out) != 0)
        return false;
    std::istringstream region(out);
    return bool(region >> name >> left >> top >> width >> height);
}

// Runs a model of tests/app on the viewer's region (its four arguments);
// false when it failed.
bool viewModel(const char *script, int left, int top, int width, int height, std::string &out)
{
    return kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() + "/tests/app/" +
                                  script + "' " + std::to_string(left) + " " +
                                  std::to_string(top) + " " + std::to_string(width) + " " +
                                  std::to_string(height),
                              &out) == 0;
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
    int left = 0, top = 0, vw = 0, vh = 0;
    ASSERT_TRUE(viewerRegion(left, top, vw, vh));
    std::string out, name;
    ASSERT_TRUE(viewModel("primitives_view.py", left, top, vw, vh, out)) << out;
    std::map<std::string, PixelBox> expected;
    std::istringstream lines(out);
    PixelBox b;
    while (lines >> name >> b.x0 >> b.y0 >> b.x1 >> b.y1)
        expected[name] = b;
    ASSERT_EQ(expected.size(), 5u) << out;

    PlayerOnSynth player(x, "primitives");
    ASSERT_EQ(player.why(), "");
    // The view is drawn some frames after the window maps: wait until every
    // shape shows.
    std::vector<unsigned char> rgb;
    std::vector<bool> shape;
    std::map<std::string, PixelBox> got;
    kvtest::waitUntil(
        [&]() {
            got.clear();
            if (!player.grab(rgb, shape))
                return true;
            for (const auto &e : expected) {
                PixelBox g;
                if (shapeBox(shape, 1280, 720, e.second, 8, g))
                    got[e.first] = g;
            }
            return got.size() >= expected.size();
        },
        10000, 40);
    EXPECT_TRUE(kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_primitives.png", 1280, 720,
                                 rgb));
    for (const auto &e : expected) {
        SCOPED_TRACE(e.first);
        auto found = got.find(e.first);
        ASSERT_NE(found, got.end()) << "nothing drawn near the expected box";
        const PixelBox &want = e.second, &have = found->second;
        // Meshes of a few rows and columns fall inside the smooth shape by
        // up to about two pixels in a view 400 pixels wide, and by as much
        // more as the view is wider.
        const double slack = 3.0 * std::max(1.0, vw / 400.0);
        EXPECT_NEAR(have.x0, want.x0, slack);
        EXPECT_NEAR(have.y0, want.y0, slack);
        EXPECT_NEAR(have.x1, want.x1, slack);
        EXPECT_NEAR(have.y1, want.y1, slack);
        // The head light shines along the view: where a shape's surface
        // faces the camera (the middle of every shape but the torus, whose
        // middle is its hole) it is lit fully, not dark as a surface whose
        // normals point inward or away.
        if (e.first != "torus") {
            const size_t cx = size_t((want.x0 + want.x1) / 2), cy = size_t((want.y0 + want.y1) / 2);
            const unsigned char *c = &rgb[(cy * 1280 + cx) * 3];
            EXPECT_GE(std::min({c[0], c[1], c[2]}), 200) << "the middle is not lit";
        }
    }
    // The shapes are drawn, not the whole region: the viewer's centre
    // between them stays background.
    const unsigned char *centre =
        &rgb[(size_t(top + vh / 2 - 40) * 1280 + size_t(left + vw / 2 - 60)) * 3];
    EXPECT_LT(int(centre[0]) + centre[1] + centre[2], 60);
}

// A particle operator on the twelve points of a circle, with an external
// force of (0, 2, 0): its particles rise off the circle. Once the cloud is
// steady (every particle born after the first have died, life 2 s) the mean
// of its lit pixels lies where the transcription of the operator's steps
// puts it, well above the circle's own points where a cloud drawn from a
// stale picture of its first frame stays.
TEST(PLAY_PrimitivesDisplayTest, ParticlesRiseUnderTheirExternalForce)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    int left = 0, top = 0, vw = 0, vh = 0;
    ASSERT_TRUE(viewerRegion(left, top, vw, vh));
    std::string out, word;
    ASSERT_TRUE(viewModel("particle_cloud_ref.py", left, top, vw, vh, out)) << out;
    std::istringstream ref(out);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, sx = 0, sy = 0;
    ASSERT_TRUE(bool(ref >> word >> x0 >> y0 >> x1 >> y1 >> word >> sx >> sy)) << out;

    PlayerOnSynth player(x, "particles");
    ASSERT_EQ(player.why(), "");
    // The player plays in real time: 5 s after its first picture of the
    // cloud, the cloud is steady (a slow build takes a while to start).
    std::vector<unsigned char> rgb;
    std::vector<bool> shape;
    kvtest::waitUntil(
        [&]() {
            if (!player.grab(rgb, shape))
                return true;
            for (int y = top; y < top + vh; y++)
                for (int px = left; px < left + vw; px++)
                    if (shape[size_t(y) * 1280 + size_t(px)])
                        return true;
            return false;
        },
        10000, 40);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ASSERT_TRUE(player.grab(rgb, shape));
    EXPECT_TRUE(kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_particles.png", 1280, 720, rgb));
    double mx = 0, my = 0;
    int n = 0;
    for (int y = top; y < top + vh; y++)
        for (int px = left; px < left + vw; px++)
            if (shape[size_t(y) * 1280 + size_t(px)]) {
                mx += px;
                my += y;
                n++;
            }
    ASSERT_GT(n, 50) << "no particle cloud in the viewer";
    mx /= n;
    my /= n;
    // Lines end a pixel apart from the sampled streaks of the reference;
    // a wider view draws the same streaks larger.
    const double tolerance = 6.0 * std::max(1.0, vw / 400.0);
    EXPECT_GE(mx, x0 - tolerance);
    EXPECT_LE(mx, x1 + tolerance);
    EXPECT_GE(my, y0 - tolerance);
    EXPECT_LE(my, y1 + tolerance);
    EXPECT_LT(my, sy - 0.5 * (sy - y1)) << "the cloud did not rise off its circle";
}

// Every primitive type in one scene (tests/app/data/allprims): NURB and
// Bezier curves open and closed, a NURB sphere and torus (closed one way
// and both ways), a metaball, text, polygon and mesh grids, a polygon
// circle, a tube, a sphere, particles and an open polygon, the circles and
// grids facing away from the camera. Each object's lit pixels inside its
// cell of the viewer match allprims_view.py's numpy projection of its own
// equation filled or stroked with Pillow: filled shapes to an intersection
// over union of 0.9 (dark limbs and faceting differ by a pixel), strokes
// and particles within 2 pixels of the reference both ways; the text shows.
// A pass that leaves lighting, texturing or a normal behind for the next
// object, or a face lit only from its front, leaves an object dark here.
TEST(PLAY_PrimitivesDisplayTest, EveryPrimitiveTypeDrawsInOneScene)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    int left = 0, top = 0, vw = 0, vh = 0;
    ASSERT_TRUE(viewerRegion(left, top, vw, vh));
    std::string out;
    ASSERT_TRUE(viewModel("allprims_view.py", left, top, vw, vh, out)) << out;
    struct Object {
        std::string name, kind;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    std::vector<Object> objects;
    std::vector<std::string> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        Object o;
        if (line.rfind("object ", 0) == 0 &&
            words >> first >> o.name >> o.kind >> o.x0 >> o.y0 >> o.x1 >> o.y1)
            objects.push_back(o);
        else if (!line.empty())
            rows.push_back(line);
    }
    ASSERT_EQ(objects.size(), 15u) << out;
    ASSERT_EQ(rows.size(), size_t(vh));
    // The reference's label at a window pixel.
    auto label = [&](int px, int py) { return rows[size_t(py - top)][size_t(px - left)]; };

    PlayerOnSynth player(x, "allprims");
    ASSERT_EQ(player.why(), "");
    std::vector<unsigned char> rgb;
    std::vector<bool> shape;
    // Every object but the text has reference pixels; wait until each
    // shows some lit pixels of its own.
    kvtest::waitUntil(
        [&]() {
            if (!player.grab(rgb, shape))
                return true;
            size_t shown = 0;
            for (const Object &o : objects) {
                int lit = 0;
                for (int py = o.y0; py < o.y1; py++)
                    for (int px = o.x0; px < o.x1; px++)
                        lit += shape[size_t(py) * 1280 + size_t(px)];
                shown += lit > 5;
            }
            return shown == objects.size();
        },
        10000, 40);
    EXPECT_TRUE(kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_allprims.png", 1280, 720, rgb));
    auto lit = [&](int px, int py) { return bool(shape[size_t(py) * 1280 + size_t(px)]); };
    for (size_t k = 0; k < objects.size(); k++) {
        const Object &o = objects[k];
        SCOPED_TRACE(o.name);
        const char letter = char('a' + k);
        // Whether a pixel of the picture (want) or the reference (!want)
        // lies within 2 pixels of (px, py) inside the cell.
        auto near = [&](int px, int py, bool want) {
            for (int dy = -2; dy <= 2; dy++)
                for (int dx = -2; dx <= 2; dx++) {
                    const int qx = px + dx, qy = py + dy;
                    if (qx < o.x0 || qx >= o.x1 || qy < o.y0 || qy >= o.y1)
                        continue;
                    if (want ? lit(qx, qy) : label(qx, qy) == letter)
                        return true;
                }
            return false;
        };
        int both = 0, either = 0, drawn = 0, ref = 0, drawnNear = 0, refNear = 0;
        for (int py = o.y0; py < o.y1; py++)
            for (int px = o.x0; px < o.x1; px++) {
                const bool d = lit(px, py), r = label(px, py) == letter;
                both += d && r;
                either += d || r;
                drawn += d;
                ref += r;
                if (o.kind == "stroke" || o.kind == "dots") {
                    drawnNear += d && near(px, py, false);
                    refNear += r && near(px, py, true);
                }
            }
        if (o.kind == "fill") {
            ASSERT_GT(either, 0);
            EXPECT_GE(double(both) / either, 0.9) << drawn << " pixels drawn, " << ref << " expected";
        } else if (o.kind == "text") {
            EXPECT_GE(drawn, 200) << "the text does not show";
        } else {
            ASSERT_GT(ref, 0);
            EXPECT_GE(drawn, 1) << "nothing drawn";
            EXPECT_GE(double(drawnNear) / std::max(drawn, 1), 0.9) << "drawn off the reference";
            EXPECT_GE(double(refNear) / ref, 0.9) << "the reference is not covered";
        }
    }
}

// Two custom-look buttons of a control panel show composite images: a
// colour ramp and a file image reading its default source, the program's
// default map. The file's button shows the map as Pillow decodes it,
// stretched bilinearly over the button (within a few units: the image
// library's resampling is its own); the ramp's is not the panel's
// background but runs from light to dark down the button. A third button
// shows its default disk image, the same map named "$KT/Map/default.tif",
// read at the synth's trust from the program's own resources.
TEST(PLAY_PrimitivesDisplayTest, PanelButtonsShowCompositeImages)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    // The buttons' cells where the gallery's model of the panel layout
    // puts them in the synth's panel (a row of three 120 x 100 buttons and
    // a view, scaled to the host area below the menu bar).
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/app/gallery/panel_layout_model.py' '" +
                                     kvtest::sourceDir() + "/tests/app/data/copimages' 0 20 1280 700",
                                 &out),
              0);
    std::map<std::string, std::pair<int, int>> centres;
    std::istringstream model(out);
    for (std::string line; std::getline(model, line);) {
        std::istringstream words(line);
        std::string name, kind;
        int x = 0, y = 0, cw = 0, ch = 0;
        if (words >> name >> kind >> x >> y >> cw >> ch && kind == "cell")
            centres[name.substr(0, name.find('.'))] = {x + cw / 2, y + ch / 2};
    }
    ASSERT_EQ(centres.count("btn1") + centres.count("btn2") + centres.count("btn3"), 3u) << out;
    const int w = 240, h = 200;
    out.clear();
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/app/cop_image_ref.py' " + std::to_string(w) + " " +
                                     std::to_string(h),
                                 &out),
              0);
    std::vector<std::string> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), size_t(h));

    PlayerOnSynth player(x, "copimages");
    ASSERT_EQ(player.why(), "");
    const int fx = centres["btn2"].first - w / 2, fy = centres["btn2"].second - h / 2;
    const int rx = centres["btn1"].first - w / 2, ry = centres["btn1"].second - h / 2;
    std::vector<unsigned char> rgb;
    std::vector<bool> shape;
    auto at = [&](int px, int py, int c) { return int(rgb[(size_t(py) * 1280 + size_t(px)) * 3 + c]); };
    const int dx = centres["btn3"].first - w / 2, dy = centres["btn3"].second - h / 2;
    // The mean difference from the reference over a button at (bx, by).
    auto mapDifference = [&](int bx, int by) {
        double sum = 0;
        for (int py = 0; py < h; py++)
            for (int px = 0; px < w; px++)
                for (int c = 0; c < 3; c++)
                    sum += std::abs(at(bx + px, by + py, c) -
                                    std::stoi(rows[size_t(py)].substr(size_t(px * 6 + c * 2), 2),
                                              nullptr, 16));
        return sum / (w * h * 3);
    };
    double file = 1e9, disk = 1e9;
    kvtest::waitUntil(
        [&]() {
            if (!player.grab(rgb, shape))
                return true;
            file = mapDifference(fx, fy);
            disk = mapDifference(dx, dy);
            return file <= 4.0 && disk <= 4.0;
        },
        10000, 40);
    EXPECT_TRUE(kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_copimages.png", 1280, 720, rgb));
    EXPECT_LE(file, 4.0) << "the file image's button does not show the default map";
    EXPECT_LE(disk, 4.0) << "the disk image's button does not show the default map";
    // The ramp: rows a quarter and three quarters down the button.
    auto rowMean = [&](int py) {
        double sum = 0;
        for (int px = 0; px < w; px++)
            sum += at(rx + px, ry + py, 0) + at(rx + px, ry + py, 1) + at(rx + px, ry + py, 2);
        return sum / (3 * w);
    };
    EXPECT_GT(rowMean(h / 4) - rowMean(3 * h / 4), 60.0) << "the ramp's button shows no ramp";
}

// A spot light aimed at the middle of a floor grid that faces the camera,
// with the synth's start script switching its viewer's projected textures
// and spotlights on: the cone lights a round patch that fades out over its
// fall-off band, level for level where a numpy model of the light, its
// projected cone texture and the default material puts it, and leaves the
// floor beyond it black. A viewer that only cut the light off at the
// grid's corners drew the patch as the grid's squares.
TEST(PLAY_PrimitivesDisplayTest, ASpotLightsItsConeOnTheFloor)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    kvtest::XvfbServer x(1280, 720);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    int left = 0, top = 0, vw = 0, vh = 0;
    ASSERT_TRUE(viewerRegion(left, top, vw, vh));
    std::string out;
    ASSERT_TRUE(viewModel("spotlight_view.py", left, top, vw, vh, out)) << out;
    struct Sample {
        int x, y, red;
    };
    std::vector<Sample> want;
    std::istringstream lines(out);
    for (Sample s; lines >> s.x >> s.y >> s.red;)
        want.push_back(s);
    ASSERT_GT(want.size(), 50u) << out;

    PlayerOnSynth player(x, "spotlight");
    ASSERT_EQ(player.why(), "");
    std::vector<unsigned char> rgb;
    std::vector<bool> shape;
    auto red = [&](const Sample &s) { return int(rgb[(size_t(s.y) * 1280 + size_t(s.x)) * 3]); };
    auto matches = [&]() {
        for (const Sample &s : want)
            if (std::abs(red(s) - s.red) > 8)
                return false;
        return true;
    };
    // The view is drawn some frames after the window maps, and first
    // without the start script's display option.
    kvtest::waitUntil([&]() { return !player.grab(rgb, shape) || matches(); }, 10000, 40);
    EXPECT_TRUE(kvtest::writePng(kvtest::buildDir() + "/kelvoplayer_spotlight.png", 1280, 720,
                                 rgb));
    int lit = 0, falling = 0, dark = 0;
    for (const Sample &s : want) {
        SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
        EXPECT_NEAR(red(s), s.red, 8);
        lit += s.red > 150;
        falling += s.red > 10 && s.red < 140;
        dark += s.red == 0;
    }
    // The row crosses the bright core, the fall-off and the dark floor.
    EXPECT_GT(lit, 5);
    EXPECT_GE(falling, 3);
    EXPECT_GT(dark, 20);
}
