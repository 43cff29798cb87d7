#include "tests/render/RE_TestContext.h"
#include "io/VFS_Install.h"
#include "sys/SYS_Session.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Icon.h"
#include "ui/UI_IconDraw.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Text.h"
#include "tests/ui/UI_TestManager.h"
#include "render/RE_OGLFont.h"
#include "util/UT_Color.h"
#include "util/UT_Budget.h"
#include "util/UT_Env.h"
#include "img/IMG_Raster.h"
#include "math/UT_Pixel.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The files of tests/ui/data/icon_files.py (Python's struct writer), made
// once for the program in a scratch folder.
class IconFiles
{
public:
    static IconFiles &get()
    {
        static IconFiles theFiles;
        return theFiles;
    }
    bool ok() const { return myOk; }
    std::string file(const std::string &name) const
    {
        return myDir.file(name);
    }

private:
    IconFiles()
    {
        myOk = kvtest::haveProgram("/usr/bin/python3") &&
               kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                  "/tests/ui/data/icon_files.py' '" +
                                  myDir.path() + "'") == 0;
    }
    kvtest::ScratchDir myDir;
    bool myOk = false;
};

std::vector<int> codesOf(const UI_IconDraw &icon)
{
    std::vector<int> codes;
    for (int i = 0; i < icon.getCommandCount(); i++)
        codes.push_back(icon.getCode(i));
    return codes;
}

// Runs in a folder (the icon library is looked for in the current folder
// first) and restores the old one.
class InFolder
{
public:
    explicit InFolder(const std::string &dir)
    {
        char buf[4096];
        myOld = getcwd(buf, sizeof(buf)) ? buf : ".";
        myOk = SYSchangeDir(dir.c_str()) == 0;
    }
    ~InFolder()
    {
        if (SYSchangeDir(myOld.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << myOld;
    }
    bool ok() const { return myOk; }

private:
    std::string myOld;
    bool myOk;
};

#define NEED_FILES()                                                           \
    do                                                                         \
    {                                                                          \
        if (!IconFiles::get().ok())                                            \
            GTEST_SKIP() << "python3 could not write the icon files";          \
    } while (0)

} // namespace

TEST(UI_IconDrawTest, ReadsBinaryIconsKeepingWhatPrecedesAFault)
{
    NEED_FILES();
    struct Case
    {
        const char *file;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"skip25.bicon", {UI_ICON_COLOR, UI_ICON_MOVE, UI_ICON_DRAW}},
        {"cut.bicon", {UI_ICON_COLOR, UI_ICON_MOVE}},
        {"hugecount.bicon", {UI_ICON_COLOR}},
        {"zerocount.bicon", {}},
        {"negativecode.bicon", {UI_ICON_MOVE}},
        {"triangle.bicon",
         {UI_ICON_PMV, UI_ICON_PDR, UI_ICON_PDR, UI_ICON_BCLOS}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.file);
        UI_IconDraw icon(IconFiles::get().file(c.file).c_str());
        EXPECT_EQ(codesOf(icon), c.codes);
    }
    UI_IconDraw skip(IconFiles::get().file("skip25.bicon").c_str());
    ASSERT_EQ(skip.getCommandCount(), 3);
    EXPECT_FLOAT_EQ(skip.getArgs(0)[0], -9.0f);
    EXPECT_FLOAT_EQ(skip.getArgs(2)[1], 4.0f);
}

