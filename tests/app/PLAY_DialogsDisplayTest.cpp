// The player's dialogs in the running program on a 1280 x 1024 X server
// without a window manager, used as a user uses them: the menus inside the
// dialogs open on a click and their choice is applied, a synth's logo shows
// at start and on Help > Display Logo, the dialogs stay above the player's
// window after full screen, keys work at once after a dialog closes under
// the pointer, and a dialog sized below its content grows back in place.
#include "tests/app/PLAY_RunningPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using kvtest::RunningPlayer;
using kvtest::sleepMs;
using kvtest::WindowBox;

// The pop-up of a menu: a mapped window without a name lying on the
// screen (a menu taken down waits off the screen); 0 when none shows.
Window shownPopup(RunningPlayer &p)
{
    for (Window w : p.stacking()) {
        char *name = nullptr;
        const bool named = XFetchName(p.d, w, &name) && name && *name;
        if (name)
            XFree(name);
        if (named)
            continue;
        const WindowBox b = p.boxOf(w);
        if (b.width > 4 && b.height > 4 && b.x >= 0 && b.y >= 0 && b.x + b.width <= 1280 &&
            b.y + b.height <= 1024)
            return w;
    }
    return 0;
}

// Waits for a pop-up with something drawn in it (not one colour).
WindowBox waitPopup(RunningPlayer &p, int ms = 15000)
{
    WindowBox shown;
    kvtest::waitUntil(
        [&]() {
            const Window w = shownPopup(p);
            if (!w)
                return false;
            shown = p.boxOf(w);
            const std::vector<unsigned char> rgb = p.grab(shown.x, shown.y, shown.width, shown.height);
            int other = 0;
            for (size_t i = 3; i + 2 < rgb.size(); i += 3)
                other += rgb[i] != rgb[0] || rgb[i + 1] != rgb[1] || rgb[i + 2] != rgb[2];
            return other > 20;
        },
        ms, 100);
    return shown;
}

// Clicks at (x, y) for a menu and waits for its pop-up; a click the dialog
// was not yet taking on a loaded machine is given again, as a user would.
WindowBox clickForPopup(RunningPlayer &p, int x, int y)
{
    WindowBox shown;
    for (int attempt = 0; attempt < 3 && !shown.id; attempt++) {
        p.click(x, y);
        shown = waitPopup(p, 6000);
    }
    return shown;
}

// The mapped top-level window that covers the whole screen and takes the
// keys typed over it (the focus is on it, or on the root, which hands
// them to the window under the pointer); 0 when none does.
Window fullScreenWindow(RunningPlayer &p)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(p.d, &focus, &revert);
    const Window root = DefaultRootWindow(p.d);
    const int sw = DisplayWidth(p.d, DefaultScreen(p.d)), sh = DisplayHeight(p.d, DefaultScreen(p.d));
    for (Window w : p.stacking()) {
        const WindowBox b = p.boxOf(w);
        if (b.x == 0 && b.y == 0 && b.width == sw && b.height == sh &&
            (focus == w || focus == root || focus == PointerRoot))
            return w;
    }
    return 0;
}

// A 16 x 16 magenta picture as a 24-bit BMP file.
std::string magentaBmp()
{
    const int w = 16, h = 16, row = w * 3;
    std::string out = "BM";
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            out += char((v >> (8 * i)) & 0xff);
    };
    auto put16 = [&](uint16_t v) {
        out += char(v & 0xff);
        out += char(v >> 8);
    };
    put32(uint32_t(54 + row * h));
    put32(0);
    put32(54);
    put32(40);
    put32(w);
    put32(h);
    put16(1);
    put16(24);
    put32(0);
    put32(uint32_t(row * h));
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int i = 0; i < w * h; i++)
        out += std::string("\xff\x00\xff", 3);
    return out;
}

