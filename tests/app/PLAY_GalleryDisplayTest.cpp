// Every synth of the gallery (tests/app/gallery, packed by its own script
// with the project's packer) played by the real program on its own X
// server: the window's pixels are compared with an independent model of
// the panel layout (tests/app/gallery/panel_layout_model.py), which puts
// every gadget in its own rectangle, and a live view keeps drawing while
// time runs.
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXWindow.h"
#include "tests/support/KvXvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The screen of a test (the player's window fills it) and the area of the
// window that hosts the synth's panel: the whole window below the menu bar.
int theGalleryW = 1280, theGalleryH = 720;
const int theMenuBarHeight = 20;
std::string galleryHost()
{
    return "0 " + std::to_string(theMenuBarHeight) + " " +
           std::to_string(theGalleryW) + " " +
           std::to_string(theGalleryH - theMenuBarHeight);
}

std::string galleryDir() { return kvtest::sourceDir() + "/tests/app/gallery"; }

std::string galleryModelScript()
{
    return galleryDir() + "/panel_layout_model.py";
}

// The source folder of a gallery synth ("default" is the player's own).
std::string gallerySynthSource(const std::string &name)
{
    return name == "default" ? kvtest::sourceDir() + "/data/synths/default"
                             : galleryDir() + "/" + name;
}

// The player on a synth, with the words given before the synth's path,
// started in the folder given (the test's own when empty).
pid_t galleryStartPlayer(const std::string &home, const std::string &synth,
                         const std::string &log,
                         const std::vector<std::string> &words = {},
                         const std::string &folder = "")
{
    const std::string program = kvtest::buildDir() + "/bin/kelvoplayer";
    std::vector<std::string> args = {program};
    args.insert(args.end(), words.begin(), words.end());
    args.push_back(synth);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("KELVO_NO_CONSOLE", "1", 1);
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(125);
        if (!freopen(log.c_str(), "w", stderr) ||
            !freopen("/dev/null", "w", stdout))
            _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

void galleryStopPlayer(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool galleryRunning(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

// The window's pixels as RGB rows from the top.
bool galleryGrab(Display *d, Window w, std::vector<unsigned char> &rgb)
{
    return kvtest::grabPixels(d, w, 0, 0, theGalleryW, theGalleryH, rgb);
}

// Whether a window shows any pixel that is not black.
bool galleryShowsSomething(Display *d, Window w)
{
    XWindowAttributes a;
    std::vector<unsigned char> rgb;
    if (!XGetWindowAttributes(d, w, &a) ||
        !kvtest::grabPixels(d, w, 0, 0, a.width, a.height, rgb))
        return false;
    return std::any_of(rgb.begin(), rgb.end(), [](unsigned char c) { return c != 0; });
}

bool galleryWritePpm(const std::string &path, const std::vector<unsigned char> &rgb)
{
    std::string bytes = "P6\n" + std::to_string(theGalleryW) + " " +
                        std::to_string(theGalleryH) + "\n255\n";
    bytes.append(rgb.begin(), rgb.end());
    return kvtest::writeFile(path, bytes);
}

// The model's rectangle of the first gadget of the kind given: "left top
// width height"; empty when it has none.
std::string galleryModelRect(const std::string &synth, const std::string &kind)
{
    std::string out;
    kvtest::runCommand("/usr/bin/python3 '" + galleryModelScript() + "' '" +
                           gallerySynthSource(synth) + "' " + galleryHost(),
                       &out);
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, k;
        int x, y, w, h;
        if (words >> name >> k >> x >> y >> w >> h && k == kind)
            return std::to_string(x) + " " + std::to_string(y) + " " +
                   std::to_string(w) + " " + std::to_string(h);
    }
    return "";
}

// The model's rectangles of every gadget of a kind, by name.
struct GalleryRect
{
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
};

// The host is "left top width height" of the panel's area in the window.
std::vector<GalleryRect> galleryModelRects(const std::string &synth,
                                           const std::string &kind,
                                           const std::string &host = galleryHost())
{
    std::string out;
    kvtest::runCommand("/usr/bin/python3 '" + galleryModelScript() + "' '" +
                           gallerySynthSource(synth) + "' " + host,
                       &out);
    std::vector<GalleryRect> rects;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        GalleryRect r;
        std::string k;
        if (words >> r.name >> k >> r.x >> r.y >> r.w >> r.h && k == kind)
            rects.push_back(r);
    }
    return rects;
}

// Pixels that differ between two grabs inside a rectangle.
int galleryChangedPixels(const std::vector<unsigned char> &a,
                  const std::vector<unsigned char> &b, int x, int y, int w,
                  int h)
{
    int changed = 0;
    for (int j = std::max(0, y); j < std::min(theGalleryH, y + h); j++)
        for (int i = std::max(0, x); i < std::min(theGalleryW, x + w); i++) {
            const size_t k = (size_t(j) * theGalleryW + i) * 3;
            if (a[k] != b[k] || a[k + 1] != b[k + 1] || a[k + 2] != b[k + 2])
                changed++;
        }
    return changed;
}


// The pointer and the first button, as a user moves and presses them.
void galleryMove(Display *d, int x, int y)
{
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void galleryButton(Display *d, bool down)
{
    XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// A pixel of a grab: red, green and blue.
struct GalleryPixel
{
    int r, g, b;
};

GalleryPixel galleryAt(const std::vector<unsigned char> &rgb, int x, int y)
{
    const size_t k = (size_t(y) * theGalleryW + x) * 3;
    return {rgb[k], rgb[k + 1], rgb[k + 2]};
}

bool galleryNear(GalleryPixel p, int r, int g, int b, int tol = 12)
{
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol &&
           std::abs(p.b - b) <= tol;
}

// The bounding box of the pixels of a colour inside a rectangle: left, top,
// width, height and the count; a count of 0 when none is there.
struct GalleryBox
{
    int x = 0, y = 0, w = 0, h = 0, count = 0;
};

GalleryBox galleryFind(const std::vector<unsigned char> &rgb, int x0, int y0,
                       int w, int h, int r, int g, int b)
{
    int left = theGalleryW, top = theGalleryH, right = -1, bottom = -1, n = 0;
    for (int y = std::max(0, y0); y < std::min(theGalleryH, y0 + h); y++)
        for (int x = std::max(0, x0); x < std::min(theGalleryW, x0 + w); x++)
            if (galleryNear(galleryAt(rgb, x, y), r, g, b)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                n++;
            }
    GalleryBox box;
    if (n) {
        box.x = left;
        box.y = top;
        box.w = right - left + 1;
        box.h = bottom - top + 1;
        box.count = n;
    }
    return box;
}

// Dark (text) pixels inside a rectangle.
int galleryDark(const std::vector<unsigned char> &rgb, int x0, int y0, int w,
                int h)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(theGalleryH, y0 + h); y++)
        for (int x = std::max(0, x0); x < std::min(theGalleryW, x0 + w); x++) {
            const GalleryPixel p = galleryAt(rgb, x, y);
            n += p.r + p.g + p.b < 3 * 70;
        }
    return n;
}

// The bounding box of the dark (text) pixels inside a rectangle.
GalleryBox galleryDarkBox(const std::vector<unsigned char> &rgb, int x0,
                          int y0, int w, int h)
{
    GalleryBox box;
    int left = theGalleryW, top = theGalleryH, right = -1, bottom = -1;
    for (int y = std::max(0, y0); y < std::min(theGalleryH, y0 + h); y++)
        for (int x = std::max(0, x0); x < std::min(theGalleryW, x0 + w); x++) {
            const GalleryPixel p = galleryAt(rgb, x, y);
            if (p.r + p.g + p.b < 3 * 70) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                box.count++;
            }
        }
    if (box.count) {
        box.x = left;
        box.y = top;
        box.w = right - left + 1;
        box.h = bottom - top + 1;
    }
    return box;
}

// A menu entry is shown in a rectangle: most of it light (its face) with
// some dark text on it.
bool galleryEntryShown(const std::vector<unsigned char> &rgb, int x0, int y0,
                       int w, int h)
{
    int light = 0, all = 0;
    for (int y = std::max(0, y0); y < std::min(theGalleryH, y0 + h); y++)
        for (int x = std::max(0, x0); x < std::min(theGalleryW, x0 + w); x++, all++) {
            const GalleryPixel p = galleryAt(rgb, x, y);
            light += p.r + p.g + p.b > 3 * 120;
        }
    return all && light > all / 2 && galleryDark(rgb, x0, y0, w, h) > 5;
}

// The rows of the first column of a menu pop-up: theMenuColumn entries a
// column, the pop-up's height shared among them.
const int theMenuColumn = 25;

struct GalleryMenuRows
{
    GalleryBox box;
    // The first column's right edge (exclusive).
    int split = 0;
    double pitch = 0;
    int top(int row) const { return box.y + int(row * pitch + 0.5); }
    // The middle of a row, for the pointer.
    int middle(int row) const { return box.y + int((row + 0.5) * pitch); }
    // The inside of a row of the first column, clear of its edges.
    void inside(int row, int &x, int &y, int &w, int &h) const
    {
        x = box.x + 2;
        w = split - 2 - x;
        y = top(row) + 3;
        h = top(row + 1) - 3 - y;
    }
};

// The first column of a pop-up of more entries than a column holds ends
// where the second column begins. The entries and the strip under them
// share one grey, so the edge is found from the entries' texts, which keep
// one margin from their entry's left edge in both columns: below the
// second column's five entries only the first column has text, and its
// right end there bounds the first column's texts; the texts of the top
// rows right of it are the second column's, whose entries begin that
// margin left of them. The pop-up's frame is left out.
GalleryMenuRows galleryMenuRows(const std::vector<unsigned char> &rgb,
                                const GalleryBox &box)
{
    const int secondRows = 5;
    GalleryMenuRows m;
    m.box = box;
    m.pitch = box.h / double(theMenuColumn);
    m.split = box.x + box.w;
    const int x0 = box.x + 2, x1 = box.x + box.w - 3;
    const int lowTop = m.top(secondRows), bottom = box.y + box.h - 2;
    const GalleryBox first = galleryDarkBox(rgb, x0, lowTop, x1 - x0, bottom - lowTop);
    if (!first.count)
        return m;
    const int right = first.x + first.w + 1;
    const GalleryBox second =
        galleryDarkBox(rgb, right, box.y + 2, x1 - right, lowTop - box.y - 2);
    if (second.count)
        m.split = second.x - (first.x - box.x);
    return m;
}