TEST(UI_IconDrawTest, TextFormReadsCallsAndWordsAlikeAndReportsFaults)
{
    std::istringstream in("# a comment\n"
                          "\n"
                          "color(iconcolor);\n"
                          "pmv 10 20\n"
                          "pdr(30,40); ignored words\n"
                          "vertex(1)\n"
                          "frob 1 2\n"
                          "bclos(outlinecolor)\n"
                          "arc(1, 2, 3, 4)\n");
    testing::internal::CaptureStderr();
    UI_IconDraw icon("test.icon", in);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(codesOf(icon), (std::vector<int>{UI_ICON_COLOR, UI_ICON_PMV,
                                               UI_ICON_PDR, UI_ICON_BCLOS}));
    EXPECT_FLOAT_EQ(icon.getArgs(0)[0], -10000.0f);
    EXPECT_FLOAT_EQ(icon.getArgs(1)[1], 20.0f);
    EXPECT_FLOAT_EQ(icon.getArgs(2)[0], 30.0f);
    EXPECT_FLOAT_EQ(icon.getArgs(3)[0], -10001.0f);
    EXPECT_NE(err.find("test.icon (line 6): Wrong number of arguments for "
                       "vertex"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("test.icon (line 7): Unrecognized keyword frob"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("(line 9): Wrong number of arguments for arc"),
              std::string::npos);
}

TEST(UI_IconDrawTest, TextSwitchesToBinaryAtTheBiniconLine)
{
    NEED_FILES();
    std::string bin;
    ASSERT_TRUE(kvtest::readFile(IconFiles::get().file("skip25.bicon"), bin));
    std::istringstream in("move 1 1\n" + bin);
    UI_IconDraw icon("mixed", in);
    EXPECT_EQ(codesOf(icon),
              (std::vector<int>{UI_ICON_MOVE, UI_ICON_COLOR, UI_ICON_MOVE,
                                UI_ICON_DRAW}));
}

// The switch needs a line that reads exactly "BINICON": with a carriage
// return behind it the line is a text line whose first token is no command,
// reported as such, and the text reading goes on.
TEST(UI_IconDrawTest, OnlyAnExactBiniconLineSwitchesToBinary)
{
    std::istringstream in("BINICON\r\nmove 1 1\n");
    testing::internal::CaptureStderr();
    UI_IconDraw icon("crlf", in);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(codesOf(icon), (std::vector<int>{UI_ICON_MOVE}));
    EXPECT_NE(err.find("crlf (line 1): Unrecognized keyword BINICON"),
              std::string::npos)
        << err;
}

TEST(UI_IconDrawTest, SaveBinaryWritesWhatPythonWritesAndReadsBack)
{
    NEED_FILES();
    kvtest::ScratchDir dir;
    std::istringstream in("color(iconcolor)\nmove(1.5, 2)\nendpolygon\n");
    UI_IconDraw icon("round", in);
    // The extension of the last component is replaced.
    ASSERT_EQ(icon.saveBinary((dir.path() + "/round.icon").c_str()), 1);
    std::string written, expected;
    ASSERT_TRUE(kvtest::readFile(dir.file("round.bicon"), written));
    ASSERT_TRUE(
        kvtest::readFile(IconFiles::get().file("roundtrip.expected"), expected));
    EXPECT_EQ(written, expected);
    UI_IconDraw back(dir.file("round.bicon").c_str());
    EXPECT_EQ(codesOf(back), codesOf(icon));
    EXPECT_FLOAT_EQ(back.getArgs(1)[0], 1.5f);
    // A name without an extension gets one.
    ASSERT_EQ(icon.saveBinary((dir.path() + "/plain").c_str()), 1);
    EXPECT_TRUE(kvtest::readFile(dir.file("plain.bicon"), written));
    // A folder that does not exist: failure, not success.
    EXPECT_EQ(icon.saveBinary((dir.path() + "/no/such/x.icon").c_str()), 0);
}

TEST(UI_IconDrawTest, ColourCodes)
{
    struct Case
    {
        int code;
        uint32_t state;
        float r, g, b;
    };
    // The averages of the 16-colour table, worked by hand from its rows.
    const Case cases[] = {
        {-9, 0, 0.3885f, 0.222f, 0.222f},   // rows 9 and 0
        {-17, 0, 1, 0, 0},                  // rows 1 and 1
        {-18, 0, 0.5f, 0.5f, 0},            // rows 2 and 1
        {0, 0, 0, 0, 0},                    // row 0 twice
        {-255, 0, 0.666f, 0.666f, 0.666f},  // rows 15 and 15
        {-256, 0, 0.7f, 0.7f, 0.7f},        // past the table
        {-9999, 0, 0.7f, 0.7f, 0.7f},
        {UI_ICON_COLOR_ICON, 0, 0.7f, 0.7f, 0.7f},
        {UI_ICON_COLOR_ICON, 0x100, 1, 1, 1},
        {UI_ICON_COLOR_OUTLINE, 0, 0, 0, 0},
        {UI_ICON_COLOR_SHADOW, 0, 0.4f, 0.4f, 0.4f},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.code);
        float r, g, b;
        UI_IconDraw::colorOfCode(c.code, c.state).getRGB(&r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-5);
        EXPECT_NEAR(g, c.g, 1e-5);
        EXPECT_NEAR(b, c.b, 1e-5);
    }
}

TEST(UI_IconTest, LibraryLookupsAndIndexFaults)
{
    NEED_FILES();
    struct Case
    {
        const char *library;
        const char *request;
        bool found;
    };
    const Case cases[] = {
        {"good", "a", true},          {"good", "b.bicon", true},
        {"good", "a.icon", false},    {"good", "c", false},
        {"empty", "a", false},        {"zerosizes", "a", false},
        {"pastdata", "a", true},      {"pastdata", "b", false},
        {"negative", "a", true},      {"negative", "b", false},
        {"overflow", "a", true},      {"overflow", "b", false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.library) + " " + c.request);
        InFolder in(IconFiles::get().file(c.library));
        ASSERT_TRUE(in.ok());
        UI_Icon::resetLibrary();
        testing::internal::CaptureStderr();
        UI_IconDraw *icon = UI_Icon::getIcon(c.request);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(icon != nullptr, c.found);
        if (!c.found)
        {
            EXPECT_NE(err.find(std::string("Couldn't find icon: ") +
                               c.request),
                      std::string::npos)
                << err;
        }
    }
    UI_Icon::resetLibrary();
}