// The running player on a 1280 x 1024 screen, and what its tests do
// again and again.
class PLAY_DialogsDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!p.x.ok())
            GTEST_SKIP() << p.x.why();
    }
    // Starts the player and lets its first frames settle.
    bool start(const std::vector<std::string> &args = {})
    {
        if (!p.start(args))
            return false;
        sleepMs(1000);
        return true;
    }
    // Opens a window from the entry at entryY of the menu at menuX of the
    // menu bar; its box, id 0 when it did not open.
    WindowBox openFromMenu(int menuX, int entryX, int entryY, const char *title)
    {
        // The entry is clicked once the menu is drawn: a click before it
        // shows lands on the player's window.
        if (!clickForPopup(p, menuX, 10).id) {
            p.screenshot("no-menu");
            return WindowBox();
        }
        p.click(entryX, entryY);
        const WindowBox b = p.box(title);
        if (b.id)
            waitDrawn(b);
        return b;
    }
    // Waits until the window shows more than its background, so that a
    // click reaches a drawn gadget.
    void waitDrawn(const WindowBox &b)
    {
        kvtest::waitUntil(
            [&]() {
                const std::vector<unsigned char> rgb = p.grab(b.x, b.y, b.width, b.height);
                return !rgb.empty() &&
                       kvtest::countColour(rgb, rgb[0], rgb[1], rgb[2], 0) < b.width * b.height * 9 / 10;
            },
            15000, 100);
    }
    WindowBox openCreateMovie() { return openFromMenu(17, 50, 235, "Create Movie"); }
    // Alt+u over the player's view opens Snapshot Settings.
    WindowBox openSnapshotSettings()
    {
        p.move(700, 500);
        p.altKey(XK_u);
        return p.box("Snapshot Settings");
    }
    // Accept closes Snapshot Settings (false when it stayed); Alt+v over
    // the view then takes a snapshot: shot holds file (in the folder the
    // player runs in) once it has more than minBytes, what there was after
    // 5 s otherwise.
    bool acceptAndSnapshot(const WindowBox &snap, const char *file, size_t minBytes,
                           std::string &shot)
    {
        p.click(snap.x + 35, snap.y + snap.height - 18);
        if (!p.gone("Snapshot Settings"))
            return false;
        p.move(700, 500);
        p.altKey(XK_v);
        shot.clear();
        kvtest::waitUntil(
            [&]() { return kvtest::readFile(p.cwd.file(file), shot) && shot.size() > minBytes; },
            5000, 100);
        return true;
    }
    // Packs a synth at path, the default synth with a magenta logo.
    bool packLogoSynth(const std::string &path)
    {
        return kvtest::writeFile(p.cwd.file("logo.bmp"), magentaBmp()) &&
               kvtest::writeFile(p.cwd.file("logo"), "logo.bmp") &&
               kvtest::runCommand("'" + kvtest::buildDir() + "/bin/kvpack' -s '" +
                                  kvtest::sourceDir() + "/data/synths/default' '" + path +
                                  "' '" + p.cwd.file("logo.bmp") + "' '" + p.cwd.file("logo") +
                                  "'") == 0;
    }
    // Magenta pixels of the view below the menu bar, and the view's area.
    int magenta() { return kvtest::countColour(p.grab(0, 30, 1280, 994), 255, 0, 255); }
    static constexpr int theViewArea = 1280 * 994;

    RunningPlayer p{1280, 1024};
};

} // namespace

// The snapshot settings' Type menu opens on a click below its button and
// shows its entries, and a click on an entry takes it down; the Create
// Movie dialog's Quality and Codec menus open on a click too.
TEST_F(PLAY_DialogsDisplayTest, DialogMenusOpenOnAClickAndTheirChoiceIsApplied)
{
    ASSERT_TRUE(start()) << "the player's window never showed";
    const WindowBox snap = openSnapshotSettings();
    ASSERT_NE(snap.id, 0u);
    waitDrawn(snap);
    // Type: the menu button at the right end of the first "File" row.
    const WindowBox types = clickForPopup(p, snap.x + snap.width - 37, snap.y + 39);
    ASSERT_NE(types.id, 0u) << "the Type menu showed no pop-up";
    EXPECT_GT(types.y, snap.y + 39) << "the menu lies below its button";
    // Its entries: .tif, .jpg, .bmp, .pic from the top.
    // The pointer goes into the menu before the click, as a hand moves it:
    // the menu stays while the pointer crosses into it.
    p.move(types.x + types.width / 2, types.y + types.height / 2);
    sleepMs(300);
    EXPECT_NE(shownPopup(p), 0u) << "the menu closed as the pointer entered it";
    p.click(types.x + types.width / 2, types.y + types.height * 11 / 16);
    EXPECT_TRUE(kvtest::waitUntil([&]() { return shownPopup(p) == 0; }, 3000, 50))
        << "the menu stayed after the choice";
    if (HasFailure())
        p.screenshot("bmp-chosen");
    // Accept closes the window; Alt+v then writes a BMP file.
    std::string shot;
    ASSERT_TRUE(acceptAndSnapshot(snap, "snapshot.bmp", 54, shot));
    EXPECT_GT(shot.size(), 54u) << "Alt+v after choosing .bmp wrote no \"snapshot.bmp\"";
    EXPECT_EQ(shot.substr(0, 2), "BM");

    // Create Movie: File, "Create Movie...".
    const WindowBox movie = openCreateMovie();
    ASSERT_NE(movie.id, 0u);
    for (int x : {50, 150}) {
        SCOPED_TRACE(x == 50 ? "Quality" : "Codec");
        const WindowBox menu = clickForPopup(p, movie.x + x, movie.y + 200);
        EXPECT_NE(menu.id, 0u) << "no pop-up";
        // Its first entry chosen closes it.
        if (menu.id)
            p.click(menu.x + menu.width / 2, menu.y + 8);
        EXPECT_TRUE(kvtest::waitUntil([&]() { return shownPopup(p) == 0; }, 15000, 50));
    }
}

