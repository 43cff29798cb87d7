// The snapshot dialog: its file names (formats, counting up past existing
// files), its dialog and a missing one, and under a private X server
// snapshots of a drawn viewport read by Pillow against the pixels drawn,
// at the viewport's size and resampled, written at the caller's trust.
#include "viewer/DM_SavePic.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"

#include "cmd/CMD_Manager.h"
#include "img/IMG_File.h"
#include "img/IMG_Raster.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "tests/render/RE_TestContext.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXvfb.h"
#include "tests/viewer/DM_DialogEnv.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Queue.h"
#include "util/UT_Env.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(DM_SavePicNames, CountsUpThePrefixAndNumber)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"snapshot1.tif", "snapshot2.tif"},
        {"shot9.jpg", "shot10.jpg"},
        // A '.' before the digits and leading zeros go.
        {"frame.0007.tif", "frame8.tif"},
        {"frame_0099.pic", "frame_100.pic"},
        {"geo/take.0012.pic", "geo/take13.pic"},
        {"a/b12c/x", "a/b12c/x"},
        {"take999", "take1000"},
        {"image.tif", "image.tif"},
        {"/tmp/take.2/shot", "/tmp/take.2/shot"},
        {"/tmp/take.2/shot3.bmp", "/tmp/take.2/shot4.bmp"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(DMnextNumberedName(c.in), c.out);
    }
}

TEST(DM_SavePicNames, FormatReplacesTheExtensionOfTheLastPart)
{
    const struct {
        const char *path;
        int entry;
        const char *out;
    } cases[] = {
        {"snapshot1.tif", 1, "snapshot1.jpg"},
        {"/tmp/take.2/shot", 2, "/tmp/take.2/shot.bmp"},
        {"shot", 3, "shot.pic"},
        {"a.b.c", 0, "a.b.tif"},
        {"snapshot1.tif", 7, "snapshot1"},
    };
    DM_SavePic dialog;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        dialog.pathValue().setValue(c.path);
        dialog.setFormat(c.entry);
        EXPECT_STREQ(dialog.pathValue().getString(), c.out);
    }
}

// The count goes up by one whatever files exist: the dialog asks nothing
// of the file system for a name (a synth's snapshot name would otherwise
// tell it which files exist outside its scratch folder).
TEST(DM_SavePicNames, IncrementCountsUpByOneWhateverExists)
{
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("shot2.tif"), "x"));
    ASSERT_TRUE(kvtest::writeFile(dir.file("shot3.tif"), "x"));
    DM_SavePic dialog;
    dialog.pathValue().setValue(dir.file("shot1.tif").c_str());
    dialog.incrementName();
    EXPECT_EQ(std::string(dialog.pathValue().getString()), dir.file("shot2.tif"));
    dialog.pathValue().setValue(dir.file("image.tif").c_str());
    dialog.incrementName();
    EXPECT_EQ(std::string(dialog.pathValue().getString()), dir.file("image.tif"));
}