TEST(UI_IconTest, CacheKeepsEachRequestedNameAndAnEmptyIndexIsReadOnce)
{
    NEED_FILES();
    {
        InFolder in(IconFiles::get().file("good"));
        UI_Icon::resetLibrary();
        UI_IconDraw *a = UI_Icon::getIcon("a");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(UI_Icon::getIcon("a"), a);
        // The same entry asked for by its full name is built again.
        UI_IconDraw *full = UI_Icon::getIcon("a.bicon");
        ASSERT_NE(full, nullptr);
        EXPECT_NE(full, a);
        EXPECT_EQ(codesOf(*full), codesOf(*a));
        UI_IconDraw *b = UI_Icon::getIcon("b");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(codesOf(*b),
                  (std::vector<int>{UI_ICON_MOVE, UI_ICON_DRAW}));
        // A toggle look shows its second icon only while on.
        UI_Icon toggle("a", "b", 0);
        EXPECT_EQ(toggle.getOffIcon(), a);
        EXPECT_EQ(toggle.getOnIcon(), b);
    }
    {
        InFolder in(IconFiles::get().file("empty"));
        UI_Icon::resetLibrary();
        const int before = UI_Icon::getLibraryLoadCount();
        testing::internal::CaptureStderr();
        EXPECT_EQ(UI_Icon::getIcon("a"), nullptr);
        EXPECT_EQ(UI_Icon::getIcon("b"), nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(UI_Icon::getLibraryLoadCount(), before + 1);
    }
    UI_Icon::resetLibrary();
}

// The index is a symbol table: a name entered again takes the new offset,
// so a name listed twice finds the data of its later entry (here b's move
// and draw, not a's colour).
TEST(UI_IconTest, ANameListedTwiceFindsItsLaterEntry)
{
    NEED_FILES();
    InFolder in(IconFiles::get().file("repeated"));
    ASSERT_TRUE(in.ok());
    UI_Icon::resetLibrary();
    UI_IconDraw *icon = UI_Icon::getIcon("a");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(codesOf(*icon), (std::vector<int>{UI_ICON_MOVE, UI_ICON_DRAW}));
    UI_Icon::resetLibrary();
}

TEST(UI_IconTest, TheProgramsIconsAreInItsLibrary)
{
    // The icons the shipped dialogs and widgets name, from the project's
    // data folder.
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    VFSinstall();
    UI_Icon::resetLibrary();
    const char *names[] = {"SI_pointMarker", "SI_pointNumber",
                           "SI_pointNormal", "SI_pointTexture",
                           "SI_pointPosition", "SI_primHull",
                           "SI_primNumber", "SI_primBreakpoints",
                           "SI_primNormal", "SI_profiles", "SI_profNumber",
                           "SI_vertexNumber", "SI_vertexTexture",
                           "ListFilter", "Look", "LineArrow",
                           // the transport buttons
                           "SI_reset", "SI_prevKey", "SI_fastRev", "SI_stop",
                           "SI_playFwd", "SI_fastFwd",
                           // the floor viewer's toolbar
                           "Home", "Perspective", "Ortho", "MD_floor",
                           "SI_wireFrame", "SI_frontFacing", "SI_shaded",
                           "DialogBox",
                           // the camera menu's lock toggle
                           "Unlocked", "LockedLoud"};
    for (const char *n : names)
    {
        SCOPED_TRACE(n);
        UI_IconDraw *icon = UI_Icon::getIcon(n);
        ASSERT_NE(icon, nullptr);
        EXPECT_GT(icon->getCommandCount(), 2);
    }
    UI_Icon::resetLibrary();
    UTunsetEnv("KELVO_PATH");
}

TEST(UI_IconTest, TheCommittedLibraryIsThePackOfTheTextIcons)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    const std::string src = kvtest::sourceDir();
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + src +
                                 "/cmake/pack_icons.py' '" + src +
                                 "/data/icons' '" + dir.path() + "'"),
              0);
    for (const char *f : {"Icons.index", "Icons.data"})
    {
        SCOPED_TRACE(f);
        std::string packed, committed;
        ASSERT_TRUE(kvtest::readFile(dir.file(f), packed));
        ASSERT_TRUE(kvtest::readFile(src + "/data/" + f, committed));
        EXPECT_EQ(packed, committed);
    }
}

TEST(UI_ImageTest, ZoomIsLimitedByATenthOfTheShorterSide)
{
    struct Case
    {
        short w, h;
        int zoom, expected;
    };
    const Case cases[] = {
        {100, 60, 3, 3}, {100, 60, 20, 6}, {100, 60, 0, 1},
        {8, 8, 3, 1},    {8, 8, 20, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " zoom "
                                        << c.zoom);
        UI_Image image(c.w, c.h, 0);
        image.setZoom(c.zoom);
        EXPECT_EQ(image.getZoom(), c.expected);
    }
    // Zooming in keeps the centre; the region is the zoom-1 size divided.
    UI_Image image(100, 60, 0);
    int cx, cy;
    image.getCentre(&cx, &cy);
    image.setZoom(4);
    short w, h, x, y;
    image.getRegionSize(&w, &h);
    image.getRegionOrigin(&x, &y);
    EXPECT_EQ(w, 25);
    EXPECT_EQ(h, 15);
    EXPECT_EQ(x, 50 - 12);
    EXPECT_EQ(y, 30 - 7);
    image.setZoom(1);
    image.getRegionSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 60);
}

// Panning by fractions of the free range and zooming out from a zoom
// other than 1: the region is the zoom-1 size divided by the new zoom and
// re-centred inside the old one.
TEST(UI_ImageTest, FractionsAndZoomingOutRecentreTheRegion)
{
    UI_Image image(100, 60, 0);
    image.setZoom(4); // region 25 by 15
    image.setRegionFraction(0.2f, 0.2f); // free range 75 by 45
    short x, y, w, h;
    image.getRegionOrigin(&x, &y);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 9);
    float fx, fy;
    image.getRegionFraction(&fx, &fy);
    EXPECT_FLOAT_EQ(fx, 15.0f / 75.0f);
    EXPECT_FLOAT_EQ(fy, 9.0f / 45.0f);
    image.getRegionSizeFraction(&fx, &fy);
    EXPECT_FLOAT_EQ(fx, 0.25f);
    EXPECT_FLOAT_EQ(fy, 0.25f);
    image.setZoom(2);
    image.getRegionSize(&w, &h);
    image.getRegionOrigin(&x, &y);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(x, 15 + (25 - 50) / 2);
    EXPECT_EQ(y, 9 + (15 - 30) / 2);
    int cx, cy;
    image.getCentre(&cx, &cy);
    EXPECT_EQ(cx, 3 + 25);
    EXPECT_EQ(cy, 2 + 15);
    // No free range on an axis: its fraction is 0.
    UI_Image whole(40, 40, 0);
    whole.getRegionFraction(&fx, &fy);
    EXPECT_EQ(fx, 0.0f);
    EXPECT_EQ(fy, 0.0f);
}

TEST(UI_ImageTest, PixelUnderAPositionIsClampedIntoTheRaster)
{
    UI_Image image(10, 10, 0);
    unsigned char *base = image.getPixelAt(0, 0);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(image.getPixelAt(3, 2), base + (2 * 10 + 3) * 4);
    EXPECT_EQ(image.getPixelAt(-5, 50), base + (9 * 10 + 0) * 4);
    UI_Image empty;
    EXPECT_EQ(empty.getPixelAt(0, 0), nullptr);
}