// Esc takes an open pop-up down, with the pointer on the menu's button or
// inside the pop-up, and chooses nothing: the next click where an entry
// was lands on the dialog, so the snapshot keeps its ".jpg", and the Esc
// does not go on to the player (its window stays, not full screen). Esc
// once left the Type pop-up open and the next click picked an entry.
TEST_F(PLAY_DialogsDisplayTest, EscTakesAPopUpDownWithoutAChoice)
{
    ASSERT_TRUE(start()) << "the player's window never showed";
    const WindowBox snap = openSnapshotSettings();
    ASSERT_NE(snap.id, 0u);
    waitDrawn(snap);
    const int typeX = snap.x + snap.width - 37, typeY = snap.y + 39;
    WindowBox types;
    for (const bool intoMenu : {true, false}) {
        SCOPED_TRACE(intoMenu ? "pointer in the pop-up" : "pointer on the button");
        types = clickForPopup(p, typeX, typeY);
        ASSERT_NE(types.id, 0u) << "the Type menu showed no pop-up";
        if (intoMenu)
            p.move(types.x + types.width / 2, types.y + types.height / 2);
        sleepMs(300);
        p.key(XK_Escape);
        EXPECT_TRUE(kvtest::waitUntil([&]() { return shownPopup(p) == 0; }, 3000, 50))
            << "Esc left the pop-up open";
        // An Esc that reached the player would take its window away for
        // the full screen.
        sleepMs(500);
        EXPECT_NE(kvtest::findMappedWindow(p.d, DefaultRootWindow(p.d), "KelvoPlayer 015"), 0u)
            << "the Esc went on to the player";
        if (HasFailure()) {
            p.screenshot(intoMenu ? "esc-in-menu" : "esc-on-button");
            p.key(XK_Escape);
            break;
        }
    }
    // Where ".bmp" was: the dialog's face.
    p.click(types.x + types.width / 2, types.y + types.height * 11 / 16);
    sleepMs(500);
    EXPECT_EQ(shownPopup(p), 0u);
    std::string shot;
    ASSERT_TRUE(acceptAndSnapshot(snap, "snapshot.jpg", 2, shot));
    EXPECT_GT(shot.size(), 2u) << "Alt+v wrote no \"snapshot.jpg\"";
    EXPECT_FALSE(kvtest::readFile(p.cwd.file("snapshot.bmp"), shot))
        << "the click after Esc chose \".bmp\"";
}

// File's menu taken down by Esc, and the pointer gone from the bar: File's
// title draws its arrow black again, as Options' arrow beside it (the light
// arrow shows the pointer over a title). Esc once left File's arrow light
// for good, as if the pointer still lay on it.
TEST_F(PLAY_DialogsDisplayTest, EscLeavesTheMenuTitleAsThePointerLeavesIt)
{
    ASSERT_TRUE(start()) << "the player's window never showed";
    ASSERT_NE(clickForPopup(p, 20, 10).id, 0u) << "File showed no menu";
    p.key(XK_Escape);
    ASSERT_TRUE(kvtest::waitUntil([&]() { return shownPopup(p) == 0; }, 3000, 50))
        << "Esc left File's menu open";
    p.move(700, 500);
    // The arrows lie at the right end of each title: File from x 0,
    // Options from x 55, both 53 pixels wide.
    auto blackInArrow = [&](int titleX) {
        return kvtest::countColour(p.grab(titleX + 33, 3, 16, 14), 0, 0, 0, 40);
    };
    int file = 0, options = 0;
    kvtest::waitUntil(
        [&]() {
            file = blackInArrow(0);
            options = blackInArrow(55);
            return options > 10 && file > options / 2;
        },
        3000, 100);
    EXPECT_GT(options, 10) << "Options' arrow is not where the test looks";
    // A light arrow has no black pixel; the boxes differ by a border pixel
    // or two.
    EXPECT_GT(file, options / 2) << "File's arrow stayed light after Esc and the pointer left";
    if (HasFailure())
        p.screenshot("file-arrow");
}

