// An image look that follows a composite operator cooks it while the panel
// draws: a look a synth set up cooks the operator at the synth's trust, so
// a file operator reads only what the synth may read (a disk file outside
// it is an error on the operator), while the user's own look reads the
// disk. Pictures are written by Pillow and read back from the window.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <string>

#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "panels/GAD_ImageLook.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "ui/UI_Feel.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_ErrorSeverity.h"
#include "util/UT_String.h"

namespace {

// Writes a 4 x 4 picture of one colour as a TIFF.
void picture(const std::string &path, const char *colour)
{
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -c \"from PIL import Image; "
                                 "Image.new('RGBA', (4, 4), " +
                                 std::string(colour) + ").save('" + path + "')\""),
              0);
}

class GAD_ImageLookCopTest : public kvtest::WiredTree
{
protected:
    static void SetUpTestSuite()
    {
        kvtest::openRenderWindow(theX, theRender, theWindow, 100, 100, "cop look test");
    }
    static void TearDownTestSuite() { kvtest::closeRenderWindow(theX, theRender, theWindow); }
    void SetUp() override
    {
        if (!theX->ok())
            GTEST_SKIP() << theX->why();
        kvtest::WiredTree::SetUp();
        cmd = CMDgetManager();
        ASSERT_NE(cmd, nullptr);
        cmd->setSynthScratchDir(scratch.path().c_str());
        theRender->setContext(theWindow, 1);
        theRender->applyViewport(0, 99, 0, 99);
        theRender->ortho2D(0, 100, 0, 100);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    void TearDown() override
    {
        GADresetImageCache();
        if (theX && theX->ok())
            kvtest::WiredTree::TearDown();
    }
    // A file operator f in /comp/img1 reading source, made as the user.
    OP_Node *fileCop(const std::string &source)
    {
        const std::string line = "opcf /comp; opadd comp img1; opcf img1; opadd file f; "
                                 "opparm f size 4 4 findtype fillnearest source '" +
                                 source + "'";
        cmd->execute(line.c_str());
        return director->findNode("/comp/img1/f", 0);
    }
    static std::string errors(OP_Node &n)
    {
        UT_String text;
        n.getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }
    struct CountingFeel : public UI_Feel
    {
        int redraws = 0;
        void requestRedraw(int, int) override { redraws++; }
    };
    static std::string colourAt(int x, int y)
    {
        unsigned char p[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return p[0] == 255 && p[1] == 0 && p[2] == 0   ? "red"
               : p[0] == 0 && p[1] == 255 && p[2] == 0 ? "green"
                                                       : "no picture";
    }
    static bool red(int x, int y)
    {
        unsigned char p[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return p[0] == 255 && p[1] == 0 && p[2] == 0;
    }

    static kvtest::XvfbServer *theX;
    static RE_OGLRender *theRender;
    static RE_Window *theWindow;
    CMD_Manager *cmd = nullptr;
    kvtest::ScratchDir dir, scratch;
};

kvtest::XvfbServer *GAD_ImageLookCopTest::theX = nullptr;
RE_OGLRender *GAD_ImageLookCopTest::theRender = nullptr;
RE_Window *GAD_ImageLookCopTest::theWindow = nullptr;

TEST_F(GAD_ImageLookCopTest, ASynthsLookCooksItsCopAtTheSynthsTrust)
{
    // The same disk file, shown by a look the user made and by one a
    // synth made: only the user's reads it.
    const std::string outside = dir.file("outside.tif");
    picture(outside, "(255, 0, 0, 255)");
    const struct {
        const char *what;
        const std::string source;
        int untrusted;
        bool shown;
    } cases[] = {
        {"the user's look reads the disk", outside, 0, true},
        {"a synth's look does not", outside, 1, false},
        {"a synth's look reads what the synth may", "inside.tif", 1, true},
    };
    picture(scratch.file("inside.tif"), "(255, 0, 0, 255)");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OP_Node *f = fileCop(c.source);
        ASSERT_NE(f, nullptr);
        glClear(GL_COLOR_BUFFER_BIT);
        GAD_ImageLook look;
        EXPECT_EQ(look.setCop("img1", "f", 1, c.untrusted), 1);
        look.state.setBits(0x1);
        look.render(theRender, 10, 10, 40, 40, nullptr);
        EXPECT_EQ(look.isLoaded() != 0, c.shown) << errors(*f);
        EXPECT_EQ(red(30, 30), c.shown);
        if (!c.shown) {
            EXPECT_GE(f->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
            EXPECT_NE(errors(*f).find("outside.tif"), std::string::npos) << errors(*f);
        }
        cmd->execute("opcf /comp; oprm img1");
    }
}

// A look hears its COP's changes: its gadget is asked to draw again and
// the next drawing shows the new picture. The look follows the node, so a
// renamed COP is still followed.
TEST_F(GAD_ImageLookCopTest, AChangedCopRedrawsItsGadgetWithTheNewPicture)
{
    picture(dir.file("red.tif"), "(255, 0, 0, 255)");
    picture(dir.file("green.tif"), "(0, 255, 0, 255)");
    ASSERT_NE(fileCop(dir.file("red.tif")), nullptr);
    CountingFeel feel;
    GAD_ImageLook look;
    look.setFeel(&feel);
    ASSERT_EQ(look.setCop("img1", "f", 1, 0), 1);
    look.state.setBits(0x1);
    look.render(theRender, 10, 10, 40, 40, nullptr);
    EXPECT_EQ(colourAt(30, 30), "red");
    EXPECT_EQ(feel.redraws, 0) << "drawing cooks the COP: no change of its own";

    cmd->execute(("opparm /comp/img1/f source '" + dir.file("green.tif") + "'").c_str());
    EXPECT_GE(feel.redraws, 1);
    look.render(theRender, 10, 10, 40, 40, nullptr);
    EXPECT_EQ(colourAt(30, 30), "green");

    cmd->execute("opcf /comp/img1; opname f g");
    const int before = feel.redraws;
    cmd->execute(("opparm /comp/img1/g source '" + dir.file("red.tif") + "'").c_str());
    EXPECT_GT(feel.redraws, before);
    look.render(theRender, 10, 10, 40, 40, nullptr);
    EXPECT_EQ(colourAt(30, 30), "red");
    cmd->execute("opcf /comp; oprm img1");
}

// The look draws a COP frame for the player's frame: a channel operator the
// COP reads through chop() cooks at the frame's global time. The colour's
// red is a Constant's $T * 2: 1 (red) with the project at 0.5 s, though the
// look asks for the COP's frame 1, at 0 s, where it would be 0.
TEST_F(GAD_ImageLookCopTest, ChannelsTheCopReadsCookAtThePlayersFrame)
{
    cmd->execute("opcf /ch; opadd ch ch1; opcf ch1; opadd constant k; "
                 "chadd k value0; chkey -t 0 -F '$T * 2' k/value0");
    cmd->execute("opcf /comp; opadd comp img1; opcf img1; opadd color c; "
                 "opparm c size 4 4 color 0 0 0 1; "
                 "chadd c colorr; chkey -t 0 -F 'chop(\"/ch/ch1/k/chan1\")' c/colorr");
    ASSERT_NE(director->findNode("/comp/img1/c", 0), nullptr);
    cmd->setEvaluateTime(0.5f);
    GAD_ImageLook look;
    ASSERT_EQ(look.setCop("img1", "c", 1, 0), 1);
    look.state.setBits(0x1);
    glClear(GL_COLOR_BUFFER_BIT);
    look.render(theRender, 10, 10, 40, 40, nullptr);
    EXPECT_EQ(colourAt(30, 30), "red");
    cmd->execute("opcf /comp; oprm img1; opcf /ch; oprm ch1");
}

// A deleted COP is looked up once again by its names, at the look's next
// drawing: a COP that replaced it under them by then is followed; when none
// answers, the names are forgotten and a COP made later is never followed.
// A look given names that find no COP follows nothing at all.
TEST_F(GAD_ImageLookCopTest, ADeletedCopIsLookedUpOnceAgainByItsNames)
{
    picture(dir.file("red.tif"), "(255, 0, 0, 255)");
    picture(dir.file("green.tif"), "(0, 255, 0, 255)");
    const struct {
        const char *what;
        bool replacedBeforeTheDraw;
        const char *shown;
    } cases[] = {
        {"replaced before the next drawing: the new COP is followed", true, "green"},
        {"nothing there at the next drawing: nothing is followed", false, "no picture"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(fileCop(dir.file("red.tif")), nullptr);
        CountingFeel feel;
        GAD_ImageLook look;
        look.setFeel(&feel);
        ASSERT_EQ(look.setCop("img1", "f", 1, 0), 1);
        look.state.setBits(0x1);
        look.render(theRender, 10, 10, 40, 40, nullptr);
        EXPECT_EQ(colourAt(30, 30), "red");

        cmd->execute("opcf /comp; oprm img1");
        if (c.replacedBeforeTheDraw) {
            ASSERT_NE(fileCop(dir.file("green.tif")), nullptr);
        }
        glClear(GL_COLOR_BUFFER_BIT);
        look.render(theRender, 10, 10, 40, 40, nullptr);
        EXPECT_EQ(colourAt(30, 30), c.shown);
        EXPECT_EQ(look.isLoaded() != 0, c.replacedBeforeTheDraw);
        if (!c.replacedBeforeTheDraw) {
            ASSERT_NE(fileCop(dir.file("green.tif")), nullptr);
        }

        // Whichever COP now has the names: the look hears it only when it
        // follows it, and draws it only then.
        const int before = feel.redraws;
        cmd->execute(("opparm /comp/img1/f source '" + dir.file("red.tif") + "'").c_str());
        EXPECT_EQ(feel.redraws > before, c.replacedBeforeTheDraw);
        glClear(GL_COLOR_BUFFER_BIT);
        look.render(theRender, 10, 10, 40, 40, nullptr);
        EXPECT_EQ(colourAt(30, 30), c.replacedBeforeTheDraw ? "red" : "no picture");
        cmd->execute("opcf /comp; oprm img1");
    }

    // Names that find no COP: 0, and the COP made afterwards is not shown,
    // nor passed on to a look that copies this one.
    GAD_ImageLook early, copy;
    EXPECT_EQ(early.setCop("img1", "f", 1, 0), 0);
    ASSERT_NE(fileCop(dir.file("red.tif")), nullptr);
    early.state.setBits(0x1);
    glClear(GL_COLOR_BUFFER_BIT);
    early.render(theRender, 10, 10, 40, 40, nullptr);
    EXPECT_EQ(colourAt(30, 30), "no picture");
    EXPECT_FALSE(early.isLoaded());
    copy.copyFrom(&early, 1.0f);
    copy.state.setBits(0x1);
    copy.render(theRender, 10, 10, 40, 40, nullptr);
    EXPECT_EQ(colourAt(30, 30), "no picture");
    cmd->execute("opcf /comp; oprm img1");
}

} // namespace