// An event queue and the dialog reader's environment for the life of the
// object; errors collects what the reader reports.
class DialogSession {
public:
    DialogSession() : queue(64)
    {
        UI_Object::setGlobals(nullptr, &queue, nullptr);
        env = std::make_unique<DM_DialogEnv>(errors);
    }
    ~DialogSession()
    {
        env.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    std::ostringstream errors;
    UI_Queue queue;
    std::unique_ptr<DM_DialogEnv> env;
};

// The gadgets of the dialog's window that show value (depth first).
void gadgetsOf(UI_Feel *feel, const UI_Value *value, std::vector<UI_Feel *> &out)
{
    if (!feel)
        return;
    if (feel->getValue() == value)
        out.push_back(feel);
    for (int i = 0; i < feel->getChildCount(); i++)
        gadgetsOf(feel->getChild(i), value, out);
}

// Listens to values as their gadgets do and keeps, per value, whether a
// redraw came after the last enable or disable.
class RedrawAfterEnable : public UI_Object {
public:
    void handleEvent(UI_Event *e) override
    {
        if (e->type == UI_ENABLE)
            stale[e->value] = true;
        else if (e->type == UI_REDRAW_INPLACE || e->type == UI_REDRAW)
            stale[e->value] = false;
    }
    std::map<const UI_Object *, bool> stale;
};

// The resolution fields follow "Override Resolution" (off after the
// dialog is read), and Accept is enabled exactly while the path is not
// empty; a format chosen through the menu's value changes the path. Each
// change of the enabled state also redraws the gadgets, which would
// otherwise keep the look they had.
TEST(DM_SavePicDialog, OverrideAndPathEnableTheirGadgets)
{
    DialogSession session;
    UI_Queue &queue = session.queue;
    {
        RedrawAfterEnable spy;
        DM_SavePic dialog;
        ASSERT_EQ(dialog.init(nullptr), 1) << session.errors.str();
        UI_Feel *window = dynamic_cast<UI_Feel *>(dialog.getObjectSymbol("OPUI_SavePic"));
        ASSERT_NE(window, nullptr);
        std::vector<UI_Feel *> res, accept;
        gadgetsOf(window, &dialog.widthValue(), res);
        gadgetsOf(window, &dialog.heightValue(), res);
        gadgetsOf(window, &dialog.acceptValue(), accept);
        ASSERT_EQ(res.size(), 2u);
        ASSERT_EQ(accept.size(), 1u);
        // A change reaches the dialog's handler in one pass and the
        // gadgets in the next.
        auto deliver = [&queue]() {
            for (int i = 0; i < 3; i++)
                queue.deliverPass();
        };
        deliver();
        auto allEnabled = [](const std::vector<UI_Feel *> &feels, int on) {
            for (UI_Feel *f : feels)
                if (f->isEnabled() != on)
                    return false;
            return true;
        };
        EXPECT_TRUE(allEnabled(res, 0));
        UI_Value *watched[] = {&dialog.widthValue(), &dialog.heightValue(),
                               &dialog.acceptValue()};
        for (UI_Value *v : watched)
            v->addDependent(&spy);
        const struct {
            const char *what;
            int override;
            const char *path;
            int resOn, acceptOn;
        } steps[] = {
            {"override on", 1, "snapshot1.tif", 1, 1},
            {"path cleared", 1, "", 1, 0},
            {"path typed", 1, "x.tif", 1, 1},
            {"override off", 0, "x.tif", 0, 1},
        };
        for (const auto &s : steps) {
            SCOPED_TRACE(s.what);
            if (dialog.overrideValue().getInt() != s.override) {
                dialog.overrideValue().setValue(s.override);
                dialog.overrideValue().changed(nullptr, 1);
            }
            if (std::string(dialog.pathValue().getString()) != s.path) {
                dialog.pathValue().setValue(s.path);
                dialog.pathValue().changed(nullptr, 1);
            }
            deliver();
            EXPECT_TRUE(allEnabled(res, s.resOn));
            EXPECT_TRUE(allEnabled(accept, s.acceptOn));
            const char *names[] = {"width", "height", "accept"};
            for (int i = 0; i < 3; i++)
                EXPECT_FALSE(spy.stale[watched[i]])
                    << names[i] << " was enabled or disabled without a redraw";
        }
        for (UI_Value *v : watched)
            v->removeDependent(&spy);
        // The menu's value names the entry: ".bmp" replaces the extension.
        dialog.formatMenu()->setValue(2);
        dialog.formatMenu()->changed(nullptr, 1);
        deliver();
        EXPECT_STREQ(dialog.pathValue().getString(), "x.bmp");
    }
}

TEST(DM_SavePicDialog, ReadsItsDialogAndAMissingOneIsAnError)
{
    {
        DialogSession session;
        std::ostringstream &errors = session.errors;
        UI_Queue &queue = session.queue;
        DM_SavePic dialog;
        EXPECT_EQ(dialog.init(nullptr), 1) << errors.str();
        EXPECT_STREQ(dialog.messageValue().getString(), "Select output file:");
        EXPECT_EQ(dialog.autoIncrementValue().getInt(), 1);
        EXPECT_EQ(dialog.widthValue().getInt(), 320);
        EXPECT_EQ(dialog.heightValue().getInt(), 240);
        EXPECT_EQ(dialog.overrideValue().getInt(), 0);
        EXPECT_NE(dialog.getObjectSymbol("OPUI_SavePic"), nullptr) << errors.str();
        EXPECT_NE(dialog.getObjectSymbol("opui_FileChooserWindow"), nullptr);
        // Accept closes the window.
        dialog.setDialogOpen(1);
        EXPECT_EQ(dialog.isDialogOpen(), 1);
        dialog.acceptValue().changed(nullptr, 1);
        queue.deliverPass();
        EXPECT_EQ(dialog.isDialogOpen(), 0);
    }

    // A missing dialog is a fatal error: the event queue shuts down.
    kvtest::ScratchDir empty;
    {
        DialogSession session;
        UTsetEnv("KELVO_PATH", empty.path().c_str());
        DM_SavePic dialog;
        EXPECT_EQ(dialog.init(nullptr), 0);
        EXPECT_NE(session.errors.str().find("DM_SavePic.ui"), std::string::npos)
            << session.errors.str();
        EXPECT_EQ(session.queue.getTimeoutState(), UI_TIMEOUT_SHUT_DOWN);
    }
}

// A viewport that draws a smooth known picture over its pane: red grows
// left to right, green bottom to top, blue is 255 - red.
class PatternViewport : public DM_Viewport {
public:
    PatternViewport(DM_SceneManager *s, RE_Window *w, int width, int height)
        : DM_Viewport(s, "persp1", DM_VIEW_PERSPECTIVE, 0), myWindow(w)
    {
        setPixelRect(0, 0, width, height);
        flags().set(UI_FEEL_OPEN, 1);
    }
    static unsigned char red(int x, int w) { return (unsigned char)(x * 255 / (w - 1)); }
    static unsigned char green(int y, int h) { return (unsigned char)(y * 255 / (h - 1)); }
    int beginDrawing(RE_OGLRender *r, int *x, int *y) override
    {
        r->setContext(myWindow, 1);
        *x = *y = 0;
        return 1;
    }
    void endDrawing(RE_OGLRender *) override {}
    void draw(RE_OGLRender *, int, int) override
    {
        const int w = getWidth(), h = getHeight();
        std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                unsigned char *p = &px[(size_t(y) * w + x) * 4];
                p[0] = red(x, w);
                p[1] = green(y, h);
                p[2] = (unsigned char)(255 - p[0]);
                p[3] = 255;
            }
        glDrawBuffer(GL_BACK);
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glRasterPos2f(-1, -1);
        glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        draws++;
    }
    int draws = 0;

private:
    RE_Window *myWindow;
};