// The menu bar, used as a hand does: a press on File slides along the bar
// to Options, which takes File's menu away and shows its own menu, drawn
// whole under its title as a plain click at rest draws it; released
// there, the menu stays up, and one click on Dialogs then opens that one.
// The slide once kept File's menu up, and a bar that slid left two menus
// open in the one pop-up window, drawing File's entries into Options'.
TEST_F(PLAY_DialogsDisplayTest, APressSlidesAlongTheMenuBar)
{
    ASSERT_TRUE(start()) << "the player's window never showed";
    const int fileX = 17, optionsX = 90, dialogsX = 160, titleY = 10;
    // Options' menu opened the ordinary way, and its picture.
    const WindowBox alone = clickForPopup(p, optionsX, titleY);
    ASSERT_NE(alone.id, 0u) << "a click on Options showed no menu";
    sleepMs(300);
    const std::vector<unsigned char> reference = p.grab(alone.x, alone.y, alone.width, alone.height);
    EXPECT_LT(alone.x, optionsX) << "Options' menu lies right of its title";
    EXPECT_GT(alone.x, 40) << "Options' menu starts under File";
    EXPECT_GE(alone.y, 18) << "Options' menu covers the bar";
    EXPECT_LE(alone.y, 30) << "Options' menu lies far below the bar";
    p.click(optionsX, titleY);
    ASSERT_TRUE(kvtest::waitUntil([&]() { return shownPopup(p) == 0; }, 3000, 50))
        << "a second click on Options left its menu up";

    p.move(fileX, titleY);
    p.button(true);
    const WindowBox file = waitPopup(p, 6000);
    ASSERT_NE(file.id, 0u) << "a press on File showed no menu";
    EXPECT_LT(file.x, fileX);
    p.move(60, titleY);
    p.move(optionsX, titleY);
    WindowBox slid;
    kvtest::waitUntil(
        [&]() {
            const Window w = shownPopup(p);
            slid = w ? p.boxOf(w) : WindowBox();
            return slid.id && slid.x != file.x;
        },
        5000, 50);
    sleepMs(300);
    EXPECT_EQ(slid.x, alone.x) << "the slide to Options left File's menu up";
    EXPECT_EQ(slid.y, alone.y);
    EXPECT_EQ(slid.width, alone.width);
    EXPECT_EQ(slid.height, alone.height);
    if (slid.id && slid.width == alone.width && slid.height == alone.height) {
        const std::vector<unsigned char> shown = p.grab(slid.x, slid.y, slid.width, slid.height);
        ASSERT_EQ(shown.size(), reference.size());
        int differ = 0;
        for (size_t i = 0; i + 2 < shown.size(); i += 3)
            differ += shown[i] != reference[i] || shown[i + 1] != reference[i + 1] ||
                      shown[i + 2] != reference[i + 2];
        EXPECT_LT(differ, alone.width * alone.height / 50)
            << "Options' menu after the slide is not drawn as after a click";
    }
    if (HasFailure())
        p.screenshot("slid");

    // Released over Options: its menu stays, and one click moves on.
    p.button(false);
    sleepMs(500);
    const Window still = shownPopup(p);
    EXPECT_NE(still, 0u) << "the release over Options took its menu down";
    if (still) {
        EXPECT_EQ(p.boxOf(still).x, alone.x);
    }
    p.click(dialogsX, titleY);
    WindowBox dialogs;
    kvtest::waitUntil(
        [&]() {
            const Window w = shownPopup(p);
            dialogs = w ? p.boxOf(w) : WindowBox();
            return dialogs.id && dialogs.x != alone.x;
        },
        5000, 50);
    EXPECT_GT(dialogs.x, alone.x + 40) << "one click on Dialogs did not open its menu";
    EXPECT_LT(dialogs.x, dialogsX);
    if (HasFailure())
        p.screenshot("dialogs");
}