class GalleryDisplay : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        theKvs = new kvtest::ScratchDir;
        thePackOutput.clear();
        thePacked = kvtest::runCommand("/bin/sh '" + galleryDir() +
                                           "/pack.sh' '" + kvtest::buildDir() +
                                           "/bin/kvpack' '" + theKvs->path() +
                                           "'",
                                       &thePackOutput) == 0;
    }
    static void TearDownTestSuite()
    {
        delete theKvs;
        theKvs = nullptr;
    }
    void SetUp() override
    {
        if (access("/usr/bin/python3", X_OK) != 0)
            GTEST_SKIP() << "no /usr/bin/python3";
        ASSERT_TRUE(thePacked) << thePackOutput;
        theGalleryW = screenWidth;
        theGalleryH = screenHeight;
        x.reset(new kvtest::XvfbServer(theGalleryW, theGalleryH));
        if (!x->ok())
            GTEST_SKIP() << x->why();
        d = XOpenDisplay(x->display().c_str());
        ASSERT_NE(d, nullptr);
    }
    void TearDown() override
    {
        if (pid > 0)
            galleryStopPlayer(pid);
        if (d)
            XCloseDisplay(d);
    }
    // Starts the player on a packed gallery synth; its window once it shows
    // something (0 when it never did within 20 s).
    Window play(const std::string &name)
    {
        if (pid > 0)
            galleryStopPlayer(pid);
        log = home.path() + "/" + name + ".log";
        pid = galleryStartPlayer(home.path(), theKvs->path() + "/" + name + ".kvs",
                                 log, playerWords, playerFolder);
        Window w = 0;
        for (int i = 0; i < 1000 && galleryRunning(pid); i++) {
            if (!w)
                w = kvtest::findMappedWindow(d, DefaultRootWindow(d),
                                             "KelvoPlayer 015");
            if (w && galleryShowsSomething(d, w))
                return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }
    // Grabs the window until the model finds no fault (at most 20 s: the
    // synth loads after the window first shows); the model's last answer.
    std::string checkLayout(const std::string &name, Window w)
    {
        const std::string shot = home.path() + "/" + name + ".ppm";
        std::string answer = "no grab";
        std::vector<unsigned char> rgb;
        for (int i = 0; i < 40; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (!galleryGrab(d, w, rgb) || !galleryWritePpm(shot, rgb))
                continue;
            answer.clear();
            kvtest::runCommand("/usr/bin/python3 '" + galleryModelScript() +
                                   "' --check '" + gallerySynthSource(name) + "' '" +
                                   shot + "' " + galleryHost(),
                               &answer);
            if (answer == "ok\n")
                break;
        }
        if (!rgb.empty())
            kvtest::writePng(kvtest::buildDir() + "/gallery_" + name + ".png",
                             theGalleryW, theGalleryH, rgb);
        return answer;
    }

    // The synth played and laid out as the model says, with the model's
    // rectangle of its first gadget of a kind (left, top, width, height);
    // the player's window, 0 (and a failure) when any of it is missing.
    Window playLaidOut(const std::string &name, const std::string &kind,
                       int &x, int &y, int &w, int &h)
    {
        std::istringstream rect(galleryModelRect(name, kind));
        if (!(rect >> x >> y >> w >> h)) {
            ADD_FAILURE() << "no " << kind << " in the model of " << name;
            return 0;
        }
        const Window win = play(name);
        if (!win) {
            ADD_FAILURE() << "no window showing " << name;
            return 0;
        }
        const std::string answer = checkLayout(name, win);
        if (answer != "ok\n") {
            ADD_FAILURE() << name << " not laid out as the model says: "
                          << answer;
            return 0;
        }
        return win;
    }

    // The pop-up of a menu gadget whose cell is (cx, cy, cw, ch): the box of
    // the pixels below the menu bar and outside the cell that differ from
    // before, once two root grabs a tenth of a second apart agree (it is
    // fully drawn); a count of 0 when nothing showed within 10 s.
    GalleryBox popUpBox(const std::vector<unsigned char> &before, int cx, int cy,
                        int cw, int ch, std::vector<unsigned char> &rgb)
    {
        GalleryBox box;
        std::vector<unsigned char> last;
        for (int i = 0; i < 100; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!galleryGrab(d, DefaultRootWindow(d), rgb))
                continue;
            int left = theGalleryW, top = theGalleryH, right = -1, bottom = -1;
            for (int y = theMenuBarHeight + 1; y < theGalleryH; y++)
                for (int x = 0; x < theGalleryW; x++) {
                    if (x >= cx && x < cx + cw && y >= cy && y < cy + ch)
                        continue;
                    const size_t k = (size_t(y) * theGalleryW + x) * 3;
                    if (rgb[k] != before[k] || rgb[k + 1] != before[k + 1] ||
                        rgb[k + 2] != before[k + 2]) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                }
            if (right >= 0 && rgb == last) {
                box.x = left;
                box.y = top;
                box.w = right - left + 1;
                box.h = bottom - top + 1;
                box.count = 1;
                return box;
            }
            last = rgb;
        }
        return box;
    }
    // The pop-up of a menu gadget of theMenuColumn entries a column once
    // each entry of its first column shows its face and text: a loaded
    // machine may hold a half-drawn pop-up still for longer than
    // popUpBox's tenth of a second. The last box popUpBox found (a count
    // of 0 when none showed) after at most 20 s.
    GalleryBox wholePopUpBox(const std::vector<unsigned char> &before, int cx, int cy,
                             int cw, int ch, std::vector<unsigned char> &rgb)
    {
        GalleryBox box;
        kvtest::waitUntil(
            [&]() {
                box = popUpBox(before, cx, cy, cw, ch, rgb);
                if (!box.count || box.h < theMenuColumn * 10)
                    return false;
                const GalleryMenuRows m = galleryMenuRows(rgb, box);
                for (int row = 0; row < theMenuColumn; row++) {
                    int x, y, iw, ih;
                    m.inside(row, x, y, iw, ih);
                    if (!galleryEntryShown(rgb, x, y, iw, ih))
                        return false;
                }
                return true;
            },
            20000, 0);
        return box;
    }
    // The screen once it stopped changing: two grabs a fifth of a second
    // apart alike (at most 20 s); false when it never settled.
    bool settled(std::vector<unsigned char> &rgb)
    {
        std::vector<unsigned char> last;
        return kvtest::waitUntil(
            [&]() {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const bool same = galleryGrab(d, DefaultRootWindow(d), rgb) && rgb == last;
                last = rgb;
                return same;
            },
            20000, 0);
    }
    // The screen once a pop-up has gone and it stopped changing: nothing
    // below the menu bar differs from before outside the cell.
    bool popUpGone(const std::vector<unsigned char> &before, int cx, int cy,
                   int cw, int ch, std::vector<unsigned char> &rgb)
    {
        std::vector<unsigned char> last;
        const int below = theMenuBarHeight + 1;
        for (int i = 0; i < 100; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (galleryGrab(d, DefaultRootWindow(d), rgb) && rgb == last &&
                galleryChangedPixels(before, rgb, 0, below, theGalleryW,
                                     theGalleryH - below) ==
                    galleryChangedPixels(before, rgb, cx, cy, cw, ch))
                return true;
            last = rgb;
        }
        return false;
    }

    static kvtest::ScratchDir *theKvs;
    static bool thePacked;
    static std::string thePackOutput;
    int screenWidth = 1280, screenHeight = 720;
    // Words the player gets before the synth's path.
    std::vector<std::string> playerWords;
    // The folder the player starts in: its synths join the File menu's list.
    std::string playerFolder;
    std::unique_ptr<kvtest::XvfbServer> x;
    Display *d = nullptr;
    pid_t pid = -1;
    kvtest::ScratchDir home;
    std::string log;
};

kvtest::ScratchDir *GalleryDisplay::theKvs = nullptr;
bool GalleryDisplay::thePacked = false;
std::string GalleryDisplay::thePackOutput;

} // namespace

// Each synth shows every gadget where the model of the layout puts it:
// containers in their colours with nothing over them, every bank cell and
// view drawing something of its own. The buttons synth holds a container of
// three button operators (each was once the only one shown), the slider
// synths banks whose rows once lost their bars, the viewer synth a view
// beside a column that once covered it, the folder synth tabs that once
// pushed the panel over the menu bar.
TEST_F(GalleryDisplay, EverySynthShowsEveryGadgetWhereTheLayoutPutsIt)
{
    static const char *const theSynths[] = {
        "default", "row",   "column", "rows",  "nested", "buttons", "sliders",
        "knobs",   "fields", "viewer", "sized", "folder", "menu",  "menubar", "labels", "placement", "folders", "phong", "viewportmat", "longmenu",
        "hotkeys"};
    for (const char *name : theSynths) {
        SCOPED_TRACE(name);
        Window w = play(name);
        ASSERT_NE(w, 0u) << "no window showing the synth; its messages:\n"
                         << [&] {
                                std::string t;
                                kvtest::readFile(log, t);
                                return t;
                            }();
        EXPECT_EQ(checkLayout(name, w), "ok\n")
            << "(picture: build/gallery_" << name << ".png)";
    }
}