// A file read by Pillow: its size and RGB rows, top row first.
struct PillowImage {
    int w = 0, h = 0;
    std::string rgb;
    bool ok = false;
};

PillowImage readWithPillow(const std::string &file, const std::string &raw)
{
    PillowImage im;
    std::string out;
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "im = Image.open(sys.argv[1]).convert('RGB'); "
        "open(sys.argv[2], 'wb').write(im.tobytes()); "
        "print(im.size[0], im.size[1])\" '" + file + "' '" + raw + "'";
    if (kvtest::runCommand(cmd, &out) != 0)
        return im;
    std::istringstream in(out);
    in >> im.w >> im.h;
    im.ok = kvtest::readFile(raw, im.rgb) &&
            im.rgb.size() == size_t(im.w) * size_t(im.h) * 3;
    return im;
}

class DM_SavePicDrawTest : public soptest::SopFixture {
public:
    static void SetUpTestSuite()
    {
        kvtest::openRenderWindow(theX, theRender, theWindow, 640, 480,
                                 "snapshot test");
    }
    static void TearDownTestSuite()
    {
        kvtest::closeRenderWindow(theX, theRender, theWindow);
    }
    void SetUp() override
    {
        if (!theX->ok())
            GTEST_SKIP() << theX->why();
        SopFixture::SetUp();
        UI_Object::setGlobals(nullptr, &myQueue, theRender);
        scene.reset(new DM_SceneManager());
        theRender->setContext(theWindow, 1);
    }
    void TearDown() override
    {
        if (!theX->ok())
            return;
        scene.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        SopFixture::TearDown();
    }

    static kvtest::XvfbServer *theX;
    static RE_OGLRender *theRender;
    static RE_Window *theWindow;
    UI_Queue myQueue{256};
    std::unique_ptr<DM_SceneManager> scene;
    kvtest::ScratchDir dir;
};

kvtest::XvfbServer *DM_SavePicDrawTest::theX = nullptr;
RE_OGLRender *DM_SavePicDrawTest::theRender = nullptr;
RE_Window *DM_SavePicDrawTest::theWindow = nullptr;