// A synth with a logo shows it over the whole view at start, and again on
// Help > Display Logo once its time is over.
TEST_F(PLAY_DialogsDisplayTest, TheLogoShowsAtStartAndOnDisplayLogo)
{
    const std::string synth = p.cwd.file("logo.kvs");
    ASSERT_TRUE(packLogoSynth(synth));
    ASSERT_TRUE(p.start({synth})) << "the player's window never showed";
    const int area = theViewArea;
    EXPECT_TRUE(kvtest::waitUntil([&]() { return magenta() > area / 2; }, 3000, 100))
        << "no logo at start: " << magenta() << " magenta pixels";
    // Hidden after its three seconds.
    ASSERT_TRUE(kvtest::waitUntil([&]() { return magenta() < area / 10; }, 10000, 200));
    const WindowBox help = clickForPopup(p, 210, 10);
    ASSERT_NE(help.id, 0u) << "the Help menu showed no pop-up";
    // "Display Logo" is the menu's last entry.
    p.click(help.x + 49, help.y + help.height - 11);
    p.move(700, 500);
    EXPECT_TRUE(kvtest::waitUntil([&]() { return magenta() > area / 2; }, 10000, 100))
        << "Display Logo showed no logo: " << magenta() << " magenta pixels";
    if (HasFailure())
        p.screenshot("display-logo");
}

// The window placement dialog's Left Half and Apply put the player's
// window in the left half of the screen at once, however long its status
// line: the line shows what fits.
TEST_F(PLAY_DialogsDisplayTest, PlacementIsAppliedOnApply)
{
    // The default synth whose start script ends with a status line far
    // wider than half the screen.
    const std::string folder = p.cwd.file("long");
    ASSERT_EQ(kvtest::runCommand("cp -r '" + kvtest::sourceDir() + "/data/synths/default' '" +
                                 folder + "'"),
              0);
    std::string script;
    ASSERT_TRUE(kvtest::readFile(folder + "/startscript", script));
    script += "\nstatus";
    for (int i = 0; i < 12; i++)
        script += " a status line wider than half the screen";
    ASSERT_TRUE(kvtest::writeFile(folder + "/startscript", script + "\n"));
    const std::string synth = p.cwd.file("long.kvs");
    ASSERT_EQ(kvtest::runCommand("'" + kvtest::buildDir() + "/bin/kvpack' -s '" + folder +
                                 "' '" + synth + "'"),
              0);
    ASSERT_TRUE(start({synth})) << "the player's window never showed";
    const WindowBox dialog = openFromMenu(160, 190, 145, "Window Placement");
    ASSERT_NE(dialog.id, 0u);
    p.click(dialog.x + 192, dialog.y + 43);
    p.click(dialog.x + 33, dialog.y + dialog.height - 17);
    ASSERT_TRUE(p.gone("Window Placement"));
    WindowBox main;
    kvtest::waitUntil(
        [&]() {
            main = p.box("KelvoPlayer 015");
            return main.width == 632;
        },
        15000, 100);
    // The left half of 1280 x 1024, inside the 4-pixel sides and below the
    // 22-pixel title bar of a frame.
    EXPECT_EQ(main.x, 4);
    EXPECT_EQ(main.y, 22);
    EXPECT_EQ(main.width, 632);
    EXPECT_EQ(main.height, 1002);
    if (HasFailure())
        p.screenshot("left-half");
}

// Custom placement makes the Position and Size fields usable, and they are
// drawn so at once: their numbers turn from grey to black; back in
// Automatic they are grey again.
TEST_F(PLAY_DialogsDisplayTest, PlacementFieldsLookAsTheModeLeavesThem)
{
    ASSERT_TRUE(start()) << "the player's window never showed";
    const WindowBox dialog = openFromMenu(160, 190, 145, "Window Placement");
    ASSERT_NE(dialog.id, 0u);
    // Near-black pixels over the Size fields (the numbers of the default
    // 1024 x 768); a disabled field draws its text in grey.
    const auto blackInSize = [&]() {
        const std::vector<unsigned char> rgb = p.grab(dialog.x + 83, dialog.y + 86, 120, 16);
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += rgb[i] < 64 && rgb[i + 1] < 64 && rgb[i + 2] < 64;
        return n;
    };
    EXPECT_EQ(blackInSize(), 0) << "the Size fields look usable in Automatic";
    p.click(dialog.x + 328, dialog.y + 43);
    EXPECT_TRUE(kvtest::waitUntil([&]() { return blackInSize() > 20; }, 5000, 100))
        << "Custom left the Size fields looking disabled";
    if (HasFailure())
        p.screenshot("custom-fields");
    p.click(dialog.x + 40, dialog.y + 43);
    EXPECT_TRUE(kvtest::waitUntil([&]() { return blackInSize() == 0; }, 5000, 100))
        << "Automatic left the Size fields looking usable";
    if (HasFailure())
        p.screenshot("automatic-fields");
    p.click(dialog.x + 90, dialog.y + dialog.height - 17);
    EXPECT_TRUE(p.gone("Window Placement"));
}

