// The player's utility windows in the running program on its own X server:
// Alt+u opens the snapshot settings and Accept closes them, Alt+v writes a
// snapshot, Alt+y opens the performance monitor and its Close button
// closes it, Alt+i opens the audio panel, which grows for a track list.
// Keys and clicks come through the XTest extension as a user's.
#include "tests/app/PLAY_RunningPlayer.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using Player = kvtest::RunningPlayer;
using kvtest::sleepMs;

} // namespace

TEST(PLAY_UtilityWindowsTest, WindowsOpenFromTheirKeysAndClose)
{
    Player p;
    if (!p.x.ok())
        GTEST_SKIP() << p.x.why();
    ASSERT_TRUE(p.start()) << "the player's window never showed";
    sleepMs(2000);
    p.move(600, 300);

    XWindowAttributes a;
    int sx = 0, sy = 0;
    p.altKey(XK_u);
    ASSERT_NE(p.window("Snapshot Settings", a, sx, sy), 0u)
        << "Alt+u opened no \"Snapshot Settings\" window";
    sleepMs(500);
    // Accept: the first button of the last row, inside the 0.1 by 0.07
    // unit margins of a window 4.8 units wide.
    const double ppu = a.width / 4.8;
    p.click(sx + int(0.35 * ppu), sy + a.height - int(0.2 * ppu));
    EXPECT_TRUE(p.gone("Snapshot Settings")) << "Accept left the window open";

    // The program's own synth has no file name: its snapshot is
    // "snapshot.jpg", a JPEG, never a hidden ".jpg".
    p.move(600, 300);
    p.altKey(XK_v);
    std::string shot;
    kvtest::waitUntil(
        [&]() { return kvtest::readFile(p.cwd.file("snapshot.jpg"), shot) && shot.size() >= 3; },
        10000, 100);
    ASSERT_GE(shot.size(), 3u) << "Alt+v wrote nothing to \"snapshot.jpg\"";
    EXPECT_EQ(shot.substr(0, 3), std::string("\xff\xd8\xff")) << "not a JPEG";
    std::string hidden;
    EXPECT_FALSE(kvtest::readFile(p.cwd.file(".jpg"), hidden)) << "a hidden \".jpg\" was written";

    p.move(600, 300);
    p.altKey(XK_y);
    ASSERT_NE(p.window("Performance Monitor", a, sx, sy), 0u)
        << "Alt+y opened no \"Performance Monitor\" window";
    sleepMs(800);
    // Close: the last button of the bottom row.
    p.click(sx + a.width - 25, sy + a.height - 12);
    EXPECT_TRUE(p.gone("Performance Monitor")) << "Close left the window open";
}

// The snapshot settings' path field fills its row between the "File" label
// and the type menu: a stretching field in a row of its natural width
// shrank to its look's size and left the window's black beside it.
TEST(PLAY_UtilityWindowsTest, SnapshotPathFieldFillsItsRow)
{
    Player p;
    if (!p.x.ok())
        GTEST_SKIP() << p.x.why();
    ASSERT_TRUE(p.start()) << "the player's window never showed";
    sleepMs(2000);
    p.move(600, 300);
    p.altKey(XK_u);
    XWindowAttributes a;
    int sx = 0, sy = 0;
    const Window w = p.window("Snapshot Settings", a, sx, sy);
    ASSERT_NE(w, 0u) << "Alt+u opened no \"Snapshot Settings\" window";
    sleepMs(800);
    // The first "File" row, under the "Snapshot" title: label 1.4 units,
    // field, menu 0.85 units, in a window 4.8 units wide with margins of 0.1
    // by 0.07 (the row's inside lies from 0.43 to 0.66 units down).
    const double ppu = a.width / 4.8;
    const int y0 = int(0.43 * ppu) + 2, y1 = int(0.66 * ppu);
    const int x0 = int(0.1 * ppu + 1.4 * ppu) + 40, x1 = int(a.width - 0.1 * ppu - 0.85 * ppu) - 10;
    int black = 0, all = 0;
    bool grabbed = true;
    // A slow build may still be drawing the window: grabbed again until
    // the row is drawn or the time is up.
    kvtest::waitUntil(
        [&]() {
            XImage *im = XGetImage(p.d, w, 0, 0, unsigned(a.width), unsigned(a.height),
                                   AllPlanes, ZPixmap);
            if (!im) {
                grabbed = false;
                return true;
            }
            black = all = 0;
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++, all++)
                    black += (XGetPixel(im, x, y) & 0xffffff) == 0;
            XDestroyImage(im);
            return black < all / 3;
        },
        5000, 100);
    ASSERT_TRUE(grabbed);
    ASSERT_GT(all, 100);
    // Text is black too: a field shows far more of its own grey.
    EXPECT_LT(black, all / 3) << black << " of " << all
                              << " pixels beside the path are the window's black";
}

