// Every synth of the gallery (tests/app/gallery, packed by its own script
// with the project's packer) played by the real program on its own X
// server: the window's pixels are compared with an independent model of
// the panel layout (tests/app/gallery/panel_layout_model.py), which puts
// every gadget in its own rectangle, and a live view keeps drawing while
// time runs.
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXWindow.h"
#include "tests/support/KvXvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

pid_t galleryStartPlayer(const std::string &home, const std::string &synth,
                  const std::string &log)
{
    const std::string program = kvtest::buildDir() + "/bin/kelvoplayer";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("KELVO_NO_CONSOLE", "1", 1);
        if (!freopen(log.c_str(), "w", stderr) ||
            !freopen("/dev/null", "w", stdout))
            _exit(126);
        execl(program.c_str(), program.c_str(), synth.c_str(), (char *)nullptr);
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

int theGalleryXErrors = 0;
int galleryCountXError(Display *, XErrorEvent *)
{
    ++theGalleryXErrors;
    return 0;
}

// The window's pixels as RGB rows from the top.
bool galleryGrab(Display *d, Window w, std::vector<unsigned char> &rgb)
{
    XSync(d, False);
    const int before = theGalleryXErrors;
    int (*previous)(Display *, XErrorEvent *) = XSetErrorHandler(galleryCountXError);
    XImage *image = XGetImage(d, w, 0, 0, theGalleryW, theGalleryH, AllPlanes,
                              ZPixmap);
    XSync(d, False);
    XSetErrorHandler(previous);
    if (!image || theGalleryXErrors != before) {
        if (image)
            XDestroyImage(image);
        return false;
    }
    rgb.assign(size_t(theGalleryW) * theGalleryH * 3, 0);
    size_t i = 0;
    for (int y = 0; y < theGalleryH; y++)
        for (int x = 0; x < theGalleryW; x++) {
            unsigned long p = XGetPixel(image, x, y);
            rgb[i++] = (unsigned char)((p & image->red_mask) >> 16);
            rgb[i++] = (unsigned char)((p & image->green_mask) >> 8);
            rgb[i++] = (unsigned char)(p & image->blue_mask);
        }
    XDestroyImage(image);
    return true;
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
                          log);
        Window w = 0;
        for (int i = 0; i < 1000 && galleryRunning(pid); i++) {
            if (!w)
                w = kvtest::findMappedWindow(d, DefaultRootWindow(d),
                                             "KelvoPlayer 015");
            std::vector<unsigned char> rgb;
            if (w && galleryGrab(d, w, rgb) &&
                std::any_of(rgb.begin(), rgb.end(),
                            [](unsigned char c) { return c != 0; }))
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

    static kvtest::ScratchDir *theKvs;
    static bool thePacked;
    static std::string thePackOutput;
    int screenWidth = 1280, screenHeight = 720;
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
        "knobs",   "fields", "viewer", "sized", "folder", "menu"};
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
        // Three pairs of grabs a quarter second apart: the view's pixels
        // change in each.
        for (int pair = 0; pair < 3; pair++) {
            SCOPED_TRACE(pair);
            std::vector<unsigned char> a, b;
            ASSERT_TRUE(galleryGrab(d, w, a));
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            ASSERT_TRUE(galleryGrab(d, w, b));
            EXPECT_GT(galleryChangedPixels(a, b, vx, vy, vw, vh), 50)
                << "the view at " << vx << " " << vy << " " << vw << "x" << vh
                << " did not change while time ran";
        }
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