TEST_F(DM_SavePicDrawTest, SavedPixelsAreTheDrawnOnesAndNamesCountUp)
{
    PatternViewport vp(scene.get(), theWindow, 640, 480);
    DM_SavePic dialog;
    dialog.autoIncrementValue().setValue(1);
    dialog.pathValue().setValue(dir.file("snapshot1.tif").c_str());
    ASSERT_EQ(dialog.takeSnapshot(&vp), 1) << dialog.messageValue().getString();
    EXPECT_EQ(vp.draws, 1);
    EXPECT_FALSE(dialog.didResample());
    ASSERT_EQ(dialog.takeSnapshot(&vp), 1) << dialog.messageValue().getString();
    EXPECT_EQ(std::string(dialog.pathValue().getString()), dir.file("snapshot3.tif"));

    for (const char *name : {"snapshot1.tif", "snapshot2.tif"}) {
        SCOPED_TRACE(name);
        PillowImage im = readWithPillow(dir.file(name), dir.file("raw"));
        ASSERT_TRUE(im.ok);
        ASSERT_EQ(im.w, 640);
        ASSERT_EQ(im.h, 480);
        int bad = 0;
        for (int row = 0; row < 480 && bad < 5; row++)
            for (int x = 0; x < 640 && bad < 5; x++) {
                const int y = 479 - row; // the file's top row is the top of the pane
                const unsigned char *p =
                    reinterpret_cast<const unsigned char *>(&im.rgb[(size_t(row) * 640 + x) * 3]);
                const unsigned char r = PatternViewport::red(x, 640);
                if (p[0] != r || p[1] != PatternViewport::green(y, 480) || p[2] != 255 - r) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(p[0]) << " "
                                  << int(p[1]) << " " << int(p[2]);
                    bad++;
                }
            }
    }
}

TEST_F(DM_SavePicDrawTest, OverrideResamplesOnlyADifferentSize)
{
    DM_SavePic dialog;
    dialog.overrideValue().setValue(1);
    dialog.widthValue().setValue(320);
    dialog.heightValue().setValue(240);

    PatternViewport same(scene.get(), theWindow, 320, 240);
    dialog.pathValue().setValue(dir.file("same.tif").c_str());
    ASSERT_EQ(dialog.takeSnapshot(&same), 1) << dialog.messageValue().getString();
    EXPECT_FALSE(dialog.didResample());

    PatternViewport big(scene.get(), theWindow, 640, 480);
    for (const char *name : {"half.tif", "half.jpg"}) {
        SCOPED_TRACE(name);
        dialog.pathValue().setValue(dir.file(name).c_str());
        ASSERT_EQ(dialog.takeSnapshot(&big), 1) << dialog.messageValue().getString();
        EXPECT_TRUE(dialog.didResample());
        PillowImage im = readWithPillow(dir.file(name), dir.file("raw"));
        ASSERT_TRUE(im.ok);
        EXPECT_EQ(im.w, 320);
        EXPECT_EQ(im.h, 240);
        // The picture is smooth: each output pixel is near the source at
        // its centre (jpeg loses a little more).
        const int tolerance = name[5] == 'j' ? 8 : 3;
        int worst = 0;
        for (int row = 8; row < 232; row += 7)
            for (int x = 8; x < 312; x += 7) {
                const unsigned char *p = reinterpret_cast<const unsigned char *>(
                    &im.rgb[(size_t(row) * 320 + x) * 3]);
                const double sx = 2 * x + 0.5, sy = 479 - (2 * row + 0.5);
                const double r = sx * 255 / 639, g = sy * 255 / 479;
                worst = std::max(worst, int(std::lround(std::fabs(p[0] - r))));
                worst = std::max(worst, int(std::lround(std::fabs(p[1] - g))));
            }
        EXPECT_LE(worst, tolerance);
    }

    // Against ImageMagick's -resize of the full-size snapshot (turned by
    // the file's bottom-left orientation first), away from the border
    // where the filters' edge rules differ.
    dialog.overrideValue().setValue(0);
    dialog.pathValue().setValue(dir.file("full.tif").c_str());
    ASSERT_EQ(dialog.takeSnapshot(&big), 1) << dialog.messageValue().getString();
    if (kvtest::runCommand("convert '" + dir.file("full.tif") + "' -auto-orient -resize '320x240!' '" +
                           dir.file("magick.png") + "'") != 0)
        GTEST_SKIP() << "ImageMagick's convert did not run";
    PillowImage ours = readWithPillow(dir.file("half.tif"), dir.file("raw1"));
    PillowImage magick = readWithPillow(dir.file("magick.png"), dir.file("raw2"));
    ASSERT_TRUE(ours.ok && magick.ok);
    ASSERT_EQ(magick.w, 320);
    ASSERT_EQ(magick.h, 240);
    int worst = 0;
    for (int row = 2; row < 238; row++)
        for (int x = 2; x < 318; x++)
            for (int c = 0; c < 3; c++) {
                const size_t i = (size_t(row) * 320 + x) * 3 + c;
                worst = std::max(worst, std::abs(int((unsigned char)ours.rgb[i]) -
                                                 int((unsigned char)magick.rgb[i])));
            }
    EXPECT_LE(worst, 2);
}