// A synth without a panel loaded from the File menu's synth list over the
// viewer synth: the whole area the old panel covered (its gadgets and its
// live view) turns to the window's black background, and stays so while
// time runs. The emptied area once kept the old picture: nothing painted
// the window's background, and nothing asked for the area to be drawn.
TEST_F(GalleryDisplay, ASynthWithoutAPanelLeavesTheOldPanelsAreaBlack)
{
    kvtest::ScratchDir folder;
    std::string packOut;
    ASSERT_EQ(kvtest::runCommand("'" + kvtest::buildDir() + "/bin/kvpack' -s '" +
                                     kvtest::sourceDir() + "/tests/app/synths/tone' '" +
                                     folder.path() + "/tone.kvs'",
                                 &packOut),
              0)
        << packOut;
    playerFolder = folder.path();
    Window w = play("viewer");
    ASSERT_NE(w, 0u);
    ASSERT_EQ(checkLayout("viewer", w), "ok\n");
    // Lit pixels below the menu bar (the bar and status line take the top
    // 20 rows).
    auto lit = [&](const std::vector<unsigned char> &rgb) {
        int n = 0;
        for (int y = 24; y < theGalleryH - 2; y++)
            for (int x = 2; x < theGalleryW - 2; x++) {
                const GalleryPixel p = galleryAt(rgb, x, y);
                n += p.r + p.g + p.b > 60;
            }
        return n;
    };
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(galleryGrab(d, w, rgb));
    ASSERT_GT(lit(rgb), 10000) << "the viewer's panel does not show";
    // File, then the list's second entry: setup.kvs, the folder's
    // tone.kvs, the viewer synth.
    galleryMove(d, 20, 10);
    galleryButton(d, true);
    galleryButton(d, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    galleryMove(d, 84, 321);
    galleryButton(d, true);
    galleryButton(d, false);
    galleryMove(d, theGalleryW - 5, theGalleryH - 5);
    kvtest::waitUntil([&]() { return galleryGrab(d, w, rgb) && lit(rgb) == 0; },
                      10000, 100);
    EXPECT_EQ(lit(rgb), 0) << "the old panel still shows after tone.kvs loaded";
    kvtest::writePng(kvtest::buildDir() + "/gallery_nopanel.png", theGalleryW,
                     theGalleryH, rgb);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(galleryGrab(d, w, rgb));
    EXPECT_EQ(lit(rgb), 0) << "something of the old panel drew again";
}

// A view in a panel keeps drawing while time runs: its pixels change from
// one grab to the next, both in the default synth and in the gallery's
// view beside a column of gadgets.
TEST_F(GalleryDisplay, AViewBesideOtherGadgetsKeepsDrawing)
{
    for (const char *name : {"default", "viewer"}) {
        SCOPED_TRACE(name);
        std::istringstream rect(galleryModelRect(name, "view"));
        int vx, vy, vw, vh;
        ASSERT_TRUE(bool(rect >> vx >> vy >> vw >> vh)) << "no view in the model";
        Window w = play(name);
        ASSERT_NE(w, 0u);
        ASSERT_EQ(checkLayout(name, w), "ok\n");
        // Three pairs of grabs: in each the view's pixels change while
        // time runs (a frame may take long on a loaded machine: the second
        // grab is taken again until the view changed, for a while).
        for (int pair = 0; pair < 3; pair++) {
            SCOPED_TRACE(pair);
            std::vector<unsigned char> a, b;
            ASSERT_TRUE(galleryGrab(d, w, a));
            kvtest::waitUntil(
                [&]() {
                    return galleryGrab(d, w, b) &&
                           galleryChangedPixels(a, b, vx, vy, vw, vh) > 50;
                },
                10000, 50);
            EXPECT_GT(galleryChangedPixels(a, b, vx, vy, vw, vh), 50)
                << "the view at " << vx << " " << vy << " " << vw << "x" << vh
                << " did not change while time ran";
        }
    }
}

namespace {

// The lit pixels of a view over its black background, its edge lines left
// out: their count and bounds, from the view's corner.
struct GalleryLit
{
    int count = 0, x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
};

GalleryLit galleryLit(const std::vector<unsigned char> &rgb, const GalleryRect &v)
{
    GalleryLit l;
    for (int y = v.y + 4; y < v.y + v.h - 4; y++)
        for (int x = v.x + 4; x < v.x + v.w - 4; x++) {
            const GalleryPixel p = galleryAt(rgb, x, y);
            if (p.r + p.g + p.b <= 60)
                continue;
            l.count++;
            l.x0 = std::min(l.x0, x - v.x);
            l.x1 = std::max(l.x1, x - v.x);
            l.y0 = std::min(l.y0, y - v.y);
            l.y1 = std::max(l.y1, y - v.y);
        }
    return l;
}

// A left drag of 80 pixels to the left from the middle of a view: the press,
// then moves of 4 pixels as the pointer reports them, the first of which only
// shows the tool's cursor; the pointer then rests in the window's corner.
void galleryDragLeft(Display *d, const GalleryRect &v)
{
    int px = v.x + v.w / 2;
    const int py = v.y + v.h / 2;
    galleryMove(d, px, py);
    galleryButton(d, true);
    for (int i = 0; i <= 20; i++)
        galleryMove(d, px -= 4, py);
    galleryButton(d, false);
    galleryMove(d, theGalleryW - 5, theGalleryH - 5);
}

} // namespace

// A left drag of 80 pixels to the left over the viewer synth's view, which
// looks through /obj/cam1, a camera whose pivot lies at the box (the origin,
// where the box moves to and fro along x): the view turns about it, so the
// box stays in the pane, away from its sides, in every grab over a period of
// its wave. With a camera without a pivot of its own the view turns about
// the eye and the box leaves the pane already by 80 pixels. Reference:
// tests/app/gallery_tumble_ref.py (camera, view transform and tumble written
// out from their descriptions, scipy's rotations) puts the box's corners at
// x 221..450, y 182..316 of the 640 x 459 pane for every place of the wave
// when the pivot is the origin, and at x 889 and more when it is the eye.
TEST_F(GalleryDisplay, ALeftDragTurnsTheViewAboutItsPivotKeepingTheBoxInThePane)
{
    int vx, vy, vw, vh;
    Window w = playLaidOut("viewer", "view", vx, vy, vw, vh);
    ASSERT_NE(w, 0u);
    const GalleryRect view{"view", vx, vy, vw, vh};
    auto lit = [&](const std::vector<unsigned char> &rgb) { return galleryLit(rgb, view); };
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(galleryGrab(d, w, rgb));
    ASSERT_GT(lit(rgb).count, 300) << "no box in the view before the drag";
    // The press, then moves of 4 pixels as the pointer reports them, the
    // first of which only shows the tool's cursor.
    galleryDragLeft(d, view);
    // Grabs over 2 s, longer than the wave's period of 1.7 s.
    for (int n = 0; n < 5; n++) {
        SCOPED_TRACE(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ASSERT_TRUE(galleryGrab(d, w, rgb));
        const GalleryLit l = lit(rgb);
        EXPECT_GT(l.count, 300) << "the box left the view";
        EXPECT_GE(l.x0, 150);
        EXPECT_LE(l.x1, vw - 150);
        EXPECT_GE(l.y0, 100);
        EXPECT_LE(l.y1, vh - 100);
        if (HasFailure()) {
            kvtest::writePng(kvtest::buildDir() + "/gallery_viewer_tumble.png",
                             theGalleryW, theGalleryH, rgb);
            break;
        }
    }
}

// A left drag of 80 pixels to the left over the views of the player's default
// synth and of the gallery's other synths that look through cameras: each
// camera pivots at what it looks at
// (its "p" the object's centre in the camera's own space, its "t" keeping
// the eye), so the view turns about the object, which stays in the middle
// of the pane. Through the same cameras without a pivot of their own
// the views turned about the eyes and the objects swung out of the panes (the
// viewportmat torus's view and the card following it went all black).
// Reference: tests/app/gallery_tumble_ref.py's camera pivoting at the box,
// run for each camera's t and r and the object it looks at.
TEST_F(GalleryDisplay, ADragOverAViewThroughACameraKeepsWhatItLooksAtInThePane)
{
    struct Case {
        const char *synth;
        size_t view; // in the model's order
    };
    const Case cases[] = {
        {"default", 0}, {"menubar", 0}, {"phong", 0}, {"viewportmat", 0}, {"viewportmat", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.synth) + " view " + std::to_string(c.view));
        const std::vector<GalleryRect> views = galleryModelRects(c.synth, "view");
        ASSERT_GT(views.size(), c.view);
        const GalleryRect &v = views[c.view];
        int vx, vy, vw, vh;
        ASSERT_NE(playLaidOut(c.synth, "view", vx, vy, vw, vh), 0u);
        galleryMove(d, theGalleryW - 5, theGalleryH - 5);
        std::vector<unsigned char> rgb;
        GalleryLit before;
        // The view's first picture (a view through a material waits for
        // the one it follows).
        kvtest::waitUntil(
            [&]() {
                return galleryGrab(d, DefaultRootWindow(d), rgb) &&
                       (before = galleryLit(rgb, v)).count > 300;
            },
            20000, 200);
        ASSERT_GT(before.count, 300) << "nothing in the view before the drag";
        galleryDragLeft(d, v);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(galleryGrab(d, DefaultRootWindow(d), rgb));
        const GalleryLit after = galleryLit(rgb, v);
        EXPECT_GT(after.count, 300) << "what the camera looks at left the view";
        // Its middle stays in the middle half of the pane each way (the
        // default synth's box moves to and fro about the middle by its wave).
        const int mx = (after.x0 + after.x1) / 2, my = (after.y0 + after.y1) / 2;
        EXPECT_GT(mx, v.w / 4);
        EXPECT_LT(mx, v.w * 3 / 4);
        EXPECT_GT(my, v.h / 4);
        EXPECT_LT(my, v.h * 3 / 4);
        if (HasFailure()) {
            kvtest::writePng(kvtest::buildDir() + "/gallery_" + c.synth + "_tumble.png",
                             theGalleryW, theGalleryH, rgb);
            break;
        }
    }
}

// The offscreen synth's view (Off Screen on, at 256 by 256) shows in a
// window of its own: mapped, the view's 256 pixels and its two pixels of
// border each way, and drawing there while the box in it turns. The
// player's window under it and its bottom-left corner (where a view drawn
// into no window of its own lands) stay as they are.
TEST_F(GalleryDisplay, AnOffScreenViewShowsInAWindowOfItsOwn)
{
    Window w = play("offscreen");
    ASSERT_NE(w, 0u);
    const Window root = DefaultRootWindow(d);
    Window view = 0;
    kvtest::waitUntil([&]() { return (view = kvtest::findMappedWindow(d, root, "view")) != 0; },
                      20000, 20);
    ASSERT_NE(view, 0u) << "no view window is mapped";
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, view, &a));
    EXPECT_EQ(a.width, 258);
    EXPECT_EQ(a.height, 258);
    int vx = 0, vy = 0;
    Window child;
    ASSERT_TRUE(XTranslateCoordinates(d, view, root, 0, 0, &vx, &vy, &child));
    // The corner of the player's window the view would have covered, clear
    // of the view's own window.
    const int cx = 0, cy = theGalleryH - 258;
    ASSERT_TRUE(vx >= 258 || vy + 258 <= cy) << "the view's window lies over the corner";
    int changed = 0, lit = 0, corner = 0;
    for (int pair = 0; pair < 3; pair++) {
        std::vector<unsigned char> before, after;
        ASSERT_TRUE(galleryGrab(d, root, before));
        // The second grab once the view drew another frame (for a while).
        kvtest::waitUntil(
            [&]() {
                return galleryGrab(d, root, after) &&
                       galleryChangedPixels(before, after, vx, vy, 258, 258) > 50;
            },
            10000, 50);
        changed = std::max(changed, galleryChangedPixels(before, after, vx, vy, 258, 258));
        corner = std::max(corner, galleryChangedPixels(before, after, cx, cy, 258, 258));
        // The panel's own background is black: lit pixels are the view's
        // box and axes.
        lit = 0;
        for (int y = vy; y < vy + 258; y++)
            for (int x = vx; x < vx + 258; x++) {
                const GalleryPixel p = galleryAt(after, x, y);
                lit += p.r + p.g + p.b > 60;
            }
    }
    EXPECT_GT(changed, 50) << "the view's window did not change while the box turned";
    EXPECT_GT(lit, 500) << "the view's window shows no view";
    EXPECT_EQ(corner, 0) << "the player's corner changed while the view turned";
}