// Always On Top makes the player's window topmost, and its dialogs stay
// above it where the user can reach them: the placement dialog when the
// box is ticked and when it opens again with the setting stored, and a
// dialog opened after.
TEST_F(PLAY_DialogsDisplayTest, PlacementDialogStaysAboveAnOnTopPlayer)
{
    ASSERT_TRUE(start()) << "the player's window never showed";
    const WindowBox main = p.box("KelvoPlayer 015");
    ASSERT_NE(main.id, 0u);
    std::vector<Window> order;
    const auto at = [&](Window w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    const auto dialogAbove = [&](const WindowBox &dialog) {
        // Settled once the stacking stays the same a moment.
        sleepMs(500);
        order = p.stacking();
        return at(dialog.id) < long(order.size()) && at(dialog.id) > at(main.id);
    };
    WindowBox dialog = openFromMenu(160, 190, 145, "Window Placement");
    ASSERT_NE(dialog.id, 0u);
    p.click(dialog.x + 16, dialog.y + 16);
    EXPECT_TRUE(dialogAbove(dialog)) << "ticking Always On Top hid the dialog behind the player";
    if (HasFailure())
        p.screenshot("ticked-on-top");
    p.click(dialog.x + 33, dialog.y + dialog.height - 17);
    ASSERT_TRUE(p.gone("Window Placement")) << "Apply did not close the dialog";

    dialog = openFromMenu(160, 190, 145, "Window Placement");
    ASSERT_NE(dialog.id, 0u);
    EXPECT_TRUE(dialogAbove(dialog)) << "the dialog opened behind the on-top player";
    if (HasFailure())
        p.screenshot("reopened-on-top");
    p.click(dialog.x + 90, dialog.y + dialog.height - 17);
    ASSERT_TRUE(p.gone("Window Placement")) << "Cancel did not close the dialog";

    // The player's other dialogs show over it too.
    p.move(700, 100);
    p.altKey(XK_y);
    const WindowBox monitor = p.box("Performance Monitor");
    ASSERT_NE(monitor.id, 0u);
    EXPECT_TRUE(dialogAbove(monitor)) << "the performance monitor opened behind the on-top player";
    if (HasFailure())
        p.screenshot("monitor-on-top");
}

// Esc enters full screen and Esc again, with the pointer left where it
// was, leaves it. A key right after a dialog closed under the pointer reaches the
// player: q ends it.
TEST_F(PLAY_DialogsDisplayTest, DialogsStayAboveAfterFullScreenAndKeysNeedNoMove)
{
    ASSERT_TRUE(start()) << "the player's window never showed";
    const WindowBox snap = openSnapshotSettings();
    ASSERT_NE(snap.id, 0u);
    p.move(200, 200);
    p.key(XK_Escape);
    ASSERT_TRUE(p.gone("KelvoPlayer 015")) << "Esc did not enter full screen";
    // The second Esc goes once the full-screen window is there to take it:
    // a key typed while only the root lies under the pointer is lost.
    ASSERT_TRUE(kvtest::waitUntil([&]() { return fullScreenWindow(p) != 0; }, 20000, 50))
        << "no window covers the screen after Esc";
    p.key(XK_Escape);
    WindowBox main;
    ASSERT_TRUE(kvtest::waitUntil(
        [&]() { return (main = p.box("KelvoPlayer 015")).id != 0; }, 20000, 100))
        << "the second Esc did not leave full screen";
    // The dialog comes above the player's new window, where a click
    // reaches it: raised once the new window is mapped, a moment after it
    // shows.
    std::vector<Window> order;
    const auto at = [&](Window w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    kvtest::waitUntil(
        [&]() {
            order = p.stacking();
            return at(snap.id) > at(main.id);
        },
        15000, 50);
    EXPECT_LT(at(main.id), long(order.size())) << "the player's window is not mapped";
    EXPECT_LT(at(snap.id), long(order.size())) << "Snapshot Settings is not mapped";
    EXPECT_GT(at(snap.id), at(main.id)) << "Snapshot Settings lies below the player's new window";
    if (HasFailure())
        p.screenshot("after-full-screen");

    // Accept closes the dialog under the pointer; About opens and its
    // Close closes it, the pointer left on the player's window.
    p.click(snap.x + 35, snap.y + snap.height - 18);
    ASSERT_TRUE(p.gone("Snapshot Settings"));
    const WindowBox about = openFromMenu(210, 280, 79, "About KelvoPlayer");
    ASSERT_NE(about.id, 0u);
    p.click(about.x + 20, about.y + about.height - 10);
    ASSERT_TRUE(p.gone("About KelvoPlayer"));
    sleepMs(300);
    p.key(XK_q);
    EXPECT_EQ(p.exitStatus(15000), 0) << "q after the dialog closed did not quit";
}

// Create Movie sized by the desktop below its content grows back with its
// top edge where it was, on the screen.
TEST_F(PLAY_DialogsDisplayTest, AShrunkDialogGrowsBackInPlace)
{
    ASSERT_TRUE(start()) << "the player's window never showed";
    WindowBox movie = openCreateMovie();
    ASSERT_NE(movie.id, 0u);
    // The dialog is sized once it has opened: its place and picture the
    // same for half a second.
    std::vector<unsigned char> last;
    int alike = 0;
    kvtest::waitUntil(
        [&]() {
            const WindowBox now = p.boxOf(movie.id);
            const std::vector<unsigned char> rgb = p.grab(now.x, now.y, now.width, now.height);
            alike = now.x == movie.x && now.y == movie.y && now.width == movie.width &&
                            now.height == movie.height && rgb == last
                        ? alike + 1
                        : 0;
            movie = now;
            last = rgb;
            return alike >= 5;
        },
        15000, 100);
    const int sizes[2][2] = {{movie.width, 40}, {300, 300}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        XResizeWindow(p.d, movie.id, unsigned(s[0]), unsigned(s[1]));
        XFlush(p.d);
        // The size asked for comes first; the dialog grows back after.
        XSync(p.d, False);
        WindowBox now;
        kvtest::waitUntil(
            [&]() {
                now = p.boxOf(movie.id);
                return now.y == movie.y && now.height == movie.height;
            },
            15000, 100);
        EXPECT_EQ(now.y, movie.y);
        EXPECT_EQ(now.height, movie.height);
        EXPECT_GE(now.y, 0);
    }
}

// The open-synth chooser's Jump menu goes where its entry says: $HOME,
// chosen with the pointer, lists the home folder, whose synth picked and
// accepted loads and shows its logo.
TEST_F(PLAY_DialogsDisplayTest, JumpGoesWhereItsEntrySays)
{
    ASSERT_TRUE(packLogoSynth(p.home.file("home.kvs")));
    ASSERT_TRUE(start()) << "the player's window never showed";
    p.move(700, 500);
    p.altKey(XK_o);
    WindowBox c = p.box("Open Synth File:");
    ASSERT_NE(c.id, 0u);
    // Drawn where it stays: its Jump button stands out of the background
    // (a sanitized build takes a while), and the window has not moved
    // since the last look (placed after it showed, the clicks below would
    // miss it).
    auto jumpButton = [&]() { return p.grab(c.x + 8, c.y + 40, 30, 16); };
    ASSERT_TRUE(kvtest::waitUntil(
        [&]() {
            const WindowBox now = p.boxOf(c.id);
            const bool still = now.x == c.x && now.y == c.y && now.width == c.width &&
                               now.height == c.height;
            c = now;
            const std::vector<unsigned char> b = jumpButton();
            return still && !b.empty() &&
                   kvtest::countColour(b, b[0], b[1], b[2], 2) < 30 * 16 * 9 / 10;
        },
        15000, 100))
        << "the chooser was never drawn";
    sleepMs(500);
    // The file list's first row, below its title: empty in the folder the
    // player started in.
    const int rowX = c.x + 260, rowY = c.y + 90;
    auto rowPixels = [&]() { return p.grab(rowX - 70, rowY - 6, 140, 12); };
    const std::vector<unsigned char> emptyRow = rowPixels();
    // Jump, then its first entry, $HOME, moved onto and clicked.
    const WindowBox jump = clickForPopup(p, c.x + 22, c.y + 48);
    ASSERT_NE(jump.id, 0u) << "the Jump menu showed no pop-up";
    p.move(jump.x + jump.width / 2, jump.y + jump.height / 6);
    sleepMs(300);
    p.click(jump.x + jump.width / 2, jump.y + jump.height / 6);
    EXPECT_TRUE(kvtest::waitUntil([&]() { return rowPixels() != emptyRow; }, 15000, 100))
        << "the file list did not change after Jump to $HOME";
    if (HasFailure())
        p.screenshot("jumped");
    // home.kvs picked and accepted: its logo shows.
    p.click(rowX, rowY);
    sleepMs(300);
    p.click(c.x + 30, c.y + c.height - 16);
    EXPECT_TRUE(kvtest::waitUntil([&]() { return magenta() > theViewArea / 2; }, 15000, 100))
        << "the synth of $HOME was not loaded: " << magenta() << " magenta pixels";
    if (HasFailure())
        p.screenshot("accepted");
}

namespace {

// Types text into the field under (x, y) in place of what it holds, and
// Return.
void typeInto(RunningPlayer &p, int x, int y, const std::string &text)
{
    p.click(x, y);
    sleepMs(200);
    p.key(XK_End);
    for (int i = 0; i < 24; i++)
        p.key(XK_BackSpace);
    for (char c : text)
        p.key(KeySym(c));
    p.key(XK_Return);
    sleepMs(300);
}

// What ffprobe says of the movie's first video stream: "codec_name=..."
// lines and the like.
std::string probe(const std::string &movie)
{
    std::string out;
    kvtest::runCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                       "stream=codec_name,nb_read_frames -show_entries format=size -of "
                       "default=noprint_wrappers=1 '" + movie + "' 2>&1",
                       &out);
    return out;
}

long probedNumber(const std::string &text, const std::string &key)
{
    const size_t at = text.find(key + "=");
    return at == std::string::npos ? -1 : atol(text.c_str() + at + key.size() + 1);
}

} // namespace

// Create Movie records the frames asked for in the codec and quality
// chosen from its menus, read back by ffprobe: the Animation codec writes
// QuickTime RLE, Photo JPEG writes JPEG frames, fewer bytes at Low
// Quality than at Lossless.
TEST_F(PLAY_DialogsDisplayTest, AMovieIsWrittenInTheChosenCodecAndQuality)
{
    if (kvtest::runCommand("ffprobe -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffprobe is not installed";
    ASSERT_TRUE(start()) << "the player's window never showed";
    const WindowBox movie = openCreateMovie();
    ASSERT_NE(movie.id, 0u);
    // Frame Range on, frames 1 to 3.
    p.click(movie.x + 15, movie.y + 86);
    typeInto(p, movie.x + 135, movie.y + 86, "1");
    typeInto(p, movie.x + 205, movie.y + 86, "3");
    // A menu's entry: the menu opened below its button, the pointer moved
    // onto the entry and clicked.
    auto choose = [&](int x, int entry, int entries) {
        const WindowBox menu = clickForPopup(p, movie.x + x, movie.y + 200);
        ASSERT_NE(menu.id, 0u) << "no pop-up";
        const int y = menu.y + menu.height * (2 * entry + 1) / (2 * entries);
        p.move(menu.x + menu.width / 2, y);
        sleepMs(200);
        p.click(menu.x + menu.width / 2, y);
        EXPECT_TRUE(kvtest::waitUntil([&]() { return shownPopup(p) == 0; }, 3000, 50));
    };
    const struct {
        const char *name;
        int quality, codec;
        const char *written;
    } movies[] = {{"lossless", 0, 3, "mjpeg"}, {"low", 1, 3, "mjpeg"}, {"animation", 1, 0, "qtrle"}};
    std::vector<long> sizes;
    for (const auto &m : movies) {
        SCOPED_TRACE(m.name);
        choose(50, m.quality, 4);
        choose(150, m.codec, 16);
        // Record; the movie is written when the three frames are in.
        p.click(movie.x + 37, movie.y + movie.height - 12);
        const std::string written = p.cwd.file("movie.mov"), kept = p.cwd.file(std::string(m.name) + ".mov");
        std::string info;
        EXPECT_TRUE(kvtest::waitUntil(
            [&]() { return probedNumber(info = probe(written), "nb_read_frames") == 3; }, 20000,
            200))
            << info;
        if (HasFailure())
            p.screenshot(m.name);
        EXPECT_NE(info.find(std::string("codec_name=") + m.written), std::string::npos) << info;
        sizes.push_back(probedNumber(info, "size"));
        ASSERT_EQ(rename(written.c_str(), kept.c_str()), 0);
    }
    EXPECT_LT(sizes[1] * 10, sizes[0] * 7) << "Low Quality is not smaller than Lossless";
}