TEST_F(DM_SavePicDrawTest, FailuresReportTheSystemTextAndAreNotCounted)
{
    PatternViewport vp(scene.get(), theWindow, 64, 48);
    DM_SavePic dialog;
    dialog.autoIncrementValue().setValue(1);
    const std::string bad = dir.file("no/such/dir/shot1.tif");
    dialog.pathValue().setValue(bad.c_str());
    EXPECT_EQ(dialog.takeSnapshot(&vp), 0);
    // The message line carries the system's text for the failed write (a
    // folder that does not exist), not the image library's wording.
    EXPECT_STREQ(dialog.messageValue().getString(), "Save failed: No such file or directory");
    EXPECT_EQ(std::string(dialog.pathValue().getString()), bad);
    EXPECT_EQ(dialog.takeSnapshot(nullptr), 0);
    // An empty name fails with the system's text for a name that cannot be
    // opened (as open("") reports it) and stays empty.
    dialog.pathValue().setValue("");
    EXPECT_EQ(dialog.takeSnapshot(&vp), 0);
    EXPECT_STREQ(dialog.messageValue().getString(), "Save failed: No such file or directory");
    EXPECT_STREQ(dialog.pathValue().getString(), "");
}

// A resampling the image budget refuses leaves the scaled raster as it
// was: blank before any resampled snapshot, the earlier image after one.
// Neither is written under the new name, the failure is shown and the name
// is not counted up.
TEST_F(DM_SavePicDrawTest, RefusedResamplingWritesNothing)
{
    PatternViewport big(scene.get(), theWindow, 640, 480);
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "after a resampled snapshot" : "first snapshot");
        DM_SavePic dialog;
        dialog.autoIncrementValue().setValue(1);
        dialog.overrideValue().setValue(1);
        dialog.widthValue().setValue(320);
        dialog.heightValue().setValue(240);
        const std::string name = dir.file(earlier ? "late1.tif" : "first1.tif");
        dialog.pathValue().setValue(name.c_str());
        std::string next = name;
        if (earlier) {
            ASSERT_EQ(dialog.takeSnapshot(&big), 1) << dialog.messageValue().getString();
            next = dir.file("late2.tif");
            ASSERT_EQ(std::string(dialog.pathValue().getString()), next);
        }
        const unsigned long long budget = IMGsetReadBudget(1);
        const int saved = dialog.takeSnapshot(&big);
        IMGsetReadBudget(budget);
        EXPECT_EQ(saved, 0);
        EXPECT_STREQ(dialog.messageValue().getString(), "Save failed: Cannot allocate memory");
        EXPECT_EQ(std::string(dialog.pathValue().getString()), next);
        std::string bytes;
        EXPECT_FALSE(kvtest::readFile(next, bytes));
    }
}

TEST_F(DM_SavePicDrawTest, SynthTrustWritesOnlyItsScratchFolder)
{
    PatternViewport vp(scene.get(), theWindow, 64, 48);
    kvtest::ScratchDir scratch;
    manager->setSynthScratchDir(scratch.path().c_str());
    DM_SavePic dialog;
    CMD_TrustScope synth(*manager, CMD_SYNTH);
    // Outside the scratch folder: refused, nothing written.
    const std::string outside = dir.file("escape.tif");
    dialog.pathValue().setValue(outside.c_str());
    EXPECT_EQ(dialog.takeSnapshot(&vp), 0);
    EXPECT_FALSE(kvtest::runCommand("test -e '" + outside + "'") == 0);
    EXPECT_EQ(std::string(dialog.messageValue().getString()).rfind("Save failed: ", 0), 0u);
    // A plain name lands in the scratch folder.
    dialog.pathValue().setValue("inside.tif");
    EXPECT_EQ(dialog.takeSnapshot(&vp), 1) << dialog.messageValue().getString();
    PillowImage im = readWithPillow(scratch.file("inside.tif"), dir.file("raw"));
    EXPECT_TRUE(im.ok);
    EXPECT_EQ(im.w, 64);
}

} // namespace