// While a menu of the player's bar is open the offscreen synth's view
// goes on drawing in its own window only. The player's panel keeps the
// view's cell at its own, unscaled place (from the window's bottom left,
// 280 across, past the side container, and 62 up: the 258-high cell at
// the top of the 320-high root), under the side container. Each draw of
// the view alone while a menu held the player's window once put a live
// copy of the view there, gone when the menu closed.
TEST_F(GalleryDisplay, AnOffScreenViewDrawsNoCopyIntoThePlayersWindowUnderAMenu)
{
    ASSERT_NE(play("offscreen"), 0u);
    const Window root = DefaultRootWindow(d);
    Window view = 0;
    kvtest::waitUntil([&]() { return (view = kvtest::findMappedWindow(d, root, "view")) != 0; },
                      20000, 20);
    ASSERT_NE(view, 0u) << "no view window is mapped";
    int vx = 0, vy = 0;
    Window child;
    ASSERT_TRUE(XTranslateCoordinates(d, view, root, 0, 0, &vx, &vy, &child));
    const int cell = 258, cellX = 280, cellY = theGalleryH - 62 - cell;
    // The cell's pixels outside the view's own window that differ between
    // two grabs, and how many there are to compare.
    auto strays = [&](const std::vector<unsigned char> &a,
                      const std::vector<unsigned char> &b, int *count) {
        int changed = 0, n = 0;
        for (int y = cellY; y < cellY + cell; y++)
            for (int x = cellX; x < cellX + cell; x++) {
                if (x >= vx && x < vx + cell && y >= vy && y < vy + cell)
                    continue;
                n++;
                const GalleryPixel p = galleryAt(a, x, y), q = galleryAt(b, x, y);
                changed += p.r != q.r || p.g != q.g || p.b != q.b;
            }
        if (count)
            *count = n;
        return changed;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::vector<unsigned char> closed, open;
    ASSERT_TRUE(galleryGrab(d, root, closed));
    int compared = 0;
    strays(closed, closed, &compared);
    ASSERT_GT(compared, cell * cell / 4) << "the view's window covers the cell";
    const struct {
        const char *name;
        int x;
    } menus[] = {{"File", 17}, {"Options", 85}, {"Dialogs", 160}, {"Help", 225}};
    for (const auto &m : menus) {
        SCOPED_TRACE(m.name);
        galleryMove(d, m.x, 10);
        galleryButton(d, true);
        galleryButton(d, false);
        // Grabs over a second and a half while the box turns.
        int stray = 0, face = 0;
        for (int i = 0; i < 6; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            ASSERT_TRUE(galleryGrab(d, root, open));
            stray = std::max(stray, strays(closed, open, nullptr));
            face = std::max(face, galleryChangedPixels(closed, open, m.x - 10, 25, 110, 35));
        }
        EXPECT_GT(face, 200) << "the menu did not open";
        EXPECT_EQ(stray, 0) << "the view drew into the player's window";
        if (HasFailure())
            kvtest::writePng(kvtest::buildDir() + "/gallery_offscreen_" + m.name + ".png",
                             theGalleryW, theGalleryH, open);
        // A click on the player's empty right-hand side closes the menu.
        galleryMove(d, theGalleryW - 40, theGalleryH - 40);
        galleryButton(d, true);
        galleryButton(d, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
}

// On a screen taller than the panel's shape the panel scales more down
// than across: the default synth's view and containers take their shares
// of the taller host each way, as the model scales them.
class GalleryDisplayTall : public GalleryDisplay
{
protected:
    void SetUp() override
    {
        screenWidth = 1280;
        screenHeight = 1024;
        GalleryDisplay::SetUp();
    }
};

TEST_F(GalleryDisplayTall, TheDefaultSynthsViewScalesWithItsPanel)
{
    Window w = play("default");
    ASSERT_NE(w, 0u);
    EXPECT_EQ(checkLayout("default", w), "ok\n")
        << "(picture: build/gallery_default.png)";
}

// A middle press on the fields synth's X field (at 800, 170 on the tall
// screen, where a user found it) opens the drag ladder over the pointer
// while the button is held: its column of five rows in 50 % grey, and
// beside the column the panel as it was, the one addition there being the
// value's readout in black on the selected (middle) row. The ladder lies in
// the full overlay, a window of its own over the column and the readout;
// the panel's pixels put back in it were once lost there (the overlay's
// first pixel rounded outside its view) and the user saw a black box that
// hid the black readout.
TEST_F(GalleryDisplayTall, TheDragLadderShowsThePanelAndTheReadoutBesideItsColumn)
{
    int cx, cy, cw, ch;
    Window w = playLaidOut("fields", "cell", cx, cy, cw, ch);
    ASSERT_NE(w, 0u);
    galleryMove(d, theGalleryW - 5, theGalleryH - 5);
    std::vector<unsigned char> before, open;
    ASSERT_TRUE(settled(before));
    galleryMove(d, 800, 170);
    XTestFakeButtonEvent(d, 2, True, CurrentTime);
    XFlush(d);
    ASSERT_TRUE(settled(open)) << "the screen never stopped changing";
    // The column: the box of the pixels that turned 50 % grey.
    int left = theGalleryW, right = -1, top = theGalleryH, bottom = -1;
    for (int y = 0; y < theGalleryH; y++)
        for (int x = 0; x < theGalleryW; x++) {
            const GalleryPixel p = galleryAt(open, x, y), b = galleryAt(before, x, y);
            if (galleryNear(p, 127, 127, 127, 1) && !galleryNear(b, p.r, p.g, p.b, 0)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    XTestFakeButtonEvent(d, 2, False, CurrentTime);
    XFlush(d);
    ASSERT_GE(right, 0) << "no ladder column showed";
    kvtest::writePng(kvtest::buildDir() + "/gallery_fields_ladder.png", theGalleryW,
                     theGalleryH, open);
    SCOPED_TRACE("column " + std::to_string(left) + ".." + std::to_string(right) +
                 " by " + std::to_string(top) + ".." + std::to_string(bottom));
    // Rows half a unit high in a column half a unit wide.
    EXPECT_NEAR(bottom - top, 5 * (right - left), 12)
        << "not a column of five square rows";
    // Right of the column the panel has no black of its own: black there is
    // the readout, on the selected row, or pixels the ladder covered.
    const int rowTop = top + (bottom - top) * 2 / 5, rowBottom = top + (bottom - top) * 3 / 5;
    int readout = 0, covered = 0;
    for (int y = top; y <= bottom; y++)
        for (int x = right + 3; x < theGalleryW; x++) {
            const GalleryPixel p = galleryAt(open, x, y);
            if (!galleryNear(p, 0, 0, 0, 0) || galleryNear(galleryAt(before, x, y), 0, 0, 0, 0))
                continue;
            if (y > rowTop && y < rowBottom && x < right + 3 + (right - left) * 3)
                readout++;
            else
                covered++;
        }
    EXPECT_EQ(covered, 0) << "black beside the column hid the panel";
    EXPECT_GT(readout, 10) << "no black readout beside the selected row";
    EXPECT_LT(readout, (rowBottom - rowTop) * (right - left) * 3 / 2)
        << "the readout's row beside the column is a black box";
}

// The knobs and sliders synths on a 1280 by 720 and a 1280 by 1024 screen:
// the panel is wider than its host's shape in both, so it scales more
// down than across, and more on the taller screen. A knob's and a
// slider's caption, field and value part scale each way with their cell,
// as every gadget of the panel does: the value part's place and height in
// its cell, as shares of the cell's height, are the same on both screens. The parts
// once kept their aspect and took the smaller (across) factor on both
// screens: a knob the same 206 by 161 pixels at the bottom of a cell of
// 592 or 850, a row's bar 75 pixels high in a row of 128 or 183. The dial
// is drawn in its part by the part's smaller side, its width: its inner
// disc (the knob's inner colour, radius 0.7 of half that side) is 0.7 of
// the part's width across, centred in the part.
TEST_F(GalleryDisplay, KnobAndSliderPartsScaleWithTheirCells)
{
    // The default inner colour of a knob and bar colour of a slider
    // (0.32, 0.35, 0.4).
    const int body[3] = {82, 89, 102};
    // The part's box of that colour in its cell, in pixels.
    struct Shape
    {
        GalleryRect cell;
        GalleryBox box;
    };
    auto measure = [&](const std::string &name, bool knob,
                       std::vector<Shape> &shapes) {
        int x0, y0, w0, h0;
        ASSERT_NE(playLaidOut(name, "cell", x0, y0, w0, h0), 0u);
        galleryMove(d, theGalleryW - 5, 5);
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(settled(rgb)) << "the screen never stopped changing";
        kvtest::writePng(kvtest::buildDir() + "/gallery_" + name + "_" +
                             std::to_string(theGalleryH) + ".png",
                         theGalleryW, theGalleryH, rgb);
        std::vector<GalleryRect> cells = galleryModelRects(name, "cell");
        if (knob) // the dials; the wheels draw no inner colour
            cells.resize(std::min<size_t>(cells.size(), 4));
        for (const GalleryRect &c : cells) {
            SCOPED_TRACE(c.name);
            const GalleryBox b =
                galleryFind(rgb, c.x, c.y, c.w, c.h, body[0], body[1], body[2]);
            ASSERT_GT(b.count, 100) << "no " << (knob ? "dial" : "bar");
            shapes.push_back({c, b});
            if (knob) {
                EXPECT_NEAR(b.x + b.w / 2.0, c.x + c.w / 2.0, 2);
                EXPECT_NEAR(b.w, b.h, 2) << "the dial is round";
                EXPECT_NEAR(b.w, 0.7 * c.w, 0.03 * c.w);
            }
        }
    };
    const struct
    {
        const char *synth;
        bool knob;
    } synths[] = {{"knobs", true}, {"sliders", false}};
    for (const auto &s : synths) {
        SCOPED_TRACE(s.synth);
        std::vector<Shape> shapes[2];
        const int heights[2] = {720, 1024};
        for (int i = 0; i < 2; i++) {
            SCOPED_TRACE(heights[i]);
            if (pid > 0)
                galleryStopPlayer(pid);
            pid = -1;
            XCloseDisplay(d);
            d = nullptr;
            x.reset();
            theGalleryH = heights[i];
            x.reset(new kvtest::XvfbServer(theGalleryW, theGalleryH));
            ASSERT_TRUE(x->ok()) << x->why();
            d = XOpenDisplay(x->display().c_str());
            ASSERT_NE(d, nullptr);
            measure(s.synth, s.knob, shapes[i]);
        }
        ASSERT_EQ(shapes[0].size(), shapes[1].size());
        for (size_t k = 0; k < shapes[0].size(); k++) {
            SCOPED_TRACE(k);
            const Shape &a = shapes[0][k], &b = shapes[1][k];
            // The short screen's place in the tall screen's cell; the
            // frames a part draws in whole pixels are left a few pixels.
            const double sy = double(b.cell.h) / a.cell.h;
            const double px = 4;
            auto in = [](const Shape &t, double y) { return y - t.cell.y; };
            EXPECT_NEAR(in(b, b.box.y + b.box.h / 2.0),
                        in(a, a.box.y + a.box.h / 2.0) * sy, px)
                << "the part's middle";
            EXPECT_NEAR(b.box.w, a.box.w, 2);
            if (s.knob)
                continue; // a dial's height is its width
            EXPECT_NEAR(in(b, b.box.y), in(a, a.box.y) * sy, px) << "the part's top";
            EXPECT_NEAR(b.box.h, a.box.h * sy, px) << "the part's height";
        }
    }
}

// The folder synth: three tabs head the folder (Sliders, Buttons, Colour
// over a slider bank, a button bank and an orange container, each 400 by
// 100 in a folder of 420 by 160), the page its stored index names shows at
// start, and a click on a tab shows that tab's page, in its place and size
// with its gadgets drawn, the tabs staying. Pages chosen later once showed
// at the folder's corner with their gadgets unsized (an empty frame).
TEST_F(GalleryDisplay, FolderTabsShowAndSwitchPages)
{
    int fx, fy, fw, fh;
    Window w = playLaidOut("folder", "folder", fx, fy, fw, fh);
    ASSERT_NE(w, 0u);
    const Window root = DefaultRootWindow(d);
    // The panel scales the folder's 420 pixels across to its width; a page
    // is centred across it, below the tabs, and fills more than half of
    // the height (the tabs take a share of it too).
    const double sx = fw / 420.0;
    const int pageX = fx + int(std::lround(10 * sx));
    const int pageW = int(std::lround(400 * sx));
    const int band = fh / 8; // the tabs' row lies in it
    // What each page shows: the sliders' yellow thumb stripes, the
    // buttons' light grey faces, the container's orange.
    enum Page { SLIDERS, BUTTONS, COLOUR };
    auto shows = [&](const std::vector<unsigned char> &rgb, Page page) {
        const GalleryBox yellow =
            galleryFind(rgb, fx, fy + band, fw, fh - band, 242, 242, 0);
        const GalleryBox orange =
            galleryFind(rgb, fx, fy + band, fw, fh - band, 230, 128, 26);
        const GalleryBox grey =
            galleryFind(rgb, fx, fy + band, fw, fh - band, 192, 192, 192);
        switch (page) {
        case SLIDERS:
            // Two thumbs, one above the other, inside the page's columns.
            return yellow.count > 100 && orange.count == 0 &&
                   yellow.x >= pageX && yellow.x + yellow.w <= pageX + pageW &&
                   yellow.h > fh / 3 && grey.count < pageW * fh / 8;
        case BUTTONS:
            return yellow.count == 0 && orange.count == 0 &&
                   grey.count > pageW * fh / 4 &&
                   std::abs(grey.x - pageX) <= 4 && std::abs(grey.w - pageW) <= 6;
        case COLOUR:
            return yellow.count == 0 && std::abs(orange.x - pageX) <= 3 &&
                   std::abs(orange.w - pageW) <= 4 && orange.h > fh / 2 &&
                   orange.y >= fy + band && orange.y + orange.h <= fy + fh &&
                   orange.count > orange.w * orange.h * 9 / 10;
        }
        return false;
    };
    // Each tab's third of the row holds its name's dark text.
    auto tabsShown = [&](const std::vector<unsigned char> &rgb) {
        for (int k = 0; k < 3; k++)
            if (galleryDark(rgb, fx + fw * k / 3 + 2, fy + 2, fw / 3 - 4,
                            band - 4) < 20)
                return false;
        return true;
    };
    // Waits (at most 10 s) for the page's pixels.
    auto waitFor = [&](Page page, std::vector<unsigned char> &rgb) {
        for (int i = 0; i < 50; i++) {
            if (galleryGrab(d, root, rgb) && shows(rgb, page))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    };
    std::vector<unsigned char> rgb;
    const struct {
        const char *name;
        Page page;
    } steps[] = {{"at start", SLIDERS},
                 {"Buttons", BUTTONS},
                 {"Colour", COLOUR},
                 {"Sliders", SLIDERS},
                 {"Colour again", COLOUR}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.page != SLIDERS || std::string(step.name) != "at start") {
            galleryMove(d, fx + fw * (2 * int(step.page) + 1) / 6, fy + band / 2);
            galleryButton(d, true);
            galleryButton(d, false);
            galleryMove(d, fx + fw / 2, fy + fh - 2);
        }
        const bool shown = waitFor(step.page, rgb);
        if (!shown && !rgb.empty())
            kvtest::writePng(kvtest::buildDir() + "/gallery_folder_page.png",
                             theGalleryW, theGalleryH, rgb);
        EXPECT_TRUE(shown) << "the page does not show (picture: "
                           << "build/gallery_folder_page.png)";
        EXPECT_TRUE(tabsShown(rgb)) << "the tabs went";
        if (HasFailure())
            return;
    }
}

// The menu synth: a press on the menu gadget "Colour" pops its menu up
// beside it with its three entries drawn (each row some dark text on a
// light face, not the empty black box it once was); releasing over the
// second entry sets the gadget's channel, so that its label changes; the
// third entry gives another label, the second again the first one's.
TEST_F(GalleryDisplay, AMenuPopUpShowsItsItemsAndPickingOneSetsItsChannel)
{
    int cx, cy, cw, ch;
    Window w = playLaidOut("menu", "cell", cx, cy, cw, ch);
    ASSERT_NE(w, 0u);
    const Window root = DefaultRootWindow(d);
    galleryMove(d, theGalleryW - 5, theGalleryH - 5);
    std::vector<unsigned char> before;
    ASSERT_TRUE(galleryGrab(d, root, before));
    auto cell = [&](const std::vector<unsigned char> &rgb) {
        std::vector<unsigned char> out;
        for (int y = cy; y < cy + ch; y++)
            for (int x = cx; x < cx + cw; x++) {
                const size_t k = (size_t(y) * theGalleryW + x) * 3;
                out.insert(out.end(), rgb.begin() + long(k), rgb.begin() + long(k) + 3);
            }
        return out;
    };
    // Picks entry (0 first) of the menu; the gadget's picture after it.
    std::vector<unsigned char> rgb;
    auto pick = [&](int entry, std::vector<unsigned char> &picture) {
        galleryMove(d, cx + cw / 2, cy + ch / 2);
        galleryButton(d, true);
        const GalleryBox menu = popUpBox(before, cx, cy, cw, ch, rgb);
        if (!menu.count) {
            galleryButton(d, false);
            ADD_FAILURE() << "no pop-up beside the menu gadget";
            return;
        }
        // Three entries, one a row: each shows its dark text on a light
        // face.
        SCOPED_TRACE("pop-up at " + std::to_string(menu.x) + " " +
                     std::to_string(menu.y) + " " + std::to_string(menu.w) +
                     "x" + std::to_string(menu.h));
        EXPECT_GE(menu.h, 30);
        EXPECT_GE(menu.w, 20);
        for (int row = 0; row < 3; row++) {
            SCOPED_TRACE(row);
            const int y0 = menu.y + menu.h * row / 3, h = menu.h / 3;
            const int dark = galleryDark(rgb, menu.x, y0, menu.w, h);
            EXPECT_GT(dark, 10) << "no text in the entry";
            EXPECT_LT(dark, menu.w * h / 2) << "the entry is a dark box";
        }
        if (HasFailure())
            kvtest::writePng(kvtest::buildDir() + "/gallery_menu_popup.png",
                             theGalleryW, theGalleryH, rgb);
        galleryMove(d, menu.x + menu.w / 2, menu.y + menu.h * (2 * entry + 1) / 6);
        galleryButton(d, false);
        galleryMove(d, theGalleryW - 5, theGalleryH - 5);
        EXPECT_TRUE(popUpGone(before, cx, cy, cw, ch, rgb))
            << "the pop-up left something behind";
        picture = cell(rgb);
    };
    std::vector<unsigned char> green, blue, greenAgain;
    pick(1, green);
    pick(2, blue);
    pick(1, greenAgain);
    EXPECT_NE(green, cell(before)) << "picking an entry changed nothing";
    EXPECT_NE(green, blue) << "two entries gave one value";
    EXPECT_EQ(green, greenAgain) << "one entry gave two values";
}

// The help of a panel gadget is the light grey box (0.7 grey) with the
// gadget's label that shows once the pointer has rested on the gadget for
// the help delay, its corner 8 pixels right of and below the pointer: on
// the sliders synth's first row (the box there was once taken for a stray
// label); moving the pointer off the panel takes the
// box away and leaves the panel background, the labels staying where they
// are; resting on the row's number field shows the box beside the pointer
// again (a field's help was once never drawn).
TEST_F(GalleryDisplay, HelpShowsBesideTheRestingPointerAndGoesWithIt)
{
    int cx, cy, cw, ch;
    Window w = playLaidOut("sliders", "cell", cx, cy, cw, ch);
    ASSERT_NE(w, 0u);
    const Window root = DefaultRootWindow(d);
    const int helpGrey = 178;
    // The help box beside a pointer at (px, py), waited for up to 6 s
    // (the help delay is 3 s).
    auto helpBeside = [&](int px, int py, std::vector<unsigned char> &rgb) {
        GalleryBox box;
        for (int i = 0; i < 60 && !box.count; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (galleryGrab(d, root, rgb))
                box = galleryFind(rgb, px, py, 200, 80, helpGrey, helpGrey,
                                  helpGrey);
        }
        return box;
    };
    auto checkBox = [&](const GalleryBox &box, int px, int py,
                        const std::vector<unsigned char> &rgb) {
        ASSERT_GT(box.count, 100) << "no help box beside the pointer at "
                                  << px << " " << py;
        EXPECT_NEAR(box.x, px + 8, 2);
        EXPECT_NEAR(box.y, py + 8, 2);
        EXPECT_GT(box.w, 20);
        EXPECT_GT(galleryDark(rgb, box.x, box.y, box.w, box.h), 10)
            << "a help box without its text";
    };

    // The panel with the pointer off it, before any help shows.
    std::vector<unsigned char> before;
    galleryMove(d, theGalleryW - 5, theGalleryH - 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(galleryGrab(d, root, before));

    // The pointer rests on the first row.
    galleryMove(d, cx + cw / 4, cy + ch / 2);
    Window child;
    int px = -1, py = -1, wx, wy;
    unsigned mask;
    Window pointerRoot;
    ASSERT_TRUE(XQueryPointer(d, root, &pointerRoot, &child, &px, &py, &wx,
                              &wy, &mask));
    ASSERT_TRUE(px >= cx && px < cx + cw && py >= cy && py < cy + ch)
        << "the pointer at " << px << " " << py << " is not on the first row";
    std::vector<unsigned char> rgb;
    GalleryBox box = helpBeside(px, py, rgb);
    checkBox(box, px, py, rgb);
    kvtest::writePng(kvtest::buildDir() + "/gallery_sliders_help.png",
                     theGalleryW, theGalleryH, rgb);

    // Moves the pointer off the panel; the pixels of the box's place that
    // show what they showed before the pointer came.
    auto leave = [&](const GalleryBox &was) {
        galleryMove(d, theGalleryW - 5, theGalleryH - 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        if (!galleryGrab(d, root, rgb))
            return -1;
        int same = 0;
        for (int y = was.y; y < was.y + was.h; y++)
            for (int x = was.x; x < was.x + was.w; x++) {
                const GalleryPixel a = galleryAt(rgb, x, y);
                const GalleryPixel b = galleryAt(before, x, y);
                same += a.r == b.r && a.g == b.g && a.b == b.b;
            }
        return same;
    };
    // Off the panel: the box's place shows the panel as it was, and the
    // layout (labels included) is as before.
    EXPECT_EQ(leave(box), box.w * box.h)
        << "something is left where the help box was";
    EXPECT_EQ(checkLayout("sliders", w), "ok\n");

    // The row's number field: its pixels of the field grey inside the row
    // (a field is filled with the background colour, grey60: 153); resting
    // on it, right of its text.
    GalleryBox field;
    {
        int left = theGalleryW, top = theGalleryH, right = -1, bottom = -1;
        for (int y = cy; y < cy + ch; y++)
            for (int x = cx; x < cx + cw; x++) {
                const GalleryPixel p = galleryAt(rgb, x, y);
                if (p.r == 153 && p.g == 153 && p.b == 153) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    field.count++;
                }
            }
        field.x = left;
        field.y = top;
        field.w = right - left + 1;
        field.h = bottom - top + 1;
    }
    ASSERT_GT(field.count, 500) << "no number field on the first row";
    // The label left of the field stays.
    EXPECT_GT(galleryDark(rgb, field.x - 40, field.y, 40, field.h), 10)
        << "no label left of the field";
    const int fx = field.x + field.w * 3 / 10, fy = field.y + field.h / 2;
    galleryMove(d, fx, fy);
    box = helpBeside(fx, fy, rgb);
    checkBox(box, fx, fy, rgb);
    kvtest::writePng(kvtest::buildDir() + "/gallery_sliders_field_help.png",
                     theGalleryW, theGalleryH, rgb);
    EXPECT_EQ(leave(box), box.w * box.h)
        << "the field's help box stayed after the pointer left";
}

// A slider's caption draws a border round itself while the pointer is over
// it, as a text look does for the pointer: the border shows as the pointer
// comes (well before any help), and goes as it leaves. (It once showed
// only when something else drew the caption again, a menu closing over
// it, and then stayed after the pointer had gone.)
TEST_F(GalleryDisplay, ASlidersCaptionShowsThePointerAsItComesAndGoes)
{
    int cx, cy, cw, ch;
    Window w = playLaidOut("sliders", "cell", cx, cy, cw, ch);
    ASSERT_NE(w, 0u);
    const Window root = DefaultRootWindow(d);
    galleryMove(d, theGalleryW - 5, theGalleryH - 5);
    std::vector<unsigned char> before, rgb;
    ASSERT_TRUE(settled(before));
    // The first row's number field (the field grey, 153, inside the row):
    // the caption lies between the row's left edge and the field.
    int fieldLeft = cx + cw;
    for (int y = cy; y < cy + ch; y++)
        for (int x = cx; x < cx + cw; x++) {
            const GalleryPixel p = galleryAt(before, x, y);
            if (p.r == 153 && p.g == 153 && p.b == 153)
                fieldLeft = std::min(fieldLeft, x);
        }
    ASSERT_GT(fieldLeft - cx, 20) << "no caption left of the first row's field";
    const int capW = fieldLeft - cx;
    // On the caption, in its right quarter: the border's top and bottom
    // run through the caption's left half, where no help box (right of
    // and below the pointer) can come.
    galleryMove(d, cx + capW * 3 / 4, cy + ch / 2);
    int shown = 0;
    kvtest::waitUntil(
        [&]() {
            if (!galleryGrab(d, root, rgb))
                return false;
            shown = galleryChangedPixels(before, rgb, cx, cy, capW / 2, ch);
            return shown >= capW / 2;
        },
        1000, 20);
    EXPECT_GE(shown, capW / 2) << "no border round the caption under the pointer";
    // Off the panel: the caption as it was.
    galleryMove(d, theGalleryW - 5, theGalleryH - 5);
    int left = -1;
    kvtest::waitUntil(
        [&]() {
            if (!galleryGrab(d, root, rgb))
                return false;
            left = galleryChangedPixels(before, rgb, cx, cy, capW, ch);
            return left == 0;
        },
        2000, 20);
    EXPECT_EQ(left, 0) << "the caption's border stayed after the pointer left";
    if (HasFailure()) {
        kvtest::writePng(kvtest::buildDir() + "/gallery_caption_before.png", theGalleryW,
                         theGalleryH, before);
        kvtest::writePng(kvtest::buildDir() + "/gallery_caption_after.png", theGalleryW,
                         theGalleryH, rgb);
    }
}

// At start the player puts the pointer in the middle of the screen's left
// half, wherever the user left it: with it left in the far corner, the
// knobs synth's help shows a few seconds later for the knob there, 8
// pixels right of and below where the server has the pointer. (Taken
// once for help placed from a stale or foreign pointer position: the
// pointer had moved, the player moved it.)
TEST_F(GalleryDisplay, TheFirstHelpShowsBesideThePointerThePlayerPlaced)
{
    const Window root = DefaultRootWindow(d);
    const int cornerX = theGalleryW - 1, cornerY = theGalleryH - 1;
    galleryMove(d, cornerX, cornerY);
    ASSERT_NE(play("knobs"), 0u);
    const int helpGrey = 178;
    int px = -1, py = -1;
    GalleryBox box;
    std::vector<unsigned char> rgb;
    for (int i = 0; i < 100 && !box.count; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Window pointerRoot, child;
        int wx, wy;
        unsigned mask;
        if (!XQueryPointer(d, root, &pointerRoot, &child, &px, &py, &wx, &wy,
                           &mask) ||
            !galleryGrab(d, root, rgb))
            continue;
        box = galleryFind(rgb, px, py, 200, 80, helpGrey, helpGrey, helpGrey);
    }
    kvtest::writePng(kvtest::buildDir() + "/gallery_knobs_first_help.png",
                     theGalleryW, theGalleryH, rgb);
    EXPECT_FALSE(px == cornerX && py == cornerY)
        << "the pointer stayed where it was left";
    ASSERT_GT(box.count, 100) << "no help box beside the pointer at " << px
                              << " " << py;
    EXPECT_NEAR(box.x, px + 8, 2);
    EXPECT_NEAR(box.y, py + 8, 2);
    EXPECT_GT(galleryDark(rgb, box.x, box.y, box.w, box.h), 10)
        << "a help box without its text";
}

namespace {

// The face of a menu-bar menu: the menu-bar colour, grey70 (179); its
// entries are in the button colour, grey72 (184).
const int theMenuFaceGrey = 179;

// Rows from y0 down in which column x shows the menus' face grey.
int galleryFaceRun(const std::vector<unsigned char> &rgb, int x, int y0)
{
    const int g = theMenuFaceGrey;
    int n = 0;
    for (int y = y0; y < theGalleryH && galleryNear(galleryAt(rgb, x, y), g, g, g, 3);
         y++)
        n++;
    return n;
}

// The left edge of a menu below the menu-bar button whose middle is bx:
// the first column of face grey on the menu's third row; -1 when none.
int galleryMenuLeft(const std::vector<unsigned char> &rgb, int bx)
{
    for (int x = std::max(0, bx - 40); x < std::min(theGalleryW, bx + 40); x++)
        if (galleryNear(galleryAt(rgb, x, 24), theMenuFaceGrey, theMenuFaceGrey,
                        theMenuFaceGrey, 3) &&
            galleryNear(galleryAt(rgb, x + 2, 24), theMenuFaceGrey, theMenuFaceGrey,
                        theMenuFaceGrey, 3))
            return x;
    return -1;
}

} // namespace

// The menu-bar menus over a view that draws 30 frames a second right
// under the bar (the menubar synth: its panel is one view of a turning
// torus) show whole and stay whole while the view goes on drawing: the
// face of each menu reaches as far down as the same menu over the default
// synth's still containers. A view's redraws once covered all but the
// strip of the menu above the view's top edge.
TEST_F(GalleryDisplay, MenusStayWholeOverALiveView)
{
    const struct {
        const char *name;
        int x;
    } menus[] = {{"File", 17}, {"Help", 225}};
    // Opens the menu and answers its left edge and the length of its face
    // once two grabs a fifth of a second apart agree on it.
    auto open = [&](int bx, int &left, std::vector<unsigned char> &rgb) {
        galleryMove(d, bx, 10);
        galleryButton(d, true);
        galleryButton(d, false);
        int run = -1;
        for (int i = 0; i < 50; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!galleryGrab(d, DefaultRootWindow(d), rgb))
                continue;
            left = galleryMenuLeft(rgb, bx);
            const int now = left < 0 ? 0 : galleryFaceRun(rgb, left + 2, 22);
            if (now > 20 && now == run)
                return run;
            run = now;
        }
        return run;
    };
    auto close = [&]() {
        galleryMove(d, theGalleryW - 40, theGalleryH - 40);
        galleryButton(d, true);
        galleryButton(d, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    std::vector<unsigned char> rgb;
    int still[2] = {0, 0}, lefts[2] = {0, 0};
    ASSERT_NE(play("default"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int m = 0; m < 2; m++) {
        SCOPED_TRACE(menus[m].name);
        still[m] = open(menus[m].x, lefts[m], rgb);
        EXPECT_GT(still[m], 100) << "no menu over the still panel";
        if (HasFailure())
            kvtest::writePng(kvtest::buildDir() + "/gallery_menubar_still.png",
                             theGalleryW, theGalleryH, rgb);
        close();
    }
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(play("menubar"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int m = 0; m < 2; m++) {
        SCOPED_TRACE(menus[m].name);
        int left = -1;
        open(menus[m].x, left, rgb);
        EXPECT_EQ(left, lefts[m]);
        // Six grabs over a second and a half while the view turns.
        for (int i = 0; i < 6 && left >= 0; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            ASSERT_TRUE(galleryGrab(d, DefaultRootWindow(d), rgb));
            const int run = galleryFaceRun(rgb, left + 2, 22);
            EXPECT_EQ(run, still[m]) << "grab " << i;
            if (run != still[m]) {
                kvtest::writePng(kvtest::buildDir() + "/gallery_menubar.png",
                                 theGalleryW, theGalleryH, rgb);
                break;
            }
        }
        close();
    }
}

// The labels synth: a bank of four buttons labelled "B", "A much longer
// label", "Up" and "One" as the author wrote them. Each face shows its
// label, centred: the text's width follows the label's length in the
// fixed-width font (the one-letter label gives a letter's width, "Up" and
// "One" the step between letters), where every face once read
// "<channel> (Off)" at one width. A held momentary button keeps its label.
TEST_F(GalleryDisplay, ButtonsShowTheirAuthorsLabels)
{
    int cx, cy, cw, ch;
    Window w = playLaidOut("labels", "cell", cx, cy, cw, ch);
    ASSERT_NE(w, 0u);
    const std::vector<GalleryRect> cells = galleryModelRects("labels", "cell");
    ASSERT_EQ(cells.size(), 4u);
    galleryMove(d, theGalleryW - 5, 5);
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(galleryGrab(d, DefaultRootWindow(d), rgb));
    kvtest::writePng(kvtest::buildDir() + "/gallery_labels.png", theGalleryW,
                     theGalleryH, rgb);
    const char *const labels[] = {"B", "A much longer label", "Up", "One"};
    GalleryBox text[4];
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(labels[i]);
        const GalleryRect &c = cells[size_t(i)];
        // Inside the face's frame.
        text[i] = galleryDarkBox(rgb, c.x + 4, c.y + 4, c.w - 8, c.h - 8);
        ASSERT_GT(text[i].count, 5) << "no text on the face";
        EXPECT_NEAR(text[i].x + text[i].w / 2.0, c.x + c.w / 2.0, 4);
        EXPECT_NEAR(text[i].y + text[i].h / 2.0, c.y + c.h / 2.0, 4);
    }
    const double letter = text[0].w;
    const double step = text[3].w - text[2].w;
    EXPECT_GT(step, letter * 0.6);
    EXPECT_LT(step, letter * 2.5);
    for (int i = 1; i < 4; i++) {
        SCOPED_TRACE(labels[i]);
        const double n = double(std::string(labels[i]).size());
        EXPECT_NEAR(text[i].w, letter + (n - 1) * step, 2 * step);
    }
    // Held down, the momentary "Up" still reads "Up".
    const GalleryRect &up = cells[2];
    galleryMove(d, up.x + up.w / 2, up.y + up.h / 4);
    galleryButton(d, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(galleryGrab(d, DefaultRootWindow(d), rgb));
    galleryButton(d, false);
    const GalleryBox held = galleryDarkBox(rgb, up.x + 4, up.y + 4, up.w - 8,
                                           up.h - 8);
    EXPECT_NEAR(held.w, text[2].w, 2) << "the held button's text changed";
}

// The placement synth: three rows 640 by 120 stacked, each holding two
// buttons 200 by 100 with Placement Y top, centred and bottom. The faces
// (their light grey) lie where the model puts them: at the top of the
// first row, in the middle of the second, at the bottom of the third.
// Every row once hung its buttons at its bottom.
TEST_F(GalleryDisplay, ARowPlacesItsGadgetsAsItsPlacementSays)
{
    int gx, gy, gw, gh;
    Window w = playLaidOut("placement", "grid", gx, gy, gw, gh);
    ASSERT_NE(w, 0u);
    const std::vector<GalleryRect> rows = galleryModelRects("placement", "container");
    const std::vector<GalleryRect> grids = galleryModelRects("placement", "grid");
    ASSERT_EQ(rows.size(), 4u); // the root and three rows
    ASSERT_EQ(grids.size(), 3u);
    galleryMove(d, theGalleryW - 5, 5);
    // The faces are read once the screen stopped changing: on a loaded
    // machine a redraw may still be under way after the layout checks out.
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(settled(rgb)) << "the screen never stopped changing";
    const char *const names[] = {"top", "centred", "bottom"};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(names[i]);
        const GalleryRect &row = rows[size_t(i + 1)], &grid = grids[size_t(i)];
        const GalleryBox faces =
            galleryFind(rgb, row.x, row.y, row.w, row.h, 192, 192, 192);
        ASSERT_GT(faces.count, grid.w * grid.h / 2) << "no button faces";
        EXPECT_NEAR(faces.y, grid.y, 3);
        EXPECT_NEAR(faces.y + faces.h, grid.y + grid.h, 3);
        // The row's own colour above and below as the placement leaves it.
        EXPECT_NEAR(faces.y - row.y, grid.y - row.y, 3);
    }
    if (HasFailure())
        kvtest::writePng(kvtest::buildDir() + "/gallery_placement.png",
                         theGalleryW, theGalleryH, rgb);
}

// The folders synth: three folders of three pages (red, green and blue
// containers) whose saved values are 0, 1 and 2, as an author writes the
// folder's channel. Each shows the page its value names, and only that
// one: the first red, the second green, the third blue. A folder whose
// value was 0 once opened on its second page.
TEST_F(GalleryDisplay, AFolderShowsThePageItsValueNames)
{
    int fx, fy, fw, fh;
    Window w = playLaidOut("folders", "folder", fx, fy, fw, fh);
    ASSERT_NE(w, 0u);
    const std::vector<GalleryRect> folders = galleryModelRects("folders", "folder");
    ASSERT_EQ(folders.size(), 3u);
    galleryMove(d, theGalleryW - 5, 5);
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(galleryGrab(d, DefaultRootWindow(d), rgb));
    // The pages' colours as the containers' bgcolor gives them.
    const GalleryPixel colours[] = {{230, 51, 51}, {51, 204, 51}, {51, 77, 230}};
    for (int f = 0; f < 3; f++) {
        SCOPED_TRACE("folder " + std::to_string(f + 1));
        const GalleryRect &r = folders[size_t(f)];
        const int band = r.h / 8; // the tabs
        for (int p = 0; p < 3; p++) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const GalleryPixel &c = colours[p];
            const GalleryBox shown = galleryFind(rgb, r.x, r.y + band, r.w,
                                                 r.h - band, c.r, c.g, c.b);
            if (p == f)
                EXPECT_GT(shown.count, r.w * r.h / 3) << "its page is not shown";
            else
                EXPECT_EQ(shown.count, 0) << "another page shows";
        }
    }
    if (HasFailure())
        kvtest::writePng(kvtest::buildDir() + "/gallery_folders.png",
                         theGalleryW, theGalleryH, rgb);
}

// The phong synth: a card whose Material operator gives it a phong
// material with COP Frame $F over a colour COP whose red follows
// 0.5 + 0.5 sin(12 F degrees), green and blue 1, under a white light. The
// card's middle, grabbed for three seconds while time runs, shows the
// texture of the frame drawn: its red over its green (the light's share
// falls out) takes the values the model (tests/app/gallery/
// texture_model.py, numpy) gives the frames of a second, from the least
// to the greatest. The texture once stayed at frame 1's red (0.60).
TEST_F(GalleryDisplay, APhongTextureFollowsItsCopFrame)
{
    int vx, vy, vw, vh;
    Window w = playLaidOut("phong", "view", vx, vy, vw, vh);
    ASSERT_NE(w, 0u);
    std::string model;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + galleryDir() +
                                     "/texture_model.py' phong 1 30",
                                 &model),
              0);
    std::istringstream in(model);
    double least = 0, greatest = 0;
    ASSERT_TRUE(bool(in >> least >> greatest)) << model;
    galleryMove(d, theGalleryW - 5, 5);
    std::vector<unsigned char> rgb;
    double lo = 2, hi = -1;
    int distinct = 0;
    double last = -1;
    for (int i = 0; i < 45; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(67));
        ASSERT_TRUE(galleryGrab(d, DefaultRootWindow(d), rgb));
        const GalleryPixel p = galleryAt(rgb, vx + vw / 2 + 20, vy + vh / 2 + 20);
        ASSERT_GT(p.g, 100) << "no lit card in the view's middle";
        const double ratio = double(p.r) / double(p.g);
        SCOPED_TRACE(i);
        EXPECT_GT(ratio, least - 0.05);
        EXPECT_LT(ratio, greatest + 0.05);
        lo = std::min(lo, ratio);
        hi = std::max(hi, ratio);
        if (std::abs(ratio - last) > 0.02)
            distinct++;
        last = ratio;
    }
    EXPECT_LT(lo, least + 0.15) << "the reddest share never went down";
    EXPECT_GT(hi, greatest - 0.15) << "the red never came back";
    EXPECT_GT(distinct, 10) << "the texture hardly changed";
    kvtest::writePng(kvtest::buildDir() + "/gallery_phong.png", theGalleryW,
                     theGalleryH, rgb);
}

namespace {

// The share of dark pixels (the views' black background) in a rectangle
// less a tenth at each edge.
double galleryDarkShare(const std::vector<unsigned char> &rgb, const GalleryRect &r)
{
    int dark = 0, all = 0;
    for (int y = r.y + r.h / 10; y < r.y + 9 * r.h / 10; y++)
        for (int x = r.x + r.w / 10; x < r.x + 9 * r.w / 10; x++) {
            const GalleryPixel p = galleryAt(rgb, x, y);
            dark += p.r + p.g + p.b < 3 * 40;
            all++;
        }
    return all ? double(dark) / all : 0;
}

} // namespace

// The viewportmat synth: a view of a turning torus beside a view of a card
// that a Material operator gives a viewport material following the first
// view. The card shows that view's picture: the card is as dark (the
// torus's black background) as the view it follows, and it changes as the torus turns. The card was once 100%
// white: drawn once before the view had a picture and kept so.
TEST_F(GalleryDisplay, AViewportMaterialShowsTheViewItFollows)
{
    int vx, vy, vw, vh;
    Window w = playLaidOut("viewportmat", "view", vx, vy, vw, vh);
    ASSERT_NE(w, 0u);
    const std::vector<GalleryRect> views = galleryModelRects("viewportmat", "view");
    ASSERT_EQ(views.size(), 2u);
    galleryMove(d, theGalleryW - 5, 5);
    // The card takes the view's picture from the frame after the view
    // first kept one, a while on a loaded machine: grabs 400 ms apart until
    // the card shows it (at most 20 s), the last two compared. A card kept
    // white never does.
    std::vector<unsigned char> a, b;
    double source = 0, card = 0;
    bool grabbed = true;
    kvtest::waitUntil(
        [&]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            a.swap(b);
            grabbed = galleryGrab(d, DefaultRootWindow(d), b);
            if (!grabbed)
                return true;
            source = galleryDarkShare(b, views[0]);
            card = galleryDarkShare(b, views[1]);
            return !a.empty() && source > 0.2 && std::abs(card - source) <= 0.2;
        },
        20000, 0);
    ASSERT_TRUE(grabbed);
    ASSERT_FALSE(a.empty());
    kvtest::writePng(kvtest::buildDir() + "/gallery_viewportmat.png", theGalleryW,
                     theGalleryH, b);
    ASSERT_GT(source, 0.2) << "the followed view shows no background";
    EXPECT_NEAR(card, source, 0.2) << "the card does not show the view's picture";
    const GalleryRect &c = views[1];
    EXPECT_GT(galleryChangedPixels(a, b, c.x + c.w / 4, c.y + c.h / 4, c.w / 2,
                                   c.h / 2),
              200)
        << "the card's picture stands still";
}

namespace {

// The mean grey of a rectangle.
double galleryMean(const std::vector<unsigned char> &rgb, int x0, int y0, int w,
                   int h)
{
    double sum = 0;
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(theGalleryH, y0 + h); y++)
        for (int x = std::max(0, x0); x < std::min(theGalleryW, x0 + w); x++) {
            const GalleryPixel p = galleryAt(rgb, x, y);
            sum += (p.r + p.g + p.b) / 3.0;
            n++;
        }
    return n ? sum / n : 0;
}

// The dark (text) pixels of a rectangle inside their bounding box, one
// text row per pixel row ('#' dark): two texts drawn in one font give the
// same picture wherever they lie.
std::string galleryTextPicture(const std::vector<unsigned char> &rgb, int x0,
                               int y0, int w, int h)
{
    const GalleryBox box = galleryDarkBox(rgb, x0, y0, w, h);
    std::string out;
    for (int y = box.y; box.count && y < box.y + box.h; y++) {
        for (int x = box.x; x < box.x + box.w; x++) {
            const GalleryPixel p = galleryAt(rgb, x, y);
            out += p.r + p.g + p.b < 3 * 70 ? '#' : '.';
        }
        out += '\n';
    }
    return out;
}

} // namespace

// The longmenu synth: a menu gadget of 30 items across the bottom of the
// panel, below a bank of four toggle buttons and a container. A press on
// it pops its menu up above it (there is no room below the screen's
// bottom), its left edge on the gadget's, whole: a first column of 25
// entries, each with its text, and a second of the other five. While the
// button is held the entry under the pointer is highlighted (darker) and
// no other; a release on an entry sets the gadget to it, so that the face
// shows that entry's text, and presses nothing under the pop-up (the
// buttons below it stay as they were); a release beside the pop-up picks
// nothing and closes it. The menu gadget's pop-up once kept no highlight
// under the pointer.
TEST_F(GalleryDisplay, AMenuOfManyItemsHighlightsTheEntryUnderThePointerAndPicksIt)
{
    int kx, ky, kw, kh;
    Window w = playLaidOut("longmenu", "cell", kx, ky, kw, kh);
    ASSERT_NE(w, 0u);
    GalleryRect cell;
    for (const GalleryRect &r : galleryModelRects("longmenu", "cell"))
        if (r.name == "pick.item")
            cell = r;
    ASSERT_GT(cell.w, 0) << "no menu gadget in the model";
    const int cx = cell.x, cy = cell.y, cw = cell.w, ch = cell.h;
    // The pointer rests over the container between the steps.
    const int restX = theGalleryW - 5, restY = cy - 60;
    galleryMove(d, restX, restY);
    std::vector<unsigned char> before, rgb, a, b;
    ASSERT_TRUE(galleryGrab(d, DefaultRootWindow(d), before));
    auto face = [&](const std::vector<unsigned char> &shot) {
        return galleryTextPicture(shot, cx + 6, cy + 6, cw - 12, ch - 12);
    };
    auto open = [&](GalleryMenuRows &m) {
        galleryMove(d, cx + cw / 2, cy + ch / 2);
        galleryButton(d, true);
        const GalleryBox box = wholePopUpBox(before, cx, cy, cw, ch, rgb);
        if (!box.count) {
            galleryButton(d, false);
            return false;
        }
        m = galleryMenuRows(rgb, box);
        return true;
    };
    GalleryMenuRows m;
    ASSERT_TRUE(open(m)) << "no pop-up over the menu gadget";
    SCOPED_TRACE("pop-up at " + std::to_string(m.box.x) + " " +
                 std::to_string(m.box.y) + " " + std::to_string(m.box.w) + "x" +
                 std::to_string(m.box.h) + ", first column to " +
                 std::to_string(m.split));
    EXPECT_NEAR(m.box.x, cx, 2) << "the pop-up's left edge is not the gadget's";
    EXPECT_LE(m.box.y + m.box.h, cy + 1) << "the pop-up lies over its gadget";
    EXPECT_GE(m.box.y + m.box.h, cy - 4) << "the pop-up is not right above its gadget";
    EXPECT_GT(m.split, m.box.x + 20);
    EXPECT_LT(m.split, m.box.x + m.box.w - 20) << "no second column";
    for (int row = 0; row < theMenuColumn; row++) {
        SCOPED_TRACE("row " + std::to_string(row));
        int x, y, iw, ih;
        m.inside(row, x, y, iw, ih);
        EXPECT_TRUE(galleryEntryShown(rgb, x, y, iw, ih)) << "first column";
        const int x2 = m.split + 2, w2 = m.box.x + m.box.w - 3 - x2;
        EXPECT_EQ(galleryEntryShown(rgb, x2, y, w2, ih), row < 5) << "second column";
    }
    if (HasFailure())
        kvtest::writePng(kvtest::buildDir() + "/gallery_longmenu_popup.png",
                         theGalleryW, theGalleryH, rgb);

    // The highlight follows the pointer: held over entry 3, then entry 12.
    // Each grab is taken once the entry the pointer went to has changed
    // and the screen stopped changing.
    auto heldOver = [&](int row, const std::vector<unsigned char> &from,
                        std::vector<unsigned char> &shot) {
        int x, y, iw, ih;
        m.inside(row, x, y, iw, ih);
        galleryMove(d, m.box.x + 10, m.middle(row));
        kvtest::waitUntil(
            [&]() {
                return galleryGrab(d, DefaultRootWindow(d), shot) &&
                       galleryChangedPixels(from, shot, x, y, iw, ih) > 0;
            },
            10000, 50);
        return settled(shot);
    };
    ASSERT_TRUE(heldOver(3, rgb, a));
    ASSERT_TRUE(heldOver(12, a, b));
    for (int row = 0; row < theMenuColumn; row++) {
        SCOPED_TRACE("row " + std::to_string(row));
        int x, y, iw, ih;
        m.inside(row, x, y, iw, ih);
        const bool changed = galleryChangedPixels(a, b, x, y, iw, ih) > 0;
        EXPECT_EQ(changed, row == 3 || row == 12);
    }
    {
        int x, y, iw, ih;
        m.inside(3, x, y, iw, ih);
        EXPECT_LT(galleryMean(a, x, y, iw, ih), galleryMean(b, x, y, iw, ih) - 5)
            << "no highlight under the pointer on entry 3";
        m.inside(12, x, y, iw, ih);
        EXPECT_LT(galleryMean(b, x, y, iw, ih), galleryMean(a, x, y, iw, ih) - 5)
            << "no highlight under the pointer on entry 12";
    }
    if (HasFailure())
        kvtest::writePng(kvtest::buildDir() + "/gallery_longmenu_highlight.png",
                         theGalleryW, theGalleryH, b);
    // The texts of the entries, none highlighted.
    auto entryText = [&](int row) {
        int x, y, iw, ih;
        m.inside(row, x, y, iw, ih);
        return galleryTextPicture(row == 3 ? b : a, x, y - 2, iw, ih + 4);
    };

    // A release on entry 12 picks it.
    galleryButton(d, false);
    galleryMove(d, restX, restY);
    ASSERT_TRUE(popUpGone(before, cx, cy, cw, ch, rgb))
        << "the pop-up left something behind, or a gadget under it changed";
    EXPECT_NE(face(rgb), face(before)) << "the pick left the gadget as it was";
    EXPECT_EQ(face(rgb), entryText(12)) << "the gadget shows another entry";

    // Entry 2 lies over the first button: a release there picks the entry
    // and leaves the button alone.
    ASSERT_TRUE(open(m)) << "no pop-up the second time";
    galleryMove(d, m.box.x + 10, m.middle(2));
    galleryButton(d, false);
    galleryMove(d, restX, restY);
    ASSERT_TRUE(popUpGone(before, cx, cy, cw, ch, rgb))
        << "the pop-up left something behind, or a button under it changed";
    EXPECT_EQ(face(rgb), entryText(2)) << "the gadget shows another entry";
    const std::string picked = face(rgb);

    // A release beside the pop-up picks nothing and closes it.
    ASSERT_TRUE(open(m)) << "no pop-up the third time";
    galleryMove(d, m.box.x + m.box.w + 200, m.box.y + m.box.h / 2);
    galleryButton(d, false);
    galleryMove(d, restX, restY);
    EXPECT_TRUE(popUpGone(before, cx, cy, cw, ch, rgb))
        << "the pop-up stayed after a release beside it";
    EXPECT_EQ(face(rgb), picked) << "a release beside the pop-up picked something";
}

// The player in a window smaller than the screen (-winplace 100 50 640 400
// on a screen of 1280 by 1024) plays the longmenu synth: its menu gadget
// lies along the window's bottom edge. Its help box and its menu's pop-up
// open below it, past the window onto the screen, whole: the help box
// with its text, and each of the first column's 25 entries with its face
// and text, where the window once cut pop-ups at its edge. Both go and
// leave the screen below the window as it was.
class GalleryDisplayPlaced : public GalleryDisplay
{
protected:
    void SetUp() override
    {
        screenWidth = 1280;
        screenHeight = 1024;
        playerWords = {"-winplace", "100", "50", "640", "400"};
        GalleryDisplay::SetUp();
    }
};

TEST_F(GalleryDisplayPlaced, APopUpNearTheBottomOfItsWindowShowsWholeBelowIt)
{
    const Window w = play("longmenu");
    ASSERT_NE(w, 0u);
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &wa));
    int wx = 0, wy = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &wx, &wy, &child);
    ASSERT_EQ(wa.width, 640);
    ASSERT_EQ(wa.height, 400);
    GalleryRect cell, base;
    const std::string host = "0 " + std::to_string(theMenuBarHeight) + " 640 " +
                             std::to_string(400 - theMenuBarHeight);
    for (const GalleryRect &r : galleryModelRects("longmenu", "cell", host))
        if (r.name == "pick.item")
            cell = r;
    for (const GalleryRect &r : galleryModelRects("longmenu", "container", host))
        if (r.name == "base")
            base = r;
    ASSERT_GT(cell.w, 0) << "no menu gadget in the model";
    ASSERT_GT(base.w, 0) << "no container in the model";
    const int cx = wx + cell.x, cy = wy + cell.y, cw = cell.w, ch = cell.h;
    ASSERT_EQ(cy + ch, wy + 400) << "the menu gadget is not along the window's bottom";
    // The synth is shown once its container has its colour.
    galleryMove(d, theGalleryW - 5, theGalleryH - 5);
    std::vector<unsigned char> before, rgb;
    bool shown = false;
    for (int i = 0; i < 100 && !shown; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        shown = galleryGrab(d, DefaultRootWindow(d), before) &&
                galleryNear(galleryAt(before, wx + base.x + base.w / 2,
                                      wy + base.y + base.h / 2),
                            191, 77, 51);
    }
    ASSERT_TRUE(shown) << "the synth never showed its container";
    ASSERT_TRUE(settled(before)) << "the screen never stopped changing";

    // The gadget's help, resting 3 pixels above the window's bottom edge:
    // the help box (its 0.7 grey) lies 8 pixels right of and below the
    // pointer, below the window, with its text; it goes with the pointer.
    const int helpGrey = 178;
    const int px = cx + cw / 2, py = cy + ch - 3;
    galleryMove(d, px, py);
    // The help shows after a 3 s rest, its text drawn in it.
    GalleryBox help;
    kvtest::waitUntil(
        [&]() {
            if (!galleryGrab(d, DefaultRootWindow(d), rgb))
                return false;
            help = galleryFind(rgb, px, py, 200, 80, helpGrey, helpGrey, helpGrey);
            return help.count > 100 && galleryDark(rgb, help.x, help.y, help.w, help.h) > 10;
        },
        20000, 100);
    EXPECT_GT(help.count, 100) << "no help box below the window";
    EXPECT_NEAR(help.x, px + 8, 2);
    EXPECT_NEAR(help.y, py + 8, 2);
    EXPECT_GT(galleryDark(rgb, help.x, help.y, help.w, help.h), 10)
        << "a help box without its text";
    if (HasFailure())
        kvtest::writePng(kvtest::buildDir() + "/gallery_longmenu_help.png",
                         theGalleryW, theGalleryH, rgb);
    galleryMove(d, theGalleryW - 5, theGalleryH - 5);
    EXPECT_TRUE(popUpGone(before, cx, cy, cw, ch, rgb))
        << "the help box stayed after the pointer left";

    galleryMove(d, cx + cw / 2, cy + ch / 2);
    galleryButton(d, true);
    const GalleryBox box = wholePopUpBox(before, cx, cy, cw, ch, rgb);
    ASSERT_TRUE(box.count) << "no pop-up by the menu gadget";
    SCOPED_TRACE("pop-up at " + std::to_string(box.x) + " " + std::to_string(box.y) +
                 " " + std::to_string(box.w) + "x" + std::to_string(box.h));
    EXPECT_NEAR(box.x, cx, 2) << "the pop-up's left edge is not the gadget's";
    EXPECT_GE(box.y, cy + ch - 1) << "the pop-up does not open below its gadget";
    EXPECT_LE(box.y, cy + ch + 4) << "the pop-up is not right below its gadget";
    EXPECT_GE(box.h, theMenuColumn * 10) << "the pop-up is cut";
    EXPECT_LE(box.y + box.h, theGalleryH) << "the pop-up leaves the screen";
    const GalleryMenuRows m = galleryMenuRows(rgb, box);
    for (int row = 0; row < theMenuColumn; row++) {
        SCOPED_TRACE("row " + std::to_string(row));
        int x, y, iw, ih;
        m.inside(row, x, y, iw, ih);
        EXPECT_TRUE(galleryEntryShown(rgb, x, y, iw, ih));
    }
    if (HasFailure())
        kvtest::writePng(kvtest::buildDir() + "/gallery_longmenu_placed.png",
                         theGalleryW, theGalleryH, rgb);
    galleryMove(d, box.x + box.w + 200, box.y + box.h / 2);
    galleryButton(d, false);
    galleryMove(d, theGalleryW - 5, theGalleryH - 5);
    EXPECT_TRUE(popUpGone(before, cx, cy, cw, ch, rgb))
        << "the pop-up left something behind";
}