// An icon has no size of its own: it answers as the base look does,
// leaving what the caller put there.
TEST(UI_IconTest, PreferredSizeIsTheBaseLooks)
{
    UI_Icon icon(nullptr, 3);
    float w = 3, h = 4;
    icon.getPreferredSize(nullptr, &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);
}

TEST(UI_LookFactoryTest, MissingImageWarnsOnceAndIconTextHighlight)
{
    UI_Looks::resetImageCache();
    testing::internal::CaptureStderr();
    EXPECT_EQ(UI_Looks::getImage("no_such_picture", 3, 1), nullptr);
    EXPECT_EQ(UI_Looks::getImage("no_such_picture", 3, 1), nullptr);
    // A name first asked for without complaint has failed before: asking
    // again with complaint reports nothing.
    EXPECT_EQ(UI_Looks::getImage("quiet_missing", 3, 0), nullptr);
    EXPECT_EQ(UI_Looks::getImage("quiet_missing", 3, 1), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string msg = "WARNING: Couldn't find image: \"no_such_picture\"";
    const size_t first = err.find(msg);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(msg, first + 1), std::string::npos) << err;
    EXPECT_EQ(err.find("quiet_missing"), std::string::npos) << err;
    UI_Looks::resetImageCache();

    testing::internal::CaptureStderr();
    std::unique_ptr<UI_IconText> off(
        UI_Looks::createIconText("LineArrow", "x", 3, 0));
    std::unique_ptr<UI_IconText> on(
        UI_Looks::createIconText("LineArrow", "x", 3, 1));
    std::unique_ptr<UI_Icon> icon(UI_Looks::createIcon("LineArrow", 3, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(off->getOptions() & UI_LOOK_LOCATE_BG);
    EXPECT_TRUE(on->getOptions() & UI_LOOK_LOCATE_BG);
    EXPECT_EQ(on->getJustify(), 4);
    EXPECT_EQ(icon->getBorderStyle(), 3);
    // Without highlight the icon is as its constructor made it.
    testing::internal::CaptureStderr();
    UI_Icon plain("LineArrow", 3);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(icon->getOptions(), plain.getOptions());
    EXPECT_TRUE(icon->getBackground() == plain.getBackground());
    // Highlighted icons, of one name or two, locate on the standard
    // background colour.
    const UT_Color &back = UI_Looks::getColor("BackgroundColor");
    testing::internal::CaptureStderr();
    std::unique_ptr<UI_Icon> lit(UI_Looks::createIcon("LineArrow", 3, 1));
    std::unique_ptr<UI_Icon> lit2(UI_Looks::createIcon("LineArrow", "LineArrow", 2, 1));
    testing::internal::GetCapturedStderr();
    for (const UI_Icon *i : {lit.get(), lit2.get()})
    {
        EXPECT_TRUE(i->getOptions() & UI_LOOK_LOCATE_BG);
        EXPECT_TRUE(i->getBackground() == back);
    }
    EXPECT_EQ(lit2->getBorderStyle(), 2);
}

// With a UI path that does not hold the picture, a name is still tried
// against the current folder before it counts as missing.
TEST(UI_LookFactoryTest, ImageOffTheUIPathIsFoundInTheCurrentFolder)
{
    kvtest::ScratchDir dir;
    const std::string onPath = dir.file("path"), here = dir.file("here");
    ASSERT_EQ(mkdir(onPath.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
    ASSERT_TRUE(kvtest::writeFile(here + "/local.pic", "not a picture"));
    UTsetEnv("KELVO_UI_PATH", onPath.c_str());
    {
        UI_Queue queue(64);
        std::unique_ptr<UI_Manager> manager = UItestManager(&queue, nullptr);
        InFolder in(here);
        ASSERT_TRUE(in.ok());
        UI_Looks::resetImageCache();
        testing::internal::CaptureStderr();
        EXPECT_NE(UI_Looks::getImage("local", 3, 1), nullptr);
        EXPECT_EQ(UI_Looks::getImage("absent", 3, 0), nullptr);
        testing::internal::GetCapturedStderr();
        UI_Looks::resetImageCache();
    }
    UTunsetEnv("KELVO_UI_PATH");
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}

// The image file templates are tried in their order, each on the UI path,
// and a found name answers one shared look whatever the style asked.
TEST(UI_LookFactoryTest, ImageNamesResolveByTemplateOrderAndShareOneLook)
{
    kvtest::ScratchDir dir;
    const std::string ui = dir.file("ui");
    ASSERT_EQ(mkdir(ui.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((ui + "/Icons").c_str(), 0755), 0);
    for (const char *f : {"Icons/a.pic", "a.pic", "Icons/b.pic.Z", "b.pic", "c.pic", "c.pic.Z",
                          "d.pic.Z"})
        ASSERT_TRUE(kvtest::writeFile(ui + "/" + f, "not a picture")) << f;
    UTsetEnv("KELVO_UI_PATH", ui.c_str());
    {
        UI_Queue queue(64);
        std::unique_ptr<UI_Manager> manager = UItestManager(&queue, nullptr);
        struct Case {
            const char *name, *want; // want relative to the UI folder, "" none
        };
        const Case cases[] = {
            {"a", "Icons/a.pic"}, {"b", "Icons/b.pic.Z"}, {"c", "c.pic"},
            {"d", "d.pic.Z"},     {"e", ""},
        };
        for (const Case &c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string want = *c.want ? ui + "/" + c.want : std::string();
            EXPECT_EQ(UI_Looks::resolveImage(c.name), want);
        }
        UI_Looks::resetImageCache();
        testing::internal::CaptureStderr();
        UI_Image *first = UI_Looks::getImage("a", 3, 0);
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(UI_Looks::getImage("a", 5, 0), first);
        EXPECT_TRUE(UI_Looks::isCachedImage(first));
        // An image look sits on the button colour, not the background one
        // (two distinct colours given as resources).
        UI_Looks::resetImageCache();
        manager->parseResources("ButtonColor #BFBFBF\nBackgroundColor #808080\n");
        UI_Looks::resetState();
        UI_Image *lit = UI_Looks::getImage("a", 3, 0);
        ASSERT_NE(lit, nullptr);
        float r, g, b;
        lit->getBackground().getRGB(&r, &g, &b);
        EXPECT_NEAR(r, 191.0f / 255.0f, 1e-4f);
        EXPECT_NEAR(b, 191.0f / 255.0f, 1e-4f);
        EXPECT_TRUE(UI_Looks::isCachedImage(lit));
        testing::internal::GetCapturedStderr();
        UI_Looks::resetImageCache();
        UI_Looks::resetState();
    }
    UTunsetEnv("KELVO_UI_PATH");
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}

// A look of two image files resolves each name by the image file
// templates on the UI path; a name no template finds is passed on as it
// stands (here "down.pic" in the current folder: the templates look for
// "down.pic.pic" and the like), and a null second name stays null, so the
// pressed state shows the first picture.
TEST(UI_LookFactoryTest, TwoImageLookResolvesEachNameOrKeepsIt)
{
    kvtest::ScratchDir dir;
    const std::string ui = dir.file("ui"), here = dir.file("here");
    ASSERT_EQ(mkdir(ui.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((ui + "/Icons").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
    const auto picture = [](const std::string &file, UT_RGBA colour) {
        IMG_Raster r(4, 4);
        r.clear(colour);
        return r.save(file.c_str()) == 1;
    };
    ASSERT_TRUE(picture(ui + "/Icons/up.pic", UT_RGBA{200, 0, 0, 255}));
    ASSERT_TRUE(picture(here + "/down.pic", UT_RGBA{0, 0, 200, 255}));
    UTsetEnv("KELVO_UI_PATH", ui.c_str());
    {
        UI_Queue queue(64);
        std::unique_ptr<UI_Manager> manager = UItestManager(&queue, nullptr);
        InFolder in(here);
        ASSERT_TRUE(in.ok());
        const auto colour = [](UI_Image2 &look, int armed) {
            look.state.setBits(armed ? 0x4 : 0);
            const IMG_Raster *r = look.rasterFor(4, 4);
            return r ? int(r->getPixel(1, 1)->r) * 1000 + r->getPixel(1, 1)->b : -1;
        };
        std::unique_ptr<UI_Image2> both(UI_Looks::createImage2("up", "down.pic", 2));
        ASSERT_NE(both, nullptr);
        EXPECT_EQ(both->getBorderStyle(), 2);
        EXPECT_EQ(colour(*both, 0), 200 * 1000);
        EXPECT_EQ(colour(*both, 1), 200);
        std::unique_ptr<UI_Image2> one(UI_Looks::createImage2("up", nullptr, 3));
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(colour(*one, 1), 200 * 1000);
    }
    UTunsetEnv("KELVO_UI_PATH");
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}

// A gadget given its own border, colour or option gets a copy of a cached
// image look, read from the image file again and kept for the rest of the
// program. A panel can ask one for each of its gadgets: a copy the memory
// budget cannot hold is refused (the caller keeps the shared look), one it
// can is made at the file's size with the cached look's settings.
TEST(UI_LookFactoryTest, ImageCopiesAreMadeOnlyWithinTheMemoryBudget)
{
    kvtest::ScratchDir dir;
    const std::string ui = dir.file("ui");
    ASSERT_EQ(mkdir(ui.c_str(), 0755), 0);
    IMG_Raster picture(256, 256);
    picture.clear(UT_RGBA{10, 20, 30, 255});
    ASSERT_EQ(picture.save((ui + "/big.pic").c_str()), 1);
    UTsetEnv("KELVO_UI_PATH", ui.c_str());
    {
        UI_Queue queue(64);
        std::unique_ptr<UI_Manager> manager = UItestManager(&queue, nullptr);
        UI_Looks::resetImageCache();
        UI_Image *cached = UI_Looks::getImage("big", 3, 0);
        ASSERT_NE(cached, nullptr);
        ASSERT_EQ(cached->getRaster().getXres(), 256);
        cached->setFlag(UI_LOOK_SHIFTED, 1);

        std::unique_ptr<UI_Image> copy(UI_Looks::copyCachedImage(cached));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy.get(), cached);
        EXPECT_FALSE(UI_Looks::isCachedImage(copy.get()));
        EXPECT_EQ(copy->getRaster().getXres(), 256);
        EXPECT_EQ(copy->getBorderStyle(), 3);
        EXPECT_TRUE(copy->getOptions() & UI_LOOK_SHIFTED);

        // Room for less than the picture's 256 KiB.
        UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 100000);
        std::unique_ptr<UI_Image> refused(UI_Looks::copyCachedImage(cached));
        UT_MemoryBudget::setLimit(0);
        EXPECT_EQ(refused, nullptr);

        UI_Looks::resetImageCache();
        UI_Looks::resetState();
    }
    UTunsetEnv("KELVO_UI_PATH");
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}

namespace {

class UI_IconDrawPixelTest : public kvtest::RenderContextTest
{
protected:
    // Draws the icon enabled over a white window.
    static void drawOnWhite(UI_IconDraw &draw)
    {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        theRender->pushMatrix(0);
        draw.draw(theRender, 0x1);
        theRender->popMatrix(0);
        glClearColor(0, 0, 0, 1);
    }
    // Any black pixel in the box around (cx, cy).
    static bool blackNear(int cx, int cy)
    {
        for (int y = cy - 4; y <= cy + 4; y++)
            for (int x = cx - 4; x <= cx + 4; x++)
            {
                std::vector<unsigned char> px = pixel(x, y);
                if (px[0] < 60 && px[1] < 60 && px[2] < 60)
                    return true;
            }
        return false;
    }
};

} // namespace

TEST_F(UI_IconDrawPixelTest, IconFillsItsInnerSquareAndDimsWhenDisabled)
{
    // A full-square polygon in colour -34 (rows 2 and 2: full green).
    std::istringstream in("color(-34)\npmv(0,0)\npdr(101,0)\npdr(101,101)\n"
                          "pdr(0,101)\npclos\n");
    UI_IconDraw draw("square", in);
    std::vector<unsigned char> px;
    theRender->pushMatrix(0);
    draw.draw(theRender, 0x1);
    theRender->popMatrix(0);
    // Drawn in icon units into the 100-pixel window: (0..101) covers it.
    px = pixel(50, 50);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[0], 0);
    // Disabled: green moved 70 % towards the background colour.
    glClear(GL_COLOR_BUFFER_BIT);
    draw.draw(theRender, 0x0);
    float br, bg, bb;
    UI_Looks::getColor(UI_BACKGROUND_COLOR).getRGB(&br, &bg, &bb);
    px = pixel(50, 50);
    EXPECT_NEAR(px[0], 255 * (0.7f * br), 2);
    EXPECT_NEAR(px[1], 255 * (1 + 0.7f * (bg - 1)), 2);
}

// A polygon begun with "pmv" and closed by "bclos" in "outlinecolor" is
// filled, then outlined in black through the vertices after its first
// only: the edge from (90, 10) to (50, 90) turns black, the edges that
// meet the first vertex (10, 10) stay the fill's green.
TEST_F(UI_IconDrawPixelTest, OutlineJoinsTheVerticesAfterThePolygonsFirst)
{
    std::istringstream in("color(-34)\npmv(10,10)\npdr(90,10)\npdr(50,90)\n"
                          "bclos(outlinecolor)\n");
    UI_IconDraw draw("triangle", in);
    drawOnWhite(draw);
    const struct
    {
        const char *edge;
        int x, y;
        bool black;
    } cases[] = {{"second to third vertex", 70, 50, true},
                 {"first to second vertex", 50, 10, false},
                 {"third to first vertex", 30, 50, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.edge);
        EXPECT_EQ(blackNear(c.x, c.y), c.black);
    }
    std::vector<unsigned char> inside = pixel(50, 40);
    EXPECT_EQ(inside[0], 0);
    EXPECT_EQ(inside[1], 255);
}

// "iconcolor" is white under the pointer and grey 0.7 elsewhere, chosen
// when the icon is first drawn in its enabled or disabled state: later
// draws in that state keep the compiled colour whatever the pointer does.
TEST_F(UI_IconDrawPixelTest, IconColourIsFixedByTheFirstDraw)
{
    const char *square = "color(iconcolor)\npmv(0,0)\npdr(101,0)\npdr(101,101)\n"
                         "pdr(0,101)\npclos\n";
    const struct
    {
        const char *what;
        uint32_t first, second;
        int grey;
    } cases[] = {{"lit first", 0x101, 0x1, 255}, {"plain first", 0x1, 0x101, 179}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::istringstream in(square);
        UI_IconDraw draw("lit", in);
        for (uint32_t state : {c.first, c.second})
        {
            glClear(GL_COLOR_BUFFER_BIT);
            theRender->pushMatrix(0);
            draw.draw(theRender, state);
            theRender->popMatrix(0);
            std::vector<unsigned char> px = pixel(50, 50);
            EXPECT_NEAR(px[0], c.grey, 1) << std::hex << state;
            EXPECT_NEAR(px[2], c.grey, 1) << std::hex << state;
        }
    }
}

// An outline runs again only the vertex commands after the outline start,
// not every command there: a second outline among them would run the first
// again inside itself, so forty outlines after one polygon would take 2^40
// runs and the draw would never end. The outline of the polygon's last two
// edges is still black and its fill still green.
TEST_F(UI_IconDrawPixelTest, OutlinesAfterOutlinesRunOnlyTheVerticesAgain)
{
    std::string text = "color(-34)\npmv(10,10)\npdr(90,10)\npdr(50,90)\n";
    for (int i = 0; i < 40; i++)
        text += "bclos(outlinecolor)\n";
    std::istringstream in(text);
    UI_IconDraw draw("outlines", in);
    drawOnWhite(draw);
    EXPECT_TRUE(blackNear(70, 50));
    std::vector<unsigned char> inside = pixel(50, 40);
    EXPECT_EQ(inside[0], 0);
    EXPECT_EQ(inside[1], 255);
}

// The program's own icons outline their shapes all the way round: an
// outline leaves out the vertex its "pmv" set, so each shape's first
// point must come again as its first "pdr". Without it the Stop button's
// square showed as a triangle (its bottom and left sides missing), Play's
// triangle as one line, and the house's roof lost both slopes.
TEST_F(UI_IconDrawPixelTest, LibraryIconsOutlineEverySideOfTheirShapes)
{
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    VFSinstall();
    UI_Icon::resetLibrary();
    const struct
    {
        const char *icon, *side;
        int x, y;
    } cases[] = {
        // The square from (25, 25) to (76, 76).
        {"SI_stop", "bottom", 50, 25},
        {"SI_stop", "right", 76, 50},
        {"SI_stop", "top", 50, 76},
        {"SI_stop", "left", 25, 50},
        // The triangle (28, 20), (80, 50), (28, 81).
        {"SI_playFwd", "lower slope", 54, 35},
        {"SI_playFwd", "upper slope", 54, 65},
        {"SI_playFwd", "back", 28, 50},
        // The roof (50, 88), (88, 52), (12, 52).
        {"Home", "roof's right slope", 69, 70},
        {"Home", "roof's left slope", 31, 70},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::string(c.icon) + ", " + c.side);
        UI_IconDraw *icon = UI_Icon::getIcon(c.icon);
        ASSERT_NE(icon, nullptr);
        drawOnWhite(*icon);
        EXPECT_TRUE(blackNear(c.x, c.y));
    }
    // The square's inside stays the icon's grey: the outline does not
    // cross it.
    drawOnWhite(*UI_Icon::getIcon("SI_stop"));
    EXPECT_FALSE(blackNear(50, 50));
    UI_Icon::resetLibrary();
    UTunsetEnv("KELVO_PATH");
}

// Arcs take their centre and radius as given; only the angles are whole
// tenths of degrees. A disc of radius 0.9 at (1.5, 1.5), drawn twenty
// times larger, covers its centre pixel (30, 30) and pixels 14 out; cut
// to whole numbers it would have radius 0 at (1, 1) and show nothing.
TEST_F(UI_IconDrawPixelTest, ArcsKeepFractionalCentresAndRadii)
{
    std::istringstream in("color(-34)\narcf(1.5, 1.5, 0.9, 0, 3600)\n");
    UI_IconDraw draw("disc", in);
    theRender->pushMatrix(0);
    glScalef(20, 20, 1);
    draw.draw(theRender, 0x1);
    theRender->popMatrix(0);
    const struct
    {
        int x, y, green;
    } cases[] = {{30, 30, 255}, {44, 30, 255}, {30, 16, 255}, {30, 50, 0}, {8, 8, 0}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(pixel(c.x, c.y)[1], c.green);
    }
}

// A toggle look shows its second icon only while the state's on bit (0x4)
// is set; a look with one icon shows it in either state.
TEST_F(UI_IconDrawPixelTest, ToggleShowsItsSecondIconOnlyWhileOn)
{
    NEED_FILES();
    InFolder in(IconFiles::get().file("toggle"));
    ASSERT_TRUE(in.ok());
    UI_Icon::resetLibrary();
    UI_Icon toggle("green", "red", 0);
    UI_Icon single("green", 0);
    ASSERT_NE(toggle.getOnIcon(), nullptr);
    const struct
    {
        const char *name;
        UI_Icon *look;
        uint32_t state;
        int red, green;
    } cases[] = {
        {"toggle off", &toggle, 0x1, 0, 255},
        {"toggle on", &toggle, 0x5, 255, 0},
        {"one icon, on", &single, 0x5, 0, 255},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        c.look->setFlag(0xffff, 0); // no background, no border
        c.look->state.setBits(c.state);
        c.look->render(theRender, 10, 10, 40, 40, nullptr);
        const std::vector<unsigned char> px = pixel(30, 30);
        EXPECT_EQ(px[0], c.red);
        EXPECT_EQ(px[1], c.green);
    }
    UI_Icon::resetLibrary();
}

// An icon drawn in the full-screen overlay, shown over the window's
// region at (10, 20), clips itself to its own rectangle in the overlay's
// pixels: the region's origin comes off its window coordinates there.
// The full-overlay state bit (0x20) moves nothing: where overlay planes
// cover the whole screen, a look drawing into them is shifted by the
// screen's size, but the overlay here is an X window over the saved region
// alone, at the region's origin, so a shift by the screen's size would put
// the icon outside it.
TEST_F(UI_IconDrawPixelTest, IconInTheFullOverlayClipsToItsOwnRectangle)
{
    NEED_FILES();
    InFolder in(IconFiles::get().file("square"));
    ASSERT_TRUE(in.ok());
    UI_Icon::resetLibrary();
    UI_Icon icon("sq", 0);
    ASSERT_NE(icon.getOffIcon(), nullptr);
    icon.setFlag(0xffff, 0); // no background, no border
    icon.state.setBits(0x1 | 0x20);
    theRender->createOverlayWindow();
    theRender->pushOverlay(1, 1, 0);
    theRender->saveBackground(10, 20, 30, 15);
    ASSERT_NE(theRender->getCurrentWindow(), theWindow);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    icon.render(theRender, 10, 20, 30, 15, nullptr);
    glFinish();
    // Corners and middle of the overlay, in its own pixels (it is
    // single-buffered: the front buffer).
    const int at[3][2] = {{1, 1}, {15, 7}, {28, 13}};
    for (const int *p : at)
    {
        SCOPED_TRACE(std::to_string(p[0]) + "," + std::to_string(p[1]));
        unsigned char px[4] = {0, 0, 0, 0};
        glReadBuffer(GL_FRONT);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(p[0], p[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glPixelStorei(GL_PACK_ALIGNMENT, 2);
        EXPECT_EQ(px[1], 255);
        EXPECT_EQ(px[0], 0);
    }
    theRender->eraseOverlayArea(10, 20, 30, 15);
    theRender->popOverlay();
    UI_Icon::resetLibrary();
}

// Icons fill their whole rectangle with the plain background, whatever
// the state (pressed, or lit under the pointer) and whatever the border
// leaves open; an icon text's frame is a plain rectangle that takes of the
// look's options only the lighting under the pointer.
TEST_F(UI_IconDrawPixelTest, IconsFillWithThePlainBackground)
{
    struct Case
    {
        const char *name;
        int iconText;   // 1: an icon text without icon or text
        int border;
        int options;    // set over the defaults; -1 clears "background"
        uint32_t state;
        int x, y;       // pixel read back
        int expected;   // its grey, 0..255
    };
    // Background grey 0.5, foreground 0.1, drawn at (10, 10) 30 by 30.
    const Case cases[] = {
        {"pressed icon", 0, 0, 0, 0x5, 25, 25, 128},
        {"icon lit under the pointer", 0, 0, UI_LOOK_LOCATE_BG, 0x101, 25, 25,
         128},
        {"underlined icon fills its top edge", 0, UI_BORDER_UNDERLINE, 0, 0x1,
         10, 39, 128},
        {"icon text without the background option", 1, 0, -1, 0x1, 25, 25,
         128},
        // The rectangle's own lighting: 0.5 + 0.19.
        {"icon text keeps its pointer lighting", 1, 0, UI_LOOK_LOCATE_BG,
         0x101, 25, 25, 176},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        std::unique_ptr<UI_Look> look;
        if (c.iconText)
            look.reset(new UI_IconText(nullptr, nullptr, c.border, 0));
        else
            look.reset(new UI_Icon(nullptr, c.border));
        look->setBackground(UT_Color(UT_Color::RGB, 0.5f, 0.5f, 0.5f));
        look->setForeground(UT_Color(UT_Color::RGB, 0.1f, 0.1f, 0.1f));
        if (c.options > 0)
            look->setFlag(c.options, 1);
        else if (c.options < 0)
            look->setFlag(UI_LOOK_BACKGROUND, 0);
        look->state.setBits(c.state);
        look->render(theRender, 10, 10, 30, 30, nullptr);
        const std::vector<unsigned char> px = pixel(c.x, c.y);
        EXPECT_NEAR(px[0], c.expected, 2);
        EXPECT_NEAR(px[1], c.expected, 2);
        EXPECT_NEAR(px[2], c.expected, 2);
    }
}

// A zoomable image draws the part of its region that fits inside its
// border and no more: a raster wider and taller than the gadget, at zoom 1
// and at a zoom whose last pixel the edge cuts, stops at the gadget's last
// pixel.
TEST_F(UI_IconDrawPixelTest, ImageDrawsOnlyItsVisiblePart)
{
    struct Case
    {
        short size;
        int zoom;
    };
    const Case cases[] = {{20, 1}, {40, 3}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_Image image(c.size, c.size, UI_BORDER_NONE);
        image.getRaster().clear(UT_RGBA{255, 0, 0, 255});
        image.setZoom(c.zoom);
        ASSERT_EQ(image.getZoom(), c.zoom);
        image.state.setBits(0x1);
        image.render(theRender, 10, 10, 10, 10, nullptr);
        // Inside: (10..19, 10..19); the pixels beside it stay clear.
        const int at[4][3] = {
            {19, 15, 255}, {20, 15, 0}, {15, 19, 255}, {15, 20, 0}};
        for (const int *p : at)
        {
            SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
            EXPECT_EQ(pixel(p[0], p[1])[0], p[2]);
        }
    }
}

namespace {

// A font that draws nothing and keeps the colour its words were given.
class ColourKeepingFont : public RE_OGLFont
{
public:
    ColourKeepingFont() : RE_OGLFont(nullptr, "keeping", 10) {}
    int getDescent() override { return 2; }
    int getHeight() override { return 10; }
    int getCharWidth(char) override { return 6; }
    int getStringWidth(const char *s) override { return 6 * int(strlen(s)); }
    void putString(RE_OGLRender *, const char *) override
    {
        glGetFloatv(GL_CURRENT_COLOR, colour);
        calls++;
    }
    float colour[4] = {-1, -1, -1, -1};
    int calls = 0;
};

} // namespace

// An icon text's words take the look's text colour, the contrast rule of
// the look's fill: a foreground of value 0.3 on a fill of value 0.4 is
// within 0.2 of it and is drawn inverted, at value 0.7; without the
// background option the words are the foreground itself.
TEST_F(UI_IconDrawPixelTest, IconTextWordsContrastWithTheFill)
{
    struct Case
    {
        const char *name;
        int background;
        float expected;
    };
    const Case cases[] = {{"filled", 1, 0.7f}, {"unfilled", 0, 0.3f}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ColourKeepingFont font;
        UI_IconText look(nullptr, "words", UI_BORDER_NONE, 0);
        look.setFont(&font);
        look.setBackground(UT_Color(UT_Color::RGB, 0.4f, 0.4f, 0.4f));
        look.setForeground(UT_Color(UT_Color::RGB, 0.3f, 0.3f, 0.3f));
        look.setFlag(UI_LOOK_BACKGROUND, c.background);
        look.state.setBits(0x1);
        look.render(theRender, 2, 30, 96, 40, nullptr);
        ASSERT_EQ(font.calls, 1);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(font.colour[k], c.expected, 0.01f);
        // The look's options are as they were.
        EXPECT_EQ(look.getOptions() & UI_LOOK_BACKGROUND, c.background);
        look.setFont(nullptr);
    }
}

// An icon with a text wants the text's size with a square as wide as the
// text is high before it, and its border on both sides.
TEST_F(UI_IconDrawPixelTest, IconTextWantsItsTextAndASquare)
{
    for (int border : {int(UI_BORDER_NONE), int(UI_BORDER_BEVEL)})
    {
        SCOPED_TRACE(border);
        ColourKeepingFont font;
        testing::internal::CaptureStderr();
        UI_IconText look(nullptr, "words", border, 0);
        testing::internal::GetCapturedStderr();
        look.setFont(&font);
        UI_Text text("words", 0);
        text.setFont(&font);
        text.setBorderStyle(border);
        text.setMargins(0.04f, 0.02f);
        float tw = 0, th = 0, w = 0, h = 0;
        text.getPreferredSize(theRender, &tw, &th);
        look.getPreferredSize(theRender, &w, &h);
        ASSERT_GT(th, 0.0f);
        const float e = 2.0f * float(look.getBorderSize()) /
                        float(UIpixelsPerUnit(theRender));
        if (border == UI_BORDER_BEVEL)
        {
            EXPECT_GT(e, 0.0f);
        }
        EXPECT_FLOAT_EQ(w, tw + th + e);
        EXPECT_FLOAT_EQ(h, th + e);
        look.setFont(nullptr);
        text.setFont(nullptr);
    }
}