namespace {

// The faces of the buttons on one row of pixels (RGB): runs of at least 15
// pixels of one grey no darker than 0x60, as [first, last] columns.
std::vector<std::pair<int, int>> faceRuns(const std::vector<unsigned char> &row)
{
    std::vector<std::pair<int, int>> runs;
    const int width = int(row.size() / 3);
    int start = -1;
    for (int x = 0; x <= width; x++) {
        const unsigned char *p = x < width ? &row[size_t(x) * 3] : nullptr;
        const bool face = p && p[0] == p[1] && p[1] == p[2] && p[0] >= 0x60;
        if (start >= 0 && (!face || p[0] != row[size_t(start) * 3])) {
            if (x - start >= 15)
                runs.push_back({start, x - 1});
            start = -1;
        }
        if (face && start < 0)
            start = x;
    }
    return runs;
}

} // namespace

// The audio panel's "User List" shows the user's track list below the
// panel's controls: the window grows downward to hold the rows and keeps
// its top edge, with the list strip on its first row where it was. The
// window once grew upward from its bottom edge, so that its top row left
// the screen on the first load.
TEST(PLAY_UtilityWindowsTest, TheUserListGrowsTheAudioPanelDownward)
{
    Player p;
    if (!p.x.ok())
        GTEST_SKIP() << p.x.why();
    const std::string music = p.home.file("kelvo/Music");
    ASSERT_EQ(mkdir(p.home.file("kelvo").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(music.c_str(), 0700), 0);
    ASSERT_TRUE(kvtest::writeFile(music + "/music.txt",
                                  "name: Song One\nlocation: one.wav\n"
                                  "name: Song Two\nlocation: two.wav\n"
                                  "name: Song Three\nlocation: three.wav\n"
                                  "name: Song Four\nlocation: four.wav\n"));
    ASSERT_TRUE(p.start()) << "the player's window never showed";
    sleepMs(2000);
    p.move(600, 300);
    p.altKey(XK_i);
    const kvtest::WindowBox before = p.box("Audio Panel");
    ASSERT_NE(before.id, 0u) << "Alt+i opened no \"Audio Panel\" window";
    ASSERT_GE(before.y, 0);
    // The list strip ("Off", "Synth List", "User List") heads the window:
    // its faces on the row 11 pixels down.
    const int row = 11;
    std::vector<std::pair<int, int>> strip;
    kvtest::waitUntil(
        [&]() {
            strip = faceRuns(p.grab(before.x, before.y + row, before.width, 1));
            return strip.size() >= 3;
        },
        5000, 100);
    ASSERT_GE(strip.size(), 3u) << "no list strip on the panel's first row";
    p.click(before.x + (strip[2].first + strip[2].second) / 2, before.y + row + 6);
    // The four rows grow the window.
    kvtest::WindowBox after;
    kvtest::waitUntil(
        [&]() { return (after = p.boxOf(before.id)).height > before.height + 40; }, 5000,
        100);
    sleepMs(500);
    after = p.boxOf(before.id);
    p.screenshot("user_list");
    EXPECT_GT(after.height, before.height + 40) << "the panel did not grow for the list";
    EXPECT_EQ(after.y, before.y) << "the panel's top edge moved";
    ASSERT_GE(after.y, 0);
    const std::vector<std::pair<int, int>> faces =
        faceRuns(p.grab(after.x, after.y + row, after.width, 1));
    ASSERT_GE(faces.size(), 3u) << "the list strip left the panel's first row";
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(faces[i], strip[i]) << "face " << i;
}