// The hotkeys synth saves its hot keys by their tokens: a bank of two
// toggle buttons from "keyA" (the keys a and s) and a menu on "keyComma".
// Typed over the window, a lights the first button alone and a again puts
// it out, and the comma steps the menu to its next item (a token the menu
// did not know once loaded as no key, with a warning, and the keys did
// nothing).
TEST_F(GalleryDisplay, HotKeysSavedByTheirTokensPressTheirGadgets)
{
    int cx, cy, cw, ch;
    Window w = playLaidOut("hotkeys", "cell", cx, cy, cw, ch);
    ASSERT_NE(w, 0u);
    const std::vector<GalleryRect> cells = galleryModelRects("hotkeys", "cell");
    ASSERT_EQ(cells.size(), 3u);
    const GalleryRect &one = cells[0], &two = cells[1], &menu = cells[2];
    ASSERT_EQ(menu.name, "choose.colour");
    // The keys go to the window under the pointer: its empty corner.
    galleryMove(d, theGalleryW - 5, theGalleryH - 5);
    std::vector<unsigned char> before, rgb;
    ASSERT_TRUE(settled(before));
    auto type = [&](KeySym k) {
        const KeyCode code = XKeysymToKeycode(d, k);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XFlush(d);
    };
    auto changed = [&](const GalleryRect &r) {
        return galleryChangedPixels(before, rgb, r.x, r.y, r.w, r.h);
    };
    // Most of a cell's face changes when it lights; a step of the menu
    // changes its text.
    type(XK_a);
    EXPECT_TRUE(kvtest::waitUntil(
        [&]() {
            return settled(rgb) && changed(one) > one.w * one.h / 2;
        },
        20000, 0))
        << "a did not light the first button";
    EXPECT_EQ(changed(two), 0) << "a changed the second button";
    EXPECT_EQ(changed(menu), 0) << "a changed the menu";
    type(XK_comma);
    EXPECT_TRUE(kvtest::waitUntil(
        [&]() { return settled(rgb) && changed(menu) > 20; }, 20000, 0))
        << "the comma did not step the menu";
    EXPECT_LT(changed(menu), menu.w * menu.h / 10) << "more than the menu's text changed";
    if (HasFailure())
        kvtest::writePng(kvtest::buildDir() + "/gallery_hotkeys.png", theGalleryW,
                         theGalleryH, rgb);
    type(XK_a);
    EXPECT_TRUE(kvtest::waitUntil([&]() { return settled(rgb) && changed(one) == 0; },
                                  20000, 0))
        << "a again did not put the first button out";
}
